// The analysis controller in a QML engine: filterSpectrumPoints over 500 000
// points of a record's frequency band, and requestSignalRange answered from a
// full cache of 8 signal previews of 2048 points, each next to its floor, a
// bare JavaScript loop over the same points in the same engine. The memory
// that comparison sessions keep after 1000 record switches with 8 comparison
// spectra of 8192 points each is reported only: sessions are not capped.
//
// The spectrum chart in the same engine: visiblePointIndices over 1 000 000
// sorted and unsorted points with a budget of 1200, against a bare loop
// reading x and y of the same points (the vertices per pixel column of a
// 600-pixel plot are reported, at most 2); convertedPoints of 500 000 points
// into decibels, on a cold cache and on a hit, against a bare loop copying
// the points; rebuildCachedPath of a primary and 8 comparison spectra of
// 100 000 points, then 128 of 10 000 points (a new cached window every call),
// against the same number of bare SpectrumPathCache.prepare calls over the
// same lists and windows; the same packed (each list a producer's packed
// series, 128 of 100 000 points), against bare prepare calls over the same
// packed lists; and 8 packed comparisons of 10^6 points, the re-preparation
// at a cached edge of the navigation frames (bench_vovezero_chart_frames),
// against the bare work over the same packed lists: the viewed index range
// of each found by binary search, then one pass over its points folding the
// lowest and highest finite y of each of the budget's columns, written in
// plot coordinates (ratio_to_prepare: against the prepare calls).
//
// The frames of the chart's navigation are bench_vovezero_chart_frames.
//
// The markers in the same engine: nearestSpectrumPeak over 9 visible spectra
// of 100 000 points with a warm point cache, against a bare loop looking for
// the nearest local maximum in the same points; applyMarkerToRecords of one
// harmonic marker over 5000 records, against a bare loop building the same
// new entries in a copy of the same map.
//
// The chart cursor in the same engine: a cursor placement (updateCursor) over
// a primary and 8 comparison spectra of 100 000 points each, against one
// inline binary search per series for the same X; and convertedComparisonSpectra
// of 128 spectra of 2000 points into decibels on a cache hit and on a miss
// (new objects each call), against a bare loop copying the same spectra.
//
// Marker persistence in the same engine: publishProjectMarkers of a map of
// 10 000 record keys with one changed entry into a counting store, against a
// bare loop comparing the same map's entries with the published ones; and
// saveCurrentMarkers of 50 harmonic markers, against a bare loop copying the
// fields of the same 50 model rows.
//
// The harmonic marker layer in the same engine: rebuild plus the drawing
// records of 50 markers with 10 orders and 2 modulations each (2500 lines),
// against a bare loop building the same line list and records from plain
// copies of the rows; and a hover hit test over those lines, against a bare
// binary search over their sorted pixel positions.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include "series_scan.h"
#include "vovezero/charts/chart_types.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include <unistd.h>

// Static QML plugins have to be named in the executable. Without this the linker can drop them,
// and the `import Kvrd.Vovezero` lines in the scripts below would find no module. The macro
// defines symbols, so it stays at file scope, outside the anonymous namespace.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// At a step of 0.01 the points run from 0 to 4999.99. The band 10 to 4000 that makeSpectrum sets
// then holds indices 1000 to 400000, that is 399001 points or about four fifths of the list, so
// both the keeping and the rejecting branch of a filter get work.
constexpr int spectrumCount = 500000;

// Written by the floor benchmark and read by the benchmark registered after it. Readers test it
// for being above zero before dividing, so a run filtered down to the measured benchmark reports
// its time without a ratio.
FloorTime g_filterFloorNs;
FloorTime g_rangeFloorNs;

// Script for the controller benchmarks. filterFloor repeats the limits 10 and 4000 of
// makeSpectrum's record as literals, so both must change together. In fillCache the raw ranges
// start at i * 100 s and last 2.048 s at 1000 Hz. requestCachedRange flips window between 1 and 2
// and asks for 100.1 to 101.9 s or 200.1 to 201.9 s. Both lie inside a stored range, and two calls
// in a row never ask for the same one.
constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property AnalysisController controller: AnalysisController {}
    property var spectrum: []
    property int window: 0

    function makeSpectrum(count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i * 0.01, y: Math.abs(Math.sin(i)) })
        spectrum = points
        controller.setRecord({ key: "bench", spectrumMinimumFrequency: 10, spectrumMaximumFrequency: 4000 })
        return points.length
    }

    function filterSpectrum() {
        return controller.filterSpectrumPoints(spectrum).length
    }

    property var packedSpectrum: []
    function filterPackedSpectrum() {
        return controller.filterSpectrumPoints(packedSpectrum).length
    }

    function filterFloor() {
        const points = spectrum
        const kept = []
        for (let i = 0; i < points.length; ++i) {
            const x = Number(points[i].x)
            if (isFinite(x) && x >= 10 && x <= 4000)
                kept.push(points[i])
        }
        return kept.length
    }

    function signal(count, start) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: (start + i) / 1000, y: Math.sin(i) })
        return points
    }

    // Eight previews of 2048 points: the whole signal, then seven ranges of
    // 2048 raw samples each.
    function fillCache() {
        controller.setRecord({ key: "signal" })
        controller.applySignalPreview(signal(2048, 0), { startSample: 0, sampleCount: 1000000,
                                                        totalSamples: 1000000, sampleRate: 1000, mode: "minmax" })
        for (let i = 1; i < 8; ++i)
            controller.applySignalPreview(signal(2048, i * 100000), {
                startSample: i * 100000, sampleCount: 2048, totalSamples: 1000000, sampleRate: 1000, mode: "raw" })
        return controller.signalRangeCache.length
    }

    // Alternates between two cached ranges, so each call shows another one.
    function requestCachedRange() {
        window = window === 1 ? 2 : 1
        const start = window * 100
        controller.requestSignalRange(start + 0.1, start + 1.9, 2048)
        return controller.signalPoints.length
    }

    function rangeFloor() {
        const entries = controller.signalRangeCache
        let sum = 0
        for (let e = 0; e < entries.length; ++e) {
            const points = entries[e].points
            for (let i = 0; i < points.length; ++i)
                sum += points[i].x
        }
        return sum
    }

    // Record switches, each leaving 8 comparison spectra of 8192 points in
    // its session. The 8 point lists are shared by all records (fresh lists
    // would add 8 x 8192 points per record, about 2.5 GB in all), so the
    // growth is what the sessions themselves keep: spectrum objects, lists
    // and keys.
    function switchRecords(count) {
        const lists = []
        for (let c = 0; c < 8; ++c) {
            const points = []
            for (let i = 0; i < 8192; ++i)
                points.push({ x: i, y: c })
            lists.push(points)
        }
        for (let r = 0; r < count; ++r) {
            controller.setRecord({ key: "record" + r, spectrumPoints: [] })
            const records = []
            for (let c = 0; c < 8; ++c)
                records.push({ key: "record" + r + "-c" + c, spectrumPoints: lists[c] })
            controller.appendEmbeddedComparisonRecords(records)
        }
        controller.setRecord(null)
        return Object.keys(controller.comparisonSessions).length
    }
}
)";

// Each benchmark builds its own host before the timed part, so the loading of the script stays out
// of the measurement and no controller state, such as a filled range cache, leaks from one
// benchmark into the next.
struct Bench : QmlBenchHost
{
    Bench() : QmlBenchHost(benchQml, "Analysis.qml") {}
};

// With x at i * 0.01 the sorted list ends just below 10000, while the scripts ask for the view 0
// to 1e9. No sorted point is therefore cut off by the window, and the whole million takes part in
// the decimation.
constexpr int decimatedCount = 1000000;
// Two vertices for each of the 600 pixel columns: 1200 / 600 = 2. A result that fills the budget
// is thus reported as 2 in vertices_per_column_600px.
constexpr int decimationBudget = 1200;
constexpr int convertedCount = 500000;

// One script floor serves both the sorted and the unsorted decimation. It reads x and y of the
// sorted list, which has as many points as the unsorted one.
FloorTime g_decimationFloorNs;
FloorTime g_copyFloorNs;

// Script for the decimation, conversion and path benchmarks, with one chart in decibels for
// conversion and another bound to an AnalysisController for paths. The cold calls clear the cache
// entries and set pointCount to 0 together, so the two stay in step. nextCachedWindow flips the
// view between 1000 to 2000 and 1001 to 2001. prepareFloor widens it by 750, three quarters of the
// view, on each side. That margin is written out here and must match what rebuildCachedPath
// prepares, or the ratio compares different windows.
constexpr char chartQml[] = R"(
import QtQuick
import Kvrd.Charts 1.0
import Kvrd.Vovezero
Item {
    property SpectrumChart chart: SpectrumChart {
        width: 698
        height: 400
        amplitudeScale: "decibel"
    }
    property AnalysisController analysis: AnalysisController {
        currentRecordKey: "primary"
    }
    property SpectrumChart cachedChart: SpectrumChart {
        width: 698
        height: 400
        analysisController: analysis
    }
    property var cachedSeries: []
    property int cachedStep: 0
    property var sortedPoints: []
    property var unsortedPoints: []
    property var spectrum: []
    property var packedSorted: []
    property var packedUnsorted: []
    property var packedSpectrum: []
    property var packedPrimary: []
    property var packedLists: []
    property var packedSets: []

    function makePoints(count) {
        const sorted = [], unsorted = []
        for (let i = 0; i < count; ++i) {
            sorted.push({ x: i * 0.01, y: Math.sin(i * 0.001) + 0.1 * Math.sin(i) })
            unsorted.push({ x: Math.cos(i * 0.0001) * i, y: Math.sin(i * 0.0001) * i })
        }
        sortedPoints = sorted
        unsortedPoints = unsorted
        return count
    }

    function makeSpectrum(count) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: i * 0.01, y: 1e-3 + Math.abs(Math.sin(i)) })
        spectrum = points
        return count
    }

    function decimateSorted(budget) {
        return chart.visiblePointIndices(sortedPoints, 0, 1e9, budget).length
    }
    function decimateUnsorted(budget) {
        return chart.visiblePointIndices(unsortedPoints, 0, 1e9, budget).length
    }
    function decimatePackedSorted(budget) {
        return chart.visiblePointIndices(packedSorted, 0, 1e9, budget).length
    }
    function decimatePackedUnsorted(budget) {
        return chart.visiblePointIndices(packedUnsorted, 0, 1e9, budget).length
    }
    function readFloor() {
        const points = sortedPoints
        let sum = 0
        for (let i = 0; i < points.length; ++i)
            sum += Number(points[i].x) + Number(points[i].y)
        return sum
    }

    function convertCold() {
        const cache = chart.amplitudeConversionCache
        cache.entries.clear()
        cache.pointCount = 0
        return chart.convertedPoints(spectrum, false, 1).length
    }
    function convertCached() {
        return chart.convertedPoints(spectrum, false, 1).length
    }
    function convertPackedCold() {
        const cache = chart.amplitudeConversionCache
        cache.entries.clear()
        cache.pointCount = 0
        return chart.convertedPoints(packedSpectrum, false, 1).length
    }
    function convertPackedCached() {
        return chart.convertedPoints(packedSpectrum, false, 1).length
    }
    // The C++ conversion alone, as convertedPoints calls it on a miss.
    function convertPackedBare() {
        return SeriesTools.convertedPoints(packedSpectrum, true, 1, chart.decibelFloor).length
    }
    // The same spectra packed, each comparison a list of its own.
    function makePackedCachedSpectra(count) {
        const spectra = []
        for (let c = 0; c < count; ++c)
            spectra.push({ key: "c" + c, points: packedLists[c], visible: true, color: "#336699" })
        cachedChart.points = packedPrimary
        analysis.comparisonSpectra = spectra
        cachedSeries = [packedPrimary].concat(spectra.map(spectrum => spectrum.points))
        return cachedSeries.length
    }
    // A primary and `count` comparison spectra; the comparison lists are
    // distinct arrays over shared point objects, which keeps memory down
    // while every list is read and prepared on its own.
    function makeCachedSpectra(count, points) {
        const step = 0.1 * 100000 / points, phase = 0.01 * 100000 / points
        const primary = []
        for (let i = 0; i < points; ++i)
            primary.push({ x: i * step, y: 1 + Math.abs(Math.sin(i * phase)) })
        const shared = []
        for (let i = 0; i < points; ++i)
            shared.push({ x: i * step, y: 0.5 + Math.abs(Math.cos(i * phase)) })
        const spectra = []
        for (let c = 0; c < count; ++c)
            spectra.push({ key: "c" + c, points: shared.slice(), visible: true, color: "#336699" })
        cachedChart.points = primary
        analysis.comparisonSpectra = spectra
        cachedSeries = [primary].concat(spectra.map(spectrum => spectrum.points))
        return cachedSeries.length
    }

    // Alternates between two windows, so each call prepares anew.
    function nextCachedWindow() {
        cachedStep = 1 - cachedStep
        cachedChart.minimumX = 1000 + cachedStep
        cachedChart.maximumX = 2000 + cachedStep
    }

    function rebuildCached() {
        nextCachedWindow()
        cachedChart.rebuildCachedPath()
        return cachedChart.comparisonLineModel.count
    }

    function prepareFloor() {
        nextCachedWindow()
        const lo = 1000 + cachedStep - 750, hi = 2000 + cachedStep + 750
        const rect = Qt.rect(lo, cachedChart.fullMinimumY, hi - lo, cachedChart.fullMaximumY - cachedChart.fullMinimumY)
        const budget = cachedChart.maximumRenderedPoints
        let count = 0
        for (let i = 0; i < cachedSeries.length; ++i)
            count += cachedChart.nativePathCache.prepare(cachedSeries[i], rect, budget, false).count
        return count
    }

    // What prepareFloor hands the path cache besides the lists: the y range
    // and the point budget (its windows are 250 to 2750 and 251 to 2751).
    function cachedView() {
        return { y: cachedChart.fullMinimumY, height: cachedChart.fullMaximumY - cachedChart.fullMinimumY,
                 budget: cachedChart.maximumRenderedPoints }
    }

    function copyFloor() {
        const points = spectrum
        const copied = []
        for (let i = 0; i < points.length; ++i)
            copied.push({ x: points[i].x, y: points[i].y })
        return copied.length
    }
}
)";

struct ChartBench : QmlBenchHost
{
    ChartBench() : QmlBenchHost(chartQml, "Chart.qml") {}
};

// One primary list and eight comparisons. makeSpectra answers the number of visible series, and
// the measured benchmark compares that number with this constant.
constexpr int peakSeriesCount = 9;
constexpr int peakPointCount = 100000;
// Each record starts with harmonics at 10 and 20 and a range of 0 to 500. The new marker at 50 is
// thus neither a duplicate nor out of range for the floor's own tests, and all 5000 records are
// expected to take it.
constexpr int bulkRecordCount = 5000;

FloorTime g_peakFloorNs;
FloorTime g_bulkFloorNs;

// Script for the marker benchmarks. target steps through 5 to 1001, so repeated calls do not ask
// for the same place. makeSpectra ends with one search, which leaves the point cache warm before
// anything is timed. applyToRecords puts initialStates back first, as otherwise the second call
// would meet the marker that the first one added. bulkFloor works on a fresh map and replaces
// whole entries, so initialStates stays unchanged for the next call.
constexpr char markersQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property BandMarkersModel bands: BandMarkersModel {}
    property HarmonicMarkersModel harmonics: HarmonicMarkersModel {}
    property AnalysisController controller: AnalysisController {
        bandModel: root.bands
        harmonicModel: root.harmonics
    }
    property MarkerCalculationService service: MarkerCalculationService {
        analysis: root.controller
    }
    // The persistence members that bulk application uses, over a plain map.
    property QtObject persistence: QtObject {
        property var states: Object.create(null)
        function recordKey(record) { return "key\u001f" + record.key }
        function copyMarkerArray(source) { return source.map(entry => Object.assign({}, entry)) }
        function markerWorkingStates() {
            const copy = Object.create(null)
            for (const key of Object.keys(states))
                copy[key] = states[key]
            return copy
        }
        function publishMarkerStates(newStates, currentRecordUpdated) { states = newStates }
        function saveCurrentMarkers() {}
    }
    property MarkerEditingController editor: MarkerEditingController {
        analysis: root.controller
        calculation: root.service
        persistence: root.persistence
    }
    property var spectra: []
    property var records: []
    property var initialStates: Object.create(null)
    property int turn: 0

    function makeSpectra(seriesCount, pointCount) {
        const lists = []
        for (let s = 0; s < seriesCount; ++s) {
            const points = []
            for (let i = 0; i < pointCount; ++i)
                points.push({ x: i * 0.01, y: 1e-3 + Math.abs(Math.sin(i * 0.37 + s)) * (1 + Math.sin(i * 0.0001)) })
            lists.push(points)
        }
        spectra = lists
        controller.setRecord({ key: "bench", spectrumPoints: lists[0] })
        const comparisons = []
        for (let s = 1; s < seriesCount; ++s)
            comparisons.push({ key: "comparison" + s, label: "C" + s, points: lists[s], color: "#00aa00" })
        controller.comparisonSpectra = comparisons
        // Warms the point cache: metadata and peaks of every list.
        service.nearestSpectrumPeak(10, 0, false)
        return controller.visibleSpectrumSeries().length
    }

    function target() {
        turn = (turn + 1) % 997
        return 5 + turn
    }

    function nearestPeak() {
        return service.nearestSpectrumPeak(target(), 0, false)
    }

    function peakFloor() {
        const t = target()
        const window = 3 * 0.01
        let best = NaN
        let bestDistance = Infinity
        for (const points of spectra) {
            for (let i = 1; i < points.length - 1; ++i) {
                const a = Math.abs(points[i].y)
                if (a < Math.abs(points[i - 1].y) || a < Math.abs(points[i + 1].y))
                    continue
                const distance = Math.abs(points[i].x - t)
                if (distance <= window && distance < bestDistance) {
                    bestDistance = distance
                    best = points[i].x
                }
            }
        }
        return best
    }

    function makeRecords(count) {
        const points = []
        for (let i = 0; i < 64; ++i)
            points.push({ x: i * 8, y: 1 })
        const list = []
        const states = Object.create(null)
        for (let r = 0; r < count; ++r) {
            list.push({ key: "record" + r, spectrumPoints: points, spectrumMinimumFrequency: 0,
                        spectrumMaximumFrequency: 500 })
            states["key\u001frecord" + r] = { tools: { base: true }, bands: [],
                                             harmonics: [{ frequency: 10, harmonicCount: 1 },
                                                         { frequency: 20, harmonicCount: 1 }] }
        }
        records = list
        initialStates = states
        return list.length
    }

    function applyToRecords() {
        persistence.states = initialStates
        return editor.applyMarkerToRecords(records, "harmonic", 50, NaN, 3).applied
    }

    function bulkFloor() {
        const states = Object.create(null)
        for (const key of Object.keys(initialStates))
            states[key] = initialStates[key]
        let applied = 0
        for (const record of records) {
            const key = "key\u001f" + record.key
            const old = states[key]
            const harmonics = old.harmonics.map(entry => Object.assign({}, entry))
            let duplicate = false
            for (const entry of harmonics)
                duplicate = duplicate || Math.abs(entry.frequency - 50) <= 5e-5
            if (duplicate || 50 < record.spectrumMinimumFrequency || 50 > record.spectrumMaximumFrequency)
                continue
            harmonics.push({ markerUuid: Qt.md5(key + applied), itemId: harmonics.length + 1,
                             markerName: "H" + (harmonics.length + 1), markerNameCustomized: false, frequency: 50,
                             harmonicCount: 3, lineWidth: 1, colorValue: "#6F42C1", snapToMaximum: false,
                             labelVisible: true, markerVisible: true, modulations: [] })
            states[key] = { tools: Object.assign({}, old.tools), bands: old.bands.slice(), harmonics: harmonics }
            ++applied
        }
        return applied
    }
}
)";

struct MarkerBench : QmlBenchHost
{
    MarkerBench() : QmlBenchHost(markersQml, "Markers.qml") {}
};

// Resident memory of the process in bytes.
double residentBytes()
{
    // Linux only: the fields of this file are page counts, and the second one is the resident set.
    // Where the file cannot be opened the function answers 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // Index 1 is the resident page count, so the list must hold at least two fields. With pages of
    // 4096 bytes, 25000 pages give 102400000 bytes. The result is a double, which also lets the
    // caller subtract two readings without unsigned wrap-around when memory shrinks.
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Stores its time for BM_filter_spectrum_points. Google Benchmark runs benchmarks in the order
// they were registered, which here is from top to bottom, so each floor has to stand above the
// benchmark that divides by it.
void BM_filter_floor(benchmark::State& state)
{
    Bench b;
    b.call("makeSpectrum", spectrumCount);
    // The result is the time of one call in nanoseconds. Divided by 500000 it gives the cost per
    // point, so 50 ms a call would show as 100 ns per point.
    const double filterFloorNsValue = timed(state, [&] { return b.call("filterFloor"); });
    g_filterFloorNs = filterFloorNsValue;
    state.counters["ns_per_point"] = filterFloorNsValue / spectrumCount;
}
// UseRealTime makes the wall clock decide the iteration count and the reported rate instead of the
// CPU time of the main thread. Work done on another thread would therefore still count.
BENCHMARK(BM_filter_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_filter_spectrum_points(benchmark::State& state)
{
    Bench b;
    b.call("makeSpectrum", spectrumCount);
    const double ns = timed(state, [&] { return b.call("filterSpectrum"); });
    state.counters["ns_per_point"] = ns / spectrumCount;
    // The ratio is left out when no floor was recorded, which avoids a division by zero when only
    // this benchmark is selected on the command line.
    if (g_filterFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_filterFloorNs;
}
BENCHMARK(BM_filter_spectrum_points)->UseRealTime()->Unit(benchmark::kMillisecond);

// The packed twin of the script's makeSpectrum, with the same step of 0.01 and the same |sin(i)|.
// The formulas must stay equal, because the packed benchmark compares how many points both forms
// keep.
QList<QPointF> filterSpectrum()
{
    return packedSeries(
        spectrumCount, [](int i) { return i * 0.01; }, [](int i) { return std::abs(std::sin(double(i))); });
}

// The packed road's floor: one pass over the same packed list keeping the
// points of the band, as the script floor does over the array.
void BM_filter_floor_packed(benchmark::State& state)
{
    const QList<QPointF> points = filterSpectrum();
    // The floor is stored under a name that setRatio is given again further down. Both strings
    // have to match to the letter, since nothing else links this floor with its reader.
    g_floorNs["filter packed"] = timed(state, [&points] {
        // No reserve here, so the list grows as points are kept, just as the script floor's array
        // grows by push.
        QList<QPointF> kept;
        for (const QPointF& p : points) {
            if (std::isfinite(p.x()) && p.x() >= 10 && p.x() <= 4000)
                kept.append(p);
        }
        // Returning the size gives the timed callable a result that depends on the loop, as the
        // script floors do with their length.
        return kept.size();
    });
}
BENCHMARK(BM_filter_floor_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same spectrum packed, as the preview road hands it over.
void BM_filter_spectrum_points_packed(benchmark::State& state)
{
    Bench b;
    // Needed although the timed call reads only the packed list: makeSpectrum also sets the record
    // whose frequency limits the controller filters by, and it fills the script array that the
    // check below runs over.
    b.call("makeSpectrum", spectrumCount);
    publishPacked(b.root.get(), "packedSpectrum", filterSpectrum());
    // Both roads run once, untimed, and must keep the same number of points before a time is
    // reported. SkipWithError marks the run as failed but does not return from the function, so
    // the lines below it still execute.
    if (b.call("filterPackedSpectrum").toInt() != b.call("filterSpectrum").toInt())
        state.SkipWithError("the packed road keeps other points");
    const double ns = timed(state, [&] { return b.call("filterPackedSpectrum"); });
    state.counters["ns_per_point"] = ns / spectrumCount;
    setRatio(state, "filter packed", ns);
}
BENCHMARK(BM_filter_spectrum_points_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_cached_range_floor(benchmark::State& state)
{
    Bench b;
    b.call("fillCache");
    // rangeFloor reads x of all cached points. With the full cache that is 8 * 2048 = 16384 reads
    // per call.
    g_rangeFloorNs = timed(state, [&] { return b.call("rangeFloor"); });
}
BENCHMARK(BM_cached_range_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_request_signal_range_cached(benchmark::State& state)
{
    Bench b;
    // Fills the cache once before timing. The timed calls then alternate between its second and
    // third range, the raw ones that start at 100 s and 200 s.
    b.call("fillCache");
    // The answer is the length of controller.signalPoints after the request, so each timed call
    // includes reading back the points that are shown.
    const double ns = timed(state, [&] { return b.call("requestCachedRange"); });
    if (g_rangeFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_rangeFloorNs;
}
BENCHMARK(BM_request_signal_range_cached)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Report only: the growth of resident memory over 1000 switches.
void BM_session_memory(benchmark::State& state)
{
    // Runs the benchmark loop directly, because the result is a difference of memory readings and
    // not a time per call. The host is built inside the loop, so an iteration starts with an
    // engine that holds no sessions.
    for (auto _ : state) {
        Bench b;
        // Collecting first takes the garbage left by loading the script out of the starting value.
        // Otherwise its later release would hide part of the growth.
        b.engine.collectGarbage();
        const double before = residentBytes();
        benchmark::DoNotOptimize(b.call("switchRecords", 1000));
        // The second collection drops the temporary record and comparison arrays of switchRecords.
        // What remains is what the controller still refers to, as the host is alive until after
        // the reading below.
        b.engine.collectGarbage();
        // Assigned and not added up, so the counter holds the growth of one iteration. The divisor
        // turns bytes into units of 1024 * 1024: 104857600 bytes show as 100.
        state.counters["rss_growth_mb"] = (residentBytes() - before) / (1024.0 * 1024.0);
    }
}
// Fixed at one iteration. In a later one the process could reuse pages freed by the host before
// it, and the growth of resident memory would come out too small.
BENCHMARK(BM_session_memory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_read_points_floor(benchmark::State& state)
{
    ChartBench b;
    b.call("makePoints", decimatedCount);
    // readFloor adds up x and y, so both coordinates of each point are fetched from the script
    // objects, which is the least a decimation over all points has to read.
    const double decimationFloorNsValue = timed(state, [&] { return b.call("readFloor"); });
    g_decimationFloorNs = decimationFloorNsValue;
    state.counters["ns_per_point"] = decimationFloorNsValue / decimatedCount;
}
BENCHMARK(BM_read_points_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Shared body of the two script decimations. The method name picks the list, while the budget, the
// point count and the floor are the same for both, so their ratios can be compared with each
// other.
void decimation(benchmark::State& state, const char* method)
{
    ChartBench b;
    b.call("makePoints", decimatedCount);
    // Kept outside the lambda so that the count of the last call is still there after timing.
    // Input and budget do not change between calls, so one count stands for all of them.
    int vertices = 0;
    const double ns = timed(state, [&] {
        vertices = b.call(method, decimationBudget).toInt();
        return vertices;
    });
    // Example: 1200 returned indices give 2.0 and 900 give 1.5. The divisor is the 600-pixel plot
    // that the budget of 1200 was chosen for.
    state.counters["vertices_per_column_600px"] = double(vertices) / 600.0;
    if (g_decimationFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_decimationFloorNs;
}

void BM_visible_point_indices_sorted(benchmark::State& state)
{
    decimation(state, "decimateSorted");
}
BENCHMARK(BM_visible_point_indices_sorted)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_visible_point_indices_unsorted(benchmark::State& state)
{
    decimation(state, "decimateUnsorted");
}
BENCHMARK(BM_visible_point_indices_unsorted)->UseRealTime()->Unit(benchmark::kMillisecond);

// Same formulas as the sorted half of the script's makePoints, so the packed and the script
// decimation see the same curve: a slow sine with a tenth of a fast one on top, which gives
// neighbouring points different heights.
QList<QPointF> sortedSeries(int n)
{
    return packedSeries(
        n, [](int i) { return i * 0.01; },
        [](int i) { return std::sin(i * 0.001) + 0.1 * std::sin(double(i)); });
}

// Here x rises only to about 5611 near i = 8600, then falls back and swings with growing width,
// turning negative where the cosine does. A search that relies on ascending x cannot be used on
// this list, which is what sets this case apart from sortedSeries.
QList<QPointF> unsortedSeries(int n)
{
    return packedSeries(
        n, [](int i) { return std::cos(i * 0.0001) * i; }, [](int i) { return std::sin(i * 0.0001) * i; });
}

// The packed roads' floor: one pass reading x and y of every point of the
// same packed list, as the script floor reads the array.
void BM_read_points_floor_packed(benchmark::State& state)
{
    const QList<QPointF> points = sortedSeries(decimatedCount);
    // This single floor is the divisor for the sorted and the unsorted packed decimation, as the
    // script floor is for the two script ones.
    g_floorNs["read packed"] = timed(state, [&points] {
        double sum = 0;
        for (const QPointF& p : points)
            sum += p.x() + p.y();
        return sum;
    });
}
BENCHMARK(BM_read_points_floor_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// Publishes both packed lists whichever method is timed, so the two benchmarks start from the same
// amount of memory. makePoints is not called, so the script arrays stay empty and only the packed
// form is measured.
void packedDecimation(benchmark::State& state, const char* method)
{
    ChartBench b;
    publishPacked(b.root.get(), "packedSorted", sortedSeries(decimatedCount));
    publishPacked(b.root.get(), "packedUnsorted", unsortedSeries(decimatedCount));
    int vertices = 0;
    const double ns = timed(state, [&] {
        vertices = b.call(method, decimationBudget).toInt();
        return vertices;
    });
    state.counters["vertices_per_column_600px"] = double(vertices) / 600.0;
    setRatio(state, "read packed", ns);
}

void BM_visible_point_indices_sorted_packed(benchmark::State& state)
{
    packedDecimation(state, "decimatePackedSorted");
}
BENCHMARK(BM_visible_point_indices_sorted_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_visible_point_indices_unsorted_packed(benchmark::State& state)
{
    packedDecimation(state, "decimatePackedUnsorted");
}
BENCHMARK(BM_visible_point_indices_unsorted_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// Copies into new script objects, because a conversion has to produce a new point for each input
// point as well. The time therefore contains the allocations and not just the reads.
void BM_copy_points_floor(benchmark::State& state)
{
    ChartBench b;
    b.call("makeSpectrum", convertedCount);
    const double copyFloorNsValue = timed(state, [&] { return b.call("copyFloor"); });
    g_copyFloorNs = copyFloorNsValue;
    state.counters["ns_per_point"] = copyFloorNsValue / convertedCount;
}
BENCHMARK(BM_copy_points_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Shared body of the cold and the cached script conversion. For convertCold the emptying of the
// cache is part of the timed call, since it has to happen again before each conversion.
void conversion(benchmark::State& state, const char* method)
{
    ChartBench b;
    b.call("makeSpectrum", convertedCount);
    // The cache holds the converted list from here on; a cold call empties it first.
    b.call("convertCached");
    // Each call answers the length of the converted list, so a cached call still has to find its
    // entry and hand the list back.
    const double ns = timed(state, [&] { return b.call(method); });
    state.counters["ns_per_point"] = ns / convertedCount;
    if (g_copyFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_copyFloorNs;
}

void BM_converted_points_first_call(benchmark::State& state)
{
    conversion(state, "convertCold");
}
BENCHMARK(BM_converted_points_first_call)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_converted_points_cache_hit(benchmark::State& state)
{
    conversion(state, "convertCached");
}
BENCHMARK(BM_converted_points_cache_hit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The packed twin of the chart script's makeSpectrum. The added 1e-3 keeps the logarithm finite:
// at i = 0 the sine is 0, so y is 0.001 and its level 20 * log10(0.001) = -60 dB, where a bare 0
// would give minus infinity.
QList<QPointF> convertedSpectrum()
{
    return packedSeries(
        convertedCount, [](int i) { return i * 0.01; },
        [](int i) { return 1e-3 + std::abs(std::sin(double(i))); });
}

// The packed roads' floor: one pass copying every point of the same packed
// list into a new one, as the script floor copies the array.
void BM_copy_points_floor_packed(benchmark::State& state)
{
    const QList<QPointF> points = convertedSpectrum();
    g_floorNs["copy packed"] = timed(state, [&points] {
        QList<QPointF> copied;
        // Reserved up front because the size is known. The floor then holds one allocation and the
        // copying itself, without the repeated growth that would make it slower than the least
        // possible work.
        copied.reserve(points.size());
        for (const QPointF& p : points)
            copied.append(QPointF(p.x(), p.y()));
        return copied.size();
    });
}
BENCHMARK(BM_copy_points_floor_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// The logarithms of the packed conversion, bare: one pass over the same
// packed list writing 20 log10(y) of each point into a new list.
void BM_log_floor_packed(benchmark::State& state)
{
    const QList<QPointF> points = convertedSpectrum();
    // Differs from the copy floor only in the log10 per point. The gap between both floors is thus
    // the price of the logarithms, which no conversion into decibels can avoid.
    const double ns = timed(state, [&points] {
        QList<QPointF> converted;
        converted.reserve(points.size());
        for (const QPointF& p : points)
            converted.append(QPointF(p.x(), 20 * std::log10(p.y())));
        return converted.size();
    });
    // Kept under its own name next to "copy packed", so that a packed conversion can be set
    // against both floors.
    g_floorNs["log packed"] = ns;
    state.counters["ns_per_point"] = ns / convertedCount;
}
BENCHMARK(BM_log_floor_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// SeriesScan::converted alone, the C++ pass SeriesTools.convertedPoints
// makes, over the same packed list.
void BM_series_scan_converted(benchmark::State& state)
{
    const QList<QPointF> points = convertedSpectrum();
    // The arguments follow the same order as in the script's convertPackedBare, with -200 in the
    // place of chart.decibelFloor. The lowest value of this series comes to -60 dB and stays well
    // above it.
    const double ns = timed(state, [&points] { return SeriesScan::converted(points, true, 1, -200).size(); });
    state.counters["ns_per_point"] = ns / convertedCount;
    setRatio(state, "log packed", ns);
}
BENCHMARK(BM_series_scan_converted)->UseRealTime()->Unit(benchmark::kMillisecond);

// ratio_to_floor against the copy, ratio_to_log against the logarithms.
void packedConversion(benchmark::State& state, const char* method)
{
    ChartBench b;
    publishPacked(b.root.get(), "packedSpectrum", convertedSpectrum());
    // Puts the converted list into the cache before timing, so convertPackedCached starts with a
    // hit. convertPackedCold clears the cache again in each call, and convertPackedBare passes it
    // by.
    b.call("convertPackedCached");
    const double ns = timed(state, [&] { return b.call(method); });
    state.counters["ns_per_point"] = ns / convertedCount;
    setRatio(state, "copy packed", ns);
    // The second ratio shows how far a conversion is from the logarithms alone. It is left out
    // when BM_log_floor_packed has not run.
    if (const double log = g_floorNs["log packed"]; log > 0)
        state.counters["ratio_to_log"] = ns / log;
}

void BM_converted_points_first_call_packed(benchmark::State& state)
{
    packedConversion(state, "convertPackedCold");
}
BENCHMARK(BM_converted_points_first_call_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// SeriesTools.convertedPoints alone, as the miss calls it.
void BM_converted_points_bare_packed(benchmark::State& state)
{
    packedConversion(state, "convertPackedBare");
}
BENCHMARK(BM_converted_points_bare_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_converted_points_cache_hit_packed(benchmark::State& state)
{
    packedConversion(state, "convertPackedCached");
}
BENCHMARK(BM_converted_points_cache_hit_packed)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_nearest_peak_floor(benchmark::State& state)
{
    MarkerBench b;
    b.call("makeSpectra", peakSeriesCount, peakPointCount);
    // For each list the floor visits all inner points and compares |y| with both neighbours, so a
    // call looks at 9 * 99998 points. It makes no use of any prepared peak list, while the
    // measured search starts with a warm cache.
    g_peakFloorNs = timed(state, [&] { return b.call("peakFloor"); });
}
BENCHMARK(BM_nearest_peak_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_nearest_spectrum_peak(benchmark::State& state)
{
    MarkerBench b;
    // All nine series must be visible, or the search would cover fewer lists than the floor does
    // and its ratio would look better than it is. The same call has already warmed the point
    // cache.
    if (b.call("makeSpectra", peakSeriesCount, peakPointCount).toInt() != peakSeriesCount)
        state.SkipWithError("not every spectrum is visible");
    const double ns = timed(state, [&] { return b.call("nearestPeak"); });
    if (g_peakFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_peakFloorNs;
}
BENCHMARK(BM_nearest_spectrum_peak)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_apply_marker_floor(benchmark::State& state)
{
    MarkerBench b;
    b.call("makeRecords", bulkRecordCount);
    const double bulkFloorNsValue = timed(state, [&] { return b.call("bulkFloor"); });
    // A call handles 5000 records, and the counter is in microseconds: 50 ms are 50000000 ns,
    // divided by 1000 and by 5000 gives 10 us per record.
    g_bulkFloorNs = bulkFloorNsValue;
    state.counters["us_per_record"] = bulkFloorNsValue / 1000.0 / bulkRecordCount;
}
BENCHMARK(BM_apply_marker_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_apply_marker_to_records(benchmark::State& state)
{
    MarkerBench b;
    b.call("makeRecords", bulkRecordCount);
    // Runs the whole operation once and requires that every record took the marker. If some were
    // refused, the measured call would do less work than the floor. The timed calls start from the
    // same states, because applyToRecords restores them first.
    if (b.call("applyToRecords").toInt() != bulkRecordCount)
        state.SkipWithError("not every record took the marker");
    const double ns = timed(state, [&] { return b.call("applyToRecords"); });
    state.counters["us_per_record"] = ns / 1000.0 / bulkRecordCount;
    if (g_bulkFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_bulkFloorNs;
}
BENCHMARK(BM_apply_marker_to_records)->UseRealTime()->Unit(benchmark::kMillisecond);

// One primary and eight comparisons. The number is checked twice before timing, first against the
// series the cursor considers and then against the readings it produces.
constexpr int cursorSeriesCount = 9;
// At a step of 0.01 the lists end at 999.99. The largest cursor target is 5 + 996 * 0.9 = 901.4,
// so each placement has points on both sides of it in all lists.
constexpr int cursorPointCount = 100000;
constexpr int convertedSpectrumCount = 128;

FloorTime g_cursorFloorNs;
FloorTime g_convertFloorNs;

// Script for the cursor and comparison benchmarks. place turns a frequency into a pixel for
// updateCursor, since that takes plot positions. target moves on by 0.9 per call, so successive
// placements differ. convertHit passes the same spectra objects again, while convertMiss first
// makes new objects with sliced point arrays and so includes that copying in its time.
// preparePackedSpectra leaves packedSet at 0 and converts set 0, so the first packed miss takes
// set 1.
constexpr char cursorQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    property AnalysisController analysis: AnalysisController { markerStore: null }
    property SpectrumChart chart: SpectrumChart {
        width: 698
        height: 400
        analysisController: root.analysis
    }
    property var lists: []
    property var spectra: []
    property int turn: 0

    function makeSeries(seriesCount, pointCount) {
        const made = []
        for (let s = 0; s < seriesCount; ++s) {
            const points = []
            for (let i = 0; i < pointCount; ++i)
                points.push({ x: i * 0.01, y: 1 + Math.abs(Math.sin(i * 0.37 + s)) })
            made.push(points)
        }
        lists = made
        analysis.setRecord({ key: "bench" })
        chart.points = made[0]
        const comparisons = []
        for (let s = 1; s < seriesCount; ++s)
            comparisons.push({ key: "c" + s, label: "C" + s, points: made[s], color: "#00aa00" })
        analysis.comparisonSpectra = comparisons
        return chart.cursorSeries().length
    }

    function target() {
        turn = (turn + 1) % 997
        return 5 + turn * 0.9
    }

    function place() {
        chart.updateCursor(chart.frequencyToPixel(target()), chart.plotTop + 10)
        return chart.cursorSeriesReadings.length
    }

    function placeFloor() {
        const x = target()
        let found = 0
        for (const points of lists) {
            let lo = 0, hi = points.length
            while (lo < hi) {
                const mid = (lo + hi) >> 1
                if (points[mid].x < x)
                    lo = mid + 1
                else
                    hi = mid
            }
            if (lo < points.length)
                ++found
        }
        return found
    }

    property var packedLists: []
    property var packedSets: []
    property int packedSet: 0

    // The same series as makeSeries, packed as a producer hands them over.
    function makePackedSeries(seriesCount) {
        analysis.setRecord({ key: "bench" })
        chart.points = packedLists[0]
        const comparisons = []
        for (let s = 1; s < seriesCount; ++s)
            comparisons.push({ key: "c" + s, label: "C" + s, points: packedLists[s], color: "#00aa00" })
        analysis.comparisonSpectra = comparisons
        return chart.cursorSeries().length
    }

    // Two sets of the same packed spectra, taken in turn, so that every call
    // converts lists that the caches no longer hold.
    function packedSpectra(set) {
        const lists = packedSets[set]
        const made = []
        for (let s = 0; s < lists.length; ++s)
            made.push({ key: "s" + s, points: lists[s], rmsValue: 2, exceedanceThreshold: 3 })
        return made
    }
    function preparePackedSpectra() {
        chart.amplitudeScale = "decibel"
        spectra = packedSpectra(0)
        return chart.convertedComparisonSpectra(spectra).length
    }
    function convertPackedMiss() {
        packedSet = 1 - packedSet
        spectra = packedSpectra(packedSet)
        return chart.convertedComparisonSpectra(spectra).length
    }
    function convertPackedHit() {
        return chart.convertedComparisonSpectra(spectra).length
    }

    function makeSpectra(count, pointCount) {
        const made = []
        for (let s = 0; s < count; ++s) {
            const points = []
            for (let i = 0; i < pointCount; ++i)
                points.push({ x: i, y: 1 + (i + s) % 5 })
            made.push({ key: "s" + s, points: points, rmsValue: 2, exceedanceThreshold: 3 })
        }
        spectra = made
        chart.amplitudeScale = "decibel"
        return chart.convertedComparisonSpectra(spectra).length
    }

    function convertHit() {
        return chart.convertedComparisonSpectra(spectra).length
    }

    function convertMiss() {
        spectra = spectra.map(entry => Object.assign({}, entry, { points: entry.points.slice() }))
        return chart.convertedComparisonSpectra(spectra).length
    }

    function convertFloor() {
        const result = []
        for (const entry of spectra) {
            const points = []
            for (const point of entry.points)
                points.push({ x: point.x, y: 20 * Math.log10(point.y) })
            result.push(Object.assign({}, entry, { points: points }))
        }
        return result.length
    }
}
)";

struct CursorBench : QmlBenchHost
{
    CursorBench() : QmlBenchHost(cursorQml, "Cursor.qml") {}
};

void BM_cursor_floor(benchmark::State& state)
{
    CursorBench b;
    b.call("makeSeries", cursorSeriesCount, cursorPointCount);
    // placeFloor does one binary search per list, about 17 steps for 100000 points, so a call
    // makes roughly 150 comparisons. That is why this group is reported in microseconds.
    g_cursorFloorNs = timed(state, [&] { return b.call("placeFloor"); });
}
BENCHMARK(BM_cursor_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Same formulas as the script's makeSeries. The index c shifts the phase of the sine, so the lists
// have the same x values but different heights, and a reading taken from the wrong series would
// differ.
QList<QList<QPointF>> cursorLists(int seriesCount, int pointCount)
{
    QList<QList<QPointF>> lists;
    for (int c = 0; c < seriesCount; ++c)
        lists.append(packedSeries(
            pointCount, [](int i) { return i * 0.01; },
            [c](int i) { return 1 + std::abs(std::sin(i * 0.37 + c)); }));
    return lists;
}

// The packed road's floor: one binary search per packed list for the same X.
void BM_cursor_floor_packed(benchmark::State& state)
{
    const QList<QList<QPointF>> lists = cursorLists(cursorSeriesCount, cursorPointCount);
    // Repeats the script's target sequence in C++: 5.9, 6.8 and so on up to 901.4, then from 5
    // again. Changing one place means changing the other, or the two sides search for different
    // frequencies.
    int turn = 0;
    g_floorNs["cursor packed"] = timed(state, [&] {
        turn = (turn + 1) % 997;
        const double x = 5 + turn * 0.9;
        int found = 0;
        for (const QList<QPointF>& points : lists) {
            // Finds the first point whose x is not below the target. This needs ascending x, which
            // holds because cursorLists sets x to i * 0.01.
            const auto at = std::lower_bound(points.cbegin(), points.cend(), x,
                                             [](const QPointF& p, double value) { return p.x() < value; });
            // Counts the lists with a point at or to the right of x. As the targets end well
            // before the last point, the sum is 9 on each call.
            found += at != points.cend() ? 1 : 0;
        }
        return found;
    });
}
BENCHMARK(BM_cursor_floor_packed)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_cursor_placement_packed(benchmark::State& state)
{
    CursorBench b;
    // Must come before makePackedSeries, which reads packedLists to fill the chart and the
    // comparisons.
    publishPacked(b.root.get(), "packedLists", cursorLists(cursorSeriesCount, cursorPointCount));
    if (b.call("makePackedSeries", cursorSeriesCount).toInt() != cursorSeriesCount)
        state.SkipWithError("not every series is a cursor series");
    // The first placement is made untimed. It checks that each series gives a reading, and it
    // leaves any work done only once out of the measurement.
    if (b.call("place").toInt() != cursorSeriesCount)
        state.SkipWithError("not every series has a reading");
    const double ns = timed(state, [&] { return b.call("place"); });
    setRatio(state, "cursor packed", ns);
}
BENCHMARK(BM_cursor_placement_packed)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_cursor_placement(benchmark::State& state)
{
    CursorBench b;
    // A placement that covered fewer series would be set against a floor that searches all nine,
    // so the count is checked before the time is taken.
    if (b.call("makeSeries", cursorSeriesCount, cursorPointCount).toInt() != cursorSeriesCount)
        state.SkipWithError("not every series is a cursor series");
    if (b.call("place").toInt() != cursorSeriesCount)
        state.SkipWithError("not every series has a reading");
    const double ns = timed(state, [&] { return b.call("place"); });
    if (g_cursorFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_cursorFloorNs;
}
BENCHMARK(BM_cursor_placement)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_convert_floor(benchmark::State& state)
{
    CursorBench b;
    // 128 spectra of 2000 points make 256000 points per call. The measured benchmarks pass the
    // same two numbers, and all of them have to change together for the ratios to hold.
    b.call("makeSpectra", convertedSpectrumCount, 2000);
    g_convertFloorNs = timed(state, [&] { return b.call("convertFloor"); });
}
BENCHMARK(BM_convert_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_converted_comparisons_hit(benchmark::State& state)
{
    CursorBench b;
    if (b.call("makeSpectra", convertedSpectrumCount, 2000).toInt() != convertedSpectrumCount)
        state.SkipWithError("not every spectrum was converted");
    // makeSpectra has already converted these spectra once, and convertHit hands over the same
    // objects, so the timed calls can be answered from the cache.
    const double ns = timed(state, [&] { return b.call("convertHit"); });
    if (g_convertFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_convertFloorNs;
}
BENCHMARK(BM_converted_comparisons_hit)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_converted_comparisons_miss(benchmark::State& state)
{
    CursorBench b;
    b.call("makeSpectra", convertedSpectrumCount, 2000);
    // Each call also builds 128 new objects with sliced arrays before the conversion. That share
    // belongs to the time reported here but not to convertFloor.
    const double ns = timed(state, [&] { return b.call("convertMiss"); });
    if (g_convertFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_convertFloorNs;
}
BENCHMARK(BM_converted_comparisons_miss)->UseRealTime()->Unit(benchmark::kMillisecond);

// The packed twin of the script's makeSpectra. y cycles through 1 to 5, so the logarithm is finite
// for all points. The cycle starts one step later for each following list, which makes list 5
// equal in content to list 0 while it still has its own memory.
QList<QList<QPointF>> comparisonLists(int count, int pointCount)
{
    QList<QList<QPointF>> lists;
    for (int c = 0; c < count; ++c)
        lists.append(packedSeries(
            pointCount, [](int i) { return double(i); }, [c](int i) { return double(1 + (i + c) % 5); }));
    return lists;
}

// The packed roads' floor: one pass over the same packed lists writing the
// decibels of each point into new lists, as the script floor does.
void BM_convert_floor_packed(benchmark::State& state)
{
    const QList<QList<QPointF>> lists = comparisonLists(convertedSpectrumCount, 2000);
    // The result keeps all converted lists until the end of the call, as the script floor does.
    // The cost therefore includes one allocation per spectrum besides the logarithms.
    g_floorNs["convert packed"] = timed(state, [&lists] {
        QList<QList<QPointF>> result;
        for (const QList<QPointF>& list : lists) {
            QList<QPointF> points;
            points.reserve(list.size());
            for (const QPointF& p : list)
                points.append(QPointF(p.x(), 20 * std::log10(p.y())));
            result.append(points);
        }
        return result.size();
    });
}
BENCHMARK(BM_convert_floor_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void packedComparisons(benchmark::State& state, const char* method)
{
    CursorBench b;
    QVariantList sets;
    // comparisonLists is called anew for each set, so the sets hold equal values in separate
    // memory. Appending one list to both sets would only share its buffer, because QList is
    // implicitly shared, and the second set would not be new data.
    for (int set = 0; set < 2; ++set) {
        QVariantList lists;
        for (const QList<QPointF>& list : comparisonLists(convertedSpectrumCount, 2000))
            lists.append(QVariant::fromValue(list));
        // The explicit QVariant keeps the set as one nested element. Appending the QVariantList
        // itself would pick the overload that joins lists, and packedSets would become one flat
        // list of 256 spectra in place of two sets of 128.
        sets.append(QVariant(lists));
    }
    b.root->setProperty("packedSets", sets);
    // Switches the chart to decibels and converts set 0. convertPackedHit then repeats exactly
    // these spectra, and convertPackedMiss begins with the other set.
    if (b.call("preparePackedSpectra").toInt() != convertedSpectrumCount)
        state.SkipWithError("not every spectrum was converted");
    const double ns = timed(state, [&] { return b.call(method); });
    setRatio(state, "convert packed", ns);
}

void BM_converted_comparisons_hit_packed(benchmark::State& state)
{
    packedComparisons(state, "convertPackedHit");
}
BENCHMARK(BM_converted_comparisons_hit_packed)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_converted_comparisons_miss_packed(benchmark::State& state)
{
    packedComparisons(state, "convertPackedMiss");
}
BENCHMARK(BM_converted_comparisons_miss_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// makeMaps replaces the entry with number 17 in its second map, so the count has to be above 17
// for the two maps to differ in an existing key.
constexpr int publishedKeyCount = 10000;
constexpr int savedMarkerCount = 50;

FloorTime g_publishFloorNs;
FloorTime g_saveFloorNs;

// Script for the persistence benchmarks. The store only counts its writes, so no file access is
// measured. The second map shares all entry objects with the first except one, so comparing by
// identity finds exactly one change. publish and publishFloor flip turn on each call and thus go
// back and forth between the maps, finding one changed entry each time. Publishing the same map
// twice would leave nothing to write.
constexpr char persistenceQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property QtObject store: QtObject {
        property string filePath: "/bench/project.kvr"
        property int writes: 0
        signal projectChanged
        signal markerStateChanged(string group, string key, var state)
        function markerStates(group) { return {} }
        function setMarkerState(group, key, state) { ++writes }
    }
    property HarmonicMarkersModel harmonics: HarmonicMarkersModel {}
    property BandMarkersModel bands: BandMarkersModel {}
    property AnalysisController controller: AnalysisController {
        markerStore: root.store
        harmonicModel: root.harmonics
        bandModel: root.bands
    }
    property var maps: []
    property int turn: 0

    // Two maps of `count` keys that differ in one entry; the first is
    // published.
    function makeMaps(count) {
        const first = Object.create(null)
        for (let i = 0; i < count; ++i)
            first["record\u001f" + i] = { tools: {}, bands: [], harmonics: [{ frequency: i, harmonicCount: 1 }] }
        const second = Object.assign(Object.create(null), first)
        second["record\u001f17"] = { tools: {}, bands: [], harmonics: [] }
        maps = [first, second]
        controller.analysisByRecord = first
        return Object.keys(controller.publishedMarkerStates.spectrum).length
    }

    function publish() {
        turn = 1 - turn
        const before = store.writes
        controller.publishProjectMarkers("spectrum", maps[turn])
        return store.writes - before
    }

    function publishFloor() {
        turn = 1 - turn
        const states = maps[turn]
        const previous = maps[1 - turn]
        let changed = 0
        for (const key of Object.keys(states)) {
            if (states[key] !== previous[key])
                ++changed
        }
        return changed
    }

    function makeMarkers(count) {
        controller.setRecord({ key: "bench" })
        for (let i = 0; i < count; ++i)
            harmonics.add(10 + i, "#112233", false)
        return harmonics.count
    }

    function save() {
        controller.saveCurrentMarkers()
        return controller.analysisByRecord["key\u001fbench"].harmonics.length
    }

    function saveFloor() {
        const copies = []
        for (let i = 0; i < harmonics.count; ++i) {
            const row = harmonics.get(i)
            const copy = {}
            for (const name of Object.keys(row))
                copy[name] = row[name]
            copies.push(copy)
        }
        return copies.length
    }
}
)";

struct PersistenceBench : QmlBenchHost
{
    PersistenceBench() : QmlBenchHost(persistenceQml, "Persistence.qml") {}
};

void BM_publish_floor(benchmark::State& state)
{
    PersistenceBench b;
    b.call("makeMaps", publishedKeyCount);
    // Looks up 10000 keys in two maps and compares the entries by identity, without looking into
    // them. One entry differs, so the answer is 1 on each call.
    g_publishFloorNs = timed(state, [&] { return b.call("publishFloor"); });
}
BENCHMARK(BM_publish_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_publish_project_markers(benchmark::State& state)
{
    PersistenceBench b;
    // Setting analysisByRecord in makeMaps is expected to publish the first map. The key count
    // confirms it, because without a published starting state the next call would write far more
    // than one entry.
    if (b.call("makeMaps", publishedKeyCount).toInt() != publishedKeyCount)
        state.SkipWithError("the map was not published");
    // This call publishes the second map and must cause a single write. The timed calls then
    // continue with the first map, so the alternation is not broken by the check.
    if (b.call("publish").toInt() != 1)
        state.SkipWithError("not exactly one entry written");
    const double ns = timed(state, [&] { return b.call("publish"); });
    if (g_publishFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_publishFloorNs;
}
BENCHMARK(BM_publish_project_markers)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_save_floor(benchmark::State& state)
{
    PersistenceBench b;
    b.call("makeMarkers", savedMarkerCount);
    // saveFloor reads each model row through get and copies its fields by name. Reading the rows
    // from the model is thus part of the floor and does not count against the controller.
    g_saveFloorNs = timed(state, [&] { return b.call("saveFloor"); });
}
BENCHMARK(BM_save_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_save_current_markers(benchmark::State& state)
{
    PersistenceBench b;
    b.call("makeMarkers", savedMarkerCount);
    // save reads the stored entry back under the record's key and answers its number of harmonics.
    // A save that did nothing, or stored under another key, would therefore not pass as a fast
    // one.
    if (b.call("save").toInt() != savedMarkerCount)
        state.SkipWithError("the markers were not saved");
    const double ns = timed(state, [&] { return b.call("save"); });
    if (g_saveFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_saveFloorNs;
}
BENCHMARK(BM_save_current_markers)->UseRealTime()->Unit(benchmark::kMicrosecond);

constexpr int layerMarkerCount = 50;
// Each marker draws 10 carrier lines, and for each of the 10 orders 2 modulations with one line on
// either side: 10 + 10 * 2 * 2 = 50. For 50 markers that makes 2500. The script gives each
// modulation a count of 1, and a higher count would need another factor here.
constexpr int layerLineCount = layerMarkerCount * (10 + 10 * 2 * 2);

FloorTime g_layerFloorNs;
FloorTime g_hitFloorNs;

// Script for the marker layer, with a stand-alone chart object on a linear axis. The highest line
// is 10 * 9410 + 5 = 94105 and the lowest 100 - 5 = 95, so all lines lie within 0 to 100000.
// Modulations are set after the append and also put into the plain rows, so the floor sees the
// same data. nextProbe moves by 7919, which shares no factor with 2500 and so reaches each
// position before one repeats. The offset of 1.5 pixels stays within hoverFloor's 7.
constexpr char harmonicLayerQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Item {
    id: root
    width: 1200
    height: 600
    property HarmonicMarkersModel model: HarmonicMarkersModel {}
    property QtObject controller: QtObject {
        property int selectedHarmonicIndex: 3
        signal markersUpdated
        function visibleSpectrumRange() { return { minimum: 0, maximum: 100000 } }
        function selectMarker(type, index) {}
    }
    // The chart members the layer reads, on a linear axis.
    property Item chart: Item {
        property real plotLeft: 50
        property real plotTop: 20
        property real plotWidth: 1100
        property real plotHeight: 500
        property real minimumX: 0
        property real maximumX: 100000
        property real minimumY: 0
        property real maximumY: 1
        property bool logarithmicXAxis: false
        property bool cursorEnabled: true
        function frequencyToPixel(value) { return plotLeft + (value - minimumX) / (maximumX - minimumX) * plotWidth }
        function pixelToFrequency(x) { return minimumX + (x - plotLeft) / plotWidth * (maximumX - minimumX) }
        function nearestPoint(value) { return null }
        function focusCursorNavigation() {}
        function queueCursorUpdate(x, y, owner) {}
        function hideCursor(owner) {}
    }
    property var plain: []
    property var sortedX: []
    property int probe: 0

    HarmonicMarkerLayer {
        id: layer
        chart: root.chart
        analysisController: root.controller
        harmonicModel: root.model
    }

    function makeMarkers(count) {
        const rows = []
        for (let i = 0; i < count; ++i) {
            const orders = []
            for (let k = 1; k <= 10; ++k)
                orders.push({ order: k })
            rows.push({ markerUuid: "h" + i, markerName: "H" + (i + 1), markerNameCustomized: false,
                        frequency: 100 + i * 190, harmonicCount: 10, harmonicOrders: orders, lineWidth: 1,
                        colorValue: "#6f42c1", snapToMaximum: false, labelVisible: true, markerVisible: true,
                        modulations: [] })
        }
        model.clear()
        for (const row of rows)
            model.append(row)
        for (let i = 0; i < count; ++i) {
            const modulations = [0, 1].map(j => ({ modulationUuid: "m" + i + "-" + j, harmonicOrder: 0,
                                                   frequency: 3 + j * 2, count: 1, lineWidth: 1,
                                                   colorValue: "#d04000", label: "", labelVisible: true,
                                                   markerVisible: true }))
            model.setProperty(i, "modulations", modulations)
            rows[i].modulations = modulations
        }
        plain = rows
        layer.rebuild()
        sortedX = layer.hitLines().map(entry => entry.x)
        return layer.lines.length
    }

    function rebuild() {
        layer.rebuild()
        return layer.staticDrawing.length
    }

    function rebuildFloor() {
        const lines = []
        for (let i = 0; i < plain.length; ++i) {
            const marker = plain[i]
            for (const entry of marker.harmonicOrders) {
                const k = entry.order
                const carrier = k * marker.frequency
                lines.push({ markerIndex: i, markerUuid: marker.markerUuid, order: k, modulationIndex: -1,
                             base: marker.frequency, frequency: carrier, color: marker.colorValue, width: 1,
                             label: marker.markerName + (k > 1 ? " ×" + k : "") })
                for (let j = 0; j < marker.modulations.length; ++j) {
                    const modulation = marker.modulations[j]
                    for (let s = 1; s <= modulation.count; ++s) {
                        for (const direction of [1, -1])
                            lines.push({ markerIndex: i, markerUuid: marker.markerUuid, order: k, modulationIndex: j,
                                         center: carrier, side: s, direction: direction,
                                         frequency: carrier + direction * s * modulation.frequency,
                                         color: marker.colorValue, width: 1, label: marker.markerName })
                    }
                }
            }
        }
        const drawing = lines.map(line => ({ frequency: line.frequency, color: line.color, width: line.width,
                                              modulation: line.modulationIndex >= 0, opacity: 0.7,
                                              label: line.label, labelBottom: line.modulationIndex >= 0,
                                              labelBold: true, labelOffset: 7 }))
        return drawing.length
    }

    function nextProbe() {
        probe = (probe + 7919) % sortedX.length
        return sortedX[probe] + 1.5
    }

    function hover() {
        const line = layer.hit(nextProbe(), 200)
        return line ? 1 : 0
    }

    function hoverFloor() {
        const x = nextProbe()
        let lo = 0, hi = sortedX.length
        while (lo < hi) {
            const mid = (lo + hi) >> 1
            if (sortedX[mid] < x - 7)
                lo = mid + 1
            else
                hi = mid
        }
        return lo < sortedX.length && sortedX[lo] <= x + 7 ? 1 : 0
    }
}
)";

struct HarmonicLayerBench : QmlBenchHost
{
    HarmonicLayerBench() : QmlBenchHost(harmonicLayerQml, "HarmonicLayer.qml") {}
};

void BM_harmonic_layer_floor(benchmark::State& state)
{
    HarmonicLayerBench b;
    // The count comes from the layer itself, while the floor works on the plain rows. Checking it
    // here makes sure that both stand for 2500 lines.
    if (b.call("makeMarkers", layerMarkerCount).toInt() != layerLineCount)
        state.SkipWithError("unexpected line count");
    g_layerFloorNs = timed(state, [&] { return b.call("rebuildFloor"); });
}
BENCHMARK(BM_harmonic_layer_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_harmonic_layer_rebuild(benchmark::State& state)
{
    HarmonicLayerBench b;
    // Checks the lines first and the drawing records after that. With either count off, the
    // rebuild would be compared with a floor that builds another number of records.
    if (b.call("makeMarkers", layerMarkerCount).toInt() != layerLineCount)
        state.SkipWithError("unexpected line count");
    if (b.call("rebuild").toInt() != layerLineCount)
        state.SkipWithError("unexpected drawing count");
    const double ns = timed(state, [&] { return b.call("rebuild"); });
    if (g_layerFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_layerFloorNs;
}
BENCHMARK(BM_harmonic_layer_rebuild)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_harmonic_hit_floor(benchmark::State& state)
{
    HarmonicLayerBench b;
    b.call("makeMarkers", layerMarkerCount);
    // hoverFloor searches the sorted positions for the first one at or above x - 7 and then tests
    // it against x + 7. It takes about 12 steps for 2500 lines.
    g_hitFloorNs = timed(state, [&] { return b.call("hoverFloor"); });
}
BENCHMARK(BM_harmonic_hit_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_harmonic_hit_test(benchmark::State& state)
{
    HarmonicLayerBench b;
    b.call("makeMarkers", layerMarkerCount);
    // One hover must find a line before the time counts. The probe lies 1.5 pixels beside a line,
    // and its y of 200 is inside the plot, which spans 20 to 520, so a miss points to a layer
    // without usable lines.
    if (b.call("hover").toInt() != 1)
        state.SkipWithError("the probe missed its line");
    const double ns = timed(state, [&] { return b.call("hover"); });
    if (g_hitFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_hitFloorNs;
}
BENCHMARK(BM_harmonic_hit_test)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Floors by comparisons, kind and points per spectrum.
std::map<std::string, FloorTime> g_prepareFloorNs;

// Builds the key that links a prepare floor with its rebuild, such as "8 packed 100000" or "128
// 10000". Writer and readers all go through this function, so the spelling cannot drift apart.
std::string prepareName(int comparisons, int points, bool packed)
{
    return std::to_string(comparisons) + (packed ? " packed " : " ") + std::to_string(points);
}

// The primary and comparison spectra packed, each comparison a list of its
// own, over the same 10 000 Hz as the script spectra.
void makePackedCached(ChartBench& b, int comparisons, int points)
{
    // Keeps the frequency span at 10000 for any point count: 100000 points give a step of 0.1 and
    // 1000000 points give 0.01. The windows around 1000 to 2000 thus cover the same share of the
    // data in all sizes.
    const double step = 0.1 * 100000.0 / points;
    publishPacked(b.root.get(), "packedPrimary",
                  packedSeries(
                      points, [step](int i) { return i * step; },
                      [points](int i) { return 1 + std::abs(std::sin(i * 0.01 * 100000.0 / points)); }));
    const QList<QPointF> shared = packedSeries(
        points, [step](int i) { return i * step; },
        [points](int i) { return 0.5 + std::abs(std::cos(i * 0.01 * 100000.0 / points)); });
    QList<QList<QPointF>> lists;
    // Copying by iterators makes a real copy of the points. Appending shared itself would only add
    // a reference to the same buffer, and the comparisons would no longer be lists of their own.
    // The price is memory: 128 lists of 100000 points take about 205 MB at 16 bytes per point.
    for (int c = 0; c < comparisons; ++c)
        lists.append(QList<QPointF>(shared.cbegin(), shared.cend()));
    publishPacked(b.root.get(), "packedLists", lists);
    // Comes last because the script function reads packedPrimary and packedLists, which must
    // already be set on the root object.
    b.call("makePackedCachedSpectra", comparisons);
}

void makeCached(ChartBench& b, int comparisons, int points, bool packed)
{
    if (packed)
        makePackedCached(b, comparisons, points);
    else
        b.call("makeCachedSpectra", comparisons, points);
}

// The bare SpectrumPathCache.prepare calls of the same series and windows:
// over script arrays for the script road, over the same packed lists for the
// packed road. The windows settle between calls, untimed, as they do between
// two frames.
double prepareFloor(benchmark::State& state, int comparisons, int points, bool packed)
{
    ChartBench b;
    makeCached(b, comparisons, points, packed);
    // One untimed call does the first reading of the lists, so the timed calls measure preparation
    // for a changed window and not the first contact with the data.
    b.call("prepareFloor");
    const double ns = timedSettled(state, [&] { return b.call("prepareFloor"); });
    // Recorded for rebuildCached, which asks for the same three values. The floor for a given size
    // therefore has to be registered before its rebuild.
    g_prepareFloorNs[prepareName(comparisons, points, packed)] = ns;
    // The comparisons plus the primary, so 8 comparisons are reported as 9 series.
    state.counters["series"] = comparisons + 1;
    return ns;
}

// Counterpart of prepareFloor with the same data and windows. The ratio shows what
// rebuildCachedPath adds on top of the bare prepare calls, such as filling the comparison line
// model.
void rebuildCached(benchmark::State& state, int comparisons, int points, bool packed)
{
    ChartBench b;
    makeCached(b, comparisons, points, packed);
    // Untimed, so that the first reading of the lists is over. It also flips the window once, and
    // the timed calls go on alternating from there, each with a window other than the one before.
    b.call("rebuildCached");
    const double ns = timedSettled(state, [&] { return b.call("rebuildCached"); });
    state.counters["series"] = comparisons + 1;
    setRatio(state, g_prepareFloorNs[prepareName(comparisons, points, packed)], ns);
}

void BM_prepare_floor_8(benchmark::State& state)
{
    prepareFloor(state, 8, 100000, false);
}
BENCHMARK(BM_prepare_floor_8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_cached_path_8(benchmark::State& state)
{
    rebuildCached(state, 8, 100000, false);
}
BENCHMARK(BM_rebuild_cached_path_8)->UseRealTime()->Unit(benchmark::kMillisecond);

// 129 script arrays of 10^4 points: within the path cache's bound of copied
// points (129 arrays of 10^5 points are beyond it), but one more than its
// entries, so that the oldest is read again on every call, in turn all of
// them; a second a call, so two calls a run.
void BM_prepare_floor_128(benchmark::State& state)
{
    prepareFloor(state, 128, 10000, false);
}
BENCHMARK(BM_prepare_floor_128)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_cached_path_128(benchmark::State& state)
{
    rebuildCached(state, 128, 10000, false);
}
BENCHMARK(BM_rebuild_cached_path_128)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_prepare_floor_8_packed(benchmark::State& state)
{
    prepareFloor(state, 8, 100000, true);
}
BENCHMARK(BM_prepare_floor_8_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_cached_path_8_packed(benchmark::State& state)
{
    rebuildCached(state, 8, 100000, true);
}
BENCHMARK(BM_rebuild_cached_path_8_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_prepare_floor_128_packed(benchmark::State& state)
{
    // The packed lists are ten times longer here than the script arrays of the other 128 case. The
    // key holds both the kind and the point count, so the two floors are stored apart.
    prepareFloor(state, 128, 100000, true);
}
BENCHMARK(BM_prepare_floor_128_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_cached_path_128_packed(benchmark::State& state)
{
    rebuildCached(state, 128, 100000, true);
}
BENCHMARK(BM_rebuild_cached_path_128_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

// The columns of one packed list over the window [x0, x1], as the path
// cache selects them but without its index: the viewed range (one point
// beyond each end) by binary search, then every point of it read once, the
// lowest and highest finite y of each of budget / 2 columns kept (the lower
// index on a tie) and written in plot coordinates; a range within the
// budget is written whole. Answers the points written.
qsizetype bareColumns(const QList<QPointF>& points, double x0, double x1, double y0, double spanY, int budget,
                      QList<QPointF>& out)
{
    // Drops the points of the list before but keeps the capacity of a list that is not shared, so
    // the caller's single reserve lasts for all series and calls.
    out.clear();
    // Maps the window to 0 to 1, with y turned over because plot coordinates grow downwards: y0
    // lands at 1 and y0 + spanY at 0. Example: in the window 250 to 2750 the x value 1500 becomes
    // 1250 / 2500 = 0.5. Points with a coordinate that is not finite are left out.
    const auto put = [&](qint64 i) {
        const QPointF& p = points[i];
        const QPointF n((p.x() - x0) / (x1 - x0), 1.0 - (p.y() - y0) / spanY);
        if (std::isfinite(n.x()) && std::isfinite(n.y()))
            out.append(n);
    };
    // Both searches need ascending x. lower_bound gives the first point at or right of x0, and
    // upper_bound the first one past x1, so points exactly on either edge belong to the range.
    const auto lb = std::lower_bound(points.cbegin(), points.cend(), x0,
                                     [](const QPointF& p, double x) { return p.x() < x; });
    const auto ub = std::upper_bound(points.cbegin(), points.cend(), x1,
                                     [](double x, const QPointF& p) { return x < p.x(); });
    // One point to the left is added so that the line enters the window from its edge. Example:
    // with a step of 0.01 and the window 250 to 2750, start is 25000 - 1 = 24999 and end is 275001
    // + 1 = 275002, which makes 250003 points. Both ends are held within the list.
    const qint64 start = std::max<qint64>(lb - points.cbegin() - 1, 0);
    const qint64 end = std::min<qint64>(ub - points.cbegin() + 1, points.size());
    // Thinning is pointless when the points already fit. It also means that below this test the
    // range has more points than the budget, so none of the columns is empty.
    if (end - start <= budget) {
        for (qint64 i = start; i < end; ++i)
            put(i);
        return out.size();
    }
    // Half the budget, because a column can write two points, its lowest and its highest. A budget
    // of 1200 gives 600 columns. The caller keeps the budget at 6 or more, so there are at least 3
    // columns and the divisions below are not by zero.
    const qint64 columns = budget / 2;
    const qint64 c = end - start;
    const QPointF* p = points.constData();
    for (qint64 k = 0; k < columns; ++k) {
        // -1 means that no finite value has been seen. Starting from the two infinities makes the
        // first finite y set lo and hi at once, so after the pass either both are set or neither
        // is.
        qint64 lo = -1;
        qint64 hi = -1;
        double low = std::numeric_limits<double>::infinity();
        double high = -std::numeric_limits<double>::infinity();
        // Multiplying before dividing spreads the remainder and leaves neither gaps nor overlaps,
        // because each column starts where the one before it ended. For 250003 points and 600
        // columns the first covers offsets 0 to 415 and the second 416 to 832, and the last one
        // ends exactly at end. The products are taken in 64 bits.
        for (qint64 i = start + k * c / columns; i < start + (k + 1) * c / columns; ++i) {
            const double y = p[i].y();
            // A NaN would fail both comparisons below, but an infinite y would win one of them and
            // then be dropped by put, which would lose the true extreme of the column.
            if (!std::isfinite(y))
                continue;
            // The strict comparison keeps the earlier index when values are equal. A flat column
            // therefore ends with lo and hi on the same point.
            if (y < low) {
                low = y;
                lo = i;
            }
            if (y > high) {
                high = y;
                hi = i;
            }
        }
        // A column without any finite y writes nothing. Going on would index the list with -1.
        if (lo < 0)
            continue;
        // The two extremes are written in index order, not lowest first, so that x never runs
        // backwards along the line. When both are the same point it is written once.
        put(std::min(lo, hi));
        if (lo != hi)
            put(std::max(lo, hi));
    }
    return out.size();
}

// The bare work of the re-preparation at a cached edge of the navigation
// frames over the same nine packed lists of 10^6 points and the same two
// windows by turns.
void BM_bare_columns_floor_8_packed_1m(benchmark::State& state)
{
    // A compile-time constant, so the lambdas below can use it without capturing it.
    constexpr int points = 1000000;
    ChartBench b;
    makePackedCached(b, 8, points);
    // The chart is built only to ask it for the y range and the point budget, so that the bare
    // pass works with the values that the prepare calls receive from the script.
    const QVariantMap view = b.call("cachedView").toMap();
    const double y0 = view.value(QStringLiteral("y")).toDouble();
    // The lower limit guards the division in bareColumns: a series with constant y has a height of
    // 0.
    const double spanY = std::max(view.value(QStringLiteral("height")).toDouble(), 1e-9);
    const int budget = std::clamp(view.value(QStringLiteral("budget")).toInt(), 6, 8192);
    // Builds the nine lists again with the formulas of makePackedCached, the primary first. These
    // two places have to stay equal, or the floor would fold other points than the benchmarks it
    // is compared with.
    const QList<QList<QPointF>> lists = [] {
        const double step = 0.1 * 100000.0 / points;
        QList<QList<QPointF>> made{packedSeries(
            points, [step](int i) { return i * step; },
            [](int i) { return 1 + std::abs(std::sin(i * 0.01 * 100000.0 / points)); })};
        const QList<QPointF> shared = packedSeries(
            points, [step](int i) { return i * step; },
            [](int i) { return 0.5 + std::abs(std::cos(i * 0.01 * 100000.0 / points)); });
        // Copies by iterators again, so each comparison has its own memory. Shared buffers would
        // let the later lists profit from the CPU cache and make the floor too fast.
        for (int c = 0; c < 8; ++c)
            made.append(QList<QPointF>(shared.cbegin(), shared.cend()));
        return made;
    }();
    QList<QPointF> out;
    // Enough for any single list, since bareColumns writes either a range that fits the budget or
    // at most two points for each of budget / 2 columns. No allocation then falls into the timed
    // part.
    out.reserve(budget);
    int step = 0;
    g_floorNs["bare columns 1m"] = timed(state, [&] {
        // Follows nextCachedWindow in the script: step flips between 0 and 1, so the windows are
        // 251 to 2751 and 250 to 2750 by turns, each 2500 wide including the margins of 750.
        step = 1 - step;
        const double x0 = 1000 + step - 750;
        const double x1 = 2000 + step + 750;
        qsizetype count = 0;
        for (const QList<QPointF>& list : lists)
            count += bareColumns(list, x0, x1, y0, spanY, budget, out);
        return count;
    });
    state.counters["series"] = 9;
}
BENCHMARK(BM_bare_columns_floor_8_packed_1m)->UseRealTime()->Unit(benchmark::kMillisecond);

// The re-preparation at a cached edge of the navigation frames: nine packed
// spectra of 10^6 points, the bare SpectrumPathCache.prepare calls and the
// rebuild, each against the bare columns.
void BM_prepare_floor_8_packed_1m(benchmark::State& state)
{
    // prepareFloor does two things here: its return value is set against the bare columns, and it
    // stores the time under "8 packed 1000000", which the rebuild below reads for
    // ratio_to_prepare.
    setRatio(state, "bare columns 1m", prepareFloor(state, 8, 1000000, true));
}
BENCHMARK(BM_prepare_floor_8_packed_1m)->UseRealTime()->Unit(benchmark::kMillisecond);

// Spelled out and not passed on to rebuildCached, because the main ratio of this size is against
// the bare columns, while the prepare floor is only a second counter.
void BM_rebuild_cached_path_8_packed_1m(benchmark::State& state)
{
    ChartBench b;
    makeCached(b, 8, 1000000, true);
    b.call("rebuildCached");
    const double ns = timedSettled(state, [&] { return b.call("rebuildCached"); });
    state.counters["series"] = 9;
    setRatio(state, "bare columns 1m", ns);
    // Left out when the prepare benchmark of this size was not run, so that the time is not
    // divided by zero.
    if (const double prepare = g_prepareFloorNs[prepareName(8, 1000000, true)]; prepare > 0)
        state.counters["ratio_to_prepare"] = ns / prepare;
}
BENCHMARK(BM_rebuild_cached_path_8_packed_1m)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The chart types have to be registered before an engine loads a script that uses them. The
    // engines are created inside the benchmarks, so this call stands before the run starts.
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv);
}
