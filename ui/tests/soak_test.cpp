// Soak: one sign-in, then many cycles of 开始做题, 提交, 继续, 提交, 返回 over the three levels in
// turn, all through real clicks on the real windows. After every event exactly one window of the
// program is on screen, CorrectCount stays within 0..20 and the score line agrees with the marks
// shown. Memory after the first cycle and after the last is printed, and its growth bounded.
//
// KOUSUAN_SOAK_CYCLES sets the number of cycles (default 2000).
#include "testing/sandbox.h"
#include "credential/credential.h"
#include "engine/sheet_state.h"
#include "marks/marks.h"
#include "support/ui_support.h"
#include "toolkit/toolkit.h"
#include "windows/forms.h"
#include "windows/program.h"

#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstdio>

using namespace kousuan;
using namespace kousuan::uitest;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. The query itself sits in
// a nested #if because a preprocessor without __has_feature could not parse the call, even behind
// a defined() in the same condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kMiB = 1024 * 1024;

const QString kAccount = QStringLiteral("小明");
const QString kPassword = QStringLiteral("Abc 123");

// One choice in the level combo box and what must follow from it: the form of the quiz window that
// opens and the LevelFactor the shared state must then hold.
struct Level {
    QString name;
    const Form* form;
    int levelFactor; // 0: not looked at
};

// The line expected for a sheet of 20 rows. Rows left blank count as answered wrongly unless 0 is
// right, so 13 right rows give 13 and 7.
QString scoreLine(int right)
{
    return QStringLiteral("您答对题目数为 %1 道，答错 %2 道！").arg(right).arg(20 - right);
}

bool visible(const Component& c)
{
    return ReadProperty(c, kVisible).visible;
}

std::string text(const Component& c)
{
    return ReadProperty(c, kText).text;
}

} // namespace

// The helpers return bool because QVERIFY leaves by a plain return and so fits only void
// functions. They mostly warn about what differed, and soak() turns the first false into one
// failure that names the cycle and its level. state_ is the sheet state installed into the
// program, so the tests read the same numbers the windows work on.
class SoakTest : public QObject {
    Q_OBJECT

    engine::SheetState state_;
    // Lives as long as the suite, so an unexpected message box in any cycle is answered instead of
    // blocking the run, and its text stays here for cycle() to find.
    MessageCatcher messages_;
    int events_ = 0;

    // Exactly one window of the program on screen, the one made from form.
    bool onlyWindow(const Form& form, const char* after)
    {
        // clickButton does not settle, so the window change a click asks for has to be carried out
        // here before anything is looked at.
        settle();
        ++events_;
        if (!onlyWindowOnScreen(form)) {
            qWarning("after %s (event %d): windows on screen: %s", after, events_,
                     qPrintable(programWindowTitles().join(QStringLiteral(" | ")).simplified()));
            return false;
        }
        // Asks form by form that FindWindow, the lookup these tests rely on, finds this form and
        // none of the other three. Forms are told apart by address, so callers must pass the
        // object the accessor returns, not a copy.
        for (const Form* f : {&loginForm(), &levelForm(), &standardQuizForm(), &hardQuizForm()})
            if ((FindWindow(*f) != nullptr) != (f == &form)) {
                qWarning("after %s (event %d): the toolkit's open windows disagree", after, events_);
                return false;
            }
        return state_.correctCount >= 0 && state_.correctCount <= 20;
    }

    // Writes answers into the rows: right, wrong, right with a wrong second part, or nothing, by
    // turns; returns the rows that must be marked right.
    std::array<bool, 21> answer(Window& quiz, int cycle)
    {
        // Index 0 stays unused, so that row numbers 1 to 20 index the array directly.
        std::array<bool, 21> right{};
        for (int r = 1; r <= 20; ++r) {
            const Component first = componentTagged(quiz, tags::answerBox(r), Kind::EditBox);
            const Component second = componentTagged(quiz, tags::secondBox(r), Kind::EditBox);
            // Whether a row has a second part is read from the screen: its second box is shown
            // only then, and a hidden box is left unwritten.
            const bool two = visible(second);
            const int e1 = state_.answerTable.at(r, 1);
            const int e2 = state_.answerTable.at(r, 2);
            std::string a1, a2;
            // The caller passes a running sheet number. On sheet 0, rows 1, 2, 3 and 4 take cases
            // 1, 2, 3 and 0; on sheet 1, row 1 gives (7 + 1) % 4 = 0. As 7 leaves 3 modulo 4, a
            // row meets all four cases within four sheets in a row.
            switch ((cycle * 7 + r) % 4) {
            case 0: // right
                a1 = std::to_string(e1);
                a2 = std::to_string(e2);
                right[r] = true;
                break;
            case 1: // wrong first part
                a1 = std::to_string(e1 + 1);
                a2 = std::to_string(e2);
                break;
            case 2: // right first part, wrong second part where there is one
                a1 = std::to_string(e1);
                a2 = std::to_string(e2 + 1);
                right[r] = !two;
                break;
            // A blank row is therefore right when the expected answer is 0, in both parts where
            // there are two.
            default: // nothing typed: reads as 0
                right[r] = e1 == 0 && (!two || e2 == 0);
                break;
            }
            WriteProperty(first, kText, {.text = a1});
            if (two)
                WriteProperty(second, kText, {.text = a2});
        }
        return right;
    }

    // Checks a submitted sheet. Right rows are counted from the pictures on screen, and that count
    // must match both the score label and CorrectCount, so an error in one of the three shows up.
    // Afterwards 提交 must be hidden and 继续 and 返回 shown.
    bool graded(Window& quiz, const std::array<bool, 21>& expected)
    {
        int right = 0;
        for (int r = 1; r <= 20; ++r) {
            const std::string mark = ReadProperty(componentTagged(quiz, tags::markPicture(r), Kind::PictureBox), kPicture).text;
            // A picture that is neither of the two marks, an empty one included, means the row was
            // not graded.
            const bool isRight = mark == RightMarkImage();
            if (!isRight && mark != WrongMarkImage()) {
                qWarning("row %d shows no mark after grading", r);
                return false;
            }
            if (isRight != expected[r]) {
                qWarning("row %d marked %s", r, isRight ? "right" : "wrong");
                return false;
            }
            right += isRight;
        }
        const QString score = utf8(text(componentNamed(quiz, names::kScoreLabel, Kind::Label)));
        if (score != scoreLine(right) || state_.correctCount != right) {
            qWarning("score line '%s', CorrectCount %d, right marks %d", qPrintable(score), state_.correctCount, right);
            return false;
        }
        return !visible(componentNamed(quiz, names::kSubmitButton, Kind::Button)) &&
               visible(componentNamed(quiz, names::kContinueButton, Kind::Button)) &&
               visible(componentNamed(quiz, names::kBackButton, Kind::Button));
    }

    // Checks a sheet that waits for answers, after 开始做题 and again after 继续. Second boxes are
    // checked even where hidden, so nothing left from the last sheet can come back when a later
    // row shows them.
    bool answering(Window& quiz)
    {
        for (int r = 1; r <= 20; ++r) {
            if (!ReadProperty(componentTagged(quiz, tags::markPicture(r), Kind::PictureBox), kPicture).text.empty() ||
                !text(componentTagged(quiz, tags::answerBox(r), Kind::EditBox)).empty() ||
                !text(componentTagged(quiz, tags::secondBox(r), Kind::EditBox)).empty()) {
                qWarning("row %d is not cleared on a new sheet", r);
                return false;
            }
        }
        return text(componentNamed(quiz, names::kScoreLabel, Kind::Label)).empty() && state_.correctCount == 0 &&
               visible(componentNamed(quiz, names::kSubmitButton, Kind::Button)) &&
               !visible(componentNamed(quiz, names::kContinueButton, Kind::Button)) &&
               !visible(componentNamed(quiz, names::kBackButton, Kind::Button));
    }

    // One round from the level window back to the level window, which must be open on entry. The
    // caller relies on that state for the next round.
    bool cycle(int n, const Level& level)
    {
        Window* choose = FindWindow(levelForm());
        if (!choose)
            return false;
        const Component combo = componentNamed(*choose, names::kLevelCombo, Kind::ComboBox);
        if (!ReadProperty(combo, kComboText).text.empty()) {
            qWarning("a new level window does not start empty");
            return false;
        }
        WriteProperty(combo, kComboText, {.text = gbk(level.name)});
        clickButton(levelForm(), QStringLiteral("开始做题"));
        if (!onlyWindow(*level.form, "开始做题"))
            return false;
        if (level.levelFactor && state_.levelFactor != level.levelFactor) {
            qWarning("LevelFactor %d for %s", state_.levelFactor, qPrintable(level.name));
            return false;
        }
        // The pointer is used for both sheets, so 提交 and 继续 must keep this very window open. It is
        // not touched after 返回.
        Window* quiz = FindWindow(*level.form);
        if (!answering(*quiz))
            return false;
        for (int sheet = 0; sheet < 2; ++sheet) {
            // Two sheets a cycle: cycle 3 hands out the numbers 6 and 7. The expected marks are
            // worked out before the click, from the answers then in the state.
            const std::array<bool, 21> expected = answer(*quiz, n * 2 + sheet);
            clickButton(*level.form, QStringLiteral("提交"));
            if (!onlyWindow(*level.form, "提交") || !graded(*quiz, expected))
                return false;
            if (sheet == 0) {
                clickButton(*level.form, QStringLiteral("继续"));
                if (!onlyWindow(*level.form, "继续") || !answering(*quiz))
                    return false;
            }
        }
        clickButton(*level.form, QStringLiteral("返回"));
        return onlyWindow(levelForm(), "返回") && messages_.texts.isEmpty();
    }

private slots:
    void initTestCase()
    {
        InitToolkit();
        quietPlatformNotes();
        // The sign-in in soak() can only succeed with this login already stored.
        const std::string error = storeTestLogin(kAccount, kPassword);
        QVERIFY2(error.empty(), error.c_str());
        installSheetState(&state_);
    }

    void cleanupTestCase()
    {
        // The windows go first, so none of them is still open when the state is taken away.
        closeAllWindows();
        installSheetState(nullptr);
    }

    void soak()
    {
        const int cycles = qEnvironmentVariableIsSet("KOUSUAN_SOAK_CYCLES")
                               ? qEnvironmentVariableIntValue("KOUSUAN_SOAK_CYCLES")
                               : 2000;
        // A variable that is set but holds no number reads as 0 and fails here, instead of passing
        // with no cycle run.
        QVERIFY(cycles > 0);

        QVERIFY(OpenWindow(loginForm()));
        QVERIFY(onlyWindow(loginForm(), "start"));
        Window* login = FindWindow(loginForm());
        WriteProperty(componentNamed(*login, names::kAccountBox, Kind::EditBox), kText, {.text = gbk(kAccount)});
        WriteProperty(componentNamed(*login, names::kPasswordBox, Kind::EditBox), kText, {.text = gbk(kPassword)});
        clickButton(loginForm(), QStringLiteral("登陆"));
        QVERIFY(onlyWindow(levelForm(), "登陆"));
        QCOMPARE(messages_.texts, QStringList{QStringLiteral("登陆成功！")});
        // cycle() demands an empty list at its end, so the greeting must not stay in it.
        messages_.clear();

        const Level levels[] = {
            {QStringLiteral("简单"), &standardQuizForm(), 1},
            {QStringLiteral("中等"), &standardQuizForm(), 10},
            {QStringLiteral("困难"), &hardQuizForm(), 0},
        };
        // The baseline is taken after the first cycle, so what the sign-in and the first use of
        // the windows allocate once does not count as growth.
        std::size_t rssFirst = 0, heapFirst = 0;
        for (int n = 0; n < cycles; ++n) {
            const bool ok = cycle(n, levels[n % 3]);
            // A failed check inside clickButton returns only from clickButton, so the recorded
            // failure is asked for as well as the result. Index n = 4 is reported as cycle 5, at
            // level 4 % 3 = 1, 中等.
            if (QTest::currentTestFailed() || !ok)
                QFAIL(qPrintable(QStringLiteral("cycle %1 (%2) went wrong").arg(n + 1).arg(levels[n % 3].name)));
            if (n == 0) {
                rssFirst = residentBytes();
                heapFirst = heapInUseBytes();
            }
        }
        // Measured while the level window is still open, as it was for the baseline.
        const std::size_t rssLast = residentBytes();
        const std::size_t heapLast = heapInUseBytes();
        // There are five events a cycle and two for the start and the sign-in, so 2000 cycles give
        // 10002.
        std::printf("soak: %d cycles, %d events; resident %.1f MiB after the first cycle, %.1f MiB after the last; "
                    "heap in use %.1f MiB and %.1f MiB\n",
                    cycles, events_, double(rssFirst) / kMiB, double(rssLast) / kMiB, double(heapFirst) / kMiB,
                    double(heapLast) / kMiB);
        std::fflush(stdout);

        QTest::keyClick(windowWidget(levelForm()), Qt::Key_Escape); // Esc ends it all
        settle();
        QVERIFY(programWindows().isEmpty());

        if (kSanitized)
            return; // the sanitizers keep freed memory in quarantine: no bound to check
        // Written as a sum because the sizes are unsigned: rssLast - rssFirst would wrap to a huge
        // number whenever memory had shrunk.
        QVERIFY2(rssLast < rssFirst + 20 * kMiB, "resident memory grew by 20 MiB or more");
        QVERIFY2(heapLast < heapFirst + 8 * kMiB, "heap in use grew by 8 MiB or more");
    }
};

KOUSUAN_TEST_MAIN(SoakTest)

#include "soak_test.moc"
