// The device input hold and the hold of two devices: what they lock, what
// they release, and the fixed order in which two devices are taken.
#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"
#include "kvr_core/device_hold.h"
#include "kvr_core/device_pair_hold.h"

#include "test_support.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

using kvr::analog_data;
using kvr::device;
using kvr::device_hold;
using kvr::device_pair_hold;

namespace {

// Two devices with one input each, named by their place in the lock order.
struct two_devices
{
    two_devices()
    {
        new analog_data(&a, false);
        new analog_data(&b, false);
        const bool a_first = std::less<const device*>()(&a, &b);
        low = a_first ? &a : &b;
        high = a_first ? &b : &a;
    }
    const analog_data* channel(const device* d) const
    {
        return qobject_cast<const analog_data*>(d->child(0));
    }

    device a;
    device b;
    device* low = nullptr;
    device* high = nullptr;
};

// Call only where the device is free or about to be: the probe's thread
// waits for the lock before it ends.
bool is_free(const device* d)
{
    test::lock_probe probe(d);
    return probe.acquired_within(10000);
}

} // namespace

class tst_device_pair_hold : public QObject
{
    Q_OBJECT

private slots:
    void hold_of_a_node_takes_its_root_device();
    void pair_holds_both_until_unlocked_data();
    void pair_holds_both_until_unlocked();
    void one_device_twice_or_none_data();
    void one_device_twice_or_none();
    void pair_takes_the_lower_identity_first_data();
    void pair_takes_the_lower_identity_first();
    void opposite_pairings_never_deadlock();
};

void tst_device_pair_hold::hold_of_a_node_takes_its_root_device()
{
    device d;
    auto* input = new analog_data(&d, false);
    auto* derived = new analog_data(input, false);
    {
        device_hold hold(derived);
        QCOMPARE(hold.held(), &d);
        test::lock_probe probe(&d);
        QVERIFY(!probe.acquired_within(50));
        hold.unlock();
        QCOMPARE(hold.held(), nullptr);
        QVERIFY(probe.acquired_within(10000));
    } // the destructor does not unlock a second time
    QVERIFY(is_free(&d));
    analog_data lone(1.0);
    const device_hold none(&lone);
    QCOMPARE(none.held(), nullptr);
}

void tst_device_pair_hold::pair_holds_both_until_unlocked_data()
{
    QTest::addColumn<bool>("by_channel");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("devices") << false << false;
    QTest::newRow("devices, other order") << false << true;
    QTest::newRow("channels") << true << false;
    QTest::newRow("channels, other order") << true << true;
}

void tst_device_pair_hold::pair_holds_both_until_unlocked()
{
    QFETCH(bool, by_channel);
    QFETCH(bool, reversed);
    two_devices t;
    const device* first = reversed ? t.high : t.low;
    const device* second = reversed ? t.low : t.high;
    {
        auto hold = by_channel ? std::make_unique<device_pair_hold>(t.channel(first), t.channel(second))
                               : std::make_unique<device_pair_hold>(first, second);
        test::lock_probe low(t.low);
        test::lock_probe high(t.high);
        QVERIFY(!low.acquired_within(50));
        QVERIFY(!high.acquired_within(50));
        hold->unlock();
        QVERIFY(low.acquired_within(10000));
        QVERIFY(high.acquired_within(10000));
    }
    QVERIFY(is_free(t.low));
    QVERIFY(is_free(t.high));
}

void tst_device_pair_hold::one_device_twice_or_none_data()
{
    QTest::addColumn<int>("first"); // 0: null, 1: the device, 2: its channel
    QTest::addColumn<int>("second");
    QTest::newRow("same device twice") << 1 << 1;
    QTest::newRow("device and its channel") << 1 << 2;
    QTest::newRow("channel and null") << 2 << 0;
    QTest::newRow("null and device") << 0 << 1;
    QTest::newRow("nothing") << 0 << 0;
}

void tst_device_pair_hold::one_device_twice_or_none()
{
    // Held once: one unlock frees the device again.
    QFETCH(int, first);
    QFETCH(int, second);
    device d;
    auto* input = new analog_data(&d, false);
    const auto node = [&](int which) -> const kvr::data_model_node* {
        return which == 0 ? nullptr : which == 1 ? static_cast<const kvr::data_model_node*>(&d) : input;
    };
    device_pair_hold hold(node(first), node(second));
    test::lock_probe probe(&d);
    QCOMPARE(probe.acquired_within(50), first == 0 && second == 0);
    hold.unlock();
    QVERIFY(probe.acquired_within(10000));
}

void tst_device_pair_hold::pair_takes_the_lower_identity_first_data()
{
    QTest::addColumn<bool>("by_channel");
    QTest::newRow("devices") << false;
    QTest::newRow("channels") << true;
}

void tst_device_pair_hold::pair_takes_the_lower_identity_first()
{
    // Another holder has the lower device. A pair asked for (higher, lower)
    // waits for the lower one without holding the higher: were it taken in
    // argument order, the higher would stay locked, and a holder of the lower
    // that then wants the higher would wait for ever.
    QFETCH(bool, by_channel);
    two_devices t;
    device_hold other(t.low);
    std::atomic<bool> entering{false};
    std::atomic<bool> got_both{false};
    std::thread pairing([&] {
        entering = true;
        const auto hold = by_channel ? std::make_unique<device_pair_hold>(t.channel(t.high), t.channel(t.low))
                                     : std::make_unique<device_pair_hold>(t.high, t.low);
        got_both = true;
    });
    while (!entering.load())
        QThread::yieldCurrentThread();
    QThread::msleep(50);
    test::lock_probe high(t.high);
    const bool high_free = high.acquired_within(10000);
    const bool paired_early = got_both.load();
    other.unlock();
    pairing.join();
    high.join();
    QVERIFY(high_free);
    QVERIFY(!paired_early);
    QVERIFY(got_both.load());
    QVERIFY(is_free(t.low));
    QVERIFY(is_free(t.high));
}

void tst_device_pair_hold::opposite_pairings_never_deadlock()
{
    // Two threads pair the same two devices the other way round, over and
    // over, while a third delivers blocks under each device's lock. Each goes
    // on until all three have done their share, so that every one works while
    // the others do, however the threads are scheduled.
    two_devices t;
    constexpr int rounds = 20000;
    constexpr int deliveries = 2000;
    std::atomic<int> forward_rounds{0};
    std::atomic<int> backward_rounds{0};
    std::atomic<int> delivered{0};
    std::atomic<int> finished{0};
    const auto all_done = [&] {
        return forward_rounds.load() >= rounds && backward_rounds.load() >= rounds &&
               delivered.load() >= deliveries;
    };
    const auto pair_up = [&](const device* x, const device* y, std::atomic<int>* count) {
        for (int i = 1; !all_done(); ++i) {
            {
                const device_pair_hold hold(x, y);
                count->store(i);
            }
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        finished.fetch_add(1);
    };
    std::thread forward(pair_up, t.low, t.high, &forward_rounds);
    std::thread backward(pair_up, t.high, t.low, &backward_rounds);
    std::thread delivery([&] {
        for (int i = 1; !all_done(); ++i) {
            for (const device* d : {t.low, t.high}) {
                const device_hold hold(d);
                std::this_thread::yield();
            }
            delivered.store(i);
        }
        finished.fetch_add(1);
    });
    QDeadlineTimer deadline(60000);
    while (finished.load() < 3 && !deadline.hasExpired())
        QThread::msleep(5);
    // Threads stuck in a lock can be neither stopped nor joined.
    if (finished.load() < 3)
        qFatal("pairings deadlocked: %d and %d pairings, %d deliveries", forward_rounds.load(),
               backward_rounds.load(), delivered.load());
    forward.join();
    backward.join();
    delivery.join();
}

QTEST_GUILESS_MAIN(tst_device_pair_hold)
#include "tst_device_pair_hold.moc"
