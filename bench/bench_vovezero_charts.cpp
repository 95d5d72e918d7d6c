// Chart paths and lines, each next to its bare floor:
// - SpectrumPathCache::prepare of 200k and 1M points, cold, against a bare loop
//   that reads the same x and y through QJSValue; the same points packed in C++
//   (as an opaque value, and as a producer's list in a QML engine) against one
//   pass over the list;
// - a warm zoom at budget 4096 against a linear min/max scan of the range;
// - SignalPolylineItem's `points` conversion of 100k maps against a bare
//   toDouble loop, and its selection of 1M samples against one linear pass;
// - the line geometry of 4096 points against filling as many vertices into a
//   reserved buffer, and the node reuse path of an unchanged frame.
// Report each as the ratio of the two times. The cache's benchmarks count the
// vertices per pixel column of a plot 2048 columns wide (budget 4096), at most 2.

#include "polyline_builder.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/packed_spectrum_points.h"
#include "vovezero/charts/signal_polyline_item.h"
#include "vovezero/charts/spectrum_path_cache.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSGNode>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Built on the first call, which comes from a running benchmark and so after main has made the
// application object. All script values that spectrum() returns live in this one engine.
QJSEngine& engine()
{
    static QJSEngine e;
    return e;
}

// The points as a script would build them: an array of n objects with x rising by 0.5 and y
// between 0 and 100. Every read of a coordinate has to go through the engine.
QJSValue spectrum(int n)
{
    const QJSValue make = engine().evaluate(
        "(n => Array.from({length: n}, (_, i) => ({x: i * 0.5, y: Math.abs(Math.sin(i * 0.001)) * 100})))");
    return make.call({n});
}

// The budget is two vertices per pixel column, so 4096 stands for a plot 2048 columns wide.
// countVertices divides by that width: a result with a count of 4096 reports 2.
constexpr int pointBudget = 4096;
constexpr int pixelColumns = pointBudget / 2;

void countVertices(benchmark::State& state, const QVariantMap& result)
{
    state.counters["vertices_per_column"] = result.value(QStringLiteral("count")).toDouble() / pixelColumns;
}

// Prepares the whole of `source` in a new cache each iteration.
void prepareCold(benchmark::State& state, const QJSValue& source)
{
    // The last point lies at (n - 1) * 0.5, just inside the right edge: for 200000 points x ends
    // at 99999.5 in a rectangle 100000 wide. The height of 100 takes in all of y.
    const QRectF all(0, 0, state.range(0) * 0.5, 100);
    QVariantMap result;
    for (auto _ : state) {
        // The cache is made inside the loop so that no iteration finds anything an earlier one
        // prepared. Its construction and destruction are therefore part of the time.
        SpectrumPathCache cache;
        benchmark::DoNotOptimize(result = cache.prepare(source, all, pointBudget, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Counts the result of the last iteration, which is why `result` is declared outside the loop.
    countVertices(state, result);
}

void BM_PrepareCold(benchmark::State& state)
{
    prepareCold(state, spectrum(int(state.range(0))));
}
BENCHMARK(BM_PrepareCold)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Uses the same formula as spectrum(), so the packed rows and the script rows work on equal values
// and differ only in how the points are stored.
QList<QPointF> packedSpectrum(int n)
{
    QList<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i * 0.5, std::abs(std::sin(i * 0.001)) * 100));
    return points;
}

// The packed form as a script hands it on: an opaque value.
void BM_PrepareColdPacked(benchmark::State& state)
{
    // The list is built and wrapped before prepareCold starts its loop, so only the preparation is
    // timed.
    prepareCold(state, engine().toScriptValue(
                           QVariant::fromValue(PackedSpectrumPoints{packedSpectrum(int(state.range(0)))})));
}
BENCHMARK(BM_PrepareColdPacked)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The packed form as a producer hands it to script: a QList<QPointF>, which an
// engine that knows the point type (QtQml imported) shows as a sequence.
QQmlEngine& qmlEngine()
{
    static QQmlEngine e;
    // The static initialiser runs the import once, after the engine above it exists. The component
    // is given its text directly, so the URL only names it and no such file is read. The created
    // object is not needed and is deleted at once.
    static const bool imported = [] {
        QQmlComponent component(&e);
        component.setData("import QtQml\nQtObject {}", QUrl(QStringLiteral("file:///points.qml")));
        delete component.create();
        return true;
    }();
    Q_UNUSED(imported);
    return e;
}

void BM_PrepareColdProducer(benchmark::State& state)
{
    const QJSValue source =
        qmlEngine().toScriptValue(QVariant::fromValue(packedSpectrum(int(state.range(0)))));
    // An array would take the element-by-element road and the row would measure something else.
    // SkipWithError does not return: prepareCold is still entered, but its loop then runs no
    // iteration and the row carries this message.
    if (source.isArray())
        state.SkipWithError("the list reached script as an array");
    prepareCold(state, source);
}
BENCHMARK(BM_PrepareColdProducer)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PackedFloor(benchmark::State& state)
{
    const QList<QPointF> points = packedSpectrum(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const QPointF& p : points)
            sum += p.x() + p.y();
        // Keeps the sum observable; without it the compiler could drop the whole pass.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackedFloor)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadFloor(benchmark::State& state)
{
    const QJSValue source = spectrum(int(state.range(0)));
    // The two names are made once, so the loop times property reads and not the building of
    // strings.
    const QString x = QStringLiteral("x");
    const QString y = QStringLiteral("y");
    for (auto _ : state) {
        double sum = 0;
        const quint32 n = source.property(QStringLiteral("length")).toUInt();
        for (quint32 i = 0; i < n; ++i) {
            // Three lookups per point: the element, then its x and its y. A million points make
            // three million.
            const QJSValue e = source.property(i);
            sum += e.property(x).toNumber() + e.property(y).toNumber();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadFloor)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

constexpr int zoomPoints = 1000000;

void BM_PrepareWarmZoom(benchmark::State& state)
{
    const QJSValue source = spectrum(zoomPoints);
    SpectrumPathCache cache;
    // The first call for this source is made outside the timed loop, so that the loop sees a cache
    // that already knows the points.
    cache.prepare(source, QRectF(0, 0, 1, 1), 4096, false);
    int step = 0;
    QVariantMap result;
    for (auto _ : state) {
        // The left edge moves through 0, 4000, ... 196000 and starts over, so successive calls ask
        // for different ranges. The furthest window ends at 446000, still inside the data, whose
        // last x is 499999.5.
        const double x0 = (step++ % 50) * 4000.0;
        benchmark::DoNotOptimize(result =
                                     cache.prepare(source, QRectF(x0, 0, 250000, 100), pointBudget, false));
    }
    countVertices(state, result);
}
BENCHMARK(BM_PrepareWarmZoom)->Unit(benchmark::kMicrosecond);

void BM_MinMaxScanFloor(benchmark::State& state)
{
    QList<QPointF> points;
    for (int i = 0; i < zoomPoints; ++i)
        points.append(QPointF(i * 0.5, std::abs(std::sin(i * 0.001)) * 100));
    int step = 0;
    for (auto _ : state) {
        // The same ranges as in BM_PrepareWarmZoom, as indices: with points 0.5 apart, 4000 in x
        // is 8000 points and a window of 250000 is 500000 points. The last range ends at 892000,
        // below zoomPoints.
        const qsizetype from = (step++ % 50) * 8000;
        double lo = INFINITY, hi = -INFINITY;
        for (qsizetype i = from; i < from + 500000; ++i) {
            lo = std::min(lo, points[i].y());
            hi = std::max(hi, points[i].y());
        }
        benchmark::DoNotOptimize(lo + hi);
    }
}
BENCHMARK(BM_MinMaxScanFloor)->Unit(benchmark::kMicrosecond);

// Makes the two functions public so that the benchmarks can call them directly, with no window and
// no render loop around them.
class BenchItem : public SignalPolylineItem
{
public:
    using SignalPolylineItem::selectVisiblePoints;
    using SignalPolylineItem::updatePaintNode;
};

QVariantList maps(int n)
{
    QVariantList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(QVariantMap{{QStringLiteral("x"), i * 0.01}, {QStringLiteral("y"), std::sin(i * 0.01)}});
    return list;
}

void BM_PointsConversion(benchmark::State& state)
{
    // The maps are built beforehand; the loop times setPoints alone.
    const QVariantList list = maps(100000);
    BenchItem item;
    for (auto _ : state)
        item.setPoints(list);
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_PointsConversion)->Unit(benchmark::kMillisecond);

void BM_ConversionFloor(benchmark::State& state)
{
    const QVariantList list = maps(100000);
    QList<QPointF> out;
    for (auto _ : state) {
        // An unshared list keeps its capacity when cleared, so after the first iteration the
        // appends no longer allocate.
        out.clear();
        for (const QVariant& v : list) {
            const QVariantMap m = v.toMap();
            out.append(
                QPointF(m.value(QStringLiteral("x")).toDouble(), m.value(QStringLiteral("y")).toDouble()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_ConversionFloor)->Unit(benchmark::kMillisecond);

// Unlike maps(), each entry holds a QPointF, with the index as its x.
QVariantList samples(int n)
{
    QVariantList list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(QPointF(i, std::sin(i * 0.001)));
    return list;
}

void BM_Selection(benchmark::State& state)
{
    BenchItem item;
    item.setPoints(samples(1000000));
    // The viewport covers every sample, x from 0 to 999999 and y within -1 to 1, so the selection
    // has to reduce the whole million to the budget: about 244 samples for each point of it.
    item.setViewport(QRectF(0, -1, 1000000, 2));
    item.setPointBudget(4096);
    for (auto _ : state)
        item.selectVisiblePoints();
}
BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond);

void BM_SelectionFloor(benchmark::State& state)
{
    BenchItem item;
    item.setPoints(samples(1000000));
    // Scans the points as the item holds them after conversion, so the variants play no part in
    // this floor.
    const QList<QPointF>& points = item.samplePoints();
    for (auto _ : state) {
        double lo = INFINITY, hi = -INFINITY;
        for (const QPointF& p : points) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        benchmark::DoNotOptimize(lo + hi);
    }
}
BENCHMARK(BM_SelectionFloor)->Unit(benchmark::kMillisecond);

constexpr int linePoints = 4096;

// The line steps 1920 / 4096 = 0.46875 in x and swings between 140 and 940 in y, so it stays
// inside the rectangle BM_Geometry passes to the builder and no segment falls outside it.
QList<QPointF> zigzag()
{
    QList<QPointF> points;
    for (int i = 0; i < linePoints; ++i)
        points.append(QPointF(i * 1920.0 / linePoints, 540 + 400 * std::sin(i * 0.05)));
    return points;
}

void BM_Geometry(benchmark::State& state)
{
    const QList<QPointF> points = zigzag();
    QList<PolylineBuilder::Vertex> buffer;
    buffer.reserve(PolylineBuilder::chunkVertices);
    // The callback captures nothing and reaches the buffer through its context, the `&buffer`
    // given to the builder. It only empties the list, so the vertices go nowhere and the storage
    // is used again.
    const auto flush = [](void* context) {
        static_cast<QList<PolylineBuilder::Vertex>*>(context)->clear();
    };
    for (auto _ : state) {
        buffer.clear();
        PolylineBuilder builder(buffer, 0.5, 1.5, QRectF(-1.5, -1.5, 1923, 1083), QColor(30, 144, 255, 200),
                                flush, &buffer);
        // Starts at 1 because each segment joins a point to the one before it: 4096 points give
        // 4095 segments.
        for (int i = 1; i < linePoints; ++i)
            builder.addSegment(points[i - 1], points[i]);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * linePoints);
}
BENCHMARK(BM_Geometry)->Unit(benchmark::kMicrosecond);

void BM_GeometryFloor(benchmark::State& state)
{
    const QList<QPointF> points = zigzag();
    // 4095 * 27 = 110565 vertices. Each run of 27 takes its position from one point, so `v / 27`
    // ends at 4094 and stays within the list.
    constexpr int vertices = (linePoints - 1) * 27;
    QList<PolylineBuilder::Vertex> buffer;
    buffer.reserve(vertices);
    for (auto _ : state) {
        buffer.clear();
        for (int v = 0; v < vertices; ++v) {
            const QPointF& p = points[v / 27];
            PolylineBuilder::Vertex vertex;
            vertex.set(float(p.x()), float(p.y()), 26, 113, 200, 200);
            buffer.append(vertex);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * linePoints);
}
BENCHMARK(BM_GeometryFloor)->Unit(benchmark::kMicrosecond);

void BM_GeometryReused(benchmark::State& state)
{
    BenchItem item;
    item.setSize(QSizeF(1920, 1080));
    // Two points are enough, as nothing about the item changes between the calls that are timed.
    item.setNormalizedPath(samples(2));
    // The null old node makes the item build its geometry here, before the timing. The loop hands
    // each returned node back in, as a scene graph would from frame to frame.
    QSGNode* node = item.updatePaintNode(nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(node = item.updatePaintNode(node, nullptr));
    // No scene graph has taken the node over, so it belongs to this function.
    delete node;
}
BENCHMARK(BM_GeometryReused);

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before the application is constructed, since that is when the platform is
    // chosen. A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vovezero::charts::registerChartTypes();
    // Qt has already removed its own options from argv by now; whatever the benchmark library does
    // not know either ends the run with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
