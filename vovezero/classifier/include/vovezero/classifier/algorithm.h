// Loader of the classifier's script module.
//
// The one-class classification itself is computed only by the ES module
// ":/qt/qml/Kvrd/Vovezero/classifier/paramClass.mjs" (exports `paramClass`,
// `buildModel`, `prepareTest`, `classifierOptions`, `classifyDiagnostic`).
// Every caller creates its own QJSEngine for one build, one test or one record,
// loads the module into it and reads the exports as properties of the answer.
//
// Threads: a QJSEngine belongs to the thread that uses it; never share one.
#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QString>

namespace vovezero::classifier {

// Resource path of the algorithm module.
inline constexpr const char* algorithmResourcePath = ":/qt/qml/Kvrd/Vovezero/classifier/paramClass.mjs";

// Imports the module from the program's resources (never from the disk or the
// project) and returns the module object, or an error value whose text
// (QJSValue::toString) is the caller's failure message.
QJSValue loadAlgorithm(QJSEngine& engine);

} // namespace vovezero::classifier
