// What a screen reader hears on the real windows: every control's accessible name as Qt's
// accessibility interface reports it, before and after a sheet is graded and on the next sheet.
#include "testing/sandbox.h"
#include "engine/generators.h"
#include "engine/grading.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/program.h"
#include "support/ui_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace kousuan;
using kousuan::testing::widgetOf;
using namespace kousuan::uitest;

Q_DECLARE_METATYPE(const kousuan::Form*)

namespace {

QString spokenName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// The names the boxes of a row must have for the question the generator gave it.
struct ExpectedRow {
    QString answer;
    QString second; // empty when the row has no second box
};

ExpectedRow expectedNames(const engine::QuizRow& row)
{
    const QString lead = QStringLiteral("第 %1 题 ").arg(row.row) + utf8(row.question) + u' ';
    switch (row.form) {
    case engine::AnswerForm::Single:
        return {lead + QStringLiteral("答案"), {}};
    case engine::AnswerForm::QuotientRemainder:
        return {lead + QStringLiteral("商"), lead + QStringLiteral("余数")};
    case engine::AnswerForm::Fraction:
        return {lead + QStringLiteral("分子"), lead + QStringLiteral("分母")};
    }
    return {};
}

using Generator = engine::QuizSheet (*)(engine::SheetState&);

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

    engine::SheetState m_state;

    // The sheet the window will show next: the same generator run on a copy of the state.
    engine::QuizSheet upcoming(Generator generator) const
    {
        engine::SheetState copy = m_state;
        return generator(copy);
    }

    // Checks the names of every row's boxes against sheet; counts the rows of each answer form.
    void checkRows(Window& window, const engine::QuizSheet& sheet, int& pairs)
    {
        for (const engine::QuizRow& row : sheet) {
            const ExpectedRow expected = expectedNames(row);
            QWidget* answer = widgetTagged(window, tags::answerBox(row.row));
            QWidget* second = widgetTagged(window, tags::secondBox(row.row));
            QCOMPARE(spokenName(answer), expected.answer);
            QCOMPARE(second->isVisible(), !expected.second.isEmpty());
            if (!expected.second.isEmpty()) {
                QCOMPARE(spokenName(second), expected.second);
                ++pairs;
            }
            QCOMPARE(spokenName(widgetTagged(window, tags::questionLabel(row.row))), utf8(row.question));
        }
    }

private slots:
    void initTestCase()
    {
        startToolkit();
    }

    void init()
    {
        m_state = engine::SheetState{};
        installSheetState(&m_state);
    }

    void cleanup() { testing::destroyAllWindows(); }

    void loginAndLevelWindows_nameTheirBoxesByTheirLabels()
    {
        Window* login = OpenWindow(loginForm());
        QCOMPARE(spokenName(widgetNamed(*login, QStringLiteral("编辑框1"))), QStringLiteral("账户名"));
        QCOMPARE(spokenName(widgetNamed(*login, QStringLiteral("编辑框2"))), QStringLiteral("密码"));
        QCOMPARE(spokenName(widgetNamed(*login, QStringLiteral("按钮1"))), QStringLiteral("登陆"));
        QCOMPARE(spokenName(widgetNamed(*login, QStringLiteral("标签1"))), QStringLiteral("账户名："));
        testing::destroyAllWindows();

        Window* level = OpenWindow(levelForm());
        auto* combo = qobject_cast<QComboBox*>(widgetNamed(*level, QStringLiteral("组合框1")));
        QVERIFY2(combo, "组合框1 must be a combo box");
        // Qt on Linux speaks a combo box by its text and its edit field by the name.
        QCOMPARE(combo->accessibleName(), QStringLiteral("请选择题目难度"));
        QCOMPARE(spokenName(combo->lineEdit()), QStringLiteral("请选择题目难度"));
        QCOMPARE(spokenName(widgetNamed(*level, QStringLiteral("按钮1"))), QStringLiteral("开始做题"));
    }

    void quizRows_nameTheirRowQuestionAndPartOfTheAnswer_data()
    {
        QTest::addColumn<const Form*>("form");
        QTest::addColumn<int>("levelFactor");
        QTest::newRow("standard window, easy") << &standardQuizForm() << 1;
        QTest::newRow("standard window, medium") << &standardQuizForm() << 10;
        QTest::newRow("hard window") << &hardQuizForm() << 0;
    }
    // Over several sheets: a row that had a second box and now has none is named as a whole answer
    // again, though its separator still shows " ……" or "  /".
    void quizRows_nameTheirRowQuestionAndPartOfTheAnswer()
    {
        QFETCH(const Form*, form);
        QFETCH(int, levelFactor);
        m_state.levelFactor = levelFactor;
        const Generator generator = form == &hardQuizForm() ? engine::GenerateHardSheet : engine::GenerateStandardSheet;

        engine::QuizSheet sheet = upcoming(generator);
        Window* window = OpenWindow(*form);
        QVERIFY(window);
        int pairs = 0;
        bool pairBecameSingle = false;
        for (int round = 0; round < 6; ++round) {
            checkRows(*window, sheet, pairs);
            if (QTest::currentTestFailed())
                return;
            clickNamed(*window, QStringLiteral("按钮1")); // 提交
            const engine::QuizSheet next = upcoming(generator);
            clickNamed(*window, QStringLiteral("按钮3")); // 继续
            for (int r = 0; r < engine::kRows; ++r) {
                if (sheet[r].form != engine::AnswerForm::Single && next[r].form == engine::AnswerForm::Single)
                    pairBecameSingle = true;
            }
            sheet = next;
        }
        QVERIFY2(pairs > 0, "the sheets must have had rows with two boxes");
        QVERIFY2(pairBecameSingle, "some row must have gone from two boxes to one");
    }

    void marks_sayRightOrWrongOnceGraded_andScoreAndButtonsTheirText()
    {
        m_state.levelFactor = 10;
        Window* window = OpenWindow(standardQuizForm());
        QVERIFY(window);
        for (int r = 1; r <= engine::kRows; ++r) {
            QWidget* mark = widgetTagged(*window, tags::markPicture(r));
            QCOMPARE(QAccessible::queryAccessibleInterface(mark)->role(), QAccessible::Graphic);
            QCOMPARE(spokenName(mark), QString());
        }
        QCOMPARE(spokenName(widgetNamed(*window, QStringLiteral("按钮1"))), QStringLiteral("提交"));

        // Every third row gets a wrong first number, the others their right answers.
        for (int r = 1; r <= engine::kRows; ++r) {
            const bool right = r % 3 != 0;
            auto* answer = qobject_cast<QLineEdit*>(widgetTagged(*window, tags::answerBox(r)));
            auto* second = qobject_cast<QLineEdit*>(widgetTagged(*window, tags::secondBox(r)));
            answer->setText(utf8(engine::IntegerText(m_state.answerTable.at(r, 1) + (right ? 0 : 1))));
            if (!second->isHidden())
                second->setText(utf8(engine::IntegerText(m_state.answerTable.at(r, 2))));
        }
        clickNamed(*window, QStringLiteral("按钮1"));

        for (int r = 1; r <= engine::kRows; ++r) {
            const QString mark = spokenName(widgetTagged(*window, tags::markPicture(r)));
            QCOMPARE(mark, r % 3 != 0 ? QStringLiteral("正确") : QStringLiteral("错误"));
        }
        QCOMPARE(spokenName(widgetNamed(*window, QStringLiteral("标签41"))), QStringLiteral("您答对题目数为 14 道，答错 6 道！"));
        QCOMPARE(spokenName(widgetNamed(*window, QStringLiteral("按钮2"))), QStringLiteral("返回"));
        QCOMPARE(spokenName(widgetNamed(*window, QStringLiteral("按钮3"))), QStringLiteral("继续"));

        clickNamed(*window, QStringLiteral("按钮3"));
        for (int r = 1; r <= engine::kRows; ++r)
            QCOMPARE(spokenName(widgetTagged(*window, tags::markPicture(r))), QString());
        QCOMPARE(spokenName(widgetNamed(*window, QStringLiteral("标签41"))), QString());
    }
};

KOUSUAN_TEST_MAIN(AccessibleNamesTest)
#include "a11y_names_test.moc"
