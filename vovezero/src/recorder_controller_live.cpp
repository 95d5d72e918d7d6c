// Live channel values, mnemonic metrics, the oscilloscope and the live
// spectrum. Until the live views land, the tick publishes nothing beyond the
// channel list and the capture keeps no samples.

#include "vovezero/recorder_controller.h"

// Maps each metric key to its display text. QVariantMap sorts by key, so iterating starts with
// "crest", not with "mean" as listed here.
QVariantMap RecorderController::mnemonicMetricNames()
{
    return {
        {QStringLiteral("mean"), QStringLiteral("Среднее")},
        {QStringLiteral("median"), QStringLiteral("Медиана")},
        {QStringLiteral("rms"), QStringLiteral("СКЗ")},
        {QStringLiteral("stddev"), QStringLiteral("СКО")},
        {QStringLiteral("variance"), QStringLiteral("Дисперсия")},
        {QStringLiteral("crest"), QStringLiteral("Пик-фактор")},
        {QStringLiteral("kurtosis"), QStringLiteral("Эксцесс")},
        {QStringLiteral("minimum"), QStringLiteral("Минимум")},
        {QStringLiteral("maximum"), QStringLiteral("Максимум")},
        {QStringLiteral("frequency"), QStringLiteral("Частота")},
        {QStringLiteral("period"), QStringLiteral("Период")},
        {QStringLiteral("offset"), QStringLiteral("Смещение")},
        {QStringLiteral("peak"), QStringLiteral("Пик")},
        {QStringLiteral("range"), QStringLiteral("Размах")},
    };
}

// One live update. The channel list is refreshed first, and liveChanged comes last, so listeners
// read values only after every step has run.
void RecorderController::updateLiveData()
{
    updateChannels();
    updateMnemonicValues();
    updateOscilloscopeFrames();
    updateLiveSpectrum();
    emit liveChanged();
}

void RecorderController::updateMnemonicValues() {}

void RecorderController::setMnemonicMetrics(const QVariantMap& metricsByPort)
{
    Q_UNUSED(metricsByPort);
}

// Data thread, under the device input lock: only the mutex-guarded rings.
void RecorderController::captureOscilloscopeBlock(kvr::hw::adc* adc, qint64 previousDataMs)
{
    Q_UNUSED(adc);
    Q_UNUSED(previousDataMs);
}

void RecorderController::updateOscilloscopeFrames() {}

QVariantMap RecorderController::oscilloscopeOptions() const
{
    // The lock makes the six values one consistent set. The mutex is taken in a const method, so
    // it has to be mutable.
    std::lock_guard lock(m_mutex);
    return {
        {QStringLiteral("windowSeconds"), m_scopeOptions.windowSeconds},
        {QStringLiteral("trigger"), m_scopeOptions.trigger},
        {QStringLiteral("triggerPort"), m_scopeOptions.triggerPort},
        {QStringLiteral("threshold"), m_scopeOptions.threshold},
        {QStringLiteral("rising"), m_scopeOptions.rising},
        {QStringLiteral("prehistory"), m_scopeOptions.prehistory},
    };
}

QString RecorderController::oscilloscopeStatus() const
{
    // An error hides the ordinary state text until it is cleared.
    return m_oscilloscopeError.isEmpty() ? m_oscilloscopeState : m_oscilloscopeError;
}

bool RecorderController::setOscilloscopeOption(const QString& key, const QVariant& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
    // The answer is false for every key and the options stay as they are, so a caller must not
    // take the value as applied.
    return false;
}

// Returns the window in force, not the one asked for: with windowSeconds at 2, a request for 10
// gives 2. Callers should use the returned value.
double RecorderController::expandOscilloscopeWindow(double requestedSeconds)
{
    Q_UNUSED(requestedSeconds);
    std::lock_guard lock(m_mutex);
    return m_scopeOptions.windowSeconds;
}

QVariant RecorderController::oscilloscopeValue(int port, double time) const
{
    Q_UNUSED(port);
    Q_UNUSED(time);
    // An invalid QVariant means "no value here", which differs from a measured 0.
    return {};
}

QVariantMap RecorderController::oscilloscopeMeasurements(int port, double minimumTime, double maximumTime)
{
    Q_UNUSED(port);
    Q_UNUSED(minimumTime);
    Q_UNUSED(maximumTime);
    return {};
}

void RecorderController::setLiveSpectrumChannels(const QString& deviceUuid, const QList<int>& ports)
{
    Q_UNUSED(deviceUuid);
    Q_UNUSED(ports);
}

// Forgets the spectrum channels and the spectra and resets the discontinuity flag.
void RecorderController::clearLiveSpectrum()
{
    m_discontinuity.store(false);
    m_spectrumChannels.clear();
    // Signals only when there were spectra to drop, so repeated calls on an empty spectrum do not
    // wake the listeners.
    if (!m_liveSpectra.isEmpty()) {
        m_liveSpectra.clear();
        emit liveSpectrumChanged();
    }
}

void RecorderController::updateLiveSpectrum() {}
