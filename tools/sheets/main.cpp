// kousuan-sheets: lists, as text, JSON or printable PDF, the sheets a run of the program shows.
#include "checked_save_file.h"
#include "listing.h"
#include "output_target.h"
#include "sheet_request.h"
#include "sheet_run.h"
#include "worksheet_pdf.h"

#include "files/save.h"
#include "kousuan/version.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exit statuses: 2 for a mistake in the arguments, 1 for anything else that fails.
constexpr int kFailure = 1;
constexpr int kBadArguments = 2;

void Complain(const std::string& message)
{
    std::fprintf(stderr, "kousuan-sheets: %s\n", message.c_str());
}

bool Write(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// Standard output may be a full disk or a closed pipe: what could not be written is an error.
int Finish(bool written, const char* what)
{
    if (written && std::fflush(stdout) == 0)
        return 0;
    Complain(std::string("无法写出") + what + "：" + std::strerror(errno));
    return kFailure;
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
    return Finish(ok, "清单");
}

// Qt's notes on setting up its platform (no runtime folder, no display) mean nothing to someone
// printing sheets and would break the one-line error messages; only critical ones get through.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "kousuan-sheets: %s\n", message.toLocal8Bit().constData());
}

int FileFailure(const std::string& path, const std::string& why)
{
    Complain("无法写入文件“" + path + "”：" + why);
    return kFailure;
}

int WritePdf(const sheets::Request& request, char* programName)
{
    const std::string& path = request.pdfPath;
    if (const auto refusal = sheets::RefusalToWrite(path))
        return FileFailure(path, *refusal);
    // The pages go to a temporary file beside the target, which replaces it only when complete;
    // opening it first finds a file that cannot be written before any work is done.
    kousuan::CheckedSaveFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly))
        return FileFailure(path, file.errorString().toStdString());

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

    // An unfinished QSaveFile removes its temporary file when it goes; the target stays as it was.
    if (!sheets::WriteWorksheetPdf(all, *fonts, file)) {
        const bool deviceFailed = file.error() != QFileDevice::NoError;
        return FileFailure(path, deviceFailed ? file.errorString().toStdString() : "无法生成 PDF");
    }
    QString error;
    if (!kousuan::files::commitDurably(file, &error))
        return FileFailure(path, error.toStdString());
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
    if (parsed.request.help)
        return Finish(Write(sheets::UsageText()), "说明");
    if (parsed.request.version)
        return Finish(Write(std::string("kousuan-sheets ") + kousuan::kVersion + "\n"), "版本");
    if (parsed.request.output == sheets::Output::Pdf)
        return WritePdf(parsed.request, argc > 0 ? argv[0] : const_cast<char*>("kousuan-sheets"));
    return WriteListing(parsed.request);
}
