// Engine benchmarks: sheet generation, the remainders of fraction reduction, answer reading and
// whole-sheet grading.
#include "engine/generators.h"
#include "engine/grading.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace engine;

void BM_GenerateStandardSheet(benchmark::State& bench)
{
    SheetState state;
    state.levelFactor = static_cast<std::int32_t>(bench.range(0));
    for (auto _ : bench) {
        ResetSheetState(state);
        benchmark::DoNotOptimize(GenerateStandardSheet(state));
    }
}
BENCHMARK(BM_GenerateStandardSheet)->Arg(1)->Arg(10);

void BM_GenerateHardSheet(benchmark::State& bench)
{
    SheetState state;
    for (auto _ : bench) {
        ResetSheetState(state);
        benchmark::DoNotOptimize(GenerateHardSheet(state));
    }
}
BENCHMARK(BM_GenerateHardSheet);

void BM_ParseAnswer(benchmark::State& bench, const std::vector<std::string>& answers)
{
    std::size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(ParseAnswer(answers[i]));
        i = (i + 1) % answers.size();
    }
}
// Typical answers: short integers, a full-width one, an empty box, a decimal.
BENCHMARK_CAPTURE(BM_ParseAnswer, typical,
                  std::vector<std::string>{"16", "4845", "\xA3\xB3", "", "0.5", "  98", "1829"});
// Full-width digits and signs, as a Chinese input method types them: ３, －１２．５, １Ｅ２.
BENCHMARK_CAPTURE(BM_ParseAnswer, fullWidth,
                  std::vector<std::string>{"\xA3\xB3", "\xA3\xAD\xA3\xB1\xA3\xB2\xA3\xAE\xA3\xB5",
                                           "\xA3\xB1\xA3\xC5\xA3\xB2"});
// Numbers beyond what the sheets ask: many digits, exponents, a d exponent, overflow and underflow.
BENCHMARK_CAPTURE(BM_ParseAnswer, unusual,
                  std::vector<std::string>{"3.00000001", "12345678901234567890", "0.1e-5", "3d2", "2e308",
                                           "1e-400", "-0.000125"});
// A long pasted text of digits, as long as the texts the bad-input tests type.
BENCHMARK_CAPTURE(BM_ParseAnswer, pasted40000, std::vector<std::string>{std::string(40000, '7')});

void BM_Gcd(benchmark::State& bench)
{
    // Every pair the hard generator can reduce: numerator 1..100 over a denominator not below it.
    for (auto _ : bench) {
        std::int32_t sum = 0;
        for (std::int32_t q = 1; q <= 100; ++q)
            for (std::int32_t p = 1; p <= q; ++p)
                sum += Gcd(p, q);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Gcd);

void BM_GradeSheet(benchmark::State& bench)
{
    SheetState state;
    ResetSheetState(state);
    const QuizSheet sheet = GenerateHardSheet(state);
    std::vector<RowAnswer> answers;
    for (const QuizRow& row : sheet) {
        const bool second = row.form != AnswerForm::Single;
        answers.push_back({IntegerText(state.answerTable.at(row.row, 1)), second,
                           second ? IntegerText(state.answerTable.at(row.row, 2)) : std::string()});
    }
    const RowSource source = [&](int r) { return answers[static_cast<std::size_t>(r - 1)]; };
    std::size_t lineBytes = 0;
    const RowSink sink = [&](int, Verdict, const std::string& line) { lineBytes += line.size(); };
    for (auto _ : bench) {
        state.correctCount = 0;
        GradeSheet(state, source, sink);
    }
    benchmark::DoNotOptimize(lineBytes);
}
BENCHMARK(BM_GradeSheet);

} // namespace
