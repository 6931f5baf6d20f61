// The window operations on Qt 6 Widgets.
//
// A Window is owned by its top-level widget (FormWidget) and lives exactly as long as it. Windows
// are destroyed in two steps: first the program forgets the window (it leaves the list of open
// windows, is hidden, and the quit rule is checked), then Qt deletes the widget with deleteLater
// once no handler of that window can still be running. The first step is what the program sees as
// the window's destruction; it is queued as an ordinary posted call, so it is carried out by
// whichever event loop runs next, the nested loop of a message box included.
#include "toolkit/toolkit.h"

#include "toolkit/first_paint_probe.h"
#include "toolkit/accessible_names.h"
#include "text/gbk.h"
#include "toolkit/toolkit_testing.h"

#include "marks/marks.h"
#include "icon/icon_resource.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>

namespace kousuan {

class FormWidget;

struct ControlEntry {
    Kind kind = Kind::Label;
    QWidget* widget = nullptr; // owned by the window's widget
    std::string name;
};

class Window {
public:
    std::string formName;
    std::string caption;
    std::vector<ControlEntry> controls;
    std::unordered_map<int, int> tagIndex;          // tag value -> first component index (-1: the window)
    std::unordered_map<std::string, int> nameIndex; // stored name -> first control index
    FormWidget* widget = nullptr;
    bool opening = true;           // inside OpenWindow, before the first show
    bool disposalPending = false;  // DisposeWindow was called, not yet carried out
    bool destroyed = false;        // gone for the program; the widget waits for deleteLater
    QWidget* requestedFocus = nullptr; // FocusComponent during the created handler
    detail::AccessibleNames accessibleNames; // what a screen reader says for each input
};

namespace {

// ---- program-wide toolkit state -------------------------------------------------------------

std::vector<Window*> openList;          // open windows in opening order
QObject* dispatcher = nullptr;           // receives the queued disposals
bool loopRunning = false;
bool fatalInProgress = false;
int pictureRenders = 0;
std::deque<std::function<void(QMessageBox&)>> messageBoxCallbacks;

void destroyNow(Window& window);

// ---- fatal errors ----------------------------------------------------------------------------

[[noreturn]] void fatal(const QString& message);

QString inQuotes(std::string_view gbk)
{
    return QStringLiteral(u"“") + fromGbk(gbk) + QStringLiteral(u"”");
}

QString describe(const Component& component)
{
    if (!component.window)
        return QStringLiteral(u"（无窗口）");
    if (component.index < 0)
        return QStringLiteral(u"窗口 ") + inQuotes(component.window->formName);
    if (component.index >= static_cast<int>(component.window->controls.size()))
        return QStringLiteral(u"控件 #%1").arg(component.index);
    return QStringLiteral(u"控件 ") + inQuotes(component.window->controls[static_cast<std::size_t>(component.index)].name);
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Window: return QStringLiteral(u"窗口");
    case Kind::Label: return QStringLiteral(u"标签");
    case Kind::EditBox: return QStringLiteral(u"编辑框");
    case Kind::PictureBox: return QStringLiteral(u"图片框");
    case Kind::Button: return QStringLiteral(u"按钮");
    case Kind::ComboBox: return QStringLiteral(u"组合框");
    }
    return QStringLiteral(u"?");
}

// ---- the widgets -----------------------------------------------------------------------------

// A picture box: the button-face colour, and the picture (if any) scaled to fill the box.
class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent) : QWidget(parent) {}

    const std::string& bytes() const { return m_bytes; }
    const QImage& image() const { return m_image; }

    void setBytes(const std::string& bytes)
    {
        if (bytes == m_bytes)
            return; // the same picture again: nothing to decode or repaint
        m_bytes = bytes;
        setAccessibleName(detail::markName(m_bytes));
        render();
        update();
    }

    // Renders bytes as this box would show them, into the marks' cache, and shows nothing.
    void prepare(const std::string& bytes) const
    {
        if (!bytes.empty())
            renderMark(bytes, background(), devicePixels());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_bytes.empty() && m_image.devicePixelRatio() != devicePixelRatioF())
            render(); // moved to a screen of another pixel density
        QPainter painter(this);
        painter.fillRect(rect(), background());
        if (!m_image.isNull())
            painter.drawImage(rect(), m_image);
    }

private:
    QColor background() const { return palette().color(QPalette::Button); }

    QSize devicePixels() const
    {
        const qreal ratio = devicePixelRatioF();
        return {static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio))};
    }

    void render()
    {
        m_image = QImage();
        if (m_bytes.empty())
            return;
        ++pictureRenders;
        m_image = renderMark(m_bytes, background(), devicePixels());
        m_image.setDevicePixelRatio(devicePixelRatioF());
    }

    std::string m_bytes;
    QImage m_image;
};

// A picture box is a graphic to a screen reader; its name says which mark it shows.
QAccessibleInterface* pictureBoxAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QWidget") && dynamic_cast<PictureBox*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    return nullptr;
}

QPoint centredOn(const QScreen* screen, QSize outer)
{
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    // Integer division truncates toward zero, also when the window is larger than the screen.
    return {area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2};
}

void afterFirstPaint(FormWidget& form);

} // namespace

// The top-level widget of a program window. The form gives the outer size; the client size is the
// outer size less the frame, which a window manager makes known only once the window is mapped, so
// the size (and the centred place) is fitted again whenever the frame margins change.
class FormWidget : public QWidget {
public:
    FormWidget(std::unique_ptr<Window> window, QSize outer)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                               | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
          m_window(std::move(window)), m_outer(outer)
    {
        m_window->widget = this;
        setFixedSize(clientSize(QSize(0, 0)));
        move(centredOn(screen(), m_outer));
    }

    ~FormWidget() override
    {
        if (!m_window->destroyed)
            destroyNow(*m_window); // deleted without the toolkit's knowledge: forget it all the same
    }

    Window& window() { return *m_window; }

protected:
    bool event(QEvent* event) override
    {
        const bool result = QWidget::event(event);
        switch (event->type()) {
        case QEvent::Paint:
            if (!m_painted) {
                m_painted = true;
                // Runs once the whole window is painted, before the user can act on it.
                QTimer::singleShot(0, this, [this] { afterFirstPaint(*this); });
            }
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            fitOuterSize();
            break;
        default:
            break;
        }
        return result;
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        destroyNow(*m_window); // close box, system menu Close or Esc
    }

private:
    QSize clientSize(QSize margins) const
    {
        return {std::max(1, m_outer.width() - margins.width()), std::max(1, m_outer.height() - margins.height())};
    }

    void fitOuterSize()
    {
        if (!isVisible() || isMinimized())
            return;
        const QSize margins = frameGeometry().size() - geometry().size();
        if (margins == m_margins)
            return;
        m_margins = margins;
        setFixedSize(clientSize(margins));
        move(centredOn(screen(), m_outer));
    }

    std::unique_ptr<Window> m_window;
    QSize m_outer;
    QSize m_margins{0, 0};
    bool m_painted = false;
};

namespace {

// Esc closes a program window as its close box does, whichever of its controls has the focus.
// Message boxes and the combo box's drop-down list are windows of their own and keep their Esc.
class EscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        auto* form = dynamic_cast<FormWidget*>(widget->window());
        if (!form || form->window().destroyed)
            return false;
        form->close();
        return true;
    }
};

void checkQuitRule()
{
    if (openList.empty() && loopRunning && !fatalInProgress)
        QCoreApplication::exit(0); // the loop ends after the event it is handling
}

void destroyNow(Window& window)
{
    if (window.destroyed)
        return;
    window.destroyed = true;
    window.disposalPending = false;
    openList.erase(std::remove(openList.begin(), openList.end(), &window), openList.end());
    if (window.widget) {
        window.widget->hide();
        window.widget->deleteLater(); // safe: Qt deletes it only when no handler of it is running
    }
    checkQuitRule();
}

Window* findOpen(const std::string& formName)
{
    for (Window* window : openList) {
        if (window->formName == formName)
            return window;
    }
    return nullptr;
}

// Reads a tag as a decimal integer: leading white space, an optional sign, then digits up to the
// first other character; no digits read as 0. Values beyond int are held at its limits.
int tagValue(std::string_view tag)
{
    std::size_t i = 0;
    while (i < tag.size() && (tag[i] == ' ' || (tag[i] >= '\t' && tag[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < tag.size() && (tag[i] == '+' || tag[i] == '-'))
        negative = tag[i++] == '-';
    long long value = 0;
    for (; i < tag.size() && tag[i] >= '0' && tag[i] <= '9'; ++i) {
        value = value * 10 + (tag[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A Chinese face by its name: the installed faces that InitToolkit substitutes for it come first,
// so that Qt finds the font at once rather than asking fontconfig to sort every font for a name no
// installed font carries (a cost paid at the first use of every font); the name itself comes last,
// for a machine without those faces.
QStringList chineseFace(const QString& name)
{
    return QFont::substitutes(name) << name;
}

QFont fontFor(const FontDef& def)
{
    QFont font;
    switch (def.face) {
    case FontDef::Face::DefaultGui:
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    case FontDef::Face::Default:
        break; // the application's default face
    case FontDef::Face::Hei:
        font.setFamilies(chineseFace(QStringLiteral(u"黑体")));
        break;
    case FontDef::Face::Kai:
        font.setFamilies(chineseFace(QStringLiteral(u"楷体")));
        break;
    }
    if (def.pixelHeight > 0)
        font.setPixelSize(def.pixelHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QWidget* makeControl(const ControlDef& def, QWidget* parent, Window* window)
{
    switch (def.kind) {
    case Kind::Label: {
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText); // an ampersand is drawn as it is
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        label->setText(fromGbk(def.text));
        return label;
    }
    case Kind::EditBox: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(INT_MAX); // Qt's default of 32767 would cut a long paste
        if (def.password) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
        }
        edit->setText(fromGbk(def.text));
        return edit;
    }
    case Kind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setCompleter(nullptr); // the text is what was typed or picked, never completed
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(INT_MAX);
        for (const std::string& item : def.items)
            combo->addItem(fromGbk(item));
        combo->setCurrentIndex(-1);
        combo->setEditText(fromGbk(def.text));
        return combo;
    }
    case Kind::Button: {
        auto* button = new QPushButton(fromGbk(def.text), parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        if (Handler handler = def.onClick) {
            QObject::connect(button, &QPushButton::clicked, button, [window, handler] {
                if (!window->destroyed)
                    handler(*window);
            });
        }
        return button;
    }
    case Kind::PictureBox:
        return new PictureBox(parent);
    case Kind::Window:
        break;
    }
    return nullptr;
}

bool takesFocus(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->isHidden() && widget->isEnabled();
}

const ControlEntry& entryOf(const Component& component)
{
    if (!component.window || component.index < 0
        || component.index >= static_cast<int>(component.window->controls.size()))
        fatal(QStringLiteral(u"组件无效：") + describe(component) + QStringLiteral(u"。"));
    return component.window->controls[static_cast<std::size_t>(component.index)];
}

QWidget* widgetFor(const Component& component)
{
    if (component.window && component.index == -1)
        return component.window->widget;
    return entryOf(component).widget;
}

[[noreturn]] void wrongProperty(const Component& component, int property)
{
    fatal(describe(component) + QStringLiteral(u"（%1）没有属性 %2。").arg(kindName(component.kind)).arg(property));
}

void runMessageBox(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (!messageBoxCallbacks.empty()) {
        std::function<void(QMessageBox&)> callback = std::move(messageBoxCallbacks.front());
        messageBoxCallbacks.pop_front();
        QMetaObject::invokeMethod(&box, [&box, callback] { callback(box); }, Qt::QueuedConnection);
    }
    box.exec();
}

[[noreturn]] void fatal(const QString& message)
{
    if (!fatalInProgress && QApplication::instance()) {
        fatalInProgress = true; // no quit rule and no second report while the box is up
        QMessageBox box(QMessageBox::Critical, QStringLiteral(u"错误"), message, QMessageBox::Ok);
        runMessageBox(box);
    } else {
        std::fputs(message.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    std::_Exit(-1); // at once: no destructors, no return to the handler or the loop
}

// ---- work that can wait until a window is on screen -------------------------------------------

void setApplicationIcon()
{
    static bool set = false;
    if (set)
        return;
    set = true;
    // Decoding the icon's pictures would delay the first window; Qt gives the icon to the windows
    // that are open when it is set.
    initIconResource();
    if (QFile::exists(QStringLiteral(":/kousuan/icon")))
        QApplication::setWindowIcon(applicationIcon());
}

// Loads a font and draws the digits with it once, so that the first text shown in it later (such as
// a score line) does not wait for the font file and its glyphs.
void warmFont(const QFont& font)
{
    static std::set<QString> warmed;
    if (!warmed.insert(font.key()).second)
        return;
    QImage scratch(160, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font);
    painter.drawText(0, 30, QStringLiteral("0123456789"));
}

// Runs once a window has been painted for the first time, in the idle time before the user can act
// on it: sets the application's icon, and prepares what the window's first grading would otherwise
// wait for, the two mark pictures at the size of its picture boxes and the fonts of its labels.
void afterFirstPaint(FormWidget& form)
{
    setApplicationIcon();
    if (form.window().destroyed)
        return;
    bool hasPictures = false;
    for (const ControlEntry& entry : form.window().controls) {
        if (entry.kind == Kind::PictureBox) {
            hasPictures = true;
            const auto* box = static_cast<const PictureBox*>(entry.widget);
            box->prepare(RightMarkImage());
            box->prepare(WrongMarkImage());
        }
    }
    if (!hasPictures)
        return; // only a quiz window has a grading to prepare for
    for (const ControlEntry& entry : form.window().controls) {
        if (entry.kind == Kind::Label)
            warmFont(entry.widget->font());
    }
}

} // namespace

// ---- the operations --------------------------------------------------------------------------

void InitToolkit(int& argc, char** argv)
{
    static bool initialised = false;
    if (initialised)
        return;
    initialised = true;

    if (!QApplication::instance()) {
        // The program takes nothing from its command line, so Qt is given only the program name.
        static int qtArgc = 1;
        static char* qtArgv[] = {argc > 0 && argv ? argv[0] : const_cast<char*>("kousuan"), nullptr};
        new QApplication(qtArgc, qtArgv); // lives until the process ends
    }
    InstallFirstPaintProbe(*qApp); // only when a start-up benchmark asks for it
    QApplication::setQuitOnLastWindowClosed(false); // the quit rule decides, over program windows only

    QFont::insertSubstitutions(QStringLiteral(u"黑体"),
                               {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Zen Hei Sharp")});
    QFont::insertSubstitutions(QStringLiteral(u"楷体"),
                               {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW")});

    // The application's icon is set once the first window is on screen (afterFirstPaint).

    dispatcher = new QObject(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(new EscapeFilter(dispatcher));
    QAccessible::installFactory(pictureBoxAccessible);
}

Window* OpenWindow(const Form& form)
{
    if (Window* open = findOpen(form.name)) {
        if (open->disposalPending) {
            destroyNow(*open);
        } else {
            if (!open->opening) {
                QWidget* widget = open->widget;
                widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
                widget->show();
                widget->raise();
                widget->activateWindow();
            }
            return open;
        }
    }

    auto owned = std::make_unique<Window>();
    Window* window = owned.get();
    window->formName = form.name;
    window->caption = form.caption;
    window->tagIndex.emplace(tagValue(form.tag), -1);
    if (form.outerWidth <= 0 || form.outerHeight <= 0)
        fatal(QStringLiteral(u"窗口 ") + inQuotes(form.name) + QStringLiteral(u" 的定义有误：没有大小。"));

    auto* widget = new FormWidget(std::move(owned), QSize(form.outerWidth, form.outerHeight));
    widget->setWindowTitle(fromGbk(form.caption));
    openList.push_back(window);

    window->controls.reserve(form.controls.size());
    for (const ControlDef& def : form.controls) {
        QWidget* control = makeControl(def, widget, window);
        if (!control || def.width < 0 || def.height < 0)
            fatal(QStringLiteral(u"窗口 ") + inQuotes(form.name) + QStringLiteral(u" 的定义有误：控件 ") + inQuotes(def.name)
                  + QStringLiteral(u" 无法创建。"));
        if (def.kind != Kind::PictureBox)
            control->setFont(fontFor(def.font));
        control->setGeometry(def.x, def.y, def.width, def.height);
        control->setVisible(def.visible);
        const int index = static_cast<int>(window->controls.size());
        window->controls.push_back({def.kind, control, def.name});
        window->tagIndex.emplace(tagValue(def.tag), index); // keeps the first component with that value
        window->nameIndex.emplace(def.name, index);
    }
    std::vector<detail::AccessibleNames::Control> named;
    named.reserve(window->controls.size());
    for (const ControlEntry& entry : window->controls)
        named.push_back({entry.kind, entry.widget});
    window->accessibleNames.build(std::move(named));

    if (form.onCreated)
        form.onCreated(*window);
    if (window->destroyed)
        return nullptr; // the created handler closed it at once

    window->opening = false;
    widget->show();
    QWidget* focus = window->requestedFocus;
    if (!focus) {
        for (const ControlEntry& entry : window->controls) {
            if (takesFocus(entry.widget)) {
                focus = entry.widget;
                break;
            }
        }
    }
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    widget->activateWindow();
    widget->raise();
    return window;
}

void DisposeWindow(Window& window)
{
    if (window.destroyed || window.disposalPending)
        return;
    window.disposalPending = true;
    QPointer<QWidget> widget(window.widget);
    QMetaObject::invokeMethod(dispatcher, [widget] {
        if (auto* form = dynamic_cast<FormWidget*>(widget.data()))
            destroyNow(form->window());
    }, Qt::QueuedConnection);
}

void ShowMessage(std::string_view text, std::string_view title)
{
    QMessageBox box(QMessageBox::NoIcon, fromGbk(title), fromGbk(text), QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain OK, without the style's button icon
    runMessageBox(box);
}

void FocusComponent(const Component& component)
{
    QWidget* widget = widgetFor(component);
    if (component.window->opening) {
        component.window->requestedFocus = component.index == -1 ? nullptr : widget;
        return;
    }
    // Keyboard focus needs the control's window to be the active one, as it is again once a
    // message box has gone.
    widget->window()->activateWindow();
    if (component.index != -1)
        widget->setFocus(Qt::OtherFocusReason);
}

Component FindComponentByTag(Window& window, int n)
{
    const auto found = window.tagIndex.find(n);
    if (found == window.tagIndex.end())
        fatal(QStringLiteral(u"窗口 ") + inQuotes(window.formName) + QStringLiteral(u" 中没有标记为 %1 的组件。").arg(n));
    const int index = found->second;
    return {&window, index, index == -1 ? Kind::Window : window.controls[static_cast<std::size_t>(index)].kind};
}

Component FindComponentByName(Window& window, std::string_view name)
{
    const auto found = window.nameIndex.find(std::string(name));
    if (found == window.nameIndex.end())
        fatal(QStringLiteral(u"窗口 ") + inQuotes(window.formName) + QStringLiteral(u" 中没有名为 ") + inQuotes(name)
              + QStringLiteral(u" 的组件。"));
    return {&window, found->second, window.controls[static_cast<std::size_t>(found->second)].kind};
}

Window* FindWindow(const Form& form)
{
    Window* window = findOpen(form.name);
    return window && !window->disposalPending ? window : nullptr;
}

void RequireKind(const Component& component, Kind kind)
{
    if (component.kind != kind)
        fatal(describe(component) + QStringLiteral(u"是%1，而这里要的是%2。").arg(kindName(component.kind), kindName(kind)));
}

// Visibility reads the explicit flag of the control, not what is on screen: during the created
// handler the window is not shown yet, and a control shown there counts as visible. A window
// counts as visible while it is being opened and while it is shown (minimised included).
PropertyValue ReadProperty(const Component& component, int property)
{
    QWidget* widget = widgetFor(component);
    PropertyValue value;
    switch (property) {
    case kVisible: {
        Window& window = *component.window;
        const bool windowVisible = !window.destroyed && (window.opening || window.widget->isVisible());
        value.visible = windowVisible && (component.index == -1 || !widget->isHidden());
        return value;
    }
    case kText:
        if (component.kind == Kind::EditBox)
            value.text = toGbk(static_cast<QLineEdit*>(widget)->text());
        else if (component.kind == Kind::Label)
            value.text = toGbk(static_cast<QLabel*>(widget)->text());
        else
            wrongProperty(component, property);
        return value;
    case kComboText:
        if (component.kind != Kind::ComboBox)
            wrongProperty(component, property);
        value.text = toGbk(static_cast<QComboBox*>(widget)->currentText());
        return value;
    case kPicture:
        if (component.kind != Kind::PictureBox)
            wrongProperty(component, property);
        value.text = static_cast<PictureBox*>(widget)->bytes();
        return value;
    default:
        wrongProperty(component, property);
    }
}

void WriteProperty(const Component& component, int property, const PropertyValue& value)
{
    QWidget* widget = widgetFor(component);
    switch (property) {
    case kVisible:
        // OpenWindow shows a window being opened once its created handler is done.
        if (component.index != -1 || !component.window->opening)
            widget->setVisible(value.visible);
        component.window->accessibleNames.changed(component.index);
        return;
    case kText:
        if (component.kind == Kind::EditBox)
            static_cast<QLineEdit*>(widget)->setText(fromGbk(value.text));
        else if (component.kind == Kind::Label)
            static_cast<QLabel*>(widget)->setText(fromGbk(value.text));
        else
            wrongProperty(component, property);
        component.window->accessibleNames.changed(component.index);
        return;
    case kComboText:
        if (component.kind != Kind::ComboBox)
            wrongProperty(component, property);
        static_cast<QComboBox*>(widget)->setEditText(fromGbk(value.text));
        return;
    case kPicture:
        if (component.kind != Kind::PictureBox)
            wrongProperty(component, property);
        static_cast<PictureBox*>(widget)->setBytes(value.text);
        return;
    default:
        wrongProperty(component, property);
    }
}

void FatalError(std::string_view message)
{
    fatal(fromGbk(message));
}

int RunEventLoop()
{
    if (!openList.empty()) {
        loopRunning = true;
        QApplication::exec();
        loopRunning = false;
    }
    // Windows destroyed by the last event are still waiting for their deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

// ---- test access -----------------------------------------------------------------------------

namespace testing {

QWidget* widgetOf(const Component& component)
{
    return widgetFor(component);
}

QWidget* widgetOf(Window& window)
{
    return window.widget;
}

std::vector<Window*> openWindows()
{
    return openList;
}

bool disposalPending(Window& window)
{
    return window.disposalPending;
}

const std::string& formNameOf(Window& window)
{
    return window.formName;
}

void onNextMessageBox(std::function<void(QMessageBox& box)> callback)
{
    messageBoxCallbacks.push_back(std::move(callback));
}

void clearMessageBoxCallbacks()
{
    messageBoxCallbacks.clear();
}

int queuedMessageBoxCallbacks()
{
    return static_cast<int>(messageBoxCallbacks.size());
}

void acceptNextMessageBox(std::vector<SeenMessage>& log)
{
    onNextMessageBox([&log](QMessageBox& box) {
        log.push_back({toGbk(box.text()), toGbk(box.windowTitle())});
        box.button(QMessageBox::Ok)->click();
    });
}

QImage pictureImageOf(const Component& component)
{
    auto* box = dynamic_cast<PictureBox*>(widgetFor(component));
    return box ? box->image() : QImage();
}

int pictureRenderCount()
{
    return pictureRenders;
}

bool eventLoopRunning()
{
    return loopRunning;
}

void destroyAllWindows()
{
    const bool wasRunning = loopRunning;
    loopRunning = false; // no quit rule for a clean-up
    while (!openList.empty())
        destroyNow(*openList.front());
    loopRunning = wasRunning;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing

} // namespace kousuan
