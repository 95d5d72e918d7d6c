#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

namespace kvrd::data::sync {

// The desktop side of a project's remote debug consoles: one WebSocket to the
// debug service at "<syncUrl>/debug/ws" (wss for https, ws for http).
//
// It announces itself as a viewer of the project, loads the console list page
// by page (again every 5 s with list polling on, and after the server's change
// notices), deletes disconnected consoles with a confirmation handshake, and
// streams one watched console from a history cursor: a snapshot, then live
// pages. Every page is checked against the cursor, so that each sequence
// number after it reaches the owner exactly once, as a line or inside a gap.
// After a reconnect the watch resumes from its cursor; a server restart ends
// it. Connection failures reconnect after 1, 2, 4, 8, 16 and then 30 s (a
// welcome resets the wait); a protocol violation or an unsupported protocol
// stops the client until the next `start`.
//
// Frames reach the owner unchanged by `streamFrame`: their texts are outside
// input, to be shown as plain text.
//
// Threads: every call, timer and socket signal runs in the object's thread.
// Signals are emitted synchronously; a slot may call back into the client
// (stop, start, deleteSession, watchSession, clearWatch), but delete it only
// with deleteLater. `stop` and the destructor emit nothing about deletions.
class KVRD_EXPORT debug_viewer_client : public QObject
{
    Q_OBJECT

public:
    explicit debug_viewer_client(QObject* parent = nullptr);
    ~debug_viewer_client() override;

    // (Re)starts viewing the project behind the http(s) sync service URL. The
    // server epoch and the watch survive a restart with the same target.
    void start(const QString& syncUrl, const QUuid& projectUuid);
    // Stops at once; the epoch, the watch and the polling setting are kept.
    void stop();
    // Reloads the list when welcomed and no list load is in flight.
    void refreshSessions();
    void setListPollingEnabled(bool enabled);
    // Deletes a disconnected console named by the epoch of its list.
    void deleteSession(const QString& serverEpoch, const QString& sessionId);
    // Watches one console from after `afterSequence` (0: all the server holds).
    void watchSession(const QString& serverEpoch, const QString& sessionId, qint64 afterSequence);
    void clearWatch();

signals:
    void ready(const QString& serverEpoch);
    void connectionChanged(bool ready);
    void sessionsReceived(const QString& serverEpoch, const QJsonArray& sessions, const QJsonObject& limits);
    void streamFrame(const QJsonObject& frame);
    void diagnostic(const QString& message);
    void debugUnavailable(const QString& message);
    void sessionUnavailable(const QString& message);
    void sessionDeleted(const QString& serverEpoch, const QString& sessionId);
    void sessionDeleteFailed(const QString& sessionId, const QString& message);
    void serverEpochChanged(const QString& previousEpoch, const QString& currentEpoch);

private:
    class implementation;
    std::unique_ptr<implementation> d;
};

} // namespace kvrd::data::sync
