// The explorer's live spectrum view per controller update: 16 ports of 513
// lines each arrive as a new liveSpectra map and liveSpectrumChanged(); the
// view copies every frame with its own samples and every channel's readout
// runs the peak search over its shown span. The floor is the same map
// assigned to the controller's property and each port's 513 lines handed, as
// they are (packed or a script array), to a bare line item of its own (16
// SignalPolyline items in the same window, which keep the packed list shared
// and copy a script array's points); reported as a ratio. Times the GUI thread's script work up to
// the next event-loop turn, not the rendering. The parts on their own: the
// copy of the frames, and the peak search of all 16 readouts; the rest of an
// update is the oscilloscope taking its 16 new channel lists. The same three
// again with the lines packed, as the controller publishes them, against the
// same assignment of the packed frames.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"

#include <QQuickWindow>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char viewQml[] = R"(
import QtQuick
import Kvrd.Charts 1.0
import Kvrd.Vovezero
Window {
    id: root
    width: 1280
    height: 720
    visible: true
    property var next: ({})
    property int tick: 0

    QtObject {
        id: selection
        property var appearances: ({})
        function appearanceForKey(key) { return appearances[key] }
    }

    QtObject {
        id: recorderStub
        property bool connected: true
        property bool receiving: true
        property string connectionDeviceUuid: "device"
        property var availableChannels: []
        property var liveChannels: []
        property var liveSpectra: ({})
        property var oscilloscopeOptions: ({ windowSeconds: 1, trigger: false, triggerPort: 0, threshold: 0,
                                             rising: true, prehistory: 10 })
        property string oscilloscopeStatus: ""
        signal liveChanged()
        signal liveSpectrumChanged()
        function oscilloscopeValue(port, time) { return 0 }
        function oscilloscopeMeasurements(port, minimumTime, maximumTime) { return {} }
        function setOscilloscopeOption(key, value) { return false }
        function expandOscilloscopeWindow(seconds) { return 1 }
        function setLiveSpectrumChannels(deviceUuid, ports) { return true }
    }

    // The floor's bare line items, one a port.
    Repeater {
        id: bareLines
        model: 16
        SignalPolyline {
            y: index * 4
            width: 200
            height: 4
        }
    }

    LiveSpectrumView {
        id: view
        objectName: "view"
        anchors.fill: parent
        measurements: selection
        recorder: recorderStub
        pointKey: "point"
    }

    function prepare(ports, lines) {
        const channels = []
        for (let p = 0; p < ports; ++p)
            channels.push({ index: p, port: p, unit: "g", name: "Вход " + p })
        recorderStub.availableChannels = channels
        selection.appearances = { point: { deviceUuid: "device", deviceMobile: false, deviceAlias: "Стенд",
                                           deviceName: "Прибор", previewChannels: channels } }
        return view.enabledPorts.length
    }

    // A new map of frames from the controller: 513 lines up to 1000 Hz, the
    // peak moving per update.
    function build(ports, lines) {
        const map = {}
        for (let p = 0; p < ports; ++p) {
            const samples = new Array(lines)
            const at = (tick * 7 + p * 31) % lines
            for (let i = 0; i < lines; ++i)
                samples[i] = { x: i * 1000 / (lines - 1), y: i === at ? 5 + p : 0.01 * ((i + p) % 7) }
            map[String(p)] = { samples: samples, valid: true, resolution: 1000 / (lines - 1),
                               maximumFrequency: 1000, minimum: 0, maximum: 5 + p }
        }
        tick += 1
        next = map
        return ports
    }

    function update() {
        recorderStub.liveSpectra = next
        recorderStub.liveSpectrumChanged()
        return Object.keys(view.frames).length
    }

    function copyFrames() {
        return Object.keys(view.copyFrames(next)).length
    }

    function floorUpdate() {
        recorderStub.liveSpectra = next
        const frames = recorderStub.liveSpectra
        let handed = 0
        for (let p = 0; p < bareLines.count; ++p) {
            const frame = frames[String(p)]
            bareLines.itemAt(p).points = frame.samples
            handed += frame.samples.length
        }
        return handed
    }

    // The channels with a peak to show, as the view's blocks find them.
    function peaks() {
        let found = 0
        for (const port of view.enabledPorts) {
            if (view.highestPeak(port) !== null)
                ++found
        }
        return found
    }
}
)";

constexpr int kPorts = 16;
constexpr int kLines = 513;

struct Bench
{
    QmlBenchHost host{viewQml, "LiveSpectrumView.qml"};

    Bench()
    {
        if (host.call("prepare", kPorts, kLines).toInt() != kPorts)
            qFatal("bench: the view does not show every port");
        host.call("build", kPorts, kLines);
        host.call("update");
        QCoreApplication::processEvents();
    }

    // Nanoseconds per call over one map of frames built beforehand: every
    // update copies and plots anew whether or not the map is a new object.
    double measure(benchmark::State& state, const char* method)
    {
        const double ns = timed(state, [&] { return host.call(method); });
        state.counters["ports"] = kPorts;
        state.counters["lines"] = kLines;
        state.counters["peaks"] = host.call("peaks").toInt();
        return ns;
    }
};

void BM_floor_assign_map(benchmark::State& state)
{
    Bench b;
    g_floorNs["update"] = b.measure(state, "floorUpdate");
}
BENCHMARK(BM_floor_assign_map)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_live_spectrum_update(benchmark::State& state)
{
    Bench b;
    setRatio(state, "update", b.measure(state, "update"));
}
BENCHMARK(BM_live_spectrum_update)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_copy_frames(benchmark::State& state)
{
    Bench b;
    setRatio(state, "update", b.measure(state, "copyFrames"));
}
BENCHMARK(BM_copy_frames)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frames as the controller publishes them: the lines packed, built in C++.
QVariantMap packedFrames(int ports, int lines)
{
    QVariantMap map;
    for (int p = 0; p < ports; ++p) {
        const int at = (p * 31) % lines;
        const double resolution = 1000.0 / (lines - 1);
        map.insert(QString::number(p),
                   QVariantMap{{QStringLiteral("samples"),
                                QVariant::fromValue(packedSeries(
                                    lines, [&](int i) { return i * 1000.0 / (lines - 1); },
                                    [&](int i) { return i == at ? 5.0 + p : 0.01 * ((i + p) % 7); }))},
                               {QStringLiteral("valid"), true},
                               {QStringLiteral("resolution"), resolution},
                               {QStringLiteral("maximumFrequency"), 1000.0},
                               {QStringLiteral("minimum"), 0.0},
                               {QStringLiteral("maximum"), 5.0 + p}});
    }
    return map;
}

struct PackedBench : Bench
{
    PackedBench()
    {
        host.root->setProperty("next", packedFrames(kPorts, kLines));
        host.call("update");
        QCoreApplication::processEvents();
    }
};

// The packed roads' floor: the same assignment of the packed frames.
void BM_floor_assign_map_packed(benchmark::State& state)
{
    PackedBench b;
    g_floorNs["update packed"] = b.measure(state, "floorUpdate");
}
BENCHMARK(BM_floor_assign_map_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_live_spectrum_update_packed(benchmark::State& state)
{
    PackedBench b;
    setRatio(state, "update packed", b.measure(state, "update"));
}
BENCHMARK(BM_live_spectrum_update_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_copy_frames_packed(benchmark::State& state)
{
    PackedBench b;
    setRatio(state, "update packed", b.measure(state, "copyFrames"));
}
BENCHMARK(BM_copy_frames_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_peak_search_packed(benchmark::State& state)
{
    PackedBench b;
    setRatio(state, "update packed", b.measure(state, "peaks"));
}
BENCHMARK(BM_peak_search_packed)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_peak_search(benchmark::State& state)
{
    Bench b;
    b.host.call("update");
    setRatio(state, "update", b.measure(state, "peaks"));
}
BENCHMARK(BM_peak_search)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv);
}
