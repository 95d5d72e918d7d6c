// Start, stop and destruction of a cluster driver while its units stream,
// over and over, each wait bounded: no handler of a finished run may touch
// the device, and no thread may wait for another that waits for it.
#include "device_rig.h"

using devrig::rig;
using devrig::unit;

class tst_trellis_device_threads : public QObject
{
    Q_OBJECT

private slots:
    void startStopDestroyWhileStreaming()
    {
        rig r;
        QVERIFY(r.begin({unit(1101), unit(1102)}));
        for (int round = 0; round < 4; ++round) {
            r.device = std::make_unique<Trellis_device>();
            r.watch(2, 2);
            for (int run = 0; run < 3; ++run) {
                QVERIFY(r.device->start("1101,1102", 0));
                const qint64 before = r.seen.seen();
                // Stopped at once, before the first topology, or while streaming.
                if (run > 0)
                    QTRY_VERIFY_WITH_TIMEOUT(r.seen.seen() > before, devrig::WaitMs);
                QVERIFY(r.device->stop());
                QCOMPARE(r.node()->status_(), 0);
                // Every run numbers its frames from 0.
                r.seen.next = -1;
            }
            QVERIFY(r.device->start("1101,1102", 0));
            if (round % 2)
                QTRY_VERIFY_WITH_TIMEOUT(r.running(), devrig::WaitMs);
            // Destroyed while running.
            r.device.reset();
            QVERIFY2(r.seen.why().isEmpty(), qPrintable(r.seen.why()));
            r.seen.next = -1;
        }
    }
};

QTEST_MAIN(tst_trellis_device_threads)
#include "tst_trellis_device_threads.moc"
