// The diagnostics builder's node canvas over 200 cards and 300 connections in
// an offscreen window: one paint of the connection layer (the canvas's own
// painting function on the layer's 2D context) against an empty paint of the
// same canvas and context (the floor: the same reset and transform, no
// catalogue, so no connection is walked), reported as a ratio; and the time
// of one pan step, from a scroll of 10 px until the window has shown the frame,
// against an idle frame of the same window (ratio_to_idle); offscreen frames
// are not paced by a display, so both are the work of a frame.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QEventLoop>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

FloorTime g_floorNs;

constexpr char canvasQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Window {
    width: 1200
    height: 800
    visible: true
    ListModel {
        id: blocks
        dynamicRoles: true
    }
    DiagnosticBlockCatalog {
        id: catalog
    }
    DiagnosticNodeCanvas {
        id: canvas
        anchors.fill: parent
        blockModel: blocks
        blockCatalog: catalog
    }
    // 200 adders on a 20 × 10 grid; card i reads card i − 1 on its left
    // input (199) and card i − 99 on its right input from card 99 on (101).
    function build() {
        const ports = [{ key: "left", title: "Вход 1", type: "number" },
                       { key: "right", title: "Вход 2", type: "number" }]
        for (let i = 0; i < 200; ++i) {
            const inputs = {}
            if (i > 0)
                inputs.left = "b" + (i - 1)
            if (i >= 99)
                inputs.right = "b" + (i - 99)
            blocks.append({ uid: "b" + i, type: i % 3 === 0 ? "add" : "greaterThan", title: "Блок " + i, comment: "",
                            inputs: inputs, inputPorts: ports,
                            outputPorts: [{ key: "", title: "Выход", type: "number" }],
                            nodeX: 20 + 320 * (i % 20), nodeY: 20 + 200 * Math.floor(i / 20) })
        }
        canvas.revision += 1
        canvas.selectedUids = ["b50"]
        return blocks.count
    }
    function ready() {
        return canvas.connectionLayer.available
    }
    function paint() {
        canvas.paintConnections(canvas.connectionLayer.getContext("2d"))
        return 0
    }
    function setFloor(on) {
        canvas.blockCatalog = on ? null : catalog
        return 0
    }
    function panStep() {
        const v = canvas.viewport
        v.contentX = v.contentX >= 4000 ? 0 : v.contentX + 10
        return v.contentX
    }
}
)";

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

struct Bench
{
    QmlBenchHost host{canvasQml, "NodeCanvas.qml"};
    QQuickWindow* window = nullptr;

    Bench()
    {
        window = qobject_cast<QQuickWindow*>(host.root.get());
        if (!window)
            qFatal("bench: the root is not a window");
        host.call("build");
        while (!host.call("ready").toBool())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        waitFrame();
    }

    // Runs the event loop until the window has shown its next frame.
    void waitFrame()
    {
        QEventLoop loop;
        const auto connection =
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
        QObject::disconnect(connection);
    }
};

void BM_floor_empty_paint(benchmark::State& state)
{
    Bench b;
    b.host.call("setFloor", true);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.host.call("paint"));
    g_floorNs = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
}
BENCHMARK(BM_floor_empty_paint)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_connection_paint(benchmark::State& state)
{
    Bench b;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.host.call("paint"));
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["cards"] = 200;
    state.counters["connections"] = 300;
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
}
BENCHMARK(BM_connection_paint)->UseRealTime()->Unit(benchmark::kMicrosecond);

FloorTime g_idleFrameNs;

// The window's frames, each after a pan step (the scroll, the layer's
// repaint) or, idle, after nothing but a request for the frame. Offscreen,
// a frame is shown as soon as it is rendered, not at a display's pace.
double frames(benchmark::State& state, bool panning)
{
    Bench b;
    state.SetLabel("offscreen: frames are not paced by a display");
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (panning)
            b.host.call("panStep");
        b.waitFrame();
        total += elapsedNs(std::chrono::steady_clock::now() - t0);
    }
    const double ns = total / double(state.iterations());
    state.counters["frame_ms"] = ns / 1e6;
    return ns;
}

// Runs before the pan steps, which report their ratio to it.
void BM_idle_frame(benchmark::State& state)
{
    g_idleFrameNs = frames(state, false);
}
BENCHMARK(BM_idle_frame)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_pan_step_frame(benchmark::State& state)
{
    const double ns = frames(state, true);
    if (g_idleFrameNs > 0)
        state.counters["ratio_to_idle"] = ns / g_idleFrameNs;
}
BENCHMARK(BM_pan_step_frame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runQmlBenchmarks(argc, argv);
}
