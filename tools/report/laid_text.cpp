/*
 * Draws single-line texts from a cache of finished layouts keyed by the text itself. The first
 * drawing measures and stores the line; later ones only work out its position in the box and clip
 * if needed. Texts that OneLine turns down bypass the cache.
 */
#include "report/laid_text.h"

#include <QHashFunctions>
#include <QPainter>
#include <QTextLayout>

namespace report {
namespace {

// Whether drawText lays text out as one line as it is.
bool OneLine(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == u'&' || c == QChar(0x9c) || c == QChar::LineSeparator)
            return false;
    }
    return true;
}

} // namespace

struct LaidTexts::Laid {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
};

std::size_t LaidTexts::Hash::operator()(const QString& text) const
{
    return qHash(text);
}

// Defaulted here, where Laid is complete, because destroying the map's unique_ptr values needs its
// definition.
LaidTexts::LaidTexts() = default;
LaidTexts::~LaidTexts() = default;
LaidTexts::LaidTexts(LaidTexts&&) noexcept = default;

void LaidTexts::Draw(QPainter& painter, const QRectF& box, const QString& text)
{
    if (!OneLine(text)) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    std::unique_ptr<Laid>& laid = m_laid[text];
    if (!laid) {
        // As drawText lays out a text without wrapping: one line as wide as it needs, at the top.
        laid = std::make_unique<Laid>();
        laid->layout.setText(text);
        // Binding the font to the painter's device makes the measurements use that device's
        // resolution.
        laid->layout.setFont(QFont(painter.font(), painter.device()));
        QTextOption option;
        option.setAlignment(Qt::AlignLeft);
        option.setTextDirection(painter.layoutDirection());
        laid->layout.setTextOption(option);
        laid->layout.setCacheEnabled(true);
        laid->layout.beginLayout();
        QTextLine line = laid->layout.createLine();
        // A width no text reaches keeps everything on this one line; naturalTextWidth then gives
        // the width really used.
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        laid->width = line.naturalTextWidth();
        laid->height = line.ascent() + line.descent();
        laid->layout.endLayout();
    }
    // A text 12 high in a box 20 high starts 4 below the top; one 24 high starts 2 above it and is
    // clipped.
    const QPointF at(box.x(), box.y() + (box.height() - laid->height) / 2);
    const bool clipped = !box.contains(QRectF(at, QSizeF(laid->width, laid->height)));
    if (clipped) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    laid->layout.lineAt(0).draw(&painter, at);
    if (clipped)
        painter.restore();
}

} // namespace report
