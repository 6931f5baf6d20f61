// Reading journals, for kousuan-report: the sheets a filter selects, their rows, the mistakes by
// question kind, and the deletion of what a parent wants forgotten.
//
// A journal is opened read-only and nothing is made or changed by reading it. A journal of a newer
// version is read as far as the columns of this version go; only ForgetSheets refuses it.
#pragma once

#include "journal/failure.h"
#include "journal/records.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace journal {

// Which sheets to read; every part that is set must match. Dates are YYYY-MM-DD on the sheet's own
// clock (the date of its graded_at), both ends included.
struct Filter {
    std::optional<std::string> account;
    std::optional<engine::Level> level;
    std::optional<std::string> since;
    std::optional<std::string> until;
};

struct StoredSheet {
    std::int64_t id = 0;     // its key in its own journal
    std::string run;
    std::string account;
    StoredLevel level;
    int sheet = 0;
    std::string shownAt;
    std::string gradedAt;
    int right = 0;
    int wrong = 0;
    std::int64_t gradedMs = 0; // graded_at as milliseconds since 1970 (0 when unreadable)
    double seconds = 0;        // from shown_at to graded_at (0 when unreadable)
};

struct StoredRow {
    int row = 0;
    std::string question;
    StoredKind kind;
    StoredForm form;
    std::int32_t answerFirst = 0;
    std::int32_t answerSecond = 0;
    std::string typedFirst;
    std::string typedSecond;
    bool secondShown = false;
    bool right = false;
};

struct KindTally {
    StoredKind kind;
    std::int64_t rows = 0;
    std::int64_t wrong = 0;
};

struct WrongRow {
    StoredSheet sheet;
    StoredRow row;
};

class JournalReader {
public:
    // Opens an existing journal into reader; a failure when the file is missing, damaged or no
    // journal.
    static Failure Open(const std::filesystem::path& file, std::unique_ptr<JournalReader>& reader);
    ~JournalReader();

    int version() const { return m_version; }

    // The selected sheets in the order they were written, added to sheets.
    Failure Sheets(const Filter& filter, std::vector<StoredSheet>& sheets);

    // The rows of one sheet, in row order, added to rows.
    Failure Rows(std::int64_t sheetId, std::vector<StoredRow>& rows);

    // Rows and wrong rows of the selected sheets by kind, added to the tallies there are.
    Failure KindTallies(const Filter& filter, std::vector<KindTally>& tallies);

    // The last limit wrong rows of the selected sheets, the latest first, added to rows.
    Failure LatestWrong(const Filter& filter, int limit, std::vector<WrongRow>& rows);

private:
    struct Handles;
    explicit JournalReader(std::unique_ptr<Handles> handles, int version);
    std::unique_ptr<Handles> m_handles;
    int m_version = 0;
};

// Counts the sheets of file that filter selects and, when remove, deletes them with their rows and
// what of them waits for a class (outbox.h), in one transaction, overwriting what they held. sent,
// when given, is how many of them were on the class server already: deleting them here leaves those
// copies there. A journal with no sheets yet counts 0. A failure (and counts of 0) when the file is
// missing or cannot be read or, for remove, written (a newer journal is never written).
Failure ForgetSheets(const std::filesystem::path& file, const Filter& filter, bool remove, std::int64_t& count,
                     std::int64_t* sent = nullptr);

} // namespace journal
