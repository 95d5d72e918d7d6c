/*
 * Converts between numbers and little-endian bytes, builds frames and translates IPv4 addresses to
 * and from text. putLe and le are the base of the other number helpers and of frame. The readers
 * take a bare pointer, so the caller must make sure that enough bytes follow it.
 */
#pragma once

// Byte-level helpers of the unit protocol (see kvr_adc/adc.h), shared by the
// library and the simulator.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>

namespace ADC::wire {

inline constexpr quint8 FrameRead = 0x01;
inline constexpr quint8 FrameWrite = 0x02;
inline constexpr quint8 FrameAnswer = 0x81;
inline constexpr quint8 FrameState = 0x82;
inline constexpr quint8 FrameData = 0x83;

// These arrays have no terminating zero, so they must be handled with an explicit length of 4.
inline constexpr char QueryMagic[4] = {'K', 'V', 'R', 'q'};
inline constexpr char AnswerMagic[4] = {'K', 'V', 'R', 'a'};
inline constexpr quint8 DiscoveryVersion = 1;
inline constexpr int QuerySize = 8;
inline constexpr int AnswerSize = 16;
inline constexpr int ChannelEntrySize = 19;

// Starts at the last byte, so the bytes 01 02 give 0x0201. The result has 32 bits, hence at most 4
// bytes per call; getDouble reads two halves for that reason.
inline quint32 le(const char* p, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}
inline void putLe(QByteArray& out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}
inline QByteArray le16(quint16 v)
{
    QByteArray b;
    putLe(b, v, 2);
    return b;
}
inline QByteArray le32(quint32 v)
{
    QByteArray b;
    putLe(b, v, 4);
    return b;
}
inline void putDouble(QByteArray& out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    putLe(out, bits, 8);
}
inline double getDouble(const char* p)
{
    const quint64 bits = quint64(le(p, 4)) | (quint64(le(p + 4, 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// One frame: length u32, type, body.
inline QByteArray frame(quint8 type, const QByteArray& body)
{
    QByteArray f;
    f.reserve(5 + body.size());
    // The length counts the type byte and the body but not itself: a 3-byte body gives length 4
    // and 8 bytes in total.
    putLe(f, quint32(1 + body.size()), 4);
    f.append(char(type));
    f.append(body);
    return f;
}

// Four decimal numbers 0..255 joined by dots, nothing else; leading zeros are
// decimal ("010.0.0.1" is 10.0.0.1, unlike inet_aton).
inline std::optional<quint32> parseIpv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 v = 0;
    for (const QString& part : parts) {
        // split keeps empty parts, so "1..2.3" also has four and is refused here. The limit of
        // three digits keeps n from overflowing.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int n = 0;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n > 255)
            return std::nullopt;
        v = (v << 8) | quint32(n);
    }
    return v;
}

inline QString ipv4Text(quint32 v)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xff)
        .arg((v >> 8) & 0xff)
        .arg(v & 0xff);
}

} // namespace ADC::wire
