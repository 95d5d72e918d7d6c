/*
 * Plays WAVE files by walking their chunks once at construction and converting raw frames to
 * doubles on request. walk() ends at "data", by which time the format fields and data_start are
 * known, and the readers depend on both. One get_data() seeks to a position given by the caller
 * under the lock; the other goes on from wherever the file stands. Both read in pieces through
 * m_scratch and convert(). The length is worked out from the file's current size at each query
 * instead of being stored.
 */
#include "kvr_hw/player_file_wav.h"

#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kvr::hw {

namespace {

// Bytes converted per raw read, so that a large request needs no large
// byte buffer.
constexpr quint64 bytes_per_piece = quint64(1) << 20;

bool id_is(const char* id, const char* expected)
{
    return std::memcmp(id, expected, 4) == 0;
}

} // namespace

player_file_wav::player_file_wav(QObject* parent, QString path) : player_file(parent, path)
{
    if (!is_open)
        return;
    is_open = walk();
    // From the end, a sequential get_data() finds no frame left, so it rewinds before it delivers
    // or stops.
    file()->seek(file()->size());
    if (!is_open)
        return;
    // The header's rate is that of the undecimated signal: 48000 with a step of 4 plays as 12000
    // frames per second. is_open must already be true here, because samples() returns 0 without
    // it.
    rate = double(m_fmt_rate) / double(m_sample_step);
    channels = m_fmt_channels;
    duration = double(samples()) / rate;
}

// Each chunk reader leaves the file at the start of the next chunk. QDataStream keeps no read
// buffer, so file()->pos() is the next unread byte after every extraction.
bool player_file_wav::walk()
{
    QIODevice* f = file();
    if (!f->seek(0))
        return false;
    char id[4];
    if (m_stream->readRawData(id, 4) != 4 || !(id_is(id, "RIFF") || id_is(id, "BW64")))
        return false;
    // Read only to step past it; the chunks are followed to the end of the file whatever it says.
    quint32 riff_size = 0;
    *m_stream >> riff_size;
    if (m_stream->readRawData(id, 4) != 4 || !id_is(id, "WAVE"))
        return false;

    while (!f->atEnd()) {
        if (m_stream->readRawData(id, 4) != 4)
            return false;
        bool ok = true;
        if (id_is(id, "fmt ")) {
            ok = read_fmt_chunk();
        } else if (id_is(id, "data")) {
            // Without a preceding "fmt " the frame size is unknown.
            return m_have_fmt && read_data_chunk();
        } else if (id_is(id, "ds64")) {
            ok = read_ds64_chunk();
        } else if (id_is(id, "JUNK")) {
            ok = read_junk_chunk();
        } else {
            ok = read_unknown_chunk();
        }
        // The stream's error status is sticky, so this one test covers the readers that do not
        // check whether a field was cut short.
        if (!ok || m_stream->status() != QDataStream::Ok)
            return false;
    }
    // The chunks ended without "data".
    return false;
}

// A chunk whose body starts at 20 with size 5 is followed by one at 26. The sum is 64-bit, so a
// huge size cannot wrap, and the clamp makes a truncated last chunk end the walk.
bool player_file_wav::skip_to(quint64 chunk_start, quint32 size)
{
    // Odd-sized chunks are followed by a pad byte.
    const quint64 target = chunk_start + size + (size & 1u);
    const quint64 length = quint64(file()->size());
    return file()->seek(qint64(std::min(target, length)));
}

bool player_file_wav::read_fmt_chunk()
{
    quint32 size = 0;
    *m_stream >> size;
    const quint64 start = quint64(file()->pos());
    // The fields below fill 16 bytes; a longer chunk's remainder is passed over by skip_to().
    if (size < 16)
        return false;
    *m_stream >> m_format_tag;
    // 0xFFFE (extensible) and every other tag are refused.
    if (m_format_tag != 1 && m_format_tag != 3)
        return false;
    quint32 byte_rate = 0;
    *m_stream >> m_fmt_channels >> m_fmt_rate >> byte_rate >> m_block_align >> m_bits;
    if (m_stream->status() != QDataStream::Ok)
        return false;
    // Later code divides by the block size and by the channel count without testing them again.
    // Two channels in a 6-byte block give 3 bytes per value; a 7-byte block is refused.
    if (m_fmt_channels == 0 || m_fmt_rate == 0 || m_block_align == 0 || m_block_align % m_fmt_channels != 0)
        return false;
    // One value is at most 4 bytes and holds no more bits than its container.
    const int bytes = m_block_align / m_fmt_channels;
    // At most 4 bytes also keeps the shift in convert() between 0 and 24.
    if (bytes > 4 || m_bits == 0 || m_bits > bytes * 8)
        return false;
    if (m_format_tag == 3 && (bytes != 4 || m_bits != 32))
        return false;
    m_have_fmt = true;
    return skip_to(start, size);
}

// Leaves the file at the first frame. A stored m_data_size of 0 makes data_end() use the end of
// the file.
bool player_file_wav::read_data_chunk()
{
    quint32 size = 0;
    *m_stream >> size;
    if (m_stream->status() != QDataStream::Ok)
        return false;
    data_start = quint64(file()->pos());
    // 0 and 0xFFFFFFFF are the sizes of streams whose length was not known
    // when the header was written (the system's own files among them).
    m_data_size = (size == 0 || size == 0xFFFFFFFFu) ? 0 : size;
    return true;
}

bool player_file_wav::read_ds64_chunk()
{
    // The 64-bit sizes are not needed: the data run to the end of the file.
    quint32 size = 0;
    *m_stream >> size;
    return skip_to(quint64(file()->pos()), size);
}

// The fields are taken in order while n, the bytes left, is large enough: creation time 8, start
// frame 8, id 16, step 4. A 36-byte chunk fills all four, a 16-byte one the first two.
bool player_file_wav::read_junk_chunk()
{
    quint32 size = 0;
    *m_stream >> size;
    const quint64 start = quint64(file()->pos());
    quint32 n = size;
    if (n > 7) {
        qint64 ms = 0;
        *m_stream >> ms;
        m_creation_time = QDateTime::fromMSecsSinceEpoch(ms);
        n -= 8;
    }
    if (n > 7) {
        *m_stream >> m_start_frame;
        n -= 8;
    }
    if (n > 15) {
        char raw[16];
        if (m_stream->readRawData(raw, 16) == 16)
            m_id = QUuid::fromRfc4122(QByteArrayView(raw, 16));
        n -= 16;
    }
    if (n > 3) {
        quint32 step = 0;
        *m_stream >> step;
        // The constructor divides the rate by the step, so 0 becomes 1; the upper bound keeps the
        // conversion to int from turning negative.
        if (step == 0)
            step = 1;
        m_sample_step = int(std::min<quint32>(step, quint32(std::numeric_limits<int>::max())));
    }
    return skip_to(start, size);
}

bool player_file_wav::read_unknown_chunk()
{
    quint32 size = 0;
    *m_stream >> size;
    return skip_to(quint64(file()->pos()), size);
}

// A declared size may reach past a file that was cut short: with data_start 44, size 1000 and
// length 544 the end is 544.
quint64 player_file_wav::data_end() const
{
    const quint64 length = quint64(std::max<qint64>(file()->size(), 0));
    if (m_data_size == 0)
        return length;
    return std::min(length, data_start + m_data_size);
}

quint64 player_file_wav::samples() const
{
    // The length is asked of the file that a positional read may be using.
    const QMutexLocker lock(&m_position_lock);
    return frames_in_file();
}

// The form without a lock, for the positional get_data(), which already holds it. A partial last
// frame is not counted: 1003 bytes in 4-byte blocks are 250 frames.
quint64 player_file_wav::frames_in_file() const
{
    if (!is_open || m_block_align == 0)
        return 0;
    const quint64 end = data_end();
    return end > data_start ? (end - data_start) / m_block_align : 0;
}

QDateTime player_file_wav::creation_time() const
{
    return m_creation_time;
}

// Integer samples are scaled to a full range of -10 to 10; float samples pass unscaled. out needs
// room for frames times channels.
void player_file_wav::convert(const char* bytes, double* out, quint64 frames) const
{
    const quint64 values = frames * m_fmt_channels;
    const int width = m_block_align / m_fmt_channels;
    if (m_format_tag == 3) {
        for (quint64 i = 0; i < values; ++i) {
            const quint32 word = qFromLittleEndian<quint32>(bytes + 4 * i);
            float f;
            std::memcpy(&f, &word, sizeof f);
            out[i] = double(f);
        }
        return;
    }
    // Integer PCM: the value's container is moved to the top of a 32-bit
    // word, so that its sign bit becomes bit 31; 8-bit samples are unsigned.
    const int shift = 32 - 8 * width;
    for (quint64 i = 0; i < values; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(bytes + quint64(width) * i);
        quint32 word = 0;
        for (int b = width - 1; b >= 0; --b)
            word = (word << 8) | p[b];
        if (width == 1)
            word -= 128u;
        // The 16-bit value -32768 becomes -2147483648 and gives exactly -10.0. An 8-bit 128 has
        // become 0 above and stays 0.0. The two divisors differ because the negative range is one
        // step longer.
        const auto v = qint32(word << shift);
        out[i] = v < 0 ? double(v) * 10.0 / 2147483648.0 : double(v) * 10.0 / 2147483647.0;
    }
}

// The callers ask for one piece at a time, so the byte count fits an int.
bool player_file_wav::read_frames(char* bytes, quint64 frames)
{
    const qint64 want = qint64(frames * m_block_align);
    return want == 0 || m_stream->readRawData(bytes, int(want)) == want;
}

// Returns true at the end in non-cyclic mode; false with a lowered count is a failed read. The
// length is taken once, so it stays fixed for the whole call.
bool player_file_wav::get_data(double* data, quint64& pos, quint64& count, bool cyclic)
{
    const QMutexLocker lock(&m_position_lock);
    const quint64 total = frames_in_file();
    if (pos >= total) {
        count = 0;
        return true;
    }
    const quint64 width = m_fmt_channels;
    const quint64 piece = std::max<quint64>(1, bytes_per_piece / m_block_align);
    quint64 cur = pos;
    quint64 delivered = 0;
    bool ok = file()->seek(qint64(data_start + cur * m_block_align));
    while (ok && delivered < count) {
        if (cur >= total) {
            if (!cyclic)
                break;
            cur = 0;
            ok = file()->seek(qint64(data_start));
            continue;
        }
        const quint64 n = std::min({count - delivered, total - cur, piece});
        m_scratch.resize(size_t(n * m_block_align));
        // A piece that comes up short is dropped whole, and pos stays at its first frame.
        if (!read_frames(m_scratch.data(), n)) {
            ok = false;
            break;
        }
        convert(m_scratch.data(), data + delivered * width, n);
        delivered += n;
        cur += n;
    }
    if (!ok) {
        count = delivered;
        pos = cur;
        return false;
    }
    const bool at_end = cur >= total;
    // A position at the end counts as finished on the next call, so cyclic playback has to
    // continue from 0.
    if (at_end && cyclic) {
        cur = 0;
        file()->seek(qint64(data_start));
    }
    count = delivered;
    pos = cur;
    return at_end && !cyclic;
}

// flag is cleared when the data end and is otherwise left alone, so the caller sets it beforehand.
// Reaching the end still returns true; false means an unusable file or a failed read.
bool player_file_wav::get_data(double* data, quint64& count, bool cyclic, bool& flag)
{
    if (!m_stream || !is_open || m_block_align == 0) {
        count = 0;
        return false;
    }
    const quint64 width = m_fmt_channels;
    const quint64 piece = std::max<quint64>(1, bytes_per_piece / m_block_align);
    if (file()->pos() < qint64(data_start))
        seek_to_start();
    quint64 delivered = 0;
    while (delivered < count) {
        // Position and end are asked again on each pass, so frames added to a growing file are
        // picked up. A partial last frame leaves 0 and counts as the end.
        const quint64 here = quint64(std::max<qint64>(file()->pos(), 0));
        const quint64 end = data_end();
        const quint64 left = here < end ? (end - here) / m_block_align : 0;
        const quint64 n = std::min({count - delivered, left, piece});
        if (n > 0) {
            m_scratch.resize(size_t(n * m_block_align));
            if (!read_frames(m_scratch.data(), n)) {
                count = delivered;
                return false;
            }
            convert(m_scratch.data(), data + delivered * width, n);
            delivered += n;
            continue;
        }
        // The end of the data: rewind, then stop unless cyclic. A file
        // without frames ends here too instead of rewinding for ever.
        seek_to_start();
        if (!cyclic || samples() == 0) {
            flag = false;
            break;
        }
    }
    count = delivered;
    return true;
}

} // namespace kvr::hw
