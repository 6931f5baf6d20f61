// Sending the outbox of a journal (journal/outbox.h) to the class server of the join text.
//
// A pass sends what waits in batches, one transaction each, through kousuan.add_sheet, which keys a
// sheet on the class and the child of the login, the run's random id and the sheet's number: a sheet
// sent twice (a pass killed after the server's commit, two instances of the program, a send of the
// background sender beside the program's own) is there once. A sheet the server refuses for what it
// holds (SQLSTATE classes 22 and 23) is set aside alone: the batch is then rolled back and sent again
// with a savepoint before each sheet, and goes on without it. Texts are sent as valid UTF-8 (a byte
// that is none is sent as U+FFFD), typed texts longer than 200 characters cut to 200 and marked as cut.
//
// The Sender runs passes on a thread of its own: when woken (a sheet was recorded, the program
// started), and after a failure again with a growing pause on the monotonic clock. It holds no
// connection between passes, says on standard error why a pass failed once for each kind of failure,
// and stops within 50 ms.
#pragma once

#include "class/connection.h"
#include "class/deadline.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kousuan::classroom {

// Why a pass ended before nothing waited.
enum class Trouble {
    None,
    NotJoined,      // no join text: nothing is sent
    JoinText,       // the join text cannot be read
    Journal,        // the journal's outbox cannot be read or written
    Unreachable,    // no connection: no such host, refused, down, lost
    KeyRefused,     // the server does not take the key (28P01, 28000): the child removed or rekeyed
    TooManyClients, // 53300
    ServerTrouble,  // the server failed otherwise (a full disk, a restart, ...): tried again later
    TimedOut,       // the deadline came first
    Woken,          // given up at once: the program ends
    TooOld,         // the server's schema is newer than this program knows
};

struct SendReport {
    int sent = 0;              // added now, or there already
    int setAside = 0;          // refused for their content in this pass
    std::int64_t waiting = 0;  // still waiting after the pass (-1: unknown)
    Trouble trouble = Trouble::None;
    std::string reason;        // Chinese, with the server's or the system's words; empty with None
};

// One pass: sends what waits in journal to the server of text, within limits.
SendReport sendWaiting(const std::filesystem::path& journal, const ConnectionText& text, const Limits& limits);

class Sender {
public:
    // The join text; nullopt when the account has joined no class (*why empty) or the text cannot be
    // read (*why says why). Asked on the sender's thread before each pass.
    using JoinText = std::function<std::optional<ConnectionText>(std::string* why)>;
    using JournalFile = std::function<std::filesystem::path()>;
    using Complaint = std::function<void(const std::string& line)>; // by default standard error

    Sender(JournalFile journal, JoinText join, Complaint complain = {});
    ~Sender(); // stop()
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Something may wait: a pass is made now, or right after the one in flight. The thread is made
    // at the first call.
    void wake();

    // Ends the thread within 50 ms, giving up a pass in flight. True when sheets may still wait:
    // the last pass left some, was given up, or a wake came after it.
    bool stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace kousuan::classroom
