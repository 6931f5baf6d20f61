// The program's windows: opening one from its form, the queued disposal, Esc, the quit rule and the
// event loop.
#include "toolkit/internal.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace kousuan {
namespace {

std::vector<Window*> openList; // open windows in opening order
// Windows made ahead, by the very form object (not only its name: a test's form of the same name differs).
std::vector<std::pair<const Form*, Window*>> aheadList;
QObject* dispatcher = nullptr;  // receives the queued disposals
bool loopRunning = false;

// Esc closes a program window as its close box does, whichever of its controls has the focus.
// Message boxes and the combo box's drop-down list are windows of their own and keep their Esc.
class EscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* form = widget ? qobject_cast<FormWidget*>(widget->window()) : nullptr;
        if (!form || form->window().state == WindowState::Gone)
            return false;
        form->close();
        return true;
    }
};

void checkQuitRule()
{
    if (openList.empty() && loopRunning && !detail::fatalInProgress())
        QCoreApplication::exit(0); // the loop ends after the event it is handling
}

Window* findOpen(const std::string& formName)
{
    const auto found = std::find_if(openList.begin(), openList.end(),
                                    [&](const Window* window) { return window->formName == formName; });
    return found == openList.end() ? nullptr : *found;
}

// Reads a tag as a decimal integer: leading white space, an optional sign, then digits up to the
// first other character; no digits read as 0. Values beyond int are held at its limits.
int tagValue(std::string_view tag)
{
    std::size_t i = 0;
    while (i < tag.size() && (tag[i] == ' ' || (tag[i] >= '\t' && tag[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < tag.size() && (tag[i] == '+' || tag[i] == '-'))
        negative = tag[i++] == '-';
    long long value = 0;
    for (; i < tag.size() && tag[i] >= '0' && tag[i] <= '9'; ++i)
        value = std::min(value * 10 + (tag[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    return static_cast<int>(std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX));
}

bool takesFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden() && widget->isEnabled();
}

[[noreturn]] void badForm(const Form& form, const QString& what)
{
    detail::fatal(QStringLiteral(u"窗口 ") + detail::inQuotes(form.name) + QStringLiteral(u" 的定义有误：") + what);
}

} // namespace

// The window's controls in stored order, with their tags and names indexed.
void detail::buildControls(const Form& form, Window& window)
{
    window.tagIndex.emplace(tagValue(form.tag), -1);
    window.controls.reserve(form.controls.size());
    for (const ControlDef& def : form.controls) {
        QWidget* control = detail::makeControl(def, window.widget, &window);
        if (!control || def.width < 0 || def.height < 0)
            badForm(form, QStringLiteral(u"控件 ") + detail::inQuotes(def.name) + QStringLiteral(u" 无法创建。"));
        if (def.kind != Kind::PictureBox)
            control->setFont(detail::fontFor(def.font));
        control->setGeometry(def.x, def.y, def.width, def.height);
        control->setVisible(def.visible);
        const int index = static_cast<int>(window.controls.size());
        window.controls.push_back({def.kind, control, def.name});
        window.tagIndex.emplace(tagValue(def.tag), index); // keeps the first component with that value
        window.nameIndex.emplace(def.name, index);
    }
    for (std::size_t i = 0; i < form.controls.size(); ++i) {
        const ControlDef& def = form.controls[i];
        if (def.namedBy.empty())
            continue;
        const auto label = window.nameIndex.find(def.namedBy);
        if (label == window.nameIndex.end() || window.controls[static_cast<std::size_t>(label->second)].kind != Kind::Label)
            badForm(form, QStringLiteral(u"控件 ") + detail::inQuotes(def.name) + QStringLiteral(u" 的名称读的标签 ")
                              + detail::inQuotes(def.namedBy) + QStringLiteral(u" 不存在。"));
        window.namedBy.emplace_back(label->second, static_cast<int>(i));
    }
    detail::nameInputs(window, -1);
}

Window* detail::makeWindow(const Form& form)
{
    auto owned = std::make_unique<Window>();
    Window* window = owned.get();
    window->formName = form.name;
    window->onFirstPainted = form.onFirstPainted;
    auto* widget = new FormWidget(std::move(owned), QSize(form.outerWidth, form.outerHeight));
    widget->setWindowTitle(fromGbk(form.caption));
    buildControls(form, *window);
    return window;
}

namespace {

void showOpened(Window& window)
{
    window.state = window.state == WindowState::OpeningDisposed ? WindowState::Closing : WindowState::Open;
    window.widget->show();
    QWidget* focus = window.requestedFocus;
    if (!focus) {
        const auto first = std::find_if(window.controls.begin(), window.controls.end(),
                                        [](const ControlEntry& entry) { return takesFocus(entry.widget); });
        focus = first == window.controls.end() ? nullptr : first->widget;
    }
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    window.widget->activateWindow();
    window.widget->raise();
}

} // namespace

namespace detail {

const std::vector<Window*>& openWindows()
{
    return openList;
}

bool madeAhead(const Form& form)
{
    return std::any_of(aheadList.begin(), aheadList.end(), [&](const auto& ahead) { return ahead.first == &form; });
}

void keepAhead(const Form& form, Window* window)
{
    aheadList.emplace_back(&form, window);
}

Window* takePreparedWindow(const Form& form)
{
    const auto found = std::find_if(aheadList.begin(), aheadList.end(), [&](const auto& ahead) { return ahead.first == &form; });
    if (found == aheadList.end())
        return nullptr;
    Window* window = found->second;
    aheadList.erase(found);
    return window;
}

void discardPreparedWindows()
{
    for (const auto& [form, window] : std::exchange(aheadList, {})) {
        window->state = WindowState::Gone; // never open: no quit rule to check on its deletion
        delete window->widget;
    }
}

bool eventLoopRunning()
{
    return loopRunning;
}

void destroyNow(Window& window)
{
    if (window.state == WindowState::Gone)
        return;
    window.state = WindowState::Gone;
    openList.erase(std::remove(openList.begin(), openList.end(), &window), openList.end());
    if (window.widget) {
        window.widget->hide();
        window.widget->deleteLater(); // safe: Qt deletes it only when no handler of it is running
    }
    checkQuitRule();
}

} // namespace detail

void InitToolkit()
{
    if (dispatcher)
        return;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        detail::fatal(QStringLiteral(u"窗口程序没有初始化。"));
    detail::releaseHeldMessages();
    QApplication::setQuitOnLastWindowClosed(false); // the quit rule decides, over program windows only
    detail::installFaceSubstitutions();
    dispatcher = new QObject(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(new EscapeFilter(dispatcher));
    QAccessible::installFactory(PictureBox::accessibleFactory);
}

Window* OpenWindow(const Form& form)
{
    if (Window* open = findOpen(form.name)) {
        if (disposalPending(open->state)) {
            detail::destroyNow(*open);
        } else {
            if (!opening(open->state)) {
                QWidget* widget = open->widget;
                widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
                widget->show();
                widget->raise();
                widget->activateWindow();
            }
            return open;
        }
    }
    if (form.outerWidth <= 0 || form.outerHeight <= 0)
        badForm(form, QStringLiteral(u"没有大小。"));

    Window* window = detail::takePreparedWindow(form);
    if (window)
        static_cast<FormWidget*>(window->widget)->placeOnScreen(); // centred on the screen as it is now
    else
        window = detail::makeWindow(form);
    openList.push_back(window);

    if (form.onCreated)
        form.onCreated(*window);
    if (window->state == WindowState::Gone)
        return nullptr; // the created handler closed it at once
    showOpened(*window);
    return window;
}

void DisposeWindow(Window& window)
{
    if (window.state == WindowState::Gone || disposalPending(window.state))
        return;
    if (window.dialog) {
        static_cast<QDialog*>(window.widget)->done(QDialog::Accepted); // its wait ends after this handler
        return;
    }
    window.state = window.state == WindowState::Opening ? WindowState::OpeningDisposed : WindowState::Closing;
    QPointer<QWidget> widget(window.widget);
    QMetaObject::invokeMethod(dispatcher, [widget] {
        if (auto* form = qobject_cast<FormWidget*>(widget.data()))
            detail::destroyNow(form->window());
    }, Qt::QueuedConnection);
}

void RunDialog(const Form& form)
{
    if (form.outerWidth <= 0 || form.outerHeight <= 0)
        badForm(form, QStringLiteral(u"没有大小。"));
    auto owned = std::make_unique<Window>();
    Window* window = owned.get();
    window->formName = form.name;
    DialogWidget dialog(std::move(owned), QSize(form.outerWidth, form.outerHeight));
    dialog.setWindowTitle(fromGbk(form.caption));
    detail::buildControls(form, *window);
    for (const ControlEntry& control : window->controls) {
        if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
            button->setAutoDefault(true);
            button->setDefault(!form.defaultButton.empty() && control.name == form.defaultButton);
        }
    }
    if (form.onCreated)
        form.onCreated(*window);
    showOpened(*window);
    dialog.exec();
}

Window* FindWindow(const Form& form)
{
    Window* window = findOpen(form.name);
    return window && !disposalPending(window->state) ? window : nullptr;
}

int RunEventLoop()
{
    if (!openList.empty()) {
        loopRunning = true;
        QApplication::exec();
        loopRunning = false;
    }
    detail::discardPreparedWindows();
    // Windows destroyed by the last event are still waiting for their deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

} // namespace kousuan
