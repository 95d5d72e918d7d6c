#include "kvr_math/moving_crest.h"

#include <cmath>

namespace kvr::math::moving {

crest::crest(kvr::analog_data* parent, bool hidden) : rms(parent, hidden)
{
    set_name(tr("crest-factor"));
}

crest::crest(double rate) : rms(rate)
{
    set_name(tr("crest-factor"));
}

crest::~crest()
{
    prepare_deleting();
}

double crest::get_value() const
{
    if (m_peaks.empty() || real_count() == 0)
        return 0.0;
    const double r = linear_rms();
    if (r == 0)
        return 0.0;
    const double ratio = m_peaks.front().value / r;
    return view() == 1 ? 20.0 * std::log10(ratio) : ratio;
}

void crest::remove_value(double value)
{
    rms::remove_value(value);
    if (!m_peaks.empty() && m_peaks.front().index <= sample_counter() - quint64(values_size()))
        m_peaks.pop_front();
}

void crest::add_value(double value)
{
    rms::add_value(value);
    const double a = std::abs(value);
    while (!m_peaks.empty() && a >= m_peaks.back().value)
        m_peaks.pop_back();
    m_peaks.push_back({sample_counter(), a});
}

void crest::reset_time()
{
    m_peaks.clear();
    rms::reset_time();
    m_peaks.trim(std::size_t(values_size()));
}

} // namespace kvr::math::moving
