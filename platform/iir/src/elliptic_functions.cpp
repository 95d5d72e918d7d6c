#include "elliptic_functions.h"

#include <cmath>
#include <numbers>

namespace kvr::iir::detail {

namespace {

constexpr real pi = std::numbers::pi_v<real>;

real agm(real a, real b)
{
    for (int i = 0; i < 64 && std::fabs(a - b) > 4 * std::numeric_limits<real>::epsilon() * a; ++i) {
        const real m = (a + b) / 2;
        b = std::sqrt(a * b);
        a = m;
    }
    return (a + b) / 2;
}

// Carlson's symmetric integral R_F(x, y, z) by duplication, then its Taylor series.
real carlson_rf(real x, real y, real z)
{
    real mu = (x + y + z) / 3;
    real dx = 1;
    real dy = 1;
    real dz = 1;
    for (int i = 0; i < 100; ++i) {
        mu = (x + y + z) / 3;
        dx = (mu - x) / mu;
        dy = (mu - y) / mu;
        dz = (mu - z) / mu;
        if (std::fmax(std::fabs(dx), std::fmax(std::fabs(dy), std::fabs(dz))) < 1e-4L)
            break;
        const real sx = std::sqrt(x);
        const real sy = std::sqrt(y);
        const real sz = std::sqrt(z);
        const real lambda = sx * sy + sy * sz + sz * sx;
        x = (x + lambda) / 4;
        y = (y + lambda) / 4;
        z = (z + lambda) / 4;
    }
    const real e2 = dx * dy - dz * dz;
    const real e3 = dx * dy * dz;
    return (1 - e2 / 10 + e3 / 14 + e2 * e2 / 24 - 3 * e2 * e3 / 44) / std::sqrt(mu);
}

// Theta-function sums of the nome q: s2 = sum q^(m(m+1)) (m >= 0), t3 = 1 + 2 sum q^(m^2),
// t4 = 1 + 2 sum (-1)^m q^(m^2) (m >= 1). Only used with q <= exp(-pi), where they converge fast.
void theta_sums(real q, real& s2, real& t3, real& t4)
{
    s2 = 1;
    t3 = 1;
    t4 = 1;
    for (int m = 1; m < 64; ++m) {
        const real a = std::pow(q, static_cast<real>(m) * (m + 1));
        const real b = std::pow(q, static_cast<real>(m) * m);
        s2 += a;
        t3 += 2 * b;
        t4 += (m % 2 ? -2 : 2) * b;
        if (b < std::numeric_limits<real>::epsilon() * 1e-3L)
            break;
    }
}

} // namespace

real ellipk(real kc)
{
    return pi / (2 * agm(1, kc));
}

std::vector<real> landen(real kc)
{
    // k_(n+1) = (1 - k_n') / (1 + k_n'), k_(n+1)' = 2 sqrt(k_n') / (1 + k_n'): both from the
    // complement, so a modulus within rounding of 1 still descends.
    std::vector<real> v;
    for (int i = 0; i < 32; ++i) {
        const real next = (1 - kc) / (1 + kc);
        kc = 2 * std::sqrt(kc) / (1 + kc);
        v.push_back(next);
        if (next < 1e-20L)
            break;
    }
    return v;
}

complex cde(complex u, const std::vector<real>& v)
{
    complex w = std::cos(u * (pi / 2));
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        w = (1 + *it) * w / (real(1) + *it * w * w);
    return w;
}

complex sne(complex u, const std::vector<real>& v)
{
    complex w = std::sin(u * (pi / 2));
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        w = (1 + *it) * w / (real(1) + *it * w * w);
    return w;
}

real ellipf(real sin_phi, real cos_phi, real kc)
{
    const real c2 = cos_phi * cos_phi;
    return sin_phi * carlson_rf(c2, c2 + kc * kc * sin_phi * sin_phi, 1);
}

void ellipdeg(int n, real k1, real k1c, real& k, real& kc)
{
    // K'/K of the result is (K1'/K1) / n. Use whichever nome is the smaller so
    // that the theta sums converge fast and the alternating one cancels nothing.
    const real ratio = ellipk(k1) / ellipk(k1c) / n; // K'/K
    real s2;
    real t3;
    real t4;
    if (ratio >= 1) {
        const real q = std::exp(-pi * ratio);
        theta_sums(q, s2, t3, t4);
        k = 4 * std::sqrt(q) * (s2 / t3) * (s2 / t3);
        kc = (t4 / t3) * (t4 / t3);
    } else {
        const real q = std::exp(-pi / ratio);
        theta_sums(q, s2, t3, t4);
        kc = 4 * std::sqrt(q) * (s2 / t3) * (s2 / t3);
        k = (t4 / t3) * (t4 / t3);
    }
}

} // namespace kvr::iir::detail
