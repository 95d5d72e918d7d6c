// The recording transfers of the sync request against the scripted fake
// server: the multipart upload and its refusals, the verified download and
// the plain download, each leaving an existing recording untouched unless a
// whole accepted answer replaces it.

#include "sync_task_test_support.h"

#include <kvrd/storage/local_storage.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using kvrd::data::sync::sync_task;
using kvrd_test::delivery_peer;
using sync_task_test::recorder;

namespace {

// Repeats the 23 letters from seed on, 'a' to 'w' by default: index 22 gives 'w', index 23 gives
// 'a' again. As 23 shares no factor with a power of two, a block put 4096 bytes off shows up as a
// shift of two letters. The bytes stay ASCII, so they pass unchanged through the QString bodies of
// the scripted answers.
QByteArray bytesOf(int size, char seed = 'a')
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i % 23);
    return out;
}

// True only if the whole content was accepted. The result of mkpath is not checked, because a
// folder that could not be made shows up as a failed open. An existing file is cut to zero first,
// so no old tail can remain.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as "<missing>" rather than as empty, so a deleted target
// differs both from "previous" and from a target truncated to nothing.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test calls init() before each data row, not just once per slot, so every row starts with an
// empty folder for point 0. peer and f are built once and shared by all the tests.
class tst_sync_transfers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void upload();
    void uploadRefused_data();
    void uploadRefused();
    void uploadFileNameEncoded();
    void verifiedRefusedBeforeSending_data();
    void verifiedRefusedBeforeSending();
    void verifiedDownload_data();
    void verifiedDownload();
    void verifiedCancel();
    void plainTargetRefused_data();
    void plainTargetRefused();
    void plainDownloadKeepsTarget_data();
    void plainDownloadKeepsTarget();
    void plainCancelKeepsTarget();
    void fullDiskKeepsTarget_data();
    void fullDiskKeepsTarget();

private:
    // Hands the task back unstarted, so that a test can connect handlers and a recorder before the
    // first signal, or keep the pointer to cancel it midway. No test deletes the task: they wait
    // for its deletion through the recorder.
    sync_task* make(sync_task::taskType type, const QJsonObject& options)
    {
        auto* task = new sync_task(type, f->container.get(), nullptr);
        task->options = options;
        return task;
    }
    // For tests that need no hold on the running task. The recorder is attached before start(), so
    // even a refusal raised inside start() is recorded. A task that doesn't end only gives a
    // warning here; the test itself fails on the outcomes it then compares.
    std::unique_ptr<recorder> run(sync_task::taskType type, const QJsonObject& options)
    {
        auto* task = make(type, options);
        auto rec = std::make_unique<recorder>(task);
        task->start();
        if (!rec->waitDeleted(*peer))
            qWarning("the request did not end");
        return rec;
    }
    // A download's one-shot answer for "src.wav", given twice: Qt sends a GET
    // again when a kept-alive connection closes before the answer's status
    // line, and a second sending must meet the same answer, not the 404 of
    // the server's model (a loaded run met that once).
    bool scriptDownload(const QJsonObject& answer)
    {
        return peer->script(QStringLiteral("src.wav"), QJsonArray{answer, answer});
    }
    // The outcomes and the server's request log, for a failure message.
    QString seen(const QStringList& outcomes)
    {
        return outcomes.join(QLatin1Char(',')) + QStringLiteral(" | requests: ") +
               peer->endpoints().join(QLatin1Char(','));
    }
    // The files of point 0's folder, temporary files included.
    QStringList folderEntries() const
    {
        // Hidden and System are asked for because a temporary file may have a dot name, which a
        // plain listing would skip. Subfolders are left out, and sorting by name makes the list
        // comparable with a literal one.
        return QDir(f->pointFolder(0)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    std::unique_ptr<delivery_peer> peer;
    // Built from *peer, so it is declared after it: members are destroyed in reverse order, and
    // the fixture goes while its server still exists.
    std::unique_ptr<sync_task_test::fixture> f;
};

void tst_sync_transfers::initTestCase()
{
    // Keeps a proxy set up on the test machine from standing between the requests and the scripted
    // server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
    f = std::make_unique<sync_task_test::fixture>(*peer);
    QVERIFY(f->project()->localStorage->_ensureMigrationQueue());
}

void tst_sync_transfers::cleanupTestCase()
{
    // The fixture is released here, with the server still alive; peer itself lasts until the test
    // object is destroyed.
    f.reset();
}

void tst_sync_transfers::init()
{
    // The tests read the request log from index 0 or expect it to be empty, so entries of an
    // earlier row would spoil them.
    QVERIFY(peer->forget());
    // Only the point's own folder is emptied. Files that tests write beside it through "../" stay,
    // which is why those tests write them anew in each row.
    QDir(f->pointFolder(0)).removeRecursively();
    QVERIFY(QDir().mkpath(f->pointFolder(0)));
}

void tst_sync_transfers::upload()
{
    // 3145745 bytes: large enough to go out in many pieces, and the odd 17 make the last piece a
    // partial one, so a lost or padded tail would change the size and the hash.
    const QByteArray bytes = bytesOf(3 * 1024 * 1024 + 17);
    QVERIFY(writeBytes(f->pointFolder(0) + "rec.wav", bytes));
    QVERIFY(peer->script(
        "uploadRecord",
        QJsonObject{{"status", 200}, {"json", QJsonObject{{"success", true}, {"error", false}}}}));
    const auto rec = run(
        sync_task::UPLOAD_RECORD,
        {{"point_uuid", f->point(0)}, {"record_uuid", "{r}"}, {"file_name", "rec.wav"}, {"link", "a1b2.c"}});
    QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});

    const QJsonObject request = peer->requests().value(0);
    QCOMPARE(request.value("method").toString(), "POST");
    // The link option, not the record's uuid or the file name, forms the last part of the path.
    QCOMPARE(request.value("path").toString(), "/api/sync/uploadRecord/a1b2.c");
    QVERIFY(request.value("content_type").toString().startsWith("multipart/form-data; boundary="));
    const QJsonArray parts = request.value("parts").toArray();
    // The form carries the file alone; the other options must not appear as fields.
    QCOMPARE(parts.size(), 1);
    const QJsonObject part = parts.first().toObject();
    QCOMPARE(part.value("headers").toObject().value("content-disposition").toString(),
             "form-data; name=\"file\"; filename=\"rec.wav\"");
    QCOMPARE(part.value("size").toInt(), bytes.size());
    QCOMPARE(part.value("sha256").toString(),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());

    // Progress: never 0, growing, each the bytes sent so far.
    qint64 last = 0;
    for (const QJsonObject& e : rec->events) {
        if (!e.contains("sentTotal"))
            continue;
        const qint64 sent = qint64(e.value("sentTotal").toDouble());
        QVERIFY(sent > 0);
        // Equal totals in a row are allowed, a falling one is not.
        QVERIFY(sent >= last);
        last = sent;
    }
    // At least, not exactly: the total may also count the boundary lines and part headers around
    // the file.
    QVERIFY(last >= bytes.size());
    // The position matters too: the second recorded event has to carry the timeout, and for a
    // transfer of this kind it is the unlimited value.
    QCOMPARE(rec->events.at(1).value("timeoutMs").toInt(), sync_task::transferUnlimitedMs);
    QCOMPARE(readBytes(f->pointFolder(0) + "rec.wav"), bytes); // only read
}

void tst_sync_transfers::uploadRefused_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("fileName");
    // A placeholder that the test function swaps for the fixture's real point uuid. The random
    // uuid of the first row belongs to no point.
    const QString p0 = "P0";
    QTest::newRow("point missing") << QUuid::createUuid().toString() << "rec.wav";
    QTest::newRow("file missing") << p0 << "none.wav";
    QTest::newRow("parent path") << p0 << "../outside.wav";
    QTest::newRow("sub path") << p0 << "sub/rec.wav";
    QTest::newRow("empty") << p0 << "";
}

void tst_sync_transfers::uploadRefused()
{
    QFETCH(QString, point);
    QFETCH(QString, fileName);
    if (point == "P0")
        point = f->point(0);
    // Every name would find a file if the path were followed.
    QVERIFY(writeBytes(f->pointFolder(0) + "rec.wav", "x"));
    // Exists on purpose, so that the "parent path" row can't be refused merely because there is
    // nothing to open.
    QVERIFY(writeBytes(f->pointFolder(0) + "../outside.wav", "secret"));
    QVERIFY(writeBytes(f->pointFolder(0) + "sub/rec.wav", "x"));
    const auto rec = run(sync_task::UPLOAD_RECORD,
                         {{"point_uuid", point}, {"record_uuid", "{r}"}, {"file_name", fileName}});
    // A local refusal gives taskFailed alone, with no requestFailed or serverFailed beside it.
    QCOMPARE(rec->outcomes(), QStringList{"taskFailed"});
    // Runs the event loop a little longer, so that a request sent late would still reach the log
    // before it is counted.
    QTest::qWait(50);
    QCOMPARE(peer->requests().size(), 0);
}

void tst_sync_transfers::uploadFileNameEncoded()
{
    // A raw quote would end the filename parameter early, and a raw CR LF would start a new header
    // line. The three are expected as %22, %0D and %0A, while the Cyrillic letters go out as plain
    // UTF-8 bytes.
    const QString name = QStringLiteral("a\"b\r\nЗапись.wav");
    QVERIFY(writeBytes(f->pointFolder(0) + name, "RIFF"));
    QVERIFY(peer->script(
        "uploadRecord",
        QJsonObject{{"status", 200}, {"json", QJsonObject{{"success", true}, {"error", false}}}}));
    const auto rec =
        run(sync_task::UPLOAD_RECORD,
            {{"point_uuid", f->point(0)}, {"record_uuid", "{r}"}, {"file_name", name}, {"link", "k"}});
    QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});
    const QJsonObject part = peer->requests().value(0).value("parts").toArray().first().toObject();
    // The four bytes of "RIFF": the odd name was opened on disk as it stands, and only its form in
    // the header is encoded.
    QCOMPARE(part.value("size").toInt(), 4);
    // The server's parser reads headers as Latin-1: compare the UTF-8 bytes.
    QCOMPARE(part.value("headers").toObject().value("content-disposition").toString().toLatin1(),
             QByteArray("form-data; name=\"file\"; filename=\"a%22b%0D%0A") +
                 QStringLiteral("Запись").toUtf8() + ".wav\"");
}

// Each row breaks one thing and keeps the rest valid. The expected size has to be a positive JSON
// number: 0 is refused, and so is the text "4", though it reads as a number.
void tst_sync_transfers::verifiedRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QJsonValue>("expectedSize");
    QTest::addColumn<bool>("pointKnown");
    QTest::newRow("slash") << "a/b" << QJsonValue(4) << true;
    QTest::newRow("backslash") << "a\\b" << QJsonValue(4) << true;
    QTest::newRow("dot dot") << ".." << QJsonValue(4) << true;
    QTest::newRow("empty") << "" << QJsonValue(4) << true;
    QTest::newRow("size 0") << "r.wav" << QJsonValue(0) << true;
    QTest::newRow("size as text") << "r.wav" << QJsonValue("4") << true;
    QTest::newRow("point missing") << "r.wav" << QJsonValue(4) << false;
}

void tst_sync_transfers::verifiedRefusedBeforeSending()
{
    QFETCH(QString, target);
    QFETCH(QJsonValue, expectedSize);
    QFETCH(bool, pointKnown);
    const auto rec = run(sync_task::DOWNLOAD_RECORD,
                         {{"point_uuid", pointKnown ? f->point(0) : QUuid::createUuid().toString()},
                          {"verifiedDownload", true},
                          {"source", "r.wav"},
                          {"target", target},
                          {"expectedSize", expectedSize}});
    QCOMPARE(rec->outcomes(), QStringList{"serverFailed"});
    // The whole object is compared, so an added or missing key fails too. Both codes are 0 because
    // no request was made, and retryable is false since the same options would be refused again.
    // One message serves every row, the unknown point included.
    QCOMPARE(rec->named("error").value(0),
             QJsonObject({{"event", "error"},
                          {"message", "Invalid download destination or expected file size."},
                          {"retryable", false},
                          {"httpStatus", 0},
                          {"networkError", 0}}));
    QTest::qWait(50);
    QCOMPARE(peer->requests().size(), 0);
}

// The test always expects 5000 bytes, so the bodies of 5001 and 4999 sit just either side. A wrong
// size is final, while an HTTP 503 or a broken connection may be retried. The 503 body has the
// right length, which shows that the status counts before the size. Messages ending in ": " are
// only prefixes, as the network error text follows.
void tst_sync_transfers::verifiedDownload_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::addColumn<bool>("retryable");
    const QString body = QString::fromLatin1(bytesOf(5000));
    QTest::newRow("exact") << QJsonObject{{"status", 200}, {"body", body}} << "" << false;
    QTest::newRow("one byte more") << QJsonObject{{"status", 200}, {"body", body + "x"}}
                                   << "The downloaded file exceeds its expected size." << false;
    QTest::newRow("fewer") << QJsonObject{{"status", 200}, {"body", body.left(4999)}}
                           << "The downloaded file size does not match the expected size." << false;
    QTest::newRow("503") << QJsonObject{{"status", 503}, {"body", body}}
                         << "Download failed (HTTP 503): " << true;
    // The status line had already arrived when the connection broke, so the message says HTTP 200
    // although the download failed.
    QTest::newRow("dropped mid-body") << QJsonObject{{"status", 200}, {"body", body}, {"drop_after", 1000}}
                                      << "Download failed (HTTP 200): " << true;
}

void tst_sync_transfers::verifiedDownload()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, message);
    QFETCH(bool, retryable);
    const QString target = f->pointFolder(0) + "r.wav";
    // Old content of 8 bytes, unlike any scripted body, tells apart a target that was kept,
    // replaced or partly overwritten.
    QVERIFY(writeBytes(target, "previous"));
    QVERIFY(scriptDownload(answer));
    const auto rec = run(sync_task::DOWNLOAD_RECORD, {{"point_uuid", f->point(0)},
                                                      {"verifiedDownload", true},
                                                      {"source", "src.wav"},
                                                      {"target", "r.wav"},
                                                      {"expectedSize", 5000}});
    QCOMPARE(peer->requests().value(0).value("path").toString(), "/api/sync/records/src.wav");
    // Checked before the branch, so it holds for accepted and failed downloads alike.
    QCOMPARE(folderEntries(), QStringList{"r.wav"}); // no temporary file left
    if (message.isEmpty()) {
        QCOMPARE(rec->outcomes(), QStringList{"taskFinished"});
        QCOMPARE(readBytes(target), bytesOf(5000));
        QCOMPARE(rec->events.last().value("event").toString(), "requestFinished");
        return;
    }
    // A verified download reports its failure as serverFailed alone; the plain one puts a
    // requestFailed before it.
    QCOMPARE(rec->outcomes(), QStringList{"serverFailed"});
    QCOMPARE(readBytes(target), QByteArray("previous"));
    const QJsonObject error = rec->named("error").value(0);
    QVERIFY2(error.value("message").toString().startsWith(message),
             qPrintable(error.value("message").toString()));
    QCOMPARE(error.value("retryable").toBool(), retryable);
}

// Cancels a verified download once data has begun to arrive, when a partial file may already
// exist. make() is used instead of run() because the task pointer is needed while the request is
// under way.
void tst_sync_transfers::verifiedCancel()
{
    const QString target = f->pointFolder(0) + "r.wav";
    QVERIFY(writeBytes(target, "previous"));
    QVERIFY(scriptDownload(QJsonObject{{"status", 200}, {"body", QString(400, 'x')}, {"drip_ms", 5}}));
    auto* task = make(sync_task::DOWNLOAD_RECORD, {{"point_uuid", f->point(0)},
                                                   {"verifiedDownload", true},
                                                   {"source", "src.wav"},
                                                   {"target", "r.wav"},
                                                   {"expectedSize", 400}});
    recorder rec(task);
    task->start();
    // Waits for the first report of received bytes; cancelling sooner would only test a request
    // that had not yet delivered anything.
    QVERIFY(peer->pump([&] { return rec.seen.contains("monitoring receivedTotal"); }, 10000));
    task->cancel();
    QVERIFY(rec.waitDeleted(*peer));
    // Cancelling ends in taskFailed alone, not in the serverFailed of a failed answer.
    QCOMPARE(rec.outcomes(), QStringList{"taskFailed"});
    QCOMPARE(readBytes(target), QByteArray("previous"));
    QCOMPARE(folderEntries(), QStringList{"r.wav"});
}

void tst_sync_transfers::plainTargetRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("dot dot") << "..";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("parent") << "../r.wav";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("empty") << "";
}

// Without the verifiedDownload option the task takes the plain path, where a bad target ends in
// taskFailed instead of the serverFailed of the verified one.
void tst_sync_transfers::plainTargetRefused()
{
    QFETCH(QString, target);
    QVERIFY(writeBytes(f->pointFolder(0) + "../r.wav", "outside"));
    // With the folder "a" in place, "a/b" would be a writable path, so the refusal can't come from
    // a missing folder. The folder itself doesn't show in folderEntries(), which lists files only.
    QVERIFY(QDir().mkpath(f->pointFolder(0) + "a"));
    const auto rec = run(sync_task::DOWNLOAD_RECORD,
                         {{"point_uuid", f->point(0)}, {"source", "src.wav"}, {"target", target}});
    QCOMPARE(rec->outcomes(), QStringList{"taskFailed"});
    QCOMPARE(readBytes(f->pointFolder(0) + "../r.wav"), QByteArray("outside"));
    QCOMPARE(folderEntries(), QStringList());
}

// The outcome is the signal name, followed for failures by the error code. A code in the server's
// JSON is passed on, as BUSY is; a body without one, or a connection lost midway, gives the
// general SYNC_REQUEST_FAILED.
void tst_sync_transfers::plainDownloadKeepsTarget_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("outcome");
    const QString body = QString::fromLatin1(bytesOf(3000));
    QTest::newRow("good download replaces") << QJsonObject{{"status", 200}, {"body", body}} << "taskFinished";
    QTest::newRow("503 body not written")
        << QJsonObject{{"status", 503}, {"json", QJsonObject{{"code", "BUSY"}, {"message", "later"}}}}
        << "requestFailed BUSY";
    QTest::newRow("404") << QJsonObject{{"status", 404}, {"body", body}}
                         << "requestFailed SYNC_REQUEST_FAILED";
    QTest::newRow("dropped mid-body") << QJsonObject{{"status", 200}, {"body", body}, {"drop_after", 1000}}
                                      << "requestFailed SYNC_REQUEST_FAILED";
}

void tst_sync_transfers::plainDownloadKeepsTarget()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, outcome);
    const QString target = f->pointFolder(0) + "r.wav";
    QVERIFY(writeBytes(target, "previous"));
    QVERIFY(scriptDownload(answer));
    QByteArray seenInHandler;
    auto* task = make(sync_task::DOWNLOAD_RECORD,
                      {{"point_uuid", f->point(0)}, {"source", "src.wav"}, {"target", "r.wav"}});
    // Reads the target from inside the signal, since a look after the task's end could not tell
    // whether the file was in place when listeners were told.
    QObject::connect(task, &sync_task::taskFinished, [&] { seenInHandler = readBytes(target); });
    recorder rec(task);
    task->start();
    QVERIFY(rec.waitDeleted(*peer));
    // Only the first outcome is compared here; value(0) gives an empty string if nothing was
    // recorded, so that case fails with the request log instead of stopping on a bad index.
    QVERIFY2(rec.outcomes().value(0) == outcome, qPrintable(seen(rec.outcomes())));
    QCOMPARE(folderEntries(), QStringList{"r.wav"});
    if (outcome == "taskFinished") {
        QCOMPARE(readBytes(target), bytesOf(3000));
        QCOMPARE(seenInHandler, bytesOf(3000)); // committed before the handlers run
    } else {
        // The plain path reports a failed request twice, in this order: requestFailed with its
        // code, then serverFailed.
        QCOMPARE(rec.outcomes().value(1), "serverFailed");
        QCOMPARE(readBytes(target), QByteArray("previous"));
    }
}

// The plain counterpart of verifiedCancel: the same slow answer and the same moment of cancelling,
// with no expected size given.
void tst_sync_transfers::plainCancelKeepsTarget()
{
    const QString target = f->pointFolder(0) + "r.wav";
    QVERIFY(writeBytes(target, "previous"));
    QVERIFY(scriptDownload(QJsonObject{{"status", 200}, {"body", QString(400, 'x')}, {"drip_ms", 5}}));
    auto* task = make(sync_task::DOWNLOAD_RECORD,
                      {{"point_uuid", f->point(0)}, {"source", "src.wav"}, {"target", "r.wav"}});
    recorder rec(task);
    task->start();
    QVERIFY(peer->pump([&] { return rec.seen.contains("monitoring receivedTotal"); }, 10000));
    task->cancel();
    QVERIFY(rec.waitDeleted(*peer));
    QCOMPARE(rec.outcomes(), QStringList{"taskFailed"});
    QCOMPARE(readBytes(target), QByteArray("previous"));
    QCOMPARE(folderEntries(), QStringList{"r.wav"});
}

void tst_sync_transfers::fullDiskKeepsTarget_data()
{
    QTest::addColumn<bool>("verified");
    QTest::newRow("plain") << false;
    QTest::newRow("verified") << true;
}

void tst_sync_transfers::fullDiskKeepsTarget()
{
    // A file size limit stands in for a full disk: writes beyond it fail
    // with EFBIG once SIGXFSZ is ignored. Restored before any check.
    QFETCH(bool, verified);
    const QString target = f->pointFolder(0) + "r.wav";
    QVERIFY(writeBytes(target, "previous"));
    // 200000 bytes against a limit of 4096, so the body can't fit and the failure is certain,
    // while the 8 bytes of "previous" were written before the limit applied.
    QVERIFY(scriptDownload(QJsonObject{{"status", 200}, {"body", QString::fromLatin1(bytesOf(200000))}}));
    auto* task = make(sync_task::DOWNLOAD_RECORD, {{"point_uuid", f->point(0)},
                                                   {"verifiedDownload", verified},
                                                   {"source", "src.wav"},
                                                   {"target", "r.wav"},
                                                   {"expectedSize", 200000}});
    recorder rec(task);
    // Has to come before the limit is lowered: by default SIGXFSZ ends the process, and the test
    // program would die instead of seeing a failed write.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process can raise the
    // soft limit again without special rights.
    limited.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    task->start();
    // Kept in a variable because a failing QVERIFY returns at once, which would leave the limit in
    // force for the whole process, and so for whatever it writes afterwards.
    const bool ended = rec.waitDeleted(*peer);
    // The limit is lifted before the handler comes back, so there is no moment when a large write
    // could meet the default action of the signal.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(ended);

    QCOMPARE(readBytes(target), QByteArray("previous"));
    QCOMPARE(folderEntries(), QStringList{"r.wav"});
    if (verified) {
        QCOMPARE(rec.outcomes(), QStringList{"serverFailed"});
        const QJsonObject error = rec.named("error").value(0);
        const QString message = error.value("message").toString();
        // Writes are buffered, so the error may appear while data is being written or only when
        // the file is saved; either message is right.
        QVERIFY2(message.startsWith("Unable to write the downloaded file: ") ||
                     message.startsWith("Unable to save the downloaded file: "),
                 qPrintable(message));
        // A local write error is not offered for a retry, unlike the 503 and the dropped
        // connection of verifiedDownload.
        QCOMPARE(error.value("retryable").toBool(), false);
    } else {
        // The code names a local write failure, which keeps it apart from SYNC_REQUEST_FAILED
        // although the serverFailed that follows is the same.
        QCOMPARE(rec.outcomes(), QStringList({"requestFailed LOCAL_FILE_WRITE_FAILED", "serverFailed"}));
        QVERIFY2(rec.message.startsWith("Unable to write the downloaded file: "), qPrintable(rec.message));
    }
}

// Gives the tests a QCoreApplication, enough for the event loop that networking needs, without a
// display. The moc include below is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_GUILESS_MAIN(tst_sync_transfers)
#include "tst_sync_transfers.moc"
