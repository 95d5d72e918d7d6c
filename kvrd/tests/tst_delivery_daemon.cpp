// The recorder's daemon mode: the free-space reserve and its watchdog, the
// hand-over of every recording to the delivery queue, refused completions
// retried, failures abandoning the entry, a recording delivered end to end.

#include "delivery_test_support.h"
#include "points_test_support.h"
#include "storage_test_support.h"
#include "sync_driver.h"

#include <kvrd/engine/daemon_recorder.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>

#include <cmath>

using delivery_test::fixture;
using kvrd::data::sync::delivery_seams;
using kvrd::engine::daemon_recorder;
using kvrd_test::delivery_peer;

namespace {

using kvrd_test::sync_driver;

constexpr qint64 MiB = 1024 * 1024;

} // namespace

class tst_delivery_daemon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reserveFromConfiguration_data();
    void reserveFromConfiguration();
    void hugeReserveRefusesAndAbandons();
    void recordingIsDeliveredEndToEnd();
    void watchdogStopsWithANormalFinalisation();
    void linkRecordingIsRefusedWithAQueue();
    void queueNotReadyRefusesTheStart();
    void refusedCompletionIsRetriedUntilAccepted();
    void failedFinalisationAbandonsTheEntry();
    void destroyedRecorderLeavesItsEntryRecording();

private:
    std::unique_ptr<daemon_recorder> makeRecorder();

    std::unique_ptr<fixture> f;
    std::unique_ptr<sync_driver> driver;
    qint64 available = 0;
};

void tst_delivery_daemon::init()
{
    f = std::make_unique<fixture>();
    driver = std::make_unique<sync_driver>(2, 0.25);
    driver->start("dev", 1000.0);
    // The point records both ports of a device of the project.
    auto* device = points_test::addDevice(*f->prj->devicesModel, {0, 1});
    QJsonObject json = points_test::pointJson("P1", delivery_test::pointUuid, device, {0, 1});
    f->point = std::make_unique<kvrd::data::pointModels::points_item>(
        f->prj->projectDir, json, f->prj->devicesModel, f->prj->localStorage);
    available = 1LL << 50;
    delivery_seams::availableBytes = [this](const QString&) {
        return available;
    };
}

void tst_delivery_daemon::cleanup()
{
    delivery_seams::availableBytes = nullptr;
    f->queue.reset();
    driver.reset();
    f.reset();
    points_test::flushDeferred();
}

std::unique_ptr<daemon_recorder> tst_delivery_daemon::makeRecorder()
{
    return std::make_unique<daemon_recorder>(driver.get(), f->prj.get(), f->point.get(), 0);
}

void tst_delivery_daemon::reserveFromConfiguration_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<qint64>("reserve");
    QTest::addColumn<bool>("warned");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(2000) << false;
    QTest::newRow("text") << QJsonValue("500") << qint64(2000) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(2000) << false;
    QTest::newRow("zero") << QJsonValue(0) << qint64(0) << false;
    QTest::newRow("500") << QJsonValue(500) << qint64(500) << false;
    QTest::newRow("largest") << QJsonValue(2147483647.0) << qint64(2147483647) << false;
    QTest::newRow("fraction") << QJsonValue(1.5) << qint64(2000) << true;
    QTest::newRow("negative") << QJsonValue(-1) << qint64(2000) << true;
    QTest::newRow("too large") << QJsonValue(3000000000.0) << qint64(2000) << true;
}

void tst_delivery_daemon::reserveFromConfiguration()
{
    QFETCH(QJsonValue, value);
    QFETCH(qint64, reserve);
    QFETCH(bool, warned);
    auto rec = makeRecorder();
    QJsonObject recorder;
    if (!value.isUndefined())
        recorder.insert("minFreeMiB", value);
    storage_test::log_capture log;
    // A null queue: the free-space guard only.
    rec->configureDaemon(nullptr, QJsonObject{{"recorder", recorder}});
    QCOMPARE(log.matching(QtWarningMsg, "Invalid recorder.minFreeMiB; using 2000 MiB.").size(),
             warned ? 1 : 0);

    // Unlimited recording: the reserve plus 4096 bytes must be free.
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    available = reserve * MiB + 4095;
    QVERIFY(!rec->startRecord(0, "c"));
    QCOMPARE(failed.last().at(0).toString(), "Recording skipped: insufficient free disk space.");
    available += 1;
    QVERIFY(rec->startRecord(0, "c"));
    rec->stopRecord();
    QVERIFY(failed.wait(5000)); // stopped before any sample: an invalid file
    // A timed one also needs its samples: 2 inputs x 1000 Hz x 10 s x 4 bytes.
    available = reserve * MiB + 4096 + 80000 - 1;
    QVERIFY(!rec->startRecord(10, "c"));
    available += 1;
    QVERIFY(rec->startRecord(10, "c"));
    rec->stopRecord();
    QVERIFY(failed.wait(5000));
    // A volume that cannot be written refuses every start.
    available = -1;
    QVERIFY(!rec->startRecord(0, "c"));
}

void tst_delivery_daemon::hugeReserveRefusesAndAbandons()
{
    // The real volume of the test folder.
    delivery_seams::availableBytes = nullptr;
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject{{"recorder", QJsonObject{{"minFreeMiB", 2147483647}}}});
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(!rec->startRecord(0, "c"));
    QCOMPARE(failed.first().at(0).toString(), "Recording skipped: insufficient free disk space.");
    // Registered first, then abandoned; no file was written.
    const QJsonArray entries = f->entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()["state"].toString(), "blocked");
    QCOMPARE(entries.first()["last_error"].toString(), "Recording skipped: insufficient free disk space.");
    QVERIFY(!QFile::exists(rec->path()));
    QVERIFY(!rec->isRecording());
}

void tst_delivery_daemon::recordingIsDeliveredEndToEnd()
{
    delivery_peer peer;
    QVERIFY(peer.isListening());
    f->deliverTo("HTTP_UPLOAD", peer.url());
    QVERIFY(f->startQueue());
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QVERIFY(rec->startRecord(0, "bearing"));
    const QString wav = rec->path();
    const QString uuid = f->entries().first()["record_uuid"].toString();
    QCOMPARE(f->entry(uuid)["state"].toString(), "recording");
    QCOMPARE(f->entry(uuid)["relative_file"].toString(), f->relative(QFileInfo(wav).fileName()));
    driver->feed(0.5);
    rec->stopRecord();
    QVERIFY(finished.wait(5000));
    // With a queue the recording is not the point's.
    QVERIFY(f->point->recordsModel->items().isEmpty());
    QVERIFY(peer.pump([&] { return f->entries().isEmpty(); }, 10000));
    QCOMPARE(peer.endpoints(), (QStringList{"postRecordMeta", "uploadRecord"}));
    const QJsonObject meta = peer.requests().first()["json"].toObject();
    QCOMPARE(meta["record_uuid"].toString(), uuid);
    QCOMPARE(meta["file_name"].toString(), QFileInfo(wav).fileName());
    QCOMPARE(meta["record_info_json"].toObject()["comment"].toString(), "bearing");
    QCOMPARE(peer.requests().at(1)["parts"].toArray().first()["size"].toInteger(),
             meta["record_options_json"].toObject()["recordFileSize"].toInteger());
    QVERIFY(!QFile::exists(wav));
    QVERIFY(!QFile::exists(wav + ".info"));
}

void tst_delivery_daemon::watchdogStopsWithANormalFinalisation()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop(); // nothing is sent: the entry is looked at as stored
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject{{"recorder", QJsonObject{{"minFreeMiB", 100}}}});
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0, "c"));
    driver->feed(0.5);
    storage_test::log_capture log;
    available = 100 * MiB + 4095;
    QVERIFY(finished.wait(5000));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(log.matching(QtWarningMsg, "Recording stopped: insufficient free disk space.").size(), 1);
    const QJsonObject e = f->entries().first().toObject();
    QCOMPARE(e["state"].toString(), "pending");
    QVERIFY(kvrd::engine::completeWav(rec->path()));
}

void tst_delivery_daemon::linkRecordingIsRefusedWithAQueue()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QTemporaryDir outside;
    QVERIFY(!rec->startRecord(0, "c", kvrd::customTypes::link, outside.path()));
    QCOMPARE(failed.first().at(0).toString(), "Migration requires a record in the project directory.");
    QVERIFY(f->entries().isEmpty());
    QVERIFY(QDir(outside.path()).isEmpty());
}

void tst_delivery_daemon::queueNotReadyRefusesTheStart()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    f->makeQueue(); // never started: start-up has not run
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(!rec->startRecord(0, "c"));
    QCOMPARE(failed.first().at(0).toString(), "Recording skipped: unable to persist the migration queue.");
    QVERIFY(f->entries().isEmpty());
    QVERIFY(!QFile::exists(rec->path()));
}

void tst_delivery_daemon::refusedCompletionIsRetriedUntilAccepted()
{
    delivery_seams::timeScale = 0.01; // the 5000 ms retry in 50 ms
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy finalization(rec.get(), &daemon_recorder::finalizationFailed);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0, "c"));
    driver->feed(0.5);
    // The queue refuses: the payload names another project now.
    const QUuid projectUuid = f->prj->projectUUID;
    f->prj->projectUUID = QUuid::createUuid();
    storage_test::log_capture log;
    rec->stopRecord();
    QTRY_VERIFY_WITH_TIMEOUT(log.matching(QtWarningMsg, "migration queue finalization failed").size() >= 3,
                             5000);
    QCOMPARE(finalization.count(), 1);
    QCOMPARE(finalization.first().at(0).toString(),
             "Recording saved, but migration queue finalization failed.");
    QCOMPARE(failed.count(), 0);
    QVERIFY(rec->isRecording());
    // Meanwhile new starts are refused and stops do nothing.
    QVERIFY(!rec->startRecord(0, "c"));
    rec->stopRecord();
    QCOMPARE(f->entries().first()["state"].toString(), "recording");

    f->prj->projectUUID = projectUuid;
    QVERIFY(finished.wait(5000));
    QCOMPARE(finalization.count(), 1);
    QCOMPARE(f->entries().first()["state"].toString(), "pending");
    QVERIFY(!rec->isRecording());
}

void tst_delivery_daemon::failedFinalisationAbandonsTheEntry()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0, "c"));
    driver->feed(0.2);
    // The sidecar goes before the recording ends.
    QVERIFY(QFile::remove(rec->path() + ".info"));
    rec->stopRecord();
    QVERIFY(failed.wait(5000));
    const QString message = "Recording failed: unable to read the record information file.";
    QCOMPARE(failed.first().at(0).toString(), message);
    const QJsonObject e = f->entries().first().toObject();
    QCOMPARE(e["state"].toString(), "blocked");
    QCOMPARE(e["last_error"].toString(), message);
    // The WAV stays for whoever looks at the blocked entry.
    QVERIFY(QFile::exists(rec->path()));
}

void tst_delivery_daemon::destroyedRecorderLeavesItsEntryRecording()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    auto rec = makeRecorder();
    rec->configureDaemon(f->queue.get(), QJsonObject());
    QVERIFY(rec->startRecord(0, "c"));
    driver->feed(0.2);
    const QString wav = rec->path();
    rec.reset();
    points_test::flushDeferred();
    QCoreApplication::processEvents();
    QCOMPARE(f->entries().first()["state"].toString(), "recording");
    // What start-up recovery later finds: a complete file with its sidecar.
    QVERIFY(kvrd::engine::completeWav(wav));
    QVERIFY(QFile::exists(wav + ".info"));
}

QTEST_GUILESS_MAIN(tst_delivery_daemon)
#include "tst_delivery_daemon.moc"
