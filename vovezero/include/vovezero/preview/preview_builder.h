#pragma once

// Signal and spectrum previews of one channel of a recorded WAV file, in the
// reply envelope of the result bridge: {"ok": true, "data": {...}} or
// {"ok": false, "errorCode", "errorMessage"} (English texts).
//
// - buildSignal: the samples of a range, raw (at most maxPoints) or as the
//   minimum and maximum of each of up to maxPoints / 2 buckets. The min/max
//   form reads plain 32-bit float files straight from disk (the float fast
//   path) unless KVRD_SIGNAL_SDK_READER is a non-zero integer; every other
//   file goes through kvr::hw::player_file_wav, which scales integer PCM to
//   +/-10 at full scale.
// - buildSpectrum: the Hann-windowed peak-amplitude spectrum of the first
//   65536 frames at most (one or two half-overlapping frames averaged in
//   power), reduced to at most maxPoints bucket peaks.
//
// Threads. Both are pure functions of the file, the options and the cancel
// test; they share nothing and may run on any number of threads at once.
// cancelTest (may be empty) is called on the building thread: before every
// read block and every 16384 converted frames (signal), before every frame
// and FFT stage (spectrum). A true answer gives the "cancelled" reply.

#include <QJsonObject>
#include <QString>

#include <functional>

namespace engine::preview {

class preview_builder
{
public:
    static QJsonObject buildSignal(const QString& filePath, const QJsonObject& options,
                                   std::function<bool()> cancelTest);
    static QJsonObject buildSpectrum(const QString& filePath, const QJsonObject& options,
                                     std::function<bool()> cancelTest);
};

} // namespace engine::preview
