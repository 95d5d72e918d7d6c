#pragma once

#include <kvr_hw/hardware_interface.h>

#include <QObject>

// The plug-in object of libRivulet: names the stream driver "Rivulet" and
// creates its drivers for the loader (kvr::hw::hw).
class Rivulet : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "rivulet.json")
    Q_INTERFACES(kvr::hardware_interface)

public:
    // The parent is not used: the plug-in object lives as long as the process.
    explicit Rivulet(QObject* parent = nullptr);

    QString id() const override;
    // A new Rivulet_device without a parent (the argument is not used); the
    // caller owns it.
    kvr::hw::adc* create_adc(QObject* parent) override;
};
