#include "vovezero/classifier/algorithm.h"

#include "algorithm_loader.h"

namespace vovezero::classifier {

QJSValue loadAlgorithm(QJSEngine& engine)
{
    return loadAlgorithm(engine, QString::fromLatin1(algorithmResourcePath));
}

QJSValue loadAlgorithm(QJSEngine& engine, const QString& resourcePath)
{
    QJSValue module = engine.importModule(resourcePath);
    // Qt 6.4 answers a failed import with an error value; an engine that holds
    // a pending exception instead is handled the same way.
    if (engine.hasError())
        return engine.catchError();
    return module;
}

} // namespace vovezero::classifier
