// What the files of the window adapter share; besides ui/toolkit only the work done ahead (ui/warmup)
// and the tests' view behind the toolkit (ui/testing) include this.
//
// A Window is owned by its top-level widget (FormWidget) and lives exactly as long as it. Windows
// are destroyed in two steps: first the program forgets the window (it leaves the list of open
// windows, is hidden, and the quit rule is checked), then Qt deletes the widget with deleteLater
// once no handler of that window can still be running. The first step is what the program sees as
// the window's destruction; it is queued as an ordinary posted call, so it is carried out by
// whichever event loop runs next, the nested loop of a message box included.
#pragma once

#include "toolkit/toolkit.h"

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QFont;
class QMessageBox;
class QWidget;

namespace kousuan {

class FormWidget;

struct ControlEntry {
    Kind kind = Kind::Label;
    QWidget* widget = nullptr; // owned by the window's widget
    std::string name;
};

// Where a window is in its life. A window opens inside OpenWindow (its created handler runs then, before
// the first show), is open until DisposeWindow queues its end, and is gone for the program once that is
// carried out or it is closed. A window that its own created handler disposes of is shown all the same
// as OpenWindow ends, and goes when the queued disposal is carried out.
enum class WindowState {
    Opening,         // made, by OpenWindow or ahead of it, and not yet shown by OpenWindow
    OpeningDisposed, // still opening, and disposed of already
    Open,
    Closing, // DisposeWindow was called, not yet carried out
    Gone,    // gone for the program; the widget waits for deleteLater
};

inline bool opening(WindowState state)
{
    return state == WindowState::Opening || state == WindowState::OpeningDisposed;
}

inline bool disposalPending(WindowState state)
{
    return state == WindowState::OpeningDisposed || state == WindowState::Closing;
}

class Window {
public:
    std::string formName;
    Handler onFirstPainted = nullptr;
    std::vector<ControlEntry> controls;
    std::unordered_map<int, int> tagIndex;          // tag value -> first component index (-1: the window)
    std::unordered_map<std::string, int> nameIndex; // stored name -> first control index
    QWidget* widget = nullptr;     // its top-level widget: a FormWidget, or a DialogWidget for a dialog
    bool dialog = false;           // a modal dialog of RunDialog: no program window, no quit rule
    WindowState state = WindowState::Opening;
    QWidget* requestedFocus = nullptr; // FocusComponent during the created handler
    std::vector<std::pair<int, int>> namedBy; // (label, input): the label's caption names the input
};

namespace detail {

// The open windows and their end (windows.cpp).
Window* makeWindow(const Form& form); // the top-level widget and the controls, hidden, not yet open
void buildControls(const Form& form, Window& window);
const std::vector<Window*>& openWindows();
void destroyNow(Window& window); // the window's destruction as the program sees it; quit rule
bool eventLoopRunning();

// Controls and their fonts (controls.cpp).
QWidget* makeControl(const ControlDef& def, QWidget* parent, Window* window);
QFont fontFor(const FontDef& def);
void installFaceSubstitutions();

// Components and their descriptions in error messages (components.cpp).
QWidget* widgetFor(const Component& component);
QString describe(const Component& component);
QString inQuotes(std::string_view gbk);
void nameInputs(Window& window, int label); // the inputs that label names, named again; -1: all

// Message boxes and the fatal path (messages.cpp).
void runMessageBox(QMessageBox& box);
[[noreturn]] void fatal(const QString& message);
bool fatalInProgress(); // a fatal error's box is up: no quit rule, no second report
void startHeldMessages();   // PrepareToolkit: Qt's messages held back until the application runs
void releaseHeldMessages(); // InitToolkit: they go on; a later Qt fatal error takes the fatal path

// Work after a window's first paint (first_paint.cpp).
void afterFirstPaint(FormWidget& form);

// Windows made ahead of their opening (warmup/warmup.h), one per form object (windows.cpp). keepAhead
// keeps one until OpenWindow takes it; takePreparedWindow gives the one made from form, if any, and
// forgets it; discardPreparedWindows deletes those never opened.
bool madeAhead(const Form& form);
void keepAhead(const Form& form, Window* window);
Window* takePreparedWindow(const Form& form);
void discardPreparedWindows();

} // namespace detail
} // namespace kousuan
