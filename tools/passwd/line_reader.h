// Lines of kousuan-passwd's input, from a pipe or a terminal, read straight from the descriptor so
// that a terminal's echo can be switched around each line and a signal can stop the reading.
#pragma once

#include <cstddef>
#include <string>

namespace kousuan::passwd {

class LineReader {
public:
    enum class Status {
        Line,        // a line, without its "\n" or "\r\n"; the last one may lack it
        End,         // nothing more to read
        TooLong,     // more than the longest line before its end: the rest is not read
        Interrupted, // a signal came first; what was read of the line is kept for the next call
        Failed,      // reading failed (errno tells why)
    };

    LineReader(int fd, std::size_t longestLine);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    Status next(std::string& line);
    // Forgets what was read of the current line, as when a prompt starts again.
    void dropPartialLine();

private:
    int m_fd;
    std::size_t m_longestLine;
    std::string m_pending; // read but not handed out yet: passwords among it, wiped when done
    bool m_ended = false;
};

// Overwrites a text's bytes before it goes, so that a password does not linger in freed memory.
void wipe(std::string& text);

} // namespace kousuan::passwd
