/*
 * Buffers debug log lines and delivers them over a WebSocket in numbered batches, with at most one
 * batch awaiting acknowledgement. A connection runs open(), hello() and welcome(); after that
 * pump() sends from the head of the queue and onAck() removes what was confirmed before scheduling
 * the next batch. Sent lines stay queued until acknowledged, so a reconnect that resumes the same
 * session can send them again. Two endings share this path: a configuration restart drains the
 * queue and hands out a grant to resume the session, while finish() drains briefly and stops.
 * Signals may run receivers synchronously, so state is checked again after many of them.
 */
#include <kvrd/data/sync/debug_producer_client.h>

#include "debug_link.h"
#include "debug_producer_seams.h"
#include "debug_protocol.h"
#include "sync_time_scale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>

namespace kvrd::data::sync {

// Null unless set from elsewhere; failure() passes it along whenever it schedules a reconnect.
void (*debug_producer_seams::reconnectScheduled)(int) = nullptr;

namespace {

// The queue is bounded by lines and by cost, whichever is reached first. 512 lines use up 1048576
// at an average cost of 2048 each, so short lines meet the line limit and longer ones the cost
// limit.
constexpr int queue_lines = 512;
constexpr qint64 queue_cost = 1048576;
// Serves twice in boundedText(): as a first cut in UTF-16 units and, less the marker, as the limit
// in UTF-8 bytes.
constexpr qsizetype text_bytes = 4096;
// Stays 1024 bytes under message_bytes to leave room for the fields around the lines; pump()
// treats a first record that does not fit as a protocol failure.
constexpr qsizetype record_bytes = 15360;
constexpr qsizetype message_bytes = 16384;
// Upper bound for a batch whatever the server offers, and also the bound passed when the counts of
// an ack are read.
constexpr int batch_lines = 32;
constexpr qsizetype timestamp_units = 64;
constexpr qsizetype category_units = 128;
constexpr qsizetype marker_units = 64;
// Flat charge per queued entry, so that even empty texts use up part of the queue's budget.
constexpr qint64 entry_overhead = 1024;

// Short delay before a batch is sent, which lets lines that arrive close together share one
// message.
constexpr int pump_ms = 25;
constexpr int drop_report_ms = 5000;
constexpr int drain_ms = 3000;
constexpr int confirm_ms = 5000;
constexpr int finish_ms = 1000;
constexpr int new_session_ms = 1000;

// Texts are translated in the client class's context (its tr).
#define KVRD_TR(text) tr(QT_TRANSLATE_NOOP("kvrd::data::sync::debug_producer_client", text))

// Size limits on records and messages are measured on this compact form, so building and measuring
// have to use the same writer.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QLatin1String key(const char* name)
{
    return QLatin1String(name);
}

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// Cuts the text to 4096 units, then to the longest prefix whose UTF-8 leaves
// room for the marker, and drops a high surrogate left at the end.
QString boundedText(QString text, qsizetype budget, bool& shortened)
{
    // This cheap cut comes first and bounds the work of the bisection below, however long the
    // input is.
    if (text.size() > text_bytes) {
        text.truncate(text_bytes);
        shortened = true;
    }
    // Three bytes per unit at most: short texts need no count.
    if (text.size() * 3 > budget && utf8Size(text) > budget) {
        // Bisection keeps two facts: a prefix of fits units is within the budget, one of over
        // units is not. With a budget of 4084 bytes, 2000 characters of three bytes each (6000
        // bytes) end at 1361 units, which take 4083 bytes.
        qsizetype fits = 0;
        qsizetype over = text.size();
        while (over - fits > 1) {
            const qsizetype middle = fits + (over - fits) / 2;
            (utf8Size(QStringView(text).first(middle)) <= budget ? fits : over) = middle;
        }
        text.truncate(fits);
        shortened = true;
    }
    // Either cut can fall inside a surrogate pair, which would leave half a character. An input
    // that already ended in a lone high surrogate is trimmed and marked as well.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        text.chop(1);
        shortened = true;
    }
    return text;
}

// Shortens the text of a record over 15360 bytes of compact JSON a unit at a
// time (a surrogate pair at once), marking it. The record's size grows with
// the kept prefix, so the longest fitting prefix is found by bisection and the
// unit-wise walk then stops at the first length that is not above it.
void capRecord(QJsonObject& record, const QString& text, const QString& marker, QByteArray& json)
{
    // Each trial overwrites the text in the caller's record, so after the search the record holds
    // the last length tried, not the best one.
    auto sized = [&](qsizetype length) {
        record.insert(key("text"), QStringView(text).first(length).toString() + marker);
        return compact(record).size();
    };
    // Starts at -1 because not even the empty prefix is known to fit. The full length counts as
    // too long: the caller found the record over the limit, and the marker can only make it
    // longer.
    qsizetype fits = -1;
    qsizetype over = text.size();
    while (over - fits > 1) {
        const qsizetype middle = fits + (over - fits) / 2;
        (sized(middle) <= record_bytes ? fits : over) = middle;
    }
    // Removes at least one unit and never splits a pair: if fits is 10 and unit 9 is a high
    // surrogate, the walk ends at 9. With fits still at -1 it stops at 0 and the marker alone
    // remains.
    qsizetype length = text.size();
    do {
        --length;
        if (length > 0 && text.at(length - 1).isHighSurrogate())
            --length;
    } while (length > 0 && length > fits);
    // Needed even though sized() wrote the record before, since its last trial may have had
    // another length.
    record.insert(key("text"), QStringView(text).first(length).toString() + marker);
    json = compact(record);
}

} // namespace

class debug_producer_client::implementation
{
public:
    // One queued line, kept until the server acknowledges its sequence number. The record is sent
    // as it stands; cost and bytes are stored so that neither acknowledge() nor pump() has to
    // write it again.
    struct Entry
    {
        QJsonObject record;
        // Fixed when the line is queued and left alone on renumbering, so that acknowledge()
        // subtracts exactly what enqueue() added to queuedCost.
        int cost = 0;
        int bytes = 0; // compact JSON of the record
    };

    explicit implementation(debug_producer_client* client);

    debug_producer_client* owner;
    QPointer<QWebSocket> socket;
    QTimer reconnectTimer;
    QTimer registrationTimer;
    QTimer acknowledgementTimer;
    QTimer pumpTimer;
    QTimer keepAliveTimer;
    QTimer dropReportTimer;
    QTimer restartTimer;
    QTimer finishTimer;
    // Works with pingPayload: both are handed to debug_link for the keep-alive check and for
    // incoming pongs.
    QElapsedTimer liveness;
    QList<Entry> queue;
    QUrl endpoint;
    QString serviceUrl;
    // Created anew by each accepted start() and unchanged across the reconnects that follow.
    QString producerInstance;
    QString serverEpoch;
    QString sessionId;
    QString resumeToken;
    // Non-empty while a batch awaits its ack, which holds back pump(). onAck() and disposeSocket()
    // clear it.
    QString appendRequestId;
    QString restartRequestId;
    // Last text sent through diagnoseOnce(). start() and welcome() clear it, so the same trouble
    // is reported again after a successful connection.
    QString lastDiagnostic;
    QUuid projectUuid;
    QUuid pointUuid;
    QByteArray pingPayload;
    // The counters keep the order acknowledged <= sent <= assigned within a session, and
    // freshSession() resets them together. acceptableWelcome() relies on this to judge the
    // server's position.
    qint64 lastAssignedSequence = 0;
    qint64 highestSentSequence = 0;
    qint64 lastAcknowledgedSequence = 0;
    qint64 batchEndSequence = 0;
    // Survives stop() and start(); it returns to zero when reportDrops() announces it.
    qint64 droppedCount = 0;
    quint64 requestCounter = 0;
    qint64 queuedCost = 0;
    int reconnectDelay = debug_protocol::first_delay_ms;
    int batchLineCount = 0;
    int batchLineLimit = batch_lines;
    bool running = false;
    bool registered = false;
    bool paused = false;
    // finish() sets finishing and stop() clears it, while finishCompleted stays set until the next
    // accepted start(). In between, enqueue() goes on discarding lines.
    bool finishing = false;
    bool finishCompleted = false;
    int restartState = 0; // 0 none, 1 draining, 2 requested, 3 ready

    void start(const QString& url, const QUuid& project, const QUuid& point, const QJsonObject& grant);
    void stop();
    void open();
    void hello();
    void send(QJsonObject message);
    void receive(const QString& text);
    void welcome(const QJsonObject& message);
    void onPaused(const QJsonObject& message);
    void onAck(const QJsonObject& message);
    void onRestartReady(const QJsonObject& message);
    void handleError(const QJsonObject& message);
    void enqueue(const QJsonArray& lines);
    void pump();
    void acknowledge(qint64 sequence);
    void freshSession();
    void disposeSocket();
    void failure(const QString& message);
    void protocolFailure();
    void reportDrops();
    void prepareRestart();
    void requestRestart();
    void failRestart(const QString& message);
    void finish();
    void completeFinish();

private:
    bool acceptableGrant(const QJsonObject& grant) const;
    bool acceptableWelcome(const QJsonObject& message) const;
    void takePaused(bool value);
    void schedulePump();
    void discard();
    void diagnoseOnce(const QString& message);
    void stopTimers();
    QString nextRequestId();
};

debug_producer_client::implementation::implementation(debug_producer_client* client) : owner(client)
{
    for (QTimer* timer : {&reconnectTimer, &registrationTimer, &acknowledgementTimer, &pumpTimer,
                          &keepAliveTimer, &dropReportTimer, &restartTimer, &finishTimer}) {
        // Children follow the client when it moves to another thread. The timers are members, so
        // they are destroyed with this object before the client's QObject base would delete its
        // children.
        timer->setParent(owner);
        timer->setSingleShot(true);
    }
    // The keep-alive check has to repeat for as long as the connection lives; the other timers
    // fire once per start.
    keepAliveTimer.setSingleShot(false);
    QObject::connect(&reconnectTimer, &QTimer::timeout, owner, [this] { open(); });
    QObject::connect(&registrationTimer, &QTimer::timeout, owner,
                     [this] { failure(KVRD_TR("The debug server did not complete registration in time.")); });
    // A missing ack leaves it open whether the lines arrived. After the reconnect the welcome
    // settles it: for a batch of 1 to 32, an accepted sequence of 32 removes the lines and 0 has
    // them sent again.
    QObject::connect(&acknowledgementTimer, &QTimer::timeout, owner, [this] {
        failure(KVRD_TR(
            "The debug server did not acknowledge the log batch. Reconnecting to verify its outcome."));
    });
    QObject::connect(&pumpTimer, &QTimer::timeout, owner, [this] { pump(); });
    QObject::connect(&keepAliveTimer, &QTimer::timeout, owner, [this] {
        if (!debug_link::keepAlive(socket, liveness, pingPayload))
            failure(KVRD_TR("The debug server connection timed out."));
    });
    QObject::connect(&dropReportTimer, &QTimer::timeout, owner, [this] { reportDrops(); });
    // One timer covers both phases of a restart. When draining runs out of time the request is
    // sent anyway with lines still queued; when the confirmation runs out the restart fails.
    QObject::connect(&restartTimer, &QTimer::timeout, owner, [this] {
        if (restartState == 1)
            requestRestart();
        else if (restartState == 2)
            failRestart(KVRD_TR("The debug server did not confirm configuration restart in time."));
    });
    QObject::connect(&finishTimer, &QTimer::timeout, owner, [this] { completeFinish(); });
}

QString debug_producer_client::implementation::nextRequestId()
{
    return QString::number(++requestCounter);
}

// Suppresses direct repeats only: a failure that recurs on each reconnect attempt is reported
// once, but A, B, A gives three signals.
void debug_producer_client::implementation::diagnoseOnce(const QString& message)
{
    if (message == lastDiagnostic)
        return;
    lastDiagnostic = message;
    emit owner->diagnostic(message);
}

// The timers that outlive a connection.
void debug_producer_client::implementation::stopTimers()
{
    reconnectTimer.stop();
    restartTimer.stop();
    dropReportTimer.stop();
    finishTimer.stop();
}

// Ends the transport without emitting a signal of its own. The queue, the drop count and the
// session identity are kept; start() decides what becomes of them.
void debug_producer_client::implementation::stop()
{
    // Cleared before the socket goes, so that callbacks arriving during disposal find the
    // transport stopped and return.
    running = false;
    stopTimers();
    finishing = false;
    restartState = 0;
    restartRequestId.clear();
    disposeSocket();
}

// Compares the grant with the members, so start() has to set the service URL, project and point
// first. A missing field, a foreign value or a deadline that has passed rejects the whole grant.
bool debug_producer_client::implementation::acceptableGrant(const QJsonObject& grant) const
{
    if (!debug_protocol::sameService(grant.value(key("serviceUrl")).toString(), serviceUrl))
        return false;
    if (debug_protocol::uuid(grant.value(key("projectUuid"))) != projectUuid ||
        debug_protocol::uuid(grant.value(key("pointUuid"))) != pointUuid)
        return false;
    if (!debug_protocol::identifier(grant.value(key("serverEpoch"))) ||
        !debug_protocol::identifier(grant.value(key("sessionId"))) ||
        !debug_protocol::tokenValid(grant.value(key("resumeToken"))))
        return false;
    const auto deadline = debug_protocol::integer(grant.value(key("deadline")));
    return deadline && *deadline > QDateTime::currentMSecsSinceEpoch();
}

void debug_producer_client::implementation::start(const QString& url, const QUuid& project,
                                                  const QUuid& point, const QJsonObject& grant)
{
    // Comes before validation, so a call with bad arguments also ends a transport that was running
    // and leaves it stopped.
    stop();
    const QUrl derived = debug_protocol::serviceEndpoint(url);
    if (derived.isEmpty() || project.isNull() || point.isNull()) {
        emit owner->diagnostic(
            KVRD_TR("A valid HTTP(S) debug server URL, project UUID and point UUID are required."));
        return;
    }
    // The endpoint is empty until a start has been accepted. Lines queued before the first start
    // are therefore kept and sent, while a later start drops those of the run before it.
    if (!endpoint.isEmpty()) {
        queue.clear();
        queuedCost = 0;
    }
    serviceUrl = url;
    endpoint = derived;
    projectUuid = project;
    pointUuid = point;
    producerInstance = debug_protocol::uuidText(QUuid::createUuid());
    // Numbers the kept lines from 1 and clears the session identity, so it must run before the
    // grant's values are stored below.
    freshSession();
    lastDiagnostic.clear();
    reconnectDelay = debug_protocol::first_delay_ms;
    finishCompleted = false;

    // An empty grant means an ordinary start. A rejected one costs just the old session: the
    // transport still starts and asks for a new one.
    if (!grant.isEmpty()) {
        if (acceptableGrant(grant)) {
            serverEpoch = grant.value(key("serverEpoch")).toString();
            sessionId = grant.value(key("sessionId")).toString();
            resumeToken = grant.value(key("resumeToken")).toString();
        } else {
            diagnoseOnce(
                KVRD_TR("The saved debug restart grant is expired or belongs to another server, project or "
                        "point. A new debug session will be created."));
        }
    }
    running = true;
    // discard() arms this timer only while running, so drops counted before the start need it
    // armed here to be reported.
    if (droppedCount != 0)
        dropReportTimer.start(sync_time_scale::interval(drop_report_ms));
    open();
}

void debug_producer_client::implementation::open()
{
    if (!running)
        return;
    // Also resets registration and the batch in flight, so each attempt starts from the same
    // state.
    disposeSocket();
    QWebSocket* webSocket = debug_link::create(
        owner,
        {.connected = [this] { hello(); },
         .text = [this](const QString& text) { receive(text); },
         .violation = [this] { protocolFailure(); },
         .lost = [this] { failure(KVRD_TR("The debug server connection was interrupted. Reconnecting.")); },
         .socketError =
             [this] {
                 failure(KVRD_TR("The debug service is unavailable. Check its URL, WebSocket support "
                                 "and TLS configuration."));
             },
         .pong =
             [this](const QByteArray& payload) {
                 debug_link::pong(payload, pingPayload, liveness);
             }});
    // Stored before the socket is opened, because hello() sends through this member once the
    // connection is up.
    socket = webSocket;
    // Covers the time to connect; hello() starts it again, which gives the server's answer a full
    // interval of its own.
    registrationTimer.start(sync_time_scale::interval(debug_protocol::connect_ms));
    webSocket->open(endpoint);
}

void debug_producer_client::implementation::hello()
{
    QJsonObject message{{key("type"), QStringLiteral("hello")},
                        {key("version"), debug_protocol::version},
                        {key("role"), QStringLiteral("producer")},
                        {key("projectUuid"), debug_protocol::uuidText(projectUuid)},
                        {key("pointUuid"), debug_protocol::uuidText(pointUuid)},
                        {key("producerInstance"), producerInstance},
                        {key("debugEnabled"), true}};
    // A known session turns the hello into a request to resume. The three values belong together,
    // as the welcome has to return the same ones.
    if (!sessionId.isEmpty()) {
        message.insert(key("serverEpoch"), serverEpoch);
        message.insert(key("sessionId"), sessionId);
        message.insert(key("resumeToken"), resumeToken);
    }
    registrationTimer.start(sync_time_scale::interval(debug_protocol::connect_ms));
    send(message);
}

void debug_producer_client::implementation::send(QJsonObject message)
{
    if (!socket)
        return;
    // The epoch is passed only after registration. Before that, hello() puts it into its own
    // message when it resumes a session.
    const debug_link::sent result =
        debug_link::send(*socket, std::move(message), registered ? &serverEpoch : nullptr, message_bytes);
    // Failures are handled within this call: failure() may already have disposed of the socket
    // when send() returns. Callers therefore set their state before sending.
    if (result == debug_link::sent::refused)
        failure(KVRD_TR("The debug transport could not send its bounded message queue."));
    else if (result == debug_link::sent::failed)
        failure(KVRD_TR("The debug message could not be sent."));
}

void debug_producer_client::implementation::receive(const QString& text)
{
    if (!running)
        return;
    // The frame is classified against the registration state and epoch held at this moment, before
    // a handler can change either.
    const debug_protocol::frame frame = debug_protocol::received(text, registered, serverEpoch);
    const QJsonObject& message = frame.message;
    const QString& type = frame.type;
    if (frame.kind == debug_protocol::frame::error)
        handleError(message);
    else if (frame.kind == debug_protocol::frame::welcome)
        welcome(message);
    else if (frame.kind == debug_protocol::frame::violation)
        protocolFailure();
    else if (type == QLatin1String("paused"))
        onPaused(message);
    else if (type == QLatin1String("ack"))
        onAck(message);
    else if (type == QLatin1String("restart_ready"))
        onRestartReady(message);
    else
        protocolFailure();
}

// Checks the whole welcome before welcome() stores any of it, so a bad message cannot leave a
// half-updated session.
bool debug_producer_client::implementation::acceptableWelcome(const QJsonObject& message) const
{
    if (message.value(key("role")).toString() != QLatin1String("producer") ||
        debug_protocol::uuid(message.value(key("projectUuid"))) != projectUuid)
        return false;
    if (!debug_protocol::tokenValid(message.value(key("resumeToken"))))
        return false;
    // The server's position must lie between what it confirmed before and what was sent. With 40
    // acknowledged and 72 sent, 40 to 72 pass while 39 and 73 fail; after start() both bounds are
    // 0, so the first welcome must report 0.
    const auto accepted = debug_protocol::integer(message.value(key("acceptedProducerSequence")));
    if (!accepted || *accepted < lastAcknowledgedSequence || *accepted > highestSentSequence)
        return false;
    const QJsonValue session = message.value(key("session"));
    if (!session.isObject())
        return false;
    const QJsonObject s = session.toObject();
    if (!debug_protocol::identifier(s.value(key("sessionId"))) ||
        debug_protocol::uuid(s.value(key("projectUuid"))) != projectUuid ||
        debug_protocol::uuid(s.value(key("pointUuid"))) != pointUuid ||
        s.value(key("state")).toString() != QLatin1String("online"))
        return false;
    const QJsonValue limitsValue = message.value(key("limits"));
    if (!limitsValue.isObject())
        return false;
    const QJsonObject limits = limitsValue.toObject();
    const auto maxBatchLines = debug_protocol::integer(limits.value(key("maxBatchLines")), 128);
    const auto maxPayload =
        debug_protocol::integer(limits.value(key("maxPayload")), debug_protocol::max_incoming);
    // pump() fills messages up to message_bytes whatever the server's limit is, so a smaller
    // maxPayload cannot be served.
    if (!maxBatchLines || *maxBatchLines < 1 || !maxPayload || *maxPayload < message_bytes ||
        !limits.value(key("paused")).isBool())
        return false;
    // When resuming, the answer must name the same session, token and epoch. The sequence counters
    // would otherwise be applied to a session they do not belong to.
    if (!sessionId.isEmpty() && (s.value(key("sessionId")).toString() != sessionId ||
                                 message.value(key("resumeToken")).toString() != resumeToken ||
                                 message.value(key("serverEpoch")).toString() != serverEpoch))
        return false;
    return true;
}

void debug_producer_client::implementation::welcome(const QJsonObject& message)
{
    if (!acceptableWelcome(message)) {
        protocolFailure();
        return;
    }
    const QJsonObject limits = message.value(key("limits")).toObject();
    serverEpoch = message.value(key("serverEpoch")).toString();
    sessionId = message.value(key("session")).toObject().value(key("sessionId")).toString();
    resumeToken = message.value(key("resumeToken")).toString();
    registered = true;
    registrationTimer.stop();
    reconnectDelay = debug_protocol::first_delay_ms;
    // The values can be dereferenced because acceptableWelcome() has checked them. An offer of 128
    // lines gives 32, an offer of 10 gives 10.
    batchLineLimit =
        int(std::min<qint64>(*debug_protocol::integer(limits.value(key("maxBatchLines"))), batch_lines));
    // Drops the queued lines that arrived before the connection broke; what remains is sent again
    // by the pump.
    acknowledge(*debug_protocol::integer(message.value(key("acceptedProducerSequence"))));
    liveness.start();
    keepAliveTimer.start(sync_time_scale::interval(debug_protocol::keep_alive_ms));
    lastDiagnostic.clear();
    diagnoseOnce(KVRD_TR("The debug connection to sync is established."));
    // The diagnostic above may have led its receiver to stop the transport, so the state is
    // checked again.
    if (running && registered)
        takePaused(limits.value(key("paused")).toBool());
    schedulePump();
}

// Acts on changes only. Pausing makes enqueue() discard new lines, but pump() still sends those
// already queued.
void debug_producer_client::implementation::takePaused(bool value)
{
    if (value == paused)
        return;
    paused = value;
    if (paused)
        diagnoseOnce(KVRD_TR("The debug server reached its total log limit. New debug lines are discarded "
                             "until sync restarts."));
}

void debug_producer_client::implementation::onPaused(const QJsonObject& message)
{
    const QJsonValue limits = message.value(key("limits"));
    if (message.value(key("reason")).toString() != QLatin1String("total_limit") || !limits.isObject() ||
        limits.toObject().value(key("paused")) != QJsonValue(true)) {
        protocolFailure();
        return;
    }
    takePaused(true);
}

void debug_producer_client::implementation::onAck(const QJsonObject& message)
{
    const QJsonValue requestId = message.value(key("requestId"));
    // An ack for a request that is no longer outstanding is ignored, not treated as a protocol
    // error.
    if (appendRequestId.isEmpty() || !requestId.isString() || requestId.toString() != appendRequestId)
        return;
    const auto accepted = debug_protocol::integer(message.value(key("acceptedProducerSequence")));
    const auto stored = debug_protocol::integer(message.value(key("stored")), batch_lines);
    const auto discarded = debug_protocol::integer(message.value(key("discarded")), batch_lines);
    const QJsonValue pausedValue = message.value(key("paused"));
    // A batch is confirmed as a whole. For a batch of 32 lines ending at 64, accepted must be 64,
    // and 30 stored with 2 discarded passes while 31 with 2 does not.
    if (message.value(key("sessionId")).toString() != sessionId || !accepted ||
        *accepted != batchEndSequence || *accepted < lastAcknowledgedSequence || !stored || !discarded ||
        *stored + *discarded > batchLineCount || !pausedValue.isBool()) {
        protocolFailure();
        return;
    }
    acknowledge(*accepted);
    // Must be cleared before schedulePump(), which does nothing while a request is outstanding.
    appendRequestId.clear();
    batchLineCount = 0;
    acknowledgementTimer.stop();
    takePaused(pausedValue.toBool());
    if (!running)
        return;
    // A drain for a restart takes the other branch: the pump runs once more, finds the queue empty
    // and sends the restart request.
    if (finishing && queue.isEmpty())
        completeFinish();
    else
        schedulePump();
}

void debug_producer_client::implementation::onRestartReady(const QJsonObject& message)
{
    const QJsonValue requestId = message.value(key("requestId"));
    if (restartState != 2 || !requestId.isString() || requestId.toString() != restartRequestId)
        return;
    const auto deadline = debug_protocol::integer(message.value(key("deadline")));
    if (!deadline || *deadline <= QDateTime::currentMSecsSinceEpoch() ||
        message.value(key("sessionId")).toString() != sessionId) {
        protocolFailure();
        return;
    }
    // In this state enqueue() discards and the pump stays off, so the session no longer changes
    // once its grant is handed out.
    restartState = 3;
    restartTimer.stop();
    acknowledgementTimer.stop();
    pumpTimer.stop();
    dropReportTimer.stop();
    // Built before the signals below, whose receivers could call start() and replace these
    // members.
    const QJsonObject grant{{key("serviceUrl"), serviceUrl},
                            {key("projectUuid"), debug_protocol::uuidText(projectUuid)},
                            {key("pointUuid"), debug_protocol::uuidText(pointUuid)},
                            {key("serverEpoch"), serverEpoch},
                            {key("sessionId"), sessionId},
                            {key("resumeToken"), resumeToken},
                            {key("deadline"), *deadline}};
    // Lines are left here when the drain ran into its time limit. Both loss reports go out before
    // restartPrepared.
    if (!queue.isEmpty()) {
        const qsizetype count = queue.size();
        queue.clear();
        queuedCost = 0;
        emit owner->diagnostic(
            KVRD_TR("Configuration restart will discard %1 debug lines that could not be drained in time.")
                .arg(count));
    }
    reportDrops();
    emit owner->restartPrepared(grant);
}

void debug_producer_client::implementation::handleError(const QJsonObject& message)
{
    // Once shutdown has begun no error is worth a retry, so whichever arrives ends the drain.
    if (finishing) {
        completeFinish();
        return;
    }
    const QString code = message.value(key("code")).toString();
    static const char* const session_codes[] = {"DEBUG_EPOCH_CHANGED", "DEBUG_RESTART_NOT_PENDING",
                                                "DEBUG_SESSION_NOT_FOUND", "DEBUG_RESUME_REJECTED"};
    for (const char* sessionCode : session_codes) {
        if (code != QLatin1String(sessionCode))
            continue;
        // These codes refer to a session; if none was named, the answer makes no sense and the
        // transport stops.
        if (sessionId.isEmpty()) {
            protocolFailure();
            return;
        }
        // Does nothing unless a restart is being drained or requested. Its signal may stop the
        // transport, hence the check that follows.
        failRestart(KVRD_TR("The previous debug session cannot be reserved for configuration restart."));
        if (!running)
            return;
        // The batch in flight is forgotten first, as freshSession() renumbers the queue and an old
        // batch end would no longer match. The lines themselves are kept for the new session.
        disposeSocket();
        freshSession();
        diagnoseOnce(KVRD_TR(
            "The previous debug session is no longer resumable. A new debug session will be created."));
        if (running)
            reconnectTimer.start(sync_time_scale::interval(new_session_ms));
        return;
    }
    struct retry
    {
        const char* code;
        const char* text;
    };
    // The table is static, so its texts are only marked for translation here and translated when
    // one is used. These errors keep session and queue and lead to a reconnect.
    static const retry retry_codes[] = {
        {"DEBUG_PROJECT_NOT_FOUND", QT_TRANSLATE_NOOP("kvrd::data::sync::debug_producer_client",
                                                      "The debug server does not know this project.")},
        {"DEBUG_POINT_NOT_FOUND",
         QT_TRANSLATE_NOOP("kvrd::data::sync::debug_producer_client",
                           "The debug server does not know this point in the project.")},
        {"DEBUG_DATABASE_UNAVAILABLE",
         QT_TRANSLATE_NOOP("kvrd::data::sync::debug_producer_client",
                           "The debug server cannot verify the project and point right now.")},
        {"DEBUG_HELLO_TIMEOUT",
         QT_TRANSLATE_NOOP(
             "kvrd::data::sync::debug_producer_client",
             "The debug server timed out while registering this daemon. Registration will be retried.")},
        {"DEBUG_INTERNAL_ERROR",
         QT_TRANSLATE_NOOP(
             "kvrd::data::sync::debug_producer_client",
             "The debug server encountered a temporary internal error. The connection will be retried.")},
        {"DEBUG_PRODUCER_NOT_CONNECTED",
         QT_TRANSLATE_NOOP(
             "kvrd::data::sync::debug_producer_client",
             "The debug server no longer considers this producer connected. Reconnecting to verify the "
             "session.")},
        {"DEBUG_SESSION_BUSY",
         QT_TRANSLATE_NOOP(
             "kvrd::data::sync::debug_producer_client",
             "The previous debug connection is still active. Waiting to resume the same session.")},
        {"DEBUG_SESSION_LIMIT",
         QT_TRANSLATE_NOOP("kvrd::data::sync::debug_producer_client",
                           "The debug server reached its session limit. Existing history is "
                           "retained.")},
        {"DEBUG_RATE_LIMIT",
         QT_TRANSLATE_NOOP(
             "kvrd::data::sync::debug_producer_client",
             "The debug server temporarily rejected requests because its message rate limit was "
             "reached.")},
    };
    for (const retry& entry : retry_codes) {
        if (code == QLatin1String(entry.code)) {
            failure(tr(entry.text));
            return;
        }
    }
    // An error that answers the restart request ends just the restart and keeps the connection. An
    // unknown code otherwise stops the transport.
    const QJsonValue requestId = message.value(key("requestId"));
    if (restartState == 2 && requestId.isString() && requestId.toString() == restartRequestId)
        failRestart(KVRD_TR("The debug server rejected the configuration restart request."));
    else
        protocolFailure();
}

void debug_producer_client::implementation::discard()
{
    if (droppedCount < debug_protocol::max_integer)
        ++droppedCount;
    // A running timer is not restarted, so steady drops cannot postpone the report: it comes one
    // interval after the first of them.
    if (running && !dropReportTimer.isActive())
        dropReportTimer.start(sync_time_scale::interval(drop_report_ms));
}

void debug_producer_client::implementation::enqueue(const QJsonArray& lines)
{
    // The marker is translated and so of unknown length. At 64 units it takes at most 192 bytes,
    // which leaves 3904 or more for the text; untranslated it takes 12 and leaves 4084.
    const QString shownMarker = KVRD_TR(" [truncated]").left(marker_units);
    const qsizetype budget = text_bytes - shownMarker.toUtf8().size();
    for (const QJsonValue& element : lines) {
        if (lastAssignedSequence == debug_protocol::max_integer) {
            protocolFailure();
            break;
        }
        // Numbers are given out before the checks, so a discarded line leaves a gap: if 8 is
        // dropped, 7 is followed by 9 in the same session.
        const qint64 sequence = ++lastAssignedSequence;
        // A missing connection is no reason to discard: lines collect before the first start and
        // during reconnects until a limit is met.
        if (finishing || finishCompleted || restartState != 0 || paused || queue.size() >= queue_lines) {
            discard();
            continue;
        }
        const QJsonObject source = element.toObject();
        const QJsonValue textValue = source.value(key("text"));
        QString text = textValue.toString();
        if (!element.isObject() || !textValue.isString() || text.contains(u'\r') || text.contains(u'\n')) {
            discard();
            continue;
        }
        QJsonObject record{{key("sequence"), sequence}};
        const QJsonValue timestamp = source.value(key("timestamp"));
        if (timestamp.isString())
            record.insert(key("timestamp"), timestamp.toString().left(timestamp_units));
        const QJsonValue category = source.value(key("category"));
        if (category.isString())
            record.insert(key("category"), category.toString().left(category_units));
        const QString severity = source.value(key("severity")).toString();
        // An unknown severity is left out and the line kept; only a bad text or a non-object costs
        // the whole line.
        if (debug_protocol::severityKnown(severity))
            record.insert(key("severity"), severity);
        bool shortened = false;
        text = boundedText(std::move(text), budget, shortened);
        record.insert(key("text"), shortened ? text + shownMarker : text);
        QByteArray json = compact(record);
        // JSON escapes can push a bounded text past the limit: 4000 control characters written as
        // six bytes each make 24000 bytes.
        if (json.size() > record_bytes && !text.isEmpty())
            capRecord(record, text, shownMarker, json);
        // Estimates memory, not bytes on the wire. A record of 180 JSON bytes with 100 units of
        // text costs 180 + 200 + 1024 = 1404.
        const qint64 cost = json.size() + 2 * record.value(key("text")).toString().size() + entry_overhead;
        if (queuedCost + cost > queue_cost) {
            discard();
            continue;
        }
        queue.append(Entry{record, int(cost), int(json.size())});
        queuedCost += cost;
    }
    schedulePump();
}

void debug_producer_client::implementation::schedulePump()
{
    // Draining (state 1) still pumps; states 2 and 3 do not. An active timer is left alone so that
    // a steady stream of lines cannot keep pushing the batch back.
    if (running && registered && appendRequestId.isEmpty() && restartState != 2 && restartState != 3 &&
        !pumpTimer.isActive())
        pumpTimer.start(sync_time_scale::interval(pump_ms));
}

void debug_producer_client::implementation::pump()
{
    if (!running || !registered || !appendRequestId.isEmpty() || restartState == 2 || restartState == 3)
        return;
    // An empty queue is the point where a drain is complete, so shutdown and restart continue from
    // here.
    if (queue.isEmpty()) {
        if (finishing)
            completeFinish();
        else if (restartState == 1)
            requestRestart();
        return;
    }
    const QString requestId = nextRequestId();
    QJsonObject message{{key("type"), QStringLiteral("append")},
                        {key("requestId"), requestId},
                        {key("version"), debug_protocol::version},
                        {key("serverEpoch"), serverEpoch},
                        {key("lines"), QJsonArray()}};
    // The members of an array are written as they are written alone, one comma
    // apart: the message's size is known without writing it for every line.
    qsizetype size = compact(message).size();
    QJsonArray batch;
    for (const Entry& entry : std::as_const(queue)) {
        if (batch.size() >= batchLineLimit)
            break;
        // Each record after the first adds its comma: a frame of 100 bytes with records of 200 and
        // 300 comes to 100 + 200 + 301 = 601.
        const qsizetype added = entry.bytes + (batch.isEmpty() ? 0 : 1);
        if (size + added > message_bytes)
            break;
        size += added;
        batch.append(entry.record);
    }
    // The limit is at least one line, so an empty batch means that the first record does not fit.
    // It would block the queue on each later attempt too.
    if (batch.isEmpty()) {
        protocolFailure();
        return;
    }
    message.insert(key("lines"), batch);
    // Set before send(): if sending fails at once, disposeSocket() clears it. Set afterwards, it
    // would hold back the pump with no ack to come.
    appendRequestId = requestId;
    // Read from the last record because gaps make first number plus count unreliable.
    batchEndSequence = qint64(batch.last().toObject().value(key("sequence")).toDouble());
    batchLineCount = int(batch.size());
    // A repeated batch can end lower than an earlier one. If 1 to 32 were sent without an ack and
    // the new limit is 10, the batch ends at 10 while 32 remains the highest sent.
    highestSentSequence = std::max(highestSentSequence, batchEndSequence);
    acknowledgementTimer.start(sync_time_scale::interval(debug_protocol::connect_ms));
    send(message);
}

// The queue is in ascending order, so removal stops at the first higher number. With 5, 6 and 9
// queued, 6 removes two lines and leaves 9.
void debug_producer_client::implementation::acknowledge(qint64 sequence)
{
    lastAcknowledgedSequence = sequence;
    while (!queue.isEmpty() && qint64(queue.first().record.value(key("sequence")).toDouble()) <= sequence) {
        queuedCost -= queue.first().cost;
        queue.removeFirst();
    }
}

// Forgets the session and numbers the queued lines anew: 41, 43 and 44 become 1, 2 and 3, and the
// next line gets 4. No batch may be in flight; both callers dispose of the socket first.
void debug_producer_client::implementation::freshSession()
{
    serverEpoch.clear();
    sessionId.clear();
    resumeToken.clear();
    lastAcknowledgedSequence = 0;
    lastAssignedSequence = 0;
    highestSentSequence = 0;
    paused = false;
    for (Entry& entry : queue) {
        entry.record.insert(key("sequence"), ++lastAssignedSequence);
        // Fewer digits make a shorter record, and pump() relies on this size to stay within the
        // message limit.
        entry.bytes = int(compact(entry.record).size());
    }
}

// Resets what belongs to one connection. Session identity and queue stay, so an unconfirmed batch
// can be sent again after a reconnect.
void debug_producer_client::implementation::disposeSocket()
{
    registrationTimer.stop();
    acknowledgementTimer.stop();
    pumpTimer.stop();
    keepAliveTimer.stop();
    registered = false;
    pingPayload.clear();
    appendRequestId.clear();
    batchLineCount = 0;
    debug_link::dispose(socket, owner);
}

// Handles trouble that a new connection may cure; protocolFailure() is for the kind that ends the
// transport.
void debug_producer_client::implementation::failure(const QString& message)
{
    if (!running)
        return;
    if (finishing) {
        completeFinish();
        return;
    }
    // After the grant has been handed out the connection is not opened again. The state stays at
    // 3, so new lines are still discarded.
    if (restartState == 3) {
        running = false;
        reconnectTimer.stop();
        dropReportTimer.stop();
        disposeSocket();
        diagnoseOnce(message);
        return;
    }
    // Registration is gone before failRestart() runs, so the pump it tries to schedule does not
    // start on a dead connection.
    disposeSocket();
    if (restartState == 1 || restartState == 2)
        failRestart(KVRD_TR("The debug connection was lost while preparing configuration restart."));
    if (!running)
        return;
    diagnoseOnce(message);
    if (running && !reconnectTimer.isActive())
        debug_link::scheduleReconnect(reconnectTimer, reconnectDelay,
                                      debug_producer_seams::reconnectScheduled);
}

void debug_producer_client::implementation::protocolFailure()
{
    if (finishing) {
        completeFinish();
        return;
    }
    // Must precede stop(), which resets the restart state; restartFailed would then not be emitted
    // for a pending restart.
    failRestart(KVRD_TR("The debug server returned an invalid restart response."));
    stop();
    diagnoseOnce(KVRD_TR("The debug server returned an invalid or unsupported protocol response. Debug "
                         "transport has stopped."));
}

void debug_producer_client::implementation::reportDrops()
{
    if (droppedCount == 0)
        return;
    const qint64 count = droppedCount;
    // Reset before the signal, so that lines dropped while the receiver runs count towards the
    // next report and are not lost.
    droppedCount = 0;
    emit owner->diagnostic(
        KVRD_TR("Debug transport discarded %1 log lines because its queue was full, logging was "
                "paused, input was invalid, or restart was being prepared.")
            .arg(count));
}

void debug_producer_client::implementation::prepareRestart()
{
    if (finishing || finishCompleted) {
        emit owner->restartFailed(KVRD_TR(
            "Debug transport is finishing ordinary process shutdown; a restart grant cannot be requested."));
        return;
    }
    // A second call while a restart is pending is ignored; the first one still gives the answer.
    if (restartState != 0)
        return;
    if (!running) {
        emit owner->restartFailed(
            KVRD_TR("Debug transport is not running; configuration restart cannot retain its session."));
        return;
    }
    // From here enqueue() discards new lines, so the queue can only shrink and the drain can come
    // to an end.
    restartState = 1;
    restartTimer.start(sync_time_scale::interval(drain_ms));
    reportDrops();
    // With a batch in flight its ack carries on the drain, and without registration the welcome
    // does. If neither comes in time, the restart timer calls requestRestart().
    if (running && registered && appendRequestId.isEmpty()) {
        if (queue.isEmpty())
            requestRestart();
        else if (!pumpTimer.isActive())
            pumpTimer.start(sync_time_scale::interval(pump_ms));
    }
}

void debug_producer_client::implementation::requestRestart()
{
    if (restartState != 1)
        return;
    if (!running || !registered) {
        failRestart(KVRD_TR(
            "The debug server is unavailable; the session cannot be reserved for configuration restart."));
        return;
    }
    pumpTimer.stop();
    // State and request id are set before sending, so a send that fails at once is reported as a
    // failed restart.
    restartState = 2;
    restartRequestId = nextRequestId();
    restartTimer.start(sync_time_scale::interval(confirm_ms));
    send(QJsonObject{{key("type"), QStringLiteral("prepare_restart")}, {key("requestId"), restartRequestId}});
}

// Callers need not check the state, since outside draining and requesting this does nothing.
void debug_producer_client::implementation::failRestart(const QString& message)
{
    if (restartState != 1 && restartState != 2)
        return;
    restartTimer.stop();
    // Reset before the signal, so a receiver can call prepareRestart() again from within it.
    restartState = 0;
    restartRequestId.clear();
    emit owner->restartFailed(message);
    // Lines still queued from the broken-off drain resume their normal way out if the connection
    // is registered.
    schedulePump();
}

void debug_producer_client::implementation::finish()
{
    if (finishing || finishCompleted)
        return;
    restartTimer.stop();
    // Shutdown cancels a pending restart without emitting restartFailed.
    restartState = 0;
    restartRequestId.clear();
    finishing = true;
    reconnectTimer.stop();
    // Without a registered connection nothing can be delivered, and reconnecting is not attempted,
    // so shutdown completes at once.
    if (!running || !registered || (queue.isEmpty() && appendRequestId.isEmpty())) {
        completeFinish();
        return;
    }
    finishTimer.start(sync_time_scale::interval(finish_ms));
    schedulePump();
}

// Reached by a drained queue, the deadline or an error; the two flags let the first of them
// through and turn away the rest.
void debug_producer_client::implementation::completeFinish()
{
    if (!finishing || finishCompleted)
        return;
    // Set before stop() clears finishing. It also tells the checks below whether a receiver has
    // called start(), which resets it; finished is then not emitted.
    finishCompleted = true;
    const QPointer<debug_producer_client> guard(owner);
    // Includes lines that were sent but not acknowledged, as their delivery is unconfirmed.
    const qsizetype count = queue.size();
    queue.clear();
    queuedCost = 0;
    stop();
    if (count > 0)
        emit owner->diagnostic(
            KVRD_TR(
                "Process shutdown could not confirm delivery of %1 debug lines before the drain deadline.")
                .arg(count));
    // The receiver of the diagnostic may have deleted the client.
    if (!guard || !finishCompleted)
        return;
    reportDrops();
    // Checked again because reportDrops() may have emitted a signal as well.
    if (guard && finishCompleted)
        emit owner->finished();
}

debug_producer_client::debug_producer_client(QObject* parent)
    : QObject(parent), d(std::make_unique<implementation>(this))
{
}

debug_producer_client::~debug_producer_client()
{
    // Cuts off the receivers first, so nothing that happens while stopping can reach them with a
    // client that is being destroyed.
    disconnect();
    d->stop();
}

void debug_producer_client::start(const QString& serviceUrl, const QUuid& projectUuid, const QUuid& pointUuid,
                                  const QJsonObject& savedGrant)
{
    d->start(serviceUrl, projectUuid, pointUuid, savedGrant);
}

void debug_producer_client::enqueue(const QJsonArray& lines)
{
    d->enqueue(lines);
}

void debug_producer_client::prepareRestart()
{
    d->prepareRestart();
}

void debug_producer_client::finish()
{
    d->finish();
}

void debug_producer_client::stop()
{
    d->stop();
}

} // namespace kvrd::data::sync
