/*
 * Drives the program's windows inside the test process and reads them back. Lookups lead from a
 * form, stored name or tag to the toolkit's component and on to its Qt widget, which then receives
 * simulated mouse and key events. Posted events and queued disposals need an event loop, so
 * settle() has to run between an input and a check: clickNamed calls it, while clickButton,
 * typeText and pasteText leave it to the caller. MessageCatcher depends on the same loop, since it
 * answers a box from a timer.
 */
#include "support/ui_support.h"

#include "credential/credential.h"

#include "text/gbk.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <malloc.h>

namespace kousuan::uitest {

QString utf8(std::string_view text)
{
    return fromGbk(text);
}

std::string gbk(const QString& text)
{
    return toGbk(text);
}

void startToolkit()
{
    InitToolkit();
}

std::string storeTestLogin(const QString& account, const QString& password)
{
    std::string error;
    storeCredential(toGbk(account), toGbk(password), &error);
    return gbkToUtf8(error);
}

namespace {

// Message boxes are QDialogs and drop out by the cast; popups and tool tips, such as a combo box's
// list, drop out by their window type.
bool isProgramWindow(const QWidget* w)
{
    return w->isVisible() && w->windowType() == Qt::Window && !qobject_cast<const QDialog*>(w);
}

} // namespace

QList<QWidget*> programWindows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isProgramWindow(w))
            windows << w;
    return windows;
}

QStringList programWindowTitles()
{
    QStringList titles;
    for (QWidget* w : programWindows())
        titles << w->windowTitle();
    return titles;
}

QStringList openFormNames()
{
    QStringList names;
    for (Window* window : testing::openWindows())
        names << QString::fromStdString(testing::formNameOf(*window));
    return names;
}

Window* onlyWindow()
{
    const std::vector<Window*> windows = testing::openWindows();
    return windows.size() == 1 ? windows.front() : nullptr;
}

bool onlyWindowOnScreen(const Form& form)
{
    const std::vector<Window*> open = testing::openWindows();
    // Comparing whole lists demands exactly one title, the form's caption. The size is tested
    // before front(), which is undefined on an empty vector.
    return programWindowTitles() == QStringList{utf8(form.caption)} && open.size() == 1 &&
           testing::formNameOf(*open.front()) == form.name && !testing::disposalPending(*open.front());
}

namespace {

QtMessageHandler previousHandler = nullptr;

void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// To be called once per process: a second call would store dropPlatformNotes as its own
// predecessor, and the next message passed on would recurse without end.
void quietPlatformNotes()
{
    previousHandler = qInstallMessageHandler(dropPlatformNotes);
}

void settle()
{
    // DeferredDelete is asked for by type because processEvents does not deliver it outside a
    // running loop. Handling one event may post another or start a zero timer, hence several
    // rounds; a chain longer than three needs another call.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

QWidget* widgetNamed(Window& window, const QString& name)
{
    return testing::widgetOf(FindComponentByName(window, toGbk(name)));
}

QWidget* widgetTagged(Window& window, int tag)
{
    return testing::widgetOf(FindComponentByTag(window, tag));
}

QWidget* windowWidget(const Form& form)
{
    Window* window = FindWindow(form);
    return window ? testing::widgetOf(*window) : nullptr;
}

QLineEdit* lineEditOf(const Component& editBox)
{
    return qobject_cast<QLineEdit*>(testing::widgetOf(editBox));
}

QComboBox* comboOf(const Form& form)
{
    Window* window = FindWindow(form);
    return window ? qobject_cast<QComboBox*>(testing::widgetOf(FindComponentByName(*window, names::kLevelCombo)))
                  : nullptr;
}

void clickNamed(Window& window, const QString& name)
{
    auto* button = qobject_cast<QAbstractButton*>(widgetNamed(window, name));
    QVERIFY2(button && button->isVisible(), qPrintable(name + QStringLiteral(" must be a shown button")));
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void clickButton(const Form& form, const QString& caption)
{
    QWidget* top = windowWidget(form);
    QVERIFY2(top, "the window is not on screen");
    QPushButton* button = nullptr;
    // Hidden buttons are passed over, so a click on a button the user could not see fails the
    // test. Should two shown buttons share the caption, the last one found is clicked.
    for (QPushButton* b : top->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible())
            button = b;
    QVERIFY2(button, qPrintable(QStringLiteral("no visible button %1").arg(caption)));
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeText(QWidget* box, const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        // For "a😀b", four UTF-16 units long, this sends pieces of 1, 2 and 1. The bounds test lets
        // a high surrogate at the very end go out alone.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n;
    }
}

void pasteText(QWidget* box, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QWidget* target = box;
    // The keys must reach the edit field inside a combo box. lineEdit() is null unless the combo
    // box is editable, so only editable ones may be passed.
    if (auto* combo = qobject_cast<QComboBox*>(box))
        target = combo->lineEdit();
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
}

MessageCatcher::MessageCatcher()
{
    qApp->installEventFilter(this);
}

MessageCatcher::~MessageCatcher()
{
    qApp->removeEventFilter(this);
}

// Installed on the application, so it sees the events of every object in it. The box is still
// being shown when Show arrives, so the answer waits for a zero timer, which fires once a loop
// runs, also the loop of a modal box. Returning false lets the event go on to the box.
bool MessageCatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog)
        return false;
    // The box may be deleted before the timer fires; the guarded pointer is then null. Passing
    // this as context drops the timer if the catcher goes first.
    QPointer<QDialog> box(dialog);
    QTimer::singleShot(0, this, [this, box] {
        if (!box)
            return;
        titles << box->windowTitle();
        if (auto* message = qobject_cast<QMessageBox*>(box.data())) {
            texts << message->text();
        } else {
            // A dialog that is no QMessageBox has no text() to ask, so its non-empty labels are
            // joined, one to a line.
            QStringList parts;
            for (QLabel* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    parts << l->text();
            texts << parts.join(u'\n');
        }
        QAbstractButton* ok = nullptr;
        if (auto* message = qobject_cast<QMessageBox*>(box.data()))
            ok = message->button(QMessageBox::Ok);
        // Without a standard OK button, a sole button is taken for it; with none or several, the
        // dialog is accepted directly.
        if (!ok) {
            const auto buttons = box->findChildren<QAbstractButton*>();
            if (buttons.size() == 1)
                ok = buttons.front();
        }
        if (ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->accept();
    });
    return false;
}

namespace {

// Passing null keeps nothing, as no form has a null address. The disposals are carried out before
// it returns.
void disposeAllBut(const Form* keep)
{
    for (const Form* form : {&loginForm(), &levelForm(), &standardQuizForm(), &hardQuizForm()})
        if (form != keep)
            if (Window* w = FindWindow(*form))
                DisposeWindow(*w);
    settle();
}

} // namespace

// For the level form: the login window opens, the old level window is disposed of, a new one
// opens, and the login window goes. The login form itself takes the level window as its bridge.
Window* openFresh(const Form& form)
{
    const Form& bridge = &form == &loginForm() ? levelForm() : loginForm();
    OpenWindow(bridge);
    disposeAllBut(&bridge);
    Window* fresh = OpenWindow(form);
    disposeAllBut(&form);
    return fresh;
}

void closeAllWindows()
{
    disposeAllBut(nullptr);
    testing::discardPreparedWindows(); // the level window made the quiz windows ahead
}

std::size_t residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:    2048 kB" loses its six-character label, and the first field times
    // 1024 gives 2097152 bytes. Zero means the figure could not be read.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toULongLong() * 1024;
    return 0;
}

std::size_t heapInUseBytes()
{
    // uordblks leaves out large blocks that malloc maps separately; hblkhd adds them.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

Component componentNamed(Window& window, const char* name, Kind kind)
{
    const Component c = FindComponentByName(window, name);
    RequireKind(c, kind);
    return c;
}

Component componentTagged(Window& window, int tag, Kind kind)
{
    const Component c = FindComponentByTag(window, tag);
    RequireKind(c, kind);
    return c;
}

} // namespace kousuan::uitest
