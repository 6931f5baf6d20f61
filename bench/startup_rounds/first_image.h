// Watches an X server, through its RECORD extension, for the first image that a newly connected
// client puts into one of its top-level windows: a core PutImage or an MIT-SHM ShmPutImage into the
// window (or a CopyArea into it, for a client that draws into a pixmap first). That request is the
// moment the window's first picture reaches the display; a client's own paint event comes earlier,
// and the window's mapping earlier still, before anything is drawn.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

class FirstImageWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Opens two connections to the display named by DISPLAY and starts recording the clients that
    // connect from now on. Ends the process with a message when the server lacks RECORD.
    FirstImageWatch();
    ~FirstImageWatch();
    FirstImageWatch(const FirstImageWatch&) = delete;
    FirstImageWatch& operator=(const FirstImageWatch&) = delete;

    // Forgets what earlier clients did; the next client to put an image into a top-level window of
    // its own is the one watched.
    void reset();

    // Waits until an image has been put (returns its moment), until deadline, or until stop() says
    // to give up (the client ended): then nothing.
    template <typename Stop>
    std::optional<Clock::time_point> waitForImage(Clock::time_point deadline, Stop stop)
    {
        while (!m_imageAt && Clock::now() < deadline && !stop())
            pump();
        return m_imageAt;
    }

    // Lets the watched client run on until the moment given, taking what the server records on the way
    // (a round trip every 50 ms, so that the watch itself keeps the server all but idle).
    void idleUntil(Clock::time_point until);

    // Waits until the client that put the image has gone from the server, or until deadline.
    void waitForDeparture(Clock::time_point deadline);

private:
    static void intercepted(XPointer self, XRecordInterceptData* data);
    void take(const XRecordInterceptData& data);
    void pump(); // processes what the server has recorded, waiting for it a little
    static Clock::time_point serverMoment(Time serverTime);

    Display* m_control = nullptr;
    Display* m_data = nullptr;
    XRecordContext m_context = 0;
    int m_shmOpcode = -1; // major opcode of MIT-SHM; -1 when the server has none
    std::uint32_t m_root = 0;
    std::set<std::uint32_t> m_topWindows; // created by clients as children of the root
    std::optional<Clock::time_point> m_imageAt;
    std::optional<XID> m_imageClient; // id_base of the client that put it
    bool m_mapped = false; // a top-level window has been mapped
    bool m_departed = false;
};
