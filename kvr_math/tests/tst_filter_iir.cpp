/*
 * Checks an IIR filter channel from outside: its settings and signals, the descriptor, XML and
 * JSON forms, and the samples it puts out. Most tests build an analog_data source, hang a filter
 * under it, set the filter up with configure() and push blocks through the source with publish();
 * the filter's own block can be read as soon as publish() returns. Expected values come from
 * filter theory, from the response the filter reports, or from a second filter fed in another way.
 * History carries over from block to block, so the order of blocks and of setter calls matters.
 * The last test filters in a second thread, where the device lock guards the source and the
 * filter's block.
 */
#include "kvr_math/filter_iir.h"

#include "allocation_counter.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using kvr::math::filter_iir;

namespace {

// One filter configuration; set in the order a user would: family and type
// first (they replace the design), then the numbers.
struct config
{
    // The defaults equal those of a new filter, as construction_defaults() checks them. A test can
    // therefore name just the fields it needs, and the rest are written back with the values the
    // filter already has. Kind and type are plain ints, so the int columns of the data tables go
    // straight in.
    int kind = filter_iir::butterworth;
    int type = filter_iir::lowpass;
    int order = 1;
    double frequency = 100;
    double width = 10;
    double gain = 0;
    double ripple = 1;
    double stop = 10;
    double q = 1;
    double slope = 1;
};

// Writes all ten settings, also those the caller left out, so fields not named return to the
// defaults of config. A type the new kind does not support falls back to low-pass, which is why
// the kind has to be set before the type.
void configure(filter_iir& f, const config& c)
{
    f.set_kind(filter_iir::kinds(c.kind));
    f.set_type(filter_iir::types(c.type));
    f.set_order(c.order);
    f.set_frequency(c.frequency);
    f.set_width(c.width);
    f.set_gain(c.gain);
    f.set_ripple(c.ripple);
    f.set_stop(c.stop);
    f.set_q(c.q);
    f.set_slope(c.slope);
}

// Publishes block as the source's next block; its filter children follow.
void publish(kvr::analog_data& source, const std::vector<double>& block)
{
    // The samples go into the source's own storage first, and set_data() then gets the range of
    // that storage, so block may be a temporary.
    source.assign(block.begin(), block.end());
    source.set_data(source.begin(), source.end());
}

// The parameter first is the index of the first sample. A second call that starts where the first
// block ended continues the wave without a jump in phase, which would excite the filter again.
std::vector<double> sine(double frequency, double rate, std::size_t n, std::size_t first = 0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(2 * std::numbers::pi * frequency * double(first + i) / rate);
    return v;
}

// The generator starts from the given seed on each call, so equal arguments give equal samples
// within a build. The values lie from -1 up to, but not including, 1.
std::vector<double> noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

// Level of a sine of unit amplitude after the filter, from its RMS, in dB.
double level_db(const std::vector<double>& y)
{
    // The mean square of a sine of amplitude A is A²/2, so the root of twice the mean is A itself.
    // Amplitude 0.5 gives a mean of 0.125, a root of 0.5 and a level of -6.02 dB. This holds over
    // a whole number of periods. A block of zeros gives minus infinity, an empty one NaN.
    double sum = 0;
    for (double v : y)
        sum += v * v;
    return 20 * std::log10(std::sqrt(2 * sum / double(y.size())));
}

// Takes a copy, so the result stays as it is when the next block replaces the channel's samples.
std::vector<double> block_of(const kvr::analog_data& channel)
{
    return std::vector<double>(channel.begin(), channel.end());
}

// Sorted, so that a comparison with a sorted list of expected keys does not depend on order.
QStringList keys_of(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Collects the number stored with each item, not its text or position: for rbj the third item
// stands for type 3, since type 2 is not offered. A missing entry on the way reads as an empty
// object or array, so the result is then an empty list and the comparison fails.
QList<int> type_items(const QJsonObject& settings)
{
    QList<int> out;
    for (const QJsonValue& v : settings.value(QStringLiteral("21_type")).toObject().value("items").toArray())
        out << v.toObject().value(QStringLiteral("data")).toInt();
    return out;
}

// The position in this list ties a name to its spy in signal_log. The names stand without
// parentheses, in the form the expected lists of setters_data() use.
const QList<QByteArray> notify_signals = {
    "kind_changed", "type_changed",   "order_changed", "frequency_changed", "gain_changed",  "width_changed",
    "band_changed", "ripple_changed", "stop_changed",  "q_changed",         "slope_changed", "changed"};

// Spies on every notify signal of a filter; fired() names those that came.
class signal_log
{
public:
    // The leading "2" is the mark that Qt's SIGNAL() macro puts before a signature, so
    // "order_changed" becomes "2order_changed()". A name the class does not have gives a warning
    // and a spy that stays at zero, so a misspelt entry would look like a signal that did not
    // come.
    explicit signal_log(filter_iir* f)
    {
        for (const QByteArray& name : notify_signals)
            m_spies.push_back(std::make_unique<QSignalSpy>(f, QByteArray("2" + name + "()").constData()));
    }
    // Lists a signal once however often it came, sorted to match the expected lists. Tests that
    // care about the number of emissions use a QSignalSpy of their own.
    QStringList fired() const
    {
        QStringList out;
        for (qsizetype i = 0; i < notify_signals.size(); ++i)
            if (m_spies[std::size_t(i)]->count() > 0)
                out << QString::fromLatin1(notify_signals[i]);
        out.sort();
        return out;
    }

private:
    // Held through pointers because a QSignalSpy can be neither copied nor moved, which a vector
    // needs when it grows.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

// Qt Test runs a slot once per row of the function with the same name and the suffix _data. Each
// run makes its own source and filter, so no settings or history pass between rows. The tests do
// not delete the filters they create with new; these are children of a source that lives on the
// stack.
class tst_filter_iir : public QObject
{
    Q_OBJECT

private slots:
    void construction_defaults();
    void without_source();
    void unsupported_type_falls_back_data();
    void unsupported_type_falls_back();
    void setters_data();
    void setters();
    void descriptor_entries_data();
    void descriptor_entries();
    void descriptor_values();
    void descriptor_writes_back_data();
    void descriptor_writes_back();
    void parameters_data();
    void parameters();
    void xml_round_trip();
    void xml_missing_attributes();
    void xml_bad_attributes_data();
    void xml_bad_attributes();
    void state();
    void sine_levels_data();
    void sine_levels();
    void constant_input_data();
    void constant_input();
    void undef_passes_through();
    void rebuild_clears_state_data();
    void rebuild_clears_state();
    void rate_change_of_free_source();
    void rate_change_of_device();
    void blocks_equal_sample_by_sample_data();
    void blocks_equal_sample_by_sample();
    void no_allocation_per_block();
    void reconfiguration_while_samples_flow();
};

void tst_filter_iir::construction_defaults()
{
    kvr::analog_data source(1000.0);
    source.set_unit(QStringLiteral("m/s^2"));
    auto* f = new filter_iir(&source, true);

    QCOMPARE(f->name(), QStringLiteral("filter"));
    QCOMPARE(f->kind(), filter_iir::butterworth);
    QCOMPARE(f->type(), filter_iir::lowpass);
    QCOMPARE(f->order(), 1);
    QCOMPARE(f->frequency(), 100.0);
    QCOMPARE(f->width(), 10.0);
    QCOMPARE(f->gain(), 0.0);
    QCOMPARE(f->ripple(), 1.0);
    QCOMPARE(f->stop(), 10.0);
    QCOMPARE(f->q(), 1.0);
    QCOMPARE(f->slope(), 1.0);
    // The edges are derived from centre and width: 100 - 10/2 = 95 and 100 + 10/2 = 105.
    QCOMPARE(f->left(), 95.0);
    QCOMPARE(f->right(), 105.0);
    QCOMPARE(f->unit(), QStringLiteral("m/s^2"));
    QCOMPARE(f->get_rate(), 1000.0);
    // The filter's own type() hides the one of the tree node, so the node type needs the qualified
    // call.
    QCOMPARE(f->data_model_node::type(), kvr::data_model_node::channel_node);

    // Designed at once: a first-order low-pass, -3 dB at 100 Hz, 1 at DC.
    QVERIFY(std::abs(f->response(0.1) - std::sqrt(0.5)) < 1e-9);
    // response() takes the frequency as a fraction of the sample rate and returns a linear
    // magnitude, not dB. At 1000 Hz, 0.1 means 100 Hz, and the root of 0.5 expected there is -3.01
    // dB.
    QVERIFY(std::abs(f->response(0.0) - 1.0) < 1e-12);
    // 400 Hz is four times the cut-off, where even an analogue first-order slope is down to
    // 1/sqrt(1 + 16) = 0.24.
    QVERIFY(f->response(0.4) < 0.3);
}

// A filter may stand alone. It then has no name, where one with a source is called "filter", and
// no design until a setter changes something.
void tst_filter_iir::without_source()
{
    filter_iir f;
    QVERIFY(f.name().isEmpty());
    QCOMPARE(f.response(0.1), 0.0); // no design yet
    QSignalSpy changed(&f, &filter_iir::changed);
    // The value must differ from the default of 1: an unchanged setting returns without a signal
    // and would leave the filter without a design.
    f.set_order(2);
    QCOMPARE(changed.count(), 1);
    QVERIFY(f.response(0.0) > 0.999); // the setter built one at the default rate
}

// Each family is tried with a type it lacks, which must end as low-pass (0), and some with a
// special type of their own, which must be kept: lowshelf (6) for bessel, bandshelf (8) for
// butterworth, allpass (9) for rbj.
void tst_filter_iir::unsupported_type_falls_back_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("expected");

    QTest::newRow("rbj bandpass") << int(filter_iir::rbj) << int(filter_iir::bandpass) << 0;
    QTest::newRow("rbj allpass") << int(filter_iir::rbj) << int(filter_iir::allpass) << 9;
    QTest::newRow("bessel highshelf") << int(filter_iir::bessel) << int(filter_iir::highshelf) << 0;
    QTest::newRow("bessel lowshelf") << int(filter_iir::bessel) << int(filter_iir::lowshelf) << 6;
    QTest::newRow("butterworth bandpass1") << int(filter_iir::butterworth) << int(filter_iir::bandpass1) << 0;
    QTest::newRow("butterworth bandshelf") << int(filter_iir::butterworth) << int(filter_iir::bandshelf) << 8;
    QTest::newRow("chebyshev1 lowshelf") << int(filter_iir::chebyshev1) << int(filter_iir::lowshelf) << 0;
    QTest::newRow("legendre bandstop") << int(filter_iir::legendre) << int(filter_iir::bandstop) << 5;
    QTest::newRow("elliptic allpass") << int(filter_iir::elliptic) << int(filter_iir::allpass) << 0;
    // Numbers outside the enum can arrive through a cast from int, and they must end as low-pass
    // like an unsupported type.
    QTest::newRow("type above 9") << int(filter_iir::butterworth) << 12 << 0;
    QTest::newRow("negative type") << int(filter_iir::chebyshev2) << -1 << 0;
}

void tst_filter_iir::unsupported_type_falls_back()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, expected);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    f->set_kind(filter_iir::kinds(kind));
    // Created after set_kind(), so that it counts the signals of set_type() alone.
    QSignalSpy type_changed(f, &filter_iir::type_changed);
    f->set_type(filter_iir::types(type));
    QCOMPARE(int(f->type()), expected);
    QCOMPARE(f->property("type").toInt(), expected);
    // The signal is required even where the type reads the same before and after. For "rbj
    // bandpass" the filter starts as low-pass, refuses type 2 and is low-pass again; the signal is
    // what tells a listener holding the refused value to read the type anew.
    QVERIFY(type_changed.count() >= 1);
    QVERIFY(f->response(0.05) > 0); // a design of the kept type exists

    // A change of kind that drops the type says so too.
    f->set_kind(filter_iir::butterworth);
    f->set_type(filter_iir::bandshelf);
    // Drops what the two setters above emitted, so the count of 1 below belongs to the change of
    // kind alone. chebyshev1 has no bandshelf, hence the fall back to low-pass.
    type_changed.clear();
    f->set_kind(filter_iir::chebyshev1);
    QCOMPARE(f->type(), filter_iir::lowpass);
    QCOMPARE(type_changed.count(), 1);
}

// The column "emitted" is the complete set: a signal that comes without being listed fails the row
// just as a missing one does. The column "reads" holds the value the property has afterwards,
// which differs from the written one where the setter clamps or refuses.
void tst_filter_iir::setters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QVariant>("reads");

    const QStringList none;
    const auto list = [](QStringList l) {
        l.sort();
        return l;
    };
    // The filter starts at the defaults: 100 Hz, width 10 (edges 95 and 105).
    QTest::newRow("frequency") << QByteArray("frequency") << QVariant(250.0)
                               << list({"changed", "frequency_changed", "band_changed"}) << QVariant(250.0);
    // A change this small counts as none. QCOMPARE would notice if it were stored: its relative
    // tolerance of 1e-12 allows about 1e-10 at 100, less than the 5e-10 written here.
    QTest::newRow("frequency within 1e-9")
        << QByteArray("frequency") << QVariant(100.0 + 5e-10) << none << QVariant(100.0);
    QTest::newRow("width") << QByteArray("width") << QVariant(20.0)
                           << list({"changed", "width_changed", "band_changed"}) << QVariant(20.0);
    // Moving one edge changes both centre and width: edges of 90 and 105 mean a centre of 97.5 and
    // a width of 15. So three signals and "changed" are due, not band_changed alone.
    QTest::newRow("left") << QByteArray("left") << QVariant(90.0)
                          << list({"changed", "frequency_changed", "width_changed", "band_changed"})
                          << QVariant(90.0);
    // An edge that meets or crosses the other would leave a band of zero or negative width. Such a
    // value is refused whole, with no signal, and the old edge stays.
    QTest::newRow("left at right") << QByteArray("left") << QVariant(105.0) << none << QVariant(95.0);
    QTest::newRow("left above right") << QByteArray("left") << QVariant(300.0) << none << QVariant(95.0);
    QTest::newRow("right") << QByteArray("right") << QVariant(130.0)
                           << list({"changed", "frequency_changed", "width_changed", "band_changed"})
                           << QVariant(130.0);
    QTest::newRow("right at left") << QByteArray("right") << QVariant(95.0) << none << QVariant(105.0);
    QTest::newRow("order") << QByteArray("order") << QVariant(4) << list({"changed", "order_changed"})
                           << QVariant(4);
    QTest::newRow("order unchanged") << QByteArray("order") << QVariant(1) << none << QVariant(1);
    // Clamped, not refused: 80 becomes 50, which differs from the 1 before, so the signals come.
    QTest::newRow("order above 50") << QByteArray("order") << QVariant(80)
                                    << list({"changed", "order_changed"}) << QVariant(50);
    // No signal here, because the order kept is 1, the same as before.
    QTest::newRow("order 0") << QByteArray("order") << QVariant(0) << none << QVariant(1);
    QTest::newRow("gain") << QByteArray("gain") << QVariant(3.0) << list({"changed", "gain_changed"})
                          << QVariant(3.0);
    QTest::newRow("ripple") << QByteArray("ripple") << QVariant(0.5) << list({"changed", "ripple_changed"})
                            << QVariant(0.5);
    QTest::newRow("stop") << QByteArray("stop") << QVariant(40.0) << list({"changed", "stop_changed"})
                          << QVariant(40.0);
    QTest::newRow("q") << QByteArray("q") << QVariant(2.0) << list({"changed", "q_changed"}) << QVariant(2.0);
    QTest::newRow("slope") << QByteArray("slope") << QVariant(2.0) << list({"changed", "slope_changed"})
                           << QVariant(2.0);
    QTest::newRow("slope unchanged") << QByteArray("slope") << QVariant(1.0) << none << QVariant(1.0);
    // type_changed must stay silent: rbj offers low-pass too, so the type survives the change of
    // family.
    QTest::newRow("kind") << QByteArray("kind") << QVariant(int(filter_iir::rbj))
                          << list({"changed", "kind_changed"}) << QVariant(int(filter_iir::rbj));
    QTest::newRow("kind unchanged") << QByteArray("kind") << QVariant(int(filter_iir::butterworth)) << none
                                    << QVariant(int(filter_iir::butterworth));
    QTest::newRow("type") << QByteArray("type") << QVariant(int(filter_iir::highshelf))
                          << list({"changed", "type_changed"}) << QVariant(int(filter_iir::highshelf));
}

void tst_filter_iir::setters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QStringList, emitted);
    QFETCH(QVariant, reads);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    // 120 Hz lies just above the cut-off of 100 Hz, where the response is sensitive to most
    // changes of the design.
    const double before = f->response(0.12);
    // Starts listening after construction, so signals from building the filter are not counted.
    signal_log log(f);
    // setProperty() returns false for a name that is no declared property. It says nothing about
    // whether the setter kept the value; the property is read back below for that.
    QVERIFY(f->setProperty(property.constData(), value));
    QCOMPARE(log.fired(), emitted);
    QCOMPARE(f->property(property.constData()).toDouble(), reads.toDouble());
    // Silence is not enough for a refused or unchanged value: the design must also be the one from
    // before.
    if (emitted.isEmpty())
        QCOMPARE(f->response(0.12), before);
}

// The column "extra" lists the keys that come on top of the seven common ones for this family and
// type, and "types" the type numbers the combobox offers. The types depend on the family alone,
// the extra keys on both.
void tst_filter_iir::descriptor_entries_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QList<int>>("types");

    // Low-pass, high-pass, band-pass and band-stop, which the families other than rbj share.
    // bessel adds the low shelf and butterworth all three shelves. rbj offers bandpass1 and
    // bandpass2 (3 and 4) in place of 2.
    const QList<int> pole_zero{0, 1, 2, 5};
    const QList<int> rbj_types{0, 1, 3, 4, 5, 6, 7, 8, 9};
    const QStringList band{"24_band", "25_left", "26_right"};

    QTest::newRow("chebyshev2 bandpass") << int(filter_iir::chebyshev2) << int(filter_iir::bandpass)
                                         << (band + QStringList{"30_stop"}) << pole_zero;
    QTest::newRow("chebyshev1 highpass")
        << int(filter_iir::chebyshev1) << int(filter_iir::highpass) << QStringList{"29_ripple"} << pole_zero;
    QTest::newRow("elliptic lowpass") << int(filter_iir::elliptic) << int(filter_iir::lowpass)
                                      << QStringList{"28_slope", "29_ripple"} << pole_zero;
    QTest::newRow("elliptic bandstop") << int(filter_iir::elliptic) << int(filter_iir::bandstop)
                                       << (band + QStringList{"28_slope", "29_ripple"}) << pole_zero;
    QTest::newRow("legendre bandstop")
        << int(filter_iir::legendre) << int(filter_iir::bandstop) << band << pole_zero;
    QTest::newRow("bessel lowshelf") << int(filter_iir::bessel) << int(filter_iir::lowshelf)
                                     << QStringList{"27_gain"} << QList<int>{0, 1, 2, 5, 6};
    QTest::newRow("butterworth bandshelf")
        << int(filter_iir::butterworth) << int(filter_iir::bandshelf) << (band + QStringList{"27_gain"})
        << QList<int>{0, 1, 2, 5, 6, 7, 8};
    QTest::newRow("butterworth lowpass") << int(filter_iir::butterworth) << int(filter_iir::lowpass)
                                         << QStringList{} << QList<int>{0, 1, 2, 5, 6, 7, 8};
    QTest::newRow("rbj lowpass") << int(filter_iir::rbj) << int(filter_iir::lowpass) << QStringList{"31_q"}
                                 << rbj_types;
    QTest::newRow("rbj allpass") << int(filter_iir::rbj) << int(filter_iir::allpass) << QStringList{"31_q"}
                                 << rbj_types;
    // In the rbj family the band types are set by their width, so the band and its edges appear
    // here where low-pass and allpass show q.
    QTest::newRow("rbj bandpass2") << int(filter_iir::rbj) << int(filter_iir::bandpass2) << band << rbj_types;
    QTest::newRow("rbj highshelf") << int(filter_iir::rbj) << int(filter_iir::highshelf)
                                   << QStringList{"27_gain", "28_slope"} << rbj_types;
    QTest::newRow("rbj bandshelf") << int(filter_iir::rbj) << int(filter_iir::bandshelf)
                                   << (band + QStringList{"27_gain"}) << rbj_types;
    QTest::newRow("undef") << int(filter_iir::undef) << int(filter_iir::lowpass) << QStringList{}
                           << pole_zero;
}

void tst_filter_iir::descriptor_entries()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(QStringList, extra);
    QFETCH(QList<int>, types);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    f->set_kind(filter_iir::kinds(kind));
    f->set_type(filter_iir::types(type));
    // Makes sure the type was not replaced by low-pass; otherwise the keys compared below would
    // belong to another type than the row names.
    QCOMPARE(int(f->type()), type);

    const QJsonObject s = f->settings();
    QStringList expected =
        QStringList{"00_name", "10_color", "11_scale", "20_kind", "21_type", "22_order", "23_freq"} + extra;
    expected.sort();
    QCOMPARE(keys_of(s), expected);
    QCOMPARE(type_items(s), types);
}

void tst_filter_iir::descriptor_values()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    configure(*f, {.kind = filter_iir::butterworth,
                   .type = filter_iir::bandpass,
                   .order = 6,
                   .frequency = 200,
                   .width = 40});
    const QJsonObject s = f->settings();

    const QJsonObject kind = s.value("20_kind").toObject();
    QCOMPARE(kind.value("type").toString(), QStringLiteral("combobox"));
    QCOMPARE(kind.value("value").toInt(), 1);
    QCOMPARE(kind.value("label").toString(), QStringLiteral("Kind"));
    // The position of a name in this list is the number of the kind, so the value 1 above selects
    // Butterworth. The kind undef has no entry and cannot be chosen here.
    QCOMPARE(kind.value("items").toArray(), (QJsonArray{"Bessel", "Butterworth", "Chebyshev1", "Chebyshev2",
                                                        "Elliptic", "Legendre", "RBJ"}));

    const QJsonObject type = s.value("21_type").toObject();
    QCOMPARE(type.value("value").toInt(), 2);
    QCOMPARE(type.value("label").toString(), QStringLiteral("Type"));
    QCOMPARE(type.value("items").toArray().at(2).toObject(),
             (QJsonObject{{"text", "Bandpass"}, {"data", 2}}));

    struct expect
    {
        const char* key;
        double value, min, max;
        int prec;
        const char* label;
    };
    const expect entries[] = {
        {"22_order", 6, 1, 50, 0, "Order"},          {"23_freq", 200, 0.001, 500, 3, "Frequency"},
        {"24_band", 40, 0.001, 500, 3, "Band"},      {"25_left", 180, 0, 199.999, 3, "Left"},
        {"26_right", 220, 200.001, 500, 3, "Right"},
    };
    for (const expect& e : entries) {
        const QJsonObject o = s.value(QLatin1String(e.key)).toObject();
        // A missing key yields an empty object whose numbers read as 0. Checking first makes the
        // failure name the key instead of a wrong number.
        QVERIFY2(!o.isEmpty(), e.key);
        QCOMPARE(o.value("type").toString(), QStringLiteral("double"));
        QCOMPARE(o.value("value").toDouble(), e.value);
        QCOMPARE(o.value("min").toDouble(), e.min);
        QCOMPARE(o.value("max").toDouble(), e.max);
        QCOMPARE(o.value("prec").toInt(), e.prec);
        QCOMPARE(o.value("label").toString(), QLatin1String(e.label));
    }

    // rbj has no type 2, so this call turns the band-pass into a low-pass. The shelf has to be
    // chosen after it.
    f->set_kind(filter_iir::rbj);
    f->set_type(filter_iir::lowshelf);
    const QJsonObject rbj = f->settings();
    const QJsonObject gain = rbj.value("27_gain").toObject();
    QCOMPARE(gain.value("min").toDouble(), 0.0);
    QCOMPARE(gain.value("max").toDouble(), 1000.0);
    QCOMPARE(gain.value("prec").toInt(), 2);
    const QJsonObject slope = rbj.value("28_slope").toObject();
    QCOMPARE(slope.value("min").toDouble(), -10.0);
    QCOMPARE(slope.value("max").toDouble(), 100.0);
    QCOMPARE(slope.value("label").toString(), QStringLiteral("Slope"));
}

void tst_filter_iir::descriptor_writes_back_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");

    QTest::newRow("elliptic bandpass") << int(filter_iir::elliptic) << int(filter_iir::bandpass);
    QTest::newRow("chebyshev2 bandstop") << int(filter_iir::chebyshev2) << int(filter_iir::bandstop);
    QTest::newRow("butterworth bandshelf") << int(filter_iir::butterworth) << int(filter_iir::bandshelf);
    QTest::newRow("rbj highshelf") << int(filter_iir::rbj) << int(filter_iir::highshelf);
    QTest::newRow("rbj allpass") << int(filter_iir::rbj) << int(filter_iir::allpass);
}

// Every entry of the descriptor, written back under its bare name, is taken
// and leaves the filter as it was.
void tst_filter_iir::descriptor_writes_back()
{
    QFETCH(int, kind);
    QFETCH(int, type);

    kvr::analog_data source(2000.0);
    auto* f = new filter_iir(&source);
    configure(*f, {.kind = kind,
                   .type = type,
                   .order = 5,
                   .frequency = 300,
                   .width = 60,
                   .gain = 4,
                   .ripple = 0.5,
                   .stop = 45,
                   .q = 2,
                   .slope = 1.5});
    QJsonObject before;
    f->get_state(before);
    // Kept apart because the saved state does not contain the width.
    const double width = f->width();

    const QJsonObject s = f->settings();
    // Goes through the keys in their sorted order, so the kind is written before the type and the
    // centre before the band and its edges. The common entries, such as name, colour and scale,
    // are written back as well.
    for (auto it = s.begin(); it != s.end(); ++it) {
        // Strips the sorting prefix: "23_freq" becomes "freq", the name set_parameter() knows.
        const QString name = kvr::data_model_node::parameter_name(it.key());
        QVERIFY2(f->set_parameter(name, it.value().toObject().value("value").toVariant()), qPrintable(name));
    }
    QJsonObject after;
    f->get_state(after);
    QCOMPARE(after, before);
    QCOMPARE(f->width(), width);
}

// The names come from the descriptor and in two cases differ from the property they set: "freq"
// writes frequency and "band" writes width. Each value is valid against the defaults, for instance
// a left edge of 80 below the right one at 105.
void tst_filter_iir::parameters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("expected");

    QTest::newRow("kind") << "kind" << QVariant(3) << QByteArray("kind") << 3.0;
    QTest::newRow("type") << "type" << QVariant(5) << QByteArray("type") << 5.0;
    QTest::newRow("order") << "order" << QVariant(7) << QByteArray("order") << 7.0;
    // Text that holds a number is converted, so a value typed or read as a string works too.
    QTest::newRow("order as text") << "order" << QVariant("9") << QByteArray("order") << 9.0;
    QTest::newRow("freq") << "freq" << QVariant(250.5) << QByteArray("frequency") << 250.5;
    QTest::newRow("band") << "band" << QVariant(30.0) << QByteArray("width") << 30.0;
    QTest::newRow("left") << "left" << QVariant(80.0) << QByteArray("left") << 80.0;
    QTest::newRow("right") << "right" << QVariant(130.0) << QByteArray("right") << 130.0;
    QTest::newRow("gain") << "gain" << QVariant(6.0) << QByteArray("gain") << 6.0;
    QTest::newRow("slope") << "slope" << QVariant(2.5) << QByteArray("slope") << 2.5;
    QTest::newRow("ripple") << "ripple" << QVariant(0.25) << QByteArray("ripple") << 0.25;
    QTest::newRow("stop") << "stop" << QVariant(60.0) << QByteArray("stop") << 60.0;
    QTest::newRow("q") << "q" << QVariant(0.7) << QByteArray("q") << 0.7;
    QTest::newRow("scale") << "scale" << QVariant(2.0) << QByteArray("scale") << 2.0;
}

void tst_filter_iir::parameters()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, property);
    QFETCH(double, expected);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    QVERIFY(f->set_parameter(name, value));
    QCOMPARE(f->property(property.constData()).toDouble(), expected);

    QVERIFY(f->set_parameter(QStringLiteral("name"), QStringLiteral("lp")));
    QCOMPARE(f->name(), QStringLiteral("lp"));
    // Names of the saved form are no parameter names.
    QVERIFY(!f->set_parameter(QStringLiteral("fc"), 10.0));
    QVERIFY(!f->set_parameter(QStringLiteral("width"), 10.0));
    // The property name is refused as well; this setting is known here as "freq".
    QVERIFY(!f->set_parameter(QStringLiteral("frequency"), 10.0));
}

void tst_filter_iir::xml_round_trip()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    f->set_name(QStringLiteral("band"));
    configure(*f, {.kind = filter_iir::elliptic,
                   .type = filter_iir::bandstop,
                   .order = 7,
                   .frequency = 321.5,
                   .width = 42.25,
                   .gain = 2.5,
                   .ripple = 0.3,
                   .stop = 55,
                   .q = 3,
                   .slope = 1.5});

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("model"));
    doc.appendChild(root);
    QDomElement e = doc.createElement(QStringLiteral("child"));
    root.appendChild(e);
    f->save(e);

    QDomDocument parsed;
    // Going through text and a new parse checks that the values survive being written out, not
    // just that the same element can be read again.
    QVERIFY(parsed.setContent(doc.toString()));
    const QDomElement p = parsed.documentElement().firstChildElement(QStringLiteral("child"));
    QCOMPARE(p.attribute("node"), QStringLiteral("kvr::math::filter_iir"));
    QCOMPARE(p.attribute("name"), QStringLiteral("band"));
    QCOMPARE(p.attribute("kind"), QStringLiteral("4"));
    QCOMPARE(p.attribute("type"), QStringLiteral("5"));
    QCOMPARE(p.attribute("order"), QStringLiteral("7"));
    QCOMPARE(p.attribute("fc").toDouble(), 321.5);
    QCOMPARE(p.attribute("width").toDouble(), 42.25);
    QCOMPARE(p.attribute("gain").toDouble(), 2.5);
    QCOMPARE(p.attribute("ripple").toDouble(), 0.3);
    QCOMPARE(p.attribute("stop").toDouble(), 55.0);
    QCOMPARE(p.attribute("q").toDouble(), 3.0);
    QCOMPARE(p.attribute("slope").toDouble(), 1.5);
    QVERIFY(p.hasAttribute("color") && p.hasAttribute("unit") && p.hasAttribute("scale"));

    kvr::analog_data other(1000.0);
    auto* g = new filter_iir(&other);
    // load() sets ten values but must design the filter once, after the last of them. Without
    // that, the filter would pass through half-loaded designs and signal each one.
    QSignalSpy changed(g, &filter_iir::changed);
    g->load(p);
    QCOMPARE(changed.count(), 1); // one rebuild
    QJsonObject a, b;
    f->get_state(a);
    g->get_state(b);
    QCOMPARE(b, a);
    QCOMPARE(g->width(), f->width());
    // The points lie around the stop band, which runs from 300.375 to 342.625 Hz: 0.3 is just
    // below it, 0.3215 its centre, 0.33 inside it, and the outer two are in the pass bands.
    for (double x : {0.05, 0.3, 0.3215, 0.33, 0.45})
        QCOMPARE(g->response(x), f->response(x));
}

// The filter starts from settings that differ from the defaults, so the test can tell a value
// reset by load() from one merely left alone. A missing attribute means its default, not the
// present value.
void tst_filter_iir::xml_missing_attributes()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    configure(*f, {.kind = filter_iir::rbj,
                   .type = filter_iir::bandshelf,
                   .order = 9,
                   .frequency = 321,
                   .width = 42,
                   .gain = 2.5,
                   .ripple = 0.3,
                   .stop = 55,
                   .q = 3,
                   .slope = 1.5});

    QDomDocument doc;
    f->load(doc.createElement(QStringLiteral("child")));
    QCOMPARE(f->kind(), filter_iir::butterworth);
    QCOMPARE(f->type(), filter_iir::lowpass);
    QCOMPARE(f->order(), 1);
    QCOMPARE(f->frequency(), 100.0);
    QCOMPARE(f->width(), 10.0);
    // The default for loading is its own: a missing stop reads as 200, while a new filter starts
    // at 10.
    QCOMPARE(f->stop(), 200.0);
    QCOMPARE(f->ripple(), 1.0);
    QCOMPARE(f->gain(), 0.0);
    QCOMPARE(f->q(), 1.0);
    QCOMPARE(f->slope(), 1.0);
    QVERIFY(std::abs(f->response(0.1) - std::sqrt(0.5)) < 1e-9);
}

// An attribute that is present but unreadable is not treated like a missing one in each case. A
// bad fc gives 0 where a missing one gives 100, and a bad kind gives 0 (bessel) where a missing
// one gives butterworth. A bad order gives 1 either way.
void tst_filter_iir::xml_bad_attributes_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("expected");

    QTest::newRow("order not a number") << "order"
                                        << "abc" << QByteArray("order") << 1.0;
    // The number does not fit an int, so it counts as unreadable and gives 1. It does not reach
    // the clamp to 50 that the next row meets.
    QTest::newRow("order beyond int") << "order"
                                      << "99999999999" << QByteArray("order") << 1.0;
    QTest::newRow("order above 50") << "order"
                                    << "80" << QByteArray("order") << 50.0;
    QTest::newRow("kind not a number") << "kind"
                                       << "x" << QByteArray("kind") << 0.0;
    // The element names no kind, so butterworth applies, and that family has no type 3.
    QTest::newRow("unsupported type") << "type"
                                      << "3" << QByteArray("type") << 0.0;
    QTest::newRow("fc not a number") << "fc"
                                     << "fast" << QByteArray("frequency") << 0.0;
    QTest::newRow("fc nan") << "fc"
                            << "nan" << QByteArray("frequency") << 0.0;
    QTest::newRow("width not a number") << "width"
                                        << "" << QByteArray("width") << 0.0;
}

void tst_filter_iir::xml_bad_attributes()
{
    QFETCH(QString, attribute);
    QFETCH(QString, text);
    QFETCH(QByteArray, property);
    QFETCH(double, expected);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("child"));
    // The one attribute the element has; the others load as missing and take their defaults.
    e.setAttribute(attribute, text);
    f->load(e);
    QCOMPARE(f->property(property.constData()).toDouble(), expected);

    // Whatever was read, the filter stays usable: a finite response, and
    // later setters act.
    QVERIFY(std::isfinite(f->response(0.1)));
    // Comparisons with NaN are false. If one were kept as the frequency, a setter that compares
    // old and new value could go on ignoring later ones.
    f->set_frequency(123);
    QCOMPARE(f->frequency(), 123.0);
}

// The JSON state uses the names of the XML form, such as "fc" for the frequency, but has no width.
// Tests that compare two states therefore compare width() separately.
void tst_filter_iir::state()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    configure(*f, {.kind = filter_iir::chebyshev2,
                   .type = filter_iir::bandpass,
                   .order = 3,
                   .frequency = 150,
                   .width = 20,
                   .gain = 1,
                   .ripple = 2,
                   .stop = 33,
                   .q = 4,
                   .slope = 5});
    QJsonObject s;
    f->get_state(s);
    QCOMPARE(s.value("kind").toInt(), 3);
    QCOMPARE(s.value("type").toInt(), 2);
    QCOMPARE(s.value("order").toInt(), 3);
    QCOMPARE(s.value("fc").toDouble(), 150.0);
    QCOMPARE(s.value("gain").toDouble(), 1.0);
    QCOMPARE(s.value("ripple").toDouble(), 2.0);
    QCOMPARE(s.value("stop").toDouble(), 33.0);
    QCOMPARE(s.value("q").toDouble(), 4.0);
    QCOMPARE(s.value("slope").toDouble(), 5.0);
    QVERIFY(!s.contains("width"));
    QCOMPARE(s.value("name").toString(), QStringLiteral("filter"));
    QCOMPARE(s.value("node").toString(), QStringLiteral("kvr::math::filter_iir"));
    QVERIFY(s.contains("scale") && s.contains("color") && s.contains("unit"));
}

// The bounds low_db and high_db enclose what theory gives for a sine of the stated frequency. They
// are tight in pass bands and at cut-offs, and in stop bands the upper one is the limit that
// counts.
void tst_filter_iir::sine_levels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("extra"); // gain, ripple, stop or q, as the family reads
    QTest::addColumn<double>("sine");
    QTest::addColumn<double>("low_db");
    QTest::addColumn<double>("high_db");

    // At a rate of 8000 Hz. Pass bands, cut-offs and stop bands that each
    // family guarantees.
    const int bw = filter_iir::butterworth;
    QTest::newRow("butterworth lowpass pass") << bw << 0 << 4 << 500.0 << 0.0 << 0.0 << 50.0 << -0.01 << 0.01;
    QTest::newRow("butterworth lowpass cut-off")
        << bw << 0 << 4 << 500.0 << 0.0 << 0.0 << 500.0 << -3.03 << -2.99;
    // Two octaves above the cut-off, an analogue fourth-order Butterworth is down by 10·log10(1 +
    // 4^8) = 48.2 dB.
    QTest::newRow("butterworth lowpass stop")
        << bw << 0 << 4 << 500.0 << 0.0 << 0.0 << 2000.0 << -200.0 << -48.0;
    QTest::newRow("butterworth bandpass 50 centre")
        << bw << 2 << 50 << 1000.0 << 200.0 << 0.0 << 1000.0 << -0.05 << 0.05;
    // The lower edge is 1000 - 200/2 = 900 Hz. A Butterworth band-pass is at -3.01 dB there
    // whatever its order.
    QTest::newRow("butterworth bandpass 50 edge")
        << bw << 2 << 50 << 1000.0 << 200.0 << 0.0 << 900.0 << -3.2 << -2.8;
    QTest::newRow("butterworth bandpass 50 stop")
        << bw << 2 << 50 << 1000.0 << 200.0 << 0.0 << 700.0 << -400.0 << -80.0;
    QTest::newRow("butterworth highshelf") << bw << 7 << 2 << 500.0 << 0.0 << 10.0 << 3000.0 << 9.5 << 10.01;
    QTest::newRow("butterworth highshelf low")
        << bw << 7 << 2 << 500.0 << 0.0 << 10.0 << 20.0 << -0.01 << 0.01;
    const int c1 = filter_iir::chebyshev1;
    // Here extra is the ripple: the pass band may swing between 0 and -1 dB, and the bounds add
    // 0.01 on either side.
    QTest::newRow("chebyshev1 highpass pass")
        << c1 << 1 << 5 << 1000.0 << 0.0 << 1.0 << 2500.0 << -1.01 << 0.01;
    QTest::newRow("chebyshev1 highpass stop")
        << c1 << 1 << 5 << 1000.0 << 0.0 << 1.0 << 300.0 << -300.0 << -60.0;
    const int c2 = filter_iir::chebyshev2;
    QTest::newRow("chebyshev2 bandpass centre")
        << c2 << 2 << 4 << 1000.0 << 400.0 << 40.0 << 1000.0 << -0.1 << 0.01;
    // Here extra is the stop-band level of 40 dB, which the filter has to reach at 200 Hz, well
    // below the band that starts at 800.
    QTest::newRow("chebyshev2 bandpass stop")
        << c2 << 2 << 4 << 1000.0 << 400.0 << 40.0 << 200.0 << -200.0 << -39.9;
    const int el = filter_iir::elliptic;
    QTest::newRow("elliptic bandstop notch")
        << el << 5 << 4 << 1000.0 << 200.0 << 0.5 << 1000.0 << -300.0 << -59.0;
    QTest::newRow("elliptic bandstop pass")
        << el << 5 << 4 << 1000.0 << 200.0 << 0.5 << 3000.0 << -0.51 << 0.01;
    const int be = filter_iir::bessel;
    QTest::newRow("bessel lowpass pass") << be << 0 << 6 << 500.0 << 0.0 << 0.0 << 50.0 << -0.1 << 0.01;
    QTest::newRow("bessel lowpass cut-off") << be << 0 << 6 << 500.0 << 0.0 << 0.0 << 500.0 << -3.05 << -2.95;
    const int le = filter_iir::legendre;
    QTest::newRow("legendre bandpass centre")
        << le << 2 << 3 << 1000.0 << 200.0 << 0.0 << 1000.0 << -0.05 << 0.01;
    QTest::newRow("legendre bandpass edge")
        << le << 2 << 3 << 1000.0 << 200.0 << 0.0 << 1100.0 << -3.1 << -2.9;
    QTest::newRow("legendre bandpass stop")
        << le << 2 << 3 << 1000.0 << 200.0 << 0.0 << 300.0 << -300.0 << -40.0;
    const int rb = filter_iir::rbj;
    QTest::newRow("rbj bandpass2 peak") << rb << 4 << 1 << 1000.0 << 100.0 << 0.0 << 1000.0 << -0.01 << 0.01;
    QTest::newRow("rbj bandpass2 skirt")
        << rb << 4 << 1 << 1000.0 << 100.0 << 0.0 << 100.0 << -200.0 << -25.0;
    QTest::newRow("rbj lowshelf") << rb << 6 << 1 << 500.0 << 0.0 << 6.0 << 20.0 << 5.95 << 6.01;
    QTest::newRow("rbj lowshelf high") << rb << 6 << 1 << 500.0 << 0.0 << 6.0 << 3500.0 << -0.05 << 0.05;
    QTest::newRow("rbj allpass") << rb << 9 << 1 << 1000.0 << 0.0 << 1.0 << 1000.0 << -0.01 << 0.01;
    // An allpass changes the phase alone, so the level must be 0 dB away from its centre as well.
    QTest::newRow("rbj allpass off centre") << rb << 9 << 1 << 1000.0 << 0.0 << 1.0 << 300.0 << -0.01 << 0.01;
}

void tst_filter_iir::sine_levels()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(double, frequency);
    QFETCH(double, width);
    QFETCH(double, extra);
    QFETCH(double, sine);
    QFETCH(double, low_db);
    QFETCH(double, high_db);

    const double rate = 8000;
    kvr::analog_data source(rate);
    auto* f = new filter_iir(&source, true);
    config c{.kind = kind, .type = type, .order = order, .frequency = frequency, .width = width};
    // The same number goes into gain, ripple and stop, and the family picks the one it uses. The
    // others have no effect on that design.
    c.gain = extra;
    c.ripple = extra;
    c.stop = extra;
    // The other rbj rows hold 0 or a gain in extra, neither of them meant as q, so for them q
    // stays at 1.
    if (kind == filter_iir::rbj && type == filter_iir::allpass)
        c.q = extra;
    configure(*f, c);

    // Two seconds to settle, then one second (a whole number of periods).
    publish(source, ::sine(sine, rate, 16000));
    // Starts at sample 16000, so the sine and the filter's history run on from the settling block,
    // and just this second block is measured. The leading :: is needed because the fetched
    // variable sine hides the function of that name.
    publish(source, ::sine(sine, rate, 8000, 16000));
    const double measured = level_db(block_of(*f));
    QVERIFY2(measured >= low_db && measured <= high_db, qPrintable(QString::number(measured)));
    // The channel runs the design whose response it reports.
    const double reported = 20 * std::log10(f->response(sine / rate));
    // In a deep stop band the two values need not agree closely; it is enough that both lie below
    // -150 dB.
    QVERIFY2(std::abs(measured - reported) < 0.05 || (measured < -150 && reported < -150),
             qPrintable(QStringLiteral("%1 against %2").arg(measured).arg(reported)));
}

void tst_filter_iir::constant_input_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("expected");

    QTest::newRow("butterworth lowpass") << int(filter_iir::butterworth) << 0 << 3 << 2.5;
    QTest::newRow("bessel lowpass") << int(filter_iir::bessel) << 0 << 8 << 2.5;
    QTest::newRow("legendre lowpass") << int(filter_iir::legendre) << 0 << 5 << 2.5;
    // The odd order matters: an even-order elliptic low-pass has its DC gain at the bottom of the
    // ripple, and the output would settle below 2.5.
    QTest::newRow("elliptic lowpass odd") << int(filter_iir::elliptic) << 0 << 5 << 2.5;
    QTest::newRow("rbj lowpass") << int(filter_iir::rbj) << 0 << 1 << 2.5;
    // The stopped band is 80 to 120 Hz, so a constant passes unchanged.
    QTest::newRow("butterworth bandstop") << int(filter_iir::butterworth) << 5 << 4 << 2.5;
    // High-passes with a zero at DC (an even-order Chebyshev II keeps its
    // stop-band level there instead).
    QTest::newRow("butterworth highpass") << int(filter_iir::butterworth) << 1 << 4 << 0.0;
    QTest::newRow("chebyshev2 highpass odd") << int(filter_iir::chebyshev2) << 1 << 5 << 0.0;
    QTest::newRow("rbj highpass") << int(filter_iir::rbj) << 1 << 1 << 0.0;
    QTest::newRow("legendre bandpass") << int(filter_iir::legendre) << 2 << 4 << 0.0;
}

void tst_filter_iir::constant_input()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(double, expected);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source, true);
    configure(*f, {.kind = kind, .type = type, .order = order, .frequency = 100, .width = 40, .stop = 40});
    // 20000 samples are 20 seconds at this rate, enough for the transient to die away. The last
    // sample is then compared with input times DC gain, 2.5 · 1 or 2.5 · 0.
    publish(source, std::vector<double>(20000, 2.5));
    QVERIFY2(std::abs(f->back() - expected) < 1e-9, qPrintable(QString::number(f->back(), 'g', 17)));
}

void tst_filter_iir::undef_passes_through()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source, true);
    f->set_kind(filter_iir::undef);
    // response() describes a design, and this kind has none, so it reports 0 although the samples
    // do pass.
    QCOMPARE(f->response(0.1), 0.0);
    // The scale of the channel still applies without a design, so the output is twice the input.
    f->set_scale(2.0);
    const std::vector<double> in = noise(300, 7);
    publish(source, in);
    QCOMPARE(f->size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        QCOMPARE((*f)[i], 2.0 * in[i]);

    // Any unknown kind is the same.
    f->set_kind(filter_iir::kinds(42));
    f->set_scale(1.0);
    publish(source, in);
    QCOMPARE(block_of(*f), in);

    // And back to a design.
    f->set_kind(filter_iir::butterworth);
    // 0.1 is the cut-off of 100 Hz at 1000 Hz, where the first-order design gives 0.7071.
    QVERIFY(f->response(0.1) > 0.7);
}

// The numbers select the cases of the switch in the test below. Row 0 changes nothing and is the
// control: it proves that the history is there to be cleared.
void tst_filter_iir::rebuild_clears_state_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("none") << 0;
    QTest::newRow("reset") << 1;
    QTest::newRow("order") << 2;
    QTest::newRow("frequency") << 3;
    QTest::newRow("kind") << 4;
    QTest::newRow("rate") << 5;
    QTest::newRow("load") << 6;
    QTest::newRow("init") << 7;
}

void tst_filter_iir::rebuild_clears_state()
{
    QFETCH(int, action);

    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source);
    configure(*f,
              {.kind = filter_iir::butterworth, .type = filter_iir::lowpass, .order = 4, .frequency = 50});
    publish(source, std::vector<double>(2000, 1.0));
    // The output has settled at 1, so the filter's history is now filled with non-zero values.
    QVERIFY(std::abs(f->back() - 1.0) < 1e-9);

    switch (action) {
    case 1:
        f->reset();
        break;
    case 2:
        f->set_order(5);
        break;
    case 3:
        f->set_frequency(60);
        break;
    case 4:
        f->set_kind(filter_iir::bessel);
        break;
    case 5:
        source.set_rate(2000);
        break;
    // Loads exactly what was just saved. No setting changes, yet the history must go, because
    // load() builds the design anew.
    case 6: {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("child"));
        f->save(e);
        f->load(e);
        break;
    }
    case 7:
        f->init();
        break;
    default:
        break;
    }
    publish(source, std::vector<double>(50, 0.0));
    // With an empty history, zero input gives exact zeros in a linear filter, so no tolerance is
    // needed. With the old history the output decays from 1 and its first samples are not zero.
    const bool all_zero = std::all_of(f->begin(), f->end(), [](double v) { return v == 0.0; });
    // Only without any change does the filter ring on from its history.
    QCOMPARE(all_zero, action != 0);
}

void tst_filter_iir::rate_change_of_free_source()
{
    kvr::analog_data source(1000.0);
    auto* f = new filter_iir(&source); // an ordinary child follows set_rate
    configure(*f,
              {.kind = filter_iir::butterworth, .type = filter_iir::lowpass, .order = 3, .frequency = 100});
    QVERIFY(std::abs(f->response(0.1) - std::sqrt(0.5)) < 1e-9);

    source.set_rate(2000);
    QCOMPARE(f->get_rate(), 2000.0);
    // The cut-off stays at 100 Hz, so its fraction of the rate falls as the rate rises: 100/2000 =
    // 0.05 here and 100/4000 = 0.025 below. A design kept from the old rate would have moved the
    // cut-off in Hz.
    QVERIFY(std::abs(f->response(0.05) - std::sqrt(0.5)) < 1e-9);
    // The rate property writes through the same path.
    f->setProperty("rate", 4000.0);
    QVERIFY(std::abs(f->response(0.025) - std::sqrt(0.5)) < 1e-9);
}

void tst_filter_iir::rate_change_of_device()
{
    kvr::device dev;
    dev.set_rate(1000);
    auto* input = new kvr::analog_data(static_cast<kvr::data_model_node*>(&dev));
    dev.add_ai(input);
    auto* f = new filter_iir(input, true);
    configure(*f, {.kind = filter_iir::chebyshev1,
                   .type = filter_iir::highpass,
                   .order = 4,
                   .frequency = 100,
                   .ripple = 0.5});
    QVERIFY(std::abs(20 * std::log10(f->response(0.1)) + 0.5) < 1e-6);

    // Both spies start after configure(), so the one change of the device's rate accounts for what
    // they count: one rebuild and one rate signal, not one per step on the way down the tree.
    QSignalSpy changed(f, &filter_iir::changed);
    QSignalSpy rate_changed(f, &kvr::analog_data::rate_changed);
    dev.set_rate(4000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rate_changed.count(), 1);
    QVERIFY(std::abs(20 * std::log10(f->response(0.025)) + 0.5) < 1e-6);
    // The descriptor follows the rate too.
    QCOMPARE(f->settings().value("23_freq").toObject().value("max").toDouble(), 2000.0);
    // In a device tree the samples come at the device's rate, whatever rate
    // is written to the channel itself.
    f->setProperty("rate", 9000.0);
    QVERIFY(std::abs(20 * std::log10(f->response(0.025)) + 0.5) < 1e-6);
}

// The list in "sizes" is used round and round until 6000 samples are through. With {1, 3, 0, 250,
// 7, 4096} the first round takes 4357 samples and the next five blocks 261, so the last block is
// cut from 4096 to the 1382 that remain.
void tst_filter_iir::blocks_equal_sample_by_sample_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("butterworth bandpass 8, blocks of 64")
        << int(filter_iir::butterworth) << 2 << 8 << QList<int>{64};
    QTest::newRow("elliptic lowpass 10, blocks of 1000")
        << int(filter_iir::elliptic) << 0 << 10 << QList<int>{1000};
    QTest::newRow("chebyshev2 bandstop 5, uneven blocks")
        << int(filter_iir::chebyshev2) << 5 << 5 << QList<int>{1, 3, 0, 250, 7, 4096};
    QTest::newRow("bessel highpass 50, uneven blocks")
        << int(filter_iir::bessel) << 1 << 50 << QList<int>{5, 2, 333, 1};
    QTest::newRow("rbj bandpass1, blocks of 3") << int(filter_iir::rbj) << 3 << 1 << QList<int>{3};
}

void tst_filter_iir::blocks_equal_sample_by_sample()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(QList<int>, sizes);

    const config c{.kind = kind, .type = type, .order = order, .frequency = 120, .width = 40, .stop = 40};
    // Two sources with a filter each, set up alike, so that neither history touches the other.
    kvr::analog_data one_source(1000.0);
    auto* one = new filter_iir(&one_source, true);
    configure(*one, c);
    kvr::analog_data block_source(1000.0);
    auto* blocks = new filter_iir(&block_source, true);
    configure(*blocks, c);

    const std::vector<double> in = noise(6000, 3);
    std::vector<double> by_sample;
    for (double x : in) {
        publish(one_source, {x});
        by_sample.push_back(one->front());
    }
    std::vector<double> by_block;
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < in.size(); ++k) {
        // An empty block does not move pos forward, so a list needs at least one size above zero
        // or the loop would not end.
        const std::size_t n =
            std::min(std::size_t(sizes[qsizetype(k % std::size_t(sizes.size()))]), in.size() - pos);
        publish(block_source,
                std::vector<double>(in.begin() + std::ptrdiff_t(pos), in.begin() + std::ptrdiff_t(pos + n)));
        // Holds for the block of 0 samples as well: it must give an empty block and leave the
        // history alone, or the samples after it would differ.
        QCOMPARE(blocks->size(), n);
        by_block.insert(by_block.end(), blocks->begin(), blocks->end());
        pos += n;
    }
    // Vectors are compared with ==, without the tolerance QCOMPARE grants a single double. Both
    // ways must therefore yield identical numbers, and a faster path for whole blocks may not
    // round differently.
    QCOMPARE(by_block, by_sample);
}

void tst_filter_iir::no_allocation_per_block()
{
    kvr::analog_data source(8000.0);
    auto* f = new filter_iir(&source, true);
    configure(*f, {.kind = filter_iir::butterworth,
                   .type = filter_iir::bandpass,
                   .order = 50,
                   .frequency = 1000,
                   .width = 200});
    const std::vector<double> in = noise(1024, 11);
    publish(source, in); // both blocks reach their size
    long allocations = 0;
    {
        test::allocation_scope scope;
        for (int k = 0; k < 50; ++k) {
            // The sizes go 1024, 924, 824 and round again, not above the first block, so the
            // storage already there suffices. Filling the source directly avoids publish(), whose
            // vector argument would have to be allocated for the shorter blocks and would be
            // counted.
            source.assign(in.begin(), in.begin() + 1024 - (k % 3) * 100);
            source.set_data(source.begin(), source.end());
        }
        // Read before the scope ends and checked after it, so that the test macros cannot add to
        // the count.
        allocations = scope.count();
    }
    QCOMPARE(allocations, 0L);
    // The last round has k = 49, and 49 % 3 = 1, so the block holds 924 samples.
    QCOMPARE(f->size(), std::size_t(1024 - (49 % 3) * 100));
}

// A script or the GUI reconfigures the filter while the data thread filters;
// the rebuild and the block processing share the device lock, so no block
// meets a half-built or deleted design.
void tst_filter_iir::reconfiguration_while_samples_flow()
{
    kvr::device dev;
    dev.set_rate(8000);
    auto* input = new kvr::analog_data(static_cast<kvr::data_model_node*>(&dev));
    dev.add_ai(input);
    auto* f = new filter_iir(input, true);

    // These three are what the two threads share outside the device lock, so they are atomic.
    std::atomic<bool> finite{true};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The data thread filters until the reconfiguration is over; this starts
    // once a block is through and goes on until many more have passed, so
    // that the two overlap however the threads are scheduled.
    std::thread data_thread([&] {
        const std::vector<double> in = noise(256, 5);
        while (!stop.load()) {
            // The lock covers filling the input, filtering and reading the result. Reading the
            // filter's block after the unlock would race with a change made by the main thread.
            dev.lock_ai();
            input->assign(in.begin(), in.end());
            input->set_data(input->begin(), input->end());
            // A bad sample is just noted here and checked by the main thread after the join.
            // QVERIFY would return from the lambda with the lock still held.
            for (double v : *f)
                if (!std::isfinite(v))
                    finite.store(false);
            dev.unlock_ai();
            blocks.fetch_add(1);
        }
    });
    // Also when a check below fails: the thread ends before the filter goes.
    auto join = qScopeGuard([&] {
        stop.store(true);
        // Destroying a thread that has not been joined ends the program. The guard is declared
        // after the thread and the device, so on an early return it runs before either is
        // destroyed.
        data_thread.join();
    });
    // Limits both waiting loops together to 60 seconds. If it runs out, the loops end and the
    // checks after them fail instead of the test hanging.
    const QDeadlineTimer deadline(60000);
    while (blocks.load() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(blocks.load() > 0);
    constexpr int min_rounds = 400;
    constexpr int min_blocks = 100;
    // Blocks from before the changes do not count; the difference to this start shows how many
    // passed while the settings were changing.
    const int from = blocks.load();
    int k = 0;
    for (; (k < min_rounds || blocks.load() - from < min_blocks) && !deadline.hasExpired(); ++k) {
        // The descriptor lists the kinds 0 to 6, so 7 brings in a filter without a design.
        // Together with the types 0 to 9, many pairs do not fit and take the fall back to low-pass
        // while blocks are passing.
        f->set_kind(filter_iir::kinds(k % 8));
        f->set_type(filter_iir::types(k % 10));
        f->set_order(1 + k % 20);
        // From 100 to 799 Hz, below half the device's rate of 4000 Hz.
        f->set_frequency(100 + k % 700);
        if (k % 50 == 0) {
            // The device lock is not held by this thread across the two calls, so a block can come
            // between them. The output has to be finite in that state too.
            f->toNull();
            f->init();
        }
    }
    const int during = blocks.load() - from;
    // The thread is joined by hand below so that the checks see its final results. Joining a
    // second time in the guard would throw.
    join.dismiss();
    stop.store(true);
    data_thread.join();
    QVERIFY(finite.load());
    QVERIFY(k >= min_rounds);
    QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the changes").arg(during)));
}

// Runs with a QCoreApplication, so no display is needed. The moc output has to be included below
// because the class with Q_OBJECT is defined in a .cpp and not in a header.
QTEST_GUILESS_MAIN(tst_filter_iir)
#include "tst_filter_iir.moc"
