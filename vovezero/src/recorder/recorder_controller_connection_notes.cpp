// What the user is told of a connection: the detail line of an attempt that
// does not come up or has failed (which device at which address, what was
// tried and why it failed, when the next try is), and one line in the
// application log per failure of an episode, however often it is retried.
//
// A stream device's driver retries its configuration request every second by
// itself and reports only its stage ("0_zevaziru_info"); when that stage says
// the request failed, one TCP connection attempt to the service's address
// tells why (refused, host unknown, no answer), at most every few seconds.

#include "recorder/address_probe.h"
#include "recorder/stream_address.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/hardware/hardware_device.h>

#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRecorderConnection, "vovezero.recorder")

using kvrd::data::signalModels::devices_item;

namespace {

const QString rivuletModel = QStringLiteral("Rivulet");
const QString trellisModel = QStringLiteral("Trellis");

// The stream driver's stages that mean its request failed.
const QString connectionErrorInfo = QStringLiteral("Connection error");
// A prefix, including its trailing space; the rest of the stage text is the status itself. "Bad
// status : 3" is shown to the user as "3".
const QString badStatusInfo = QStringLiteral("Bad status : ");
const QString rateErrorInfo = QStringLiteral("Rate error");
const QString slotErrorInfo = QStringLiteral("Slot error");
const QString disconnectedInfo = QStringLiteral("Disconnected");

// The time limit of a check is shorter than the spacing between checks, so one that runs into it
// is over before the next falls due.
constexpr int probeTimeoutMs = 2000;
constexpr qint64 probeSpacingMs = 3000;

// Exact matches except for the status stage, whose end varies. A stage not listed here is not a
// success either; followConnectionAttempt() tests for that separately.
bool failureInfo(const QString& info)
{
    return info == connectionErrorInfo || info.startsWith(badStatusInfo) || info == rateErrorInfo ||
           info == slotErrorInfo || info == disconnectedInfo;
}

QString configUrl(const StreamAddress& address)
{
    return QStringLiteral("http://%1:%2/zevaziruConfig?index=%3")
        .arg(address.host)
        .arg(address.port)
        .arg(address.slot);
}

} // namespace

// An episode spans one connection request with its automatic retries. openDevice() skips this call
// for a retry, so the time and the last told line carry over.
void RecorderController::startConnectionEpisode()
{
    m_episodeStartMs = monotonicMs();
    m_linkWasUp = false;
    m_toldFailure.clear();
}

// Logs a failure unless the line equals the last one told, so ten retries with the same cause
// leave one line. Just the last line is remembered: causes A, B, A give three. A text with a
// running number would count as new each time.
void RecorderController::noteConnectionFailure(const QString& text, bool final)
{
    if (text.isEmpty())
        return;
    // The line names the device unless the text does already.
    QString line = text;
    if (const devices_item* item = deviceByUuid(m_connectionDeviceUuid)) {
        const QString identity = deviceIdentity(*item);
        // connectionDetail() already begins with the identity. Leaving such text unchanged also
        // keeps m_toldFailure equal to it, which followConnectionAttempt() relies on in its
        // comparison.
        if (!text.startsWith(identity))
            line = identity + u' ' + text;
    }
    if (line == m_toldFailure)
        return;
    m_toldFailure = line;
    // Final means that no further try follows; a failure that is still being retried is logged as
    // a warning.
    if (final)
        qCCritical(lcRecorderConnection).noquote() << line;
    else
        qCWarning(lcRecorderConnection).noquote() << line;
}

// Called by clearHardware(), so it also runs between two tries. m_toldFailure is left out on
// purpose of that: clearing it here would log the same failure after each retry.
void RecorderController::dropConnectionNotes()
{
    // A check of the released device answers no one.
    if (m_addressProbe) {
        // deleteLater() leaves the probe alive until the event loop runs; without the disconnect a
        // late answer could be written into the notes of the next attempt.
        disconnect(m_addressProbe, nullptr, this, nullptr);
        m_addressProbe->deleteLater();
    }
    m_addressProbe = nullptr;
    m_probeAtMs = -1;
    m_probeAnswered = false;
    m_probeReachable = false;
    m_probeReason.clear();
    m_streamFailure.clear();
    m_retryAtMs = -1;
}

// The stage the stream driver reports at this moment. Empty for other models, without a device, or
// when the setting is absent, since a missing JSON key yields an empty string.
QString RecorderController::streamDriverInfo() const
{
    const devices_item* item = deviceByUuid(m_connectionDeviceUuid);
    if (!item || item->deviceName != rivuletModel || !m_device || !m_device->driver)
        return {};
    QJsonObject settings;
    m_device->driver->get_settings(settings);
    return settings.value(QStringLiteral("0_zevaziru_info"))
        .toObject()
        .value(QStringLiteral("value"))
        .toString();
}

// Keeps the last failed stage of a stream attempt, finds out its reason and tells it. It is driven
// by updateConnection() and by the answer of the address check, and does nothing during the pause
// between retries, when there is no device.
void RecorderController::followConnectionAttempt()
{
    const devices_item* item = deviceByUuid(m_connectionDeviceUuid);
    if (!m_connecting || !m_device || !item || item->deviceName != rivuletModel)
        return;
    const QString info = streamDriverInfo();
    // Stages that are neither a failure nor one of the two successes leave m_streamFailure as it
    // is, so the reason does not flicker while the driver sends its next request.
    if (failureInfo(info))
        m_streamFailure = info;
    else if (info == QLatin1String("Config success") || info == QLatin1String("Connected"))
        m_streamFailure.clear();
    if (m_streamFailure.isEmpty())
        return;

    const StreamAddress address = StreamAddress::parse(item->deviceId.trimmed());
    const qint64 now = monotonicMs();
    // The first check is due at once. After one at 7500 ms, 10000 is too early (2500 passed) and
    // 10500 is due.
    const bool checkDue = m_probeAtMs < 0 || now - m_probeAtMs >= probeSpacingMs;
    if (m_streamFailure == connectionErrorInfo && address.valid && checkDue &&
        !(m_addressProbe && m_addressProbe->running())) {
        // The probe is created once per device and reused, so its signal is connected a single
        // time.
        if (!m_addressProbe) {
            m_addressProbe = new AddressProbe(this);
            connect(m_addressProbe, &AddressProbe::finished, this,
                    [this](bool reachable, const QString& reason) {
                        m_probeAnswered = true;
                        m_probeReachable = reachable;
                        m_probeReason = reason;
                        // The answer usually comes between two ticks; calling back here tells the
                        // reason at once. The line may already have been held back for lack of it.
                        followConnectionAttempt();
                        emit connectionChanged();
                    });
        }
        // Noted before check(), so that an answer delivered during the call would find the next
        // check not yet due and not start another.
        m_probeAtMs = now;
        m_addressProbe->check(address.host, quint16(address.port), probeTimeoutMs);
    }
    // A failed request is told once its reason is known.
    if (m_streamFailure == connectionErrorInfo && address.valid && !m_probeAnswered)
        return;
    const QString line = connectionDetail();
    // Same device, cause and advice give the same line, and then neither the log nor the status is
    // touched.
    if (line != m_toldFailure) {
        noteConnectionFailure(line, false);
        setStatus(line);
    }
}

// The device the detail texts speak of: present while connecting or after a failure, null when
// connected normally or disconnected, which leaves those texts empty.
const devices_item* RecorderController::attemptedDevice() const
{
    if (!m_connecting && m_connectionError.isEmpty())
        return nullptr;
    return deviceByUuid(m_connectionDeviceUuid);
}

// Joins who, what was tried and what comes next, leaving out empty parts. In the pause between
// tries there is no device, so the line consists of the identity and the countdown.
QString RecorderController::connectionDetail() const
{
    const devices_item* item = attemptedDevice();
    if (!item)
        return {};
    QStringList parts{deviceIdentity(*item)};
    if (const QString attempt = attemptText(*item); !attempt.isEmpty())
        parts.append(attempt);
    if (const QString next = nextTryText(*item); !next.isEmpty())
        parts.append(next);
    return parts.join(u' ');
}

// One cause without the device's name, the most definite first: the final error, the result of the
// address check, the state of the attempt, and last the error of the previous try with the
// countdown.
QString RecorderController::connectionReason() const
{
    const devices_item* item = attemptedDevice();
    if (!item)
        return {};
    if (!m_connectionError.isEmpty())
        return m_connectionError;
    if (const QString cause = addressCause(*item); !cause.isEmpty())
        return cause;
    if (const QString attempt = attemptText(*item); !attempt.isEmpty())
        return attempt;
    // Between two tries: the failure that ended the last one.
    const QString next = nextTryText(*item);
    if (m_errorMessage.isEmpty())
        return next;
    return next.isEmpty() ? m_errorMessage : m_errorMessage + u' ' + next;
}

// Why a stream's configuration request failed, as the check of its address
// found it; empty before the check has answered and for other failures.
QString RecorderController::addressCause(const devices_item& item) const
{
    if (!m_connecting || !m_device || item.deviceName != rivuletModel ||
        m_streamFailure != connectionErrorInfo || !m_probeAnswered ||
        !StreamAddress::parse(item.deviceId.trimmed()).valid)
        return {};
    if (m_probeReachable)
        return tr("Порт принимает подключения, но Zevaziru не ответил.");
    if (m_probeReason.isEmpty())
        return {};
    // The reason comes as a sentence fragment, used as such after a colon in attemptText(); here
    // it stands alone and gets a capital and a full stop.
    return m_probeReason.left(1).toUpper() + m_probeReason.mid(1) + u'.';
}

QString RecorderController::deviceIdentity(const devices_item& item) const
{
    const QString label = item.alias.isEmpty() ? item.deviceName : item.alias;
    if (item.deviceName == rivuletModel) {
        // An address that does not parse falls through to the general form, so the user sees the
        // identifier exactly as entered.
        if (const StreamAddress address = StreamAddress::parse(item.deviceId.trimmed()); address.valid)
            return tr("Устройство «%1» — Zevaziru %2:%3, слот %4.")
                .arg(label, address.host)
                .arg(address.port)
                .arg(address.slot);
    }
    if (!item.deviceId.isEmpty())
        return tr("Устройство «%1» — %2, идентификатор «%3».").arg(label, item.deviceName, item.deviceId);
    return tr("Устройство «%1» — %2.").arg(label, item.deviceName);
}

// What the present attempt has come to. A kept failure is tested before the driver's current
// stage, so a new request already under way does not hide why the last one failed.
QString RecorderController::attemptText(const devices_item& item) const
{
    if (!m_connecting || !m_device)
        return {};
    if (item.deviceName != rivuletModel)
        return tr("Драйвер сообщает состояние %1.").arg(m_device->getStateDescription());
    const StreamAddress address = StreamAddress::parse(item.deviceId.trimmed());
    if (!address.valid)
        return {};
    const QString url = configUrl(address);
    if (m_streamFailure == connectionErrorInfo) {
        // Before the check has answered, the failure is stated without a cause; afterwards an open
        // port is told apart from one that could not be reached.
        if (!m_probeAnswered)
            return tr("Запрос конфигурации %1 не прошёл.").arg(url);
        if (m_probeReachable)
            return tr("Запрос конфигурации %1 не прошёл: порт принимает подключения, но Zevaziru не ответил.")
                .arg(url);
        return tr("Запрос конфигурации %1 не прошёл: %2.").arg(url, m_probeReason);
    }
    if (m_streamFailure.startsWith(badStatusInfo))
        return tr("Zevaziru ответил, но не передаёт данные: состояние «%1».")
            .arg(m_streamFailure.mid(badStatusInfo.size()));
    if (m_streamFailure == rateErrorInfo)
        return tr("Zevaziru сообщил непригодную частоту дискретизации.");
    if (m_streamFailure == slotErrorInfo)
        return tr("У Zevaziru по этому адресу нет слота %1.").arg(address.slot);
    if (m_streamFailure == disconnectedInfo)
        return tr("Соединение с портом данных Zevaziru разорвано.");
    const QString info = streamDriverInfo();
    if (info == QLatin1String("Config success") || info == QLatin1String("Connected"))
        return tr("Конфигурация получена, открывается поток данных.");
    return tr("Запрос конфигурации %1 отправлен, ответа пока нет.").arg(url);
}

QString RecorderController::nextTryText(const devices_item& item) const
{
    // The controller's own retry: no device exists and the time is set. Rounding up keeps the
    // countdown from showing 0 too early: 2001 ms gives 3, 2000 gives 2, 1 gives 1; a time already
    // past gives 0.
    if (m_connecting && !m_device && m_retryAtMs >= 0) {
        const qint64 left = std::max<qint64>(0, m_retryAtMs - monotonicMs());
        return tr("Следующая попытка через %1 с.").arg((left + 999) / 1000);
    }
    if (m_connecting && m_device && item.deviceName == rivuletModel) {
        // While no request has failed there is nothing to repeat, so no advice is given yet.
        if (m_streamFailure.isEmpty())
            return {};
        return tr("Драйвер повторяет запрос каждую секунду. Проверьте, что Zevaziru запущен по этому адресу, "
                  "или исправьте адрес устройства в редакторе проекта.");
    }
    if (m_connecting && m_device && item.deviceName == trellisModel && m_reconnecting)
        return tr("Драйвер повторяет попытки сам.");
    // Reached after a final failure; the retry path clears m_connectionError and sets
    // m_connecting, so the two texts exclude each other.
    if (!m_connecting && !m_connectionError.isEmpty())
        return tr("Новых попыток не будет: устраните причину и подключите устройство снова.");
    return {};
}
