/*
 * Chooses installed font families for the text and the score of a PDF. Both preference lists name
 * the same two families in opposite order, so either one alone serves for both, and nullopt means
 * that neither is installed.
 */
#include "tool/pdf_fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <initializer_list>

namespace tool {
namespace {

QString FirstInstalled(const QStringList& installed, std::initializer_list<const char*> wanted)
{
    for (const char* family : wanted) {
        if (installed.contains(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    }
    return {};
}

} // namespace

std::optional<PdfFonts> FindPdfFonts()
{
    const QStringList installed = QFontDatabase::families();
    PdfFonts fonts;
    fonts.text = FirstInstalled(installed, {"WenQuanYi Zen Hei", "AR PL UKai CN"});
    fonts.score = FirstInstalled(installed, {"AR PL UKai CN", "WenQuanYi Zen Hei"});
    if (fonts.text.isEmpty() || fonts.score.isEmpty())
        return std::nullopt;
    return fonts;
}

} // namespace tool
