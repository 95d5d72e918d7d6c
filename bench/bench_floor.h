#pragma once
// The floors of a benchmark program, measured first, by name; the measured
// road next to its floor reports ratio_to_floor, its time over the median of
// the floor's reported repetitions, so that the ratio's median over the road's
// repetitions is the median of the road over the median of the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace benchmark {
// The --benchmark_repetitions of the run (the library keeps it outside its
// public header).
extern int32_t FLAGS_benchmark_repetitions;
} // namespace benchmark

// The median of a non-empty list of times.
inline double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t half = times.size() / 2;
    return times.size() % 2 ? times[half] : (times[half - 1] + times[half]) / 2;
}

// The time of a floor, kept per run of its benchmark. A run is written into
// it like a number; read, it is the median of the runs the library reports:
// the last `--benchmark_repetitions` writes, since the library sizes the first
// repetition with shorter runs that come before them and are not reported.
class FloorTime
{
public:
    FloorTime& operator=(double value)
    {
        m_runs.push_back(value);
        return *this;
    }
    operator double() const { return median(); }

    // 0 before the first run.
    double median() const
    {
        if (m_runs.empty())
            return 0;
        const std::size_t reported = std::clamp<std::size_t>(
            std::size_t(std::max(benchmark::FLAGS_benchmark_repetitions, 1)), 1, m_runs.size());
        return medianOf(std::vector<double>(m_runs.end() - std::ptrdiff_t(reported), m_runs.end()));
    }

private:
    std::vector<double> m_runs;
};

inline std::map<std::string, FloorTime> g_floorNs;

// How many times a floor that its road measures itself is measured:
// --benchmark_repetitions, at least 3.
inline int floorRuns()
{
    return std::max(3, int(benchmark::FLAGS_benchmark_repetitions));
}

// A floor that its road's benchmark measures itself: measured floorRuns()
// times on the first call for `name`, and that median answered to every
// later call, so that each repetition of the road divides by the same median.
template <typename F>
double medianFloor(const std::string& name, F&& measure)
{
    static std::map<std::string, double> medians;
    const auto known = medians.find(name);
    if (known != medians.end())
        return known->second;
    std::vector<double> runs;
    for (int run = 0; run < floorRuns(); ++run)
        runs.push_back(measure());
    return medians.emplace(name, medianOf(std::move(runs))).first->second;
}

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

// ratio_to_floor of a road's run against a floor's median.
inline void setRatio(benchmark::State& state, const FloorTime& floor, double ns)
{
    if (const double median = floor; median > 0)
        state.counters["ratio_to_floor"] = ns / median;
}

inline void setRatio(benchmark::State& state, const std::string& name, double ns)
{
    setRatio(state, g_floorNs[name], ns);
}
