// The records controller in a QML engine with the real result adapter and a
// scripted workspace adapter that answers reads on the next event-loop turn:
// - a same-tag reload of 5000 rows in append mode (merge, then the summary
//   batches on the 1 ms timer, sort and model fill), timed until `loaded`,
//   with the gaps seen by a 1 ms probe timer on the same event loop (its
//   clock started before the load's start call, the last gap closed by a
//   probe shot after `loaded`, so that the turn that sorts, fills the model
//   and selects counts too): the largest of five reloads
//   (max_event_loop_gap_ms) beside the median of each reload's largest
//   (median_event_loop_gap_ms), against normalizeSummary alone over the same
//   rows;
// - dragRecords over a range of 500 rows whose details are deferred (each
//   read synchronously through loadComparisonDetails), against 500 bare
//   loadComparisonDetails calls;
// - a load of a point's 5000 stored results through the real result bridge
//   and bridge adapter, the rows' summaries built on the pool (the read's
//   summary options), until `loaded`: the largest gap of a 1 ms probe timer
//   whose clock starts before the load's start call, closed by a probe shot
//   after `loaded` (median_gap_ms over five loads, the reported time; the
//   largest of all max_gap_ms), and the load's time, against the largest gap
//   of the idle probe over as long (the floor: median_idle_gap_ms,
//   max_idle_gap_ms); ratio_to_floor is median_gap_ms over
//   median_idle_gap_ms.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "bench_result_project.h"
#include "vovezero/charts/chart_types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int loadRows = 5000;
constexpr int dragRows = 500;
constexpr int bridgeLoads = 5;

// Runs the event loop until the probe of `host`'s component shoots once
// more: that shot's gap spans the turn that ended the measured work.
void closingShot(QmlBenchHost& host)
{
    const int before = host.root->property("probeShots").toInt();
    while (host.root->property("probeShots").toInt() == before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

FloorTime g_summaryFloorNs;
FloorTime g_detailsFloorNs;

constexpr char benchQml[] = R"(
import QtQml
import QtQml.Models
import Kvrd.Vovezero
QtObject {
    id: root
    property var rows: []
    property int loadedCount: 0
    property real lastProbe: 0
    property real maxGap: 0
    property int probeShots: 0
    property int answered: 0

    property QtObject node: QtObject { property string name: "P0" }

    // The workspace adapter's members that the controller reads; records
    // replies come on the next turn, details are answered synchronously.
    property QtObject adapter: QtObject {
        id: adapter
        readonly property bool supportsAsyncRecords: true
        property int issued: 0
        property string dueId: ""
        signal recordsReady(string requestId, var response)
        signal recordDetailsReady(string requestId, var response)
        function requestRecords(node, tag, count) {
            dueId = "records-" + (++issued)
            Qt.callLater(adapter.answerRecords)
            return dueId
        }
        function answerRecords() {
            recordsReady(dueId, { ok: true, data: { results: root.rows, tags: ["T1"] } })
        }
        function cancelRecordsRequest() {}
        function requestRecordDetails(raw) { return "details-" + (++issued) }
        function cancelRecordDetailsRequest() {}
        function loadRecordDetails(raw) { return loadComparisonDetails(raw) }
        function loadComparisonDetails(raw) {
            const full = Object.assign({}, raw)
            full.detailsDeferred = false
            full.resultJSON = "{\"rms\": 1.5, \"peak\": 4.5}"
            return { ok: true, data: { results: [full] } }
        }
        function setCurrentResult(raw) {}
        function nodeIsPoint(node) { return true }
        function nodeName(node) { return "P0" }
        function sameNode(left, right) { return left === right }
        function currentNode() { return root.node }
    }
    property ResultAdapter results: ResultAdapter {}
    property RecordsModel model: RecordsModel {}
    property RecordsController controller: RecordsController {
        kvrdAdapter: root.adapter
        resultAdapter: root.results
        model: root.model
        onLoaded: root.loadedCount += 1
    }
    property Timer probe: Timer {
        interval: 1
        repeat: true
        onTriggered: {
            const now = Date.now()
            if (root.lastProbe > 0)
                root.maxGap = Math.max(root.maxGap, now - root.lastProbe)
            root.lastProbe = now
            root.probeShots += 1
        }
    }

    function makeRows(count, deferred) {
        const list = []
        const newest = Date.UTC(2024, 4, 1, 12)
        for (let i = 0; i < count; ++i) {
            const time = new Date(newest - i * 60000).toISOString().slice(0, 19)
            list.push({ objectUUID: "{o1}", pointUUID: "{p1}", recordUUID: "{r-" + i + "}", resultID: i + 1,
                        tag: "T1", recordDate: time, calcDate: time, resultLength: 4000, debugLength: 2000,
                        resultJSON: "{}", recordOptions: { recordFileName: "rec-" + i + ".wav", duration: 2 },
                        detailsDeferred: deferred })
        }
        rows = list
        return list.length
    }

    function startLoad(append) {
        return controller.load(node, "", "", "T1", 5000, append)
    }

    // The gap clock starts now, before the call it measures: the first
    // tick's gap spans that call.
    function startProbe() {
        lastProbe = Date.now()
        maxGap = 0
        probe.start()
    }

    function stopProbe() {
        probe.stop()
        return maxGap
    }

    function summaryFloor() {
        let built = 0
        for (let i = 0; i < rows.length; ++i) {
            if (results.normalizeSummary(rows[i], "P0") !== null)
                ++built
        }
        return built
    }

    function selectAll() {
        const all = []
        for (let i = 0; i < model.count; ++i)
            all.push(i)
        controller.selectedIndices = all
        return all.length
    }

    function drag() {
        return controller.dragRecords(0).length
    }

    function detailsFloor() {
        let read = 0
        for (let i = 0; i < rows.length; ++i) {
            if (adapter.loadComparisonDetails(rows[i]).ok)
                ++read
        }
        return read
    }
}
)";

struct Bench : QmlBenchHost
{
    Bench() : QmlBenchHost(benchQml, "RecordsPanel.qml") {}

    // Starts a load and runs the event loop until the controller reports it.
    void loadAndWait(bool append)
    {
        const int before = root->property("loadedCount").toInt();
        call("startLoad", append);
        while (root->property("loadedCount").toInt() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

void BM_normalize_summary_floor(benchmark::State& state)
{
    Bench b;
    b.call("makeRows", loadRows, false);
    const double ns = timed(state, [&] { return b.call("summaryFloor"); });
    g_summaryFloorNs = ns;
    state.counters["us_per_row"] = ns / loadRows / 1000.0;
}
BENCHMARK(BM_normalize_summary_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// A reload of the same 5000 rows: every row merges into its place.
void BM_records_reload_append(benchmark::State& state)
{
    Bench b;
    b.call("makeRows", loadRows, false);
    b.loadAndWait(false);
    std::vector<double> gaps;
    const double ns = timed(state, [&] {
        b.call("startProbe");
        b.loadAndWait(true);
        closingShot(b);
        gaps.push_back(b.call("stopProbe").toDouble());
        return b.root->property("loadedCount").toInt();
    });
    state.counters["us_per_row"] = ns / loadRows / 1000.0;
    state.counters["max_event_loop_gap_ms"] = *std::max_element(gaps.cbegin(), gaps.cend());
    state.counters["median_event_loop_gap_ms"] = medianOf(gaps);
    setRatio(state, g_summaryFloorNs, ns);
}
// Five reloads: each gives its largest gap.
BENCHMARK(BM_records_reload_append)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_comparison_details_floor(benchmark::State& state)
{
    Bench b;
    b.call("makeRows", dragRows, true);
    g_detailsFloorNs = timed(state, [&] { return b.call("detailsFloor"); });
}
BENCHMARK(BM_comparison_details_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_drag_records_deferred(benchmark::State& state)
{
    Bench b;
    b.call("makeRows", dragRows, true);
    b.loadAndWait(false);
    if (b.call("selectAll").toInt() != dragRows)
        state.SkipWithError("rows missing");
    const double ns = timed(state, [&] { return b.call("drag"); });
    if (b.call("drag").toInt() != dragRows)
        state.SkipWithError("drag incomplete");
    setRatio(state, g_detailsFloorNs, ns);
}
BENCHMARK(BM_drag_records_deferred)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr char bridgeQml[] = R"(
import QtQml
import QtQml.Models
import Kvrd.Vovezero
QtObject {
    id: root
    property var bridge: null
    property var pointNode: null
    property int loadedCount: 0
    property real lastProbe: 0
    property real maxGap: 0
    property int probeShots: 0

    property KvrdAdapter adapter: KvrdAdapter { bridge: root.bridge }
    property MasterValuesAdapter masterValues: MasterValuesAdapter {}
    property ResultAdapter results: ResultAdapter { masterValuesAdapter: root.masterValues }
    property RecordsModel model: RecordsModel {}
    property RecordsController controller: RecordsController {
        kvrdAdapter: root.adapter
        resultAdapter: root.results
        model: root.model
        onLoaded: root.loadedCount += 1
    }
    property Timer probe: Timer {
        interval: 1
        repeat: true
        onTriggered: {
            const now = Date.now()
            if (root.lastProbe > 0)
                root.maxGap = Math.max(root.maxGap, now - root.lastProbe)
            root.lastProbe = now
            root.probeShots += 1
        }
    }

    function startLoad() {
        return controller.load(pointNode, "", "", "T2", 5000)
    }
    // The gap clock starts now, before the call it measures: the first
    // tick's gap spans that call.
    function startProbe() {
        lastProbe = Date.now()
        maxGap = 0
        probe.start()
    }
    function stopProbe() {
        probe.stop()
        return maxGap
    }
    function summarised() {
        return model.count
    }
}
)";

struct BridgeBench
{
    ResultProject project;
    QmlBenchHost host{bridgeQml, "RecordsBridge.qml"};

    BridgeBench()
    {
        QObject* root = host.root.get();
        root->setProperty("bridge", QVariant::fromValue<QObject*>(project.bridge.get()));
        root->setProperty("pointNode", QVariant::fromValue<QObject*>(project.pointNode()));
    }

    // A load until `loaded` and the probe's next shot, its gap clock started
    // before the start call: the largest gap.
    double load()
    {
        const int before = host.root->property("loadedCount").toInt();
        host.call("startProbe");
        if (!host.call("startLoad").toBool())
            qFatal("the records load did not start");
        while (host.root->property("loadedCount").toInt() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        closingShot(host);
        return host.call("stopProbe").toDouble();
    }

    // The idle probe for as long, closed by a shot as a load is.
    double idle(double ms)
    {
        host.call("startProbe");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        closingShot(host);
        return host.call("stopProbe").toDouble();
    }
};

void BM_records_load_bridge(benchmark::State& state)
{
    BridgeBench b;
    b.load();
    if (b.host.call("summarised").toInt() != ResultProject::resultRows)
        state.SkipWithError("the load did not list every record");
    std::vector<double> gaps;
    std::vector<double> idleGaps;
    std::vector<double> loads;
    double gapMs = 0;
    // One iteration of five loads, whose time is their median gap.
    for (auto _ : state) {
        for (int i = 0; i < bridgeLoads; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double gap = b.load();
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            idleGaps.push_back(b.idle(ms));
            gaps.push_back(gap);
            loads.push_back(ms);
        }
        gapMs = medianOf(gaps);
        state.SetIterationTime(gapMs / 1e3);
    }
    const double idleMs = medianOf(idleGaps);
    state.counters["median_gap_ms"] = gapMs;
    state.counters["max_gap_ms"] = *std::max_element(gaps.cbegin(), gaps.cend());
    state.counters["median_idle_gap_ms"] = idleMs;
    state.counters["max_idle_gap_ms"] = *std::max_element(idleGaps.cbegin(), idleGaps.cend());
    state.counters["load_ms"] = medianOf(loads);
    if (idleMs > 0)
        state.counters["ratio_to_floor"] = gapMs / idleMs;
}
BENCHMARK(BM_records_load_bridge)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The bridge adapter imports the chart types.
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv);
}
