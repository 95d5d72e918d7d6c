// The result store under load and failure: threads beside a writer of the
// project store, an import killed inside its write transaction, and an export
// that runs out of file size. The two child modes are this program itself.
#include "tst_result_local_store_support.h"

#include "../data/sync/result_local_store_seams.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace result_store_test;
using kvrd::data::sync::result_local_store_seams;

namespace {

// The one error that the export thread below tolerates. It is compared in full, so it has to match
// the store's message letter for letter.
const QString retry = QStringLiteral("The local database changed during export. Retry the operation.");

// Malformed text gives an empty object and no error, so a child started with a bad file fails
// later, inside the store call.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The parent reads these lines through a pipe, where stdout is buffered in blocks. Without the
// flush, "inside" would stay in the buffer of a child that sleeps and is then killed.
void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Child: imports a pair and stops for good at its first read-back chunk,
// which is inside the write transaction, after the insert.
int importChild(const QStringList& args)
{
    // The arguments are the database path, the download folder and the metadata file, in the order
    // in which the parent passes them.
    result_local_store_seams::beforeChunk = [](const QString&, qint64) {
        say("inside");
        // Longer than the 60 seconds the parent waits for the line, so the transaction is still
        // open when the kill arrives.
        QThread::sleep(120);
    };
    QString error;
    result_local_store::importResult(args[0], readJson(args[2]), args[1], false, {}, error);
    // An import that fails before its read-back gets here without having said "inside". The parent
    // then sees the child end and shows this line as the reason for its own failure.
    say("finished " + error.toUtf8());
    return 1;
}

// Child: exports a row with a file size limit, as on a full disk.
int exportChild(const QStringList& args)
{
    // By default the signal would end the process, and the store's own handling of a failed write
    // would never run.
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    // The limit applies to the size of a file being written, not to reading, so a database larger
    // than the limit can still be read.
    const rlimit limit{rlim_t(args[3].toLongLong()), rlim_t(args[3].toLongLong())};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    QJsonObject snapshot;
    QString error;
    const bool ok = result_local_store::exportResult(args[0], readJson(args[2]), args[1], snapshot, error);
    // A refusal is a regular outcome and is reported in the line, with exit code 0. The exit code
    // 2 above is kept for a limit that could not be set.
    say((ok ? "exported" : "refused ") + error.toUtf8());
    return 0;
}

// The frame takes 8 bytes, so the document has exactly the requested size: 150000 gives 149992
// fill characters. With an ASCII fill the count of characters equals the count of bytes, which the
// length() query further down relies on.
QByteArray documentOf(int bytes, char fill)
{
    return "{\"s\":\"" + QByteArray(bytes - 8, fill) + "\"}";
}

// Returns true at the first line with the prefix. Otherwise line keeps the last line that was
// read, which the caller uses as its failure message.
bool waitForLine(QProcess& child, const QByteArray& prefix, QByteArray& line, QDeadlineTimer deadline)
{
    while (!deadline.hasExpired()) {
        while (child.canReadLine()) {
            line = child.readLine().trimmed();
            if (line.startsWith(prefix))
                return true;
        }
        // Checked only after the complete lines have been drained, and again for unread ones, so
        // output that a child wrote just before it ended is not lost.
        if (child.state() != QProcess::Running && !child.canReadLine())
            return false;
        // Waits in slices of at most 500 ms, so the deadline and the state of the child are looked
        // at again even when nothing arrives.
        child.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 500)));
    }
    return false;
}

// A steady writer, not a saturating one: after each write it waits as long as
// the write took, waits for the lock included, so it holds the lock about half
// the time at most however slow the machine's commits are. SQLite's busy wait
// polls; writers that let go only between two transactions starve it.
void pauseAfter(const QElapsedTimer& write)
{
    // If a write took 40 ms, 30 of them waiting for the lock, the pause is 40 ms and the lock was
    // held for 10 of 80 ms. A write under one millisecond gives no pause.
    QThread::msleep(static_cast<unsigned long>(write.elapsed()));
}

} // namespace

// The hook is set only in the import child, a process of its own, so cleanup() has no seams to
// reset here. Both process tests start this same executable with a mode argument, which main()
// tells apart.
class tst_result_local_store_faults : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnConnectionWarnings(); }
    void cleanup() { QVERIFY(noStoreConnections()); }

    void threadsBesideAStoreWriter();
    void importKilledInsideItsWriteTransaction();
    void exportOnAFullDisk_data();
    void exportOnAFullDisk();
};

// Four threads list, take inventory, import and export with removal, while the main thread inserts
// through the project store. Errors are collected and judged at the end, since the threads make no
// QtTest checks of their own.
void tst_result_local_store_faults::threadsBesideAStoreWriter()
{
    database db;
    QList<qint64> exportable;
    // The rows to export are 150000 bytes long and differ in their fill letter, 'a' to 'l'. The
    // length sets them apart from the imported documents of 200000 bytes.
    for (int i = 0; i < 12; ++i) {
        row_values v;
        v.resultJSON = QString::fromLatin1(documentOf(150000, char('a' + i)));
        exportable.append(db.insertAnalizer(v));
    }
    // Works on the same database file as db: its inserts are counted through db.raw at the end.
    kvrd::storage::local_storage store;
    QVERIFY(store.init(db.dir.path() + "/", "pump", false));

    // Guards failures, which the threads append to at the same time.
    QMutex mutex;
    QStringList failures;
    std::atomic<bool> writing{true};
    auto fail = [&](const QString& where, const QString& error) {
        QMutexLocker lock(&mutex);
        failures.append(where + ": " + error);
    };
    // For list, counts, inventory and import no error at all is acceptable, so being locked out by
    // the writer counts as a failure too.
    auto check = [&](const QString& where, const QString& error) {
        if (!error.isEmpty())
            fail(where, error);
    };

    QList<QThread*> threads;
    threads << QThread::create([&] {
        while (writing) {
            QString error;
            result_local_store::list(db.path(), {{"category", "point"}}, error);
            check("list", error);
            result_local_store::counts(db.path(), error);
            check("counts", error);
        }
    });
    threads << QThread::create([&] {
        while (writing) {
            QString error;
            result_local_store::inventory(db.path(), error);
            check("inventory", error);
        }
    });
    threads << QThread::create([&] {
        const QString dir = db.folder("download");
        QDir().mkpath(dir);
        const QByteArray result = documentOf(200000, 'r');
        writeFile(dir + "/result.json", result);
        writeFile(dir + "/debug.json", "{}");
        // Runs at least three times even if the main thread is done early. The last check of the
        // test rests on that number.
        for (int i = 0; writing || i < 3; ++i) {
            // New UUIDs in each round give each import an identity of its own, so none of them can
            // run into a conflict.
            const QJsonObject metadata{{"category", "analizer"},
                                       {"point_uuid", QUuid::createUuid().toString()},
                                       {"record_uuid", QUuid::createUuid().toString()},
                                       {"calc_date", "2024-05-01T10:05:00"},
                                       {"point_options", QJsonObject()},
                                       {"record_options", QJsonObject()},
                                       {"result_size", result.size()},
                                       {"debug_size", 2},
                                       {"result_sha256", sha256(result)},
                                       {"debug_sha256", sha256("{}")}};
            QString error;
            QElapsedTimer write;
            write.start();
            result_local_store::importResult(db.path(), metadata, dir, false, {}, error);
            check("import", error);
            pauseAfter(write);
        }
    });
    threads << QThread::create([&] {
        // This thread works through its fixed list and does not look at the writing flag, so it
        // may still be busy when the main thread has stopped writing.
        for (const qint64 id : exportable) {
            QJsonObject record, snapshot;
            QString error;
            {
                // The export needs the full record as the store lists it, so it is looked up again
                // by its local id.
                QJsonArray rows = result_local_store::list(db.path(), {{"category", "analizer"}}, error);
                for (const QJsonValue& row : rows) {
                    if (row["local_id"].toInteger() == id)
                        record = row.toObject();
                }
            }
            // Commits of the writer make an export retry; nothing else may fail.
            bool exported = false;
            // Any commit by the writer or the importer during a read makes the attempt fail with
            // the retry text. Fifty attempts bound the loop, and a different error is recorded but
            // does not end it.
            for (int attempt = 0; attempt < 50 && !exported; ++attempt) {
                exported =
                    result_local_store::exportResult(db.path(), record, db.folder("job"), snapshot, error);
                if (!exported && error != retry)
                    fail("export", error);
            }
            // The removal gets a single attempt: it holds the write lock while it verifies the
            // row, so commits of other connections cannot get in between.
            if (!exported)
                fail("export", "no attempt succeeded");
            else if (!result_local_store::removeResult(db.path(), snapshot, error))
                fail("remove", error);
        }
    });
    for (QThread* thread : threads)
        thread->start();

    const int written = 150;
    for (int i = 0; i < written; ++i) {
        QElapsedTimer write;
        write.start();
        store.insertPointResult(QUuid::createUuid().toString(), QUuid::createUuid().toString(),
                                QUuid::createUuid().toString(), "w",
                                QString::fromLatin1(documentOf(20000, 'w')), "{}", "{}", "{}", "{}",
                                QDateTime::currentDateTime(), QDateTime::currentDateTime());
        pauseAfter(write);
    }
    // Cleared only after the last insert, so the looping threads stay active beside the whole
    // series of writes.
    writing = false;
    // QThread::create() leaves the thread object to the caller, who deletes it here once it has
    // finished.
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    // Read without the mutex because the threads have been joined.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    // Every write of the project store went in, and every exported row went
    // out. The rows are told by their documents: an import after the last
    // export can take a freed id.
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM pointResults").toInt(), written);
    // No document of the exported length may remain. The fill letter does not matter, since only
    // the size is compared.
    QCOMPARE(db.raw
                 ->scalar("SELECT count(*) FROM analizerResults WHERE length(resultJSON)=?",
                          {qsizetype(documentOf(150000, 'a').size())})
                 .toInt(),
             0);
    QVERIFY(db.raw->scalar("SELECT count(*) FROM analizerResults").toInt() >= 3);
}

void tst_result_local_store_faults::importKilledInsideItsWriteTransaction()
{
    database db;
    // Rows that existed before give the final dump comparison something to lose.
    db.insertPoint({});
    db.insertAnalizer({});
    const QString dir = db.folder("download");
    QDir().mkpath(dir);
    // 8 MiB is more than SQLite's default page cache holds. With that default, changed pages are
    // written to the database file before the commit, and the journal is needed to take them back.
    const QByteArray result = documentOf(8 << 20, 'k');
    QVERIFY(writeFile(dir + "/result.json", result));
    QVERIFY(writeFile(dir + "/debug.json", "{\"d\":1}"));
    // Sizes and digests are correct, so the import passes its validation and gets as far as the
    // insert. The 7 is the length of the small debug document.
    const QJsonObject metadata{{"category", "point"},
                               {"point_uuid", QUuid::createUuid().toString()},
                               {"record_uuid", QUuid::createUuid().toString()},
                               {"object_uuid", QUuid::createUuid().toString()},
                               {"tag", "kill"},
                               {"calc_date", "2024-05-01T10:05:00"},
                               {"point_options", QJsonObject()},
                               {"record_options", QJsonObject()},
                               {"object_options", QJsonObject()},
                               {"result_size", result.size()},
                               {"debug_size", 7},
                               {"result_sha256", sha256(result)},
                               {"debug_sha256", sha256("{\"d\":1}")}};
    const QString metadataFile = db.folder("metadata.json");
    QVERIFY(writeFile(metadataFile, QJsonDocument(metadata).toJson()));
    const QStringList before = db.dump();

    QProcess child;
    // The child's warnings go to the log of the test, while its standard output stays reserved for
    // the lines that waitForLine() reads.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--import-child", db.path(), dir, metadataFile});
    QVERIFY(child.waitForStarted(30000));
    QByteArray line;
    QVERIFY2(waitForLine(child, "inside", line, QDeadlineTimer(60000)), line.constData());
    // The inserted row is in the journalled file, not yet committed.
    QVERIFY(QFile::exists(db.path() + "-journal"));
    // On Unix this is SIGKILL: the child gets no chance to roll back or to close the database, and
    // the journal stays behind.
    child.kill();
    QVERIFY(child.waitForFinished(30000));
    // A child that had returned by itself would show a normal exit. This proves that the kill
    // ended it.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The first read after the kill finds the journal left behind, and SQLite rolls the unfinished
    // transaction back before it answers.
    QCOMPARE(db.raw->scalar("PRAGMA integrity_check").toString(), QString("ok"));
    QCOMPARE(db.dump(), before);
    // The downloaded file is still whole, so the import could be started again from it.
    QCOMPARE(readAll(dir + "/result.json"), result);
}

void tst_result_local_store_faults::exportOnAFullDisk_data()
{
    QTest::addColumn<qint64>("limit");
    // The document is 1 MiB: 64 MiB leaves plenty of room, while 256 KiB, which is 262144 bytes,
    // stops the writing after a quarter of it.
    QTest::newRow("room enough") << qint64(64 << 20);
    QTest::newRow("full after 256 KiB") << qint64(256 << 10);
}

void tst_result_local_store_faults::exportOnAFullDisk()
{
    QFETCH(qint64, limit);
    database db;
    row_values v;
    v.resultJSON = QString::fromLatin1(documentOf(1 << 20, 'f'));
    const qint64 id = db.insertPoint(v);
    const QString dir = db.folder("job");
    QDir().mkpath(dir);
    // An earlier export is in place, so the test can tell a replaced file from one that was kept
    // or damaged.
    QVERIFY(writeFile(dir + "/result.json", "previous export"));
    const QString recordFile = db.folder("record.json");
    QVERIFY(writeFile(recordFile, QJsonDocument(db.record("point", id)).toJson()));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--export-child", db.path(), dir, recordFile, QString::number(limit)});
    QVERIFY(child.waitForStarted(30000));
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QByteArray output = child.readAllStandardOutput().trimmed();
    // Tells the two rows of the table apart: 64 MiB is above 2 MiB and must succeed, 256 KiB is
    // below and must be refused.
    if (limit > (2 << 20)) {
        QCOMPARE(output, QByteArray("exported"));
        QCOMPARE(readAll(dir + "/result.json"), v.resultJSON.toString().toLatin1());
        return;
    }
    // The text can depend on the system, so it is logged and not compared.
    qInfo("%s", output.constData());
    // A refusal without an error text would lose its trailing blank to trimmed() and fail the
    // prefix check, so this also demands that a reason is given.
    QVERIFY2(output.startsWith("refused ") && output.size() > 8, output.constData());
    // The earlier file is whole and no partial file is left beside it.
    QCOMPARE(readAll(dir + "/result.json"), QByteArray("previous export"));
    // Hidden files are listed too, so a temporary file with a leading dot would show. A debug.json
    // must not have appeared either.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"result.json"}));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Leaves out the program and the mode, so args[0] is the database path in both child modes.
    const QStringList args = app.arguments().mid(2);
    // The exact count makes the fixed indexes in the children valid: program, mode and three
    // arguments here, one more for the export. Any other command line falls through to QtTest.
    if (argc == 5 && qstrcmp(argv[1], "--import-child") == 0)
        return importChild(args);
    if (argc == 6 && qstrcmp(argv[1], "--export-child") == 0)
        return exportChild(args);
    tst_result_local_store_faults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_result_local_store_faults.moc"
