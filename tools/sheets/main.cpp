// kousuan-sheets: lists, as text, JSON or printable PDF, the sheets a run of the program shows.
#include "sheets/listing.h"
#include "sheets/sheet_request.h"
#include "sheets/sheet_run.h"
#include "sheets/worksheet_pdf.h"

#include "kousuan/version.h"
#include "tool/output_file.h"
#include "tool/pdf_fonts.h"
#include "tool/qt_application.h"
#include "tool/terminal.h"

#include <QGuiApplication>

#include <string>
#include <vector>

namespace {

// Generates and writes sheet by sheet, so a long listing is never held in memory as a whole.
int WriteListing(const sheets::Request& request)
{
    // One run serves all levels, since the random sequence continues from sheet to sheet; a new
    // run for each would change what the later sheets contain.
    sheets::SheetRun run;
    bool ok = true;
    for (const auto level : request.levels) {
        const sheets::Sheet sheet = run.Next(level);
        if (request.output == sheets::Output::Json) {
            ok = tool::Write(sheets::JsonLine(sheet));
        } else {
            // The blank line separates sheets, so the first one has none before it. If writing it
            // fails, the listing itself is not attempted.
            ok = (sheet.number == 1 || tool::Write("\n")) && tool::Write(sheets::TextListing(sheet));
        }
        // Leaving at the first failure keeps a later successful write from overwriting ok.
        if (!ok)
            break;
    }
    return tool::Finish(ok, "清单");
}

int WritePdf(const sheets::Request& request)
{
    // Opened before Qt starts and the sheets are generated, so an unusable path is reported before
    // that work is done.
    tool::OutputFile file(request.pdfPath);
    if (!file.Open())
        return tool::Fail(file.error());

    // Fonts and the PDF writer need a GUI application; it runs without a display.
    const auto application = tool::StartQt<QGuiApplication>();
    const auto fonts = tool::FindPdfFonts();
    if (!fonts)
        return tool::Fail(std::string(tool::kNoChineseFont) + "，没有写出文件");

    // The PDF needs all sheets at once: the answer keys follow the last worksheet, and every page
    // states the total number of pages.
    std::vector<sheets::Sheet> all;
    all.reserve(request.levels.size());
    sheets::SheetRun run;
    for (const auto level : request.levels)
        all.push_back(run.Next(level));

    // The drawing is an argument of Commit, so it has finished, and its success is known, before
    // the commit begins.
    if (!file.Commit(sheets::WriteWorksheetPdf(all, *fonts, file.device())))
        return tool::Fail(file.error());
    return tool::kSuccess;
}

} // namespace

int main(int argc, char* argv[])
{
    tool::SetProgramName("kousuan-sheets");
    // argc may be 0, in which case there is no program name to skip and the range is empty.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const sheets::ParseResult parsed = sheets::ParseArguments(arguments);
    // Checked first, because a request that comes with an error may be only partly filled in.
    if (!parsed.error.empty()) {
        tool::Complain(parsed.error);
        return tool::kUsage;
    }
    if (parsed.request.help)
        return tool::Print(sheets::UsageText(), "说明");
    if (parsed.request.version)
        return tool::Print(std::string("kousuan-sheets ") + kousuan::kVersion + "\n", "版本");
    if (parsed.request.output == sheets::Output::Pdf)
        return WritePdf(parsed.request);
    return WriteListing(parsed.request);
}
