#include "kvr_math/moving_data.h"

#include "kvr_core/setting_entry.h"

#include "sample_copy.h"

#include <QDomElement>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

namespace kvr::math::moving {

data::data(kvr::analog_data* parent, bool hidden) : analog_data(parent, hidden)
{
    init_values_buffer();
}

data::data(double rate) : analog_data(rate)
{
    init_values_buffer();
}

data::~data()
{
    prepare_deleting();
}

double data::time() const
{
    return double(m_length) / get_rate();
}

void data::init_values_buffer()
{
    ++m_epoch;
    m_refused = false;
    m_values.clear();
    m_write = 0;
    double r = get_rate();
    if (!(r > 0) || !std::isfinite(r))
        r = 1;
    double t = m_time;
    if (!(t > 0) || !std::isfinite(t))
        t = 1;
    const double n = t * r;
    if (n < 1)
        m_length = 1;
    else if (n > double(max_window))
        m_length = max_window;
    else
        m_length = int(n + 0.5);
    m_time = double(m_length) / r;
    // The ring never grows past the window. Short windows are reserved at
    // once; long ones grow while they fill, so that a window of minutes costs
    // memory only once samples arrive. Storage of a much longer earlier window
    // is given back.
    if (m_values.capacity() > 2 * std::size_t(m_length) + 1024)
        std::vector<double>().swap(m_values);
    try {
        m_values.reserve(std::min(std::size_t(m_length), std::size_t(1) << 20));
    } catch (const std::bad_alloc&) {
        // The ring grows while it fills instead (or gives NaN if it cannot).
    }
}

bool data::grow_ring() noexcept
{
    if (m_refused)
        return false;
    const std::size_t length = std::size_t(m_length);
    const std::size_t capacity = m_values.capacity();
    try {
        m_values.reserve(std::min(length, std::max<std::size_t>(2 * capacity, 64)));
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    refuse_window();
    return false;
}

void data::refuse_window() noexcept
{
    m_refused = true;
    try {
        qWarning(
            "kvr::math::moving: no memory for the window of %d samples of \"%s\"; its output is NaN until "
            "the window is reset",
            m_length, qPrintable(name()));
    } catch (...) {
    }
}

void data::set_time(double seconds)
{
    seconds = std::abs(seconds);
    if (std::abs(seconds - m_time) <= 1e-9)
        return;
    device_lock lock(this);
    m_time = seconds;
    reset_time();
    lock.unlock();
    emit time_changed();
}

void data::reset_time()
{
    init_values_buffer();
}

void data::reset_state()
{
    ++m_epoch;
    m_values.clear();
    m_counter = 0;
    m_write = 0;
}

void data::reset()
{
    const device_lock lock(this);
    reset_state();
    reset_time();
}

double data::value_at(int i) const
{
    if (m_values.size() < std::size_t(m_length))
        return m_values[std::size_t(i)];
    return m_values[(std::size_t(m_write) + std::size_t(i)) % std::size_t(m_length)];
}

namespace {

// A block loop loads the ring a few samples ahead of the block sample it
// stores, and stores the ring where it loads the block.
bool loop_stalls(const double* ring_at, const double* block)
{
    const std::size_t p = detail::page_phase(block, ring_at);
    return p < 512 || p > 4096 - 512;
}

// The data thread's block in which a statistic runs when its own block lies
// badly for the ring's loop; placed anywhere within its 4 KiB of slack.
struct scratch_block
{
    static constexpr std::size_t slack = 512;
    std::vector<double> storage;
    bool busy = false;
};
thread_local scratch_block t_scratch;

} // namespace

void data::set_data(std::vector<double>::iterator first, std::vector<double>::iterator last)
{
    // The input normally belongs to the source; a range inside this channel's
    // own block is moved to its front instead of assigned from itself.
    const std::less<const double*> before;
    const double* p = std::to_address(first);
    const double* own_begin = std::vector<double>::data();
    const bool own = !empty() && !before(p, own_begin) && before(p, own_begin + size());
    if (own) {
        const auto n = last - first;
        std::copy(first, last, begin());
        resize(std::size_t(n));
        run_block(nullptr);
    } else {
        resize(std::size_t(last - first));
        run_block(p);
    }
    analog_data::set_data(begin(), end());
}

void data::run_block(const double* source)
{
    double* const block = std::vector<double>::data();
    const std::size_t n = size();
    double* at = block;
    // Where the ring's write position lies within a few samples of the own
    // block modulo 4 KiB, the loop's loads wait for its stores: the samples
    // then run in the thread's scratch block, placed apart from the ring.
    scratch_block& scratch = t_scratch;
    const double* ring_at =
        m_length > 0 && m_values.size() == std::size_t(m_length) ? m_values.data() + m_write : nullptr;
    if (n >= 256 && !scratch.busy && ring_at) {
        // Sized at the first block over a full ring, so that later blocks of
        // that length allocate nothing.
        if (scratch.storage.size() < n + scratch_block::slack) {
            try {
                scratch.storage.resize(n + scratch_block::slack);
            } catch (const std::bad_alloc&) {
                scratch.storage.clear();
            }
        }
        if (loop_stalls(ring_at, block) && scratch.storage.size() >= n + scratch_block::slack) {
            for (std::size_t k = 0; k < scratch_block::slack; k += 8) {
                double* const t = scratch.storage.data() + k;
                if (!loop_stalls(ring_at, t)) {
                    at = t;
                    break;
                }
            }
        }
    }
    if (source)
        detail::copy_samples(source, n, at);
    else if (at != block)
        detail::copy_samples(block, n, at);
    if (m_length == 0) {
        std::fill(at, at + n, 0.0);
    } else if (at == block) {
        process(block, block + n);
    } else {
        // A signal sent from the loop may feed another statistic on this
        // thread, which then keeps to its own block.
        scratch.busy = true;
        process(at, at + n);
        scratch.busy = false;
    }
    if (at != block)
        detail::copy_samples(at, n, block);
    note_kind_refusal();
}

void data::process(double* first, double* last)
{
    run(
        first, last, [this](double x) { remove_value(x); }, [this](double x) { add_value(x); },
        [this] { return get_value(); });
}

void data::update_rate()
{
    {
        device_lock lock(this);
        init_values_buffer();
        reset_time();
    }
    analog_data::update_rate();
}

void data::save(QDomElement& element)
{
    analog_data::save(element);
    element.setAttribute(QStringLiteral("time"), QString::number(time(), 'g', 17));
}

void data::load(const QDomElement& element)
{
    analog_data::load(element);
    set_time(element.attribute(QStringLiteral("time"), QStringLiteral("1")).toDouble());
}

QJsonObject data::settings() const
{
    QJsonObject s = analog_data::settings();
    s.insert(QStringLiteral("20_window"),
             setting_entry::number(time(), 0, 100, 6, tr("Window") + QStringLiteral(", ") + tr("sec")));
    return s;
}

bool data::set_parameter(const QString& name, const QVariant& value)
{
    if (analog_data::set_parameter(name, value))
        return true;
    if (name == QLatin1String("window")) {
        set_time(value.toDouble());
        return true;
    }
    return false;
}

QStringList data::apply(const QJsonObject& config)
{
    QStringList unknown;
    for (auto it = config.begin(); it != config.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("src"))
            continue;
        if (!apply_member(key, it.value()))
            unknown.append(key);
    }
    return unknown;
}

bool data::apply_member(const QString& key, const QJsonValue& value)
{
    if (key == QLatin1String("name"))
        set_name(value.toString());
    else if (key == QLatin1String("color"))
        set_color(value.toInt(1));
    else if (key == QLatin1String("time"))
        set_time(value.toDouble(1.0));
    else
        return false;
    return true;
}

} // namespace kvr::math::moving
