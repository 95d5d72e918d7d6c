// A cluster driver acquiring from simulated units through its device node:
// start and the inputs of the accepted topology, blocks of three units, stop
// and what it leaves, repeated starts, refused starts, the layout kept or
// rebuilt by a later topology, discontinuities, a verified selector and a
// network change cut short by stop.
#include "device_rig.h"

#include "trellis_analog_input.h"
#include "trellis_modules_notifier.h"

#include <QSignalSpy>

using devrig::rig;
using devrig::unit;
using devrig::WaitMs;
using kvr::adc_sim::unit_config;

namespace {

QJsonArray projectChannels()
{
    return QJsonArray{
        QJsonObject{{"portNumber", 1},
                    {"name", "Bearing A"},
                    {"units", "m/s2"},
                    {"sensitivity", 0.5},
                    {"gain", 2.0},
                    {"offset", 0.25},
                    {"reference", 1e-6},
                    {"inverse", true},
                    {"iepe", true},
                    {"coupling", true},
                    {"color", 255}},
        // A channel of another port and one outside the layout touch nothing else.
        QJsonObject{{"portNumber", 3}, {"name", "Second"}},
        QJsonObject{{"portNumber", 40}, {"name", "Nowhere"}},
    };
}

// The runtime's register lines would drown the test's own output.
QtMessageHandler standard = nullptr;
void quiet(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg && text.contains(QLatin1String("[Trellis][")))
        return;
    standard(type, context, text);
}

} // namespace

class tst_trellis_device_acquisition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { standard = qInstallMessageHandler(quiet); }

    void startNamesAndConfiguresInputs()
    {
        rig r;
        QVERIFY(r.begin({unit(21), unit(22)}));
        r.device->set_config(projectChannels());
        QSignalSpy resets(r.device.get(), &kvr::hw::adc::begin_reset);
        QSignalSpy ready(r.device.get(), &Trellis_device::sampleTopologyReady);
        QSignalSpy ports(r.device.get(), &Trellis_device::portCommand);
        QVERIFY(r.device->start(" 21, 022", 0));
        QCOMPARE(r.node()->status_(), 1);
        QCOMPARE(r.device->id(), QStringLiteral(" 21, 022"));
        QCOMPARE(r.node()->id(), QStringLiteral(" 21, 022"));
        QCOMPARE(r.node()->name(), QStringLiteral("Trellis"));
        QCOMPARE(r.device->selectorList(), (QList<QString>{"21", "22"}));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);

        QCOMPARE(resets.count(), 1);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first().at(2).toInt(), 6);
        QCOMPARE(r.device->channel_count(), 6);
        QCOMPARE(r.node()->rate(), 10000.0);
        QCOMPARE(r.device->ai(0)->name(), QStringLiteral("21 [input 0]"));
        QCOMPARE(r.device->ai(5)->name(), QStringLiteral("22 [pulse]"));
        const kvr::hw::analog_input* a = r.device->ai(1);
        QCOMPARE(a->name(), QStringLiteral("Bearing A"));
        QCOMPARE(a->unit(), QStringLiteral("m/s2"));
        QCOMPARE(a->sensitivity(), 0.5);
        QCOMPARE(a->gain(), 2.0);
        QCOMPARE(a->offset(), 0.25);
        QCOMPARE(a->color(), 255);
        QVERIFY(a->is_inverting() && a->is_iepe() && a->is_coupling());
        QCOMPARE(a->reference(), 1e-6);
        // A channel names only what it holds; the rest takes the defaults.
        QCOMPARE(r.device->ai(2)->name(), QStringLiteral("21 [pulse]"));
        QCOMPARE(r.device->ai(3)->name(), QStringLiteral("Second"));
        QCOMPARE(r.device->ai(3)->sensitivity(), 1.0);
        QVERIFY(!r.device->ai(3)->is_coupling());

        // Every port's mode went to the cluster, the project's IEPE included.
        QVERIFY(ports.count() >= 6);
        QCOMPARE(ports.at(1), (QList<QVariant>{1, true, true}));
        QCOMPARE(ports.at(2).at(1).toBool(), false);
        QCOMPARE(r.device->kvr_device()->status_(), 2);
        QVERIFY(!r.device->statusText().isEmpty());
    }

    void blocksFollowTheCounterPatternOfThreeUnits()
    {
        rig r;
        const QList<unit_config> units{unit(31, 3), unit(32, 3), unit(33, 3)};
        QVERIFY(r.begin(units));
        r.watch(3, 3);
        QVERIFY(r.device->start(rig::serials(units), 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(r.seen.seen() > 5000, qPrintable(r.seen.why()), WaitMs);
        QVERIFY2(r.seen.why().isEmpty(), qPrintable(r.seen.why()));
        QCOMPARE(r.seen.gaps.load(), 0);
        QVERIFY(r.device->is_support_dac());
        // The runtime's master preselects itself for the settings.
        QCOMPARE(r.device->selectedMember(), QStringLiteral("sn:31"));
        QVERIFY(r.device->selectedMemberIsMaster());
    }

    // Stop: its text and status, the stale snapshot, no DAC support, pending
    // operations cancelled, a network change in flight left with its message,
    // and nothing of the finished run taken afterwards.
    void stopLeavesStaleStateAndCancelsOperations()
    {
        rig r;
        QVERIFY(r.begin({unit(41), unit(42)}));
        QVERIFY(r.device->start("41,42", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && r.memberOf(1).value(u"capabilitiesCurrent").toBool(), WaitMs);
        QVERIFY(r.device->is_support_dac());
        QVERIFY(r.memberOf(0).contains(u"network"));

        // The units answer nothing more: both operations stay pending.
        r.sim.set_frozen(0, true);
        r.sim.set_frozen(1, true);
        const QJsonObject reply =
            r.device->configureModules("sn:42", QJsonObject{{"dacResumePolicy", "restore"}});
        QVERIFY2(reply.value(u"accepted").toBool(), qPrintable(QJsonDocument(reply).toJson()));
        const QString network = r.device->applyNetworkChange(
            "sn:41", QJsonObject{{"staticGateway", "10.0.0.1"}}, r.memberOf(0).value(u"network").toObject());
        QVERIFY(!r.device->pendingNetworkOperation().isEmpty());

        QSignalSpy finished(r.device->modulesNotifier(), &TrellisModulesNotifier::operationFinished);
        QVERIFY(r.device->stop());
        QVERIFY(!r.device->isRunning());
        QCOMPARE(r.device->statusText(), QStringLiteral("Stopped"));
        QCOMPARE(r.node()->status_(), 0);
        QVERIFY(!r.device->is_support_dac());
        for (int i = 0; i < 2; ++i) {
            const QJsonObject m = r.memberOf(i);
            QVERIFY(m.value(u"stale").toBool());
            QCOMPARE(m.value(u"applyState").toString(), QStringLiteral("unavailable"));
            QVERIFY(!m.contains(u"network") && !m.contains(u"capabilities") && !m.contains(u"observed"));
        }
        for (const QString& id : {reply.value(u"operationId").toString(), network}) {
            const QJsonObject op = r.device->moduleOperation(id);
            QCOMPARE(op.value(u"state").toString(), QStringLiteral("cancelled"));
            QCOMPARE(op.value(u"error").toObject().value(u"code").toString(), QStringLiteral("CANCELLED"));
            QCOMPARE(op.value(u"error").toObject().value(u"message").toString(),
                     QStringLiteral("Acquisition stopped"));
        }
        QCOMPARE(finished.count(), 2);
        QCOMPARE(r.device->networkMessage("sn:41"),
                 QStringLiteral("Network settings were not verified before shutdown."));
        QVERIFY(r.device->pendingNetworkOperation().isEmpty());

        // Whatever the finished run posted is dropped.
        QTest::qWait(200);
        QCOMPARE(r.device->statusText(), QStringLiteral("Stopped"));
        QCOMPARE(r.node()->status_(), 0);
        QCOMPARE(finished.count(), 2);
        // Inputs survive a stop.
        QCOMPARE(r.device->channel_count(), 6);
        // A second stop does nothing.
        QVERIFY(r.device->stop());
        QCOMPARE(finished.count(), 2);
    }

    // The same id again keeps the settings selection and the inputs with their
    // user settings; another order of the same units clears the selection; a
    // start while running stops the run first.
    void repeatedStarts()
    {
        rig r;
        QVERIFY(r.begin({unit(51), unit(52)}));
        QVERIFY(r.device->start("51,52", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && r.device->selectedMember() == "sn:51", WaitMs);
        kvr::hw::analog_input* first = r.device->ai(0);
        first->set_sensitivity(0.125);
        QSignalSpy resets(r.device.get(), &kvr::hw::adc::begin_reset);

        QVERIFY(r.device->start("51,52", 0));
        QCOMPARE(r.device->selectedMember(), QStringLiteral("sn:51"));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(r.device->ai(0), first);
        QCOMPARE(first->sensitivity(), 0.125);

        QVERIFY(r.device->start("52,51", 0));
        QVERIFY(r.device->selectedMember().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && r.device->selectedMember() == "sn:52", WaitMs);
        // Another layout (the names changed places): every input anew, in one bracket.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(r.device->ai(0)->name(), QStringLiteral("52 [input 0]"));
        QVERIFY(r.device->ai(0)->sensitivity() != 0.125);
    }

    void refusedStarts()
    {
        rig r;
        QVERIFY(r.begin({unit(61)}));
        QVERIFY(r.device->start("61", 0));
        // From another thread: refused, the run goes on.
        bool result = true;
        std::unique_ptr<QThread> other(QThread::create([&] { result = r.device->start("61", 0); }));
        other->start();
        QVERIFY(other->wait(5000));
        QVERIFY(!result);
        QVERIFY(r.device->isRunning());

        // While stop waits for the device thread.
        bool during = true;
        QObject::connect(
            r.device.get(), &Trellis_device::shutdownCommand, r.device.get(),
            [&] { during = r.device->start("61", 0); }, Qt::DirectConnection);
        QVERIFY(r.device->stop());
        QVERIFY(!during);
        QVERIFY(!r.device->isRunning());
        QCOMPARE(r.device->statusText(), QStringLiteral("Stopped"));

        // An invalid id while running: the run is stopped first.
        QObject::disconnect(r.device.get(), &Trellis_device::shutdownCommand, nullptr, nullptr);
        QVERIFY(r.device->start("61", 0));
        QVERIFY(!r.device->start("61,,62", 0));
        QVERIFY(!r.device->isRunning());
        QCOMPARE(r.node()->status_(), 3);
        QCOMPARE(r.device->statusText(), QStringLiteral("Invalid or duplicate ADC selectors"));
    }

    // A unit that comes back with another serial at the same address: a new
    // layout, all inputs rebuilt inside one reset bracket.
    void renamedPortRebuildsAllInputs()
    {
        rig r;
        const QString address = QStringLiteral("127.102.76.1");
        QVERIFY(r.begin({devrig::addressed(71, address)}));
        QVERIFY(r.device->start(address, 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);
        QCOMPARE(r.device->ai(0)->name(), QStringLiteral("71 [input 0]"));
        QVERIFY(r.device->stop());

        r.sim.reconfigure(0, devrig::addressed(72, address));
        QList<int> events;
        QObject::connect(r.device.get(), &kvr::hw::adc::begin_reset, r.device.get(),
                         [&] { events.append(0); });
        QObject::connect(r.device.get(), &kvr::hw::adc::end_reset, r.device.get(), [&] { events.append(1); });
        QSignalSpy removed(r.device->ai(0), &QObject::destroyed);
        QVERIFY(r.device->start(address, 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);
        QCOMPARE(events, (QList<int>{0, 1}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(r.device->channel_count(), 3);
        QCOMPARE(r.device->ai(0)->name(), QStringLiteral("72 [input 0]"));
    }

    // Topologies that are not taken: nothing changes and nothing is
    // acknowledged.
    void invalidTopologiesIgnored_data()
    {
        QTest::addColumn<int>("ports");
        QTest::newRow("no port") << 0;
        QTest::newRow("545 ports") << 545;
    }
    void invalidTopologiesIgnored()
    {
        QFETCH(int, ports);
        Trellis_device d;
        QJsonArray list;
        for (int i = 0; i < ports; ++i)
            list.append(QJsonObject{{"name", QString::number(i)}, {"tacho", false}});
        QSignalSpy ready(&d, &Trellis_device::sampleTopologyReady);
        QSignalSpy resets(&d, &kvr::hw::adc::begin_reset);
        d.acceptTopology(QJsonObject{{"rate", 1000}, {"ports", list}}, 1);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(d.channel_count(), 0);

        // The largest layout is taken.
        list = QJsonArray();
        for (int i = 0; i < Trellis_device::maxPorts; ++i)
            list.append(QJsonObject{{"name", QString::number(i)}, {"tacho", i % 17 == 16}});
        d.acceptTopology(QJsonObject{{"rate", 1000}, {"ports", list}}, 2);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(d.channel_count(), Trellis_device::maxPorts);
        QCOMPARE(ready.first().at(0).toULongLong(), quint64(2));
    }

    // Later topologies against the inputs of an earlier one: the same names
    // and tacho flags keep every input and its user settings (a new rate is
    // still taken); one renamed port rebuilds all inputs in one bracket, with
    // the project's channels applied again.
    void layoutKeptOrRebuilt()
    {
        Trellis_device d;
        d.set_config(QJsonArray{QJsonObject{{"portNumber", 1}, {"sensitivity", 0.25}}});
        const auto topology = [](double rate, const QString& second) {
            return QJsonObject{{"rate", rate},
                               {"ports", QJsonArray{QJsonObject{{"name", "a"}, {"tacho", false}},
                                                    QJsonObject{{"name", second}, {"tacho", false}},
                                                    QJsonObject{{"name", "p"}, {"tacho", true}}}}};
        };
        QList<int> events;
        QObject::connect(&d, &kvr::hw::adc::begin_reset, &d, [&] { events.append(0); });
        QObject::connect(&d, &kvr::hw::adc::end_reset, &d, [&] { events.append(1); });
        QSignalSpy ready(&d, &Trellis_device::sampleTopologyReady);
        d.acceptTopology(topology(1000, "b"), 1);
        QCOMPARE(events, (QList<int>{0, 1}));
        QCOMPARE(d.ai(1)->sensitivity(), 0.25);
        kvr::hw::analog_input* kept = d.ai(1);
        kept->set_sensitivity(0.5);
        d.ai(2)->set_iepe(true);

        d.acceptTopology(topology(2000, "b"), 2);
        QCOMPARE(events.size(), 2);
        QCOMPARE(d.ai(1), kept);
        QCOMPARE(kept->sensitivity(), 0.5);
        QVERIFY(d.ai(2)->is_iepe());
        QCOMPARE(d.rate(), 2000.0);
        QCOMPARE(ready.count(), 2);
        QCOMPARE(ready.last(), (QList<QVariant>{quint64(2), 2000.0, 3, d.data_block()}));

        QSignalSpy gone(kept, &QObject::destroyed);
        d.acceptTopology(topology(2000, "renamed"), 3);
        QCOMPARE(events, (QList<int>{0, 1, 0, 1}));
        QCOMPARE(gone.count(), 1);
        QCOMPARE(d.ai(1)->name(), QStringLiteral("renamed"));
        QCOMPARE(d.ai(1)->sensitivity(), 0.25);
        QVERIFY(!d.ai(2)->is_iepe());
        // The tacho port offers no coupling.
        QVERIFY(!static_cast<Trellis_analog_input*>(d.ai(2))->couplingSupported());
        QVERIFY(static_cast<Trellis_analog_input*>(d.ai(0))->couplingSupported());
        QCOMPARE(ready.count(), 3);
    }

    void discontinuityReachesTheNode()
    {
        rig r;
        QVERIFY(r.begin({unit(81)}));
        r.watch(1, 2);
        QVERIFY(r.device->start("81", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && r.seen.seen() > 1000, WaitMs);
        r.sim.drop_packets(0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(r.seen.gaps.load(), 1, WaitMs);
        const qint64 before = r.seen.seen();
        QTRY_VERIFY_WITH_TIMEOUT(r.seen.seen() > before + 1000, WaitMs);
        QVERIFY2(r.seen.why().isEmpty(), qPrintable(r.seen.why()));
    }

    // The framework's restart sends every port's mode again and leaves the run
    // alone; a tacho port never asks for coupling. Stopped, it does nothing.
    void restartResendsPortModes()
    {
        rig r;
        QVERIFY(r.begin({unit(1001)}));
        QVERIFY(r.device->start("1001", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running(), WaitMs);
        r.device->ai(2)->set_coupling(true);
        r.device->ai(0)->set_iepe(true);
        QSignalSpy ports(r.device.get(), &Trellis_device::portCommand);
        emit r.node()->restart();
        QCOMPARE(ports.count(), 3);
        QCOMPARE(ports.at(0), (QList<QVariant>{0, true, true}));
        QCOMPARE(ports.at(2), (QList<QVariant>{2, false, false}));
        QVERIFY(r.device->isRunning());
        QCOMPARE(r.node()->status_(), 2);
        QVERIFY(r.device->stop());
        ports.clear();
        emit r.node()->restart();
        QCOMPARE(ports.count(), 0);
        QVERIFY(!r.device->isRunning());
    }

    // A block length set through the device node reaches the run's buffer.
    void blockLengthReachesTheRun()
    {
        // Outlives the device, whose blocks write it.
        std::atomic<int> blockFrames{0};
        rig r;
        QVERIFY(r.begin({unit(1011)}));
        // The device itself, not r.device: the rig's reset clears the pointer
        // before the device's destructor delivers its last block.
        Trellis_device* device = r.device.get();
        QObject::connect(
            r.node(), &kvr::device::recieved_data, r.node(),
            [&blockFrames, device] { blockFrames = int(device->ai(0)->size()); }, Qt::DirectConnection);
        QVERIFY(r.device->start("1011", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && blockFrames.load() == 1000, WaitMs);
        double seconds = 0.05;
        emit r.node()->set_device_data_block(seconds);
        QCOMPARE(seconds, 0.05);
        QTRY_COMPARE_WITH_TIMEOUT(blockFrames.load(), 500, WaitMs);
        r.device->set_data_block(0.02);
        QTRY_COMPARE_WITH_TIMEOUT(blockFrames.load(), 200, WaitMs);
    }

    // A network change of the third unit verified with a new address: both
    // ids and the member's saved selector follow.
    void verifiedSelectorUpdatesIds()
    {
        rig r;
        QVERIFY(r.begin({unit(91), unit(92), unit(93)}));
        QVERIFY(r.device->start("91, 92,93", 0));
        QTRY_VERIFY_WITH_TIMEOUT(r.running() && r.device->selectedMember() == "sn:91", WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(r.memberOf(2).value(u"capabilitiesCurrent").toBool(), WaitMs);
        QVERIFY(r.device->configureModules("sn:93", QJsonObject{{"dacResumePolicy", "restore"}})
                    .value(u"accepted")
                    .toBool());
        QCOMPARE(r.device->desiredMember("sn:93").value(u"connectionSelector").toString(),
                 QStringLiteral("93"));

        r.device->acceptVerifiedSelector(2, "10.1.2.7", "sn:93");
        QCOMPARE(r.device->id(), QStringLiteral("91,92,10.1.2.7"));
        QCOMPARE(r.node()->id(), QStringLiteral("91,92,10.1.2.7"));
        QCOMPARE(r.device->desiredMember("sn:93").value(u"connectionSelector").toString(),
                 QStringLiteral("10.1.2.7"));
        // Outside the list: nothing.
        r.device->acceptVerifiedSelector(3, "10.1.2.8", "sn:93");
        QCOMPARE(r.device->id(), QStringLiteral("91,92,10.1.2.7"));
    }
};

QTEST_MAIN(tst_trellis_device_acquisition)
#include "tst_trellis_device_acquisition.moc"
