#pragma once

// The rules of object catalogue entries, shared by the catalogue model's
// loading, merging, filters and edits.
//
// An entry is a JSON object with the seven column keys: "vendor" and "name"
// (texts) and "outerD", "internalD", "rollerD", "rollcount" and "angle"
// (numbers). Shipped entries only need the right types; user entries pass the
// stricter entry rules of validateEntry() and are stored in their normalised
// form (trimmed texts, numbers as JSON numbers, exactly the seven keys).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace vovezero::catalog {

inline constexpr int columnCount = 7;
inline constexpr int textColumnCount = 2;
inline constexpr int numericColumnCount = columnCount - textColumnCount;

// The column keys in column order (0 "vendor" ... 6 "angle").
const QStringList& columnKeys();
// The header text of a column 0..6.
QString headerText(int column);

// Compact JSON text of Qt's writer: no white space, keys in ascending order,
// whole numbers without a fraction, the shortest form of other doubles, UTF-8.
QByteArray compactJson(const QJsonObject& entry);
QByteArray sha256Hex(const QByteArray& bytes);

// The ids of a shipped array in file order: "bundled:" + SHA-256 of the
// entry's compact JSON + ":" + how many earlier entries had that hash.
// compactArray, when given, receives the compact JSON text of the whole array.
QStringList shippedIds(const QJsonArray& shipped, QByteArray* compactArray = nullptr);

// A shipped element: an object whose "vendor" is absent or a string, "name" a
// string and the five numbers finite JSON numbers. No range checks.
bool isShippedElement(const QJsonValue& element);

// The entry rules for an entry a user adds (or a stored one that must pass
// them). Fills normalised with the seven fields and answers an empty text,
// or the message of the first failed rule.
QString validateEntry(const QVariantMap& values, QJsonObject& normalised);

// Two entries are the same when their texts agree after simplification
// (case-insensitive) and their five numbers (absent = 0) are exactly equal.
bool sameEntry(const QJsonObject& a, const QJsonObject& b);

// A number typed or handed over: a text is trimmed, "," becomes "." and it is
// read as a decimal number; another value is converted. False when that fails
// or the number is not finite.
bool readDecimal(const QVariant& value, double& number);

// "user:" followed by a valid non-null UUID (36 characters, or 38 with braces).
bool isUserId(const QString& id);
// "user:" followed by a new random UUID, lower case and without braces.
QString newUserId();

} // namespace vovezero::catalog
