#pragma once

#include "kvr_math/moving_data.h"
#include "kvr_math/numbers_only.h"
#include "kvr_math/sliding_extremum.h"

namespace kvr::math::moving {

// Sliding maximum (constant work per sample, sliding_extremum). Also
// keeps the largest value since the last window reset and announces each new
// one through new_extremum.
class KVR_MATH_EXPORT max : public data
{
    Q_OBJECT

public:
    max(kvr::analog_data* parent, bool hidden);
    explicit max(double rate);
    ~max() override;

    double get_value() const override;

signals:
    void new_extremum(double value);

protected:
    void remove_value(double value) override;
    void add_value(double value) override;
    void reset_time() override;
    void process(double* first, double* last) override;
    bool storage_refused() const noexcept override { return m_high.refused() || m_low.refused(); }

    // The steps of the window's maximum and minimum, shared by the virtual
    // operations and the statically bound block loops. The sample being added
    // is already in the ring.
    void maximum_remove(double value) { m_high.remove(value, leaving_index()); }
    void maximum_add(double value)
    {
        step(m_high, value);
        if (value > m_extremum)
            announce_maximum(value);
    }
    void minimum_remove(double value) { m_low.remove(value, leaving_index()); }
    void minimum_step(double value) { step(m_low, value); }
    // The add step of either extreme, on the object's own state or on a
    // block loop's running copy r.
    template <typename Extremum>
    void step(Extremum& e, double value)
    {
        e.add(value, sample_counter(), std::size_t(write_position()), std::size_t(values_size()),
              real_count(), ring());
    }
    template <typename Extremum>
    void step(Extremum& e, typename Extremum::running& r, double value)
    {
        e.add(r, value, sample_counter(), std::size_t(write_position()), std::size_t(values_size()),
              real_count(), ring());
    }
    void announce_maximum(double value)
    {
        m_extremum = value;
        emit new_extremum(value);
    }
    // A block loop's new maximum: announced with the object's state up to
    // date; a receiver may have reset the window, so the copies are taken
    // again.
    void announce_in_block(double value, sliding_extremum<true>::running& high,
                           sliding_extremum<false>::running& low)
    {
        m_high.set_state(high);
        m_low.set_state(low);
        announce_maximum(value);
        high = m_high.state();
        low = m_low.state();
    }
    // The block loop of the extreme kinds. Over a full window without NaN the
    // samples go into the ring and through the chunk states of the extremes
    // used (High, Low) in one tight pass up to the chunk's end; a NaN, a
    // filling ring, a window on the queue and each sample that makes a new
    // extreme since the reset (AnnounceHigh: a new maximum, else a new
    // minimum) take the per-sample loop each(first, last) instead. The output
    // is v(window maximum, window minimum).
    template <bool High, bool Low, bool AnnounceHigh, typename Value, typename Each>
    void run_extremes(double* first, double* last, Value&& v, Each&& each)
    {
        using high_t = sliding_extremum<true>;
        using low_t = sliding_extremum<false>;
        while (first != last) {
            const std::size_t n = std::size_t(values_size());
            if (real_count() != n || (High && !m_high.plain()) || (Low && !m_low.plain())) {
                each(first, first + 1);
                ++first;
                continue;
            }
            const std::size_t slot = std::size_t(write_position());
            const std::size_t span = std::min(std::size_t(last - first), n - slot);
            if (!numbers_only(first, span)) {
                each(first, first + span);
                first += span;
                continue;
            }
            double* const ring = full_ring() + slot;
            auto high = m_high.state();
            auto low = m_low.state();
            const double* high_tails = nullptr;
            const double* low_tails = nullptr;
            if constexpr (High)
                high_tails = m_high.tails() + slot + 1;
            if constexpr (Low)
                low_tails = m_low.tails() + slot + 1;
            const double extremum = m_extremum;
            std::size_t k = 0;
            for (; k < span; ++k) {
                const double x = first[k];
                if (AnnounceHigh ? x > extremum : x < extremum)
                    break;
                ring[k] = x;
                const bool chunk_start = slot + k == 0;
                if constexpr (High) {
                    high.head = high_t::newer(chunk_start ? high_t::identity : high.head, x);
                    high.value = high_t::newer(high_tails[k], high.head);
                }
                if constexpr (Low) {
                    low.head = low_t::newer(chunk_start ? low_t::identity : low.head, x);
                    low.value = low_t::newer(low_tails[k], low.head);
                }
                first[k] = v(high.value, low.value);
            }
            if constexpr (High)
                m_high.set_state(high);
            if constexpr (Low)
                m_low.set_state(low);
            advance_full(int(k));
            if (slot + k == n) {
                if constexpr (High)
                    m_high.chunk_complete(n, ring - slot);
                if constexpr (Low)
                    m_low.chunk_complete(n, ring - slot);
            }
            first += k;
            if (k < span) {
                each(first, first + 1);
                ++first;
            }
        }
    }

    // The index of the sample leaving a full window.
    quint64 leaving_index() const { return sample_counter() - quint64(values_size()); }

    // Trims both extremes and reserves those the kind uses.
    void size_extremes();

    sliding_extremum<true> m_high;
    sliding_extremum<false> m_low;
    bool m_uses_high = true;
    bool m_uses_low = false;
    double m_extremum;
};

} // namespace kvr::math::moving
