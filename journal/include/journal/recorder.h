// One run of the program as the journal sees it. The windows tell it about the login, every sheet
// they show and every grading; each grading is written at once (writer.h), so a sheet graded just
// before the program is killed is kept.
//
// Nothing here may stand in a child's way: the journal is opened on a thread of its own when the first
// sheet is shown, so no window waits for the file to be opened or made, and a grading costs one short
// transaction. A journal that cannot be used costs the run one line on standard error per grading
// and nothing else; for a file that is refused for good, the reason is in the first of them only.
#pragma once

#include "journal/records.h"
#include "journal/writer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace journal {

// What was typed into one row and how it was graded.
struct TypedAnswer {
    std::string first;       // the answer box (UTF-8)
    std::string second;      // the second box (UTF-8)
    bool secondShown = false;
    bool right = false;
};

class Recorder {
public:
    // Receives each line that says why a sheet was not recorded; by default standard error.
    using Complaint = std::function<void(const std::string& line)>;
    // Gives the journal's file. It is asked on the journal's thread when the first sheet is shown, so
    // that finding the user's folders is no part of the program's start.
    using FileSource = std::function<std::filesystem::path()>;

    Recorder(FileSource file, std::chrono::system_clock::time_point runStart, Complaint complain = {});
    Recorder(std::filesystem::path file, std::chrono::system_clock::time_point runStart, Complaint complain = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void AccountAccepted(std::string account);

    // For a user whose account may be joined to a class: joined is asked at each grading, and a sheet
    // graded while it says so waits in the journal's outbox (outbox.h), recorded in the sheet's own
    // transaction; recorded is called once such a sheet is in the journal. Both run on the thread
    // that grades. Without them no sheet waits for a class.
    void SetClass(std::function<bool()> joined, std::function<void()> recorded);

    // A new sheet is on the window; it takes the next number of the run. Only question, form,
    // operation and answer of the rows are read. A sheet without a level is counted but not recorded.
    void SheetShown(std::optional<engine::Level> level, std::array<RowRecord, engine::kRows> rows);

    // The sheet on the window was graded, `right` of its rows right (CorrectCount after the
    // grading): recorded with the typed answers and verdicts.
    void SheetGraded(const std::array<TypedAnswer, engine::kRows>& answers, std::int32_t right);

    int sheetsShown() const { return m_sheetsShown; }

private:
    void WaitForOpening();

    FileSource m_file;
    std::optional<JournalWriter> m_writer; // made on the opening thread
    std::chrono::system_clock::time_point m_runStart;
    Complaint m_complain;
    std::string m_run;     // m_runStart as text, made at the first grading
    std::string m_runId;   // the run's random id, made at the first grading
    std::function<bool()> m_joined;
    std::function<void()> m_recorded;
    std::string m_account;
    int m_sheetsShown = 0;
    std::optional<SheetRecord> m_shown; // the sheet on the window, until it is graded
    std::thread m_opening;
    bool m_openingStarted = false;
    bool m_refusalSaid = false; // why the journal is refused has been said
};

} // namespace journal
