/*
 * Designs Chebyshev filters with ripple in the stop band and a smooth pass band. Each public
 * function picks a transform for build, which clears the cascade, checks stop_db, gets poles and
 * zeros from make and passes them to realize. The prototype has its stop band edge at 1, so the
 * frequencies given mark where the full attenuation starts.
 */
#include "kvr_iir/chebyshev2.h"

#include "analog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvr::iir::chebyshev2 {

namespace {

using namespace detail;

// The inverse of a Chebyshev I response with eps = 1 / sqrt(10^(stop/10) - 1):
// poles the reciprocals of its poles, zeros at j / cos(theta), edge of the stop band at 1.
prototype make(int order, double stop_db)
{
    prototype p;
    const int n = clamp_order(order);
    // The lower bound keeps the square root below above zero, and so a and sinh(a), by which the
    // odd pole divides. A NaN would pass through the clamp, which is why build tests stop_db
    // first.
    const real stop = std::clamp(stop_db, 0.001, 1000.0);
    const real inverse_eps = std::sqrt(std::expm1(stop * std::log(real(10)) / 10));
    const real a = std::asinh(inverse_eps) / n;
    for (int k = 0; k < n / 2; ++k) {
        const real theta = std::numbers::pi_v<real> * (2 * k + 1) / (2 * n);
        const complex pole =
            real(1) / complex(-std::sinh(a) * std::sin(theta), std::cosh(a) * std::cos(theta));
        p.poles.push_back(pole);
        p.poles.push_back(std::conj(pole));
        // For order 3, theta = pi/6 puts the zero at 1.155j, beyond the edge. The middle angle
        // pi/2 of an odd order would put it at infinity, so that pole gets no zero.
        const complex zero(0, 1 / std::cos(theta));
        p.zeros.push_back(zero);
        p.zeros.push_back(std::conj(zero));
    }
    if (n % 2)
        p.poles.emplace_back(-1 / std::sinh(a), 0);
    return p;
}

bool build(cascade& out, transform t, double rate, int order, double frequency, double width, double stop_db)
{
    out.clear();
    if (!finite({stop_db}))
        return false;
    return realize(out, make(order, stop_db), t, rate, frequency, width);
}

} // namespace

bool lowpass(cascade& out, double rate, int order, double frequency, double stop_db)
{
    return build(out, transform::lowpass, rate, order, frequency, 0, stop_db);
}

bool highpass(cascade& out, double rate, int order, double frequency, double stop_db)
{
    return build(out, transform::highpass, rate, order, frequency, 0, stop_db);
}

bool bandpass(cascade& out, double rate, int order, double centre, double width, double stop_db)
{
    return build(out, transform::bandpass, rate, order, centre, width, stop_db);
}

bool bandstop(cascade& out, double rate, int order, double centre, double width, double stop_db)
{
    return build(out, transform::bandstop, rate, order, centre, width, stop_db);
}

} // namespace kvr::iir::chebyshev2
