#pragma once

#include "kvr_hw_global.h"
#include "player_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

namespace kvr::hw {

// Reader of RIFF/BW64 WAVE files: the system's own 32-bit float recordings
// (with the private "JUNK" chunk of creation time, start frame, identifier and
// sample step) and third-party integer PCM (8 to 32 bits) and float files.
// Integer PCM reads scaled to +/-10 at full scale. A "data" chunk whose size
// is unknown (0 or 0xFFFFFFFF) runs to the end of the file, so a recording
// that is still growing is followed.
class KVR_HW_EXPORT player_file_wav : public player_file
{
    Q_OBJECT

public:
    player_file_wav(QObject* parent, QString path);

    using player_file::get_data;

    // Whole frames in the data region; the file may still be growing.
    quint64 samples() const override;
    // The time stored in "JUNK" (local time); invalid without one.
    QDateTime creation_time() const override;
    bool get_data(double* data, quint64& count, bool cyclic, bool& flag) override;
    bool get_data(double* data, quint64& pos, quint64& count, bool cyclic) override;

    quint16 format_tag() const { return m_format_tag; }
    quint16 block_align() const { return m_block_align; }
    quint16 bits_per_sample() const { return m_bits; }
    int sample_step() const { return m_sample_step; }
    qint64 start_frame() const { return m_start_frame; }
    QUuid record_id() const { return m_id; }

protected:
    // Each is called with the stream just after the chunk id; false ends the
    // walk with the file refused.
    bool read_fmt_chunk();
    bool read_data_chunk();
    bool read_ds64_chunk();
    bool read_junk_chunk();
    bool read_unknown_chunk();

private:
    enum class walk_result
    {
        more,
        done,
        refused
    };

    bool walk();
    bool skip_to(quint64 chunk_start, quint32 size);
    // End of the sample data: the file's length, or the end of a "data"
    // chunk whose size was given.
    quint64 data_end() const;
    // samples() without the position lock, for its holder.
    quint64 frames_in_file() const;
    void convert(const char* bytes, double* out, quint64 frames) const;
    bool read_frames(char* bytes, quint64 frames);

    quint16 m_format_tag = 0;
    quint16 m_block_align = 0;
    quint16 m_bits = 0;
    quint16 m_fmt_channels = 0;
    quint32 m_fmt_rate = 0;
    QDateTime m_creation_time;
    int m_sample_step = 1;
    qint64 m_start_frame = 0;
    QUuid m_id;
    bool m_have_fmt = false;
    // 0: the data run to the end of the file.
    quint64 m_data_size = 0;
};

} // namespace kvr::hw
