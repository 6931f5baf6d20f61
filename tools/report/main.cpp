// kousuan-report: the journal of graded sheets as a terminal summary, an A4 PDF with charts, or CSV;
// and the deletion of records a parent wants forgotten.
#include "report/csv.h"
#include "report/journals.h"
#include "report/open_report.h"
#include "report/report_pdf.h"
#include "report/report_request.h"
#include "report/server_source.h"
#include "report/summary.h"

#include "class/deadline.h"
#include "journal/export.h"
#include "journal/writer.h"
#include "kousuan/version.h"
#include "tool/output_file.h"
#include "tool/pdf_fonts.h"
#include "tool/qt_application.h"
#include "tool/terminal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using tool::Fail;

constexpr int kTerminalWrongRows = 10;
constexpr int kViewerWaitMs = 5000; // how long xdg-open may take to say that it could not open the report

int WriteOut(const std::string& text)
{
    return tool::Print(text);
}

// The journals to read: those named with --journal (each once), else the user's own, which is found
// under the rules the program follows when it writes it (a file planted in a folder others may write,
// another user's, or one reached through a link is not this user's journal).
std::vector<std::filesystem::path> JournalFiles(const report::Request& request, std::string& error)
{
    std::vector<std::filesystem::path> files;
    if (request.journals.empty()) {
        const auto own = journal::DefaultJournalFile();
        if (own.empty())
            error = "找不到本用户的主文件夹，也就找不到练习记录";
        else if (const journal::Failure place = journal::JournalPlaceProblem(own))
            error = report::UnreadableMessage(own, place.message);
        else
            files.push_back(own);
        return files;
    }
    std::vector<std::filesystem::path> seen;
    for (const std::string& name : request.journals) {
        std::error_code ignored;
        const auto canonical = std::filesystem::weakly_canonical(name, ignored);
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end())
            continue;
        seen.push_back(canonical);
        files.push_back(name);
    }
    return files;
}

// What a deletion leaves on the class server: the copies of the sheets that were sent there.
std::string ServerCopies(std::int64_t sent)
{
    if (sent == 0)
        return {};
    return "其中 " + std::to_string(sent) +
           " 张已经交到了班级服务器上，那里的副本不会随之删除：要删除它们，请老师用 kousuan-class remove。\n";
}

int Forget(const report::Request& request, const std::vector<std::filesystem::path>& files, bool ownJournal)
{
    std::vector<std::int64_t> counts;
    std::int64_t total = 0, totalSent = 0;
    for (const auto& file : files) {
        std::int64_t count = 0, sent = 0;
        // A journal named with --journal is deleted from only where the program would write it (the
        // user's own was found under those rules).
        if (const journal::Failure place = ownJournal ? journal::Failure{} : journal::JournalPlaceProblem(file))
            return Fail("无法从练习记录 " + file.string() + " 中删除：" + place.message);
        std::error_code missing;
        if (!(ownJournal && !std::filesystem::exists(file, missing))) {
            if (const journal::Failure failure = journal::ForgetSheets(file, request.filter, false, count, &sent))
                return Fail(report::UnreadableMessage(file, failure.message));
        }
        counts.push_back(count);
        total += count;
        totalSent += sent;
    }
    if (total == 0)
        return WriteOut("没有选中任何练习记录，什么也没有删除。\n");
    if (!request.yes)
        return WriteOut("选中了 " + std::to_string(total) + " 张练习的记录。没有删除：要删除它们，请加上 --yes 再运行一次。\n" +
                        ServerCopies(totalSent));
    std::int64_t deleted = 0, deletedSent = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (counts[i] == 0)
            continue;
        std::int64_t count = 0, sent = 0;
        if (const journal::Failure failure = journal::ForgetSheets(files[i], request.filter, true, count, &sent)) {
            if (deleted > 0)
                WriteOut("已删除 " + std::to_string(deleted) + " 张练习的记录。\n" + ServerCopies(deletedSent));
            return Fail("无法从练习记录 " + files[i].string() + " 中删除：" + failure.message);
        }
        deleted += count;
        deletedSent += sent;
    }
    return WriteOut("选中了 " + std::to_string(total) + " 张练习的记录，已删除 " + std::to_string(deleted) + " 张。\n" +
                    ServerCopies(deletedSent));
}

// --open is what the menu entry 口算成绩 runs, with no terminal to read a message in: there it is also
// shown in a box on the desktop.
bool showOnDesktop = false;

std::optional<std::string> className; // set when the sheets are a class's, read from its server

// Says message on standard error, line by line, and for --open from a desktop in a box.
void Tell(const std::string& message)
{
    std::string shown;
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        const std::string_view line = std::string_view(message).substr(start, end - start);
        tool::Complain(line);
        shown += (shown.empty() ? "" : "\n") + tool::Printable(line);
        start = end + 1;
    }
    if (!showOnDesktop)
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral(u"口算成绩"), QString(), QMessageBox::Ok);
    report::SetBoxMessage(box, shown);
    box.button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

int FailOpening(const std::string& message)
{
    Tell(message);
    return tool::kFailure;
}

// Reads what read asks of the journals. A journal that cannot be read is left out (Journals says
// which and why) and the reading starts again from the journals that are left; false when none is.
template <typename Read>
bool ReadAll(report::Journals& journals, Read read)
{
    while (journals.anyLeft()) {
        const std::size_t failed = journals.unreadable().size();
        std::string error;
        if (read(&error))
            return true;
        if (journals.unreadable().size() == failed) { // not a journal's failure: nothing to leave out
            tool::Complain(error);
            return false;
        }
    }
    return false;
}

// Names every journal that could not be read, one a line; kFailure when there is one.
int TellUnreadable(const report::Journals& journals)
{
    std::string messages;
    for (const auto& unreadable : journals.unreadable())
        messages += (messages.empty() ? "" : "\n") + journals.Message(unreadable);
    if (messages.empty())
        return tool::kSuccess;
    Tell(messages);
    return tool::kFailure;
}

// The charts are drawn by graphics widgets, which want an application. It needs no display, so it
// runs offscreen; only --open started from a desktop, not from a terminal, shows its errors there.
std::unique_ptr<QApplication> MakeApplication(const report::Request& request)
{
    const bool desktop = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    showOnDesktop = request.output == report::Output::Open && desktop && !::isatty(STDERR_FILENO)
                    && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    return tool::StartQt<QApplication>(showOnDesktop);
}

int MakePdf(const report::Request& request, report::Journals& journals)
{
    const auto fonts = tool::FindPdfFonts();
    if (!fonts)
        return FailOpening(std::string(tool::kNoChineseFont) + "，没有写出报告");
    report::Summary summary;
    if (!ReadAll(journals, [&](std::string* error) {
            summary = {};
            return report::Summarize(journals, request.filter, report::kPdfWrongRows, summary, error);
        }))
        return TellUnreadable(journals);
    // A class's report: a page of the class, then each child's as a journal's would be.
    std::vector<report::Summary> children;
    if (className) {
        for (const std::string& account : summary.accounts) {
            journal::Filter filter = request.filter;
            filter.account = account;
            std::string error;
            if (!report::Summarize(journals, filter, report::kPdfWrongRows, children.emplace_back(), &error))
                return FailOpening(error);
        }
    }
    const auto write = [&](QIODevice& device) {
        return className ? report::WriteClassPdf(*className, children, *fonts, device)
                         : report::WriteReportPdf(summary, *fonts, device);
    };

    if (request.output == report::Output::Pdf) {
        tool::OutputFile file(request.pdfPath);
        if (!file.Open() || !file.Commit(write(file.device())))
            return Fail(file.error());
        return TellUnreadable(journals);
    }

    // --open: the user's one report file, replaced each time; the viewer may read it long after this
    // program has ended. Only the user can reach it: it lies in a folder of the user's alone.
    std::string error;
    const std::filesystem::path path = report::OpenedReportFile(&error);
    if (path.empty())
        return FailOpening(error);
    tool::OutputFile file(path.string());
    if (!file.Open() || !file.Commit(write(file.device())))
        return FailOpening(file.error());
    QFile::setPermissions(QString::fromStdString(path.string()), QFile::ReadOwner | QFile::WriteOwner);
    const std::string failed = report::OpenInViewer(path.string(), kViewerWaitMs);
    if (!failed.empty())
        return FailOpening(failed);
    const int written = WriteOut(path.string() + "\n");
    return TellUnreadable(journals) == tool::kSuccess ? written : tool::kFailure;
}

// The class's sheets from its server, into journals; false with *error. A key given as "-" is the
// first line of standard input.
bool OpenServer(const std::string& given, report::Journals& journals, std::string* error)
{
    std::string text = given;
    if (given == "-" && !std::getline(std::cin, text)) {
        *error = "标准输入上没有班级的钥匙";
        return false;
    }
    std::vector<report::LoadedSheet> sheets;
    className.emplace();
    if (!report::ReadClassSheets(text, sheets, &*className, error))
        return false;
    journals.Load("班级服务器", std::move(sheets));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    kousuan::classroom::forgetEnvironment(); // before any thread: no PG* variable reaches a connection
    tool::SetProgramName("kousuan-report");
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const report::ParseResult parsed = report::ParseArguments(arguments);
    if (!parsed.error.empty()) {
        tool::Complain(parsed.error);
        std::fputs(report::UsageText().c_str(), stderr);
        return tool::kUsage;
    }
    const report::Request& request = parsed.request;
    if (request.help)
        return WriteOut(report::UsageText());
    if (request.version)
        return WriteOut(std::string("kousuan-report ") + kousuan::kVersion + "\n");

    std::string error;
    const auto files = request.server ? std::vector<std::filesystem::path>{} : JournalFiles(request, error);
    if (!error.empty())
        return Fail(error);
    const bool ownJournal = request.journals.empty();
    if (request.output == report::Output::Forget)
        return Forget(request, files, ownJournal);
    if (request.output == report::Output::Export) {
        const journal::Failure failure = journal::ExportJournal(files.front(), request.exportPath);
        return failure ? Fail(failure.message) : 0;
    }

    std::unique_ptr<QApplication> application;
    if (request.output == report::Output::Pdf || request.output == report::Output::Open)
        application = MakeApplication(request);
    // A journal that cannot be read is named on standard error, and the others are reported.
    report::Journals journals;
    if (request.server) {
        if (!OpenServer(*request.server, journals, &error)) // the class is reported whole or not at all
            return FailOpening(error);
    } else {
        journals.Open(files, ownJournal, &error);
    }
    std::string out;
    bool read = false;
    switch (request.output) {
    case report::Output::Summary:
        read = ReadAll(journals, [&](std::string* error) {
            report::Summary summary;
            if (!report::Summarize(journals, request.filter, kTerminalWrongRows, summary, error))
                return false;
            out = report::TerminalSummary(summary, request.filter.since || request.filter.until);
            return true;
        });
        break;
    case report::Output::Csv:
    case report::Output::CsvRows:
        read = ReadAll(journals, [&](std::string* error) {
            out.clear();
            return request.output == report::Output::Csv ? report::SheetsCsv(journals, request.filter, out, error)
                                                         : report::RowsCsv(journals, request.filter, out, error);
        });
        break;
    case report::Output::Pdf:
    case report::Output::Open:
        return MakePdf(request, journals);
    case report::Output::Forget:
    case report::Output::Export:
        break;
    }
    const int written = read ? WriteOut(out) : tool::kFailure;
    return TellUnreadable(journals) == tool::kSuccess ? written : tool::kFailure;
}
