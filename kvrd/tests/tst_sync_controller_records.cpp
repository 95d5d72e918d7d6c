// Recordings through the sync controller against the fake server: the upload
// (metadata first, then the file under the server's link), the download
// (plain, and verified when the caller sets the flag), and the migrator
// announcements through the queue and as direct payloads.

#include "sync_controller_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>

using kvrd::data::sync::r_point;
using kvrd::data::sync::r_record;
using kvrd::data::sync::sync_controller;
using kvrd::data::sync::sync_process;
using kvrd_test::delivery_peer;
using namespace sync_controller_test;

namespace {

// The two flags are inserted after the caller's fields and therefore override fields of the same
// name. Called without arguments, the answer holds nothing but the flags, and so no link.
QJsonObject ok(QJsonObject extra = {})
{
    extra.insert("error", false);
    extra.insert("success", true);
    return QJsonObject{{"status", 200}, {"json", extra}};
}

// A file that cannot be opened and content that is not a JSON object both give an empty object. A
// test that relies on real content has to check for emptiness first.
QJsonObject readJson(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// Also the key under which point 1's container holds the recording, so the tests look it up by
// this string.
const QString serverRecordUuid = QStringLiteral("{50000000-0000-0000-0000-000000000005}");
// The download tests move one step to either side of it: 4999 as an expected size that the body
// exceeds, 5001 as metadata that contradicts the body.
const qint64 serverSize = 5000;

} // namespace

// Each test gets a new project, controller and recorder on one shared server. The upload and
// download tests first call sync() to give the records their states, then start one operation,
// wait for its closing event and compare the recorder's list with the server's request log.
class tst_sync_controller_records : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploadPostsMetaThenFile_data();
    void uploadPostsMetaThenFile();
    void uploadWithoutLink();
    void plainDownloadStored();
    void verifiedDownload_data();
    void verifiedDownload();
    void migratorAnnouncement_data();
    void migratorAnnouncement();
    void migratorPayload_data();
    void migratorPayload();

private:
    // Point 0's recordings are unknown to the server (LOCAL), except that
    // `notEqual` lists the first one with other options; point 1 has one
    // recording that only the server has.
    void sync(bool notEqual = false)
    {
        const auto* c = controller->container();
        QJsonObject state = mirrorState(c);
        QJsonObject records = state.value("records").toObject();
        QJsonArray p0;
        // The entry has the same uuid, name and size as the local recording, so the changed
        // comment alone makes the two sides differ.
        if (notEqual) {
            const r_record* first = c->points.value(f->point(0))->records.first();
            QJsonObject options = first->localJson;
            options.insert("playerComment", "edited on the server");
            p0.append(QJsonObject{{"record_uuid", first->uuid},
                                  {"file_name", first->localFileName},
                                  {"size", first->localSize},
                                  {"record_options_json", options}});
        }
        // Inserted even when empty: this replaces the list that mirrorState() made for point 0,
        // and an empty list is what leaves its recordings LOCAL.
        records.insert(f->point(0), p0);
        // A real row serves as the template, so the options have all the usual fields. Uuid, file
        // name and size are then set to agree with the outer record, because a verified download
        // refuses metadata that contradicts it.
        QJsonObject options = f->recorded.rows.first();
        options.insert("uuid", serverRecordUuid);
        options.insert("recordFileName", "record_srv.wav");
        options.insert("recordFileSize", serverSize);
        records.insert(f->point(1),
                       QJsonArray{QJsonObject{{"record_uuid", serverRecordUuid},
                                              {"record_date", 1709251300},
                                              {"file_name", "record_srv.wav"},
                                              {"size", serverSize},
                                              {"link", "dl-srv"},
                                              {"record_info_json", QJsonObject{{"from", "server"}}},
                                              {"record_options_json", options}}});
        state.insert("records", records);
        // The key is the link given in the record above. It ties the download address to a body of
        // 5000 bytes.
        state.insert("downloads", QJsonObject{{"dl-srv", QJsonObject{{"size", serverSize}}}});
        server = state;
        QVERIFY(setServer(*peer, state));
        controller->getProjectInfo();
        QVERIFY(rec->waitFor(*peer, "workFinished"));
        // From here on the recorder and the request log belong to the test itself: the events of
        // the first exchange are dropped, and forget() clears its requests. The server state is
        // then set again so that later requests still find it.
        rec->seen.clear();
        QVERIFY(peer->forget());
        QVERIFY(setServer(*peer, server));
    }
    r_point* point(int i) const { return controller->container()->points.value(f->point(i)); }
    // Holds the queue with a send that the server keeps until `tag` is
    // released (a send, so that no read merges the server's lists again).
    void holdQueue(const QString& tag)
    {
        // Waiting until the server really holds the request guarantees that the queue is occupied
        // when this returns, so a process added next has to wait. The caller must release the tag.
        QVERIFY(peer->script("postObjectStructure", QJsonObject{{"hold", tag}, {"model", true}}));
        controller->postObjectStructure(nullptr);
        QVERIFY(peer->waitForHeld(tag));
    }

    // Members are destroyed in reverse order, so the recorder goes before the controller, the
    // controller before the project, and the server last.
    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<project_fixture> f;
    std::unique_ptr<sync_controller> controller;
    std::unique_ptr<recorder> rec;
    // The state last given to the server by sync(), kept so that it can be sent a second time.
    QJsonObject server;
};

void tst_sync_controller_records::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
}

void tst_sync_controller_records::init()
{
    // Answers scripted by an earlier test and its logged requests must be gone, since the tests
    // compare exact request counts.
    QVERIFY(peer->forget());
    f = std::make_unique<project_fixture>(*peer);
    controller = std::make_unique<sync_controller>(f->get(), nullptr);
    rec = std::make_unique<recorder>(controller.get());
}

void tst_sync_controller_records::cleanup()
{
    // Checked after each test: the controller never had two processes running at once. The
    // recorder is null when init() stopped early.
    if (rec)
        QVERIFY(rec->maxRunning <= 1);
    // The recorder observes the controller and the controller works on the project, so they are
    // taken down in that order.
    rec.reset();
    controller.reset();
    f.reset();
}

void tst_sync_controller_records::uploadPostsMetaThenFile_data()
{
    // The first column selects the starting state through sync(), the second whether the .info
    // file is still there when the upload starts.
    QTest::addColumn<bool>("notEqual");
    QTest::addColumn<bool>("withInfo");
    QTest::newRow("LOCAL becomes BOTH") << false << true;
    QTest::newRow("missing .info still sends") << false << false;
    QTest::newRow("NOT_EQ stays NOT_EQ") << true << true;
}

void tst_sync_controller_records::uploadPostsMetaThenFile()
{
    QFETCH(bool, notEqual);
    QFETCH(bool, withInfo);
    sync(notEqual);
    r_record* record = point(0)->records.first();
    const auto before = record->state;
    QCOMPARE(before, notEqual ? kvrd::data::sync::NOT_EQ : kvrd::data::sync::LOCAL);
    const QString wav = f->recorded.pointFolder(0) + record->localFileName;
    // Read before the file may be removed, so the non-empty check proves that the file existed and
    // the content is at hand for the comparison below.
    const QJsonObject info = readJson(wav + ".info");
    QVERIFY(!info.isEmpty());
    if (!withInfo) {
        QVERIFY(QFile::remove(wav + ".info"));
        // Qt Test also fails the test when an ignored message never arrives, so this line requires
        // the report as well as silencing it.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("\\[SYNC\\]\\[sync_controller\\]\\[ERROR\\] info file "
                                                "not found \\[ .*\\.wav\\.info \\]$"));
    }

    // The guarded pointer becomes null when the process is deleted. The null check after settle()
    // therefore shows that the controller disposes of a finished process itself.
    QPointer<sync_process> process = controller->uploadRecord(point(0), record);
    QVERIFY(process);
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    // Two requests go out, but they belong to one process: 501 is reported once, after the file
    // has followed the metadata.
    QCOMPARE(rec->seen, (QStringList{"processFinished 501", "workFinished"}));
    rec->settle(*peer);
    QVERIFY(process.isNull());

    const auto log = peer->requests();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].value("endpoint").toString(), "postRecordMeta");
    const QJsonObject meta = log[0].value("json").toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Comparing the full list
    // also catches a field that should not be sent.
    QCOMPARE(meta.keys(), (QStringList{"file_name", "point_uuid", "project_uuid", "record_date",
                                       "record_info_json", "record_options_json", "record_uuid"}));
    QCOMPARE(meta.value("record_uuid").toString(), record->uuid);
    QCOMPARE(meta.value("point_uuid").toString(), point(0)->uuid);
    QCOMPARE(meta.value("file_name").toString(), record->localFileName);
    QCOMPARE(meta.value("record_date").toInteger(), record->localDate.toSecsSinceEpoch());
    QCOMPARE(meta.value("record_options_json").toObject(), record->localOptionsJson);
    // Without the .info file the field is still present, as an empty object.
    QCOMPARE(meta.value("record_info_json").toObject(), withInfo ? info : QJsonObject());

    // The file goes under the link that the server answered.
    const QString link =
        QCryptographicHash::hash(record->uuid.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The expected link is the first 16 of the 40 hexadecimal digits of the SHA-1 of the uuid,
    // with the uuid hashed exactly as the record spells it.
    QCOMPARE(log[1].value("path").toString(), "/api/sync/uploadRecord/" + link);
    QFile file(wav);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto parts = log[1].value("parts").toArray();
    QCOMPARE(parts.size(), 1);
    // The server hashes the part it received, so this compares the transferred bytes with the file
    // on disk without sending them back.
    QCOMPARE(
        parts[0].toObject().value("sha256").toString(),
        QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(record->state, notEqual ? kvrd::data::sync::NOT_EQ : kvrd::data::sync::BOTH);
}

void tst_sync_controller_records::uploadWithoutLink()
{
    sync();
    // A success answer without a link. The upload request needs a scripted answer too, since its
    // path then ends in an empty link.
    QVERIFY(peer->script("postRecordMeta", ok()));
    QVERIFY(peer->script("uploadRecord", ok()));
    controller->uploadRecord(point(0), point(0)->records.last());
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    const auto log = peer->requests();
    // The missing link does not stop the process: the file is sent to the bare path, and the
    // record still ends as BOTH.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[1].value("path").toString(), "/api/sync/uploadRecord/");
    QCOMPARE(point(0)->records.last()->state, kvrd::data::sync::BOTH);
}

void tst_sync_controller_records::plainDownloadStored()
{
    sync();
    // A lookup that fails gives a null pointer, so the check has to come before the state is read.
    r_record* record = point(1)->records.value(serverRecordUuid);
    QVERIFY(record);
    QCOMPARE(record->state, kvrd::data::sync::REMOTE);
    QPointer<sync_process> process = controller->downloadRecord(point(1), record);
    QVERIFY(rec->waitFor(*peer, "workFinished"));
    QCOMPARE(rec->seen, (QStringList{"processFinished 500", "workFinished"}));
    QCOMPARE(peer->requests().at(0).value("path").toString(), "/api/sync/records/dl-srv");

    const QString wav = f->recorded.pointFolder(1) + "record_srv.wav";
    QCOMPARE(QFileInfo(wav).size(), serverSize);
    // The server's info object is stored beside the recording, under the recording's name plus
    // ".info".
    QCOMPARE(readJson(wav + ".info"), (QJsonObject{{"from", "server"}}));
    QCOMPARE(record->state, kvrd::data::sync::BOTH);
    auto* item = f->get()->pointsModel->getPointByUuid(f->point(1));
    // The recording must also show up in the project's own model, without reloading the project.
    QVERIFY(item->recordsModel->getRecordByUUID(QUuid(serverRecordUuid)));
    // The verification event belongs to downloads that carry the flag, and this one was started
    // without it.
    QVERIFY(rec->named("downloadVerified").isEmpty());
}

void tst_sync_controller_records::verifiedDownload_data()
{
    // The fault says what the test disturbs before the queued download may run. Each fault maps to
    // one message, and an empty message marks the row that must succeed.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::newRow("stored") << ""
                            << "";
    QTest::newRow("larger than expected") << "expected smaller"
                                          << "The downloaded file exceeds its expected size.";
    QTest::newRow("server refuses") << "HTTP 404"
                                    << "Download failed (HTTP 404)";
    QTest::newRow("record gone meanwhile") << "record gone"
                                           << "The downloaded record is no longer available in the project.";
    QTest::newRow("metadata wrong") << "metadata"
                                    << "The downloaded record metadata is invalid.";
}

void tst_sync_controller_records::verifiedDownload()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    sync();
    r_record* record = point(1)->records.value(serverRecordUuid);
    QVERIFY(record);
    // Only the record's metadata moves, to 5001. Body and expected size both stay at 5000, so no
    // other check can be the one that fails.
    if (fault == "metadata")
        record->remoteOptionsJson.insert("recordFileSize", serverSize + 1);
    if (fault == "HTTP 404")
        QVERIFY(peer->script("dl-srv", QJsonObject{{"status", 404}}));

    // The flag can be set while the process waits.
    const QString tag = uniqueTag("queue");
    // The process must not start before its options are set and the fault is in place. The line
    // after the request confirms that it is still waiting.
    holdQueue(tag);
    QPointer<sync_process> process = controller->downloadRecord(point(1), record);
    QVERIFY(process && !process->isRunning());
    process->options.insert("verifiedDownload", true);
    // With 4999 expected, the body of 5000 is one byte too long, the smallest excess there is.
    process->options.insert("expectedSize", fault == "expected smaller" ? serverSize - 1 : serverSize);
    if (fault == "record gone") {
        // Taken out of the point before it is deleted, so the point keeps no pointer to freed
        // memory. After this the local pointer is dead too; only the successful row reads it
        // further down.
        point(1)->dropRecord(record);
        delete record;
    }
    QVERIFY(peer->release(tag));

    if (message.isEmpty()) {
        QVERIFY(rec->waitFor(*peer, "workFinished"));
        // 105 comes from the send that held the queue, which has to finish first. 500 is the
        // download itself.
        QCOMPARE(rec->seen, (QStringList{"processFinished 105", "processFinished 500", "workFinished"}));
        const auto verified = rec->named("downloadVerified");
        QCOMPARE(verified.size(), 1);
        QCOMPARE(verified[0].value("record_uuid").toString(), serverRecordUuid);
        QCOMPARE(record->state, kvrd::data::sync::BOTH);
        QCOMPARE(QFileInfo(f->recorded.pointFolder(1) + "record_srv.wav").size(), serverSize);
        return;
    }
    QVERIFY(rec->waitFor(*peer, "serverFailed"));
    // More events are processed after the failure, so a late success or a second error would still
    // land in the lists checked next.
    rec->settle(*peer);
    QCOMPARE(rec->seen, (QStringList{"processFinished 105", "serverFailed"}));
    const auto errors = rec->named("error");
    QCOMPARE(errors.size(), 1);
    // Only the beginning is compared, which leaves room for details after the fixed text.
    QVERIFY2(errors[0].value("message").toString().startsWith(message),
             qPrintable(errors[0].value("message").toString()));
    QCOMPARE(errors[0].value("retryable").toBool(), false);
    QVERIFY(rec->named("downloadVerified").isEmpty());
    if (fault == "expected smaller" || fault == "HTTP 404")
        QVERIFY(!QFileInfo::exists(f->recorded.pointFolder(1) + "record_srv.wav"));
}

void tst_sync_controller_records::migratorAnnouncement_data()
{
    // The object is handed to the server as its scripted answer, except for "refused", which the
    // test acts out itself by pointing the migrator address at a port where no server is expected.
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("finishes");
    QTest::newRow("200") << QJsonObject{{"model", true}} << true;
    QTest::newRow("302 without a target") << QJsonObject{{"status", 302}} << false;
    QTest::newRow("404") << QJsonObject{{"status", 404}} << false;
    QTest::newRow("500") << QJsonObject{{"status", 500}} << false;
    QTest::newRow("connection refused") << QJsonObject{{"refused", true}} << false;
}

void tst_sync_controller_records::migratorAnnouncement()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, finishes);
    auto* item = f->get()->pointsModel->getPointByUuid(f->point(0));
    const bool refused = answer.value("refused").toBool();
    if (refused)
        item->migratorUrl = "http://127.0.0.1:1/mig";
    else
        QVERIFY(peer->script("postMigratorRecordMeta", answer));
    auto* recording = item->recordsModel->items().first();
    // With the .info file gone, the body has to carry an empty object as record_info_json, which
    // the comparison at the end expects.
    QVERIFY(QFile::remove(recording->recordPath + "/" + recording->recordFileName + ".info"));
    QPointer<sync_process> process = controller->postMigratorRecordMeta(item, recording);
    QVERIFY(process);
    // Either ending stops the wait, so a wrong outcome shows up at once in the checks below
    // instead of as a timeout.
    QVERIFY(peer->pump(
        [&] { return !rec->seen.filter(QRegularExpression("^(workFinished|serverFailed)")).isEmpty(); },
        15000));
    rec->settle(*peer);
    QVERIFY(process.isNull());
    if (finishes) {
        QCOMPARE(rec->seen, (QStringList{"processFinished 107", "workFinished"}));
    } else {
        // Other events may come before the failure, so the whole list is not fixed: only its last
        // entry, a single failure and the absence of any finish.
        QCOMPARE(rec->seen.last(), "serverFailed");
        QCOMPARE(rec->count("serverFailed"), 1);
        QVERIFY(rec->seen.filter("processFinished").isEmpty());
        QVERIFY(rec->seen.filter("workFinished").isEmpty());
    }

    const auto log = peer->requests();
    // A refused connection never reaches the fake server, so its log has to stay empty and there
    // is no body to examine.
    QCOMPARE(log.size(), refused ? 0 : 1);
    if (refused)
        return;
    QCOMPARE(log[0].value("path").toString(), "/mig/postMigratorRecordMeta");
    const QJsonObject body = log[0].value("json").toObject();
    // Comparing the whole object also rejects additional fields. The options must equal what the
    // item itself produces as JSON.
    QCOMPARE(body, (QJsonObject{{"project_uuid", f->get()->projectUUID.toString()},
                                {"point_uuid", item->uuid.toString()},
                                {"record_uuid", recording->uuid.toString()},
                                {"record_options_json", recording->itemToJson()},
                                {"record_info_json", QJsonObject()},
                                {"record_date", recording->timestamp.toSecsSinceEpoch()},
                                {"file_name", recording->recordFileName}}));
}

void tst_sync_controller_records::migratorPayload_data()
{
    // An empty path marks the rows in which nothing may be sent. Each of them has a single cause:
    // a point the project does not know, or an address that cannot be used.
    QTest::addColumn<QString>("migratorUrl"); // "PEER" for the fake server
    QTest::addColumn<bool>("knownPoint");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("path"); // empty: refused
    QTest::newRow("post") << "PEER" << true << false << "/mig/postMigratorRecordMeta";
    QTest::newRow("cancel") << "PEER" << true << true << "/mig/cancelMigratorRecordMeta";
    QTest::newRow("unknown point") << "PEER" << false << false << "";
    QTest::newRow("ftp scheme") << "ftp://127.0.0.1/mig" << true << false << "";
    QTest::newRow("not a URL") << "http://[::1" << true << false << "";
}

void tst_sync_controller_records::migratorPayload()
{
    QFETCH(QString, migratorUrl);
    QFETCH(bool, knownPoint);
    QFETCH(bool, cancel);
    QFETCH(QString, path);
    auto* item = f->get()->pointsModel->getPointByUuid(f->point(0));
    if (migratorUrl != "PEER")
        item->migratorUrl = migratorUrl;
    // The text is made of characters that form or URL encoding would change, plus Cyrillic, so the
    // comparison of the body shows that plain UTF-8 JSON went out. A new random uuid stands for
    // the unknown point.
    const QJsonObject payload{{"point_uuid", knownPoint ? f->point(0) : QUuid::createUuid().toString()},
                              {"record_uuid", "{r}"},
                              {"text", "+ & = # % ; Привет"}};
    QPointer<QNetworkReply> reply = controller->sendMigratorPayload(payload, cancel);
    if (path.isEmpty()) {
        QVERIFY(reply.isNull());
        // The condition is never true, so the events run for the full 200 ms and a request sent
        // late would still be seen.
        peer->pump([] { return false; }, 200);
        QVERIFY(peer->requests().isEmpty());
        return;
    }
    QVERIFY(reply);
    QVERIFY(peer->pump([&] { return reply->isFinished(); }, 10000));
    // Unread: the body is the caller's.
    QVERIFY(reply->bytesAvailable() > 0);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const auto log = peer->requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].value("path").toString(), path);
    QCOMPARE(log[0].value("content_type").toString(), "application/json");
    QCOMPARE(log[0].value("body").toString().toUtf8(), QJsonDocument(payload).toJson(QJsonDocument::Compact));
    // This call goes round the queue: the controller stays idle and the recorder sees no event at
    // all.
    QVERIFY(controller->isIdle());
    QVERIFY(rec->seen.isEmpty());
    // The reply is the caller's to delete; it is still alive here although it has finished.
    delete reply.data();
}

QTEST_GUILESS_MAIN(tst_sync_controller_records)
#include "tst_sync_controller_records.moc"
