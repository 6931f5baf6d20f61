// What a companion program says on its terminal: its exit statuses, its one-line complaints on
// standard error, its output on standard output, and texts lined up in columns.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// Exit statuses: 2 for a mistake in the arguments, 1 for anything else that fails.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// The name the complaints start with ("kousuan-report"); set once, first thing in main().
void SetProgramName(std::string_view name);
const std::string& ProgramName();

// "kousuan-report: message" on standard error (UTF-8), the message as Printable gives it.
void Complain(std::string_view message);
// Complains and gives kFailure.
int Fail(std::string_view message);

// Writes to standard output; false when not all of it could be written.
bool Write(std::string_view text);
// Standard output may be a full disk or a closed pipe: what could not be written is a failure,
// complained of as "无法写出<what>：<reason>". Flushes standard output; kSuccess or kFailure.
int Finish(bool written, std::string_view what = "结果");
// Write and Finish.
int Print(std::string_view text, std::string_view what = "结果");

// A text from outside (a journal, a file name) as it may reach a terminal: every control character
// (C0 with tab and line feed, DEL, C1) and every byte that is no UTF-8 becomes U+FFFD, so that no
// escape sequence in it reaches the terminal. Everything else is kept as it is.
std::string Printable(std::string_view text);

// “text”, as the programs quote what was typed.
std::string Quoted(std::string_view text);

// The columns a terminal gives a UTF-8 text: two for East Asian wide and full-width characters
// (CJK ideographs of every plane, kana, Hangul, full-width forms, the emoji blocks), one for any
// other character and for a byte that is no UTF-8.
int DisplayWidth(std::string_view utf8);
// The text followed by spaces up to columns, and at least one.
std::string Padded(std::string_view text, int columns);
// Spaces before the text up to columns.
std::string RightAligned(std::string_view text, int columns);

} // namespace tool
