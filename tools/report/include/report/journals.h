// The journals a report reads, merged: the selected sheets of all of them, oldest first, the
// mistakes by question kind, the latest wrong answers, and each sheet's rows on demand.
#pragma once

#include "journal/reader.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace report {

// A sheet with its rows, read whole from elsewhere than a journal file (the class server).
struct LoadedSheet {
    journal::StoredSheet stored;
    std::vector<journal::StoredRow> rows; // in row order
};

// A sheet of one of the journals.
struct Sheet {
    journal::StoredSheet stored;
    std::size_t journal = 0; // index into Journals::files()
};

class Journals {
public:
    // Opens every file; ownJournal when it is the user's own journal (missing, it reads as empty).
    // A file that cannot be read is left out and is among unreadable(), *error naming the first; false
    // when none can be read.
    bool Open(std::vector<std::filesystem::path> files, bool ownJournal, std::string* error);

    // Each reading below is false, with *error naming the file, when a journal cannot be read: that
    // journal is then left out (reading as empty) and is among unreadable(), and whatever was read is
    // to be read again, from the journals that are left.

    // The selected sheets of all journals by the time they were graded, oldest first.
    bool Sheets(const journal::Filter& filter, std::vector<Sheet>& sheets, std::string* error);

    // Rows and wrong rows per kind over all journals, in the order of journal::QuestionKind.
    bool KindTallies(const journal::Filter& filter, std::vector<journal::KindTally>& tallies, std::string* error);

    // The latest limit wrong rows over all journals, the latest first.
    bool LatestWrong(const journal::Filter& filter, int limit, std::vector<journal::WrongRow>& rows,
                     std::string* error);

    bool Rows(const Sheet& sheet, std::vector<journal::StoredRow>& rows, std::string* error);

    // Reads sheets instead of journal files; source names them in messages. The sheets are
    // selected here as a journal selects its own.
    void Load(std::string source, std::vector<LoadedSheet> sheets);

    const std::vector<std::filesystem::path>& files() const { return m_files; }

    struct Unreadable {
        std::size_t journal = 0; // index into files()
        journal::Failure failure;
        bool opening = false; // it failed as it was opened, not in reading what it holds
    };
    // The journals left out, in the order they failed.
    const std::vector<Unreadable>& unreadable() const { return m_unreadable; }
    // Whether some journal is still read.
    bool anyLeft() const { return m_unreadable.size() < m_files.size(); }

    // "无法读取练习记录 FILE：why"; for the user's own journal, damaged or no journal, also that new
    // sheets are not kept and how to start a new journal.
    std::string Message(const Unreadable& unreadable) const;

private:
    std::string Failed(std::size_t journal, const journal::Failure& failure, bool opening);
    // Asks every open journal in turn, read(reader, index) giving its failure; false, with *error
    // naming the journal, at the first that fails (which is then left out).
    template <typename Read>
    bool ReadEach(std::string* error, Read read);
    // The loaded sheets filter may select, oldest first: with an account, that account's alone.
    std::vector<const LoadedSheet*> Loaded(const journal::Filter& filter) const;

    std::vector<std::filesystem::path> m_files;
    bool m_ownJournal = false;
    std::vector<Unreadable> m_unreadable;
    std::vector<std::unique_ptr<journal::JournalReader>> m_readers; // null for a missing own journal
    bool m_loaded = false;
    std::vector<LoadedSheet> m_sheets; // when loaded, oldest first; StoredSheet::id is the index here
    std::map<std::string, std::vector<std::size_t>> m_byAccount; // when loaded, each account's sheets
};

// Whether filter selects sheet, as a journal's own selection does (the dates are those of graded_at).
bool Selects(const journal::Filter& filter, const journal::StoredSheet& sheet);

// "无法读取练习记录 FILE：why".
std::string UnreadableMessage(const std::filesystem::path& file, const std::string& why);

} // namespace report
