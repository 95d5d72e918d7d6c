#include "panel_json.h"

#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <cmath>

namespace kvrd::engine {

namespace {

struct conversion
{
    QList<QJSValue> enclosing;
    qint64 budget = panel_json::stepBudget;

    bool visit(const QJSValue& value, QJsonValue& out);
    bool array(const QJSValue& value, QJsonValue& out);
    bool object(const QJSValue& value, QJsonValue& out);
};

bool conversion::visit(const QJSValue& value, QJsonValue& out)
{
    if (--budget < 0 || enclosing.size() >= panel_json::maxDepth)
        return false;
    if (value.isNull()) {
        out = QJsonValue(QJsonValue::Null);
        return true;
    }
    if (value.isBool()) {
        out = value.toBool();
        return true;
    }
    if (value.isNumber()) {
        const double number = value.toNumber();
        if (!std::isfinite(number))
            return false;
        out = number;
        return true;
    }
    if (value.isString()) {
        out = value.toString();
        return true;
    }
    if (!value.isObject() || value.isCallable() || value.isQObject() || value.isQMetaObject() ||
        value.isDate() || value.isRegExp() || value.isError() || value.isVariant() || value.isUrl())
        return false;
    for (const QJSValue& container : std::as_const(enclosing)) {
        if (container.strictlyEquals(value))
            return false;
    }
    enclosing.append(value);
    const bool ok = value.isArray() ? array(value, out) : object(value, out);
    enclosing.removeLast();
    return ok;
}

bool conversion::array(const QJSValue& value, QJsonValue& out)
{
    const quint32 length = value.property(QStringLiteral("length")).toUInt();
    if (budget < qint64(length))
        return false;
    QJsonArray result;
    for (quint32 i = 0; i < length; ++i) {
        QJsonValue element;
        if (!visit(value.property(i), element))
            return false;
        result.append(element);
    }
    out = result;
    return true;
}

bool conversion::object(const QJSValue& value, QJsonValue& out)
{
    QJsonObject result;
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        QJsonValue member;
        if (!visit(it.value(), member))
            return false;
        result.insert(it.name(), member);
    }
    out = result;
    return true;
}

} // namespace

QJsonValue panel_json::convert(const QJSValue& value)
{
    conversion state;
    QJsonValue out;
    if (!state.visit(value, out))
        return QJsonValue(QJsonValue::Undefined);
    return out;
}

} // namespace kvrd::engine
