/*
 * Prepares Qt's message output, platform and arguments before an application object is made.
 */
#include "tool/qt_application.h"

#include "tool/terminal.h"

#include <QtGlobal>
#include <QString>

#include <string>

namespace tool {
namespace {

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        Complain(message.toStdString());
}

} // namespace

void PrepareQt(bool onDesktop)
{
    qInstallMessageHandler(QtMessage);
    if (!onDesktop)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Static, because QCoreApplication keeps a reference to argc and needs argv to stay valid for its
// whole life.
int& QtArgc()
{
    static int argc = 1;
    return argc;
}

char** QtArgv()
{
    // Copied on the first call; later name changes do not reach it.
    static std::string name = ProgramName();
    static char* argv[] = {name.data(), nullptr};
    return argv;
}

} // namespace tool
