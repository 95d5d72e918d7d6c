// Entries written back by the settings view: view choices, member
// selection, module requests and the network draft, on a stopped device and
// against simulated units.
#include "device_rig.h"
#include "settings_fixture.h"
#include "trellis_modules_notifier.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTranslator>
#include <QtEndian>

using namespace settingsfix;
using namespace devrig;

namespace {

// Feeds the settings view's entry names to Trellis_device through set_parameter on its device node
// and checks the state that results. A table-driven test sends one name per row to a stopped
// device whose members come from a hand-made snapshot and saved entries; the other tests run a
// simulated unit and wait, bounded by WaitMs, until the device is ready for edits. The network
// tests follow a draft from its first edit through apply to its end, whether verified, refused or
// cut off by a stop. The last test follows a module field down to the bytes in the simulator's log
// and back into the tree.
QJsonValue nested(const QJsonObject& o, const QString& path)
{
    // A step into something that is not an object reads from an empty object, so a missing path
    // ends as Undefined instead of failing. The rows that clear a field expect just that.
    QJsonValue v = o;
    // "dac.amplitudeMv" takes two steps, dac and then amplitudeMv. A key that itself holds a dot
    // cannot be reached this way; the callers look such keys up with value() on the enclosing
    // object.
    for (const QString& part : path.split(u'.'))
        v = v.toObject().value(part);
    return v;
}

// A rig whose one unit runs with its member configured and all seven
// network registers read: the member's id, those registers, and the prefix
// of its network entries as names to set (`edit`) and as keys of the tree
// (`key`). False when the unit is not so within WaitMs.
struct network_unit
{
    // Owns the simulator and the device; the members below are plain copies taken from it once
    // start() succeeds.
    rig r;
    QString id;
    // The values as they were at start. Tests compare against this copy after the device's own
    // state has moved on.
    QJsonObject read;
    // Ends in a slash, so a field or button name is simply appended.
    QString edit;
    QString key;

    // Runs in a fixed order: simulated unit, device, wait, then the copies. Callers wrap it in
    // QVERIFY, so a false ends the test before it uses the empty strings.
    bool start(quint16 serial)
    {
        // r.device is touched only after begin() has succeeded, thanks to the short circuit.
        if (!r.begin({unit(serial)}) || !r.device->start(QString::number(serial), 0))
            return false;
        id = QStringLiteral("sn:%1").arg(serial);
        // qWaitFor keeps the event loop turning between two looks at the condition, which lets the
        // device's queued work go on in this thread.
        const bool ready = QTest::qWaitFor(
            [this] {
                // The count matters, not just the presence of the object: with six keys the
                // network entries are read-only, as networkDraft shows, and the edits of these
                // tests would be refused.
                return r.memberOf(0).value(u"configured").toBool() &&
                       r.memberOf(0).value(u"network").toObject().size() == 7;
            },
            WaitMs);
        if (!ready)
            return false;
        read = r.memberOf(0).value(u"network").toObject();
        // The device's logical id is part of the name, and a name with another id is refused. For
        // serial 1201 the member part is "sn:1201".
        edit = QStringLiteral("member/%1/08_network/%2/").arg(id, r.device->logicalId());
        // An empty field name makes the result a prefix for the tree's keys.
        key = networkKey(*r.device, id, QString());
        return true;
    }
};

} // namespace

// Each test builds its own device, and those with a simulated unit use serials 1201 to 1204, so no
// test depends on what an earlier one left in its device.
class tst_trellis_device_settings_edits : public QObject
{
    Q_OBJECT

private slots:
    // Set before the first device is created, so that the variable is already in place for any
    // code that reads it then.
    void initTestCase() { qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9"); }

    // Every name of a stopped device with a member sn:3 that holds a saved
    // override; "{L}" stands for the device's logical id. The check names
    // a piece of state and its value afterwards.
    void names_data()
    {
        // "single" has one selector and one member, "multi" two selectors and four members.
        // "reading" is "multi" with member sn:3 still in its reading phase, and "two" has two
        // members behind one selector.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        // A QVariant keeps the type of the entry, which decides some rows: 250 and 250.0 are
        // taken, the text "250" is not.
        QTest::addColumn<QVariant>("value");
        // The return value of set_parameter, which also settles whether parameter_changed must be
        // emitted.
        QTest::addColumn<bool>("handled");
        // The log text after its prefix. Empty means that no Trellis warning may appear, so a
        // refusal with an empty text has to be silent.
        QTest::addColumn<QString>("warning");
        // One of six words known to names(), or else a dotted path into the desired entry of sn:3.
        QTest::addColumn<QString>("check");
        QTest::addColumn<QJsonValue>("expected");
        const QString bad = "Invalid DAC resume policy";

        QTest::newRow("section dac") << "single"
                                     << "trellisSection" << QVariant("dac") << true << ""
                                     << "section" << QJsonValue("dac");
        QTest::newRow("section tremo") << "single"
                                       << "trellisSection" << QVariant("tremo") << true << ""
                                       << "section" << QJsonValue("tremo");
        // Section names are case-sensitive, and a refused one leaves the section at "network",
        // where it stood before.
        QTest::newRow("section TREMO") << "single"
                                       << "trellisSection" << QVariant("TREMO") << false << ""
                                       << "section" << QJsonValue("network");
        QTest::newRow("section empty") << "single"
                                       << "trellisSection" << QVariant("") << false << ""
                                       << "section" << QJsonValue("network");

        // The expected text joins the selected id and the role, so one comparison covers both.
        QTest::newRow("select slave") << "multi"
                                      << "trellisMember/{L}" << QVariant("sn:4") << true << ""
                                      << "selected" << QJsonValue("sn:4 slave");
        QTest::newRow("select master") << "multi"
                                       << "trellisMember/{L}" << QVariant("sn:3") << true << ""
                                       << "selected" << QJsonValue("sn:3 master");
        // sn:8 is missing from the snapshot, but its saved entry names a selector the device was
        // started with, and that is enough to select it.
        QTest::newRow("select saved only") << "multi"
                                           << "trellisMember/{L}" << QVariant("sn:8") << true << ""
                                           << "selected" << QJsonValue("sn:8 slave");
        // Present in the snapshot and still refused. The expected " slave" is an empty id followed
        // by the text for "not master".
        QTest::newRow("select sn:0") << "multi"
                                     << "trellisMember/{L}" << QVariant("sn:0") << false << ""
                                     << "selected" << QJsonValue(" slave");
        // sn:5 is in the snapshot under an address that is not among the two started selectors.
        QTest::newRow("select gone selector") << "multi"
                                              << "trellisMember/{L}" << QVariant("sn:5") << false << ""
                                              << "selected" << QJsonValue(" slave");
        // The counterpart of sn:8: saved too, but for a selector this device was not started with.
        QTest::newRow("select saved elsewhere") << "multi"
                                                << "trellisMember/{L}" << QVariant("sn:9") << false << ""
                                                << "selected" << QJsonValue(" slave");
        QTest::newRow("select unknown") << "multi"
                                        << "trellisMember/{L}" << QVariant("sn:77") << false << ""
                                        << "selected" << QJsonValue(" slave");
        QTest::newRow("select other device") << "multi"
                                             << "trellisMember/0a0b" << QVariant("sn:4") << false << ""
                                             << "selected" << QJsonValue(" slave");
        // With a single selector even the member that exists cannot be selected.
        QTest::newRow("select in single mode") << "single"
                                               << "trellisMember/{L}" << QVariant("sn:3") << false << ""
                                               << "selected" << QJsonValue(" slave");

        QTest::newRow("advanced") << "multi"
                                  << "member/sn:3/80_advanced" << QVariant(true) << true << ""
                                  << "moduleAdvanced" << QJsonValue(true);
        // The digits and underscore in front of a part do not count in the match: "80_advanced"
        // and "advanced" reach the same switch, as do "12_dac" and "dac" further down.
        QTest::newRow("advanced, no prefix") << "multi"
                                             << "member/sn:3/advanced" << QVariant(true) << true << ""
                                             << "moduleAdvanced" << QJsonValue(true);
        QTest::newRow("member without path") << "multi"
                                             << "member/sn:3" << QVariant(true) << false << ""
                                             << "moduleAdvanced" << QJsonValue(false);
        // Same last word as the module switch, but under the network path it sets a flag of its
        // own.
        QTest::newRow("network advanced")
            << "multi"
            << "member/sn:3/08_network/{L}/z_advanced" << QVariant(true) << true << ""
            << "networkAdvanced" << QJsonValue(true);
        QTest::newRow("network of another device")
            << "multi"
            << "member/sn:3/08_network/0a0b/z_advanced" << QVariant(true) << false << ""
            << "networkAdvanced" << QJsonValue(false);
        // One part too many after the logical id is refused, although its last part is a known
        // name.
        QTest::newRow("network path too long")
            << "multi"
            << "member/sn:3/08_network/{L}/x/z_advanced" << QVariant(true) << false << ""
            << "networkAdvanced" << QJsonValue(false);
        // A stopped device accepts the network's advanced switch but opens no draft.
        QTest::newRow("network edit while stopped")
            << "multi"
            << "member/sn:3/08_network/{L}/staticIp" << QVariant("10.0.0.9") << false << ""
            << "draft" << QJsonValue(false);

        QTest::newRow("field") << "multi"
                               << "member/sn:3/12_dac/amplitudeMv" << QVariant(250) << true << ""
                               << "dac.amplitudeMv" << QJsonValue(250);
        // A double with a whole value is stored as the same number as the integer in the row
        // above.
        QTest::newRow("field, no prefix") << "multi"
                                          << "member/sn:3/dac/amplitudeMv" << QVariant(250.0) << true << ""
                                          << "dac.amplitudeMv" << QJsonValue(250);
        // Text is not converted even where it reads as a number; the saved 200 stays.
        QTest::newRow("field as text") << "multi"
                                       << "member/sn:3/dac/amplitudeMv" << QVariant("250") << false
                                       << "Invalid module settings (INVALID_VALUE)"
                                       << "dac.amplitudeMv" << QJsonValue(200);
        QTest::newRow("field out of range") << "multi"
                                            << "member/sn:3/dac/amplitudeMv" << QVariant(9000) << false
                                            << "Invalid module settings (INVALID_VALUE)"
                                            << "dac.amplitudeMv" << QJsonValue(200);
        // The check still looks at sn:3, to show that an entry for a wrong id does not land on a
        // neighbour.
        QTest::newRow("unknown member")
            << "multi"
            << "member/sn:77/dac/amplitudeMv" << QVariant(250) << false << "Unknown cluster member"
            << "dac.amplitudeMv" << QJsonValue(200);
        QTest::newRow("field while reading") << "reading"
                                             << "member/sn:3/dac/amplitudeMv" << QVariant(250) << false
                                             << "Module settings are still being read"
                                             << "dac.amplitudeMv" << QJsonValue(200);
        // The part after the member id has four pieces here. Such a path counts as an unknown name
        // and is refused without a warning, unlike a bad value.
        QTest::newRow("path of four parts")
            << "multi"
            << "member/sn:3/dac/amplitudeMv/x/y" << QVariant(250) << false << ""
            << "dac.amplitudeMv" << QJsonValue(200);
        // The field leaves the saved entry altogether, hence Undefined and not a default value.
        // Entries that act as buttons are sent with an empty QVariant.
        QTest::newRow("field clear") << "multi"
                                     << "member/sn:3/82_dac/amplitudeMv/clear" << QVariant() << true << ""
                                     << "dac.amplitudeMv" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("clear all") << "multi"
                                   << "member/sn:3/81_clear" << QVariant() << true << ""
                                   << "dac.amplitudeMv" << QJsonValue(QJsonValue::Undefined);
        // Retry is taken on a stopped device and leaves the saved override as it was.
        QTest::newRow("retry") << "multi"
                               << "member/sn:3/05_retry" << QVariant() << true << ""
                               << "dac.amplitudeMv" << QJsonValue(200);
        // The entry carries an index: 1 is "restore" and 0 is "manual". The saved entry starts as
        // "restore", so the row for 0 is the one that shows a change.
        QTest::newRow("policy 1") << "multi"
                                  << "member/sn:3/04_dacResumePolicy" << QVariant(1) << true << ""
                                  << "dacResumePolicy" << QJsonValue("restore");
        QTest::newRow("policy 0") << "multi"
                                  << "member/sn:3/04_dacResumePolicy" << QVariant(0) << true << ""
                                  << "dacResumePolicy" << QJsonValue("manual");
        // Indexes outside 0 and 1, and text that is no number, give the same warning and keep the
        // saved policy.
        QTest::newRow("policy 2") << "multi"
                                  << "member/sn:3/04_dacResumePolicy" << QVariant(2) << false << bad
                                  << "dacResumePolicy" << QJsonValue("restore");
        QTest::newRow("policy -1") << "multi"
                                   << "member/sn:3/04_dacResumePolicy" << QVariant(-1) << false << bad
                                   << "dacResumePolicy" << QJsonValue("restore");
        QTest::newRow("policy abc") << "multi"
                                    << "member/sn:3/04_dacResumePolicy" << QVariant("abc") << false << bad
                                    << "dacResumePolicy" << QJsonValue("restore");

        // A short name without a member path goes to the one member of a single device: "ampl"
        // turns the saved 200 into 300.
        QTest::newRow("legacy") << "single"
                                << "ampl" << QVariant(300) << true << ""
                                << "dac.amplitudeMv" << QJsonValue(300);
        QTest::newRow("legacy unknown") << "single"
                                        << "amplitude" << QVariant(300) << false << ""
                                        << "dac.amplitudeMv" << QJsonValue(200);
        QTest::newRow("legacy in multi mode") << "multi"
                                              << "ampl" << QVariant(300) << false << ""
                                              << "dac.amplitudeMv" << QJsonValue(200);
        // One selector is not enough for the short names. With two members behind it the target
        // would be unclear, so the entry is refused.
        QTest::newRow("legacy with two members") << "two"
                                                 << "ampl" << QVariant(300) << false << ""
                                                 << "dac.amplitudeMv" << QJsonValue(200);
        // Belongs to the device itself and not to a member, so the check reads data_block() and
        // counts its signal.
        QTest::newRow("data block") << "single"
                                    << "data_block" << QVariant(0.25) << true << ""
                                    << "dataBlock" << QJsonValue(0.25);
    }
    void names()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(bool, handled);
        QFETCH(QString, warning);
        QFETCH(QString, check);
        QFETCH(QJsonValue, expected);

        Trellis_device d;
        const bool single = mode == "single";
        QVERIFY(startedOnce(d, single ? A0 : A0 + "," + A1));
        QJsonObject m = live("sn:3", A0, single ? "single" : "master");
        // Only the single rows have a configured member; the multi rows show that entries are
        // taken while it is false.
        m.insert("configured", mode == "single");
        if (mode == "reading")
            m.insert("applyState", "reading");
        // sn:0 and sn:5 are here to be refused by the selection rows.
        QJsonArray members{m, live("sn:4", A1, "slave"), live("sn:0", A1, "slave"),
                           live("sn:5", "10.0.0.9", "slave")};
        // "reading" matches neither branch and keeps the four members.
        if (single)
            members = {m};
        else if (mode == "two")
            members = {m, live("sn:4", A1, "slave")};
        // Hands the members straight to the device, so no unit is needed.
        d.acceptSnapshot(snapshotOf(members));
        // The 200 saved for sn:3 is the value that refused rows must find unchanged.
        QVERIFY(store(d, {saved("sn:3", A0,
                                {{"dacResumePolicy", "restore"}, {"dac", QJsonObject{{"amplitudeMv", 200}}}}),
                          saved("sn:8", A1), saved("sn:9", "10.0.0.8")}));
        if (mode == "two") {
            // One selector, two members: a start of one address.
            QVERIFY(startedOnce(d, A0));
            // Given again after the second start, so the row does not rely on members outliving a
            // start.
            d.acceptSnapshot(snapshotOf(members));
        }
        // Refused selections expect an empty id, which is only telling if nothing was selected
        // before.
        QCOMPARE(d.selectedMember(), QString());

        QSignalSpy blocks(&d, &kvr::hw::adc::data_block_changed);
        // Created after the set-up, so signals from starting and storing are not counted.
        QSignalSpy changed(d.kvr_device(), &kvr::data_model_node::parameter_changed);
        // An announced message that does not arrive fails the test as well, so a row with a
        // warning checks that it was really given.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable("[Trellis][SETTINGS] " + warning));
        else
            QTest::failOnWarning(QRegularExpression("Trellis"));
        const QString sent = QString(name).replace("{L}", d.logicalId());
        QCOMPARE(d.kvr_device()->set_parameter(sent, value), handled);
        // A handled name is reported exactly once and a refused one not at all. The signal carries
        // the name as sent, with its digits and logical id.
        QCOMPARE(changed.count(), handled ? 1 : 0);
        if (handled)
            QCOMPARE(changed.first().first().toString(), sent);

        QJsonValue actual;
        if (check == "section")
            actual = d.settingsSection();
        else if (check == "selected")
            actual = d.selectedMember() + (d.selectedMemberIsMaster() ? " master" : " slave");
        else if (check == "moduleAdvanced")
            actual = d.moduleAdvancedShown();
        else if (check == "networkAdvanced")
            actual = d.networkAdvancedShown();
        else if (check == "draft")
            actual = d.hasNetworkDraft("sn:3");
        else if (check == "dataBlock") {
            actual = d.data_block();
            QCOMPARE(blocks.count(), 1);
        } else
            actual = nested(d.desiredMember("sn:3"), check);
        QCOMPARE(actual, expected);
    }

    // The network draft of a running unit: trimmed edits, an edit back to
    // the read value, the "z_" form, discard, and the read-only six-key form.
    void networkDraft()
    {
        network_unit u;
        QVERIFY(u.start(1201));
        rig& r = u.r;
        Trellis_device& d = *r.device;
        // References into u, so they hold as long as u does. read is the copy made at the start,
        // not the live state.
        const QString& id = u.id;
        const QJsonObject& read = u.read;
        const QString& n = u.edit;
        const QString& nk = u.key;
        QSignalSpy changed(d.kvr_device(), &kvr::data_model_node::parameter_changed);

        // The blanks are trimmed and the "z_" is dropped: the draft holds the plain key staticIp.
        QVERIFY(d.kvr_device()->set_parameter(n + "z_staticIp", "  10.9.8.7 "));
        QCOMPARE(d.networkDraft(id), (QJsonObject{{"staticIp", "10.9.8.7"}}));
        QCOMPARE(d.networkMessage(id), QStringLiteral("Network edits are pending"));
        // tree() is called again after each edit because s is only a picture of one moment.
        QJsonObject s = tree(d);
        QCOMPARE(s.value(nk + "01_status").toObject().value("value").toString(),
                 QStringLiteral("Network edits are pending"));
        QVERIFY(s.contains(nk + "zz_discard") && s.contains(nk + "zz_apply"));
        QCOMPARE(s.value(nk + "zz_apply").toObject().value("apply_button"), QJsonValue(true));

        // Back to the read value: the draft empties and its message goes.
        QVERIFY(d.kvr_device()->set_parameter(n + "staticIp", read.value("staticIp").toString() + " "));
        // A draft holds just the fields that differ from the read values. The trailing blank is
        // trimmed before the comparison, so this entry counts as equal.
        QVERIFY(d.networkDraft(id).isEmpty());
        QCOMPARE(d.networkMessage(id), QString());
        s = tree(d);
        QVERIFY(!s.contains(nk + "zz_discard") && !s.contains(nk + "zz_apply") &&
                !s.contains(nk + "01_status"));

        // Static mode in the draft shows the static fields at once.
        const bool dhcp = read.value("dhcp").toBool();
        // Flipping the read value makes a real change whichever mode the unit starts in.
        QVERIFY(d.kvr_device()->set_parameter(n + "dhcp", !dhcp));
        QCOMPARE(d.networkDraft(id), (QJsonObject{{"dhcp", !dhcp}}));
        s = tree(d);
        // If the unit read dhcp as true, the draft now says false and the static field appears; if
        // it read false, the field goes. Either way its presence equals the old dhcp value.
        QCOMPARE(s.contains(nk + "staticIp"), dhcp);
        QCOMPARE(s.contains(nk + "z_staticIp"), false);
        // The tree shows the drafted value, not the one read from the unit.
        QCOMPARE(s.value(nk + "dhcp").toObject().value("value"), QJsonValue(!dhcp));

        // Unknown field and an apply path of another device are not taken.
        QVERIFY(!d.kvr_device()->set_parameter(n + "hostname", "x"));
        QVERIFY(!d.kvr_device()->set_parameter(QStringLiteral("member/%1/08_network/0a0b/zz_apply").arg(id),
                                               true));
        // Calls the device directly, past the parsing of names, with a member it does not know.
        QVERIFY(!d.editNetwork("sn:77", "staticIp", "10.0.0.1"));

        // Six keys: read-only, discard offered, apply not.
        QJsonObject six = r.memberOf(0);
        six.remove("desired");
        QJsonObject sixNetwork = read;
        // Seven keys less one: the real member is reused so that little else differs from the
        // editable case.
        sixNetwork.remove("defaultMask");
        six.insert("network", sixNetwork);
        d.acceptSnapshot(QJsonObject{{"members", QJsonArray{six}}});
        s = tree(d);
        // The dhcp edit from above is still in the draft, which is why discard is offered.
        QVERIFY(s.contains(nk + "zz_discard") && !s.contains(nk + "zz_apply"));
        QCOMPARE(s.value(nk + "dhcp").toObject().value("type").toString(), QStringLiteral("label"));
        QVERIFY(!d.kvr_device()->set_parameter(n + "staticIp", "10.0.0.1"));
        QVERIFY(!d.kvr_device()->set_parameter(n + "zz_apply", true));
        // Discard works in the read-only form too, so a draft left from before can still be
        // dropped.
        QVERIFY(d.kvr_device()->set_parameter(n + "zz_discard", true));
        QVERIFY(!d.hasNetworkDraft(id));
        QVERIFY(!d.kvr_device()->set_parameter(n + "zz_apply", true));
        Q_UNUSED(changed);
    }

    // Apply and the three ends of a change in flight: verified, failed (the
    // runtime's own refusal) and shutdown.
    void networkApply()
    {
        network_unit u;
        QVERIFY(u.start(1202));
        rig& r = u.r;
        Trellis_device& d = *r.device;
        const QString& id = u.id;
        const QJsonObject& read = u.read;
        const QString& n = u.edit;
        const QString& nk = u.key;
        // The arguments checked below are the member id, the full set of values to apply, the
        // values as read, and the operation id.
        QSignalSpy commands(&d, &Trellis_device::networkCommand);

        // An address the runtime refuses before it touches the unit.
        QVERIFY(d.kvr_device()->set_parameter(n + "staticGateway", "no.such.gateway"));
        QVERIFY(d.kvr_device()->set_parameter(n + "zz_apply", true));
        // Counted without waiting: the command goes out within the call that applies.
        QCOMPARE(commands.count(), 1);
        // The command carries all the read fields with the edited one replaced, not the draft
        // alone.
        QJsonObject values = read;
        values.insert("staticGateway", "no.such.gateway");
        QCOMPARE(commands.first().at(0).toString(), id);
        QCOMPARE(commands.first().at(1).toJsonObject(), values);
        QCOMPARE(commands.first().at(2).toJsonObject(), read);
        // Kept because pendingNetworkOperation() is empty once the change has ended, and the
        // result is looked up by this id.
        const QString op = commands.first().at(3).toString();
        QCOMPARE(d.pendingNetworkOperation(), op);
        QCOMPARE(d.networkMessage(id), QStringLiteral("Applying network settings"));
        QJsonObject s = tree(d);
        // While the change is in flight both buttons are gone and the fields turn into labels.
        QVERIFY(!s.contains(nk + "zz_discard") && !s.contains(nk + "zz_apply"));
        QCOMPARE(s.value(nk + "dhcp").toObject().value("type").toString(), QStringLiteral("label"));
        // Nothing is taken while the change is in flight.
        QVERIFY(!d.kvr_device()->set_parameter(n + "staticGateway", "10.0.0.1"));
        QVERIFY(!d.kvr_device()->set_parameter(n + "zz_discard", true));
        QTest::ignoreMessage(QtWarningMsg, "[Trellis][SETTINGS] A network change is in progress");
        // A module request is held off by the network change as well, and unlike the network edits
        // it leaves a warning.
        QVERIFY(!d.kvr_device()->set_parameter("member/" + id + "/05_retry", true));

        QTRY_VERIFY_WITH_TIMEOUT(d.pendingNetworkOperation().isEmpty(), WaitMs);
        // The runtime's refusal text becomes the member's message.
        const QJsonObject refused = d.moduleOperation(op);
        QCOMPARE(refused.value("state").toString(), QStringLiteral("failed"));
        // Checked first, so the comparison below cannot pass on two empty texts.
        QVERIFY(!d.networkMessage(id).isEmpty());
        QCOMPARE(d.networkMessage(id), refused.value("error").toObject().value("message").toString());
        // A failure keeps the draft, so the user can correct it or apply again.
        QCOMPARE(d.networkDraft(id), (QJsonObject{{"staticGateway", "no.such.gateway"}}));
        QCOMPARE(tree(d).value(nk + "01_status").toObject().value("value").toString(), d.networkMessage(id));

        // Verified: the result of the operation in flight clears the draft.
        QVERIFY(d.kvr_device()->set_parameter(n + "zz_apply", true));
        // Stands in for the runtime's answer. It is delivered before the event loop runs again and
        // carries the id in flight.
        d.finishOperation(QJsonObject{
            {"operationId", d.pendingNetworkOperation()}, {"memberId", id}, {"state", "applied"}});
        QVERIFY(!d.hasNetworkDraft(id));
        QCOMPARE(d.networkMessage(id), QStringLiteral("Network settings verified"));

        // Shutdown while in flight keeps the draft.
        QVERIFY(d.kvr_device()->set_parameter(n + "staticGateway", "no.gateway"));
        QVERIFY(d.kvr_device()->set_parameter(n + "zz_apply", true));
        // Called straight after the apply, while its operation is still open.
        QVERIFY(d.stop());
        QCOMPARE(d.networkMessage(id), QStringLiteral("Network settings were not verified before shutdown."));
        QCOMPARE(d.networkDraft(id), (QJsonObject{{"staticGateway", "no.gateway"}}));
        // The stop ends the operation although no result came for it.
        QCOMPARE(d.pendingNetworkOperation(), QString());
        // Stopped: editing waits for the next run, discard does not.
        QVERIFY(!d.kvr_device()->set_parameter(n + "staticGateway", "10.0.0.3"));
        QVERIFY(d.kvr_device()->set_parameter(n + "zz_discard", true));
        QCOMPARE(d.networkMessage(id), QString());
    }

    // editNetwork from another thread does nothing.
    void networkEditFromAnotherThread()
    {
        network_unit u;
        QVERIFY(u.start(1203));
        rig& r = u.r;
        // Starts as true, so a thread body that never ran would fail the test.
        bool result = true;
        // The body works on locals by reference; wait() below ends it before they go out of scope.
        std::unique_ptr<QThread> other(QThread::create([&] {
            result = r.device->editNetwork("sn:1203", "zz_discard", true) ||
                     r.device->editNetwork("sn:1203", "staticIp", "10.1.1.1");
        }));
        other->start();
        // This thread runs no events while it waits, so a call that needed an answer from it would
        // hit the limit. The result is read only after the thread has ended.
        QVERIFY(other->wait(5000));
        QVERIFY(!result);
        QVERIFY(!r.device->hasNetworkDraft("sn:1203"));
        // The same edit is taken from the test's own thread, so the refusal above was due to the
        // thread.
        QVERIFY(r.device->editNetwork("sn:1203", "staticIp", "10.1.1.1"));
    }

    // A field edited through the device node reaches the unit's register,
    // and the tree then shows the confirmed value.
    void fieldEditReachesTheUnit()
    {
        rig r;
        QVERIFY(r.begin({unit(1204)}));
        QVERIFY(r.device->start("1204", 0));
        Trellis_device& d = *r.device;
        // Edits are refused while the modules are being read, so the test waits for the reading to
        // end and for the amplitude itself to be confirmed.
        QTRY_VERIFY_WITH_TIMEOUT(
            r.memberOf(0).value(u"capabilitiesCurrent").toBool() &&
                r.memberOf(0).value(u"applyState").toString() != "reading" &&
                nested(r.memberOf(0), "confirmedFields").toObject().value("dac.amplitudeMv").toBool(),
            WaitMs);
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        QVERIFY(tree(d).contains("12_ampl"));
        // Leaves only what the edit causes in the log.
        r.sim.clear_log(0);
        QVERIFY(d.kvr_device()->set_parameter("ampl", 1234));
        // 1234 is 0x04D2, which goes out as the four bytes D2 04 00 00.
        const QByteArray wanted = [] {
            QByteArray b(4, 0);
            qToLittleEndian<qint32>(1234, b.data());
            return b;
        }();
        const auto written = [&] {
            for (const kvr::adc_sim::log_entry& e : r.sim.request_log(0))
                if (e.write && e.reg == 403 && e.data == wanted)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(written(), WaitMs);
        // Waited for separately: the log shows the write before its read-back has been judged.
        QTRY_COMPARE_WITH_TIMEOUT(nested(r.memberOf(0), "fieldResults")
                                      .toObject()
                                      .value("dac.amplitudeMv")
                                      .toObject()
                                      .value("status"),
                                  QJsonValue("verified"), WaitMs);
        const QJsonObject e = tree(d).value("12_ampl").toObject();
        QCOMPARE(e.value("value"), QJsonValue(1234));
        QCOMPARE(e.value("label").toString(), QStringLiteral("Amplitude, mV"));
        QCOMPARE(e.value("type").toString(), QStringLiteral("double"));
    }
};

QTEST_MAIN(tst_trellis_device_settings_edits)
#include "tst_trellis_device_settings_edits.moc"
