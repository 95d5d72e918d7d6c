#pragma once
// Helpers of the point and object tree tests: a project folder with its
// database and device model, devices with given ports, and point JSON.

#include "storage_test_support.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace points_test {

// A project folder ("records/" made, as the project does) with its database
// and an empty device model.
struct project
{
    project()
    {
        QDir(dir.path()).mkdir(QStringLiteral("records"));
        store = storage_test::openStore(dir.path());
    }

    QString path() const { return dir.path() + QLatin1Char('/'); }
    kvrd::storage::local_storage* storage() const { return store.store.get(); }

    QTemporaryDir dir;
    storage_test::opened_store store;
    kvrd::data::signalModels::devices_model devices;
};

// A device of the model whose channel at position i has port ports[i].
inline kvrd::data::signalModels::devices_item* addDevice(kvrd::data::signalModels::devices_model& model,
                                                         const QList<int>& ports,
                                                         const QString& alias = QStringLiteral("Stand"),
                                                         bool mobile = false)
{
    QJsonArray channels;
    for (qsizetype i = 0; i < ports.size(); ++i)
        channels.append(QJsonObject{{"portNumber", ports.at(i)},
                                    {"name", QStringLiteral("ch%1").arg(i)},
                                    {"units", QStringLiteral("m/s2")}});
    auto* device = new kvrd::data::signalModels::devices_item(QJsonObject{{"alias", alias},
                                                                          {"deviceName", "Rivulet"},
                                                                          {"deviceId", "42"},
                                                                          {"isMobile", mobile},
                                                                          {"signalsModel", channels}});
    model.append(device);
    return device;
}

// A point JSON with a label, a UUID and, when given, a selected device.
inline QJsonObject pointJson(const QString& label, const QUuid& uuid = QUuid::createUuid(),
                             const kvrd::data::signalModels::devices_item* device = nullptr,
                             const QList<int>& channels = {})
{
    QJsonObject json{{"label", label}, {"uuid", uuid.toString()}};
    if (device) {
        json.insert("isDeviceSelected", true);
        json.insert("deviceUuid", device->uuid.toString());
    }
    QJsonArray positions;
    for (int position : channels)
        positions.append(position);
    json.insert("channelsToWrite", positions);
    return json;
}

// Runs the deferred deletions that are due.
inline void flushDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace points_test
