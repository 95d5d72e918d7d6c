// The oscilloscope of the recorder controller: the rings filled from every
// block in the data thread, the frames cut on every live tick, the six options
// and the cursor and span queries of the views. The pure steps live in
// live_scope_math.cpp; here they are wired under the controller's mutex.

#include "recorder/live_frame_job.h"
#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvrd/hardware/hardware_device.h>

#include <cmath>

using namespace vovezero::live;

namespace {

// All scope rings together, in samples (the trigger doubles each ring).
constexpr double scopeBudget = 8388608.0;

const QString& keyWindow()
{
    static const QString key = QStringLiteral("windowSeconds");
    return key;
}

bool usableRate(double rate)
{
    return std::isfinite(rate) && rate > 0.0;
}

// The scope rings' total for a window, over the given rates.
template <typename Rates>
double ringTotal(const Rates& rates, double windowSeconds, bool trigger)
{
    double total = 0.0;
    for (const double rate : rates)
        if (usableRate(rate))
            total += static_cast<double>(windowLength(rate, windowSeconds)) * (trigger ? 2.0 : 1.0);
    return total;
}

// Missing inputs are skipped, so a position in the list is not a port number.
std::vector<double> inputRates(const kvr::hw::adc* adc)
{
    std::vector<double> rates;
    const int count = adc->channel_count();
    for (int i = 0; i < count; ++i)
        if (const kvr::hw::analog_input* input = adc->ai(i))
            rates.push_back(input->get_rate());
    return rates;
}

QString accumulatingText()
{
    return RecorderController::tr("Накопление временного окна");
}

QString awaitingText()
{
    return RecorderController::tr("Ожидание триггера");
}

} // namespace

// Data thread, under the device input lock; holds m_mutex throughout.
void RecorderController::captureOscilloscopeBlock(kvr::hw::adc* adc, qint64 previousDataMs)
{
    Q_UNUSED(previousDataMs);
    std::lock_guard lock(m_mutex);
    // Fed before the scope's budget check, whose early return would otherwise leave the mnemonic
    // metrics without data whenever the scope window is too large.
    feedMnemonicBuffers(adc);
    const ScopeOptions options = m_scopeOptions;
    // Checked on every block because the rates and the channel count belong to the device, not to
    // the options. Over the budget every scope ring is freed, and the text reaches the views
    // through the next frame job as its capture error.
    if (ringTotal(inputRates(adc), options.windowSeconds, options.trigger) > scopeBudget) {
        m_scopeBuffers.clear();
        m_captureError = tr("Недостаточно памяти для временного окна. Уменьшите ширину окна осциллографа.");
        return;
    }
    m_captureError.clear();
    const int count = adc->channel_count();
    for (int port = 0; port < count; ++port) {
        const kvr::hw::analog_input* input = adc->ai(port);
        if (!input || input->empty() || !usableRate(input->get_rate()))
            continue;
        const std::size_t h = windowLength(input->get_rate(), options.windowSeconds);
        // The capacity goes with each block, so a changed window takes effect at the next one,
        // when append resizes the ring. With the trigger a ring holds two window lengths.
        m_scopeBuffers[port].append(*input, options.trigger ? 2 * h : h);
    }
}

// Starts the frames of one tick from the rings. For small rings they are cut and installed before
// it returns and no job is left; otherwise m_frameSignalJob is set. Callers test that handle to
// learn whether they must publish the rows themselves.
void RecorderController::updateOscilloscopeFrames()
{
    // The spans the views asked of the shown frames, measured again on the new ones.
    LiveFrameJob::Spans spans;
    for (const auto& [port, frame] : m_scopeFrames)
        for (const ScopeFrame::Span& span : frame.spans)
            if (span.asked)
                spans[port].emplace_back(span.from, span.to);
    const ScopeOptions& options = m_scopeOptions;
    // Kept for installFrames, whose status text has to match the options with which these frames
    // were cut.
    m_frameTrigger = options.trigger;
    // On the pool, or here for small rings.
    auto copy = [this] {
        return LiveFrameJob::copyRings(m_mutex, m_scopeBuffers, m_captureError);
    };
    const LiveFrameJob::Options frameOptions{
        options.trigger,
        options.triggerPort,
        {options.windowSeconds, options.threshold, options.rising, options.prehistory}};
    std::size_t total = 0;
    {
        // The data thread resizes and erases the rings, so even their sizes are read under the
        // lock.
        std::lock_guard lock(m_mutex);
        for (const auto& [port, ring] : m_scopeBuffers)
            total += ring.samples.size();
    }
    // Small rings cost less here than a trip through the pool.
    if (total <= inlineFrameSamples) {
        installFrames(*LiveFrameJob::runHere(std::move(copy), frameOptions, std::move(spans)));
        return;
    }
    m_frameJob =
        LiveFrameJob::start(m_metricsPool.get(), std::move(copy), frameOptions, std::move(spans),
                            [this](const std::weak_ptr<LiveFrameJob>& job) {
                                QMetaObject::invokeMethod(
                                    this, [this, job] { finishFrameJob(job.lock()); }, Qt::QueuedConnection);
                            });
    // Two handles to one job: m_frameJob lasts until the frames are taken, possibly early by a
    // read, and m_frameSignalJob until the tick's end has been handled.
    m_frameSignalJob = m_frameJob;
}

// Waits for the frames being cut, installs them and publishes their rows. Every read of frames or
// channels goes through it first, so a view never combines new rows with old frames. It sends no
// signal: m_frameSignalJob stays set, and finishFrameJob emits later. Without a job it returns at
// once.
void RecorderController::takeFrames() const
{
    if (!m_frameJob)
        return;
    const std::shared_ptr<LiveFrameJob> job = std::move(m_frameJob);
    m_frameJob.reset();
    job->wait();
    installFrames(*job);
    publishLiveChannels();
}

// Puts a finished job's outcome into the shown frames and the state text. A job that did not run
// changes nothing.
void RecorderController::installFrames(LiveFrameJob& job) const
{
    LiveFrameJob::Result result = job.take();
    switch (result.outcome) {
    case LiveFrameJob::Outcome::NotRun:
        break;
    case LiveFrameJob::Outcome::CaptureError:
        m_oscilloscopeState = result.captureError;
        // The rings are gone, so the old frames are removed too and the channels show the capture
        // error as their reason.
        m_scopeFrames.clear();
        break;
    case LiveFrameJob::Outcome::NoTrigger:
        // Without a trigger the last capture stays on screen, and the text says so. Only with no
        // earlier frame is it a plain wait.
        m_oscilloscopeState =
            m_scopeFrames.empty() ? awaitingText() : tr("Ожидание триггера · показан последний захват");
        break;
    case LiveFrameJob::Outcome::Cut:
        LiveFrameJob::replaceFrames(m_scopeFrames, std::move(result.frames), m_metricsPool.get());
        // Frames are shown while the window is still filling, with a text that tells that they are
        // shorter than asked.
        if (!result.complete)
            m_oscilloscopeState = accumulatingText();
        else
            m_oscilloscopeState = m_frameTrigger ? tr("Триггер: захват получен") : QString();
        break;
    }
}

// The queued end of a job in the controller's thread. A dropped or replaced job matches neither
// handle and is ignored. If a read has taken the frames already, only the signal and the waiting
// tick remain to be handled.
void RecorderController::finishFrameJob(const std::shared_ptr<LiveFrameJob>& job)
{
    if (!job)
        return;
    if (job == m_frameJob)
        takeFrames();
    if (job != m_frameSignalJob)
        return;
    // Cleared before the signal, so a slot that ticks again from liveChanged sees no frames under
    // way and starts its own.
    m_frameSignalJob.reset();
    // With a tick waiting, the metrics under way are that tick's: the frames'
    // tick does not wait for them.
    if (!m_liveSignalJob || m_tickWaiting)
        emit liveChanged();
    // A slot of liveChanged may have dropped the waiting tick or ticked anew.
    if (m_tickWaiting && !m_frameSignalJob)
        startWaitingFrames();
}

// Makes the frames of the tick that came while the previous ones were being cut. Its rows move
// into place first, as both takeFrames and publishLiveChannels read them from m_liveRows.
void RecorderController::startWaitingFrames()
{
    m_tickWaiting = false;
    m_liveRows = std::move(m_waitingRows);
    m_waitingRows.clear();
    m_liveRowsReceiving = m_waitingRowsReceiving;
    updateOscilloscopeFrames();
    // On the pool: the end of that job publishes the rows and emits the signal.
    if (m_frameSignalJob)
        return;
    // Cut here: the tick ends now.
    publishLiveChannels();
    if (!m_liveSignalJob)
        emit liveChanged();
}

// Drops the frames under way together with the rows of both ticks; the frames already shown stay.
// It emits nothing, so the caller owes the views a liveChanged. Cancelling does not wait for the
// pool.
void RecorderController::dropFrameJob()
{
    if (m_frameJob)
        m_frameJob->cancel();
    m_frameJob.reset();
    m_frameSignalJob.reset();
    m_liveRows.clear();
    m_tickWaiting = false;
    m_waitingRows.clear();
}

// The keys of this map are also the list of accepted options: setOscilloscopeOption refuses a key
// that is not in it.
QVariantMap RecorderController::oscilloscopeOptions() const
{
    return {
        {keyWindow(), m_scopeOptions.windowSeconds},
        {QStringLiteral("trigger"), m_scopeOptions.trigger},
        {QStringLiteral("triggerPort"), m_scopeOptions.triggerPort},
        {QStringLiteral("threshold"), m_scopeOptions.threshold},
        {QStringLiteral("rising"), m_scopeOptions.rising},
        {QStringLiteral("prehistory"), m_scopeOptions.prehistory},
    };
}

QString RecorderController::oscilloscopeStatus() const
{
    takeFrames();
    // A refused window is reported ahead of the capture state until an accepted change clears the
    // error.
    return m_oscilloscopeError.isEmpty() ? m_oscilloscopeState : m_oscilloscopeError;
}

// Changes one option by putting it into the full set and checking the whole set, so the stored
// options are always valid together. Returns false with nothing changed for an unknown key or a
// value out of range; a window over the budget also leaves an error text and signals it. Setting
// the current value again succeeds without a signal.
bool RecorderController::setOscilloscopeOption(const QString& key, const QVariant& value)
{
    QVariantMap values = oscilloscopeOptions();
    if (!values.contains(key))
        return false;
    values.insert(key, value);
    bool windowOk = false;
    bool thresholdOk = false;
    bool prehistoryOk = false;
    bool portOk = false;
    ScopeOptions next;
    next.windowSeconds = values.value(keyWindow()).toDouble(&windowOk);
    next.threshold = values.value(QStringLiteral("threshold")).toDouble(&thresholdOk);
    next.prehistory = values.value(QStringLiteral("prehistory")).toDouble(&prehistoryOk);
    next.triggerPort = values.value(QStringLiteral("triggerPort")).toInt(&portOk);
    next.trigger = values.value(QStringLiteral("trigger")).toBool();
    next.rising = values.value(QStringLiteral("rising")).toBool();
    // The window may be 0.001 to 100 s and the prehistory 0 to 100, ends included. Finiteness is
    // tested separately because NaN passes every range comparison here.
    if (!windowOk || !thresholdOk || !prehistoryOk || !portOk || !std::isfinite(next.windowSeconds) ||
        next.windowSeconds < 0.001 || next.windowSeconds > 100.0 || !std::isfinite(next.threshold) ||
        !std::isfinite(next.prehistory) || next.prehistory < 0.0 || next.prehistory > 100.0 ||
        next.triggerPort < 0)
        return false;
    const ScopeOptions& old = m_scopeOptions;
    // The change follows the latest tick: its frames are taken in first.
    takeFrames();
    if (next.windowSeconds == old.windowSeconds && next.trigger == old.trigger &&
        next.triggerPort == old.triggerPort && next.threshold == old.threshold && next.rising == old.rising &&
        next.prehistory == old.prehistory)
        return true;

    // The rates are those of the last published channels, so before the first tick the list is
    // empty and nothing is refused here; the capture checks the budget again on its blocks.
    std::vector<double> rates;
    for (const QVariant& channel : std::as_const(m_liveChannels))
        rates.push_back(channel.toMap().value(QStringLiteral("rate")).toDouble());
    if (ringTotal(rates, next.windowSeconds, next.trigger) > scopeBudget) {
        m_oscilloscopeError =
            tr("Временное окно слишком велико для текущего числа каналов и частоты. Уменьшите его.");
        emit oscilloscopeOptionsChanged();
        emit liveChanged();
        return false;
    }

    // Only a longer window can go on from the collected samples, since append keeps them when a
    // ring grows. Any other change empties the rings, and the capture starts over.
    const bool longer = key == keyWindow() && next.windowSeconds > old.windowSeconds;
    {
        // The data thread copies the options under this lock at every block, so options and rings
        // must change in one step: otherwise a block could refill rings with the old options.
        std::lock_guard lock(m_mutex);
        m_scopeOptions = next;
        m_captureError.clear();
        if (!longer)
            m_scopeBuffers.clear();
    }
    m_oscilloscopeError.clear();
    if (longer) {
        // The shown frames stay until longer ones are cut, so the picture does not blink while the
        // window grows.
        m_oscilloscopeState = accumulatingText();
        emit oscilloscopeOptionsChanged();
        return true;
    }
    // The frames were cut with the old options. The published channels are blanked here as well,
    // because they hold copies of the waveforms that would stay visible until the next tick.
    m_scopeFrames.clear();
    for (QVariant& channel : m_liveChannels) {
        QVariantMap map = channel.toMap();
        map.insert(QStringLiteral("valid"), false);
        map.insert(QStringLiteral("samples"), QVariantList());
        map.insert(QStringLiteral("dataError"), accumulatingText());
        channel = map;
    }
    m_oscilloscopeState = next.trigger ? awaitingText() : accumulatingText();
    emit oscilloscopeOptionsChanged();
    emit liveChanged();
    return true;
}

// Widens the window as far as the memory budget allows and never narrows it. Returns the window in
// force afterwards, which may be less than requested; without a connected device or usable rates
// it is the current one.
double RecorderController::expandOscilloscopeWindow(double requestedSeconds)
{
    const double current = m_scopeOptions.windowSeconds;
    const kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    if (!std::isfinite(requestedSeconds) || !(requestedSeconds > current) || !m_connected || !driver ||
        driver->channel_count() <= 0)
        return current;
    double rateSum = 0.0;
    for (const double rate : inputRates(driver))
        if (usableRate(rate))
            rateSum += rate;
    if (!(rateSum > 0.0))
        return current;
    // Half the budget with the trigger, as its rings are doubled, less a margin of two samples per
    // channel so that the total stays under the check in setOscilloscopeOption.
    const double budget = (m_scopeOptions.trigger ? 4194304.0 : 8388608.0) - 2.0 * driver->channel_count();
    // Rounded down to whole milliseconds, while the request is rounded up. Four channels at 51200
    // Hz without the trigger: 8388600 / 204800 gives 40.959 s, so a request for 50 s ends there,
    // and one for 2.0004 s becomes 2.001 s.
    const double limit = std::min(100.0, std::floor(budget / rateSum * 1000.0) / 1000.0);
    const double target = std::min(std::ceil(requestedSeconds * 1000.0) / 1000.0, limit);
    if (target > current)
        setOscilloscopeOption(keyWindow(), target);
    return m_scopeOptions.windowSeconds;
}

// The sample nearest to a time counted from the start of the frame. A missing frame, a time
// outside it or a sample that is not finite gives an invalid QVariant, so a cursor can tell "no
// value" from zero.
QVariant RecorderController::oscilloscopeValue(int port, double time) const
{
    takeFrames();
    const auto it = m_scopeFrames.find(port);
    if (it == m_scopeFrames.end() || it->second.samples.empty() || !std::isfinite(time) || time < 0.0)
        return {};
    const ScopeFrame& frame = it->second;
    const std::size_t n = frame.samples.size();
    // Negated so that a NaN duration is refused too.
    if (!(time <= static_cast<double>(n - 1) / frame.rate))
        return {};
    // At 1000 Hz a time of 0.0126 s rounds to index 13. The minimum guards the last sample against
    // rounding past the end.
    const std::size_t index = std::min(n - 1, static_cast<std::size_t>(std::round(time * frame.rate)));
    const double value = frame.samples[index];
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

// Measures a span of one frame and remembers it there. The spans asked are measured ahead with the
// next frame by updateOscilloscopeFrames, so a view that repeats its span every tick finds the
// answer ready. An unknown port, a reversed or non-finite span, or no incoming data gives an empty
// map.
QVariantMap RecorderController::oscilloscopeMeasurements(int port, double minimumTime, double maximumTime)
{
    takeFrames();
    const auto it = m_scopeFrames.find(port);
    if (it == m_scopeFrames.end() || !receiving() || !std::isfinite(minimumTime) ||
        !std::isfinite(maximumTime) || minimumTime > maximumTime || it->second.samples.empty())
        return {};
    ScopeFrame& frame = it->second;
    // The frame keeps the last few spans asked, so a view that asks two spans
    // of one port each tick finds both, measured ahead with the frame.
    constexpr std::size_t keptSpans = 4;
    for (ScopeFrame::Span& span : frame.spans) {
        // Compared exactly: a view repeating its request passes the same numbers, and a moved
        // cursor needs a new measurement. Marking the span as asked is what carries it to the next
        // frame.
        if (span.from == minimumTime && span.to == maximumTime) {
            span.asked = true;
            return span.values;
        }
    }
    // The span added first makes room: a fifth request removes the first, even if that one was
    // found again since.
    if (frame.spans.size() >= keptSpans)
        frame.spans.erase(frame.spans.begin());
    frame.spans.push_back({minimumTime, maximumTime,
                           spanMeasurements(frame.samples, frame.rate, minimumTime, maximumTime), true});
    return frame.spans.back().values;
}
