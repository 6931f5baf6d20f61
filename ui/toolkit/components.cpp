// Components of an open window: finding them by tag or name, checking their kind, their numbered
// properties, the names a screen reader says for them and the keyboard focus.
#include "toolkit/internal.h"
#include "password_edit.h"
#include "toolkit/widgets.h"

#include "text/gbk.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace kousuan {
namespace detail {
namespace {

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

const ControlEntry& entryOf(const Component& component)
{
    if (!component.window || component.index < 0
        || component.index >= static_cast<int>(component.window->controls.size()))
        fatal(QStringLiteral(u"组件无效：") + describe(component) + QStringLiteral(u"。"));
    return component.window->controls[static_cast<std::size_t>(component.index)];
}

[[noreturn]] void wrongProperty(const Component& component, int property)
{
    fatal(describe(component) + QStringLiteral(u"（%1）没有属性 %2。").arg(kindName(component.kind)).arg(property));
}

Component componentAt(Window& window, int index)
{
    return {&window, index, index == -1 ? Kind::Window : window.controls[static_cast<std::size_t>(index)].kind};
}

// Chinese and full-width characters: white space between two of them is only spacing.
bool isWide(QChar c)
{
    return c.unicode() >= 0x2E80;
}

// A caption as it reads aloud: trimmed, the spacing between Chinese characters and a closing colon
// left out ("密  码：" reads "密码").
QString spoken(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString out;
    out.reserve(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (!trimmed[i].isSpace()) {
            out += trimmed[i];
            continue;
        }
        qsizetype next = i;
        while (next < trimmed.size() && trimmed[next].isSpace())
            ++next;
        // trimmed, so a run of white space has a character on either side
        if (!(isWide(trimmed[i - 1]) && isWide(trimmed[next])))
            out += u' ';
        i = next - 1;
    }
    while (out.endsWith(u'：') || out.endsWith(u':'))
        out.chop(1);
    return out.trimmed();
}

void setSpokenName(QWidget* input, const QString& name)
{
    if (input->accessibleName() != name)
        input->setAccessibleName(name);
    // On Linux Qt reports a combo box's own name as its text and leaves the label to the screen
    // reader; its edit field carries the name as well.
    if (auto* combo = qobject_cast<QComboBox*>(input)) {
        if (QLineEdit* field = combo->lineEdit(); field && field->accessibleName() != name)
            field->setAccessibleName(name);
    }
}

} // namespace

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

void nameInputs(Window& window, int label)
{
    for (const auto& [by, input] : window.namedBy) {
        if (label == -1 || by == label)
            setSpokenName(window.controls[static_cast<std::size_t>(input)].widget,
                          spoken(static_cast<const QLabel*>(window.controls[static_cast<std::size_t>(by)].widget)->text()));
    }
}

QWidget* widgetFor(const Component& component)
{
    if (component.window && component.index == -1)
        return component.window->widget;
    return entryOf(component).widget;
}

} // namespace detail

using detail::wrongProperty;

void FocusComponent(const Component& component)
{
    QWidget* widget = detail::widgetFor(component);
    if (opening(component.window->state)) {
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
        detail::fatal(QStringLiteral(u"窗口 ") + detail::inQuotes(window.formName)
                      + QStringLiteral(u" 中没有标记为 %1 的组件。").arg(n));
    return detail::componentAt(window, found->second);
}

Component FindComponentByName(Window& window, std::string_view name)
{
    const auto found = window.nameIndex.find(std::string(name));
    if (found == window.nameIndex.end())
        detail::fatal(QStringLiteral(u"窗口 ") + detail::inQuotes(window.formName) + QStringLiteral(u" 中没有名为 ")
                      + detail::inQuotes(name) + QStringLiteral(u" 的组件。"));
    return detail::componentAt(window, found->second);
}

void RequireKind(const Component& component, Kind kind)
{
    if (component.kind != kind)
        detail::fatal(detail::describe(component)
                      + QStringLiteral(u"是%1，而这里要的是%2。").arg(detail::kindName(component.kind), detail::kindName(kind)));
}

// Visibility reads the explicit flag of the control, not what is on screen: during the created
// handler the window is not shown yet, and a control shown there counts as visible. A window
// counts as visible while it is being opened and while it is shown (minimised included).
PropertyValue ReadProperty(const Component& component, int property)
{
    QWidget* widget = detail::widgetFor(component);
    PropertyValue value;
    switch (property) {
    case kVisible: {
        const Window& window = *component.window;
        const bool windowVisible = window.state != WindowState::Gone && (opening(window.state) || window.widget->isVisible());
        value.visible = windowVisible && (component.index == -1 || !widget->isHidden());
        return value;
    }
    case kText:
        if (auto* password = qobject_cast<PasswordEdit*>(widget))
            value.text = toGbk(password->typedText());
        else if (component.kind == Kind::EditBox)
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
    QWidget* widget = detail::widgetFor(component);
    switch (property) {
    case kVisible:
        // OpenWindow shows a window being opened once its created handler is done.
        if (component.index != -1 || !opening(component.window->state))
            widget->setVisible(value.visible);
        return;
    case kText:
        if (component.kind == Kind::EditBox)
            static_cast<QLineEdit*>(widget)->setText(fromGbk(value.text));
        else if (auto* fitting = qobject_cast<FittingLabel*>(widget))
            fitting->setFittedText(fromGbk(value.text));
        else if (component.kind == Kind::Label)
            static_cast<QLabel*>(widget)->setText(fromGbk(value.text));
        else
            wrongProperty(component, property);
        if (component.kind == Kind::Label)
            detail::nameInputs(*component.window, component.index);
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

void WriteSpokenName(const Component& input, std::string_view name)
{
    if (input.kind != Kind::EditBox && input.kind != Kind::ComboBox)
        detail::fatal(detail::describe(input) + QStringLiteral(u"（%1）没有名称可写。").arg(detail::kindName(input.kind)));
    detail::setSpokenName(detail::widgetFor(input), fromGbk(name));
}

} // namespace kousuan
