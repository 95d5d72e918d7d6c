/*
 * Moves one device, its signals included, between JSON and an item object. Both ways of reading go
 * through readFields, which builds a fresh signals model on each call; the item owns that model,
 * and itemToJson asks it for its part of the object. Loading into an existing item swaps the model
 * first and announces the change once all fields are set.
 */
#include "kvrd/data/signalModels/devices_item.h"

#include "kvrd/data/signalModels/devices_signals_model.h"

#include <QJsonArray>

namespace kvrd::data::signalModels {

namespace {

void register_types()
{
    qRegisterMetaType<kvrd::data::signalModels::devices_item*>("kvrd::data::signalModels::devices_item*");
}
Q_CONSTRUCTOR_FUNCTION(register_types)

QUuid readUuid(const QJsonValue& value)
{
    // A missing, non-string or empty value gets a new random uuid, while text that doesn't parse
    // as a uuid becomes the null uuid.
    const QString text = value.toString();
    return text.isEmpty() ? QUuid::createUuid() : QUuid::fromString(text);
}

} // namespace

devices_item::devices_item(QObject* parent)
    : QObject(parent), signalsModel(new devices_signals_model(nullptr))
{
}

devices_item::devices_item(const QJsonObject& json, QObject* parent) : QObject(parent), signalsModel(nullptr)
{
    readFields(json);
    emit dataChanged();
}

devices_item::~devices_item()
{
    delete signalsModel;
}

void devices_item::jsonToItem(const QJsonObject& json)
{
    // readFields overwrites the pointer without freeing what it held, so the old model is
    // remembered here. deleteLater keeps it alive until control is back in the event loop.
    devices_signals_model* old = signalsModel;
    readFields(json);
    old->deleteLater();
    emit dataChanged();
}

void devices_item::readFields(const QJsonObject& json)
{
    deviceId = json.value(QLatin1String("deviceId")).toString(QStringLiteral("0"));
    rate = json.value(QLatin1String("rate")).toInt(128000);
    deviceName = json.value(QLatin1String("deviceName")).toString(QString());
    isMobile = json.value(QLatin1String("isMobile")).toBool(false);
    alias = json.value(QLatin1String("alias")).toString(QString());
    signalsModel = new devices_signals_model(json.value(QLatin1String("signalsModel")).toArray(), nullptr);
    uuid = readUuid(json.value(QLatin1String("uuid")));
}

QJsonObject devices_item::itemToJson() const
{
    return QJsonObject{{QLatin1String("deviceId"), deviceId},
                       {QLatin1String("rate"), rate},
                       {QLatin1String("deviceName"), deviceName},
                       {QLatin1String("isMobile"), isMobile},
                       {QLatin1String("alias"), alias},
                       {QLatin1String("signalsModel"), signalsModel->modelToJson()},
                       {QLatin1String("uuid"), uuid.toString()}};
}

} // namespace kvrd::data::signalModels
