// Helpers for the soak and bad-input suites: they drive the real windows in this process the way a
// user does (clicks on the buttons, typing and pasting into the boxes, OK on every message box) and
// look at them only through Qt's public widgets and the window operations.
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

namespace robustness {

QString utf8(std::string_view gbk);
std::string gbk(const QString& text);

// The program's windows on screen (top-level windows other than message boxes), and their titles.
// The toolkit's own list of open windows must agree: see onlyWindowOnScreen.
QList<QWidget*> programWindows();
QStringList programWindowTitles();

// Whether the window of form is the one window of the program, both on screen and in the toolkit's
// list of open windows (none with a disposal pending).
bool onlyWindowOnScreen(const kousuan::Form& form);

// Carries out what the event loop would between two user events: posted events, queued disposals.
void settle();

// The Qt widgets of the window made from form (null when none is open), of an edit box, and of the
// level window's combo box.
QWidget* windowWidget(const kousuan::Form& form);
QLineEdit* lineEditOf(const kousuan::Component& editBox);
QComboBox* comboOf(const kousuan::Form& form);

// Drops the offscreen platform's notes that it cannot raise windows or pass size hints on, which
// would otherwise fill the log of thousands of windows; every other message goes on as before.
void quietPlatformNotes();

// A left click on the visible button with this caption (UTF-8) of the window made from form.
void clickButton(const kousuan::Form& form, const QString& caption);

// A user's input: typing sends one key event per character (surrogate pairs as one character);
// pasting puts the text on the clipboard and presses Ctrl+V. Both go to the focused box.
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
kousuan::Window* openFresh(const kousuan::Form& form);

// A control by stored name or by tag, checked for its kind.
kousuan::Component named(kousuan::Window& window, const char* name, kousuan::Kind kind);
kousuan::Component tagged(kousuan::Window& window, int tag, kousuan::Kind kind);

// Disposes of every open window and carries the disposals out; the program then counts as ended.
void closeAllWindows();

// Memory of this process: resident set (VmRSS) and the bytes malloc has handed out and not got back.
std::size_t residentBytes();
std::size_t heapInUseBytes();

} // namespace robustness
