// Start-up recovery of interrupted recordings, adoption of the point's
// recordings without an entry, and retention over the queue.

#include "data/sync/delivery_seams.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/engine/daemon_record_migrator.h"
#include "kvrd/storage/local_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace kvrd::engine {

using kvrd::data::recordModels::records_item;

namespace {

// The ".info" sidecar of a WAV as a JSON object; false when it cannot be
// read or holds anything else.
bool readInfo(const QString& wav, QJsonObject& info)
{
    QFile file(wav + QStringLiteral(".info"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Assigned last, so info keeps the caller's empty object after any failure. adoptLocalRecords
    // relies on this when it stores a damaged recording with an empty record_info_json.
    info = document.object();
    return true;
}

// A missing field, the number 1 and the string "true" all count as false, because only a JSON
// boolean passes isBool().
bool isTrue(const QJsonObject& object, const QString& name)
{
    const QJsonValue v = object.value(name);
    return v.isBool() && v.toBool();
}

} // namespace

// Settles each entry left in state "recording": either completeRecord takes it with data reread
// from the file, or it is saved as "blocked". A queue that cannot be read or written ends the pass
// with false, and entries already saved as blocked no longer match the state on the next call.
bool daemon_record_migrator::recover()
{
    QJsonArray entries;
    if (!load(entries))
        return false;
    for (const QJsonValue& value : std::as_const(entries)) {
        // toObject() gives a copy, so changes made here reach the queue only through save or
        // completeRecord.
        QJsonObject entry = value.toObject();
        if (isTrue(entry, QStringLiteral("identity_quarantine")) ||
            entry.value(QStringLiteral("state")).toString() != QStringLiteral("recording"))
            continue;
        const QString recordUuid = entry.value(QStringLiteral("record_uuid")).toString();
        const QString file = path(entry);
        if (!file.isEmpty() && completeWav(file)) {
            QFile wav(file);
            const records_item recording(&wav);
            QJsonObject info;
            if (recording.fileReadOk && readInfo(file, info)) {
                QJsonObject payload = entry.value(QStringLiteral("payload")).toObject();
                // What was chosen at the start stays; the rest is what the file holds now.
                const QJsonObject started = payload.value(QStringLiteral("record_options_json")).toObject();
                // The file's own options are the base and the four start settings are laid over
                // them. A setting missing from the start options keeps the file's value:
                // daemon_recorder::_startRecord stores no isUseForDiagn, for example, so that one
                // comes from the WAV.
                QJsonObject options = recording.itemToJson();
                for (const QString& name : {QStringLiteral("signalsModel"), QStringLiteral("tachoOptions"),
                                            QStringLiteral("recordType"), QStringLiteral("isUseForDiagn")}) {
                    if (started.contains(name))
                        options.insert(name, started.value(name));
                }
                // Replaces whatever uuid itemToJson produced, so that the options and the queue
                // entry name the same recording.
                options.insert(QStringLiteral("uuid"), recordUuid);
                payload.insert(QStringLiteral("record_options_json"), options);
                payload.insert(QStringLiteral("file_name"), QFileInfo(file).fileName());
                // The date read from the file overwrites the one stored at the start.
                payload.insert(QStringLiteral("record_date"), recording.timestamp.toSecsSinceEpoch());
                payload.insert(QStringLiteral("record_info_json"), info);
                if (!completeRecord(recordUuid, payload))
                    return false;
                report(
                    tr("Recovered a registered recording after interruption; its duration may be shorter: %1")
                        .arg(file));
                continue;
            }
        }
        // Reached when the path is empty, the WAV is incomplete, its metadata cannot be read or
        // the sidecar is not a JSON object. The entry stays in the queue with its error, and the
        // report follows only once that state is saved.
        entry.insert(QStringLiteral("state"), QStringLiteral("blocked"));
        entry.insert(QStringLiteral("last_error"), tr("The interrupted recording could not be recovered."));
        if (!save(entry))
            return false;
        report(tr("The interrupted recording could not be recovered: %1").arg(file));
    }
    return true;
}

// Gives the model's recordings that the queue does not know an entry of their own, inserted one at
// a time. A failure returns false but leaves the earlier inserts in place; a later call finds
// their uuids in the queue and passes over them.
bool daemon_record_migrator::adoptLocalRecords()
{
    if (!deliveryEnabled())
        return true;
    QJsonArray entries;
    if (!load(entries))
        return false;
    // Holds the uuids of entries in any state, so a blocked or deleting recording is not adopted a
    // second time.
    QSet<QString> queued;
    for (const QJsonValue& value : std::as_const(entries))
        queued.insert(value.toObject().value(QStringLiteral("record_uuid")).toString());
    if (!point->recordsModel)
        return true;
    // A copy: nothing below changes the model, but its list is rebuilt on reloads.
    const QList<records_item*> recordings = point->recordsModel->items();
    for (const records_item* recording : recordings) {
        const QString recordUuid = recording->uuid.toString();
        if (queued.contains(recordUuid))
            continue;
        const QString wav = QDir(recording->recordPath).filePath(recording->recordFileName);
        // The path is stored relative to the project: with the project in /p, /p/records/x/a.wav
        // becomes records/x/a.wav. It has to be in the entry before path(entry) is called below.
        QJsonObject entry{{QStringLiteral("record_uuid"), recordUuid},
                          {QStringLiteral("relative_file"), QDir(project->projectDir).relativeFilePath(wav)},
                          {QStringLiteral("state"), QStringLiteral("pending")},
                          {QStringLiteral("attempts"), 0},
                          {QStringLiteral("next_attempt"), 0}};
        const QString file = path(entry);
        // A null uuid, an empty path or a missing file means no entry at all, unlike a damaged
        // file, which gets a blocked one.
        if (recording->uuid.isNull() || file.isEmpty() || !QFileInfo::exists(file))
            continue;
        QJsonObject info;
        const bool usable = completeWav(file) && readInfo(file, info);
        // The keys are the same seven that daemon_recorder::_startRecord puts in its payload, so
        // adopted and freshly recorded entries have one shape.
        entry.insert(QStringLiteral("payload"),
                     QJsonObject{{QStringLiteral("project_uuid"), project->projectUUID.toString()},
                                 {QStringLiteral("point_uuid"), pointText()},
                                 {QStringLiteral("record_uuid"), recordUuid},
                                 {QStringLiteral("file_name"), recording->recordFileName},
                                 {QStringLiteral("record_date"), recording->timestamp.toSecsSinceEpoch()},
                                 {QStringLiteral("record_options_json"), recording->itemToJson()},
                                 {QStringLiteral("record_info_json"), info}});
        if (!assignDestination(entry))
            return false;
        // An unusable recording is still inserted. Its entry keeps it from being adopted again,
        // and delivery_hold makes trim pass over it.
        if (!usable) {
            const QString text =
                tr("The local recording is damaged or its information file is unavailable: %1").arg(file);
            entry.insert(QStringLiteral("state"), QStringLiteral("blocked"));
            entry.insert(QStringLiteral("delivery_hold"), true);
            entry.insert(QStringLiteral("last_error"), text);
            report(text);
        }
        if (!project->localStorage || !project->localStorage->insertMigration(pointText(), recordUuid, entry))
            return false;
        // Keeps a uuid that occurs twice in the model from being inserted twice.
        queued.insert(recordUuid);
    }
    return true;
}

// Brings the queue down to the point's limit, with reserve places freed in advance. True means the
// limit is met; false means entries are still in excess or the queue could not be read.
bool daemon_record_migrator::trim(int reserve)
{
    // Without a limit there is nothing to read: a tick then reads the queue once.
    if (!point->isRRDEnabled)
        return true;
    QJsonArray entries;
    if (!load(entries))
        return false;
    const qint64 limit = std::max(point->RRDSize, 1);
    // With a limit of 5, a reserve of 1 and five entries not in state "recording", excess starts
    // at -4 and ends at 1, so one entry has to go. RRDSize values below 1 act as 1.
    qint64 excess = reserve - limit;
    for (const QJsonValue& value : std::as_const(entries)) {
        if (value.toObject().value(QStringLiteral("state")).toString() != QStringLiteral("recording"))
            ++excess;
    }
    const qint64 now = kvrd::data::sync::delivery_seams::now();
    // One pass, oldest first: an entry that cannot go now waits for a later pass.
    for (const QJsonValue& value : std::as_const(entries)) {
        if (excess <= 0)
            break;
        QJsonObject entry = value.toObject();
        const QString state = entry.value(QStringLiteral("state")).toString();
        const QString recordUuid = entry.value(QStringLiteral("record_uuid")).toString();
        // These entries cannot be removed but, apart from those still recording, they count
        // towards excess. A queue filled with held entries therefore makes trim return false.
        if (isTrue(entry, QStringLiteral("identity_quarantine")) ||
            isTrue(entry, QStringLiteral("delivery_hold")) || state == QStringLiteral("recording") ||
            (!activeRecordUuid.isEmpty() && recordUuid == activeRecordUuid))
            continue;
        // No attempt has been counted, or deletion has already begun, so no cancel is needed
        // first. A missing attempts field reads as 0 and lands here too.
        if (entry.value(QStringLiteral("attempts")).toInteger() <= 0 || state == QStringLiteral("deleting")) {
            if (erase(entry))
                --excess;
            continue;
        }
        // Sent at least once: it may be stored at the server, which cancels it first.
        if (client->isBusy() || entry.value(QStringLiteral("next_attempt")).toInteger() > now)
            continue;
        // The cancelling state is saved before the request is sent, and a failed save sends
        // nothing. Excess is not lowered, since the entry is still queued, so the pass may return
        // false even though a cancel went out.
        entry.insert(QStringLiteral("retention_cancel"), true);
        entry.insert(QStringLiteral("state"), QStringLiteral("cancelling"));
        if (save(entry))
            send(entry, true);
    }
    return excess <= 0;
}

} // namespace kvrd::engine
