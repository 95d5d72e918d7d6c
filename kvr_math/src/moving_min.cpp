#include "kvr_math/moving_min.h"

#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

min::min(kvr::analog_data* parent, bool hidden) : max(parent, hidden)
{
    m_extremum = std::numeric_limits<double>::infinity();
    set_name(tr("min"));
}

min::min(double rate) : max(rate)
{
    m_extremum = std::numeric_limits<double>::infinity();
    set_name(tr("min"));
}

min::~min()
{
    prepare_deleting();
}

void min::add_value(double value)
{
    minimum_add(value);
}

void min::process(double* first, double* last)
{
    if (typeid(*this) != typeid(min)) {
        data::process(first, last);
        return;
    }
    run(
        first, last, [this](double) { maximum_remove(); }, [this](double x) { minimum_add(x); },
        [this] { return front_or_zero(); });
}

void min::reset_time()
{
    max::reset_time();
    m_extremum = std::numeric_limits<double>::infinity();
}

} // namespace kvr::math::moving
