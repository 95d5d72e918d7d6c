#pragma once

#include "kvr_hw_global.h"

#include <kvr_core/analog_data.h>

#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

namespace kvr::hw {

// Ring of interleaved sample values between a producing driver thread and the
// consumer that takes it block by block. The vector is the ring storage;
// positions count values, not frames.
//
// Threaded mode: the buffer's own thread takes at most one block per 10 ms
// tick. Synchronous mode: push() delivers every complete block before it
// returns, in the producer's thread. The producer never waits for the
// consumer: an overrun is reported through lost_data() and writing goes on.
//
// A synchronous push that finds the ring drained hands its whole blocks to
// pop() straight from the caller's values; they count as buffered (between
// the read and the write position) until delivered, and anything that looks
// at the ring meanwhile (a nested push or pop, the rest of the push) first
// has them copied in. The blocks and their order are those of the ring.
//
// One producer and one consumer at a time. push(), set() and the copy step of
// a pop exclude each other through one lock that is never held while pop() or
// lost_data() are emitted, so a resize never meets a write and listeners may
// call back into the buffer.
class KVR_HW_EXPORT buffer : public QThread, public std::vector<double>
{
    Q_OBJECT
    Q_INTERFACES(kvr::sample_block)

public:
    buffer(bool synchronous, QObject* parent);
    ~buffer() override;

    // Sizes the ring for seconds of samples at rate frames per second with
    // channels values per frame, drops everything buffered and starts again.
    // A configuration that gives no storage leaves the buffer stopped as it was.
    void set(double rate, double seconds, int channels);

    // Sets the block length and returns the length the block really has at
    // the current rate and channel count.
    double set_data_block(double seconds);
    // Re-applies the stored block length to the current rate and channels.
    void set_data_block();
    double data_block() const { return m_block_length.load(std::memory_order_relaxed); }

    // Writes count interleaved values (the producer's thread).
    void push(double* data, int count);
    // Delivers at most one block; false when nothing was delivered. In tail
    // mode a partial block is delivered too.
    bool pop_data(bool tail);
    // Delivers everything that is left, a last partial block included.
    void pop_tail();

signals:
    // One block; data is valid only during the call (the scratch is reused).
    void pop(qreal* data, int size);
    void lost_data();

protected:
    void run() override;

private:
    // Ends the pop thread's loop and joins it.
    void stop_thread();
    // Applies the stored block length; the caller holds m_mutex.
    double apply_block_length(double seconds);
    // Copies the caller's values that are buffered but not yet in the ring
    // to their place from the read position on; the caller holds m_mutex.
    void store_pending();
    // Copies count values into the ring from slot at on, wrapping at its
    // end; returns the slot after the last. Called with m_mutex held.
    int copy_in(const double* from, int count, int at);
    // Delivers the whole blocks of the pending values straight from them and
    // stores what is left.
    void deliver_pending();

    // The indices, block samples, channels, rate and the storage are guarded
    // by m_mutex; the scratch belongs to the consumer.
    int m_write = 0;
    int m_read = 0;
    std::atomic<bool> m_running{false};
    int m_block_samples = 0;
    std::atomic<double> m_block_length{0.1};
    int m_channels = 0;
    double m_rate = 0.0;
    std::vector<double> m_scratch;
    // The values of a synchronous push that follow the read position and are
    // not in the ring; guarded by m_mutex, valid while that push runs.
    const double* m_pending = nullptr;
    int m_pending_count = 0;
    const bool m_synchronous;
    std::mutex m_mutex;
};

} // namespace kvr::hw
