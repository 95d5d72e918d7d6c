/*
 * Tests thresh, a moving window whose output is 1 while the samples in a full window are at or
 * above a level, and 0 otherwise. feed pushes a block in and copies the outputs out, while a
 * recorder lists the signals as text, so that one comparison covers their values and their order.
 * The index in those texts counts the samples since construction and runs on through window and
 * level changes. With the default window of 1 s, the rate is also the window length in samples.
 */
#include "kvr_math/moving_thresh.h"

#include "measure_support.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using kvr::math::moving::thresh;

namespace {

using event = std::pair<bool, unsigned long long>;

// Records triggered() and level_changed() in the order they come.
struct recorder
{
    explicit recorder(thresh* t)
    {
        // The lambdas capture this, so a recorder must stay where it was built. context is
        // declared last and destroyed first, which cuts the connections before lines goes away.
        QObject::connect(t, &thresh::triggered, &context,
                         [this](bool s, unsigned long long i) { lines << QString("%1@%2").arg(s).arg(i); });
        QObject::connect(t, &thresh::level_changed, &context, [this] { lines << "level"; });
    }
    QStringList lines;
    QObject context;
};

std::vector<double> feed(thresh& t, const std::vector<double>& samples)
{
    std::vector<double> block = samples;
    t.set_data(block.begin(), block.end());
    return std::vector<double>(t.begin(), t.end());
}

} // namespace

class tst_moving_threshold : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void window_reset_ends_a_run();
    void level_setter();
    void settings_and_xml();
};

void tst_moving_threshold::states_data()
{
    QTest::addColumn<double>("rate"); // window 1 s
    QTest::addColumn<double>("level");
    QTest::addColumn<std::vector<double>>("input");
    QTest::addColumn<std::vector<double>>("output");
    QTest::addColumn<QStringList>("events");

    using v = std::vector<double>;
    const double nan = std::nan("");
    // The window is three samples, so the output turns 1 at index 3. The event names the first
    // sample of the run, 3 - 3 + 1 = 1, and the closing event the first sample below the level, 4.
    QTest::newRow("run of three") << 3.0 << 1.0 << v{0, 1, 1, 1, 0} << v{0, 0, 0, 1, 0}
                                  << QStringList{"1@1", "0@4"};
    QTest::newRow("equal counts") << 2.0 << 2.0 << v{2, 2, 1.999} << v{0, 1, 0} << QStringList{"1@0", "0@2"};
    QTest::newRow("window of one") << 1.0 << 0.5 << v{0, 1, 1, 0, 1} << v{0, 1, 1, 0, 1}
                                   << QStringList{"1@1", "0@3", "1@4"};
    // The NaN at index 1 breaks the run, so the window first passes at index 3 and the run is
    // dated from 2.
    QTest::newRow("NaN is below") << 2.0 << 0.0 << v{1, nan, 1, 1} << v{0, 0, 0, 1} << QStringList{"1@2"};
    QTest::newRow("never while filling") << 4.0 << 0.0 << v{1, 1, 1} << v{0, 0, 0} << QStringList{};
    QTest::newRow("long run stays on") << 2.0 << 0.0 << v{1, 1, 1, 1, 1, -1, 1, 1}
                                       << v{0, 1, 1, 1, 1, 0, 0, 1} << QStringList{"1@0", "0@5", "1@6"};
}

void tst_moving_threshold::states()
{
    QFETCH(double, rate);
    QFETCH(double, level);
    QFETCH(std::vector<double>, input);
    QFETCH(std::vector<double>, output);
    QFETCH(QStringList, events);

    thresh t(rate);
    // Set before the recorder is attached, so that no "level" entry joins the expected events.
    t.set_level(level);
    recorder rec(&t);
    std::vector<double> got;
    for (double x : input) { // one sample per block
        const std::vector<double> o = feed(t, {x});
        got.insert(got.end(), o.begin(), o.end());
    }
    QCOMPARE(got, output);
    QCOMPARE(rec.lines, events);

    // The same input in a single block must give the same outputs: a run may not depend on where
    // blocks are cut.
    thresh whole(rate);
    whole.set_level(level);
    QCOMPARE(feed(whole, input), output);
}

void tst_moving_threshold::window_reset_ends_a_run()
{
    thresh t(3.0);
    recorder rec(&t);
    feed(t, {1, 1, 1, 1});
    QCOMPARE(rec.lines, QStringList{"1@0"});
    // A new window: the run ends at the current count, which keeps running.
    t.set_time(2.0);
    QCOMPARE(rec.lines, (QStringList{"1@0", "0@4"}));
    QCOMPARE(t.values_size(), 6);
    // Six samples fill the new window exactly, indices 4 to 9, so the run is dated 9 - 6 + 1 = 4.
    feed(t, std::vector<double>(6, 5.0));
    QCOMPARE(rec.lines, (QStringList{"1@0", "0@4", "1@4"}));
    QCOMPARE(t.back_value(), 1.0);
}

void tst_moving_threshold::level_setter()
{
    test::bench_device bench(2.0);
    auto* t = new thresh(bench.input, true);
    QCOMPARE(t->name(), QString("threshold"));
    QCOMPARE(t->level(), 1.0);
    recorder rec(t);
    bench.publish({3, 3, 3});
    QCOMPARE(rec.lines, QStringList{"1@0"});

    t->set_level(1.0 + 1e-10); // within 1e-9: nothing
    QCOMPARE(rec.lines, QStringList{"1@0"});

    // While triggered: the run ends, then the level is announced.
    t->set_level(4.0);
    QCOMPARE(rec.lines, (QStringList{"1@0", "0@3", "level"}));
    QCOMPARE(t->real_count(), std::size_t(0));
    // Rate 2 gives a window of two. Index 3 is below the new level, so the window first passes
    // with indices 4 and 5, after the next block.
    bench.publish({3, 4});
    QCOMPARE(t->back_value(), 0.0);
    bench.publish({4});
    QCOMPARE(t->back_value(), 1.0);
    QCOMPARE(rec.lines.last(), QString("1@4"));
}

void tst_moving_threshold::settings_and_xml()
{
    thresh t(100.0);
    const QJsonObject level = t.settings().value("30_level").toObject();
    QCOMPARE(level.value("type").toString(), QString("double"));
    QCOMPARE(level.value("value").toDouble(), 1.0);
    QCOMPARE(level.value("min").toInt(), -1000000);
    QCOMPARE(level.value("max").toInt(), 1000000);
    QCOMPARE(level.value("prec").toInt(), 3);
    QCOMPARE(level.value("label").toString(), QString("level"));
    QVERIFY(t.settings().contains("20_window"));

    QVERIFY(t.set_parameter("level", -2.5));
    QCOMPARE(t.level(), -2.5);
    QVERIFY(t.set_parameter("window", 0.5));
    QCOMPARE(t.values_size(), 50);
    QVERIFY(!t.set_parameter("dc", 1));

    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    doc.appendChild(e);
    t.save(e);
    thresh loaded(100.0);
    loaded.load(e);
    QCOMPARE(loaded.level(), -2.5);
    QCOMPARE(loaded.values_size(), 50);
    // Without the attribute, load goes back to the default 1.0 and does not keep the -2.5 it
    // already held.
    e.removeAttribute("level");
    loaded.load(e);
    QCOMPARE(loaded.level(), 1.0);
}

QTEST_GUILESS_MAIN(tst_moving_threshold)
#include "tst_moving_threshold.moc"
