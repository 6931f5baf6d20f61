// The A4 report: totals, three charts drawn with Qt Charts (right answers per sheet over time by
// level, accuracy per question kind, time per sheet), then the table of the latest wrong answers
// beside the right ones.
#pragma once

#include "report/summary.h"
#include "tool/pdf_fonts.h"

#include <string>
#include <vector>

class QIODevice;

namespace report {

// Wrong answers the PDF lists at most: a few pages, the latest first.
inline constexpr int kPdfWrongRows = 200;

// Needs a QApplication (the charts are graphics widgets). False when the device fails.
bool WriteReportPdf(const Summary& summary, const tool::PdfFonts& fonts, QIODevice& device);

// A class's report: when classPage, first a page with a line per child (its sheets, accuracy and
// time) and a chart of each child's accuracy per question kind; then each child's report as
// WriteReportPdf draws it, headed by the child's name. children: one summary per child, in order.
bool WriteClassPdf(const std::string& className, const std::vector<Summary>& children, const tool::PdfFonts& fonts,
                   QIODevice& device, bool classPage = true);

} // namespace report
