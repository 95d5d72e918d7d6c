/*
 * Turns JSON into script values in which a "__proto__" key stays an ordinary member, and lets the
 * JSON behind a record be found again later. rowToScript converts a row and marks its "resultJSON"
 * record with a number, stored on the script object under a registry symbol. markedJson reads that
 * number back and looks up the JSON in a store shared by all instances. The store is bounded, so
 * callers must be ready to get nothing back.
 */
#include "vovezero/results/script_json.h"

#include "vovezero/results/json_value_ops.h"

#include <QHash>
#include <QJSEngine>
#include <QJsonArray>

#include <algorithm>
#include <deque>

namespace vovezero {

namespace {

// The JSON of the marked records by mark, the oldest first out.
struct Marks
{
    QHash<double, QJsonObject> json;
    std::deque<double> order;
    double last = 0;

    double add(const QJsonObject& object)
    {
        // Numbers start at 1 and are not reused, so a record whose JSON has been dropped cannot
        // find that of a later one.
        last += 1;
        json.insert(last, object);
        order.push_back(last);
        // Both containers lose the same mark, which keeps them in step. The first add beyond the
        // limit drops mark 1.
        while (order.size() > std::size_t(ScriptJson::markLimit)) {
            json.remove(order.front());
            order.pop_front();
        }
        return last;
    }
};

Marks& marks()
{
    static Marks kept;
    return kept;
}

const QString& resultJsonName()
{
    static const QString name = QStringLiteral("resultJSON");
    return name;
}

} // namespace

ScriptJson::ScriptJson(QJSEngine* engine) : m_engine(engine)
{
    m_define =
        engine->evaluate(QStringLiteral("(function (record, name, value) { Object.defineProperty(record, "
                                        "name, { value: value, writable: true, "
                                        "enumerable: true, configurable: true }) })"));
    // The symbol of the registry is the same for every user in this engine.
    m_mark = engine->evaluate(QStringLiteral(
        "(function (record, id) { try { Object.defineProperty(record, Symbol.for(\"kvr.storedJson\"), "
        "{ value: id }) } catch (error) {} })"));
    m_markOf = engine->evaluate(
        QStringLiteral("(function (record) { return record !== null && typeof record === \"object\" ? "
                       "record[Symbol.for(\"kvr.storedJson\")] : undefined })"));
}

QJSValue ScriptJson::newList(QJSEngine* engine, qsizetype length)
{
    // A short list comes back with its length set but no elements, a long one filled with nulls.
    // Callers therefore have to write every index themselves.
    if (length < 4096)
        return engine->newArray(quint32(std::max<qsizetype>(length, 0)));
    // The lists of nulls of the last few lengths, shared by every engine of
    // the thread.
    thread_local std::deque<QJsonArray> made;
    for (const QJsonArray& nulls : made) {
        if (nulls.size() == length)
            return engine->toScriptValue(nulls);
    }
    QJsonArray nulls;
    for (qsizetype i = 0; i < length; ++i)
        nulls.append(QJsonValue::Null);
    made.push_front(nulls);
    // Keeps the four lengths made last; a hit does not move a list forward. After 5000, 6000,
    // 7000, 8000 and 9000, the list for 5000 is gone.
    if (made.size() > 4)
        made.pop_back();
    return engine->toScriptValue(nulls);
}

QJSValue ScriptJson::toScript(const QJsonValue& value) const
{
    // The engine converts the whole value in one call when no such key is held. The recursion asks
    // again for each part, so only the branches that need it are built member by member.
    if (!JsonValueOps::holdsProtoKey(value))
        return m_engine->toScriptValue(value);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJSValue made = newList(m_engine, array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            made.setProperty(quint32(i), toScript(array.at(i)));
        return made;
    }
    return madeRecord(value.toObject());
}

QJSValue ScriptJson::madeRecord(const QJsonObject& object) const
{
    static const QString protoKey = QStringLiteral("__proto__");
    QJSValue made = m_engine->newObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A plain write of this name would set the prototype.
        if (it.key() == protoKey)
            m_define.call({made, it.key(), toScript(it.value())});
        else
            made.setProperty(it.key(), toScript(it.value()));
    }
    return made;
}

QJSValue ScriptJson::rowToScript(const QJsonValue& row) const
{
    QJSValue made = toScript(row);
    if (row.isObject()) {
        // Script objects are references, so marking what the property returns marks the record
        // inside the row. Rows whose "resultJSON" is missing or not an object stay unmarked.
        const QJsonValue values = row.toObject().value(resultJsonName());
        if (values.isObject())
            mark(made.property(resultJsonName()), values.toObject());
    }
    return made;
}

void ScriptJson::mark(const QJSValue& record, const QJsonObject& json) const
{
    if (!record.isObject())
        return;
    // The property is neither writable nor configurable. A second mark on the same record throws
    // inside the helper, which swallows it, and the first number stays.
    m_mark.call({record, marks().add(json)});
}

std::optional<QJsonObject> ScriptJson::markedJson(const QJSValue& record) const
{
    if (!record.isObject())
        return std::nullopt;
    const QJSValue id = m_markOf.call({record});
    if (!id.isNumber())
        return std::nullopt;
    // The JSON is the one given when the record was marked; changes script has made to the record
    // since are not in it.
    const auto found = marks().json.constFind(id.toNumber());
    if (found == marks().json.constEnd())
        return std::nullopt;
    return found.value();
}

} // namespace vovezero
