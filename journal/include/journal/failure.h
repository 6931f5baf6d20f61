// How the journal says that something went wrong. Every call of the journal that can fail returns
// a Failure, empty when the call worked, and hands what it read or counted over in its arguments.
#pragma once

#include <string>

namespace journal {

struct [[nodiscard]] Failure {
    enum class Kind {
        None,
        Damaged,   // not a database, or a damaged one: never touched again
        NotOurs,   // a database of some other program, or no regular file
        Newer,     // written by a newer version: read, never written
        NoPlace,   // no folder to keep a journal in: this user has no home folder
        Transient, // locked, full, read-only, missing: the next attempt may work
    };
    Kind kind = Kind::None;
    std::string message; // Chinese, with SQLite's or the system's own words after it
    int code = 0;        // SQLite's result code, when it came from SQLite

    explicit operator bool() const { return kind != Kind::None; }

    // The file is not to be written again in this run: damaged, another program's, newer, or none.
    bool refusal() const { return kind != Kind::None && kind != Kind::Transient; }
};

} // namespace journal
