/*
 * Describes the login, level, quiz and set-up windows as plain data: sizes, controls, fonts and
 * the handlers to call. Small helpers fill one ControlDef each, the make functions collect these
 * in a Form in creation order, and the accessors at the end build a form at its first request and
 * keep it. Both quiz forms come from one function fed by a QuizLayout, so a change in that
 * function reaches both windows. Names and row tags set here must agree with the constants and tag
 * functions in windows/forms.h, since handlers find controls through them.
 */
#include "windows/forms.h"

#include "engine/level.h"
#include "marks/marks.h"
#include "windows/handlers.h"
#include "windows/texts.h"

#include <array>
#include <string>
#include <vector>

namespace kousuan {
namespace {

using Face = FontDef::Face;

const FontDef kGuiFont{};

std::string titled(const char* title, int spaces)
{
    // spaces must not be negative: the cast would turn it into a huge length and the string
    // constructor would throw. Zero leaves the bare title, as for the set-up dialog.
    return std::string(title) + std::string(static_cast<std::size_t>(spaces), ' ');
}

// Appends n in decimal ASCII digits, which are the same single bytes in GBK, so the result can
// match a name spelled out in windows/forms.h.
std::string numbered(const char* word, int n)
{
    return std::string(word) + std::to_string(n);
}

ControlDef label(std::string name, int x, int y, int w, int h, std::string text, FontDef font)
{
    ControlDef c;
    c.name = std::move(name);
    c.kind = Kind::Label;
    c.x = x, c.y = y, c.width = w, c.height = h;
    c.text = std::move(text);
    c.font = font;
    return c;
}

ControlDef control(Kind kind, std::string name, int x, int y, int w, int h, FontDef font)
{
    // label() fills the common fields, with an empty text, and only the kind is then replaced;
    // fields neither function sets keep ControlDef's defaults.
    ControlDef c = label(std::move(name), x, y, w, h, {}, font);
    c.kind = kind;
    return c;
}

ControlDef button(std::string name, int x, int y, int w, int h, std::string text, Handler onClick)
{
    ControlDef c = label(std::move(name), x, y, w, h, std::move(text), kGuiFont);
    c.kind = Kind::Button;
    c.onClick = onClick;
    return c;
}

// A window of the program: its form's name, its caption (the title and its trailing spaces) and its
// outer size.
Form window(const char* name, const char* title, int spaces, int outerWidth, int outerHeight)
{
    Form f;
    f.name = name;
    f.caption = titled(title, spaces);
    f.outerWidth = outerWidth;
    f.outerHeight = outerHeight;
    return f;
}

// Control names are unique only within one form: the login, start and submit buttons all have the
// stored name 按钮1.
Form makeLoginForm()
{
    Form f = window("LoginWindow", text::kLoginTitle, 44, 342, 253);
    const FontDef hei{.face = Face::Hei, .pixelHeight = 21};
    f.controls.push_back(label(numbered(text::kLabel, 1), 32, 40, 80, 24, text::kAccountLabel, hei));
    f.controls.push_back(label(numbered(text::kLabel, 2), 32, 104, 80, 24, text::kPasswordLabel, hei));
    f.controls.push_back(button(names::kLoginButton, 120, 168, 80, 32, text::kLoginTitle, loginClicked));
    // Built in a local first because push_back stores a copy: a field set on the local afterwards
    // would not reach the form.
    ControlDef account = control(Kind::EditBox, names::kAccountBox, 136, 40, 160, 20, kGuiFont);
    account.namedBy = numbered(text::kLabel, 1); // a screen reader names it by its label
    f.controls.push_back(account);
    ControlDef password = control(Kind::EditBox, names::kPasswordBox, 136, 104, 160, 20, kGuiFont);
    password.password = true;
    password.namedBy = numbered(text::kLabel, 2);
    f.controls.push_back(password);
    f.controls.push_back(label(numbered(text::kLabel, 3), 264, 192, 80, 24, text::kCredit, kGuiFont));
    return f;
}

Form makeLevelForm()
{
    Form f = window("LevelWindow", text::kLevelTitle, 44, 340, 250);
    f.onFirstPainted = levelFirstPainted;
    const FontDef kai24{.face = Face::Kai, .pixelHeight = 24}, kai14{.face = Face::Kai, .pixelHeight = 14};
    f.controls.push_back(label(numbered(text::kLabel, 2), 16, 56, 176, 48, text::kChooseLevel, kai24));
    f.controls.push_back(button(names::kStartButton, 88, 144, 144, 40, text::kStartQuiz, startClicked));
    ControlDef combo = control(Kind::ComboBox, names::kLevelCombo, 208, 72, 112, 24, kai14);
    // The list follows the order of engine::kLevels, so an item's position is also its level's
    // position there.
    for (const engine::Level level : engine::kLevels)
        combo.items.emplace_back(engine::NamesOf(level).shown);
    // This form's labels start at number 2, so the reference is to the label made above with that
    // number, not to a first one.
    combo.namedBy = numbered(text::kLabel, 2);
    combo.openHeight = 160;
    f.controls.push_back(combo);
    f.controls.push_back(label(numbered(text::kLabel, 3), 264, 192, 80, 24, text::kCredit, kGuiFont));
    return f;
}

// What differs between the two quiz windows.
struct QuizLayout {
    const char* name;
    int outerWidth;
    int questionWidth;
    // makeQuizForm adds 424 to these for rows 11 to 20, while backX and creditX are used as they
    // stand.
    int answerX, separatorX, secondX, markX; // left column
    int backX;
    int creditX;
    // Indexed by row - 1. The widest entry, 40, ends at x 48, still clear of the question at 56.
    std::array<int, 20> rowNumberWidths;
    Handler onCreated;
    Handler onContinue;
};

// The columns are packed closely: the question runs from 56 to 136 and the answer box starts at
// 144. A wider question means moving each x after it.
const QuizLayout kStandardLayout{
    .name = "StandardQuizWindow",
    .outerWidth = 839,
    .questionWidth = 80,
    .answerX = 144, .separatorX = 232, .secondX = 272, .markX = 376,
    .backX = 264,
    .creditX = 760,
    .rowNumberWidths = {24, 24, 16, 16, 16, 16, 24, 24, 24, 32, 24, 24, 32, 32, 40, 40, 24, 32, 32, 32},
    .onCreated = standardQuizCreated,
    .onContinue = standardContinueClicked,
};

// The question is 24 pixels wider than in the standard layout, and the four column positions after
// it are each 24 larger. The width tables differ in row 10 alone, 24 here against 32.
const QuizLayout kHardLayout{
    .name = "HardQuizWindow",
    .outerWidth = 861,
    .questionWidth = 104,
    .answerX = 168, .separatorX = 256, .secondX = 296, .markX = 400,
    .backX = 256,
    .creditX = 784,
    .rowNumberWidths = {24, 24, 16, 16, 16, 16, 24, 24, 24, 24, 24, 24, 32, 32, 40, 40, 24, 32, 32, 32},
    .onCreated = hardQuizCreated,
    .onContinue = hardContinueClicked,
};

// The stored names of row r's controls. They follow the rows in the left column only; the right
// column counts some of them down.
struct RowNames {
    std::string number, question, answer, separator, second, mark;
};

RowNames rowNames(int r)
{
    const auto leftOrRight = [r](int left, int right) { return r <= 10 ? left : right; };
    // Each kind of control gets its own run of numbers, so no name repeats. Row 1 has number label
    // 30, question 1, separator 43 and edit boxes 1 and 30; row 11 has 40, 20, 62, and boxes 20
    // and 40. Over all rows the labels use 1 to 40 and 43 to 62, leaving 41 for the score and 42
    // for the credit.
    return {
        .number = numbered(text::kLabel, leftOrRight(31 - r, 51 - r)),
        .question = numbered(text::kLabel, leftOrRight(r, 31 - r)),
        .answer = numbered(text::kEditBox, leftOrRight(r, 31 - r)),
        .separator = numbered(text::kLabel, leftOrRight(42 + r, 73 - r)),
        .second = numbered(text::kEditBox, leftOrRight(31 - r, 51 - r)),
        .mark = numbered(text::kPictureBox, r),
    };
}

// Both quiz windows: 20 rows in two columns of ten, then the score line and the buttons. The
// controls are created so that the Tab order runs over the answer boxes of rows 1 to 20, then
// their second boxes, then the buttons.
Form makeQuizForm(const QuizLayout& layout)
{
    Form f = window(layout.name, text::kQuizTitle, 174, layout.outerWidth, 541);
    f.onCreated = layout.onCreated;
    f.onFirstPainted = quizFirstPainted;

    // Rows 1 and 11 both land at y 16, rows 10 and 20 at 376; a 24-pixel label there ends at 400,
    // above the score line at 416.
    const auto rowY = [](int r) { return 16 + 40 * ((r - 1) % 10); };
    // In the hard layout the left marks end at 424 and the right row numbers start at 432, so a
    // smaller shift soon makes the columns touch.
    const auto shift = [](int r) { return r <= 10 ? 0 : 424; };
    const FontDef face16{.face = Face::Default, .pixelHeight = 16};
    const FontDef face19{.face = Face::Default, .pixelHeight = 19};
    // The names are worked out once because the separate passes below each need a part of them;
    // merging the passes into one loop would change the creation order and with it the Tab order.
    std::array<RowNames, 20> rows;
    for (int r = 1; r <= 20; ++r)
        rows[static_cast<std::size_t>(r - 1)] = rowNames(r);
    const auto row = [&rows](int r) -> const RowNames& { return rows[static_cast<std::size_t>(r - 1)]; };

    for (int r = 1; r <= 20; ++r) {
        f.controls.push_back(label(row(r).number, 8 + shift(r), rowY(r),
                                   layout.rowNumberWidths[static_cast<std::size_t>(r - 1)], 24,
                                   std::to_string(r) + ".  ", face16));
        ControlDef question = label(row(r).question, 56 + shift(r), rowY(r), layout.questionWidth, 24, text::kLabel, face16);
        // The tag is the row's link to its handlers, stored as decimal text. Row 5 has question 5,
        // answer 25, second box 45, mark 65 and separator 85, so the ranges never overlap.
        question.tag = std::to_string(tags::questionLabel(r));
        question.leastPixelHeight = 12; // a long fraction question is drawn smaller rather than cut off
        f.controls.push_back(question);
    }
    for (int r = 1; r <= 20; ++r) {
        ControlDef answer = control(Kind::EditBox, row(r).answer, layout.answerX + shift(r), rowY(r), 80, 20, face19);
        answer.tag = std::to_string(tags::answerBox(r));
        f.controls.push_back(answer);
    }
    for (int r = 1; r <= 20; ++r) {
        ControlDef separator = label(row(r).separator, layout.separatorX + shift(r), rowY(r), 30, 24, " ", kGuiFont);
        separator.tag = std::to_string(tags::separatorLabel(r));
        f.controls.push_back(separator);
    }
    for (int r = 1; r <= 20; ++r) {
        ControlDef second = control(Kind::EditBox, row(r).second, layout.secondX + shift(r), rowY(r), 80, 20, face19);
        second.tag = std::to_string(tags::secondBox(r));
        // Starts hidden, while the separator beside it is visible but holds just a space, so a
        // fresh row shows a single answer box.
        second.visible = false;
        f.controls.push_back(second);
    }
    for (int r = 1; r <= 20; ++r) {
        ControlDef mark = control(Kind::PictureBox, row(r).mark, layout.markX + shift(r), rowY(r), 24, 24, kGuiFont);
        mark.tag = std::to_string(tags::markPicture(r));
        mark.pictureNames = {{.picture = RightMarkImage(), .name = text::kRight},
                            {.picture = WrongMarkImage(), .name = text::kWrong}};
        f.controls.push_back(mark);
    }

    const FontDef kai21{.face = Face::Kai, .pixelHeight = 21};
    f.controls.push_back(label(names::kScoreLabel, 400, 416, 416, 56, {}, kai21));
    f.controls.push_back(button(names::kSubmitButton, 88, 448, 80, 32, text::kSubmit, submitClicked));
    // Has the same rectangle as the submit button and starts hidden; the two are meant to take
    // turns, so showing one calls for hiding the other.
    ControlDef next = button(names::kContinueButton, 88, 448, 80, 32, text::kContinue, layout.onContinue);
    next.visible = false;
    f.controls.push_back(next);
    ControlDef back = button(names::kBackButton, layout.backX, 448, 80, 32, text::kBack, backClicked);
    back.visible = false;
    f.controls.push_back(back);
    f.controls.push_back(label(numbered(text::kLabel, 42), layout.creditX, 480, 80, 24, text::kCredit, kGuiFont));
    return f;
}

// The set-up dialog: the account name and the password twice, 确定 and 取消.
Form makeSetupDialogForm()
{
    Form f = window("SetupDialog", text::kSetUpAccount, 0, 360, 250);
    f.onCreated = setupDialogCreated;
    const FontDef hei{.face = Face::Hei, .pixelHeight = 16};
    const char* labels[] = {text::kAccountLabel, text::kPasswordLabel, text::kPasswordAgainLabel};
    const char* boxes[] = {names::kSetupAccountBox, names::kSetupPasswordBox, names::kSetupAgainBox};
    // Labels and boxes pair up by index: pass i makes label i + 1 at y 32 + 48 * i, and the next
    // loop puts its box 2 pixels lower, so the last pair is at 128 and 130.
    for (int i = 0; i < 3; ++i)
        f.controls.push_back(label(numbered(text::kLabel, i + 1), 24, 32 + 48 * i, 128, 24, labels[i], hei));
    for (int i = 0; i < 3; ++i) {
        ControlDef box = control(Kind::EditBox, boxes[i], 152, 34 + 48 * i, 176, 22, kGuiFont);
        // Index 0 is the account name, shown as typed; both password boxes are masked.
        box.password = i > 0;
        box.namedBy = numbered(text::kLabel, i + 1);
        f.controls.push_back(box);
    }
    f.controls.push_back(button(numbered(text::kButton, 1), 84, 184, 80, 32, text::kConfirm, setupConfirmed));
    f.controls.push_back(button(numbered(text::kButton, 2), 196, 184, 80, 32, text::kCancel, setupCancelled));
    // Matches by stored name, so it must change together with the number given to the confirm
    // button above.
    f.defaultButton = numbered(text::kButton, 1); // Enter is 确定; Esc closes the dialog as 取消 does
    return f;
}

} // namespace

const Form& setupDialogForm()
{
    static const Form form = makeSetupDialogForm();
    return form;
}

const Form& loginForm()
{
    static const Form form = makeLoginForm();
    return form;
}

const Form& levelForm()
{
    static const Form form = makeLevelForm();
    return form;
}

// Returns the same object at each call, and callers should keep it by reference: a window made
// ahead by PrepareWindow is taken over only when OpenWindow gets this very form, not a copy.
const Form& standardQuizForm()
{
    static const Form form = makeQuizForm(kStandardLayout);
    return form;
}

const Form& hardQuizForm()
{
    // Built at the first call, under the language's guarantee that a local static is initialised
    // once even if threads race for it, and it lives until the program exits.
    static const Form form = makeQuizForm(kHardLayout);
    return form;
}

} // namespace kousuan
