// The naming rule of the window operations on a small form of this test: the names a form declares
// for its inputs, how captions read, pairs of inputs whose names follow a separator and a box's
// visibility, and the names of pictures.
#include "testing/sandbox.h"
#include "marks/marks.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"

#include <QAccessible>
#include <QTest>

#include <algorithm>

using namespace kousuan;

namespace {

// Checks how spoken names are chosen and kept current, using one form that is opened afresh for
// each test. The form gives its inputs lists of candidate names, some tied to a separator's text
// or to another box being visible. The tests write captions, visibility and pictures through the
// window operations, then read the resulting name back through Qt's accessibility interface. Texts
// go to the toolkit as GBK, hence this conversion, and come back as QString.
std::string gbk(const QString& text) { return toGbk(text); }

ControlDef control(Kind kind, const char* name, QRect box, const QString& text = {})
{
    ControlDef c;
    c.name = name;
    c.kind = kind;
    c.x = box.x(), c.y = box.y(), c.width = box.width(), c.height = box.height();
    c.text = gbk(text);
    return c;
}

// A part is either a literal text or the name of a label whose caption is read; these two helpers
// fill one field and leave the other empty.
NamePart fixed(const QString& text) { return {gbk(text), {}}; }
NamePart caption(const char* label) { return {{}, label}; }

// A pair of boxes named as the rows of a quiz window name theirs; a box named by fixed texts and a
// caption; boxes named by a label's caption as it reads aloud; boxes with no name declared.
const Form& ruleForm()
{
    // Built once and returned by reference, so the windows of all tests are opened from the same
    // Form object.
    static const Form form = [] {
        Form f;
        f.name = "Rules";
        f.caption = "rules";
        f.outerWidth = 520;
        f.outerHeight = 200;
        f.controls = {
            control(Kind::Label, "number", {0, 10, 30, 24}, QStringLiteral("7.  ")),
            control(Kind::Label, "question", {40, 10, 60, 24}, QStringLiteral("8＋5＝")),
            control(Kind::EditBox, "first", {110, 12, 60, 20}),
            control(Kind::Label, "separator", {180, 10, 30, 24}, QStringLiteral(" ……")),
            control(Kind::EditBox, "second", {220, 12, 60, 20}),
            control(Kind::PictureBox, "picture", {290, 10, 24, 24}),
            control(Kind::Label, "number12", {320, 10, 30, 24}, QStringLiteral("12. ")),
            control(Kind::Label, "question12", {360, 10, 40, 24}, QStringLiteral("Q")),
            control(Kind::EditBox, "third", {410, 12, 60, 20}),
            control(Kind::Label, "nameLabel", {0, 50, 60, 24}, QStringLiteral("姓  名:")),
            control(Kind::EditBox, "afterLabel", {70, 52, 60, 20}),
            control(Kind::Button, "button", {140, 50, 60, 24}, QStringLiteral("好")),
            control(Kind::EditBox, "afterButton", {220, 52, 60, 20}),
            control(Kind::Label, "ampersand", {0, 90, 60, 24}, QStringLiteral("R&D ：")),
            control(Kind::EditBox, "afterAmpersand", {70, 92, 60, 20}),
            control(Kind::EditBox, "alone", {70, 132, 60, 20}),
            control(Kind::EditBox, "neverNamed", {140, 132, 60, 20}),
        };
        // Finds a control by name so that the declarations below don't depend on positions in the
        // list. The name must be one listed above, since the search result is dereferenced
        // directly.
        const auto at = [&f](const char* name) -> ControlDef& {
            return *std::find_if(f.controls.begin(), f.controls.end(), [name](const ControlDef& c) { return c.name == name; });
        };
        // The parts are spoken with a space between them: with the caption "8＋5＝" and the ending
        // "商" the name is "第 7 题 8＋5＝ 商".
        const auto saying = [](const QString& what) {
            return std::vector<NamePart>{fixed(QStringLiteral("第 7 题")), caption("question"), fixed(what)};
        };
        // The leading spaces belong to the texts: the separator's caption above and the test that
        // rewrites it spell them the same way.
        const std::string remainder = gbk(QStringLiteral(" ……")), fraction = gbk(QStringLiteral("  /"));
        // Order matters, because the first candidate whose conditions hold is used. With "second"
        // visible and the separator at " ……", both the first and the last entry qualify and "商" is
        // spoken. The last entry has no condition and serves when "second" is hidden.
        at("first").spokenNames = {{saying(QStringLiteral("商")), "second", "separator", remainder},
                                   {saying(QStringLiteral("分子")), "second", "separator", fraction},
                                   {saying(QStringLiteral("答案")), {}, {}, {}}};
        // These entries depend on the separator alone, so the second box keeps a name while it is
        // hidden.
        at("second").spokenNames = {{saying(QStringLiteral("余数")), {}, "separator", remainder},
                                    {saying(QStringLiteral("分母")), {}, "separator", fraction}};
        at("third").spokenNames = {{{fixed(QStringLiteral("第 12 题")), caption("question12"), fixed(QStringLiteral("答案"))}, {}, {}, {}}};
        // A name made only of a caption leaves out its spacing and closing colon: "姓  名:" is
        // spoken as "姓名".
        at("afterLabel").spokenNames = {{{caption("nameLabel")}, {}, {}, {}}};
        at("afterAmpersand").spokenNames = {{{caption("ampersand")}, {}, {}, {}}};
        // No test gives the separator this text, so the condition stays unmet and the box has no
        // name, although one is declared.
        at("neverNamed").spokenNames = {{{fixed(QStringLiteral("从不"))}, {}, "separator", gbk(QStringLiteral("无"))}};
        at("picture").pictureNames = {{RightMarkImage(), gbk(QStringLiteral("正确"))},
                                      {WrongMarkImage(), gbk(QStringLiteral("错误"))}};
        return f;
    }();
    return form;
}

QString spokenName(const Component& component)
{
    // Asks Qt, not the toolkit, so the test sees the name that an assistive program would be
    // given.
    return QAccessible::queryAccessibleInterface(testing::widgetOf(component))->text(QAccessible::Name);
}

// Visible defaults to false, so a kVisible write that is to show a control must pass true.
void write(const Component& component, int property, const std::string& text = {}, bool visible = false)
{
    PropertyValue value;
    value.text = text;
    value.visible = visible;
    WriteProperty(component, property, value);
}

} // namespace

// Qt Test runs init and cleanup around each data row as well as each plain test, so captions,
// visibility and pictures written in one run don't reach the next. The window pointer is valid
// only between those two calls.
class AccessibleRuleTest : public QObject {
    Q_OBJECT

    Window* m_window = nullptr;
    Component named(const char* name) { return FindComponentByName(*m_window, name); }

private slots:
    void initTestCase()
    {
        InitToolkit();
    }

    void init()
    {
        m_window = OpenWindow(ruleForm());
        // A failed check in init keeps the test function from running, so the window pointer is
        // not used when null.
        QVERIFY(m_window);
    }

    void cleanup() { testing::destroyAllWindows(); }

    void inputs_areNamedAsTheirFormSays_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("first of a shown pair") << QStringLiteral("first") << QStringLiteral("第 7 题 8＋5＝ 商");
        QTest::newRow("second of a pair") << QStringLiteral("second") << QStringLiteral("第 7 题 8＋5＝ 余数");
        QTest::newRow("fixed texts around a caption") << QStringLiteral("third") << QStringLiteral("第 12 题 Q 答案");
        QTest::newRow("spacing and colon left out") << QStringLiteral("afterLabel") << QStringLiteral("姓名");
        QTest::newRow("no name declared") << QStringLiteral("afterButton") << QString();
        QTest::newRow("ampersand read as it is") << QStringLiteral("afterAmpersand") << QStringLiteral("R&D");
        QTest::newRow("nothing declared, nothing inferred") << QStringLiteral("alone") << QString();
        QTest::newRow("no name whose condition holds") << QStringLiteral("neverNamed") << QString();
    }
    void inputs_areNamedAsTheirFormSays()
    {
        QFETCH(QString, input);
        QFETCH(QString, name);
        // The temporary byte array lives until the end of the full expression, so the pointer into
        // it stays valid during the lookup.
        QCOMPARE(spokenName(named(input.toLatin1().constData())), name);
    }

    void pairs_followTheSeparatorAndTheSecondBoxVisibility()
    {
        const Component first = named("first"), second = named("second");
        // The separator still shows " ……", but both pair entries of "first" also need "second"
        // visible, which leaves the unconditional "答案".
        write(second, kVisible, {}, false); // only the visibility changes
        QCOMPARE(spokenName(first), QStringLiteral("第 7 题 8＋5＝ 答案"));

        // Written while "second" is hidden: its own name turns to "分母" at once, while "first" must
        // stay a whole answer.
        write(named("separator"), kText, gbk(QStringLiteral("  /")));
        QCOMPARE(spokenName(second), QStringLiteral("第 7 题 8＋5＝ 分母"));
        QCOMPARE(spokenName(first), QStringLiteral("第 7 题 8＋5＝ 答案"));
        // Showing "second" must rename the other box: "first" now meets its fraction entry, though
        // neither it nor the separator was written.
        write(second, kVisible, {}, true);
        QCOMPARE(spokenName(first), QStringLiteral("第 7 题 8＋5＝ 分子"));

        // Both names contain this caption, so one write has to renew the two of them.
        write(named("question"), kText, gbk(QStringLiteral("1/2＋1/3＝")));
        QCOMPARE(spokenName(first), QStringLiteral("第 7 题 1/2＋1/3＝ 分子"));
        QCOMPARE(spokenName(second), QStringLiteral("第 7 题 1/2＋1/3＝ 分母"));
        write(named("number"), kText, gbk(QStringLiteral("标签")));
        QCOMPARE(spokenName(first), QStringLiteral("第 7 题 1/2＋1/3＝ 分子")); // a label no name reads
    }

    void pictures_nameOnlyTheTwoMarks_data()
    {
        // Held as bytes with their length, because image data may contain zero bytes that would
        // end a C string.
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("right mark") << QByteArray::fromStdString(RightMarkImage()) << QStringLiteral("正确");
        QTest::newRow("wrong mark") << QByteArray::fromStdString(WrongMarkImage()) << QStringLiteral("错误");
        // Nearly the whole mark must still give no name, so agreement on the leading bytes is not
        // enough.
        QTest::newRow("right mark less its last byte")
            << QByteArray::fromStdString(RightMarkImage()).chopped(1) << QString();
        QTest::newRow("bytes of no image") << QByteArray("not an image") << QString();
    }
    void pictures_nameOnlyTheTwoMarks()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, name);
        const Component box = named("picture");
        QCOMPARE(spokenName(box), QString());
        write(box, kPicture, picture.toStdString());
        QCOMPARE(spokenName(box), name);
        // Clearing the picture must take the name with it; otherwise a mark no longer shown would
        // still be spoken.
        write(box, kPicture, {});
        QCOMPARE(spokenName(box), QString());
    }
};

KOUSUAN_TEST_MAIN(AccessibleRuleTest)
#include "a11y_rule_test.moc"
