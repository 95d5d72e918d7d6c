// Runtimes started and shut down in a loop, each in its own worker thread,
// while units stream: the thread checkers' case (label "tsan").
#include "runtime_rig.h"

using kvr::adc_sim::unit_config;

class tst_trellis_runtime_threads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(rig::console::handler); }

    void startStopLoop()
    {
        unit_config a, b;
        a.serial = 901;
        b.serial = 902;
        for (int round = 0; round < 6; ++round) {
            rig::cluster c;
            QVERIFY(c.begin({a, b}));
            if (round % 2 == 0) {
                // Shut down in the middle of connecting.
                QTest::qWait(round * 10);
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(!c.out.batches.isEmpty(), 8000);
            c.out.call([](Trellis_runtime* rt) { rt->shutdown(); });
            QTRY_COMPARE_WITH_TIMEOUT(c.out.stops, 1, 8000);
            QCOMPARE(c.sim.unit_state(0), quint8(4));
            QCOMPARE(c.sim.unit_state(1), quint8(4));
        }
    }
};

QTEST_GUILESS_MAIN(tst_trellis_runtime_threads)
#include "tst_trellis_runtime_threads.moc"
