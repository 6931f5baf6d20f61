// Accessible names of the controls of a window, kept by the toolkit itself, so that a screen reader
// can speak every control while the handlers only write the numbered properties.
//
// - Labels and buttons: their own text (Qt gives them that already).
// - Picture boxes: the mark they show: "正确" for RightMarkImage, "错误" for WrongMarkImage, no
//   name without a picture or with any other one.
// - Edit boxes and combo boxes are named by the labels that lead up to them on their line. The line
//   of an input is made of the controls whose box holds the input's vertical middle; walking left
//   from the input, every label is taken up to the first control that is not a label. Each label
//   reads as its text with the white space between Chinese characters and a closing colon left out
//   ("密  码：" reads "密码"); a label that is just a number and a full stop ("3.  ") numbers the
//   line: it reads "第 3 题", and the inputs of a numbered line add what they take: "答案".
// - When that walk stops at another input, the input is the second one of a pair, such as a
//   remainder after its quotient: it takes the first input's labels and then says what the labels
//   between the two mean: " ……" is a remainder ("余数"), "  /" a denominator ("分母"). While the
//   second input is shown, the first one of a numbered line is then the quotient ("商") or the
//   numerator ("分子") instead of the answer.
//
// So in a quiz row "3.  " "9×9=" [box] the box is "第 3 题 9×9= 答案", and in "5.  " "6÷3=" [box]
// " ……" [box] the boxes are "第 5 题 6÷3= 商" and "第 5 题 6÷3= 余数". The places of controls never
// change, so the lines are learnt once per window; names are derived again whenever a text or a
// visibility on a line is written.
#pragma once

#include "toolkit/toolkit.h"

#include <QString>

#include <string_view>
#include <vector>

class QWidget;

namespace kousuan::detail {

// The accessible name of a picture box that shows picture (the bytes of an image file).
QString markName(std::string_view picture);

class AccessibleNames {
public:
    struct Control {
        Kind kind;
        QWidget* widget; // placed already
    };

    // Learns the lines of a window from its controls (in stored order) and names every input.
    void build(std::vector<Control> controls);

    // The text or the visibility of control index was written: names again the inputs that
    // depend on it.
    void changed(int index);

private:
    struct Input {
        int control = -1;           // index among the controls
        std::vector<int> labels;    // the labels leading up to it, left to right
        int first = -1;             // for the second input of a pair: the first one (index into m_inputs)
        int second = -1;            // for the first input of a pair: the second one
    };

    QString nameOf(const Input& input) const;
    void apply(const Input& input) const;

    std::vector<Control> m_controls;
    std::vector<Input> m_inputs;
    std::vector<std::vector<int>> m_dependents; // per control: the inputs whose names read it
};

} // namespace kousuan::detail
