#include "kvr_math/moving_freq.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace kvr::math::moving {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

freq::freq(kvr::analog_data* parent, bool hidden) : offset(parent, hidden), m_dc(infinity)
{
    set_name(tr("frequency"));
}

freq::freq(double rate) : offset(rate), m_dc(infinity)
{
    set_name(tr("frequency"));
}

freq::~freq()
{
    prepare_deleting();
}

double freq::get_value() const
{
    const std::size_t k = m_crossings.size();
    if (k < 2)
        return 0.0;
    return get_rate() / double(m_crossings.back() - m_crossings.front()) * double(k - 1);
}

void freq::add_value(double value)
{
    offset::add_value(value);
    if (m_detector != 0) {
        const double level = dc() == infinity ? offset::get_value() : dc();
        if (m_previous <= level && value > level)
            m_crossings.push_back(m_detector);
    }
    m_previous = value;
    ++m_detector;
}

void freq::remove_value(double value)
{
    offset::remove_value(value);
    // The leaving sample's detector index; none while the detector has counted
    // less than a window (it restarted with a full ring).
    const quint64 length = quint64(values_size());
    if (m_detector >= length && !m_crossings.empty() && m_crossings.front() == m_detector - length)
        m_crossings.pop_front();
}

void freq::reset_time()
{
    m_detector = 0;
    m_crossings.clear();
    offset::reset_time();
    m_crossings.trim(std::size_t(values_size()));
}

void freq::set_dc(double value)
{
    lock_device();
    const double old = dc();
    if (value != old || std::isnan(value) || std::isnan(old)) {
        m_dc.store(value, std::memory_order_relaxed);
        m_detector = 0;
        m_crossings.clear();
        unlock_device();
        emit dc_changed();
        return;
    }
    unlock_device();
}

void freq::save(QDomElement& element)
{
    offset::save(element);
    element.setAttribute(QStringLiteral("dc"), QString::number(dc(), 'g', 17));
}

void freq::load(const QDomElement& element)
{
    offset::load(element);
    bool ok = false;
    const double value = element.attribute(QStringLiteral("dc"), QString()).toDouble(&ok);
    set_dc(ok ? value : infinity);
}

QJsonObject freq::settings() const
{
    QJsonObject s = offset::settings();
    const bool automatic = dc() == infinity;
    s.insert(QStringLiteral("30_dc_type"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("combobox")},
                         {QStringLiteral("value"), automatic ? 0 : 1},
                         {QStringLiteral("items"), QJsonArray{tr("Offset"), tr("Value")}},
                         {QStringLiteral("label"), tr("DC type")}});
    if (!automatic)
        s.insert(QStringLiteral("31_dc"), QJsonObject{{QStringLiteral("type"), QStringLiteral("double")},
                                                      {QStringLiteral("value"), dc()},
                                                      {QStringLiteral("min"), -1000000},
                                                      {QStringLiteral("max"), 1000000},
                                                      {QStringLiteral("prec"), 3},
                                                      {QStringLiteral("label"), tr("DC")}});
    return s;
}

bool freq::set_parameter(const QString& name, const QVariant& value)
{
    if (offset::set_parameter(name, value))
        return true;
    if (name == QLatin1String("dc_type")) {
        set_dc(value.toInt() != 0 ? 0.0 : infinity);
        return true;
    }
    if (name == QLatin1String("dc")) {
        set_dc(value.toDouble());
        return true;
    }
    return false;
}

} // namespace kvr::math::moving
