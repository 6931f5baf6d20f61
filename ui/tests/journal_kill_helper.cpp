// Grades one 困难 sheet on the real windows into the journal named on the command line, and is
// killed (SIGKILL) as soon as 提交's handler has returned: a program that dies right after grading.
#include "journal_drive.h"
#include "support/ui_support.h"

#include "journal/recorder.h"
#include "windows/forms.h"
#include "windows/journal_calls.h"
#include "windows/program.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: journal_kill_helper JOURNAL\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    kousuan::InitToolkit();
    kousuan::uitest::quietPlatformNotes();
    engine::SheetState state;
    kousuan::installSheetState(&state);
    journal::Recorder recorder(argv[1], std::chrono::system_clock::now());
    kousuan::installJournal(&recorder);

    kousuan::OpenWindow(kousuan::levelForm());
    kousuan::Window* quiz = journaltest::startLevel(QStringLiteral("困难"));
    if (!quiz)
        return 1;
    journaltest::answerHalfRight(*quiz);
    kousuan::uitest::clickButton(kousuan::hardQuizForm(), QStringLiteral("提交"));
    std::raise(SIGKILL);
}
