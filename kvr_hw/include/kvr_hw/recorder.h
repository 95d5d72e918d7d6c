#pragma once

#include "kvr_hw_global.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <vector>

namespace kvr {
class analog_data;
class data_model_node;
class device;
} // namespace kvr

namespace kvr::hw {

class recording_file;

// Records a fixed list of channels of one device into signal files. Every
// block the device delivers passes through a ring of the most recent frames
// (the pre-history); a start request writes the recording's sidecar and arms
// the recorder; the file is opened with the next block or when the start
// trigger fires, begins with the pre-history and ends at the time limit, after
// a stop trigger, or when finished. A fragment length splits the recording into
// numbered sibling files. Formats plug in through the virtual hooks.
//
// Block processing runs in the device's delivery thread under the device's
// input lock; callers that start or finish from another thread take that lock
// around the call.
class KVR_HW_EXPORT recorder : public QObject
{
    Q_OBJECT

public:
    recorder(const std::vector<kvr::analog_data*>& channels, double prehistory_seconds, QString suffix,
             QObject* parent = nullptr);
    ~recorder() override;

    // Milliseconds since the epoch at which the current recording's first file was created.
    qint64 creation_time() const { return m_creation_time.load(std::memory_order_relaxed); }
    // Frames of the current recording, pre-history included.
    quint64 samples() const { return m_counter.load(std::memory_order_relaxed); }
    QUuid id() const { return m_id; }
    // The rate of the stored frames: device rate / sample step; 0 without a device.
    double rate() const;
    int samples_step() const { return m_step; }
    void set_samples_step(int step);
    void init_prehistory(quint64 frames);
    void start_writing();
    bool new_fragment(quint64 n);
    // The state of node and, as "parent", of its ancestors below the device.
    void get_state(QJsonObject& state, kvr::data_model_node* node);
    // The names the sidecar of each later start gives the recorded channels,
    // in recording order, in place of their nodes' names; an empty or missing
    // name keeps the node's own.
    void set_channel_names(const QStringList& names);

    virtual bool set_creation_time(const QDateTime& time);
    // Writes one value as a little-endian 32-bit float (put_value()).
    virtual void write(double value);
    // Closes the open file (emitting finished() when final); final also
    // disarms the recorder.
    virtual void finish_writing(bool final);
    virtual void write_header();
    virtual void write_history();
    // Writes count interleaved values; the base calls write() for each, a
    // format may take them at once with the same result.
    virtual void write_values(const double* values, size_t count);
    // Writes frames [first, first + frames) of the channels' current blocks,
    // interleaved: the base gathers them and calls write_values(); a format
    // may convert them from the blocks at once with the same result.
    virtual void write_frames(size_t first, size_t frames);

public slots:
    bool start(double time, QString comment, QString dir, QString file_name);
    // Keys: "dir", "file_name" (a bare name: one with a path separator or
    // ".." is refused), "comment", "time", "fragment_time", "start_trigger",
    // "stop_trigger" (objects with "channel", "level", "front", "history").
    bool start(const QJsonObject& config);
    // Ends the recorder for good: the open file is finished and no channel is
    // recorded any more.
    void stop();
    bool is_writing() const { return m_writing.load(std::memory_order_acquire); }
    // Seconds recorded so far, pre-history included.
    double time() const;
    // The open file's path, or an empty string.
    QString path() const;

signals:
    void started();
    void finished();
    void progress(double fraction);

protected:
    kvr::device* device() const { return m_device.load(std::memory_order_acquire); }
    const std::vector<kvr::analog_data*>& channels() const { return m_channels; }
    QFile* file() const;
    QDataStream* stream() const { return m_stream; }
    // The open file or its stream has seen a write error.
    bool write_failed() const;
    // Called after a file that saw a write error has been closed, before
    // finished() is emitted: a format puts its header in order here.
    virtual void recover_after_write_error(const QString& path);

    // Sample values are gathered here and reach the stream in large pieces:
    // the bytes are those of one little-endian float32 per value. A format
    // that writes through the stream or moves the file position itself calls
    // flush_values() first.
    void put_value(double value)
    {
        if (m_values_used == m_values.size())
            flush_values();
        qToLittleEndian<float>(float(value), m_values.data() + m_values_used);
        m_values_used += sizeof(float);
    }
    void put_values(const double* values, size_t count)
    {
        while (count > 0) {
            if (m_values_used == m_values.size())
                flush_values();
            const size_t k = std::min(count, (m_values.size() - m_values_used) / sizeof(float));
            char* out = m_values.data() + m_values_used;
            for (size_t i = 0; i < k; ++i, out += sizeof(float))
                qToLittleEndian<float>(float(values[i]), out);
            m_values_used += k * sizeof(float);
            values += k;
            count -= k;
        }
    }
    void flush_values();

    // Cleared by a format that stops the recorder in its own destructor.
    bool m_stop_on_destruction = true;

private slots:
    void device_recieved_data();
    void reset_device();

private:
    struct trigger
    {
        double level = 0.0;
        quint64 history = 0;
        int channel = 0;
        bool enabled = false;
        bool front = false;
    };

    bool open_file(const QString& name);
    void close_file();
    bool fires(const trigger& t, size_t frame) const;
    size_t plain_run(size_t available) const;
    void write_run(size_t first, size_t frames);
    void set_open_name(const QString& name);

    std::atomic<quint64> m_counter{0};
    quint64 m_fragment_length = 0;
    quint64 m_limit = 0;
    std::vector<double> m_history;
    quint64 m_write_pos = 0;
    QString m_suffix;
    QJsonObject m_device_info;
    quint64 m_prehistory = 0;
    trigger m_start;
    trigger m_stop;
    std::atomic<qint64> m_creation_time{0};
    QUuid m_id;
    std::vector<kvr::analog_data*> m_channels;
    QDataStream* m_stream = nullptr;
    recording_file* m_file = nullptr;
    std::atomic<bool> m_writing{false};
    QString m_path;
    double m_time = 0.0;
    double m_fragment_time = 0.0;
    bool m_armed = false;
    std::vector<double> m_previous;
    int m_step = 1;
    std::atomic<kvr::device*> m_device{nullptr};

    mutable QMutex m_name_lock;
    QString m_open_name;

    std::vector<char> m_values;
    size_t m_values_used = 0;
    std::vector<double> m_run;
};

} // namespace kvr::hw
