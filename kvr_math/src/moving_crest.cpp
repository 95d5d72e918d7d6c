#include "kvr_math/moving_crest.h"

#include <cmath>
#include <typeinfo>

namespace kvr::math::moving {

crest::crest(kvr::analog_data* parent, bool hidden) : rms(parent, hidden)
{
    set_name(tr("crest-factor"));
    m_peaks.reserve(std::size_t(values_size()));
}

crest::crest(double rate) : rms(rate)
{
    set_name(tr("crest-factor"));
    m_peaks.reserve(std::size_t(values_size()));
}

crest::~crest()
{
    prepare_deleting();
}

double crest::get_value() const
{
    if (real_count() == 0)
        return 0.0;
    const double r = linear_rms();
    if (r == 0)
        return 0.0;
    const double ratio = m_peaks.value() / r;
    return view() == 1 ? 20.0 * std::log10(ratio) : ratio;
}

void crest::remove_value(double value)
{
    rms::remove_value(value);
    peaks_remove(value);
}

void crest::add_value(double value)
{
    rms::add_value(value);
    peaks_add(value);
}

void crest::process(double* first, double* last)
{
    if (typeid(*this) != typeid(crest)) {
        data::process(first, last);
        return;
    }
    // The view holds for the block.
    const bool decibels = view() == 1;
    double sum = m_sum_squares;
    auto peaks = m_peaks.state();
    run(
        first, last,
        [&](double x) {
            sum -= x * x;
            peaks_remove(x);
        },
        [&](double x) {
            sum += x * x;
            m_peaks.add(peaks, x, sample_counter(), std::size_t(write_position()), std::size_t(values_size()),
                        real_count(), ring());
        },
        [&] {
            const double r = std::sqrt(sum / double(real_count()));
            if (r == 0)
                return 0.0;
            const double ratio = peaks.value / r;
            return decibels ? 20.0 * std::log10(ratio) : ratio;
        });
    m_sum_squares = sum;
    m_peaks.set_state(peaks);
}

void crest::reset_time()
{
    m_peaks.clear();
    rms::reset_time();
    m_peaks.trim(std::size_t(values_size()));
    m_peaks.reserve(std::size_t(values_size()));
}

} // namespace kvr::math::moving
