/*
 * Tracks one point of the project against its server copy, together with the records that belong
 * to it. The point's own options are compared as normalized JSON, while the records sit in a map
 * keyed by UUID and carry their own states. setRecordsSyncState() merges a server list into that
 * map, whereas reconcileRecords() works out the states from the local database and the server list
 * together. The point passes on the changed() signals of its adopted records. Result counts are
 * stored as one snapshot and read per category.
 */
#include "kvrd/data/sync/r_point.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/storage/local_storage.h"
#include "sync_record_support.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <limits>

namespace kvrd::data::sync {

namespace support = record_support;
using kvrd::data::pointModels::points_item;

namespace {

QJsonObject pointObjectOf(const QJsonValue& value)
{
    return value[QLatin1String("point_options_json")].toObject();
}

QString labelOf(const QJsonObject& point)
{
    return point.value(QLatin1String("label")).toString();
}

QJsonObject initialResultsState()
{
    // Until the first setResultsSyncState() the counts read as loading, not as unavailable.
    return QJsonObject{{QLatin1String("same_server"), true}, {QLatin1String("both_loading"), true}};
}

// A count as the integer it truncates to, held within the 64-bit range.
qint64 truncatedCount(double value)
{
    // Casting a double outside the range of qint64 is undefined, so the limits are tested first.
    // The largest qint64, 2^63 - 1, has no exact double, hence the >= against 2^63. Within the
    // range, 3.9 gives 3 and -3.9 gives -3.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

const char* sideName(syncState state)
{
    switch (state) {
    case LOCAL:
        return "local";
    case REMOTE:
        return "remote";
    case BOTH:
        return "both";
    default:
        // Other states, NOT_EQ among them, have no counts of their own; the null makes
        // getResultsCountBySyncState() return an invalid QVariant.
        return nullptr;
    }
}

} // namespace

r_point::r_point(kvrd::data::project* project, points_item* item)
    : r_base(LOCAL), localJson(item->itemToJson()), project(project), resultsState(initialResultsState()),
      uuid(item->uuid.toString()), pointItem(item)
{
    support::debug(
        QStringLiteral("%1 [SYNC][r_point] local created [ %2 ]").arg(support::now(), labelOf(localJson)));
    for (const kvrd::data::recordModels::records_item* recording : item->recordsModel->items()) {
        auto* record = new r_record(project, item, recording);
        // Of two items with the same UUID the first keeps its place; the later record is deleted
        // before it is filed or connected.
        if (records.contains(record->uuid))
            delete record;
        else
            adopt(record);
    }
}

// pointItem is null for a point known from the server alone, so reconcileRecords() skips the
// database for it and works from the server's list.
r_point::r_point(kvrd::data::project* project, const QJsonValue& value)
    : r_base(REMOTE), remoteJson(pointObjectOf(value)), project(project), resultsState(initialResultsState()),
      uuid(value[QLatin1String("point_uuid")].toString()), pointItem(nullptr)
{
    support::debug(
        QStringLiteral("%1 [SYNC][r_point] remote created [ %2 ]").arg(support::now(), labelOf(remoteJson)));
}

r_point::~r_point()
{
    support::debug(QStringLiteral("%1 [SYNC][r_point] deleted [ remote label: %2, local label: %3  ]")
                       .arg(support::now(), labelOf(remoteJson), labelOf(localJson)));
    const QList<r_record*> held = records.values();
    records.clear();
    qDeleteAll(held);
}

void r_point::adopt(r_record* record)
{
    // insert() would replace an entry under the same UUID without deleting the old record, so
    // callers look for one first. The connection lets a listener on the point hear of changes in
    // its records.
    records.insert(record->uuid, record);
    connect(record, &r_base::changed, this, &r_base::changed);
}

void r_point::setRemoteData(const QJsonValue& value)
{
    remoteJson = pointObjectOf(value);
    if (state != REMOTE)
        compareValues();
}

QByteArray r_point::localData() const
{
    return support::compactJson(points_item::normalizedDaemonOptions(localJson));
}

QByteArray r_point::remoteData() const
{
    return support::compactJson(points_item::normalizedDaemonOptions(remoteJson));
}

void r_point::saveToLocal()
{
    if (!project || !project->pointsModel)
        return;
    points_item* point = nullptr;
    if (state == REMOTE) {
        // Every point is filed under its UUID: an element without a usable
        // one would become a point with the nil UUID, shared by all of them.
        const QUuid id = QUuid::fromString(uuid);
        if (id.isNull())
            return;
        // The point and its records model are built under the record's UUID.
        QJsonObject options = remoteJson;
        options.insert(QLatin1String("uuid"), id.toString());
        point = new points_item(project->projectDir, options, project->devicesModel, project->localStorage,
                                project->pointsModel);
        // These fields are set before addPoint(), so whoever reacts to the insertion sees them
        // filled in.
        point->label = labelOf(remoteJson);
        point->uuid = id;
        point->comment = remoteJson.value(QLatin1String("comment")).toString();
        project->pointsModel->addPoint(point);
    } else if (state == NOT_EQ) {
        point = project->pointsModel->getPointByUuid(uuid);
        if (!point)
            return;
        // The point stays filed under its own UUID whatever the server's copy holds.
        QJsonObject options = remoteJson;
        options.insert(QLatin1String("uuid"), point->uuid.toString());
        point->parseJson(&options);
        emit point->dataChanged();
    } else {
        return;
    }
    // The local side is read back from the point instead of copied from remoteJson, so the
    // comparison covers what the point really holds.
    localJson = point->itemToJson();
    project->projectEntryModified();
    compareValues();
}

int r_point::getRecordsCountBySyncState(syncState state) const
{
    int count = 0;
    for (const r_record* record : records)
        count += record->state == state ? 1 : 0;
    return count;
}

QList<r_record*> r_point::getRecordsBySyncState(syncState state) const
{
    QList<r_record*> found;
    for (r_record* record : records) {
        if (record->state == state)
            found.append(record);
    }
    return found;
}

// Takes the record out of the map without deleting it: the caller has to see to its lifetime
// afterwards. A different record filed under the same UUID is left in place.
void r_point::dropRecord(r_record* record)
{
    if (!record)
        return;
    const auto it = records.find(record->uuid);
    if (it == records.end() || it.value() != record)
        return;
    records.erase(it);
    disconnect(record, &r_base::changed, this, &r_base::changed);
    emit changed();
}

void r_point::setRecordsSyncState(const QJsonArray& list)
{
    for (const QJsonValue& element : list) {
        // This record is built to learn the UUID. If one is already filed, it takes the element
        // and the new one is deleted, so a UUID repeated in the list updates the record its first
        // element made.
        auto* incoming = new r_record(project, pointItem, element);
        r_record* held = records.value(incoming->uuid, nullptr);
        if (held) {
            held->setRemoteData(element);
            delete incoming;
            continue;
        }
        incoming->state = REMOTE;
        // The record is not connected to the point yet, so this signal does not pass through it.
        // The changed() after the loop reports the whole batch.
        emit incoming->changed();
        adopt(incoming);
    }
    emit changed();
}

void r_point::reconcileRecords(const QJsonArray& list)
{
    // The point's signals are held back while records change one by one, and listeners get a
    // single changed() at the end. The former setting is restored, so a point that the caller had
    // already blocked stays blocked.
    const bool wasBlocked = blockSignals(true);

    // Keys are parsed to QUuid here, so that braces or letter case in the text cannot make one
    // UUID look like two.
    QHash<QUuid, r_record*> index;
    QSet<QUuid> local;
    QSet<QUuid> remote;
    index.reserve(records.size());
    for (r_record* record : std::as_const(records)) {
        const QUuid id = QUuid::fromString(record->uuid);
        index.insert(id, record);
        // A record held in any state but REMOTE counts as local from the start, even if no
        // database row is found for it below.
        if (record->state != REMOTE)
            local.insert(id);
    }

    // The project database and the files on disk.
    if (pointItem && project && project->localStorage) {
        const QJsonArray rows = project->localStorage->loadRecords(pointItem->uuid.toString());
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QUuid id = QUuid::fromString(row.value(QLatin1String("uuid")).toString());
            if (id.isNull())
                continue;
            if (r_record* held = index.value(id, nullptr)) {
                // A REMOTE record whose row loads is local as well from now on, which makes it
                // BOTH if the server lists it.
                if (held->refreshLocalData(row))
                    local.insert(id);
                continue;
            }
            auto* record = new r_record(project, pointItem, id, r_record::row_tag{});
            if (!record->refreshLocalData(row)) {
                delete record;
                continue;
            }
            local.insert(id);
            adopt(record);
            index.insert(id, record);
        }
    }

    // The server's list. A record made here is indexed too, so an element
    // that repeats a UUID reaches the record the first one made. The state
    // follows from the two sets alone, so the remote side is taken without
    // the comparison of setRemoteData().
    for (const QJsonValue& element : list) {
        const QUuid id = QUuid::fromString(element[QLatin1String("record_uuid")].toString());
        remote.insert(id);
        r_record* record = index.value(id, nullptr);
        if (record) {
            record->takeRemote(element.toObject());
        } else {
            record = new r_record(project, pointItem, element);
            adopt(record);
            index.insert(id, record);
        }
        // With A and B local and a server list of B and C, B becomes BOTH and C REMOTE here. The
        // loop below makes A LOCAL and drops a held record D that is in neither set.
        record->state = local.contains(id) ? BOTH : REMOTE;
        emit record->changed();
    }

    // A copy is walked because dropRecord() erases from the map.
    const QList<r_record*> held = records.values();
    for (r_record* record : held) {
        const QUuid id = QUuid::fromString(record->uuid);
        if (remote.contains(id))
            continue;
        if (local.contains(id)) {
            record->state = LOCAL;
            emit record->changed();
            continue;
        }
        dropRecord(record);
        // The dropped record is not deleted, as other code may still point to it. With the point
        // as its parent it is destroyed along with the point at the latest.
        if (!record->parent())
            record->setParent(this);
    }

    blockSignals(wasBlocked);
    emit changed();
}

void r_point::setResultsSyncState(const QJsonObject& counts, bool sameServer)
{
    // The counts are keyed by the UUID without braces, while QUuid::toString() puts braces into
    // the uuid of a local point.
    const QString key = QUuid::fromString(uuid).toString(QUuid::WithoutBraces);
    QJsonObject state{{QLatin1String("same_server"), sameServer}};
    for (const QString& side : {QStringLiteral("local"), QStringLiteral("remote"), QStringLiteral("both")}) {
        const QString known = side + QStringLiteral("_known");
        const QString loading = side + QStringLiteral("_loading");
        state.insert(side, counts.value(side).toObject().value(key).toObject());
        state.insert(known, counts.value(known).toBool(false));
        state.insert(loading, counts.value(loading).toBool(false));
    }
    if (state == resultsState)
        return;
    resultsState = state;
    emit changed();
}

QVariant r_point::getResultsCountBySyncState(const QString& category, syncState state) const
{
    const char* side = sideName(state);
    if (!side)
        return QVariant();
    if (!resultsState.value(QLatin1String("same_server")).toBool(false))
        return tr("Unavailable");
    const QString name = QLatin1String(side);
    // Each side also waits for both_known: with local_known true and both_known false the answer
    // is still a text, not a number. Once both are known, a category without an entry counts as 0.
    if (resultsState.value(QLatin1String("both_known")).toBool(false) &&
        resultsState.value(name + QStringLiteral("_known")).toBool(false))
        return truncatedCount(resultsState.value(name).toObject().value(category).toDouble(0));
    return resultsState.value(QLatin1String("both_loading")).toBool(false) ? tr("Loading...")
                                                                           : tr("Unavailable");
}

} // namespace kvrd::data::sync
