// The debug viewer client watching one console: the page checks that keep
// every sequence number after the cursor exactly once, the snapshot rules,
// live frames, resubscription after a reconnect, the history timer and the
// watch errors.
#include "debug_viewer_test_support.h"

using namespace kvrd_test;
namespace vt = kvrd_test::viewer_texts;

namespace {

// A complete, valid record, so a test can spoil one member and know that it caused the refusal.
// The same number serves as sequence and producerSequence.
QJsonObject line(qint64 sequence, const QString& text = QStringLiteral("x"))
{
    return {{"sequence", sequence},         {"producerSequence", sequence},
            {"producerInstance", "inst-1"}, {"text", text},
            {"truncated", false},           {"timestamp", "2026-12-19T10:00:00.000Z"},
            {"category", "default"},        {"severity", "info"}};
}
// Both ends are inclusive: gap(7, 9) stands for the three missing numbers 7, 8 and 9.
QJsonObject gap(qint64 from, qint64 to)
{
    return {{"reason", "history_unavailable"}, {"fromSequence", from}, {"toSequence", to}};
}
// Members shared by lines and snapshot_chunk frames. The cursor is the last sequence number the
// page accounts for. Nothing is checked here, so tests can build contradictory pages.
QJsonObject pageMembers(qint64 cursor, qint64 watermark, const QJsonArray& lines, const QJsonArray& gaps)
{
    return {{"cursor", cursor}, {"watermark", watermark}, {"lines", lines}, {"gaps", gaps}};
}

// A rig watching console "s1" of epoch-1.
struct watch_rig : viewer_rig
{
    // Updated by subscribed() and nowhere else. stream() takes its subscription id from here, so
    // after a reconnect or a new watch call subscribed() before building frames, or they will
    // carry the old id.
    QJsonObject subscription; // the last subscribe the client sent

    // Fills in the ids only where members lacks them, which lets a test name another console on
    // purpose. The id is copied when the frame is built, so a frame made earlier keeps its old
    // subscription.
    QJsonObject stream(const QString& type, QJsonObject members = {}) const
    {
        if (!members.contains("subscriptionId"))
            members.insert("subscriptionId", subscription.value("subscriptionId"));
        if (!members.contains("sessionId"))
            members.insert("sessionId", "s1");
        return service.frame(type, members);
    }
    // A negative sessionWatermark means the same as the frame's watermark. begin(4, 8) gives both
    // as 8, while begin(4, 8, 7) makes the session lag behind the frame.
    QJsonObject begin(qint64 after, qint64 watermark, qint64 sessionWatermark = -1) const
    {
        return stream("snapshot_begin",
                      {{"afterSequence", after},
                       {"watermark", watermark},
                       {"session", service.session("s1", "online",
                                                   sessionWatermark < 0 ? watermark : sessionWatermark)}});
    }
    QJsonObject end(qint64 cursor, qint64 watermark) const
    {
        return stream("snapshot_end", {{"cursor", cursor}, {"watermark", watermark}});
    }
    // The times argument counts subscribes over the whole life of the service, not per connection,
    // so 2 means the one after a reconnect or a second watch. An empty object from await() means
    // none came.
    bool subscribed(int times = 1)
    {
        subscription = service.await("subscribe", times);
        return !subscription.isEmpty();
    }
    // Online, watching from `after`, the empty snapshot through: live.
    bool live(qint64 after)
    {
        // Failures are returned to the caller because QVERIFY leaves a function with a plain
        // return, which does not suit one returning bool. Callers wrap live() in QVERIFY
        // themselves.
        if (!online())
            return false;
        client.watchSession("epoch-1", "s1", after);
        if (!subscribed())
            return false;
        // Begin and end at the same number make a snapshot with nothing to deliver, so no chunk is
        // needed and the cursor stays at after. Following live(4), the next page has to start at
        // 5.
        service.send(begin(after, after));
        service.send(end(after, after));
        return spy.waitFor("frame:snapshot_end");
    }
    bool violated() { return spy.waitFor("unavailable:" + vt::violation); }
};

} // namespace

class tst_debug_viewer_watch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test and again before each data row.
    void init() { viewerTestSetup(0.05); }

    // With the cursor at 4: which pages continue it without hole or overlap.
    void pageCheck_data()
    {
        QTest::addColumn<QJsonObject>("page");
        QTest::addColumn<bool>("valid");
        QTest::newRow("lines 5, 6 and gap 7..9")
            << pageMembers(9, 12, {line(5), line(6)}, {gap(7, 9)}) << true;
        // Lines and gaps come in separate arrays, yet the run here is 5..6, 7, 8..9, so the two
        // have to be merged by sequence number before they are checked.
        QTest::newRow("gaps around a line") << pageMembers(9, 9, {line(7)}, {gap(5, 6), gap(8, 9)}) << true;
        // Four lines pass, while the row with five fails although 5..9 is unbroken; the limit for
        // a page is therefore four lines.
        QTest::newRow("four lines") << pageMembers(8, 8, {line(5), line(6), line(7), line(8)}, {}) << true;
        // Nothing accounts for 7.
        QTest::newRow("hole: gap 8..9") << pageMembers(9, 12, {line(5), line(6)}, {gap(8, 9)}) << false;
        // Number 6 is covered twice, by a line and by the gap.
        QTest::newRow("overlap: gap 6..9") << pageMembers(9, 12, {line(5), line(6)}, {gap(6, 9)}) << false;
        // The page covers 5..9 in full, but the lines have to be in ascending order as well.
        QTest::newRow("out of order") << pageMembers(9, 12, {line(6), line(5)}, {gap(7, 9)}) << false;
        QTest::newRow("no progress") << pageMembers(4, 12, {}, {}) << false;
        QTest::newRow("five lines") << pageMembers(9, 12, {line(5), line(6), line(7), line(8), line(9)}, {})
                                    << false;
        // The six gaps cover 5..10 without hole or overlap, so their count alone makes the page
        // invalid.
        QTest::newRow("six gaps") << pageMembers(
                                         10, 12, {},
                                         {gap(5, 5), gap(6, 6), gap(7, 7), gap(8, 8), gap(9, 9), gap(10, 10)})
                                  << false;
        // The cursor moves from 4 to 5 but no line or gap accounts for 5.
        QTest::newRow("empty page") << pageMembers(5, 12, {}, {}) << false;
        QTest::newRow("short of the cursor") << pageMembers(9, 12, {line(5)}, {gap(6, 8)}) << false;
        QTest::newRow("line past the cursor") << pageMembers(5, 12, {line(5), line(6)}, {}) << false;
        // The run 5..9 is complete, but a page may not reach past its own watermark of 8.
        QTest::newRow("cursor above watermark") << pageMembers(9, 8, {line(5)}, {gap(6, 9)}) << false;
        QJsonObject noGaps = pageMembers(5, 5, {line(5)}, {});
        noGaps.remove("gaps");
        QTest::newRow("gaps missing") << noGaps << false;
        // The ranges 5 and 6..9 fit together, so only the unknown reason can cause the refusal.
        QJsonObject badReason = gap(6, 9);
        badReason.insert("reason", "lost");
        QTest::newRow("gap reason") << pageMembers(9, 9, {line(5)}, {badReason}) << false;
    }
    void pageCheck()
    {
        QFETCH(QJsonObject, page);
        QFETCH(bool, valid);
        watch_rig rig;
        QVERIFY(rig.live(4));
        const QJsonObject frame = rig.stream("lines", page);
        rig.service.send(frame);
        if (!valid) {
            QVERIFY(rig.violated());
            return;
        }
        QVERIFY(rig.spy.waitFor("frame:lines"));
        QCOMPARE(rig.spy.frames.last(), frame);
        // The cursor moved to the page's: the next page starts right after it.
        const qint64 next = qint64(page.value("cursor").toDouble()) + 1;
        rig.service.send(rig.stream("lines", pageMembers(next, next, {line(next)}, {})));
        QVERIFY(rig.spy.waitFor("frame:lines", 2));
        QVERIFY(rig.spy.unavailable.isEmpty());
    }

    // An undefined value stands for removing the member, and an empty member name for removing the
    // three optional ones together.
    void lineRecord_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("text with LF") << "text" << QJsonValue("a\nb") << false;
        QTest::newRow("text with CR") << "text" << QJsonValue("a\rb") << false;
        // U+0416 takes two bytes in UTF-8, so 2048 of them make 4096 bytes. The next row adds one
        // ASCII letter for 4097 and fails, which shows that the limit counts encoded bytes and not
        // characters.
        QTest::newRow("4096 bytes") << "text" << QJsonValue(QString(2048, QChar(0x0416))) << true;
        QTest::newRow("4097 bytes") << "text" << QJsonValue(QString(2048, QChar(0x0416)) + "a") << false;
        QTest::newRow("truncated missing") << "truncated" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("producerSequence 0") << "producerSequence" << QJsonValue(0) << false;
        QTest::newRow("producerInstance empty") << "producerInstance" << QJsonValue("") << false;
        // The severity has to match a known word exactly: "error" and "Info" are refused, while
        // "fatal" and the "info" from line() pass.
        QTest::newRow("severity error") << "severity" << QJsonValue("error") << false;
        QTest::newRow("severity Info") << "severity" << QJsonValue("Info") << false;
        QTest::newRow("severity fatal") << "severity" << QJsonValue("fatal") << true;
        QTest::newRow("timestamp of 65 units") << "timestamp" << QJsonValue(QString(65, u't')) << false;
        QTest::newRow("category of 129 units") << "category" << QJsonValue(QString(129, u'c')) << false;
        // Null is not the same as absent: the last row leaves category out and is accepted.
        QTest::newRow("category null") << "category" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("without timestamp, category, severity")
            << "" << QJsonValue(QJsonValue::Undefined) << true;
    }
    void lineRecord()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        watch_rig rig;
        QVERIFY(rig.live(0));
        QJsonObject record = line(1);
        // This has to be tested first, because the row with no member name also has an undefined
        // value. In the next branch it would remove nothing and the optional members would stay in
        // the record.
        if (member.isEmpty()) {
            record.remove("timestamp");
            record.remove("category");
            record.remove("severity");
        } else if (value.isUndefined()) {
            record.remove(member);
        } else {
            record.insert(member, value);
        }
        rig.service.send(rig.stream("lines", pageMembers(1, 1, {record}, {})));
        if (valid)
            QVERIFY(rig.spy.waitFor("frame:lines"));
        else
            QVERIFY(rig.violated());
    }

    // A whole snapshot, then live frames; each handed on unchanged.
    void snapshotThenLive()
    {
        watch_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed());
        const QList<QJsonObject> frames{
            rig.begin(0, 6),
            rig.stream("snapshot_chunk", pageMembers(4, 6, {line(1), line(2), line(3), line(4)}, {})),
            rig.stream("snapshot_chunk", pageMembers(6, 6, {}, {gap(5, 6)})),
            rig.end(6, 6),
            rig.stream("lines", pageMembers(7, 7, {line(7)}, {})),
            rig.stream("session_state", {{"session", rig.service.session("s1", "online", 7)}}),
            rig.stream("daemon_disconnected", {{"session", rig.service.session("s1", "offline", 7)}}),
            rig.stream("lines", pageMembers(8, 8, {line(8)}, {})),
        };
        for (const QJsonObject& frame : frames)
            rig.service.send(frame);
        QVERIFY(QTest::qWaitFor([&] { return rig.spy.frames.size() == frames.size(); }, 5000));
        QCOMPARE(rig.spy.frames, frames);
        QVERIFY(rig.spy.unavailable.isEmpty());
    }

    void snapshotRules_data()
    {
        QTest::addColumn<QStringList>("script");
        // Each step: begin:<after>:<watermark>[:<session watermark>], chunk:<cursor>,
        // end:<cursor>:<watermark>, lines:<cursor>, state:<state>; the cursor starts at 4.
        QTest::newRow("begin twice") << QStringList{"begin:4:8", "begin:4:8"};
        // The client asked for what follows 4; a snapshot starting after 3 would bring 4 a second
        // time.
        QTest::newRow("begin after another sequence") << QStringList{"begin:3:8"};
        QTest::newRow("watermark below the cursor") << QStringList{"begin:4:3"};
        // The frame promises numbers up to 8 while its session record ends at 7.
        QTest::newRow("session watermark below the frame's") << QStringList{"begin:4:8:7"};
        QTest::newRow("chunk before the begin") << QStringList{"chunk:8"};
        QTest::newRow("end before the begin") << QStringList{"end:4:4"};
        // The end agrees with the cursor 4, but the begin announced 8, so 5..8 are still owed.
        QTest::newRow("early end") << QStringList{"begin:4:8", "end:4:4"};
        // The chunk covers 5..6, which leaves 7 and 8 undelivered when the end arrives.
        QTest::newRow("end short of the watermark") << QStringList{"begin:4:8", "chunk:6", "end:6:8"};
        // The watermark is fixed by the begin. A chunk naming 9 instead of 8 is refused even
        // though its gap 5..8 fits.
        QTest::newRow("chunk watermark differs") << QStringList{"begin:4:8", "chunk:8:9"};
        // Live pages have to wait for the snapshot's end, even one like this that would continue
        // the cursor correctly.
        QTest::newRow("lines in the snapshot") << QStringList{"begin:4:8", "lines:8"};
        QTest::newRow("state in the snapshot") << QStringList{"begin:4:8", "state:online"};
        QTest::newRow("chunk after the end") << QStringList{"begin:4:8", "chunk:8", "end:8:8", "chunk:9"};
        QTest::newRow("end after the end") << QStringList{"begin:4:4", "end:4:4", "end:4:4"};
        // A daemon_disconnected frame may not describe its console as restarting; the offline
        // state in snapshotThenLive() is accepted.
        QTest::newRow("restarting console disconnected")
            << QStringList{"begin:4:4", "end:4:4", "disconnected:restarting"};
        QTest::newRow("unknown type live") << QStringList{"begin:4:4", "end:4:4", "other"};
    }
    void snapshotRules()
    {
        QFETCH(QStringList, script);
        watch_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 4);
        QVERIFY(rig.subscribed());
        // Follows the cursor the client should have, so that the pages built below join onto the
        // previous one.
        qint64 cursor = 4;
        for (const QString& step : script) {
            const QStringList p = step.split(':');
            const auto n = [&](int i) {
                return p.value(i).toLongLong();
            };
            const QString kind = p.first();
            if (kind == "begin") {
                rig.service.send(rig.begin(n(1), n(2), p.size() > 3 ? n(3) : -1));
            } else if (kind == "chunk" || kind == "lines") {
                // One gap fills the whole step: with the cursor at 4, chunk:6 becomes the gap
                // 5..6. The pages have no holes of their own, so a refusal comes from the snapshot
                // rules. The watermark is 8 unless the step names another.
                QJsonArray gaps{gap(cursor + 1, n(1))};
                rig.service.send(rig.stream(kind == "chunk" ? "snapshot_chunk" : "lines",
                                            pageMembers(n(1), p.size() > 2 ? n(2) : 8, {}, gaps)));
                cursor = n(1);
            } else if (kind == "end") {
                rig.service.send(rig.end(n(1), n(2)));
            } else if (kind == "state" || kind == "disconnected") {
                rig.service.send(rig.stream(kind == "state" ? "session_state" : "daemon_disconnected",
                                            {{"session", rig.service.session("s1", p.value(1), 8)}}));
            } else {
                rig.service.send(rig.stream("other"));
            }
        }
        QVERIFY(rig.violated());
        // Every step but the last passed.
        QCOMPARE(rig.spy.frames.size(), script.size() - 1);
        // Unlike a lost connection or a rejection, a protocol violation is not followed by a
        // reconnect. The wait gives a second connection time to show up.
        QTest::qWait(200);
        QCOMPARE(rig.service.peer.count(), 1);
    }

    void subscriptionMatching()
    {
        watch_rig rig;
        QVERIFY(rig.live(0));
        // Built while the first subscription is current, so it keeps that id after the watch has
        // been replaced.
        const QJsonObject old = rig.stream("lines", pageMembers(1, 1, {line(1)}, {}));
        rig.client.clearWatch();
        const QJsonObject unsubscribe = rig.service.await("unsubscribe");
        QCOMPARE(unsubscribe.value("subscriptionId"), rig.subscription.value("subscriptionId"));
        rig.service.send(old);
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed(2));
        rig.service.send(rig.begin(0, 0));
        // The begin was sent after the old page, so by the time it is reported the old page has
        // been handled. Only then does a count of zero lines prove that it was ignored.
        QVERIFY(rig.spy.waitFor("frame:snapshot_begin", 2));
        QCOMPARE(rig.spy.count("frame:lines"), 0);
        // The current subscription with another console is a violation.
        rig.service.send(rig.stream("snapshot_end", {{"sessionId", "s2"}, {"cursor", 0}, {"watermark", 0}}));
        QVERIFY(rig.violated());
    }

    // Each row has one bad argument. The value 2^53 is one above the largest integer that a
    // double, and so a JSON number read as one, can tell apart from all its neighbours.
    void invalidWatch_data()
    {
        QTest::addColumn<QString>("epoch");
        QTest::addColumn<QString>("session");
        QTest::addColumn<qint64>("after");
        QTest::newRow("cursor -1") << "epoch-1"
                                   << "s1" << qint64(-1);
        QTest::newRow("cursor 2^53") << "epoch-1"
                                     << "s1" << qint64(9007199254740992);
        QTest::newRow("empty session") << "epoch-1"
                                       << "" << qint64(0);
        QTest::newRow("129-unit session") << "epoch-1" << QString(129, u's') << qint64(0);
        QTest::newRow("empty epoch") << ""
                                     << "s1" << qint64(0);
    }
    void invalidWatch()
    {
        QFETCH(QString, epoch);
        QFETCH(QString, session);
        QFETCH(qint64, after);
        watch_rig rig;
        QVERIFY(rig.live(0));
        rig.client.watchSession(epoch, session, after);
        // Checked without waiting, so the refusal must be signalled from within watchSession().
        QVERIFY(rig.spy.has("sessionUnavailable:" + vt::badWatch));
        // The previous subscription was ended first, and nothing new subscribes.
        QVERIFY(!rig.service.await("unsubscribe").isEmpty());
        // A new start would subscribe again if the client had kept the earlier watch or stored the
        // invalid one. The one subscribe counted below is from live(0).
        rig.start();
        QVERIFY(rig.spy.waitFor("ready:epoch-1", 2));
        QTest::qWait(100);
        QCOMPARE(rig.service.received("subscribe").size(), 1);
    }

    void requestNumbering()
    {
        watch_rig rig;
        QVERIFY(rig.online());
        // Subscriptions and requests share one counter. Six loads take 1 to 6, the subscription id
        // takes 7, its request 8 and the later unsubscribe 9.
        for (int i = 1; i <= 6; ++i) {
            rig.client.refreshSessions();
            QVERIFY(rig.spy.waitFor("sessions:epoch-1:0", i));
        }
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed());
        QCOMPARE(rig.subscription.value("subscriptionId").toString(), "viewer-7");
        QCOMPARE(rig.subscription.value("requestId").toString(), "8");
        QCOMPARE(rig.subscription.value("serverEpoch").toString(), "epoch-1");
        QCOMPARE(rig.subscription.value("sessionId").toString(), "s1");
        QCOMPARE(rig.subscription.value("afterSequence"), QJsonValue(0));
        rig.client.clearWatch();
        QCOMPARE(rig.service.await("unsubscribe").value("requestId").toString(), "9");
    }

    void watchChosenOffline_data()
    {
        QTest::addColumn<QString>("epoch");
        QTest::newRow("same epoch") << "epoch-1";
        QTest::newRow("server restarted") << "epoch-2";
    }
    void watchChosenOffline()
    {
        QFETCH(QString, epoch);
        watch_rig rig;
        // Going online first lets the client learn epoch-1, so the changed epoch in the second row
        // can be recognised as a server restart.
        QVERIFY(rig.online());
        rig.client.stop();
        // The client is stopped, so the watch is only remembered, and its subscribe has to wait
        // for the next welcome.
        rig.client.watchSession("epoch-1", "s1", 3);
        rig.service.epoch = epoch;
        rig.start();
        // In the epoch-1 row the first welcome has already met this condition, and subscribed()
        // below does the real waiting.
        QVERIFY(rig.spy.waitFor("ready:" + epoch));
        if (epoch == "epoch-1") {
            QVERIFY(rig.subscribed());
            QCOMPARE(rig.subscription.value("afterSequence"), QJsonValue(3));
            return;
        }
        QVERIFY(rig.spy.waitFor("sessionUnavailable:" + vt::syncRestarted));
        // Fixes the exact order from the epoch change on: the watch is given up after ready, and
        // no further event may have followed it.
        const QStringList tail = rig.spy.events.mid(rig.spy.events.indexOf("epoch:epoch-1>epoch-2"));
        QCOMPARE(tail, (QStringList{"epoch:epoch-1>epoch-2", "connected", "ready:epoch-2",
                                    "sessionUnavailable:" + vt::syncRestarted}));
        QVERIFY(rig.service.received("subscribe").isEmpty());
    }

    void resubscribeFromCursor()
    {
        watch_rig rig;
        QVERIFY(rig.live(100));
        // A page may consist of a gap alone. The range 101..120 moves the cursor from 100 to 120
        // in one step.
        rig.service.send(rig.stream("lines", pageMembers(120, 120, {}, {gap(101, 120)})));
        QVERIFY(rig.spy.waitFor("frame:lines"));
        const QString first = rig.subscription.value("subscriptionId").toString();
        rig.service.peer.close(0);
        QVERIFY(rig.subscribed(2));
        // Connections are numbered from 0, so 1 is the one made after the drop. The subscribe
        // there asks for what follows 120, not the 100 the watch began with, and uses a new
        // subscription id.
        QCOMPARE(rig.service.received("subscribe").last().connection, 1);
        QCOMPARE(rig.subscription.value("afterSequence"), QJsonValue(120));
        QVERIFY(rig.subscription.value("subscriptionId").toString() != first);
        // Starting after 100 matches the original request but not the resumed one, so it is a
        // violation.
        rig.service.send(rig.begin(100, 120));
        QVERIFY(rig.violated());
    }

    void resumedSnapshotContinues()
    {
        watch_rig rig;
        QVERIFY(rig.live(100));
        rig.service.send(rig.stream("lines", pageMembers(120, 120, {}, {gap(101, 120)})));
        QVERIFY(rig.spy.waitFor("frame:lines"));
        rig.service.peer.close(0);
        QVERIFY(rig.subscribed(2));
        rig.service.send(rig.begin(120, 121));
        rig.service.send(rig.stream("snapshot_chunk", pageMembers(121, 121, {line(121)}, {})));
        rig.service.send(rig.end(121, 121));
        QVERIFY(rig.spy.waitFor("frame:snapshot_end", 2));
        // The single entry comes from the dropped connection; a fault found in the resumed
        // snapshot would have added a second.
        QVERIFY(rig.spy.unavailable == QStringList{vt::interrupted});
    }

    void historyTimer_data()
    {
        QTest::addColumn<int>("framesSent"); // 0: nothing; 1: begin only; 2: begin and end
        QTest::newRow("no snapshot after the subscribe") << 0;
        QTest::newRow("silence inside the snapshot") << 1;
        QTest::newRow("silence on a live watch") << 2;
    }
    void historyTimer()
    {
        QFETCH(int, framesSent);
        watch_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed());
        if (framesSent >= 1)
            rig.service.send(rig.begin(0, 0));
        if (framesSent >= 2)
            rig.service.send(rig.end(0, 0));
        if (framesSent == 2) {
            // This wait has to last longer than the history timer, or the silence would prove
            // nothing. Once the snapshot has ended, a console with no output is normal.
            QTest::qWait(2500);
            QVERIFY(rig.spy.unavailable.isEmpty());
            return;
        }
        // Reached with no frame or with the begin alone, so starting a snapshot is not enough to
        // satisfy the timer; its end has to arrive as well.
        QVERIFY(rig.spy.waitFor("unavailable:" + vt::noHistory));
        // Resubscribed from the cursor after the reconnect.
        QVERIFY(rig.subscribed(2));
        QCOMPARE(rig.service.received("subscribe").last().connection, 1);
    }

    void watchErrors_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("bySubscription");
        QTest::addColumn<bool>("ends");
        QTest::newRow("console gone, request id") << "DEBUG_SESSION_NOT_FOUND" << false << true;
        QTest::newRow("cursor gone, subscription id") << "DEBUG_INVALID_CURSOR" << true << true;
        QTest::newRow("other code") << "DEBUG_BUSY" << false << false;
    }
    void watchErrors()
    {
        QFETCH(QString, code);
        QFETCH(bool, bySubscription);
        QFETCH(bool, ends);
        watch_rig rig;
        QVERIFY(rig.online());
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed());
        // The service can name the watch by the id of the subscribe request or by the subscription
        // id, and the client has to recognise both in the same field.
        rig.service.send(
            rig.service.error(code, rig.subscription.value(bySubscription ? "subscriptionId" : "requestId")));
        if (ends) {
            // These codes end the watch alone: the client unsubscribes and keeps its connection.
            // Other codes take the branch below, where the connection is replaced and the watch
            // resumes on it.
            QVERIFY(rig.spy.waitFor("sessionUnavailable:" + vt::watchGone));
            QCOMPARE(rig.service.await("unsubscribe").value("subscriptionId"),
                     rig.subscription.value("subscriptionId"));
            QTest::qWait(200);
            QCOMPARE(rig.service.peer.count(), 1);
            QVERIFY(rig.spy.unavailable.isEmpty());
        } else {
            QVERIFY(rig.spy.waitFor("unavailable:" + vt::rejected));
            QVERIFY(rig.subscribed(2));
            QCOMPARE(rig.service.received("subscribe").last().connection, 1);
        }
    }

    // A slot may end the watch from inside the frame's handling.
    void clearWatchFromFrameSlot()
    {
        watch_rig rig;
        QVERIFY(rig.online());
        // The slot runs while the client is still handling the chunk, so that handling must cope
        // with the watch being gone when the signal returns.
        QObject::connect(&rig.client, &kvrd::data::sync::debug_viewer_client::streamFrame, &rig.client,
                         [&](const QJsonObject& frame) {
                             if (frame.value("type") == "snapshot_chunk")
                                 rig.client.clearWatch();
                         });
        rig.client.watchSession("epoch-1", "s1", 0);
        QVERIFY(rig.subscribed());
        rig.service.send(rig.begin(0, 2));
        rig.service.send(rig.stream("snapshot_chunk", pageMembers(1, 2, {line(1)}, {})));
        // Sent together with the first chunk, so it can already be on its way when the slot clears
        // the watch. It then belongs to an ended subscription and has to be dropped without a
        // report or a violation.
        rig.service.send(rig.stream("snapshot_chunk", pageMembers(2, 2, {line(2)}, {})));
        QVERIFY(!rig.service.await("unsubscribe").isEmpty());
        // Leaves time for the second chunk to be handled, so that the count of one is meaningful.
        QTest::qWait(100);
        QCOMPARE(rig.spy.count("frame:snapshot_chunk"), 1);
        QVERIFY(rig.spy.unavailable.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_debug_viewer_watch)
#include "tst_debug_viewer_watch.moc"
