#include "vovezero/results/scalar_value_collector.h"

#include <QJSEngine>

namespace vovezero {

namespace {

const QString& member(int which)
{
    static const QString names[] = {
        QStringLiteral("value"),       QStringLiteral("name"),      QStringLiteral("label"),
        QStringLiteral("title"),       QStringLiteral("key"),       QStringLiteral("unit"),
        QStringLiteral("units"),       QStringLiteral("dimension"), QStringLiteral("comment"),
        QStringLiteral("description"), QStringLiteral("note"),      QStringLiteral("length")};
    return names[which];
}

const QString* nameKeys = &member(1);
const QString* unitKeys = &member(5);
const QString* commentKeys = &member(8);

// typeof value === "object" for a value that is set.
bool isRecordLike(const QJSValue& value)
{
    return value.isObject() && !value.isCallable();
}

bool isSet(const QJSValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

} // namespace

ScalarValueCollector::ScalarValueCollector(QJSEngine* engine, QStringList skippedTopNames)
    : m_engine(engine), m_skipped(std::move(skippedTopNames))
{
    m_string = engine->evaluate(
        QStringLiteral("(function (v) { try { return String(v) } catch (e) { return \"\" } })"));
    m_records = engine->evaluate(QStringLiteral(
        "(function (flat) { const out = []; for (let i = 0; i + 5 < flat.length; i += 6) {"
        " out.push(flat[i + 5] ? { key: flat[i], name: flat[i + 1], value: flat[i + 2], unit: flat[i + 3],"
        " comment: flat[i + 4] } : { key: flat[i], name: flat[i + 1], value: flat[i + 2] }) } return out "
        "})"));
    m_keys = engine->evaluate(
        QStringLiteral("(function (v) { try { return Object.keys(v) } catch (e) { return [] } })"));
}

QString ScalarValueCollector::text(const QJSValue& value) const
{
    if (value.isString())
        return value.toString();
    if (value.isNumber() || value.isBool())
        return value.toString();
    return m_string.call({value}).toString();
}

QString ScalarValueCollector::firstText(const QJSValue& record, const QString* names, int count,
                                        const QString& fallback) const
{
    for (int i = 0; i < count; ++i) {
        const QJSValue value = record.property(names[i]);
        if (isSet(value)) {
            const QString converted = text(value);
            return converted.isEmpty() ? fallback : converted;
        }
    }
    return fallback;
}

void ScalarValueCollector::collect(const QJSValue& value, const QString& path, int depth,
                                   QList<Entry>& out) const
{
    if (!isSet(value) || depth < 0)
        return;
    if (!isRecordLike(value)) {
        out.append(Entry{path, path, value, false, {}, {}});
        return;
    }
    if (value.isArray())
        return;
    const QJSValue inner = value.property(member(0));
    if (isSet(inner) && !isRecordLike(inner)) {
        out.append(Entry{path, firstText(value, nameKeys, 4, path), inner, true,
                         firstText(value, unitKeys, 3, QString()),
                         firstText(value, commentKeys, 3, QString())});
        return;
    }
    // Object.keys: own enumerable names, index names first.
    const QJSValue names = m_keys.call({value});
    const quint32 n = names.property(member(11)).toUInt();
    for (quint32 i = 0; i < n; ++i) {
        const QString name = names.property(i).toString();
        if (path.isEmpty() && m_skipped.contains(name))
            continue;
        collect(value.property(name), path.isEmpty() ? name : path + QStringLiteral(" / ") + name, depth - 1,
                out);
    }
}

QJSValue ScalarValueCollector::toScript(const QList<Entry>& entries) const
{
    // The records are made in script from one flat list (key, name, value,
    // unit, comment, described per entry), which spares a member name per
    // member written from here.
    QJSValue flat = m_engine->newArray(quint32(entries.size() * 6));
    quint32 at = 0;
    for (const Entry& entry : entries) {
        flat.setProperty(at++, entry.key);
        flat.setProperty(at++, entry.name);
        flat.setProperty(at++, entry.value);
        flat.setProperty(at++, entry.unit);
        flat.setProperty(at++, entry.comment);
        flat.setProperty(at++, entry.described);
    }
    return m_records.call({flat});
}

} // namespace vovezero
