// Library objects live in the thread that creates them: a worker thread creates,
// connects, uses and destroys them over and over while the simulator runs in a
// thread of its own.
#include "adc_fixture.h"
#include "kvr_adc/kvr_master.h"
#include "kvr_adc/kvr_single.h"
#include "kvr_adc/kvr_slave.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace adc_test;
using kvr::adc_sim::adc_simulator;

class tst_threads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDiscoveryLocal(); }
    void createUseDestroyInWorker();
};

void tst_threads::createUseDestroyInWorker()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(7001, 61), unit(7002, 62), unit(7003, 63)}));
    QList<QString> addresses;
    QList<quint16> ports;
    // Addresses and ports are copied out here so that the worker never has to call the simulator,
    // which the test thread owns.
    for (int i = 0; i < 3; ++i) {
        addresses << sim.unit_address(i);
        ports << sim.unit_port(i);
    }

    constexpr int Rounds = 10;
    std::atomic<int> configured{0};
    std::atomic<int> stopped{0};
    QThread* worker = QThread::create([&] {
        for (int round = 0; round < Rounds; ++round) {
            auto* master = new WRAPPERS::KVR::kvr_master(7001);
            auto* slave = new WRAPPERS::KVR::kvr_slave(7002, master);
            auto* single = new WRAPPERS::KVR::kvr_single(7003);
            const QList<ADC::ADC*> all = {master, slave, single};
            QEventLoop loop;
            int ready = 0;
            for (int i = 0; i < 3; ++i) {
                quick(*all[i]);
                all[i]->setConnectionAddress(addresses[i]);
                all[i]->_setConnectionPort(ports[i]);
                // With the loop as context object the lambda runs in the worker, and the
                // connection ends with the loop at the end of the round.
                QObject::connect(all[i], &ADC::ADC::ADC_configReadingFinished, &loop, [&] {
                    if (++ready == 3)
                        loop.quit();
                });
                all[i]->start();
            }
            // Keeps a unit that never gets configured from blocking the worker: the round goes on
            // with a smaller ready, and the total of 30 checked at the end is missed.
            QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
            loop.exec();
            configured += ready;
            // Requests and a stop in flight when the objects go away.
            single->requestRegisterRead(101);
            QObject::connect(master, &ADC::ADC::ADC_stopped, &loop, [&] { ++stopped; });
            master->stopADC();
            // Even rounds give the stop 50 ms to finish; odd rounds leave at once, so the objects
            // may be destroyed in the middle of it. That is why only 5 of 10 stops are required
            // below.
            QTimer::singleShot(round % 2 ? 0 : 50, &loop, &QEventLoop::quit);
            loop.exec();
            // No event loop runs after this, so the write is still open when the objects are
            // destroyed.
            slave->requestRegisterWrite(405, QByteArray(1, '\0'));
            delete single;
            delete master;
        }
    });
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
    QCOMPARE(configured.load(), 3 * Rounds);
    QVERIFY(stopped.load() >= Rounds / 2);
}

QTEST_GUILESS_MAIN(tst_threads)
#include "tst_threads.moc"
