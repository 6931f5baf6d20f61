// Texts drawn as QPainter::drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text) draws them, each
// laid out once and drawn again from there: a report's tables repeat their dates, levels, answers
// and reasons on page after page.
#pragma once

#include <QRectF>
#include <QString>

#include <memory>
#include <unordered_map>

class QPainter;
class QTextLayout;

namespace report {

class LaidTexts {
public:
    LaidTexts();
    ~LaidTexts();
    LaidTexts(LaidTexts&&) noexcept;
    LaidTexts(const LaidTexts&) = delete;
    LaidTexts& operator=(const LaidTexts&) = delete;

    // Draws text in box in the painter's font, which is the same at every call (a text is laid out
    // in the font of its first drawing), as drawText does: the line at the left, centred in the
    // box's height, clipped to the box when it goes past it. A text that drawText would not lay out
    // as one line as it is (empty, with a line end, a tab, a mnemonic or length variants) is given
    // to drawText.
    void Draw(QPainter& painter, const QRectF& box, const QString& text);

private:
    struct Laid;
    struct Hash {
        std::size_t operator()(const QString& text) const;
    };
    std::unordered_map<QString, std::unique_ptr<Laid>, Hash> m_laid;
};

} // namespace report
