#pragma once

#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::signalModels {
class devices_item;
class devices_model;
class devices_signals_item;
class records_signals_model;
class tacho_options;
} // namespace kvrd::data::signalModels

namespace kvrd::data::recordModels {
class records_model;
}

namespace kvrd::data::masterValue {
class master_value_model;
}

namespace kvrd::data::pointModels {

// One measuring point of a project: the device that measures it and the
// positions (in that device's channel list) of the channels it records, the
// recording length and retention, the analyser and point-runtime settings,
// the record-delivery options, its master values, its tacho options and its
// own recordings. Its JSON (getOptions) is one element of the points file.
//
// Device reference, one of three states: no device chosen yet (deviceItem is
// an empty device of the point's own, isDeviceSelected false), a device of
// the device model chosen (true), or the device lost (null, false). Only
// getIsDeviceSelected() tells whether a device is usable.
//
// Ownership: the point owns its records, master value and tacho models, the
// channel list and its own empty device (released when another device takes
// its place or when the point dies); a device of the device model is never
// released by the point. Members are public data: the recorder, the
// synchronisation code and the program read and write them directly.
class KVRD_EXPORT points_item : public QObject
{
    Q_OBJECT

public:
    points_item(const QString& path, kvrd::data::signalModels::devices_model* devicesModel,
                kvrd::storage::local_storage* localStorage, QObject* parent = nullptr);
    points_item(const QString& path, QJsonObject* json, kvrd::data::signalModels::devices_model* devicesModel,
                kvrd::storage::local_storage* localStorage, QObject* parent = nullptr);
    points_item(const QString& path, const QJsonObject& json,
                kvrd::data::signalModels::devices_model* devicesModel,
                kvrd::storage::local_storage* localStorage, QObject* parent = nullptr);
    // A copy through the source's JSON, with its path and the same UUID; its
    // records model lists what the database holds for that UUID.
    points_item(const points_item* source, kvrd::data::signalModels::devices_model* devicesModel,
                kvrd::storage::local_storage* localStorage, QObject* parent = nullptr);
    ~points_item() override;

    // The synchronisation server of a point runtime that names none: plain
    // HTTP on the loopback host, path "/api/sync".
    static QString defaultSyncServerUrl();

    QJsonObject getOptions() const;
    QJsonObject itemToJson() const { return getOptions(); }
    // Reads the point JSON; a second call replaces the channel list, the master
    // value model and the records model (the old records model is released
    // deferred, so a caller still in one of its signals finishes its turn).
    void parseJson(QJsonObject* json);
    // The object with the five point-runtime keys added where absent.
    static QJsonObject normalizedDaemonOptions(QJsonObject json);

    bool getIsDeviceSelected() const;
    // Changes the reference only; the caller sets isDeviceSelected.
    void setDeviceItem(kvrd::data::signalModels::devices_item* item);
    // Gives the point a new empty device of its own (the device-lost state of
    // a model that keeps devices non-null); the flag is not touched.
    void useOwnEmptyDevice();
    void setChannelsToWrite(const QList<int>& channels);

    // The recorded channels of the chosen device that exist on a device of n
    // inputs (0: no limit), in the device's order, each once.
    QList<kvrd::data::signalModels::devices_signals_item*> getSignalsByCountAI(int n) const;
    // The recorded channel that is the tacho signal, or null.
    kvrd::data::signalModels::devices_signals_item* getTachoSignalByCountAI(int n) const;
    // A new copy of the tacho options completed for n inputs; the caller owns it.
    void getCompletedTachoOptions(int n, kvrd::data::signalModels::tacho_options** result) const;
    // A new recording-channel model without parent; the caller owns it.
    kvrd::data::signalModels::records_signals_model* getRecorderSignalsModel(int n) const;
    QString getRecorderDescription() const;

    // Removes the files of the local recordings that lie in the point's own
    // recording folder and clears the recordings (all rows, links included).
    void deleteAllRecords();
    // Whether a local recording's file may be removed: a plain file name in
    // the point's recording folder, not reached through a symbolic link.
    bool isOwnRecordingFile(const QString& folder, const QString& name) const;
    void replaceMasterValueModel(const kvrd::data::masterValue::master_value_model* model);

    kvrd::data::signalModels::devices_model* devicesModel;
    kvrd::data::signalModels::devices_item* deviceItem;
    bool isDeviceSelected = false;
    QString label;
    QString comment;
    QUuid uuid;
    kvrd::data::recordModels::records_model* recordsModel = nullptr;
    QString path;
    int defaultRecordTime = 10;
    QList<int>* channelsToWrite = nullptr;
    bool isRRDEnabled = false;
    int RRDSize = 100;
    bool runAnalizer = false;
    QString analizerScriptName;
    kvrd::data::masterValue::master_value_model* masterValueModel = nullptr;
    QString daemonScriptName;
    QString daemonConfigName;
    bool stopRecorderFromScript = false;
    kvrd::data::signalModels::tacho_options* tachoOptions = nullptr;
    kvrd::storage::local_storage* localStorage;
    bool daemonUseMigrator = false;
    QString migratorUrl;
    QString recordDeliveryMode;
    QString syncUploadUrlSource;
    QString syncUploadCustomUrl;
    QString daemonLaunchMode;
    QString daemonConfigSyncUrl;
    bool daemonDebugEnabled = false;
    QString daemonDebugUrlSource;
    QString daemonDebugCustomUrl;

signals:
    // The content was replaced from outside (synchronisation re-read it).
    void dataChanged();

private:
    // The channel of the chosen device at a position, or null.
    kvrd::data::signalModels::devices_signals_item* channelAt(int position) const;
    void setDeliveryDefaults();

    // The empty device the point made for itself while deviceItem is it or
    // until it is released; null once a device of the model took its place.
    kvrd::data::signalModels::devices_item* m_ownDevice = nullptr;
};

} // namespace kvrd::data::pointModels
