// The statements of one point's reads over a database made by the project
// store, whose rows share one tag and one object, as a project's do: SQLite
// serves each from the pointUUID index (or the row id of a single result),
// never from the tag's or the object's, which would walk every row of the tag
// for each point; and each answers the point's rows of its object and tag,
// newest first, within the limit.
#include "../src/bridge/point_result_queries.h"

#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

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

} // namespace

class tst_point_result_queries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_connection = QStringLiteral("queries-") + QUuid::createUuid().toString();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pointRead_data();
    void pointRead();
};

// 40 points of 25 results of the tag under the object, a minute apart and
// interleaved in time; point 7 also has results of another tag and of
// another object at later times, which no read of its tag and object answers.
void tst_point_result_queries::initTestCase()
{
    {
        kvrd::storage::local_storage storage;
        QVERIFY(storage.init(m_dir.path() + u'/', QStringLiteral("p"), false));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_dir.filePath(QStringLiteral("p_local_storage.sqlite")));
    QVERIFY(db.open());
    QVERIFY(db.transaction());
    QSqlQuery query(db);
    QVERIFY(
        query.prepare(QStringLiteral("INSERT INTO pointResults (resultId, objectUUID, pointUUID, recordUUID, "
                                     "tag, resultJSON, debugJSON, recordDate) VALUES (?, ?, ?, ?, ?, ?, "
                                     "'{}', ?)")));
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    const auto insert = [&](int id, const QString& o, int p, int i, const QString& t, const QDateTime& date) {
        query.addBindValue(id);
        query.addBindValue(o);
        query.addBindValue(pointId(p));
        query.addBindValue(recordId(p, i));
        query.addBindValue(t);
        query.addBindValue(QStringLiteral("{\"i\":%1}").arg(i));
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
    QVERIFY(db.commit());
}

void tst_point_result_queries::cleanupTestCase()
{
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
    QVERIFY2(steps.join(u'\n').contains(QStringLiteral("SEARCH pointResults ") + access),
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

QTEST_GUILESS_MAIN(tst_point_result_queries)
#include "tst_point_result_queries.moc"
