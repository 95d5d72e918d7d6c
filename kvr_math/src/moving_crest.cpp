/*
 * Gives the ratio of peak to rms over a sliding window, as a plain ratio or in decibels. The rms
 * comes from the base class's sum of squares, the peak from a sliding extremum that is fed
 * alongside it. process() works span by span once the ring is full, and sample by sample while it
 * fills or when NaN is involved.
 */
#include "kvr_math/moving_crest.h"

#include "kvr_math/numbers_only.h"
#include "kvr_math/sliding_extremum.h"

#include "moving_packed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

using peaks_t = sliding_extremum<true, true>;

crest::crest(kvr::analog_data* parent, bool hidden) : rms(parent, hidden)
{
    set_name(tr("crest-factor"));
    m_peaks.reserve(std::size_t(values_size()));
}

crest::crest(double rate) : rms(rate)
{
    set_name(tr("crest-factor"));
    m_peaks.reserve(std::size_t(values_size()));
}

crest::~crest()
{
    prepare_deleting();
}

double crest::get_value() const
{
    if (m_peaks.refused())
        return std::numeric_limits<double>::quiet_NaN();
    if (real_count() == 0)
        return 0.0;
    const double r = linear_rms();
    // Silence would divide by zero and reports 0 in both views.
    if (r == 0)
        return 0.0;
    const double ratio = m_peaks.value() / r;
    return view() == 1 ? 20.0 * std::log10(ratio) : ratio;
}

void crest::remove_value(double value)
{
    rms::remove_value(value);
    peaks_remove(value);
}

void crest::add_value(double value)
{
    rms::add_value(value);
    peaks_add(value);
}

void crest::process(double* first, double* last)
{
    // The inlined sums below would bypass a derived class's overrides, so such a class takes the
    // general path.
    if (typeid(*this) != typeid(crest)) {
        data::process(first, last);
        return;
    }
    // The view holds for the block.
    const bool decibels = view() == 1;
    // Sum and peak state are worked on in local copies and written back after the loop, so a new
    // exit from it has to store them too.
    double sum = m_sum_squares;
    auto peaks = m_peaks.state();
    const auto value = [decibels](double peak, double r) {
        if (r == 0)
            return 0.0;
        const double ratio = peak / r;
        return decibels ? 20.0 * std::log10(ratio) : ratio;
    };
    // Sample by sample: a filling ring, a NaN in the window or in the span.
    const auto each = [&](double* from, double* to) {
        run(
            from, to,
            [&](double x) {
                sum -= x * x;
                peaks_remove(x);
            },
            [&](double x) {
                sum += x * x;
                m_peaks.add(peaks, x, sample_counter(), std::size_t(write_position()),
                            std::size_t(values_size()), real_count(), ring());
            },
            [&] {
                // A window whose peaks' storage was refused gives NaN, also over silence.
                return m_peaks.refused() ? peaks.value
                                         : value(peaks.value, std::sqrt(sum / double(real_count())));
            });
    };
    while (first != last) {
        const std::size_t n = std::size_t(values_size());
        if (real_count() != n || !m_peaks.plain()) {
            each(first, first + 1);
            ++first;
            continue;
        }
        // Up to the chunk's end in one pass, as the extreme kinds do.
        const std::size_t slot = std::size_t(write_position());
        // A span stops at the ring's end: with 100 slots, position 90 and 64 samples left, it
        // takes 10 and then 54.
        const std::size_t span = std::min(std::size_t(last - first), n - slot);
        if (!numbers_only(first, span)) {
            each(first, first + span);
            first += span;
            continue;
        }
        double* const ring = full_ring() + slot;
        // Once the current slot is overwritten, the old samples left in the chunk begin at slot +
        // 1, hence the offset.
        const double* const tails = m_peaks.tails() + slot + 1;
        // A chunk starts its head anew.
        detail::crest_chain c{sum, slot == 0 ? peaks_t::identity : peaks.head, peaks.value};
#if defined(KVR_MOVING_AVX)
        if (!decibels && detail::have_avx())
            detail::crest_span_avx(first, ring, tails, span, c, double(n));
        else
#endif
            detail::crest_span(first, ring, tails, span, c, double(n), decibels);
        sum = c.sum;
        peaks.head = c.head;
        peaks.value = c.peak;
        advance_full(int(span));
        // Here the ring's last slot has been written; ring - slot is the start of the ring again.
        if (slot + span == n)
            m_peaks.chunk_complete(n, ring - slot);
        first += span;
    }
    m_sum_squares = sum;
    m_peaks.set_state(peaks);
}

void crest::reset_time()
{
    m_peaks.clear();
    rms::reset_time();
    // The storage is sized after the base class has reset, by the window length then in force.
    m_peaks.trim(std::size_t(values_size()));
    m_peaks.reserve(std::size_t(values_size()));
}

} // namespace kvr::math::moving
