// The explorer's result adapters hosted in a QQmlEngine, next to their floors:
// - resultState of a typical row (about 2 KB of result JSON text, three
//   master-value definitions), against a bare JSON.parse of the same text;
// - normalizeSeries of 65536 values in the list, pair, record and parallel
//   forms, against copying the same arrays;
// - calculatedHarmonics of 20 rows of 10 harmonics with two sidebands each,
//   against walking the same rows and copying their frequencies.
#include "bench_floor.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root
    property MasterValuesAdapter masterValues: MasterValuesAdapter {}
    // The utilities a result adapter lends the parser.
    property QtObject owner: QtObject {
        function safeText(value, fallback) {
            if (value === undefined || value === null || String(value) === "")
                return fallback === undefined ? "-" : fallback
            return String(value)
        }
        function safeNumber(value, fallback) {
            var number = Number(value)
            return isNaN(number) ? (fallback === undefined ? NaN : fallback) : number
        }
        function isArray(value) { return Array.isArray(value) }
        function toArray(value) {
            if (!value || value.length === undefined)
                return []
            var list = []
            for (var i = 0; i < value.length; ++i)
                list.push(value[i])
            return list
        }
        function firstDefined(object, keys) {
            if (!object)
                return undefined
            for (var i = 0; i < keys.length; ++i) {
                if (object[keys[i]] !== undefined && object[keys[i]] !== null)
                    return object[keys[i]]
            }
            return undefined
        }
        function resultMap(row) {
            if (!row)
                return {}
            var values = row.resultJSON
            if (typeof values === "string") {
                try { values = JSON.parse(values) } catch (error) { return {} }
            }
            return values && typeof values === "object" ? values : row
        }
        function setWarning(message) {}
    }
    property ResultSeriesParser parser: ResultSeriesParser { adapter: root.owner }

    property string resultText: ""
    property var row: null
    property var forms: ({})
    property var harmonicTools: null

    function setUp() {
        var values = { results: { rms: 2.5, peak: 7.25, crest: 2.9 }, point: "P0", info: [] }
        for (var i = 0; values.info.length < 42; ++i)
            values.info.push({ name: "band " + i, value: i * 0.125, unit: "mm/s" })
        resultText = JSON.stringify(values)
        var definitions = [
            { key: "rms", address: ["rms", "results"], ab: 1, bc: 2, cd: 3 },
            { key: "peak", address: ["peak", "results"], ab: 4, bc: 6, cd: 8 },
            { key: "crest", address: ["crest", "results"], bc: 3, cd: 5 }
        ]
        row = { tag: "T1", resultJSON: resultText, pointOptions: { masterValueModel: definitions } }

        var n = 65536
        var list = [], pairs = [], records = [], x = [], y = []
        for (var k = 0; k < n; ++k) {
            var v = Math.sin(k * 0.01)
            list.push(v)
            pairs.push([k * 0.5, v])
            records.push({ freq: k * 0.5, amp: v })
            x.push(k * 0.5)
            y.push(v)
        }
        forms = { list: list, pairs: pairs, records: records, parallel: { x: x, y: y } }

        var rows = []
        for (var r = 0; r < 20; ++r) {
            var harms = []
            for (var h = 1; h <= 10; ++h) {
                var f = (r + 1) * 10 * h
                harms.push({ freq: f, color: "#ff0000", weight: 2, modulatings: { harms: [
                    { freq: f - 3, color: "#00ff00", weight: 1 }, { freq: f + 3, color: "#00ff00", weight: 1 }] } })
            }
            rows.push({ name: "Row " + r, harms: harms })
        }
        harmonicTools = { harms: { rows: rows } }
        return resultText.length
    }

    function resultState() { return masterValues.resultState(row).priority }
    function parseFloor() { return JSON.parse(resultText).results.rms }

    function normalize(form) { return parser.normalizeSeries(forms[form], 1, 0).length }
    function copyFloor(form) {
        var source = forms[form]
        if (form === "parallel")
            return source.x.slice().length + source.y.slice().length
        return source.slice().length
    }

    function harmonics() { return parser.calculatedHarmonics(harmonicTools).length }
    function harmonicsFloor() {
        var out = []
        for (var row of harmonicTools.harms.rows)
            for (var h of row.harms) {
                out.push(h.freq)
                for (var s of h.modulatings.harms)
                    out.push(s.freq)
            }
        return out.length
    }
}
)";

struct Bench
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    Bench()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(benchQml, QUrl(QStringLiteral("file:///kvr-bench/Adapters.qml")));
        root.reset(component.create());
        if (!root)
            qFatal("bench component: %s", qPrintable(component.errorString()));
        const int bytes = call("setUp").toInt();
        if (bytes < 1800 || bytes > 2600)
            qFatal("bench component: a result text of %d bytes, about 2 KB expected", bytes);
    }

    QVariant call(const char* method, const QVariant& a = QVariant())
    {
        QVariant result;
        if (a.isValid())
            QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        else
            QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result));
        return result;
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

const char* const forms[] = {"list", "pairs", "records", "parallel"};

void BM_parse_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("parseFloor"));
    g_floorNs["state"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_parse_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_result_state(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("resultState"));
    setRatio(state, "state", nsPerIteration(t0, state));
}
BENCHMARK(BM_result_state)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Arg: 0 list, 1 pairs, 2 records, 3 parallel lists.
void BM_copy_floor(benchmark::State& state)
{
    Bench& b = bench();
    const QString form = QString::fromLatin1(forms[state.range(0)]);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("copyFloor", form));
    g_floorNs[forms[state.range(0)]] = nsPerIteration(t0, state);
    state.SetLabel(forms[state.range(0)]);
}
BENCHMARK(BM_copy_floor)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_normalize_series(benchmark::State& state)
{
    Bench& b = bench();
    const QString form = QString::fromLatin1(forms[state.range(0)]);
    if (b.call("normalize", form).toInt() != 65536)
        state.SkipWithError("not every value became a point");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("normalize", form));
    setRatio(state, forms[state.range(0)], nsPerIteration(t0, state));
    state.SetLabel(forms[state.range(0)]);
}
BENCHMARK(BM_normalize_series)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_harmonics_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("harmonicsFloor"));
    g_floorNs["harmonics"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_harmonics_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_calculated_harmonics(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.call("harmonics"));
    setRatio(state, "harmonics", nsPerIteration(t0, state));
}
BENCHMARK(BM_calculated_harmonics)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-bench"));
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bench.reset();
    return 0;
}
