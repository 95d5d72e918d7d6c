// Export of a result row into its transfer files, and its guarded removal.
#include "tst_result_local_store_support.h"

#include "../data/sync/result_local_store_seams.h"

#include <QJsonArray>
#include <QThread>

#include <atomic>

using namespace result_store_test;
using kvrd::data::sync::result_local_store_seams;

namespace {

// Expected debug_sha256 when the debug column is NULL or an empty text. It is a literal so that
// this case does not rest on the sha256() helper of the tests.
const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// A result text of about n bytes whose multi-byte characters straddle the
// 65536-byte chunk edges.
QString largeResult(int n)
{
    // The opening takes 6 bytes and the closing 2, hence the n - 2 below. One repetition is 17
    // bytes plus the digits of the current size, so the text comes out between n and a few dozen
    // bytes more, never shorter.
    QByteArray text = "{\"s\":\"";
    // The running size is written into the text, so no two repetitions are equal and swapped or
    // repeated chunks would change the bytes.
    while (text.size() < n - 2)
        text += QStringLiteral("Вибрация-%1").arg(text.size()).toUtf8();
    return QString::fromUtf8(text + "\"}");
}

} // namespace

// Data-driven QtTest class: a slot ending in _data fills the table for the slot of the same name,
// and init() and cleanup() run around each row. The tests go through the public calls of the store
// and use the seams to act in the middle of a read.
class tst_result_local_store_export : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnConnectionWarnings(); }
    // The seams are static and outlive a test. They are reset before the QVERIFY because a failing
    // QVERIFY returns from the function at once.
    void cleanup()
    {
        // The hooks capture locals of the test function by reference, so a hook left in place
        // would touch a dead stack frame during the next row.
        result_local_store_seams::beforeChunk = nullptr;
        result_local_store_seams::statementReads = false;
        QVERIFY(noStoreConnections());
    }

    void filesHoldTheColumnBytes_data();
    void filesHoldTheColumnBytes();
    void streamedReadsEqualChunkStatements_data();
    void streamedReadsEqualChunkStatements();
    void refusals_data();
    void refusals();
    void writersCommitDuringALongExport();
    void removal_data();
    void removal();
    void removalHoldsTheWriteLock();
};

// The columns are QVariant so that a row can tell NULL, QVariant(), from an empty text,
// QVariant("").
void tst_result_local_store_export::filesHoldTheColumnBytes_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QVariant>("debug");

    QTest::newRow("small point result") << "point" << QVariant("{\"rms\":1.5}") << QVariant("{\"log\":[]}");
    // With chunks of 65536 bytes the result is read at offsets 0, 65536 and 131072, and the debug
    // text at 0 and 65536.
    QTest::newRow("three chunks, UTF-8 across the edges")
        << "point" << QVariant(largeResult(150000)) << QVariant(largeResult(70000));
    // The length is an exact multiple of the chunk size, so there is no short last chunk to mark
    // the end. The text is not JSON either: the export has to copy it as bytes.
    QTest::newRow("exactly one chunk")
        << "point" << QVariant(QString(65536, QLatin1Char('a'))) << QVariant("{}");
    // NULL and the empty text of the next row have the same expected outcome: an empty debug.json
    // and the digest of no bytes.
    QTest::newRow("NULL debug") << "point" << QVariant("{\"a\":1}") << QVariant();
    QTest::newRow("empty debug text") << "analizer" << QVariant("{\"a\":1}") << QVariant("");
    QTest::newRow("analyser result") << "analizer" << QVariant(largeResult(100000)) << QVariant("{\"d\":2}");
}

void tst_result_local_store_export::filesHoldTheColumnBytes()
{
    QFETCH(QString, category);
    QFETCH(QVariant, result);
    QFETCH(QVariant, debug);

    database db;
    row_values v;
    v.resultJSON = result;
    v.debugJSON = debug;
    const qint64 id = category == "point" ? db.insertPoint(v) : db.insertAnalizer(v);
    // Records reach the store as JSON text, with numbers as doubles.
    const QJsonObject expected = viaText(db.record(category, id));
    // Guards the test itself: an empty record would make the export fail for a reason that has
    // nothing to do with the row's data.
    QVERIFY(!expected.isEmpty());

    const QString dir = db.folder("jobs/1"); // parents are made too
    QJsonObject snapshot;
    QString error;
    QVERIFY2(result_local_store::exportResult(db.path(), expected, dir, snapshot, error), qPrintable(error));
    QCOMPARE(error, QString());

    // The columns hold text, so the files are expected to hold its UTF-8 form. A NULL debug value
    // turns into an empty array here.
    const QByteArray resultBytes = result.toString().toUtf8();
    const QByteArray debugBytes = debug.toString().toUtf8();
    QCOMPARE(readAll(dir + "/result.json"), resultBytes);
    QCOMPARE(readAll(dir + "/debug.json"), debugBytes);
    // The listing proves what comparing bytes cannot: debug.json exists even when it is empty, and
    // no other visible file lies beside the pair.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"debug.json", "result.json"}));
    QCOMPARE(snapshot["result_sha256"].toString(), sha256(resultBytes));
    QCOMPARE(snapshot["debug_sha256"].toString(), debugBytes.isEmpty() ? emptyDigest : sha256(debugBytes));

    // The snapshot is the listed record plus the two digests. Without them it has to equal a
    // record read again after the export, which also shows that the export left the row's metadata
    // alone.
    QJsonObject withoutDigests = snapshot;
    withoutDigests.remove("result_sha256");
    withoutDigests.remove("debug_sha256");
    QCOMPARE(withoutDigests, db.record(category, id));
}

void tst_result_local_store_export::streamedReadsEqualChunkStatements_data()
{
    QTest::addColumn<QVariant>("result");

    // About 600000 bytes make ten chunks, the last at offset 9 * 65536 = 589824.
    QTest::newRow("text over several lock releases") << QVariant(largeResult(600000));
    QTest::newRow("exactly two chunks") << QVariant(QString(131072, QLatin1Char('b')));
    // 300002 bytes, thus five chunks. The tail has a zero byte and 0xff, which is not valid UTF-8,
    // so a detour through text would damage it. The length 2 is given because the zero byte would
    // otherwise end the literal.
    QTest::newRow("stored as a BLOB") << QVariant(QByteArray(300000, '\x7f') + QByteArray("\0\xff", 2));
}

// The streamed reads give the files and digests that one substring statement
// per chunk gives, also for a value stored as a BLOB.
void tst_result_local_store_export::streamedReadsEqualChunkStatements()
{
    QFETCH(QVariant, result);

    database db;
    row_values v;
    v.resultJSON = result;
    const qint64 id = db.insertPoint(v);
    const QJsonObject expected = db.record("point", id);
    QJsonObject snapshots[2];
    // The bool doubles as array index: the statement reads go to folder s and snapshots[1], the
    // streamed reads to folder b and snapshots[0].
    for (const bool statements : {true, false}) {
        result_local_store_seams::statementReads = statements;
        QString error;
        QVERIFY2(result_local_store::exportResult(db.path(), expected, db.folder(statements ? "s" : "b"),
                                                  snapshots[statements], error),
                 qPrintable(error));
    }
    // A BLOB is compared as it stands, since turning it into a QString would replace the bytes
    // that are not UTF-8.
    const QByteArray bytes =
        result.typeId() == QMetaType::QByteArray ? result.toByteArray() : result.toString().toUtf8();
    QCOMPARE(readAll(db.folder("s/result.json")), bytes);
    QCOMPARE(readAll(db.folder("b/result.json")), bytes);
    QCOMPARE(readAll(db.folder("b/debug.json")), readAll(db.folder("s/debug.json")));
    // Equal snapshots alone could both be wrong. The digest check that follows ties one of them,
    // and so the other, to the inserted bytes.
    QCOMPARE(snapshots[0], snapshots[1]);
    QCOMPARE(snapshots[0]["result_sha256"].toString(), sha256(bytes));
}

// The fault names what refusals() does to the row, the arguments or the cancel flag. The message
// is compared in full, so rewording it in the store means changing it here too.
void tst_result_local_store_export::refusals_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("row changed before the export") << "before"
                                                   << "The local result changed. Refresh the result list.";
    QTest::newRow("result grew during the export") << "grow"
                                                   << "The local result changed during export.";
    QTest::newRow("result shrank during the export") << "shrink"
                                                     << "The local result changed during export.";
    // The exported row itself stays as it was. A commit to another row is still enough to refuse,
    // but with a message that tells the caller to retry and not to refresh.
    QTest::newRow("another row committed during the export")
        << "other"
        << "The local database changed during export. Retry the operation.";
    QTest::newRow("transfer directory is a file") << "file"
                                                  << "Cannot create the result transfer directory.";
    QTest::newRow("row gone") << "gone"
                              << "The local result no longer exists.";
    QTest::newRow("unknown category") << "category"
                                      << "Unknown result category.";
    QTest::newRow("stopped") << "stop"
                             << "Result transfer was stopped.";
}

void tst_result_local_store_export::refusals()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    database db;
    row_values v;
    // Three chunks, so the offset 65536 used by the hook exists and lies in the middle of the
    // read.
    v.resultJSON = largeResult(150000);
    const qint64 id = db.insertPoint(v);
    // The second row is what the "other" fault updates. Without it the statement with resultId<>?
    // would match nothing.
    db.insertPoint({});
    // Taken before the fault is applied, so for "before" and "gone" it describes a row that no
    // longer looks like this or no longer exists.
    QJsonObject expected = db.record("point", id);
    QString dir = db.folder("job");
    std::atomic<bool> cancel{false};

    // Puts off a statement until the export comes to its second chunk. The statement and the id
    // are captured by value because the hook runs after this lambda has returned; db lives until
    // the end of the test.
    const auto during = [&](const QString& statement) {
        result_local_store_seams::beforeChunk = [&db, statement, id](const QString& column, qint64 offset) {
            if (column == "resultJSON" && offset == 65536)
                db.raw->exec(statement, {id});
        };
    };
    // Faults set up through during() strike inside the export, the others take effect here. "grow"
    // appends one space and "shrink" drops the first character, so the length differs by one.
    // "file" points dir at a path that a plain file already occupies.
    if (fault == "before")
        db.raw->exec("UPDATE pointResults SET recordOptions='{\"rate\":51200}' WHERE resultId=?", {id});
    else if (fault == "grow")
        during("UPDATE pointResults SET resultJSON=resultJSON||' ' WHERE resultId=?");
    else if (fault == "shrink")
        during("UPDATE pointResults SET resultJSON=substr(resultJSON,2) WHERE resultId=?");
    else if (fault == "other")
        during("UPDATE pointResults SET tag='changed' WHERE resultId<>?");
    else if (fault == "file")
        QVERIFY(writeFile(dir = db.folder("plain-file"), "x"));
    else if (fault == "gone")
        db.raw->exec("DELETE FROM pointResults WHERE resultId=?", {id});
    else if (fault == "category")
        expected["category"] = "pointResults";
    else if (fault == "stop")
        cancel = true;

    const QStringList before = db.dump();
    // The marker shows that a refused export does not write to its output snapshot, not even to
    // clear it.
    QJsonObject snapshot{{"untouched", true}};
    QString error;
    QVERIFY(!result_local_store::exportResult(db.path(), expected, dir, snapshot, error, &cancel));
    QCOMPARE(error, message);
    QCOMPARE(snapshot, QJsonObject({{"untouched", true}}));
    if (fault == "grow" || fault == "shrink") // the half-read result file never appears
        QVERIFY(!QFile::exists(dir + "/result.json"));
    // The faults that strike during the export change the database after the dump was taken, so
    // the comparison is limited to faults that are complete by then.
    if (fault == "before" || fault == "file" || fault == "category")
        QCOMPARE(db.dump(), before);
}

// A writer on another connection that comes while a large export reads gets
// in before the export ends, and its commit fails the export.
void tst_result_local_store_export::writersCommitDuringALongExport()
{
    database db;
    row_values v;
    // Ten chunks, at offsets 0 to 9 * 65536. The hook needs those at 3 and 8 times 65536, and one
    // chunk still follows the second.
    v.resultJSON = largeResult(600000);
    const qint64 id = db.insertPoint(v);
    const QJsonObject expected = db.record("point", id);
    bool writerOk = false;
    std::unique_ptr<QThread> writer;
    // The writer starts before the fourth chunk and is joined before the ninth. The insert has to
    // commit in between, which it can do only if the export does not hold its read lock from start
    // to end.
    result_local_store_seams::beforeChunk = [&](const QString& column, qint64 offset) {
        if (column != "resultJSON")
            return;
        if (offset == 3 * 65536) {
            // The connection is opened inside the new thread because Qt allows an SQL connection
            // to be used only in the thread that created it.
            writer.reset(QThread::create([&] {
                raw_connection other(db.path());
                writerOk =
                    other.exec("INSERT INTO analizerResults (pointUUID,recordUUID) VALUES ('{a}','{b}')");
            }));
            writer->start();
        } else if (offset == 8 * 65536) {
            // A failing QVERIFY leaves only this lambda and the export goes on, so the state of
            // the writer is checked again after the export.
            QVERIFY(writer->wait(60000));
        }
    };
    QJsonObject snapshot;
    QString error;
    QVERIFY(!result_local_store::exportResult(db.path(), expected, db.folder("job"), snapshot, error));
    QCOMPARE(error, QString("The local database changed during export. Retry the operation."));
    // Has to come before writerOk is read: the flag is a plain bool, and only a finished thread
    // makes the read free of a race.
    QVERIFY(writer && writer->isFinished());
    QVERIFY(writerOk);
    // The refused export did not undo the commit that made it fail.
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM analizerResults").toInt(), 1);
}

// A row gives the statement run between export and removal, and the error expected. An empty
// message means that the removal has to report success.
void tst_result_local_store_export::removal_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");

    const QString preserved = "The local result changed after upload and has been preserved.";
    QTest::newRow("equal to its export") << "" << QString();
    // A row that has vanished already counts as removed, so a removal can be repeated without an
    // error.
    QTest::newRow("gone already") << "gone" << QString();
    // Size and metadata still match the snapshot, so only the digest of the stored bytes can show
    // the change.
    QTest::newRow("result bytes changed, same size")
        << "UPDATE pointResults SET resultJSON='{\"rms\":2.5}' WHERE resultId=?" << preserved;
    QTest::newRow("debug bytes changed, same size")
        << "UPDATE pointResults SET debugJSON='{\"log\":{}}' WHERE resultId=?" << preserved;
    QTest::newRow("metadata changed") << "UPDATE pointResults SET tag='other' WHERE resultId=?" << preserved;
    // An array is valid JSON but no object, so the row cannot be turned into a record to compare,
    // and its own error is expected in place of the one for a changed row.
    QTest::newRow("snapshot no longer decodes")
        << "UPDATE pointResults SET pointOptions='[]' WHERE resultId=?"
        << "A result option snapshot is not a JSON object.";
}

void tst_result_local_store_export::removal()
{
    QFETCH(QString, change);
    QFETCH(QString, message);

    database db;
    const qint64 id = db.insertPoint({});
    // The neighbour must outlive the removal: on success its id is the only one left.
    const qint64 other = db.insertPoint({});
    QJsonObject snapshot;
    QString error;
    // A snapshot that carries the digests comes from an export, so the removal needs this step
    // first.
    QVERIFY(result_local_store::exportResult(db.path(), db.record("point", id), db.folder("job"), snapshot,
                                             error));
    if (change == "gone")
        db.raw->exec("DELETE FROM pointResults WHERE resultId=?", {id});
    else if (!change.isEmpty())
        db.raw->exec(change, {id});

    const QStringList before = db.dump();
    // A text left over from an earlier call: a successful removal has to clear it, as the
    // comparison with the empty message shows.
    error = "stale";
    const bool removed = result_local_store::removeResult(db.path(), viaText(snapshot), error);
    QCOMPARE(error, message);
    QCOMPARE(removed, message.isEmpty());
    const QVariantList ids = db.raw->column("SELECT resultId FROM pointResults ORDER BY resultId");
    if (message.isEmpty())
        QCOMPARE(ids, QVariantList({other}));
    else
        QCOMPARE(db.dump(), before);
}

void tst_result_local_store_export::removalHoldsTheWriteLock()
{
    database db;
    row_values v;
    // Two chunks, at offsets 0 and 65536. The hook waits for the second, when the verification is
    // under way.
    v.resultJSON = largeResult(100000);
    const qint64 id = db.insertPoint(v);
    QJsonObject snapshot;
    QString error;
    // The export runs before the hook is set, so the hook can fire only during the removal.
    QVERIFY(result_local_store::exportResult(db.path(), db.record("point", id), db.folder("job"), snapshot,
                                             error));

    // While the removal verifies the row, a writer on another connection waits.
    std::atomic<bool> writerDone{false};
    bool writerOk = false;
    // Starts as false, so the test also fails if the hook is never reached.
    bool waitedWhileVerifying = false;
    std::unique_ptr<QThread> writer;
    result_local_store_seams::beforeChunk = [&](const QString& column, qint64 offset) {
        // Testing writer as well keeps a second pass over the same offset from starting another
        // thread.
        if (column != "resultJSON" || offset != 65536 || writer)
            return;
        writer.reset(QThread::create([&] {
            raw_connection other(db.path());
            writerOk = other.exec("INSERT INTO analizerResults (pointUUID,recordUUID) VALUES ('{a}','{b}')");
            writerDone = true;
        }));
        writer->start();
        // Gives the insert time to finish if nothing held it back. The done flag still being false
        // afterwards is the sign that it is waiting for the lock.
        QThread::msleep(300);
        waitedWhileVerifying = !writerDone.load();
    };
    QVERIFY(result_local_store::removeResult(db.path(), snapshot, error));
    QCOMPARE(error, QString());
    QVERIFY(writer);
    // The removal has returned and released the lock, so the waiting insert can go through. The
    // join also makes the plain writerOk readable.
    QVERIFY(writer->wait(10000));
    QVERIFY(waitedWhileVerifying);
    QVERIFY(writerOk);
    // Both transactions took effect one after the other: the exported row is gone and the writer's
    // row is there.
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM pointResults").toInt(), 0);
    QCOMPARE(db.raw->scalar("SELECT count(*) FROM analizerResults").toInt(), 1);
}

// Supplies main() with a QCoreApplication and no GUI. The moc include below it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_result_local_store_export)
#include "tst_result_local_store_export.moc"
