// The cluster's settings tree: what the view reads for the device states of a
// cluster before its first start, with one or several members, with a member
// that went away, and for the network and module sections of a member.
#include "settings_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace settingsfix;

namespace {

// QJsonDocument takes only an array or an object as its root, so the value is wrapped in a
// one-element array: the string "dac" prints as ["dac"]. An undefined value also prints as [null],
// although the comparison in COMPARE_JSON tells undefined from null.
QString dump(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// This is a macro because QVERIFY2 returns from the function it is expanded in; inside a helper
// function a failure would end the helper and let the test go on. Both arguments are evaluated
// once, and the do/while form lets it stand as a single statement in an unbraced if/else, as
// roles() uses it. Equality covers the whole value, so an extra key in an entry fails as well as a
// missing one.
#define COMPARE_JSON(actual, expected)                                                                       \
    do {                                                                                                     \
        const QJsonValue a_ = (actual);                                                                      \
        const QJsonValue e_ = (expected);                                                                    \
        QVERIFY2(a_ == e_, qPrintable(dump(a_) + "\n   expected " + dump(e_)));                              \
    } while (false)

QJsonObject item(const QString& text, const QString& data)
{
    return QJsonObject{{"text", text}, {"data", data}};
}

// An action is a label entry whose value is the caption, with the button's state in
// "apply_button". False therefore means that the entry is present but blocked, which differs from
// the entry being absent from the tree.
QJsonObject action(const QString& label, const QString& caption, bool enabled)
{
    QJsonObject e = entry(label, caption, "label");
    e.insert("apply_button", enabled);
    return e;
}

} // namespace

// Tests share no device: each one builds its own Trellis_device, so slots can be added or
// reordered. The usual path is startedOnce(), then store() for saved settings, acceptSnapshot()
// for live ones, set_parameter() for what the user picks, and tree() for the result. A slot with a
// _data partner runs once for each row of that partner.
class tst_trellis_device_settings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the other tests, so the variable is set before the first
    // Trellis_device is constructed. The value is a loopback address.
    void initTestCase() { qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9"); }

    // Before any start, one saved member: its header and the "not read"
    // line, no section choice, no role, the base entries in front.
    void beforeFirstStart()
    {
        // There is no startedOnce() call here, unlike in the other tests; that is what makes the
        // member show the "not read" line.
        Trellis_device d;
        QVERIFY(store(d, {saved("sn:4101", "4101")}));
        const QJsonObject s = tree(d);
        // The base entries need their own check because the list compared below does not hold
        // them, although it is the full result of clusterKeys().
        QVERIFY(s.contains("00_name") && s.contains("01_rate") && s.contains("03_data_block"));
        const QString header = memberKey("sn:4101", "00_header");
        const QString status = networkKey(d, "sn:4101", "01_status");
        // Comparing the exact list also proves absences: a 06_ selector, a 07_ section choice or a
        // 01_role entry would make it longer and fail.
        QCOMPARE(clusterKeys(s), (QStringList{"04_cluster_info", header, status}));
        COMPARE_JSON(s.value("04_cluster_info"), entry("Cluster status", "Not connected", "label"));
        COMPARE_JSON(s.value(header), entry("ADC sn: 4101", QJsonValue::Null, "group"));
        COMPARE_JSON(s.value(status),
                     entry("Network status", "Network settings have not been read", "label"));
    }

    // Several members, nothing chosen: the prompt item first, only members
    // with a serial and a selector of the start become items, no section.
    void selectorWithNothingChosen()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0 + "," + A1));
        // Of these entries only sn:7 may become an item. sn:0 and x:3 do not count as having a
        // serial, sn:5 has a selector the start did not use, and the repeated sn:7 must not give a
        // second item.
        d.acceptSnapshot(
            snapshotOf({live("sn:0", A0, "slave"), live("sn:5", "10.0.0.9", "slave"),
                        live("sn:7", A1, "slave"), live("sn:7", A1, "slave"), live("x:3", A1, "slave")}));
        // Saved members join the live ones in the same list under the same selector rule: sn:8
        // sits on A0 and is offered, sn:9 sits on a selector outside the start and is not.
        QVERIFY(store(d, {saved("sn:8", A0), saved("sn:9", "10.0.0.8")}));
        const QJsonObject s = tree(d);
        const QString key = "06_trellisMember/" + d.logicalId();
        QCOMPARE(clusterKeys(s), (QStringList{"04_cluster_info", key}));
        // With nothing chosen, both "value" and "data" are empty strings, which matches the empty
        // data of the prompt item. The prompt belongs to this state: the list expected in
        // chosenMemberGone() has none.
        QJsonObject expected = entry("ADC serial number", "", "combobox");
        expected.insert("data", "");
        expected.insert("items", QJsonArray{item("Select an ADC", ""), item("7 (Slave)", "sn:7"),
                                            item("8 (Master)", "sn:8")});
        COMPARE_JSON(s.value(key), expected);
    }

    // The chosen member lost its selector: it stays as an extra item titled
    // with the remembered role, with the status line and no section.
    void chosenMemberGone()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0 + "," + A1));
        d.acceptSnapshot(snapshotOf({live("sn:1", A0, "master"), live("sn:2", A1, "slave")}));
        // No set_parameter() call comes before this, so the choice of sn:1 was made while the
        // snapshot was accepted. The rest of the test depends on that choice.
        QCOMPARE(d.selectedMember(), QStringLiteral("sn:1"));
        QVERIFY(!tree(d).keys().filter("20_member/sn:1/").isEmpty());

        // sn:1 is still reported and still master, but under a selector that is not one of the two
        // started. That alone makes it unavailable; the member does not have to vanish from the
        // snapshot.
        d.acceptSnapshot(snapshotOf({live("sn:1", "10.1.1.1", "master"), live("sn:2", A1, "slave")}));
        const QJsonObject s = tree(d);
        const QString key = "06_trellisMember/" + d.logicalId();
        // The status key takes the place of 07_trellisSection and of everything under 20_member/,
        // so no setting of the lost member can be edited.
        QCOMPARE(clusterKeys(s), (QStringList{"04_cluster_info", key, "08_trellisMemberStatus"}));
        QJsonObject expected = entry("ADC serial number", "sn:1", "combobox");
        expected.insert("data", "sn:1");
        // The order shows that the lost member is appended: sn:2 comes first although serial 1 is
        // lower. Keeping sn:1 in the list gives the combobox an item that matches its current
        // data.
        expected.insert("items", QJsonArray{item("2 (Slave)", "sn:2"), item("1 (Master)", "sn:1")});
        COMPARE_JSON(s.value(key), expected);
        COMPARE_JSON(s.value("08_trellisMemberStatus"),
                     entry("ADC status", "Selected ADC is temporarily unavailable", "label"));
    }

    // A requested module section shows only while the member's capabilities
    // are current; the request itself is kept and comes back by itself.
    void sectionFollowsCapabilities()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        const QJsonObject m = live("sn:3", A0);
        d.acceptSnapshot(snapshotOf({m}));
        // The member is accepted before the section is requested, so the request is made while its
        // DAC capability is known.
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        QJsonObject s = tree(d);
        QJsonObject choice = entry("Settings section", "dac", "combobox");
        choice.insert("data", "dac");
        choice.insert("items", QJsonArray{item("Network settings", "network"), item("DAC settings", "dac"),
                                          item("TREMO settings", "tremo")});
        COMPARE_JSON(s.value("07_trellisSection"), choice);
        // One member of a one-selector start: the legacy keys.
        QCOMPARE(s.value("12_ampl").toObject().value("label").toString(), QStringLiteral("Amplitude, mV"));
        // The sections exclude each other: while the DAC section is shown, no network key may
        // remain in the tree.
        QVERIFY(s.keys().filter("/08_network/").isEmpty());

        // Each variant starts again from the complete member m and changes one property, so a
        // failure points to that property alone. The third leaves the capabilities as they were
        // and moves the member to a selector outside the start.
        for (const char* variant : {"notCurrent", "stale", "otherSelector"}) {
            QJsonObject gone = m;
            if (QByteArray(variant) == "notCurrent")
                gone.insert("capabilitiesCurrent", false);
            else if (QByteArray(variant) == "stale")
                gone.insert("stale", true);
            else
                gone.insert("connectionSelector", "10.0.0.2");
            d.acceptSnapshot(snapshotOf({gone}));
            s = tree(d);
            QVERIFY2(!s.contains("07_trellisSection") && !s.contains("12_ampl"), variant);
            // Without current capabilities the view falls back to the network part. Either form is
            // accepted here: the status line, or the values that were read, recognised by the
            // "dhcp" key.
            QVERIFY2(s.contains(networkKey(d, "sn:3", "01_status")) ||
                         s.contains(networkKey(d, "sn:3", "dhcp")),
                     variant);
            // The stored request must outlive the fallback. It is what lets the plain snapshot
            // after the loop bring 12_ampl back with no second set_parameter().
            QCOMPARE(d.settingsSection(), QStringLiteral("dac"));
        }
        d.acceptSnapshot(snapshotOf({m}));
        QVERIFY(tree(d).contains("12_ampl"));

        // A member with no DAC: the section entry shows the network section.
        QJsonObject tremoOnly = m;
        // insert() replaces the whole capabilities object, so "dac" is missing rather than false.
        // The expected choice is edited in the same way: value and data become "network" and the
        // DAC item disappears, although "dac" was the section requested.
        tremoOnly.insert("capabilities", QJsonObject{{"tremo", true}, {"valueMask", 0x1f}});
        d.acceptSnapshot(snapshotOf({tremoOnly}));
        choice.insert("value", "network");
        choice.insert("data", "network");
        choice.insert("items",
                      QJsonArray{item("Network settings", "network"), item("TREMO settings", "tremo")});
        COMPARE_JSON(tree(d).value("07_trellisSection"), choice);
    }

    // One member's header and role, and the network section's read values:
    // ordinary and advanced fields by the DHCP value, read-only forms.
    void networkSection_data()
    {
        // "change" is laid over the live member, "fields" holds key endings below the member's
        // network key, and "type" is the type expected of the address field. The type "label"
        // stands for the read-only form.
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("type");
        // With a static address the three static fields are ordinary ones. The z_ prefix marks
        // what belongs to the advanced part, so here only the z_advanced switch itself carries it.
        QTest::newRow("static") << QJsonObject{} << false
                                << QStringList{"dhcp", "staticGateway", "staticIp", "staticMask",
                                               "z_advanced"}
                                << "text";
        QTest::newRow("static, advanced")
            << QJsonObject{} << true
            << QStringList{"dhcp",       "staticGateway",    "staticIp",    "staticMask",
                           "z_advanced", "z_defaultGateway", "z_defaultIp", "z_defaultMask"}
            << "text";
        // With DHCP on, the static fields move to the advanced part and change their keys, for
        // example from staticIp to z_staticIp. With advanced off they are therefore not listed at
        // all.
        QTest::newRow("dhcp") << QJsonObject{{"network", network(true)}} << false
                              << QStringList{"dhcp", "z_advanced"} << "text";
        QTest::newRow("dhcp, advanced")
            << QJsonObject{{"network", network(true)}} << true
            << QStringList{"dhcp",          "z_advanced",      "z_defaultGateway", "z_defaultIp",
                           "z_defaultMask", "z_staticGateway", "z_staticIp",       "z_staticMask"}
            << "text";
        // Dropping one key makes the network object incomplete. The rows stay those of the
        // ordinary DHCP case, but they turn into labels, since a partly read object must not be
        // offered for editing.
        QJsonObject six = network(true);
        six.remove("defaultMask");
        QTest::newRow("six keys") << QJsonObject{{"network", six}} << false
                                  << QStringList{"dhcp", "z_advanced"} << "label";
        // This row and the two below keep the full list of static fields and change only the type:
        // such a member can be looked at but not edited.
        QTest::newRow("not configured")
            << QJsonObject{{"configured", false}} << false
            << QStringList{"dhcp", "staticGateway", "staticIp", "staticMask", "z_advanced"} << "label";
        QTest::newRow("identity mismatch")
            << QJsonObject{{"applyState", "identityMismatch"}} << false
            << QStringList{"dhcp", "staticGateway", "staticIp", "staticMask", "z_advanced"} << "label";
        QTest::newRow("incompatible")
            << QJsonObject{{"applyState", "incompatible"}} << false
            << QStringList{"dhcp", "staticGateway", "staticIp", "staticMask", "z_advanced"} << "label";
    }
    void networkSection()
    {
        QFETCH(QJsonObject, change);
        QFETCH(bool, advanced);
        QFETCH(QStringList, fields);
        QFETCH(QString, type);
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QJsonObject m = live("sn:3", A0, "master");
        // insert() overwrites a key of the same name, so a row that carries "network" replaces the
        // member's whole network object instead of merging into it.
        for (auto it = change.begin(); it != change.end(); ++it)
            m.insert(it.key(), it.value());
        d.acceptSnapshot(snapshotOf({m}));
        if (advanced) {
            // The parameter name starts with "member/", whereas the member's keys in the tree
            // start with "20_member/". It also contains the device's logical id, so the switch is
            // addressed by member and by device.
            const QString name = QStringLiteral("member/sn:3/08_network/%1/z_advanced").arg(d.logicalId());
            QVERIFY(d.kvr_device()->set_parameter(name, true));
        }
        const QJsonObject s = tree(d);
        // An empty field name makes networkKey() return the common prefix, to which the endings
        // from the row are appended.
        const QString n = networkKey(d, "sn:3", QString());
        QStringList expected{"04_cluster_info", "07_trellisSection", memberKey("sn:3", "00_header"),
                             memberKey("sn:3", "01_role"), n + "02_address"};
        for (const QString& f : fields)
            expected.append(n + f);
        // Sorting frees the rows from having to follow key order. The comparison is exact: the
        // "static" row gives five fixed keys plus five fields, ten in all, and the "dhcp" row
        // gives seven.
        expected.sort();
        QCOMPARE(clusterKeys(s), expected);
        COMPARE_JSON(s.value(memberKey("sn:3", "01_role")), entry("Role", "Master", "label"));
        COMPARE_JSON(s.value(n + "02_address"), entry("Connected IPv4 address", A0, "label"));
        // The flag is read from the member after the row's change was applied, so it is the value
        // the tree was built from. In the read-only form the boolean must appear as the text On or
        // Off.
        const bool dhcp = m.value("network").toObject().value("dhcp").toBool();
        COMPARE_JSON(s.value(n + "dhcp"),
                     entry("Use DHCP", type == "label" ? QJsonValue(dhcp ? "On" : "Off") : QJsonValue(dhcp),
                           type == "label" ? "label" : "checkbox"));
        const QString ip = (dhcp ? "z_" : "") + QStringLiteral("staticIp");
        // With DHCP on and advanced off neither form of the key exists, so there is nothing to
        // compare. Skipping hides no lost field, because the exact key list above has already
        // settled which fields are present.
        if (s.contains(n + ip))
            COMPARE_JSON(s.value(n + ip), entry("Static IPv4 address", "10.0.0.5", type));
        // The advanced switch stays a checkbox even in the rows whose fields are labels, as it
        // changes the view and not the member.
        COMPARE_JSON(s.value(n + "z_advanced"), entry("Advanced", advanced, "checkbox"));
    }

    // The role texts of a one-selector start, none without a role.
    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        QTest::newRow("master") << "master"
                                << "Master";
        QTest::newRow("slave") << "slave"
                               << "Slave";
        QTest::newRow("single") << "single"
                                << "Single";
        // A role text that is not known falls back to "Single"; only the empty role removes the
        // entry, which the next row covers.
        QTest::newRow("other") << "spare"
                               << "Single";
        QTest::newRow("none") << ""
                              << "";
    }
    void roles()
    {
        QFETCH(QString, role);
        QFETCH(QString, text);
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        d.acceptSnapshot(snapshotOf({live("sn:3", A0, role)}));
        const QJsonObject s = tree(d);
        if (text.isEmpty())
            QVERIFY(!s.contains(memberKey("sn:3", "01_role")));
        else
            COMPARE_JSON(s.value(memberKey("sn:3", "01_role")), entry("Role", text, "label"));
    }

    // The label forms of a managed field against its saved value.
    void managedFieldLabels_data()
    {
        // An undefined "observed" stands for a value that was never read, and an empty "result"
        // means that the member gets no fieldResults entry. The saved value is 1.0 in all rows.
        QTest::addColumn<QJsonValue>("observed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("type");
        // Values are compared as they are shown, with one decimal: 1.04 becomes 1.0, equals the
        // saved 1.0, and so adds no hardware note.
        QTest::newRow("alike at precision 1") << QJsonValue(1.04) << ""
                                              << "Frequency, Hz"
                                              << "double";
        QTest::newRow("equal") << QJsonValue(1.0) << ""
                               << "Frequency, Hz"
                               << "double";
        QTest::newRow("hardware differs") << QJsonValue(2.0) << ""
                                          << "Frequency, Hz (hardware 2.0)"
                                          << "double";
        // A verified result does not hide a difference: the hardware holds 2.0 against the saved
        // 1.0, so the note stays.
        QTest::newRow("verified") << QJsonValue(2.0) << "verified"
                                  << "Frequency, Hz (hardware 2.0)"
                                  << "double";
        // The pending status takes precedence over the plain difference note and changes its
        // wording. The number is rounded to one decimal here too, 2.25 becoming 2.3.
        QTest::newRow("pending") << QJsonValue(2.25) << "pending"
                                 << "Frequency, Hz (last read 2.3, confirmation pending or failed)"
                                 << "double";
        QTest::newRow("not read") << QJsonValue(QJsonValue::Undefined) << ""
                                  << "Frequency, Hz (hardware value not read)"
                                  << "label";
    }
    void managedFieldLabels()
    {
        QFETCH(QJsonValue, observed);
        QFETCH(QString, result);
        QFETCH(QString, label);
        QFETCH(QString, type);
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        // The saved override is what makes the field managed, giving the label a desired value to
        // set against the hardware.
        QVERIFY(store(d, {saved("sn:3", A0, {{"dac", QJsonObject{{"frequencyHz", 1.0}}}})}));
        QJsonObject m = live("sn:3", A0);
        // value() and toObject() return copies. An edit reaches the member only after dac is put
        // back into obs and obs into m, in that order.
        QJsonObject obs = m.value("observed").toObject();
        QJsonObject dac = obs.value("dac").toObject();
        if (observed.isUndefined())
            dac.remove("frequencyHz");
        else
            dac.insert("frequencyHz", observed);
        obs.insert("dac", dac);
        m.insert("observed", obs);
        if (!result.isEmpty())
            m.insert("fieldResults", QJsonObject{{"dac.frequencyHz", QJsonObject{{"status", result}}}});
        d.acceptSnapshot(snapshotOf({m}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        const QJsonObject e = tree(d).value("13_freq").toObject();
        QCOMPARE(e.value("label").toString(), label);
        QCOMPARE(e.value("type").toString(), type);
        // The shown value is the saved one; the descriptor's keys stay.
        QCOMPARE(e.value("value"), observed.isUndefined() ? QJsonValue(1.0) : QJsonValue(1.0));
        QCOMPARE(e.value("path").toString(), QStringLiteral("dac.frequencyHz"));
        // For the row that was not read, both sides are undefined, so this also checks that the
        // descriptor has no "observed" key instead of a null one.
        QCOMPARE(e.value("observed"), observed);
    }

    // The module status line from the member's state and error.
    void moduleStatus_data()
    {
        // An empty "status" means that no status line is expected, and a null "error" means that
        // the member gets no error key.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QJsonValue>("error");
        QTest::addColumn<bool>("fieldErrors");
        QTest::addColumn<QString>("status");
        QTest::newRow("ready") << "ready" << QJsonValue() << false << "";
        // Field errors override a good state: "applied" with one failed field reads the same as
        // the state "partial".
        QTest::newRow("applied, field errors") << "applied" << QJsonValue() << true << "Partially read";
        // A plain error text replaces the status even when the state is "ready". For the failed
        // state in the rows below, the error goes into brackets after the state's own text.
        QTest::newRow("ready, error text") << "ready" << QJsonValue("Timeout") << false << "Timeout";
        QTest::newRow("failed") << "failed" << QJsonValue() << false << "Failed";
        // An error whose message equals the state's text is not repeated, so the line reads
        // "Failed" and not "Failed (Failed)".
        QTest::newRow("failed, same error")
            << "failed" << QJsonValue(QJsonObject{{"message", "Failed"}}) << false << "Failed";
        // From an error object the message is shown and the code is left out.
        QTest::newRow("failed, other error")
            << "failed" << QJsonValue(QJsonObject{{"code", "TIMEOUT"}, {"message", "Timeout"}}) << false
            << "Failed (Timeout)";
        QTest::newRow("partial") << "partial" << QJsonValue() << false << "Partially read";
        QTest::newRow("pending") << "pending" << QJsonValue() << false << "Pending";
        QTest::newRow("applying") << "applying" << QJsonValue() << false << "Applying settings";
        QTest::newRow("requires enable")
            << "requiresEnable" << QJsonValue() << false << "Explicit DAC enable required";
        QTest::newRow("no state") << "" << QJsonValue() << false << "Unavailable";
    }
    void moduleStatus()
    {
        QFETCH(QString, state);
        QFETCH(QJsonValue, error);
        QFETCH(bool, fieldErrors);
        QFETCH(QString, status);
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QJsonObject m = live("sn:3", A0);
        if (state.isEmpty())
            m.remove("applyState");
        else
            m.insert("applyState", state);
        if (!error.isNull())
            m.insert("error", error);
        if (fieldErrors)
            m.insert("fieldErrors", QJsonObject{{"dac.mode", "TIMEOUT"}});
        d.acceptSnapshot(snapshotOf({m}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        const QJsonObject s = tree(d);
        // This is the module status directly under the member. The network status ends in
        // 01_status as well but lies under the key built by networkKey().
        const QString key = memberKey("sn:3", "01_status");
        if (status.isEmpty())
            QVERIFY(!s.contains(key));
        else
            COMPARE_JSON(s.value(key), entry("Module settings status", status, "label"));
    }

    // A section without a shown field names why.
    void emptySection_data()
    {
        QTest::addColumn<bool>("overrides");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing saved") << false << "No confirmed parameters in this section";
        QTest::newRow("saved overrides")
            << true << "Overrides retained; hardware parameters are not confirmed";
    }
    void emptySection()
    {
        QFETCH(bool, overrides);
        QFETCH(QString, status);
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        // The override is stored before the snapshot arrives, and the live member does not confirm
        // it. The section therefore stays without fields, but its status says that the saved value
        // is kept.
        if (overrides)
            QVERIFY(store(d, {saved("sn:3", A0, {{"tremo", QJsonObject{{"filter50", true}}}})}));
        d.acceptSnapshot(snapshotOf({live("sn:3", A0)}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "tremo"));
        const QJsonObject s = tree(d);
        COMPARE_JSON(s.value(memberKey("sn:3", "01_status")),
                     entry("Module settings status", status, "label"));
        // The advanced switch depends on saved overrides: with nothing saved there is nothing to
        // release, and the entry is absent.
        QCOMPARE(s.contains(memberKey("sn:3", "80_advanced")), overrides);
    }

    // A one-selector start whose document holds another unit: two members,
    // member keys instead of the legacy ones; the saved one is stale.
    void secondSavedUnitUsesMemberKeys()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        // sn:9 is saved on A1 while the start used only A0, and no snapshot reports it. It still
        // counts as a second member, which is enough to switch the live sn:3 to member keys.
        QVERIFY(store(d, {saved("sn:9", A1, {{"dac", QJsonObject{{"amplitudeMv", 50}}}})}));
        d.acceptSnapshot(snapshotOf({live("sn:3", A0)}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        const QJsonObject s = tree(d);
        QVERIFY(!s.contains("10_dac") && !s.contains("12_ampl"));
        // With member keys the position number moves into the member's path: the legacy 12_ampl
        // becomes 12_dac/amplitudeMv below sn:3. The pattern covers numbers 10 to 19, so an extra
        // DAC field in that range would fail the comparison.
        QCOMPARE(
            s.keys().filter(QRegularExpression("^20_member/sn:3/1\\d_dac/")),
            (QStringList{memberKey("sn:3", "10_dac/enabled"), memberKey("sn:3", "11_dac/mode"),
                         memberKey("sn:3", "12_dac/amplitudeMv"), memberKey("sn:3", "13_dac/frequencyHz")}));
        COMPARE_JSON(s.value(memberKey("sn:9", "00_header")), entry("ADC sn: 9", QJsonValue::Null, "group"));
        COMPARE_JSON(s.value(memberKey("sn:9", "01_status")),
                     entry("Module settings status", "Unavailable", "label"));
        // sn:9 has no live data, so its status is "Unavailable", yet the advanced switch remains
        // because its saved override can still be managed.
        QVERIFY(s.contains(memberKey("sn:9", "80_advanced")));
    }

    // The DAC resume policy and the override controls, and how a network
    // change in flight or broken saved settings block them.
    void overrideControls()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QVERIFY(
            store(d, {saved("sn:3", A0,
                            {{"dacResumePolicy", "restore"}, {"dac", QJsonObject{{"amplitudeMv", 200}}}})}));
        QJsonObject m = live("sn:3", A0);
        m.insert("applyState", "failed");
        d.acceptSnapshot(snapshotOf({m}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        // The release entries checked below belong to the advanced part, so the member's switch is
        // turned on before the tree is read.
        QVERIFY(d.kvr_device()->set_parameter("member/sn:3/80_advanced", true));
        const QString p = memberKey("sn:3", QString());
        QJsonObject s = tree(d);
        // The policy's value is an index into plain string items: the saved "restore" gives 1,
        // "Restore enabled state". The section and member selectors differ, with items made of
        // text and data.
        QJsonObject policy = entry("DAC resume policy", 1, "combobox");
        policy.insert("items", QJsonArray{"Manual enable", "Restore enabled state"});
        COMPARE_JSON(s.value(p + "04_dacResumePolicy"), policy);
        COMPARE_JSON(s.value(p + "05_retry"),
                     action("Retry desired settings", "Apply all saved DAC and TREMO overrides", true));
        COMPARE_JSON(s.value(p + "80_advanced"), entry("Advanced", true, "checkbox"));
        COMPARE_JSON(s.value(p + "81_clear"),
                     action("Release all overrides", "Keep current DAC and TREMO hardware values", true));
        COMPARE_JSON(s.value(p + "82_dac/amplitudeMv/clear"),
                     action("Release Amplitude override", "Keep current hardware value", true));
        // The saved amplitude is 200 and the hardware reports 100, so the label carries the
        // hardware value.
        QCOMPARE(s.value("12_ampl").toObject().value("label").toString(),
                 QStringLiteral("Amplitude, mV (hardware 100)"));
        // Only managed fields get a release entry.
        QCOMPARE(s.keys().filter("/82_").size(), 1);

        // No new snapshot follows, so the differences below come from the network change alone.
        // The two kinds of control react differently: Retry leaves the tree, while the release
        // entries stay with their buttons off.
        d.applyNetworkChange("sn:3", network(true), network());
        s = tree(d);
        QVERIFY(!s.contains(p + "05_retry"));
        QCOMPARE(s.value(p + "81_clear").toObject().value("apply_button"), QJsonValue(false));
        QCOMPARE(s.value(p + "82_dac/amplitudeMv/clear").toObject().value("apply_button"), QJsonValue(false));
        // The policy stays editable: the module request is what refuses.
        QCOMPARE(s.value(p + "04_dacResumePolicy").toObject().value("type").toString(),
                 QStringLiteral("combobox"));
    }

    // Broken saved settings: the error line, every module entry read-only,
    // booleans and item values as texts.
    void savedSettingsErrorMakesEntriesReadOnly()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QDomDocument doc;
        QDomElement device = doc.createElement("device");
        doc.appendChild(device);
        // The element carries the device's own logical id in braces, so that the saved section is
        // addressed to this device.
        device.setAttribute("uuid", "{" + d.logicalId() + "}");
        QDomElement modules = doc.createElement("trellisModules");
        modules.setAttribute("schemaVersion", "1");
        // The text is not valid JSON, so reading fails on the content although the schema version
        // is present.
        modules.appendChild(doc.createTextNode("{broken"));
        device.appendChild(modules);
        // The expected warning has to be registered before the load that prints it. Its text must
        // match exactly, and Qt Test fails the test if the message never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "[Trellis][SETTINGS] Invalid or unsupported saved module settings");
        // Emitting the model's signal stands in for loading a saved file. The error is expected on
        // the next line, so the handler must have run by the time emit returns.
        emit d.kvr_device()->load_device(device);
        QVERIFY(!d.savedSettingsError().isEmpty());
        d.acceptSnapshot(snapshotOf({live("sn:3", A0)}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        const QJsonObject s = tree(d);
        COMPARE_JSON(s.value("05_settings_error"),
                     entry("Saved settings error", "Invalid or unsupported saved module settings", "label"));
        const QString p = memberKey("sn:3", QString());
        // In the read-only form the value is the item's text, where the editable combobox holds an
        // index.
        QCOMPARE(s.value(p + "04_dacResumePolicy").toObject().value("value").toString(),
                 QStringLiteral("Manual enable"));
        QCOMPARE(s.value(p + "04_dacResumePolicy").toObject().value("type").toString(),
                 QStringLiteral("label"));
        const QJsonObject enabled = s.value("10_dac").toObject();
        QCOMPARE(enabled.value("type").toString(), QStringLiteral("label"));
        QCOMPARE(enabled.value("value").toString(), QStringLiteral("Off"));
        const QJsonObject mode = s.value("11_mode").toObject();
        QCOMPARE(mode.value("type").toString(), QStringLiteral("label"));
        QCOMPARE(mode.value("value").toString(), QStringLiteral("Harmonic"));
        // Only the shown value becomes text. "data" keeps the raw mode number 0, so code that
        // reads the entry need not parse "Harmonic".
        QCOMPARE(mode.value("data"), QJsonValue(0));
    }

    // A field whose hardware value is unknown is read-only.
    void unavailableFieldIsReadOnly()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QJsonObject m = live("sn:3", A0);
        // This replaces the whole observed object, leaving mode and amplitude known. Those two
        // stay editable with no saved override, so what makes a field editable here is a known
        // hardware value.
        m.insert("observed", QJsonObject{{"dac", QJsonObject{{"mode", 0}, {"amplitudeMv", 100}}}});
        d.acceptSnapshot(snapshotOf({m}));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        const QJsonObject s = tree(d);
        QCOMPARE(s.value("12_ampl").toObject().value("type").toString(), QStringLiteral("double"));
        QCOMPARE(s.value("11_mode").toObject().value("type").toString(), QStringLiteral("combobox"));
        QCOMPARE(s.value("11_mode").toObject().value("data"), QJsonValue(0));
        QVERIFY(!s.contains("10_dac") || s.value("10_dac").toObject().value("type").toString() == "label");
    }

    // The view is told to read again only when what it shows changed, and
    // not after its own edit.
    void notification()
    {
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QVERIFY(store(d, {saved("sn:3", A0, {{"dac", QJsonObject{{"frequencyHz", 1.0}}}})}));
        QJsonObject m = live("sn:3", A0);
        d.acceptSnapshot(snapshotOf({m}));
        // The spy is attached after the setup, so signals from the start, the store and the first
        // snapshot are not counted. takeFirst() below also empties the list, which is why the
        // later counts start again from zero.
        QSignalSpy changed(d.kvr_device(), &kvr::data_model_node::parameter_changed);

        // Choosing a section gives exactly one signal, named after the parameter that was set; a
        // further "trellisModules" signal would make the count 2.
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().first().toString(), QStringLiteral("trellisSection"));
        d.acceptSnapshot(snapshotOf({m}));
        QCOMPARE(changed.count(), 0);

        // Only the descriptor's "observed" changes; the shown text does not.
        QJsonObject obs = m.value("observed").toObject();
        QJsonObject dac = obs.value("dac").toObject();
        // 1.04 is shown as 1.0, equal to the saved 1.0, so the label keeps its text and the view
        // has no reason to read again.
        dac.insert("frequencyHz", 1.04);
        obs.insert("dac", dac);
        m.insert("observed", obs);
        d.acceptSnapshot(snapshotOf({m}));
        QCOMPARE(changed.count(), 0);

        // 2.0 differs from the saved 1.0 at one decimal, so the label gains "(hardware 2.0)". This
        // change is announced once, under the name "trellisModules", and the same snapshot sent
        // again stays silent.
        dac.insert("frequencyHz", 2.0);
        obs.insert("dac", dac);
        m.insert("observed", obs);
        d.acceptSnapshot(snapshotOf({m}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().first().toString(), QStringLiteral("trellisModules"));
        d.acceptSnapshot(snapshotOf({m}));
        QCOMPARE(changed.count(), 0);
    }

    // The Russian catalogue holds the tree's texts: a module section and a
    // network section read with it installed.
    void russianTexts()
    {
        QTranslator translator;
        QVERIFY2(translator.load(QStringLiteral(TRELLIS_QM_FILE)), TRELLIS_QM_FILE);
        // The translator is installed before the device is created, so texts are translated
        // whether they are looked up at construction or when the tree is read.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        Trellis_device d;
        QVERIFY(startedOnce(d, A0));
        QVERIFY(store(d, {saved("sn:3", A0, {{"dac", QJsonObject{{"amplitudeMv", 200}}}})}));
        d.acceptSnapshot(snapshotOf({live("sn:3", A0, "slave")}));
        QJsonObject s = tree(d);
        const QString n = networkKey(d, "sn:3", QString());
        QCOMPARE(s.value("04_cluster_info").toObject().value("label").toString(),
                 QString::fromUtf8("Состояние кластера"));
        QCOMPARE(s.value(memberKey("sn:3", "00_header")).toObject().value("label").toString(),
                 QString::fromUtf8("АЦП, сер. № 3"));
        QCOMPARE(s.value(n + "staticIp").toObject().value("label").toString(),
                 QString::fromUtf8("Статический IPv4-адрес"));
        QCOMPARE(s.value(n + "z_advanced").toObject().value("label").toString(),
                 QString::fromUtf8("Дополнительно"));
        QVERIFY(d.kvr_device()->set_parameter("trellisSection", "dac"));
        QVERIFY(d.kvr_device()->set_parameter("member/sn:3/80_advanced", true));
        s = tree(d);
        const QString p = memberKey("sn:3", QString());
        QCOMPARE(s.value(p + "04_dacResumePolicy").toObject().value("items").toArray().at(1).toString(),
                 QString::fromUtf8("Восстанавливать включённое состояние"));
        QCOMPARE(s.value(p + "81_clear").toObject().value("value").toString(),
                 QString::fromUtf8("Оставить текущие значения ЦАП и TREMO в АЦП"));
        // The note appears because the saved amplitude 200 differs from the hardware value 100.
        // Only the ending is compared, so the translated field name is left open.
        QVERIFY(s.value("12_ampl").toObject().value("label").toString().endsWith(
            QString::fromUtf8(" (в АЦП 100)")));
        QCOMPARE(
            s.value("07_trellisSection").toObject().value("items").toArray().at(1).toObject().value("text"),
            QJsonValue(QString::fromUtf8("Настройки ЦАП")));
        // These messages are not part of the tree read above, so they are looked up directly.
        // translate() returns the English source text when the catalogue has no matching entry, so
        // a changed source string or context name makes the comparison fail.
        QCOMPARE(QCoreApplication::translate("Trellis_device", "Invalid DAC resume policy"),
                 QString::fromUtf8("Недопустимая политика восстановления ЦАП"));
        QCOMPARE(QCoreApplication::translate("Trellis_device", "Network edits are pending"),
                 QString::fromUtf8("Есть неприменённые изменения сети"));
        // Translation is process-wide, and other tests compare English texts. If a check above
        // fails and returns early, the translator's destructor removes it instead.
        QCoreApplication::removeTranslator(&translator);
    }
};

// The macro supplies main() with an application object and runs the slots. The .moc include after
// it is needed because a class with Q_OBJECT is defined in this .cpp rather than in a header.
QTEST_MAIN(tst_trellis_device_settings)
#include "tst_trellis_device_settings.moc"
