/*
 * Reads and writes the settings of an ADC's DAC and tremo modules, one register request at a time,
 * and keeps what the unit reports (observed) apart from what the project wants (desired). The
 * functions in namespace trellis work from the fields table and a JSON snapshot: they convert
 * register bytes, check values and describe the fields for an editor. In the controller,
 * initialize reads the modules and then beginApply plans the writes; configure and clearOverrides
 * change desired later. Requests leave through sendNext and come back through completeRequest,
 * which calls sendNext again until the queue is empty.
 */
#include "trellis_module_control.h"

#include "trellis_module_fields.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace trellis {

namespace {

// Has to equal the first argument of the QT_TRANSLATE_NOOP marks below. Qt looks a text up under
// its context, and with a different one the source text would be shown untranslated.
constexpr const char* context = "Trellis_module_control";

// Translates at the time of the call, so the constant tables can hold plain literals and still
// follow the translator installed when a text is shown.
QString translated(const char* text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

// clang-format off
const std::array<Field, fieldCount> fields{{
    {"dac", "enabled", 405, WireType::Bool, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Enable DAC"), ""},
    {"dac", "stayOnDisconnect", 406, WireType::Bool, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Stay on while disconnected"), ""},
    {"dac", "mode", 402, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "DAC mode"), ""},
    {"dac", "amplitudeMv", 403, WireType::Int32Scaled, 0, 5000, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Amplitude"), "mV"},
    {"dac", "frequencyHz", 404, WireType::Int32Scaled, 0.1, 100000, 10, 1, QT_TRANSLATE_NOOP("Trellis_module_control", "Frequency"), "Hz"},
    {"dac", "highPassHz", 400, WireType::Int32Scaled, 0.1, 100000, 10, 1, QT_TRANSLATE_NOOP("Trellis_module_control", "Noise high pass"), "Hz"},
    {"dac", "lowPassHz", 401, WireType::Int32Scaled, 0.1, 100000, 10, 1, QT_TRANSLATE_NOOP("Trellis_module_control", "Noise low pass"), "Hz"},
    {"tremo", "valueType", 502, WireType::UInt8, 0, 31, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Tremo mode"), ""},
    {"tremo", "rangePeak", 518, WireType::UInt8, 0, 6, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Peak range"), ""},
    {"tremo", "rangeRms", 519, WireType::UInt8, 0, 6, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "RMS range"), ""},
    {"tremo", "rangeP2p", 520, WireType::UInt8, 0, 4, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Peak-to-peak range"), ""},
    {"tremo", "rangeGap", 521, WireType::UInt8, 0, 6, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Gap range"), ""},
    {"tremo", "rangeDis", 522, WireType::UInt8, 0, 5, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Displacement range"), ""},
    {"tremo", "restoreMode", 503, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Restore mode"), ""},
    {"tremo", "overTime", 515, WireType::UInt16, 0, 5000, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Over time"), ""},
    {"tremo", "startPause", 516, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Start pause"), ""},
    {"tremo", "highPass", 504, WireType::Float32, 0, 10000, 1, 1, QT_TRANSLATE_NOOP("Trellis_module_control", "High pass"), "Hz"},
    {"tremo", "lowPass", 505, WireType::Float32, 0, 10000, 1, 1, QT_TRANSLATE_NOOP("Trellis_module_control", "Low pass"), "Hz"},
    {"tremo", "relay1Limit", 506, WireType::Float32, 0, 10000, 1, 2, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 1 limit"), ""},
    {"tremo", "relay2Limit", 507, WireType::Float32, 0, 10000, 1, 2, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 2 limit"), ""},
    {"tremo", "relay3Limit", 508, WireType::Float32, 0, 10000, 1, 2, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 3 limit"), ""},
    {"tremo", "relay1Default", 510, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 1 default"), ""},
    {"tremo", "relay2Default", 511, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 2 default"), ""},
    {"tremo", "relay3Default", 512, WireType::UInt8, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 3 default"), ""},
    {"tremo", "relayOkOutput", 514, WireType::UInt8, 0, 3, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "OK output"), ""},
    {"tremo", "filter50", 523, WireType::Bool, 0, 1, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Enable 50 Hz filter"), ""},
    {"tremo", "medianValue", 524, WireType::UInt8, 0, 100, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Median filter"), ""},
    {"tremo", "sensitivity", 525, WireType::Float32, 0, 10, 1, 6, QT_TRANSLATE_NOOP("Trellis_module_control", "Tremo sensitivity"), ""},
    {"tremo", "tachoLabels", 526, WireType::UInt16, 1, 65535, 1, 0, QT_TRANSLATE_NOOP("Trellis_module_control", "Tacho labels"), ""},
}};
// clang-format on

namespace {

// Top-level keys of a values object: two hold an object of fields per module, the third holds a
// plain string beside them. A path such as "dac.mode" joins a module key and a field key.
const QString dacKey = QStringLiteral("dac");
const QString tremoKey = QStringLiteral("tremo");
const QString resumePolicyKey = QStringLiteral("dacResumePolicy");

// The value types 0..14 with names; 15..31 are "Mode %1".
constexpr std::array<const char*, 15> valueTypeNames{
    "A_PEAK", "A_RMS",       "A_P2P",       "V_PEAK",   "V_RMS",    "V_P2P",    "S_PEAK",  "S_RMS",
    "S_P2P",  "STAT_DIS+24", "STAT_DIS-24", "R_VIB+24", "R_VIB-24", "TACHO+24", "TACHO-24"};

// Each range field goes with the value types of its mask group.
struct RangeGroup
{
    // Full path, module and field joined by a dot, as pathOf builds it.
    const char* path;
    // Bit n stands for value type n. 0x49 has bits 0, 3 and 6 set, which are A_PEAK, V_PEAK and
    // S_PEAK.
    quint32 mask;
};
// The masks do not overlap, so one value type shows at most one range field. The types 13 and 14
// and those from 15 up are in no group and show none.
constexpr std::array<RangeGroup, 5> rangeGroups{{{"tremo.rangePeak", 0x49},
                                                 {"tremo.rangeRms", 0x92},
                                                 {"tremo.rangeP2p", 0x124},
                                                 {"tremo.rangeGap", 0x600},
                                                 {"tremo.rangeDis", 0x1800}}};

// The group mask of a range field, 0 for every other field.
quint32 rangeMask(const QString& path)
{
    for (const RangeGroup& group : rangeGroups)
        if (path == QLatin1String(group.path))
            return group.mask;
    // Callers read 0 as "not bound to a value type", so such a field depends on its module alone.
    return 0;
}

// This field is treated apart because its allowed values come from the unit's mask and not just
// from the limits in the table.
bool isValueType(const Field& field)
{
    return qstrcmp(field.module, "tremo") == 0 && qstrcmp(field.name, "valueType") == 0;
}

// A missing key or a value of another kind gives an empty object, so lookups can be chained
// without a check at each level.
QJsonObject objectAt(const QJsonObject& object, const QString& key)
{
    return object.value(key).toObject();
}

// Missing or not a bool reads as false. An empty snapshot thus answers no to every question about
// support and confirmation.
bool flag(const QJsonObject& object, const QString& key)
{
    return object.value(key).toBool();
}

// Being present is not enough: the snapshot must also belong to the unit now connected, which
// capabilitiesCurrent tells.
bool moduleCurrent(const QJsonObject& snapshot, const QString& module)
{
    return flag(snapshot, QStringLiteral("capabilitiesCurrent")) &&
           flag(objectAt(snapshot, QStringLiteral("capabilities")), module);
}

// Rounds half away from zero; values beyond 64 bits (never valid) give 0.
qint64 scaledInteger(double value, double scale)
{
    // With scale 10, 12.34 becomes 123.4 and is rounded to 123, which decode later turns back into
    // 12.3.
    const double rounded = std::round(value * scale);
    // The check has to come before the cast, because converting a double that does not fit into
    // qint64 is undefined in C++. The limit lies just below 2^63.
    if (!std::isfinite(rounded) || std::abs(rounded) >= 9.2e18)
        return 0;
    return qint64(rounded);
}

QString shownText(const QJsonValue& value)
{
    // Seventeen significant digits are enough to tell any two doubles apart, while a whole number
    // such as 31 still prints as "31".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// The pairs whose low-pass value must not be below the high-pass value.
struct FilterPair
{
    // The module key alone; the two members after it are full paths, whose part behind the dot is
    // the key inside the module object.
    const char* module;
    const char* highPass;
    const char* lowPass;
};
constexpr std::array<FilterPair, 2> filterPairs{
    {{"dac", "dac.highPassHz", "dac.lowPassHz"}, {"tremo", "tremo.highPass", "tremo.lowPass"}}};

// Comparing whole JSON values also refuses anything that is not a string. The case of the letters
// counts.
bool validPolicy(const QJsonValue& value)
{
    return value == QJsonValue(QStringLiteral("manual")) || value == QJsonValue(QStringLiteral("restore"));
}

// Step 1 of validateValues for one module object.
bool validateModule(const QString& module, const QJsonValue& value, const QJsonObject& snapshot, bool strict,
                    QString& code)
{
    // The first failure ends the check and leaves its code in the argument. On success the code is
    // not touched.
    if (!value.isObject()) {
        code = QLatin1String(codeInvalidValue);
        return false;
    }
    // Strict means checking against a connected unit. Without it only the shape and the limits
    // count, which is all that can be judged for a saved entry.
    if (strict && !moduleCurrent(snapshot, module)) {
        code = QLatin1String(codeUnsupportedModule);
        return false;
    }
    // The order of the three checks decides which code is reported: an unknown or unsupported
    // field comes first, then a bad value, then a field without a confirmed reading.
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const Field* field = findField(module + u'.' + it.key());
        if (!field || (strict && !supported(*field, snapshot))) {
            code = QLatin1String(codeUnsupportedField);
            return false;
        }
        if (!validValue(*field, it.value()) || (strict && !modeValueAllowed(*field, it.value(), snapshot))) {
            code = QLatin1String(codeInvalidValue);
            return false;
        }
        // A field whose register could not be read last time is refused, even if the new value
        // itself is fine.
        if (strict && !confirmed(*field, snapshot)) {
            code = QLatin1String(codeNotConfirmed);
            return false;
        }
    }
    return true;
}

// True if the value at the path exists, is allowed and its register was read. A missing value is
// Undefined, which validValue refuses, so it counts as not usable.
bool usableAt(const QString& path, const QJsonObject& values, const QJsonObject& snapshot, bool needSupport)
{
    const Field* field = findField(path);
    return field && (!needSupport || supported(*field, snapshot)) && confirmed(*field, snapshot) &&
           modeValueAllowed(*field, nestedValue(values, path), snapshot);
}

// Step 3: switching the DAC on needs every value it runs with in place.
bool dacEnableReady(const QJsonObject& values, const QJsonObject& effective, const QJsonObject& snapshot)
{
    // The values the chosen mode runs with are looked up in the effective set, so each may come
    // from the patch, the saved settings or the unit.
    for (const QString& path : dacEnablePrerequisites(effective))
        if (!usableAt(path, effective, snapshot, false))
            return false;
    // Beyond the prerequisites, every saved or newly wanted DAC value must be usable. A saved
    // lowPassHz whose register could not be read blocks switching on even in mode 0, which does
    // not need it.
    const QJsonObject wanted = merged(objectAt(snapshot, QStringLiteral("desired")), values);
    const QJsonObject dac = objectAt(wanted, dacKey);
    for (auto it = dac.begin(); it != dac.end(); ++it)
        if (!usableAt(dacKey + u'.' + it.key(), wanted, snapshot, true))
            return false;
    return true;
}

// Takes the changed values apart from the effective ones: the first decide which pairs are looked
// at, the second supply the numbers.
bool filterPairsOrdered(const QJsonObject& values, const QJsonObject& effective)
{
    for (const FilterPair& pair : filterPairs) {
        const QJsonObject module = objectAt(values, QLatin1String(pair.module));
        const QString high = QLatin1String(pair.highPass);
        const QString low = QLatin1String(pair.lowPass);
        // A pair the change does not touch is left out, so an odd pair already in the unit cannot
        // block an unrelated setting. "dac.highPassHz" gives the key "highPassHz" here.
        if (!module.contains(high.section(u'.', 1)) && !module.contains(low.section(u'.', 1)))
            continue;
        const QJsonValue highValue = nestedValue(effective, high);
        const QJsonValue lowValue = nestedValue(effective, low);
        // Equal values pass, and so does a pair with one side unknown. With a high pass of 100 in
        // effect, a new low pass of 50 fails.
        if (highValue.isDouble() && lowValue.isDouble() && lowValue.toDouble() < highValue.toDouble())
            return false;
    }
    return true;
}

// Step 3 of the descriptors: which fields the present modes show.
bool visibleField(const QString& path, int dacMode, int valueType)
{
    // An unknown DAC mode arrives as -1 and hides the frequency as well as both noise filters.
    if (path == QLatin1String("dac.frequencyHz"))
        return dacMode == 0;
    if (path == QLatin1String("dac.highPassHz") || path == QLatin1String("dac.lowPassHz"))
        return dacMode == 1;
    const quint32 mask = rangeMask(path);
    if (mask == 0)
        return true;
    // The range test comes first because shifting by a negative count or by 32 and more is
    // undefined. For value type 4 the bit is 0x10: it meets 0x92, so rangeRms is visible, but not
    // 0x49, so rangePeak is hidden.
    return valueType >= 0 && valueType < 32 && (mask & (quint32(1) << valueType)) != 0;
}

QString descriptorType(const Field& field, bool blocked, bool hasItems)
{
    // A blocked field becomes plain text, because its present value is not among the choices a
    // combo box could select.
    if (blocked)
        return QStringLiteral("label");
    if (field.wireType == WireType::Bool)
        return QStringLiteral("checkbox");
    return hasItems ? QStringLiteral("combobox") : QStringLiteral("double");
}

// Builds what an editor needs to show one field: its limits, its choices, the value to display and
// whether it can be changed. The two modes are passed in because visibility depends on other
// fields than this one.
QJsonObject descriptor(const Field& field, const QJsonObject& member, const QJsonObject& effective,
                       int dacMode, int valueType)
{
    const QString path = pathOf(field);
    const QJsonValue desired = nestedValue(objectAt(member, QStringLiteral("desired")), path);
    const QJsonValue obs = nestedValue(objectAt(member, QStringLiteral("observed")), path);
    // While the DAC waits to be switched on, its switch shows the observed state and not the saved
    // wish. All other fields show the effective value, in which a usable saved value wins over the
    // observed one.
    QJsonValue shown = path == QLatin1String("dac.enabled") && flag(member, QStringLiteral("requiresEnable"))
                           ? obs
                           : nestedValue(effective, path);
    // A reading the unit does not allow is missing from the effective set; taking it from the
    // observed values lets the editor still show it.
    if (shown.isUndefined())
        shown = obs;
    const QJsonArray choices = fieldItems(field, valueMask(member));
    // Only fields with a list of choices can be blocked. An observed dac.mode of 5 is above the
    // maximum of 1, so the field becomes a label that names the mode 5.
    const bool blocked = !choices.isEmpty() && !modeValueAllowed(field, shown, member);
    // Needs a reading from the present connection and no reading phase under way. This is separate
    // from writable, which depends on the blocked state alone.
    const bool available = !blocked && !obs.isUndefined() && !flag(member, QStringLiteral("stale")) &&
                           member.value(QStringLiteral("applyState")).toString() != QLatin1String("reading");

    // A field is managed when the project holds an override for it, whether or not that override
    // has reached the unit.
    QJsonObject d{{QStringLiteral("path"), path},
                  {QStringLiteral("type"), descriptorType(field, blocked, !choices.isEmpty())},
                  {QStringLiteral("label"), translated(field.label)},
                  {QStringLiteral("units"), QString::fromLatin1(field.unit)},
                  {QStringLiteral("register"), field.reg},
                  {QStringLiteral("wireType"), wireTypeText(field.wireType)},
                  {QStringLiteral("constraintSource"), QStringLiteral("software-policy")},
                  {QStringLiteral("min"), field.min},
                  {QStringLiteral("max"), field.max},
                  {QStringLiteral("prec"), field.prec},
                  {QStringLiteral("items"), choices},
                  {QStringLiteral("managed"), !desired.isUndefined()},
                  {QStringLiteral("observedValid"), !obs.isUndefined()},
                  {QStringLiteral("visible"), visibleField(path, dacMode, valueType)},
                  {QStringLiteral("readable"), true},
                  {QStringLiteral("writable"), !blocked},
                  {QStringLiteral("available"), available}};
    if (blocked)
        d.insert(QStringLiteral("value"),
                 translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Unsupported observed mode (%1)"))
                     .arg(shownText(shown)));
    else if (!shown.isUndefined())
        d.insert(QStringLiteral("value"), shown);
    // The keys observed and desired are left out when there is no value, so their presence itself
    // tells the reader that one exists.
    if (!obs.isUndefined())
        d.insert(QStringLiteral("observed"), obs);
    if (!desired.isUndefined())
        d.insert(QStringLiteral("desired"), desired);
    // Repeats the value under the key the choices use for their numbers, so the matching entry can
    // be selected.
    if (!choices.isEmpty() && !shown.isUndefined())
        d.insert(QStringLiteral("data"), shown);
    return d;
}

} // namespace

// This text is the key of a field all over this code: in confirmedFields, fieldErrors,
// fieldResults and the queued tasks.
QString pathOf(const Field& field)
{
    return QLatin1String(field.module) + u'.' + QLatin1String(field.name);
}

// Returns a pointer into the constant table, which stays valid for the whole run, or null for an
// unknown path. The internal paths that begin with an underscore are not found.
const Field* findField(const QString& path)
{
    for (const Field& field : fields)
        if (pathOf(field) == path)
            return &field;
    return nullptr;
}

namespace {

// The module and field keys of a path.
std::pair<QString, QString> splitPath(const QString& path)
{
    // Splits at the first dot, "tremo.lowPass" giving "tremo" and "lowPass". Without a dot both
    // parts are the whole text.
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0)
        return {path, path};
    return {path.left(dot), path.mid(dot + 1)};
}

} // namespace

void insertValue(QJsonObject& values, const QString& path, const QJsonValue& value)
{
    // QJsonObject is a value type, so the module object is taken out, changed and put back.
    // Without the last insert the change would be lost in the copy. A module that is missing so
    // far is created.
    const auto [module, key] = splitPath(path);
    QJsonObject entries = objectAt(values, module);
    entries.insert(key, value);
    values.insert(module, entries);
}

// A missing module or key gives Undefined, which callers tell apart from a real false or 0. This
// difference decides whether an override exists at all.
QJsonValue nestedValue(const QJsonObject& values, const QString& path)
{
    const auto [module, key] = splitPath(path);
    const QJsonValue entries = values.value(module);
    if (!entries.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return entries.toObject().value(key);
}

// Width of the register in bytes. encode cuts its result to this size and decode refuses data of
// any other length.
int registerSize(WireType type)
{
    switch (type) {
    case WireType::UInt16:
        return 2;
    case WireType::Int32Scaled:
    case WireType::Float32:
        return 4;
    case WireType::Bool:
    case WireType::UInt8:
        break;
    }
    return 1;
}

// Expects a value that validValue accepts; a value of the wrong kind would quietly be written as
// 0. A frequency of 50.5 Hz with scale 10 gives 505, which is 0x1F9 and goes out as F9 01 00 00.
QByteArray encode(const Field& field, const QJsonValue& value)
{
    quint32 n = 0;
    switch (field.wireType) {
    case WireType::Bool:
        n = value.toBool() ? 1 : 0;
        break;
    case WireType::Float32: {
        const float single = float(value.toDouble());
        // Copies the bit pattern of the float. A cast would convert the number to an integer and
        // lose the fraction.
        std::memcpy(&n, &single, sizeof n);
        break;
    }
    case WireType::UInt8:
    case WireType::UInt16:
    case WireType::Int32Scaled:
        // Takes the low 32 bits of the scaled integer. Values within the table's limits fit
        // without loss.
        n = quint32(quint64(scaledInteger(value.toDouble(), field.scale)));
        break;
    }
    // All four bytes are always filled, but only the first ones are returned. In little-endian
    // order those are the low ones, so 5000 in a 16-bit register becomes 88 13.
    char bytes[4];
    qToLittleEndian(n, bytes);
    return QByteArray(bytes, registerSize(field.wireType));
}

// The reverse of encode, with Undefined for data that cannot be a value. The table's minimum and
// maximum are not applied, so a reading outside them is still reported as observed.
QJsonValue decode(const Field& field, const QByteArray& bytes)
{
    const QJsonValue invalid(QJsonValue::Undefined);
    if (bytes.size() != registerSize(field.wireType))
        return invalid;
    quint32 n = 0;
    // Starts at the last byte, the most significant one. The cast to quint8 keeps a byte from 0x80
    // up from being extended with its sign bits.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        n = (n << 8) | quint8(bytes[i]);
    switch (field.wireType) {
    case WireType::Bool:
        // Only 0 and 1 are accepted, so another byte is reported as invalid data and not taken for
        // true.
        return n <= 1 ? QJsonValue(n == 1) : invalid;
    case WireType::Float32: {
        float single = 0;
        std::memcpy(&single, &n, sizeof single);
        // A float register can hold NaN or infinity, neither of which JSON can carry as a number.
        return std::isfinite(single) ? QJsonValue(double(single)) : invalid;
    }
    case WireType::Int32Scaled:
        // With the top bit set the 32-bit number would be negative, and no field of this type has
        // a minimum below 0.
        if (n & 0x80000000u)
            return invalid;
        break;
    case WireType::UInt8:
    case WireType::UInt16:
        break;
    }
    // Undoes the scale, so 505 with scale 10 reads as 50.5. The result is a double even for whole
    // numbers.
    return QJsonValue(double(n) / field.scale);
}

// Names the layout of the register, with its byte order, for readers of the descriptors.
QString wireTypeText(WireType type)
{
    switch (type) {
    case WireType::UInt16:
        return QStringLiteral("uint16-le");
    case WireType::Int32Scaled:
        return QStringLiteral("int32-le");
    case WireType::Float32:
        return QStringLiteral("float32-le");
    case WireType::Bool:
    case WireType::UInt8:
        break;
    }
    return QStringLiteral("uint8");
}

// Checks kind and limits without knowing any unit. A bool field needs a JSON bool, so the number 1
// is refused there.
bool validValue(const Field& field, const QJsonValue& value)
{
    if (field.wireType == WireType::Bool)
        return value.isBool();
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    // Both limits belong to the range: amplitudeMv accepts 0 as well as 5000.
    if (!std::isfinite(v) || v < field.min || v > field.max)
        return false;
    if (field.wireType == WireType::Float32)
        return std::isfinite(float(v));
    // With scale 1 there is no place for a fraction, so 3.5 is refused. Scaled fields accept any
    // fraction and have it rounded by encode: 12.34 Hz passes and is stored as 123.
    return field.scale != 1.0 || v == std::trunc(v);
}

quint32 valueMask(const QJsonObject& snapshot)
{
    // JSON keeps numbers as doubles, which hold every 32-bit integer exactly, so the mask survives
    // the way through the snapshot.
    const double mask =
        std::trunc(objectAt(snapshot, QStringLiteral("capabilities")).value(u"valueMask").toDouble());
    // A mask is read from a 32-bit register; anything outside reads as none.
    if (!(mask >= 0) || mask > double(std::numeric_limits<quint32>::max()))
        return 0;
    return quint32(mask);
}

// The module must be present, and a range field also needs a value type it belongs to. With the
// mask 0x10 rangeRms is supported and rangePeak is not. Whether the field could be read is left to
// confirmed.
bool supported(const Field& field, const QJsonObject& snapshot)
{
    if (!flag(objectAt(snapshot, QStringLiteral("capabilities")), QLatin1String(field.module)))
        return false;
    const quint32 group = rangeMask(pathOf(field));
    return group == 0 || (valueMask(snapshot) & group) != 0;
}

// Adds the unit's mask to validValue, but only for the value type. With the mask 0x12, which has
// bits 1 and 4 set, the types 1 and 4 are allowed and 0 is not.
bool modeValueAllowed(const Field& field, const QJsonValue& value, const QJsonObject& snapshot)
{
    if (!validValue(field, value))
        return false;
    if (!isValueType(field))
        return true;
    const int type = int(value.toDouble()) % 32;
    return (valueMask(snapshot) & (quint32(1) << type)) != 0;
}

// confirmedFields is flat and keyed by the full path, dot included, so the path is looked up
// directly and not through nestedValue. Readings count only while the snapshot belongs to the
// connected unit.
bool confirmed(const Field& field, const QJsonObject& snapshot)
{
    return flag(snapshot, QStringLiteral("capabilitiesCurrent")) &&
           flag(objectAt(snapshot, QStringLiteral("confirmedFields")), pathOf(field));
}

// Gives the values in effect for the supported and confirmed fields. For each one the saved value
// is tried before the observed one, and the first that is allowed wins. A saved value the unit
// refuses thus gives way to the reading, and a field with neither is absent.
QJsonObject usableEffective(const QJsonObject& snapshot)
{
    const QJsonObject desired = objectAt(snapshot, QStringLiteral("desired"));
    const QJsonObject observed = objectAt(snapshot, QStringLiteral("observed"));
    QJsonObject effective;
    for (const Field& field : fields) {
        if (!supported(field, snapshot) || !confirmed(field, snapshot))
            continue;
        const QString path = pathOf(field);
        for (const QJsonValue& candidate : {nestedValue(desired, path), nestedValue(observed, path)}) {
            if (modeValueAllowed(field, candidate, snapshot)) {
                insertValue(effective, path, candidate);
                break;
            }
        }
    }
    return effective;
}

// Works field by field: a patch with only amplitudeMv leaves a saved mode as it is. Other keys of
// the base, such as memberId, are kept, while keys of the patch other than the modules and the
// policy are ignored.
QJsonObject merged(const QJsonObject& base, const QJsonObject& patch)
{
    QJsonObject result = base;
    for (const QString& module : {dacKey, tremoKey}) {
        QJsonObject entries = objectAt(base, module);
        const QJsonObject changes = objectAt(patch, module);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            entries.insert(it.key(), it.value());
        // Keeps a module that neither side mentions from appearing as an empty object, which would
        // make two equal settings compare as different.
        if (!entries.isEmpty())
            result.insert(module, entries);
    }
    if (patch.contains(resumePolicyKey))
        result.insert(resumePolicyKey, patch.value(resumePolicyKey));
    return result;
}

// The fields that must be readable and valid before the DAC may be switched on. Mode 0 adds the
// frequency, mode 1 both noise filters; an unknown mode adds nothing, and beginApply checks for
// that case itself.
QList<QString> dacEnablePrerequisites(const QJsonObject& values)
{
    QList<QString> paths{QStringLiteral("dac.enabled"), QStringLiteral("dac.mode"),
                         QStringLiteral("dac.amplitudeMv"), QStringLiteral("dac.stayOnDisconnect")};
    const int mode = nestedValue(values, QStringLiteral("dac.mode")).toInt(-1);
    if (mode == 0)
        paths.append(QStringLiteral("dac.frequencyHz"));
    else if (mode == 1)
        paths.append({QStringLiteral("dac.highPassHz"), QStringLiteral("dac.lowPassHz")});
    return paths;
}

// Checks a set of values as a whole and gives the code of the first failure through the optional
// pointer, or an empty text on success. In strict mode the snapshot must describe the connected
// unit; otherwise it may be empty.
bool validateValues(const QJsonObject& values, const QJsonObject& snapshot, bool strict, QString* code)
{
    QString failure;
    // Notes the reason and returns false, so it can be nested in the call below that hands the
    // result out.
    const auto fails = [&](const char* text) {
        failure = QLatin1String(text);
        return false;
    };
    // Every way out goes through here, so a code left over from an earlier call never survives a
    // success.
    const auto result = [&](bool ok) {
        if (code)
            *code = ok ? QString() : failure;
        return ok;
    };

    // Step 1 looks at each top-level key alone. Any key other than the two modules and the policy
    // is refused, so callers have to strip the identity keys first.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString key = it.key();
        if (key == resumePolicyKey) {
            if (strict && !moduleCurrent(snapshot, dacKey))
                return result(fails(codeUnsupportedModule));
            if (!validPolicy(it.value()))
                return result(fails(codeInvalidValue));
        } else if (key == dacKey || key == tremoKey) {
            if (!validateModule(key, it.value(), snapshot, strict, failure))
                return result(false);
        } else {
            return result(fails(codeUnsupportedField));
        }
    }
    // Step 2 lays the new values over those in effect, so that a change of one value is compared
    // with the other one as it now stands. Without a unit, only values given together can be
    // compared.
    const QJsonObject effective = strict ? merged(usableEffective(snapshot), values) : values;
    // Only a patch that itself switches the DAC on needs this; changes to a DAC that stays off do
    // not.
    if (strict && nestedValue(values, QStringLiteral("dac.enabled")) == QJsonValue(true) &&
        !dacEnableReady(values, effective, snapshot))
        return result(fails(codeNotConfirmed));
    if (!filterPairsOrdered(values, effective))
        return result(fails(codeInvalidValue));
    return result(true);
}

// The position in the list becomes the number written to the register, so the order of the texts
// has meaning. Sorting them or putting one in between would select other register values.
QJsonArray items(std::initializer_list<QString> texts)
{
    QJsonArray list;
    int index = 0;
    for (const QString& text : texts)
        list.append(QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("data"), index++}});
    return list;
}

QString valueTypeName(int type)
{
    // The bounds test guards the array; type 0 gives A_PEAK, type 15 gives "Mode 15". The number
    // goes in after the translation, so one translated text serves all of them.
    if (type >= 0 && type < int(valueTypeNames.size()))
        return QLatin1String(valueTypeNames[size_t(type)]);
    return translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Mode %1")).arg(type);
}

// An empty result means that the field has no choices and is edited as a number or a checkbox. The
// mask matters only for the value type.
QJsonArray fieldItems(const Field& field, quint32 mask)
{
    const QString path = pathOf(field);
    if (isValueType(field)) {
        // Here the data is the type number and not the position, because types may be missing in
        // between: the mask 0x12 gives two entries, with data 1 and 4.
        QJsonArray list;
        for (int type = 0; type < 32; ++type)
            if (mask & (quint32(1) << type))
                list.append(QJsonObject{{QStringLiteral("text"), valueTypeName(type)},
                                        {QStringLiteral("data"), type}});
        return list;
    }
    if (path == QLatin1String("dac.mode"))
        return items({translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Harmonic")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Noise"))});
    if (path == QLatin1String("tremo.restoreMode"))
        return items({translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Automatic")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Manual"))});
    if (path == QLatin1String("tremo.relay1Default") || path == QLatin1String("tremo.relay2Default") ||
        path == QLatin1String("tremo.relay3Default"))
        return items({QStringLiteral("NO"), QStringLiteral("NC")});
    if (path == QLatin1String("tremo.relayOkOutput"))
        return items({translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Disabled")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 1")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 2")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "Relay 3"))});
    if (path == QLatin1String("tremo.startPause"))
        return items({translated(QT_TRANSLATE_NOOP("Trellis_module_control", "0 seconds")),
                      translated(QT_TRANSLATE_NOOP("Trellis_module_control", "20 seconds"))});
    // The seven texts stand for the values 0 to 6, the limits of the field in the table. The same
    // holds for the other ranges, so a change to one list needs the matching maximum.
    if (path == QLatin1String("tremo.rangePeak"))
        return items({"14.1", "28.2", "70.7", "141", "282", "707", "1414"});
    if (path == QLatin1String("tremo.rangeRms"))
        return items({"10", "20", "50", "100", "200", "500", "1000"});
    if (path == QLatin1String("tremo.rangeP2p"))
        return items({"14.1", "28.2", "70.7", "141", "282"});
    if (path == QLatin1String("tremo.rangeGap"))
        return items({"0.25 ... 1.75 mm", "0.25 ... 2.25 mm", "0.3 ... 3.3 mm", "0.6 ... 5.0 mm",
                      "1.0 ... 7.0 mm", "1.5 ... 11.0 mm", "1.3 ... 29.3 mm"});
    if (path == QLatin1String("tremo.rangeDis"))
        return items({"125 um", "250 um", "500 um", "1000 um", "1500 um", "2000 um"});
    return {};
}

} // namespace trellis

// Expects a snapshot as the controller publishes it and lists the fields in table order.
QJsonArray Trellis_module_control::descriptors(const QJsonObject& member)
{
    using namespace trellis;
    const QJsonObject effective = usableEffective(member);
    // -1 if neither the saved nor the observed mode is usable, which hides the fields that depend
    // on it.
    const int dacMode = nestedValue(effective, QStringLiteral("dac.mode")).toInt(-1);
    const int valueType = nestedValue(effective, QStringLiteral("tremo.valueType")).toInt(-1);
    const bool anyValueType = valueMask(member) != 0;
    QJsonArray list;
    for (const Field& field : fields) {
        // With an empty mask the value type would have a list without choices, so it is left out.
        // Fields the present mode hides stay in the list, marked as not visible.
        if (!supported(field, member) || !confirmed(field, member) || (isValueType(field) && !anyValueType))
            continue;
        list.append(descriptor(field, member, effective, dacMode, valueType));
    }
    return list;
}

// ---- Trellis_module_control ------------------------------------------------

using namespace trellis;

namespace {

// Paths for registers that are not settings. They are not in the fields table, and completeRequest
// uses the text behind the underscore, "dac" or "tremo", as the key in capabilities.
const QString dacPresentPath = QStringLiteral("_dac");
const QString tremoPresentPath = QStringLiteral("_tremo");
const QString maskPath = QStringLiteral("_mask");
// Key in fieldErrors for the saved entry as a whole, used when validateDesired refuses it, and not
// for any single field.
const QString desiredErrorKey = QStringLiteral("_desired");
const QString enabledPath = QStringLiteral("dac.enabled");
const QString modePath = QStringLiteral("dac.mode");
// Tells where an error in fieldErrors comes from. Errors with the source "desired" are dropped for
// each new plan, while those from reading stay until a read of that field succeeds.
const QString sourceRead = QStringLiteral("read");
const QString sourceDesired = QStringLiteral("desired");
const QString codeIdentity = QStringLiteral("IDENTITY_MISMATCH");
const QString codeNotReady = QStringLiteral("NOT_READY");

constexpr quint16 dacPresentRegister = 302;
constexpr quint16 tremoPresentRegister = 352;
constexpr quint16 maskRegister = 509;

// An error of one path, with its source; the error of the whole controller is built by errorObject
// below and has none.
QJsonObject errorEntry(const QString& code, const QString& message, const QString& source)
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("message"), message},
            {QStringLiteral("source"), source}};
}

QJsonObject errorObject(const QString& code, const QString& message)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

// Without a saved policy the DAC waits for the user, because manual is the default.
QString policyOf(const QJsonObject& desired)
{
    return desired.value(QStringLiteral("dacResumePolicy")).toString(QStringLiteral("manual"));
}

// Register value of a presence or mask register; -1 when the data is invalid.
qint64 presenceValue(const QByteArray& data)
{
    // The register is two bytes wide. Anything but 0 or 1 gives -1, which completeRequest handles
    // like damaged data.
    if (data.size() != 2)
        return -1;
    const quint16 n = qFromLittleEndian<quint16>(data.constData());
    return n <= 1 ? n : -1;
}

// Called only for operations that did not succeed. A status outside the three named ones is
// reported as invalid data.
QString operationCode(ADC::ADC::RegisterOperationStatus status)
{
    switch (status) {
    case ADC::ADC::DeviceError:
        return QStringLiteral("DEVICE_ERROR");
    case ADC::ADC::Timeout:
        return QStringLiteral("TIMEOUT");
    case ADC::ADC::Cancelled:
        return QStringLiteral("CANCELLED");
    case ADC::ADC::Success:
        break;
    }
    return QStringLiteral("INVALID_DATA");
}

// A saved serial: decimal 1..65535 written exactly as the number prints.
bool canonicalSerial(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    // Comparing with the printed number refuses other spellings of the same serial: "0123" reads
    // as 123 and prints as "123", so it fails. Text comparisons of serials elsewhere rely on this
    // one form.
    const QString text = value.toString();
    bool ok = false;
    const uint n = text.toUInt(&ok);
    return ok && n >= 1 && n <= 65535 && QString::number(n) == text;
}

} // namespace

// Sends nothing. The state is unavailable until initialize is called.
Trellis_module_control::Trellis_module_control(ADC::ADC* adc, const QString& connectionSelector,
                                               QObject* parent)
    : QObject(parent), adc(adc), connectionSelector(connectionSelector),
      applyState(QStringLiteral("unavailable"))
{
}

// 0 stands for no ADC. identityMatches and snapshot both treat it as no valid identity.
quint16 Trellis_module_control::unitSerial() const
{
    return adc ? adc->serialNumber : 0;
}

QString Trellis_module_control::serialText() const
{
    return QString::number(unitSerial());
}

// Starts a new connection phase: it resets the state, checks that the saved entry belongs to this
// unit and queues the first reads. The rest follows as the answers arrive.
void Trellis_module_control::initialize(const QJsonObject& desiredEntry)
{
    // Ends the earlier phase first. An operation still open gets its answer as cancelled, and
    // generation moves on before it is captured below.
    disconnected();

    active = true;
    // Qt has to know these types to copy them into the event of a queued signal. The static
    // variable limits the registration to the first call.
    static const bool registered = [] {
        qRegisterMetaType<ADC::ADC::RegisterOperation>();
        qRegisterMetaType<ADC::ADC::RegisterOperationStatus>();
        return true;
    }();
    Q_UNUSED(registered);
    // Captured by value, so an answer queued during an earlier phase finds another generation when
    // it arrives and is dropped.
    const quint64 phase = generation;
    // The connection is queued so that completeRequest runs only after sendNext has stored the
    // tag. An answer given from within the request call would otherwise find pendingTag still 0
    // and be ignored.
    if (adc)
        registerConnection = connect(
            adc, &ADC::ADC::ADC_registerOperationFinished, this,
            [this, phase](quint16 tag, ADC::ADC::RegisterOperation operation, quint16 reg,
                          ADC::ADC::RegisterOperationStatus status, const QByteArray& data) {
                if (generation == phase)
                    completeRequest(tag, operation, reg, status, data);
            },
            Qt::QueuedConnection);

    desired = desiredEntry;
    // Built from the connected unit and not from the saved entry, so that identityMatches can
    // compare the two. Serial 1234 gives "sn:1234".
    memberId = QStringLiteral("sn:") + serialText();
    observed = {};
    capabilities = {};
    fieldResults = {};
    observedValid = readsQueued = maskRequested = registerFailure = false;
    requiresEnable = enableConsent = clearPending = partial = false;

    QString code;
    // On a mismatch nothing is queued, so the saved settings of one unit are never written to
    // another.
    if (!identityMatches(&code)) {
        setState(QStringLiteral("identityMismatch"), code, tr("The saved settings do not match this ADC."));
        return;
    }
    // Saved settings that break the rules do not stop the reading. The error is kept, and
    // beginApply later takes over the fields that are valid one by one.
    if (!desired.isEmpty() && !validateDesired(desired, &code))
        fieldErrors.insert(desiredErrorKey, errorEntry(code, tr("Some saved module settings are invalid."),
                                                       QStringLiteral("desired-schema")));

    initializing = true;
    // The presence registers are read first, because their answers decide which other registers
    // are worth asking for.
    queue.append({dacPresentRegister, dacPresentPath, false, {}});
    queue.append({tremoPresentRegister, tremoPresentPath, false, {}});
    setState(QStringLiteral("reading"), {}, {});
    sendNext();
}

// Forgets everything learned from the unit but keeps desired, memberId and revision, since the
// project's wishes outlive a connection.
void Trellis_module_control::disconnected()
{
    // Raised before anything else, so that answers already under way no longer match the captured
    // phase.
    ++generation;
    disconnect(registerConnection);
    registerConnection = {};
    active = false;

    observed = capabilities = confirmedFields = fieldErrors = fieldResults = {};
    observedValid = partial = registerFailure = requiresEnable = false;
    pendingTag = 0;
    queue.clear();
    initializing = replanRequested = replanEnable = enableConsent = clearPending = false;

    // The open operation is answered before the final state is set, because a finish with a code
    // sets the state to failed. The last call then replaces that with unavailable.
    if (!operationId.isEmpty())
        finishOperation(QStringLiteral("CANCELLED"), tr("The ADC connection was closed."));
    setState(QStringLiteral("unavailable"), {}, {});
}

bool Trellis_module_control::busy() const
{
    // Reading, an open request, queued work or a waiting new plan each count as busy.
    return initializing || pendingTag != 0 || !queue.isEmpty() || replanRequested;
}

bool Trellis_module_control::isSettled() const
{
    return !busy();
}

bool Trellis_module_control::isReady() const
{
    static const QList<QString> readyStates{QStringLiteral("ready"), QStringLiteral("applied"),
                                            QStringLiteral("requiresEnable"), QStringLiteral("partial")};
    // The state "partial" is accepted while the flag partial is not: the state can also come from
    // a register that could not be read, whereas the flag says that saved settings are not in
    // place.
    return active && observedValid && !busy() && !partial && readyStates.contains(applyState);
}

// The controller's whole state as one JSON object. Validation, planning and the descriptors all
// take this form, so they judge by the same data that observers receive.
QJsonObject Trellis_module_control::snapshot() const
{
    const quint16 serial = unitSerial();
    // The serial is compared again at each call, so readings no longer count as current if the ADC
    // now reports a different one than at the start of the phase.
    const bool current = active && serial != 0 &&
                         memberId == QStringLiteral("sn:") + QString::number(serial) &&
                         applyState != QLatin1String("identityMismatch");
    // The serial is the memberId without its "sn:" prefix. The counters are given as text, since a
    // JSON number is a double and exact only up to 2^53.
    return {{QStringLiteral("memberId"), memberId},
            {QStringLiteral("connectionSelector"), connectionSelector},
            {QStringLiteral("expectedSerial"), memberId.mid(3)},
            {QStringLiteral("capabilities"), capabilities},
            {QStringLiteral("observed"), observed},
            {QStringLiteral("capabilitiesCurrent"), current},
            {QStringLiteral("confirmedFields"), confirmedFields},
            {QStringLiteral("fieldErrors"), fieldErrors},
            {QStringLiteral("desired"), desired},
            {QStringLiteral("dacResumePolicy"), policyOf(desired)},
            {QStringLiteral("generation"), QString::number(generation)},
            {QStringLiteral("revision"), QString::number(revision)},
            {QStringLiteral("applyState"), applyState},
            {QStringLiteral("error"), errorObject(errorCode, errorMessage)},
            {QStringLiteral("stale"), !active},
            {QStringLiteral("observedValid"), observedValid && !confirmedFields.isEmpty()},
            {QStringLiteral("requiresEnable"), requiresEnable},
            {QStringLiteral("fieldResults"), fieldResults}};
}

// The only place that sends requests.
void Trellis_module_control::sendNext()
{
    if (!active)
        return;
    // Goes round until a request is on its way or there is nothing left to do, so at most one
    // request is open at a time.
    while (pendingTag == 0) {
        if (!queue.isEmpty()) {
            const Task task = queue.takeFirst();
            // Kept for completeRequest, which compares the answer with them and needs the payload
            // to judge a read-back.
            currentRegister = task.reg;
            currentPath = task.path;
            currentIsWrite = task.write;
            currentPayload = task.payload;
            // A tag of 0 means that the request was not accepted, with no ADC counting as the
            // same.
            pendingTag = !adc         ? 0
                         : task.write ? adc->requestRegisterWrite(task.reg, task.payload)
                                      : adc->requestRegisterRead(task.reg);
            if (pendingTag != 0)
                return;
            // The remaining tasks rest on the refused one, so they are dropped and the operation
            // ends as not ready.
            queue.clear();
            initializing = false;
            finishOperation(codeNotReady, tr("The ADC cannot accept a register request."));
            return;
        }
        if (initializing) {
            // The queue ran empty after all field reads, so the reading phase is over. Only now
            // may observed be trusted as complete enough to plan writes, which beginApply does.
            if (readsQueued) {
                initializing = false;
                observedValid = true;
                beginApply(true, false);
                return;
            }
            // May queue nothing at all, for a unit without either module. The next round then
            // finds readsQueued set and ends the phase.
            queueModuleReads();
            if (!active)
                return;
            continue;
        }
        QString state;
        // Overrides were cleared while a request was open. What is left of desired is compared
        // with the unit only now, when the last read-back is in.
        if (clearPending) {
            clearPending = false;
            refreshUnappliedDesired();
            state = settledState(true);
        } else {
            state = settledState(false);
        }
        // The state is set before the operation is finished, because the result that goes out
        // carries the state.
        setState(state, {}, {});
        finishOperation({}, {});
        return;
    }
}

// Names the state once nothing is left to send. The order is a ranking: failed or unapplied fields
// come before a DAC that waits, and that before success. After a clear the result is never
// "applied", as nothing was written for it.
QString Trellis_module_control::settledState(bool clear) const
{
    if (clear && (!active || !observedValid))
        return QStringLiteral("unavailable");
    if (partial || !fieldErrors.isEmpty())
        return QStringLiteral("partial");
    if (requiresEnable)
        return QStringLiteral("requiresEnable");
    if (!clear && (!desired.value(QStringLiteral("dac")).toObject().isEmpty() ||
                   !desired.value(QStringLiteral("tremo")).toObject().isEmpty()))
        return QStringLiteral("applied");
    return QStringLiteral("ready");
}

// Runs twice for a unit with the tremo module. The first call queues only the mask, because
// supported needs it to tell which range fields exist; the second queues the fields.
void Trellis_module_control::queueModuleReads()
{
    readsQueued = true;
    // maskRequested allows one attempt. If that read fails, the mask counts as 0 and the range
    // fields are skipped, while the other tremo fields are still read.
    if (capabilities.value(QStringLiteral("tremo")).toBool() && !maskRequested) {
        readsQueued = false;
        maskRequested = true;
        queue.append({maskRegister, maskPath, false, {}});
        return;
    }
    const QJsonObject snap = snapshot();
    for (const Field& field : fields)
        if (supported(field, snap))
            queue.append({field.reg, pathOf(field), false, {}});
}

// Takes the answer to the open request, stores what it says and decides how to go on: with the
// next task, with a new plan or with the end of the operation.
void Trellis_module_control::completeRequest(quint16 tag, ADC::ADC::RegisterOperation operation, quint16 reg,
                                             ADC::ADC::RegisterOperationStatus status, const QByteArray& data)
{
    // Tag, register and direction must all fit the open request. Any other answer is ignored and
    // leaves the wait as it is.
    if (pendingTag == 0 || tag != pendingTag || reg != currentRegister ||
        (operation == ADC::ADC::Write) != currentIsWrite)
        return;
    pendingTag = 0;

    // A failure during the reading phase is recorded and the phase goes on;
    // afterwards it ends the operation.
    const auto failOperation = [this](const QString& code, const QString& message) {
        // The dropped tasks include the switch-on that beginApply puts last, so a setting that
        // failed does not end in a running DAC.
        queue.clear();
        replanRequested = false;
        finishOperation(code, message);
    };

    if (status != ADC::ADC::Success) {
        const QString code = operationCode(status);
        fieldResults.insert(currentPath,
                            QJsonObject{{QStringLiteral("status"), code}, {QStringLiteral("register"), reg}});
        failRead(code, tr("Reading or writing an ADC module register failed."));
        // While reading, one register that fails only costs its own field: the error is noted and
        // the next read goes out.
        if (!initializing) {
            failOperation(code, tr("Applying an ADC module setting failed."));
            return;
        }
    } else if (currentIsWrite) {
        // Acknowledged is not yet verified; the read-back queued right after the write settles
        // that.
        fieldResults.insert(currentPath,
                            QJsonObject{{QStringLiteral("status"), QStringLiteral("writeAcknowledged")}});
    } else {
        // Stays Undefined unless the data makes sense for the register, so bad data of all three
        // kinds is handled once below.
        QJsonValue value(QJsonValue::Undefined);
        const Field* field = nullptr;
        if (currentPath == dacPresentPath || currentPath == tremoPresentPath) {
            // Capabilities get an entry only for a valid answer. Without one the module counts as
            // absent.
            if (const qint64 n = presenceValue(data); n >= 0) {
                value = n == 1;
                capabilities.insert(currentPath.mid(1), value);
            }
        } else if (currentPath == maskPath) {
            if (data.size() == 4) {
                value = double(qFromLittleEndian<quint32>(data.constData()));
                capabilities.insert(QStringLiteral("valueMask"), value);
            }
        } else if ((field = findField(currentPath))) {
            value = decode(*field, data);
            if (!value.isUndefined()) {
                // Stored even if the mode turns out not to be supported, so that the editor can
                // name it. It also has to run before the error is inserted, because it removes the
                // error of the same path.
                updateObserved(currentPath, value);
                if ((currentPath == modePath || isValueType(*field)) &&
                    !modeValueAllowed(*field, value, snapshot())) {
                    registerFailure = true;
                    fieldErrors.insert(currentPath,
                                       errorEntry(QStringLiteral("INVALID_MODE"),
                                                  tr("The observed mode is not supported by this ADC."),
                                                  sourceRead));
                }
            }
        }
        if (value.isUndefined()) {
            failRead(QStringLiteral("INVALID_DATA"), tr("An ADC module register contains invalid data."));
            if (!initializing) {
                failOperation(QStringLiteral("INVALID_DATA"), tr("The ADC returned invalid readback data."));
                return;
            }
        } else if (field && !currentPayload.isEmpty()) {
            // A read with a payload is the read-back of a write. Bytes are compared and not the
            // numbers, so the rounding of scaled and float values cannot look like a difference.
            if (encode(*field, value) != currentPayload) {
                const QString code = QStringLiteral("READBACK_MISMATCH");
                const QString message = tr("The ADC readback differs from the requested value.");
                failRead(code, message);
                fieldResults.insert(currentPath, QJsonObject{{QStringLiteral("status"), code}});
                failOperation(code, message);
                return;
            }
            fieldResults.insert(currentPath,
                                QJsonObject{{QStringLiteral("status"), QStringLiteral("verified")},
                                            {QStringLiteral("value"), value}});
        }
    }

    // A configure call came in while this request was open, so the rest of the old plan is given
    // up for a new one.
    if (replanRequested && !initializing) {
        if (!currentIsWrite) {
            // Taken before the reset on the next line, and passed on as the user's wish to switch
            // the DAC on.
            const bool enable = replanEnable;
            replanRequested = replanEnable = false;
            queue.clear();
            beginApply(false, enable);
            return;
        }
        // After a write the register is read once more before planning again, since the new plan
        // compares with observed and must not work from the value before the write.
        requeueReadBack();
    }
    sendNext();
}

// Gives up the remaining tasks but keeps the check of a write that is already out. For an open
// read the queue just ends up empty.
void Trellis_module_control::requeueReadBack()
{
    queue.clear();
    if (currentIsWrite)
        queue.append({currentRegister, currentPath, false, currentPayload});
}

// Stores a reading, marks the field as confirmed and removes its earlier error. The three belong
// together, as confirmed alone does not look at the errors.
void Trellis_module_control::updateObserved(const QString& path, const QJsonValue& value)
{
    insertValue(observed, path, value);
    confirmedFields.insert(path, true);
    fieldErrors.remove(path);
}

// Also serves failed writes. The last observed value stays, but without confirmation it no longer
// counts for validation or for the effective values. registerFailure lets a later empty configure
// read everything again.
void Trellis_module_control::failRead(const QString& code, const QString& message)
{
    registerFailure = true;
    confirmedFields.remove(currentPath);
    fieldErrors.insert(currentPath, errorEntry(code, message, sourceRead));
    errorCode = code;
    errorMessage = message;
}

void Trellis_module_control::setState(const QString& state, const QString& code, const QString& message)
{
    applyState = state;
    const bool fieldsFailed = !fieldErrors.isEmpty();
    // Without a code of its own, the state still reports PARTIAL_READ as long as single fields
    // have errors. A given code takes precedence.
    errorCode = !code.isEmpty() || !fieldsFailed ? code : QStringLiteral("PARTIAL_READ");
    errorMessage = !message.isEmpty() || !fieldsFailed
                       ? message
                       : tr("Some ADC module fields could not be read or applied.");
    // Sent last, when state, code and message already fit together.
    publish();
}

// The one place that answers an operation with its result.
void Trellis_module_control::finishOperation(const QString& code, const QString& message)
{
    // A code means failure and sets the state here. Without one the caller has already set the
    // right state, and it is only published.
    if (!code.isEmpty())
        setState(code == codeIdentity ? QStringLiteral("identityMismatch") : QStringLiteral("failed"), code,
                 message);
    else
        publish();
    // Plans that nobody asked for, such as the one after reading, have no operation id and give no
    // result.
    if (operationId.isEmpty())
        return;
    // The id is cleared before the signal goes out, so each operation is answered once, and a slot
    // that calls configure right away starts with a free id.
    const QString id = std::exchange(operationId, QString());
    emit finished({{QStringLiteral("operationId"), id},
                   {QStringLiteral("memberId"), memberId},
                   {QStringLiteral("generation"), QString::number(generation)},
                   {QStringLiteral("revision"), QString::number(revision)},
                   {QStringLiteral("state"), applyState},
                   {QStringLiteral("fieldResults"), fieldResults},
                   {QStringLiteral("error"), errorObject(code, message)}});
}

void Trellis_module_control::publish()
{
    emit changed(snapshot());
}

// Refuses a command without touching the state or the id of an operation still running; only the
// new id is answered.
void Trellis_module_control::emitRefusal(const QString& id, const QString& code, const QString& message)
{
    emit finished({{QStringLiteral("operationId"), id},
                   {QStringLiteral("memberId"), memberId},
                   {QStringLiteral("state"), QStringLiteral("failed")},
                   {QStringLiteral("error"), errorObject(code, message)}});
}

// The pending operation gives way to a newer command; a configure says why.
void Trellis_module_control::emitSuperseded(bool withError)
{
    // Without an open operation there is nobody to tell.
    if (operationId.isEmpty())
        return;
    QJsonObject result{{QStringLiteral("operationId"), std::exchange(operationId, QString())},
                       {QStringLiteral("memberId"), memberId},
                       {QStringLiteral("state"), QStringLiteral("superseded")}};
    if (withError)
        result.insert(
            QStringLiteral("error"),
            errorObject(QStringLiteral("SUPERSEDED"), tr("A newer configuration replaced this request.")));
    emit finished(result);
}

// Strict check against a snapshot, used for the patch of a user as well as for each saved value
// before it is planned.
bool Trellis_module_control::validatePatch(const QJsonObject& patch, const QJsonObject& snapshot,
                                           QString* code)
{
    return validateValues(patch, snapshot, true, code);
}

// Checks a saved entry by itself, without a unit. An empty entry fails for lack of a serial, so
// initialize tests for that case first.
bool Trellis_module_control::validateDesired(const QJsonObject& desired, QString* code)
{
    if (code)
        code->clear();
    const auto fails = [code](const char* text) {
        if (code)
            *code = QLatin1String(text);
        return false;
    };
    // The complete list of keys an entry may have; any other one makes the entry invalid.
    static const QList<QString> keys{QStringLiteral("memberId"),
                                     QStringLiteral("expectedSerial"),
                                     QStringLiteral("connectionSelector"),
                                     QStringLiteral("dacResumePolicy"),
                                     QStringLiteral("dac"),
                                     QStringLiteral("tremo")};
    for (auto it = desired.begin(); it != desired.end(); ++it)
        if (!keys.contains(it.key()))
            return fails(codeUnsupportedField);

    const QJsonValue serial = desired.value(QStringLiteral("expectedSerial"));
    const QJsonValue selector = desired.value(QStringLiteral("connectionSelector"));
    // The serial, the memberId made from it and a selector must be there and agree: "1234" needs
    // "sn:1234".
    if (!canonicalSerial(serial) ||
        desired.value(QStringLiteral("memberId")) != QJsonValue(QStringLiteral("sn:") + serial.toString()) ||
        !selector.isString() || selector.toString().isEmpty())
        return fails("IDENTITY_MISMATCH");

    // Only the setting keys are passed on, because validateValues refuses the identity keys as
    // unknown fields.
    QJsonObject values;
    for (const QString& key :
         {QStringLiteral("dac"), QStringLiteral("tremo"), QStringLiteral("dacResumePolicy")})
        if (desired.contains(key))
            values.insert(key, desired.value(key));
    return validateValues(values, {}, false, code);
}

bool Trellis_module_control::identityMatches(QString* code) const
{
    // Without saved settings any unit with a serial fits. Otherwise both the memberId and the
    // serial must be those of the connected unit; the selector is not compared, so a unit may be
    // reached another way.
    const quint16 serial = unitSerial();
    const bool matches =
        serial != 0 &&
        (desired.isEmpty() ||
         (desired.value(QStringLiteral("memberId")).toString() == memberId &&
          desired.value(QStringLiteral("expectedSerial")).toString() == QString::number(serial)));
    if (code)
        *code = matches ? QString() : codeIdentity;
    return matches;
}

// Marks a saved override as not applied. For a DAC field it also sets dacBlocked, which keeps
// beginApply from switching the output on with incomplete settings.
void Trellis_module_control::rejectPath(const QString& path, const QString& code, bool& dacBlocked)
{
    partial = true;
    if (path.startsWith(QLatin1String("dac.")))
        dacBlocked = true;
    // An error from reading is kept, since it names the cause and this one only the effect.
    if (!fieldErrors.contains(path))
        fieldErrors.insert(path, errorEntry(code, tr("The saved override is unavailable on this connection."),
                                            sourceDesired));
}

// A write and its read-back; a write that is not forced is skipped when the
// unit already holds the bytes.
void Trellis_module_control::queueWrite(const QString& path, const QJsonValue& value, bool forced)
{
    // The path must be in the fields table, as the result is used without a test; the callers take
    // it from the table itself.
    const Field* field = findField(path);
    const QByteArray bytes = encode(*field, value);
    const QJsonValue seen = nestedValue(observed, path);
    // Compared as register bytes: for a scale of 10, a wanted 12.34 and an observed 12.3 are both
    // 123 and need no write.
    if (!forced && !seen.isUndefined() && encode(*field, seen) == bytes)
        return;
    // Both tasks carry the bytes. For the second they are not sent but tell completeRequest what
    // the unit must answer.
    queue.append({field->reg, path, true, bytes});
    queue.append({field->reg, path, false, bytes});
}

// Turns the saved settings into a list of writes. It first sorts out what this unit can take, then
// decides whether the DAC may run, and last queues the writes in a fixed order. afterReading marks
// the plan that follows the reading phase, enableRequested a switch-on just asked for by the user.
void Trellis_module_control::beginApply(bool afterReading, bool enableRequested)
{
    QString code;
    // Checked again for each plan, because the ADC may by now report another serial than when the
    // phase began.
    if (!identityMatches(&code)) {
        finishOperation(code, tr("The saved settings do not match this ADC."));
        return;
    }

    // Desired-source errors belong to the previous plan.
    partial = fieldErrors.contains(desiredErrorKey);
    for (auto it = fieldErrors.begin(); it != fieldErrors.end();) {
        if (it.value().toObject().value(QStringLiteral("source")).toString() == sourceDesired)
            it = fieldErrors.erase(it);
        else
            ++it;
    }

    // Taken after the old errors are removed and used for all checks of this plan, so they see one
    // and the same state.
    const QJsonObject snap = snapshot();
    QJsonObject applicable;
    bool dacBlocked = false;
    for (const Field& field : fields) {
        const QString path = pathOf(field);
        const QJsonValue value = nestedValue(desired, path);
        if (value.isUndefined())
            continue;
        // Each saved value is checked alone, so a single bad one is reported by its path while the
        // others still reach the unit.
        QJsonObject single;
        insertValue(single, path, value);
        if (validatePatch(single, snap, &code))
            insertValue(applicable, path, value);
        else
            rejectPath(path, code, dacBlocked);
    }

    fieldResults = {};
    queue.clear();

    // The DAC is reconfigured only while its mode and running state are known;
    // switching it off stays possible.
    const Field& modeField = *findField(modePath);
    const Field& enabledField = *findField(enabledPath);
    QJsonObject dacPatch = applicable.value(QStringLiteral("dac")).toObject();
    // Needs a reading from this connection, not just any old value, because the steps below depend
    // on whether the output is running.
    const bool enabledKnown = confirmed(enabledField, snap) && nestedValue(observed, enabledPath).isBool();
    const QJsonObject effective = usableEffective(snap);
    const QJsonValue effectiveMode = nestedValue(effective, modePath);
    if (!dacPatch.isEmpty() &&
        (!confirmed(modeField, snap) || !modeValueAllowed(modeField, effectiveMode, snap) || !enabledKnown)) {
        QJsonObject kept;
        for (auto it = dacPatch.begin(); it != dacPatch.end(); ++it) {
            // With the mode or the running state in doubt, a saved false for the switch is the
            // only DAC value kept, and just when the switch itself could be read. The other values
            // are reported as not confirmed.
            if (it.key() == QLatin1String("enabled") && it.value() == QJsonValue(false) && enabledKnown)
                kept.insert(it.key(), it.value());
            else
                rejectPath(QStringLiteral("dac.") + it.key(), QLatin1String(codeNotConfirmed), dacBlocked);
        }
        dacPatch = kept;
        if (kept.isEmpty())
            applicable.remove(QStringLiteral("dac"));
        else
            applicable.insert(QStringLiteral("dac"), kept);
    }

    const bool observedEnabled = nestedValue(observed, enabledPath).toBool();
    // Without a DAC override that can be applied, the plan writes no DAC register at all and
    // leaves a running output alone.
    const bool dacManaged = !dacPatch.isEmpty();
    const bool manual = policyOf(desired) == QLatin1String("manual");
    // The consent outlasts this plan, so later changes can restart the DAC by themselves. It ends
    // with a patch that switches the DAC off or with a new connection phase.
    if (enableRequested)
        enableConsent = true;
    // If the saved settings say nothing about the switch, the DAC is to end up as it was found.
    bool requested = dacPatch.contains(QStringLiteral("enabled"))
                         ? dacPatch.value(QStringLiteral("enabled")).toBool()
                         : observedEnabled;

    bool hold = false;
    // Under the manual policy the DAC is not started by the plan after reading, nor by any plan
    // before the user has asked for it. The policy "restore" skips this case.
    if (dacManaged && manual && (afterReading || !enableConsent)) {
        hold = true;
    } else if (!requested) {
        hold = true;
    } else {
        // Here the DAC is meant to run, so each value its mode needs must be confirmed and
        // allowed. Any other mode than 0 or 1, or none, rules it out from the start.
        const double mode = effectiveMode.isDouble() ? effectiveMode.toDouble() : -1;
        bool ready = mode == 0 || mode == 1;
        for (const QString& path : dacEnablePrerequisites(effective)) {
            const Field* field = findField(path);
            if (!confirmed(*field, snap) || !modeValueAllowed(*field, nestedValue(effective, path), snap)) {
                rejectPath(path, QLatin1String(codeNotConfirmed), dacBlocked);
                ready = false;
            }
        }
        hold = !ready || dacBlocked;
        // Cleared only when the DAC may run. In all other cases the block below works the flag out
        // anew.
        if (!hold)
            requiresEnable = false;
    }
    if (hold) {
        // Remembers that somebody wants the output on although this plan leaves it off: the saved
        // wish if there is one, otherwise the fact that it was running.
        const QJsonValue wanted = nestedValue(desired, enabledPath);
        requiresEnable = wanted.isUndefined() ? observedEnabled : wanted.toBool();
        requested = false;
    }

    // Never change the DAC while it runs; switch it on only as the last write.
    if (observedEnabled && dacManaged)
        queueWrite(enabledPath, false, true);
    for (const Field& field : fields) {
        const QString path = pathOf(field);
        const QJsonValue value = nestedValue(applicable, path);
        // The switch is left out because its place in the order is fixed. For a running DAC with a
        // new amplitude the sequence is off, amplitude, on, each followed by its read-back.
        if (path != enabledPath && !value.isUndefined())
            queueWrite(path, value, false);
    }
    if (dacManaged && requested)
        queueWrite(enabledPath, true, true);
    else if (dacManaged && dacPatch.contains(QStringLiteral("enabled")))
        queueWrite(enabledPath, false, observedEnabled);

    // The queue is also empty when the unit already holds everything wanted. Then the operation is
    // finished at once below, without a request.
    if (!queue.isEmpty()) {
        setState(QStringLiteral("applying"), {}, {});
        sendNext();
        return;
    }
    const QString state = partial || !fieldErrors.isEmpty() ? QStringLiteral("partial")
                          : requiresEnable                  ? QStringLiteral("requiresEnable")
                                                            : QStringLiteral("ready");
    setState(state, {}, {});
    finishOperation({}, {});
}

// Takes over a change from the user. The patch is checked, merged into desired and then planned,
// at once or after the request that is still open. An empty patch after failed reads starts the
// reading again.
void Trellis_module_control::configure(const QJsonObject& patch, const QString& id)
{
    if (patch.isEmpty() && active && !initializing && (!observedValid || registerFailure)) {
        // A copy is passed, because initialize takes a reference and sends signals before it
        // stores the entry.
        const QJsonObject entry = desired;
        initialize(entry);
        // Set only after initialize, which closes any open operation as cancelled and would do the
        // same to this one.
        operationId = id;
        // A phase that could not start (identity, refused request) has
        // nothing to wait for: the operation is answered now.
        if (!busy())
            finishOperation(errorCode.isEmpty() ? codeNotReady : errorCode, errorMessage);
        return;
    }

    QString code;
    // A refused patch changes nothing, and an operation already running goes on. If the patch
    // itself is fine, the code is empty and the reason given is that the unit has not been read
    // yet.
    if (!validatePatch(patch, snapshot(), &code) || initializing || !observedValid) {
        emitRefusal(id, code.isEmpty() ? codeNotReady : code, tr("The module settings cannot be accepted."));
        return;
    }

    // Fields the patch does not name keep their saved values.
    QJsonObject next = merged(desired, patch);
    for (const Field& field : fields) {
        const QString path = pathOf(field);
        const QJsonValue value = nestedValue(next, path);
        const bool valid = field.wireType == WireType::Bool ? value.isBool() : validValue(field, value);
        // Stores what the register will really hold, so 12.34 Hz is saved as 12.3. Entering the
        // same number again then counts as no change.
        if (valid)
            insertValue(next, path, decode(field, encode(field, value)));
    }

    // Comes after the checks, so only an accepted command replaces the earlier one.
    emitSuperseded(true);
    operationId = id;

    // Compared before the identity keys are added, so those alone do not count as a change of the
    // settings.
    const bool changedEntry = next != desired;
    desired = next;
    desired.insert(QStringLiteral("memberId"), memberId);
    desired.insert(QStringLiteral("expectedSerial"), serialText());
    desired.insert(QStringLiteral("connectionSelector"), connectionSelector);
    if (changedEntry)
        ++revision;

    const QJsonObject dacChanges = patch.value(QStringLiteral("dac")).toObject();
    // Tells a patch that leaves the switch alone from one that sets it to false; enable is false
    // in both cases.
    const bool mentionsEnable = dacChanges.contains(QStringLiteral("enabled"));
    const bool enable = dacChanges.value(QStringLiteral("enabled")) == QJsonValue(true);
    // Switching off takes the consent back, so under the manual policy later changes do not start
    // the DAC again.
    if (dacChanges.value(QStringLiteral("enabled")) == QJsonValue(false))
        enableConsent = false;

    if (pendingTag == 0 && queue.isEmpty()) {
        // An unchanged entry that is already in place is answered without any write. A wish to
        // switch the DAC on is always planned, as it brings the user's consent.
        if (!changedEntry && !enable &&
            (applyState == QLatin1String("applied") || applyState == QLatin1String("ready")))
            finishOperation({}, {});
        else
            beginApply(false, enable);
        return;
    }
    // A request is open or tasks are queued: completeRequest makes the new plan as soon as the
    // answer, and after a write its read-back, is in.
    replanRequested = true;
    // Overwritten only by a patch that names the switch, so a switch-on that is still waiting
    // survives a following change of the amplitude.
    if (mentionsEnable)
        replanEnable = enable;
    // The new plan covers all of desired, so the separate comparison after a clear is no longer
    // needed.
    clearPending = false;
    publish();
}

// Removes overrides from the saved settings without writing to the unit, which keeps the values it
// has. An empty list removes the overrides of both modules.
void Trellis_module_control::clearOverrides(const QList<QString>& paths, const QString& id)
{
    if (initializing) {
        emitRefusal(id, codeNotReady, tr("The ADC modules are still being read."));
        return;
    }
    // The changes go into a copy, so an unknown path in the middle of the list leaves the saved
    // settings as they were.
    QJsonObject next = desired;
    for (const QString& path : paths) {
        const Field* field = findField(path);
        if (!field) {
            emitRefusal(id, QLatin1String(codeUnsupportedField), tr("The override field is unknown."));
            return;
        }
        const QString module = QLatin1String(field->module);
        QJsonObject entries = next.value(module).toObject();
        entries.remove(QLatin1String(field->name));
        // A module without overrides is removed altogether, so it leaves no empty object behind in
        // the saved settings.
        if (entries.isEmpty())
            next.remove(module);
        else
            next.insert(module, entries);
    }
    // The resume policy and the identity keys stay.
    if (paths.isEmpty()) {
        next.remove(QStringLiteral("dac"));
        next.remove(QStringLiteral("tremo"));
    }

    emitSuperseded(false);
    operationId = id;
    desired = next;
    ++revision;
    refreshUnappliedDesired();

    // With no request open the new state is known at once, and the operation can be answered here.
    if (pendingTag == 0) {
        queue.clear();
        setState(settledState(true), {}, {});
        finishOperation({}, {});
        return;
    }
    // The writes still waiting belong to settings that may be gone, so only the check of the write
    // in progress is kept. sendNext then finishes the operation because of clearPending.
    requeueReadBack();
    // A plan still waiting from an earlier configure is dropped as well, since its operation was
    // just answered as superseded.
    replanRequested = false;
    clearPending = true;
    publish();
}

// Works out anew, without planning any write, which saved settings are not in place. It sets
// partial and requiresEnable for settledState.
void Trellis_module_control::refreshUnappliedDesired()
{
    // An error about an override goes together with the override. Errors from reading stay, as the
    // register still could not be read.
    for (auto it = fieldErrors.begin(); it != fieldErrors.end();) {
        if (it.value().toObject().value(QStringLiteral("source")).toString() == sourceDesired &&
            nestedValue(desired, it.key()).isUndefined())
            it = fieldErrors.erase(it);
        else
            ++it;
    }
    // Clearing may have removed the very value that made the entry invalid, so the entry is judged
    // once more.
    if (validateDesired(desired, nullptr))
        fieldErrors.remove(desiredErrorKey);
    partial = fieldErrors.contains(desiredErrorKey);

    const QJsonObject snap = snapshot();
    const bool manual = policyOf(desired) == QLatin1String("manual");
    // The DAC waits only if the saved wish is on and the unit is not known to be running.
    requiresEnable = nestedValue(desired, enabledPath) == QJsonValue(true) &&
                     nestedValue(observed, enabledPath) != QJsonValue(true);
    for (const Field& field : fields) {
        const QString path = pathOf(field);
        const QJsonValue value = nestedValue(desired, path);
        if (value.isUndefined())
            continue;
        QJsonObject single;
        insertValue(single, path, value);
        // A value the unit cannot take counts as not applied. No error is added here; only the
        // flag is set.
        if (!validatePatch(single, snap, nullptr)) {
            partial = true;
            continue;
        }
        // A wish to switch the DAC on that waits for the user is not unapplied.
        if (path == enabledPath && value == QJsonValue(true) && manual && !enableConsent && requiresEnable)
            continue;
        // Compared in register bytes, as in queueWrite. A field that was never read counts as not
        // applied.
        const QJsonValue seen = nestedValue(observed, path);
        if (seen.isUndefined() || encode(field, seen) != encode(field, value))
            partial = true;
    }
}
