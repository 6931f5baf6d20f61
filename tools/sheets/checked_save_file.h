// A QSaveFile that takes a short write for the failure it is.
#pragma once

#include <QSaveFile>

namespace kousuan {

// QFileDevice hands back a write that stopped part way (the disk filled up during it) as a short
// count without an error, so QSaveFile would commit a file with a hole in it if a later write got
// through; and where it does note a failure, it often drops the system's reason ("Unknown error").
// Here the first short or failed write cancels the file, so that commit() fails and removes the
// temporary file, and errorString() gives the system's reason.
class CheckedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    qint64 writeData(const char* data, qint64 length) override;
};

} // namespace kousuan
