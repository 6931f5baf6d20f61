// The whole program on its real windows: login, level choice, quiz sheets, the window switches
// and their message boxes, and the end of the event loop.
#include "testing/sandbox.h"
#include "credential/credential.h"
#include "engine/grading.h"
#include "marks/marks.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/program.h"
#include "support/ui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>

using namespace kousuan;
using kousuan::testing::SeenMessage;
using kousuan::testing::openWindows;
using kousuan::testing::widgetOf;
using namespace kousuan::uitest;

namespace {

// The refused logins are made from these two, as with the last digit changed or a capital K, so a
// new password here needs new rows there.
const QString kAccount = QStringLiteral("小明");
const QString kPassword = QStringLiteral("kou suan 123");

// Gives null when the component with this tag is not a single-line box. The callers use the result
// directly, so the tag must be that of an answer box or a second box.
QLineEdit* box(Window& window, int tag) { return qobject_cast<QLineEdit*>(widgetTagged(window, tag)); }

// Gives the image bytes of the row's mark; an empty string means that no mark is shown. Rows count
// from 1 to 20.
std::string picture(Window& window, int row)
{
    return ReadProperty(FindComponentByTag(window, tags::markPicture(row)), kPicture).text;
}

QString caption(Window& window, int tag) { return utf8(ReadProperty(FindComponentByTag(window, tag), kText).text); }

} // namespace

// Works the real forms through their widgets: a case opens a window, types, clicks, and then reads
// the windows, m_state and the messages it caught. init starts each row with a cleared m_state, on
// which the questions expected on first sheets depend, and cleanup removes what is still open.
// Windows replace one another, so a pointer to a window or its widgets is good only until the
// click that leaves it. In a quiz, 按钮1 submits, 按钮2 goes back to the level choice and 按钮3 brings
// the next sheet.
class FlowTest : public QObject {
    Q_OBJECT

    engine::SheetState m_state;
    // Filled by acceptNextMessageBox while a click is being handled. init empties it, so index 0
    // is the first message of the running case.
    std::vector<SeenMessage> m_messages;

    Window* openLevelWindowWith(const QString& comboText)
    {
        Window* level = OpenWindow(levelForm());
        auto* combo = qobject_cast<QComboBox*>(widgetNamed(*level, QStringLiteral("组合框1")));
        // Sets only the text and picks no entry of the list, which is enough because the level is
        // taken from the text.
        combo->setEditText(comboText);
        return level;
    }

    // Opens a quiz window the way the level window does, with the level typed into its box.
    Window* openQuiz(const QString& level)
    {
        // The click replaces the level window by the quiz, so levelWindow must not be used after
        // it. With a text that is no level, the window that remains is still the level window.
        Window* levelWindow = openLevelWindowWith(level);
        clickNamed(*levelWindow, QStringLiteral("按钮1"));
        return onlyWindow();
    }

private slots:
    void initTestCase()
    {
        startToolkit();
        // The login window checks what is typed against the stored credential, so one has to exist
        // before the first login case.
        const std::string error = storeTestLogin(kAccount, kPassword);
        QVERIFY2(error.empty(), error.c_str());
    }

    void init()
    {
        // The state is cleared in place and the program works on this same object through the
        // installed pointer. That is why a case may also reset m_state halfway without installing
        // it again.
        m_state = engine::SheetState{};
        installSheetState(&m_state);
        m_messages.clear();
    }

    void cleanup()
    {
        // Windows are removed here, not at the end of each case, because a failed check leaves a
        // case early and the next one counts the open windows.
        testing::destroyAllWindows();
        // A callback still waiting means that an expected message box did not appear. Left in
        // place, it would answer a box of some later case.
        QCOMPARE(testing::queuedMessageBoxCallbacks(), 0);
    }

    // ---- login ----------------------------------------------------------------------------

    void login_refusedOrEmpty_showsOneMessageAndFocusesTheAccountBox_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("账户名或密码不能为空！");
        const QString wrong = QStringLiteral("账户名或密码错误！");
        QTest::newRow("both empty") << "" << "" << empty;
        QTest::newRow("password empty") << kAccount << "" << empty;
        QTest::newRow("account empty") << "" << kPassword << empty;
        // A space is text, so this row passes the test for empty boxes and is refused as a wrong
        // login, with the other message.
        QTest::newRow("spaces are not empty") << " " << " " << wrong;
        QTest::newRow("wrong password") << kAccount << "kou suan 124" << wrong;
        QTest::newRow("wrong account") << QStringLiteral("小红") << kPassword << wrong;
        QTest::newRow("leading space") << QStringLiteral(" ") + kAccount << kPassword << wrong;
        QTest::newRow("trailing space on password") << kAccount << kPassword + QStringLiteral(" ") << wrong;
        QTest::newRow("case differs") << kAccount << QStringLiteral("Kou suan 123") << wrong;
        QTest::newRow("character GBK lacks") << kAccount + QStringLiteral("한") << kPassword << wrong;
    }
    void login_refusedOrEmpty_showsOneMessageAndFocusesTheAccountBox()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Window* login = OpenWindow(loginForm());
        auto* accountBox = qobject_cast<QLineEdit*>(widgetNamed(*login, QStringLiteral("编辑框1")));
        auto* passwordBox = qobject_cast<QLineEdit*>(widgetNamed(*login, QStringLiteral("编辑框2")));
        typeText(accountBox, account);
        typeText(passwordBox, password);
        // Puts the focus on the other box first, so that finding it on the account box afterwards
        // shows that the program moved it.
        passwordBox->setFocus();

        // Has to be armed before the click: the message box runs its own event loop, and the click
        // does not return until the box is closed.
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*login, QStringLiteral("按钮1"));

        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), message);
        QCOMPARE(utf8(m_messages[0].title), QStringLiteral("提示"));
        // A refused login leaves the window open, and below both texts must still be as typed, so
        // that the user can correct them.
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
        QCOMPARE(widgetOf(*login)->focusWidget(), accountBox);
        QCOMPARE(accountBox->text(), account);
        QCOMPARE(passwordBox->text(), password);
    }

    void login_accepted_opensLevelWindowAndLoginGoesWhileTheMessageShows()
    {
        Window* login = OpenWindow(loginForm());
        qobject_cast<QLineEdit*>(widgetNamed(*login, QStringLiteral("编辑框1")))->setText(kAccount);
        qobject_cast<QLineEdit*>(widgetNamed(*login, QStringLiteral("编辑框2")))->setText(kPassword);

        QStringList windowsDuringMessage;
        QString text;
        testing::onNextMessageBox([&](QMessageBox& messageBox) {
            text = messageBox.text();
            // Let the message box's own loop run once: the queued disposal is carried out there.
            QTimer::singleShot(20, &messageBox, [&] {
                windowsDuringMessage = openFormNames();
                // Closing the box lets the click below return. The window names are taken just
                // before, while the message is still on the screen.
                messageBox.button(QMessageBox::Ok)->click();
            });
        });
        clickNamed(*login, QStringLiteral("按钮1"));

        QCOMPARE(text, QStringLiteral("登陆成功！"));
        // The login window is already gone and the level window open before the user has answered
        // the message.
        QCOMPARE(windowsDuringMessage, QStringList{QStringLiteral("LevelWindow")});
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LevelWindow")});
        auto* combo = qobject_cast<QComboBox*>(widgetNamed(*onlyWindow(), QStringLiteral("组合框1")));
        QVERIFY(combo->currentText().isEmpty());
        QCOMPARE(combo->currentIndex(), -1);
    }

    void login_enterInABox_pressesNothing()
    {
        Window* login = OpenWindow(loginForm());
        auto* accountBox = qobject_cast<QLineEdit*>(widgetNamed(*login, QStringLiteral("编辑框1")));
        accountBox->setText(kAccount);
        // Return and Enter are separate keys in Qt, the second being the one on the number pad, so
        // both are tried.
        QTest::keyClick(accountBox, Qt::Key_Return);
        QTest::keyClick(accountBox, Qt::Key_Enter);
        settle();
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
        QCOMPARE(testing::queuedMessageBoxCallbacks(), 0);
    }

    // ---- level choice ---------------------------------------------------------------------

    void level_choice_opensItsWindowOrNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("opened");
        // The factor is 1 for 简单 and 10 for 中等. It is 0 for 困难 and for the texts that open
        // nothing.
        QTest::addColumn<int>("levelFactor");
        QTest::newRow("简单 picked") << QStringLiteral("简单") << true << "StandardQuizWindow" << 1;
        QTest::newRow("中等 picked") << QStringLiteral("中等") << true << "StandardQuizWindow" << 10;
        QTest::newRow("困难 typed") << QStringLiteral("困难") << false << "HardQuizWindow" << 0;
        QTest::newRow("中等 typed") << QStringLiteral("中等") << false << "StandardQuizWindow" << 10;
        // The text must match a level name as a whole: neither a trailing space nor the first
        // character alone is enough.
        QTest::newRow("trailing space") << QStringLiteral("简单 ") << false << "LevelWindow" << 0;
        QTest::newRow("part of a name") << QStringLiteral("简") << false << "LevelWindow" << 0;
        QTest::newRow("other word") << QStringLiteral("easy") << false << "LevelWindow" << 0;
    }
    void level_choice_opensItsWindowOrNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, picked);
        QFETCH(QString, opened);
        QFETCH(int, levelFactor);
        Window* level = OpenWindow(levelForm());
        auto* combo = qobject_cast<QComboBox*>(widgetNamed(*level, QStringLiteral("组合框1")));
        if (picked) {
            combo->setCurrentIndex(combo->findText(text));
        } else {
            combo->setFocus();
            typeText(combo, text); // typed, with no completion
        }
        // Makes sure that the box holds exactly the wanted text. A completion that turned 简 into
        // 简单 would otherwise open a quiz, and a name missing from the list would leave the box
        // empty.
        QCOMPARE(combo->currentText(), text);
        clickNamed(*level, QStringLiteral("按钮1"));

        QCOMPARE(openFormNames(), QStringList{opened});
        QCOMPARE(m_state.levelFactor, levelFactor);
        QCOMPARE(testing::queuedMessageBoxCallbacks(), 0); // no message for a text that is no level
    }

    // An empty box is answered with a message, whereas a text that is no level, as in the table
    // above, is passed over in silence.
    void level_emptyChoice_asksForALevel()
    {
        Window* level = OpenWindow(levelForm());
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*level, QStringLiteral("按钮1"));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), QStringLiteral("请选择难度！"));
        QCOMPARE(utf8(m_messages[0].title), QStringLiteral("提示"));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LevelWindow")});
    }

    // ---- quiz windows ---------------------------------------------------------------------

    void quiz_firstSheets_showTheirQuestionsAndSecondBoxes()
    {
        Window* easy = openQuiz(QStringLiteral("简单"));
        QVERIFY(easy);
        // The questions are fixed texts because a cleared state starts the run at its beginning;
        // the same level gives other questions once sheets have gone before.
        QCOMPARE(caption(*easy, 1), QStringLiteral("2×8="));
        QCOMPARE(caption(*easy, 2), QStringLiteral("1＋10＝"));
        QCOMPARE(caption(*easy, 5), QStringLiteral("6÷3="));
        // isVisibleTo asks whether the box would show if the window did, so the answer does not
        // depend on the window being on the screen.
        QVERIFY(!box(*easy, tags::secondBox(1))->isVisibleTo(widgetOf(*easy)));
        // Row 5 is a division, which has a second box for the remainder with the dots in front of
        // it. Row 1 is a multiplication and needs one box only.
        QVERIFY(box(*easy, tags::secondBox(5))->isVisibleTo(widgetOf(*easy)));
        QCOMPARE(caption(*easy, tags::separatorLabel(5)), QStringLiteral(" ……"));
        QCOMPARE(caption(*easy, tags::separatorLabel(1)), QStringLiteral(" "));
        QCOMPARE(widgetOf(*easy)->focusWidget(), box(*easy, tags::answerBox(1)));
        // An ungraded sheet offers only the submit button; the two others appear after grading.
        QVERIFY(widgetNamed(*easy, QStringLiteral("按钮1"))->isVisible());
        QVERIFY(!widgetNamed(*easy, QStringLiteral("按钮2"))->isVisible());
        QVERIFY(!widgetNamed(*easy, QStringLiteral("按钮3"))->isVisible());
        QCOMPARE(widgetOf(*easy)->windowTitle(), QStringLiteral("计算") + QString(174, u' '));
        // The easy quiz has to go first, since openQuiz expects a single open window when it looks
        // for the hard one.
        testing::destroyAllWindows();

        m_state = engine::SheetState{}; // the first hard sheet of a run
        Window* hard = openQuiz(QStringLiteral("困难"));
        QVERIFY(hard);
        QCOMPARE(caption(*hard, 1), QStringLiteral("1/70＋25/79＝"));
        // On the hard sheet the second box takes the denominator, so the separator is a fraction
        // stroke. Row 2 is a whole-number question there and hides its second box.
        QCOMPARE(caption(*hard, tags::separatorLabel(1)), QStringLiteral("  /"));
        QVERIFY(box(*hard, tags::secondBox(1))->isVisibleTo(widgetOf(*hard)));
        QCOMPARE(caption(*hard, 2), QStringLiteral("65-6="));
        QVERIFY(!box(*hard, tags::secondBox(2))->isVisibleTo(widgetOf(*hard)));
    }

    void quiz_submit_marksEveryRowAndShowsTheScore()
    {
        Window* quiz = openQuiz(QStringLiteral("中等"));
        QVERIFY(quiz);
        // Rows 1 to 17 answered right (a remainder of 0 may stay empty), 18 to 20 wrong.
        for (int r = 1; r <= 20; ++r) {
            // Column 1 of the answer table holds the first answer and column 2 the remainder.
            // Adding 1 from row 18 on makes exactly three rows wrong, whatever the questions are.
            const int first = m_state.answerTable.at(r, 1) + (r > 17 ? 1 : 0);
            QTest::keyClicks(box(*quiz, tags::answerBox(r)), QString::number(first));
            QLineEdit* second = box(*quiz, tags::secondBox(r));
            const int remainder = m_state.answerTable.at(r, 2);
            if (second->isVisibleTo(widgetOf(*quiz)) && remainder != 0)
                QTest::keyClicks(second, QString::number(remainder));
        }
        clickNamed(*quiz, QStringLiteral("按钮1"));

        QCOMPARE(m_state.correctCount, 17);
        for (int r = 1; r <= 20; ++r)
            QVERIFY2(picture(*quiz, r) == (r <= 17 ? RightMarkImage() : WrongMarkImage()), qPrintable(QString::number(r)));
        // The label gives both counts, and 17 + 3 make up the 20 rows of a sheet.
        QCOMPARE(utf8(ReadProperty(FindComponentByName(*quiz, names::kScoreLabel), kText).text),
                 QStringLiteral("您答对题目数为 17 道，答错 3 道！"));
        QVERIFY(!widgetNamed(*quiz, QStringLiteral("按钮1"))->isVisible());
        QVERIFY(widgetNamed(*quiz, QStringLiteral("按钮2"))->isVisible());
        QVERIFY(widgetNamed(*quiz, QStringLiteral("按钮3"))->isVisible());
        // Grading leaves the wrong answer in its box, so it can be compared with the mark beside
        // it.
        QCOMPARE(box(*quiz, tags::answerBox(18))->text(), QString::number(m_state.answerTable.at(18, 1) + 1));
    }

    void quiz_emptySheet_isRightOnlyWhereZeroIsExpected()
    {
        Window* quiz = openQuiz(QStringLiteral("简单"));
        // Submits with nothing typed: an empty box is graded as 0, so a blank row is right just
        // where 0 is the answer.
        clickNamed(*quiz, QStringLiteral("按钮1"));
        // 2-2= (row 4) expects 0, and 6÷3= (row 5) 2: only row 4 and row 15 (also 2-2=) are right.
        QCOMPARE(m_state.correctCount, 2);
        QVERIFY(picture(*quiz, 4) == RightMarkImage());
        QVERIFY(picture(*quiz, 5) == WrongMarkImage());
    }

    void quiz_continue_clearsEveryRowAndKeepsOldSeparators()
    {
        Window* quiz = openQuiz(QStringLiteral("简单"));
        // Ten sheets in a row give rows the chance to change between division and other questions,
        // in both directions.
        for (int sheet = 0; sheet < 10; ++sheet) {
            QStringList before;
            for (int r = 1; r <= 20; ++r) {
                before << caption(*quiz, tags::separatorLabel(r));
                // Something is typed in each row so that the check for empty boxes on the next
                // sheet has something to show.
                QTest::keyClicks(box(*quiz, tags::answerBox(r)), QStringLiteral("7"));
            }
            QList<bool> wasSecond;
            for (int r = 1; r <= 20; ++r)
                wasSecond << box(*quiz, tags::secondBox(r))->isVisibleTo(widgetOf(*quiz));
            // Three questions are joined because a single one might be the same on two sheets
            // running.
            const QString firstQuestion = caption(*quiz, 1) + caption(*quiz, 2) + caption(*quiz, 3);
            clickNamed(*quiz, QStringLiteral("按钮1"));
            // 继续 sits where 提交 was.
            QCOMPARE(widgetNamed(*quiz, QStringLiteral("按钮3"))->geometry(), widgetNamed(*quiz, QStringLiteral("按钮1"))->geometry());
            clickNamed(*quiz, QStringLiteral("按钮3"));

            QVERIFY(firstQuestion != caption(*quiz, 1) + caption(*quiz, 2) + caption(*quiz, 3));
            for (int r = 1; r <= 20; ++r) {
                QVERIFY(box(*quiz, tags::answerBox(r))->text().isEmpty());
                QVERIFY(box(*quiz, tags::secondBox(r))->text().isEmpty());
                QVERIFY(picture(*quiz, r).empty());
                const bool second = box(*quiz, tags::secondBox(r))->isVisibleTo(widgetOf(*quiz));
                // At this level the second box is shown just for divisions, and this has to be
                // worked out anew for each sheet.
                QCOMPARE(second, caption(*quiz, r).contains(QStringLiteral("÷")));
                // Hiding the second box leaves the label before it alone. If row 5 had 6÷3= and
                // then gets an addition, its label still reads " ……"; a row that had no second box
                // keeps the text it had. The lists count from 0, hence r - 1.
                if (!second)
                    QCOMPARE(caption(*quiz, tags::separatorLabel(r)), wasSecond[r - 1] ? QStringLiteral(" ……") : before[r - 1]);
            }
            QVERIFY(ReadProperty(FindComponentByName(*quiz, names::kScoreLabel), kText).text.empty());
            QVERIFY(widgetNamed(*quiz, QStringLiteral("按钮1"))->isVisible());
            QVERIFY(!widgetNamed(*quiz, QStringLiteral("按钮2"))->isVisible());
            QVERIFY(!widgetNamed(*quiz, QStringLiteral("按钮3"))->isVisible());
            // The next sheet stays at the level chosen at the start.
            QCOMPARE(m_state.levelFactor, 1);
        }
    }

    void quiz_back_givesAFreshLevelWindowAndTheSequenceGoesOn()
    {
        Window* quiz = openQuiz(QStringLiteral("中等"));
        const QString firstSheet = caption(*quiz, 1);
        // The sheet is submitted first because the back button is hidden until a sheet has been
        // graded.
        clickNamed(*quiz, QStringLiteral("按钮1"));
        clickNamed(*quiz, QStringLiteral("按钮2"));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LevelWindow")});
        Window* level = onlyWindow();
        auto* combo = qobject_cast<QComboBox*>(widgetNamed(*level, QStringLiteral("组合框1")));
        QVERIFY(combo->currentText().isEmpty());
        QCOMPARE(combo->currentIndex(), -1);

        // The new level window does not remember the earlier choice: confirming it at once asks
        // for a level, as on the first visit.
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*level, QStringLiteral("按钮1"));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), QStringLiteral("请选择难度！"));

        combo->setCurrentIndex(combo->findText(QStringLiteral("中等")));
        clickNamed(*level, QStringLiteral("按钮1"));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("StandardQuizWindow")});
        // Going back does not restart the questions. The same level now begins with a different
        // one, because m_state has been carried along.
        QVERIFY(caption(*onlyWindow(), 1) != firstSheet);
        QCOMPARE(m_state.levelFactor, 10);

        clickNamed(*onlyWindow(), QStringLiteral("按钮1"));
        clickNamed(*onlyWindow(), QStringLiteral("按钮2"));
        // The box has to be looked up again, as the earlier one belonged to a level window that
        // has since been replaced.
        combo = qobject_cast<QComboBox*>(widgetNamed(*onlyWindow(), QStringLiteral("组合框1")));
        combo->setCurrentIndex(combo->findText(QStringLiteral("简单")));
        clickNamed(*onlyWindow(), QStringLiteral("按钮1"));
        // The factor falls from 10 to 1, so a new choice replaces the old level instead of adding
        // to it.
        QCOMPARE(m_state.levelFactor, 1);
    }

    // ---- the end --------------------------------------------------------------------------

    void escape_inAnyWindow_endsTheEventLoop_data()
    {
        QTest::addColumn<QString>("level"); // empty: the login window
        QTest::newRow("login") << QString();
        // The dash is only a marker for the level window itself. The rows below it are typed as
        // level names.
        QTest::newRow("level") << QStringLiteral("-");
        QTest::newRow("standard quiz") << QStringLiteral("简单");
        QTest::newRow("hard quiz") << QStringLiteral("困难");
    }
    void escape_inAnyWindow_endsTheEventLoop()
    {
        QFETCH(QString, level);
        if (level.isEmpty())
            OpenWindow(loginForm());
        else if (level == QStringLiteral("-"))
            OpenWindow(levelForm());
        else
            openQuiz(level);
        QCOMPARE(int(openWindows().size()), 1);
        QWidget* window = widgetOf(*openWindows().front());
        QWidget* focus = window->focusWidget();
        // The key is sent to the widget with the focus, such as an answer box, and not to the
        // window, so the case also shows that the box does not swallow it.
        QVERIFY(focus && focus != window);
        // RunEventLoop blocks, so the key press is queued beforehand and delivered once the loop
        // runs. The focus widget is the timer's context, so nothing is sent if it is gone by then.
        QTimer::singleShot(0, focus, [focus] { QTest::keyClick(focus, Qt::Key_Escape); });
        // Returns only when the loop ends, so an Escape without effect would show as a run that
        // hangs. No window may be left afterwards.
        QCOMPARE(RunEventLoop(), 0);
        QVERIFY(openWindows().empty());
    }
};

KOUSUAN_TEST_MAIN(FlowTest)
#include "flow_test.moc"
