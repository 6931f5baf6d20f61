// Accessible names of the inputs of a window, as its form declares them (SpokenName in toolkit.h),
// kept up to date while the handlers write the numbered properties, so that a screen reader can
// speak every control. Labels and buttons need nothing: Qt names them by their own text. Picture
// boxes are named by the picture they show (widgets.h).
#pragma once

#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace kousuan {

struct ControlEntry;
struct Form;

namespace detail {

class AccessibleNames {
public:
    // Resolves the names the form declares against the window's controls (by stored name) and
    // names every input. A name that refers to no control of the window is an error in the form.
    void build(const Form& form, const std::vector<ControlEntry>& controls,
               const std::unordered_map<std::string, int>& byName);

    // The text or the visibility of control index was written: names again the inputs that read it.
    void changed(int index);

private:
    struct Part {
        QString text;
        const QWidget* label = nullptr; // when set, its caption as it reads aloud
    };
    struct Name {
        std::vector<Part> parts;
        const QWidget* whenShown = nullptr;
        const QWidget* whenLabel = nullptr;
        QString whenCaption;
    };
    struct Input {
        QWidget* widget = nullptr;
        std::vector<Name> names;
    };

    static QString nameOf(const Input& input);
    static void apply(const Input& input);

    std::vector<Input> m_inputs;
    std::vector<std::vector<int>> m_dependents; // per control: the inputs whose names read it
};

} // namespace detail
} // namespace kousuan
