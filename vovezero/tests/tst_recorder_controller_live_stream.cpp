// The recorder controller's live data end to end: the real stream driver
// against the zevaziru service simulator on 127.0.0.1 at 25600 Hz, two sines
// of known frequencies, the controller's own live timer. The frequency
// metric, the spectrum peak and the trigger position agree with the signal.

#include "recorder_controller_test_support.h"

#include "zevaziru_simulator.h"

#include <QTest>

#include <cmath>

using namespace recorder_test;

namespace {

constexpr double rate = 25600.0;

// The frequency of the highest line of a live spectrum entry.
double peakFrequency(const QVariantMap& entry)
{
    double x = 0, y = -1;
    for (const QPointF& line : entry.value("samples").value<QList<QPointF>>()) {
        if (line.y() > y) {
            y = line.y();
            x = line.x();
        }
    }
    return x;
}

} // namespace

class RecorderControllerLiveStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    void sinesAt25600Hz()
    {
        Zevaziru_simulator sim;
        QVERIFY(sim.http_port() != 0);
        QVERIFY(sim.call([](Zevaziru_service& s) {
            s.set_rate(rate);
            const int port = s.add_slot(2, Zevaziru_slot_server::Signal::sine);
            s.slot(0)->set_sine(0, 1000.0, 2.0);
            s.slot(0)->set_sine(1, 2500.0, 0.5);
            return port;
        }) > 0);
        const QJsonObject target =
            device("Rivulet", sim.identifier(0), {channel(0, "X"), channel(1, "Y")}, "Стенд", int(rate));
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        recorder->setMnemonicMetrics(
            {{"0", QStringList{"frequency", "period", "rms"}}, {"1", QStringList{"frequency", "peak"}}});
        recorder->setLiveSpectrumChannels(uuidOf(target), {0, 1});
        // 1024 samples of port 0 around a rising zero crossing.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 0.04));
        QVERIFY(recorder->setOscilloscopeOption("trigger", true));

        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 10000);
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Данные поступают. Каналов: 2, частота: 25600 Гц."));
        // The live timer does the rest: one full second for the metrics, 1024
        // samples per spectrum, a window and a half for the trigger.
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder->mnemonicValues().contains("0") && recorder->mnemonicValues().contains("1") &&
                recorder->liveSpectra().contains("0") && recorder->liveSpectra().contains("1") &&
                recorder->oscilloscopeStatus() == QStringLiteral("Триггер: захват получен"),
            10000);

        const QVariantMap x = recorder->mnemonicValues().value("0").toMap();
        const QVariantMap y = recorder->mnemonicValues().value("1").toMap();
        QVERIFY2(std::abs(x.value("frequency").toDouble() - 1000.0) < 1.0,
                 qPrintable(x.value("frequency").toString()));
        QVERIFY2(std::abs(x.value("period").toDouble() - 0.001) < 1e-6,
                 qPrintable(x.value("period").toString()));
        QVERIFY2(std::abs(x.value("rms").toDouble() - 2.0 / std::sqrt(2.0)) < 0.01,
                 qPrintable(x.value("rms").toString()));
        QVERIFY2(std::abs(y.value("frequency").toDouble() - 2500.0) < 2.5,
                 qPrintable(y.value("frequency").toString()));
        QVERIFY2(std::abs(y.value("peak").toDouble() - 0.5) < 0.005, qPrintable(y.value("peak").toString()));

        // 1024 lines up to 12800 Hz, 12.5 Hz apart: 1000 and 2500 Hz sit on
        // lines 80 and 200.
        const QVariantMap sx = recorder->liveSpectra().value("0").toMap();
        const QVariantMap sy = recorder->liveSpectra().value("1").toMap();
        QCOMPARE(sx.value("resolution").toDouble(), 12.5);
        QCOMPARE(peakFrequency(sx), 1000.0);
        QCOMPARE(peakFrequency(sy), 2500.0);

        // The trigger point sits at pre = round(10 % of 1023) = 102: the
        // sample before it below 0, the sample at it at or above 0.
        const QVariantMap live = recorder->liveChannels().value(0).toMap();
        QCOMPARE(live.value("duration").toDouble(), 1023.0 / rate);
        const double before = recorder->oscilloscopeValue(0, 101.0 / rate).toDouble();
        const double at = recorder->oscilloscopeValue(0, 102.0 / rate).toDouble();
        QVERIFY2(before < 0.0 && at >= 0.0, qPrintable(QStringLiteral("%1 %2").arg(before).arg(at)));
        QVERIFY(recorder->disconnectDevice());
        QVERIFY(recorder->liveSpectra().isEmpty());
        QVERIFY(recorder->mnemonicValues().isEmpty());
    }
};

QTEST_MAIN(RecorderControllerLiveStreamTest)
#include "tst_recorder_controller_live_stream.moc"
