#pragma once

#include "vovezero/results/scalar_value_collector.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// ScalarValueTools (a singleton of Kvrd.Vovezero): the C++ road of
// ResultAdapter.collectScalarValues, with the same entries in the same order,
// over the script values a caller holds. GUI thread only.
namespace vovezero {

class ScalarValueTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ScalarValueTools(QObject* parent = nullptr);
    ~ScalarValueTools() override;

    // The entries of `value` under `path` down to `depth` levels, leaving out
    // the top-level members named in `skippedTopNames` (a list of texts).
    Q_INVOKABLE QJSValue collectScalarValues(const QJSValue& value, const QString& path, int depth,
                                             const QJSValue& skippedTopNames);

private:
    const ScalarValueCollector* collector(const QJSValue& skippedTopNames);

    std::unique_ptr<ScalarValueCollector> m_collector;
    QStringList m_skipped;
};

} // namespace vovezero
