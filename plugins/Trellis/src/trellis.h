#pragma once

#include <kvr_hw/hardware_interface.h>

#include <QObject>

// The plug-in object of libTrellis: names the cluster driver "Trellis" and
// creates its drivers for the loader (kvr::hw::hw). Qt's plug-in instance
// function makes one object without a parent and keeps it in a guarded
// pointer, so a deleted instance is made anew on the next call.
class Trellis : public QObject, public kvr::hardware_interface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "kavrel.hardware" FILE "trellis.json")
    Q_INTERFACES(kvr::hardware_interface)

public:
    // The parent is not used: the plug-in object lives as long as the process.
    explicit Trellis(QObject* parent = nullptr);

    QString id() const override;
    // A new Trellis_device without a parent (the argument is not used); the
    // caller owns it.
    kvr::hw::adc* create_adc(QObject* parent) override;
};
