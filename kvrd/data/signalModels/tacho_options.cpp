/*
 * Keeps the tacho settings and converts them to and from JSON, with a display name for each state.
 * The state is stored as the enum's integer value, so renumbering the enumerators would change the
 * meaning of saved settings.
 */
#include "kvrd/data/signalModels/tacho_options.h"

namespace kvrd::data::signalModels {

tacho_options::tacho_options() : QObject(nullptr) {}

tacho_options::tacho_options(const QJsonObject& json) : tacho_options()
{
    fromJson(json);
}

void tacho_options::fromJson(const QJsonObject& json)
{
    // Each field is assigned on every call, so a key missing from the JSON resets its field to the
    // default instead of keeping the former value.
    recalcTacho = json.value(QLatin1String("recalcTacho")).toBool(false);
    tachoValue = json.value(QLatin1String("tachoValue")).toDouble(0.0);
    tachoChannel = json.value(QLatin1String("tachoChannel")).toInt(0);
    // The integer is cast without a range check, so tachoState may hold a number that no
    // enumerator has.
    tachoState = kvrd::customTypes::tachoState(json.value(QLatin1String("tachoState")).toInt(0));
    tachoChannelName = json.value(QLatin1String("tachoChannelName")).toString(QString());
    isTachoEnabled = json.value(QLatin1String("isTachoEnabled")).toBool(false);
    minTacho = json.value(QLatin1String("minTacho")).toDouble(0.0);
    maxTacho = json.value(QLatin1String("maxTacho")).toDouble(1000.0);
    tachoFromInfo = json.value(QLatin1String("tachoFromInfo")).toDouble(0.0);
}

QJsonObject tacho_options::toJson() const
{
    return QJsonObject{
        {QLatin1String("recalcTacho"), recalcTacho},    {QLatin1String("isTachoEnabled"), isTachoEnabled},
        {QLatin1String("minTacho"), minTacho},          {QLatin1String("maxTacho"), maxTacho},
        {QLatin1String("tachoChannel"), tachoChannel},  {QLatin1String("tachoValue"), tachoValue},
        {QLatin1String("tachoState"), int(tachoState)}, {QLatin1String("tachoChannelName"), tachoChannelName},
        {QLatin1String("tachoFromInfo"), tachoFromInfo}};
}

QString tacho_options::getTachoStateName(kvrd::customTypes::tachoState state)
{
    switch (state) {
    case kvrd::customTypes::fromSignal:
        return tr("From signal");
    case kvrd::customTypes::manual:
        return tr("Manual");
    case kvrd::customTypes::fromInfo:
        return tr("From info");
    }
    // Reached by such a number; the switch has no default label, which lets compilers warn when a
    // new enumerator isn't handled.
    return tr("Unknown");
}

} // namespace kvrd::data::signalModels
