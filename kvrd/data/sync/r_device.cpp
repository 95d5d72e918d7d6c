#include "kvrd/data/sync/r_device.h"

#include "kvrd/data/project.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "sync_record_support.h"

#include <QUuid>

namespace kvrd::data::sync {

namespace support = record_support;
using kvrd::data::signalModels::devices_item;

namespace {

QJsonObject deviceObjectOf(const QJsonValue& element)
{
    return element[QLatin1String("device_options_json")].toObject();
}

QString aliasOf(const QJsonObject& device)
{
    return device.value(QLatin1String("alias")).toString();
}

} // namespace

r_device::r_device(kvrd::data::project* project, devices_item* device)
    : r_base(LOCAL), localJson(device->itemToJson()), uuid(device->uuid.toString()), project(project)
{
    support::debug(
        QStringLiteral("%1 [SYNC][r_device] local created [ %2 ]").arg(support::now(), aliasOf(localJson)));
}

r_device::r_device(kvrd::data::project* project, const QJsonValue& element)
    : r_base(REMOTE), remoteJson(deviceObjectOf(element)),
      uuid(remoteJson.value(QLatin1String("uuid")).toString()), project(project)
{
    support::debug(
        QStringLiteral("%1 [SYNC][r_device] remote created [ %2 ]").arg(support::now(), aliasOf(remoteJson)));
}

r_device::~r_device()
{
    support::debug(QStringLiteral("%1 [SYNC][r_device] deleted [ remote alias: %2, local alias: %3 ]")
                       .arg(support::now(), aliasOf(remoteJson), aliasOf(localJson)));
}

void r_device::setRemoteData(const QJsonValue& element)
{
    remoteJson = deviceObjectOf(element);
    if (state != REMOTE)
        compareValues();
}

QByteArray r_device::localData() const
{
    return support::compactJson(localJson);
}

QByteArray r_device::remoteData() const
{
    return support::compactJson(remoteJson);
}

void r_device::saveToLocal()
{
    if (state == REMOTE) {
        project->devicesModel->append(new devices_item(remoteJson, nullptr));
    } else if (state == NOT_EQ) {
        devices_item* device = project->devicesModel->getItemByUuid(QUuid::fromString(uuid));
        if (!device)
            return;
        device->jsonToItem(remoteJson);
    } else {
        return;
    }
    localJson = remoteJson;
    project->projectEntryModified();
    state = BOTH;
    emit changed();
}

} // namespace kvrd::data::sync
