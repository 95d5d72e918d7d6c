/*
 * Finds the newest rising zero crossing by copying the source's latest samples into the window
 * itself, which is why the copying hooks do nothing. The window is then in time order, oldest
 * first.
 */
#include "kvr_math/instant_last_front.h"

#include <algorithm>
#include <cmath>

namespace kvr::math::instant {

last_front::last_front(kvr::analog_data* source, const QJsonObject& config) : value(source, config) {}

last_front::~last_front()
{
    prepare_deleting();
}

void last_front::before_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void last_front::after_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void last_front::calculate()
{
    find_front();
}

void last_front::find_front()
{
    kvr::analog_data* src = source();
    if (!src)
        return;
    capture_device_lock lock(src);
    std::vector<double>& w = window();
    const std::size_t n = w.size();
    const std::size_t b = src->size();
    if (n == 0)
        return;
    if (b >= n) {
        std::copy(src->end() - std::ptrdiff_t(n), src->end(), w.begin());
    } else {
        // A short block shifts the window left by b and fills the gap at the end.
        std::copy(w.end() - std::ptrdiff_t(n - b), w.end(), w.begin());
        std::copy(src->begin(), src->end(), w.begin() + std::ptrdiff_t(n - b));
    }
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (w[i] >= 0 && w[i - 1] < 0) {
            // Counted back from the end: a crossing at the newest sample gives 1. Without a
            // crossing the earlier value stays.
            m_front = qint64(n - i);
            return;
        }
    }
}

void last_front::set_time(double seconds)
{
    value::set_time(seconds);
    m_front = -1;
}

bool last_front::retime(double f)
{
    // Written with negations so that a NaN frequency is refused too. At 50 Hz the window becomes
    // 0.022 s.
    if (!(std::abs(f - m_retime_frequency) > 1e-9) || !(f > 0))
        return false;
    m_retime_frequency = f;
    value::set_time(1.1 / f);
    m_front = -1;
    return true;
}

} // namespace kvr::math::instant
