/*
 * Turns rules and settings from script into JSON request options, or answers null if some part
 * cannot be carried over exactly. requestOptions fetches the engine's Object.prototype once, and
 * the recursive exactJson uses it to tell plain records from other objects. One refused member
 * anywhere refuses the whole request.
 */
#include "result_summary_tools.h"

#include "vovezero/results/result_summary.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace vovezero {

namespace {

// The outermost value is at depth 0, so depth 64 is still read and 65 is refused. This also ends
// the recursion for an object that contains itself.
constexpr int maximumDepth = 64;

} // namespace

ResultSummaryTools::ResultSummaryTools(QObject* parent) : QObject(parent) {}

QStringList ResultSummaryTools::summaryFieldNames() const
{
    return ResultSummary::fieldNames();
}

QJSValue ResultSummaryTools::requestOptions(const QJSValue& localRules, const QJSValue& settings,
                                            double defaultExceedanceThreshold, double largeListLength)
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue(QJSValue::NullValue);
    // Has to be set before exactJson runs, which would otherwise not recognise ordinary records as
    // plain.
    if (m_objectPrototype.isUndefined())
        m_objectPrototype = engine->evaluate(QStringLiteral("Object.prototype"));
    const std::optional<QJsonValue> rules = exactJson(localRules, 0);
    const std::optional<QJsonValue> states = exactJson(settings, 0);
    // The rules may be any JSON value, but the settings have to be a record: a list or null is
    // refused. The two numbers are checked here because they do not pass through exactJson.
    if (!rules || !states || !states->isObject() || !std::isfinite(defaultExceedanceThreshold) ||
        !std::isfinite(largeListLength))
        return QJSValue(QJSValue::NullValue);
    return engine->toScriptValue(
        QJsonObject{{QStringLiteral("localRules"), *rules},
                    {QStringLiteral("settings"), *states},
                    {QStringLiteral("defaultExceedanceThreshold"), defaultExceedanceThreshold},
                    {QStringLiteral("largeListLength"), largeListLength}});
}

std::optional<QJsonValue> ResultSummaryTools::exactJson(const QJSValue& value, int depth) const
{
    if (depth > maximumDepth)
        return std::nullopt;
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    if (value.isBool())
        return QJsonValue(value.toBool());
    if (value.isNumber()) {
        const double number = value.toNumber();
        if (!std::isfinite(number))
            return std::nullopt;
        return QJsonValue(number);
    }
    if (value.isString())
        return QJsonValue(value.toString());
    // Undefined ends here too, as it is not an object, so a hole in a list refuses the list.
    if (!value.isObject() || value.isCallable() || value.isQObject() || value.isDate() || value.isRegExp() ||
        value.isError())
        return std::nullopt;
    const QJSValue prototype = value.prototype();
    // An object without a prototype counts as plain too. A plain record such as {length: 3} is
    // read as a record, because only objects that are not plain are taken as lists for their
    // numeric length.
    const bool plain = prototype.isNull() || prototype.strictlyEquals(m_objectPrototype);
    const QJSValue length = value.property(QStringLiteral("length"));
    // A list: a script array, or a list from C++ (a sequence), read by
    // length and index as script reads it.
    if (value.isArray() || (!plain && length.isNumber())) {
        const double count = length.toNumber();
        // Written as a negation so that NaN, for which every comparison is false, is refused along
        // with negative lengths.
        if (!(count >= 0) || count > 1e7)
            return std::nullopt;
        QJsonArray array;
        for (quint32 i = 0; i < quint32(count); ++i) {
            const std::optional<QJsonValue> element = exactJson(value.property(i), depth + 1);
            if (!element)
                return std::nullopt;
            array.append(*element);
        }
        return array;
    }
    if (!plain)
        return std::nullopt;
    QJsonObject object;
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        if (it.name() == QLatin1String("__proto__"))
            return std::nullopt;
        const std::optional<QJsonValue> member = exactJson(it.value(), depth + 1);
        if (!member)
            return std::nullopt;
        object.insert(it.name(), *member);
    }
    return object;
}

} // namespace vovezero
