/*
 * Turns a sample rate, a frequency and a Q, width, slope or gain into a single second-order
 * section. The designs share one path: prepare empties the cascade, checks the parameters and
 * gives the cosine and sine of the angular frequency; the design forms alpha and six raw
 * coefficients; store divides them by a0 and assigns the section. A failed check returns false
 * with the cascade already emptied, so no earlier filter stays in it.
 */
#include "kvr_iir/rbj.h"

#include "analog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kvr::iir::rbj {

namespace {

using namespace detail;

// These bounds keep alpha = sin(w0) / (2 Q) finite and above 0: at most 500 sin(w0), at least 5e-7
// sin(w0).
constexpr double min_q = 1e-3;
constexpr double max_q = 1e6;

struct angle
{
    double cos_w0 = 1;
    double sin_w0 = 0;
};

bool prepare(cascade& out, double rate, double frequency, std::initializer_list<double> others, angle& a)
{
    out.clear();
    // Written as a negated test so that a NaN rate is refused along with 0 and negative ones.
    if (!(std::isfinite(rate) && rate > 0) || !std::isfinite(frequency) || !finite(others))
        return false;
    // A frequency outside the range is moved inside, not refused: at rate 1000, 100 gives f = 0.1,
    // while -5 gives edge_margin.
    const double f = std::clamp(frequency / rate, edge_margin, 0.5 - edge_margin);
    const double w0 = 2 * std::numbers::pi * f;
    a.cos_w0 = std::cos(w0);
    a.sin_w0 = std::sin(w0);
    return true;
}

double clamp_q(double q)
{
    // A width and frequency of 0 make 0 / 0, and std::clamp would hand the NaN through.
    return std::isnan(q) ? min_q : std::clamp(q, min_q, max_q);
}

bool store(cascade& out, double b0, double b1, double b2, double a0, double a1, double a2)
{
    // The feedback pair is divided as real and goes through guard_section before it is rounded to
    // double.
    real d1 = static_cast<real>(a1) / a0;
    real d2 = static_cast<real>(a2) / a0;
    guard_section(d1, d2);
    const biquad section{b0 / a0, b1 / a0, b2 / a0, static_cast<double>(d1), static_cast<double>(d2)};
    return out.assign({&section, 1});
}

// Shelf Q from the slope S: 1/Q = sqrt((A + 1/A) (1/S - 1) + 2).
double shelf_q(double a, double slope)
{
    if (!(slope > 0))
        return min_q;
    const double inverse_squared = (a + 1 / a) * (1 / slope - 1) + 2;
    // A steep slope can push the sum to 0 or below: for a = 2 that starts at slope 5, where 2.5
    // (0.2 - 1) + 2 = 0. Slope 1 gives Q = 0.7071 for any gain.
    return inverse_squared > 0 ? clamp_q(1 / std::sqrt(inverse_squared)) : max_q;
}

// Divided by 40, not 20, because the shelves reach the square of this value: 12 dB gives 1.995,
// squared 3.98.
double shelf_amplitude(double gain_db)
{
    return std::pow(10.0, clamp_gain_db(gain_db) / 40);
}

// The low shelf for side 1; for side -1 the high shelf, its mirror z -> -z: cos(w0)
// and the z^-1 coefficients change sign, all exactly.
bool shelf(cascade& out, double rate, double frequency, double gain_db, double slope, double side)
{
    angle a;
    if (!prepare(out, rate, frequency, {gain_db, slope}, a))
        return false;
    const double amp = shelf_amplitude(gain_db);
    const double alpha = a.sin_w0 / (2 * shelf_q(amp, slope));
    const double root = 2 * std::sqrt(amp) * alpha;
    const double c = side * a.cos_w0;
    return store(out, amp * ((amp + 1) - (amp - 1) * c + root),
                 side * (2 * amp * ((amp - 1) - (amp + 1) * c)), amp * ((amp + 1) - (amp - 1) * c - root),
                 (amp + 1) + (amp - 1) * c + root, side * (-2 * ((amp - 1) + (amp + 1) * c)),
                 (amp + 1) + (amp - 1) * c - root);
}

} // namespace

bool lowpass(cascade& out, double rate, double frequency, double q)
{
    angle a;
    if (!prepare(out, rate, frequency, {q}, a))
        return false;
    const double alpha = a.sin_w0 / (2 * clamp_q(q));
    // The numerator is a double zero at half the rate, scaled for a gain of 1 at DC.
    return store(out, (1 - a.cos_w0) / 2, 1 - a.cos_w0, (1 - a.cos_w0) / 2, 1 + alpha, -2 * a.cos_w0,
                 1 - alpha);
}

bool highpass(cascade& out, double rate, double frequency, double q)
{
    angle a;
    if (!prepare(out, rate, frequency, {q}, a))
        return false;
    const double alpha = a.sin_w0 / (2 * clamp_q(q));
    return store(out, (1 + a.cos_w0) / 2, -(1 + a.cos_w0), (1 + a.cos_w0) / 2, 1 + alpha, -2 * a.cos_w0,
                 1 - alpha);
}

bool bandpass1(cascade& out, double rate, double frequency, double width)
{
    angle a;
    if (!prepare(out, rate, frequency, {width}, a))
        return false;
    // The clamped Q is used twice, so the peak gain equals Q: frequency 60 and width 3 give 20.
    // bandpass2 peaks at 1 instead.
    const double q = clamp_q(frequency / width);
    const double alpha = a.sin_w0 / (2 * q);
    return store(out, q * alpha, 0, -q * alpha, 1 + alpha, -2 * a.cos_w0, 1 - alpha);
}

bool bandpass2(cascade& out, double rate, double frequency, double width)
{
    angle a;
    if (!prepare(out, rate, frequency, {width}, a))
        return false;
    const double alpha = a.sin_w0 / (2 * clamp_q(frequency / width));
    return store(out, alpha, 0, -alpha, 1 + alpha, -2 * a.cos_w0, 1 - alpha);
}

bool bandstop(cascade& out, double rate, double frequency, double width)
{
    angle a;
    if (!prepare(out, rate, frequency, {width}, a))
        return false;
    const double alpha = a.sin_w0 / (2 * clamp_q(frequency / width));
    // The numerator has its zeros on the unit circle at w0, hence full rejection there and a gain
    // of 1 at DC.
    return store(out, 1, -2 * a.cos_w0, 1, 1 + alpha, -2 * a.cos_w0, 1 - alpha);
}

bool lowshelf(cascade& out, double rate, double frequency, double gain_db, double slope)
{
    return shelf(out, rate, frequency, gain_db, slope, 1);
}

bool highshelf(cascade& out, double rate, double frequency, double gain_db, double slope)
{
    return shelf(out, rate, frequency, gain_db, slope, -1);
}

bool bandshelf(cascade& out, double rate, double frequency, double gain_db, double width)
{
    angle a;
    if (!prepare(out, rate, frequency, {gain_db, width}, a))
        return false;
    const double amp = shelf_amplitude(gain_db);
    const double alpha = a.sin_w0 / (2 * clamp_q(frequency / width));
    // The gain at w0 is (alpha amp) / (alpha / amp) = amp squared. At 0 dB numerator and
    // denominator are equal.
    return store(out, 1 + alpha * amp, -2 * a.cos_w0, 1 - alpha * amp, 1 + alpha / amp, -2 * a.cos_w0,
                 1 - alpha / amp);
}

bool allpass(cascade& out, double rate, double frequency, double q)
{
    angle a;
    if (!prepare(out, rate, frequency, {q}, a))
        return false;
    const double alpha = a.sin_w0 / (2 * clamp_q(q));
    // The numerator is the denominator in reverse order, which makes the magnitude 1 at all
    // frequencies.
    return store(out, 1 - alpha, -2 * a.cos_w0, 1 + alpha, 1 + alpha, -2 * a.cos_w0, 1 - alpha);
}

} // namespace kvr::iir::rbj
