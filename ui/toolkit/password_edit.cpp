#include "password_edit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QValidator>

#include <array>

namespace kousuan {
namespace {

// The 34 units that no text uses (Unicode noncharacters): U+FDD0 to U+FDEF, U+FFFE and U+FFFF.
const std::array<char16_t, 34>& standInUnits()
{
    static const std::array<char16_t, 34> units = [] {
        std::array<char16_t, 34> all{};
        for (std::size_t i = 0; i < 32; ++i)
            all[i] = static_cast<char16_t>(0xFDD0 + i);
        all[32] = 0xFFFE;
        all[33] = 0xFFFF;
        return all;
    }();
    return units;
}

bool isPairAt(const QString& text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

} // namespace

// Puts a stand-in for every character beyond the Basic Multilingual Plane as it comes into the box,
// whether typed, pasted or set; Qt calls it after every change and takes the text it gives back.
class StandInValidator : public QValidator {
public:
    explicit StandInValidator(PasswordEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int& position) const override
    {
        input = m_edit->withStandIns(input, position);
        return Acceptable;
    }

private:
    PasswordEdit* m_edit;
};

namespace {

// The application's style with "*" for the mask: a style of its own for the password boxes, where a
// style sheet would make Qt parse it and draw the box through its style sheet machinery.
class StarMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* starMaskStyle()
{
    // Made on the first password box and kept with the application: no window owns it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new StarMaskStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

PasswordEdit::PasswordEdit(QWidget* parent) : QLineEdit(parent)
{
    setStyle(starMaskStyle());
    setEchoMode(QLineEdit::Password);
    setValidator(new StandInValidator(this));
}

QString PasswordEdit::withStandIns(const QString& text, int& position)
{
    qsizetype first = 0;
    while (first < text.size() && !isPairAt(text, first))
        ++first;
    if (first == text.size())
        return text;
    // Stand-ins no longer in the box are free again.
    for (auto it = m_standIns.begin(); it != m_standIns.end();)
        it = text.contains(QChar(it.key())) ? std::next(it) : m_standIns.erase(it);
    const auto freeUnit = [&]() -> char16_t {
        for (const char16_t unit : standInUnits()) {
            if (!m_standIns.contains(unit) && !text.contains(QChar(unit)))
                return unit;
        }
        return 0;
    };
    QString out = text.left(first);
    int shift = 0;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (!isPairAt(text, i)) {
            out += text[i];
            continue;
        }
        const char32_t character = QChar::surrogateToUcs4(text[i], text[i + 1]);
        char16_t standIn = m_standIns.key(character, 0);
        if (standIn == 0 && (standIn = freeUnit()) != 0)
            m_standIns.insert(standIn, character);
        if (standIn == 0) { // every stand-in is in use: the character stays as it is
            out += text[i];
            out += text[i + 1];
        } else {
            out += QChar(standIn);
            if (i + 1 < position)
                ++shift; // the cursor was after this character
        }
        ++i;
    }
    position -= shift;
    return out;
}

QString PasswordEdit::typedText() const
{
    const QString shown = text();
    if (m_standIns.isEmpty())
        return shown;
    QString out;
    out.reserve(shown.size());
    for (const QChar unit : shown) {
        const auto held = m_standIns.constFind(unit.unicode());
        if (held == m_standIns.cend())
            out += unit;
        else
            out += QString::fromUcs4(&held.value(), 1);
    }
    return out;
}

} // namespace kousuan
