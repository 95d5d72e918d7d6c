// Start and stop of simulated units: the writes reported before the start and
// stop signals, refused and unanswered writes, a frozen unit, and the slave that
// streams only while its master runs.
#include "adc_fixture.h"
#include "kvr_adc/kvr_single.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

using namespace adc_test;
using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::fault;
using Main = ADC::modules::module_main;

// Each test starts its own simulator and waits for "config" before it sends a start, except the
// offline test, which has no unit at all. The order of signals is checked through the recorder's
// event list.
class tst_acquisition : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests, so the override is set before the first library object
    // exists.
    void initTestCase() { keepDiscoveryLocal(); }

    void startAndStop_data();
    void startAndStop();
    void frozenUnitSendsNoStop();
    void offlineStartAndStopAnswerAtOnce();
    void slaveStreamsOnlyWithMaster();
    void sineUnitSendsItsSines();
};

// The last number of a "reg" event is the write's status: 0 when acknowledged, 1 when refused.
// Both start and stop are compared as whole lists, so an extra or reordered event fails the row.
void tst_acquisition::startAndStop_data()
{
    QTest::addColumn<int>("failedReg"); // register whose write the unit refuses; 0 = none
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<quint8>("stateAfterStart");
    QTest::addColumn<QStringList>("stop");

    const QString started = QStringLiteral("started");
    const QString stopped = QStringLiteral("stopped");
    QTest::newRow("acknowledged") << 0
                                  << QStringList{QStringLiteral("reg w 202 0"), QStringLiteral("reg w 203 0"),
                                                 started}
                                  << Main::StateAcquiring
                                  << QStringList{QStringLiteral("reg w 203 0"), stopped};
    // After a refused 202 the write to 203 is not sent, yet "started" is still reported. The state
    // is what tells a failed start from a good one.
    QTest::newRow("202 refused") << 202 << QStringList{QStringLiteral("reg w 202 1"), started}
                                 << Main::StateStopped << QStringList{QStringLiteral("reg w 203 0"), stopped};
    // The fault on 203 fires once, at the start; the stop goes through.
    QTest::newRow("start 203 refused")
        << 203 << QStringList{QStringLiteral("reg w 202 0"), QStringLiteral("reg w 203 1"), started}
        << Main::StateStopped << QStringList{QStringLiteral("reg w 203 0"), stopped};
}

// Runs one start, one stop and a repeated stop for each row, and checks the library's view of the
// state after the start against the simulator's own.
void tst_acquisition::startAndStop()
{
    QFETCH(int, failedReg);
    QFETCH(QStringList, start);
    QFETCH(quint8, stateAfterStart);
    QFETCH(QStringList, stop);

    adc_simulator sim;
    QVERIFY(sim.start({unit(5001, 41)}));
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    // Armed only after the configuration has been read, so the fault meets the writes of the
    // start.
    if (failedReg)
        sim.arm(0, fault{fault::fail, failedReg, 0, fault::write, 1});

    // Four different bytes make the byte order visible: the expected data ends in 04 03 02 01, the
    // value with its low byte first.
    adc->mainModule.startField = 0x01020304;
    adc->startADC(ADC::SYNC_SINGLE);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("started")), 1, WaitMs);
    QCOMPARE(rec.sinceConfig(), start);
    QCOMPARE(adc->mainModule.state, stateAfterStart);
    QCOMPARE(sim.unit_state(0), stateAfterStart);
    // The simulator logs the request even when it refuses it, so the entry for 202 must be present
    // in every row.
    const auto log = sim.request_log(0);
    const auto settings = std::find_if(log.cbegin(), log.cend(), [](const auto& e) { return e.reg == 202; });
    QVERIFY(settings != log.cend());
    QCOMPARE(settings->data, QByteArray::fromHex("0204030201"));

    // Counting begins anew here. The later totals therefore cover the two stops only, and a stray
    // "started" would show up.
    rec.events.clear();
    adc->stopADC();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("stopped")), 1, WaitMs);
    QCOMPARE(rec.events, stop);
    QCOMPARE(adc->mainModule.state, Main::StateStopped);
    // A stop that finds the unit stopped is reported too, once.
    adc->stopADC();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("stopped")), 2, WaitMs);
    // Leaves time for a surplus "stopped" to arrive; without the wait the next check could pass
    // too early.
    QTest::qWait(50);
    QCOMPARE(rec.count(QStringLiteral("stopped")), 2);
    QCOMPARE(rec.count(QStringLiteral("started")), 0);
}

void tst_acquisition::frozenUnitSendsNoStop()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(5101, 42)}));
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    adc->startADC(ADC::SYNC_SINGLE);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("started")), 1, WaitMs);

    // Frozen before the stop is sent, so the write gets no answer and completes with status 2.
    sim.set_frozen(0, true);
    rec.events.clear();
    adc->stopADC();
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{QStringLiteral("reg w 203 2")}, WaitMs);
    // Waits 900 ms, three request timeouts, to show that the timeout alone neither reports
    // "stopped" nor takes the object offline.
    QTest::qWait(3 * RequestTimeoutMs);
    QCOMPARE(rec.count(QStringLiteral("stopped")), 0);
    QVERIFY(adc->isOnline());

    // Thawed, the unit carries out the stop it received; its report ends the wait.
    sim.set_frozen(0, false);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("stopped")), 1, WaitMs);
    QCOMPARE(sim.unit_state(0), Main::StateStopped);
}

void tst_acquisition::offlineStartAndStopAnswerAtOnce()
{
    // start() is not called, so there is no connection. Both signals must still come, in call
    // order, and with no register completion.
    ADC::ADC adc(0);
    quick(adc);
    recorder rec(adc);
    adc.startADC(ADC::SYNC_MASTER);
    adc.stopADC();
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, (QStringList{QStringLiteral("started"), QStringLiteral("stopped")}),
                              WaitMs);
    QVERIFY(rec.completions.isEmpty());
}

void tst_acquisition::slaveStreamsOnlyWithMaster()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(5201, 43), unit(5202, 44)}));
    auto master = byAddress(sim, 0);
    auto slave = byAddress(sim, 1);
    recorder masterRec(*master);
    recorder slaveRec(*slave);
    master->start();
    slave->start();
    QTRY_VERIFY_WITH_TIMEOUT(masterRec.count(QStringLiteral("config")) == 1 &&
                                 slaveRec.count(QStringLiteral("config")) == 1,
                             WaitMs);

    // The slave is started ahead of the master so that it is ready for packet 0. It counts as
    // acquiring although it sends nothing yet.
    slave->startADC(ADC::SYNC_SLAVE);
    QTRY_COMPARE_WITH_TIMEOUT(slaveRec.count(QStringLiteral("started")), 1, WaitMs);
    QCOMPARE(slave->mainModule.state, Main::StateAcquiring);
    // A quiet period of 100 ms has to pass before the empty list says anything about the slave.
    QTest::qWait(100);
    QVERIFY(slaveRec.packets.isEmpty());

    master->startADC(ADC::SYNC_MASTER);
    QTRY_VERIFY_WITH_TIMEOUT(masterRec.packets.size() >= 5 && slaveRec.packets.size() >= 5, WaitMs);
    // Both begin with the master's first packet number.
    QCOMPARE(masterRec.packets.first().left(4), QByteArray(4, '\0'));
    QCOMPARE(slaveRec.packets.first().left(4), QByteArray(4, '\0'));
    QCOMPARE(masterRec.packets.first().size(), master->mainModule.packetSize());

    master->stopADC();
    QTRY_COMPARE_WITH_TIMEOUT(masterRec.count(QStringLiteral("stopped")), 1, WaitMs);
    // The first wait lets packets already under way arrive before the count is taken; the second
    // shows that the count stays put. The slave itself remains in the acquiring state, since only
    // the master was stopped.
    QTest::qWait(100);
    const qsizetype slavePackets = slaveRec.packets.size();
    QTest::qWait(100);
    QCOMPARE(slaveRec.packets.size(), slavePackets);
    QCOMPARE(sim.unit_state(1), Main::StateAcquiring);
}

// The sine of channel c is 10 (c + 1) Hz at half the 16-bit range.
void tst_acquisition::sineUnitSendsItsSines()
{
    kvr::adc_sim::unit_config u = unit(5301, 45);
    u.signal = kvr::adc_sim::signal_kind::sine;
    u.depth = 0;
    // Without tacho ports a frame holds just the inputs, which gives the size and the index used
    // below.
    u.tachos = 0;
    // A scale other than 1 shows that run applies the calibration read from the unit.
    u.calibration_scale = 0.5;
    adc_simulator sim;
    QVERIFY(sim.start({u}));
    auto adc = byAddress<WRAPPERS::KVR::kvr_single>(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    adc->startADC(ADC::SYNC_SINGLE);
    QTRY_VERIFY_WITH_TIMEOUT(rec.packets.size() >= 3, WaitMs);
    // Needs the finished configuration, because the layout is taken from mainModule.
    QVERIFY(adc->prepareCapture());
    // The third packet rather than the first, so the sine must also continue correctly across
    // packets. Fed alone, it reports no loss, as a new preparation accepts any first counter.
    const QByteArray p = rec.packets[2];
    QVERIFY(!adc->collectPacket(p));
    std::vector<double> out;
    QVERIFY(adc->run(&out, 1));
    const quint32 counter = qFromLittleEndian<quint32>(p.constData());
    QCOMPARE(out.size(), std::size_t(u.samples * u.inputs));
    for (int s = 0; s < u.samples; ++s)
        for (int c = 0; c < u.inputs; ++c) {
            // n numbers the samples from the start of the run: counter 2 with 100 samples per
            // packet and s = 5 gives 205. Computing in double avoids a 32-bit overflow of the
            // product.
            const double n = double(counter) * u.samples + s;
            const double phase = 2.0 * std::numbers::pi * 10.0 * (c + 1) * n / u.rate;
            // The unit sends whole numbers, so rounding comes before the scale: at a peak, 16383.5
            // rounds to 16384 and is scaled to 8192.
            const double expected = 0.5 * double(std::llround(0.5 * 32767.0 * std::sin(phase)));
            QCOMPARE(out[std::size_t(s * u.inputs + c)], expected);
        }
}

// The moc include after this line is needed because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(tst_acquisition)
#include "tst_acquisition.moc"
