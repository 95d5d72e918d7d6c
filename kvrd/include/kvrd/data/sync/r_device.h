#pragma once

#include "kvrd/data/sync/r_base.h"

#include <QJsonObject>
#include <QString>

namespace kvrd::data {
class project;
}
namespace kvrd::data::signalModels {
class devices_item;
}

namespace kvrd::data::sync {

// The sync record of one acquisition device. Both sides are device objects
// in the form of devices_item::itemToJson(); the remote one is the
// "device_options_json" object of the server's element.
//
// saveToLocal(): a REMOTE record appends a new device built from the remote
// side to the project's devices model, which owns it from then on; a NOT_EQ
// record overwrites the local device of its UUID, or changes nothing when
// that device is gone. Either way the project is marked modified and the
// record becomes BOTH without comparing. LOCAL and BOTH do nothing.
class KVRD_EXPORT r_device : public r_base
{
    Q_OBJECT

public:
    // From a device of the project: LOCAL.
    r_device(kvrd::data::project* project, kvrd::data::signalModels::devices_item* device);
    // From an element of the server's device list: REMOTE.
    r_device(kvrd::data::project* project, const QJsonValue& element);
    ~r_device() override;

    // Replaces the remote side; compares unless the record is REMOTE. The
    // key `uuid` stays.
    void setRemoteData(const QJsonValue& element) override;
    QByteArray localData() const override;
    QByteArray remoteData() const override;
    void saveToLocal() override;

    QJsonObject localJson;
    QJsonObject remoteJson;
    // The device's UUID text in braces, the record's key in the container:
    // from the device, or from the remote side's "uuid"; never changed.
    QString uuid;
    kvrd::data::project* project;
};

} // namespace kvrd::data::sync
