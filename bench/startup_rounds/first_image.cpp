#include "first_image.h"

#include <X11/Xproto.h>
#include <X11/extensions/shmproto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <poll.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "startup_rounds: %s\n", what);
    std::exit(1);
}

// A request as the server received it: 32-bit words, in the client's byte order. A request longer
// than 2^18 bytes (BIG-REQUESTS) has 0 in its length field and its real length in the next word,
// which moves every later field by one word.
class Request {
public:
    explicit Request(const XRecordInterceptData& data)
        : m_bytes(data.data), m_size(std::size_t{data.data_len} * 4), m_swapped(data.client_swapped)
    {
        if (m_size >= 4 && m_bytes[2] == 0 && m_bytes[3] == 0)
            m_shift = 4;
    }

    int major() const { return m_size > 0 ? m_bytes[0] : -1; }
    int minor() const { return m_size > 1 ? m_bytes[1] : -1; }

    // The 32-bit field at this byte offset of the request's fixed part (as the protocol gives it).
    std::uint32_t word(std::size_t offset) const
    {
        offset += offset >= 4 ? m_shift : 0;
        if (offset + 4 > m_size)
            return 0;
        std::uint32_t value = 0;
        std::memcpy(&value, m_bytes + offset, 4);
        return m_swapped ? __builtin_bswap32(value) : value;
    }

private:
    const unsigned char* m_bytes;
    std::size_t m_size;
    bool m_swapped;
    std::size_t m_shift = 0;
};

XRecordRange* requestRange(int major)
{
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        fail("no memory for a RECORD range");
    range->core_requests.first = range->core_requests.last = static_cast<unsigned char>(major);
    return range;
}

} // namespace

FirstImageWatch::FirstImageWatch()
{
    m_control = XOpenDisplay(nullptr);
    m_data = XOpenDisplay(nullptr);
    if (!m_control || !m_data)
        fail("cannot open the display in DISPLAY");
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(m_control, &major, &minor))
        fail("the X server has no RECORD extension");
    int event = 0, error = 0;
    if (!XQueryExtension(m_control, "MIT-SHM", &m_shmOpcode, &event, &error))
        m_shmOpcode = -1;
    m_root = static_cast<std::uint32_t>(DefaultRootWindow(m_control));

    XRecordRange* ranges[5] = {requestRange(X_CreateWindow), requestRange(X_MapWindow), requestRange(X_PutImage),
                               requestRange(X_CopyArea)};
    int count = 4;
    ranges[0]->client_died = True;
    if (m_shmOpcode > 0) {
        XRecordRange* shm = XRecordAllocRange();
        if (!shm)
            fail("no memory for a RECORD range");
        shm->ext_requests.ext_major.first = shm->ext_requests.ext_major.last = static_cast<unsigned char>(m_shmOpcode);
        shm->ext_requests.ext_minor.first = shm->ext_requests.ext_minor.last = X_ShmPutImage;
        ranges[count++] = shm;
    }
    XRecordClientSpec clients = XRecordFutureClients;
    m_context = XRecordCreateContext(m_control, XRecordFromClientTime, &clients, 1, ranges, count);
    for (int i = 0; i < count; ++i)
        XFree(ranges[i]);
    if (!m_context)
        fail("cannot make a RECORD context");
    XSync(m_control, False);
    if (!XRecordEnableContextAsync(m_data, m_context, &FirstImageWatch::intercepted, reinterpret_cast<XPointer>(this)))
        fail("cannot start recording");
}

FirstImageWatch::~FirstImageWatch()
{
    XRecordDisableContext(m_control, m_context);
    XRecordFreeContext(m_control, m_context);
    XSync(m_control, False);
    XCloseDisplay(m_data);
    XCloseDisplay(m_control);
}

void FirstImageWatch::reset()
{
    m_topWindows.clear();
    m_imageAt.reset();
    m_imageClient.reset();
    m_mapped = false;
    m_departed = false;
}

void FirstImageWatch::idleUntil(Clock::time_point until)
{
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
        XSync(m_control, False);
        XRecordProcessReplies(m_data);
    }
}

void FirstImageWatch::waitForDeparture(Clock::time_point deadline)
{
    while (m_imageClient && !m_departed && Clock::now() < deadline)
        pump();
}

void FirstImageWatch::pump()
{
    // The server keeps what it records until it next writes to some client, and a client that has
    // just put its image may ask for nothing more: a round trip of our own makes it write. Once a
    // window is on the screen its image is near, and the round trips follow one another, so that
    // the client is stopped within a round trip of its image (its memory is read then); before
    // that, one a millisecond.
    const int timeoutMs = m_mapped ? 0 : 1;
    XSync(m_control, False);
    XRecordProcessReplies(m_data); // whatever has already arrived, before waiting for more
    pollfd descriptor{ConnectionNumber(m_data), POLLIN, 0};
    if (poll(&descriptor, 1, timeoutMs) > 0)
        XRecordProcessReplies(m_data);
}

// The server stamps each recorded request with its own clock, CLOCK_MONOTONIC in whole
// milliseconds (the clock of steady_clock): the moment it took the request is that millisecond
// plus half of one, however late the record reached us.
FirstImageWatch::Clock::time_point FirstImageWatch::serverMoment(Time serverTime)
{
    using Milliseconds = std::chrono::duration<double, std::milli>;
    const auto now = std::chrono::floor<std::chrono::milliseconds>(Clock::now().time_since_epoch());
    const auto lag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.count()) - serverTime);
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(Milliseconds(now.count() - double(lag) + 0.5)));
}

void FirstImageWatch::intercepted(XPointer self, XRecordInterceptData* data)
{
    reinterpret_cast<FirstImageWatch*>(self)->take(*data);
    XRecordFreeData(data);
}

void FirstImageWatch::take(const XRecordInterceptData& data)
{
    if (data.category == XRecordClientDied) {
        if (m_imageClient && data.id_base == *m_imageClient)
            m_departed = true;
        return;
    }
    if (data.category != XRecordFromClient || m_imageAt)
        return;
    const Request request(data);
    std::uint32_t target = 0;
    switch (request.major()) {
    case X_CreateWindow: // wid at 4, parent at 8
        if (request.word(8) == m_root)
            m_topWindows.insert(request.word(4));
        return;
    case X_MapWindow: // window at 4
        m_mapped = m_mapped || m_topWindows.count(request.word(4));
        return;
    case X_PutImage: // drawable at 4
        target = request.word(4);
        break;
    case X_CopyArea: // source at 4, destination at 8
        target = request.word(8);
        break;
    default:
        if (request.major() == m_shmOpcode && request.minor() == X_ShmPutImage) // drawable at 4
            target = request.word(4);
        break;
    }
    if (target != 0 && m_topWindows.count(target)) {
        m_imageAt = serverMoment(data.server_time);
        m_imageClient = data.id_base;
    }
}
