// Internal loader overload: imports a module from any resource path, so that
// tests can load broken or test-only modules the same way.
#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QString>

namespace vovezero::classifier {

QJSValue loadAlgorithm(QJSEngine& engine, const QString& resourcePath);

} // namespace vovezero::classifier
