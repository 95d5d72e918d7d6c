#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kvrd::data::signalModels {

// One channel of a recording: the device input port it came from, its unit,
// its name and the factor that turns stored values into the unit. Its JSON has
// exactly "portNumber", "units", "name" and "scaleFactor"; a device channel's
// object reads with the scale factor 1.0 (its other keys are ignored). A key
// of the wrong JSON type, or a port that is no integer in the int range, reads
// as its default.
class KVRD_EXPORT records_signals_item : public QObject
{
    Q_OBJECT

public:
    explicit records_signals_item(QObject* parent = nullptr);
    records_signals_item(const QJsonObject& json, QObject* parent = nullptr);

    QJsonObject itemToJson() const;

    int portNumber = 0;
    QString units;
    QString name;
    double scaleFactor = 1.0;
};

} // namespace kvrd::data::signalModels
