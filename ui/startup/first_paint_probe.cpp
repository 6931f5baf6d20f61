#include "startup/first_paint_probe.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace kousuan {
namespace {

// Sees every event of the application; on the first paint event of a top-level window it queues
// the end of the process. The queued call runs once the whole window (its children included) has
// been painted and flushed, since Qt paints a window's tree within one event.
class FirstPaintProbe final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            seen_ = true;
            QMetaObject::invokeMethod(this, &FirstPaintProbe::finish, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void finish()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "first-paint peak-rss-kb=%ld\n", usage.ru_maxrss);
        std::fflush(stderr);
        std::_Exit(0); // the measurement ends here: no tear-down
    }

    bool seen_ = false;
};

} // namespace

void InstallFirstPaintProbe(QApplication& application)
{
    if (!std::getenv("KOUSUAN_EXIT_AT_FIRST_PAINT"))
        return;
    application.installEventFilter(new FirstPaintProbe(&application));
}

} // namespace kousuan
