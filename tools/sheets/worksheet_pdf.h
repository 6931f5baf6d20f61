// Printable A4 worksheets and their answer keys, drawn with Qt's PDF writer.
#pragma once

#include "sheet_run.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QIODevice;

namespace sheets {

// The installed CJK faces the pages are set in; the PDF embeds them.
struct PdfFonts {
    QString text;    // questions, titles and the key
    QString score;   // the score line, in a brush face as on the quiz window
};

// Looks the faces up in the font database; nothing when no CJK face is installed. Needs a
// QGuiApplication.
std::optional<PdfFonts> FindPdfFonts();

// The pages for so many sheets: one worksheet each, then their keys, three to a page.
int PageCount(std::size_t sheets);

// One worksheet page per sheet (rows 1-10 in the left column, 11-20 in the right, with boxes to
// write in), then the answer keys, three sheets to a page; every page numbered "第 x 页，共 y 页".
// False when the painter fails; errors of the device are the caller's to check.
bool WriteWorksheetPdf(const std::vector<Sheet>& sheets, const PdfFonts& fonts, QIODevice& device);

} // namespace sheets
