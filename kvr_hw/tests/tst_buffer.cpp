#include "kvr_hw/buffer.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using kvr::hw::buffer;

namespace {

// Collects the blocks a buffer delivers, in the delivering thread.
class block_sink
{
public:
    explicit block_sink(buffer* b)
    {
        QObject::connect(
            b, &buffer::pop, &m_context,
            [this](qreal* data, int size) {
                std::lock_guard lock(m_mutex);
                m_sizes.push_back(size);
                m_values.insert(m_values.end(), data, data + size);
                m_threads.push_back(QThread::currentThread());
                m_blocks.fetch_add(1);
            },
            Qt::DirectConnection);
    }
    int blocks() const { return m_blocks.load(); }
    std::vector<int> sizes() const
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }
    std::vector<double> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_sizes.clear();
        m_values.clear();
        m_threads.clear();
        m_blocks.store(0);
    }

private:
    QObject m_context;
    mutable std::mutex m_mutex;
    std::vector<int> m_sizes;
    std::vector<double> m_values;
    std::vector<QThread*> m_threads;
    std::atomic<int> m_blocks{0};
};

// Consecutive numbers first, first + 1, ...
std::vector<double> ramp(double first, int count)
{
    std::vector<double> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// The synchronous ring's delivery in its plain form, for a ring that never
// overruns: a push appends everything and then pops whole blocks while there
// are any; a receiver may call back in between.
class queue_model
{
public:
    std::function<void(const std::vector<double>&)> receiver;
    int block = 0;

    void push(const double* data, int count)
    {
        values.insert(values.end(), data, data + count);
        while (pop(false)) {
        }
    }
    bool pop(bool tail)
    {
        if (values.empty())
            return false;
        const int available = int(values.size());
        int taken = 0;
        if (available >= block)
            taken = tail || block == 0 ? available : block;
        else if (tail)
            taken = available;
        else
            return false;
        const std::vector<double> delivered(values.begin(), values.begin() + taken);
        values.erase(values.begin(), values.begin() + taken);
        receiver(delivered);
        return true;
    }
    void pop_tail()
    {
        while (pop(true)) {
        }
    }
    void clear() { values.clear(); }
    size_t buffered() const { return values.size(); }

private:
    std::deque<double> values;
};

// Blocks as delivered: their sizes and values, bit for bit.
using delivery = std::vector<std::pair<int, std::vector<double>>>;

bool same_bits(const delivery& a, const delivery& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first || a[i].second.size() != b[i].second.size() ||
            std::memcmp(a[i].second.data(), b[i].second.data(), a[i].second.size() * sizeof(double)) != 0)
            return false;
    return true;
}

} // namespace

class tst_buffer : public QObject
{
    Q_OBJECT

private slots:
    void configure_data();
    void configure();
    void threaded_set_starts_the_pop_thread();
    void unusable_configuration_changes_nothing_data();
    void unusable_configuration_changes_nothing();
    void partial_block_waits_for_tail();
    void synchronous_push_delivers_whole_blocks();
    void zero_block_takes_everything();
    void write_larger_than_ring_keeps_newest();
    void overrun_data();
    void overrun();
    void reconfiguring_drops_buffered_values();
    void threaded_delivery_is_complete_and_in_order();
    void set_during_pushes();
    void synchronous_delivery_matches_the_queue_data();
    void synchronous_delivery_matches_the_queue();
};

void tst_buffer::configure_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("block");
    QTest::addColumn<int>("storage");
    QTest::addColumn<int>("block_values");
    QTest::addColumn<double>("achieved");

    QTest::newRow("1 kHz, 2 channels") << 1000.0 << 2 << 0.1 << 20000 << 200 << 0.1;
    QTest::newRow("25.6 kHz, 4 channels") << 25600.0 << 4 << 0.1 << 1024000 << 10240 << 0.1;
    QTest::newRow("44.1 kHz, 0.0333 s") << 44100.0 << 1 << 0.0333 << 441000 << 1469 << 0.0333106576;
    QTest::newRow("half a frame rounds up") << 10.0 << 3 << 0.25 << 300 << 9 << 0.3;
}

void tst_buffer::configure()
{
    QFETCH(double, rate);
    QFETCH(int, channels);
    QFETCH(double, block);
    QFETCH(int, storage);
    QFETCH(int, block_values);
    QFETCH(double, achieved);

    buffer b(true, nullptr);
    QCOMPARE(b.data_block(), 0.1);
    b.set(rate, 10, channels);
    QCOMPARE(int(b.size()), storage);
    QVERIFY(std::abs(b.set_data_block(block) - achieved) < 1e-10);
    QVERIFY(std::abs(b.data_block() - achieved) < 1e-10);

    // Two blocks and one value: exactly two blocks of the computed size.
    block_sink sink(&b);
    std::vector<double> data = ramp(0, 2 * block_values + 1);
    b.push(data.data(), int(data.size()));
    QCOMPARE(sink.sizes(), (std::vector<int>{block_values, block_values}));
}

void tst_buffer::threaded_set_starts_the_pop_thread()
{
    buffer threaded(false, nullptr);
    threaded.set(1000, 10, 2);
    QVERIFY(threaded.isRunning());

    // The synchronous buffer's thread ends at once.
    buffer synchronous(true, nullptr);
    synchronous.set(1000, 10, 2);
    QVERIFY(synchronous.wait(QDeadlineTimer(10000)));
    QVERIFY(!synchronous.isRunning());
}

void tst_buffer::unusable_configuration_changes_nothing_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("channels");

    QTest::newRow("rate 0") << 0.0 << 10.0 << 2;
    QTest::newRow("no channels") << 1000.0 << 10.0 << 0;
    QTest::newRow("no time") << 1000.0 << 0.0 << 2;
    QTest::newRow("negative rate") << -1000.0 << 10.0 << 2;
    QTest::newRow("NaN rate") << std::numeric_limits<double>::quiet_NaN() << 10.0 << 2;
    QTest::newRow("beyond int") << 1e9 << 10.0 << 1;
}

void tst_buffer::unusable_configuration_changes_nothing()
{
    QFETCH(double, rate);
    QFETCH(double, seconds);
    QFETCH(int, channels);

    buffer b(false, nullptr);
    b.set(1000, 1, 2);
    QCOMPARE(int(b.size()), 2000);
    std::vector<double> data = ramp(1, 30);
    b.push(data.data(), int(data.size()));

    b.set(rate, seconds, channels);
    QVERIFY(!b.isRunning());
    QCOMPARE(int(b.size()), 2000);
    QCOMPARE(b.data_block(), 0.1);
    // Nothing buffered was dropped: the values are still there to drain.
    block_sink sink(&b);
    b.pop_tail();
    QCOMPARE(sink.values(), data);
}

void tst_buffer::partial_block_waits_for_tail()
{
    buffer b(true, nullptr);
    b.set(1000, 10, 2);
    block_sink sink(&b);
    std::vector<double> data = ramp(0, 150);
    b.push(data.data(), 150);
    QVERIFY(!b.pop_data(false));
    QCOMPARE(sink.blocks(), 0);

    b.pop_tail();
    QCOMPARE(sink.sizes(), std::vector<int>{150});
    QCOMPARE(sink.values(), data);
    QVERIFY(!b.pop_data(true));
}

void tst_buffer::synchronous_push_delivers_whole_blocks()
{
    buffer b(true, nullptr);
    b.set(1000, 10, 2);
    block_sink sink(&b);
    std::vector<double> data = ramp(0, 450);
    b.push(data.data(), 450);
    // Both blocks arrived inside push(), in the pushing thread.
    QCOMPARE(sink.sizes(), (std::vector<int>{200, 200}));
    QCOMPARE(sink.threads(), (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));

    b.pop_tail();
    QCOMPARE(sink.sizes().back(), 50);
    QCOMPARE(sink.values(), data);
}

void tst_buffer::zero_block_takes_everything()
{
    buffer b(true, nullptr);
    b.set(1000, 10, 2);
    QCOMPARE(b.set_data_block(0), 0.0);
    block_sink sink(&b);
    std::vector<double> data = ramp(0, 37);
    b.push(data.data(), 37);
    b.push(data.data(), 5);
    QCOMPARE(sink.sizes(), (std::vector<int>{37, 5}));

    // Unusable lengths are refused and keep the block.
    QCOMPARE(b.set_data_block(-1), 0.0);
    QCOMPARE(b.set_data_block(std::numeric_limits<double>::quiet_NaN()), 0.0);
    QCOMPARE(b.set_data_block(0.1), 0.1);
    QCOMPARE(b.set_data_block(std::numeric_limits<double>::infinity()), 0.1);
}

void tst_buffer::write_larger_than_ring_keeps_newest()
{
    buffer b(true, nullptr);
    b.set(1000, 10, 2);
    std::vector<double> data = ramp(0, 25000);
    b.push(data.data(), 25000);
    const std::vector<double>& storage = b;
    QCOMPARE(storage, std::vector<double>(data.begin() + 5000, data.end()));
}

void tst_buffer::overrun_data()
{
    // A ring of 1000 values. The reader is placed by a first push of `reader`
    // values delivered as one block, the writer by a second push of `place`
    // values; the block is then the whole ring, so nothing more is delivered
    // until the drain. Then `count` values are pushed.
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("drained");

    QTest::newRow("writer passes the reader") << 500 << 900 << 150 << 1 << 50;
    QTest::newRow("wrapping write passes the reader") << 960 << 940 << 150 << 1 << 90;
    QTest::newRow("write up to the ring's end passes the reader") << 960 << 940 << 100 << 1 << 40;
    QTest::newRow("writer ends on the reader") << 500 << 900 << 100 << 1 << 0;
    QTest::newRow("writer stops one short") << 500 << 900 << 99 << 0 << 999;
    QTest::newRow("whole ring into an empty one") << 0 << 0 << 1000 << 1 << 0;
    QTest::newRow("one short of the whole ring") << 0 << 0 << 999 << 0 << 999;
    QTest::newRow("more than the ring") << 300 << 0 << 2500 << 1 << 0;
}

void tst_buffer::overrun()
{
    QFETCH(int, reader);
    QFETCH(int, place);
    QFETCH(int, count);
    QFETCH(int, lost);
    QFETCH(int, drained);

    buffer b(true, nullptr);
    b.set(100, 10, 1);
    QCOMPARE(int(b.size()), 1000);
    QSignalSpy lost_spy(&b, &buffer::lost_data);
    block_sink sink(&b);
    double next = 0;
    const auto push = [&](int n) {
        std::vector<double> data = ramp(next, n);
        next += n;
        b.push(data.data(), n);
    };
    if (reader > 0) {
        b.set_data_block(reader / 100.0);
        push(reader);
        QCOMPARE(sink.blocks(), 1);
    }
    b.set_data_block(10);
    push(place);
    QCOMPARE(lost_spy.count(), 0);
    sink.reset();

    push(count);
    QCOMPARE(lost_spy.count(), lost);
    // The reader stayed where it was: the drain delivers what lies between it
    // and the writer, which is the newest values.
    b.pop_tail();
    QCOMPARE(sink.values(), ramp(next - drained, drained));
}

void tst_buffer::reconfiguring_drops_buffered_values()
{
    buffer b(true, nullptr);
    b.set(1000, 10, 2);
    std::vector<double> data = ramp(0, 150);
    b.push(data.data(), 150);
    b.set(2000, 10, 2);
    QCOMPARE(int(b.size()), 40000);
    block_sink sink(&b);
    b.pop_tail();
    QCOMPARE(sink.blocks(), 0);
    // The stored length is applied to the new rate.
    b.push(data.data(), 150);
    std::vector<double> more = ramp(150, 400);
    b.push(more.data(), 400);
    QCOMPARE(sink.sizes(), std::vector<int>{400});
}

void tst_buffer::threaded_delivery_is_complete_and_in_order()
{
    buffer b(false, nullptr);
    b.set(1000, 10, 2);
    block_sink sink(&b);
    constexpr int total = 2000; // 10 blocks of 200 values
    std::thread producer([&b] {
        double next = 0;
        while (next < total) {
            std::vector<double> chunk = ramp(next, 50);
            next += 50;
            b.push(chunk.data(), 50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    producer.join();
    QTRY_COMPARE_WITH_TIMEOUT(sink.blocks(), total / 200, 20000);
    b.set(1000, 10, 2); // stops the pop thread before the sink is read
    QCOMPARE(sink.sizes(), std::vector<int>(total / 200, 200));
    QCOMPARE(sink.values(), ramp(0, total));
    for (QThread* t : sink.threads())
        QCOMPARE(t, static_cast<QThread*>(&b));
}

void tst_buffer::set_during_pushes()
{
    // The producer keeps writing while the owner resizes the ring: every
    // resize must wait for the write in progress, in both modes. Overruns are
    // expected here; their debug lines are muted.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const auto unmute = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    for (const bool synchronous : {false, true}) {
        buffer b(synchronous, nullptr);
        b.set(1000, 1, 2);
        QObject context;
        QObject::connect(
            &b, &buffer::pop, &context,
            [](qreal* data, int size) {
                // Touch every delivered value, so a block copied from freed
                // storage would show.
                volatile double sum = 0;
                for (int i = 0; i < size; ++i)
                    sum = sum + data[i];
            },
            Qt::DirectConnection);
        // The producer goes on until the resizes end; these start once a
        // write is in and go on until many more have come, so that the two
        // overlap however the threads are scheduled.
        std::atomic<bool> stop{false};
        std::atomic<int> pushes{0};
        std::thread producer([&] {
            std::vector<double> chunk = ramp(0, 333);
            while (!stop.load()) {
                b.push(chunk.data(), int(chunk.size()));
                pushes.fetch_add(1);
                std::this_thread::yield();
            }
        });
        // Also when a check below fails: the producer ends before the ring goes.
        auto join = qScopeGuard([&] {
            stop.store(true);
            producer.join();
        });
        const QDeadlineTimer deadline(60000);
        while (pushes.load() == 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(pushes.load() > 0);
        constexpr int min_rounds = 100;
        constexpr int min_pushes = 100;
        const int from = pushes.load();
        int i = 0;
        for (; (i < min_rounds || pushes.load() - from < min_pushes) && !deadline.hasExpired(); ++i) {
            b.set(i % 2 ? 1000 : 300, 1, 2 + i % 3);
            b.set_data_block(i % 2 ? 0.1 : 0.05);
        }
        const int during = pushes.load() - from;
        join.dismiss();
        stop.store(true);
        producer.join();
        QVERIFY(i >= min_rounds);
        QVERIFY2(during >= min_pushes,
                 qPrintable(QStringLiteral("%1 writes during the resizes").arg(during)));

        // The ring is whole afterwards.
        b.set(100, 10, 1);
        b.set_data_block(10);
        block_sink sink(&b);
        std::vector<double> data = ramp(7, 10);
        b.push(data.data(), 10);
        b.pop_tail();
        QCOMPARE(sink.values(), data);
    }
}

void tst_buffer::synchronous_delivery_matches_the_queue_data()
{
    // What a receiver of every seventh block does from inside the delivery.
    QTest::addColumn<QString>("action");
    QTest::newRow("only reads") << QStringLiteral("none");
    QTest::newRow("pushes more values") << QStringLiteral("push");
    QTest::newRow("changes the block length") << QStringLiteral("block");
    QTest::newRow("drains the rest") << QStringLiteral("drain");
    QTest::newRow("reconfigures the ring") << QStringLiteral("reset");
}

void tst_buffer::synchronous_delivery_matches_the_queue()
{
    QFETCH(QString, action);
    // Pushes of random lengths, some shorter than a block and some of
    // several blocks, with random values: whether a push finds the ring
    // drained or not, the blocks are those of the plain queue.
    buffer b(true, nullptr);
    b.set(1000, 10, 2); // 20000 values, far more than is ever buffered
    queue_model model;
    const std::vector<double> extra = ramp(-1000, 37);
    const double lengths[] = {0.1, 0.037, 0.5, 0.0, 0.25};
    int changes = 0;
    const auto apply_block = [&](double seconds) {
        b.set_data_block(seconds);
        model.block = 2 * int(std::lround(1000 * seconds));
    };
    apply_block(0.1);

    delivery got;
    delivery expected;
    bool in_action = false;
    const auto act = [&](size_t blocks, bool on_buffer) {
        if (blocks % 7 != 0 || action == QLatin1String("none"))
            return;
        if (action == QLatin1String("push")) {
            if (on_buffer)
                b.push(const_cast<double*>(extra.data()), int(extra.size()));
            else
                model.push(extra.data(), int(extra.size()));
        } else if (action == QLatin1String("block")) {
            const double seconds = lengths[(blocks / 7) % 5];
            if (on_buffer)
                b.set_data_block(seconds);
            else
                model.block = 2 * int(std::lround(1000 * seconds));
        } else if (action == QLatin1String("drain")) {
            if (on_buffer)
                b.pop_tail();
            else
                model.pop_tail();
        } else if (action == QLatin1String("reset")) {
            if (on_buffer)
                b.set(1000, 10, 2);
            else
                model.clear();
        }
    };
    QObject context;
    QObject::connect(
        &b, &buffer::pop, &context,
        [&](qreal* data, int size) {
            got.emplace_back(size, std::vector<double>(data, data + size));
            if (!in_action) {
                in_action = true;
                act(got.size(), true);
                in_action = false;
            }
        },
        Qt::DirectConnection);
    model.receiver = [&](const std::vector<double>& block) {
        expected.emplace_back(int(block.size()), block);
        if (!in_action) {
            in_action = true;
            act(expected.size(), false);
            in_action = false;
        }
    };

    std::mt19937_64 random(169);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::uniform_int_distribution<int> length(1, 1500);
    std::vector<double> chunk;
    for (int i = 0; i < 2000; ++i) {
        if (i % 300 == 299)
            apply_block(lengths[changes++ % 5]);
        // Every fourth push empties the ring to its last block, and the next
        // one brings whole blocks into the drained ring.
        int n = length(random);
        if (model.block > 0 && i % 4 == 1)
            n = model.block - int(model.buffered() % size_t(model.block));
        else if (model.block > 0 && i % 4 == 2)
            n = model.block * (1 + i % 3);
        chunk.resize(size_t(n));
        for (double& v : chunk)
            v = value(random);
        b.push(chunk.data(), n);
        model.push(chunk.data(), n);
        // Every whole block is out before the push returns; the next push
        // overwrites the chunk, so a block still read from it would show.
        QCOMPARE(got.size(), expected.size());
    }
    b.pop_tail();
    model.pop_tail();
    QVERIFY(expected.size() > 1000);
    QVERIFY(same_bits(got, expected));
}

QTEST_GUILESS_MAIN(tst_buffer)
#include "tst_buffer.moc"
