// Handler latency and memory of the quiz windows, on the real forms and handlers.
//
// Each figure runs from the click to the end of the repaint that follows: the harness sends the
// mouse press and release to the button, then lets the event loop run until the first paint after
// the click has been put on screen, as the program's own loop would, and times both together. On
// xcb (under Xvfb, say) it then waits for the X server to have taken the image; offscreen the
// painting is Qt's software raster alone.
//
//   window_bench latency        medians of 开始做题, 提交, 继续 and 返回 over many rounds: lines
//                               "<name> <median ms> <90th percentile ms> <count> <handler ms>",
//                               the last the median of the click and its handler alone; and
//                               start-idle, the queued work after 开始做题's repaint (the old
//                               window's disposal, what the new one prepares once painted)
//   window_bench first-grading  one fresh run's first 提交: "first-grading <ms> <idle ms>", the
//                               second the queued work after its 开始做题 (as start-idle)
//   window_bench memory         resident memory after the first sheet and after 100:
//                               lines "after-1 <KiB>" and "after-100 <KiB>"
//
// Every 提交 is written to a journal of graded sheets in a temporary folder, as the program writes
// the user's; with --no-journal after the mode, none is kept, for the figures without it. With
// --class FILE, the run is joined to the class of the join text in FILE (as kousuan-class join keeps
// it): every sheet waits in the journal's outbox and the program's sender sends it, as in the
// program, to a server that may be reachable, down, refusing the key or hanging.
#include "on_screen.h"
#include "engine/sheet_state.h"
#include "engine/texts.h"
#include "text/gbk.h"
#include "toolkit/toolkit.h"
#include "toolkit/toolkit_testing.h"
#include "journal/recorder.h"
#include "windows/class_sending.h"
#include "windows/forms.h"
#include "windows/journal_calls.h"
#include "windows/program.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kousuan;
using Clock = std::chrono::steady_clock;

engine::SheetState state;

// The window on screen: the last opened one whose disposal is not queued.
Window& onScreen()
{
    Window* found = nullptr;
    for (Window* window : testing::openWindows())
        if (!testing::disposalPending(*window))
            found = window;
    if (!found) {
        std::fprintf(stderr, "window_bench: no window is open\n");
        std::exit(1);
    }
    return *found;
}

double lastSettle = 0;  // milliseconds from the last click's image on screen to the end of settle()
double lastHandler = 0; // milliseconds the last click's press and release took, its handler included

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Carries out what is left of the queued work (disposals, what a window prepares once it is painted):
// outside the timed part, but measured on its own.
void settle(Clock::time_point from = Clock::now())
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        waitForDisplay(); // and what the X server sends back meanwhile
    }
    QApplication::processEvents();
    lastSettle = millisecondsBetween(from, Clock::now());
}


void press(Window& window, const char* name)
{
    QWidget* button = testing::widgetOf(FindComponentByName(window, name));
    const QPointF local(button->width() / 2.0, button->height() / 2.0);
    const QPointF global = button->mapToGlobal(local);
    QMouseEvent down(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &down);
    QApplication::sendEvent(button, &up);
}

// Clicks the named button of the window on screen and waits for the paint that follows; returns the
// milliseconds from the click to the image on screen.
double timedClick(const char* name)
{
    Window& window = onScreen();
    const Clock::time_point start = Clock::now();
    press(window, name);
    lastHandler = millisecondsBetween(start, Clock::now());
    // From here: the button repaints itself as pressed before its handler runs, within press().
    NextPaint paint;
    const std::optional<Clock::time_point> onScreenAt = paint.wait();
    if (!onScreenAt) {
        std::fprintf(stderr, "window_bench: no paint after a click\n");
        std::exit(1);
    }
    settle(*onScreenAt);
    return millisecondsBetween(start, *onScreenAt);
}

void chooseLevel(const char* level)
{
    WriteProperty(FindComponentByName(onScreen(), names::kLevelCombo), kComboText, {.text = level});
}

// Types an answer into every row: right on even rows, wrong on odd ones.
void typeAnswers()
{
    Window& window = onScreen();
    for (int r = 1; r <= engine::kRows; ++r) {
        const int first = state.answerTable.at(r, 1) + (r % 2);
        WriteProperty(FindComponentByTag(window, tags::answerBox(r)), kText, {.text = std::to_string(first)});
        const Component second = FindComponentByTag(window, tags::secondBox(r));
        if (ReadProperty(second, kVisible).visible)
            WriteProperty(second, kText, {.text = std::to_string(state.answerTable.at(r, 2))});
    }
}

void openLevelWindow()
{
    NextPaint paint;
    if (!OpenWindow(levelForm()) || !paint.wait()) {
        std::fprintf(stderr, "window_bench: the level window does not open\n");
        std::exit(1);
    }
    settle();
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

int latency()
{
    std::map<std::string, std::vector<double>> times, handlers;
    const auto click = [&](const char* kind, const char* button) {
        times[kind].push_back(timedClick(button));
        handlers[kind].push_back(lastHandler);
    };
    openLevelWindow();
    const char* levels[] = {engine::gbk::kEasy, engine::gbk::kMedium, engine::gbk::kHard};
    for (int round = 0; round < 90; ++round) {
        chooseLevel(levels[round % 3]);
        click("start", names::kStartButton);
        times["start-idle"].push_back(lastSettle);
        for (int sheet = 0; sheet < 3; ++sheet) {
            typeAnswers();
            click("submit", names::kSubmitButton);
            click("continue", names::kContinueButton);
        }
        typeAnswers();
        click("submit", names::kSubmitButton);
        click("back", names::kBackButton);
    }
    for (const char* name : {"start", "start-idle", "submit", "continue", "back"}) {
        const auto& handler = handlers[name];
        std::printf("%s %.3f %.3f %zu %.3f\n", name, median(times[name]), percentile90(times[name]), times[name].size(),
                    handler.empty() ? 0.0 : median(handler));
    }
    return 0;
}

int firstGrading()
{
    openLevelWindow();
    chooseLevel(engine::gbk::kMedium);
    timedClick(names::kStartButton);
    const double idle = lastSettle;
    typeAnswers();
    std::printf("first-grading %.3f %.3f\n", timedClick(names::kSubmitButton), idle);
    return 0;
}

int memory()
{
    openLevelWindow();
    chooseLevel(engine::gbk::kMedium);
    timedClick(names::kStartButton);
    long afterFirst = 0;
    for (int sheet = 1; sheet <= 100; ++sheet) {
        typeAnswers();
        timedClick(names::kSubmitButton);
        timedClick(names::kContinueButton);
        if (sheet == 1)
            afterFirst = residentKiB();
    }
    std::printf("after-1 %ld\nafter-100 %ld\n", afterFirst, residentKiB());
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: window_bench [latency | first-grading | memory] [--no-journal | --class FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "latency";
    bool keepJournal = true;
    const char* joinText = nullptr; // the join file of --class
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-journal") == 0)
            keepJournal = false;
        else if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc)
            joinText = argv[++i];
        else
            return usage();
    }
    if (!keepJournal && joinText)
        return usage();
    // The offscreen platform warns on every raise(); writing that out would be timed with the clicks.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    InitToolkit();
    installSheetState(&state);
    // Never the user's own journal: a folder of the benchmark's own, removed at the end.
    QTemporaryDir data;
    const std::filesystem::path journalFile = data.filePath(QStringLiteral("kousuan/journal.sqlite3")).toStdString();
    std::unique_ptr<journal::Recorder> recorder;
    std::unique_ptr<ClassSending> sending;
    if (keepJournal) {
        recorder = std::make_unique<journal::Recorder>(journalFile, std::chrono::system_clock::now());
        installJournal(recorder.get());
    }
    if (joinText) {
        const std::filesystem::path joinFile = std::filesystem::absolute(joinText);
        sending = std::make_unique<ClassSending>(*recorder, [journalFile] { return journalFile; },
                                                 [joinFile] { return joinFile; });
    }
    int status = 0;
    if (std::strcmp(mode, "latency") == 0)
        status = latency();
    else if (std::strcmp(mode, "first-grading") == 0)
        status = firstGrading();
    else if (std::strcmp(mode, "memory") == 0)
        status = memory();
    else
        return usage();
    // As the program ends: what the sender could not send in time would go to kousuan-class send.
    if (sending && sending->stop())
        std::fprintf(stderr, "window_bench: sheets still wait for the class server at the end\n");
    return status;
}
