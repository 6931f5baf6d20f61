/*
 * Chooses a per-user path for the report's PDF, hands a written file to xdg-open, and fills a
 * message box. OpenedReportFile takes its folder from OpenedReportFolder, which reads the
 * environment, and prepares it before giving out a path. OpenInViewer starts the program and
 * watches it for a limited time; the text it returns is empty when no failure was seen.
 */
#include "report/open_report.h"

#include "files/folders.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace report {
namespace {

// Gives an empty path for a variable that is unset, empty or relative, so callers test only
// empty() before trying the next choice.
std::filesystem::path AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

} // namespace

std::filesystem::path OpenedReportFolder()
{
    const auto runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    // The runtime folder counts only if it is already Private; otherwise the cache folder is
    // tried, then HOME.
    if (!runtime.empty() && kousuan::files::folderState(runtime) == kousuan::files::FolderState::Private)
        return runtime / "kousuan";
    if (const auto cache = AbsoluteVariable("XDG_CACHE_HOME"); !cache.empty())
        return cache / "kousuan";
    if (const auto home = AbsoluteVariable("HOME"); !home.empty())
        return home / ".cache" / "kousuan";
    return {};
}

std::filesystem::path OpenedReportFile(std::string* error)
{
    const auto folder = OpenedReportFolder();
    if (folder.empty()) {
        *error = "找不到本用户的主文件夹，无法写出报告";
        return {};
    }
    if (!kousuan::files::preparePrivateFolder(folder, error))
        return {};
    return folder / "kousuan-report.pdf";
}

std::string OpenInViewer(const std::string& file, int waitMs)
{
    const std::string written = "报告已写在 " + file + "，";
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return written + "但无法打开它：找不到 xdg-open（在 xdg-utils 软件包里）";
    const std::string program = opener.toStdString();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so failed, not errno, goes to strerror.
    if (const int failed = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ))
        return written + "但无法启动 xdg-open：" + std::strerror(failed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    int status = 0;
    while (true) {
        // WNOHANG makes waitpid return 0 while the child runs. It is asked before the clock, so
        // even a waitMs of 0 notices a child that has already ended.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // An interrupted call is tried again; after any other error the exit status cannot be
        // known, so no failure is reported.
        if (done < 0 && errno != EINTR)
            return {};
        if (std::chrono::steady_clock::now() >= until)
            return {}; // still at work: the viewer is on its way
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    const std::string how = WIFEXITED(status) ? "退出状态 " + std::to_string(WEXITSTATUS(status))
                                              : "被信号 " + std::to_string(WTERMSIG(status)) + " 终止";
    return written + "但 xdg-open 没能打开它（" + how + "）；请检查是否装有查看 PDF 的程序";
}

void SetBoxMessage(QMessageBox& box, const std::string& message)
{
    // Within a run of Latin letters, digits and the marks inside names (of programs, packages and
    // files) a word joiner, which is not seen, follows every mark after which a line could break.
    static const QRegularExpression name(QStringLiteral(R"([A-Za-z0-9_./~+-]{2,})"));
    const QString text = QString::fromStdString(message);
    QString shown;
    qsizetype done = 0;
    for (auto match = name.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        shown += text.mid(done, found.capturedStart() - done);
        const QString run = found.captured();
        for (qsizetype i = 0; i < run.size(); ++i) {
            shown += run[i];
            // In xdg-open one joiner goes in, after the hyphen. A mark that ends its run gets
            // none, so the line may still break there.
            if (i + 1 < run.size() && !run[i].isLetterOrNumber())
                shown += QChar(0x2060);
        }
        done = found.capturedEnd();
    }
    shown += text.mid(done);
    box.setTextFormat(Qt::PlainText);
    box.setText(shown);
}

} // namespace report
