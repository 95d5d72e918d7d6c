#pragma once

#include "kvr_hw_global.h"
#include "recorder.h"

namespace kvr::hw {

// The system's own recording format: RIFF/WAVE with 32-bit float samples. The
// 32-bit RIFF and data sizes stay 0xFFFFFFFF; the true 64-bit sizes live in a
// "ds64" chunk that is patched about once per second of data and whenever a
// file is finished, so a closed file always carries exact sizes. A private
// "JUNK" chunk holds the creation time, start frame, identifier and sample
// step. Header layout (124 bytes, little-endian):
//   0 "RIFF" 0xFFFFFFFF "WAVE"
//  12 "JUNK" 36: creation ms (int64), start frame (int64), uuid (16, RFC 4122), sample step (uint32)
//  56 "ds64" 28: RIFF size (uint64), data size (uint64), sample count 0 (uint64), table length 0 (uint32)
//  92 "fmt " 16: tag 3, channels, rate, byte rate, block align, 32 bits
// 116 "data" 0xFFFFFFFF, then the interleaved frames to the end of the file.
class KVR_HW_EXPORT recorder_wav : public recorder
{
    Q_OBJECT

public:
    recorder_wav(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds,
                 QObject* parent = nullptr);
    ~recorder_wav() override;

    void write_header() override;
    void write(double value) override;
    void write_values(const double* values, size_t count) override;
    void write_frames(size_t first, size_t frames) override;
    // Writes the current 64-bit sizes into the open file, in place; the write
    // position stays at the end of the file.
    void wirte_sizes();
    void finish_writing(bool final) override;
    // Overwrites the creation time stored in the open file.
    bool set_creation_time(const QDateTime& time) override;

protected:
    void recover_after_write_error(const QString& path) override;

private:
    quint64 m_values = 0;
    qint64 m_ds64_pos = 0;
    // Values between two size patches: about one second of data.
    quint64 m_patch_every = 1;
    quint64 m_until_patch = 1;
    quint64 m_block_align = 4;
    // A run of frames as float32 bytes, written at once.
    std::vector<char> m_frame_bytes;
    std::vector<const double*> m_columns;
};

} // namespace kvr::hw
