/*
 * Records synchronous samples of several channels and, in automatic mode, finds the start and
 * decay of an impact in the first two. Data blocks enter through capture_block, which appends them
 * or keeps them in a ring until the measurement calls take_baseline or anchor. After that,
 * recording runs linearly up to a target length, a detected decay or the capacity. The data side
 * and the measurement share the record under its lock: capture_block and discontinuity take it
 * themselves, while detect, finish, unroll, take_baseline and anchor expect the caller to hold it.
 */
#include "kvr_script/q327_capture.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kvr::scr::detail {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("kvr::scr::detail::q327_measurement", source);
}

// Smallest deviation that counts as a change, relative to the level but not below 2^-45. It keeps
// thresholds above zero when a channel is perfectly flat: a mean of 4 gives 4 * 2^-45, a mean of 0
// gives 2^-45.
double eps_of(double mean)
{
    return std::ldexp(1.0, -45) * std::max(1.0, std::fabs(mean));
}

} // namespace

void q327_capture::capture_block(kvr::device* device)
{
    if (!device)
        return;
    // The hold is taken before the record's lock and outlasts it, because the channel data is read
    // inside the locked block.
    const kvr::device_hold hold(device);
    {
        QMutexLocker locker(&lock);
        if (!active)
            return;
        const qsizetype n = channels.size();
        // The buffers must stay aligned sample for sample, so a block is accepted when all
        // channels exist, keep the expected rate and have equal sizes. Otherwise nothing of the
        // block is stored.
        bool consistent = n > 0 && static_cast<size_t>(n) == buffers.size();
        size_t block = 0;
        for (qsizetype ch = 0; consistent && ch < n; ++ch) {
            const kvr::analog_data* c = channels.at(ch);
            if (!c || c->get_rate() != rate) {
                consistent = false;
                break;
            }
            if (ch == 0)
                block = c->size();
            else if (c->size() != block)
                consistent = false;
        }
        if (!consistent) {
            error = text("Изменились каналы, частота или согласованность блоков записи");
        } else {
            std::uint64_t count = block;
            const std::uint64_t len = length();
            // A block that crosses the target is cut to fit: with target 3000 and 2900 samples
            // stored, a block of 256 contributes 100.
            if (target != 0)
                count = std::min<std::uint64_t>(count, target > len ? target - len : 0);
            if (!ring_mode) {
                // Tested before the subtraction below, which would wrap around in unsigned
                // arithmetic if the length exceeded the capacity.
                if (len > capacity) {
                    error = text("Превышен размер синхронной записи");
                } else if (count > capacity - len) {
                    // Automatic capture fills the remaining room and ends as incomplete further
                    // down; a capture of fixed length reports an error instead.
                    if (auto_capture)
                        count = capacity - len;
                    else
                        error = text("Превышен размер синхронной записи");
                }
            }
            if (error.isEmpty()) {
                for (std::uint64_t i = 0; i < count; ++i) {
                    // All channels are checked at this index before one is written, so a
                    // non-finite value cannot leave the buffers with different lengths.
                    bool finite = true;
                    for (qsizetype ch = 0; ch < n && finite; ++ch)
                        finite = std::isfinite((*channels.at(ch))[i]);
                    if (!finite) {
                        error = text("В записи получен нечисловой отсчёт");
                        break;
                    }
                    // Decided once per sample, before the first push, so that all channels append
                    // or overwrite together. The index moves on after the last channel is written.
                    const bool overwrite = ring_mode && buffers.front().size() >= ring_size;
                    for (qsizetype ch = 0; ch < n; ++ch) {
                        const double x = (*channels.at(ch))[i];
                        std::vector<double>& buf = buffers[ch];
                        if (overwrite)
                            buf[ring_index] = x;
                        else
                            buf.push_back(x);
                    }
                    if (overwrite)
                        ring_index = (ring_index + 1) % ring_size;
                    // Detection needs the levels from take_baseline, and runs sample by sample so
                    // the recording stops exactly where the decay is established, even in
                    // mid-block.
                    if (auto_capture && baseline_ready) {
                        detect(length() - 1);
                        if (complete)
                            break;
                    }
                }
            }
            // Time of the latest block on the record's clock; the measurement compares it with the
            // current time to notice that data has stopped.
            last_block = clock.elapsed();
            if (error.isEmpty() && !complete && target != 0 && length() == target)
                finish(QString());
            // The capacity was reached before both signals decayed. A channel without a detected
            // impact takes precedence in the reason.
            if (error.isEmpty() && auto_capture && baseline_ready && !complete && length() >= capacity)
                finish(decay_limit_reason(
                    detected[0], detected[1],
                    text("Достигнут предел времени или объёма записи до затухания обоих сигналов")));
        }
        if (!error.isEmpty())
            active = false;
    }
}

void q327_capture::discontinuity()
{
    QMutexLocker locker(&lock);
    if (active) {
        error = text("Потеряна непрерывность данных АЦП");
        active = false;
    }
}

// Closes the record; later blocks are ignored because active is cleared. An empty reason means a
// full recording, any other text marks it incomplete.
void q327_capture::finish(const QString& reason)
{
    active = false;
    complete = true;
    ended_incomplete = !reason.isEmpty();
    incomplete_reason = reason;
    finish_time = clock.isValid() ? clock.msecsSinceReference() + clock.elapsed() : 0;
    const std::uint64_t len = length();
    plot_last = len > 0 ? len - 1 : 0;
    if (auto_capture && detected[0]) {
        std::uint64_t first = trigger_sample[0];
        if (detected[1] && trigger_sample[1] < first)
            first = trigger_sample[1];
        // The plot starts 50 ms before the earlier trigger. At 1000 Hz a trigger at sample 520
        // gives 470, and one at sample 30 gives 0.
        const auto lead = static_cast<std::uint64_t>(std::ceil(0.05 * rate));
        plot_first = first >= lead ? first - lead : 0;
    }
}

double q327_capture::decay_threshold(int channel) const
{
    return std::max(eps_of(baseline[channel]), 6.0 * noise[channel]);
}

// Follows both channels for the sample k just stored. Triggering takes 8 noise deviations while
// staying active takes 6, so a signal hovering near one level does not flip between states.
void q327_capture::detect(std::uint64_t k)
{
    const std::uint64_t elapsed = length() - baseline_end;
    std::array<bool, 2> quiet{false, false};
    for (int ch = 0; ch < 2; ++ch) {
        const double dev = std::fabs(buffers[ch][k] - baseline[ch]);
        const double eps = eps_of(baseline[ch]);
        const double active_level = std::max(eps, 6.0 * noise[ch]);
        if (!detected[ch]) {
            if (dev > std::max(eps, 8.0 * noise[ch])) {
                detected[ch] = true;
                trigger_sample[ch] = k;
            } else {
                if (dev > active_level)
                    last_active[ch] = k;
                continue;
            }
        }
        if (dev > active_level)
            last_active[ch] = k;
        // Quiet must last for the quiet and tail spans together: at 1000 Hz with 100 and 50
        // samples, 150 samples since the last active one.
        quiet[ch] = k - last_active[ch] >= quiet_samples + tail_samples;
    }
    if (detected[0] && detected[1]) {
        // Quiet alone is not enough: the minimum post-trigger span and the valve pulse plus quiet
        // and tail must also have passed since the baseline, so a short early lull does not end
        // the recording.
        if (quiet[0] && quiet[1] && elapsed >= min_post_samples &&
            elapsed >= quiet_samples + pulse_samples + tail_samples)
            finish(QString());
    } else if (elapsed >= hit_samples) {
        finish(decay_limit_reason(detected[0], detected[1], QString()));
    }
}

// Puts the ring in time order and keeps the newest samples. A ring of four after samples 1 to 6
// holds 5, 6, 3, 4 with index 2; rotation gives 3, 4, 5, 6, and keep = 3 leaves 4, 5, 6.
void q327_capture::unroll(std::uint64_t keep)
{
    for (std::vector<double>& buf : buffers) {
        if (ring_mode && ring_index > 0 && ring_index < buf.size())
            std::rotate(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(ring_index), buf.end());
        if (buf.size() > keep)
            buf.erase(buf.begin(), buf.end() - static_cast<std::ptrdiff_t>(keep));
    }
    ring_index = 0;
}

// Turns the last pre_samples into the mean and noise of both channels and switches from ring to
// linear recording. On false the ring may already be trimmed, and the caller ends the measurement.
bool q327_capture::take_baseline(std::uint64_t pre_samples)
{
    if (buffers.size() < 2 || length() < pre_samples || pre_samples < 3)
        return false;
    unroll(pre_samples);
    for (int ch = 0; ch < 2; ++ch) {
        // Welford: mean and sum of squared deviations in one pass.
        double mean = 0.0, m2 = 0.0;
        std::uint64_t k = 0;
        for (const double x : buffers[ch]) {
            ++k;
            const double d = x - mean;
            mean += d / static_cast<double>(k);
            m2 += d * (x - mean);
        }
        const double var = m2 / static_cast<double>(pre_samples);
        const double sigma = var > 0.0 ? std::sqrt(var) : 0.0;
        if (!std::isfinite(mean) || !std::isfinite(sigma))
            return false;
        baseline[ch] = mean;
        noise[ch] = sigma;
    }
    ring_index = 0;
    ring_mode = false;
    baseline_end = pre_samples;
    baseline_ready = true;
    return true;
}

// Fixes the sample at which the controller acknowledged the punch. With pre-recording the ring is
// cut to pre_samples, so the anchor equals pre_samples and the target is that plus the duration.
// Automatic capture just notes the position, since its end comes from detect.
void q327_capture::anchor(bool pre_record, std::uint64_t pre_samples, std::uint64_t duration_samples)
{
    if (!auto_capture) {
        if (pre_record) {
            if (length() < pre_samples) {
                error = text("Недостаточный участок предзаписи");
                active = false;
                ack_sample = length();
                return;
            }
            unroll(pre_samples);
            ring_mode = false;
            ring_index = 0;
        }
    }
    ack_sample = length();
    if (!auto_capture) {
        target = ack_sample + duration_samples;
        if (target > capacity) {
            error = text("Превышен размер записи");
            active = false;
        }
    }
}

QString q327_capture::decay_limit_reason(bool ref_detected, bool dut_detected, const QString& reason)
{
    if (!ref_detected && !dut_detected)
        return text("В записи не обнаружены ударные импульсы REF и DUT; проверьте датчики, "
                    "измерительные тракты и выбранные каналы");
    if (!ref_detected)
        return text("В записи не обнаружен ударный импульс REF; проверьте опорный датчик, его "
                    "измерительный тракт и выбранный канал");
    if (!dut_detected)
        return text("В записи не обнаружен ударный импульс DUT; проверьте исследуемый датчик, его "
                    "измерительный тракт и выбранный канал");
    return reason;
}

} // namespace kvr::scr::detail
