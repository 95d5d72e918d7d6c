#include "kvr_math/stage_filter.h"

#include "own_block.h"

#include <kvr_core/setting_entry.h>

#include <QCoreApplication>
#include <QDomElement>

#include <cmath>
#include <limits>

namespace kvr::math {

namespace {

// A stage count given as a number, truncated; 0 (which every setter ignores)
// for a value that is not a finite number inside the int range.
int taps_from_variant(const QVariant& value)
{
    const double v = std::trunc(value.toDouble());
    if (!std::isfinite(v) || v < double(std::numeric_limits<int>::min()) ||
        v > double(std::numeric_limits<int>::max()))
        return 0;
    return int(v);
}

// The time step of a block, or 0 when the rate is not positive and finite.
double time_step(double rate)
{
    return std::isfinite(rate) && rate > 0 ? 1.0 / rate : 0.0;
}

} // namespace

stage_filter::stage_filter(kvr::analog_data* source, bool hidden) : analog_data(source, hidden)
{
    if (source)
        init();
}

stage_filter::~stage_filter() = default;

void stage_filter::init()
{
    // The new state is allocated before and the old one freed after the hold
    // of the device lock, which covers only the exchange.
    std::vector<double> fresh(std::size_t(taps()), 0.0);
    device_lock lock(this);
    m_stages.swap(fresh);
}

void stage_filter::release_stages()
{
    device_lock lock(this);
    std::vector<double>().swap(m_stages);
}

bool stage_filter::change_taps(int value)
{
    if (value <= 0 || value > max_taps)
        return false;
    device_lock lock(this);
    if (value == taps())
        return false;
    m_taps.store(value, std::memory_order_relaxed);
    init();
    return true;
}

void stage_filter::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    std::vector<double>& block = *this;
    detail::copy_block(block, first, last);
    // Without a usable rate the block passes untouched: an infinite step
    // would leave NaN in an integrator's sums for good.
    if (const double dt = time_step(get_rate()); dt > 0 && !m_stages.empty())
        process(block.data(), block.size(), dt);
    analog_data::set_data(block.begin(), block.end());
}

void stage_filter::save(QDomElement& element)
{
    analog_data::save(element);
    element.setAttribute(QStringLiteral("taps"), QString::number(taps()));
}

void stage_filter::load(const QDomElement& element)
{
    analog_data::load(element);
    // "1" when missing; text that is not an int gives 0, which is ignored.
    set_taps(element.attribute(QStringLiteral("taps"), QStringLiteral("1")).toInt());
}

QJsonObject stage_filter::settings() const
{
    QJsonObject s = analog_data::settings();
    // The kind's class name is its translation context.
    s.insert(QStringLiteral("20_taps"),
             setting_entry::number(taps(), 1, max_taps, 0,
                                   QCoreApplication::translate(metaObject()->className(), "Taps")));
    return s;
}

bool stage_filter::set_parameter(const QString& name, const QVariant& value)
{
    if (analog_data::set_parameter(name, value))
        return true;
    if (name != QLatin1String("taps"))
        return false;
    set_taps(taps_from_variant(value));
    return true;
}

} // namespace kvr::math
