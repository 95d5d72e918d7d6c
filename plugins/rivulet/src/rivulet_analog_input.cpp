/*
 * Keeps the reported channel state and adds it to the base class's settings as labelled entries.
 * Each setter follows one order: return on an equal value, store, then emit parameter_changed(),
 * so a directly connected slot that calls settings() already reads the new value. The port state
 * also picks an icon before its signal goes out.
 */
#include "rivulet_analog_input.h"

#include <QCoreApplication>
#include <QFile>

namespace {

QString tr_input(const char* text)
{
    return QCoreApplication::translate("kvr::hw::analog_input", text);
}

// The label arrives as untranslated source text, marked with QT_TRANSLATE_NOOP by the caller, and
// is looked up on each call, so it follows the translator installed at that moment.
QJsonObject read_only(const QJsonValue& value, const char* label)
{
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("label"), tr_input(label)}};
}

} // namespace

Rivulet_analog_input::Rivulet_analog_input(QString name, kvr::device* device)
    : analog_input(std::move(name), false, false, device)
{
}

Rivulet_analog_input::~Rivulet_analog_input() = default;

QJsonObject Rivulet_analog_input::settings() const
{
    // QJsonObject keeps its keys sorted, so the numeric prefixes, not the order of these inserts,
    // set the order of the four entries.
    QJsonObject s = analog_input::settings();
    s.insert(QStringLiteral("90_portState"),
             read_only(portState, QT_TRANSLATE_NOOP("kvr::hw::analog_input", "Port state")));
    s.insert(QStringLiteral("91_adcOnline"),
             read_only(adcOnline ? tr_input("ONLINE") : tr_input("OFFLINE"),
                       QT_TRANSLATE_NOOP("kvr::hw::analog_input", "ADC state")));
    s.insert(QStringLiteral("92_adcSN"),
             read_only(adcSN, QT_TRANSLATE_NOOP("kvr::hw::analog_input", "ADC S/N")));
    s.insert(QStringLiteral("93_adcPort"),
             read_only(adcPort, QT_TRANSLATE_NOOP("kvr::hw::analog_input", "ADC port")));
    return s;
}

void Rivulet_analog_input::setAdcSN(int value)
{
    if (value == adcSN)
        return;
    adcSN = value;
    emit parameter_changed(QStringLiteral("adcSN"));
}

void Rivulet_analog_input::setAdcPort(int value)
{
    if (value == adcPort)
        return;
    adcPort = value;
    emit parameter_changed(QStringLiteral("adcPort"));
}

void Rivulet_analog_input::setAdcOnline(bool value)
{
    if (value == adcOnline)
        return;
    adcOnline = value;
    emit parameter_changed(QStringLiteral("adcOnline"));
}

void Rivulet_analog_input::setPortState(const QString& value)
{
    if (value == portState)
        return;
    portState = value;
    const QString icon = icon_for(value);
    // An unknown state or a resource that can't be opened leaves the previous icon, yet the change
    // is still announced below.
    if (!icon.isEmpty()) {
        QFile file(icon);
        if (file.open(QIODevice::ReadOnly))
            set_icon(file.readAll());
    }
    emit parameter_changed(QStringLiteral("portState"));
}

// Matching is exact and case-sensitive: "IEPE_OPEN" selects the warning icon, "iepe_open" gives an
// empty string.
QString Rivulet_analog_input::icon_for(const QString& port_state)
{
    if (port_state == QLatin1String("UNDEFINED"))
        return QStringLiteral(":/stream/channel_undefined");
    if (port_state == QLatin1String("IEPE_OK") || port_state == QLatin1String("UNCONTROLLED") ||
        port_state == QLatin1String("TACHO") || port_state == QLatin1String("IEPE_DISABLED"))
        return QStringLiteral(":/stream/channel_ok");
    if (port_state == QLatin1String("IEPE_SHORT") || port_state == QLatin1String("IEPE_OPEN"))
        return QStringLiteral(":/stream/channel_warning");
    return QString();
}
