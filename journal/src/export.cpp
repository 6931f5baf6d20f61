#include "journal/export.h"

#include "database.h"
#include "files/replace.h"
#include "untrusted_open.h"

#include <memory>
#include <string_view>

#include <sys/stat.h>

namespace journal {
namespace {

bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool ExportJournal(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error)
{
    struct stat source {}, target {};
    if (::stat(to.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode))
            return Fail(error, "“" + to.string() + "”不是普通文件，不会替换它");
        if (::stat(from.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
            return Fail(error, "“" + to.string() + "”就是这个练习记录，不会替换它");
    }
    db::Failure failure = db::CheckRegularFile(from);
    db::SchemaState state;
    db::Database journal;
    if (failure || !(journal = db::OpenUntrusted(from, state, failure)))
        return Fail(error, "无法读取练习记录 " + from.string() + "：" + failure.message);

    // The whole journal, as of one moment, into a database in memory, whose pages are then the file.
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db::Database copy(raw);
    if (opened != SQLITE_OK)
        return Fail(error, "无法复制练习记录：" + db::FailureOf(raw, opened).message);
    // A database in memory takes the pages only at the journal's own page size.
    db::Statement pageSize = db::Prepare(journal.get(), "PRAGMA page_size", failure);
    if (!pageSize || sqlite3_step(pageSize.get()) != SQLITE_ROW ||
        !db::Execute(copy.get(), ("PRAGMA page_size = " + std::to_string(sqlite3_column_int(pageSize.get(), 0))).c_str(),
                     failure))
        return Fail(error, "无法复制练习记录：" + failure.message);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", journal.get(), "main");
    if (!backup)
        return Fail(error, "无法复制练习记录：" + db::FailureOf(copy.get(), sqlite3_errcode(copy.get())).message);
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        return Fail(error, "无法复制练习记录：" + db::FailureOf(copy.get(), stepped != SQLITE_DONE ? stepped : finished).message);
    sqlite3_int64 size = 0;
    const std::unique_ptr<unsigned char, void (*)(void*)> bytes(sqlite3_serialize(copy.get(), "main", &size, 0),
                                                                sqlite3_free);
    if (!bytes)
        return Fail(error, "无法复制练习记录：" + db::FailureOf(nullptr, SQLITE_NOMEM).message);
    std::string why;
    if (!kousuan::files::replaceFile(to, std::string_view(reinterpret_cast<const char*>(bytes.get()),
                                                           static_cast<std::size_t>(size)),
                                     0600, &why))
        return Fail(error, "无法写入文件“" + to.string() + "”：" + why);
    return true;
}

} // namespace journal
