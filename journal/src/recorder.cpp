/*
 * Writes graded sheets to the journal. SheetShown keeps the sheet now on screen, and the first one
 * kept also starts a thread that opens the file; SheetGraded completes that sheet with the
 * answers, waits for the thread, writes, and complains if that fails. m_writer is made on the
 * thread and used after the join, with no lock, so the public calls must come from one thread.
 */
#include "journal/recorder.h"

#include "journal/clock.h"
#include "journal/outbox.h"

#include <cstdio>

namespace journal {
namespace {

void ToStandardError(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

Recorder::Recorder(FileSource file, std::chrono::system_clock::time_point runStart, Complaint complain)
    : m_file(std::move(file)), m_runStart(runStart), m_complain(complain ? std::move(complain) : ToStandardError)
{
}

Recorder::Recorder(std::filesystem::path file, std::chrono::system_clock::time_point runStart, Complaint complain)
    : Recorder(FileSource([file = std::move(file)] { return file; }), runStart, std::move(complain))
{
}

Recorder::~Recorder()
{
    // The thread uses this object, and destroying a std::thread that was not joined would end the
    // program.
    WaitForOpening();
}

void Recorder::WaitForOpening()
{
    if (m_opening.joinable())
        m_opening.join();
}

void Recorder::AccountAccepted(std::string account)
{
    m_account = std::move(account);
}

void Recorder::SetClass(std::function<bool()> joined, std::function<void()> recorded)
{
    m_joined = std::move(joined);
    m_recorded = std::move(recorded);
}

void Recorder::SheetShown(std::optional<engine::Level> level, std::array<RowRecord, engine::kRows> rows)
{
    // Counted before the level is looked at, so a sheet without one still takes a number: with,
    // without, with gives sheets 1 and 3 in the journal.
    ++m_sheetsShown;
    m_shown.reset();
    if (!level)
        return;
    SheetRecord sheet;
    sheet.level = *level;
    sheet.sheet = m_sheetsShown;
    sheet.shownAt = IsoLocalTime(std::chrono::system_clock::now());
    sheet.rows = std::move(rows);
    m_shown = std::move(sheet);

    if (!m_openingStarted) {
        m_openingStarted = true;
        // What fails here is said at the first grading, which tries again.
        m_opening = std::thread([this] {
            m_writer.emplace(m_file());
            static_cast<void>(m_writer->Open());
        });
    }
}

void Recorder::SheetGraded(const std::array<TypedAnswer, engine::kRows>& answers, std::int32_t right)
{
    if (!m_shown)
        return;
    SheetRecord sheet = std::move(*m_shown);
    // A second grading of the same sheet then finds nothing, so it is not written twice.
    m_shown.reset();
    sheet.gradedAt = IsoLocalTime(std::chrono::system_clock::now());
    if (m_run.empty())
        m_run = IsoLocalTime(m_runStart);
    if (m_runId.empty())
        m_runId = NewRunId(); // empty only without a random source: tried again at the next grading
    sheet.run = m_run;
    sheet.runId = m_runId;
    // Without a run id the sheet is not for the class, and m_joined is not even asked.
    sheet.forClass = m_joined && !m_runId.empty() && m_joined();
    sheet.account = m_account;
    sheet.right = right;
    sheet.wrong = engine::kRows - right;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        RowRecord& row = sheet.rows[i];
        row.row = static_cast<int>(i) + 1;
        row.typedFirst = answers[i].first;
        row.typedSecond = answers[i].second;
        row.secondShown = answers[i].secondShown;
        row.right = answers[i].right;
    }

    // m_writer has a value from here on: a kept sheet means the opening was started.
    WaitForOpening();
    const Failure failure = m_writer->Write(sheet);
    if (!failure) {
        if (sheet.forClass && m_recorded)
            m_recorded();
        return;
    }
    // Why a file is refused is said once a run; it stays refused, and each sheet then gets a short line.
    if (failure.refusal() && m_refusalSaid)
        m_complain("kousuan: 这张练习也没有记入练习记录 " + m_writer->file().string());
    else
        m_complain("kousuan: 这张练习没有记入练习记录 " + m_writer->file().string() + "：" + failure.message);
    // Set after the message is chosen, so the first refusal still gives its reason.
    m_refusalSaid = m_refusalSaid || failure.refusal();
}

} // namespace journal
