// The modules interface: snapshot, desired settings of the members and the
// operations that their changes start.
#include "trellis_device.h"
#include "trellis_module_control.h"
#include "trellis_modules_notifier.h"

#include <QSet>
#include <QUuid>

namespace {

// Keeps two sources about the members apart: the snapshot, replaced whole by what the runtime
// publishes, and the document with the desired values. Readers overlay the second on the first
// under "desired". A change is checked, stored in the document, registered as an operation and,
// during a run, sent as a signal; finishOperation() later records the result. This state is used
// without locks, so the three changing requests refuse a call from another thread; they also
// refuse one while a network change is pending.
const QString kMembers = QStringLiteral("members");
const QString kMemberId = QStringLiteral("memberId");
const QString kState = QStringLiteral("state");
const QString kPending = QStringLiteral("pending");
const QString kDesired = QStringLiteral("desired");
const QString kSelector = QStringLiteral("connectionSelector");
const QString kApplyState = QStringLiteral("applyState");
const QString kPolicy = QStringLiteral("dacResumePolicy");
const QString kDac = QStringLiteral("dac");
const QString kTremo = QStringLiteral("tremo");
const QString kOperationId = QStringLiteral("operationId");

// A patch against a member snapshot. A member that is offline (stale) has no
// current capabilities to check against: its patch is held to the value rules
// of saved settings, so that it can be stored for the next connection.
bool patchValid(const QJsonObject& patch, const QJsonObject& member, QString* code)
{
    // A member without the "stale" key counts as offline, so only one marked false is checked
    // against its capabilities.
    if (!member.value(QStringLiteral("stale")).toBool(true))
        return Trellis_module_control::validatePatch(patch, member, code);
    // validateDesired() takes a whole saved entry, so the patch is set into one with a made-up
    // identity; the result speaks only for the patched values.
    QJsonObject probe{{kMemberId, QStringLiteral("sn:1")},
                      {QStringLiteral("expectedSerial"), QStringLiteral("1")},
                      {kSelector, QStringLiteral("1")}};
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Without this check a patch could overwrite the identity fields of the probe.
        if (it.key() != kDac && it.key() != kTremo && it.key() != kPolicy) {
            *code = QStringLiteral("UNSUPPORTED_FIELD");
            return false;
        }
        probe.insert(it.key(), it.value());
    }
    return Trellis_module_control::validateDesired(probe, code);
}

} // namespace

qsizetype Trellis_device::indexOf(const QJsonArray& members, const QString& memberId)
{
    for (qsizetype i = 0; i < members.size(); ++i)
        if (members.at(i).toObject().value(kMemberId).toString() == memberId)
            return i;
    return -1;
}

QJsonObject Trellis_device::emptyDocument() const
{
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 1},
        {QStringLiteral("binding"), QJsonObject{{QStringLiteral("driver"), QStringLiteral("Trellis")},
                                                {QStringLiteral("logicalDeviceId"), logicalId()}}},
        {kMembers, QJsonArray()}};
}

QJsonObject Trellis_device::rejected(const QString& code, const QString& message) const
{
    return QJsonObject{{QStringLiteral("accepted"), false},
                       {QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject Trellis_device::desiredMember(const QString& memberId) const
{
    const QJsonArray members = document.value(kMembers).toArray();
    const qsizetype i = indexOf(members, memberId);
    return i < 0 ? QJsonObject() : members.at(i).toObject();
}

// Works on a copy, so the overlay never enters the stored snapshot. A member known only from the
// document gives an empty object here, though modulesSnapshot() lists it.
QJsonObject Trellis_device::member(const QString& memberId) const
{
    const QJsonArray members = snapshot.value(kMembers).toArray();
    const qsizetype i = indexOf(members, memberId);
    if (i < 0)
        return {};
    QJsonObject m = members.at(i).toObject();
    const QJsonObject desired = desiredMember(memberId);
    if (!desired.isEmpty())
        m.insert(kDesired, desired);
    return m;
}

// Replaces the entry with the same id in place, or appends it. The array is a copy and takes
// effect only when put back into the document.
void Trellis_device::putDesiredMember(const QJsonObject& entry)
{
    QJsonArray members = document.value(kMembers).toArray();
    const QJsonValue id = entry.value(kMemberId);
    qsizetype i = 0;
    while (i < members.size() && members.at(i).toObject().value(kMemberId) != id)
        ++i;
    if (i < members.size())
        members.replace(i, entry);
    else
        members.append(entry);
    document.insert(kMembers, members);
}

// Snapshot members keep their order and gain "desired"; saved members that the snapshot lacks
// follow as stale, unavailable entries.
QJsonObject Trellis_device::modulesSnapshot() const
{
    QJsonObject result = snapshot;
    QJsonArray members = snapshot.value(kMembers).toArray();
    QSet<QString> listed;
    for (qsizetype i = 0; i < members.size(); ++i) {
        QJsonObject m = members.at(i).toObject();
        const QString id = m.value(kMemberId).toString();
        listed.insert(id);
        const QJsonObject desired = desiredMember(id);
        if (desired.isEmpty())
            continue;
        m.insert(kDesired, desired);
        members.replace(i, m);
    }
    for (const QJsonValue& value : document.value(kMembers).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString id = entry.value(kMemberId).toString();
        if (listed.contains(id))
            continue;
        listed.insert(id);
        members.append(QJsonObject{{kMemberId, id},
                                   {kDesired, entry},
                                   {kSelector, entry.value(kSelector)},
                                   {QStringLiteral("stale"), true},
                                   {kApplyState, QStringLiteral("unavailable")}});
    }
    result.insert(kMembers, members);
    result.insert(QStringLiteral("schemaVersion"), 1);
    result.insert(QStringLiteral("binding"), document.value(QStringLiteral("binding")));
    result.insert(QStringLiteral("settingsError"), settingsError);
    return result;
}

QJsonArray Trellis_device::moduleDescriptors(const QString& memberId) const
{
    return Trellis_module_control::descriptors(member(memberId));
}

TrellisModulesNotifier* Trellis_device::modulesNotifier() const
{
    return notifier;
}

// An id that was never issued and one already dropped from the history give the same "unknown"
// answer.
QJsonObject Trellis_device::moduleOperation(const QString& operationId) const
{
    const auto it = operations.constFind(operationId);
    if (it != operations.constEnd())
        return *it;
    return QJsonObject{
        {kOperationId, operationId},
        {kState, QStringLiteral("unknown")},
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QStringLiteral("OPERATION_NOT_FOUND")},
                                              {QStringLiteral("message"), tr("Operation not found")}}}};
}

// With unreadable saved settings the document is the empty one from load(), so the error is
// returned instead of an export without members.
QJsonObject Trellis_device::exportModuleSettings() const
{
    if (!settingsError.isEmpty())
        return QJsonObject{{QStringLiteral("error"), settingsError}};
    return document;
}

QJsonObject Trellis_device::acceptedOperation(const QString& memberId)
{
    // Superseding changes only the record: a command already sent is not recalled, and its late
    // result overwrites the record if that is still kept.
    for (auto it = operations.begin(); it != operations.end(); ++it) {
        if (it->value(kMemberId).toString() == memberId && it->value(kState).toString() == kPending)
            it->insert(kState, QStringLiteral("superseded"));
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    operations.insert(id, QJsonObject{{kOperationId, id}, {kMemberId, memberId}, {kState, kPending}});
    operationOrder.append(id);
    while (operationOrder.size() > maxOperations) {
        // Finds the oldest record that is no longer pending: with 129 ids of which the first two
        // are pending, the third goes.
        qsizetype i = 0;
        while (i < operationOrder.size()) {
            const auto it = operations.constFind(operationOrder.at(i));
            if (it == operations.constEnd() || it->value(kState).toString() != kPending)
                break;
            ++i;
        }
        // All are pending, so the list stays above the limit; dropping one would lose an operation
        // whose result is still expected.
        if (i == operationOrder.size())
            break;
        operations.remove(operationOrder.at(i));
        operationOrder.removeAt(i);
    }
    return QJsonObject{{QStringLiteral("accepted"), true}, {kOperationId, id}};
}

void Trellis_device::finishOperation(const QJsonObject& result)
{
    const QString id = result.value(kOperationId).toString();
    const auto it = operations.find(id);
    // A result for a dropped id is not stored again, but observers still hear of it below.
    if (it != operations.end())
        *it = result;
    // With no change in flight the pending id is empty, and without the first test a result that
    // has no id would match it.
    if (!id.isEmpty() && id == pendingNetworkOperationId) {
        pendingNetworkOperationId.clear();
        const QString memberId = result.value(kMemberId).toString();
        if (result.value(kState).toString() == QLatin1String("applied")) {
            // On success the draft goes, as its values have been applied; on failure it stays and
            // can be edited or applied again.
            networkDrafts.remove(memberId);
            networkMessages.insert(memberId, tr("Network settings verified"));
        } else {
            networkMessages.insert(
                memberId,
                result.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString());
        }
    }
    emit notifier->operationFinished(result);
    notifySettings();
}

void Trellis_device::acceptSnapshot(const QJsonObject& published)
{
    snapshot = published;
    // Picks a default only while nothing is selected, so a choice from the view survives later
    // snapshots. The member has to be the configured master under the first selector; a snapshot
    // without it leaves the selection to a later one.
    if (!single && selectedMemberId.isEmpty()) {
        const QString first = selectors.value(0);
        for (const QJsonValue& value : snapshot.value(kMembers).toArray()) {
            const QJsonObject m = value.toObject();
            if (m.value(QStringLiteral("role")).toString() == QLatin1String("master") &&
                m.value(QStringLiteral("configured")).toBool(false) &&
                m.value(kSelector).toString() == first) {
                selectedMemberId = m.value(kMemberId).toString();
                selectedIsMaster = true;
                break;
            }
        }
    }
    notifySettings();
}

// The caller has to make sure that no other network change is pending: its id would be overwritten
// here, and its result would then no longer end the pending state.
QString Trellis_device::applyNetworkChange(const QString& memberId, const QJsonObject& values,
                                           const QJsonObject& baseline)
{
    const QString id = acceptedOperation(memberId).value(kOperationId).toString();
    pendingNetworkOperationId = id;
    networkMessages.insert(memberId, tr("Applying network settings"));
    emit networkCommand(memberId, values, baseline, id);
    return id;
}

// The checks come first and change nothing, so a rejected patch leaves document and operations as
// they were. An accepted reply means stored and registered, not yet applied by the unit.
QJsonObject Trellis_device::configureModules(const QString& memberId, const QJsonObject& patch)
{
    if (!inOwnerThread())
        return rejected(QStringLiteral("WRONG_THREAD"), tr("Incorrect caller thread"));
    if (!pendingNetworkOperationId.isEmpty())
        return rejected(QStringLiteral("NOT_READY"), tr("A network change is in progress"));
    if (!settingsError.isEmpty())
        return rejected(QStringLiteral("INVALID_SETTINGS"), settingsError);
    const QJsonObject m = member(memberId);
    if (m.isEmpty())
        return rejected(QStringLiteral("UNKNOWN_MEMBER"), tr("Unknown cluster member"));
    if (isRunning() && !m.contains(QStringLiteral("configured")))
        return rejected(QStringLiteral("NOT_READY"), tr("The member identity has not been read yet"));
    const QString applyState = m.value(kApplyState).toString();
    if (applyState == QLatin1String("identityMismatch"))
        return rejected(QStringLiteral("IDENTITY_MISMATCH"), tr("Device identity mismatch"));
    if (applyState == QLatin1String("incompatible"))
        return rejected(QStringLiteral("INCOMPATIBLE_CLUSTER"), tr("Incompatible cluster"));
    // An empty patch, as the retry entry sends, needs no current capabilities and is held back
    // here only during reading. A patch with values for an online member has to wait for them.
    if (applyState == QLatin1String("reading") ||
        (!patch.isEmpty() && !m.value(QStringLiteral("stale")).toBool(true) &&
         !m.value(QStringLiteral("capabilitiesCurrent")).toBool(false)))
        return rejected(QStringLiteral("NOT_READY"), tr("Module settings are still being read"));
    QString code;
    if (!patchValid(patch, m, &code))
        return rejected(code, tr("Invalid module settings (%1)").arg(code));
    if (isRunning() && !snapshotReceived)
        return rejected(QStringLiteral("NOT_READY"), tr("Cluster is initializing"));

    QJsonObject entry = desiredMember(memberId);
    entry.insert(kMemberId, memberId);
    // The id without its "sn:" prefix is the serial: "sn:1234" gives "1234".
    entry.insert(QStringLiteral("expectedSerial"), memberId.mid(3));
    entry.insert(kSelector, m.value(kSelector));
    if (!entry.contains(kPolicy))
        entry.insert(kPolicy, QStringLiteral("manual"));
    // Merged field by field: saved {"enabled": true} and a patch of {"amplitudeMv": 500} give
    // both. A section with no values is not created.
    for (const QString& section : {kDac, kTremo}) {
        QJsonObject values = entry.value(section).toObject();
        const QJsonObject changes = patch.value(section).toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values.insert(it.key(), it.value());
        if (!values.isEmpty())
            entry.insert(section, values);
    }
    if (patch.contains(kPolicy))
        entry.insert(kPolicy, patch.value(kPolicy));
    // Stored before it is sent, and also without a run, so the change is kept while the cluster is
    // disconnected.
    putDesiredMember(entry);
    const QJsonObject reply = acceptedOperation(memberId);
    // The runtime gets just the patch, not the merged entry.
    if (isRunning())
        emit configureCommand(memberId, patch, reply.value(kOperationId).toString());
    notifySettings();
    return reply;
}

// An empty list clears both sections; the entry itself stays with its identity and resume policy.
// Only a saved entry is needed, so a member missing from the snapshot can be cleared too.
QJsonObject Trellis_device::clearModuleOverrides(const QString& memberId, const QList<QString>& fields)
{
    if (!inOwnerThread())
        return rejected(QStringLiteral("WRONG_THREAD"), tr("Incorrect caller thread"));
    if (!pendingNetworkOperationId.isEmpty())
        return rejected(QStringLiteral("NOT_READY"), tr("A network change is in progress"));
    if (member(memberId).value(kApplyState).toString() == QLatin1String("reading"))
        return rejected(QStringLiteral("NOT_READY"), tr("Module settings are still being read"));
    QJsonObject entry = desiredMember(memberId);
    if (entry.isEmpty())
        return rejected(QStringLiteral("UNKNOWN_MEMBER"), tr("No saved settings for this member"));

    // Fields known to the descriptors or present in the saved entry are accepted, so a saved value
    // can be cleared even when the unit does not describe it.
    if (!fields.isEmpty()) {
        QSet<QString> known;
        for (const QJsonValue& d : moduleDescriptors(memberId))
            known.insert(d.toObject().value(QStringLiteral("path")).toString());
        for (const QString& section : {kDac, kTremo}) {
            const QJsonObject values = entry.value(section).toObject();
            for (auto it = values.begin(); it != values.end(); ++it)
                known.insert(section + u'.' + it.key());
        }
        // All fields are checked before the first is removed, so one unknown name rejects the
        // whole request. The two-part rule also guards parts.at(1) below.
        for (const QString& field : fields)
            if (!known.contains(field) || field.split(u'.').size() != 2)
                return rejected(QStringLiteral("UNSUPPORTED_FIELD"), tr("Unknown module field"));
        for (const QString& field : fields) {
            const QList<QString> parts = field.split(u'.');
            QJsonObject values = entry.value(parts.at(0)).toObject();
            values.remove(parts.at(1));
            entry.insert(parts.at(0), values);
        }
    } else {
        entry.remove(kDac);
        entry.remove(kTremo);
    }
    putDesiredMember(entry);
    const QJsonObject reply = acceptedOperation(memberId);
    if (isRunning())
        emit clearCommand(memberId, fields, reply.value(kOperationId).toString());
    notifySettings();
    return reply;
}

// Does not test settingsError, since an import is the way out of that state. The document has to
// carry this driver's logicalId(), so an export of another device is refused.
QJsonObject Trellis_device::importModuleSettings(const QJsonObject& imported)
{
    if (!inOwnerThread())
        return rejected(QStringLiteral("WRONG_THREAD"), tr("Incorrect caller thread"));
    if (!pendingNetworkOperationId.isEmpty())
        return rejected(QStringLiteral("NOT_READY"), tr("A network change is in progress"));
    QString error;
    if (!validateDocument(imported, &error))
        return rejected(QStringLiteral("INVALID_SETTINGS"), error);
    if (isRunning() && !snapshotReceived)
        return rejected(QStringLiteral("NOT_READY"), tr("Cluster is initializing"));

    // Replaces all members at once, with no merge; dropping the kept elements lets save() write
    // the document again.
    document = imported;
    settingsError.clear();
    preservedModuleElements.clear();
    // The operation has no member id, so pending operations of single members are not superseded.
    const QJsonObject reply = acceptedOperation(QString());
    if (isRunning())
        emit documentCommand(document);
    // Finished within this call, as the operation stands for storing alone; operationFinished is
    // emitted before the caller gets the id.
    finishOperation(
        QJsonObject{{kOperationId, reply.value(kOperationId)}, {kState, QStringLiteral("desiredStored")}});
    return reply;
}
