// What the journal's tests look at in the files themselves, with sqlite3's own library.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace journal::testing {

inline QByteArray Contents(const std::filesystem::path& file)
{
    if (!std::filesystem::is_regular_file(file))
        return {}; // a FIFO would wait for a writer
    QFile f(QString::fromStdString(file.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one SQL text on a file with sqlite3's own library, as a person with the sqlite3 program would:
// the rows, their values joined by |, each with a newline.
inline std::string Sql(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string result;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
            for (int i = 0; i < n; ++i)
                *static_cast<std::string*>(out) += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
            *static_cast<std::string*>(out) += "\n";
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

} // namespace journal::testing
