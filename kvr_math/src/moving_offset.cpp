/*
 * Gives the midpoint between the maximum and minimum of the moving window. Besides the usual block
 * processing, feed_with_mean runs an offset and a moving average over the same input in one loop
 * when their types, windows and listeners allow it. That loop covers only stretches where both
 * rings are full and in step; other samples go through each statistic's own process. Results are
 * published once the whole block is done.
 */
#include "kvr_math/moving_offset.h"

#include "kvr_math/moving_avg.h"
#include "kvr_math/numbers_only.h"

#include <QMetaMethod>

#include <algorithm>
#include <functional>
#include <memory>

#include <typeinfo>

namespace kvr::math::moving {

offset::offset(kvr::analog_data* parent, bool hidden) : peak_to_peak(parent, hidden)
{
    set_name(tr("offset"));
}

offset::offset(double rate) : peak_to_peak(rate)
{
    set_name(tr("offset"));
}

offset::~offset()
{
    prepare_deleting();
}

double offset::get_value() const
{
    // An empty window has no extremes to average, so it yields 0.
    return real_count() == 0 ? 0.0 : (window_max() + window_min()) * 0.5;
}

void offset::process(double* first, double* last)
{
    if (typeid(*this) != typeid(offset)) {
        data::process(first, last);
        return;
    }
    run_range(first, last, [](double hi, double lo) { return (hi + lo) * 0.5; });
}

// Returns false before changing either channel, so the caller can still feed them separately; true
// means that both blocks are computed and published.
bool offset::feed_with_mean(offset& o, avg& mean, std::vector<double>::iterator first,
                            std::vector<double>::iterator last)
{
    // The loop below writes out the arithmetic of exactly these two classes and would bypass a
    // derived class's overrides.
    if (typeid(o) != typeid(offset) || typeid(mean) != typeid(avg))
        return false;
    if (o.values_size() != mean.values_size() || !o.children_list().isEmpty() ||
        !o.hidden_children_list().isEmpty() ||
        o.isSignalConnected(QMetaMethod::fromSignal(&max::new_extremum)) ||
        o.isSignalConnected(QMetaMethod::fromSignal(&kvr::analog_data::data_changed)))
        return false;
    // The block comes from the source; one inside either channel's own
    // storage takes the separate path, which handles it.
    const std::less<const double*> before;
    const double* src = std::to_address(first);
    const auto inside = [&](const std::vector<double>& v) {
        return !v.empty() && !before(src, v.data()) && before(src, v.data() + v.size());
    };
    // Must precede the resizes, which could move or cut the storage that src points into.
    if (inside(o) || inside(mean))
        return false;

    const std::size_t n = std::size_t(last - first);
    o.resize(n);
    mean.resize(n);
    double* const o_out = o.std::vector<double>::data();
    double* const m_out = mean.std::vector<double>::data();
    // Samples [k, k + m) through each statistic's own block loop: while a
    // ring fills, a NaN is in the span or the offset's window runs on its
    // queue, and for each sample that makes a new maximum.
    const auto separately = [&](std::size_t k, std::size_t m) {
        // Each process overwrites its input with results, so both blocks get their own copy of the
        // samples.
        std::copy(src + k, src + k + m, o_out + k);
        std::copy(src + k, src + k + m, m_out + k);
        o.process(o_out + k, o_out + k + m);
        mean.process(m_out + k, m_out + k + m);
    };
    using high_t = sliding_extremum<true>;
    using low_t = sliding_extremum<false>;
    std::size_t k = 0;
    while (k < n) {
        // Read again on each pass, since the separate path may have run in between.
        const std::size_t len = std::size_t(o.values_size());
        if (std::size_t(mean.values_size()) != len) {
            separately(k, n - k);
            break;
        }
        const std::size_t o_count = o.real_count();
        const std::size_t m_count = mean.real_count();
        if (o_count < len && m_count < len) {
            // Stops where the fuller ring becomes full: with a length of 100 and counts of 40 and
            // 60, at most 40 samples.
            const std::size_t m = std::min(n - k, len - std::max(o_count, m_count));
            separately(k, m);
            k += m;
            continue;
        }
        // One sample at a time, so that the shared loop takes over as soon as both rings are full
        // and aligned and both extremes are plain.
        if (o_count != len || m_count != len || o.write_position() != mean.write_position() ||
            !o.m_high.plain() || !o.m_low.plain()) {
            separately(k, 1);
            ++k;
            continue;
        }
        const std::size_t slot = std::size_t(o.write_position());
        // Ends at the ring's end: with a length of 100, slot 90 and 25 samples left, this pass
        // takes 10 and the next starts at slot 0 with 15.
        const std::size_t span = std::min(n - k, len - slot);
        const double* const in = src + k;
        if (!numbers_only(in, span)) {
            separately(k, span);
            k += span;
            continue;
        }
        // The offset's steps as in run_extremes, the mean's as in its own
        // loop (remove the leaving sample, store, add, divide by the count).
        double* const o_ring = o.full_ring() + slot;
        double* const m_ring = mean.full_ring() + slot;
        double* const o_to = o_out + k;
        double* const m_to = m_out + k;
        auto high = o.m_high.state();
        auto low = o.m_low.state();
        // Once a slot is written, the window is the new samples up to it, covered by head, and the
        // older ones after it, covered by the tail one index further on. In a ring of 4 with slot
        // 1 just written, head covers slots 0 and 1 and the tail at index 2 covers slots 2 and 3.
        const double* const high_tails = o.m_high.tails() + slot + 1;
        const double* const low_tails = o.m_low.tails() + slot + 1;
        const double extremum = o.m_extremum;
        const double count = double(len);
        double sum = mean.m_sum;
        std::size_t j = 0;
        for (; j < span; ++j) {
            const double x = in[j];
            // Leaves before anything is stored, so both rings still agree when this sample takes
            // the separate path.
            if (x > extremum)
                break;
            o_ring[j] = x;
            // At slot 0 a new lap begins and head must forget the previous one.
            const bool chunk_start = slot + j == 0;
            high.head = high_t::newer(chunk_start ? high_t::identity : high.head, x);
            high.value = high_t::newer(high_tails[j], high.head);
            low.head = low_t::newer(chunk_start ? low_t::identity : low.head, x);
            low.value = low_t::newer(low_tails[j], low.head);
            o_to[j] = (high.value + low.value) * 0.5;
            // The leaving sample has to be read before its slot is overwritten.
            sum -= m_ring[j];
            m_ring[j] = x;
            sum += x;
            m_to[j] = sum / count;
        }
        // The members must be current before the positions advance or the separate path uses them.
        o.m_high.set_state(high);
        o.m_low.set_state(low);
        mean.m_sum = sum;
        o.advance_full(int(j));
        mean.advance_full(int(j));
        // Each lap ends by handing the rewritten ring, from its first slot, to both extremes.
        if (slot + j == len) {
            o.m_high.chunk_complete(len, o_ring - slot);
            o.m_low.chunk_complete(len, o_ring - slot);
        }
        k += j;
        // The sample that ended the loop early goes through each statistic's own process, and the
        // next pass reloads the recorded extremum.
        if (j < span) {
            separately(k, 1);
            ++k;
        }
    }
    // run_block does this after its samples; this path does not go through it.
    o.note_kind_refusal();
    // Published in the order of the separate feeding.
    o.kvr::analog_data::set_data(o.begin(), o.end());
    mean.kvr::analog_data::set_data(mean.begin(), mean.end());
    return true;
}

} // namespace kvr::math::moving
