// Program-wide sheet state and the arithmetic rules shared by the generators and the grading.
//
// The program creates one SheetState at start and hands it to every engine call; tests make a
// fresh one to start from the state at program start. Nothing here touches a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr int kRows = 20;

// Expected answers of the sheet on screen: 20 rows x 2 columns, both indices 1-based as the
// questions are numbered. Column 1 holds the single answer, quotient or numerator; column 2 the
// remainder or denominator.
class AnswerTable {
public:
    std::int32_t& at(int row, int column) { return cells_[index(row, column)]; }
    std::int32_t at(int row, int column) const { return cells_[index(row, column)]; }
    void clear() { cells_.fill(0); }

private:
    static std::size_t index(int row, int column)
    {
        return static_cast<std::size_t>((row - 1) * 2 + (column - 1));
    }
    std::array<std::int32_t, kRows * 2> cells_{};
};

struct SheetState {
    AnswerTable answerTable;          // AnswerTable
    std::int32_t correctCount = 0;    // CorrectCount: rows graded right on the current sheet
    std::int32_t levelFactor = 0;     // LevelFactor: 1 for 简单, 10 for 中等
    std::int32_t hardRowKind = 0;     // HardRowKind: 1 whole-number row, 2 fraction row
    std::uint32_t randomState = 1;    // RandomState: never reseeded during a run
};

// The kind of answer a row expects.
enum class AnswerForm { Single, QuotientRemainder, Fraction };
inline constexpr int kAnswerForms = 3;

// Single, QuotientRemainder or Fraction, as the journal stores a form and kousuan-sheets lists it.
std::string_view FormName(AnswerForm form);

// What a row asks: one of the four operations on whole numbers, or the sum or the difference of
// two fractions.
enum class Operation { Add, Subtract, Multiply, Divide, FractionAdd, FractionSubtract };
inline constexpr int kOperations = 6;

// One generated row: its number (1..20), question text (GBK), answer form and operation.
struct QuizRow {
    int row = 0;
    std::string question;
    AnswerForm form = AnswerForm::Single;
    Operation operation = Operation::Add;
};

using QuizSheet = std::array<QuizRow, kRows>;

// Sets CorrectCount and every AnswerTable cell to 0; leaves the level, row kind and generator alone.
void ResetSheetState(SheetState& state);

// Advances the generator (the MS C run-time rand) and returns a value in 0..32767.
std::int32_t NextRandom(SheetState& state);

// A value in lo..hi (inclusive, either order, negative bounds read as 0); equal bounds draw nothing.
std::int32_t RandomInRange(SheetState& state, std::int32_t lo, std::int32_t hi);

// Truncation toward zero. Values outside the 32-bit range saturate and NaN gives 0, so the
// conversion is always defined.
std::int32_t TruncToInt(double x);

// x - n*y with n = x / y truncated toward zero (fmod). y must not be zero.
double RealRemainder(double x, double y);

// |a - b| <= 1e-7.
bool NearlyEqual(double a, double b);

// Euclid on reals with p as the first divisor. Gcd(0, q) is |q|, so a zero numerator reduces
// to 0/1 instead of dividing by zero.
std::int32_t Gcd(std::int32_t p, std::int32_t q);

// Decimal digits with a leading "-" for negatives, as "%d" writes them.
std::string IntegerText(std::int32_t n);

} // namespace engine
