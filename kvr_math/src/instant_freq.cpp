#include "kvr_math/instant_freq.h"

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvr::math::instant {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Entries a chunk may bring to either queue before it takes the per-sample
// steps.
constexpr std::size_t chunk_entries = 512;
// Samples tested together: a run of them with nothing to do is passed after
// one branch-free test of all of them.
constexpr std::size_t stride = 8;

// True when a sample of x[0, stride) is strictly above high or below low (a
// NaN is neither).
inline bool any_beyond(const double* x, double high, double low)
{
#if defined(__SSE2__)
    const __m128d h = _mm_set1_pd(high);
    const __m128d l = _mm_set1_pd(low);
    __m128d any = _mm_setzero_pd();
    for (std::size_t j = 0; j < stride; j += 2) {
        const __m128d v = _mm_loadu_pd(x + j);
        any = _mm_or_pd(any, _mm_or_pd(_mm_cmpgt_pd(v, h), _mm_cmplt_pd(v, l)));
    }
    return _mm_movemask_pd(any) != 0;
#else
    bool any = false;
    for (std::size_t j = 0; j < stride; ++j)
        any |= (x[j] > high) | (x[j] < low);
    return any;
#endif
}

// Bit j of below: x[j] < level; of reached: level <= x[j]; j in [0, stride).
// A NaN sample or level sets neither.
inline void level_masks(const double* x, double level, unsigned& below, unsigned& reached)
{
    below = 0;
    reached = 0;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(level);
    for (std::size_t j = 0; j < stride; j += 2) {
        const __m128d v = _mm_loadu_pd(x + j);
        below |= unsigned(_mm_movemask_pd(_mm_cmplt_pd(v, l))) << j;
        reached |= unsigned(_mm_movemask_pd(_mm_cmple_pd(l, v))) << j;
    }
#else
    for (std::size_t j = 0; j < stride; ++j) {
        below |= unsigned(x[j] < level) << j;
        reached |= unsigned(level <= x[j]) << j;
    }
#endif
}

// The entries that the chunk [x, x + h), numbered from `number`, leaves in
// the two monotonic queues, which pop every older sample not strictly beyond
// a new one: each non-NaN sample strictly above (highs) or below (lows) all
// later ones, newest first, in one backward pass. False when there are more
// than either vector can take.
bool chunk_entries_of(const double* x, std::size_t h, quint64 number,
                      std::vector<kvr::math::indexed_sample>& highs,
                      std::vector<kvr::math::indexed_sample>& lows)
{
    highs.clear();
    lows.clear();
    // The newest number always enters; a NaN compares false and never does.
    std::size_t k = h;
    while (k > 0 && std::isnan(x[k - 1]))
        --k;
    if (k == 0)
        return true;
    --k;
    double high = x[k];
    double low = x[k];
    highs.push_back({number + k, high});
    lows.push_back({number + k, low});
    while (k > 0) {
        // Most runs hold no new extreme once a few are found.
        if (k >= stride && !any_beyond(x + k - stride, high, low)) {
            k -= stride;
            continue;
        }
        const std::size_t stop = k >= stride ? k - stride : 0;
        while (k > stop) {
            --k;
            const double v = x[k];
            if (v > high) {
                if (highs.size() == highs.capacity())
                    return false;
                highs.push_back({number + k, v});
                high = v;
            } else if (v < low) {
                if (lows.size() == lows.capacity())
                    return false;
                lows.push_back({number + k, v});
                low = v;
            }
        }
    }
    return true;
}

// The queue after the chunk whose entries are `entries` (newest first): the
// older samples not strictly beyond the chunk's extreme leave from the back.
template <bool High>
void enter(kvr::math::window_deque<kvr::math::indexed_sample>& queue,
           const std::vector<kvr::math::indexed_sample>& entries)
{
    if (entries.empty())
        return;
    const double extreme = entries.back().value;
    while (!queue.empty() && !(High ? queue.back().value > extreme : queue.back().value < extreme))
        queue.pop_back();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        queue.push_back(*it);
}

} // namespace

freq::freq(kvr::analog_data* source, const QJsonObject& config)
    : value(source, config), m_dc(config.value(QStringLiteral("dc")).toDouble(infinity))
{
    if (name().isEmpty())
        set_name(tr("frequency"));
    m_new_highs.reserve(chunk_entries);
    m_new_lows.reserve(chunk_entries);
}

freq::~freq()
{
    prepare_deleting();
}

void freq::set_dc(double value)
{
    m_dc.store(value, std::memory_order_relaxed);
    emit dc_changed();
}

void freq::before_copying_data(iterator first, iterator last)
{
    m_calculated = false;
    // The leaving samples are numbered counter - N .. counter - N + h - 1;
    // extremes and crossings only ever leave from the front.
    const quint64 n = quint64(window().size());
    const quint64 end = m_counter + quint64(last - first);
    while (!m_highs.empty() && m_highs.front().index + n < end)
        m_highs.pop_front();
    while (!m_lows.empty() && m_lows.front().index + n < end)
        m_lows.pop_front();
    while (!m_fronts.empty() && m_fronts.front() + n < end)
        m_fronts.pop_front();
}

void freq::after_copying_data(iterator first, iterator last)
{
    const double* const chunk = std::to_address(first);
    const std::size_t h = std::size_t(last - first);
    if (chunk_entries_of(chunk, h, m_counter, m_new_highs, m_new_lows)) {
        enter<true>(m_highs, m_new_highs);
        enter<false>(m_lows, m_new_lows);
    } else {
        quint64 number = m_counter;
        for (auto it = first; it != last; ++it, ++number) {
            const double x = *it;
            if (std::isnan(x))
                continue; // no place in an ordering
            while (!m_highs.empty() && m_highs.back().value <= x)
                m_highs.pop_back();
            m_highs.push_back({number, x});
            while (!m_lows.empty() && m_lows.back().value >= x)
                m_lows.pop_back();
            m_lows.push_back({number, x});
        }
    }
    double level = dc();
    if (level == infinity)
        level = m_highs.empty() ? std::numeric_limits<double>::quiet_NaN()
                                : (m_lows.front().value + m_highs.front().value) / 2;
    // Each sample against the one before it: the window's last slot for the
    // chunk's first.
    const std::vector<double>& w = window();
    const std::size_t n = w.size();
    double p = w[(std::size_t(first - w.begin()) + n - 1) % n];
    // A rising crossing at j: sample j - 1 below the level, sample j not.
    // Runs of stride samples give both as bit masks; the crossings are the
    // set bits, in ascending order.
    unsigned before = p < level ? 1u : 0u;
    std::size_t i = 0;
    for (; i + stride <= h; i += stride) {
        unsigned below = 0;
        unsigned reached = 0;
        level_masks(chunk + i, level, below, reached);
        for (unsigned rises = ((below << 1) | before) & reached; rises != 0; rises &= rises - 1)
            m_fronts.push_back(m_counter + i + unsigned(std::countr_zero(rises)));
        before = (below >> (stride - 1)) & 1u;
    }
    if (i > 0)
        p = chunk[i - 1];
    for (; i < h; ++i) {
        const double x = chunk[i];
        if (p < level && level <= x)
            m_fronts.push_back(m_counter + i);
        p = x;
    }
    m_counter += h;
    calculate();
    // The window's value as the base asks for it next, when the chunk has
    // filled the window: nothing changes before that.
    m_calculated = true;
}

void freq::calculate()
{
    if (std::exchange(m_calculated, false))
        return;
    const std::size_t k = m_fronts.size();
    if (k < 2) {
        set_value(0);
        m_variance.store(0, std::memory_order_relaxed);
        return;
    }
    const double step = dt();
    m_periods.clear();
    m_periods.push_back(0);
    for (std::size_t i = 1; i < k; ++i)
        m_periods.push_back(double(m_fronts[i] - m_fronts[i - 1]) * step);
    double total = 0;
    for (std::size_t i = 1; i < k; ++i)
        total += m_periods[i];
    const double mean = total / double(k - 1);
    // mathFunctions::var of the periods, whose mean is the one above.
    double variance = std::numeric_limits<double>::quiet_NaN();
    if (k > 2) {
        double sum = 0.0;
        for (std::size_t i = 1; i < k; ++i) {
            const double d = m_periods[i] - mean;
            sum += d * d;
        }
        variance = sum / double(k - 2);
    }
    m_variance.store(variance, std::memory_order_relaxed);
    set_value(1 / mean);
}

void freq::set_time()
{
    m_calculated = false;
    m_fronts.clear();
    m_fronts.trim(window().size());
    m_highs.clear();
    m_highs.trim(window().size());
    m_lows.clear();
    m_lows.trim(window().size());
    m_variance.store(0, std::memory_order_relaxed);
    m_counter = 0;
}

QJsonArray freq::fronts() const
{
    capture_device_lock lock(source());
    const double step = dt();
    QJsonArray a;
    for (std::size_t i = 0; i < m_fronts.size(); ++i)
        a.append(double(m_fronts[i]) * step);
    return a;
}

QJsonArray freq::periods() const
{
    capture_device_lock lock(source());
    QJsonArray a;
    for (double p : m_periods)
        a.append(p);
    return a;
}

} // namespace kvr::math::instant
