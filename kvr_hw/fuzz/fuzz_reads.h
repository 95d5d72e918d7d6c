#pragma once

#include "kvr_hw/player_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// What every reader fuzz target shares: a quiet message handler, a scratch
// folder and a walk through the reads of an opened reader that checks what the
// read contracts promise.
namespace fuzz_reads {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// In memory where the system offers it: the readers save sidecars, and a
// synced write per input on a disk would set the pace.
inline const QTemporaryDir& scratch()
{
    static const QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                       ? QStringLiteral("/dev/shm/kvr_fuzz_XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/kvr_fuzz_XXXXXX"));
    return dir;
}

inline bool write_file(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void exercise(kvr::hw::player_file& reader)
{
    const quint64 width = quint64(reader.channels);
    if (width == 0 || width > 4096)
        return;
    const quint64 frames = reader.samples();
    constexpr quint64 wanted = 64;
    std::vector<double> buffer(wanted * width);
    for (const quint64 start : {quint64(0), frames / 2, frames > 0 ? frames - 1 : 0, frames + 3}) {
        for (const bool cyclic : {false, true}) {
            quint64 pos = start;
            quint64 count = wanted;
            reader.get_data(buffer.data(), pos, count, cyclic);
            check(count <= wanted);
            check(pos <= std::max(frames, start));
        }
    }
    reader.seek_to_start();
    quint64 count = wanted;
    bool flag = true;
    reader.get_data(buffer.data(), count, true, flag);
    check(count <= wanted);

    kvr::hw::player_file::frame_ranges ranges;
    reader.get_ranges_indices(std::back_inserter(ranges));
    std::vector<double> out;
    quint64 pos = 0;
    count = 3 * wanted;
    reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, true);
    check(out.size() == count * width);
    for (int c = 0; c < reader.channels && c < 8; ++c) {
        reader.sensitivity(c);
        reader.offset(c);
    }
    reader.info();
}

} // namespace fuzz_reads
