/*
 * Answers the loader with a fixed id and new drivers, keeping no state.
 */
#include "w470.h"

#include "device_w470.h"

w470::w470(QObject* parent) : QObject(parent) {}

QString w470::id() const
{
    return QStringLiteral("w470");
}

kvr::hw::adc* w470::create_adc(QObject* parent)
{
    return new device_w470(parent);
}
