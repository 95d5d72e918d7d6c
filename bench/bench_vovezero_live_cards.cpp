// The live signals view in card mode: 32 channels of a stand-in recorder
// controller in an offscreen window, each tick a new `liveChannels` list of
// 600 samples per channel, timed from the hand-over of the list until the
// window has shown the frame (the cards' bindings, the polylines and the
// render). The floor is the same grid of rows of plain rectangles, each with
// a text bound to the same entry, fed and timed the same way; reported as a
// ratio.
// Offscreen, a frame is shown as soon as it is rendered, not at a display's
// pace: a tick is the work of its frame.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include <QEventLoop>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <chrono>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int channelCount = 32;
FloorTime g_floorNs;

// The view under test (floor false) or the floor's grid (floor true) over
// the same controller stand-in; `prepare` builds the next list untimed and
// `commit` hands it over.
constexpr char cardsQml[] = R"(
import QtQuick
import Kvrd.Vovezero
Window {
    id: root
    width: 1400
    height: 900
    visible: true
    property bool floor: false
    property int tick: 0
    property var pending: []

    QtObject {
        id: recorder
        property var liveChannels: []
        property bool receiving: true
        property bool connected: true
        property bool busy: true
        property var measurementPreferences: ({ analysisCompactMode: true })
        property var availableChannels: []
        property int selectedChannelCount: 0
        property int currentIndex: -1
        property var currentPoint: ({})
        property var routePoints: []
    }

    Component {
        id: viewComponent
        LiveSignalsView {
            anchors.fill: parent
            controller: recorder
            externalControls: true
        }
    }
    Component {
        id: floorComponent
        Column {
            id: grid
            anchors.fill: parent
            spacing: 6
            readonly property int rowCount: LiveSignalsLayout.compactRowCount(recorder.liveChannels.length, width,
                                                                              height, false)
            readonly property int baseColumns: Math.floor(recorder.liveChannels.length / Math.max(1, rowCount))
            readonly property int extraColumns: recorder.liveChannels.length % Math.max(1, rowCount)
            Repeater {
                model: grid.rowCount
                Row {
                    id: row
                    required property int index
                    readonly property int columns: grid.baseColumns + (index < grid.extraColumns ? 1 : 0)
                    readonly property int first: index * grid.baseColumns + Math.min(index, grid.extraColumns)
                    width: grid.width
                    height: (grid.height - (grid.rowCount - 1) * 6) / grid.rowCount
                    spacing: 6
                    Repeater {
                        model: row.columns
                        Rectangle {
                            required property int index
                            readonly property var entry: recorder.liveChannels[row.first + index] || ({})
                            width: (row.width - (row.columns - 1) * 6) / row.columns
                            height: row.height
                            color: Theme.panelColor
                            border.color: Theme.subtleBorderColor
                            Text {
                                anchors.centerIn: parent
                                text: String(parent.entry.name) + " " + Number(parent.entry.rms).toFixed(4)
                                color: Theme.textColor
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.floor ? floorComponent : viewComponent
    }

    function prepare() {
        const list = []
        for (let c = 0; c < 32; ++c) {
            const samples = new Array(600)
            for (let i = 0; i < 600; ++i)
                samples[i] = { x: i / 599, y: Math.sin((i + tick * 7) / 19 + c) * (c + 1) }
            list.push({ port: c + 1, name: "Канал " + (c + 1), unit: "мм/с", color: "", valid: true,
                        rms: 0.7071 * (c + 1) + tick * 1e-4, minimum: -(c + 1), maximum: c + 1,
                        rmsWindowSeconds: 0.1, samples: samples, dataError: "", warning: "" })
        }
        tick += 1
        pending = list
        return list.length
    }
    function commit() {
        recorder.liveChannels = pending
        return recorder.liveChannels.length
    }
}
)";

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

struct Bench
{
    QmlBenchHost host{cardsQml, "LiveCards.qml"};
    QQuickWindow* window = nullptr;

    explicit Bench(bool floor)
    {
        window = qobject_cast<QQuickWindow*>(host.root.get());
        if (!window)
            qFatal("bench: the root is not a window");
        host.root->setProperty("floor", floor);
        host.call("prepare");
        if (host.call("commit").toInt() != channelCount)
            qFatal("bench: the list was not handed over");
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

// The list is built untimed; a tick is its hand-over and the next frame.
double runTicks(benchmark::State& state, bool floor)
{
    Bench b(floor);
    double total = 0;
    QVariant result;
    for (auto _ : state) {
        state.PauseTiming();
        QMetaObject::invokeMethod(b.host.root.get(), "prepare", Q_RETURN_ARG(QVariant, result));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(b.host.root.get(), "commit", Q_RETURN_ARG(QVariant, result));
        b.waitFrame();
        total += elapsedNs(std::chrono::steady_clock::now() - t0);
    }
    state.counters["cards"] = channelCount;
    state.counters["samples"] = 600;
    state.SetLabel("offscreen: frames are not paced by a display");
    return total / double(state.iterations());
}

void BM_floor_plain_rectangles(benchmark::State& state)
{
    g_floorNs = runTicks(state, true);
}
BENCHMARK(BM_floor_plain_rectangles)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_live_cards_tick(benchmark::State& state)
{
    const double ns = runTicks(state, false);
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
}
BENCHMARK(BM_live_cards_tick)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv);
}
