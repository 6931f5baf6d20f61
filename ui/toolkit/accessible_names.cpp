#include "toolkit/accessible_names.h"

#include "toolkit/internal.h"

#include "text/gbk.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace kousuan::detail {
namespace {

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

QString captionOf(const QWidget* label)
{
    return static_cast<const QLabel*>(label)->text();
}

} // namespace

void AccessibleNames::build(const Form& form, const std::vector<ControlEntry>& controls,
                            const std::unordered_map<std::string, int>& byName)
{
    m_inputs.clear();
    m_dependents.assign(controls.size(), {});
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlDef& def = form.controls[i];
        if (def.spokenNames.empty())
            continue;
        const int inputIndex = static_cast<int>(m_inputs.size());
        // Another control the name reads: it must be there (and be a label where its caption is read).
        const auto control = [&](const std::string& name, bool label) -> const QWidget* {
            if (name.empty())
                return nullptr;
            const auto found = byName.find(name);
            if (found == byName.end() || (label && controls[static_cast<std::size_t>(found->second)].kind != Kind::Label))
                fatal(QStringLiteral(u"窗口 ") + inQuotes(form.name) + QStringLiteral(u" 的定义有误：控件 ")
                      + inQuotes(def.name) + QStringLiteral(u" 的名称读的标签 ") + inQuotes(name)
                      + QStringLiteral(u" 不存在。"));
            std::vector<int>& readers = m_dependents[static_cast<std::size_t>(found->second)];
            if (readers.empty() || readers.back() != inputIndex)
                readers.push_back(inputIndex);
            return controls[static_cast<std::size_t>(found->second)].widget;
        };
        Input input;
        input.widget = controls[i].widget;
        for (const SpokenName& declared : def.spokenNames) {
            Name name;
            for (const NamePart& part : declared.parts)
                name.parts.push_back({fromGbk(part.text), control(part.label, true)});
            name.whenShown = control(declared.whenShown, false);
            name.whenLabel = control(declared.whenLabel, true);
            name.whenCaption = fromGbk(declared.whenCaption);
            input.names.push_back(std::move(name));
        }
        m_inputs.push_back(std::move(input));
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

QString AccessibleNames::nameOf(const Input& input)
{
    const auto applies = [](const Name& name) {
        return (!name.whenShown || !name.whenShown->isHidden())
               && (!name.whenLabel || captionOf(name.whenLabel) == name.whenCaption);
    };
    const auto chosen = std::find_if(input.names.begin(), input.names.end(), applies);
    if (chosen == input.names.end())
        return {};
    QStringList words;
    for (const Part& part : chosen->parts) {
        if (QString word = part.label ? spoken(captionOf(part.label)) : part.text; !word.isEmpty())
            words << word;
    }
    return words.join(u' ');
}

void AccessibleNames::apply(const Input& input)
{
    const QString name = nameOf(input);
    if (input.widget->accessibleName() != name)
        input.widget->setAccessibleName(name);
    // On Linux Qt reports a combo box's own name as its text and leaves the label to the screen
    // reader; its edit field carries the name as well.
    if (auto* combo = qobject_cast<QComboBox*>(input.widget)) {
        if (QLineEdit* field = combo->lineEdit(); field && field->accessibleName() != name)
            field->setAccessibleName(name);
    }
}

} // namespace kousuan::detail
