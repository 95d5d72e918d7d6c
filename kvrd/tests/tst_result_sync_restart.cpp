// The result sync service in a child process against the results server of
// this process: the queue lock held by a live and by a killed process, kills
// during an upload block, a download and an import, and a queue file that
// cannot be written under a file size limit.
#include "tst_result_sync_support.h"

#include <QProcess>

#include <csignal>

using namespace result_sync_test;

namespace {

// One run of the child; its output lines are collected while the test's
// event loop (and with it the results server) keeps running.
class child_run
{
public:
    // Starts the child at once. Its arguments are the database directory, the server URL and the
    // project and point ids, followed by the tail with the command and its operands. The env
    // entries have the form NAME=value.
    child_run(const sync_fixture& f, const QStringList& tail, const QStringList& env = {})
    {
        // setProcessEnvironment() replaces the whole environment, so the inherited one is taken as
        // the base.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The name ends at the first "=" and the rest is the value, so "A=b=c" sets A to "b=c".
        for (const QString& pair : env)
            environment.insert(pair.section('=', 0, 0), pair.section('=', 1));
        process.setProcessEnvironment(environment);
        // Errors of the child appear in the test's own output, while standard output stays
        // separate for the lines the tests match.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            // A line that has arrived in part stays in the buffer until its end comes, so no half
            // line enters the list.
            while (process.canReadLine())
                lines.append(QString::fromUtf8(process.readLine()).trimmed());
        });
        process.start(QStringLiteral(KVRD_RESULT_SYNC_CHILD),
                      QStringList{f.db.dir.path() + '/', f.project->syncURL, project_uuid, point_uuid} +
                          tail);
    }
    // Ends a child that a failed check left running. The wait happens while the list of lines
    // still exists, since output arriving meanwhile is added to it.
    ~child_run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Looks through all lines collected so far, so a line printed before the call counts too.
    // False means that the time ran out.
    bool saw(const QString& line, int ms = 20000)
    {
        return QTest::qWaitFor([&] { return lines.contains(line); }, ms);
    }
    // Polls the state with the event loop running. A blocking wait would stop the results server
    // of this process, and the child could not finish its requests.
    bool ended(int ms = 30000)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, ms);
    }
    // SIGKILL cannot be caught, so no destructor of the child runs and its files stay as they were
    // at that moment. Call it while the child is running, as processId() is 0 once it has ended.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(ended(5000));
    }
    int count(const QString& line) const { return int(lines.count(line)); }

    QProcess process;
    QStringList lines;
};

// The child gets its record through a file in the fixture's directory, and two runs given the same
// path work on the same result.
QString writeRecord(const sync_fixture& f, const QJsonObject& record)
{
    const QString path = f.db.dir.filePath(QStringLiteral("record.json"));
    result_store_test::writeFile(path, QJsonDocument(record).toJson());
    return path;
}

// queue.json parses as the queue's object whatever the moment of the kill.
void checkQueueFile(const sync_fixture& f)
{
    // Meant for the time between the kill and the next run, while no process is writing the file.
    // It expects exactly one job, which both kill tests queue.
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(result_store_test::readAll(f.queueFile()), &parse);
    QCOMPARE(parse.error, QJsonParseError::NoError);
    QCOMPARE(document.object()["version"].toInt(), 1);
    QCOMPARE(document.object()["project_uuid"].toString(), project_uuid);
    QCOMPARE(document.object()["jobs"].toArray().size(), 1);
}

// Requests whose path ends with `part`.
QList<http_request> requests(const sync_fixture& f, const QByteArray& method, const QString& part)
{
    // The log also holds requests that were never answered and those of earlier children, so the
    // counts cover the whole test.
    QList<http_request> out;
    for (const auto& request : f.peer.log)
        if (request.method == method && QString::fromUtf8(request.path).endsWith(part))
            out.append(request);
    return out;
}

} // namespace

// The service runs in the child and the server here, so the server's state and its log survive a
// kill and can be compared over two runs.
class tst_result_sync_restart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void lockOfAnotherProcess()
    {
        sync_fixture f;
        child_run holder(f, {"hold"});
        // The child must have the lock before the service below tries for it.
        QVERIFY(holder.saw("ready"));
        {
            result_sync_service service(f.project.get(), nullptr);
            service_spies spies(&service);
            QVERIFY(QTest::qWaitFor([&] { return !spies.failed.isEmpty(); }, 5000));
            QCOMPARE(spies.lastFailure(),
                     QStringLiteral("Results synchronization is unavailable: check the server "
                                    "URL, project directory and another open manager."));
        }
        holder.kill(); // its lock stays on disk, left by a dead process
        // Shows that the lock file was really left behind. Without it the next service would meet
        // no lock, and the check would prove nothing.
        QVERIFY(QFileInfo::exists(f.queueDir() + "/queue.lock"));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        QTest::qWait(20);
        QVERIFY(spies.failed.isEmpty());
        // An accepted job shows that the service has taken over the lock, beyond just not
        // complaining.
        service.enqueueDeleteLocal(f.addLocal());
        QCOMPARE(spies.lastQueue().size(), 1);
    }

    // Killed while the server holds a block it has not answered: the next run
    // continues from the server's offsets and removes the local row once.
    void killDuringUploadBlock()
    {
        sync_fixture f;
        const QJsonObject local = f.addLocal();
        // Both texts are read now because a completed upload removes the row they come from.
        const QByteArray resultBytes = f.db.raw->scalar("SELECT resultJSON FROM pointResults").toByteArray();
        const QByteArray debugBytes = f.db.raw->scalar("SELECT debugJSON FROM pointResults").toByteArray();
        // Only the blocks are held, so the requests that open the upload are answered and the kill
        // falls in the transfer itself.
        f.peer.tweak = [](const http_request& request, http_response& response, int) {
            if (request.method == "PUT")
                response.stallAfter = 0;
        };
        const QString record = writeRecord(f, local);
        {
            child_run first(f, {"upload", record});
            // Once the request is in the log the server has the block, while the child still waits
            // for the answer.
            QVERIFY(QTest::qWaitFor([&] { return !requests(f, "PUT", "/result").isEmpty(); }, 20000));
            first.kill();
            QCOMPARE(first.count("local changed"), 0);
        }
        checkQueueFile(f);
        QCOMPARE(f.localCount(), 1);
        f.peer.tweak = nullptr;
        child_run second(f, {"upload", record});
        QVERIFY(second.ended());
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(second.count("local changed"), 1);
        QCOMPARE(f.localCount(), 0);
        // The single request is the one of the killed child. A second one would mean that the new
        // run ignored the offset the server reported.
        QCOMPARE(requests(f, "PUT", "/result").size(), 1); // the held block was not sent again
        QCOMPARE(requests(f, "PUT", "/debug").size(), 1);
        // One upload on the server means that the second run continued the first instead of
        // opening another.
        QCOMPARE(f.server.transfer.uploads.size(), 1);
        const auto& upload = f.server.transfer.uploads.first();
        QCOMPARE(upload.result, resultBytes);
        QCOMPARE(upload.debug, debugBytes);
        QCOMPARE(upload.state, QStringLiteral("COMMITTED"));
        const QJsonArray jobs = readJson(f.queueFile())["jobs"].toArray();
        QCOMPARE(jobs[0]["state"].toString(), QStringLiteral("completed"));
    }

    void killDuringDownload_data()
    {
        QTest::addColumn<bool>("duringImport");
        QTest::newRow("transfer") << false;
        QTest::newRow("import") << true;
    }
    void killDuringDownload()
    {
        QFETCH(bool, duringImport);
        sync_fixture f;
        QJsonObject local = f.addLocal();
        // The row was needed for its metadata only. Now the result exists on the server alone, as
        // before a download.
        QVERIFY(f.db.raw->exec("DELETE FROM pointResults", {}));
        // Hex digits can stand in a JSON string without escaping, so the stored text can be
        // compared byte for byte later.
        const QByteArray resultBytes = kvrd_test::pattern(3000, 'r').toHex();
        const QJsonObject remote = f.server.add(local, "{\"data\":\"" + resultBytes + "\"}", "{\"log\":[]}");
        if (!duringImport) {
            // The body is 6011 bytes long. In pieces of 64 bytes with 40 ms between them it takes
            // more than three seconds, so a kill about 300 ms after the request falls inside the
            // transfer.
            f.peer.tweak = [](const http_request& request, http_response& response, int) {
                if (request.path.endsWith("/result")) {
                    response.dripBytes = 64;
                    response.dripMs = 40;
                }
            };
        }
        const QString record = writeRecord(f, remote);
        const QStringList env = duringImport ? QStringList{"KVRD_CHILD_SLOW_CHUNK=1"} : QStringList{};
        {
            child_run first(f, {"download", record}, env);
            if (duringImport) {
                // The slowed child reports a chunk, which places the kill within the import and
                // not before it.
                QVERIFY(first.saw("chunk"));
            } else {
                QVERIFY(QTest::qWaitFor([&] { return !requests(f, "GET", "/result").isEmpty(); }, 20000));
                QTest::qWait(300);
            }
            first.kill();
            QCOMPARE(first.count("local changed"), 0);
        }
        checkQueueFile(f);
        // A download or import cut short must not leave a row, as a partial result would look like
        // a whole one.
        QCOMPARE(f.localCount(), 0);
        f.peer.tweak = nullptr;
        // Started without the slowing variable and with the held answers lifted, so this run can
        // go to its end.
        child_run second(f, {"download", record});
        QVERIFY(second.ended());
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(second.count("local changed"), 1);
        QCOMPARE(f.localCount(), 1);
        QCOMPARE(f.db.raw->scalar("SELECT resultJSON FROM pointResults").toByteArray(),
                 "{\"data\":\"" + resultBytes + "\"}");
        QVERIFY(f.server.records.isEmpty()); // deleted after the import
    }

    // A queue file that cannot be written stops everything; the last good
    // file stays as it was.
    void queueSaveFailsUnderFileSizeLimit()
    {
        // The first service writes a good queue file with one job and is then destroyed, which
        // frees the lock for the child.
        sync_fixture f;
        {
            result_sync_service service(f.project.get(), nullptr);
            service.enqueueDeleteLocal(f.addLocal());
        }
        const QByteArray before = result_store_test::readAll(f.queueFile());
        QVERIFY(!before.isEmpty());
        // The limit lies 200 bytes above the good file: with 500 bytes it would be 700, so the
        // queue can still be written at its present size but not once it has grown by more than
        // that.
        child_run child(f, {"fsize", QString::number(before.size() + 200)});
        QVERIFY(child.ended());
        // The failure is reported once, not again for each later attempt.
        QCOMPARE(child.lines.filter("failed: ").size(), 1);
        QCOMPARE(
            child.lines.filter("failed: ").first(),
            QStringLiteral("failed: Cannot save the results transfer queue. Transfers have been stopped."));
        QVERIFY(child.lines.contains("running: 0"));
        QCOMPARE(result_store_test::readAll(f.queueFile()), before);
        // Neither the lock nor a partly written copy may stay beside the queue file.
        QCOMPARE(QDir(f.queueDir()).entryList(QDir::Files), QStringList({"queue.json"}));
        // The queued deletion must not have run, since its progress could not be saved.
        QCOMPARE(f.localCount(), 1);
    }
};

// The event loop this sets up drives the results server and the output of the children alike.
QTEST_GUILESS_MAIN(tst_result_sync_restart)
#include "tst_result_sync_restart.moc"
