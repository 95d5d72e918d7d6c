// The live data under a driver thread that delivers blocks at full speed:
// every tick changes the oscilloscope options, the window, the spectrum ports
// and the metric choice, and the device is released and connected again.
// Run under the sanitizers (and ThreadSanitizer, label tsan).

#include "recorder_controller_test_support.h"

#include <QTest>

using namespace recorder_test;

class RecorderControllerLiveStressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    void changesWhileStreaming()
    {
        const QJsonObject target =
            device("w420", "2,ok,stream", {channel(0, "a"), channel(1, "b")}, "Стенд", 2000);
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        const QString uuid = uuidOf(target);
        const QStringList metrics = recorder->mnemonicMetricNames().keys();
        for (int round = 0; round < 3; ++round) {
            QVERIFY(recorder->connectDevice(uuid));
            QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 5000);
            for (int i = 0; i < 20; ++i) {
                recorder->setOscilloscopeOption("windowSeconds", 0.05 + 0.05 * (i % 4));
                recorder->setOscilloscopeOption("trigger", i % 3 == 0);
                recorder->setOscilloscopeOption("triggerPort", i % 2);
                recorder->expandOscilloscopeWindow(0.3);
                recorder->setLiveSpectrumChannels(uuid, i % 2 ? QList<int>{0, 1} : QList<int>{1});
                recorder->setMnemonicMetrics({{QString::number(i % 2), metrics.mid(i % 14, 3)}});
                QVERIFY(QMetaObject::invokeMethod(recorder, "updateLiveData", Qt::DirectConnection));
                recorder->oscilloscopeMeasurements(0, 0.0, 0.01 * (i % 5));
                recorder->oscilloscopeValue(1, 0.001 * i);
                QTest::qWait(5);
            }
            QVERIFY(!recorder->liveChannels().isEmpty());
            QVERIFY(recorder->disconnectDevice());
            QVERIFY(recorder->liveChannels().isEmpty());
            QVERIFY(recorder->liveSpectra().isEmpty());
            QVERIFY(recorder->mnemonicValues().isEmpty());
        }
    }
};

QTEST_MAIN(RecorderControllerLiveStressTest)
#include "tst_recorder_controller_live_stress.moc"
