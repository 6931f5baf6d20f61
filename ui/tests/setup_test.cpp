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
const QString kPassword = QStringLiteral("kou suan 123");
const QString kOffer = QStringLiteral("还没有设置账户名和密码。现在设置吗？");

QString credentialFile()
{
    return QFile::decodeName(QByteArray::fromStdString(credentialPath().string()));
}

QLineEdit* edit(Window& window, const QString& name)
{
    return qobject_cast<QLineEdit*>(widgetNamed(window, name));
}

QString spokenName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// What the offer looked like; the button pressed is given by its caption.
struct Offer {
    QString title, text;
    QStringList buttons;
};

void answerOffer(Offer& seen, const QString& press)
{
    testing::onNextMessageBox([&seen, press](QMessageBox& box) {
        seen = {box.windowTitle(), box.text(), {}};
        QAbstractButton* pressed = nullptr;
        for (QAbstractButton* button : box.buttons()) {
            seen.buttons << button->text();
            if (button->text() == press)
                pressed = button;
        }
        if (pressed)
            pressed->click();
        else
            box.reject(); // the close box
    });
}

} // namespace

class SetupTest : public QObject {
    Q_OBJECT

    std::vector<testing::SeenMessage> m_messages;
    Window* m_login = nullptr;

    // The login window with both boxes filled, as a new user leaves it before clicking 登陆.
    void openLogin(const QString& account = kAccount)
    {
        m_login = OpenWindow(loginForm());
        QVERIFY(m_login);
        edit(*m_login, QStringLiteral("编辑框1"))->setText(account);
        edit(*m_login, QStringLiteral("编辑框2"))->setText(QStringLiteral("anything"));
    }

    // Clicks 登陆, takes the offer and hands the dialog to fill, which runs inside its wait.
    void setUpThroughTheDialog(std::function<void(Window& dialog)> fill)
    {
        Offer offer;
        answerOffer(offer, QStringLiteral("设置账户"));
        testing::onNextDialog(std::move(fill));
        clickNamed(*m_login, QStringLiteral("按钮1"));
        QCOMPARE(offer.text, kOffer);
    }

    static void type(Window& dialog, const QString& account, const QString& password, const QString& again)
    {
        edit(dialog, QStringLiteral("编辑框1"))->setText(account);
        edit(dialog, QStringLiteral("编辑框2"))->setText(password);
        edit(dialog, QStringLiteral("编辑框3"))->setText(again);
    }

private slots:
    void initTestCase() { startToolkit(); }

    void init()
    {
        std::filesystem::remove(credentialPath());
        m_messages.clear();
    }

    void cleanup()
    {
        testing::destroyAllWindows();
        QCOMPARE(testing::queuedMessageBoxCallbacks(), 0);
        testing::clearMessageBoxCallbacks();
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
        QCOMPARE(widgetOf(*m_login)->focusWidget(), edit(*m_login, QStringLiteral("编辑框1")));
        QVERIFY(!QFileInfo::exists(credentialFile()));
    }

    // A file that is there but cannot be used keeps its message: nothing typed at the login window
    // replaces a file someone else wrote.
    void damagedFile_getsNoOffer()
    {
        QVERIFY(std::filesystem::create_directories(credentialPath().parent_path()) || true);
        {
            QFile file(credentialFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("account=\n");
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        openLogin();
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*m_login, QStringLiteral("按钮1"));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(m_messages[0].text, credentialProblemMessage(CredentialCheck::Unusable));
        QCOMPARE(contentOf(credentialFile()), QByteArray("account=\n"));
    }

    void dialog_isTheProgramsStyle_andStartsWithTheAccountTyped()
    {
        openLogin();
        QString title;
        bool modal = false, fixed = false;
        QStringList names, echo;
        QString accountShown;
        QWidget* focused = nullptr;
        QWidget* passwordBox = nullptr;
        setUpThroughTheDialog([&](Window& dialog) {
            QWidget* top = widgetOf(dialog);
            title = top->windowTitle();
            modal = qobject_cast<QDialog*>(top) && top->windowModality() == Qt::ApplicationModal;
            fixed = top->minimumSize() == top->maximumSize();
            for (const char* name : {"编辑框1", "编辑框2", "编辑框3"}) {
                QLineEdit* box = edit(dialog, QString::fromUtf8(name));
                names << spokenName(box);
                echo << (box->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QStringLiteral("a"));
            }
            accountShown = edit(dialog, QStringLiteral("编辑框1"))->text();
            focused = top->focusWidget();
            passwordBox = edit(dialog, QStringLiteral("编辑框2"));
            QTest::keyClick(top->focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(title, QStringLiteral("设置账户"));
        QVERIFY(modal && fixed);
        QCOMPARE(names, (QStringList{QStringLiteral("账户名"), QStringLiteral("密码"), QStringLiteral("再次输入密码")}));
        QCOMPARE(echo, (QStringList{QStringLiteral("a"), QStringLiteral("*"), QStringLiteral("*")}));
        QCOMPARE(accountShown, kAccount);
        QCOMPARE(focused, passwordBox); // the account is there already: on to the password
    }

    void dialog_refusesWhatCouldNeverBeTyped_andWritesNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<int>("problem"); // CredentialTextProblem, or -1: the passwords differ
        QTest::newRow("empty account") << QString() << kPassword << kPassword << int(CredentialTextProblem::EmptyAccount);
        QTest::newRow("empty password") << kAccount << QString() << QString() << int(CredentialTextProblem::EmptyPassword);
        QTest::newRow("passwords differ") << kAccount << kPassword << kPassword + u'4' << -1;
        QTest::newRow("account not in GBK") << QStringLiteral("小明😀") << kPassword << kPassword
                                            << int(CredentialTextProblem::AccountNotGbk);
        QTest::newRow("password not in GBK") << kAccount << QStringLiteral("한글") << QStringLiteral("한글")
                                             << int(CredentialTextProblem::PasswordNotGbk);
        QTest::newRow("control character in the password") << kAccount << QStringLiteral("a\tb") << QStringLiteral("a\tb")
                                                           << int(CredentialTextProblem::PasswordControlCharacter);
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
            stillOpen = widgetOf(dialog)->isVisible();
            clickNamed(dialog, QStringLiteral("按钮2")); // 取消
        });
        const std::string expected = problem < 0 ? std::string("\xC1\xBD\xB4\xCE\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xB2\xBB\xD2\xBB\xD6\xC2\xA1\xA3")
                                                 : credentialTextMessage(CredentialTextProblem(problem));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), utf8(expected));
        QVERIFY(stillOpen);
        QVERIFY(!QFileInfo::exists(credentialFile()));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LoginWindow")});
    }

    void setUp_thenSignIn()
    {
        openLogin(QStringLiteral("xiao"));
        setUpThroughTheDialog([&](Window& dialog) {
            type(dialog, kAccount, kPassword, kPassword);
            clickNamed(dialog, QStringLiteral("按钮1"));
        });
        QVERIFY(QFileInfo::exists(credentialFile()));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(credentialFile()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QCOMPARE(credentialFileState(), CredentialCheck::Accepted);
        QLineEdit* accountBox = edit(*m_login, QStringLiteral("编辑框1"));
        QLineEdit* passwordBox = edit(*m_login, QStringLiteral("编辑框2"));
        QCOMPARE(accountBox->text(), kAccount);
        QCOMPARE(passwordBox->text(), QString());
        QCOMPARE(widgetOf(*m_login)->focusWidget(), passwordBox);

        typeText(passwordBox, kPassword);
        testing::acceptNextMessageBox(m_messages);
        clickNamed(*m_login, QStringLiteral("按钮1"));
        QCOMPARE(int(m_messages.size()), 1);
        QCOMPARE(utf8(m_messages[0].text), QStringLiteral("登陆成功！"));
        QCOMPARE(openFormNames(), QStringList{QStringLiteral("LevelWindow")});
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
        int status = -100;
        QTimer::singleShot(0, [&] {
            setUpThroughTheDialog([escape](Window& dialog) {
                if (escape)
                    QTest::keyClick(widgetOf(dialog)->focusWidget(), Qt::Key_Escape);
                else
                    widgetOf(dialog)->close();
            });
            settle();
            running = testing::eventLoopRunning() && openFormNames() == QStringList{QStringLiteral("LoginWindow")};
            widgetOf(*m_login)->close(); // now the program ends
        });
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        status = RunEventLoop();
        QVERIFY(running);
        QCOMPARE(status, 0);
        QVERIFY(!QFileInfo::exists(credentialFile()));
    }

private:
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

KOUSUAN_TEST_MAIN(SetupTest)
#include "setup_test.moc"
