// The classifier page's line chart: paintLine of one 100 000-sample series
// (with a threshold and zero included) on a 600 × 200 Canvas of an offscreen
// window, against clearing the same canvas (the floor). Each iteration asks
// for a paint and renders the window once (grabWindow), so every road
// includes the Canvas's own frame. BM_paint_line draws as the page does: the
// canvas gets the grid and the labels, a SampleLine item over it the marks,
// built into scene-graph geometry in the frame; it repaints the same series
// (its plan is kept between paints), BM_paint_line_new_series paints a new
// array each time. The _canvas roads draw everything on the canvas, as a
// paint without the item does.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Charts 1.0
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/ClassifierChartPainter.js" as ClassifierChartPainter
Canvas {
    id: canvas
    width: 600
    height: 200
    // 0: clear, 1: the line on the canvas alone, 2: the line's marks on the item.
    property int road: 0
    property int paints: 0
    property var series: []
    readonly property var colors: ({ secondary: "#657381", grid: "#dde2e7", error: "#c62828",
                                     warning: "#b26a00" })

    SampleLine {
        id: marks
        anchors.fill: parent
    }

    function setUp(count) {
        const values = new Array(count)
        for (let i = 0; i < count; ++i)
            values[i] = Math.sin(i * 0.001) * 3 + (i % 17) * 0.01
        series = [{ values: values, color: "#6748b5", width: 1.5 }]
        return values.length
    }

    // fresh: the series' values as a new array, so the paint cannot reuse the
    // plan kept for the last one (the copy is timed with it).
    function ask(chosen, fresh) {
        road = chosen
        if (fresh)
            series = [{ values: series[0].values.slice(), color: "#6748b5", width: 1.5 }]
        requestPaint()
        return paints
    }

    onPaint: {
        const context = getContext("2d")
        if (road === 2) {
            ClassifierChartPainter.paintLine(context, width, height, series, 2, [], true, colors, NaN, marks)
        } else {
            if (!marks.empty)
                marks.clear()
            if (road === 1)
                ClassifierChartPainter.paintLine(context, width, height, series, 2, [], true, colors, NaN)
            else
                ClassifierChartPainter.clear(context, width, height)
        }
        ++paints
    }
}
)";

struct Bench : QmlBenchHost
{
    QQuickWindow window;
    int samples = 0;

    Bench() : QmlBenchHost(benchQml, "ClassifierCharts.qml")
    {
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item)
            qFatal("bench component: not an item");
        item->setParentItem(window.contentItem());
        window.resize(600, 200);
        window.show();
        samples = call("setUp", 100000).toInt();
    }

    enum Road
    {
        Clear = 0,
        Canvas = 1,
        Scene = 2
    };

    // One paint of the chosen road and the window's frame that shows it.
    void paintOnce(Road road, bool fresh = false)
    {
        const int before = call("ask", int(road), fresh).toInt();
        window.grabWindow();
        QElapsedTimer waited;
        waited.start();
        while (root->property("paints").toInt() == before) {
            if (waited.elapsed() > 10000)
                qFatal("bench component: the canvas did not paint");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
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

void BM_clear_floor(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.paintOnce(Bench::Clear);
    g_floorNs["paint"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_clear_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void paintLine(benchmark::State& state, Bench::Road road, bool fresh)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.paintOnce(road, fresh);
    setRatio(state, "paint", nsPerIteration(t0, state));
    state.counters["samples"] = b.samples;
}

void BM_paint_line(benchmark::State& state)
{
    paintLine(state, Bench::Scene, false);
}
BENCHMARK(BM_paint_line)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first paint of a series: every value goes to C++ for the plan.
void BM_paint_line_new_series(benchmark::State& state)
{
    paintLine(state, Bench::Scene, true);
}
BENCHMARK(BM_paint_line_new_series)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_paint_line_canvas(benchmark::State& state)
{
    paintLine(state, Bench::Canvas, false);
}
BENCHMARK(BM_paint_line_canvas)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_paint_line_canvas_new_series(benchmark::State& state)
{
    paintLine(state, Bench::Canvas, true);
}
BENCHMARK(BM_paint_line_canvas_new_series)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
