/*
 * Times the first paint in two steps: an application-wide filter spots it and posts an event,
 * whose handler syncs with the display and records the moment that wait() polls for.
 */
#include "on_screen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>

#include <X11/Xlib.h> // last: its macros would clash with Qt's names

namespace {

constexpr QEvent::Type kPainted = QEvent::User;

} // namespace

void waitForDisplay()
{
    // The interface is there on every platform; only xcb has a display behind it.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // False keeps the events already queued.
    if (Display* display = x11 ? x11->display() : nullptr)
        XSync(display, False);
}

NextPaint::NextPaint()
{
    QCoreApplication::instance()->installEventFilter(this);
}

NextPaint::~NextPaint()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

std::optional<NextPaint::Clock::time_point> NextPaint::wait()
{
    const QDeadlineTimer deadline(5000);
    while (!m_onScreen && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return m_onScreen;
}

bool NextPaint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && !m_seen && event->type() == QEvent::Paint) {
        m_seen = true;
        // Posted, not handled here: a filter runs before the widget gets its paint event, so
        // nothing is drawn yet.
        QCoreApplication::postEvent(this, new QEvent(kPainted), Qt::HighEventPriority);
    }
    // True would swallow the paint.
    return false;
}

bool NextPaint::event(QEvent* event)
{
    if (event->type() != kPainted)
        return QObject::event(event);
    // The clock is read after the round trip, so the moment includes the server's work.
    waitForDisplay();
    m_onScreen = Clock::now();
    return true;
}
