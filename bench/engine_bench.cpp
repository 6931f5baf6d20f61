// Engine benchmarks: sheet generation, answer reading and whole-sheet grading.
#include "engine/generators.h"
#include "engine/grading.h"

#include <benchmark/benchmark.h>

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

void BM_ParseAnswer(benchmark::State& bench)
{
    // Typical answers: short integers, a full-width one, an empty box, a decimal.
    const std::vector<std::string> answers = {"16", "4845", "\xA3\xB3", "", "0.5", "  98", "1829"};
    std::size_t i = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(ParseAnswer(answers[i]));
        i = (i + 1) % answers.size();
    }
}
BENCHMARK(BM_ParseAnswer);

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
