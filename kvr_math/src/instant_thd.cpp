/*
 * Relates the signal level inside a frequency band to the level left outside it, as a percentage.
 * The source feeds a wide bandpass, m_band, which feeds a bandpass and a bandstop with the same
 * centre and width; an RMS measure sits on each. Their results are queued through changed signals
 * and paired in calculate().
 */
#include "kvr_math/instant_thd.h"

#include "kvr_math/filter_iir.h"
#include "kvr_math/instant_rms.h"

#include <algorithm>

namespace kvr::math::instant {

namespace {

kvr::math::filter_iir* butterworth(kvr::analog_data* source, kvr::math::filter_iir::types type, int order,
                                   double centre, double width)
{
    auto* f = new kvr::math::filter_iir(source, true);
    f->set_kind(kvr::math::filter_iir::butterworth);
    f->set_type(type);
    f->set_order(order);
    f->set_frequency(centre);
    f->set_width(width);
    return f;
}

} // namespace

thd::thd(kvr::analog_data* source, const QJsonObject& config) : value(source, config)
{
    const int order = std::clamp(config.value(QStringLiteral("order")).toInt(1), 1, 50);
    const double f = config.value(QStringLiteral("freq")).toDouble(100);
    double harmonics = config.value(QStringLiteral("harms_number")).toDouble(1);
    if (harmonics <= 0)
        harmonics = 1;
    const double lo = config.value(QStringLiteral("min_harm")).toDouble(0.5) * f;
    const double hi = config.value(QStringLiteral("max_harm")).toDouble(10) * f;
    const double tol = config.value(QStringLiteral("tolerance")).toDouble(0.05);
    // Without a source no filters or measures are built; the null checks on m_residual in the
    // methods below cover that case.
    if (!source)
        return;

    using filter = kvr::math::filter_iir;
    m_band = butterworth(source, filter::bandpass, order, (lo + hi) / 2, hi * (1 + tol) - lo * (1 - tol));
    // If the filter is deleted elsewhere first, the pointer is cleared and the destructor's delete
    // does nothing.
    connect(
        m_band, &kvr::data_model_node::deleting, this, [this] { m_band = nullptr; }, Qt::DirectConnection);
    const double centre = (f + harmonics * f) / 2;
    // The tolerance widens the band at both ends. With f 100, one harmonic and tolerance 0.05, the
    // centre is 100 and the width 105 - 95 = 10.
    const double width = harmonics * f * (1 + tol) - f * (1 - tol);
    filter* harmonic_band = butterworth(m_band, filter::bandpass, order, centre, width);
    filter* residual = butterworth(m_band, filter::bandstop, order, centre, width);

    m_residual = new kvr::math::instant::rms(residual, config);
    m_harmonics = new kvr::math::instant::rms(harmonic_band, config);
    connect(
        m_residual, &value::changed, this, [this](double v) { m_residual_values.push_back(v); },
        Qt::DirectConnection);
    connect(
        m_harmonics, &value::changed, this, [this](double v) { m_harmonic_values.push_back(v); },
        Qt::DirectConnection);
    set_time(time());
}

thd::~thd()
{
    prepare_deleting();
    // The measures go before the filters they are attached to.
    delete m_residual;
    delete m_harmonics;
    delete m_band; // with the two filters under it
}

void thd::calculate()
{
    double v = 0;
    // Values are taken in pairs, oldest first; if either queue is empty, nothing is removed and 0
    // is published. Levels of 1 in the band and 4 outside give 25.
    if (!m_residual_values.empty() && !m_harmonic_values.empty()) {
        const double residual = m_residual_values.front();
        const double harmonics = m_harmonic_values.front();
        m_residual_values.pop_front();
        m_harmonic_values.pop_front();
        v = 100 * harmonics / residual;
    }
    set_value(v);
}

void thd::set_time()
{
    if (!m_residual)
        return;
    m_residual->set_time(time());
    m_harmonics->set_time(time());
}

void thd::starting()
{
    if (!m_residual)
        return;
    m_residual->start(start_delay());
    m_harmonics->start(start_delay());
}

void thd::stopping()
{
    if (!m_residual)
        return;
    m_residual->stop();
    m_harmonics->stop();
}

} // namespace kvr::math::instant
