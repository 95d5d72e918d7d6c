// Base line of a 25 600-line spectrum with a 10-line smoothing window: the
// running window sum next to the naive window, and one update of spectrum
// tools carrying 10 harmonic sets of 10 harmonics with sidebands.
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include "kvr_script/plot_spec_tools.h"
#include "spec_lines.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr std::size_t lines_n = 25600;
constexpr int factor = 10;

std::vector<double> spectrum()
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(lines_n);
    for (std::size_t i = 0; i < lines_n; ++i)
        v[i] = noise(gen) + (i % 250 == 0 ? 20.0 : 0.0);
    return v;
}

void naive_window(const std::vector<double>& v, std::vector<double>& out)
{
    const int n = static_cast<int>(v.size());
    out.resize(v.size());
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - factor);
        const int hi = std::min(n - 1, i + factor);
        double sum = 0.0;
        for (int j = lo; j <= hi; ++j)
            sum += v[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = sum / (hi - lo + 1);
    }
}

void bm_base_running_sum(benchmark::State& state)
{
    const std::vector<double> v = spectrum();
    std::vector<double> out;
    std::vector<double> naive;
    naive_window(v, naive);
    for (auto _ : state) {
        kvr::scr::lines::moving_average(v.data(), v.size(), factor, out);
        benchmark::DoNotOptimize(out.data());
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - naive[i]));
    state.counters["max_diff"] = worst;
    if (worst > 1e-12)
        state.SkipWithError("running sum differs from the naive window");
}
BENCHMARK(bm_base_running_sum);

void bm_base_naive_window(benchmark::State& state)
{
    const std::vector<double> v = spectrum();
    std::vector<double> out;
    for (auto _ : state) {
        naive_window(v, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(bm_base_naive_window);

void bm_tools_update(benchmark::State& state)
{
    const std::vector<double> v = spectrum();
    kvr::scr::plot::spec::tools t(QJsonObject{{"base", QJsonObject{{"factor", factor}}},
                                              {"peaks", QJsonObject{{"level", 6}}},
                                              {"harms", QJsonObject{{"tolerance", 1.0}}}});
    for (int s = 1; s <= 10; ++s) {
        t.harms()->add(25.0 * s, 10);
        t.harms()->last()->modulate(5.0, 2);
    }
    for (auto _ : state) {
        t.set_data1(v.cbegin(), v.cend(), 1.0);
        double sum = 0.0;
        for (const kvr::scr::plot::spec::harm_row* row : *t.harms()) {
            std::vector<kvr::scr::plot::spec::spec_harm*> harms;
            row->get_harms(std::back_inserter(harms));
            for (const auto* h : harms)
                sum += h->level();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(bm_tools_update);

} // namespace

BENCHMARK_MAIN();
