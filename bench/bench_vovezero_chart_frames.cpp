// The frames of the spectrum chart's navigation, run by hand in a real window
// (QT_QPA_PLATFORM=xcb under cmake/with-xvfb.sh, QSG_RENDER_LOOP=threaded): a
// scripted wheel-and-drag sequence (four notches in, eight drag moves with
// their release, four notches out) navigating a 1 000 000-point spectrum with
// 8 comparisons, the same with the nine spectra packed as the preview road
// hands them over, and a signal chart over 10^7 packed samples. Each scene is
// measured idle first, its window animating at 60 fps, and the navigation
// reports its frames' ratio to those idle frames (median over median),
// besides the interval between frames, the wall time of each frame from its
// input event (or, idle, its update request) until the frame was swapped
// (wall_ms), the GUI thread's CPU time in that span (gui_ms), the longest of
// each, and the points the primary line drew per pixel column of its item.
// Each row's label names the platform, render loop and graphics interface
// that paced its frames. On the offscreen platform frames follow one another
// as fast as they are rendered, not at a display's pace: the label then says
// so, and the intervals are the work of a frame, not a frame's share of a
// display's time.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/charts/signal_polyline_item.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <time.h>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr char framesQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
Window {
    id: root
    property alias chart: chart
    property int step: 0
    property bool spinning: false
    width: 800
    height: 500
    visible: true

    AnalysisController {
        id: analysis
        currentRecordKey: "primary"
    }
    SpectrumChart {
        id: chart
        anchors.fill: parent
        analysisController: analysis
    }
    Rectangle {
        width: 12
        height: 12
        color: "#336699"
        NumberAnimation on rotation {
            running: root.spinning
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }

    property var packedPrimary: []
    property var packedLists: []
    // The same spectra packed, each comparison a list of its own: nine lists
    // of 10^6 points, far above the bound of points the path cache copies.
    function makePackedData() {
        const spectra = []
        for (let c = 0; c < 8; ++c)
            spectra.push({ key: "c" + c, points: packedLists[c], visible: true, color: "#33" + (c * 11) + "99" })
        chart.points = packedPrimary
        analysis.comparisonSpectra = spectra
        return packedPrimary.length
    }

    function makeData() {
        const primary = []
        const shared = []
        for (let i = 0; i < 1000000; ++i) {
            primary.push({ x: i * 0.01, y: 1 + Math.abs(Math.sin(i * 0.001)) + 0.05 * Math.sin(i) })
            shared.push({ x: i * 0.01, y: 0.5 + Math.abs(Math.cos(i * 0.001)) })
        }
        const spectra = []
        for (let c = 0; c < 8; ++c)
            spectra.push({ key: "c" + c, points: shared.slice(), visible: true, color: "#33" + (c * 11) + "99" })
        chart.points = primary
        analysis.comparisonSpectra = spectra
        return primary.length
    }

    // One input event of the sequence: four wheel notches in, eight drag
    // moves with their release, four notches out.
    function navigate() {
        const x = chart.plotLeft + chart.plotWidth * 0.5, y = chart.plotTop + chart.plotHeight * 0.5
        const phase = step++ % 16
        if (phase < 4) {
            chart.zoomAt(x, y, 120)
        } else if (phase < 12) {
            chart.panByPixels(phase < 8 ? 25 : -25, 0)
            if (phase === 11)
                chart.finalizeNavigationPreview()
        } else {
            chart.zoomAt(x, y, -120)
        }
        return phase
    }
}
)";

constexpr char signalFramesQml[] = R"(
import QtQuick
import QtQuick.Window
import Kvrd.Vovezero
Window {
    id: root
    property alias chart: chart
    property var samples: []
    property int step: 0
    property bool spinning: false
    width: 800
    height: 500
    visible: true

    SignalChart {
        id: chart
        anchors.fill: parent
        points: root.samples
    }
    Rectangle {
        width: 12
        height: 12
        color: "#336699"
        NumberAnimation on rotation {
            running: root.spinning
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }

    function navigate() {
        const x = chart.plotLeft + chart.plotWidth * 0.5, y = chart.plotTop + chart.plotHeight * 0.5
        const phase = step++ % 16
        if (phase < 4) {
            chart.zoomAt(x, y, 120)
        } else if (phase < 12) {
            chart.panByPixels(phase < 8 ? 25 : -25, 0)
            if (phase === 11)
                chart.finalizeNavigationPreview()
        } else {
            chart.zoomAt(x, y, -120)
        }
        return phase
    }

    function plotWidth() {
        return chart.plotWidth
    }
}
)";

// The CPU time of the calling thread in nanoseconds.
double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Waits for the window's next frame; answers its interval since the last one
// in nanoseconds.
struct FrameClock
{
    QQuickWindow* window = nullptr;
    QElapsedTimer clock;
    qint64 last = 0;

    explicit FrameClock(QQuickWindow* w) : window(w) { clock.start(); }

    qint64 nextFrame()
    {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->update();
        guard.start(1000);
        loop.exec();
        QObject::disconnect(swapped);
        const qint64 now = clock.nsecsElapsed();
        const qint64 interval = now - last;
        last = now;
        return interval;
    }
};

enum Scene
{
    scriptSpectra,
    packedSpectra,
    packedSignal,
    sceneCount
};

// The window of a scene, made on first use and kept for its idle and its
// navigation runs (a navigation cycle ends where it began).
struct SceneWindow
{
    std::unique_ptr<QmlBenchHost> host;
    QQuickWindow* window = nullptr;
    SignalPolylineItem* primary = nullptr;
};

// Made after the application and destroyed before it.
std::map<int, SceneWindow> g_scenes;

SceneWindow& scene(Scene which)
{
    SceneWindow& s = g_scenes[which];
    if (s.host)
        return s;
    if (which == packedSignal) {
        s.host = std::make_unique<QmlBenchHost>(signalFramesQml, "SignalFrames.qml");
        publishPacked(s.host->root.get(), "samples",
                      packedSeries(
                          10000000, [](int i) { return i / 51200.0; },
                          [](int i) { return std::sin(i * 0.0007) + 0.2 * std::sin(i * 0.31); }));
    } else {
        s.host = std::make_unique<QmlBenchHost>(framesQml, "Frames.qml");
        if (which == packedSpectra) {
            publishPacked(
                s.host->root.get(), "packedPrimary",
                packedSeries(
                    1000000, [](int i) { return i * 0.01; },
                    [](int i) { return 1 + std::abs(std::sin(i * 0.001)) + 0.05 * std::sin(double(i)); }));
            const QList<QPointF> shared = packedSeries(
                1000000, [](int i) { return i * 0.01; },
                [](int i) { return 0.5 + std::abs(std::cos(i * 0.001)); });
            QList<QList<QPointF>> lists;
            for (int c = 0; c < 8; ++c)
                lists.append(QList<QPointF>(shared.cbegin(), shared.cend()));
            publishPacked(s.host->root.get(), "packedLists", lists);
            s.host->call("makePackedData");
        } else {
            s.host->call("makeData");
        }
    }
    s.window = qobject_cast<QQuickWindow*>(s.host->root.get());
    if (s.window)
        s.primary = s.window->findChild<SignalPolylineItem*>(
            QLatin1String(which == packedSignal ? "signalLine" : "cachedPrimaryPolyline"));
    return s;
}

FloorTime g_idleFrameNs[sceneCount];

// The platform, render loop and graphics interface that paced a window's frames.
QString pacing(QQuickWindow* window)
{
    const QString platform = QGuiApplication::platformName();
    const QByteArray loop = qgetenv("QSG_RENDER_LOOP");
    QString api = QStringLiteral("graphics %1").arg(int(window->rendererInterface()->graphicsApi()));
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        api = QStringLiteral("software");
        break;
    case QSGRendererInterface::OpenGL:
        api = QStringLiteral("OpenGL");
        break;
    case QSGRendererInterface::Vulkan:
        api = QStringLiteral("Vulkan");
        break;
    default:
        break;
    }
    QString text =
        QStringLiteral("paced by %1, render loop %2, %3")
            .arg(platform, loop.isEmpty() ? QStringLiteral("default") : QString::fromLatin1(loop), api);
    if (platform == QLatin1String("offscreen"))
        text += QStringLiteral(" (no display: frames are not paced)");
    return text;
}

// The frames of a scene, idle (animating) or navigating.
void frames(benchmark::State& state, Scene which, bool navigating)
{
    SceneWindow& s = scene(which);
    if (!s.window || !s.primary) {
        state.SkipWithError("no window or no primary line");
        return;
    }
    state.SetLabel(pacing(s.window).toStdString());
    s.host->root->setProperty("spinning", !navigating);
    FrameClock frameClock(s.window);
    for (int i = 0; i < 10; ++i)
        frameClock.nextFrame();
    double total = 0;
    double longest = 0;
    double wall = 0;
    double longestWall = 0;
    double gui = 0;
    double longestGui = 0;
    for (auto _ : state) {
        QElapsedTimer frameWall;
        frameWall.start();
        const double cpu = threadCpuNs();
        if (navigating)
            s.host->call("navigate");
        const double interval = double(frameClock.nextFrame());
        const double spent = threadCpuNs() - cpu;
        const double elapsed = double(frameWall.nsecsElapsed());
        total += interval;
        longest = std::max(longest, interval);
        wall += elapsed;
        longestWall = std::max(longestWall, elapsed);
        gui += spent;
        longestGui = std::max(longestGui, spent);
    }
    const double iterations = double(std::max<qint64>(1, state.iterations()));
    const double ns = total / iterations;
    state.counters["frame_ms"] = ns / 1e6;
    state.counters["longest_frame_ms"] = longest / 1e6;
    state.counters["wall_ms"] = wall / iterations / 1e6;
    state.counters["longest_wall_ms"] = longestWall / 1e6;
    state.counters["gui_ms"] = gui / iterations / 1e6;
    state.counters["longest_gui_ms"] = longestGui / 1e6;
    // The points the last frame of the primary line drew, per pixel column
    // of the line's item (for the cached path, the cached window's width).
    QCoreApplication::processEvents();
    state.counters["vertices_per_column"] =
        double(s.primary->drawnPoints()) / std::max(1.0, s.primary->width());
    if (!navigating)
        g_idleFrameNs[which] = ns;
    else if (g_idleFrameNs[which] > 0)
        state.counters["ratio_to_idle"] = ns / g_idleFrameNs[which];
}

void BM_frames_idle_spectra(benchmark::State& state)
{
    frames(state, scriptSpectra, false);
}

// The script spectra are beyond the path cache's bound of copied points, so
// every re-preparation reads them all again (about a second): one cycle.
void BM_frames_navigating_spectra(benchmark::State& state)
{
    frames(state, scriptSpectra, true);
}

void BM_frames_idle_packed(benchmark::State& state)
{
    frames(state, packedSpectra, false);
}

void BM_frames_navigating_packed(benchmark::State& state)
{
    frames(state, packedSpectra, true);
}

void BM_frames_idle_signal(benchmark::State& state)
{
    frames(state, packedSignal, false);
}

void BM_frames_navigating_signal(benchmark::State& state)
{
    frames(state, packedSignal, true);
}

// Each idle row runs before its navigation. Six cycles of the sequence.
BENCHMARK(BM_frames_idle_spectra)->Iterations(96)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frames_navigating_spectra)->Iterations(16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frames_idle_packed)->Iterations(96)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frames_navigating_packed)->Iterations(96)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frames_idle_signal)->Iterations(96)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_frames_navigating_signal)->Iterations(96)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vovezero::charts::registerChartTypes();
    return runQmlBenchmarks(argc, argv, [] { g_scenes.clear(); });
}
