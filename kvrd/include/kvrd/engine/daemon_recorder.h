#pragma once

#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>

class QTimer;

namespace kvr {
class analog_data;
}
namespace kvr::hw {
class adc;
}
namespace kvrd::data {
class project;
}
namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}
namespace kvrd::data::signalModels {
class records_signals_model;
}

namespace kvrd::engine {

class completed_wav_recorder;
class daemon_record_migrator;

// Records the channels a measuring point selects from one open driver into a
// 32-bit float WAV file of the point's recording folder,
// records/{point}/record_<local start time>_<uuid>.wav with its ".info"
// sidecar (its channels named as the point names them), and turns each
// completed file into a recording of the point: the file and sidecar are
// checked, the recording is stored with the checked insert, the point's
// retention limit is applied and finishedRecord follows.
//
// Threads: the recorder belongs to the thread that made it. Starts, stops and
// pre-history changes from any other thread are posted to it; the samples are
// written in the driver's data thread under the device's input lock, and the
// completion of a file is always posted back. path() and isRecording() may be
// called from anywhere.
//
// The daemon steps (a record delivery queue, a free-space guard) are hooks
// that do nothing until daemon mode is configured.
class KVRD_EXPORT daemon_recorder : public QObject
{
    Q_OBJECT

public:
    daemon_recorder(kvr::hw::adc* adc, kvrd::data::project* project,
                    kvrd::data::pointModels::points_item* point, int preHistorySeconds,
                    QObject* parent = nullptr);
    ~daemon_recorder() override;

    // Daemon mode: every recording is handed to the delivery queue (none with
    // a null pointer; finished recordings then still go to the point) and
    // configuration "recorder"."minFreeMiB" (default 2000) MiB of free space
    // must remain on the output volume. Stays on for the recorder's lifetime.
    void configureDaemon(daemon_record_migrator* queue, const QJsonObject& configuration);

signals:
    void finishedRecord(kvrd::data::pointModels::points_item* point,
                        kvrd::data::recordModels::records_item* record);
    void recordFailed(QString message);
    void finalizationFailed(QString message);

public slots:
    bool startRecord(double time, QString comment, kvrd::customTypes::recordType recordType,
                     QString customPath);
    bool startRecord(int time, QString comment);
    void stopRecord();
    QString path() const;
    bool isRecording() const { return recordingFlag.load(std::memory_order_acquire); }
    void setPreHistory(double preHistory);
    void setRecordsLocal(bool value) { recordsLocal = value; }

private:
    void _init();
    bool _startRecord(double time, const QString& comment, kvrd::customTypes::recordType recordType,
                      const QString& customPath);
    void _finishRecord(const QString& path, bool ok);
    void _failRecord(const QString& message);
    void _failFinalization(const QString& message);
    void _checkRRD();
    // Renames the point's own files of a recording aside (the WAV, then its
    // sidecar), listing each original path in `aside`; on a failure renames
    // back what it moved, warns and answers false.
    bool _setFilesAside(const QString& folder, const QString& fileName, QList<QString>& aside);
    void _restoreFiles(const QList<QString>& aside);
    // Daemon mode's free-space guard; outside daemon mode every check passes.
    bool _hasSpace(double seconds, const QString& folder) const;
    void _watchdog();
    // The inputs as they are now, or an empty list when one of them is gone.
    std::vector<kvr::analog_data*> liveInputs() const;

    kvrd::data::signalModels::records_signals_model* channelModel = nullptr;
    kvrd::data::project* project;
    kvrd::data::pointModels::points_item* point;
    completed_wav_recorder* writer = nullptr;
    QPointer<kvr::hw::adc> adc;
    // Guarded: a driver that rebuilds its inputs deletes the old ones.
    QList<QPointer<kvr::analog_data>> inputs;
    // The channel model's entries that got an input, as WAV columns.
    QJsonArray columns;
    double preHistory = 0.0;
    int inputCount = 0;
    bool recordsLocal = true;
    bool daemonConfigured = false;
    bool stopRequested = false;
    std::atomic<bool> recordingFlag{false};
    bool finalizationReported = false;
    qint64 minFreeMiB = 2000;
    // Borrowed; guarded, so a queue destroyed first is never called.
    QPointer<daemon_record_migrator> migrator;
    QString currentRecordUuid;
    QString currentPath;
    mutable QMutex pathMutex;
    QJsonObject recordOptions;
    QJsonObject deliveryPayload;
    kvrd::customTypes::recordType currentRecordType = kvrd::customTypes::localFile;
    QTimer* watchdog = nullptr;
};

} // namespace kvrd::engine
