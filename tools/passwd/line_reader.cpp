#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace kousuan::passwd {
namespace {

constexpr std::size_t kReadSize = 4096;

} // namespace

void wipe(std::string& text)
{
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

LineReader::LineReader(int fd, std::size_t longestLine) : m_fd(fd), m_longestLine(longestLine)
{
    // Room for the longest line and one more read, so the bytes are never moved to a larger block
    // that would leave a copy of them behind.
    m_pending.reserve(longestLine + kReadSize + 2);
}

LineReader::~LineReader()
{
    wipe(m_pending);
}

LineReader::Status LineReader::next(std::string& line)
{
    wipe(line);
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos || m_ended) {
            if (end == std::string::npos && m_pending.empty())
                return Status::End;
            const std::size_t length = end == std::string::npos ? m_pending.size() : end;
            line.assign(m_pending, 0, length);
            // Erasing shifts the rest of the bytes down; the tail left over is wiped.
            const std::size_t taken = std::min(length + 1, m_pending.size());
            std::memmove(m_pending.data(), m_pending.data() + taken, m_pending.size() - taken);
            ::explicit_bzero(m_pending.data() + m_pending.size() - taken, taken);
            m_pending.resize(m_pending.size() - taken);
            if (line.ends_with('\r'))
                line.pop_back();
            return line.size() > m_longestLine ? Status::TooLong : Status::Line;
        }
        if (m_pending.size() > m_longestLine + 1)
            return Status::TooLong;
        char buffer[kReadSize];
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0)
            return errno == EINTR ? Status::Interrupted : Status::Failed;
        if (got == 0)
            m_ended = true;
        m_pending.append(buffer, static_cast<std::size_t>(got));
        ::explicit_bzero(buffer, sizeof buffer);
    }
}

void LineReader::dropPartialLine()
{
    wipe(m_pending);
}

} // namespace kousuan::passwd
