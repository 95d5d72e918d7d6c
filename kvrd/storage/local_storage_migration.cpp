// The delivery queue of a point's recordings and the project identity repair.
#include <kvrd/storage/local_storage.h>

#include "storage/identity_files.h"
#include "storage/storage_detail.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace kvrd::storage {

using detail::logDebug;
using detail::logWarning;

namespace {

// Gives the one-line JSON form in which insertMigration and updateMigration store an entry in the
// entryJSON column. parseObject reads it back.
QString compact(const QJsonObject& entry)
{
    return QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

// Accepts only text whose top level is a JSON object, so an array such as [1] or an empty string
// fails. The caller's object is written only on success and otherwise keeps its earlier content.
bool parseObject(const QString& text, QJsonObject& object)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

// Only a JSON true counts. A missing key, the number 1 and the string "true" all read as false.
bool isTrue(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toBool(false);
}

// An all-zero UUID parses to a null QUuid just like garbage text does, so it has to be recognised
// by its text. Both spellings, with and without braces, are accepted.
bool isNilText(const QString& text)
{
    return text == QUuid().toString(QUuid::WithoutBraces) || text == QUuid().toString(QUuid::WithBraces);
}

// The full set of entry states the identity repair accepts. One queued entry in another state
// makes prepareProjectIdentityRepair fail as a whole, so a newly introduced state has to be listed
// here too.
bool knownState(const QString& state)
{
    static const QStringList states = {QStringLiteral("recording"), QStringLiteral("pending"),
                                       QStringLiteral("sending"),   QStringLiteral("cancelling"),
                                       QStringLiteral("blocked"),   QStringLiteral("deleting")};
    return states.contains(state);
}

bool wholeNonNegative(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number >= 0 && std::floor(number) == number;
}

} // namespace

// Creates the queue table on first use and remembers success in migrationQueueReady, so later
// calls cost nothing. After a failure the flag stays false and the next call tries again. The
// insert, update and remove methods do not call this themselves; without the table their prepare()
// fails and they return false.
bool local_storage::_ensureMigrationQueue()
{
    if (migrationQueueReady)
        return true;
    if (!database.isOpen())
        return false;

    // Looked up before the CREATE only so that the log can tell an opened table from a created
    // one; IF NOT EXISTS would hide the difference.
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND "
                                   "name='daemon_migration_queue')")) ||
        !query.next()) {
        logWarning(
            QStringLiteral("Cannot inspect the daemon migration queue: %1").arg(query.lastError().text()));
        return false;
    }
    const bool existed = query.value(0).toBool();
    query.finish();

    // id grows with each insert, which is why reading with ORDER BY id yields the entries in
    // queueing order. The UNIQUE pair allows one entry for each recording of a point, and the
    // update and delete statements rely on it to hit at most one row.
    migrationQueueReady = query.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS daemon_migration_queue (id INTEGER PRIMARY KEY, "
                       "pointUUID TEXT NOT NULL, recordUUID TEXT NOT NULL, entryJSON TEXT NOT NULL, "
                       "UNIQUE(pointUUID, recordUUID))"));
    if (migrationQueueReady) {
        logDebug(existed ? QStringLiteral("daemon_migration_queue [ OPENED ]")
                         : QStringLiteral("daemon_migration_queue [ CREATED ]"));
    } else {
        logWarning(
            QStringLiteral("Cannot initialize the daemon migration queue: %1").arg(query.lastError().text()));
    }
    return migrationQueueReady;
}

// Queueing the same point and record twice violates the UNIQUE pair, so the second call returns
// false and leaves the first entry unchanged. The UUIDs are stored exactly as spelled, and later
// lookups compare them as text.
bool local_storage::insertMigration(const QString& pointUuid, const QString& recordUuid,
                                    const QJsonObject& entry)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral(
            "INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)")))
        return false;
    query.addBindValue(pointUuid);
    query.addBindValue(recordUuid);
    query.addBindValue(compact(entry));
    return query.exec();
}

// Replaces the whole stored JSON and merges nothing, so the caller must pass the complete entry.
// It opens no transaction of its own and therefore takes part in one already begun on this
// connection, as both repair methods need.
bool local_storage::updateMigration(const QString& pointUuid, const QString& recordUuid,
                                    const QJsonObject& entry)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral(
            "UPDATE daemon_migration_queue SET entryJSON=? WHERE pointUUID=? AND recordUUID=?")))
        return false;
    query.addBindValue(compact(entry));
    query.addBindValue(pointUuid);
    query.addBindValue(recordUuid);
    // An UPDATE that matches no row still executes successfully, so the row count is what reveals
    // a vanished entry. SQLite counts matched rows even if the new text equals the old, so
    // rewriting an identical entry still gives 1.
    return query.exec() && query.numRowsAffected() == 1;
}

// Deleting an entry that is not there also returns true, so the call can be repeated.
bool local_storage::removeMigration(const QString& pointUuid, const QString& recordUuid)
{
    if (!database.isOpen())
        return false;
    QSqlQuery query(database);
    if (!query.prepare(
            QStringLiteral("DELETE FROM daemon_migration_queue WHERE pointUUID=? AND recordUUID=?")))
        return false;
    query.addBindValue(pointUuid);
    query.addBindValue(recordUuid);
    return query.exec();
}

// Returns a point's entries in queueing order. On false the array may hold the entries read before
// the failure, so only a true result makes it usable.
bool local_storage::loadMigrations(const QString& pointUuid, QJsonArray& entries)
{
    entries = QJsonArray();
    if (!_ensureMigrationQueue())
        return false;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral(
            "SELECT recordUUID,entryJSON FROM daemon_migration_queue WHERE pointUUID=? ORDER BY id")))
        return false;
    query.addBindValue(pointUuid);
    if (!query.exec())
        return false;
    while (query.next()) {
        QJsonObject entry;
        // One unreadable row fails the whole load instead of being skipped, so a caller never
        // takes a shortened list for the complete queue.
        if (!parseObject(query.value(1).toString(), entry))
            return false;
        // The column value overrides whatever the JSON holds under this key.
        // resolveMigrationIdentity applies the same step before comparing, so an entry obtained
        // here can equal the stored one.
        entry.insert(QLatin1String("record_uuid"), query.value(0).toString());
        entries.append(entry);
    }
    // next() returns false both at the end of the rows and on an error; only lastError() separates
    // the two.
    return !query.lastError().isValid();
}

// Tells whether the recording's identity must be left alone. It errs towards true: an unreadable
// queue blocks as well. A pending entry with 0 attempts and no hold flag gives false, the same
// entry with 1 attempt gives true, and a recording that is not queued gives false.
bool local_storage::migrationIdentityBlocked(const QString& pointUuid, const QString& recordUuid)
{
    QJsonArray entries;
    if (!loadMigrations(pointUuid, entries))
        return true;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("record_uuid")).toString() != recordUuid)
            continue;
        if (isTrue(entry, "identity_quarantine") || isTrue(entry, "delivery_hold") ||
            entry.value(QLatin1String("attempts")).toDouble() > 0)
            return true;
        // With no hold and no attempt made, only a recording still being written blocks. The
        // UNIQUE pair means no second match can follow, so the search ends here.
        return entry.value(QLatin1String("state")).toString() == QLatin1String("recording");
    }
    return false;
}

// Gives a project without a usable UUID a new one and brings the queue in line with it, in a
// single transaction. Entries never sent are moved to the new UUID and doubtful ones are
// quarantined; any failure undoes everything. The intent row keeps the chosen UUID, so a run after
// an interruption continues with the same one. finishProjectIdentityRepair later marks that row
// complete. On failure repairedUuid and quarantined may already have been changed, so only a true
// result makes them valid.
bool local_storage::prepareProjectIdentityRepair(const QString& projectDir, const QList<QString>& pointUuids,
                                                 const QString& fileProjectUuid, QString& repairedUuid,
                                                 int& quarantined, QString& error)
{
    error.clear();
    quarantined = 0;
    bool inTransaction = false;
    // The message is built before the call, so text taken from lastError() is captured before
    // rollback() can replace it.
    const auto fail = [&](const QString& message) {
        if (inTransaction)
            rollback();
        error = QStringLiteral("Cannot repair project identity: %1").arg(message);
        return false;
    };
    const auto commit = [&]() {
        if (database.commit())
            return true;
        return fail(database.lastError().text());
    };

    if (!database.isOpen() || !_ensureMigrationQueue())
        return fail(QStringLiteral("The local database is unavailable."));
    {
        // SQLite does not allow the synchronous level to change inside a transaction, so this must
        // come before beginWrite.
        QSqlQuery pragma(database);
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            return fail(pragma.lastError().text());
    }
    QString beginError;
    if (!beginWrite(&beginError))
        return fail(beginError);
    // Set only once the transaction is open. Earlier failures return without a rollback, later
    // ones undo all changes, including a failed commit.
    inTransaction = true;

    bool intentExists = false;
    QString oldText;
    QString intentState;
    {
        QSqlQuery query(database);
        // CHECK(id=1) limits the table to one row, so a database holds at most one repair intent.
        // Table creation is transactional in SQLite and is undone with the rest on failure.
        if (!query.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS project_identity_repair (id INTEGER PRIMARY KEY "
                               "CHECK(id=1), old_uuid TEXT NOT NULL, new_uuid TEXT NOT NULL, state TEXT "
                               "NOT NULL)")))
            return fail(query.lastError().text());
        QSqlQuery select(database);
        select.setForwardOnly(true);
        if (!select.exec(
                QStringLiteral("SELECT old_uuid,new_uuid,state FROM project_identity_repair WHERE id=1")))
            return fail(select.lastError().text());
        if (select.next()) {
            intentExists = true;
            oldText = select.value(0).toString();
            repairedUuid = select.value(1).toString();
            intentState = select.value(2).toString();
        } else if (select.lastError().isValid()) {
            return fail(select.lastError().text());
        }
    }

    const QUuid fileUuid = QUuid::fromString(fileProjectUuid);
    if (!intentExists) {
        // No intent row is written on this path, and quarantined stays 0 because the queue is not
        // read.
        if (!fileUuid.isNull()) {
            // The project already carries a usable identity: nothing to repair.
            repairedUuid = fileUuid.toString();
            return commit();
        }
        repairedUuid = QUuid::createUuid().toString();
        // A missing identity is stored as the empty text: the column is NOT
        // NULL, and a null QString would bind as NULL.
        oldText = fileProjectUuid.isNull() ? QStringLiteral("") : fileProjectUuid;
    } else {
        const QUuid newUuid = QUuid::fromString(repairedUuid);
        // With an intent saved, the file may hold either the new UUID or exactly the old unusable
        // text, meaning it was not rewritten yet. With old text "abc", a file reading "abc"
        // continues, while "abd" or some other valid UUID is refused. A missing identity matches
        // the stored empty text, since Qt compares a null and an empty QString as equal.
        const bool conflict =
            newUuid.isNull() || (!fileUuid.isNull() && fileUuid != newUuid) ||
            (fileUuid.isNull() && fileProjectUuid != oldText) ||
            (intentState != QLatin1String("prepared") && intentState != QLatin1String("complete"));
        if (conflict)
            return fail(QStringLiteral("The project file conflicts with its saved identity repair intent."));

        if (intentState == QLatin1String("complete") && fileUuid == newUuid) {
            // The repair is finished: only count what is still held.
            QSqlQuery all(database);
            all.setForwardOnly(true);
            if (!all.exec(QStringLiteral("SELECT entryJSON FROM daemon_migration_queue")))
                return fail(all.lastError().text());
            while (all.next()) {
                QJsonObject entry;
                if (!parseObject(all.value(0).toString(), entry))
                    return fail(QStringLiteral(
                        "Cannot inspect held recordings: a queue entry contains invalid JSON."));
                if (isTrue(entry, "identity_quarantine"))
                    ++quarantined;
            }
            if (all.lastError().isValid())
                return fail(all.lastError().text());
            // Ends the read on the connection before the commit.
            all.finish();
            return commit();
        }
    }

    {
        // quick_check returns the single row "ok" for a sound database and descriptions of the
        // problems otherwise, so the first row decides. It runs before any queue entry is
        // rewritten.
        QSqlQuery check(database);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next() ||
            check.value(0).toString() != QLatin1String("ok"))
            return fail(QStringLiteral("SQLite integrity verification failed."));
    }

    // Rewritten entries are collected first and saved after the loop, so that no UPDATE touches
    // the table while the SELECT is still walking through it.
    struct change
    {
        QString point;
        QString record;
        QJsonObject entry;
    };
    QList<change> changes;
    const QUuid repaired = QUuid::fromString(repairedUuid);
    {
        QSqlQuery rows(database);
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral(
                "SELECT pointUUID,recordUUID,entryJSON FROM daemon_migration_queue ORDER BY id")))
            return fail(rows.lastError().text());
        while (rows.next()) {
            const QString pointText = rows.value(0).toString();
            const QString recordText = rows.value(1).toString();
            QJsonObject entry;
            if (!parseObject(rows.value(2).toString(), entry))
                return fail(QStringLiteral("A queued record contains invalid JSON."));
            QJsonObject payload = entry.value(QLatin1String("payload")).toObject();
            const QJsonObject options = payload.value(QLatin1String("record_options_json")).toObject();
            const QString state = entry.value(QLatin1String("state")).toString();
            const QJsonValue attempts = entry.value(QLatin1String("attempts"));
            const QUuid recordUuid = QUuid::fromString(recordText);

            // Columns and JSON must name the same recording. This reads the raw JSON, where
            // record_uuid has to be present, unlike in loadMigrations, which fills it in. Point
            // and record are compared as text, so a different spelling fails; only the uuid in the
            // options is compared by value, where braces or letter case do not matter. One
            // inconsistent entry stops the whole repair.
            const bool consistent =
                !QUuid::fromString(pointText).isNull() && !recordUuid.isNull() &&
                entry.value(QLatin1String("record_uuid")).toString() == recordText &&
                payload.value(QLatin1String("record_uuid")).toString() == recordText &&
                payload.value(QLatin1String("point_uuid")).toString() == pointText &&
                QUuid::fromString(options.value(QLatin1String("uuid")).toString()) == recordUuid &&
                pointUuids.contains(pointText) && wholeNonNegative(attempts) && knownState(state);
            if (!consistent)
                return fail(
                    QStringLiteral("Queued record %1 has inconsistent identity or state.").arg(recordText));

            QString path;
            // The path built from the entry must end in the file name the payload announces, so
            // that the file checked below is the one the metadata describes.
            if (!identityRecordPath(projectDir, pointText, entry, path) ||
                QFileInfo(path).fileName() != payload.value(QLatin1String("file_name")).toString())
                return fail(QStringLiteral("Queued record %1 has an unsafe or inconsistent file path.")
                                .arg(recordText));

            // The identity under which the recording was queued.
            const QJsonValue originalValue = payload.value(QLatin1String("project_uuid"));
            const QString original = originalValue.toString();
            const QUuid originalUuid = originalValue.isString() ? QUuid::fromString(original) : QUuid();
            // A valid UUID passes only if it is already the repaired one, as after an earlier run.
            // Without a valid UUID, the value must be absent, empty, all zeros or the project's
            // old text. A JSON null or a number is refused, as it is neither a string nor absent.
            if (!originalUuid.isNull()) {
                if (originalUuid != repaired)
                    return fail(
                        QStringLiteral("Queued record %1 belongs to a different project.").arg(recordText));
            } else if (!(originalValue.isString() || originalValue.isUndefined()) ||
                       !(original.isEmpty() || original == oldText || isNilText(original))) {
                return fail(QStringLiteral("Queued record %1 has an unrecognized original project identity.")
                                .arg(recordText));
            }

            // Skipping entries already held keeps a repeated run from replacing
            // identity_original_state with "blocked", which would lose the state from before the
            // repair.
            if (isTrue(entry, "identity_quarantine")) {
                ++quarantined;
                continue;
            }
            if (!originalUuid.isNull())
                continue; // already queued under the repaired identity

            // With 0 attempts, "pending" goes to the else branch and is moved, while "recording"
            // is held. "pending" with 2 attempts is held too.
            if (attempts.toDouble() > 0 || state != QLatin1String("pending")) {
                // Sent before, or not simply waiting: the previous destination's
                // outcome is unknown, so the entry is held.
                entry.insert(QLatin1String("identity_quarantine"), true);
                entry.insert(QLatin1String("identity_original_state"), state);
                // resolveMigrationIdentity takes the new UUID from here when it releases the
                // entry. The payload keeps its original project_uuid until then.
                entry.insert(QLatin1String("identity_target_uuid"), repairedUuid);
                if (state == QLatin1String("deleting"))
                    entry.insert(QLatin1String("identity_delivery_confirmed"), true);
                entry.insert(QLatin1String("state"), QStringLiteral("blocked"));
                entry.insert(
                    QLatin1String("last_error"),
                    QStringLiteral("Project identity repaired; previous delivery outcome or recording "
                                   "completeness is unknown. Original metadata retained."));
                ++quarantined;
            } else {
                // The file must match its metadata before the payload is changed. One recording
                // that fails this check aborts the repair for all of them.
                if (!identityCompleteWav(path, payload))
                    return fail(
                        QStringLiteral("Queued recording %1 is missing, incomplete or its metadata does not "
                                       "match.")
                            .arg(recordText));
                payload.insert(QLatin1String("project_uuid"), repairedUuid);
                entry.insert(QLatin1String("payload"), payload);
            }
            changes.append({pointText, recordText, entry});
        }
        if (rows.lastError().isValid())
            return fail(rows.lastError().text());
    }

    // These updates and the intent row below share one commit, so the queue can never refer to a
    // new UUID that the database has not saved.
    for (const change& item : std::as_const(changes)) {
        if (!updateMigration(item.point, item.record, item.entry))
            return fail(QStringLiteral("Cannot persist a repaired queue entry."));
    }

    // On a repeated run the row is already there and keeps its UUID and state.
    if (!intentExists) {
        QSqlQuery insert(database);
        if (!insert.prepare(QStringLiteral(
                "INSERT INTO project_identity_repair(id,old_uuid,new_uuid,state) VALUES(1,?,?,'prepared')")))
            return fail(insert.lastError().text());
        insert.addBindValue(oldText);
        insert.addBindValue(repairedUuid);
        if (!insert.exec())
            return fail(insert.lastError().text());
    }
    return commit();
}

// Second half of the repair, to be called after prepareProjectIdentityRepair has succeeded, since
// the table must exist for prepare() to work. resolveMigrationIdentity releases no held recording
// before this state is stored. True means that the statement ran, not that a row matched: a
// project that already had a usable identity has no intent row. The UUID is compared as text, so
// it has to be passed exactly as prepareProjectIdentityRepair returned it.
bool local_storage::finishProjectIdentityRepair(const QString& repairedUuid, QString& error)
{
    QSqlQuery query(database);
    if (!database.isOpen() ||
        !query.prepare(QStringLiteral(
            "UPDATE project_identity_repair SET state='complete' WHERE id=1 AND new_uuid=?"))) {
        error = QStringLiteral("Cannot complete project identity repair: %1")
                    .arg(database.isOpen() ? query.lastError().text()
                                           : QStringLiteral("The local database is not open."));
        return false;
    }
    query.addBindValue(repairedUuid);
    if (!query.exec()) {
        error = QStringLiteral("Cannot complete project identity repair: %1").arg(query.lastError().text());
        return false;
    }
    return true;
}

// Applies the outcome reported for one quarantined recording. COMMITTED and RETAINED_OUT keep it
// held and mark it as delivered, FENCED puts it back in the queue under the new identity, and any
// other text is refused. The entry argument is the caller's earlier copy, and nothing is saved if
// the stored entry differs from it.
bool local_storage::resolveMigrationIdentity(const QString& projectDir, const QString& pointUuid,
                                             const QJsonObject& entry, const QString& outcome, QString& error)
{
    error.clear();
    if (!beginWrite(&error))
        return false;
    // Usable only after beginWrite has succeeded, because it rolls back. A refusal leaves the
    // stored entry as it was.
    const auto refuse = [&](const QString& message) {
        rollback();
        error = message;
        return false;
    };

    // The entry as stored now, in the form loadMigrations hands out.
    const QString recordUuid = entry.value(QLatin1String("record_uuid")).toString();
    QJsonObject stored;
    {
        QSqlQuery query(database);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral(
                "SELECT entryJSON FROM daemon_migration_queue WHERE pointUUID=? AND recordUUID=?")))
            return refuse(QStringLiteral("The held record is no longer available."));
        query.addBindValue(pointUuid);
        query.addBindValue(recordUuid);
        if (!query.exec() || !query.next())
            return refuse(QStringLiteral("The held record is no longer available."));
        const bool parsed = parseObject(query.value(0).toString(), stored);
        stored.insert(QLatin1String("record_uuid"), recordUuid);
        // The comparison covers all keys and values, though not their order, so any change made
        // since the caller loaded the entry is noticed. Doing it inside the write transaction ties
        // the check to the update below.
        if (!parsed || stored != entry || !isTrue(stored, "identity_quarantine"))
            return refuse(
                QStringLiteral("The held record changed while its delivery outcome was being checked."));
    }

    if (outcome == QLatin1String("COMMITTED") || outcome == QLatin1String("RETAINED_OUT")) {
        // identity_quarantine stays set, so migrationIdentityBlocked goes on returning true for
        // this recording.
        stored.insert(QLatin1String("identity_delivery_confirmed"), true);
        stored.insert(QLatin1String("last_error"),
                      QStringLiteral("Delivery under the previous project identity is confirmed. This local "
                                     "recording must not be sent again."));
    } else if (outcome == QLatin1String("FENCED")) {
        QJsonObject payload = stored.value(QLatin1String("payload")).toObject();
        QString path;
        QString digest;
        // The file is checked again here because prepareProjectIdentityRepair holds such entries
        // without looking at their WAV.
        if (!identityRecordPath(projectDir, pointUuid, stored, path) ||
            !identityCompleteWav(path, payload, &digest))
            return refuse(QStringLiteral(
                "Cannot release the held recording: the local WAV or its metadata is unavailable."));
        // The empty digest is tested separately: an entry without file_sha256 reads as empty text,
        // and two empty values would otherwise count as a match.
        if (digest.isEmpty() || digest != stored.value(QLatin1String("file_sha256")).toString())
            return refuse(QStringLiteral("Cannot release the held recording: its SHA-256 does not match the "
                                         "original delivery intent."));

        const QString target = stored.value(QLatin1String("identity_target_uuid")).toString();
        bool repairComplete = false;
        {
            QSqlQuery query(database);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT new_uuid FROM project_identity_repair WHERE id=1 AND "
                                          "state='complete'")) &&
                query.next()) {
                const QString repaired = query.value(0).toString();
                // The target must be the very UUID of the completed repair, compared as text. The
                // null test also rejects two equal but unusable values, such as empty ones.
                repairComplete = repaired == target && !QUuid::fromString(repaired).isNull();
            }
        }
        if (!repairComplete)
            return refuse(QStringLiteral("The project identity repair has not been completed."));

        // The release has to change all of these together. With the flag gone and attempts back at
        // 0, migrationIdentityBlocked no longer blocks the recording unless delivery_hold is set,
        // and a later repair run finds the payload already under the repaired UUID and leaves it
        // alone.
        payload.insert(QLatin1String("project_uuid"), target);
        stored.insert(QLatin1String("payload"), payload);
        stored.insert(QLatin1String("state"), QStringLiteral("pending"));
        stored.insert(QLatin1String("attempts"), 0);
        stored.insert(QLatin1String("next_attempt"), 0);
        stored.insert(QLatin1String("last_error"), QString());
        stored.remove(QLatin1String("identity_quarantine"));
        stored.remove(QLatin1String("delivery_url"));
    } else {
        return refuse(QStringLiteral("The previous server has not confirmed a safe delivery outcome."));
    }

    // Also fails if the row is gone, as updateMigration requires exactly one changed row.
    if (!updateMigration(pointUuid, recordUuid, stored))
        return refuse(QStringLiteral("Cannot save the verified delivery outcome."));
    if (!database.commit())
        return refuse(database.lastError().text());
    return true;
}

} // namespace kvrd::storage
