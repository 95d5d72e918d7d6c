// Base line of a 25 600-line spectrum with a 10-line smoothing window: the
// running window sum next to the naive window; one update of spectrum tools
// and of a script spectrum, each carrying 10 harmonic sets of 10 harmonics
// with sidebands, the script spectrum next to the same arithmetic over plain
// arrays; the state of 4 such spectra next to building their line arrays.
#include "bench_floor.h"
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include "kvr_script/plot_spec_tools.h"
#include "kvr_script/spec.h"
#include "spec_lines.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr std::size_t lines_n = 25600;
// Lines on each side of the centre, so a full window is 2 * 10 + 1 = 21 lines wide.
constexpr int factor = 10;
// Shared by the script spectrum and the plain floor, whose results are compared; bm_tools_update
// repeats the value as a literal in its settings.
constexpr double level = 6.0;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times `body` over enough repetitions for a steady figure; seconds per call.
template <class Body>
double seconds_per_call(Body&& body)
{
    // The loop below runs at least once, so the division is always defined. A body of 0.3 s runs
    // twice and gives 0.6 / 2 = 0.3 s; one of 1 ms runs about 500 times.
    body(); // warm-up
    int n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    do {
        body();
        ++n;
    } while (seconds_since(t0) < 0.5);
    return seconds_since(t0) / n;
}

std::vector<double> spectrum()
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    std::vector<double> v(lines_n);
    for (std::size_t i = 0; i < lines_n; ++i)
        v[i] = noise(gen) + (i % 250 == 0 ? 20.0 : 0.0);
    return v;
}

// Centred mean that serves both as the slow reference for time and as the expected values. It adds
// up to 21 values for each line, where a running sum carries its total along.
void naive_window(const std::vector<double>& v, std::vector<double>& out)
{
    // Signed, so that i - factor can go below zero near the start and be clamped instead of
    // wrapping round.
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
    // Measured before the benchmark's own clock starts. It rewrites the reference array with the
    // same values, so the comparison after the loop still holds.
    const double naive_s = medianFloor("naive", [&] {
        return seconds_per_call([&] {
            naive_window(v, naive);
            benchmark::DoNotOptimize(naive.data());
        });
    });
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kvr::scr::lines::moving_average(v.data(), v.size(), factor, out);
        benchmark::DoNotOptimize(out.data());
    }
    const double running_s = seconds_since(t0) / double(state.iterations());
    // A running sum adds and subtracts in another order than the naive window, so rounding can
    // differ slightly. The largest difference over all lines is reported, and more than 1e-12
    // fails the benchmark.
    double worst = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - naive[i]));
    state.counters["us_running_sum"] = running_s * 1e6;
    state.counters["us_naive_window"] = naive_s * 1e6;
    state.counters["ratio_to_naive"] = running_s / naive_s;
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
    // Built once outside the loop, so the timing covers updates of existing tools and harmonic
    // sets, not their creation.
    kvr::scr::plot::spec::tools t(QJsonObject{{"base", QJsonObject{{"factor", factor}}},
                                              {"peaks", QJsonObject{{"level", 6}}},
                                              {"harms", QJsonObject{{"tolerance", 1.0}}}});
    for (int s = 1; s <= 10; ++s) {
        t.harms()->add(25.0 * s, 10);
        // Applies to the set just added, so it has to follow add() directly.
        t.harms()->last()->modulate(5.0, 2);
    }
    for (auto _ : state) {
        t.set_data1(v.cbegin(), v.cend(), 1.0);
        // Reading the level of each harmonic is timed with the update, so work put off until the
        // read would be counted too.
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

// A script spectrum whose lines are set here and run through the hooks the
// library calls around each computation; the FFT itself is the library's
// benchmark.
class pushed_spec : public kvr::scr::spec
{
public:
    using kvr::scr::spec::spec;

    // The caller holds the device's input lock, as loaded_spec::update() does. The values have to
    // be replaced between the two hooks, and the qualified call picks the vector's own assign().
    void push(const std::vector<double>& values)
    {
        before_updating();
        std::vector<double>::assign(values.begin(), values.end());
        after_updating();
    }
};

// A spectrum over a device input at 1 Hz lines with 10 harmonic sets of 10
// harmonics, each harmonic with two sideband pairs. Updates run under the
// device's input lock, as the library runs them.
struct loaded_spec
{
    kvr::device dev;
    pushed_spec* s = nullptr;

    loaded_spec()
    {
        // Half of this rate is the 25600 Hz set below, and at a resolution of 1 Hz that makes
        // 25600 lines, the length of the arrays pushed in. Change these together with lines_n.
        dev.set_rate(51200.0);
        auto* input = new kvr::analog_data(&dev, false);
        dev.add_ai(input);
        s = new pushed_spec(kvr::math::spec::ausp, input);
        s->set_frequency(25600.0);
        s->set_resolution(1.0);
        s->set_smoothing_factor(factor);
        s->set_peak_level(level);
        for (int k = 1; k <= 10; ++k) {
            s->add_harms_set(25.0 * k, 10);
            // Sets are indexed from 0 in the order they were added, while k starts at 1: the 75 Hz
            // set, k = 3, is harms_set(2).
            s->harms_set(unsigned(k - 1))->modulate(5.0, 2);
        }
    }
    void update(const std::vector<double>& v)
    {
        dev.lock_ai();
        s->push(v);
        dev.unlock_ai();
    }
};

// The frequencies the harmonics and sidebands of loaded_spec look up.
std::vector<double> harmonic_freqs()
{
    // Gives 10 sets of 10 harmonics and 40 sidebands, 500 lookups between 15 and 2510 Hz. Repeats
    // stay in on purpose of equal work: 50 Hz is both the second harmonic of 25 and the first of
    // 50, and each is looked up.
    std::vector<double> out;
    for (int k = 1; k <= 10; ++k) {
        for (int i = 1; i <= 10; ++i)
            out.push_back(25.0 * k * i);
        for (int i = 1; i <= 10; ++i) {
            for (int j = 1; j <= 2; ++j) {
                // For the 25 Hz harmonic this adds 30, 20, 35 and 15 Hz, matching modulate(5.0, 2)
                // in loaded_spec.
                out.push_back(25.0 * k * i + 5.0 * j);
                out.push_back(25.0 * k * i - 5.0 * j);
            }
        }
    }
    return out;
}

// The floor of one update: base line, peak pass and, per harmonic, the peak
// lookup and the values at it, over plain arrays.
struct plain_update
{
    std::vector<double> base;
    std::vector<double> peaks;
    // Worked out once at construction, so building the list is not part of the floor.
    std::vector<double> freqs = harmonic_freqs();

    double run(const std::vector<double>& v)
    {
        namespace lines = kvr::scr::lines;
        lines::moving_average(v.data(), v.size(), factor, base);
        // The array outlives the call, so peaks of the previous run have to go; clear() keeps its
        // capacity for the next one.
        peaks.clear();
        lines::find_peaks(v.data(), base.data(), v.size(), base.size(), level,
                          [this](std::size_t c) { peaks.push_back(double(c)); });
        // Starting from 0 means the answer is never negative, even if each looked-up line lies
        // below its base.
        double max_level = 0.0;
        for (double f : freqs) {
            double x = lines::lower_peak_within(peaks, 1.0, f, 1.0);
            if (x < 0.0)
                x = f;
            const double l = lines::value_at(v.data(), v.size(), 1.0, x) -
                             lines::value_at(base.data(), base.size(), 1.0, x);
            max_level = std::max(max_level, l);
        }
        return max_level;
    }
};

void bm_spec_update(benchmark::State& state)
{
    const std::vector<double> v = spectrum();
    loaded_spec loaded;
    plain_update plain;
    const double floor_s = medianFloor(
        "update", [&] { return seconds_per_call([&] { benchmark::DoNotOptimize(plain.run(v)); }); });

    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        loaded.update(v);
        // Reading the maximum belongs to the timed work, since the plain floor computes it as
        // well.
        benchmark::DoNotOptimize(loaded.s->max_harm_level());
    }
    const double update_s = seconds_since(t0) / double(state.iterations());
    state.counters["us_per_update"] = update_s * 1e6;
    state.counters["floor_us"] = floor_s * 1e6;
    state.counters["ratio"] = update_s / floor_s;
    state.counters["peaks"] = double(plain.peaks.size());
    // Shows that both sides did the same arithmetic; without that the ratio would compare
    // different work.
    if (std::fabs(loaded.s->max_harm_level() - plain.run(v)) > 1e-9)
        state.SkipWithError("the spectrum's largest harmonic level differs from the plain arithmetic");
}
BENCHMARK(bm_spec_update);

void bm_spec_get_state(benchmark::State& state)
{
    const std::vector<double> v = spectrum();
    // Held by pointer because each input was given the address of its device, which must not move
    // when the vector grows.
    std::vector<std::unique_ptr<loaded_spec>> spectra;
    for (int i = 0; i < 4; ++i) {
        spectra.push_back(std::make_unique<loaded_spec>());
        // One update before any timing, so each state has lines to write out.
        spectra.back()->update(v);
    }
    // The floor: the two line arrays of each spectrum, nothing else.
    const double floor_s = medianFloor("state", [&] {
        return seconds_per_call([&] {
            QJsonArray specs;
            for (const auto& l : spectra) {
                QJsonArray values;
                QJsonArray base;
                for (double x : *l->s)
                    values.append(x);
                // The raw lines stand in for the base line: the floor needs the same number of
                // values, not the right ones. Four spectra of two arrays make 204800 appended
                // numbers.
                for (std::size_t i = 0; i < v.size(); ++i)
                    base.append(v[i]);
                specs.append(QJsonObject{{"data", values}, {"base", base}});
            }
            benchmark::DoNotOptimize(specs.size());
        });
    });

    // Declared outside the loop so that the last state survives for the size below, and emptied in
    // each iteration so that it holds four spectra and does not grow.
    QJsonArray specs;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        specs = QJsonArray();
        for (const auto& l : spectra) {
            QJsonObject one;
            l->s->get_state(one);
            specs.append(one);
        }
        benchmark::DoNotOptimize(specs.size());
    }
    const double state_s = seconds_since(t0) / double(state.iterations());
    // Turned into text after the clock has been read, so ms_per_state covers building the JSON
    // objects and not writing them out.
    const QByteArray text = QJsonDocument(QJsonObject{{"specs", specs}}).toJson(QJsonDocument::Compact);
    state.counters["ms_per_state"] = state_s * 1e3;
    state.counters["floor_ms"] = floor_s * 1e3;
    state.counters["ratio"] = state_s / floor_s;
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(bm_spec_get_state);

} // namespace

// The main made by this macro creates no Qt application object, so a benchmark that needs one, or
// an event loop, needs a main of its own.
BENCHMARK_MAIN();
