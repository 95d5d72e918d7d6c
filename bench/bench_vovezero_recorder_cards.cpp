// The recorder window's live channel cards: 16 cards in an offscreen window,
// each given a new entry with a full trace of 600 samples per tick, timed
// from the new list until the window has shown the frame (the canvases'
// repaint, the texts and the render). The floor is the same cards with an
// empty paint handler, fed and timed the same way; reported as a ratio.
// Offscreen, a frame is shown as soon as it is rendered, not at a display's
// pace: a tick is the work of its frame.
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

// The cards under test and the floor's cards (the same texts and layout,
// a canvas whose paint only takes its context), chosen by `floor`.
constexpr char cardsQml[] = R"(
import QtQuick
import QtQuick.Layouts
import Kvrd.Vovezero
Window {
    id: root
    width: 1000
    height: 16 * 140
    visible: true
    property bool floor: false
    property var channels: []
    property int tick: 0

    Component {
        id: realCard
        RecorderChannelCard {}
    }
    Component {
        id: floorCard
        Rectangle {
            property var rowData: ({})
            readonly property var entry: rowData || {}
            implicitHeight: 132
            color: Theme.panelAlternativeColor
            border.width: Theme.borderWidth
            border.color: Theme.subtleBorderColor
            radius: 5
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 10
                ColumnLayout {
                    Layout.preferredWidth: 170
                    Layout.maximumWidth: 170
                    Layout.fillHeight: true
                    spacing: 2
                    AppLabel { Layout.fillWidth: true; text: String(entry.name); font.weight: Font.DemiBold; elide: Text.ElideRight }
                    AppLabel { Layout.fillWidth: true; text: Number(entry.value).toFixed(3) + " " + String(entry.unit); elide: Text.ElideRight }
                    AppLabel { Layout.fillWidth: true; text: "RMS " + Number(entry.rms).toFixed(3) + " · порт " + String(entry.port); elide: Text.ElideRight }
                    AppLabel { Layout.fillWidth: true; text: Number(entry.rate).toFixed(0) + " Гц · IEPE вкл. · AC"; elide: Text.ElideRight }
                    Item { Layout.fillHeight: true }
                }
                Canvas {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    property var rowData: entry
                    onRowDataChanged: requestPaint()
                    onPaint: getContext("2d")
                }
            }
        }
    }

    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: 16
            Loader {
                required property int index
                width: parent.width
                height: 132
                sourceComponent: root.floor ? floorCard : realCard
                onLoaded: item.rowData = Qt.binding(() => root.channels[index])
            }
        }
    }

    // A new list of 16 entries of 600 samples each, the phase moving per tick.
    function feed() {
        const list = []
        for (let c = 0; c < 16; ++c) {
            const samples = new Array(600)
            for (let i = 0; i < 600; ++i)
                samples[i] = { x: i / 599, y: Math.sin((i + tick * 7) / 19 + c) * (c + 1) }
            list.push({ name: "Канал " + (c + 1), value: tick * 0.01, unit: "м/с²", rms: 0.7 * (c + 1), port: c,
                        rate: 25600, iepe: true, coupling: true, minimum: -(c + 1), maximum: c + 1,
                        samples: samples })
        }
        tick += 1
        channels = list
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
    QmlBenchHost host{cardsQml, "RecorderCards.qml"};
    QQuickWindow* window = nullptr;

    explicit Bench(bool floor)
    {
        window = qobject_cast<QQuickWindow*>(host.root.get());
        if (!window)
            qFatal("bench: the root is not a window");
        host.root->setProperty("floor", floor);
        host.call("feed");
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

// The list itself is built untimed; the tick is its hand-over and the frame.
double runTicks(benchmark::State& state, bool floor)
{
    Bench b(floor);
    double total = 0;
    QVariant list;
    for (auto _ : state) {
        state.PauseTiming();
        QMetaObject::invokeMethod(b.host.root.get(), "feed", Q_RETURN_ARG(QVariant, list));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        b.waitFrame();
        total += elapsedNs(std::chrono::steady_clock::now() - t0);
    }
    state.counters["cards"] = 16;
    state.counters["samples"] = 600;
    state.SetLabel("offscreen: frames are not paced by a display");
    return total / double(state.iterations());
}

void BM_floor_empty_paint(benchmark::State& state)
{
    g_floorNs = runTicks(state, true);
}
BENCHMARK(BM_floor_empty_paint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_cards_repaint(benchmark::State& state)
{
    const double ns = runTicks(state, false);
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
}
BENCHMARK(BM_cards_repaint)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runQmlBenchmarks(argc, argv);
}
