#pragma once

#include "adc.h"
#include "kvr_hw_global.h"

#include <QAudioFormat>

#include <vector>

class QAudioSink;
class QAudioSource;

namespace kvr::hw {

class audio_input_device;
class audio_output_device;

// A driver for the computer's sound devices. Started on the identifier of an
// audio input it captures that input: the source writes into a byte ring of
// one second that the driver's thread drains every 100 ms, and the normalised
// samples go through a threaded ring buffer to the inputs. Started on the
// identifier of an audio output it becomes a signal source that plays one
// sine per output channel while the "dac" setting is on, with the
// frequencies and the volume set through the settings descriptor.
class KVR_HW_EXPORT audio : public adc
{
    Q_OBJECT

public:
    explicit audio(int channels = 0, QAudioFormat::SampleFormat format = QAudioFormat::Unknown,
                   QObject* parent = nullptr);
    ~audio() override;

    bool is_support_dac() const override;
    analog_input* create_ai(int index) override;

    QAudioFormat::SampleFormat sample_format() const { return m_sample_format; }
    // The volume and frequencies the next output start uses.
    double volume() const { return m_volume; }
    const std::vector<double>& output_frequencies() const { return m_frequencies; }
    audio_input_device* input_device() const { return m_input_device; }
    audio_output_device* output_device() const { return m_output_device; }

public slots:
    // Always true; an identifier that names no audio device leaves status 3.
    bool start(QString id, double rate) override;
    // Ends capturing; an output keeps playing.
    bool stop() override;
    QString type() const override;
    void get_settings(QJsonObject& settings) const override;
    void set_setting_value(const QString& name, const QVariant& value, bool& handled) override;

protected:
    void run() override;

protected slots:
    void save(QDomElement& root_element) override;
    void load(const QDomElement& root_element) override;

private:
    QAudioFormat::SampleFormat m_sample_format = QAudioFormat::Unknown;
    double m_volume = 1.0;
    std::vector<double> m_frequencies;
    QAudioSource* m_source = nullptr;
    QAudioSink* m_sink = nullptr;
    QAudioFormat m_format;
    audio_input_device* m_input_device = nullptr;
    audio_output_device* m_output_device = nullptr;
    // The capture thread's scratch.
    std::vector<char> m_bytes;
    std::vector<double> m_values;
};

} // namespace kvr::hw
