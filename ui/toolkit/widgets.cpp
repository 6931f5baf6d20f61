/*
 * Gives program windows and dialogs an exact outer size, and draws or adjusts the controls that
 * need more than Qt's stock behaviour. Both top-level widgets own their Window record and pass
 * their events, after Qt has handled them, to an OuterSize, which refits the client area when the
 * measured frame changes. A program window leaves through detail::destroyNow, while a dialog only
 * marks its record Gone. A picture box keeps the encoded bytes beside the rendered image, so it
 * can render again when the pixel density changes.
 */
#include "toolkit/widgets.h"

#include "toolkit/internal.h"
#include "toolkit/picture.h"

#include "text/gbk.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kousuan {
namespace {

QPoint centredOn(const QScreen* screen, QSize outer)
{
    // The whole screen counts, taskbars included: a 400x300 window on a 1920x1080 screen at the
    // origin lands at (760, 390).
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    // Integer division truncates toward zero, also when the window is larger than the screen.
    return {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2};
}

} // namespace

void OuterSize::place(QWidget& top)
{
    const auto client = [this](QSize margins) {
        // An outer size of 400x300 with margins of 16x39 leaves a client area of 384x261; a frame
        // larger than the form still leaves one pixel.
        return QSize(std::max(1, m_outer.width() - margins.width()), std::max(1, m_outer.height() - margins.height()));
    };
    top.setFixedSize(client(m_margins));
    top.move(centredOn(top.screen(), m_outer));
}

void OuterSize::follow(QWidget& top, QEvent& event)
{
    switch (event.type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        break;
    default:
        return;
    }
    // A hidden or minimised window is not measured, so the last margins stay in force.
    if (!top.isVisible() || top.isMinimized())
        return;
    const QSize margins = top.frameGeometry().size() - top.geometry().size();
    if (margins == m_margins)
        return;
    // Stored before placing, because place() resizes and moves the window and so can bring control
    // back here; equal margins then end the recursion.
    m_margins = margins;
    place(top);
}

FormWidget::FormWidget(std::unique_ptr<Window> window, QSize outer)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_window(std::move(window)), m_size(outer)
{
    m_window->widget = this;
    m_size.place(*this);
}

FormWidget::~FormWidget()
{
    if (m_window->state != WindowState::Gone)
        detail::destroyNow(*m_window); // deleted without the toolkit's knowledge: forget it all the same
}

bool FormWidget::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    // The flag limits this to the first paint. With this as the timer's context, the call is
    // dropped if the widget is deleted first.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Runs once the whole window is painted, before the user can act on it.
        QTimer::singleShot(0, this, [this] { detail::afterFirstPaint(*this); });
    }
    m_size.follow(*this, *event);
    return result;
}

void FormWidget::closeEvent(QCloseEvent* event)
{
    event->accept();
    // destroyNow hides the widget and defers its deletion, so this object outlives the handler; a
    // repeated close finds the state Gone and does nothing.
    detail::destroyNow(*m_window); // close box, system menu Close or Esc
}

DialogWidget::DialogWidget(std::unique_ptr<Window> window, QSize outer)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowCloseButtonHint),
      m_window(std::move(window)), m_size(outer)
{
    m_window->widget = this;
    // Makes DisposeWindow end the dialog with done() instead of queuing destroyNow, whose
    // deleteLater must not reach a dialog that RunDialog keeps on the stack.
    m_window->dialog = true;
    setModal(true);
    setWindowModality(Qt::ApplicationModal);
    m_size.place(*this);
}

DialogWidget::~DialogWidget()
{
    m_window->state = WindowState::Gone;
}

bool DialogWidget::event(QEvent* event)
{
    const bool result = QDialog::event(event);
    m_size.follow(*this, *event);
    return result;
}

PictureBox::PictureBox(std::vector<PictureName> names, QWidget* parent) : QWidget(parent), m_names(std::move(names)) {}

void PictureBox::setBytes(const std::string& bytes)
{
    if (bytes == m_bytes)
        return; // the same picture again: nothing to decode or repaint
    m_bytes = bytes;
    QString name;
    if (!m_bytes.empty()) {
        const auto named = std::find_if(m_names.begin(), m_names.end(),
                                        [this](const PictureName& entry) { return entry.picture == m_bytes; });
        if (named != m_names.end())
            name = fromGbk(named->name);
    }
    // Set even without a match, so the name of an earlier picture does not linger.
    setAccessibleName(name);
    render();
    update();
}

void PictureBox::prepare(std::string_view bytes) const
{
    // Passes the same arguments as render(), so the work is reusable only while the box keeps its
    // size, colour and pixel density.
    if (!bytes.empty())
        detail::renderPicture(bytes, background(), devicePixels());
}

QAccessibleInterface* PictureBox::accessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1StringView("kousuan::PictureBox") && qobject_cast<PictureBox*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

void PictureBox::paintEvent(QPaintEvent*)
{
    if (!m_bytes.empty() && m_image.devicePixelRatio() != devicePixelRatioF())
        render(); // moved to a screen of another pixel density
    QPainter painter(this);
    painter.fillRect(rect(), background());
    if (!m_image.isNull())
        painter.drawImage(rect(), m_image);
}

QColor PictureBox::background() const
{
    return palette().color(QPalette::Button);
}

QSize PictureBox::devicePixels() const
{
    const qreal ratio = devicePixelRatioF();
    // Rounded up so the image covers a partial last pixel: 101 wide at ratio 1.25 gives 127.
    return {static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))};
}

void PictureBox::render()
{
    m_image = QImage();
    if (m_bytes.empty())
        return;
    m_image = detail::renderPicture(m_bytes, background(), devicePixels());
    m_image.setDevicePixelRatio(devicePixelRatioF());
}

void FittingLabel::setFittedText(const QString& text)
{
    QFont font = this->font();
    // Remembers the size from the first call, since later calls may find a font already shrunk;
    // shorter text can thus grow back.
    if (m_pixelSize == 0)
        m_pixelSize = font.pixelSize();
    font.setPixelSize(m_pixelSize);
    // From 20 with a least size of 17, this measures 20, 19 and 18; if none fits, 17 is used
    // unmeasured.
    for (int size = m_pixelSize; size > m_leastPixelSize; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width())
            break;
        font.setPixelSize(size - 1);
    }
    if (font != this->font())
        setFont(font);
    setText(text);
}

void ComboBox::showPopup()
{
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (m_openHeight <= height() || popup == this || !popup->isWindow())
        return;
    // The list opens right under the box, the two together as tall as the form says.
    const QPoint below = mapToGlobal(QPoint(0, height()));
    // With an open height of 120 and a box 24 high, the list gets 96.
    popup->setGeometry(QRect(QPoint(popup->x(), below.y()), QSize(popup->width(), m_openHeight - height())));
}

} // namespace kousuan
