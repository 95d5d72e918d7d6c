#pragma once

#include <QAudioFormat>

namespace kvr::hw {

// Bytes per sample of the formats the sound-card driver and its generator
// handle; 0 for the others.
inline int audio_sample_bytes(QAudioFormat::SampleFormat format)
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

} // namespace kvr::hw
