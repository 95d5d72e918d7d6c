/*
 * Holds the sync records of a whole project and answers whether anything differs from the server.
 * refresh() deletes the held records and makes new ones from the models and the two file folders;
 * the methods that take the server's lists then merge them into the same maps. They have to run
 * after refresh(), which would discard what they brought. The maps own their records, so dropping
 * a filed record or clearing the maps deletes it.
 */
#include "kvrd/data/sync/r_project.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "sync_record_support.h"

#include <QDir>
#include <QDirIterator>
#include <QUuid>

#include <algorithm>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

const QString scriptsLocation = QStringLiteral("scripts");
const QString daemonConfigsLocation = QStringLiteral("daemonConfigs");

// The server's points or devices into a map of their records: a temporary
// REMOTE record is made of each element for its key, then either handed over
// to the record of that key or filed under it.
template <typename Record>
void merge(kvrd::data::project* project, QMap<QString, Record*>& map, const QJsonArray& list)
{
    for (const QJsonValue& element : list) {
        auto* incoming = new Record(project, element);
        // The held record keeps its address, so pointers to it survive a merge. If a list names
        // one UUID twice, the second element goes to the record made from the first.
        if (Record* held = map.value(incoming->uuid, nullptr)) {
            held->setRemoteData(element);
            delete incoming;
            continue;
        }
        incoming->state = REMOTE;
        emit incoming->changed();
        map.insert(incoming->uuid, incoming);
    }
}

// Deletes every record of the map and empties it.
template <typename Record>
void deleteAll(QMap<QString, Record*>& map)
{
    const QList<Record*> held = map.values();
    // The map is emptied before the deletes, so anything that runs during a record's destruction
    // finds no pointer to a deleted one.
    map.clear();
    qDeleteAll(held);
}

// Takes the record out of the map when it is filed under the key, then
// deletes it. A different record under the key stays filed.
template <typename Record>
void dropFrom(QMap<QString, Record*>& map, const QString& key, Record* record)
{
    const auto it = map.find(key);
    if (it != map.end() && it.value() == record)
        map.erase(it);
    // The delete comes last because key may refer to a field of this very record, as it does in
    // dropPoint().
    delete record;
}

template <typename Record>
bool anyOf(const QMap<QString, Record*>& map, std::initializer_list<syncState> states)
{
    for (const Record* record : map) {
        if (record && std::find(states.begin(), states.end(), record->state) != states.end())
            return true;
    }
    return false;
}

bool isIn(const r_base* record, std::initializer_list<syncState> states)
{
    return std::find(states.begin(), states.end(), record->state) != states.end();
}

} // namespace

r_project::r_project(kvrd::data::project* project, QObject* parent)
    : QObject(parent), projectUuid(project->projectUUID.toString()), project(project),
      objectStructure(new r_object_structure(project)), projectOptions(new r_project_options(project))
{
    support::debug(QStringLiteral("%1 [SYNC][r_project] created [ %2 ]").arg(support::now(), projectUuid));
    // refresh() starts with clear(), which uses objectStructure and projectOptions, so both have
    // to exist by now.
    refresh();
}

r_project::~r_project()
{
    support::debug(QStringLiteral("%1 [SYNC][r_project] deleted [ %2 ]").arg(support::now(), projectUuid));
    // clear() also empties the two single records, so they can be deleted only after it.
    clear();
    delete objectStructure;
    delete projectOptions;
}

QString r_project::root() const
{
    // configDir wins when it is set. Callers append the location's name directly, so either
    // directory has to end with a slash: "/p/" leads to "/p/scripts/".
    return project->configDir.isEmpty() ? project->projectDir : project->configDir;
}

void r_project::refresh()
{
    clear();

    // The points in the order of their UUIDs, as the points model files them.
    QMap<QUuid, kvrd::data::pointModels::points_item*> byUuid;
    // QMap sorts by key, so the order of the rows does not matter. Of two points with one UUID the
    // last row wins, since insert() replaces the value.
    if (project->pointsModel) {
        for (int row = 0; row < project->pointsModel->rowCount(); ++row) {
            kvrd::data::pointModels::points_item* point = project->pointsModel->getPointByRow(row);
            if (point)
                byUuid.insert(point->uuid, point);
        }
    }
    for (kvrd::data::pointModels::points_item* point : std::as_const(byUuid)) {
        auto* record = new r_point(project, point);
        if (points.contains(record->uuid))
            delete record;
        else
            points.insert(record->uuid, record);
    }

    if (project->devicesModel) {
        for (kvrd::data::signalModels::devices_item* device : project->devicesModel->items()) {
            auto* record = new r_device(project, device);
            if (devices.contains(record->uuid))
                delete record;
            else
                devices.insert(record->uuid, record);
        }
    }

    addFiles(scriptsLocation, scripts);
    addFiles(daemonConfigsLocation, daemonConfigs);

    // clear() emptied these two but kept the objects, so they are refilled here instead of being
    // made again.
    objectStructure->refresh();
    projectOptions->refresh();
}

void r_project::addFiles(const QString& location, QMap<QString, r_file*>& map)
{
    const QString folder = root() + location + QLatin1Char('/');
    // The path relative to the folder, such as "lib/a.py", is both the map key and the record's
    // file name, by which setFilesSyncState() finds it again.
    for (const QString& path : _listFilesRecursively(folder))
        map.insert(path, new r_file(project, folder, path, location));
}

void r_project::clear()
{
    support::debug(QStringLiteral("%1 [SYNC][r_project] clear").arg(support::now()));
    deleteAll(points);
    deleteAll(devices);
    deleteAll(scripts);
    deleteAll(daemonConfigs);
    objectStructure->clear();
    projectOptions->clear();
}

void r_project::setPointsSyncState(const QJsonArray& list)
{
    merge(project, points, list);
}

void r_project::setDevicesSyncState(const QJsonArray& list)
{
    merge(project, devices, list);
}

QMap<QString, r_file*>* r_project::filesOf(const QString& location)
{
    if (location == scriptsLocation)
        return &scripts;
    if (location == daemonConfigsLocation)
        return &daemonConfigs;
    return nullptr;
}

void r_project::setFilesSyncState(const QJsonArray& list)
{
    for (const QJsonValue& element : list) {
        const QJsonValue location = element[QLatin1String("location")];
        // An element whose location is not a string, or names neither of the two folders, is
        // skipped.
        QMap<QString, r_file*>* map = location.isString() ? filesOf(location.toString()) : nullptr;
        if (!map)
            continue;
        auto* incoming = new r_file(project, root() + location.toString() + QLatin1Char('/'), element);
        if (r_file* held = map->value(incoming->fileName, nullptr)) {
            held->setRemoteData(element);
            delete incoming;
            continue;
        }
        map->insert(incoming->fileName, incoming);
    }
}

// Deletes the point even when it is not filed under its UUID, so the caller's pointer must not be
// used afterwards.
void r_project::dropPoint(r_point* point)
{
    if (point)
        dropFrom(points, point->uuid, point);
}

void r_project::dropDevice(r_device* device)
{
    if (device)
        dropFrom(devices, device->uuid, device);
}

void r_project::dropFile(r_file* file)
{
    if (!file)
        return;
    // A file whose location matches neither folder has no map here and is not deleted.
    if (QMap<QString, r_file*>* map = filesOf(file->location))
        dropFrom(*map, file->fileName, file);
}

r_file* r_project::getFileByNameLocation(const QString& location, const QString& fileName) const
{
    if (location == scriptsLocation)
        return scripts.value(fileName, nullptr);
    if (location == daemonConfigsLocation)
        return daemonConfigs.value(fileName, nullptr);
    return nullptr;
}

bool r_project::anyIn(std::initializer_list<syncState> states, bool withOptions) const
{
    return anyOf(devices, states) || anyOf(points, states) || anyOf(scripts, states) ||
           anyOf(daemonConfigs, states) || isIn(objectStructure, states) ||
           (withOptions && isIn(projectOptions, states));
}

bool r_project::hasNewLocalItems() const
{
    // NOT_EQ counts as new on both sides, so a single differing script makes this and
    // hasNewRemoteItems() true together.
    return anyIn({LOCAL, NOT_EQ}, true);
}

bool r_project::hasNewRemoteItems() const
{
    return anyIn({REMOTE, NOT_EQ}, true);
}

bool r_project::hasRemoteItems() const
{
    // The project options are left out, so they alone do not make the server count as having
    // items.
    return anyIn({REMOTE, BOTH, NOT_EQ}, false);
}

QStringList r_project::_listFilesRecursively(const QString& folder)
{
    // A folder that does not exist gives an empty list. The paths come in the order the walk finds
    // them; the maps they go into sort them.
    QStringList files;
    const QDir base(folder);
    if (!base.exists())
        return files;
    // Without QDir::Hidden the walk neither lists hidden files nor enters
    // hidden folders; without FollowSymlinks it does not enter linked ones.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    return files;
}

} // namespace kvrd::data::sync
