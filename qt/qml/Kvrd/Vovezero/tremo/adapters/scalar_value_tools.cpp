/*
 * Collects scalar entries from a value and answers them either as script records or as a pack that
 * can be expanded later. Both ways run through pack(), which prefers the JSON a value was made
 * from and walks the script value otherwise. The collector is shared between calls and replaced
 * when the skipped names change.
 */
#include "scalar_value_tools.h"

#include <QJSEngine>

namespace vovezero {

ScalarValueTools::ScalarValueTools(QObject* parent) : QObject(parent) {}

ScalarValueTools::~ScalarValueTools() = default;

ScalarValueCollector::Pack ScalarValueTools::pack(const QJSValue& value, const QString& path, int depth,
                                                  const QJSValue& skippedTopNames)
{
    const ScalarValueCollector* c = collector(skippedTopNames);
    if (!c)
        return nullptr;
    if (!m_json)
        m_json = std::make_unique<ScriptJson>(qjsEngine(this));
    auto entries = std::make_shared<QList<ScalarValueCollector::Entry>>();
    if (const std::optional<QJsonObject> json = m_json->markedJson(value))
        c->collect(QJsonValue(*json), path, depth, *entries);
    else
        c->collect(value, path, depth, *entries);
    return entries;
}

QJSValue ScalarValueTools::collectScalarValues(const QJSValue& value, const QString& path, int depth,
                                               const QJSValue& skippedTopNames)
{
    const ScalarValueCollector::Pack entries = pack(value, path, depth, skippedTopNames);
    // A pack that is not null means collector() has succeeded, so `m_collector` is set here.
    return entries ? m_collector->toScript(*entries) : QJSValue();
}

QJSValue ScalarValueTools::packScalarValues(const QJSValue& value, const QString& path, int depth,
                                            const QJSValue& skippedTopNames)
{
    ScalarValueCollector::Pack entries = pack(value, path, depth, skippedTopNames);
    return entries ? m_collector->packToScript(std::move(entries)) : QJSValue();
}

QJSValue ScalarValueTools::scalarValueEntries(const QJSValue& pack)
{
    const ScalarValueCollector::Pack entries = ScalarValueCollector::packOf(pack);
    if (!entries)
        return QJSValue();
    // A pack can arrive before this object has collected anything. `m_skipped` is still empty
    // then, and using it keeps the collector and the remembered names in step for the next
    // collector() call.
    if (!m_collector) {
        QJSEngine* engine = qjsEngine(this);
        if (!engine)
            return QJSValue();
        m_collector = std::make_unique<ScalarValueCollector>(engine, m_skipped);
    }
    return m_collector->toScript(*entries);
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
    // The lists are compared in order, so ["a", "b"] followed by ["b", "a"] builds a new
    // collector. The pointer returned earlier is invalid after that, so callers use it only within
    // their own call.
    if (!m_collector || skipped != m_skipped) {
        m_collector = std::make_unique<ScalarValueCollector>(engine, skipped);
        m_skipped = skipped;
    }
    return m_collector.get();
}

} // namespace vovezero
