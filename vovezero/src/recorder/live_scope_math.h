#pragma once

// The oscilloscope's pure steps, free of the controller and its locks: the
// window length of a port, the trigger search, the cutting of one frame, the
// reduced waveform and RMS of a live channel, the statistics of a span, and
// the published form of a live spectrum, and the mnemonic metrics of a
// one-second ring.
// The controller copies the rings under its mutex and calls these on the
// copies afterwards.

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <optional>
#include <vector>

namespace vovezero::live {

// The oscilloscope option set as the frame step needs it.
struct TriggerOptions
{
    double windowSeconds = 1.0;
    double threshold = 0.0;
    bool rising = true;
    double prehistory = 10.0; // percent of the window before the trigger point
};

// Samples of a window at `rate`: ceil(rate * windowSeconds), at least 2.
std::size_t windowLength(double rate, double windowSeconds);

// Samples of the window placed before the trigger point: round(prehistory * (h - 1) / 100).
std::size_t pretriggerSamples(std::size_t h, double prehistory);

// Searches the trigger port's frame from the latest position for which a whole
// window fits down to the earliest; answers the time shift (seconds) that puts
// the crossing at the pre-trigger position, or nothing when no crossing of two
// finite neighbours is found or the frame is shorter than a window.
std::optional<double> findTriggerShift(const std::vector<double>& samples, double rate,
                                       const TriggerOptions& options);

// Drops round(rate * shiftSeconds) samples at the end of the frame and keeps the
// window before them; answers false when fewer than a window remained (the
// frame then keeps what it has, from its start).
bool cutFrame(std::vector<double>& samples, double rate, double windowSeconds, double shiftSeconds);

// The frame reduced to at most 300 buckets, each giving its minimum and its
// maximum in time order: maps {"x": position / (n - 1), "y": sample}.
QVariantList reducedWaveform(const std::vector<double>& samples);

// RMS of the frame, computed on samples scaled by the larger absolute extreme
// so that squares do not overflow; 0 when that extreme is 0.
double scaledRms(const std::vector<double>& samples, double minimum, double maximum);

// The thirteen statistics and the sample count of the frame's samples between
// two times; an empty map when the span holds no sample or a non-finite one.
QVariantMap spanMeasurements(const std::vector<double>& samples, double rate, double minimumTime,
                             double maximumTime);

// A published live spectrum: "samples", the lines packed (PackedPoints) as
// points (i * resolution, line), "valid", "resolution", "maximumFrequency" (of
// the last line), "minimum" and "maximum". `lines` must not be empty.
QVariantMap spectrumMap(const std::vector<double>& lines, double resolution);

// True when the lines are not empty and all finite.
bool cleanSpectrum(const std::vector<double>& lines);

// The fourteen mnemonic metric keys with their display names.
QVariantMap mnemonicMetricNames();

// The published values of one port: "unit" and each chosen metric with a
// finite value, each a stand-alone statistic at `rate` whose window spans
// every sample (the offset first when a metric needs it, then the others in
// their fixed order on the same samples); an empty map when `samples` is
// empty or holds a non-finite sample.
QVariantMap mnemonicPortValues(const QVariant& unit, const QStringList& metrics, double rate,
                               std::vector<double>& samples);

} // namespace vovezero::live
