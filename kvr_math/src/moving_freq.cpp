/*
 * Estimates how often the signal crosses a level inside the moving window, as a frequency in terms
 * of the channel's rate. The level is a fixed number or, while the stored level is infinity, the
 * midpoint between the window's maximum and minimum that the base class tracks. Samples enter and
 * leave the crossing detector together with those extremes, either one by one or in a block loop
 * on local copies of the extremes' state. A new level or a window reset restarts the detector and
 * drops the recorded crossings.
 */
#include "kvr_math/moving_freq.h"

#include "kvr_core/setting_entry.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <typeinfo>

namespace kvr::math::moving {

namespace {

// As a level, infinity stands for "automatic": the midpoint of the window is used instead.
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
    // The base class destructors call this again, so it runs several times for one object.
    prepare_deleting();
}

double freq::get_value() const
{
    return crossing_frequency(get_rate());
}

void freq::add_value(double value)
{
    // The extremes take the sample first, so that an automatic level already includes it.
    offset::add_value(value);
    // The level is only needed from the second sample on.
    if (m_detector != 0)
        crossing_add(value, dc() == infinity ? offset::get_value() : dc());
    else
        crossing_add(value, 0.0);
}

void freq::remove_value(double value)
{
    offset::remove_value(value);
    // The leaving sample's detector index; none while the detector has counted
    // less than a window (it restarted with a full ring).
    crossing_remove();
}

void freq::process(double* first, double* last)
{
    // A derived class may override the per-sample methods, so it gets the generic loop that calls
    // them virtually.
    if (typeid(*this) != typeid(freq)) {
        data::process(first, last);
        return;
    }
    run_crossings<false>(first, last);
}

void freq::run_crossings(double* first, double* last, bool period)
{
    if (period)
        run_crossings<true>(first, last);
    else
        run_crossings<false>(first, last);
}

template <bool Period>
void freq::run_crossings(double* first, double* last)
{
    // The rate is looked up once, and again after a window reset.
    quint64 epoch = window_epoch();
    double rate = get_rate();
    // The extremes' states live in locals during the loop and are stored back after it.
    auto high = m_high.state();
    auto low = m_low.state();
    run(
        first, last,
        [this](double x) {
            range_remove(x);
            crossing_remove();
        },
        [&](double x) {
            // Both extremes must be stepped before the automatic level is formed from them below.
            step(m_low, low, x);
            step(m_high, high, x);
            if (x > m_extremum)
                announce_in_block(x, high, low);
            if (m_detector != 0) {
                const double level = dc();
                crossing_add(x, level == infinity ? (high.value + low.value) * 0.5 : level);
            } else {
                crossing_add(x, 0.0);
            }
        },
        [&] {
            // A window reset during the block changes the epoch, and the rate may have changed
            // with it.
            if (window_epoch() != epoch) {
                epoch = window_epoch();
                rate = get_rate();
            }
            const double f = crossing_frequency(rate);
            // The period is the reciprocal, so 50 gives 0.02; no frequency gives 0 rather than a
            // division by zero.
            if constexpr (Period)
                return f != 0 ? 1.0 / f : 0.0;
            else
                return f;
        });
    m_high.set_state(high);
    m_low.set_state(low);
}

void freq::reset_time()
{
    m_detector = 0;
    m_crossings.clear();
    // The base call sets the new window length, so the crossings can be trimmed only after it.
    offset::reset_time();
    m_crossings.trim(std::size_t(values_size()));
}

void freq::set_dc(double value)
{
    device_lock lock(this);
    const double old = dc();
    // Infinity equals infinity, so choosing the automatic level twice changes nothing; a NaN
    // always counts as a change.
    if (value != old || std::isnan(value) || std::isnan(old)) {
        m_dc.store(value, std::memory_order_relaxed);
        // Crossings found against the old level mean nothing for the new one. The ring keeps its
        // samples, so the detector then counts fewer than the window holds.
        m_detector = 0;
        m_crossings.clear();
        // Slots connected to the signal run without this lock.
        lock.unlock();
        emit dc_changed();
    }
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
    // A missing or unreadable attribute selects the automatic level.
    set_dc(ok ? value : infinity);
}

QJsonObject freq::settings() const
{
    QJsonObject s = offset::settings();
    const bool automatic = dc() == infinity;
    s.insert(QStringLiteral("30_dc_type"),
             setting_entry::choice(automatic ? 0 : 1, QJsonArray{tr("Offset"), tr("Value")}, tr("DC type")));
    if (!automatic)
        s.insert(QStringLiteral("31_dc"), setting_entry::number(dc(), -1000000, 1000000, 3, tr("DC")));
    return s;
}

bool freq::set_parameter(const QString& name, const QVariant& value)
{
    if (offset::set_parameter(name, value))
        return true;
    if (name == QLatin1String("dc_type")) {
        // Choosing a fixed level starts it at 0; the number itself is set through "dc".
        set_dc(value.toInt() != 0 ? 0.0 : infinity);
        return true;
    }
    if (name == QLatin1String("dc")) {
        set_dc(value.toDouble());
        return true;
    }
    return false;
}

bool freq::apply_member(const QString& key, const QJsonValue& value)
{
    if (key == QLatin1String("dc")) {
        // A value that is not a JSON number, such as null, selects the automatic level.
        set_dc(value.toDouble(infinity));
        return true;
    }
    return offset::apply_member(key, value);
}

} // namespace kvr::math::moving
