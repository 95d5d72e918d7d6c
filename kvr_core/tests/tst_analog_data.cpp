/*
 * Tests analog_data with Qt Test: publishing and scaling of sample blocks, the history ring and
 * group capture, rates, settings, XML, ids and the device lock. Where a test needs a device, it
 * stands on the stack and the channels made under it are its QObject children, which go with it.
 * Samples enter through publish() and are read back with block_of() and history_of(). Rates are
 * set before histories, because set_history() turns seconds into a sample count with the rate of
 * that moment. The slots share the static analog_data::units and analog_data::h, so a test that
 * depends on one of them writes it first.
 */
#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"

#include "allocation_counter.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

using kvr::analog_data;
using kvr::data_model_node;
using kvr::device;
using samples = QList<double>;

namespace {

// set_data() is given the channel's own range, so the values have to be in its vector before the
// call. Scaling then shows in that same block: {1, 2, 3} at scale 2 reads back as {2, 4, 6}.
void publish(analog_data* ch, const samples& values)
{
    ch->assign(values.begin(), values.end());
    ch->set_data(ch->begin(), ch->end());
}

samples block_of(const analog_data* ch)
{
    return samples(ch->begin(), ch->end());
}

// Oldest sample first. The rate that copy_history() also reports is dropped, as the tests compare
// samples only.
samples history_of(const analog_data* ch)
{
    std::vector<double> out;
    double rate = 0;
    ch->copy_history(out, rate);
    return samples(out.begin(), out.end());
}

// A derived channel as analysis code writes one: it computes its own block from
// its source's and publishes it through the base. It logs what it is asked.
class logging_channel : public analog_data
{
    Q_OBJECT
public:
    // The log is borrowed and has to outlive the channel, so the tests declare it before the
    // device or channel at the top of the tree.
    logging_channel(analog_data* source, const QString& name, QStringList* log, bool hidden = false)
        : analog_data(source, hidden), m_log(log)
    {
        set_name(name);
        connect(this, &analog_data::data_changed, this, [this] { *m_log << this->name() + " data_changed"; });
        connect(this, &analog_data::rate_changed, this, [this] { *m_log << this->name() + " rate_changed"; });
        connect(this, &analog_data::ad_rate_changed, this,
                [this](analog_data* c) { *m_log << c->name() + " ad_rate_changed"; });
    }
    // Called here because the object is still a logging_channel in this body; in the base
    // destructor virtual calls would no longer reach the overrides below.
    ~logging_channel() override { prepare_deleting(); }

    // Copies the range it is handed, the source's block, and publishes the copy. The range must
    // lie in another vector, since std::vector::assign does not accept iterators into itself;
    // publish() is therefore called on plain channels only.
    void set_data(std::vector<double>::iterator first, std::vector<double>::iterator last) override
    {
        assign(first, last);
        analog_data::set_data(begin(), end());
    }
    void set_rate(double rate) override
    {
        *m_log << name() + " set_rate";
        // Comes after the log line, so a source's line stands above those of the channels that
        // this call reaches in turn.
        analog_data::set_rate(rate);
    }

private:
    QStringList* m_log;
};

// A driver input with a reference of its own.
class input_channel : public analog_data
{
    Q_OBJECT
public:
    using analog_data::analog_data;
    ~input_channel() override { prepare_deleting(); }
    double reference() const override { return m_reference; }
    // Emits on each call, also when the value is the same; the test counts one signal for its one
    // call.
    void set_reference(double r)
    {
        m_reference = r;
        emit reference_changed();
    }

private:
    double m_reference = 1e-6;
};

} // namespace

class tst_analog_data : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration. A slot ending in _data is no test of
    // its own: it fills the rows for the slot of the same name without the ending.
    void history_ring_data();
    void history_ring();
    void set_history_data();
    void set_history();
    void publishing_order_and_scaling();
    void publishing_does_not_allocate();
    void rate_follows_top_of_chain();
    void device_rate_change_purges_and_announces_bottom_up();
    void reference_follows_source();
    void setters_act_on_real_change();
    void sample_accessors();
    void descriptor();
    void set_parameter_data();
    void set_parameter();
    void xml_round_trip();
    void xml_load_defaults_data();
    void xml_load_defaults();
    void identity_and_block_cast();
    void hsv_to_rgb_data();
    void hsv_to_rgb();
    void colours_step_by_69_degrees();
    void group_capture();
    void group_capture_refusals_data();
    void group_capture_refusals();
    void device_lock_blocks_other_threads();
    void history_reads_are_whole_blocks();
};

void tst_analog_data::history_ring_data()
{
    // The ring column serves as the device rate too. With a history of 1 second, a rate of 5 gives
    // a ring of 5 samples.
    QTest::addColumn<int>("ring");
    QTest::addColumn<QList<samples>>("blocks");
    QTest::addColumn<samples>("expected");
    QTest::newRow("two samples at position 3")
        << 5 << QList<samples>{{1, 2, 3}, {10, 20}} << samples{1, 2, 3, 10, 20};
    // Six samples meet five places, so the oldest one, 1, is lost.
    QTest::newRow("wrap") << 5 << QList<samples>{{1, 2, 3}, {4, 5, 6}} << samples{2, 3, 4, 5, 6};
    QTest::newRow("block longer than ring")
        << 5 << QList<samples>{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}} << samples{8, 9, 10, 11, 12};
    // The first block moves the write position to 2, so the long block starts off the beginning of
    // the ring; the result must still be its last five samples in order.
    QTest::newRow("longer block after offset")
        << 5 << QList<samples>{{1, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}} << samples{8, 9, 10, 11, 12};
    QTest::newRow("exact fill") << 3 << QList<samples>{{1, 2, 3}} << samples{1, 2, 3};
    QTest::newRow("unwritten slots read 0") << 4 << QList<samples>{{7}} << samples{0, 0, 0, 7};
    // Publishing nothing must neither move the ring nor clear it.
    QTest::newRow("empty block") << 3 << QList<samples>{{1}, {}} << samples{0, 0, 1};
    QTest::newRow("many small blocks") << 3 << QList<samples>{{1}, {2}, {3}, {4}, {5}} << samples{3, 4, 5};
}

void tst_analog_data::history_ring()
{
    QFETCH(int, ring);
    QFETCH(QList<samples>, blocks);
    QFETCH(samples, expected);
    device d;
    d.set_rate(ring);
    auto* in = new analog_data(&d, false);
    in->set_history(1.0);
    for (const samples& b : blocks)
        publish(in, b);
    QCOMPARE(history_of(in), expected);
    // Five samples at rate 5 read back as the 1 second that was asked for.
    QCOMPARE(in->history(), 1.0);
}

void tst_analog_data::set_history_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("seconds");
    // An accepted size is rate times seconds, rounded to the nearest whole sample.
    QTest::addColumn<int>("size"); // -1: unchanged
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0.4 rounds to 0") << 2.0 << 0.2 << 0;
    QTest::newRow("0.6 rounds to 1") << 3.0 << 0.2 << 1;
    // 10 * 0.25 = 2.5 becomes 3.
    QTest::newRow("half rounds up") << 10.0 << 0.25 << 3;
    QTest::newRow("zero seconds") << 10.0 << 0.0 << 0;
    // The rate is the largest int, but the product is only about 2.15, so the request passes and
    // gives 2 samples.
    QTest::newRow("largest ring") << 2147483647.0 << 1e-9 << 2;
    QTest::newRow("negative seconds") << 10.0 << -1.0 << -1;
    QTest::newRow("NaN seconds") << 10.0 << nan << -1;
    QTest::newRow("infinite seconds") << 10.0 << inf << -1;
    QTest::newRow("rate 0") << 0.0 << 1.0 << -1;
    QTest::newRow("negative rate") << -5.0 << 1.0 << -1;
    QTest::newRow("NaN rate") << nan << 1.0 << -1;
    // 1e9 * 10 = 1e10 samples, more than the 2147483647 an int can hold.
    QTest::newRow("beyond int range") << 1e9 << 10.0 << -1;
}

void tst_analog_data::set_history()
{
    QFETCH(double, rate);
    QFETCH(double, seconds);
    QFETCH(int, size);
    device d;
    // First an ordinary ring of 4 samples is filled to {0, 0, 1, 2}. The refused rows expect
    // exactly this content at the end, so neither the later rate change nor the refused call may
    // touch it.
    d.set_rate(4);
    auto* in = new analog_data(&d, false);
    in->set_history(1.0);
    publish(in, {1, 2});
    d.set_rate(rate);

    // Created after the first set_history(), so it counts only the call under test.
    QSignalSpy changed(in, &analog_data::history_changed);
    in->set_history(seconds);
    const samples h = history_of(in);
    if (size < 0) {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(h, (samples{0, 0, 1, 2}));
    } else {
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.size(), size);
        // An accepted request starts a new ring of zeros; the samples 1 and 2 do not move over.
        // history() reports the rounded length: 0.25 s asked at rate 10 gives 3 samples, hence 0.3
        // s.
        QCOMPARE(h, samples(size, 0.0));
        QCOMPARE(in->history(), size / rate);
    }
}

void tst_analog_data::publishing_order_and_scaling()
{
    QStringList log;
    device d;
    d.set_rate(1000);
    auto* in = new analog_data(&d, false);
    in->set_name("in");
    in->set_scale(2);
    in->set_history(0.005); // 5 samples
    // A plain channel has no log of its own, so the test connects this one by hand. The channel
    // named plain is not connected and must not be looked for in the expected list.
    connect(in, &analog_data::data_changed, this, [&] { log << "in data_changed"; });

    auto* derived = new logging_channel(in, "derived", &log);
    auto* deeper = new logging_channel(derived, "deeper", &log);
    deeper->set_scale(10);
    auto* hidden = new logging_channel(in, "hidden", &log, true);
    // A plain channel under a source copies its block; its own scale must not
    // touch the source's samples.
    auto* plain = new analog_data(in, false);
    plain->set_scale(3);
    // 3 samples at rate 1000, just the length of the block.
    plain->set_history(0.003);

    publish(in, {1, 2, 3});

    // A channel announces its data after the channels derived from it: deeper before derived, and
    // both derived and hidden before in. Siblings follow in the order they were created. A
    // listener on in can thus rely on the whole tree below being up to date.
    QCOMPARE(log, QStringList({"deeper data_changed", "derived data_changed", "hidden data_changed",
                               "in data_changed"}));
    // Still {2, 4, 6} after plain applied its factor 3 to its own copy. The scales multiply down
    // the chain: the first sample is 1 * 2 = 2 here, 2 * 10 = 20 in deeper and 2 * 3 = 6 in plain.
    QCOMPARE(block_of(in), (samples{2, 4, 6}));
    QCOMPARE(history_of(in), (samples{0, 0, 2, 4, 6}));
    QCOMPARE(block_of(derived), (samples{2, 4, 6}));
    QCOMPARE(block_of(deeper), (samples{20, 40, 60}));
    QCOMPARE(block_of(hidden), (samples{2, 4, 6}));
    QCOMPARE(block_of(plain), (samples{6, 12, 18}));
    QCOMPARE(history_of(plain), (samples{6, 12, 18}));
}

void tst_analog_data::publishing_does_not_allocate()
{
    device d;
    d.set_rate(1000);
    auto* in = new analog_data(&d, false);
    in->set_scale(0.5);
    in->set_history(1.0);
    QStringList log;
    auto* derived = new logging_channel(in, "derived", &log);
    new analog_data(derived, true);
    auto* captured = new analog_data(&d, false);
    // 0.5 s at rate 1000 is 500 samples, fewer than one block of 512. The first feed() fills the
    // capture, so the counted rounds also cover publishing to a channel whose capture is already
    // full.
    QVERIFY(analog_data::start_history_capture_group({captured}, 0.5));
    int seen = 0;
    connect(in, &analog_data::data_changed, this, [&] { ++seen; });

    std::vector<double> block(512, 1.0);
    auto feed = [&] {
        in->assign(block.begin(), block.end());
        in->set_data(in->begin(), in->end());
        captured->assign(block.begin(), block.end());
        captured->set_data(captured->begin(), captured->end());
    };
    feed(); // first block sizes the vectors
    long allocations = 0;
    {
        const test::allocation_scope scope;
        // Four blocks are 2048 samples, so the ring of 1000 behind in wraps while the counter
        // runs.
        for (int i = 0; i < 4; ++i)
            feed();
        // Read into a variable inside the scope and compared outside it, so that nothing the check
        // itself allocates is counted.
        allocations = scope.count();
    }
    QCOMPARE(allocations, 0L);
    // One sizing round and four counted ones.
    QCOMPARE(seen, 5);
}

void tst_analog_data::rate_follows_top_of_chain()
{
    QStringList log;
    analog_data top(500.0);
    top.set_name("top");
    auto* a = new logging_channel(&top, "a", &log);
    auto* b = new logging_channel(a, "b", &log);
    QCOMPARE(b->get_rate(), 500.0);

    // A difference of 1e-10 counts as no change, so nothing is passed down the chain.
    top.set_rate(500 + 1e-10);
    QVERIFY(log.isEmpty());
    top.set_rate(800);
    // The new rate travels from source to derived channel, the other way round from the
    // data_changed signals.
    QCOMPARE(log, QStringList({"a set_rate", "b set_rate"}));
    QCOMPARE(top.get_rate(), 800.0);
    QCOMPARE(b->get_rate(), 800.0);
    QCOMPARE(top.property("rate").toDouble(), 800.0);

    // The cast selects the constructor that takes a source channel. With no source to ask, the
    // rate falls back to 100000.
    analog_data orphan(static_cast<analog_data*>(nullptr), false);
    QCOMPARE(orphan.get_rate(), 100000.0);

    // Inside a device tree the device's rate wins, whatever was taken at creation.
    device d;
    d.set_rate(2000);
    auto* in = new analog_data(&d, false);
    // Set before derived exists, because the check below is that a new channel takes over the unit
    // of its source.
    in->set_unit("m/s^2");
    auto* derived = new analog_data(in, false);
    QCOMPARE(derived->unit(), QString("m/s^2"));
    QCOMPARE(derived->get_rate(), 2000.0);
    d.set_rate(4000);
    QCOMPARE(derived->get_rate(), 4000.0);
    // The root is the topmost channel of the chain, not the device above it.
    QCOMPARE(derived->analog_data_root(), in);
}

void tst_analog_data::device_rate_change_purges_and_announces_bottom_up()
{
    QStringList log;
    device d;
    d.set_rate(100);
    auto* input = new analog_data(&d, false);
    input->set_name("input");
    d.add_ai(input);
    connect(input, &analog_data::rate_changed, this, [&] { log << "input rate_changed"; });
    auto* derived = new logging_channel(input, "derived", &log);
    new logging_channel(derived, "deeper", &log);
    new logging_channel(input, "hidden", &log, true);
    connect(&d, &device::rate_changed, this, [&] { log << "device rate_changed"; });
    connect(&d, &device::dev_rate_changed, this, [&] { log << "device dev_rate_changed"; });

    publish(input, {1, 2, 3, 4});
    // Drops the data_changed lines that publish() caused, so that only the rate change is
    // compared.
    log.clear();
    d.set_rate(200);
    // Deepest channel first, each with rate_changed before ad_rate_changed, and the device last,
    // when all channels have announced. No "set_rate" line is expected: a device's rate change
    // does not run through the channels' set_rate().
    QCOMPARE(log, QStringList({"deeper rate_changed", "deeper ad_rate_changed", "derived rate_changed",
                               "derived ad_rate_changed", "hidden rate_changed", "hidden ad_rate_changed",
                               "input rate_changed", "device rate_changed", "device dev_rate_changed"}));
    for (analog_data* c : d.findChildren<analog_data*>())
        QCOMPARE(block_of(c), samples{0.0});

    // unused
    log.clear();
    // Setting the rate it already has must be silent.
    d.set_rate(200);
    QVERIFY(log.isEmpty());
}

void tst_analog_data::reference_follows_source()
{
    device d;
    auto* in = new input_channel(&d, false);
    auto* derived = new analog_data(in, false);
    auto* deeper = new analog_data(derived, true);
    // Two levels down and hidden, yet it reads the value of the input at the top.
    QCOMPARE(deeper->reference(), 1e-6);
    QSignalSpy followed(deeper, &analog_data::reference_changed);
    in->set_reference(2e-5);
    // One change at the input arrives exactly once, having passed through derived.
    QCOMPARE(followed.count(), 1);
    QCOMPARE(deeper->property("reference").toDouble(), 2e-5);
    // A channel without a source has no one to ask and returns 0.
    QCOMPARE(analog_data(3.0).reference(), 0.0);
}

void tst_analog_data::setters_act_on_real_change()
{
    analog_data c(10.0);
    QSignalSpy scale(&c, &analog_data::scale_changed);
    QSignalSpy color(&c, &analog_data::color_changed);
    QSignalSpy unit(&c, &analog_data::unit_changed);

    // These three calls ask for what is already there: a scale within 1e-10, the same colour, and
    // the empty unit of a new channel.
    c.set_scale(1 + 1e-10);
    c.set_color(c.color());
    c.set_unit(QString());
    QCOMPARE(scale.count() + color.count() + unit.count(), 0);
    // QCOMPARE allows doubles a relative difference of about 1e-12, so it would notice if the
    // scale had silently become 1 + 1e-10.
    QCOMPARE(c.scale(), 1.0);

    c.set_scale(1 + 1e-8);
    // Flipping the lowest bit gives a different colour whatever the channel started with.
    c.set_color(c.color() ^ 1);
    c.set_unit("V");
    // The repeat must not count, which is why one unit signal is expected below.
    c.set_unit("V");
    QCOMPARE(scale.count(), 1);
    QCOMPARE(color.count(), 1);
    QCOMPARE(unit.count(), 1);
    QCOMPARE(c.property("unit").toString(), QString("V"));
}

void tst_analog_data::sample_accessors()
{
    analog_data c(10.0);
    // A new channel has no samples at all, and the accessors answer 0 instead of reading an empty
    // vector. This differs from the state after purge(), which leaves one sample of 0.
    QCOMPARE(c.count(), size_t(0));
    QCOMPARE(c.back_value(), 0.0);
    QCOMPARE(c.front_value(), 0.0);
    QCOMPARE(c.value_at(0), 0.0);
    publish(&c, {4, 5, 6});
    QCOMPARE(c.count(), size_t(3));
    QCOMPARE(c.property("size").value<size_t>(), size_t(3));
    QCOMPARE(c.front_value(), 4.0);
    QCOMPARE(c.property("back_value").toDouble(), 6.0);
    QCOMPARE(c.value_at(1), 5.0);
    // One past the last index also answers 0.
    QCOMPARE(c.value_at(c.count()), 0.0);
    // Starts with one element to show that get_data() writes through the iterator and leaves alone
    // what the target already holds.
    std::vector<double> out{1};
    c.get_data(std::back_inserter(out));
    QCOMPARE(samples(out.begin(), out.end()), (samples{1, 4, 5, 6}));
    c.purge();
    QCOMPARE(block_of(&c), samples{0.0});
}

void tst_analog_data::descriptor()
{
    analog_data::units = QStringList({"V", "g"});
    analog_data c(10.0);
    c.set_name("ch");
    c.set_scale(2.5);
    c.set_unit("g");
    const QJsonObject s = c.settings();
    // The settings object keeps its items after the shared list is emptied. Clearing comes before
    // the checks because a failed QCOMPARE returns from the slot, and the list would stay filled
    // for later tests.
    analog_data::units.clear();

    // QJsonObject keeps its keys sorted, so the number prefixes fix the order of the entries.
    QCOMPARE(s.keys(), QStringList({"00_name", "10_color", "11_scale", "12_unit"}));
    const QJsonObject color = s.value("10_color").toObject();
    QCOMPARE(color.value("type").toString(), QString("color"));
    QCOMPARE(color.value("value").toInt(), c.color());
    QCOMPARE(color.value("label").toString(), QString("Color"));
    const QJsonObject scale = s.value("11_scale").toObject();
    QCOMPARE(scale.value("type").toString(), QString("double"));
    QCOMPARE(scale.value("value").toDouble(), 2.5);
    QCOMPARE(scale.value("min").toDouble(), 1e-06);
    QCOMPARE(scale.value("max").toDouble(), 1000000.0);
    QCOMPARE(scale.value("prec").toInt(), 6);
    QCOMPARE(scale.value("label").toString(), QString("Scale"));
    const QJsonObject unit = s.value("12_unit").toObject();
    QCOMPARE(unit.value("type").toString(), QString("combobox"));
    QCOMPARE(unit.value("value").toString(), QString("g"));
    QCOMPARE(unit.value("editable").toBool(), true);
    QCOMPARE(unit.value("label").toString(), QString("Unit"));
    QCOMPARE(unit.value("items").toArray(), QJsonArray({"V", "g"}));
}

void tst_analog_data::set_parameter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");
    // How often parameter_changed is expected; of these rows only the name gives a signal. An
    // invalid QVariant in the column before means that the property must stay as it was.
    QTest::addColumn<int>("notified");
    QTest::newRow("color") << "color" << QVariant(255) << true << "color" << QVariant(255) << 0;
    // The prefixed keys of settings() are not parameter names: set_parameter() wants "color", not
    // "10_color".
    QTest::newRow("prefixed color") << "10_color" << QVariant(255) << false << "color" << QVariant() << 0;
    QTest::newRow("scale as text") << "scale" << QVariant("2.5") << true << "scale" << QVariant(2.5) << 0;
    QTest::newRow("unit") << "unit" << QVariant("mm/s") << true << "unit" << QVariant("mm/s") << 0;
    QTest::newRow("name") << "name" << QVariant("N") << true << "name" << QVariant("N") << 1;
    QTest::newRow("case matters") << "Scale" << QVariant(3) << false << "scale" << QVariant() << 0;
    // The rate can be read as a property but not set this way.
    QTest::newRow("unknown") << "rate" << QVariant(3) << false << "rate" << QVariant() << 0;
}

void tst_analog_data::set_parameter()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, applied);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);
    QFETCH(int, notified);
    analog_data c(10.0);
    // A fixed colour other than the 255 in the rows, so that an applied value shows as a change.
    c.set_color(0x123456);
    const QVariant before = c.property(property.toLatin1());
    QSignalSpy changed(&c, &data_model_node::parameter_changed);
    QCOMPARE(c.set_parameter(name, value), applied);
    const QVariant after = c.property(property.toLatin1());
    // Compared as text, so the type inside the two variants does not matter.
    if (expected.isValid())
        QCOMPARE(after.toString(), expected.toString());
    else
        QCOMPARE(after, before);
    QCOMPARE(changed.count(), notified);
}

void tst_analog_data::xml_round_trip()
{
    device d;
    auto* in = new analog_data(&d, false);
    in->set_name("in");
    in->set_color(0xff8000);
    in->set_unit("м/с²");
    in->set_scale(0.1);
    auto* derived = new analog_data(in, false);
    derived->set_name("derived");
    // A third has no short decimal form. Written with six digits it would be off by about 3e-7,
    // far more than QCOMPARE lets pass.
    derived->set_scale(1.0 / 3.0);

    QDomDocument doc;
    QDomElement root = doc.createElement("device");
    doc.appendChild(root);
    d.save(root);

    QDomDocument parsed;
    const QDomElement e = test::reparse(doc, parsed);
    const QDomElement saved_in = e.firstChildElement("child");
    QCOMPARE(saved_in.attribute("node"), QString("kvr::analog_data"));
    QCOMPARE(saved_in.attribute("name"), QString("in"));
    // The colour is stored as a decimal number, here 16744448.
    QCOMPARE(saved_in.attribute("color"), QString::number(0xff8000));
    QCOMPARE(saved_in.attribute("unit"), QString("м/с²"));
    QCOMPARE(saved_in.attribute("scale").toDouble(), 0.1);
    QCOMPARE(saved_in.firstChildElement("child").attribute("scale").toDouble(), 1.0 / 3.0);

    device copy;
    // The copy gets channels of the same shape, without names, before loading; load() fills these
    // existing objects.
    auto* in2 = new analog_data(&copy, false);
    auto* derived2 = new analog_data(in2, false);
    copy.load(e);
    QCOMPARE(in2->name(), QString("in"));
    QCOMPARE(in2->color(), 0xff8000);
    QCOMPARE(in2->unit(), QString("м/с²"));
    QCOMPARE(in2->scale(), 0.1);
    QCOMPARE(derived2->name(), QString("derived"));
    QCOMPARE(derived2->scale(), 1.0 / 3.0);

    // A free-standing element carries only the channel's own attributes.
    QDomElement lone = doc.createElement("lone");
    in->save(lone);
    QVERIFY(!lone.hasAttribute("node"));
    QVERIFY(!lone.hasAttribute("name"));
    QVERIFY(lone.firstChildElement().isNull());
    QCOMPARE(lone.attribute("scale").toDouble(), 0.1);

    QJsonObject state;
    derived->get_state(state);
    QCOMPARE(state.keys(), QStringList({"color", "name", "node", "scale", "unit"}));
    QCOMPARE(state.value("node").toString(), QString("kvr::analog_data"));
    QCOMPARE(state.value("scale").toDouble(), 1.0 / 3.0);
}

void tst_analog_data::xml_load_defaults_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("color"); // -1: the colour before loading
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("scale");
    QTest::newRow("nothing") << "<c/>" << -1 << "" << 1.0;
    QTest::newRow("all") << R"(<c color="255" unit="V" scale="2e-3"/>)" << 255 << "V" << 2e-3;
    // Text that is no number loads as 0. That differs from a missing attribute, which gives scale
    // 1 and leaves the colour alone.
    QTest::newRow("not numbers") << R"(<c color="red" scale="big"/>)" << 0 << "" << 0.0;
}

void tst_analog_data::xml_load_defaults()
{
    QFETCH(QString, xml);
    QFETCH(int, color);
    QFETCH(QString, unit);
    QFETCH(double, scale);
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    analog_data c(10.0);
    // Values unlike the defaults, so a load that skipped missing attributes would be noticed:
    // "<c/>" must bring the unit back to empty and the scale to 1.
    c.set_unit("old");
    c.set_scale(7);
    const int before = c.color();
    c.load(doc.documentElement());
    QCOMPARE(c.color(), color < 0 ? before : color);
    QCOMPARE(c.unit(), unit);
    QCOMPARE(c.scale(), scale);
}

void tst_analog_data::identity_and_block_cast()
{
    quint64 first_id = 0;
    {
        analog_data a(1.0);
        analog_data b(1.0);
        first_id = a.ptr();
        // Never an address nor a small count another object might show.
        QVERIFY(a.ptr() >= (quint64(1) << 48));
        QVERIFY(b.ptr() > a.ptr());
        // Below 2^53 a double holds every whole number exactly, so an id survives being stored as
        // one.
        QVERIFY(b.ptr() < (quint64(1) << 53));
        QCOMPARE(a.property("ptr").value<quint64>(), a.ptr());
        QCOMPARE(analog_data::from_ptr(a.ptr()), &a);
        QCOMPARE(analog_data::from_ptr(b.ptr()), &b);
        QCOMPARE(analog_data::from_ptr(0), nullptr);
        QVERIFY(a.ptr() != quint64(quintptr(&a)));

        QObject* o = &b;
        auto* as_vector = static_cast<std::vector<double>*>(&b);
        // The vector is a base of its own and may lie at another address than the QObject.
        // qt_metacast() returns an untyped pointer, so it has to be adjusted already, or the
        // caller would read samples from the wrong place.
        QCOMPARE(o->qt_metacast("std::vector<qreal>"), static_cast<void*>(as_vector));
        QCOMPARE(qobject_cast<kvr::sample_block*>(o), as_vector);
        QCOMPARE(o->qt_metacast("kvr::analog_data"), static_cast<void*>(&b));
        QCOMPARE(qobject_cast<analog_data*>(o), &b);

        QStringList log;
        logging_channel derived(&a, "d", &log);
        // The block cast must also work from a subclass with a meta-object of its own.
        QCOMPARE(static_cast<QObject*>(&derived)->qt_metacast("std::vector<qreal>"),
                 static_cast<void*>(static_cast<std::vector<double>*>(&derived)));
    }
    // The channel went with the inner scope. Its id must now find nothing, so from_ptr() has to be
    // a lookup and not a cast.
    QCOMPARE(analog_data::from_ptr(first_id), nullptr);
}

void tst_analog_data::hsv_to_rgb_data()
{
    QTest::addColumn<float>("h");
    QTest::addColumn<float>("s");
    QTest::addColumn<float>("v");
    QTest::addColumn<int>("rgb");
    QTest::newRow("red") << 0.f << 1.f << 1.f << 0xff0000;
    QTest::newRow("yellow") << 60.f << 1.f << 1.f << 0xffff00;
    QTest::newRow("green") << 120.f << 1.f << 1.f << 0x00ff00;
    QTest::newRow("cyan") << 180.f << 1.f << 1.f << 0x00ffff;
    QTest::newRow("blue") << 240.f << 1.f << 1.f << 0x0000ff;
    QTest::newRow("magenta") << 300.f << 1.f << 1.f << 0xff00ff;
    QTest::newRow("360 is red") << 360.f << 1.f << 1.f << 0xff0000;
    // Angles outside the circle wrap: -60 + 360 = 300, and in the next row 780 - 720 = 60.
    QTest::newRow("-60 is magenta") << -60.f << 1.f << 1.f << 0xff00ff;
    QTest::newRow("780 is yellow") << 780.f << 1.f << 1.f << 0xffff00;
    // Green is half of 255, 127.5, which is cut to 127 = 0x7f and not rounded to 128.
    QTest::newRow("orange, truncated") << 30.f << 1.f << 1.f << 0xff7f00;
    QTest::newRow("grey") << 200.f << 0.f << 0.5f << 0x7f7f7f;
}

void tst_analog_data::hsv_to_rgb()
{
    QFETCH(float, h);
    QFETCH(float, s);
    QFETCH(float, v);
    QFETCH(int, rgb);
    // A component left unwritten would stay -1 and make the combined value negative, which matches
    // no row.
    int r = -1, g = -1, b = -1;
    analog_data::hsv_to_rgb(h, s, v, r, g, b);
    QCOMPARE((r << 16) | (g << 8) | b, rgb);
}

void tst_analog_data::colours_step_by_69_degrees()
{
    analog_data::h = 10.0f;
    analog_data a(1.0);
    analog_data b(1.0);
    analog_data::h = 350.0f;
    analog_data c(1.0);
    analog_data d(1.0);
    // Expected colours come from hsv_to_rgb() itself, so this test checks only the steps between
    // channels; the conversion has its own test.
    const auto colour = [](float h) {
        int r = 0, g = 0, b = 0;
        analog_data::hsv_to_rgb(h, 1, 1, r, g, b);
        return (r << 16) + (g << 8) + b;
    };
    QCOMPARE(a.color(), colour(10));
    // 10 + 69 = 79.
    QCOMPARE(b.color(), colour(79));
    QCOMPARE(c.color(), colour(350));
    QCOMPARE(d.color(), colour(59)); // 419 wrapped
}

void tst_analog_data::group_capture()
{
    device d;
    d.set_rate(10);
    auto* a = new analog_data(&d, false);
    auto* b = new analog_data(&d, false);
    auto* derived = new analog_data(a, false);
    a->set_scale(2);
    a->set_history(1.0);
    // Leaves older samples in the ring, which the start of the capture has to discard.
    publish(a, {9, 9});

    QSignalSpy changed_a(a, &analog_data::history_changed);
    QSignalSpy changed_derived(derived, &analog_data::history_changed);
    // a is listed twice and derived next to its own source; each must still be started and
    // announced once.
    QVERIFY(analog_data::start_history_capture_group({a, derived, a, b}, 0.45)); // 4.5 -> 5
    QCOMPARE(changed_a.count(), 1);
    QCOMPARE(changed_derived.count(), 1);
    QVERIFY(!a->history_capture_ready());
    // A capture begins empty and grows with the data, unlike a ring, which begins full of zeros.
    QCOMPARE(history_of(a), samples());

    const auto feed = [&](const samples& s) {
        // Held over both calls, so whoever takes the device lock finds a and b at the same sample.
        kvr::analog_data::device_lock lock(a);
        publish(a, s);
        publish(b, s);
    };
    feed({1, 2, 3});
    QCOMPARE(history_of(a), (samples{2, 4, 6}));
    // derived was not published to directly; it captures the scaled block that a passes on.
    QCOMPARE(history_of(derived), (samples{2, 4, 6}));
    QVERIFY(!b->history_capture_ready());
    // Only two places are left, so 4 and 5 go in and 6 is dropped. The 7 that follows finds the
    // capture full.
    feed({4, 5, 6});
    feed({7});
    QVERIFY(a->history_capture_ready());
    QVERIFY(derived->history_capture_ready());
    QVERIFY(b->history_capture_ready());
    QCOMPARE(history_of(a), (samples{2, 4, 6, 8, 10}));
    QCOMPARE(history_of(b), (samples{1, 2, 3, 4, 5}));
    // Five samples at rate 10, not the 0.45 s asked for.
    QCOMPARE(a->history(), 0.5);

    // Back to a ring.
    a->set_history(0.2);
    // A ring of 0.2 * 10 = 2 samples ends the capture. The block {1, 2, 3} is scaled to {2, 4, 6},
    // of which the last two remain.
    QVERIFY(!a->history_capture_ready());
    publish(a, {1, 2, 3});
    QCOMPARE(history_of(a), (samples{4, 6}));
}

void tst_analog_data::group_capture_refusals_data()
{
    QTest::addColumn<QString>("case_name");
    // Each text is both the row's name and the key the test branches on, so the two lists have to
    // agree letter by letter.
    for (const char* c : {"empty list", "first null", "later null", "seconds 0", "negative seconds",
                          "NaN seconds", "infinite seconds", "other device", "free-standing", "rates differ",
                          "shorter than a sample", "device rate 0", "more than int range"})
        QTest::newRow(c) << QString(c);
}

void tst_analog_data::group_capture_refusals()
{
    QFETCH(QString, case_name);
    device d;
    d.set_rate(10);
    device other;
    other.set_rate(10);
    auto* a = new analog_data(&d, false);
    auto* b = new analog_data(&d, false);
    auto* foreign = new analog_data(&other, false);
    analog_data lone(10.0);
    // Reparented behind the tree's back: its root is the device, its rate its own.
    auto* odd = new analog_data(20.0);
    odd->setParent(&d);
    // All channels get a filled ring first, so that a refused call has something it could damage.
    for (analog_data* c : {a, b, foreign, &lone, odd}) {
        c->set_history(0.3);
        publish(c, {1, 2, 3});
    }

    QList<analog_data*> channels{a, b};
    double seconds = 1.0;
    // Each case spoils one thing about a request for a and b over 1 s. At rate 10, 0.04 s is 0.4
    // samples and rounds to none, while 3e8 s would be 3e9 samples, beyond the range of int.
    if (case_name == "empty list")
        channels.clear();
    else if (case_name == "first null")
        channels.prepend(nullptr);
    else if (case_name == "later null")
        channels.append(nullptr);
    else if (case_name == "seconds 0")
        seconds = 0;
    else if (case_name == "negative seconds")
        seconds = -1;
    else if (case_name == "NaN seconds")
        seconds = std::numeric_limits<double>::quiet_NaN();
    else if (case_name == "infinite seconds")
        seconds = std::numeric_limits<double>::infinity();
    else if (case_name == "other device")
        channels.append(foreign);
    else if (case_name == "free-standing")
        channels = {&lone};
    else if (case_name == "rates differ")
        channels.append(odd);
    else if (case_name == "shorter than a sample")
        seconds = 0.04;
    else if (case_name == "device rate 0")
        d.set_rate(0);
    else if (case_name == "more than int range")
        seconds = 3e8;

    QSignalSpy changed(a, &analog_data::history_changed);
    // Taken as a snapshot because odd has a rate of its own, so its 0.3 s need not be three
    // samples.
    const samples odd_before = history_of(odd);
    // In several cases a and b are valid and stand ahead of the bad entry, yet keep their rings.
    // The whole list must therefore be checked before the first channel is changed.
    QVERIFY(!analog_data::start_history_capture_group(channels, seconds));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(history_of(a), (samples{1, 2, 3}));
    QCOMPARE(history_of(b), (samples{1, 2, 3}));
    QCOMPARE(history_of(odd), odd_before);
    QVERIFY(!a->history_capture_ready());
}

void tst_analog_data::device_lock_blocks_other_threads()
{
    device d;
    auto* in = new analog_data(&d, false);
    {
        kvr::analog_data::device_lock lock(in, "reading");
        // Declared after the lock and so destroyed before it. Its destructor waits for the other
        // thread, which is why the lock has to be given up by hand before the block ends.
        test::lock_probe probe(&d);
        QVERIFY(!probe.acquired_within(100));
        // Recursive: the holder may lock again.
        in->lock_device("again");
        in->unlock_device("again");
        // The inner unlock undoes only the inner lock; the outer one still keeps the other thread
        // out.
        QVERIFY(!probe.acquired_within(20));
        lock.unlock();
        QVERIFY(probe.acquired_within(10000));
    }
    // A channel without a device locks nothing.
    analog_data lone(1.0);
    kvr::analog_data::device_lock none(&lone);
    test::lock_probe probe(&d);
    // The lock on the lone channel is still open here, and the device's lock can be had all the
    // same.
    QVERIFY(probe.acquired_within(10000));
}

void tst_analog_data::history_reads_are_whole_blocks()
{
    // A data thread publishes constant blocks under the device lock while this
    // thread reads the history: every read shows whole blocks. The reads start
    // once a block is in, and the thread goes on until many of them have met a
    // block published since the read before, so that the two overlap however
    // the threads are scheduled.
    constexpr int block = 64;
    constexpr int min_reads = 2000;
    constexpr int min_fresh = 200;
    device d;
    // 640 samples per second, so 0.2 s is 128 samples, two blocks of 64.
    d.set_rate(block * 10);
    auto* in = new analog_data(&d, false);
    in->set_history(0.2); // two blocks
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread data_thread([&] {
        for (int k = 1; !stop.load(); ++k) {
            d.lock_ai("pop_data");
            // Block k consists of the value k alone, so a block that mixes two values was read
            // half written.
            in->assign(block, double(k));
            in->set_data(in->begin(), in->end());
            d.unlock_ai("pop_data");
            // Stored after the block is in, so a reader that sees a number above 0 can count on
            // data in the ring.
            published.store(k);
        }
    });
    // Also when a check below fails: the thread ends before the channel goes.
    auto join = qScopeGuard([&] {
        // A std::thread that is destroyed while still joinable ends the program, so each early
        // return has to pass through here.
        stop = true;
        data_thread.join();
    });
    const QDeadlineTimer deadline(60000);
    while (published.load() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(published.load() > 0);
    int reads = 0;
    int fresh = 0;
    double newest = 0;
    bool whole = true;
    while ((reads < min_reads || fresh < min_fresh) && !deadline.hasExpired()) {
        // No lock is taken on this side: copy_history() itself has to deliver whole blocks.
        const samples h = history_of(in);
        // i - i % block is the first index of the block that holds i; for i = 70 it is 64. Zeros
        // not yet overwritten form a whole block too.
        for (int i = 0; i < h.size(); ++i)
            whole = whole && h.at(i) == h.at(i - i % block);
        // Each block has a new value, so a changed last sample means that the thread published
        // since the previous read.
        if (!h.isEmpty() && h.last() != newest) {
            newest = h.last();
            ++fresh;
        }
        ++reads;
    }
    // From here the thread is joined by hand. The guard must be off, since joining a second time
    // would throw.
    join.dismiss();
    stop = true;
    data_thread.join();
    QVERIFY2(fresh >= min_fresh, qPrintable(QStringLiteral("%1 reads met a new block").arg(fresh)));
    QVERIFY(whole);
    // Read after the join, because the thread may finish one more block after stop is set. The
    // newest sample must then match this number.
    const double last = published.load();
    QCOMPARE(in->back_value(), last);
    QCOMPARE(history_of(in).last(), last);
}

// Runs with a QCoreApplication, without a display. The moc output is included after it because the
// Q_OBJECT classes are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_analog_data)
#include "tst_analog_data.moc"
