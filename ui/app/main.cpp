// kousuan: the application lives here, as long as the program runs; everything else is the program.
#include "class/environment.h"
#include "startup/first_paint_probe.h"
#include "toolkit/toolkit.h"
#include "windows/program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Before any thread (Qt makes its own with the application): the sender's connections to a class
    // server take nothing from the PG* variables.
    kousuan::classroom::forgetEnvironment();
    // The program takes nothing from its command line, so Qt is given only the program's name.
    char name[] = "kousuan";
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : name, nullptr};
    int qtArgc = 1;
    kousuan::PrepareToolkit(); // without a display: one line and exit status -1, not Qt's abort
    QApplication application(qtArgc, qtArgv);
    kousuan::InstallFirstPaintProbe(application); // only when a start-up benchmark asks for it
    return kousuan::RunProgram();
}
