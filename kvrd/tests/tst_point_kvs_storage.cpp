// The point's key-value store: its schema, key and value rules, audited
// changes with their events, the outbox limits and file names.

#include "storage_test_support.h"

#include <kvrd/storage/kvs_storage.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using kvrd::storage::kvs_storage;

namespace {

QString scalarText(QSqlDatabase db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

qint64 outboxCount(QSqlDatabase db)
{
    return scalarText(db, QStringLiteral("SELECT count(*) FROM web_event_outbox")).toLongLong();
}

// This reads the row past the store, over the raw connection, so a test sees the text in the file
// and not the store's reading of it.
QString storedText(QSqlDatabase db, const QString& key)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM web_settings WHERE key=?"));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return QStringLiteral("<none>");
    return query.value(0).toString();
}

// A payload of an outbox row as the store writes it.
QString eventPayload(const QString& id, int padding = 0)
{
    // The id must equal the id of the row, or the store takes the event for invalid. Without
    // padding the text is 58 bytes long for a 36-character id, and each padding character adds
    // one.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id", id}, {"comment", QString(padding, QLatin1Char('x'))}})
            .toJson(QJsonDocument::Compact));
}

} // namespace

// Two connections work on one file: the store under test, and a raw one that checks the rows or
// plants rows the store itself would refuse. Each case and data row starts with a new folder and
// an empty store.
class tst_point_kvs_storage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void schemaAndOpenLines();
    void keyRules_data();
    void keyRules();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void valueSizeCountsUtf8Bytes();
    void storedTextOfOtherThanOneValue_data();
    void storedTextOfOtherThanOneValue();
    void auditedChangesWriteTheirEvents();
    void unchangedAuditedChangesAddNoEvent();
    void sourceRules_data();
    void sourceRules();
    void auditedChangeIsAllOrNothing();
    void fullOutboxRefusesChanges_data();
    void fullOutboxRefusesChanges();
    void pendingEventsAndRemoval();
    void invalidPendingEventBlocksTheQueue_data();
    void invalidPendingEventBlocksTheQueue();
    void keyValuePairs();
    void closedStoreFailsQuietly();
    void fileNamesStayInTheirFolder_data();
    void fileNamesStayInTheirFolder();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<kvs_storage> store;
    std::unique_ptr<storage_test::raw_connection> raw;
    QString path;
    QSqlDatabase rawDb() const { return raw->database(); }
};

void tst_point_kvs_storage::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath("p_kvs_storage.sqlite");
    store = std::make_unique<kvs_storage>();
    store->initFile(path);
    // The web tables must exist before the raw connection is used, since many cases insert into
    // them or count their rows directly.
    QVERIFY(store->ensureWebSettings());
    raw = std::make_unique<storage_test::raw_connection>(path);
}

void tst_point_kvs_storage::cleanup()
{
    // Both connections are closed before the temporary folder is removed with the file they hold
    // open.
    raw.reset();
    store.reset();
    dir.reset();
}

void tst_point_kvs_storage::schemaAndOpenLines()
{
    // SQLite keeps the statement that made a table as text, so the comparisons below are exact
    // down to the spacing. A harmless rewording of the schema fails here too.
    const auto sqlOf = [&](const QString& name) {
        return scalarText(rawDb(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='%1'").arg(name));
    };
    QCOMPARE(sqlOf("kvs"),
             QString("CREATE TABLE kvs (variableName TEXT NOT NULL, variableValue TEXT NOT NULL)"));
    // The unique index keeps one row per name; keyValuePairs() relies on that when it writes the
    // same name twice.
    QCOMPARE(sqlOf("kvs_key_IDX"), QString("CREATE UNIQUE INDEX kvs_key_IDX ON kvs (variableName)"));
    QCOMPARE(sqlOf("web_settings"),
             QString("CREATE TABLE web_settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
    QCOMPARE(sqlOf("web_event_outbox"),
             QString("CREATE TABLE web_event_outbox (id TEXT PRIMARY KEY NOT NULL, payload TEXT NOT NULL)"));

    // Each store has a connection of its own; the second open finds the table.
    const QStringList before = QSqlDatabase::connectionNames();
    storage_test::log_capture log;
    {
        kvs_storage second;
        // The name is found by comparison with the list taken before, and this happens ahead of
        // initFile(): the constructor already registers the connection.
        const QString name = storage_test::connectionOf(before);
        QVERIFY(name.startsWith("connKVS_"));
        // The prefix "connKVS_" has 8 characters and the rest is a UUID, so that stores open at
        // the same time do not share a name.
        QVERIFY(!QUuid::fromString(name.mid(8)).isNull());
        second.initFile(path);
        QVERIFY(second.ensureWebSettings());
        kvs_storage fresh;
        fresh.initFile(dir->filePath("new.sqlite"));
        // The count is 0 and not -1, so initFile() alone has made the table of pairs;
        // ensureWebSettings() is not needed for it.
        QCOMPARE(fresh.panelKeyCount(), 0);
    }
    // The second store found its table and the fresh one had to make it, so there is one line of
    // each kind. The scope has closed by now, which gives the two destructor lines.
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[kvs_storage\\] \\[ OPENED \\]$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[kvs_storage\\] \\[ CREATED \\]$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "\\[kvs_storage\\] kvs_storage::~kvs_storage\\(\\)$").size(), 2);
    // Destruction releases the connection names.
    QCOMPARE(QSqlDatabase::connectionNames().size(), before.size());
}

void tst_point_kvs_storage::keyRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "ui.theme_main-2" << true;
    QTest::newRow("128 characters") << QString(128, 'k') << true;
    QTest::newRow("129 characters") << QString(129, 'k') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("slash") << "a/b" << false;
    // The letter would pass a Unicode letter test; a key may hold ASCII letters only.
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("ключ") << false;
    // A regular expression that ends in $ also matches before a final newline, so the key has to
    // be matched to its very end.
    QTest::newRow("trailing newline") << "a\n" << false;
}

void tst_point_kvs_storage::keyRules()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    QCOMPARE(kvs_storage::isValidKey(key), valid);
    // The three changing calls must agree with isValidKey(). For a valid key they create the row,
    // change 1 to 2 and delete it again.
    QCOMPARE(store->writeWebSetting(key, 1), valid);
    QCOMPARE(store->writeWebSettingAudited(key, 2, "engine", QString()), valid);
    bool deleted = true;
    QCOMPARE(store->deleteWebSettingAudited(key, deleted, "engine", QString()), valid);
    // The flag starts as true, so for an invalid key this shows that the refused call has cleared
    // it.
    QCOMPARE(deleted, valid);
    if (!valid) {
        // Reads and unaudited deletes do not check: they simply find nothing.
        QJsonValue value;
        bool found = true;
        // A key that is not there is no failure: the call answers true and reports the absence
        // through found. A false answer is kept for a store or a value that cannot be read.
        QVERIFY(store->readWebSetting(key, value, found));
        QVERIFY(!found);
        QVERIFY(store->deleteWebSetting(key, deleted));
        QVERIFY(!deleted);
        // Refused changes must not leave an event for something that did not happen.
        QCOMPARE(outboxCount(rawDb()), 0);
    }
}

void tst_point_kvs_storage::valuesRoundTrip_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("string with escapes") << QJsonValue("say \"hi\"\n") << "\"say \\\"hi\\\"\\n\"";
    QTest::newRow("number") << QJsonValue(1.5) << "1.5";
    QTest::newRow("integer") << QJsonValue(42) << "42";
    // A JSON null is a value that can be stored and found again, unlike the undefined value at the
    // end of valuesRoundTrip().
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "null";
    QTest::newRow("bool") << QJsonValue(false) << "false";
    // The keys were given as b, a and are stored as a, b, because QJsonObject sorts them. Equal
    // objects therefore have equal texts.
    QTest::newRow("object, compact") << QJsonValue(QJsonObject{{"b", 1}, {"a", QJsonArray{1, "x"}}})
                                     << "{\"a\":[1,\"x\"],\"b\":1}";
    QTest::newRow("array") << QJsonValue(QJsonArray{}) << "[]";
}

void tst_point_kvs_storage::valuesRoundTrip()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, stored);
    QVERIFY(store->writeWebSetting("k", value));
    QCOMPARE(storedText(rawDb(), "k"), stored);
    QJsonValue back;
    bool found = false;
    QVERIFY(store->readWebSetting("k", back, found));
    QVERIFY(found);
    QCOMPARE(back, value);
    // An undefined value has no JSON text, so the write is refused.
    QVERIFY(!store->writeWebSetting("k", QJsonValue(QJsonValue::Undefined)));
}

void tst_point_kvs_storage::valueSizeCountsUtf8Bytes()
{
    // "я" is two bytes: with its quotes the text is 2 * n + 2 bytes.
    const QString fits(32767, QChar(0x044f));
    // The text that fits has 2 * 32767 + 2 = 65536 bytes, exactly 64 KiB, and this one has 65538.
    // Counted in characters it would be about half of that and would pass.
    const QString over = fits + QChar(0x044f);
    QVERIFY(store->writeWebSetting("k", fits));
    QVERIFY(!store->writeWebSetting("k", over));
    QVERIFY(!store->writeWebSettingAudited("k", over, "engine", QString()));
    QJsonValue back;
    bool found = false;
    QVERIFY(store->readWebSetting("k", back, found));
    // The refused writes left the earlier value in place.
    QCOMPARE(back.toString(), fits);
    QCOMPARE(outboxCount(rawDb()), 0);
}

void tst_point_kvs_storage::storedTextOfOtherThanOneValue_data()
{
    QTest::addColumn<QString>("text");
    // Put between brackets, this text is a valid JSON array, but of two elements. A reader that
    // wraps the text to parse it must also check that just one value came out.
    QTest::newRow("two numbers") << "1,2";
    QTest::newRow("nothing") << "";
    QTest::newRow("not JSON") << "{oops";
    // Between brackets this becomes [1],[2], which is not a single JSON document.
    QTest::newRow("closes the array") << "1],[2";
}

void tst_point_kvs_storage::storedTextOfOtherThanOneValue()
{
    QFETCH(QString, text);
    // The row is planted over the raw connection, since the store writes JSON text of one value.
    QSqlQuery insert(rawDb());
    insert.prepare("INSERT INTO web_settings (key, value) VALUES ('bad', ?)");
    insert.addBindValue(text);
    QVERIFY(insert.exec());
    QJsonValue value;
    bool found = true;
    // Here the answer is false, which sets a damaged row apart from a missing one; found is
    // cleared in both cases.
    QVERIFY(!store->readWebSetting("bad", value, found));
    QVERIFY(!found);
    // An event records the old value, and this one cannot be read. The audited change is refused,
    // and the damaged text stays as it was.
    QVERIFY(!store->writeWebSettingAudited("bad", 3, "engine", QString()));
    bool deleted = true;
    QVERIFY(!store->deleteWebSettingAudited("bad", deleted, "engine", QString()));
    QCOMPARE(storedText(rawDb(), "bad"), text);
    QCOMPARE(outboxCount(rawDb()), 0);
}

void tst_point_kvs_storage::auditedChangesWriteTheirEvents()
{
    // The three changes build on one another: speed is created as 10, changed to an object, then
    // deleted. The clock readings around them bound the stamps of all three events.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(store->writeWebSettingAudited("speed", 10, "engine", QString()));
    QVERIFY(store->writeWebSettingAudited("speed", QJsonObject{{"rpm", 20}}, "user", "ivanov"));
    bool deleted = false;
    QVERIFY(store->deleteWebSettingAudited("speed", deleted, "user", "petrov"));
    QVERIFY(deleted);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(storedText(rawDb(), "speed"), QString("<none>"));

    // The events come in the order of the changes, oldest first, which the loop below depends on.
    const QJsonArray events = store->pendingWebEvents(10);
    QCOMPARE(events.size(), 3);
    const QStringList kinds{"created", "changed", "deleted"};
    const QJsonValue none(QJsonValue::Null);
    // The new value of one event is the old value of the next. Null fills the place of a value
    // that does not exist.
    const QList<QJsonValue> oldValues{none, 10, QJsonObject{{"rpm", 20}}};
    const QList<QJsonValue> newValues{10, QJsonObject{{"rpm", 20}}, none};
    const QStringList users{"", "ivanov", "petrov"};
    for (int i = 0; i < 3; ++i) {
        QJsonObject event = events.at(i).toObject();
        // Two of the 15 keys differ from run to run and are taken out below; the other 13 are
        // compared as a whole. An added key thus fails the test even if all known ones are right.
        QCOMPARE(event.size(), 15);
        const QString id = event.take("id").toString();
        // The id must survive parsing and printing unchanged, so it is stored in lower case and
        // without braces.
        QCOMPARE(QUuid::fromString(id).toString(QUuid::WithoutBraces), id);
        const qint64 at = event.take("timestampMs").toInteger();
        QVERIFY(at >= before && at <= after);
        // oldExists and newExists tell a missing value from a stored JSON null, as both show as
        // null in the value fields. For i = 0 there is no old value, for i = 2 no new one.
        const QJsonObject expected{
            {"code", "application_setting." + kinds.at(i)},
            {"message", QString("Application setting speed was %1.").arg(kinds.at(i))},
            {"severity", "INFO"},
            {"source", i == 0 ? "engine" : "user"},
            {"username", users.at(i)},
            {"parameterName", "speed"},
            {"parameterValue", newValues.at(i)},
            {"comment", ""},
            {"requiresAck", false},
            {"oldValue", oldValues.at(i)},
            {"newValue", newValues.at(i)},
            {"oldExists", i > 0},
            {"newExists", i < 2},
        };
        QCOMPARE(event, expected);
    }
    // The row: the id, and the payload as compact text with sorted keys.
    QSqlQuery rows(rawDb());
    // Rows are ordered by rowid, which here is the order of insertion; the ids are random and
    // would not give it.
    QVERIFY(rows.exec("SELECT id, payload FROM web_event_outbox ORDER BY rowid"));
    QVERIFY(rows.next());
    const QJsonObject first = events.at(0).toObject();
    QCOMPARE(rows.value(0).toString(), first.value("id").toString());
    QCOMPARE(rows.value(1).toString(),
             QString::fromUtf8(QJsonDocument(first).toJson(QJsonDocument::Compact)));
    QVERIFY(rows.value(1).toString().startsWith("{\"code\":"));
}

void tst_point_kvs_storage::unchangedAuditedChangesAddNoEvent()
{
    QVERIFY(store->writeWebSettingAudited("mode", "auto", "engine", QString()));
    // The second write finds an equal value and answers true, but adds no event: a caller may
    // repeat a write without filling the outbox.
    QVERIFY(store->writeWebSettingAudited("mode", "auto", "engine", QString()));
    bool deleted = true;
    QVERIFY(store->deleteWebSettingAudited("missing", deleted, "engine", QString()));
    QVERIFY(!deleted);
    // The one event is from the first write. Deleting a missing key succeeds without leaving a
    // trace.
    QCOMPARE(outboxCount(rawDb()), 1);
    // JSON equality, not text equality: 2 and 2.0 are one value.
    QVERIFY(store->writeWebSettingAudited("n", 2, "engine", QString()));
    QVERIFY(store->writeWebSettingAudited("n", 2.0, "engine", QString()));
    QCOMPARE(outboxCount(rawDb()), 2);
}

void tst_point_kvs_storage::sourceRules_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("user with a name") << "user"
                                      << "ivanov" << true;
    // A change by a user must say who made it, while a change by the engine must not carry a name,
    // as the rows below show.
    QTest::newRow("user without a name") << "user"
                                         << "" << false;
    QTest::newRow("engine") << "engine"
                            << "" << true;
    QTest::newRow("engine with a name") << "engine"
                                        << "ivanov" << false;
    QTest::newRow("other source") << "script"
                                  << "" << false;
    // The source is compared exactly, with regard to case.
    QTest::newRow("source case") << "Engine"
                                 << "" << false;
}

void tst_point_kvs_storage::sourceRules()
{
    QFETCH(QString, source);
    QFETCH(QString, username);
    QFETCH(bool, accepted);
    // The start value is written without audit and adds no event, so the outbox holds just what
    // the audited calls put there.
    QVERIFY(store->writeWebSetting("k", 1));
    QCOMPARE(store->writeWebSettingAudited("k", 2, source, username), accepted);
    bool deleted = false;
    QCOMPARE(store->deleteWebSettingAudited("k", deleted, source, username), accepted);
    QCOMPARE(storedText(rawDb(), "k"), accepted ? QString("<none>") : QString("1"));
    // The write from 1 to 2 and the delete give one event each. When both are refused, the value
    // stays 1 and the outbox empty.
    QCOMPARE(outboxCount(rawDb()), accepted ? 2 : 0);
}

void tst_point_kvs_storage::auditedChangeIsAllOrNothing()
{
    QVERIFY(store->writeWebSettingAudited("k", 1, "engine", QString()));
    // The trigger lets the outbox accept rows but stops the insert into web_settings. If the two
    // steps were not one transaction, the event would remain without its change.
    QSqlQuery trigger(rawDb());
    QVERIFY2(trigger.exec("CREATE TRIGGER refuse BEFORE INSERT ON web_settings "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
             qPrintable(trigger.lastError().text()));
    QVERIFY(!store->writeWebSettingAudited("k", 2, "engine", QString()));
    // The first attempt hits a key that exists and this one a new key; neither may leave an event
    // or a row.
    QVERIFY(!store->writeWebSettingAudited("other", 2, "engine", QString()));
    QCOMPARE(outboxCount(rawDb()), 1);
    QCOMPARE(storedText(rawDb(), "k"), QString("1"));
    // Nothing stays open: the next change works once the trigger is gone.
    QVERIFY(trigger.exec("DROP TRIGGER refuse"));
    // SQLite does not nest transactions, so one left open by the failed attempts would make this
    // write fail as well.
    QVERIFY(store->writeWebSettingAudited("k", 3, "engine", QString()));
    QCOMPARE(outboxCount(rawDb()), 2);
}

void tst_point_kvs_storage::fullOutboxRefusesChanges_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("full");
    // The new event becomes number 4096 and still fits. In the next row 4096 are already waiting,
    // and one more is refused.
    QTest::newRow("4095 events") << 4095 << 0 << "u" << false;
    QTest::newRow("4096 events") << 4096 << 0 << "u" << true;
    // 64 payloads of about 256 KiB leave no room for one more event under 16 MiB.
    QTest::newRow("16 MiB of payloads") << 64 << 262100 << "u" << true;
    // The outbox is empty here, but the user name goes into the event and makes this single
    // payload larger than 256 KiB.
    QTest::newRow("one payload over 256 KiB") << 0 << 0 << QString(262144, 'u') << true;
}

void tst_point_kvs_storage::fullOutboxRefusesChanges()
{
    QFETCH(int, rows);
    QFETCH(int, padding);
    QFETCH(QString, username);
    QFETCH(bool, full);
    QVERIFY(store->writeWebSetting("k", 1));
    // One transaction spares a commit for each of the thousands of rows. It must be committed
    // before the store writes, as its lock would hold the store up.
    QVERIFY(rawDb().transaction());
    QSqlQuery fill(rawDb());
    fill.prepare("INSERT INTO web_event_outbox (id, payload) VALUES (?, ?)");
    for (int i = 0; i < rows; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fill.addBindValue(id);
        // For the 16 MiB row a payload has 262100 + 58 = 262158 bytes. 64 of them make 16778112,
        // which is 896 bytes over 16 MiB.
        fill.addBindValue(eventPayload(id, padding));
        QVERIFY(fill.exec());
    }
    QVERIFY(rawDb().commit());

    storage_test::log_capture log;
    // The value differs from the stored 1, so the write needs an event and depends on the room in
    // the outbox.
    QCOMPARE(store->writeWebSettingAudited("k", 2, "user", username), !full);
    QCOMPARE(storedText(rawDb(), "k"), full ? QString("1") : QString("2"));
    QCOMPARE(outboxCount(rawDb()), rows + (full ? 0 : 1));
    // The refusal must be explained in the log once, and a write that succeeds must not produce
    // the line.
    QCOMPARE(log.matching(QtDebugMsg,
                          "^\\d\\d:\\d\\d:\\d\\d \\[kvs_storage\\]\\[EVENTS\\] The event delivery "
                          "queue is full; the application setting was not changed\\.$")
                 .size(),
             full ? 1 : 0);
    // An unchanged write needs no event and still succeeds.
    QVERIFY(store->writeWebSettingAudited("k", full ? 1 : 2, "user", "u"));
}

void tst_point_kvs_storage::pendingEventsAndRemoval()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(store->writeWebSettingAudited(QString("k%1").arg(i), i, "engine", QString()));
    // The limit must be from 1 to 1000. Outside that range the answer is an empty list even though
    // three events are waiting.
    QCOMPARE(store->pendingWebEvents(0).size(), 0);
    QCOMPARE(store->pendingWebEvents(1001).size(), 0);
    QCOMPARE(store->pendingWebEvents(1000).size(), 3);
    const QJsonArray oldest = store->pendingWebEvents(1);
    QCOMPARE(oldest.size(), 1);
    QCOMPARE(oldest.at(0)["parameterName"].toString(), QString("k0"));
    QCOMPARE(store->pendingWebEvents(3).size(), 3); // reading removes nothing

    // Texts that are not a UUID, and the null UUID, are failures. A proper id that no row has
    // counts as success in the call after that, so removing an event twice does no harm.
    QVERIFY(!store->removeWebEvent("not-a-uuid"));
    QVERIFY(!store->removeWebEvent(QUuid().toString()));
    QVERIFY(store->removeWebEvent(QUuid::createUuid().toString()));
    QCOMPARE(outboxCount(rawDb()), 3);
    // Any spelling of the id removes the stored row: braced, upper case, plain.
    const QString id = oldest.at(0)["id"].toString();
    // The stored id is lower case and without braces, so the given text has to be brought to that
    // form before it is compared.
    QVERIFY(store->removeWebEvent("{" + id.toUpper() + "}"));
    QCOMPARE(outboxCount(rawDb()), 2);
    const QJsonArray rest = store->pendingWebEvents(10);
    QVERIFY(store->removeWebEvent(rest.at(0)["id"].toString()));
    // With k0 and k1 gone, k2 has moved to the front of the queue.
    QCOMPARE(store->pendingWebEvents(10).at(0)["parameterName"].toString(), QString("k2"));

    // The list starts with an entry to show that webKeys() replaces the contents instead of adding
    // to them. The settings are still there, although two of their events have been removed.
    QStringList keys{"stale"};
    QVERIFY(store->webKeys(keys));
    QCOMPARE(keys, QStringList({"k0", "k1", "k2"}));
}

void tst_point_kvs_storage::invalidPendingEventBlocksTheQueue_data()
{
    QTest::addColumn<QString>("payload");
    QTest::newRow("not JSON") << "{";
    QTest::newRow("not an object") << "[1]";
    // This is valid JSON and an object, but its id is not that of its row.
    QTest::newRow("another id") << eventPayload(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void tst_point_kvs_storage::invalidPendingEventBlocksTheQueue()
{
    QFETCH(QString, payload);
    // A valid event waits in front of the damaged one, which lets the test see whether a partial
    // list is returned.
    QVERIFY(store->writeWebSettingAudited("a", 1, "engine", QString()));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlQuery insert(rawDb());
    insert.prepare("INSERT INTO web_event_outbox (id, payload) VALUES (?, ?)");
    insert.addBindValue(id);
    insert.addBindValue(payload);
    QVERIFY(insert.exec());
    storage_test::log_capture log;
    // Nothing is returned, not even the valid event ahead of the damaged row, and both rows stay
    // stored.
    QCOMPARE(store->pendingWebEvents(10).size(), 0);
    QCOMPARE(log.matching(QtDebugMsg, "\\[kvs_storage\\]\\[EVENTS\\] A pending application setting event is "
                                      "invalid; the queue was preserved\\.$")
                 .size(),
             1);
    QCOMPARE(outboxCount(rawDb()), 2);
    // Removal goes by the id of the row and does not need a readable payload, so it can clear the
    // blockage. The valid event is then returned.
    QVERIFY(store->removeWebEvent(id));
    QCOMPARE(store->pendingWebEvents(10).size(), 1);
}

void tst_point_kvs_storage::keyValuePairs()
{
    QCOMPARE(store->getKVS("a"), QJsonValue(QJsonValue::Null));
    store->replaceKVS("a", "1");
    // A second write to the same name replaces the value and adds no row, so three writes leave
    // two keys.
    store->replaceKVS("a", "two");
    store->replaceKVS("b", "");
    QCOMPARE(store->getKVS("a"), QJsonValue("two"));
    // A stored empty string stays distinct from the null that stands for a missing name.
    QCOMPARE(store->getKVS("b"), QJsonValue(""));
    QCOMPARE(store->panelKeyCount(), 2);
}

void tst_point_kvs_storage::closedStoreFailsQuietly()
{
    kvs_storage closed;
    // SQLite makes a missing file but not missing folders, so this open fails and the object stays
    // usable but closed.
    closed.initFile(dir->filePath("missing/folder/x.sqlite"));
    QVERIFY(!closed.ensureWebSettings());
    // The -1 tells a store that cannot be read from one without keys, which gives 0.
    QCOMPARE(closed.panelKeyCount(), -1);
    QCOMPARE(closed.getKVS("a"), QJsonValue(QJsonValue::Null));
    QJsonValue value;
    bool found = true;
    QVERIFY(!closed.readWebSetting("k", value, found));
    // Results passed by reference are reset on failure too: found becomes false here, and keys is
    // emptied further down.
    QVERIFY(!found);
    QVERIFY(!closed.writeWebSetting("k", 1));
    QVERIFY(!closed.writeWebSettingAudited("k", 1, "engine", QString()));
    QVERIFY(closed.pendingWebEvents(1).isEmpty());
    QVERIFY(!closed.removeWebEvent(QUuid::createUuid().toString()));
    QStringList keys{"x"};
    QVERIFY(!closed.webKeys(keys));
    QVERIFY(keys.isEmpty());
    QVERIFY(!closed.initWebSettings(dir->filePath("missing/folder/y.sqlite")));
    // initWebSettings reopens on a good file.
    QVERIFY(closed.initWebSettings(dir->filePath("good.sqlite")));
    // The object that failed to open twice works normally after a successful initWebSettings().
    QVERIFY(closed.writeWebSetting("k", 1));
}

void tst_point_kvs_storage::fileNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "Pump 1 (NDE)" << true;
    QTest::newRow("Cyrillic") << QString::fromUtf8("Насос") << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("subfolder") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("control character") << "a\tb" << false;
    // The name is put together from parts because a C string literal would end at the NUL, and
    // file functions that take C strings would cut it there too.
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
}

void tst_point_kvs_storage::fileNamesStayInTheirFolder()
{
    QFETCH(QString, label);
    QFETCH(bool, plain);
    const QString project = dir->path() + "/prj/";
    // Both folders are made beforehand. The listing at the end can then show any further entry as
    // one the store has made.
    QVERIFY(QDir().mkpath(project + "daemonKVS"));
    QVERIFY(QDir().mkpath(project + "state"));
    const QUuid uuid = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QString uuidName = "0f8fad5b-d9cb-469f-a165-70867728950e_kvs_storage.sqlite";

    const QString file = kvs_storage::pointFilePath(project, label, uuid, false);
    // A label that is no plain file name is replaced by the UUID of the point. The left 36
    // characters of uuidName are that UUID without the suffix.
    QCOMPARE(file, project + "daemonKVS/" + (plain ? label : uuidName.left(36)) + "_kvs_storage.sqlite");
    // With true as the last argument the label plays no part: the file lies under state/ and is
    // named after the UUID even if the label would do.
    QCOMPARE(kvs_storage::pointFilePath(project, label, uuid, true), project + "state/" + uuidName);
    // Without the trailing slash the folder is still joined.
    QCOMPARE(kvs_storage::pointFilePath(dir->path() + "/prj", label, uuid, true),
             project + "state/" + uuidName);

    kvs_storage byPath;
    byPath.initFile(file);
    QVERIFY(byPath.ensureWebSettings());
    QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(project + "daemonKVS").absoluteFilePath());

    kvs_storage byName;
    byName.init(project, label);
    // init() gets no UUID and so has nothing to fall back on: with a label that is not plain the
    // store stays closed.
    QCOMPARE(byName.ensureWebSettings(), plain);
    // Nothing was made outside daemonKVS/.
    QDir root(dir->path() + "/prj");
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"daemonKVS", "state"}));
    // The parent folder is checked as well, since the label "../x" would lead out of the project
    // folder. Hidden entries are included in both listings.
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"p_kvs_storage.sqlite", "prj"}));
    // With a plain label both stores open the same file; otherwise only the one named after the
    // UUID was made. Either way one file remains.
    QCOMPARE(QDir(project + "daemonKVS").entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(tst_point_kvs_storage)
#include "tst_point_kvs_storage.moc"
