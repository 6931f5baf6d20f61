#include "testing/sandbox.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace kousuan::testing {
namespace {

constexpr const char* kFolders[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
};

QString folder(const char* variable)
{
    return QFile::decodeName(qgetenv(variable));
}

} // namespace

Sandbox::Sandbox() : m_root(QDir::tempPath() + QStringLiteral("/kousuan-test-XXXXXX"))
{
    if (!m_root.isValid()) {
        std::fprintf(stderr, "test sandbox: cannot make a temporary folder: %s\n",
                     qPrintable(m_root.errorString()));
        std::exit(1);
    }
    for (const auto& [variable, path] : kFolders) {
        const QString full = m_root.filePath(QString::fromLatin1(path));
        if (!QDir().mkpath(full)
            || !QFile::setPermissions(full, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            std::fprintf(stderr, "test sandbox: cannot make %s\n", qPrintable(full));
            std::exit(1);
        }
        qputenv(variable, QFile::encodeName(full));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

Sandbox::~Sandbox() = default;

QString Sandbox::home() { return folder("HOME"); }
QString Sandbox::configHome() { return folder("XDG_CONFIG_HOME"); }
QString Sandbox::dataHome() { return folder("XDG_DATA_HOME"); }

} // namespace kousuan::testing
