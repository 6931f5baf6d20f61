// Work done ahead of the user (warmup.h), on the toolkit's own widgets. A window made ahead is the
// very window OpenWindow would make: the controls of its form in their stored state, none shown yet,
// and nothing of it touched by a handler; OpenWindow takes it over before it runs the created handler.
#include "warmup/warmup.h"

#include "toolkit/internal.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <set>

namespace kousuan {
namespace {

// Draws text in font once, off screen, so that the first time it is shown later it does not wait for
// the font file and the glyphs.
void drawOnce(const QFont& font, const QString& text)
{
    QImage scratch(160, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.drawText(0, 30, text);
}

// Loads a font and draws the digits with it once.
void warmFont(const QFont& font)
{
    static std::set<QString> warmed;
    if (warmed.insert(font.key()).second)
        drawOnce(font, QStringLiteral("0123456789"));
}

} // namespace

void PrepareWindow(const Form& form)
{
    if (form.outerWidth <= 0 || form.outerHeight <= 0)
        return; // OpenWindow reports it, when the window opens
    if (detail::madeAhead(form))
        return;
    Window* window = detail::makeWindow(form);
    detail::keepAhead(form, window);
    // Its window on the display, and the image Qt paints it into, made now rather than when it is
    // shown. The image is filled once: a new image's memory is given to the process page by page at
    // its first write, a millisecond of page faults at the first paint of a quiz window.
    QWidget* widget = window->widget;
    widget->winId();
    if (QBackingStore* image = widget->backingStore()) {
        const QRect all(QPoint(0, 0), widget->size());
        image->resize(all.size());
        image->beginPaint(all);
        if (QPaintDevice* device = image->paintDevice()) {
            QPainter painter(device);
            painter.fillRect(all, widget->palette().window());
        }
        image->endPaint(); // not flushed: nothing of it reaches the screen
    }
}

void PreparePicture(const Component& pictureBox, std::string_view picture)
{
    RequireKind(pictureBox, Kind::PictureBox);
    static_cast<const PictureBox*>(detail::widgetFor(pictureBox))->prepare(picture);
}

void PrepareText(const Component& label, std::string_view text)
{
    RequireKind(label, Kind::Label);
    drawOnce(detail::widgetFor(label)->font(), fromGbk(text));
}

void PrepareFonts(Window& window)
{
    for (const ControlEntry& entry : window.controls) {
        if (entry.kind == Kind::Label)
            warmFont(entry.widget->font());
    }
}

} // namespace kousuan
