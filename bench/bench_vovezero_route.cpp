// The route panel's model and exceedance scan hosted in a QQmlEngine, next to
// their floors, on a tree of 5000 rows (50 groups of 99 points under a root):
// - RouteTreeModel.rebuild after collapsing and expanding one group, and
//   replaceVisibleRows of the unchanged list, against a bare pass over the
//   rows comparing their keys with the list's, without model writes;
// - showAllExceedances and showAllNodes (the filter on and off);
// - aggregateParentExceedances and syncVisibleStates after one point's state
//   changed, against the same bare pass;
// - the exceedance scan of 5000 points with 100 results each over a fake
//   bridge adapter, with its timer at 1 ms: the total time and the largest gap
//   of the event loop, seen by a 1 ms probe timer, against a plain loop over
//   the same results that reads and levels their values. The adapter's bridge
//   evaluates the states of many points a request on Qt's global pool
//   (PointStateFold over the same results as JSON) and answers on the next
//   turn; the per-point scan is the same over an adapter without it, which
//   answers every point's results on the next turn for evaluation in script;
//   and the same scan through the real result bridge over a stored project
//   whose database holds the same 100 results of every point (494 900 rows,
//   read through SQLite on the pool; the file was just written, so its pages
//   come from the page cache, not the disk).
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "bench_result_project.h"

#include "vovezero/results/point_state_fold.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

// The bridge's route-states read without a database: every point has the same
// stored rows; each request is folded on Qt's global pool and answered on
// the GUI thread, a newer request superseding the last.
class FakeRouteBridge : public QObject
{
    Q_OBJECT

public:
    QJsonArray rows;

    Q_INVOKABLE QString requestRouteStates(const QJsonObject& options)
    {
        if (m_cancel)
            m_cancel->store(true);
        m_cancel = std::make_shared<std::atomic<bool>>(false);
        const QString id = QString::number(++m_serial);
        QThreadPool::globalInstance()->start([this, id, options, rows = rows, cancel = m_cancel] {
            const vovezero::PointStateFold fold(options);
            QJsonArray states;
            const qsizetype points = options.value(QStringLiteral("points")).toArray().size();
            for (qsizetype i = 0; i < points && !cancel->load(); ++i)
                states.append(fold.pointState(rows));
            const QJsonObject reply{
                {QStringLiteral("ok"), true},
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("states"), states}}}};
            QMetaObject::invokeMethod(
                this,
                [this, id, reply, cancel] {
                    if (!cancel->load())
                        emit pointStatesReady(id, reply);
                },
                Qt::QueuedConnection);
        });
        return id;
    }
    Q_INVOKABLE void cancelPointStatesRequest()
    {
        if (m_cancel)
            m_cancel->store(true);
    }

signals:
    void pointStatesReady(QString requestId, QJsonObject response);

private:
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_serial = 0;
};

namespace {

constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root

    property Component nodeComponent: Component {
        QtObject {
            property string name: ""
            property string uuid: ""
            property var parent: null
            property var children: []
            property bool isPoint: false
        }
    }
    // A bridge adapter whose reads answer on the next turn.
    property QtObject adapter: QtObject {
        id: fakeAdapter
        readonly property bool supportsAsyncPointStates: true
        property bool supportsAsyncRouteStates: true
        property var routeRoots: []
        property var pendingId: ""
        property int serial: 0
        property var pendingNode: null
        signal pointStatesReady(string requestId, var response)
        function nodeIsPoint(node) { return node && node.isPoint === true }
        function nodeUuid(node) { return node ? String(node.uuid) : "" }
        function currentNode() { return null }
        function masterValues() { return [] }
        function activateNode() { return false }
        function cancelPointStatesRequest() {
            pendingId = ""
            root.routeBridge.cancelPointStatesRequest()
        }
        function requestRouteStates(nodes, tag, count, localRules, settings) {
            const points = nodes.map(node => ({ pointUUID: nodeUuid(node), objectUUID: "" }))
            return root.routeBridge.requestRouteStates({ points: points, tag: tag, count: count,
                                                         localRules: localRules, settings: settings })
        }
        property Connections bridgeConnections: Connections {
            target: root.routeBridge
            function onPointStatesReady(requestId, response) { fakeAdapter.pointStatesReady(requestId, response) }
        }
        function requestPointStates(node) {
            pendingId = "r" + (++serial)
            pendingNode = node
            answerTimer.start()
            return pendingId
        }
        property Timer answerTimer: Timer {
            interval: 0
            onTriggered: {
                if (fakeAdapter.pendingId !== "")
                    fakeAdapter.pointStatesReady(fakeAdapter.pendingId,
                                                 { ok: true, data: { results: root.results } })
            }
        }
    }
    property MasterValuesAdapter masterValues: MasterValuesAdapter {
        kvrdFallbackEnabled: false
        localRules: ({ T: { metrics: [{ metricKey: "rms", address: ["rms"], ab: 1, bc: 2, cd: 3 }] } })
    }
    property RouteAdapter builder: RouteAdapter {}
    property SelectionController selection: SelectionController {}
    property RouteTreeModel model: RouteTreeModel {}
    property RouteController controller: RouteController {
        kvrdAdapter: root.adapter
        routeAdapter: root.builder
        masterValuesAdapter: root.masterValues
        selectionController: root.selection
        model: root.model
    }
    property var rootNode: null
    property QtObject routeBridge: null
    property var results: []
    property int flip: 0

    function setUp() {
        rootNode = nodeComponent.createObject(root, { name: "Root", uuid: "root" })
        const groups = []
        let made = 0
        for (let g = 0; g < 50; ++g) {
            const group = nodeComponent.createObject(root, { name: "Group " + g, uuid: "g" + g, parent: rootNode })
            const points = []
            for (let p = 0; p < 99 && made < 4949; ++p, ++made)
                points.push(nodeComponent.createObject(root, { name: "Point " + p, uuid: "g" + g + "p" + p,
                                                                parent: group, isPoint: true }))
            group.children = points
            groups.push(group)
        }
        rootNode.children = groups
        adapter.routeRoots = [rootNode]
        for (let r = 0; r < 100; ++r)
            results.push({ tag: "T", resultJSON: { rms: 0.5 + (r % 10) * 0.1 } })
        controller.exceedanceScanTimer.interval = 1
        controller.refresh(rootNode)
        // Some exceedances for the filter.
        for (let e = 0; e < 50; e += 7)
            model.updateNodeState("g" + e + "p3", "Предупреждение", "#f59e0b", 2, true, true, true)
        model.aggregateParentExceedances()
        model.syncVisibleStates()
        return model.count
    }

    // The list's keys against the rows', without writing.
    function keyFloor() {
        const elements = model.visibleElements
        const rows = model.allRows
        let same = 0
        for (let i = 0; i < rows.length && i < elements.length; ++i) {
            if (elements[i].key === String(rows[i].key))
                ++same
        }
        return same
    }

    function collapseExpand() {
        const index = 1 + 25 * 100
        model.toggleExpanded(index)
        model.toggleExpanded(index)
        return model.count
    }
    function replaceUnchanged() {
        model.replaceVisibleRows(model.allRows)
        return model.count
    }
    function filterOnOff() {
        model.showAllExceedances()
        const shown = model.count
        model.showAllNodes()
        return shown
    }
    function aggregate() {
        flip = 1 - flip
        model.updateNodeState("g30p10", flip ? "Норма" : "", "", flip ? 0 : NaN, false, true, flip === 1)
        model.aggregateParentExceedances()
        return model.allRows[0].statePriority
    }
    function syncStates() {
        flip = 1 - flip
        model.updateNodeState("g40p20", flip ? "Норма" : "", "", flip ? 0 : NaN, false, true, flip === 1)
        model.syncVisibleStates()
        return model.count
    }

    function startScan(perPoint) {
        adapter.supportsAsyncRouteStates = !perPoint
        return controller.recalculateAllPointExceedances({}, "T")
    }
    function scanRunning() { return controller.exceedanceScanRunning }
    function scanSummary() { return controller.exceedancePointCount }

    // What the scan evaluates, in one plain loop: every point's results read
    // and levelled, the worst kept.
    function scanFloor() {
        let total = 0
        for (let p = 0; p < 4949; ++p) {
            let worst = -1
            for (let r = 0; r < results.length; ++r) {
                const value = Number(results[r].resultJSON.rms)
                const level = value < 1 ? 0 : value < 2 ? 1 : value < 3 ? 2 : 3
                if (level > worst)
                    worst = level
            }
            total += worst
        }
        return total
    }
}
)";

// A stored project whose database also holds the route's results: every
// point of the route tree (its uuid as the point's, no object) with the same
// 100 results of the tag "T", a minute apart, read by the real bridge.
struct StoredRoute
{
    ResultProject project;

    StoredRoute()
    {
        const QString name = QStringLiteral("bench-route-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(project.dir.path() + QStringLiteral("/plant_local_storage.sqlite"));
            if (!db.open() || !db.transaction())
                qFatal("cannot open the route database");
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                                         "resultJSON, debugJSON, recordDate) VALUES ('', ?, ?, 'T', ?, "
                                         "'{}', ?)"));
            const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
            int made = 0;
            for (int g = 0; g < 50; ++g) {
                for (int p = 0; p < 99 && made < 4949; ++p, ++made) {
                    const QString point = QStringLiteral("g%1p%2").arg(g).arg(p);
                    for (int r = 0; r < 100; ++r) {
                        query.addBindValue(point);
                        query.addBindValue(QUuid::createUuid().toString());
                        query.addBindValue(QStringLiteral("{\"rms\":%1}").arg(0.5 + (r % 10) * 0.1));
                        query.addBindValue(start.addSecs(60 * r));
                        if (!query.exec())
                            qFatal("cannot insert a route row");
                    }
                }
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

struct Bench : QmlBenchHost
{
    FakeRouteBridge routeBridge;
    // Made for the scan through the real bridge, on first use.
    std::unique_ptr<StoredRoute> stored;

    Bench() : QmlBenchHost(benchQml, "Route.qml")
    {
        root->setProperty("routeBridge", QVariant::fromValue<QObject*>(&routeBridge));
        const int rows = call("setUp").toInt();
        // The component's results as stored JSON.
        for (int r = 0; r < 100; ++r)
            routeBridge.rows.append(QJsonObject{
                {QStringLiteral("tag"), QStringLiteral("T")},
                {QStringLiteral("resultJSON"), QJsonObject{{QStringLiteral("rms"), 0.5 + (r % 10) * 0.1}}}});
        if (rows != 5000)
            qFatal("bench component: %d route rows, 5000 expected", rows);
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_key_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("keyFloor"));
    g_floorNs["rows"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_key_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void run(benchmark::State& state, const char* method)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call(method));
    setRatio(state, "rows", nsPerIteration(t0, state));
}

// One group of 99 points collapsed and expanded again: two rebuilds.
void BM_collapse_expand(benchmark::State& state)
{
    run(state, "collapseExpand");
}
BENCHMARK(BM_collapse_expand)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_replace_visible_unchanged(benchmark::State& state)
{
    run(state, "replaceUnchanged");
}
BENCHMARK(BM_replace_visible_unchanged)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_filter_on_off(benchmark::State& state)
{
    run(state, "filterOnOff");
}
BENCHMARK(BM_filter_on_off)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_aggregate_parents(benchmark::State& state)
{
    run(state, "aggregate");
}
BENCHMARK(BM_aggregate_parents)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_sync_visible_states(benchmark::State& state)
{
    run(state, "syncStates");
}
BENCHMARK(BM_sync_visible_states)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_scan_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("scanFloor"));
    g_floorNs["scan"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_scan_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole scan through the event loop, over `bridge` (the fake one when
// null); max_gap_ms is the longest the 1 ms probe waited between two shots
// (the first from before the scan's start call), which is how long the
// interface stalled.
void runScan(benchmark::State& state, bool perPoint, QObject* bridge = nullptr)
{
    Bench& b = bench();
    if (bridge)
        b.root->setProperty("routeBridge", QVariant::fromValue(bridge));
    double totalNs = 0;
    qint64 maxGapNs = 0;
    int points = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer gap;
        QTimer probe;
        probe.setInterval(1);
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            maxGapNs = std::max(maxGapNs, gap.nsecsElapsed());
            gap.restart();
            if (!b.call("scanRunning").toBool())
                loop.quit();
        });
        // The gap clock runs from before the start call, so that the work
        // the start itself does counts as a gap too.
        QElapsedTimer total;
        total.start();
        gap.start();
        b.call("startScan", perPoint);
        probe.start();
        loop.exec();
        totalNs += double(total.nsecsElapsed());
        points = b.call("scanSummary").toInt();
    }
    if (bridge)
        b.root->setProperty("routeBridge", QVariant::fromValue<QObject*>(&b.routeBridge));
    if (points != 4949)
        state.SkipWithError("the scan did not count every point");
    const double ns = totalNs / double(state.iterations());
    setRatio(state, "scan", ns);
    state.counters["total_ms"] = ns / 1e6;
    state.counters["max_gap_ms"] = double(maxGapNs) / 1e6;
}

void BM_exceedance_scan(benchmark::State& state)
{
    runScan(state, false);
}
BENCHMARK(BM_exceedance_scan)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same scan over an adapter without the route-states read.
void BM_exceedance_scan_per_point(benchmark::State& state)
{
    runScan(state, true);
}
BENCHMARK(BM_exceedance_scan_per_point)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same scan's route-states read through the real result bridge, over
// the stored project (made once, before the first run, untimed).
void BM_exceedance_scan_stored(benchmark::State& state)
{
    Bench& b = bench();
    if (!b.stored)
        b.stored = std::make_unique<StoredRoute>();
    runScan(state, false, b.stored->project.bridge.get());
}
BENCHMARK(BM_exceedance_scan_stored)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}

#include "bench_vovezero_route.moc"
