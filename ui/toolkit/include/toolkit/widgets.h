// The widgets of the adapter's own: the top-level widgets of windows and dialogs, the picture box, the
// label that fits its text and the combo box of a form's height.
#pragma once

#include "toolkit/toolkit.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QSize>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAccessibleInterface;

namespace kousuan {

// Keeps a top-level widget at the outer size of its form and centred on its screen. The client size is
// the outer size less the frame, which a window manager makes known only once the window is mapped,
// so the size and the place are fitted again whenever the frame margins change.
class OuterSize {
public:
    explicit OuterSize(QSize outer) : m_outer(outer) {}
    void place(QWidget& top);               // at creation: no frame known yet
    void follow(QWidget& top, QEvent& event); // on every event of the widget

private:
    QSize m_outer;
    QSize m_margins{0, 0};
};

// The top-level widget of a program window.
class FormWidget : public QWidget {
    Q_OBJECT

public:
    FormWidget(std::unique_ptr<Window> window, QSize outer);
    ~FormWidget() override;
    Q_DISABLE_COPY_MOVE(FormWidget)

    Window& window() { return *m_window; }
    void placeOnScreen() { m_size.place(*this); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Window> m_window;
    OuterSize m_size;
    bool m_painted = false;
};

// The top-level widget of a modal dialog: fixed in size and centred as the program's windows are, but
// no program window itself, so closing it never ends the program.
class DialogWidget : public QDialog {
    Q_OBJECT

public:
    DialogWidget(std::unique_ptr<Window> window, QSize outer);
    ~DialogWidget() override;
    Q_DISABLE_COPY_MOVE(DialogWidget)

    Window& window() { return *m_window; }

protected:
    bool event(QEvent* event) override;

private:
    std::unique_ptr<Window> m_window;
    OuterSize m_size;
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

    // A picture box is a graphic to a screen reader (QAccessible::installFactory).
    static QAccessibleInterface* accessibleFactory(const QString& className, QObject* object);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background() const;
    QSize devicePixels() const;
    void render();

    std::vector<PictureName> m_names;
    std::string m_bytes;
    QImage m_image;
};

// A label whose text is drawn at a smaller pixel size, down to its least one, whenever the text would
// not fit its box at the size of its form: the whole question rather than its first part.
class FittingLabel : public QLabel {
    Q_OBJECT

public:
    FittingLabel(int leastPixelSize, QWidget* parent) : QLabel(parent), m_leastPixelSize(leastPixelSize) {}
    Q_DISABLE_COPY_MOVE(FittingLabel)

    void setFittedText(const QString& text);

private:
    int m_leastPixelSize;
    int m_pixelSize = 0; // the form's size, learnt at the first fitted text
};

// A combo box whose box and opened list together are as tall as its form says.
class ComboBox : public QComboBox {
    Q_OBJECT

public:
    ComboBox(int openHeight, QWidget* parent) : QComboBox(parent), m_openHeight(openHeight) {}
    Q_DISABLE_COPY_MOVE(ComboBox)

    void showPopup() override;

private:
    int m_openHeight;
};

} // namespace kousuan
