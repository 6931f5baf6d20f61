// What --open does around the PDF: the one report file a user keeps, in a folder of that user's
// alone, which the next --open replaces; handing it to the desktop's viewer; and the box that says
// on the desktop why that did not work.
#pragma once

#include <QString>

#include <filesystem>
#include <string>

class QMessageBox;

namespace report {

// $XDG_RUNTIME_DIR/kousuan when the runtime folder is the user's own, else $XDG_CACHE_HOME/kousuan
// or $HOME/.cache/kousuan; empty when none of them is set to an absolute path.
std::filesystem::path OpenedReportFolder();

// The report file in that folder, the folder made ready (0700, see files::preparePrivateFolder).
// Empty with *error (Chinese) when it cannot be.
std::filesystem::path OpenedReportFile(std::string* error);

// Starts xdg-open on file and waits for it up to waitMs. Empty when it started and did not fail
// in that time (a viewer may still be starting when the time is up); otherwise, in Chinese, why the
// report could not be shown.
std::string OpenInViewer(const std::string& file, int waitMs);

// The box that tells a message on the desktop. Its lines break only between words of the message,
// never inside a program's name such as xdg-open.
void SetBoxMessage(QMessageBox& box, const std::string& message);

} // namespace report
