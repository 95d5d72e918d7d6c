#include "kvr_math/diff.h"

#include "own_block.h"
#include "stage_channel.h"

#include <QCoreApplication>

namespace kvr::math {

diff::diff(kvr::analog_data* source, bool hidden) : analog_data(source, hidden)
{
    if (!source)
        return;
    set_name(QCoreApplication::translate("kvr::math::diff", "differentiator"));
    init();
}

diff::~diff()
{
    device_lock lock(this);
    prepare_deleting();
    std::vector<double>().swap(m_stages);
}

void diff::init()
{
    detail::rebuild_stages(this, m_stages, taps());
}

void diff::set_taps(int value)
{
    if (value <= 0 || value > max_taps)
        return;
    {
        device_lock lock(this);
        if (value == taps())
            return;
        m_taps.store(value, std::memory_order_relaxed);
        init();
    }
    emit taps_changed();
}

void diff::process(double* data, std::size_t count, double dt)
{
    double* const s = m_stages.data();
    const std::size_t stages = m_stages.size();
    for (std::size_t i = 0; i < count; ++i) {
        double d = data[i];
        for (std::size_t n = 0; n < stages; ++n) {
            const double in = d;
            d -= s[n];
            s[n] = in;
        }
        data[i] = d / dt;
    }
}

void diff::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    std::vector<double>& block = *this;
    detail::copy_block(block, first, last);
    // Without a usable rate the block passes untouched.
    if (const double dt = detail::time_step(get_rate()); dt > 0 && !m_stages.empty())
        process(block.data(), block.size(), dt);
    analog_data::set_data(block.begin(), block.end());
}

void diff::save(QDomElement& element)
{
    analog_data::save(element);
    element.setAttribute(QStringLiteral("taps"), QString::number(taps()));
}

void diff::load(const QDomElement& element)
{
    analog_data::load(element);
    set_taps(detail::taps_attribute(element));
}

QJsonObject diff::settings() const
{
    QJsonObject s = analog_data::settings();
    s.insert(QStringLiteral("20_taps"),
             detail::taps_entry(taps(), QCoreApplication::translate("kvr::math::diff", "Taps")));
    return s;
}

bool diff::set_parameter(const QString& name, const QVariant& value)
{
    if (analog_data::set_parameter(name, value))
        return true;
    if (name != QLatin1String("taps"))
        return false;
    set_taps(detail::taps_from_variant(value));
    return true;
}

} // namespace kvr::math
