/*
 * Keeps the maximum of the moving window and is the base for the statistics built on window
 * extremes. It owns one tracker for the high and one for the low, and two flags decide which of
 * them get storage, so a derived class can switch sides. A reset clears the trackers, lets the
 * base set the window length and then sizes them to it.
 */
#include "kvr_math/moving_max.h"

#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

max::max(kvr::analog_data* parent, bool hidden)
    : data(parent, hidden), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
    size_extremes();
}

max::max(double rate) : data(rate), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
    // The base constructor has fixed the window length but cannot reach this class's trackers, so
    // they are sized here.
    size_extremes();
}

max::~max()
{
    prepare_deleting();
}

double max::get_value() const
{
    return m_high.value();
}

void max::remove_value(double value)
{
    maximum_remove(value);
}

void max::add_value(double value)
{
    maximum_add(value);
}

void max::process(double* first, double* last)
{
    if (typeid(*this) != typeid(max)) {
        data::process(first, last);
        return;
    }
    run_extremes<true, false, true>(
        first, last, [](double high, double) { return high; },
        [this](double* from, double* to) {
            run(
                from, to, [this](double x) { maximum_remove(x); }, [this](double x) { maximum_add(x); },
                [this] { return m_high.value(); });
        });
}

void max::reset_time()
{
    m_high.clear();
    m_low.clear();
    // From minus infinity, the first finite sample after a reset exceeds the recorded extremum.
    m_extremum = -std::numeric_limits<double>::infinity();
    // Sets the window length that size_extremes reads, so it must come first.
    data::reset_time();
    size_extremes();
}

void max::size_extremes()
{
    const std::size_t n = std::size_t(values_size());
    m_high.trim(n);
    m_low.trim(n);
    if (m_uses_high)
        m_high.reserve(n);
    if (m_uses_low)
        m_low.reserve(n);
}

} // namespace kvr::math::moving
