#pragma once

#include <kvr_hw/adc.h>

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>

#include <vector>

class QAudioSource;
class QTimer;

namespace kvr::hw {
class audio_input_device;
} // namespace kvr::hw

// The driver of a W470 measuring input, which the system lists as an audio
// capture device. start() captures the first audio input whose description
// contains "w470" as Float samples into a byte ring of one second; the data
// thread drains the ring every 100 ms into the inputs. A lost device is
// stopped and searched for again every 100 ms until it is back.
class device_w470 : public kvr::hw::adc
{
    Q_OBJECT

public:
    explicit device_w470(QObject* parent = nullptr);
    ~device_w470() override;

    // The base's input with the scale 5.0.
    kvr::hw::analog_input* create_ai(int index) override;
    // Status 1, then 2 when a matching input captures; false (status 1, a
    // retry in 100 ms) when none is listed.
    bool start(QString identifier, double rate) override;
    // Ends the data thread and releases the source; also cancels a scheduled
    // reconnection. Always true.
    bool stop() override;
    QString type() const override;

    // The device node's name for an identifier: "w470[identifier]".
    static QString node_name(const QString& identifier);

    QAudioSource* source() const { return _source; }
    const QAudioFormat& format() const { return _format; }
    kvr::hw::audio_input_device* ring() const { return _ring; }
    bool reconnect_pending() const;

public slots:
    // The idle state takes the device as lost: stop, then reconnect in 100 ms.
    void set_state(QAudio::State state);
    void reconnect_device();

protected:
    void run() override;

private:
    // Ends the thread and releases the source, keeping the timers.
    void release();
    // The platform's capture never goes idle when its device disappears:
    // while running, the device list is checked every 100 ms instead.
    void check_device();

    QAudioFormat::SampleFormat _sampleFormat = QAudioFormat::Float;
    QAudioSource* _source = nullptr;
    QAudioFormat _format;
    kvr::hw::audio_input_device* _ring = nullptr;
    QTimer* _reconnectTimer = nullptr;
    QTimer* _watchTimer = nullptr;
    QByteArray _deviceId;
    // Set while a signal of _source is being handled: the source is then
    // deleted later rather than under its own feet.
    bool _inSourceSignal = false;
    // The data thread's scratch, kept from pass to pass.
    std::vector<char> _bytes;
    std::vector<double> _samples;
};
