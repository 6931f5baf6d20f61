#include "windows/program.h"

#include "engine/sheet_state.h"
#include "icon/icon_resource.h"
#include "toolkit/toolkit.h"
#include "windows/class_sending.h"
#include "windows/forms.h"
#include "windows/journal_calls.h"

#include "class/joined.h"
#include "journal/recorder.h"
#include "journal/writer.h"

#include <cfenv>
#include <chrono>
#include <memory>
#include <new>

namespace kousuan {
namespace {

engine::SheetState* installedState = nullptr;

constexpr char kNoMemory[] = "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3\xA3\xAC\xB3\xCC\xD0\xF2\xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xA1\xA3"; // 内存不足，程序无法启动。
constexpr char kNoLoginWindow[] = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xB5\xC7\xC2\xBD\xB4\xB0\xBF\xDA\xA1\xA3"; // 无法打开登陆窗口。

} // namespace

engine::SheetState& sheetState()
{
    return *installedState;
}

void installSheetState(engine::SheetState* state)
{
    installedState = state;
}

int RunProgram()
{
    const auto started = std::chrono::system_clock::now();
    InitToolkit();
    initIconResource();
    SetApplicationIcon(applicationIconFiles());
    std::fesetenv(FE_DFL_ENV); // round to nearest, every exception masked

    std::unique_ptr<engine::SheetState> state(new (std::nothrow) engine::SheetState);
    if (!state)
        FatalError(kNoMemory);
    installSheetState(state.get()); // released when this function returns
    // Nothing looks for the journal's file, let alone touches it, before the first sheet is on screen
    // (journal/recorder.h).
    journal::Recorder journal(journal::DefaultJournalFile, started);
    installJournal(&journal);
    // Neither does the sender, whose thread is made once the account has signed in.
    ClassSending sending(journal, journal::DefaultJournalFile, classroom::joinFile);

    if (!OpenWindow(loginForm()))
        FatalError(kNoLoginWindow);
    RunEventLoop();

    installJournal(nullptr);
    // What could not be sent yet goes on being tried by a program of its own: this one ends now.
    if (sending.stop())
        handOverWaitingSheets();
    installSheetState(nullptr);
    return 0;
}

} // namespace kousuan
