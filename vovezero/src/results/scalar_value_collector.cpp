/*
 * Walks a script value or its JSON form and gathers the scalars in it as a flat list of entries,
 * each keyed by its path of member names joined with " / ". The two collect overloads follow the
 * same rules, so a change to one belongs in the other as well. A record with a scalar under
 * "value" becomes one described entry with a name, unit and comment; other records are walked
 * member by member, and arrays are left out. The list can then travel through script wrapped in a
 * variant, or be turned into script records by toScript.
 */
#include "vovezero/results/scalar_value_collector.h"

#include "vovezero/results/json_value_ops.h"

#include <QJSEngine>

#include <algorithm>
#include <array>

namespace vovezero {

namespace {

// The order is part of the contract: callers name runs of this table by first index and count.
// Names are 1 to 4, units 5 to 7, comments 8 to 10, so a new text must keep each run unbroken and
// the counts in step.
const QString& member(int which)
{
    static const QString names[] = {
        QStringLiteral("value"),       QStringLiteral("name"),      QStringLiteral("label"),
        QStringLiteral("title"),       QStringLiteral("key"),       QStringLiteral("unit"),
        QStringLiteral("units"),       QStringLiteral("dimension"), QStringLiteral("comment"),
        QStringLiteral("description"), QStringLiteral("note"),      QStringLiteral("length")};
    return names[which];
}

// These point into the static table, so nameKeys[0] is "name" and nameKeys[3] is "key". Calling
// member() here also builds the table before its address is taken.
const QString* nameKeys = &member(1);
const QString* unitKeys = &member(5);
const QString* commentKeys = &member(8);

// typeof value === "object" for a value that is set.
bool isRecordLike(const QJSValue& value)
{
    // Arrays pass this test too, so collect checks isArray separately before it reads members.
    return value.isObject() && !value.isCallable();
}

bool isSet(const QJSValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

bool isSet(const QJsonValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

// A JSON scalar as script holds it after JSON.parse.
QJSValue scriptScalar(const QJsonValue& value)
{
    if (value.isBool())
        return QJSValue(value.toBool());
    if (value.isString())
        return QJSValue(value.toString());
    // Everything else is taken as a number. Null would become 0 here, which is why callers test
    // isSet first.
    return QJSValue(value.toDouble());
}

// A record read once: its members in Object.keys order (array index names
// in number order, then the others in the record's order) and the members
// the walk asks for by name (member(0) .. member(10)).
struct RecordRead
{
    QList<std::pair<QString, QJsonValue>> members;
    // A slot whose name is absent keeps the default QJsonValue, which is null, so isSet treats
    // missing and null members alike.
    std::array<QJsonValue, 11> named;

    explicit RecordRead(const QJsonObject& record)
    {
        QList<std::pair<qint64, qsizetype>> indices;
        members.reserve(record.size());
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            QString key = it.key();
            for (std::size_t n = 0; n < named.size(); ++n) {
                if (key == member(int(n))) {
                    named[n] = it.value();
                    break;
                }
            }
            // The index is worked out before the key is moved into members, and members.size() is
            // the position the entry is about to take.
            const qint64 index = JsonValueOps::arrayIndex(key);
            if (index >= 0)
                indices.append({index, members.size()});
            members.append({std::move(key), it.value()});
        }
        if (indices.isEmpty())
            return;
        // Pairs sort by their numeric index first, so "9" comes before "10", which text order
        // would reverse.
        std::sort(indices.begin(), indices.end());
        QList<std::pair<QString, QJsonValue>> ordered;
        ordered.reserve(members.size());
        for (const auto& index : std::as_const(indices))
            ordered.append(members[index.second]);
        for (const auto& entry : std::as_const(members)) {
            if (JsonValueOps::arrayIndex(entry.first) < 0)
                ordered.append(entry);
        }
        members = std::move(ordered);
    }

    // safeText(firstDefined(record, names), fallback) over `count` names
    // from `first`.
    QString firstText(int first, int count, const QString& fallback) const
    {
        // The first set member decides, even when its text is empty. With name "" and label "Mass"
        // the answer is the fallback, not "Mass".
        for (int i = first; i < first + count; ++i) {
            const QJsonValue& value = named[std::size_t(i)];
            if (isSet(value)) {
                const QString converted = JsonValueOps().string(value).value_or(QString());
                return converted.isEmpty() ? fallback : converted;
            }
        }
        return fallback;
    }
};

} // namespace

ScalarValueCollector::ScalarValueCollector(QJSEngine* engine, QStringList skippedTopNames)
    : m_engine(engine), m_skipped(std::move(skippedTopNames))
{
    // String(v) can throw, for example for an object without a prototype. The empty text returned
    // then makes firstText use its fallback.
    m_string = engine->evaluate(
        QStringLiteral("(function (v) { try { return String(v) } catch (e) { return \"\" } })"));
    m_plain = engine->evaluate(
        QStringLiteral("(function (key, name, value) { return { key: key, name: name, value: value } })"));
    m_described =
        engine->evaluate(QStringLiteral("(function (key, name, value, unit, comment) { return { key: key, "
                                        "name: name, value: value, unit: unit, comment: comment } })"));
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
    // Depth is the number of member levels still allowed. With depth 1, {a: 1} yields "a" because
    // a is visited at depth 0, while the b in {a: {b: 1}} would be visited at -1 and is dropped.
    if (!isSet(value) || depth < 0)
        return;
    // Functions also end up here, since isRecordLike rejects them. With nothing to describe the
    // value, the path serves as both key and name.
    if (!isRecordLike(value)) {
        out.append(Entry{path, path, value, false, {}, {}});
        return;
    }
    if (value.isArray())
        return;
    // A scalar "value" ends the walk at this record, so its other members give no entries of their
    // own. If "value" is itself a record, the walk goes on and its scalars get paths such as "a /
    // value / b".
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
        // Skipped names count only while the path is empty; the same name further down is still
        // collected.
        if (path.isEmpty() && m_skipped.contains(name))
            continue;
        collect(value.property(name), path.isEmpty() ? name : path + QStringLiteral(" / ") + name, depth - 1,
                out);
    }
}

void ScalarValueCollector::collect(const QJsonValue& value, const QString& path, int depth,
                                   QList<Entry>& out) const
{
    if (!isSet(value) || depth < 0)
        return;
    if (!value.isObject() && !value.isArray()) {
        out.append(Entry{path, path, scriptScalar(value), false, {}, {}});
        return;
    }
    if (value.isArray())
        return;
    const RecordRead record(value.toObject());
    // Slot 0 is "value". The runs passed to firstText below match nameKeys, unitKeys and
    // commentKeys of the script overload.
    const QJsonValue& inner = record.named[0];
    if (isSet(inner) && !inner.isObject() && !inner.isArray()) {
        out.append(Entry{path, record.firstText(1, 4, path), scriptScalar(inner), true,
                         record.firstText(5, 3, QString()), record.firstText(8, 3, QString())});
        return;
    }
    for (const auto& [name, member] : record.members) {
        if (path.isEmpty() && m_skipped.contains(name))
            continue;
        collect(member, path.isEmpty() ? name : path + QStringLiteral(" / ") + name, depth - 1, out);
    }
}

QJSValue ScalarValueCollector::packToScript(Pack pack) const
{
    return m_engine->toScriptValue(QVariant::fromValue(std::move(pack)));
}

ScalarValueCollector::Pack ScalarValueCollector::packOf(const QJSValue& value)
{
    if (!value.isVariant())
        return nullptr;
    const QVariant variant = value.toVariant();
    // The type must match exactly, so a variant that holds anything else gives a null pack instead
    // of a converted one.
    return variant.metaType() == QMetaType::fromType<Pack>() ? variant.value<Pack>() : nullptr;
}

QJSValue ScalarValueCollector::toScript(const QList<Entry>& entries) const
{
    // Each record is made in script, which spares a member name per member
    // written from here; no list but the answer is made, as the engine's
    // allocation of a long list walks its free memory, which is long on a
    // heap of many results.
    QJSValue out = m_engine->newArray(quint32(entries.size()));
    quint32 at = 0;
    for (const Entry& entry : entries) {
        // Plain records have no unit or comment member at all, while described ones have both,
        // even when the text is empty.
        out.setProperty(at++, entry.described ? m_described.call({entry.key, entry.name, entry.value,
                                                                  entry.unit, entry.comment})
                                              : m_plain.call({entry.key, entry.name, entry.value}));
    }
    return out;
}

} // namespace vovezero
