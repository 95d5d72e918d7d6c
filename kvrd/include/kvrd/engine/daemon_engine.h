#pragma once

#include "kvrd/engine/daemon_recorder.h"
#include "kvrd/engine/io/http/http_client.h"
#include "kvrd/engine/io/http/http_server.h"
#include "kvrd/engine/io/modbus/modbus_tcp_master.h"
#include "kvrd/engine/io/modbus/modbus_tcp_slave.h"
#include "kvrd/kvrd_global.h"

#include <kvr_script/engine_diagnostic.h>

#include <QByteArray>
#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}
namespace kvrd::hardware {
class hardware_device;
}
namespace kvrd::storage {
class kvs_storage;
}

namespace kvrd::engine {

// The script engine of one measuring point: the diagnostic engine with the
// point's key-value store and application settings, its recorder, an HTTP
// server and client, a Modbus TCP client and server, and channels to a host
// program (panel messages, archive values, events, a state summary). Every
// slot, signal and property below is a member of the script's "kvr".
//
// Four forms, fixed at construction:
//  - live point engine (point, device, project): the point's recording
//    channels of the driver as inputs, a recorder of its own, the store;
//  - device engine (device, project): every channel of the driver;
//  - bare device engine (device): the described channels the driver has, and
//    nothing else (no I/O objects, store, import folders or queued calls);
//  - recorded-file engine (record, project): the recording played from its
//    WAV file, each entry's port naming a file channel with its scale factor
//    (entries whose port the file lacks are dropped).
//
// A published point configuration (the project's configDir set) runs its main
// script under its file URL through the one-line trampoline
// "kvr.evaluatePublishedMain()", adds no import folders and confines module
// imports to its "scripts/" folder: no "..", absolute or drive names, no
// symbolic links, and no module whose own imports (transitively) leave it.
//
// Ownership: the I/O objects and the store are the engine's (never the
// script collector's); the recorder is its child; project and point are
// borrowed and must outlive it.
//
// Threads: everything belongs to the constructing thread. Data callbacks run
// script code in the delivering thread: there getAppSetting, setAppSetting,
// getKVS and panelTelemetry answer undefined, false, null and {} (no blocking
// hand-over: the delivering thread holds the device's input lock, which the
// recorder's stop takes too); setKVS and sendHTTPPost are queued to the
// engine's and the client's thread. The host's handlers run in the calling
// thread; install them before the first evaluation.
class KVRD_EXPORT daemon_engine : public kvr::scr::engine_diagnostic
{
    Q_OBJECT
    Q_PROPERTY(kvrd::engine::io::http::http_server* httpserver READ httpserver CONSTANT)
    Q_PROPERTY(kvrd::engine::io::modbus::modbus_tcp_master* modbusMaster READ modbusMaster CONSTANT)
    Q_PROPERTY(kvrd::engine::io::modbus::modbus_tcp_slave* modbusSlave READ modbusSlave CONSTANT)
    Q_PROPERTY(kvrd::engine::daemon_recorder* recorder READ recorder CONSTANT)

public:
    daemon_engine(kvrd::data::pointModels::points_item* point, kvrd::hardware::hardware_device* device,
                  kvrd::data::project* project);
    daemon_engine(kvrd::hardware::hardware_device* device, kvrd::data::project* project);
    explicit daemon_engine(kvrd::hardware::hardware_device* device);
    daemon_engine(kvrd::data::recordModels::records_item* record, kvrd::data::project* project);
    ~daemon_engine() override;

    bool evaluate(QString code) override;
    // Stops a recorded-file engine and waits for its playback thread.
    void stopRecordedDiagnostic();

    // An empty function uninstalls.
    void setPanelHandlers(std::function<bool(QByteArray)> panel,
                          std::function<bool(QString, QJsonValue, long long)> archive);
    // Also makes setAppSetting write through the audited path (source "engine").
    void setEventHandler(std::function<bool(QJsonObject)> event);
    // "engine", "recorder", "kvs", "http" and "modbus"; {} in another thread.
    QJsonObject panelTelemetry() const;

    static constexpr qsizetype maxMessageBytes = 262144;

signals:
    void gotDataFromEngine(QJsonObject data);
    void sendHTTPPostSignal(QString url, QJsonValue json);
    void setKVSSignal(QString variableName, QString variableValue);
    void recordSentToMigrator(bool success);

public slots:
    void sendData(QJsonObject data);
    void TSLog();
    void jsonLog(QJsonObject data);
    QJSValue evaluatePublishedMain();
    QJSValue import(QString fileName);
    QJsonValue getKVS(QString variableName);
    QJSValue getAppSetting(QString key);
    bool setAppSetting(QString key, QJSValue value);
    void setKVS(QString variableName, QString variableValue);
    void _setKVSSlot(QString variableName, QString variableValue);
    kvrd::engine::io::http::http_server* httpserver() const { return _httpServer; }
    kvrd::engine::io::http::http_client* httpclient() const { return _httpClient; }
    kvrd::engine::io::modbus::modbus_tcp_master* modbusMaster() const { return _modbusMaster; }
    kvrd::engine::io::modbus::modbus_tcp_slave* modbusSlave() const { return _modbusSlave; }
    kvrd::engine::daemon_recorder* recorder() const { return _recorder; }
    void sendHTTPPost(QString url, QJsonValue data);
    bool sendWSJson(QJSValue value);
    bool appendEvent(QJSValue event);
    bool appendArchiveValue(QString name, QJSValue value);
    bool appendArchiveValue(QString name, QJSValue value, QJSValue timestampMs);

private:
    void _init();
    void createIoObjects();
    bool isPublished() const;
    QString contentFolder() const;
    bool inOwnThread() const;

    QString _publishedSource;
    QString _publishedFileUrl;
    bool _publishedPending = false;
    std::function<bool(QByteArray)> _panelHandler;
    std::function<bool(QString, QJsonValue, qint64)> _archiveHandler;
    std::function<bool(QJsonObject)> _eventHandler;
    kvrd::engine::io::http::http_server* _httpServer = nullptr;
    kvrd::engine::io::http::http_client* _httpClient = nullptr;
    kvrd::engine::io::modbus::modbus_tcp_master* _modbusMaster = nullptr;
    kvrd::engine::io::modbus::modbus_tcp_slave* _modbusSlave = nullptr;
    kvrd::data::project* _project = nullptr;
    kvrd::engine::daemon_recorder* _recorder = nullptr;
    kvrd::data::pointModels::points_item* _point = nullptr;
    kvrd::storage::kvs_storage* _kvs = nullptr;
};

} // namespace kvrd::engine
