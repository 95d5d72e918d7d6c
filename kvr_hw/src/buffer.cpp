#include "kvr_hw/buffer.h"

#include <kvr_core/thread_sanitizer.h>

#include <kvr_core/logger.h>

#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kvr::hw {

buffer::buffer(bool synchronous, QObject* parent) : QThread(parent), m_synchronous(synchronous)
{
    connect(
        this, &QThread::finished, this, [this] { KVR_TSAN_RELEASE(this); }, Qt::DirectConnection);
}

buffer::~buffer()
{
    stop_thread();
}

void buffer::stop_thread()
{
    m_running.store(false);
    wait();
    KVR_TSAN_ACQUIRE(this);
}

void buffer::set(double rate, double seconds, int channels)
{
    stop_thread();

    // std::round rounds halves away from zero. Negative and NaN sizes give no
    // storage, like 0.
    const double size = std::round(seconds * rate * double(channels));
    if (!(size >= 1))
        return;
    if (size > double(INT_MAX)) {
        kvr::logger::error(QStringLiteral("adc"),
                           QStringLiteral("buffer size out of range: %1 values").arg(size, 0, 'g', 17));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        resize(size_t(size));
        m_pending = nullptr;
        m_pending_count = 0;
        m_channels = channels;
        m_write = 0;
        m_read = 0;
        m_rate = rate;
        apply_block_length(m_block_length.load(std::memory_order_relaxed));
    }
    m_running.store(!m_synchronous);
    QThread::start(QThread::HighPriority);
}

double buffer::set_data_block(double seconds)
{
    std::lock_guard lock(m_mutex);
    return apply_block_length(seconds);
}

void buffer::set_data_block()
{
    std::lock_guard lock(m_mutex);
    apply_block_length(m_block_length.load(std::memory_order_relaxed));
}

double buffer::apply_block_length(double seconds)
{
    // A length that gives no sensible block count is refused: the block stays.
    const double frames = std::round(m_rate * seconds);
    if (!std::isfinite(seconds) || seconds < 0 || !std::isfinite(frames) || frames < 0 ||
        frames * double(m_channels) > double(INT_MAX))
        return m_block_length.load(std::memory_order_relaxed);
    m_block_samples = m_channels * int(frames);
    if (m_channels != 0 && m_rate != 0)
        seconds = double(m_block_samples) / m_rate / double(m_channels);
    m_block_length.store(seconds, std::memory_order_relaxed);
    return seconds;
}

void buffer::push(double* data, int count)
{
    bool lost = false;
    bool direct = false;
    int read = 0;
    int write = 0;
    {
        std::lock_guard lock(m_mutex);
        const int size = int(this->size());
        if (size == 0 || count <= 0 || !data)
            return;
        // A push from a receiver of pop() comes after the values still
        // pending.
        store_pending();
        if (count > size) {
            data += count - size;
            count = size;
        }
        // Unread values plus the new ones that do not fit the ring mean loss:
        // the writer overwrites the reader's position, or ends on it, where
        // the ring then looks empty.
        const qint64 unread = m_write >= m_read ? m_write - m_read : qint64(m_write) - m_read + size;
        lost = unread + count >= size;
        if (m_synchronous && unread == 0 && !lost && m_block_samples > 0 && count >= m_block_samples) {
            // The values are delivered from where they are; the write
            // position moves as if they had been copied.
            m_pending = data;
            m_pending_count = count;
            m_write = int((qint64(m_write) + count) % size);
            direct = true;
        } else {
            m_write = copy_in(data, count, m_write);
        }
        read = m_read;
        write = m_write;
    }
    // The reader carries on from where it was; it sees a discontinuity.
    if (lost) {
        qDebug() << "lost buffer" << read << write << (write - read);
        kvr::logger::error(QStringLiteral("adc"), QStringLiteral("lost buffer"));
        emit lost_data();
    }
    if (m_synchronous) {
        if (direct)
            deliver_pending();
        while (pop_data(false)) {
        }
    }
}

int buffer::copy_in(const double* from, int count, int at)
{
    const int size = int(this->size());
    while (count > 0) {
        const int n = std::min(count, size - at);
        std::copy_n(from, n, begin() + at);
        at = at + n == size ? 0 : at + n;
        from += n;
        count -= n;
    }
    return at;
}

void buffer::store_pending()
{
    if (m_pending_count == 0)
        return;
    copy_in(m_pending, m_pending_count, m_read);
    m_pending = nullptr;
    m_pending_count = 0;
}

void buffer::deliver_pending()
{
    for (;;) {
        const double* block = nullptr;
        int taken = 0;
        {
            std::lock_guard lock(m_mutex);
            // Whatever no longer makes a whole block (a rest, a block length
            // changed by a receiver, values taken over by a nested call)
            // goes the ring's way.
            if (m_pending_count == 0 || m_block_samples <= 0 || m_pending_count < m_block_samples) {
                store_pending();
                return;
            }
            taken = m_block_samples;
            block = m_pending;
            m_pending += taken;
            m_pending_count -= taken;
            m_read = int((qint64(m_read) + taken) % qint64(size()));
        }
        // The receivers only read the block (pop() hands it out as qreal*
        // for them).
        emit pop(const_cast<double*>(block), taken);
    }
}

bool buffer::pop_data(bool tail)
{
    int taken = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_read == m_write)
            return false;
        store_pending();
        const int size = int(this->size());
        int available = m_write - m_read;
        if (available < 0)
            available += size;
        if (available >= m_block_samples)
            taken = tail || m_block_samples == 0 ? available : m_block_samples;
        else if (tail)
            taken = available;
        else
            return false;
        m_scratch.resize(size_t(taken));
        const int head = std::min(taken, size - m_read);
        std::copy_n(begin() + m_read, head, m_scratch.begin());
        std::copy_n(begin(), taken - head, m_scratch.begin() + head);
        m_read = (m_read + taken) % size;
    }
    emit pop(m_scratch.data(), taken);
    return true;
}

void buffer::pop_tail()
{
    while (pop_data(true)) {
    }
}

void buffer::run()
{
    while (m_running.load()) {
        pop_data(false);
        QThread::msleep(10);
    }
}

} // namespace kvr::hw
