// The fast path's walk over the chunks of an outside WAV file. The input is
// the file; the expected format is read from where a canonical 44-byte header
// keeps it, so that mutations of valid files reach the data chunk. A found
// offset must leave exactly the expected frames to the end of the file.
#include "preview/float_wav_layout.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>

namespace {

void walk(const QByteArray& bytes, const vovezero::FloatWavLayout::Expected& expected)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return;
    const std::optional<qint64> offset = vovezero::FloatWavLayout::dataOffset(buffer, expected);
    if (!offset)
        return;
    const qint64 frameBytes = qint64(expected.channels) * 4;
    if (*offset < 20 || *offset > bytes.size() ||
        (bytes.size() - *offset) != qint64(expected.frames) * frameBytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 44) {
        const int channels = qFromLittleEndian<quint16>(data + 22);
        const quint32 rate = qFromLittleEndian<quint32>(data + 24);
        if (channels > 0)
            walk(bytes, {channels, double(rate), quint64(size - 44) / quint64(channels * 4)});
    }
    walk(bytes, {1, 1000.0, quint64(size) / 4});
    return 0;
}
