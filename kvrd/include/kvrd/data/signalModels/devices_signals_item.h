#pragma once

#include "kvrd/kvrd_global.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kvrd::data::signalModels {

// One input channel of an acquisition device. Its channel object is what the
// devices document stores and what the device binding hands to a driver:
// "portNumber", "units", "name", "sensitivity", "gain", "offset", "reference",
// "inverse", "iepe", "coupling" and "color" (32-bit ARGB as a signed integer, so
// an opaque colour is negative; an unset colour is written as opaque black). A
// key of the wrong JSON type, or an integer outside the int range, reads as its
// default.
class KVRD_EXPORT devices_signals_item : public QObject
{
    Q_OBJECT

public:
    explicit devices_signals_item(QObject* parent = nullptr);
    devices_signals_item(const QJsonObject& json, QObject* parent = nullptr);
    ~devices_signals_item() override;

    QJsonObject itemToJson() const;
    // From 32-bit ARGB.
    void setColor(unsigned int argb);
    // alpha << 24 | red << 16 | green << 8 | blue; an unset colour gives opaque black.
    int getColorToInt() const;

    int portNumber = 0;
    QString units;
    QString name;
    double sensitivity = 1.0;
    double gain = 1.0;
    double offset = 0.0;
    double reference = 1.0;
    bool inverse = false;
    bool iepe = false;
    bool coupling = true;
    QColor color;
};

} // namespace kvrd::data::signalModels
