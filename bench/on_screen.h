// When what a click changed is on screen, for window_bench: the moment the first paint after the
// click has been put on screen, and on xcb also taken by the X server.
#pragma once

#include <QObject>

#include <chrono>
#include <optional>

class QEvent;

// On xcb: a round trip to the X server, so that it has carried out every request the program has
// sent, the image of the last paint included. On a platform without a display server, nothing.
void waitForDisplay();

// The moment the first paint after it is made, of any widget, is on screen (on xcb: taken by the X
// server). Qt paints every widget due for painting and puts the window's image on screen within the
// one event that brings the first paint event; an event posted then with the highest priority is
// handled right after it, before anything else that is queued (such as the old window's deletion).
class NextPaint : public QObject {
public:
    NextPaint();
    ~NextPaint() override;
    Q_DISABLE_COPY_MOVE(NextPaint)

    using Clock = std::chrono::steady_clock;

    // Runs the event loop until then (and on through what was queued meanwhile); null when no paint
    // came within five seconds.
    std::optional<Clock::time_point> wait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_seen = false;
    std::optional<Clock::time_point> m_onScreen;
};
