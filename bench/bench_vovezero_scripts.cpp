// The UI module's script libraries next to their floors, each measured in the
// same QML engine as a plain script loop over the same data:
// - warm SpectrumPointCache.nearest (binary search plus memo) over 64k sorted
//   points and 10k random frequencies, against a linear scan per query;
// - a cold metadata() of the 64k points, against one bare pass computing the
//   minimum and maximum (the ratio should be near 1);
// - a cold peaks(), against a bare neighbour scan plus a sort of amplitudes;
// - DiagnosticScriptGenerator.buildModel plus JSON.stringify of a 200-block
//   scheme, against a plain JSON.stringify of the same block list;
// - DiagnosticScriptGenerator.validate plus generate of a valid 200-block
//   scheme (forty chains of input, band-pass, RMS, sum and result), against
//   a plain JSON.stringify of the same block list.
#include "bench_floor.h"
#include "vovezero/startup/startup.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

// Q_IMPORT_QML_PLUGIN refers to the statically linked plugin, so the linker keeps it and the
// harness's `import Kvrd.Vovezero` can resolve without a plugin library on disk.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

namespace {

// QML source compiled at run time; C++ reaches its functions only by name, so a renamed function
// must also be renamed in the runScript() calls below, and no compile error tells. Escapes such as
// "\n" reach the script engine unchanged because the literal is raw. prepare() seeds its generator
// with a constant, so runs use the same data: x goes from 0 to 32767.5 in steps of 0.5, and the
// queries are random * 32768, spread over that same range. In prepareChains() the sum of chain 0
// reads r0 twice, and that of chain 7 reads r7 and r6.
const char* const harness = R"(
import QtQml
import Kvrd.Vovezero

QtObject {
    property var points: []
    property var frequencies: []
    property var cache: SpectrumPointCache.createCache(160)
    property var scheme: []

    function prepare() {
        var state = 12345
        var random = function () {
            state = (Math.imul(state, 1664525) + 1013904223) >>> 0
            return state / 4294967296
        }
        var p = []
        for (var i = 0; i < 65536; ++i)
            p.push({ x: i * 0.5, y: random() * random() })
        points = p
        var f = []
        for (var k = 0; k < 10000; ++k)
            f.push(random() * 32768)
        frequencies = f
        cache.clear()
        nearestWarm()
        var blocks = []
        var types = ["filterBandPass", "rms", "autoSpectrum", "add", "diagnosticOutput"]
        for (var b = 0; b < 200; ++b) {
            var type = types[b % types.length]
            blocks.push({ uid: "block" + b, type: type, title: "Блок " + b, comment: "",
                          parameters: { kind: "butterworth", frequency: 502.5, order: 4, width: 995, time: 1 },
                          inputs: b > 0 ? { source: "block" + (b - 1), left: "block" + Math.floor(b / 2) } : {},
                          inputPorts: [], outputPorts: [], nodeX: b * 10, nodeY: b * 5 })
        }
        scheme = blocks
    }

    function buildModelText() {
        var view = { zoom: 1, contentX: 0, contentY: 0, workspaceWidth: 1600, workspaceHeight: 1000 }
        return JSON.stringify(DiagnosticScriptGenerator.buildModel("Схема", scheme, view, "")).length
    }

    function schemeText() {
        return JSON.stringify(scheme).length
    }

    // --- diagnostic script generation ---
    property var chains: []

    function prepareChains() {
        var blocks = []
        for (var g = 0; g < 40; ++g) {
            var previous = g > 0 ? "r" + (g - 1) : "r0"
            blocks.push({ uid: "a" + g, type: "analogInput", title: "Вход " + g, comment: "",
                          parameters: { signalIndex: g % 2, reference: 1e-06 }, inputs: {} },
                        { uid: "f" + g, type: "filterBandPass", title: "Полоса " + g, comment: "",
                          parameters: { kind: "butterworth", frequency: 502.5, order: 4, width: 995 },
                          inputs: { source: "a" + g } },
                        { uid: "r" + g, type: "rms", title: "СКЗ " + g, comment: "",
                          parameters: { time: 1, average: 3 }, inputs: { source: "f" + g } },
                        { uid: "s" + g, type: "add", title: "Сумма " + g, comment: "", parameters: {},
                          inputs: { left: "r" + g, right: previous } },
                        { uid: "o" + g, type: "diagnosticOutput", title: "Вывод " + g, comment: "",
                          parameters: { name: "Результат " + g }, inputs: { value: "s" + g } })
        }
        chains = blocks
    }

    function validateAndGenerate() {
        var check = DiagnosticScriptGenerator.validate(chains, 2)
        if (!check.valid)
            throw new Error(check.errors.join("\n"))
        return DiagnosticScriptGenerator.generate("Схема", chains, {}, "").length
    }

    function chainsText() {
        return JSON.stringify(chains).length
    }
    // --- end diagnostic script generation ---

    function nearestWarm() {
        var c = cache
        var p = points
        var f = frequencies
        var sum = 0
        for (var k = 0; k < f.length; ++k)
            sum += c.nearest(p, f[k])
        return sum
    }

    // Linear scans over the first 500 frequencies; reported per query.
    function nearestFloor() {
        var p = points
        var fs = frequencies
        var sum = 0
        for (var k = 0; k < 500; ++k) {
            var f = fs[k]
            var best = -1
            var bestDistance = Infinity
            for (var i = 0; i < p.length; ++i) {
                var d = Math.abs(p[i].x - f)
                if (d < bestDistance) {
                    bestDistance = d
                    best = i
                }
            }
            sum += best
        }
        return sum
    }

    function metadataCold() {
        cache.clear()
        return cache.metadata(points).indices.length
    }

    function metadataFloor() {
        var p = points
        var lo = Infinity
        var hi = -Infinity
        for (var i = 0; i < p.length; ++i) {
            var x = Number(p[i].x)
            if (x < lo)
                lo = x
            if (x > hi)
                hi = x
        }
        return hi - lo
    }

    function peaksCold() {
        cache.clear()
        return cache.peaks(points).length
    }

    function peaksFloor() {
        var p = points
        var amplitudes = []
        for (var i = 0; i < p.length; ++i)
            amplitudes.push(Math.abs(p[i].y))
        amplitudes.sort(function (a, b) { return a - b })
        var count = 0
        for (var j = 1; j < p.length - 1; ++j) {
            var a = Math.abs(p[j].y)
            if (a >= Math.abs(p[j - 1].y) && a >= Math.abs(p[j + 1].y))
                ++count
        }
        return count + amplitudes[0]
    }
}
)";

// Created on the first harnessObject() call and deleted in main(). It has to outlive g_harness,
// whose functions and arrays live in this engine.
QQmlEngine* g_engine = nullptr;
QObject* g_harness = nullptr;
// Gives the benchmarks one shared harness, built on first use. Data and cache state therefore
// carry over from one benchmark to the next, which is why the cold cases clear the cache
// themselves.
QObject* harnessObject()
{
    if (!g_harness) {
        g_engine = new QQmlEngine;
        // The import path must be known before setData(), which compiles the source and resolves
        // its imports.
        vovezero::startup::addModuleImportPath(*g_engine);
        QQmlComponent component(g_engine);
        // The source comes from memory; the URL only gives the component a base address and a name
        // for error messages, and nothing is read from it.
        component.setData(harness, QUrl(QStringLiteral("qrc:/bench_scripts.qml")));
        // create() returns null when the source did not compile or an import was not found; qFatal
        // then ends the process with the component's errors, so the code below has a valid object.
        // The caller owns the object.
        g_harness = component.create();
        if (!g_harness)
            qFatal("bench harness: %s", qPrintable(component.errorString()));
        // The data sets are built here, once, outside any timed loop. prepare() also empties the
        // cache and runs nearestWarm(), so the cache is filled before the first warm measurement.
        QMetaObject::invokeMethod(g_harness, "prepare");
        QMetaObject::invokeMethod(g_harness, "prepareChains");
    }
    return g_harness;
}

// Runs the harness function `name` once per iteration; a floor remembers its
// time per operation (a query, or a whole run) under `floorKey`; a measured
// case reports its ratio to it.
void runScript(benchmark::State& state, const char* name, const std::string& floorKey, bool isFloor,
               double queries = 1)
{
    // Fetched before the clock starts; otherwise the first benchmark to run would be charged for
    // compiling the harness and building 65536 points.
    QObject* object = harnessObject();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QVariant result;
        // An untyped QML function returns its value as a QVariant, so the return argument must be
        // declared as one for the call to match.
        QMetaObject::invokeMethod(object, name, Q_RETURN_ARG(QVariant, result));
        benchmark::DoNotOptimize(result);
    }
    // Total time over iterations and then over queries. Ten nearestWarm runs taking 20 ms give 2e7
    // / 10 / 10000 = 200 ns, shown as 0.2 in us_per_op. The iteration count is read after the
    // loop, when it is final.
    const double ns =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                   .count()) /
        double(state.iterations()) / queries;
    state.counters["us_per_op"] = ns / 1e3;
    // The floor has to run earlier in the same process. If a filter leaves it out, the stored time
    // is zero, and the ratio is omitted instead of dividing by zero.
    if (isFloor)
        g_floorNs[floorKey] = ns;
    else if (g_floorNs[floorKey] > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs[floorKey];
}

void BM_nearest_floor_linear_scan(benchmark::State& state)
{
    // 500 must equal the loop bound in nearestFloor(). Each query scans all 65536 points, so one
    // run already makes 32,768,000 distance checks; the smaller query count keeps it short, and
    // the per-query time stays comparable with the warm case.
    runScript(state, "nearestFloor", "nearest", true, 500);
}
// UseRealTime() lets the library choose the iteration count by wall time, the same kind of time
// runScript() measures. Registration order is the default run order, so each floor is registered
// just ahead of its measured case.
BENCHMARK(BM_nearest_floor_linear_scan)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_nearest_warm(benchmark::State& state)
{
    // 10000 is the number of frequencies prepare() makes. This case is registered before
    // metadataCold and peaksCold, which empty the same cache, so it starts with the cache that
    // prepare() filled.
    runScript(state, "nearestWarm", "nearest", false, 10000);
}
BENCHMARK(BM_nearest_warm)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_metadata_floor_min_max(benchmark::State& state)
{
    // The floor returns hi - lo, so both extremes contribute to the result. One operation here is
    // a whole pass, hence the default of one query.
    runScript(state, "metadataFloor", "metadata", true);
}
BENCHMARK(BM_metadata_floor_min_max)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_metadata_cold(benchmark::State& state)
{
    // metadataCold() clears the cache on every call, so no iteration reuses the previous one's
    // result; the cost of clear() is part of the measured time.
    runScript(state, "metadataCold", "metadata", false);
}
BENCHMARK(BM_metadata_cold)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_peaks_floor_scan_and_sort(benchmark::State& state)
{
    // The returned sum of the peak count and the smallest amplitude uses the results of both the
    // scan and the sort.
    runScript(state, "peaksFloor", "peaks", true);
}
BENCHMARK(BM_peaks_floor_scan_and_sort)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_peaks_cold(benchmark::State& state)
{
    // Clears the cache first, as metadataCold() does, so anything peaks() derives from cached data
    // is worked out again in each iteration.
    runScript(state, "peaksCold", "peaks", false);
}
BENCHMARK(BM_peaks_cold)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_build_model_floor_stringify(benchmark::State& state)
{
    // Only the text's length is returned, so the string itself is not converted to a QVariant.
    // buildModelText() does the same, which keeps the two comparable.
    runScript(state, "schemeText", "buildModel", true);
}
BENCHMARK(BM_build_model_floor_stringify)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_build_model(benchmark::State& state)
{
    // The time covers building the model and turning it into text, while the floor covers only the
    // text of the raw block list.
    runScript(state, "buildModelText", "buildModel", false);
}
BENCHMARK(BM_build_model)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- diagnostic script generation ---
void BM_generate_floor_stringify(benchmark::State& state)
{
    runScript(state, "chainsText", "generate", true);
}
BENCHMARK(BM_generate_floor_stringify)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_validate_and_generate(benchmark::State& state)
{
    // validateAndGenerate() throws when validation fails and then never reaches generate(), so the
    // chains must stay valid for this case to time both calls. Their signalIndex is g % 2, hence 0
    // or 1.
    runScript(state, "validateAndGenerate", "generate", false);
}
BENCHMARK(BM_validate_and_generate)->UseRealTime()->Unit(benchmark::kMillisecond);
// --- end diagnostic script generation ---

} // namespace

int main(int argc, char** argv)
{
    // The application must exist before the engine, which is created during the run. It also takes
    // its own arguments out of argv before the benchmark library parses the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The harness goes before its engine, and both go before the application leaves scope. If a
    // filter matched nothing, both pointers are still null and the deletes do nothing.
    delete g_harness;
    delete g_engine;
    return 0;
}
