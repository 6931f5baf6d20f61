// Appends graded sheets to a journal file.
//
// The file is made when missing (mode 0600, its folder 0700, neither in another user's folder), and
// one that is there must be a regular file of this user (JournalPlaceProblem);
// one that is there is used only when it is a journal of this version or an older one. A damaged
// file, some other program's database and a journal of a newer version are never written: a write
// that fails leaves the file exactly as it was.
#pragma once

#include "journal/failure.h"
#include "journal/records.h"

#include <filesystem>
#include <memory>
#include <string>

namespace journal {

// The user's journal: $XDG_DATA_HOME/kousuan/journal.sqlite3, else ~/.local/share/kousuan/...; empty
// when no home folder can be found.
std::filesystem::path DefaultJournalFile();

// Why file cannot be this user's own journal under the rules the writer follows, found without making
// or changing anything: its folder is no real folder of this user that only this user may write (the
// words of files/folders.h), or the file is no regular file (a link, a FIFO) or another user's. No
// failure when it may be, also while the folder or the file is not there yet.
Failure JournalPlaceProblem(const std::filesystem::path& file);

class JournalWriter {
public:
    explicit JournalWriter(std::filesystem::path file);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // Opens the journal, making it when missing; writes nothing else. Called again after a failure,
    // it tries again; after a refusal (Failure::refusal) it gives the same refusal at once.
    Failure Open();

    // Writes the sheet and its rows in one transaction, opening the journal first if need be.
    Failure Write(const SheetRecord& sheet);

    const std::filesystem::path& file() const { return m_file; }

private:
    struct Connection;
    std::filesystem::path m_file;
    std::unique_ptr<Connection> m_connection;
    Failure m_refusal; // why the file is not used, once it is refused
};

} // namespace journal
