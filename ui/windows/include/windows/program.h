// The program's start and end, and the program-wide sheet state the handlers work on.
#pragma once

namespace engine {
struct SheetState;
}

namespace kousuan {

// Start sequence, on the application that main has made: toolkit and icon, floating-point
// environment, sheet state, the login window, the event loop until the last window is gone.
// Returns the exit status, 0.
int RunProgram();

// The one sheet state of the run. RunProgram installs it; tests install a fresh one of their own.
engine::SheetState& sheetState();
void installSheetState(engine::SheetState* state);

} // namespace kousuan
