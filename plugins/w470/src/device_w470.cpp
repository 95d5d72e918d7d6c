/*
 * Runs the capture as a cycle of search, stream and loss. start() picks an input, opens a
 * QAudioSource that writes into _ring and starts the thread whose run() turns the ring's bytes
 * into samples. A loss reaches set_state() as the idle state, from the source or from
 * check_device(); it goes through release() to the single-shot timer, whose timeout calls start()
 * again with the stored id and rate. release() has to precede a change to _format, the ring's size
 * or the inputs, because run() uses them on its own thread.
 */
#include "device_w470.h"

#include "w470_rules.h"

#include <kvr_hw/analog_input.h>
#include <kvr_hw/audio_input_device.h>

#include <kvr_core/device.h>

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

device_w470::device_w470(QObject* parent) : kvr::hw::adc(parent, false)
{
    _reconnectTimer = new QTimer(this);
    _reconnectTimer->setInterval(100);
    _reconnectTimer->setSingleShot(true);
    connect(_reconnectTimer, &QTimer::timeout, this, &device_w470::reconnect_device, Qt::QueuedConnection);
    _watchTimer = new QTimer(this);
    _watchTimer->setInterval(100);
    connect(_watchTimer, &QTimer::timeout, this, &device_w470::check_device);
    set_channel_count(0);
    _sampleFormat = QAudioFormat::Float;
    _ring = new kvr::hw::audio_input_device(this);
    _ring->open(QIODevice::WriteOnly);
}

device_w470::~device_w470()
{
    // The thread runs this class's run() on this class's members, so it has to end before they are
    // destroyed.
    stop();
}

QString device_w470::type() const
{
    return QStringLiteral("w470");
}

QString device_w470::node_name(const QString& identifier)
{
    return tr("w470") + u'[' + identifier + u']';
}

bool device_w470::reconnect_pending() const
{
    return _reconnectTimer->isActive();
}

kvr::hw::analog_input* device_w470::create_ai(int index)
{
    kvr::hw::analog_input* input = kvr::hw::adc::create_ai(index);
    input->set_scale(5.0);
    return input;
}

bool device_w470::start(QString identifier, double rate)
{
    kvr_device()->set_status(1);
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    QStringList descriptions;
    for (const QAudioDevice& d : inputs)
        descriptions << d.description();
    const int chosen = w470_rules::choose_input(descriptions);
    // Stored before the search can fail, because reconnect_device() passes id() to the next
    // attempt.
    set_id(identifier);
    if (chosen < 0) {
        _reconnectTimer->start();
        return false;
    }
    const QAudioDevice& input = inputs.at(chosen);

    // A capture in progress ends first: the ring and the inputs change below.
    release();

    set_channel_count(
        w470_rules::channel_count(input.maximumChannelCount(), input.preferredFormat().channelCount()));
    const int sample_rate =
        w470_rules::clamp_rate(input.minimumSampleRate(), input.maximumSampleRate(), rate);
    _format = QAudioFormat();
    _format.setSampleFormat(_sampleFormat);
    _format.setChannelCount(channel_count());
    _format.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
    _format.setSampleRate(sample_rate);

    _source = new QAudioSource(input, _format, nullptr);
    connect(_source, &QAudioSource::stateChanged, this, &device_w470::set_state);
    _deviceId = input.id();
    const double effective = _source->format().sampleRate();

    kvr_device()->set_name(node_name(identifier));
    kvr_device()->set_id(identifier);
    set_ai();
    set_rate(effective);
    apply_config();

    // The flag is set before the thread starts, or run() would leave its loop at once. The ring
    // gets its size before the source writes to it: 2 Float channels make frames of 4 * 2 = 8
    // bytes.
    set_running_flag(true);
    _ring->set_buffer(effective, w470_rules::sample_bytes(_format.sampleFormat()) * channel_count());
    _source->start(_ring);
    start_thread(QThread::HighestPriority);
    _watchTimer->start();
    kvr_device()->set_status(2);
    return true;
}

void device_w470::release()
{
    _watchTimer->stop();
    kvr::hw::adc::stop();
    if (!_source)
        return;
    // _source is cleared and disconnected before stop(), so a state change caused by the stop does
    // not come back into set_state().
    QAudioSource* source = _source;
    _source = nullptr;
    disconnect(source, nullptr, this, nullptr);
    source->stop();
    if (_inSourceSignal)
        source->deleteLater();
    else
        delete source;
}

bool device_w470::stop()
{
    // A host that stops the driver expects it to stay stopped.
    _reconnectTimer->stop();
    release();
    return true;
}

void device_w470::set_state(QAudio::State state)
{
    if (state != QAudio::IdleState)
        return;
    // True when the source's own stateChanged led here. In a call from check_device() the sender
    // is the watch timer, and the source can be deleted at once.
    const bool from_source = sender() != nullptr && sender() == _source;
    _inSourceSignal = from_source;
    release();
    _inSourceSignal = false;
    if (!_reconnectTimer->isActive())
        _reconnectTimer->start();
}

void device_w470::reconnect_device()
{
    start(id(), rate());
}

void device_w470::check_device()
{
    if (!_source)
        return;
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& d : inputs)
        if (d.id() == _deviceId)
            return;
    set_state(QAudio::IdleState);
}

void device_w470::run()
{
    while (is_running_flag()) {
        _bytes.clear();
        _ring->get_data(std::back_inserter(_bytes));
        if (!_bytes.empty()) {
            w470_rules::to_samples(_format, _bytes.data(), _bytes.size(), _samples);
            if (!_samples.empty())
                set_ai_data(_samples.data(), int(_samples.size()));
        }
        QThread::msleep(100);
    }
    // Status 0 is set on the data thread as it ends; a stop with no thread running leaves the
    // status as it was.
    kvr_device()->set_status(0);
}
