#pragma once

#include "kvr_script_global.h"

#include <kvr_core/analog_data.h>

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace kvr::scr::detail {

// Synchronous recording of the measurement's channels, shared between the
// measurement and the callbacks that fill it in the acquisition thread. Every
// member is guarded by lock while the callbacks are connected; the block
// callback takes the device's input lock before it.
struct KVR_SCRIPT_EXPORT q327_capture
{
    QMutex lock;
    QList<QPointer<kvr::analog_data>> channels;
    std::vector<std::vector<double>> buffers;
    QStringList names, paths, units;
    QElapsedTimer clock;
    qint64 last_block = 0;
    qint64 finish_time = 0;
    double rate = 0.0;
    std::uint64_t capacity = 0;
    std::uint64_t target = 0;
    std::uint64_t ack_sample = 0;
    std::uint64_t ring_size = 1;
    std::uint64_t ring_index = 0;
    bool active = false;
    bool complete = false;
    bool ring_mode = false;
    bool auto_capture = false;
    bool baseline_ready = false;
    bool ended_incomplete = false;
    QString incomplete_reason;
    std::array<double, 2> baseline{0.0, 0.0};
    std::array<double, 2> noise{0.0, 0.0};
    std::array<bool, 2> detected{false, false};
    std::array<std::uint64_t, 2> trigger_sample{0, 0};
    std::array<std::uint64_t, 2> last_active{0, 0};
    std::uint64_t baseline_end = 0;
    std::uint64_t quiet_samples = 0;
    std::uint64_t tail_samples = 0;
    std::uint64_t min_post_samples = 0;
    std::uint64_t pulse_samples = 0;
    std::uint64_t hit_samples = 0;
    std::uint64_t plot_first = 0;
    std::uint64_t plot_last = 0;
    QString error;

    std::uint64_t length() const { return buffers.empty() ? 0 : buffers.front().size(); }

    // Takes the device's current blocks in (acquisition thread).
    void capture_block(kvr::device* device);
    // A gap in the delivered stream.
    void discontinuity();
    // Both with lock held.
    void finish(const QString& reason);
    void detect(std::uint64_t k);
    // Rotates every ring into time order and keeps its newest keep samples.
    void unroll(std::uint64_t keep);
    // Mean and noise of REF and DUT over the newest pre_samples samples, then
    // linear recording from there; false when they cannot be computed.
    bool take_baseline(std::uint64_t pre_samples);
    // Anchors the recording at the punch acknowledgement.
    void anchor(bool pre_record, std::uint64_t pre_samples, std::uint64_t duration_samples);
    // Activity threshold of a channel: max(eps, 6 sigma).
    double decay_threshold(int channel) const;

    static QString decay_limit_reason(bool ref_detected, bool dut_detected, const QString& text);
};

} // namespace kvr::scr::detail
