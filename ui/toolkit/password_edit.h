// The password box of a form.
#pragma once

#include <QHash>
#include <QLineEdit>

namespace kousuan {

// A password box that shows one "*" per character, whatever mask character the style would choose.
// Qt's password mode shows one per UTF-16 unit, so a character outside the Basic Multilingual Plane
// (an emoji) would show two; here such a character is held in the box as one stand-in unit (a Unicode
// noncharacter, which no text uses) and given back by typedText(). The stand-ins are few (34): past
// them, a character keeps its two units and two "*".
class PasswordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit PasswordEdit(QWidget* parent);
    Q_DISABLE_COPY_MOVE(PasswordEdit)

    QString typedText() const; // the text as typed

private:
    friend class StandInValidator;
    QString withStandIns(const QString& text, int& position);

    QHash<char16_t, char32_t> m_standIns; // stand-in unit -> the character it holds
};

} // namespace kousuan
