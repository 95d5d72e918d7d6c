/*
 * Ties a spectrum to its smoothed base, its peaks and its harmonic rows, and answers their lookups
 * by frequency. New data always runs through the base first and the peaks second, since peak
 * finding compares the two. Harmonics reach the lookups either by direct call or through signals
 * relayed by the harms object; the slots serving those signals return their result by reference.
 */
#include "kvr_script/plot_spec_tools.h"

#include "kvr_script/plot_spec_base.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_peaks.h"
#include "spec_lines.h"

#include <cmath>
#include <limits>

namespace kvr::scr::plot::spec {

tools::tools(const QJsonObject& description, QObject* parent) : QObject(parent)
{
    m_base = new spec::base(description.value("base").toObject(), this);
    m_peaks = new spec::peaks(description.value("peaks").toObject(), this);
    m_harms = new spec::harms(description.value("harms").toObject(), this);

    // Qt runs slots in the order they were connected, so a new factor refreshes the base before
    // the peaks that are measured against it.
    connect(m_base, &base::factor_changed, this, &tools::update_base);
    connect(m_base, &base::factor_changed, this, &tools::update_peaks);
    connect(m_peaks, &peaks::level_changed, this, &tools::update_peaks);
    connect(m_harms, &harms::get_peak_freq, this, &tools::get_peak_freq, Qt::DirectConnection);
    connect(m_harms, &harms::get_ampl, this, &tools::get_ampl, Qt::DirectConnection);
    connect(m_harms, &harms::get_base, this, &tools::get_base, Qt::DirectConnection);
    connect(m_harms, &harms::create_engine_object, this, &tools::create_engine_object, Qt::DirectConnection);

    m_df = description.value("df").toDouble(0.0);
    if (!(m_df > 0.0))
        m_df = 1.0;
    // Comes last because it updates the base and the peaks, which must already exist, and the
    // spacing should be set when data_changed is emitted.
    set_data1(description.value("data").toArray());
}

QObject* tools::base_object() const
{
    return m_base;
}

QObject* tools::peaks_object() const
{
    return m_peaks;
}

QObject* tools::harms_object() const
{
    return m_harms;
}

QJsonArray tools::data() const
{
    QJsonArray out;
    for (double v : m_data)
        out.append(v);
    return out;
}

void tools::set_data1(const QJsonArray& values)
{
    m_data.clear();
    m_data.reserve(static_cast<std::size_t>(values.size()));
    for (const QJsonValue& v : values)
        m_data.push_back(v.toDouble());
    update_base();
    update_peaks();
    emit data_changed();
}

void tools::set_data1(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last,
                      double df)
{
    m_df = df;
    m_data.assign(first, last);
    update_base();
    update_peaks();
    emit data_changed();
}

void tools::update_base()
{
    m_base->update(m_data.cbegin(), m_data.cend());
}

void tools::update_peaks()
{
    m_peaks->update(m_data.cbegin(), m_data.cend(), m_base->cbegin(), m_base->cend());
}

// Finds the peak nearest to freq within the tolerance, limits included, or gives -1. Peak indices
// must ascend, because the search stops once the distance no longer shrinks. With spacing 0.5,
// peaks 18, 20 and 22 lie at 9, 10 and 11; for freq 10.2 and tolerance 1.5 the distances are 1.2,
// 0.2 and 0.8, so it stops at 11 and returns 10.
double tools::get_peak_freq_(double freq, double tolerance) const
{
    if (!lines::usable_spacing(m_df))
        return -1.0;
    double best = std::numeric_limits<double>::infinity();
    double answer = -1.0;
    bool taken = false;
    for (int p : *m_peaks) {
        const double f = p * m_df;
        const double distance = std::fabs(f - freq);
        if (distance <= tolerance) {
            if (distance < best) {
                answer = f;
                best = distance;
                taken = true;
            } else {
                break;
            }
        } else if (taken) {
            break;
        }
    }
    return answer;
}

double tools::get_ampl_(double freq) const
{
    return lines::value_at(m_data.data(), m_data.size(), m_df, freq);
}

double tools::get_base_(double freq) const
{
    // The qualified call is needed because base::data() returns a JSON array and hides the
    // vector's raw pointer.
    return lines::value_at(m_base->std::vector<double>::data(), m_base->size(), m_df, freq);
}

void tools::get_peak_freq(double freq, double tolerance, qreal& peak_freq)
{
    peak_freq = get_peak_freq_(freq, tolerance);
}

void tools::get_ampl(double freq, qreal& res)
{
    res = get_ampl_(freq);
}

void tools::get_base(double freq, qreal& res)
{
    res = get_base_(freq);
}

QJsonObject tools::to_json() const
{
    QJsonObject out;
    out.insert("df", m_df);
    out.insert("data", data());
    out.insert("peaks", m_peaks->to_json());
    out.insert("base", m_base->to_json());
    out.insert("harms", m_harms->to_json());
    return out;
}

} // namespace kvr::scr::plot::spec
