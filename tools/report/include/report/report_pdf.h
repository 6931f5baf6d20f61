// The A4 report: totals, three charts drawn with Qt Charts (right answers per sheet over time by
// level, accuracy per question kind, time per sheet), then the table of the latest wrong answers
// beside the right ones.
#pragma once

#include "report/summary.h"
#include "tool/pdf_fonts.h"

class QIODevice;

namespace report {

// Wrong answers the PDF lists at most: a few pages, the latest first.
inline constexpr int kPdfWrongRows = 200;

// Needs a QApplication (the charts are graphics widgets). False when the device fails.
bool WriteReportPdf(const Summary& summary, const tool::PdfFonts& fonts, QIODevice& device);

} // namespace report
