// The delivery queue of recordings, the project identity repair and the release of held recordings.
#include "identity_recovery_test_support.h"
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

using identity_recovery_test::wavBytes;
using identity_recovery_test::writeFile;

// The file is hashed as it is at the time of the call. One that cannot be opened gives the digest
// of no bytes, not an error.
QString sha256Of(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// One recording of a point in the project folder, with its queue entry.
struct recording
{
    QString point;
    QString record;
    QString fileName;
    // The path is kept twice: relative to the project folder, as the queue entry stores it, and in
    // full for access to the file.
    QString relative;
    QString path;
    // The same object is written to the .info file next to the WAV and into the payload of the
    // entry. The repair compares the two.
    QJsonObject info;

    // Only state, attempts and project identity vary between tests. The file digest is computed on
    // each call, so an entry built before the WAV is changed keeps the digest of the original
    // bytes.
    QJsonObject entry(const QString& state, int attempts, const QString& projectUuid) const
    {
        // The recording's identity appears in the entry, in the payload and in the options, and
        // the point and file name are repeated as well. The repair refuses an entry in which these
        // copies disagree.
        const QJsonObject payload{
            {"project_uuid", projectUuid},
            {"point_uuid", point},
            {"record_uuid", record},
            {"file_name", fileName},
            {"record_date", 1714552200},
            {"record_options_json", QJsonObject{{"uuid", record}, {"recordFileName", fileName}}},
            {"record_info_json", info}};
        // The "upload_link" member serves as a marker: comparisons of the whole entry show that
        // repair and release carry it along unchanged.
        return {{"record_uuid", record},          {"state", state},
                {"attempts", attempts},           {"next_attempt", 1714552300},
                {"last_error", "timeout"},        {"relative_file", relative},
                {"file_sha256", sha256Of(path)},  {"delivery_url", "http://127.0.0.1:9/records"},
                {"upload_link", "kept as it is"}, {"payload", payload}};
    }
};

} // namespace

using entry_edit = std::function<void(QJsonObject&)>;
// QTest::addColumn and QFETCH pass values through the meta-type system, so the function type has
// to be registered before the first data function uses it.
Q_DECLARE_METATYPE(entry_edit)

class tst_local_storage_migration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queueOperations();
    void blockedIdentity_data();
    void blockedIdentity();
    void repairKeepsAValidIdentity();
    void repairMovesNewAndHoldsSentRecordings();
    void repairResumesAndFinishes();
    void repairOfAMissingIdentity();
    void repairRefusesConflictingIntent();
    void repairRefusesUnprovenEntries_data();
    void repairRefusesUnprovenEntries();
    void recordingPath_data();
    void recordingPath();
    void completeRecording_data();
    void completeRecording();
    void releaseAfterConfirmation();
    void releaseOfFencedRecording();
    void releaseRefusals_data();
    void releaseRefusals();

private:
    recording addRecording(const QString& point, const QString& fileName = QString());
    QJsonObject storedEntry(const QString& point, const QString& record) const;
    // The trailing slash lets relative paths be appended directly.
    QString project() const { return dir->path() + "/"; }
    // Repairs a project whose file carries no usable identity, holding one sent recording.
    QString repairWithHeldRecording(recording& held);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    opened_store store;
    QString point;
};

// A new directory and database are made for each test function and each data row, so the queue and
// the repair intent start out empty.
void tst_local_storage_migration::init()
{
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<log_capture>();
    store = openStore(dir->path());
    point = braced();
}

void tst_local_storage_migration::cleanup()
{
    // The store is released first because its database file lies in the directory that is deleted
    // last.
    store = {};
    log.reset();
    dir.reset();
}

// This creates only the WAV and its .info file. The caller builds the queue entry and inserts it,
// so it can choose the state or damage the files first.
recording tst_local_storage_migration::addRecording(const QString& pointUuid, const QString& fileName)
{
    recording r;
    r.point = pointUuid;
    r.record = braced();
    // The default name contains the record's UUID, so several recordings of one point do not
    // overwrite each other.
    r.fileName = fileName.isEmpty() ? "record_2024-05-01_08_30_00_" + r.record + ".wav" : fileName;
    r.relative = "records/" + pointUuid + "/" + r.fileName;
    r.path = project() + r.relative;
    r.info = {{"comment", "run-up"}, {"hw", QJsonObject{{"name", "unit"}, {"channels", QJsonArray{1, 2}}}}};
    writeFile(r.path, wavBytes());
    writeFile(r.path + ".info", QJsonDocument(r.info).toJson());
    return r;
}

// The column is read directly because loadMigrations() puts the row's record_uuid into each entry,
// which would hide what is really stored. A missing row gives an empty object.
QJsonObject tst_local_storage_migration::storedEntry(const QString& pointUuid, const QString& record) const
{
    raw_connection raw(databasePath(dir->path()));
    const QString text =
        raw.scalar("SELECT entryJSON FROM daemon_migration_queue WHERE pointUUID=? AND recordUUID=?",
                   {pointUuid, record})
            .toString();
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The single attempt is what makes the repair hold the recording instead of moving it. The repair
// stays in the state "prepared", so tests that need it finished call finishProjectIdentityRepair()
// themselves. An empty result means that the setup failed.
QString tst_local_storage_migration::repairWithHeldRecording(recording& held)
{
    held = addRecording(point);
    if (!store->insertMigration(point, held.record, held.entry("sending", 1, "")))
        return {};
    QString repaired;
    int quarantined = 0;
    QString error;
    if (!store->prepareProjectIdentityRepair(project(), {point}, "", repaired, quarantined, error))
        qWarning("repair failed: %s", qPrintable(error));
    return repaired;
}

void tst_local_storage_migration::queueOperations()
{
    const QString first = braced();
    const QString second = braced();
    QVERIFY(store->insertMigration(point, first, {{"state", "pending"}, {"n", 1}}));
    // The second insert for the same point and recording is refused and must not overwrite the
    // first entry, which is compared below with its "n" still at 1.
    QVERIFY(!store->insertMigration(point, first, {{"state", "pending"}})); // one entry per recording
    // The entry claims another identity on purpose. On loading, the recordUUID column of the row
    // takes precedence over it.
    QVERIFY(store->insertMigration(point, second, {{"record_uuid", "stale"}, {"n", 2}}));
    QVERIFY(store->insertMigration(braced(), braced(), {{"n", 3}}));

    // The array starts with a leftover element, so a size of 2 also shows that loading clears it.
    // The entry of the third recording belongs to another point and is left out.
    QJsonArray entries{1};
    QVERIFY(store->loadMigrations(point, entries));
    QCOMPARE(entries.size(), 2);
    // Queue order, with the recording's identity taken from the row.
    QCOMPARE(entries[0].toObject(), (QJsonObject{{"state", "pending"}, {"n", 1}, {"record_uuid", first}}));
    QCOMPARE(entries[1].toObject(), (QJsonObject{{"n", 2}, {"record_uuid", second}}));

    // An update replaces the whole entry and does not merge: the former "state" is gone
    // afterwards. Without a matching row it reports failure and inserts nothing.
    QVERIFY(store->updateMigration(point, first, {{"n", 4}}));
    QVERIFY(!store->updateMigration(point, braced(), {{"n", 5}}));
    QCOMPARE(storedEntry(point, first), (QJsonObject{{"n", 4}}));
    raw_connection raw(databasePath(dir->path()));
    // The text is stored as compact JSON, without the line breaks and indentation that
    // QJsonDocument writes by default.
    QCOMPARE(
        raw.scalar("SELECT entryJSON FROM daemon_migration_queue WHERE recordUUID=?", {first}).toString(),
        QString("{\"n\":4}"));

    QVERIFY(store->removeMigration(point, first));
    // Removing an entry that is already gone also succeeds, so a removal may be repeated.
    QVERIFY(store->removeMigration(point, first));
    // An array is valid JSON but not a valid entry. It is inserted ahead of "{}", so loading stops
    // at it and returns just the second recording, without reaching the last row.
    QVERIFY(raw.exec("INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)",
                     {point, braced(), "[1]"}));
    QVERIFY(raw.exec("INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)",
                     {point, braced(), "{}"}));
    QVERIFY(!store->loadMigrations(point, entries));
    QCOMPARE(entries.size(), 1); // what was read before the broken entry
}

void tst_local_storage_migration::blockedIdentity_data()
{
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("pending") << QJsonObject{{"state", "pending"}, {"attempts", 0}} << false;
    // A missing "attempts" counts as zero, and the state "sending" alone does not block.
    QTest::newRow("sending, never tried") << QJsonObject{{"state", "sending"}} << false;
    // A recording in progress is blocked by its state although nothing was attempted.
    QTest::newRow("recording") << QJsonObject{{"state", "recording"}, {"attempts", 0}} << true;
    QTest::newRow("attempted") << QJsonObject{{"state", "pending"}, {"attempts", 1}} << true;
    // Either flag is enough by itself, even for a pending entry that carries no attempts.
    QTest::newRow("held") << QJsonObject{{"state", "pending"}, {"delivery_hold", true}} << true;
    QTest::newRow("quarantined") << QJsonObject{{"state", "pending"}, {"identity_quarantine", true}} << true;
}

void tst_local_storage_migration::blockedIdentity()
{
    QFETCH(QJsonObject, entry);
    QFETCH(bool, blocked);
    const QString record = braced();
    QVERIFY(store->insertMigration(point, record, entry));
    QCOMPARE(store->migrationIdentityBlocked(point, record), blocked);
    // A recording without a queue entry is not blocked as long as the queue can be read.
    QVERIFY(!store->migrationIdentityBlocked(point, braced()));

    // A queue that cannot be read blocks every recording of the point.
    raw_connection raw(databasePath(dir->path()));
    QVERIFY(raw.exec("INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)",
                     {point, braced(), "not json"}));
    QVERIFY(store->migrationIdentityBlocked(point, braced()));
}

void tst_local_storage_migration::repairKeepsAValidIdentity()
{
    // Entries are not inspected when nothing needs repair.
    QVERIFY(store->insertMigration(point, braced(), {{"state", "odd"}}));
    const QUuid identity = QUuid::createUuid();
    QString repaired;
    // Starting at -1 shows that the count is set to zero and not just left alone.
    int quarantined = -1;
    QString error;
    // The identity is handed over in upper case and without braces, which still counts as valid.
    // It comes back in the form of QUuid::toString(), lower case with braces.
    QVERIFY(store->prepareProjectIdentityRepair(
        project(), {point}, identity.toString(QUuid::WithoutBraces).toUpper(), repaired, quarantined, error));
    QCOMPARE(repaired, identity.toString());
    QCOMPARE(quarantined, 0);
    QCOMPARE(error, QString());

    raw_connection raw(databasePath(dir->path()));
    // The table is created even when there is nothing to repair, but it gets no row.
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name='project_identity_repair'").toInt(),
             1);
    QCOMPARE(raw.scalar("SELECT count(*) FROM project_identity_repair").toInt(), 0);
}

void tst_local_storage_migration::repairMovesNewAndHoldsSentRecordings()
{
    // The three recordings cover the three outcomes: one moves to the new identity, one is held
    // with its outcome unknown, and one is held with its delivery already confirmed.
    const recording fresh = addRecording(point);
    const recording sent = addRecording(point);
    const recording deleting = addRecording(point);
    const QJsonObject freshEntry = fresh.entry("pending", 0, "");
    // The state "sending" leads to a hold even with zero attempts, although
    // migrationIdentityBlocked() does not block such an entry. The attempt counter may not yet
    // show a transfer that was under way.
    const QJsonObject sentEntry = sent.entry("sending", 0, "broken");
    QVERIFY(store->insertMigration(point, fresh.record, freshEntry));
    QVERIFY(store->insertMigration(point, sent.record, sentEntry));
    // The entries carry three different unusable identities: an empty text, the project's own old
    // text "broken" and the null UUID. The repair accepts all three as belonging to this project.
    QVERIFY(
        store->insertMigration(point, deleting.record, deleting.entry("deleting", 2, QUuid().toString())));

    QString repaired;
    int quarantined = 0;
    QString error;
    // The first point in the list has no queue entries, which must not disturb the repair of the
    // second.
    QVERIFY2(store->prepareProjectIdentityRepair(project(), {braced(), point}, "broken", repaired,
                                                 quarantined, error),
             qPrintable(error));
    QVERIFY(!QUuid::fromString(repaired).isNull());
    QCOMPARE(repaired, QUuid::fromString(repaired).toString());
    // The count covers the sent and the deleting recording. The fresh one was moved and is not
    // included.
    QCOMPARE(quarantined, 2);

    // The recording that was never sent moves to the new identity, nothing else changes.
    QJsonObject expected = freshEntry;
    QJsonObject payload = expected["payload"].toObject();
    payload["project_uuid"] = repaired;
    expected["payload"] = payload;
    QCOMPARE(storedEntry(point, fresh.record), expected);

    // The one that was being sent is held with its original metadata.
    expected = sentEntry;
    // The payload keeps the old project identity. The new one is only noted in
    // identity_target_uuid, and the previous state is saved before "blocked" replaces it.
    expected["identity_quarantine"] = true;
    expected["identity_original_state"] = "sending";
    expected["identity_target_uuid"] = repaired;
    expected["state"] = "blocked";
    expected["last_error"] =
        "Project identity repaired; previous delivery outcome or recording completeness is "
        "unknown. Original metadata retained.";
    QCOMPARE(storedEntry(point, sent.record), expected);

    // An entry in the state "deleting" is held as well, but marked as delivered.
    const QJsonObject deleted = storedEntry(point, deleting.record);
    QCOMPARE(deleted["identity_delivery_confirmed"].toBool(), true);
    QCOMPARE(deleted["identity_original_state"].toString(), QString("deleting"));

    raw_connection raw(databasePath(dir->path()));
    QSqlQuery intent(raw.database());
    // There is one intent row, with id 1. It records the old and the new identity, so an
    // interrupted repair can be continued with the same values.
    QVERIFY(intent.exec("SELECT id, old_uuid, new_uuid, state FROM project_identity_repair") &&
            intent.next());
    QCOMPARE(intent.value(0).toInt(), 1);
    QCOMPARE(intent.value(1).toString(), QString("broken"));
    QCOMPARE(intent.value(2).toString(), repaired);
    QCOMPARE(intent.value(3).toString(), QString("prepared"));
    QVERIFY(!intent.next());
}

void tst_local_storage_migration::repairResumesAndFinishes()
{
    const recording fresh = addRecording(point);
    const recording sent = addRecording(point);
    QVERIFY(store->insertMigration(point, fresh.record, fresh.entry("pending", 0, "")));
    QVERIFY(store->insertMigration(point, sent.record, sent.entry("sending", 1, "")));

    QString repaired;
    int quarantined = 0;
    QString error;
    QVERIFY(store->prepareProjectIdentityRepair(project(), {point}, "", repaired, quarantined, error));
    QJsonArray afterFirst;
    QVERIFY(store->loadMigrations(point, afterFirst));

    // The project file was not rewritten yet: the same repair runs again.
    QString again;
    // The old identity is passed again, as after an interruption. The second run must take the new
    // identity from the saved intent; a freshly generated one would split the recordings between
    // two projects.
    QVERIFY(store->prepareProjectIdentityRepair(project(), {point}, "", again, quarantined, error));
    QCOMPARE(again, repaired);
    // Recordings held by the earlier run are counted again, so the number is the current total and
    // not what this run added.
    QCOMPARE(quarantined, 1);
    QJsonArray afterSecond;
    QVERIFY(store->loadMigrations(point, afterSecond));
    // A second pass must not alter any entry. Holding a held entry again would, for instance,
    // replace its original state "sending" with "blocked".
    QCOMPARE(afterSecond, afterFirst);
    raw_connection raw(databasePath(dir->path()));
    QCOMPARE(raw.scalar("SELECT count(*) FROM project_identity_repair").toInt(), 1);

    // Rewritten but not finished: the checks run again under the new identity.
    QVERIFY(store->prepareProjectIdentityRepair(project(), {point}, repaired, again, quarantined, error));
    QCOMPARE(again, repaired);
    QCOMPARE(quarantined, 1);

    QVERIFY(store->finishProjectIdentityRepair(repaired, error));
    QCOMPARE(raw.scalar("SELECT state FROM project_identity_repair").toString(), QString("complete"));
    // Finished: entries are only counted, even one that would fail the checks now.
    QVERIFY(QFile::remove(fresh.path));
    QVERIFY(store->prepareProjectIdentityRepair(project(), {point}, repaired, again, quarantined, error));
    QCOMPARE(quarantined, 1);
    // Counting still has to parse each entry, so an array in place of an object makes even a
    // finished repair report an error.
    QVERIFY(raw.exec("INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)",
                     {point, braced(), "[]"}));
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, repaired, again, quarantined, error));
    QCOMPARE(error,
             QString("Cannot repair project identity: Cannot inspect held recordings: a queue entry contains "
                     "invalid JSON."));

    // Finishing another identity touches nothing.
    QVERIFY(store->finishProjectIdentityRepair(braced(), error));
}

void tst_local_storage_migration::repairOfAMissingIdentity()
{
    // A project file without "projectUUID" hands over a null text.
    QString repaired;
    int quarantined = 0;
    QString error;
    // A null QString would normally be bound as SQL NULL, and an SQL comparison with NULL does not
    // match. The intent therefore has to store an empty text, which the checks below establish.
    QVERIFY2(store->prepareProjectIdentityRepair(project(), {point}, QString(), repaired, quarantined, error),
             qPrintable(error));
    QVERIFY(!QUuid::fromString(repaired).isNull());
    {
        raw_connection raw(databasePath(dir->path()));
        QSqlQuery intent(raw.database());
        QVERIFY(intent.exec("SELECT old_uuid, state FROM project_identity_repair") && intent.next());
        QVERIFY(!intent.value(0).isNull());
        QCOMPARE(intent.value(0).toString(), QString(""));
        QCOMPARE(intent.value(1).toString(), QString("prepared"));
    }
    // The resumed repair matches the null text with the stored empty one.
    QString again;
    QVERIFY2(store->prepareProjectIdentityRepair(project(), {point}, QString(), again, quarantined, error),
             qPrintable(error));
    QCOMPARE(again, repaired);
    QVERIFY2(store->finishProjectIdentityRepair(repaired, error), qPrintable(error));
}

void tst_local_storage_migration::repairRefusesConflictingIntent()
{
    QString repaired;
    int quarantined = 0;
    QString error;
    // This saves the intent that leads from "old" to a generated identity. The following calls
    // must fit its old or its new side.
    QVERIFY(store->prepareProjectIdentityRepair(project(), {point}, "old", repaired, quarantined, error));

    const QString conflict =
        "Cannot repair project identity: The project file conflicts with its saved identity repair intent.";
    QString other;
    // Another valid identity is refused as well. Without an intent it would be accepted as it
    // stands, but here it is neither the old nor the new value.
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, braced(), other, quarantined, error));
    QCOMPARE(error, conflict);
    // The old text has to match in full; "older" merely begins with "old".
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, "older", other, quarantined, error));
    QCOMPARE(error, conflict);

    raw_connection raw(databasePath(dir->path()));
    // The saved row itself is damaged from here on. An unknown state is refused even though the
    // old identity matches.
    QVERIFY(raw.exec("UPDATE project_identity_repair SET state='unknown'"));
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, "old", other, quarantined, error));
    QCOMPARE(error, conflict);
    // The state is set back to "prepared" so that the unusable new identity is the only remaining
    // cause of the refusal.
    QVERIFY(raw.exec("UPDATE project_identity_repair SET state='prepared', new_uuid='garbage'"));
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, "old", other, quarantined, error));
    QCOMPARE(error, conflict);
}

void tst_local_storage_migration::repairRefusesUnprovenEntries_data()
{
    QTest::addColumn<entry_edit>("edit");
    QTest::addColumn<QString>("message");

    // toObject() returns a copy, so the changed payload has to be put back into the entry. The
    // lambda keeps only the pointer to the key, which is why the keys must be string literals.
    const auto payloadEdit = [](const char* key, const QJsonValue& value) {
        return entry_edit([key, value](QJsonObject& e) {
            QJsonObject payload = e["payload"].toObject();
            payload[key] = value;
            e["payload"] = payload;
        });
    };
    // The test replaces %1 with the UUID of the bad recording, taken from the queue row and not
    // from the altered entry.
    const QString inconsistent = "Queued record %1 has inconsistent identity or state.";
    QTest::newRow("entry identity") << entry_edit([](QJsonObject& e) { e["record_uuid"] = braced(); })
                                    << inconsistent;
    QTest::newRow("payload identity") << payloadEdit("record_uuid", braced()) << inconsistent;
    QTest::newRow("payload point") << payloadEdit("point_uuid", braced()) << inconsistent;
    QTest::newRow("options identity")
        << payloadEdit("record_options_json", QJsonObject{{"uuid", braced()}}) << inconsistent;
    // Attempts must be a whole, non-negative JSON number. The three rows try -1, 0.5 and the text
    // "0", and none of them may be read as zero.
    QTest::newRow("negative attempts")
        << entry_edit([](QJsonObject& e) { e["attempts"] = -1; }) << inconsistent;
    QTest::newRow("fractional attempts")
        << entry_edit([](QJsonObject& e) { e["attempts"] = 0.5; }) << inconsistent;
    QTest::newRow("textual attempts")
        << entry_edit([](QJsonObject& e) { e["attempts"] = "0"; }) << inconsistent;
    QTest::newRow("unknown state") << entry_edit([](QJsonObject& e) { e["state"] = "lost"; }) << inconsistent;
    // The file name in the payload must match the last part of relative_file.
    QTest::newRow("file name") << payloadEdit("file_name", "other.wav")
                               << "Queued record %1 has an unsafe or inconsistent file path.";
    // A valid but foreign UUID and a text that is no UUID are reported differently. Unlike an
    // empty identity, neither shows that the recording belongs to the project under repair.
    QTest::newRow("other project") << payloadEdit("project_uuid", braced())
                                   << "Queued record %1 belongs to a different project.";
    QTest::newRow("unknown project") << payloadEdit("project_uuid", "someone")
                                     << "Queued record %1 has an unrecognized original project identity.";
    // Here the entry stays as it is and the WAV is cut to 130 bytes, so its length no longer fits
    // the sizes in its header.
    QTest::newRow("incomplete recording") << entry_edit([](QJsonObject& e) {
        QFile::resize(QDir(e["project_dir"].toString()).filePath(e["relative_file"].toString()), 130);
    }) << "Queued recording %1 is missing, incomplete or its metadata does not match.";
}

void tst_local_storage_migration::repairRefusesUnprovenEntries()
{
    QFETCH(entry_edit, edit);
    QFETCH(QString, message);

    // A good entry first: it must stay as it is when a later one stops the repair.
    const recording good = addRecording(point);
    QVERIFY(store->insertMigration(point, good.record, good.entry("pending", 0, "")));
    const recording bad = addRecording(point);
    QJsonObject entry = bad.entry("pending", 0, "");
    // The project folder is lent to the edit function so that it can find the WAV. It is taken out
    // again before the entry is stored and is not part of the queue format.
    entry["project_dir"] = project();
    edit(entry);
    entry.remove("project_dir");
    QVERIFY(store->insertMigration(point, bad.record, entry));

    QString repaired;
    int quarantined = 0;
    QString error;
    QVERIFY(!store->prepareProjectIdentityRepair(project(), {point}, "", repaired, quarantined, error));
    QCOMPARE(error, "Cannot repair project identity: " + message.arg(bad.record));
    // The good entry comes first in the queue and qualifies for the move, so finding it unchanged
    // shows that the repair applies to all entries or to none. The intent must not remain either.
    QCOMPARE(storedEntry(point, good.record), good.entry("pending", 0, ""));
    raw_connection raw(databasePath(dir->path()));
    QCOMPARE(raw.scalar("SELECT count(*) FROM project_identity_repair").toInt(), 0);
}

void tst_local_storage_migration::recordingPath_data()
{
    QTest::addColumn<QString>("relative"); // %1 is the point's folder
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << "records/%1/a.wav"
                           << "" << true;
    QTest::newRow("upper-case suffix") << "records/%1/a.WAV"
                                       << "" << true;
    // The entry is in the state "sending" and will be held, so a missing WAV is accepted. Only a
    // move to the new identity needs the complete recording.
    QTest::newRow("file not there") << "records/%1/gone.wav"
                                    << "" << true;
    // The path would lead back to the same file, yet it is refused. Dot segments and doubled
    // separators are rejected as written and not resolved first.
    QTest::newRow("dot-dot") << "records/%1/../%1/a.wav"
                             << "" << false;
    QTest::newRow("dot") << "records/%1/./a.wav"
                         << "" << false;
    QTest::newRow("doubled separator") << "records/%1//a.wav"
                                       << "" << false;
    QTest::newRow("backslash") << "records/%1/a\\b.wav"
                               << "" << false;
    QTest::newRow("sub-folder") << "records/%1/sub/a.wav"
                                << "" << false;
    // This text has no %1, so arg() returns it unchanged and the path names a folder other than
    // that of the point.
    QTest::newRow("other point") << "records/{other}/a.wav"
                                 << "" << false;
    QTest::newRow("absolute") << "/records/%1/a.wav"
                              << "" << false;
    QTest::newRow("not a wav") << "records/%1/a.wav.txt"
                               << "" << false;
    // The layouts below keep the path text correct and change what lies on disk. A link is refused
    // at each level, whether it stands for the file, the point folder or the records folder.
    QTest::newRow("file is a link") << "records/%1/a.wav"
                                    << "file link" << false;
    QTest::newRow("file is a folder") << "records/%1/a.wav"
                                      << "file folder" << false;
    QTest::newRow("point folder is a link") << "records/%1/a.wav"
                                            << "point link" << false;
    QTest::newRow("records folder is a link") << "records/%1/a.wav"
                                              << "records link" << false;
}

void tst_local_storage_migration::recordingPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, layout);
    QFETCH(bool, accepted);

    const QString root = project();
    const QString rel = relative.arg(point);
    // The point folder is created in advance for all layouts. The two that replace a folder with a
    // link have to remove it again first.
    QDir().mkpath(root + "records/" + point);
    if (layout.isEmpty()) {
        writeFile(root + "records/" + point + "/a.wav", wavBytes());
        // The upper-case file is written in addition, since a.wav and a.WAV are different files
        // where names are case-sensitive.
        if (rel.contains("a.WAV"))
            writeFile(root + rel, wavBytes());
    } else if (layout == "file link") {
        writeFile(root + "elsewhere.wav", wavBytes());
        QVERIFY(QFile::link(root + "elsewhere.wav", root + rel));
    } else if (layout == "file folder") {
        QVERIFY(QDir().mkpath(root + rel));
    } else if (layout == "point link") {
        QVERIFY(QDir(root + "records").removeRecursively());
        writeFile(root + "real/a.wav", wavBytes());
        QDir().mkpath(root + "records");
        // The link target holds a real a.wav, so the path would open without trouble and the link
        // itself is the only cause for refusal.
        QVERIFY(QFile::link(root + "real", root + "records/" + point));
    } else if (layout == "records link") {
        QVERIFY(QDir(root + "records").removeRecursively());
        writeFile(root + "store/" + point + "/a.wav", wavBytes());
        QVERIFY(QFile::link(root + "store", root + "records"));
    }

    // A sent recording is held, not moved: only its path is checked.
    const QString record = braced();
    // The name is derived from the path under test, so the comparison with the payload passes and
    // the outcome depends on the path alone.
    const QString fileName = QFileInfo(rel).fileName();
    const QJsonObject payload{{"project_uuid", ""},
                              {"point_uuid", point},
                              {"record_uuid", record},
                              {"file_name", fileName},
                              {"record_options_json", QJsonObject{{"uuid", record}}}};
    const QJsonObject entry{{"record_uuid", record},
                            {"state", "sending"},
                            {"attempts", 1},
                            {"relative_file", rel},
                            {"payload", payload}};
    QVERIFY(store->insertMigration(point, record, entry));

    QString repaired;
    int quarantined = 0;
    QString error;
    QCOMPARE(store->prepareProjectIdentityRepair(root, {point}, "", repaired, quarantined, error), accepted);
    if (!accepted)
        QCOMPARE(
            error,
            QString("Cannot repair project identity: Queued record %1 has an unsafe or inconsistent file "
                    "path.")
                .arg(record));
}

void tst_local_storage_migration::completeRecording_data()
{
    QTest::addColumn<entry_edit>("damage"); // gets {"wav": path}
    QTest::addColumn<bool>("complete");

    // Each damage starts from a newly built good WAV, changes one thing and overwrites the whole
    // file. The .info file stays valid, so the WAV alone causes the refusal.
    const auto rewrite = [](std::function<void(QByteArray&)> change) {
        return entry_edit([change](QJsonObject& files) {
            QByteArray bytes = wavBytes();
            change(bytes);
            writeFile(files["wav"].toString(), bytes);
        });
    };
    QTest::newRow("complete") << entry_edit([](QJsonObject&) {}) << true;
    // 18 data bytes in blocks of 4 leave 2 bytes over, so the last block is incomplete.
    QTest::newRow("data not whole blocks") << rewrite([](QByteArray& b) { b = wavBytes(18, 4); }) << false;
    QTest::newRow("empty data") << rewrite([](QByteArray& b) { b = wavBytes(0, 4); }) << false;
    // A block size of zero has to be caught before the data length is divided by it.
    QTest::newRow("no block size") << rewrite([](QByteArray& b) { b = wavBytes(16, 0); }) << false;
    // Four more bytes at the end leave the header as it was, so its sizes no longer account for
    // the whole file.
    QTest::newRow("unfinished sizes") << rewrite([](QByteArray& b) { b.append(4, '\0'); }) << false;
    QTest::newRow("riff size") << rewrite([](QByteArray& b) { qToLittleEndian<quint64>(1, b.data() + 64); })
                               << false;
    // One character of the chunk name is changed and the length stays the same, so the name itself
    // has to be checked.
    QTest::newRow("missing ds64") << rewrite([](QByteArray& b) { std::memcpy(b.data() + 56, "ds65", 4); })
                                  << false;
    QTest::newRow("missing junk") << rewrite([](QByteArray& b) { std::memcpy(b.data() + 12, "fmt ", 4); })
                                  << false;
    QTest::newRow("short file") << rewrite([](QByteArray& b) { b.truncate(100); }) << false;
    // The text is well formed and differs from the payload in a single nested value, channel 3 in
    // place of 2. The comparison must therefore go through the whole object.
    QTest::newRow("sidecar value differs") << entry_edit([](QJsonObject& files) {
        writeFile(files["wav"].toString() + ".info",
                  R"({"comment":"run-up","hw":{"name":"unit","channels":[1,3]}})");
    }) << false;
    QTest::newRow("sidecar missing") << entry_edit([](QJsonObject& files) {
        QFile::remove(files["wav"].toString() + ".info");
    }) << false;
    QTest::newRow("sidecar not an object")
        << entry_edit([](QJsonObject& files) { writeFile(files["wav"].toString() + ".info", "[]"); })
        << false;
    // The object at the start is still intact, but a single character after it makes the whole
    // document invalid.
    QTest::newRow("sidecar trailing garbage") << entry_edit([](QJsonObject& files) {
        QFile info(files["wav"].toString() + ".info");
        info.open(QIODevice::Append);
        info.write("x");
    }) << false;
    // The link leads to the original contents, so comparing the metadata would succeed. The .info
    // file has to be a regular file, like the WAV.
    QTest::newRow("sidecar is a link") << entry_edit([](QJsonObject& files) {
        const QString info = files["wav"].toString() + ".info";
        QFile::rename(info, info + ".real");
        QFile::link(info + ".real", info);
    }) << false;
}

void tst_local_storage_migration::completeRecording()
{
    QFETCH(entry_edit, damage);
    QFETCH(bool, complete);

    const recording fresh = addRecording(point);
    // The entry is stored before the damage is done, so its digest and metadata describe the
    // intact recording.
    QVERIFY(store->insertMigration(point, fresh.record, fresh.entry("pending", 0, "")));
    // The damage functions share their signature with the entry edits, so the path of the WAV is
    // handed over inside a JSON object.
    QJsonObject files{{"wav", fresh.path}};
    damage(files);

    QString repaired;
    int quarantined = 0;
    QString error;
    QCOMPARE(store->prepareProjectIdentityRepair(project(), {point}, "", repaired, quarantined, error),
             complete);
    if (!complete)
        QCOMPARE(error,
                 QString("Cannot repair project identity: Queued recording %1 is missing, incomplete or its "
                         "metadata does not match.")
                     .arg(fresh.record));
}

void tst_local_storage_migration::releaseAfterConfirmation()
{
    recording held;
    const QString repaired = repairWithHeldRecording(held);
    QVERIFY(!repaired.isEmpty());
    QJsonArray entries;
    QVERIFY(store->loadMigrations(point, entries));
    // This copy stands for what the caller read before asking the server. The store compares it
    // with the row when the verdict arrives.
    const QJsonObject entry = entries.first().toObject();

    QString error;
    // The verdict is accepted although the repair is still only "prepared", because the recording
    // stays held and does not move to the new identity.
    QVERIFY2(store->resolveMigrationIdentity(project(), point, entry, "RETAINED_OUT", error),
             qPrintable(error));
    QCOMPARE(error, QString());
    QJsonObject expected = entry;
    // Only the confirmation flag and the message change. State and quarantine mark remain, so the
    // recording continues to be blocked and is not sent a second time.
    expected["identity_delivery_confirmed"] = true;
    expected["last_error"] = "Delivery under the previous project identity is confirmed. This local "
                             "recording must not be sent again.";
    QCOMPARE(storedEntry(point, held.record), expected);
    QVERIFY(store->migrationIdentityBlocked(point, held.record));
}

void tst_local_storage_migration::releaseOfFencedRecording()
{
    recording held;
    const QString repaired = repairWithHeldRecording(held);
    QJsonArray entries;
    QVERIFY(store->loadMigrations(point, entries));
    const QJsonObject entry = entries.first().toObject();

    QString error;
    // FENCED puts the recording back into the queue under the new identity, which is not settled
    // until the repair is finished. Until then the entry must stay untouched.
    QVERIFY(!store->resolveMigrationIdentity(project(), point, entry, "FENCED", error));
    QCOMPARE(error, QString("The project identity repair has not been completed."));
    QCOMPARE(storedEntry(point, held.record), entry);

    QVERIFY(store->finishProjectIdentityRepair(repaired, error));
    QVERIFY2(store->resolveMigrationIdentity(project(), point, entry, "FENCED", error), qPrintable(error));
    QJsonObject expected = entry;
    QJsonObject payload = expected["payload"].toObject();
    // From here on the entry can be sent like a new one: new project identity, no attempts, no
    // waiting time and no error.
    payload["project_uuid"] = repaired;
    expected["payload"] = payload;
    expected["state"] = "pending";
    expected["attempts"] = 0;
    expected["next_attempt"] = 0;
    expected["last_error"] = "";
    // The quarantine mark has to go, or the recording would remain blocked. The old delivery
    // address is dropped, while the original state and the target identity stay in the entry.
    expected.remove("identity_quarantine");
    expected.remove("delivery_url");
    QCOMPARE(storedEntry(point, held.record), expected);
    // With the state "pending", zero attempts and no quarantine mark, none of the blocking
    // conditions applies any more.
    QVERIFY(!store->migrationIdentityBlocked(point, held.record));
}

void tst_local_storage_migration::releaseRefusals_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<entry_edit>("change"); // gets {"wav", "entry"}; edits the caller's entry
    QTest::addColumn<QString>("message");

    const entry_edit none = [](QJsonObject&) {
    };
    QTest::newRow("no verdict") << "PENDING" << none
                                << "The previous server has not confirmed a safe delivery outcome.";
    // Verdicts are matched exactly, so a lower-case spelling counts as no confirmation.
    QTest::newRow("lower-case verdict")
        << "committed" << none << "The previous server has not confirmed a safe delivery outcome.";
    // The caller's copy says 2 attempts while the row has 1. The copy is changed instead of the
    // row, which gives the same mismatch as a concurrent update.
    QTest::newRow("changed meanwhile") << "COMMITTED" << entry_edit([](QJsonObject& c) {
        QJsonObject entry = c["entry"].toObject();
        entry["attempts"] = 2;
        c["entry"] = entry;
    }) << "The held record changed while its delivery outcome was being checked.";
    // The store finds the row through the record_uuid of the caller's entry, so a new UUID acts
    // like a recording that was removed in the meantime.
    QTest::newRow("gone") << "COMMITTED" << entry_edit([](QJsonObject& c) {
        QJsonObject entry = c["entry"].toObject();
        entry["record_uuid"] = braced();
        c["entry"] = entry;
    }) << "The held record is no longer available.";
    // ReadWrite opens the file without truncating it, so two bytes are replaced in place and the
    // rest stays. The digest kept in the entry reveals the change.
    QTest::newRow("recording altered") << "FENCED" << entry_edit([](QJsonObject& c) {
        QFile wav(c["wav"].toString());
        wav.open(QIODevice::ReadWrite);
        wav.seek(126);
        wav.write("zz");
    }) << "Cannot release the held recording: its SHA-256 does not match the original delivery intent.";
    QTest::newRow("recording gone") << "FENCED" << entry_edit([](QJsonObject& c) {
        QFile::remove(c["wav"].toString());
    }) << "Cannot release the held recording: the local WAV or its metadata is unavailable.";
    // The bytes behind the link would still match the digest. A link is treated like a missing
    // file and is refused before the contents count.
    QTest::newRow("recording replaced by a link") << "FENCED" << entry_edit([](QJsonObject& c) {
        const QString wav = c["wav"].toString();
        QFile::rename(wav, wav + ".moved");
        QFile::link(wav + ".moved", wav);
    }) << "Cannot release the held recording: the local WAV or its metadata is unavailable.";
}

void tst_local_storage_migration::releaseRefusals()
{
    QFETCH(QString, outcome);
    QFETCH(entry_edit, change);
    QFETCH(QString, message);

    recording held;
    const QString repaired = repairWithHeldRecording(held);
    QString error;
    // The repair is finished first, otherwise the FENCED rows would fail with the message about an
    // incomplete repair and not for their own reason.
    QVERIFY(store->finishProjectIdentityRepair(repaired, error));
    QJsonArray entries;
    QVERIFY(store->loadMigrations(point, entries));
    const QJsonObject stored = entries.first().toObject();

    // The change function gets a copy of the entry together with the path, so it can alter the
    // caller's view or the file while the queue row stays as it was.
    QJsonObject context{{"wav", held.path}, {"entry", stored}};
    change(context);
    QVERIFY(!store->resolveMigrationIdentity(project(), point, context["entry"].toObject(), outcome, error));
    QCOMPARE(error, message);
    // Whatever the cause, a refusal must leave the held entry exactly as it was, so that the
    // release can be tried again.
    QCOMPARE(storedEntry(point, held.record), stored);
    // The refusal left no transaction behind.
    QVERIFY(store->updateMigration(point, held.record, stored));
}

QTEST_GUILESS_MAIN(tst_local_storage_migration)
#include "tst_local_storage_migration.moc"
