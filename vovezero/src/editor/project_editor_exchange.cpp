// The device exchange of the project editor: mobile recorder folders among the
// volumes, route export, the record scan and the chained record import.

#include "vovezero/editor/project_editor.h"

#include "editor/device_exchange_jobs.h"
#include "editor/device_folder.h"
#include "editor/project_editor_nodes.h"

#include "vovezero/common/background_tasks.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTextCodec>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace vovezero::editor;
using namespace vovezero::exchange;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;
using kvrd::data::signalModels::devices_item;

namespace {

const QString noProjectText = QStringLiteral("Нет открытого проекта.");
const QString openingText = QStringLiteral("Дождитесь завершения открытия проекта.");
const QString cancellingText = QStringLiteral("Отмена получения данных…");
const QString deviceUnavailableText = QStringLiteral("Папка устройства недоступна.");
// Passed with the scan, copy and deletion jobs alike, so the steps of one exchange enter the pool
// with equal priority.
constexpr int exchangePriority = 10;

// Default source of volumes for deviceTargets. Volumes that are not ready, such as a card reader
// without a card, are dropped here, before anything tries to read a device description from them.
QStringList systemVolumeRoots()
{
    QStringList roots;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes) {
        if (volume.isValid() && volume.isReady())
            roots.append(volume.rootPath());
    }
    return roots;
}

// One step of the route walk: a point node inside a route (or itself a route
// starter) becomes a row once, when it measures with `device` under an object.
void appendMobileRoute(main_model_item* node, bool inRoute, const devices_item* device,
                       const points_model* points, QSet<QUuid>& seen, QVariantList& rows)
{
    // Any node that is not a point is treated as a branch: it yields no row itself and only passes
    // the walk on to its children.
    if (node->nodeType != kvrd::customTypes::point) {
        // The route flag is inherited, so one starter covers its whole subtree. If a group two
        // levels above a point is a starter, the point arrives with inRoute true although neither
        // it nor its object is marked.
        const bool childInRoute = inRoute || node->isRouteStarter;
        for (int row = 0; row < node->rowCount(); ++row) {
            if (main_model_item* child = treeNode(node->child(row, 0)))
                appendMobileRoute(child, childInRoute, device, points, seen, rows);
        }
        return;
    }
    if (!inRoute && !node->isRouteStarter)
        return;
    // The same point uuid can be met more than once in the tree, and the first accepted node wins.
    // The uuid is added only at the very end, so a node rejected below, for instance because its
    // parent is not an object, does not block a later one.
    if (seen.contains(node->uuid))
        return;
    // The tree node supplies only the uuid here; the label and the measuring device come from the
    // points model. A point that has no device selected, or that measures with another one, is
    // left out of the route.
    const points_item* point = points->getPointByUuid(node->uuid);
    if (!point || !point->getIsDeviceSelected() || !point->deviceItem ||
        point->deviceItem->uuid != device->uuid)
        return;
    main_model_item* object = treeNode(node->QStandardItem::parent());
    if (!object || object->nodeType != kvrd::customTypes::object)
        return;

    // Climbs from the object's parent to the top and prepends each name, so the list reads from
    // the outermost group inwards.
    QStringList groups;
    for (main_model_item* up = treeNode(object->QStandardItem::parent()); up;
         up = treeNode(up->QStandardItem::parent()))
        groups.prepend(cleanRouteNodeName(up->text()));
    // The outermost group is left out of the route. With groups "Завод", "КС 1", "Цех 2" this
    // removes "Завод", the next check removes "КС 1", and "Цех 2" remains.
    if (!groups.isEmpty())
        groups.removeFirst();
    // Looks only at the group that is now first, and the prefix includes the space, so a group
    // named just "КС" stays. A matching name deeper in the path stays too.
    if (!groups.isEmpty() && groups.first().startsWith(QStringLiteral("КС "), Qt::CaseInsensitive))
        groups.removeFirst();

    const QString objectName = cleanRouteNodeName(object->text());
    // Four fields separated by semicolons: groups joined by spaces, object, label, uuid in braces.
    // For example "Цех 2;Насос;Т1;{…}" and a CRLF. The label is cleaned for this line only; the
    // row's own label entry keeps the text as stored.
    const QString line = groups.join(u' ') + u';' + objectName + u';' + cleanRouteValue(point->label) + u';' +
                         point->uuid.toString(QUuid::WithBraces) + QStringLiteral("\r\n");
    // The order is taken before the append, so the first row gets 1. The uuid has no braces here
    // but has them in csvLine; exportMobileRoute compares parsed QUuid values, so the notation
    // does not matter there.
    rows.append(
        QVariantMap{{QStringLiteral("uuid"), point->uuid.toString(QUuid::WithoutBraces)},
                    {QStringLiteral("label"), point->label},
                    {QStringLiteral("path"), (groups + QStringList{objectName}).join(QStringLiteral(" / "))},
                    {QStringLiteral("order"), qint64(rows.size() + 1)},
                    {QStringLiteral("csvLine"), line}});
    seen.insert(node->uuid);
}

// The route text in Windows-1251, or UTF-8 without that code page.
QByteArray encodeRoute(const QString& text)
{
    // codecForName returns null when Qt has no such codec, which is what leads to the UTF-8
    // fallback.
    if (QTextCodec* codec = QTextCodec::codecForName("Windows-1251"))
        return codec->fromUnicode(text);
    return text.toUtf8();
}

} // namespace

QVariantList ProjectEditor::deviceTargets() const
{
    // A volume source set on the editor replaces the mounted volumes of the system entirely; the
    // two lists are not merged.
    const QStringList roots = m_volumeRoots ? m_volumeRoots() : systemVolumeRoots();
    QVariantList targets;
    QStringList seen;
    for (const QString& volume : roots) {
        // Cleaning makes spellings such as "/media/rec/" and "/media/rec" equal, so a volume
        // listed twice gives one target.
        const QString root = QDir::cleanPath(volume);
        if (seen.contains(root))
            continue;
        const QVariantMap target = readDeviceDescription(root);
        // An empty description means that the volume is not offered as a device. Its root is not
        // remembered in seen, which holds accepted roots only.
        if (target.isEmpty())
            continue;
        targets.append(target);
        seen.append(root);
    }
    return targets;
}

// Builds the route of one mobile device in tree order, one row per point. The result is empty when
// there is no project, a model is missing, the uuid is unknown or the device is not mobile, so a
// caller cannot tell these cases from a device without route points.
QVariantList ProjectEditor::mobileRoute(const QString& deviceUuid) const
{
    const kvrd::data::project* project = m_session->project();
    if (!project || !project->devicesModel || !project->pointsModel || !project->mainModel)
        return {};
    const devices_item* device = project->devicesModel->getItemByUuid(QUuid(deviceUuid));
    if (!device || !device->isMobile)
        return {};
    QVariantList rows;
    // Shared by the walks of all top-level nodes, so a point is listed once in the whole tree and
    // not once per branch.
    QSet<QUuid> seen;
    QStandardItem* root = project->mainModel->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row) {
        if (main_model_item* node = treeNode(root->child(row, 0)))
            appendMobileRoute(node, false, device, project->pointsModel, seen, rows);
    }
    return rows;
}

// Writes the chosen points of a device route as a CSV file, either into the routes folder of a
// device or to a file the user picked. The rows are rebuilt through mobileRoute at the time of
// export, so pointUuids only filters them and cannot add a point that is not in the route.
QVariantMap ProjectEditor::exportMobileRoute(const QString& deviceUuid, const QVariantList& pointUuids,
                                             const QUrl& destination, const QString& routeName,
                                             bool destinationIsDevice)
{
    if (!m_session->loaded())
        return response(false, noProjectText);
    if (m_session->opening())
        return response(false, openingText);
    const QVariantList rows = mobileRoute(deviceUuid);
    if (rows.isEmpty())
        return response(
            false, QStringLiteral("Для выбранного мобильного устройства нет точек в активных маршрутах."));
    // Strings that do not parse as a uuid become null and are dropped, so a list holding nothing
    // else ends in the same refusal as an empty one.
    QSet<QUuid> selected;
    for (const QVariant& value : pointUuids) {
        const QUuid uuid(value.toString());
        if (!uuid.isNull())
            selected.insert(uuid);
    }
    if (selected.isEmpty())
        return response(false, QStringLiteral("Выберите хотя бы одну точку маршрута."));
    QString text;
    int count = 0;
    // The loop runs over the route, not over the selection, so the file keeps tree order. If the
    // route is A, B, C and the caller passes C, A, the file holds A and then C.
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        if (selected.contains(QUuid(row.value(QStringLiteral("uuid")).toString()))) {
            text += row.value(QStringLiteral("csvLine")).toString();
            ++count;
        }
    }
    if (count == 0)
        return response(false, QStringLiteral("Выбранные точки не входят в маршрут устройства."));

    const QString csvSuffix = QStringLiteral(".csv");
    QString target;
    if (destinationIsDevice) {
        const QString root = localDirectory(destination);
        if (root.isEmpty() || !QFileInfo(root).isDir())
            return response(false, deviceUnavailableText);
        QString name = routeName;
        // Only the part after the last slash becomes the file name: "план/север " gives "север",
        // and then "север.csv". A name that ends in a slash comes out empty and is refused.
        name = name.mid(name.lastIndexOf(u'/') + 1).trimmed();
        if (name.isEmpty())
            return response(false, QStringLiteral("Введите имя маршрута."));
        if (!name.endsWith(csvSuffix, Qt::CaseInsensitive))
            name += csvSuffix;
        const QString routes = root + QStringLiteral("/routes");
        // mkpath also succeeds when the folder already exists, so exporting a second route to the
        // same device works.
        if (!QDir().mkpath(routes) || !QFileInfo(routes).isDir())
            return response(false, QStringLiteral("Не удалось создать папку routes на устройстве."));
        target = routes + u'/' + name;
    } else {
        target = destination.toLocalFile();
        if (target.isEmpty())
            return response(false, QStringLiteral("Выберите файл для экспорта."));
        // The suffix is compared without case, so "route.CSV" stays as it is while "route.txt"
        // becomes "route.txt.csv".
        if (!target.endsWith(csvSuffix, Qt::CaseInsensitive))
            target += csvSuffix;
    }

    const QByteArray bytes = encodeRoute(text);
    // QSaveFile writes to a temporary file and replaces the target only in commit. When a write
    // comes up short, the function returns without commit and a route already stored under that
    // name stays intact.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return response(false, QStringLiteral("Не удалось записать маршрут: %1").arg(file.errorString()));
    return response(
        true, QString(),
        {{QStringLiteral("path"), QDir::toNativeSeparators(target)}, {QStringLiteral("count"), count}});
}

namespace {

// The point entries of a scan, in the point model's label order.
QVariantList pointEntries(const points_model* points)
{
    // The entries are plain values with no pointers into the model, so startExchange can hand them
    // to a background job.
    QVariantList entries;
    if (!points)
        return entries;
    for (int row = 0; row < points->rowCount(); ++row) {
        const points_item* point = points->getPointByRow(row);
        if (!point)
            continue;
        QStringList names;
        // A point without a records model still gets an entry, with an empty list of names.
        if (point->recordsModel) {
            for (const records_item* record : point->recordsModel->items())
                names.append(record->recordFileName);
        }
        entries.append(QVariantMap{{QStringLiteral("uuid"), point->uuid.toString(QUuid::WithBraces)},
                                   {QStringLiteral("label"), point->label},
                                   {QStringLiteral("names"), names}});
    }
    return entries;
}

// The recordings live beside the project file: "/data/plant.prj" gives "/data/records". Both
// import paths add a subfolder named by the point uuid in braces.
QString projectRecordsFolder(const QString& projectFile)
{
    return QFileInfo(projectFile).absolutePath() + QStringLiteral("/records");
}

} // namespace

// Overall progress from 0 to 1: finished queue entries plus the fraction of the running job,
// divided by the queue length. With 4 entries, 1 processed and the job at 50 percent, this gives
// 1.5 / 4 = 0.375. During the scan the queue is still empty, so the value stays 0.
double ProjectEditor::exchangeProgress() const
{
    const auto total = m_exchange.queue.size();
    if (total == 0)
        return 0.0;
    double fraction = 0.0;
    if (const BackgroundTasks* tasks = m_tasks; tasks && !m_exchange.jobId.isEmpty()) {
        // The job is looked up by id in the pool's list. If it is not listed, the fraction stays 0
        // and only processed entries count. While a deletion job runs, its record is not yet in
        // processed, so the fraction is that of the deletion.
        const QVariantList jobs = tasks->tasks();
        for (const QVariant& job : jobs) {
            const QVariantMap entry = job.toMap();
            if (entry.value(QStringLiteral("id")).toString() == m_exchange.jobId) {
                fraction = std::clamp(entry.value(QStringLiteral("progress")).toInt(), 0, 100) / 100.0;
                break;
            }
        }
    }
    return std::min(1.0, (m_exchange.processed + fraction) / double(total));
}

bool ProjectEditor::startDeviceScan(const QUrl& deviceRoot)
{
    return startExchange(deviceRoot, false, false);
}

bool ProjectEditor::startDeviceImport(const QUrl& deviceRoot, bool deleteImported)
{
    return startExchange(deviceRoot, true, deleteImported);
}

// Starts the asynchronous chain. The scan job answers to finishDeviceScan; for an import,
// importNextDeviceRecord then submits one copy job at a time, finishDeviceRecord adds the record
// to the model and may submit a deletion, and finishDeviceExchange reports the totals. All steps
// share m_exchange, and one job at most is pending because each step is started by the answer to
// the one before.
bool ProjectEditor::startExchange(const QUrl& deviceRoot, bool import, bool deleteImported)
{
    const QString refusal = editable();
    if (!refusal.isEmpty()) {
        // The refusal goes out through the signal of the requested operation, so a listener for
        // imports hears about it as well as the caller that gets false.
        if (import)
            emit deviceImportFinished(response(false, refusal));
        else
            emit deviceScanFinished(response(false, refusal));
        return false;
    }
    BackgroundTasks* tasks = m_tasks;
    const QVariantList points = pointEntries(m_session->project()->pointsModel);
    // Clears the counters, queue, warnings and cancel flag of the previous run, so
    // finishDeviceExchange reports this run only.
    m_exchange = ExchangeState{};
    // Pins the exchange to the project open now. Later steps compare this path with the session's,
    // so records are not added to another project opened in the meantime.
    m_exchange.projectPath = m_session->filePath();
    m_exchange.busy = true;
    m_exchange.deleteImported = deleteImported;
    m_exchange.status = QStringLiteral("Поиск новых записей на устройстве…");
    emit exchangeProgressChanged();

    const QString root = localDirectory(deviceRoot);
    // The editor may be destroyed before the pool answers; the guarded pointer is then null and
    // the reply is dropped.
    QPointer<ProjectEditor> self(this);
    m_exchange.jobId = tasks ? tasks->submit(
                                   QStringLiteral("Поиск записей устройства"),
                                   [root, points](const BackgroundTasks::CancelFlag& cancel,
                                                  const BackgroundTasks::Progress& progress) {
                                       return scanDeviceFolder(root, points, cancel, progress);
                                   },
                                   [self, import](const BackgroundTasks::Result& reply) {
                                       if (self)
                                           self->finishDeviceScan(reply, import);
                                   },
                                   exchangePriority)
                             : QString();
    if (m_exchange.jobId.isEmpty()) {
        // The pool is shut down: nothing will answer, so the exchange ends here.
        m_exchange.busy = false;
        emit exchangeProgressChanged();
        return false;
    }
    return true;
}

// Receives the scan result. Only a successful scan that was not cancelled and still belongs to the
// open project fills the queue; in the other cases the exchange ends here.
void ProjectEditor::finishDeviceScan(const QVariantMap& reply, bool import)
{
    m_exchange.jobId.clear();
    const bool success = reply.value(QStringLiteral("success")).toBool();
    const bool sameProject = m_session->filePath() == m_exchange.projectPath;
    if (success && !m_exchange.cancelRequested && sameProject) {
        // The queue is fixed from here on and processed serves as the index into it. Duplicates
        // start from the scan's number, and finishDeviceRecord adds those it finds later.
        m_exchange.queue = reply.value(QStringLiteral("files")).toList();
        m_exchange.duplicates = reply.value(QStringLiteral("duplicates")).toInt();
        emit deviceScanFinished(reply);
        if (import) {
            // Returning to the event loop first lets this callback finish before the next job is
            // submitted. The exchange stays busy across the gap.
            QTimer::singleShot(0, this, &ProjectEditor::importNextDeviceRecord);
            return;
        }
        m_exchange.busy = false;
        m_exchange.status = QStringLiteral("Найдено новых записей: %1").arg(m_exchange.queue.size());
        emit exchangeProgressChanged();
        return;
    }
    m_exchange.busy = false;
    emit exchangeProgressChanged();
    // A plain scan passes the reply on unchanged, even when it was cancelled or the project has
    // changed; only an import needs the cases below told apart.
    if (!import) {
        emit deviceScanFinished(reply);
        return;
    }
    // A scan that succeeded for a project that is no longer open imported nothing:
    // it ends as cancelled.
    if (m_exchange.cancelRequested || reply.value(QStringLiteral("cancelled")).toBool() || success)
        emit deviceImportFinished(
            response(true, QString(), {{QStringLiteral("cancelled"), true}, {QStringLiteral("count"), 0}}));
    else
        emit deviceImportFinished(reply);
}

// Only requests the end: the flag is set, the running job is told to stop, and the exchange stays
// busy. The chain ends when the job answers or when importNextDeviceRecord sees the flag, which
// covers a cancel that falls between two jobs.
void ProjectEditor::cancelDeviceExchange()
{
    if (!m_exchange.busy)
        return;
    ++m_cancelCount;
    m_exchange.cancelRequested = true;
    m_exchange.status = cancellingText;
    if (BackgroundTasks* tasks = m_tasks; tasks && !m_exchange.jobId.isEmpty())
        tasks->cancel(m_exchange.jobId);
    emit exchangeProgressChanged();
}

// Takes the next queue entry and submits its copy job, or closes the exchange when the queue is
// used up, a cancel was requested, the pool is gone or another project is open.
void ProjectEditor::importNextDeviceRecord()
{
    if (!m_exchange.busy)
        return;
    BackgroundTasks* tasks = m_tasks;
    if (!tasks || m_exchange.cancelRequested || m_exchange.processed >= m_exchange.queue.size() ||
        m_session->filePath() != m_exchange.projectPath) {
        finishDeviceExchange();
        return;
    }
    const QVariantMap entry = m_exchange.queue.at(m_exchange.processed).toMap();
    // Parsing the uuid and printing it again gives the folder name its braces, whichever notation
    // the entry uses.
    const QString targetDir =
        projectRecordsFolder(m_exchange.projectPath) + u'/' +
        QUuid(entry.value(QStringLiteral("pointUuid")).toString()).toString(QUuid::WithBraces);
    m_exchange.status = QStringLiteral("Получение %1 из %2: %3")
                            .arg(m_exchange.processed + 1)
                            .arg(m_exchange.queue.size())
                            .arg(entry.value(QStringLiteral("fileName")).toString());
    emit exchangeProgressChanged();
    // The job and its callback hold copies of the entry and the folder, so they do not depend on
    // m_exchange while the copy runs.
    QPointer<ProjectEditor> self(this);
    m_exchange.jobId = tasks->submit(
        m_exchange.status,
        [entry, targetDir](const BackgroundTasks::CancelFlag& cancel,
                           const BackgroundTasks::Progress& progress) {
            return importDeviceRecord(entry, targetDir, cancel, progress);
        },
        [self, entry](const BackgroundTasks::Result& reply) {
            if (self)
                self->finishDeviceRecord(entry, reply);
        },
        exchangePriority);
    // An empty id means that no callback will come, so the chain has to be closed here or the
    // exchange would stay busy.
    if (m_exchange.jobId.isEmpty())
        finishDeviceExchange();
}

// Books the result of one copy job and moves the chain on. The copy lies in the project folder by
// now, but the record counts as imported only once the point's model holds it.
void ProjectEditor::finishDeviceRecord(const QVariantMap& entry, const QVariantMap& reply)
{
    m_exchange.jobId.clear();
    // A cancel wins over the reply: a copy that finished just after the request is not added to
    // the model. A job cancelled from the pool itself sets the flag too, so the final report says
    // cancelled.
    if (m_exchange.cancelRequested || reply.value(QStringLiteral("cancelled")).toBool()) {
        m_exchange.cancelRequested = true;
        finishDeviceExchange();
        return;
    }
    // One failed file does not stop the import; its error is kept for the final report and the
    // next entry follows.
    if (!reply.value(QStringLiteral("success")).toBool()) {
        ++m_exchange.failed;
        m_exchange.warnings.append(reply.value(QStringLiteral("error")).toString());
    } else if (m_session->filePath() == m_exchange.projectPath && m_session->project()) {
        const QString pointUuid = entry.value(QStringLiteral("pointUuid")).toString();
        const QString fileName = entry.value(QStringLiteral("fileName")).toString();
        points_item* point = m_session->project()->pointsModel
                                 ? m_session->project()->pointsModel->getPointByUuid(pointUuid)
                                 : nullptr;
        if (!point || !point->recordsModel) {
            ++m_exchange.failed;
        } else if (point->recordsModel->getRecordByFilename(fileName)) {
            // The name was free during the scan but is taken now, for instance because the queue
            // held the same file name twice for one point.
            ++m_exchange.duplicates;
        } else {
            const std::unique_ptr<records_item> record(
                new records_item(QJsonObject::fromVariantMap(reply.value(QStringLiteral("record")).toMap())));
            point->recordsModel->addItem(record.get());
            // The model is asked for the record after the insertion, and only a record found there
            // is counted, marks the project dirty and allows its source to be deleted.
            if (point->recordsModel->getRecordByUUID(record->uuid)) {
                ++m_exchange.imported;
                // A set, so a point that receives ten recordings is announced once at the end.
                m_exchange.touchedPoints.insert(QUuid(pointUuid).toString(QUuid::WithoutBraces));
                m_session->markDirty();
                // Deletion comes last, after the copy and the model entry exist. The modification
                // times reported by the copy job travel with the request to deleteDeviceRecord.
                if (m_exchange.deleteImported) {
                    const QString source = entry.value(QStringLiteral("sourcePath")).toString();
                    const QString target = reply.value(QStringLiteral("targetPath")).toString();
                    const qint64 sourceModified = reply.value(QStringLiteral("sourceModified")).toLongLong();
                    const qint64 infoModified = reply.value(QStringLiteral("infoModified")).toLongLong();
                    QPointer<ProjectEditor> self(this);
                    m_exchange.jobId = m_tasks->submit(
                        QStringLiteral("Завершение импорта"),
                        [source, target, sourceModified, infoModified](
                            const BackgroundTasks::CancelFlag& cancel, const BackgroundTasks::Progress&) {
                            return deleteDeviceRecord(source, target, sourceModified, infoModified, cancel);
                        },
                        [self](const BackgroundTasks::Result& deletion) {
                            if (self)
                                self->finishDeviceDeletion(deletion);
                        },
                        exchangePriority);
                    // With a deletion pending, finishDeviceDeletion advances the queue. Falling
                    // through as well would count the entry twice and skip the next one.
                    if (!m_exchange.jobId.isEmpty())
                        return;
                }
            } else {
                ++m_exchange.failed;
                m_exchange.warnings.append(QStringLiteral("Запись не сохранена в базе: %1").arg(fileName));
            }
        }
    }
    ++m_exchange.processed;
    QTimer::singleShot(0, this, &ProjectEditor::importNextDeviceRecord);
}

// Completes an entry whose source was to be deleted. The record is already in the project, so a
// failed deletion adds a warning and leaves the imported and failed counts alone.
void ProjectEditor::finishDeviceDeletion(const QVariantMap& reply)
{
    const bool cancelled = reply.value(QStringLiteral("cancelled")).toBool();
    if (cancelled)
        m_exchange.cancelRequested = true;
    m_exchange.deleted += reply.value(QStringLiteral("deleted")).toInt();
    if (!reply.value(QStringLiteral("success")).toBool() && !cancelled)
        m_exchange.warnings.append(reply.value(QStringLiteral("error")).toString());
    ++m_exchange.processed;
    m_exchange.jobId.clear();
    QTimer::singleShot(0, this, &ProjectEditor::importNextDeviceRecord);
}

// The single exit of a running import, whether it completed, was cancelled or could not go on. The
// exchange is marked idle before the signals go out, so their handlers see it as ended.
void ProjectEditor::finishDeviceExchange()
{
    m_exchange.busy = false;
    m_exchange.jobId.clear();
    m_exchange.status = m_exchange.cancelRequested
                            ? QStringLiteral("Получение отменено. Уже полученные записи сохранены.")
                            : QStringLiteral("Получено записей: %1 из %2")
                                  .arg(m_exchange.imported)
                                  .arg(m_exchange.queue.size());
    emit exchangeProgressChanged();
    // Listeners are told only if the project that received the records is still the open one.
    if (m_session->filePath() == m_exchange.projectPath && m_exchange.imported != 0) {
        m_session->notifyProjectChanged();
        QStringList touched(m_exchange.touchedPoints.begin(), m_exchange.touchedPoints.end());
        // QSet has no defined order; sorting makes the notifications come in the same order for
        // the same points.
        touched.sort();
        for (const QString& uuid : std::as_const(touched))
            m_session->notifyRecordCollectionChanged(uuid);
    }
    // Partial success counts as success: 1 imported and 2 failed gives true, with the failures in
    // the warnings. Failures without any import give false, unless the exchange was cancelled.
    const bool success =
        m_exchange.failed == 0 || m_exchange.imported > 0 ? true : m_exchange.cancelRequested;
    const QString error =
        m_exchange.failed > 0 && m_exchange.imported == 0 ? m_exchange.warnings.join(u'\n') : QString();
    emit deviceImportFinished(response(success, error,
                                       {{QStringLiteral("count"), m_exchange.imported},
                                        {QStringLiteral("failed"), m_exchange.failed},
                                        {QStringLiteral("duplicates"), m_exchange.duplicates},
                                        {QStringLiteral("deleted"), m_exchange.deleted},
                                        {QStringLiteral("cancelled"), m_exchange.cancelRequested},
                                        {QStringLiteral("warnings"), m_exchange.warnings}}));
}

// Scans in the calling thread and returns the result directly, without the pool, m_exchange or the
// signals of startDeviceScan.
QVariantMap ProjectEditor::scanDeviceRecords(const QUrl& deviceRoot)
{
    const kvrd::data::project* project = m_session->project();
    if (!project)
        return response(false, noProjectText);
    const QString root = localDirectory(deviceRoot);
    BackgroundTasks::Result reply = scanDeviceFolder(root, pointEntries(project->pointsModel), {}, {}, true);
    // A folder can be scanned although it carries no device description. It then gets a substitute
    // target with an empty serial, so the caller has a label and a path to show.
    if (reply.value(QStringLiteral("success")).toBool() &&
        reply.value(QStringLiteral("target")).toMap().isEmpty())
        reply.insert(QStringLiteral("target"),
                     QVariantMap{{QStringLiteral("model"), QStringLiteral("Выбранная папка")},
                                 {QStringLiteral("serial"), QString()},
                                 {QStringLiteral("rootPath"), root},
                                 {QStringLiteral("url"), QUrl::fromLocalFile(root)},
                                 {QStringLiteral("label"), QDir::toNativeSeparators(root)}});
    return reply;
}

// The import in one blocking call: it scans, copies, adds and optionally deletes before it
// returns. A file that fails is counted and skipped, and the loop goes on with the rest.
QVariantMap ProjectEditor::importDeviceRecords(const QUrl& deviceRoot, bool deleteImported)
{
    if (const QString refusal = editable(); !refusal.isEmpty())
        return response(false, refusal);
    const QVariantMap scan = scanDeviceRecords(deviceRoot);
    if (!scan.value(QStringLiteral("success")).toBool())
        return scan;
    const QVariantList files = scan.value(QStringLiteral("files")).toList();
    if (files.isEmpty())
        return response(false, QStringLiteral("Новых записей для импорта нет."));
    const QString records = projectRecordsFolder(m_session->filePath());
    if (!QDir().mkpath(records))
        return response(false, QStringLiteral("Не удалось создать папку records проекта."));

    points_model* points = m_session->project()->pointsModel;
    int imported = 0, failed = 0, duplicates = 0, deleted = 0;
    QStringList warnings;
    QStringList touched;
    bool changing = false;
    for (const QVariant& value : files) {
        const QVariantMap file = value.toMap();
        points_item* point = points->getPointByUuid(file.value(QStringLiteral("pointUuid")).toString());
        if (!point || !point->recordsModel) {
            ++failed;
            continue;
        }
        const QString source = file.value(QStringLiteral("sourcePath")).toString();
        const QString fileName = QFileInfo(source).fileName();
        {
            // The inner block destroys the probe and its file before the copying starts. Reading
            // the source first keeps an invalid recording out of the project folder.
            QFile sourceFile(source);
            const records_item probe(&sourceFile);
            if (!probe.fileReadOk) {
                ++failed;
                warnings.append(QStringLiteral("Некорректная запись: %1").arg(fileName));
                continue;
            }
        }
        // The scan compared names with the model as it was then; records added by earlier passes
        // of this loop are caught here.
        if (point->recordsModel->getRecordByFilename(fileName)) {
            ++duplicates;
            continue;
        }
        const QString targetDir = records + u'/' + point->uuid.toString(QUuid::WithBraces);
        if (!QDir().mkpath(targetDir)) {
            ++failed;
            warnings.append(QStringLiteral("Не удалось создать папку точки %1.").arg(point->label));
            continue;
        }
        const QString target = targetDir + u'/' + fileName;
        QString error;
        // The sidecar name is the full file name plus this suffix: "rec.wav" goes with
        // "rec.wav.info".
        const QString info = QStringLiteral(".info");
        // An existing recording of that name is compared before the sidecar is written.
        const bool copied = QFileInfo::exists(target)
                                ? copyFileAtomically(source, target, &error) &&
                                      copyFileAtomically(source + info, target + info, &error)
                                : copyFileAtomically(source + info, target + info, &error) &&
                                      copyFileAtomically(source, target, &error);
        if (!copied) {
            ++failed;
            warnings.append(QStringLiteral("Не удалось скопировать %1: %2").arg(fileName, error));
            continue;
        }
        // The record is built from the copy, not from the source, so it also proves that the
        // copied file can be read.
        QFile copy(target);
        records_item record(&copy);
        if (!record.fileReadOk) {
            ++failed;
            warnings.append(QStringLiteral("Не удалось прочитать скопированную запись: %1").arg(fileName));
            continue;
        }
        record.recordType = kvrd::customTypes::localFile;
        record.tachoOptions->isTachoEnabled = true;
        record.tachoOptions->tachoState = kvrd::customTypes::fromInfo;
        // The change is opened only when the first record is ready to be added, so a run in which
        // every file fails leaves no change behind. One change then spans the whole batch.
        if (!changing) {
            beginChange();
            changing = true;
        }
        point->recordsModel->addItem(&record);
        const QString bare = point->uuid.toString(QUuid::WithoutBraces);
        if (!touched.contains(bare))
            touched.append(bare);
        ++imported;

        // When the chosen folder is the project's own, source and target can be the same file, and
        // deleting the source would destroy the imported recording.
        if (deleteImported && !sameFile(source, target)) {
            const bool wavExists = QFileInfo::exists(source);
            const bool infoExists = QFileInfo::exists(source + info);
            // A file that was already absent counts as gone, so a recording without a sidecar is
            // still counted as deleted. The results are kept apart so that a failure on one file
            // does not prevent the attempt on the other.
            const bool wavGone = !wavExists || QFile::remove(source);
            const bool infoGone = !infoExists || QFile::remove(source + info);
            if (wavGone && infoGone)
                ++deleted;
            else
                warnings.append(QStringLiteral("Не удалось удалить запись с устройства: %1").arg(fileName));
        }
    }
    if (changing) {
        // The change is closed before the points are announced, so listeners are called once the
        // batch is complete.
        endChange();
        for (const QString& uuid : std::as_const(touched))
            m_session->notifyRecordCollectionChanged(uuid);
    }
    if (imported > 0)
        return response(true, QString(),
                        {{QStringLiteral("count"), imported},
                         {QStringLiteral("failed"), failed},
                         {QStringLiteral("duplicates"), duplicates},
                         {QStringLiteral("deleted"), deleted},
                         {QStringLiteral("warnings"), warnings}});
    // Nothing was imported, so the collected warnings become the error text. The general message
    // is used when there were only duplicates or missing points, since these add no warning.
    return response(
        false, warnings.isEmpty() ? QStringLiteral("Не удалось импортировать записи.") : warnings.join(u'\n'),
        {{QStringLiteral("failed"), failed}, {QStringLiteral("duplicates"), duplicates}});
}
