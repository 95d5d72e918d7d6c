// The cluster runtime against simulated units: start refusals, identity and
// layout checks, the start order of a cluster, the flow of acknowledged
// batches checked against the units' counter pattern, disconnection,
// unacknowledged starts and the bounded shutdown.
#include "runtime_rig.h"

#include <QElapsedTimer>

#include <cmath>

using kvr::adc_sim::fault;
using kvr::adc_sim::unit_config;
using rig::cluster;

namespace {

constexpr int WaitMs = 8000;

unit_config unit(quint16 serial, quint16 inputs = 4, quint16 samples = 100)
{
    unit_config u;
    u.serial = serial;
    u.inputs = inputs;
    u.samples = samples;
    return u;
}

// Checks that the frames continue the units' counter pattern: every value of a
// frame names one sample number n, which grows by one per frame.
// Ports per member: inputs then one tacho port; 24-bit samples.
bool counterFrames(const QList<TrellisSampleBatch>& batches, int members, int inputs, qint64* frames,
                   QString* why)
{
    const int perMember = inputs + 1;
    const int width = perMember * members;
    qint64 expected = -1;
    *frames = 0;
    for (const TrellisSampleBatch& batch : batches) {
        if (batch->size() % width != 0) {
            *why = QStringLiteral("partial frame");
            return false;
        }
        for (size_t f = 0; f < batch->size() / width; ++f) {
            const double* frame = batch->data() + f * width;
            const qint64 n = (qint64(frame[0]) + (1 << 23)) / 16;
            if (expected >= 0 && n != expected) {
                *why = QStringLiteral("frame %1: n %2, expected %3").arg(*frames).arg(n).arg(expected);
                return false;
            }
            for (int m = 0; m < members; ++m) {
                for (int c = 0; c < inputs; ++c) {
                    const double want = double((n * 16 + c) % (1 << 24) - (1 << 23));
                    if (frame[m * perMember + c] != want) {
                        *why = QStringLiteral("frame %1 member %2 channel %3").arg(*frames).arg(m).arg(c);
                        return false;
                    }
                }
                if (frame[m * perMember + inputs] != double(n % 2)) {
                    *why = QStringLiteral("tacho of frame %1").arg(*frames);
                    return false;
                }
            }
            expected = n + 1;
            ++*frames;
        }
    }
    return true;
}

QStringList writesOf(const rig::adc_simulator& sim, int units, quint16 reg)
{
    // Register writes of every unit in the simulator's order: "unit:hex".
    QList<QPair<quint64, QString>> all;
    for (int u = 0; u < units; ++u)
        for (const auto& e : sim.request_log(u))
            if (e.write && e.reg == reg)
                all.append(
                    {e.order, QStringLiteral("%1:%2").arg(u).arg(QString::fromLatin1(e.data.toHex()))});
    std::sort(all.begin(), all.end());
    QStringList out;
    for (const auto& p : all)
        out.append(p.second);
    return out;
}

} // namespace

class tst_trellis_runtime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(rig::console::handler); }

    void startRefusals_data()
    {
        QTest::addColumn<QList<QString>>("selectors");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<QString>("status");
        QList<QString> many;
        for (int i = 1; i <= 33; ++i)
            many.append(QString::number(i));
        QTest::newRow("no selector") << QList<QString>{} << false << "Invalid acquisition start request.";
        QTest::newRow("33 selectors") << many << false << "Invalid acquisition start request.";
        QTest::newRow("second start")
            << QList<QString>{"127.0.0.250"} << true << "Invalid acquisition start request.";
        QTest::newRow("70000") << QList<QString>{"5", "70000"} << false << "Invalid member selector: 70000";
        QTest::newRow("IPv6") << QList<QString>{"::1"} << false << "Invalid member selector: ::1";
        QTest::newRow("name") << QList<QString>{"unit.local"} << false
                              << "Invalid member selector: unit.local";
    }
    void startRefusals()
    {
        QFETCH(QList<QString>, selectors);
        QFETCH(bool, twice);
        QFETCH(QString, status);
        cluster c;
        c.run(selectors);
        if (twice)
            c.run(selectors);
        QTRY_VERIFY_WITH_TIMEOUT(c.out.hasStatus(3, status), WaitMs);
        QCOMPARE(c.out.statuses.last().first, 3);
        // Refused before any member: no snapshot (a second start leaves the first run's one member).
        QTest::qWait(50);
        for (const QJsonObject& s : c.out.snapshots)
            QCOMPARE(s.value(u"members").toArray().size(), twice ? 1 : 0);
        if (!twice)
            QVERIFY(c.out.snapshots.isEmpty());
    }

    // One unit: topology, start with sync mode 2, batches of the counter
    // pattern, and the console lines of the whole life.
    void singleUnitStream()
    {
        rig::console::take();
        {
            cluster c;
            QVERIFY(c.begin({unit(4101)}));
            QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
            QCOMPARE(c.out.topologies.size(), 1);
            const QJsonObject topology = c.out.topologies.first().first;
            QCOMPARE(topology.value(u"rate").toDouble(), 10000.0);
            const QJsonArray ports = topology.value(u"ports").toArray();
            QCOMPARE(ports.size(), 5);
            QCOMPARE(ports.at(0).toObject(),
                     (QJsonObject{
                         {"name", "4101 [input 0]"}, {"coupling", true}, {"iepe", false}, {"tacho", false}}));
            QCOMPARE(ports.at(4).toObject().value(u"name").toString(), QStringLiteral("4101 [pulse]"));
            QVERIFY(ports.at(4).toObject().value(u"tacho").toBool());
            QCOMPARE(writesOf(c.sim, 1, 202).first().left(4), QStringLiteral("0:02"));
            // "Running." is sent before the snapshot that says so, and the
            // runtime's thread may be held between the two.
            QTRY_VERIFY_WITH_TIMEOUT(c.lastSnapshot().value(u"streaming").toBool(), WaitMs);
            QCOMPARE(c.snapshotMember(0).value(u"role").toString(), QStringLiteral("single"));

            // Frames arrive as fast as the machine lets the runtime run: wait
            // for them (a broken pattern ends the wait at once), never for a
            // fixed time.
            qint64 frames = 0;
            QString why;
            QTRY_VERIFY_WITH_TIMEOUT(!counterFrames(c.out.batches, 1, 4, &frames, &why) || frames > 15000,
                                     30000);
            QVERIFY2(counterFrames(c.out.batches, 1, 4, &frames, &why), qPrintable(why));
            QVERIFY2(frames > 15000, qPrintable(QString::number(frames)));
            QCOMPARE(c.out.discontinuities, 0);
        }
        const QStringList lines = rig::console::take();
        QVERIFY(lines.contains("[Trellis][REGISTER] ADC selector 4101 (Single) read register 100."));
        QVERIFY(lines.contains("[Trellis][REGISTER] ADC SN 4101 (Single) read register 101."));
        const QStringList tail{"[Trellis][CONNECTION] ADC SN 4101 (Single) connected.",
                               "[Trellis][ACQUISITION] ADC SN 4101 (Single) started acquisition.",
                               "[Trellis][ACQUISITION] ADC SN 4101 (Single) stopped acquisition.",
                               "[Trellis][CONNECTION] ADC SN 4101 (Single) disconnected."};
        QStringList events;
        for (const QString& l : lines)
            if (!l.startsWith(QLatin1String("[Trellis][REGISTER]")))
                events.append(l);
        QCOMPARE(events, tail);
    }

    // Three units: both slaves start (sync 0) before the master (sync 1), and
    // "Running." follows only once the master runs; frames align all three.
    void clusterStartOrder()
    {
        cluster c;
        QVERIFY(c.begin({unit(11), unit(12), unit(13)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        const QStringList starts = writesOf(c.sim, 3, 202);
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts.at(0).left(4), QStringLiteral("1:00"));
        QCOMPARE(starts.at(1).left(4), QStringLiteral("2:00"));
        QCOMPARE(starts.at(2).left(4), QStringLiteral("0:01"));
        QCOMPARE(c.sim.unit_state(0), quint8(9));
        QCOMPARE(c.out.topologies.first()
                     .first.value(u"ports")
                     .toArray()
                     .at(10)
                     .toObject()
                     .value(u"name")
                     .toString(),
                 QStringLiteral("13 [input 0]"));
        const QJsonObject snapshot = c.lastSnapshot();
        QCOMPARE(snapshot.value(u"members").toArray().at(0).toObject().value(u"role").toString(),
                 QStringLiteral("master"));
        QCOMPARE(snapshot.value(u"members").toArray().at(2).toObject().value(u"role").toString(),
                 QStringLiteral("slave"));
        QTest::qWait(1500);
        qint64 frames = 0;
        QString why;
        QVERIFY2(counterFrames(c.out.batches, 3, 4, &frames, &why), qPrintable(why));
        QVERIFY(frames > 8000);
    }

    // Port modes reach the unit of the port; ports outside the cluster are ignored.
    void portModes()
    {
        cluster c;
        QVERIFY(c.begin({unit(91), unit(92)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        c.sim.clear_log(0);
        c.sim.clear_log(1);
        c.out.call([](Trellis_runtime* rt) {
            rt->setPortMode(-1, false, true);
            rt->setPortMode(10, false, true);
            rt->setPortMode(6, false, true); // unit 1, channel 1
            rt->setPortMode(2, true, false); // unit 0, channel 2
        });
        const auto sorted = [&c] {
            QStringList w = writesOf(c.sim, 2, 351);
            w.sort();
            return w;
        };
        QTRY_COMPARE_WITH_TIMEOUT(sorted(), (QStringList{"0:020000", "1:010101"}), WaitMs);
        QTest::qWait(100);
        QCOMPARE(writesOf(c.sim, 2, 351).size(), 2);
    }

    // An old revision does not start; one batch stays in flight until it is
    // acknowledged, and losses meanwhile give one discontinuity.
    void acknowledgements()
    {
        cluster c;
        c.out.ackTopology = false;
        c.out.ackSamples = false;
        QVERIFY(c.begin({unit(21)}));
        QTRY_COMPARE_WITH_TIMEOUT(c.out.topologies.size(), 1, WaitMs);
        const quint64 revision = c.out.topologies.first().second;
        QCOMPARE(revision, quint64(1));
        c.out.call([](Trellis_runtime* rt) { rt->acknowledgeTopology(0); });
        QTest::qWait(300);
        QVERIFY(!c.running());
        c.out.call([revision](Trellis_runtime* rt) { rt->acknowledgeTopology(revision); });
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(c.out.batches.size(), 1, WaitMs);
        c.sim.drop_packets(0, 2);
        QTest::qWait(200);
        c.sim.drop_packets(0, 2);
        QTest::qWait(300);
        QCOMPARE(c.out.batches.size(), 1);
        QCOMPARE(c.out.discontinuities, 1);
        c.out.ackSamples = true;
        c.out.call([](Trellis_runtime* rt) { rt->acknowledgeSamples(); });
        QTRY_VERIFY_WITH_TIMEOUT(c.out.batches.size() > 3, WaitMs);
    }

    // Identity and layout checks: each row gives the status 3 text, or an
    // empty text when the topology is published.
    void validation_data()
    {
        QTest::addColumn<QList<unit_config>>("units");
        QTest::addColumn<QString>("text");
        const QString identity =
            QStringLiteral("Member identity or acquisition configuration could not be read.");
        const QString layout = QStringLiteral("Invalid member acquisition layout.");
        const QString size = QStringLiteral("The acquisition packet exceeds the supported size.");
        unit_config nan = unit(31);
        nan.calibration_scale = std::nan("");
        unit_config depth0Pass = unit(31, 16, 2039), depth0Fail = unit(31, 16, 2040);
        depth0Pass.depth = depth0Fail.depth = 0;
        unit_config depth3 = unit(31);
        depth3.depth = 3;
        unit_config otherRate = unit(32);
        otherRate.rate = 20000;
        QTest::newRow("serial 0") << QList<unit_config>{unit(0)} << identity;
        QTest::newRow("non-finite calibration")
            << QList<unit_config>{nan} << "Invalid member calibration values.";
        QTest::newRow("24-bit 1361 samples") << QList<unit_config>{unit(31, 16, 1361)} << QString();
        QTest::newRow("24-bit 1362 samples") << QList<unit_config>{unit(31, 16, 1362)} << size;
        QTest::newRow("16-bit 2039 samples") << QList<unit_config>{depth0Pass} << QString();
        QTest::newRow("16-bit 2040 samples") << QList<unit_config>{depth0Fail} << size;
        QTest::newRow("incompatible rates") << QList<unit_config>{unit(31), otherRate}
                                            << "Cluster members have incompatible acquisition layouts.";
        QTest::newRow("17 inputs") << QList<unit_config>{unit(31, 17)} << layout;
        QTest::newRow("depth 3") << QList<unit_config>{depth3} << layout;
        QTest::newRow("serial read fails") << QList<unit_config>{unit(31)} << identity;
        QTest::newRow("another serial") << QList<unit_config>{unit(1234)}
                                        << "A connected member does not match its requested serial number.";
    }
    void validation()
    {
        QFETCH(QList<unit_config>, units);
        QFETCH(QString, text);
        cluster c;
        c.out.ackTopology = false;
        QVERIFY(c.sim.start(units));
        const QByteArray tag = QTest::currentDataTag();
        if (tag == "serial read fails")
            c.sim.arm(0, fault{fault::fail, 101, 0, fault::read, -1});
        else if (tag == "another serial")
            c.sim.arm(0, fault{fault::readback_differs, 101, 0, fault::read, -1}); // answers 1235
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        QList<QString> selectors;
        for (const unit_config& u : units)
            selectors.append(QString::number(u.serial));
        c.run(selectors);
        if (text.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(c.out.topologies.size(), 1, WaitMs);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(c.out.hasStatus(3, text), WaitMs);
        QTest::qWait(100);
        QVERIFY(c.out.topologies.isEmpty());
        const QJsonObject member = c.snapshotMember(0);
        if (text.startsWith(QLatin1String("Member identity"))) {
            QCOMPARE(member.value(u"applyState").toString(), QStringLiteral("identityMismatch"));
        } else {
            QCOMPARE(member.value(u"applyState").toString(), QStringLiteral("incompatible"));
            QCOMPARE(member.value(u"error").toObject().value(u"message").toString(), "[Trellis] " + text);
        }
    }

    // Two units answering for one serial are refused as one topology.
    void duplicateSerials()
    {
        cluster c;
        unit_config a = unit(41), b = unit(41);
        // Addresses of this run's own: the units keep the fixed port, and two
        // runs at once would otherwise answer each other's runtime.
        const int block = int(QCoreApplication::applicationPid() % 250) + 1;
        a.address = QStringLiteral("127.74.%1.1").arg(block);
        b.address = QStringLiteral("127.74.%1.2").arg(block);
        a.port = b.port = 41500;
        QVERIFY(c.sim.start({a, b}));
        c.run({a.address, b.address});
        QTRY_VERIFY_WITH_TIMEOUT(
            c.out.hasStatus(3,
                            QStringLiteral("Every cluster member must have a unique nonzero serial number.")),
            WaitMs);
        QVERIFY(c.out.topologies.isEmpty());
    }

    // A disconnection while streaming pauses the cluster with one
    // discontinuity; the reconnection publishes a new revision and restarts.
    // A unit back with another layout blocks until a new runtime.
    void disconnection()
    {
        cluster c;
        QVERIFY(c.begin({unit(51), unit(52)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!c.out.batches.isEmpty(), WaitMs);
        c.out.statuses.clear();
        c.sim.disconnect_unit(1);
        QTRY_VERIFY_WITH_TIMEOUT(c.out.hasStatus(4, QStringLiteral("Member 52 disconnected.")), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(c.sim.unit_state(0), quint8(4), WaitMs);
        QCOMPARE(c.out.discontinuities, 1);
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QCOMPARE(c.out.topologies.size(), 2);
        QCOMPARE(c.out.topologies.last().second, quint64(2));
        QCOMPARE(c.out.discontinuities, 1);

        unit_config changed = unit(52);
        changed.rate = 20000;
        c.out.statuses.clear();
        c.sim.reconfigure(1, changed);
        c.sim.reconfigure(0, [] {
            unit_config u = unit(51);
            u.rate = 20000;
            return u;
        }());
        QTRY_VERIFY_WITH_TIMEOUT(
            c.out.hasStatus(3, QStringLiteral("The acquisition layout changed after reconnect. "
                                              "Restart the device to accept a new layout.")),
            WaitMs);
        QCOMPARE(c.out.topologies.size(), 2);
    }

    // A failed start write: status 4, every unit stopped, no retry.
    void startNotAcknowledged()
    {
        cluster c;
        c.out.ackTopology = false;
        QVERIFY(c.begin({unit(61), unit(62)}));
        QTRY_COMPARE_WITH_TIMEOUT(c.out.topologies.size(), 1, WaitMs);
        c.sim.arm(1, fault{fault::fail, 203, 0, fault::write, 1});
        c.out.call([](Trellis_runtime* rt) { rt->acknowledgeTopology(1); });
        QTRY_VERIFY_WITH_TIMEOUT(
            c.out.hasStatus(4, QStringLiteral("Acquisition start was not acknowledged.")), WaitMs);
        QTest::qWait(500);
        QCOMPARE(c.sim.unit_state(0), quint8(4));
        QCOMPARE(c.sim.unit_state(1), quint8(4));
        QCOMPARE(writesOf(c.sim, 2, 202).size(), 1);
        QVERIFY(!c.running());
    }

    // A stop write refused after the configuration read: status 4 and no start.
    void stopNotAcknowledged()
    {
        cluster c;
        QVERIFY(c.sim.start({unit(71)}));
        c.sim.arm(0, fault{fault::fail, 203, 0, fault::write, 1});
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        c.run({"71"});
        QTRY_VERIFY_WITH_TIMEOUT(c.out.hasStatus(4, QStringLiteral("Acquisition stop was not acknowledged.")),
                                 WaitMs);
        QTest::qWait(300);
        QVERIFY(c.out.topologies.isEmpty());
    }

    // A frozen unit never reports its stop: `stopped` comes at the limit, and
    // a second shutdown does nothing. One row keeps the real 2000 ms.
    void frozenShutdown_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("scaled") << 0.1;
        QTest::newRow("real") << 1.0;
    }
    void frozenShutdown()
    {
        QFETCH(double, scale);
        cluster c;
        c.setScale(scale);
        QVERIFY(c.begin({unit(81)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        c.sim.set_frozen(0, true);
        QElapsedTimer clock;
        clock.start();
        c.out.call([](Trellis_runtime* rt) {
            rt->shutdown();
            rt->shutdown();
        });
        // Only the limit ends the wait for a frozen unit: without it `stopped`
        // never comes, and it never comes before the limit.
        QTRY_COMPARE_WITH_TIMEOUT(c.out.stops, 1, WaitMs + qint64(2000 * scale));
        const qint64 limit = qint64(2000 * scale);
        QVERIFY2(clock.elapsed() >= limit - 20, qPrintable(QString::number(clock.elapsed())));
        c.out.call([](Trellis_runtime* rt) { rt->shutdown(); });
        QTest::qWait(100);
        QCOMPARE(c.out.stops, 1);
        c.sim.set_frozen(0, false);
    }
};

QTEST_GUILESS_MAIN(tst_trellis_runtime)
#include "tst_trellis_runtime.moc"
