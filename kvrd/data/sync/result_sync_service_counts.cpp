// Inventory comparison and the result counts that the services of one
// project publish on the project object.
#include <kvrd/data/sync/result_sync_service.h>

#include "result_sync_inventory.h"

#include <kvrd/data/project.h>

#include <QVariant>

namespace kvrd::data::sync {

namespace {

const char* const revision_property = "kvrdResultCountsRevision";
const char* const counts_property = "kvrdResultCounts";
const char* const refresh_property = "kvrdResultInventoryRefresh";
const char* const ready_property = "kvrdResultInventoryReady";
const char* const sides[] = {"local", "remote", "both"};

// A project without the property yields an invalid QVariant, which converts to 0. The first
// revision taken is therefore 1, and 0 stays free to mean that no counts were begun.
quint64 revisionOf(const QObject* project)
{
    return project->property(revision_property).toULongLong();
}

} // namespace

// Takes the next revision and marks all sides unknown, which makes this service the current
// publisher. If it took 5 and another service of the project then takes 6, whatever this one
// publishes under 5 is dropped by _publishCounts(). With loading false no comparison is under way,
// so a refresh is requested instead.
void result_sync_service::_beginCounts(bool loading)
{
    if (!_project)
        return;
    _countsRevision = revisionOf(_project) + 1;
    _project->setProperty(revision_property, QVariant::fromValue<quint64>(_countsRevision));
    _localInventory = QJsonArray();
    _remoteInventory = QJsonArray();
    _counts = QJsonObject{{QLatin1String("server_url"), _server.toString()}};
    for (const char* side : sides) {
        _counts.insert(QLatin1String(side) + QLatin1String("_known"), false);
        _counts.insert(QLatin1String(side) + QLatin1String("_loading"), loading);
    }
    // The new revision must already stand on the project here, or the check in _publishCounts()
    // would refuse this object.
    _publishCounts();
    if (!loading)
        _requestCountsRefresh();
}

void result_sync_service::_publishCounts()
{
    if (_project && _countsRevision != 0 && revisionOf(_project) == _countsRevision)
        _project->setProperty(counts_property, QVariant(_counts));
}

// The request is a property change: the revision inside rises by one, so the object differs from
// the previous one even for the same server. A missing property reads as 0 and gives 1. A
// counts-only service returns early, otherwise its own _beginCounts(false) would raise new
// requests.
void result_sync_service::_requestCountsRefresh()
{
    if (_countsOnly || !_project)
        return;
    const QJsonObject previous = _project->property(refresh_property).toJsonObject();
    _project->setProperty(refresh_property,
                          QVariant(QJsonObject{{QLatin1String("server_url"), _server.toString()},
                                               {QLatin1String("revision"),
                                                previous.value(QLatin1String("revision")).toInteger() + 1}}));
}

// Both inventories must be complete before this runs, because all three sides are declared known
// from them.
void result_sync_service::_compareInventory()
{
    const result_sync_inventory::comparison outcome =
        result_sync_inventory::compare(_localInventory, _remoteInventory);
    _counts.insert(QLatin1String("local"), outcome.local);
    _counts.insert(QLatin1String("remote"), outcome.remote);
    _counts.insert(QLatin1String("both"), outcome.both);
    _counts.insert(QLatin1String("inventory"), outcome.inventory);
    for (const char* side : sides) {
        _counts.insert(QLatin1String(side) + QLatin1String("_known"), true);
        _counts.insert(QLatin1String(side) + QLatin1String("_loading"), false);
    }
    _publishCounts();
    // A counts-only service has no listings to label. It announces the finished revision, unless
    // another service has taken a newer one meanwhile.
    if (_countsOnly) {
        if (_project && revisionOf(_project) == _countsRevision)
            _project->setProperty(
                ready_property,
                QVariant(QJsonObject{{QLatin1String("server_url"), _server.toString()},
                                     {QLatin1String("revision"), QString::number(_countsRevision)}}));
        return;
    }
    for (qsizetype i = 0; i < _localResults.size(); ++i) {
        QJsonObject row = _localResults[i].toObject();
        const QByteArray key = result_sync_inventory::comparisonKey(row);
        const auto found = outcome.localKeys.constFind(result_sync_inventory::localIdentity(row));
        // A row counts as "both" when its own key equals the one matched for its identity. A row
        // that changed between the inventory and the listing has another key and stays "local".
        const bool both = !key.isEmpty() && found != outcome.localKeys.cend() && *found == key;
        row.insert(QLatin1String("sync_state"), both ? QLatin1String("both") : QLatin1String("local"));
        // toObject() returned a copy, so the labelled row has to be written back.
        _localResults[i] = row;
    }
    for (qsizetype i = 0; i < _remoteResults.size(); ++i) {
        QJsonObject row = _remoteResults[i].toObject();
        const QByteArray key = result_sync_inventory::comparisonKey(row);
        const auto found = outcome.remoteKeys.constFind(row.value(QLatin1String("result_uuid")).toString());
        const bool both = !key.isEmpty() && found != outcome.remoteKeys.cend() && *found == key;
        row.insert(QLatin1String("sync_state"), both ? QLatin1String("both") : QLatin1String("remote"));
        _remoteResults[i] = row;
    }
    emit listingsReady(_localResults, _remoteResults);
}

} // namespace kvrd::data::sync
