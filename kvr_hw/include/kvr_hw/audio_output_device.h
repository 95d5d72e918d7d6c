#pragma once

#include "kvr_hw_global.h"

#include <QAudioFormat>
#include <QDomElement>
#include <QIODevice>

#include <atomic>
#include <memory>

namespace kvr::hw {

// An endless source of sine waves for an audio sink: one sine per channel, in
// the sink's sample format. All channels share one sample counter that is
// never reset, so the phase runs on across reads and frequency changes. The
// frequencies may be changed from another thread than the one the sink reads
// in; a change applies from the next frame.
class KVR_HW_EXPORT audio_output_device : public QIODevice
{
    Q_OBJECT

public:
    // One frequency per channel of the format, read from frequencies (100 Hz
    // each when it is null).
    audio_output_device(QAudioFormat format, const double* frequencies, QObject* parent = nullptr);

    int channel_count() const { return m_channels; }
    double freq(int channel) const;
    void set_freq(int channel, double hz);
    // Every channel.
    void set_freq(double hz);

    qint64 size() const override;
    bool atEnd() const override;

    // One "channel" child element per channel with its "freq".
    virtual void save(QDomElement& element) const;

protected:
    // Whole frames only: the bytes of a last partial frame are not counted,
    // so the sink never loses the frame alignment of its stream.
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    QAudioFormat m_format;
    double m_sample_time = 0.0;
    quint64 m_counter = 0;
    int m_channels = 0;
    std::unique_ptr<std::atomic<double>[]> m_freqs;
};

} // namespace kvr::hw
