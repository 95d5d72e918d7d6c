#pragma once

// The UI's read bridge to the stored diagnostic results of the open project,
// published as "kvrd". One instance lives for the whole run; the project
// session attaches the project, the task pool and the active node.
//
// Replies. Every reply is an envelope: {"ok": true, "data": {...}} or
// {"ok": false, "errorCode": code, "errorMessage": text}. Replies of the result
// reader are handed on unchanged (its failures carry no "errorCode").
//
// Asynchronous reads. requestRecords, requestPointStates, requestRouteStates,
// requestMetricSample, requestRecordDetails and requestPlotDetails return a
// request id (a UUID without braces) at once, or an empty id when refused (no
// project, a foreign or non-node target, a blank sample tag, a negative plot
// index, a route-states request without a points list); a refused
// request never emits. Each kind keeps the cancel flag of its newest request:
// a newer request of the kind, the kind's cancel call, setProject() and the
// task list's cancel function set it. A read that went to the pool is answered
// exactly once on its kind's signal: with its reply, or with "cancelled" when
// its flag was set first. requestPointResults, the point's full result rows,
// is such a read too, but each of its requests keeps a flag of its own, so
// that readers do not cancel each other's: only its own id's cancel call,
// setProject() and the task list cancel it. A record list that the summary cache holds for the
// current database revision is answered without a read: on the next
// event-loop turn, or for a point's recordings once their files are probed
// (below); when its flag is set first it is not answered at all, and when
// the database changed meanwhile it is read again under the same id.
// The record list of a point with a parent first builds its record snapshots
// on the pool: the recordings' JSON, copied on the GUI thread once per change
// of the point's records model (a long list a slice per event-loop turn, the
// first within the request), and the probes of their files. Its cache
// question follows on the GUI thread, so a cached list is answered without a
// read, and a request cancelled while its recordings are copied or its
// snapshots are built is answered "cancelled".
//
// Synchronous reads (selectPointStateResults, selectLastPointResults,
// selectLastResults) use the bridge's own read-only state connection, opened
// by the first of them and closed by closeStateConnection(): on every project
// change, before a tag deletion and in the destructor.
//
// Threads. Every public operation, the summary cache, the record memo and the
// state and deletion connections belong to the GUI thread. Only the worker
// steps of a read (the snapshots with their file probes, whose table has a
// lock, and the read) run on a pool thread (the task queue's, or Qt's global
// pool without one), on copies of their inputs; they share with the GUI
// thread the atomic cancel flag and their futures. Future watchers are children
// of the bridge, and finish steps and the slices of a recordings' copy run
// with it as context, so no reply comes after destruction; reads still on the
// pool finish harmlessly.

#include "vovezero/bridge/result_reader.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <memory>

class BackgroundTasks;

namespace kvrd::data {
class project;
}
namespace kvrd::data::mainModel {
class main_model_item;
}
namespace kvrd::data::recordModels {
class records_model;
}
namespace kvrd::storage {
class local_storage;
}
namespace engine::preview {
class preview_worker;
}

class KvrdBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* node READ nodeObject NOTIFY item_changed)
    Q_PROPERTY(QObject* storage READ storageObject NOTIFY projectChanged)

public:
    // The kinds of asynchronous read; the values appear in the timing log.
    enum ReadKind : int
    {
        Records = 0,
        PointStates = 1,
        MetricSample = 2,
        RecordDetails = 3,
        PlotDetails = 4,
        PointResults = 5,
    };
    Q_ENUM(ReadKind)

    explicit KvrdBridge(QObject* parent = nullptr);
    ~KvrdBridge() override;

    // Also the preview worker's task queue.
    void setTaskQueue(BackgroundTasks* queue);
    // Cancels every read and preview, closes the state connection, clears the
    // summary cache, attaches the project (its first top-level node becomes
    // the active node) and emits projectChanged and item_changed, always.
    void setProject(kvrd::data::project* project);
    void setNode(kvrd::data::mainModel::main_model_item* node);

    kvrd::data::mainModel::main_model_item* node() const { return m_node; }
    kvrd::storage::local_storage* storage() const { return m_storage; }

    // The summary cache and the process's preview caches.
    void clearMemoryCaches();
    void closeStateConnection();

    // Makes a node of the open project's tree the active node.
    Q_INVOKABLE bool activateNode(QObject* targetNode);
    Q_INVOKABLE QObjectList routeRootNodes() const;

    Q_INVOKABLE QJsonObject selectLastResults(const QJsonObject& options = {});
    Q_INVOKABLE QJsonArray selectResultTags(QObject* targetNode = nullptr);
    Q_INVOKABLE QString requestRecords(QObject* targetNode, const QString& tag, int count);
    // The same read, whose reply also holds data.summaries: for each row of
    // data.results its summary list (ResultSummary::toList, built on the pool
    // under the JSON text summaryOptions {pointName, localRules, settings,
    // defaultExceedanceThreshold, largeListLength}), or null where only the
    // script can summarise the row. Options that are no JSON record ask for
    // no summaries.
    Q_INVOKABLE QString requestRecords(QObject* targetNode, const QString& tag, int count,
                                       const QString& summaryOptions);
    Q_INVOKABLE QString requestRecordDetails(const QJsonObject& reference);
    Q_INVOKABLE QString requestPlotDetails(const QJsonObject& reference, int plotIndex);
    Q_INVOKABLE QJsonObject loadRecordDetails(const QJsonObject& reference);
    Q_INVOKABLE QJsonObject loadComparisonDetails(const QJsonObject& reference);
    Q_INVOKABLE QJsonObject loadPlotDetails(const QJsonObject& reference, int plotIndex);
    Q_INVOKABLE void cancelRecordDetailsRequest();
    Q_INVOKABLE void cancelPlotDetailsRequest();
    Q_INVOKABLE QString requestMetricSample(QObject* targetNode, const QString& tag);
    Q_INVOKABLE void cancelMetricSampleRequest();
    Q_INVOKABLE QString requestPointStates(const QJsonObject& options);
    // The scan's states of many points in one read of the PointStates kind
    // (it supersedes and is superseded by requestPointStates, and
    // cancelPointStatesRequest cancels it): options {points: [{pointUUID,
    // objectUUID}], tag, count, localRules, settings}; each point's rows as
    // requestPointStates reads them, folded on the pool by PointStateFold.
    // Answered on pointStatesReady with {ok, data: {states}} in the order of
    // the points, or, when a point's read fails, the error envelope with
    // data.states of the points before it. Refused (empty id) without a
    // project or a points list.
    Q_INVOKABLE QString requestRouteStates(const QJsonObject& options);
    // Also cancels the record-details read.
    Q_INVOKABLE void cancelRecordsRequest();
    Q_INVOKABLE void cancelPointStatesRequest();
    // The rows of selectLastPointResults (the same options), read on the pool
    // through a connection of the read's own and answered as {ok, data:
    // {results, count}} on pointResultsReady.
    Q_INVOKABLE QString requestPointResults(const QJsonObject& options);
    // Cancels the point-results read of that id alone; an unknown or
    // answered id does nothing.
    Q_INVOKABLE void cancelPointResultsRequest(const QString& requestId);
    Q_INVOKABLE QJsonArray selectLastObjectResults(const QJsonObject& options);
    Q_INVOKABLE QJsonArray selectLastPointResults(const QJsonObject& options);
    Q_INVOKABLE QJsonObject selectPointStateResults(const QJsonObject& options);
    // Deletes every point and object result of the trimmed tag in one transaction.
    Q_INVOKABLE QJsonObject deleteDiagnosticTag(const QString& tag);
    Q_INVOKABLE QString requestSignalPreview(const QJsonObject& result, const QJsonObject& options = {});
    Q_INVOKABLE QString requestSpectrumPreview(const QJsonObject& result, const QJsonObject& options = {});
    Q_INVOKABLE bool cancelPreview(const QString& requestId);

signals:
    void metricSampleReady(QString requestId, QJsonObject response);
    void recordsReady(QString requestId, QJsonObject response);
    void recordDetailsReady(QString requestId, QJsonObject response);
    void plotDetailsReady(QString requestId, QJsonObject response);
    void pointStatesReady(QString requestId, QJsonObject response);
    void pointResultsReady(QString requestId, QJsonObject response);
    void item_changed();
    void projectChanged();
    void nodeActivationRequested(QObject* targetNode);
    // points: the reply's points packed (PackedPoints) as the preview worker
    // made them, or an invalid value; the UI converts the reply itself then.
    void signalPreviewReady(QString requestId, QJsonObject response, QVariant points);
    void spectrumPreviewReady(QString requestId, QJsonObject response, QVariant points);

private:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    QObject* nodeObject() const;
    QObject* storageObject() const;

    QString databasePath() const;
    // The target as a tree node of the attached project, or null.
    kvrd::data::mainModel::main_model_item* projectNode(QObject* target) const;
    // What the pool needs to build a point's record snapshots: copies of the
    // point's recordings, newest first, kept per records-model revision.
    struct RecordSource;
    struct RecordMemo;
    static QJsonArray buildSnapshots(const RecordSource& source, const std::atomic<bool>& cancelled,
                                     QByteArray* files);
    static QByteArray recordsKey(const QStringList& pairs, QJsonObject options, const RecordSource& source,
                                 const QByteArray& files);
    bool openStateConnection(QString* error);

    // One asynchronous read: what its steps share.
    struct ReadRequest;
    struct Prepared;
    struct ReadResult;
    // records: the snapshots to build on the pool before the summary cache is
    // asked (records kind only).
    QString requestRead(const QStringList& pairs, const QJsonObject& options, ReadKind kind,
                        const QString& requestId, std::shared_ptr<const RecordSource> records = {});
    // A request under a new cancel flag of its kind, which supersedes the last.
    ReadRequest newRequest(const QStringList& pairs, const QJsonObject& options, ReadKind kind,
                           const QString& requestId);
    // The records request's next slice of its recordings' copy; the request
    // is dispatched once the copy is complete.
    void continueRecordCopy(ReadRequest request,
                            QPointer<const kvrd::data::recordModels::records_model> model);
    // Record lists with recordings to the snapshots' pool step, cached lists
    // to their delivery, every other read to the pool.
    void dispatch(ReadRequest request);
    template <typename Result, typename Work, typename Finish>
    void startPoolStep(const ReadRequest& request, Work work, Finish finish);
    void startPrepare(const ReadRequest& request);
    // prepared is null when the pool produced none.
    void finishPrepare(ReadRequest request, const Prepared* prepared);
    void startPoolRead(const ReadRequest& request);
    // result is null when the pool produced none.
    void finishRead(const ReadRequest& request, const ReadResult* result);
    void deliverCached(const ReadRequest& request, const QJsonObject& stored);
    void emitReply(ReadKind kind, const QString& requestId, const QJsonObject& reply);
    void cancelSlot(ReadKind kind);
    void cancelAllReads();

    QString requestNodeResults(QObject* targetNode, const QString& tag, int count, ReadKind kind,
                               const QJsonObject& summaryOptions = {});
    QJsonObject readPointResults(const QJsonObject& options, bool compact);
    QJsonObject readDetails(const QJsonObject& options);
    QString recordFilePath(const QJsonObject& result) const;

    static QJsonObject successResponse(const QJsonObject& data);
    static QJsonObject errorResponse(const QString& code, const QString& message);

    // Borrowed; guarded so that a pool that goes first is never touched.
    QPointer<BackgroundTasks> m_taskQueue;
    vovezero::SummaryReadCache m_summaryCache;
    std::unique_ptr<RecordMemo> m_recordMemo;
    // The cancel flag of each kind's newest request, indexed by ReadKind
    // (none for PointResults).
    std::array<CancelFlag, 6> m_slots;
    // The flags of the point-results reads not answered yet, by request id.
    QHash<QString, CancelFlag> m_pointReads;
    QString m_stateConnection;
    kvrd::data::project* m_project = nullptr;
    kvrd::storage::local_storage* m_storage = nullptr;
    kvrd::data::mainModel::main_model_item* m_node = nullptr;
    engine::preview::preview_worker* m_previewWorker = nullptr;
};
