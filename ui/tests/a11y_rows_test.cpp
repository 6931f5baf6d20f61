// The names a screen reader says for the rows of a quiz window, as the window writes them with each
// row, on sheets of this test's own: a pair of boxes follows the separator it shows, and a row that
// had a pair and now has one box reads its separator as it stands. Beside them, on a small form of
// this test, the inputs a label names (as its caption reads aloud) and the names of pictures.
#include "testing/sandbox.h"
#include "engine/sheet_state.h"
#include "marks/marks.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/program.h"
#include "support/ui_support.h"

#include <QAccessible>
#include <QTest>

#include <map>

using namespace kousuan;
using namespace kousuan::uitest;

namespace {

ControlDef control(Kind kind, const char* name, QRect box, const QString& text = {})
{
    ControlDef c;
    c.name = name;
    c.kind = kind;
    c.x = box.x(), c.y = box.y(), c.width = box.width(), c.height = box.height();
    c.text = gbk(text);
    return c;
}

// Boxes named by a label's caption as it reads aloud; boxes with no name declared; a picture box.
const Form& labelForm()
{
    static const Form form = [] {
        Form f;
        f.name = "Labels";
        f.caption = "labels";
        f.outerWidth = 520;
        f.outerHeight = 200;
        f.controls = {
            control(Kind::Label, "nameLabel", {0, 50, 60, 24}, QStringLiteral("姓  名:")),
            control(Kind::EditBox, "afterLabel", {70, 52, 60, 20}),
            control(Kind::Button, "button", {140, 50, 60, 24}, QStringLiteral("好")),
            control(Kind::EditBox, "afterButton", {220, 52, 60, 20}),
            control(Kind::Label, "ampersand", {0, 90, 60, 24}, QStringLiteral("R&D ：")),
            control(Kind::EditBox, "afterAmpersand", {70, 92, 60, 20}),
            control(Kind::EditBox, "alone", {70, 132, 60, 20}),
            control(Kind::PictureBox, "picture", {290, 10, 24, 24}),
        };
        f.controls[1].namedBy = "nameLabel";
        f.controls[5].namedBy = "ampersand";
        f.controls[7].pictureNames = {{.picture = RightMarkImage(), .name = gbk(QStringLiteral("正确"))},
                                      {.picture = WrongMarkImage(), .name = gbk(QStringLiteral("错误"))}};
        return f;
    }();
    return form;
}

QString spokenName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString spokenName(const Component& component)
{
    return spokenName(testing::widgetOf(component));
}

void write(const Component& component, int property, const std::string& text = {})
{
    WriteProperty(component, property, {.visible = false, .text = text});
}

// The sheet this test's generator hands over next: the rows given, every other one "1＋1＝".
engine::QuizSheet nextSheet;

void setNextSheet(const std::map<int, std::pair<QString, engine::AnswerForm>>& rows)
{
    for (int r = 1; r <= engine::kRows; ++r) {
        const auto given = rows.find(r);
        nextSheet[static_cast<std::size_t>(r - 1)] = {
            .row = r,
            .question = gbk(given == rows.end() ? QStringLiteral("1＋1＝") : given->second.first),
            .form = given == rows.end() ? engine::AnswerForm::Single : given->second.second,
        };
    }
}

engine::QuizSheet givenSheet(engine::SheetState&)
{
    return nextSheet;
}

// The hard quiz window without its created handler: no sheet before the test's own, every separator
// as the form has it.
const Form& quizForm()
{
    static const Form form = [] {
        Form f = hardQuizForm();
        f.name = "RowsQuiz";
        f.onCreated = nullptr;
        return f;
    }();
    return form;
}

} // namespace

class AccessibleRowsTest : public QObject {
    Q_OBJECT

    engine::SheetState m_state;

private slots:
    void initTestCase() { startToolkit(); }

    void init()
    {
        m_state = engine::SheetState{};
        installSheetState(&m_state);
    }

    void cleanup() { testing::destroyAllWindows(); }

    // Over three sheets of one window: each row's boxes are named with its question and the part of the
    // answer they hold; a row with one box keeps the separator an earlier sheet wrote, and its hidden
    // second box reads it.
    void quizRows_areNamedWithTheirQuestionAndSeparator()
    {
        using Answer = engine::AnswerForm;
        Window* window = OpenWindow(quizForm());
        QVERIFY(window);
        const auto names = [window](int r) {
            return QStringList{spokenName(widgetTagged(*window, tags::answerBox(r))),
                               spokenName(widgetTagged(*window, tags::secondBox(r)))};
        };

        setNextSheet({{3, {QStringLiteral("1/2＋1/3＝"), Answer::Fraction}},
                      {7, {QStringLiteral("8÷5="), Answer::QuotientRemainder}},
                      {12, {QStringLiteral("12-5="), Answer::Single}}});
        StartNewSheet(*window, givenSheet, std::nullopt); // a sheet of no level: nothing for the journal
        QCOMPARE(names(3), (QStringList{QStringLiteral("第 3 题 1/2＋1/3＝ 分子"), QStringLiteral("第 3 题 1/2＋1/3＝ 分母")}));
        QCOMPARE(names(7), (QStringList{QStringLiteral("第 7 题 8÷5= 商"), QStringLiteral("第 7 题 8÷5= 余数")}));
        QCOMPARE(names(12), (QStringList{QStringLiteral("第 12 题 12-5= 答案"), QStringLiteral("第 12 题 12-5=")}));
        QCOMPARE(names(20), (QStringList{QStringLiteral("第 20 题 1＋1＝ 答案"), QStringLiteral("第 20 题 1＋1＝")}));

        // Typing and grading name nothing anew.
        typeText(widgetTagged(*window, tags::answerBox(7)), QStringLiteral("1"));
        clickNamed(*window, QStringLiteral("按钮1")); // 提交
        QCOMPARE(names(7), (QStringList{QStringLiteral("第 7 题 8÷5= 商"), QStringLiteral("第 7 题 8÷5= 余数")}));

        setNextSheet({{3, {QStringLiteral("2×3="), Answer::Single}},
                      {7, {QStringLiteral("9×9="), Answer::Single}},
                      {12, {QStringLiteral("3/4-1/4＝"), Answer::Fraction}}});
        StartNewSheet(*window, givenSheet, std::nullopt); // a sheet of no level: nothing for the journal
        QCOMPARE(fromGbk(ReadProperty(FindComponentByTag(*window, tags::separatorLabel(7)), kText).text),
                 QStringLiteral(" ……"));
        QCOMPARE(names(3), (QStringList{QStringLiteral("第 3 题 2×3= 答案"), QStringLiteral("第 3 题 2×3= 分母")}));
        QCOMPARE(names(7), (QStringList{QStringLiteral("第 7 题 9×9= 答案"), QStringLiteral("第 7 题 9×9= 余数")}));
        QCOMPARE(names(12), (QStringList{QStringLiteral("第 12 题 3/4-1/4＝ 分子"), QStringLiteral("第 12 题 3/4-1/4＝ 分母")}));

        setNextSheet({{7, {QStringLiteral("1/5＋2/5＝"), Answer::Fraction}}, {12, {QStringLiteral("7÷2="), Answer::QuotientRemainder}}});
        StartNewSheet(*window, givenSheet, std::nullopt); // a sheet of no level: nothing for the journal
        QCOMPARE(names(7), (QStringList{QStringLiteral("第 7 题 1/5＋2/5＝ 分子"), QStringLiteral("第 7 题 1/5＋2/5＝ 分母")}));
        QCOMPARE(names(12), (QStringList{QStringLiteral("第 12 题 7÷2= 商"), QStringLiteral("第 12 题 7÷2= 余数")}));
        QCOMPARE(names(3), (QStringList{QStringLiteral("第 3 题 1＋1＝ 答案"), QStringLiteral("第 3 题 1＋1＝ 分母")}));
    }

    void inputs_areNamedByTheirLabelAsItReadsAloud_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("name");
        QTest::newRow("spacing and colon left out") << QStringLiteral("afterLabel") << QStringLiteral("姓名");
        QTest::newRow("no name declared") << QStringLiteral("afterButton") << QString();
        QTest::newRow("ampersand read as it is") << QStringLiteral("afterAmpersand") << QStringLiteral("R&D");
        QTest::newRow("nothing declared, nothing inferred") << QStringLiteral("alone") << QString();
    }
    void inputs_areNamedByTheirLabelAsItReadsAloud()
    {
        QFETCH(QString, input);
        QFETCH(QString, name);
        Window* window = OpenWindow(labelForm());
        QCOMPARE(spokenName(FindComponentByName(*window, input.toStdString())), name);
    }

    // A written caption names its input anew; a spoken name written for an input stands until then.
    void input_followsItsLabelsCaption()
    {
        Window* window = OpenWindow(labelForm());
        const Component input = FindComponentByName(*window, "afterLabel");
        write(FindComponentByName(*window, "nameLabel"), kText, gbk(QStringLiteral("密  码：")));
        QCOMPARE(spokenName(input), QStringLiteral("密码"));
        WriteSpokenName(input, gbk(QStringLiteral("口令")));
        QCOMPARE(spokenName(input), QStringLiteral("口令"));
        write(FindComponentByName(*window, "ampersand"), kText, gbk(QStringLiteral("别的")));
        QCOMPARE(spokenName(input), QStringLiteral("口令"));
        write(FindComponentByName(*window, "nameLabel"), kText, gbk(QStringLiteral("账户名：")));
        QCOMPARE(spokenName(input), QStringLiteral("账户名"));
    }

    void pictures_nameOnlyTheTwoMarks_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("name");
        QTest::newRow("right mark") << QByteArray::fromStdString(RightMarkImage()) << QStringLiteral("正确");
        QTest::newRow("wrong mark") << QByteArray::fromStdString(WrongMarkImage()) << QStringLiteral("错误");
        QTest::newRow("right mark less its last byte")
            << QByteArray::fromStdString(RightMarkImage()).chopped(1) << QString();
        QTest::newRow("bytes of no image") << QByteArray("not an image") << QString();
    }
    void pictures_nameOnlyTheTwoMarks()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QString, name);
        Window* window = OpenWindow(labelForm());
        const Component box = FindComponentByName(*window, "picture");
        QCOMPARE(spokenName(box), QString());
        write(box, kPicture, picture.toStdString());
        QCOMPARE(spokenName(box), name);
        write(box, kPicture, {});
        QCOMPARE(spokenName(box), QString());
    }
};

KOUSUAN_TEST_MAIN(AccessibleRowsTest)
#include "a11y_rows_test.moc"
