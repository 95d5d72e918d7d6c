#pragma once

#include <QJsonArray>
#include <QtGlobal>

#include <cmath>
#include <limits>

// Conversions shared by the FFT objects. Every double that becomes a count goes
// through these, so NaN, infinities and out-of-range values never reach an
// integer conversion.
namespace kvr::math::fftw::util {

// x + 0.5 (x - 0.5 below 0) truncated toward zero.
inline double round_half_away(double x)
{
    return std::trunc(x < 0 ? x - 0.5 : x + 0.5);
}

// round_half_away to a 32-bit integer, saturating; NaN gives 0.
inline qint32 round_i32(double x)
{
    if (std::isnan(x))
        return 0;
    const double r = round_half_away(x);
    if (r <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (r >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(r);
}

// A non-negative whole count; negative values and NaN count as very large, as
// an unsigned wrap-around would, and everything saturates.
inline quint64 to_count(double x)
{
    constexpr double top = 9.2e18;
    if (!(x >= 0) || x >= top)
        return quint64(top);
    return quint64(x);
}

template <typename It>
QJsonArray to_json(It first, It last)
{
    QJsonArray a;
    for (; first != last; ++first)
        a.append(double(*first));
    return a;
}

} // namespace kvr::math::fftw::util
