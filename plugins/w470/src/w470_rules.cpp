/*
 * Holds the choices start() makes about input, rate and channels, and the conversion run() applies
 * to each block of bytes. The functions share no state and depend on their arguments alone.
 */
#include "w470_rules.h"

#include <cstring>

namespace w470_rules {

int choose_input(const QStringList& descriptions)
{
    for (qsizetype i = 0; i < descriptions.size(); ++i)
        if (descriptions.at(i).toLower().contains(QLatin1String("w470")))
            return int(i);
    return -1;
}

int clamp_rate(int minimum, int maximum, double requested)
{
    // Compared before the cast: with a range of 8000 to 96000, 200000 gives 96000 and 48000.9
    // gives 48000.
    if (requested > maximum)
        return maximum;
    if (requested < minimum)
        return minimum;
    return int(requested);
}

int channel_count(int maximum, int preferred)
{
    // The smaller of the two: a maximum of 32 with a preferred 1 gives 1.
    return maximum > preferred ? preferred : maximum;
}

int sample_bytes(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return 1;
    case QAudioFormat::Int16:
        return 2;
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        return 4;
    default:
        return 0;
    }
}

void to_samples(const QAudioFormat& format, const char* bytes, std::size_t count, std::vector<double>& out)
{
    // Cleared first, so an unknown format leaves out empty and run() publishes nothing.
    out.clear();
    const int b = sample_bytes(format.sampleFormat());
    if (b == 0)
        return;
    const std::size_t n = count / std::size_t(b);
    out.resize(n);
    if (format.sampleFormat() == QAudioFormat::Float) {
        // The common case, without the per-sample format switch.
        for (std::size_t i = 0; i < n; ++i) {
            // Copied through memcpy because a char buffer need not be aligned for float.
            float v;
            std::memcpy(&v, bytes + i * 4, 4);
            out[i] = double(v);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i)
        out[i] = double(format.normalizedSampleValue(bytes + i * std::size_t(b)));
}

} // namespace w470_rules
