#pragma once

#include "kvr_iir/cascade.h"

#include <array>
#include <complex>
#include <mutex>
#include <vector>

namespace kvr::iir::detail {

using real = long double;
using complex = std::complex<long double>;

// Normalised analog low-pass prototype (edge at 1 rad/s): every pole, the
// finite zeros (the others lie at infinity) and the gain at DC. Conjugate
// poles and zeros appear both; real ones have an imaginary part of exactly 0.
struct prototype
{
    std::vector<complex> poles;
    std::vector<complex> zeros;
    real dc_gain = 1;
};

enum class transform
{
    lowpass,
    highpass,
    bandpass,
    bandstop
};

inline constexpr int max_order = 50;
// Smallest distance of a cut-off or band edge from 0 and from half the rate, and smallest band
// width, as fractions of the rate.
inline constexpr double edge_margin = 1e-6;

int clamp_order(int order) noexcept;
double clamp_gain_db(double gain_db) noexcept;
double clamp_ripple_db(double ripple_db) noexcept;
bool finite(std::initializer_list<double> values) noexcept;

// Moves the prototype to the transform at frequency (the cut-off, or the
// centre of a band of the given width), discretises it and writes the
// sections into out. False, with out empty, for an unusable rate or a result
// that is not finite.
bool realize(cascade& out, const prototype& p, transform t, double rate, double frequency, double width);

// Keeps a digital pole at least 1e-12 inside the unit circle and 1e-7 away
// from z = 1 and z = -1, so that the section's coefficients stay stable once
// rounded to double. Only extreme parameter corners get there.
complex guard_pole(complex p);
// The same for the poles of 1 + a1 z^-1 + a2 z^-2; the coefficients change
// only when a pole had to move.
void guard_section(real& a1, real& a2);

// Prototype of the shelf built on an all-pole low-pass: its poles, and the same
// poles scaled by gain^(1/n) as zeros, so that the DC gain is gain (linear) and
// the gain at infinity 1.
prototype shelf(const prototype& lowpass, real gain);

// All-pole prototypes whose poles depend on the order only (Bessel, Legendre):
// each order is computed once per process, under a lock.
class pole_cache
{
public:
    using compute_fn = bool (*)(int order, std::vector<complex>& poles);
    explicit pole_cache(compute_fn compute) : m_compute(compute) {}
    // The prototype of the clamped order; false when its poles cannot be found.
    bool get(prototype& p, int order);

private:
    compute_fn m_compute;
    std::mutex m_mutex;
    std::array<std::vector<complex>, max_order + 1> m_poles;
};

// Designs the transform of a prototype from the cache; out is cleared first.
bool realize_cached(cascade& out, pole_cache& cache, transform t, double rate, int order, double frequency,
                    double width);

} // namespace kvr::iir::detail
