#include "analog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvr::iir::detail {

namespace {

constexpr real pi = std::numbers::pi_v<real>;
// Digital poles are kept at least this far inside the unit circle, and at
// least min_pole_distance from z = 1 and z = -1: there 1 + a1 + a2 (or
// 1 - a1 + a2) is the squared distance and must survive rounding to double.
constexpr real max_pole_radius = 1 - 1e-12L;
constexpr real min_pole_distance = 1e-7L;

// Fraction of the rate clamped into [edge_margin, 0.5 - edge_margin].
real clamp_edge(real f)
{
    return std::clamp(f, real(edge_margin), real(0.5L - edge_margin));
}

// Analog frequency (time unit: one sample) that the bilinear transform maps onto f.
real prewarp(real f)
{
    return 2 * std::tan(pi * f);
}

// Roots of s^2 - b s + c, the larger one computed directly and the other from
// the product so that neither cancels.
void quadratic_roots(complex b, real c, complex& r1, complex& r2)
{
    const complex half = b / real(2);
    const complex d = std::sqrt(half * half - c);
    r1 = std::abs(half + d) >= std::abs(half - d) ? half + d : half - d;
    r2 = r1 == complex(0) ? complex(0) : complex(c) / r1;
}

complex bilinear(complex s)
{
    return (real(2) + s) / (real(2) - s);
}

// One section under construction: its poles and zeros (one of a conjugate
// pair, two real ones or a single real one).
struct root_unit
{
    complex first;
    complex second;
    int count = 0;          // 1 or 2 roots
    bool conjugate = false; // first and its conjugate
};

void coefficients(const root_unit& u, real& c1, real& c2)
{
    if (u.conjugate) {
        c1 = -2 * u.first.real();
        c2 = std::norm(u.first);
    } else if (u.count == 2) {
        c1 = -(u.first.real() + u.second.real());
        c2 = u.first.real() * u.second.real();
    } else {
        c1 = -u.first.real();
        c2 = 0;
    }
}

real radius(const root_unit& u)
{
    return u.count == 2 ? std::max(std::abs(u.first), std::abs(u.second)) : std::abs(u.first);
}

bool is_real(const complex& z)
{
    return std::fabs(z.imag()) <= 1e-13L * std::abs(z);
}

// Splits a conjugate-symmetric root set into the upper halves of the complex
// pairs and the real roots. False when the set is not symmetric.
bool split(const std::vector<complex>& roots, std::vector<complex>& complex_roots,
           std::vector<real>& real_roots)
{
    std::size_t below = 0;
    for (const auto& z : roots) {
        if (is_real(z))
            real_roots.push_back(z.real());
        else if (z.imag() > 0)
            complex_roots.push_back(z);
        else
            ++below;
    }
    return below == complex_roots.size();
}

// Takes two real zeros from the ends of the sorted list: for a band-pass that
// gives each section one zero at z = 1 and one at z = -1.
root_unit take_real_pair(std::vector<real>& zeros)
{
    root_unit u;
    u.count = 2;
    u.first = zeros.back();
    zeros.pop_back();
    u.second = zeros.front();
    zeros.erase(zeros.begin());
    return u;
}

root_unit take_nearest_complex(std::vector<complex>& zeros, const complex& to)
{
    auto it = std::min_element(zeros.begin(), zeros.end(), [&to](const complex& a, const complex& b) {
        return std::abs(a - to) < std::abs(b - to);
    });
    root_unit u;
    u.count = 2;
    u.conjugate = true;
    u.first = *it;
    zeros.erase(it);
    return u;
}

// (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) of one pole and one zero unit.
struct section_polynomials
{
    real a1 = 0;
    real a2 = 0;
    real b1 = 0;
    real b2 = 0;

    section_polynomials(const root_unit& poles, const root_unit& zeros)
    {
        coefficients(poles, a1, a2);
        coefficients(zeros, b1, b2);
    }

    complex response(complex z) const
    {
        const complex zi = real(1) / z;
        return (real(1) + zi * (b1 + zi * b2)) / (real(1) + zi * (a1 + zi * a2));
    }
};

} // namespace

complex guard_pole(complex p)
{
    if (std::abs(p) > max_pole_radius)
        p *= max_pole_radius / std::abs(p);
    // Near an end of the real axis the real part is pulled inwards; the
    // imaginary part is then smaller than the margin, so the pole stays inside.
    for (const real end : {real(1), real(-1)})
        if (std::abs(p - end) < min_pole_distance)
            p = complex(end * (1 - min_pole_distance), p.imag());
    return p;
}

void guard_section(real& a1, real& a2)
{
    const complex half = complex(-a1 / 2);
    const complex d = std::sqrt(half * half - a2);
    const complex p1 = half + d;
    const complex p2 = half - d;
    const complex g1 = guard_pole(p1);
    const complex g2 = guard_pole(p2);
    if (g1 == p1 && g2 == p2)
        return;
    a1 = -(g1 + g2).real();
    a2 = (g1 * g2).real();
}

int clamp_order(int order) noexcept
{
    return std::clamp(order, 1, max_order);
}

double clamp_gain_db(double gain_db) noexcept
{
    return std::clamp(gain_db, -1000.0, 1000.0);
}

double clamp_ripple_db(double ripple_db) noexcept
{
    return ripple_db <= 0 ? 0.001 : std::clamp(ripple_db, 0.001, 100.0);
}

bool finite(std::initializer_list<double> values) noexcept
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

prototype shelf(const prototype& lowpass, real gain)
{
    prototype p;
    p.poles = lowpass.poles;
    const real scale = std::pow(gain, real(1) / static_cast<real>(lowpass.poles.size()));
    for (const auto& pole : lowpass.poles)
        p.zeros.push_back(pole * scale);
    p.dc_gain = gain;
    return p;
}

bool realize(cascade& out, const prototype& p, transform t, double rate, double frequency, double width)
{
    out.clear();
    if (!(std::isfinite(rate) && rate > 0) || !std::isfinite(frequency) || !std::isfinite(width) ||
        p.poles.empty() || p.zeros.size() > p.poles.size())
        return false;

    // Analog poles and zeros of the requested type, time unit one sample; zeros
    // at infinity become z = -1 and zeros at s = 0 become z = 1.
    std::vector<complex> poles;
    std::vector<complex> zeros;
    const std::size_t at_infinity = p.poles.size() - p.zeros.size();
    std::size_t zeros_at_plus_one = 0;
    std::size_t zeros_at_minus_one = 0;
    complex reference = 1;

    if (t == transform::lowpass || t == transform::highpass) {
        const real wc = prewarp(clamp_edge(static_cast<real>(frequency) / rate));
        if (t == transform::lowpass) {
            for (const auto& s : p.poles)
                poles.push_back(s * wc);
            for (const auto& s : p.zeros)
                zeros.push_back(s * wc);
            zeros_at_minus_one = at_infinity;
        } else {
            for (const auto& s : p.poles)
                poles.push_back(wc / s);
            for (const auto& s : p.zeros)
                zeros.push_back(wc / s);
            zeros_at_plus_one = at_infinity;
            reference = -1;
        }
    } else {
        const real f = static_cast<real>(frequency) / rate;
        const real half_width = static_cast<real>(width) / rate / 2;
        real lo = clamp_edge(f - half_width);
        real hi = clamp_edge(f + half_width);
        if (!(hi - lo >= real(edge_margin))) {
            // Too narrow, empty or reversed: the narrowest band, kept inside the limits.
            const real centre =
                std::clamp((lo + hi) / 2, real(1.5L * edge_margin), real(0.5L - 1.5L * edge_margin));
            lo = centre - real(edge_margin) / 2;
            hi = centre + real(edge_margin) / 2;
        }
        const real w1 = prewarp(lo);
        const real w2 = prewarp(hi);
        const real w0_squared = w1 * w2;
        const real bw = w2 - w1;
        complex r1;
        complex r2;
        if (t == transform::bandpass) {
            for (const auto& s : p.poles) {
                quadratic_roots(s * bw, w0_squared, r1, r2);
                poles.push_back(r1);
                poles.push_back(r2);
            }
            for (const auto& s : p.zeros) {
                quadratic_roots(s * bw, w0_squared, r1, r2);
                zeros.push_back(r1);
                zeros.push_back(r2);
            }
            zeros_at_plus_one = at_infinity;
            zeros_at_minus_one = at_infinity;
            reference = std::polar(real(1), 2 * std::atan(std::sqrt(w0_squared) / 2));
        } else {
            for (const auto& s : p.poles) {
                quadratic_roots(bw / s, w0_squared, r1, r2);
                poles.push_back(r1);
                poles.push_back(r2);
            }
            for (const auto& s : p.zeros) {
                quadratic_roots(bw / s, w0_squared, r1, r2);
                zeros.push_back(r1);
                zeros.push_back(r2);
            }
            for (std::size_t i = 0; i < at_infinity; ++i) {
                zeros.emplace_back(0, std::sqrt(w0_squared));
                zeros.emplace_back(0, -std::sqrt(w0_squared));
            }
        }
    }

    // Bilinear transform.
    for (auto& s : poles)
        s = bilinear(s);
    for (auto& s : zeros)
        s = bilinear(s);

    std::vector<complex> complex_poles;
    std::vector<real> real_poles;
    std::vector<complex> complex_zeros;
    std::vector<real> real_zeros;
    if (!split(poles, complex_poles, real_poles) || !split(zeros, complex_zeros, real_zeros))
        return false;
    real_zeros.insert(real_zeros.end(), zeros_at_plus_one, real(1));
    real_zeros.insert(real_zeros.end(), zeros_at_minus_one, real(-1));
    std::sort(real_zeros.begin(), real_zeros.end());
    std::sort(real_poles.begin(), real_poles.end());
    if (real_zeros.size() % 2 != real_poles.size() % 2 ||
        complex_poles.size() * 2 + real_poles.size() != complex_zeros.size() * 2 + real_zeros.size())
        return false;

    for (auto& z : complex_poles)
        z = guard_pole(z);
    for (auto& x : real_poles)
        x = guard_pole(x).real();

    // Pole units: conjugate pairs, then the real poles two by two, and a single
    // one when their number is odd; zeros are matched to them.
    std::vector<std::pair<root_unit, root_unit>> sections;
    std::vector<root_unit> units;
    for (const auto& z : complex_poles)
        units.push_back({z, std::conj(z), 2, true});
    if (real_poles.size() % 2) {
        // The single real pole takes the nearest real zero.
        const real pole = real_poles.front();
        real_poles.erase(real_poles.begin());
        auto it = std::min_element(real_zeros.begin(), real_zeros.end(), [pole](real a, real b) {
            return std::fabs(a - pole) < std::fabs(b - pole);
        });
        sections.push_back({root_unit{pole, 0, 1, false}, root_unit{*it, 0, 1, false}});
        real_zeros.erase(it);
    }
    for (std::size_t i = 0; i + 1 < real_poles.size(); i += 2)
        units.push_back({real_poles[i], real_poles[i + 1], 2, false});
    std::stable_sort(units.begin(), units.end(),
                     [](const root_unit& a, const root_unit& b) { return radius(a) > radius(b); });
    for (const auto& u : units) {
        root_unit z;
        if (u.conjugate && !complex_zeros.empty())
            z = take_nearest_complex(complex_zeros, u.first);
        else if (real_zeros.size() >= 2)
            z = take_real_pair(real_zeros);
        else if (!complex_zeros.empty())
            z = take_nearest_complex(complex_zeros, u.first);
        else
            return false;
        sections.push_back({u, z});
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return radius(a.first) < radius(b.first); });

    // Gain: each section unit magnitude at the reference, the prototype's DC
    // gain spread evenly, the sign making the response there positive.
    const real share = std::pow(p.dc_gain, real(1) / static_cast<real>(sections.size()));
    std::vector<biquad> result;
    complex total = 1;
    for (const auto& [pu, zu] : sections) {
        const section_polynomials c(pu, zu);
        const complex h = c.response(reference);
        const real magnitude = std::abs(h);
        const real g = (magnitude > 1e-300L && std::isfinite(magnitude) ? 1 / magnitude : 1) * share;
        total *= h * g;
        result.push_back({static_cast<double>(g), static_cast<double>(g * c.b1),
                          static_cast<double>(g * c.b2), static_cast<double>(c.a1),
                          static_cast<double>(c.a2)});
    }
    if (total.real() < 0) {
        result.front().b0 = -result.front().b0;
        result.front().b1 = -result.front().b1;
        result.front().b2 = -result.front().b2;
    }
    return out.assign(result);
}

bool pole_cache::get(prototype& p, int order)
{
    const int n = clamp_order(order);
    const std::lock_guard lock(m_mutex);
    if (m_poles[n].empty() && !m_compute(n, m_poles[n])) {
        m_poles[n].clear();
        return false;
    }
    p.poles = m_poles[n];
    return true;
}

bool realize_cached(cascade& out, pole_cache& cache, transform t, double rate, int order, double frequency,
                    double width)
{
    out.clear();
    prototype p;
    if (!cache.get(p, order))
        return false;
    return realize(out, p, t, rate, frequency, width);
}

} // namespace kvr::iir::detail
