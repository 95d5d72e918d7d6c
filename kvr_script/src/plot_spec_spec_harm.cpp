/*
 * Represents a single harmonic and works out its peak, amplitude, base and integral index on
 * demand. It goes directly to the tools object when the parent chain leads there, and otherwise
 * emits a signal whose reference argument the listener fills in. Setters change a value under the
 * parent row's guard and emit once their own hold has ended.
 */
#include "kvr_script/plot_spec_spec_harm.h"

#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_tools.h"
#include <kvr_core/device_hold.h>

#include <cmath>

namespace kvr::scr::plot::spec {

spec_harm::spec_harm(harm_row* set, double freq, int color, double weight)
    : QObject(set), m_freq(freq), m_color(color), m_weight(weight)
{
}

spec_harm::spec_harm(QObject* parent) : QObject(parent) {}

harm_row* spec_harm::parent() const
{
    return qobject_cast<harm_row*>(QObject::parent());
}

// Climbs from row to harms to tools and gives null as soon as one link is missing, for example for
// a row without a harms parent.
const tools* spec_harm::owner_tools() const
{
    const harm_row* set = parent();
    if (!set)
        return nullptr;
    const harms* tool = set->parent();
    if (!tool)
        return nullptr;
    return tool->parent();
}

double spec_harm::peak_freq() const
{
    if (const tools* t = owner_tools())
        return t->get_peak_freq_(m_freq, m_tolerance);
    // A negative answer means that no peak lies within the tolerance; it also stands when no
    // listener responds.
    qreal answer = -1.0;
    emit get_peak_freq(m_freq, m_tolerance, answer);
    return answer;
}

double spec_harm::amplitude() const
{
    double x = peak_freq();
    // Without a peak nearby the nominal frequency is read instead; base() does the same, so both
    // values belong to the same place.
    if (x < 0.0)
        x = m_freq;
    if (const tools* t = owner_tools())
        return t->get_ampl_(x);
    qreal answer = 0.0;
    emit get_amplitude(x, answer);
    return answer;
}

double spec_harm::base() const
{
    double x = peak_freq();
    if (x < 0.0)
        x = m_freq;
    if (const tools* t = owner_tools())
        return t->get_base_(x);
    qreal answer = 0.0;
    emit get_base(x, answer);
    return answer;
}

double spec_harm::integral_index() const
{
    qreal max_level = 0.0;
    emit get_max_harm_ampl(max_level);
    // Zero means no answer or no level above zero, and would otherwise be a divisor.
    if (max_level == 0.0)
        return 0.0;
    qreal sidebands = 0.0;
    emit get_modulating_harms_integral_index(sidebands);
    // With weight 1, level 4, maximum 8 and a sideband index of 0.25 the result is 0.75.
    return m_weight * level() / max_level + sidebands;
}

void spec_harm::get_max_level(double& level) const
{
    const double own = this->level();
    if (own > level)
        level = own;
}

void spec_harm::save_state(QJsonObject& state) const
{
    const double ampl = amplitude();
    const double base_value = base();
    state.insert("freq", m_freq);
    state.insert("color", m_color);
    state.insert("weight", m_weight);
    state.insert("tolerance", m_tolerance);
    state.insert("is_present", is_present());
    state.insert("level", ampl - base_value);
    state.insert("ampl", ampl);
    state.insert("base", base_value);
}

// Writes the fields directly, without signals. Level, amplitude, base and presence are in the
// saved state too, but are not read back because they are computed from the spectrum.
void spec_harm::restor_state(const QJsonObject& state)
{
    m_freq = state.value("freq").toDouble(0.0);
    m_color = state.value("color").toInt(0);
    m_weight = state.value("weight").toDouble(0.0);
    m_tolerance = state.value("tolerance").toDouble(0.0);
}

void spec_harm::set_color(int color)
{
    {
        const kvr::device_hold hold(guard());
        if (color == m_color)
            return;
        m_color = color;
    }
    emit color_changed();
}

void spec_harm::set_weight(double weight)
{
    {
        const kvr::device_hold hold(guard());
        if (!(std::fabs(weight - m_weight) > 1e-9))
            return;
        m_weight = weight;
    }
    emit weight_changed();
}

void spec_harm::set_tolerance(double tolerance)
{
    {
        const kvr::device_hold hold(guard());
        if (!(std::fabs(tolerance - m_tolerance) > 1e-9))
            return;
        m_tolerance = tolerance;
    }
    emit tolerance_changed();
}

const kvr::device* spec_harm::guard() const
{
    const harm_row* set = parent();
    return set ? set->guard() : nullptr;
}

} // namespace kvr::scr::plot::spec
