// Opening one project device, following its state, the connection watchdog,
// the cleanup and retry of a lost device, and the channel list.

#include "vovezero/recorder/recorder_controller.h"

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/hw.h>
#include <kvrd/data/customTypes.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware.h>
#include <kvrd/hardware/hardware_device.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <cmath>

using kvrd::customTypes::ADCState;
using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_signals_item;

namespace {

// Model names as they stand in devices_item::deviceName. Rivulet takes the stream branches
// (calibration sent to the inputs, stage read from the driver); both names together make
// driverReconnects() true.
const QString rivuletModel = QStringLiteral("Rivulet");
const QString trellisModel = QStringLiteral("Trellis");

QString lostLinkText()
{
    return RecorderController::tr("Связь потеряна. Восстанавливаем подключение к устройству…");
}

// Six significant digits without trailing zeros: 51200.0 gives "51200", while 1000000.0 already
// turns into "1e+06".
QString rateText(double rate)
{
    return QString::number(rate, 'g', 6);
}

// Any other state, the empty one included, gives an empty string, which channelMap() takes as "no
// warning".
QString portWarning(const QString& portState)
{
    if (portState == QLatin1String("IEPE_OPEN"))
        return RecorderController::tr("Обрыв датчика IEPE");
    if (portState == QLatin1String("IEPE_SHORT"))
        return RecorderController::tr("Короткое замыкание IEPE");
    if (portState == QLatin1String("UNDEFINED"))
        return RecorderController::tr("Состояние входа не определено");
    return {};
}

} // namespace

bool RecorderController::connectDevice(const QString& deviceUuid)
{
    return openDevice(deviceUuid, false, false);
}

// Ends an attempt that openDevice() cannot go on with. m_connectionError is set before the signal,
// so a slot that reads connectionState() sees "failed"; the constant false lets callers return the
// call directly.
bool RecorderController::failConnection(const QString& text)
{
    m_connectionError = text;
    setError(text);
    noteConnectionFailure(text, true);
    emit connectionChanged();
    return false;
}

// The first fault of the channel list in list order, empty when none.
QString RecorderController::checkDeviceChannels(const devices_item* item) const
{
    // A device without a channel model counts as having no fault, so it can still be opened.
    if (!item->signalsModel)
        return {};
    QSet<int> ports;
    for (const devices_signals_item* channel : item->signalsModel->items()) {
        if (!channel)
            continue;
        // With ports 0, 1, 0 the third channel is reported. A negative port is caught at its first
        // occurrence by the test below, so it does not reach this message.
        if (ports.contains(channel->portNumber))
            return tr("Порт %1 указан несколько раз в устройстве. Исправьте состав каналов.")
                .arg(channel->portNumber);
        ports.insert(channel->portNumber);
        // Zero is refused for the sensitivity alone; a gain or offset of 0 passes. isfinite()
        // turns away NaN as well as infinities.
        if (!std::isfinite(channel->sensitivity) || channel->sensitivity == 0.0 ||
            !std::isfinite(channel->gain) || !std::isfinite(channel->offset))
            return tr("Некорректная калибровка канала «%1».").arg(channel->name);
        if (channel->portNumber < 0)
            return tr("У канала «%1» некорректный номер порта. Исправьте его в редакторе устройства.")
                .arg(channel->name);
    }
    return {};
}

QString RecorderController::mobileDeviceRefusal()
{
    return tr("Для мобильного устройства используйте обмен записями в редакторе проекта.");
}

// Two kinds of refusal: the guards at the top just set an error and leave the present connection
// as it is, while the checks after m_connectionDeviceUuid is set go through failConnection() and
// put the controller into the "failed" state. True means the attempt is under way or the device is
// already open, not that the link is up.
bool RecorderController::openDevice(const QString& uuid, bool pointMode, bool autoReconnect)
{
    if (exchangeBusy()) {
        setError(tr("Сначала завершите или отмените получение данных."));
        return false;
    }
    if (!m_project) {
        setError(tr("Нет открытого проекта."));
        return false;
    }
    if (m_diagnosticRunning || runnerRunning()) {
        setError(tr("Сначала завершите или остановите диагностику."));
        return false;
    }
    devices_item* item = deviceByUuid(uuid);
    if (!item) {
        setError(tr("Выберите устройство."));
        return false;
    }
    if (item->isMobile) {
        setError(mobileDeviceRefusal());
        return false;
    }
    // Asking again for the same device is a success without a second open. An ordinary request
    // also takes over a point-mode connection, so that releasePointDevice() no longer closes it.
    if (uuid == m_connectionDeviceUuid && (m_connected || m_connecting)) {
        if (!pointMode)
            m_pointMode = false;
        return true;
    }
    if (m_connected || m_connecting) {
        setError(tr("Перед сменой устройства отключите текущее устройство."));
        return false;
    }
    if (m_recording)
        return false;

    // A retry keeps the running episode: its start time goes on counting and the last told failure
    // stays known, so the same line is not logged at each try.
    if (!autoReconnect)
        startConnectionEpisode();
    // Set before the checks, because failConnection() logs through noteConnectionFailure(), which
    // finds the device to name by this uuid.
    m_connectionDeviceUuid = uuid;
    if (const QString text = deviceConfigurationError(item->deviceName, item->deviceId); !text.isEmpty())
        return failConnection(text);
    if (const QString text = checkDeviceChannels(item); !text.isEmpty())
        return failConnection(text);
    if (const QVariantMap driver = deviceDriverStatus(item->deviceName);
        !driver.value(QStringLiteral("available")).toBool())
        return failConnection(driver.value(QStringLiteral("message")).toString() + u' ' +
                              driver.value(QStringLiteral("hint")).toString());

    // Must come before the assignments below: it resets m_pointMode, m_reconnecting and
    // m_connectStartMs, and raises the generation so that callbacks of an earlier device are
    // ignored.
    clearHardware();
    m_pointMode = pointMode;
    m_reconnecting = autoReconnect;
    const bool stream = item->deviceName == rivuletModel;
    if (stream)
        setStreamAddress(item->deviceId);
    // The selection moves here after the checks have passed, unlike m_connectionDeviceUuid. A
    // device refused by them leaves the selected device and its route in place.
    if (uuid != m_selectedDeviceUuid && !m_route.isEmpty())
        clearRoute();
    m_selectedDeviceUuid = uuid;
    m_errorMessage.clear();
    m_connectionError.clear();
    m_deviceChanges.clear();
    m_addedChannels.clear();
    m_connecting = true;
    m_connectStartMs = monotonicMs();
    m_status = tr("Подключение устройства «%1»…").arg(item->alias);

    // A model the loader knows is wrapped here around a driver created by name; any other model is
    // left to the project's hardware. If neither gives a device, m_device is still null from
    // clearHardware() and the test below catches it.
    if (m_loader->adcs().contains(item->deviceName)) {
        m_device = new kvrd::hardware::hardware_device(item, nullptr);
        m_device->setDevice(m_loader->create_adc(item->deviceName, nullptr));
    } else if (m_project->hardware) {
        m_device = m_project->hardware->createDevice(item);
    }
    // The pointers are tested from the outside in, since connectDeviceCallbacks() and the status
    // read below dereference them unchecked. clearHardware() runs before the failure is reported:
    // it drops m_connecting and m_reconnecting, so this failure ends the attempt without a retry.
    if (!m_device || !m_device->driver || !m_device->driver->kvr_device() ||
        m_device->state == kvrd::customTypes::INIT_FAILED) {
        clearHardware();
        return failConnection(
            tr("Драйвер «%1» не загружен. Проверьте DLL в %2/hw и совместимость с Qt и SDK.")
                .arg(item->deviceName, QCoreApplication::applicationDirPath()));
    }

    // Connected before start(), so that a status or data block raised during the start already has
    // a receiver.
    connectDeviceCallbacks();
    emit routeChanged();
    emit stateChanged();
    emit connectionChanged();
    m_connectionTimer->start();

    m_device->start();
    if (stream)
        m_device->driver->set_config(QJsonValue());
    // A status the driver set while starting reaches the device object queued;
    // it is read here at once.
    switch (m_device->driver->kvr_device()->status_()) {
    case kvrd::customTypes::OK:
        updateHardwareState(kvrd::customTypes::OK);
        break;
    case kvrd::customTypes::FAILED:
        updateHardwareState(kvrd::customTypes::FAILED);
        break;
    // The cleanup is put off to the event loop, so m_device stays valid for the updateChannels()
    // call below.
    case kvrd::customTypes::INIT_FAILED:
        scheduleConnectionCleanup(
            tr("Драйвер не смог запустить устройство. Проверьте идентификатор и подключение."));
        break;
    default:
        break;
    }
    updateChannels();
    // scheduleConnectionCleanup() sets m_connectionError at once, so a start that failed returns
    // false here although its cleanup has not run yet.
    return m_connectionError.isEmpty();
}

// Expects a device with a driver and a node. Each callback keeps the generation of this connection
// and does nothing once clearHardware() has raised it; for example, a status queued under
// generation 7 is dropped when it arrives under 8.
void RecorderController::connectDeviceCallbacks()
{
    const quint64 generation = m_generation.load();
    kvr::hw::adc* driver = m_device->driver;
    kvr::device* node = driver->kvr_device();

    // Without Qt::DirectConnection, a status raised on another thread is delivered through this
    // object's event loop. Such a call may already be queued when the device is disconnected,
    // hence the generation test inside.
    connect(m_device, &kvrd::hardware::hardware_device::statusChanged, this,
            [this, generation](ADCState state) {
                if (m_generation.load() == generation)
                    updateHardwareState(state);
            });
    // Zero stands for "no data yet": receiving() is then false and a connected device shows as
    // "waiting".
    m_lastDataMs.store(0);
    // The two data-thread callbacks touch only atomics and the mutex-guarded rings.
    connect(
        node, &kvr::device::data_discontinuity, this,
        [this, generation] {
            if (m_generation.load() == generation)
                m_discontinuity.store(true);
        },
        Qt::DirectConnection);
    connect(
        node, &kvr::device::recieved_data, this,
        [this, generation, driver](kvr::device*) {
            if (m_generation.load() != generation)
                return;
            // The exchange stores the arrival time and yields that of the block before in one
            // atomic step, so the capture gets the previous time, or 0 for the first block.
            const qint64 previous = m_lastDataMs.exchange(monotonicMs());
            captureOscilloscopeBlock(driver, previous);
        },
        Qt::DirectConnection);
}

// Opens a device in point mode, on behalf of a caller that later gives it back with
// releasePointDevice(). If the device is already open or being opened, its mode is left as it is,
// so an ordinary connection is not closed by that release.
bool RecorderController::connectPointDevice(const QString& deviceUuid)
{
    if (deviceUuid == m_connectionDeviceUuid && (m_connected || m_connecting))
        return true;
    if (m_recording || m_stopping || m_diagnosticRunning || runnerRunning() || exchangeBusy()) {
        setError(tr("Дождитесь завершения текущей операции."));
        return false;
    }
    // m_connecting is tested too because during the pause between two retries there is no device
    // object. A point-mode connection may be replaced by another device; an ordinary one has to be
    // disconnected by the user first.
    if ((m_device || m_connecting) && deviceUuid != m_connectionDeviceUuid) {
        if (!m_pointMode) {
            setError(tr("Отключите текущее устройство перед сменой прибора."));
            return false;
        }
        if (!disconnectDevice())
            return false;
    }
    return openDevice(deviceUuid, true, false);
}

void RecorderController::releasePointDevice()
{
    if (m_pointMode && !m_recording && !m_stopping && !m_diagnosticRunning)
        disconnectDevice();
}

bool RecorderController::disconnectDevice()
{
    if (m_recording || m_diagnosticRunning) {
        setError(tr("Дождитесь завершения записи и диагностики."));
        return false;
    }
    // Read before clearHardware() resets the flag; it decides between "cancelled" and
    // "disconnected" in the status. The raised generation also makes a pending cleanupStep() or
    // retryStep() return without effect, which is how a waiting retry is cancelled.
    const bool attempt = m_connecting;
    clearHardware();
    m_episodeStartMs = -1;
    m_linkWasUp = false;
    m_toldFailure.clear();
    m_errorMessage.clear();
    m_connectionError.clear();
    setStatus(attempt ? tr("Подключение отменено.") : tr("Устройство отключено."));
    emit connectionChanged();
    return true;
}

// Turns a driver state into the pair m_connected / m_connecting and then acts on it. OK brings the
// device up, a state that leaves m_connecting set waits for the driver, and one that leaves both
// false ends in the cleanup.
void RecorderController::updateHardwareState(int state)
{
    // Once an error is set the attempt is over; states that still arrive before the deferred
    // cleanup must not revive it.
    if (!m_device || !m_connectionError.isEmpty())
        return;
    const bool wasConnected = m_connected;
    // Set on the loss of a live link whatever the driver is. With a driver that does not reconnect
    // by itself this flag makes cleanupStep() open the device again.
    if (wasConnected && state != kvrd::customTypes::OK)
        m_reconnecting = true;

    switch (state) {
    case kvrd::customTypes::FAILED:
        // For a driver that goes on trying by itself, FAILED is a stage of the attempt: the device
        // object is kept and the controller shows "connecting" again.
        if (driverReconnects()) {
            m_reconnecting = true;
            m_connected = false;
            m_connecting = true;
        } else {
            m_connected = false;
            m_connecting = false;
        }
        break;
    case kvrd::customTypes::INIT_IN_PROGRESS:
        m_connected = false;
        m_connecting = true;
        break;
    default:
        // IDLE during an attempt means it is still going on. IDLE on a device that was connected
        // takes the other branch: both flags become false and the cleanup follows.
        if (state == kvrd::customTypes::IDLE && m_connecting) {
            m_connected = false;
        } else {
            m_connecting = false;
            m_connected = state == kvrd::customTypes::OK;
        }
        break;
    }

    if (state == kvrd::customTypes::OK) {
        // A repeated OK merely refreshes the channel list. Running comeUp() again would empty the
        // live buffers of a working connection.
        if (wasConnected)
            updateChannels();
        else
            comeUp();
    } else {
        clearLiveSpectrum();
        if (m_connecting) {
            // comeUp() left the start time at -1, so a lost link begins its time limit here.
            // Further FAILED or INIT_IN_PROGRESS states find it set and do not extend the limit.
            if (m_connectStartMs < 0)
                m_connectStartMs = monotonicMs();
            m_liveTimer->stop();
            dropFrameJob();
            m_liveChannels.clear();
            dropMnemonicValues();
            // Forgets the last block of the lost link, so that after a reconnect the state is
            // "waiting" until new data arrive, not "stale".
            m_lastDataMs.store(0);
            updateChannels();
            emit liveChanged();
            if (wasConnected) {
                m_status = lostLinkText();
                noteConnectionFailure(lostLinkText(), false);
            }
            // The recording is stopped even if the driver may restore the link. wasConnected
            // limits this to the moment of the loss; later states of the same outage do not repeat
            // the warning.
            if (wasConnected && m_recording) {
                appendRecordWarning(
                    tr("Связь прервалась во время записи. Проверьте полноту сохранённого файла."));
                stopRecord();
            }
        } else {
            scheduleConnectionCleanup(
                tr("Устройство недоступно: %1. Проверьте подключение.").arg(m_device->getStateDescription()));
        }
    }
    emit connectionChanged();
    emit stateChanged();
}

// The device is up (state OK while the controller was not connected).
void RecorderController::comeUp()
{
    m_reconnecting = false;
    m_connectStartMs = -1;
    m_errorMessage.clear();
    // A later loss of this link is a new failure, told again.
    m_linkWasUp = true;
    m_toldFailure.clear();
    m_streamFailure.clear();
    m_probeAnswered = false;
    if (!m_pointMode)
        importDeviceChannels();
    configureDriverInputs();
    m_lastDataMs.store(0);
    // Blocks may have been captured before OK was handled, since the data callbacks are connected
    // before the start; they are dropped so that live views begin with this link.
    dropLiveBuffers();
    if (!m_recording) {
        const kvr::hw::adc* driver = m_device->driver;
        m_status = tr("Устройство подключено. Каналов: %1, частота: %2 Гц.")
                       .arg(driver->channel_count())
                       .arg(rateText(driver->rate()));
    }
    m_liveTimer->start();
    updateChannels();
    updateLiveData();
}

// Units of every listed channel's input; a stream input also takes the
// channel's calibration and colour. Each input only under its device lock.
void RecorderController::configureDriverInputs()
{
    const devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    if (!item || !item->signalsModel || !driver)
        return;
    const bool stream = item->deviceName == rivuletModel;
    for (const devices_signals_item* channel : item->signalsModel->items()) {
        // Valid ports run from 0 to channel_count() - 1: with 4 channels, port 4 is skipped. The
        // project may list more ports than the device has.
        if (!channel || channel->portNumber < 0 || channel->portNumber >= driver->channel_count())
            continue;
        kvr::hw::analog_input* input = driver->ai(channel->portNumber);
        if (!input)
            continue;
        // Every path from here reaches unlock_device() with the same argument. An early exit added
        // between the two would leave the input locked.
        input->lock_device(QString());
        input->set_unit(channel->units);
        if (stream) {
            input->set_sensitivity(channel->sensitivity);
            input->set_gain(channel->gain);
            input->set_offset(channel->offset);
            input->set_inverting(channel->inverse);
            input->set_reference(channel->reference);
            // rgb() carries alpha in the top byte; the mask removes it, so 0xFF3366CC becomes
            // 0x3366CC and the int stays positive. An unset colour leaves the input's own.
            if (channel->color.isValid())
                input->set_color(int(channel->color.rgb() & 0xFFFFFFu));
        }
        input->unlock_device(QString());
    }
}

// Periodic check of the connection: the time limit of an attempt, the reason a stream does not
// come up, and data that stop during a recording. It emits connectionChanged() on ticks without
// news too, because the status texts contain running seconds.
void RecorderController::updateConnection()
{
    // connectElapsedMs() is 0 without a start time, so the limit cannot expire during the pause
    // between retries, when m_connecting is set but no attempt runs.
    if (m_connecting && connectElapsedMs() > connectTimeoutMs) {
        if (driverReconnects()) {
            // The attempt goes on without a limit; the first tick past it says so.
            if (!m_reconnecting) {
                m_reconnecting = true;
                const QString text = tr("Не удалось подключиться за %1 с. Драйвер продолжает попытки; "
                                        "подключение можно отменить.")
                                         .arg(connectTimeoutSeconds);
                setStatus(text);
                // If followConnectionAttempt() has already logged a concrete cause, the general
                // timeout text goes to the status line and not to the log.
                if (m_toldFailure.isEmpty())
                    noteConnectionFailure(text, false);
            }
            followConnectionAttempt();
            emit connectionChanged();
        } else {
            scheduleConnectionCleanup(
                tr("Не удалось подключиться за %1 с. Проверьте устройство и соединение.")
                    .arg(connectTimeoutSeconds));
        }
        return;
    }
    followConnectionAttempt();
    if (m_recording && !m_stopping && m_connected && !receiving()) {
        const QString warning =
            tr("Во время записи данные не поступали более 3 с. Проверьте полноту сохранённой записи.");
        // The condition holds on each tick while data are missing; the search in the collected
        // warnings keeps the text from being added again.
        if (!m_recordWarning.contains(warning)) {
            appendRecordWarning(warning);
            emit stateChanged();
        }
    }
    emit connectionChanged();
}

// First half of ending a connection: flags, timers and live frames are dropped at once, while the
// device object lives on until cleanupStep(). The error set here makes updateHardwareState()
// ignore whatever the driver still reports.
void RecorderController::scheduleConnectionCleanup(const QString& message)
{
    // A repeat of the same message keeps a non-empty m_errorMessage, so details added to it
    // meanwhile are not overwritten.
    if (message != m_connectionError || m_errorMessage.isEmpty())
        m_errorMessage = message;
    m_connectionError = message;
    m_connected = false;
    m_connecting = false;
    m_connectionTimer->stop();
    m_liveTimer->stop();
    dropFrameJob();
    m_liveChannels.clear();
    emit liveChanged();
    if (m_recording) {
        appendRecordWarning(tr("Запись прервана из-за потери связи. %1").arg(message));
        stopRecord();
    } else {
        // This can run inside the device's own statusChanged signal, where deleting the device
        // would pull it from under its emitter. A zero timer lets the call stack unwind first, and
        // the captured generation cancels the step if the hardware is cleared before it fires.
        QTimer::singleShot(
            0, this, [this, generation = m_generation.load(), message] { cleanupStep(generation, message); });
    }
    emit connectionChanged();
    emit stateChanged();
}

// Second half: deletes the device, then either waits for a new try or reports the final failure.
// The error text and the two flags are copied first because clearHardware() resets the flags that
// are needed afterwards.
void RecorderController::cleanupStep(quint64 generation, const QString& message)
{
    if (m_generation.load() != generation)
        return;
    const QString noted = m_errorMessage;
    const bool reconnecting = m_reconnecting;
    const bool pointMode = m_pointMode;
    clearHardware();
    if (reconnecting) {
        m_pointMode = pointMode;
        // Keeps the state at "connecting" with no device present, so that the user can cancel the
        // wait with disconnectDevice(). The flags and the cleared error must precede
        // connectionStatus(), which chooses its text by them.
        m_connecting = true;
        m_reconnecting = true;
        m_connectionError.clear();
        setStatus(connectionStatus());
        // Set after clearHardware(), which resets it to -1 through dropConnectionNotes();
        // nextTryText() counts down to it.
        m_retryAtMs = monotonicMs() + retryDelayMs;
        // Takes the generation as raised by clearHardware() above. The older one passed to this
        // function would make retryStep() return at once.
        QTimer::singleShot(retryDelayMs, this, [this, next = m_generation.load()] { retryStep(next); });
        noteConnectionFailure((noted.isEmpty() ? message : noted) + u' ' +
                                  tr("Следующая попытка через %1 с.").arg(retryDelayMs / 1000),
                              false);
        emit connectionChanged();
        return;
    }
    m_connectionError = message;
    setError(noted.isEmpty() ? message : noted);
    noteConnectionFailure(m_errorMessage, true);
    emit connectionChanged();
}

void RecorderController::retryStep(quint64 generation)
{
    if (m_generation.load() != generation)
        return;
    // Both flags must fall before openDevice(): with m_connecting still set for the same uuid it
    // would take the device for opened and return true without a try.
    m_connecting = false;
    m_reconnecting = false;
    m_retryAtMs = -1;
    // The last argument sets m_reconnecting again, so a device that fails after starting returns
    // to cleanupStep() and waits for another try. A failed check in openDevice() ends the cycle
    // instead.
    if (!openDevice(m_connectionDeviceUuid, m_pointMode, true)) {
        emit stateChanged();
        emit connectionChanged();
    }
}

// Common teardown for disconnecting, for a failed attempt and before a new one; works without a
// device too. m_connectionError, m_toldFailure and m_connectionDeviceUuid are left alone: the
// callers decide about the first two, and a retry needs the uuid.
void RecorderController::clearHardware()
{
    clearLiveSpectrum();
    m_pointMode = false;
    m_reconnecting = false;
    // Raised before the device is taken apart, so queued calls and data callbacks that start from
    // now on see themselves as outdated.
    m_generation.fetch_add(1);

    m_connectionTimer->stop();
    m_connectStartMs = -1;
    m_liveTimer->stop();
    m_clockTimer->stop();
    dropConnectionNotes();

    clearRecordingObjects();

    if (m_device) {
        kvrd::hardware::hardware_device* device = m_device;
        // The member is cleared before the deletion, so code that runs during the teardown finds
        // no device instead of a half-deleted one. Both the device and its driver node are
        // disconnected, as connectDeviceCallbacks() connected to both.
        m_device = nullptr;
        disconnect(device, nullptr, this, nullptr);
        if (device->driver && device->driver->kvr_device())
            disconnect(device->driver->kvr_device(), nullptr, this, nullptr);
        device->dropDeleteDevice();
        delete device;
    }

    m_connected = false;
    m_connecting = false;
    m_testDeviceOpen = false;
    m_testReceiving.reset();
    m_liveChannels.clear();
    m_lastDataMs.store(0);
    dropLiveBuffers();
    dropMnemonicValues();
    m_oscilloscopeError.clear();
    m_oscilloscopeState.clear();

    // After the flags and m_device are reset, so the list is rebuilt without asking the driver for
    // input states.
    updateChannels();
    emit liveChanged();
    emit stateChanged();
    emit connectionChanged();
}

// Empties the rings and the capture state (under the mutex) and the frames,
// those still under way included.
void RecorderController::dropLiveBuffers()
{
    dropFrameJob();
    {
        std::lock_guard lock(m_mutex);
        m_scopeBuffers.clear();
        m_mnemonicBuffers.clear();
        m_captureError.clear();
    }
    m_scopeFrames.clear();
}

// A negative start time means that no attempt is being timed and counts as 0 ms.
qint64 RecorderController::connectElapsedMs() const
{
    return m_connectStartMs < 0 ? 0 : monotonicMs() - m_connectStartMs;
}

// The order of the tests is the priority: an error hides the flags, and an attempt hides the data
// state. On a connected device, no block so far gives "waiting", a recent one "receiving" and an
// old one "stale".
QString RecorderController::connectionState() const
{
    if (!m_connectionError.isEmpty())
        return QStringLiteral("failed");
    if (m_connecting)
        return QStringLiteral("connecting");
    if (m_connected && receiving())
        return QStringLiteral("receiving");
    if (m_connected && m_lastDataMs.load() <= 0)
        return QStringLiteral("waiting");
    if (m_connected)
        return QStringLiteral("stale");
    return QStringLiteral("disconnected");
}

QString RecorderController::connectionStatus() const
{
    if (m_reconnecting) {
        // "Lost" only for a link that was up: a first attempt that a
        // reconnecting driver goes on with has lost nothing.
        if (m_connecting && !m_linkWasUp)
            return tr("Устройство не отвечает %1 с. Драйвер повторяет попытки; подключение можно отменить.")
                .arg(m_episodeStartMs < 0 ? 0 : (monotonicMs() - m_episodeStartMs) / 1000);
        if (m_connecting)
            return lostLinkText();
        if (!m_connectionError.isEmpty())
            return m_connectionError;
    } else {
        if (!m_connectionError.isEmpty())
            return m_connectionError;
        if (m_connecting) {
            const devices_item* item = deviceByUuid(m_selectedDeviceUuid);
            return tr("Подключение: %1 · %2 из %3 с. Можно отменить.")
                .arg(item ? item->deviceId : QString())
                .arg(connectElapsedMs() / 1000)
                .arg(connectTimeoutSeconds);
        }
    }
    if (!m_connected)
        return tr("Устройство отключено.");
    if (receiving()) {
        const kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
        return tr("Данные поступают. Каналов: %1, частота: %2 Гц.")
            .arg(driver ? driver->channel_count() : 0)
            .arg(rateText(driver ? driver->rate() : 0.0));
    }
    if (m_lastDataMs.load() <= 0)
        return tr("Устройство подключено. Ожидание первых данных…");
    return tr("Нет новых данных более 3 с. Проверьте устройство и соединение.");
}

bool RecorderController::receiving() const
{
    // A set test value replaces the check of the clock and of m_connected; clearHardware() removes
    // it.
    if (m_testReceiving)
        return *m_testReceiving;
    const qint64 last = m_lastDataMs.load();
    return last > 0 && m_connected && monotonicMs() - last < staleAfterMs;
}

// Decides whether a failure or timeout is left to the driver or ends in the cleanup. It goes by
// the model of the device being connected, and is false if that device is no longer in the
// project.
bool RecorderController::driverReconnects() const
{
    const devices_item* item = deviceByUuid(m_connectionDeviceUuid);
    return item && (item->deviceName == trellisModel || item->deviceName == rivuletModel);
}

// The selected device if it exists and is not mobile, otherwise the project's single non-mobile
// device. With one mobile and one fixed device the fixed one is returned; with two fixed devices
// and no usable selection the choice is open and the result is empty.
QString RecorderController::measurementDeviceUuid() const
{
    if (!m_project || !m_project->devicesModel)
        return {};
    if (const devices_item* item = deviceByUuid(m_selectedDeviceUuid); item && !item->isMobile)
        return m_selectedDeviceUuid;
    const devices_item* only = nullptr;
    int count = 0;
    for (const devices_item* item : m_project->devicesModel->items()) {
        if (item && !item->isMobile) {
            only = item;
            ++count;
        }
    }
    return count == 1 ? only->uuid.toString(QUuid::WithoutBraces) : QString();
}

kvr::hw::adc* RecorderController::testDriver() const
{
    return m_device ? m_device->driver : nullptr;
}

void RecorderController::updateChannels()
{
    QVariantList channels;
    if (const devices_item* item = deviceByUuid(m_selectedDeviceUuid); item && item->signalsModel) {
        const QSet<int> selected = selectedChannelIndexes();
        const QList<devices_signals_item*>& list = item->signalsModel->items();
        // The index is the position in the project's list, and null entries keep their place: with
        // a null at 1 the entries carry 0 and 2. selectedChannelIndexes() is matched against the
        // same positions.
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i))
                channels.append(channelMap(i, list.at(i), selected.contains(i)));
        }
    }
    // This runs again on repeated OK states, so the signal is held back unless a channel really
    // differs.
    if (channels != m_availableChannels) {
        m_availableChannels = channels;
        emit channelsChanged();
    }
}

QVariantMap RecorderController::channelMap(int index, const devices_signals_item* channel, bool selected)
{
    const int port = channel->portNumber;
    bool available = true;
    QString state;
    QString warning;
    kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    if (port < 0) {
        available = false;
    } else if (!m_connected) {
        // Without a connection the inputs cannot be checked, so a channel with a valid port number
        // counts as available.
        available = true;
    } else if (!driver || port >= driver->channel_count()) {
        available = false;
    } else if (kvr::hw::analog_input* input = driver->ai(port); !input) {
        available = false;
        warning = tr("Вход канала недоступен");
    } else {
        input->lock_device(QString());
        const QJsonObject settings = input->settings();
        input->unlock_device(QString());
        const QString online = settings.value(QStringLiteral("91_adcOnline"))
                                   .toObject()
                                   .value(QStringLiteral("value"))
                                   .toString();
        const QString portState = settings.value(QStringLiteral("90_portState"))
                                      .toObject()
                                      .value(QStringLiteral("value"))
                                      .toString();
        // Both parts are shown, but the warning names one cause: for "OFFLINE · IEPE_OPEN" it is
        // the unavailable ADC, and the port state is not examined.
        state = portState.isEmpty() ? online : online + QStringLiteral(" · ") + portState;
        // The driver's text may be translated, so it is compared with the plain word and with its
        // translation in the driver's own context.
        if (online == QLatin1String("OFFLINE") ||
            online == QCoreApplication::translate("Rivulet_analog_input", "OFFLINE")) {
            available = false;
            warning = tr("АЦП канала недоступен");
        } else {
            warning = portWarning(portState);
        }
    }
    // Building the list thus also adds to the record warnings, for channels that are being
    // recorded. The text carries the channel name, so each channel and cause is noted once.
    if (m_recording && selected && !warning.isEmpty()) {
        const QString text = channel->name + QStringLiteral(": ") + warning;
        if (!m_recordWarning.contains(text)) {
            appendRecordWarning(text);
            emit stateChanged();
        }
    }
    return {
        {QStringLiteral("index"), index},        {QStringLiteral("port"), port},
        {QStringLiteral("name"), channel->name}, {QStringLiteral("unit"), channel->units},
        {QStringLiteral("selected"), selected},  {QStringLiteral("available"), available},
        {QStringLiteral("state"), state},        {QStringLiteral("warning"), warning},
    };
}
