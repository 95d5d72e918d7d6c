/*
 * Decides whether a recording begins as a WAV file and remembers the answer per path. A caller
 * makes the key with keyOf and reads the status first; accepts then asks remembered and opens the
 * file only when no entry fits. Lookup and insertion lock separately, so two threads may read one
 * file at once, and the later insertion replaces the earlier.
 */
#include "bridge/record_file_probe_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 headerBytes = 12;

bool isWavHeader(const QByteArray& header)
{
    // A file shorter than the header gives a short read and is refused here.
    if (header.size() != headerBytes)
        return false;
    const QByteArray riff = header.left(4);
    const bool riffTag = riff == "RIFF" || riff == "RIFX" || riff == "RF64";
    return riffTag && header.mid(8, 4) == "WAVE";
}

} // namespace

struct RecordFileProbeTable::Table
{
    // A standard mutex, so that the thread sanitizer sees the ordering.
    std::mutex lock;
    QHash<QString, RecordFileProbe> probes;
};

RecordFileProbeTable::Table& RecordFileProbeTable::table()
{
    static Table probes;
    return probes;
}

qsizetype RecordFileProbeTable::size()
{
    Table& t = table();
    const std::lock_guard locker(t.lock);
    return t.probes.size();
}

void RecordFileProbeTable::clear()
{
    Table& t = table();
    const std::lock_guard locker(t.lock);
    t.probes.clear();
}

QString RecordFileProbeTable::keyOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
}

RecordFileProbeTable::FileStatus RecordFileProbeTable::status(const QByteArray& nativePath)
{
    FileStatus status;
    struct stat info;
    // The order matters: info is filled only when stat succeeds. A failure or a non-regular file
    // returns the default status, with both flags false.
    if (nativePath.isEmpty() || ::stat(nativePath.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return status;
    status.isFile = true;
    status.mayRead = ::access(nativePath.constData(), R_OK) == 0;
    status.size = qint64(info.st_size);
    // For example, 5 s and 250000000 ns give 5250.
    status.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return status;
}

int RecordFileProbeTable::remembered(const QString& key, const FileStatus& status)
{
    Table& t = table();
    const std::lock_guard locker(t.lock);
    const auto known = t.probes.constFind(key);
    // An outdated entry counts as unknown and stays until accepts overwrites it.
    if (known == t.probes.constEnd() || known->size != status.size || known->modifiedMs != status.modifiedMs)
        return -1;
    return known->readable ? 1 : 0;
}

bool RecordFileProbeTable::accepts(const QString& key, const QByteArray& nativePath, const FileStatus& status)
{
    const int known = remembered(key, status);
    if (known >= 0)
        return known == 1;

    QFile wav(QFile::decodeName(nativePath));
    if (!wav.open(QIODevice::ReadOnly))
        return false;
    const bool readable = isWavHeader(wav.read(headerBytes));
    Table& t = table();
    const std::lock_guard locker(t.lock);
    if (t.probes.size() > capacity - 1)
        t.probes.clear();
    // The size and time were taken before the read, so if the file changes them meanwhile, the
    // next lookup misses and reads it again.
    t.probes.insert(key, RecordFileProbe{status.size, status.modifiedMs, readable});
    return readable;
}
