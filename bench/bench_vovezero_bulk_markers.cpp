// The bulk marker window hosted hidden in a QQmlEngine over the real result
// bridge of a project with one point of 5000 stored results (tag "T2", each
// with a short spectrum), with the real bridge adapter, result adapter and
// analysis controller; a 1 ms precise timer of the GUI thread's event loop
// (a QTimer, not a script Timer: those fire on the animation driver's ticks,
// every 16 ms while any animation runs, such as the window's buttons'
// 100 ms colour transitions when a run starts or ends) probes its gaps, its
// clock started before the start call it measures:
// - an apply run over the 5000 records (the point read, then every record
//   normalised and marked in 1 ms ticks of at most 32 steps), against the same
//   marker function called in a bare loop over the records normalised
//   beforehand, inside one batch (the floor, whose records are let go before
//   the run, so that the engine's collections during the run walk only what
//   the run holds); records_per_second and the gaps between two probe shots,
//   the last closed by a shot after the run ended (so that the turn that ends
//   it counts too), are reported: the largest of five runs (largest_gap_ms)
//   beside the median of each run's largest (median_gap_ms);
// - the outstanding non-blocking point read of the same 5000 rows: the largest
//   probe gap from the start until its answer is taken (median_gap_ms over
//   five reads, the reported time; max_gap_ms), against the largest gap of
//   the idle probe over as long (the floor: median_idle_gap_ms,
//   max_idle_gap_ms), measured once the cancelled run's transitions have
//   ended; ratio_to_floor is median over median; delivery_gap_ms is the
//   largest gap that also spans taking the answer (5000 rows handed to the
//   GUI thread).
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "bench_result_project.h"
#include "vovezero/charts/chart_types.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int resultRows = ResultProject::resultRows;
constexpr int pointReads = 5;

constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root

    property var bridge: null
    property var objectNode: null
    property var pointNode: null
    property var floorRecords: []

    property QtObject route: QtObject {
        property var allRows: []
        property bool exceedancesOnly: false
    }
    property KvrdAdapter adapter: KvrdAdapter {
        bridge: root.bridge
    }
    property ResultAdapter results: ResultAdapter {}
    property AnalysisController analysis: AnalysisController {
        resultAdapter: root.results
        markerStore: null
        selectedResultTag: "T2"
        bandModel: BandMarkersModel {}
        harmonicModel: HarmonicMarkersModel {}
    }
    property MarkersWindow window: MarkersWindow {
        visible: false
        routeModel: root.route
        kvrdAdapter: root.adapter
        resultAdapter: root.results
        analysisController: root.analysis
    }

    function setUp() {
        route.allRows = [
            { key: "o", parentKey: "", name: "Pump", expanded: true, sourceNode: objectNode },
            { key: "o/p", parentKey: "o", name: "Results", expanded: false, sourceNode: pointNode }
        ]
        window.rebuildRouteSelectionCache()
        window.setRowSelected("o/p", true, "harmonic")
        makeFloorRecords()
        const shape = window.selectedPointCount * 100000 + floorRecords.filter(r => r.spectrumPoints.length > 1).length
        floorRecords = []
        return shape
    }

    function makeFloorRecords() {
        const rows = adapter.selectPointResults(pointNode, "T2", 5000)
        const records = []
        for (let i = 0; i < rows.length; ++i)
            records.push(results.normalize(rows[i], "Results", true, false))
        floorRecords = records
    }

    function dropFloorRecords() {
        floorRecords = []
        gc()
    }

    function forgetMarkers() {
        analysis.analysisByRecord = Object.create(null)
    }

    function startRun() {
        window.startMarkerApplication()
        return window.applyInProgress
    }

    function running() {
        return window.applyInProgress
    }

    // From the start until the point read is answered.
    function pointReadOutstanding() {
        return window.applyInProgress && (window.applyStatistics.processedPoints === 0
                                          || window.pendingPointRequestId !== null)
    }

    function recordsTaken() {
        return window.pendingRecords.length
    }

    function prepareRun() {
        forgetMarkers()
    }

    function cancelRun() {
        window.cancelMarkerOperation()
    }

    function applied() {
        return window.applyStatistics.applied
    }

    function floor() {
        forgetMarkers()
        analysis.beginMarkerBatch()
        let added = 0
        for (let i = 0; i < floorRecords.length; ++i)
            added += analysis.applySingleHarmonicMarkerToRecordMaximum(floorRecords[i]).applied
        analysis.commitMarkerBatch()
        return added
    }
}
)";

// The gaps of the GUI thread's event loop: a 1 ms precise timer, the time
// between two of its shots; start() starts the clock of the first gap.
struct GapProbe
{
    QTimer timer;
    QElapsedTimer since;
    qint64 largestNs = 0;
    int shots = 0;

    GapProbe()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            largestNs = std::max(largestNs, since.nsecsElapsed());
            since.restart();
            ++shots;
        });
    }

    void start()
    {
        largestNs = 0;
        since.start();
        timer.start();
    }

    // The largest gap between shots so far, the open one left out.
    double largestMs() const { return double(largestNs) / 1e6; }
};

struct Bench
{
    GapProbe probe;
    ResultProject project;
    QmlBenchHost host{benchQml, "BulkMarkers.qml"};

    Bench()
    {
        QObject* root = host.root.get();
        root->setProperty("bridge", QVariant::fromValue<QObject*>(project.bridge.get()));
        root->setProperty("objectNode", QVariant::fromValue<QObject*>(project.objectNode()));
        root->setProperty("pointNode", QVariant::fromValue<QObject*>(project.pointNode()));
        const int shape = host.call("setUp").toInt();
        if (shape != 100000 + resultRows)
            qFatal("bench component: shape %d, one ticked point with 5000 spectra expected", shape);
    }

    bool flag(const char* method) { return host.call(method).toBool(); }

    double largestGapMs() const { return probe.largestMs(); }

    // Runs the event loop for `ms` milliseconds.
    void spinFor(double ms)
    {
        QElapsedTimer clock;
        clock.start();
        spin([&] { return double(clock.nsecsElapsed()) / 1e6 < ms; });
    }

    // Runs the event loop while the condition holds.
    template <typename F>
    void spin(F&& condition)
    {
        while (condition())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Runs the event loop until the probe shoots once more: that shot's gap
    // spans the turn that ended the measured work.
    void closingShot()
    {
        const int before = probe.shots;
        spin([&] { return probe.shots == before; });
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

void BM_apply_floor(benchmark::State& state)
{
    Bench& b = bench();
    b.host.call("makeFloorRecords");
    g_floorNs["apply"] = timed(state, [&] {
        if (b.host.call("floor").toInt() != resultRows)
            qFatal("the floor added fewer markers than records");
        return 0;
    });
    b.host.call("dropFloorRecords");
}
BENCHMARK(BM_apply_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_apply_run(benchmark::State& state)
{
    Bench& b = bench();
    std::vector<double> gaps;
    const double ns = timed(state, [&] {
        b.host.call("prepareRun");
        b.probe.start();
        if (!b.flag("startRun"))
            qFatal("the run did not start");
        b.spin([&] { return b.flag("running"); });
        b.closingShot();
        if (b.host.call("applied").toInt() != resultRows)
            qFatal("the run added %d markers", b.host.call("applied").toInt());
        gaps.push_back(b.largestGapMs());
        return 0;
    });
    setRatio(state, "apply", ns);
    state.counters["records_per_second"] = double(resultRows) / (ns / 1e9);
    state.counters["largest_gap_ms"] = *std::max_element(gaps.cbegin(), gaps.cend());
    state.counters["median_gap_ms"] = medianOf(gaps);
}
// Five runs: each gives its largest gap.
BENCHMARK(BM_apply_run)->UseRealTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The largest probe gap over the point read: one iteration of five reads,
// whose time is their median.
void BM_point_read_outstanding(benchmark::State& state)
{
    Bench& b = bench();
    std::vector<double> gaps;
    std::vector<double> idleGaps;
    std::vector<double> reads;
    double deliveryGap = 0;
    double gapMs = 0;
    for (auto _ : state) {
        for (int read = 0; read < pointReads; ++read) {
            b.host.call("prepareRun");
            QElapsedTimer clock;
            clock.start();
            b.probe.start();
            if (!b.flag("startRun"))
                qFatal("the run did not start");
            b.spin([&] { return b.flag("pointReadOutstanding"); });
            // The probe has not fired since the answer was taken: this is the
            // largest gap while the read was outstanding.
            const double gap = b.largestGapMs();
            const double answeredMs = double(clock.nsecsElapsed()) / 1e6;
            // A few probe shots more: the gap that spans the answer's delivery.
            b.spin([&] { return double(clock.nsecsElapsed()) / 1e6 < answeredMs + 5; });
            const double outstandingMs = double(clock.nsecsElapsed()) / 1e6;
            deliveryGap = std::max(deliveryGap, b.largestGapMs());
            if (b.host.call("recordsTaken").toInt() != resultRows)
                qFatal("the point read did not deliver its rows");
            b.host.call("cancelRun");
            // The cancelled run's button transitions (100 ms) end first.
            b.spinFor(300);
            // The idle probe over the same time: the floor of this read.
            b.probe.start();
            b.spinFor(outstandingMs);
            idleGaps.push_back(b.largestGapMs());
            gaps.push_back(gap);
            reads.push_back(answeredMs);
        }
        gapMs = medianOf(gaps);
        state.SetIterationTime(gapMs / 1e3);
    }
    const double idleMs = medianOf(idleGaps);
    state.counters["median_gap_ms"] = gapMs;
    state.counters["max_gap_ms"] = *std::max_element(gaps.cbegin(), gaps.cend());
    state.counters["median_idle_gap_ms"] = idleMs;
    state.counters["max_idle_gap_ms"] = *std::max_element(idleGaps.cbegin(), idleGaps.cend());
    state.counters["delivery_gap_ms"] = deliveryGap;
    state.counters["read_ms"] = medianOf(reads);
    if (idleMs > 0)
        state.counters["ratio_to_floor"] = gapMs / idleMs;
}
// A few reads: the manual time is a gap of milliseconds, while a read and its
// idle twin take far longer.
BENCHMARK(BM_point_read_outstanding)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
