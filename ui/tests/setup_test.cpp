// Setting the login up at the first start, from the login window: the offer (only while no login is
// set at all), the dialog and its checks, the file it writes, and signing in with it.
#include "support/ui_support.h"
#include "testing/sandbox.h"

#include "credential/credential.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/program.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

using namespace kousuan;
using namespace kousuan::uitest;
using kousuan::testing::widgetOf;

namespace {

const QString kAccount = QStringLiteral("小明");
// The spaces belong to the password. setUp_signsInWithThePasswordTypedTwice types it key by key
// and then checks the stored login against the same text, so they have to survive the whole way.
const QString kPassword = QStringLiteral("kou suan 123");
// setUpThroughTheDialog compares this with the offer's text on every run, so a change of wording
// in the program shows up in nearly all cases at once.
const QString kOffer = QStringLiteral("还没有设置账户名和密码。现在设置吗？");

// Goes through bytes and decodeName, the file-name decoding of Qt, so that QFile and QFileInfo
// open the same file that credentialPath() names for the standard library.
QString credentialFile()
{
    return QFile::decodeName(QByteArray::fromStdString(credentialPath().string()));
}

// Gives null when the widget of that name is not a QLineEdit. Callers use the result unchecked, so
// pass only names of edit boxes.
QLineEdit* edit(Window& window, const QString& name)
{
    return qobject_cast<QLineEdit*>(widgetNamed(window, name));
}

// The name a screen reader would announce, which is how the cases tell what each box is for. Qt
// keeps ownership of the interface, so it is not deleted here.
QString spokenName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// What the offer looked like; the button pressed is given by its caption.
struct Offer {
    // Copies taken while the message box is open, so they can still be compared after it has
    // closed.
    QString title, text;
    QStringList buttons;
};

// Only queues the answer: call it before the click that brings the offer up. The callback writes
// to seen later, so seen must outlive that click, while press is copied because callers pass
// temporaries.
void answerOffer(Offer& seen, const QString& press)
{
    testing::onNextMessageBox([&seen, press](QMessageBox& box) {
        seen = {box.windowTitle(), box.text(), {}};
        QAbstractButton* pressed = nullptr;
        // Gathers every caption before pressing anything, since the press ends the message box and
        // the cases compare the full list in order.
        for (QAbstractButton* button : box.buttons()) {
            seen.buttons << button->text();
            if (button->text() == press)
                pressed = button;
        }
        // An unknown caption still closes the box, so a renamed button ends in a failed comparison
        // instead of a wait that nobody answers.
        if (pressed)
            pressed->click();
        else
            box.reject(); // the close box
    });
}

} // namespace

// Message boxes and the dialog hold up the click that opens them, so each case first queues its
// answers and then clicks. What happens inside the dialog is noted in local variables and mostly
// checked after the click has returned, because a failing QVERIFY or QCOMPARE in a lambda leaves
// only the lambda and not the test function.
class SetupTest : public QObject {
    Q_OBJECT

    std::vector<testing::SeenMessage> m_messages;
    // Not owned: cleanup destroys the windows. Use it only between openLogin and a successful
    // sign-in, which leaves LevelWindow as the only open form.
    Window* m_login = nullptr;

    // The login window with both boxes filled, as a new user leaves it before clicking 登陆.
    void openLogin(const QString& account = kAccount, const QString& password = QStringLiteral("anything"))
    {
        m_login = OpenWindow(loginForm());
        QVERIFY(m_login);
        edit(*m_login, QStringLiteral("编辑框1"))->setText(account);
        edit(*m_login, QStringLiteral("编辑框2"))->setText(password);
    }

    // Clicks 登陆, takes the offer and hands the dialog to fill, which runs inside its wait.
    void setUpThroughTheDialog(std::function<void(Window& dialog)> fill)
    {
        // Can live on the stack although the callback refers to it, because the offer is answered
        // before clickNamed below returns.
        Offer offer;
        answerOffer(offer, QStringLiteral("设置账户"));
        // The lambda takes over fill, but what fill captured by reference stays in the calling
        // case. That works because the dialog has run to its end before this helper returns.
        testing::onNextDialog([fill = std::move(fill)](Window& dialog) {
            fill(dialog);
            if (QWidget* top = widgetOf(dialog); top->isVisible())
                top->close(); // a dialog the case left open would wait for a user for ever
        });
        // This one click runs the whole chain: the offer opens and is accepted, the dialog opens,
        // fill works in it, and the dialog closes. Both callbacks must be queued by now.
        clickNamed(*m_login, QStringLiteral("按钮1"));
        // Also proves that the offer came at all: without it, offer.text would still be unset and
        // the comparison would fail.
        QCOMPARE(offer.text, kOffer);
    }

    // Sets the texts directly, whatever box has the focus, and overwrites what the dialog took
    // over from the login window. Cases about focus or real typing use typeText instead.
    static void type(Window& dialog, const QString& account, const QString& password, const QString& again)
    {
        edit(dialog, QStringLiteral("编辑框1"))->setText(account);
        edit(dialog, QStringLiteral("编辑框2"))->setText(password);
        edit(dialog, QStringLiteral("编辑框3"))->setText(again);
    }

private slots:
    void initTestCase() { startToolkit(); }

    // Qt Test runs this before each test function and again for each data row. Without the
    // removal, a login stored by one case would keep the offer from coming in the next. A file
    // that is not there is no error for remove.
    void init()
    {
        std::filesystem::remove(credentialPath());
        m_messages.clear();
    }

    // Runs after failed cases too. The count is read before the callbacks are cleared and compared
    // last; one left over means that a message box the case had prepared for never opened, which
    // fails the case even if its own checks passed.
    void cleanup()
    {
        testing::destroyAllWindows();
        const int unused = testing::queuedMessageBoxCallbacks();
        testing::clearMessageBoxCallbacks(); // first, so that a failed case leaves nothing to the next
        QCOMPARE(unused, 0);
    }

    void offer_comesOnlyWhileNoLoginIsSet_andCancelReturnsToTheAccountBox()
    {
        openLogin();
        Offer offer;
        answerOffer(offer, QStringLiteral("取消"));
        clickNamed(*m_login, QStringLiteral("按钮1"));
        QCOMPARE(offer.title, QStringLiteral("提示"));
        QCOMPARE(offer.text, kOffer);
        QCOMPARE(offer.buttons, (QStringList{QStringLiteral("设置账户"), QStringLiteral("取消")}));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
        // Asks the window for its focus widget, which is known even when the window is not the
        // active one, so the check does not depend on window activation.
        QCOMPARE(widgetOf(*m_login)->focusWidget(), edit(*m_login, QStringLiteral("编辑框1")));
        QVERIFY(!QFileInfo::exists(credentialFile()));
    }

    // A file that is there but cannot be used keeps its message: nothing typed at the login window
    // replaces a file someone else wrote.
    void damagedFile_getsNoOffer()
    {
        // create_directories returns false when the directory already exists, which is fine here.
        // With "|| true" only an exception can fail this line.
        QVERIFY(std::filesystem::create_directories(credentialPath().parent_path()) || true);
        {
            // The inner block closes the file, and so writes it out, before the login window reads
            // it. The permissions are the 0600 that setUp_signsInWithThePasswordTypedTwice expects
            // of a stored login, so only the content is out of order.
            QFile file(credentialFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("account=\n");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        openLogin();
        // Accepts whatever box comes first. An offer in place of the error would be recorded as
        // well and fail the text comparison below.
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*m_login, QStringLiteral("按钮1"));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(m_messages[0].text, credentialProblemMessage(CredentialCheck::Unusable));
        QCOMPARE(contentOf(credentialFile()), QByteArray("account=\n"));
    }

    void dialog_isTheProgramsStyle_andStartsWithWhatTheLoginWindowHolds()
    {
        openLogin(kAccount, kPassword);
        QString title;
        bool modal = false, fixed = false;
        QStringList names, echo;
        QStringList shown;
        // These pointers are kept only to compare which box had the focus; do not call through
        // them once the dialog has closed.
        QWidget* focused = nullptr;
        QWidget* againBox = nullptr;
        setUpThroughTheDialog([&](Window& dialog) {
            QWidget* top = widgetOf(dialog);
            title = top->windowTitle();
            modal = qobject_cast<QDialog*>(top) && top->windowModality() == Qt::ApplicationModal;
            // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which
            // is the state setFixedSize produces.
            fixed = top->minimumSize() == top->maximumSize();
            for (const char* name : {"编辑框1", "编辑框2", "编辑框3"}) {
                QLineEdit* box = edit(dialog, QString::fromUtf8(name));
                names << spokenName(box);
                // One mark per box, "*" for hidden input and "a" for readable input, so that the
                // three modes compare as one list.
                echo << (box->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QStringLiteral("a"));
            }
            for (const char* name : {"编辑框1", "编辑框2", "编辑框3"})
                shown << edit(dialog, QString::fromUtf8(name))->text();
            focused = top->focusWidget();
            againBox = edit(dialog, QStringLiteral("编辑框3"));
            // Esc goes to the focused box, as a real key press would, and ends the dialog without
            // storing anything.
            QTest::keyClick(top->focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(title, QStringLiteral("设置账户"));
        QVERIFY(modal && fixed);
        QCOMPARE(names, (QStringList{QStringLiteral("账户名"), QStringLiteral("密码"), QStringLiteral("再次输入密码")}));
        QCOMPARE(echo, (QStringList{QStringLiteral("a"), QStringLiteral("*"), QStringLiteral("*")}));
        QCOMPARE(shown, (QStringList{kAccount, kPassword, QString()}));
        QCOMPARE(focused, againBox); // the password is typed once more only
    }

    void dialog_refusesWhatCouldNeverBeTyped_andWritesNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<int>("problem"); // CredentialTextProblem, or -1: the passwords differ
        // Outside the row where the passwords differ, both password entries are equal, so a
        // mismatch can never be the reason for the refusal.
        QTest::newRow("empty account") << QString() << kPassword << kPassword << int(CredentialTextProblem::EmptyAccount);
        QTest::newRow("empty password") << kAccount << QString() << QString() << int(CredentialTextProblem::EmptyPassword);
        // Compares "kou suan 123" with "kou suan 1234": the second entry only has one more
        // character at its end.
        QTest::newRow("passwords differ") << kAccount << kPassword << kPassword + u'4' << -1;
        QTest::newRow("account not in GBK") << QStringLiteral("小明😀") << kPassword << kPassword
                                            << int(CredentialTextProblem::AccountNotGbk);
        QTest::newRow("password not in GBK") << kAccount << QStringLiteral("한글") << QStringLiteral("한글")
                                             << int(CredentialTextProblem::PasswordNotGbk);
        QTest::newRow("control character in the password") << kAccount << QStringLiteral("a\tb") << QStringLiteral("a\tb")
                                                           << int(CredentialTextProblem::PasswordControlCharacter);
        // Exactly one character over the limit. Every "a" is one byte in GBK, so the text is one
        // too long whether characters or bytes are counted.
        QTest::newRow("account too long") << QString(int(kMaxCredentialTextLength) + 1, u'a') << kPassword << kPassword
                                          << int(CredentialTextProblem::AccountTooLong);
    }
    void dialog_refusesWhatCouldNeverBeTyped_andWritesNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(int, problem);
        openLogin();
        bool stillOpen = false;
        setUpThroughTheDialog([&](Window& dialog) {
            type(dialog, account, password, again);
            testing::acceptNextMessageBox(m_messages);
            clickNamed(dialog, QStringLiteral("按钮1")); // 确定
            // Must be read before 取消 is clicked: it shows that the refusal left the dialog open
            // for a correction.
            stillOpen = widgetOf(dialog)->isVisible();
            clickNamed(dialog, QStringLiteral("按钮2")); // 取消
        });
        // The row with -1 has no CredentialTextProblem to look a message up by, so its sentence
        // stands here as GBK bytes. Both sides go through utf8 below, which makes a failure
        // readable.
        const std::string expected = problem < 0 ? std::string("\xC1\xBD\xB4\xCE\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xB2\xBB\xD2\xBB\xD6\xC2\xA1\xA3")
                                                 : credentialTextMessage(CredentialTextProblem(problem));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), utf8(expected));
        QVERIFY(stillOpen);
        QVERIFY(!QFileInfo::exists(credentialFile()));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
    }

    // The first start types the password twice in all: in the login window, then in 再次输入密码.
    // 确定 stores the login, and the login window signs in with it as if 登陆 had been clicked.
    void setUp_signsInWithThePasswordTypedTwice()
    {
        // The account differs on purpose from the one entered in the dialog, so the final check
        // shows that the dialog's text is what gets stored.
        openLogin(QStringLiteral("xiao"), kPassword);
        setUpThroughTheDialog([&](Window& dialog) {
            edit(dialog, QStringLiteral("编辑框1"))->setText(kAccount); // the account may change here
            // Types into whatever box has the focus, without choosing one. It works only if the
            // dialog opens with the focus in 编辑框3 and has taken the password over; setText on the
            // line above does not move the focus.
            typeText(widgetOf(dialog)->focusWidget(), kPassword);
            testing::acceptNextMessageBox(m_messages);
            clickNamed(dialog, QStringLiteral("按钮1"));
        });
        settle();
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), QStringLiteral("登陆成功！"));
        QCOMPARE(utf8(m_messages[0].title), QStringLiteral("提示"));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LevelWindow")});
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(credentialFile()).constData(), &info), 0);
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits,
        // so the file must be readable and writable by its owner and nothing else.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QCOMPARE(checkCredential(gbk(kAccount), gbk(kPassword)), CredentialCheck::Accepted);
    }

    // Enter presses 确定 from every box and on 确定 itself; a focused 取消 takes Enter as 取消, and Esc
    // is 取消 from anywhere.
    void dialog_answersEnterAndEscAsDesktopDialogs_data()
    {
        QTest::addColumn<QString>("box"); // where the focus is
        QTest::addColumn<int>("key");
        // True where the key should act as 确定, false where it should act as 取消.
        QTest::addColumn<bool>("stored");
        QTest::newRow("Return in 再次输入密码") << "编辑框3" << int(Qt::Key_Return) << true;
        QTest::newRow("Enter in 再次输入密码") << "编辑框3" << int(Qt::Key_Enter) << true;
        QTest::newRow("Return in 账户名") << "编辑框1" << int(Qt::Key_Return) << true;
        QTest::newRow("Return on 确定") << "按钮1" << int(Qt::Key_Return) << true;
        QTest::newRow("Return on 取消") << "按钮2" << int(Qt::Key_Return) << false;
        QTest::newRow("Esc in 再次输入密码") << "编辑框3" << int(Qt::Key_Escape) << false;
        QTest::newRow("Esc on 确定") << "按钮1" << int(Qt::Key_Escape) << false;
    }
    void dialog_answersEnterAndEscAsDesktopDialogs()
    {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(bool, stored);
        openLogin(kAccount, kPassword);
        bool closed = false;
        setUpThroughTheDialog([&](Window& dialog) {
            // With the password repeated, the dialog has nothing to refuse, so the outcome depends
            // on the key alone.
            edit(dialog, QStringLiteral("编辑框3"))->setText(kPassword);
            QWidget* focus = widgetNamed(dialog, box);
            focus->setFocus();
            // Only a sign-in brings a message box. Queued for the 取消 rows too, the answer would go
            // unused and cleanup would fail them.
            if (stored)
                testing::acceptNextMessageBox(m_messages);
            QTest::keyClick(focus, Qt::Key(key));
            settle();
            closed = !widgetOf(dialog)->isVisible();
            // Ends the dialog when the key did not, so that the case goes on to report the failure
            // at QVERIFY(closed).
            if (!closed)
                clickNamed(dialog, QStringLiteral("按钮2"));
        });
        settle();
        QVERIFY(closed);
        QCOMPARE(QFileInfo::exists(credentialFile()), stored);
        QCOMPARE(openFormNames(), QStringList{stored ? QStringLiteral("LevelWindow") : QStringLiteral("LoginWindow")});
    }

    // A login set while the dialog is open (kousuan-passwd in a terminal, say), or any file that came
    // in its place, is kept byte for byte: 确定 says so and writes nothing, and the login window
    // then goes by that file.
    void loginSetMeanwhile_isNeverReplaced_data()
    {
        QTest::addColumn<bool>("usable");
        QTest::newRow("a login set with kousuan-passwd") << true;
        QTest::newRow("a damaged file") << false;
    }
    void loginSetMeanwhile_isNeverReplaced()
    {
        QFETCH(bool, usable);
        const QString parent = QStringLiteral("妈妈"), parentsPassword = QStringLiteral("parent 456");
        openLogin(kAccount, kPassword);
        QByteArray meanwhile;
        bool closed = false;
        setUpThroughTheDialog([&](Window& dialog) {
            // The file has to appear here, with the dialog already open: had it been there before
            // the click on 登陆, no offer would have come.
            if (usable) {
                const std::string error = storeTestLogin(parent, parentsPassword);
                QVERIFY2(error.empty(), error.c_str());
            } else {
                QFile file(credentialFile());
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("account=\n");
                file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            }
            // Taken before 确定 is clicked. The file is compared with these bytes twice, after the
            // refusal and again after the second 登陆.
            meanwhile = contentOf(credentialFile());
            type(dialog, kAccount, kPassword, kPassword);
            testing::acceptNextMessageBox(m_messages);
            clickNamed(dialog, QStringLiteral("按钮1"));
            closed = !widgetOf(dialog)->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text),
                 QStringLiteral("在此期间，账户名和密码已经在别处设置好了（例如用 kousuan-passwd）：这里输入的没有保存。"));
        QCOMPARE(contentOf(credentialFile()), meanwhile);
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
        QCOMPARE(widgetOf(*m_login)->focusWidget(), edit(*m_login, QStringLiteral("编辑框1")));

        // 登陆 again: the window's own checks on that file, as with any login set beforehand.
        m_messages.clear();
        // With the usable file only the parent's login can succeed. With the damaged one the typed
        // texts make no difference, as the file itself is reported.
        edit(*m_login, QStringLiteral("编辑框1"))->setText(usable ? parent : kAccount);
        edit(*m_login, QStringLiteral("编辑框2"))->setText(usable ? parentsPassword : kPassword);
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*m_login, QStringLiteral("按钮1"));
        settle();
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), usable ? QStringLiteral("登陆成功！")
                                                  : utf8(credentialProblemMessage(CredentialCheck::Unusable)));
        QCOMPARE(contentOf(credentialFile()), meanwhile);
    }

    // Esc and the close box close the dialog and return to the login window; the program goes on.
    void closingTheDialog_neverEndsTheProgram_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("close box") << false;
    }
    void closingTheDialog_neverEndsTheProgram()
    {
        QFETCH(bool, escape);
        openLogin();
        bool running = false;
        // Neither 0, the expected end, nor 1, the guard's exit code, so a status that was never
        // set cannot pass for either.
        int status = -100;
        // The steps have to run inside the event loop, as the question is whether it survives the
        // dialog. The timer starts them once RunEventLoop is going, and that call also keeps the
        // captured locals alive.
        QTimer::singleShot(0, [&] {
            setUpThroughTheDialog([escape](Window& dialog) {
                if (escape)
                    QTest::keyClick(widgetOf(dialog)->focusWidget(), Qt::Key_Escape);
                else
                    widgetOf(dialog)->close();
            });
            settle();
            // Read after settle, so that an end of the program set off by closing the dialog would
            // have shown by now.
            running = testing::eventLoopRunning() && openFormNames() == QStringList{QStringLiteral("LoginWindow")};
            widgetOf(*m_login)->close(); // now the program ends
        });
        QTimer guard;
        // If the loop has not ended after 20 seconds, it is left with code 1 and the status check
        // fails instead of the test hanging.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        status = RunEventLoop();
        QVERIFY(running);
        QCOMPARE(status, 0);
        QVERIFY(!QFileInfo::exists(credentialFile()));
    }

private:
    // A file that cannot be opened gives an empty array, just like an empty file; cases about
    // whether the file exists ask QFileInfo instead.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in this source
// file and not in a header.
KOUSUAN_TEST_MAIN(SetupTest)
#include "setup_test.moc"
