// Checks a login typed as the two arguments (UTF-8) against the settings file of the environment, as
// the login window does, and prints the message the window would show for it (UTF-8; nothing for a
// login that is accepted or refused). Run as a program of its own, it loads libsodium afresh, from
// wherever the test's LD_LIBRARY_PATH finds it.
#include "credential/credential.h"
#include "text/gbk.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const kousuan::CredentialCheck check = kousuan::checkCredential(kousuan::toGbk(QString::fromUtf8(argv[1])),
                                                                    kousuan::toGbk(QString::fromUtf8(argv[2])));
    std::printf("%s\n", kousuan::gbkToUtf8(kousuan::credentialProblemMessage(check)).c_str());
    return 0;
}
