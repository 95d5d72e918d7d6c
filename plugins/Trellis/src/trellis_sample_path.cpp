/*
 * Feeds sample batches into a ring buffer sized for the current channel layout and relays its
 * blocks to the driver base's buffer. A channel count of zero means no layout is accepted, so
 * samples() pushes nothing until topologyReady() has set one. The stop callback is asked anew on
 * each batch, topology and gap.
 */
#include "trellis_sample_path.h"

#include <kvr_hw/buffer.h>

#include <climits>
#include <cmath>
#include <utility>

Trellis_sample_path::Trellis_sample_path(kvr::hw::buffer* relay, double seconds,
                                         std::function<bool()> stopRequested)
    : m_buffer(new kvr::hw::buffer(true, this)), m_stopRequested(std::move(stopRequested)), m_seconds(seconds)
{
    connect(m_buffer, &kvr::hw::buffer::pop, relay, &kvr::hw::buffer::pop, Qt::DirectConnection);
    connect(m_buffer, &kvr::hw::buffer::lost_data, relay, &kvr::hw::buffer::lost_data, Qt::DirectConnection);
}

Trellis_sample_path::~Trellis_sample_path() = default;

void Trellis_sample_path::topologyChanged(quint64 revision)
{
    m_channels = 0;
    m_expectedRevision = revision;
}

void Trellis_sample_path::topologyReady(quint64 revision, double rate, int channels, double blockSize)
{
    if (m_stopRequested() || revision != m_expectedRevision)
        return;
    m_buffer->set(rate, m_seconds, channels);
    // The buffer keeps its old ring when it cannot hold the new layout; cutting
    // batches against it would misalign every frame.
    const double size = std::round(m_seconds * rate * double(channels));
    // For 2 s at 1000 frames/s and 3 channels, size is 6000. The negated test also rejects NaN.
    if (!(size >= 1) || size > double(INT_MAX) || double(m_buffer->size()) != size)
        return;
    m_rate = rate;
    m_channels = channels;
    m_buffer->set_data_block(blockSize);
    emit topologyAcknowledged(revision);
}

void Trellis_sample_path::blockSizeChanged(double blockSize)
{
    m_buffer->set_data_block(blockSize);
}

void Trellis_sample_path::samples(const TrellisSampleBatch& batch)
{
    // With 3 channels, 6 values pass but 7 are dropped whole, since a partial frame would shift
    // later channels.
    if (batch && !m_stopRequested() && m_channels > 0 && batch->size() <= size_t(INT_MAX) &&
        batch->size() % size_t(m_channels) == 0)
        m_buffer->push(batch->data(), int(batch->size()));
    // Sent for dropped batches too, because the runtime hands out one batch at a time.
    emit samplesAcknowledged();
}

void Trellis_sample_path::discontinuity()
{
    if (m_stopRequested())
        return;
    if (m_channels > 0)
        m_buffer->set(m_rate, m_seconds, m_channels);
    emit dataDiscontinuity();
}
