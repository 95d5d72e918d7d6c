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
        empty: Object.freeze({}),
        prototypeNames: Object.getOwnPropertyNames(Object.getPrototypeOf({}))
    }
})())";

} // namespace

ScriptValueOps::ScriptValueOps(QJSEngine* engine) : m_engine(engine)
{
    const QJSValue helpers = engine->evaluate(QString::fromLatin1(helperSource));
    m_number = helpers.property(QStringLiteral("number"));
    m_string = helpers.property(QStringLiteral("string"));
    m_parse = helpers.property(QStringLiteral("parse"));
    m_get = helpers.property(QStringLiteral("get"));
    m_keyCount = helpers.property(QStringLiteral("keyCount"));
    m_empty = helpers.property(QStringLiteral("empty"));
    const QJSValue names = helpers.property(QStringLiteral("prototypeNames"));
    const quint32 count = names.property(QStringLiteral("length")).toUInt();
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
    if (value.isCallable())
        return ValueKind::Function;
    if (value.isArray())
        return ValueKind::Array;
    if (value.isObject())
        return ValueKind::Object;
    return ValueKind::Undefined;
}

double ScriptValueOps::number(const QJSValue& value) const
{
    if (value.isNumber() || value.isString() || value.isBool() || value.isNull())
        return value.toNumber();
    if (value.isUndefined())
        return std::numeric_limits<double>::quiet_NaN();
    return m_number.call({value}).toNumber();
}

std::optional<QString> ScriptValueOps::string(const QJSValue& value) const
{
    if (value.isString() || value.isNumber() || value.isBool() || value.isNull() || value.isUndefined())
        return value.toString();
    const QJSValue converted = m_string.call({value});
    if (!converted.isString())
        return std::nullopt;
    return converted.toString();
}

QJSValue ScriptValueOps::get(const QJSValue& value, const QString& key) const
{
    if (value.isObject())
        return value.property(key);
    return QJSValue();
}

QJSValue ScriptValueOps::member(const QJSValue& value, const QString& name) const
{
    if (value.isUndefined() || value.isNull())
        return QJSValue();
    const bool object = value.isObject();
    if (m_prototypeNames.contains(name) && !(object && value.hasOwnProperty(name)))
        return QJSValue();
    if (object)
        return value.property(name);
    return m_get.call({value, name});
}

QJSValue ScriptValueOps::parse(const QJSValue& text) const
{
    return m_parse.call({text});
}

double ScriptValueOps::arrayLength(const QJSValue& value) const
{
    return value.property(QStringLiteral("length")).toNumber();
}

QJSValue ScriptValueOps::element(const QJSValue& value, qint64 index) const
{
    if (!value.isObject())
        return QJSValue();
    if (index >= 0 && index < qint64(std::numeric_limits<quint32>::max()))
        return value.property(quint32(index));
    return value.property(numberText(double(index)));
}

double ScriptValueOps::ownKeyCount(const QJSValue& value) const
{
    return m_keyCount.call({value}).toNumber();
}

QJSValue ScriptValueOps::toScript(const ResultState<QJSValue>& state) const
{
    QJSValue record = m_engine->newObject();
    record.setProperty(QStringLiteral("state"), state.state);
    record.setProperty(QStringLiteral("color"), state.color);
    record.setProperty(QStringLiteral("priority"), state.priority);
    record.setProperty(QStringLiteral("hasExceedance"), state.hasExceedance());
    record.setProperty(QStringLiteral("known"), state.known());
    if (state.hasSource) {
        QJSValue source = m_engine->newObject();
        source.setProperty(QStringLiteral("definition"), state.definition);
        source.setProperty(QStringLiteral("value"), state.value);
        source.setProperty(QStringLiteral("ab"), state.ab);
        source.setProperty(QStringLiteral("bc"), state.bc);
        source.setProperty(QStringLiteral("cd"), state.cd);
        if (state.local)
            source.setProperty(QStringLiteral("local"), true);
        record.setProperty(QStringLiteral("source"), source);
    } else {
        record.setProperty(QStringLiteral("source"), QJSValue(QJSValue::NullValue));
    }
    if (state.hasKnownCount)
        record.setProperty(QStringLiteral("knownCount"), state.knownCount);
    if (state.hasDisabled)
        record.setProperty(QStringLiteral("disabled"), state.disabled);
    return record;
}

} // namespace vovezero
