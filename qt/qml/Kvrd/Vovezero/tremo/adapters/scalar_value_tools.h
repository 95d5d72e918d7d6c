#pragma once

#include "vovezero/results/scalar_value_collector.h"
#include "vovezero/results/script_json.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

// ScalarValueTools (a singleton of Kvrd.Vovezero): the C++ road of
// ResultAdapter.collectScalarValues, with the same entries in the same order,
// over the script values a caller holds, or over the JSON that a delivered
// row's values were made from (ScriptJson's mark). The entries can also be
// answered packed (ScalarValueCollector::Pack), their records made only when
// asked for. GUI thread only.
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
    // The same entries packed: an opaque value for scalarValueEntries and
    // for TrendTools.accumulate.
    Q_INVOKABLE QJSValue packScalarValues(const QJSValue& value, const QString& path, int depth,
                                          const QJSValue& skippedTopNames);
    // The entries of a pack as collectScalarValues answers them; undefined
    // for any other value.
    Q_INVOKABLE QJSValue scalarValueEntries(const QJSValue& pack);

private:
    const ScalarValueCollector* collector(const QJSValue& skippedTopNames);
    ScalarValueCollector::Pack pack(const QJSValue& value, const QString& path, int depth,
                                    const QJSValue& skippedTopNames);

    std::unique_ptr<ScalarValueCollector> m_collector;
    std::unique_ptr<ScriptJson> m_json;
    QStringList m_skipped;
};

} // namespace vovezero
