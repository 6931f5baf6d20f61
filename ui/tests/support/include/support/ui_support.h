// What the Qt suites of the windows share: they drive the real windows in this process the way a user
// does (clicks on the buttons, typing and pasting into the boxes, OK on every message box) and look at
// them through Qt's public widgets and the toolkit's test access. Every suite runs in a sandbox of its
// own (testing/sandbox.h): no test touches the user's configuration or data.
#pragma once

#include "toolkit/toolkit.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QWidget;

namespace kousuan::uitest {

QString utf8(std::string_view gbk);
std::string gbk(const QString& text);

// Initialises the toolkit on the suite's application (KOUSUAN_TEST_MAIN made it).
void startToolkit();

// Stores a login in the sandbox's configuration folder, hashed at the lowest cost the program reads
// (libsodium's interactive cost, about 0.1 s a login). Returns the error (UTF-8), empty on success.
std::string storeTestLogin(const QString& account, const QString& password);

// Carries out what the event loop would between two user events: posted events, queued disposals.
void settle();

// The program's windows on screen (top-level windows other than message boxes), and their titles.
// The toolkit's own list of open windows must agree: see onlyWindowOnScreen.
QList<QWidget*> programWindows();
QStringList programWindowTitles();
QStringList openFormNames(); // the toolkit's list of open windows, by form name

// The one open window of the program, or null when there are more or none.
Window* onlyWindow();

// Whether the window of form is the one window of the program, both on screen and in the toolkit's
// list of open windows (none with a disposal pending).
bool onlyWindowOnScreen(const Form& form);

// Drops the offscreen platform's notes that it cannot raise windows or pass size hints on, which
// would otherwise fill the log of thousands of windows; every other message goes on as before.
void quietPlatformNotes();

// Widgets of a window: a control by stored name (UTF-8) or by tag, the window made from form (null
// when none is open), an edit box, and the level window's combo box.
QWidget* widgetNamed(Window& window, const QString& name);
QWidget* widgetTagged(Window& window, int tag);
QWidget* windowWidget(const Form& form);
QLineEdit* lineEditOf(const Component& editBox);
QComboBox* comboOf(const Form& form);

// Components by stored name (GBK) or by tag, checked for their kind.
Component componentNamed(Window& window, const char* name, Kind kind);
Component componentTagged(Window& window, int tag, Kind kind);

// A left click on the shown button with this stored name (UTF-8), then settle(); a failed check
// fails the running test.
void clickNamed(Window& window, const QString& name);
// A left click on the visible button with this caption (UTF-8) of the window made from form.
void clickButton(const Form& form, const QString& caption);

// A user's input: typing sends one key event per character (surrogate pairs as one character);
// pasting puts the text on the clipboard and presses Ctrl+V. Both go to the given box.
void typeText(QWidget* box, const QString& text);
void pasteText(QWidget* box, const QString& text);

// Answers every message box that opens while it lives with its OK button, recording titles and texts.
class MessageCatcher : public QObject {
public:
    MessageCatcher();
    ~MessageCatcher() override;
    QStringList titles;
    QStringList texts;
    void clear()
    {
        titles.clear();
        texts.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes the window of form the only one on screen, freshly opened. It goes through another window
// so that the program never runs out of windows: that would end it, as the last window closed does.
Window* openFresh(const Form& form);

// Disposes of every open window and carries the disposals out, and deletes the windows made ahead;
// the program then counts as ended.
void closeAllWindows();

// Memory of this process: resident set (VmRSS) and the bytes malloc has handed out and not got back.
std::size_t residentBytes();
std::size_t heapInUseBytes();

} // namespace kousuan::uitest
