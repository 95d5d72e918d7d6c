// Costs of the script factories, each next to its floor in the same binary,
// over a source channel whose history holds 0 or 10^6 samples:
//  - a window measure built directly (the floor) against
//    kvr.create_instant_rms({src: channel, time: 0.5}), where the script
//    engine converts the whole channel object to JSON, against the same
//    factory given only the identity ({src: {ptr: id}}), and against
//    kvr.add_value_rms(channel), which takes the channel value as it is;
//  - a moving RMS channel built directly against kvr.create_moving_rms.
// Every created object is freed in the same iteration. The ratio counter is
// the factory's time over its floor's (the same object built with the same
// settings, in the same binary).
#include "bench_floor.h"
#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_math/instant_rms.h>
#include <kvr_math/moving_rms.h>
#include <kvr_script/engine.h>

#include <QCoreApplication>
#include <QJSValue>
#include <QJsonObject>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double sample_rate = 100000.0;

// One channel under a device, its history filled with the given number of
// samples.
class source_device : public kvr::device
{
public:
    explicit source_device(int history_samples)
    {
        set_name(QStringLiteral("bench"));
        set_id(QStringLiteral("bench"));
        set_rate(sample_rate);
        add_ai(new kvr::analog_data(this));
        if (history_samples > 0) {
            ai(0)->set_history(double(history_samples) / sample_rate);
            std::vector<double> block(10000);
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = double(i % 97) * 0.01;
            lock_ai();
            for (int done = 0; done < history_samples; done += int(block.size()))
                ai(0)->set_data(block.begin(), block.end());
            unlock_ai();
        }
    }
    ~source_device() override { prepare_deleting(); }

    kvr::analog_data* channel() const { return ai(0); }
};

double seconds_of(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Floors by kind and history length, in ns per object.
std::map<std::pair<int, int>, FloorTime> g_floor_ns;

enum kinds
{
    // A window measure with a 0.5 s window, and one with the defaults.
    instant_kind,
    instant_default_kind,
    moving_kind
};

void report(benchmark::State& state, int kind, double ns)
{
    state.counters["ns_per_object"] = ns;
    const auto floor = g_floor_ns.find({kind, int(state.range(0))});
    if (floor != g_floor_ns.end() && floor->second > 0)
        state.counters["ratio"] = ns / floor->second;
}

void floor_instant_rms(benchmark::State& state, int kind, const QJsonObject& config)
{
    source_device device(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kvr::math::instant::rms* measure = nullptr;
        {
            const kvr::analog_data::device_lock lock(device.channel());
            measure = new kvr::math::instant::rms(device.channel(), config);
        }
        benchmark::DoNotOptimize(measure);
        delete measure;
    }
    const double ns = seconds_of(std::chrono::steady_clock::now() - t0) * 1e9 / double(state.iterations());
    g_floor_ns[{kind, int(state.range(0))}] = ns;
    state.counters["ns_per_object"] = ns;
}

void BM_floor_instant_rms(benchmark::State& state)
{
    floor_instant_rms(state, instant_kind, QJsonObject{{QStringLiteral("time"), 0.5}});
}
BENCHMARK(BM_floor_instant_rms)->Arg(0)->Arg(1000000);

void BM_floor_instant_rms_default(benchmark::State& state)
{
    floor_instant_rms(state, instant_default_kind, QJsonObject());
}
BENCHMARK(BM_floor_instant_rms_default)->Arg(0)->Arg(1000000);

void BM_floor_moving_rms(benchmark::State& state)
{
    source_device device(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kvr::math::moving::rms* statistic = nullptr;
        {
            const kvr::analog_data::device_lock lock(device.channel());
            statistic = new kvr::math::moving::rms(device.channel(), true);
        }
        statistic->set_time(0.5);
        benchmark::DoNotOptimize(statistic);
        delete statistic;
    }
    const double ns = seconds_of(std::chrono::steady_clock::now() - t0) * 1e9 / double(state.iterations());
    g_floor_ns[{moving_kind, int(state.range(0))}] = ns;
    state.counters["ns_per_object"] = ns;
}
BENCHMARK(BM_floor_moving_rms)->Arg(0)->Arg(1000000);

// Calls a script function that creates one object and frees it again.
void run_factory(benchmark::State& state, int kind, const char* body)
{
    source_device device(int(state.range(0)));
    kvr::scr::engine engine;
    engine.add_ad(device.channel());
    engine.evaluate(QStringLiteral("var ch = kvr.analog_inputs[0]; var id = ch.ptr;"
                                   "function once() { var m = %1; kvr.free(m); return m !== null; }")
                        .arg(QLatin1String(body)));
    QJSValue once = engine.qml_engine()->globalObject().property(QStringLiteral("once"));
    if (!once.call().toBool()) {
        state.SkipWithError("the factory answered null");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(once.call());
    report(state, kind, seconds_of(std::chrono::steady_clock::now() - t0) * 1e9 / double(state.iterations()));
}

void BM_create_instant_rms_channel(benchmark::State& state)
{
    run_factory(state, instant_kind, "kvr.create_instant_rms({src: ch, time: 0.5})");
}
BENCHMARK(BM_create_instant_rms_channel)->Arg(0)->Arg(1000000);

void BM_create_instant_rms_identity(benchmark::State& state)
{
    run_factory(state, instant_kind, "kvr.create_instant_rms({src: {ptr: id}, time: 0.5})");
}
BENCHMARK(BM_create_instant_rms_identity)->Arg(0)->Arg(1000000);

void BM_add_value_rms(benchmark::State& state)
{
    run_factory(state, instant_default_kind, "kvr.add_value_rms(ch)");
}
BENCHMARK(BM_add_value_rms)->Arg(0)->Arg(1000000);

void BM_create_moving_rms_channel(benchmark::State& state)
{
    run_factory(state, moving_kind, "kvr.create_moving_rms({src: ch, time: 0.5})");
}
BENCHMARK(BM_create_moving_rms_channel)->Arg(0)->Arg(1000000);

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
