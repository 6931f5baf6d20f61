// The stored forms as data: names, places, sizes, tags and texts of every control.
#include "testing/sandbox.h"
#include "text/gbk.h"
#include "windows/forms.h"

#include <QTest>

#include <map>

using namespace kousuan;

// Lets QtTest carry a form pointer in a data table: addColumn and QFETCH need the pointer type
// known to Qt's metatype system.
Q_DECLARE_METATYPE(const kousuan::Form*)

namespace {

// Form strings are stored as GBK bytes, so each one is decoded here before it is compared with a
// QString literal.
QString utf8(const std::string& gbk) { return fromGbk(gbk); }

// Returns the first control whose decoded name matches, or nullptr. The pointer refers into
// form.controls, so the caller must check it and must not outlive the form.
const ControlDef* byName(const Form& form, const QString& name)
{
    for (const ControlDef& c : form.controls)
        if (utf8(c.name) == name)
            return &c;
    return nullptr;
}

// Tags are stored as text, so the number is compared in its plain decimal form: 7 matches "7" but
// not "07". The first match wins, so a duplicate tag would go unnoticed here; the count in
// quizForms_everyTagOnceInItsRowAndRole catches that.
const ControlDef* byTag(const Form& form, int tag)
{
    for (const ControlDef& c : form.controls)
        if (c.tag == std::to_string(tag))
            return &c;
    return nullptr;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests read the form definitions and open no window.
class FormsTest : public QObject {
    Q_OBJECT

private slots:
    void windows_haveTheirCaptionsAndOuterSizes_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("spaces");
        QTest::addColumn<QSize>("size");
        QTest::newRow("login") << &loginForm() << QStringLiteral("登陆") << 44 << QSize(342, 253);
        QTest::newRow("level") << &levelForm() << QStringLiteral("选择") << 44 << QSize(340, 250);
        QTest::newRow("standard quiz") << &standardQuizForm() << QStringLiteral("计算") << 174 << QSize(839, 541);
        QTest::newRow("hard quiz") << &hardQuizForm() << QStringLiteral("计算") << 174 << QSize(861, 541);
    }
    void windows_haveTheirCaptionsAndOuterSizes()
    {
        QFETCH(const Form*, form);
        QFETCH(QString, title);
        QFETCH(int, spaces);
        QFETCH(QSize, size);
        // The padding is part of the stored caption, so its exact length counts: the login caption
        // is 2 characters plus 44 spaces.
        QCOMPARE(utf8(form->caption), title + QString(spaces, u' '));
        QCOMPARE(QSize(form->outerWidth, form->outerHeight), size);
        QVERIFY(form->tag.empty());
    }

    void loginForm_controlsInCreationOrder()
    {
        const Form& f = loginForm();
        QStringList names;
        for (const ControlDef& c : f.controls)
            names << utf8(c.name);
        // This comparison also guards the indexed checks below. A failed QCOMPARE leaves the
        // function, so controls[1] to controls[5] are read only once six controls in this order
        // are confirmed.
        QCOMPARE(names, (QStringList{QStringLiteral("标签1"), QStringLiteral("标签2"), QStringLiteral("按钮1"), QStringLiteral("编辑框1"), QStringLiteral("编辑框2"), QStringLiteral("标签3")}));
        QCOMPARE(utf8(f.controls[1].text), QStringLiteral("密  码："));
        QCOMPARE(f.controls[1].font.face, FontDef::Face::Hei);
        QCOMPARE(f.controls[1].font.pixelHeight, 21);
        QVERIFY(!f.controls[3].password);
        QVERIFY(f.controls[4].password);
        QCOMPARE(utf8(f.controls[5].text), QStringLiteral("by：Tolvar"));
        QVERIFY(f.controls[2].onClick != nullptr);
    }

    void levelForm_comboHoldsTheLevelsInOrder()
    {
        const ControlDef* combo = byName(levelForm(), QStringLiteral("组合框1"));
        QVERIFY2(combo, "组合框1 must exist");
        QCOMPARE(combo->kind, Kind::ComboBox);
        QStringList items;
        for (const std::string& item : combo->items)
            items << utf8(item);
        QCOMPARE(items, (QStringList{QStringLiteral("简单"), QStringLiteral("中等"), QStringLiteral("困难")}));
        // No level is preselected: the box starts empty although it has three items.
        QVERIFY(combo->text.empty());
        QCOMPARE(QRect(combo->x, combo->y, combo->width, combo->height), QRect(208, 72, 112, 24));
    }

    void quizForms_everyTagOnceInItsRowAndRole_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::newRow("standard") << &standardQuizForm();
        QTest::newRow("hard") << &hardQuizForm();
    }
    void quizForms_everyTagOnceInItsRowAndRole()
    {
        QFETCH(const Form*, form);
        std::map<int, int> seen;
        for (const ControlDef& c : form->controls)
            if (!c.tag.empty())
                ++seen[std::stoi(c.tag)];
        // A hundred distinct tags here, together with the loop finding each of 1 to 100 exactly
        // once, rules out a tag outside that range.
        QCOMPARE(int(seen.size()), 100);
        // Tags come in blocks of twenty, one block per role: 1-20 questions, 21-40 answer boxes,
        // 41-60 second boxes, 61-80 marks, 81-100 separators.
        const Kind roles[] = {Kind::Label, Kind::EditBox, Kind::EditBox, Kind::PictureBox, Kind::Label};
        for (int t = 1; t <= 100; ++t) {
            // A missing tag reads as 0 and fails here, before the unchecked result of byTag is
            // dereferenced.
            QCOMPARE(seen[t], 1);
            const ControlDef* c = byTag(*form, t);
            // Tag 51, for example, gives 50 % 20 + 1 = row 11, and 50 / 20 = 2 selects the second
            // boxes.
            const int row = (t - 1) % 20 + 1;
            QCOMPARE(c->kind, roles[(t - 1) / 20]);
            // Rows are 40 pixels apart and start again at the top after ten: rows 1 and 11 sit at
            // y 16, rows 10 and 20 at 376.
            QCOMPARE(c->y, 16 + 40 * ((row - 1) % 10));
            // Comparing two booleans checks both directions: rows 11 to 20 must start at x 480 or
            // beyond, and rows 1 to 10 must stay left of it.
            QCOMPARE(c->x >= 424 + 56, row > 10);
            QCOMPARE(c->visible, (t - 1) / 20 != 2); // only the second boxes start hidden
        }
    }

    void quizForms_rowExamplesSitWhereTheLayoutSays_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("box");
        const Form* s = &standardQuizForm();
        const Form* h = &hardQuizForm();
        // Name numbers do not follow the tags. Questions run backwards here, with 标签20 in row 11
        // and 标签11 in row 20, while the marks keep their row number. Controls are therefore found
        // by tag and the name is checked as data.
        QTest::newRow("standard row 11 question") << s << 11 << "标签20" << QRect(480, 16, 80, 24);
        QTest::newRow("standard row 11 answer") << s << 31 << "编辑框20" << QRect(568, 16, 80, 20);
        QTest::newRow("standard row 11 separator") << s << 91 << "标签62" << QRect(656, 16, 30, 24);
        QTest::newRow("standard row 11 second") << s << 51 << "编辑框40" << QRect(696, 16, 80, 20);
        QTest::newRow("standard row 11 mark") << s << 71 << "图片框11" << QRect(800, 16, 24, 24);
        QTest::newRow("standard row 10 second") << s << 50 << "编辑框21" << QRect(272, 376, 80, 20);
        // The hard form's question label is 24 pixels wider, 104 against 80, which pushes the rest
        // of the row right by the same amount: the answer box moves from 568 to 592 and the mark
        // from 800 to 824.
        QTest::newRow("hard row 20 question") << h << 20 << "标签11" << QRect(480, 376, 104, 24);
        QTest::newRow("hard row 20 answer") << h << 40 << "编辑框11" << QRect(592, 376, 80, 20);
        QTest::newRow("hard row 20 separator") << h << 100 << "标签53" << QRect(680, 376, 30, 24);
        QTest::newRow("hard row 20 second") << h << 60 << "编辑框31" << QRect(720, 376, 80, 20);
        QTest::newRow("hard row 20 mark") << h << 80 << "图片框20" << QRect(824, 376, 24, 24);
    }
    void quizForms_rowExamplesSitWhereTheLayoutSays()
    {
        QFETCH(const Form*, form);
        QFETCH(int, tag);
        QFETCH(QString, name);
        QFETCH(QRect, box);
        const ControlDef* c = byTag(*form, tag);
        QVERIFY(c);
        QCOMPARE(utf8(c->name), name);
        QCOMPARE(QRect(c->x, c->y, c->width, c->height), box);
    }

    void quizForms_rowNumbersAndButtons_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::addColumn<int>("row10Width");
        QTest::addColumn<int>("backX");
        QTest::addColumn<int>("creditX");
        QTest::newRow("standard") << &standardQuizForm() << 32 << 264 << 760;
        QTest::newRow("hard") << &hardQuizForm() << 24 << 256 << 784;
    }
    void quizForms_rowNumbersAndButtons()
    {
        QFETCH(const Form*, form);
        QFETCH(int, row10Width);
        QFETCH(int, backX);
        QFETCH(int, creditX);
        const ControlDef* row1 = byName(*form, QStringLiteral("标签30"));
        const ControlDef* row10 = byName(*form, QStringLiteral("标签21"));
        const ControlDef* row20 = byName(*form, QStringLiteral("标签31"));
        QVERIFY(row1 && row10 && row20);
        QCOMPARE(utf8(row1->text), QStringLiteral("1.  "));
        QCOMPARE(utf8(row20->text), QStringLiteral("20.  "));
        QCOMPARE(row10->width, row10Width);
        QCOMPARE(QPoint(row20->x, row20->y), QPoint(432, 376));

        const ControlDef* submit = byName(*form, QStringLiteral("按钮1"));
        const ControlDef* back = byName(*form, QStringLiteral("按钮2"));
        const ControlDef* next = byName(*form, QStringLiteral("按钮3"));
        const ControlDef* score = byName(*form, QStringLiteral("标签41"));
        const ControlDef* credit = byName(*form, QStringLiteral("标签42"));
        QVERIFY(submit && back && next && score && credit);
        QCOMPARE(QRect(submit->x, submit->y, submit->width, submit->height), QRect(88, 448, 80, 32));
        QCOMPARE(QRect(next->x, next->y, next->width, next->height), QRect(88, 448, 80, 32));
        // Submit and next occupy the same rectangle, so just one of them may be visible at the
        // start.
        QVERIFY(submit->visible && !next->visible && !back->visible);
        QCOMPARE(back->x, backX);
        QCOMPARE(credit->x, creditX);
        QCOMPARE(QRect(score->x, score->y, score->width, score->height), QRect(400, 416, 416, 56));
        QCOMPARE(score->font.face, FontDef::Face::Kai);

        // Focus order: answer boxes 1..20, second boxes 1..20, then 提交, 继续, 返回.
        QStringList focusable;
        // The list follows the order of form.controls. Tagged controls are listed by tag and
        // untagged ones by name, so an extra untagged edit box would also break the comparison.
        for (const ControlDef& c : form->controls)
            if (c.kind == Kind::EditBox || c.kind == Kind::Button)
                focusable << (c.tag.empty() ? utf8(c.name) : QString::fromStdString(c.tag));
        QStringList expected;
        for (int t = 21; t <= 60; ++t)
            expected << QString::number(t);
        expected << QStringLiteral("按钮1") << QStringLiteral("按钮3") << QStringLiteral("按钮2");
        QCOMPARE(focusable, expected);
    }
};

KOUSUAN_TEST_GUILESS_MAIN(FormsTest)
#include "forms_test.moc"
