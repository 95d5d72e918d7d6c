// The network draft of a member: edited field by field against the values
// read from the unit, discarded, or applied as one change.
#include "trellis_device.h"

#include <QThread>

// Keeps in the draft just the fields that differ from the values read from the unit. Each edit
// updates the draft and its message; applying lays the draft over the full read set and passes
// both to applyNetworkChange(). While that change is pending, every call is refused, discarding
// included.
bool Trellis_device::editNetwork(const QString& memberId, const QString& field, const QVariant& value)
{
    if (!inOwnerThread() || !pendingNetworkOperationId.isEmpty())
        return false;
    if (field == QLatin1String("zz_discard")) {
        networkDrafts.remove(memberId);
        networkMessages.remove(memberId);
        notifySettings();
        return true;
    }
    const QJsonObject m = member(memberId);
    const QJsonObject read = m.value(QStringLiteral("network")).toObject();
    const QString applyState = m.value(QStringLiteral("applyState")).toString();
    // Editing needs a running device and a complete set of seven read values, since the draft is
    // judged against them; discarding above needs neither.
    if (!isRunning() || !snapshotReceived || !m.value(QStringLiteral("configured")).toBool(false) ||
        applyState == QLatin1String("identityMismatch") || applyState == QLatin1String("incompatible") ||
        read.size() != 7)
        return false;
    QJsonObject draft = networkDrafts.value(memberId);

    if (field == QLatin1String("zz_apply")) {
        if (draft.isEmpty())
            return false;
        QJsonObject values = read;
        for (auto it = draft.constBegin(); it != draft.constEnd(); ++it)
            values.insert(it.key(), it.value());
        applyNetworkChange(memberId, values, read);
        notifySettings();
        return true;
    }

    if (!read.contains(field))
        return false;
    const QJsonValue edited =
        field == QLatin1String("dhcp") ? QJsonValue(value.toBool()) : QJsonValue(value.toString().trimmed());
    // Entering the read value again removes the field, so it no longer counts as an edit.
    if (edited == read.value(field))
        draft.remove(field);
    else
        draft.insert(field, edited);
    networkDrafts.insert(memberId, draft);
    if (draft.isEmpty())
        networkMessages.remove(memberId);
    else
        networkMessages.insert(memberId, tr("Network edits are pending"));
    notifySettings();
    return true;
}
