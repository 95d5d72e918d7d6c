// The statements of one point's reads over a database made by the project
// store, whose rows share one tag and one object, as a project's do: SQLite
// serves each from the pointUUID index, the unique index of the object's
// point (or the row id of a single result), never from the tag's or the
// object's alone, which would walk every row of the tag for each point; and
// each answers the point's rows of its object and tag, newest first, within
// the limit. The store's own reads of a point's and an object's results are
// held to the same: the statement each runs is caught on the store's
// connection and its plan read there.
#include "../src/bridge/point_result_queries.h"

#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <sqlite3.h>

#include <functional>
#include <memory>

using StoreRead = std::function<QStringList(kvrd::storage::local_storage&, const QSqlDatabase& own)>;
Q_DECLARE_METATYPE(StoreRead)

namespace {

const QString object = QStringLiteral("o1");
const QString tag = QStringLiteral("T");

QString pointId(int p)
{
    return QStringLiteral("p%1").arg(p);
}

QString recordId(int p, int i)
{
    return QStringLiteral("r-%1-%2").arg(p).arg(i);
}

QString resultText(int i)
{
    return QStringLiteral("{\"i\":%1}").arg(i);
}

// Result texts from `from` down to `to`.
QStringList resultTexts(int from, int to)
{
    QStringList texts;
    for (int i = from; i >= to; --i)
        texts << resultText(i);
    return texts;
}

// The result documents of the store's rows, as stored.
QStringList storedTexts(const QJsonArray& rows, const QString& key)
{
    QStringList texts;
    for (const QJsonValue& row : rows)
        texts << QString::fromUtf8(QJsonDocument(row[key].toObject()).toJson(QJsonDocument::Compact));
    return texts;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.constData())
                                                       : nullptr;
}

int caughtStatement(unsigned, void* caught, void* statement, void*)
{
    static_cast<QStringList*>(caught)->append(
        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
    return 0;
}

// The table reads of a plan: its "SEARCH ..." and "SCAN ..." steps.
QStringList tableReads(const QStringList& steps)
{
    QStringList reads;
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("SEARCH ")) || step.startsWith(QLatin1String("SCAN ")))
            reads << step;
    }
    return reads;
}

} // namespace

class tst_point_result_queries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_connection = QStringLiteral("queries-") + QUuid::createUuid().toString();
    std::unique_ptr<kvrd::storage::local_storage> m_store;
    QString m_storeConnection;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pointRead_data();
    void pointRead();
    void storeRead_data();
    void storeRead();
};

// 40 points of 25 results of the tag under the object, a minute apart and
// interleaved in time (calculated when recorded); point 7 also has results of
// another tag and of another object at later times, which no read of its tag
// and object answers. The object results are alike: 25 of the tag under the
// object a minute apart, later ones of another tag and of another object; a
// third object has 3 of the tag and 2 of another.
void tst_point_result_queries::initTestCase()
{
    m_store = std::make_unique<kvrd::storage::local_storage>();
    QCOMPARE(QSqlDatabase::connectionNames().size(), 1);
    m_storeConnection = QSqlDatabase::connectionNames().constFirst();
    QVERIFY(m_store->init(m_dir.path() + u'/', QStringLiteral("p"), false));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir.filePath(QStringLiteral("p_local_storage.sqlite")));
    QVERIFY(db.open());
    // The store's statements are caught through SQLite's own interface, which
    // must be the library the Qt driver runs.
    QSqlQuery source(db);
    QVERIFY(source.exec(QStringLiteral("SELECT sqlite_source_id()")) && source.next());
    QCOMPARE(source.value(0).toString(), QString::fromLatin1(sqlite3_sourceid()));
    QVERIFY(handleOf(QSqlDatabase::database(m_storeConnection, false)));
    QVERIFY(db.transaction());
    QSqlQuery query(db);
    QVERIFY(
        query.prepare(QStringLiteral("INSERT INTO pointResults (resultId, objectUUID, pointUUID, recordUUID, "
                                     "tag, resultJSON, debugJSON, recordDate, calcDate) VALUES (?, ?, ?, ?, "
                                     "?, ?, '{}', ?, ?)")));
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    const auto insert = [&](int id, const QString& o, int p, int i, const QString& t, const QDateTime& date) {
        query.addBindValue(id);
        query.addBindValue(o);
        query.addBindValue(pointId(p));
        query.addBindValue(recordId(p, i));
        query.addBindValue(t);
        query.addBindValue(resultText(i));
        query.addBindValue(date);
        query.addBindValue(date);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    };
    for (int i = 0; i < 25; ++i) {
        for (int p = 0; p < 40; ++p)
            insert(p * 1000 + i, object, p, i, tag, start.addSecs(60 * i + p));
    }
    for (int i = 100; i < 105; ++i) {
        insert(7000 + i, object, 7, i, QStringLiteral("U"), start.addDays(1).addSecs(i));
        insert(8000 + i, QStringLiteral("o2"), 7, i, tag, start.addDays(1).addSecs(i));
    }
    QSqlQuery objectQuery(db);
    QVERIFY(objectQuery.prepare(QStringLiteral(
        "INSERT INTO objectResults (objectUUID, tag, resultJSON, calcDate) VALUES (?, ?, ?, ?)")));
    const auto insertObject = [&](const QString& o, int i, const QString& t, const QDateTime& date) {
        objectQuery.addBindValue(o);
        objectQuery.addBindValue(t);
        objectQuery.addBindValue(resultText(i));
        objectQuery.addBindValue(date);
        QVERIFY2(objectQuery.exec(), qPrintable(objectQuery.lastError().text()));
    };
    for (int i = 0; i < 25; ++i)
        insertObject(object, i, tag, start.addSecs(60 * i));
    for (int i = 100; i < 105; ++i) {
        insertObject(object, i, QStringLiteral("U"), start.addDays(1).addSecs(i));
        insertObject(QStringLiteral("o2"), i, tag, start.addDays(1).addSecs(i));
    }
    for (int i = 0; i < 3; ++i)
        insertObject(QStringLiteral("o3"), i, tag, start.addSecs(60 * i));
    for (int i = 100; i < 102; ++i)
        insertObject(QStringLiteral("o3"), i, QStringLiteral("U"), start.addSecs(60 * i));
    QVERIFY(db.commit());
}

void tst_point_result_queries::cleanupTestCase()
{
    m_store.reset();
    QSqlDatabase::removeDatabase(m_connection);
}

void tst_point_result_queries::pointRead_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QStringList>("results");

    const QString pointIndex = QStringLiteral("USING INDEX pointUUID_pointIndex (pointUUID=?)");
    QStringList newest;
    for (int i = 24; i > 14; --i)
        newest << QStringLiteral("{\"i\":%1}").arg(i);
    const QVariantList bridge{pointId(7), object, tag, 10};
    const QVariantList reader{object, pointId(7), tag, 10};
    QTest::newRow("bridge, compact rows")
        << PointResultQueries::point(true) << bridge << pointIndex << newest;
    QTest::newRow("bridge, whole rows") << PointResultQueries::point(false) << bridge << pointIndex << newest;
    QTest::newRow("reader, point states")
        << PointResultQueries::rows(true, false) << reader << pointIndex << newest;
    QTest::newRow("reader, whole rows")
        << PointResultQueries::rows(false, false) << reader << pointIndex << newest;
    QTest::newRow("reader, beyond the rows")
        << PointResultQueries::rows(false, false) << QVariantList{object, pointId(7), tag, 100} << pointIndex
        << [] {
               QStringList all;
               for (int i = 24; i >= 0; --i)
                   all << QStringLiteral("{\"i\":%1}").arg(i);
               return all;
           }();
    QTest::newRow("reader, one result")
        << PointResultQueries::rows(false, true)
        << QVariantList{object, pointId(7), tag, 7020, recordId(7, 20), 10}
        << QStringLiteral("USING INTEGER PRIMARY KEY (rowid=?)") << QStringList{QStringLiteral("{\"i\":20}")};
    QTest::newRow("reader, another point's result")
        << PointResultQueries::rows(false, true)
        << QVariantList{object, pointId(7), tag, 6020, recordId(6, 20), 10}
        << QStringLiteral("USING INTEGER PRIMARY KEY (rowid=?)") << QStringList{};
    QTest::newRow("bridge, another object")
        << PointResultQueries::point(true) << QVariantList{pointId(7), QStringLiteral("o2"), tag, 10}
        << pointIndex << [] {
               QStringList later;
               for (int i = 104; i >= 100; --i)
                   later << QStringLiteral("{\"i\":%1}").arg(i);
               return later;
           }();
    // The newest result of the tag among (object, point) pairs: each pair's
    // rows, not every row of the tag.
    const QString pairIndex = QStringLiteral("USING INDEX unique_pointIndex (objectUUID=? AND pointUUID=?)");
    QTest::newRow("reader, newest of a tag, one pair")
        << PointResultQueries::sample(1) << QVariantList{tag, object, pointId(7)} << pairIndex
        << QStringList{resultText(24)};
    QTest::newRow("reader, newest of a tag, three pairs")
        << PointResultQueries::sample(3)
        << QVariantList{tag,       object, pointId(3), QStringLiteral("o2"), pointId(7), QStringLiteral("o3"),
                        pointId(1)}
        << pairIndex << QStringList{resultText(104)};
    QTest::newRow("reader, newest of a tag, no pair has one")
        << PointResultQueries::sample(2)
        << QVariantList{QStringLiteral("U"), object, pointId(3), QStringLiteral("o2"), pointId(7)}
        << pairIndex << QStringList{};
}

void tst_point_result_queries::pointRead()
{
    QFETCH(QString, statement);
    QFETCH(QVariantList, values);
    QFETCH(QString, access);
    QFETCH(QStringList, results);

    QSqlQuery plan(QSqlDatabase::database(m_connection));
    QVERIFY(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement));
    for (const QVariant& value : std::as_const(values))
        plan.addBindValue(value);
    QVERIFY2(plan.exec(), qPrintable(plan.lastError().text()));
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    const QStringList reads = tableReads(steps);
    QVERIFY2(!reads.isEmpty() && reads.count(QStringLiteral("SEARCH pointResults ") + access) == reads.size(),
             qPrintable(steps.join(u'\n')));

    QSqlQuery read(QSqlDatabase::database(m_connection));
    QVERIFY(read.prepare(statement));
    for (const QVariant& value : std::as_const(values))
        read.addBindValue(value);
    QVERIFY2(read.exec(), qPrintable(read.lastError().text()));
    QStringList answered;
    while (read.next())
        answered << read.value(0).toString();
    QCOMPARE(answered, results);
}

void tst_point_result_queries::storeRead_data()
{
    QTest::addColumn<StoreRead>("read");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QStringList>("results");

    using kvrd::storage::local_storage;
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    const QDateTime from = start.addSecs(600);
    const QDateTime to = start.addDays(2);
    const StoreRead pointPeriod = [=](local_storage& store, const QSqlDatabase&) {
        return storedTexts(store.selectPointResults(tag, pointId(7), object, from, to),
                           QStringLiteral("resultJSON"));
    };
    const StoreRead lastObject = [](local_storage& store, const QSqlDatabase&) {
        const QJsonObject args{{QStringLiteral("objectUUID"), object},
                               {QStringLiteral("tag"), tag},
                               {QStringLiteral("count"), 10}};
        return storedTexts(store.selectLastObjectResults(args), QStringLiteral("resultJSON"));
    };
    const StoreRead objectPeriod = [=](local_storage& store, const QSqlDatabase&) {
        return storedTexts(store.selectObjectResults(tag, object, from, to), QStringLiteral("resultJSON"));
    };
    // The rows of the object left after the deletion, read on the test's own connection.
    const StoreRead objectClear = [](local_storage& store, const QSqlDatabase& own) {
        store.clearObjectResultsByTag(QStringLiteral("o3"), tag);
        QSqlQuery left(own);
        if (!left.exec(QStringLiteral(
                "SELECT resultJSON FROM objectResults WHERE objectUUID = 'o3' ORDER BY calcDate DESC")))
            return QStringList{left.lastError().text()};
        QStringList texts;
        while (left.next())
            texts << left.value(0).toString();
        return texts;
    };
    const QString pairIndex =
        QStringLiteral("SEARCH pointResults USING INDEX unique_pointIndex (objectUUID=? AND pointUUID=?)");
    const QString objectIndex =
        QStringLiteral("SEARCH objectResults USING INDEX objectUUID_objectIndex (objectUUID=?)");
    QTest::newRow("point results of a period") << pointPeriod << pairIndex << resultTexts(24, 10);
    QTest::newRow("last object results") << lastObject << objectIndex << resultTexts(24, 15);
    QTest::newRow("object results of a period") << objectPeriod << objectIndex << resultTexts(24, 10);
    QTest::newRow("clearing an object's results of a tag")
        << objectClear << objectIndex << resultTexts(101, 100);
}

void tst_point_result_queries::storeRead()
{
    QFETCH(StoreRead, read);
    QFETCH(QString, access);
    QFETCH(QStringList, results);

    sqlite3* store = handleOf(QSqlDatabase::database(m_storeConnection, false));
    QVERIFY(store);
    QStringList caught;
    sqlite3_trace_v2(store, SQLITE_TRACE_STMT, caughtStatement, &caught);
    const QStringList answered = read(*m_store, QSqlDatabase::database(m_connection));
    sqlite3_trace_v2(store, 0, nullptr, nullptr);
    QCOMPARE(caught.size(), 1);

    QStringList steps;
    sqlite3_stmt* plan = nullptr;
    const QByteArray explain = "EXPLAIN QUERY PLAN " + caught.constFirst().toUtf8();
    QVERIFY2(sqlite3_prepare_v2(store, explain.constData(), -1, &plan, nullptr) == SQLITE_OK,
             sqlite3_errmsg(store));
    while (sqlite3_step(plan) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
    const QStringList reads = tableReads(steps);
    QVERIFY2(!reads.isEmpty() && reads.count(access) == reads.size(),
             qPrintable(caught.constFirst() + u'\n' + steps.join(u'\n')));

    QCOMPARE(answered, results);
}

QTEST_GUILESS_MAIN(tst_point_result_queries)
#include "tst_point_result_queries.moc"
