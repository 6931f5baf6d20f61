/*
 * Answers questions about graded sheets from journals read through one reader per file, or from
 * sheets already held in memory. Open or Load comes first and decides which; the queries then test
 * m_loaded and either walk the sorted memory or ask the readers, merging where several answer. A
 * reader that fails is dropped and noted, and the query returns false, so that the caller can
 * repeat it on the journals that are left.
 */
#include "report/journals.h"

#include <algorithm>

namespace report {

std::string UnreadableMessage(const std::filesystem::path& file, const std::string& why)
{
    return "无法读取练习记录 " + file.string() + "：" + why;
}

bool Selects(const journal::Filter& filter, const journal::StoredSheet& sheet)
{
    // The first ten characters are the day, year first, so comparing the texts compares the days.
    // Both ends count: a sheet graded on the day of until is still selected.
    const std::string day = sheet.gradedAt.substr(0, 10);
    return (!filter.account || sheet.account == *filter.account) &&
           (!filter.level || sheet.level.text() == journal::StoredLevelName(*filter.level)) &&
           (!filter.since || day >= *filter.since) && (!filter.until || day <= *filter.until);
}

void Journals::Load(std::string source, std::vector<LoadedSheet> sheets)
{
    m_files = {std::move(source)};
    m_readers.clear();
    m_loaded = true;
    m_sheets = std::move(sheets);
    // Sorting comes before the loop below, which stores positions in m_sheets; sorting afterwards
    // would leave those pointing at other sheets.
    std::stable_sort(m_sheets.begin(), m_sheets.end(), [](const LoadedSheet& a, const LoadedSheet& b) {
        return a.stored.gradedMs < b.stored.gradedMs;
    });
    m_byAccount.clear();
    for (std::size_t i = 0; i < m_sheets.size(); ++i) {
        // The id becomes the sheet's position, which Rows uses as an index: the third oldest sheet
        // gets 2.
        m_sheets[i].stored.id = static_cast<std::int64_t>(i);
        m_byAccount[m_sheets[i].stored.account].push_back(i);
    }
}

// Applies the account alone, through the index, so callers still run Selects for level and dates.
// Both branches give the oldest first, and the pointers hold only until m_sheets changes.
std::vector<const LoadedSheet*> Journals::Loaded(const journal::Filter& filter) const
{
    std::vector<const LoadedSheet*> loaded;
    if (filter.account) {
        if (const auto account = m_byAccount.find(*filter.account); account != m_byAccount.end()) {
            for (const std::size_t i : account->second)
                loaded.push_back(&m_sheets[i]);
        }
    } else {
        for (const LoadedSheet& sheet : m_sheets)
            loaded.push_back(&sheet);
    }
    return loaded;
}

std::string Journals::Failed(std::size_t journal, const journal::Failure& failure, bool opening)
{
    // The slot is emptied but not erased, because Sheet::journal and Unreadable::journal are
    // positions shared with m_files.
    m_readers[journal].reset(); // read as empty from now on
    m_unreadable.push_back({journal, failure, opening});
    return Message(m_unreadable.back());
}

std::string Journals::Message(const Unreadable& unreadable) const
{
    std::string message = UnreadableMessage(m_files[unreadable.journal], unreadable.failure.message);
    // What makes the file no journal to read as it is opened (a damaged file, another program's) also
    // keeps the program from writing it; a value found wrong later does not.
    const auto kind = unreadable.failure.kind;
    if (m_ownJournal && unreadable.opening &&
        (kind == journal::Failure::Kind::Damaged || kind == journal::Failure::Kind::NotOurs))
        message += "；新做的练习不会记下来。要开始新的练习记录，请把这个文件移到别处（或改名），再启动口算："
                   "下一次提交时就会建立新的记录";
    return message;
}

// Stops at the first failure, and what earlier readers already delivered stays in the caller's
// containers, so a repeat must begin with empty ones. Each failure empties a slot, which bounds
// the number of repeats by the number of journals.
template <typename Read>
bool Journals::ReadEach(std::string* error, Read read)
{
    for (std::size_t i = 0; i < m_readers.size(); ++i) {
        if (!m_readers[i])
            continue;
        if (const journal::Failure failure = read(*m_readers[i], i)) {
            const std::string message = Failed(i, failure, false);
            if (error)
                *error = message;
            return false;
        }
    }
    return true;
}

// True while at least one file did not fail: with two files and one damaged, 1 < 2 holds. The
// user's own journal, when it does not exist yet, counts as readable and empty. Only the first
// failure goes to *error; m_unreadable keeps them all.
bool Journals::Open(std::vector<std::filesystem::path> files, bool ownJournal, std::string* error)
{
    m_files = std::move(files);
    m_ownJournal = ownJournal;
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        m_readers.emplace_back();
        std::error_code missing;
        if (ownJournal && !std::filesystem::exists(m_files[i], missing))
            continue; // no sheet has been graded yet
        if (const journal::Failure failure = journal::JournalReader::Open(m_files[i], m_readers[i])) {
            const std::string message = Failed(i, failure, true);
            if (error && error->empty())
                *error = message;
        }
    }
    return m_unreadable.size() < m_files.size();
}

bool Journals::Sheets(const journal::Filter& filter, std::vector<Sheet>& sheets, std::string* error)
{
    if (m_loaded) {
        for (const LoadedSheet* loaded : Loaded(filter)) {
            if (Selects(filter, loaded->stored))
                sheets.push_back({loaded->stored, 0});
        }
        return true;
    }
    std::vector<journal::StoredSheet> stored;
    const bool read = ReadEach(error, [&](journal::JournalReader& reader, std::size_t i) {
        stored.clear();
        if (journal::Failure failure = reader.Sheets(filter, stored))
            return failure;
        // The journal's position travels with the sheet, since Rows needs it to choose the reader
        // that the id belongs to.
        for (auto& sheet : stored)
            sheets.push_back({std::move(sheet), i});
        return journal::Failure{};
    });
    if (!read)
        return false;
    // Each journal is in the order of its writing; merged, the time of grading decides, and two
    // sheets of the same moment keep their journals' order.
    std::stable_sort(sheets.begin(), sheets.end(),
                     [](const Sheet& a, const Sheet& b) { return a.stored.gradedMs < b.stored.gradedMs; });
    return true;
}

bool Journals::KindTallies(const journal::Filter& filter, std::vector<journal::KindTally>& tallies,
                           std::string* error)
{
    tallies.clear();
    // Every kind gets an entry at the position of its enum value, even with no rows, so add can
    // index by kind. Tallies from several journals sum up: 10 rows with 2 wrong and 5 with 1 wrong
    // give 15 and 3.
    for (int k = 0; k < journal::kQuestionKinds; ++k)
        tallies.push_back({static_cast<journal::QuestionKind>(k), 0, 0});
    const auto add = [&](const journal::KindTally& tally) {
        const auto& kind = tally.kind.known();
        if (!kind)
            return; // a kind of a later version
        tallies[static_cast<std::size_t>(*kind)].rows += tally.rows;
        tallies[static_cast<std::size_t>(*kind)].wrong += tally.wrong;
    };
    if (m_loaded) {
        for (const LoadedSheet* loaded : Loaded(filter)) {
            if (!Selects(filter, loaded->stored))
                continue;
            for (const journal::StoredRow& row : loaded->rows)
                add({row.kind, 1, row.right ? 0 : 1});
        }
        return true;
    }
    std::vector<journal::KindTally> found;
    return ReadEach(error, [&](journal::JournalReader& reader, std::size_t) {
        found.clear();
        if (journal::Failure failure = reader.KindTallies(filter, found))
            return failure;
        for (const auto& tally : found)
            add(tally);
        return journal::Failure{};
    });
}

bool Journals::LatestWrong(const journal::Filter& filter, int limit, std::vector<journal::WrongRow>& rows,
                           std::string* error)
{
    if (m_loaded) {
        // The latest sheet first, each sheet's rows in their order, as a journal gives them.
        const std::vector<const LoadedSheet*> loaded = Loaded(filter);
        for (auto sheet = loaded.rbegin(); sheet != loaded.rend() && rows.size() < static_cast<std::size_t>(limit);
             ++sheet) {
            if (!Selects(filter, (*sheet)->stored))
                continue;
            for (const journal::StoredRow& row : (*sheet)->rows) {
                // The limit is tested per row as well, because one sheet can overrun it: with a
                // limit of 10 and 8 rows collected, a sheet with 5 wrong rows adds 2.
                if (!row.right && rows.size() < static_cast<std::size_t>(limit))
                    rows.push_back({(*sheet)->stored, row});
            }
        }
        return true;
    }
    // Each reader is asked for the full limit, since the latest mistakes may all lie in one
    // journal. Two journals giving 10 each make 20 rows, which are sorted latest first and cut to
    // 10.
    const bool read = ReadEach(error, [&](journal::JournalReader& reader, std::size_t) {
        return reader.LatestWrong(filter, limit, rows);
    });
    if (!read)
        return false;
    std::stable_sort(rows.begin(), rows.end(), [](const journal::WrongRow& a, const journal::WrongRow& b) {
        return a.sheet.gradedMs > b.sheet.gradedMs;
    });
    if (rows.size() > static_cast<std::size_t>(limit))
        rows.resize(static_cast<std::size_t>(limit));
    return true;
}

bool Journals::Rows(const Sheet& sheet, std::vector<journal::StoredRow>& rows, std::string* error)
{
    rows.clear();
    if (m_loaded) {
        const auto index = static_cast<std::size_t>(sheet.stored.id);
        // An id outside m_sheets leaves rows empty and still succeeds; a negative one turns into a
        // huge index and fails the same test.
        if (index < m_sheets.size())
            rows = m_sheets[index].rows;
        return true;
    }
    // A journal dropped after its sheets were listed gives no rows and no second failure.
    if (!m_readers[sheet.journal])
        return true;
    if (const journal::Failure failure = m_readers[sheet.journal]->Rows(sheet.stored.id, rows)) {
        const std::string message = Failed(sheet.journal, failure, false);
        if (error)
            *error = message;
        return false;
    }
    return true;
}

} // namespace report
