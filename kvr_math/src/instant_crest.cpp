/*
 * Divides the largest absolute sample seen since the last calculation by the RMS, whose running
 * sum of squares the base class keeps.
 */
#include "kvr_math/instant_crest.h"

#include <cmath>
#include <limits>

namespace kvr::math::instant {

crest::crest(kvr::analog_data* source, const QJsonObject& config)
    : rms(source, config), m_peak(-std::numeric_limits<double>::infinity())
{
    set_name(tr("crest-factor"));
}

crest::~crest()
{
    prepare_deleting();
}

void crest::after_copying_data(iterator first, iterator last)
{
    rms::after_copying_data(first, last);
    for (; first != last; ++first)
        m_peak = std::max(m_peak, std::abs(*first));
}

void crest::calculate()
{
    const double r = linear_rms();
    const double p = m_peak;
    // Minus infinity marks that no sample has arrived yet; resetting here starts the next peak
    // afresh.
    m_peak = -std::numeric_limits<double>::infinity();
    double v = 0;
    // Silence gives 0 instead of a division by zero. Peak 2 over RMS 1 gives 2, or about 6.02 dB.
    if (p != -std::numeric_limits<double>::infinity() && r != 0) {
        v = p / r;
        if (unit() == kvr::unit_db)
            v = 20.0 * std::log10(v);
    }
    set_value(v);
}

void crest::set_time()
{
    rms::set_time();
    m_peak = -std::numeric_limits<double>::infinity();
}

void crest::starting()
{
    m_peak = -std::numeric_limits<double>::infinity();
}

} // namespace kvr::math::instant
