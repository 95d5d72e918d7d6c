#include "scalar_value_tools.h"

#include <QJSEngine>

namespace vovezero {

ScalarValueTools::ScalarValueTools(QObject* parent) : QObject(parent) {}

ScalarValueTools::~ScalarValueTools() = default;

QJSValue ScalarValueTools::collectScalarValues(const QJSValue& value, const QString& path, int depth,
                                               const QJSValue& skippedTopNames)
{
    const ScalarValueCollector* c = collector(skippedTopNames);
    if (!c)
        return QJSValue();
    QList<ScalarValueCollector::Entry> entries;
    c->collect(value, path, depth, entries);
    return c->toScript(entries);
}

const ScalarValueCollector* ScalarValueTools::collector(const QJSValue& skippedTopNames)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return nullptr;
    QStringList skipped;
    const quint32 n = skippedTopNames.property(QStringLiteral("length")).toUInt();
    for (quint32 i = 0; i < n; ++i)
        skipped.append(skippedTopNames.property(i).toString());
    if (!m_collector || skipped != m_skipped) {
        m_collector = std::make_unique<ScalarValueCollector>(engine, skipped);
        m_skipped = skipped;
    }
    return m_collector.get();
}

} // namespace vovezero
