/*
 * Runs one or more ADC units as a single acquisition, from connecting and reading them to handing
 * out sample blocks. Signals of the ADC objects and module controls, outside requests and timers
 * set flags on a member and then lead to maybeStart, which picks the next step from those flags. A
 * network change goes first there, then a replaced settings document, then queued module commands,
 * then the start, slaves before the master. The desired document holds the wanted module settings
 * and outlives connections, while what was read from a unit is dropped when it connects again.
 * Results leave through operationFinished, and the state as a whole leaves through
 * snapshotChanged.
 */
#include "trellis_runtime.h"

#include "trellis_module_control.h"

#include "kvr_adc/adc.h"
#include "kvr_adc/kvr_master.h"
#include "kvr_adc/kvr_single.h"
#include "kvr_adc/kvr_slave.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QSet>
#include <QTime>
#include <QtDebug>

#include <cmath>
#include <utility>

using WRAPPERS::KVR::kvr_master;
using WRAPPERS::KVR::kvr_single;
using WRAPPERS::KVR::kvr_slave;

// The network change of one member: the requested register values, the
// register steps left and the request in flight.
struct Trellis_runtime::NetworkChange
{
    // One register request. For a write, value holds the bytes to send; for a read, the bytes the
    // unit must return.
    struct Step
    {
        quint16 reg = 0;
        QByteArray value;
        bool write = false;
    };

    // Borrowed from members. The ADC and control behind it are replaced while the change runs, so
    // delayed callbacks identify the change by operationId and fetch these pointers afresh.
    Member* member = nullptr;
    QString memberId;
    QString operationId;
    // How the member is reached after the commit: by serial number in DHCP mode or if it was
    // selected by serial, otherwise by its new static address.
    QString reconnectSelector;
    // The wanted bytes of all seven network registers, unchanged ones included, so that
    // verifyNetwork can compare the whole map.
    QMap<quint16, QByteArray> target;
    // Write and read-back pairs, taken from the front one at a time.
    QList<Step> steps;
    quint16 pendingRegister = 0;
    QByteArray pendingValue;
    bool pendingIsWrite = false;
    // Zero while no request is in flight. A completion belongs to the change only if tag, register
    // and direction all match.
    quint16 pendingTag = 0;
    // Only rises. A disconnect at stage 0 or 1 fails the change, while at stage 2 it is the
    // expected effect of the commit and leads on to stage 3.
    int stage = 0; // 0 queued, 1 stepping, 2 committing, 3 reconnecting, 4 verifying
};

namespace {

// Values of mainModule.state that decisions rest on: a member is started only from StateStopped
// and counts as running only at StateAcquiring.
constexpr quint8 StateStopped = 4;
constexpr quint8 StateStarting = 5;
constexpr quint8 StateAcquiring = 9;

const QString kDac = QStringLiteral("dac");
const QString kTremo = QStringLiteral("tremo");
const QString kMembers = QStringLiteral("members");
const QString kMemberId = QStringLiteral("memberId");
const QString kSelector = QStringLiteral("connectionSelector");
const QString kPolicy = QStringLiteral("dacResumePolicy");
const QString kDesired = QStringLiteral("desired");
const QString kApplyState = QStringLiteral("applyState");
const QString kError = QStringLiteral("error");
const QString kOperationId = QStringLiteral("operationId");
const QString kState = QStringLiteral("state");
// Prefix for the id of the clear half of a combined clear and configure. controlFinished
// recognises it and keeps that result inside, because the requester knows only the id without the
// prefix.
const QString kRuntimeClear = QStringLiteral("@runtime-clear/");

const char* const kTagConnection = "[Trellis][CONNECTION]";
const char* const kTagAcquisition = "[Trellis][ACQUISITION]";
const char* const kTagRegister = "[Trellis][REGISTER]";

// Translates a plain literal in the class's context. validateTopology marks its texts with
// QT_TRANSLATE_NOOP and translates them here when one is needed.
QString trr(const char* text)
{
    return QCoreApplication::translate("Trellis_runtime", text);
}

// The decimal selector as a serial number; false for an address.
bool selectorSerial(const QString& selector, uint* serial)
{
    // The whole text must be a decimal number: "1234" gives 1234, a dotted address fails. The
    // 16-bit limit is not checked here but in start.
    bool ok = false;
    const uint value = selector.toUInt(&ok, 10);
    // On failure the caller's variable keeps its value; connectMember relies on this to pass
    // serial 0 for a member given by address.
    if (ok && serial)
        *serial = value;
    return ok;
}

// Selects what goes into a member's networkRegisters. A register outside this set must stay out,
// since verifyNetwork compares that map as a whole with a target of exactly these seven.
bool isNetworkRegister(quint16 reg)
{
    return reg == 0 || (reg >= 2 && reg <= 7);
}

// Registers without which a member cannot be used: if one of these reads fails before the
// configuration is complete, configReady rejects the member. Failed reads of other registers do
// not have that effect.
bool isConfigRegister(quint16 reg)
{
    switch (reg) {
    case 100:
    case 101:
    case 300:
    case 301:
    case 303:
    case 304:
    case 305:
    case 306:
    case 350:
        return true;
    default:
        return false;
    }
}

// Turns a control's state object into an entry of the desired document: the values under "desired"
// plus the identity keys and policy of the state, which replace keys of the same name.
QJsonObject desiredMember(const QJsonObject& state)
{
    QJsonObject entry = state.value(kDesired).toObject();
    if (state.contains(kMemberId))
        entry.insert(kMemberId, state.value(kMemberId));
    if (state.contains(kSelector))
        entry.insert(kSelector, state.value(kSelector));
    // The id without its "sn:" prefix, so "sn:1234" gives "1234".
    if (state.contains(kMemberId))
        entry.insert(QStringLiteral("expectedSerial"), state.value(kMemberId).toString().mid(3));
    if (state.contains(kPolicy))
        entry.insert(kPolicy, state.value(kPolicy));
    return entry;
}

// A resume policy alone does not count as an override.
bool hasOverrides(const QJsonObject& entry)
{
    return !entry.value(kDac).toObject().isEmpty() || !entry.value(kTremo).toObject().isEmpty();
}

// Writes every key of patch[module] into target[module]; an empty result stays out.
void mergeModule(QJsonObject& target, const QJsonObject& patch, const QString& module)
{
    QJsonObject values = target.value(module).toObject();
    const QJsonObject add = patch.value(module).toObject();
    for (auto it = add.begin(); it != add.end(); ++it)
        values.insert(it.key(), it.value());
    // An empty object left under the key would make patch.isEmpty() in dispatchCommands false for
    // a patch that holds no values.
    if (values.isEmpty())
        target.remove(module);
    else
        target.insert(module, values);
}

// Empty parts are skipped, so "dac." and ".mode" both give a single part and fail the callers'
// test for two.
QList<QString> splitPath(const QString& path)
{
    return path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

} // namespace

Trellis_runtime::Trellis_runtime(QObject* parent) : QObject(parent), shutdownTimer(this), emitTimer(this)
{
    // Registers the type by name, which Qt needs to carry the argument through a queued connection
    // to a receiver in another thread.
    qRegisterMetaType<TrellisSampleBatch>("TrellisSampleBatch");
    shutdownTimer.setSingleShot(true);
    shutdownTimer.setTimerType(Qt::PreciseTimer);
    // The upper limit of a shutdown: it finishes even if a member does not report its stop.
    connect(&shutdownTimer, &QTimer::timeout, this, &Trellis_runtime::finishShutdown);
    // Sample blocks are fetched by polling every 10 ms. The timer runs from the start of a capture
    // until clearPackets.
    emitTimer.setInterval(10);
    connect(&emitTimer, &QTimer::timeout, this, &Trellis_runtime::emitAvailable);
}

Trellis_runtime::~Trellis_runtime()
{
    // The signals are cut first, so that deleting the control and stopping the ADC cannot call
    // back into a member that is being torn down. The control goes before the ADC because it
    // borrows that object.
    for (Member* member : std::as_const(members)) {
        disconnect(member->adc, nullptr, this, nullptr);
        disconnect(member->control, nullptr, this, nullptr);
        delete member->control;
        logMemberConnection(member, false);
        member->adc->stop();
        delete member->adc;
        delete member;
    }
    members.clear();
    // A change still under way is dropped here without a result; finishShutdown is the path that
    // answers it.
    network.reset();
}

// Scales the shutdown limit and the delays of a network change. With 0.01 the 20000 ms
// verification limit becomes 200 ms; zero, a negative number or NaN falls back to 1.
void Trellis_runtime::_setDelayScale(double scale)
{
    delayScale = scale > 0 ? scale : 1.0;
}

int Trellis_runtime::scaled(int ms) const
{
    return int(std::lround(ms * delayScale));
}

// Posts the step to the event loop, so that it runs after the current signal handler has returned
// and not inside an emission of an ADC or control. Posting a step twice costs little, since the
// steps test the state again when they run.
void Trellis_runtime::later(void (Trellis_runtime::*step)())
{
    QTimer::singleShot(0, this, step);
}

// ---------------------------------------------------------------- output

QString Trellis_runtime::prefixed(const QString& text)
{
    return QStringLiteral("[Trellis] ") + text;
}

// Takes text without the prefix; lastError and the topology error already carry it and are
// therefore emitted directly. As used here, 1 means preparing, 2 running, 3 a refused request,
// identity or layout, and 4 an interruption or a failed operation.
void Trellis_runtime::setStatus(int status, const QString& text)
{
    emit statusChanged(status, prefixed(text));
}

void Trellis_runtime::logLine(const char* tag, const QString& text)
{
    qDebug().noquote().nospace() << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' ' << tag
                                 << ' ' << text;
}

QString Trellis_runtime::memberRole(const Member* member) const
{
    if (members.size() == 1)
        return tr("Single");
    return member->index == 0 ? tr("Master") : tr("Slave");
}

// loggedSerial remembers what was announced. A repeated configuration read of the same unit logs
// nothing, and the disconnect line names the announced serial rather than whatever the ADC object
// holds by then.
void Trellis_runtime::logMemberConnection(Member* member, bool connected)
{
    if (connected) {
        const quint16 serial = member->adc->serialNumber;
        if (serial != 0 && serial != member->loggedSerial) {
            member->loggedSerial = serial;
            logLine(kTagConnection, tr("ADC SN %1 (%2) connected.").arg(serial).arg(memberRole(member)));
        }
    } else if (member->loggedSerial != 0) {
        logLine(kTagConnection,
                tr("ADC SN %1 (%2) disconnected.").arg(member->loggedSerial).arg(memberRole(member)));
        member->loggedSerial = 0;
        member->loggedAcquiring = false;
    }
}

// Logs transitions only, and only for a member announced as connected. The stop that follows each
// configuration read therefore leaves no line for a unit that was not logged as acquiring.
void Trellis_runtime::logMemberAcquisition(Member* member, bool started)
{
    if (member->loggedSerial == 0 || member->loggedAcquiring == started)
        return;
    member->loggedAcquiring = started;
    const QString text =
        started ? tr("ADC SN %1 (%2) started acquisition.") : tr("ADC SN %1 (%2) stopped acquisition.");
    logLine(kTagAcquisition, text.arg(member->loggedSerial).arg(memberRole(member)));
}

// ---------------------------------------------------------------- members

Trellis_runtime::Member* Trellis_runtime::findMember(const QString& memberId) const
{
    Member* found = nullptr;
    for (Member* member : members) {
        if (member->memberId != memberId)
            continue;
        // Two members with the same id make the lookup ambiguous, so it returns null rather than
        // let a command reach an arbitrary one of them.
        if (found)
            return nullptr;
        found = member;
    }
    return found;
}

// Creates the members of this runtime, which then stay until destruction, so a second start is
// refused. A start refused for a bad selector leaves members empty and may be repeated.
void Trellis_runtime::start(QList<QString> selectors, QJsonObject desiredDocument)
{
    if (!members.isEmpty() || shuttingDown || selectors.isEmpty() || selectors.size() > MaxMembers) {
        setStatus(3, tr("Invalid acquisition start request."));
        return;
    }
    desired = desiredDocument;
    setStatus(1, tr("Connecting cluster members."));
    // All selectors are checked before the first member is created, so a bad one at the end of the
    // list leaves nothing half built.
    for (const QString& selector : selectors) {
        uint serial = 0;
        bool valid = false;
        // A number is taken as a serial and nothing else: "70000" is refused here and not tried as
        // an address.
        if (selectorSerial(selector, &serial))
            valid = serial <= 65535;
        else {
            QHostAddress address;
            valid = address.setAddress(selector) && address.protocol() == QAbstractSocket::IPv4Protocol;
        }
        if (!valid) {
            setStatus(3, tr("Invalid member selector: %1").arg(selector));
            return;
        }
    }
    for (int i = 0; i < selectors.size(); ++i) {
        auto* member = new Member;
        member->selector = selectors.at(i);
        member->index = i;
        members.append(member);
        // The count of selectors is passed because members is still growing: while the first of
        // three is connected, members.size() is already 1 and would select the single mode.
        connectMember(member, selectors.size() == 1);
    }
    // The ADCs start only when all members exist and are wired, because the handlers take roles
    // and casts from members.size().
    for (Member* member : std::as_const(members))
        member->adc->start();
    publishSnapshot();
}

// Creates the ADC and control of a member and wires their signals; the caller starts the ADC. It
// also runs when a network change reconnects a member, after the old pair has been deleted.
void Trellis_runtime::connectMember(Member* member, bool single)
{
    uint serial = 0;
    const bool bySerial = selectorSerial(member->selector, &serial);
    // This choice backs the static casts elsewhere: a sole member is a kvr_single, and member 0 of
    // several is a kvr_master.
    if (single)
        member->adc = new kvr_single(quint16(serial), this);
    else if (member->index > 0)
        member->adc = new kvr_slave(quint16(serial), this);
    else
        member->adc = new kvr_master(quint16(serial), this);
    member->adc->clusterIndex = member->index;
    // Without a serial the ADC was created with 0, so the address has to be set before the ADC is
    // started.
    if (!bySerial)
        member->adc->setConnectionAddress(member->selector);
    member->control = new Trellis_module_control(member->adc, member->selector, this);

    ADC::ADC* adc = member->adc;
    // The lambdas capture the member, which outlives its ADC and control. With the runtime as
    // context object, one disconnect call per sender removes all of these connections.
    connect(adc, &ADC::ADC::ADC_connected, this, [this, member] { memberConnected(member); });
    connect(adc, &ADC::ADC::ADC_registerOperationFinished, this,
            [this, member](quint16 tag, ADC::ADC::RegisterOperation operation, quint16 reg,
                           ADC::ADC::RegisterOperationStatus status, const QByteArray& data) {
                registerFinished(member, tag, int(operation), reg, int(status), data);
            });
    connect(adc, &ADC::ADC::ADC_configReadingFinished, this, [this, member] { configReady(member); });
    connect(adc, &ADC::ADC::ADC_disconnected, this, [this, member] { memberDisconnected(member); });
    connect(adc, &ADC::ADC::ADC_started, this, [this, member] { acquisitionStarted(member); });
    connect(adc, &ADC::ADC::ADC_stopped, this, [this, member] { acquisitionStopped(member); });
    connect(adc, &ADC::ADC::ADC_dataPacketReceived, this,
            [this, member](const QByteArray& packet) { receivePacket(member, packet); });
    connect(member->control, &Trellis_module_control::changed, this,
            [this, member](const QJsonObject& state) { moduleChanged(member, state); });
    connect(member->control, &Trellis_module_control::finished, this,
            [this, member](const QJsonObject& result) { controlFinished(member, result); });
}

// Forgets what was known from the previous connection, so that old register values or results
// cannot pass for new ones. expectedSerial is kept, since the unit that answers now is checked
// against it.
void Trellis_runtime::memberConnected(Member* member)
{
    member->configReady = false;
    member->modulesInitialized = false;
    member->serialKnown = false;
    member->configReadFailed = false;
    member->stopNotAcknowledged = false;
    member->memberId.clear();
    member->lastError.clear();
    member->moduleState = {};
    member->networkRegisters.clear();
    // Ends the control's previous phase; a later initialize opens a new one.
    member->control->disconnected();
    // A new connection earns another start attempt after one that was not acknowledged.
    startBlocked = false;
    if (!shuttingDown)
        setStatus(1, tr("Reading member configuration."));
}

// Sorts the register completions of a member by purpose: the log, the network values, the running
// network change, the success of the configuration read, and the acknowledgement of a start or
// stop.
void Trellis_runtime::registerFinished(Member* member, quint16 tag, int operation, quint16 reg, int status,
                                       const QByteArray& data)
{
    const bool ok = status == ADC::ADC::Success;
    const bool read = operation == ADC::ADC::Read;
    if (read && ok) {
        // Until register 101 has been read with a nonzero serial, log lines name the member by its
        // selector.
        if (reg == 101)
            member->serialKnown = member->adc->serialNumber != 0;
        const QString who = member->serialKnown ? tr("ADC SN %1").arg(member->adc->serialNumber)
                                                : tr("ADC selector %1").arg(member->selector);
        logLine(kTagRegister, tr("%1 (%2) read register %3.").arg(who, memberRole(member)).arg(reg));
    }
    // Only reads made before the configuration is complete fill the map. The read-backs of a
    // network change leave it alone, so it keeps the values from connection time.
    if (read && !member->configReady && ok && isNetworkRegister(reg))
        member->networkRegisters.insert(reg, data);
    if (network && network->member == member && network->pendingTag != 0 && network->pendingTag == tag &&
        network->pendingRegister == reg && network->pendingIsWrite == !read) {
        const QString id = network->operationId;
        // Posted, because the next step sends another request to the ADC that is still delivering
        // this completion. The id and tag let networkStepFinished drop the call if the change has
        // ended or moved on by then.
        QTimer::singleShot(0, this,
                           [this, id, tag, status, data] { networkStepFinished(id, tag, status, data); });
    }
    if (read) {
        // One failed read of a required register is enough; the flag stays set until the next
        // connection.
        if (!member->configReady && !ok && isConfigRegister(reg))
            member->configReadFailed = true;
        return;
    }
    // A start counts as acknowledged when the writes of 202 and 203 both succeed. The order does
    // not matter, and one failure sticks until beginStart resets it.
    if (member->startRequested) {
        if (reg == 202)
            member->startWrite202Ok = ok;
        else if (reg == 203)
            member->startWrite203Ok = ok;
        else
            return;
        if (!ok)
            member->startWriteFailed = true;
    }
    // Register 203 serves both start and stop, and the request flags tell which one a write
    // belongs to. pauseAcquisition clears startRequested for that reason before it sends the stop.
    if (member->stopRequested && reg == 203)
        member->stopWriteOk = ok;
}

// Judges whether the unit that answered may be used, and then stops it whatever its state. The
// path goes on in acquisitionStopped, which initialises the modules once the whole cluster has
// stopped.
void Trellis_runtime::configReady(Member* member)
{
    if (shuttingDown)
        return;
    const quint16 serial = member->adc->serialNumber;
    member->memberId = QStringLiteral("sn:%1").arg(serial);
    // expectedSerial is 0 until a network change sets it. From then on a different unit answering
    // at the same selector is rejected here.
    const bool accepted = !member->configReadFailed && serial != 0 &&
                          (member->expectedSerial == 0 || member->expectedSerial == serial);
    if (!accepted) {
        member->configReady = false;
        // A nonempty lastError bars the member from starting and from module control. Here it
        // stays until the unit connects again, because configReady remains false.
        member->lastError = prefixed(tr("Member identity or acquisition configuration could not be read."));
        emit statusChanged(3, member->lastError);
        publishSnapshot();
        return;
    }
    member->configReady = true;
    logMemberConnection(member, true);
    member->adc->debugPrint();
    // At stage 4 this is the connection made after the commit, so the network registers just read
    // show whether the change took hold.
    if (network && network->member == member && network->stage == 4)
        verifyNetwork(member);
    // The flags are set before the call because registerFinished counts a write of 203 as a stop
    // only while stopRequested is set.
    member->stopRequested = true;
    member->stopWriteOk = false;
    member->adc->stopADC();
    publishSnapshot();
}

// The loss of one member pauses the whole cluster. The member's own flags are cleared first, so
// nobody waits for a start or stop answer that can no longer come.
void Trellis_runtime::memberDisconnected(Member* member)
{
    logMemberConnection(member, false);
    member->configReady = false;
    member->modulesInitialized = false;
    member->startRequested = false;
    member->stopRequested = false;
    member->control->disconnected();
    // After the reconnect the topology is published under a new revision, and no start happens
    // until that revision is acknowledged.
    topologyPublished = false;
    if (shuttingDown)
        return;
    // Before the commit a lost connection means the change failed. At stage 2 the unit is expected
    // to drop the connection, so this begins the reconnection; at stages 3 and 4 the timers
    // already guard the change.
    if (network && network->member == member && network->stage <= 1)
        finishNetwork(tr("The ADC disconnected before network settings were saved."));
    else if (network && network->member == member && network->stage == 2)
        reconnectNetwork();
    pauseAcquisition();
    setStatus(4, tr("Member %1 disconnected.").arg(member->selector));
    publishSnapshot();
}

// ---------------------------------------------------------------- acquisition

void Trellis_runtime::beginStart(Member* member)
{
    // The results of an earlier attempt are wiped before startADC, since registerFinished begins
    // to count as soon as startRequested is set.
    member->startRequested = true;
    member->startWrite202Ok = false;
    member->startWrite203Ok = false;
    member->startWriteFailed = false;
    member->adc->mainModule.startField = 0;
    const ADC::SYNCMode mode =
        members.size() == 1 ? ADC::SYNC_SINGLE : (member->index == 0 ? ADC::SYNC_MASTER : ADC::SYNC_SLAVE);
    member->adc->startADC(mode);
}

// The started signal alone is not enough: the register writes of this attempt must have succeeded
// too. A started slave leads back to maybeStart, while a started master, or a sole member, opens
// the capture.
void Trellis_runtime::acquisitionStarted(Member* member)
{
    const bool acknowledged = member->startRequested && member->startWrite202Ok && member->startWrite203Ok &&
                              !member->startWriteFailed;
    member->startRequested = false;
    if (!acknowledged) {
        if (shuttingDown) {
            pauseAcquisition();
            return;
        }
        // Keeps maybeStart from repeating the failed start in a loop. A new connection or a
        // replaced settings document lifts the block.
        startBlocked = true;
        pauseAcquisition();
        setStatus(4, tr("Acquisition start was not acknowledged."));
        return;
    }
    logMemberAcquisition(member, true);
    if (shuttingDown) {
        pauseAcquisition();
        return;
    }
    // maybeStart starts the master as soon as the last slave is running.
    if (member->index > 0) {
        later(&Trellis_runtime::maybeStart);
        return;
    }
    // A slave may have dropped out while the master was starting; the capture opens only if all
    // members are acquiring.
    for (const Member* m : std::as_const(members))
        if (m->adc->mainModule.state != StateAcquiring || m->startRequested)
            return;
    if (members.size() == 1) {
        static_cast<kvr_single*>(member->adc)->prepareCapture();
    } else {
        QList<ADC::ADC*> slaves;
        for (int i = 1; i < members.size(); ++i)
            slaves.append(members.at(i)->adc);
        static_cast<kvr_master*>(member->adc)->prepareCapture(slaves);
    }
    // The capture is prepared before acquiring is set, since receivePacket passes packets on from
    // that moment and drops them until then.
    emitTimer.start();
    acquiring = true;
    setStatus(2, tr("Running."));
    publishSnapshot();
    // Commands for a member that was starting were put back in the queue; this run delivers them.
    later(&Trellis_runtime::maybeStart);
}

void Trellis_runtime::acquisitionStopped(Member* member)
{
    member->stopRequested = false;
    // Without a successful write of 203 it is unknown whether the unit really stopped.
    // stopNotAcknowledged then blocks modules, network changes and starts until the member
    // connects again.
    if (member->stopWriteOk) {
        logMemberAcquisition(member, false);
    } else if (!shuttingDown) {
        member->stopNotAcknowledged = true;
        startBlocked = true;
        setStatus(4, tr("Acquisition stop was not acknowledged."));
    }
    if (!shuttingDown) {
        // Posted so that the ADC's signal handler returns first. initializeModules gives up by
        // itself while another member still has to stop.
        QTimer::singleShot(0, this, [this] {
            initializeModules();
            maybeStart();
        });
        return;
    }
    // The last member to stop ends the shutdown ahead of its time limit.
    for (const Member* m : std::as_const(members))
        if (m->stopRequested)
            return;
    later(&Trellis_runtime::finishShutdown);
}

// Decides the next step from the present flags, and may be called at any time because it returns
// when something has to be awaited. The order matters: a network change needs idle modules, and
// commands should reach a control before the acquisition starts.
void Trellis_runtime::maybeStart()
{
    if (shuttingDown || initializingModules)
        return;
    for (const Member* m : std::as_const(members))
        if (m->stopRequested)
            return;
    // Nothing but a reconnect clears this flag, so queued commands and a waiting network change
    // are answered with a failure instead of being held indefinitely.
    for (const Member* m : std::as_const(members)) {
        if (!m->stopNotAcknowledged)
            continue;
        if (network && network->stage == 0)
            finishNetwork(tr("Acquisition stop was not acknowledged."));
        const QList<Command> queued = std::exchange(commands, {});
        for (const Command& c : queued)
            failedOperation(c.memberId, c.operationId, QStringLiteral("NOT_READY"),
                            tr("Module control is blocked because acquisition stop was not acknowledged."));
        if (!queued.isEmpty())
            publishSnapshot();
        return;
    }
    // While a change exists, commands and starts wait. Only stage 0 needs a push from here; the
    // later stages move on by their own completions and timers.
    if (network) {
        if (network->stage == 0)
            advanceNetwork();
        return;
    }
    // A replaced document must reach the controls before further commands, which were queued on
    // top of it. If that cannot happen yet, the commands stay queued.
    if (reinitializeModules && !initializeModules())
        return;
    dispatchCommands();

    // No samples may flow before the receiver has acknowledged the present topology, so an
    // acknowledgement of an older revision does not count.
    if (acquiring || startBlocked || !topologyPublished || acknowledgedRevision != topologyRevision)
        return;
    for (Member* m : std::as_const(members)) {
        if (!m->lastError.isEmpty()) {
            emit statusChanged(3, m->lastError);
            return;
        }
        // Every control must have finished reading and applying, because a start now would run
        // alongside its register requests.
        if (!m->configReady || m->stopRequested || !m->modulesInitialized || !m->control->isSettled())
            return;
        // A control that settled without becoming ready blocks the start only if overrides were
        // wanted. A unit without any may run even though its modules could not be prepared.
        if (!m->control->isReady() && hasOverrides(desiredMember(m->control->snapshot()))) {
            setStatus(4, tr("Member module settings could not be applied."));
            return;
        }
    }
    // All stopped slaves are started in one pass, and the master waits for a later call that finds
    // them all running. With a single member the loop is empty and that member starts at once.
    bool slavesRunning = true;
    for (int i = 1; i < members.size(); ++i) {
        Member* slave = members.at(i);
        const quint8 state = slave->adc->mainModule.state;
        // startRequested is still set between the change of state and the handling of the started
        // signal; such a slave does not count as running yet.
        if (state == StateAcquiring && !slave->startRequested)
            continue;
        slavesRunning = false;
        if (state == StateStopped && !slave->startRequested)
            beginStart(slave);
    }
    if (!slavesRunning)
        return;
    Member* master = members.constFirst();
    if (!master->startRequested && master->adc->mainModule.state == StateStopped)
        beginStart(master);
}

// Drops the captured data and sends a stop to each member that is starting or acquiring. It
// returns without waiting; the answers arrive in acquisitionStopped.
void Trellis_runtime::pauseAcquisition()
{
    // The loss is reported only if a capture was really running, so a pause during preparation
    // stays silent.
    const bool wasAcquiring = acquiring;
    acquiring = false;
    clearPackets(wasAcquiring);
    for (Member* m : std::as_const(members)) {
        // During shutdown a unit that reports itself stopped gets a stop as well. A stop already
        // requested is not repeated.
        const quint8 state = m->adc->mainModule.state;
        const bool running =
            state == StateStarting || state == StateAcquiring || (shuttingDown && state == StateStopped);
        if (!running || m->stopRequested)
            continue;
        // Set before stopADC: clearing startRequested keeps the coming write of 203 from being
        // counted towards a start.
        m->stopWriteOk = false;
        m->startRequested = false;
        m->stopRequested = true;
        m->adc->stopADC();
    }
}

// Empties the capture of member 0, which gathers the packets of the whole cluster.
void Trellis_runtime::clearPackets(bool reportLoss)
{
    emitTimer.stop();
    if (!members.isEmpty()) {
        if (members.size() == 1)
            static_cast<kvr_single*>(members.constFirst()->adc)->clearCapture();
        else
            static_cast<kvr_master*>(members.constFirst()->adc)->clearCapture();
    }
    if (reportLoss)
        notifyDataLoss();
}

// Packets of all members meet in the object of member 0: a slave's packet goes to the master
// together with the ADC it came from. Whatever arrives outside a running capture is discarded.
void Trellis_runtime::receivePacket(Member* member, const QByteArray& packet)
{
    if (!acquiring || shuttingDown || packet.size() < 4)
        return;
    bool lost = false;
    if (members.size() == 1)
        lost = static_cast<kvr_single*>(member->adc)->collectPacket(packet);
    else if (member->index == 0)
        lost = static_cast<kvr_master*>(member->adc)->collectPacket(packet);
    else
        lost = static_cast<kvr_master*>(members.constFirst()->adc)->collectSlavePacket(member->adc, packet);
    if (lost)
        notifyDataLoss();
}

// Sends one block at a time and waits for acknowledgeSamples before the next. Until then the data
// stays in the capture object, so blocks do not pile up in the receiver's event queue.
void Trellis_runtime::emitAvailable()
{
    if (!acquiring || samplesAwaitingAck || members.isEmpty())
        return;
    std::vector<double> samples;
    ADC::ADC* first = members.constFirst()->adc;
    const bool taken = members.size() == 1 ? static_cast<kvr_single*>(first)->run(&samples, 1)
                                           : static_cast<kvr_master*>(first)->run(&samples, 1);
    if (!taken)
        return;
    samplesAwaitingAck = true;
    // A delivered block arms the loss report again, so a run of lost packets gives one
    // discontinuity between two blocks rather than one per packet.
    dataLossNotified = false;
    emit samplesReady(std::make_shared<std::vector<double>>(std::move(samples)));
}

// This is the only place that clears the flag. A pause does not, so a block sent before it still
// has to be acknowledged before the next capture can deliver.
void Trellis_runtime::acknowledgeSamples()
{
    samplesAwaitingAck = false;
}

void Trellis_runtime::notifyDataLoss()
{
    if (dataLossNotified)
        return;
    dataLossNotified = true;
    emit discontinuity();
}

// The layout of member 0 stands for the cluster, because validateTopology requires the others to
// match it. The object is compared as a whole with acceptedLayout, so a key added here also
// becomes a reason to refuse a reconnected cluster.
QJsonObject Trellis_runtime::currentLayout() const
{
    if (members.isEmpty())
        return {};
    const ADC::ADC* adc = members.constFirst()->adc;
    const auto& main = adc->mainModule;
    return {{QStringLiteral("model"), int(adc->modelCode)},
            {QStringLiteral("channels"), int(main.inputChannels)},
            {QStringLiteral("tacho"), main.tachoChannels != 0},
            {QStringLiteral("rate"), double(main.sampleRate)},
            {QStringLiteral("depth"), int(main.depthCode)},
            {QStringLiteral("samples"), int(main.samplesPerPacket)}};
}

// Checks the members one by one and stops at the first problem. When false comes back with no text
// in *error, the cluster is merely not ready yet, and initializeModules reports no status.
bool Trellis_runtime::validateTopology(QString* error) const
{
    auto fail = [error](const char* text) {
        if (error)
            *error = prefixed(trr(text));
        return false;
    };
    if (members.isEmpty())
        return false;
    const QJsonObject layout = currentLayout();
    // The first valid layout is binding for the life of the runtime; a unit that returns with,
    // say, another sample rate is refused.
    if (!acceptedLayout.isEmpty() && acceptedLayout != layout)
        return fail(QT_TRANSLATE_NOOP("Trellis_runtime", "The acquisition layout changed after reconnect. "
                                                         "Restart the device to accept a new layout."));
    const ADC::ADC* first = members.constFirst()->adc;
    QSet<quint16> seen;
    for (const Member* m : members) {
        if (!m->configReady || m->stopRequested || m->stopNotAcknowledged)
            return false;
        const ADC::ADC* adc = m->adc;
        const auto& main = adc->mainModule;
        // The serial doubles as member id, so a duplicate would make findMember fail for both
        // units. It also catches two selectors that lead to the same unit.
        if (adc->serialNumber == 0 || seen.contains(adc->serialNumber))
            return fail(QT_TRANSLATE_NOOP("Trellis_runtime",
                                          "Every cluster member must have a unique nonzero serial number."));
        seen.insert(adc->serialNumber);
        uint requested = 0;
        // Selector 0 asks for no particular serial and accepts whatever unit answered.
        if (selectorSerial(m->selector, &requested) && requested != 0 && requested != adc->serialNumber)
            return fail(QT_TRANSLATE_NOOP("Trellis_runtime",
                                          "A connected member does not match its requested serial number."));
        // channels must hold the inputs plus the tacho channels exactly, since setPortMode
        // computes port numbers from these two counts.
        if (adc->modelCode == 0 || main.inputChannels == 0 || main.inputChannels > 16 ||
            main.samplesPerPacket == 0 || main.sampleRate == 0 ||
            main.channels.size() != int(main.inputChannels) + int(main.tachoChannels) || main.depthCode > 2)
            return fail(QT_TRANSLATE_NOOP("Trellis_runtime", "Invalid member acquisition layout."));
        if (adc->modelCode != first->modelCode || main.inputChannels != first->mainModule.inputChannels ||
            (main.tachoChannels != 0) != (first->mainModule.tachoChannels != 0) ||
            main.sampleRate != first->mainModule.sampleRate ||
            main.depthCode != first->mainModule.depthCode ||
            main.samplesPerPacket != first->mainModule.samplesPerPacket)
            return fail(QT_TRANSLATE_NOOP("Trellis_runtime",
                                          "Cluster members have incompatible acquisition layouts."));
        // Only channels with a nonzero kind need finite calibration values; NaN or infinity would
        // spread into every sample computed from them.
        for (const ADC::ADCChannel& channel : main.channels)
            if (channel.kind != 0 &&
                (!std::isfinite(channel.calibrationOffset) || !std::isfinite(channel.calibrationScale)))
                return fail(QT_TRANSLATE_NOOP("Trellis_runtime", "Invalid member calibration values."));
        const qint64 samples = main.samplesPerPacket;
        const qint64 bytes = main.depthCode == 0 ? 2 : 3;
        // The size is a fixed 4 bytes, one bit per sample rounded up to bytes, and for each input
        // 1 byte plus its samples. With 16 inputs at 3 bytes, 1000 samples give 4 + 125 + 48016 =
        // 48145 and pass, while 1400 give 67395 and exceed the 16-bit limit.
        const qint64 packet = 4 + (samples + 7) / 8 + qint64(main.inputChannels) * (1 + bytes * samples);
        // Starts in 64 bits so that the product cannot wrap before it is compared with the largest
        // 32-bit int.
        const qint64 frames =
            (qint64(main.inputChannels) + main.tachoChannels) * samples * members.size() * 45;
        if (packet > 65535 || frames > 2147483647LL)
            return fail(
                QT_TRANSLATE_NOOP("Trellis_runtime", "The acquisition packet exceeds the supported size."));
    }
    return true;
}

// Numbers the ports through the members in order, each with its channels in their own order.
// setPortMode turns a port number back by division, so both must keep the same order.
void Trellis_runtime::publishTopology()
{
    QJsonArray ports;
    for (const Member* m : std::as_const(members)) {
        const QList<ADC::ADCChannel>& channels = m->adc->mainModule.channels;
        for (int i = 0; i < channels.size(); ++i) {
            const ADC::ADCChannel& channel = channels.at(i);
            const bool analog = channel.kind == ADC::ADCChannel::KindInput;
            const QString name = analog ? tr("%1 [input %2]").arg(m->adc->serialNumber).arg(i)
                                        : tr("%1 [pulse]").arg(m->adc->serialNumber);
            ports.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("coupling"), channel.channelMode == 0},
                                     {QStringLiteral("iepe"), channel.iepe},
                                     {QStringLiteral("tacho"), !analog}});
        }
    }
    const QJsonObject topology{
        {QStringLiteral("rate"), double(members.constFirst()->adc->mainModule.sampleRate)},
        {QStringLiteral("ports"), ports}};
    // Rises with every publication, which lets acknowledgeTopology tell a late answer to an
    // earlier topology from the current one.
    ++topologyRevision;
    emit topologyChanged(topology, topologyRevision);
}

// Releases the start for this revision. An acknowledgement counts only once topologyPublished is
// set, which initializeModules does after the signal has been emitted.
void Trellis_runtime::acknowledgeTopology(quint64 revision)
{
    if (shuttingDown || !topologyPublished || revision != topologyRevision)
        return;
    acknowledgedRevision = revision;
    maybeStart();
}

void Trellis_runtime::setPortMode(int port, bool coupling, bool iepe)
{
    if (shuttingDown || members.isEmpty() || port < 0)
        return;
    const auto& main = members.constFirst()->adc->mainModule;
    // One count serves all members, as validateTopology demands equal layouts. Zero means nothing
    // has been read yet and must not reach the division.
    const int perMember = int(main.inputChannels) + int(main.tachoChannels);
    if (perMember == 0 || port >= perMember * members.size())
        return;
    // With 4 inputs and 1 tacho channel per member, port 7 is 7 / 5 = member 1 and 7 % 5 = channel
    // 2.
    Member* member = members.at(port / perMember);
    if (!member->configReady)
        return;
    // For an offline unit the request is dropped without a report. Coupling maps to mode 0, the
    // same reading publishTopology uses.
    if (member->adc->isOnline())
        member->adc->setChannelMODE(port % perMember, coupling ? 0 : 1, iepe);
}

// Ends in finishShutdown by one of three ways: at once if no stop is awaited, with the last stop
// answer, or when the time limit runs out.
void Trellis_runtime::shutdown()
{
    if (shuttingDown)
        return;
    // Set before the pause, because pauseAcquisition then sends a stop to stopped units too, and
    // the handlers skip their normal follow-up.
    shuttingDown = true;
    pauseAcquisition();
    shutdownTimer.start(scaled(ShutdownLimitMs));
    for (const Member* m : std::as_const(members))
        if (m->stopRequested)
            return;
    later(&Trellis_runtime::finishShutdown);
}

// Answers all open operations, ends the connections and reports the end exactly once, however many
// of its triggers fire.
void Trellis_runtime::finishShutdown()
{
    if (shutdownFinished)
        return;
    shuttingDown = true;
    shutdownFinished = true;
    shutdownTimer.stop();
    // Comes first, while the ADC objects are still running; with shuttingDown set, finishNetwork
    // neither posts maybeStart nor emits a status.
    if (network)
        finishNetwork(tr("Network settings were not verified before shutdown."));
    const QString code = QStringLiteral("CANCELLED");
    const QString message = tr("Acquisition was shut down.");
    // The container is emptied before its entries are answered, so a receiver that calls back
    // during a result cannot get the same operation answered twice.
    const QMap<QString, QString> remembered = std::exchange(pending, {});
    for (auto it = remembered.begin(); it != remembered.end(); ++it)
        failedOperation(it.key(), it.value(), code, message);
    const QList<Command> queued = std::exchange(commands, {});
    for (const Command& c : queued)
        failedOperation(c.memberId, c.operationId, code, message);
    for (Member* m : std::as_const(members)) {
        // The control ends its phase before its ADC is stopped, and an operation it is still
        // running is answered as cancelled there.
        m->control->disconnected();
        logMemberConnection(m, false);
        m->adc->stop();
    }
    clearPackets(false);
    emit stopped();
}

// ---------------------------------------------------------------- commands

void Trellis_runtime::failedOperation(const QString& memberId, const QString& operationId,
                                      const QString& code, const QString& message)
{
    // Adds the prefix to the message, so callers pass the bare text.
    emit operationFinished({{kOperationId, operationId},
                            {kMemberId, memberId},
                            {kState, QStringLiteral("failed")},
                            {kError, QJsonObject{{QStringLiteral("code"), code},
                                                 {QStringLiteral("message"), prefixed(message)}}}});
}

void Trellis_runtime::simpleResult(const QString& memberId, const QString& operationId, const QString& state)
{
    emit operationFinished({{kOperationId, operationId}, {kMemberId, memberId}, {kState, state}});
}

void Trellis_runtime::notReady(const QString& memberId, const QString& operationId)
{
    failedOperation(memberId, operationId, QStringLiteral("NOT_READY"),
                    tr("The selected member is not ready for module control."));
}

// Accepts null, so the result of findMember can be passed in directly.
bool Trellis_runtime::readyForModuleControl(const Member* member) const
{
    return member && member->configReady && member->modulesInitialized && member->lastError.isEmpty();
}

// Returns the first saved entry with the member's id, or an empty object. The optional flag tells
// a unit that simply has no entry from one that answers in the place of another.
QJsonObject Trellis_runtime::desiredFor(const Member* member, bool* mismatch) const
{
    if (mismatch)
        *mismatch = false;
    const QJsonArray entries = desired.value(kMembers).toArray();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(kMemberId).toString() == member->memberId)
            return entry;
    }
    // Suppose the entry of "sn:100" names this selector but unit 200 answered. That is a mismatch
    // unless "sn:100" is connected through another selector, in which case the entry belongs
    // there.
    if (mismatch) {
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            if (entry.value(kSelector).toString() == member->selector &&
                !findMember(entry.value(kMemberId).toString())) {
                *mismatch = true;
                break;
            }
        }
    }
    return {};
}

// Writes a member's state back into the desired document, replacing the entry with the same id. A
// state without a real serial is ignored, since an entry for "sn:0" would fit no particular unit.
void Trellis_runtime::updateDesired(const QJsonObject& state)
{
    const QJsonObject entry = desiredMember(state);
    const QString memberId = entry.value(kMemberId).toString();
    if (memberId.isEmpty() || memberId == QLatin1String("sn:0"))
        return;
    QJsonArray entries = desired.value(kMembers).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toObject().value(kMemberId).toString() == memberId) {
            entries.replace(i, entry);
            desired.insert(kMembers, entries);
            return;
        }
    }
    // A new entry needs overrides or a policy. The states that configure builds pass in any case,
    // because it fills in the policy "manual" when there is none.
    if (hasOverrides(entry) || state.value(kDesired).toObject().contains(kPolicy)) {
        entries.append(entry);
        desired.insert(kMembers, entries);
    }
}

// Keeps one waiting operation per member. The values are already merged into the desired document,
// so the latest id can stand for all of them, and an earlier one is answered as superseded.
void Trellis_runtime::rememberPending(const QString& memberId, const QString& operationId)
{
    const QString earlier = pending.value(memberId);
    if (!earlier.isEmpty() && earlier != operationId)
        simpleResult(memberId, earlier, QStringLiteral("superseded"));
    pending.insert(memberId, operationId);
}

// Answers the operation that waited for the modules to be initialised. initialize has applied the
// saved entry with its values by then, so the state the control settled in is the result.
void Trellis_runtime::finishPending(Member* member)
{
    if (!member->configReady || !member->modulesInitialized || !member->control->isSettled() ||
        !pending.contains(member->memberId))
        return;
    // Taken out before the signal goes out, so a repeated call during the emission finds nothing
    // to answer.
    const QString operationId = pending.take(member->memberId);
    const QJsonObject snapshot = member->control->snapshot();
    QJsonObject result{
        {kOperationId, operationId}, {kMemberId, member->memberId}, {kState, snapshot.value(kApplyState)}};
    if (snapshot.contains(kError))
        result.insert(kError, snapshot.value(kError));
    emit operationFinished(result);
}

// Saves first and applies second: the patch is merged into the desired document, and stays there
// even if the member cannot take it now. The id is then answered by the control, by finishPending
// or with a refusal.
void Trellis_runtime::configure(QString memberId, QJsonObject patch, QString operationId)
{
    Member* member = shuttingDown ? nullptr : findMember(memberId);
    if (!member) {
        notReady(memberId, operationId);
        return;
    }
    // Works on a copy of the saved entry, so an invalid patch leaves the document as it was.
    QJsonObject entry = desiredFor(member);
    mergeModule(entry, patch, kDac);
    mergeModule(entry, patch, kTremo);
    if (patch.contains(kPolicy))
        entry.insert(kPolicy, patch.value(kPolicy));
    entry.insert(kMemberId, memberId);
    entry.insert(QStringLiteral("expectedSerial"), memberId.mid(3));
    entry.insert(kSelector, member->selector);
    // The document states a policy for each member configured here; "manual" is the default.
    if (!entry.contains(kPolicy))
        entry.insert(kPolicy, QStringLiteral("manual"));
    QString code;
    // The merged entry is judged, not the patch alone, so values saved earlier are checked again
    // as well.
    if (!Trellis_module_control::validateDesired(entry, &code)) {
        failedOperation(memberId, operationId, code, tr("The module settings are invalid."));
        return;
    }
    // updateDesired expects the shape of a control state, with the values under "desired" and the
    // identity keys beside it.
    QJsonObject copy = member->moduleState;
    copy.insert(kDesired, entry);
    copy.insert(kMemberId, memberId);
    copy.insert(kSelector, member->selector);
    copy.insert(kPolicy, entry.value(kPolicy).toString(QStringLiteral("manual")));
    updateDesired(copy);

    // An operation still waiting is overtaken: its values are part of the merged entry that is now
    // saved.
    const QString earlier = pending.take(memberId);
    if (!earlier.isEmpty() && earlier != operationId)
        simpleResult(memberId, earlier, QStringLiteral("superseded"));

    // An initialised member gets just the patch, through the queue. For any other the id is
    // enough, because initialize will later apply the whole saved entry.
    if (member->configReady && member->modulesInitialized) {
        publishSnapshot();
        if (!member->lastError.isEmpty()) {
            notReady(memberId, operationId);
            return;
        }
        enqueueCommand({memberId, patch, {}, operationId, false, false});
        later(&Trellis_runtime::maybeStart);
        return;
    }
    rememberPending(memberId, operationId);
    publishSnapshot();
}

// Removes overrides from the saved entry first, which also works for a unit that is not connected.
// Only a member ready for module control gets a command as well; an empty field list stands for
// both modules.
void Trellis_runtime::clearOverrides(QString memberId, QList<QString> fields, QString operationId)
{
    if (shuttingDown) {
        notReady(memberId, operationId);
        return;
    }
    Member* member = findMember(memberId);
    QJsonArray entries = desired.value(kMembers).toArray();
    qsizetype at = -1;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).toObject().value(kMemberId).toString() == memberId) {
            at = i;
            break;
        }
    if (at >= 0) {
        QJsonObject entry = entries.at(at).toObject();
        // All paths are checked before the first one is removed, so an unknown path in the middle
        // of the list changes nothing.
        for (const QString& path : std::as_const(fields)) {
            const QList<QString> parts = splitPath(path);
            if (parts.size() != 2 || (parts.at(0) != kDac && parts.at(0) != kTremo)) {
                failedOperation(memberId, operationId, QStringLiteral("UNSUPPORTED_FIELD"),
                                tr("The module override field is unknown."));
                return;
            }
        }
        for (const QString& path : std::as_const(fields)) {
            const QList<QString> parts = splitPath(path);
            QJsonObject values = entry.value(parts.at(0)).toObject();
            values.remove(parts.at(1));
            // The module object may be left empty; hasOverrides counts that as no override.
            entry.insert(parts.at(0), values);
        }
        if (fields.isEmpty()) {
            entry.remove(kDac);
            entry.remove(kTremo);
        }
        entries.replace(at, entry);
        desired.insert(kMembers, entries);
        if (member)
            member->moduleState.insert(kDesired, entry);
        const QString earlier = pending.take(memberId);
        if (!earlier.isEmpty())
            simpleResult(memberId, earlier, QStringLiteral("superseded"));
        // The saved entry is the only thing to change for such a member, so the operation is
        // complete and answered at once.
        if (!readyForModuleControl(member)) {
            simpleResult(memberId, operationId, QStringLiteral("ready"));
            publishSnapshot();
            return;
        }
        publishSnapshot();
    } else if (!member) {
        notReady(memberId, operationId);
        return;
    }
    if (!readyForModuleControl(member)) {
        notReady(memberId, operationId);
        return;
    }
    // A ready member without a saved entry gets here too, and its control then answers the
    // operation.
    enqueueCommand({memberId, {}, fields, operationId, true, fields.isEmpty()});
    later(&Trellis_runtime::maybeStart);
}

// Keeps at most one command per member by folding a new one into the queued one. A folded command
// means clear first, then patch, which is how dispatchCommands carries it out.
void Trellis_runtime::enqueueCommand(const Command& command)
{
    for (Command& queued : commands) {
        if (queued.memberId != command.memberId)
            continue;
        // The queued command lives on under the new id, so the old id is answered now, unless both
        // are the same.
        if (queued.operationId != command.operationId)
            simpleResult(queued.memberId, queued.operationId, QStringLiteral("superseded"));
        queued.operationId = command.operationId;
        if (command.clear) {
            queued.clear = true;
            queued.clearAll = queued.clearAll || command.clearAll;
            // A clear of everything cancels queued values of both modules and makes single paths
            // pointless. A queued policy stays in the patch, since it is not an override.
            if (command.clearAll) {
                queued.patch.remove(kDac);
                queued.patch.remove(kTremo);
                queued.fields.clear();
            } else {
                // With dac.mode = 2 queued, clearing "dac.mode" takes the value out of the patch
                // and lists the path. If a later configure sets dac.mode again, the value returns
                // to the patch and survives, because the clear runs first.
                for (const QString& path : command.fields) {
                    const QList<QString> parts = splitPath(path);
                    if (parts.size() != 2)
                        continue;
                    QJsonObject values = queued.patch.value(parts.at(0)).toObject();
                    values.remove(parts.at(1));
                    if (values.isEmpty())
                        queued.patch.remove(parts.at(0));
                    else
                        queued.patch.insert(parts.at(0), values);
                    if (!queued.clearAll && !queued.fields.contains(path))
                        queued.fields.append(path);
                }
            }
        } else {
            // The earlier clear stays in force: values merged here are applied after it and
            // therefore win.
            mergeModule(queued.patch, command.patch, kDac);
            mergeModule(queued.patch, command.patch, kTremo);
            if (command.patch.contains(kPolicy))
                queued.patch.insert(kPolicy, command.patch.value(kPolicy));
        }
        publishSnapshot();
        return;
    }
    commands.append(command);
    publishSnapshot();
}

// Hands each queued command to the control of its member. A busy member's command goes back to the
// end of the queue, and the next change of that control leads here again through maybeStart.
void Trellis_runtime::dispatchCommands()
{
    // The count is fixed in advance, otherwise commands that are put back would be taken again in
    // the same run without end. The test for an empty queue covers receivers that empty it while a
    // result is being emitted.
    const qsizetype count = commands.size();
    for (qsizetype n = 0; n < count && !commands.isEmpty(); ++n) {
        const Command command = commands.takeFirst();
        Member* member = findMember(command.memberId);
        if (!readyForModuleControl(member)) {
            // The command itself can go, because its change is already in the desired document.
            // Only its id is kept, to be answered after the next initialize.
            rememberPending(command.memberId, command.operationId);
            continue;
        }
        if (member->startRequested || member->control->busy()) {
            commands.append(command);
            continue;
        }
        const QList<QString> fields = command.clearAll ? QList<QString>{} : command.fields;
        if (!command.clear) {
            member->control->configure(command.patch, command.operationId);
        } else if (command.patch.isEmpty()) {
            member->control->clearOverrides(fields, command.operationId);
        } else {
            // Reset before the call, as controlFinished sets it from a result that arrives during
            // the call. After a failed clear the patch is not sent, and the failure is reported
            // under the requester's id.
            member->clearFailed = false;
            member->control->clearOverrides(fields, kRuntimeClear + command.operationId);
            if (member->clearFailed)
                failedOperation(command.memberId, command.operationId, QStringLiteral("NOT_READY"),
                                tr("The module overrides could not be cleared."));
            else
                member->control->configure(command.patch, command.operationId);
        }
    }
    if (count > 0)
        publishSnapshot();
}

// Replaces the whole document. Queued and waiting operations refer to settings that the new
// document overrides, so they are answered as superseded.
void Trellis_runtime::replaceDesired(QJsonObject document)
{
    if (shuttingDown)
        return;
    const QList<Command> queued = std::exchange(commands, {});
    for (const Command& c : queued)
        simpleResult(c.memberId, c.operationId, QStringLiteral("superseded"));
    const QMap<QString, QString> remembered = std::exchange(pending, {});
    for (auto it = remembered.begin(); it != remembered.end(); ++it)
        if (!it.value().isEmpty())
            simpleResult(it.key(), it.value(), QStringLiteral("superseded"));
    desired = document;
    startBlocked = false;
    // Only a flag is set here, since the controls cannot be initialised while one is busy or a
    // start is running. maybeStart tries until initializeModules has accepted it.
    reinitializeModules = true;
    later(&Trellis_runtime::maybeStart);
}

// Brings the saved settings to the controls once the whole cluster is connected, stopped and
// consistent. It returns false while something is missing, and a later event calls it again.
bool Trellis_runtime::initializeModules()
{
    if (initializingModules || shuttingDown)
        return false;
    for (const Member* m : std::as_const(members)) {
        if (!m->configReady || m->stopRequested || m->stopNotAcknowledged)
            return false;
        // Applies to a replaced document only: initialize would interrupt requests in flight or
        // collide with a start.
        if (reinitializeModules && (m->startRequested || m->control->busy()))
            return false;
    }
    QString text;
    if (!validateTopology(&text)) {
        topologyError = text;
        if (!text.isEmpty())
            emit statusChanged(3, text);
        publishSnapshot();
        return false;
    }
    topologyError.clear();
    // Later connections are measured against this first valid layout.
    if (acceptedLayout.isEmpty())
        acceptedLayout = currentLayout();
    const bool again = reinitializeModules;
    // Cleared before the controls are called, so that a document replaced in response to their
    // signals sets it again and is not lost.
    reinitializeModules = false;
    // The controls may report changes while they are being initialised. This flag keeps maybeStart
    // and finishPending from acting on a cluster that is only half done.
    initializingModules = true;
    for (Member* m : std::as_const(members)) {
        bool mismatch = false;
        const QJsonObject entry = desiredFor(m, &mismatch);
        if (mismatch) {
            // The settings of another unit are not applied to this one; the text in lastError also
            // holds back the start of the whole cluster.
            m->lastError =
                prefixed(tr("Saved settings belong to a different serial number at this address."));
            // The control may still be working with an entry of the previous document, so its
            // phase is ended.
            if (again) {
                m->modulesInitialized = false;
                m->control->disconnected();
            }
            continue;
        }
        m->lastError.clear();
        // After one member reconnects, the others keep their state and are not read again; only a
        // replaced document reaches them all.
        if (again || !m->modulesInitialized) {
            // Set before the call, because memberSnapshot uses it to judge the states published
            // during initialize.
            m->modulesInitialized = true;
            m->control->initialize(entry);
        }
    }
    initializingModules = false;
    if (!topologyPublished) {
        publishTopology();
        topologyPublished = true;
    }
    publishSnapshot();
    // Makes up for the calls that moduleChanged left out while initializingModules was set.
    for (Member* m : std::as_const(members))
        finishPending(m);
    return true;
}

// A control's report may mean that it is settled or free again, so it can complete a waiting
// operation, release a queued command or allow the start.
void Trellis_runtime::moduleChanged(Member* member, const QJsonObject& state)
{
    member->moduleState = state;
    publishSnapshot();
    if (!initializingModules)
        finishPending(member);
    later(&Trellis_runtime::maybeStart);
}

void Trellis_runtime::controlFinished(Member* member, const QJsonObject& result)
{
    // The result of an internal clear is only noted for dispatchCommands, which is waiting for it
    // inside its call.
    if (result.value(kOperationId).toString().startsWith(kRuntimeClear)) {
        member->clearFailed = result.value(kState).toString() == QLatin1String("failed");
        return;
    }
    emit operationFinished(result);
}

// Starts from the control's last state and lays the runtime's own facts over it. The order sets
// the priority of applyState: "pending" gives way to "unavailable", and both give way to an
// identity or cluster error.
QJsonObject Trellis_runtime::memberSnapshot(const Member* m, const QJsonObject& entry, bool queued) const
{
    QJsonObject o = m->moduleState;
    // Values read from a unit count only if they come from the present connection of the same
    // unit. A state without "stale" is taken as stale.
    const bool current = m->configReady && m->modulesInitialized &&
                         o.value(kMemberId).toString() == m->memberId &&
                         o.value(QStringLiteral("capabilitiesCurrent")).toBool() &&
                         !o.value(QStringLiteral("stale")).toBool(true);
    // What was read on an earlier connection is removed, not just marked, so a reader cannot take
    // it for the present state.
    if (!current) {
        o.remove(QStringLiteral("capabilities"));
        o.remove(QStringLiteral("observed"));
        o.remove(QStringLiteral("confirmedFields"));
        o.remove(QStringLiteral("fieldErrors"));
        o.insert(QStringLiteral("capabilitiesCurrent"), false);
        o.insert(QStringLiteral("observedValid"), false);
        o.insert(QStringLiteral("stale"), true);
    }
    o.insert(kMemberId, m->memberId);
    o.insert(kSelector, m->selector);
    o.insert(QStringLiteral("role"), members.size() == 1 ? QStringLiteral("single")
                                     : m->index == 0     ? QStringLiteral("master")
                                                         : QStringLiteral("slave"));
    o.insert(QStringLiteral("index"), m->index);
    o.insert(QStringLiteral("configured"), m->configReady);
    if (m->configReady && m->lastError.isEmpty()) {
        o.insert(QStringLiteral("network"), networkValues(m->networkRegisters));
        o.insert(QStringLiteral("networkAddress"), m->adc->currentAddress);
    }
    // The document overrides the control's own copy, so a change still in the queue already shows
    // as desired.
    if (!entry.isEmpty()) {
        o.insert(kDesired, entry);
        o.insert(kPolicy, entry.value(kPolicy).toString(QStringLiteral("manual")));
    }
    if (queued)
        o.insert(kApplyState, QStringLiteral("pending"));
    if (!m->configReady) {
        o.insert(QStringLiteral("stale"), true);
        o.insert(kApplyState, QStringLiteral("unavailable"));
    }
    if (!m->lastError.isEmpty()) {
        o.insert(kApplyState, QStringLiteral("identityMismatch"));
        o.insert(kError, QJsonObject{{QStringLiteral("code"), QStringLiteral("IDENTITY_MISMATCH")},
                                     {QStringLiteral("message"), m->lastError}});
    } else if (!topologyError.isEmpty()) {
        o.insert(kApplyState, QStringLiteral("incompatible"));
        o.insert(kError, QJsonObject{{QStringLiteral("code"), QStringLiteral("INCOMPATIBLE_CLUSTER")},
                                     {QStringLiteral("message"), topologyError}});
    }
    return o;
}

// Lists the connected members in cluster order, followed by saved entries whose unit is not among
// them, so that settings of absent units stay visible.
void Trellis_runtime::publishSnapshot()
{
    // One pass over the document and the queue, so that a snapshot of n
    // members costs n lookups rather than n passes.
    const QJsonArray entries = desired.value(kMembers).toArray();
    QHash<QString, QJsonObject> firstEntry;
    firstEntry.reserve(entries.size());
    for (const QJsonValue& value : entries) {
        QJsonObject entry = value.toObject();
        const QString memberId = entry.value(kMemberId).toString();
        // The first entry of an id wins, the same choice desiredFor makes.
        if (!firstEntry.contains(memberId))
            firstEntry.insert(memberId, std::move(entry));
    }
    QSet<QString> queued;
    for (const Command& c : std::as_const(commands))
        queued.insert(c.memberId);
    QSet<QString> connected;
    QJsonArray list;
    for (const Member* m : std::as_const(members)) {
        connected.insert(m->memberId);
        list.append(memberSnapshot(m, firstEntry.value(m->memberId), queued.contains(m->memberId)));
    }
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString memberId = entry.value(kMemberId).toString();
        // Entries of connected members are already part of the list through memberSnapshot, and an
        // entry without an id cannot be assigned to a unit.
        if (memberId.isEmpty() || connected.contains(memberId))
            continue;
        QJsonObject saved{{kMemberId, memberId}};
        if (entry.contains(kSelector))
            saved.insert(kSelector, entry.value(kSelector));
        QJsonObject savedDesired;
        if (entry.contains(kDac))
            savedDesired.insert(kDac, entry.value(kDac));
        if (entry.contains(kTremo))
            savedDesired.insert(kTremo, entry.value(kTremo));
        saved.insert(kDesired, savedDesired);
        if (entry.contains(kPolicy))
            saved.insert(kPolicy, entry.value(kPolicy));
        saved.insert(QStringLiteral("stale"), true);
        saved.insert(kApplyState, QStringLiteral("unavailable"));
        list.append(saved);
    }
    emit snapshotChanged(
        {{QStringLiteral("schemaVersion"), 1}, {kMembers, list}, {QStringLiteral("streaming"), acquiring}});
}

// ---------------------------------------------------------------- network change

QJsonObject Trellis_runtime::networkValues(const QMap<quint16, QByteArray>& registers)
{
    // The keys of the network object. All seven must be present before applyNetwork accepts a
    // change, so an unread or malformed register blocks editing.
    static const QList<QPair<quint16, QString>> fields{
        {0, QStringLiteral("dhcp")},           {2, QStringLiteral("defaultIp")},
        {3, QStringLiteral("defaultGateway")}, {4, QStringLiteral("defaultMask")},
        {5, QStringLiteral("staticIp")},       {6, QStringLiteral("staticGateway")},
        {7, QStringLiteral("staticMask")}};
    QJsonObject values;
    for (const auto& [reg, key] : fields) {
        if (!registers.contains(reg))
            continue;
        const QByteArray data = registers.value(reg);
        if (reg == 0) {
            // The register holds 0 for DHCP and 1 for static mode, the reverse of the boolean.
            // Other bytes leave the key out instead of guessing a mode.
            if (data.size() == 2 && data[1] == 0 && (data[0] == 0 || data[0] == 1))
                values.insert(key, data[0] == 0);
        } else if (data.size() == 4) {
            // Dotted text without the four intermediate strings of arg().
            char text[16];
            // Four octets of up to three digits and three dots make at most 15 characters.
            int n = 0;
            for (int i = 0; i < 4; ++i) {
                const int octet = quint8(data[i]);
                if (i > 0)
                    text[n++] = '.';
                // 105 gives '1', then 105 / 10 % 10 = '0', then '5', while 7 gives one digit.
                // Without leading zeros the text is in the canonical form that parseDotted
                // demands.
                if (octet >= 100)
                    text[n++] = char('0' + octet / 100);
                if (octet >= 10)
                    text[n++] = char('0' + octet / 10 % 10);
                text[n++] = char('0' + octet % 10);
            }
            values.insert(key, QString::fromLatin1(text, n));
        }
    }
    return values;
}

namespace {

const QString kNetworkCode = QStringLiteral("NETWORK_SETTINGS");
const QString kNetworkPrefix = QStringLiteral("[Trellis][NETWORK] ");
const QString kDhcp = QStringLiteral("dhcp");

// Registers 2 to 7 with their keys, in the order they are validated and written.
const QList<QPair<quint16, QString>>& addressFields()
{
    static const QList<QPair<quint16, QString>> fields{
        {2, QStringLiteral("defaultIp")},     {3, QStringLiteral("defaultGateway")},
        {4, QStringLiteral("defaultMask")},   {5, QStringLiteral("staticIp")},
        {6, QStringLiteral("staticGateway")}, {7, QStringLiteral("staticMask")}};
    return fields;
}

// The IPv4 value of a dotted text that is its own canonical form; Qt also reads
// the inet_aton forms ("10.1", "010.0.0.1"), which are refused here.
bool parseDotted(const QString& text, quint32* value)
{
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol ||
        address.toString() != text)
        return false;
    *value = address.toIPv4Address();
    return true;
}

// Puts the most significant octet first, the order in which networkValues reads the register. The
// shift and the cast to char keep 8 bits of each part.
QByteArray ipv4Bytes(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

} // namespace

// Passes the message on as it is, whereas failedOperation would add the general prefix.
void Trellis_runtime::networkFailed(const QString& memberId, const QString& operationId,
                                    const QString& message)
{
    emit operationFinished({{kOperationId, operationId},
                            {kMemberId, memberId},
                            {kState, QStringLiteral("failed")},
                            {kError, QJsonObject{{QStringLiteral("code"), kNetworkCode},
                                                 {QStringLiteral("message"), message}}}});
}

// Checks the request completely before touching anything, then builds the register steps and
// pauses the acquisition. Once network is set, maybeStart serves this change alone until
// finishNetwork.
void Trellis_runtime::applyNetwork(QString memberId, QJsonObject draft, QJsonObject baseline,
                                   QString operationId)
{
    const auto refuse = [&](const QString& message) {
        networkFailed(memberId, operationId, message);
    };
    Member* member = findMember(memberId);
    // One change at a time, and none while module commands or a replaced document are still
    // waiting for the controls.
    if (shuttingDown || network || !member || !commands.isEmpty() || reinitializeModules ||
        !member->lastError.isEmpty() || !topologyError.isEmpty()) {
        refuse(tr("The ADC is not ready for a network change."));
        return;
    }
    // The whole cluster must be idle, not just the member concerned, because the acquisition of
    // all members is paused for the change.
    for (const Member* m : std::as_const(members)) {
        if (!m->configReady || !m->modulesInitialized || m->control->busy() || m->startRequested ||
            m->stopRequested || m->stopNotAcknowledged || !m->adc->isOnline()) {
            refuse(tr("Wait for the cluster to finish its current operation."));
            return;
        }
    }
    const QJsonObject current = networkValues(member->networkRegisters);
    bool draftComplete = draft.size() == 7 && draft.value(kDhcp).isBool();
    for (const auto& field : addressFields())
        draftComplete = draftComplete && draft.contains(field.second);
    // The draft must carry exactly the seven known keys, so a register can be neither left out nor
    // added unnoticed.
    if (current.size() != 7 || !draftComplete) {
        refuse(tr("Read the ADC network settings before editing them."));
        return;
    }
    // baseline holds the values the editor started from. If they differ from the unit's present
    // ones, the draft rests on outdated data.
    if (current != baseline) {
        refuse(tr("Network settings changed while editing. Review the values and apply again."));
        return;
    }

    const bool dhcp = draft.value(kDhcp).toBool();
    QMap<quint16, QByteArray> target;
    target.insert(0, dhcp ? QByteArray("\x00\x00", 2) : QByteArray("\x01\x00", 2));
    QMap<quint16, quint32> value;
    QMap<quint16, QString> text;
    for (const auto& [reg, key] : addressFields()) {
        const QString trimmed = draft.value(key).toString().trimmed();
        quint32 v = 0;
        if (!parseDotted(trimmed, &v)) {
            refuse(tr("Enter all addresses and masks in dotted IPv4 notation."));
            return;
        }
        if (reg == 4 || reg == 7) {
            const quint32 host = ~v;
            // A contiguous mask inverts to a run of low ones, and adding 1 then shares no bit with
            // it: 0xFF & 0x100 is 0. The gap in 0xFF00FF00 inverts to 0x00FF00FF, and 0x00FF00FF &
            // 0x00FF0100 leaves 0x00FF0000. A zero mask passes too, as the addition wraps to 0.
            if ((host & (host + 1)) != 0) {
                refuse(tr("Use a contiguous IPv4 subnet mask."));
                return;
            }
        } else if (v >= 0xE0000000u || (v >> 24) == 127) {
            // Reached for a first octet of 224 or more, which covers multicast and broadcast, and
            // for loopback. Zero passes as an unset value.
            refuse(tr("Use a unicast IPv4 address or 0.0.0.0 for an unset value."));
            return;
        }
        value.insert(reg, v);
        text.insert(reg, trimmed);
        target.insert(reg, ipv4Bytes(v));
    }
    if (!dhcp && (value.value(5) == 0 || value.value(7) == 0)) {
        refuse(tr("Static mode requires an IPv4 address and subnet mask."));
        return;
    }
    // Compares defaultIp in DHCP mode and staticIp in static mode with the other members; zero
    // means unset and is not compared.
    const quint16 addressReg = dhcp ? 2 : 5;
    if (value.value(addressReg) != 0) {
        for (const Member* m : std::as_const(members)) {
            // A plain text comparison is enough because parseDotted admitted only canonical text.
            if (m != member && m->adc->currentAddress == text.value(addressReg)) {
                refuse(tr("This IPv4 address is already used by another cluster member."));
                return;
            }
        }
    }

    auto change = std::make_unique<NetworkChange>();
    change->member = member;
    change->memberId = memberId;
    change->operationId = operationId;
    change->reconnectSelector = dhcp || selectorSerial(member->selector, nullptr)
                                    ? QString::number(member->adc->serialNumber)
                                    : text.value(5);
    change->target = target;
    // Register 0 goes last: the unit's mode changes only once its addresses are in place.
    for (const quint16 reg : {2, 3, 4, 5, 6, 7, 0}) {
        // Registers that already hold the wanted bytes are neither written nor read back.
        if (target.value(reg) == member->networkRegisters.value(reg))
            continue;
        // Each write is followed by a read of the same register that must return the bytes just
        // written.
        change->steps.append({reg, target.value(reg), true});
        change->steps.append({reg, target.value(reg), false});
    }
    // Nothing differs, so the operation succeeds without pausing the acquisition or restarting the
    // unit.
    if (change->steps.isEmpty()) {
        simpleResult(memberId, operationId, QStringLiteral("applied"));
        return;
    }
    network = std::move(change);
    // Ties the member to this serial, so that another unit answering after the restart is rejected
    // in configReady.
    member->expectedSerial = member->adc->serialNumber;
    pauseAcquisition();
    emit statusChanged(1, kNetworkPrefix + tr("Applying network settings."));
    // If all members are already stopped, the first step goes out now. Otherwise maybeStart
    // returns, and the last stop answer leads back to it.
    maybeStart();
}

// Sends one request per call: the next register step or, when none is left, the commit.
// networkStepFinished calls it again after each success.
void Trellis_runtime::advanceNetwork()
{
    if (!network || shuttingDown)
        return;
    NetworkChange& change = *network;
    if (change.stage == 0) {
        // Time may have passed since applyNetwork made its checks, so connection and state are
        // tested again before the first write.
        for (const Member* m : std::as_const(members)) {
            if (!m->configReady || m->adc->mainModule.state != StateStopped) {
                finishNetwork(tr("The cluster stopped responding before the network change."));
                return;
            }
        }
        change.stage = 1;
    }
    ADC::ADC* adc = change.member->adc;
    if (!change.steps.isEmpty()) {
        const NetworkChange::Step step = change.steps.takeFirst();
        change.pendingRegister = step.reg;
        change.pendingValue = step.value;
        change.pendingIsWrite = step.write;
    } else {
        // The stage is raised and automatic reconnection switched off before the write, because
        // the unit may drop the connection at once and memberDisconnected must then recognise the
        // commit.
        change.stage = 2;
        adc->_setAutoReconnect(false);
        change.pendingRegister = 201;
        change.pendingValue = QByteArray(1, '\x01');
        change.pendingIsWrite = true;
    }
    const quint16 tag = change.pendingIsWrite
                            ? adc->requestRegisterWrite(change.pendingRegister, change.pendingValue)
                            : adc->requestRegisterRead(change.pendingRegister);
    // Tag 0 means that the ADC did not take the request. finishNetwork destroys the object behind
    // change, so nothing may use the reference after it.
    if (tag == 0) {
        finishNetwork(tr("The ADC cannot accept the network command."));
        return;
    }
    change.pendingTag = tag;
}

void Trellis_runtime::networkStepFinished(const QString& operationId, quint16 tag, int status,
                                          const QByteArray& data)
{
    // The call was posted, so the change may have ended, been replaced or moved to another request
    // in the meantime.
    if (shuttingDown || !network || network->operationId != operationId || network->pendingTag != tag)
        return;
    NetworkChange& change = *network;
    change.pendingTag = 0;
    bool failed = false;
    if (change.stage == 2) {
        // Any answer but a failure, a timeout included, means the unit may be restarting.
        if (status != ADC::ADC::DeviceError) {
            reconnectNetwork();
            return;
        }
        failed = true;
    } else if (status != ADC::ADC::Success) {
        // A successful read-back still fails the change if its bytes differ from those requested.
        failed = true;
    } else if (!change.pendingIsWrite && data != change.pendingValue) {
        failed = true;
    }
    if (failed) {
        finishNetwork(
            tr("The ADC rejected or failed to verify network register %1.").arg(change.pendingRegister));
        return;
    }
    advanceNetwork();
}

// Entered from the answer to the commit or from the disconnect, whichever comes first; the test
// for stage 2 turns the second one away.
void Trellis_runtime::reconnectNetwork()
{
    if (!network || network->stage != 2)
        return;
    network->pendingTag = 0;
    network->stage = 3;
    const QString id = network->operationId;
    // The old connection is torn down only after this delay, and from the event loop, so no ADC is
    // deleted inside one of its own signals.
    QTimer::singleShot(scaled(1000), this, [this, id] {
        if (shuttingDown || !network || network->operationId != id || network->stage != 3)
            return;
        Member* member = network->member;
        bool numeric = false;
        const uint serial = network->memberId.mid(3).toUInt(&numeric, 10);
        // Restores the serial check from the id recorded with the change; an id that is not a
        // 16-bit number would switch the check off.
        member->expectedSerial = numeric && serial <= 65535 ? quint16(serial) : 0;
        // The new ADC object starts from nothing. networkRegisters above all must be empty, or old
        // values could take part in the verification.
        member->configReady = false;
        member->modulesInitialized = false;
        member->startRequested = false;
        member->stopRequested = false;
        member->moduleState = {};
        member->networkRegisters.clear();

        // Signals first, then the control, then the ADC it borrows; another order would let a
        // dying object call into the member or leave the control with a dangling pointer.
        disconnect(member->adc, nullptr, this, nullptr);
        disconnect(member->control, nullptr, this, nullptr);
        delete member->control;
        member->control = nullptr;
        logMemberConnection(member, false);
        member->adc->stop();
        delete member->adc;
        member->adc = nullptr;

        member->selector = network->reconnectSelector;
        topologyPublished = false;
        // Set before the new connection starts, because configReady verifies the change only at
        // stage 4.
        network->stage = 4;
        connectMember(member, members.size() == 1);
        member->adc->start();
        publishSnapshot();

        // Limits the wait for the unit at its new address. The id and stage tests make a late
        // timer ignore a change that is finished or a newer one.
        QTimer::singleShot(scaled(20000), this, [this, id] {
            if (network && network->operationId == id && network->stage == 4)
                finishNetwork(tr("Network settings could not be verified. Reconnect using %1.")
                                  .arg(network->reconnectSelector));
        });
    });
}

// Compares the registers read on the new connection with the whole target. A register that could
// not be read is missing from the map and therefore counts as a difference.
void Trellis_runtime::verifyNetwork(Member* member)
{
    if (member->networkRegisters != network->target) {
        finishNetwork(tr("Network readback differs from the requested values. The ADC is reachable using %1.")
                          .arg(member->selector));
        return;
    }
    // The saved settings follow the unit to its new selector. Otherwise the old one would stay in
    // the document, and another unit answering there would be taken for a mismatch.
    QJsonArray entries = desired.value(kMembers).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject entry = entries.at(i).toObject();
        if (entry.value(kMemberId).toString() != network->memberId)
            continue;
        entry.insert(kSelector, member->selector);
        entries.replace(i, entry);
    }
    if (desired.contains(kMembers))
        desired.insert(kMembers, entries);
    // Goes out before the result, so the new selector is known to receivers when they learn that
    // the operation succeeded.
    emit networkSelectorVerified(member->index, member->selector, network->memberId);
    finishNetwork(QString());
}

// The common exit of a change once it is set up: an empty text means success, anything else is the
// reason for the failure. It answers the operation and lets the cluster go back to acquiring.
void Trellis_runtime::finishNetwork(const QString& error)
{
    if (!network)
        return;
    // network is emptied before any signal is sent, so receivers already see the change as ended,
    // while the local owner keeps its data alive until the return.
    const std::unique_ptr<NetworkChange> change = std::move(network);
    if (!error.isEmpty()) {
        // The commit switched this off. After a success there is nothing to restore, because the
        // member then has a new ADC object.
        change->member->adc->_setAutoReconnect(true);
        // Some registers may have been written by now, so the values read at connection time no
        // longer hold. With the map empty, applyNetwork refuses further edits until a new
        // connection has read them again.
        if (change->stage == 1 || change->stage == 2)
            change->member->networkRegisters.clear();
        networkFailed(change->memberId, change->operationId, error);
        if (!shuttingDown)
            emit statusChanged(4, kNetworkPrefix + error);
    } else {
        simpleResult(change->memberId, change->operationId, QStringLiteral("applied"));
    }
    publishSnapshot();
    // Starts the acquisition again that applyNetwork paused, and delivers commands queued in the
    // meantime.
    if (!shuttingDown)
        later(&Trellis_runtime::maybeStart);
}
