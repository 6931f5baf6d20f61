// What the credential tests and the kousuan-passwd tests share: the settings file of the sandbox,
// files made with a given mode and owner, and what a folder holds.
#pragma once

#include "credential/credential.h"
#include "text/gbk.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include <sys/types.h>

Q_DECLARE_METATYPE(kousuan::CredentialCheck)
Q_DECLARE_METATYPE(kousuan::CredentialTextProblem)

namespace kousuan::credential_test {

// The login most tests store: Chinese, Latin letters and spaces in both texts.
inline const QString kAccount = QStringLiteral("小明 Li");
inline const QString kPassword = QStringLiteral("Ab 12-x密码");

// The user every Debian system has, to own what is another user's.
inline constexpr uid_t kNobody = 65534;

inline std::string gbk(const QString& text)
{
    return toGbk(text);
}

inline QString utf8(const std::string& gbkText)
{
    return fromGbk(gbkText);
}

// A new empty configuration folder, which XDG_CONFIG_HOME now names: every case starts from its own,
// never the user's.
std::unique_ptr<QTemporaryDir> useNewConfigFolder();

// The file storeCredential writes for kAccount and kPassword, made in a configuration folder of its
// own; empty when it could not be made.
QByteArray storedFile();

// The settings file and its folder, from the environment as the program finds them.
QString credentialFile();
QString credentialFolder();

QByteArray readAll(const QString& path);
// Makes the file's folders too; a failure fails the test.
void writeFile(const QString& path, const QByteArray& content, mode_t mode);
// The permission bits, not following a link; 0 for nothing there.
mode_t modeOf(const QString& path);
// Every name in folder, hidden ones too, sorted.
QStringList entriesOf(const QString& folder);
// Gives path to kNobody (needs root); false when that cannot be done.
bool giveToNobody(const QString& path);

// The start of each case of a credential test: its own new configuration folder; and a file as
// storeCredential writes it for kAccount and kPassword, made once.
class CredentialCase : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<QTemporaryDir> config_;
    QByteArray valid_;

    static QString file() { return credentialFile(); }
    // Stores the login with storeCredential; a failure fails the test with its message.
    static void store(const QString& account, const QString& password)
    {
        std::string error;
        QVERIFY2(storeCredential(gbk(account), gbk(password), &error), qPrintable(utf8(error)));
    }

private slots:
    void initTestCase();
    void init();
};

} // namespace kousuan::credential_test
