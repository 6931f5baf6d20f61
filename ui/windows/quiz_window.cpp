#include "engine/generators.h"
#include "engine/grading.h"
#include "engine/level.h"
#include "engine/texts.h"
#include "marks/marks.h"
#include "windows/forms.h"
#include "windows/handlers.h"
#include "windows/journal_calls.h"
#include "windows/program.h"
#include "windows/texts.h"
#include "warmup/warmup.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kousuan {
namespace {

Component rowControl(Window& window, int tag, Kind kind)
{
    const Component component = FindComponentByTag(window, tag);
    RequireKind(component, kind);
    return component;
}

Component namedControl(Window& window, const char* name, Kind kind)
{
    const Component component = FindComponentByName(window, name);
    RequireKind(component, kind);
    return component;
}

void setVisible(const Component& component, bool visible)
{
    PropertyValue value;
    value.visible = visible;
    WriteProperty(component, kVisible, value);
}

void setText(const Component& component, std::string text, int property = kText)
{
    PropertyValue value;
    value.text = std::move(text);
    WriteProperty(component, property, value);
}

// Answering: only 提交 shows. Graded: 返回 and 继续 show, 继续 in 提交's place.
void showButtons(Window& window, bool graded)
{
    setVisible(namedControl(window, names::kSubmitButton, Kind::Button), !graded);
    setVisible(namedControl(window, names::kBackButton, Kind::Button), graded);
    setVisible(namedControl(window, names::kContinueButton, Kind::Button), graded);
}

// What a screen reader says for the boxes of a row just written: "第 r 题", the question, and the part
// of the answer each box holds, told by the separator the row shows (" ……" or "  /", also one left
// from an earlier sheet) and whether its second box shows. The one box of a row is its 答案; a hidden
// second box still reads the separator.
void nameRow(Window& window, const engine::QuizRow& row, std::string_view separator, bool secondShown)
{
    char item[32];
    std::snprintf(item, sizeof item, text::kItem, row.row);
    const std::string lead = std::string(item) + ' ' + row.question;
    const bool remainder = separator == engine::gbk::kRemainderSeparator;
    const bool fraction = separator == engine::gbk::kFractionSeparator;
    const char* answerPart = secondShown && remainder ? text::kQuotient
                             : secondShown && fraction ? text::kNumerator
                                                       : text::kAnswer;
    WriteSpokenName(rowControl(window, tags::answerBox(row.row), Kind::EditBox), lead + ' ' + answerPart);
    const std::string secondName = remainder  ? lead + ' ' + text::kRemainder
                                   : fraction ? lead + ' ' + text::kDenominator
                                              : lead;
    WriteSpokenName(rowControl(window, tags::secondBox(row.row), Kind::EditBox), secondName);
}

void takeLevelFromLevelWindow()
{
    Window* level = FindWindow(levelForm());
    if (!level)
        return;
    const std::string comboText = ReadProperty(namedControl(*level, names::kLevelCombo, Kind::ComboBox), kComboText).text;
    const std::optional<engine::Level> choice = engine::LevelFromShown(comboText);
    if (choice && *choice != engine::Level::Hard)
        sheetState().levelFactor = engine::NamesOf(*choice).factor;
}

// The level of a standard window's sheets: the one LevelFactor was set for when the window was made.
std::optional<engine::Level> standardLevel()
{
    return engine::StandardLevelOf(sheetState().levelFactor);
}

} // namespace

void StartNewSheet(Window& window, SheetGenerator generator, std::optional<engine::Level> level)
{
    for (int r = 1; r <= engine::kRows; ++r) {
        const Component mark = rowControl(window, tags::markPicture(r), Kind::PictureBox);
        const Component second = rowControl(window, tags::secondBox(r), Kind::EditBox);
        const Component answer = rowControl(window, tags::answerBox(r), Kind::EditBox);
        WriteProperty(mark, kPicture, {});
        setText(second, {});
        setVisible(second, false);
        setText(answer, {});
    }
    showButtons(window, false);
    setText(namedControl(window, names::kScoreLabel, Kind::Label), {});

    engine::SheetState& state = sheetState();
    engine::ResetSheetState(state);
    const engine::QuizSheet sheet = generator(state);
    for (const engine::QuizRow& row : sheet) {
        setText(rowControl(window, tags::questionLabel(row.row), Kind::Label), row.question);
        if (row.form == engine::AnswerForm::Single) {
            // Its second box stays hidden and its separator keeps what it shows.
            const Component separator = rowControl(window, tags::separatorLabel(row.row), Kind::Label);
            nameRow(window, row, ReadProperty(separator, kText).text, false);
            continue;
        }
        const Component second = rowControl(window, tags::secondBox(row.row), Kind::EditBox);
        const Component separator = rowControl(window, tags::separatorLabel(row.row), Kind::Label);
        setVisible(second, true);
        const char* shown = row.form == engine::AnswerForm::QuotientRemainder ? engine::gbk::kRemainderSeparator
                                                                               : engine::gbk::kFractionSeparator;
        setText(separator, shown);
        nameRow(window, row, shown, true);
    }
    journalSheetShown(level, sheet);
}

void standardQuizCreated(Window& window)
{
    takeLevelFromLevelWindow();
    StartNewSheet(window, engine::GenerateStandardSheet, standardLevel());
}

void hardQuizCreated(Window& window)
{
    StartNewSheet(window, engine::GenerateHardSheet, engine::Level::Hard);
}

void submitClicked(Window& window)
{
    showButtons(window, true);
    const Component score = namedControl(window, names::kScoreLabel, Kind::Label);
    Component mark;
    GradedRows graded;
    engine::GradeSheet(
        sheetState(),
        [&](int r) {
            const Component second = rowControl(window, tags::secondBox(r), Kind::EditBox);
            const Component answer = rowControl(window, tags::answerBox(r), Kind::EditBox);
            mark = rowControl(window, tags::markPicture(r), Kind::PictureBox);
            return graded.keep(r, {ReadProperty(answer, kText).text, ReadProperty(second, kVisible).visible,
                                   ReadProperty(second, kText).text});
        },
        [&](int r, engine::Verdict verdict, const std::string& scoreLine) {
            setText(mark, verdict == engine::Verdict::Right ? RightMarkImage() : WrongMarkImage(), kPicture);
            setText(score, scoreLine);
            graded.verdicts[static_cast<std::size_t>(r - 1)] = verdict;
        });
    journalSheetGraded(graded);
}

void standardContinueClicked(Window& window)
{
    StartNewSheet(window, engine::GenerateStandardSheet, standardLevel());
}

void hardContinueClicked(Window& window)
{
    StartNewSheet(window, engine::GenerateHardSheet, engine::Level::Hard);
}

void backClicked(Window& window)
{
    OpenWindow(levelForm());
    DisposeWindow(window);
}

// Once the window is on screen and before the child can submit: the two marks at the size of the
// picture boxes, the fonts of the labels and the glyphs of a score line, so the first grading does
// not wait for them.
void quizFirstPainted(Window& window)
{
    for (int r = 1; r <= engine::kRows; ++r) {
        const Component mark = rowControl(window, tags::markPicture(r), Kind::PictureBox);
        PreparePicture(mark, RightMarkImage());
        PreparePicture(mark, WrongMarkImage());
    }
    PrepareFonts(window);
    PrepareText(namedControl(window, names::kScoreLabel, Kind::Label), engine::FormatScoreLine(0));
}

} // namespace kousuan
