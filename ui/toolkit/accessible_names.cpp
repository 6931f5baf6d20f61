#include "toolkit/accessible_names.h"

#include "marks/marks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace kousuan::detail {
namespace {

// Chinese and full-width characters: white space between two of them is only spacing.
bool isWide(QChar c)
{
    return c.unicode() >= 0x2E80;
}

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

// "3.  " numbers its line: the number, or 0 when the text is no such number.
int itemNumber(const QString& text)
{
    QString trimmed = text.trimmed();
    if (!trimmed.endsWith(u'.') && !trimmed.endsWith(u'．'))
        return 0;
    trimmed.chop(1);
    if (trimmed.isEmpty() || trimmed.size() > 6)
        return 0;
    int number = 0;
    for (QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            return 0;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

enum class Between { Other, Remainder, Fraction };

} // namespace

QString markName(std::string_view picture)
{
    if (picture.empty())
        return {};
    if (picture == RightMarkImage())
        return QStringLiteral(u"正确");
    if (picture == WrongMarkImage())
        return QStringLiteral(u"错误");
    return {};
}

void AccessibleNames::build(std::vector<Control> controls)
{
    m_controls = std::move(controls);
    m_inputs.clear();
    m_dependents.assign(m_controls.size(), {});

    std::vector<int> inputOf(m_controls.size(), -1);
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i].kind == Kind::EditBox || m_controls[i].kind == Kind::ComboBox) {
            inputOf[i] = static_cast<int>(m_inputs.size());
            m_inputs.push_back({static_cast<int>(i), {}, -1, -1});
        }
    }

    for (Input& input : m_inputs) {
        const QRect box = m_controls[static_cast<std::size_t>(input.control)].widget->geometry();
        const int middle = box.top() + box.height() / 2;
        std::vector<int> before; // on the line and wholly to the left
        for (std::size_t j = 0; j < m_controls.size(); ++j) {
            const QRect other = m_controls[j].widget->geometry();
            if (static_cast<int>(j) != input.control && other.top() <= middle && middle < other.top() + other.height()
                && other.x() + other.width() <= box.x())
                before.push_back(static_cast<int>(j));
        }
        std::sort(before.begin(), before.end(), [this](int a, int b) {
            const QRect ra = m_controls[static_cast<std::size_t>(a)].widget->geometry();
            const QRect rb = m_controls[static_cast<std::size_t>(b)].widget->geometry();
            return std::make_pair(ra.x() + ra.width(), ra.x()) > std::make_pair(rb.x() + rb.width(), rb.x());
        });
        for (int j : before) {
            if (m_controls[static_cast<std::size_t>(j)].kind != Kind::Label) {
                input.first = inputOf[static_cast<std::size_t>(j)]; // -1 unless another input
                break;
            }
            input.labels.insert(input.labels.begin(), j);
        }
    }
    for (std::size_t k = 0; k < m_inputs.size(); ++k) {
        if (const int first = m_inputs[k].first; first >= 0 && m_inputs[static_cast<std::size_t>(first)].second < 0)
            m_inputs[static_cast<std::size_t>(first)].second = static_cast<int>(k);
    }

    for (std::size_t k = 0; k < m_inputs.size(); ++k) {
        const auto readBy = [this, k](const Input& input) {
            m_dependents[static_cast<std::size_t>(input.control)].push_back(static_cast<int>(k));
            for (int label : input.labels)
                m_dependents[static_cast<std::size_t>(label)].push_back(static_cast<int>(k));
        };
        const Input& input = m_inputs[k];
        readBy(input);
        if (input.first >= 0)
            readBy(m_inputs[static_cast<std::size_t>(input.first)]);
        if (input.second >= 0)
            readBy(m_inputs[static_cast<std::size_t>(input.second)]);
    }
    for (const Input& input : m_inputs)
        apply(input);
}

void AccessibleNames::changed(int index)
{
    if (index < 0 || index >= static_cast<int>(m_dependents.size()))
        return;
    for (int k : m_dependents[static_cast<std::size_t>(index)])
        apply(m_inputs[static_cast<std::size_t>(k)]);
}

QString AccessibleNames::nameOf(const Input& input) const
{
    const auto textOf = [this](int label) {
        return static_cast<const QLabel*>(m_controls[static_cast<std::size_t>(label)].widget)->text();
    };
    const auto between = [&](const Input& second) {
        QString text;
        for (int label : second.labels)
            text += spoken(textOf(label));
        text.remove(u' ');
        if (text == QStringLiteral(u"……"))
            return std::make_pair(Between::Remainder, text);
        if (text == QStringLiteral(u"/"))
            return std::make_pair(Between::Fraction, text);
        return std::make_pair(Between::Other, text);
    };

    const Input& lead = input.first >= 0 ? m_inputs[static_cast<std::size_t>(input.first)] : input;
    QStringList parts;
    bool numbered = false;
    for (std::size_t i = 0; i < lead.labels.size(); ++i) {
        const QString text = textOf(lead.labels[i]);
        if (const int number = i == 0 ? itemNumber(text) : 0; number > 0) {
            parts << QStringLiteral(u"第 %1 题").arg(number);
            numbered = true;
        } else if (QString words = spoken(text); !words.isEmpty()) {
            parts << words;
        }
    }

    QString role;
    if (input.first >= 0) {
        const auto [meaning, text] = between(input);
        role = meaning == Between::Remainder ? QStringLiteral(u"余数")
               : meaning == Between::Fraction ? QStringLiteral(u"分母")
                                              : text;
    } else if (numbered) {
        role = QStringLiteral(u"答案");
        if (input.second >= 0) {
            const Input& second = m_inputs[static_cast<std::size_t>(input.second)];
            if (!m_controls[static_cast<std::size_t>(second.control)].widget->isHidden()) {
                const Between meaning = between(second).first;
                if (meaning == Between::Remainder)
                    role = QStringLiteral(u"商");
                else if (meaning == Between::Fraction)
                    role = QStringLiteral(u"分子");
            }
        }
    }
    if (!role.isEmpty())
        parts << role;
    return parts.join(u' ');
}

void AccessibleNames::apply(const Input& input) const
{
    const Control& control = m_controls[static_cast<std::size_t>(input.control)];
    const QString name = nameOf(input);
    if (control.widget->accessibleName() != name)
        control.widget->setAccessibleName(name);
    // On Linux Qt reports a combo box's own name as its text and leaves the label to the screen
    // reader; its edit field carries the name as well.
    if (control.kind == Kind::ComboBox) {
        if (QLineEdit* field = static_cast<QComboBox*>(control.widget)->lineEdit(); field && field->accessibleName() != name)
            field->setAccessibleName(name);
    }
}

} // namespace kousuan::detail
