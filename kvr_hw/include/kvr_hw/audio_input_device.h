#pragma once

#include "kvr_hw_global.h"

#include <QIODevice>

#include <atomic>
#include <iterator>
#include <vector>

namespace kvr::hw {

// A byte ring between an audio source, which writes into it, and a capture
// thread, which drains it by whole frames. One writer and one reader, without
// a lock: each side moves only its own position. The ring holds one second of
// audio; a reader that falls more than a ring behind finds the oldest bytes
// overwritten and skips whole frames to the oldest one kept. Both positions
// are byte counts since set_buffer(), so a full ring is told from an empty one.
// Not readable through QIODevice.
class KVR_HW_EXPORT audio_input_device : public QIODevice
{
    Q_OBJECT

public:
    explicit audio_input_device(QObject* parent = nullptr);

    // A ring of one second: rate x frame_bytes bytes, zeroed and empty. Call it
    // while no source writes.
    void set_buffer(double rate, int frame_bytes);
    // Appends every whole frame written since the last call to out.
    void get_data(std::back_insert_iterator<std::vector<char>> out);

    qint64 capacity() const { return qint64(m_ring.size()); }
    int frame_size() const { return m_frame; }

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    std::vector<char> m_ring;
    std::atomic<qint64> m_write{0};
    std::atomic<qint64> m_read{0};
    int m_frame = 1;
};

} // namespace kvr::hw
