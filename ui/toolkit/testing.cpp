// What the Qt tests see behind the window operations (toolkit_testing.h).
#include "toolkit/toolkit_testing.h"

#include "toolkit/internal.h"
#include "toolkit/picture.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

namespace kousuan::testing {

QWidget* widgetOf(const Component& component)
{
    return detail::widgetFor(component);
}

QWidget* widgetOf(Window& window)
{
    return window.widget;
}

std::vector<Window*> openWindows()
{
    return detail::openWindows();
}

bool disposalPending(Window& window)
{
    return window.disposalPending;
}

const std::string& formNameOf(Window& window)
{
    return window.formName;
}

// Callbacks join the back of a queue, so several may be registered ahead of the boxes they are
// meant for.
void onNextMessageBox(std::function<void(QMessageBox& box)> callback)
{
    detail::messageBoxCallbacks().push_back(std::move(callback));
}

// Empties the dialog queue as well as the message box queue, despite its name.
void clearMessageBoxCallbacks()
{
    detail::messageBoxCallbacks().clear();
    detail::dialogCallbacks().clear();
}

void onNextDialog(std::function<void(Window& dialog)> callback)
{
    detail::dialogCallbacks().push_back(std::move(callback));
}

// Counts both queues together: one message box callback and two dialog callbacks waiting give 3.
int queuedMessageBoxCallbacks()
{
    return static_cast<int>(detail::messageBoxCallbacks().size() + detail::dialogCallbacks().size());
}

void acceptNextMessageBox(std::vector<SeenMessage>& log)
{
    // The callback keeps a reference to the log, so the log must outlive the wait for the box.
    onNextMessageBox([&log](QMessageBox& box) {
        log.push_back({toGbk(box.text()), toGbk(box.windowTitle())});
        box.button(QMessageBox::Ok)->click();
    });
}

// Gives a null image when the component's widget is not a picture box.
QImage pictureImageOf(const Component& component)
{
    auto* box = qobject_cast<PictureBox*>(detail::widgetFor(component));
    return box ? box->image() : QImage();
}

int pictureRenderCount()
{
    return PictureBox::renderCount();
}

int pictureDecodeCount()
{
    return detail::pictureDecodeCount();
}

bool eventLoopRunning()
{
    return detail::eventLoopRunning();
}

void discardPreparedWindows()
{
    detail::discardPreparedWindows();
}

void destroyAllWindows()
{
    // Kept so that a clean-up called from inside a running loop leaves the flag as it found it.
    const bool wasRunning = detail::eventLoopRunning();
    detail::setEventLoopRunning(false); // no quit rule for a clean-up
    // The list is asked for afresh on each pass; the loop ends only once destroyNow has taken
    // every window off it.
    while (!detail::openWindows().empty())
        detail::destroyNow(*detail::openWindows().front());
    detail::discardPreparedWindows();
    detail::setEventLoopRunning(wasRunning);
    // Carries out the deletions queued with deleteLater now, for all objects, rather than leaving
    // them to a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kousuan::testing
