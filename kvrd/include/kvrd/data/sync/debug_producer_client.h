#pragma once

#include <kvrd/kvrd_global.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

namespace kvrd::data::sync {

// The point runtime's side of the remote debug console: one WebSocket to the
// debug service at "<serviceUrl>/debug/ws" (wss for https, ws for http; an
// http URL carries the session's resume token in clear text, so it belongs on
// a trusted network only; TLS keeps the platform's certificate verification).
//
// It registers the debug session (or resumes the one of a saved restart
// grant), streams the lines given to `enqueue` in acknowledged batches of at
// most 32 lines and 16384 bytes with one batch in flight, and after a
// reconnect repeats only what the service did not confirm. Connection
// failures and retryable service errors reconnect after 1, 2, 4, 8, 16 and
// then 30 s; a welcome resets the wait. A protocol violation stops the client
// until the next `start`. Lines are numbered on arrival (from 1 per session);
// lines that cannot be kept (queue of 512 lines or 1 MiB full, the service
// paused, invalid input, restart or shutdown under way) are discarded and
// reported within 5 s.
//
// `prepareRestart` drains the queue for up to 3 s, asks the service to keep the
// session and delivers the grant by `restartPrepared`: serviceUrl (as given to
// `start`), projectUuid and pointUuid (without braces), serverEpoch,
// sessionId, resumeToken and deadline (ms since the epoch). The owner adds
// exitCode 75, stores it (debug_restart_store) and passes it to the next run's
// `start`. After the grant a lost connection stops the client.
//
// `finish` drains for up to 1 s and answers with `finished`.
//
// Threads: every call, timer and socket signal runs in the object's thread;
// the client never blocks. Signals are emitted synchronously from inside its
// operations: a receiver may call `stop` from a direct slot, but may delete the
// client from a direct slot only for the signals of the finish completion (its
// diagnostics and `finished`); otherwise use deleteLater. `stop` and the
// destructor emit nothing. No text of the client contains the resume token.
class KVRD_EXPORT debug_producer_client : public QObject
{
    Q_OBJECT

public:
    explicit debug_producer_client(QObject* parent = nullptr);
    ~debug_producer_client() override;

    // (Re)starts the transport; the queue of an earlier start is dropped, lines
    // offered before the first start are kept. A grant that does not match the
    // service, project and point or has expired gives a diagnostic and a new
    // session.
    void start(const QString& serviceUrl, const QUuid& projectUuid, const QUuid& pointUuid,
               const QJsonObject& savedGrant);
    // Offers line records {"text", "severity", "category", "timestamp"} (the
    // debug log collector's form); never fails.
    void enqueue(const QJsonArray& lines);
    void prepareRestart();
    void finish();
    // Stops at once and silently; the queue and the held session are kept.
    void stop();

signals:
    void diagnostic(const QString& message);
    void restartPrepared(const QJsonObject& grant);
    void restartFailed(const QString& message);
    void finished();

private:
    class implementation;
    std::unique_ptr<implementation> d;
};

} // namespace kvrd::data::sync
