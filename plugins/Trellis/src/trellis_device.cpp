/*
 * Drives a cluster as one acquisition device. start() turns the id text into a selector list,
 * freezes a copy of the settings document and launches the thread; stopping joins that thread and
 * then settles what the run left open. The topology decides which inputs offer coupling, and the
 * member snapshot answers what the cluster supports. Port modes leave as portCommand signals.
 */
#include "trellis_device.h"

#include "trellis_analog_input.h"
#include "trellis_modules_notifier.h"

#include <kvr_core/device.h>
#include <kvr_core/thread_sanitizer.h>
#include <kvr_hw/buffer.h>

#include <QHostAddress>
#include <QMetaType>
#include <QSet>
#include <QThread>

namespace {

constexpr int maxSerial = 65535;

// One end of a range "N-M": a decimal number from 1 to maxSerial.
bool readRangeEnd(const QString& piece, int& value)
{
    // Base 10 is explicit, so "010" is 10 here and not octal 8.
    bool ok = false;
    value = piece.trimmed().toInt(&ok, 10);
    return ok && value >= 1 && value <= maxSerial;
}

// Qt reads "010" as octal and "0x7f" as hexadecimal inside an IPv4 address.
bool hasNonDecimalComponent(const QString& address)
{
    // A lone "0" is allowed. The leading zero also catches "0x7f".
    for (const QStringView component : QStringView(address).split(u'.')) {
        if (component.size() > 1 && component.front() == u'0')
            return true;
    }
    return false;
}

// An IPv4 address as Qt reads it, in dotted decimal.
bool readAddress(const QString& part, QString& address)
{
    if (hasNonDecimalComponent(part))
        return false;
    QHostAddress host;
    if (!host.setAddress(part) || host.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    // Returning Qt's own spelling gives each address one form, which the duplicate check in
    // parseSelectors relies on.
    address = host.toString();
    return true;
}

} // namespace

Trellis_device::Trellis_device(QObject* parent)
    : kvr::hw::adc(parent, true), notifier(new TrellisModulesNotifier(this)),
      m_statusText(tr("Not connected"))
{
    set_channel_count(0);
    document = emptyDocument();
    qRegisterMetaType<TrellisSampleBatch>("TrellisSampleBatch");
    connect(this, &kvr::hw::adc::data_block_changed, this,
            [this] { emit sampleBlockSizeChanged(data_block()); });
    // After the base's own handler of the request: the value is the accepted one.
    connect(kvr_device(), &kvr::device::set_device_data_block, this,
            [this](double& seconds) { emit sampleBlockSizeChanged(seconds); });
    initSettingsView();
}

// The thread must be joined before the members it may use are destroyed. Without a running thread
// this returns at once.
Trellis_device::~Trellis_device()
{
    stopAcquisition();
}

QString Trellis_device::logicalId() const
{
    return uuid().toString(QUuid::WithoutBraces);
}

QString Trellis_device::type() const
{
    return QStringLiteral("Trellis");
}

// Reads a comma-separated mix of serials, ranges and IPv4 addresses and keeps the typed order:
// "1003-1001,7" gives 1003, 1002, 1001, 7. One bad, empty or repeated part refuses the whole text.
// The list may then be partly filled, so callers must go by the return value.
bool Trellis_device::parseSelectors(const QString& id, QList<QString>& selectors)
{
    selectors.clear();
    QSet<QString> seen;
    const auto add = [&](const QString& selector) {
        if (selectors.size() >= maxSelectors || seen.contains(selector))
            return false;
        seen.insert(selector);
        selectors.append(selector);
        return true;
    };

    for (const QString& raw : id.split(u',', Qt::KeepEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            return false;
        // Tested before the plain number, so "-5" splits into an empty piece and "5" and is
        // refused.
        if (part.contains(u'-')) {
            const QStringList pieces = part.split(u'-', Qt::KeepEmptyParts);
            int first = 0;
            int last = 0;
            if (pieces.size() != 2 || !readRangeEnd(pieces[0], first) || !readRangeEnd(pieces[1], last))
                return false;
            const int step = first <= last ? 1 : -1;
            // Ends on equality after adding, so both ends are included and "5-5" gives one serial.
            // A range that is too long stops when add() reaches maxSelectors.
            for (int serial = first;; serial += step) {
                if (!add(QString::number(serial)))
                    return false;
                if (serial == last)
                    break;
            }
            continue;
        }
        bool number = false;
        const int serial = part.toInt(&number, 10);
        if (number) {
            // The number is written anew, so "7,007" counts as a duplicate.
            if (serial < 0 || serial > maxSerial || !add(QString::number(serial)))
                return false;
            continue;
        }
        QString address;
        if (!readAddress(part, address) || !add(address))
            return false;
    }
    return !selectors.isEmpty();
}

bool Trellis_device::inOwnerThread() const
{
    return QThread::currentThread() == thread();
}

bool Trellis_device::start(QString id, double rate)
{
    Q_UNUSED(rate);
    if (!inOwnerThread() || stopping)
        return false;
    // A running acquisition is stopped before the id is checked, so an invalid id also ends the
    // current run.
    if (isRunning())
        stop();
    QList<QString> list;
    if (!parseSelectors(id, list)) {
        refuseStart(tr("Invalid or duplicate ADC selectors"));
        return false;
    }
    if (!settingsError.isEmpty()) {
        refuseStart(settingsError);
        return false;
    }
    set_id(id);
    kvr_device()->set_id(id);
    kvr_device()->set_name(QStringLiteral("Trellis"));
    single = list.size() == 1;
    // The chosen member survives a restart with the same selectors in the same order; another list
    // clears it.
    if (list != selectors)
        selectedMemberId.clear();
    selectors = list;
    // The run state is complete before start_thread(). Later edits to document do not reach
    // startDocument.
    startDocument = document;
    snapshotReceived = false;
    ++generation;
    kvr_device()->set_status(1);
    start_thread(QThread::HighestPriority);
    return true;
}

void Trellis_device::refuseStart(const QString& text)
{
    m_statusText = text;
    kvr_device()->set_status(3);
    notifySettings();
}

bool Trellis_device::stop()
{
    return stopAcquisition();
}

bool Trellis_device::stopAcquisition()
{
    if (!isRunning())
        return true;
    // While this is set, start() refuses, so a slot reached from the signal below cannot launch a
    // new run before the old one has been joined.
    stopping = true;
    requestInterruption();
    emit shutdownCommand();
    wait();
    // The base releases on the thread's end; the join itself is not seen.
    KVR_TSAN_ACQUIRE(this);
    ++generation;
    snapshotReceived = false;
    stopping = false;

    // A network change still open at this point can no longer be confirmed, so its member gets a
    // message and the id is cleared for the next run.
    if (!pendingNetworkOperationId.isEmpty()) {
        const QString memberId =
            operations.value(pendingNetworkOperationId).value(QStringLiteral("memberId")).toString();
        networkMessages.insert(memberId, tr("Network settings were not verified before shutdown."));
        pendingNetworkOperationId.clear();
    }
    // Only operations still pending are cancelled, in their stored order; finished records keep
    // their result.
    for (const QString& id : std::as_const(operationOrder)) {
        auto it = operations.find(id);
        if (it == operations.end() ||
            it->value(QStringLiteral("state")).toString() != QLatin1String("pending"))
            continue;
        QJsonObject record = *it;
        record.insert(QStringLiteral("state"), QStringLiteral("cancelled"));
        record.insert(QStringLiteral("error"),
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("CANCELLED")},
                                  {QStringLiteral("message"), tr("Acquisition stopped")}});
        *it = record;
        // The record is stored before the signal, so a slot that looks it up already finds it
        // cancelled. The iterator is not used after the emit.
        emit notifier->operationFinished(record);
    }

    QJsonArray members = snapshot.value(QStringLiteral("members")).toArray();
    // Members stay listed, but everything that described their live state is dropped, so
    // is_support_dac() is false after a stop.
    for (qsizetype i = 0; i < members.size(); ++i) {
        QJsonObject m = members.at(i).toObject();
        m.insert(QStringLiteral("stale"), true);
        m.insert(QStringLiteral("capabilitiesCurrent"), false);
        m.insert(QStringLiteral("observedValid"), false);
        m.insert(QStringLiteral("applyState"), QStringLiteral("unavailable"));
        for (const char* key : {"capabilities", "observed", "confirmedFields", "network", "networkAddress"})
            m.remove(QLatin1String(key));
        members.replace(i, m);
    }
    // A snapshot without a members key stays without one.
    if (snapshot.contains(QStringLiteral("members")))
        snapshot.insert(QStringLiteral("members"), members);

    if (ring_buffer() && channel_count() > 0)
        ring_buffer()->set(rate(), buffer_length(), channel_count());
    m_statusText = tr("Stopped");
    kvr_device()->set_status(0);
    notifySettings();
    return true;
}

// Does not stop or start the thread; it only sends the port modes again, and does nothing when
// idle.
void Trellis_device::restart()
{
    if (isRunning())
        restorePortModes();
}

kvr::hw::analog_input* Trellis_device::create_ai(int index)
{
    const QJsonArray ports = topology.value(QStringLiteral("ports")).toArray();
    // An index outside the topology gets no coupling, while a listed port without a tacho flag
    // does.
    const bool couplingSupported = index >= 0 && index < ports.size() &&
                                   !ports.at(index).toObject().value(QStringLiteral("tacho")).toBool(false);
    return new Trellis_analog_input(
        tr("Input %1").arg(index), kvr_device(), index,
        [this](int port, bool coupling, bool iepe) { emit portCommand(port, coupling, iepe); },
        couplingSupported);
}

void Trellis_device::restorePortModes()
{
    const QJsonArray ports = topology.value(QStringLiteral("ports")).toArray();
    // Bounded by both counts, since channels and topology ports may differ in number.
    for (int i = 0; i < channel_count() && i < ports.size(); ++i) {
        const kvr::hw::analog_input* input = ai(i);
        if (!input)
            continue;
        const bool tacho = ports.at(i).toObject().value(QStringLiteral("tacho")).toBool(false);
        emit portCommand(i, tacho ? false : input->is_coupling(), input->is_iepe());
    }
}

// One current member with a DAC is enough. Missing flags count against it: no stale key is read as
// stale.
bool Trellis_device::is_support_dac() const
{
    for (const QJsonValue& value : snapshot.value(QStringLiteral("members")).toArray()) {
        const QJsonObject m = value.toObject();
        if (m.value(QStringLiteral("capabilitiesCurrent")).toBool(false) &&
            !m.value(QStringLiteral("stale")).toBool(true) &&
            m.value(QStringLiteral("capabilities")).toObject().value(QStringLiteral("dac")).toBool(false))
            return true;
    }
    return false;
}
