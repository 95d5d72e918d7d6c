/*
 * Produces test recordings by acting as a device whose samples are computed. The static write
 * function builds a source, attaches a WAV writer to its channels and pushes the signal through in
 * blocks with deliver. A running sample number ties the blocks together, so the sines continue
 * without a jump.
 */
#include "sine_recording_source.h"

#include <kvr_core/analog_data.h>
#include <kvr_hw/recorder_wav.h>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

SineRecordingSource::SineRecordingSource(double rate, int channels, const QList<double>& frequencies)
    : m_frequencies(frequencies)
{
    set_name(QStringLiteral("sine"));
    set_id(QStringLiteral("sine"));
    set_rate(rate);
    for (int i = 0; i < channels; ++i) {
        auto* channel = new kvr::analog_data(this);
        channel->set_name(QStringLiteral("ch%1").arg(i));
        add_ai(channel);
    }
}

SineRecordingSource::~SineRecordingSource()
{
    prepare_deleting();
}

void SineRecordingSource::deliver(int count)
{
    lock_ai();
    std::vector<double> block(static_cast<size_t>(count));
    for (size_t c = 0; c < count_ai(); ++c) {
        const double gain = 1.0 + double(c) / 4.0;
        for (int i = 0; i < count; ++i) {
            // Time counts from the first sample ever delivered: at a rate of 1000, after one block
            // of 100, the next begins at t = 0.1.
            const double t = double(m_sample + quint64(i)) / rate();
            double value = 0.0;
            for (double frequency : std::as_const(m_frequencies))
                value += std::sin(2.0 * std::numbers::pi * frequency * t);
            block[size_t(i)] = value * gain;
        }
        ai(c)->set_data(block.begin(), block.end());
    }
    // Advanced only after all channels are filled, so that they share the same times within a
    // block.
    m_sample += quint64(count);
    emit_received_data();
    unlock_ai();
}

bool SineRecordingSource::write(const QString& path, int channels, double rate, double seconds,
                                const QList<double>& frequencies)
{
    if (channels < 1 || rate < 1.0 || seconds <= 0.0)
        return false;
    QString file = path;
    if (!file.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        file += QStringLiteral(".wav");
    const QFileInfo info(file);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    SineRecordingSource source(rate, channels, frequencies);
    std::vector<kvr::analog_data*> inputs;
    for (int c = 0; c < channels; ++c)
        inputs.push_back(source.ai(size_t(c)));
    // Declared after the source, so it is destroyed before the channels it refers to.
    kvr::hw::recorder_wav writer(inputs, 0.0);
    // The writer gets folder and name apart, without the suffix: "a.b.wav" is passed as "a.b".
    if (!writer.start(0, QString(), info.absolutePath(), info.completeBaseName()))
        return false;
    const auto total = quint64(std::llround(rate * seconds));
    // A tenth of a second per block: 0.25 s at 44100 gives 11025 samples, delivered as 4410, 4410
    // and 2205. Below a rate of 10 the division would give 0 and the loop would never advance,
    // hence the minimum of 1.
    const int block = std::max(1, int(rate / 10));
    for (quint64 done = 0; done < total; done += quint64(block))
        source.deliver(int(std::min<quint64>(quint64(block), total - done)));
    writer.finish_writing(true);
    // Success means that a file exists under the expected name; its content is not checked.
    return QFileInfo(file).isFile();
}
