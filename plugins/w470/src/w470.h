#pragma once

#include <kvr_hw/hardware_interface.h>

#include <QObject>

// The plug-in object of libw470: names the audio-class input driver "w470"
// and creates its drivers for the loader (kvr::hw::hw).
class w470 : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "w470.json")
    Q_INTERFACES(kvr::hardware_interface)

public:
    explicit w470(QObject* parent = nullptr);

    QString id() const override;
    // A new device_w470 with the given parent; the caller owns it.
    kvr::hw::adc* create_adc(QObject* parent) override;
};
