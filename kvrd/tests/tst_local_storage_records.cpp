// The records table: plain and checked inserts, listing in date order, updates and deletes.
#include "storage_test_support.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

// Shared base date. The 125 ms matter: stored dates are compared as text with milliseconds, and
// one data row differs from this date by a single millisecond.
const QDateTime start(QDate(2024, 5, 1), QTime(8, 30, 0, 125));

// The indented form contains line breaks, which the "white space" row needs: compact text would
// have no "\n" to replace, so that row would repeat the stored text. Equal arguments give equal
// text.
QString recordJson(const QString& uuid, int size)
{
    // Indented, as the records model writes it.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"uuid", uuid}, {"recordFileSize", size}, {"recordFileName", "a.wav"}})
            .toJson(QJsonDocument::Indented));
}

} // namespace

// Each test works through the store and, where the table itself matters, looks at the same
// database file through a second, raw connection.
class tst_local_storage_records : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checkedInsertIsIdempotent();
    void checkedInsertRefusesADifferentRecord_data();
    void checkedInsertRefusesADifferentRecord();
    void checkedInsertChecksIdentities_data();
    void checkedInsertChecksIdentities();
    void failedCheckedInsertReportsTheDriver();
    void recordsAreListedOldestFirst();
    void corruptMetadata();
    void replaceUpdateAndDelete();
    void pointTags();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    // Declared last, so it is also destroyed first, ahead of the log capture and the directory.
    opened_store store;
};

// Qt Test calls this before every test function and every data row, so each starts with a new
// directory. The row counts of exactly 0 or 1 below depend on that.
void tst_local_storage_records::init()
{
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<log_capture>();
    store = openStore(dir->path());
}

void tst_local_storage_records::cleanup()
{
    // The store goes before the directory that holds its database file, and while the log capture
    // still exists.
    store = {};
    log.reset();
    dir.reset();
}

void tst_local_storage_records::checkedInsertIsIdempotent()
{
    const QString point = braced();
    const QString record = braced();
    const QString json = recordJson(record, 10);
    // A non-empty start value shows that a successful insert clears the error text instead of
    // leaving it alone.
    QString error = "stale";
    QCOMPARE(store->insertRecordChecked(point, record, json, start, error), 0);
    QCOMPARE(error, QString());
    // The result is 0 for a new row, 1 when the identical record is already stored, and 2 for a
    // refusal or failure.
    QCOMPARE(store->insertRecordChecked(point, record, json, start, error), 1);
    QCOMPARE(error, QString());
    // The same instant in another zone is the same date.
    QCOMPARE(store->insertRecordChecked(point, record, json, start.toOffsetFromUtc(7200), error), 1);

    raw_connection raw(databasePath(dir->path()));
    QCOMPARE(raw.scalar("SELECT count(*) FROM records").toInt(), 1);
    QJsonArray records;
    QVERIFY(store->loadRecordsChecked(point, records, error));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().toObject()["uuid"].toString(), record);
}

void tst_local_storage_records::checkedInsertRefusesADifferentRecord_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QDateTime>("date");
    const QString record = "{6f1d2a44-33c1-4c55-9b8e-0d1e2f3a4b5c}";
    // Both texts parse to the same JSON, so this row shows that the stored text is compared, not
    // the parsed value.
    QTest::newRow("white space") << recordJson(record, 10).replace("\n", "\r\n") << start;
    QTest::newRow("content") << recordJson(record, 11) << start;
    QTest::newRow("date") << recordJson(record, 10) << start.addMSecs(1);
}

void tst_local_storage_records::checkedInsertRefusesADifferentRecord()
{
    QFETCH(QString, json);
    QFETCH(QDateTime, date);
    const QString point = braced();
    // Must equal the literal in the data function, since the uuid is also part of the JSON.
    // Otherwise the rows would differ in more than the one thing they name.
    const QString record = "{6f1d2a44-33c1-4c55-9b8e-0d1e2f3a4b5c}";
    QString error;
    QCOMPARE(store->insertRecordChecked(point, record, recordJson(record, 10), start, error), 0);
    QCOMPARE(store->insertRecordChecked(point, record, json, date, error), 2);
    QCOMPARE(error, QString("A different record already uses this identity."));
    // The refused insert must not overwrite: in the "content" row the size stays 10, not 11.
    QCOMPARE(store->loadRecords(point).first().toObject()["recordFileSize"].toInt(), 10);
}

void tst_local_storage_records::checkedInsertChecksIdentities_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("code");
    const QString valid = QUuid::createUuid().toString();
    QTest::newRow("braced") << valid << QUuid::createUuid().toString() << 0;
    // Braces are optional in a record identity.
    QTest::newRow("plain") << valid << QUuid::createUuid().toString(QUuid::WithoutBraces) << 0;
    QTest::newRow("not a uuid") << valid << "abc" << 2;
    QTest::newRow("empty") << valid << "" << 2;
    // The nil uuid is well formed but still refused, for the record here and for the point in the
    // next row.
    QTest::newRow("nil") << valid << QUuid().toString() << 2;
    QTest::newRow("nil point") << QUuid().toString(QUuid::WithoutBraces) << valid << 2;
}

void tst_local_storage_records::checkedInsertChecksIdentities()
{
    QFETCH(QString, point);
    QFETCH(QString, record);
    QFETCH(int, code);
    QString error;
    QCOMPARE(store->insertRecordChecked(point, record, "{}", start, error), code);
    QCOMPARE(error, code == 0 ? QString()
                              : QString("The local database is not open or the record identity is invalid."));
    // The return code alone is not enough: a refused identity must also leave the table empty.
    raw_connection raw(databasePath(dir->path()));
    QCOMPARE(raw.scalar("SELECT count(*) FROM records").toInt(), code == 0 ? 1 : 0);
}

void tst_local_storage_records::failedCheckedInsertReportsTheDriver()
{
    {
        // The inner scope closes this connection before the store writes. The trigger stays in the
        // database and aborts every insert into the table.
        raw_connection raw(databasePath(dir->path()));
        QVERIFY(raw.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'disk policy'); "
            "END"));
    }
    QString error;
    QCOMPARE(store->insertRecordChecked(braced(), braced(), "{}", start, error), 2);
    // Only the fixed prefix and the trigger's own message are checked, as the text around them
    // comes from the driver.
    QVERIFY2(error.startsWith("The record could not be inserted: "), qPrintable(error));
    QVERIFY(error.contains("disk policy"));
}

void tst_local_storage_records::recordsAreListedOldestFirst()
{
    const QString point = braced();
    QString error;
    // Inserted as 3, 1, 2 so that insertion order and date order differ; sorting by date gives 1,
    // 2, 3.
    for (int day : {3, 1, 2}) {
        const QString record = braced();
        QCOMPARE(store->insertRecordChecked(point, record, QString("{\"day\":%1}").arg(day),
                                            start.addDays(day), error),
                 0);
    }
    // This has the earliest date, so a listing that ignored the point would begin with 0.
    store->insertRecord(braced(), braced(), "{\"day\":0}", start); // another point

    QList<int> checked;
    QJsonArray records;
    QVERIFY(store->loadRecordsChecked(point, records, error));
    for (const QJsonValue& record : records)
        checked.append(record.toObject()["day"].toInt());
    QCOMPARE(checked, (QList<int>{1, 2, 3}));

    QList<int> plain;
    for (const QJsonValue& record : store->loadRecords(point))
        plain.append(record.toObject()["day"].toInt());
    QCOMPARE(plain, checked);
}

void tst_local_storage_records::corruptMetadata()
{
    const QString point = braced();
    store->insertRecord(point, braced(), "{\"day\":1}", start);
    // Truncated JSON; the next record is valid JSON but an array, not an object. Both count as
    // invalid metadata.
    store->insertRecord(point, braced(), "{\"day\":", start.addDays(1));
    store->insertRecord(point, braced(), "[3]", start.addDays(2));

    // The marker object shows that a failed checked load leaves the caller's array as it was.
    QJsonArray records{QJsonObject{{"untouched", true}}};
    QString error;
    QVERIFY(!store->loadRecordsChecked(point, records, error));
    QCOMPARE(error, QString("A stored record contains invalid metadata."));
    QCOMPARE(records, (QJsonArray{QJsonObject{{"untouched", true}}}));

    // The plain load doesn't fail: each bad record becomes an empty object in its place, so the
    // length and order are kept.
    const QJsonArray plain = store->loadRecords(point);
    QCOMPARE(plain, (QJsonArray{QJsonObject{{"day", 1}}, QJsonObject(), QJsonObject()}));
}

void tst_local_storage_records::replaceUpdateAndDelete()
{
    const QString point = braced();
    const QString first = braced();
    const QString second = braced();
    store->insertRecord(point, first, "{\"v\":1}", start);
    // The date is replaced along with the JSON. The first record moves to day 2, behind the second
    // at day 1, hence the order 3, 2.
    store->insertRecord(point, first, "{\"v\":2}", start.addDays(2)); // replaces
    store->insertRecord(point, second, "{\"v\":3}", start.addDays(1));
    QCOMPARE(store->loadRecords(point), (QJsonArray{QJsonObject{{"v", 3}}, QJsonObject{{"v", 2}}}));

    raw_connection raw(databasePath(dir->path()));
    // An unchanged id shows that the update edits the row in place rather than deleting and
    // inserting it again.
    const QVariant idBefore = raw.scalar("SELECT id FROM records WHERE recordUUID=?", {first});
    store->updateRecord(point, first, "{\"v\":4}");
    QCOMPARE(raw.scalar("SELECT id FROM records WHERE recordUUID=?", {first}), idBefore);
    QCOMPARE(raw.scalar("SELECT recordDate FROM records WHERE recordUUID=?", {first}).toString(),
             start.addDays(2).toString(Qt::ISODateWithMs));
    // Updating an unknown record must not create one; the listing still has two entries.
    store->updateRecord(point, braced(), "{\"v\":5}"); // no such row
    QCOMPARE(store->loadRecords(point), (QJsonArray{QJsonObject{{"v", 3}}, QJsonObject{{"v", 4}}}));

    store->deleteRecord(point, second);
    QCOMPARE(store->loadRecords(point), (QJsonArray{QJsonObject{{"v", 4}}}));
    store->deleteAllRecords(point);
    QVERIFY(store->loadRecords(point).isEmpty());
    // A new point gives a message unlike that of the deletion above, so exactly one match proves
    // that deleting nothing is still logged.
    const QString empty = braced();
    store->deleteAllRecords(empty);
    QCOMPARE(log->matching(QtDebugMsg, storeLine("Delete all records from point: " + empty)).size(), 1);
}

void tst_local_storage_records::pointTags()
{
    const QString point = braced();
    const QString object = braced();
    QVERIFY(store->getPointTags(point, object).isEmpty());
    const QDateTime now = QDateTime::currentDateTime();
    // The object comes first here but the point comes first in getPointTags; both are strings, so
    // the compiler won't catch a swap.
    for (const char* tag : {"b", "a", "b"})
        store->insertPointResult(object, point, braced(), tag, "{}", "{}", "{}", "{}", "{}", now, now);
    // Same point, different object: "c" must not show up in the tags below.
    store->insertPointResult(braced(), point, braced(), "c", "{}", "{}", "{}", "{}", "{}", now, now);

    const QMap<QString, int> tags = store->getPointTags(point, object);
    // QMap keeps its keys sorted, so the order of insertion doesn't matter here.
    QCOMPARE(tags.keys(), (QStringList{"a", "b"}));
    QCOMPARE(tags.value("a"), 1);
    QCOMPARE(tags.value("b"), 2);
}

QTEST_GUILESS_MAIN(tst_local_storage_records)
#include "tst_local_storage_records.moc"
