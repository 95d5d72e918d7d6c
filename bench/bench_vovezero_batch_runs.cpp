// Recordings per second of a batch diagnostic, reported as ratio_to_floor:
// 200 recordings of one second, 4 channels at 10 kHz, one point, a trivial
// script, through DiagnosticRunner::startBatch (one record per event-loop
// turn, a result row per record over its own connection), against the same
// engine evaluating the same program over the same files in a loop, without
// the runner or the database.
#include "../vovezero/tests/tst_diagnostic_runner_support.h"
#include "bench_floor.h"

#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvr_script/engine_diagnostic.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int recordingCount = 200;
// In samples per second. Fixture also passes it as the sample count, so each recording lasts 10000
// / 10000 = 1 second.
constexpr double rate = 10000.0;

// Both benchmarks run this same text: the floor hands it to the engine, the batch loads it from
// trivial.js. The stop() call ends each run; without it the floor loop would keep waiting for
// diagnostic_stopped.
const QByteArray trivial = "kvr.diagnostic.interval = 1;\n"
                           "function diagnose() {\n"
                           "    kvr.results = {last: kvr.analog_inputs[0].back_value};\n"
                           "    kvr.diagnostic.stop();\n"
                           "}\n";

// Mean seconds for one floor pass over all the recordings. BM_engineLoopFloor sets it and
// BM_startBatch divides by it.
FloorTime g_floorSeconds;

struct Fixture
{
    batch_test::Plant plant;
    QStringList files;

    Fixture()
    {
        runner_test::writeFile(plant.scriptPath(QStringLiteral("trivial.js")), trivial);
        QDir().mkpath(plant.pointFolder(0));
        for (int i = 0; i < recordingCount; ++i) {
            // Zero-padded to three digits, so i = 7 gives r007.
            const QString name = QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0'));
            files << runner_test::writeRecording(plant.pointFolder(0), name, rate, 4, quint64(rate));
            kvrd::data::recordModels::records_item item;
            item.recordFileName = name + QStringLiteral(".wav");
            item.recordPath = plant.pointFolder(0);
            // One second apart, so no two records share a timestamp.
            item.timestamp = bridge_test::at(1).addSecs(i);
            item.isUseForDiagn = true;
            plant.point(0)->recordsModel->addItem(&item);
        }
    }
};

// Made on first use, removed before the application ends.
std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_engineLoopFloor(benchmark::State& state)
{
    // Fetched before the timed loop, so writing the recordings never counts as measured time.
    Fixture& f = fixture();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const QString& file : std::as_const(f.files)) {
            auto* engine = new kvr::scr::engine_diagnostic(nullptr);
            QEventLoop loop;
            // Queued, because quit() does nothing on a loop that is not running yet. If the script
            // stops inside evaluate(), the quit waits in the event queue until exec() picks it up.
            QObject::connect(engine, &kvr::scr::engine_diagnostic::diagnostic_stopped, &loop,
                             &QEventLoop::quit, Qt::QueuedConnection);
            if (!engine->set_file(file, {}) || !engine->evaluate(QString::fromUtf8(trivial))) {
                state.SkipWithError("the engine refused a recording");
                delete engine;
                return;
            }
            loop.exec();
            engine->stop();
            delete engine;
        }
        total += seconds(t0);
    }
    // With three passes taking 6 s in total this is 2 s, which makes 200 / 2 = 100 recordings per
    // second.
    g_floorSeconds = total / double(state.iterations());
    state.counters["recordings_per_s"] = double(recordingCount) / g_floorSeconds;
}

void BM_startBatch(benchmark::State& state)
{
    Fixture& f = fixture();
    DiagnosticRunner runner;
    runner.setProject(f.plant.p.get());
    const QString point = f.plant.pointText(0);
    double total = 0.0;
    for (auto _ : state) {
        QEventLoop loop;
        const auto done = QObject::connect(&runner, &DiagnosticRunner::batchFinished, &loop,
                                           &QEventLoop::quit, Qt::QueuedConnection);
        const auto t0 = std::chrono::steady_clock::now();
        runner.startBatch(QStringLiteral("bench"), {{point, "trivial.js"}}, {point}, false);
        // A batch that is no longer running, or never started, is not waited for, since its signal
        // might never come.
        if (runner.running())
            loop.exec();
        total += seconds(t0);
        QObject::disconnect(done);
        // A batch that saved fewer rows did less work and would look faster than it is, so it
        // counts as an error.
        if (runner.savedCount() != recordingCount) {
            state.SkipWithError(qPrintable(runner.errorMessage()));
            break;
        }
    }
    // The project belongs to the fixture, which outlives this runner.
    runner.setProject(nullptr);
    const double perBatch = total / double(state.iterations());
    state.counters["recordings_per_s"] = double(recordingCount) / perBatch;
    // A 3 s batch over a 2 s floor gives 1.5. The ratio is left out when no floor was measured,
    // for example when a filter skips that benchmark.
    if (g_floorSeconds > 0)
        state.counters["ratio_to_floor"] = perBatch / g_floorSeconds;
}

// Registered first so that the floor is known when BM_startBatch runs. Real time is used because
// the work is waited for in an event loop, which CPU time of this thread could miss.
BENCHMARK(BM_engineLoopFloor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_startBatch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin on construction. A value
    // already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to static destruction, the fixture would outlive app, which is destroyed when main
    // returns.
    g_fixture.reset();
    return 0;
}
