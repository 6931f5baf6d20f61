// Printable A4 worksheets and their answer keys, drawn with Qt's PDF writer.
#pragma once

#include "sheets/sheet_run.h"

#include "tool/pdf_fonts.h"

#include <cstddef>
#include <vector>

class QIODevice;

namespace sheets {

// The pages for so many sheets: one worksheet each, then their keys, three to a page.
int PageCount(std::size_t sheets);

// One worksheet page per sheet (rows 1-10 in the left column, 11-20 in the right, with boxes to
// write in), then the answer keys, three sheets to a page; every page numbered "第 x 页，共 y 页".
// False when the painter fails; errors of the device are the caller's to check.
bool WriteWorksheetPdf(const std::vector<Sheet>& sheets, const tool::PdfFonts& fonts, QIODevice& device);

} // namespace sheets
