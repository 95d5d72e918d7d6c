#pragma once

#include "adc.h"
#include "kvr_hw_global.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::hw::merger {

// A virtual driver whose inputs are chosen channels of one or more running
// devices, frame-aligned: the k-th value each source delivered since the start
// forms frame k. Every source block is copied into a common interleaved ring
// in the source's delivery thread (source i owns the cells i, i + n, ...); the
// merger's thread sends every frame that all sources have delivered, through a
// synchronous ring buffer, until frames-to-send frames per source were sent.
// All sources are taken to run at the rate of the first; nothing is converted.
//
// No lock is shared with the sources: each write position and counter has one
// writer, and a source's cells are published by the release store of its
// write position. A source that runs a whole ring ahead of the sending
// position overwrites its oldest unsent values, and its alignment with the
// others is lost; the cells are atomic, so such an overrun may garble what is
// sent but is never a data race, and the sending thread copies them out
// before it sends.
class KVR_HW_EXPORT inputs : public adc
{
    Q_OBJECT

public:
    explicit inputs(quint64 frames_to_send, QObject* parent = nullptr);
    inputs(const std::vector<kvr::analog_data*>& sources, quint64 buffer_frames, quint64 frames_to_send,
           QObject* parent = nullptr);
    ~inputs() override;

    // Builds the ring, the counters, the connections to the source devices and
    // the merger's own inputs, one per source, named and coloured after it.
    void init(double rate, quint64 buffer_frames);

    quint64 buffer_size() const { return m_buffer_frames; }
    // Values every source has delivered and that were not sent yet: the
    // number of sources times the complete unsent frames.
    quint64 size_to_send() const;
    quint64 frames_to_send() const { return m_frames_to_send.load(std::memory_order_relaxed); }

    // Keeps blocks of 10 s in a ring of two blocks: a block as long as the
    // whole ring would fill it, where a full ring reads as empty.
    void set_rate(double rate) override;

    // Called by the sending loop before each sending step with the values
    // received from each source so far.
    virtual void correct_data_flow(const std::vector<quint64>& received);

public slots:
    // False without sources.
    bool start(QString id, double rate) override;
    QString type() const override;

protected:
    void run() override;
    void set_frames_to_send(quint64 frames) { m_frames_to_send.store(frames, std::memory_order_relaxed); }
    const std::vector<kvr::analog_data*>& sources() const { return m_sources; }
    quint64 received(size_t source) const { return m_received[source].load(std::memory_order_acquire); }
    void add_source(kvr::analog_data* source) { m_sources.push_back(source); }

private slots:
    void data_recieved(kvr::device* device);

private:
    // The source devices in the order their input locks are taken.
    std::vector<const kvr::device*> lock_order() const;
    void send(const double* values, quint64 count);

    std::vector<kvr::analog_data*> m_sources;
    std::atomic<quint64> m_frames_to_send{0};
    std::unique_ptr<std::atomic<double>[]> m_ring;
    quint64 m_ring_size = 0;
    std::vector<double> m_sending;
    std::unique_ptr<std::atomic<quint64>[]> m_write;
    std::atomic<quint64> m_read{0};
    std::unique_ptr<std::atomic<quint64>[]> m_received;
    std::vector<QPointer<kvr::device>> m_devices;
    quint64 m_buffer_frames = 0;
    std::vector<quint64> m_snapshot;
};

} // namespace kvr::hw::merger
