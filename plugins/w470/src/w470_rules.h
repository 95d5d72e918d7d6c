#pragma once

#include <QAudioFormat>
#include <QStringList>

#include <cstddef>
#include <vector>

// The driver's decisions that do not need an audio system, kept apart so that
// they are tested as plain functions.
namespace w470_rules {

// Index of the first description that contains "w470" in any letter case;
// -1 when none does.
int choose_input(const QStringList& descriptions);

// The requested rate clamped to [minimum, maximum]; inside the range it is
// truncated to an integer.
int clamp_rate(int minimum, int maximum, double requested);

// The channel count to open. The audio system may report a maximum far above
// what the source really has (PulseAudio reports 32 for every source, and
// opening 31 or 32 channels aborts inside libpulse); the preferred format
// then holds the source's own count.
int channel_count(int maximum, int preferred);

// Bytes per sample: UInt8 1, Int16 2, Int32 4, Float 4; 0 for the others.
int sample_bytes(QAudioFormat::SampleFormat format);

// Replaces out with the samples of count bytes in format, normalised as
// QAudioFormat::normalizedSampleValue does (Float passes unchanged). A
// trailing partial sample is ignored. out keeps its storage.
void to_samples(const QAudioFormat& format, const char* bytes, std::size_t count, std::vector<double>& out);

} // namespace w470_rules
