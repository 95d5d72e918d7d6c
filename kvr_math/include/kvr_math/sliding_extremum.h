#pragma once

#include "kvr_math/indexed_sample.h"
#include "kvr_math/window_deque.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvr::math {

// The largest (High) or smallest value of a sliding window of n samples, of
// the samples themselves or of their magnitudes (Magnitude). The value is that
// of a monotonic queue's front: among equal values, the newest sample's.
//
// The window lives in the caller's ring of n slots, written in order from slot
// 0 after every reset. The ring is cut into chunks of n slots: the window
// ending at slot j is the tail j+1 .. n-1 of the previous chunk and the head
// 0 .. j of the current one. The extreme of every tail is worked out in one
// backward pass when a chunk completes, the head's extreme runs along, so a
// sample costs two comparisons without a data-dependent branch (van Herk,
// Gil and Werman). A monotonic queue loses a mispredicted branch on nearly
// every sample.
//
// The comparisons assume numbers: while a NaN is in the window the statistic
// runs on the monotonic queue itself, rebuilt from the ring, whose value with
// NaN samples is kept as it always was; the chunk state is rebuilt from the
// ring once the last NaN has left.
//
// The chunk state of a window longer than the reserved 2^20 samples, and the
// queue, take their storage while samples arrive. When the heap refuses it,
// nothing is thrown: the value is NaN from that sample on (refused()) until
// clear().
template <bool High, bool Magnitude = false>
class sliding_extremum
{
public:
    // What changes with every sample: a block loop keeps it in registers
    // (state(), then set_state() after the loop and before anything else
    // reads the value).
    struct running
    {
        double head = 0;  // the extreme of the current chunk's samples
        double value = 0; // the extreme of the window
    };
    running state() const { return m_running; }
    void set_state(const running& r) { m_running = r; }

    // The sample `value` leaves a full window.
    void remove(double value, quint64 leaving_index)
    {
        if (value != value)
            --m_nan;
        if (m_queue_mode && !m_queue.empty() && m_queue.front().index <= leaving_index)
            m_queue.pop_front();
    }

    // The sample `value`, number `index`, was stored at `slot` of the ring,
    // which now holds `count` samples of a window of n.
    void add(double value, quint64 index, std::size_t slot, std::size_t n, std::size_t count,
             const double* ring)
    {
        add(m_running, value, index, slot, n, count, ring);
    }
    // The same on a block loop's copy of the running state.
    void add(running& r, double value, quint64 index, std::size_t slot, std::size_t n, std::size_t count,
             const double* ring)
    {
        if (m_nan != 0 || m_queue_mode || value != value) {
            m_running = r;
            add_on_queue(value, index, slot, n, count, ring);
            r = m_running;
            return;
        }
        const double v = of(value);
        r.head = newer(slot == 0 ? identity : r.head, v);
        // Without a tail the identity leaves the head as it is.
        const double tail = m_have_tails ? m_tails[slot + 1] : identity;
        r.value = newer(tail, r.head);
        if (slot + 1 == n && !build_tails(n, ring))
            r = m_running;
    }

    // Storage for the window was refused: the value is NaN until clear().
    bool refused() const { return m_refused; }

    // For a block loop over a full window: true while the window holds no
    // NaN, so that the chunk state alone gives the value.
    bool plain() const { return m_nan == 0 && !m_queue_mode && m_have_tails; }
    // The extremes of the previous chunk's tails by slot, n + 1 of them (the
    // last is the identity); valid while plain().
    const double* tails() const { return m_tails.data(); }
    // The chunk state after a block loop has filled slot n - 1 of the ring.
    void chunk_complete(std::size_t n, const double* ring) { build_tails(n, ring); }
    // Never beyond any number, so newer(identity, x) is x.
    static constexpr double identity =
        High ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The extreme of an older and a newer value: the older only when strictly
    // beyond (numbers only).
    static double newer(double older, double newer_value)
    {
        if constexpr (High)
            return older > newer_value ? older : newer_value;
        else
            return older < newer_value ? older : newer_value;
    }

    // The extreme of the window; 0 while it is empty.
    double value() const { return m_running.value; }

    void clear()
    {
        m_queue.clear();
        m_queue_mode = false;
        m_have_tails = false;
        m_refused = false;
        m_nan = 0;
        m_running = {};
    }
    // Drops storage far larger than a window of n.
    void trim(std::size_t n)
    {
        m_queue.trim(n);
        if (m_tails.capacity() > 2 * n + 1024)
            std::vector<double>().swap(m_tails);
    }
    // Reserves the chunk state of a window of n up to 2^20 samples, as the
    // ring does, so that a window that has filled once allocates nothing more.
    // Storage that cannot be had now is asked for again when it is needed.
    void reserve(std::size_t n) noexcept
    {
        try {
            m_tails.reserve(std::min(n + 1, std::size_t(1) << 20));
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

private:
    static double of(double x) { return Magnitude ? std::abs(x) : x; }
    // The monotonic queue's step, as it always ran.
    static void push(window_deque<indexed_sample>& queue, quint64 index, double v)
    {
        if constexpr (High) {
            while (!queue.empty() && v >= queue.back().value)
                queue.pop_back();
        } else {
            while (!queue.empty() && v <= queue.back().value)
                queue.pop_back();
        }
        queue.push_back({index, v});
    }

    // While a NaN is in the window, and for the sample with which the last
    // one has left.
    [[gnu::noinline]] void add_on_queue(double value, quint64 index, std::size_t slot, std::size_t n,
                                        std::size_t count, const double* ring)
    {
        if (value != value)
            ++m_nan;
        if (m_refused) {
            m_running.value = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        try {
            if (!m_queue_mode)
                to_queue(index, slot, n, count, ring);
            else
                push(m_queue, index, of(value));
        } catch (const std::bad_alloc&) {
            refuse();
            return;
        } catch (const std::length_error&) {
            refuse();
            return;
        }
        if (m_nan == 0)
            from_queue(slot, n, count, ring);
        else
            m_running.value = m_queue.front().value;
    }

    // Gives up the window's state: the value is NaN, and every sample goes
    // to add_on_queue, which keeps it so, until clear().
    void refuse() noexcept
    {
        m_refused = true;
        m_queue_mode = true;
        m_have_tails = false;
        m_queue.clear();
        m_running.value = std::numeric_limits<double>::quiet_NaN();
    }

    // The chunk's tails sized for a window of n; false (and refused) when
    // the storage cannot be had.
    bool size_tails(std::size_t n) noexcept
    {
        try {
            m_tails.resize(n + 1);
            return true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        refuse();
        return false;
    }

    // Once per window: the extremes of every tail of the completed chunk, in
    // one backward pass over blocks of eight slots. A block's own tails are
    // worked out apart from the carry (the extreme above the block), so the
    // chain of dependent steps is two per block. The values are those of a
    // plain backward scan: among numbers the newest of equal extremes wins in
    // any grouping, and the ring holds no NaN here, since a window with one
    // runs on the queue.
    [[gnu::noinline]] bool build_tails(std::size_t n, const double* ring)
    {
        if (!size_tails(n))
            return false;
        double* t = m_tails.data();
        t[n] = identity;
        m_have_tails = true;
#if defined(__SSE2__)
        // The slots above the highest multiple of eight alone.
        const std::size_t top = n - n % 8;
        if (top < n)
            scan_tails(t, ring, top, n);
        const __m128d mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        const auto load = [&](std::size_t k) {
            const __m128d x = _mm_loadu_pd(ring + k);
            return Magnitude ? _mm_and_pd(x, mask) : x;
        };
        // newer(a, b) is exactly maxpd(a, b) (High) or minpd(a, b).
        const auto nw = [](__m128d older, __m128d newer_value) {
            if constexpr (High)
                return _mm_max_pd(older, newer_value);
            else
                return _mm_min_pd(older, newer_value);
        };
        const auto low_both = [](__m128d x) {
            return _mm_unpacklo_pd(x, x);
        };
        // A pair (x0, x1) joined with the extreme e above it (both lanes):
        // (newer(x0, newer(x1, e)), newer(x1, e)).
        const auto pair = [&](__m128d x, __m128d e) {
            return nw(nw(x, _mm_unpackhi_pd(x, x)), e);
        };
        __m128d carry = _mm_set1_pd(t[top]);
        for (std::size_t k = top; k >= 8;) {
            k -= 8;
            const __m128d d = nw(load(k + 6), _mm_unpackhi_pd(load(k + 6), load(k + 6)));
            const __m128d c = pair(load(k + 4), low_both(d));
            const __m128d b = pair(load(k + 2), low_both(c));
            const __m128d a = pair(load(k), low_both(b));
            _mm_storeu_pd(t + k + 6, nw(d, carry));
            _mm_storeu_pd(t + k + 4, nw(c, carry));
            _mm_storeu_pd(t + k + 2, nw(b, carry));
            const __m128d out = nw(a, carry);
            _mm_storeu_pd(t + k, out);
            carry = low_both(out);
        }
#else
        scan_tails(t, ring, 0, n);
#endif
        return true;
    }
    // The tails over slots [from, n) in one backward scan.
    static void scan_tails(double* t, const double* ring, std::size_t from, std::size_t n)
    {
        double e = of(ring[n - 1]);
        t[n - 1] = e;
        for (std::size_t k = n - 1; k-- > from;) {
            e = newer(of(ring[k]), e);
            t[k] = e;
        }
    }

    // The queue over the window's samples, oldest first: the same queue as
    // that of the whole stream, since a sample's entry never depends on older
    // ones.
    void to_queue(quint64 index, std::size_t slot, std::size_t n, std::size_t count, const double* ring)
    {
        m_queue.clear();
        const std::size_t oldest = count < n ? 0 : (slot + 1) % n;
        for (std::size_t a = 0; a < count; ++a)
            push(m_queue, index - (count - 1 - a), of(ring[(oldest + a) % n]));
        m_queue_mode = true;
        m_running.value = m_queue.front().value;
    }

    // Back to the chunks: the head over slots 0 .. slot, the tails over the
    // previous chunk's slots still in the window.
    void from_queue(std::size_t slot, std::size_t n, std::size_t count, const double* ring)
    {
        m_queue.clear();
        m_queue_mode = false;
        double h = of(ring[0]);
        for (std::size_t k = 1; k <= slot; ++k)
            h = newer(h, of(ring[k]));
        m_running.head = h;
        m_have_tails = false;
        if (count == n && slot + 1 < n) {
            if (!size_tails(n))
                return;
            m_tails[n] = identity;
            scan_tails(m_tails.data(), ring, slot + 1, n);
            m_have_tails = true;
        }
        m_running.value = m_have_tails ? newer(m_tails[slot + 1], h) : h;
        if (slot + 1 == n)
            build_tails(n, ring);
    }

    std::vector<double> m_tails;
    running m_running;
    int m_nan = 0;
    bool m_have_tails = false;
    bool m_queue_mode = false;
    bool m_refused = false;
    window_deque<indexed_sample> m_queue;
};

} // namespace kvr::math
