/*
 * Runs the viewer side of the debug console protocol over one WebSocket at a time, behind a class
 * that forwards its calls to a private implementation. start() leads through open(), hello() and
 * acceptWelcome() to a welcomed link, on which a paged daemon list, one deletion and one watched
 * console can run side by side. receive() checks each message and passes it to the handler for its
 * type. failure() drops the link and schedules another try, while protocolFailure() stops the
 * client until start() is called again. The watch and its history cursor survive a lost link, so
 * the next welcome can resume them.
 */
#include <kvrd/data/sync/debug_viewer_client.h>

#include "debug_link.h"
#include "debug_protocol.h"
#include "debug_viewer_seams.h"
#include "sync_time_scale.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <utility>
#include <vector>

namespace kvrd::data::sync {

// Null unless set elsewhere; failure() hands it on with the reconnects it schedules.
void (*debug_viewer_seams::reconnectScheduled)(int) = nullptr;

namespace {

// The times here are in milliseconds and pass through scaled() before they reach a timer.
constexpr int list_poll_ms = 5000;
constexpr int list_reply_ms = 15000;
constexpr int history_ms = 30000;
constexpr int deletion_ms = 15000;
constexpr int reload_after_restarts_ms = 100;
// With 100 entries a page and a total of at most 1000, a list takes ten pages at most.
constexpr int page_limit = 100;
constexpr qint64 max_total = 1000;
constexpr qsizetype max_collected = 1000;
constexpr qint64 max_lines = 1000000;
constexpr qint64 max_address_count = 1000;
constexpr qsizetype page_lines = 4;
// Four lines leave five places for a gap: before the first, between neighbours and after the last.
constexpr qsizetype page_gaps = 5;
// Counted in UTF-8 bytes, whereas the two limits below count UTF-16 units.
constexpr qsizetype text_bytes = 4096;
constexpr qsizetype timestamp_units = 64;
constexpr qsizetype category_units = 128;

// Texts are translated in the client class's context (its tr).
#define VIEWER_TR(text)                                                                                      \
    debug_viewer_client::tr(QT_TRANSLATE_NOOP("kvrd::data::sync::debug_viewer_client", text))

QLatin1String key(const char* name)
{
    return QLatin1String(name);
}

std::optional<qint64> integer(const QJsonValue& value, qint64 max = debug_protocol::max_integer)
{
    return debug_protocol::integer(value, max);
}

bool identifier(const QJsonValue& value)
{
    return debug_protocol::identifier(value);
}

// A string member equal to `expected` (never matches an empty expectation).
bool sameText(const QJsonValue& value, const QString& expected)
{
    return value.isString() && !expected.isEmpty() && value.toString() == expected;
}

// Missing members are refused too, because an undefined value is neither a number nor a bool.
bool limitsValid(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject limits = value.toObject();
    const auto buffer = integer(limits.value(key("bufferLines")), max_lines);
    const auto total = integer(limits.value(key("totalLines")), max_lines);
    return buffer && *buffer >= 1 && total && *total >= 1 && limits.value(key("paused")).isBool();
}

bool sessionValid(const QJsonValue& value, const QUuid& project)
{
    if (!value.isObject())
        return false;
    const QJsonObject session = value.toObject();
    // A missing or non-string state reads as empty text, which matches none of the three.
    const QString state = session.value(key("state")).toString();
    if (state != QLatin1String("online") && state != QLatin1String("offline") &&
        state != QLatin1String("restarting"))
        return false;
    if (!identifier(session.value(key("sessionId"))) || !identifier(session.value(key("remoteAddress"))))
        return false;
    // The UUIDs are compared in parsed form, so braces and letter case make no difference. start()
    // refuses a null project, so an unreadable project UUID, which parses to null, does not match.
    if (debug_protocol::uuid(session.value(key("projectUuid"))) != project ||
        debug_protocol::uuid(session.value(key("pointUuid"))).isNull())
        return false;
    const auto index = integer(session.value(key("addressIndex")));
    const auto count = integer(session.value(key("addressCount")), max_address_count);
    return index && *index >= 1 && count && *count >= 1 && integer(session.value(key("watermark"))) &&
           integer(session.value(key("bufferedLines")), max_lines) && session.value(key("paused")).isBool();
}

bool lineFieldsValid(const QJsonObject& line)
{
    const auto producerSequence = integer(line.value(key("producerSequence")));
    if (!producerSequence || *producerSequence < 1 || !identifier(line.value(key("producerInstance"))))
        return false;
    const QJsonValue text = line.value(key("text"));
    if (!text.isString())
        return false;
    const QString content = text.toString();
    // The size is measured after conversion: 2049 two-byte letters are 4098 bytes and are refused.
    if (content.contains(u'\n') || content.contains(u'\r') || content.toUtf8().size() > text_bytes)
        return false;
    if (!line.value(key("truncated")).isBool())
        return false;
    // The three members from here on may be absent, but one that is present must have the right
    // form, so an explicit null is refused.
    if (line.contains(key("timestamp"))) {
        const QJsonValue timestamp = line.value(key("timestamp"));
        if (!timestamp.isString() || timestamp.toString().size() > timestamp_units)
            return false;
    }
    if (line.contains(key("category"))) {
        const QJsonValue category = line.value(key("category"));
        if (!category.isString() || category.toString().size() > category_units)
            return false;
    }
    if (line.contains(key("severity"))) {
        const QJsonValue severity = line.value(key("severity"));
        if (!severity.isString() || !debug_protocol::severityKnown(severity.toString()))
            return false;
    }
    return true;
}

} // namespace

// Request ids, the list being collected and the snapshot flags belong to one link and are cleared
// by disposeSocket(). The endpoint, the project, the server epoch, the polling choice and the
// watch outlive it. Signals go out through `owner`, and a slot may call back into this object, so
// its state can be different when an emission returns.
class debug_viewer_client::implementation
{
public:
    explicit implementation(debug_viewer_client* client);

    void start(const QString& syncUrl, const QUuid& project);
    void stop();
    void refresh(bool reloadTick = false);
    void setListPolling(bool enabled);
    void deleteSession(const QString& epoch, const QString& sessionId);
    void watchSession(const QString& epoch, const QString& sessionId, qint64 afterSequence);
    void clearWatch();

private:
    void open();
    void hello();
    void send(QJsonObject request);
    void socketLost(const QString& message);
    void failure(const QString& message);
    void protocolFailure();
    void disposeSocket();
    void receive(const QString& text);
    void acceptWelcome(const QJsonObject& frame);
    void serverError(const QJsonObject& frame);
    void rejectDeletion(const QString& code);
    void deletionTimedOut();
    void receiveDeleted(const QJsonObject& frame);
    void receiveChanged(const QJsonObject& frame);
    void nextPage();
    void restartChangedList();
    void receiveList(const QJsonObject& frame);
    void subscribe();
    void receiveStream(const QJsonObject& frame);
    bool validPage(const QJsonObject& frame, qint64& newCursor) const;
    QString nextRequest() { return QString::number(++requestCounter); }
    static int scaled(int milliseconds) { return sync_time_scale::interval(milliseconds); }

    debug_viewer_client* owner;
    QPointer<QWebSocket> socket;
    QTimer reconnectTimer;
    QTimer handshakeTimer;
    QTimer listPollTimer;
    QTimer listReplyTimer;
    QTimer historyTimer;
    QTimer keepaliveTimer;
    QTimer deletionTimer;
    QTimer reloadTimer;
    QElapsedTimer liveness;
    QUrl endpoint;
    QUuid projectUuid;
    // Kept when the link is lost, so that the next welcome shows whether the server's epoch has
    // changed.
    QString serverEpoch;
    // The epoch the watched session belongs to. It may differ from serverEpoch until subscribe()
    // compares the two.
    QString watchEpoch;
    QString watchedSession;
    // Not empty from subscribe() until the watch is cleared or the link is lost.
    QString subscriptionId;
    QString subscribeRequestId;
    // Not empty while a page is awaited, which also keeps a second list from starting.
    QString listRequestId;
    QString deletionRequestId;
    QString deletionSession;
    QJsonArray collectedSessions;
    QSet<QString> seenSessions;
    // The last sequence number taken for the watch; a new subscription asks for what follows it.
    qint64 historyCursor = 0;
    // The watermark given by snapshot_begin, which the chunks and snapshot_end have to repeat.
    qint64 snapshotWatermark = 0;
    quint64 requestCounter = 0;
    int reconnectDelay = debug_protocol::first_delay_ms;
    int listOffset = 0;
    int listRestarts = 0;
    // Stays -1 until the first page of a list has given its total.
    qint64 expectedTotal = -1;
    bool running = false;
    bool welcomed = false;
    bool listPolling = false;
    bool awaitingSnapshot = false;
    bool snapshotBegun = false;
    // A change notice has arrived since the current list was started, or none has been started for
    // it yet.
    bool listChangePending = false;
    QByteArray pingPayload;
};

debug_viewer_client::implementation::implementation(debug_viewer_client* client) : owner(client)
{
    // The two timers left out, listPollTimer and keepaliveTimer, repeat until they are stopped.
    for (QTimer* timer :
         {&reconnectTimer, &handshakeTimer, &listReplyTimer, &historyTimer, &deletionTimer, &reloadTimer})
        timer->setSingleShot(true);
    QObject::connect(&reconnectTimer, &QTimer::timeout, owner, [this] { open(); });
    QObject::connect(&handshakeTimer, &QTimer::timeout, owner, [this] {
        failure(VIEWER_TR("The debug service did not complete the connection handshake."));
    });
    QObject::connect(&listPollTimer, &QTimer::timeout, owner, [this] { refresh(); });
    QObject::connect(&listReplyTimer, &QTimer::timeout, owner, [this] {
        failure(VIEWER_TR("The debug server did not return the daemon list in time."));
    });
    QObject::connect(&historyTimer, &QTimer::timeout, owner, [this] {
        failure(VIEWER_TR("The debug server stopped sending the requested history."));
    });
    QObject::connect(&keepaliveTimer, &QTimer::timeout, owner, [this] {
        if (!debug_link::keepAlive(socket, liveness, pingPayload))
            failure(VIEWER_TR("The connection to the debug server timed out."));
    });
    QObject::connect(&deletionTimer, &QTimer::timeout, owner, [this] { deletionTimedOut(); });
    QObject::connect(&reloadTimer, &QTimer::timeout, owner, [this] { refresh(true); });
}

void debug_viewer_client::implementation::start(const QString& syncUrl, const QUuid& project)
{
    // With running false, disposeSocket() does not report an interrupted deletion, and a refused
    // URL below leaves the client stopped.
    running = false;
    reconnectTimer.stop();
    listPollTimer.stop();
    disposeSocket();
    const QUrl url = debug_protocol::serviceEndpoint(syncUrl);
    if (url.isEmpty() || project.isNull()) {
        emit owner->debugUnavailable(
            VIEWER_TR("A valid HTTP(S) sync service URL and project UUID are required for debug viewing."));
        return;
    }
    // An epoch and a cursor mean nothing to another service or project, and the cleared epoch
    // keeps the next welcome from reporting a change. The endpoint is empty on the first start, so
    // a watch requested before it is kept. The old socket is already gone, so clearWatch() sends
    // nothing.
    if (url != endpoint || project != projectUuid) {
        serverEpoch.clear();
        if (!endpoint.isEmpty())
            clearWatch();
    }
    endpoint = url;
    projectUuid = project;
    reconnectDelay = debug_protocol::first_delay_ms;
    running = true;
    open();
}

// The endpoint, the project and the watch stay, so a start() with the same values takes the watch
// up again.
void debug_viewer_client::implementation::stop()
{
    running = false;
    reconnectTimer.stop();
    listPollTimer.stop();
    disposeSocket();
}

void debug_viewer_client::implementation::open()
{
    if (!running)
        return;
    disposeSocket();
    QWebSocket* webSocket = debug_link::create(
        owner,
        {.connected = [this] { hello(); },
         .text = [this](const QString& text) { receive(text); },
         .violation = [this] { protocolFailure(); },
         .lost =
             [this] {
                 failure(VIEWER_TR("The connection to the debug server was interrupted. Reconnecting."));
             },
         .socketError =
             [this] {
                 socketLost(
                     VIEWER_TR("The debug service is unavailable. Check the server address, WebSocket "
                               "support and TLS configuration. Ordinary synchronization is unaffected."));
             },
         .pong =
             [this](const QByteArray& payload) {
                 debug_link::pong(payload, pingPayload, liveness);
             }});
    // Set before open(), so that callbacks which use the member see the new socket.
    socket = webSocket;
    handshakeTimer.start(scaled(debug_protocol::connect_ms));
    webSocket->open(endpoint);
}

void debug_viewer_client::implementation::hello()
{
    // Restarts the timer set in open(), so connecting and waiting for the welcome each get the
    // full connect_ms.
    handshakeTimer.start(scaled(debug_protocol::connect_ms));
    send({{key("type"), QStringLiteral("hello")},
          {key("role"), QStringLiteral("viewer")},
          {key("watchDaemons"), true},
          {key("projectUuid"), debug_protocol::uuidText(projectUuid)}});
}

// A send that does not succeed ends in failure(), which disposes of the link before this returns.
// Callers therefore store request ids and start timers first, so that disposeSocket() finds and
// clears them. Before the welcome no epoch is attached, even when serverEpoch still holds the one
// of an earlier link.
void debug_viewer_client::implementation::send(QJsonObject request)
{
    if (!socket)
        return;
    // A request over the backlog limit is refused by the backlog check alone.
    const debug_link::sent result = debug_link::send(
        *socket, std::move(request), welcomed ? &serverEpoch : nullptr, debug_protocol::max_send_backlog);
    if (result == debug_link::sent::refused)
        failure(VIEWER_TR("The debug connection cannot send requests fast enough."));
    else if (result == debug_link::sent::failed)
        failure(VIEWER_TR("The debug request could not be sent."));
}

void debug_viewer_client::implementation::socketLost(const QString& message)
{
    // Qt closes a message over the incoming limit itself (close code 1009)
    // before it is delivered: that is the server breaking the size limit.
    if (socket && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        protocolFailure();
    else
        failure(message);
}

void debug_viewer_client::implementation::failure(const QString& message)
{
    if (!running)
        return;
    disposeSocket();
    emit owner->debugUnavailable(message);
    // A slot may have stopped the client during the emissions above, so running is tested again. A
    // reconnect that is already waiting is left alone.
    if (running && !reconnectTimer.isActive())
        debug_link::scheduleReconnect(reconnectTimer, reconnectDelay, debug_viewer_seams::reconnectScheduled);
}

void debug_viewer_client::implementation::protocolFailure()
{
    // Cleared before the socket is disposed of, so that neither a reconnect nor a deletion failure
    // follows and later texts are ignored.
    running = false;
    reconnectTimer.stop();
    listPollTimer.stop();
    disposeSocket();
    emit owner->debugUnavailable(
        VIEWER_TR("The debug server returned an invalid or unsupported response. Reopen "
                  "debug viewing after checking the server version."));
}

// Resets what belongs to one link and may be called without one. It leaves watchedSession,
// watchEpoch and historyCursor alone: with the cursor at 40, the subscription after a reconnect
// asks for the lines after 40.
void debug_viewer_client::implementation::disposeSocket()
{
    // The pending deletion is moved out of the members before any signal, so a slot does not find
    // it still pending.
    const QString interruptedDeletion = std::exchange(deletionSession, QString());
    const bool deletionPending = !deletionRequestId.isEmpty();
    deletionTimer.stop();
    deletionRequestId.clear();

    handshakeTimer.stop();
    listReplyTimer.stop();
    historyTimer.stop();
    keepaliveTimer.stop();
    pingPayload.clear();

    listRequestId.clear();
    collectedSessions = QJsonArray();
    seenSessions.clear();
    reloadTimer.stop();
    listChangePending = false;

    subscriptionId.clear();
    subscribeRequestId.clear();
    awaitingSnapshot = false;
    snapshotBegun = false;

    debug_link::dispose(socket, owner);
    // Only a link that was welcomed is reported as lost. The flag is lowered before the signal, so
    // a nested call does not report it twice.
    if (welcomed) {
        welcomed = false;
        emit owner->connectionChanged(false);
    }
    // The server may or may not have carried out a deletion that was cut off, so it is reported as
    // failed with the advice to refresh. A caller that has cleared running skips the report.
    if (running && deletionPending)
        emit owner->sessionDeleteFailed(
            interruptedDeletion, VIEWER_TR("The connection was interrupted before deletion was confirmed. "
                                           "Refresh the daemon list before trying again."));
}

void debug_viewer_client::implementation::receive(const QString& text)
{
    if (!running)
        return;
    // The frame is a local value, so handlers may keep using it after they have disposed of the
    // socket.
    const debug_protocol::frame received = debug_protocol::received(text, welcomed, serverEpoch);
    const QJsonObject& frame = received.message;
    const QString& type = received.type;
    // Errors come first because they are valid before the welcome too. An "unsubscribed" reply
    // needs no action, and any other unknown type goes to receiveStream(), which ignores it unless
    // it carries the current subscription id.
    if (received.kind == debug_protocol::frame::error)
        serverError(frame);
    else if (received.kind == debug_protocol::frame::welcome)
        acceptWelcome(frame);
    else if (received.kind == debug_protocol::frame::violation)
        protocolFailure();
    else if (type == QLatin1String("daemons_changed"))
        receiveChanged(frame);
    else if (type == QLatin1String("session_deleted"))
        receiveDeleted(frame);
    else if (type == QLatin1String("daemons"))
        receiveList(frame);
    else if (type != QLatin1String("unsubscribed"))
        receiveStream(frame);
}

void debug_viewer_client::implementation::acceptWelcome(const QJsonObject& frame)
{
    // The welcome has to confirm the role and the project that hello() sent.
    if (frame.value(key("role")).toString() != QLatin1String("viewer") ||
        debug_protocol::uuid(frame.value(key("projectUuid"))) != projectUuid ||
        !limitsValid(frame.value(key("limits")))) {
        protocolFailure();
        return;
    }
    // The epoch and the flag are set before any request goes out, because send() attaches the
    // epoch on a welcomed link.
    const QString previous = std::exchange(serverEpoch, frame.value(key("serverEpoch")).toString());
    welcomed = true;
    handshakeTimer.stop();
    // A completed handshake ends the series of failures, so the next loss waits first_delay_ms
    // again.
    reconnectDelay = debug_protocol::first_delay_ms;
    liveness.start();
    keepaliveTimer.start(scaled(debug_protocol::keep_alive_ms));
    // `previous` is empty on the first welcome and after start() has changed the service or
    // project, so neither counts as an epoch change.
    if (!previous.isEmpty() && previous != serverEpoch)
        emit owner->serverEpochChanged(previous, serverEpoch);
    // Each emission may reach a slot that stops or restarts the client.
    if (running && welcomed)
        emit owner->connectionChanged(true);
    if (running && welcomed)
        emit owner->ready(serverEpoch);
    if (running && welcomed) {
        if (listPolling) {
            listPollTimer.start(scaled(list_poll_ms));
            refresh();
        }
        // Takes up a watch that was kept over a lost link or requested before the welcome. It
        // tests welcomed itself, since sending the list request may have lost the link.
        subscribe();
    }
}

void debug_viewer_client::implementation::serverError(const QJsonObject& frame)
{
    const QString code = frame.value(key("code")).toString();
    const QString requestId = frame.value(key("requestId")).toString();
    // Tested before the codes, so that a refused deletion leaves the link up.
    if (!deletionRequestId.isEmpty() && requestId == deletionRequestId) {
        rejectDeletion(code);
        return;
    }
    // Answers a deletion that has timed out. Its id is no longer stored, but the prefix still
    // shows what it was about, so it does not count as a failure of the link.
    if (requestId.startsWith(QLatin1String("delete-")))
        return;
    // This code and the next drop the link but let it be tried again, whereas an unsupported
    // protocol stops the client until start().
    if (code == QLatin1String("DEBUG_PROJECT_NOT_FOUND")) {
        failure(VIEWER_TR("The debug server does not know this project."));
        return;
    }
    if (code == QLatin1String("DEBUG_DATABASE_UNAVAILABLE")) {
        failure(VIEWER_TR("The debug server cannot verify the project right now."));
        return;
    }
    if (code == QLatin1String("DEBUG_UNSUPPORTED_PROTOCOL")) {
        running = false;
        reconnectTimer.stop();
        listPollTimer.stop();
        disposeSocket();
        emit owner->debugUnavailable(
            VIEWER_TR("This sync server does not support the required debug protocol."));
        return;
    }
    // The error may name the subscribe request or the subscription itself. Both members are empty
    // without a subscription, so an error without a request id must be kept from matching them.
    const bool aboutWatch = welcomed && !watchedSession.isEmpty() && !requestId.isEmpty() &&
                            (requestId == subscribeRequestId || requestId == subscriptionId);
    if (aboutWatch &&
        (code == QLatin1String("DEBUG_SESSION_NOT_FOUND") || code == QLatin1String("DEBUG_INVALID_CURSOR"))) {
        // Only the watch is given up; the link and the list go on.
        clearWatch();
        emit owner->sessionUnavailable(
            VIEWER_TR("The requested daemon debug session or history cursor is no longer available."));
        return;
    }
    failure(VIEWER_TR("The debug server rejected the request."));
}

void debug_viewer_client::implementation::rejectDeletion(const QString& code)
{
    // The deletion is cleared before the signal, so a slot can start another one at once.
    deletionTimer.stop();
    deletionRequestId.clear();
    const QString session = std::exchange(deletionSession, QString());
    QString message;
    if (code == QLatin1String("DEBUG_SESSION_ACTIVE"))
        message =
            VIEWER_TR("The daemon is connected or restarting. Only disconnected consoles can be deleted.");
    else if (code == QLatin1String("DEBUG_SESSION_NOT_FOUND"))
        message = VIEWER_TR("This console is no longer available on the server.");
    else
        message = VIEWER_TR("The server rejected console deletion. Check that sync supports this operation.");
    emit owner->sessionDeleteFailed(session, message);
    // The refusal suggests that the list shown is out of date. refresh() does nothing when a list
    // is already loading.
    if (running && welcomed)
        refresh();
}

void debug_viewer_client::implementation::deletionTimedOut()
{
    // The link stays up. With the id cleared, a late error is recognized by its prefix, and a late
    // session_deleted is ignored unless it concerns the watch.
    deletionRequestId.clear();
    const QString session = std::exchange(deletionSession, QString());
    emit owner->sessionDeleteFailed(
        session,
        VIEWER_TR("The server did not confirm deletion. Refresh the daemon list before trying again."));
    if (running && welcomed)
        refresh();
}

void debug_viewer_client::implementation::deleteSession(const QString& epoch, const QString& sessionId)
{
    // The epoch ties the id to the server run it was listed in, so an id from before a server
    // restart is not sent.
    if (!welcomed || epoch != serverEpoch || !identifier(sessionId)) {
        emit owner->sessionDeleteFailed(
            sessionId,
            VIEWER_TR("The debug connection or session identity has changed. Refresh the daemon list."));
        return;
    }
    if (!deletionRequestId.isEmpty()) {
        emit owner->sessionDeleteFailed(
            sessionId, VIEWER_TR("Another console deletion is still awaiting confirmation."));
        return;
    }
    // Stored before send(), so that disposeSocket() can report the deletion as failed if sending
    // drops the link.
    deletionSession = sessionId;
    deletionRequestId = QStringLiteral("delete-") + nextRequest();
    deletionTimer.start(scaled(deletion_ms));
    send({{key("type"), QStringLiteral("delete_session")},
          {key("requestId"), deletionRequestId},
          {key("sessionId"), sessionId}});
}

// One frame can answer the pending deletion, end the watched subscription, or do both. A frame
// that does neither is ignored, and one that matches an id but names another session is a protocol
// failure.
void debug_viewer_client::implementation::receiveDeleted(const QJsonObject& frame)
{
    const QJsonValue id = frame.value(key("sessionId"));
    if (!identifier(id)) {
        protocolFailure();
        return;
    }
    const QString sessionId = id.toString();
    const bool answersDeletion = sameText(frame.value(key("requestId")), deletionRequestId);
    const bool concernsWatch = sameText(frame.value(key("subscriptionId")), subscriptionId);
    if (!answersDeletion && !concernsWatch)
        return;
    if ((answersDeletion && sessionId != deletionSession) || (concernsWatch && sessionId != watchedSession)) {
        protocolFailure();
        return;
    }
    if (answersDeletion) {
        deletionTimer.stop();
        deletionRequestId.clear();
        deletionSession.clear();
    }
    if (concernsWatch)
        clearWatch();
    // A list that is still loading may contain the deleted session, so it is abandoned; its reply
    // will no longer match listRequestId. With polling on, a new list is requested below.
    listReplyTimer.stop();
    listRequestId.clear();
    collectedSessions = QJsonArray();
    seenSessions.clear();
    emit owner->sessionDeleted(serverEpoch, sessionId);
    if (running && welcomed && listPolling)
        refresh();
}

void debug_viewer_client::implementation::receiveChanged(const QJsonObject& frame)
{
    if (debug_protocol::uuid(frame.value(key("projectUuid"))) != projectUuid) {
        protocolFailure();
        return;
    }
    if (!listPolling)
        return;
    // While a list is loading, the notice waits for receiveList() to finish it. Otherwise the
    // timer of zero length lets notices that arrive close together end in one refresh.
    listChangePending = true;
    if (listRequestId.isEmpty())
        reloadTimer.start(0);
}

void debug_viewer_client::implementation::setListPolling(bool enabled)
{
    // Remembered without a link as well; acceptWelcome() then starts the polling.
    listPolling = enabled;
    if (enabled) {
        if (welcomed) {
            listPollTimer.start(scaled(list_poll_ms));
            refresh();
        }
        return;
    }
    // A list that was already requested is still completed and reported.
    listPollTimer.stop();
    reloadTimer.stop();
    listChangePending = false;
}

void debug_viewer_client::implementation::refresh(bool reloadTick)
{
    // One list runs at a time. A tick of the reload timer is dropped when polling has been turned
    // off since, while a direct call works without polling.
    if (!welcomed || !listRequestId.isEmpty() || (reloadTick && !listPolling))
        return;
    reloadTimer.stop();
    // The list about to be loaded covers the notices received so far.
    listChangePending = false;
    listRestarts = 0;
    expectedTotal = -1;
    collectedSessions = QJsonArray();
    seenSessions.clear();
    listOffset = 0;
    nextPage();
}

// Each page has its own id and reply deadline, so a reply to an abandoned page is not taken for
// the current one.
void debug_viewer_client::implementation::nextPage()
{
    listRequestId = nextRequest();
    listReplyTimer.start(scaled(list_reply_ms));
    send({{key("type"), QStringLiteral("list")},
          {key("requestId"), listRequestId},
          {key("offset"), listOffset},
          {key("limit"), page_limit}});
}

// Begins again at offset 0 when the pages do not fit together, as happens when the list changes
// between two requests. Two restarts are allowed after a refresh(), which makes three attempts in
// all.
void debug_viewer_client::implementation::restartChangedList()
{
    listReplyTimer.stop();
    listRequestId.clear();
    collectedSessions = QJsonArray();
    seenSessions.clear();
    listOffset = 0;
    expectedTotal = -1;
    ++listRestarts;
    if (listRestarts <= 2 && welcomed) {
        nextPage();
        return;
    }
    emit owner->diagnostic(VIEWER_TR("The daemon list changed while loading. It will be refreshed again."));
    // A pending notice brings the next attempt soon; without one the list waits for the next poll
    // or a direct refresh.
    if (listChangePending && listPolling && welcomed)
        reloadTimer.start(scaled(reload_after_restarts_ms));
}

void debug_viewer_client::implementation::receiveList(const QJsonObject& frame)
{
    if (!sameText(frame.value(key("requestId")), listRequestId))
        return;
    const QJsonValue sessionsValue = frame.value(key("sessions"));
    const auto total = integer(frame.value(key("total")), max_total);
    const QJsonValue limits = frame.value(key("limits"));
    const QJsonValue next = frame.value(key("nextOffset"));
    if (!sessionsValue.isArray() || sessionsValue.toArray().size() > page_limit || !total ||
        !limitsValid(limits)) {
        protocolFailure();
        return;
    }
    const QJsonArray sessions = sessionsValue.toArray();
    const qint64 following = qint64(listOffset) + page_limit;
    // A page with a successor must be full and point to the offset that follows. With a total of
    // 250 the offsets are 0, 100 and 200, and the third page has 50 entries and a null nextOffset.
    // A missing nextOffset is undefined and not null, so integer() refuses it.
    if (!next.isNull()) {
        const auto offset = integer(next, max_total);
        if (!offset || *offset != following || following >= *total || sessions.size() != page_limit) {
            protocolFailure();
            return;
        }
    }
    // A total that differs from the first page's means that the list changed meanwhile, which is
    // no fault of the server, so the list is loaded again.
    if ((expectedTotal >= 0 && expectedTotal != *total) || listOffset + sessions.size() > *total) {
        restartChangedList();
        return;
    }
    expectedTotal = *total;
    for (const QJsonValue& entry : sessions) {
        if (!sessionValid(entry, projectUuid)) {
            protocolFailure();
            return;
        }
        const QString sessionId = entry.toObject().value(key("sessionId")).toString();
        // A session inserted near the front pushes others back, so the last entry of one page can
        // return as the first of the next.
        if (seenSessions.contains(sessionId)) {
            restartChangedList();
            return;
        }
        seenSessions.insert(sessionId);
        collectedSessions.append(entry);
    }
    // After the last page the entries must add up to the total, or the pages do not form one
    // consistent list.
    if (collectedSessions.size() > max_collected || (next.isNull() && collectedSessions.size() != *total)) {
        restartChangedList();
        return;
    }
    listReplyTimer.stop();
    listRequestId.clear();
    if (!next.isNull()) {
        listOffset = int(following);
        nextPage();
        return;
    }
    QJsonArray result = std::exchange(collectedSessions, QJsonArray());
    seenSessions.clear();
    // The list changed while it was loading, so this result may be stale; it is dropped and loaded
    // again instead of being reported.
    if (listChangePending && listPolling) {
        reloadTimer.start(0);
        return;
    }
    emit owner->sessionsReceived(serverEpoch, result, limits.toObject());
}

void debug_viewer_client::implementation::watchSession(const QString& epoch, const QString& sessionId,
                                                       qint64 afterSequence)
{
    // The previous watch ends even when the new request turns out to be invalid.
    clearWatch();
    if (!identifier(epoch) || !identifier(sessionId) || afterSequence < 0 ||
        afterSequence > debug_protocol::max_integer) {
        emit owner->sessionUnavailable(
            VIEWER_TR("The selected daemon debug session has an invalid identity or history cursor."));
        return;
    }
    watchEpoch = epoch;
    watchedSession = sessionId;
    historyCursor = afterSequence;
    // Does nothing before the welcome; acceptWelcome() calls it again.
    subscribe();
}

void debug_viewer_client::implementation::subscribe()
{
    if (!welcomed || watchedSession.isEmpty() || !subscriptionId.isEmpty())
        return;
    // The session and its cursor belong to the epoch they were seen in, so after an epoch change
    // the watch is given up instead of being resumed.
    if (watchEpoch != serverEpoch) {
        watchedSession.clear();
        watchEpoch.clear();
        historyCursor = 0;
        emit owner->sessionUnavailable(
            VIEWER_TR("Sync restarted. This daemon's previous debug buffer is no longer available."));
        return;
    }
    subscriptionId = QStringLiteral("viewer-") + nextRequest();
    subscribeRequestId = nextRequest();
    // Set before send(), so that a failed send finds the subscription and clears it through
    // disposeSocket().
    awaitingSnapshot = true;
    snapshotBegun = false;
    historyTimer.start(scaled(history_ms));
    // The cursor travels as a double. That is exact, because watchSession() and integer() keep it
    // at or below 2^53 - 1.
    send({{key("type"), QStringLiteral("subscribe")},
          {key("requestId"), subscribeRequestId},
          {key("subscriptionId"), subscriptionId},
          {key("sessionId"), watchedSession},
          {key("afterSequence"), double(historyCursor)}});
}

void debug_viewer_client::implementation::clearWatch()
{
    // The old id is kept for the unsubscribe request while the members are cleared first, since
    // send() may end in failure(). Frames still on their way for that id are then ignored.
    const QString previous = std::exchange(subscriptionId, QString());
    subscribeRequestId.clear();
    watchedSession.clear();
    watchEpoch.clear();
    historyTimer.stop();
    historyCursor = 0;
    awaitingSnapshot = false;
    snapshotBegun = false;
    if (welcomed && !previous.isEmpty())
        send({{key("type"), QStringLiteral("unsubscribe")},
              {key("requestId"), nextRequest()},
              {key("subscriptionId"), previous}});
}

void debug_viewer_client::implementation::receiveStream(const QJsonObject& frame)
{
    // Frames of an earlier subscription can still arrive and are dropped here. Without a
    // subscription the id is empty, which sameText() does not match.
    if (!sameText(frame.value(key("subscriptionId")), subscriptionId))
        return;
    if (!sameText(frame.value(key("sessionId")), watchedSession)) {
        protocolFailure();
        return;
    }
    const QString type = frame.value(key("type")).toString();
    // The frame's session object names the watched console with at least `floor` lines.
    auto sessionFits = [&](qint64 floor) {
        const QJsonValue session = frame.value(key("session"));
        if (!sessionValid(session, projectUuid))
            return false;
        // sessionValid() has made sure that the watermark is an integer, on which the dereference
        // below relies.
        const QJsonObject object = session.toObject();
        return object.value(key("sessionId")).toString() == watchedSession &&
               *integer(object.value(key("watermark"))) >= floor;
    };
    // A type that none of the branches knows leaves this false and ends in a protocol failure.
    bool valid = false;
    // A subscription brings snapshot_begin, then chunks, then snapshot_end, and only afterwards
    // lines and state frames. From cursor 40 with watermark 46, the chunks may carry 41 to 44 and
    // 45 to 46, and the end must give 46 for both its numbers. With watermark 40 the end follows
    // without a chunk.
    if (type == QLatin1String("snapshot_begin")) {
        const auto after = integer(frame.value(key("afterSequence")));
        const auto watermark = integer(frame.value(key("watermark")));
        valid = awaitingSnapshot && !snapshotBegun && after && *after == historyCursor && watermark &&
                *watermark >= historyCursor && sessionFits(*watermark);
        if (valid) {
            snapshotWatermark = *watermark;
            snapshotBegun = true;
            historyTimer.start(scaled(history_ms));
        }
    } else if (type == QLatin1String("snapshot_chunk") || type == QLatin1String("lines")) {
        const bool chunk = type == QLatin1String("snapshot_chunk");
        qint64 cursor = 0;
        // The same page format serves both types, but a chunk needs a snapshot that has begun and
        // live lines need one that has ended.
        valid = (chunk ? awaitingSnapshot && snapshotBegun : !awaitingSnapshot) && validPage(frame, cursor);
        if (valid) {
            historyCursor = cursor;
            // A chunk renews the deadline, so history_ms bounds the pause between history frames
            // and not the whole transfer.
            if (chunk)
                historyTimer.start(scaled(history_ms));
        }
    } else if (type == QLatin1String("snapshot_end")) {
        const auto cursor = integer(frame.value(key("cursor")));
        const auto watermark = integer(frame.value(key("watermark")));
        valid = awaitingSnapshot && snapshotBegun && cursor && watermark && *cursor == historyCursor &&
                *watermark == historyCursor && snapshotWatermark == historyCursor;
        if (valid) {
            awaitingSnapshot = false;
            historyTimer.stop();
        }
    } else if (type == QLatin1String("session_state") || type == QLatin1String("daemon_disconnected")) {
        // daemon_disconnected must also show the session as offline, while session_state may carry
        // any of the known states.
        valid = !awaitingSnapshot && sessionFits(historyCursor) &&
                (type == QLatin1String("session_state") ||
                 frame.value(key("session")).toObject().value(key("state")).toString() ==
                     QLatin1String("offline"));
    }
    if (!valid) {
        protocolFailure();
        return;
    }
    // Comes last, after the cursor has advanced, so a slot that changes the watch is not
    // overwritten afterwards.
    emit owner->streamFrame(frame);
}

bool debug_viewer_client::implementation::validPage(const QJsonObject& frame, qint64& newCursor) const
{
    const auto cursor = integer(frame.value(key("cursor")));
    const auto watermark = integer(frame.value(key("watermark")));
    // The cursor has to advance, so a page without news is refused. During a snapshot the
    // watermark is fixed; afterwards it may grow.
    if (!cursor || !watermark || historyCursor >= *cursor || *cursor > *watermark ||
        (awaitingSnapshot && *watermark != snapshotWatermark))
        return false;
    const QJsonValue linesValue = frame.value(key("lines"));
    const QJsonValue gapsValue = frame.value(key("gaps"));
    if (!linesValue.isArray() || !gapsValue.isArray())
        return false;
    const QJsonArray lines = linesValue.toArray();
    const QJsonArray gaps = gapsValue.toArray();
    if (lines.size() > page_lines || gaps.size() > page_gaps)
        return false;

    std::vector<std::pair<qint64, qint64>> runs;
    runs.reserve(size_t(lines.size() + gaps.size()));
    qint64 previous = historyCursor;
    for (const QJsonValue& value : lines) {
        if (!value.isObject())
            return false;
        const QJsonObject line = value.toObject();
        const auto sequence = integer(line.value(key("sequence")));
        if (!sequence || *sequence <= previous || *sequence > *cursor || !lineFieldsValid(line))
            return false;
        runs.emplace_back(*sequence, *sequence);
        previous = *sequence;
    }
    // Gaps start again from the old cursor because they lie between the lines. Each list is
    // checked here for its own order, and overlaps between the two show up after sorting.
    previous = historyCursor;
    for (const QJsonValue& value : gaps) {
        if (!value.isObject())
            return false;
        const QJsonObject gap = value.toObject();
        const auto from = integer(gap.value(key("fromSequence")));
        const auto to = integer(gap.value(key("toSequence")));
        if (gap.value(key("reason")).toString() != QLatin1String("history_unavailable") || !from || !to ||
            *from <= previous || *to < *from || *to > *cursor)
            return false;
        runs.emplace_back(*from, *to);
        previous = *to;
    }
    if (runs.empty())
        return false;
    std::sort(runs.begin(), runs.end());
    qint64 expected = historyCursor + 1;
    for (const auto& [first, last] : runs) {
        // A smaller start means an overlap with the run before, a larger one a missing number.
        if (first != expected)
            return false;
        // Cannot overflow, since integer() limits the numbers to 2^53 - 1.
        expected = last + 1;
    }
    if (expected - 1 != *cursor)
        return false;
    newCursor = *cursor;
    return true;
}

debug_viewer_client::debug_viewer_client(QObject* parent)
    : QObject(parent), d(std::make_unique<implementation>(this))
{
}

debug_viewer_client::~debug_viewer_client()
{
    // Cuts off the receivers of this object's signals first, so that what stop() emits does not
    // reach slots during destruction.
    disconnect();
    d->stop();
}

void debug_viewer_client::start(const QString& syncUrl, const QUuid& projectUuid)
{
    d->start(syncUrl, projectUuid);
}

void debug_viewer_client::stop()
{
    d->stop();
}

void debug_viewer_client::refreshSessions()
{
    d->refresh();
}

void debug_viewer_client::setListPollingEnabled(bool enabled)
{
    d->setListPolling(enabled);
}

void debug_viewer_client::deleteSession(const QString& serverEpoch, const QString& sessionId)
{
    d->deleteSession(serverEpoch, sessionId);
}

void debug_viewer_client::watchSession(const QString& serverEpoch, const QString& sessionId,
                                       qint64 afterSequence)
{
    d->watchSession(serverEpoch, sessionId, afterSequence);
}

void debug_viewer_client::clearWatch()
{
    d->clearWatch();
}

} // namespace kvrd::data::sync
