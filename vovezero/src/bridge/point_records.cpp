/*
 * Reads, edits, rereads, rescans and deletes the recordings of a project's points, keeping the
 * database row, the in-memory model and the WAV with its .info sidecar in step. A reference map or
 * a point uuid names the target, which is looked up anew in the open project and not kept between
 * calls. The operations that change data refuse to run during an exchange and report failure as a
 * map with success=false and an error text. An edit writes the row before the sidecar. Deleting
 * one recording removes its files before the row, while deleting them all starts with the rows.
 */
#include "bridge/point_records.h"

#include "bridge/record_files.h"
#include "bridge/record_import.h"
#include "bridge/record_metadata.h"

#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>
#include <kvrd/storage/local_storage.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>

#include <memory>

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;

namespace {

Q_LOGGING_CATEGORY(lcRecords, "vovezero.records")

const QString exchangeBusyText = QStringLiteral("Сначала завершите или отмените получение данных.");
const QString noProjectText = QStringLiteral("Проект не открыт.");
const QString notFoundText = QStringLiteral("Запись больше не найдена в проекте.");
const QString noPointText = QStringLiteral("Выберите точку.");

QVariantMap failure(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

QVariantMap success()
{
    return {{QStringLiteral("success"), true}};
}

// Decides whether the files go with the row: the deletions below remove files only for localFile
// recordings, and another kind loses just its row and results.
bool isLocal(const records_item& record)
{
    return record.recordType == kvrd::customTypes::localFile;
}

// Whether both files of a local recording may be removed or written.
bool mayTouchFiles(const points_item& point, const records_item& record)
{
    // The sidecar name is the whole WAV name plus the suffix, so a.wav is checked together with
    // a.wav.info. One rejected name rules out both, so the pair is handled as a unit.
    return RecordFiles::mayTouchLocalFile(point, record, record.recordFileName) &&
           RecordFiles::mayTouchLocalFile(point, record, record.recordFileName + QStringLiteral(".info"));
}

void warnRejected(const records_item& record)
{
    // This only logs. The callers carry on with the database part, so a recording with a rejected
    // file name can still be edited or deleted.
    qCWarning(lcRecords).noquote() << "left the files of a recording alone: its stored file name"
                                   << record.recordFileName << "is not a plain name in the point's folder";
}

bool existsOrLink(const QString& path)
{
    // QFileInfo::exists() follows links and is false for a dangling one, so isSymLink() is asked
    // too. Otherwise a broken link would pass for an absent file and be left behind.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Path identity of a file for sets: canonical when it exists.
QString identityOf(const QString& path)
{
    // canonicalFilePath() returns an empty string for a missing file. Without the fallback,
    // missing files would share one empty key and removeAll() would treat them as the same file.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? RecordFiles::cleanAbsolute(path) : canonical;
}

QString databaseText(const QString& error)
{
    return QStringLiteral("Не удалось сохранить запись в базе проекта: %1").arg(error);
}

// The objects whose results of the point's recordings go with them.
QSet<QString> objectsHolding(kvrd::data::project& project, const QUuid& point)
{
    // Results are stored per object as well as per point, so a deletion must first learn which
    // objects to ask about. The set stays empty when the project has no main model.
    QSet<QString> objects;
    if (project.mainModel)
        RecordMetadata::collectPointObjectUuids(project.mainModel->invisibleRootItem(), point, objects);
    return objects;
}

} // namespace

bool PointRecords::exchangeBusy() const
{
    // Without an editor nothing counts as busy, and the operations go ahead.
    return m_editor && m_editor->exchangeBusy();
}

void PointRecords::refreshRecorder()
{
    if (m_recorder)
        m_recorder->refresh();
}

QVariantMap PointRecords::metadata(const QVariantMap& reference) const
{
    points_item* point = RecordMetadata::pointForReference(m_session.project(), reference);
    const records_item* record = RecordMetadata::recordForReference(point, reference);
    if (!record)
        return failure(notFoundText);
    return RecordMetadata::metadataMap(point, record);
}

QVariantMap PointRecords::update(const QVariantMap& reference, const QVariantMap& values)
{
    if (exchangeBusy())
        return failure(exchangeBusyText);
    kvrd::data::project* project = m_session.project();
    if (!project)
        return failure(noProjectText);
    points_item* point = RecordMetadata::pointForReference(project, reference);
    records_item* record = RecordMetadata::recordForReference(point, reference);
    if (!record)
        return failure(notFoundText);

    // Taken before applyValues() changes the live recording. The rollback below restores exactly
    // playerComment, isUseForDiagn, signalsModel and tachoOptions from it, so a field newly made
    // editable has to be restored there too.
    const QJsonObject before = record->getOptions();
    RecordMetadata::applyValues(record, values);
    point->recordsModel->markChanged();
    // The row first: a refused write puts the recording back and leaves the
    // sidecar as it was.
    QString error;
    // Missing storage counts as a refused write. The second operand is then not evaluated and
    // error stays empty, which is why the failure text falls back to noProjectText.
    if (!project->localStorage ||
        !project->localStorage->updateRecordChecked(point->uuid.toString(), record->uuid.toString(),
                                                    record->optionsText(), error)) {
        record->playerComment = before.value(QLatin1String("playerComment")).toString();
        record->isUseForDiagn = before.value(QLatin1String("isUseForDiagn")).toBool();
        record->signalsModel->jsonToModel(before.value(QLatin1String("signalsModel")).toArray());
        record->tachoOptions->fromJson(before.value(QLatin1String("tachoOptions")).toObject());
        // The model was already marked for the new values, so it is marked again once the old ones
        // are back.
        point->recordsModel->markChanged();
        return failure(databaseText(project->localStorage ? error : noProjectText));
    }

    // A local recording needs both file names to pass the check. For another kind the sidecar is
    // rewritten only when the WAV is present as a file, so an edit does not create a lone sidecar.
    if (isLocal(*record)) {
        if (mayTouchFiles(*point, *record))
            record->saveInfo();
        else
            warnRejected(*record);
    } else if (QFileInfo(RecordFiles::filePath(*record)).isFile()) {
        record->saveInfo();
    }

    // Announced last, so a listener that reads the recording back in response finds the change
    // already made.
    m_session.announceRecordChange(RecordMetadata::bare(point->uuid));
    return RecordMetadata::metadataMap(point, record);
}

QVariantMap PointRecords::reread(const QVariantMap& reference)
{
    if (exchangeBusy())
        return failure(exchangeBusyText);
    kvrd::data::project* project = m_session.project();
    points_item* point = RecordMetadata::pointForReference(project, reference);
    const records_item* record = RecordMetadata::recordForReference(point, reference);
    if (!record)
        return failure(notFoundText);

    // The files are read into a detached item, so a failed read leaves the stored recording
    // untouched. The item is built from a pointer to file and, being declared after it, is
    // destroyed before it.
    QFile file(RecordFiles::filePath(*record));
    const auto fresh = std::make_unique<records_item>(&file);
    if (!fresh->fileReadOk)
        return failure(QStringLiteral("Не удалось прочитать WAV или файл info."));
    QJsonObject json = fresh->getOptions();
    const QJsonObject stored = record->getOptions();
    // These five keys keep their stored values, so the row retains its identity, its location and
    // its isUseForDiagn flag whatever the fresh item holds. Other keys come from the fresh item:
    // playerComment is replaced, for example, while recordFileName is not.
    for (const char* key : {"uuid", "recordType", "recordPath", "recordFileName", "isUseForDiagn"})
        json.insert(QLatin1String(key), stored.value(QLatin1String(key)));

    // Copied so that the recording can be looked up again after refreshFromDB(); the old record
    // pointer is not used past that call.
    const QUuid uuid = record->uuid;
    QString error;
    if (!project->localStorage ||
        !project->localStorage->updateRecordChecked(point->uuid.toString(), uuid.toString(),
                                                    records_item::optionsText(json), error))
        return failure(databaseText(project->localStorage ? error : noProjectText));

    point->recordsModel->refreshFromDB();
    m_session.announceRecordChange(RecordMetadata::bare(point->uuid));
    const records_item* reloaded = point->recordsModel->getRecordByUUID(uuid);
    if (!reloaded)
        return failure(QStringLiteral("Запись обновлена, но не найдена в модели проекта."));
    return RecordMetadata::metadataMap(point, reloaded);
}

QVariantMap PointRecords::rescan(const QString& pointUuid)
{
    if (exchangeBusy())
        return failure(exchangeBusyText);
    kvrd::data::project* project = m_session.project();
    if (!project)
        return failure(noProjectText);
    points_item* point =
        RecordMetadata::pointForReference(project, {{QStringLiteral("pointUUID"), pointUuid}});
    if (!point)
        return failure(noPointText);

    auto* model = point->recordsModel;
    // Reloading first makes the known names match the rows in the database, so a file that already
    // has a row is not offered for import again.
    model->refreshFromDB();
    QSet<QString> known;
    for (const records_item* record : model->items())
        if (record)
            known.insert(record->recordFileName);

    QVariantList candidates;
    QSet<QString> scanned;
    // Both spellings of the uuid are searched: the braced one from QUuid::toString() and the one
    // from bare(). The scanned set keeps a folder from being read twice should the two paths
    // differ only in case or not at all.
    for (const QString& folder :
         {project->projectDir + QStringLiteral("records/") + point->uuid.toString(),
          project->projectDir + QStringLiteral("records/") + RecordMetadata::bare(point->uuid)}) {
        const QString key = QDir::cleanPath(folder).toCaseFolded();
        if (scanned.contains(key))
            continue;
        scanned.insert(key);
        // A file that matches both patterns is still listed once, and a missing folder simply
        // gives an empty list.
        const QFileInfoList files = QDir(folder).entryInfoList(
            {QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files, QDir::Name);
        // Names are compared without their folder and with exact case. With a.wav in the model,
        // a.wav is passed over in either folder, while b.wav becomes a candidate.
        for (const QFileInfo& info : files)
            if (!known.contains(info.fileName()))
                candidates << QUrl::fromLocalFile(info.absoluteFilePath());
    }

    int recovered = 0;
    // An import answer without a count is read as 0 recovered, and the rescan itself still counts
    // as successful.
    if (!candidates.isEmpty())
        recovered = RecordImport(m_session, m_editor, m_recorder)
                        .importFiles(pointUuid, candidates, true, {})
                        .value(QStringLiteral("count"), 0)
                        .toInt();
    // Sent even when nothing was recovered, because the reload above may already have changed the
    // rows.
    m_session.notifyRecordCollectionChanged(RecordMetadata::bare(point->uuid));
    return {{QStringLiteral("success"), true},
            {QStringLiteral("count"), model->rowCount()},
            {QStringLiteral("recovered"), recovered}};
}

QVariantMap PointRecords::remove(const QVariantMap& reference)
{
    if (exchangeBusy())
        return failure(exchangeBusyText);
    kvrd::data::project* project = m_session.project();
    if (!project)
        return failure(noProjectText);
    points_item* point = RecordMetadata::pointForReference(project, reference);
    records_item* record = RecordMetadata::recordForReference(point, reference);
    if (!record)
        return failure(notFoundText);

    // The uuids and the holding objects are gathered up front, because the result clean-up runs
    // after the recording has been deleted.
    const QString recordUuid = record->uuid.toString();
    const QString pointUuid = point->uuid.toString();
    QSet<QString> objects = objectsHolding(*project, point->uuid);
    // The caller's object is added in case the tree walk did not find it, as when there is no main
    // model. The set absorbs a repeat.
    const QString object = reference.value(QStringLiteral("objectUUID")).toString();
    if (!object.isEmpty())
        objects.insert(object);

    if (isLocal(*record)) {
        const QString path = RecordFiles::filePath(*record);
        // Several rows of a point can name the same WAV, and the files stay while another local
        // row uses them. With rows A and B on x.wav, removing A keeps the file and removing B then
        // deletes it.
        bool shared = false;
        for (const records_item* other : point->recordsModel->items())
            if (other && other != record && isLocal(*other) &&
                RecordFiles::samePath(RecordFiles::filePath(*other), path))
                shared = true;
        if (!shared && !mayTouchFiles(*point, *record)) {
            warnRejected(*record);
        } else if (!shared) {
            // A failure here returns before the row is touched, so the removal can be repeated. If
            // the WAV could not be deleted the first time, the next attempt finds no sidecar,
            // skips it and goes straight to the WAV.
            const QString sidecar = RecordFiles::sidecarPath(*record);
            if (existsOrLink(sidecar) && !QFile::remove(sidecar))
                return failure(QStringLiteral("Не удалось удалить файл описания записи: %1")
                                   .arg(QDir::toNativeSeparators(sidecar)));
            if (existsOrLink(path) && !QFile::remove(path))
                return failure(QStringLiteral("Файл info удалён, но не удалось удалить WAV: %1")
                                   .arg(QDir::toNativeSeparators(path)));
        }
    }

    // The record pointer is not used after this call; recordUuid stands in for it. Results are
    // cleared only once the row is gone, so a refusal here leaves them in place.
    if (!point->recordsModel->deleteItem(record))
        return failure(QStringLiteral("Не удалось удалить запись из проекта."));

    kvrd::storage::local_storage* storage = project->localStorage;
    for (const QString& holder : std::as_const(objects)) {
        // A result is addressed by object, point, recording and tag. The tags are listed for the
        // whole point, so a deletion may be requested for a tag under which this recording has no
        // result. Only the map's keys matter.
        const QMap<QString, int> tags = storage->getPointTags(pointUuid, holder);
        for (auto it = tags.keyBegin(); it != tags.keyEnd(); ++it)
            storage->deletePointResult(holder, pointUuid, recordUuid, *it);
    }
    // This result is addressed by point and recording alone, so one call outside the object loop
    // is enough.
    storage->deleteAnalizerPointResult(pointUuid, recordUuid);

    refreshRecorder();
    m_session.announceRecordChange(RecordMetadata::bare(point->uuid));
    return success();
}

QVariantMap PointRecords::removeAll(const QString& pointUuid)
{
    if (exchangeBusy())
        return failure(exchangeBusyText);
    kvrd::data::project* project = m_session.project();
    if (!project)
        return failure(noProjectText);
    // A running recording blocks the deletion whichever point it belongs to, as only the
    // recorder's overall state is asked.
    if (m_recorder && m_recorder->recording())
        return failure(QStringLiteral("Перед удалением остановите запись."));
    points_item* point =
        RecordMetadata::pointForReference(project, {{QStringLiteral("pointUUID"), pointUuid}});
    if (!point)
        return failure(noPointText);

    // What the deletion needs of each recording; clear() deletes the objects.
    struct Entry
    {
        QString uuid;
        bool local = false;
        bool mayTouch = false;
        QString path;
        QString sidecar;
    };
    QList<Entry> entries;
    for (const records_item* record : point->recordsModel->items()) {
        if (!record)
            continue;
        // The file check needs the live point and recording, so its answer is stored now. For a
        // recording that is not local the check is skipped and mayTouch is false.
        entries.append({record->uuid.toString(), isLocal(*record),
                        isLocal(*record) && mayTouchFiles(*point, *record), RecordFiles::filePath(*record),
                        RecordFiles::sidecarPath(*record)});
        if (isLocal(*record) && !entries.last().mayTouch)
            warnRejected(*record);
    }
    // An empty point is a success that changes nothing and notifies nobody. This answer carries no
    // warnings or failed keys.
    if (entries.isEmpty())
        return {{QStringLiteral("success"), true}, {QStringLiteral("count"), 0}};

    const QString pointKey = point->uuid.toString();
    kvrd::storage::local_storage* storage = project->localStorage;
    // Tags are read once per object and reused for each recording. Two objects with 3 tags each
    // and 10 recordings lead to 60 deletePointResult() calls.
    QList<QPair<QString, QStringList>> objectTags;
    for (const QString& object : objectsHolding(*project, point->uuid))
        objectTags.append({object, storage->getPointTags(pointKey, object).keys()});

    // The rows go first: when the database refuses, results and files stay.
    point->recordsModel->clear();
    // The reload shows whether the rows are really gone: those still in the database come back
    // into the model, and a count other than 0 stops the deletion.
    point->recordsModel->refreshFromDB();
    if (point->recordsModel->rowCount() != 0)
        return failure(QStringLiteral("Не удалось удалить записи из проекта."));

    // With the rows gone there is no turning back, so file problems are collected as warnings from
    // here on and the answer stays success=true.
    QStringList warnings;
    QSet<QString> handled;
    for (const Entry& entry : std::as_const(entries)) {
        for (const auto& [object, tags] : std::as_const(objectTags))
            for (const QString& tag : tags)
                storage->deletePointResult(object, pointKey, entry.uuid, tag);
        storage->deleteAnalizerPointResult(pointKey, entry.uuid);
        if (!entry.local)
            continue;
        // Several rows can name one WAV. The first one deals with the files and later ones with
        // the same key are skipped, so a WAV that cannot be removed is reported once.
        const QString key = identityOf(entry.path);
        if (handled.contains(key))
            continue;
        handled.insert(key);
        // The results of this recording are already deleted; only its files are left alone, with a
        // single warning that names the WAV.
        if (!entry.mayTouch) {
            warnings << QStringLiteral("Не удалось удалить %1").arg(QDir::toNativeSeparators(entry.path));
            continue;
        }
        // Each file is tried whatever became of the other, so one recording can add two warnings.
        for (const QString& file : {entry.sidecar, entry.path})
            if (existsOrLink(file) && !QFile::remove(file))
                warnings << QStringLiteral("Не удалось удалить %1").arg(QDir::toNativeSeparators(file));
    }

    refreshRecorder();
    m_session.announceRecordChange(RecordMetadata::bare(point->uuid));
    // Here count is the number of deleted rows, while failed is the number of warnings. With 3
    // recordings, one of which can lose neither of its files, count is 3 and failed is 2.
    return {{QStringLiteral("success"), true},
            {QStringLiteral("count"), qint64(entries.size())},
            {QStringLiteral("warnings"), warnings},
            {QStringLiteral("failed"), qint64(warnings.size())}};
}

bool PointRecords::showDirectory(const QVariantMap& reference) const
{
    points_item* point = RecordMetadata::pointForReference(m_session.project(), reference);
    const records_item* record = RecordMetadata::recordForReference(point, reference);
    if (!record)
        return false;
    // The desktop opener is handed an existing folder only, never a file.
    const QFileInfo folder(record->recordPath);
    // isDir() is false for an empty or missing path as well as for a file, so those cases end here
    // without the desktop being asked.
    if (!folder.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
}
