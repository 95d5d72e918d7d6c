/*
 * Builds the plug-in object and its drivers parentless, so no Qt parent deletes them.
 */
#include "rivulet.h"

#include "rivulet_device.h"

Rivulet::Rivulet(QObject* parent) : QObject(nullptr)
{
    Q_UNUSED(parent);
}

QString Rivulet::id() const
{
    return QStringLiteral("Rivulet");
}

kvr::hw::adc* Rivulet::create_adc(QObject* parent)
{
    Q_UNUSED(parent);
    return new Rivulet_device(nullptr);
}
