// What the Qt tests see behind the window operations (toolkit_testing.h).
#include "toolkit/toolkit_testing.h"

#include "toolkit/internal.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <png.h>

#include <deque>

namespace {

// Lets tests look behind the window operations and act inside modal waits. Callbacks for message
// boxes and for dialogs stand in two first-in, first-out queues; queuing one installs an event
// filter on the application, which hands the front callback to the next matching widget shown and
// posts it to run in that widget's wait. The queues and the decode count are process-wide, so what
// one test leaves is seen by the next. Most other functions forward to the toolkit's internals.
int decodes = 0;

} // namespace

// The toolkit's one call into libpng per decoded PNG, counted here (the link option of this library,
// --wrap, sends the programs that link it through this wrapper).
extern "C" {
int __real_png_image_finish_read(png_imagep image, png_const_colorp background, void* buffer, png_int_32 rowStride,
                                 void* colormap);
int __wrap_png_image_finish_read(png_imagep image, png_const_colorp background, void* buffer, png_int_32 rowStride,
                                 void* colormap)
{
    // Counted before libpng runs, so a decode that then fails is counted as well.
    ++decodes;
    return __real_png_image_finish_read(image, background, buffer, rowStride, colormap);
}
}

namespace kousuan::testing {
namespace {

std::deque<std::function<void(QMessageBox&)>> boxCallbacks;
std::deque<std::function<void(Window&)>> dialogCallbacks;

// Sees every widget shown; a message box or a dialog of the toolkit, shown for the first time, gets the
// next callback queued for its kind, run inside its wait.
class ShownWatcher final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || watched->property(kSeen).toBool())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && !boxCallbacks.empty()) {
            // The mark is set only when a callback is taken: a box shown again takes no second
            // one, while a box that found the queue empty can still take one later.
            box->setProperty(kSeen, true);
            auto callback = std::move(boxCallbacks.front());
            boxCallbacks.pop_front();
            // Posted, not called: the show event arrives before the box's wait has begun. With the
            // box as context, Qt drops the call if the box is destroyed first.
            QMetaObject::invokeMethod(box, [box, callback] { callback(*box); }, Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<DialogWidget*>(watched); dialog && !dialogCallbacks.empty()) {
            dialog->setProperty(kSeen, true);
            auto callback = std::move(dialogCallbacks.front());
            dialogCallbacks.pop_front();
            Window* window = &dialog->window();
            QMetaObject::invokeMethod(dialog, [window, callback] { callback(*window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr char kSeen[] = "kousuanTestingSeen";
};

void watchShownWidgets()
{
    static QObject* watcher = nullptr;
    if (!watcher) {
        watcher = new ShownWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
}

} // namespace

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
    // No recursion: the argument is the window's state, which selects another overload.
    return disposalPending(window.state);
}

const std::string& formNameOf(Window& window)
{
    return window.formName;
}

void onNextMessageBox(std::function<void(QMessageBox& box)> callback)
{
    watchShownWidgets();
    boxCallbacks.push_back(std::move(callback));
}

void clearMessageBoxCallbacks()
{
    // Both queues are emptied, dialogs included; a callback already posted to its widget still
    // runs.
    boxCallbacks.clear();
    dialogCallbacks.clear();
}

void onNextDialog(std::function<void(Window& dialog)> callback)
{
    watchShownWidgets();
    dialogCallbacks.push_back(std::move(callback));
}

int queuedMessageBoxCallbacks()
{
    return static_cast<int>(boxCallbacks.size() + dialogCallbacks.size());
}

void acceptNextMessageBox(std::vector<SeenMessage>& log)
{
    onNextMessageBox([&log](QMessageBox& box) {
        // Read before the click, which ends the box's wait. The log is held by reference and must
        // outlive the box.
        log.push_back({toGbk(box.text()), toGbk(box.windowTitle())});
        box.button(QMessageBox::Ok)->click();
    });
}

QImage pictureImageOf(const Component& component)
{
    auto* box = qobject_cast<PictureBox*>(detail::widgetFor(component));
    return box ? box->image() : QImage();
}

int pictureDecodeCount()
{
    return decodes;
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
    // The list is fetched anew on each turn, because destroying a window changes it.
    while (!detail::openWindows().empty())
        detail::destroyNow(*detail::openWindows().front());
    detail::discardPreparedWindows();
    // Carries out pending deleteLater calls now, without waiting for an event loop; it comes last
    // to catch those posted by the steps above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kousuan::testing
