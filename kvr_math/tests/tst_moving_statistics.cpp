/*
 * Checks the moving statistics as standalone objects made from a rate and as children of a channel
 * in a device tree. Samples go in by blocks, and each block yields an output of the same length
 * that the tests collect and compare with hand-worked series, precomputed reference data or slow
 * literal models kept in step with the statistic. Because the window outlives a block, many tests
 * vary the block length or compare one block with single samples, and reset or resize the window
 * between runs. Others cover the window length rule, change signals, settings, XML and virtual
 * calls from the block loop.
 */
#include "kvr_math/moving_avg.h"
#include "kvr_math/moving_crest.h"
#include "kvr_math/moving_freq.h"
#include "kvr_math/moving_kurt.h"
#include "kvr_math/moving_max.h"
#include "kvr_math/moving_median.h"
#include "kvr_math/moving_min.h"
#include "kvr_math/moving_msd.h"
#include "kvr_math/moving_offset.h"
#include "kvr_math/moving_peak.h"
#include "kvr_math/moving_peak_to_peak.h"
#include "kvr_math/moving_period.h"
#include "kvr_math/moving_rms.h"
#include "kvr_math/moving_var.h"

#include "measure_support.h"

#include <QDomDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

using namespace kvr::math;

namespace {

// As a level, infinity asks the frequency statistic for the automatic mid-range.
const double inf = std::numeric_limits<double>::infinity();

std::unique_ptr<moving::data> make(const QString& kind, double rate)
{
    // Built once and shared by later calls. A name missing here makes at() throw
    // std::out_of_range. The caller owns the result, which has no parent.
    static const std::map<QString, std::function<moving::data*(double)>> kinds = {
        {"avg",
         [](double r) {
             return new moving::avg(r);
         }},
        {"rms",
         [](double r) {
             return new moving::rms(r);
         }},
        {"crest",
         [](double r) {
             return new moving::crest(r);
         }},
        {"var",
         [](double r) {
             return new moving::var(r);
         }},
        {"msd",
         [](double r) {
             return new moving::msd(r);
         }},
        {"kurt",
         [](double r) {
             return new moving::kurt(r);
         }},
        {"max",
         [](double r) {
             return new moving::max(r);
         }},
        {"min",
         [](double r) {
             return new moving::min(r);
         }},
        {"peak_to_peak",
         [](double r) {
             return new moving::peak_to_peak(r);
         }},
        {"offset",
         [](double r) {
             return new moving::offset(r);
         }},
        {"peak",
         [](double r) {
             return new moving::peak(r);
         }},
        {"median",
         [](double r) {
             return new moving::median(r);
         }},
        {"freq",
         [](double r) {
             return new moving::freq(r);
         }},
        {"period",
         [](double r) {
             return new moving::period(r);
         }},
    };
    return std::unique_ptr<moving::data>(kinds.at(kind)(rate));
}

// Feeds samples in blocks of block_size and returns every output sample.
std::vector<double> run(moving::data& stat, const std::vector<double>& samples, std::size_t block_size)
{
    // The output is copied after each block because the next one replaces it. The window is not
    // reset, so successive calls continue one stream. block_size must be above 0, or the loop
    // would not advance; the last block may be shorter.
    std::vector<double> out;
    std::vector<double> block;
    for (std::size_t i = 0; i < samples.size(); i += block_size) {
        block.assign(samples.begin() + std::ptrdiff_t(i),
                     samples.begin() + std::ptrdiff_t(std::min(samples.size(), i + block_size)));
        stat.set_data(block.begin(), block.end());
        out.insert(out.end(), stat.begin(), stat.end());
    }
    return out;
}

// A channel with a reference, as a driver input has one.
class reference_channel : public kvr::analog_data
{
public:
    using analog_data::analog_data;
    // Called here while the overrides of this class still stand: once the base's own destructor
    // runs, virtual calls no longer reach them.
    ~reference_channel() override { prepare_deleting(); }
    double reference() const override { return 0.5; }
};

// The crossing detector of the frequency statistic as an ordered set over a
// literal window, to check the FIFO that replaces it.
struct crossing_reference
{
    crossing_reference(std::size_t w, double r) : window(w), rate(r) {}

    // The window holds the literal samples, oldest first, and crossings holds the sample numbers
    // at which the signal rose through the level. detector is the number of the sample about to
    // come, counted from the last set_dc().
    std::size_t window;
    double rate;
    double dc = inf;
    std::vector<double> ring;
    quint64 detector = 0;
    std::set<quint64> crossings;
    double previous = 0;

    double step(double x)
    {
        if (ring.size() == window) {
            // The sample that leaves has the number detector - window. After set_dc() the count
            // restarts while the window stays full, so the test keeps the unsigned subtraction
            // from wrapping; there is no crossing to remove then anyway.
            if (detector >= window)
                crossings.erase(detector - window);
            ring.erase(ring.begin());
        }
        ring.push_back(x);
        // Sample 0 has no predecessor in the count and is never a crossing.
        if (detector != 0) {
            double level = dc;
            // The automatic level is the middle of the range of the present window, the new sample
            // included, so it moves with each sample.
            if (level == inf) {
                const auto [lo, hi] = std::minmax_element(ring.begin(), ring.end());
                level = (*hi + *lo) * 0.5;
            }
            // A crossing goes from at or below the level to strictly above it, so resting on the
            // level does not count again.
            if (previous <= level && x > level)
                crossings.insert(detector);
        }
        previous = x;
        ++detector;
        const std::size_t k = crossings.size();
        // k crossings enclose k - 1 periods. Crossings at 15, 35 and 55 at 1000 Hz give 1000 / 40
        // * 2 = 50. The division comes first, and as the test compares for exact equality, another
        // order could round differently.
        return k < 2 ? 0.0 : rate / double(*crossings.rbegin() - *crossings.begin()) * double(k - 1);
    }
    // Drops the crossings and the count but keeps the window, so the automatic level can still
    // look back over the old samples.
    void set_dc(double x)
    {
        dc = x;
        detector = 0;
        crossings.clear();
    }
};

// Subclasses that change one operation: the block loop of their base must
// still call it.
class doubled_mean : public moving::avg
{
public:
    using avg::avg;
    ~doubled_mean() override { prepare_deleting(); }
    // Doubles what the base computes. If the block loop worked out the mean without this call, the
    // outputs would be half of those expected.
    double get_value() const override { return 2 * avg::get_value(); }
};

class counting_offset : public moving::offset
{
public:
    using offset::offset;
    ~counting_offset() override { prepare_deleting(); }
    int added = 0;

protected:
    // Counts and then passes on: without the base's call the window would stay empty.
    void add_value(double value) override
    {
        ++added;
        offset::add_value(value);
    }
};

} // namespace

class tst_moving_statistics : public QObject
{
    Q_OBJECT

private slots:
    void window_rule_data();
    void window_rule();
    void set_time_acts_on_change_only();
    void ring_keeps_samples_oldest_first();
    void whole_buffer_standalone();
    void rate_change_empties_window();
    void settings_and_parameters();
    void xml_round_trip_data();
    void xml_round_trip();
    void kinds_data();
    void kinds();
    void extremum_signal_data();
    void extremum_signal();
    void decibel_views();
    void view_settings_and_xml();
    void matches_numpy_reference_data();
    void matches_numpy_reference();
    void frequency_of_sine();
    void frequency_level_settings();
    void frequency_dc_xml();
    void frequency_matches_ordered_set_detector();
    void median_matches_two_multisets();
    void tree_statistic_follows_its_source();
    void subclass_operations_are_called();
};

void tst_moving_statistics::window_rule_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("request");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("stored");

    // NaN stands for no request at all, which leaves the window the constructor made.
    const double keep = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("default 1 s") << 1000.0 << keep << 1000 << 1.0;
    // 44100 * 0.0001 is 4.41, so 4 samples. The stored time is worked back from the samples, 4 /
    // 44100, and is not the time asked for.
    QTest::newRow("rounded down") << 44100.0 << 0.0001 << 4 << 4 / 44100.0;
    QTest::newRow("half rounds up") << 1000.0 << 0.0025 << 3 << 0.003;
    // 10 * 0.01 is a tenth of a sample. A window has at least one, which lasts 0.1 s at this rate.
    QTest::newRow("below one sample") << 10.0 << 0.01 << 1 << 0.1;
    QTest::newRow("negative is its magnitude") << 1000.0 << -2.0 << 2000 << 2.0;
    QTest::newRow("zero means 1 s") << 1000.0 << 0.0 << 1000 << 1.0;
    QTest::newRow("infinite means 1 s") << 500.0 << inf << 500 << 1.0;
    // The length is worked out as if the rate were 1, giving 3 samples, but the time divides by
    // the true rate 0 and is infinite.
    QTest::newRow("rate 0 counts as 1/s") << 0.0 << 3.0 << 3 << inf;
    // The request is 1e9 samples. The limit of 268435456 samples lasts 268.435456 s at 1 MHz.
    QTest::newRow("clamped to 2^28") << 1e6 << 1000.0 << moving::data::max_window << 268.435456;
}

void tst_moving_statistics::window_rule()
{
    QFETCH(double, rate);
    QFETCH(double, request);
    QFETCH(int, length);
    QFETCH(double, stored);

    moving::avg stat(rate);
    if (!std::isnan(request))
        stat.set_time(request);
    QCOMPARE(stat.values_size(), length);
    QCOMPARE(stat.count(), qint64(length));
    QCOMPARE(stat.time(), stored);
}

void tst_moving_statistics::set_time_acts_on_change_only()
{
    moving::avg stat(1000.0);
    QSignalSpy changed(&stat, &moving::data::time_changed);
    std::vector<double> block(10, 2.0);

    stat.set_time(0.5);
    QCOMPARE(changed.count(), 1);
    stat.set_data(block.begin(), block.end());
    QCOMPARE(stat.real_count(), std::size_t(10));

    // Within 1e-9 of the stored time: no reset, no signal.
    stat.set_time(0.5 + 1e-10);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(stat.real_count(), std::size_t(10));

    // A real change empties the window and emits once: 0.25 s at 1000 Hz is 250 samples.
    stat.set_time(0.25);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(stat.real_count(), std::size_t(0));
    QCOMPARE(stat.values_size(), 250);
}

void tst_moving_statistics::ring_keeps_samples_oldest_first()
{
    moving::avg stat(4.0); // 1 s = 4 samples
    std::vector<double> block{1, 2, 3};
    stat.set_data(block.begin(), block.end());
    QCOMPARE(stat.real_count(), std::size_t(3));
    QCOMPARE(stat.value_at(0), 1.0);
    QCOMPARE(stat.value_at(2), 3.0);

    block = {4, 5, 6};
    stat.set_data(block.begin(), block.end());
    QCOMPARE(stat.real_count(), std::size_t(4));
    // After six samples the ring of four has dropped 1 and 2 and reads 3, 4, 5, 6, whatever its
    // internal start is.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(stat.value_at(i), double(3 + i));

    // The output block has the input's length; reset() starts over.
    QCOMPARE(stat.size(), std::size_t(3));
    QCOMPARE(stat.back_value(), 4.5);
    stat.reset();
    QCOMPARE(stat.real_count(), std::size_t(0));
    block = {10};
    stat.set_data(block.begin(), block.end());
    // The mean is of the 10 alone; samples left over from before the reset would pull it down.
    QCOMPARE(stat.back_value(), 10.0);
}

void tst_moving_statistics::whole_buffer_standalone()
{
    // The live measurement's use: one window spanning the whole buffer.
    std::vector<double> buffer(5000);
    // The values repeat from -2 to 4, with 1 in the middle.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = double(i % 7) - 2.0;
    moving::median stat(2000.0);
    // 5000 / 2000 = 2.5 s, which the window rule turns back into exactly 5000 samples.
    stat.set_time(double(buffer.size()) / 2000.0);
    QCOMPARE(stat.values_size(), 5000);
    stat.set_data(buffer.begin(), buffer.end());
    QCOMPARE(stat.size(), buffer.size());
    QCOMPARE(stat.back_value(), 1.0); // median of 0..6 - 2, nearly evenly spread
    QCOMPARE(buffer.front(), -2.0);   // the caller's samples are untouched

    // Publishing the statistic's own block again is read from itself safely.
    moving::avg again(2000.0);
    again.set_data(buffer.begin(), buffer.begin() + 4);
    // The input range lies inside the block that the call replaces, so its three samples have to
    // be read before they are overwritten.
    again.set_data(again.begin() + 1, again.end());
    QCOMPARE(again.size(), std::size_t(3));
}

void tst_moving_statistics::rate_change_empties_window()
{
    test::bench_device bench(1000);
    auto* stat = new moving::avg(bench.input, true);
    QSignalSpy rate(stat, &kvr::analog_data::rate_changed);
    bench.publish(std::vector<double>(300, 1.0));
    QCOMPARE(stat->values_size(), 1000);
    QCOMPARE(stat->real_count(), std::size_t(300));

    // The time is what stays: 1 s becomes 2000 samples. The 300 old samples belong to another rate
    // and are dropped.
    bench.dev.set_rate(2000);
    QCOMPARE(rate.count(), 1);
    QCOMPARE(stat->values_size(), 2000);
    QCOMPARE(stat->real_count(), std::size_t(0));
    QCOMPARE(stat->time(), 1.0);
    bench.publish(std::vector<double>(3, 4.0));
    // With the old ones still in the window the mean would be 312 / 303, about 1.03.
    QCOMPARE(stat->back_value(), 4.0);
}

void tst_moving_statistics::settings_and_parameters()
{
    moving::max stat(100.0);
    const QJsonObject s = stat.settings();
    QVERIFY(s.contains("00_name"));
    QVERIFY(s.contains("11_scale"));
    const QJsonObject w = s.value("20_window").toObject();
    QCOMPARE(w.value("type").toString(), QString("double"));
    QCOMPARE(w.value("value").toDouble(), 1.0);
    QCOMPARE(w.value("min").toInt(), 0);
    QCOMPARE(w.value("max").toInt(), 100);
    QCOMPARE(w.value("prec").toInt(), 6);
    QCOMPARE(w.value("label").toString(), QString("Window, sec"));

    QVERIFY(stat.set_parameter("window", 0.5));
    QCOMPARE(stat.values_size(), 50);
    QVERIFY(stat.set_parameter("name", "peak hold"));
    QCOMPARE(stat.name(), QString("peak hold"));
    // Names are matched by case, and max has no level. Both calls report false and leave the
    // window at 50 samples.
    QVERIFY(!stat.set_parameter("Window", 2.0));
    QVERIFY(!stat.set_parameter("level", 2.0));
    QCOMPARE(stat.values_size(), 50);
}

void tst_moving_statistics::xml_round_trip_data()
{
    QTest::addColumn<QString>("attribute"); // "time" text, or "-" when missing
    QTest::addColumn<int>("length");

    QTest::newRow("saved") << "0.25" << 250;
    // Both bad forms lead to the default of 1 s, 1000 samples, and not to the window set before
    // loading.
    QTest::newRow("missing") << "-" << 1000;
    QTest::newRow("not a number") << "abc" << 1000;
}

void tst_moving_statistics::xml_round_trip()
{
    QFETCH(QString, attribute);
    QFETCH(int, length);

    moving::rms saved(1000.0);
    saved.set_time(0.25);
    QDomDocument doc;
    QDomElement root = doc.createElement("root");
    doc.appendChild(root);
    QDomElement e = doc.createElement("child");
    root.appendChild(e);
    saved.save(e);
    QCOMPARE(e.attribute("node"), QString("kvr::math::moving::rms"));
    QCOMPARE(e.attribute("time").toDouble(), 0.25);
    // The saved element is altered here, so a single test covers a good, a missing and an
    // unreadable time.
    if (attribute == "-")
        e.removeAttribute("time");
    else
        e.setAttribute("time", attribute);

    moving::rms loaded(1000.0);
    // 3 s would be 3000 samples, a length no row expects, so a load that leaves the window alone
    // fails.
    loaded.set_time(3);
    loaded.load(e);
    QCOMPARE(loaded.values_size(), length);
}

void tst_moving_statistics::kinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("rate"); // the window is 1 s
    QTest::addColumn<std::vector<double>>("input");
    QTest::addColumn<std::vector<double>>("expected");

    using v = std::vector<double>;
    // The last window has dropped the 1: (2 + 3 + 4) / 3 = 3.
    QTest::newRow("avg") << "avg" << 3.0 << v{1, 2, 3, 4} << v{1, 1.5, 2, 3};
    QTest::newRow("avg fills from one sample") << "avg" << 5.0 << v{4, 2, 6} << v{4, 3, 4};
    QTest::newRow("rms of a constant") << "rms" << 4.0 << v{-3, -3, -3} << v{3, 3, 3};
    QTest::newRow("crest of a constant") << "crest" << 4.0 << v{2, 2, 2, 2, 2} << v{1, 1, 1, 1, 1};
    QTest::newRow("crest of zeros") << "crest" << 4.0 << v{0, 0, 0} << v{0, 0, 0};
    // The window 1, -3 has the peak 3, by magnitude, and the rms sqrt((1 + 9) / 2) = sqrt(5).
    QTest::newRow("crest") << "crest" << 2.0 << v{1, -3, 1} << v{1, 3 / std::sqrt(5.0), 3 / std::sqrt(5.0)};
    // The squared deviations are divided by n - 1: all eight samples have the mean 5 and the sum
    // 32, giving 32 / 7. A single sample gives 0 instead of 0 / 0.
    QTest::newRow("var") << "var" << 8.0 << v{2, 4, 4, 4, 5, 5, 7, 9}
                         << v{0, 2, 4.0 / 3, 1, 1.2, 1.2, 16.0 / 7, 32.0 / 7};
    // The root of that variance: the window 1, 3 has the variance 2 and the window 3, 7 has 8.
    QTest::newRow("msd") << "msd" << 2.0 << v{1, 3, 7} << v{0, std::sqrt(2.0), std::sqrt(8.0)};
    // Excess kurtosis with the small-sample correction, whose divisor holds n - 3, hence 0 below
    // four samples. For 1, 5, 2, 8 the fourth powers sum to 354 and the variance is 10: 20 / 6 *
    // 354 / 100 - 27 / 2 = 11.8 - 13.5 = -1.7.
    QTest::newRow("kurt needs four samples")
        << "kurt" << 10.0 << v{1, 5, 2, 8, 3} << v{0, 0, 0, -1.7, 0.12987012987012986};
    QTest::newRow("kurt of a constant") << "kurt" << 3.0 << v{2, 2, 2, 2, 2, 2} << v{0, 0, 0, 0, 0, 0};
    QTest::newRow("max") << "max" << 2.0 << v{1, 3, 2, 0} << v{1, 3, 3, 2};
    // The fourth window is 2, 1, 1: the first 2 has left, but its equal must still count as the
    // maximum.
    QTest::newRow("max with ties") << "max" << 3.0 << v{2, 2, 1, 1, 0} << v{2, 2, 2, 2, 1};
    QTest::newRow("min") << "min" << 2.0 << v{3, 1, 2, 4} << v{3, 1, 1, 2};
    QTest::newRow("peak to peak") << "peak_to_peak" << 3.0 << v{1, -1, 4, 2, 2} << v{0, 2, 5, 5, 2};
    // The middle of the range, not the mean: -1 and 4 give 1.5, and the last window 4, 2, 2 gives
    // 3.
    QTest::newRow("offset") << "offset" << 3.0 << v{1, -1, 4, 2, 2} << v{1, 0, 1.5, 1.5, 3};
    // Half the range, so half of each value in the peak to peak row.
    QTest::newRow("peak") << "peak" << 3.0 << v{1, -1, 4, 2, 2} << v{0, 1, 2.5, 2.5, 1};
    QTest::newRow("median") << "median" << 4.0 << v{5, 1, 3, 2} << v{5, 3, 3, 2.5};
    // Equal values enter and leave one by one. When a 2 leaves the window 2, 9, 9, another copy's
    // place must not be freed with it.
    QTest::newRow("median sliding with duplicates")
        << "median" << 3.0 << v{2, 2, 1, 2, 9, 9, 1} << v{2, 2, 2, 2, 2, 9, 9};
    // A NaN fills a place in the window but not in the ranking: NaN, 3, 5 gives (3 + 5) / 2 = 4.
    QTest::newRow("median ignores NaN") << "median" << 3.0 << v{1, std::nan(""), 3, 5} << v{1, 1, 2, 4};
    // 1 s at this rate is half a sample, which becomes a window of one: each output is its input.
    QTest::newRow("window of one") << "max" << 0.5 << v{4, -1, 7} << v{4, -1, 7};
}

void tst_moving_statistics::kinds()
{
    QFETCH(QString, kind);
    QFETCH(double, rate);
    QFETCH(std::vector<double>, input);
    QFETCH(std::vector<double>, expected);

    auto stat = make(kind, rate);
    // One block and one sample per block must agree.
    for (std::size_t block : {input.size(), std::size_t(1)}) {
        // Empties the window left by the first pass, so the pass with single samples starts from
        // the same state.
        stat->reset();
        const std::vector<double> out = run(*stat, input, block);
        QCOMPARE(out.size(), expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            QVERIFY2(test::close(out[i], expected[i], 1e-12, 1e-12),
                     qPrintable(QString("sample %1: got %2, want %3").arg(i).arg(out[i]).arg(expected[i])));
    }
}

void tst_moving_statistics::extremum_signal_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::vector<double>>("input");
    QTest::addColumn<std::vector<double>>("announced");

    using v = std::vector<double>;
    QTest::newRow("max") << "max" << v{1, 3, 2, 0} << v{1, 3};
    // Only a strictly lower value is a new minimum, so the repeated 3 is announced once.
    QTest::newRow("min, equal values once") << "min" << v{3, 3, 3} << v{3};
    QTest::newRow("peak to peak follows maxima") << "peak_to_peak" << v{1, -5, 2} << v{1, 2};
    // The extremum holds since the last window reset, not only in the window.
    QTest::newRow("beyond the window") << "max" << v{5, 1, 1, 1, 4, 6} << v{5, 6};
}

void tst_moving_statistics::extremum_signal()
{
    QFETCH(QString, kind);
    QFETCH(std::vector<double>, input);
    QFETCH(std::vector<double>, announced);

    auto stat = make(kind, 2.0);
    // The signal is declared by max, and the cast must succeed for min and peak_to_peak too: both
    // are derived from it.
    auto* queue = qobject_cast<moving::max*>(stat.get());
    QVERIFY(queue);
    QSignalSpy spy(queue, &moving::max::new_extremum);
    run(*stat, input, 1);
    QCOMPARE(std::size_t(spy.count()), announced.size());
    for (std::size_t i = 0; i < announced.size(); ++i)
        QCOMPARE(spy.at(qsizetype(i)).at(0).toDouble(), announced[i]);

    // A window reset starts the extremum afresh.
    stat->set_time(2.5);
    // The first sample after the reset is an extremum again, even where it equals or falls short
    // of one announced before.
    run(*stat, {input.front()}, 1);
    QCOMPARE(std::size_t(spy.count()), announced.size() + 1);
}

void tst_moving_statistics::decibel_views()
{
    reference_channel source(1000.0);
    auto* level = new moving::rms(&source, true);
    auto* crest = new moving::crest(&source, true);
    QVERIFY(level->set_parameter("view", 1));
    QVERIFY(crest->set_parameter("view", 1));

    // The source is filled and then publishes its own samples, which feeds both statistics below
    // it.
    source.assign(200, 1.0);
    source.set_data(source.begin(), source.end());
    // A constant 1 over the reference 0.5 is about 6.02 dB. The crest is a ratio and needs no
    // reference: 1 reads 0 dB.
    QCOMPARE(level->back_value(), 20 * std::log10(1.0 / 0.5));
    QCOMPARE(crest->back_value(), 0.0);

    // 1000 samples fill the 1 s window and push out the 200 ones. An amplitude of 2 has the rms
    // sqrt(2), and the crest is 2 / sqrt(2) = sqrt(2).
    const std::vector<double> s = test::sine(2, 50, 1000, 1000);
    source.assign(s.begin(), s.end());
    source.set_data(source.begin(), source.end());
    QVERIFY(std::abs(level->back_value() - 20 * std::log10(std::sqrt(2.0) / 0.5)) < 1e-9);
    QVERIFY(std::abs(crest->back_value() - 20 * std::log10(std::sqrt(2.0))) < 1e-6);

    // Standalone there is no reference: +inf.
    moving::rms alone(10.0);
    alone.set_parameter("view", 1);
    std::vector<double> one{2.0};
    alone.set_data(one.begin(), one.end());
    QCOMPARE(alone.back_value(), inf);
}

void tst_moving_statistics::view_settings_and_xml()
{
    moving::crest stat(100.0);
    QCOMPARE(stat.settings().value("30_view").toObject().value("value").toInt(), 0);
    QSignalSpy time(&stat, &moving::data::time_changed);
    QVERIFY(stat.set_parameter("view", 1));
    // The view changes only how values are shown, so the window's signal must stay silent.
    QCOMPARE(time.count(), 0);
    const QJsonObject view = stat.settings().value("30_view").toObject();
    QCOMPARE(view.value("type").toString(), QString("combobox"));
    QCOMPARE(view.value("value").toInt(), 1);
    QCOMPARE(view.value("label").toString(), QString("View"));
    QCOMPARE(view.value("items").toArray(), (QJsonArray{"Unit", "dB"}));
    QVERIFY(stat.set_parameter("window", 2)); // passed on to the base

    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    doc.appendChild(e);
    stat.save(e);
    QCOMPARE(e.attribute("view"), QString("1"));

    moving::crest other(100.0);
    other.load(e);
    QCOMPARE(other.settings().value("30_view").toObject().value("value").toInt(), 1);
    e.removeAttribute("view");
    other.load(e); // a missing view keeps the current one
    QCOMPARE(other.settings().value("30_view").toObject().value("value").toInt(), 1);
    // Unlike a missing attribute, an unreadable one resets the view to 0.
    e.setAttribute("view", "x");
    other.load(e);
    QCOMPARE(other.settings().value("30_view").toObject().value("value").toInt(), 0);
}

void tst_moving_statistics::matches_numpy_reference_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reference");

    const QJsonArray cases = test::reference_cases();
    QVERIFY(!cases.isEmpty());
    // Pairs each statistic with a series of the reference data. The names range, mid and half have
    // no series of their own and are worked out from max and min.
    const std::vector<std::pair<QString, QString>> kinds = {
        {"avg", "mean"},           {"rms", "rms"},    {"var", "var"},  {"msd", "msd"},
        {"kurt", "kurt"},          {"max", "max"},    {"min", "min"},  {"median", "median"},
        {"peak_to_peak", "range"}, {"offset", "mid"}, {"peak", "half"}};
    for (int i = 0; i < cases.size(); ++i)
        for (const auto& [kind, ref] : kinds) {
            const QString row = cases.at(i).toObject().value("name").toString() + " " + kind;
            QTest::newRow(qPrintable(row)) << i << kind << ref;
        }
}

void tst_moving_statistics::matches_numpy_reference()
{
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(QString, reference);

    const QJsonObject c = test::reference_cases().at(index).toObject();
    const std::vector<double> x = test::to_vector(c.value("data").toArray());
    const int window = c.value("window").toInt();
    const double rel = c.value("rel").toDouble();
    const auto series = [&](const char* key) {
        return test::to_vector(c.value(key).toArray());
    };

    std::vector<double> want;
    double scale = 0;
    // Rounding errors grow with the size of the samples, so the largest magnitude sets the scale
    // of the tolerance.
    for (double v : x)
        scale = std::max(scale, std::abs(v));
    if (reference == "msd") {
        want = series("var"); // compared squared: a root magnifies a residue near 0
    } else if (reference == "range" || reference == "mid" || reference == "half") {
        const std::vector<double> hi = series("max");
        const std::vector<double> lo = series("min");
        for (std::size_t i = 0; i < hi.size(); ++i)
            want.push_back(reference == "range" ? hi[i] - lo[i]
                           : reference == "mid" ? (hi[i] + lo[i]) * 0.5
                                                : (hi[i] - lo[i]) * 0.5);
    } else {
        want = series(reference.toLatin1().constData());
    }
    // Variances are in squared units, so their scale is squared as well. Kurtosis has no unit and
    // gets the scale 1.
    if (reference == "var" || reference == "msd")
        scale *= scale;
    if (reference == "kurt")
        scale = 1;

    // Through a device tree, in blocks that do not divide the window.
    test::bench_device bench(1000);
    // Called at once, so the tree picks its kind by name just as make() does for standalone
    // statistics. The result hangs under bench.input and is not deleted here.
    auto* tree = [&]() -> moving::data* {
        static const std::map<QString, std::function<moving::data*(kvr::analog_data*)>> kinds = {
            {"avg",
             [](kvr::analog_data* p) {
                 return new moving::avg(p, true);
             }},
            {"rms",
             [](kvr::analog_data* p) {
                 return new moving::rms(p, true);
             }},
            {"var",
             [](kvr::analog_data* p) {
                 return new moving::var(p, true);
             }},
            {"msd",
             [](kvr::analog_data* p) {
                 return new moving::msd(p, true);
             }},
            {"kurt",
             [](kvr::analog_data* p) {
                 return new moving::kurt(p, true);
             }},
            {"max",
             [](kvr::analog_data* p) {
                 return new moving::max(p, true);
             }},
            {"min",
             [](kvr::analog_data* p) {
                 return new moving::min(p, true);
             }},
            {"median",
             [](kvr::analog_data* p) {
                 return new moving::median(p, true);
             }},
            {"peak_to_peak",
             [](kvr::analog_data* p) {
                 return new moving::peak_to_peak(p, true);
             }},
            {"offset",
             [](kvr::analog_data* p) {
                 return new moving::offset(p, true);
             }},
            {"peak",
             [](kvr::analog_data* p) {
                 return new moving::peak(p, true);
             }},
        };
        return kinds.at(kind)(bench.input);
    }();
    // At 1000 Hz a window of n samples is n / 1000 s. The next line makes sure the rounding gave
    // back exactly n.
    tree->set_time(window / 1000.0);
    QCOMPARE(tree->values_size(), window);

    std::vector<double> got;
    // Collects each output block as it is announced, since the next one overwrites it.
    QObject::connect(tree, &kvr::analog_data::data_changed, tree,
                     [&] { got.insert(got.end(), tree->begin(), tree->end()); });
    bench.feed(x, 7);
    // Undoes the root, as the wanted series for msd is the variance.
    if (reference == "msd")
        for (double& v : got)
            v *= v;
    QCOMPARE(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i]))
            continue; // undefined in the reference (kurtosis of a constant window)
        QVERIFY2(test::close(got[i], want[i], rel, scale), qPrintable(QString("sample %1: got %2, want %3")
                                                                          .arg(i)
                                                                          .arg(got[i], 0, 'g', 17)
                                                                          .arg(want[i], 0, 'g', 17)));
    }
}

void tst_moving_statistics::frequency_of_sine()
{
    // Falling at first: starting on a rising zero would make the automatic
    // level of the first samples (the mid-range of what has been seen) count a
    // crossing. Rising zeros lie between samples 14 and 15, 34 and 35, ...
    const std::vector<double> s = test::sine(1, 50, 1000, 3000, 1.7);
    moving::freq f(1000.0);
    moving::period p(1000.0);
    const std::vector<double> fo = run(f, s, 64);
    const std::vector<double> po = run(p, s, 64);
    // 0 until two rising crossings lie in the window, then 50 Hz.
    for (std::size_t i = 0; i < 35; ++i) {
        QCOMPARE(fo[i], 0.0);
        QCOMPARE(po[i], 0.0);
    }
    // Crossings lie 20 samples apart: 1000 / 20 = 50 Hz, or 0.02 s for the period.
    for (std::size_t i = 35; i < fo.size(); ++i) {
        QVERIFY2(std::abs(fo[i] - 50) < 1e-9, qPrintable(QString("sample %1: %2").arg(i).arg(fo[i])));
        QVERIFY(std::abs(po[i] - 0.02) < 1e-12);
    }

    // A fixed level above the signal: no crossings. After set_dc the first
    // sample is never a crossing.
    f.set_dc(1.5);
    QCOMPARE(run(f, s, 100).back(), 0.0);
    f.set_dc(0.5);
    // The leading 1.0 has no predecessor after set_dc(), so only the last sample crosses, and a
    // single crossing reads 0.
    QCOMPARE(run(f, std::vector<double>{1.0, 0.0, 1.0}, 3).back(), 0.0);
    // Goes on from the line before: the crossings are samples 2 and 4, two samples apart, which
    // makes 500 Hz.
    QCOMPARE(run(f, std::vector<double>{0.0, 1.0}, 2).back(), 1000.0 / 2);

    // Crossings leave with their samples: a window of silence reads 0.
    f.set_dc(inf);
    run(f, s, 100);
    const std::vector<double> quiet = run(f, std::vector<double>(1000, 0.0), 100);
    // The first quiet block ends with most of the sine still in the window; after 1000 zeros the
    // sine and its crossings are gone.
    QVERIFY(quiet.front() > 0);
    QCOMPARE(quiet.back(), 0.0);
}

void tst_moving_statistics::frequency_level_settings()
{
    moving::freq f(1000.0);
    QSignalSpy dc(&f, &moving::freq::dc_changed);
    QJsonObject s = f.settings();
    QCOMPARE(s.value("30_dc_type").toObject().value("value").toInt(), 0);
    QCOMPARE(s.value("30_dc_type").toObject().value("items").toArray(), (QJsonArray{"Offset", "Value"}));
    QVERIFY(!s.contains("31_dc"));

    // Switching to a fixed level starts it at 0, and only then do the settings offer the level
    // itself.
    QVERIFY(f.set_parameter("dc_type", 1));
    QCOMPARE(f.dc(), 0.0);
    QCOMPARE(dc.count(), 1);
    QVERIFY(f.set_parameter("dc", 0.75));
    QCOMPARE(f.dc(), 0.75);
    s = f.settings();
    QCOMPARE(s.value("30_dc_type").toObject().value("value").toInt(), 1);
    const QJsonObject level = s.value("31_dc").toObject();
    QCOMPARE(level.value("value").toDouble(), 0.75);
    QCOMPARE(level.value("min").toInt(), -1000000);
    QCOMPARE(level.value("prec").toInt(), 3);

    f.set_dc(0.75); // unchanged: no signal
    // The count of 2 comes from the switch to 0 and the change to 0.75.
    QCOMPARE(dc.count(), 2);
    // Switching back to the automatic type brings the infinite level back.
    QVERIFY(f.set_parameter("dc_type", 0));
    QCOMPARE(f.dc(), inf);
    QVERIFY(!f.set_parameter("level", 1));
}

void tst_moving_statistics::frequency_dc_xml()
{
    // Infinity has to survive the trip through text as well as an ordinary number. Loading starts
    // from 3, so a level that was not read would show.
    for (double level : {inf, -0.125}) {
        moving::period saved(100.0);
        saved.set_dc(level);
        QDomDocument doc;
        QDomElement e = doc.createElement("child");
        doc.appendChild(e);
        saved.save(e);
        moving::period loaded(100.0);
        loaded.set_dc(3);
        loaded.load(e);
        QCOMPARE(loaded.dc(), level);
    }
    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    doc.appendChild(e);
    moving::freq loaded(100.0);
    loaded.set_dc(3);
    loaded.load(e); // no attribute: automatic level
    QCOMPARE(loaded.dc(), inf);
}

void tst_moving_statistics::frequency_matches_ordered_set_detector()
{
    // Noisy periodic signal, blocks of changing length, a level change and a
    // window change on the way: the FIFO must give what the set gives.
    QRandomGenerator rng(4242);
    std::vector<double> s(6000);
    // The period of 37.3 samples is no whole number, so crossings fall at changing distances, and
    // the noise makes some of them repeat. The step of 0.3 after sample 3000 shifts the range that
    // the automatic level follows.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(2 * M_PI * double(i) / 37.3) + 0.4 * (rng.generateDouble() - 0.5) +
               (i > 3000 ? 0.3 : 0.0);
    moving::freq f(1000.0);
    // 0.2 s at 1000 Hz is the model's window of 200 samples; the two must agree at each change
    // below.
    f.set_time(0.2);
    crossing_reference ref(200, 1000.0);
    std::size_t i = 0;
    // Feeds blocks of 1 to 90 samples, cut to end exactly at until, so that level and window
    // changes hit both detectors at the same sample.
    const auto advance = [&](std::size_t until) {
        while (i < until) {
            const std::size_t n = std::min<std::size_t>(1 + rng.bounded(90), until - i);
            std::vector<double> block(s.begin() + std::ptrdiff_t(i), s.begin() + std::ptrdiff_t(i + n));
            f.set_data(block.begin(), block.end());
            for (std::size_t k = 0; k < n; ++k) {
                const double want = ref.step(s[i + k]);
                // Equality, with no tolerance: both do the same arithmetic on the same crossing
                // numbers.
                QVERIFY2(f[k] == want,
                         qPrintable(QString("sample %1: %2 vs %3").arg(i + k).arg(f[k]).arg(want)));
            }
            i += n;
        }
    };
    advance(1500);
    f.set_dc(0.1);
    ref.set_dc(0.1);
    advance(2600);
    f.set_dc(inf);
    ref.set_dc(inf);
    advance(3500);
    f.set_time(0.35);
    // A new window length empties the statistic, so the model starts anew too. Its level is
    // automatic by default, which fits because the level was set back to infinity before.
    ref = crossing_reference(350, 1000.0);
    advance(s.size());
}

void tst_moving_statistics::median_matches_two_multisets()
{
    // The two halves as ordered multisets over a literal window, NaNs left
    // out; many equal values, and a window change on the way.
    struct reference
    {
        std::size_t window;
        std::vector<double> ring;
        std::multiset<double> lower;
        std::multiset<double> upper;
        // Keeps lower at the size of upper or one above it. The median is then the top of lower,
        // or the mean of the two inner ends when the sizes are equal.
        void balance()
        {
            while (lower.size() < upper.size()) {
                lower.insert(*upper.begin());
                upper.erase(upper.begin());
            }
            while (lower.size() >= upper.size() + 2) {
                upper.insert(*lower.rbegin());
                lower.erase(std::prev(lower.end()));
            }
        }
        double step(double x)
        {
            if (ring.size() == window) {
                const double old = ring.front();
                ring.erase(ring.begin());
                // A NaN went into the ring but into neither half, so there is nothing to take out.
                if (!std::isnan(old)) {
                    // Equal values may sit in both halves, and either copy will do: balance()
                    // evens out the sizes afterwards.
                    if (auto it = lower.find(old); it != lower.end())
                        lower.erase(it);
                    else
                        upper.erase(upper.find(old));
                    balance();
                }
            }
            ring.push_back(x);
            if (!std::isnan(x)) {
                if (lower.empty() || x <= *lower.rbegin())
                    lower.insert(x);
                else
                    upper.insert(x);
                balance();
            }
            // No sample, or nothing but NaN in the window, reads 0.
            if (lower.empty())
                return 0;
            return lower.size() != upper.size() ? *lower.rbegin() : (*lower.rbegin() + *upper.begin()) / 2;
        }
    };

    QRandomGenerator rng(77);
    std::vector<double> s(5000);
    // Ten possible values from -4.5 to 4.5 make ties common, and about one sample in 40 is a NaN.
    for (double& x : s)
        x = rng.bounded(40) == 0 ? std::nan("") : double(rng.bounded(10)) - 4.5;
    moving::median m(1000.0);
    m.set_time(0.033);
    reference ref{33, {}, {}, {}};
    std::size_t i = 0;
    while (i < s.size()) {
        // The model's own window tells whether the change has been made, so it happens once. From
        // 33 samples to 128, the median goes from an odd to an even window, though NaNs change the
        // parity in both.
        if (i >= 2500 && ref.window == 33) {
            m.set_time(0.128);
            ref = reference{128, {}, {}, {}};
        }
        const std::size_t n = std::min<std::size_t>(1 + rng.bounded(70), s.size() - i);
        std::vector<double> block(s.begin() + std::ptrdiff_t(i), s.begin() + std::ptrdiff_t(i + n));
        m.set_data(block.begin(), block.end());
        for (std::size_t k = 0; k < n; ++k) {
            const double want = ref.step(s[i + k]);
            QVERIFY2(m[k] == want, qPrintable(QString("sample %1: %2 vs %3").arg(i + k).arg(m[k]).arg(want)));
        }
        i += n;
    }
}

void tst_moving_statistics::tree_statistic_follows_its_source()
{
    test::bench_device bench(100);
    auto* stat = new moving::max(bench.input, true);
    QCOMPARE(stat->name(), QString("max"));
    // The cast passes the statistic as an ordinary parent channel, so the new channel becomes its
    // child.
    auto* below = new kvr::analog_data(static_cast<kvr::analog_data*>(stat), false);
    QSignalSpy published(stat, &kvr::analog_data::data_changed);
    bench.publish({3, 1, 2});
    QCOMPARE(published.count(), 1);
    // Children of the statistic receive its block.
    QCOMPARE(std::vector<double>(below->begin(), below->end()), (std::vector<double>{3, 3, 3}));
    // Deleting the source deletes the statistic with it.
    QPointer<moving::max> watch(stat);
    delete bench.input;
    QVERIFY(watch.isNull());
}

void tst_moving_statistics::subclass_operations_are_called()
{
    doubled_mean mean(3.0);
    // The plain means are 1, 1.5, 2 and 3. All four samples come in one block, so the doubled
    // values show that get_value() is called per sample inside the loop.
    QCOMPARE(run(mean, {1, 2, 3, 4}, 4), (std::vector<double>{2, 3, 4, 6}));
    counting_offset mid(3.0);
    QCOMPARE(run(mid, {1, -1, 4, 2, 2}, 5), (std::vector<double>{1, 0, 1.5, 1.5, 3}));
    // One call for each of the five samples, although they arrived as one block.
    QCOMPARE(mid.added, 5);
}

QTEST_GUILESS_MAIN(tst_moving_statistics)
#include "tst_moving_statistics.moc"
