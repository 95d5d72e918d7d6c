/*
 * Drives the windowed measures of an analog input with numbered samples and checks which samples
 * each window took, what it reported and when. A small measure reports the first sample of its
 * window and logs its hooks, so a plain number shows where a window began. Blocks are published on
 * a bench device; the measure copies them into its window in stretches, calculates whenever the
 * window is full and emits the value. The tests cover sizing, delays, single and group starts, the
 * list of values, loss of the source and changes of the window length. The last one creates and
 * deletes measures while a second thread delivers blocks.
 */
#include "kvr_math/instant_avg.h"
#include "kvr_math/instant_value.h"

#include "measure_support.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using kvr::math::instant::value;

namespace {

// A kind that logs the stretches its hooks see and measures the window's
// first sample, so tests can tell which samples a window took.
class probe : public value
{
    Q_OBJECT

public:
    using value::set_time;
    probe(kvr::analog_data* source, const QJsonObject& config) : value(source, config) {}
    // Called here and not left to the base destructor: by then the members below are gone and
    // virtual calls no longer reach the overrides of this class.
    ~probe() override { prepare_deleting(); }

    QStringList chunks;
    QStringList hooks;
    int rebuilds = 0;

protected:
    void before_copying_data(iterator first, iterator last) override
    {
        m_old_first = first;
        // The length is kept along with the start, so the hook after the copy can check both ends
        // of the stretch.
        m_old_length = last - first;
    }
    void after_copying_data(iterator first, iterator last) override
    {
        // Both hooks get the same stretch.
        QCOMPARE(first, m_old_first);
        QCOMPARE(last - first, m_old_length);
        // Reached only if both checks pass, because a failed QCOMPARE returns from this function;
        // a mismatch therefore also shows as a gap in the log.
        chunks << QString::number(last - first);
    }
    void calculate() override
    {
        // The bar follows the stretch that filled the window, so "50 50 | 50" reads as one full
        // window of 100 and 50 samples of the next.
        chunks << "|";
        // Each window fills the storage from its first slot, so at this point the front is the
        // oldest sample of the window.
        set_value(window().front());
    }
    // This override hides the base overload that takes a time; the using declaration above makes
    // that one callable again. The counter shows how often the window was rebuilt.
    void set_time() override { ++rebuilds; }
    // The order of the entries matters, and an empty list proves that no start was even begun.
    void starting() override { hooks << "starting"; }
    void stopping() override { hooks << "stopping"; }

private:
    iterator m_old_first;
    std::ptrdiff_t m_old_length = 0;
};

// Samples numbered 1, 2, 3, ... so a window's first sample tells where it
// began.
std::vector<double> ramp(std::size_t from, std::size_t n)
{
    std::vector<double> v(n);
    // The value is the count of samples before it plus one: ramp(1000, 100) holds 1001 to 1100, so
    // consecutive ramps continue the numbering.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = double(from + i + 1);
    return v;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name without the suffix, which then runs once per row.
class tst_window_measures : public QObject
{
    Q_OBJECT

private slots:
    void window_sizing_data();
    void window_sizing();
    void chunks_and_values_data();
    void chunks_and_values();
    void delay_skips_samples();
    void start_keeps_or_sets_delay();
    void start_rejects();
    void single_shot_and_restart();
    void averaging_list();
    void group_start_aligns_windows();
    void group_start_refuses_data();
    void group_start_refuses();
    void source_deleted();
    void set_time_rebuilds();
    void window_contents();
    void deleted_while_blocks_flow();
};

void tst_window_measures::window_sizing_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("time");
    // Qt Test checks the type of each streamed cell against its column, hence 1u for the count and
    // 1000.0 for the rate in the rows.
    QTest::addColumn<unsigned>("avg");

    QTest::newRow("default") << 1000.0 << QJsonObject{} << 100 << 0.1 << 1u;
    // 0.05 s at 100/s is 5 samples; the length is raised to 10 and the time follows it, 10 / 100 =
    // 0.1 s.
    QTest::newRow("at least 10 samples") << 100.0 << QJsonObject{{"time", 0.05}} << 10 << 0.1 << 1u;
    // 12.5 samples become 13, but the time stays as configured and is not recomputed from the
    // rounded length.
    QTest::newRow("rounded half away") << 1000.0 << QJsonObject{{"time", 0.0125}} << 13 << 0.0125 << 1u;
    QTest::newRow("time <= 0 is 0.1") << 1000.0 << QJsonObject{{"time", -3}} << 100 << 0.1 << 1u;
    QTest::newRow("avg 0 is 1") << 1000.0 << QJsonObject{{"avg", 0}} << 100 << 0.1 << 1u;
    QTest::newRow("avg 4") << 1000.0 << QJsonObject{{"avg", 4}, {"time", 1}} << 1000 << 1.0 << 4u;
    // With no rate the window still gets the minimum of 10 samples, and 10 / 0 makes its time
    // infinite.
    QTest::newRow("rate 0") << 0.0 << QJsonObject{{"time", 1}} << 10
                            << std::numeric_limits<double>::infinity() << 1u;
    // 1e6 * 1e4 = 1e10 samples do not fit a 32-bit count, so the default of 0.1 s is used instead:
    // 100000 samples.
    QTest::newRow("beyond 32 bits") << 1e6 << QJsonObject{{"time", 1e4}} << 100000 << 0.1 << 1u;
}

void tst_window_measures::window_sizing()
{
    QFETCH(double, rate);
    QFETCH(QJsonObject, config);
    QFETCH(int, length);
    QFETCH(double, time);
    QFETCH(unsigned, avg);

    test::bench_device bench(rate);
    probe m(bench.input, config);
    QCOMPARE(m.window_size(), length);
    QCOMPARE(m.time(), time);
    QCOMPARE(m.avg_cnt(), avg);
    QCOMPARE(m.acq_time(), avg * time);
    // A measure starts on construction unless the config says "start": false.
    QVERIFY(m.is_running());
}

void tst_window_measures::chunks_and_values_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("log");
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("position");

    // N = 1000: values at samples 1000, 2000, 3000, whatever the blocks.
    QTest::newRow("300") << 300 << 10 << "300 300 300 100 | 200 300 300 200 | 100 300 300 300 |"
                         << std::vector<double>{1, 1001, 2001} << 0;
    // One block can fill several windows: 2500 samples give two values, and the remaining 500 stay
    // in the partial window. No bar ends the log because that window is not full.
    QTest::newRow("2500") << 2500 << 1 << "1000 | 1000 | 500" << std::vector<double>{1, 1001} << 500;
}

void tst_window_measures::chunks_and_values()
{
    QFETCH(int, block);
    QFETCH(int, blocks);
    QFETCH(QString, log);
    QFETCH(std::vector<double>, values);
    QFETCH(int, position);

    test::bench_device bench(1000);
    // An average count of 10 is more than the windows filled here, so no value is dropped from the
    // list.
    probe m(bench.input, {{"time", 1}, {"avg", 10}});
    QSignalSpy changed(&m, &value::changed);
    std::vector<int> after;
    QObject::connect(&m, &value::changed, &m, [&] { after.push_back(int(m.chunks.count("|"))); });
    for (int b = 0; b < blocks; ++b)
        bench.publish(ramp(std::size_t(b * block), std::size_t(block)));
    QCOMPARE(m.chunks.join(' '), log);
    QCOMPARE(std::size_t(changed.count()), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        QCOMPARE(changed.at(qsizetype(i)).at(0).toDouble(), values[i]);
    QCOMPARE(m.values(), QList<qreal>(values.begin(), values.end()));
    // ptr() is the write position in seconds: 500 samples at 1000/s is 0.5.
    QCOMPARE(m.ptr(), position / 1000.0);
    QCOMPARE(m.dt(), 0.001);
}

void tst_window_measures::delay_skips_samples()
{
    // 0.25 s at 1000/s with 100-sample blocks: two whole blocks and 50 samples.
    test::bench_device bench(1000);
    probe m(bench.input, {{"delay", 0.25}});
    bench.feed(ramp(0, 400), 100);
    // Samples 251 to 300 come from the third block. The fourth gives 50 to complete the window at
    // sample 350 and 50 to the next.
    QCOMPARE(m.chunks.join(' '), QString("50 50 | 50"));
    QCOMPARE(m.get_value(), 251.0);
}

void tst_window_measures::start_keeps_or_sets_delay()
{
    test::bench_device bench(1000);
    probe m(bench.input, {{"delay", 0.25}, {"start", false}});
    bench.publish(ramp(0, 100)); // idle: dropped
    QVERIFY(m.chunks.isEmpty());

    // Without an argument the configured delay stays in force, whereas an explicit 0 replaces it,
    // as the second start below shows.
    QVERIFY(m.start()); // keeps the configured 250 samples
    QCOMPARE(m.hooks, QStringList{"starting"});
    bench.feed(ramp(0, 400), 100);
    QCOMPARE(m.get_value(), 251.0);

    m.stop();
    QCOMPARE(m.hooks, (QStringList{"starting", "stopping"}));
    QVERIFY(m.start(0)); // clears it
    bench.feed(ramp(1000, 100), 100);
    QCOMPARE(m.get_value(), 1001.0);

    m.stop();
    QVERIFY(m.start(0.03)); // 30 samples
    // Samples 2001 to 2030 are skipped, so the window runs from 2031 to 2130 and ends inside the
    // second block.
    bench.feed(ramp(2000, 200), 100);
    QCOMPARE(m.get_value(), 2031.0);
}

void tst_window_measures::start_rejects()
{
    test::bench_device bench(1000);
    probe m(bench.input, {});
    bench.feed(ramp(0, 150), 150);
    // Running already: nothing changes.
    QVERIFY(!m.start(0));
    QVERIFY(!m.start());
    // The 150 samples made one value and left 50 in the window; a refused start must not reset
    // that position or the values.
    QCOMPARE(m.ptr(), 0.05);
    QCOMPARE(m.values().size(), 1);

    m.stop();
    QVERIFY(!m.start(std::nan("")));
    QVERIFY(!m.start(std::numeric_limits<double>::infinity()));
    QVERIFY(!m.is_running());

    // A delay needs a usable rate; -1 does not.
    test::bench_device still(0);
    probe z(still.input, {{"start", false}});
    // Even a zero delay is refused at rate 0, since any delay given in seconds has to be converted
    // to samples.
    QVERIFY(!z.start(0));
    QVERIFY(z.start(-1));

    probe orphan(nullptr, {{"start", false}});
    QVERIFY(!orphan.start());
    QCOMPARE(orphan.dt(), 0.0);
}

void tst_window_measures::single_shot_and_restart()
{
    test::bench_device bench(1000);
    probe m(bench.input, {{"single_shot", true}, {"avg", 3}});
    QSignalSpy changed(&m, &value::changed);
    QStringList order;
    QObject::connect(&m, &value::changed, &m, [&] { order << "changed"; });
    QObject::connect(&m, &value::finished, &m, [&] { order << "finished"; });

    bench.publish(ramp(0, 450)); // 4.5 windows: the rest of the block is dropped
    // The fourth window would have been full at sample 400, but the measure stops itself after the
    // third. "finished" comes after the last "changed", so a listener already has all the values.
    QCOMPARE(order, (QStringList{"changed", "changed", "changed", "finished"}));
    QVERIFY(!m.is_running());
    QCOMPARE(m.values(), (QList<qreal>{1, 101, 201}));
    // (1 + 101 + 201) / 3 = 101.
    QCOMPARE(m.avg_value(), 101.0);

    bench.publish(ramp(1000, 100)); // idle
    QCOMPARE(changed.count(), 3);

    QVERIFY(m.start());
    // The values outlive the end of a run and are cleared by the next start.
    QVERIFY(m.values().isEmpty());
    QCOMPARE(m.get_value(), 0.0);
    // Blocks of 70 do not line up with windows of 100, yet the values must be the same as from one
    // large block.
    bench.feed(ramp(2000, 300), 70);
    QCOMPARE(changed.count(), 6);
    QCOMPARE(order.count("finished"), 2);
    QCOMPARE(m.values(), (QList<qreal>{2001, 2101, 2201}));
}

void tst_window_measures::averaging_list()
{
    test::bench_device bench(1000);
    probe m(bench.input, {{"avg", 5}});
    QSignalSpy spy(&m, &value::avg_cnt_changed);
    bench.publish(ramp(0, 600));
    QCOMPARE(m.values().size(), 5);
    // Six windows were filled and five values kept, so the one starting at sample 1 has been
    // dropped.
    QCOMPARE(m.values().first(), 101.0);

    m.set_avg_cnt(2);
    m.set_avg_cnt(2);
    // Setting the count it already has emits nothing.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m.values().size(), 5); // trimmed by the next window, not at once
    bench.publish(ramp(600, 100));
    QCOMPARE(m.values(), (QList<qreal>{501, 601}));
    QCOMPARE(m.acq_time(), 0.2);
}

void tst_window_measures::group_start_aligns_windows()
{
    test::bench_device bench(1000);
    kvr::analog_data* second = bench.add_input();
    probe a(bench.input, {{"start", false}});
    probe b(second, {{"start", false}});
    bench.publish(ramp(0, 30));
    // The 30 samples published before went to idle measures. The delay of 20 skips 31 to 50, so
    // both windows start at sample 51.
    QVERIFY(value::start_group({&a, &b}, 0.02));
    QVERIFY(a.is_running() && b.is_running());
    // A device block reaches both inputs under one hold of the lock.
    for (int k = 0; k < 3; ++k) {
        bench.dev.lock_ai();
        test::bench_device::publish(bench.input, ramp(std::size_t(30 + 70 * k), 70));
        test::bench_device::publish(second, ramp(std::size_t(30 + 70 * k), 70));
        bench.dev.unlock_ai();
    }
    // The blocks reach sample 240: the first window ends at 150 and the 90 samples after it do not
    // fill another, so there is exactly one value.
    QCOMPARE(a.values(), (QList<qreal>{51}));
    QCOMPARE(b.values(), a.values());
}

void tst_window_measures::group_start_refuses_data()
{
    QTest::addColumn<QString>("mismatch");
    // The row name is also the value the test compares against, so a name must be spelled the same
    // in both places; otherwise the group stays valid and the start succeeds.
    for (const char* m : {"window", "avg", "single shot", "device", "running", "duplicate", "null",
                          "no device", "negative delay", "NaN delay"})
        QTest::newRow(m) << QString(m);
}

void tst_window_measures::group_start_refuses()
{
    QFETCH(QString, mismatch);

    test::bench_device bench(1000);
    test::bench_device other(1000);
    // Belongs to no device. Declared before the probes, so it is destroyed after the one that uses
    // it.
    kvr::analog_data free_channel(1000.0);
    QJsonObject config{{"start", false}};
    probe a(bench.input, config);
    QJsonObject second = config;
    kvr::analog_data* source = bench.add_input();
    double delay = 0;
    if (mismatch == "window")
        second.insert("time", 0.2);
    if (mismatch == "avg")
        second.insert("avg", 2);
    if (mismatch == "single shot")
        second.insert("single_shot", true);
    if (mismatch == "device")
        source = other.input;
    if (mismatch == "running")
        second.insert("start", true);
    if (mismatch == "negative delay")
        delay = -1;
    if (mismatch == "NaN delay")
        delay = std::nan("");
    // Built in every row, also when the group leaves it out, so the checks at the end can be the
    // same for all rows.
    probe b(source, second);
    QList<value*> group{&a, &b};
    if (mismatch == "duplicate")
        group = {&a, &b, &a};
    if (mismatch == "null")
        group = {&a, nullptr};
    probe lone(&free_channel, config);
    if (mismatch == "no device")
        group = {&lone};

    QVERIFY(!value::start_group(group, delay));
    QVERIFY(!a.is_running());
    // The refusal must not stop a member that was already running.
    QCOMPARE(b.is_running(), mismatch == "running");
    // The whole group is checked before any member starts: the first one is valid here, but its
    // starting hook must not run because of a fault in another.
    QVERIFY(a.hooks.isEmpty());
    QVERIFY(!value::start_group({}, 0));
}

void tst_window_measures::source_deleted()
{
    test::bench_device bench(1000);
    kvr::analog_data* derived = new kvr::analog_data(bench.input, false);
    // The QPointer turns null if the measure is deleted along with its source, so the check after
    // the delete proves that it survives.
    QPointer<probe> m = new probe(derived, {});
    bench.publish(ramp(0, 50));
    delete derived;
    QVERIFY(m);
    QVERIFY(!m->source());
    QCOMPARE(m->dt(), 0.0);
    m->stop();
    QVERIFY(!m->start());
    m->set_time(1); // no source: nothing
    // The window keeps its default time even though the source, and with it the rate, is gone.
    QCOMPARE(m->time(), 0.1);
    bench.publish(ramp(0, 500));
    delete m.data();
}

void tst_window_measures::set_time_rebuilds()
{
    test::bench_device bench(1000);
    probe m(bench.input, {{"avg", 3}});
    QSignalSpy time(&m, &value::time_changed);
    bench.publish(ramp(0, 250));
    QCOMPARE(m.values().size(), 2);

    // The same time still drops the partial window and the values.
    m.set_time(0.1);
    QCOMPARE(time.count(), 0);
    // The rebuild happens although the length is unchanged; only the signal depends on a new
    // value.
    QCOMPARE(m.rebuilds, 1);
    QVERIFY(m.values().isEmpty());
    QCOMPARE(m.ptr(), 0.0);
    QCOMPARE(m.get_value(), 0.0);
    bench.publish(ramp(250, 100));
    QCOMPARE(m.values(), QList<qreal>{251});

    m.set_time(0.004); // below 10 samples
    // 4 samples are raised to 10, and time() reports the window actually used, not the one asked
    // for.
    QCOMPARE(m.time(), 0.01);
    QCOMPARE(m.window_size(), 10);
    QCOMPARE(time.count(), 1);
    // 1e7 s at 1000/s is 1e10 samples. Unlike the config, which falls back to the default, the
    // setter keeps the current window.
    m.set_time(1e7); // more samples than a 32-bit count: refused
    QCOMPARE(m.window_size(), 10);
    QCOMPARE(time.count(), 1);
    // The property goes through the same sizing: 0.5 s at 1000/s is 500 samples.
    QVERIFY(m.setProperty("time", 0.5));
    QCOMPARE(m.window_size(), 500);
}

void tst_window_measures::window_contents()
{
    test::bench_device bench(1000);
    probe m(bench.input, {{"name", "probe"}, {"time", 0.01}});
    QCOMPARE(m.name(), QString("probe"));
    QSignalSpy named(&m, &value::name_changed);
    m.set_name("probe");
    m.set_name("other");
    QCOMPARE(named.count(), 1);

    bench.publish(ramp(0, 13));
    // Storage order, not rotated to the write position.
    const QJsonArray d = m.data();
    QCOMPARE(d.size(), 10);
    // Samples 11 to 13 have overwritten the first three slots, while slot 3 still holds sample 4
    // of the previous window.
    QCOMPARE(d.at(0).toDouble(), 11.0);
    QCOMPARE(d.at(3).toDouble(), 4.0);
    QCOMPARE(m.ptr(), 0.003);
    // The value belongs to the last full window, which began at sample 1; the partial one does not
    // affect it.
    QCOMPARE(m.property("value").toDouble(), 1.0);
}

void tst_window_measures::deleted_while_blocks_flow()
{
    // Measures come and go in this thread while another thread delivers
    // blocks under the device lock, as a driver does. The deliveries go on
    // until the measures end; these start once a block is in and go on until
    // many more have come, so that the two overlap however the threads are
    // scheduled.
    test::bench_device bench(1000);
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread driver([&] {
        // Each block fills three windows of 10 and leaves 7 samples, so a measure is also deleted
        // with a partial window.
        const std::vector<double> block = ramp(0, 37);
        while (!stop.load()) {
            bench.publish(block);
            delivered.fetch_add(1);
        }
    });
    // Also when a check below fails: the driver ends before the bench goes.
    auto join = qScopeGuard([&] {
        // A std::thread destroyed while joinable ends the program, so an early return from a
        // failed check has to pass through here.
        stop.store(true);
        driver.join();
    });
    // Limits both loops to 60 s in total, so a stalled thread fails the checks instead of hanging
    // the test.
    const QDeadlineTimer deadline(60000);
    while (delivered.load() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(delivered.load() > 0);
    constexpr int min_rounds = 300;
    constexpr int min_blocks = 300;
    // Only blocks delivered after this point count as overlapping the changes.
    const int from = delivered.load();
    int i = 0;
    for (; (i < min_rounds || delivered.load() - from < min_blocks) && !deadline.hasExpired(); ++i) {
        kvr::math::instant::avg* m = nullptr;
        {
            // A measure on a live source is made under the device lock.
            kvr::analog_data::device_lock lock(bench.input);
            m = new kvr::math::instant::avg(bench.input, {{"time", 0.01}});
        }
        // Sleeping outside the lock lets the driver deliver to the live measure before it is
        // deleted.
        QThread::usleep(50);
        delete m; // takes the lock itself
    }
    // Read before the driver is told to stop, so later blocks are not counted.
    const int during = delivered.load() - from;
    // The join is done by hand below, ahead of the final checks; a second join by the guard would
    // throw.
    join.dismiss();
    stop.store(true);
    driver.join();
    QVERIFY(i >= min_rounds);
    QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the changes").arg(during)));
}

// Runs the slots with a core application and no GUI. The moc output is included after it because
// the Q_OBJECT classes are defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_window_measures)
#include "tst_window_measures.moc"
