/*
 * Cuts the sample stream of a source channel into windows and turns completed windows into
 * results. Blocks arrive through data_changed(), which copies them into a ring and, when the write
 * position comes back to zero, calls calculate(), appends get_value() to the list of recent
 * results and emits changed. Derived kinds take part through the hooks around the copy, so they
 * can keep running sums. Starting, stopping and resizing take the source's device lock, while the
 * result list has its own mutex.
 */
#include "kvr_math/instant_value.h"

#include "sample_copy.h"

#include <kvr_core/device.h>

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

namespace kvr::math::instant {

namespace {

constexpr double two_pow_63 = 9223372036854775808.0;

// rate x seconds as a sample count, or false when it is no usable count.
bool samples_for(double rate, double seconds, qint64& count)
{
    if (!std::isfinite(rate) || !(rate > 0))
        return false;
    // Only the upper end of the product is bounded here, so callers test for a negative time
    // themselves. A rate of 10 and 0.25 seconds give 2.5, which llround turns into 3.
    const double p = rate * seconds;
    if (!std::isfinite(p) || !(p < two_pow_63))
        return false;
    count = std::llround(p);
    return true;
}

} // namespace

value::capture_device_lock::capture_device_lock(const kvr::analog_data* channel) : device_hold(channel) {}

value::value(kvr::analog_data* source, const QJsonObject& config) : m_source(source)
{
    m_name = config.value(QStringLiteral("name")).toString();
    double t = config.value(QStringLiteral("time")).toDouble(0.1);
    if (!(t > 0))
        t = 0.1;
    // A negative count would keep every value: it counts as 1, like 0.
    const int avg = config.value(QStringLiteral("avg")).toInt(1);
    m_avg_cnt.store(avg < 1 ? 1u : unsigned(avg), std::memory_order_relaxed);
    m_running.store(config.value(QStringLiteral("start")).toBool(true), std::memory_order_relaxed);
    m_single_shot = config.value(QStringLiteral("single_shot")).toBool(false);
    const double delay = config.value(QStringLiteral("delay")).toDouble(0);
    qint64 count = 0;
    if (source && delay >= 0 && samples_for(source->get_rate(), delay, count))
        m_delay = count;

    // A window too long for a 32-bit count falls back to the default time.
    if (!rebuild_window(t) && !rebuild_window(0.1))
        rebuild_window(0);

    if (source) {
        connect_source();
        connect(source, &kvr::data_model_node::deleting, this, &value::disconnect_from_ad);
    }
}

value::~value()
{
    prepare_deleting();
}

void value::prepare_deleting()
{
    // Derived destructors such as that of var call this before their own members go, and ~value()
    // calls it again; the flag makes the second call do nothing.
    if (m_prepared)
        return;
    m_prepared = true;
    // Once the intake is disconnected under the lock, no block in flight in
    // another thread can reach this object any more.
    capture_device_lock lock(m_source.data());
    m_running.store(false, std::memory_order_relaxed);
    disconnect_source();
}

void value::connect_source()
{
    // The direct connection runs data_changed() in the thread that emits, before the emit returns,
    // as the samples are read straight from the source's buffer.
    if (kvr::analog_data* src = m_source.data())
        m_intake =
            connect(src, &kvr::analog_data::data_changed, this, &value::data_changed, Qt::DirectConnection);
}

void value::disconnect_source()
{
    if (m_intake)
        disconnect(m_intake);
    m_intake = QMetaObject::Connection();
}

void value::disconnect_from_ad()
{
    capture_device_lock lock(m_source.data());
    disconnect_source();
    m_source = nullptr;
}

// ---- window

bool value::rebuild_window(double t)
{
    const kvr::analog_data* src = m_source.data();
    const double rate = src ? src->get_rate() : 0.0;
    const double n = std::round(rate * t);
    int length = 0;
    double seconds = t;
    // The window has at least ten samples, and the time is then corrected to match: at a rate of
    // 1000, 0.1 s gives 100 samples, while 0.004 s gives 4, raised to 10 and stored as 0.01 s.
    if (std::isnan(n) || n < 10) {
        length = 10;
        seconds = 10.0 / rate;
    } else if (n > double(INT_MAX)) {
        return false;
    } else {
        length = int(n);
    }
    // The new ring is built aside and swapped in, so a failed allocation leaves the old window,
    // time and position untouched.
    std::vector<double> ring;
    try {
        ring.assign(std::size_t(length), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_window.swap(ring);
    m_time.store(seconds, std::memory_order_relaxed);
    m_write.store(0, std::memory_order_relaxed);
    m_value.store(0, std::memory_order_relaxed);
    {
        QMutexLocker locker(&m_values_mutex);
        m_values.clear();
    }
    ++m_generation;
    return true;
}

void value::set_time(double value)
{
    kvr::analog_data* src = m_source.data();
    if (!src)
        return;
    const double before = time();
    {
        capture_device_lock lock(src);
        if (!rebuild_window(value))
            return;
        // The ring now holds zeros, so the overload without arguments lets derived kinds clear
        // their sums to match.
        set_time();
    }
    if (std::abs(time() - before) > 1e-15)
        emit time_changed();
}

int value::window_size() const
{
    return int(m_window.size());
}

// ---- intake

void value::data_changed()
{
    kvr::analog_data* src = m_source.data();
    if (!is_running() || !src || src->empty() || m_window.empty())
        return;
    std::size_t i = 0;
    const std::size_t block = src->size();
    // A delay may span several blocks: 2500 samples against blocks of 1000 drop two whole blocks
    // and start at sample 500 of the third.
    if (m_delay >= qint64(block)) {
        m_delay -= qint64(block);
        return;
    }
    i = std::size_t(m_delay);
    m_delay = 0;

    // Source, window and running flag are read anew on each pass, because calculate() or a slot of
    // changed may have altered them.
    while (is_running()) {
        src = m_source.data();
        if (!src || i >= src->size() || m_window.empty())
            break;
        const std::size_t n = m_window.size();
        const std::size_t pos = std::size_t(write_position());
        // A piece ends at the block's or the ring's end, whichever comes first, so a copy does not
        // wrap. With 100 slots, position 80 and a block of 50, it copies 20, calculates, then
        // copies 30.
        const std::size_t h = std::min(src->size() - i, n - pos);
        const iterator first = m_window.begin() + std::ptrdiff_t(pos);
        const iterator last = first + std::ptrdiff_t(h);
        // This must come before the copy, while the range still holds the old samples that a
        // running sum has to give up.
        before_copying_data(first, last);
        const std::size_t next = (pos + h) % n;
        detail::copy_samples(src->std::vector<double>::data() + i, h, std::to_address(first));
        m_write.store(int(next), std::memory_order_relaxed);
        after_copying_data(first, last);
        i += h;
        if (next != 0)
            continue;

        const quint64 generation = m_generation;
        calculate();
        // A kind may have rebuilt the window in calculate: that window's
        // value is void.
        if (generation != m_generation)
            continue;
        const double v = get_value();
        {
            QMutexLocker locker(&m_values_mutex);
            m_values.append(v);
            const qsizetype keep = qsizetype(avg_cnt());
            if (m_single_shot && m_values.size() == keep)
                m_running.store(false, std::memory_order_relaxed);
            else
                while (m_values.size() > keep)
                    m_values.removeFirst();
        }
        // Emitted after the mutex is released, so a directly connected slot can call values() or
        // avg_value() without blocking itself.
        emit changed(v);
        if (!is_running()) {
            emit finished();
            break;
        }
    }
}

void value::before_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void value::after_copying_data(iterator first, iterator last)
{
    Q_UNUSED(first);
    Q_UNUSED(last);
}

void value::set_time() {}

void value::starting() {}

void value::stopping() {}

// ---- start and stop

bool value::start()
{
    // A negative delay leaves m_delay alone, so a delay still pending from the configuration stays
    // in force.
    return start(-1);
}

bool value::start(double delay)
{
    kvr::analog_data* src = m_source.data();
    if (!src || !std::isfinite(delay))
        return false;
    capture_device_lock lock(src);
    if (is_running() || m_window.empty())
        return false;
    if (delay >= 0) {
        qint64 count = 0;
        if (!samples_for(src->get_rate(), delay, count))
            return false;
        m_delay = count;
    }
    {
        QMutexLocker locker(&m_values_mutex);
        m_values.clear();
    }
    // Only the position returns to zero. The old samples stay in the ring, and var relies on that,
    // since it subtracts them from its sums as they are overwritten.
    m_write.store(0, std::memory_order_relaxed);
    m_value.store(0, std::memory_order_relaxed);
    m_start_delay = delay;
    m_running.store(true, std::memory_order_relaxed);
    starting();
    return true;
}

bool value::start_group(QList<kvr::math::instant::value*> measures, double delay)
{
    if (measures.isEmpty() || !measures.first() || !measures.first()->source())
        return false;
    kvr::analog_data* first_source = measures.first()->source();
    auto* dev = qobject_cast<kvr::device*>(first_source->root());
    if (!dev)
        return false;

    capture_device_lock lock(first_source);
    const value* head = measures.first();
    const double rate = first_source->get_rate();
    qint64 count = 0;
    if (!(delay >= 0) || !samples_for(rate, delay, count))
        return false;
    // The whole list is checked before the first start, so a refusal starts none of them. Equal
    // rates, window lengths and result counts let the members finish their windows together; a
    // duplicate would be refused by its second start().
    for (qsizetype i = 0; i < measures.size(); ++i) {
        const value* m = measures.at(i);
        if (!m || !m->source() || m->source()->root() != dev || m->source()->get_rate() != rate ||
            m->is_running() || m->m_window.empty() || m->m_window.size() != head->m_window.size() ||
            m->avg_cnt() != head->avg_cnt() || m->m_single_shot != head->m_single_shot)
            return false;
        for (qsizetype j = 0; j < i; ++j)
            if (measures.at(j) == m)
                return false;
    }
    // Still under the lock: no block reaches any of them in between.
    for (value* m : std::as_const(measures))
        m->start(delay);
    return true;
}

void value::stop_acq()
{
    capture_device_lock lock(m_source.data());
    m_running.store(false, std::memory_order_relaxed);
    stopping();
}

void value::stop()
{
    stop_acq();
}

// ---- properties

void value::set_name(QString value)
{
    if (value == m_name)
        return;
    m_name = std::move(value);
    emit name_changed();
}

QString value::name() const
{
    return m_name;
}

void value::set_avg_cnt(unsigned value)
{
    if (value == avg_cnt())
        return;
    m_avg_cnt.store(value, std::memory_order_relaxed);
    emit avg_cnt_changed();
}

double value::avg_value() const
{
    QMutexLocker locker(&m_values_mutex);
    if (m_values.isEmpty())
        return 0.0;
    double s = 0;
    for (double v : m_values)
        s += v;
    return s / double(m_values.size());
}

QList<qreal> value::values() const
{
    QMutexLocker locker(&m_values_mutex);
    return m_values;
}

double value::push_recent(double v)
{
    QMutexLocker locker(&m_values_mutex);
    // With a count of 2 and the list 1, 3, pushing 5 leaves 3, 5 and returns 4.
    m_values.append(v);
    while (m_values.size() > qsizetype(avg_cnt()))
        m_values.removeFirst();
    double s = 0;
    for (double x : m_values)
        s += x;
    return m_values.isEmpty() ? 0.0 : s / double(m_values.size());
}

double value::acq_time() const
{
    return double(avg_cnt()) * time();
}

QJsonArray value::data() const
{
    capture_device_lock lock(m_source.data());
    QJsonArray a;
    // The array follows slot order, not time: once the ring has wrapped, the oldest sample sits at
    // the write position.
    for (double v : m_window)
        a.append(v);
    return a;
}

double value::dt() const
{
    const kvr::analog_data* src = m_source.data();
    return src ? 1.0 / src->get_rate() : 0.0;
}

double value::ptr() const
{
    return dt() * double(write_position());
}

} // namespace kvr::math::instant
