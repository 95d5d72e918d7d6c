// Point, object and analyser results: replacing inserts, row objects, reads and deletes.
#include "storage_test_support.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QTemporaryDir>

#include <ctime>
#include <functional>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

// The 250 ms part matters: stored texts keep it, while the dates in the returned rows are expected
// without it, as 2024-03-05T14:07:09.
const QDateTime base(QDate(2024, 3, 5), QTime(14, 7, 9, 250));

// The four texts that identify a point result: a second insert with the same four replaces the
// row, and a change of tag alone adds one. Tests fill it by position, object first, whereas
// loadPointLastResult, getPointTags and selectPointResults take the point before the object.
struct point_key
{
    QString object;
    QString point;
    QString record;
    QString tag;
};

// The three option texts are fixed and each has its own member name and number, so a store that
// mixed up the option columns would fail in pointRowMembers.
void insertPoint(local_storage& store, const point_key& key, const QString& result,
                 const QDateTime& recordDate, const QDateTime& calcDate, const QString& debug = "{}")
{
    store.insertPointResult(key.object, key.point, key.record, key.tag, result, debug, "{\"o\":1}",
                            "{\"p\":2}", "{\"r\":3}", recordDate, calcDate);
}

// Builds the argument object of selectLastPointResults. The recording is not part of it, so
// callers may leave key.record empty.
QJsonObject lastArgs(const point_key& key, const QJsonValue& count = QJsonValue::Undefined)
{
    QJsonObject args{{"pointUUID", key.point}, {"objectUUID", key.object}, {"tag", key.tag}};
    // An undefined count leaves the member out altogether, which is what the "missing" row of
    // lastPointResultsCount relies on to reach the default.
    if (!count.isUndefined())
        args.insert("count", count);
    return args;
}

} // namespace

using store_operation = std::function<void(local_storage&)>;
// Lets a std::function travel through the QVariant behind QTest::addColumn and QFETCH, so
// deletes_data can hand over the operation itself. It must stand before the first use of the type
// in a test table.
Q_DECLARE_METATYPE(store_operation)

class tst_local_storage_results : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pointResultIsReplacedByItsKey();
    void pointRowMembers();
    void storedTextsReadLeniently_data();
    void storedTextsReadLeniently();
    void timesAreStoredAsLocalText_data();
    void timesAreStoredAsLocalText();
    void rangeReadsAreInclusiveAndOrdered();
    void lastPointResultsCount_data();
    void lastPointResultsCount();
    void lastResultsAreInvokable();
    void analyserResults();
    void objectResultsAccumulate();
    void dateRangesAndKeys();
    void deletes_data();
    void deletes();
    void treeDeletionScope_data();
    void treeDeletionScope();
    void treeDeletionDeletesItsScope();
    void treeDeletionRollsBackOnFailure();
    void identifiersNeverReachSqlAsText();

private:
    // Declared in order of dependence: the store uses files in the directory and writes to the
    // log. Implicit destruction runs in reverse, the same order that cleanup follows by hand.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    opened_store store;
};

// In the POSIX form of TZ the sign is reversed, so "-05:45" means 5 h 45 min ahead of UTC:
// 14:07:09 local is 08:22:09 UTC. The odd offset cannot be mistaken for a whole-hour one. tzset
// makes the C library take up the new value.
void tst_local_storage_results::initTestCase()
{
    // A local zone away from UTC, so that zone handling shows in stored texts.
    qputenv("TZ", "KTM-05:45");
    tzset();
}

// QtTest calls this before each test function and again before each data row, so a row starts with
// its own empty directory and database and can count rows without a filter.
void tst_local_storage_results::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // The capture starts before the store opens, so messages from opening are caught as well.
    log = std::make_unique<log_capture>();
    store = openStore(dir->path());
}

void tst_local_storage_results::cleanup()
{
    // The store goes first: it must let go of the database file before the directory is deleted,
    // and whatever it logs while closing still meets a live capture.
    store = {};
    log.reset();
    dir.reset();
}

void tst_local_storage_results::pointResultIsReplacedByItsKey()
{
    const point_key key{braced(), braced(), braced(), "diag"};
    insertPoint(*store, key, "{\"v\":1}", base, base);
    // The row id has to be read before the second insert, since afterwards the first row no longer
    // exists to be asked.
    const qint64 firstId =
        store->loadPointLastResult(key.point, key.object, key.record, key.tag)["resultID"].toInteger();
    insertPoint(*store, key, "{\"v\":2}", base, base.addSecs(60));

    const QJsonArray rows = store->selectLastPointResults(lastArgs(key));
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows.first().toObject();
    QCOMPARE(row["resultJSON"].toObject()["v"].toInt(), 2);
    // The calculation time of the second insert, 60 s after 14:07:09, shows that the dates were
    // replaced along with the result.
    QCOMPARE(row["calcDate"].toString(), QString("2024-03-05T14:08:09"));
    QVERIFY(row["resultID"].toInteger() != firstId); // a replacing insert makes a new row

    point_key other = key;
    other.tag = "other";
    insertPoint(*store, other, "{\"v\":3}", base, base);
    // The map gives the number of rows per tag. A count of 1 for "diag" after two inserts confirms
    // the replacement, and the "other" entry shows that the tag belongs to the key.
    QCOMPARE(store->getPointTags(key.point, key.object), (QMap<QString, int>{{"diag", 1}, {"other", 1}}));
}

void tst_local_storage_results::pointRowMembers()
{
    const point_key key{braced(), braced(), braced(), "diag"};
    // "é" is two bytes in UTF-8: the lengths count bytes, not characters.
    insertPoint(*store, key, "{\"name\":\"é\"}", base, base.addSecs(5), "{\"trace\":[1,2,3]}");

    const QJsonObject row = store->loadPointLastResult(key.point, key.object, key.record, key.tag);
    // The full set of member names is compared, not just the presence of some, so a member added
    // to or dropped from the row object fails here and calls for a deliberate change.
    QStringList keys = row.keys();
    keys.sort();
    QStringList expected = {"resultID",   "objectUUID", "pointUUID",     "recordUUID",   "tag",
                            "resultJSON", "debugJSON",  "objectOptions", "pointOptions", "recordOptions",
                            "recordDate", "calcDate",   "resultLength",  "debugLength"};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(row["objectUUID"].toString(), key.object);
    QCOMPARE(row["pointUUID"].toString(), key.point);
    QCOMPARE(row["recordUUID"].toString(), key.record);
    QCOMPARE(row["tag"].toString(), key.tag);
    QCOMPARE(row["resultJSON"].toObject()["name"].toString(), QString("é"));
    QCOMPARE(row["debugJSON"].toObject()["trace"].toArray().size(), 3);
    QCOMPARE(row["objectOptions"].toObject()["o"].toInt(), 1);
    QCOMPARE(row["pointOptions"].toObject()["p"].toInt(), 2);
    QCOMPARE(row["recordOptions"].toObject()["r"].toInt(), 3);
    QCOMPARE(row["recordDate"].toString(), QString("2024-03-05T14:07:09"));
    QCOMPARE(row["calcDate"].toString(), QString("2024-03-05T14:07:14"));
    QCOMPARE(row["resultLength"].toInteger(), qint64(QByteArray("{\"name\":\"é\"}").size()));
    // A fixed number beside the computed one: the text has 12 characters, and "é" takes one extra
    // byte, which gives 13. The debug text is plain ASCII, so its 17 characters are 17 bytes.
    QCOMPARE(row["resultLength"].toInteger(), qint64(13));
    QCOMPARE(row["debugLength"].toInteger(), qint64(17));
    // QJsonValue reports integers as doubles too, so this only says that the id is a JSON number
    // and not a text.
    QVERIFY(row["resultID"].isDouble());
    // One read of one row must leave exactly one fetch line at debug level. A second load added to
    // this test would change the count.
    QCOMPARE(log->matching(QtDebugMsg, storeLine("local_storage::_packPointResult::fetchResult")).size(), 1);
}

void tst_local_storage_results::storedTextsReadLeniently_data()
{
    // The columns are QVariant so that a row can bind SQL NULL, which a QString column could not
    // tell apart from an empty text as clearly.
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QVariant>("calcDate");
    QTest::addColumn<QString>("readDate");
    QTest::addColumn<qint64>("length");

    // Valid JSON that is not an object still reads as an empty object, but the length stays that
    // of the stored text: 5 bytes for [1,2].
    QTest::newRow("array result") << QVariant("[1,2]") << QVariant("2024-03-05T14:07:09.250")
                                  << "2024-03-05T14:07:09" << qint64(5);
    // A designator in the stored text survives the read: Z stays Z and +03:00 stays +03:00. Only
    // the milliseconds go, and nothing is converted to the local zone.
    QTest::newRow("broken json, utc time")
        << QVariant("{\"a\":") << QVariant("2024-03-05T14:07:09.250Z") << "2024-03-05T14:07:09Z" << qint64(5);
    QTest::newRow("null result, offset time") << QVariant() << QVariant("2024-03-05T14:07:09.250+03:00")
                                              << "2024-03-05T14:07:09+03:00" << qint64(0);
    // A time that cannot be parsed reads as an empty text; the row itself is still returned.
    QTest::newRow("empty result, no time") << QVariant("") << QVariant("yesterday") << "" << qint64(0);
}

void tst_local_storage_results::storedTextsReadLeniently()
{
    QFETCH(QVariant, result);
    QFETCH(QVariant, calcDate);
    QFETCH(QString, readDate);
    QFETCH(qint64, length);

    // Rows written by other programs are read, never refused.
    const point_key key{braced(), braced(), braced(), "t"};
    raw_connection raw(databasePath(dir->path()));
    // The insert goes past the store, which allows values its own methods would not normally
    // produce: a NULL debug text, options that are not JSON, and a recordDate that is left out.
    QVERIFY(
        raw.exec("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, "
                 "objectOptions, calcDate) VALUES (?,?,?,?,?,?,?,?)",
                 {key.object, key.point, key.record, key.tag, result, QVariant(), "not json", calcDate}));
    const QJsonObject row = store->loadPointLastResult(key.point, key.object, key.record, key.tag);
    QCOMPARE(row["resultJSON"].toObject(), QJsonObject());
    QCOMPARE(row["debugJSON"].toObject(), QJsonObject());
    QCOMPARE(row["objectOptions"].toObject(), QJsonObject());
    // toObject() gives an empty object for a null or missing value as well, so the comparison
    // above would pass for those. This check demands that the member really is an object.
    QVERIFY(row["resultJSON"].isObject());
    QCOMPARE(row["resultLength"].toInteger(), length);
    QCOMPARE(row["debugLength"].toInteger(), qint64(0));
    QCOMPARE(row["calcDate"].toString(), readDate);
    // The insert named no recordDate, so the column is NULL and must read as an empty text.
    QCOMPARE(row["recordDate"].toString(), QString());
}

void tst_local_storage_results::timesAreStoredAsLocalText_data()
{
    QTest::addColumn<QDateTime>("time");
    // Built when the table is filled, after initTestCase has set the zone, so the conversions
    // below use the 5:45 offset. The three rows are one instant: 14:07:09.250 local, 08:22:09.250Z
    // and 11:52:09.250+03:30.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
    QTest::newRow("local") << local;
    QTest::newRow("utc") << local.toUTC();
    QTest::newRow("offset") << local.toOffsetFromUtc(3 * 3600 + 1800);
}

void tst_local_storage_results::timesAreStoredAsLocalText()
{
    QFETCH(QDateTime, time);
    const point_key key{braced(), braced(), braced(), "t"};
    insertPoint(*store, key, "{}", time, time);

    // Whatever zone the caller's value has, the text is local time without a
    // designator, so stored times compare in order as plain text.
    raw_connection raw(databasePath(dir->path()));
    const QString stored = raw.scalar("SELECT calcDate FROM pointResults").toString();
    QCOMPARE(stored, time.toLocalTime().toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Without a designator the text is parsed as local time, and QDateTime compares instants, so
    // this holds for the UTC and offset rows too. It would fail if the milliseconds were lost.
    QCOMPARE(QDateTime::fromString(stored, Qt::ISODateWithMs), time);

    // Both bounds equal the stored time, so the row is found only if the bounds are turned into
    // text in the same way as the stored value. A bound written in UTC would read 08:22 and miss
    // 14:07.
    const QJsonArray rows = store->selectPointResults(key.tag, key.point, key.object, time, time);
    QCOMPARE(rows.size(), 1);
}

void tst_local_storage_results::rangeReadsAreInclusiveAndOrdered()
{
    const QString object = braced();
    const QString point = braced();
    // Recording dates run opposite to calculation dates.
    for (int i = 0; i < 5; ++i)
        insertPoint(*store, {object, point, braced(), "t"}, QString("{\"i\":%1}").arg(i), base.addDays(-i),
                    base.addSecs(i * 60));

    // Calculation times lie at 0, 60, 120, 180 and 240 s, so the bounds 60 and 180 select i = 1, 2
    // and 3. Recording dates fall by a day per i, which puts 1 first; sorting by calculation date,
    // newest first, would give 3, 2, 1.
    const QJsonArray rows =
        store->selectPointResults("t", point, object, base.addSecs(60), base.addSecs(180));
    QList<int> order;
    for (const QJsonValue& row : rows)
        order.append(row.toObject()["resultJSON"].toObject()["i"].toInt());
    QCOMPARE(order, (QList<int>{1, 2, 3})); // newest recording first, both bounds kept

    for (int i = 0; i < 3; ++i)
        store->insertAnalizerPointResult(point, braced(), QString("{\"i\":%1}").arg(i), "{}", "{}", "{}",
                                         base.addDays(i), base.addSecs(i));
    // Calculation times are 0, 1 and 2 s after base, so the range keeps i = 0 and 1. Recording
    // dates rise with i here, hence 1 comes first.
    const QJsonArray analysed = store->selectAnalizerPointResults(point, base, base.addSecs(1));
    QCOMPARE(analysed.size(), 2);
    QCOMPARE(analysed[0].toObject()["resultJSON"].toObject()["i"].toInt(), 1);

    for (int i = 0; i < 3; ++i)
        store->insertObjectResult(object, "t", QString("{\"i\":%1}").arg(i), "{}", base.addSecs(i));
    // Object results have no recording date, so the order follows the calculation date, newest
    // first: i = 2 before i = 1.
    const QJsonArray objects = store->selectObjectResults("t", object, base.addSecs(1), base.addSecs(2));
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects[0].toObject()["resultJSON"].toObject()["i"].toInt(), 2);
}

void tst_local_storage_results::lastPointResultsCount_data()
{
    QTest::addColumn<QJsonValue>("count");
    QTest::addColumn<int>("expected");
    // The test stores 120 rows, more than the default of 100, so a default that is applied can be
    // told apart from no limit at all.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 100;
    QTest::newRow("zero") << QJsonValue(0) << 0;
    QTest::newRow("five") << QJsonValue(5) << 5;
    // JSON does not separate 7 from 7.0, so a whole double counts as a valid count, whereas 2.5
    // falls back to the default.
    QTest::newRow("whole double") << QJsonValue(7.0) << 7;
    QTest::newRow("above rows") << QJsonValue(500) << 120;
    QTest::newRow("negative is the default") << QJsonValue(-1) << 100;
    QTest::newRow("fraction") << QJsonValue(2.5) << 100;
    // A number inside a text is not parsed; it falls back to 100 just as a missing count does.
    QTest::newRow("text") << QJsonValue("3") << 100;
}

void tst_local_storage_results::lastPointResultsCount()
{
    QFETCH(QJsonValue, count);
    QFETCH(int, expected);
    const QString object = braced();
    const QString point = braced();
    raw_connection raw(databasePath(dir->path()));
    // One transaction spares a commit for each of the 120 inserts. It must be committed before the
    // store reads, because another connection does not see uncommitted rows.
    QVERIFY(raw.database().transaction());
    // 37 and 120 have no common factor, so (i * 37) % 120 yields each second from 0 to 119 once,
    // in mixed order: 0, 37, 74, 111, 28 and so on. Insertion order thus differs from date order,
    // and no two dates tie, which the strict comparison below needs.
    for (int i = 0; i < 120; ++i) {
        QVERIFY(raw.exec(
            "INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, recordDate) "
            "VALUES (?,?,?,?,?,?)",
            {object, point, braced(), "t", QString("{\"i\":%1}").arg(i), base.addSecs((i * 37) % 120)}));
    }
    QVERIFY(raw.database().commit());

    const QJsonArray rows = store->selectLastPointResults(lastArgs({object, point, {}, "t"}, count));
    QCOMPARE(rows.size(), expected);
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY(rows[i - 1].toObject()["recordDate"].toString() >
                rows[i].toObject()["recordDate"].toString());
    // Without any identifiers the answer is an empty array, although the table holds 120 rows at
    // this point.
    QVERIFY(store->selectLastPointResults({}).isEmpty());
}

void tst_local_storage_results::lastResultsAreInvokable()
{
    const point_key key{braced(), braced(), braced(), "t"};
    insertPoint(*store, key, "{}", base, base);
    store->insertObjectResult(key.object, "t", "{\"o\":1}", "{}", base);

    QJsonArray points;
    // The method is looked up by its name as text at run time. Renaming it, changing its types or
    // taking it out of the meta-object system would still compile, and only this call would return
    // false.
    QVERIFY(QMetaObject::invokeMethod(store.store.get(), "selectLastPointResults",
                                      Q_RETURN_ARG(QJsonArray, points), Q_ARG(QJsonObject, lastArgs(key))));
    QCOMPARE(points.size(), 1);
    QJsonArray objects;
    // The extra parentheses around the QJsonObject are needed: braces do not protect commas from
    // the preprocessor, which would split the list into several macro arguments.
    QVERIFY(QMetaObject::invokeMethod(
        store.store.get(), "selectLastObjectResults", Q_RETURN_ARG(QJsonArray, objects),
        Q_ARG(QJsonObject, (QJsonObject{{"objectUUID", key.object}, {"tag", "t"}}))));
    QCOMPARE(objects.size(), 1);
}

void tst_local_storage_results::analyserResults()
{
    const QString point = braced();
    const QString record = braced();
    store->insertAnalizerPointResult(point, record, "{\"v\":1}", "{}", "{}", "{}", base, base);
    store->insertAnalizerPointResult(point, record, "{\"v\":2}", "{\"d\":1}", "{\"p\":1}", "{\"r\":1}", base,
                                     base.addSecs(1));
    store->insertAnalizerPointResult(point, braced(), "{\"v\":3}", "{}", "{}", "{}", base, base.addDays(2));
    // Three inserts leave two rows, because point and recording form the key and the second insert
    // replaces the first.
    QCOMPARE(store->getAnalizerPointResultsCount(point), 2);

    const QJsonObject row = store->selectAnalizerPointResult(point, record);
    QStringList keys = row.keys();
    keys.sort();
    QCOMPARE(keys,
             (QStringList{"calcDate", "debugJSON", "debugLength", "pointOptions", "pointUUID", "recordDate",
                          "recordOptions", "recordUUID", "resultID", "resultJSON", "resultLength", "tag"}));
    // The insert takes no tag, yet the row carries this fixed one. Unlike a point result, the row
    // has no object members.
    QCOMPARE(row["tag"].toString(), QString("Analizer"));
    QCOMPARE(row["resultJSON"].toObject()["v"].toInt(), 2);
    QCOMPARE(row["recordOptions"].toObject()["r"].toInt(), 1);
    QCOMPARE(row["debugLength"].toInteger(), qint64(7));
    QVERIFY(!log->matching(QtDebugMsg, storeLine("local_storage::_packAnalizerPointResult::fetchResult"))
                 .isEmpty());

    // All the recording dates are the same day, so a range of two days can only come from the
    // calculation dates.
    QCOMPARE(store->getAnalizerPointDateRange(point), qMakePair(base.date(), base.date().addDays(2)));
    store->deleteAnalizerPointResult(point, record);
    QVERIFY(store->selectAnalizerPointResult(point, record).isEmpty());
    QCOMPARE(store->getAnalizerPointResultsCount(point), 1);
    store->clearAnalizerPointResults(point);
    QCOMPARE(store->getAnalizerPointResultsCount(point), 0);
}

void tst_local_storage_results::objectResultsAccumulate()
{
    const QString object = braced();
    for (int i = 0; i < 3; ++i)
        store->insertObjectResult(object, "t", QString("{\"i\":%1}").arg(i), "{\"o\":true}", base.addSecs(i));
    store->insertObjectResult(object, "other", "{}", "{}", base);

    // The three inserts share object and tag and still give three rows: nothing replaces an object
    // result, unlike a point result.
    const QJsonArray rows = store->selectLastObjectResults({{"objectUUID", object}, {"tag", "t"}});
    QCOMPARE(rows.size(), 3);
    const QJsonObject newest = rows.first().toObject();
    QStringList keys = newest.keys();
    keys.sort();
    // The id is spelled resultId here but resultID in the point and analyser rows. Readers depend
    // on the exact spelling.
    QCOMPARE(keys, (QStringList{"calcDate", "objectOptions", "objectUUID", "resultId", "resultJSON", "tag"}));
    QCOMPARE(newest["resultJSON"].toObject()["i"].toInt(), 2);
    QCOMPARE(newest["calcDate"].toString(), QString("2024-03-05T14:07:11"));
    QCOMPARE(newest["objectOptions"].toObject()["o"].toBool(), true);
    QCOMPARE(store->selectLastObjectResults({{"objectUUID", object}, {"tag", "t"}, {"count", 1}}).size(), 1);

    store->deleteObjectResult(int(newest["resultId"].toInteger()));
    QCOMPARE(store->selectLastObjectResults({{"objectUUID", object}, {"tag", "t"}}).size(), 2);
    store->clearObjectResultsByTag(object, "t");
    QVERIFY(store->selectLastObjectResults({{"objectUUID", object}, {"tag", "t"}}).isEmpty());
    QCOMPARE(store->selectLastObjectResults({{"objectUUID", object}, {"tag", "other"}}).size(), 1);
    store->clearObjectResultsByObjectUUID(object);
    QVERIFY(store->selectLastObjectResults({{"objectUUID", object}, {"tag", "other"}}).isEmpty());
}

void tst_local_storage_results::dateRangesAndKeys()
{
    const QString point = braced();
    // A point without results gives a pair of null dates, not an error.
    QCOMPARE(store->getPointDateRange(point), qMakePair(QDate(), QDate()));
    QCOMPARE(store->getAnalizerPointDateRange(point), qMakePair(QDate(), QDate()));

    const point_key key{braced(), point, braced(), "a"};
    insertPoint(*store, key, "{}", base, base.addDays(-3));
    insertPoint(*store, {key.object, key.point, key.record, "b"}, "{}", base, base);
    // Both rows have the same recording date, so the span from 2 to 5 March is taken from the
    // calculation dates.
    QCOMPARE(store->getPointDateRange(point), qMakePair(base.date().addDays(-3), base.date()));
    // Two rows that differ only in their tag give one key, since the key is object, point and
    // recording joined without a separator and without the tag.
    QCOMPARE(store->getAllPointsResultsKeys(), QSet<QString>{key.object + key.point + key.record});
}

void tst_local_storage_results::deletes_data()
{
    QTest::addColumn<store_operation>("operation");
    // Each remaining row is written as object, point, recording and tag run together, and the list
    // must be in sorted order to match the query in deletes.
    QTest::addColumn<QStringList>("remaining");

    // Results: objects o1, o2; points p1, p2; recordings r1, r2; tags a, b.
    using op = store_operation;
    QTest::newRow("one result") << op([](local_storage& s) { s.deletePointResult("o1", "p1", "r1", "a"); })
                                << QStringList{"o1p1r1b", "o1p1r2a", "o1p2r1a", "o2p1r1a"};
    // Clearing by tag covers every recording of the point, so both o1p1r1a and o1p1r2a go, while
    // tag b and point p2 stay.
    QTest::newRow("by tag") << op([](local_storage& s) { s.clearPointResultsByTag("o1", "p1", "a"); })
                            << QStringList{"o1p1r1b", "o1p2r1a", "o2p1r1a"};
    QTest::newRow("by object") << op([](local_storage& s) { s.clearPointResultsByObjectUUID("o1"); })
                               << QStringList{"o2p1r1a"};
    QTest::newRow("by point") << op([](local_storage& s) { s.clearPointResultsByPointUUID("p1"); })
                              << QStringList{"o1p2r1a"};
}

void tst_local_storage_results::deletes()
{
    QFETCH(store_operation, operation);
    QFETCH(QStringList, remaining);
    // From any one row to be deleted, the others differ in at least one part of the key, so a
    // deletion that ignores a part of its condition takes a row too many.
    for (const point_key& key : {point_key{"o1", "p1", "r1", "a"}, point_key{"o1", "p1", "r1", "b"},
                                 point_key{"o1", "p1", "r2", "a"}, point_key{"o1", "p2", "r1", "a"},
                                 point_key{"o2", "p1", "r1", "a"}})
        insertPoint(*store, key, "{}", base, base);
    operation(*store);

    raw_connection raw(databasePath(dir->path()));
    QStringList rows;
    for (const QVariant& row :
         raw.column("SELECT objectUUID || pointUUID || recordUUID || tag FROM pointResults "
                    "ORDER BY 1"))
        rows.append(row.toString());
    QCOMPARE(rows, remaining);
}

void tst_local_storage_results::treeDeletionScope_data()
{
    QTest::addColumn<QList<QUuid>>("objects");
    QTest::addColumn<QUuid>("object");
    QTest::addColumn<QUuid>("point");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    const QUuid id = QUuid::createUuid();
    // An empty branch is a valid request that deletes nothing. It must not be read as "no
    // restriction".
    QTest::newRow("empty branch") << QList<QUuid>{} << QUuid() << QUuid() << true << QString();
    QTest::newRow("null in branch") << QList<QUuid>{id, QUuid()} << QUuid() << QUuid() << false
                                    << "[STORAGE] An object identity is invalid.";
    // A single point is addressed by object and point together with an empty list. Either id
    // alone, or both beside a list, is refused.
    QTest::newRow("object only") << QList<QUuid>{} << id << QUuid() << false
                                 << "[STORAGE] The tree result deletion scope is invalid.";
    QTest::newRow("point only") << QList<QUuid>{} << QUuid() << id << false
                                << "[STORAGE] The tree result deletion scope is invalid.";
    QTest::newRow("point with list") << QList<QUuid>{id} << id << id << false
                                     << "[STORAGE] The tree result deletion scope is invalid.";
}

void tst_local_storage_results::treeDeletionScope()
{
    QFETCH(QList<QUuid>, objects);
    QFETCH(QUuid, object);
    QFETCH(QUuid, point);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    // The stored result belongs to an object that none of the scopes name, so it must survive each
    // row of the table, accepted or refused.
    const point_key key{QUuid::createUuid().toString(), braced(), braced(), "t"};
    insertPoint(*store, key, "{}", base, base);
    // The text starts out filled to show that a successful call empties it and does not just leave
    // it alone.
    QString text = "stale";
    QCOMPARE(store->clearTreeResultsChecked(objects, object, point, &text), ok);
    QCOMPARE(text, error);
    // The error pointer is optional: the same call without it must give the same answer.
    QCOMPARE(store->clearTreeResultsChecked(objects, object, point, nullptr), ok);
    QCOMPARE(store->getAllPointsResultsKeys().size(), 1);
}

void tst_local_storage_results::treeDeletionDeletesItsScope()
{
    const QUuid o1 = QUuid::createUuid(), o2 = QUuid::createUuid(), o3 = QUuid::createUuid();
    const QUuid p1 = QUuid::createUuid(), p2 = QUuid::createUuid();
    // Gives each of the three objects two point results and one object result, and adds one
    // analyser result that is tied to a point only.
    const auto fill = [&] {
        for (const QUuid& o : {o1, o2, o3}) {
            for (const QUuid& p : {p1, p2})
                insertPoint(*store, {o.toString(), p.toString(), braced(), "t"}, "{}", base, base);
            store->insertObjectResult(o.toString(), "t", "{}", "{}", base);
        }
        store->insertAnalizerPointResult(p1.toString(), braced(), "{}", "{}", "{}", "{}", base, base);
    };
    raw_connection raw(databasePath(dir->path()));
    const auto count = [&](const QString& table, const QUuid& object) {
        // A table name cannot be a bound parameter in SQL, so it is put into the text; the object
        // id is bound.
        return raw
            .scalar(QString("SELECT count(*) FROM %1 WHERE objectUUID=?").arg(table), {object.toString()})
            .toInt();
    };

    fill();
    QString error;
    QVERIFY(store->clearTreeResultsChecked({o1, o3}, QUuid(), QUuid(), &error));
    QCOMPARE(error, QString());
    QCOMPARE(count("pointResults", o1) + count("objectResults", o1), 0);
    QCOMPARE(count("pointResults", o3) + count("objectResults", o3), 0);
    QCOMPARE(count("pointResults", o2), 2);
    QCOMPARE(count("objectResults", o2), 1);
    // Analyser results have no object, so deleting a branch leaves them, even though p1 also had
    // results under o1 and o3.
    QCOMPARE(store->getAnalizerPointResultsCount(p1.toString()), 1);

    // With an object and a point, only the point results of that pair go. The object result of o2
    // belongs to the object as a whole and stays.
    QVERIFY(store->clearTreeResultsChecked({}, o2, p1, &error));
    QCOMPARE(count("pointResults", o2), 1);
    QCOMPARE(count("objectResults", o2), 1);
    // The rows of o1 and o3 are already gone, so a single row is left and the query needs no
    // condition.
    QCOMPARE(raw.scalar("SELECT pointUUID FROM pointResults").toString(), p2.toString());
}

void tst_local_storage_results::treeDeletionRollsBackOnFailure()
{
    const QUuid o1 = QUuid::createUuid(), o2 = QUuid::createUuid();
    for (const QUuid& o : {o1, o2}) {
        insertPoint(*store, {o.toString(), braced(), braced(), "t"}, "{}", base, base);
        store->insertObjectResult(o.toString(), "t", "{}", "{}", base);
    }
    {
        // Another program refuses the deletion of one object's results.
        raw_connection raw(databasePath(dir->path()));
        // A trigger is stored in the database file, so it also acts on the store's connection
        // after this one closes. It refuses only o2, which leaves the deletion of o1 free to
        // succeed before the failure.
        QVERIFY(
            raw.exec(QString("CREATE TRIGGER keep BEFORE DELETE ON objectResults WHEN old.objectUUID='%1' "
                             "BEGIN SELECT RAISE(ABORT, 'kept by policy'); END")
                         .arg(o2.toString())));
    }
    QString error;
    QVERIFY(!store->clearTreeResultsChecked({o1, o2}, QUuid(), QUuid(), &error));
    // The message is a fixed prefix followed by the database's own text, which carries the words
    // raised by the trigger.
    QVERIFY2(error.startsWith("[STORAGE] Diagnostic results could not be deleted: "), qPrintable(error));
    QVERIFY(error.contains("kept by policy"));
    QVERIFY(!error.contains("Rollback failed"));

    raw_connection raw(databasePath(dir->path()));
    // Both objects must still have their rows. A count of 1 would mean that the part done for o1
    // was kept.
    QCOMPARE(raw.scalar("SELECT count(*) FROM pointResults").toInt(), 2);
    QCOMPARE(raw.scalar("SELECT count(*) FROM objectResults").toInt(), 2);
    // The transaction is over: the store writes again.
    store->insertObjectResult(o1.toString(), "t", "{}", "{}", base);
    QCOMPARE(raw.scalar("SELECT count(*) FROM objectResults").toInt(), 3);
}

void tst_local_storage_results::identifiersNeverReachSqlAsText()
{
    const QString object = braced();
    const QString point = braced();
    // Pasted into a quoted condition, this text would close the quote and make the condition true
    // for other rows too. Bound as a value, it is merely an unusual tag.
    const QString hostile = "x' OR '1'='1";
    insertPoint(*store, {object, point, braced(), "plain"}, "{\"v\":\"plain\"}", base, base);
    insertPoint(*store, {object, point, braced(), hostile}, "{\"v\":\"hostile\"}", base, base);
    insertPoint(*store, {object, point, braced(), "'); DROP TABLE pointResults; --"}, "{}", base, base);

    const QJsonArray rows = store->selectLastPointResults(lastArgs({object, point, {}, hostile}));
    // Three rows share this object and point, so exactly one match shows that the tag was compared
    // as a whole.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject()["tag"].toString(), hostile);
    QCOMPARE(rows.first().toObject()["resultJSON"].toObject()["v"].toString(), QString("hostile"));
    QCOMPARE(store->getPointTags(point, object).value(hostile), 1);
    // Three tags also mean that the table still exists after the third insert, whose tag contains
    // a DROP TABLE statement.
    QCOMPARE(store->getPointTags(point, object).size(), 3);
    QVERIFY(store->selectLastPointResults(lastArgs({object, "' OR ''='", {}, hostile})).isEmpty());

    store->clearPointResultsByTag(object, point, hostile);
    // Only the row with that exact tag is gone; the plain one and the one with the statement in
    // its tag remain.
    QCOMPARE(store->getPointTags(point, object).size(), 2);
}

QTEST_GUILESS_MAIN(tst_local_storage_results)
#include "tst_local_storage_results.moc"
