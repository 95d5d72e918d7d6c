// The live spectrum of the recorder controller: one amplitude-spectrum
// analyser per chosen input, computing in the driver's data thread, and the
// newest finished spectrum of each published on the live tick.

#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvr_core/device.h>
#include <kvr_core/device_hold.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_math/fftw_ausp.h>
#include <kvrd/hardware/hardware_device.h>

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The analyser of a port: the whole band up to half the rate, 1024 samples,
// Hann window, linear amplitude, continuous, started at once.
QJsonObject analyserConfig(double rate)
{
    return {{QStringLiteral("freq"), rate * 0.5},   {QStringLiteral("samples"), 1024},
            {QStringLiteral("window"), 2},          {QStringLiteral("view"), 0},
            {QStringLiteral("single_shot"), false}, {QStringLiteral("start"), true}};
}

} // namespace

// Stores only the request and drops the old analysers; updateLiveSpectrum() makes the new ones on
// its next run. The port lists are compared in order, so going from 1, 2 to 2, 1 counts as a
// change and restarts everything.
void RecorderController::setLiveSpectrumChannels(const QString& deviceUuid, const QList<int>& ports)
{
    if (deviceUuid == m_spectrumDeviceUuid && ports == m_spectrumPorts)
        return;
    m_spectrumDeviceUuid = deviceUuid;
    m_spectrumPorts = ports;
    clearLiveSpectrum();
}

// The analysers are destroyed while the device is held, because their finished handler writes into
// the entries being removed. The signal goes out only when a published spectrum was really
// dropped, so repeated calls stay quiet.
void RecorderController::clearLiveSpectrum()
{
    if (!m_spectrumChannels.empty()) {
        const kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
        kvr::device_hold lock(driver ? driver->kvr_device() : nullptr);
        m_spectrumChannels.clear();
    }
    if (!m_liveSpectra.isEmpty()) {
        m_liveSpectra.clear();
        emit liveSpectrumChanged();
    }
}

void RecorderController::updateLiveSpectrum()
{
    kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    if (m_spectrumPorts.isEmpty() || m_spectrumDeviceUuid != m_connectionDeviceUuid || !receiving() ||
        !driver) {
        clearLiveSpectrum();
        return;
    }
    // The exchange consumes the mark, so one discontinuity discards the analysers once. The loop
    // below then builds fresh ones in the same call.
    if (m_discontinuity.exchange(false))
        clearLiveSpectrum();
    // Working on a copy keeps the last spectrum of a port whose analyser has nothing new yet, and
    // lets all changes go out in one signal.
    QVariantMap spectra = m_liveSpectra;
    bool changed = false;
    const int count = driver->channel_count();
    for (const QVariant& entry : std::as_const(m_availableChannels)) {
        const QVariantMap info = entry.toMap();
        const int port = info.value(QStringLiteral("port")).toInt();
        if (port < 0 || !m_spectrumPorts.contains(port))
            continue;
        const QString key = QString::number(port);
        kvr::device_hold lock(driver->kvr_device());
        kvr::hw::analog_input* input = port < count ? driver->ai(port) : nullptr;
        const double rate = input ? input->get_rate() : 0.0;
        if (!input || !info.value(QStringLiteral("available")).toBool() || !std::isfinite(rate) ||
            rate <= 0.0) {
            m_spectrumChannels.erase(port);
            lock.unlock();
            // The removal stands left of the || on purpose: with changed first, a true value would
            // skip it and leave the stale spectrum.
            changed = spectra.remove(key) > 0 || changed;
            continue;
        }
        SpectrumChannel& channel = m_spectrumChannels[port];
        auto* analyser = static_cast<kvr::math::fftw::ausp*>(channel.analyser.get());
        if (!analyser || analyser->source() != input || channel.rate != rate) {
            channel.analyser.reset();
            auto made = std::make_unique<kvr::math::fftw::ausp>(input, analyserConfig(rate));
            // The handler keeps the address of this entry's flag, so the entry must stay in place
            // for as long as the analyser can finish.
            bool* ready = &channel.ready;
            // The direct connection sets the flag in the emitting thread, without waiting for this
            // object's event loop.
            connect(
                made.get(), &kvr::math::fftw::sngl::finished, this, [ready] { *ready = true; },
                Qt::DirectConnection);
            channel.analyser = std::move(made);
            channel.rate = rate;
            channel.ready = false;
            changed = spectra.remove(key) > 0 || changed;
            continue;
        }
        if (!channel.ready)
            continue;
        // The flag is cleared and the lines are copied under the hold; the hold is then released,
        // so the checks and the map building do not keep the device busy.
        channel.ready = false;
        const double resolution = analyser->resolution();
        const std::vector<double> lines(analyser->begin(), analyser->end());
        lock.unlock();
        if (vovezero::live::cleanSpectrum(lines))
            spectra.insert(key, vovezero::live::spectrumMap(lines, resolution));
        else
            spectra.remove(key);
        changed = true;
    }
    if (changed) {
        m_liveSpectra = spectra;
        emit liveSpectrumChanged();
    }
}
