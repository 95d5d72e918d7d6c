// The hot paths of the application log and the performance report next to
// their floors, each reported as ratio_to_floor:
// - the capture of one Qt warning by the log's message handler up to its hand-
//   over to the logger's thread (which writes it to a file in a temporary
//   folder), from 1 and 4 threads, against a no-op installed handler;
// - one drain of 200 rows into the panel, against a bare 200-row append to a
//   list model;
// - PerformanceApplication::notify with the report off and on, against
//   QGuiApplication::notify;
// - one render-signal handler of a window's frame state (lock and hash
//   update), against a bare clock read.
#include "bench_floor.h"
#include "vovezero/log/frame_state.h"
#include "vovezero/log/log_model.h"
#include "vovezero/log/performance_application.h"
#include "vovezero/log/performance_diagnostics.h"

#include <QAbstractListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

// Each floor is kept under its name followed by the thread count, so a ratio compares runs with
// the same number of threads. The floor's benchmark has to run before the one that reads it, which
// the order of the BENCHMARK lines gives.
std::map<std::string, FloorTime> g_floorNs;

// To be called after the loop, when iterations() holds the calling thread's finished count. The
// result is that thread's wall time per iteration: 3000 ns over 6 iterations gives 500.
double nsPerIteration(std::chrono::steady_clock::time_point t0, const benchmark::State& state)
{
    const auto d = std::chrono::steady_clock::now() - t0;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
           double(state.iterations());
}

void setFloor(const benchmark::State& state, const std::string& name, double ns)
{
    // One writer per run keeps the threads of a run from changing the map at once. The four-thread
    // capture floor goes under "capture4".
    if (state.thread_index() == 0)
        g_floorNs[name + std::to_string(state.threads())] = ns;
}

void setRatio(benchmark::State& state, const std::string& name, double ns)
{
    // The library sums a counter over the threads, so a ratio set by each of four threads would
    // come out about four times too large.
    if (state.thread_index() != 0)
        return;
    const double floor = g_floorNs[name + std::to_string(state.threads())];
    // A floor that is not above zero gives no counter, which also avoids the division. With a
    // floor of 500 ns, 1500 ns reports 3.
    if (floor > 0)
        state.counters["ratio_to_floor"] = ns / floor;
}

// Qt still formats the text and builds the context before it calls the handler, so that cost is
// part of the floor.
void noopHandler(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_capture_floor(benchmark::State& state)
{
    static QtMessageHandler previous = nullptr;
    // The handler is process-wide, so one thread swaps it. The threads meet at the start of the
    // timed loop, so no warning is sent before the swap.
    if (state.thread_index() == 0)
        previous = qInstallMessageHandler(noopHandler);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        qWarning("a warning of the bench");
    setFloor(state, "capture", nsPerIteration(t0, state));
    // The threads also meet at the end of the loop, so none is still warning when the earlier
    // handler returns.
    if (state.thread_index() == 0)
        qInstallMessageHandler(previous);
}
BENCHMARK(BM_capture_floor)->Threads(1)->Threads(4)->UseRealTime();

// Shared by the one-thread and four-thread runs and kept between them; main releases it while the
// application still exists.
std::unique_ptr<LogModel> g_log;

void BM_capture(benchmark::State& state)
{
    // The one-thread run is registered first and makes the log, so the four threads of the next
    // run only read the pointer.
    if (!g_log) {
        qInstallMessageHandler(noopHandler);
        g_log = std::make_unique<LogModel>();
        g_log->start();
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        qWarning("a warning of the bench");
    setRatio(state, "capture", nsPerIteration(t0, state));
}
BENCHMARK(BM_capture)->Threads(1)->Threads(4)->UseRealTime();

class BareListModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(rows.size()); }
    QVariant data(const QModelIndex& index, int) const override { return rows.value(index.row()).message; }
    void append(const QList<LogEntry>& batch)
    {
        // Qt takes the first and last new row, both inclusive: 200 rows added to 400 are 400 to
        // 599. An empty batch would put the last before the first, so the batch must hold a row.
        beginInsertRows(QModelIndex(), int(rows.size()), int(rows.size() + batch.size() - 1));
        rows.append(batch);
        endInsertRows();
    }
    void clear()
    {
        beginResetModel();
        rows.clear();
        endResetModel();
    }
    QList<LogEntry> rows;
};

QList<LogEntry> batchOf200()
{
    QList<LogEntry> batch;
    for (int i = 0; i < 200; ++i)
        batch.append({QStringLiteral("info"), QStringLiteral("01.02.2003 04:05:06.007"),
                      QStringLiteral("bench"), QStringLiteral("row %1").arg(i)});
    return batch;
}

void BM_drain_floor(benchmark::State& state)
{
    BareListModel model;
    const QList<LogEntry> batch = batchOf200();
    double ns = 0;
    for (auto _ : state) {
        // Emptying the model at the panel's capacity bounds its growth. The clear falls outside
        // the ns sum, which covers the append alone.
        if (model.rows.size() >= LogStore::capacity) {
            state.PauseTiming();
            model.clear();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        model.append(batch);
        ns +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
    }
    setFloor(state, "drain", ns / double(state.iterations()));
}
BENCHMARK(BM_drain_floor);

// A panel kept full, as in a long run: every drain also removes 200 old rows.
void BM_drain(benchmark::State& state)
{
    LogModel model;
    for (int i = 0; i < LogStore::capacity; ++i)
        model.writeEvent(QStringLiteral("info"), QStringLiteral("bench"), QStringLiteral("old"));
    // Draining repeats until the panel is full, so the timed drains start from a full panel
    // whatever share of the queue one call takes.
    while (model.count() < LogStore::capacity)
        model.drain();
    double ns = 0;
    for (auto _ : state) {
        // Queuing the 200 events is setup: it stays out of the library's time and, being before
        // t0, out of ns.
        state.PauseTiming();
        for (int i = 0; i < 200; ++i)
            model.writeEvent(QStringLiteral("info"), QStringLiteral("bench"), QStringLiteral("row"));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        model.drain();
        ns +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
    }
    setRatio(state, "drain", ns / double(state.iterations()));
}
BENCHMARK(BM_drain);

void BM_notify_floor(benchmark::State& state)
{
    // The unchecked cast holds because main makes a PerformanceApplication before any benchmark
    // runs.
    auto* app = static_cast<PerformanceApplication*>(QCoreApplication::instance());
    QObject receiver;
    QEvent event(QEvent::User);
    const auto t0 = std::chrono::steady_clock::now();
    // The qualified name bypasses the virtual override, so the base class delivery is timed on the
    // same object. A plain QObject ignores a User event, which leaves little but the delivery
    // itself.
    for (auto _ : state)
        benchmark::DoNotOptimize(app->QGuiApplication::notify(&receiver, &event));
    setFloor(state, "notify", nsPerIteration(t0, state));
}
BENCHMARK(BM_notify_floor);

void notifyLoop(benchmark::State& state)
{
    auto* app = static_cast<PerformanceApplication*>(QCoreApplication::instance());
    QObject receiver;
    QEvent event(QEvent::User);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(app->notify(&receiver, &event));
    setRatio(state, "notify", nsPerIteration(t0, state));
}

void BM_notify_report_off(benchmark::State& state)
{
    notifyLoop(state);
}
BENCHMARK(BM_notify_report_off);

void BM_notify_report_on(benchmark::State& state)
{
    // Declared before the diagnostics, so the report's folder is removed only after they are
    // destroyed.
    QTemporaryDir dir;
    qputenv("KVRD_PROFILE", "1");
    qputenv("KVRD_PROFILE_FILE", dir.filePath(QStringLiteral("report.jsonl")).toUtf8());
    PerformanceDiagnostics diagnostics;
    // The variable is set only while the diagnostics are constructed, so later code in the process
    // does not find it.
    qunsetenv("KVRD_PROFILE");
    notifyLoop(state);
}
BENCHMARK(BM_notify_report_on);

void BM_frame_handler_floor(benchmark::State& state)
{
    QElapsedTimer clock;
    clock.start();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(clock.nsecsElapsed());
    setFloor(state, "frame", nsPerIteration(t0, state));
}
BENCHMARK(BM_frame_handler_floor);

void BM_frame_handler(benchmark::State& state)
{
    QElapsedTimer clock;
    clock.start();
    PerformanceDiagnostics::FrameState frame(clock, 1, true);
    frame.renderBeginMs = frame.now();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A short phase, as in an ordinary frame: no slow record.
        frame.beforeRenderPassRecording(frame.now());
        // The next phase starts where this pass began. With a fixed start the phase would grow
        // with the length of the run.
        frame.renderBeginMs = frame.passBeginMs;
    }
    setRatio(state, "frame", nsPerIteration(t0, state));
}
BENCHMARK(BM_frame_handler);

} // namespace

int main(int argc, char** argv)
{
    // Made first and so destroyed last: the data folder outlives the application and the log. Both
    // variables are set before the application, since Qt picks its platform plugin while
    // constructing it.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PerformanceApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the log before app leaves scope; as a global it would otherwise outlive the
    // application.
    g_log.reset();
    return 0;
}
