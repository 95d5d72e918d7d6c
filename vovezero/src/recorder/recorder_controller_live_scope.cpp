// The oscilloscope of the recorder controller: the rings filled from every
// block in the data thread, the frames cut on every live tick, the six options
// and the cursor and span queries of the views. The pure steps live in
// live_scope_math.cpp; here they are wired under the controller's mutex.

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
    feedMnemonicBuffers(adc);
    const ScopeOptions options = m_scopeOptions;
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
        m_scopeBuffers[port].append(*input, options.trigger ? 2 * h : h);
    }
}

void RecorderController::updateOscilloscopeFrames()
{
    // The frames are sized to the rings' capacities and their pages touched
    // before the copy, so the data thread waits on the mutex for no more than
    // a plain copy of the samples. A ring that grew in between is copied all
    // the same, with an allocation under the mutex.
    std::vector<std::pair<int, std::size_t>> capacities;
    {
        std::lock_guard lock(m_mutex);
        capacities.reserve(m_scopeBuffers.size());
        for (const auto& [port, ring] : m_scopeBuffers)
            capacities.emplace_back(port, ring.samples.size());
    }
    std::map<int, ScopeFrame> frames;
    std::vector<int> gone;
    for (const auto& [port, capacity] : capacities)
        frames[port].samples.resize(capacity);
    {
        std::lock_guard lock(m_mutex);
        if (!m_captureError.isEmpty()) {
            m_oscilloscopeState = m_captureError;
            m_scopeFrames.clear();
            return;
        }
        for (const auto& [port, ring] : m_scopeBuffers) {
            ScopeFrame& frame = frames[port];
            frame.rate = ring.rate;
            ring.snapshotInto(frame.samples);
        }
        for (auto& [port, frame] : frames)
            if (m_scopeBuffers.count(port) == 0)
                gone.push_back(port);
    }
    // Rings dropped in between: their frames are freed outside the mutex.
    for (const int port : gone)
        frames.erase(port);
    const ScopeOptions& options = m_scopeOptions;
    double shift = 0.0;
    bool complete = !frames.empty();
    if (options.trigger) {
        const auto it = frames.find(options.triggerPort);
        const std::optional<double> found = it == frames.end()
                                                ? std::nullopt
                                                : findTriggerShift(it->second.samples, it->second.rate,
                                                                   {options.windowSeconds, options.threshold,
                                                                    options.rising, options.prehistory});
        if (!found) {
            m_oscilloscopeState =
                m_scopeFrames.empty() ? awaitingText() : tr("Ожидание триггера · показан последний захват");
            return;
        }
        shift = *found;
        complete = true;
    }
    for (auto& [port, frame] : frames)
        if (!cutFrame(frame.samples, frame.rate, options.windowSeconds, shift))
            complete = false;
    m_scopeFrames = std::move(frames);
    if (!complete)
        m_oscilloscopeState = accumulatingText();
    else
        m_oscilloscopeState = options.trigger ? tr("Триггер: захват получен") : QString();
}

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
    return m_oscilloscopeError.isEmpty() ? m_oscilloscopeState : m_oscilloscopeError;
}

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
    if (!windowOk || !thresholdOk || !prehistoryOk || !portOk || !std::isfinite(next.windowSeconds) ||
        next.windowSeconds < 0.001 || next.windowSeconds > 100.0 || !std::isfinite(next.threshold) ||
        !std::isfinite(next.prehistory) || next.prehistory < 0.0 || next.prehistory > 100.0 ||
        next.triggerPort < 0)
        return false;
    const ScopeOptions& old = m_scopeOptions;
    if (next.windowSeconds == old.windowSeconds && next.trigger == old.trigger &&
        next.triggerPort == old.triggerPort && next.threshold == old.threshold && next.rising == old.rising &&
        next.prehistory == old.prehistory)
        return true;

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

    const bool longer = key == keyWindow() && next.windowSeconds > old.windowSeconds;
    {
        std::lock_guard lock(m_mutex);
        m_scopeOptions = next;
        m_captureError.clear();
        if (!longer)
            m_scopeBuffers.clear();
    }
    m_oscilloscopeError.clear();
    if (longer) {
        m_oscilloscopeState = accumulatingText();
        emit oscilloscopeOptionsChanged();
        return true;
    }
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
    const double budget = (m_scopeOptions.trigger ? 4194304.0 : 8388608.0) - 2.0 * driver->channel_count();
    const double limit = std::min(100.0, std::floor(budget / rateSum * 1000.0) / 1000.0);
    const double target = std::min(std::ceil(requestedSeconds * 1000.0) / 1000.0, limit);
    if (target > current)
        setOscilloscopeOption(keyWindow(), target);
    return m_scopeOptions.windowSeconds;
}

QVariant RecorderController::oscilloscopeValue(int port, double time) const
{
    const auto it = m_scopeFrames.find(port);
    if (it == m_scopeFrames.end() || it->second.samples.empty() || !std::isfinite(time) || time < 0.0)
        return {};
    const ScopeFrame& frame = it->second;
    const std::size_t n = frame.samples.size();
    if (!(time <= static_cast<double>(n - 1) / frame.rate))
        return {};
    const std::size_t index = std::min(n - 1, static_cast<std::size_t>(std::round(time * frame.rate)));
    const double value = frame.samples[index];
    return std::isfinite(value) ? QVariant(value) : QVariant();
}

QVariantMap RecorderController::oscilloscopeMeasurements(int port, double minimumTime, double maximumTime)
{
    const auto it = m_scopeFrames.find(port);
    if (it == m_scopeFrames.end() || !receiving() || !std::isfinite(minimumTime) ||
        !std::isfinite(maximumTime) || minimumTime > maximumTime || it->second.samples.empty())
        return {};
    ScopeFrame& frame = it->second;
    if (minimumTime == frame.measuredFrom && maximumTime == frame.measuredTo)
        return frame.measurement;
    frame.measuredFrom = minimumTime;
    frame.measuredTo = maximumTime;
    frame.measurement = spanMeasurements(frame.samples, frame.rate, minimumTime, maximumTime);
    return frame.measurement;
}
