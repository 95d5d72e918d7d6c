#include "kvr_hw/analog_input.h"

#include <kvr_core/logger.h>
#include <kvr_core/setting_entry.h>
#include <kvr_math/instant_rms.h>
#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_offset.h>

#include <QDebug>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>

#include <bit>
#include <cmath>

namespace kvr::hw {

namespace {

QString number_text(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An attribute read as a number; missing or unreadable text gives the default.
double read_double(const QDomElement& element, const QString& name, double fallback)
{
    bool ok = false;
    const double value = element.attribute(name).toDouble(&ok);
    return ok ? value : fallback;
}

// A 0/1 attribute: any non-zero integer is true, anything else false.
bool read_flag(const QDomElement& element, const QString& name)
{
    bool ok = false;
    const int value = element.attribute(name, QStringLiteral("0")).toInt(&ok);
    return ok && value != 0;
}

// Dividing by a power of two is multiplying by its reciprocal, bit for bit,
// when that reciprocal is a double itself: both round the same exact value.
// Gains of 1, 2, 4 ... and such sensitivities take the multiplication.
struct divide
{
    double by;
    double operator()(double x) const { return x / by; }
};
struct multiply
{
    double by;
    double operator()(double x) const { return x * by; }
};

bool exact_reciprocal(double d, double& reciprocal)
{
    int e = 0;
    if (!std::isfinite(d) || d == 0 || std::abs(std::frexp(d, &e)) != 0.5)
        return false;
    reciprocal = 1.0 / d;
    return std::isfinite(reciprocal) && reciprocal != 0 && std::abs(std::frexp(reciprocal, &e)) == 0.5;
}

// out[k] = s * (sign * in[k * stride] / sensitivity / gain - shift); without
// a scale (Scaled false) no multiplication by it at all.
template <bool Inverting, bool Scaled, typename BySensitivity, typename ByGain>
void convert(const double* in, double* out, int n, int stride, BySensitivity by_sensitivity, ByGain by_gain,
             double shift, double s)
{
    for (int k = 0; k < n; ++k, in += stride) {
        const double v = by_gain(by_sensitivity(Inverting ? -*in : *in)) - shift;
        out[k] = Scaled ? v * s : v;
    }
}

} // namespace

analog_input::analog_input(QString name, bool iepe_capable, bool coupling_capable, kvr::device* device)
    : kvr::analog_data(static_cast<kvr::data_model_node*>(device), false), m_iepe_capable(iepe_capable),
      m_coupling_capable(coupling_capable)
{
    set_name(std::move(name));
    m_reference.store(1.0 / sensitivity(), std::memory_order_relaxed);
    // The statistics join this input's hidden children in their base
    // constructors; under the lock no block can reach them half-built.
    kvr::analog_data::device_lock lock(this);
    m_offset_statistic = new kvr::math::moving::offset(this, true);
    m_mean_statistic = new kvr::math::moving::avg(this, true);
}

analog_input::~analog_input()
{
    stop_calibration();
    prepare_deleting();
}

void analog_input::set_iepe(bool value)
{
    if (value == m_iepe)
        return;
    m_iepe = value;
    emit iepe_changed();
}

void analog_input::set_coupling(bool value)
{
    if (value == m_coupling)
        return;
    m_coupling = value;
    emit coupling_changed();
}

void analog_input::set_sensitivity(double value)
{
    if (!(std::abs(value - sensitivity()) > 1e-9))
        return;
    m_sensitivity.store(value, std::memory_order_relaxed);
    emit sensitivity_changed();
}

void analog_input::set_reference(double value)
{
    if (!(std::abs(value - reference()) > 1e-9))
        return;
    m_reference.store(value, std::memory_order_relaxed);
    emit reference_changed();
}

void analog_input::set_gain(double value)
{
    m_gain.store(value, std::memory_order_relaxed);
}

void analog_input::set_offset(double value)
{
    m_offset.store(value, std::memory_order_relaxed);
}

void analog_input::set_inverting(bool value)
{
    m_inverting.store(value, std::memory_order_relaxed);
}

void analog_input::set_mode(bool iepe, bool coupling)
{
    set_iepe(iepe);
    set_coupling(coupling);
}

void analog_input::set_data(double* values, int count, int index, int stride)
{
    // Each parameter is read once, so a block is converted with one set of values.
    const conversion p = conversion_parameters();
    if (!values || stride < 1 || index < 0 || index >= count) {
        clear();
    } else {
        const int n = (count - index + stride - 1) / stride;
        resize(size_t(n));
        convert_values(p, values + index, n, stride, data());
    }
    publish_scaled(begin(), end());
}

bool analog_input::conversion::same_as(const conversion& other) const
{
    const auto bits = [](double v) {
        return std::bit_cast<quint64>(v);
    };
    return bits(sensitivity) == bits(other.sensitivity) && bits(gain) == bits(other.gain) &&
           bits(scale) == bits(other.scale) && bits(offset) == bits(other.offset) &&
           inverting == other.inverting;
}

analog_input::conversion analog_input::conversion_parameters() const
{
    return conversion{sensitivity(), gain(), scale(), offset(), is_inverting()};
}

void analog_input::convert_values(const conversion& p, const double* in, int n, int stride, double* out)
{
    const double sens = p.sensitivity;
    const double gain = p.gain;
    const double s = p.scale;
    const double shift = p.offset / s;
    const bool inverting = p.inverting;
    // The division order (first by the sensitivity, then by the gain) is
    // part of the result and kept as such. The channel's scale is applied in
    // the same pass, as the publishing step would apply it: one
    // multiplication of the converted value, none for a scale of 1.
    const auto choose_gain = [&](auto by_sensitivity) {
        const auto run = [&](auto by_gain) {
            if (s != 1.0) {
                if (inverting)
                    convert<true, true>(in, out, n, stride, by_sensitivity, by_gain, shift, s);
                else
                    convert<false, true>(in, out, n, stride, by_sensitivity, by_gain, shift, s);
            } else {
                if (inverting)
                    convert<true, false>(in, out, n, stride, by_sensitivity, by_gain, shift, s);
                else
                    convert<false, false>(in, out, n, stride, by_sensitivity, by_gain, shift, s);
            }
        };
        if (double r = 0; exact_reciprocal(gain, r))
            run(multiply{r});
        else
            run(divide{gain});
    };
    if (double r = 0; exact_reciprocal(sens, r))
        choose_gain(multiply{r});
    else
        choose_gain(divide{sens});
}

void analog_input::publish_converted(std::vector<double>& converted)
{
    std::vector<double>::swap(converted);
    publish_scaled(begin(), end());
}

void analog_input::feed_children(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    // As the base feeds them, by position, ordinary children first; the
    // offset directly followed by the mean (as they are made) goes through
    // the shared pass where it can.
    const QList<kvr::data_model_node*>& ordinary = children_list();
    for (qsizetype i = 0; i < ordinary.size(); ++i)
        feed_child(ordinary.at(i), first, last);
    const QList<kvr::data_model_node*>& hidden = hidden_children_list();
    for (qsizetype i = 0; i < hidden.size(); ++i) {
        kvr::data_model_node* c = hidden.at(i);
        if (c == m_offset_statistic && i + 1 < hidden.size() && hidden.at(i + 1) == m_mean_statistic &&
            kvr::math::moving::offset::feed_with_mean(*m_offset_statistic, *m_mean_statistic, first, last)) {
            ++i;
            continue;
        }
        feed_child(c, first, last);
    }
}

void analog_input::offset_to_zero()
{
    // The mean statistic's block is written by the delivering thread.
    double mean = 0;
    {
        kvr::analog_data::device_lock lock(this);
        if (!m_mean_statistic || m_mean_statistic->empty())
            return;
        mean = m_mean_statistic->back();
    }
    set_offset(offset() + mean);
}

double analog_input::get_clbr_constant() const
{
    // Without a measure, or against a reference that cannot be divided by,
    // there is no constant to offer.
    if (!m_rms || !(m_clbr_value > 0))
        return 0.0;
    return m_rms->get_value() / m_clbr_value;
}

void analog_input::send_clbr_constant()
{
    // A window finished just before calibration was switched off may still
    // arrive queued; it no longer describes a running calibration.
    if (!m_rms)
        return;
    emit clbr_constant_changed(QStringLiteral("clbr_const"), QVariant(get_clbr_constant()));
}

void analog_input::start_calibration()
{
    if (m_rms)
        return;
    // The measure connects its intake in its base constructor: build it under
    // the lock so that the delivering thread never feeds a half-built object.
    kvr::analog_data::device_lock lock(this);
    m_rms = new kvr::math::instant::rms(this, QJsonObject{{QStringLiteral("time"), 1}});
    m_rms_changed =
        connect(m_rms, &kvr::math::instant::value::changed, this, &analog_input::send_clbr_constant);
}

void analog_input::stop_calibration()
{
    if (!m_rms)
        return;
    // Under the lock no block is in the measure while it is cut off and
    // deleted.
    kvr::analog_data::device_lock lock(this);
    disconnect(m_rms_changed);
    m_rms_changed = QMetaObject::Connection();
    delete m_rms;
    m_rms = nullptr;
}

void analog_input::add_calibration_settings(QJsonObject& settings) const
{
    const bool on = m_rms != nullptr;
    settings.insert(QStringLiteral("50_clbr"), setting_entry::check(on, tr("Clbr")));
    if (!on)
        return;
    settings.insert(QStringLiteral("51_clbr_action"),
                    setting_entry::number(m_clbr_value, 1e-06, 1000000, tr("Clbr action")));
    settings.insert(QStringLiteral("52_clbr_const"),
                    setting_entry::applied_number(get_clbr_constant(), tr("Clbr constant")));
}

bool analog_input::set_calibration_parameter(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("clbr")) {
        if (value.toBool())
            start_calibration();
        else
            stop_calibration();
    } else if (name == QLatin1String("clbr_action")) {
        m_clbr_value = value.toDouble();
        qDebug().noquote() << "calibration reference value" << m_clbr_value;
    } else if (name == QLatin1String("clbr_const")) {
        // Text that is no number changes nothing (factor 1). A factor that is
        // not a positive finite number would poison every later sample.
        bool ok = false;
        double factor = value.toDouble(&ok);
        if (!ok)
            factor = 1.0;
        if (!(factor > 0) || !std::isfinite(factor)) {
            kvr::logger::warning(QStringLiteral("adc"),
                                 QStringLiteral("calibration constant %1 refused for input %2")
                                     .arg(number_text(factor), this->name()));
            return true;
        }
        // Written as is: no notification and no 1e-9 comparison.
        m_sensitivity.store(sensitivity() * factor, std::memory_order_relaxed);
    } else {
        return false;
    }
    return true;
}

QJsonObject analog_input::settings() const
{
    QJsonObject s = kvr::analog_data::settings();
    QString sensitivity_label = tr("Sensitivity");
    if (const QString u = unit(); !u.isEmpty())
        sensitivity_label += QStringLiteral(" (") + tr("V") + QLatin1Char('/') + u + QLatin1Char(')');
    s.insert(QStringLiteral("20_sensitivity"),
             setting_entry::number(sensitivity(), 1e-06, 1000000, 6, sensitivity_label));
    s.insert(QStringLiteral("21_gain"), setting_entry::number(gain(), 1e-06, 1000000, 6, tr("Gain")));
    s.insert(QStringLiteral("22_offset"),
             setting_entry::number(offset(), -1000000, 1000000, 6, tr("Offset")));
    s.insert(QStringLiteral("23_reference"),
             setting_entry::number(reference(), 1e-09, 1000000, 9, tr("Reference")));
    s.insert(QStringLiteral("24_inverse"), setting_entry::check(is_inverting(), tr("Inverse")));
    if (m_coupling_capable) {
        QJsonArray items{QStringLiteral("AC/DC"), QStringLiteral("AC")};
        if (m_iepe_capable)
            items.append(QStringLiteral("IEPE"));
        s.insert(QStringLiteral("26_coupling"),
                 setting_entry::choice(m_iepe ? 2 : (m_coupling ? 1 : 0), items, tr("Mode")));
    } else if (m_iepe_capable) {
        s.insert(QStringLiteral("25_iepe"), setting_entry::check(m_iepe, tr("IEPE")));
    }
    if (m_calibration_offered)
        add_calibration_settings(s);
    return s;
}

bool analog_input::set_parameter(const QString& name, const QVariant& value)
{
    if (kvr::analog_data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("sensitivity")) {
        set_sensitivity(value.toDouble());
    } else if (name == QLatin1String("gain")) {
        set_gain(value.toDouble());
    } else if (name == QLatin1String("offset")) {
        set_offset(value.toDouble());
    } else if (name == QLatin1String("reference")) {
        set_reference(value.toDouble());
    } else if (name == QLatin1String("inverse")) {
        set_inverting(value.toBool());
    } else if (name == QLatin1String("iepe")) {
        set_iepe(value.toBool());
    } else if (name == QLatin1String("coupling")) {
        // IEPE needs AC coupling; leaving IEPE switches the supply off.
        if (value.toInt() == 2)
            set_mode(true, true);
        else
            set_mode(false, value.toBool());
    } else {
        return set_calibration_parameter(name, value);
    }
    return true;
}

void analog_input::save(QDomElement& element)
{
    element.setAttribute(QStringLiteral("sensitivity"), number_text(sensitivity()));
    element.setAttribute(QStringLiteral("gain"), number_text(gain()));
    element.setAttribute(QStringLiteral("offset"), number_text(offset()));
    element.setAttribute(QStringLiteral("reference"), number_text(reference()));
    element.setAttribute(QStringLiteral("is_inverting"), is_inverting() ? 1 : 0);
    element.setAttribute(QStringLiteral("is_couping"), m_coupling ? 1 : 0);
    element.setAttribute(QStringLiteral("is_iepe"), m_iepe ? 1 : 0);
    kvr::analog_data::save(element);
}

void analog_input::load(const QDomElement& element)
{
    // Stored as they are: no comparison, no notifications.
    m_sensitivity.store(read_double(element, QStringLiteral("sensitivity"), 1.0), std::memory_order_relaxed);
    m_gain.store(read_double(element, QStringLiteral("gain"), 1.0), std::memory_order_relaxed);
    m_offset.store(read_double(element, QStringLiteral("offset"), 0.0), std::memory_order_relaxed);
    m_reference.store(read_double(element, QStringLiteral("reference"), 1.0), std::memory_order_relaxed);
    m_inverting.store(read_flag(element, QStringLiteral("is_inverting")), std::memory_order_relaxed);
    m_coupling = read_flag(element, QStringLiteral("is_couping"));
    m_iepe = read_flag(element, QStringLiteral("is_iepe"));
    kvr::analog_data::load(element);
}

void analog_input::get_state(QJsonObject& state)
{
    state.insert(QStringLiteral("sensitivity"), sensitivity());
    state.insert(QStringLiteral("gain"), gain());
    state.insert(QStringLiteral("offset"), offset());
    state.insert(QStringLiteral("reference"), reference());
    state.insert(QStringLiteral("is_inverting"), is_inverting());
    state.insert(QStringLiteral("is_couping"), m_coupling);
    state.insert(QStringLiteral("is_iepe"), m_iepe);
    kvr::analog_data::get_state(state);
}

} // namespace kvr::hw
