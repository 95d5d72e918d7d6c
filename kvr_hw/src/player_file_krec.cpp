/*
 * Reads recordings that consist of a length, an XML header in windows-1251 text and interleaved
 * 32-bit floats. The constructor parses the header, passes the channel descriptions to the info
 * object and counts the frames; if that fails, is_open is false and the reader gives no data. One
 * get_data() reads from a given frame under a lock, the other goes on from wherever the file
 * stands. Both convert piece by piece through read_frames(), which works at the current file
 * position.
 */
#include "kvr_hw/player_file_krec.h"

#include "windows1251.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QtDebug>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvr::hw {

namespace {

// Bytes converted per raw read, so that a long read needs no large byte buffer.
constexpr quint64 bytes_per_piece = quint64(1) << 20;

// A header of a few channels takes a few kilobytes; a length beyond this is a
// damaged file, not a header worth allocating for.
constexpr quint32 max_header_bytes = quint32(64) << 20;

} // namespace

player_file_krec::player_file_krec(QObject* parent, QString path) : player_file(parent, path)
{
    if (!is_open)
        return;
    is_open = read_header();
}

bool player_file_krec::read_header()
{
    QIODevice* f = file();
    const qint64 length = f->size();
    // The first four bytes, little-endian, hold the header's length; with 3000 here, the first
    // frame is at byte 3004.
    quint32 size = 0;
    *m_stream >> size;
    // 0xFFFFFFFF is a null header; a length beyond the file is a truncated one.
    if (m_stream->status() != QDataStream::Ok || size == 0xFFFFFFFFu || qint64(size) > length - 4 ||
        size > max_header_bytes) {
        qDebug() << "player_file_krec:" << path() << "has no complete header";
        return false;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (m_stream->readRawData(bytes.data(), int(size)) != int(size)) {
        qDebug() << "player_file_krec:" << path() << "has no complete header";
        return false;
    }
    // The text is decoded here, so a declaration must not make the parser
    // decode it again.
    bytes.replace("windows-1251", "UTF-8");
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(windows1251::decode(bytes), false, &error, &line, &column)) {
        qDebug() << "player_file_krec:" << path() << "header is not XML, line" << line << error;
        return false;
    }
    const QDomElement header = doc.elementsByTagName(QStringLiteral("krec_header")).item(0).toElement();
    if (header.isNull())
        return false;

    m_device = header.attribute(QStringLiteral("device"));
    rate = header.attribute(QStringLiteral("rate"), QStringLiteral("0")).toDouble();
    duration = header.attribute(QStringLiteral("time")).toDouble();
    m_comment = header.attribute(QStringLiteral("comment"));
    m_freq = header.attribute(QStringLiteral("freq"), QStringLiteral("0"));

    QJsonObject doc_info = file_info()->data();
    QJsonObject hw = doc_info.value(QStringLiteral("hw")).toObject();
    hw.insert(QStringLiteral("name"), m_device);
    hw.insert(QStringLiteral("rate"), rate);

    m_recorder = header.firstChildElement(QStringLiteral("recorder"));
    if (m_recorder.isNull()) {
        doc_info.insert(QStringLiteral("hw"), hw);
        // A comment the user gave the recording outranks the header's.
        if (doc_info.value(QStringLiteral("comment")).toString().isEmpty())
            doc_info.insert(QStringLiteral("comment"), m_comment);
        file_info()->set_data(doc_info, true);
        // Without a recorder element there are no channels to read, so the file is refused,
        // although the device name, rate and comment have gone to the info object.
        return false;
    }

    // The header alone describes the channels, whatever the sidecar held.
    QJsonArray list;
    for (QDomElement in = m_recorder.firstChildElement(QStringLiteral("input")); !in.isNull();
         in = in.nextSiblingElement(QStringLiteral("input"))) {
        const auto number = [&](const char* key, const char* fallback) {
            return in.attribute(QLatin1String(key), QLatin1String(fallback)).toDouble();
        };
        QJsonObject ch;
        ch.insert(QStringLiteral("color"),
                  in.attribute(QStringLiteral("color"), QStringLiteral("0")).toInt());
        ch.insert(QStringLiteral("gain"), number("gain", "1"));
        ch.insert(QStringLiteral("is_coupling"),
                  in.attribute(QStringLiteral("coupling"), QStringLiteral("0")).toInt() == 1);
        ch.insert(QStringLiteral("is_iepe"),
                  in.attribute(QStringLiteral("iepe"), QStringLiteral("0")).toInt() == 1);
        ch.insert(QStringLiteral("is_inverting"), false);
        // Unnamed inputs are numbered from 0 by their place, so the third one becomes input_2.
        ch.insert(QStringLiteral("name"),
                  in.attribute(QStringLiteral("name"), QStringLiteral("input_%1").arg(list.size())));
        ch.insert(QStringLiteral("node"), QStringLiteral("kvr::analog_input"));
        ch.insert(QStringLiteral("offset"), number("offset", "0"));
        ch.insert(QStringLiteral("reference"), number("reference", "1"));
        ch.insert(QStringLiteral("sensitivity"), number("sensitivity", "1"));
        ch.insert(QStringLiteral("unit"), in.attribute(QStringLiteral("unit")));
        list.append(ch);
    }
    hw.insert(QStringLiteral("channels"), list);
    doc_info.insert(QStringLiteral("hw"), hw);
    file_info()->set_data(doc_info, false);

    channels = int(list.size());
    data_start = 4 + quint64(size);
    // The rate divides the frame count below; NaN fails the comparison as well. A header without
    // inputs passes and leaves a recording of 0 frames.
    if (channels > 0 && !(rate > 0.0 && std::isfinite(rate))) {
        qDebug() << "player_file_krec:" << path() << "has no usable rate";
        return false;
    }
    const quint64 after = quint64(length) - data_start;
    // Whole frames only: 8020 bytes at 8 bytes per frame make 1002 frames, and the last 4 bytes
    // are ignored. The duration then follows from this count, not from the header's time.
    m_frames = channels > 0 ? after / frame_bytes() : 0;
    duration = channels > 0 ? double(m_frames) / rate : 0.0;
    return true;
}

quint64 player_file_krec::samples() const
{
    return is_open ? m_frames : 0;
}

QString player_file_krec::comment() const
{
    return m_comment;
}

QString player_file_krec::getFreq() const
{
    return m_freq;
}

// Reads n frames from the current file position into data, which needs room for n times channels
// values. got counts whole frames, also on a short read; the result is true only if all the bytes
// came.
bool player_file_krec::read_frames(double* data, quint64 n, quint64& got)
{
    const quint64 want = n * frame_bytes();
    m_bytes.resize(qsizetype(want));
    const qint64 r = file()->read(m_bytes.data(), qint64(want));
    got = r > 0 ? quint64(r) / frame_bytes() : 0;
    const quint64 values = got * quint64(channels);
    const char* p = m_bytes.constData();
    for (quint64 i = 0; i < values; ++i) {
        // Byte order is put right on the integer, and memcpy then takes its bits as a float
        // without breaking the aliasing rules.
        const quint32 w = qFromLittleEndian<quint32>(p + 4 * i);
        float v;
        std::memcpy(&v, &w, sizeof v);
        data[i] = double(v);
    }
    return r >= 0 && quint64(r) == want;
}

// When not cyclic, returns true once the last frame is reached, in the same call that delivers it.
// With 1000 frames, cyclic, pos 900 and count 250, it reads 100 frames, goes back to 0, reads 150,
// leaves pos at 150 and returns false.
bool player_file_krec::get_data(double* data, quint64& pos, quint64& count, bool cyclic)
{
    if (!is_open || pos >= m_frames) {
        count = 0;
        return true;
    }
    const QMutexLocker lock(&m_position_lock);
    const quint64 width = quint64(channels);
    // Frames of 8 bytes give pieces of 131072 frames; frames larger than the limit are still read
    // one at a time.
    const quint64 piece = std::max<quint64>(1, bytes_per_piece / frame_bytes());
    quint64 cur = pos;
    quint64 delivered = 0;
    bool ok = file()->seek(qint64(data_start + cur * frame_bytes()));
    while (ok && delivered < count) {
        if (cur >= m_frames) {
            if (!cyclic)
                break;
            cur = 0;
            ok = file()->seek(qint64(data_start));
            continue;
        }
        const quint64 n = std::min({count - delivered, m_frames - cur, piece});
        quint64 got = 0;
        ok = read_frames(data + delivered * width, n, got);
        delivered += got;
        cur += got;
    }
    count = delivered;
    if (!ok) {
        // A failed read is not reported as the end: the caller gets fewer frames and false.
        // player_file::get_data() then asks again and takes an empty answer as the end.
        pos = cur;
        return false;
    }
    const bool at_end = cur >= m_frames;
    // At the end of the data the file goes back to the first frame, cyclic or not.
    if (at_end) {
        file()->seek(qint64(data_start));
        cur = 0;
    }
    pos = cur;
    return at_end && !cyclic;
}

// Unlike in the other form, true means that the reading went well. Running out of frames when not
// cyclic sets flag to false; flag is never set to true here.
bool player_file_krec::get_data(double* data, quint64& count, bool cyclic, bool& flag)
{
    // Answered here, an empty recording cannot keep the cyclic loop below rewinding for ever.
    if (!is_open || m_frames == 0) {
        count = 0;
        flag = false;
        return is_open;
    }
    const quint64 width = quint64(channels);
    const quint64 piece = std::max<quint64>(1, bytes_per_piece / frame_bytes());
    const quint64 end = data_end();
    quint64 here = quint64(std::max<qint64>(file()->pos(), 0));
    if (here < data_start || here > end) {
        seek_to_start();
        here = data_start;
    }
    // A position inside a frame continues at that frame's start.
    here -= (here - data_start) % frame_bytes();
    // With data from byte 3004 and 8-byte frames, a position of 3015 has become 3012.
    file()->seek(qint64(here));
    quint64 delivered = 0;
    while (delivered < count) {
        const quint64 left = (end - here) / frame_bytes();
        if (left == 0) {
            // Rewound in both cases, so the next call after a finished read starts from the first
            // frame.
            seek_to_start();
            here = data_start;
            if (!cyclic) {
                flag = false;
                break;
            }
            continue;
        }
        const quint64 n = std::min({count - delivered, left, piece});
        quint64 got = 0;
        const bool ok = read_frames(data + delivered * width, n, got);
        delivered += got;
        here += got * frame_bytes();
        if (!ok) {
            count = delivered;
            return false;
        }
    }
    count = delivered;
    return true;
}

} // namespace kvr::hw
