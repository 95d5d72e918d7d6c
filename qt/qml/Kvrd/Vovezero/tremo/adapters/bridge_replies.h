#pragma once

#include "vovezero/results/script_json.h"

#include <QElapsedTimer>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <memory>
#include <optional>

class KvrdBridge;

namespace vovezero {

// BridgeReplies (Kvrd.Vovezero): the result bridge's answers made into script
// values by ScriptJson, so that every reader of stored results reads a
// "__proto__" key as data, as JSON.parse reads the stored text. The replies
// of the bridge's asynchronous reads are re-emitted under the bridge's signal
// names in the order they came; a reply that holds a long list of rows (the
// lists of its `data` record) is made a slice at a time, about
// `sliceMilliseconds` a turn of the event loop, and emitted when whole, so
// that thousands of rows never stop the interface at once. The lists of a
// point's result rows (pointResultsReady), which their reader takes a row at
// a time, are handed as they came: a ResultRowList, which makes a row when it
// is read, so that their thousands of records are never all in the script
// heap, whose every collection would walk them. The bridge's
// synchronous reads are answered made the same way, at once. Each row of a
// list is marked with the JSON of its `resultJSON` record (ScriptJson).
//
// `relaying` is true while the bridge is the program's KvrdBridge; any other
// object (a stand-in made in script) is left to its readers as it is.
// cancelKind() and cancelRequest() drop replies not emitted yet, as the
// bridge drops the reads of a kind's cancel. GUI thread only.
class BridgeReplies : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(bool relaying READ relaying NOTIFY bridgeChanged)
    Q_PROPERTY(int sliceMilliseconds READ sliceMilliseconds WRITE setSliceMilliseconds NOTIFY
                   sliceMillisecondsChanged)
    // Replies received and not emitted yet.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    // Lists of more elements than this are made in slices.
    static constexpr qsizetype longList = 64;

    explicit BridgeReplies(QObject* parent = nullptr);
    ~BridgeReplies() override;

    QVariant bridge() const;
    void setBridge(const QVariant& bridge);
    bool relaying() const;
    int sliceMilliseconds() const { return m_sliceMilliseconds; }
    void setSliceMilliseconds(int milliseconds);
    int pendingCount() const { return int(m_jobs.size()); }

    // The bridge's synchronous reads of the same names, made into script.
    Q_INVOKABLE QJSValue selectLastResults(const QJsonObject& options);
    Q_INVOKABLE QJSValue selectLastPointResults(const QJsonObject& options);
    Q_INVOKABLE QJSValue selectLastObjectResults(const QJsonObject& options);
    Q_INVOKABLE QJSValue selectPointStateResults(const QJsonObject& options);
    Q_INVOKABLE QJSValue loadRecordDetails(const QJsonObject& reference);
    Q_INVOKABLE QJSValue loadComparisonDetails(const QJsonObject& reference);
    Q_INVOKABLE QJSValue loadPlotDetails(const QJsonObject& reference, int plotIndex);

    // Drops the replies of a signal ("recordsReady", ...) not emitted yet.
    Q_INVOKABLE void cancelKind(const QString& signalName);
    // Drops the reply to that request, when it is not emitted yet.
    Q_INVOKABLE void cancelRequest(const QString& requestId);

signals:
    void bridgeChanged();
    void sliceMillisecondsChanged();
    void pendingCountChanged();
    void recordsReady(QString requestId, QJSValue response);
    void recordDetailsReady(QString requestId, QJSValue response);
    void plotDetailsReady(QString requestId, QJSValue response);
    void metricSampleReady(QString requestId, QJSValue response);
    void pointStatesReady(QString requestId, QJSValue response);
    void pointResultsReady(QString requestId, QJSValue response);

private:
    enum Kind
    {
        Records,
        RecordDetails,
        PlotDetails,
        MetricSample,
        PointStates,
        PointResults
    };

    // One reply being made: its envelope, and the long lists of its data
    // record still being filled.
    struct Job
    {
        struct List
        {
            QJsonArray source;
            QJSValue made;
            qsizetype next = 0;
        };
        Kind kind = Records;
        QString requestId;
        QJsonObject reply;
        QJSValue made;
        std::deque<List> lists;
        bool started = false;
    };

    void receive(Kind kind, const QString& requestId, const QJsonObject& reply);
    // Works on the queue until the slice's time is up; true when empty.
    bool work();
    void start(Job& job);
    void emitReply(Job& job);
    void scheduleWork();
    ScriptJson* script();
    QJSValue madeRows(const QJsonArray& rows);
    // A reply made at once.
    QJSValue madeWhole(const QJsonObject& reply);

    QVariant m_bridgeValue;
    QPointer<KvrdBridge> m_bridge;
    QList<QMetaObject::Connection> m_connections;
    std::deque<std::unique_ptr<Job>> m_jobs;
    std::shared_ptr<ScriptJson> m_script;
    QTimer m_next;
    QElapsedTimer m_slice;
    int m_sliceMilliseconds = 4;
    bool m_working = false;
};

} // namespace vovezero
