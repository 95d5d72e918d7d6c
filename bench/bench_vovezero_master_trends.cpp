// The master-value trends hosted in a QQmlEngine, next to their floors, over
// 5000 records with 20 scalar values each (the records controller's default
// load limit), about twelve records a day, their raw results made from JSON
// as the result bridge's replies deliver them (ScriptJson):
// - TrendController.rebuild with the scalar-value cache warm (the records
//   list unchanged) and cold (emptied before every rebuild, so every record's
//   values are extracted again by the real result adapter), and cold over
//   the same results made in script (read member by member), against one
//   bare pass over the same rows and their extracted values that reads every
//   value and makes the {x, y} points of one metric, as many as the rebuild
//   shows (the script floor); the warm rebuild, which reads the values the
//   cache holds packed, also against the packed floor: the rows' times and
//   the numbers of the same packs, read once into C++ lists, every number
//   folded into its metric's columns in C++, the shown metric's columns
//   handed to script as two lists of its length and its {x, y} points made
//   there (ratio_to_floor; ratio_to_script_floor against the script floor);
// - TrendChart.updatePointOffsets (the calendar-day layout) and one paint of
//   the 5000 points by the chart's scene-graph series item in an offscreen
//   window (from the request to the frame built), against a pass that
//   computes the points' linear positions.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/results/scalar_value_collector.h"
#include "vovezero/results/script_json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char benchQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
Window {
    id: root
    width: 1400
    height: 420
    visible: true

    property var rawResults: []
    // The same results as the bridge delivers them, made in C++.
    property var deliveredResults: []
    property var scriptResults: []
    property var extracted: []
    property int paints: 0
    // The records controller's members that the trends read.
    property QtObject records: QtObject {
        property var currentNode: ({ point: true })
        property int selectedIndex: -1
        property var availableTags: []
        property string resultTag: ""
        function isPointNode(node) { return node !== null && node.point === true }
        function rawResultForSummary(summary) { return root.rawResults[summary.sourceResultIndex] }
        function select(index) { return false }
    }
    property RecordsModel model: RecordsModel {}
    property ResultAdapter adapter: ResultAdapter {}
    property TrendController trend: TrendController {
        recordsModel: root.model
        recordsController: root.records
        resultAdapter: root.adapter
    }

    TrendChart {
        id: chart
        anchors.fill: parent
    }
    Connections {
        target: chart.canvas
        function onPainted() { ++root.paints }
    }

    function setUp() {
        const rows = []
        const newest = new Date(2024, 11, 31, 18, 0, 0).getTime()
        for (let i = 0; i < 5000; ++i) {
            const time = newest - i * 7200000
            const values = {}
            for (let v = 0; v < 20; ++v)
                values["m" + v] = { value: (i % 97) * 0.1 + v, unit: "мм/с", name: "Значение " + v }
            scriptResults.push({ resultJSON: values })
            rows.push({ key: "r" + i, tag: i % 3 === 0 ? "B" : "A", recordTimeValid: true, recordTimestamp: time,
                        recordTime: "", hasExceedance: i % 50 === 0, stateColor: "", statePriority: 0,
                        sourceResultIndex: i })
        }
        rawResults = deliveredResults
        model.replace(rows)
        extracted = rawResults.map(raw => adapter.extractScalarValues(raw))
        trend.rebuild()
        chart.points = trend.points
        return trend.metrics.length * 10000 + trend.points.length
    }

    function rebuildWarm() {
        trend.rebuild()
        return trend.points.length
    }

    function rebuildCold() {
        trend.scalarValuesDatasetSignature = ""
        trend.rebuild()
        return trend.points.length
    }

    // Arg: the results made in script (true) or delivered (false).
    function useResults(script) {
        rawResults = script ? scriptResults : deliveredResults
        trend.scalarValuesDatasetSignature = ""
        trend.rebuild()
        return trend.points.length
    }

    // The same rows read once and every value of each, as the cache holds
    // them, read as a number; the points made are those a rebuild shows, one
    // {x, y} a row for the first value (the rebuild makes the points of the
    // selected metric only).
    function rowsFloor() {
        const shown = []
        let sum = 0
        for (let i = 0; i < model.count; ++i) {
            const row = model.get(i)
            const values = extracted[row.sourceResultIndex]
            const x = Number(row.recordTimestamp)
            for (let v = 0; v < values.length; ++v)
                sum += Number(values[v].value)
            shown.push({ x: x, y: Number(values[0].value) })
        }
        return isFinite(sum) ? shown.length : -1
    }

    // The packs the warm cache holds, in the model's row order.
    function cachedPacks() {
        const packs = []
        for (let i = 0; i < model.count; ++i)
            packs.push(trend.scalarValuesCache[model.get(i).key][trend.packMember])
        return packs
    }
    function rowTimes() {
        const times = []
        for (let i = 0; i < model.count; ++i)
            times.push(Number(model.get(i).recordTimestamp))
        return times
    }

    // The packed floor's points of one metric from its columns.
    function pointsOf(xs, ys) {
        const shown = []
        for (let k = 0; k < xs.length; ++k)
            shown.push({ x: xs[k], y: ys[k] })
        return shown.length
    }

    function layout() {
        chart.updatePointOffsets()
        return chart.dateLayout.length
    }

    function linearFloor() {
        const list = chart.points
        const xs = new Array(list.length)
        for (let i = 0; i < list.length; ++i)
            xs[i] = chart.plotLeft + (list[i].x - chart.minimumX) / (chart.maximumX - chart.minimumX) * chart.plotWidth
        return xs.length
    }

    function requestPaint() {
        chart.canvas.requestPaint()
        return paints
    }
}
)";

struct Bench : QmlBenchHost
{
    Bench() : QmlBenchHost(benchQml, "MasterTrends.qml")
    {
        // The rows of a records reply: each result's values a record of 20
        // value records, with the script's numbers.
        const vovezero::ScriptJson script(&engine);
        QJsonArray rows;
        for (int i = 0; i < 5000; ++i) {
            QJsonObject values;
            for (int v = 0; v < 20; ++v)
                values.insert(QStringLiteral("m%1").arg(v),
                              QJsonObject{{QStringLiteral("value"), (i % 97) * 0.1 + v},
                                          {QStringLiteral("unit"), QStringLiteral("мм/с")},
                                          {QStringLiteral("name"), QStringLiteral("Значение %1").arg(v)}});
            rows.append(QJsonObject{{QStringLiteral("resultJSON"), values}});
        }
        QJSValue delivered = vovezero::ScriptJson::newList(&engine, rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            delivered.setProperty(quint32(i), script.rowToScript(rows.at(i)));
        root->setProperty("deliveredResults", QVariant::fromValue(delivered));
        const int made = call("setUp").toInt();
        if (made != 20 * 10000 + 5000)
            qFatal("bench component: %d metrics and points, 20 metrics of 5000 points expected", made);
    }

    // Asks for one canvas paint and waits until it is done.
    bool paintOnce()
    {
        const int before = root->property("paints").toInt();
        call("requestPaint");
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (root->property("paints").toInt() > before)
                loop.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
        poll.start();
        limit.start(60000);
        return loop.exec() == 0;
    }
};

// The numbers of the warm cache's packs, read once: each row's time and its
// values as (metric, number), metrics numbered by key in first-seen order.
struct PackedRows
{
    QList<double> times;
    QList<QList<std::pair<int, double>>> values;
    int metrics = 0;

    explicit PackedRows(QmlBenchHost& host)
    {
        const auto script = [&host](const char* method) {
            const QVariant value = host.call(method);
            return value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>()
                                                                       : host.engine.toScriptValue(value);
        };
        const QJSValue packs = script("cachedPacks");
        const QJSValue rowTimes = script("rowTimes");
        QHash<QString, int> ids;
        const int rows = packs.property(QStringLiteral("length")).toInt();
        for (int r = 0; r < rows; ++r) {
            const vovezero::ScalarValueCollector::Pack pack =
                vovezero::ScalarValueCollector::packOf(packs.property(quint32(r)));
            if (!pack)
                qFatal("bench: row %d has no pack in the warm cache", r);
            QList<std::pair<int, double>> row;
            for (const vovezero::ScalarValueCollector::Entry& entry : *pack) {
                const auto id = ids.constFind(entry.key);
                row.append({id != ids.cend() ? *id : *ids.insert(entry.key, int(ids.size())),
                            entry.value.toNumber()});
            }
            values.append(row);
            times.append(rowTimes.property(quint32(r)).toNumber());
        }
        metrics = int(ids.size());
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

void floor(benchmark::State& state, const char* method, const char* name)
{
    Bench& b = bench();
    g_floorNs[name] = timed(state, [&] { return b.call(method); });
}

void run(benchmark::State& state, const char* method, const char* floorName)
{
    Bench& b = bench();
    setRatio(state, floorName, timed(state, [&] { return b.call(method); }));
}

void BM_rows_floor(benchmark::State& state)
{
    floor(state, "rowsFloor", "rows");
}
BENCHMARK(BM_rows_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Every number folded into its metric's columns (records newest first, so
// each column is read back oldest first), then the first metric's points
// made in script from its two columns.
void BM_packed_floor(benchmark::State& state)
{
    Bench& b = bench();
    b.call("rebuildWarm");
    const PackedRows rows(b);
    struct Column
    {
        QList<int> rows;
        QList<double> xs;
        QList<double> ys;
    };
    g_floorNs["packed"] = timed(state, [&] {
        QList<Column> columns(rows.metrics);
        for (Column& column : columns) {
            column.rows.reserve(rows.times.size());
            column.xs.reserve(rows.times.size());
            column.ys.reserve(rows.times.size());
        }
        for (qsizetype r = 0; r < rows.times.size(); ++r) {
            for (const auto& [metric, y] : rows.values[r]) {
                if (!std::isfinite(y))
                    continue;
                Column& column = columns[metric];
                column.rows.append(int(r));
                column.xs.append(rows.times[r]);
                column.ys.append(y);
            }
        }
        const Column& shown = columns.constFirst();
        const qsizetype n = shown.xs.size();
        QJSValue xs = vovezero::ScriptJson::newList(&b.engine, n);
        QJSValue ys = vovezero::ScriptJson::newList(&b.engine, n);
        for (qsizetype k = 0; k < n; ++k) {
            xs.setProperty(quint32(k), shown.xs[n - 1 - k]);
            ys.setProperty(quint32(k), shown.ys[n - 1 - k]);
        }
        return b.call("pointsOf", xs, ys);
    });
    state.counters["metrics"] = rows.metrics;
}
BENCHMARK(BM_packed_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_warm(benchmark::State& state)
{
    Bench& b = bench();
    const double ns = timed(state, [&] { return b.call("rebuildWarm"); });
    setRatio(state, "packed", ns);
    if (const double script = g_floorNs["rows"]; script > 0)
        state.counters["ratio_to_script_floor"] = ns / script;
}
BENCHMARK(BM_rebuild_warm)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_rebuild_cold(benchmark::State& state)
{
    run(state, "rebuildCold", "rows");
}
BENCHMARK(BM_rebuild_cold)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same over results made in script, whose values are read member by member.
void BM_rebuild_cold_script_results(benchmark::State& state)
{
    Bench& b = bench();
    if (b.call("useResults", true).toInt() != 5000)
        state.SkipWithError("the script results do not give 5000 points");
    run(state, "rebuildCold", "rows");
    b.call("useResults", false);
}
BENCHMARK(BM_rebuild_cold_script_results)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_linear_floor(benchmark::State& state)
{
    floor(state, "linearFloor", "linear");
}
BENCHMARK(BM_linear_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_day_layout(benchmark::State& state)
{
    run(state, "layout", "linear");
}
BENCHMARK(BM_day_layout)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_canvas_paint(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!b.paintOnce()) {
            state.SkipWithError("the canvas did not paint");
            return;
        }
    }
    setRatio(state, "linear", nsPerIteration(t0, state));
}
BENCHMARK(BM_canvas_paint)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
