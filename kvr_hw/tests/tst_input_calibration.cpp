/*
 * Feeds one analog input hand-made blocks and checks its offset zeroing, its hidden running
 * statistics and its calibration against values worked out on paper. Alternating samples of known
 * size give a known mean and RMS, from which the expected offset or constant follows. Settings go
 * in by name through set_parameter, and results come back through signals, getters and the
 * settings JSON. Blocks are handed over under the device's input lock, in the test's own thread
 * except in the last case, where a second thread delivers them while the owner switches
 * calibration.
 */
#include "kvr_hw/analog_input.h"
#include "kvr_hw/generator_analog_input.h"

#include <kvr_core/device.h>
#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_offset.h>

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using kvr::hw::analog_input;

namespace {

// At this rate a one-second window holds 1000 samples, so feeding int(rate) samples fills it
// exactly and int(rate) - 1 leaves it one short.
constexpr double rate = 1000;

// An input under a device whose blocks the test hands over as a driver does:
// under the device's input lock, one input of one.
struct fixture
{
    fixture()
    {
        dev.set_rate(rate);
        input = new analog_input(QStringLiteral("input 0"), false, false, &dev);
        dev.add_ai(input);
    }
    // The samples are taken by value because set_data is given a writable pointer to them. The
    // lock is held until set_data has returned.
    void feed(std::vector<double> raw)
    {
        kvr::analog_data::device_lock lock(input);
        input->set_data(raw.data(), int(raw.size()), 0, 1);
    }
    // n raw samples alternating +a, -a: RMS a, mean 0, around a DC level.
    void feed_square(double a, int n, double dc = 0)
    {
        // Even indices get dc + a, so the mean is dc only for an even n. The RMS around dc is a
        // for any n, which lets a window be fed as 999 samples and then one more.
        std::vector<double> raw(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            raw[size_t(i)] = dc + (i % 2 ? -a : a);
        feed(std::move(raw));
    }
    kvr::device dev;
    analog_input* input = nullptr;
};

// True means that the name was handled, not that the value was taken: a "clbr_const" of 0 also
// returns true and leaves the sensitivity as it was.
bool set(analog_input* input, const char* name, const QVariant& value)
{
    return input->set_parameter(QString::fromLatin1(name), value);
}

} // namespace

class tst_input_calibration : public QObject
{
    Q_OBJECT

private slots:
    void hidden_statistics_and_offset_zeroing();
    void hidden_statistics_follow_published_blocks_data();
    void hidden_statistics_follow_published_blocks();
    void calibration_procedure();
    void switching_on_twice_keeps_one_measure();
    void descriptor_entries();
    void not_offered_still_handles_names();
    void applied_constant_data();
    void applied_constant();
    void constant_against_reference_data();
    void constant_against_reference();
    void switching_while_blocks_flow();
};

void tst_input_calibration::hidden_statistics_and_offset_zeroing()
{
    fixture f;
    // Both statistics are QObject children of the input, outside its channel list.
    const auto own = Qt::FindDirectChildrenOnly;
    QCOMPARE(f.input->findChildren<kvr::math::moving::offset*>(QString(), own).size(), 1);
    QCOMPARE(f.input->findChildren<kvr::math::moving::avg*>(QString(), own).size(), 1);
    QCOMPARE(static_cast<kvr::data_model_node*>(f.input)->count(), 0);

    // Nothing published yet: nothing to add.
    f.input->offset_to_zero();
    QCOMPARE(f.input->offset(), 0.0);

    // Sensitivity 0.001: raw 0.003 +- 0.001 publishes 3 +- 1 over one window.
    f.feed_square(0.001, int(rate), 0.003);
    // The measured mean of 3 becomes the offset with its sign unchanged, since the input subtracts
    // the offset when it publishes.
    f.input->offset_to_zero();
    QVERIFY(std::abs(f.input->offset() - 3.0) < 1e-9);

    // The new offset shows only in a block published after it was set: (0.003 +- 0.001) / 0.001 -
    // 3 gives +-1, whose mean is 0.
    f.feed_square(0.001, int(rate), 0.003);
    double sum = 0;
    for (double v : *f.input)
        sum += v;
    QVERIFY(std::abs(sum / double(f.input->size())) < 1e-9);
}

void tst_input_calibration::hidden_statistics_follow_published_blocks_data()
{
    QTest::addColumn<bool>("watched");
    // Unwatched, the input feeds its offset and mean in one pass; a receiver
    // of the offset's signals makes it feed them one after the other.
    QTest::newRow("one pass") << false;
    QTest::newRow("one after the other") << true;
}

// Runs two free-standing statistics beside the hidden ones and feeds them what the input
// published. After every block both pairs must agree bit for bit, whichever way the input feeds
// its own.
void tst_input_calibration::hidden_statistics_follow_published_blocks()
{
    QFETCH(bool, watched);
    fixture f;
    // With a scale and an offset the published values differ from raw / sensitivity, so statistics
    // fed from an earlier stage of the computation would not match.
    f.input->set_scale(1.5);
    f.input->set_offset(0.25);
    // The hidden statistics as callers find them.
    const auto own = Qt::FindDirectChildrenOnly;
    auto* offset = f.input->findChild<kvr::math::moving::offset*>(QString(), own);
    auto* mean = f.input->findChild<kvr::math::moving::avg*>(QString(), own);
    QVERIFY(offset && mean);
    // An ordinary child is fed first, the hidden statistics next, and the
    // input announces its block last.
    auto* derived = new kvr::analog_data(static_cast<kvr::analog_data*>(f.input), false);
    QStringList order;
    QObject::connect(derived, &kvr::analog_data::data_changed, [&] { order << "derived"; });
    // The offset is not listened to here. A receiver on its signals would push the unwatched row
    // onto the other path.
    QObject::connect(mean, &kvr::analog_data::data_changed, [&] { order << "mean"; });
    QObject::connect(f.input, &kvr::analog_data::data_changed, [&] { order << "input"; });
    int extrema = 0;
    if (watched)
        QObject::connect(offset, &kvr::math::moving::max::new_extremum, [&] { ++extrema; });

    kvr::math::moving::offset offset_alone(rate);
    kvr::math::moving::avg mean_alone(rate);
    // A fixed seed for each row makes every run produce the same blocks, so a block number in a
    // failure message can be reproduced.
    QRandomGenerator g(watched ? 3 : 4);
    // Bytes are compared rather than values because NaN never equals itself, and the blocks
    // contain NaN. The sizes are compared first, so memcmp stays within both vectors.
    const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    std::size_t total = 0;
    for (int b = 0; total < 60000; ++b) {
        // The upper bound is exclusive: blocks have 1 to 2999 samples, some shorter and some
        // longer than a 1000-sample window.
        std::vector<double> raw(std::size_t(g.bounded(1, 3000)));
        for (double& x : raw) {
            // Noise within +-0.005 rides on a slow rise of 1e-8 per sample, about 0.0006 over the
            // whole run. The counter also advances for samples that become NaN next, about one in
            // 4000.
            x = (g.generateDouble() - 0.5) * 0.01 + double(total++) * 1e-8;
            if (g.bounded(4000) == 0)
                x = std::numeric_limits<double>::quiet_NaN();
        }
        order.clear();
        f.feed(raw);
        QCOMPARE(order, QStringList({"derived", "mean", "input"}));
        std::vector<double> published(f.input->begin(), f.input->end());
        offset_alone.set_data(published.begin(), published.end());
        mean_alone.set_data(published.begin(), published.end());
        QVERIFY2(same(*offset, offset_alone), qPrintable(QString("offset, block %1").arg(b)));
        QVERIFY2(same(*mean, mean_alone), qPrintable(QString("mean, block %1").arg(b)));
    }
    // Without a receiver the counter cannot move. With one it must have moved, which shows that
    // the offset really did signal during the watched run.
    QCOMPARE(extrema > 0, watched);
}

// Walks through a calibration as a user would: switch on, enter the reference, wait for a full
// window, apply the constant offered. The constant is the measured RMS divided by the reference,
// here 3 / 2 = 1.5.
void tst_input_calibration::calibration_procedure()
{
    fixture f;
    QSignalSpy constant(f.input, &analog_input::clbr_constant_changed);
    QSignalSpy sensitivity(f.input, &analog_input::sensitivity_changed);
    QVERIFY(set(f.input, "clbr", true));
    QVERIFY(set(f.input, "clbr_action", 2.0));

    // Raw +-0.003 at 0.001 V/unit: the measured RMS is 3 once a 1 s window is full.
    f.feed_square(0.003, int(rate) - 1);
    QCOMPARE(constant.count(), 0);
    // This sample completes the window of 1000. It is +0.003 like the last one before it, which
    // the RMS does not notice.
    f.feed_square(0.003, 1);
    QCOMPARE(constant.count(), 1);
    // The first argument is the name under which set_parameter takes the value back.
    QCOMPARE(constant.at(0).at(0).toString(), QStringLiteral("clbr_const"));
    QCOMPARE(constant.at(0).at(1).typeId(), QMetaType::Double);
    const double c = constant.at(0).at(1).toDouble();
    QVERIFY(std::abs(c - 1.5) < 1e-9);
    // The signal, the getter and the settings must give the identical double, so these comparisons
    // allow no tolerance.
    QCOMPARE(f.input->get_clbr_constant(), c);
    QCOMPARE(f.input->settings().value("52_clbr_const").toObject().value("value").toDouble(), c);

    // Applying the shown value makes the same signal measure the reference.
    QVERIFY(set(f.input, "clbr_const", c));
    // The constant multiplies the sensitivity: 0.001 * 1.5 = 0.0015. The same signal then reads
    // 0.003 / 0.0015 = 2, the reference, and the next constant is 2 / 2 = 1.
    QVERIFY(std::abs(f.input->sensitivity() - 0.0015) < 1e-12);
    // A sensitivity changed through the constant is not announced by sensitivity_changed.
    QCOMPARE(sensitivity.count(), 0);
    f.feed_square(0.003, int(rate));
    QCOMPARE(constant.count(), 2);
    QVERIFY(std::abs(constant.at(1).at(1).toDouble() - 1.0) < 1e-9);

    QVERIFY(set(f.input, "clbr", false));
    QCOMPARE(f.input->get_clbr_constant(), 0.0);
    f.feed_square(0.003, int(rate));
    QCOMPARE(constant.count(), 2);
}

// Repeating a switch must change nothing. Had the second "on" added another measure, one full
// window would bring two signals.
void tst_input_calibration::switching_on_twice_keeps_one_measure()
{
    fixture f;
    QSignalSpy constant(f.input, &analog_input::clbr_constant_changed);
    QVERIFY(set(f.input, "clbr", true));
    QVERIFY(set(f.input, "clbr", true));
    f.feed_square(0.001, int(rate));
    QCOMPARE(constant.count(), 1);

    // Off twice, then on again: a fresh measure starts an empty window.
    QVERIFY(set(f.input, "clbr", false));
    QVERIFY(set(f.input, "clbr", false));
    QVERIFY(set(f.input, "clbr", true));
    // 500 samples leave the new window half full, so the count stays; the next 500 complete it.
    f.feed_square(0.001, int(rate) / 2);
    QCOMPARE(constant.count(), 1);
    f.feed_square(0.001, int(rate) / 2);
    QCOMPARE(constant.count(), 2);
}

void tst_input_calibration::descriptor_entries()
{
    fixture f;
    QJsonObject s = f.input->settings();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(s.value("50_clbr").toObject(),
             (QJsonObject{{"type", "checkbox"}, {"value", false}, {"label", "Clbr"}}));
    // The reference and the constant are listed only while calibration is on. The returned object
    // is a snapshot, so it is fetched again after switching.
    QVERIFY(!s.contains("51_clbr_action"));
    QVERIFY(!s.contains("52_clbr_const"));

    QVERIFY(set(f.input, "clbr", true));
    QVERIFY(set(f.input, "clbr_action", 0.5));
    s = f.input->settings();
    QCOMPARE(s.value("50_clbr").toObject().value("value"), QJsonValue(true));
    QCOMPARE(
        s.value("51_clbr_action").toObject(),
        (QJsonObject{
            {"type", "double"}, {"value", 0.5}, {"min", 1e-06}, {"max", 1000000}, {"label", "Clbr action"}}));
    QCOMPARE(s.value("52_clbr_const").toObject(),
             (QJsonObject{
                 {"value", 0.0}, {"to_double", true}, {"label", "Clbr constant"}, {"apply_button", true}}));
}

// The generator input leaves the calibration entries out of its settings, yet set_parameter still
// acts on their names. Hiding an entry therefore does not disable it.
void tst_input_calibration::not_offered_still_handles_names()
{
    kvr::device dev;
    dev.set_rate(rate);
    auto* input = new kvr::hw::generator_analog_input(QStringLiteral("gen 0"), &dev);
    dev.add_ai(input);
    QVERIFY(set(input, "clbr", true));
    const QJsonObject s = input->settings();
    for (const char* key : {"50_clbr", "51_clbr_action", "52_clbr_const"})
        QVERIFY2(!s.contains(QLatin1String(key)), key);

    // A constant level is enough here: its RMS is the level itself, 0.004, as the measure does not
    // remove the mean.
    std::vector<double> raw(size_t(rate), 0.004);
    {
        kvr::analog_data::device_lock lock(input);
        // The qualified call runs analog_input's own set_data even if the generator class
        // overrides it, so exactly these samples are measured.
        input->analog_input::set_data(raw.data(), int(raw.size()), 0, 1);
    }
    // The reference is entered after the window was filled. The getter must already divide by it,
    // without waiting for another block.
    QVERIFY(set(input, "clbr_action", 2.0));
    QVERIFY(std::abs(input->get_clbr_constant() - 0.004 / input->sensitivity() / 2.0) < 1e-12);
    const double before = input->sensitivity();
    QVERIFY(set(input, "clbr_const", 2.0));
    QCOMPARE(input->sensitivity(), before * 2.0);
}

void tst_input_calibration::applied_constant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("double") << QVariant(1.5) << 0.0015;
    QTest::newRow("number text") << QVariant(QStringLiteral("2")) << 0.002;
    QTest::newRow("no number: factor 1") << QVariant(QStringLiteral("abc")) << 0.001;
    QTest::newRow("empty variant: factor 1") << QVariant() << 0.001;
    QTest::newRow("zero refused") << QVariant(0.0) << 0.001;
    QTest::newRow("negative refused") << QVariant(-2.0) << 0.001;
    QTest::newRow("NaN refused") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0.001;
    QTest::newRow("infinity refused") << QVariant(std::numeric_limits<double>::infinity()) << 0.001;
    // Text is converted before it is judged, so "inf" has to be caught as a number just like the
    // infinity above.
    QTest::newRow("infinity text refused") << QVariant(QStringLiteral("inf")) << 0.001;
}

void tst_input_calibration::applied_constant()
{
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    fixture f;
    QSignalSpy sensitivity(f.input, &analog_input::sensitivity_changed);
    QVERIFY(set(f.input, "clbr_const", value));
    QVERIFY(std::abs(f.input->sensitivity() - expected) < 1e-15);
    QCOMPARE(sensitivity.count(), 0);
    // The published samples stay finite.
    f.feed_square(0.001, 4);
    // Samples are divided by the sensitivity, so a zero or NaN that slipped through would show up
    // here as an infinite or NaN value.
    for (double v : *f.input)
        QVERIFY(std::isfinite(v));
}

void tst_input_calibration::constant_against_reference_data()
{
    QTest::addColumn<QVariant>("reference");
    QTest::addColumn<double>("expected");
    QTest::newRow("2") << QVariant(2.0) << 1.5;
    QTest::newRow("smallest offered") << QVariant(1e-06) << 3e6;
    // The measured RMS is 3 in each row. A reference that is not above zero gives 0 instead of an
    // infinite, negative or NaN constant.
    QTest::newRow("0") << QVariant(0.0) << 0.0;
    QTest::newRow("negative") << QVariant(-3.0) << 0.0;
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0.0;
    QTest::newRow("no number reads 0") << QVariant(QStringLiteral("abc")) << 0.0;
}

void tst_input_calibration::constant_against_reference()
{
    QFETCH(QVariant, reference);
    QFETCH(double, expected);
    fixture f;
    QVERIFY(set(f.input, "clbr", true));
    QVERIFY(set(f.input, "clbr_action", reference));
    f.feed_square(0.003, int(rate));
    const double c = f.input->get_clbr_constant();
    // The tolerance is 1e-9 up to an expected 1 and relative beyond it: for 3e6 it is 0.003. A NaN
    // result fails, since it compares false.
    QVERIFY2(std::abs(c - expected) <= 1e-9 * std::max(1.0, expected), qPrintable(QString::number(c)));
}

// Calibration switched on and off, and the offset zeroed, in the owner thread
// while another thread delivers blocks: no block may reach a measure being
// deleted, and the constant arrives in the owner thread.
void tst_input_calibration::switching_while_blocks_flow()
{
    // The blocks go on until the switching ends; this starts once a block is
    // in and goes on until many more have come, so that the two overlap
    // however the threads are scheduled.
    fixture f;
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread producer([&] {
        // 50 samples per block mean that 20 blocks fill a window, so quick switching catches
        // windows in many stages of filling.
        std::vector<double> raw(50);
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = i % 2 ? -0.003 : 0.003;
        // Bounded even if the owner thread never asks to stop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (long k = 0; !stop.load() && std::chrono::steady_clock::now() < deadline; ++k) {
            {
                // The lock covers the hand-over alone and is released before counting and
                // yielding, which gives the owner thread its turns.
                kvr::analog_data::device_lock lock(f.input);
                f.input->set_data(raw.data(), int(raw.size()), 0, 1);
            }
            blocks.fetch_add(1);
            if (k % 16 == 0)
                std::this_thread::yield();
        }
    });

    // Also when a check below fails: the producer ends before the input goes.
    auto join = qScopeGuard([&] {
        // A failing QVERIFY returns from the function at once, and destroying a thread that is
        // still joinable would end the whole program.
        stop.store(true);
        producer.join();
    });
    const QDeadlineTimer deadline(60000);
    while (blocks.load() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(blocks.load() > 0);

    QThread* owner = QThread::currentThread();
    std::atomic<int> foreign{0};
    QObject context;
    connect(f.input, &analog_input::clbr_constant_changed, &context, [&] {
        if (QThread::currentThread() != owner)
            foreign.fetch_add(1);
    });
    QSignalSpy constant(f.input, &analog_input::clbr_constant_changed);

    constexpr int min_rounds = 300;
    constexpr long min_blocks = 300;
    const long from = blocks.load();
    int i = 0;
    // Both minimums must be met: enough switches, and enough blocks counted from the start of the
    // loop. The checks after the loop tell this from a run cut short by the deadline.
    for (; (i < min_rounds || blocks.load() - from < min_blocks) && !deadline.hasExpired(); ++i) {
        QVERIFY(set(f.input, "clbr", i % 2 == 0));
        // These rounds are even, so calibration is on. Each block holds as many +0.003 as -0.003,
        // so zeroing keeps the offset near 0 and the final RMS stays 3.
        if (i % 10 == 0) {
            f.input->offset_to_zero();
            (void)f.input->settings();
        }
        // Constants emitted in the producer thread wait in this thread's event queue until events
        // are processed.
        QCoreApplication::processEvents();
    }
    const long during = blocks.load() - from;
    QVERIFY(i >= min_rounds);
    QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the switching").arg(during)));
    // The loop may have ended on either state. Switching on again is harmless if calibration is
    // already on.
    QVERIFY(set(f.input, "clbr", true));
    QTRY_VERIFY_WITH_TIMEOUT(constant.count() > 0, 20000);
    // The guard must not run as well, because joining a thread twice throws. The join comes first
    // so that nothing changes any more while the results are read.
    join.dismiss();
    stop.store(true);
    producer.join();
    QCOMPARE(foreign.load(), 0);
    // No reference was entered, so it has its initial value 1 and the constant is the RMS itself.
    QVERIFY(std::abs(constant.last().at(1).toDouble() - 3.0) < 1e-9);
}

QTEST_GUILESS_MAIN(tst_input_calibration)
#include "tst_input_calibration.moc"
