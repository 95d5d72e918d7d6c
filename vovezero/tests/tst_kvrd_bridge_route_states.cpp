// The bridge's route-states read: every point's rows as the point-states read
// reads them, folded on the pool, answered in the order of the points; its
// refusals; its place in the point-states slot (superseding and superseded,
// cancelled by the kind's cancel call, the task list and a project change);
// and a read that fails part-way, answered with the states before it.
#include "kvrd_bridge_test_support.h"

#include "vovezero/results/point_state_fold.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace bridge_test;

namespace {

// The task-list case of pendingRead finds the queued job by this text, so it must equal the title
// the bridge gives a route-states job.
const QString statesTitle = QStringLiteral("Состояния точек маршрута");

// Each level has its own colour, so the colour in an answered state shows which level was chosen.
QJsonObject settings()
{
    return QJsonObject{{"kvrdFallbackEnabled", false}, {"unknownColor", "#777777"},
                       {"normalColor", "#00aa00"},     {"attentionColor", "#00aaff"},
                       {"warningColor", "#ffaa00"},    {"alarmColor", "#ff0000"},
                       {"largeListLength", 1048576}};
}

// Only tag T has thresholds. Against 1, 2 and 3, the values used in the tests land on separate
// levels: 0.5 is normal (0), 1.5 is attention (1), 2.5 is warning (2) and 9 is alarm (3).
QJsonObject rules()
{
    const QJsonObject rms{
        {"metricKey", "rms"}, {"address", QJsonArray{"rms"}}, {"ab", 1}, {"bc", 2}, {"cd", 3}};
    return QJsonObject{{"T", QJsonObject{{"metrics", QJsonArray{rms}}}}};
}

// The whole object is compared, so a cancelled reply that also carried data or any other key would
// not pass.
bool isCancelled(const QJsonObject& reply)
{
    return reply ==
           QJsonObject{{"ok", false}, {"errorCode", "cancelled"}, {"errorMessage", "Загрузка отменена."}};
}

QString rms(double value)
{
    return QStringLiteral("{\"rms\":%1}").arg(value);
}

// The bridge holds plain pointers to the project and the task queue. Members are destroyed in
// reverse order, so declaring it after both means it goes first and never outlives them.
struct Rig
{
    Project project;
    BackgroundTasks tasks;
    KvrdBridge bridge;
    QObject context;
    QList<QPair<QString, QJsonObject>> replies;

    Rig()
    {
        bridge.setTaskQueue(&tasks);
        bridge.setProject(project.p.get());
        // Route-states and point-states requests both answer through this signal. Connecting in
        // the constructor records each reply in arrival order, before a test can start a request.
        QObject::connect(&bridge, &KvrdBridge::pointStatesReady, &context,
                         [this](const QString& id, const QJsonObject& reply) {
                             replies.append({id, reply});
                         });
    }

    QJsonObject point(int i) const
    {
        return QJsonObject{{"pointUUID", braced(project.points[i])}, {"objectUUID", braced(project.pump)}};
    }
    // A point under the same pump that gets no rows in these tests, so its state has to come from
    // an empty read.
    QJsonObject ghost() const
    {
        return QJsonObject{{"pointUUID", braced(project.ghost)}, {"objectUUID", braced(project.pump)}};
    }
    // The default count is far above the few rows a test stores, so it cuts nothing off. The same
    // object also configures the PointStateFold that statesInPointOrder compares with.
    static QJsonObject options(const QJsonArray& points, int count = 5000)
    {
        return QJsonObject{{"points", points},
                           {"tag", "T"},
                           {"count", count},
                           {"localRules", rules()},
                           {"settings", settings()}};
    }

    int count(const QString& id) const
    {
        return int(
            std::count_if(replies.begin(), replies.end(), [&](const auto& r) { return r.first == id; }));
    }
    // Runs the event loop until the id is answered, for at most 10 seconds. A timeout gives an
    // empty object, so a check of "ok" or isCancelled then fails instead of hanging. If an id were
    // answered twice, the first reply is returned; count() is what reveals the second.
    QJsonObject reply(const QString& id)
    {
        if (!QTest::qWaitFor([&] { return count(id) > 0; }, 10000))
            return {};
        for (const auto& r : std::as_const(replies))
            if (r.first == id)
                return r.second;
        return {};
    }
};

// Builds the expected record of one point. A NaN priority stands for an unknown state: known is
// false. Priority 0 is known without exceedance, and from 1 up hasExceedance is true.
QJsonObject state(const QString& text, const QString& color, double priority, int count)
{
    QJsonObject record{{"state", text},
                       {"color", color},
                       {"hasExceedance", priority >= 1},
                       {"known", !std::isnan(priority)},
                       {"count", count}};
    // JSON has no NaN, so an unknown state leaves the key out instead of holding a null that would
    // break the comparison.
    if (!std::isnan(priority))
        record.insert("priority", priority);
    return record;
}

} // namespace

class tst_kvrd_bridge_route_states : public QObject
{
    Q_OBJECT

private slots:
    void statesInPointOrder_data();
    void statesInPointOrder();
    void refusedRequestsNeverAnswer();
    void pendingRead_data();
    void pendingRead();
    void failedReadAnswersTheStatesBefore();
};

void tst_kvrd_bridge_route_states::statesInPointOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QJsonArray>("expected");
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    const QJsonObject none = state("Нет данных", "#777777", unknown, 0);
    // P0 has rows at levels 2, 3 and 0 under T, and the fold keeps the worst: level 3 over a count
    // of 3. The last two entries, the ghost and the number 7, both expect the no-data state.
    QTest::newRow("every row") << 5000
                               << QJsonArray{state("Повышенный уровень", "#00aaff", 1, 1),
                                             state("Аварийный уровень", "#ff0000", 3, 3), none, none};
    // The newest row of P0 is normal: the alarm is older.
    QTest::newRow("the newest row") << 1
                                    << QJsonArray{state("Повышенный уровень", "#00aaff", 1, 1),
                                                  state("Норма", "#00aa00", 0, 1), none, none};
}

// P1 (one row at level 1), P0 (a normal row, newest, an alarm and a row of
// another tag), the ghost (no rows) and an entry that is no record: each
// point's state is the fold of the rows that the point-states read answers.
void tst_kvrd_bridge_route_states::statesInPointOrder()
{
    QFETCH(int, count);
    QFETCH(QJsonArray, expected);
    Rig rig;
    rig.project.addResult(1, "T", at(1), rms(1.5));
    rig.project.addResult(0, "T", at(1), rms(2.5));
    rig.project.addResult(0, "T", at(2), rms(9));
    rig.project.addResult(0, "T", at(3), rms(0.5));
    // This is the newest row of P0, but under another tag. With a count of 1 the expected state is
    // still normal with one row, which holds only if the tag is applied before the limit.
    rig.project.addResult(0, "U", at(4), rms(9));
    // P1 stands before P0, so the answer must follow the request and not the project's own order.
    // The 7 still takes up a place in the result.
    const QJsonArray points{rig.point(1), rig.point(0), rig.ghost(), 7};
    const QString id = rig.bridge.requestRouteStates(Rig::options(points, count));
    QVERIFY(!id.isEmpty());
    const QJsonObject reply = rig.reply(id);
    QCOMPARE(reply.value("ok").toBool(), true);
    const QJsonArray states = data(reply).value("states").toArray();
    QCOMPARE(states, expected);

    const vovezero::PointStateFold fold(Rig::options({}, count));
    // The loop stops before the fourth entry, which has no point to ask for. Each pass waits for
    // its reply before the next request, as a newer one would cancel it.
    for (int i = 0; i < 3; ++i) {
        QJsonObject options = points.at(i).toObject();
        options.insert("tag", "T");
        options.insert("count", count);
        const QString single = rig.bridge.requestPointStates(options);
        QCOMPARE(fold.pointState(results(rig.reply(single))), states.at(i).toObject());
    }
}

void tst_kvrd_bridge_route_states::refusedRequestsNeverAnswer()
{
    Rig rig;
    KvrdBridge bare;
    QSignalSpy bareReplies(&bare, &KvrdBridge::pointStatesReady);
    QCOMPARE(bare.requestRouteStates(Rig::options({rig.point(0)})), QString());
    QJsonObject without = Rig::options({});
    without.remove("points");
    QCOMPARE(rig.bridge.requestRouteStates(without), QString());
    // Here "points" is present but holds an object instead of an array, which is refused like a
    // missing key.
    without.insert("points", rig.point(0));
    QCOMPARE(rig.bridge.requestRouteStates(without), QString());
    // Keeps the event loop running for a while, so that a late answer to a refused request would
    // be recorded before the counts are checked.
    QTest::qWait(50);
    QCOMPARE(bareReplies.size(), 0);
    QCOMPARE(rig.replies.size(), 0);
    // An empty list is a request like any other.
    const QString empty = rig.bridge.requestRouteStates(Rig::options({}));
    QCOMPARE(data(rig.reply(empty)).value("states").toArray(), QJsonArray());
}

// "first" picks the request that waits and "action" what ends it. Any action that pendingRead does
// not name falls through to setProject.
void tst_kvrd_bridge_route_states::pendingRead_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("action");
    QTest::newRow("route states, newer route states") << "route"
                                                      << "newerRoute";
    QTest::newRow("route states, newer point states") << "route"
                                                      << "newerPoint";
    QTest::newRow("point states, newer route states") << "point"
                                                      << "newerRoute";
    QTest::newRow("route states, cancelPointStatesRequest") << "route"
                                                            << "cancel";
    QTest::newRow("route states, task list") << "route"
                                             << "taskList";
    QTest::newRow("route states, setProject") << "route"
                                              << "setProject";
}

// A request that waits in a full pool is answered "cancelled" once, the newer
// request with its states.
void tst_kvrd_bridge_route_states::pendingRead()
{
    QFETCH(QString, first);
    QFETCH(QString, action);
    Rig rig;
    rig.project.addResult(0, "T", at(1), rms(9));
    QJsonObject pointOptions = rig.point(0);
    pointOptions.insert("tag", "T");
    const auto start = [&](bool route) {
        return route ? rig.bridge.requestRouteStates(Rig::options({rig.point(0), rig.point(1)}))
                     : rig.bridge.requestPointStates(pointOptions);
    };
    // The pool must be filled before the first request; otherwise the read could finish before the
    // action reaches it.
    PoolBlocker blocker(rig.tasks);
    const QString pending = start(first == "route");
    QVERIFY(!pending.isEmpty());
    QString newer;
    // The last branch sets the same project again, so the call itself must cancel the read even
    // though the project does not differ.
    if (action == "newerRoute" || action == "newerPoint")
        newer = start(action == "newerRoute");
    else if (action == "cancel")
        rig.bridge.cancelPointStatesRequest();
    else if (action == "taskList")
        rig.tasks.cancel(jobIds(rig.tasks, statesTitle).value(0));
    else
        rig.bridge.setProject(rig.project.p.get());
    // The action alone sends no reply: even the cancelled request is answered only after the pool
    // is released.
    QCoreApplication::processEvents();
    QCOMPARE(rig.replies.size(), 0);

    blocker.release();
    QVERIFY(isCancelled(rig.reply(pending)));
    if (!newer.isEmpty()) {
        const QJsonObject reply = rig.reply(newer);
        QCOMPARE(reply.value("ok").toBool(), true);
        // Two points were asked for, so two states are due. A point-states reply carries rows
        // instead and is checked for success only.
        if (action == "newerRoute")
            QCOMPARE(data(reply).value("states").toArray().size(), 2);
    }
    // An empty task list and a short extra wait give a duplicate reply time to arrive before the
    // totals are compared: two replies with a newer request, otherwise one.
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());
    QTest::qWait(20);
    QCOMPARE(rig.replies.size(), newer.isEmpty() ? 1 : 2);
    QCOMPARE(rig.count(pending), 1);
}

// P1's rows cannot be read (a view whose value overflows an integer for
// it): the reply is the read's error with the state of P0, the point before
// it.
void tst_kvrd_bridge_route_states::failedReadAnswersTheStatesBefore()
{
    Rig rig;
    // Both rows go in before the table is replaced, because a plain SQLite view accepts no
    // inserts. P1's value is valid in itself; only the view makes it unreadable.
    rig.project.addResult(0, "T", at(1), rms(2.5));
    rig.project.addResult(1, "T", at(1), rms(0.5));
    const QString p1 = braced(rig.project.points[1]);
    // The view takes the table's name, so the bridge's query meets it unchanged. For P1 the
    // expression reaches the smallest 64-bit integer, whose abs() SQLite rejects with an overflow
    // error. The length term adds zero but makes the expression depend on the row.
    QVERIFY(rig.project.exec(
        {"ALTER TABLE pointResults RENAME TO storedResults",
         "CREATE VIEW pointResults AS SELECT CASE WHEN pointUUID = '" + p1 +
             "' THEN abs(length(pointUUID) * 0 - 9223372036854775807 - 1) ELSE resultJSON END AS resultJSON, "
             "pointOptions, pointUUID, "
             "objectUUID, tag, recordDate FROM storedResults"}));
    // P0 is repeated after the failing point. Since one state is expected and not two, the read
    // has to stop at the failure instead of skipping P1.
    const QString id =
        rig.bridge.requestRouteStates(Rig::options({rig.point(0), rig.point(1), rig.point(0)}));
    const QJsonObject reply = rig.reply(id);
    QCOMPARE(reply.value("ok").toBool(), false);
    QCOMPARE(reply.value("errorCode").toString(), QStringLiteral("storage_read_failed"));
    QVERIFY(!reply.value("errorMessage").toString().isEmpty());
    // The failed reply still carries data: P0's 2.5 lies between 2 and 3, which gives the warning
    // level from one row.
    QCOMPARE(data(reply).value("states").toArray(), QJsonArray{state("Предупреждение", "#ffaa00", 2, 1)});
}

QTEST_MAIN(tst_kvrd_bridge_route_states)
#include "tst_kvrd_bridge_route_states.moc"
