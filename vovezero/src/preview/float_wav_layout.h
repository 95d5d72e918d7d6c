#pragma once

#include <QIODevice>

#include <optional>

namespace vovezero {

// Where the samples of a plain little-endian 32-bit float WAV begin, so that
// a preview can read them straight from the file. Only a file whose header
// agrees with what the WAV reader saw qualifies:
//   0 "RIFF" <any 4 bytes> "WAVE", then at most 128 chunks of
//     <4-byte id> <uint32 LE size> <size bytes> [pad byte when size is odd]
//   "fmt ": the first one, at least 16 bytes: tag 3, the reader's channel
//           count and rate, block align channels x 4, 32 bits per sample;
//   "data": after an accepted "fmt ", ending exactly at the end of the file,
//           holding exactly the reader's frame count.
// Every chunk size is checked against the bytes left before it is used, so a
// lying header ends the walk; anything unusual (RF64 placeholders, trailing
// bytes, integer samples, a sample step) leaves the file to the reader.
class FloatWavLayout
{
public:
    struct Expected
    {
        int channels = 0;
        double rate = 0.0;
        quint64 frames = 0;
    };

    // The byte offset of the first sample, or nullopt. The device must be
    // open and random-access; its position is left anywhere.
    static std::optional<qint64> dataOffset(QIODevice& file, const Expected& expected);
};

} // namespace vovezero
