// Recording the current route point with the test-double driver: the
// refusals of a start in their order, the duration modes, the storage rule
// through the disk seam, the clock's checks, a stored record read back from
// disk, the project database and the preferences, stopping, the recorder's
// failure texts, and the release of a running record.

#include "recorder_record_test_support.h"

#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvr_core/device.h>
#include <kvr_hw/player_file_wav.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

#include <limits>

using namespace record_test;

// Lets storage_data() use DiskSpace as a column type. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(RecorderController::DiskSpace)

namespace {

const QString pointLabel = QStringLiteral("Насос 1");
// The reserve of 128 MiB is 134217728 bytes, the number used in the storage and clock tests. The
// same text serves as the refusal of a start and as the warning of a record stopped by the clock.
const QString noSpace = QStringLiteral("Недостаточно места: нужен объём записи и запас 128 МиБ.");
const QString diskUnusable = QStringLiteral("Диск проекта недоступен для записи.");
// This text is a refusal when the mode depends on the diagnostic, and a note after the status when
// the record can run without it.
const QString noDiagnostic = QStringLiteral("Для точки не включён запуск диагностики.");

// A usable disk with the given free bytes. The fields are positional: valid, ready, read-only,
// available bytes; a negative number of bytes stands for unknown free space.
RecorderController::DiskSpace freeSpace(qint64 bytes)
{
    return {true, true, false, bytes};
}

// The 64-bit RIFF and data sizes of the "ds64" chunk at offset 56.
std::pair<qint64, qint64> wavSizes(const QByteArray& bytes)
{
    // The chunk's name and its own length take 8 bytes, so the RIFF size starts at 64 and the data
    // size at 72. A file shorter than the 124-byte header gives -1 for both, which matches no real
    // size and fails the caller's comparison.
    if (bytes.size() < 124 || bytes.mid(56, 4) != "ds64")
        return {-1, -1};
    return {qint64(qFromLittleEndian<quint64>(bytes.constData() + 64)),
            qint64(qFromLittleEndian<quint64>(bytes.constData() + 72))};
}

// A stop completes asynchronously, so this keeps the event loop running until the controller is
// idle. On a timeout the macro returns from the helper while the calling test goes on.
void waitIdle(RecorderController* recorder)
{
    QTRY_VERIFY_WITH_TIMEOUT(!recorder->recording(), 5000);
}

} // namespace

// Each test has its own RecordProject and feeds the driver by hand through push() or
// set_ai_data(), except where the driver streams by itself. Time and disk are simulated:
// advanceTestClock() moves the clock, updateClock() runs one tick, and diskSpaceQuery and
// fileSizeQuery replace the answers of the system.
class RecorderControllerRecordTest : public QObject
{
    Q_OBJECT

private slots:
    // The driver is installed once for all tests, into an emptied folder, so that it is the one
    // found when a project connects.
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    // The condition names a branch in refusals(). A misspelt name would break nothing in the
    // prepared project, the start would succeed and the row would fail.
    void refusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("error");
        const QString connectFirst = QStringLiteral("Сначала подключите устройство.");
        const QString finishDiagnostic = QStringLiteral("Сначала завершите или остановите диагностику.");
        const QString badData =
            QStringLiteral("Нет корректных данных канала «%1». Проверьте поток и калибровку.");
        QTest::newRow("not connected") << "notConnected" << connectFirst;
        // Closing the project gives the same text as a missing connection.
        QTest::newRow("no project") << "noProject" << connectFirst;
        // Two separate sources block the start with one text: the controller's own diagnostic
        // state and the session's diagnostic runner.
        QTest::newRow("live diagnostic") << "liveDiagnostic" << finishDiagnostic;
        QTest::newRow("diagnostic runner") << "runner" << finishDiagnostic;
        QTest::newRow("no route point")
            << "noRoute" << QStringLiteral("Выберите маршрут с точкой для записи.");
        QTest::newRow("point without device")
            << "pointWithoutDevice" << QStringLiteral("Точка не связана с подключённым устройством.");
        // The %1 stays in the text here and is filled in refusals(), because the point's label is
        // known only once the project has been built.
        QTest::newRow("no channel") << "noChannel"
                                    << QStringLiteral(
                                           "У точки нет доступных каналов для записи. Каналы точки "
                                           "«%1» отмечаются в редакторе проекта: «Точки измерения» → "
                                           "«Каналы записи».");
        // Port 5 is not on the 2-input driver: counted before availability.
        QTest::newRow("channels changed")
            << "portGone" << QStringLiteral("Состав каналов изменился. Выберите доступные каналы заново.");
        QTest::newRow("channel offline")
            << "offline"
            << QStringLiteral("Выбранный канал «Y» недоступен. Снимите выбор или восстановите подключение.");
        QTest::newRow("stale data")
            << "stale"
            << QStringLiteral("Нет новых данных устройства. Дождитесь потока перед началом записи.");
        // The point records channel 0 while its tacho signal comes from channel 1, so the record
        // would miss the channel it depends on.
        QTest::newRow("tacho channel not recorded")
            << "tacho"
            << QStringLiteral(
                   "Тахоканал точки не выбран для записи или недоступен. Проверьте настройки точки.");
        QTest::newRow("one-sample block") << "oneSample" << badData.arg("X");
        QTest::newRow("NaN on the second channel") << "nan" << badData.arg("Y");
        QTest::newRow("infinite sample") << "inf" << badData.arg("X");
        QTest::newRow("zero rate") << "zeroRate" << badData.arg("X");
    }
    // The test prepares a point, applies the one named condition and then makes an otherwise valid
    // start. The refusal has to show in the error and the status, and no recorder may be created.
    void refusals()
    {
        QFETCH(QString, condition);
        QFETCH(QString, error);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        // The route is set but no device is connected, so the missing connection is the one
        // obstacle.
        if (condition == QLatin1String("notConnected")) {
            QVERIFY(recorder->configureRoute("point", p.deviceUuid, p.pointUuid));
        } else if (condition == QLatin1String("noRoute")) {
            // The device is connected and has delivered fresh data, so that the empty route is
            // what gets refused.
            QVERIFY(recorder->configureRoute("empty", p.deviceUuid, p.deviceUuid));
            QVERIFY(recorder->connectDevice(p.deviceUuid));
            QTRY_VERIFY(recorder->connected());
            p.push(200);
        } else {
            QVERIFY(p.connect());
        }
        // Conditions that leave the device disconnected or close the project do not touch this
        // pointer.
        kvr::hw::adc* driver = recorder->testDriver();
        const int frames = 200;
        // Samples are interleaved by frame: even indexes belong to channel X and odd ones to Y,
        // 400 values for 200 frames.
        std::vector<double> block(size_t(2 * frames), 0.5);
        if (condition == QLatin1String("noProject"))
            p.f->session->closeProject();
        if (condition == QLatin1String("liveDiagnostic"))
            recorder->setTestState({.connected = true, .diagnosticRunning = true, .receiving = true});
        if (condition == QLatin1String("runner"))
            p.f->session->diagnosticRunner()->setTestRunning(true);
        if (condition == QLatin1String("pointWithoutDevice"))
            p.point()->isDeviceSelected = false;
        if (condition == QLatin1String("noChannel")) {
            p.point()->setChannelsToWrite({});
            error = error.arg(p.point()->label);
        }
        // The stored port of the second channel no longer exists on the driver, although the
        // channel is still selected at the point.
        if (condition == QLatin1String("portGone"))
            p.project()->devicesModel->items().at(0)->signalsModel->items().at(1)->portNumber = 5;
        if (condition == QLatin1String("offline"))
            driver->set_parameter(1, QStringLiteral("OFFLINE|"));
        // Moving the clock by the limit itself is already enough for the data to count as stale.
        if (condition == QLatin1String("stale"))
            recorder->advanceTestClock(RecorderController::staleAfterMs);
        if (condition == QLatin1String("tacho")) {
            p.point()->tachoOptions->isTachoEnabled = true;
            p.point()->tachoOptions->tachoState = kvrd::customTypes::fromSignal;
            p.point()->setChannelsToWrite({0});
            p.point()->tachoOptions->tachoChannel = 1;
        }
        if (condition == QLatin1String("oneSample")) {
            // The two values passed below are a single frame, one sample for each channel. The
            // error names X, the first of the two channels.
            driver->kvr_device()->set_data_block(0.001);
            driver->set_ai_data(block.data(), 2);
        }
        if (condition == QLatin1String("nan")) {
            // Index 2 * 200 - 1 = 399 is the last value of the block and belongs to Y. One bad
            // sample in one channel refuses the whole start.
            block[2 * frames - 1] = std::numeric_limits<double>::quiet_NaN();
            driver->set_ai_data(block.data(), int(block.size()));
        }
        if (condition == QLatin1String("inf")) {
            // Index 2 * 190 = 380 is even and so belongs to X, ten frames before the end. Bad
            // samples are found inside the block too, not just in its last frame.
            block[2 * (frames - 10)] = -std::numeric_limits<double>::infinity();
            driver->set_ai_data(block.data(), int(block.size()));
        }
        if (condition == QLatin1String("zeroRate")) {
            driver->set_rate(0.0);
            recorder->setTestLive(recorder->liveChannels(), true);
        }
        // The mode and the length of 2 s are valid, so the refusal can come from the condition
        // alone.
        QVERIFY(!recorder->startRecord("custom", 2, QString(), false));
        QCOMPARE(recorder->errorMessage(), error);
        QCOMPARE(recorder->status(), error);
        QVERIFY(!recorder->recording());
        QVERIFY(!p.pointRecorder());
        // A refused start leaves no last record, unlike a started one that fails, which is stored
        // as "failed", see recorderAnswers().
        QCOMPARE(recorder->lastRecord(), QVariantMap());
        p.f->session->diagnosticRunner()->setTestRunning(false);
    }

    // A second start while recording answers false and changes nothing.
    void secondStartChangesNothing()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The sensor fault gives the first record a warning, so the comparison below covers a
        // warning text that is not empty.
        p.recorder()->testDriver()->set_parameter(1, QStringLiteral("ONLINE|IEPE_OPEN"));
        QVERIFY(recorder->startRecord("continuous", 0, QString(), false));
        const auto before =
            std::make_tuple(recorder->status(), recorder->errorMessage(), recorder->recordWarning(),
                            recorder->recordPath(), recorder->durationSeconds());
        QCOMPARE(recorder->recordWarning(), QStringLiteral("Y: Обрыв датчика IEPE"));
        QPointer<kvrd::engine::daemon_recorder> first = p.pointRecorder();
        QSignalSpy state(recorder, &RecorderController::stateChanged);
        // The arguments are valid and differ from the running record's, so anything taken over
        // from them would show, for example a length of 3 instead of 0.
        QVERIFY(!recorder->startRecord("custom", 3, QStringLiteral("другая"), true));
        QCOMPARE(state.count(), 0);
        QCOMPARE(std::make_tuple(recorder->status(), recorder->errorMessage(), recorder->recordWarning(),
                                 recorder->recordPath(), recorder->durationSeconds()),
                 before);
        QCOMPARE(p.pointRecorder(), first.data());
        // Recorders are direct children of the controller, so a second one would be counted here
        // even if it were not the current one.
        QCOMPARE(recorder->findChildren<kvrd::engine::daemon_recorder*>(QString(), Qt::FindDirectChildrenOnly)
                     .size(),
                 1);
        recorder->stopRecord();
        waitIdle(recorder);
    }

    // The modes differ in where the length comes from: the point, the custom value or none. A
    // length of 0 means the record runs until it is stopped by hand.
    void durations_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("custom");
        QTest::addColumn<bool>("runDiagnostic");
        QTest::addColumn<bool>("scriptStop"); // the point's flag
        QTest::addColumn<int>("pointSeconds");
        QTest::addColumn<int>("seconds");    // -1: refused
        QTest::addColumn<QString>("status"); // the refusal when refused
        const QString timed = QStringLiteral("Идёт запись точки «Насос 1» · %1 с.");
        const QString manual = QStringLiteral("Идёт запись точки «Насос 1» до ручной остановки.");
        const QString withDiagnostic = QStringLiteral(" · ") + noDiagnostic;
        const QString range = QStringLiteral("Длительность должна быть от 1 до 86400 с.");
        // The point's 5 s win over the custom 3 s, and the requested diagnostic adds no note in
        // this mode.
        QTest::newRow("point") << "point" << 3 << true << false << 5 << 5 << timed.arg(5);
        QTest::newRow("point ignores the script flag")
            << "point" << 3 << true << true << 5 << 5 << timed.arg(5);
        QTest::newRow("point of 0 s is open-ended") << "point" << 3 << false << false << 0 << 0 << manual;
        // A length of -4 at the point is treated like 0 and starts an open-ended record, while a
        // custom 0 below is refused.
        QTest::newRow("negative point length counts as 0")
            << "point" << 3 << false << false << -4 << 0 << manual;
        QTest::newRow("custom 1 s") << "custom" << 1 << false << true << 5 << 1 << timed.arg(1);
        // The missing diagnostic does not stop this record: it starts with the full 86400 s and
        // carries the note after its status.
        QTest::newRow("custom 86400 s, diagnostic prepared")
            << "custom" << 86400 << true << false << 5 << 86400 << timed.arg(86400) + withDiagnostic;
        // A custom length outside the range is refused and not moved to the nearest bound. The
        // point's own 5 s are not used in its place.
        QTest::newRow("custom 0 s") << "custom" << 0 << false << false << 5 << -1 << range;
        QTest::newRow("custom 86401 s") << "custom" << 86401 << false << false << 5 << -1 << range;
        // The mode overrides the custom 3 s, the point's 5 s and both diagnostic flags.
        QTest::newRow("continuous") << "continuous" << 3 << true << true << 5 << 0 << manual;
        QTest::newRow("script needs its diagnostic")
            << "script" << 3 << false << false << 5 << -1 << noDiagnostic;
        // With an empty mode the point's flag decides. When it is set the record depends on the
        // diagnostic, as in "script", and is refused without one; when it is not set the point's
        // length applies.
        QTest::newRow("empty mode, script-stopped point")
            << "" << 3 << false << true << 5 << -1 << noDiagnostic;
        QTest::newRow("empty mode") << "" << 3 << false << false << 5 << 5 << timed.arg(5);
        // Modes are case-sensitive, so "Script" is unknown and takes the point's 5 s. Unlike the
        // "point" row, it honours the diagnostic request and gets the note.
        QTest::newRow("unknown mode with diagnostic")
            << "Script" << 3 << true << false << 5 << 5 << timed.arg(5) + withDiagnostic;
    }
    void durations()
    {
        QFETCH(QString, mode);
        QFETCH(int, custom);
        QFETCH(bool, runDiagnostic);
        QFETCH(bool, scriptStop);
        QFETCH(int, pointSeconds);
        QFETCH(int, seconds);
        QFETCH(QString, status);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        // The longest row needs 86400 s * 1000 Hz * 2 channels * 4 bytes = 691200000 bytes. A
        // simulated terabyte keeps the result independent of the machine's real disk.
        recorder->diskSpaceQuery = [](const QString&) {
            return freeSpace(qint64(1) << 40);
        };
        QVERIFY(p.connect());
        // Both fields are changed after connecting, so the start has to read them from the point
        // at that moment.
        p.point()->stopRecorderFromScript = scriptStop;
        p.point()->defaultRecordTime = pointSeconds;
        const bool started = recorder->startRecord(mode, custom, QString(), runDiagnostic);
        QCOMPARE(started, seconds >= 0);
        QCOMPARE(recorder->status(), status);
        QCOMPARE(recorder->recording(), started);
        if (!started) {
            QCOMPARE(recorder->errorMessage(), status);
            QVERIFY(!p.pointRecorder());
            return;
        }
        QCOMPARE(recorder->durationSeconds(), seconds);
        // A started record can still have an error text: the note about the missing diagnostic is
        // put there as well as in the status.
        QCOMPARE(recorder->errorMessage(), status.contains(noDiagnostic) ? noDiagnostic : QString());
        QVERIFY(!recorder->diagnosticRunning());
        QVERIFY(!p.engine());
        QCOMPARE(recorder->progress(), 0.0);
        QVERIFY(recorder->recordPath().endsWith(".wav"));
        // The recorder opens its file with the first block after the start, so some data has to
        // arrive before the stop.
        p.push(200);
        recorder->stopRecord();
        waitIdle(recorder);
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
    }

    // Estimates at the 4 GiB limit need a fractional rate: 65536 s on two
    // channels at 4294901759 / 524288 Hz give exactly 4294967295 bytes.
    void storage_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<RecorderController::DiskSpace>("disk");
        QTest::addColumn<QString>("error"); // empty: accepted
        // At this rate the data takes 65536 * 2 * 4 * 4294901759 / 524288 = 4294901759 bytes. The
        // estimate adds 65536 bytes to that and reaches 4294967295.
        const QString limit = QStringLiteral("8191.8749980926513671875");
        // This rate is 4294901758 / 524288 Hz, one step lower, which makes the estimate exactly
        // one byte smaller.
        const QString below = QStringLiteral("8191.874996185302734375");
        // A timed record needs its whole estimate and the reserve of 128 MiB: 4294967294 +
        // 134217728 = 4429185022 bytes.
        const qint64 belowNeeds = 4294967294LL + 134217728LL;
        // An open-ended record has no length to estimate, so it needs just the reserve and the
        // 65536 bytes added to every estimate, 134283264 in all.
        const qint64 openNeeds = 134217728LL + 65536LL;
        const RecorderController::DiskSpace plenty = freeSpace(qint64(1) << 40);
        // This row and the next two offer a full terabyte, so that the single wrong flag is the
        // reason for the refusal.
        QTest::newRow("invalid disk")
            << "1000"
            << "custom" << 2 << RecorderController::DiskSpace{false, true, false, 1LL << 40} << diskUnusable;
        QTest::newRow("disk not ready")
            << "1000"
            << "custom" << 2 << RecorderController::DiskSpace{true, false, false, 1LL << 40} << diskUnusable;
        QTest::newRow("read-only disk")
            << "1000"
            << "custom" << 2 << RecorderController::DiskSpace{true, true, true, 1LL << 40} << diskUnusable;
        QTest::newRow("unknown free space") << "1000"
                                            << "custom" << 2 << freeSpace(-1) << diskUnusable;
        // The limit itself is refused: an estimate of 4294967295 is already too large. The space
        // is plentiful, so the size rule decides and not the free space.
        QTest::newRow("exactly 4 GiB - 1")
            << limit << "custom" << 65536 << plenty
            << QStringLiteral("Запись превысит размер WAV 4 ГиБ. Уменьшите время или число каналов.");
        // The estimate is just under the size limit and the free space equals the need, so both
        // comparisons are tested on their accepting side.
        QTest::newRow("one byte below, space exactly enough")
            << below << "custom" << 65536 << freeSpace(belowNeeds) << QString();
        QTest::newRow("one byte below, one byte short")
            << below << "custom" << 65536 << freeSpace(belowNeeds - 1) << noSpace;
        QTest::newRow("open-ended, reserve exactly")
            << "1000"
            << "continuous" << 0 << freeSpace(openNeeds) << QString();
        QTest::newRow("open-ended, one byte short")
            << "1000"
            << "continuous" << 0 << freeSpace(openNeeds - 1) << noSpace;
    }
    void storage()
    {
        QFETCH(QString, rate);
        QFETCH(QString, mode);
        QFETCH(int, seconds);
        QFETCH(RecorderController::DiskSpace, disk);
        QFETCH(QString, error);
        // The rate travels as text in the driver's options, which allows fractions that the
        // default of 1000 Hz would not give.
        RecordProject p(QStringLiteral("2,ok,rate=") + rate);
        RecorderController* recorder = p.recorder();
        QString folder;
        // The query records which folder it was asked about, so the test can tell that the
        // project's disk is the one being checked.
        recorder->diskSpaceQuery = [&](const QString& asked) {
            folder = asked;
            return disk;
        };
        QVERIFY(p.connect());
        // Both fractional rates are multiples of 1 / 524288, a power of two, so a double holds
        // them exactly. A rounded rate would move the estimate off the byte that the rows test.
        QCOMPARE(recorder->testDriver()->rate(), rate.toDouble());
        const bool started = recorder->startRecord(mode, seconds, QString(), false);
        // The query has run in the refused rows as well as in the accepted ones.
        QCOMPARE(folder, p.projectDir());
        QCOMPARE(started, error.isEmpty());
        if (!started) {
            QCOMPARE(recorder->errorMessage(), error);
            QVERIFY(!p.pointRecorder());
            return;
        }
        p.push(2000); // whole blocks at the fractional rates too
        recorder->stopRecord();
        waitIdle(recorder);
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
    }

    // Free space checked on the clock, once per elapsed second; a shortage
    // stops the record, which is stored with the warning after the channel's.
    void clockStopsOnFreeSpace()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        // The query reads this variable by reference, so the test can take space away while the
        // record is running.
        qint64 available = qint64(1) << 40;
        int queries = 0;
        recorder->diskSpaceQuery = [&](const QString&) {
            ++queries;
            return freeSpace(available);
        };
        QVERIFY(p.connect());
        recorder->testDriver()->set_parameter(1, QStringLiteral("ONLINE|IEPE_OPEN"));
        QVERIFY(recorder->startRecord("continuous", 0, QString(), false));
        // A small fixed file size keeps the WAV size limit out of this test.
        recorder->fileSizeQuery = [](const QString&) {
            return qint64(1000);
        };
        // The start makes queries of its own, so the ticks are counted from here.
        const int atStart = queries;
        // The tick is called by name through the meta-object system, so the test does not have to
        // wait for a timer.
        QVERIFY(QMetaObject::invokeMethod(recorder, "updateClock"));
        QCOMPARE(queries, atStart + 1); // second 0 is checked once
        // One byte less than the 134283264 an open-ended record needs. The three ticks that follow
        // fall in the same second, make no query and so do not notice the shortage.
        available = 134217728LL + 65535LL;
        for (int i = 0; i < 3; ++i)
            QVERIFY(QMetaObject::invokeMethod(recorder, "updateClock"));
        QCOMPARE(queries, atStart + 1);
        QVERIFY(!recorder->stopping());
        // The next second allows one more query, and this one finds the shortage. The pushed
        // samples keep data flowing across the jump of the clock.
        recorder->advanceTestClock(1000);
        p.push(100);
        QVERIFY(QMetaObject::invokeMethod(recorder, "updateClock"));
        QCOMPARE(queries, atStart + 2);
        QVERIFY(recorder->elapsedSeconds() >= 1);
        QVERIFY(recorder->stopping());
        QCOMPARE(recorder->status(), QStringLiteral("Остановка записи и завершение WAV…"));
        // Warnings are joined with "; " in the order they arose, so the one from the start is
        // kept.
        const QString warning = QStringLiteral("Y: Обрыв датчика IEPE; ") + noSpace;
        QCOMPARE(recorder->recordWarning(), warning);
        waitIdle(recorder);
        // Running out of space ends the record early but still stores it as "saved". The warning
        // is what tells it from a normal one.
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
        QCOMPARE(recorder->lastRecord().value("warning"), QVariant(warning));
    }

    void clockStopsAtFileLimit()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        recorder->diskSpaceQuery = [](const QString&) {
            return freeSpace(qint64(1) << 40);
        };
        // The limit is 4194304000 bytes, or 4000 MiB, below the 4 GiB checked at the start.
        // Exactly this size is still allowed, and one byte more stops the record.
        qint64 size = 4194304000;
        QString asked;
        recorder->fileSizeQuery = [&](const QString& path) {
            asked = path;
            return size;
        };
        QVERIFY(p.connect());
        QVERIFY(recorder->startRecord("custom", 100, QString(), false));
        QVERIFY(QMetaObject::invokeMethod(recorder, "updateClock"));
        QCOMPARE(asked, recorder->recordPath());
        QVERIFY(!recorder->stopping());
        QCOMPARE(recorder->recordWarning(), QString());
        size = 4194304001;
        // The size was already checked in second 0, so the clock has to reach the next second
        // before the larger size is seen.
        recorder->advanceTestClock(1000);
        p.push(100);
        QVERIFY(QMetaObject::invokeMethod(recorder, "updateClock"));
        QVERIFY(recorder->stopping());
        // One of 100 s has passed, which is 0.01. The upper bound leaves room for real time that
        // goes by during the test.
        QVERIFY(recorder->progress() >= 0.01 && recorder->progress() < 0.05);
        QCOMPARE(recorder->recordWarning(),
                 QStringLiteral("Достигнут предельный размер WAV; запись остановлена."));
        waitIdle(recorder);
    }

    // The project file's path made a directory: the save fails and is quoted.
    void failedSaveIsQuoted()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        const QString points = p.f->folder.filePath("p_points_model.json");
        QVERIFY(QFile::remove(points));
        QVERIFY(QDir().mkpath(points));
        // The start saves the project before it creates a recorder, so a failed save ends it with
        // no recorder and no record.
        QVERIFY(!recorder->startRecord("custom", 2, QString(), false));
        QVERIFY(!p.f->session->errorMessage().isEmpty());
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Запись не начата: не удалось сохранить проект. ") +
                                               p.f->session->errorMessage());
        QVERIFY(!p.pointRecorder());
        QVERIFY(!recorder->recording());
    }

    // The point's records folder is a file: the recorder refuses and goes at once.
    void recorderRefusesToStart()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The folder of a point is its UUID in braces under "records" in the project's folder.
        const QString folder = p.projectDir() + "records/" + braced(p.pointUuid);
        QDir(folder).removeRecursively();
        QVERIFY(session_test::writeFile(folder, "not a folder"));
        QVERIFY(!recorder->startRecord("custom", 2, QString(), false));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("SDK не смог начать запись."));
        // The controller did create a recorder here, and it has to be gone as soon as the refused
        // start returns.
        QVERIFY(!p.pointRecorder());
        QVERIFY(!recorder->recording());
        QCOMPARE(recorder->lastRecord(), QVariantMap());
    }

    // A record of 2 s: the files, the database row, the preferences, the
    // signals and the route.
    void storedRecord()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        recorder->testDriver()->set_parameter(1, QStringLiteral("ONLINE|IEPE_OPEN"));
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        QSignalSpy collection(p.f->session.get(), &ProjectSession::recordCollectionChanged);
        QSignalSpy dirty(p.f->session.get(), &ProjectSession::dirtyChanged);
        // Taken in whole seconds, because the stored time is compared in seconds further down.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The blanks and the line break around the comment are there to be trimmed, see the check
        // of playerComment.
        QVERIFY(recorder->startRecord("custom", 2, QStringLiteral("  проверка\n"), false));
        QCOMPARE(recorder->status(), QStringLiteral("Идёт запись точки «Насос 1» · 2 с."));
        // The start has saved the project, so the change to dirty seen later comes from the
        // finished record.
        QVERIFY(!p.f->session->dirty());
        const QString path = recorder->recordPath();
        const QString folder = p.projectDir() + "records/" + braced(p.pointUuid);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QVERIFY(QFileInfo(path).fileName().startsWith("record_"));
        // Forgets the signals sent up to the start, so the single one counted below belongs to
        // storing the record.
        dirty.clear();

        // 2100 frames of two channels are 4200 values. The record of 2 s at 1000 Hz needs 2000
        // frames and ends by itself with 100 to spare.
        std::vector<double> block(2 * 2100);
        // X rises and Y falls by 0.001 per frame: index 5 is Y of frame 2 and holds -0.002.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (i % 2 ? -1.0 : 1.0) * double(i / 2) / 1000.0;
        recorder->testDriver()->set_ai_data(block.data(), int(block.size()));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(finished.at(0), (QVariantList{p.pointUuid, path}));
        QCOMPARE(collection.count(), 1);
        QCOMPARE(collection.at(0).at(0).toString(), p.pointUuid);
        QVERIFY(p.f->session->dirty());
        QCOMPARE(dirty.count(), 1);
        QCOMPARE(recorder->status(), QStringLiteral("Запись точки «Насос 1» сохранена."));
        QCOMPARE(recorder->progress(), 1.0);
        QVERIFY(!recorder->recording());
        QVERIFY(recorder->routePoints().value(0).toMap().value("recorded").toBool());

        // The WAV: sizes in the header match the data.
        const QByteArray bytes = session_test::readFile(path);
        // Each sample is stored in 4 bytes: 124 + 2000 * 2 * 4 = 16124 bytes, with nothing of the
        // 100 extra frames.
        QCOMPARE(bytes.size(), 124 + 2000 * 2 * 4);
        // The RIFF size leaves out the first 8 bytes of the file, which gives 16116; the data size
        // is 16000.
        QCOMPARE(wavSizes(bytes), std::make_pair(qint64(bytes.size()) - 8, qint64(2000 * 2 * 4)));
        kvr::hw::player_file_wav wav(nullptr, path);
        QVERIFY(wav.is_open);
        QCOMPARE(wav.channels, 2);
        QCOMPARE(wav.rate, 1000.0);
        QCOMPARE(wav.samples(), quint64(2000));
        QVERIFY(QFileInfo(path + ".info").isFile());

        // The records model and the project database.
        const auto& records = p.point()->recordsModel->items();
        QCOMPARE(records.size(), 1);
        const QString recordUuid = records.at(0)->uuid.toString(QUuid::WithoutBraces);
        QCOMPARE(records.at(0)->playerComment, QStringLiteral("проверка"));
        {
            // The named connection is separate from the one the application uses. The inner block
            // destroys the connection and the query before removeDatabase(), which must not run
            // while either is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "record-check");
            db.setDatabaseName(p.f->folder.filePath("p_local_storage.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT pointUUID, recordUUID FROM records"));
            QVERIFY(query.next());
            QCOMPARE(QUuid::fromString(query.value(0).toString()), QUuid::fromString(p.pointUuid));
            QCOMPARE(QUuid::fromString(query.value(1).toString()), QUuid::fromString(recordUuid));
            QVERIFY(!query.next());
        }
        QSqlDatabase::removeDatabase("record-check");

        // The last record and the warnings, also in the vovezero file.
        const QVariantMap last = recorder->lastRecord();
        // A saved record has nine entries, a failed one three, see recorderAnswers().
        QCOMPARE(last.size(), 9);
        const QString warning = QStringLiteral("Y: Обрыв датчика IEPE");
        // The time cannot be known in advance, so it is copied from the result and checked on its
        // own below. On this route the node is the point itself, so both UUIDs are equal.
        const QVariantMap expected{
            {"state", "saved"},           {"recordUuid", recordUuid},
            {"pointUuid", p.pointUuid},   {"nodeUuid", p.pointUuid},
            {"pointName", pointLabel},    {"path", path},
            {"time", last.value("time")}, {"message", QStringLiteral("Запись точки «Насос 1» сохранена.")},
            {"warning", warning}};
        QCOMPARE(last, expected);
        const QDateTime time = QDateTime::fromString(last.value("time").toString(), Qt::ISODate);
        // The stored time has to lie between the moment before the start and now.
        QVERIFY2(time.isValid() && before <= time.toSecsSinceEpoch() &&
                     time.toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch(),
                 qPrintable(last.value("time").toString()));
        const QJsonObject measurements =
            readJson(p.f->folder.filePath("p.vovezero.json")).value("measurements").toObject();
        QCOMPARE(measurements.value("lastRecord").toObject().toVariantMap(), expected);
        // Warnings are also kept under the record's UUID, where pointRecords() can find them for a
        // record other than the last.
        QCOMPARE(measurements.value("recordWarnings").toObject(), (QJsonObject{{recordUuid, warning}}));
        QCOMPARE(recorder->pointRecords().value(0).toMap().value("warning"), QVariant(warning));
        // The recorder is deleted later through the event loop and not within the signal, so the
        // test has to wait for it.
        QTRY_VERIFY(!p.pointRecorder());
    }

    // The elapsed time, length and progress of a saved record stay on show
    // through another current point and a new route, until the next record
    // starts from 0.
    void recordProgressKeptUntilNextStart()
    {
        // The last argument gives the device a second point, which the route of the whole device
        // then lists as well.
        RecordProject p(QStringLiteral("2,ok"), {}, {}, QStringLiteral("w420"), true);
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("device", p.deviceUuid, p.deviceUuid));
        QCOMPARE(recorder->routePoints().size(), 2);
        QVERIFY(recorder->connectPointDevice(p.deviceUuid));
        QTRY_VERIFY(recorder->connected());
        // Checks the three shown values together. A failed comparison returns from the lambda and
        // not from the test.
        const auto expectProgress = [&](int elapsed, int duration, double progress) {
            QCOMPARE(recorder->elapsedSeconds(), elapsed);
            QCOMPARE(recorder->durationSeconds(), duration);
            QCOMPARE(recorder->progress(), progress);
        };
        // A custom record of `seconds`, which the recorder ends by its samples.
        const auto record = [&](int seconds) {
            // Data has to be fresh at the start, so a block is pushed before it.
            p.push(1000);
            QVERIFY(recorder->startRecord("custom", seconds, QString(), false));
            // Before the clock's first tick: the new record starts from 0.
            expectProgress(0, seconds, 0.0);
            // 100 samples more than needed, so the recorder reaches its length and stops by
            // itself: 2100 for 2 s.
            p.push(seconds * 1000 + 100);
            waitIdle(recorder);
            QCOMPARE(recorder->status(), QStringLiteral("Запись точки «%1» сохранена.")
                                             .arg(recorder->currentPoint().value("label").toString()));
            expectProgress(seconds, seconds, 1.0);
        };
        record(1);
        QVERIFY(recorder->setCurrentIndex(0));
        expectProgress(1, 1, 1.0);

        QVERIFY(recorder->nextPoint());
        QCOMPARE(recorder->currentPoint().value("uuid").toString(), p.secondPointUuid);
        expectProgress(1, 1, 1.0);

        record(2);
        // The new route holds just the second point, so the index returns to 0, yet the values of
        // the last record stay.
        QVERIFY(recorder->configureRoute("point", p.deviceUuid, p.secondPointUuid));
        QCOMPARE(recorder->currentIndex(), 0);
        expectProgress(2, 2, 1.0);
        recorder->releasePointDevice();
    }

    // An open-ended record ends on request; a second request and one without
    // a record change nothing.
    void stopOpenEnded()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // Kept so that a stop without a running record can be shown to leave the status alone.
        const QString idle = recorder->status();
        recorder->stopRecord();
        QCOMPARE(recorder->status(), idle);
        // The length of 0 at the point makes this record open-ended even though the mode is
        // "point".
        p.point()->defaultRecordTime = 0;
        QVERIFY(recorder->startRecord("point", 0, QString(), false));
        QCOMPARE(recorder->status(), QStringLiteral("Идёт запись точки «Насос 1» до ручной остановки."));
        p.push(300);
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        QSignalSpy state(recorder, &RecorderController::stateChanged);
        recorder->stopRecord();
        // After the request the record is both stopping and still recording, until the file has
        // been finished.
        QVERIFY(recorder->stopping());
        QVERIFY(recorder->recording());
        QCOMPARE(state.count(), 1);
        recorder->stopRecord();
        QCOMPARE(state.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QVERIFY(!recorder->stopping());
        // Every one of the 300 pushed samples is in the file, so the stop loses none that came
        // before it.
        QCOMPARE(kvr::hw::player_file_wav(nullptr, recorder->recordPath()).samples(), quint64(300));
        // A finished record shows full progress even when it had no length to measure against.
        QCOMPARE(recorder->progress(), 1.0);
    }

    // The recorder's answers: texts of a stored record without a record and of
    // failures; a later signal of the released recorder changes nothing.
    void recorderAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("stored without record")
            << "noRecord" << QStringLiteral("Рекордер не вернул сохранённую запись точки.");
        // An empty failure text is replaced by a general one, while any other text is passed on
        // unchanged.
        QTest::newRow("failure without text") << "" << QStringLiteral("Не удалось завершить запись.");
        QTest::newRow("failure with text") << "Диск извлечён." << QStringLiteral("Диск извлечён.");
    }
    void recorderAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        QVERIFY(recorder->startRecord("custom", 10, QString(), false));
        const QString path = recorder->recordPath();
        QPointer<kvrd::engine::daemon_recorder> pointRecorder = p.pointRecorder();
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        // The recorder's signals are sent directly, so each answer can be tested without causing
        // the real failure. A stored answer with a null record counts as a failure too.
        if (answer == QLatin1String("noRecord"))
            emit pointRecorder->finishedRecord(p.point(), nullptr);
        else
            emit pointRecorder->recordFailed(answer);
        // The answer is handled within the signal, before the event loop runs again.
        QVERIFY(!recorder->recording());
        QCOMPARE(recorder->errorMessage(), text);
        QCOMPARE(recorder->status(), text);
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("failed"));
        QCOMPARE(recorder->lastRecord().value("message"), QVariant(text));
        QCOMPARE(recorder->lastRecord().size(), 3);
        // The path and the length of the failed record stay on show.
        QCOMPARE(recorder->recordPath(), path);
        QCOMPARE(recorder->durationSeconds(), 10);
        QVERIFY(!recorder->routePoints().value(0).toMap().value("recorded").toBool());
        const QJsonObject measurements =
            readJson(p.f->folder.filePath("p.vovezero.json")).value("measurements").toObject();
        QCOMPARE(measurements.value("lastRecord").toObject().value("state").toString(),
                 QStringLiteral("failed"));
        // The recorder has been released but may not be deleted yet. If it still exists, its late
        // signal must not replace the first text.
        if (pointRecorder)
            emit pointRecorder->recordFailed(QStringLiteral("later"));
        QCOMPARE(recorder->errorMessage(), text);
        QTRY_VERIFY(!pointRecorder);
        // recordFinished() stands for a stored record and is not sent for a failure.
        QCOMPARE(finished.count(), 0);
    }

    // Detaching the project or destroying the session during a record asks the
    // recorder to stop and releases it; the file is finished on disk.
    void releaseDuringRecord_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("project detached") << false;
        QTest::newRow("session destroyed") << true;
    }
    void releaseDuringRecord()
    {
        QFETCH(bool, destroy);
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        QVERIFY(recorder->startRecord("continuous", 0, QString(), false));
        p.push(500);
        // Copied before the release, because destroying the session takes the controller with it.
        const QString path = recorder->recordPath();
        QPointer<kvrd::engine::daemon_recorder> pointRecorder = p.pointRecorder();
        if (destroy) {
            p.f->session.reset();
        } else {
            recorder->setProject(nullptr);
            QVERIFY(!recorder->recording());
            QVERIFY(!recorder->testDriver());
        }
        // The recorder is gone as soon as the call returns, unlike after a normal end, where its
        // deletion is deferred.
        QVERIFY(!pointRecorder);
        // Lets remaining events run, so that a late write would show in the sizes below.
        QTest::qWait(50);
        const QByteArray bytes = session_test::readFile(path);
        // All 500 frames are in the file: 124 + 500 * 2 * 4 = 4124 bytes. The sizes in the header
        // have been brought up to date as well.
        QCOMPARE(bytes.size(), 124 + 500 * 2 * 4);
        QCOMPARE(wavSizes(bytes), std::make_pair(qint64(bytes.size()) - 8, qint64(500 * 2 * 4)));
    }

    // The driver's data thread has ended and the device then fails: the
    // record is stopped, answered exactly once and stored with the warning
    // before the device is released.
    void driverDiesDuringRecord()
    {
        // With this option the driver delivers data from its own thread, so nothing is pushed in
        // this test.
        RecordProject p(QStringLiteral("2,ok,stream"));
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", p.deviceUuid, p.pointUuid));
        QVERIFY(recorder->connectPointDevice(p.deviceUuid));
        QTRY_VERIFY(recorder->connected());
        QTRY_VERIFY(recorder->receiving());
        QVERIFY(recorder->startRecord("continuous", 0, QString(), false));
        // Both possible answers are counted, because the recorder must give exactly one of them.
        QSignalSpy stored(p.pointRecorder(), &kvrd::engine::daemon_recorder::finishedRecord);
        QSignalSpy failed(p.pointRecorder(), &kvrd::engine::daemon_recorder::recordFailed);
        bool releasedFirst = false;
        // Looks at the driver from within the signal, the one moment that shows whether the device
        // outlived the storing of the record.
        connect(recorder, &RecorderController::recordFinished, this,
                [&] { releasedFirst = recorder->testDriver() == nullptr; });
        // The recorder opens its file with the first block after the start.
        QTRY_VERIFY(QFileInfo(recorder->recordPath()).size() > 124);
        kvr::hw::adc* driver = recorder->testDriver();
        // The data thread ends first and the failure is reported after it, so the record has to
        // finish without another block arriving.
        driver->stop();
        QVERIFY(driver->isFinished());
        driver->kvr_device()->set_status(4);
        // The stop may complete between two polls, so an already finished record is accepted as
        // well.
        QTRY_VERIFY(recorder->stopping() || !recorder->recording());
        QTRY_COMPARE_WITH_TIMEOUT(stored.count() + failed.count(), 1, 5000);
        QCOMPARE(stored.count(), 1);
        // Leaves time for a second answer to arrive, which the next check would count.
        QTest::qWait(100);
        QCOMPARE(stored.count() + failed.count(), 1);
        QVERIFY(!releasedFirst);
        QVERIFY(recorder->recordWarning().startsWith(QStringLiteral("Запись прервана из-за потери связи. ")));
        QCOMPARE(recorder->lastRecord().value("warning").toString(), recorder->recordWarning());
        // The device is released after the record has been stored, so this is waited for.
        QTRY_VERIFY(!recorder->testDriver());
    }

    // The stored preferences drive the configured record.
    void configuredRecord()
    {
        RecordProject p;
        RecorderController* recorder = p.recorder();
        QVERIFY(p.connect());
        // The preferences are set through the same call the preferences test covers, and the start
        // below takes no arguments of its own.
        recorder->setMeasurementPreference("durationMode", "custom");
        recorder->setMeasurementPreference("durationSeconds", 3);
        recorder->setMeasurementPreference("comment", " из настроек ");
        QVERIFY(recorder->startConfiguredRecord());
        QCOMPARE(recorder->durationSeconds(), 3);
        // 3100 samples cover the 3 s at 1000 Hz, so the record ends without a stop request.
        p.push(3100);
        QTRY_VERIFY(!recorder->recording());
        QCOMPARE(p.point()->recordsModel->items().value(0)->playerComment, QStringLiteral("из настроек"));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included after it.
QTEST_MAIN(RecorderControllerRecordTest)
#include "tst_recorder_controller_record.moc"
