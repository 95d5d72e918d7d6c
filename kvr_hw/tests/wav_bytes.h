/*
 * Assembles WAV files in memory from little-endian pieces and reads single fields back out of such
 * bytes. Chunk builders return complete chunks, which riff() joins behind a file header;
 * write_file() and read_file() move the result to and from disk.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QUuid>
#include <QtEndian>

#include <initializer_list>

// Builders of WAV bytes for the reader tests, and little-endian field reads
// for the writer tests.
namespace wav_bytes {

// The argument's type sets the field width, so a quint16 gives 2 bytes and a qint64 gives 8.
template <typename T>
QByteArray le(T value)
{
    QByteArray out(int(sizeof(T)), '\0');
    qToLittleEndian<T>(value, out.data());
    return out;
}

// The caller must make sure that offset + sizeof(T) lies within bytes. The offset need not be
// aligned.
template <typename T>
T at(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

// The declared size may differ from the payload's, which allows inconsistent chunks. An odd
// payload gets a zero pad byte that the size does not count.
inline QByteArray chunk(const char* id, const QByteArray& payload, quint32 declared_size)
{
    QByteArray out = QByteArray(id, 4) + le<quint32>(declared_size) + payload;
    if (payload.size() % 2)
        out += '\0';
    return out;
}

inline QByteArray chunk(const char* id, const QByteArray& payload)
{
    return chunk(id, payload, quint32(payload.size()));
}

inline QByteArray fmt(quint16 tag, quint16 channels, quint32 rate, quint16 block_align, quint16 bits)
{
    return chunk("fmt ", le(tag) + le(channels) + le(rate) + le<quint32>(rate * block_align) +
                             le(block_align) + le(bits));
}

// The payload is 8 + 8 + 16 + 4 = 36 bytes.
inline QByteArray junk(qint64 ms, qint64 start_frame, const QUuid& id, quint32 step)
{
    return chunk("JUNK", le(ms) + le(start_frame) + id.toRfc4122() + le(step));
}

inline QByteArray riff(std::initializer_list<QByteArray> chunks, const char* id = "RIFF",
                       const char* form = "WAVE")
{
    QByteArray body(form, 4);
    for (const QByteArray& c : chunks)
        body += c;
    // The size counts the form and the chunks, not the 8 bytes before them.
    return QByteArray(id, 4) + le<quint32>(quint32(body.size())) + body;
}

inline QByteArray floats(std::initializer_list<float> values)
{
    QByteArray out;
    for (float v : values)
        out += le(v);
    return out;
}

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A file that cannot be opened looks like an empty one, so check the size before reading fields.
inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

} // namespace wav_bytes
