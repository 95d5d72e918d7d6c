// Stopping and destroying the driver in every stage: both return within a
// bounded time, and nothing revives a stopped driver. Also run under the
// thread sanitizer.
#include "rivulet_session.h"
#include "zevaziru_unanswered_port.h"

#include <QTest>

using Signal = Zevaziru_slot_server::Signal;
using Kind = Zevaziru_reply::Kind;

class tst_rivulet_lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void stop_and_destroy_in_every_stage_data();
    void stop_and_destroy_in_every_stage();
    void stop_at_any_moment();
    void stop_as_the_stream_drops();
    void connection_lost_during_set_up();
};

void tst_rivulet_lifecycle::stop_and_destroy_in_every_stage_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("stop_first");

    for (bool stop_first : {true, false}) {
        const char* how = stop_first ? "stop, then destroy" : "destroy";
        QTest::addRow("configuring, %s", how) << "withheld config" << 1 << stop_first;
        QTest::addRow("connecting, %s", how) << "unanswered data port" << 3 << stop_first;
        QTest::addRow("streaming, %s", how) << "stream" << 5 << stop_first;
        // Refused and re-configured over and over: stages 1, 2, 3 and 6 in turn.
        QTest::addRow("reconnecting, %s", how) << "refused data port" << 6 << stop_first;
    }
}

void tst_rivulet_lifecycle::stop_and_destroy_in_every_stage()
{
    QFETCH(QString, setup);
    QFETCH(int, stage);
    QFETCH(bool, stop_first);

    Zevaziru_unanswered_port unanswered;
    for (int round = 0; round < 3; ++round) {
        Rivulet_session s;
        s.sim.call([&](Zevaziru_service& z) {
            z.set_rate(20000);
            z.add_slot(8, Signal::counter);
            if (setup == "withheld config")
                z.set_default_reply(config_path, Zevaziru_reply::of(Kind::withhold));
            else if (setup == "unanswered data port")
                z.set_data_port(0, unanswered.port());
            else if (setup == "refused data port")
                z.slot(0)->set_refusing(true);
        });
        s.start();
        if (stage == 6)
            QTRY_COMPARE_WITH_TIMEOUT(s.status(), 4, 3000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(s.driver->stage(), stage, 3000);
        QTest::qWait(20 * round);

        // Neither the stop nor the destruction waits for the service: the
        // stage it was in ends there, with no step through a timeout or a
        // retry (each of which the events would show).
        const size_t before = s.events.size();
        if (stop_first) {
            QVERIFY(s.driver->stop());
            QCOMPARE(s.driver->stage(), 0);
            QVERIFY(!s.driver->isRunning());
            // Late handlers and replies leave it stopped.
            QTest::qWait(150);
            QCOMPARE(s.driver->stage(), 0);
        }
        s.driver.reset();
        QCOMPARE(s.events.size(), before);
    }
}

void tst_rivulet_lifecycle::stop_at_any_moment()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.set_rate(20000);
        z.add_slot(4, Signal::counter);
    });
    for (int i = 0; i < 24; ++i) {
        s.start();
        QTest::qWait((i * 37) % 400);
        // Whatever the moment, the stop and the destruction end the stage
        // there, with no step through a timeout or a retry.
        const size_t before = s.events.size();
        if (i % 2)
            s.driver->stop();
        s.driver.reset();
        QCOMPARE(s.events.size(), before);
    }
}

void tst_rivulet_lifecycle::stop_as_the_stream_drops()
{
    // The socket's disconnected() is handled after stop() stored the stopped
    // stage: it must not store the disconnected one over it.
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.set_rate(20000);
        z.add_slot(4, Signal::counter);
    });
    for (int round = 0; round < 10; ++round) {
        s.start();
        QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 3000);
        s.sim.call([](Zevaziru_service& z) { z.slot(0)->drop(); });
        s.driver->stop();
        QCOMPARE(s.driver->stage(), 0);
        s.driver.reset();
    }
}

void tst_rivulet_lifecycle::connection_lost_during_set_up()
{
    // The service closes each data connection soon after accepting it, while
    // the GUI thread still sets up the inputs of a wide slot: the lost
    // connection must not be overwritten by the step into streaming.
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.set_rate(100);
        z.add_slot(1024, Signal::counter);
    });
    // The set-up of 1024 inputs takes tens of milliseconds; the delays sweep
    // across it.
    for (int delay = 0; delay <= 160; delay += 8) {
        s.sim.call([delay](Zevaziru_service& z) { z.slot(0)->set_close_after(delay); });
        s.events.clear();
        s.start();
        QTRY_VERIFY2_WITH_TIMEOUT(s.statuses().contains(4), qPrintable(QString::number(delay)), 5000);
        QCOMPARE(s.driver->kvr_device()->count_ai(), size_t(0));
        s.driver.reset();
    }
}

QTEST_MAIN(tst_rivulet_lifecycle)
#include "tst_rivulet_lifecycle.moc"
