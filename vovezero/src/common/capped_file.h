#pragma once

// Whole-file reads and writes of small documents under a byte limit.
//
// read() refuses a file whose size is above the limit before opening it, then
// reads at most limit + 1 bytes, so that a file that grew after the size check
// (or a pipe, whose size says nothing) is refused as too large as well.
//
// write() goes through QSaveFile without the direct-write fallback: the bytes
// go to a temporary file beside the target, which replaces the target only
// after every byte was written and committed. On failure the temporary file is
// removed and the earlier target stays as it was, byte for byte.

#include <QByteArray>
#include <QString>

class CappedFile
{
public:
    enum class Status
    {
        Ok,
        TooLarge,
        Failed, // could not be opened or read; `error` holds the device's text
    };

    struct Content
    {
        Status status = Status::Failed;
        QByteArray bytes;
        QString error;
    };

    static Content read(const QString& path, qint64 limit);
    // False with the file device's error text in `error`.
    static bool write(const QString& path, const QByteArray& bytes, QString* error);
};
