#pragma once

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

// The sample stream of a zevaziru slot: back-to-back frames without header or
// separator, one IEEE 754 single-precision value per channel in big-endian
// byte order (most significant byte first), 4 x channels bytes per frame.
//
//   3F 80 00 00 -> 1.0      C0 00 00 00 -> -2.0
namespace rivulet_frames {

constexpr int value_bytes = 4;

// Whole frames to read in one pass from `available` bytes: an incomplete
// frame stays for the next pass, and at most about one second of frames (the
// rate, at least one frame) is taken, never more samples than an int counts.
inline qint64 frames_to_read(qint64 available, int channels, double rate)
{
    if (channels <= 0 || available <= 0)
        return 0;
    const qint64 whole = available / (qint64(value_bytes) * channels);
    qint64 cap = INT_MAX / channels;
    if (std::isfinite(rate) && rate > 0 && rate < double(cap))
        cap = std::max<qint64>(1, qint64(std::ceil(rate)));
    return std::min(whole, cap);
}

// Converts count big-endian floats at bytes to doubles at out.
inline void decode(const char* bytes, qint64 count, double* out)
{
    for (qint64 i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + i * value_bytes, sizeof word);
        out[i] = double(std::bit_cast<float>(qFromBigEndian(word)));
    }
}

} // namespace rivulet_frames
