// kousuan-sheets: lists, as text, JSON or printable PDF, the sheets a run of the program shows.
#include "listing.h"
#include "sheet_request.h"
#include "sheet_run.h"
#include "worksheet_pdf.h"

#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBadArguments = 2;
constexpr int kFailure = 1;

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kousuan-sheets: %s\n", message.c_str());
}

bool Write(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int WriteListing(const sheets::Request& request)
{
    sheets::SheetRun run;
    bool ok = true;
    for (const auto level : request.levels) {
        const sheets::Sheet sheet = run.Next(level);
        if (request.output == sheets::Output::Json) {
            ok = Write(sheets::JsonLine(sheet));
        } else {
            ok = (sheet.number == 1 || Write("\n")) && Write(sheets::TextListing(sheet));
        }
        if (!ok)
            break;
    }
    if (std::fflush(stdout) != 0 || !ok) {
        Complain("无法写出清单");
        return kFailure;
    }
    return 0;
}

// Qt's notes on setting up its platform (no runtime folder, no display) mean nothing to someone
// printing sheets and would break the one-line error messages; only critical ones get through.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kousuan-sheets: %s\n", message.toLocal8Bit().constData());
}

void ComplainAboutFile(const sheets::Request& request, const QSaveFile& file)
{
    Complain("无法写入文件“" + request.pdfPath + "”：" + file.errorString().toStdString() + "。" +
             sheets::AcceptedForms());
}

int WritePdf(const sheets::Request& request, char* programName)
{
    // The pages go to a temporary file beside the target, which replaces it only when complete;
    // opening it first finds a file that cannot be written before any work is done.
    QSaveFile file(QString::fromUtf8(request.pdfPath));
    if (!file.open(QIODevice::WriteOnly)) {
        ComplainAboutFile(request, file);
        return kBadArguments;
    }

    // Fonts and the PDF writer need a GUI application; it runs without a display.
    qInstallMessageHandler(QtMessage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    const auto fonts = sheets::FindPdfFonts();
    if (!fonts) {
        Complain("找不到中文字体（需要 fonts-wqy-zenhei 或 fonts-arphic-ukai），没有写出文件");
        return kFailure;
    }

    std::vector<sheets::Sheet> all;
    all.reserve(request.levels.size());
    sheets::SheetRun run;
    for (const auto level : request.levels)
        all.push_back(run.Next(level));

    if (!sheets::WriteWorksheetPdf(all, *fonts, file) || !file.commit()) {
        ComplainAboutFile(request, file);
        return kBadArguments;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const sheets::ParseResult parsed = sheets::ParseArguments(arguments);
    if (!parsed.error.empty()) {
        Complain(parsed.error);
        return kBadArguments;
    }
    if (parsed.request.help) {
        std::fputs(sheets::UsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.request.output == sheets::Output::Pdf)
        return WritePdf(parsed.request, argc > 0 ? argv[0] : const_cast<char*>("kousuan-sheets"));
    return WriteListing(parsed.request);
}
