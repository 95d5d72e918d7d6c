#pragma once

#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kvrd::data::signalModels {

// The speed reference ("tacho") settings of a point or a recording, with a
// JSON form of nine keys. fromJson sets every member: a missing key or a value
// of another JSON type gives the member's default, an int member takes only a
// whole number in the int range, and tachoState is kept without a range check.
// A copy is tacho_options(other.toJson()).
class KVRD_EXPORT tacho_options : public QObject
{
    Q_OBJECT

public:
    tacho_options();
    explicit tacho_options(const QJsonObject& json);

    void fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // "From signal", "Manual", "From info"; "Unknown" for any other value.
    static QString getTachoStateName(kvrd::customTypes::tachoState state);

    bool recalcTacho = false;
    bool isTachoEnabled = false;
    double minTacho = 0.0;
    double maxTacho = 1000.0;
    double tachoValue = 0.0;
    double tachoFromInfo = 0.0;
    int tachoChannel = 0;
    kvrd::customTypes::tachoState tachoState = kvrd::customTypes::fromSignal;
    QString tachoChannelName;
};

} // namespace kvrd::data::signalModels
