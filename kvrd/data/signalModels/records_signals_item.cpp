/*
 * Converts one recorded signal to and from JSON; the constructor and itemToJson use the same four
 * keys, which have to match for a saved signal to load again.
 */
#include "kvrd/data/signalModels/records_signals_item.h"

namespace kvrd::data::signalModels {

records_signals_item::records_signals_item(QObject* parent) : QObject(parent) {}

records_signals_item::records_signals_item(const QJsonObject& json, QObject* parent) : QObject(parent)
{
    portNumber = json.value(QLatin1String("portNumber")).toInt(0);
    units = json.value(QLatin1String("units")).toString(QString());
    name = json.value(QLatin1String("name")).toString(QString());
    // Without a usable number the factor is 1, not 0, which would wipe out any value multiplied by
    // it.
    scaleFactor = json.value(QLatin1String("scaleFactor")).toDouble(1.0);
}

QJsonObject records_signals_item::itemToJson() const
{
    return QJsonObject{{QLatin1String("portNumber"), portNumber},
                       {QLatin1String("units"), units},
                       {QLatin1String("name"), name},
                       {QLatin1String("scaleFactor"), scaleFactor}};
}

} // namespace kvrd::data::signalModels
