// One 0.1 s block of 16 inputs at 51.2 kHz through a synchronous driver: ring
// buffer write and read, the device lock, conversion and publishing on every
// input and the block announcement, next to the same conversion in a plain
// loop (de-interleave, divide by sensitivity and gain, subtract the offset,
// scale). Reported: CPU time per block as a fraction of the block's 100 ms,
// and the ratio to the plain loop.
#include "bench_floor.h"
#include "kvr_hw/adc.h"
#include "kvr_hw/analog_input.h"

#include <kvr_core/device.h>

#include <benchmark/benchmark.h>

#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

namespace {

constexpr int inputs = 16;
constexpr double rate = 51200;
constexpr int frames = 5120; // 0.1 s
constexpr double block_seconds = 0.1;
constexpr double sensitivity = 0.01;
constexpr double gain = 2;
constexpr double offset = 0.25;
constexpr double scale = 1.5;

double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<double> raw_block()
{
    std::vector<double> raw(size_t(inputs) * frames);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = double(int(i * 2654435761u % 65536) - 32768) / 32768.0;
    return raw;
}

// A driver whose blocks are handed in by the caller and delivered inside that call.
class sync_driver : public kvr::hw::adc
{
public:
    sync_driver() : adc(nullptr, true) { set_channel_count(inputs); }
    ~sync_driver() override { adc::stop(); }
    bool start(QString id, double r) override
    {
        set_id(id);
        set_ai();
        set_rate(r);
        return true;
    }
    QString type() const override { return QStringLiteral("bench"); }

protected:
    void run() override {}
};

void report(benchmark::State& state, double cpu_seconds)
{
    const double per_block = cpu_seconds / double(state.iterations());
    state.counters["cpu_fraction_of_block"] = per_block / block_seconds;
    state.SetItemsProcessed(int64_t(state.iterations()) * inputs * frames);
}

FloorTime g_floor_cpu_per_block;

void BM_floor(benchmark::State& state)
{
    const std::vector<double> raw = raw_block();
    std::vector<std::vector<double>> out(inputs, std::vector<double>(frames));
    const double shift = offset / scale;
    const double t0 = thread_cpu_seconds();
    for (auto _ : state) {
        for (int j = 0; j < inputs; ++j) {
            double* o = out[size_t(j)].data();
            const double* in = raw.data() + j;
            for (int k = 0; k < frames; ++k, in += inputs)
                o[k] = *in / sensitivity / gain - shift;
            for (int k = 0; k < frames; ++k)
                o[k] *= scale;
            benchmark::DoNotOptimize(o);
        }
        benchmark::ClobberMemory();
    }
    const double cpu = thread_cpu_seconds() - t0;
    report(state, cpu);
    g_floor_cpu_per_block = cpu / double(state.iterations());
}
BENCHMARK(BM_floor);

// The plain loop and then, per input, only the hidden mean's own arithmetic
// over its 1 s ring in the order that fixes its bits (sum -= leaving; sum +=
// new; sum / count): the two dependent additions per sample are a latency
// chain that no shared pass can shorten, so this is the least a bit-identical
// distribution with the hidden mean can cost. Its ratio to the plain loop
// comes out as ratio_to_floor.
void BM_floor_with_mean_chain(benchmark::State& state)
{
    const std::vector<double> raw = raw_block();
    std::vector<std::vector<double>> out(inputs, std::vector<double>(frames));
    std::vector<std::vector<double>> mean(inputs, std::vector<double>(frames));
    constexpr int window = int(rate);
    std::vector<std::vector<double>> rings(inputs, std::vector<double>(window, 0.0));
    std::vector<double> sums(inputs, 0.0);
    int write = 0;
    const double shift = offset / scale;
    const double t0 = thread_cpu_seconds();
    for (auto _ : state) {
        for (int j = 0; j < inputs; ++j) {
            double* o = out[size_t(j)].data();
            const double* in = raw.data() + j;
            for (int k = 0; k < frames; ++k, in += inputs)
                o[k] = *in / sensitivity / gain - shift;
            for (int k = 0; k < frames; ++k)
                o[k] *= scale;
            double* ring = rings[size_t(j)].data() + write;
            double* m = mean[size_t(j)].data();
            double sum = sums[size_t(j)];
            for (int k = 0; k < frames; ++k) {
                sum -= ring[k];
                ring[k] = o[k];
                sum += o[k];
                m[k] = sum / double(window);
            }
            sums[size_t(j)] = sum;
            benchmark::DoNotOptimize(o);
            benchmark::DoNotOptimize(m);
        }
        write = (write + frames) % window;
        benchmark::ClobberMemory();
    }
    const double cpu = thread_cpu_seconds() - t0;
    report(state, cpu);
    if (g_floor_cpu_per_block > 0)
        state.counters["ratio_to_floor"] = cpu / double(state.iterations()) / g_floor_cpu_per_block;
}
BENCHMARK(BM_floor_with_mean_chain);

void BM_distribution(benchmark::State& state)
{
    std::vector<double> raw = raw_block();
    sync_driver driver;
    driver.start(QStringLiteral("bench"), rate);
    for (int j = 0; j < inputs; ++j) {
        kvr::hw::analog_input* input = driver.ai(j);
        input->set_sensitivity(sensitivity);
        input->set_gain(gain);
        input->set_offset(offset);
        input->set_scale(scale);
    }
    driver.set_data_block(block_seconds);
    long blocks = 0;
    QObject::connect(driver.kvr_device(), &kvr::device::recieved_data, [&blocks] { ++blocks; });

    // A whole second first: every block is sized and the hidden statistics'
    // 1 s windows are full, so the loop measures the steady state.
    for (int k = 0; k <= 10; ++k)
        driver.set_ai_data(raw.data(), int(raw.size()));
    test::counting.store(true);
    const long allocations_before = test::allocations.load();
    const long blocks_before = blocks;
    const double t0 = thread_cpu_seconds();
    for (auto _ : state) {
        driver.set_ai_data(raw.data(), int(raw.size()));
        benchmark::ClobberMemory();
    }
    const double cpu = thread_cpu_seconds() - t0;
    if (blocks - blocks_before != long(state.iterations()))
        state.SkipWithError("not one block per iteration");
    state.counters["allocations_per_block"] =
        double(test::allocations.load() - allocations_before) / double(state.iterations());
    report(state, cpu);
    if (g_floor_cpu_per_block > 0)
        state.counters["ratio_to_floor"] = cpu / double(state.iterations()) / g_floor_cpu_per_block;
}
BENCHMARK(BM_distribution);

} // namespace

BENCHMARK_MAIN();
