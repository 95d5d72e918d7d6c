#include "kvr_iir/elliptic.h"

#include "analog.h"
#include "elliptic_functions.h"

#include <algorithm>
#include <cmath>

namespace kvr::iir::elliptic {

namespace {

using namespace detail;

// Classic construction through Jacobian elliptic functions: k1 = eps_p / eps_s
// is the discrimination modulus, k (from the degree equation) the selectivity;
// zeros at j / (k cd(u_i K)), poles at j cd((u_i - j v0) K), u_i = (2i - 1) / n,
// v0 from sn(j v0 n K1, k1) = j / eps_p. Pass band edge at 1.
bool make(prototype& p, int order, double ripple_db, double rolloff)
{
    const int n = clamp_order(order);
    const real ln10 = std::log(real(10));
    const real rp = clamp_ripple_db(ripple_db);
    const real rs = stopband_attenuation(ripple_db, rolloff);
    const real eps_p2 = std::expm1(rp * ln10 / 10);
    const real eps_s2 = std::expm1(rs * ln10 / 10);
    const real eps_p = std::sqrt(eps_p2);
    const real k1 = std::sqrt(eps_p2 / eps_s2);
    const real k1c = std::sqrt((1 - k1) * (1 + k1));
    real k;
    real kc;
    ellipdeg(n, k1, k1c, k, kc);
    if (!(k > 0 && k <= 1 && kc > 0))
        return false;
    const std::vector<real> v = landen(kc);

    // sn(j t, k1) = j sc(t, k1'), so t = F(atan(1 / eps_p), k1').
    const real norm = std::sqrt(1 + eps_p2);
    const real t = ellipf(1 / norm, eps_p / norm, k1);
    const real v0 = t / (n * ellipk(k1c));

    for (int i = 1; i <= n / 2; ++i) {
        const real u = static_cast<real>(2 * i - 1) / n;
        const complex zero(0, 1 / (k * cde(u, v).real()));
        p.zeros.push_back(zero);
        p.zeros.push_back(std::conj(zero));
        complex pole = complex(0, 1) * cde(complex(u, -v0), v);
        if (pole.real() > 0)
            pole = -std::conj(pole);
        p.poles.push_back(pole);
        p.poles.push_back(std::conj(pole));
    }
    if (n % 2) {
        const complex pole = complex(0, 1) * sne(complex(0, v0), v);
        p.poles.emplace_back(-std::fabs(pole.real()), 0);
    }
    p.dc_gain = n % 2 ? 1 : 1 / norm;
    // Poles that rounding left on the imaginary axis (a ripple and stop band
    // within a dB of each other at high orders) are moved inside the unit circle
    // by the digital pole guard.
    for (const auto& z : p.poles)
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag()) || !(z.real() <= 0))
            return false;
    return true;
}

bool build(cascade& out, transform t, double rate, int order, double frequency, double width,
           double ripple_db, double rolloff)
{
    out.clear();
    prototype p;
    if (!finite({ripple_db, rolloff}) || !make(p, order, ripple_db, rolloff))
        return false;
    return realize(out, p, t, rate, frequency, width);
}

} // namespace

double stopband_attenuation(double ripple_db, double rolloff) noexcept
{
    return std::clamp(40.0 + 20.0 * rolloff, clamp_ripple_db(ripple_db) + 1.0, 200.0);
}

bool lowpass(cascade& out, double rate, int order, double frequency, double ripple_db, double rolloff)
{
    return build(out, transform::lowpass, rate, order, frequency, 0, ripple_db, rolloff);
}

bool highpass(cascade& out, double rate, int order, double frequency, double ripple_db, double rolloff)
{
    return build(out, transform::highpass, rate, order, frequency, 0, ripple_db, rolloff);
}

bool bandpass(cascade& out, double rate, int order, double centre, double width, double ripple_db,
              double rolloff)
{
    return build(out, transform::bandpass, rate, order, centre, width, ripple_db, rolloff);
}

bool bandstop(cascade& out, double rate, int order, double centre, double width, double ripple_db,
              double rolloff)
{
    return build(out, transform::bandstop, rate, order, centre, width, ripple_db, rolloff);
}

} // namespace kvr::iir::elliptic
