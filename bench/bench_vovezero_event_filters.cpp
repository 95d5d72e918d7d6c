// The cost of the application-wide event filters while the project is not
// locked: 10^6 events (mouse moves and key presses of other keys than Escape)
// sent to a Quick item through the application with the session's lock filter
// and the Escape-key filter installed, against the same delivery with no
// filter (the floor), reported as a ratio to the floor.
#include "bench_floor.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/escape_key_filter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int events = 1000000;

FloorTime g_floorNs;

// Takes every event without work of its own.
class Sink : public QQuickItem
{
protected:
    bool event(QEvent* e) override
    {
        e->accept();
        return true;
    }
};

double deliver()
{
    Sink sink;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < events; i += 2) {
        QCoreApplication::sendEvent(&sink, &move);
        QCoreApplication::sendEvent(&sink, &key);
    }
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
}

void report(benchmark::State& state, double total, bool floor)
{
    const double ns = total / double(state.iterations());
    state.counters["ns_per_event"] = ns / events;
    if (floor)
        g_floorNs = ns;
    else if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
}

void BM_DeliveryFloor(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const double ns = deliver();
        state.SetIterationTime(ns / 1e9);
        total += ns;
    }
    report(state, total, true);
}

void BM_DeliveryWithFilters(benchmark::State& state)
{
    ProjectSession session; // installs its lock filter on the application
    vovezero::EscapeKeyFilter escape(nullptr, [] { return false; });
    qApp->installEventFilter(&escape);
    double total = 0;
    for (auto _ : state) {
        const double ns = deliver();
        state.SetIterationTime(ns / 1e9);
        total += ns;
    }
    qApp->removeEventFilter(&escape);
    report(state, total, false);
}

BENCHMARK(BM_DeliveryFloor)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliveryWithFilters)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
