/*
 * Names the plug-in and hands out parentless Trellis_device objects; both parent arguments are
 * ignored.
 */
#include "trellis.h"

#include "trellis_device.h"

Trellis::Trellis(QObject* parent) : QObject(nullptr)
{
    Q_UNUSED(parent);
}

QString Trellis::id() const
{
    return QStringLiteral("Trellis");
}

kvr::hw::adc* Trellis::create_adc(QObject* parent)
{
    Q_UNUSED(parent);
    return new Trellis_device(nullptr);
}
