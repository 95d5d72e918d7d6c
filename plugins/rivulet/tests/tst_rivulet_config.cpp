// The driver against a simulated service: the configuration stage, its
// failures and retries, the requests, the channel set-up.
#include "rivulet_session.h"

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

// Lets a reply be a column of a data table, whose cells are stored as QVariant.
Q_DECLARE_METATYPE(Zevaziru_reply)
Q_DECLARE_METATYPE(Zevaziru_slot_server::Signal)

class tst_rivulet_config : public QObject
{
    Q_OBJECT

private slots:
    void config_failure_is_retried_data();
    void config_failure_is_retried();
    void unanswered_config_is_repeated();
    void refused_address_sends_nothing_data();
    void refused_address_sends_nothing();
    void requests_as_sent();
    void accepted_without_slot_object_data();
    void accepted_without_slot_object();
    void channels_from_host_configuration();
    void channels_from_service_without_configuration();
    void second_start_is_ignored();
};

// The info column is the text the driver must report, the log column the debug line it must write.
// Several causes share one text, so a row proves the reported class of failure, not the exact
// cause.
void tst_rivulet_config::config_failure_is_retried_data()
{
    QTest::addColumn<Zevaziru_reply>("reply");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("log");

    // A valid slot list, so the rows that use it can fail on their status or rate alone.
    const QJsonArray one_slot{QJsonObject{{"dataPort", 1}, {"channels", named_channels(2)}}};
    const QString network = QStringLiteral("Connection error");
    // The inner quotes belong to the expected log line, since qDebug() prints a QString in quotes.
    const QString unknown = QStringLiteral(R"("HTTP stage: unknown error")");
    const QString rate = QStringLiteral(R"("HTTP stage: rate error")");
    const QString slot = QStringLiteral(R"("HTTP stage: slot not found")");
    QTest::newRow("HTTP 500") << Zevaziru_reply::with_body("{}", 500) << network << unknown;
    QTest::newRow("HTTP 404") << Zevaziru_reply::with_body("", 404) << network << unknown;
    QTest::newRow("connection closed") << Zevaziru_reply::of(Kind::close) << network << unknown;
    QTest::newRow("not HTTP") << Zevaziru_reply::of(Kind::garbage) << network << unknown;
    // A body that does not parse is not a connection error: it ends like a document without a
    // rate.
    QTest::newRow("body not JSON") << Zevaziru_reply::with_body("<html>") << "Rate error" << rate;
    // Rate and slots are valid here, so the status is what stops the configuration. Its text is
    // repeated in both the info and the log.
    QTest::newRow("bad status") << Zevaziru_reply::with_body(
                                       json({{"status", "STARTING"}, {"rate", 1000}, {"slots", one_slot}}))
                                << "Bad status : STARTING"
                                << R"("HTTP stage: bad zevaziru status:" "STARTING")";
    QTest::newRow("rate 0") << Zevaziru_reply::with_body(json({{"rate", 0}, {"slots", one_slot}}))
                            << "Rate error" << rate;
    QTest::newRow("rate missing") << Zevaziru_reply::with_body(
                                         json({{"status", "RUNNING"}, {"slots", one_slot}}))
                                  << "Rate error" << rate;
    QTest::newRow("rate negative") << Zevaziru_reply::with_body(json({{"rate", -1000}, {"slots", one_slot}}))
                                   << "Rate error" << rate;
    // With an empty list the slot count is 0, so slot 0 is the first index past the end.
    // RUNNING_DEGRADED must pass the status check for this row to reach the slot error.
    QTest::newRow("slot equal to slot count")
        << Zevaziru_reply::with_body(
               json({{"status", "RUNNING_DEGRADED"}, {"rate", 1000}, {"slots", QJsonArray{}}}))
        << "Slot error" << slot;
    // Wider than the driver's inputs: decoding it would run out of step.
    QTest::newRow("1025 channels")
        << Zevaziru_reply::with_body(json(
               {{"rate", 1000},
                {"slots", QJsonArray{QJsonObject{{"dataPort", 1}, {"channels", named_channels(1025)}}}}}))
        << "Slot error" << slot;
}

// Makes the configuration request fail, checks what is reported, then lets the service answer and
// expects the driver to recover by itself, without a second start().
void tst_rivulet_config::config_failure_is_retried()
{
    QFETCH(Zevaziru_reply, reply);
    QFETCH(QString, info);
    QFETCH(QString, log);

    Rivulet_session s;
    QVERIFY(s.sim.http_port());
    // Every request fails until the failure is seen (the network layer itself
    // sends a GET again once on a closed connection).
    s.sim.call([&](Zevaziru_service& z) {
        // The two channels are what channel_count() must show at the end, after the good
        // configuration has been read.
        z.add_slot(2, Signal::counter);
        z.set_default_reply(config_path, reply);
    });
    // Has to be registered before start(), because the line is written while the events are
    // processed below. The test also fails if the line does not come.
    QTest::ignoreMessage(QtDebugMsg, log_line(log));
    s.start();
    // Read before the event loop runs again, so status 1 has to be set by start() itself.
    QCOMPARE(s.status(), 1);
    // The wait processes events, which lets the reply reach the driver.
    QTRY_VERIFY_WITH_TIMEOUT(s.infos().contains(info), 2000);
    QCOMPARE(s.infos(), (QStringList{"Connecting", info}));
    // Has to happen in the pause before the repeat; otherwise the second attempt would fail too
    // and add further entries to the exact list compared below.
    s.sim.call([&](Zevaziru_service& z) { z.set_default_reply(config_path, Zevaziru_reply()); });

    // The repeat a second later, which the service answers.
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 5000);
    QCOMPARE(s.infos(),
             (QStringList{"Connecting", info, "Repeat connection attempt", "Config success", "Connected"}));
    // The failure is reported through the info text alone: the status stays 1 until the connection
    // stands.
    QCOMPARE(s.statuses(), (QList<int>{1, 2}));
    const qint64 failed = s.time_of(info);
    const qint64 repeated = s.time_of("Repeat connection attempt");
    // The lower bound shows that the driver pauses before it repeats, the upper one leaves room
    // for a slow machine. A failure at 40 ms and a repeat at 1045 ms give 1005, which passes.
    QVERIFY2(repeated - failed >= 900 && repeated - failed < 2500,
             qPrintable(QString::number(repeated - failed)));
    QCOMPARE(s.driver->channel_count(), 2);
}

// Silence is handled apart from failure: no "Connection error" appears between the first attempt
// and the repeat.
void tst_rivulet_config::unanswered_config_is_repeated()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.add_slot(1, Signal::counter);
        // Queued for one request, unlike set_default_reply(), so the repeat gets the normal
        // answer.
        z.queue_reply(config_path, Zevaziru_reply::of(Kind::withhold));
    });
    s.start();
    // The first request is still pending when the retry sends the second.
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QCOMPARE(s.infos().mid(0, 3), (QStringList{"Connecting", "Repeat connection attempt", "Config success"}));
    // Checked without subtracting a failure time, since an unanswered request leaves no failure
    // entry to measure from.
    const qint64 repeated = s.time_of("Repeat connection attempt");
    QVERIFY2(repeated >= 900 && repeated < 2500, qPrintable(QString::number(repeated)));
}

// Apart from the empty one, each host carries a character that would turn part of the text into a
// path, a query or a user name within a URL.
void tst_rivulet_config::refused_address_sends_nothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty host") << "";
    QTest::newRow("slash") << "127.0.0.1/x";
    QTest::newRow("query") << "127.0.0.1?x=1";
    QTest::newRow("user") << "u@127.0.0.1";
}

void tst_rivulet_config::refused_address_sends_nothing()
{
    QFETCH(QString, host);

    // The identifier's host is outside text: a host the URL refuses goes
    // nowhere and fails like an unreachable service, again every second.
    Rivulet_session s;
    // The service is up and has the requested slot, so an absence of requests is due to the
    // address.
    s.sim.call([](Zevaziru_service& z) { z.add_slot(1, Signal::counter); });
    s.start(host + QStringLiteral(":%1::0").arg(s.sim.http_port()));
    // Waiting for the second error shows that the refusal goes through the same retry as a failed
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(s.infos().count("Connection error") >= 2, 4000);
    QCOMPARE(s.infos().mid(0, 4), (QStringList{"Connecting", "Connection error", "Repeat connection attempt",
                                               "Connection error"}));
    QCOMPARE(s.status(), 1);
    QCOMPARE(s.sim.requests().size(), 0);
    // The identifier is kept as it was given, even though no request could be made from it.
    QCOMPARE(s.driver->id(), host + QStringLiteral(":%1::0").arg(s.sim.http_port()));
}

void tst_rivulet_config::requests_as_sent()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) { z.add_slot(1, Signal::counter); });
    // The identifier is host, port and, after the double colon, the slot. The slot 0 here comes
    // back as index=0 in the state request below.
    s.start(QStringLiteral("127.0.0.1:%1::0").arg(s.sim.http_port()));
    // The state request follows the configuration, so once it has been seen the list holds both
    // kinds.
    QTRY_VERIFY_WITH_TIMEOUT(s.state_requests() >= 1, 4000);
    const QList<Zevaziru_request> requests = s.sim.requests();
    QCOMPARE(requests.at(0).line, QByteArray("GET /zevaziruConfig HTTP/1.1"));
    QCOMPARE(requests.at(0).header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(requests.at(0).header("Host"), "127.0.0.1:" + QByteArray::number(s.sim.http_port()));
    // The wait above has seen a state request, so the iterator may be dereferenced. It points into
    // the local list, which has to outlive it.
    const auto state = std::find_if(requests.begin(), requests.end(),
                                    [](const Zevaziru_request& r) { return r.path == state_path; });
    QCOMPARE(state->line, QByteArray("GET /slotState?index=0 HTTP/1.1"));
    QCOMPARE(state->query, QByteArray("index=0"));
    QCOMPARE(state->header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(s.driver->id(), QStringLiteral("127.0.0.1:%1::0").arg(s.sim.http_port()));
    // The identifier also serves as the name and id of the device and as the "00_name" entry, so
    // changing one of them affects the others' readers.
    QCOMPARE(s.driver->kvr_device()->name(), s.driver->id());
    QCOMPARE(s.driver->kvr_device()->id(), s.driver->id());
    QJsonObject settings;
    s.driver->get_settings(settings);
    QCOMPARE(settings.value("0_zevaziru_info").toObject().value("value").toString(),
             QStringLiteral("Connected"));
    QCOMPARE(settings.value("00_name").toObject().value("value").toString(), s.driver->id());
}

void tst_rivulet_config::accepted_without_slot_object_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("channels");
    // A negative slot selects no slot object: no channels, the default port.
    QTest::newRow("negative slot") << -1 << 0;
    // Here the slot object exists and supplies three channels; the port is what it lacks.
    QTest::newRow("slot without dataPort") << 0 << 3;
}

void tst_rivulet_config::accepted_without_slot_object()
{
    QFETCH(int, slot);
    QFETCH(int, channels);

    Rivulet_session s;
    const int port = s.sim.call([](Zevaziru_service& z) {
        // The slot asks for 7001, the port the driver falls back to, and the port it really got is
        // returned. If that differs, the fallback cannot be tested and the row is skipped.
        const int p = z.add_slot(3, Signal::counter, 7001);
        // The slot goes on listening on 7001, but the configuration no longer names the port, so
        // the driver can reach it through its default alone.
        z.set_data_port(0, -1);
        // A document without status is accepted.
        z.set_status(QString());
        return p;
    });
    if (port != 7001)
        QSKIP("127.0.0.1:7001 is taken");
    s.start(s.sim.identifier(slot));
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QCOMPARE(s.driver->data_port(), 7001);
    QCOMPARE(s.driver->channel_count(), channels);
    // The data connection is made in both rows, even for the negative slot that yields no
    // channels.
    QCOMPARE(s.sim.call([](Zevaziru_service& z) { return z.slot(0)->connections_accepted(); }), 1);
    // Without channels a frame has no bytes, so there is nothing to wait for in that row.
    if (channels)
        QTRY_VERIFY_WITH_TIMEOUT(s.capture.frames() >= 100, 3000);
}

void tst_rivulet_config::channels_from_host_configuration()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.add_slot(4, Signal::counter);
        // Zevaziru channel 1 has no name.
        z.set_channel_objects(0, QJsonArray{QJsonObject{{"name", "A"}}, QJsonObject{},
                                            QJsonObject{{"name", "C"}}, QJsonObject{{"name", "D"}}});
    });
    // The elements are matched by portNumber, not by their order. With four channels the valid
    // ports are 0 to 3: the last element goes to input 0 and the first to input 1, while 5 and -1
    // are dropped without adding an input.
    s.start(QString(), 1000,
            QJsonArray{
                QJsonObject{{"portNumber", 1}, {"name", "Vib"}, {"units", "mm/s"}},
                QJsonObject{{"portNumber", 5}, {"name", "Beyond"}},
                QJsonObject{{"portNumber", -1}, {"name", "Negative"}},
                QJsonObject{{"name", "Port zero by default"},
                            {"color", 0x123456},
                            {"sensitivity", 0.1},
                            {"gain", 2.0},
                            {"offset", 0.5},
                            {"inverse", true},
                            {"reference", 9.81},
                            {"scale", 3.0},
                            {"unit", "V"}},
            });
    const auto& keep = s.driver;
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    QCOMPARE(keep->channel_count(), 4);

    const kvr::hw::analog_input* in0 = keep->ai(0);
    // The host's name comes first, then the service's channel name in brackets. Channel 1 has no
    // name there, which gives "Vib [-]" below.
    QCOMPARE(in0->name(), QStringLiteral("Port zero by default [A]"));
    QCOMPARE(in0->color(), 0x123456);
    QCOMPARE(in0->sensitivity(), 0.1);
    QCOMPARE(in0->gain(), 2.0);
    QCOMPARE(in0->offset(), 0.5);
    QCOMPARE(in0->is_inverting(), true);
    QCOMPARE(in0->reference(), 9.81);
    QCOMPARE(in0->scale(), 3.0);
    QCOMPARE(in0->unit(), QStringLiteral("V"));

    // Absent keys take their defaults; "units" is not read.
    const kvr::hw::analog_input* in1 = keep->ai(1);
    QCOMPARE(in1->name(), QStringLiteral("Vib [-]"));
    QCOMPARE(in1->color(), 0);
    QCOMPARE(in1->sensitivity(), 1.0);
    QCOMPARE(in1->gain(), 1.0);
    QCOMPARE(in1->offset(), 0.0);
    QCOMPARE(in1->is_inverting(), false);
    QCOMPARE(in1->reference(), 1.0);
    QCOMPARE(in1->scale(), 1.0);
    QCOMPARE(in1->unit(), QString());

    // Inputs without an element keep the state they were made with.
    for (int i : {2, 3}) {
        const kvr::hw::analog_input* in = keep->ai(i);
        // The service's names "C" and "D" are not taken over, and 0.001 differs from the 1.0 that
        // an element without a sensitivity sets, so these inputs were left alone.
        QCOMPARE(in->name(), QStringLiteral("intput %1").arg(i));
        QCOMPARE(in->sensitivity(), 0.001);
    }
}

// Without channel elements from the host, the service's own channel objects supply the values, and
// the name is used as it stands, with no brackets.
void tst_rivulet_config::channels_from_service_without_configuration()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) {
        z.add_slot(2, Signal::counter);
        z.set_channel_objects(0, QJsonArray{QJsonObject{{"name", "Shaft"},
                                                        {"sensitivity", 0.01},
                                                        {"color", 0xff0000},
                                                        {"offset", 1.5},
                                                        {"gain", 4.0},
                                                        {"inverse", true},
                                                        {"reference", 2.0},
                                                        {"scale", 0.5},
                                                        {"unit", "g"}},
                                            QJsonObject{}});
    });
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    const kvr::hw::analog_input* in0 = s.driver->ai(0);
    QCOMPARE(in0->name(), QStringLiteral("Shaft"));
    QCOMPARE(in0->sensitivity(), 0.01);
    QCOMPARE(in0->color(), 0xff0000);
    QCOMPARE(in0->offset(), 1.5);
    QCOMPARE(in0->gain(), 4.0);
    QCOMPARE(in0->is_inverting(), true);
    QCOMPARE(in0->reference(), 2.0);
    QCOMPARE(in0->scale(), 0.5);
    QCOMPARE(in0->unit(), QStringLiteral("g"));

    // An empty channel object: an empty name, defaults, the colour the input had.
    const kvr::hw::analog_input* in1 = s.driver->ai(1);
    // The empty name replaces the one the input was made with, unlike an input that has no host
    // element in the test above.
    QCOMPARE(in1->name(), QString());
    QCOMPARE(in1->sensitivity(), 1.0);
    QCOMPARE(in1->gain(), 1.0);
    QCOMPARE(in1->reference(), 1.0);
    QCOMPARE(in1->unit(), QString());
    QVERIFY(in1->color() != 0xff0000 || in1->color() == in0->color());
}

void tst_rivulet_config::second_start_is_ignored()
{
    Rivulet_session s;
    s.sim.call([](Zevaziru_service& z) { z.add_slot(1, Signal::counter); });
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), 2, 4000);
    const QString id = s.driver->id();
    // Reports success although nothing is started. The port and slot differ from the running ones,
    // so a start that took effect would change the id.
    QVERIFY(s.driver->start(QStringLiteral("127.0.0.1:1::3"), 1000));
    // Gives a wrongly started connection time to show before the counts are checked.
    QTest::qWait(300);
    QCOMPARE(s.driver->id(), id);
    // Stage 5 is streaming: the running stream is not disturbed.
    QCOMPARE(s.driver->stage(), 5);
    QCOMPARE(s.status(), 2);
    QCOMPARE(s.sim.call([](Zevaziru_service& z) { return z.slot(0)->connections_accepted(); }), 1);

    // After stop() a start begins again, on fresh connections only.
    s.driver->stop();
    // Taken before the restart, so the final check counts the new requests alone.
    const int configs = s.config_requests();
    QVERIFY(s.driver->start(id, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(s.driver->stage(), 5, 4000);
    QCOMPARE(s.sim.call([](Zevaziru_service& z) { return z.slot(0)->connections_accepted(); }), 2);
    // A retry left over from before the stop would fire and send a further request; the count must
    // grow by exactly one.
    QTest::qWait(300);
    QCOMPARE(s.config_requests(), configs + 1);
}

QTEST_MAIN(tst_rivulet_config)
#include "tst_rivulet_config.moc"
