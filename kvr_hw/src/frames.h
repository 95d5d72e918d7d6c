#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace kvr::hw {

// A non-negative value rounded half away from zero to a frame count or
// position. NaN and negative values give 0, values beyond the 64-bit range the
// largest count, so the conversion is always defined.
inline quint64 rounded_frames(double value)
{
    if (!(value > 0.0))
        return 0;
    const double r = std::round(value);
    // 2^64 is the first double that no longer fits.
    if (r >= 18446744073709551616.0)
        return std::numeric_limits<quint64>::max();
    return quint64(r);
}

// seconds x rate as a frame count, rounded half away from zero.
inline quint64 frames_from_seconds(double seconds, double rate)
{
    return rounded_frames(seconds * rate);
}

// The same conversion truncating toward zero.
inline quint64 truncated_frames(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<quint64>::max();
    return quint64(value);
}

} // namespace kvr::hw
