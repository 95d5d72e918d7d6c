#include "kvr_hw/analog_input.h"

#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>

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

} // namespace

analog_input::analog_input(QString name, bool iepe_capable, bool coupling_capable, kvr::device* device)
    : kvr::analog_data(static_cast<kvr::data_model_node*>(device), false), m_iepe_capable(iepe_capable),
      m_coupling_capable(coupling_capable)
{
    set_name(std::move(name));
    m_reference.store(1.0 / sensitivity(), std::memory_order_relaxed);
}

analog_input::~analog_input()
{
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
    const double sens = sensitivity();
    const double gain = this->gain();
    const double shift = offset() / scale();
    const bool inverting = is_inverting();
    if (!values || stride < 1 || index < 0 || index >= count) {
        clear();
    } else {
        const int n = (count - index + stride - 1) / stride;
        resize(size_t(n));
        double* out = data();
        const double* in = values + index;
        // The division order (first by the sensitivity, then by the gain) is
        // part of the result and kept as such.
        if (inverting)
            for (int k = 0; k < n; ++k, in += stride)
                out[k] = -*in / sens / gain - shift;
        else
            for (int k = 0; k < n; ++k, in += stride)
                out[k] = *in / sens / gain - shift;
    }
    kvr::analog_data::set_data(begin(), end());
}

void analog_input::offset_to_zero()
{
    // Zeroing needs the moving mean of the published samples, which comes with
    // calibration; without it there is nothing to add.
}

double analog_input::get_clbr_constant() const
{
    // 0 while no RMS measure runs.
    return 0.0;
}

void analog_input::send_clbr_constant()
{
    emit clbr_constant_changed(QStringLiteral("clbr_const"), QVariant(get_clbr_constant()));
}

void analog_input::add_calibration_settings(QJsonObject& settings) const
{
    // Calibration entries need the window RMS of the analysis library; until
    // it measures here the input shows none.
    Q_UNUSED(settings);
}

bool analog_input::set_calibration_parameter(const QString& name, const QVariant& value)
{
    Q_UNUSED(name);
    Q_UNUSED(value);
    return false;
}

QJsonObject analog_input::settings() const
{
    QJsonObject s = kvr::analog_data::settings();
    QString sensitivity_label = tr("Sensitivity");
    if (const QString u = unit(); !u.isEmpty())
        sensitivity_label += QStringLiteral(" (") + tr("V") + QLatin1Char('/') + u + QLatin1Char(')');
    s.insert(QStringLiteral("20_sensitivity"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                           {QStringLiteral("value"), sensitivity()},
                                                           {QStringLiteral("min"), 1e-06},
                                                           {QStringLiteral("max"), 1000000},
                                                           {QStringLiteral("prec"), 6},
                                                           {QStringLiteral("label"), sensitivity_label}});
    s.insert(QStringLiteral("21_gain"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                    {QStringLiteral("value"), gain()},
                                                    {QStringLiteral("min"), 1e-06},
                                                    {QStringLiteral("max"), 1000000},
                                                    {QStringLiteral("prec"), 6},
                                                    {QStringLiteral("label"), tr("Gain")}});
    s.insert(QStringLiteral("22_offset"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                      {QStringLiteral("value"), offset()},
                                                      {QStringLiteral("min"), -1000000},
                                                      {QStringLiteral("max"), 1000000},
                                                      {QStringLiteral("prec"), 6},
                                                      {QStringLiteral("label"), tr("Offset")}});
    s.insert(QStringLiteral("23_reference"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                         {QStringLiteral("value"), reference()},
                                                         {QStringLiteral("min"), 1e-09},
                                                         {QStringLiteral("max"), 1000000},
                                                         {QStringLiteral("prec"), 9},
                                                         {QStringLiteral("label"), tr("Reference")}});
    s.insert(QStringLiteral("24_inverse"), QJsonObject{{QStringLiteral("type"), QStringLiteral("checkbox")},
                                                       {QStringLiteral("value"), is_inverting()},
                                                       {QStringLiteral("label"), tr("Inverse")}});
    if (m_coupling_capable) {
        QJsonArray items{QStringLiteral("AC/DC"), QStringLiteral("AC")};
        if (m_iepe_capable)
            items.append(QStringLiteral("IEPE"));
        s.insert(QStringLiteral("26_coupling"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("combobox")},
                             {QStringLiteral("value"), m_iepe ? 2 : (m_coupling ? 1 : 0)},
                             {QStringLiteral("label"), tr("Mode")},
                             {QStringLiteral("items"), items}});
    } else if (m_iepe_capable) {
        s.insert(QStringLiteral("25_iepe"), QJsonObject{{QStringLiteral("type"), QStringLiteral("checkbox")},
                                                        {QStringLiteral("value"), m_iepe},
                                                        {QStringLiteral("label"), tr("IEPE")}});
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
