/*
 * Points HOME and the XDG folders of the process at subfolders of a new temporary directory, and
 * puts its root into the environment so that test programs started as children use the same
 * folders. The variables are process-wide, so a Sandbox has to exist before code that reads them;
 * the static getters read them back. The process that made the directory removes it with its
 * Sandbox, while a child that joined has no m_root and removes nothing.
 */
#include "testing/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The root of the sandbox, for the test programs its test starts.
constexpr char kRootVariable[] = "KOUSUAN_TEST_SANDBOX";

QString folder(const char* variable)
{
    return QFile::decodeName(qgetenv(variable));
}

// The sandbox of the test program that started this one, if it is one and its folders are in use.
bool insideParentsSandbox()
{
    const QString root = folder(kRootVariable);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return false;
    // One folder that differs, such as a HOME the parent replaced for its child, is enough for the
    // child to make a sandbox of its own.
    for (const auto& [variable, path] : kFolders)
        if (folder(variable) != root + u'/' + QString::fromLatin1(path))
            return false;
    return true;
}

} // namespace

Sandbox::Sandbox()
{
    if (!insideParentsSandbox()) {
        m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kousuan-test-XXXXXX"));
        if (!m_root->isValid()) {
            std::fprintf(stderr, "test sandbox: cannot make a temporary folder: %s\n",
                         qPrintable(m_root->errorString()));
            std::exit(1);
        }
        for (const auto& [variable, path] : kFolders) {
            const QString full = m_root->filePath(QString::fromLatin1(path));
            // The XDG rules want the runtime folder open to its owner only; the others get the
            // same mode.
            if (!QDir().mkpath(full)
                || !QFile::setPermissions(full, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
                std::fprintf(stderr, "test sandbox: cannot make %s\n", qPrintable(full));
                std::exit(1);
            }
            qputenv(variable, QFile::encodeName(full));
        }
        qputenv(kRootVariable, QFile::encodeName(m_root->path()));
    }
    // A platform chosen by the caller stays; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

Sandbox::~Sandbox() = default;

QString Sandbox::home() { return folder("HOME"); }
QString Sandbox::configHome() { return folder("XDG_CONFIG_HOME"); }
QString Sandbox::dataHome() { return folder("XDG_DATA_HOME"); }

} // namespace kousuan::testing
