// The record delivery queue against the scripted fake delivery server: full
// deliveries, back-off and holds on a frozen clock, the interpretation of
// every answer, destinations, identity and quarantine, the panel counts.

#include "delivery_test_support.h"
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QSqlDatabase>

using delivery_test::fixture;
using kvrd::engine::daemon_record_migrator;
using kvrd_test::delivery_peer;

namespace {

QString sha256Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

QJsonObject status(int http, const QJsonObject& json = QJsonObject{{"error", false}, {"success", true}})
{
    return QJsonObject{{"status", http}, {"json", json}};
}

QJsonObject ok(QJsonObject members)
{
    members.insert("error", false);
    members.insert("success", true);
    return QJsonObject{{"json", members}};
}

} // namespace

class tst_delivery_queue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullDelivery_data();
    void fullDelivery();
    void destinations_data();
    void destinations();
    void sameDestination_data();
    void sameDestination();
    void localModeSendsNothingButErases();
    void backOffFollowsTheSends();
    void httpStatusesThatHold_data();
    void httpStatusesThatHold();
    void statusAnswers_data();
    void statusAnswers();
    void changedDestinationCancelsAtTheOldOne();
    void stopDuringASendAsksForTheStatusAfterRestart();
    void stopDuringHashingHashesAgainAfterRestart();
    void entryOnHoldDoesNotHoldBackLaterOnes();
    void identityMismatchBlocks_data();
    void identityMismatchBlocks();
    void attemptedEntryWithoutHashStaysLocal();
    void quarantinedEntriesAreUntouched();
    void attemptsSaturate();
    void invalidUploadLinkBlocks();
    void panelStatusCounts();
    void credentialsNeverReachTheLogOrTheEntry();

private:
    // Waits, running the event loop, until the entry is gone or in the state.
    bool waitForState(const QString& recordUuid, const QString& state, int ms = 10000);
    // A recording sent once over MIGRATOR_SHARED whose send failed: "pending",
    // one attempt, due again at now + 5 s.
    QString sentOnce();

    std::unique_ptr<delivery_peer> peer;
    std::unique_ptr<fixture> f;
};

void tst_delivery_queue::init()
{
    peer = std::make_unique<delivery_peer>();
    QVERIFY(peer->isListening());
    f = std::make_unique<fixture>();
}

void tst_delivery_queue::cleanup()
{
    f.reset();
    peer.reset();
}

bool tst_delivery_queue::waitForState(const QString& recordUuid, const QString& state, int ms)
{
    return peer->pump(
        [&] {
            const QJsonObject e = f->entry(recordUuid);
            return state.isEmpty() ? e.isEmpty() : e.value("state").toString() == state;
        },
        ms);
}

QString tst_delivery_queue::sentOnce()
{
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    if (!f->startQueue() || !peer->script("postMigratorRecordMeta", status(500)))
        return QString();
    const QString uuid = f->record();
    const int before = int(peer->requests().size());
    if (uuid.isEmpty() || !peer->waitForRequests(before + 1) ||
        !peer->pump([&] { return f->entry(uuid).value("last_error").toString().contains("HTTP 500"); },
                    10000))
        return QString();
    return uuid;
}

void tst_delivery_queue::fullDelivery_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("daemonWork");
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<QStringList>("endpoints");
    QTest::newRow("upload") << "HTTP_UPLOAD" << false << false
                            << QStringList{"postRecordMeta", "uploadRecord"};
    QTest::newRow("shared") << "MIGRATOR_SHARED" << false << false << QStringList{"postMigratorRecordMeta"};
    QTest::newRow("shared daemon work")
        << "MIGRATOR_SHARED" << true << false << QStringList{"postDaemonWorkRecordMeta"};
    QTest::newRow("upload, adopted") << "HTTP_UPLOAD" << false << true
                                     << QStringList{"postRecordMeta", "uploadRecord"};
}

void tst_delivery_queue::fullDelivery()
{
    QFETCH(QString, mode);
    QFETCH(bool, daemonWork);
    QFETCH(bool, adopted);
    QFETCH(QStringList, endpoints);
    f->deliverTo(mode, peer->url("/api/?site=3"));
    f->makeQueue()->configureDelivery(daemonWork, QString());

    QString uuid;
    QString wav;
    QJsonObject payload;
    if (adopted) {
        // A recording of the point made before delivery was configured.
        wav = records_test::record(f->folder(), "record_2025-12-01_10_00_00_old");
        QFile file(wav);
        auto* item = new kvrd::data::recordModels::records_item(&file);
        QString error;
        QCOMPARE(f->point->recordsModel->addItemChecked(item, error), 0);
        uuid = item->uuid.toString();
        QVERIFY(f->startQueue());
        payload = f->entry(uuid).value("payload").toObject();
        QCOMPARE(payload.keys().size(), 7);
        QCOMPARE(payload.value("record_options_json").toObject().value("recordFileSize").toInteger(),
                 QFileInfo(wav).size());
    } else {
        QVERIFY(f->startQueue());
        uuid = f->record();
        QVERIFY(!uuid.isEmpty());
        wav = f->lastWav;
        payload = f->entry(uuid).value("payload").toObject();
    }
    const QString sha = sha256Of(wav);
    QVERIFY(QFile::exists(wav + ".info"));
    if (adopted)
        f->queue->tick();

    QVERIFY(waitForState(uuid, QString()));
    QCOMPARE(peer->endpoints(), endpoints);
    const QList<QJsonObject> requests = peer->requests();
    for (const QJsonObject& r : requests)
        QCOMPARE(r.value("query").toString(), "site=3");
    QJsonObject expected = payload;
    if (mode == "MIGRATOR_SHARED")
        expected.insert("file_sha256", sha);
    QCOMPARE(requests.first().value("json").toObject(), expected);
    if (mode == "HTTP_UPLOAD") {
        const QJsonObject part = requests.at(1).value("parts").toArray().first().toObject();
        QCOMPARE(part.value("sha256").toString(), sha);
        QCOMPARE(part.value("size").toInteger(),
                 payload.value("record_options_json").toObject().value("recordFileSize").toInteger());
    }
    QVERIFY(!QFile::exists(wav));
    QVERIFY(!QFile::exists(wav + ".info"));
    QVERIFY(f->entries().isEmpty());
    QVERIFY(f->point->recordsModel->items().isEmpty());
    QVERIFY(f->prj->localStorage->loadRecords(delivery_test::pointUuid.toString()).isEmpty());
}

void tst_delivery_queue::destinations_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("daemonWork");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("local") << "LOCAL"
                           << "CUSTOM_URL" << true << "" << false;
    QTest::newRow("unknown mode") << "FTP"
                                  << "CUSTOM_URL" << true << "" << false;
    QTest::newRow("shared") << "MIGRATOR_SHARED"
                            << "" << false << "http://m.example/x" << true;
    QTest::newRow("upload custom") << "HTTP_UPLOAD"
                                   << "CUSTOM_URL" << false << "https://c.example/u" << true;
    QTest::newRow("upload daemon sync, no daemon work") << "HTTP_UPLOAD"
                                                        << "DAEMON_SYNC_URL" << false << "" << false;
    QTest::newRow("upload daemon sync") << "HTTP_UPLOAD"
                                        << "DAEMON_SYNC_URL" << true << "http://d.example/s" << true;
    QTest::newRow("upload other source") << "HTTP_UPLOAD"
                                         << "PROJECT" << true << "" << false;
}

void tst_delivery_queue::destinations()
{
    QFETCH(QString, mode);
    QFETCH(QString, source);
    QFETCH(bool, daemonWork);
    QFETCH(QString, expected);
    QFETCH(bool, enabled);
    f->point->recordDeliveryMode = mode;
    f->point->migratorUrl = "http://m.example/x";
    f->point->syncUploadUrlSource = source;
    f->point->syncUploadCustomUrl = "https://c.example/u";
    daemon_record_migrator* q = f->makeQueue();
    q->configureDelivery(daemonWork, "http://d.example/s");
    QCOMPARE(q->destinationUrl(), expected);
    QCOMPARE(q->deliveryEnabled(), enabled);

    // Scheme and host decide whether a URL can be used at all.
    for (const char* bad : {"ftp://m.example/x", "http:///x", "m.example/x", "file:///tmp/x"}) {
        f->point->recordDeliveryMode = "MIGRATOR_SHARED";
        f->point->migratorUrl = bad;
        QVERIFY2(!q->deliveryEnabled(), bad);
    }
}

void tst_delivery_queue::sameDestination_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("savedTransport");
    QTest::addColumn<bool>("savedWork");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("work");
    QTest::addColumn<bool>("same");
    const QString u = "http://h.example/api";
    QTest::newRow("equal") << u << "HTTP_UPLOAD" << false << "HTTP_UPLOAD" << false << true;
    QTest::newRow("trailing slashes") << u + "//"
                                      << "HTTP_UPLOAD" << false << "HTTP_UPLOAD" << false << true;
    QTest::newRow("fragment") << u + "#x"
                              << "HTTP_UPLOAD" << false << "HTTP_UPLOAD" << false << true;
    QTest::newRow("other path") << "http://h.example/apx"
                                << "HTTP_UPLOAD" << false << "HTTP_UPLOAD" << false << false;
    QTest::newRow("other query") << u + "?a=1"
                                 << "HTTP_UPLOAD" << false << "HTTP_UPLOAD" << false << false;
    QTest::newRow("other transport") << u << "MIGRATOR_SHARED" << false << "HTTP_UPLOAD" << false << false;
    QTest::newRow("daemon work, upload") << u << "HTTP_UPLOAD" << true << "HTTP_UPLOAD" << false << true;
    QTest::newRow("daemon work, shared")
        << u << "MIGRATOR_SHARED" << true << "MIGRATOR_SHARED" << false << false;
    QTest::newRow("shared, same work") << u << "MIGRATOR_SHARED" << true << "MIGRATOR_SHARED" << true << true;
}

void tst_delivery_queue::sameDestination()
{
    QFETCH(QString, saved);
    QFETCH(QString, savedTransport);
    QFETCH(bool, savedWork);
    QFETCH(QString, mode);
    QFETCH(bool, work);
    QFETCH(bool, same);
    f->deliverTo(mode, "http://h.example/api/");
    f->makeQueue()->configureDelivery(work, QString());
    const QJsonObject entry{
        {"delivery_url", saved}, {"delivery_transport", savedTransport}, {"delivery_daemon_work", savedWork}};
    QCOMPARE(f->queue->sameDestination(entry), same);
}

void tst_delivery_queue::localModeSendsNothingButErases()
{
    f->deliverTo("HTTP_UPLOAD", peer->url());
    QVERIFY(f->startQueue());
    const QString sent = f->record();
    const QString deleting = f->record();
    QVERIFY(!sent.isEmpty() && !deleting.isEmpty());
    f->queue->stop();
    QVERIFY(f->entries().size() == 2);
    QJsonObject e = f->entry(deleting);
    e.insert("state", "deleting");
    QVERIFY(f->put(e));
    const QString wav = f->wavOf(deleting);
    f->point->recordDeliveryMode = "LOCAL";
    QVERIFY(!f->queue->deliveryEnabled());
    QVERIFY(!f->queue->prepareRecord(QUuid::createUuid().toString(), f->relative("x.wav"), QJsonObject()));
    f->queue->start();
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 0);
    QCOMPARE(f->entries().size(), 1);
    QCOMPARE(f->entry(sent).value("state").toString(), "pending");
    QVERIFY(!QFile::exists(wav));
}

void tst_delivery_queue::backOffFollowsTheSends()
{
    const QString uuid = sentOnce();
    QVERIFY(!uuid.isEmpty());
    QVERIFY(peer->script("postMigratorRecordMeta",
                         QJsonArray{status(500), status(500), status(500), status(500), status(500)}));
    // After send n the wait is 5, 10, 20, 40, 60, then 60 s; a failed status
    // query waits as long as the send before it.
    const QList<qint64> waits{5, 10, 20, 40, 60, 60};
    for (int n = 1; n <= waits.size(); ++n) {
        QJsonObject e = f->entry(uuid);
        QCOMPARE(e.value("attempts").toInt(), n);
        QCOMPARE(e.value("state").toString(), "pending");
        QCOMPARE(e.value("next_attempt").toInteger() - f->now, waits.at(n - 1));
        if (n == waits.size())
            break;
        // Not yet due: nothing goes out.
        const int before = int(peer->requests().size());
        f->now += waits.at(n - 1) - 1;
        f->queue->tick();
        QTest::qWait(30);
        QCOMPARE(peer->requests().size(), before);
        f->now += 1;
        if (n == 2) {
            // One failing status query: the same wait again, no new send.
            QVERIFY(peer->script("getRecordDeliveryStatus", status(503)));
            f->queue->tick();
            QVERIFY(peer->pump(
                [&] { return f->entry(uuid).value("last_error").toString().contains("HTTP 503"); }, 10000));
            QCOMPARE(f->entry(uuid).value("next_attempt").toInteger() - f->now, waits.at(n - 1));
            QCOMPARE(f->entry(uuid).value("attempts").toInt(), n);
            f->now += waits.at(n - 1);
        }
        const int sent = int(peer->requests().size());
        f->queue->tick();
        // The status query finds nothing (ABSENT), so the file is sent again.
        QVERIFY(peer->waitForRequests(sent + 2));
        QVERIFY(peer->pump(
            [&] {
                return f->entry(uuid).value("attempts").toInt() == n + 1 &&
                       f->entry(uuid).value("state").toString() == "pending";
            },
            10000));
        QCOMPARE(peer->endpoints().mid(sent),
                 (QStringList{"getRecordDeliveryStatus", "postMigratorRecordMeta"}));
    }
}

void tst_delivery_queue::httpStatusesThatHold_data()
{
    QTest::addColumn<int>("http");
    QTest::addColumn<bool>("hold");
    QTest::newRow("400") << 400 << true;
    QTest::newRow("404") << 404 << true;
    QTest::newRow("408") << 408 << false;
    QTest::newRow("423") << 423 << false;
    QTest::newRow("429") << 429 << false;
    QTest::newRow("499") << 499 << true;
    QTest::newRow("302") << 302 << false;
    QTest::newRow("500") << 500 << false;
}

void tst_delivery_queue::httpStatusesThatHold()
{
    QFETCH(int, http);
    QFETCH(bool, hold);
    f->deliverTo("HTTP_UPLOAD", peer->url());
    QVERIFY(f->startQueue());
    QVERIFY(peer->script("postRecordMeta", status(http)));
    const QString uuid = f->record();
    QVERIFY(peer->pump([&] { return !f->entry(uuid).value("last_error").toString().isEmpty(); }, 10000));
    const QJsonObject e = f->entry(uuid);
    QCOMPARE(e.value("delivery_hold").toBool(false), hold);
    QCOMPARE(e.value("state").toString(), "pending");
    QCOMPARE(e.value("next_attempt").toInteger() - f->now, hold ? 60 : 5);
    QCOMPARE(e.value("last_error").toString().left(34), QStringLiteral("Record delivery request failed (HT"));
    QVERIFY(QFile::exists(f->wavOf(uuid)));
}

void tst_delivery_queue::statusAnswers_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("outcome");
    const QJsonValue t = true;
    const QJsonValue n = false;
    QTest::newRow("COMMITTED") << ok({{"status", "COMMITTED"},
                                      {"source_delete_safe", t},
                                      {"destination_change_safe", n}})
                               << "erased";
    QTest::newRow("RETAINED_OUT") << ok({{"status", "RETAINED_OUT"},
                                         {"source_delete_safe", t},
                                         {"destination_change_safe", n}})
                                  << "erased";
    QTest::newRow("COMMITTED without change key")
        << ok({{"status", "COMMITTED"}, {"source_delete_safe", t}}) << "rescheduled";
    QTest::newRow("COMMITTED, delete safe as text")
        << ok({{"status", "COMMITTED"}, {"source_delete_safe", "true"}, {"destination_change_safe", n}})
        << "rescheduled";
    QTest::newRow("accepted is no status answer")
        << ok({{"status", "accepted"}, {"source_delete_safe", t}, {"destination_change_safe", n}})
        << "rescheduled";
    QTest::newRow("committed, lower case")
        << ok({{"status", "committed"}, {"source_delete_safe", t}, {"destination_change_safe", n}})
        << "rescheduled";
    QTest::newRow("COMMITTED but HTTP 500")
        << QJsonObject{{"status", 500},
                       {"json", QJsonObject{{"error", false},
                                            {"success", true},
                                            {"status", "COMMITTED"},
                                            {"source_delete_safe", t},
                                            {"destination_change_safe", n}}}}
        << "rescheduled";
    QTest::newRow("FENCED")
        << ok({{"status", "FENCED"}, {"source_delete_safe", n}, {"destination_change_safe", t}}) << "fenced";
    QTest::newRow("cancelled") << ok({{"status", "cancelled"},
                                      {"source_delete_safe", n},
                                      {"destination_change_safe", t}})
                               << "fenced";
    QTest::newRow("FENCED without delete key")
        << ok({{"status", "FENCED"}, {"destination_change_safe", t}}) << "rescheduled";
    QTest::newRow("PENDING")
        << ok({{"status", "PENDING"}, {"source_delete_safe", n}, {"destination_change_safe", n}}) << "resent";
    QTest::newRow("ABSENT")
        << ok({{"status", "ABSENT"}, {"source_delete_safe", n}, {"destination_change_safe", n}}) << "resent";
    QTest::newRow("ABSENT but change safe")
        << ok({{"status", "ABSENT"}, {"source_delete_safe", n}, {"destination_change_safe", t}})
        << "rescheduled";
}

void tst_delivery_queue::statusAnswers()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, outcome);
    const QString uuid = sentOnce();
    QVERIFY(!uuid.isEmpty());
    const QString wav = f->wavOf(uuid);
    QVERIFY(peer->script("getRecordDeliveryStatus", answer));
    f->now += 5;
    const int before = int(peer->requests().size());
    f->queue->tick();
    QVERIFY(peer->waitForRequests(before + 1));
    QCOMPARE(peer->requests().last().value("endpoint").toString(), "getRecordDeliveryStatus");
    if (outcome == "erased") {
        QVERIFY(waitForState(uuid, QString()));
        QVERIFY(!QFile::exists(wav));
    } else if (outcome == "rescheduled") {
        QVERIFY(peer->pump([&] { return f->entry(uuid).value("next_attempt").toInteger() == f->now + 5; },
                           10000));
        QCOMPARE(f->entry(uuid).value("state").toString(), "pending");
        QVERIFY(!f->entry(uuid).contains("delivery_hold"));
        QVERIFY(QFile::exists(wav));
    } else if (outcome == "fenced") {
        QVERIFY(waitForState(uuid, "blocked"));
        QCOMPARE(f->entry(uuid).value("delivery_hold").toBool(), true);
        QCOMPARE(f->entry(uuid).value("last_error").toString(),
                 "The previous destination fenced this recording; automatic delivery to it is disabled.");
        QVERIFY(QFile::exists(wav));
    } else {
        // Sent again to the same place; the model server then takes it.
        QVERIFY(waitForState(uuid, QString()));
        QCOMPARE(peer->endpoints().mid(before),
                 (QStringList{"getRecordDeliveryStatus", "postMigratorRecordMeta"}));
        QCOMPARE(peer->requests().last().value("json").toObject().value("file_sha256").toString().size(), 64);
    }
    QCOMPARE(peer->requests().size(), before + (outcome == "resent" ? 2 : 1));
}

void tst_delivery_queue::changedDestinationCancelsAtTheOldOne()
{
    const QString uuid = sentOnce();
    QVERIFY(!uuid.isEmpty());
    f->deliverTo("MIGRATOR_SHARED", peer->url("/new/"));
    f->now += 5;
    const int before = int(peer->requests().size());
    f->queue->tick();
    // Status at the old place (ABSENT), cancel there (cancelled, change safe),
    // then a fresh delivery to the new one.
    QVERIFY(peer->pump([&] { return f->entry(uuid).value("delivery_url").toString() == peer->url("/new/"); },
                       10000));
    const QJsonObject e = f->entry(uuid);
    QCOMPARE(e.value("state").toString(), "pending");
    QCOMPARE(e.value("attempts").toInt(), 0);
    f->queue->tick();
    QVERIFY(waitForState(uuid, QString()));
    QStringList paths;
    for (const QJsonObject& r : peer->requests().mid(before))
        paths << r.value("path").toString();
    QCOMPARE(paths, (QStringList{"/api/getRecordDeliveryStatus", "/api/cancelMigratorRecordMeta",
                                 "/new/postMigratorRecordMeta"}));
}

void tst_delivery_queue::stopDuringASendAsksForTheStatusAfterRestart()
{
    f->deliverTo("HTTP_UPLOAD", peer->url());
    QVERIFY(f->startQueue());
    QVERIFY(peer->script("uploadRecord", QJsonObject{{"model", true}, {"hold", "upload"}}));
    const QString uuid = f->record();
    QVERIFY(peer->waitForHeld("upload"));
    f->queue->stop();
    QVERIFY(peer->release("upload"));
    QTest::qWait(100);
    QJsonObject e = f->entry(uuid);
    QCOMPARE(e.value("state").toString(), "sending");
    QCOMPARE(e.value("attempts").toInt(), 1);
    QVERIFY(!e.value("upload_link").toString().isEmpty());
    f->queue->start();
    QVERIFY(waitForState(uuid, QString()));
    QCOMPARE(peer->endpoints(), (QStringList{"postRecordMeta", "uploadRecord", "getRecordDeliveryStatus"}));
}

void tst_delivery_queue::stopDuringHashingHashesAgainAfterRestart()
{
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    // 2.4 MB: three hash steps, so the queue can be stopped in between.
    const QString uuid = f->record(300000);
    QVERIFY(!uuid.isEmpty());
    QCoreApplication::processEvents(); // the tick that completeRecord scheduled starts hashing
    f->queue->stop();
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 0);
    const QJsonObject e = f->entry(uuid);
    QCOMPARE(e.value("state").toString(), "pending");
    QCOMPARE(e.value("attempts").toInt(), 0);
    QVERIFY(!e.contains("file_sha256"));
    f->queue->start();
    QVERIFY(waitForState(uuid, QString()));
    QCOMPARE(peer->endpoints(), QStringList{"postMigratorRecordMeta"});
}

void tst_delivery_queue::entryOnHoldDoesNotHoldBackLaterOnes()
{
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString first = f->record();
    const QString second = f->record();
    QJsonObject e = f->entry(first);
    e.insert("attempts", 1);
    e.insert("state", "pending");
    e.insert("file_sha256", QString(64, 'a'));
    e.insert("next_attempt", f->now + 100);
    QVERIFY(f->put(e));
    f->queue->start();
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 0);
    e.insert("delivery_hold", true);
    QVERIFY(f->put(e));
    f->queue->tick();
    QVERIFY(waitForState(second, QString()));
    QCOMPARE(peer->endpoints(), QStringList{"postMigratorRecordMeta"});
    QCOMPARE(f->entry(first), e);
}

void tst_delivery_queue::identityMismatchBlocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("project") << "project_uuid" << QUuid::createUuid().toString();
    QTest::newRow("point") << "point_uuid" << QUuid::createUuid().toString();
    QTest::newRow("record") << "record_uuid" << QUuid::createUuid().toString();
    QTest::newRow("file name") << "file_name"
                               << "other.wav";
    QTest::newRow("project upper case") << "project_uuid" << delivery_test::projectUuid.toString().toUpper();
}

void tst_delivery_queue::identityMismatchBlocks()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString uuid = f->record();
    QJsonObject e = f->entry(uuid);
    QJsonObject payload = e.value("payload").toObject();
    payload.insert(name, value);
    e.insert("payload", payload);
    QVERIFY(f->put(e));
    f->queue->start();
    QVERIFY(waitForState(uuid, "blocked"));
    QCOMPARE(f->entry(uuid).value("last_error").toString(),
             "The queued recording identity does not match this project and point.");
    QCOMPARE(peer->requests().size(), 0);
    QVERIFY(QFile::exists(f->wavOf(uuid)));
}

void tst_delivery_queue::attemptedEntryWithoutHashStaysLocal()
{
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString uuid = f->record();
    QJsonObject e = f->entry(uuid);
    e.insert("attempts", 1);
    e.insert("state", "sending");
    e.insert("file_sha256", QString(64, 'A'));
    QVERIFY(f->put(e));
    f->queue->start();
    QVERIFY(waitForState(uuid, "blocked"));
    QCOMPARE(f->entry(uuid).value("delivery_hold").toBool(), true);
    QCOMPARE(f->entry(uuid).value("last_error").toString(),
             "The original delivery address or hash is unknown; the recording remains local.");
    QCOMPARE(peer->requests().size(), 0);
}

void tst_delivery_queue::quarantinedEntriesAreUntouched()
{
    f->deliverTo("MIGRATOR_SHARED", peer->url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString a = f->record();
    const QString b = f->record();
    // Retention over the limit must leave them too.
    f->point->isRRDEnabled = true;
    f->point->RRDSize = 1;
    QList<QJsonObject> frozen;
    for (const QString& uuid : {a, b}) {
        QJsonObject e = f->entry(uuid);
        e.insert("identity_quarantine", true);
        e.insert("state", uuid == a ? "deleting" : "pending");
        QVERIFY(f->put(e));
        frozen << e;
    }
    f->queue->start();
    f->queue->tick();
    QTest::qWait(100);
    QCOMPARE(peer->requests().size(), 0);
    QCOMPARE(f->entry(a), frozen.at(0));
    QCOMPARE(f->entry(b), frozen.at(1));
    QVERIFY(QFile::exists(f->wavOf(a)) && QFile::exists(f->wavOf(b)));
}

void tst_delivery_queue::attemptsSaturate()
{
    const QString uuid = sentOnce();
    QVERIFY(!uuid.isEmpty());
    QJsonObject e = f->entry(uuid);
    e.insert("attempts", 2147483647);
    QVERIFY(f->put(e));
    QVERIFY(peer->script("postMigratorRecordMeta", status(500)));
    f->now += 60;
    const int before = int(peer->requests().size());
    f->queue->tick();
    QVERIFY(peer->waitForRequests(before + 2));
    QVERIFY(peer->pump([&] { return f->entry(uuid).value("state").toString() == "pending"; }, 10000));
    QCOMPARE(f->entry(uuid).value("attempts").toInteger(), 2147483647);
    QCOMPARE(f->entry(uuid).value("next_attempt").toInteger() - f->now, 60);
}

void tst_delivery_queue::invalidUploadLinkBlocks()
{
    f->deliverTo("HTTP_UPLOAD", peer->url());
    QVERIFY(f->startQueue());
    QVERIFY(peer->script("postRecordMeta", ok({{"link", ".."}})));
    const QString uuid = f->record();
    QVERIFY(waitForState(uuid, "blocked"));
    QCOMPARE(f->entry(uuid).value("last_error").toString(), "The server returned an invalid upload link.");
    QVERIFY(!f->entry(uuid).contains("upload_link"));
    QCOMPARE(peer->endpoints(), QStringList{"postRecordMeta"});
}

void tst_delivery_queue::panelStatusCounts()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    struct row
    {
        QString state;
        QString error;
    };
    const QList<row> rows{{"recording", ""}, {"deleting", "x"}, {"blocked", ""},    {"pending", "x"},
                          {"pending", ""},   {"sending", ""},   {"cancelling", ""}, {"odd", ""}};
    for (const row& r : rows) {
        const QString uuid = QUuid::createUuid().toString();
        QVERIFY(f->put(QJsonObject{{"record_uuid", uuid}, {"state", r.state}, {"last_error", r.error}}));
    }
    QCOMPARE(f->queue->panelStatus(), (QJsonObject{{"pending", 3}, {"failed", 2}}));

    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::database(name, false).close();
    QCOMPARE(f->queue->panelStatus(),
             (QJsonObject{{"pending", QJsonValue::Null}, {"failed", QJsonValue::Null}}));
}

void tst_delivery_queue::credentialsNeverReachTheLogOrTheEntry()
{
    // Nothing listens on the discard port; Qt's error text quotes the URL.
    const QString url = "http://agent:s3cret@127.0.0.1:9/api/";
    f->deliverTo("MIGRATOR_SHARED", url);
    storage_test::log_capture log;
    QVERIFY(f->startQueue());
    const QString uuid = f->record();
    QVERIFY(peer->pump([&] { return !f->entry(uuid).value("last_error").toString().isEmpty(); }, 10000));
    const QJsonObject e = f->entry(uuid);
    QVERIFY2(e.value("last_error").toString().startsWith("Record delivery request failed (HTTP 0): "),
             qPrintable(e.value("last_error").toString()));
    QVERIFY(!e.value("last_error").toString().contains("s3cret"));
    // The destination itself is kept as given.
    QCOMPARE(e.value("delivery_url").toString(), url);
    QVERIFY(!log.all(QtWarningMsg).isEmpty());
    for (const QString& line : log.all(QtWarningMsg) + log.all(QtDebugMsg))
        QVERIFY2(!line.contains("s3cret") && !line.contains("agent"), qPrintable(line));
}

QTEST_GUILESS_MAIN(tst_delivery_queue)
#include "tst_delivery_queue.moc"
