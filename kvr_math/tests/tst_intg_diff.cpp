/*
 * Checks the channels intg and diff by feeding them sample blocks and comparing the output with
 * worked sequences, closed formulas or a second channel. A test creates an analog_data source with
 * a rate and attaches a channel; publish() then puts a block into the source, and the channel's
 * new samples can be read as soon as it returns. run() repeats this over a long input and joins
 * the pieces, which exposes state that is lost or counted twice at a block border. The tests share
 * no objects, so they do not depend on their order.
 */
#include "kvr_math/diff.h"
#include "kvr_math/intg.h"

#include "allocation_counter.h"

#include <QDomDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using kvr::math::diff;
using kvr::math::intg;

namespace {

void publish(kvr::analog_data& source, const std::vector<double>& block)
{
    // The samples are copied into the source first, and set_data() gets a range inside the source,
    // so callers may pass a temporary block.
    source.assign(block.begin(), block.end());
    source.set_data(source.begin(), source.end());
}

std::vector<double> block_of(const kvr::analog_data& channel)
{
    // A copy, because the next publish() replaces the channel's samples.
    return std::vector<double>(channel.begin(), channel.end());
}

// Publishes input in blocks of the given sizes (cycled) and collects the
// channel's output.
std::vector<double> run(kvr::analog_data& source, const kvr::analog_data& channel,
                        const std::vector<double>& input, const QList<int>& sizes)
{
    // sizes must not be empty, since its length is the divisor of the modulo below, and needs at
    // least one positive entry: a 0 publishes an empty block and leaves pos where it is.
    std::vector<double> out;
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < input.size(); ++k) {
        // The last block is cut to what is left. Five samples with sizes {1, 4} go out as 1 and 4;
        // 20000 samples with {512} go out as 39 full blocks and one of 32.
        const std::size_t n =
            std::min(std::size_t(sizes[qsizetype(k % std::size_t(sizes.size()))]), input.size() - pos);
        publish(source, std::vector<double>(input.begin() + std::ptrdiff_t(pos),
                                            input.begin() + std::ptrdiff_t(pos + n)));
        // Must happen before the next round, which overwrites the channel's block.
        out.insert(out.end(), channel.begin(), channel.end());
        pos += n;
    }
    return out;
}

// Returns the base type so that one test body can serve both kinds; the stage count is then
// reached through the property "taps". Callers declare the source before the channel, so the
// channel is destroyed first.
std::unique_ptr<kvr::analog_data> make(bool integrate, kvr::analog_data* source)
{
    if (integrate)
        return std::unique_ptr<kvr::analog_data>(new intg(source, true));
    return std::unique_ptr<kvr::analog_data>(new diff(source, true));
}

} // namespace

// QtTest runs the private slots one by one; a slot with a partner ending in _data runs once for
// each row that partner adds.
class tst_intg_diff : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void known_sequences_data();
    void known_sequences();
    void sine_integrates_to_cosine();
    void sine_differentiates_to_cosine();
    void taps_ignored_data();
    void taps_ignored();
    void taps_restart_stages();
    void descriptor_and_parameter_data();
    void descriptor_and_parameter();
    void xml_round_trip_data();
    void xml_round_trip();
    void rate_change_keeps_state();
    void unusable_rate_passes_through();
    void blocks_equal_sample_by_sample_data();
    void blocks_equal_sample_by_sample();
    void no_allocation_per_block();
};

void tst_intg_diff::construction()
{
    kvr::analog_data source(1000.0);
    source.set_unit(QStringLiteral("m/s"));
    auto* i = new intg(&source, true);
    auto* d = new diff(&source);
    QCOMPARE(i->name(), QStringLiteral("integrator"));
    QCOMPARE(d->name(), QStringLiteral("differentiator"));
    QCOMPARE(i->taps(), 1);
    QCOMPARE(d->taps(), 1);
    // The unit is taken over from the source as it is: integrating m/s does not turn it into m.
    QCOMPARE(i->unit(), QStringLiteral("m/s"));
    QCOMPARE(d->unit(), QStringLiteral("m/s"));
    QCOMPARE(i->property("taps").toInt(), 1);

    // Without a source: no name and no stage state, so blocks pass unchanged.
    intg lone;
    QVERIFY(lone.name().isEmpty());
    const std::vector<double> in{1, 2, 3};
    // With no source to listen to, the channel is handed its block directly.
    lone.assign(in.begin(), in.end());
    lone.set_data(lone.begin(), lone.end());
    QCOMPARE(block_of(lone), in);
}

void tst_intg_diff::known_sequences_data()
{
    QTest::addColumn<bool>("integrate");
    QTest::addColumn<int>("taps");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<double>>("input");
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<QList<double>>("expected");

    // One stage adds sample / rate to its sum, so ones at 1000 Hz climb by 0.001. The split into 2
    // and 3 samples shows that the sum survives the block border.
    QTest::newRow("integrate constant")
        << true << 1 << 1000.0 << QList<double>{1, 1, 1, 1, 1} << QList<int>{2, 3}
        << QList<double>{0.001, 0.002, 0.003, 0.004, 0.005};
    // The first stage gives 1, 2, 3, 4, 5 and the second sums those to 1, 3, 6, 10, 15.
    QTest::newRow("integrate twice") << true << 2 << 1.0 << QList<double>{1, 1, 1, 1, 1} << QList<int>{1, 4}
                                     << QList<double>{1, 3, 6, 10, 15};
    QTest::newRow("integrate three times")
        << true << 3 << 1.0 << QList<double>{1, 1, 1, 1} << QList<int>{4} << QList<double>{1, 4, 10, 20};
    // Differences of 1 times the rate of 1000. The one-sample block in the middle needs the
    // previous sample from the block before it.
    QTest::newRow("differentiate ramp")
        << false << 1 << 1000.0 << QList<double>{0, 1, 2, 3, 4, 5} << QList<int>{2, 1, 3}
        << QList<double>{0, 1000, 1000, 1000, 1000, 1000};
    // The sample before the first one counts as 0, so the output starts with a jump of (5 - 0) *
    // 1000 = 5000.
    QTest::newRow("differentiate constant") << false << 1 << 1000.0 << QList<double>{5, 5, 5, 5}
                                            << QList<int>{1, 3} << QList<double>{5000, 0, 0, 0};
    // The first stage gives 0, 1, 3, 5, 7, 9 and the second 0, 1, 2, 2, 2, 2.
    QTest::newRow("differentiate square") << false << 2 << 1.0 << QList<double>{0, 1, 4, 9, 16, 25}
                                          << QList<int>{4, 2} << QList<double>{0, 1, 2, 2, 2, 2};
}

void tst_intg_diff::known_sequences()
{
    QFETCH(bool, integrate);
    QFETCH(int, taps);
    QFETCH(double, rate);
    QFETCH(QList<double>, input);
    QFETCH(QList<int>, blocks);
    QFETCH(QList<double>, expected);

    kvr::analog_data source(rate);
    auto channel = make(integrate, &source);
    channel->setProperty("taps", taps);
    const std::vector<double> out = run(source, *channel, {input.begin(), input.end()}, blocks);
    QCOMPARE(out.size(), std::size_t(expected.size()));
    // The tolerance is relative for outputs above 1 and an absolute 1e-9 below that, so expected
    // zeros work too.
    for (std::size_t k = 0; k < out.size(); ++k)
        QVERIFY2(std::abs(out[k] - expected[qsizetype(k)]) < 1e-9 * std::max(1.0, std::abs(out[k])),
                 qPrintable(QStringLiteral("sample %1: %2").arg(k).arg(out[k], 0, 'g', 17)));
}

// The running sum of sin(w t) dt follows (1 - cos(w t)) / w, shifted by half a
// step and with an error of the order (w dt)^2 / 24.
void tst_intg_diff::sine_integrates_to_cosine()
{
    const double rate = 10000;
    const double f = 12.5;
    const double w = 2 * std::numbers::pi * f;
    const double dt = 1 / rate;
    kvr::analog_data source(rate);
    auto* i = new intg(&source, true);
    std::vector<double> in(20000);
    for (std::size_t k = 0; k < in.size(); ++k)
        in[k] = std::sin(w * double(k) * dt);
    const std::vector<double> out = run(source, *i, in, {512});
    // With x = w dt, the largest deviation comes at whole periods: the sum starts from cos(x / 2)
    // instead of 1, which is off by about x^2 / 8, and x^2 / 6 leaves room for that. The 1e-12
    // covers rounding over 20000 additions.
    const double tolerance = (w * dt) * (w * dt) / w / 6 + 1e-12;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // The sum already includes sample k, hence the half step forward.
        const double expected = (1 - std::cos(w * (double(k) + 0.5) * dt)) / w;
        QVERIFY2(std::abs(out[k] - expected) < tolerance, qPrintable(QString::number(k)));
    }
}

// The backward difference of sin(w t) is w cos(w (t - dt/2)) up to the factor
// sin(w dt / 2) / (w dt / 2). Two stages give the second difference, which
// the rate divides once: -w^2 dt sin(w (t - dt)).
void tst_intg_diff::sine_differentiates_to_cosine()
{
    const double rate = 10000;
    const double f = 50;
    const double w = 2 * std::numbers::pi * f;
    const double dt = 1 / rate;
    const double x = w * dt;
    for (int taps : {1, 2}) {
        kvr::analog_data source(rate);
        auto* d = new diff(&source, true);
        d->set_taps(taps);
        std::vector<double> in(4000);
        for (std::size_t k = 0; k < in.size(); ++k)
            in[k] = std::sin(w * double(k) * dt);
        const std::vector<double> out = run(source, *d, in, {100, 333});
        // The first outputs are skipped because they still contain the zero assumed before the
        // input. With two stages, output 1 is sin(x) * rate, while the formula gives 0 there.
        for (std::size_t k = std::size_t(taps); k < out.size(); ++k) {
            const double t = double(k) * dt;
            const double expected =
                taps == 1 ? w * std::cos(w * (t - dt / 2)) : -w * w * dt * std::sin(w * (t - dt));
            // The error must stay below x^2 / 10 of the peak value. One stage is off by about x^2
            // / 24 and two by about x^2 / 12, so a shift by half a sample, an error of about x /
            // 2, would fail.
            const double amplitude = taps == 1 ? w : w * w * dt;
            // The continuous derivative, to within the sampling error.
            QVERIFY2(std::abs(out[k] - expected) < amplitude * x * x / 10,
                     qPrintable(QStringLiteral("taps %1, sample %2").arg(taps).arg(k)));
        }
    }
}

void tst_intg_diff::taps_ignored_data()
{
    QTest::addColumn<bool>("integrate");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("as_parameter");

    // Rows marked false call set_taps() with an int; rows marked true go through set_parameter(),
    // which also has to cope with fractions, text and values no int can hold. 0.9 belongs here
    // because it truncates to 0.
    for (bool integrate : {true, false}) {
        const char* n = integrate ? "intg" : "diff";
        QTest::addRow("%s zero", n) << integrate << QVariant(0) << false;
        QTest::addRow("%s negative", n) << integrate << QVariant(-3) << false;
        QTest::addRow("%s current", n) << integrate << QVariant(3) << false;
        QTest::addRow("%s above 100", n) << integrate << QVariant(101) << false;
        QTest::addRow("%s parameter -3", n) << integrate << QVariant(-3.0) << true;
        QTest::addRow("%s parameter 0.9", n) << integrate << QVariant(0.9) << true;
        QTest::addRow("%s parameter text", n) << integrate << QVariant("many") << true;
        QTest::addRow("%s parameter 1e20", n) << integrate << QVariant(1e20) << true;
        QTest::addRow("%s parameter nan", n) << integrate << QVariant(std::nan("")) << true;
    }
}

void tst_intg_diff::taps_ignored()
{
    QFETCH(bool, integrate);
    QFETCH(QVariant, value);
    QFETCH(bool, as_parameter);

    kvr::analog_data source(1.0);
    auto channel = make(integrate, &source);
    // Set before the spy exists, so this change is not counted.
    channel->setProperty("taps", 3);
    publish(source, {1, 1});
    // The string form of the signal is needed because the pointer has the base type.
    QSignalSpy spy(channel.get(), SIGNAL(taps_changed()));
    // set_parameter() returns true even for a value it ignores: the result says that the name is
    // known, not that the count changed.
    if (as_parameter)
        QVERIFY(channel->set_parameter(QStringLiteral("taps"), value));
    else
        QMetaObject::invokeMethod(channel.get(), "set_taps", Q_ARG(int, value.toInt()));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(channel->property("taps").toInt(), 3);
    // The stages went on undisturbed.
    // (Restarted stages would give 4 and -2.)
    publish(source, {1, 1});
    // Three integrating stages over four ones give 1, 4, 10, 20. Three differences over the same
    // ones give 1, -2, 1, 0.
    QCOMPARE(channel->back(), integrate ? 20.0 : 0.0);
}

void tst_intg_diff::taps_restart_stages()
{
    kvr::analog_data source(1.0);
    auto* i = new intg(&source, true);
    publish(source, {1, 1, 1});
    QCOMPARE(i->back(), 3.0);
    QSignalSpy spy(i, &intg::taps_changed);
    QVERIFY(i->set_parameter(QStringLiteral("taps"), 2.7)); // truncated to 2
    QCOMPARE(spy.count(), 1);
    QCOMPARE(i->taps(), 2);
    publish(source, {1, 1});
    // Both stages begin at zero: the first gives 1, 2 and the second 1, 3. If the old sum of 3 had
    // stayed in the first stage, the block would be 4, 9.
    QCOMPARE(block_of(*i), (std::vector<double>{1, 3}));
}

void tst_intg_diff::descriptor_and_parameter_data()
{
    QTest::addColumn<bool>("integrate");
    QTest::newRow("intg") << true;
    QTest::newRow("diff") << false;
}

void tst_intg_diff::descriptor_and_parameter()
{
    QFETCH(bool, integrate);

    kvr::analog_data source(1000.0);
    auto channel = make(integrate, &source);
    channel->setProperty("taps", 4);
    // Keys carry a numeric prefix, as in "20_taps"; parameter_name() turns such a key into the
    // name set_parameter() expects.
    const QJsonObject s = channel->settings();
    const QJsonObject taps = s.value("20_taps").toObject();
    QCOMPARE(taps.value("type").toString(), QStringLiteral("double"));
    QCOMPARE(taps.value("value").toInt(), 4);
    QCOMPARE(taps.value("min").toInt(), 1);
    QCOMPARE(taps.value("max").toInt(), 100);
    QCOMPARE(taps.value("prec").toInt(), 0);
    QCOMPARE(taps.value("label").toString(), QStringLiteral("Taps"));
    // The unit stays editable.
    QVERIFY(s.contains("12_unit"));

    // Every entry writes back under its bare name.
    for (auto it = s.begin(); it != s.end(); ++it)
        QVERIFY(channel->set_parameter(kvr::data_model_node::parameter_name(it.key()),
                                       it.value().toObject().value("value").toVariant()));
    // Writing all current values back must leave the count as it was.
    QCOMPARE(channel->property("taps").toInt(), 4);
    QVERIFY(channel->set_parameter(QStringLiteral("taps"), 7.0));
    QCOMPARE(channel->property("taps").toInt(), 7);
    QVERIFY(channel->set_parameter(QStringLiteral("unit"), QStringLiteral("m")));
    QCOMPARE(channel->unit(), QStringLiteral("m"));
    // An unknown name is the case that returns false, unlike a bad value for a known name.
    QVERIFY(!channel->set_parameter(QStringLiteral("stages"), 2));
}

void tst_intg_diff::xml_round_trip_data()
{
    QTest::addColumn<bool>("integrate");
    QTest::addColumn<QString>("attribute"); // "-" for none
    QTest::addColumn<int>("expected");

    QTest::newRow("intg saved") << true << QString() << 3;
    QTest::newRow("diff saved") << false << QString() << 3;
    // Without the attribute the count becomes 1, not the 5 the channel had; the rows below, whose
    // attribute is present but unusable, keep 5.
    QTest::newRow("missing") << true << QStringLiteral("-") << 1;
    QTest::newRow("not a number") << false << QStringLiteral("x") << 5;
    // Larger than 2147483647, the largest 32-bit int.
    QTest::newRow("beyond int") << true << QStringLiteral("99999999999") << 5;
    QTest::newRow("zero") << true << QStringLiteral("0") << 5;
}

// A loaded count takes effect with all stages at zero; a bad one leaves the
// current count (here 5).
void tst_intg_diff::xml_round_trip()
{
    QFETCH(bool, integrate);
    QFETCH(QString, attribute);
    QFETCH(int, expected);

    kvr::analog_data source(1.0);
    auto saved = make(integrate, &source);
    saved->setProperty("taps", 3);
    saved->set_name(QStringLiteral("velocity"));

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("model"));
    doc.appendChild(root);
    QDomElement e = doc.createElement(QStringLiteral("child"));
    root.appendChild(e);
    saved->save(e);
    // An empty string leaves the saved attribute alone; other values damage it before loading.
    if (attribute == QLatin1String("-"))
        e.removeAttribute(QStringLiteral("taps"));
    else if (!attribute.isEmpty())
        e.setAttribute(QStringLiteral("taps"), attribute);

    // Going through text makes sure that the settings survive being written out and parsed, not
    // just copied between elements in memory.
    QDomDocument parsed;
    QVERIFY(parsed.setContent(doc.toString()));
    const QDomElement p = parsed.documentElement().firstChildElement(QStringLiteral("child"));
    QCOMPARE(p.attribute("node"),
             integrate ? QStringLiteral("kvr::math::intg") : QStringLiteral("kvr::math::diff"));
    if (attribute.isEmpty())
        QCOMPARE(p.attribute("taps"), QStringLiteral("3"));

    kvr::analog_data other(1.0);
    auto loaded = make(integrate, &other);
    loaded->setProperty("taps", 5);
    publish(other, {7, 7, 7}); // stage state that a rebuild must clear
    loaded->load(p);
    QCOMPARE(loaded->name(), QStringLiteral("velocity"));
    QCOMPARE(loaded->property("taps").toInt(), expected);
    // The count was rejected, so there is no rebuilt channel to compare.
    if (expected == 5)
        return;

    // Fresh stages: the same output as a new channel with that count.
    kvr::analog_data fresh_source(1.0);
    auto fresh = make(integrate, &fresh_source);
    fresh->setProperty("taps", expected);
    const std::vector<double> in{1, 2, -1, 4};
    // With three integrating stages both sides give 1, 5, 11, 23. The sevens published before
    // loading would show up in the first sample already.
    QCOMPARE(run(other, *loaded, in, {4}), run(fresh_source, *fresh, in, {4}));
}

void tst_intg_diff::rate_change_keeps_state()
{
    kvr::analog_data source(1000.0);
    auto* i = new intg(&source); // an ordinary child follows the rate
    publish(source, {1, 1});
    QCOMPARE(i->back(), 0.002);
    source.set_rate(100);
    publish(source, {1});
    // The stage holds the scaled sum 0.002, and the new sample adds 1 / 100. Scaling a raw sum of
    // 3 by the new rate would give 0.03 instead.
    QVERIFY(std::abs(i->front() - 0.012) < 1e-15);
}

// A rate that is not positive and finite would put NaN or infinity into the
// stages for good; such blocks pass unchanged and the stages wait.
void tst_intg_diff::unusable_rate_passes_through()
{
    for (bool integrate : {true, false}) {
        kvr::analog_data source(10.0);
        auto channel = make(integrate, &source);
        publish(source, {1, 2});
        source.set_rate(0);
        publish(source, {3, 4});
        QCOMPARE(block_of(*channel), (std::vector<double>{3, 4}));
        source.set_rate(10);
        publish(source, {3});
        // The stages resume from {1, 2}: the integrator goes from 0.3 to 0.6 and the difference is
        // (3 - 2) * 10 = 10. Had the skipped block been recorded, the difference would be (3 - 4)
        // * 10 = -10.
        QCOMPARE(channel->front(), integrate ? 0.6 : 10.0);
    }
}

void tst_intg_diff::blocks_equal_sample_by_sample_data()
{
    QTest::addColumn<bool>("integrate");
    QTest::addColumn<int>("taps");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("intg 1, blocks of 64") << true << 1 << QList<int>{64};
    // The 0 publishes an empty block in mid-stream, which must leave the stages as they are.
    QTest::newRow("intg 3, uneven") << true << 3 << QList<int>{1, 0, 77, 2, 1000};
    QTest::newRow("diff 1, blocks of 1000") << false << 1 << QList<int>{1000};
    QTest::newRow("diff 4, uneven") << false << 4 << QList<int>{3, 250, 0, 1};
}

void tst_intg_diff::blocks_equal_sample_by_sample()
{
    QFETCH(bool, integrate);
    QFETCH(int, taps);
    QFETCH(QList<int>, sizes);

    // The fixed seed gives the same input on every run.
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> in(5000);
    for (double& v : in)
        v = u(gen);

    kvr::analog_data one_source(2000.0);
    auto one = make(integrate, &one_source);
    one->setProperty("taps", taps);
    kvr::analog_data block_source(2000.0);
    auto blocks = make(integrate, &block_source);
    blocks->setProperty("taps", taps);
    // The vectors are compared for exact equality, so a block must do the same arithmetic in the
    // same order as single samples, with no rounding difference allowed.
    QCOMPARE(run(block_source, *blocks, in, sizes), run(one_source, *one, in, {1}));
}

void tst_intg_diff::no_allocation_per_block()
{
    kvr::analog_data source(1000.0);
    auto* i = new intg(&source, true);
    auto* d = new diff(&source, true);
    i->set_taps(3);
    d->set_taps(2);
    const std::vector<double> in(1024, 0.5);
    // A first block of full length lets the buffers reach their size before counting starts; the
    // later blocks have 1024, 824, 624 or 424 samples and so never exceed it.
    publish(source, in);
    long allocations = 0;
    {
        test::allocation_scope scope;
        for (int k = 0; k < 50; ++k) {
            source.assign(in.begin(), in.begin() + 1024 - (k % 4) * 200);
            source.set_data(source.begin(), source.end());
        }
        // Read inside the scope and compared outside it, so that allocations made by QCOMPARE do
        // not count.
        allocations = scope.count();
    }
    QCOMPARE(allocations, 0L);
}

QTEST_GUILESS_MAIN(tst_intg_diff)
#include "tst_intg_diff.moc"
