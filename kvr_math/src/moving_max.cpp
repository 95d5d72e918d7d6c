#include "kvr_math/moving_max.h"

#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

max::max(kvr::analog_data* parent, bool hidden)
    : data(parent, hidden), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
}

max::max(double rate) : data(rate), m_extremum(-std::numeric_limits<double>::infinity())
{
    set_name(tr("max"));
}

max::~max()
{
    prepare_deleting();
}

double max::get_value() const
{
    return front_or_zero();
}

void max::remove_value(double value)
{
    Q_UNUSED(value);
    maximum_remove();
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
    run(
        first, last, [this](double) { maximum_remove(); }, [this](double x) { maximum_add(x); },
        [this] { return front_or_zero(); });
}

void max::reset_time()
{
    m_queue.clear();
    m_extremum = -std::numeric_limits<double>::infinity();
    data::reset_time();
    m_queue.trim(std::size_t(values_size()));
}

} // namespace kvr::math::moving
