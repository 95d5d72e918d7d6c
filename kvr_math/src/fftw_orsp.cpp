/*
 * Shows the amplitudes of ausp over orders, multiples of m_harm_freq, up to m_max_order.
 * m_order_resolution is the width of one line in orders, which init() and set_harm_freq() derive
 * from m_resolution. shown_lines() turns it into the number of lines that update() asks for.
 */
#include "kvr_math/fftw_orsp.h"

#include "fftw_util.h"

#include "kvr_core/analog_data.h"

#include <QMutexLocker>

#include <cmath>

namespace kvr::math::fftw {

orsp::orsp(kvr::analog_data* source, QJsonObject config) : ausp(source, config)
{
    analog_data::device_lock lock(m_source);
    QMutexLocker locker(&using_out_mutex);
    const QJsonValue harm = config.value(QLatin1String("harm_freq"));
    if (harm.isDouble())
        m_harm_freq = harm.toDouble();
    const QJsonValue order = config.value(QLatin1String("max_order"));
    if (order.isDouble() && order.toDouble() >= 0)
        m_max_order = size_t(order.toInt(int(m_max_order)));
    m_order_resolution = m_resolution / m_harm_freq;
    // The base constructors ran before the order settings were read, so the output still has its
    // full length and is cut here.
    const std::size_t lines = shown_lines(size());
    if (lines < size())
        resize(lines);
}

orsp::orsp() = default;

void orsp::init(const QJsonObject& config)
{
    ausp::init(config);
    QMutexLocker locker(&using_out_mutex);
    m_order_resolution = m_resolution / m_harm_freq;
}

double orsp::resolution() const
{
    return m_order_resolution;
}

void orsp::set_harm_freq(double value)
{
    {
        analog_data::device_lock lock(m_source);
        // The negated comparison also makes a NaN value count as no change.
        if (!(std::abs(m_harm_freq - value) > 1e-9))
            return;
        QMutexLocker locker(&using_out_mutex);
        m_harm_freq = value;
        m_order_resolution = m_resolution / m_harm_freq;
    }
    emit harm_freq_changed();
}

void orsp::set_max_order(size_t value)
{
    {
        analog_data::device_lock lock(m_source);
        if (value == m_max_order)
            return;
        QMutexLocker locker(&using_out_mutex);
        m_max_order = value;
    }
    emit max_order_changed();
}

std::size_t orsp::shown_lines(std::size_t lines) const
{
    // With m_max_order 10 and 0.02 orders per line, 500 lines are wanted; a spectrum of 401 lines
    // is then shown whole. 0 / 0 gives NaN, which also shows all lines.
    const double wanted = util::round_half_away(double(m_max_order) / m_order_resolution);
    if (std::isnan(wanted))
        return lines;
    if (wanted <= 0)
        return 0;
    return wanted < double(lines) ? std::size_t(wanted) : lines;
}

void orsp::update()
{
    compute_amplitude(shown_lines(std::size_t(m_N / 2 + 1)));
}

} // namespace kvr::math::fftw
