// Costs of the script engine, each next to its floor in the same binary:
//  - what an empty device_recieved_data() adds to the delivery of one block of
//    an 8-channel 25.6 kHz device, against the same delivery with no engine;
//  - a diagnostic run with a trivial script over an 8-channel 25.6 kHz WAV
//    recording, in seconds of signal per wall second, against the playback
//    driver playing the same file alone;
//  - the fixed cost of one run (engine, JavaScript engine, plug-in loader,
//    playback) over a batch of one-second recordings, against playing them.
#include "bench_floor.h"
#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/player.h>
#include <kvr_hw/recorder_wav.h>
#include <kvr_script/engine.h>
#include <kvr_script/engine_diagnostic.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr double sample_rate = 25600.0;
constexpr int channels = 8;
constexpr int block_frames = 2560; // 0.1 s

// A device fed by hand with one block per call, as a driver's data thread does.
class source_device : public kvr::device
{
public:
    source_device()
    {
        set_name(QStringLiteral("bench"));
        set_id(QStringLiteral("bench"));
        set_rate(sample_rate);
        for (int c = 0; c < channels; ++c)
            add_ai(new kvr::analog_data(this));
        m_block.resize(block_frames);
        for (int i = 0; i < block_frames; ++i)
            m_block[size_t(i)] = double(i % 97) * 0.01;
    }
    ~source_device() override { prepare_deleting(); }

    void deliver()
    {
        lock_ai();
        for (size_t c = 0; c < count_ai(); ++c)
            ai(c)->set_data(m_block.begin(), m_block.end());
        emit_received_data();
        unlock_ai();
    }

private:
    std::vector<double> m_block;
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A recording of the given length written by the system's WAV writer.
QString recording(const QString& name, double seconds)
{
    const QString path = folder().filePath(name + QStringLiteral(".wav"));
    if (QFileInfo::exists(path))
        return path;
    source_device source;
    std::vector<kvr::analog_data*> inputs;
    for (size_t c = 0; c < source.count_ai(); ++c)
        inputs.push_back(source.ai(c));
    kvr::hw::recorder_wav writer(inputs, 0.0);
    writer.start(0, QString(), folder().path(), name);
    for (int b = 0; b < int(seconds * 10); ++b)
        source.deliver();
    writer.finish_writing(true);
    return path;
}

// Runs the event loop until the signal arrives (at most a minute).
template <typename Sender, typename Signal>
void wait_for(Sender* sender, Signal signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Plays a recording to its end with the playback driver alone, as fast as the
// engine plays it.
void play_alone(const QString& path)
{
    kvr::hw::player player;
    player.start(path, -1.0);
    player.set_parameter(3, QVariant(1000.0));
    player.set_cyclic(false);
    QEventLoop loop;
    QObject::connect(&player, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    player.start(path, 0.0);
    if (player.isRunning())
        loop.exec();
    player.wait();
}

double seconds_of(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

FloorTime g_block_floor_ns;
FloorTime g_playback_floor;
FloorTime g_run_floor_s;

void BM_block_floor(benchmark::State& state)
{
    source_device device;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        device.deliver();
    const double blockfloornsValue =
        seconds_of(std::chrono::steady_clock::now() - t0) * 1e9 / double(state.iterations());
    g_block_floor_ns = blockfloornsValue;
    state.counters["ns_per_block"] = blockfloornsValue;
}
BENCHMARK(BM_block_floor);

void BM_block_empty_callback(benchmark::State& state)
{
    source_device device;
    kvr::scr::engine engine;
    for (size_t c = 0; c < device.count_ai(); ++c)
        engine.add_ad(device.ai(c));
    engine.evaluate(QStringLiteral("function device_recieved_data(id) {}"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        device.deliver();
    const double ns = seconds_of(std::chrono::steady_clock::now() - t0) * 1e9 / double(state.iterations());
    state.counters["ns_per_block"] = ns;
    state.counters["overhead_ns_per_block"] = ns - g_block_floor_ns;
    state.counters["ratio_to_floor"] = g_block_floor_ns > 0 ? ns / g_block_floor_ns : 0.0;
}
BENCHMARK(BM_block_empty_callback);

void BM_playback_floor(benchmark::State& state)
{
    const QString path = recording(QStringLiteral("long"), 10.0);
    double signal = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        play_alone(path);
        signal += 10.0;
    }
    const double playbackfloorValue = signal / seconds_of(std::chrono::steady_clock::now() - t0);
    g_playback_floor = playbackfloorValue;
    state.counters["signal_s_per_wall_s"] = playbackfloorValue;
}
BENCHMARK(BM_playback_floor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_diagnostic_run(benchmark::State& state)
{
    const QString path = recording(QStringLiteral("long"), 10.0);
    double signal = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kvr::scr::engine_diagnostic engine;
        engine.set_file(path);
        engine.evaluate(
            QStringLiteral("var n = 0; function diagnose() { if (++n == 10) kvr.diagnostic.stop(); }"));
        wait_for(&engine, &kvr::scr::engine_diagnostic::diagnostic_stopped);
        signal += 10.0;
    }
    const double speed = signal / seconds_of(std::chrono::steady_clock::now() - t0);
    state.counters["signal_s_per_wall_s"] = speed;
    state.counters["ratio_to_floor"] = g_playback_floor > 0 ? speed / g_playback_floor : 0.0;
}
BENCHMARK(BM_diagnostic_run)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<QString> short_recordings()
{
    std::vector<QString> paths;
    for (int i = 0; i < 8; ++i)
        paths.push_back(recording(QStringLiteral("short%1").arg(i), 1.0));
    return paths;
}

void BM_run_floor(benchmark::State& state)
{
    const std::vector<QString> paths = short_recordings();
    size_t next = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        play_alone(paths[next++ % paths.size()]);
    g_run_floor_s = seconds_of(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ms_per_recording"] = g_run_floor_s * 1e3;
}
BENCHMARK(BM_run_floor)->Unit(benchmark::kMillisecond)->Iterations(16);

void BM_run_fixed_cost(benchmark::State& state)
{
    const std::vector<QString> paths = short_recordings();
    size_t next = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto engine = std::make_unique<kvr::scr::engine_diagnostic>();
        engine->set_file(paths[next++ % paths.size()]);
        engine->evaluate(
            QStringLiteral("function diagnose() { kvr.results = {done: 1}; kvr.diagnostic.stop(); }"));
        wait_for(engine.get(), &kvr::scr::engine_diagnostic::diagnostic_stopped);
        benchmark::DoNotOptimize(engine->get_results());
    }
    const double per_run = seconds_of(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ms_per_recording"] = per_run * 1e3;
    state.counters["fixed_ms_per_run"] = (per_run - g_run_floor_s) * 1e3;
}
BENCHMARK(BM_run_fixed_cost)->Unit(benchmark::kMillisecond)->Iterations(16);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An empty plug-in folder: the loader's scan is part of the fixed cost.
    kvr::scr::engine::hw_path = folder().filePath(QStringLiteral("hw"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
