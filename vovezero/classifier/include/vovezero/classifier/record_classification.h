// Classification of one record's diagnostic result against its point's stored
// model, the plots of that classification, the guard that keeps CSV
// classifier scripts away from WAV records, and the plot descriptors of a CSV
// test result.
//
// Threads: appendResult creates and destroys its own script engine on every
// call and keeps nothing, so calls on different threads are independent; the
// other functions are pure.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace vovezero::classifier {

// Classifies the record result with the module's classifyDiagnostic and sets
// its member "__classifier". Answers true when the record may be stored (also
// when the point's classifier is disabled, leaving the result unchanged);
// otherwise false with error set and "__classifier" = {success: false, error}.
// context: {pointUUID, recordUUID, script, recordOptions.recordFileName}, or
// empty to skip the ownership checks.
bool appendResult(const QJsonObject& options, QJsonObject& result, QString& error,
                  const QJsonObject& context = {});

// Appends the distance plot and one plot per parameter to state["plots"] when
// the result holds a successful record classification.
void appendPlots(const QJsonObject& result, QJsonObject& state);

// Empty, or the message that refuses a CSV classifier script for WAV records.
QString recordScriptError(const QString& script, bool enabled);

// The value names that a script made by the diagnostics builder publishes in
// kvr.results (its `diagnosticResults["name"] = {value, comment}` entries; the
// point label, a text, left out), read from the script's text. False when the
// text is not in the builder's form (no builder model, or its results are
// built or assigned any other way): its names cannot be known without running
// it.
bool builderScriptResults(const QString& script, QStringList& names);

// The classifier source paths, as given, whose top-level member (the whole
// text, or the first token of a JSON Pointer) is none of `names`; each once,
// in order.
QStringList unknownResultPaths(const QVariantList& paths, const QStringList& names);

// Plot descriptors of a CSV test result: 1 + 2 N plots, plus N + 1 with
// correlation windows (the counter plot only with the general threshold on).
QVariantList resultPlots(const QVariantMap& result);

} // namespace vovezero::classifier
