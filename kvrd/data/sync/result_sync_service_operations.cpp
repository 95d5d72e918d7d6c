// What a job of the result sync service does: upload, download with the
// overwrite question and import, local and server deletion.
#include <kvrd/data/sync/result_sync_service.h>

#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/result_local_store.h>
#include <kvrd/data/sync/result_transfer_client.h>

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QUuid>

namespace kvrd::data::sync {

namespace {

// Measured on the compact JSON text in bytes: 1048576 is 1 MiB.
constexpr qint64 manifest_limit = 1048576;

// The work functions below hand back one JSON object, so success, error text and data travel
// together to the completion function.
QJsonObject outcome(bool ok, const QString& error, const QJsonObject& data)
{
    return QJsonObject{
        {QLatin1String("ok"), ok}, {QLatin1String("error"), error}, {QLatin1String("data"), data}};
}

bool succeeded(const QJsonObject& result)
{
    return result.value(QLatin1String("ok")).toBool(false);
}

QString errorOf(const QJsonObject& result)
{
    return result.value(QLatin1String("error")).toString();
}

QUuid uuidOf(const QJsonObject& record, const char* key)
{
    return QUuid::fromString(record.value(QLatin1String(key)).toString());
}

// The local version that a download would replace: same identity, with tag
// and object compared only for point results.
bool sameResult(const QJsonObject& local, const QJsonObject& remote)
{
    // For example, two "point" rows with equal UUIDs but different tags are different results,
    // while for the other category the tag is not looked at. UUIDs are compared parsed, so braces
    // and letter case do not matter.
    if (local.value(QLatin1String("category")) != remote.value(QLatin1String("category")) ||
        uuidOf(local, "point_uuid") != uuidOf(remote, "point_uuid") ||
        uuidOf(local, "record_uuid") != uuidOf(remote, "record_uuid"))
        return false;
    if (remote.value(QLatin1String("category")).toString() != QLatin1String("point"))
        return true;
    return local.value(QLatin1String("tag")) == remote.value(QLatin1String("tag")) &&
           uuidOf(local, "object_uuid") == uuidOf(remote, "object_uuid");
}

} // namespace

// Starts or resumes the current job from what its JSON already records. A download marked for
// removal that has "imported" goes straight to the server deletion, and an upload that has a
// "manifest" goes straight to the transfer. The rest begin from their first step.
void result_sync_service::_execute()
{
    // The job may change either side, so the published counts become unknown and a refresh is
    // requested.
    _beginCounts(false);
    const QJsonObject job = _job();
    const QString direction = job.value(QLatin1String("direction")).toString();
    const QJsonObject metadata = job.value(QLatin1String("metadata")).toObject();
    const QString directory = _directory(job);
    const QString path = _databasePath;

    if (direction == QLatin1String("download")) {
        const QJsonObject imported = job.value(QLatin1String("imported")).toObject();
        if (job.value(QLatin1String("remove")).toBool() && !imported.isEmpty())
            _deleteRemote(imported);
        else
            _prepareDownload();
        return;
    }
    if (direction == QLatin1String("delete_remote")) {
        _deleteRemote(metadata);
        return;
    }
    const QJsonObject manifest = job.value(QLatin1String("manifest")).toObject();
    // The saved manifest is reused with its upload_uuid and content_uuid, so the client continues
    // the same upload on the server. A new manifest would start a second one.
    if (direction == QLatin1String("upload") && !manifest.isEmpty()) {
        _transfer->upload(_server, manifest, directory);
        return;
    }
    if (direction != QLatin1String("upload") && direction != QLatin1String("delete_local")) {
        _fail(tr("Invalid saved operation."));
        return;
    }
    const bool upload = direction == QLatin1String("upload");
    // Upload and local deletion both begin by exporting the result into the job directory. The
    // deletion then passes the exported snapshot to removeResult(), not the metadata the job was
    // created with.
    _work(
        [path, metadata, directory](std::atomic<bool>* cancel) {
            QJsonObject snapshot;
            QString error;
            const bool ok =
                result_local_store::exportResult(path, metadata, directory, snapshot, error, cancel);
            return outcome(ok, error, snapshot);
        },
        [this, upload](const QJsonObject& exported) {
            if (!succeeded(exported)) {
                _fail(errorOf(exported));
                return;
            }
            if (upload) {
                _preparedUpload(exported);
                return;
            }
            _removeLocal(exported.value(QLatin1String("data")).toObject());
        });
}

// Turns the exported snapshot into the manifest for the server and saves both in the job before
// anything is sent. The snapshot keeps local_id for a later local deletion, while the manifest
// drops it.
void result_sync_service::_preparedUpload(const QJsonObject& exported)
{
    const QJsonObject snapshot = exported.value(QLatin1String("data")).toObject();
    QJsonObject manifest = snapshot;
    manifest.remove(QLatin1String("local_id"));
    manifest.insert(QLatin1String("project_uuid"), _projectUuid);
    // These identifiers are made once per job. _execute() finds the saved manifest on a later run
    // and does not come back here.
    manifest.insert(QLatin1String("upload_uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    manifest.insert(QLatin1String("content_uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    manifest.insert(QLatin1String("point_uuid"), uuidOf(snapshot, "point_uuid").toString());
    for (const char* key : {"calc_date", "record_date"}) {
        const QString text = snapshot.value(QLatin1String(key)).toString();
        // An empty record_date is allowed and becomes JSON null. An empty calc_date falls through
        // and is reported as invalid.
        if (qstrcmp(key, "record_date") == 0 && text.isEmpty()) {
            manifest.insert(QLatin1String(key), QJsonValue::Null);
            continue;
        }
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid()) {
            _fail(tr("The local result contains an invalid date: %1.").arg(QLatin1String(key)));
            return;
        }
        // Dates are sent in UTC with milliseconds: "2024-05-01T10:00:00.000+03:00" becomes
        // "2024-05-01T07:00:00.000Z".
        manifest.insert(QLatin1String(key), time.toUTC().toString(Qt::ISODateWithMs));
    }
    // Checked after all fields are set and in the compact form that the transfer client sends.
    if (QJsonDocument(manifest).toJson(QJsonDocument::Compact).size() > manifest_limit) {
        _fail(tr("Result metadata exceeds the server limit of 1 MiB."));
        return;
    }
    QJsonObject job = _job();
    job.insert(QLatin1String("snapshot"), snapshot);
    job.insert(QLatin1String("manifest"), manifest);
    _setJob(job);
    _notify();
    // Processing may have stopped while the export ran. The manifest is saved by then, so a later
    // _execute() can go on from it.
    if (_processing && _available)
        _transfer->upload(_server, manifest, _directory(job));
}

// Ends an upload. When the job also removes the source, the local result is deleted after the
// server's receipt says so explicitly; a missing or non-boolean source_delete_safe counts as no.
void result_sync_service::_uploaded(const QJsonObject& receipt)
{
    const QJsonObject job = _job();
    if (!job.value(QLatin1String("remove")).toBool()) {
        _finish(QString());
        return;
    }
    if (!receipt.value(QLatin1String("source_delete_safe")).toBool(false)) {
        _fail(tr("The uploaded version is no longer current or available. The local result was kept."));
        return;
    }
    _removeLocal(job.value(QLatin1String("snapshot")).toObject());
}

// Shared by local deletion and by an upload that removes its source. It expects an exported
// snapshot, which removeResult() receives as the description of what to delete.
void result_sync_service::_removeLocal(const QJsonObject& snapshot)
{
    const QString path = _databasePath;
    _work(
        [path, snapshot](std::atomic<bool>* cancel) {
            QString error;
            const bool ok = result_local_store::removeResult(path, snapshot, error, cancel);
            return outcome(ok, error, {});
        },
        [this](const QJsonObject& removed) {
            if (!succeeded(removed)) {
                _fail(errorOf(removed));
                return;
            }
            emit localResultsChanged();
            _finish(QString());
        });
}

// Checks that the result can be stored here, then looks for a local version that the download
// would replace. That version is exported to the "guard" subdirectory and remembered in the job,
// so the later import can be given the version the decision was based on.
void result_sync_service::_prepareDownload()
{
    const QJsonObject job = _job();
    const QJsonObject metadata = job.value(QLatin1String("metadata")).toObject();
    if (uuidOf(metadata, "record_uuid").isNull()) {
        _fail(tr("This result has no record UUID and cannot be represented in the unchanged desktop SQLite "
                 "format."));
        return;
    }
    // The point must already exist in the project. fromString() yields a null UUID for malformed
    // metadata, and that is looked up like any other.
    if (!_project || !_project->pointsModel ||
        !_project->pointsModel->getPointByUuid(uuidOf(metadata, "point_uuid"))) {
        _fail(tr("Download this point into the project before downloading its results."));
        return;
    }
    const QString guard = QDir(_directory(job)).filePath(QStringLiteral("guard"));
    const QString path = _databasePath;
    _work(
        [path, metadata, guard](std::atomic<bool>* cancel) {
            QString error;
            const QJsonArray rows = result_local_store::list(
                path,
                QJsonObject{{QLatin1String("point_uuid"), metadata.value("point_uuid")},
                            {QLatin1String("category"), metadata.value("category")}},
                error, cancel);
            if (!error.isEmpty())
                return outcome(false, error, {});
            for (const QJsonValue& row : rows) {
                // The list was filtered by point and category alone, so the rows still have to be
                // matched by full identity. The first match is taken.
                if (!sameResult(row.toObject(), metadata))
                    continue;
                QJsonObject snapshot;
                const bool ok =
                    result_local_store::exportResult(path, row.toObject(), guard, snapshot, error, cancel);
                return outcome(ok, error, snapshot);
            }
            // Success with empty data means that no local version exists, and the download needs
            // no question.
            return outcome(true, QString(), {});
        },
        [this](const QJsonObject& found) {
            if (!succeeded(found)) {
                _fail(errorOf(found));
                return;
            }
            const QJsonObject local = found.value(QLatin1String("data")).toObject();
            QJsonObject job = _job();
            job.insert(QLatin1String("expected_local"), local);
            // Saved even when empty, which clears an expected_local left by an earlier attempt.
            _setJob(job);
            _notify();
            const QJsonObject metadata = job.value(QLatin1String("metadata")).toObject();
            // -1 means that no answer has been given yet. The job is parked in state "conflict"
            // before overwriteRequested is emitted, so a slot that answers at once finds it there.
            if (!local.isEmpty() && _overwriteChoice == -1) {
                job.insert(QLatin1String("state"), QStringLiteral("conflict"));
                job.insert(QLatin1String("stage"), tr("Waiting for overwrite confirmation"));
                _setJob(job);
                _notify();
                emit overwriteRequested(local, metadata);
                return;
            }
            // An earlier answer is applied without asking again: 1 overwrites, another value does
            // not.
            if (!local.isEmpty()) {
                resolveConflict(_overwriteChoice == 1, false);
                return;
            }
            if (_processing)
                _transfer->download(_server, metadata, _directory(job));
        });
}

// Writes the transferred files to the database. The overwrite decision and expected_local go
// along, so importResult() has the version seen in _prepareDownload() to compare with.
void result_sync_service::_importDownload(const QJsonObject& downloaded)
{
    const QJsonObject job = _job();
    const QJsonObject expected = job.value(QLatin1String("expected_local")).toObject();
    const bool overwrite = job.value(QLatin1String("overwrite")).toBool(false);
    emit progress(job.value(QLatin1String("id")).toString(), 0, 0, tr("Saving to SQLite"));
    const QString path = _databasePath;
    const QString directory = _directory(job);
    _work(
        [path, downloaded, directory, overwrite, expected](std::atomic<bool>* cancel) {
            QString error;
            const bool ok = result_local_store::importResult(path, downloaded, directory, overwrite, expected,
                                                             error, cancel);
            return outcome(ok, error, {});
        },
        [this, downloaded](const QJsonObject& imported) {
            if (!succeeded(imported)) {
                _fail(errorOf(imported));
                return;
            }
            QJsonObject job = _job();
            // Recorded before the server deletion starts. If that deletion fails or is
            // interrupted, _execute() sees "imported" and repeats the deletion without downloading
            // again.
            job.insert(QLatin1String("imported"), downloaded);
            _setJob(job);
            _notify();
            emit localResultsChanged();
            // With processing stopped or the server unavailable the import stands, but the job is
            // not finished here.
            if (_available && _processing) {
                if (job.value(QLatin1String("remove")).toBool())
                    _deleteRemote(downloaded);
                else
                    _finish(QString());
            }
        });
}

// The request names the content version besides the result, so it states which version is meant
// and not just which result. Both identifiers must parse, otherwise nothing is sent.
void result_sync_service::_deleteRemote(const QJsonObject& record)
{
    const QUuid result = uuidOf(record, "result_uuid");
    const QUuid content = uuidOf(record, "content_uuid");
    if (result.isNull() || content.isNull()) {
        _fail(tr("Invalid server result identity."));
        return;
    }
    _request("DELETE", QStringLiteral("/results/") + result.toString(QUuid::WithoutBraces),
             QJsonObject{{QLatin1String("content_uuid"), content.toString(QUuid::WithoutBraces)}},
             [this](const QJsonObject& reply) {
                 // Status 200 is not enough: the answer must hold a boolean true in "success".
                 if (reply.value(QLatin1String("success")).toBool(false))
                     _finish(QString());
                 else
                     _fail(tr("The server did not confirm result deletion."));
             });
}

void result_sync_service::_transferProgress(qint64 done, qint64 total, const QString& stage)
{
    if (_currentValid())
        emit progress(_job().value(QLatin1String("id")).toString(), done, total, stage);
}

void result_sync_service::_transferFailed(const QString& code, const QString& message)
{
    _fail(tr("%1 (%2)").arg(message, code));
}

// The client emits the same signal for both directions, so the job's direction decides what the
// object is: result metadata for a download, a receipt for an upload. A signal that arrives after
// processing stopped is dropped.
void result_sync_service::_transferFinished(const QJsonObject& object)
{
    if (!_processing || !_currentValid())
        return;
    if (_job().value(QLatin1String("direction")).toString() == QLatin1String("download"))
        _importDownload(object);
    else
        _uploaded(object);
}

} // namespace kvrd::data::sync
