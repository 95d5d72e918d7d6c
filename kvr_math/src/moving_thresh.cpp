/*
 * Counts the window's samples at or above a level and gives 1 only while the count equals
 * values_size(). After each added sample the new state is compared with m_triggered, and announce
 * emits triggered when they differ. A new level goes through reset_time, because samples counted
 * against the old one would no longer match.
 */
#include "kvr_math/moving_thresh.h"

#include "kvr_core/setting_entry.h"

#include <QJsonObject>

#include <cmath>
#include <typeinfo>

namespace kvr::math::moving {

thresh::thresh(kvr::analog_data* parent, bool hidden) : data(parent, hidden)
{
    set_name(tr("threshold"));
}

thresh::thresh(double rate) : data(rate)
{
    set_name(tr("threshold"));
}

thresh::~thresh()
{
    prepare_deleting();
}

double thresh::level() const
{
    return m_level;
}

double thresh::get_value() const
{
    return m_at_or_above == values_size() ? 1.0 : 0.0;
}

void thresh::remove_value(double value)
{
    // Mirrors the test in add_value, so a sample leaves the count only if it could have entered
    // it; the guard stops at zero.
    if (value >= m_level && m_at_or_above > 0)
        --m_at_or_above;
}

void thresh::add_value(double value)
{
    if (value >= m_level)
        ++m_at_or_above;
    // Compared here and not in remove_value, so trading one high sample for another emits nothing.
    const bool state = m_at_or_above == values_size();
    if (state != m_triggered)
        announce(state);
}

void thresh::announce(bool state)
{
    const quint64 c = sample_counter();
    m_triggered = state;
    // A rising state is dated back to the start of the window: with 5 places and the counter at
    // 104 it reports 100.
    emit triggered(state, state ? c - quint64(values_size() - 1) : c);
}

void thresh::process(double* first, double* last)
{
    if (typeid(*this) != typeid(thresh)) {
        data::process(first, last);
        return;
    }
    // The count and the level in registers; a receiver of triggered may
    // change the level (which resets the window), so both are taken again
    // after each announcement.
    int at = m_at_or_above;
    double level = m_level;
    // The single & evaluates both comparisons without a branch and yields the 0 or 1 to subtract.
    run(
        first, last, [&](double x) { at -= int((x >= level) & (at > 0)); },
        [&](double x) {
            at += int(x >= level);
            const bool state = at == values_size();
            if (state != m_triggered) {
                // The member must be current before the signal, since a receiver's reset writes to
                // it and it is read back afterwards.
                m_at_or_above = at;
                announce(state);
                at = m_at_or_above;
                level = m_level;
            }
        },
        [&] { return at == values_size() ? 1.0 : 0.0; });
    m_at_or_above = at;
}

void thresh::reset_time()
{
    m_at_or_above = 0;
    if (m_triggered) {
        // The flag falls before the signal, so a receiver that resets again does not emit twice.
        m_triggered = false;
        emit triggered(false, sample_counter());
    }
    data::reset_time();
}

void thresh::set_level(double value)
{
    // The negated comparison also turns away NaN; a change of at most 1e-9 keeps the window.
    if (!(std::abs(m_level - value) > 1e-9))
        return;
    device_lock lock(this);
    m_level = value;
    reset_time();
    // Released first so that receivers of level_changed do not run under this lock.
    lock.unlock();
    emit level_changed();
}

void thresh::save(QDomElement& element)
{
    data::save(element);
    element.setAttribute(QStringLiteral("level"), QString::number(level(), 'g', 17));
}

void thresh::load(const QDomElement& element)
{
    data::load(element);
    // A missing attribute means level 1, not the current level.
    set_level(element.attribute(QStringLiteral("level"), QStringLiteral("1")).toDouble());
}

QJsonObject thresh::settings() const
{
    QJsonObject s = data::settings();
    s.insert(QStringLiteral("30_level"), setting_entry::number(level(), -1000000, 1000000, 3, tr("level")));
    return s;
}

bool thresh::set_parameter(const QString& name, const QVariant& value)
{
    if (data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("level")) {
        set_level(value.toDouble());
        return true;
    }
    return false;
}

bool thresh::apply_member(const QString& key, const QJsonValue& value)
{
    if (key == QLatin1String("level")) {
        set_level(value.toDouble(1.0));
        return true;
    }
    return data::apply_member(key, value);
}

} // namespace kvr::math::moving
