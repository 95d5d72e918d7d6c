#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <initializer_list>

// The register fields of the two optional modules of a cluster unit, the DAC
// ("dac") and the vibration module ("tremo"), with the codec between JSON
// values and register bytes and the rules that judge values against a member
// snapshot. Defined in trellis_module_control.cpp beside the module control
// that talks to the registers.
//
// Everything here is a pure function of its arguments and the constant table,
// safe to call from any thread.
//
// Vocabulary. A field path is module "." name ("dac.mode"). A values object
// nests field values by module, {"dac": {name: value}, "tremo": {...}}, and may
// hold "dacResumePolicy". A member snapshot is the state object of one unit's
// module control; read here are "capabilities" {"dac", "tremo", "valueMask"},
// "capabilitiesCurrent", "confirmedFields" {path: true}, "observed" and
// "desired" (values objects), "stale", "applyState" and "requiresEnable". A
// missing key reads as false, empty or undefined.
//
// Register encodings, all little-endian:
//   Bool         1 byte, 0 or 1 (anything else is invalid)
//   UInt8        1 byte, unsigned
//   UInt16       2 bytes, unsigned
//   Int32Scaled  4 bytes, round(value x scale), halves away from zero; a
//                register with bit 31 set is invalid
//   Float32      4 bytes, IEEE-754 single; NaN and infinities are invalid
// decode(encode(v)) is the canonical form of v: rounded to 1/scale, or to
// single precision.
namespace trellis {

enum class WireType : qint32
{
    Bool = 0,
    UInt8 = 1,
    UInt16 = 2,
    Int32Scaled = 3,
    Float32 = 4
};

struct Field
{
    const char* module;
    const char* name;
    quint16 reg;
    WireType wireType;
    double min;
    double max;
    // Stored integer = value x scale (integer encodings).
    double scale;
    // Decimals the settings show.
    int prec;
    // English; translated with the context "Trellis_module_control".
    const char* label;
    const char* unit;
};

inline constexpr int fieldCount = 29;
// Reads, writes and descriptors follow this order.
extern const std::array<Field, fieldCount> fields;

// Result codes of validateValues.
inline constexpr const char* codeUnsupportedModule = "UNSUPPORTED_MODULE";
inline constexpr const char* codeUnsupportedField = "UNSUPPORTED_FIELD";
inline constexpr const char* codeInvalidValue = "INVALID_VALUE";
inline constexpr const char* codeNotConfirmed = "NOT_CONFIRMED";

QString pathOf(const Field& field);
// Null when no field has that path (exact, case-sensitive).
const Field* findField(const QString& path);
// The path splits at its first "."; a path without one uses the whole text
// for both levels.
void insertValue(QJsonObject& values, const QString& path, const QJsonValue& value);
// Undefined when either level is missing.
QJsonValue nestedValue(const QJsonObject& values, const QString& path);

int registerSize(WireType type);
// No range check: callers validate first.
QByteArray encode(const Field& field, const QJsonValue& value);
// Undefined for bytes that are invalid for the field.
QJsonValue decode(const Field& field, const QByteArray& bytes);
// The "wireType" text of a descriptor.
QString wireTypeText(WireType type);

// Bool fields take exactly the JSON booleans; the others a finite JSON number
// in [min, max], whole unless the field is scaled, finite in single precision
// for Float32.
bool validValue(const Field& field, const QJsonValue& value);

quint32 valueMask(const QJsonObject& snapshot);
// The unit carries the field's module; a range field also needs a value type
// of its group in the mask.
bool supported(const Field& field, const QJsonObject& snapshot);
// Valid, and for "tremo.valueType" a type of the mask.
bool modeValueAllowed(const Field& field, const QJsonValue& value, const QJsonObject& snapshot);
// Read successfully on the present connection.
bool confirmed(const Field& field, const QJsonObject& snapshot);

// What the unit runs with once the saved wishes are in place: for every
// supported, confirmed field its allowed desired value, else its allowed
// observed value, else nothing.
QJsonObject usableEffective(const QJsonObject& snapshot);
// base with the module objects of patch inserted key by key, and patch's
// "dacResumePolicy"; other keys of patch are ignored.
QJsonObject merged(const QJsonObject& base, const QJsonObject& patch);
// The fields that must hold usable values before the DAC is switched on.
QList<QString> dacEnablePrerequisites(const QJsonObject& values);
// Strict: a patch against what the member can take now. Plain: the form of
// saved values (snapshot empty). On false, code (when given) holds the first
// failing check's code; on true it is empty.
bool validateValues(const QJsonObject& values, const QJsonObject& snapshot, bool strict, QString* code);

// [{"text": texts[i], "data": i}, ...]
QJsonArray items(std::initializer_list<QString> texts);
// The field's choices; for "tremo.valueType" the types of mask.
QJsonArray fieldItems(const Field& field, quint32 mask);
// Name of a value type 0..31 ("A_PEAK" ... "TACHO-24", then "Mode %1").
QString valueTypeName(int type);

} // namespace trellis
