// What waits for the class server. A sheet graded while the user's account is joined to a class is
// recorded with a row of its own in the journal's outbox, in the transaction that records the sheet;
// the sender (class/sending.h) reads what waits, sends it, and marks it sent, or sets aside a sheet
// the server refuses for what it holds.
//
// The outbox has a connection of its own, made on the sender's thread, and every call is one short
// transaction that is never held across a wait on the network: the window's writer, which gives up
// after 200 ms when the file is busy, never loses a sheet to a send. The outbox never makes a
// journal and never writes one this build would not write (writer.h).
#pragma once

#include "journal/failure.h"
#include "journal/records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace journal {

// A sheet of the outbox, as the sender needs it.
struct OutgoingSheet {
    std::int64_t id = 0; // the sheet's id in the journal
    SheetRecord sheet;   // as recorded, rows and the run's random id included
};

// A sheet the server refused for what it holds: it is kept, and never sent again.
struct SetAsideSheet {
    std::int64_t id = 0;
    std::string gradedAt;
    StoredLevel level;
    int sheet = 0;       // its number in its run
    std::string reason;  // the server's words
};

struct OutboxSummary {
    std::int64_t sent = 0;
    std::int64_t waiting = 0;
    std::vector<SetAsideSheet> setAside; // oldest first
};

class Outbox {
public:
    explicit Outbox(std::filesystem::path journal);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Opens the journal that is there; a journal that is missing, or has no outbox yet, holds nothing
    // that waits (no failure). Called again after a failure, it tries again.
    Failure Open();

    // Up to limit waiting sheets, oldest first, with their rows.
    Failure Waiting(int limit, std::vector<OutgoingSheet>& sheets);
    // The sheets are on the server (added now, or found there already).
    Failure MarkSent(const std::vector<std::int64_t>& ids);
    // The server refused the sheet for its content: kept with the reason, never sent again.
    Failure SetAside(std::int64_t id, const std::string& reason);
    Failure Summary(OutboxSummary& summary);

    // Asked while a call waits for a busy file (up to 200 ms): true ends the wait at once, and the
    // call fails as for a busy file. For a sender that must stop within a few milliseconds.
    void SetGiveUp(std::function<bool()> giveUp);

    const std::filesystem::path& file() const { return m_file; }

private:
    struct Connection;
    std::filesystem::path m_file;
    std::unique_ptr<Connection> m_connection;
    std::function<bool()> m_giveUp;
};

// A new random run id: 128 bits from the system's random source, as a UUID text (8-4-4-4-12
// lowercase hexadecimal digits, the version and variant bits of a random UUID set). Empty only when
// the system gives no random bytes at all.
std::string NewRunId();

} // namespace journal
