#pragma once

// JsonValueOps: the value operations of ResultStateEvaluator over parsed JSON
// (QJsonValue), with script's answers for values that JSON.parse makes:
// Number() and String() of every kind (lists join their elements, a record
// with its own "toString" member cannot be turned into text), own members of
// records except the inherited names of plain objects, elements and length of
// lists and texts, JSON texts parsed where a record is expected (and refused
// where JSON.parse refuses them: QJsonDocument alone takes control characters
// and unknown escapes in strings and a byte order mark). Members of
// texts, numbers and lists that script finds on their prototypes (methods)
// read as undefined.
//
// Threads. Any; no state.

#include "vovezero/results/value_kind.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

namespace vovezero {

class JsonValueOps
{
public:
    using Value = QJsonValue;

    // The white space and line terminators that String.prototype.trim removes.
    static bool isScriptSpace(char16_t ch);
    // String.prototype.trim of script.
    static QStringView scriptTrimmed(QStringView text);
    // A complete decimal literal: [+-](digits[.digits] | .digits)[(e|E)[+-]digits].
    static bool isDecimalLiteral(QStringView text);

    ValueKind kind(const QJsonValue& value) const;
    bool truthy(const QJsonValue& value) const;
    double number(const QJsonValue& value) const;
    std::optional<QString> string(const QJsonValue& value) const;
    QJsonValue get(const QJsonValue& value, const QString& key) const;
    QJsonValue member(const QJsonValue& value, const QString& name) const;
    QJsonValue parse(const QJsonValue& text) const;
    QJsonValue emptyObject() const;
    QJsonValue undefinedValue() const { return QJsonValue(QJsonValue::Undefined); }
    bool isArray(const QJsonValue& value) const { return value.isArray(); }
    double arrayLength(const QJsonValue& value) const;
    QJsonValue element(const QJsonValue& value, qint64 index) const;
    double ownKeyCount(const QJsonValue& value) const;
    QString numberText(double value) const { return jsNumberText(value); }

    // String(number) of script: shortest round-trip digits, plain between
    // 1e-7 and 1e21, exponent form ("1e+21", "1.5e-7") outside.
    static QString jsNumberText(double value);
    // Number(text) of script: trimmed, decimal, "Infinity", 0x/0o/0b
    // integers; an empty text is 0, anything else NaN.
    static double jsTextNumber(const QString& text);
    // The index that a member name denotes on a list or text ("0", "17";
    // not "01" or "-1"), or -1.
    static qint64 arrayIndex(const QString& name);
    // A "__proto__" key in any record of the value.
    static bool holdsProtoKey(const QJsonValue& value);
};

} // namespace vovezero
