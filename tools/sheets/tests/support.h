// What the tests of kousuan-sheets share: running a program as a user would, with no input, and
// looking at the folders and files it leaves.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Result {
    int exitCode = -1; // -1 also when the program crashed
    QByteArray out;
    QByteArray err;
};

struct RunOptions {
    QString folder;                 // working folder; the test's own when empty
    QString standardOutputFile;     // where standard output goes instead of being collected
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

RunOptions InFolder(const QString& folder);

Result RunTool(const QString& program, const QStringList& arguments, const RunOptions& options = {});

// kousuan-sheets of this build.
Result RunSheets(const QStringList& arguments, const RunOptions& options = {});

// The names in a folder, hidden ones too, sorted.
QStringList Entries(const QString& folder);

// A file's bytes, or "(unreadable)".
QByteArray Contents(const QString& path);

// Writes a whole file; false when any of it could not be written.
bool WriteFile(const QString& path, const QByteArray& contents);
