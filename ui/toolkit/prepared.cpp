// Windows made ahead of their opening (PrepareWindow in toolkit.h). A window made ahead is the very
// window OpenWindow would make: the controls of its form in their stored state, none shown yet, and
// nothing of it touched by a handler; OpenWindow takes it over before it runs the created handler.
#include "toolkit/internal.h"

#include <QBackingStore>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace kousuan {
namespace {

struct PreparedWindow {
    const Form* form; // the very form object, not only its name: a test's form of the same name differs
    Window* window;
};

std::vector<PreparedWindow> preparedWindows;

} // namespace

void PrepareWindow(const Form& form)
{
    if (form.outerWidth <= 0 || form.outerHeight <= 0)
        return; // OpenWindow reports it, when the window opens
    if (std::any_of(preparedWindows.begin(), preparedWindows.end(),
                    [&](const PreparedWindow& prepared) { return prepared.form == &form; }))
        return;
    Window* window = detail::makeWindow(form);
    preparedWindows.push_back({&form, window});
    // Its window on the display, and the image Qt paints it into, made now rather than when it is
    // shown. The image is filled once: a new image's memory is given to the process page by page at
    // its first write, a millisecond of page faults at the first paint of a quiz window.
    QWidget* widget = window->widget;
    widget->winId();
    if (QBackingStore* image = widget->backingStore()) {
        const QRect all(QPoint(0, 0), widget->size());
        image->resize(all.size());
        image->beginPaint(all);
        if (QPaintDevice* device = image->paintDevice()) {
            QPainter painter(device);
            painter.fillRect(all, widget->palette().window());
        }
        image->endPaint(); // not flushed: nothing of it reaches the screen
    }
}

Window* detail::takePreparedWindow(const Form& form)
{
    const auto found = std::find_if(preparedWindows.begin(), preparedWindows.end(),
                                    [&](const PreparedWindow& prepared) { return prepared.form == &form; });
    if (found == preparedWindows.end())
        return nullptr;
    Window* window = found->window;
    preparedWindows.erase(found);
    return window;
}

void detail::discardPreparedWindows()
{
    for (const PreparedWindow& prepared : std::exchange(preparedWindows, {})) {
        prepared.window->destroyed = true; // never open: no quit rule to check on its deletion
        delete prepared.window->widget;
    }
}

} // namespace kousuan
