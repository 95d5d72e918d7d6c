/*
 * Tests the driver base class adc together with its device, inputs and ring buffer, using two
 * small drivers. sync_driver takes frames from the test and delivers complete blocks inside
 * feed(), while threaded_driver produces frames in its own thread and the ring's thread delivers
 * them. delivery_log listens to the inputs and the device and keeps what was published, in which
 * order and by which thread. A typical test starts or configures a driver, attaches the log once
 * the inputs exist, feeds raw values and compares the result with values computed by hand. Later
 * tests cover configuration, settings, and saving and loading as XML.
 */
#include "kvr_hw/adc.h"
#include "kvr_hw/analog_input.h"
#include "kvr_hw/buffer.h"

#include <kvr_core/device.h>

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QJsonArray>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using kvr::hw::adc;
using kvr::hw::analog_input;

namespace {

// A driver without a thread of its own: the test hands it frames, and its
// synchronous ring buffer delivers every complete block inside that call.
class sync_driver : public adc
{
    Q_OBJECT
public:
    // The second base argument chooses the synchronous ring. Setting the channel count creates no
    // inputs yet; that takes set_ai(), which start() calls.
    explicit sync_driver(int channels, QObject* parent = nullptr) : adc(parent, true)
    {
        set_channel_count(channels);
    }
    ~sync_driver() override { adc::stop(); }
    // Notes its arguments before anything else, so the restart tests can see what the base passed
    // in. The inputs are built before apply_config(), which needs them to exist in order to
    // configure them.
    bool start(QString id, double rate) override
    {
        ++starts;
        started_id = id;
        started_rate = rate;
        set_id(id);
        set_ai();
        kvr_device()->set_id(id);
        set_rate(rate);
        apply_config();
        return true;
    }
    QString type() const override { return QStringLiteral("sync test"); }

    // Takes interleaved values, one per channel and frame: with two channels, {a0, a1, b0, b1} is
    // two frames. The length may end inside a frame; the ring keeps the remainder for the next
    // call.
    void feed(std::vector<double> values) { set_ai_data(values.data(), int(values.size())); }
    using adc::ring_buffer;
    using adc::set_channel_count;
    using adc::set_default_coupling;
    using adc::set_default_iepe;

    int starts = 0;
    QString started_id;
    double started_rate = -1;

protected:
    void run() override {}
};

// A driver whose thread produces frames k = 0, 1, ... with the raw value
// 10 * k + channel, a few frames at a time, until it is stopped. Its inputs
// take raw values as they are.
class threaded_driver : public adc
{
    Q_OBJECT
public:
    explicit threaded_driver(int channels) : adc(nullptr, false) { set_channel_count(channels); }
    // The thread has to end here, while the object is still a threaded_driver: run() is this
    // class's override, and it must not be running once destruction moves on to the base.
    ~threaded_driver() override { adc::stop(); }
    bool start(QString id, double rate) override
    {
        configure(id, rate);
        launch();
        return true;
    }
    // The two halves of start(), so a test can connect to the inputs first.
    void configure(const QString& id, double rate)
    {
        set_id(id);
        set_ai();
        set_rate(rate);
    }
    void launch()
    {
        // The flag goes up before the thread starts, because run() loops on it. In the other order
        // run() could find it down and return without producing a frame.
        set_running_flag(true);
        start_thread(QThread::HighestPriority);
    }
    analog_input* create_ai(int index) override
    {
        analog_input* input = adc::create_ai(index);
        // Conversion divides by the sensitivity, and a new input has 0.001, which would turn a raw
        // 10 into 10000. With 1 the tests can compare against raw values.
        input->set_sensitivity(1);
        return input;
    }
    QString type() const override { return QStringLiteral("threaded test"); }
    using adc::ring_buffer;

protected:
    void run() override
    {
        const int channels = channel_count();
        std::vector<double> frames;
        long k = 0;
        while (is_running_flag()) {
            frames.clear();
            // Seven frames per call do not divide a block of 100, so block borders fall inside the
            // chunks: the 15th call brings the total to 105 frames, completing one block and
            // starting the next with 5.
            for (int f = 0; f < 7; ++f, ++k)
                for (int j = 0; j < channels; ++j)
                    frames.push_back(double(10 * k + j));
            set_ai_data(frames.data(), int(frames.size()));
            QThread::msleep(1);
        }
    }
};

// Records, in the delivering thread, what every input published per block
// and the order of publishing and announcing.
class delivery_log
{
public:
    // Connects to the inputs that exist now, so the log is made after set_ai() and before the
    // first values are fed. If set_ai() later builds new inputs, they are not followed.
    explicit delivery_log(adc& driver) : m_device(driver.kvr_device())
    {
        for (int i = 0; i < int(m_device->count_ai()); ++i) {
            analog_input* input = driver.ai(i);
            m_data.emplace_back();
            // The direct connection runs the lambda inside the emitting call, while the input
            // still holds this block. A queued one would run later, when the next block may have
            // replaced the values, and would hide the delivering thread.
            QObject::connect(
                input, &kvr::analog_data::data_changed, &m_context,
                [this, input, i] {
                    std::lock_guard lock(m_mutex);
                    m_order.push_back(QString::number(i));
                    m_data[size_t(i)].insert(m_data[size_t(i)].end(), input->begin(), input->end());
                    m_sizes.push_back(int(input->size()));
                },
                Qt::DirectConnection);
        }
        QObject::connect(
            m_device, &kvr::device::recieved_data, &m_context,
            [this](kvr::device* d) {
                std::lock_guard lock(m_mutex);
                // A signal that names another device shows up as "?" in order(), so comparing the
                // order also checks the sender.
                m_order.push_back(d == m_device ? QStringLiteral("r") : QStringLiteral("?"));
                m_threads.push_back(QThread::currentThread());
                // Counted on the device's signal, which follows the inputs' signals, and under the
                // mutex. Whoever reads a count of n and then calls data() therefore gets at least
                // n complete blocks.
                m_blocks.fetch_add(1);
            },
            Qt::DirectConnection);
    }
    int blocks() const { return m_blocks.load(); }
    QStringList order() const
    {
        std::lock_guard lock(m_mutex);
        return m_order;
    }
    // The accessors return copies made under the lock, so a test can go through them while
    // deliveries continue.
    std::vector<double> data(int input) const
    {
        std::lock_guard lock(m_mutex);
        return m_data[size_t(input)];
    }
    std::vector<int> sizes() const
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    kvr::device* m_device;
    QObject m_context;
    mutable std::mutex m_mutex;
    QStringList m_order;
    std::vector<std::vector<double>> m_data;
    std::vector<int> m_sizes;
    std::vector<QThread*> m_threads;
    std::atomic<int> m_blocks{0};
};

QDomElement new_element(QDomDocument& doc, const QString& name)
{
    QDomElement e = doc.createElement(name);
    doc.appendChild(e);
    return e;
}

} // namespace

class tst_adc : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a
    // test itself but fills the table of rows for the slot named without that ending.
    void construction_and_requests();
    void inputs_follow_channel_count();
    void synchronous_blocks_are_exact();
    void synchronous_blocks_from_a_driver_thread();
    void blocks_match_the_per_input_conversion_data();
    void blocks_match_the_per_input_conversion();
    void threaded_blocks_are_continuous();
    void overrun_is_forwarded();
    void rate_resizes_buffer();
    void data_block_data();
    void data_block();
    void data_block_change_notifies_once();
    void configuration_array_data();
    void configuration_array();
    void configuration_array_is_silent();
    void restart_uses_stored_id();
    void settings();
    void save_of_unstarted_driver();
    void load_attributes_data();
    void load_attributes();
    void device_round_trip();
    void destruction_takes_device_and_inputs();
};

// Pins the state of a driver before start(): the channel count is 2 but there are no inputs, the
// configuration is null, the rate is 0 and the block is 0.1 s. The type is readable from the
// device as well as from the driver's property.
void tst_adc::construction_and_requests()
{
    sync_driver d(2);
    kvr::device* dev = d.kvr_device();
    QVERIFY(dev);
    QCOMPARE(dev->count_ai(), size_t(0));
    QCOMPARE(d.config(), QJsonValue(QJsonValue::Null));
    QCOMPARE(dev->device_type(), QStringLiteral("sync test"));
    QCOMPARE(d.property("type").toString(), QStringLiteral("sync test"));
    QVERIFY(!dev->is_running());
    QCOMPARE(dev->data_block(), 0.1);
    QCOMPARE(d.rate(), 0.0);
    QVERIFY(!d.is_support_dac());

    QCOMPARE(d.property("data_block").toDouble(), 0.1);
    // The numbered parameters mean nothing to the base.
    QVERIFY(!dev->get_parameter(3).isValid());

    QSignalSpy config(&d, &adc::config_changed);
    d.set_config(QJsonArray{1});
    QCOMPARE(config.count(), 1);
    QCOMPARE(d.config(), QJsonValue(QJsonArray{1}));
}

// Checks when set_ai() keeps inputs and when it replaces them. The default IEPE and coupling
// abilities are set beforehand, since inputs receive them when they are built.
void tst_adc::inputs_follow_channel_count()
{
    sync_driver d(3);
    d.set_default_iepe(true);
    d.set_default_coupling(true);
    d.set_ai();
    kvr::device* dev = d.kvr_device();
    QCOMPARE(dev->count_ai(), size_t(3));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(d.ai(i), dev->ai(size_t(i)));
        QCOMPARE(d.ai(i)->name(), QStringLiteral("intput %1").arg(i));
        QCOMPARE(d.ai(i)->parent_node(), dev);
        // Both capabilities were passed on: the mode list offers IEPE.
        QCOMPARE(d.ai(i)->settings().value("26_coupling").toObject().value("items").toArray().size(), 3);
    }
    // An index outside the inputs gives null, at both ends of the range.
    QVERIFY(!d.ai(3));
    QVERIFY(!d.ai(-1));
    QCOMPARE(d.analog_inputs().size(), 3);
    QCOMPARE(d.property("analog_inputs").value<QObjectList>().at(2), d.ai(2));

    // The same count keeps the inputs and their settings, but empties the ring.
    QPointer<analog_input> first = d.ai(0);
    first->set_sensitivity(0.5);
    // One frame waits in the ring, too little for a block. Had set_ai() left it there, pop_tail()
    // would deliver it as a short block and the spy would count 1.
    d.feed({1, 2, 3});
    d.set_ai();
    QCOMPARE(d.ai(0), first.data());
    QCOMPARE(first->sensitivity(), 0.5);
    QSignalSpy blocks(dev, &kvr::device::recieved_data);
    d.ring_buffer()->pop_tail();
    QCOMPARE(blocks.count(), 0);

    // Another count builds them anew.
    d.set_channel_count(2);
    d.set_ai();
    // The old inputs are destroyed even though the new count is smaller and port 0 still exists. A
    // plain pointer kept across a change of the channel count would dangle.
    QVERIFY(first.isNull());
    QCOMPARE(dev->count_ai(), size_t(2));
    QCOMPARE(d.ai(1)->name(), QStringLiteral("intput 1"));
}

void tst_adc::synchronous_blocks_are_exact()
{
    sync_driver d(3);
    d.start("dev", 1000); // 0.1 s blocks: 100 frames, 300 values
    for (int i = 0; i < 3; ++i)
        d.ai(i)->set_sensitivity(1);
    // A gain on the middle input alone shows that parameters are applied per channel: its values
    // are halved while its neighbours stay raw.
    d.ai(1)->set_gain(2);
    delivery_log log(d);

    std::vector<double> raw(650);
    for (size_t v = 0; v < raw.size(); ++v)
        raw[v] = double(v);
    // 250 values are less than the 300 of a block, so nothing is delivered. The next 400 bring the
    // total to 650: two blocks go out and 50 values stay in the ring.
    d.feed(std::vector<double>(raw.begin(), raw.begin() + 250));
    QCOMPARE(log.blocks(), 0);
    d.feed(std::vector<double>(raw.begin() + 250, raw.end()));
    QCOMPARE(log.blocks(), 2);
    QCOMPARE(d.kvr_device()->received_blocks(), 2);
    // Inputs in port order, then the announcement, once per block.
    QCOMPARE(log.order(), (QStringList{"0", "1", "2", "r", "0", "1", "2", "r"}));
    QCOMPARE(log.sizes(), std::vector<int>(6, 100));
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> got = log.data(i);
        QCOMPARE(got.size(), size_t(200));
        // Undoes the interleaving: sample k of input i is raw[3 * k + i]. For k = 10 and i = 1
        // that is raw[31] = 31, which the gain of 2 makes 15.5.
        for (size_t k = 0; k < got.size(); ++k)
            QCOMPARE(got[k], raw[3 * k + size_t(i)] / (i == 1 ? 2 : 1));
    }
    for (QThread* t : log.threads())
        QCOMPARE(t, QThread::currentThread());
}

void tst_adc::synchronous_blocks_from_a_driver_thread()
{
    // The producer's own thread distributes, under the device lock, while the
    // owner thread reads the inputs under the same lock.
    sync_driver d(2);
    d.start("dev", 2000);
    d.ai(0)->set_sensitivity(1);
    d.ai(1)->set_sensitivity(1);
    delivery_log log(d);
    // Equals 2000 Hz times the default 0.1 s, so each pass of the producer's outer loop completes
    // exactly one block, in four chunks of 50 frames.
    constexpr int block = 200;
    // The producer goes on, a whole block at a time, until the reads end;
    // these start once a block is in and go on until many more have come, so
    // that the two overlap however the threads are scheduled. The producer
    // keeps within a few blocks of the reads, so that what the log keeps stays
    // small whatever the schedule.
    std::atomic<bool> stop{false};
    std::atomic<int> fed{0}; // frames
    std::atomic<int> reads{0};
    std::thread producer([&] {
        for (int k = 0; !stop.load();) {
            // With no reads yet the producer may start blocks 0 to 50 and then waits. It also
            // watches stop here, otherwise it could wait for reads that no longer come and the
            // join would hang.
            while (k / block > reads.load() + 50 && !stop.load())
                std::this_thread::yield();
            for (const int end = k + block; k < end; k += 50) {
                std::vector<double> chunk;
                // The second channel is the negative of the first, so one comparison of the two
                // inputs tells whether they hold the same frame.
                for (int f = k; f < k + 50; ++f)
                    chunk.insert(chunk.end(), {double(f), double(-f)});
                d.feed(chunk);
            }
            fed.store(k);
        }
    });
    // Also when a check below fails: the producer ends before the driver goes.
    auto join = qScopeGuard([&] {
        // The checks return from the function when they fail, and destroying a std::thread that is
        // still joinable ends the program. The guard is declared after the driver and the log, so
        // it runs before either is destroyed.
        stop.store(true);
        producer.join();
    });
    const QDeadlineTimer deadline(60000);
    while (log.blocks() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(log.blocks() > 0);
    // A whole block is seen or none: under the lock the two inputs always
    // hold the same frames.
    constexpr int min_reads = 1000;
    constexpr int min_blocks = 20;
    const int from = log.blocks();
    // Goes on until there are enough reads and enough blocks, since either alone could be reached
    // without overlap. If the deadline ends the loop first, the checks after the join report which
    // of the two fell short.
    while ((reads.load() < min_reads || log.blocks() - from < min_blocks) && !deadline.hasExpired()) {
        {
            // The lock covers just the comparison and is released before the read is counted,
            // which leaves the producer room to deliver. Without it the first input could already
            // hold the new block and the second still the old one.
            kvr::analog_data::device_lock lock(d.ai(0));
            QCOMPARE(d.ai(0)->back_value(), -d.ai(1)->back_value());
        }
        reads.fetch_add(1);
    }
    const int during = log.blocks() - from;
    // The join is done by hand from here on, and joining a second time in the guard would be an
    // error. No check stands between this line and the join.
    join.dismiss();
    stop.store(true);
    producer.join();
    QVERIFY(reads.load() >= min_reads);
    QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the reads").arg(during)));
    const int frames = fed.load();
    // The producer looks at stop between blocks, not within one, so fed is a multiple of 200 and
    // no partial block remains in the ring.
    QCOMPARE(log.blocks(), frames / block);
    const std::vector<double> first = log.data(0);
    const std::vector<double> second = log.data(1);
    QCOMPARE(first.size(), size_t(frames));
    for (int f = 0; f < frames; ++f) {
        QCOMPARE(first[size_t(f)], double(f));
        QCOMPARE(second[size_t(f)], double(-f));
    }
    for (QThread* t : log.threads())
        QVERIFY(t != QThread::currentThread());
}

// Runs the comparison twice: with parameters that stay put, and with a receiver of input 0 that
// changes inputs 5, 6 and 9 while a block is being delivered.
void tst_adc::blocks_match_the_per_input_conversion_data()
{
    QTest::addColumn<bool>("receiver_changes_parameters");
    QTest::newRow("parameters fixed") << false;
    QTest::newRow("changed by a receiver of an earlier input") << true;
}

void tst_adc::blocks_match_the_per_input_conversion()
{
    QFETCH(bool, receiver_changes_parameters);
    // 16 inputs at 51.2 kHz with parameters of every kind (random, powers of
    // two, inverted, scaled), fed 1.2 s of random values in pieces of random
    // lengths and then a tail that ends inside a frame: every input's blocks
    // are bit for bit those of converting its own values one by one at its
    // turn. A receiver of input 0 may change later inputs' parameters inside
    // a block; those inputs then convert with the new ones in that block.
    constexpr int inputs = 16;
    sync_driver d(inputs);
    d.start("dev", 51200);
    // The fixed seed makes a failing run repeatable.
    std::mt19937_64 random(169);
    std::uniform_real_distribution<double> factor(0.001, 20);
    std::uniform_real_distribution<double> value(-40000, 40000);
    struct parameters
    {
        double sensitivity, gain, scale, offset;
        bool inverting;
    };
    std::vector<parameters> set(inputs);
    // The moduli mix special and ordinary values across the inputs. Input 0 gets sensitivity 1 and
    // gain 2^-3 = 0.125, input 6 gets gain 2^3 = 8, inputs 1, 5, 9 and 13 have scale 1, and the
    // odd ones are inverted.
    for (int i = 0; i < inputs; ++i) {
        parameters& p = set[size_t(i)];
        p.sensitivity = i % 5 == 0 ? 1.0 : factor(random);
        p.gain = i % 3 == 0 ? std::ldexp(1.0, i % 7 - 3) : factor(random);
        p.scale = i % 4 == 1 ? 1.0 : factor(random);
        p.offset = value(random) / 100;
        p.inverting = i % 2 == 1;
        analog_input* input = d.ai(i);
        input->set_sensitivity(p.sensitivity);
        input->set_gain(p.gain);
        input->set_scale(p.scale);
        input->set_offset(p.offset);
        input->set_inverting(p.inverting);
    }
    delivery_log log(d);
    // Blocks delivered so far, and the parameters each input used per block.
    int delivered = 0;
    // Indexed by block, then by input. The expected values are computed from this record
    // afterwards, because the final parameters no longer tell what an earlier block was converted
    // with.
    std::vector<std::vector<parameters>> used;
    QObject context;
    QObject::connect(
        d.ai(0), &kvr::analog_data::data_changed, &context,
        [&] {
            // Counting from 0, this hits blocks 2, 5, 8 and 11. The gain of input 5 is thus
            // doubled four times, to 16 times its first value.
            if (receiver_changes_parameters && delivered % 3 == 2) {
                d.ai(5)->set_gain(d.ai(5)->gain() * 2);
                d.ai(6)->set_inverting(!d.ai(6)->is_inverting());
                d.ai(9)->set_offset(d.ai(9)->offset() + 0.5);
            }
            // Taken after the changes above, so it holds what the later inputs will use in this
            // same block.
            std::vector<parameters> now(inputs);
            for (int i = 0; i < inputs; ++i) {
                const analog_input* input = d.ai(i);
                now[size_t(i)] = {input->sensitivity(), input->gain(), input->scale(), input->offset(),
                                  input->is_inverting()};
            }
            // Input 0 converted before the receiver ran; nothing changes its own.
            now[0] = set[0];
            used.push_back(now);
            ++delivered;
        },
        Qt::DirectConnection);

    // A block is 5120 frames of 16 values. The 35 extra values are two full frames and three
    // values of a third, so in the tail inputs 0 to 2 have three samples and the others two.
    std::vector<double> raw(size_t(inputs) * 5120 * 12 + 35);
    for (size_t k = 0; k < raw.size(); ++k)
        raw[k] = k % 101 == 0 ? -0.0 : value(random);
    // A piece is at most 40000 values and a block has 81920, so no call completes more than one
    // block, and pieces may end in the middle of a frame.
    std::uniform_int_distribution<int> piece(1, 40000);
    size_t at = 0;
    const size_t whole = raw.size() - 35;
    while (at < whole) {
        const size_t n = std::min(whole - at, size_t(piece(random)));
        d.feed(std::vector<double>(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n)));
        at += n;
    }
    // The last piece is cut to end at whole, exactly on a block border. The tail fed next stays in
    // the ring until pop_tail() sends it out as a short 13th block.
    QCOMPARE(delivered, 12);
    d.feed(std::vector<double>(raw.begin() + std::ptrdiff_t(whole), raw.end()));
    d.ring_buffer()->pop_tail();
    QCOMPARE(delivered, 13);

    // The conversion and the scaling as they ran apart, input by input.
    for (int i = 0; i < inputs; ++i) {
        std::vector<double> expected;
        for (int b = 0; b < delivered; ++b) {
            const parameters& p = used[size_t(b)][size_t(i)];
            const size_t first = size_t(b) * inputs * 5120;
            const size_t last = b < 12 ? first + size_t(inputs) * 5120 : raw.size();
            // The offset is given in scaled units and is divided by the scale because it is
            // subtracted before scaling. With raw 10, sensitivity 2, gain 5, scale 4 and offset 1:
            // 10 / 2 / 5 - 0.25 = 0.75, times 4 is 3.
            const double shift = p.offset / p.scale;
            for (size_t k = first + size_t(i); k < last; k += inputs) {
                // The order of the operations is part of what is checked. Dividing once by
                // sensitivity times gain is equal on paper but may round differently in the last
                // bit.
                double v = (p.inverting ? -raw[k] : raw[k]) / p.sensitivity / p.gain - shift;
                if (p.scale != 1.0)
                    v *= p.scale;
                expected.push_back(v);
            }
        }
        const std::vector<double> got = log.data(i);
        QCOMPARE(got.size(), expected.size());
        // Compares the bytes: unlike ==, this also tells -0.0 from 0.0, and it leaves no tolerance
        // for rounding.
        QVERIFY2(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)) == 0,
                 qPrintable(QStringLiteral("input %1").arg(i)));
    }
}

// Follows a stream through two threads, the driver's, which produces, and the ring's, which
// delivers. The log is attached between configure() and launch(); after launch() the first blocks
// could be missed.
void tst_adc::threaded_blocks_are_continuous()
{
    threaded_driver d(3);
    kvr::device* dev = d.kvr_device();
    QSignalSpy started(dev, &kvr::device::started);
    QSignalSpy stopped(dev, &kvr::device::stopped);
    d.configure("threaded", 1000);
    delivery_log log(d);
    d.launch();
    QVERIFY(d.isRunning());
    QVERIFY(dev->is_running());
    QTRY_VERIFY_WITH_TIMEOUT(log.blocks() >= 5, 30000);
    QVERIFY(d.stop());
    QVERIFY(!d.isRunning());
    // Waits with the event loop running, since the signal may arrive only after stop() has
    // returned.
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    QCOMPARE(started.count(), 1);
    // Stop the ring's thread too before reading what it delivered.
    d.ring_buffer()->set(0, 0, 0);

    // Read once the ring's thread has ended, so the count and the data compared below can no
    // longer grow apart.
    const int blocks = log.blocks();
    QCOMPARE(log.sizes(), std::vector<int>(size_t(3 * blocks), 100));
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> got = log.data(i);
        QCOMPARE(got.size(), size_t(100 * blocks));
        // Sample k of input i must be 10 * k + i, for example 1232 for k = 123 and i = 2. A lost
        // or repeated frame would shift what follows by 10, a slipped channel by 1.
        for (size_t k = 0; k < got.size(); ++k)
            QCOMPARE(got[k], double(10 * long(k) + i));
    }
    // Blocks are delivered by the ring's own thread.
    for (QThread* t : log.threads())
        QCOMPARE(t, static_cast<QThread*>(d.ring_buffer()));
}

void tst_adc::overrun_is_forwarded()
{
    sync_driver d(1);
    d.start("dev", 10); // a ring of 100 values
    QSignalSpy driver_lost(&d, &adc::lost_buffer);
    QSignalSpy device_lost(d.kvr_device(), &kvr::device::lost_buffer);
    QSignalSpy discontinuity(d.kvr_device(), &kvr::device::data_discontinuity);
    // 150 values in one call exceed the ring's 100. The loss is reported once on each path, not
    // once per lost value.
    d.feed(std::vector<double>(150, 1.0));
    QCOMPARE(discontinuity.count(), 1);
    QCOMPARE(driver_lost.count(), 1);
    QCOMPARE(device_lost.count(), 1);
}

void tst_adc::rate_resizes_buffer()
{
    sync_driver d(4);
    d.set_ai();
    QSignalSpy rate(d.kvr_device(), &kvr::device::rate_changed);
    d.set_rate(25600);
    QCOMPARE(d.rate(), 25600.0);
    QCOMPARE(d.kvr_device()->rate(), 25600.0);
    QCOMPARE(rate.count(), 1);
    QCOMPARE(d.ai(0)->get_rate(), 25600.0);
    // The ring holds ten seconds of all channels: 25600 * 10 * 4 = 1024000 values.
    QCOMPARE(d.ring_buffer()->size(), size_t(25600 * 10 * 4));
    QCOMPARE(d.get_rate_setting_object(),
             (QJsonObject{{"type", "label"}, {"value", "25600.00"}, {"label", "Rate"}}));
}

void tst_adc::data_block_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("achieved");

    QTest::newRow("25.6 kHz, 4 channels") << 25600.0 << 4 << 0.1 << 0.1;
    // A block is a whole number of frames: 44100 * 0.0333 is 1468.53, which becomes 1469 frames,
    // and 1469 / 44100 is 0.0333106576.
    QTest::newRow("44.1 kHz") << 44100.0 << 1 << 0.0333 << 0.0333106576;
}

void tst_adc::data_block()
{
    QFETCH(double, rate);
    QFETCH(int, channels);
    QFETCH(double, requested);
    QFETCH(double, achieved);

    sync_driver d(channels);
    d.start("dev", rate);
    QSignalSpy changed(&d, &adc::data_block_changed);
    double value = requested;
    // The request travels as a signal of the device, and its argument is also the answer: the
    // driver writes the achieved duration back into value. Changed this way, the driver does not
    // announce data_block_changed.
    emit d.kvr_device()->set_device_data_block(value);
    QVERIFY(std::abs(value - achieved) < 1e-10);
    QVERIFY(std::abs(d.kvr_device()->data_block() - achieved) < 1e-10);
    QCOMPARE(changed.count(), 0);
}

void tst_adc::data_block_change_notifies_once()
{
    sync_driver d(1);
    d.start("dev", 1000);
    QSignalSpy changed(&d, &adc::data_block_changed);
    QSignalSpy device_changed(d.kvr_device(), &kvr::device::data_block_changed);
    // The block is 0.1 s already, so setting it again is no change and stays silent. The next call
    // notifies on driver and device, and writing the property takes the same notifying route.
    d.set_data_block(0.1);
    QCOMPARE(changed.count(), 0);
    d.set_data_block(0.2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(device_changed.count(), 1);
    QCOMPARE(d.data_block(), 0.2);
    QVERIFY(d.setProperty("data_block", 0.5));
    QCOMPARE(changed.count(), 2);
}

// The rows give the state expected after applying a configuration. Values a row does not touch are
// the default name and sensitivity 0.001 of input 0, and the colour 0x111111 that the test puts on
// input 1 beforehand.
void tst_adc::configuration_array_data()
{
    QTest::addColumn<QJsonValue>("config");
    QTest::addColumn<QString>("name0");
    QTest::addColumn<double>("sensitivity0");
    QTest::addColumn<int>("color1");
    QTest::addColumn<QString>("unit1");

    const QString keep = QStringLiteral("intput 0");
    QTest::newRow("first element of a port wins")
        << QJsonValue(QJsonArray{QJsonObject{{"portNumber", 0}, {"name", "first"}, {"sensitivity", 0.5}},
                                 QJsonObject{{"portNumber", 0}, {"name", "second"}, {"sensitivity", 0.25}}})
        << "first" << 0.5 << 0x111111 << "";
    QTest::newRow("only the colour") << QJsonValue(
                                            QJsonArray{QJsonObject{{"portNumber", 1}, {"color", 0x00ff00}}})
                                     << keep << 0.001 << 0x00ff00 << "";
    QTest::newRow("ports beyond the inputs are ignored")
        << QJsonValue(QJsonArray{QJsonObject{{"portNumber", 5}, {"name", "far"}},
                                 QJsonObject{{"portNumber", 1}, {"units", "g"}}})
        << keep << 0.001 << 0x111111 << "g";
    // A port must be a JSON number and not negative: an element without one, with the text "0" or
    // with -1 changes nothing.
    QTest::newRow("no usable port") << QJsonValue(
                                           QJsonArray{QJsonObject{{"name", "none"}},
                                                      QJsonObject{{"portNumber", "0"}, {"name", "text"}},
                                                      QJsonObject{{"portNumber", -1}, {"name", "neg"}}})
                                    << keep << 0.001 << 0x111111 << "";
    QTest::newRow("not an array") << QJsonValue(QJsonObject{{"portNumber", 0}, {"name", "object"}}) << keep
                                  << 0.001 << 0x111111 << "";
}

void tst_adc::configuration_array()
{
    QFETCH(QJsonValue, config);
    QFETCH(QString, name0);
    QFETCH(double, sensitivity0);
    QFETCH(int, color1);
    QFETCH(QString, unit1);

    sync_driver d(4);
    // The inputs have to exist before the configuration is applied, as it is matched to them by
    // port number.
    d.set_ai();
    d.ai(1)->set_color(0x111111);
    d.set_config(config);
    d.apply_config();
    QCOMPARE(d.ai(0)->name(), name0);
    QCOMPARE(d.ai(0)->sensitivity(), sensitivity0);
    QCOMPARE(d.ai(1)->color(), color1);
    QCOMPARE(d.ai(1)->unit(), unit1);
    QCOMPARE(d.ai(1)->name(), QStringLiteral("intput 1"));
}

// Applying a configuration writes the values without the inputs' change signals. Code that shows
// these values has to read them afterwards instead of waiting for a notification.
void tst_adc::configuration_array_is_silent()
{
    sync_driver d(1);
    d.set_ai();
    analog_input* input = d.ai(0);
    QSignalSpy iepe(input, &analog_input::iepe_changed);
    QSignalSpy coupling(input, &analog_input::coupling_changed);
    QSignalSpy sensitivity(input, &analog_input::sensitivity_changed);
    QSignalSpy renamed(input, &kvr::data_model_node::name_changed);
    QSignalSpy unit(input, &kvr::analog_data::unit_changed);
    d.set_config(QJsonArray{QJsonObject{{"portNumber", 0},
                                        {"name", "quiet"},
                                        {"units", "mm/s"},
                                        {"sensitivity", 0.01},
                                        {"gain", 2},
                                        {"offset", 0.5},
                                        {"inverse", true},
                                        {"iepe", true},
                                        {"coupling", true},
                                        {"reference", 7}}});
    d.apply_config();
    QCOMPARE(input->name(), QStringLiteral("quiet"));
    QCOMPARE(input->unit(), QStringLiteral("mm/s"));
    QCOMPARE(input->sensitivity(), 0.01);
    QCOMPARE(input->gain(), 2.0);
    QCOMPARE(input->offset(), 0.5);
    QVERIFY(input->is_inverting());
    QVERIFY(input->is_iepe());
    QVERIFY(input->is_coupling());
    // The reference of 7 in the configuration is not taken over; the input keeps 1000.
    QCOMPARE(input->reference(), 1000.0);
    // Counts cannot be negative, so a sum of 0 means that none of the five signals was emitted.
    QCOMPARE(iepe.count() + coupling.count() + sensitivity.count() + renamed.count() + unit.count(), 0);
}

void tst_adc::restart_uses_stored_id()
{
    sync_driver d(1);
    // A driver that was not started before is still started by restart(), with what is stored: an
    // empty id and rate 0.
    d.restart();
    QCOMPARE(d.starts, 1);
    QCOMPARE(d.started_id, QString());
    QCOMPARE(d.started_rate, 0.0);

    d.start("later", 500);
    emit d.kvr_device()->restart();
    // Three starts: the first restart(), the explicit start() and the restart requested through
    // the device's signal, which reuses the id and rate of the second.
    QCOMPARE(d.starts, 3);
    QCOMPARE(d.started_id, QStringLiteral("later"));
    QCOMPARE(d.started_rate, 500.0);
}

void tst_adc::settings()
{
    sync_driver d(2);
    d.start("unit 7", 1000);
    kvr::device* dev = d.kvr_device();
    const QJsonObject s = dev->settings();
    QCOMPARE(s.value("00_name").toObject(),
             (QJsonObject{{"type", "label"}, {"value", "unit 7"}, {"label", "ID"}}));
    QCOMPARE(s.value("01_rate").toObject().value("value"), QJsonValue("1000.00"));
    QCOMPARE(s.value("03_data_block").toObject(), (QJsonObject{{"type", "double"},
                                                               {"value", 0.1},
                                                               {"min", 0.001},
                                                               {"max", 100},
                                                               {"prec", 3},
                                                               {"label", "Data block size, sec"}}));

    QSignalSpy announced(dev, &kvr::data_model_node::parameter_changed);
    QSignalSpy block_changed(&d, &adc::data_block_changed);
    // "data_block" is applied and handled, without a change notification.
    QVERIFY(dev->set_parameter("data_block", 0.2));
    QCOMPARE(d.data_block(), 0.2);
    QCOMPARE(block_changed.count(), 0);
    QCOMPARE(announced.count(), 1);
    // "rate" is applied but not reported as handled.
    QVERIFY(!dev->set_parameter("rate", 2000));
    QCOMPARE(d.rate(), 2000.0);
    QVERIFY(!dev->set_parameter("unknown", 1));
    QCOMPARE(announced.count(), 1);

    // A subclass that handled a name has the base announce it.
    bool handled = true;
    // handled is passed by reference and goes in as true, the way a subclass would leave it after
    // taking the value. The base then emits parameter_changed with that name.
    d.set_setting_value("gain_mode", 1, handled);
    QVERIFY(handled);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last().at(0).toString(), QStringLiteral("gain_mode"));

    // Several settings at once: the rate is applied here too, although set_parameter() does not
    // report it as handled.
    dev->set_settings(QJsonObject{{"data_block", 0.5}, {"rate", 4000}});
    QCOMPARE(d.data_block(), 0.5);
    QCOMPARE(d.rate(), 4000.0);
}

// Saving works without a start(). The device has no inputs yet, so the 3 in count_ai comes from
// the channel count. The id attribute is written even when empty, and the uuid saved is the one
// the driver reports.
void tst_adc::save_of_unstarted_driver()
{
    sync_driver d(3);
    QDomDocument doc;
    QDomElement e = new_element(doc, "device");
    d.kvr_device()->save(e);
    QCOMPARE(e.attribute("type"), QStringLiteral("sync test"));
    QVERIFY(e.hasAttribute("id"));
    QCOMPARE(e.attribute("id"), QString());
    QCOMPARE(e.attribute("is_running"), QStringLiteral("0"));
    QCOMPARE(e.attribute("count_ai"), QStringLiteral("3"));
    QCOMPARE(e.attribute("rate").toDouble(), 0.0);
    const QUuid uuid = QUuid::fromString(e.attribute("uuid"));
    QVERIFY(!uuid.isNull());
    QVERIFY(e.attribute("uuid").startsWith('{'));
    QCOMPARE(d.uuid(), uuid);
    QCOMPARE(e.attribute("node"), QStringLiteral("kvr::device"));
}

void tst_adc::load_attributes_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<int>("expected");

    QTest::newRow("a count") << "4" << 4;
    // A null string stands for a missing attribute: the test then leaves count_ai out, and the
    // driver's own 3 channels remain.
    QTest::newRow("missing keeps the count") << QString() << 3;
    QTest::newRow("no integer") << "four" << 0;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("the limit") << "1024" << 1024;
    // The count is held between 0 and 1024, so a damaged file cannot ask for millions of inputs.
    // The next row does not fit in an int and must still end at the upper limit instead of
    // wrapping round.
    QTest::newRow("beyond the limit") << "5000000" << 1024;
    QTest::newRow("beyond int") << "99999999999" << 1024;
}

void tst_adc::load_attributes()
{
    QFETCH(QString, count);
    QFETCH(int, expected);

    sync_driver d(3);
    QDomDocument doc;
    QDomElement e = new_element(doc, "device");
    if (!count.isNull())
        e.setAttribute("count_ai", count);
    // Emits the device's load signal directly, which reaches the driver's handler for the
    // attributes alone; the full load() is used in the round trip test.
    emit d.kvr_device()->load_device(e);
    QCOMPARE(d.channel_count(), expected);
}

void tst_adc::device_round_trip()
{
    QDomDocument doc;
    QDomElement e = new_element(doc, "device");
    QUuid uuid;
    {
        sync_driver a(2);
        a.start("left", 2048);
        a.ai(1)->set_name("right channel");
        a.ai(1)->set_sensitivity(0.1);
        a.kvr_device()->save(e);
        uuid = QUuid::fromString(e.attribute("uuid"));
    }
    // Starts with five channels, so that the two it ends up with must come from the saved element.
    // The first driver is gone by now; just the document is left of it.
    sync_driver b(5);
    QDomDocument reparsed;
    // Goes through text and back, so the test covers what a file would hold and not merely the
    // element in memory.
    reparsed.setContent(doc.toString());
    b.kvr_device()->load(reparsed.documentElement());
    // The driver was started with the stored id and rate and two inputs, and
    // the inputs took their saved settings.
    QCOMPARE(b.started_id, QStringLiteral("left"));
    QCOMPARE(b.started_rate, 2048.0);
    QCOMPARE(b.channel_count(), 2);
    QCOMPARE(b.ai(1)->name(), QStringLiteral("right channel"));
    QCOMPARE(b.ai(1)->sensitivity(), 0.1);

    QDomDocument again;
    QDomElement saved = new_element(again, "device");
    b.kvr_device()->save(saved);
    QCOMPARE(QUuid::fromString(saved.attribute("uuid")), uuid);
    QCOMPARE(b.uuid(), uuid);

    QDomElement bad = new_element(again, "other");
    // An unreadable uuid replaces the stored one with the null uuid; the previous value is not
    // kept. Saving into the same element again overwrites its attributes.
    bad.setAttribute("uuid", "not a uuid");
    emit b.kvr_device()->load_device(bad);
    b.kvr_device()->save(saved);
    QCOMPARE(QUuid::fromString(saved.attribute("uuid")), QUuid());
    QCOMPARE(b.uuid(), QUuid());
}

void tst_adc::destruction_takes_device_and_inputs()
{
    auto* d = new threaded_driver(2);
    d->start("x", 1000);
    QPointer<kvr::device> dev = d->kvr_device();
    QPointer<analog_input> input = d->ai(1);
    // Waits for a delivered block, so the delete below meets a driver whose threads are really at
    // work. A QPointer turns null when its object is destroyed, which shows that device and inputs
    // go with the driver.
    QTRY_VERIFY_WITH_TIMEOUT(dev->received_blocks() > 0, 30000);
    delete d;
    QVERIFY(dev.isNull());
    QVERIFY(input.isNull());
}

// Supplies main() with a QCoreApplication and no GUI, which is enough for the event loop that the
// waiting checks run.
QTEST_GUILESS_MAIN(tst_adc)
#include "tst_adc.moc"
