// The preview pipeline's two hot paths next to their floors:
// - a cache hit (file snapshot with its canonical path, key JSON, SHA-256,
//   lookup and copy under the lock), and a whole task run answered from the
//   cache, against one bare stat() of the file;
// - a worker round trip with an instant builder, from the request to the
//   answer on the GUI thread (own pool and BackgroundTasks paths), against a
//   bare one-thread pool job that posts one queued call back.
#include "../vovezero/src/preview/preview_cache.h"
#include "../vovezero/src/preview/preview_task_p.h"
#include "bench_floor.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/preview/preview_task.h"
#include "vovezero/preview/preview_worker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>

using engine::preview::preview_task;
using engine::preview::preview_worker;
using engine::preview::PreviewCache;
using Type = preview_task::request_type;

namespace {

FloorTime g_statNs;
FloorTime g_jobNs;

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void waitFor(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A signal reply of 2048 points, the size the charts usually ask for.
QJsonObject typicalReply()
{
    QJsonArray points;
    for (int i = 0; i < 2048; ++i)
        points.append(QJsonObject{{"index", i}, {"time", i * 0.001}, {"value", (i % 97) * 0.01}});
    return {{"ok", true}, {"data", QJsonObject{{"points", points}, {"sampleRate", 1000}}}};
}

QJsonObject instantReply(const QString&, const QJsonObject&, std::function<bool()>)
{
    return {{"ok", true}, {"data", QJsonObject{{"returnedPoints", 0}}}};
}

struct Recording
{
    Recording()
    {
        path = dir.filePath("rec.wav");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(4096, '\0'));
    }
    QTemporaryDir dir;
    QString path;
};

Recording& recording()
{
    static Recording r;
    return r;
}

const QJsonObject benchOptions{{"channel", 0}, {"maxPoints", 2048}, {"mode", "auto"}};

void BM_stat_floor(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(recording().path);
    struct stat st
    {
    };
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(::stat(path.constData(), &st));
        benchmark::DoNotOptimize(st.st_size);
    }
    const double statNsValue = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_statNs = statNsValue;
    state.counters["ns_per_op"] = statNsValue;
}
BENCHMARK(BM_stat_floor)->UseRealTime();

void BM_cache_hit(benchmark::State& state)
{
    PreviewCache& cache = engine::preview::previewCache();
    const QString path = recording().path;
    cache.insert(Type::signal, PreviewCache::key(QFileInfo(path), Type::signal, benchOptions),
                 typicalReply());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QFileInfo file(path);
        if (!file.isFile())
            state.SkipWithError("no file");
        auto reply = cache.find(Type::signal, PreviewCache::key(file, Type::signal, benchOptions));
        benchmark::DoNotOptimize(reply);
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ns_per_op"] = ns;
    if (g_statNs > 0)
        state.counters["ratio_to_floor"] = ns / g_statNs;
}
BENCHMARK(BM_cache_hit)->UseRealTime();

void BM_task_run_on_hit(benchmark::State& state)
{
    const QString path = recording().path;
    engine::preview::previewCache().insert(
        Type::signal, PreviewCache::key(QFileInfo(path), Type::signal, benchOptions), typicalReply());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        preview_task task(Type::signal, QStringLiteral("bench"), path, benchOptions);
        task.run({});
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ns_per_op"] = ns;
    if (g_statNs > 0)
        state.counters["ratio_to_floor"] = ns / g_statNs;
}
BENCHMARK(BM_task_run_on_hit)->UseRealTime();

void BM_pool_job_floor(benchmark::State& state)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QObject receiver;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool done = false;
        pool.start([&receiver, &done] {
            QMetaObject::invokeMethod(
                &receiver, [&done] { done = true; }, Qt::QueuedConnection);
        });
        waitFor(done);
    }
    const double jobNsValue = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    g_jobNs = jobNsValue;
    state.counters["ns_per_job"] = jobNsValue;
}
BENCHMARK(BM_pool_job_floor)->UseRealTime();

// A path that names no file skips the cache, so every request builds.
void roundTrip(benchmark::State& state, bool onTasks)
{
    const auto previous = engine::preview::detail::buildSignal.exchange(&instantReply);
    BackgroundTasks tasks;
    preview_worker worker;
    if (onTasks)
        worker.setTaskQueue(&tasks);
    bool done = false;
    QObject::connect(&worker, &preview_worker::signalPreviewReady, [&done] { done = true; });
    const QString path = recording().dir.filePath("none.wav");
    const auto t0 = std::chrono::steady_clock::now();
    // Ids never repeat, as the bridge's UUIDs: a late job completion removes
    // its id from the registry whatever request holds it then.
    qint64 next = 0;
    for (auto _ : state) {
        done = false;
        worker.requestSignalPreview(QString::number(++next), path, benchOptions);
        waitFor(done);
        // The finished task is deleted on this thread: part of the trip.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    engine::preview::detail::buildSignal.store(previous);
    state.counters["ns_per_request"] = ns;
    if (g_jobNs > 0)
        state.counters["ratio_to_floor"] = ns / g_jobNs;
}

void BM_worker_round_trip_own_pool(benchmark::State& state)
{
    roundTrip(state, false);
}
BENCHMARK(BM_worker_round_trip_own_pool)->UseRealTime();

void BM_worker_round_trip_background_tasks(benchmark::State& state)
{
    roundTrip(state, true);
}
BENCHMARK(BM_worker_round_trip_background_tasks)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
