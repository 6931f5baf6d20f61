// The Chinese faces the companion programs set their PDFs in.
#pragma once

#include <QString>

#include <optional>

namespace tool {

// The installed CJK faces; the PDF embeds them.
struct PdfFonts {
    QString text;    // questions, titles, tables and charts
    QString score;   // the score line of a worksheet, in a brush face as on the quiz window
};

// Looks the faces up in the font database; nothing when no CJK face is installed. Needs a
// QGuiApplication.
std::optional<PdfFonts> FindPdfFonts();

// The complaint when FindPdfFonts finds nothing: what to install.
inline constexpr char kNoChineseFont[] = "找不到中文字体（需要 fonts-wqy-zenhei 或 fonts-arphic-ukai）";

} // namespace tool
