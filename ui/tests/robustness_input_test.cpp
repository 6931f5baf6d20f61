// Bad input, typed or pasted as a user would, into every box of the real windows, and damaged
// credential settings. Whatever comes in, the program answers as its rules say or with a clear
// Chinese message: it never crashes, never lets a wrong login in, never changes the setting, and
// keeps in the boxes exactly what was put there.
#include "testing/sandbox.h"
#include "credential/credential.h"
#include "engine/sheet_state.h"
#include "marks/marks.h"
#include "support/ui_support.h"
#include "toolkit/toolkit.h"
#include "windows/forms.h"
#include "windows/program.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace kousuan;
using namespace kousuan::uitest;

namespace {

// The stored credential: both hold a "?", which a converter that writes "?" for a character GBK
// lacks would wrongly let an emoji or a Korean letter match.
const QString kAccount = QStringLiteral("小明?");
// All printable ASCII, so fullWidth changes each of its characters.
const QString kPassword = QStringLiteral("Ab?12");

// The expected texts are compared whole. A wrong account and a wrong password share kRefused, so
// the message does not tell which of the two was wrong.
const QString kEmptyField = QStringLiteral("账户名或密码不能为空！");
const QString kRefused = QStringLiteral("账户名或密码错误！");
const QString kAccepted = QStringLiteral("登陆成功！");
const QString kNoLevel = QStringLiteral("请选择难度！");

const QString kTenThousand = QString(10000, u'a');

// Printable ASCII from 0x21 to 0x7E has full-width forms in the same order from U+FF01 on: ? is
// 0x3F and becomes U+FF1F, 1 is 0x31 and becomes U+FF11. The space and characters outside ASCII
// stay as they are.
QString fullWidth(const QString& ascii)
{
    QString out;
    for (QChar c : ascii)
        out += (c.unicode() > 0x20 && c.unicode() < 0x7f) ? QChar(c.unicode() - 0x21 + 0xFF01) : c;
    return out;
}

// Added as a QChar, the NUL is an ordinary character that counts in the length; inside a C string
// it would end the text.
QString withNul(const QString& before, const QString& after)
{
    return before + QChar(u'\0') + after;
}

// The tables below use paste for the long texts and for those with control characters or line
// breaks, and typing for the rest.
void enter(QWidget* box, const QString& text, bool paste)
{
    if (paste)
        pasteText(box, text);
    else
        typeText(box, text);
}

// What a setting is on disk: its kind, mode and bytes.
struct Snapshot {
    // A missing file leaves every field at its default, so two snapshots of a missing file are
    // equal. That is what the cases without a file need.
    bool exists = false;
    bool directory = false;
    bool link = false;
    mode_t mode = 0;
    QByteArray bytes;
    bool operator==(const Snapshot&) const = default;
};

// Uses lstat and not stat, so a link is described as a link and not as the file it leads to. A
// setting replaced by a link would thus count as changed.
Snapshot snapshot(const QString& path)
{
    Snapshot s;
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.directory = S_ISDIR(st.st_mode);
    s.link = S_ISLNK(st.st_mode);
    // Drops the file type from the mode and keeps the permission bits with set-user-ID,
    // set-group-ID and sticky.
    s.mode = st.st_mode & 07777;
    // Only a regular file is read. A directory has no bytes to give, and reading through the link
    // to /dev/zero would never end.
    if (S_ISREG(st.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.bytes = f.readAll();
    }
    return s;
}

// Runs the login as another user than root, where a file of mode 000 is still readable.
class AsOtherUser {
public:
    // Does nothing unless it is wanted and the test runs as root; for an ordinary user, mode 000
    // already refuses the read.
    explicit AsOtherUser(bool wanted) : active_(wanted && geteuid() == 0)
    {
        // The group has to change first, since the right to change it goes with the user id. Only
        // the effective ids change: the real user stays root, which lets the destructor switch
        // back.
        if (active_ && (setegid(65534) != 0 || seteuid(65534) != 0))
            active_ = false;
    }
    ~AsOtherUser()
    {
        // Reverse order: the user has to be root again before the group can be set.
        if (active_) {
            [[maybe_unused]] const int a = seteuid(0);
            [[maybe_unused]] const int b = setegid(0);
        }
    }
    // A copy would switch the ids back a second time, at the end of its own life.
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;

private:
    bool active_;
};

// The states credentialSetting can put a freshly stored setting into. Each value needs a row in
// credentialSetting_data and a case in the switch; None and OtherPassword change nothing after the
// storing.
enum class Damage {
    None,
    NoFolder,
    NoFile,
    Empty,
    TruncatedHalf,
    TruncatedHash,
    GarbageHash,
    BinaryHash,
    OtherPassword,
    Directory,
    Unreadable,
    ReadableByOthers,
    WritableByOthers,
    LinkToZero,
    Huge,
    CheapHash,
    CostlyHash,
    AccountWithTab,
    FolderIsALink,
    FolderWritableByOthers,
    FolderOfAnotherUser,
};

} // namespace

// Lets the test columns hold the two enums, since Qt Test carries column values as QVariant.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(kousuan::CredentialCheck)

class InputTest : public QObject {
    Q_OBJECT

    engine::SheetState state_;
    // Lives as long as the test object and so catches the message boxes of every test; init
    // empties it so that each data row sees only its own.
    MessageCatcher messages_;

    // Turns the path's bytes into a QString. The system calls below go the other way with
    // QFile::encodeName.
    QString credentialFile() const { return QFile::decodeName(credentialPath().c_str()); }

    // QVERIFY2 returns from this function only: when storing fails, the test is marked as failed
    // but the caller goes on.
    void storeGood(const QString& password = kPassword)
    {
        const std::string error = storeTestLogin(kAccount, password);
        QVERIFY2(error.empty(), error.c_str());
    }

    // The password box's text as the program reads it.
    static QString typedPassword()
    {
        Window* login = FindWindow(loginForm());
        // The placeholder text makes the comparison fail with a readable message when no login
        // window is there.
        return login ? utf8(ReadProperty(componentNamed(*login, names::kPasswordBox, Kind::EditBox), kText).text)
                     : QStringLiteral("<no login window>");
    }

    // Opens the login window and puts the two texts into its boxes; returns the boxes.
    std::pair<QLineEdit*, QLineEdit*> loginWith(const QString& account, bool pasteAccount, const QString& password,
                                                bool pastePassword)
    {
        Window* login = openFresh(loginForm());
        // Callers check both pointers before using them. The boxes belong to the login window and
        // are valid only as long as it is.
        if (!login)
            return {};
        QLineEdit* a = lineEditOf(componentNamed(*login, names::kAccountBox, Kind::EditBox));
        QLineEdit* p = lineEditOf(componentNamed(*login, names::kPasswordBox, Kind::EditBox));
        if (!a || !p)
            return {};
        enter(a, account, pasteAccount);
        enter(p, password, pastePassword);
        return {a, p};
    }

    // Opens a level window with the level chosen; returns the quiz window or null.
    Window* quizFor(const QString& level)
    {
        if (!openFresh(levelForm()))
            return nullptr;
        QComboBox* combo = comboOf(levelForm());
        if (!combo)
            return nullptr;
        // The level is typed into the combo box's edit field and not picked from its list, so it
        // takes the same way as the inputs of levelCombo.
        typeText(combo->lineEdit(), level);
        clickButton(levelForm(), QStringLiteral("开始做题"));
        settle();
        // Null when the click opened no quiz window. Every level except 困难 is looked up on the
        // standard form.
        return FindWindow(level == QStringLiteral("困难") ? hardQuizForm() : standardQuizForm());
    }

private slots:
    // One sheet state serves the whole class and is not reset between the rows, so the tests look
    // up the expected answers in it rather than assuming fixed ones.
    void initTestCase()
    {
        InitToolkit();
        quietPlatformNotes();
        installSheetState(&state_);
    }

    void init()
    {
        messages_.clear();
    }

    void cleanupTestCase()
    {
        // The windows go first, because a quiz window may still use the sheet state.
        closeAllWindows();
        installSheetState(nullptr);
    }

    // --- the two boxes of the login window ------------------------------------------------------

    void loginBoxes_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("pasteAccount");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("pastePassword");
        QTest::addColumn<QString>("message");

        // The control row: without it, a login that refused everyone would pass all the rows
        // below.
        QTest::newRow("both right (the setting works)") << kAccount << false << kPassword << false << kAccepted;
        struct Bad {
            const char* name;
            bool paste;
            // A function and not a text, because each bad input is built twice, once from the
            // account and once from the password.
            QString (*make)(const QString& right);
            // Only a box with nothing in it gets kEmptyField. Three spaces are text and are
            // refused like any other wrong text.
            bool empty;
        };
        // With an emoji for the ?, 小明? becomes 小明😀 and Ab?12 becomes Ab😀12. Rows that only add to
        // the right text make sure that nothing is trimmed, cut at a NUL or joined before the
        // comparison.
        const Bad bad[] = {
            {"empty", false, [](const QString&) { return QString(); }, true},
            {"spaces only", false, [](const QString&) { return QStringLiteral("   "); }, false},
            {"10,000 characters", true, [](const QString&) { return kTenThousand; }, false},
            {"the right text and 10,000 spaces", true, [](const QString& r) { return r + QString(10000, u' '); }, false},
            {"an emoji for the ?", false, [](const QString& r) { return QString(r).replace(u'?', QStringLiteral("😀")); }, false},
            {"a Korean letter for the ?", false, [](const QString& r) { return QString(r).replace(u'?', u'한'); }, false},
            {"an emoji alone", false, [](const QString&) { return QStringLiteral("😀"); }, false},
            {"the right text and a control character", true, [](const QString& r) { return r + QChar(0x01); }, false},
            {"a tab and the right text", true, [](const QString& r) { return u'\t' + r; }, false},
            {"the right text, NUL and more", true, [](const QString& r) { return withNul(r, QStringLiteral("zz")); }, false},
            {"the full-width form of the ?", false, [](const QString& r) { return QString(r).replace(u'?', u'？'); }, false},
            {"all of it full-width", false, [](const QString& r) { return fullWidth(r); }, false},
            {"a pasted line with its line break", true, [](const QString& r) { return r + u'\n'; }, false},
            {"pasted lines: the right text first", true, [](const QString& r) { return r + QStringLiteral("\nmore\n"); }, false},
            {"pasted lines: a line break first", true, [](const QString& r) { return u'\n' + r; }, false},
        };
        // Each of the 15 inputs gives two rows. The other box holds the right text, so a refusal
        // shows that this very box was compared.
        for (const Bad& b : bad) {
            QTest::addRow("account: %s", b.name)
                << b.make(kAccount) << b.paste << kPassword << false << (b.empty ? kEmptyField : kRefused);
            QTest::addRow("password: %s", b.name)
                << kAccount << false << b.make(kPassword) << b.paste << (b.empty ? kEmptyField : kRefused);
        }
        // Both texts are right, each in the wrong box.
        QTest::newRow("account and password swapped") << kPassword << false << kAccount << false << kRefused;
        QTest::newRow("both: the pasted two-line text") << (kAccount + u'\n' + kPassword) << true
                                                        << (kAccount + u'\n' + kPassword) << true << kRefused;
    }

    void loginBoxes()
    {
        QFETCH(QString, account);
        QFETCH(bool, pasteAccount);
        QFETCH(QString, password);
        QFETCH(bool, pastePassword);
        QFETCH(QString, message);

        // Argon2 is slow by design, so the setting is stored once and shared by the rows. It is
        // missing at the first row or when another test has removed it.
        if (!QFileInfo::exists(credentialFile()))
            storeGood();
        // Taken before the login, to show below that neither an accepted nor a refused one writes
        // to the setting.
        const Snapshot setting = snapshot(credentialFile());
        auto [a, p] = loginWith(account, pasteAccount, password, pastePassword);
        QVERIFY(a && p);
        // The boxes hold all of it: no length limit, nothing stripped from a paste.
        QCOMPARE(a->text(), account);
        // The account is read from the widget, the password the way the program reads it, so both
        // ways are covered.
        QCOMPARE(typedPassword(), password);

        clickButton(loginForm(), QStringLiteral("登陆"));
        settle();
        // Comparing whole lists also demands that there was exactly one message.
        QCOMPARE(messages_.texts, QStringList{message});
        QCOMPARE(messages_.titles, QStringList{QStringLiteral("提示")});
        QVERIFY2(snapshot(credentialFile()) == setting, "the setting changed");
        // After an accepted login the level window has taken the login window's place, so the
        // checks of the login boxes below do not apply.
        if (message == kAccepted) {
            QVERIFY2(onlyWindowOnScreen(levelForm()), qPrintable(programWindowTitles().join(u'|')));
            return;
        }
        QVERIFY2(onlyWindowOnScreen(loginForm()), qPrintable(programWindowTitles().join(u'|')));
        // A refusal leaves both texts in place, so the child can correct them instead of typing
        // them again.
        QCOMPARE(a->text(), account);
        QCOMPARE(typedPassword(), password);
        // Whichever box was wrong, the cursor ends up in the account box.
        QCOMPARE(windowWidget(loginForm())->focusWidget(), a);
    }

    // A password longer than an edit box holds by default (32767 characters) is taken whole: the
    // setting has no length limit, so neither has the box.
    void loginBoxes_longPasswordIsTakenWhole_data()
    {
        QTest::addColumn<int>("typedLength");
        QTest::addColumn<QString>("message");
        // The two rows work together. If only the typed text were cut, this row would be refused;
        // if the stored and the typed password were both cut at the same length, the next row
        // would be accepted.
        QTest::newRow("all 40,000 characters") << 40000 << kAccepted;
        QTest::newRow("one character fewer") << 39999 << kRefused;
    }
    void loginBoxes_longPasswordIsTakenWhole()
    {
        QFETCH(int, typedLength);
        QFETCH(QString, message);

        // left(40000) is the whole password, left(39999) lacks just the last character.
        const QString password = QString(40000, u'p');
        storeGood(password);
        auto [a, p] = loginWith(kAccount, false, password.left(typedLength), true);
        QVERIFY(a && p);
        QCOMPARE(typedPassword().size(), typedLength);
        clickButton(loginForm(), QStringLiteral("登陆"));
        settle();
        QCOMPARE(messages_.texts, QStringList{message});
        storeGood(); // back to the setting the other tests expect
    }

    // --- the combo box of the level window --------------------------------------------------

    void levelCombo_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("outcome"); // "message", "nothing" or "hard quiz window"

        // Neither a message nor a new window: the click leaves everything as it was.
        const QString nothing = QStringLiteral("nothing");
        // The control row: it shows that a typed level does open its window, so the rows with no
        // effect mean something.
        QTest::newRow("a level name typed (the box works)") << QStringLiteral("困难") << false << QStringLiteral("hard quiz window");
        QTest::newRow("empty") << QString() << false << QStringLiteral("message");
        // Only an empty box brings up the message. Spaces are a text that matches no level, so
        // nothing happens.
        QTest::newRow("spaces only") << QStringLiteral("   ") << false << nothing;
        QTest::newRow("10,000 characters") << kTenThousand << true << nothing;
        QTest::newRow("40,000 characters") << QString(40000, u'b') << true << nothing;
        // The name has to match exactly; spaces, control characters or line breaks around it are
        // not trimmed away.
        QTest::newRow("a level name and 10,000 spaces") << (QStringLiteral("简单") + QString(10000, u' ')) << true << nothing;
        QTest::newRow("an emoji alone") << QStringLiteral("😀") << false << nothing;
        QTest::newRow("a level name and an emoji") << QStringLiteral("简单😀") << false << nothing;
        QTest::newRow("Korean") << QStringLiteral("어려움") << false << nothing;
        QTest::newRow("a level name and a control character") << (QStringLiteral("困难") + QChar(0x01)) << true << nothing;
        QTest::newRow("a tab and a level name") << QStringLiteral("\t中等") << true << nothing;
        QTest::newRow("a level name, NUL and more") << withNul(QStringLiteral("困难"), QStringLiteral("x")) << true << nothing;
        QTest::newRow("full-width letters") << QStringLiteral("ｅａｓｙ") << false << nothing;
        QTest::newRow("a pasted level name with its line break") << QStringLiteral("简单\n") << true << nothing;
        QTest::newRow("pasted lines: two level names") << QStringLiteral("简单\n中等") << true << nothing;
    }

    void levelCombo()
    {
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(QString, outcome);

        QVERIFY(openFresh(levelForm()));
        QComboBox* combo = comboOf(levelForm());
        QVERIFY(combo);
        // Goes into the edit field inside the combo box, where completion could have changed the
        // text.
        enter(combo->lineEdit(), input, paste);
        QCOMPARE(combo->currentText(), input); // taken as it came: no completion, nothing stripped
        // The same text again, read the way the program reads it when 开始做题 is clicked.
        QCOMPARE(utf8(ReadProperty(componentNamed(*FindWindow(levelForm()), names::kLevelCombo, Kind::ComboBox), kComboText).text),
                 input);

        clickButton(levelForm(), QStringLiteral("开始做题"));
        settle();
        if (outcome == QStringLiteral("message")) {
            QCOMPARE(messages_.texts, QStringList{kNoLevel});
            QVERIFY2(onlyWindowOnScreen(levelForm()), qPrintable(programWindowTitles().join(u'|')));
        } else if (outcome == QStringLiteral("nothing")) {
            // An empty list: a text that is no level is passed over in silence, and it stays in
            // the box.
            QCOMPARE(messages_.texts, QStringList{});
            QVERIFY2(onlyWindowOnScreen(levelForm()), qPrintable(programWindowTitles().join(u'|')));
            QCOMPARE(combo->currentText(), input);
        } else {
            // The table's one outcome with a quiz window is the one for 困难, so the hard form is
            // named directly. A further level in the table would need its own check here.
            QCOMPARE(messages_.texts, QStringList{});
            QVERIFY2(onlyWindowOnScreen(hardQuizForm()), qPrintable(programWindowTitles().join(u'|')));
        }
    }

    // --- the answer boxes of the quiz windows ----------------------------------------------

    void answerBoxes_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("second"); // the second box of a division or fraction row
        QTest::addColumn<QString>("input"); // %1 stands for the expected answer
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("right");

        struct Case {
            const char* name;
            // A template: the table is built before any sheet exists, so the answer can only be
            // filled in later.
            QString input;
            bool paste;
            bool right;
        };
        // The rows pin how an answer is read: white space in front is skipped, then digits are
        // taken until something else comes. With 12 expected, 12xxx and a tab before 12 are right,
        // while 😀12 is wrong. 12, NUL and 9 is right too; if the NUL were dropped, the box would
        // read 129.
        const Case cases[] = {
            {"empty", QString(), false, false},
            {"spaces only", QStringLiteral("   "), false, false},
            {"10,000 nines", QString(10000, u'9'), true, false},
            {"the answer and 10,000 letters", QStringLiteral("%1") + QString(10000, u'x'), true, true},
            {"the answer and 40,000 letters", QStringLiteral("%1") + QString(40000, u'x'), true, true},
            {"an emoji and the answer", QStringLiteral("😀%1"), false, false},
            {"the answer and an emoji", QStringLiteral("%1😀"), false, true},
            {"Korean", QStringLiteral("칠"), false, false},
            {"the answer and Korean", QStringLiteral("%1한"), false, true},
            {"a control character and the answer", QChar(0x01) + QStringLiteral("%1"), true, false},
            {"a tab and the answer", QStringLiteral("\t%1"), true, true},
            {"NUL and the answer", withNul(QString(), QStringLiteral("%1")), true, false},
            {"the answer, NUL and more", withNul(QStringLiteral("%1"), QStringLiteral("9")), true, true},
            {"the answer in full-width digits", QStringLiteral("full:%1"), false, true},
            {"an ideographic space and the answer", QStringLiteral("\u3000%1"), false, true},
            {"pasted lines: the answer first", QStringLiteral("%1\n5\n"), true, true},
            {"pasted lines: a line break first", QStringLiteral("\n%1"), true, true},
        };
        // Two levels, two boxes and 17 inputs make 68 rows.
        for (const char* level : {"中等", "困难"})
            for (bool second : {false, true})
                for (const Case& c : cases)
                    QTest::addRow("%s, %s box: %s", level, second ? "second" : "answer", c.name)
                        << QString::fromUtf8(level) << second << c.input << c.paste << c.right;
    }

    void answerBoxes()
    {
        QFETCH(QString, level);
        QFETCH(bool, second);
        QFETCH(QString, input);
        QFETCH(bool, paste);
        QFETCH(bool, right);

        Window* quiz = quizFor(level);
        QVERIFY(quiz);
        const Form& form = level == QStringLiteral("困难") ? hardQuizForm() : standardQuizForm();

        // A row whose expected answer in the box under test is not 0 (an empty box would be right
        // there); for the second box, a row that shows one. New sheets until there is one.
        int row = 0;
        // row stays 0 until a fitting row is found, and both loops stop on it. Twenty sheets are
        // the limit, so a generator that made no such row would fail the test instead of hanging
        // it.
        for (int sheet = 0; sheet < 20 && !row; ++sheet) {
            for (int r = 1; r <= 20 && !row; ++r) {
                // A visible second box marks a row with two answers. For the first box only rows
                // with a single answer are taken, so no other box can decide the result.
                const bool two = ReadProperty(componentTagged(*quiz, tags::secondBox(r), Kind::EditBox), kVisible).visible;
                if (two == second && state_.answerTable.at(r, second ? 2 : 1) != 0)
                    row = r;
            }
            if (!row) {
                // The sheet is handed in blank, because 继续 follows grading. The new sheet brings
                // new expected answers into state_.
                clickButton(form, QStringLiteral("提交"));
                clickButton(form, QStringLiteral("继续"));
                settle();
            }
        }
        QVERIFY2(row, "no row of the kind wanted in 20 sheets");

        const QString expected = QString::number(state_.answerTable.at(row, second ? 2 : 1));
        // The prefix asks for the expected answer in full-width digits: 12 becomes １２.
        QString text = input.startsWith(QStringLiteral("full:")) ? fullWidth(expected) : input;
        // replace leaves an input without %1 alone, where QString::arg would warn about it.
        text.replace(QStringLiteral("%1"), expected);

        QLineEdit* first = lineEditOf(componentTagged(*quiz, tags::answerBox(row), Kind::EditBox));
        QLineEdit* box = second ? lineEditOf(componentTagged(*quiz, tags::secondBox(row), Kind::EditBox)) : first;
        QVERIFY(first && box);
        // A row with two answers is right only if both are, so the first box gets its right answer
        // and the mark then depends on the box under test alone.
        if (second)
            typeText(first, QString::number(state_.answerTable.at(row, 1)));
        enter(box, text, paste);
        // Checked before grading, so that a text changed on entry is not mistaken for a wrong
        // mark.
        QCOMPARE(box->text(), text);

        clickButton(form, QStringLiteral("提交"));
        settle();
        QVERIFY2(onlyWindowOnScreen(form), qPrintable(programWindowTitles().join(u'|')));
        // Only a range, since the other rows are blank and those whose answer is 0 count as right;
        // the number differs from sheet to sheet.
        QVERIFY(state_.correctCount >= 0 && state_.correctCount <= 20);
        const std::string mark = ReadProperty(componentTagged(*quiz, tags::markPicture(row), Kind::PictureBox), kPicture).text;
        // Words are compared and not the images, so a failure prints right, wrong or none instead
        // of PNG bytes. A row that got no mark at all fails as well.
        QCOMPARE(mark == RightMarkImage() ? "right" : mark == WrongMarkImage() ? "wrong" : "none",
                 right ? "right" : "wrong");
        QCOMPARE(box->text(), text); // the typed text stays after grading
    }

    // --- the credential setting ---------------------------------------------------------------

    void credentialSetting_data()
    {
        QTest::addColumn<Damage>("damage");
        // What checkCredential must return. The message expected on screen is derived from the
        // result in the test itself.
        QTest::addColumn<CredentialCheck>("check");

        QTest::newRow("intact (the setting works)") << Damage::None << CredentialCheck::Accepted;
        QTest::newRow("file and folder missing") << Damage::NoFolder << CredentialCheck::NotSetUp;
        QTest::newRow("file missing") << Damage::NoFile << CredentialCheck::NotSetUp;
        // The line between the two results: with no file there is nothing set up, but a file that
        // is there and empty is already unusable.
        QTest::newRow("empty") << Damage::Empty << CredentialCheck::Unusable;
        QTest::newRow("truncated to half") << Damage::TruncatedHalf << CredentialCheck::Unusable;
        QTest::newRow("truncated inside the hash") << Damage::TruncatedHash << CredentialCheck::Unusable;
        QTest::newRow("garbage hash") << Damage::GarbageHash << CredentialCheck::Unusable;
        QTest::newRow("binary bytes for a hash") << Damage::BinaryHash << CredentialCheck::Unusable;
        // Well formed, so it is refused like a wrong password and not reported as unusable.
        QTest::newRow("hash of another password") << Damage::OtherPassword << CredentialCheck::Refused;
        QTest::newRow("a directory in its place") << Damage::Directory << CredentialCheck::Unusable;
        QTest::newRow("unreadable") << Damage::Unreadable << CredentialCheck::Unusable;
        QTest::newRow("readable by others") << Damage::ReadableByOthers << CredentialCheck::Unusable;
        QTest::newRow("writable by others") << Damage::WritableByOthers << CredentialCheck::Unusable;
        QTest::newRow("a link to an endless file") << Damage::LinkToZero << CredentialCheck::Unusable;
        QTest::newRow("8 MiB of text") << Damage::Huge << CredentialCheck::Unusable;
        QTest::newRow("a hash below the interactive cost") << Damage::CheapHash << CredentialCheck::Unusable;
        QTest::newRow("a hash of 1 GiB and four passes") << Damage::CostlyHash << CredentialCheck::Unusable;
        QTest::newRow("an account name with a tab") << Damage::AccountWithTab << CredentialCheck::Unusable;
        QTest::newRow("the folder is a link") << Damage::FolderIsALink << CredentialCheck::Unusable;
        QTest::newRow("the folder is writable by others") << Damage::FolderWritableByOthers << CredentialCheck::Unusable;
        QTest::newRow("the folder is another user's") << Damage::FolderOfAnotherUser << CredentialCheck::Unusable;
    }

    void credentialSetting()
    {
        QFETCH(Damage, damage);
        QFETCH(CredentialCheck, check);

        const QString path = credentialFile();
        const QString folder = QFileInfo(path).path();
        // Starts from nothing, whatever an earlier row may have left behind.
        QDir(folder).removeRecursively();
        // OtherPassword is dealt with here, by storing a different password in the regular way.
        storeGood(damage == Damage::OtherPassword ? QStringLiteral("another one") : kPassword);
        QFile file(path);
        QByteArray bytes;
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        file.close();
        // Finds the hash by its leading text, so the test does not depend on what else the setting
        // holds or in which order.
        const qsizetype hash = bytes.indexOf("$argon2");
        QVERIFY2(hash >= 0, "the setting holds no Argon2 hash");
        // The hash ends with its line, or with the file if no line break follows.
        const qsizetype hashEnd = bytes.indexOf('\n', hash) < 0 ? bytes.size() : bytes.indexOf('\n', hash);

        // Writes into the existing file, which keeps its mode, so these cases differ from a good
        // setting in content alone. The checks inside return from the lambda only.
        auto rewrite = [&](const QByteArray& content) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(content), content.size());
        };
        const QByteArray p = QFile::encodeName(path);
        switch (damage) {
        case Damage::None:
        case Damage::OtherPassword:
            break;
        case Damage::NoFolder:
            QVERIFY(QDir(folder).removeRecursively());
            break;
        case Damage::NoFile:
            QVERIFY(QFile::remove(path));
            break;
        case Damage::Empty:
            rewrite({});
            break;
        case Damage::TruncatedHalf:
            rewrite(bytes.left(bytes.size() / 2));
            break;
        case Damage::TruncatedHash:
            // Cuts the last eight characters of the hash and all that follows, leaving its name
            // and parameters whole.
            rewrite(bytes.left(hashEnd - 8));
            break;
        case Damage::GarbageHash:
            // Starts like a real Argon2id text and keeps everything around the hash, so the
            // beginning alone does not tell it from a good one.
            rewrite(bytes.left(hash) + "$argon2id$v=19$m=8,t=1,p=1$bm90IGEgc2FsdA$not a hash at all" + bytes.mid(hashEnd));
            break;
        case Damage::BinaryHash:
            // The length is given because the literal begins with a NUL and would otherwise make
            // an empty array.
            rewrite(bytes.left(hash) + QByteArray("\x00\xff\xfe$argon2id$\x01\x80", 16) + bytes.mid(hashEnd));
            break;
        case Damage::Directory:
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
            break;
        case Damage::Unreadable:
            // Mode 000 stops its owner too but not root, which is why the login below then runs
            // under another user.
            QCOMPARE(chmod(p.constData(), 0), 0);
            // the other user must reach the file to be refused by its mode, not by its folder's
            QCOMPARE(chmod(QFile::encodeName(kousuan::testing::Sandbox::configHome()).constData(), 0711), 0);
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0711), 0);
            break;
        case Damage::ReadableByOthers:
            // The content is still good here and in the next case, so the mode alone makes the
            // setting unusable.
            QCOMPARE(chmod(p.constData(), 0644), 0);
            break;
        case Damage::WritableByOthers:
            QCOMPARE(chmod(p.constData(), 0666), 0);
            break;
        case Damage::LinkToZero:
            QVERIFY(QFile::remove(path));
            // /dev/zero has no end, so a check that read up to the end of the file would never
            // return.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
            break;
        case Damage::Huge:
            // A good setting with 8 MiB added behind it: its first lines alone would still pass.
            rewrite(bytes + QByteArray(8 * 1024 * 1024, 'a'));
            break;
        case Damage::CheapHash:
        case Damage::CostlyHash: {
            // The + 1 steps over the $, so cost points at the m. In $v=19$m=65536,t=2,p=1$salt,
            // for instance, the part up to and including the second $ is kept, the new numbers go
            // in, and the rest follows from the $ before salt. Argon2 counts m in KiB: 65535 is
            // one short of 64 MiB, 1048576 is 1 GiB.
            const qsizetype cost = bytes.indexOf("$m=", hash) + 1;
            rewrite(bytes.left(cost) + (damage == Damage::CheapHash ? "m=65535,t=2,p=1" : "m=1048576,t=4,p=1")
                    + bytes.mid(bytes.indexOf('$', cost)));
            break;
        }
        case Damage::AccountWithTab:
            // The tab becomes the first character of the account name; the hash stays good.
            rewrite(bytes.replace("account=", "account=\t"));
            break;
        case Damage::FolderIsALink:
            // The file is unchanged and still found under its old path, so only the link in place
            // of the folder makes the difference.
            QVERIFY(QDir().rename(folder, folder + QStringLiteral(".real")));
            QVERIFY(QFile::link(folder + QStringLiteral(".real"), folder));
            break;
        case Damage::FolderWritableByOthers:
            // The file keeps its own strict mode, but whoever may write to the folder could put
            // another file in its place.
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0777), 0);
            break;
        case Damage::FolderOfAnotherUser:
            // Only root may give a folder away. QSKIP leaves the test here, before anything has
            // been changed.
            if (geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QCOMPARE(chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
            break;
        }

        // Taken after the damage: the login must not repair the setting either.
        const Snapshot before = snapshot(path);
        // The window is opened and filled in before the user changes, so only the check itself
        // runs as the other user.
        auto [a, pw] = loginWith(kAccount, false, kPassword, false);
        QVERIFY(a && pw);
        CredentialCheck result;
        {
            // The braces limit the change of user to the check and the click; at their end the
            // destructor switches back, before the files are looked at and put in order.
            AsOtherUser other(damage == Damage::Unreadable);
            // Asked directly first and then through the window, so that the result and the message
            // shown for it can be compared.
            result = checkCredential(gbk(kAccount), gbk(kPassword));
            clickButton(loginForm(), QStringLiteral("登陆"));
            settle();
        }
        // Comes before the first comparison, so that a failing row does not leave the folder at
        // the wider mode the unreadable case gave it.
        QCOMPARE(chmod(QFile::encodeName(kousuan::testing::Sandbox::configHome()).constData(), 0700), 0);
        QCOMPARE(result, check);
        QVERIFY2(snapshot(path) == before, "the setting changed");

        // Built from result, which the comparison above has already shown to equal check.
        QString expected = kAccepted;
        if (result == CredentialCheck::Refused)
            expected = kRefused;
        else if (result == CredentialCheck::NotSetUp)
            expected = QStringLiteral("还没有设置账户名和密码。现在设置吗？"); // the offer, answered 取消
        else if (result != CredentialCheck::Accepted)
            expected = utf8(credentialProblemMessage(result));
        QCOMPARE(messages_.texts, QStringList{expected});
        if (result == CredentialCheck::Accepted) {
            QVERIFY2(onlyWindowOnScreen(levelForm()), qPrintable(programWindowTitles().join(u'|')));
        } else {
            QVERIFY2(onlyWindowOnScreen(loginForm()), qPrintable(programWindowTitles().join(u'|')));
            // Each kind of failure leaves the login window open with the cursor in the account
            // box, as a refused password does.
            QCOMPARE(windowWidget(loginForm())->focusWidget(), a);
        }
        if (result == CredentialCheck::Unusable) {
            // A sentence in Chinese that says how to set the credential up again. (With nothing set
            // up at all, the window offers to set it up itself.)
            QVERIFY2(expected.contains(QStringLiteral("kousuan-passwd")), qPrintable(expected));
            // Four Chinese characters in a row, so that a single one in an otherwise foreign text
            // does not pass.
            QVERIFY2(expected.contains(QRegularExpression(QStringLiteral("[\u4e00-\u9fff]{4}"))), qPrintable(expected));
        }
        // Puts each case's message into the log, where its wording can be read.
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(expected));

        // back to a clean start
        if (damage == Damage::FolderIsALink) {
            // Removes the link and not the folder behind it. This has to come before the chown and
            // chmod below, which would follow the link.
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().rename(folder + QStringLiteral(".real"), folder));
        }
        if (QFileInfo::exists(folder)) {
            // Owner and mode go back to normal so that the next row can clear the folder and store
            // into it. Without a folder there is nothing to put right.
            QCOMPARE(chown(QFile::encodeName(folder).constData(), geteuid(), getegid()), 0);
            QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0700), 0);
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // Leaves no setting behind, so the next loginBoxes row would store a good one itself.
        // isDir looks through links, hence the second condition: a link is removed as a file. When
        // the file is already gone, remove returns false, which is ignored.
        QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? void(QDir(path).removeRecursively()) : void(QFile::remove(path));
    }
};

KOUSUAN_TEST_MAIN(InputTest)

#include "robustness_input_test.moc"
