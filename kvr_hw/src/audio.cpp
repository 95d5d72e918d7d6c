/*
 * Runs one sound device, picked by id, as either a capture source or an output with a frequency
 * per channel. For capture, start() has a QAudioSource write into the ring of m_input_device,
 * while run() polls that ring on its own thread and hands the samples on as doubles. For output,
 * start() only prepares the sink and its signal device; playing begins when the "dac" setting is
 * switched on. Volume and frequencies are also held in members, so they outlast the sink and can
 * be loaded before one exists.
 */
#include "kvr_hw/audio.h"

#include "kvr_hw/audio_analog_input.h"
#include "kvr_hw/audio_input_device.h"
#include "kvr_hw/audio_output_device.h"

#include "audio_sample_bytes.h"

#include <kvr_core/device.h>
#include <kvr_core/setting_entry.h>

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QDomDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMediaDevices>

#include <algorithm>

namespace kvr::hw {

namespace {

// Gives a null QAudioDevice when no id matches, which start() tests with isNull().
QAudioDevice find(const QList<QAudioDevice>& devices, const QString& id)
{
    for (const QAudioDevice& d : devices)
        if (QString::fromUtf8(d.id()) == id)
            return d;
    return QAudioDevice();
}

} // namespace

audio::audio(int channels, QAudioFormat::SampleFormat format, QObject* parent)
    : adc(parent, false), m_sample_format(format)
{
    set_channel_count(channels);
    m_input_device = new audio_input_device(this);
    // The source pushes its bytes by writing to this device, so it must be open for writing before
    // m_source->start().
    m_input_device->open(QIODevice::WriteOnly);
}

audio::~audio()
{
    stop();
    delete m_sink;
    m_sink = nullptr;
}

QString audio::type() const
{
    return QStringLiteral("audio");
}

// True only after start() has opened an output; the settings, the "dac" switch and save() depend
// on it.
bool audio::is_support_dac() const
{
    return m_sink != nullptr;
}

analog_input* audio::create_ai(int index)
{
    auto* input = new audio_analog_input(tr("input") + u' ' + QString::number(index), kvr_device());
    // The device's name holds the audio device's description at this point.
    if (kvr_device()->name().toLower().contains(QLatin1String("w470")))
        input->set_scale(5.0);
    return input;
}

bool audio::start(QString id, double rate)
{
    // A capture in progress ends first: the inputs and the ring change below.
    stop();
    set_id(id);
    const QAudioDevice input = find(QMediaDevices::audioInputs(), id);
    // Outputs are searched only when no input has the id, so at most one of the two is non-null.
    const QAudioDevice output = input.isNull() ? find(QMediaDevices::audioOutputs(), id) : QAudioDevice();

    QString text = tr("unknown device");
    if (!input.isNull() || !output.isNull()) {
        m_format = QAudioFormat();
        m_format.setSampleFormat(m_sample_format);
        m_format.setChannelCount(channel_count());
        m_format.setChannelConfig(QAudioFormat::ChannelConfigUnknown);
        m_format.setSampleRate(int(rate));
    }
    if (!input.isNull()) {
        text = input.description();
        m_source = new QAudioSource(input, m_format, this);
    } else if (!output.isNull()) {
        text = output.description();
        // The old sink goes before the output device it may still be reading from, which is
        // replaced further down.
        delete m_sink;
        m_sink = new QAudioSink(output, m_format, this);
        m_sink->setVolume(m_volume);
    }

    // create_ai() searches this name, so it has to be set before set_ai().
    kvr_device()->set_name(tr("audio") + u'[' + text + u']');
    kvr_device()->set_id(id);
    set_rate(rate);

    if (m_source) {
        set_ai();
        // The flag must be up before the thread starts, or run() would leave its loop at the first
        // check.
        set_running_flag(true);
        // Sizes the ring for one second and empties it, so it must come before the source starts
        // writing. Two channels of 2-byte samples at 48000 Hz make a 4-byte frame and a ring of
        // 192000 bytes.
        m_input_device->set_buffer(rate, audio_sample_bytes(m_sample_format) * channel_count());
        m_source->start(m_input_device);
        start_thread(QThread::HighestPriority);
        kvr_device()->set_status(2);
    } else if (!output.isNull()) {
        delete m_output_device;
        // A loaded file may list fewer channels than are configured; the missing ones get 100.0,
        // so the array passed below has an entry for each channel.
        if (m_frequencies.size() < size_t(channel_count()))
            m_frequencies.resize(size_t(channel_count()), 100.0);
        m_output_device = new audio_output_device(m_format, m_frequencies.data(), this);
        // Unbuffered, so that a frequency change reaches the sink's next read.
        m_output_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        kvr_device()->set_status(2);
    } else {
        kvr_device()->set_status(3);
    }
    // An unknown id also returns true; only the status of 3 and the device name tell it apart.
    return true;
}

// Ends capture only: the sink and its output device stay as they are.
bool audio::stop()
{
    adc::stop();
    if (m_source) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
    return true;
}

void audio::run()
{
    const int bytes = audio_sample_bytes(m_format.sampleFormat());
    while (is_running_flag()) {
        m_bytes.clear();
        m_input_device->get_data(std::back_inserter(m_bytes));
        if (!m_bytes.empty() && bytes > 0) {
            // Counts single samples over all channels, not frames: 100 ms of stereo at 48000 Hz is
            // 4800 frames, so n is 9600, still interleaved.
            const size_t n = m_bytes.size() / size_t(bytes);
            m_values.resize(n);
            for (size_t i = 0; i < n; ++i)
                m_values[i] = double(m_format.normalizedSampleValue(m_bytes.data() + i * size_t(bytes)));
            set_ai_data(m_values.data(), int(n));
        }
        // The ring holds about a second, so a poll every 100 ms leaves room for delays before the
        // oldest bytes are lost.
        QThread::msleep(100);
    }
}

void audio::get_settings(QJsonObject& settings) const
{
    adc::get_settings(settings);
    if (!is_support_dac())
        return;
    settings.remove(QStringLiteral("03_data_block"));
    // The box shows what the sink is really doing: an idle or stopped sink reads as off.
    settings.insert(QStringLiteral("10_dac"),
                    setting_entry::check(m_sink->state() == QAudio::ActiveState, tr("Enable DAC")));
    const int channels = m_output_device ? m_output_device->channel_count() : 0;
    for (int i = 0; i < channels; ++i)
        settings.insert(QStringLiteral("11_freq_") + QString::number(i),
                        setting_entry::number(m_output_device->freq(i), 0.1, 1000000, 1,
                                              tr("Freq") + u' ' + QString::number(i)));
    settings.insert(QStringLiteral("30_ampl"),
                    setting_entry::number(double(m_sink->volume()), 0, 1, 2, tr("Volume")));
}

void audio::set_setting_value(const QString& name, const QVariant& value, bool& handled)
{
    adc::set_setting_value(name, value, handled);
    if (handled)
        return;
    if (name == QLatin1String("dac")) {
        if (!m_sink) {
            handled = false;
            return;
        }
        if (value.toBool())
            m_sink->start(m_output_device);
        else
            m_sink->stop();
        handled = true;
        emit kvr_device()->parameter_changed(name);
        return;
    }
    // The frequencies and the volume apply at once and are kept for the next
    // output start; they are not reported as handled.
    if (name == QLatin1String("freq")) {
        if (m_output_device) {
            m_output_device->set_freq(value.toDouble());
            std::fill(m_frequencies.begin(), m_frequencies.end(), value.toDouble());
        }
    } else if (name.contains(QLatin1String("freq_"))) {
        // The channel number follows the five characters of "freq_", so "freq_1" gives channel 1.
        const int channel = name.mid(5).toInt();
        if (m_output_device && channel >= 0 && channel < m_output_device->channel_count()) {
            m_output_device->set_freq(channel, value.toDouble());
            if (size_t(channel) < m_frequencies.size())
                m_frequencies[size_t(channel)] = value.toDouble();
        }
    } else if (name.contains(QLatin1String("ampl"))) {
        if (m_sink) {
            m_sink->setVolume(value.toDouble());
            // start() gives this volume to the next sink it creates.
            m_volume = value.toDouble();
        }
    }
}

void audio::save(QDomElement& root_element)
{
    adc::save(root_element);
    root_element.setAttribute(QStringLiteral("sample_format"), int(m_sample_format));
    if (!is_support_dac())
        return;
    QDomElement dac = root_element.ownerDocument().createElement(QStringLiteral("dac"));
    dac.setAttribute(QStringLiteral("volume"),
                     QString::number(double(m_sink->volume()), 'g', QLocale::FloatingPointShortest));
    if (m_output_device)
        m_output_device->save(dac);
    root_element.appendChild(dac);
}

void audio::load(const QDomElement& root_element)
{
    adc::load(root_element);
    m_sample_format = QAudioFormat::SampleFormat(
        root_element.attribute(QStringLiteral("sample_format"), QString::number(int(m_sample_format)))
            .toInt());
    const QDomElement dac = root_element.firstChildElement(QStringLiteral("dac"));
    // Without a "dac" element the null element yields the defaults: volume 1 and no frequencies,
    // which start() then fills up. An existing sink is not touched here.
    m_volume = dac.attribute(QStringLiteral("volume"), QStringLiteral("1")).toDouble();
    m_frequencies.clear();
    for (QDomElement ch = dac.firstChildElement(QStringLiteral("channel")); !ch.isNull();
         ch = ch.nextSiblingElement(QStringLiteral("channel")))
        m_frequencies.push_back(ch.attribute(QStringLiteral("freq"), QStringLiteral("100")).toDouble());
}

} // namespace kvr::hw
