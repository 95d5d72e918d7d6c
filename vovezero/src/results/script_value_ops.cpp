/*
 * Gives C++ code the reads and conversions of script values under JavaScript's own rules, without
 * a throwing conversion reaching the caller. Primitives are mostly handled directly through
 * QJSValue, and the rest goes to small script helpers that the constructor evaluates once and
 * keeps. Failures come back as NaN, an empty optional, undefined or 0, depending on the method.
 * toScript goes the other way and builds the answer's record from a ResultState.
 */
#include "vovezero/results/script_value_ops.h"

#include <QJSEngine>

#include <limits>

namespace vovezero {

namespace {

// The conversions and reads whose script form can throw or reach a prototype.
const char helperSource[] = R"((function () {
    return {
        number: function (value) { try { return Number(value) } catch (error) { return NaN } },
        string: function (value) { try { return String(value) } catch (error) { return undefined } },
        parse: function (text) { try { return JSON.parse(text) } catch (error) { return undefined } },
        get: function (value, name) { return value[name] },
        keyCount: function (value) { try { return Object.keys(value).length } catch (error) { return 0 } },
        // The answer's record and its source, their members in this order.
        state: function (state, color, priority, source, knownCount, disabled) {
            var record = { state: state, color: color, priority: priority, hasExceedance: priority >= 1,
                           known: !isNaN(priority), source: source }
            if (knownCount !== undefined)
                record.knownCount = knownCount
            if (disabled !== undefined)
                record.disabled = disabled
            return record
        },
        source: function (definition, value, ab, bc, cd, local) {
            if (local)
                return { definition: definition, value: value, ab: ab, bc: bc, cd: cd, local: true }
            return { definition: definition, value: value, ab: ab, bc: bc, cd: cd }
        },
        empty: Object.freeze({}),
        prototypeNames: Object.getOwnPropertyNames(Object.getPrototypeOf({}))
    }
})())";

} // namespace

ScriptValueOps::ScriptValueOps(QJSEngine* engine)
{
    // The source is a function that calls itself, so a single evaluation yields the object holding
    // all the helpers.
    const QJSValue helpers = engine->evaluate(QString::fromLatin1(helperSource));
    m_number = helpers.property(QStringLiteral("number"));
    m_string = helpers.property(QStringLiteral("string"));
    m_parse = helpers.property(QStringLiteral("parse"));
    m_get = helpers.property(QStringLiteral("get"));
    m_keyCount = helpers.property(QStringLiteral("keyCount"));
    // This one object is shared by its users; being frozen, it cannot gain members through one of
    // them.
    m_empty = helpers.property(QStringLiteral("empty"));
    m_state = helpers.property(QStringLiteral("state"));
    m_source = helpers.property(QStringLiteral("source"));
    const QJSValue names = helpers.property(QStringLiteral("prototypeNames"));
    const quint32 count = names.property(QStringLiteral("length")).toUInt();
    // Holds names such as "toString" and "constructor" as they stood at construction, for member()
    // to filter by.
    for (quint32 i = 0; i < count; ++i)
        m_prototypeNames.insert(names.property(i).toString());
}

ValueKind ScriptValueOps::kind(const QJSValue& value) const
{
    if (value.isUndefined())
        return ValueKind::Undefined;
    if (value.isNull())
        return ValueKind::Null;
    if (value.isBool())
        return ValueKind::Bool;
    if (value.isNumber())
        return ValueKind::Number;
    if (value.isString())
        return ValueKind::String;
    // Functions and arrays are objects to QJSValue as well, so both tests must come before
    // isObject.
    if (value.isCallable())
        return ValueKind::Function;
    if (value.isArray())
        return ValueKind::Array;
    if (value.isObject())
        return ValueKind::Object;
    // Reached by values of no listed kind, such as symbols.
    return ValueKind::Undefined;
}

double ScriptValueOps::number(const QJSValue& value) const
{
    // These conversions run no script code and cannot throw: null gives 0, true gives 1 and
    // unreadable text gives NaN.
    if (value.isNumber() || value.isString() || value.isBool() || value.isNull())
        return value.toNumber();
    if (value.isUndefined())
        return std::numeric_limits<double>::quiet_NaN();
    // An object may run its own valueOf or toString here; if that throws, the helper answers NaN.
    return m_number.call({value}).toNumber();
}

std::optional<QString> ScriptValueOps::string(const QJSValue& value) const
{
    if (value.isString() || value.isNumber() || value.isBool() || value.isNull() || value.isUndefined())
        return value.toString();
    const QJSValue converted = m_string.call({value});
    // The helper returns undefined when String() throws, which keeps a failed conversion apart
    // from one that gives an empty text.
    if (!converted.isString())
        return std::nullopt;
    return converted.toString();
}

QJSValue ScriptValueOps::get(const QJSValue& value, const QString& key) const
{
    // Inherited members are found here too: get of "toString" on a plain object gives the
    // function, where member() gives undefined.
    if (value.isObject())
        return value.property(key);
    return QJSValue();
}

QJSValue ScriptValueOps::member(const QJSValue& value, const QString& name) const
{
    // Must come first, since the get helper has no try block and value[name] throws on null and
    // undefined.
    if (value.isUndefined() || value.isNull())
        return QJSValue();
    const bool object = value.isObject();
    // A name found on Object.prototype counts only as an own member. For "toString", {a: 1} gives
    // undefined and {toString: 5} gives 5.
    if (m_prototypeNames.contains(name) && !(object && value.hasOwnProperty(name)))
        return QJSValue();
    if (object)
        return value.property(name);
    // Primitives need a script read to reach their members, such as the length 3 of "abc".
    return m_get.call({value, name});
}

QJSValue ScriptValueOps::parse(const QJSValue& text) const
{
    return m_parse.call({text});
}

double ScriptValueOps::arrayLength(const QJSValue& value) const
{
    // An object without a length gives NaN, for which a loop test like i < length is false from
    // the start.
    return value.property(QStringLiteral("length")).toNumber();
}

QJSValue ScriptValueOps::element(const QJSValue& value, qint64 index) const
{
    if (!value.isObject())
        return QJSValue();
    // Array indices end at 4294967294. Larger and negative numbers are ordinary names in script,
    // so -1 is read as the member "-1".
    if (index >= 0 && index < qint64(std::numeric_limits<quint32>::max()))
        return value.property(quint32(index));
    return value.property(numberText(double(index)));
}

double ScriptValueOps::ownKeyCount(const QJSValue& value) const
{
    // Object.keys throws for null and undefined, and the helper turns that into 0.
    return m_keyCount.call({value}).toNumber();
}

QJSValue ScriptValueOps::toScript(const ResultState<QJSValue>& state) const
{
    // The arguments are positional and must follow the helper's parameter order. A false local
    // leaves that member out of the source altogether.
    const QJSValue source =
        state.hasSource
            ? m_source.call({state.definition, state.value, state.ab, state.bc, state.cd, state.local})
            : QJSValue(QJSValue::NullValue);
    // An undefined count or disabled flag makes the helper omit the member. It derives two more
    // from priority: 2 gives hasExceedance and known both true, 0 gives only known, and NaN gives
    // neither.
    return m_state.call({state.state, state.color, state.priority, source,
                         state.hasKnownCount ? QJSValue(state.knownCount) : QJSValue(),
                         state.hasDisabled ? QJSValue(state.disabled) : QJSValue()});
}

} // namespace vovezero
