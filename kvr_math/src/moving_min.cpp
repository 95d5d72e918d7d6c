/*
 * Keeps the minimum of the moving window by reusing the maximum's class with its two tracker flags
 * reversed. Samples then go through the low tracker only, both one by one and in blocks.
 */
#include "kvr_math/moving_min.h"

#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

min::min(kvr::analog_data* parent, bool hidden) : max(parent, hidden)
{
    m_extremum = std::numeric_limits<double>::infinity();
    m_uses_high = false;
    m_uses_low = true;
    set_name(tr("min"));
    size_extremes();
}

min::min(double rate) : max(rate)
{
    m_extremum = std::numeric_limits<double>::infinity();
    m_uses_high = false;
    m_uses_low = true;
    set_name(tr("min"));
    // The base constructor sized the trackers before the flags changed, so the low one gets its
    // storage here.
    size_extremes();
}

min::~min()
{
    prepare_deleting();
}

double min::get_value() const
{
    return m_low.value();
}

void min::remove_value(double value)
{
    minimum_remove(value);
}

void min::add_value(double value)
{
    minimum_add(value);
}

void min::process(double* first, double* last)
{
    // Further derived classes keep their own per-sample overrides through the generic loop.
    if (typeid(*this) != typeid(min)) {
        data::process(first, last);
        return;
    }
    run_extremes<false, true, false>(
        first, last, [](double, double low) { return low; },
        [this](double* from, double* to) {
            run(
                from, to, [this](double x) { minimum_remove(x); }, [this](double x) { minimum_add(x); },
                [this] { return m_low.value(); });
        });
}

void min::reset_time()
{
    max::reset_time();
    // Must follow the base reset, which leaves minus infinity here.
    m_extremum = std::numeric_limits<double>::infinity();
}

} // namespace kvr::math::moving
