/*
 * Runs programs to their end and collects exit code and output, and reads, writes and lists files
 * for the tests. A program that cannot start or finish in time fails the current test but still
 * returns a Result, so callers carry on.
 */
#include "support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

RunOptions InFolder(const QString& folder)
{
    RunOptions options;
    options.folder = folder;
    return options;
}

Result RunTool(const QString& program, const QStringList& arguments, const RunOptions& options)
{
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (!options.folder.isEmpty())
        process.setWorkingDirectory(options.folder);
    if (!options.standardOutputFile.isEmpty())
        process.setStandardOutputFile(options.standardOutputFile);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(30000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return result;
    }
    // Ends the program's standard input, so one that reads it sees the end instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(240000)) {
        process.kill();
        // Waits for the killed process to end; its exit status is then a crash, which gives -1
        // below.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
    }
    // Stays empty when standard output went to a file.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

Result RunSheets(const QStringList& arguments, const RunOptions& options)
{
    return RunTool(QStringLiteral(KOUSUAN_SHEETS_PROGRAM), arguments, options);
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Replaces existing contents. QFile buffers, so a full disk may show only in the flush.
bool WriteFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.flush();
}
