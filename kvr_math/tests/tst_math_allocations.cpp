// Counts heap allocations on the data path: once a statistic's window has
// been full, further blocks must not reach the heap.
#include "kvr_math/instant_ampl.h"
#include "kvr_math/instant_avg.h"
#include "kvr_math/instant_crest.h"
#include "kvr_math/instant_freq.h"
#include "kvr_math/instant_kurt.h"
#include "kvr_math/instant_max.h"
#include "kvr_math/instant_min.h"
#include "kvr_math/instant_peak_to_peak.h"
#include "kvr_math/instant_rms.h"
#include "kvr_math/instant_var.h"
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
#include "kvr_math/moving_thresh.h"
#include "kvr_math/moving_var.h"

#include "allocation_counter.h"
#include "measure_support.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Noise with a period, so the medians, extremes and crossings keep moving.
std::vector<double> signal(std::size_t n, std::size_t from)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = from + i;
        v[i] = std::sin(double(k) * 0.05) + double((k * 2654435761u) % 1000) / 2000.0;
    }
    return v;
}

} // namespace

class tst_math_allocations : public QObject
{
    Q_OBJECT

private slots:
    void moving_statistics_data();
    void moving_statistics();
    void window_measures_data();
    void window_measures();
    void moving_ring_that_cannot_grow_data();
    void moving_ring_that_cannot_grow();
    void moving_window_state_that_cannot_grow_data();
    void moving_window_state_that_cannot_grow();
};

using moving_factory = std::function<kvr::math::moving::data*(kvr::analog_data*)>;
using window_factory = std::function<kvr::math::instant::value*(kvr::analog_data*)>;
Q_DECLARE_METATYPE(moving_factory)
Q_DECLARE_METATYPE(window_factory)

void tst_math_allocations::moving_statistics_data()
{
    QTest::addColumn<moving_factory>("make");
    using namespace kvr::math::moving;
    QTest::newRow("avg") << moving_factory([](auto* p) { return new avg(p, true); });
    QTest::newRow("rms") << moving_factory([](auto* p) { return new rms(p, true); });
    QTest::newRow("crest") << moving_factory([](auto* p) { return new crest(p, true); });
    QTest::newRow("var") << moving_factory([](auto* p) { return new var(p, true); });
    QTest::newRow("msd") << moving_factory([](auto* p) { return new msd(p, true); });
    QTest::newRow("kurt") << moving_factory([](auto* p) { return new kurt(p, true); });
    QTest::newRow("max") << moving_factory([](auto* p) { return new max(p, true); });
    QTest::newRow("min") << moving_factory([](auto* p) { return new min(p, true); });
    QTest::newRow("peak_to_peak") << moving_factory([](auto* p) { return new peak_to_peak(p, true); });
    QTest::newRow("offset") << moving_factory([](auto* p) { return new offset(p, true); });
    QTest::newRow("peak") << moving_factory([](auto* p) { return new peak(p, true); });
    QTest::newRow("median") << moving_factory([](auto* p) { return new median(p, true); });
    QTest::newRow("freq") << moving_factory([](auto* p) { return new freq(p, true); });
    QTest::newRow("period") << moving_factory([](auto* p) { return new period(p, true); });
    QTest::newRow("thresh") << moving_factory([](auto* p) { return new thresh(p, true); });
}

void tst_math_allocations::moving_ring_that_cannot_grow_data()
{
    QTest::addColumn<moving_factory>("make");
    using namespace kvr::math::moving;
    QTest::newRow("avg") << moving_factory([](auto* p) { return new avg(p, true); });
    QTest::newRow("rms") << moving_factory([](auto* p) { return new rms(p, true); });
    QTest::newRow("kurt") << moving_factory([](auto* p) { return new kurt(p, true); });
    QTest::newRow("max") << moving_factory([](auto* p) { return new max(p, true); });
    QTest::newRow("thresh") << moving_factory([](auto* p) { return new thresh(p, true); });
}

// A window longer than the ring reserved up front (2^20 samples) grows while
// it fills; when the heap refuses the growth, the data path throws nothing:
// the output is NaN from that sample on, with one warning, until a window
// reset brings numbers back.
void tst_math_allocations::moving_ring_that_cannot_grow()
{
    QFETCH(moving_factory, make);

    constexpr std::size_t reserved = std::size_t(1) << 20;
    constexpr std::size_t block = 10000;
    test::bench_device bench{double(block)}; // 10000 samples a second
    kvr::math::moving::data* stat = make(bench.input);
    stat->set_time(200); // 2e6 samples
    QCOMPARE(stat->count(), qint64(2000000));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no memory for the window")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    std::size_t finite = 0;
    std::size_t nan = 0;
    std::size_t first_nan = 0;
    {
        // Anything past the reserved 8 MiB ring is refused.
        const test::refusal_scope refuse(reserved * sizeof(double) + 1);
        for (std::size_t b = 0; b < reserved / block + 5; ++b) {
            bench.publish(signal(block, block * b));
            QCOMPARE(stat->size(), block);
            for (std::size_t i = 0; i < block; ++i) {
                if (std::isnan((*stat)[i])) {
                    if (nan++ == 0)
                        first_nan = b * block + i;
                } else {
                    QVERIFY2(nan == 0, "a number after NaN");
                    ++finite;
                }
            }
        }
    }
    QCOMPARE(first_nan, reserved);
    QCOMPARE(finite, reserved);
    QVERIFY(nan > 0);

    // The window reset: numbers again.
    stat->set_time(0.5);
    for (std::size_t b = 0; b < 2; ++b)
        bench.publish(signal(block, block * b));
    for (double v : *stat)
        QVERIFY(std::isfinite(v));
}

void tst_math_allocations::moving_window_state_that_cannot_grow_data()
{
    QTest::addColumn<moving_factory>("make");
    // The first sample whose output may be NaN, and the last; -1: none.
    QTest::addColumn<qint64>("first_from");
    QTest::addColumn<qint64>("first_to");
    using namespace kvr::math::moving;
    constexpr qint64 reserved = qint64(1) << 20;
    constexpr qint64 window = 2000000;
    // The ring alone is never refused here.
    QTest::newRow("avg") << moving_factory([](auto* p) { return new avg(p, true); }) << qint64(-1)
                         << qint64(-1);
    // The halves, reserved for 2^20 samples, grow while the window fills.
    QTest::newRow("median") << moving_factory([](auto* p) { return new median(p, true); }) << reserved
                            << window - 1;
    // The tails of the first full chunk are worked out at its last sample.
    QTest::newRow("max") << moving_factory([](auto* p) { return new max(p, true); }) << window - 1
                         << window - 1;
    QTest::newRow("min") << moving_factory([](auto* p) { return new min(p, true); }) << window - 1
                         << window - 1;
    QTest::newRow("peak_to_peak") << moving_factory([](auto* p) { return new peak_to_peak(p, true); })
                                  << window - 1 << window - 1;
    QTest::newRow("offset") << moving_factory([](auto* p) { return new offset(p, true); }) << window - 1
                            << window - 1;
    QTest::newRow("peak") << moving_factory([](auto* p) { return new peak(p, true); }) << window - 1
                          << window - 1;
    QTest::newRow("crest") << moving_factory([](auto* p) { return new crest(p, true); }) << window - 1
                           << window - 1;
}

// A window longer than the storage reserved up front (2^20 samples) also
// needs a kind's own state to grow: the median's halves and the extremes'
// chunk tails. When the heap refuses that (but not the ring: requests of the
// window's 8 bytes a sample pass, larger ones fail), the data path throws
// nothing: the output is NaN from that sample on, with one warning, until a
// window reset brings numbers back.
void tst_math_allocations::moving_window_state_that_cannot_grow()
{
    QFETCH(moving_factory, make);
    QFETCH(qint64, first_from);
    QFETCH(qint64, first_to);

    constexpr std::size_t window = 2000000;
    constexpr std::size_t block = 10000;
    test::bench_device bench{double(block)}; // 10000 samples a second
    kvr::math::moving::data* stat = make(bench.input);
    stat->set_time(200);
    QCOMPARE(stat->count(), qint64(window));

    if (first_from >= 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no memory for the window")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    std::size_t nan = 0;
    qint64 first_nan = -1;
    {
        const test::refusal_scope refuse(window * sizeof(double) + 1);
        for (std::size_t b = 0; b < window / block + 5; ++b) {
            bench.publish(signal(block, block * b));
            QCOMPARE(stat->size(), block);
            for (std::size_t i = 0; i < block; ++i) {
                if (std::isnan((*stat)[i])) {
                    if (nan++ == 0)
                        first_nan = qint64(b * block + i);
                } else {
                    QVERIFY2(nan == 0, "a number after NaN");
                }
            }
        }
    }
    QVERIFY2(first_nan >= first_from && first_nan <= first_to, qPrintable(QString::number(first_nan)));

    // The window reset: numbers again.
    stat->set_time(0.5);
    for (std::size_t b = 0; b < 2; ++b)
        bench.publish(signal(block, block * b));
    for (double v : *stat)
        QVERIFY(std::isfinite(v));
}

void tst_math_allocations::moving_statistics()
{
    QFETCH(moving_factory, make);

    test::bench_device bench(10000); // 1 s windows of 10000 samples
    kvr::math::moving::data* stat = make(bench.input);
    std::vector<std::vector<double>> blocks;
    for (std::size_t b = 0; b < 60; ++b)
        blocks.push_back(signal(1000, 1000 * b));
    for (std::size_t b = 0; b < 20; ++b) // fill the window twice
        bench.publish(blocks[b]);

    const test::allocation_scope c;
    for (std::size_t b = 20; b < blocks.size(); ++b)
        bench.publish(blocks[b]);
    QCOMPARE(c.count(), 0L);
    QCOMPARE(stat->size(), std::size_t(1000));
}

void tst_math_allocations::window_measures_data()
{
    QTest::addColumn<window_factory>("make");
    using namespace kvr::math::instant;
    const QJsonObject config{{"time", 0.25}};
    QTest::newRow("avg") << window_factory([=](auto* s) { return new avg(s, config); });
    QTest::newRow("rms") << window_factory([=](auto* s) { return new rms(s, config); });
    QTest::newRow("crest") << window_factory([=](auto* s) { return new crest(s, config); });
    QTest::newRow("var") << window_factory([=](auto* s) { return new var(s, config); });
    QTest::newRow("kurt") << window_factory([=](auto* s) { return new kurt(s, config); });
    QTest::newRow("max") << window_factory([=](auto* s) { return new max(s, config); });
    QTest::newRow("min") << window_factory([=](auto* s) { return new min(s, config); });
    QTest::newRow("peak_to_peak") << window_factory([=](auto* s) { return new peak_to_peak(s, config); });
    QTest::newRow("freq") << window_factory([=](auto* s) { return new freq(s, config); });
    QTest::newRow("ampl") << window_factory([=](auto* s) { return new ampl(s, config); });
}

void tst_math_allocations::window_measures()
{
    QFETCH(window_factory, make);

    test::bench_device bench(10000);
    std::unique_ptr<kvr::math::instant::value> m(make(bench.input));
    std::vector<std::vector<double>> blocks;
    for (std::size_t b = 0; b < 60; ++b)
        blocks.push_back(signal(730, 730 * b));
    for (std::size_t b = 0; b < 20; ++b)
        bench.publish(blocks[b]);

    const test::allocation_scope c;
    for (std::size_t b = 20; b < blocks.size(); ++b)
        bench.publish(blocks[b]);
    // At most the recent-values list grows, once per window.
    const long windows = long(40 * 730 / 2500);
    QVERIFY2(c.count() <= windows, qPrintable(QString::number(c.count())));
}

QTEST_GUILESS_MAIN(tst_math_allocations)
#include "tst_math_allocations.moc"
