// The diagnostic runner window's target list over a 5000-node hierarchy
// (100 groups, each holding a nested group with four objects of 11 points:
// 200 groups, 400 objects, 4400 points), hosted offscreen over the QML
// tests' doubles of the session and the runner. rebuildTargets(null) (the
// rebuild on showing and on a project change) and refreshSelectionStates()
// after one point's box flipped are timed against the floor: a plain script
// loop in the same engine over the same list that builds as many plain
// objects of the same members. Each case also reports the GUI stall: the call
// plus the list's layout and one turn of the event loop (polish, sync and the
// offscreen frame), in milliseconds and in 16.7 ms frames.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int hierarchyNodes = 5000;
constexpr double frameMs = 1000.0 / 60.0;

constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
import "@SUPPORT@"
DiagnosticRunnerWindow {
    id: bench
    width: 940
    height: 760
    runner: FakeDiagnosticRunner {
        scripts: [
            { text: "Скрипт A", fileName: "a.js", path: "/p/scripts/a.js" },
            { text: "Скрипт B", fileName: "b.js", path: "/p/scripts/b.js" }
        ]
    }
    session: FakeMainSession { loaded: true }

    // 100 blocks of 50 nodes: a group, a nested group and four objects of
    // 11 points, the points' scripts alternating.
    function makeHierarchy() {
        const nodes = []
        for (let g = 0; g < 100; ++g) {
            nodes.push({ name: "Цех " + g, uuid: "g" + g, depth: 0, nodeType: "Группа", scriptName: "" })
            nodes.push({ name: "Линия " + g, uuid: "l" + g, depth: 1, nodeType: "Группа", scriptName: "" })
            for (let o = 0; o < 4; ++o) {
                nodes.push({ name: "Насос " + g + "." + o, uuid: "o" + g + "." + o, depth: 2, nodeType: "Объект",
                             scriptName: "" })
                for (let p = 0; p < 11; ++p)
                    nodes.push({ name: "Точка " + p, uuid: "p" + g + "." + o + "." + p, depth: 3,
                                 nodeType: "Точка", scriptName: p % 2 === 0 ? "a.js" : "b.js" })
            }
        }
        session.hierarchy = nodes
        return nodes.length
    }

    // The same walk over the same list, one plain object of the row's members
    // per node.
    function floorWalk() {
        const nodes = session.hierarchy
        const rows = []
        for (let i = 0; i < nodes.length; ++i) {
            const node = nodes[i]
            const point = node.nodeType === "Точка"
            rows.push({ name: String(node.name), uuid: String(node.uuid), depth: Number(node.depth),
                        nodeType: String(node.nodeType), scriptName: point ? String(node.scriptName) : "",
                        checkable: true, checked: point, partiallyChecked: false, hasPoints: point })
        }
        return rows.length
    }

    function rebuild() {
        rebuildTargets(null)
        return targetModel.count
    }

    // Flips the box of the third point of the first object (a row in view),
    // so the next refresh changes that object and both enclosing groups.
    function flipPoint() {
        targetModel.setProperty(5, "checked", !targetModel.get(5).checked)
    }

    function refresh() {
        refreshSelectionStates()
        return targetModel.get(0).partiallyChecked
    }
}
)";

QByteArray benchSource()
{
    QByteArray qml(benchQml);
    qml.replace("@SUPPORT@",
                QUrl::fromLocalFile(QStringLiteral(KVR_QML_TEST_SUPPORT_DIR)).toString().toUtf8());
    return qml;
}

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

struct Bench : QmlBenchHost
{
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;
    int nodes = 0;

    Bench() : QmlBenchHost(benchSource().constData(), "RunnerWindow.qml")
    {
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window)
            qFatal("bench component: not a window");
        list = window->findChild<QQuickItem*>(QStringLiteral("targetList"));
        if (!list)
            qFatal("bench component: the window has no targetList");
        nodes = call("makeHierarchy").toInt();
        if (nodes != hierarchyNodes)
            qFatal("bench component: %d nodes built, %d expected", nodes, hierarchyNodes);
        // Showing rebuilds the list once; wait until it has.
        window->show();
        const auto t0 = std::chrono::steady_clock::now();
        while (targetCount() != nodes) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(30))
                qFatal("bench component: the window did not build its targets");
        }
        settle();
    }

    int targetCount() const
    {
        const auto* model = root->property("targetModel").value<QObject*>();
        return model ? model->property("count").toInt() : 0;
    }

    // Lays the list out and runs one turn of the event loop, with the
    // deletion of the delegates a rebuild dropped.
    void settle()
    {
        QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

void BM_targets_floor(benchmark::State& state)
{
    Bench& b = bench();
    QVariant objects;
    g_floorNs["targets"] = timed(state, [&b, &objects] { return objects = b.call("floorWalk"); });
    state.counters["objects"] = objects.toDouble();
}
BENCHMARK(BM_targets_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times `step` after an untimed `prepare` and settle; the stall adds the
// settle after the step.
template <typename Prepare>
void runStep(benchmark::State& state, Bench& b, Prepare prepare, const char* step)
{
    double total = 0, stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        b.settle();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(b.call(step));
        const auto t1 = std::chrono::steady_clock::now();
        b.settle();
        const auto t2 = std::chrono::steady_clock::now();
        total += elapsedNs(t1 - t0);
        stall += elapsedNs(t2 - t0);
    }
    const double iterations = double(state.iterations());
    setRatio(state, "targets", total / iterations);
    const double stallMs = stall / iterations / 1e6;
    state.counters["rows"] = b.targetCount();
    state.counters["stall_ms"] = stallMs;
    state.counters["stall_frames"] = stallMs / frameMs;
}

void BM_rebuild_targets(benchmark::State& state)
{
    Bench& b = bench();
    runStep(
        state, b, [] {}, "rebuild");
}
BENCHMARK(BM_rebuild_targets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_refresh_selection_states(benchmark::State& state)
{
    Bench& b = bench();
    runStep(
        state, b, [&b] { b.call("flipPoint"); }, "refresh");
}
BENCHMARK(BM_refresh_selection_states)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
