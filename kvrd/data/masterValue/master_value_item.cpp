#include "kvrd/data/masterValue/master_value_item.h"

#include "kvrd/data/masterValue/master_value.h"

#include <QJsonArray>

#include <limits>

namespace kvrd::data::masterValue {

master_value_item::master_value_item(const QString& key, const QList<QVariant>& address, QObject* parent)
    : QObject(parent), address(address), key(key)
{
}

master_value_item::master_value_item(const QJsonValue& json, QObject* parent) : QObject(parent)
{
    const QJsonObject object = json.toObject();
    key = object.value(QLatin1String("key")).toString();
    ab = object.value(QLatin1String("ab")).toDouble(0.0);
    bc = object.value(QLatin1String("bc")).toDouble(0.0);
    cd = object.value(QLatin1String("cd")).toDouble(0.0);
    for (const QJsonValue& step : object.value(QLatin1String("address")).toArray()) {
        if (step.isString())
            address.append(step.toString());
        else if (step.isDouble())
            address.append(step.toDouble());
        else
            address.append(step.toVariant());
    }
    // Stored signed; an unsigned value of the same bits reads alike.
    const qint64 argb = object.value(QLatin1String("color")).toInteger(std::numeric_limits<qint64>::min());
    if (argb >= std::numeric_limits<qint32>::min() && argb <= std::numeric_limits<quint32>::max())
        setColor(quint32(argb));
}

void master_value_item::setColor(unsigned int argb)
{
    color = QColor::fromRgba(argb);
}

unsigned int master_value_item::getColorToInt() const
{
    return quint32(color.alpha()) << 24 | quint32(color.red()) << 16 | quint32(color.green()) << 8 |
           quint32(color.blue());
}

QString master_value_item::getSerializedAddress() const
{
    return master_value::serializeMasterValueAddress(&address);
}

QJsonObject master_value_item::itemToJson() const
{
    QJsonArray steps;
    for (const QVariant& step : address)
        steps.append(QJsonValue::fromVariant(step));
    return QJsonObject{{QLatin1String("key"), key}, {QLatin1String("address"), steps},
                       {QLatin1String("ab"), ab},   {QLatin1String("bc"), bc},
                       {QLatin1String("cd"), cd},   {QLatin1String("color"), qint32(getColorToInt())}};
}

} // namespace kvrd::data::masterValue
