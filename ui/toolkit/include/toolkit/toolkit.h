// The window operations the program needs, provided on Qt 6 Widgets.
//
// This header is where the program's handlers meet the toolkit. A window is made from a Form, a
// declarative definition of the window and its controls in creation order; the handlers name
// components by stored name or find them by tag, and read and write their numbered properties.
// Every text that crosses here is a GBK byte string: the conversion to Qt's strings happens
// behind this header (with text/gbk.h) and nowhere else. The handlers never touch Qt themselves.
//
// The toolkit knows nothing of the program it serves: what a window holds, how a screen reader
// names its boxes and pictures, which icon the program shows and what a window prepares once it is
// on screen all come from the forms and from the program's start.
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
        Default,    // the default face at pixelHeight: WenQuanYi Zen Hei Mono, which holds every
                    // character of a question and draws digits, signs and Chinese alike
        Hei,        // 黑体 at pixelHeight
        Kai,        // 楷体 at pixelHeight
    };
    Face face = Face::DefaultGui;
    int pixelHeight = 0; // character height in pixels; unused for DefaultGui
};

// What a screen reader says for a picture that a picture box shows; a picture not listed has no name.
struct PictureName {
    std::string_view picture; // the image file's bytes, which must outlive every window of the form
    std::string name;         // GBK
};

struct ControlDef {
    std::string name; // stored name, GBK, e.g. 按钮1
    Kind kind = Kind::Label;
    int x = 0, y = 0, width = 0, height = 0; // in the client area
    std::string text;                        // initial text or caption, GBK
    bool visible = true;
    FontDef font;
    std::string tag;                       // tag text; empty when the control has none
    bool password = false;                 // edit box that shows every character as "*"
    std::vector<std::string> items;        // combo box items, GBK, in this order
    Handler onClick = nullptr;             // buttons
    int leastPixelHeight = 0;              // labels: a text too wide for the box is drawn smaller, down
                                           // to this character height; 0: never smaller, clipped
    int openHeight = 0;                    // combo boxes: the box and its opened list together; 0: Qt's
    // Edit boxes and combo boxes: the stored name of the label whose caption names the input for a
    // screen reader, as it reads aloud (the white space between Chinese characters and a closing colon
    // left out: "密  码：" reads "密码"), also after the caption is written; empty: none.
    std::string namedBy;
    std::vector<PictureName> pictureNames; // picture boxes
};

struct Form {
    std::string name;    // e.g. LoginWindow; identifies the form for OpenWindow's single-instance rule
    std::string caption; // GBK, trailing spaces included
    int outerWidth = 0, outerHeight = 0; // frame and title bar included
    std::string tag;                     // the window's own tag; empty when none
    std::vector<ControlDef> controls;    // creation order, which is also the Tab order
    Handler onCreated = nullptr;         // runs inside OpenWindow, before the window is shown
    // Runs once the window has been painted for the first time, in the idle time before the user can
    // act on it: the place for work the window's first use would otherwise wait for (warmup/warmup.h).
    Handler onFirstPainted = nullptr;
    // Dialogs only (RunDialog): the stored name of the button that Enter presses, as in every desktop
    // dialog; a button that has the focus takes Enter itself. The program's windows have none.
    std::string defaultButton;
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

// Call in main before making the application. Should Qt then fail to start (no display), the program
// ends with one line on standard error and exit status -1 instead of Qt's abort.
void PrepareToolkit();

// Initialises the toolkit on the application that main has made (fonts, keys, accessibility). Call
// once, before any other operation. Without an application it is a fatal error.
void InitToolkit();

// The application's icon in every window, drawn from these image files (one per size, such as Qt
// resource paths). It is loaded once the first window is on screen, so the start does not wait.
void SetApplicationIcon(std::vector<std::string> imageFiles);

// Opens a new window from form, not modal and without owner: creates the controls, runs the
// created handler, shows the window. If a window of that form is open, it is only activated
// (restored if minimised); if its disposal is pending, it is destroyed first. Null on failure.
Window* OpenWindow(const Form& form);

// Queues the window's destruction: carried out after the running handler returns, or during a
// ShowMessage wait. For a dialog: closes it once the running handler returns.
void DisposeWindow(Window& window);

// Shows a modal dialog made from form, for all of the program's windows, without owner, fixed in size
// and centred as they are, and returns once it is closed: by DisposeWindow from one of its handlers,
// by Esc or by its close box. Enter presses the form's defaultButton. A dialog is no window of the program: closing it never ends the
// program, and FindWindow and the single-instance rule leave it out.
void RunDialog(const Form& form);

inline constexpr char kDefaultMessageTitle[] = "\xD0\xC5\xCF\xA2\xA3\xBA"; // 信息：

// Modal message box for all windows, no owner, OK only, no icon; returns when dismissed.
void ShowMessage(std::string_view text, std::string_view title = kDefaultMessageTitle);

// A message box like ShowMessage with buttons of these captions (GBK), the first the default; returns
// the index of the one pressed. Esc and the close box answer as the last button.
int ShowQuestion(std::string_view text, std::string_view title, const std::vector<std::string>& buttons);

// A busy cursor over the program while work holds up its windows, until ShowBusy(false).
void ShowBusy(bool busy);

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

// What a screen reader says for an edit box or a combo box (GBK): its name until it is named again.
void WriteSpokenName(const Component& input, std::string_view name);

// Shows message (GBK) in an error box without owner; when dismissed the process ends at once
// with exit status -1. Every fatal error of the program and of the toolkit ends this way.
[[noreturn]] void FatalError(std::string_view message);

// Runs the event loop until the last window of the program has been destroyed; returns 0.
int RunEventLoop();

} // namespace kousuan
