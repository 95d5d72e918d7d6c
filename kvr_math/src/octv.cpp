/*
 * Condenses an amplitude spectrum into fractional-octave bands, held in the object itself as pairs
 * of band centre and value. init() lays out the centres from the range, fraction and ratio
 * settings, tunes the owned spectrum to cover them and recalculates. From then on the spectrum
 * drives the work: its changed signal runs spec_changed(), which calls calculate() and then emits
 * changed(). The centres and edge factors are shared with the thread that delivers spectra, so
 * they are used under the device hold. That hold has to nest, since calculate() runs inside it and
 * calculate_band_indexes() takes it again.
 */
#include "kvr_math/octv.h"

#include "device_of.h"
#include "kvr_math/mathFunctions.h"
#include "kvr_math/spec.h"

#include <kvr_core/analog_data.h>

#include <cmath>
#include <limits>

namespace kvr::math {

namespace {

constexpr double same_within = 1e-9;

int bands_per_octave(int fraction)
{
    switch (fraction) {
    case octv::one_third:
        return 3;
    case octv::one_sixth:
        return 6;
    case octv::one_twelwe:
        return 12;
    default:
        return 1;
    }
}

// A double as a 32-bit line index, truncated and saturating.
int to_line(double x)
{
    // NaN would fail both range checks below, and converting it to int is undefined behaviour.
    if (std::isnan(x))
        return 0;
    x = std::trunc(x);
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(x);
}

} // namespace

octv::octv(kvr::analog_data* source) : QObject(source), m_source(source)
{
    m_device = detail::device_of(source);
    detail::device_hold hold(m_device);
    m_spectrum = new spec(spec::ausp, source);
    m_spectrum->set_window(fft::blackman);
    // calculate() squares and compares plain amplitudes and applies dB itself at the end, so the
    // spectrum has to stay linear.
    m_spectrum->set_unit(kvr::unit_linear);
    m_spectrum->set_overlap(0);
    m_spectrum->set_average(1);
    const auto direct = Qt::DirectConnection;
    connect(m_spectrum.data(), &spec::changed, this, &octv::spec_changed, direct);
    connect(m_spectrum.data(), &spec::acquired, this, &octv::acquired, direct);
    connect(m_spectrum.data(), &spec::progress, this, &octv::progress, direct);
    init();
}

octv::~octv()
{
    detail::device_hold hold(m_device);
    // Disconnected before the delete, so that nothing the spectrum emits while it goes reaches
    // this half-destroyed object.
    if (m_spectrum)
        disconnect(m_spectrum.data(), nullptr, this, nullptr);
    delete m_spectrum.data();
    m_centres.clear();
    std::vector<std::pair<double, double>>::clear();
}

// ---- settings

void octv::set_minimum(double value)
{
    // The negated test also refuses NaN, for which both comparisons are false.
    if (!(std::abs(value - minimum()) > same_within && value > 0.1))
        return;
    m_minimum.store(value, std::memory_order_relaxed);
    init();
}

void octv::set_maximum(double value)
{
    const double rate = m_source ? m_source->get_rate() : 0.0;
    // Limited before the comparison below: asking again for a value above the rate then counts as
    // no change and causes no new layout.
    if (rate > 0 && value > rate)
        value = rate;
    if (!(std::abs(value - maximum()) > same_within && value >= 1))
        return;
    m_maximum.store(value, std::memory_order_relaxed);
    init();
}

void octv::set_ratio(ratios value)
{
    if (int(value) == m_ratio.load(std::memory_order_relaxed))
        return;
    m_ratio.store(int(value), std::memory_order_relaxed);
    init();
}

void octv::set_look(looks value)
{
    // The look has no part in the layout, so init() is not needed; the next calculate() reads it.
    m_look.store(int(value), std::memory_order_relaxed);
}

void octv::set_fraction(fractions value)
{
    if (int(value) == m_fraction.load(std::memory_order_relaxed))
        return;
    m_fraction.store(int(value), std::memory_order_relaxed);
    init();
}

void octv::set_unit(kvr::units value)
{
    if (int(value) == m_unit.load(std::memory_order_relaxed))
        return;
    m_unit.store(int(value), std::memory_order_relaxed);
    emit unit_changed();
}

void octv::set_rate(double)
{
    init();
}

// ---- layout

double octv::g_pow(double x, bool forward) const
{
    // Forward turns x octaves into a frequency ratio, otherwise a ratio into octaves. For one
    // octave, two gives exactly 2 and ten gives 10^0.3, about 1.995.
    switch (ratio()) {
    case two:
        return forward ? std::pow(2.0, x) : std::log2(x);
    case ten:
        return forward ? std::pow(10.0, 3 * x / 10) : (10.0 / 3.0) * std::log10(x);
    default:
        return 0.0;
    }
}

double octv::left(int i) const
{
    detail::device_hold hold(m_device);
    return i >= 0 && std::size_t(i) < m_centres.size() ? m_centres[std::size_t(i)] * m_lower_edge : 0.0;
}

double octv::right(int i) const
{
    detail::device_hold hold(m_device);
    return i >= 0 && std::size_t(i) < m_centres.size() ? m_centres[std::size_t(i)] * m_upper_edge : 0.0;
}

std::vector<double> octv::centres() const
{
    detail::device_hold hold(m_device);
    return m_centres;
}

// Maps the band around fc to spectrum lines. At a resolution of 10 Hz, one_third with ratio two
// and fc = 1000 has edges at 890.9 and 1122.5 Hz, which gives first = 89 and last = 112 - 1 = 111.
// The max() keeps last from falling below first when a band is narrower than a line. Without a
// spectrum the length is 0 and last becomes -1.
std::pair<int, int> octv::calculate_band_indexes(double fc) const
{
    detail::device_hold hold(m_device);
    const double d = m_spectrum ? m_spectrum->resolution() : 0.0;
    const qint64 length = m_spectrum ? qint64(m_spectrum->std::vector<double>::size()) : 0;
    const int first = to_line(fc * m_lower_edge / d);
    int last = std::max(to_line(fc * m_upper_edge / d) - 1, first);
    if (qint64(last) > length - 1)
        last = int(length - 1);
    return {first, last};
}

void octv::init()
{
    {
        // The centre list is read by every spectrum update in the data thread.
        detail::device_hold hold(m_device);
        const int b = bands_per_octave(m_fraction.load(std::memory_order_relaxed));
        m_bands_per_octave = b;
        // The edges lie half a band either side of the centre: for b = 3 and ratio two the factors
        // are 2^(-1/6) = 0.891 and 2^(1/6) = 1.122.
        m_lower_edge = g_pow(-1.0 / (2 * b), true);
        m_upper_edge = g_pow(1.0 / (2 * b), true);
        const double xb = g_pow(minimum() / 1000, false);
        const double xe = g_pow(maximum() / 1000, false);
        const bool odd = b % 2 == 1;
        // Band numbers are counted so that 30 is the 1000 Hz band when b is odd; when b is even,
        // 1000 Hz is the border between bands 29 and 30. With b = 3, ratio two and a minimum of 20
        // Hz, b * xb + 30 = 13.07, so lo = 13 and its centre is 1000 * 2^(-17/3) = 19.7 Hz.
        double lo = odd ? std::floor(b * xb + 30) : std::floor((2 * b * xb + 59) / 2);
        double hi = odd ? std::ceil(b * xe + 30) : std::ceil((2 * b * xe + 59) / 2);
        if (hi < lo)
            hi = lo;
        m_centres.clear();
        // An infinite bound would keep the loop from ending, as adding 1 never changes it; the
        // centre list stays empty instead.
        if (std::isfinite(lo) && std::isfinite(hi)) {
            for (double i = lo; i <= hi; i += 1) {
                const double x = odd ? (i - 30) / b : (2 * i - 59) / (2 * b);
                const double fc = 1000 * g_pow(x, true);
                // floor and ceil may reach one band too far at either end; only bands that overlap
                // the range are kept.
                if (maximum() > fc * m_lower_edge && fc * m_upper_edge > minimum())
                    m_centres.push_back(fc);
            }
        }
        if (m_spectrum) {
            const double first_left = m_centres.empty() ? 0.0 : m_centres.front() * m_lower_edge;
            const double last_right = m_centres.empty() ? 0.0 : m_centres.back() * m_upper_edge;
            // Picks the line spacing so that the left edge of the lowest band falls on line
            // m_lines_below, and then the top frequency so that the highest band is covered.
            m_spectrum->set_resolution(first_left / m_lines_below);
            m_spectrum->set_frequency(last_right);
        }
        // The bands must match the new centres before the hold is released.
        calculate();
    }
    emit initialized();
}

// ---- bands

void octv::calculate()
{
    // Cleared first, so that without a spectrum the band list is empty rather than left from an
    // earlier layout.
    std::vector<std::pair<double, double>>::clear();
    if (!m_spectrum)
        return;
    const std::vector<double>& s = *m_spectrum;
    const double reference = m_source ? m_source->reference() : 0.0;
    const int look = m_look.load(std::memory_order_relaxed);
    const bool db = unit() == kvr::unit_db;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (double fc : m_centres) {
        const auto [first, last] = calculate_band_indexes(fc);
        double value = 0.0;
        if (look == amplitude) {
            // A band narrower than a line takes its first line; one beyond the
            // spectrum has no value.
            if (first < 0 || std::size_t(first) >= s.size()) {
                value = nan;
            } else {
                value = s[std::size_t(first)];
                for (int n = first + 1; n < last; ++n)
                    if (s[std::size_t(n)] > value)
                        value = s[std::size_t(n)];
            }
        } else if (look == rms) {
            // A band that spans no more than its first line has no mean here and becomes NaN,
            // whereas the amplitude look still gives it a value.
            if (first < 0 || last <= first) {
                value = nan;
            } else {
                double sum = 0;
                for (int n = first; n < last; ++n)
                    sum += s[std::size_t(n)] * s[std::size_t(n)];
                // Root of the mean square over the lines: 3 and 4 give sqrt((9 + 16) / 2) = 3.54.
                value = std::sqrt(sum / (last - first));
            }
        }
        // Converted last, so that peaks and means are formed from linear amplitudes.
        if (db)
            value = mathFunctions::dB(reference, value);
        emplace_back(fc, value);
    }
}

void octv::spec_changed()
{
    {
        // calculate() relies on its caller for the hold; changed() is emitted after it ends.
        detail::device_hold hold(m_device);
        calculate();
    }
    emit changed();
}

} // namespace kvr::math
