#pragma once

#include "kvr_hw_global.h"
#include "player_info_file.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QMutex>
#include <QObject>
#include <QString>

#include <iterator>
#include <utility>
#include <vector>

namespace kvr::hw {

// Base of the readers of recorded signal files. The constructor opens the file
// read-only with a little-endian stream and loads the recording's sidecar; the
// concrete reader's constructor then reads its header and fills the public
// fields below (clearing is_open when the header is unusable). Positions,
// counts and ranges are in frames (one value per channel); sample data handed
// out is interleaved frame by frame as double.
class KVR_HW_EXPORT player_file : public QObject
{
    Q_OBJECT

public:
    // [first, second) in frames.
    using frame_range = std::pair<quint64, quint64>;
    using frame_ranges = std::vector<frame_range>;
    using time_ranges = player_info_file::time_ranges;

    player_file(QObject* parent, QString path);
    ~player_file() override;

    // Frames in the recording.
    virtual quint64 samples() const;
    // Sequential read from the file's current position.
    virtual bool get_data(double* data, quint64& count, bool cyclic, bool& flag) = 0;
    // Positional read: up to count frames from frame pos into data (room for
    // count x channels values). Out: count = frames delivered, pos = the frame
    // after the last one read (in the new pass after a wrap). True exactly when
    // the end of the data was reached and cyclic is false; false with the
    // frames delivered so far on a read error.
    virtual bool get_data(double* data, quint64& pos, quint64& count, bool cyclic) = 0;
    // The recording's start time; the base answers the file's birth time.
    virtual QDateTime creation_time() const;

    QIODevice* file() const { return m_file; }
    quint64 data_pos() const { return data_start; }
    void seek_to_start();
    QString path() const { return m_path; }

    player_info_file* file_info() const { return m_info; }
    QString description() const;

    // Ranges in seconds, stored in the sidecar (which is saved at once).
    void set_ranges(time_ranges::iterator first, time_ranges::iterator last);
    void get_ranges(std::back_insert_iterator<time_ranges> out) const;

    // Calibration of the input a channel was recorded from (1.0 for a missing
    // or zero factor; 0 for a missing offset or colour).
    double reference(int channel) const;
    double sensitivity(int channel) const;
    double gain(int channel) const;
    double offset(int channel) const;
    int color(int channel) const;

    // "rate: <Hz> hz;\r\ntime: <s> sec;\r\n\r\n<comment>".
    QString info() const;

    // The sidecar's ranges as frames, read from disk on every call; the whole
    // recording when it has none that are usable.
    void get_ranges_indices(std::back_insert_iterator<frame_ranges> out) const;

    // Reads count frames across the ranges [first, last) in list order,
    // jumping over the gaps, appending them to out. pos carries the reading
    // position from call to call; count becomes the frames delivered. True when
    // the end was reached: the ranges are exhausted (not cyclic), the reader
    // reported the end of the file, or nothing could be read.
    bool get_data(frame_ranges::const_iterator first, frame_ranges::const_iterator last,
                  std::back_insert_iterator<std::vector<double>> out, quint64& pos, quint64& count,
                  bool cyclic);

    // Lets go of the read buffer's memory (one value is kept).
    void purge_buffer();

    // Filled by the concrete reader's constructor, read by the users.
    bool is_open = false;
    double rate = 0.0;
    double duration = 0.0;
    int channels = 0;
    quint64 data_start = 0;

protected:
    // Held by a concrete reader around each positional read, so that the seek
    // and the read of two reads never interleave.
    mutable QMutex m_position_lock;
    // Null when the file did not open.
    QDataStream* m_stream = nullptr;
    // Raw bytes of a read, reused from call to call.
    std::vector<char> m_scratch;

private:
    QJsonObject root(int channel) const;
    double factor(int channel, const QString& key) const;

    QString m_path;
    QIODevice* m_file = nullptr;
    player_info_file* m_info = nullptr;
};

} // namespace kvr::hw
