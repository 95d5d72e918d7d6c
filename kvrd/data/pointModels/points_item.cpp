#include "kvrd/data/pointModels/points_item.h"

#include "kvrd/data/masterValue/master_value_model.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/data/signalModels/devices_item.h"
#include "kvrd/data/signalModels/devices_model.h"
#include "kvrd/data/signalModels/devices_signals_item.h"
#include "kvrd/data/signalModels/devices_signals_model.h"
#include "kvrd/data/signalModels/records_signals_item.h"
#include "kvrd/data/signalModels/records_signals_model.h"
#include "kvrd/data/signalModels/tacho_options.h"
#include "kvrd_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace kvrd::data::pointModels {

using kvrd::data::masterValue::master_value_model;
using kvrd::data::recordModels::records_model;
using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_model;
using kvrd::data::signalModels::devices_signals_item;
using kvrd::data::signalModels::records_signals_item;
using kvrd::data::signalModels::records_signals_model;
using kvrd::data::signalModels::tacho_options;

namespace {

const QString tag = QStringLiteral("points_item");

QString stringOr(const QJsonValue& value, const QString& fallback)
{
    return value.isString() ? value.toString() : fallback;
}

// Absent: the default; present with another type: the empty string.
QString presentString(const QJsonObject& json, QLatin1String key, const QString& fallback)
{
    if (!json.contains(key))
        return fallback;
    return json.value(key).toString(QString());
}

// QJsonValue::toInt takes only whole numbers in the int range.
int intOr(const QJsonValue& value, int fallback)
{
    return value.toInt(fallback);
}

} // namespace

QString points_item::defaultSyncServerUrl()
{
    return QStringLiteral("http://127.0.0.1/api/sync");
}

points_item::points_item(const QString& path, devices_model* devicesModel,
                         kvrd::storage::local_storage* localStorage, QObject* parent)
    : QObject(parent), devicesModel(devicesModel), deviceItem(new devices_item(nullptr)),
      uuid(QUuid::createUuid()), path(path), channelsToWrite(new QList<int>()),
      masterValueModel(new master_value_model(nullptr)), tachoOptions(new tacho_options()),
      localStorage(localStorage)
{
    m_ownDevice = deviceItem;
    setDeliveryDefaults();
    recordsModel = new records_model(path, uuid, localStorage, nullptr);
}

points_item::points_item(const QString& path, QJsonObject* json, devices_model* devicesModel,
                         kvrd::storage::local_storage* localStorage, QObject* parent)
    : QObject(parent), devicesModel(devicesModel), deviceItem(new devices_item(nullptr)), path(path),
      tachoOptions(new tacho_options()), localStorage(localStorage)
{
    m_ownDevice = deviceItem;
    setDeliveryDefaults();
    QJsonObject empty;
    parseJson(json ? json : &empty);
}

points_item::points_item(const QString& path, const QJsonObject& json, devices_model* devicesModel,
                         kvrd::storage::local_storage* localStorage, QObject* parent)
    : QObject(parent), devicesModel(devicesModel), deviceItem(new devices_item(nullptr)), path(path),
      tachoOptions(new tacho_options()), localStorage(localStorage)
{
    m_ownDevice = deviceItem;
    setDeliveryDefaults();
    QJsonObject copy = json;
    parseJson(&copy);
}

points_item::points_item(const points_item* source, devices_model* devicesModel,
                         kvrd::storage::local_storage* localStorage, QObject* parent)
    : QObject(parent), devicesModel(devicesModel), deviceItem(new devices_item(nullptr)),
      path(source ? source->path : QString()), tachoOptions(new tacho_options()), localStorage(localStorage)
{
    m_ownDevice = deviceItem;
    setDeliveryDefaults();
    QJsonObject json = source ? source->itemToJson() : QJsonObject();
    parseJson(&json);
}

points_item::~points_item()
{
    delete tachoOptions;
    delete masterValueModel;
    delete recordsModel;
    delete channelsToWrite;
    delete m_ownDevice;
}

void points_item::setDeliveryDefaults()
{
    recordDeliveryMode = QStringLiteral("LOCAL");
    syncUploadUrlSource = QStringLiteral("DAEMON_SYNC_URL");
    daemonLaunchMode = QStringLiteral("LOCAL_PROJECT");
    daemonConfigSyncUrl = defaultSyncServerUrl();
    daemonDebugUrlSource = QStringLiteral("DAEMON_SYNC_URL");
}

QJsonObject points_item::getOptions() const
{
    QJsonArray channels;
    for (int position : *channelsToWrite)
        channels.append(position);
    const bool selected = getIsDeviceSelected();
    QJsonObject json{{QLatin1String("label"), label},
                     {QLatin1String("uuid"), uuid.toString()},
                     {QLatin1String("comment"), comment},
                     {QLatin1String("isDeviceSelected"), selected},
                     {QLatin1String("isRRDEnabled"), isRRDEnabled},
                     {QLatin1String("RRDSize"), RRDSize},
                     {QLatin1String("defaultRecordTime"), defaultRecordTime},
                     {QLatin1String("runAnalizer"), runAnalizer},
                     {QLatin1String("analizerScriptName"), analizerScriptName},
                     {QLatin1String("daemonScriptName"), daemonScriptName},
                     {QLatin1String("daemonConfigName"), daemonConfigName},
                     {QLatin1String("masterValueModel"), masterValueModel->modelToJson()},
                     {QLatin1String("stopRecorderFromScript"), stopRecorderFromScript},
                     {QLatin1String("tachoOptions"), tachoOptions->toJson()},
                     {QLatin1String("daemonUseMigrator"), daemonUseMigrator},
                     {QLatin1String("migratorUrl"), migratorUrl},
                     {QLatin1String("recordDeliveryMode"), recordDeliveryMode},
                     {QLatin1String("syncUploadUrlSource"), syncUploadUrlSource},
                     {QLatin1String("syncUploadCustomUrl"), syncUploadCustomUrl},
                     {QLatin1String("daemonLaunchMode"), daemonLaunchMode},
                     {QLatin1String("daemonConfigSyncUrl"), daemonConfigSyncUrl},
                     {QLatin1String("daemonDebugEnabled"), daemonDebugEnabled},
                     {QLatin1String("daemonDebugUrlSource"), daemonDebugUrlSource},
                     {QLatin1String("daemonDebugCustomUrl"), daemonDebugCustomUrl},
                     {QLatin1String("channelsToWrite"), channels}};
    if (selected)
        json.insert(QLatin1String("deviceUuid"), deviceItem->uuid.toString());
    return json;
}

void points_item::parseJson(QJsonObject* source)
{
    const QJsonObject empty;
    const QJsonObject& json = source ? *source : empty;

    auto* channels = new QList<int>();

    label = stringOr(json.value(QLatin1String("label")), QString());
    comment = stringOr(json.value(QLatin1String("comment")), QString());
    uuid = QUuid::fromString(stringOr(json.value(QLatin1String("uuid")), QString()));
    isDeviceSelected = json.value(QLatin1String("isDeviceSelected")).toBool(false);
    isRRDEnabled = json.value(QLatin1String("isRRDEnabled")).toBool(false);
    RRDSize = intOr(json.value(QLatin1String("RRDSize")), 100);
    defaultRecordTime = intOr(json.value(QLatin1String("defaultRecordTime")), 10);
    runAnalizer = json.value(QLatin1String("runAnalizer")).toBool(false);
    analizerScriptName = stringOr(json.value(QLatin1String("analizerScriptName")), QString());

    delete masterValueModel;
    masterValueModel =
        new master_value_model(json.value(QLatin1String("masterValueModel")).toArray(), nullptr);

    daemonScriptName = stringOr(json.value(QLatin1String("daemonScriptName")), QString());
    daemonConfigName = stringOr(json.value(QLatin1String("daemonConfigName")), QString());
    stopRecorderFromScript = json.value(QLatin1String("stopRecorderFromScript")).toBool(false);
    tachoOptions->fromJson(json.value(QLatin1String("tachoOptions")).toObject());

    daemonUseMigrator = json.value(QLatin1String("daemonUseMigrator")).toBool(false);
    migratorUrl = stringOr(json.value(QLatin1String("migratorUrl")), QString());
    recordDeliveryMode =
        presentString(json, QLatin1String("recordDeliveryMode"),
                      daemonUseMigrator ? QStringLiteral("MIGRATOR_SHARED") : QStringLiteral("LOCAL"));
    syncUploadUrlSource =
        stringOr(json.value(QLatin1String("syncUploadUrlSource")), QStringLiteral("DAEMON_SYNC_URL"));
    syncUploadCustomUrl = stringOr(json.value(QLatin1String("syncUploadCustomUrl")), QString());

    // Every key is present after normalising: another type reads as "".
    const QJsonObject daemon = normalizedDaemonOptions(json);
    daemonLaunchMode = daemon.value(QLatin1String("daemonLaunchMode")).toString(QString());
    daemonConfigSyncUrl = daemon.value(QLatin1String("daemonConfigSyncUrl")).toString(QString());
    daemonDebugEnabled = daemon.value(QLatin1String("daemonDebugEnabled")).toBool(false);
    daemonDebugUrlSource = daemon.value(QLatin1String("daemonDebugUrlSource")).toString(QString());
    daemonDebugCustomUrl = daemon.value(QLatin1String("daemonDebugCustomUrl")).toString(QString());

    const QJsonValue positions = json.value(QLatin1String("channelsToWrite"));
    if (positions.isArray()) {
        const QJsonArray array = positions.toArray();
        channels->reserve(array.size());
        for (const QJsonValue& element : array)
            channels->append(element.toInt(0));
    }
    delete channelsToWrite;
    channelsToWrite = channels;

    // The old model may be the sender of a signal being delivered right now.
    if (recordsModel)
        recordsModel->deleteLater();
    recordsModel = new records_model(path, uuid, localStorage, nullptr);

    if (isDeviceSelected) {
        const QUuid device = QUuid::fromString(stringOr(json.value(QLatin1String("deviceUuid")), QString()));
        devices_item* found = devicesModel ? devicesModel->getItemByUuid(device) : nullptr;
        setDeviceItem(found);
        if (!found)
            isDeviceSelected = false;
    }
}

QJsonObject points_item::normalizedDaemonOptions(QJsonObject json)
{
    const std::pair<QLatin1String, QJsonValue> defaults[] = {
        {QLatin1String("daemonLaunchMode"), QStringLiteral("LOCAL_PROJECT")},
        {QLatin1String("daemonConfigSyncUrl"), defaultSyncServerUrl()},
        {QLatin1String("daemonDebugEnabled"), false},
        {QLatin1String("daemonDebugUrlSource"), QStringLiteral("DAEMON_SYNC_URL")},
        {QLatin1String("daemonDebugCustomUrl"), QString()},
    };
    for (const auto& [key, value] : defaults) {
        if (!json.contains(key))
            json.insert(key, value);
    }
    return json;
}

bool points_item::getIsDeviceSelected() const
{
    return isDeviceSelected && deviceItem != nullptr;
}

void points_item::setDeviceItem(devices_item* item)
{
    devices_item* own = m_ownDevice;
    deviceItem = item;
    if (own && item != own) {
        m_ownDevice = nullptr;
        delete own;
    }
}

void points_item::useOwnEmptyDevice()
{
    auto* own = new devices_item(nullptr);
    setDeviceItem(own);
    m_ownDevice = own;
}

void points_item::setChannelsToWrite(const QList<int>& channels)
{
    *channelsToWrite = channels;
}

devices_signals_item* points_item::channelAt(int position) const
{
    if (!deviceItem || position < 0)
        return nullptr;
    const QList<devices_signals_item*>& channels = deviceItem->signalsModel->items();
    return position < channels.size() ? channels.at(position) : nullptr;
}

QList<devices_signals_item*> points_item::getSignalsByCountAI(int n) const
{
    QList<devices_signals_item*> result;
    if (!getIsDeviceSelected() || channelsToWrite->isEmpty())
        return result;
    const QList<devices_signals_item*>& channels = deviceItem->signalsModel->items();
    for (int i = 0; i < channels.size(); ++i) {
        devices_signals_item* channel = channels.at(i);
        if (channelsToWrite->contains(i) && (n == 0 || channel->portNumber < n))
            result.append(channel);
    }
    return result;
}

devices_signals_item* points_item::getTachoSignalByCountAI(int n) const
{
    if (!getIsDeviceSelected() || tachoOptions->tachoState != kvrd::customTypes::fromSignal)
        return nullptr;
    const int position = tachoOptions->tachoChannel;
    devices_signals_item* channel = channelAt(position);
    if (!channel || !channelsToWrite->contains(position))
        return nullptr;
    return (n == 0 || channel->portNumber < n) ? channel : nullptr;
}

void points_item::getCompletedTachoOptions(int n, tacho_options** result) const
{
    if (!result)
        return;
    auto* copy = new tacho_options(tachoOptions->toJson());
    *result = copy;
    if (!copy->isTachoEnabled || copy->tachoState != kvrd::customTypes::fromSignal)
        return;
    devices_signals_item* signal = getTachoSignalByCountAI(n);
    if (!signal) {
        copy->isTachoEnabled = false;
        return;
    }
    copy->tachoChannel = int(getSignalsByCountAI(n).indexOf(signal));
    copy->tachoChannelName = signal->name;
}

records_signals_model* points_item::getRecorderSignalsModel(int n) const
{
    auto* model = new records_signals_model(nullptr);
    if (!deviceItem)
        return model;
    const QList<devices_signals_item*>& channels = deviceItem->signalsModel->items();
    for (int i = 0; i < channels.size(); ++i) {
        const devices_signals_item* channel = channels.at(i);
        if (channelsToWrite->contains(i) && channel->portNumber >= 0 && (n == 0 || channel->portNumber < n))
            model->append(new records_signals_item(channel->itemToJson(), nullptr));
    }
    return model;
}

QString points_item::getRecorderDescription() const
{
    return label + QStringLiteral(" (") + QString::number(channelsToWrite->size()) + tr(" pcs") +
           QStringLiteral(", ") + QString::number(defaultRecordTime) + tr(" secs") + QStringLiteral(")");
}

bool points_item::isOwnRecordingFile(const QString& folder, const QString& name) const
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QString own = QFileInfo(path + QStringLiteral("records/") + uuid.toString()).canonicalFilePath();
    if (own.isEmpty())
        return false;
    const QFileInfo file(folder + QLatin1Char('/') + name);
    if (file.isSymLink() || !file.exists())
        return false;
    return QFileInfo(file.canonicalFilePath()).absolutePath() == own;
}

void points_item::deleteAllRecords()
{
    for (const kvrd::data::recordModels::records_item* record : recordsModel->items()) {
        if (record->recordType != kvrd::customTypes::localFile)
            continue;
        const QString name = record->recordFileName;
        const QString folder = record->recordPath;
        for (const QString& file : {name, name + QStringLiteral(".info")}) {
            const QString target = folder + QLatin1Char('/') + file;
            if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
                continue;
            if (isOwnRecordingFile(folder, file))
                QFile::remove(target);
            else
                kvrd::log::warning(tag, QStringLiteral("deleteAllRecords: kept a file outside the point's "
                                                       "recording folder: ") +
                                            target);
        }
    }
    recordsModel->clear();
}

void points_item::replaceMasterValueModel(const master_value_model* model)
{
    if (!model)
        return;
    auto* copy = new master_value_model(model->modelToJson(), nullptr);
    delete masterValueModel;
    masterValueModel = copy;
}

} // namespace kvrd::data::pointModels
