// Effective classifier options of one measuring point: selection of the
// point's own settings from its object's custom options, file-path
// resolution, the effective weights and limit types, and the configuration
// fingerprint that marks under which settings a record was classified.
//
// Stateless; every function may run on any thread.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vovezero::classifier {

// The point's settings from the object-level options: the member of
// "classifier_points" named by the point's UUID, or (older projects) the
// object-level options themselves, disabled unless their
// "classifier_point_uuid" names this point. "classifier_point_uuid" of the
// answer is always the point's UUID in lower case without braces. On failure
// the answer is empty and *error (when given) holds the user text.
QJsonObject pointOptions(const QJsonObject& options, const QString& pointUuid, QString* error = nullptr);

// Whether a key of the object-level options is one that pointOptions selects
// for a point (the twelve algorithm and file keys and every "classifier_" key
// except "classifier_points").
bool isPointSelectedKey(const QString& key);

// The options with non-empty "name_file_learnData" and "name_file_testData"
// resolved by resolvePath against base.
QJsonObject resolvedOptions(QJsonObject options, const QString& base);

// An absolute, cleaned path with forward slashes for a path or a file URL;
// a relative path is taken below base. Empty for an empty text.
QString resolvePath(const QString& base, const QString& text);

// The array "weights" (empty when missing or not an array), every element 1
// when "classifier_use_weights" is the boolean false.
QJsonArray effectiveWeights(const QJsonObject& options);

// "deviation_limit_types" with strings trimmed and lower-cased, or, when the
// key is absent, "quantity_params" (1..128) times "percent".
QJsonArray effectiveThresholdTypes(const QJsonObject& options);

// SHA-256 of the compact JSON (keys sorted) of the fingerprint keys present
// in options, as 64 lower-case hexadecimal digits.
QString configurationFingerprint(const QJsonObject& options);

} // namespace vovezero::classifier
