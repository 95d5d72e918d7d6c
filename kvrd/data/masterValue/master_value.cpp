#include "kvrd/data/masterValue/master_value.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace kvrd::data::masterValue {

namespace {

// An array step: a text holding a decimal integer, or a whole number.
std::optional<qint64> arrayIndex(const QVariant& step)
{
    if (step.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 index = step.toString().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(index) : std::nullopt;
    }
    const QJsonValue number = QJsonValue::fromVariant(step);
    if (!number.isDouble())
        return std::nullopt;
    const double value = number.toDouble();
    // Below 2^62 the conversion is exact; any array is far smaller.
    if (!std::isfinite(value) || value < 0 || value != std::floor(value) || value >= 4.6e18)
        return std::nullopt;
    return qint64(value);
}

// One step from the current value; undefined at a dead end.
QJsonValue step(const QJsonValue& current, const QVariant& address)
{
    if (current.isObject()) {
        if (address.typeId() != QMetaType::QString)
            return QJsonValue(QJsonValue::Undefined);
        return current.toObject().value(address.toString());
    }
    if (current.isArray()) {
        const QJsonArray array = current.toArray();
        const std::optional<qint64> index = arrayIndex(address);
        if (!index || *index < 0 || *index >= array.size())
            return QJsonValue(QJsonValue::Undefined);
        return array.at(*index);
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

bool master_value::toNumber(const QJsonValue& value, double& out)
{
    double number = 0.0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        static const QRegularExpression pattern(
            QStringLiteral("\\A[+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
        QString text = value.toString().trimmed();
        if (!pattern.match(text).hasMatch())
            return false;
        text.replace(u',', u'.');
        bool ok = false;
        number = QLocale::c().toDouble(text, &ok);
        if (!ok)
            return false;
    } else {
        return false;
    }
    if (!std::isfinite(number))
        return false;
    out = number;
    return true;
}

QJsonValue master_value::getMasterValue(const QJsonValue* result, const QList<QVariant>& address)
{
    if (!result)
        return QJsonValue(QJsonValue::Undefined);
    if (address.isEmpty())
        return QJsonValue(tr("undefined"));
    QJsonValue current = *result;
    for (auto it = address.crbegin(); it != address.crend(); ++it) {
        current = step(current, *it);
        if (current.isUndefined())
            break;
    }
    return current;
}

QString master_value::serializeMasterValueAddress(const QList<QVariant>* address)
{
    if (!address || address->isEmpty())
        return tr("not specified");
    QString text;
    for (auto it = address->crbegin(); it != address->crend(); ++it) {
        if (it->typeId() == QMetaType::QString)
            text += u'{' + it->toString() + u'}';
        else
            text += u'[' + it->toString() + u']';
    }
    return text;
}

} // namespace kvrd::data::masterValue
