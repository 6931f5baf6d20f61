// Event handlers of the four windows, bound to their controls by the forms.
//
// The handlers meet the engine here: a quiz window's handlers clear and fill its rows from a
// generator, and grade them with GradeSheet, reading and writing the row controls found by their
// tags. Everything else they decide on comes from the engine or from the controls.
#pragma once

#include "engine/level.h"
#include "engine/sheet_state.h"
#include "toolkit/toolkit.h"

#include <optional>
#include <string>

namespace kousuan {

// LoginWindow, and the dialog that sets the login up when none is set
void loginClicked(Window& window);
// Runs the set-up dialog; true when it has stored a login, whose account name and password it gives.
bool runSetupDialog(std::string& account, std::string& password);
void setupDialogCreated(Window& dialog);
void setupConfirmed(Window& dialog);
void setupCancelled(Window& dialog);

// LevelWindow
void startClicked(Window& window);
void levelFirstPainted(Window& window); // makes the two quiz windows ahead, for 开始做题

// StandardQuizWindow and HardQuizWindow. StartNewSheet fills the window from generator and tells
// the journal the sheet's level.
using SheetGenerator = engine::QuizSheet (*)(engine::SheetState&);
void StartNewSheet(Window& window, SheetGenerator generator, std::optional<engine::Level> level);
void standardQuizCreated(Window& window);
void hardQuizCreated(Window& window);
void submitClicked(Window& window);
void standardContinueClicked(Window& window);
void hardContinueClicked(Window& window);
void backClicked(Window& window);
void quizFirstPainted(Window& window); // prepares what the first grading would wait for

} // namespace kousuan
