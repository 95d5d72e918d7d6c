// Run inside a private network namespace (10.1.2.0/24 on lo) by
// tst_trellis_runtime_network_ns: network changes of members reached by
// address, where the simulated units may move off 127/8, on the library's
// fixed port.
#include "runtime_rig.h"

#include "kvr_adc/adc.h"

#include <QJsonDocument>

using kvr::adc_sim::log_entry;
using kvr::adc_sim::unit_config;

namespace {

constexpr int WaitMs = 8000;

unit_config unitAt(quint16 serial, const QString& address)
{
    unit_config u;
    u.serial = serial;
    u.address = address;
    u.port = ADC::ADC::DefaultPort;
    u.any_address = true;
    return u;
}

QString failure(const QJsonObject& result)
{
    return result.value(u"error").toObject().value(u"message").toString();
}

struct nsRig
{
    rig::cluster c;
    QList<QPair<int, QString>> verified;

    bool begin(const QList<unit_config>& units, const QList<QString>& selectors)
    {
        if (!c.sim.start(units))
            return false;
        // A loopback unit reads a DHCP address off 127/8, as a real unit would.
        for (int i = 0; i < units.size(); ++i)
            if (units.at(i).address.startsWith(u"127."))
                c.sim.set_register(i, 2, QByteArray::fromHex("0a0000") + char(2 + i));
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        QObject::connect(c.out.runtime, &Trellis_runtime::networkSelectorVerified, &c.out,
                         [this](int index, QString selector, QString) {
                             verified.append({index, selector});
                         });
        c.setScale(0.05);
        QJsonArray entries;
        for (qsizetype i = 0; i < selectors.size(); ++i)
            entries.append(QJsonObject{{"memberId", QStringLiteral("sn:%1").arg(units.at(i).serial)},
                                       {"expectedSerial", QString::number(units.at(i).serial)},
                                       {"connectionSelector", selectors.at(i)}});
        c.run(selectors, QJsonObject{{"members", entries}});
        return true;
    }
    QJsonObject network(int i) const { return c.snapshotMember(i).value(u"network").toObject(); }
    bool ready(int members) const
    {
        for (int i = 0; i < members; ++i)
            if (network(i).size() != 7)
                return false;
        return c.running();
    }
    void apply(const QJsonObject& draft, int member)
    {
        const QJsonObject base = network(member);
        const QString id =
            QStringLiteral("sn:%1").arg(c.snapshotMember(member).value(u"memberId").toString().mid(3));
        c.out.call([=](Trellis_runtime* rt) { rt->applyNetwork(id, draft, base, "net"); });
    }
    QJsonObject toStatic(int member, const QString& address) const
    {
        QJsonObject draft = network(member);
        draft.insert("dhcp", false);
        draft.insert("staticIp", address);
        draft.insert("staticMask", "255.255.255.0");
        return draft;
    }
};

} // namespace

class ns_network : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(rig::console::handler); }

    // DHCP to a static 10.x address on a member reached by address: the
    // change reconnects to the new address, reports the new selector, keeps
    // it in the saved entry and runs the cluster again.
    void toStaticAddress()
    {
        nsRig r;
        QVERIFY(r.begin({unitAt(6101, "127.0.0.2")}, {"127.0.0.2"}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(1), WaitMs);
        r.c.out.statuses.clear();
        const QJsonObject draft = r.toStatic(0, "10.1.2.3");
        r.apply(draft, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(r.c.out.result("net").value(u"state").toString(), QStringLiteral("applied"));
        QCOMPARE(r.c.sim.unit_address(0), QStringLiteral("10.1.2.3"));
        QCOMPARE(r.verified.size(), 1);
        QCOMPARE(r.verified.first(), qMakePair(0, QStringLiteral("10.1.2.3")));
        QTRY_VERIFY_WITH_TIMEOUT(r.c.running(), WaitMs);
        QCOMPARE(r.c.snapshotMember(0).value(u"connectionSelector").toString(), QStringLiteral("10.1.2.3"));
        QCOMPARE(r.network(0), draft);
        // The saved entry follows the unit to its new address.
        QCOMPARE(r.c.snapshotMember(0).value(u"desired").toObject().value(u"connectionSelector").toString(),
                 QStringLiteral("10.1.2.3"));
        QVERIFY(r.c.out.eachAnsweredOnce());
    }

    // The present address of another member is refused before any write.
    void addressOfAnotherMember()
    {
        nsRig r;
        QVERIFY(r.begin({unitAt(6101, "127.0.0.2"), unitAt(6102, "10.1.2.4")}, {"127.0.0.2", "10.1.2.4"}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(2), WaitMs);
        r.c.sim.clear_log(0);
        r.apply(r.toStatic(0, "10.1.2.4"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("net")),
                 QStringLiteral("This IPv4 address is already used by another cluster member."));
        for (const log_entry& e : r.c.sim.request_log(0))
            QVERIFY(!e.write || (e.reg > 7 && e.reg != 201));
    }

    // Another unit already answers at the new address: its serial is refused
    // and the change ends at the verification limit with the new selector.
    void anotherSerialAtNewAddress()
    {
        nsRig r;
        QVERIFY(r.begin({unitAt(6101, "127.0.0.2"), unitAt(6199, "10.1.2.5")}, {"127.0.0.2"}));
        QTRY_VERIFY_WITH_TIMEOUT(r.ready(1), WaitMs);
        r.apply(r.toStatic(0, "10.1.2.5"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.c.out.resultCount("net"), 1, WaitMs);
        QCOMPARE(failure(r.c.out.result("net")),
                 QStringLiteral("Network settings could not be verified. Reconnect using 10.1.2.5."));
        QVERIFY(r.c.out.hasStatus(
            3, QStringLiteral("Member identity or acquisition configuration could not be read.")));
        QVERIFY(r.verified.isEmpty());
        QVERIFY(r.c.out.eachAnsweredOnce());
    }
};

QTEST_GUILESS_MAIN(ns_network)
#include "ns_network.moc"
