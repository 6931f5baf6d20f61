/*
 * Plays a user working through a quiz: picks a level, types a fixed mix of right and wrong
 * answers, and presses buttons by caption. startLevel has to come first, since the other steps act
 * on the open quiz window and on the answer table in the shared sheet state.
 */
#include "journal_drive.h"

#include "support/ui_support.h"

#include "engine/sheet_state.h"
#include "toolkit/toolkit_testing.h"
#include "windows/forms.h"
#include "windows/program.h"

#include <QComboBox>
#include <QLineEdit>

namespace journaltest {

using namespace kousuan;

namespace {

// Falls back to the standard form whenever the hard window is not found, even if neither is open.
const Form& quizFormOnScreen()
{
    return FindWindow(hardQuizForm()) ? hardQuizForm() : standardQuizForm();
}

// Shifts ASCII digits to their full-width forms, '7' to U+FF17; a minus sign stays as it is.
QString fullWidth(const QString& digits)
{
    QString wide;
    for (const QChar c : digits)
        wide += c.isDigit() ? QChar(c.unicode() - u'0' + 0xFF10) : c;
    return wide;
}

} // namespace

Window* startLevel(const QString& level)
{
    uitest::comboOf(levelForm())->setEditText(level);
    uitest::clickButton(levelForm(), QStringLiteral("开始做题"));
    uitest::settle();
    return FindWindow(quizFormOnScreen());
}

// Odd rows get the right first answer, in full-width digits for rows 1, 5, 9 and so on. Even rows
// are one too high, except row 2, which gets words. Hidden second boxes are recorded as empty, so
// index r - 1 matches row r in both lists.
TypedSheet answerHalfRight(Window& quiz)
{
    const engine::AnswerTable& answers = sheetState().answerTable;
    TypedSheet typed;
    for (int r = 1; r <= engine::kRows; ++r) {
        QString first = QString::number(answers.at(r, 1) + (r % 2 ? 0 : 1));
        if (r % 4 == 1)
            first = fullWidth(first);
        else if (r == 2)
            first = QStringLiteral("不会");
        QString second;
        const Component secondBox = uitest::componentTagged(quiz, tags::secondBox(r), Kind::EditBox);
        if (ReadProperty(secondBox, kVisible).visible)
            second = QString::number(answers.at(r, 2));
        uitest::typeText(uitest::lineEditOf(uitest::componentTagged(quiz, tags::answerBox(r), Kind::EditBox)),
                             first);
        uitest::typeText(uitest::lineEditOf(secondBox), second);
        typed.first << first;
        typed.second << second;
    }
    return typed;
}

void clickQuiz(const QString& caption)
{
    uitest::clickButton(quizFormOnScreen(), caption);
    uitest::settle();
}

} // namespace journaltest
