// The result bridge's asynchronous road: supersession and cancellation of
// reads that wait in a full pool, project changes, the task list, delivery from
// the summary cache (fresh, stale and superseded), timing lines and
// destruction with reads still on the pool.
#include "kvrd_bridge_test_support.h"

#include <QRegularExpression>
#include <QThreadPool>

#include <tuple>

using namespace bridge_test;

namespace {

// Jobs are looked up in the task list by these exact texts. Records, metric sample, record details
// and plot details share this first title, so a count under it covers those four kinds together.
const QString readTitle = QStringLiteral("Чтение записей и результатов");
const QString statesTitle = QStringLiteral("Состояния точек маршрута");
const QString pointResultsTitle = QStringLiteral("Результаты точки");

// Every read reply of a bridge, in arrival order.
struct Replies
{
    // Receiver of the connections below. When it is destroyed with this struct, Qt drops them, so
    // no lambda runs with a dangling this, even where the bridge lives longer.
    QObject context;
    QList<std::tuple<int, QString, QJsonObject>> all;

    // The signals share one signature, so a single generic lambda connects them. It binds the kind
    // to the signal, which lets kindOf() tell through which signal an id was answered.
    explicit Replies(KvrdBridge& bridge)
    {
        const auto on = [this, &bridge](auto signal, int kind) {
            QObject::connect(&bridge, signal, &context,
                             [this, kind](const QString& id, const QJsonObject& reply) {
                                 all.append({kind, id, reply});
                             });
        };
        on(&KvrdBridge::recordsReady, KvrdBridge::Records);
        on(&KvrdBridge::pointStatesReady, KvrdBridge::PointStates);
        on(&KvrdBridge::metricSampleReady, KvrdBridge::MetricSample);
        on(&KvrdBridge::recordDetailsReady, KvrdBridge::RecordDetails);
        on(&KvrdBridge::plotDetailsReady, KvrdBridge::PlotDetails);
        on(&KvrdBridge::pointResultsReady, KvrdBridge::PointResults);
    }

    // Serves two purposes: tests wait until it reaches 1, then look again after a short delay to
    // see that the same id was not answered twice.
    int count(const QString& id) const
    {
        return int(
            std::count_if(all.begin(), all.end(), [&](const auto& r) { return std::get<1>(r) == id; }));
    }
    // Gives the first reply for the id and an empty object when there is none. An empty object
    // also counts as "not cancelled", so wait for count() to reach 1 before judging the content.
    QJsonObject of(const QString& id) const
    {
        for (const auto& r : all)
            if (std::get<1>(r) == id)
                return std::get<2>(r);
        return {};
    }
    // Returns -1 for an id without a reply, which no kind uses, since kinds count up from 0.
    int kindOf(const QString& id) const
    {
        for (const auto& r : all)
            if (std::get<1>(r) == id)
                return std::get<0>(r);
        return -1;
    }
};

bool isCancelled(const QJsonObject& reply)
{
    // Compares the whole object: an additional key, another code or a changed message text makes
    // the reply count as not cancelled.
    return reply ==
           QJsonObject{{"ok", false}, {"errorCode", "cancelled"}, {"errorMessage", "Загрузка отменена."}};
}

// A project, a task pool and a bridge attached to both.
struct Rig
{
    // The order of these members matters. The replies object needs a constructed bridge, and
    // destruction runs backwards: replies stop listening first, then the bridge goes while the
    // task pool and the project it was given still exist.
    Project project;
    BackgroundTasks tasks;
    KvrdBridge bridge;
    Replies replies{bridge};

    // These three results are the source of the row counts in the tests: tag T1 gives 2 rows for
    // point 0 and 1 row for point 1. A test that adds a T1 result to point 0 therefore expects 3.
    Rig()
    {
        bridge.setTaskQueue(&tasks);
        bridge.setProject(project.p.get());
        project.addResult(0, "T1", at(1));
        project.addResult(0, "T1", at(2));
        project.addResult(1, "T1", at(3));
    }

    // The record id is random on each call, so it names no stored record. That is enough for the
    // tests using it, which check whether the request is accepted and how it ends, not what
    // details come back.
    QJsonObject reference() const
    {
        return QJsonObject{{"objectUUID", braced(project.pump)},
                           {"pointUUID", braced(project.points[0])},
                           {"recordUUID", braced(QUuid::createUuid())},
                           {"resultID", 1},
                           {"tag", "T1"}};
    }

    // The limit of 10 lies well above the stored rows, so it cuts nothing off. Tests that need
    // another limit, tag or point overwrite the key in the returned copy.
    QJsonObject pointOptions() const
    {
        return QJsonObject{{"pointUUID", braced(project.points[0])},
                           {"objectUUID", braced(project.pump)},
                           {"tag", "T1"},
                           {"count", 10}};
    }

    // Lets data rows choose a request by number. Returns the request id as the bridge gives it,
    // which is empty when the bridge refuses, and also empty for a number that is no kind listed
    // here.
    QString start(int kind)
    {
        switch (kind) {
        case KvrdBridge::Records:
            return bridge.requestRecords(project.pointNode(0), "T1", 10);
        case KvrdBridge::PointStates:
            return bridge.requestPointStates(QJsonObject{{"pointUUID", braced(project.points[0])},
                                                         {"objectUUID", braced(project.pump)},
                                                         {"tag", "T1"},
                                                         {"count", 5}});
        case KvrdBridge::MetricSample:
            return bridge.requestMetricSample(project.pumpNode(), "T1");
        case KvrdBridge::RecordDetails:
            return bridge.requestRecordDetails(reference());
        case KvrdBridge::PlotDetails:
            return bridge.requestPlotDetails(reference(), 0);
        case KvrdBridge::PointResults:
            return bridge.requestPointResults(pointOptions());
        }
        return {};
    }
};

// Lower-case hexadecimal groups of 8-4-4-4-12 without braces, anchored at both ends, so an empty
// id or one in the braced form used for the option values does not match.
const QRegularExpression
    requestIdForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Lines written at info level while it lives.
class InfoLines
{
public:
    // The instance is published before the handler is installed, so the handler finds it from its
    // first call. The destructor goes the other way round: it puts the old handler back, then
    // clears the pointer.
    InfoLines()
    {
        self() = this;
        previous_ = qInstallMessageHandler(&InfoLines::handle);
    }
    ~InfoLines()
    {
        qInstallMessageHandler(previous_);
        self() = nullptr;
    }
    // Returns a copy taken under the lock, because Qt calls a message handler on the thread that
    // logs, which may be a pool thread still adding lines.
    QStringList lines() const
    {
        const QMutexLocker lock(&mutex_);
        return lines_;
    }

private:
    // A message handler is a plain function and carries no object, so it finds its instance here.
    // There is one slot: a second instance alive at the same time would take it over and clear it
    // when it ends.
    static InfoLines*& self()
    {
        static InfoLines* current = nullptr;
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Info lines are collected and go no further, so they do not show in the test output while
        // this object lives.
        if (type == QtInfoMsg && self()) {
            const QMutexLocker lock(&self()->mutex_);
            self()->lines_ << text;
            return;
        }
        // Other levels are passed to the handler that was installed before, so warnings and
        // failures are still reported as usual.
        if (self() && self()->previous_)
            self()->previous_(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    mutable QMutex mutex_;
    QStringList lines_;
};

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot ending in _data
// first to fill the rows of its test. Each test builds its own project and bridge, so caches,
// pending reads and open connections do not carry over. As the class is declared in a .cpp file,
// the generated moc file has to be included after it.
class tst_kvrd_bridge : public QObject
{
    Q_OBJECT

private slots:
    void pendingRead_data();
    void pendingRead();
    void setProjectCancelsAndResets();
    void cancelCallsWithNothingPending();
    void refusedRequestsNeverAnswer();
    void readsAreListedUnderTheirTitle_data();
    void readsAreListedUnderTheirTitle();
    void withoutTaskQueueReadsUseTheGlobalPool();
    void cachedRecordsSkipThePool();
    void staleCacheIsReadAgainUnderTheSameId();
    void supersededCachedReplyIsNeverAnswered();
    void pointResultsAnswerTheSynchronousRows();
    void pointResultsAreCancelledOneByOne();
    void timingLines();
    void destroyedWithReadsOnThePool();
};

// A read that waits in the full pool meets another request, a cancel call, a
// project change or the task list's cancel; it is answered once, either
// "cancelled" or normally.
void tst_kvrd_bridge::pendingRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("action");
    // The expected fate of the first read: true when it must come back as "cancelled", false when
    // the action must leave it alone and it answers normally.
    QTest::addColumn<bool>("cancelled");
    using B = KvrdBridge;
    // These five kinds hold one pending read each, so a second request of the same kind replaces
    // the first. The replaced read still gets its answer, as "cancelled".
    QTest::newRow("records, newer records") << int(B::Records) << "newer" << true;
    QTest::newRow("point states, newer point states") << int(B::PointStates) << "newer" << true;
    QTest::newRow("metric sample, newer sample") << int(B::MetricSample) << "newer" << true;
    QTest::newRow("details, newer details") << int(B::RecordDetails) << "newer" << true;
    QTest::newRow("plot, newer plot") << int(B::PlotDetails) << "newer" << true;
    QTest::newRow("records, cancelRecordsRequest") << int(B::Records) << "cancelRecords" << true;
    // The relation goes one way: cancelling the records also cancels pending details, while
    // cancelling the details leaves the records read alive, as the row two lines below expects.
    QTest::newRow("details, cancelRecordsRequest") << int(B::RecordDetails) << "cancelRecords" << true;
    QTest::newRow("details, cancelRecordDetailsRequest") << int(B::RecordDetails) << "cancelDetails" << true;
    QTest::newRow("records, cancelRecordDetailsRequest") << int(B::Records) << "cancelDetails" << false;
    QTest::newRow("plot, cancelPlotDetailsRequest") << int(B::PlotDetails) << "cancelPlot" << true;
    QTest::newRow("records, cancelPlotDetailsRequest") << int(B::Records) << "cancelPlot" << false;
    QTest::newRow("sample, cancelMetricSampleRequest") << int(B::MetricSample) << "cancelSample" << true;
    QTest::newRow("point states, cancelPointStatesRequest") << int(B::PointStates) << "cancelStates" << true;
    QTest::newRow("records, cancelPointStatesRequest") << int(B::Records) << "cancelStates" << false;
    QTest::newRow("records, task list") << int(B::Records) << "taskList" << true;
    QTest::newRow("point states, task list") << int(B::PointStates) << "taskList" << true;
    QTest::newRow("plot, setProject") << int(B::PlotDetails) << "setProject" << true;
    // Each point-results request is its own: another reader's newer one leaves it.
    QTest::newRow("point results, newer point results") << int(B::PointResults) << "newer" << false;
    QTest::newRow("point results, cancelPointResultsRequest")
        << int(B::PointResults) << "cancelPointResults" << true;
    QTest::newRow("point states, cancelPointResultsRequest")
        << int(B::PointStates) << "cancelPointResults" << false;
    QTest::newRow("records, cancelPointResultsRequest") << int(B::Records) << "cancelPointResults" << false;
    QTest::newRow("point results, cancelPointStatesRequest")
        << int(B::PointResults) << "cancelStates" << false;
    QTest::newRow("point results, cancelRecordsRequest") << int(B::PointResults) << "cancelRecords" << false;
    QTest::newRow("point results, task list") << int(B::PointResults) << "taskList" << true;
    QTest::newRow("point results, setProject") << int(B::PointResults) << "setProject" << true;
}

void tst_kvrd_bridge::pendingRead()
{
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(bool, cancelled);
    Rig rig;
    // With the pool full the read cannot start, so the action below meets it while it is still
    // queued. Without this, a quick read could finish first and the result would depend on timing.
    PoolBlocker blocker(rig.tasks);
    const QString first = rig.start(kind);
    QVERIFY(requestIdForm.match(first).hasMatch());
    QString second;
    if (action == "newer") {
        // Repeats the request with the same kind. The id must differ, otherwise the replies to the
        // two requests could not be told apart below.
        second = rig.start(kind);
        QVERIFY(!second.isEmpty() && second != first);
    } else if (action == "cancelRecords") {
        rig.bridge.cancelRecordsRequest();
    } else if (action == "cancelDetails") {
        rig.bridge.cancelRecordDetailsRequest();
    } else if (action == "cancelPlot") {
        rig.bridge.cancelPlotDetailsRequest();
    } else if (action == "cancelSample") {
        rig.bridge.cancelMetricSampleRequest();
    } else if (action == "cancelStates") {
        rig.bridge.cancelPointStatesRequest();
    } else if (action == "cancelPointResults") {
        rig.bridge.cancelPointResultsRequest(first);
    } else if (action == "taskList") {
        const QString title = kind == KvrdBridge::PointStates    ? statesTitle
                              : kind == KvrdBridge::PointResults ? pointResultsTitle
                                                                 : readTitle;
        // Cancels from the task list's side, without a call to the bridge. Exactly one job must
        // stand under the title, so that the id taken is that of the pending read.
        const QStringList ids = jobIds(rig.tasks, title);
        QCOMPARE(ids.size(), 1);
        rig.tasks.cancel(ids.first());
    } else if (action == "setProject") {
        // Sets the project that is already set. Even then the pending read has to be cancelled.
        rig.bridge.setProject(rig.project.p.get());
    }
    // Nothing is answered from the cancel call itself.
    QCoreApplication::processEvents();
    // The bridge is new and its summary cache is still cold, so a records request cannot be
    // answered from the cache in this turn either. A cancelled read is answered after the pool
    // gets to it.
    QCOMPARE(rig.replies.all.size(), 0);

    blocker.release();
    QTRY_COMPARE(rig.replies.count(first), 1);
    if (!second.isEmpty())
        QTRY_COMPARE(rig.replies.count(second), 1);
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());
    // Gives a surplus reply time to arrive. The total below then proves one answer per request: 1
    // for a single read, 2 when a newer one was started.
    QTest::qWait(20);
    QCOMPARE(rig.replies.all.size(), second.isEmpty() ? 1 : 2);
    // A cancelled read is reported through the signal of its own kind, so a listener to that
    // signal learns of it.
    QCOMPARE(rig.replies.kindOf(first), kind);
    QCOMPARE(isCancelled(rig.replies.of(first)), cancelled);
    if (!second.isEmpty())
        QVERIFY(!rig.replies.of(second).contains("errorCode"));
}

void tst_kvrd_bridge::setProjectCancelsAndResets()
{
    Rig rig;
    // Opens a connection for reading states, so that there is something for setProject() to close
    // further down.
    QVERIFY(rig.bridge.selectPointStateResults({}).value("ok").toBool());
    QCOMPARE(stateConnections().size(), 1);
    // Fills the summary cache, so that the next records request is served without the pool. The
    // recorded replies are then cleared to let the counts start from zero.
    const QString warm = rig.start(KvrdBridge::Records);
    QTRY_COMPARE(rig.replies.count(warm), 1);
    rig.replies.all.clear();

    PoolBlocker blocker(rig.tasks);
    // Served from the cache, as the empty job list on the next line shows. Its reply is due on a
    // later turn of the event loop, and no events are processed before setProject(), so the
    // project change catches it undelivered.
    const QString cached = rig.start(KvrdBridge::Records);
    QVERIFY(jobIds(rig.tasks, readTitle).isEmpty());
    QStringList pooled;
    // Records is left out on purpose: another records request would supersede the cached one, and
    // its silence could no longer be put down to the project change.
    for (int kind : {KvrdBridge::PointStates, KvrdBridge::MetricSample, KvrdBridge::RecordDetails,
                     KvrdBridge::PlotDetails})
        pooled << rig.start(kind);
    // Moves away from the station node, so that finding the station node again after setProject()
    // shows a real reset. The spies are created after this call and count the signals of
    // setProject() alone.
    rig.bridge.setNode(rig.project.pumpNode());

    QSignalSpy project(&rig.bridge, &KvrdBridge::projectChanged);
    QSignalSpy item(&rig.bridge, &KvrdBridge::item_changed);
    rig.bridge.setProject(rig.project.p.get());
    QCOMPARE(project.size(), 1);
    QCOMPARE(item.size(), 1);
    QCOMPARE(rig.bridge.node(), rig.project.stationNode());
    QCOMPARE(rig.bridge.storage(), rig.project.p->localStorage);
    QVERIFY(stateConnections().isEmpty());

    blocker.release();
    for (const QString& id : pooled) {
        QTRY_COMPARE(rig.replies.count(id), 1);
        QVERIFY(isCancelled(rig.replies.of(id)));
    }
    QTest::qWait(20);
    // Here the two roads differ: a pooled read that is dropped answers "cancelled", while a
    // dropped cached reply is not answered at all.
    QCOMPARE(rig.replies.count(cached), 0);

    // The summary cache was emptied: the same request goes to the pool again.
    const QString again = rig.start(KvrdBridge::Records);
    // Taken straight after the request: a job under the title means that the cache did not serve
    // it, unlike the identical request before the project change.
    QCOMPARE(jobIds(rig.tasks, readTitle).size(), 1);
    QTRY_COMPARE(rig.replies.count(again), 1);
    QVERIFY(rig.replies.of(again).value("ok").toBool());
}

void tst_kvrd_bridge::cancelCallsWithNothingPending()
{
    Rig rig;
    // Goes through the cancel calls twice on a new bridge and twice after an answered read. None
    // may leave a mark behind that would cancel the following request.
    const auto cancelAll = [&rig] {
        rig.bridge.cancelRecordsRequest();
        rig.bridge.cancelRecordDetailsRequest();
        rig.bridge.cancelPlotDetailsRequest();
        rig.bridge.cancelMetricSampleRequest();
        rig.bridge.cancelPointStatesRequest();
        rig.bridge.cancelPointResultsRequest(QString());
    };
    cancelAll();
    cancelAll();
    const QString id = rig.start(KvrdBridge::PointStates);
    QTRY_COMPARE(rig.replies.count(id), 1);
    QVERIFY(rig.replies.of(id).value("ok").toBool());
    cancelAll();
    cancelAll();
    const QString next = rig.start(KvrdBridge::PointStates);
    QTRY_COMPARE(rig.replies.count(next), 1);
    QTest::qWait(20);
    // One reply for each of the two requests: the cancel calls produced no "cancelled" replies of
    // their own.
    QCOMPARE(rig.replies.all.size(), 2);
    QVERIFY(rig.replies.of(next).value("ok").toBool());
}

void tst_kvrd_bridge::refusedRequestsNeverAnswer()
{
    Rig rig;
    // The project gives nodes that are valid but foreign to the bridge, and the plain object is no
    // node at all. Both must be refused with an empty id, as are a null node, a tag of blanks and
    // a negative plot index.
    Project other;
    QObject plain;
    KvrdBridge& b = rig.bridge;
    QCOMPARE(b.requestRecords(other.pointNode(0), "T1", 10), QString());
    QCOMPARE(b.requestRecords(&plain, "T1", 10), QString());
    QCOMPARE(b.requestRecords(nullptr, "T1", 10), QString());
    QCOMPARE(b.requestMetricSample(rig.project.pumpNode(), " \t "), QString());
    QCOMPARE(b.requestMetricSample(other.pumpNode(), "T1"), QString());
    QCOMPARE(b.requestPlotDetails(rig.reference(), -1), QString());

    // The refusals touched no slot: a pending read of each kind stays alive.
    PoolBlocker blocker(rig.tasks);
    // Three kinds with a rule for refusal. A refused request of the same kind must be turned down
    // before it supersedes the pending read, which the replies show by not being "cancelled".
    const QString records = rig.start(KvrdBridge::Records);
    const QString sample = rig.start(KvrdBridge::MetricSample);
    const QString plot = rig.start(KvrdBridge::PlotDetails);
    QCOMPARE(b.requestRecords(&plain, "T1", 10), QString());
    QCOMPARE(b.requestMetricSample(rig.project.pumpNode(), ""), QString());
    QCOMPARE(b.requestPlotDetails(rig.reference(), -3), QString());
    blocker.release();
    for (const QString& id : {records, sample, plot}) {
        QTRY_COMPARE(rig.replies.count(id), 1);
        QVERIFY(!isCancelled(rig.replies.of(id)));
    }

    b.setProject(nullptr);
    QCOMPARE(b.node(), nullptr);
    QCOMPARE(b.storage(), nullptr);
    // Relies on the kinds being numbered without gaps from 0 to PointResults. The nodes passed
    // still exist, as the rig owns the project, so the refusal is due to the bridge having none.
    for (int kind = 0; kind <= KvrdBridge::PointResults; ++kind)
        QCOMPARE(rig.start(kind), QString());
    QTest::qWait(20);
    QCOMPARE(rig.replies.all.size(), 3);
}

void tst_kvrd_bridge::readsAreListedUnderTheirTitle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("records") << int(KvrdBridge::Records) << readTitle;
    QTest::newRow("point states") << int(KvrdBridge::PointStates) << statesTitle;
    QTest::newRow("metric sample") << int(KvrdBridge::MetricSample) << readTitle;
    QTest::newRow("record details") << int(KvrdBridge::RecordDetails) << readTitle;
    QTest::newRow("plot details") << int(KvrdBridge::PlotDetails) << readTitle;
    QTest::newRow("point results") << int(KvrdBridge::PointResults) << pointResultsTitle;
}

void tst_kvrd_bridge::readsAreListedUnderTheirTitle()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    Rig rig;
    const QString id = rig.start(kind);
    // Checked before any events are processed: the job must be in the list as soon as the request
    // returns.
    QCOMPARE(jobIds(rig.tasks, title).size(), 1);
    QTRY_COMPARE(rig.replies.count(id), 1);
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());
}

void tst_kvrd_bridge::withoutTaskQueueReadsUseTheGlobalPool()
{
    Project project;
    project.addResult(0, "T1", at(1));
    KvrdBridge bridge;
    Replies replies(bridge);
    bridge.setProject(project.p.get());
    const QString id = bridge.requestRecords(project.pointNode(0), "T1", 10);
    QTRY_COMPARE(replies.count(id), 1);
    QCOMPARE(results(replies.of(id)).size(), 1);

    // A task pool that is destroyed first is no longer used.
    auto* tasks = new BackgroundTasks;
    bridge.setTaskQueue(tasks);
    delete tasks;
    // Asked after the pool was deleted, so the bridge must have noticed that and still find a
    // thread for the read. Empty options are accepted and give an "ok" reply.
    const QString states = bridge.requestPointStates({});
    QTRY_COMPARE(replies.count(states), 1);
    QVERIFY(replies.of(states).value("ok").toBool());
}

void tst_kvrd_bridge::cachedRecordsSkipThePool()
{
    Rig rig;
    const QString first = rig.start(KvrdBridge::Records);
    QCOMPARE(jobIds(rig.tasks, readTitle).size(), 1);
    QTRY_COMPARE(rig.replies.count(first), 1);
    const QJsonObject reply = rig.replies.of(first);
    QCOMPARE(results(reply).size(), 2);
    // The first read's entry has to leave the list, or the check for no listed job after the
    // second request would find it.
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());

    // Even with the pool full, the cached reply comes on the next turn.
    PoolBlocker blocker(rig.tasks);
    const QString second = rig.start(KvrdBridge::Records);
    QVERIFY(second != first);
    QVERIFY(jobIds(rig.tasks, readTitle).isEmpty());
    // The reply must not come from inside the request call, as the caller does not know the id
    // until the call returns. One turn of the event loop then delivers it.
    QCOMPARE(rig.replies.count(second), 0);
    QCoreApplication::processEvents();
    QCOMPARE(rig.replies.count(second), 1);
    // The cached reply equals the pooled one as a whole, so a caller cannot tell from the content
    // which road it took.
    QCOMPARE(rig.replies.of(second), reply);
    QTest::qWait(20);
    QCOMPARE(rig.replies.all.size(), 2);
}

void tst_kvrd_bridge::staleCacheIsReadAgainUnderTheSameId()
{
    Rig rig;
    const QString first = rig.start(KvrdBridge::Records);
    QTRY_COMPARE(rig.replies.count(first), 1);
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());

    // The lookup happens in this call and finds 2 rows. The result added next makes them outdated
    // before delivery, so the bridge has to read again and answer with 3 rows, the newest first.
    const QString second = rig.start(KvrdBridge::Records);
    // Another connection commits between the lookup and the delivery turn.
    rig.project.addResult(0, "T1", at(5));
    QTRY_COMPARE(rig.replies.count(second), 1);
    QTest::qWait(20);
    QCOMPARE(rig.replies.count(second), 1);
    // One reply for the first request and one for the second: the outdated rows were not sent
    // ahead of the fresh ones.
    QCOMPARE(rig.replies.all.size(), 2);
    const QJsonArray rows = results(rig.replies.of(second));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first().toObject().value("recordDate").toString(), at(5).toString(Qt::ISODate));
}

void tst_kvrd_bridge::supersededCachedReplyIsNeverAnswered()
{
    Rig rig;
    const QString warm = rig.start(KvrdBridge::Records);
    QTRY_COMPARE(rig.replies.count(warm), 1);

    // The four requests and the cancel call run without a turn of the event loop between them, so
    // each finds the former reply undelivered. Only the last is answered, which together with the
    // first read makes 2 replies.
    const QString superseded = rig.start(KvrdBridge::Records);
    const QString newer = rig.start(KvrdBridge::Records);
    const QString cancelled = rig.start(KvrdBridge::Records);
    rig.bridge.cancelRecordsRequest();
    const QString last = rig.start(KvrdBridge::Records);
    QTRY_COMPARE(rig.replies.count(last), 1);
    QTest::qWait(20);
    QCOMPARE(rig.replies.count(superseded), 0);
    QCOMPARE(rig.replies.count(newer), 0);
    QCOMPARE(rig.replies.count(cancelled), 0);
    QCOMPARE(rig.replies.all.size(), 2);
}

void tst_kvrd_bridge::pointResultsAnswerTheSynchronousRows()
{
    Rig rig;
    // Same point but another tag: this result must not show up, so the expected count stays at 2.
    rig.project.addResult(0, "T2", at(4));
    const QJsonArray rows = rig.bridge.selectLastPointResults(rig.pointOptions());
    QCOMPARE(rows.size(), 2);
    const QString id = rig.start(KvrdBridge::PointResults);
    QVERIFY(requestIdForm.match(id).hasMatch());
    QTRY_COMPARE(rig.replies.count(id), 1);
    const QJsonObject reply = rig.replies.of(id);
    QCOMPARE(reply.value("ok").toBool(), true);
    const QJsonObject data = reply.value("data").toObject();
    QCOMPARE(data.value("count").toInt(), 2);
    // The same rows in the same order (newest record first).
    QCOMPARE(data.value("results").toArray(), rows);
    QVERIFY(rows[0].toObject().value("recordDate").toString() >
            rows[1].toObject().value("recordDate").toString());

    // The count limit and a point without results.
    QJsonObject one = rig.pointOptions();
    // A limit of 1 must keep the first row of the full answer, the newest, and not just any row.
    one.insert("count", 1);
    const QString limited = rig.bridge.requestPointResults(one);
    QJsonObject other = rig.pointOptions();
    other.insert("tag", "none");
    QTRY_COMPARE(rig.replies.count(limited), 1);
    QCOMPARE(rig.replies.of(limited).value("data").toObject().value("results").toArray(),
             QJsonArray{rows[0]});
    const QString empty = rig.bridge.requestPointResults(other);
    QTRY_COMPARE(rig.replies.count(empty), 1);
    // No matching result is an ordinary answer with a count of 0. The request is still accepted
    // and answered.
    QCOMPARE(rig.replies.of(empty).value("data").toObject().value("count").toInt(), 0);

    // Without a project no read starts and nothing answers.
    rig.bridge.setProject(nullptr);
    QCOMPARE(rig.bridge.requestPointResults(rig.pointOptions()), QString());
    QTest::qWait(20);
    QCOMPARE(rig.replies.all.size(), 3);
}

// Two readers' point reads wait in the full pool: cancelling one by its id
// leaves the other, which answers its rows; the id of an answered read, or of
// a read of another kind, cancels nothing.
void tst_kvrd_bridge::pointResultsAreCancelledOneByOne()
{
    Rig rig;
    // Collects an id of another kind and, below, the id of an answered point read. Both are used
    // later as ids that must cancel nothing.
    const QString states = rig.start(KvrdBridge::PointStates);
    QTRY_COMPARE(rig.replies.count(states), 1);
    const QString answered = rig.start(KvrdBridge::PointResults);
    QTRY_COMPARE(rig.replies.count(answered), 1);
    rig.replies.all.clear();

    PoolBlocker blocker(rig.tasks);
    const QString mine = rig.start(KvrdBridge::PointResults);
    QJsonObject otherPoint = rig.pointOptions();
    // Point 1 has a single result against two for point 0, so the row counts at the end show that
    // each id got the rows of its own point.
    otherPoint.insert("pointUUID", braced(rig.project.points[1]));
    const QString theirs = rig.bridge.requestPointResults(otherPoint);
    const QString later = rig.start(KvrdBridge::PointResults);
    QVERIFY(!mine.isEmpty() && !theirs.isEmpty() && !later.isEmpty());
    // All three wait side by side: point reads do not supersede one another, not even two for the
    // same point.
    QCOMPARE(jobIds(rig.tasks, pointResultsTitle).size(), 3);
    rig.bridge.cancelPointResultsRequest(mine);
    for (const QString& id : {answered, states, QStringLiteral("unknown"), QString()})
        rig.bridge.cancelPointResultsRequest(id);
    blocker.release();

    for (const QString& id : {mine, theirs, later})
        QTRY_COMPARE(rig.replies.count(id), 1);
    QVERIFY(isCancelled(rig.replies.of(mine)));
    QCOMPARE(results(rig.replies.of(theirs)).size(), 1);
    QCOMPARE(results(rig.replies.of(later)).size(), 2);
    // A cancel after the answer changes nothing.
    rig.bridge.cancelPointResultsRequest(theirs);
    QTRY_VERIFY(rig.tasks.tasks().isEmpty());
    QTest::qWait(20);
    QCOMPARE(rig.replies.all.size(), 3);
}

void tst_kvrd_bridge::timingLines()
{
    // Set before the bridge is created, and the log is opened before it too, so that the lines are
    // both written and caught from the start.
    qputenv("KVRD_PREVIEW_TIMING", "1");
    InfoLines log;
    {
        Rig rig;
        const QString pooled = rig.start(KvrdBridge::Records);
        QTRY_COMPARE(rig.replies.count(pooled), 1);
        const QString cached = rig.start(KvrdBridge::Records);
        QTRY_COMPARE(rig.replies.count(cached), 1);
        const QString states = rig.start(KvrdBridge::PointStates);
        QTRY_COMPARE(rig.replies.count(states), 1);
        QVERIFY(rig.bridge
                    .selectPointStateResults(QJsonObject{{"pointUUID", braced(rig.project.points[0])},
                                                         {"objectUUID", braced(rig.project.pump)},
                                                         {"tag", "T1"}})
                    .value("ok")
                    .toBool());

        const QStringList lines = log.lines();
        // The pattern must cover a whole line, not a part of it. Ids can be put into it unescaped,
        // since they consist of hexadecimal digits and hyphens.
        const auto has = [&lines](const QString& pattern) {
            const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
            return std::any_of(lines.begin(), lines.end(),
                               [&re](const QString& l) { return re.match(l).hasMatch(); });
        };
        QVERIFY2(has(QStringLiteral("\\[records-read\\] %1 queue_ms= \\d+ read_ms= \\d+ cancelled= false")
                         .arg(pooled)),
                 qPrintable(lines.join('\n')));
        QVERIFY(
            has(QStringLiteral("\\[records-read\\] %1 kind= 0 total_ms= \\d+ cancelled= false").arg(pooled)));
        // A cached reply has a line form of its own, without the kind and cancelled fields of the
        // pooled reads around it, which is how the log tells the two roads apart.
        QVERIFY(has(QStringLiteral("\\[records-read\\] %1 summary_cache_hit total_ms= \\d+").arg(cached)));
        QVERIFY(
            has(QStringLiteral("\\[records-read\\] %1 kind= 1 total_ms= \\d+ cancelled= false").arg(states)));
        QVERIFY(has(QStringLiteral("\\[storage\\] states count= 2 ms= \\d+")));
    }
    qunsetenv("KVRD_PREVIEW_TIMING");
}

void tst_kvrd_bridge::destroyedWithReadsOnThePool()
{
    // Runs once with the reads in the task pool and once without a task queue, where the bridge
    // has to use the global pool.
    for (const bool withQueue : {true, false}) {
        Rig rig;
        const QString warm = rig.start(KvrdBridge::Records);
        QTRY_COMPARE(rig.replies.count(warm), 1);
        rig.replies.all.clear();
        auto* bridge = new KvrdBridge;
        // Outlives the bridge on purpose, so that replies sent during or after its destruction
        // would still be recorded.
        Replies replies(*bridge);
        if (withQueue)
            bridge->setTaskQueue(&rig.tasks);
        bridge->setProject(rig.project.p.get());
        // Makes the bridge open its state connection. The rig's own bridge makes no such call, so
        // an empty connection list after the deletion shows that the destructor closed it.
        QVERIFY(!bridge->selectPointStateResults({}).isEmpty());
        {
            PoolBlocker blocker(rig.tasks);
            const QStringList ids{bridge->requestRecords(rig.project.pointNode(0), "T1", 10),
                                  bridge->requestPointStates({}),
                                  bridge->requestMetricSample(rig.project.pumpNode(), "T1"),
                                  bridge->requestRecordDetails(rig.reference()),
                                  bridge->requestPlotDetails(rig.reference(), 1),
                                  bridge->requestSignalPreview({})};
            // Every request must have been accepted. With a refused one, the silence checked at
            // the end would prove nothing for that kind.
            QVERIFY(!ids.contains(QString()));
            // Deleted while the blocker still holds the task pool, so with the queue the reads
            // have not begun and will run, or be dropped, without their bridge.
            delete bridge;
            QVERIFY(stateConnections().isEmpty());
        }
        // Both pools are drained first, then the event loop gets time, so that anything the reads
        // queued for delivery is handled before the replies are counted. Not even "cancelled" may
        // arrive.
        rig.tasks.threadPool()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(30);
        QCOMPARE(replies.all.size(), 0);
        // The list must empty itself although the bridge that started the jobs is gone.
        QTRY_VERIFY(rig.tasks.tasks().isEmpty());
    }
}

QTEST_MAIN(tst_kvrd_bridge)
#include "tst_kvrd_bridge.moc"
