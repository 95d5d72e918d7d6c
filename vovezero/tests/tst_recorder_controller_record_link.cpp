// A record from the real stream driver against the zevaziru service
// simulator on 127.0.0.1 while the link fails: the data stall and then the
// loss of the data connection are noted in order, the record is stored, and
// the stream device reconnects by itself.

#include "recorder_record_test_support.h"

#include "zevaziru_simulator.h"

#include <kvrd/data/recordModels/records_model.h>

#include <QSignalSpy>

using namespace record_test;

class RecorderControllerRecordLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    void linkLossDuringRecord()
    {
        Zevaziru_simulator sim;
        QVERIFY(sim.http_port() != 0);
        QVERIFY(sim.call([](Zevaziru_service& s) {
            return s.add_slot(2, Zevaziru_slot_server::Signal::sine);
        }) > 0);
        RecordProject p(sim.identifier(0), {}, {}, QStringLiteral("Rivulet"));
        RecorderController* recorder = p.recorder();
        QVERIFY(recorder->configureRoute("point", p.deviceUuid, p.pointUuid));
        QVERIFY(recorder->connectPointDevice(p.deviceUuid));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 5000);
        QVERIFY2(recorder->startRecord("continuous", 0, QString(), false),
                 qPrintable(recorder->errorMessage()));
        kvr::hw::adc* driver = recorder->testDriver();
        QSignalSpy finished(recorder, &RecorderController::recordFinished);
        // The recorder opens its file with the first block after the start.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder->recordPath()).size() > 124, 5000);

        // The service stops sending: after 3 s without data the watchdog notes
        // it once, however often it ticks.
        const QString noData = QStringLiteral(
            "Во время записи данные не поступали более 3 с. Проверьте полноту сохранённой записи.");
        sim.call([](Zevaziru_service& s) { s.slot(0)->set_stalled(true); });
        QTest::qWait(100);
        recorder->advanceTestClock(RecorderController::staleAfterMs);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordWarning(), noData, 3000);
        QTest::qWait(3 * RecorderController::connectionIntervalMs);
        QCOMPARE(recorder->recordWarning(), noData);
        QVERIFY(recorder->recording());
        QVERIFY(!recorder->stopping());

        // The data connection drops: the record is stopped and stored.
        sim.call([](Zevaziru_service& s) {
            s.slot(0)->set_stalled(false);
            s.slot(0)->drop();
        });
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        const QString warning =
            noData +
            QStringLiteral("; Связь прервалась во время записи. Проверьте полноту сохранённого файла.");
        QVERIFY2(recorder->recordWarning() == warning, qPrintable(recorder->recordWarning()));
        QCOMPARE(recorder->lastRecord().value("state"), QVariant("saved"));
        QCOMPARE(recorder->lastRecord().value("warning"), QVariant(warning));
        QCOMPARE(p.point()->recordsModel->items().size(), 1);
        QVERIFY(QFileInfo(recorder->recordPath()).size() > 44);

        // The same device object comes back by itself.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 5000);
        QCOMPARE(recorder->testDriver(), driver);
        QVERIFY(!recorder->recording());
        recorder->releasePointDevice();
        QVERIFY(!recorder->testDriver());
    }
};

QTEST_MAIN(RecorderControllerRecordLinkTest)
#include "tst_recorder_controller_record_link.moc"
