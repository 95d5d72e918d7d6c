// The network change of a member against simulated units: the refusals of
// the validation without register traffic, a change of nothing, the register
// steps with register 0 last, the commit and the reconnection, and the faults
// of every stage. Every operation id is answered exactly once, and a failed
// change restarts the cluster.
#include "runtime_rig.h"

#include "kvr_adc/adc.h"

#include <QJsonDocument>
#include <QTranslator>

#include <atomic>

using kvr::adc_sim::fault;
using kvr::adc_sim::log_entry;
using kvr::adc_sim::unit_config;
using rig::cluster;

namespace {

constexpr int WaitMs = 8000;
const QString kPrefix = QStringLiteral("[Trellis][NETWORK] ");

unit_config unit(quint16 serial)
{
    unit_config u;
    u.serial = serial;
    return u;
}

QByteArray ip(quint8 a, quint8 b, quint8 c, quint8 d)
{
    const char bytes[4] = {char(a), char(b), char(c), char(d)};
    return QByteArray(bytes, 4);
}

// Network values of a unit: DHCP on, default address 10.0.0.2/8, nothing static.
QJsonObject baseline()
{
    return QJsonDocument::fromJson(R"({"dhcp": true, "defaultIp": "10.0.0.2", "defaultGateway": "0.0.0.0",
        "defaultMask": "255.0.0.0", "staticIp": "0.0.0.0", "staticGateway": "0.0.0.0",
        "staticMask": "0.0.0.0"})")
        .object();
}

// Network writes and reads (registers 0 to 7 and the commit) of a request log.
QList<log_entry> networkTraffic(const QList<log_entry>& log, bool writesOnly)
{
    QList<log_entry> out;
    for (const log_entry& e : log)
        if ((e.reg <= 7 || e.reg == 201) && (e.write || !writesOnly))
            out.append(e);
    return out;
}

QString failure(const QJsonObject& result)
{
    return result.value(u"error").toObject().value(u"message").toString();
}

// A single running member whose default address is 10.0.0.2 (the simulated
// unit keeps its loopback address when it is told to move off 127/8).
struct netRig
{
    cluster c;
    QList<QPair<int, QString>> verified;

    // Units listed in frozen answer nothing, discovery included, from the start.
    bool begin(const QList<unit_config>& units, const QList<int>& frozen = {})
    {
        if (!c.sim.start(units))
            return false;
        for (int i = 0; i < units.size(); ++i)
            c.sim.set_register(i, 2, ip(10, 0, 0, quint8(2 + i)));
        for (const int i : frozen)
            c.sim.set_frozen(i, true);
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        QObject::connect(c.out.runtime, &Trellis_runtime::networkSelectorVerified, &c.out,
                         [this](int index, QString selector, QString) {
                             verified.append({index, selector});
                         });
        c.setScale(0.05);
        QList<QString> selectors;
        for (const unit_config& u : units)
            selectors.append(QString::number(u.serial));
        c.run(selectors);
        return true;
    }
    bool ready()
    {
        return c.running() && c.snapshotMember(0).value(u"network").toObject().size() == 7 &&
               c.snapshotMember(0).value(u"capabilitiesCurrent").toBool();
    }
    void apply(const QJsonObject& draft, const QString& id, const QJsonObject& base = baseline(),
               const QString& memberId = QStringLiteral("sn:5101"))
    {
        c.out.call([=](Trellis_runtime* rt) { rt->applyNetwork(memberId, draft, base, id); });
    }
    bool written(quint16 reg) const
    {
        for (const log_entry& e : c.sim.request_log(0))
            if (e.write && e.reg == reg)
                return true;
        return false;
    }
    int networkStatuses() const
    {
        int n = 0;
        for (const auto& s : c.out.statuses)
            n += s.second.startsWith(kPrefix);
        return n;
    }
};

// The member comes back by itself after its unit drops the connection, which
// it does only while automatic reconnection is on: the runtime never restarts
// a lost connection itself.
void expectAutoReconnect(netRig& r, int unit, const QString& selector)
{
    r.c.out.statuses.clear();
    r.c.sim.disconnect_unit(unit);
    QTRY_VERIFY_WITH_TIMEOUT(r.c.out.hasStatus(4, QStringLiteral("Member %1 disconnected.").arg(selector)),
                             WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(r.c.running(), WaitMs);
}

bool consoleHas(QStringList& lines, const QString& a, const QString& b)
{
    lines += rig::console::take();
    for (const QString& line : std::as_const(lines))
        if (line.contains(a) && line.contains(b))
            return true;
    return false;
}

} // namespace

class tst_trellis_runtime_network : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(rig::console::handler); }

    // The Russian catalogue holds the change's texts, placeholders kept.
    void russianTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(TRELLIS_QM_FILE)));
        QCOMPARE(translator.translate("Trellis_runtime", "Applying network settings."),
                 QStringLiteral("Применяются сетевые параметры."));
        QCOMPARE(translator.translate("Trellis_runtime",
                                      "The ADC rejected or failed to verify network register %1."),
                 QStringLiteral("АЦП отклонил сетевой регистр %1 или не подтвердил записанное значение."));
        QCOMPARE(translator.translate("Trellis_runtime", "Use a contiguous IPv4 subnet mask."),
                 QStringLiteral("Укажите маску подсети с непрерывной последовательностью единичных битов."));
    }

    // Every refusal of the validation, in the order it is checked: the
    // operation fails with its text, no status, no register traffic, and the
    // cluster keeps running.
    void validation_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        const QString notation = QStringLiteral("Enter all addresses and masks in dotted IPv4 notation.");
        const QString contiguous = QStringLiteral("Use a contiguous IPv4 subnet mask.");
        const QString unicast = QStringLiteral("Use a unicast IPv4 address or 0.0.0.0 for an unset value.");
        const QString staticMode = QStringLiteral("Static mode requires an IPv4 address and subnet mask.");
        QTest::newRow("mask 255.0.255.0") << "defaultMask" << QJsonValue("255.0.255.0") << contiguous;
        QTest::newRow("static mask 0.255.255.255")
            << "staticMask" << QJsonValue("0.255.255.255") << contiguous;
        QTest::newRow("gateway 127.0.0.1") << "defaultGateway" << QJsonValue("127.0.0.1") << unicast;
        QTest::newRow("gateway 224.0.0.1") << "staticGateway" << QJsonValue("224.0.0.1") << unicast;
        QTest::newRow("address 255.255.255.255") << "defaultIp" << QJsonValue("255.255.255.255") << unicast;
        QTest::newRow("leading zero octet") << "defaultIp" << QJsonValue("10.0.0.05") << notation;
        QTest::newRow("octal form") << "defaultIp" << QJsonValue("010.0.0.1") << notation;
        QTest::newRow("short form") << "defaultGateway" << QJsonValue("10.1") << notation;
        QTest::newRow("empty") << "staticIp" << QJsonValue("") << notation;
        QTest::newRow("a number") << "staticIp" << QJsonValue(10) << notation;
        QTest::newRow("IPv6") << "staticIp" << QJsonValue("::1") << notation;
        QTest::newRow("dhcp not a bool")
            << "dhcp" << QJsonValue("true") << "Read the ADC network settings before editing them.";
        QTest::newRow("six keys") << "staticMask" << QJsonValue(QJsonValue::Undefined)
                                  << "Read the ADC network settings before editing them.";
        QTest::newRow("static without address") << "static:staticIp" << QJsonValue("0.0.0.0") << staticMode;
        QTest::newRow("static without mask") << "static:staticMask" << QJsonValue("0.0.0.0") << staticMode;
    }
    void validation()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        r.c.sim.clear_log(0);
        QJsonObject draft = baseline();
        if (key.startsWith(u"static:")) {
            draft.insert("dhcp", false);
            draft.insert("staticIp", "10.0.0.9");
            draft.insert("staticMask", "255.255.255.0");
            key = key.mid(7);
        }
        if (value.isUndefined())
            draft.remove(key);
        else
            draft.insert(key, value);
        r.apply(draft, "bad");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("bad"), 1, WaitMs);
        const QJsonObject result = r.c.out.result("bad");
        QCOMPARE(result.value(u"state").toString(), QStringLiteral("failed"));
        QCOMPARE(result.value(u"error").toObject().value(u"code").toString(),
                 QStringLiteral("NETWORK_SETTINGS"));
        QCOMPARE(failure(result), message);
        QTest::qWait(100);
        QCOMPARE(r.networkStatuses(), 0);
        QVERIFY(networkTraffic(r.c.sim.request_log(0), true).isEmpty());
        QVERIFY(r.c.running());
    }

    // Refusals that depend on the runtime's state rather than on the draft.
    void refusedByState()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101), unit(5102)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready() && r.c.snapshotMember(1).value(u"network").toObject().size() == 7,
                                 WaitMs);
        r.c.sim.clear_log(0);
        QJsonObject draft = baseline();
        // The other member's present address.
        draft.insert("dhcp", false);
        draft.insert("staticIp", r.c.sim.unit_address(1));
        draft.insert("staticMask", "255.255.255.0");
        r.apply(draft, "loopback");
        draft.insert("staticIp", "10.0.0.9");

        QJsonObject old = baseline();
        old.insert("defaultGateway", "10.0.0.1");
        r.apply(draft, "old baseline", old);
        r.apply(draft, "unknown", baseline(), "sn:9999");
        // A queued module command.
        r.c.out.call([draft](Trellis_runtime* rt) {
            rt->configure("sn:5101", QJsonDocument::fromJson(R"({"dac":{"amplitudeMv":100}})").object(),
                          "cmd");
            rt->applyNetwork("sn:5101", draft, baseline(), "queued");
        });
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("queued"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("loopback")),
                 QStringLiteral("Use a unicast IPv4 address or 0.0.0.0 for an unset value."));
        QCOMPARE(
            failure(r.c.out.result("old baseline")),
            QStringLiteral("Network settings changed while editing. Review the values and apply again."));
        QCOMPARE(failure(r.c.out.result("unknown")),
                 QStringLiteral("The ADC is not ready for a network change."));
        QCOMPARE(failure(r.c.out.result("queued")),
                 QStringLiteral("The ADC is not ready for a network change."));
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("cmd"), 1, WaitMs);
        QCOMPARE(r.networkStatuses(), 0);
        QVERIFY(networkTraffic(r.c.sim.request_log(0), true).isEmpty());
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A cluster in the middle of something refuses the change: a module
    // command in flight, a member never found, a member that went away.
    void refusedWhileBusy_data()
    {
        QTest::addColumn<int>("setup");
        QTest::newRow("module command in flight") << 0;
        QTest::newRow("member never found") << 1;
        QTest::newRow("member disconnected") << 2;
    }
    void refusedWhileBusy()
    {
        QFETCH(int, setup);
        netRig r;
        QVERIFY(r.begin({unit(5101), unit(5102)}, setup == 1 ? QList<int>{1} : QList<int>{}));
        if (setup == 1)
            QTRY_VERIFY_WITH_TIMEOUT(r.c.snapshotMember(0).value(u"network").toObject().size() == 7, WaitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                r.ready() && r.c.snapshotMember(1).value(u"network").toObject().size() == 7, WaitMs);
        if (setup == 0) {
            // The unit holds the module write unanswered, so the command stays in flight.
            r.c.sim.set_frozen(0, true);
            r.c.out.call([](Trellis_runtime* rt) {
                rt->configure("sn:5101", QJsonDocument::fromJson(R"({"dac":{"amplitudeMv":100}})").object(),
                              "cmd");
            });
            QTest::qWait(200);
        } else if (setup == 2) {
            r.c.sim.set_frozen(1, true);
            r.c.sim.disconnect_unit(1);
            QTRY_VERIFY_WITH_TIMEOUT(r.c.out.hasStatus(4, QStringLiteral("Member 5102 disconnected.")),
                                     WaitMs);
        }
        r.c.sim.clear_log(0);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("net")),
                 QStringLiteral("Wait for the cluster to finish its current operation."));
        QCOMPARE(r.networkStatuses(), 0);
        QVERIFY(networkTraffic(r.c.sim.request_log(0), true).isEmpty());
        r.c.sim.set_frozen(0, false);
        r.c.sim.set_frozen(1, false);
        if (setup == 0)
            QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("cmd"), 1, WaitMs);
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A draft equal to the values read: applied at once, no pause, no status.
    void nothingChanged()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        r.c.sim.clear_log(0);
        const int batches = r.c.out.batches.size();
        QJsonObject draft = baseline();
        draft.insert("defaultIp", " 10.0.0.2 ");
        r.apply(draft, "same");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("same"), 1, WaitMs);
        QCOMPARE(r.c.out.result("same").value(u"state").toString(), QStringLiteral("applied"));
        QCOMPARE(r.networkStatuses(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(r.c.out.batches.size() > batches + 2, WaitMs);
        for (const log_entry& e : r.c.sim.request_log(0))
            QVERIFY(e.reg != 203 && e.reg > 7 && e.reg != 201);
    }

    // The whole change: each changed register written and read back, register 0
    // last, the commit, the reconnection under the selector, the verification
    // and the cluster running again. With DHCP the selector stays the serial.
    void change_data()
    {
        QTest::addColumn<QJsonObject>("draft");
        QTest::addColumn<QList<quint16>>("registers");
        QTest::addColumn<double>("scale");
        QJsonObject gateway = baseline();
        gateway.insert("staticGateway", "10.0.0.1");
        QTest::newRow("static gateway") << gateway << QList<quint16>{6} << 0.05;
        QTest::newRow("static gateway, real delays") << gateway << QList<quint16>{6} << 1.0;
        QJsonObject toStatic = baseline();
        toStatic.insert("dhcp", false);
        toStatic.insert("staticIp", "10.0.0.5");
        toStatic.insert("staticMask", "255.255.255.0");
        QTest::newRow("dhcp to static") << toStatic << QList<quint16>{5, 7, 0} << 0.05;
    }
    void change()
    {
        QFETCH(QJsonObject, draft);
        QFETCH(QList<quint16>, registers);
        QFETCH(double, scale);
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        r.c.setScale(scale);
        r.c.sim.clear_log(0);
        r.c.out.statuses.clear();
        r.apply(draft, "net");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(r.c.out.result("net").value(u"state").toString(), QStringLiteral("applied"));
        QVERIFY(r.c.out.statuses.contains(qMakePair(1, kPrefix + "Applying network settings.")));
        QCOMPARE(r.networkStatuses(), 1);

        QList<log_entry> steps = networkTraffic(r.c.sim.request_log(0), false);
        // Reads of the next configuration follow the commit; keep up to it.
        qsizetype commit = -1;
        for (qsizetype i = 0; i < steps.size(); ++i)
            if (steps.at(i).reg == 201 && commit < 0)
                commit = i;
        QVERIFY(commit >= 0);
        QCOMPARE(steps.at(commit).data, QByteArray(1, '\x01'));
        steps = steps.mid(0, commit);
        QCOMPARE(steps.size(), registers.size() * 2);
        for (qsizetype i = 0; i < registers.size(); ++i) {
            QCOMPARE(steps.at(2 * i).reg, registers.at(i));
            QVERIFY(steps.at(2 * i).write);
            QCOMPARE(steps.at(2 * i + 1).reg, registers.at(i));
            QVERIFY(!steps.at(2 * i + 1).write);
        }
        QCOMPARE(r.verified.size(), 1);
        QCOMPARE(r.verified.first(), qMakePair(0, QStringLiteral("5101")));
        QTRY_VERIFY_WITH_TIMEOUT(
            r.c.out.statuses.contains(qMakePair(2, QStringLiteral("[Trellis] Running."))), WaitMs);
        QJsonObject expected = draft;
        QCOMPARE(r.c.snapshotMember(0).value(u"network").toObject(), expected);
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // Failures of the steps and of the commit: the message that names the
    // failed register (or the disconnect), the old selector kept, automatic
    // reconnection on and the cluster running again.
    void faults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("wireStatus");
        QTest::addColumn<QString>("message");
        const QString reg6 = QStringLiteral("The ADC rejected or failed to verify network register 6.");
        const QString reg201 = QStringLiteral("The ADC rejected or failed to verify network register 201.");
        const QString gone = QStringLiteral("The ADC disconnected before network settings were saved.");
        QTest::newRow("read-back differs")
            << int(fault::readback_differs) << 6 << int(fault::read) << 1 << reg6;
        QTest::newRow("write refused") << int(fault::fail) << 6 << int(fault::write) << 1 << reg6;
        QTest::newRow("commit failed") << int(fault::fail) << 201 << int(fault::write) << 1 << reg201;
        // The library reports every refusal of the unit as a device error, so
        // a wire status that reads like a timeout (2) or any other still fails
        // the commit instead of waiting for a restart.
        QTest::newRow("commit answered with status 2")
            << int(fault::fail) << 201 << int(fault::write) << 2 << reg201;
        QTest::newRow("commit answered with status 255")
            << int(fault::fail) << 201 << int(fault::write) << 255 << reg201;
        QTest::newRow("disconnect while stepping")
            << int(fault::disconnect) << 6 << int(fault::write) << 1 << gone;
        // The stop that queues the change is never answered: nothing was written.
        QTest::newRow("disconnect while queued")
            << int(fault::disconnect) << 203 << int(fault::write) << 1 << gone;
    }
    void faults()
    {
        QFETCH(int, kind);
        QFETCH(int, reg);
        QFETCH(int, dir);
        QFETCH(int, wireStatus);
        QFETCH(QString, message);
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        fault f;
        f.what = fault::kind(kind);
        f.reg = reg;
        f.dir = fault::direction(dir);
        f.status = quint8(wireStatus);
        r.c.sim.arm(0, f);
        r.c.sim.clear_log(0);
        r.c.out.statuses.clear();
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("net")), message);
        QVERIFY(r.c.out.statuses.contains(qMakePair(4, kPrefix + message)));
        QVERIFY(r.verified.isEmpty());
        if (reg == 203) {
            QVERIFY(networkTraffic(r.c.sim.request_log(0), true).isEmpty());
        } else {
            // The stored values are cleared until the next configuration reading.
            QTRY_VERIFY_WITH_TIMEOUT(r.c.snapshotMember(0).value(u"network").toObject().size() < 7, WaitMs);
        }
        QCOMPARE(r.c.snapshotMember(0).value(u"connectionSelector").toString(), QStringLiteral("5101"));
        QTRY_VERIFY_WITH_TIMEOUT(
            r.c.out.statuses.contains(qMakePair(2, QStringLiteral("[Trellis] Running."))), WaitMs);
        QVERIFY(!r.written(201) || reg == 201);
        expectAutoReconnect(r, 0, QStringLiteral("5101"));
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // The first register step finds the member's request queue full (the
    // user's port mode changes, held by the unit, fill it while the slave is
    // still stopping): the library refuses the request, the change ends with
    // its text before any network register is written, automatic
    // reconnection is on, and the cluster runs again.
    void refusedRequest()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101), unit(5102)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready() && r.c.snapshotMember(1).value(u"network").toObject().size() == 7,
                                 WaitMs);
        fault held;
        held.what = fault::late;
        held.reg = 351;
        held.times = -1;
        held.delay_ms = 300;
        r.c.sim.arm(0, held);
        // The slave's restart outlasts the held port modes, so the master's
        // start finds room in its queue.
        fault slowStart;
        slowStart.what = fault::late;
        slowStart.reg = 202;
        slowStart.dir = fault::write;
        slowStart.delay_ms = 800;
        r.c.sim.arm(1, slowStart);
        r.c.sim.clear_log(0);
        r.c.out.statuses.clear();
        rig::console::take();

        r.c.sim.set_frozen(1, true);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QStringList lines;
        QTRY_VERIFY_WITH_TIMEOUT(consoleHas(lines, "ADC SN 5101", "stopped acquisition."), WaitMs);
        std::atomic<int> sent = 0;
        r.c.out.call([&sent](Trellis_runtime* rt) {
            for (int i = 0; i <= ADC::ADC::MaxPendingRequests; ++i)
                rt->setPortMode(0, true, false);
            sent = 1;
        });
        QTRY_COMPARE_WITH_TIMEOUT(sent.load(), 1, WaitMs);
        r.c.sim.set_frozen(1, false);

        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        const QString message = QStringLiteral("The ADC cannot accept the network command.");
        QCOMPARE(failure(r.c.out.result("net")), message);
        QCOMPARE(r.c.out.result("net").value(u"error").toObject().value(u"code").toString(),
                 QStringLiteral("NETWORK_SETTINGS"));
        QVERIFY(r.c.out.statuses.contains(qMakePair(4, kPrefix + message)));
        QVERIFY(networkTraffic(r.c.sim.request_log(0), true).isEmpty());
        QVERIFY(r.verified.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(r.c.snapshotMember(0).value(u"network").toObject().size() < 7, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(r.c.running(), WaitMs);
        r.c.sim.clear_faults(0);
        r.c.sim.clear_faults(1);
        expectAutoReconnect(r, 0, QStringLiteral("5101"));
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A commit closed by a disconnection or not answered at all (the request
    // times out) still leads to the reconnection; the unit holds the written
    // register, so the change verifies.
    void commitUnanswered_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("disconnect") << int(fault::disconnect);
        QTest::newRow("no answer") << int(fault::no_answer);
    }
    void commitUnanswered()
    {
        QFETCH(int, kind);
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        fault f;
        f.what = fault::kind(kind);
        f.reg = 201;
        r.c.sim.arm(0, f);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(r.c.out.result("net").value(u"state").toString(), QStringLiteral("applied"));
        QCOMPARE(r.verified.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(r.c.running(), WaitMs);
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A unit that reads nothing after the commit: the change ends at the
    // verification limit with the new selector, and automatic reconnection
    // brings the member back once the unit answers again.
    void notVerified()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        r.c.setScale(0.2);
        r.c.sim.clear_log(0);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        const auto committed = [&r] {
            for (const log_entry& e : r.c.sim.request_log(0))
                if (e.reg == 201)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(committed(), WaitMs);
        r.c.sim.set_frozen(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, 15000);
        r.c.out.statuses.clear();
        r.c.sim.set_frozen(0, false);
        QCOMPARE(failure(r.c.out.result("net")),
                 QStringLiteral("Network settings could not be verified. Reconnect using 5101."));
        QVERIFY(r.verified.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(r.c.running(), WaitMs);
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A stop that is not acknowledged while the change is queued ends it
    // before any network register is written.
    void stopNotAcknowledged()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        r.c.sim.clear_log(0);
        fault f;
        f.what = fault::fail;
        f.reg = 203;
        f.dir = fault::write;
        r.c.sim.arm(0, f);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("net")), QStringLiteral("Acquisition stop was not acknowledged."));
        for (const log_entry& e : networkTraffic(r.c.sim.request_log(0), true))
            QFAIL(qPrintable(QStringLiteral("network register %1 written").arg(e.reg)));
        // The unacknowledged stop blocks the start until the member reconnects.
        expectAutoReconnect(r, 0, QStringLiteral("5101"));
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A second change while one exists, and a shutdown in the middle of one.
    void secondChangeAndShutdown()
    {
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.c.out.call([draft](Trellis_runtime* rt) {
            rt->applyNetwork("sn:5101", draft, baseline(), "first");
            rt->applyNetwork("sn:5101", draft, baseline(), "second");
            rt->shutdown();
        });
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.stops, 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("second")),
                 QStringLiteral("The ADC is not ready for a network change."));
        QCOMPARE(failure(r.c.out.result("first")),
                 QStringLiteral("Network settings were not verified before shutdown."));
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // A shutdown in each stage after the queue ends the change once with the
    // shutdown's text and no failure status.
    void shutdownInStage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("stepping") << 1;
        QTest::newRow("committing") << 2;
        QTest::newRow("reconnecting") << 3;
        QTest::newRow("verifying") << 4;
    }
    void shutdownInStage()
    {
        QFETCH(int, stage);
        netRig r;
        QVERIFY(r.begin({unit(5101)}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(), WaitMs);
        // Real delays keep the change waiting a whole second before it reconnects.
        r.c.setScale(stage == 3 ? 1.0 : 0.2);
        if (stage <= 2) {
            fault f;
            f.what = fault::no_answer;
            f.reg = stage == 1 ? 6 : 201;
            f.dir = fault::write;
            r.c.sim.arm(0, f);
        }
        r.c.sim.clear_log(0);
        r.c.out.statuses.clear();
        rig::console::take();
        QJsonObject draft = baseline();
        draft.insert("staticGateway", "10.0.0.1");
        r.apply(draft, "net");
        QTRY_VERIFY_WITH_TIMEOUT(r.written(stage == 1 ? 6 : 201), WaitMs);
        if (stage == 3) {
            QTest::qWait(300);
        } else if (stage == 4) {
            // A unit that answers nothing, discovery included, is never found again.
            r.c.sim.set_frozen(0, true);
            QStringList lines;
            const auto restarted = [&lines] {
                lines += rig::console::take();
                for (const QString& line : std::as_const(lines))
                    if (line.contains(u"ADC SN 5101") && line.endsWith(u"disconnected."))
                        return true;
                return false;
            };
            // The unit restarting on the commit closes the connection; the
            // change reconnects 200 ms later and then waits up to 4 s.
            QTRY_VERIFY_WITH_TIMEOUT(restarted(), WaitMs);
            QTest::qWait(800);
        }
        QCOMPARE(r.c.out.resultCount("net"), 0);
        r.c.out.call([](Trellis_runtime* rt) { rt->shutdown(); });
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.stops, 1, WaitMs);
        r.c.sim.set_frozen(0, false);
        QCOMPARE(r.c.out.resultCount("net"), 1);
        QCOMPARE(failure(r.c.out.result("net")),
                 QStringLiteral("Network settings were not verified before shutdown."));
        QCOMPARE(r.networkStatuses(), 1);
        QVERIFY(r.verified.isEmpty());
        QVERIFY(r.c.out.eachAnsweredOnce());
    }
};

QTEST_GUILESS_MAIN(tst_trellis_runtime_network)
#include "tst_trellis_runtime_network.moc"
