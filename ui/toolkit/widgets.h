// The two widgets of the adapter's own: a program window's top-level widget and a picture box.
#pragma once

#include "toolkit/toolkit.h"

#include <QImage>
#include <QSize>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAccessibleInterface;

namespace kousuan {

// The top-level widget of a program window. The form gives the outer size; the client size is the
// outer size less the frame, which a window manager makes known only once the window is mapped, so
// the size (and the centred place) is fitted again whenever the frame margins change.
class FormWidget : public QWidget {
    Q_OBJECT

public:
    FormWidget(std::unique_ptr<Window> window, QSize outer);
    ~FormWidget() override;
    Q_DISABLE_COPY_MOVE(FormWidget)

    Window& window() { return *m_window; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QSize clientSize(QSize margins) const;
    void fitOuterSize();

    std::unique_ptr<Window> m_window;
    QSize m_outer;
    QSize m_margins{0, 0};
    bool m_painted = false;
};

// A picture box: the button-face colour, and the picture (if any) scaled to fill the box.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    PictureBox(std::vector<PictureName> names, QWidget* parent);
    Q_DISABLE_COPY_MOVE(PictureBox)

    const std::string& bytes() const { return m_bytes; }
    const QImage& image() const { return m_image; }
    void setBytes(const std::string& bytes);

    // Renders bytes as this box would show them, into the pictures' cache, and shows nothing.
    void prepare(std::string_view bytes) const;

    // How many times a picture box has had a picture rendered for it (for the tests).
    static int renderCount() { return s_renders; }

    // A picture box is a graphic to a screen reader (QAccessible::installFactory).
    static QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background() const;
    QSize devicePixels() const;
    void render();

    static int s_renders;
    std::vector<PictureName> m_names;
    std::string m_bytes;
    QImage m_image;
};

} // namespace kousuan
