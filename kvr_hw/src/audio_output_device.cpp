/*
 * Synthesizes endless sine tones, one frequency per channel, as raw samples for whoever reads the
 * device. set_freq() and readData() meet in the atomic frequencies, so a tone can be retuned from
 * another thread while audio is being pulled. A running frame counter is the time base: each read
 * continues where the one before it ended, and written data is ignored.
 */
#include "kvr_hw/audio_output_device.h"

#include "audio_sample_bytes.h"

#include <QDomDocument>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <numbers>

namespace kvr::hw {

namespace {

template <typename T>
void put(char* at, T value)
{
    // Copied as bytes because the position in the caller's buffer need not be aligned for T.
    std::memcpy(at, &value, sizeof value);
}

} // namespace

// Unless null, frequencies must hold one value for each channel; null gives 100 Hz everywhere. A
// negative channel count is taken as 0, which leaves readData() nothing to produce.
audio_output_device::audio_output_device(QAudioFormat format, const double* frequencies, QObject* parent)
    : QIODevice(parent), m_format(format), m_sample_time(1.0 / format.sampleRate()),
      m_channels(std::max(format.channelCount(), 0)), m_freqs(new std::atomic<double>[size_t(m_channels)])
{
    for (int c = 0; c < m_channels; ++c)
        m_freqs[size_t(c)].store(frequencies ? frequencies[c] : 100.0, std::memory_order_relaxed);
}

double audio_output_device::freq(int channel) const
{
    if (channel < 0 || channel >= m_channels)
        return 0.0;
    return m_freqs[size_t(channel)].load(std::memory_order_relaxed);
}

void audio_output_device::set_freq(int channel, double hz)
{
    if (channel >= 0 && channel < m_channels)
        m_freqs[size_t(channel)].store(hz, std::memory_order_relaxed);
}

void audio_output_device::set_freq(double hz)
{
    for (int c = 0; c < m_channels; ++c)
        set_freq(c, hz);
}

qint64 audio_output_device::size() const
{
    return 100000000000;
}

bool audio_output_device::atEnd() const
{
    return false;
}

qint64 audio_output_device::writeData(const char*, qint64)
{
    return 0;
}

qint64 audio_output_device::readData(char* data, qint64 max)
{
    const QAudioFormat::SampleFormat format = m_format.sampleFormat();
    const int bytes = audio_sample_bytes(format);
    const qint64 frame = qint64(bytes) * m_channels;
    // A frame of 0 bytes (no channels, or an unsupported sample format) would divide by zero
    // below. Only whole frames are written: 10 bytes of room with 16-bit stereo, 4 bytes a frame,
    // yield 2 frames and return 8.
    if (frame == 0 || max < frame)
        return 0;
    const qint64 frames = max / frame;
    char* at = data;
    for (qint64 f = 0; f < frames; ++f) {
        // The angle in radians that a 1 Hz tone has reached. At 48000 frames a second, frame 48
        // gives about 0.00628, which 1000 Hz turns into one full cycle.
        const double t = double(m_counter) * 2.0 * std::numbers::pi * m_sample_time;
        for (int c = 0; c < m_channels; ++c) {
            float v = float(std::sin(t * m_freqs[size_t(c)].load(std::memory_order_relaxed)));
            // A frequency that is no number gives silence, not an undefined conversion.
            if (!std::isfinite(v))
                v = 0.0f;
            switch (format) {
            case QAudioFormat::UInt8:
                // Maps -1..1 to 0..255; a zero sample becomes 127, as 127.5 is truncated.
                put(at, quint8(int((v + 1.0) * 255 * 0.5)));
                break;
            case QAudioFormat::Int16:
                put(at, qint16(int(double(v) * 65535 * 0.5)));
                break;
            case QAudioFormat::Int32:
                put(at, qint32(double(v) * 2147483647.5));
                break;
            default:
                // Only Float gets here: the other unlisted formats have 0 bytes per sample and
                // returned early.
                put(at, v);
                break;
            }
            at += bytes;
        }
        ++m_counter;
    }
    return frames * frame;
}

void audio_output_device::save(QDomElement& element) const
{
    QDomDocument doc = element.ownerDocument();
    for (int c = 0; c < m_channels; ++c) {
        QDomElement channel = doc.createElement(QStringLiteral("channel"));
        channel.setAttribute(QStringLiteral("freq"),
                             QString::number(freq(c), 'g', QLocale::FloatingPointShortest));
        element.appendChild(channel);
    }
}

} // namespace kvr::hw
