#pragma once

#include "trellis_runtime.h"

#include <QObject>

#include <functional>

namespace kvr::hw {
class buffer;
}

// The sample side of one acquisition run, living in the run's buffer thread:
// its own synchronous ring buffer, whose blocks are relayed to the driver
// base's buffer signals (so the base distributes them into the inputs in this
// thread), and the layout that the batches are cut against.
//
// The topology handshake: topologyChanged() drops the layout and records the
// revision before the owner thread rebuilds the inputs; until the matching
// topologyReady() has sized the buffer, every batch is dropped and still
// acknowledged. A topologyReady() of another revision is stale and ignored;
// one whose layout the buffer does not take (no storage, or more values than
// it can hold) is not acknowledged either, like an invalid topology.
class Trellis_sample_path : public QObject
{
    Q_OBJECT

public:
    // relay: the driver base's buffer; seconds: the ring length; stopRequested:
    // true once the run is asked to stop, after which nothing is pushed.
    Trellis_sample_path(kvr::hw::buffer* relay, double seconds, std::function<bool()> stopRequested);
    ~Trellis_sample_path() override;

    kvr::hw::buffer* ringBuffer() const { return m_buffer; }
    int channels() const { return m_channels; }

    void topologyChanged(quint64 revision);
    void topologyReady(quint64 revision, double rate, int channels, double blockSize);
    void blockSizeChanged(double blockSize);
    void samples(const TrellisSampleBatch& batch);
    void discontinuity();

signals:
    void topologyAcknowledged(quint64 revision);
    void samplesAcknowledged();
    // The buffered data were dropped at a gap of the stream.
    void dataDiscontinuity();

private:
    kvr::hw::buffer* m_buffer;
    std::function<bool()> m_stopRequested;
    double m_seconds;
    double m_rate = 0.0;
    int m_channels = 0;
    quint64 m_expectedRevision = 0;
};
