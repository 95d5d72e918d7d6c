/*
 * Answers the viewer client's requests over a WebSocket and turns the signals the client emits
 * back into plain event strings. An incoming text message goes through the service's dispatcher,
 * first to the test's own hook and then to the automatic replies, whose frames are built from the
 * service's current fields. The client reacts with signals, which the spy appends to one ordered
 * list that tests wait on by exact text. The rig ties the three together, and the common set-up
 * has to run before a rig's client is started, because it changes process-wide settings the
 * connection depends on.
 */
#pragma once
// The debug service played for the viewer client's tests on the scripted
// WebSocket peer, and a recorder of the client's signals.
//
// By default the service welcomes every hello and answers every "list" with
// the page of `daemons` at the request's offset. A test turns parts off
// (`autoWelcome`, `autoList`) and answers by hand with the builders, or adds
// `script`, which sees every message first and returns true when it handled
// it.

#include "websocket_test_peer.h"

#include <kvrd/data/sync/debug_viewer_client.h>

#include "../data/sync/debug_viewer_seams.h"
#include "../data/sync/sync_time_scale.h"

#include <QJsonArray>
#include <QNetworkProxy>
#include <QStringList>
#include <QTest>

namespace kvrd_test {

// Replies are built from the public fields at the moment a message is handled, so a test can
// change them between two requests. The peer's callback holds a pointer to this object, so it has
// to stay at one address while the peer is in use.
class viewer_service
{
public:
    using message = websocket_test_peer::message;

    websocket_test_peer peer;
    // Read whenever a frame is built: a new value shows from the next frame on, and frames already
    // sent keep the old one.
    QString epoch = QStringLiteral("epoch-1");
    QUuid project = QUuid::fromString(QStringLiteral("{3f2d1c0b-9a8e-4d7c-b6a5-f4e3d2c1b0a9}"));
    // The order matters: a list request's offset is an index into this list.
    QList<QJsonObject> daemons;
    bool autoWelcome = true;
    bool autoList = true;
    std::function<bool(int connection, const message&)> script;

    viewer_service()
    {
        // Installed at construction, before start() can let a client in, so the first hello
        // already finds its handler.
        peer.onText = [this](int connection, const message& m) {
            serve(connection, m);
        };
    }
    bool start() { return peer.start(); }
    QString url() const { return peer.baseUrl(); }
    int last() const { return peer.lastConnection(); }

    static QJsonObject limits() { return {{"bufferLines", 2000}, {"totalLines", 100000}, {"paused", false}}; }

    // A console of the project that follows every rule.
    QJsonObject session(const QString& id, const QString& state = QStringLiteral("offline"),
                        qint64 watermark = 1000) const
    {
        return {{"sessionId", id},
                {"state", state},
                {"projectUuid", project.toString(QUuid::WithoutBraces)},
                {"pointUuid", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"},
                {"remoteAddress", "192.0.2.7"},
                {"addressIndex", 1},
                {"addressCount", 1},
                {"watermark", watermark},
                {"bufferedLines", 10},
                {"paused", false},
                {"label", "passed through"}};
    }
    void addDaemons(int count, const QString& prefix = QStringLiteral("s"))
    {
        // Numbering continues from the current size, whatever the prefix: two calls with count 2
        // give s1 to s4, and a following call with 1 and prefix "x" gives x5. Ids stay distinct as
        // long as nothing is removed in between.
        for (int i = 0; i < count; ++i)
            daemons.append(session(prefix + QString::number(daemons.size() + 1)));
    }

    // A frame of this service: type, version, epoch and the members.
    QJsonObject frame(const QString& type, const QJsonObject& members = {}) const
    {
        // Type and version overwrite members of the same name, but a serverEpoch passed in the
        // members is kept, so a test can build a frame that carries another epoch than the
        // service's.
        QJsonObject out = members;
        out.insert("type", type);
        out.insert("version", 1);
        if (!out.contains("serverEpoch"))
            out.insert("serverEpoch", epoch);
        return out;
    }
    QJsonObject welcome() const
    {
        return frame("welcome", {{"role", "viewer"},
                                 {"projectUuid", project.toString(QUuid::WithoutBraces)},
                                 {"limits", limits()}});
    }
    QJsonObject error(const QString& code, const QJsonValue& requestId = QJsonValue()) const
    {
        QJsonObject members{{"code", code}};
        // The default argument is a JSON null, which is not undefined, so the frame then carries
        // "requestId": null. Only an undefined value, such as the lookup of a missing key returns,
        // leaves the member out.
        if (!requestId.isUndefined())
            members.insert("requestId", requestId);
        return frame("error", members);
    }
    // The page of `daemons` that answers a list request.
    QJsonObject page(const QJsonObject& list) const
    {
        // A missing or non-numeric offset reads as 0, the first page.
        const int offset = list.value("offset").toInt();
        QJsonArray sessions;
        for (int i = offset; i < daemons.size() && i < offset + 100; ++i)
            sessions.append(daemons[i]);
        // A page holds at most 100 entries. With 250 daemons, offset 0 gives entries 0 to 99 and
        // nextOffset 100, and offset 200 gives the last 50 and a null nextOffset, since 300 is not
        // below 250. Exactly 100 daemons fit one page, which also ends with null.
        const bool more = offset + 100 < daemons.size();
        return frame("daemons",
                     {{"requestId", list.value("requestId")},
                      {"sessions", sessions},
                      {"total", daemons.size()},
                      {"nextOffset", more ? QJsonValue(offset + 100) : QJsonValue(QJsonValue::Null)},
                      {"limits", limits()}});
    }

    void send(const QJsonObject& object, int connection = -1)
    {
        // A negative number picks the latest connection at the time of the call, so after a
        // reconnect the frame goes to the new one.
        peer.sendJson(connection < 0 ? last() : connection, object);
    }
    QList<message> received(const QString& type, int connection = -1) const
    {
        return peer.received(type, connection);
    }
    // Waits until the client sent `count` messages of the type; the last of them.
    QJsonObject await(const QString& type, int count = 1)
    {
        // Messages that arrived before the call count too, over all connections, and the wait
        // keeps the event loop running so that client and peer can proceed. After 5 seconds
        // without enough messages the result is an empty object.
        if (!QTest::qWaitFor([&] { return peer.received(type).size() >= count; }, 5000))
            return {};
        // Picks the message by position, not the newest: with count 2 it is the second even if a
        // third has arrived. The count must be at least 1.
        return peer.received(type).at(count - 1).json;
    }

private:
    void serve(int connection, const message& m)
    {
        if (script && script(connection, m))
            return;
        // Replies go to the connection that asked, which need not be the latest. Any type other
        // than hello and list gets no automatic answer, so a test has to reply through the script
        // or send().
        if (m.type() == "hello" && autoWelcome)
            peer.sendJson(connection, welcome());
        else if (m.type() == "list" && autoList)
            peer.sendJson(connection, page(m.json));
    }
};

// The client's signals in arrival order, one text each.
class viewer_spy : public QObject
{
public:
    // Each entry is a prefix plus the signal's values, for example "sessions:epoch-1:3" for a list
    // of three.
    QStringList events;
    QList<QJsonArray> lists;
    QList<QJsonObject> frames;
    QStringList unavailable; // debugUnavailable texts

    // The spy is the context object of every connection, so they end when it is destroyed.
    explicit viewer_spy(kvrd::data::sync::debug_viewer_client& client)
    {
        using C = kvrd::data::sync::debug_viewer_client;
        connect(&client, &C::ready, this, [this](const QString& e) { events.append("ready:" + e); });
        connect(&client, &C::connectionChanged, this,
                [this](bool up) { events.append(up ? "connected" : "disconnected"); });
        connect(&client, &C::sessionsReceived, this,
                [this](const QString& e, const QJsonArray& s, const QJsonObject&) {
                    // The payload is stored before its event, so entry n here belongs to the n-th
                    // "sessions:" event; frames and unavailable pair with their events the same
                    // way.
                    lists.append(s);
                    events.append(QStringLiteral("sessions:%1:%2").arg(e).arg(s.size()));
                });
        connect(&client, &C::streamFrame, this, [this](const QJsonObject& f) {
            frames.append(f);
            events.append("frame:" + f.value("type").toString());
        });
        connect(&client, &C::diagnostic, this,
                [this](const QString& m) { events.append("diagnostic:" + m); });
        connect(&client, &C::debugUnavailable, this, [this](const QString& m) {
            unavailable.append(m);
            events.append("unavailable:" + m);
        });
        connect(&client, &C::sessionUnavailable, this,
                [this](const QString& m) { events.append("sessionUnavailable:" + m); });
        connect(&client, &C::sessionDeleted, this,
                [this](const QString& e, const QString& id) { events.append("deleted:" + e + ":" + id); });
        connect(&client, &C::sessionDeleteFailed, this, [this](const QString& id, const QString& m) {
            events.append("deleteFailed:" + id + ":" + m);
        });
        connect(&client, &C::serverEpochChanged, this,
                [this](const QString& a, const QString& b) { events.append("epoch:" + a + ">" + b); });
    }
    int count(const QString& event) const { return int(events.count(event)); }
    bool has(const QString& event) const { return events.contains(event); }
    bool waitFor(const QString& event, int times = 1, int ms = 5000)
    {
        // Counts from the spy's creation, not from this call: an event already recorded satisfies
        // the wait at once, so waiting for a second "connected" needs times 2.
        return QTest::qWaitFor([&] { return count(event) >= times; }, ms);
    }
};

namespace viewer_texts {
// The spy compares whole strings, so these texts must match the client's character for character,
// and a lookup in events also needs the prefix, such as "diagnostic:".
inline const QString badStart =
    QStringLiteral("A valid HTTP(S) sync service URL and project UUID are required for debug viewing.");
inline const QString violation =
    QStringLiteral("The debug server returned an invalid or unsupported response. "
                   "Reopen debug viewing after checking the server version.");
inline const QString interrupted =
    QStringLiteral("The connection to the debug server was interrupted. Reconnecting.");
inline const QString handshake =
    QStringLiteral("The debug service did not complete the connection handshake.");
inline const QString noList = QStringLiteral("The debug server did not return the daemon list in time.");
inline const QString noHistory = QStringLiteral("The debug server stopped sending the requested history.");
inline const QString timedOut = QStringLiteral("The connection to the debug server timed out.");
inline const QString rejected = QStringLiteral("The debug server rejected the request.");
inline const QString unknownProject = QStringLiteral("The debug server does not know this project.");
inline const QString noDatabase = QStringLiteral("The debug server cannot verify the project right now.");
inline const QString unsupported =
    QStringLiteral("This sync server does not support the required debug protocol.");
inline const QString listChanged =
    QStringLiteral("The daemon list changed while loading. It will be refreshed again.");
inline const QString badWatch =
    QStringLiteral("The selected daemon debug session has an invalid identity or history cursor.");
inline const QString syncRestarted =
    QStringLiteral("Sync restarted. This daemon's previous debug buffer is no longer available.");
inline const QString watchGone =
    QStringLiteral("The requested daemon debug session or history cursor is no longer available.");
inline const QString identityChanged =
    QStringLiteral("The debug connection or session identity has changed. Refresh the daemon list.");
inline const QString anotherDeletion =
    QStringLiteral("Another console deletion is still awaiting confirmation.");
inline const QString active =
    QStringLiteral("The daemon is connected or restarting. Only disconnected consoles can be deleted.");
inline const QString notFound = QStringLiteral("This console is no longer available on the server.");
inline const QString deletionRejected =
    QStringLiteral("The server rejected console deletion. Check that sync supports this operation.");
inline const QString unconfirmed =
    QStringLiteral("The server did not confirm deletion. Refresh the daemon list before trying again.");
inline const QString deletionInterrupted =
    QStringLiteral("The connection was interrupted before deletion was confirmed. Refresh the daemon list "
                   "before trying again.");
} // namespace viewer_texts

inline void viewerTestSetup(double factor)
{
    // Both settings are global and outlive the test that made them, until the next call. The 5
    // second waits of the helpers here are not multiplied by the factor.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    kvrd::data::sync::sync_time_scale::factor = factor;
}

// A service, a client and its spy.
struct viewer_rig
{
    // Member order matters: the spy needs a constructed client, and destruction runs in reverse,
    // so the client is gone before the service it talks to.
    viewer_service service;
    kvrd::data::sync::debug_viewer_client client;
    viewer_spy spy{client};
    // Starts the peer during construction, before start() asks for its URL. A test should check
    // this value, as online() does not.
    bool listening = service.start();

    void start() { client.start(service.url(), service.project); }
    // Started and welcomed (the n-th time).
    bool online(int times = 1)
    {
        start();
        // Counts every ready event for the current epoch in the rig's life, so a second call needs
        // times 2. After the service's epoch is changed the event text differs and the count
        // begins again at 1.
        return spy.waitFor("ready:" + service.epoch, times);
    }
};

} // namespace kvrd_test
