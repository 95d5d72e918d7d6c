// The jobs of the result sync service end to end against the results server:
// uploads with and without removal, downloads with the overwrite question and
// the import, local and server deletion, and their failures.
#include "tst_result_sync_support.h"

using namespace result_sync_test;

namespace {

// Reduces the recorded queue snapshots to the distinct states one job passed through. Repeats are
// dropped only when adjacent, so waiting, running, running, completed gives three entries, while a
// job that went back to an earlier state would show it twice. A snapshot with no entry at that
// index yields an empty string and is skipped.
QStringList states(const QSignalSpy& queue, int job = 0)
{
    QStringList out;
    for (const auto& call : queue) {
        const QString state = call.at(0).toJsonArray().at(job)["state"].toString();
        if (!state.isEmpty() && (out.isEmpty() || out.last() != state))
            out.append(state);
    }
    return out;
}

// Reads a single value straight from the database, bypassing the service, and returns it as bytes
// so that stored JSON can be compared exactly, without parsing.
QByteArray column(const sync_fixture& f, const char* statement)
{
    return f.db.raw->scalar(QString::fromLatin1(statement)).toByteArray();
}

// Filters the peer's request log by method and by a piece of the path. The default part is empty,
// and every string contains the empty string, so leaving it out selects all requests of that
// method.
QList<http_request> requests(const sync_fixture& f, const QByteArray& method, const QString& part = QString())
{
    QList<http_request> out;
    for (const auto& request : f.peer.log)
        if (request.method == method && QString::fromUtf8(request.path).contains(part))
            out.append(request);
    return out;
}

} // namespace

// Each test builds its own fixture, service and spies, and no state is kept in the class. The
// usual order is to prepare rows and peer hooks, attach the spies, enqueue, call resume, wait, and
// then compare signals, database, queue directory and server.
class tst_result_sync_operations : public QObject
{
    Q_OBJECT

private slots:
    // Changes the process-wide Qt default before the first test, so that a proxy configured on the
    // machine cannot stand between the service and the test server.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // Qt Test calls init before every test function and again for every data row, so the setup is
    // renewed for each row.
    void init() { result_store_test::failOnConnectionWarnings(); }

    void upload_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("deleteSafe");
        QTest::addColumn<QString>("failure");
        QTest::newRow("keep") << false << true << QString();
        QTest::newRow("remove") << true << true << QString();
        QTest::newRow("remove, not declared safe")
            << true << false
            << "The uploaded version is no longer current or available. The local result was kept.";
    }
    // One body serves all rows: an empty failure selects the expectations for success, any other
    // text those for a job left in error.
    void upload()
    {
        QFETCH(bool, remove);
        QFETCH(bool, deleteSafe);
        QFETCH(QString, failure);
        sync_fixture f;
        f.server.deleteSafe = deleteSafe;
        const QJsonObject local = f.addLocal();
        // Taken before the service runs, because the row with removal deletes the record and would
        // leave nothing to compare the uploaded bytes with.
        const QByteArray resultBytes = column(f, "SELECT resultJSON FROM pointResults");
        // Declared after the fixture and therefore destroyed before it. The service is given a
        // plain pointer to the fixture's project, so this order matters.
        result_sync_service service(f.project.get(), nullptr);
        // The spies must be attached before enqueueing: the "waiting" state expected at the start
        // of the sequence is published before resume is called.
        service_spies spies(&service);
        service.enqueueUpload(local, remove);
        const QString id = spies.job(0)["id"].toString();
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), failure);
        const QJsonObject job = spies.job(0);
        QCOMPARE(states(spies.queue),
                 QStringList({"waiting", "running", failure.isEmpty() ? "completed" : "error"}));
        QCOMPARE(job["stage"].toString(),
                 failure.isEmpty() ? QStringLiteral("Completed") : "Waiting for retry");
        QCOMPARE(job["message"].toString(), failure);
        // The local row goes only when removal was asked for and the job succeeded. Keep gives 1
        // row and no change signal, remove gives 0 rows and one signal, and the undeclared case
        // gives 1 row and none, as its failure cancels the removal.
        QCOMPARE(f.localCount(), remove && failure.isEmpty() ? 0 : 1);
        QCOMPARE(spies.localChanged.size(), remove && failure.isEmpty() ? 1 : 0);
        // A completed job leaves nothing under its id in the queue directory, whereas a failed one
        // keeps its files while it waits for a retry.
        QCOMPARE(QFileInfo::exists(f.queueDir() + '/' + id), !failure.isEmpty());
        QVERIFY(!spies.progress.isEmpty());
        for (const auto& call : spies.progress)
            QCOMPARE(call.at(0).toString(), id);

        // The manifest as the server received it, and the exact bytes.
        const QJsonObject manifest = job["manifest"].toObject();
        QCOMPARE(manifest["point_uuid"].toString(), point_uuid);
        QCOMPARE(manifest["project_uuid"].toString(), project_uuid);
        // The row key has meaning only in the local database, so it must not reach the server. The
        // job keeps it in its snapshot instead, which is checked below.
        QVERIFY(!manifest.contains("local_id"));
        QVERIFY(manifest["calc_date"].toString().endsWith(".000Z"));
        // The manifest holds UTC text with milliseconds, which may be written differently from the
        // stored date. Comparing parsed values checks that the moment is unchanged, whatever the
        // notation.
        QCOMPARE(QDateTime::fromString(manifest["calc_date"].toString(), Qt::ISODateWithMs),
                 QDateTime::fromString(local["calc_date"].toString(), Qt::ISODateWithMs));
        QCOMPARE(job["snapshot"].toObject()["local_id"], local["local_id"]);
        const auto& upload = f.server.transfer.uploads[manifest["upload_uuid"].toString()];
        QCOMPARE(upload.manifest, manifest);
        QCOMPARE(upload.result, resultBytes);
        // Expected for the failing row too: that failure arises after the commit, so the upload
        // stands on the server and just the local removal is refused.
        QCOMPARE(upload.state, QStringLiteral("COMMITTED"));
    }

    // The two dates are treated differently when empty: a missing record date is sent as JSON
    // null, but a missing calculation date stops the upload. The last column is read only for rows
    // that succeed, so the failing rows fill it with a default value.
    void uploadDates_data()
    {
        QTest::addColumn<QVariant>("recordDate");
        QTest::addColumn<QVariant>("calcDate");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QJsonValue>("sentRecordDate");
        QTest::newRow("empty record date") << QVariant("") << QVariant("2024-05-01T10:05:00.000Z")
                                           << QString() << QJsonValue(QJsonValue::Null);
        // The offset must be applied, not cut off: 10:00 at +03:00 is 07:00 UTC, and the
        // milliseconds are written out even when they are zero.
        QTest::newRow("zoned") << QVariant("2024-05-01T10:00:00+03:00")
                               << QVariant("2024-05-01T10:05:00.250Z") << QString()
                               << QJsonValue("2024-05-01T07:00:00.000Z");
        QTest::newRow("empty calc date")
            << QVariant("2024-05-01T10:00:00.000") << QVariant("")
            << "The local result contains an invalid date: calc_date." << QJsonValue();
        QTest::newRow("malformed calc date")
            << QVariant("2024-05-01T10:00:00.000") << QVariant("yesterday")
            << "The local result contains an invalid date: calc_date." << QJsonValue();
        QTest::newRow("malformed record date")
            << QVariant("05/01/2024") << QVariant("2024-05-01T10:05:00.000")
            << "The local result contains an invalid date: record_date." << QJsonValue();
    }
    void uploadDates()
    {
        QFETCH(QVariant, recordDate);
        QFETCH(QVariant, calcDate);
        QFETCH(QString, failure);
        QFETCH(QJsonValue, sentRecordDate);
        sync_fixture f;
        result_store_test::row_values values;
        values.recordDate = recordDate;
        values.calcDate = calcDate;
        const QJsonObject local = f.db.record("point", f.db.insertPoint(values));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueUpload(local, false);
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), failure);
        if (failure.isEmpty()) {
            QCOMPARE(spies.job(0)["manifest"].toObject()["record_date"], sentRecordDate);
        } else {
            // An invalid date is found before a manifest is stored in the job, and so before
            // anything is posted to the server.
            QVERIFY(!spies.job(0).contains("manifest"));
            QVERIFY(requests(f, "POST").isEmpty());
        }
    }

    // A manifest of exactly 1 MiB goes; one byte more is refused.
    void manifestLimit()
    {
        sync_fixture f;
        // Adds a row whose options contain a string of the given length. The letter x takes one
        // byte in UTF-8 and needs no JSON escape, so one more character of padding makes the
        // manifest exactly one byte longer.
        auto row = [&](qsizetype pad) {
            result_store_test::row_values values;
            values.pointOptions =
                QJsonDocument(QJsonObject{{"p", QString(pad, 'x')}}).toJson(QJsonDocument::Compact);
            return f.db.record("point", f.db.insertPoint(values));
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueUpload(row(1), false);
        service.resume();
        QVERIFY(spies.idle());
        // Size of the manifest without padding, measured from a real upload with a single x. If
        // that manifest had 900 bytes, base would be 899, and a padding of 1048576 - 899 = 1047677
        // would reach the limit exactly. This holds only while the other fields keep the same
        // length from row to row.
        const qsizetype base =
            QJsonDocument(spies.job(0)["manifest"].toObject()).toJson(QJsonDocument::Compact).size() - 1;
        // The oversized row goes first, which also shows that a refusal does not block the upload
        // that follows.
        for (const qsizetype extra : {1, 0}) {
            // Without this the text of the refused round would still be the last failure when the
            // accepted round is checked.
            spies.failed.clear();
            service.enqueueUpload(row(1048576 - base + extra), false);
            service.resume();
            QVERIFY(spies.idle());
            QCOMPARE(spies.lastFailure(),
                     extra ? QStringLiteral("Result metadata exceeds the server limit of 1 MiB.")
                           : QString());
            // A job in error is tried again by the next resume, so the refused one has to leave
            // the queue or it would fail again in the second round.
            if (extra)
                service.discard(spies.lastQueue().last()["id"].toString());
        }
        // The measuring upload and the one of exactly 1 MiB. The refused row must not have opened
        // an upload on the server.
        QCOMPARE(f.server.transfer.uploads.size(), 2);
    }

    // The row is changed to a text that addLocal never writes: a value it may
    // draw would leave the row as uploaded.
    void rowChangedBeforeRemoval()
    {
        sync_fixture f;
        const QJsonObject local = f.addLocal();
        // The hook runs while the commit request is being answered. At that point the content has
        // been sent but the service has not yet removed the row, which is the interval this test
        // needs. A QVERIFY in here returns from the lambda only, so the test function itself
        // carries on.
        f.peer.tweak = [&](const http_request& request, http_response&, int) {
            if (request.path.endsWith("/commit"))
                QVERIFY(f.db.raw->exec("UPDATE pointResults SET resultJSON='{\"changed\":true}'", {}));
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueUpload(local, true);
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(),
                 QStringLiteral("The local result changed after upload and has been preserved."));
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("error"));
        QCOMPARE(f.localCount(), 1);
        // The upload is not taken back when the removal is refused: the new version stays on the
        // server and the edited row stays in the database.
        QCOMPARE(f.server.records.size(), 1);
        QVERIFY(spies.localChanged.isEmpty());
    }

    void downloadWithLocalVersion()
    {
        sync_fixture f;
        const QJsonObject local = f.addLocal();
        // Built from the local record, so both share one identity and differ in content, which is
        // what makes the download a conflict.
        const QJsonObject remote = f.server.add(local, "{\"rms\":42}", "{\"log\":[1]}");
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDownload(remote, false);
        service.resume();
        // Waits for the question and not for the end of the job, since the job cannot finish until
        // resolveConflict is called.
        QVERIFY(QTest::qWaitFor([&] { return !spies.overwrite.isEmpty(); }, 10000));
        QCOMPARE(spies.overwrite.first().at(1).toJsonObject(), remote);
        // The signal describes the local version, including a hash of its result, and the same
        // object is saved in the job. The question and the saved job must agree on which version
        // the user is asked to replace.
        const QJsonObject expected = spies.overwrite.first().at(0).toJsonObject();
        QCOMPARE(expected["local_id"], local["local_id"]);
        QVERIFY(expected.contains("result_sha256"));
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("conflict"));
        QCOMPARE(spies.job(0)["stage"].toString(), QStringLiteral("Waiting for overwrite confirmation"));
        QCOMPARE(spies.job(0)["expected_local"].toObject(), expected);
        QVERIFY(requests(f, "GET").isEmpty()); // nothing fetched before the answer

        // The first argument allows the overwrite, the second would apply the answer to later
        // conflicts as well.
        service.resolveConflict(true, false);
        QVERIFY(spies.idle());
        QVERIFY(spies.failed.isEmpty());
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("completed"));
        QCOMPARE(spies.job(0)["imported"].toObject()["content_uuid"], remote["content_uuid"]);
        // Still one row: the import replaces the local version and does not add a second one
        // beside it.
        QCOMPARE(f.localCount(), 1);
        QCOMPARE(column(f, "SELECT resultJSON FROM pointResults"), QByteArray("{\"rms\":42}"));
        QCOMPARE(spies.localChanged.size(), 1);
        // Looks for the moment the import begins: argument 3 of the progress signal is the stage
        // text and argument 1 the amount done, which has to start from zero in the new stage.
        bool saving = false;
        for (const auto& call : spies.progress)
            saving = saving || (call.at(3).toString() == "Saving to SQLite" && call.at(1).toLongLong() == 0);
        QVERIFY(saving);
    }

    void rememberedAnswer_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("skip all") << false;
        QTest::newRow("overwrite all") << true;
    }
    void rememberedAnswer()
    {
        QFETCH(bool, overwrite);
        sync_fixture f;
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        // Different tags keep the three pairs apart, so each download meets its own local version
        // and three separate conflicts arise.
        for (int i = 0; i < 3; ++i)
            service.enqueueDownload(f.server.add(f.addLocal(QStringLiteral("t%1").arg(i)), "{\"v\":2}", "{}"),
                                    false);
        service.resume();
        QVERIFY(QTest::qWaitFor([&] { return !spies.overwrite.isEmpty(); }, 10000));
        service.resolveConflict(overwrite, true);
        QVERIFY(spies.idle());
        QCOMPARE(spies.overwrite.size(), 1);
        QVERIFY(spies.failed.isEmpty());
        // A skipped download counts as completed, not as an error. Only the message tells it from
        // an imported one, and its files are removed just the same.
        for (const QJsonValue& job : spies.lastQueue()) {
            QCOMPARE(job["state"].toString(), QStringLiteral("completed"));
            QCOMPARE(job["message"].toString(), overwrite ? QString() : QStringLiteral("Skipped by user"));
            QCOMPARE(QFileInfo::exists(f.queueDir() + '/' + job["id"].toString()), false);
        }
        QCOMPARE(column(f, "SELECT count(*) FROM pointResults WHERE resultJSON='{\"v\":2}'").toInt(),
                 overwrite ? 3 : 0);

        // resume forgets the choice: the next conflict asks again.
        service.enqueueDownload(f.server.add(f.addLocal("late"), "{\"v\":3}", "{}"), false);
        service.resume();
        QVERIFY(QTest::qWaitFor([&] { return spies.overwrite.size() == 2; }, 10000));
        // The second question is left unanswered on purpose, so the service has to be stopped
        // while its job is still waiting.
        service.stop();
    }

    // Tag and object tell local versions apart only for point results.
    void localVersionIdentity_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("sameTag");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("point, other tag") << "point" << false << false;
        QTest::newRow("point, same tag") << "point" << true << true;
        QTest::newRow("analizer, other tag") << "analizer" << false << true;
    }
    // The remote record starts as a copy of the local row and is then changed, so the changed
    // fields alone decide whether the service sees the same version or another one.
    void localVersionIdentity()
    {
        QFETCH(QString, category);
        QFETCH(bool, sameTag);
        QFETCH(bool, conflict);
        sync_fixture f;
        result_store_test::row_values values;
        const qint64 id = category == "point" ? f.db.insertPoint(values) : f.db.insertAnalizer(values);
        QJsonObject remote = f.db.record(category, id);
        // For a point the tag alone is changed, and that is enough to avoid a conflict. For the
        // other category the object is changed too, and the conflict must still be reported.
        if (!sameTag) {
            remote["tag"] = "other";
            if (category == "analizer")
                remote["object_uuid"] = bare(QUuid::createUuid().toString());
        }
        remote = f.server.add(remote, "{\"new\":1}", "{}");
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDownload(remote, false);
        service.resume();
        // Ends on either outcome, so a wrong decision shows up in the comparison below and not as
        // a timeout.
        QVERIFY(QTest::qWaitFor([&] { return !service.isRunning() || !spies.overwrite.isEmpty(); }, 10000));
        QCOMPARE(spies.overwrite.size(), conflict ? 1 : 0);
        if (!conflict) {
            QVERIFY(spies.failed.isEmpty());
            // The download was stored as a new row and the original was left in place.
            QCOMPARE(f.localCount(), 2);
        }
        service.stop();
    }

    // The first two rows use a known point and the last a well-formed record UUID, so each row has
    // one reason to be refused.
    void refusedDownloads_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("failure");
        QTest::newRow("empty record") << point_uuid << ""
                                      << "This result has no record UUID and cannot be represented in the "
                                         "unchanged desktop SQLite format.";
        QTest::newRow("bad record") << point_uuid << "record-7"
                                    << "This result has no record UUID and cannot be represented in the "
                                       "unchanged desktop SQLite format.";
        QTest::newRow("unknown point")
            << QUuid::createUuid().toString() << QUuid::createUuid().toString()
            << "Download this point into the project before downloading its results.";
    }
    void refusedDownloads()
    {
        QFETCH(QString, point);
        QFETCH(QString, record);
        QFETCH(QString, failure);
        sync_fixture f;
        // The identifiers are altered only in the copy handed to the service, after the server has
        // stored its own record.
        QJsonObject remote = f.server.add(f.addLocal(), "{}", "{}");
        remote["point_uuid"] = point;
        remote["record_uuid"] = record;
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDownload(remote, false);
        service.resume();
        // Checked straight after resume with no wait, so the refusal has to be reported before
        // that call returns.
        QCOMPARE(spies.lastFailure(), failure); // before any thread, file or request
        QVERIFY(!service.isRunning());
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("error"));
        QVERIFY(!QFileInfo::exists(f.queueDir() + '/' + spies.job(0)["id"].toString()));
        // Lets the event loop run for a moment, so that a request sent by mistake would have time
        // to appear in the log.
        QTest::qWait(20);
        QVERIFY(f.peer.log.isEmpty());
    }

    // A download with "remove" whose server deletion failed: the retry only
    // deletes.
    void downloadRemoveRetriesDeletionOnly()
    {
        sync_fixture f;
        QJsonObject local = f.addLocal();
        const QJsonObject remote = f.server.add(local, "{\"d\":1}", "{}");
        // The local row served only as a template for the server record. Left in place it would
        // raise the overwrite question and the download would stop there.
        QVERIFY(f.db.raw->exec("DELETE FROM pointResults", {}));
        // Captured by reference in the handler, so changing it between the two runs lets the
        // server accept the deletion. All other requests are served normally both times.
        bool refuse = true;
        f.peer.handler = [&](const http_request& request) {
            if (request.method == "DELETE" && refuse)
                return http_response::json({{"message", "busy"}}, 503);
            return f.server.handle(request);
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDownload(remote, true);
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), QStringLiteral("busy (HTTP 503)"));
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("error"));
        // The import is recorded in the job although the job as a whole failed, so the saved state
        // shows that only the deletion is still to be done.
        QVERIFY(spies.job(0).contains("imported"));
        QCOMPARE(f.localCount(), 1);
        const qsizetype before = f.peer.log.size();
        refuse = false;
        service.resume();
        QVERIFY(spies.idle());
        // The text is left over from the first run. The count of one on the next line shows that
        // the retry reported no failure of its own.
        QCOMPARE(spies.lastFailure(), QStringLiteral("busy (HTTP 503)"));
        QCOMPARE(spies.failed.size(), 1);
        QCOMPARE(spies.job(0)["state"].toString(), QStringLiteral("completed"));
        // Exactly one further request, which proves that the content was not fetched a second
        // time.
        QCOMPARE(f.peer.log.size(), before + 1);
        QCOMPARE(f.peer.log.last().method, QByteArray("DELETE"));
        QCOMPARE(QString::fromUtf8(f.peer.log.last().path),
                 "/api/results/" + remote["result_uuid"].toString());
        // The deletion names the content version as well as the result, tying it to the version
        // that was downloaded.
        QCOMPARE(QUrlQuery(QString::fromLatin1(f.peer.log.last().query)).queryItemValue("content_uuid"),
                 remote["content_uuid"].toString());
        QVERIFY(f.server.records.isEmpty());
        QCOMPARE(f.localCount(), 1);
        // The single signal comes from the import in the first run; the retry does not touch the
        // local database.
        QCOMPARE(spies.localChanged.size(), 1);
    }

    void deleteLocal()
    {
        sync_fixture f;
        const QJsonObject keep = f.addLocal("keep");
        const QJsonObject gone = f.addLocal("gone");
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDeleteLocal(gone);
        service.resume();
        QVERIFY(spies.idle());
        QVERIFY(spies.failed.isEmpty());
        QCOMPARE(states(spies.queue), QStringList({"waiting", "running", "completed"}));
        QCOMPARE(f.localCount(), 1);
        // Compares the whole record, so the remaining row must be the right one and also unchanged
        // in every field that the record holds.
        QCOMPARE(f.db.record("point", keep["local_id"].toInteger()), keep);
        QCOMPARE(spies.localChanged.size(), 1);
        QVERIFY(f.peer.log.isEmpty());
    }

    // Only the boolean true counts as confirmation; the string "yes" does not. Without a content
    // UUID the job is refused before a request is sent, so the answer in that row is never used.
    void deleteRemote_data()
    {
        QTest::addColumn<bool>("withContent");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("confirmed") << true << QJsonObject{{"success", true}} << QString();
        QTest::newRow("not confirmed")
            << true << QJsonObject{{"success", "yes"}} << "The server did not confirm result deletion.";
        QTest::newRow("no content uuid") << false << QJsonObject{} << "Invalid server result identity.";
    }
    void deleteRemote()
    {
        QFETCH(bool, withContent);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, failure);
        sync_fixture f;
        f.peer.handler = [&](const http_request&) {
            return http_response::json(answer);
        };
        // Both identifiers are passed with the braces that QUuid writes, and the content UUID in
        // upper case too. The request is expected to carry them in the form that bare returns.
        QJsonObject remote{{"result_uuid", QUuid::createUuid().toString()}};
        if (withContent)
            remote["content_uuid"] = QUuid::createUuid().toString().toUpper();
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueDeleteRemote(remote);
        service.resume();
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), failure);
        QCOMPARE(f.peer.log.size(), withContent ? 1 : 0);
        if (withContent) {
            QCOMPARE(QString::fromUtf8(f.peer.log[0].path),
                     "/api/results/" + bare(remote["result_uuid"].toString()));
            QCOMPARE(f.peer.log[0].query,
                     "content_uuid=" + bare(remote["content_uuid"].toString()).toLatin1());
        }
    }

    void transferFailureCarriesItsCode()
    {
        sync_fixture f;
        // Replaces every answer of the server, so the transfer fails at its first request.
        f.peer.tweak = [](const http_request&, http_response& response, int) {
            response = http_response::json({{"message", "quota"}}, 403);
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.enqueueUpload(f.addLocal(), true);
        service.resume();
        QVERIFY(spies.idle());
        const QString failure = spies.lastFailure();
        // Only the two ends are compared. The part between them comes from the transfer, and the
        // trailing code must survive into the message of the job.
        QVERIFY2(failure.startsWith("The server rejected the transfer (HTTP 403): ") &&
                     failure.endsWith(" (HTTP_403)"),
                 qPrintable(failure));
        QCOMPARE(spies.job(0)["message"].toString(), failure);
        // Removal was requested, but a transfer that never completed must not cost the user the
        // local result.
        QCOMPARE(f.localCount(), 1);
    }

    void invalidSavedDirection()
    {
        sync_fixture f;
        QVERIFY(QDir().mkpath(f.queueDir()));
        // A hand-written queue entry as an earlier session could have left it. The failure text
        // does not name the offending field, so the other fields need plausible values, or the
        // test could pass for a different reason.
        const QJsonObject job{{"id", bare(QUuid::createUuid().toString())},
                              {"server", f.project->syncURL.chopped(1)},
                              {"direction", "sideways"},
                              {"metadata", QJsonObject{}},
                              {"remove", false},
                              {"state", "waiting"},
                              {"stage", "Waiting"}};
        // The queue file has to exist before the service is constructed, so that the service finds
        // the saved job.
        QVERIFY(result_store_test::writeFile(
            f.queueFile(),
            QJsonDocument(
                QJsonObject{{"version", 1}, {"project_uuid", project_uuid}, {"jobs", QJsonArray{job}}})
                .toJson(QJsonDocument::Compact)));
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.resume();
        QCOMPARE(spies.lastFailure(), QStringLiteral("Invalid saved operation."));
    }
};

// Runs the tests with an event loop but without a display. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_result_sync_operations)
#include "tst_result_sync_operations.moc"
