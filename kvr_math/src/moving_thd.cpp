/*
 * Filters the raw block and gives the ratio of two RMS values in percent. m_band narrows the
 * input, then m_signal passes and m_distortion stops one inner band, each followed by a hidden
 * rms. set_data pushes a block through this chain, divides the rms outputs sample by sample and
 * hands the result to the other children. build has to create the filters before init can tune
 * them, and init must run again whenever the frequency, harmonics, tolerance or order change.
 */
#include "kvr_math/moving_thd.h"

#include "kvr_math/filter_iir.h"
#include "kvr_math/moving_rms.h"

#include "kvr_core/setting_entry.h"

#include <QDomElement>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kvr::math::moving {

namespace {

// The attribute as a number, the current value standing in for a missing one.
double read_number(const QDomElement& element, const char* name, double current)
{
    // An attribute that is present but not a number gives 0, not the current value.
    return element.attribute(QString::fromLatin1(name), QString::number(current)).toDouble();
}

// Parses as a double so that 12.7 and 1e3 are accepted, as 12 and 1000. Values outside the range
// of int are clamped before the cast, which would be undefined for them; infinity and NaN give 0.
int read_integer(const QDomElement& element, const char* name, int current)
{
    const double v = element.attribute(QString::fromLatin1(name), QString::number(current)).toDouble();
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

thd::thd(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    build();
}

thd::thd(double rate) : data(rate)
{
    build();
}

thd::~thd()
{
    prepare_deleting();
}

void thd::build()
{
    // The chain joins the tree under the lock: the data thread never meets a
    // half-built chain.
    device_lock lock(this);
    m_band = new filter_iir(this, true);
    m_band->set_type(filter_iir::bandpass);
    // Both inner filters hang under m_band and so work on its output, not on the raw block.
    m_distortion = new filter_iir(m_band, true);
    m_distortion->set_type(filter_iir::bandstop);
    m_signal = new filter_iir(m_band, true);
    m_signal->set_type(filter_iir::bandpass);
    init();
    m_signal_rms = new rms(m_signal, true);
    m_distortion_rms = new rms(m_distortion, true);
    set_name(tr("THD"));
}

void thd::init()
{
    // build calls this with its own lock still held, so device_lock has to allow nesting within a
    // thread.
    device_lock lock(this);
    const double f = m_freq;
    const double h = m_harms;
    const double a = m_min_harm;
    const double b = m_max_harm;
    const double e = m_tolerance;
    m_band->set_order(m_order);
    // The centre is the midpoint of a * f and b * f; the tolerance enters the width alone. With f
    // 100, a 0.5, b 10 and e 0.1 the centre is 525 and the width 1100 - 45 = 1055.
    m_band->set_frequency((a * f + f * b) * 0.5);
    m_band->set_width(b * f * e + b * f - (f * a - e * f * a));
    // Bandstop and bandpass share one centre and width, so they split the same band. With f 100, h
    // 3 and e 0.1 the centre is 200 and the width 330 - 90 = 240.
    for (filter_iir* band : {m_distortion, m_signal}) {
        band->set_order(m_order);
        band->set_frequency((h * f + f) * 0.5);
        band->set_width(h * f * (1 + e) - f * (1 - e));
    }
}

void thd::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    // The raw block goes into the chain only.
    m_band->set_data(first, last);
    // The chain has run within the call above, so the rms objects, read here as plain vectors,
    // hold this block's output.
    const std::vector<double>& signal = *m_signal_rms;
    const std::vector<double>& distortion = *m_distortion_rms;
    // The shortest length bounds the loop, so no index passes the end of a vector.
    const std::size_t n = std::min({m_band->std::vector<double>::size(), signal.size(), distortion.size()});
    std::vector<double>& own = *this;
    own.resize(n);
    // A distortion of 0.02 against a signal of 0.5 gives 4.
    for (std::size_t i = 0; i < n; ++i)
        own[i] = distortion[i] / signal[i] * 100;

    // The distortion block reaches every child but the chain, which rejoins
    // the hidden children last.
    remove(m_band);
    // The base version is named because this class's own set_data would send the result back into
    // m_band and recurse.
    analog_data::set_data(own.begin(), own.end());
    add_hidden_child(m_band);
}

void thd::reset_time()
{
    data::reset_time();
    // Both rms windows follow this object's time, so the ratio compares equal spans.
    if (m_signal_rms)
        m_signal_rms->set_time(time());
    if (m_distortion_rms)
        m_distortion_rms->set_time(time());
}

QJsonObject thd::settings() const
{
    QJsonObject s = data::settings();
    const double rate = get_rate();
    // The limit is half the sample rate, the highest frequency sampled data can represent: 24000
    // at a rate of 48000.
    s.insert(
        QStringLiteral("30_freq"),
        setting_entry::number(m_freq, 0, rate * 0.5, 3, tr("Frequency") + QStringLiteral(", ") + tr("Hz")));
    s.insert(QStringLiteral("31_harms_number"),
             setting_entry::number(m_harms, 1, 1000, 0, tr("Number of harms")));
    s.insert(QStringLiteral("32_min_harm"), setting_entry::number(m_min_harm, 0.001, 100, 1, tr("Min harm")));
    s.insert(QStringLiteral("33_max_harm"), setting_entry::number(m_max_harm, 0.001, 100, 1, tr("Max harm")));
    s.insert(QStringLiteral("34_tolerance"),
             setting_entry::number(m_tolerance, 0.001, 100, 3, tr("Tolerance")));
    s.insert(QStringLiteral("35_order"), setting_entry::number(m_order, 1, 50, 0, tr("Order")));
    s.insert(QStringLiteral("40_filter_bpf_0"), setting_entry::group(QStringLiteral("filter_bpf_0")));
    // The filter entries show what init derived; set_parameter below has no branch for them.
    s.insert(QStringLiteral("41_filter_bpf_0_freq"),
             setting_entry::shown(m_band->frequency(), QStringLiteral("freq")));
    s.insert(QStringLiteral("42_filter_bpf_0_width"),
             setting_entry::shown(m_band->width(), QStringLiteral("width")));
    s.insert(QStringLiteral("43_filter_bsf"), setting_entry::group(QStringLiteral("filter_bsf")));
    s.insert(QStringLiteral("44_filter_bsf_freq"),
             setting_entry::shown(m_distortion->frequency(), QStringLiteral("freq")));
    s.insert(QStringLiteral("45_filter_bsf_width"),
             setting_entry::shown(m_distortion->width(), QStringLiteral("width")));
    s.insert(QStringLiteral("46_filter_bpf"), setting_entry::group(QStringLiteral("filter_bpf")));
    s.insert(QStringLiteral("47_filter_bpf_freq"),
             setting_entry::shown(m_signal->frequency(), QStringLiteral("freq")));
    s.insert(QStringLiteral("48_filter_bpf_width"),
             setting_entry::shown(m_signal->width(), QStringLiteral("width")));
    return s;
}

bool thd::set_parameter(const QString& name, const QVariant& value)
{
    // The base is asked first. An unknown name returns false before init, so the filters are
    // retuned only for a name handled here.
    if (data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("freq"))
        m_freq = value.toDouble();
    else if (name == QLatin1String("harms_number"))
        m_harms = value.toInt();
    else if (name == QLatin1String("min_harm"))
        m_min_harm = value.toDouble();
    else if (name == QLatin1String("max_harm"))
        m_max_harm = value.toDouble();
    else if (name == QLatin1String("tolerance"))
        m_tolerance = value.toDouble();
    else if (name == QLatin1String("order"))
        m_order = value.toInt();
    else
        return false;
    init();
    return true;
}

void thd::save(QDomElement& element)
{
    data::save(element);
    // 17 significant digits bring a double back exactly; QString::number would otherwise write 6.
    element.setAttribute(QStringLiteral("freq"), QString::number(m_freq, 'g', 17));
    // The stored name is harms_num although the setting is called harms_number; load depends on
    // this spelling.
    element.setAttribute(QStringLiteral("harms_num"), m_harms);
    element.setAttribute(QStringLiteral("min_harm"), QString::number(m_min_harm, 'g', 17));
    element.setAttribute(QStringLiteral("max_harm"), QString::number(m_max_harm, 'g', 17));
    element.setAttribute(QStringLiteral("tolerance"), QString::number(m_tolerance, 'g', 17));
    element.setAttribute(QStringLiteral("order"), m_order);
}

void thd::load(const QDomElement& element)
{
    data::load(element);
    m_freq = read_number(element, "freq", m_freq);
    m_harms = read_integer(element, "harms_num", m_harms);
    m_min_harm = read_number(element, "min_harm", m_min_harm);
    m_max_harm = read_number(element, "max_harm", m_max_harm);
    m_tolerance = read_number(element, "tolerance", m_tolerance);
    m_order = read_integer(element, "order", m_order);
    // Runs once after all fields are read, since each band is computed from several of them.
    init();
}

} // namespace kvr::math::moving
