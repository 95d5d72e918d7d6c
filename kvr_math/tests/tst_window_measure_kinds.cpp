/*
 * Checks the measures that reduce a window of samples to one value, by feeding known signals
 * through a channel and comparing the emitted values. The expected values come from closed
 * formulas, from stored reference arrays, or from slow reference computations written out here.
 * Blocks are mostly chosen so that they do not divide the window, which makes windows complete in
 * the middle of a block. Where a faster algorithm must reproduce a simple one exactly, values are
 * compared by their bits, since a tolerance would hide differences in rounding, zero signs or NaN.
 */
#include "kvr_math/filter_iir.h"
#include "kvr_math/instant_ampl.h"
#include "kvr_math/instant_avg.h"
#include "kvr_math/instant_crest.h"
#include "kvr_math/instant_delta_phase.h"
#include "kvr_math/instant_freq.h"
#include "kvr_math/instant_kurt.h"
#include "kvr_math/instant_max.h"
#include "kvr_math/instant_min.h"
#include "kvr_math/instant_offset.h"
#include "kvr_math/instant_peak.h"
#include "kvr_math/instant_peak_to_peak.h"
#include "kvr_math/instant_rms.h"
#include "kvr_math/instant_sum.h"
#include "kvr_math/instant_thd.h"
#include "kvr_math/instant_var.h"
#include "kvr_math/mathFunctions.h"

#include "measure_support.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>

using namespace kvr::math;
using instant::value;

namespace {

// NaN differs from itself under ==, so tests that expect it use std::isnan or compare bits.
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Builds a measure from its short name, so that one test body can serve many kinds. The caller
// owns the result and must destroy it before the source channel it was given goes away with the
// bench. An unknown kind makes at() throw std::out_of_range.
std::unique_ptr<value> make(const QString& kind, kvr::analog_data* source, const QJsonObject& config)
{
    using F = std::function<value*(kvr::analog_data*, const QJsonObject&)>;
    // The table is built on the first call and reused. Each lambda creates a different class, and
    // the declared function type converts the pointers to the common base.
    static const std::map<QString, F> kinds = {
        {"avg",
         [](auto* s, const auto& c) {
             return new instant::avg(s, c);
         }},
        {"sum",
         [](auto* s, const auto& c) {
             return new instant::sum(s, c);
         }},
        {"rms",
         [](auto* s, const auto& c) {
             return new instant::rms(s, c);
         }},
        {"crest",
         [](auto* s, const auto& c) {
             return new instant::crest(s, c);
         }},
        {"var",
         [](auto* s, const auto& c) {
             return new instant::var(s, c);
         }},
        {"kurt",
         [](auto* s, const auto& c) {
             return new instant::kurt(s, c);
         }},
        {"max",
         [](auto* s, const auto& c) {
             return new instant::max(s, c);
         }},
        {"min",
         [](auto* s, const auto& c) {
             return new instant::min(s, c);
         }},
        {"peak_to_peak",
         [](auto* s, const auto& c) {
             return new instant::peak_to_peak(s, c);
         }},
        {"offset",
         [](auto* s, const auto& c) {
             return new instant::offset(s, c);
         }},
        {"peak",
         [](auto* s, const auto& c) {
             return new instant::peak(s, c);
         }},
        {"freq",
         [](auto* s, const auto& c) {
             return new instant::freq(s, c);
         }},
        {"ampl",
         [](auto* s, const auto& c) {
             return new instant::ampl(s, c);
         }},
    };
    return std::unique_ptr<value>(kinds.at(kind)(source, config));
}

// A channel with a reference, as a driver input has one.
class reference_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    // Called in this destructor's body, while the object is still a reference_channel. Once the
    // base destructor runs, virtual calls no longer reach the override of reference().
    ~reference_channel() override { prepare_deleting(); }
    // Decibel values are taken relative to this: an RMS of 2.0 reads 20 log10(2.0 / 0.5), about
    // 12.04 dB.
    double reference() const override { return 0.5; }
};

// The window frequency computed sample by sample: both monotonic queues step
// per sample, every sample is tested for a crossing, and the value and the
// variance of the periods are computed afresh at every chunk and window.
class per_sample_freq : public value
{
public:
    // Infinity stands for an automatic level and is what a configuration without "dc" yields; a
    // number under that key fixes the level.
    per_sample_freq(kvr::analog_data* source, const QJsonObject& config)
        : value(source, config), m_dc(config.value("dc").toDouble(std::numeric_limits<double>::infinity()))
    {
    }
    ~per_sample_freq() override { prepare_deleting(); }

    double variance() const { return m_variance; }
    std::vector<quint64> fronts() const { return {m_fronts.begin(), m_fronts.end()}; }

protected:
    // Drops what leaves the window with the coming chunk. Sample numbers ascend in the queues, so
    // looking at the front is enough. With n = 20, 20 samples counted and a chunk of 5, end is 25:
    // number 4 goes (24 < 25) and number 5 stays, as the window then holds 5 to 24.
    void before_copying_data(iterator first, iterator last) override
    {
        const quint64 n = quint64(window().size());
        const quint64 end = m_counter + quint64(last - first);
        while (!m_highs.empty() && m_highs.front().first + n < end)
            m_highs.pop_front();
        while (!m_lows.empty() && m_lows.front().first + n < end)
            m_lows.pop_front();
        while (!m_fronts.empty() && m_fronts.front() + n < end)
            m_fronts.pop_front();
    }
    // Works in two passes, because the automatic level depends on the whole chunk: first the
    // extremes take in every sample, then the samples are tested against the resulting level. The
    // first pass counts with a local copy, and m_counter moves on in the second.
    void after_copying_data(iterator first, iterator last) override
    {
        quint64 number = m_counter;
        for (auto it = first; it != last; ++it, ++number) {
            const double x = *it;
            if (std::isnan(x))
                continue;
            // A value that is not above the new one can no longer become the maximum, so it goes.
            // After 1, 3, 2 the highs hold 3, 2 and the lows 1, 2, with the extreme of the window
            // at the front of each.
            while (!m_highs.empty() && m_highs.back().second <= x)
                m_highs.pop_back();
            m_highs.push_back({number, x});
            while (!m_lows.empty() && m_lows.back().second >= x)
                m_lows.pop_back();
            m_lows.push_back({number, x});
        }
        double level = m_dc;
        // Both queues are empty together, when the window has no sample other than NaN. The level
        // is then NaN, both comparisons below are false and no front is found. The same happens
        // when the window holds both infinities, as their sum is NaN.
        if (level == std::numeric_limits<double>::infinity())
            level = m_highs.empty() ? not_a_number : (m_lows.front().second + m_highs.front().second) / 2;
        const std::vector<double>& w = window();
        const std::size_t n = w.size();
        // The window is a ring, so the sample before a chunk at position 0 is in the last slot;
        // adding n - 1 before the modulo avoids a negative index.
        double p = w[(std::size_t(first - w.begin()) + n - 1) % n];
        for (auto it = first; it != last; ++it, ++m_counter) {
            // Strict on one side only, so a sample that sits on the level counts once: for -1, 0,
            // 1 and level 0 the front is at the 0, and the step from 0 to 1 adds none.
            if (p < level && level <= *it)
                m_fronts.push_back(m_counter);
            p = *it;
        }
        calculate();
    }
    // Turns k fronts into k - 1 periods and reports the inverse of their mean. Fewer than two
    // fronts give no period, so value and variance are 0. Fronts at samples 20 and 60 at 1000/s
    // give one period of 0.04 s and a value of 25.
    void calculate() override
    {
        const std::size_t k = m_fronts.size();
        if (k < 2) {
            set_value(0);
            m_variance = 0;
            return;
        }
        // The leading 0 keeps the periods aligned with the fronts, one entry each. It is not a
        // period, so the sum and the variance both start at index 1.
        std::vector<double> periods{0};
        for (std::size_t i = 1; i < k; ++i)
            periods.push_back(double(m_fronts[i] - m_fronts[i - 1]) * dt());
        // Added from oldest to newest. A floating-point sum depends on its order, and the result
        // is compared bit by bit.
        double total = 0;
        for (std::size_t i = 1; i < k; ++i)
            total += periods[i];
        m_variance = mathFunctions::var(periods.cbegin() + 1, periods.cend());
        set_value(1 / (total / double(k - 1)));
    }
    // Sample numbers start again at 0, so the queues must be emptied with the counter. An entry
    // left over with number 500 would otherwise outlive its window until the new count had passed
    // it.
    void set_time() override
    {
        m_fronts.clear();
        m_highs.clear();
        m_lows.clear();
        m_variance = 0;
        m_counter = 0;
    }

private:
    double m_dc;
    double m_variance = 0;
    quint64 m_counter = 0;
    // Ascending sample numbers of the rising fronts still inside the window.
    std::deque<quint64> m_fronts;
    // Sample number and value; the values fall strictly from front to back in m_highs and rise
    // strictly in m_lows, because equal values are dropped in favour of the newer one.
    std::deque<std::pair<quint64, double>> m_highs;
    std::deque<std::pair<quint64, double>> m_lows;
};

// Tells 0.0 from -0.0 and lets a NaN equal a NaN with the same bits, neither of which == does.
// Copying the bytes avoids reading a double through a pointer of another type.
quint64 bits_of(double v)
{
    quint64 b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Publishes one block by filling the channel and handing it its own range. No device lock is taken
// here, unlike in the two-channel loop of phase_difference().
void publish_free(kvr::analog_data& channel, const std::vector<double>& block)
{
    channel.assign(block.begin(), block.end());
    channel.set_data(channel.begin(), channel.end());
}

} // namespace

// The tests share no measure or channel: each builds its own bench or source, so they can run
// alone or in any order.
class tst_window_measure_kinds : public QObject
{
    Q_OBJECT

private slots:
    void names();
    void constant_input_data();
    void constant_input();
    void sine_data();
    void sine();
    void matches_numpy_reference_data();
    void matches_numpy_reference();
    void maximum_spans_blocks();
    void extremes_match_a_monotonic_queue_data();
    void extremes_match_a_monotonic_queue();
    void sum_follows_the_window();
    void units();
    void frequency_fronts_and_periods();
    void frequency_level();
    void frequency_level_after_rebuild();
    void frequency_level_over_uneven_chunks();
    void frequency_matches_the_per_sample_loop_data();
    void frequency_matches_the_per_sample_loop();
    void extremes_with_delay_data();
    void extremes_with_delay();
    void validate_capture_data();
    void validate_capture();
    void phase_difference_data();
    void phase_difference();
    void harmonic_ratio_data();
    void harmonic_ratio();
    void harmonic_ratio_owns_its_filters();
};

void tst_window_measure_kinds::names()
{
    test::bench_device bench(1000);
    const std::map<QString, QString> defaults = {{"avg", "mean"},
                                                 {"sum", "sum"},
                                                 {"rms", "rms"},
                                                 {"crest", "crest-factor"},
                                                 {"var", "var"},
                                                 {"kurt", "kurtosis"},
                                                 {"max", "max"},
                                                 {"min", "min"},
                                                 {"peak_to_peak", "peak to peak"},
                                                 {"offset", "offset"},
                                                 {"peak", "peak"},
                                                 {"freq", "frequency"},
                                                 {"ampl", "amplitude"}};
    for (const auto& [kind, name] : defaults) {
        QCOMPARE(make(kind, bench.input, {})->name(), name);
        const QString given = make(kind, bench.input, {{"name", "given"}})->name();
        // The crest factor keeps its fixed name even when the configuration supplies one; the
        // other kinds take the given name.
        QCOMPARE(given, kind == "crest" ? QString("crest-factor") : QString("given"));
    }
}

void tst_window_measure_kinds::constant_input_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("expected");

    const double c = -2.5; // N = 100
    QTest::newRow("avg") << "avg" << c;
    // The sum over 100 samples is -250, while the RMS of the same window is positive.
    QTest::newRow("sum") << "sum" << 100 * c;
    QTest::newRow("rms") << "rms" << -c;
    QTest::newRow("crest") << "crest" << 1.0;
    QTest::newRow("var") << "var" << 0.0;
    QTest::newRow("kurt") << "kurt" << not_a_number; // no spread
    QTest::newRow("max") << "max" << c;
    QTest::newRow("min") << "min" << c;
    QTest::newRow("peak_to_peak") << "peak_to_peak" << 0.0;
    QTest::newRow("offset") << "offset" << c;
    QTest::newRow("peak") << "peak" << 0.0;
    QTest::newRow("freq") << "freq" << 0.0;
    QTest::newRow("ampl") << "ampl" << 0.0;
}

void tst_window_measure_kinds::constant_input()
{
    QFETCH(QString, kind);
    QFETCH(double, expected);

    test::bench_device bench(1000);
    auto m = make(kind, bench.input, {{"avg", 3}});
    QSignalSpy changed(m.get(), &value::changed);
    // 300 samples make three windows of 100. Blocks of 37 end at 74 and 111, so the first window
    // completes inside the third block.
    bench.feed(std::vector<double>(300, -2.5), 37);
    QCOMPARE(changed.count(), 3);
    for (const QList<QVariant>& args : changed) {
        const double v = args.at(0).toDouble();
        // Exact comparison is possible because -2.5, its square and their sums over 100 samples
        // have exact binary representations. The kurtosis needs the separate test for NaN.
        QVERIFY2(std::isnan(expected) ? std::isnan(v) : v == expected, qPrintable(QString::number(v)));
    }
}

void tst_window_measure_kinds::sine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    const double a = 1.5; // 50 Hz at 1000/s, 0.1 s windows of five periods
    QTest::newRow("avg") << "avg" << 0 << 0.0 << 1e-12;
    QTest::newRow("rms") << "rms" << 0 << a / std::sqrt(2.0) << 1e-12;
    QTest::newRow("crest") << "crest" << 0 << std::sqrt(2.0) << 1e-12;
    QTest::newRow("crest dB") << "crest" << 1 << 10 * std::log10(2.0) << 1e-9;
    // The measure divides by N - 1, hence the factor 100 / 99 on the variance a * a / 2: 1.125
    // becomes about 1.1364.
    QTest::newRow("var") << "var" << 0 << a * a / 2 * 100 / 99 << 1e-12;
    QTest::newRow("peak_to_peak") << "peak_to_peak" << 0 << 2 * a << 1e-12;
    QTest::newRow("offset") << "offset" << 0 << 0.0 << 1e-12;
    QTest::newRow("peak") << "peak" << 0 << a << 1e-12;
    QTest::newRow("freq") << "freq" << 0 << 50.0 << 1e-9;
    QTest::newRow("ampl") << "ampl" << 0 << a << 1e-12;
}

void tst_window_measure_kinds::sine()
{
    QFETCH(QString, kind);
    QFETCH(int, unit);
    QFETCH(double, expected);
    QFETCH(double, tolerance);

    test::bench_device bench(1000);
    // The integer under "view" selects the unit: 0 is linear and 1 decibels.
    auto m = make(kind, bench.input, {{"view", unit}});
    QSignalSpy changed(m.get(), &value::changed);
    // Phase 0 puts the extremes on whole samples (sin(pi/2) is exactly 1);
    // the frequency takes phase 0.1, so that no sample sits on a crossing.
    const std::vector<double> s = test::sine(1.5, 50, 1000, 400, kind == "freq" ? 0.1 : 0.0);
    bench.feed(s, 64);
    QCOMPARE(changed.count(), 4);
    // Only the last of the four windows is judged. Seventeen significant digits in the message are
    // enough to identify a double exactly.
    const double v = changed.last().at(0).toDouble();
    QVERIFY2(std::abs(v - expected) <= tolerance, qPrintable(QString("got %1").arg(v, 0, 'g', 17)));
}

void tst_window_measure_kinds::matches_numpy_reference_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reference");

    const QJsonArray cases = test::reference_cases();
    QVERIFY(!cases.isEmpty());
    // Pairs the name used by make() with the key of the reference array; the two differ only for
    // the mean.
    const std::vector<std::pair<QString, QString>> kinds = {{"avg", "mean"},  {"rms", "rms"}, {"var", "var"},
                                                            {"kurt", "kurt"}, {"max", "max"}, {"min", "min"}};
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonObject c = cases.at(i).toObject();
        // Window measures hold 10 samples or more and need complete windows.
        if (c.value("window").toInt() < 10 || c.value("window").toInt() > c.value("data").toArray().size())
            continue;
        for (const auto& [kind, ref] : kinds)
            QTest::newRow(qPrintable(c.value("name").toString() + " " + kind)) << i << kind << ref;
    }
}

void tst_window_measure_kinds::matches_numpy_reference()
{
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QString, reference);

    const QJsonObject c = test::reference_cases().at(index).toObject();
    const std::vector<double> x = test::to_vector(c.value("data").toArray());
    const std::vector<double> sliding = test::to_vector(c.value(reference).toArray());
    const int n = c.value("window").toInt();
    double rel = c.value("rel").toDouble();
    double scale = 0;
    // The allowed error is relative to the largest magnitude in the signal, not to the result,
    // which can be close to zero. The variance has squared units, so its scale is squared too, and
    // the kurtosis has none, so its scale is 1.
    for (double v : x)
        scale = std::max(scale, std::abs(v));
    if (reference == "var")
        scale *= scale;
    if (reference == "kurt") {
        scale = 1;
        // Raw moments of a signal on an offset cancel: (offset / spread)^4
        // of the rounding reaches the result.
        if (c.value("name").toString() == "offset")
            rel = 1e-3;
    }

    test::bench_device bench(1000);
    // At 1000 samples/s a time of n / 1000 s gives n samples; the check below catches a length
    // lost in rounding.
    auto m = make(kind, bench.input, {{"time", n / 1000.0}});
    QCOMPARE(m->window_size(), n);
    QSignalSpy changed(m.get(), &value::changed);
    bench.feed(x, 7);
    // The integer division leaves out a window that the data does not fill, for which no value is
    // emitted.
    const int windows = int(x.size()) / n;
    QCOMPARE(changed.count(), windows);
    // The reference has one value for each sample position, the measure one for each full window.
    // With n = 100 the first value is compared with entry 99 and the second with entry 199.
    for (int k = 0; k < windows; ++k) {
        // The window that ends at sample (k + 1) n - 1.
        const double want = sliding[std::size_t((k + 1) * n - 1)];
        const double got = changed.at(k).at(0).toDouble();
        if (std::isnan(want))
            continue; // the kurtosis of a constant window is undefined
        QVERIFY2(
            test::close(got, want, rel, scale),
            qPrintable(
                QString("window %1: got %2, want %3").arg(k).arg(got, 0, 'g', 17).arg(want, 0, 'g', 17)));
    }
}

void tst_window_measure_kinds::maximum_spans_blocks()
{
    test::bench_device bench(1000);
    instant::max hi(bench.input, {{"avg", 3}});
    instant::min lo(bench.input, {{"avg", 3}});
    // Each window ends inside a block of 30 except the last. The marked samples check that an
    // extreme is carried over from an earlier block, that it does not leak into the next window,
    // and that the very last sample counts.
    std::vector<double> s(300, 0.0);
    s[3] = 9;    // early in the first window
    s[150] = -4; // middle of the second
    s[299] = 5;  // last sample of the third
    bench.feed(s, 30);
    QCOMPARE(hi.values(), (QList<qreal>{9, 0, 5}));
    QCOMPARE(lo.values(), (QList<qreal>{0, -4, 0}));
}

void tst_window_measure_kinds::extremes_match_a_monotonic_queue_data()
{
    QTest::addColumn<double>("time");
    QTest::newRow("20 samples") << 0.02;   // one scan
    QTest::newRow("203 samples") << 0.203; // quarters and a rest
}

void tst_window_measure_kinds::extremes_match_a_monotonic_queue()
{
    // Ties, signed zeros, infinities and NaN: each window's value is that of a
    // monotonic queue's front over the window (the newest of equal values).
    QFETCH(double, time);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> s(5000);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Scatters the values in a fixed pattern, so each run sees the same data. Remainders 0 to
        // 5 give zeros of both signs, 6 and 7 the infinities, and the others small whole numbers
        // from -2 to 2, which makes ties frequent.
        const std::size_t r = (i * 2654435761u) % 97;
        s[i] = r < 6 ? (r % 2 ? 0.0 : -0.0) : r < 8 ? (r % 2 ? inf : -inf) : double(r % 5) - 2.0;
        if (i == 700 || i == 701 || i == 2500 || (i > 4000 && i % 300 == 0))
            s[i] = not_a_number;
    }
    test::bench_device bench(1000);
    instant::max hi(bench.input, {{"time", time}});
    instant::min lo(bench.input, {{"time", time}});
    const std::size_t n = std::size_t(hi.window_size());
    QSignalSpy highs(&hi, &value::changed);
    QSignalSpy lows(&lo, &value::changed);
    bench.feed(s, 23);
    QCOMPARE(std::size_t(highs.count()), s.size() / n);
    QCOMPARE(lows.count(), highs.count());
    // A NaN neither removes an entry nor is removed, because each comparison with it is false. It
    // therefore shields the values before it: for 1, NaN, 5 the front of the maximum queue stays
    // 1, and a window that begins with NaN yields NaN.
    const auto front = [&](std::size_t first, bool high) {
        std::deque<double> q;
        for (std::size_t i = first; i < first + n; ++i) {
            while (!q.empty() && (high ? s[i] >= q.back() : s[i] <= q.back()))
                q.pop_back();
            q.push_back(s[i]);
        }
        return q.front();
    };
    const auto bits = [](double v) {
        quint64 b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    // Windows do not overlap: window k starts at sample k * n.
    for (int k = 0; k < highs.count(); ++k) {
        QCOMPARE(bits(highs.at(k).at(0).toDouble()), bits(front(std::size_t(k) * n, true)));
        QCOMPARE(bits(lows.at(k).at(0).toDouble()), bits(front(std::size_t(k) * n, false)));
    }
}

void tst_window_measure_kinds::sum_follows_the_window()
{
    test::bench_device bench(1000);
    instant::sum m(bench.input, {{"time", 0.01}});
    // The other six slots of the ten-sample window still hold zeros, so the sum is 10 before the
    // window is full.
    bench.publish({1, 2, 3, 4});
    QCOMPARE(m.get_value(), 10.0); // moves with every chunk
    // The first six ones complete the window at 10 + 6 = 16, the value that is recorded. The last
    // four then replace 1, 2, 3 and 4, which leaves ten ones and a running sum of 10.
    bench.publish(std::vector<double>(10, 1.0));
    QCOMPARE(m.values(), QList<qreal>{10 + 6});
    QCOMPARE(m.get_value(), 10.0);

    m.stop();
    QVERIFY(m.start());
    QCOMPARE(m.get_value(), 10.0); // still the window's content
    // The 5 replaces one of the ones: 10 - 1 + 5 = 14. A new length, in contrast to stop and
    // start, clears the window.
    bench.publish({5});
    QCOMPARE(m.get_value(), 14.0);
    m.set_time(0.02);
    QCOMPARE(m.get_value(), 0.0);
}

void tst_window_measure_kinds::units()
{
    reference_channel source(1000.0);
    instant::rms level(&source, {{"view", 1}});
    instant::ampl amplitude(&source, {});
    QCOMPARE(level.unit(), kvr::unit_db);
    QSignalSpy unit(&amplitude, &instant::ampl::unit_changed);
    QVERIFY(amplitude.setProperty("unit", 1)); // scripts pass an integer
    QCOMPARE(amplitude.unit(), kvr::unit_db);
    // The unit is already decibels, so this call must not add a second signal.
    amplitude.set_unit(kvr::unit_db);
    QCOMPARE(unit.count(), 1);

    publish_free(source, std::vector<double>(100, 2.0));
    QVERIFY(std::abs(level.get_value() - 20 * std::log10(2.0 / 0.5)) < 1e-12);
    QCOMPARE(amplitude.get_value(), -std::numeric_limits<double>::infinity()); // no deviation

    std::vector<double> s(100, 0.0);
    // One sample of 1 among 100 gives a mean of 0.01. The largest deviation from it is 0.99, and
    // against the reference of 0.5 that is about 5.93 dB.
    s[40] = 1;
    publish_free(source, s);
    QVERIFY(std::abs(amplitude.get_value() - 20 * std::log10(0.99 / 0.5)) < 1e-12);
    QVERIFY(level.setProperty("unit", 0));
    publish_free(source, std::vector<double>(100, 3.0));
    QCOMPARE(level.get_value(), 3.0);
}

void tst_window_measure_kinds::frequency_matches_the_per_sample_loop_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("dc");
    QTest::addColumn<QString>("signal");
    // Infinity marks the rows that leave the level to the measure.
    const double automatic = std::numeric_limits<double>::infinity();
    QTest::newRow("20 samples, noisy tone") << 0.02 << automatic << "noisy";
    QTest::newRow("203 samples, noisy tone") << 0.203 << automatic << "noisy";
    QTest::newRow("1000 samples, noisy tone, dc 0.1") << 1.0 << 0.1 << "noisy";
    QTest::newRow("203 samples, NaN, infinities, ties") << 0.203 << automatic << "specials";
    QTest::newRow("2000 samples, long ramps") << 2.0 << automatic << "ramps";
}

void tst_window_measure_kinds::frequency_matches_the_per_sample_loop()
{
    // Chunks of random lengths, from one sample to more than two windows, so
    // that runs of samples start anywhere, end short of a run, and fill the
    // window at once; the ramps bring more queue entries than a chunk may
    // enter at once. After every block the fronts, the value and the variance
    // are those of the per-sample loop, bit for bit.
    QFETCH(double, time);
    QFETCH(double, dc);
    QFETCH(QString, signal);
    const double inf = std::numeric_limits<double>::infinity();
    test::bench_device bench(1000);
    QJsonObject config{{"time", time}};
    // The key is left out for the automatic level, since JSON has no number for infinity; both
    // measures then fall back to the mid-range.
    if (dc != inf)
        config["dc"] = dc;
    instant::freq f(bench.input, config);
    // Both measures listen to the same channel, so each published block reaches both, and their
    // states can be compared after it.
    per_sample_freq reference(bench.input, config);
    const std::size_t n = std::size_t(f.window_size());
    QCOMPARE(reference.window_size(), int(n));
    QSignalSpy values(&f, &value::changed);
    QSignalSpy reference_values(&reference, &value::changed);

    // A fixed start value makes the sequence the same on each run. It must not be zero, because
    // shifts and exclusive ors would then yield nothing but zeros.
    quint64 state = 0x9e3779b97f4a7c15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto uniform = [&] {
        // The shift leaves 53 bits, as many as a double holds exactly, so the result lies in [0,
        // 1) without rounding up to 1.
        return double(next() >> 11) / double(1ull << 53);
    };
    std::size_t sample = 0;
    std::size_t total = 0;
    while (total < 60 * n + 20000) {
        // Lengths run from 1 to 5n / 2: with a window of 20 samples, from 1 to 50.
        std::vector<double> block(1 + next() % (5 * n / 2));
        for (double& x : block) {
            const double t = double(sample++);
            if (signal == "noisy") {
                x = std::sin(0.05 * t) + 0.3 * std::sin(0.9 * t) + 0.5 * (uniform() - 0.5);
            } else if (signal == "specials") {
                const quint64 r = next() % 40;
                x = r == 0 ? not_a_number : r == 1 ? inf : r == 2 ? -inf : r < 12 ? 0.5 : double(r % 3);
            } else {
                // Rises for 700 samples, jumps from about 0.7 to 0.8 and falls for 800. The noise
                // stays within 0.00005 either way, well below the step of 0.001, so the runs
                // remain monotonic: a rise piles up entries in the queue of minima, a fall in that
                // of maxima.
                const double phase = std::fmod(t, 1500.0);
                x = (phase < 700 ? phase : 1500.0 - phase) * 1e-3 + 1e-4 * (uniform() - 0.5);
            }
        }
        total += block.size();
        bench.publish(block);
        const std::vector<quint64> fronts = reference.fronts();
        // The measure reports its fronts in seconds, the reference as sample numbers, so these are
        // multiplied by the sample interval.
        QJsonArray expected;
        for (quint64 front : fronts)
            expected.append(double(front) * reference.dt());
        QCOMPARE(f.fronts(), expected);
        QCOMPARE(bits_of(f.get_value()), bits_of(reference.get_value()));
        QCOMPARE(bits_of(f.variance()), bits_of(reference.variance()));
    }
    // Guards against a comparison of two empty lists: the loop feeds more than 60 windows whatever
    // their length.
    QVERIFY(values.count() > 50);
    QCOMPARE(values.count(), reference_values.count());
    for (int k = 0; k < values.count(); ++k)
        QCOMPARE(bits_of(values.at(k).at(0).toDouble()), bits_of(reference_values.at(k).at(0).toDouble()));
}

void tst_window_measure_kinds::frequency_fronts_and_periods()
{
    // Exactly two rising fronts in a window of 100: samples 20 and 60.
    test::bench_device bench(1000);
    instant::freq f(bench.input, {});
    // The signal lies between -1 and 1, so the automatic level is 0. The fronts are 40 samples
    // apart: 0.04 s, or 25 Hz.
    std::vector<double> s(100, -1.0);
    std::fill(s.begin() + 20, s.begin() + 30, 1.0);
    std::fill(s.begin() + 60, s.begin() + 70, 1.0);
    bench.feed(s, 33);
    QCOMPARE(f.get_value(), 25.0);
    QVERIFY(std::isnan(f.variance())); // sample variance of one period
    // The first entry belongs to the first front, which has no period before it, and is 0.
    QCOMPARE(f.periods(), (QJsonArray{0.0, 0.04}));
    QCOMPARE(f.fronts().size(), 2);
    QCOMPARE(f.fronts().at(0).toDouble(), 0.02);
    QCOMPARE(f.fronts().at(1).toDouble(), 0.06);

    // The fronts leave with their samples: a flat window reads 0.
    bench.feed(std::vector<double>(100, -1.0), 33);
    QCOMPARE(f.get_value(), 0.0);
    QCOMPARE(f.variance(), 0.0);
    QVERIFY(f.fronts().isEmpty());

    // Equal periods: variance 0.
    bench.feed(test::sine(1, 50, 1000, 300, 0.1), 50);
    // At 20 samples a period, the fronts lie the same whole number of samples apart, so the
    // periods are identical doubles and the variance is exactly 0.
    QCOMPARE(f.variance(), 0.0);
    QVERIFY(std::abs(f.get_value() - 50) < 1e-9);
}

void tst_window_measure_kinds::frequency_level()
{
    test::bench_device bench(1000);
    instant::freq f(bench.input, {{"dc", 1.5}});
    QCOMPARE(f.dc(), 1.5);
    bench.feed(test::sine(1, 50, 1000, 300, 0.1), 50);
    QCOMPARE(f.get_value(), 0.0); // never reaches 1.5

    QSignalSpy dc(&f, &instant::freq::dc_changed);
    f.set_dc(0.5);
    f.set_dc(0.5);
    QCOMPARE(dc.count(), 2); // always announced
    // The level 0.5 is crossed upwards once per period, just as the mid-range is, so the frequency
    // is still 50.
    bench.feed(test::sine(1, 50, 1000, 300, 0.1), 50);
    QVERIFY(std::abs(f.get_value() - 50) < 1e-9);
}

void tst_window_measure_kinds::frequency_level_after_rebuild()
{
    // The first window after a rebuild: the level is the mid-range of the
    // samples taken so far (0 .. 1 here), whatever the zeros the rebuilt window
    // held before them.
    test::bench_device bench(100);
    instant::freq f(bench.input, {});
    // If one of these values outlived the rebuild, the mid-range would be 1.5, which none of the
    // following samples reaches, and no front would be found.
    bench.publish(std::vector<double>(7, 3.0));
    f.set_time(0.1); // 10 samples, all placeholders
    bench.publish({0, 1, 1, 1, 1});
    bench.publish({0.45, 0.55, 0.45, 0.55, 0.45});
    // Rising through 0.5 at samples 1, 6 and 8: periods of 5 and 2 samples.
    QCOMPARE(f.fronts(), (QJsonArray{0.01, 0.06, 0.08}));
    QVERIFY(std::abs(f.get_value() - 100 / 3.5) < 1e-9);
}

void tst_window_measure_kinds::frequency_level_over_uneven_chunks()
{
    // Blocks of uneven lengths with NaN, infinities and equal values: after
    // each block the fronts are those of a plain reference that takes the
    // level as the mid-range of the last 20 numbered samples (NaN left out)
    // at the end of each chunk; a chunk never wraps the window.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    test::bench_device bench(1000);
    instant::freq f(bench.input, {{"time", 0.02}});
    const std::size_t n = 20;
    QCOMPARE(f.window_size(), int(n));
    std::vector<double> ring(n, 0.0);
    std::vector<double> taken;
    std::vector<quint64> fronts;
    std::size_t pos = 0;
    // Two of the lengths exceed the window of 20, so those blocks have to be split. Seven lengths
    // in turn shift the start position from block to block.
    const std::size_t lengths[] = {1, 7, 20, 33, 3, 45, 2};
    std::size_t sample = 0;
    for (int b = 0; b < 60; ++b) {
        std::vector<double> block(lengths[std::size_t(b) % std::size(lengths)]);
        for (double& x : block) {
            // Mixes NaN, a high value, a low value and ties in a fixed pattern. The high value is
            // 3 in the first 31 blocks and infinity after that, so the level is tested with finite
            // extremes first.
            const std::size_t r = (sample++ * 2654435761u) % 23;
            x = r == 0 ? nan : r == 1 ? (b > 30 ? inf : 3.0) : r == 2 ? -1.0 : double(r % 4);
        }
        bench.publish(block);
        for (std::size_t i = 0; i < block.size();) {
            // Cuts the block where the ring ends: from position 8, a block of 33 goes in as 12, 20
            // and 1 samples. Each chunk gets its own level, so a different cut could give
            // different fronts.
            const std::size_t h = std::min(block.size() - i, n - pos);
            const quint64 end = quint64(taken.size() + h);
            while (!fronts.empty() && fronts.front() + n < end)
                fronts.erase(fronts.begin());
            std::copy(block.begin() + std::ptrdiff_t(i), block.begin() + std::ptrdiff_t(i + h),
                      ring.begin() + std::ptrdiff_t(pos));
            // The window's slot before the chunk, read once the chunk is in
            // (a chunk of the whole window has overwritten it).
            const double previous = ring[(pos + n - 1) % n];
            taken.insert(taken.end(), block.begin() + std::ptrdiff_t(i),
                         block.begin() + std::ptrdiff_t(i + h));
            double high = -inf;
            double low = inf;
            bool any = false;
            // Starts at 0 until more than n samples have come, so the zeros that fill the ring at
            // first do not enter the level.
            for (std::size_t k = taken.size() > n ? taken.size() - n : 0; k < taken.size(); ++k)
                if (!std::isnan(taken[k])) {
                    high = std::max(high, taken[k]);
                    low = std::min(low, taken[k]);
                    any = true;
                }
            const double level = any ? (low + high) / 2 : nan;
            double p = previous;
            for (std::size_t k = taken.size() - h; k < taken.size(); ++k) {
                if (p < level && level <= taken[k])
                    fronts.push_back(quint64(k));
                p = taken[k];
            }
            pos = (pos + h) % n;
            i += h;
        }
        QJsonArray expected;
        for (quint64 k : fronts)
            expected.append(double(k) * 0.001);
        QCOMPARE(f.fronts(), expected);
    }
}

void tst_window_measure_kinds::extremes_with_delay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("peak_to_peak") << "peak_to_peak";
    QTest::newRow("offset") << "offset";
    QTest::newRow("peak") << "peak";
}

void tst_window_measure_kinds::extremes_with_delay()
{
    QFETCH(QString, kind);

    // Components skip the same 13 samples, so every value pairs the minimum
    // and the maximum of the same window.
    test::bench_device bench(1000);
    auto m = make(kind, bench.input, {{"delay", 0.013}, {"time", 0.05}});
    QSignalSpy changed(m.get(), &value::changed);
    std::vector<double> s(400);
    // The slow trend moves the extremes from window to window, so a value paired with a
    // neighbouring window would not match.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(double(i) * 0.37) * double(i % 17) + 0.1 * double(i);
    bench.feed(s, 23);
    // (400 - 13) / 50 gives seven full windows; the last 37 samples yield no value.
    QCOMPARE(changed.count(), (400 - 13) / 50);
    for (int k = 0; k < changed.count(); ++k) {
        // Window k covers the 50 samples from 13 + 50k on, as the delay is skipped once and not
        // before each window.
        const auto first = s.begin() + 13 + 50 * k;
        const auto [lo, hi] = std::minmax_element(first, first + 50);
        const double want = kind == "peak_to_peak" ? *hi - *lo
                            : kind == "offset"     ? (*lo + *hi) / 2
                                                   : (*hi - *lo) / 2;
        QCOMPARE(changed.at(k).at(0).toDouble(), want);
    }

    // Stopped and started again with a delay, the components follow.
    m->stop();
    QVERIFY(m->start(0.004));
    changed.clear();
    std::vector<double> t(60);
    // The restart skips 4 samples, and with them the -50 at index 2. The window of samples 4 to 53
    // then ranges from 0 to 50, so the peak to peak value is 50 and the other two are 25. A
    // component that ignored the delay would bring in the -50.
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = i == 10 ? 50.0 : (i == 2 ? -50.0 : 0.0);
    bench.publish(t);
    QCOMPARE(changed.count(), 1);
    const double want = kind == "peak_to_peak" ? 50.0 : kind == "offset" ? 25.0 : 25.0;
    QCOMPARE(changed.at(0).at(0).toDouble(), want);
}

void tst_window_measure_kinds::validate_capture_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("max_half");
    QTest::addColumn<QString>("code");
    // States whether the result carries "half_difference" at all. The early errors leave it out,
    // while a mismatch of the halves includes it next to its code.
    QTest::addColumn<bool>("with_half");

    QTest::newRow("ok") << "sine" << 50.0 << 1.0 << 0.01 << "ok" << true;
    // Half of the capture holds only 2.5 periods of 5 Hz. The comparison is left out, so even a
    // limit of 0 gives "ok".
    QTest::newRow("short: no half check") << "sine" << 5.0 << 1.0 << 0.0 << "ok" << false;
    QTest::newRow("running") << "running" << 50.0 << 1.0 << 0.01 << "capture_not_ready" << false;
    QTest::newRow("zero frequency") << "sine" << 0.0 << 1.0 << 0.01 << "invalid_arguments" << false;
    QTest::newRow("NaN duration") << "sine" << 50.0 << not_a_number << 0.01 << "invalid_arguments" << false;
    QTest::newRow("negative limit") << "sine" << 50.0 << 1.0 << -0.1 << "invalid_arguments" << false;
    QTest::newRow("NaN sample") << "not_a_number" << 50.0 << 1.0 << 0.01 << "non_finite_sample" << false;
    QTest::newRow("silence") << "zeros" << 50.0 << 1.0 << 0.01 << "invalid_rms" << false;
    QTest::newRow("decibels") << "db" << 50.0 << 1.0 << 0.01 << "sdk_mismatch" << false;
    QTest::newRow("level step") << "step" << 50.0 << 1.0 << 0.01 << "half_mismatch" << true;
}

void tst_window_measure_kinds::validate_capture()
{
    QFETCH(QString, setup);
    QFETCH(double, frequency);
    QFETCH(double, duration);
    QFETCH(double, max_half);
    QFETCH(QString, code);
    QFETCH(bool, with_half);

    reference_channel source(1000.0);
    // The window of 1 s takes the whole capture of 1000 samples. Every setup but "running" is
    // single shot, and that one is reported as not ready although its window is full.
    instant::rms m(&source,
                   {{"time", 1}, {"single_shot", setup != "running"}, {"view", setup == "db" ? 1 : 0}});
    std::vector<double> s = test::sine(2, 50, 1000, 1000, 0.1);
    if (setup == "not_a_number")
        s[500] = not_a_number;
    if (setup == "zeros")
        s.assign(1000, 0.0);
    // Raises the second half to 1.2 times the first, far beyond the limit of 0.01.
    if (setup == "step")
        for (std::size_t i = 500; i < s.size(); ++i)
            s[i] *= 1.2;
    // Four blocks of 250 fill the window exactly, so the measure's value and the checked samples
    // belong to the same capture.
    for (std::size_t i = 0; i < s.size(); i += 250)
        publish_free(source,
                     std::vector<double>(s.begin() + std::ptrdiff_t(i), s.begin() + std::ptrdiff_t(i + 250)));

    const QVariantMap r = m.validate_capture(frequency, duration, max_half);
    QCOMPARE(r.value("code").toString(), code);
    QCOMPARE(r.contains("half_difference"), with_half);
    if (code == "ok") {
        QCOMPARE(r.value("sample_count").toInt(), 1000);
        // A sine of amplitude 2 has an RMS of 2 / sqrt(2) = sqrt(2), in both halves too, as each
        // holds 25 whole periods.
        QVERIFY(std::abs(r.value("whole_rms").toDouble() - std::sqrt(2.0)) < 1e-9);
        QCOMPARE(r.value("sdk_rms").toDouble(), m.get_value());
        QVERIFY(r.value("sdk_difference").toDouble() < 1e-12);
        QVERIFY(std::abs(r.value("first_rms").toDouble() - std::sqrt(2.0)) < 1e-9);
        QVERIFY(std::abs(r.value("second_rms").toDouble() - std::sqrt(2.0)) < 1e-9);
    }
    // The difference is relative to the mean of both halves: with RMS values in the ratio 1 to 1.2
    // it is 0.2 / 1.1, about 0.18.
    if (code == "half_mismatch")
        QVERIFY(std::abs(r.value("half_difference").toDouble() - 0.2 / 1.1) < 1e-9);
}

void tst_window_measure_kinds::phase_difference_data()
{
    QTest::addColumn<double>("shift"); // of the second channel, in degrees
    QTest::addColumn<double>("phase");
    QTest::addColumn<bool>("same_channel");

    // 20 samples a period: a shift of 90 degrees is 5 samples.
    QTest::newRow("identical channel") << 0.0 << 0.0 << true;
    QTest::newRow("equal signals") << 0.0 << 0.0 << false;
    QTest::newRow("second leads") << 90.0 << 90.0 << false;
    // Phases are reported from 0 up to 360 degrees, so a lag of 90 reads 270.
    QTest::newRow("second lags") << -90.0 << 270.0 << false;
}

void tst_window_measure_kinds::phase_difference()
{
    QFETCH(double, shift);
    QFETCH(double, phase);
    QFETCH(bool, same_channel);

    test::bench_device bench(1000);
    // With one channel for both inputs, the loop below must publish only once, or the channel
    // would receive another signal's samples in between.
    kvr::analog_data* second = same_channel ? bench.input : bench.add_input();
    instant::delta_phase m(bench.input, second, {});
    QSignalSpy changed(&m, &value::changed);
    const std::vector<double> a = test::sine(1, 50, 1000, 3000, 0.1);
    const std::vector<double> b = test::sine(1, 50, 1000, 3000, 0.1 + shift * M_PI / 180);
    for (std::size_t i = 0; i < a.size(); i += 100) {
        // Both channels are filled under one lock, so they advance together and nobody who takes
        // the lock finds one a block ahead of the other.
        bench.dev.lock_ai();
        test::bench_device::publish(bench.input, std::vector<double>(a.begin() + std::ptrdiff_t(i),
                                                                     a.begin() + std::ptrdiff_t(i + 100)));
        if (!same_channel)
            test::bench_device::publish(second, std::vector<double>(b.begin() + std::ptrdiff_t(i),
                                                                    b.begin() + std::ptrdiff_t(i + 100)));
        bench.dev.unlock_ai();
    }
    // The windows were timed to 1.1 periods of 50 Hz, and phases flow.
    QVERIFY(std::abs(m.time() - 0.022) < 1e-12);
    QVERIFY(changed.count() > 50);
    // Judges the last 20 values only, which leaves the start of the measurement out. The
    // difference is not taken modulo 360, so a value just below 360 fails where 0 is expected.
    for (int k = changed.count() - 20; k < changed.count(); ++k)
        QVERIFY2(std::abs(changed.at(k).at(0).toDouble() - phase) < 1e-9,
                 qPrintable(QString::number(changed.at(k).at(0).toDouble())));
}

void tst_window_measure_kinds::harmonic_ratio_data()
{
    QTest::addColumn<double>("third");     // amplitude of the 3rd harmonic
    QTest::addColumn<double>("harmonics"); // "harms_number"
    // The ratio is in percent: an amplitude of 1 over a third harmonic of 0.1 gives 1000, over 0.5
    // gives 200.
    QTest::addColumn<double>("ratio");

    // 100 Hz fundamental at 51200/s: with one harmonic the measured band is
    // the fundamental alone and the 3rd harmonic is the rest of the band.
    QTest::newRow("fundamental over 3rd") << 0.1 << 1.0 << 1000.0;
    QTest::newRow("fundamental over 3rd, stronger") << 0.5 << 1.0 << 200.0;
    QTest::newRow("harms_number 0 counts as 1") << 0.25 << 0.0 << 400.0;
}

void tst_window_measure_kinds::harmonic_ratio()
{
    QFETCH(double, third);
    QFETCH(double, harmonics);
    QFETCH(double, ratio);

    test::bench_device bench(51200);
    instant::thd m(bench.input, {{"time", 0.5}, {"order", 4}, {"freq", 100}, {"harms_number", harmonics}});
    QVERIFY(m.name().isEmpty());
    QSignalSpy changed(&m, &value::changed);
    // Three seconds of signal at windows of 0.5 s make the six values expected below.
    std::vector<double> s = test::sine(1, 100, 51200, 51200 * 3);
    const std::vector<double> h3 = test::sine(third, 300, 51200, s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] += h3[i];
    bench.feed(s, 5120);
    QCOMPARE(changed.count(), 6);
    // The first window already pairs two RMS values; later ones are past the
    // filters' settling.
    QVERIFY(changed.first().at(0).toDouble() > 0);
    const double v = changed.last().at(0).toDouble();
    // The tolerance is relative, 3 percent of the ratio, because real filters do not separate the
    // two tones perfectly.
    QVERIFY2(std::abs(v - ratio) < 0.03 * ratio, qPrintable(QString::number(v)));
}

void tst_window_measure_kinds::harmonic_ratio_owns_its_filters()
{
    test::bench_device bench(51200);
    {
        instant::thd m(bench.input, {});
        // The filters are found as children of the input channel, yet they must disappear with the
        // measure: after the inner scope none may be left there. Stopping and restarting in
        // between must not upset that.
        QCOMPARE(bench.input->findChildren<kvr::math::filter_iir*>().size(), 3);
        m.stop();
        QVERIFY(m.start(0.01));
    }
    QVERIFY(bench.input->findChildren<kvr::math::filter_iir*>().isEmpty());

    // The source goes first: its filters go with it, the measure stays.
    auto* source = bench.add_input();
    auto m = std::make_unique<instant::thd>(source, QJsonObject{});
    // Deleting the channel deletes its child objects, filters included, while the measure still
    // exists. It must then report no source and refuse to start, and its own destruction at the
    // end must not touch the filters again.
    delete source;
    QVERIFY(!m->source());
    QVERIFY(!m->start());
}

// Supplies a main() that needs no display. The moc output is included after it because the class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_window_measure_kinds)
#include "tst_window_measure_kinds.moc"
