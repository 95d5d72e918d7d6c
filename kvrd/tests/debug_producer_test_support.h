#pragma once
// The debug service played for the producer client's tests on the scripted
// WebSocket peer, and a recorder of the client's signals.
//
// By default the service welcomes every hello (a fresh session, or the held
// one when the hello resumes it with the right token), acknowledges every
// append at once and answers prepare_restart with a deadline a minute ahead.
// A test turns parts off (`autoWelcome`, `autoAck`, `autoRestart`) and
// answers by hand with the builders, or adds `script`, which sees every
// message first and returns true when it handled it.

#include "websocket_test_peer.h"

#include <kvrd/data/sync/debug_producer_client.h>

#include "../data/sync/debug_producer_seams.h"
#include "../data/sync/sync_time_scale.h"

#include <QDateTime>
#include <QJsonArray>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <mutex>

namespace kvrd_test {

inline QString randomToken()
{
    QString token;
    for (int i = 0; i < 48; ++i)
        token.append(QLatin1Char("0123456789abcdef"[QRandomGenerator::global()->bounded(16)]));
    return token;
}

// Every Qt message of the test program, for the check that no token leaks.
inline QStringList& capturedMessages()
{
    static QStringList list;
    return list;
}
inline std::mutex& capturedMutex()
{
    static std::mutex mutex;
    return mutex;
}
inline QtMessageHandler& previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
inline void captureMessages()
{
    previousHandler() =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            {
                std::lock_guard lock(capturedMutex());
                capturedMessages().append(text);
            }
            if (previousHandler())
                previousHandler()(type, context, text);
        });
}

class debug_service
{
public:
    using message = websocket_test_peer::message;

    websocket_test_peer peer;
    QString epoch = QStringLiteral("epoch-1");
    int sessions = 0; // sessions created so far
    QString sessionId;
    QString token;
    QStringList tokens; // every token handed out
    bool autoWelcome = true;
    bool autoAck = true;
    bool autoRestart = true;
    int maxBatchLines = 32;
    bool paused = false;
    // The service's confirmed sequence per producer instance.
    QMap<QString, qint64> confirmed;
    std::function<bool(int connection, const message&)> script;

    QUuid project = QUuid::fromString(QStringLiteral("{3f2d1c0b-9a8e-4d7c-b6a5-f4e3d2c1b0a9}"));
    QUuid point = QUuid::fromString(QStringLiteral("{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"));

    debug_service()
    {
        peer.onText = [this](int connection, const message& m) {
            serve(connection, m);
        };
    }
    bool start() { return peer.start(); }
    QString url() const { return peer.baseUrl(); }

    void newSession()
    {
        ++sessions;
        sessionId = QStringLiteral("session-%1").arg(sessions);
        token = randomToken();
        tokens.append(token);
    }

    QJsonObject limits() const
    {
        return {{"maxBatchLines", maxBatchLines}, {"maxPayload", 1048576}, {"paused", paused}};
    }

    // A welcome that follows every rule for this hello; a resuming hello with
    // the held session keeps it, otherwise a new session starts.
    QJsonObject welcomeFor(const QJsonObject& hello)
    {
        const bool resumes =
            hello.contains("sessionId") && hello.value("sessionId").toString() == sessionId &&
            hello.value("resumeToken").toString() == token && hello.value("serverEpoch").toString() == epoch;
        if (!resumes)
            newSession();
        const QString instance = hello.value("producerInstance").toString();
        return {{"type", "welcome"},
                {"version", 1},
                {"role", "producer"},
                {"serverEpoch", epoch},
                {"projectUuid", hello.value("projectUuid")},
                {"resumeToken", token},
                {"acceptedProducerSequence", resumes ? confirmed.value(instance) : 0},
                {"session", QJsonObject{{"sessionId", sessionId},
                                        {"projectUuid", hello.value("projectUuid")},
                                        {"pointUuid", hello.value("pointUuid")},
                                        {"state", "online"}}},
                {"limits", limits()}};
    }

    QJsonObject ackFor(const QJsonObject& append, const QString& instance)
    {
        const QJsonArray lines = append.value("lines").toArray();
        const qint64 last = qint64(lines.last().toObject().value("sequence").toDouble());
        confirmed[instance] = last;
        return {{"type", "ack"},          {"version", 1},
                {"serverEpoch", epoch},   {"requestId", append.value("requestId")},
                {"sessionId", sessionId}, {"acceptedProducerSequence", last},
                {"stored", lines.size()}, {"discarded", 0},
                {"paused", paused}};
    }

    QJsonObject restartReadyFor(const QJsonObject& prepare, qint64 deadline = 0)
    {
        return {{"type", "restart_ready"},
                {"version", 1},
                {"serverEpoch", epoch},
                {"requestId", prepare.value("requestId")},
                {"sessionId", sessionId},
                {"deadline", deadline ? deadline : QDateTime::currentMSecsSinceEpoch() + 60000}};
    }

    QJsonObject error(const QString& code, const QJsonValue& requestId = QJsonValue()) const
    {
        QJsonObject out{{"type", "error"}, {"version", 1}, {"serverEpoch", epoch}, {"code", code}};
        if (!requestId.isUndefined())
            out.insert("requestId", requestId);
        return out;
    }

    // The producer instance of a connection's hello.
    QString instanceOf(int connection) const
    {
        const auto hellos = peer.received("hello", connection);
        return hellos.isEmpty() ? QString() : hellos.first().json.value("producerInstance").toString();
    }

    // Every line record of every append, in the order they were sent.
    QList<QJsonObject> sentLines(int connection = -1) const
    {
        QList<QJsonObject> out;
        for (const message& m : peer.received("append", connection))
            for (const QJsonValue& line : m.json.value("lines").toArray())
                out.append(line.toObject());
        return out;
    }
    QList<qint64> sentSequences(int connection = -1) const
    {
        QList<qint64> out;
        for (const QJsonObject& line : sentLines(connection))
            out.append(qint64(line.value("sequence").toDouble()));
        return out;
    }

private:
    void serve(int connection, const message& m)
    {
        if (script && script(connection, m))
            return;
        const QString type = m.type();
        if (type == "hello" && autoWelcome)
            peer.sendJson(connection, welcomeFor(m.json));
        else if (type == "append" && autoAck)
            peer.sendJson(connection, ackFor(m.json, instanceOf(connection)));
        else if (type == "prepare_restart" && autoRestart)
            peer.sendJson(connection, restartReadyFor(m.json));
    }
};

// The client's signals in arrival order.
class producer_spy : public QObject
{
public:
    QStringList diagnostics;
    QStringList restartFailures;
    QList<QJsonObject> grants;
    int finishedCount = 0;
    QStringList events; // "diagnostic:<text>", "restartFailed:<text>", "restartPrepared", "finished"

    explicit producer_spy(kvrd::data::sync::debug_producer_client& client)
    {
        using kvrd::data::sync::debug_producer_client;
        connect(&client, &debug_producer_client::diagnostic, this, [this](const QString& text) {
            diagnostics.append(text);
            events.append("diagnostic:" + text);
        });
        connect(&client, &debug_producer_client::restartFailed, this, [this](const QString& text) {
            restartFailures.append(text);
            events.append("restartFailed:" + text);
        });
        connect(&client, &debug_producer_client::restartPrepared, this, [this](const QJsonObject& grant) {
            grants.append(grant);
            events.append("restartPrepared");
        });
        connect(&client, &debug_producer_client::finished, this, [this] {
            ++finishedCount;
            events.append("finished");
        });
    }
    int count(const QString& text) const { return int(diagnostics.count(text)); }
};

namespace texts {
inline const QString established = QStringLiteral("The debug connection to sync is established.");
inline const QString violation = QStringLiteral(
    "The debug server returned an invalid or unsupported protocol response. Debug transport has stopped.");
inline const QString interrupted =
    QStringLiteral("The debug server connection was interrupted. Reconnecting.");
inline const QString unavailable = QStringLiteral(
    "The debug service is unavailable. Check its URL, WebSocket support and TLS configuration.");
inline const QString noWelcome = QStringLiteral("The debug server did not complete registration in time.");
inline const QString noAck =
    QStringLiteral("The debug server did not acknowledge the log batch. Reconnecting to verify its outcome.");
inline const QString timedOut = QStringLiteral("The debug server connection timed out.");
inline const QString sessionLost =
    QStringLiteral("The previous debug session is no longer resumable. A new debug session will be created.");
inline const QString badGrant =
    QStringLiteral("The saved debug restart grant is expired or belongs to another "
                   "server, project or point. A new debug session will be created.");
inline const QString badArguments =
    QStringLiteral("A valid HTTP(S) debug server URL, project UUID and point UUID are required.");
inline const QString totalLimit = QStringLiteral(
    "The debug server reached its total log limit. New debug lines are discarded until sync restarts.");
inline QString discarded(qint64 n)
{
    return QStringLiteral(
               "Debug transport discarded %1 log lines because its queue was full, logging was paused, "
               "input was invalid, or restart was being prepared.")
        .arg(n);
}
inline QString restartDiscard(qint64 n)
{
    return QStringLiteral(
               "Configuration restart will discard %1 debug lines that could not be drained in time.")
        .arg(n);
}
inline QString unconfirmed(qint64 n)
{
    return QStringLiteral(
               "Process shutdown could not confirm delivery of %1 debug lines before the drain deadline.")
        .arg(n);
}
} // namespace texts

// A line as the debug log collector drains it.
inline QJsonObject line(const QString& text, const QString& severity = QStringLiteral("info"))
{
    return {{"text", text},
            {"severity", severity},
            {"category", "default"},
            {"timestamp", "2026-12-19T10:00:00.000Z"}};
}
inline QJsonArray lines(int count, const QString& prefix = QStringLiteral("line "))
{
    QJsonArray out;
    for (int i = 1; i <= count; ++i)
        out.append(line(prefix + QString::number(i)));
    return out;
}

// Common set-up of the producer tests: no proxy, scaled timers and the check
// that no diagnostic or Qt message carries a resume token.
inline void producerTestSetup(double factor)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    kvrd::data::sync::sync_time_scale::factor = factor;
}
inline bool tokenFree(const QStringList& texts, const QStringList& tokens)
{
    for (const QString& text : texts)
        for (const QString& token : tokens)
            if (!token.isEmpty() && text.contains(token)) {
                qWarning("a text carries a resume token");
                return false;
            }
    return true;
}

} // namespace kvrd_test

namespace kvrd_test {

// Texts and tokens of finished rigs, for the token check of each test's cleanup.
inline QStringList& leakTexts()
{
    static QStringList list;
    return list;
}
inline QStringList& leakTokens()
{
    static QStringList list;
    return list;
}
// True when no diagnostic or Qt message since the last call carries a token
// that a rig's service handed out; forgets them.
inline bool noTokenLeaked()
{
    QStringList texts = leakTexts();
    {
        std::lock_guard lock(capturedMutex());
        texts += capturedMessages();
        capturedMessages().clear();
    }
    const bool clean = tokenFree(texts, leakTokens());
    leakTexts().clear();
    leakTokens().clear();
    return clean;
}

// A service, a client and its spy; the client is started with `start`.
struct producer_rig
{
    debug_service service;
    kvrd::data::sync::debug_producer_client client;
    producer_spy spy{client};
    bool listening = service.start();

    void start(const QJsonObject& grant = {})
    {
        client.start(service.url(), service.project, service.point, grant);
    }
    // Started and welcomed.
    bool online(const QJsonObject& grant = {})
    {
        const int before = spy.count(texts::established);
        start(grant);
        return QTest::qWaitFor([&] { return spy.count(texts::established) > before; }, 5000);
    }
    // A grant as the client would deliver it for the service's session.
    QJsonObject grant(qint64 deadline = 0) const
    {
        return {{"serviceUrl", service.url()},
                {"projectUuid", service.project.toString(QUuid::WithoutBraces)},
                {"pointUuid", service.point.toString(QUuid::WithoutBraces)},
                {"serverEpoch", service.epoch},
                {"sessionId", service.sessionId},
                {"resumeToken", service.token},
                {"deadline", deadline ? deadline : QDateTime::currentMSecsSinceEpoch() + 60000}};
    }
    ~producer_rig()
    {
        leakTexts() += spy.diagnostics + spy.restartFailures;
        for (const QJsonObject& grant : spy.grants)
            leakTexts().append(grant.value("serviceUrl").toString());
        leakTokens() += service.tokens;
    }
};

} // namespace kvrd_test
