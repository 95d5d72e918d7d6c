/*
 * Designs Chebyshev filters with ripple in the pass band. The four public functions differ only in
 * the transform they pass to build, which empties the cascade, rejects a ripple that is not
 * finite, has make place the analog poles for a pass band edge at 1 and leaves the rest to
 * realize. The result is false when the ripple check or realize fails.
 */
#include "kvr_iir/chebyshev1.h"

#include "analog.h"

#include <cmath>
#include <numbers>

namespace kvr::iir::chebyshev1 {

namespace {

using namespace detail;

// Poles on the ellipse sinh(a) sin(theta), cosh(a) cos(theta) with a = asinh(1/eps) / n,
// eps^2 = 10^(ripple/10) - 1; the gain at DC is 1 for odd orders and the bottom of the
// ripple for even ones.
prototype make(int order, double ripple_db)
{
    prototype p;
    const int n = clamp_order(order);
    // expm1 keeps the digits that 10^x - 1 would lose for a small ripple; 1 dB gives eps2 of about
    // 0.259.
    const real eps2 = std::expm1(static_cast<real>(clamp_ripple_db(ripple_db)) * std::log(real(10)) / 10);
    const real a = std::asinh(1 / std::sqrt(eps2)) / n;
    for (int k = 0; k < n / 2; ++k) {
        // theta lies strictly between 0 and pi/2, so each pair has a negative real part; order 3
        // gives the single pair at pi/6 plus the real pole below.
        const real theta = std::numbers::pi_v<real> * (2 * k + 1) / (2 * n);
        const complex pole(-std::sinh(a) * std::sin(theta), std::cosh(a) * std::cos(theta));
        p.poles.push_back(pole);
        p.poles.push_back(std::conj(pole));
    }
    if (n % 2)
        p.poles.emplace_back(-std::sinh(a), 0);
    // For an even order and 1 dB this is about 0.891.
    p.dc_gain = n % 2 ? 1 : 1 / std::sqrt(1 + eps2);
    return p;
}

bool build(cascade& out, transform t, double rate, int order, double frequency, double width,
           double ripple_db)
{
    out.clear();
    if (!finite({ripple_db}))
        return false;
    return realize(out, make(order, ripple_db), t, rate, frequency, width);
}

} // namespace

bool lowpass(cascade& out, double rate, int order, double frequency, double ripple_db)
{
    return build(out, transform::lowpass, rate, order, frequency, 0, ripple_db);
}

bool highpass(cascade& out, double rate, int order, double frequency, double ripple_db)
{
    return build(out, transform::highpass, rate, order, frequency, 0, ripple_db);
}

bool bandpass(cascade& out, double rate, int order, double centre, double width, double ripple_db)
{
    return build(out, transform::bandpass, rate, order, centre, width, ripple_db);
}

bool bandstop(cascade& out, double rate, int order, double centre, double width, double ripple_db)
{
    return build(out, transform::bandstop, rate, order, centre, width, ripple_db);
}

} // namespace kvr::iir::chebyshev1
