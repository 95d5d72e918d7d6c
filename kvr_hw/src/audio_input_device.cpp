#include "kvr_hw/audio_input_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvr::hw {

namespace {

// The vector behind a back-inserter, so that whole runs are appended at once.
struct target : std::back_insert_iterator<std::vector<char>>
{
    explicit target(const std::back_insert_iterator<std::vector<char>>& it) : back_insert_iterator(it) {}
    std::vector<char>& get() const { return *container; }
};

} // namespace

audio_input_device::audio_input_device(QObject* parent) : QIODevice(parent), m_ring(1000, 0) {}

void audio_input_device::set_buffer(double rate, int frame_bytes)
{
    const double bytes = double(frame_bytes) * rate;
    const size_t size = bytes > 0.0 && std::isfinite(bytes) ? size_t(bytes) : 0;
    m_ring.assign(size, 0);
    m_write.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
    m_frame = std::max(frame_bytes, 1);
}

qint64 audio_input_device::readData(char*, qint64)
{
    return -1;
}

qint64 audio_input_device::writeData(const char* data, qint64 length)
{
    const auto size = qint64(m_ring.size());
    if (size == 0 || length <= 0)
        return size == 0 ? 0 : length;
    // Both positions count bytes since set_buffer(); the ring index is the
    // count modulo the ring, so a full ring between reads is told from none.
    const qint64 written = m_write.load(std::memory_order_relaxed);
    const char* from = data;
    qint64 left = length;
    // Only the last ring's worth of a long write survives it.
    if (left > size) {
        from += left - size;
        left = size;
    }
    qint64 at = (written + (length - left)) % size;
    while (left > 0) {
        const qint64 n = std::min(left, size - at);
        std::memcpy(m_ring.data() + at, from, size_t(n));
        from += n;
        left -= n;
        at = (at + n) % size;
    }
    m_write.store(written + length, std::memory_order_release);
    return length;
}

void audio_input_device::get_data(std::back_insert_iterator<std::vector<char>> out)
{
    const auto size = qint64(m_ring.size());
    if (size == 0)
        return;
    const qint64 written = m_write.load(std::memory_order_acquire);
    qint64 read = m_read.load(std::memory_order_relaxed);
    // A reader more than a ring behind lost the oldest bytes: it skips whole
    // frames until what is left fits the ring, so frames stay aligned.
    if (written - read > size) {
        const qint64 lost = written - read - size;
        read += (lost + m_frame - 1) / m_frame * m_frame;
    }
    const qint64 available = written - read;
    // A partial frame waits for the next call.
    qint64 take = available - available % m_frame;
    std::vector<char>& to = target(out).get();
    while (take > 0) {
        const qint64 at = read % size;
        const qint64 n = std::min(take, size - at);
        to.insert(to.end(), m_ring.data() + at, m_ring.data() + at + n);
        take -= n;
        read += n;
    }
    m_read.store(read, std::memory_order_release);
}

} // namespace kvr::hw
