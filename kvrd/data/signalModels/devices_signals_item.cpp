/*
 * Holds the settings of one device signal and converts them to and from JSON. Absent or mistyped
 * values get neutral defaults, such as a gain of 1 and an offset of 0. The colour travels as a
 * signed 32-bit integer holding ARGB, so the constructor's setColor and the writer's getColorToInt
 * have to agree on the byte order.
 */
#include "kvrd/data/signalModels/devices_signals_item.h"

namespace kvrd::data::signalModels {

namespace {

constexpr quint32 opaqueBlack = 0xff000000u;

} // namespace

devices_signals_item::devices_signals_item(QObject* parent) : QObject(parent) {}

devices_signals_item::devices_signals_item(const QJsonObject& json, QObject* parent) : QObject(parent)
{
    portNumber = json.value(QLatin1String("portNumber")).toInt(0);
    units = json.value(QLatin1String("units")).toString(QString());
    name = json.value(QLatin1String("name")).toString(QString());
    sensitivity = json.value(QLatin1String("sensitivity")).toDouble(1.0);
    gain = json.value(QLatin1String("gain")).toDouble(1.0);
    offset = json.value(QLatin1String("offset")).toDouble(0.0);
    reference = json.value(QLatin1String("reference")).toDouble(1.0);
    inverse = json.value(QLatin1String("inverse")).toBool(false);
    iepe = json.value(QLatin1String("iepe")).toBool(false);
    coupling = json.value(QLatin1String("coupling")).toBool(true);
    // toInt keeps the default for a non-integer or a value outside the signed
    // 32-bit range, such as an opaque colour written unsigned.
    setColor(quint32(json.value(QLatin1String("color")).toInt(int(opaqueBlack))));
}

devices_signals_item::~devices_signals_item() = default;

QJsonObject devices_signals_item::itemToJson() const
{
    return QJsonObject{
        {QLatin1String("portNumber"), portNumber},
        {QLatin1String("units"), units},
        {QLatin1String("name"), name},
        {QLatin1String("sensitivity"), sensitivity},
        {QLatin1String("gain"), gain},
        {QLatin1String("offset"), offset},
        {QLatin1String("reference"), reference},
        {QLatin1String("inverse"), inverse},
        {QLatin1String("iepe"), iepe},
        {QLatin1String("coupling"), coupling},
        {QLatin1String("color"), getColorToInt()},
    };
}

void devices_signals_item::setColor(unsigned int argb)
{
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would ignore it and
    // make the colour opaque.
    color = QColor::fromRgba(argb);
}

int devices_signals_item::getColorToInt() const
{
    // A colour that was never set is written as opaque black, -16777216.
    if (!color.isValid())
        return int(opaqueBlack);
    // The unsigned casts let an alpha of 255 move into the top bit without overflowing int. Opaque
    // red becomes 0xffff0000 and is returned as -65536, which fits the range toInt accepts when
    // reading it back.
    const quint32 argb = quint32(color.alpha()) << 24 | quint32(color.red()) << 16 |
                         quint32(color.green()) << 8 | quint32(color.blue());
    return int(argb);
}

} // namespace kvrd::data::signalModels
