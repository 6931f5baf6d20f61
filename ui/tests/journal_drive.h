// Driving the real windows through sheets for the journal's tests: choosing a level and answering
// a sheet as a child would type it, half of it right.
#pragma once

#include "toolkit/toolkit.h"

#include <QString>
#include <QStringList>

namespace journaltest {

// Puts level into the level window's combo box and clicks 开始做题; returns the quiz window.
kousuan::Window* startLevel(const QString& level);

// Types into every row of the quiz window on screen: odd rows right (every other one in full-width
// digits, which count as the same number), even rows wrong (one of them with no number at all).
// Returns what went into each row's first and second box, row by row.
struct TypedSheet {
    QStringList first;
    QStringList second;
};
TypedSheet answerHalfRight(kousuan::Window& quiz);

// Clicks the button with this caption on the quiz window and lets the queued work run.
void clickQuiz(const QString& caption);

} // namespace journaltest
