// The project database under failure and load: a writer killed inside a
// transaction, and a second connection writing beside the store.
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

// Reads the child's lines until one starts with the wanted text; the last
// "committed" count seen is kept.
bool waitFor(QProcess& child, const QByteArray& wanted, int& committed, QDeadlineTimer deadline)
{
    while (!deadline.hasExpired()) {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("committed "))
                committed = line.mid(10).toInt();
            if (line.startsWith(wanted))
                return true;
        }
        if (child.state() != QProcess::Running)
            return false;
        child.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
    }
    return false;
}

// Every row the child wrote is whole: its recording names its index and its
// result parses with the same index.
QList<int> rowIndices(raw_connection& raw)
{
    QList<int> indices;
    QSqlQuery query(raw.database());
    query.exec("SELECT recordUUID, resultJSON FROM pointResults ORDER BY recordUUID");
    while (query.next()) {
        const int index = query.value(0).toString().mid(25, 12).toInt();
        const QJsonObject result = QJsonDocument::fromJson(query.value(1).toString().toUtf8()).object();
        if (result["i"].toInt(-1) != index || result["pad"].toString().size() != 8000)
            return {-1};
        indices.append(index);
    }
    return indices;
}

// A steady writer, not a saturating one: after each write it waits as long as
// the write took (at least `leastMs`), so it holds the lock about half the
// time at most however slow the machine's commits are. SQLite's busy wait
// polls, and a writer that lets go only for a fixed moment starves the other
// once its commits take much longer than that moment.
void pauseAfter(const QElapsedTimer& write, qint64 leastMs)
{
    QThread::msleep(static_cast<unsigned long>(qMax(leastMs, write.elapsed())));
}

} // namespace

class tst_local_storage_reliability : public QObject
{
    Q_OBJECT

private slots:
    void killedInsideATransaction_data();
    void killedInsideATransaction();
    void secondWriterWaitsForTheStore();
    void readThenWriteWaitsForAnotherWriter();
};

void tst_local_storage_reliability::killedInsideATransaction_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("inside a large transaction") << "hold";
    QTest::newRow("between batches") << "loop";
}

void tst_local_storage_reliability::killedInsideATransaction()
{
    QFETCH(QString, mode);
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(KVRD_STORAGE_WRITER, {dir.path(), mode});
    QVERIFY(child.waitForStarted(30000));

    int committed = 0;
    const QDeadlineTimer deadline(90000);
    if (mode == "hold") {
        QVERIFY(waitFor(child, "inside", committed, deadline));
        QCOMPARE(committed, 20);
    } else {
        QVERIFY(waitFor(child, "committed 500", committed, deadline));
    }
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    while (child.canReadLine()) {
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("committed "))
            committed = line.mid(10).toInt();
    }
    if (mode == "hold") // the open transaction left its journal behind
        QVERIFY(QFile::exists(databasePath(dir.path()) + "-journal"));

    log_capture log;
    local_storage store;
    QVERIFY(store.init(dir.path() + "/", "pump", false));
    raw_connection raw(databasePath(dir.path()));
    QCOMPARE(raw.scalar("PRAGMA integrity_check").toString(), QString("ok"));

    const QList<int> indices = rowIndices(raw);
    QVERIFY(!indices.contains(-1));
    // Every reported commit is there, and no transaction is there in part.
    if (mode == "hold") {
        QCOMPARE(indices.size(), committed);
    } else {
        QVERIFY2(indices.size() >= committed,
                 qPrintable(QString("%1 < %2").arg(indices.size()).arg(committed)));
        QCOMPARE(indices.size() % 25, 0);
    }
    for (int i = 0; i < indices.size(); ++i)
        QCOMPARE(indices[i], i);
    QCOMPARE(
        store.selectLastPointResults({{"pointUUID", "{point}"}, {"objectUUID", "{object}"}, {"tag", "t"}})
            .size(),
        qMin(indices.size(), 100));
}

void tst_local_storage_reliability::secondWriterWaitsForTheStore()
{
    QTemporaryDir dir;
    log_capture log;
    opened_store store = openStore(dir.path());
    const QString path = databasePath(dir.path());

    // The second writer works like the diagnostic runner: its own connection,
    // the same pragmas, short transactions of replacing inserts, one after the
    // other.
    constexpr int runnerBatches = 100;
    QStringList runnerErrors;
    int runnerRows = 0;
    std::atomic<bool> runnerDone{false};
    std::atomic<bool> storeDone{false};
    QThread* runner = QThread::create([&] {
        {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "runner");
            database.setDatabaseName(path);
            if (!database.open()) {
                runnerErrors.append(database.lastError().text());
                return;
            }
            QSqlQuery query(database);
            query.exec("PRAGMA busy_timeout=5000");
            query.exec("PRAGMA synchronous=FULL");
            // At least runnerBatches, and as long as the store writes.
            for (int batch = 0; (batch < runnerBatches || !storeDone) && runnerErrors.isEmpty(); ++batch) {
                QElapsedTimer write;
                write.start();
                if (!database.transaction()) {
                    runnerErrors.append(database.lastError().text());
                    break;
                }
                for (int i = 0; i < 3; ++i) {
                    query.prepare(
                        "INSERT OR REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                        "resultJSON, calcDate) VALUES (?,?,?,?,?,?)");
                    query.addBindValue("{runner}");
                    query.addBindValue("{point}");
                    query.addBindValue(QString("{runner-%1-%2}").arg(batch).arg(i));
                    query.addBindValue("t");
                    query.addBindValue(QString("{\"pad\":\"%1\"}").arg(QString(4000, 'x')));
                    query.addBindValue(QDateTime::currentDateTime());
                    if (!query.exec())
                        runnerErrors.append(query.lastError().text());
                }
                runnerRows += 3;
                if (!database.commit())
                    runnerErrors.append(database.lastError().text());
                pauseAfter(write, 3);
            }
            query.finish();
        }
        QSqlDatabase::removeDatabase("runner");
        runnerDone = true;
    });
    runner->start();

    // Meanwhile the store writes results, records and publication switches,
    // some of which read before they write.
    QStringList storeErrors;
    const QString project = braced();
    const QString point = braced();
    int storeResults = 0;
    for (int i = 0; i < 300; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        QElapsedTimer write;
        write.start();
        store->insertPointResult("{store}", "{point}", QString("{store-%1}").arg(i), "t",
                                 QString("{\"pad\":\"%1\"}").arg(QString(4000, 's')), "{}", "{}", "{}", "{}",
                                 now, now);
        ++storeResults;
        if (i % 5 == 0) {
            QString error;
            if (store->insertRecordChecked(point, braced(), "{}", now, error) != 0)
                storeErrors.append(error);
            const QString digest = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex());
            const QJsonObject head{
                {"project_uuid", project}, {"point_uuid", point}, {"revision", QString::number(i + 1)},
                {"state", "ACTIVE"},       {"digest", digest},    {"snapshot_format_version", 1}};
            if (!store->commitDaemonPublication(head, error))
                storeErrors.append(error);
        }
        pauseAfter(write, 1);
    }

    storeDone = true;
    QVERIFY2(runner->wait(QDeadlineTimer(120000)), "the second writer did not finish");
    delete runner;
    QVERIFY(runnerDone);
    QVERIFY2(runnerErrors.isEmpty(), qPrintable(runnerErrors.join("; ")));
    QVERIFY2(storeErrors.isEmpty(), qPrintable(storeErrors.join("; ")));

    raw_connection raw(path);
    QCOMPARE(raw.scalar("SELECT count(*) FROM pointResults WHERE objectUUID='{store}'").toInt(),
             storeResults);
    QCOMPARE(raw.scalar("SELECT count(*) FROM pointResults WHERE objectUUID='{runner}'").toInt(), runnerRows);
    QVERIFY(runnerRows >= runnerBatches * 3);
    QCOMPARE(raw.scalar("SELECT count(*) FROM records").toInt(), 60);
    QCOMPARE(raw.scalar("SELECT revision FROM daemon_publication_state").toInt(), 296);
}

void tst_local_storage_reliability::readThenWriteWaitsForAnotherWriter()
{
    QTemporaryDir dir;
    log_capture log;
    opened_store store = openStore(dir.path());
    const QString path = databasePath(dir.path());

    // Another connection holds the write lock for a moment. A transaction of
    // the store that reads before it writes must wait for it (busy timeout)
    // instead of failing at once on the lock upgrade.
    QSemaphore locked;
    QString otherError;
    QThread* other = QThread::create([&] {
        {
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "other");
            database.setDatabaseName(path);
            QSqlQuery query(database);
            if (!database.open() || !query.exec("BEGIN IMMEDIATE") ||
                !query.exec("INSERT INTO records (pointUUID, recordUUID) VALUES ('{a}', '{b}')"))
                otherError = query.lastError().text();
            locked.release();
            QThread::msleep(300);
            if (otherError.isEmpty() && !query.exec("COMMIT"))
                otherError = query.lastError().text();
        }
        QSqlDatabase::removeDatabase("other");
    });
    other->start();
    QVERIFY(locked.tryAcquire(1, 30000));

    const QString digest = QString(64, 'a');
    const QJsonObject head{{"project_uuid", "{p}"}, {"point_uuid", "{q}"}, {"revision", "1"},
                           {"state", "ACTIVE"},     {"digest", digest},    {"snapshot_format_version", 1}};
    QString error;
    QVERIFY2(store->commitDaemonPublication(head, error), qPrintable(error));
    QVERIFY(other->wait(QDeadlineTimer(30000)));
    delete other;
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    QCOMPARE(store->loadRecords("{a}").size(), 1);
}

QTEST_GUILESS_MAIN(tst_local_storage_reliability)
#include "tst_local_storage_reliability.moc"
