// A QSaveFile that takes a short write for the failure it is.
#pragma once

#include <QSaveFile>

namespace tool {

// QFileDevice hands back a write that stopped part way (the disk filled up during it) as a short
// count without an error, so QSaveFile would commit a file with a hole in it if a later write got
// through; and where it does note a failure, as in the flush of its buffer, it drops the system's
// reason ("Unknown error"). Here every write goes to the disk at once (the file is opened
// unbuffered) and the first short or failed one cancels the file, so that commit() fails and
// removes the temporary file, and errorString() gives the system's reason.
class CheckedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

    // The system keeps its own cache; without Qt's buffer each write is a system call of its own,
    // which a PDF of 2000 sheets does not notice (the same time within 1 %).
    bool open(OpenMode mode) override { return QSaveFile::open(mode | QIODevice::Unbuffered); }

protected:
    qint64 writeData(const char* data, qint64 length) override;
};

} // namespace tool
