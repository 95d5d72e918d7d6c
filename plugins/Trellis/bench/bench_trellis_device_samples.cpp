// The sample path of a full cluster, 32 units of 16 inputs and a tacho port
// (544 ports), 256 frames per batch: a batch pushed into the run's buffer and
// distributed into the 544 inputs under the input lock, once called in this
// thread and once handed to a buffer thread and acknowledged back, as the
// runtime does. The floor pushes the same frames into a bare synchronous
// buffer whose pop listener only takes the block. Every case reports the time
// per batch and its ratio to the floor; the device cases also the longest time
// one block held the input lock.
#include "trellis_device.h"
#include "trellis_sample_path.h"

#include <kvr_core/device.h>
#include <kvr_hw/buffer.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>

class Trellis_device_bench
{
public:
    static constexpr int Units = 32;
    static constexpr int PortsPerUnit = 17;
    static constexpr int Ports = Units * PortsPerUnit;
    static constexpr int Frames = 256;
    // The ring is ten seconds long: a low rate keeps it small, the blocks
    // (0.1 s, 128 frames) are cut all the same.
    static constexpr double Rate = 1280;

    Trellis_device device;
    // Relays the path's blocks into the base buffer, timing each block.
    kvr::hw::buffer relay{true, nullptr};
    Trellis_sample_path path{&relay, 10.0, [] {
                                 return false;
                             }};
    TrellisSampleBatch batch = std::make_shared<std::vector<double>>(size_t(Ports) * Frames);
    std::chrono::steady_clock::time_point blockStart;
    std::chrono::steady_clock::duration longestLock{};

    Trellis_device_bench()
    {
        QJsonArray ports;
        for (int i = 0; i < Ports; ++i)
            ports.append(QJsonObject{{"name", QString::number(i)}, {"tacho", i % PortsPerUnit == 16}});
        device.acceptTopology(QJsonObject{{"rate", Rate}, {"ports", ports}}, 1);
        kvr::hw::buffer* base = device.ring_buffer();
        QObject::connect(
            &relay, &kvr::hw::buffer::pop, &relay, [this] { blockStart = std::chrono::steady_clock::now(); },
            Qt::DirectConnection);
        QObject::connect(&relay, &kvr::hw::buffer::pop, base, &kvr::hw::buffer::pop, Qt::DirectConnection);
        QObject::connect(
            &relay, &kvr::hw::buffer::pop, &relay,
            [this] { longestLock = std::max(longestLock, std::chrono::steady_clock::now() - blockStart); },
            Qt::DirectConnection);
        path.topologyChanged(1);
        path.topologyReady(1, Rate, Ports, 0.1);
        std::iota(batch->begin(), batch->end(), 0.0);
        // The inputs size their block storage on the first blocks.
        for (int i = 0; i < 4; ++i)
            path.samples(batch);
        longestLock = {};
    }
    double longestLockUs() const
    {
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(longestLock).count()) / 1e3;
    }
};

namespace {

double g_floor_ns = 0;

double nsPerBatch(const benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations());
}

void report(benchmark::State& state, double ns)
{
    state.counters["us_per_batch"] = ns / 1e3;
    if (g_floor_ns > 0)
        state.counters["ratio_to_floor"] = ns / g_floor_ns;
}

void buffer_push_floor(benchmark::State& state)
{
    kvr::hw::buffer floor(true, nullptr);
    floor.set(Trellis_device_bench::Rate, 10.0, Trellis_device_bench::Ports);
    floor.set_data_block(0.1);
    QObject::connect(
        &floor, &kvr::hw::buffer::pop, &floor, [](double* data, int) { benchmark::DoNotOptimize(*data); },
        Qt::DirectConnection);
    std::vector<double> frames(size_t(Trellis_device_bench::Ports) * Trellis_device_bench::Frames);
    std::iota(frames.begin(), frames.end(), 0.0);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        floor.push(frames.data(), int(frames.size()));
    g_floor_ns = nsPerBatch(state, std::chrono::steady_clock::now() - begin);
    report(state, g_floor_ns);
}
BENCHMARK(buffer_push_floor);

void device_batch_in_place(benchmark::State& state)
{
    Trellis_device_bench bench;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state)
        bench.path.samples(bench.batch);
    report(state, nsPerBatch(state, std::chrono::steady_clock::now() - begin));
    state.counters["longest_lock_us"] = bench.longestLockUs();
}
BENCHMARK(device_batch_in_place);

void device_batch_through_buffer_thread(benchmark::State& state)
{
    Trellis_device_bench bench;
    QThread bufferThread;
    bench.path.moveToThread(&bufferThread);
    QSemaphore acknowledged;
    QObject::connect(
        &bench.path, &Trellis_sample_path::samplesAcknowledged, &bench.path, [&] { acknowledged.release(); },
        Qt::DirectConnection);
    bufferThread.start();
    Trellis_sample_path* path = &bench.path;
    const TrellisSampleBatch batch = bench.batch;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QMetaObject::invokeMethod(
            path, [path, batch] { path->samples(batch); }, Qt::QueuedConnection);
        acknowledged.acquire();
    }
    report(state, nsPerBatch(state, std::chrono::steady_clock::now() - begin));
    // Back to this thread, where the bench's members are destroyed.
    QThread* here = QThread::currentThread();
    QMetaObject::invokeMethod(
        path, [path, here] { path->moveToThread(here); }, Qt::BlockingQueuedConnection);
    bufferThread.quit();
    bufferThread.wait();
    state.counters["longest_lock_us"] = bench.longestLockUs();
}
BENCHMARK(device_batch_through_buffer_thread);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
