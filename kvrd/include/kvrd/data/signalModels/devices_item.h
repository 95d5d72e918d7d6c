#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

namespace kvrd::data::signalModels {

class devices_signals_model;

// One acquisition device of a project: the driver that serves it
// (`deviceName`, a plug-in id), the identifier handed to that driver, its
// rate, whether it is a mobile route recorder, and its input channels. Its
// device object in the devices document has "deviceId", "rate", "deviceName",
// "isMobile", "alias", "signalsModel" and "uuid" (braced, lower case). A key of
// the wrong JSON type reads as its default; a missing or empty "uuid" gives a
// new random one, a text that is no UUID the null UUID.
class KVRD_EXPORT devices_item : public QObject
{
    Q_OBJECT

public:
    explicit devices_item(QObject* parent = nullptr);
    devices_item(const QJsonObject& json, QObject* parent = nullptr);
    ~devices_item() override;

    // Reads every key; the channel model is replaced (the old one is deleted
    // later, so a caller still holding it finishes its turn). Emits dataChanged().
    void jsonToItem(const QJsonObject& json);
    QJsonObject itemToJson() const;

    QUuid uuid = QUuid::createUuid();
    QString deviceId = QStringLiteral("0");
    QString alias;
    QString deviceName;
    int rate = 128000;
    bool isMobile = false;
    // Owned, never null, without a QObject parent.
    devices_signals_model* signalsModel;

signals:
    void dataChanged();

private:
    // Every key into the fields, with a new channel model.
    void readFields(const QJsonObject& json);
};

} // namespace kvrd::data::signalModels
