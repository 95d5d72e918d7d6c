#pragma once
// The floors of a benchmark program, measured first, by name; the measured
// road next to its floor reports ratio_to_floor.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

inline std::map<std::string, double> g_floorNs;

inline double nsPerIteration(std::chrono::steady_clock::time_point t0, const benchmark::State& state)
{
    const auto d = std::chrono::steady_clock::now() - t0;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) /
           double(state.iterations());
}

// Runs the body once an iteration and answers the nanoseconds an iteration took.
template <typename F>
double timed(benchmark::State& state, F&& body)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(body());
    return nsPerIteration(t0, state);
}

inline void setRatio(benchmark::State& state, const std::string& name, double ns)
{
    const double floor = g_floorNs[name];
    if (floor > 0)
        state.counters["ratio_to_floor"] = ns / floor;
}
