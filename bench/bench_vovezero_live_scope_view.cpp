// The live oscilloscope per controller tick: 8, 16 and 32 channels of full
// frames (600 points each) in full mode, three plots in view, five markers
// on each plot and one measurement row per channel, timed from the new
// channel list and liveChanged() until the window has shown the frame (the
// bindings, the plots' geometry and the offscreen render). The floor is the
// same window holding a bare Repeater of SignalPolyline over the same lists,
// one per plot in view (three), fed and timed the same way; reported as a
// ratio, which the plots' chrome, grids, markers and titles make. The counter
// "vertices_per_column" is the points the widest visible trace drew in its
// last frame per pixel column (at most 2 is the goal). Offscreen, a frame is
// shown as soon as it is rendered, not at a display's pace.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/signal_polyline_item.h"

#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

std::map<int, FloorTime> g_floorNs;

// The scope under test and the floor, chosen by `floor`, over one stand-in
// of the recorder controller's members that the scope reads.
constexpr char scopeQml[] = R"(
import QtQuick
import Kvrd.Vovezero
import Kvrd.Charts 1.0
Window {
    id: root
    width: 1280
    height: 3 * 230 + 2 * 8 + 8
    visible: true
    property bool floor: false
    property int channelCount: 8
    property int tick: 0

    QtObject {
        id: recorderStub
        property var liveChannels: []
        property bool receiving: true
        property var oscilloscopeOptions: ({ windowSeconds: 1, trigger: false, triggerPort: 0, threshold: 0,
                                             rising: true, prehistory: 10 })
        property string oscilloscopeStatus: ""
        signal liveChanged()
        function oscilloscopeValue(port, time) { return 0.5 }
        function oscilloscopeMeasurements(port, minimumTime, maximumTime) { return { rms: 0.7 } }
        function setOscilloscopeOption(key, value) { return false }
        function expandOscilloscopeWindow(seconds) { return 1 }
    }

    Component {
        id: scopeComponent
        LiveOscilloscope {
            anchors.fill: parent
            controller: recorderStub
            stateKey: "bench"
        }
    }
    Component {
        id: floorComponent
        Column {
            anchors.fill: parent
            spacing: 8
            Repeater {
                model: Math.min(3, root.channelCount)
                SignalPolyline {
                    required property int index
                    width: root.width - 100
                    height: 230
                    points: recorderStub.liveChannels[index] ? recorderStub.liveChannels[index].samples : []
                    viewport: Qt.rect(0, -40, 1, 80)
                    lineColor: "#005fcc"
                    lineWidth: 1
                    pointBudget: 600
                }
            }
        }
    }
    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.floor ? floorComponent : scopeComponent
    }

    // Five markers on every channel and one measurement row each.
    function prepare() {
        const scope = loader.item
        if (root.floor || !scope)
            return 0
        const markers = []
        const rows = []
        const kinds = ["single", "range", "periodic", "single", "range"]
        for (let c = 0; c < channelCount; ++c) {
            for (let k = 0; k < 5; ++k)
                markers.push({ id: markers.length + 1, port: c, kind: kinds[k], visible: true, time: 0.1 + 0.15 * k,
                               end: 0.2 + 0.15 * k, period: 0.05, count: 4 })
            rows.push({ id: c + 1, port: c, metric: "rms" })
        }
        scope.markers = markers
        scope.nextMarker = markers.length + 1
        scope.measurements = rows
        scope.nextMeasurement = rows.length + 1
        return markers.length
    }

    // A new list of full frames: 300 min/max pairs, the phase moving per tick.
    function build() {
        const list = []
        for (let c = 0; c < channelCount; ++c) {
            const samples = new Array(600)
            for (let i = 0; i < 600; ++i)
                samples[i] = { x: i / 599, y: Math.sin((i + tick * 7) / 19 + c) * (c + 1) }
            list.push({ index: c, port: c, name: "Канал " + (c + 1), unit: "g", color: "#0064d9", valid: true,
                        dataError: "", warning: "", rate: 25600, duration: 1, minimum: -(c + 1), maximum: c + 1,
                        rms: 0.707 * (c + 1), samples: samples })
        }
        tick += 1
        return list
    }

    function feed(list) {
        recorderStub.liveChannels = list
        recorderStub.liveChanged()
        return list.length
    }
}
)";

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

struct Bench
{
    QmlBenchHost host{scopeQml, "LiveScopeView.qml"};
    QQuickWindow* window = nullptr;

    Bench(bool floor, int channels)
    {
        window = qobject_cast<QQuickWindow*>(host.root.get());
        if (!window)
            qFatal("bench: the root is not a window");
        host.root->setProperty("channelCount", channels);
        host.root->setProperty("floor", floor);
        host.call("prepare");
        tick();
        waitFrame();
    }

    void tick()
    {
        const QVariant list = host.call("build");
        QVariant count;
        QMetaObject::invokeMethod(host.root.get(), "feed", Q_RETURN_ARG(QVariant, count),
                                  Q_ARG(QVariant, list));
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

    // Drawn points per pixel column of the widest visible trace under `item`.
    static void widestTrace(QQuickItem* item, double& widest, double& ratio)
    {
        auto* line = qobject_cast<SignalPolylineItem*>(item);
        if (line && line->isVisible() && line->width() >= 1 && !line->points().isEmpty() &&
            line->width() > widest) {
            widest = line->width();
            ratio = double(line->drawnPoints()) / line->width();
        }
        for (auto* child : item->childItems())
            widestTrace(child, widest, ratio);
    }

    double verticesPerColumn() const
    {
        double widest = 0;
        double ratio = 0;
        widestTrace(window->contentItem(), widest, ratio);
        return ratio;
    }
};

double runTicks(benchmark::State& state, bool floor)
{
    const int channels = int(state.range(0));
    Bench b(floor, channels);
    double total = 0;
    QVariant list;
    for (auto _ : state) {
        state.PauseTiming();
        list = b.host.call("build");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        QVariant count;
        QMetaObject::invokeMethod(b.host.root.get(), "feed", Q_RETURN_ARG(QVariant, count),
                                  Q_ARG(QVariant, list));
        b.waitFrame();
        total += elapsedNs(std::chrono::steady_clock::now() - t0);
    }
    state.counters["channels"] = channels;
    // The line items report the points of their last frame a turn later.
    QCoreApplication::processEvents();
    state.counters["vertices_per_column"] = b.verticesPerColumn();
    state.SetLabel("offscreen: frames are not paced by a display");
    return total / double(state.iterations());
}

void BM_floor_bare_polylines(benchmark::State& state)
{
    g_floorNs[int(state.range(0))] = runTicks(state, true);
}
BENCHMARK(BM_floor_bare_polylines)->Arg(8)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_live_scope_tick(benchmark::State& state)
{
    const double ns = runTicks(state, false);
    const auto floor = g_floorNs.find(int(state.range(0)));
    if (floor != g_floorNs.end() && floor->second > 0)
        state.counters["ratio_to_floor"] = ns / floor->second;
}
BENCHMARK(BM_live_scope_tick)->Arg(8)->Arg(16)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv);
}
