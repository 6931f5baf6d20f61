// The Qt application a companion program makes when it draws (fonts, the PDF writer, the charts).
#pragma once

#include <memory>

namespace tool {

// Qt's notes on setting up its platform (no runtime folder, no display) mean nothing to the person
// at the terminal and would break the one-line messages: only critical ones get through, as
// complaints. Without a desktop to show on, the application runs on the offscreen platform, which
// needs no display.
void PrepareQt(bool onDesktop);
int& QtArgc();
char** QtArgv();

// The application (QGuiApplication, or QApplication for graphics widgets), made after PrepareQt.
template <class Application>
std::unique_ptr<Application> StartQt(bool onDesktop = false)
{
    PrepareQt(onDesktop);
    return std::make_unique<Application>(QtArgc(), QtArgv());
}

} // namespace tool
