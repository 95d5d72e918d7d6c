#include "kvr_hw/recorder_wav.h"

#include "frames.h"
#include "recording_file.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvr::hw {

namespace {

constexpr qint64 header_size = 124;
constexpr qint64 creation_time_pos = 20;

quint32 clamped_u32(double value)
{
    return quint32(std::min<quint64>(truncated_frames(value), std::numeric_limits<quint32>::max()));
}

void write_id(QDataStream& s, const char* id)
{
    s.writeRawData(id, 4);
}

} // namespace

recorder_wav::recorder_wav(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                           QObject* parent)
    : recorder(channels, prehistory_seconds, QStringLiteral("wav"), parent)
{
}

recorder_wav::~recorder_wav()
{
    // Finish here, while the size patch of this class still applies.
    stop();
    m_stop_on_destruction = false;
}

void recorder_wav::write_header()
{
    QDataStream* s = stream();
    if (!file() || !file()->isOpen() || !s)
        return;
    m_values = 0;
    const double device_rate = device() ? device()->rate() : 0.0;
    const auto count = quint16(std::min<size_t>(channels().size(), std::numeric_limits<quint16>::max()));
    m_block_align = quint64(count) * 4;
    const quint64 r = rounded_frames(rate());
    m_patch_every = r == 0 ? 1 : r;
    m_until_patch = m_patch_every;

    write_id(*s, "RIFF");
    *s << quint32(0xFFFFFFFFu);
    write_id(*s, "WAVE");
    write_id(*s, "JUNK");
    *s << quint32(36) << qint64(creation_time()) << qint64(samples());
    const QByteArray id = this->id().toRfc4122();
    s->writeRawData(id.constData(), int(id.size()));
    *s << quint32(samples_step());
    write_id(*s, "ds64");
    *s << quint32(28);
    m_ds64_pos = file()->pos();
    for (int i = 0; i < 7; ++i)
        *s << quint32(0);
    write_id(*s, "fmt ");
    *s << quint32(16) << quint16(3) << count << clamped_u32(std::round(device_rate))
       << clamped_u32(double(count) * device_rate * 4.0) << quint16(m_block_align) << quint16(32);
    write_id(*s, "data");
    *s << quint32(0xFFFFFFFFu);
}

void recorder_wav::write(double value)
{
    put_value(value);
    ++m_values;
    if (--m_until_patch == 0) {
        m_until_patch = m_patch_every;
        wirte_sizes();
    }
}

void recorder_wav::write_values(const double* values, size_t count)
{
    // As write() value by value, with the size patch at the same values.
    while (count > 0) {
        const auto k = size_t(std::min<quint64>(count, m_until_patch));
        put_values(values, k);
        m_values += k;
        m_until_patch -= k;
        values += k;
        count -= k;
        if (m_until_patch == 0) {
            m_until_patch = m_patch_every;
            wirte_sizes();
        }
    }
}

void recorder_wav::write_frames(size_t first, size_t frames)
{
    // Converted straight from the channels' blocks into one buffer, which
    // goes to the file in one write, or in pieces at the values after which
    // write() would patch the sizes.
    const std::vector<kvr::analog_data*>& chs = channels();
    const size_t count = chs.size();
    const size_t values = frames * count;
    m_frame_bytes.resize(values * sizeof(float));
    m_columns.resize(count);
    for (size_t c = 0; c < count; ++c)
        m_columns[c] = chs[c]->data() + first;
    // The column pointers are read from a local copy: the byte stores could
    // alias the member vector's storage, which would make the compiler load
    // every pointer again for every value.
    constexpr size_t local_columns = 64;
    const double* local[local_columns];
    const double* const* columns = m_columns.data();
    if (count <= local_columns) {
        std::copy(m_columns.begin(), m_columns.end(), local);
        columns = local;
    }
    char* out = m_frame_bytes.data();
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < count; ++c, out += sizeof(float))
            qToLittleEndian<float>(float(columns[c][f]), out);
    QDataStream* s = stream();
    if (!s)
        return;
    flush_values();
    size_t done = 0;
    while (done < values) {
        const auto k = size_t(std::min<quint64>(values - done, m_until_patch));
        s->writeRawData(m_frame_bytes.data() + done * sizeof(float), int(k * sizeof(float)));
        m_values += k;
        m_until_patch -= k;
        done += k;
        if (m_until_patch == 0) {
            m_until_patch = m_patch_every;
            wirte_sizes();
        }
    }
}

void recorder_wav::wirte_sizes()
{
    QFile* f = file();
    if (!f || !f->isOpen())
        return;
    flush_values();
    // size() writes out what is buffered first, so it is the whole length.
    // The two sizes are written in place; the write position stays at the
    // end of the file, where the samples go on.
    const qint64 length = f->size();
    uchar sizes[16];
    qToLittleEndian<quint64>(quint64(length - 8), sizes);
    qToLittleEndian<quint64>(m_values * 4, sizes + 8);
    static_cast<recording_file*>(f)->write_at(m_ds64_pos, reinterpret_cast<const char*>(sizes), sizeof sizes);
}

void recorder_wav::finish_writing(bool final)
{
    if (file() && file()->isOpen() && !write_failed())
        wirte_sizes();
    recorder::finish_writing(final);
}

bool recorder_wav::set_creation_time(const QDateTime& time)
{
    QFile* f = file();
    if (!f || !f->isOpen())
        return false;
    flush_values();
    f->seek(creation_time_pos);
    *stream() << qint64(time.toMSecsSinceEpoch());
    f->seek(f->size());
    return true;
}

void recorder_wav::recover_after_write_error(const QString& path)
{
    // What reached the disk is kept, cut to whole frames, and the sizes are
    // made to agree with it. Both happen inside the existing file, so they
    // need no room that a full disk could refuse.
    QFile f(path);
    if (m_block_align == 0 || !f.open(QIODevice::ReadWrite))
        return;
    const qint64 length = f.size();
    if (length < header_size)
        return;
    const auto frames = quint64(length - header_size) / m_block_align;
    const auto data = frames * m_block_align;
    const qint64 kept = header_size + qint64(data);
    if (kept < length)
        f.resize(kept);
    uchar sizes[16];
    qToLittleEndian<quint64>(quint64(kept - 8), sizes);
    qToLittleEndian<quint64>(data, sizes + 8);
    if (f.seek(m_ds64_pos))
        f.write(reinterpret_cast<const char*>(sizes), sizeof sizes);
}

} // namespace kvr::hw
