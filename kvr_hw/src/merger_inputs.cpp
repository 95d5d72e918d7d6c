/*
 * Merges the samples of several analog sources into one interleaved stream and passes it on as the
 * channels of its own device. Deliveries from the source devices store values in a ring in which
 * source i owns the slots i, i + n, i + 2n and so on. A worker thread takes out the frames that
 * are complete across the sources and pushes them on. The two sides meet in atomics: the ring, one
 * write index per source and one read index. start() sets these back while it holds the source
 * devices, then starts the thread.
 */
#include "kvr_hw/merger_inputs.h"

#include "kvr_hw/analog_input.h"
#include "kvr_hw/buffer.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>

#include <QtDebug>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>

namespace kvr::hw::merger {

namespace {

// Seconds per block of the merged channels.
constexpr double block_seconds = 10.0;

} // namespace

inputs::inputs(quint64 frames_to_send, QObject* parent) : adc(parent, true), m_frames_to_send(frames_to_send)
{
}

inputs::inputs(const std::vector<kvr::analog_data*>& sources, quint64 buffer_frames, quint64 frames_to_send,
               QObject* parent)
    : adc(parent, true), m_sources(sources), m_frames_to_send(frames_to_send)
{
    if (!m_sources.empty() && m_sources.front())
        init(m_sources.front()->get_rate(), buffer_frames);
}

inputs::~inputs()
{
    adc::stop();
    // A delivery runs under its device's input lock: taking it waits for one
    // in progress, and none follows the disconnection.
    for (const QPointer<kvr::device>& d : m_devices) {
        if (!d)
            continue;
        const kvr::device_hold lock(d.data());
        disconnect(d, nullptr, this, nullptr);
    }
}

QString inputs::type() const
{
    return QStringLiteral("merger");
}

void inputs::init(double rate, quint64 buffer_frames)
{
    const size_t n = m_sources.size();
    if (n == 0) {
        qDebug() << "inputs::inputs init error: _inputs is empty";
        return;
    }
    m_buffer_frames = buffer_frames;
    // The size is a multiple of n, so wrapping keeps a source on its own slots: with 3 sources and
    // 4 frames there are 12, and source 1 goes 1, 4, 7, 10 and back to 1.
    m_ring_size = n * buffer_frames;
    m_ring = std::make_unique<std::atomic<double>[]>(m_ring_size); // zeros
    m_sending.reserve(m_ring_size);
    m_write.reset(new std::atomic<quint64>[n]);
    m_received.reset(new std::atomic<quint64>[n]);
    for (size_t i = 0; i < n; ++i) {
        m_write[i].store(i, std::memory_order_relaxed);
        m_received[i].store(0, std::memory_order_relaxed);
    }
    m_read.store(0, std::memory_order_relaxed);
    m_snapshot.assign(n, 0);

    m_devices.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        auto* d = m_sources[i] ? qobject_cast<kvr::device*>(m_sources[i]->root()) : nullptr;
        m_devices[i] = d;
        const bool seen = std::any_of(m_devices.begin(), m_devices.begin() + std::ptrdiff_t(i),
                                      [d](const QPointer<kvr::device>& e) { return e == d; });
        // One connection per device is enough, as data_recieved() goes through the sources of that
        // device itself; a second one would store each value twice. The direct connection runs the
        // slot in the emitting thread.
        if (d && !seen)
            connect(d, &kvr::device::recieved_data, this, &inputs::data_recieved, Qt::DirectConnection);
    }

    kvr::device* own = kvr_device();
    for (kvr::analog_data* source : m_sources) {
        auto* input = new analog_input(source ? source->name() : QString(), false, false, own);
        if (source)
            input->set_color(source->color());
        input->set_sensitivity(1.0);
        own->add_ai(input);
    }
    // The channel count comes before the rate because set_rate() sizes the buffer with it.
    set_channel_count(qint64(n));
    set_rate(rate);
    set_data_block(block_seconds);
}

void inputs::set_rate(double rate)
{
    adc::set_rate(rate);
    ring_buffer()->set(rate, 2 * block_seconds, channel_count());
}

std::vector<const kvr::device*> inputs::lock_order() const
{
    // Several sources may share a device; each is taken once, in the order of
    // device identity (kvr_core/device_hold.h), so that no other holder of two
    // of these devices can wait on this one.
    std::vector<const kvr::device*> order;
    for (const QPointer<kvr::device>& d : m_devices)
        if (d)
            order.push_back(d.data());
    std::sort(order.begin(), order.end(), std::less<const kvr::device*>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    return order;
}

bool inputs::start(QString id, double rate)
{
    stop();
    set_rate(rate);
    set_id(id);
    kvr_device()->set_id(id);
    if (!m_write)
        return false;
    const size_t n = m_sources.size();
    // No delivery is in progress while the counters start again.
    const std::vector<const kvr::device*> order = lock_order();
    std::vector<std::unique_ptr<kvr::device_hold>> holds;
    holds.reserve(order.size());
    for (const kvr::device* d : order)
        holds.push_back(std::make_unique<kvr::device_hold>(d));
    for (size_t i = 0; i < n; ++i) {
        if (m_devices[i])
            m_sources[i]->purge();
        m_write[i].store(i, std::memory_order_relaxed);
        m_received[i].store(0, std::memory_order_relaxed);
    }
    m_read.store(0, std::memory_order_relaxed);
    // Raised while the devices are held: data_recieved() drops what comes while the flag is down,
    // so the first delivery after the release is stored.
    set_running_flag(true);
    // Released in the reverse order of taking, and before the thread starts; a vector's own
    // clean-up promises no order.
    while (!holds.empty())
        holds.pop_back();
    start_thread(QThread::InheritPriority);
    return true;
}

void inputs::data_recieved(kvr::device* device)
{
    if (!is_running_flag())
        return;
    const size_t n = m_sources.size();
    const quint64 size = m_ring_size;
    for (size_t i = 0; i < n; ++i) {
        if (m_devices[i] != device)
            continue;
        const kvr::analog_data* source = m_sources[i];
        quint64 w = m_write[i].load(std::memory_order_relaxed);
        for (const double v : *source) {
            m_ring[w].store(v, std::memory_order_relaxed);
            w += n;
            if (w >= size)
                w -= size;
            // Come round to the oldest unsent value of this source.
            if (w == m_read.load(std::memory_order_acquire) + i)
                qDebug() << "merger lost buffer for input" << i << w;
        }
        // The release pairs with the acquire in size_to_send(): a worker that sees the new index
        // also sees the values stored before it.
        m_write[i].store(w, std::memory_order_release);
        m_received[i].fetch_add(source->size(), std::memory_order_release);
    }
}

// Gives the number of values, in whole frames, that each source has already filled; the slowest
// source sets it. With 2 sources, a ring of 8 and the read index at 6, write indices 4 and 3
// become 12 and 11, which leaves 6 and 4 values: 4 are ready, or 2 frames.
quint64 inputs::size_to_send() const
{
    const quint64 size = m_ring_size;
    if (!m_write)
        return 0;
    const quint64 read = m_read.load(std::memory_order_acquire);
    quint64 ready = size;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        quint64 w = m_write[i].load(std::memory_order_acquire);
        // An index below the read index has wrapped. Otherwise it is at least read + i, since read
        // stays a multiple of n, and the subtraction below cannot go under 0.
        if (w < read)
            w += size;
        ready = std::min(ready, w - read - i);
    }
    return ready;
}

void inputs::correct_data_flow(const std::vector<quint64>&) {}

void inputs::send(const double* values, quint64 count)
{
    // Pieces of at most one block: the synchronous buffer delivers each
    // complete block during the push, so it never holds more than two.
    const quint64 n = std::max<quint64>(quint64(channel_count()), 1);
    const double block = ring_buffer()->data_block() * rate();
    // At 1000 frames per second, 3 channels and a 10-second block, a piece is 30000 values. At
    // least one frame keeps the loop moving, and the next line cuts to whole frames that fit the
    // int parameter.
    quint64 piece = n * std::max<quint64>(1, quint64(block));
    piece = std::min<quint64>(piece, quint64(INT_MAX) / n * n);
    while (count > 0) {
        const quint64 k = std::min(count, piece);
        set_ai_data(const_cast<double*>(values), int(k));
        values += k;
        count -= k;
    }
}

void inputs::run()
{
    const quint64 n = m_sources.size();
    const quint64 size = m_ring_size;
    const quint64 frames = frames_to_send();
    const quint64 total = n != 0 && frames > std::numeric_limits<quint64>::max() / n
                              ? std::numeric_limits<quint64>::max()
                              : n * frames;
    quint64 sent = 0;
    while (total != 0) {
        for (size_t i = 0; i < n; ++i)
            m_snapshot[i] = m_received[i].load(std::memory_order_acquire);
        correct_data_flow(m_snapshot);

        quint64 c = size_to_send();
        bool last = false;
        if (sent + c > total) {
            c = total - sent;
            last = true;
        } else if (c == 0) {
            // An empty pass ends the loop once a stop was asked for; before that it waits for the
            // sources.
            QThread::msleep(1);
            if (is_running_flag() && sent < total)
                continue;
            break;
        } else {
            last = sent + c == total;
        }

        const quint64 read = m_read.load(std::memory_order_relaxed);
        m_sending.resize(c);
        // The values may cross the end of the ring: with size 12, read 9 and 6 values, 3 come from
        // slots 9 to 11 and 3 from slots 0 to 2.
        const quint64 head = std::min(c, size - read);
        for (quint64 k = 0; k < head; ++k)
            m_sending[k] = m_ring[read + k].load(std::memory_order_relaxed);
        for (quint64 k = head; k < c; ++k)
            m_sending[k] = m_ring[k - head].load(std::memory_order_relaxed);
        send(m_sending.data(), c);
        m_read.store((read + c) % size, std::memory_order_release);
        sent += c;
        if (!is_running_flag() || last)
            break;
    }
    ring_buffer()->pop_tail();
}

} // namespace kvr::hw::merger
