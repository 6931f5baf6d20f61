// What the Qt tests need to look behind the window operations: the widgets of a component, the
// open windows, the real message boxes and dialogs as they appear, and the PNGs decoded. The program
// itself never links this: the message boxes and dialogs are watched as Qt shows them, and the
// decodes are counted where the toolkit hands a PNG to libpng.
#pragma once

#include "toolkit/toolkit.h"

#include <functional>
#include <string>
#include <vector>

class QImage;
class QMessageBox;
class QWidget;

namespace kousuan::testing {

QWidget* widgetOf(const Component& component); // the window's own widget for index -1
QWidget* widgetOf(Window& window);

// The program's windows that are open, in the order they were opened; a window whose disposal is
// queued stays in the list until the disposal is carried out. Message boxes are never listed.
std::vector<Window*> openWindows();
bool disposalPending(Window& window);
const std::string& formNameOf(Window& window);

// Queues a callback for the next message box that ShowMessage, ShowQuestion or FatalError puts on
// screen; it runs inside the box's wait, once the box is shown. Callbacks are used in the order they
// were queued.
void onNextMessageBox(std::function<void(QMessageBox& box)> callback);
int queuedMessageBoxCallbacks();
void clearMessageBoxCallbacks(); // drops callbacks whose box never came

struct SeenMessage {
    std::string text;  // GBK
    std::string title; // GBK
};
// Queues a callback for the next dialog that RunDialog puts on screen; it runs inside the dialog's wait.
void onNextDialog(std::function<void(Window& dialog)> callback);

// Queues a callback that records the next box's text and title in log and presses its OK button.
void acceptNextMessageBox(std::vector<SeenMessage>& log);

// How many PNGs the toolkit has decoded so far.
int pictureDecodeCount();
// The picture a picture box paints: in device pixels, with the screen's pixel ratio; null for none.
QImage pictureImageOf(const Component& component);

// Whether RunEventLoop is running.
bool eventLoopRunning();

// Destroys every window at once and deletes their widgets, without the quit rule: for cleaning up
// between tests. Windows made ahead (PrepareWindow) and never opened go too.
void destroyAllWindows();

// Deletes the windows made ahead that never opened, as the end of the event loop does: for a test's
// clean-up that closes the windows it opened.
void discardPreparedWindows();

} // namespace kousuan::testing
