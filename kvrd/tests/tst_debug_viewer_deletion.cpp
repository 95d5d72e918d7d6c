// The debug viewer client deleting consoles: local refusals, the confirmed
// handshake, rejections, the timeout, interruption, late answers, a deleted
// watched console, and slots that call back into the client.
#include "debug_viewer_test_support.h"

using namespace kvrd_test;
namespace vt = kvrd_test::viewer_texts;
using kvrd::data::sync::debug_viewer_client;

namespace {

// Builds a session_deleted frame. The sessionId argument replaces one already in members, because
// QJsonObject::insert overwrites an existing key. Callers tie the frame to a pending deletion
// through requestId or to a watch through subscriptionId, and may name a console that does not
// match either.
QJsonObject deleted(const viewer_service& service, const QString& sessionId, const QJsonObject& members)
{
    QJsonObject out = members;
    out.insert("sessionId", sessionId);
    return service.frame("session_deleted", out);
}

} // namespace

// Qt Test runs the private slots as tests, with the _data slots supplying their rows. The tests
// build their own rigs, so request numbers, connection counts and recorded events do not carry
// over from one row to the next.
class tst_debug_viewer_deletion : public QObject
{
    Q_OBJECT

private slots:
    void init() { viewerTestSetup(0.05); }

    // Each row breaks one condition for sending a deletion: a welcomed client, the epoch of the
    // current list, and an id that is non-empty, free of LF and not too long.
    void refusals_data()
    {
        QTest::addColumn<bool>("welcomed");
        QTest::addColumn<QString>("epoch");
        QTest::addColumn<QString>("session");
        QTest::newRow("before the welcome") << false << "epoch-1"
                                            << "s1";
        QTest::newRow("older list's epoch") << true << "epoch-0"
                                            << "s1";
        QTest::newRow("empty id") << true << "epoch-1"
                                  << "";
        QTest::newRow("id with LF") << true << "epoch-1"
                                    << "s\n1";
        // QString(129, u's') is 129 copies of one character, so length is the only thing wrong
        // with this id.
        QTest::newRow("129-unit id") << true << "epoch-1" << QString(129, u's');
    }
    void refusals()
    {
        QFETCH(bool, welcomed);
        QFETCH(QString, epoch);
        QFETCH(QString, session);
        viewer_rig rig;
        // The first row skips online(), so deleteSession() is called before a welcome has been
        // received.
        if (welcomed)
            QVERIFY(rig.online());
        rig.client.deleteSession(epoch, session);
        // There is no wait before this check, so the refusal has to be signalled from inside
        // deleteSession() itself.
        QCOMPARE(rig.spy.events.last(), "deleteFailed:" + session + ":" + vt::identityChanged);
        // Gives a request sent by mistake time to reach the service; without the wait the empty
        // check would pass even if one were on its way.
        QTest::qWait(100);
        QVERIFY(rig.service.received("delete_session").isEmpty());
    }

    // Request numbers, a second deletion refused, the first then confirmed.
    void confirmedDeletion()
    {
        viewer_rig rig;
        rig.service.addDaemons(2);
        QVERIFY(rig.online());
        // Uses up request numbers 1 to 11, which makes the deletion below number 12. Waiting for
        // the i-th list finishes one load before the next refresh starts.
        for (int i = 1; i <= 11; ++i) {
            rig.client.refreshSessions();
            QVERIFY(rig.spy.waitFor("sessions:epoch-1:2", i));
        }
        rig.client.deleteSession("epoch-1", "s1");
        // The first deletion is still unanswered here. The refusal has to carry s2, the id that
        // was turned down, and must leave the pending deletion of s1 alone.
        rig.client.deleteSession("epoch-1", "s2");
        QCOMPARE(rig.spy.events.last(), "deleteFailed:s2:" + vt::anotherDeletion);
        const QJsonObject request = rig.service.await("delete_session");
        // Compares the whole object, so a member added to the request fails the test just as a
        // missing one does.
        QCOMPARE(request, (QJsonObject{{"type", "delete_session"},
                                       {"version", 1},
                                       {"serverEpoch", "epoch-1"},
                                       {"requestId", "delete-12"},
                                       {"sessionId", "s1"}}));
        // Waiting for the twelfth list before loads is counted keeps the load that comes with
        // enabling polling from passing for the reload after the deletion.
        rig.client.setListPollingEnabled(true);
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:2", 12));
        const int loads = int(rig.service.received("list").size());
        // The console is taken from the service's list before the confirmation goes out. A list
        // with one entry can then only come from a load answered after this point.
        rig.service.daemons.removeFirst();
        rig.service.send(deleted(rig.service, "s1", {{"requestId", "delete-12"}}));
        QVERIFY(rig.spy.waitFor("deleted:epoch-1:s1"));
        // With polling on the list is reloaded.
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:1"));
        QVERIFY(rig.service.received("list").size() > loads);
        // One request in total shows that the refused deletion of s2 was neither sent nor queued
        // for later.
        QCOMPARE(rig.service.received("delete_session").size(), 1);
        QCOMPARE(rig.spy.count("deleteFailed:s1:" + vt::anotherDeletion), 0);
    }

    void rejection_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("connected or restarting") << "DEBUG_SESSION_ACTIVE" << vt::active;
        QTest::newRow("not found") << "DEBUG_SESSION_NOT_FOUND" << vt::notFound;
        QTest::newRow("other code") << "DEBUG_FORBIDDEN" << vt::deletionRejected;
        QTest::newRow("unsupported protocol code") << "DEBUG_UNSUPPORTED_PROTOCOL" << vt::deletionRejected;
        // An empty code makes the test send no answer at all, so the client's own timeout has to
        // end the deletion.
        QTest::newRow("no answer") << "" << vt::unconfirmed;
    }
    void rejection()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.client.deleteSession("epoch-1", "s1");
        const QJsonObject request = rig.service.await("delete_session");
        if (!code.isEmpty())
            rig.service.send(rig.service.error(code, request.value("requestId")));
        QVERIFY(rig.spy.waitFor("deleteFailed:s1:" + message));
        // Reloaded without polling; the connection stays.
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:0"));
        // A connection count still at 1 shows that a refused or unanswered deletion does not make
        // the client reconnect.
        QCOMPARE(rig.service.peer.count(), 1);
        QVERIFY(rig.spy.unavailable.isEmpty());
        // Late answers to the ended deletion are ignored.
        rig.service.send(rig.service.error("DEBUG_SESSION_ACTIVE", request.value("requestId")));
        rig.service.send(deleted(rig.service, "s1", {{"requestId", request.value("requestId")}}));
        // This load works as a barrier. Its answer follows the two late frames on the same
        // connection, so once the second list has arrived the client has handled both, and the
        // checks for absent events below mean something.
        rig.client.refreshSessions();
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:0", 2));
        QCOMPARE(rig.spy.count("deleteFailed:s1:" + message), 1);
        QVERIFY(!rig.spy.has("deleted:epoch-1:s1"));
        QVERIFY(rig.spy.unavailable.isEmpty());
    }

    // The deletion's code answering another request is an ordinary rejection.
    void activeCodeForAnotherRequest()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        // No deletion is pending and "5" lacks the delete- prefix of deletion requests, so the
        // error has to be treated as a rejection of the connection: unavailable is reported and a
        // second connection follows.
        rig.service.send(rig.service.error("DEBUG_SESSION_ACTIVE", "5"));
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::rejected));
        QVERIFY(QTest::qWaitFor([&] { return rig.service.peer.count() == 2; }, 3000));
    }

    // A connection lost from the other side reports the pending deletion as interrupted. Stopping,
    // starting again and a protocol failure end it without a deleteFailed signal.
    void interruption_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("reported");
        QTest::newRow("dropped connection") << "drop" << true;
        QTest::newRow("stop") << "stop" << false;
        QTest::newRow("new start") << "start" << false;
        QTest::newRow("protocol failure") << "violation" << false;
    }
    void interruption()
    {
        QFETCH(QString, how);
        QFETCH(bool, reported);
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.client.deleteSession("epoch-1", "s1");
        // The request must have reached the service first, so that the deletion is really in
        // flight when it is interrupted.
        QVERIFY(!rig.service.await("delete_session").isEmpty());
        // The last branch sends "{", which is not complete JSON, to provoke the protocol failure.
        if (how == "drop")
            rig.service.peer.close(0);
        else if (how == "stop")
            rig.client.stop();
        else if (how == "start")
            rig.start();
        else
            rig.service.peer.sendText(0, "{");
        // A fixed wait, because three of the four rows check that something did not happen.
        QTest::qWait(300);
        QCOMPARE(rig.spy.count("deleteFailed:s1:" + vt::deletionInterrupted), reported ? 1 : 0);
        if (reported) {
            // The failure must come directly between disconnected and unavailable. value() yields
            // an empty string for an index out of range, so a missing neighbour fails the
            // comparison instead of crashing.
            const int at = int(rig.spy.events.indexOf("deleteFailed:s1:" + vt::deletionInterrupted));
            QCOMPARE(rig.spy.events.value(at - 1), "disconnected");
            QCOMPARE(rig.spy.events.value(at + 1), "unavailable:" + vt::interrupted);
            // The new connection starts without a deletion.
            QVERIFY(rig.spy.waitFor("ready:epoch-1", 2));
            // Answers the interrupted deletion's number on the new connection, which must not
            // complete it. The deletion of s2 going out afterwards shows that the interrupted one
            // no longer blocks others.
            rig.service.send(deleted(rig.service, "s1", {{"requestId", "delete-1"}}));
            rig.client.deleteSession("epoch-1", "s2");
            QVERIFY(!rig.service.await("delete_session", 2).isEmpty());
            QVERIFY(!rig.spy.has("deleted:epoch-1:s1"));
        }
    }

    void deletedWatchedConsole()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 0);
        // The client chooses the subscription id, so the test reads it from the request before it
        // can address a frame to the watch.
        const QJsonObject subscribe = rig.service.await("subscribe");
        // The client did not ask for this deletion, so the frame carries the subscription id and
        // no request id. It is still reported as deleted, and the client unsubscribes with the
        // same id.
        rig.service.send(deleted(rig.service, "s1", {{"subscriptionId", subscribe.value("subscriptionId")}}));
        QVERIFY(rig.spy.waitFor("deleted:epoch-1:s1"));
        QCOMPARE(rig.service.await("unsubscribe").value("subscriptionId"), subscribe.value("subscriptionId"));
        // The watch is gone: a reconnect does not resubscribe.
        rig.service.peer.close(0);
        QVERIFY(rig.spy.waitFor("ready:epoch-1", 2));
        QTest::qWait(100);
        // The service's record spans both connections, so one entry means only the original
        // subscribe was sent.
        QCOMPARE(rig.service.received("subscribe").size(), 1);
    }

    void mismatchedDeletedFrames_data()
    {
        QTest::addColumn<bool>("byRequest");
        QTest::newRow("deletion's request id, other console") << true;
        QTest::newRow("watch's subscription id, other console") << false;
    }
    void mismatchedDeletedFrames()
    {
        QFETCH(bool, byRequest);
        viewer_rig rig;
        QVERIFY(rig.online());
        // A watch and a deletion are both open on s1, so either row has a current id to combine
        // with the wrong console.
        rig.client.watchSession("epoch-1", "s1", 0);
        const QJsonObject subscribe = rig.service.await("subscribe");
        rig.client.deleteSession("epoch-1", "s1");
        const QJsonObject request = rig.service.await("delete_session");
        // Frames that answer nothing current are ignored.
        rig.service.send(
            deleted(rig.service, "s9", {{"requestId", "delete-99"}, {"subscriptionId", "viewer-99"}}));
        // The id is current but the console is s2. Unlike the frame before it, which matches
        // nothing and is skipped, this contradiction counts as a protocol violation.
        rig.service.send(deleted(rig.service, "s2",
                                 byRequest
                                     ? QJsonObject{{"requestId", request.value("requestId")}}
                                     : QJsonObject{{"subscriptionId", subscribe.value("subscriptionId")}}));
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::violation));
        QCOMPARE(rig.spy.unavailable.size(), 1);
        QVERIFY(!rig.spy.has("deleteFailed:s1:" + vt::deletionInterrupted));
    }

    // --- slots that call back into the client ---

    void stopFromUnavailableSlot()
    {
        viewer_rig rig;
        QVERIFY(rig.online());
        // The slot runs directly inside the client's handling of the lost connection. stop()
        // called from there has to hold once that handling resumes, so no reconnect may follow.
        QObject::connect(&rig.client, &debug_viewer_client::debugUnavailable, &rig.client,
                         [&](const QString&) { rig.client.stop(); });
        rig.client.deleteSession("epoch-1", "s1");
        QVERIFY(!rig.service.await("delete_session").isEmpty());
        rig.service.peer.abort(0);
        QVERIFY(QTest::qWaitFor([&] { return !rig.spy.unavailable.isEmpty(); }, 3000));
        QTest::qWait(300);
        QCOMPARE(rig.service.peer.count(), 1);
        QCOMPARE(rig.spy.unavailable.size(), 1);
    }

    void deleteFromSessionsSlot()
    {
        viewer_rig rig;
        rig.service.addDaemons(1);
        QObject::connect(&rig.client, &debug_viewer_client::sessionsReceived, &rig.client,
                         [&](const QString& epoch, const QJsonArray& sessions, const QJsonObject&) {
                             // The reload after the deletion brings an empty list, and this check
                             // ends the chain there. Without it the slot would ask to delete an
                             // empty id.
                             if (!sessions.isEmpty())
                                 rig.client.deleteSession(
                                     epoch, sessions.first().toObject().value("sessionId").toString());
                         });
        // Returning true marks the message as answered here; false leaves the other requests to
        // the service's usual replies. The list is cleared before the confirmation so that the
        // reload finds no consoles.
        rig.service.script = [&](int connection, const viewer_service::message& m) {
            if (m.type() != "delete_session")
                return false;
            rig.service.daemons.clear();
            rig.service.send(deleted(rig.service, "s1", {{"requestId", m.json.value("requestId")}}),
                             connection);
            return true;
        };
        rig.client.setListPollingEnabled(true);
        QVERIFY(rig.online());
        QVERIFY(rig.spy.waitFor("deleted:epoch-1:s1"));
        QVERIFY(rig.spy.waitFor("sessions:epoch-1:0"));
        QCOMPARE(rig.service.received("delete_session").size(), 1);
        QVERIFY(rig.spy.unavailable.isEmpty());
    }

    // A slot that restarts the client during the welcome's signals.
    void restartFromReadySlot()
    {
        viewer_rig rig;
        int readies = 0;
        // Stops the client on the first ready only, so the second start can run through.
        QObject::connect(&rig.client, &debug_viewer_client::ready, &rig.client, [&](const QString&) {
            if (++readies == 1)
                rig.client.stop();
        });
        // Watch and polling are both set before the start, so a subscribe and a list load are due
        // as soon as the welcome is handled.
        rig.client.watchSession("epoch-1", "s1", 0);
        rig.client.setListPollingEnabled(true);
        rig.start();
        QVERIFY(QTest::qWaitFor([&] { return readies == 1; }, 3000));
        QTest::qWait(200);
        // Stopped before the list load and the subscribe could go out.
        QVERIFY(rig.service.received("list").isEmpty());
        QVERIFY(rig.service.received("subscribe").isEmpty());
        // The watch outlives stop(): the second welcome brings its subscribe without another
        // watchSession() call.
        QVERIFY(rig.online(2));
        QVERIFY(!rig.service.await("subscribe").isEmpty());
    }
};

// Provides a main() with an event loop but no GUI. The test class is declared in this .cpp, so its
// moc output has to be included here, after the class.
QTEST_GUILESS_MAIN(tst_debug_viewer_deletion)
#include "tst_debug_viewer_deletion.moc"
