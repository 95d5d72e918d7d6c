#pragma once

#include "kvr_hw_global.h"

#include <QObject>
#include <QString>
#include <QtPlugin>

namespace kvr {

namespace hw {
class adc;
} // namespace hw

// The interface of a driver plug-in. The plug-in's root class derives from
// QObject first and from this interface second, declares the interface with
// Q_INTERFACES(kvr::hardware_interface) and exports itself with
// Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "...") whose metadata holds
// {"Keys": ["adc"]}.
class KVR_HW_EXPORT hardware_interface
{
public:
    virtual ~hardware_interface();
    // The key under which the loader registers the plug-in.
    virtual QString id() const = 0;
    // A new driver; the caller owns it.
    virtual kvr::hw::adc* create_adc(QObject* parent);
};

} // namespace kvr

Q_DECLARE_INTERFACE(kvr::hardware_interface, "kavrel.hardware_interface/0.0")
