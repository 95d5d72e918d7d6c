// The rules over a member snapshot: support, trust, effective values, the
// validation of values objects and the field descriptors.
#include "trellis_module_control.h"
#include "trellis_module_fields.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>
#include <QTranslator>

using namespace trellis;

// The data tables below carry whole snapshots and patches as QJsonObject columns, and addColumn
// and QFETCH work only with types known to the Qt metatype system.
Q_DECLARE_METATYPE(QJsonObject)

class tst_trellis_module_rules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the slot of the same name plus "_data" and runs it once per
    // table row, so the two names have to change together.
    void supported_fields_data();
    void supported_fields();
    void value_types_by_mask();
    void effective_values();
    void merged_takes_only_module_keys();
    void dac_prerequisites_data();
    void dac_prerequisites();
    void validation_data();
    void validation();
    void validation_code_is_optional();
    void descriptor_form();
    void descriptors_by_mask();
    void blocked_value_type();
    void visibility_data();
    void visibility();
    void availability_data();
    void availability();
    void shown_dac_enable_waits_for_consent();
    void translated_texts();
};

namespace {

// Returns a reference, so there is no way to report an unknown path to the caller. qFatal ends the
// whole run instead, which makes a mistyped path in a test impossible to overlook.
const Field& field(const char* path)
{
    const Field* f = findField(QString::fromLatin1(path));
    if (!f)
        qFatal("no field %s", path);
    return *f;
}

// A plausible reading of a unit with both modules, every value in range.
QJsonObject observedValues()
{
    // Many expectations below rest on these numbers. The DAC mode is 0 (harmonic), value type 4 is
    // V_RMS, and both filter pairs are in order: 10 below 1000 for the DAC and 10 below 100 for
    // tremo. Changing one of them can turn the outcome of validation rows that only patch its
    // partner.
    return QJsonObject{
        {"dac", QJsonObject{{"enabled", false},
                            {"stayOnDisconnect", false},
                            {"mode", 0},
                            {"amplitudeMv", 1000},
                            {"frequencyHz", 50},
                            {"highPassHz", 10},
                            {"lowPassHz", 1000}}},
        {"tremo",
         QJsonObject{{"valueType", 4},     {"rangePeak", 1},     {"rangeRms", 2},      {"rangeP2p", 0},
                     {"rangeGap", 3},      {"rangeDis", 1},      {"restoreMode", 0},   {"overTime", 100},
                     {"startPause", 1},    {"highPass", 10},     {"lowPass", 100},     {"relay1Limit", 1},
                     {"relay2Limit", 2},   {"relay3Limit", 3},   {"relay1Default", 0}, {"relay2Default", 1},
                     {"relay3Default", 0}, {"relayOkOutput", 2}, {"filter50", true},   {"medianValue", 5},
                     {"sensitivity", 0.5}, {"tachoLabels", 1}}}};
}

// A member read completely on the present connection, all value types 0..15.
QJsonObject member(quint32 mask = 0xffff)
{
    // The confirmation map is flat and keyed by the full dotted path, such as "dac.mode", while
    // "observed" and "desired" nest the fields under their module.
    QJsonObject confirmedFields;
    for (const Field& f : fields)
        confirmedFields.insert(pathOf(f), true);
    // JSON numbers are doubles, which hold every 32-bit mask exactly, hence the cast.
    // Capabilities, confirmations and readings are separate entries, so a test can spoil one of
    // them and leave the others intact. The desired object holds only the member id, which means
    // that nothing is saved for either module yet.
    return QJsonObject{
        {"memberId", "sn:17"},
        {"capabilities", QJsonObject{{"dac", true}, {"tremo", true}, {"valueMask", double(mask)}}},
        {"capabilitiesCurrent", true},
        {"confirmedFields", confirmedFields},
        {"observed", observedValues()},
        {"desired", QJsonObject{{"memberId", "sn:17"}}},
        {"stale", false},
        {"applyState", "idle"},
        {"requiresEnable", false}};
}

// Works on its own copy of the snapshot, so the caller's member stays as it was and one base can
// serve many rows. The reading itself stays in "observed"; only the confirmation goes.
QJsonObject unconfirmed(QJsonObject m, std::initializer_list<const char*> paths)
{
    // value() hands out a copy of the nested object, so the changed object has to be inserted back
    // or the edit is lost. The helpers below follow the same pattern.
    QJsonObject c = m.value("confirmedFields").toObject();
    for (const char* path : paths)
        c.remove(QLatin1String(path));
    m.insert("confirmedFields", c);
    return m;
}

// Adds saved wishes one top-level key at a time. A module object replaces an earlier one as a
// whole: wishing {"dac": {"mode": 1}} after {"dac": {"amplitudeMv": 5}} leaves only the mode.
QJsonObject withDesired(QJsonObject m, const QJsonObject& values)
{
    QJsonObject desired = m.value("desired").toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        desired.insert(it.key(), it.value());
    m.insert("desired", desired);
    return m;
}

// Changes one reading by its dotted path. The value is not checked here, so a test can plant a
// reading that the mask or the limits would refuse.
QJsonObject withObserved(QJsonObject m, const char* path, const QJsonValue& value)
{
    QJsonObject observed = m.value("observed").toObject();
    insertValue(observed, QLatin1String(path), value);
    m.insert("observed", observed);
    return m;
}

// Takes any JSON value rather than a bool or a number, so that rows can also store a capability of
// the wrong type, for example 1 where true is expected.
QJsonObject withCapability(QJsonObject m, const char* key, const QJsonValue& value)
{
    QJsonObject c = m.value("capabilities").toObject();
    c.insert(QLatin1String(key), value);
    m.insert("capabilities", c);
    return m;
}

// An empty object stands for "no descriptor with this path". A match can't be confused with it,
// because it holds at least its path.
QJsonObject descriptorOf(const QJsonArray& list, const char* path)
{
    for (const QJsonValue& d : list)
        if (d.toObject().value("path").toString() == QLatin1String(path))
            return d.toObject();
    return {};
}

// Text that does not parse, or whose top level is not an object, comes out as an empty object
// without any failure. The literals must therefore be valid JSON, or a row would test the empty
// patch instead.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

void tst_trellis_module_rules::supported_fields_data()
{
    QTest::addColumn<QJsonObject>("snapshot");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");

    // Bit n of the mask stands for value type n. With mask 0 there is no type to choose, yet the
    // value type field itself counts as supported; only the range fields depend on the mask.
    QTest::newRow("value type with mask 0") << member(0) << "tremo.valueType" << true;
    QTest::newRow("other tremo field with mask 0") << member(0) << "tremo.overTime" << true;
    QTest::newRow("peak range with mask 0") << member(0) << "tremo.rangePeak" << false;
    // 0x0008 is bit 3, V_PEAK. It brings in the peak range alone, as the next four rows confirm
    // for the other ranges.
    QTest::newRow("peak range with V_PEAK") << member(0x0008) << "tremo.rangePeak" << true;
    QTest::newRow("rms range with V_PEAK") << member(0x0008) << "tremo.rangeRms" << false;
    QTest::newRow("p2p range with V_PEAK") << member(0x0008) << "tremo.rangeP2p" << false;
    QTest::newRow("gap range with V_PEAK") << member(0x0008) << "tremo.rangeGap" << false;
    QTest::newRow("dis range with V_PEAK") << member(0x0008) << "tremo.rangeDis" << false;
    // One bit of each remaining kind is enough for its range: 0x0400 is bit 10, 0x1000 bit 12,
    // 0x0100 bit 8 and 0x0080 bit 7.
    QTest::newRow("gap range with type 10") << member(0x0400) << "tremo.rangeGap" << true;
    QTest::newRow("dis range with type 12") << member(0x1000) << "tremo.rangeDis" << true;
    QTest::newRow("p2p range with type 8") << member(0x0100) << "tremo.rangeP2p" << true;
    QTest::newRow("rms range with type 7") << member(0x0080) << "tremo.rangeRms" << true;
    // The fraction is cut off, not rounded: 8.9 becomes 8, which is bit 3 and supports the peak
    // range. Rounding to 9 would set bits 0 and 3.
    QTest::newRow("fractional mask") << withCapability(member(), "valueMask", 8.9) << "tremo.rangePeak"
                                     << true;
    QTest::newRow("unit without the DAC") << withCapability(member(), "dac", false) << "dac.mode" << false;
    // A capability must be the JSON value true; the number 1 does not count as a present module.
    QTest::newRow("DAC as a number") << withCapability(member(), "dac", 1) << "dac.mode" << false;
    QTest::newRow("no capabilities") << QJsonObject() << "dac.mode" << false;
    // Each module is judged by its own capability, so a missing DAC takes nothing away from the
    // tremo fields.
    QTest::newRow("tremo present, dac field")
        << withCapability(member(), "dac", false) << "tremo.lowPass" << true;
}

void tst_trellis_module_rules::supported_fields()
{
    QFETCH(QJsonObject, snapshot);
    QFETCH(QString, path);
    QFETCH(bool, expected);

    const Field* f = findField(path);
    // findField returns a pointer that is dereferenced on the next line, so a path without a field
    // has to stop the row here.
    QVERIFY(f);
    QCOMPARE(supported(*f, snapshot), expected);
}

void tst_trellis_module_rules::value_types_by_mask()
{
    const Field& type = field("tremo.valueType");
    QCOMPARE(valueMask(member(0x0008)), 0x0008u);
    // The full mask lies above the range of a signed int, so it must not be read through an int
    // conversion, which would fall back to a default.
    QCOMPARE(valueMask(withCapability(member(), "valueMask", double(0xffffffffu))), 0xffffffffu);
    // A negative number counts as no mask. Converting -1 straight to an unsigned type could set
    // all 32 bits and allow every value type.
    QCOMPARE(valueMask(withCapability(member(), "valueMask", -1)), 0u);
    QCOMPARE(valueMask(QJsonObject()), 0u);

    // With mask 0 no value type is allowed; 13 only with bit 13.
    QVERIFY(!modeValueAllowed(type, 13, member(0)));
    QVERIFY(!modeValueAllowed(type, 0, member(0)));
    // 0x0fff covers bits 0 to 11, so type 13 is refused, while 0x2000 on the next line is exactly
    // bit 13.
    QVERIFY(!modeValueAllowed(type, 13, member(0x0fff)));
    QVERIFY(modeValueAllowed(type, 13, member(0x2000)));
    // Even with all bits set, a type has to be a whole number from 0 to 31. 13.5 must not be cut
    // to 13, and 32 has no bit in a 32-bit mask.
    QVERIFY(!modeValueAllowed(type, 13.5, member(0xffffffffu)));
    QVERIFY(!modeValueAllowed(type, 32, member(0xffffffffu)));
    // The mask governs the value type only, so another field takes 13 with mask 0. A bool field,
    // in contrast, refuses the number 1 on any member.
    QVERIFY(modeValueAllowed(field("tremo.overTime"), 13, member(0)));
    QVERIFY(!modeValueAllowed(field("dac.enabled"), 1, member()));

    // Each set bit gives one choice whose "data" is the bit number, not the position in the list:
    // bit 3 alone gives data 3 at index 0.
    QCOMPARE(fieldItems(type, 0x0008), (QJsonArray{QJsonObject{{"text", "V_PEAK"}, {"data", 3}}}));
    const QJsonArray all = fieldItems(type, 0xffffffffu);
    QCOMPARE(all.size(), 32);
    QCOMPARE(all.at(9).toObject().value("text").toString(), QStringLiteral("STAT_DIS+24"));
    QCOMPARE(all.at(14).toObject().value("text").toString(), QStringLiteral("TACHO-24"));
    // Types without a name of their own get "Mode" and their number, so a set bit is not dropped
    // from the choices.
    QCOMPARE(all.at(15).toObject(), (QJsonObject{{"text", "Mode 15"}, {"data", 15}}));
    // 0x80000001 has the lowest and the highest bit set. The two choices keep their numbers 0 and
    // 31 although they are neighbours in the list, and bit 31 is not lost to a signed shift.
    QCOMPARE(fieldItems(type, 0x80000001u), (QJsonArray{QJsonObject{{"text", "A_PEAK"}, {"data", 0}},
                                                        QJsonObject{{"text", "Mode 31"}, {"data", 31}}}));
    // Choices of the other fields are fixed and do not follow the mask: all five are there with
    // mask 0.
    QCOMPARE(fieldItems(field("tremo.rangeP2p"), 0).size(), 5);
    QCOMPARE(fieldItems(field("tremo.rangeP2p"), 0).last().toObject(),
             (QJsonObject{{"text", "282"}, {"data", 4}}));
    QCOMPARE(
        fieldItems(field("tremo.relay2Default"), 0),
        (QJsonArray{QJsonObject{{"text", "NO"}, {"data", 0}}, QJsonObject{{"text", "NC"}, {"data", 1}}}));
    // A plain number field has no choices, whatever the mask.
    QVERIFY(fieldItems(field("tremo.overTime"), 0xffff).isEmpty());
}

void tst_trellis_module_rules::effective_values()
{
    // 0x0018 is bits 3 and 4. The reading 4 is therefore allowed and the wish 2 is not; DAC mode 7
    // lies outside 0 to 1. Neither bit is a p2p type, so the wish for rangeP2p has no supported
    // field to apply to.
    QJsonObject m = withDesired(member(0x0018), json(R"({"dac": {"amplitudeMv": 2000, "mode": 7},
                                                         "tremo": {"valueType": 2, "rangeP2p": 3}})"));
    m = unconfirmed(m, {"tremo.overTime"});
    const QJsonObject effective = usableEffective(m);
    // An allowed wish wins; a wish that is not allowed falls back to the reading.
    QCOMPARE(nestedValue(effective, "dac.amplitudeMv"), QJsonValue(2000));
    // The refused wish 7 gives way to the reading 0 instead of removing the field. The same
    // happens to the value type, where wish 2 gives way to reading 4.
    QCOMPARE(nestedValue(effective, "dac.mode"), QJsonValue(0));
    QCOMPARE(nestedValue(effective, "tremo.valueType"), QJsonValue(4));
    // Unsupported (no p2p type in the mask) and unconfirmed fields are left out.
    QVERIFY(nestedValue(effective, "tremo.rangeP2p").isUndefined());
    QVERIFY(nestedValue(effective, "tremo.overTime").isUndefined());
    // Bit 3 makes the peak range supported, so its reading comes through although the present
    // value type is 4.
    QCOMPARE(nestedValue(effective, "tremo.rangePeak"), QJsonValue(1));

    // A reading outside the mask is no effective value either.
    const QJsonObject outside = usableEffective(withObserved(member(0x0008), "tremo.valueType", 17));
    QVERIFY(nestedValue(outside, "tremo.valueType").isUndefined());
    // A member that is not current has no effective values.
    QJsonObject old = member();
    // Readings and confirmations are still complete here; the one flag alone empties the result.
    old.insert("capabilitiesCurrent", false);
    QCOMPARE(usableEffective(old), QJsonObject());
}

void tst_trellis_module_rules::merged_takes_only_module_keys()
{
    // A patch can't change the member id: keys other than the two modules and the resume policy
    // are not taken from it.
    QCOMPARE(merged(json(R"({"dac": {"mode": 0}})"), json(R"({"dac": {"mode": 1}, "memberId": "x"})")),
             json(R"({"dac": {"mode": 1}})"));
    // Merging goes field by field inside a module. The patch leaves the base's DAC object
    // untouched, puts an object where the base had the number 3, adds the policy and loses
    // "network". The base's own member id stays.
    QCOMPARE(merged(json(R"({"memberId": "sn:1", "dac": {"mode": 0, "amplitudeMv": 5}, "tremo": 3})"),
                    json(R"({"tremo": {"overTime": 2}, "dacResumePolicy": "restore", "network": {}})")),
             json(R"({"memberId": "sn:1", "dac": {"mode": 0, "amplitudeMv": 5}, "tremo": {"overTime": 2},
                      "dacResumePolicy": "restore"})"));
    // An empty module object is not added.
    QCOMPARE(merged(QJsonObject(), json(R"({"dac": {}})")), QJsonObject());
    // An empty module object changes nothing at all, not even a base value that is not an object.
    QCOMPARE(merged(json(R"({"dac": 5})"), json(R"({"dac": {}})")), json(R"({"dac": 5})"));
}

void tst_trellis_module_rules::dac_prerequisites_data()
{
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<QStringList>("expected");

    // The lists are compared with their order, so the common fields come first and those of the
    // mode after them.
    const QStringList base{"dac.enabled", "dac.mode", "dac.amplitudeMv", "dac.stayOnDisconnect"};
    // A missing mode must not be read as 0, because 0 is harmonic and would add the frequency. The
    // text "1" further down is likewise no mode and must not count as noise.
    QTest::newRow("no mode") << QJsonObject() << base;
    QTest::newRow("harmonic") << json(R"({"dac": {"mode": 0}})") << (base + QStringList{"dac.frequencyHz"});
    QTest::newRow("noise") << json(R"({"dac": {"mode": 1}})")
                           << (base + QStringList{"dac.highPassHz", "dac.lowPassHz"});
    QTest::newRow("unknown mode") << json(R"({"dac": {"mode": 2}})") << base;
    QTest::newRow("mode as text") << json(R"({"dac": {"mode": "1"}})") << base;
}

void tst_trellis_module_rules::dac_prerequisites()
{
    QFETCH(QJsonObject, values);
    QFETCH(QStringList, expected);
    QCOMPARE(dacEnablePrerequisites(values), expected);
}

// Each row gives a patch, the member it is meant for, whether the check is strict, and the
// expected error code; an empty code means the patch is valid. Strict rows judge the patch against
// the member. Plain rows look at the patch alone and mostly pass an empty member.
void tst_trellis_module_rules::validation_data()
{
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<QJsonObject>("snapshot");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("code");

    const QJsonObject none;
    const QJsonObject full = member();
    const QJsonObject noTremo = withCapability(full, "tremo", false);
    const QJsonObject noDac = withCapability(full, "dac", false);
    QJsonObject notCurrent = full;
    notCurrent.insert("capabilitiesCurrent", false);

    // Top-level keys.
    QTest::newRow("empty patch") << QJsonObject() << full << true << "";
    QTest::newRow("policy manual") << json(R"({"dacResumePolicy": "manual"})") << none << false << "";
    QTest::newRow("policy restore") << json(R"({"dacResumePolicy": "restore"})") << full << true << "";
    QTest::newRow("policy auto") << json(R"({"dacResumePolicy": "auto"})") << none << false
                                 << "INVALID_VALUE";
    QTest::newRow("policy as a number")
        << json(R"({"dacResumePolicy": 1})") << none << false << "INVALID_VALUE";
    // The resume policy belongs to the DAC, so in a strict check it needs that module like a DAC
    // field does.
    QTest::newRow("policy without DAC")
        << json(R"({"dacResumePolicy": "manual"})") << noDac << true << "UNSUPPORTED_MODULE";
    // The capabilities still list the DAC, but they do not count while they are not current.
    QTest::newRow("policy, not current")
        << json(R"({"dacResumePolicy": "manual"})") << notCurrent << true << "UNSUPPORTED_MODULE";
    QTest::newRow("network key") << json(R"({"network": {}})") << none << false << "UNSUPPORTED_FIELD";
    QTest::newRow("network key, strict") << json(R"({"network": {}})") << full << true << "UNSUPPORTED_FIELD";
    QTest::newRow("dac not an object") << json(R"({"dac": 1})") << none << false << "INVALID_VALUE";
    // The member has no DAC, yet the answer is INVALID_VALUE: the shape of the module object is
    // judged before the support of the module.
    QTest::newRow("dac not an object, strict") << json(R"({"dac": 1})") << noDac << true << "INVALID_VALUE";
    // Keys are judged in sorted order: "dac" before "dacResumePolicy" and "tremo".
    QTest::newRow("first failure in key order")
        << json(R"({"tremo": 1, "dacResumePolicy": "x", "dac": {"x": 1}})") << none << false
        << "UNSUPPORTED_FIELD";

    // Module objects.
    QTest::newRow("tremo without the module")
        << json(R"({"tremo": {"overTime": 10}})") << noTremo << true << "UNSUPPORTED_MODULE";
    // The same patch passes the plain check, which does not ask whether the module is there.
    QTest::newRow("tremo without the module, plain")
        << json(R"({"tremo": {"overTime": 10}})") << none << false << "";
    QTest::newRow("dac, not current")
        << json(R"({"dac": {"mode": 1}})") << notCurrent << true << "UNSUPPORTED_MODULE";
    QTest::newRow("unknown field") << json(R"({"dac": {"volume": 1}})") << none << false
                                   << "UNSUPPORTED_FIELD";
    // overTime exists, but only under tremo. A field is looked up by module and name together.
    QTest::newRow("field of the other module")
        << json(R"({"dac": {"overTime": 1}})") << none << false << "UNSUPPORTED_FIELD";
    // The module is present, so the code names the field: 0x0008 holds V_PEAK only, and the gap
    // range has no type to serve.
    QTest::newRow("range outside the mask")
        << json(R"({"tremo": {"rangeGap": 1}})") << member(0x0008) << true << "UNSUPPORTED_FIELD";
    QTest::newRow("range outside the mask, plain")
        << json(R"({"tremo": {"rangeGap": 1}})") << none << false << "";
    QTest::newRow("value out of range")
        << json(R"({"dac": {"mode": 2}})") << none << false << "INVALID_VALUE";
    QTest::newRow("number for a bool")
        << json(R"({"dac": {"enabled": 1}})") << none << false << "INVALID_VALUE";
    QTest::newRow("string for a number")
        << json(R"({"tremo": {"medianValue": "5"}})") << none << false << "INVALID_VALUE";
    // The value type field itself is supported with any mask, so a number outside the mask is a
    // wrong value and not an unsupported field. 0x0fff ends at bit 11.
    QTest::newRow("value type outside the mask")
        << json(R"({"tremo": {"valueType": 13}})") << member(0x0fff) << true << "INVALID_VALUE";
    QTest::newRow("value type outside the mask, plain")
        << json(R"({"tremo": {"valueType": 13}})") << none << false << "";
    QTest::newRow("value type in the mask")
        << json(R"({"tremo": {"valueType": 13}})") << member(0x2000) << true << "";
    // The field is supported and the value allowed, but the field was not confirmed, which has a
    // code of its own.
    QTest::newRow("field not read") << json(R"({"dac": {"mode": 1}})") << unconfirmed(full, {"dac.mode"})
                                    << true << "NOT_CONFIRMED";
    QTest::newRow("scaled value") << json(R"({"dac": {"frequencyHz": 12.34}})") << full << true << "";

    // Switching the DAC on.
    QTest::newRow("enable") << json(R"({"dac": {"enabled": true}})") << full << true << "";
    // The patch does not mention the amplitude. Switching on still needs every field listed by
    // dacEnablePrerequisites, so a missing confirmation of one of them refuses the whole patch.
    QTest::newRow("enable, amplitude not read")
        << json(R"({"dac": {"enabled": true}})") << unconfirmed(full, {"dac.amplitudeMv"}) << true
        << "NOT_CONFIRMED";
    QTest::newRow("enable, amplitude not read, plain")
        << json(R"({"dac": {"enabled": true}})") << none << false << "";
    // Switching off must stay possible with anything unread, so the prerequisites apply only to
    // "enabled": true.
    QTest::newRow("disable, amplitude not read")
        << json(R"({"dac": {"enabled": false}})") << unconfirmed(full, {"dac.amplitudeMv"}) << true << "";
    // The mode in the patch decides what has to be known. Harmonic leaves the filters out, so an
    // unread high pass does not matter; the next row asks for noise and is refused for the same
    // gap.
    QTest::newRow("enable harmonic, noise filters not read")
        << json(R"({"dac": {"enabled": true, "mode": 0}})") << unconfirmed(full, {"dac.highPassHz"}) << true
        << "";
    QTest::newRow("enable noise, noise filters not read")
        << json(R"({"dac": {"enabled": true, "mode": 1}})") << unconfirmed(full, {"dac.highPassHz"}) << true
        << "NOT_CONFIRMED";
    QTest::newRow("enable noise, frequency not read") << json(R"({"dac": {"enabled": true, "mode": 1}})")
                                                      << unconfirmed(full, {"dac.frequencyHz"}) << true << "";
    // The mode is read as 0, so the high pass is not needed for harmonic output. The refusal comes
    // from the saved wish: a wish for an unconfirmed field blocks switching on in either mode.
    QTest::newRow("enable harmonic, saved wish for a field not read")
        << json(R"({"dac": {"enabled": true}})")
        << withDesired(unconfirmed(full, {"dac.highPassHz"}), json(R"({"dac": {"highPassHz": 20}})")) << true
        << "NOT_CONFIRMED";
    // The reading 0 would be a usable mode, but the saved 5 is not allowed, and switching on does
    // not quietly fall back to the reading.
    QTest::newRow("enable, saved wish not allowed")
        << json(R"({"dac": {"enabled": true}})") << withDesired(full, json(R"({"dac": {"mode": 5}})")) << true
        << "NOT_CONFIRMED";
    // The patch is laid over the saved wishes before they are judged, so mode 1 hides the saved 5.
    // Noise then needs the two filters, which are read as 10 and 1000.
    QTest::newRow("enable, patch overrides the saved wish")
        << json(R"({"dac": {"enabled": true, "mode": 1}})")
        << withDesired(full, json(R"({"dac": {"mode": 5}})")) << true << "";

    // Filter pairs, only when the values touch them.
    QTest::newRow("high pass above the low pass")
        << json(R"({"tremo": {"highPass": 500}})") << full << true << "INVALID_VALUE";
    // The partner comes from the member: 50 is compared with the low pass reading of 100. The row
    // before it fails because 500 is above that 100.
    QTest::newRow("high pass below the low pass")
        << json(R"({"tremo": {"highPass": 50}})") << full << true << "";
    QTest::newRow("equal pair") << json(R"({"tremo": {"highPass": 100}})") << full << true << "";
    // The member already reads 500 over 100, but the patch touches neither filter. Such a state
    // must not block unrelated changes.
    QTest::newRow("untouched inverted pair")
        << json(R"({"tremo": {"overTime": 10}})") << withObserved(full, "tremo.highPass", 500) << true << "";
    QTest::newRow("low pass below the high pass")
        << json(R"({"dac": {"lowPassHz": 5}})") << full << true << "INVALID_VALUE";
    // 50 would be fine against the reading of 10. The saved wish of 60 takes the place of that
    // reading and makes the pair inverted.
    QTest::newRow("low pass below a saved high pass")
        << json(R"({"dac": {"lowPassHz": 50}})") << withDesired(full, json(R"({"dac": {"highPassHz": 60}})"))
        << true << "INVALID_VALUE";
    // The low pass reading of 100 is still in the snapshot but unconfirmed, so there is nothing to
    // compare 500 with and the pair rule does not apply.
    QTest::newRow("pair against an unread partner")
        << json(R"({"tremo": {"highPass": 500}})") << unconfirmed(full, {"tremo.lowPass"}) << true << "";
    QTest::newRow("inverted pair, plain")
        << json(R"({"tremo": {"highPass": 500, "lowPass": 100}})") << none << false << "INVALID_VALUE";
    // Without a member only the patch can supply the partner, so half a pair can't be judged and
    // passes.
    QTest::newRow("half a pair, plain") << json(R"({"tremo": {"highPass": 500}})") << none << false << "";
    // The difference is a fraction: rounding 9.9 to 10 would make the pair equal and let it pass.
    QTest::newRow("noise pair, plain")
        << json(R"({"dac": {"highPassHz": 10, "lowPassHz": 9.9}})") << none << false << "INVALID_VALUE";
}

void tst_trellis_module_rules::validation()
{
    QFETCH(QJsonObject, values);
    QFETCH(QJsonObject, snapshot);
    QFETCH(bool, strict);
    QFETCH(QString, code);

    // The preset text shows that the function writes the code on success too. If it left the
    // variable alone for a valid patch, "stale" would differ from the expected empty code.
    QString result = QStringLiteral("stale");
    QCOMPARE(validateValues(values, snapshot, strict, &result), code.isEmpty());
    QCOMPARE(result, code);
}

void tst_trellis_module_rules::validation_code_is_optional()
{
    // Covers both ways out, one refusal and one success, since each of them could write through
    // the null pointer.
    QVERIFY(!validateValues(json(R"({"dac": 1})"), QJsonObject(), false, nullptr));
    QVERIFY(validateValues(json(R"({"dac": {"mode": 1}})"), QJsonObject(), false, nullptr));
}

void tst_trellis_module_rules::descriptor_form()
{
    const QJsonObject m = withDesired(member(), json(R"({"dac": {"amplitudeMv": 2000}})"));
    const QJsonArray list = Trellis_module_control::descriptors(m);
    // Every field but the four range fields outside the present value type
    // still has a descriptor; hidden ones are marked, not left out.
    QCOMPARE(list.size(), fieldCount);
    // The descriptors come in the order of the field table, so the index alone pairs them.
    for (int i = 0; i < fieldCount; ++i)
        QCOMPARE(list.at(i).toObject().value("path").toString(), pathOf(fields[size_t(i)]));

    // The whole object is compared, so an additional or a missing key fails as well. The wish of
    // 2000 is shown as "value", while "observed" keeps the reading of 1000.
    QCOMPARE(descriptorOf(list, "dac.amplitudeMv"),
             json(R"({"path": "dac.amplitudeMv", "type": "double", "label": "Amplitude", "units": "mV",
                      "register": 403, "wireType": "int32-le", "constraintSource": "software-policy",
                      "min": 0, "max": 5000, "prec": 0, "items": [], "managed": true, "observedValid": true,
                      "visible": true, "readable": true, "writable": true, "available": true,
                      "value": 2000, "observed": 1000, "desired": 2000})"));
    // Nothing is saved for the mode, so "managed" is false and there is no "desired" key. A
    // combobox also carries "data", the number of its current choice.
    QCOMPARE(descriptorOf(list, "dac.mode"),
             json(R"({"path": "dac.mode", "type": "combobox", "label": "DAC mode", "units": "",
                      "register": 402, "wireType": "uint8", "constraintSource": "software-policy",
                      "min": 0, "max": 1, "prec": 0,
                      "items": [{"text": "Harmonic", "data": 0}, {"text": "Noise", "data": 1}],
                      "managed": false, "observedValid": true, "visible": true, "readable": true,
                      "writable": true, "available": true, "value": 0, "observed": 0, "data": 0})"));
    const QJsonObject filter = descriptorOf(list, "tremo.filter50");
    QCOMPARE(filter.value("type").toString(), QStringLiteral("checkbox"));
    QCOMPARE(filter.value("wireType").toString(), QStringLiteral("uint8"));
    QVERIFY(!filter.contains("data"));
    const QJsonObject sensitivity = descriptorOf(list, "tremo.sensitivity");
    QCOMPARE(sensitivity.value("wireType").toString(), QStringLiteral("float32-le"));
    QCOMPARE(sensitivity.value("prec").toInt(), 6);
    QCOMPARE(descriptorOf(list, "tremo.overTime").value("wireType").toString(), QStringLiteral("uint16-le"));

    // Unconfirmed and unsupported fields get none.
    QJsonObject partial = unconfirmed(withCapability(member(), "dac", false), {"tremo.overTime"});
    const QJsonArray fewer = Trellis_module_control::descriptors(partial);
    // The seven DAC fields go with their module, and the unconfirmed overTime is one more.
    QCOMPARE(fewer.size(), fieldCount - 7 - 1);
    QVERIFY(descriptorOf(fewer, "tremo.overTime").isEmpty());
    QVERIFY(descriptorOf(fewer, "dac.mode").isEmpty());
    QCOMPARE(Trellis_module_control::descriptors(QJsonObject()), QJsonArray());
}

void tst_trellis_module_rules::descriptors_by_mask()
{
    // Mask 0: the value type is supported but gets no descriptor, and no range field is supported.
    const QJsonArray none = Trellis_module_control::descriptors(member(0));
    QVERIFY(descriptorOf(none, "tremo.valueType").isEmpty());
    for (const char* range :
         {"tremo.rangePeak", "tremo.rangeRms", "tremo.rangeP2p", "tremo.rangeGap", "tremo.rangeDis"})
        QVERIFY2(descriptorOf(none, range).isEmpty(), range);
    // Six are missing: the value type and the five ranges.
    QCOMPARE(none.size(), fieldCount - 6);

    // Only V_PEAK: one choice, the peak range alone.
    QJsonObject m = withObserved(member(0x0008), "tremo.valueType", 3);
    const QJsonArray one = Trellis_module_control::descriptors(m);
    const QJsonObject type = descriptorOf(one, "tremo.valueType");
    QCOMPARE(type.value("type").toString(), QStringLiteral("combobox"));
    QCOMPARE(type.value("items").toArray(), (QJsonArray{QJsonObject{{"text", "V_PEAK"}, {"data", 3}}}));
    QCOMPARE(type.value("value"), QJsonValue(3));
    QVERIFY(!descriptorOf(one, "tremo.rangePeak").isEmpty());
    QVERIFY(descriptorOf(one, "tremo.rangeRms").isEmpty());
    // V_PEAK keeps the value type and the peak range; the other four ranges are gone.
    QCOMPARE(one.size(), fieldCount - 4);
}

void tst_trellis_module_rules::blocked_value_type()
{
    // The unit reports type 17 while its mask allows only 3, and no wish is saved. The descriptor
    // must show this state without offering it for editing.
    const QJsonObject m = withObserved(member(0x0008), "tremo.valueType", 17);
    const QJsonObject d = descriptorOf(Trellis_module_control::descriptors(m), "tremo.valueType");
    QCOMPARE(d.value("type").toString(), QStringLiteral("label"));
    QCOMPARE(d.value("writable"), QJsonValue(false));
    QCOMPARE(d.value("available"), QJsonValue(false));
    // The reading counts as valid because it is present and confirmed, even though its type is
    // outside the mask. The raw 17 also stays in "observed" and "data".
    QCOMPARE(d.value("observedValid"), QJsonValue(true));
    QCOMPARE(d.value("value").toString(), QStringLiteral("Unsupported observed mode (17)"));
    QCOMPARE(d.value("observed"), QJsonValue(17));
    QCOMPARE(d.value("data"), QJsonValue(17));
    QCOMPARE(d.value("items").toArray().size(), 1);

    // A saved wish inside the mask is what the unit will run with: not blocked.
    const QJsonObject wished = withDesired(m, json(R"({"tremo": {"valueType": 3}})"));
    const QJsonObject w = descriptorOf(Trellis_module_control::descriptors(wished), "tremo.valueType");
    QCOMPARE(w.value("type").toString(), QStringLiteral("combobox"));
    QCOMPARE(w.value("value"), QJsonValue(3));
    // The wish changes the value shown but not the reading, so the refused 17 can still be seen
    // next to the chosen 3.
    QCOMPARE(w.value("observed"), QJsonValue(17));
    QCOMPARE(w.value("managed"), QJsonValue(true));
}

void tst_trellis_module_rules::visibility_data()
{
    QTest::addColumn<int>("dacMode");
    QTest::addColumn<int>("valueType");
    QTest::addColumn<QStringList>("hidden");

    // Fields hidden with harmonic output. With noise it is the frequency that is hidden instead.
    const QStringList noise{"dac.highPassHz", "dac.lowPassHz"};
    // Each value type shows one range field of its kind: type 4, V_RMS, leaves only rangeRms
    // visible, so the other four are expected in the hidden list.
    QTest::newRow("harmonic, V_RMS") << 0 << 4
                                     << (noise + QStringList{"tremo.rangePeak", "tremo.rangeP2p",
                                                             "tremo.rangeGap", "tremo.rangeDis"});
    QTest::newRow("noise, A_PEAK") << 1 << 0
                                   << QStringList{"dac.frequencyHz", "tremo.rangeRms", "tremo.rangeP2p",
                                                  "tremo.rangeGap", "tremo.rangeDis"};
    QTest::newRow("harmonic, S_P2P") << 0 << 8
                                     << (noise + QStringList{"tremo.rangePeak", "tremo.rangeRms",
                                                             "tremo.rangeGap", "tremo.rangeDis"});
    QTest::newRow("harmonic, STAT_DIS-24")
        << 0 << 10
        << (noise + QStringList{"tremo.rangePeak", "tremo.rangeRms", "tremo.rangeP2p", "tremo.rangeDis"});
    QTest::newRow("harmonic, R_VIB+24")
        << 0 << 11
        << (noise + QStringList{"tremo.rangePeak", "tremo.rangeRms", "tremo.rangeP2p", "tremo.rangeGap"});
    // A tacho type has no range of its own, so all five are hidden.
    QTest::newRow("harmonic, TACHO+24")
        << 0 << 13
        << (noise + QStringList{"tremo.rangePeak", "tremo.rangeRms", "tremo.rangeP2p", "tremo.rangeGap",
                                "tremo.rangeDis"});
}

void tst_trellis_module_rules::visibility()
{
    QFETCH(int, dacMode);
    QFETCH(int, valueType);
    QFETCH(QStringList, hidden);

    // The wishes decide the mode, over the reading.
    const QJsonObject m =
        withDesired(member(), QJsonObject{{"dac", QJsonObject{{"mode", dacMode}}},
                                          {"tremo", QJsonObject{{"valueType", valueType}}}});
    const QJsonArray list = Trellis_module_control::descriptors(m);
    // The default mask supports all ranges, so hidden fields must still be in the list and differ
    // only in "visible".
    QCOMPARE(list.size(), fieldCount);
    QStringList found;
    for (const QJsonValue& d : list)
        if (!d.toObject().value("visible").toBool())
            found.append(d.toObject().value("path").toString());
    // Only the set of hidden fields matters here, so both lists are sorted. QFETCH gave a local
    // copy, which may be changed freely.
    found.sort();
    hidden.sort();
    QCOMPARE(found, hidden);
}

void tst_trellis_module_rules::availability_data()
{
    QTest::addColumn<QJsonObject>("snapshot");
    QTest::addColumn<bool>("managed");
    QTest::addColumn<bool>("observedValid");
    QTest::addColumn<bool>("available");

    // All rows look at tremo.overTime: it reads 100, and 200 is saved in the members built from
    // this one.
    const QJsonObject wished = withDesired(member(), json(R"({"tremo": {"overTime": 200}})"));
    QJsonObject stale = wished;
    stale.insert("stale", true);
    QJsonObject reading = wished;
    reading.insert("applyState", "reading");
    QJsonObject applying = wished;
    applying.insert("applyState", "applying");
    // Without the key the member counts as not stale, so the field stays available.
    QJsonObject noStaleKey = member();
    noStaleKey.remove("stale");
    // Takes the reading away but leaves the confirmation flag, a state that the other helpers do
    // not produce.
    QJsonObject unread = member();
    QJsonObject observed = unread.value("observed").toObject();
    QJsonObject tremo = observed.value("tremo").toObject();
    tremo.remove("overTime");
    observed.insert("tremo", tremo);
    unread.insert("observed", observed);

    QTest::newRow("read and saved") << wished << true << true << true;
    QTest::newRow("read, nothing saved") << member() << false << true << true;
    QTest::newRow("stale") << stale << true << true << false;
    // Only a running read makes the field unavailable; the next row shows that applying does not.
    QTest::newRow("reading") << reading << true << true << false;
    QTest::newRow("applying") << applying << true << true << true;
    QTest::newRow("no stale key") << noStaleKey << false << true << true;
    QTest::newRow("confirmed without a reading") << unread << false << false << false;
}

void tst_trellis_module_rules::availability()
{
    QFETCH(QJsonObject, snapshot);
    QFETCH(bool, managed);
    QFETCH(bool, observedValid);
    QFETCH(bool, available);

    const QJsonObject d = descriptorOf(Trellis_module_control::descriptors(snapshot), "tremo.overTime");
    // Confirmation decides whether a descriptor exists. The row without a reading must get one
    // too, marked as not available.
    QVERIFY(!d.isEmpty());
    QCOMPARE(d.value("managed").toBool(), managed);
    QCOMPARE(d.value("observedValid").toBool(), observedValid);
    QCOMPARE(d.value("available").toBool(), available);
    // The optional keys follow the flags: "observed" is there only with a valid reading and
    // "desired" only with a saved wish.
    QCOMPARE(d.contains("observed"), observedValid);
    QCOMPARE(d.contains("desired"), managed);
}

void tst_trellis_module_rules::shown_dac_enable_waits_for_consent()
{
    QJsonObject m = withDesired(member(), json(R"({"dac": {"enabled": true}})"));
    QCOMPARE(descriptorOf(Trellis_module_control::descriptors(m), "dac.enabled").value("value"),
             QJsonValue(true));
    // While the DAC waits to be enabled again, it must not be shown as on. Only the displayed
    // value turns false; the saved wish stays true and can still be told apart.
    m.insert("requiresEnable", true);
    const QJsonObject d = descriptorOf(Trellis_module_control::descriptors(m), "dac.enabled");
    QCOMPARE(d.value("value"), QJsonValue(false));
    QCOMPARE(d.value("desired"), QJsonValue(true));
    QCOMPARE(d.value("type").toString(), QStringLiteral("checkbox"));
}

void tst_trellis_module_rules::translated_texts()
{
    QTranslator translator;
    // The macro has to expand to a quoted string literal, because QStringLiteral accepts nothing
    // else.
    QVERIFY2(translator.load(QStringLiteral(TRELLIS_QM_FILE)), TRELLIS_QM_FILE);
    QVERIFY(QCoreApplication::installTranslator(&translator));

    // Every label and every translated choice has a Russian text.
    const QJsonArray list = Trellis_module_control::descriptors(member(0xffffffffu));
    QCOMPARE(list.size(), fieldCount);
    const QSet<QString> untranslated{"NO", "NC"};
    for (const QJsonValue& value : list) {
        const QJsonObject d = value.toObject();
        const QString path = d.value("path").toString();
        const Field* f = findField(path);
        QVERIFY(f);
        // The label in the field table is the source text. Getting it back unchanged means that no
        // translation was found.
        QVERIFY2(d.value("label").toString() != QLatin1String(f->label), qPrintable(path));
        // The choices of these fields are numbers or type names that stay as they are. The generic
        // "Mode n" text is the exception and is checked after the loop.
        if (path.startsWith("tremo.range") || path == QLatin1String("tremo.valueType"))
            continue;
        for (const QJsonValue& item : d.value("items").toArray()) {
            const QString text = item.toObject().value("text").toString();
            // One Cyrillic letter is enough to count as translated. The relay contacts NO and NC
            // keep their Latin form.
            QVERIFY2(untranslated.contains(text) || text.contains(QRegularExpression("[А-я]")),
                     qPrintable(path + ": " + text));
        }
    }
    QCOMPARE(descriptorOf(list, "tremo.relayOkOutput").value("label").toString(),
             QString::fromUtf8("Выход «Норма»"));
    const QJsonArray types = descriptorOf(list, "tremo.valueType").value("items").toArray();
    QCOMPARE(types.at(0).toObject().value("text").toString(), QStringLiteral("A_PEAK"));
    // With every bit set, the index in the list equals the type number, so index 17 is the choice
    // for type 17.
    QCOMPARE(types.at(17).toObject().value("text").toString(), QString::fromUtf8("Режим 17"));
    // Type 20 lies outside the mask and no wish is saved, which brings up the message for a
    // blocked type. The number has to survive translation.
    const QJsonObject blocked =
        descriptorOf(Trellis_module_control::descriptors(withObserved(member(0x0008), "tremo.valueType", 20)),
                     "tremo.valueType");
    QCOMPARE(blocked.value("value").toString(), QString::fromUtf8("Неподдерживаемый прочитанный режим (20)"));
    // Other tests compare the English source texts, so the translator must not stay installed
    // after this one.
    QCoreApplication::removeTranslator(&translator);
}

// The macro supplies main() with the application object that installTranslator needs. The class
// with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included after it.
QTEST_MAIN(tst_trellis_module_rules)
#include "tst_trellis_module_rules.moc"
