// The journals a report reads, merged: the selected sheets of all of them, oldest first, the
// mistakes by question kind, the latest wrong answers, and each sheet's rows on demand.
#pragma once

#include "journal/reader.h"

#include <filesystem>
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
    // Opens every file; the user's own journal when files is empty (missing, it reads as empty).
    // False with *error naming the file that cannot be read.
    bool Open(std::vector<std::filesystem::path> files, bool ownJournal, std::string* error);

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

private:
    std::string Failed(std::size_t journal, const std::string& why) const;
    // Asks every open journal in turn, read(reader, index) giving its failure; false, with *error
    // naming the journal, at the first that fails.
    template <typename Read>
    bool ReadEach(std::string* error, Read read);

    std::vector<std::filesystem::path> m_files;
    std::vector<std::unique_ptr<journal::JournalReader>> m_readers; // null for a missing own journal
    bool m_loaded = false;
    std::vector<LoadedSheet> m_sheets; // when loaded, oldest first; StoredSheet::id is the index here
};

// Whether filter selects sheet, as a journal's own selection does (the dates are those of graded_at).
bool Selects(const journal::Filter& filter, const journal::StoredSheet& sheet);

// "无法读取练习记录 FILE：why".
std::string UnreadableMessage(const std::filesystem::path& file, const std::string& why);

} // namespace report
