#pragma once
// Helpers of the sync process, controller and inventory tests: a loaded
// project of two points with recordings, one device, scripts, point
// configurations and a tree, synchronised against the fake server's sync
// model; the server's elements built from the project's own records; and a
// recorder of the controller's signals that also counts running processes.

#include "peers/delivery_peer.h"
#include "sync_test_support.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_controller.h>
#include <kvrd/data/sync/sync_process.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace sync_controller_test {

using kvrd::data::sync::r_project;
using kvrd::data::sync::sync_controller;
using kvrd::data::sync::sync_process;

// A hold tag that no earlier case used: the server keeps a released tag
// released.
inline QString uniqueTag(const QString& base)
{
    static int next = 0;
    return base + QLatin1Char('-') + QString::number(++next);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The project's files as the server lists them.
inline QJsonObject serverFile(const QString& location, const QString& name, const QString& content)
{
    return {{"file_name", name}, {"location", location}, {"file_content", content}};
}

// Project folder with two points, two recordings on point 0, scripts and
// point configurations. Devices beyond the first are added with addDevice()
// before the controller is made.
struct project_fixture
{
    explicit project_fixture(kvrd_test::delivery_peer& peer, int extraDevices = 0)
    {
        get()->syncURL = peer.url(QStringLiteral("/api/sync"));
        for (int i = 0; i < 2; ++i)
            get()->pointsModel->getPointByUuid(recorded.content.pointUuids.at(i))->migratorUrl =
                peer.url(QStringLiteral("/mig"));
        recorded.addRecording(0, QStringLiteral("a"), 0);
        recorded.addRecording(0, QStringLiteral("b"), 60);
        const QString root = recorded.project->folder();
        writeFile(root + "scripts/main.js", "kvr.log('main');\n");
        writeFile(root + "scripts/libs/tools.KVRLIB", QByteArray("\x01\x02\xff\x00kvr", 7));
        writeFile(root + "daemonConfigs/p0.json", "{\"point\": 0}\n");
        for (int i = 0; i < extraDevices; ++i)
            addDevice(QStringLiteral("Extra %1").arg(i));
    }

    void addDevice(const QString& alias)
    {
        QJsonObject json = recorded.content.device;
        json.insert("alias", alias);
        json.insert("uuid", QUuid::createUuid().toString());
        get()->devicesModel->append(new kvrd::data::signalModels::devices_item(json, get()->devicesModel));
    }

    kvrd::data::project* get() const { return recorded.get(); }
    QString folder() const { return recorded.project->folder(); }
    QString point(int i) const { return recorded.content.pointUuids.at(i).toString(); }

    sync_test::recorded_project recorded;
};

// The server's state that equals the container's local side for every item
// (each record then compares BOTH), as the sync model's "sync_state".
inline QJsonObject mirrorState(const r_project* container)
{
    QJsonArray points, devices, files;
    QJsonObject records;
    for (const auto* point : container->points) {
        points.append(QJsonObject{{"point_uuid", point->uuid}, {"point_options_json", point->localJson}});
        QJsonArray list;
        for (const auto* record : point->records) {
            QJsonObject element{{"record_uuid", record->uuid},
                                {"record_date", record->localDate.toSecsSinceEpoch()},
                                {"file_name", record->localFileName},
                                {"size", record->localSize},
                                {"link", QStringLiteral("dl-") + record->localFileName},
                                {"record_info_json", QJsonObject()},
                                {"record_options_json", record->localJson}};
            list.append(element);
        }
        records.insert(point->uuid, list);
    }
    for (const auto* device : container->devices)
        devices.append(QJsonObject{{"device_options_json", device->localJson}});
    for (const auto* map : {&container->scripts, &container->daemonConfigs})
        for (const auto* file : *map)
            files.append(serverFile(file->location, file->fileName,
                                    file->isModule() ? QString::fromLatin1(file->localContent.toBase64())
                                                     : QString::fromUtf8(file->localContent)));
    return {{"project", container->projectOptions->localJson},
            {"points", points},
            {"devices", devices},
            {"files", files},
            {"structure", container->objectStructure->localJson},
            {"records", records}};
}

inline bool setServer(kvrd_test::delivery_peer& peer, const QJsonObject& state)
{
    return peer.command({{"op", "sync_state"}, {"state", state}});
}

// Every signal of a controller, in order, as "serverFailed", "processFinished
// <type>", "workFinished", "requestFailed <code>", "publicationStarted",
// "publicationFinished", "publicationWarning", "publicationFailed <code>",
// "recordInventoryFinished <true|false>"; monitoring events apart. On every
// signal it counts the controller's processes that run.
struct recorder
{
    explicit recorder(sync_controller* controller) : controller(controller)
    {
        using C = sync_controller;
        const auto note = [this](const QString& what) {
            seen << what;
            countRunning();
        };
        QObject::connect(controller, &C::serverFailed, [note] { note("serverFailed"); });
        QObject::connect(controller, &C::processFinished, [note](sync_process::processType type) {
            note(QStringLiteral("processFinished %1").arg(int(type)));
        });
        QObject::connect(controller, &C::workFinished, [note] { note("workFinished"); });
        QObject::connect(controller, &C::requestFailed,
                         [this, note](const QString& code, const QString& text) {
                             message = text;
                             note("requestFailed " + code);
                         });
        QObject::connect(controller, &C::publicationStarted, [note] { note("publicationStarted"); });
        QObject::connect(controller, &C::publicationFinished, [this, note](const QJsonObject& result) {
            publication = result;
            note("publicationFinished");
        });
        QObject::connect(controller, &C::publicationWarning, [this, note](const QString& text) {
            message = text;
            note("publicationWarning");
        });
        QObject::connect(controller, &C::publicationFailed,
                         [note](const QString& code, const QString&) { note("publicationFailed " + code); });
        QObject::connect(controller, &C::recordInventoryFinished, [note](bool ok) {
            note(QStringLiteral("recordInventoryFinished ") + (ok ? "true" : "false"));
        });
        QObject::connect(controller, &C::monitoring, [this](const QJsonObject& event) {
            events << event;
            countRunning();
        });
    }
    void countRunning()
    {
        int running = 0;
        for (const auto* process : controller->findChildren<sync_process*>())
            running += process->isRunning() ? 1 : 0;
        maxRunning = qMax(maxRunning, running);
    }
    int count(const QString& what) const { return int(seen.count(what)); }
    QList<QJsonObject> named(const QString& name) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& e : events)
            if (e.value("event").toString() == name)
                out << e;
        return out;
    }
    // Runs the event loop until `what` has been seen `times` times.
    bool waitFor(kvrd_test::delivery_peer& peer, const QString& what, int times = 1, int ms = 20000)
    {
        return peer.pump([this, what, times] { return count(what) >= times; }, ms);
    }
    // Lets queued deletions and late signals happen.
    void settle(kvrd_test::delivery_peer& peer, int ms = 200)
    {
        peer.pump([] { return false; }, ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<sync_controller> controller;
    QStringList seen;
    QList<QJsonObject> events;
    QString message;
    QJsonObject publication;
    int maxRunning = 0;
};

// The peer's log as "endpoint" or "endpoint <point_uuid or device_uuid or
// file_name>" lines, for order checks.
inline QStringList requestLines(kvrd_test::delivery_peer& peer)
{
    QStringList out;
    for (const QJsonObject& r : peer.requests()) {
        const QJsonObject params = r.value("params").toObject();
        const QJsonObject body = r.value("json").toObject();
        QString key;
        for (const char* name : {"point_uuid", "device_uuid", "file_name"}) {
            if (params.contains(name)) {
                key = params.value(name).toArray().at(0).toString();
                break;
            }
            if (body.contains(name)) {
                key = body.value(name).toString();
                break;
            }
        }
        const QString endpoint = r.value("endpoint").toString();
        out << (key.isEmpty() ? endpoint : endpoint + ' ' + key);
    }
    return out;
}

} // namespace sync_controller_test
