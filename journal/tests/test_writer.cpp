// Writes sheets into a journal from a process of its own, as a running program would:
//   journal_test_writer FILE COUNT ACCOUNT
// Exits 0 when every sheet was written, 1 after the first that was not (its reason on stderr).
#include "journal/writer.h"
#include "sample_sheet.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: journal_test_writer FILE COUNT ACCOUNT\n");
        return 2;
    }
    journal::JournalWriter writer(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 1; i <= count; ++i) {
        const auto sheet = journal::testing::SampleSheet(i, engine::Level::Medium, i % 21,
                                                        "2025-03-02T10:00:00.000+08:00", argv[3]);
        if (const journal::Failure failure = writer.Write(sheet)) {
            std::fprintf(stderr, "%s\n", failure.message.c_str());
            return 1;
        }
    }
    return 0;
}
