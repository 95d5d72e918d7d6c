/*
 * Finds where the samples start in a 32-bit float WAV file, and accepts the file only if it
 * matches the expected format and frame count. It walks the chunks from the start; any mismatch or
 * failed read gives nullopt.
 */
#include "preview/float_wav_layout.h"

#include <QtEndian>

#include <cstring>

namespace vovezero {

namespace {

constexpr int maximumChunks = 128;

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

bool readExactly(QIODevice& file, char* out, qint64 bytes)
{
    return file.read(out, bytes) == bytes;
}

// Tag 3 is IEEE float. For stereo the block must be 8 bytes, two channels of 4.
bool formatAgrees(const char* fmt, const FloatWavLayout::Expected& expected)
{
    const quint16 tag = le16(fmt);
    const quint16 channels = le16(fmt + 2);
    const quint32 rate = le32(fmt + 4);
    const quint16 blockAlign = le16(fmt + 12);
    const quint16 bits = le16(fmt + 14);
    return tag == 3 && expected.channels > 0 && channels == expected.channels &&
           double(rate) == expected.rate && qint64(blockAlign) == qint64(expected.channels) * 4 && bits == 32;
}

} // namespace

std::optional<qint64> FloatWavLayout::dataOffset(QIODevice& file, const Expected& expected)
{
    const qint64 end = file.size();
    char head[12];
    if (end < 12 || !file.seek(0) || !readExactly(file, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    qint64 pos = 12;
    bool haveFormat = false;
    for (int chunk = 0; chunk < maximumChunks && end - pos >= 8; ++chunk) {
        char header[8];
        if (!file.seek(pos) || !readExactly(file, header, 8))
            return std::nullopt;
        const qint64 size = le32(header + 4);
        const qint64 body = pos + 8;
        // Compared with the bytes left, so a chunk cannot claim to reach past the end.
        if (size > end - body)
            return std::nullopt;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            char fmt[16];
            if (haveFormat || size < 16 || !readExactly(file, fmt, 16) || !formatAgrees(fmt, expected))
                return std::nullopt;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            const qint64 frameBytes = qint64(expected.channels) * 4;
            // haveFormat is tested first: it implies a positive channel count, so the remainder
            // never divides by zero. The data must also run to the very end of the file. Stereo
            // data of 80 bytes means 10 frames.
            if (!haveFormat || body + size != end || size % frameBytes != 0 ||
                quint64(size / frameBytes) != expected.frames)
                return std::nullopt;
            return body;
        }
        // Chunks are padded to even length: after a size of 5 the next header is 6 bytes on.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace vovezero
