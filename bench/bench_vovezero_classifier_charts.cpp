// The classifier page's line chart: paintLine of one 100 000-sample series
// (with a threshold and zero included) on a 600 × 200 Canvas of an offscreen
// window, against clearing the same canvas (the floor). Each iteration asks
// for a paint and renders the window once (grabWindow), so both roads include
// the Canvas's own frame. BM_paint_line repaints the same series (its plan is
// kept between paints); BM_paint_line_new_series paints a new array each time.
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
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/ClassifierChartPainter.js" as ClassifierChartPainter
Canvas {
    id: canvas
    width: 600
    height: 200
    property bool drawLine: false
    property int paints: 0
    property var series: []
    readonly property var colors: ({ secondary: "#657381", grid: "#dde2e7", error: "#c62828",
                                     warning: "#b26a00" })

    function setUp(count) {
        const values = new Array(count)
        for (let i = 0; i < count; ++i)
            values[i] = Math.sin(i * 0.001) * 3 + (i % 17) * 0.01
        series = [{ values: values, color: "#6748b5", width: 1.5 }]
        return values.length
    }

    // fresh: the series' values as a new array, so the paint cannot reuse the
    // plan kept for the last one (the copy is timed with it).
    function ask(line, fresh) {
        drawLine = line
        if (fresh)
            series = [{ values: series[0].values.slice(), color: "#6748b5", width: 1.5 }]
        requestPaint()
        return paints
    }

    onPaint: {
        const context = getContext("2d")
        if (drawLine)
            ClassifierChartPainter.paintLine(context, width, height, series, 2, [], true, colors, NaN)
        else
            ClassifierChartPainter.clear(context, width, height)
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

    // One paint of the chosen road and the window's frame that shows it.
    void paintOnce(bool line, bool fresh = false)
    {
        const int before = call("ask", line, fresh).toInt();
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
        b.paintOnce(false);
    g_floorNs["paint"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_clear_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_paint_line(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.paintOnce(true);
    setRatio(state, "paint", nsPerIteration(t0, state));
    state.counters["samples"] = b.samples;
}
BENCHMARK(BM_paint_line)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first paint of a series: every value goes to C++ for the plan.
void BM_paint_line_new_series(benchmark::State& state)
{
    Bench& b = bench();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.paintOnce(true, true);
    setRatio(state, "paint", nsPerIteration(t0, state));
    state.counters["samples"] = b.samples;
}
BENCHMARK(BM_paint_line_new_series)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
