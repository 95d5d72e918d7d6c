#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

// The fuzzed parsers read files: each input is written to a file of this
// process's own, removed (with its sidecar) when the process ends.
class fuzz_input_file
{
public:
    explicit fuzz_input_file(const char* suffix)
    {
        // A memory file system where there is one: the file is rewritten for every input.
        const QDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                 : QDir::tempPath());
        path = dir.filePath(QStringLiteral("kvr_fuzz_%1%2").arg(::getpid()).arg(QLatin1String(suffix)));
    }
    ~fuzz_input_file()
    {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".info"));
    }
    fuzz_input_file(const fuzz_input_file&) = delete;
    fuzz_input_file& operator=(const fuzz_input_file&) = delete;

    static void write(const QString& path, const uint8_t* data, size_t size)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(reinterpret_cast<const char*>(data), qint64(size));
    }

    QString path;
};
