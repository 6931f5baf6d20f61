// The program's part in sending graded sheets to the class the account joined (class/sending.h): a
// sender beside the journal's recorder, told of every sheet recorded for the class and woken once
// the account has signed in for what waits from earlier runs; and at the end, what may still wait
// handed to `kousuan-class send --background`, so that the program itself ends at once.
//
// Nothing here waits on the window thread: the recorder asks at each grading whether the account
// has joined (one stat of the join file), and the sender's thread, made at its first wake, reads the
// join text before anything loads libpq, so an account that has joined no class never loads it.
#pragma once

#include "class/sending.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace journal {
class Recorder;
}

namespace kousuan {

class ClassSending {
public:
    // Sends what the journal of journalFile holds for the class of the join text in joinFile; both
    // are asked when first needed, never at the start. Installs the sender for the windows.
    ClassSending(journal::Recorder& recorder, classroom::Sender::JournalFile journalFile,
                 std::function<std::filesystem::path()> joinFile, classroom::Sender::Complaint complain = {});
    ~ClassSending();
    ClassSending(const ClassSending&) = delete;
    ClassSending& operator=(const ClassSending&) = delete;

    // Something may wait: the sender is made at the first call (after sign-in, never before the
    // first window is painted), then woken. Window thread only.
    void wake();

    // Ends the sender within 50 ms: true when sheets may still wait.
    bool stop();

private:
    journal::Recorder& m_recorder;
    classroom::Sender::JournalFile m_journalFile;
    std::function<std::filesystem::path()> m_joinFile;
    classroom::Sender::Complaint m_complain;
    std::optional<classroom::Sender> m_sender;
};

// Starts `kousuan-class send --background` from the folder of this program, never found on the PATH,
// and does not wait for it; when it cannot be started, one line on standard error says so.
void handOverWaitingSheets();

// Starts program with arguments in a session of its own, with standard input, output and error on
// /dev/null and the environment as it is, and does not wait for it. False and *why (UTF-8) when it
// cannot be started.
bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments, std::string* why);

} // namespace kousuan
