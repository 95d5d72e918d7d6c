// The JSON viewer's rebuild of its rows: expandFirstLevel() and one toggleRow()
// on (a) one member holding a 100 000-element array and (b) 1 000 members that
// are objects of 20 keys, in an offscreen JsonViewerWindow. The floor is a
// plain script walk in the same engine over the same members that builds as
// many plain objects (of as many members) as the viewer builds rows. Each
// viewer case also reports `interactive_ms`: the call plus the list's layout
// and one turn of the event loop, until the list answers input again.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

enum Shape
{
    longArray = 0,
    manyObjects = 1
};

FloorTime g_floorNs[2];

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

constexpr char viewerQml[] = R"(
import QtQuick
import Kvrd.Vovezero
JsonViewerWindow {}
)";

// Documents, the steps under test, and the floor walk.
constexpr char helperQml[] = R"(
import QtQml
QtObject {
    function documentOf(shape) {
        if (shape === 0) {
            const values = new Array(100000)
            for (let i = 0; i < values.length; ++i)
                values[i] = i * 0.5
            return { values: values }
        }
        const doc = {}
        for (let i = 0; i < 1000; ++i) {
            const item = {}
            for (let k = 0; k < 20; ++k)
                item["k" + k] = i * 20 + k
            doc["o" + i] = item
        }
        return doc
    }
    function open(viewer, shape) {
        viewer.recordData = { pointName: "P", recordTime: "T", rawResult: { resultJSON: documentOf(shape) } }
        viewer.openRecord()
    }
    function collapse(viewer) {
        viewer.collapseAll()
    }
    function expandLevel(viewer) {
        viewer.expandFirstLevel()
        return viewer.rows.length
    }
    function toggleFirst(viewer) {
        viewer.toggleRow(viewer.rows[0])
        return viewer.rows.length
    }
    // Every member of the document and of its containers at depth 0, one
    // plain object of eight members each, the same count as the viewer's rows.
    function floorWalk(doc) {
        const out = []
        for (const key of Object.keys(doc)) {
            const value = doc[key]
            out.push({ key: key, value: value, text: "", valueType: "", path: key, depth: 0,
                       hasChildren: true, expanded: true })
            for (const child of Object.keys(value))
                out.push({ key: child, value: value[child], text: "", valueType: "", path: key + "/" + child,
                           depth: 1, hasChildren: false, expanded: false })
        }
        return out.length
    }
    property var floorDocument: null
    function prepareFloor(shape) {
        floorDocument = documentOf(shape)
    }
    function floor() {
        return floorWalk(floorDocument)
    }
}
)";

struct Bench
{
    QQmlEngine engine;
    std::unique_ptr<QObject> viewer;
    std::unique_ptr<QObject> helper;
    QQuickItem* list = nullptr;

    Bench()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        viewer = create(viewerQml);
        helper = create(helperQml);
        list = viewer->findChild<QQuickItem*>(QStringLiteral("jsonTree"));
        if (!list)
            qFatal("bench: the viewer has no jsonTree");
    }

    std::unique_ptr<QObject> create(const char* qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("file:///kvr-bench/Bench.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qFatal("bench component: %s", qPrintable(component.errorString()));
        return object;
    }

    QVariant call(const char* method, const QVariant& argument = QVariant())
    {
        QVariant result;
        if (argument.isValid())
            QMetaObject::invokeMethod(helper.get(), method, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant::fromValue(viewer.get())),
                                      Q_ARG(QVariant, argument));
        else
            QMetaObject::invokeMethod(helper.get(), method, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, QVariant::fromValue(viewer.get())));
        return result;
    }

    // Lays the list out and runs one turn of the event loop (polish, sync and
    // the offscreen frame).
    void settle()
    {
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
    }
};

void BM_floor_walk(benchmark::State& state)
{
    Bench b;
    QVariant result;
    QMetaObject::invokeMethod(b.helper.get(), "prepareFloor", Q_RETURN_ARG(QVariant, result),
                              Q_ARG(QVariant, int(state.range(0))));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QMetaObject::invokeMethod(b.helper.get(), "floor", Q_RETURN_ARG(QVariant, result));
        benchmark::DoNotOptimize(result);
    }
    g_floorNs[state.range(0)] = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["objects"] = result.toDouble();
}
BENCHMARK(BM_floor_walk)->Arg(longArray)->Arg(manyObjects)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times `step` after an untimed `prepare` and settle; `interactive_ms` adds
// the settle after the step.
template <typename Prepare, typename Step>
void runStep(benchmark::State& state, Bench& b, int shape, Prepare prepare, Step step)
{
    double total = 0, interactive = 0;
    QVariant rows;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        b.settle();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        rows = step();
        const auto t1 = std::chrono::steady_clock::now();
        b.settle();
        const auto t2 = std::chrono::steady_clock::now();
        total += elapsedNs(t1 - t0);
        interactive += elapsedNs(t2 - t0);
    }
    const double ns = total / double(state.iterations());
    state.counters["rows"] = rows.toDouble();
    state.counters["interactive_ms"] = interactive / double(state.iterations()) / 1e6;
    if (g_floorNs[shape] > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs[shape];
}

// From the collapsed document.
void BM_expand_first_level(benchmark::State& state)
{
    const int shape = int(state.range(0));
    Bench b;
    b.call("open", shape);
    runStep(
        state, b, shape, [&b] { b.call("collapse"); }, [&b] { return b.call("expandLevel"); });
}
BENCHMARK(BM_expand_first_level)
    ->Arg(longArray)
    ->Arg(manyObjects)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One toggle of the first member: on the long array it expands the collapsed
// array (100 001 rows); on the objects, with every member expanded, it
// collapses the first one and rebuilds the rows of all the others.
void BM_toggle_row(benchmark::State& state)
{
    const int shape = int(state.range(0));
    Bench b;
    b.call("open", shape);
    runStep(
        state, b, shape,
        [&b, shape] {
            b.call("collapse");
            if (shape == manyObjects)
                b.call("expandLevel");
        },
        [&b] { return b.call("toggleFirst"); });
}
BENCHMARK(BM_toggle_row)->Arg(longArray)->Arg(manyObjects)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
