/*
 * Copies a journal into a single new file by way of a database in memory. The target is checked
 * first, then the journal is opened and its pages are copied to memory, and the bytes of that copy
 * are handed to replaceFile. Since the target is touched only in this last step, a failure before
 * it leaves a file already there as it was.
 */
#include "journal/export.h"

#include "database.h"
#include "files/replace.h"
#include "untrusted_open.h"

#include <memory>
#include <string_view>

#include <sys/stat.h>

namespace journal {
namespace {

// failure with its message after what could not be done.
Failure Said(Failure failure, const std::string& what)
{
    failure.message = what + failure.message;
    return failure;
}

} // namespace

Failure ExportJournal(const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat source {}, target {};
    if (::stat(to.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode))
            return {Failure::Kind::NotOurs, "“" + to.string() + "”不是普通文件，不会替换它"};
        // Device and inode are compared, not the paths, so the journal is also recognised under
        // another name, through a link or a relative path.
        if (::stat(from.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
            return {Failure::Kind::NotOurs, "“" + to.string() + "”就是这个练习记录，不会替换它"};
    }
    db::SchemaState state;
    db::Database journal;
    Failure failure;
    // The order matters: opening a FIFO could wait for ever, so the file's type is checked before
    // SQLite gets it. The first failure ends the condition and is the one reported.
    if ((failure = db::CheckRegularFile(from)) || (failure = db::OpenUntrusted(from, state, journal)))
        return Said(failure, "无法读取练习记录 " + from.string() + "：");

    // The whole journal, as of one moment, into a database in memory, whose pages are then the file.
    const std::string cannotCopy = "无法复制练习记录：";
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes the handle before the result is looked at, so that it is closed after a failed opening
    // too.
    db::Database copy(raw);
    if (opened != SQLITE_OK)
        return Said(db::FailureOf(raw, opened), cannotCopy);
    // A database in memory takes the pages only at the journal's own page size.
    db::Statement pageSize;
    if ((failure = db::Prepare(journal.get(), "PRAGMA page_size", pageSize)))
        return Said(failure, cannotCopy);
    if (const int code = sqlite3_step(pageSize.get()); code != SQLITE_ROW)
        return Said(db::FailureOf(journal.get(), code), cannotCopy);
    // Must come before the backup writes the first page, as the size is fixed from then on. A
    // journal with pages of 8192 bytes would otherwise meet a copy with SQLite's default size, and
    // the backup would fail.
    if ((failure = db::Execute(copy.get(),
                               ("PRAGMA page_size = " + std::to_string(sqlite3_column_int(pageSize.get(), 0))).c_str())))
        return Said(failure, cannotCopy);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", journal.get(), "main");
    // The reason for a failed start is kept in the destination's connection, so it is read from
    // copy and not from journal.
    if (!backup)
        return Said(db::FailureOf(copy.get(), sqlite3_errcode(copy.get())), cannotCopy);
    // -1 copies all pages in one step, under one read lock, so no write of another program can
    // fall between two pages.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Called after a failed step as well, because it releases the backup. It can return SQLITE_OK
    // after a step that was merely busy, so both codes are tested, the step's first.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        return Said(db::FailureOf(copy.get(), stepped != SQLITE_DONE ? stepped : finished), cannotCopy);
    sqlite3_int64 size = 0;
    // With flags 0 the bytes are a separate allocation that the caller owns, which is why
    // sqlite3_free is the deleter; null means there was no memory for it.
    const std::unique_ptr<unsigned char, void (*)(void*)> bytes(sqlite3_serialize(copy.get(), "main", &size, 0),
                                                                sqlite3_free);
    if (!bytes)
        return Said(db::FailureOf(nullptr, SQLITE_NOMEM), cannotCopy);
    std::string why;
    if (!kousuan::files::replaceFile(to, std::string_view(reinterpret_cast<const char*>(bytes.get()),
                                                           static_cast<std::size_t>(size)),
                                     0600, &why))
        return {Failure::Kind::Transient, "无法写入文件“" + to.string() + "”：" + why};
    return {};
}

} // namespace journal
