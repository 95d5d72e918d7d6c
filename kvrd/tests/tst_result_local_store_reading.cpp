// Listings, inventory and counts of the result store over real database files.
#include "tst_result_local_store_support.h"

#include <QJsonArray>

#include <atomic>
#include <cstdlib>
#include <ctime>

using namespace result_store_test;

namespace {

// Listed in place of a stored point id that is NULL or does not parse as a UUID. The counts test
// groups such rows under it too.
const QString nil = QStringLiteral("00000000-0000-0000-0000-000000000000");
// Braced lower case, 38 characters. Tests derive the other forms from it: mid(1, 36) drops the
// braces and toUpper() changes the hex letters, so the id must contain letters for the case rows
// to differ.
const QString pointA = QStringLiteral("{0000abcd-0000-4000-8000-00000000000f}");
const QString pointB = QStringLiteral("{0000abcd-0000-4000-8000-0000000000e2}");

// Accepts a QJsonValue so that whole records and array elements can both be passed. A value that
// is not an object gives an empty list.
QStringList keysOf(const QJsonValue& record)
{
    QStringList keys = record.toObject().keys();
    keys.sort();
    return keys;
}

// Takes a copy to sort, so expected key lists can be written in any order.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The class
// has no fields: every run builds its own database or temporary directory, so rows cannot affect
// each other.
class tst_result_local_store_reading : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnConnectionWarnings(); }
    // Runs after each test row, when the locals of the test body, its database included, are
    // already destroyed. This also holds when a failed check returned early from the body.
    void cleanup() { QVERIFY(noStoreConnections()); }

    void missingDatabaseIsNotCreated();
    void recordForms_data();
    void recordForms();
    void countsAddStoredFormsOfOnePoint();
    void snapshotGuard_data();
    void snapshotGuard();
    void filtersAndOrder_data();
    void filtersAndOrder();
    void cancellation_data();
    void cancellation();
};

void tst_result_local_store_reading::missingDatabaseIsNotCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("none_local_storage.sqlite");
    QString error;
    QVERIFY(result_local_store::list(path, {}, error).isEmpty());
    QCOMPARE(error, QString("The local result database does not exist."));
    QVERIFY(result_local_store::counts(path, error).isEmpty());
    QCOMPARE(error, QString("The local result database does not exist."));
    // SQLite normally creates a missing file when it opens one for writing, so the path is checked
    // after both calls have run.
    QVERIFY(!QFile::exists(path));
}

// Each row gives the text stored for a point id, the text the listing must show, and whether a
// point filter finds the row. Listing parses the id and normalises it, while the filter compares
// stored text, so a row can be listed under an id whose filter does not find it.
void tst_result_local_store_reading::recordForms_data()
{
    QTest::addColumn<bool>("point");
    QTest::addColumn<QVariant>("storedPoint");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<bool>("foundByFilter");

    QTest::newRow("point, braced lower case") << true << QVariant(pointA) << pointA.mid(1, 36) << true;
    QTest::newRow("point, unbraced upper case")
        << true << QVariant(pointA.mid(1, 36).toUpper()) << pointA.mid(1, 36) << false;
    QTest::newRow("point, braced upper case")
        << true << QVariant(pointA.toUpper()) << pointA.mid(1, 36) << false;
    QTest::newRow("point, not a UUID") << true << QVariant("pump-1") << nil << false;
    QTest::newRow("analyser, braced lower case") << false << QVariant(pointA) << pointA.mid(1, 36) << true;
    // An invalid QVariant is stored as NULL, which lists like an unparseable id.
    QTest::newRow("analyser, NULL point") << false << QVariant() << nil << false;
}

void tst_result_local_store_reading::recordForms()
{
    QFETCH(bool, point);
    QFETCH(QVariant, storedPoint);
    QFETCH(QString, listed);
    QFETCH(bool, foundByFilter);

    database db;
    row_values v;
    v.pointUUID = storedPoint;
    // Stored braced and in upper case; the point rows expect it back unbraced and in lower case.
    v.objectUUID = QStringLiteral("{ABCDEF00-0000-4000-8000-00000000000A}");
    v.tag = QVariant(); // NULL tag lists as empty text
    // Five Cyrillic letters take two bytes each in UTF-8, so this text has 16 characters but 21
    // bytes. That difference is what the result_size check relies on.
    v.resultJSON = QStringLiteral("{\"name\":\"Насос\"}");
    v.debugJSON = QVariant();
    v.recordDate = QVariant();
    const qint64 id = point ? db.insertPoint(v) : db.insertAnalizer(v);

    QString error;
    const QJsonArray rows = result_local_store::list(db.path(), {}, error);
    QCOMPARE(error, QString());
    QCOMPARE(rows.size(), 1);
    const QJsonObject record = rows[0].toObject();

    const QStringList common = {"category",  "local_id",    "point_uuid", "record_uuid",   "record_date",
                                "calc_date", "result_size", "debug_size", "point_options", "record_options"};
    const QStringList pointOnly = {"object_uuid", "tag", "object_options"};
    // Compares the whole key set, so an extra key fails as well as a missing one. Analyser records
    // must not carry the object and tag keys at all, not even empty.
    QCOMPARE(keysOf(record), sorted(point ? common + pointOnly : common));
    QCOMPARE(record["category"].toString(), QString(point ? "point" : "analizer"));
    QCOMPARE(record["local_id"].toInteger(), id);
    QCOMPARE(record["point_uuid"].toString(), listed);
    QCOMPARE(record["record_uuid"].toString(),
             QUuid::fromString(v.recordUUID.toString()).toString(QUuid::WithoutBraces));
    QCOMPARE(record["record_date"].toString(), QString());
    QCOMPARE(record["calc_date"].toString(), v.calcDate.toString());
    // Byte lengths of the stored UTF-8, not character counts; NULL is 0.
    QCOMPARE(record["result_size"].toInteger(), qint64(v.resultJSON.toString().toUtf8().size()));
    QCOMPARE(record["debug_size"].toInteger(), 0);
    // The test does not set the option snapshots, so these values and the ones below must match
    // the defaults of the test support.
    QCOMPARE(record["point_options"].toObject(), QJsonObject({{"label", "P1"}}));
    QCOMPARE(record["record_options"].toObject(), QJsonObject({{"rate", 25600}}));
    if (point) {
        QCOMPARE(record["object_uuid"].toString(), QString("abcdef00-0000-4000-8000-00000000000a"));
        QCOMPARE(record["tag"].toString(), QString());
        QCOMPARE(record["object_options"].toObject(), QJsonObject({{"kind", "pump"}}));
    }

    // The inventory row has the same keys and values, without the snapshots.
    const QJsonArray inventory = result_local_store::inventory(db.path(), error);
    QCOMPARE(error, QString());
    QCOMPARE(inventory.size(), 1);
    QStringList light = keysOf(record);
    // For an analyser record object_options is already absent, and removing it does nothing.
    light.removeAll("point_options");
    light.removeAll("record_options");
    light.removeAll("object_options");
    QCOMPARE(keysOf(inventory[0]), light);
    for (const QString& key : light)
        QCOMPARE(inventory[0][key], record[key]);

    // The filter binds the braced lower-case form, in whatever form it is given.
    const QJsonArray found =
        result_local_store::list(db.path(), {{"point_uuid", pointA.mid(1, 36).toUpper()}}, error);
    QCOMPARE(error, QString());
    // The same unbraced upper-case filter is used for every row. It finds the braced lower-case
    // id, but not the row stored in exactly the filter's own form, which shows that the filter is
    // converted before it is compared.
    QCOMPARE(found.size(), foundByFilter ? 1 : 0);
}

void tst_result_local_store_reading::countsAddStoredFormsOfOnePoint()
{
    database db;
    row_values v;
    v.pointUUID = pointA;
    db.insertPoint(v);
    // Each further point row gets a fresh record id, while the four analyser rows all reuse the
    // last one. Counting goes by rows, so they still add up to 1 + 1 + 2.
    v.recordUUID = QUuid::createUuid().toString();
    db.insertPoint(v);
    v.pointUUID = pointA.mid(1, 36).toUpper();
    v.recordUUID = QUuid::createUuid().toString();
    db.insertPoint(v);
    db.insertAnalizer(v);
    v.pointUUID = pointB;
    db.insertAnalizer(v);
    v.pointUUID = QVariant();
    db.insertAnalizer(v);
    v.pointUUID = "garbage";
    db.insertAnalizer(v);

    QString error;
    const QJsonObject counts = result_local_store::counts(db.path(), error);
    QCOMPARE(error, QString());
    // pointA has two braced rows and one unbraced upper-case row, which merge into 3 points. NULL
    // and "garbage" merge into 2 analysers under nil. A category without rows has no key: pointB
    // shows no "point": 0.
    const QJsonObject expected{
        {pointA.mid(1, 36), QJsonObject{{"point", 3}, {"analizer", 1}}},
        {pointB.mid(1, 36), QJsonObject{{"analizer", 1}}},
        {nil, QJsonObject{{"analizer", 2}}},
    };
    QCOMPARE(counts, expected);
}

// The limit is 1048576 bytes, inclusive. In the two-byte row, 524285 letters take 1048570 bytes
// and the JSON around them 8, giving 1048578: two bytes over, although the text has only 524293
// characters.
void tst_result_local_store_reading::snapshotGuard_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("listError");

    const QString notObject = "A result option snapshot is not a JSON object.";
    // A JSON object of exactly n bytes.
    auto objectOf = [](int n) {
        // The wrapper {"a":""} is 8 characters, so n - 8 filler letters give n. The filler is
        // ASCII, which makes characters and bytes equal.
        return QString("{\"a\":\"%1\"}").arg(QString(n - 8, QLatin1Char('x')));
    };
    QTest::newRow("object options at the limit")
        << "objectOptions" << QVariant(objectOf(1048576)) << QString();
    QTest::newRow("object options one byte over")
        << "objectOptions" << QVariant(objectOf(1048577)) << notObject;
    // Two-byte characters: the limit counts bytes.
    QTest::newRow("record options over the limit in bytes")
        << "recordOptions" << QVariant(QString("{\"a\":\"%1\"}").arg(QString(524285, QChar(0x0416))))
        << notObject;
    QTest::newRow("point options NULL") << "pointOptions" << QVariant() << notObject;
    QTest::newRow("point options empty") << "pointOptions" << QVariant("") << notObject;
    QTest::newRow("point options an array") << "pointOptions" << QVariant("[1,2]") << notObject;
    QTest::newRow("point options not JSON") << "pointOptions" << QVariant("{label:") << notObject;
}

// Only the second of two rows is altered. One bad snapshot must fail the whole listing, so the
// expected size is 0 and not 1.
void tst_result_local_store_reading::snapshotGuard()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, listError);

    database db;
    db.insertPoint({});
    const qint64 id = db.insertPoint({});
    // A column name cannot be bound as a parameter, so it is joined into the statement and must
    // come from the data table above. The value and the id are bound.
    QVERIFY(db.raw->exec("UPDATE pointResults SET " + column + "=? WHERE resultId=?", {value, id}));

    QString error;
    const QJsonArray rows = result_local_store::list(db.path(), {}, error);
    // An oversized snapshot reaches the decoder as NULL (the guard), so the
    // message is the one for a missing object, not the one for its size.
    QCOMPARE(error, listError);
    QCOMPARE(rows.size(), listError.isEmpty() ? 2 : 0);

    // Inventory leaves the snapshots out, so a bad one does not stop it. In the failing rows error
    // still holds the message from list, so the next check also requires inventory to clear it.
    const QJsonArray inventory = result_local_store::inventory(db.path(), error);
    QCOMPARE(error, QString());
    QCOMPARE(inventory.size(), 2);
}

void tst_result_local_store_reading::filtersAndOrder_data()
{
    QTest::addColumn<QJsonObject>("filter");
    QTest::addColumn<QStringList>("names");

    // calcDate is ordered as text: "yesterday" sorts after every digit.
    const QStringList points = {"bad-date", "tie-b", "tie-a", "quote", "midnight", "late-day", "zoned"};
    // Analysers follow all points whatever their dates: an-late is dated 5 May but comes after
    // points from 1 May.
    const QStringList analysers = {"an-late", "an-early"};
    QTest::newRow("no filter: points, then analysers, newest first, ties by id")
        << QJsonObject() << points + analysers;
    QTest::newRow("empty texts are no filter")
        << QJsonObject{{"category", ""}, {"tag", ""}, {"point_uuid", ""}, {"date_from", ""}}
        << points + analysers;
    QTest::newRow("point") << QJsonObject{{"category", "point"}} << points;
    QTest::newRow("analizer") << QJsonObject{{"category", "analizer"}} << analysers;
    QTest::newRow("analizer with a tag")
        << QJsonObject{{"category", "analizer"}, {"tag", "ti"}} << QStringList();
    // An unknown category matches nothing and is not reported as an error; the match is
    // case-sensitive.
    QTest::newRow("unknown category") << QJsonObject{{"category", "Point"}} << QStringList();
    QTest::newRow("category that looks like SQL")
        << QJsonObject{{"category", "point' OR '1'='1"}} << QStringList();
    QTest::newRow("tag substring, case-sensitive")
        << QJsonObject{{"tag", "ie"}} << QStringList{"tie-b", "tie-a"};
    QTest::newRow("tag in another case") << QJsonObject{{"tag", "IE"}} << QStringList();
    // The quotes are matched as plain characters, so only the row whose tag holds this very text
    // is found.
    QTest::newRow("tag that looks like SQL") << QJsonObject{{"tag", "x' OR '1'='1"}} << QStringList{"quote"};
    QTest::newRow("point filter") << QJsonObject{{"point_uuid", pointB.mid(1, 36)}}
                                  << QStringList{"tie-a", "an-early"};
    // Both bounds cover the whole local day: 23:59:59.999 is in, the following midnight is out.
    // The zoned row is out as well, although its stored text begins with 2024-05-01.
    QTest::newRow("one local day") << QJsonObject{{"date_from", "2024-05-01"}, {"date_to", "2024-05-01"}}
                                   << QStringList{"late-day", "an-early"};
    // Filtering uses local time but ordering uses the stored text. The zoned row is 01:30 local,
    // later than midnight, yet its text starts with 2024-05-01 and so it sorts after.
    QTest::newRow("the next local day, a UTC time included")
        << QJsonObject{{"date_from", "2024-05-02"}, {"date_to", "2024-05-02"}}
        << QStringList{"midnight", "zoned"};
    QTest::newRow("from only drops the unparseable date")
        << QJsonObject{{"date_from", "2024-05-02"}}
        << QStringList{"tie-b", "tie-a", "quote", "midnight", "zoned", "an-late"};
    QTest::newRow("to only keeps the unparseable date")
        << QJsonObject{{"date_to", "2024-05-01"}} << QStringList{"bad-date", "late-day", "an-early"};
    // There is no month 13, so the lower bound drops out without an error and the result equals
    // that of the row above.
    QTest::newRow("an invalid bound is ignored")
        << QJsonObject{{"date_from", "2024-13-01"}, {"date_to", "2024-05-01"}}
        << QStringList{"bad-date", "late-day", "an-early"};
}

void tst_result_local_store_reading::filtersAndOrder()
{
    QFETCH(QJsonObject, filter);
    QFETCH(QStringList, names);

    // The test runs in Moscow time (UTC+3 all year, set in main).
    database db;
    // The store returns ids, not names. Each new row_values must therefore carry its own record
    // id, or names would overwrite each other here.
    QMap<QString, QString> byRecord; // record_uuid -> name
    auto add = [&](bool point, const QString& name, const QString& calcDate, const QString& tag = "t",
                   const QString& pointUuid = pointA) {
        row_values v;
        v.calcDate = calcDate;
        v.tag = tag;
        v.pointUUID = pointUuid;
        point ? db.insertPoint(v) : db.insertAnalizer(v);
        // The key is unbraced, as the store lists record_uuid; with the stored form the lookup
        // below would miss.
        byRecord.insert(QUuid::fromString(v.recordUUID.toString()).toString(QUuid::WithoutBraces), name);
    };
    add(true, "late-day", "2024-05-01T23:59:59.999");
    add(true, "midnight", "2024-05-02T00:00:00.000");
    add(true, "zoned", "2024-05-01T22:30:00.000Z"); // 01:30 on 2 May, local
    add(true, "bad-date", "yesterday");
    add(true, "quote", "2024-05-03T08:00:00.000", "x' OR '1'='1");
    // The two tie rows share one calcDate. tie-b is inserted second and gets the higher id, so it
    // is listed first.
    add(true, "tie-a", "2024-05-04T08:00:00.000", "tie", pointB);
    add(true, "tie-b", "2024-05-04T08:00:00.000", "tie");
    add(false, "an-early", "2024-05-01T12:00:00.000", "", pointB);
    add(false, "an-late", "2024-05-05T12:00:00.000");

    QString error;
    const QJsonArray rows = result_local_store::list(db.path(), filter, error);
    QCOMPARE(error, QString());
    QStringList found;
    for (const QJsonValue& row : rows)
        found.append(byRecord.value(row["record_uuid"].toString()));
    QCOMPARE(found, names);
    // The SQL-looking tag is stored and read back as plain text.
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM pointResults").toInt(), 7);
}

void tst_result_local_store_reading::cancellation_data()
{
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("fails");

    // list polls only at rows; counts and inventory also before each category.
    for (const char* operation : {"list", "inventory", "counts"}) {
        QTest::addRow("%s with rows", operation) << true << operation << true;
        // Compares the text with qstrcmp, since != on two char pointers would compare addresses.
        // Without rows, list never reaches a poll and succeeds with an empty result.
        QTest::addRow("%s without rows", operation)
            << false << operation << (qstrcmp(operation, "list") != 0);
    }
}

void tst_result_local_store_reading::cancellation()
{
    QFETCH(bool, withRows);
    QFETCH(QString, operation);
    QFETCH(bool, fails);

    database db;
    if (withRows) {
        db.insertPoint({});
        db.insertAnalizer({});
    }
    // Set before the call, so the first poll already stops the operation and the outcome does not
    // depend on timing.
    std::atomic<bool> cancel{true};
    QString error;
    bool empty = false;
    if (operation == "list")
        empty = result_local_store::list(db.path(), {}, error, &cancel).isEmpty();
    else if (operation == "inventory")
        empty = result_local_store::inventory(db.path(), error, &cancel).isEmpty();
    else
        empty = result_local_store::counts(db.path(), error, &cancel).isEmpty();
    QCOMPARE(error, fails ? QString("Result transfer was stopped.") : QString());
    // A stopped call must return nothing, not the rows gathered so far.
    QVERIFY(empty);
    QVERIFY(cancel.load()); // the store never writes the flag
}

int main(int argc, char** argv)
{
    // Local days in these tests are Moscow days.
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library reread TZ. It has to run before any local time is converted, or the day
    // boundaries would follow the zone of the host.
    tzset();
    QCoreApplication app(argc, argv);
    tst_result_local_store_reading test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_result_local_store_reading.moc"
