#include "bridge/record_file_probe_table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

constexpr qint64 headerBytes = 12;

bool isWavHeader(const QByteArray& header)
{
    if (header.size() != headerBytes)
        return false;
    const QByteArray riff = header.left(4);
    const bool riffTag = riff == "RIFF" || riff == "RIFX" || riff == "RF64";
    return riffTag && header.mid(8, 4) == "WAVE";
}

} // namespace

QHash<QString, RecordFileProbeTable::RecordFileProbe>& RecordFileProbeTable::table()
{
    static QHash<QString, RecordFileProbe> probes;
    return probes;
}

bool RecordFileProbeTable::accepts(const QFileInfo& file)
{
    const QString key = QDir::cleanPath(file.absoluteFilePath()).toCaseFolded();
    const qint64 size = file.size();
    const qint64 modified = file.lastModified().toMSecsSinceEpoch();
    QHash<QString, RecordFileProbe>& probes = table();
    const auto known = probes.constFind(key);
    if (known != probes.constEnd() && known->size == size && known->modifiedMs == modified)
        return known->readable;

    QFile wav(file.absoluteFilePath());
    if (!wav.open(QIODevice::ReadOnly))
        return false;
    const bool readable = isWavHeader(wav.read(headerBytes));
    if (probes.size() > capacity - 1)
        probes.clear();
    probes.insert(key, RecordFileProbe{size, modified, readable});
    return readable;
}
