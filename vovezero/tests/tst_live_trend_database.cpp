// The live trend sidecar through the session: the file appears with the first
// real use, a batch is one transaction, the history of one series, a closed
// project, a database path that is a folder, times beyond 2^31 from
// JavaScript, the kept period of 1440 minutes, and a long run with a short
// period in which the file stops growing.
#include "session_test_support.h"

#include "vovezero/recorder/live_trend_database.h"
#include "vovezero/session/project_session.h"
#include "vovezero/session/sidecar_path.h"

#include <QDir>
#include <QJSEngine>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// An invalid QVariant leaves its key out of the map, which is how the failing batches get a sample
// without a series or a value. newSegment goes in as given, so a number can stand in for a bool.
QVariantMap sample(const QVariant& series, const QVariant& value, const QVariant& newSegment = false)
{
    QVariantMap out{{"newSegment", newSegment}};
    if (series.isValid())
        out.insert("series", series);
    if (value.isValid())
        out.insert("value", value);
    return out;
}

// The history row a test expects. Whole lists of these maps are compared, so a missing or extra
// key fails as well as a wrong number.
QVariantMap point(qint64 x, double y, bool newSegment)
{
    return {{"x", x}, {"y", y}, {"newSegment", newSegment}};
}

// The connections that were added since `before`.
QStringList added(const QStringList& before)
{
    // Names are compared, not counts, so a connection that took the place of another still shows
    // up.
    QStringList out;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!before.contains(name))
            out << name;
    }
    return out;
}

// One PRAGMA's number, or -1.
qint64 pragma(const QString& path, const QString& name)
{
    // Stays -1 when the file does not open or the query gives no row.
    qint64 value = -1;
    {
        // The inner block destroys the query and the handle before removeDatabase. Qt requires
        // that order: a connection removed while still in use gives a warning and leaves its
        // queries broken.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pragma");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query("PRAGMA " + name, db);
            if (query.next())
                value = query.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase("pragma");
    return value;
}

int rowCount(const QString& path)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query("SELECT COUNT(*) FROM samples", db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("count");
    return count;
}

} // namespace

// Each test opens projects of its own under one temporary root, so no sidecar file is shared
// between tests or data rows. They go through ProjectSession, except the long run: it drives
// LiveTrendDatabase directly to set a kept period of 2000 ms.
class TestLiveTrendDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Raised before it is used, so the folders are 1, 2, 3 and so on and none is used twice.
    int m_count = 0;

    QString makeProject()
    {
        const QString dir = m_root.filePath(QString::number(++m_count));
        QDir().mkpath(dir);
        session_test::makeProject(dir, QStringLiteral("plant"));
        // canonicalFilePath gives an empty string for a file that does not exist, so the project
        // must be written first.
        return QFileInfo(dir + "/plant.kvrd").canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        // Moves the standard locations to test folders, so the sessions do not touch the user's
        // own settings and data there.
        QStandardPaths::setTestModeEnabled(true);
        // QSettings needs an organisation to read or write anything.
        QCoreApplication::setOrganizationName(QStringLiteral("KVRd"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_live_trend_database"));
        QVERIFY(m_root.isValid());
    }

    void fileAppearsWithTheFirstUse()
    {
        ProjectSession session;
        const QString project = makeProject();
        const QString path = vovezero::sidecarPath(project, ".trends.sqlite");
        QVERIFY(session.openPath(project));
        const QStringList before = QSqlDatabase::connectionNames();
        // An empty batch succeeds without opening the database: neither the file nor a connection
        // appears.
        QVERIFY(session.appendTrendSamples({}, 1000));
        QVERIFY(!QFile::exists(path));
        QVERIFY(added(before).isEmpty());

        // A read counts as the first use too. The series is unknown and the result empty, but the
        // file and its connection now exist.
        QVERIFY(session.liveTrendHistory("a", 0).isEmpty());
        QVERIFY(QFile::exists(path));
        QVERIFY(session.errorMessage().isEmpty());
        const QStringList trend = added(before);
        QCOMPARE(trend.size(), 1);
        // The connection's name is a UUID. fromString gives a null UUID for other text but also
        // takes one without braces, so the brace is checked separately.
        QVERIFY(!QUuid::fromString(trend.first()).isNull());
        QVERIFY(trend.first().startsWith(u'{'));

        // Closing the project removes the connection.
        session.closeProject();
        QVERIFY(!QSqlDatabase::connectionNames().contains(trend.first()));
        QSignalSpy errors(&session, &ProjectSession::errorChanged);
        // Without a project, append returns false and history is empty, and neither emits
        // errorChanged.
        QVERIFY(!session.appendTrendSamples({sample("a", 1.0)}, 1));
        QVERIFY(session.liveTrendHistory("a", 0).isEmpty());
        QVERIFY(errors.isEmpty());
    }

    // The connection of one project is gone before the next project is set.
    void anotherProjectGetsItsOwnFile()
    {
        const QString a = makeProject();
        const QString b = makeProject();
        QStringList trends;
        {
            // The session lives in this block, so it has been destroyed when the last connection
            // and the two files are checked below.
            ProjectSession session;
            QVERIFY(session.openPath(a));
            QStringList before = QSqlDatabase::connectionNames();
            QVERIFY(session.appendTrendSamples({sample("a", 1.0)}, 1));
            trends << added(before);
            QVERIFY(session.openPath(b));
            QVERIFY(!QSqlDatabase::connectionNames().contains(trends.first()));
            // A new snapshot after b is open, so that connections made by opening it do not count
            // as the trend connection.
            before = QSqlDatabase::connectionNames();
            // Series "a" has a row in the first project, so an empty result here shows that the
            // session now reads the second file.
            QVERIFY(session.liveTrendHistory("a", 0).isEmpty());
            QVERIFY(session.appendTrendSamples({sample("b", 2.0)}, 1));
            trends << added(before);
        }
        // One new connection for each project; a second one at either step would make the list
        // longer.
        QCOMPARE(trends.size(), 2);
        QVERIFY(trends.first() != trends.last());
        QVERIFY(!QSqlDatabase::connectionNames().contains(trends.last()));
        QCOMPARE(rowCount(vovezero::sidecarPath(a, ".trends.sqlite")), 1);
        QCOMPARE(rowCount(vovezero::sidecarPath(b, ".trends.sqlite")), 1);
    }

    void batchesAndHistory()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        // Two series may share one time, and names that differ in case alone are two series.
        QVERIFY(session.appendTrendSamples({sample("Rms", 1.5, true), sample("rms", 2.5)}, 1000));
        // newSegment is read as a bool: 2 becomes true and 0.0 becomes false.
        QVERIFY(session.appendTrendSamples({sample("Rms", -3.0, 2), sample("peak", 9.0, 0.0)}, 2000));
        // Appended last but with a time between the other two. History must come back ordered by
        // time, not by insertion.
        QVERIFY(session.appendTrendSamples({sample("Rms", 4.0)}, 1500));
        QCOMPARE(session.liveTrendHistory("Rms", 0),
                 (QVariantList{point(1000, 1.5, true), point(1500, 4.0, false), point(2000, -3.0, true)}));
        // The start time is inclusive: from 1500 the row at 1500 is still there, while from 2001
        // the row at 2000 is not.
        QCOMPARE(session.liveTrendHistory("Rms", 1500),
                 (QVariantList{point(1500, 4.0, false), point(2000, -3.0, true)}));
        QCOMPARE(session.liveTrendHistory("rms", 0), (QVariantList{point(1000, 2.5, false)}));
        QCOMPARE(session.liveTrendHistory("peak", 0), (QVariantList{point(2000, 9.0, false)}));
        QVERIFY(session.liveTrendHistory("Rms", 2001).isEmpty());
        QVERIFY(session.liveTrendHistory("RMS", 0).isEmpty());
        QVERIFY(session.errorMessage().isEmpty());
    }

    void failedBatchStoresNothing_data()
    {
        // Every batch begins with a valid sample, so the failure comes after a row that could be
        // stored. The fragment is the part of SQLite's message that names the broken constraint.
        QTest::addColumn<QVariantList>("batch");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("same series twice")
            << QVariantList{sample("a", 1.0), sample("b", 1.0), sample("a", 2.0)} << "UNIQUE";
        QTest::newRow("no value") << QVariantList{sample("a", 1.0), sample("b", QVariant())} << "NOT NULL";
        QTest::newRow("no series") << QVariantList{sample("a", 1.0), sample(QVariant(), 1.0)} << "NOT NULL";
        QTest::newRow("existing pair") << QVariantList{sample("b", 1.0), sample("old", 3.0)} << "UNIQUE";
    }

    void failedBatchStoresNothing()
    {
        QFETCH(QVariantList, batch);
        QFETCH(QString, fragment);
        ProjectSession session;
        const QString project = makeProject();
        QVERIFY(session.openPath(project));
        // The one row that must survive. Its time is also the time of the failing batch, which
        // makes "old" collide in the last case.
        QVERIFY(session.appendTrendSamples({sample("old", 1.0)}, 5000));
        QSignalSpy errors(&session, &ProjectSession::errorChanged);
        QVERIFY(!session.appendTrendSamples(batch, 5000));
        // One failed batch is reported once, however many of its samples are bad.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(session.errorMessage().contains(fragment, Qt::CaseInsensitive),
                 qPrintable(session.errorMessage()));
        session.closeProject();
        // Still just "old". In the first case, keeping "a" and "b" from before the failure would
        // give 3.
        QCOMPARE(rowCount(vovezero::sidecarPath(project, ".trends.sqlite")), 1);
    }

    void databaseIsAFolder()
    {
        ProjectSession session;
        const QString project = makeProject();
        const QString path = vovezero::sidecarPath(project, ".trends.sqlite");
        // SQLite cannot open a folder as a database, so the open fails without any change of
        // access rights.
        QVERIFY(QDir().mkpath(path));
        QVERIFY(session.openPath(project));
        const QStringList before = QSqlDatabase::connectionNames();
        QVERIFY(!session.appendTrendSamples({sample("a", 1.0)}, 1));
        const QString prefix = QStringLiteral("Не удалось открыть историю трендов: ");
        QVERIFY2(session.errorMessage().startsWith(prefix), qPrintable(session.errorMessage()));
        // Text after the prefix is required, so the message carries a reason too.
        QVERIFY(session.errorMessage().size() > prefix.size());
        // A failed open must take its connection away again, or every retry would leave one more
        // behind.
        QCOMPARE(QSqlDatabase::connectionNames(), before);

        // The next call tries again.
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(session.appendTrendSamples({sample("a", 1.0)}, 1));
        QCOMPARE(session.liveTrendHistory("a", 0), (QVariantList{point(1, 1.0, false)}));
    }

    // A batch removes the rows older than 1440 minutes before its time, of
    // every series, and keeps the rest.
    void keptPeriod_data()
    {
        QTest::addColumn<qint64>("later");
        QTest::addColumn<bool>("kept");
        // 86400000 ms. It is a qint64 because 30 * day is 2592000000, which does not fit in 32
        // signed bits.
        const qint64 day = 1440LL * 60000;
        // The limit itself is kept: a row goes when its time is less than the batch time minus the
        // period, not when it is equal.
        QTest::newRow("exactly 1440 minutes old") << day << true;
        QTest::newRow("1 ms older") << day + 1 << false;
        QTest::newRow("much older") << 30 * day << false;
        QTest::newRow("1 ms younger") << day - 1 << true;
    }

    void keptPeriod()
    {
        QFETCH(qint64, later);
        QFETCH(bool, kept);
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        const qint64 t0 = 1766150000000LL;
        QVERIFY(session.appendTrendSamples({sample("a", 1.0), sample("other", 2.0)}, t0));
        QVERIFY(session.appendTrendSamples({sample("a", 3.0, true)}, t0 + later));
        // Read from 0, so that old rows which had not been trimmed would show.
        const QVariantList a = session.liveTrendHistory("a", 0);
        QCOMPARE(a.size(), kept ? 2 : 1);
        QCOMPARE(a.last(), QVariant(point(t0 + later, 3.0, true)));
        // A series without new samples is trimmed as well.
        QCOMPARE(session.liveTrendHistory("other", 0).size(), kept ? 1 : 0);
        QVERIFY(session.errorMessage().isEmpty());
    }

    // Many periods of samples: every row of the kept period stays and the
    // file's page count stops growing. It is taken after two periods (the
    // first rows have been trimmed for one period) and after twelve; without
    // the trim it would grow about sixfold, with it the freed pages take the
    // new rows and it stays within a few pages.
    void longRunStopsGrowing()
    {
        // A folder held in memory on Linux. Where it is missing or not writable the test uses its
        // normal temporary root.
        const QString memory = QStringLiteral("/dev/shm");
        // Every batch is a commit: in memory when there is a place for it.
        QTemporaryDir folder(QFileInfo(memory).isDir() && QFileInfo(memory).isWritable()
                                 ? memory + QStringLiteral("/tst_live_trend_database-XXXXXX")
                                 : m_root.filePath(QStringLiteral("long-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("plant.trends.sqlite"));
        // 2000 / 20 gives 100 batches a period. With 10 series that is 1000 rows a period and
        // 12000 over the whole run.
        constexpr qint64 kept = 2000;
        constexpr qint64 step = 20;
        constexpr int seriesCount = 10;
        QStringList keys;
        // Two UUIDs and a suffix make keys of 88 characters, so the rows are large enough for the
        // file to fill many pages.
        for (int i = 0; i < seriesCount; ++i)
            keys << QUuid::createUuid().toString() + QStringLiteral("|") + QUuid::createUuid().toString() +
                        QStringLiteral("|%1|rms|mm/s").arg(i);
        vovezero::LiveTrendDatabase db(kept);
        QString error;
        QVERIFY2(db.open(path, &error), qPrintable(error));
        const qint64 t0 = 1766150000000LL;
        qint64 t = t0;
        qint64 pagesAfterTwo = -1;
        for (int period = 1; period <= 12; ++period) {
            // t runs on from one period to the next, so no series gets the same time twice.
            for (qint64 tick = 0; tick < kept / step; ++tick, t += step) {
                QVariantList batch;
                for (const QString& key : keys)
                    batch << sample(key, double(t % 977));
                QVERIFY2(db.append(batch, t, &error), qPrintable(error));
            }
            // The count comes through a second connection while db stays open. page_count includes
            // free pages, so it shows the size of the file and not how much of it is in use.
            if (period == 2)
                pagesAfterTwo = pragma(path, "page_count");
        }
        const qint64 pages = pragma(path, "page_count");
        // The slack of 4 pages below means something only for a file well above that size. This
        // also rules out the -1 of a failed read.
        QVERIFY(pagesAfterTwo > 10);
        QVERIFY2(
            pages <= pagesAfterTwo + 4,
            qPrintable(
                QStringLiteral("%1 pages after two periods, %2 after twelve").arg(pagesAfterTwo).arg(pages)));
        // The loop has already moved t one step past the last batch.
        const qint64 last = t - step;
        bool ok = false;
        for (const QString& key : keys) {
            const QVariantList rows = db.history(key, last - kept, &ok, &error);
            QVERIFY2(ok, qPrintable(error));
            // Both ends are kept: from last - 2000 to last in steps of 20 is 101 rows, with the
            // one exactly at the limit included.
            QCOMPARE(rows.size(), int(kept / step) + 1);
            QCOMPARE(rows.first().toMap().value("x").toLongLong(), last - kept);
        }
        // Nothing older than the period is left.
        QCOMPARE(db.history(keys.first(), 0, &ok, &error).size(), int(kept / step) + 1);
        db.close();
        // 10 series of 101 rows, 1010 in all, counted in the file after it has been closed.
        QCOMPARE(rowCount(path), seriesCount * int(kept / step + 1));
    }

    void largeTimesFromJavaScript()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        QJSEngine engine;
        // The session is on the stack and has no parent. Without this the engine could take it
        // over and delete it in garbage collection.
        QJSEngine::setObjectOwnership(&session, QJSEngine::CppOwnership);
        engine.globalObject().setProperty("session", engine.newQObject(&session));
        // t does not fit in 32 bits, so a cut to int on the way in or out would break the strict
        // comparison with x. 0.25 is exact in binary and joins as the same text.
        const QJSValue result = engine.evaluate(R"(
            var t = 1766150000123;
            var ok = session.appendTrendSamples([{series: "s", value: 0.25, newSegment: true}], t);
            var h = session.liveTrendHistory("s", t - 1);
            [ok, h.length, h[0].x === t, h[0].y, h[0].newSegment].join("|");
        )");
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), QStringLiteral("true|1|true|0.25|true"));
        QCOMPARE(session.liveTrendHistory("s", 0).value(0).toMap().value("x").toLongLong(), 1766150000123LL);
    }
};

// Q_OBJECT stands in a .cpp file, so its moc output is included below; without it the class would
// not link.
QTEST_MAIN(TestLiveTrendDatabase)
#include "tst_live_trend_database.moc"
