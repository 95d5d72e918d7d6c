// The transfer queue of the result sync service: the lock, the queue file and
// its refusals, compaction and the metadata budget, the processing loop, the
// worker thread under stop and destruction, and discard.
#include "tst_result_sync_support.h"

#include "../data/sync/result_local_store_seams.h"

#include <QSemaphore>

#include <thread>

using namespace result_sync_test;
using kvrd::data::sync::result_local_store_seams;

namespace {

// The tests expect this one text both for a lock held by another service and for a refused queue
// file, so a test comparing it has to rule out the other cause through its setup.
const QString unavailable = QStringLiteral("Results synchronization is unavailable: check the server URL, "
                                           "project directory and another open manager.");

// Builds a saved job with a new id per call. Stage and message are derived from the state ("Stage
// of running", "note running"), so a test can tell whether loading changed the state alone or the
// other two with it.
QJsonObject jobRecord(const QString& state, const QString& server, const QString& direction = "delete_remote",
                      const QJsonObject& metadata = {})
{
    return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"server", server},
                       {"direction", direction},
                       {"metadata", metadata},
                       {"remove", false},
                       {"state", state},
                       {"stage", "Stage of " + state},
                       {"message", "note " + state}};
}

// Version and project id are JSON values, not an int and a string, so that a row can pass the
// wrong type, such as the text "1". The compact form matters: savedStatesLoadPaused compares these
// bytes with the file the service wrote.
QByteArray queueText(const QJsonArray& jobs, const QJsonValue& version = 1,
                     const QJsonValue& uuid = project_uuid)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"project_uuid", uuid}, {"jobs", jobs}})
        .toJson(QJsonDocument::Compact);
}

// Call this before constructing the service, which reads the queue file as it starts.
void writeQueue(const sync_fixture& f, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(f.queueDir()));
    QVERIFY(result_store_test::writeFile(f.queueFile(), text));
}

// A remote deletion of a result that exists nowhere: its request is what the
// test holds open or lets fail.
QJsonObject remoteIdentity()
{
    // Both ids are new on each call, so the 256 jobs of compactionAndFullQueue are all different
    // operations.
    return {{"result_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"content_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
}

} // namespace

// Each test builds its own fixture before its service, so that the service is destroyed first and
// the project and the peer outlive it. The state that crosses tests is the static chunk hook,
// which cleanup() resets.
class tst_result_sync_queue : public QObject
{
    Q_OBJECT

private slots:
    // Requests to the local test server must go out directly, whatever proxy the application would
    // otherwise use.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void init() { result_store_test::failOnConnectionWarnings(); }
    // The hook captures locals of a test by reference. It is cleared here rather than at the end
    // of the test because a failed QVERIFY returns early and would leave it pointing at dead
    // objects.
    void cleanup() { result_local_store_seams::beforeChunk = nullptr; }

    void lockIsHeldForTheServiceLife()
    {
        sync_fixture f;
        auto first = std::make_unique<result_sync_service>(f.project.get(), nullptr);
        service_spies one(first.get());
        auto second = std::make_unique<result_sync_service>(f.project.get(), nullptr);
        service_spies two(second.get());
        // The third argument makes a counts-only service, which can therefore live beside the
        // holder of the lock.
        result_sync_service counts(f.project.get(), nullptr, true);
        service_spies three(&counts);
        QVERIFY(two.failed.isEmpty()); // announced after the constructor returned
        QVERIFY(QTest::qWaitFor([&] { return !two.failed.isEmpty(); }, 5000));
        QCOMPARE(two.lastFailure(), unavailable);

        // Without the lock both calls must be ignored. Neither may announce a queue, or this
        // service would present a list it cannot save.
        second->enqueueDeleteRemote(remoteIdentity());
        second->resume();
        QVERIFY(two.queue.isEmpty());
        first->enqueueDeleteRemote(remoteIdentity());
        QCOMPARE(one.lastQueue().size(), 1);
        QVERIFY(one.failed.isEmpty());

        // The counts-only service takes no lock and still counts.
        counts.refreshCounts();
        // Counting must work although another service of the same project holds the lock at this
        // moment.
        QVERIFY(three.idle());
        QVERIFY(three.failed.isEmpty());
        QVERIFY(f.project->property("kvrdResultCounts").toJsonObject().value("both_known").toBool());

        // Destruction releases the lock for the next manager.
        first.reset();
        second.reset();
        result_sync_service third(f.project.get(), nullptr);
        service_spies four(&third);
        // A refusal is announced from the event loop, so the loop has to run before an empty list
        // of failures means anything.
        QTest::qWait(20);
        QVERIFY(four.failed.isEmpty());
    }

    // Covers the form of the URL alone. The test never calls resume(), so the hosts named here
    // need not exist.
    void invalidServerUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        QTest::newRow("trailing slash") << "http://127.0.0.1:9/api/" << true;
        QTest::newRow("https") << "https://results.example/api" << true;
        QTest::newRow("ftp") << "ftp://results.example/api" << false;
        QTest::newRow("user") << "http://me@results.example/api" << false;
        QTest::newRow("query") << "http://results.example/api?x=1" << false;
        QTest::newRow("fragment") << "http://results.example/api#top" << false;
        QTest::newRow("no host") << "http:///api" << false;
        QTest::newRow("empty") << "" << false;
    }
    void invalidServerUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, usable);
        sync_fixture f;
        // Set before the service is constructed. A later change is a different case, refused by
        // resume() in jobOfAnotherServerBlocksUntilDiscarded.
        f.project->syncURL = url;
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        QTest::qWait(10);
        QCOMPARE(spies.failed.isEmpty(), usable);
        service.enqueueDeleteRemote(remoteIdentity());
        // A usable URL gives one announcement for the new job. With a refused one the call is
        // ignored and nothing is announced.
        QCOMPARE(spies.queue.size(), usable ? 1 : 0);
    }

    // Each row spoils a single thing, so its refusal can be traced to that one rule.
    void refusedQueueFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QString server = QStringLiteral("http://127.0.0.1:9/api");
        const QJsonArray good{jobRecord("waiting", server)};
        QJsonObject upper = jobRecord("waiting", server);
        // The same id in upper case still parses as a UUID, so this row requires the saved
        // spelling itself to be checked, not just the parsed value. The braced id below does the
        // same.
        upper["id"] = upper["id"].toString().toUpper();
        QJsonObject braced = jobRecord("waiting", server);
        braced["id"] = '{' + braced["id"].toString() + '}';
        QJsonObject nullId = jobRecord("waiting", server);
        // The null id is well-formed text, so a check of the format would let it pass.
        nullId["id"] = QUuid().toString(QUuid::WithoutBraces);
        QJsonObject numberId = jobRecord("waiting", server);
        numberId["id"] = 7;
        QTest::newRow("version 2") << queueText(good, 2);
        QTest::newRow("version text") << queueText(good, "1");
        QTest::newRow("project without braces") << queueText(good, 1, bare(project_uuid));
        QTest::newRow("other project") << queueText(good, 1, QUuid::createUuid().toString());
        // The record before it is good: one bad job must refuse the whole file instead of being
        // skipped, since skipping it would lose it at the next save.
        QTest::newRow("upper-case id") << queueText({good[0], upper});
        QTest::newRow("braced id") << queueText({braced});
        QTest::newRow("null id") << queueText({nullId});
        QTest::newRow("number id") << queueText({numberId});
        QTest::newRow("job not an object") << queueText({QJsonValue(3)});
        // Written by hand because queueText() can only produce an array for the jobs.
        QTest::newRow("jobs not an array")
            << QByteArray(R"({"version":1,"project_uuid":")" + project_uuid.toLatin1() + R"(","jobs":{}})");
        QTest::newRow("not JSON") << QByteArray("{\"version\":1,");
        QTest::newRow("array") << QByteArray("[]");
    }
    // A refused file must keep its bytes, as it may hold operations that somebody still wants to
    // recover. Nothing the service is asked to do afterwards may write over it.
    void refusedQueueFiles()
    {
        QFETCH(QByteArray, text);
        sync_fixture f;
        writeQueue(f, text);
        {
            result_sync_service service(f.project.get(), nullptr);
            service_spies spies(&service);
            QVERIFY(QTest::qWaitFor([&] { return !spies.failed.isEmpty(); }, 5000));
            QCOMPARE(spies.lastFailure(), unavailable);
            // Each of these calls could lead to a save in a working service, which here would
            // replace the file with an empty or shorter queue.
            service.enqueueDeleteRemote(remoteIdentity());
            service.resume();
            service.discard(QString());
            service.stop();
            QCOMPARE(result_store_test::readAll(f.queueFile()), text);
        }
        // Compared again after the scope closes, because the destructor is one more place where a
        // queue could be saved.
        QCOMPARE(result_store_test::readAll(f.queueFile()), text);
    }

    // No job starts by itself after a restart: whatever state was saved, an unfinished job comes
    // back paused and waits for resume().
    void savedStatesLoadPaused()
    {
        sync_fixture f;
        // Saved records carry the project URL less its last character. With any other text the job
        // would count as belonging to another server.
        const QString server = f.project->syncURL.chopped(1);
        QJsonArray jobs;
        for (const char* state : {"waiting", "running", "error", "conflict", "completed", "paused"})
            jobs.append(jobRecord(QString::fromLatin1(state), server));
        writeQueue(f, queueText(jobs));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.stop(); // announces the loaded queue
        const QJsonArray loaded = spies.lastQueue();
        QCOMPARE(loaded.size(), jobs.size());
        for (int i = 0; i < jobs.size(); ++i) {
            QJsonObject expected = jobs[i].toObject();
            // Only the state is replaced. A job saved as "running" must load as "paused" and still
            // have the stage "Stage of running" and the message "note running", as the comparison
            // of whole objects shows.
            if (expected["state"] != "completed")
                expected["state"] = "paused";
            QCOMPARE(loaded[i].toObject(), expected);
        }
        // Written as one compact JSON document, records reused or not.
        QCOMPARE(result_store_test::readAll(f.queueFile()), queueText(loaded));
        // The quote, the non-ASCII letter and the newline test the escaping: a record the service
        // writes must have the same bytes as QJsonDocument would give it, next to records loaded
        // from the file.
        service.enqueueDeleteLocal({{"pad", "\"\u00e9\n"}});
        service.stop();
        QCOMPARE(result_store_test::readAll(f.queueFile()), queueText(spies.lastQueue()));
        QVERIFY(spies.failed.isEmpty());
    }

    // The queue holds 256 records at most. A new job on a full queue first drops the completed
    // ones: 256 - 10 + 1 = 247. While processing is on nothing is dropped, so the same queue
    // refuses the job.
    void compactionAndFullQueue_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<int>("expected"); // records afterwards; -1: refused as full
        QTest::newRow("completed dropped") << 10 << false << 247;
        QTest::newRow("processing on") << 10 << true << -1;
        QTest::newRow("none completed") << 0 << false << -1;
    }
    void compactionAndFullQueue()
    {
        QFETCH(int, completed);
        QFETCH(bool, processing);
        QFETCH(int, expected);
        sync_fixture f;
        const QString server = f.project->syncURL.chopped(1);
        QJsonArray jobs;
        // Completed jobs stand at 24, 49 and so on up to 249, ten places spread through the queue
        // rather than at one end. The counter is lowered only at those places, because && does not
        // reach it elsewhere, so 10 marks all of them and 0 marks none.
        for (int i = 0; i < 256; ++i)
            jobs.append(jobRecord(i % 25 == 24 && completed-- > 0 ? "completed" : "waiting", server,
                                  "delete_remote", remoteIdentity()));
        writeQueue(f, queueText(jobs));
        // The first deletion hangs on the server, keeping processing on.
        f.peer.tweak = [](const http_request&, http_response& response, int) {
            response.stallAfter = 0;
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        if (processing) {
            service.resume();
            // A logged request proves that processing has begun. Its answer is held back, so it is
            // still on when the next job is added.
            QVERIFY(QTest::qWaitFor([&] { return f.peer.log.size() == 1; }, 5000));
        }
        // Read after resume(), since the run may have saved the queue already. The comparison
        // below is about the refused job alone.
        const QByteArray before = result_store_test::readAll(f.queueFile());
        spies.queue.clear();
        service.enqueueDeleteRemote(remoteIdentity());
        // A refusal changes nothing: no announcement and the same bytes on disk.
        if (expected < 0) {
            QCOMPARE(spies.lastFailure(),
                     QStringLiteral("The transfer queue is full. Finish existing operations first."));
            QVERIFY(spies.queue.isEmpty());
            QCOMPARE(result_store_test::readAll(f.queueFile()), before);
        } else {
            const QJsonArray queue = spies.lastQueue();
            QCOMPARE(queue.size(), expected);
            // The old jobs kept their loaded state, paused. The new one stands last and is
            // waiting, which also shows that compaction keeps it behind the others.
            for (qsizetype i = 0; i < queue.size(); ++i)
                QCOMPARE(queue[i]["state"].toString(),
                         i + 1 < queue.size() ? QStringLiteral("paused") : QStringLiteral("waiting"));
            QCOMPARE(readJson(f.queueFile()).value("jobs").toArray(), queue);
        }
        service.stop();
    }

    // Finds the exact edge of the size limit by measuring a first job. Both jobs have the same
    // fields with values of equal length except for the pad, and an "x" takes one byte in JSON, so
    // the size of the second is known beforehand.
    void metadataBudgetEdge()
    {
        sync_fixture f;
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDeleteRemote({{"pad", "x"}});
        const QJsonObject first = spies.job(0);
        const qint64 used = QJsonDocument(spies.lastQueue()).toJson(QJsonDocument::Compact).size();
        // The size of a record without its pad: the measured record less its single "x".
        const qint64 base = QJsonDocument(first).toJson(QJsonDocument::Compact).size() - 1;
        // A new record counts four times against what is left of the limit. Say used is 303 and
        // base is 300: 50331345 / 4 gives 12582836, so room is 12582536. That record counts
        // 50331344 and fits, while one byte more makes 50331348 and does not.
        const qint64 room = (50331648 - used) / 4 - base; // longest pad that fits
        spies.queue.clear();
        service.enqueueDeleteRemote({{"pad", QString(room + 1, 'x')}});
        QCOMPARE(spies.lastFailure(),
                 QStringLiteral("The transfer queue metadata limit has been reached. Remove "
                                "completed operations first."));
        QVERIFY(spies.queue.isEmpty());
        // The longest pad that fits is tried after the refusal, so a total of two jobs also shows
        // that the refused one left nothing behind.
        service.enqueueDeleteRemote({{"pad", QString(room, 'x')}});
        QCOMPARE(spies.lastQueue().size(), 2);
        QCOMPARE(readJson(f.queueFile()).value("jobs").toArray().size(), 2);
    }

    // A server's result whose metadata nests just within what a listing page
    // may (found by the result sync fuzz target): queued, its record would
    // nest one level deeper than the JSON reader takes, and the saved queue
    // would leave every later service of the project unusable.
    void metadataTheQueueCannotReadBackIsRefused()
    {
        sync_fixture f;
        // Four levels surround the arrays here: the page, its results, the entry and
        // point_options. In the queue file there are five: the document, its jobs, the job, its
        // metadata and point_options.
        const auto page = [](int depth) {
            return "{\"results\":[{\"category\":\"analizer\",\"point_uuid\":\"" + point_uuid.toLatin1() +
                   "\",\"point_options\":{\"a\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}]}";
        };
        QJsonParseError parse{};
        // Pins the reader's limit of 1024 levels: 4 + 1021 is one too many. Should the limit move,
        // this check fails first and tells that the depths below must follow.
        QJsonDocument::fromJson(page(1021), &parse);
        QCOMPARE(parse.error, QJsonParseError::DeepNesting);
        const QJsonObject deepest =
            QJsonDocument::fromJson(page(1020)).object().value("results").toArray().at(0).toObject();
        // An entry that failed to parse would be an empty object, and the test would then queue
        // something harmless.
        QVERIFY(!deepest.isEmpty());
        // With the five levels of the queue file this entry reaches 5 + 1019 = 1024 and can be
        // read back. The deepest one would reach 1025.
        const QJsonObject shallower =
            QJsonDocument::fromJson(page(1019)).object().value("results").toArray().at(0).toObject();
        {
            result_sync_service service(f.project.get(), nullptr);
            service_spies spies(&service);
            service.enqueueDownload(shallower, false);
            QCOMPARE(spies.lastQueue().size(), 1);
            service.enqueueDownload(deepest, false);
            QCOMPARE(spies.lastFailure(),
                     QStringLiteral("The result metadata is nested too deeply for the transfer queue."));
            QCOMPARE(spies.queue.size(), 1);
            QCOMPARE(readJson(f.queueFile()).value("jobs").toArray().size(), 1);
        }
        // Loads the file the first service saved, which is the real proof that what was accepted
        // can be read again.
        result_sync_service again(f.project.get(), nullptr);
        service_spies spies(&again);
        QTest::qWait(50);
        QVERIFY2(spies.failed.isEmpty(), qPrintable(spies.lastFailure()));
        // Adding a job makes the service announce its queue, and with it the record loaded from
        // the file.
        again.enqueueDeleteRemote(remoteIdentity());
        QCOMPARE(spies.lastQueue().size(), 2);
        QCOMPARE(spies.job(0).value("metadata").toObject(), shallower);
    }

    void resumeWithNothingToDo_data()
    {
        QTest::addColumn<bool>("withCompleted");
        QTest::newRow("empty") << false;
        QTest::newRow("only completed") << true;
    }
    void resumeWithNothingToDo()
    {
        QFETCH(bool, withCompleted);
        sync_fixture f;
        if (withCompleted)
            writeQueue(f, queueText({jobRecord("completed", f.project->syncURL.chopped(1))}));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.resume();
        QVERIFY(!service.isRunning());
        // One announcement, and no running state left behind, although there was no job whose end
        // could have finished the run.
        QCOMPARE(spies.queue.size(), 1);
        QCOMPARE(spies.lastQueue().size(), withCompleted ? 1 : 0);
        QVERIFY(spies.failed.isEmpty());
        QVERIFY(f.peer.log.isEmpty());
    }

    // The queue is worked in order, so a job bound to another server holds back those behind it.
    // It is neither sent to the wrong server nor skipped.
    void jobOfAnotherServerBlocksUntilDiscarded()
    {
        sync_fixture f;
        const QJsonObject foreign = jobRecord("waiting", QStringLiteral("http://127.0.0.1:9/other"));
        writeQueue(f, queueText({foreign, jobRecord("waiting", f.project->syncURL.chopped(1), "delete_remote",
                                                    remoteIdentity())}));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        const QString text = QStringLiteral(
            "This operation belongs to a different sync server. Select the original server to continue.");
        // The second round starts from the error state of the first. It must stop at the same job
        // again instead of passing over it to the next.
        for (int round = 0; round < 2; ++round) {
            service.resume();
            QCOMPARE(spies.lastFailure(), text);
            QVERIFY(!service.isRunning());
            QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("error"));
            QCOMPARE(spies.job(0)["stage"].toString(), QStringLiteral("Waiting for retry"));
            QCOMPARE(spies.job(0)["message"].toString(), text);
            QCOMPARE(spies.job(1)["state"].toString(), QStringLiteral("paused"));
        }
        QVERIFY(f.peer.log.isEmpty());

        // A changed project server refuses resume before any job is touched.
        const QString url = f.project->syncURL;
        // This is the service's own server changing, not that of a job, so the refusal comes
        // before the queue is looked at and no announcement follows.
        f.project->syncURL = QStringLiteral("http://127.0.0.1:9/else");
        spies.queue.clear();
        service.resume();
        QCOMPARE(spies.lastFailure(), QStringLiteral("The project server changed. Reopen the manager; saved "
                                                     "operations remain bound to their original server."));
        QVERIFY(spies.queue.isEmpty());
        // Restored because the resume() below would otherwise be refused in the same way.
        f.project->syncURL = url;

        // With the foreign job gone the second one moves to index 0 and can run.
        service.discard(foreign["id"].toString());
        QCOMPARE(spies.lastQueue().size(), 1);
        f.peer.handler = [](const http_request&) {
            return http_response::json({{"success", true}});
        };
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("completed"));
    }

    // stop() while an export runs on the worker: the job pauses at once, the
    // worker's result is dropped when it ends, with a second queueChanged;
    // resume and discard wait for it.
    void stopDuringWorker()
    {
        sync_fixture f;
        const QJsonObject local = f.addLocal();
        // The first semaphore tells the test that the worker has reached a chunk, the second keeps
        // it there until the test lets it go.
        QSemaphore entered, gate;
        result_local_store_seams::beforeChunk = [&](const QString&, qint64) {
            entered.release();
            gate.acquire();
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueUpload(local, true);
        const QString id = spies.job(0)["id"].toString();
        service.resume();
        QVERIFY(entered.tryAcquire(1, 5000));
        spies.queue.clear();
        service.stop();
        QCOMPARE(spies.queue.size(), 1);
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("paused"));
        QCOMPARE(spies.job(0)["stage"].toString(), QStringLiteral("Stopped"));
        // The job is already paused, but the service counts as running until its worker has
        // returned. That is what makes the next two calls do nothing.
        QVERIFY(service.isRunning());
        service.resume();    // ignored while the worker runs
        service.discard(id); // likewise
        QCOMPARE(spies.queue.size(), 1);
        // Every further chunk of the export takes one permit, so enough are given for the worker
        // to reach its end without the test.
        gate.release(100);
        QVERIFY(spies.idle());
        QCOMPARE(spies.queue.size(), 2);
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("paused"));
        // An export that ended after stop() must leave no trace in the job, or a later resume
        // would build on a result that was meant to be dropped.
        QVERIFY(!spies.job(0).contains("manifest"));
        QVERIFY(spies.failed.isEmpty());
        QVERIFY(f.peer.log.isEmpty());
        QCOMPARE(f.localCount(), 1);

        // The same call as above now works, since the worker is gone, and it removes the job's
        // directory as well as its record.
        service.discard(id);
        QCOMPARE(spies.lastQueue().size(), 0);
        QVERIFY(!QFileInfo::exists(f.queueDir() + '/' + id));
        QCOMPARE(readJson(f.queueFile()).value("jobs").toArray().size(), 0);
    }

    // The job directory is removed without following a link in its place.
    void discardNeverFollowsLinks()
    {
        sync_fixture f;
        QTemporaryDir outside;
        QVERIFY(result_store_test::writeFile(outside.filePath("keep.txt"), "keep"));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDeleteRemote(remoteIdentity());
        const QString id = spies.job(0)["id"].toString();
        // Making the link succeeds only if nothing has that name yet, so it really stands where
        // the job's directory would be.
        QVERIFY(QFile::link(outside.path(), f.queueDir() + '/' + id));
        service.discard(id);
        QVERIFY(spies.failed.isEmpty());
        // isSymLink() looks at the entry itself, where exists() would follow the link and answer
        // for its target.
        QVERIFY(!QFileInfo(f.queueDir() + '/' + id).isSymLink());
        QCOMPARE(result_store_test::readAll(outside.filePath("keep.txt")), QByteArray("keep"));
    }

    // Destroyed with a worker and with a request in flight: nothing runs late
    // and the lock is free again.
    void destructionWithWorkInFlight_data()
    {
        QTest::addColumn<QString>("inFlight");
        QTest::newRow("worker") << "worker";
        QTest::newRow("request") << "request";
        QTest::newRow("transfer") << "transfer";
    }
    void destructionWithWorkInFlight()
    {
        QFETCH(QString, inFlight);
        const bool worker = inFlight == "worker";
        sync_fixture f;
        const QJsonObject local = f.addLocal();
        QSemaphore entered;
        // Already true in the rows without a held worker, so there the hook lets the export pass
        // at once and the upload gets as far as its first request.
        std::atomic<bool> release{!worker};
        result_local_store_seams::beforeChunk = [&](const QString&, qint64) {
            entered.release();
            while (!release.load())
                QThread::msleep(5);
        };
        f.peer.tweak = [](const http_request&, http_response& response, int) {
            // No request gets its answer, so it is still open when the service is destroyed.
            response.stallAfter = 0;
        };
        auto service = std::make_unique<result_sync_service>(f.project.get(), nullptr);
        if (inFlight == "request")
            service->enqueueDeleteRemote(remoteIdentity());
        else
            service->enqueueUpload(local, false); // the export, then the transfer's first request
        service->resume();
        // Destruction is tested only once the work is known to be under way: the worker reports
        // through the semaphore, a request through the peer's log.
        if (worker)
            QVERIFY(entered.tryAcquire(1, 5000));
        else
            QVERIFY(QTest::qWaitFor([&] { return f.peer.log.size() == 1; }, 5000));
        // The main thread is inside reset() while the worker is held, so the release has to come
        // from another thread. The delay lets destruction begin first.
        std::thread releaser([&] {
            QThread::msleep(50);
            release.store(true);
        });
        service.reset();
        releaser.join();
        QTest::qWait(50); // any late handler would run now (and trip ASan)
        // The interrupted job must be on disk as paused, ready for the next service, not as
        // running.
        const QJsonObject saved = readJson(f.queueFile());
        QCOMPARE(saved["jobs"].toArray().at(0)["state"].toString(), QStringLiteral("paused"));
        // The project outlives the service, so the revision the service left on it can still be
        // read here.
        QVERIFY(
            f.project->property("kvrdResultInventoryRefresh").toJsonObject().value("revision").toInteger() >
            0);
        result_sync_service next(f.project.get(), nullptr);
        service_spies spies(&next);
        QTest::qWait(20);
        QVERIFY(spies.failed.isEmpty());
    }
};

// Provides an event loop without a display, which the network replies and delayed announcements
// need. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_result_sync_queue)
#include "tst_result_sync_queue.moc"
