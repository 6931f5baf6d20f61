/*
 * Builds question sheets row by row: the returned sheet carries each row's text, answer form and
 * operation, while the expected numbers go into state.answerTable. Logged and unlogged generation
 * share the same code, so asking for the draws does not change the sheet. The numbers come from
 * the one random sequence in the state, so adding, dropping or reordering a draw shifts what is
 * generated after it. A Single row leaves column 2 of its table row untouched, so ResetSheetState
 * has to run before each sheet.
 */
#include "engine/generators.h"

#include "engine/texts.h"

#include <charconv>
#include <type_traits>

namespace engine {
namespace {

double Real(std::int32_t v) { return v; }

void AppendInteger(std::string& text, std::int32_t n)
{
    char buffer[12];
    text.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// Question text: the pieces in order, integers written as IntegerText writes them.
template <typename... Pieces>
std::string Question(const Pieces&... pieces)
{
    std::string text;
    text.reserve(24);
    auto add = [&text](const auto& piece) {
        // Strings are appended as they are. A single char counts as integral and would be written
        // as its numeric code, so separators are passed as strings.
        if constexpr (std::is_integral_v<std::decay_t<decltype(piece)>>)
            AppendInteger(text, piece);
        else
            text += piece;
    };
    (add(pieces), ...);
    return text;
}

// Draws the numbers of one row through RandomInRange and writes each down when asked to.
class RowDraws {
public:
    // Rows count from 1 and the log from 0, so row 20 writes to element 19. Without a sheet the
    // log pointer stays null and the numbers are drawn unrecorded.
    RowDraws(SheetState& state, SheetDraws* sheet, int r)
        : state_(state), log_(sheet ? &(*sheet)[static_cast<std::size_t>(r - 1)] : nullptr)
    {
    }

    std::int32_t operator()(std::int32_t lo, std::int32_t hi)
    {
        const std::int32_t value = RandomInRange(state_, lo, hi);
        if (log_)
            log_->push_back({lo, hi, value});
        return value;
    }

private:
    SheetState& state_;
    std::vector<Draw>* log_;
};

struct Fraction {
    std::int32_t num;
    std::int32_t den;
};

// Whole-number row on operands lo..hi: draws a, b and the operation, redraws both operands
// while a < b for a subtraction or division, and fills row r of the table.
QuizRow WholeNumberRow(SheetState& state, RowDraws& draw, int r, std::int32_t lo, std::int32_t hi)
{
    // Separate statements fix the draw order; as arguments of one call the draws could run in
    // either order.
    std::int32_t a = draw(lo, hi);
    std::int32_t b = draw(lo, hi);
    const std::int32_t op = draw(1, 4);
    if (op == 2 || op == 4) {
        // The operation is kept while the pair is redrawn, so the difference is never negative: 5
        // and 6 with a subtraction may become 2 and 8, then 2 and 2, which passes.
        while (a < b) {
            a = draw(lo, hi);
            b = draw(lo, hi);
        }
    }

    const double x = a;
    const double y = b;
    QuizRow row{r, {}, AnswerForm::Single, Operation::Add};
    switch (op) {
    case 1:
        state.answerTable.at(r, 1) = TruncToInt(x + y);
        row.question = Question(a, gbk::kFullPlus, b, gbk::kFullEquals);
        break;
    case 2:
        state.answerTable.at(r, 1) = TruncToInt(x - y);
        row.question = Question(a, "-", b, "=");
        row.operation = Operation::Subtract;
        break;
    case 3:
        state.answerTable.at(r, 1) = TruncToInt(x * y);
        row.question = Question(a, gbk::kTimes, b, "=");
        row.operation = Operation::Multiply;
        break;
    default:
        // 17 ÷ 5 gives 3.4, cut to quotient 3, with remainder 2 in column 2.
        state.answerTable.at(r, 1) = TruncToInt(x / y);
        state.answerTable.at(r, 2) = TruncToInt(RealRemainder(x, y));
        row.question = Question(a, gbk::kDivide, b, "=");
        row.form = AnswerForm::QuotientRemainder;
        row.operation = Operation::Divide;
        break;
    }
    return row;
}

Fraction DrawFraction(RowDraws& draw)
{
    Fraction f;
    f.num = draw(1, 100);
    f.den = draw(1, 100);
    // Fractions above one are redrawn as a pair: 68/35 may become 1/70. Equal parts pass and later
    // reduce to 1/1.
    while (f.den < f.num) {
        f.num = draw(1, 100);
        f.den = draw(1, 100);
    }
    return f;
}

void ReduceFraction(Fraction& f)
{
    // The divisor is held as a double, but it divides both parts exactly: 28/62 has divisor 2 and
    // becomes 14/31.
    const double g = Gcd(f.num, f.den);
    f.num = TruncToInt(f.num / g);
    f.den = TruncToInt(f.den / g);
}

// Numerator of the difference a/b - c/d over the common denominator b*d.
std::int32_t DifferenceNumerator(const Fraction& first, const Fraction& second)
{
    return TruncToInt(Real(first.num) * second.den - Real(second.num) * first.den);
}

QuizRow FractionRow(SheetState& state, RowDraws& draw, int r)
{
    Fraction first = DrawFraction(draw);
    Fraction second = DrawFraction(draw);
    const std::int32_t op = draw(1, 2);
    ReduceFraction(first);
    ReduceFraction(second);

    Fraction result;
    const char* sign;
    if (op == 1) {
        result.num = TruncToInt(Real(first.num) * second.den + Real(second.num) * first.den);
        sign = gbk::kFullPlus;
    } else {
        // The loop draws until the difference is not negative; it tests the fractions as drawn.
        while (DifferenceNumerator(first, second) < 0) {
            first = DrawFraction(draw);
            second = DrawFraction(draw);
        }
        // Redrawn fractions are not reduced yet; a pair that passed at once is only divided by 1
        // again. For example, 54/69 and 38/60 become 18/23 and 19/30, whose difference has the
        // numerator 18*30 - 19*23 = 103.
        ReduceFraction(first);
        ReduceFraction(second);
        result.num = DifferenceNumerator(first, second);
        sign = "-";
    }
    // The product of the denominators is not always the smallest common one: 1/4 + 1/4 gives 8/16,
    // which the reduction turns into 1/2.
    result.den = TruncToInt(Real(first.den) * second.den);
    ReduceFraction(result); // 0/D becomes 0/1 (see Gcd)

    state.answerTable.at(r, 1) = result.num;
    state.answerTable.at(r, 2) = result.den;
    return {r, Question(first.num, "/", first.den, sign, second.num, "/", second.den, gbk::kFullEquals),
            AnswerForm::Fraction, op == 1 ? Operation::FractionAdd : Operation::FractionSubtract};
}

QuizSheet StandardSheet(SheetState& state, SheetDraws* draws)
{
    QuizSheet sheet;
    for (int r = 1; r <= kRows; ++r) {
        const std::int32_t lo = state.levelFactor;
        const std::int32_t hi = TruncToInt(state.levelFactor * 10.0);
        RowDraws draw(state, draws, r);
        sheet[r - 1] = WholeNumberRow(state, draw, r, lo, hi);
    }
    return sheet;
}

QuizSheet HardSheet(SheetState& state, SheetDraws* draws)
{
    QuizSheet sheet;
    for (int r = 1; r <= kRows; ++r) {
        RowDraws draw(state, draws, r);
        // This is the first draw of the row and is logged with it. After the sheet the field still
        // holds the kind of the last row.
        state.hardRowKind = draw(1, 2);
        sheet[r - 1] = state.hardRowKind == 1 ? WholeNumberRow(state, draw, r, 1, 100) : FractionRow(state, draw, r);
    }
    return sheet;
}

} // namespace

QuizSheet GenerateStandardSheet(SheetState& state) { return StandardSheet(state, nullptr); }

QuizSheet GenerateHardSheet(SheetState& state) { return HardSheet(state, nullptr); }

QuizSheet GenerateStandardSheetWithDraws(SheetState& state, SheetDraws& draws) { return StandardSheet(state, &draws); }

QuizSheet GenerateHardSheetWithDraws(SheetState& state, SheetDraws& draws) { return HardSheet(state, &draws); }

} // namespace engine
