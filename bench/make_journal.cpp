// Writes a journal of made-up practice for the report's benchmark and for looking at its PDF:
//   make_journal FILE SHEETS ACCOUNTS
// SHEETS sheets shared among ACCOUNTS children (小明1, 小明2, ...), a few a day over the past year,
// each answered in 2 to 8 minutes (made_up_sheet.h).
#include "made_up_sheet.h"

#include "journal/clock.h"
#include "journal/writer.h"
#include "sheets/sheet_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_journal FILE SHEETS ACCOUNTS\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    const int accounts = std::max(1, std::atoi(argv[3]));
    journal::JournalWriter writer(argv[1]);
    std::mt19937 random(20250301);
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
    const int perChild = (count + accounts - 1) / accounts;
    for (int child = 0; child < accounts; ++child) {
        sheets::SheetRun run;
        int inRun = 0;
        for (int i = 0; i < perChild && child * perChild + i < count; ++i) {
            if (inRun == 4) { // a new run of the program every few sheets
                run = sheets::SheetRun();
                inRun = 0;
            }
            const auto level = static_cast<engine::Level>(std::min(2, i * 3 / perChild + static_cast<int>(random() % 2)));
            const sheets::Sheet sheet = run.Next(level);
            ++inRun;
            const auto shown = start + std::chrono::minutes(i * 365 * 24 * 60 / perChild + child);
            const auto graded = shown + std::chrono::seconds(120 + random() % 360);

            journal::SheetRecord record = kousuan::bench::MadeUpRecord(sheet, level, random, shown, graded);
            record.run = journal::IsoLocalTime(shown - std::chrono::minutes(1));
            record.account = "小明" + std::to_string(child + 1);
            if (const journal::Failure failure = writer.Write(record)) {
                std::fprintf(stderr, "make_journal: %s\n", failure.message.c_str());
                return 1;
            }
        }
    }
    return 0;
}
