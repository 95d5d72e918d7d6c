// The driver against a simulated service: the sample stream, the slot state
// poll, lost and failed data connections.
#include "rivulet_session.h"
#include "zevaziru_refused_port.h"
#include "zevaziru_unanswered_port.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <numbers>

using Signal = Zevaziru_slot_server::Signal;
using Kind = Zevaziru_reply::Kind;

Q_DECLARE_METATYPE(Zevaziru_reply)
Q_DECLARE_METATYPE(Zevaziru_slot_server::Signal)

class tst_rivulet_stream : public QObject
{
    Q_OBJECT

private slots:
    void stream_arrives_whole_data();
    void stream_arrives_whole();
    void slot_state_reaches_inputs();
    void lost_connection_reconfigures();
    void late_config_reply_keeps_stream();
    void failed_data_connection_recovers_data();
    void failed_data_connection_recovers();
    void burst_after_stall_arrives_whole();
};

void tst_rivulet_stream::stream_arrives_whole_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Signal>("signal");
    QTest::addColumn<int>("split");
    QTest::addColumn<double>("rate");

    QTest::newRow("counter, whole frames") << 4 << Signal::counter << 0 << 20000.0;
    // 25 bytes of 3-channel frames: every write ends inside a frame.
    QTest::newRow("counter, 25-byte writes") << 3 << Signal::counter << 25 << 10000.0;
    QTest::newRow("counter, 7-byte writes") << 5 << Signal::counter << 7 << 10000.0;
    QTest::newRow("sine") << 2 << Signal::sine << 0 << 8000.0;
    // The full 32-channel layout; its throughput at 51.2 kHz is the data-thread benchmark's
    // business, since a sanitizer build on a loaded machine may fall behind that rate.
    QTest::newRow("counter, 32 channels at 12.8 kHz") << 32 << Signal::counter << 0 << 12800.0;
}

void tst_rivulet_stream::stream_arrives_whole()
{
    QFETCH(int, channels);
    QFETCH(Signal, signal);
    QFETCH(int, split);
    QFETCH(double, rate);

    Rivulet_session s;
    s.sim.call([&](Zevaziru_service& z) {
        z.set_rate(rate);
        z.add_slot(channels, signal);
        z.slot(0)->set_split(split);
        if (signal == Signal::sine) {
            z.slot(0)->set_sine(0, 50, 1.0);
            z.slot(0)->set_sine(1, 120, 2.5);
        }
    });
    // The project's rate differs: the samples carry the service's.
    s.start(QString(), 25600);
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QCOMPARE(s.driver->rate(), rate);
    QSignalSpy lost_buffer(s.driver.get(), &kvr::hw::adc::lost_buffer);
    const size_t want = size_t(rate * 1.5);
    QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= want, 15000);
    QCOMPARE(s.driver->ai(0)->get_rate(), rate);
    QCOMPARE(lost_buffer.count(), 0);

    const auto samples = s.capture.samples();
    QCOMPARE(int(samples.size()), channels);
    if (signal == Signal::counter) {
        QString why;
        QVERIFY2(counter_run(samples, channels, 0, &why), qPrintable(why));
        return;
    }
    const double f[] = {50, 120};
    const double a[] = {1.0, 2.5};
    for (int k = 0; k < 2; ++k)
        for (size_t j = 0; j < samples[size_t(k)].size(); ++j) {
            const double expected =
                double(float(a[k] * std::sin(2 * std::numbers::pi * f[k] * double(j) / rate)));
            QCOMPARE(samples[size_t(k)][j], expected);
        }
}

void tst_rivulet_stream::slot_state_reaches_inputs()
{
    Rivulet_session s;
    // Longer than the channel count, with keys missing from the third state.
    s.sim.call([](Zevaziru_service& z) {
        z.add_slot(3, Signal::counter);
        z.set_slot_states(QJsonArray{
            QJsonObject{{"sn", 11}, {"adcPort", 0}, {"portState", "IEPE_OK"}, {"isOnline", true}},
            QJsonObject{{"sn", 12}, {"adcPort", 1}, {"portState", "IEPE_SHORT"}, {"isOnline", true}},
            QJsonObject{},
            QJsonObject{{"sn", 14}, {"portState", "IEPE_OPEN"}},
        });
    });
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(s.input(1)->port_state(), QStringLiteral("IEPE_SHORT"), 3000);
    QCOMPARE(s.input(0)->adc_sn(), 11);
    QCOMPARE(s.input(0)->adc_online(), true);
    QCOMPARE(s.input(1)->adc_port(), 1);
    QCOMPARE(s.input(1)->settings().value("91_adcOnline").toObject().value("value").toString(), "ONLINE");
    QFile warning(":/stream/channel_warning");
    QVERIFY(warning.open(QIODevice::ReadOnly));
    QCOMPARE(s.input(1)->icon(), warning.readAll());
    // Missing keys: their defaults.
    QCOMPARE(s.input(2)->adc_sn(), 0);
    QCOMPARE(s.input(2)->adc_port(), -1);
    QCOMPARE(s.input(2)->port_state(), QStringLiteral("UNDEFINED"));
    QCOMPARE(s.input(2)->adc_online(), false);

    // An equal state announces nothing; a shorter array leaves the rest alone.
    QSignalSpy in0(s.input(0), &kvr::data_model_node::parameter_changed);
    QSignalSpy in1(s.input(1), &kvr::data_model_node::parameter_changed);
    QSignalSpy in2(s.input(2), &kvr::data_model_node::parameter_changed);
    int polls = s.state_requests();
    QTRY_VERIFY_WITH_TIMEOUT(s.state_requests() > polls, 2500);
    s.sim.call([](Zevaziru_service& z) {
        z.set_slot_states(QJsonArray{
            QJsonObject{{"sn", 11}, {"adcPort", 0}, {"portState", "IEPE_OK"}, {"isOnline", false}}});
    });
    QTRY_COMPARE_WITH_TIMEOUT(s.input(0)->adc_online(), false, 3000);
    QCOMPARE(in0.count(), 1);
    QCOMPARE(in0.at(0).at(0).toString(), QStringLiteral("adcOnline"));
    QCOMPARE(in1.count(), 0);
    QCOMPARE(in2.count(), 0);
    QCOMPARE(s.input(1)->port_state(), QStringLiteral("IEPE_SHORT"));
}

void tst_rivulet_stream::lost_connection_reconfigures()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) { z.add_slot(2, Signal::counter); });
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(s.state_requests() >= 1, 2000);

    // The service goes away in the middle of a frame and refuses for a while.
    QTest::ignoreMessage(QtDebugMsg, log_line(R"("Disconnected")"));
    s.sim.call([](Zevaziru_service& z) {
        z.slot(0)->set_refusing(true);
        z.slot(0)->end_with_partial_frame();
    });
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 4, 2000);
    QCOMPARE(s.driver->channel_count(), 0);
    QCOMPARE(s.driver->kvr_device()->count_ai(), size_t(0));
    QVERIFY(s.infos().contains("Disconnected"));
    // Meanwhile the configuration is asked again and the state poll is off.
    const int states = s.state_requests();
    const int configs = s.config_requests();
    QTest::qWait(1500);
    QCOMPARE(s.state_requests(), states);
    QVERIFY(s.config_requests() > configs);
    QCOMPARE(s.status(), 4);

    // Back: reconfigured, the inputs anew under their names, polled again, and
    // the new stream in step from its first frame (the half frame is gone).
    s.capture.clear();
    s.sim.call([](Zevaziru_service& z) { z.slot(0)->set_refusing(false); });
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QCOMPARE(s.driver->channel_count(), 2);
    QCOMPARE(s.driver->ai(1)->name(), QStringLiteral("s0c1"));
    QTRY_VERIFY_WITH_TIMEOUT(s.state_requests() > states, 2500);
    QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= 200, 3000);
    QString why;
    QVERIFY2(counter_run(s.capture.samples(), 2, 0, &why), qPrintable(why));
    QCOMPARE(s.statuses().mid(0, 4), (QList<int>{1, 2, 4, 2}));
}

void tst_rivulet_stream::late_config_reply_keeps_stream()
{
    Rivulet_session s;
    // The first reply comes after the retry's reply was accepted.
    s.sim.call([](Zevaziru_service& z) {
        z.add_slot(2, Signal::counter);
        z.queue_reply(config_path, Zevaziru_reply::of(Kind::document, 1800));
    });
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(s.config_requests(), 2, 5000);
    const auto* first_input = s.driver->ai(0);
    QTest::qWait(1500);
    QCOMPARE(s.driver->stage(), 5);
    QCOMPARE(s.sim.call([](Zevaziru_service& z) { return z.slot(0)->connections_accepted(); }), 1);
    QCOMPARE(s.driver->ai(0), first_input);
    QCOMPARE(s.infos().count("Config success"), 1);
    QString why;
    QVERIFY2(counter_run(s.capture.samples(), 2, 0, &why), qPrintable(why));
    QVERIFY(s.capture.frames() >= 1000);
}

void tst_rivulet_stream::failed_data_connection_recovers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("within_ms");
    QTest::newRow("refused") << "refused" << 2000;
    QTest::newRow("unanswered") << "unanswered" << 8000;
    QTest::newRow("port out of range") << "out of range" << 2000;
}

void tst_rivulet_stream::failed_data_connection_recovers()
{
    QFETCH(QString, kind);
    QFETCH(int, within_ms);

    Zevaziru_unanswered_port unanswered;
    Zevaziru_refused_port refused;
    int port = 70000;
    if (kind == "unanswered") {
        port = unanswered.port();
        QVERIFY(port);
    } else if (kind == "refused") {
        port = refused.port();
        QVERIFY(port);
        // Held: no service of a test beside this one can answer there.
        QTcpServer other;
        QVERIFY(!other.listen(QHostAddress::LocalHost, quint16(port)));
    }
    Rivulet_session s;
    s.sim.call([port](Zevaziru_service& z) {
        z.add_slot(2, Signal::counter);
        z.set_data_port(0, port);
    });
    s.start();
    // The attempt fails like a lost connection: status 4, the configuration again.
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 4, within_ms);
    QVERIFY(s.infos().contains("Disconnected"));
    QTRY_VERIFY_WITH_TIMEOUT(s.config_requests() >= 2, 2000);
    s.sim.call([](Zevaziru_service& z) { z.clear_data_port(0); });
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, within_ms);
    QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= 100, 3000);
}

void tst_rivulet_stream::burst_after_stall_arrives_whole()
{
    Rivulet_session s;
    const double rate = 20000;
    s.sim.call([rate](Zevaziru_service& z) {
        z.set_rate(rate);
        z.add_slot(4, Signal::counter);
    });
    // The data connection by host name, resolved like the HTTP stage does.
    s.start(QStringLiteral("localhost:%1::0").arg(s.sim.http_port()));
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= 2000, 3000);
    // Two seconds without a byte, then all of them at once.
    s.sim.call([](Zevaziru_service& z) { z.slot(0)->set_stalled(true); });
    QTest::qWait(2000);
    QSignalSpy lost_buffer(s.driver.get(), &kvr::hw::adc::lost_buffer);
    const size_t before = s.capture.frames();
    s.sim.call([](Zevaziru_service& z) { z.slot(0)->set_stalled(false); });
    // The service's clock ran on through the stall, so half a second after it
    // resumes it has sent the whole burst and more; every one of those frames
    // must arrive. Each side is waited for apart, bounded well beyond what a
    // sanitizer build on a loaded machine needs: the service's pace is real
    // time, the driver's depends on the load.
    const size_t want = before + size_t(2.5 * rate);
    const auto sent = [&s] {
        return s.sim.call([](Zevaziru_service& z) { return z.slot(0)->frames_sent(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(sent() >= qint64(want), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= want, 30000);
    QCOMPARE(lost_buffer.count(), 0);
    QString why;
    QVERIFY2(counter_run(s.capture.samples(), 4, 0, &why), qPrintable(why));
}

QTEST_MAIN(tst_rivulet_stream)
#include "tst_rivulet_stream.moc"
