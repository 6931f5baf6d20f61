// The window operations the program needs, provided on Qt 6 Widgets.
//
// This header is where the program's handlers meet the toolkit. A window is made from a Form, a
// declarative definition of the window and its controls in creation order; the handlers name
// components by stored name or find them by tag, and read and write their numbered properties.
// Every text that crosses here is a GBK byte string: the conversion to Qt's strings happens
// behind this header and nowhere else. The handlers never touch Qt themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kousuan {

enum class Kind { Window, Label, EditBox, PictureBox, Button, ComboBox };

class Window; // one open window, owned by the toolkit

using Handler = void (*)(Window& window);

struct FontDef {
    enum class Face {
        DefaultGui, // the platform's standard user-interface font
        Default,    // the default face at pixelHeight
        Hei,        // 黑体 at pixelHeight
        Kai,        // 楷体 at pixelHeight
    };
    Face face = Face::DefaultGui;
    int pixelHeight = 0; // character height in pixels; unused for DefaultGui
};

struct ControlDef {
    std::string name; // stored name, GBK, e.g. 按钮1
    Kind kind = Kind::Label;
    int x = 0, y = 0, width = 0, height = 0; // in the client area
    std::string text;                        // initial text or caption, GBK
    bool visible = true;
    FontDef font;
    std::string tag;                 // tag text; empty when the control has none
    bool password = false;           // edit box that shows every character as "*"
    std::vector<std::string> items;  // combo box items, GBK, in this order
    Handler onClick = nullptr;       // buttons
};

struct Form {
    std::string name;    // e.g. LoginWindow; identifies the form for OpenWindow's single-instance rule
    std::string caption; // GBK, trailing spaces included
    int outerWidth = 0, outerHeight = 0; // frame and title bar included
    std::string tag;                     // the window's own tag; empty when none
    std::vector<ControlDef> controls;    // creation order, which is also the Tab order
    Handler onCreated = nullptr;         // runs inside OpenWindow, before the window is shown
};

// A component of an open window: the window itself (index -1) or its control number index.
struct Component {
    Window* window = nullptr;
    int index = -1;
    Kind kind = Kind::Window;
};

// Numbered component properties.
enum Property : int {
    kVisible = 5,   // any kind: read whether it and its window are visible; write show or hide
    kText = 8,      // edit box text or label caption (GBK)
    kComboText = 9, // the text of a combo box's edit field (GBK)
    kPicture = 10,  // picture box: the bytes of a PNG file; empty removes the picture
};

struct PropertyValue {
    bool visible = false; // kVisible
    std::string text;     // kText, kComboText, kPicture
};

// Initialises the toolkit (Qt application, fonts). Call once, first.
void InitToolkit(int& argc, char** argv);

// Opens a new window from form, not modal and without owner: creates the controls, runs the
// created handler, shows the window. If a window of that form is open, it is only activated
// (restored if minimised); if its disposal is pending, it is destroyed first. Null on failure.
Window* OpenWindow(const Form& form);

// Queues the window's destruction: carried out after the running handler returns, or during a
// ShowMessage wait.
void DisposeWindow(Window& window);

inline constexpr char kDefaultMessageTitle[] = "\xD0\xC5\xCF\xA2\xA3\xBA"; // 信息：

// Modal message box for all windows, no owner, OK only, no icon; returns when dismissed.
void ShowMessage(std::string_view text, std::string_view title = kDefaultMessageTitle);

void FocusComponent(const Component& component);

// The first component, window first then controls in stored order, whose tag reads as n
// (leading white space, optional sign, digits; no digits reads as 0). Fatal when none.
Component FindComponentByTag(Window& window, int n);

// The control with this stored name (GBK). Fatal when none.
Component FindComponentByName(Window& window, std::string_view name);

// The open window made from form whose disposal is not pending, or null.
Window* FindWindow(const Form& form);

// Fatal unless component is of kind.
void RequireKind(const Component& component, Kind kind);

PropertyValue ReadProperty(const Component& component, int property);
void WriteProperty(const Component& component, int property, const PropertyValue& value);

// Shows message (GBK) in an error box without owner; when dismissed the process ends at once
// with exit status -1.
[[noreturn]] void FatalError(std::string_view message);

// Runs the event loop until the last window of the program has been destroyed; returns 0.
int RunEventLoop();

} // namespace kousuan
