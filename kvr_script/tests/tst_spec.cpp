// The script spectrum: its update cycle over real and hand-set lines, the
// answers it gives its harmonic sets, the sets themselves, and the state that
// rebuilds a spectrum without its channel.
#include "script_test_support.h"

#include <kvr_math/fft.h>
#include <kvr_script/plot_spec_harm_row.h>
#include <kvr_script/plot_spec_spec_harm.h>
#include <kvr_script/spec.h>
#include <kvr_script/spec_humps.h>

#include <QDeadlineTimer>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

using kvr::scr::plot::spec::harm_row;
using kvr::scr::plot::spec::spec_harm;
using script_spec = kvr::scr::spec;

namespace {

// At 1024 samples per second a 1 Hz line spacing needs a frame of exactly 1024 samples, and the
// range ends at 512 Hz.
constexpr double rate = 1024.0;

// A spectrum whose lines a test sets by hand, run through the same hooks the
// library calls around a computation.
class probe : public script_spec
{
public:
    using script_spec::script_spec;

    // The base line, the peaks and the harmonics' values are ready when this returns, with no
    // device or thread involved. The number of values is free and need not match the configured
    // lines: some rows push one value or none.
    void push(const std::vector<double>& values)
    {
        before_updating();
        assign(values.begin(), values.end());
        after_updating();
    }
};

// 512 Hz range at 1 Hz lines over a channel of 1024 samples per second.
template <class Spectrum>
void one_hertz_lines(Spectrum& s)
{
    // Line index and frequency in hertz become the same number, which the tests use freely:
    // values[100] is the amplitude at 100 Hz.
    s.set_frequency(512.0);
    s.set_resolution(1.0);
}

// Sine blocks fed into a device channel under the input lock, as a driver does.
void feed_tones(test::fed_device& dev, const std::vector<std::pair<double, double>>& tones, int samples)
{
    // Blocks are always whole, so a sample count that is no multiple of 256 is rounded up. 1024
    // samples go in as four blocks.
    std::vector<double> block(256);
    for (int at = 0; at < samples; at += int(block.size())) {
        for (std::size_t i = 0; i < block.size(); ++i) {
            // The time runs on from block to block, so the sines have no jump at the block
            // borders. A new call starts again at 0.
            const double t = double(at + int(i)) / rate;
            double x = 0.0;
            for (const auto& [f, a] : tones)
                x += a * std::sin(2.0 * std::numbers::pi * f * t);
            block[i] = x;
        }
        // The block is computed beforehand, so the lock is held only while the samples are handed
        // over.
        dev.lock_ai();
        dev.channel(0)->set_data(block.begin(), block.end());
        dev.unlock_ai();
    }
}

// The reference for the base line: a moving average over f lines to either side. The factor must
// not be negative, as the window would then be empty.
std::vector<double> naive_average(const std::vector<double>& v, int f)
{
    std::vector<double> out;
    const int n = int(v.size());
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        const int lo = std::max(0, i - f);
        const int hi = std::min(n - 1, i + f);
        for (int j = lo; j <= hi; ++j)
            sum += v[std::size_t(j)];
        out.push_back(sum / (hi - lo + 1));
    }
    return out;
}

// An element that is no number reads as 0 and still takes its place, so sizes and indices stay
// comparable.
std::vector<double> doubles(const QJsonArray& a)
{
    std::vector<double> out;
    for (const QJsonValue& v : a)
        out.push_back(v.toDouble());
    return out;
}

// These are line indices, not frequencies. A frequency is the index times the resolution.
std::vector<int> peak_indices(const script_spec& s)
{
    std::vector<int> out;
    s.get_peaks(std::back_inserter(out));
    return out;
}

} // namespace

// The lines come from three sources here: push() where the exact values matter, feed_tones() where
// the whole path from the channel counts, and set_state() where a stored spectrum is rebuilt.
class tst_spec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void starts_from_its_channel();
    void update_over_a_channel();
    void envelope_spectrum_shows_its_envelope();
    void lines_and_peaks_data();
    void lines_and_peaks();
    void value_lookups_data();
    void value_lookups();
    void peak_lookup_prefers_the_lower_peak_data();
    void peak_lookup_prefers_the_lower_peak();
    void setters_signal_only_changes_data();
    void setters_signal_only_changes();
    void harmonic_sets();
    void add_harms_set_from_an_object_data();
    void add_harms_set_from_an_object();
    void harmonics_below_the_base_line_weigh_nothing();
    void re_initialisation_drops_the_lines();
    void state_names_data();
    void state_names();
    void state_rebuilds_the_spectrum();
    void restore_skips_what_the_lines_do_not_hold();
    void restore_without_values_keeps_the_lines();
    void script_side_changes_during_acquisition();
    void engine_state_and_enumerations();
    void scripts_reach_sets_and_humps();
};

void tst_spec::initTestCase()
{
    // The engines here need no driver: none is loaded from the program's
    // plug-in folder.
    kvr::scr::engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
}

void tst_spec::starts_from_its_channel()
{
    kvr::analog_data channel(rate);
    channel.set_name(QStringLiteral("shaft"));
    channel.set_color(0x123456);
    // The channel becomes the parent and deletes the spectra it still has. On the stack the
    // spectrum therefore has to be declared after its channel, so that it goes first and leaves
    // the parent's list.
    script_spec s(kvr::math::spec::spen, &channel);
    QVERIFY(s.parent() == &channel);
    QCOMPARE(s.type(), kvr::math::spec::spen);
    QCOMPARE(s.name(), QStringLiteral("shaft"));
    QCOMPARE(s.color(), 0x123456);
    // The base line takes the channel's colour too, though it has a property of its own and can be
    // changed separately.
    QCOMPARE(s.smoothed_line_color(), 0x123456u);
    QVERIFY(s.is_visible());
    QCOMPARE(s.smoothing_factor(), 10);
    QCOMPARE(s.peak_level(), 6.0);
    QCOMPARE(s.harm_tolerance(), 1.0);
    QCOMPARE(s.max_harm_level(), 0.0);
    QCOMPARE(s.harms_sets_count(), 0);
    // An index past the end answers with a null pointer, here with no sets and below with one.
    QVERIFY(s.harms_set(0) == nullptr);
    QVERIFY(s.base().isEmpty() && s.peaks().isEmpty());
    // Nothing turns the new set into a script value; it is added all the same.
    QVERIFY(s.add_harms_set(50.0, 2).isUndefined());
    QVERIFY(s.addHumps(QJsonObject{}).isUndefined());
    // Humps are kept apart from the harmonic sets, so the two calls above leave one set.
    QCOMPARE(s.harms_sets_count(), 1);
    QVERIFY(s.harms_set(1) == nullptr);
    // k <= 0 gives an empty set.
    s.add_harms_set(50.0, 0);
    QCOMPARE(s.harms_set(1)->size(), 0);
}

void tst_spec::update_over_a_channel()
{
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    // Made with new and never deleted here: the spectrum belongs to its channel.
    auto* s = new script_spec(kvr::math::spec::ausp, dev.channel(0));
    one_hertz_lines(*s);
    s->add_harms_set(100.0, 3);
    auto* humps = qobject_cast<kvr::scr::spec_humps*>(s->addHumps(QJsonObject{}).toQObject());
    QVERIFY(!humps); // no engine: the value is undefined
    std::vector<kvr::scr::spec_humps*> all_humps;
    s->get_humps(std::back_inserter(all_humps));
    QCOMPARE(all_humps.size(), std::size_t(1));
    QVERIFY(all_humps.front()->parent() == s);

    // The spies have to exist before the samples go in, because the update happens during feeding.
    QSignalSpy changed(s, &script_spec::spec_changed);
    QSignalSpy integral(s, &script_spec::integral_index_changed);
    QSignalSpy harmonic_changed(s->harms_set(0)->at(0), &spec_harm::amplitude_changed);
    feed_tones(dev, {{100.0, 100.0}}, 1024);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(integral.count(), 1);
    QCOMPARE(harmonic_changed.count(), 1);

    const std::vector<double> values(s->begin(), s->end());
    // From 0 to 512 Hz inclusive in steps of 1 Hz.
    QCOMPARE(values.size(), std::size_t(513));
    const std::vector<double> base = doubles(s->base());
    const std::vector<double> expected = naive_average(values, 10);
    QCOMPARE(base.size(), expected.size());
    for (std::size_t i = 0; i < base.size(); ++i)
        QVERIFY(std::fabs(base[i] - expected[i]) < 1e-9);
    QCOMPARE(doubles(s->data()), values);

    QCOMPARE(peak_indices(*s), std::vector<int>{100});
    const QJsonObject record = s->peaks().at(0).toObject();
    QCOMPARE(record.value("index").toInt(), 100);
    QCOMPARE(record.value("freq").toDouble(), 100.0);
    QCOMPARE(record.value("ampl").toDouble(), values[100]);
    // A level is the height above the base line at the same index, not the amplitude itself.
    QCOMPARE(record.value("level").toDouble(), values[100] - base[100]);

    const harm_row* set = s->harms_set(0);
    QCOMPARE(set->at(0)->peak_freq(), 100.0);
    // The set expects lines at 100, 200 and 300 Hz, but a pure tone has only the first. The others
    // find no peak and count as absent.
    QVERIFY(!set->at(1)->is_present() && !set->at(2)->is_present());
    QCOMPARE(s->max_harm_level(), values[100] - base[100]);
    QVERIFY(std::fabs(s->integral_index() - 1.0) < 1e-9);
    QCOMPARE(all_humps.front()->dx(), 1.0);
    // The peak is 1.4 Hz from the requested 98.6, inside the 2 Hz allowed. The answer is the
    // frequency of the line, not the one asked for.
    QCOMPARE(s->get_freq_for_max_ampl(98.6, 2.0), 100.0);
    QCOMPARE(s->get_amplitude(100.0), values[100]);

    // A stopped spectrum keeps what it had.
    s->stop_acq();
    // A full frame of another tone would move the peak to 200 Hz if the spectrum still listened.
    feed_tones(dev, {{200.0, 100.0}}, 1024);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(peak_indices(*s), std::vector<int>{100});
}

void tst_spec::envelope_spectrum_shows_its_envelope()
{
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    auto* amplitude = new script_spec(kvr::math::spec::ausp, dev.channel(0));
    auto* s = new script_spec(kvr::math::spec::spen, dev.channel(0));
    one_hertz_lines(*amplitude);
    one_hertz_lines(*s);
    // A steady tone has a flat envelope over the frame's inner part; the upper
    // half of the buffer stays zero.
    feed_tones(dev, {{100.0, 3.0}}, 1024);
    // Both spectra saw the same samples, but only the envelope type keeps an envelope.
    QVERIFY(amplitude->env().isEmpty());
    const std::vector<double> env = doubles(s->env());
    QVERIFY(!env.empty() && env.size() % 2 == 0);
    // The first half of the buffer holds the envelope of the frame, so half / 2 is the middle of
    // the frame.
    const std::size_t half = env.size() / 2;
    const double middle = env[half / 2];
    QVERIFY(middle > 0.0);
    // Only the middle half of the frame is held to 5 percent. With half = 1024 these are the
    // entries 256 to 767.
    for (std::size_t i = half / 4; i < 3 * half / 4; ++i)
        QVERIFY2(std::fabs(env[i] - middle) < 0.05 * middle, qPrintable(QString::number(env[i])));
    // QCOMPARE is relative for doubles, so against 0.0 it accepts nothing but zero.
    for (std::size_t i = half; i < env.size(); ++i)
        QCOMPARE(env[i], 0.0);
}

void tst_spec::lines_and_peaks_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("factor");
    QTest::addColumn<std::vector<int>>("peaks");

    const std::vector<double> two{0, 0, 0, 9, 0, 0, 0, 0, 7, 8, 0, 0};
    QTest::newRow("two peaks, ascending") << two << 2 << std::vector<int>{3, 9};
    // A line minus itself is 0, which never reaches the level of 3.
    QTest::newRow("factor 0: the base line is the spectrum") << two << 0 << std::vector<int>{};
    QTest::newRow("negative factor: no base line, no peaks") << two << -1 << std::vector<int>{};
    QTest::newRow("last line still open is dropped")
        << std::vector<double>{0, 0, 0, 0, 0, 0, 0, 20} << 3 << std::vector<int>{};
    QTest::newRow("single line") << std::vector<double>{5} << 1 << std::vector<int>{};
    QTest::newRow("no lines") << std::vector<double>{} << 1 << std::vector<int>{};
}

void tst_spec::lines_and_peaks()
{
    QFETCH(std::vector<double>, values);
    QFETCH(int, factor);
    QFETCH(std::vector<int>, peaks);

    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    s.set_frequency(512.0);
    s.set_resolution(0.5);
    // The factor and the level go in before push(), so that its single computation already works
    // with them.
    s.set_smoothing_factor(factor);
    s.set_peak_level(3.0);
    s.addHumps(QJsonObject{{"right", 100.0}});
    s.push(values);

    std::vector<double> base;
    s.get_smoothed_line(std::back_inserter(base));
    // The reference average is not called for a negative factor, for which it has no meaning.
    QCOMPARE(base, factor < 0 ? std::vector<double>{} : naive_average(values, factor));
    QCOMPARE(peak_indices(s), peaks);
    const QJsonArray records = s.peaks();
    QCOMPARE(records.size(), qsizetype(peaks.size()));
    for (qsizetype k = 0; k < records.size(); ++k)
        QCOMPARE(records.at(k).toObject().value("freq").toDouble(), peaks[std::size_t(k)] * 0.5);

    std::vector<kvr::scr::spec_humps*> humps_list;
    s.get_humps(std::back_inserter(humps_list));
    QCOMPARE(humps_list.size(), std::size_t(1));
    // Humps are found relative to the base line, so without one they have neither a line nor a
    // count.
    if (factor < 0) {
        std::vector<double> line;
        humps_list.front()->get_line(std::back_inserter(line));
        QVERIFY(line.empty());
        QCOMPARE(humps_list.front()->count(), 0);
    }
}

void tst_spec::value_lookups_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("expected");

    const std::vector<double> ramp{0, 10, 20, 30};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("between two lines") << ramp << 1.5 << 15.0;
    QTest::newRow("at the last line") << ramp << 3.0 << 30.0;
    // Less than half a line past the end, the last slope is carried on: 30 + 0.25 * 10 = 32.5.
    QTest::newRow("just past the last line") << ramp << 3.25 << 32.5;
    QTest::newRow("half a line past") << ramp << 3.5 << 0.0;
    // The allowance past the upper end has no counterpart at the lower one: a quarter of a line
    // below 0 already reads 0.
    QTest::newRow("negative") << ramp << -0.25 << 0.0;
    QTest::newRow("not a number") << ramp << nan << 0.0;
    // Interpolation needs two lines, so even the line's own frequency reads 0 and not 7.
    QTest::newRow("one line") << std::vector<double>{7} << 0.0 << 0.0;
}

void tst_spec::value_lookups()
{
    QFETCH(std::vector<double>, values);
    QFETCH(double, freq);
    QFETCH(double, expected);

    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    s.set_smoothing_factor(0); // the base line equals the spectrum
    s.add_harms_set(freq, 1);
    s.push(values);

    QCOMPARE(s.get_amplitude(freq), expected);
    // The harmonic at that frequency (no peak) asks the same of the spectrum.
    const spec_harm* h = s.harms_set(0)->at(0);
    // With no peak to hold on to, the harmonic falls back on the interpolated value at its own
    // frequency. Spectrum and base line are equal here, so one expected value serves both.
    QCOMPARE(h->amplitude(), expected);
    QCOMPARE(h->base(), expected);
}

void tst_spec::peak_lookup_prefers_the_lower_peak_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("expected");

    // With factor 1 both lines stand 50 - 50 / 3 = 33.3 above the base line, far over the default
    // level of 6, so there are two separate peaks. Seen from 100 Hz they are 2 and 1 Hz away.
    std::vector<double> v(200, 0.0);
    v[98] = 50.0;
    v[101] = 50.0;
    // The distance does not decide: among the peaks within the tolerance the lowest frequency is
    // taken.
    QTest::newRow("lower within 2 wins over the closer upper") << v << 2.0 << 98.0;
    QTest::newRow("only the upper within 1.5") << v << 1.5 << 101.0;
    // -1 stands for no peak, which cannot be mistaken for a frequency.
    QTest::newRow("none within 0.5") << v << 0.5 << -1.0;
    QTest::newRow("no peaks") << std::vector<double>(200, 0.0) << 5.0 << -1.0;
}

void tst_spec::peak_lookup_prefers_the_lower_peak()
{
    QFETCH(std::vector<double>, values);
    QFETCH(double, tolerance);
    QFETCH(double, expected);

    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    s.set_smoothing_factor(1);
    s.add_harms_set(100.0, 1);
    s.push(values);
    // Changed after the lines are in and without another push(), so the harmonic has to look up
    // its peak again under the new tolerance.
    s.set_harm_tolerance(tolerance);
    QCOMPARE(s.harms_set(0)->at(0)->tolerance(), tolerance);
    QCOMPARE(s.harms_set(0)->at(0)->peak_freq(), expected);
}

void tst_spec::setters_signal_only_changes_data()
{
    // "changed" has to differ from the value a new spectrum starts with, or the first write would
    // emit nothing. A new row must keep to that: the factor starts at 10, the peak level at 6 and
    // the tolerance at 1.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("changed");
    QTest::addColumn<QVariant>("same");

    QTest::newRow("name") << QByteArray("name") << QVariant("other") << QVariant("other");
    QTest::newRow("color") << QByteArray("color") << QVariant(0xff00) << QVariant(0xff00);
    QTest::newRow("visible") << QByteArray("visible") << QVariant(false) << QVariant(false);
    QTest::newRow("smoothing factor") << QByteArray("smoothing_factor") << QVariant(4) << QVariant(4);
    QTest::newRow("base-line colour") << QByteArray("smoothed_line_color") << QVariant(7u) << QVariant(7u);
    // Levels closer than 1e-9 count as equal, so a difference of 5e-10 must not signal.
    QTest::newRow("peak level within 1e-9")
        << QByteArray("peak_level") << QVariant(7.0) << QVariant(7.0 + 5e-10);
    QTest::newRow("tolerance within 1e-9")
        << QByteArray("harm_tolerance") << QVariant(2.0) << QVariant(2.0 - 5e-10);
}

void tst_spec::setters_signal_only_changes()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, changed);
    QFETCH(QVariant, same);

    kvr::analog_data channel(rate);
    // The spectrum starts with its channel's colour, which a new channel
    // picks at random: a colour that no row writes.
    channel.set_color(0x123456);
    script_spec s(kvr::math::spec::ausp, &channel);
    // Going through the meta-object covers the property declaration as well: its write function,
    // its read function and its notify signal, which is what scripts and bindings use.
    const QMetaProperty p = s.metaObject()->property(s.metaObject()->indexOfProperty(property));
    QVERIFY(p.isValid() && p.hasNotifySignal());
    QSignalSpy spy(&s, p.notifySignal());
    QVERIFY(p.write(&s, changed));
    QCOMPARE(spy.count(), 1);
    QVERIFY(p.write(&s, same));
    QCOMPARE(spy.count(), 1);
    // The near-equal write must not be stored either: the peak level still reads 7.0, not
    // 7.0000000005.
    QCOMPARE(p.read(&s), changed);
}

void tst_spec::harmonic_sets()
{
    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    QJSEngine js;
    // The spectrum has no script engine of its own. It emits this signal with a reference, and the
    // connected slot fills in the value. Both ends live in one thread, so the slot has run by the
    // time the emit returns.
    connect(&s, &script_spec::create_engine_object, &js,
            [&js](QObject* object, QJSValue& value) { value = js.newQObject(object); });
    QSignalSpy sets_changed(&s, &script_spec::harms_sets_changed);
    QSignalSpy integral(&s, &script_spec::integral_index_changed);
    QSignalSpy shown(&s, &script_spec::harms_set_visible_changed);

    s.set_harm_tolerance(1.5);
    // The arguments are base frequency, number of harmonics, colour and weight.
    const QJSValue first = s.add_harms_set(25.0, 4, 0xff0000, 2.0);
    const QJSValue second = s.add_harms_set(40.0, 2);
    QCOMPARE(sets_changed.count(), 2);
    QCOMPARE(s.index_of_harms_set(first), 0);
    QCOMPARE(s.index_of_harms_set(second), 1);
    QCOMPARE(s.index_of_harms_set(QJSValue(3)), -1);
    QCOMPARE(s.index_of_harms_set(QJSValue(QJSValue::NullValue)), -1);
    // An object the spectrum owns but that is no harmonic set is rejected as well. It has a
    // parent, so the script engine does not claim it.
    QCOMPARE(s.index_of_harms_set(js.newQObject(new QObject(&s))), -1);
    QCOMPARE(s.get_harms_sets().value<QList<QObject*>>(), (QList<QObject*>{s.harms_set(0), s.harms_set(1)}));

    harm_row* set = s.harms_set(0);
    QVERIFY(first.toQObject() == set);
    QCOMPARE(set->size(), 4);
    // Harmonic i lies at (i + 1) times the base frequency: 4 * 25 = 100.
    QCOMPARE(set->at(3)->freq(), 100.0);
    QCOMPARE(set->at(3)->color(), 0xff0000);
    QCOMPARE(set->at(3)->weight(), 2.0);
    // The set was added after the tolerance was changed and takes the spectrum's current value,
    // not the default of 1.
    QCOMPARE(set->tolerance(), 1.5);
    QVERIFY(set->is_visible());

    // The tolerance reaches every harmonic and sideband.
    set->modulate(5.0, 1);
    s.set_harm_tolerance(0.75);
    QCOMPARE(set->at(2)->tolerance(), 0.75);
    // modulating() has one entry per harmonic, holding that harmonic's sidebands.
    QCOMPARE(set->modulating().at(2)->at(1)->tolerance(), 0.75);

    // Only shown sets give their harmonics, each followed by its sidebands.
    s.harms_set(1)->set_visible(false);
    QCOMPARE(shown.count(), 1);
    std::vector<spec_harm*> harms;
    s.get_harms(std::back_inserter(harms));
    // Four harmonics with one sideband on either side make 12 lines. The two harmonics of the
    // hidden set at 40 Hz are missing.
    QCOMPARE(harms.size(), std::size_t(4 + 4 * 2));
    // The harmonics come first, at 0 to 3, then the sidebands of the 25 Hz line: 25 + 5 = 30
    // before 25 - 5 = 20.
    QCOMPARE(harms[4]->freq(), 30.0);
    QCOMPARE(harms[5]->freq(), 20.0);

    // Sideband lines count toward the largest level.
    std::vector<double> v(513, 0.0);
    v[30] = 20.0;
    v[50] = 10.0;
    s.set_smoothing_factor(1);
    s.push(v);
    QCOMPARE(s.max_harm_level(), 20.0 - 20.0 / 3.0);

    integral.clear();
    sets_changed.clear();
    // Clearing deletes the sets at once, so plain pointers such as "set" must not be used
    // afterwards. The QPointer turns null by itself and shows it.
    QPointer<harm_row> gone = set;
    s.clear_harms_sets();
    QVERIFY(gone.isNull());
    QCOMPARE(s.harms_sets_count(), 0);
    QCOMPARE(s.max_harm_level(), 0.0);
    QCOMPARE(s.integral_index(), 0.0);
    QCOMPARE(integral.count(), 1);
    // Adding a set emits this signal, clearing does not. The integral index, which drops to 0, is
    // announced.
    QCOMPARE(sets_changed.count(), 0);
    // The script still holds its value, but the object behind it is gone, and the value then gives
    // a null pointer.
    QVERIFY(first.toQObject() == nullptr);
}

void tst_spec::add_harms_set_from_an_object_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("weight");

    QTest::newRow("defaults") << QJsonObject{} << 5 << 100.0 << 1.0;
    // The weight is read as a whole number. A fractional one is not rounded but replaced by the
    // default.
    QTest::newRow("fractional weight reads as 1") << QJsonObject{{"weight", 0.5}} << 5 << 100.0 << 1.0;
    QTest::newRow("whole weight") << QJsonObject{{"weight", 2}, {"freq", 30}, {"count", 2}} << 2 << 30.0
                                  << 2.0;
    // A member of the wrong type, or a fractional count, falls back to its default on its own and
    // does not reject the call.
    QTest::newRow("malformed members")
        << QJsonObject{{"freq", "x"}, {"count", 2.5}, {"weight", "w"}} << 5 << 100.0 << 1.0;
}

void tst_spec::add_harms_set_from_an_object()
{
    QFETCH(QJsonObject, args);
    QFETCH(int, count);
    QFETCH(double, freq);
    QFETCH(double, weight);

    kvr::analog_data channel(rate);
    script_spec s(kvr::math::spec::ausp, &channel);
    s.addHarmsSet(args);
    const harm_row* set = s.harms_set(0);
    QVERIFY(set);
    QCOMPARE(set->size(), count);
    QCOMPARE(set->at(0)->freq(), freq);
    // The last harmonic shows count and frequency together: 2 * 30 = 60 in the third row.
    QCOMPARE(set->last()->freq(), freq * count);
    QCOMPARE(set->at(0)->weight(), weight);
}

void tst_spec::harmonics_below_the_base_line_weigh_nothing()
{
    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    s.add_harms_set(10.0, 3);
    std::vector<double> v(513, 5.0);
    for (int i : {10, 20, 30})
        v[std::size_t(i)] = 1.0; // dips: every harmonic lies below the base line
    s.push(v);
    // The largest level stops at 0 and does not turn negative, although the harmonics themselves
    // report their negative levels.
    QCOMPARE(s.max_harm_level(), 0.0);
    QCOMPARE(s.integral_index(), 0.0);
    QVERIFY(s.harms_set(0)->at(0)->level() < 0.0);
}

void tst_spec::re_initialisation_drops_the_lines()
{
    kvr::analog_data channel(rate);
    probe s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    std::vector<double> v(513, 0.0);
    v[100] = 50.0;
    s.push(v);
    QCOMPARE(peak_indices(s).size(), std::size_t(1));
    QSignalSpy changed(&s, &script_spec::spec_changed);
    // The lines so far were computed for another window. The base line and the peaks derived from
    // them have to go too, or they would describe lines that no longer exist.
    s.set_window(kvr::math::fft::hann);
    QVERIFY(changed.count() >= 1);
    QVERIFY(s.base().isEmpty());
    QVERIFY(s.peaks().isEmpty());
    QVERIFY(peak_indices(s).empty());
}

void tst_spec::state_names_data()
{
    // The enumerations travel as int and are cast back in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("type_name");
    QTest::addColumn<QString>("unit_name");

    QTest::newRow("ausp in units") << int(kvr::math::spec::ausp) << int(kvr::unit_linear) << "ausp"
                                   << "units";
    QTest::newRow("spen in dB") << int(kvr::math::spec::spen) << int(kvr::unit_db) << "spen"
                                << "db";
    QTest::newRow("rms is stored as dB") << int(kvr::math::spec::ausp) << int(kvr::unit_rms) << "ausp"
                                         << "db";
    QTest::newRow("phase is stored as spen") << int(kvr::math::spec::phase) << int(kvr::unit_linear) << "spen"
                                             << "units";
    QTest::newRow("psd is stored as spen") << int(kvr::math::spec::psd) << int(kvr::unit_linear) << "spen"
                                           << "units";
}

void tst_spec::state_names()
{
    QFETCH(int, type);
    QFETCH(int, unit);
    QFETCH(QString, type_name);
    QFETCH(QString, unit_name);

    kvr::analog_data channel(rate);
    script_spec s(kvr::math::spec::types(type), &channel);
    s.set_unit(kvr::units(unit));
    // get_state() adds to the object it is given, so a member that was there before must survive.
    QJsonObject state{{"kept", true}};
    s.get_state(state);
    QCOMPARE(state.value("type").toString(), type_name);
    QCOMPARE(state.value("unit").toString(), unit_name);
    QVERIFY(state.value("kept").toBool());

    // The restore reads back the names it knows.
    kvr::analog_data fresh(rate);
    script_spec back(kvr::math::spec::ausp, &fresh);
    back.set_state(state);
    // The expectation follows the stored name, not the original type: a phase spectrum comes back
    // as spen, and a unit of rms comes back as dB.
    QCOMPARE(back.type(), type_name == "spen" ? kvr::math::spec::spen : kvr::math::spec::ausp);
    QCOMPARE(back.unit(), unit_name == "db" ? kvr::unit_db : kvr::unit_linear);
}

void tst_spec::state_rebuilds_the_spectrum()
{
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    auto* s = new script_spec(kvr::math::spec::ausp, dev.channel(0));
    one_hertz_lines(*s);
    s->set_window(kvr::math::fft::hann);
    s->set_overlap(50);
    s->set_average(2);
    s->set_name(QStringLiteral("bearing"));
    s->set_color(0x00ff00);
    s->set_smoothed_line_color(0xff000000u); // beyond a signed integer
    s->set_smoothing_factor(3);
    s->set_peak_level(1.0);
    s->set_harm_tolerance(2.0);
    // The sets are placed on the tones fed below: 50 and 150 Hz are harmonics of this set, 60 Hz
    // is the sideband 50 + 10, and 70 Hz is the base of the second set.
    s->add_harms_set(50.0, 3, 0x0000ff, 3.0);
    s->harms_set(0)->modulate(10.0, 1);
    s->harms_set(0)->set_name(QStringLiteral("defect"));
    s->add_harms_set(70.0, 2);
    s->harms_set(1)->set_visible(false);
    // Four frames of 1024 samples, more than the average of two needs.
    feed_tones(dev, {{50.0, 10.0}, {60.0, 3.0}, {150.0, 4.0}, {70.0, 2.0}}, 4096);
    QVERIFY(peak_indices(*s).size() >= 4);

    QJsonObject state;
    s->get_state(state);
    QCOMPARE(state.value("name").toString(), QStringLiteral("bearing"));
    QCOMPARE(state.value("ad_name").toString(), QStringLiteral("ch0"));
    QCOMPARE(state.value("res").toDouble(), 1.0);
    QCOMPARE(state.value("avg").toInt(), 2);
    QCOMPARE(state.value("overlap").toInt(), 50);
    QCOMPARE(state.value("window").toInt(), int(kvr::math::fft::hann));
    // The state carries the colour as a signed integer, so 0xff000000 appears as -16777216. The
    // restore has to turn it back into the unsigned value.
    QCOMPARE(state.value("base").toObject().value("color").toInt(), int(0xff000000u));
    QCOMPARE(state.value("base").toObject().value("factor").toInt(), 3);
    QCOMPARE(state.value("spec").toObject().value("data").toArray().size(), 513);

    // Through text, as stored files carry it.
    const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(state).toJson()).object();
    // The restored spectrum hangs on a channel that never receives a sample, so whatever it shows
    // comes from the state.
    kvr::analog_data fresh(rate);
    fresh.set_name(QStringLiteral("fresh"));
    script_spec back(kvr::math::spec::ausp, &fresh);
    QSignalSpy named(&back, &script_spec::name_changed);
    QSignalSpy changed(&back, &script_spec::spec_changed);
    back.set_state(stored);
    // The name does change during the restore, but without a signal. A listener has to go by
    // spec_changed instead.
    QCOMPARE(named.count(), 0);
    QVERIFY(changed.count() >= 1);
    // The restore reaches beyond the spectrum and renames its channel to the stored "ad_name".
    QCOMPARE(fresh.name(), QStringLiteral("ch0"));
    // The state says 3, yet the factor stays at the value it had before the restore. The base line
    // itself comes from the stored data and is not computed anew.
    QCOMPARE(back.smoothing_factor(), 10);
    QCOMPARE(back.smoothed_line_color(), 0xff000000u);
    QCOMPARE(back.harms_sets_count(), 2);
    QCOMPARE(back.harms_set(0)->name(), QStringLiteral("defect"));
    QVERIFY(!back.harms_set(1)->is_visible());
    QCOMPARE(back.harms_set(0)->modulating().size(), 3);
    // Level and index are not taken from the state alone on trust: they must agree with the source
    // after the harmonics have met the restored lines.
    QCOMPARE(back.max_harm_level(), s->max_harm_level());
    QCOMPARE(back.integral_index(), s->integral_index());
    QCOMPARE(back.peaks(), s->peaks());

    // Everything but the smoothing factor comes back as it was.
    QJsonObject again;
    back.get_state(again);
    QJsonObject base = again.value("base").toObject();
    // The restored spectrum writes its own factor of 10, so the stored 3 is put in its place
    // before the two states are compared as a whole.
    base.insert("factor", 3);
    again.insert("base", base);
    QCOMPARE(again, state);
}

void tst_spec::restore_skips_what_the_lines_do_not_hold()
{
    kvr::analog_data channel(rate);
    script_spec s(kvr::math::spec::ausp, &channel);
    // Present before the restore, to show that restored sets are added behind it and do not
    // replace it.
    s.add_harms_set(1.0, 1);
    const QJsonObject state{
        {"res", 1.0},
        {"spec", QJsonObject{{"data", QJsonArray{1, 2, 3, 4, 5}}}},
        {"base", QJsonObject{{"data", QJsonArray{0, 0, 0, 0}}}},
        {"peaks", QJsonObject{{"level", 2}, {"indices", QJsonArray{-1, 2.5, 3, 4, 99, "x", 1}}}},
        {"harmonics",
         QJsonObject{
             {"tolerance", 0.5},
             {"harms_sets",
              QJsonArray{QJsonObject{{"name", "kept"}, {"harms", QJsonArray{QJsonObject{{"freq", 3}}}}}}}}}};
    s.set_state(state);
    // The number of stored values sets the number of lines, whatever the channel's settings would
    // give.
    QCOMPARE(s.size(), std::size_t(5));
    QCOMPARE(doubles(s.data()), (std::vector<double>{1, 2, 3, 4, 5}));
    // Kept in ascending order, which the lookups rely on.
    QCOMPARE(peak_indices(s), (std::vector<int>{1, 3}));
    QCOMPARE(s.peaks().at(1).toObject(),
             (QJsonObject{{"index", 3}, {"freq", 3.0}, {"ampl", 4.0}, {"level", 4.0}}));
    QCOMPARE(s.peak_level(), 2.0);
    QCOMPARE(s.harm_tolerance(), 0.5);
    // Restored sets join the ones the spectrum has, and look up the lines.
    QCOMPARE(s.harms_sets_count(), 2);
    const spec_harm* h = s.harms_set(1)->at(0);
    QCOMPARE(s.harms_set(1)->name(), QStringLiteral("kept"));
    QCOMPARE(h->amplitude(), 4.0);
    // The older set at 1 Hz reaches 2 - 0 = 2, the restored one at 3 Hz gives 4.
    QCOMPARE(s.max_harm_level(), 4.0);
    // Absent members read as empty.
    QCOMPARE(s.name(), QString());
    QCOMPARE(channel.name(), QString());
}

void tst_spec::restore_without_values_keeps_the_lines()
{
    kvr::analog_data channel(rate);
    script_spec s(kvr::math::spec::ausp, &channel);
    one_hertz_lines(s);
    // Taken before the restore, since an empty value array must not shrink the spectrum to no
    // lines.
    const int lines = s.lines();
    const double frequency = s.frequency();
    const std::size_t size = s.size();
    s.set_state(QJsonObject{{"res", 1.0},
                            {"spec", QJsonObject{{"data", QJsonArray{}}}},
                            {"peaks", QJsonObject{{"indices", QJsonArray{0, 1}}}}});
    QCOMPARE(s.lines(), lines);
    QCOMPARE(s.frequency(), frequency);
    QCOMPARE(s.size(), size);
    QVERIFY(peak_indices(s).empty()); // no base line holds them
}

void tst_spec::script_side_changes_during_acquisition()
{
    // Sets and humps come and go, and the state is taken, while another
    // thread computes the spectrum: the sanitizers see any unguarded access.
    // The changes start once a block is in and the feeder goes on until they
    // end, so that the two overlap however the threads are scheduled.
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    auto* s = new script_spec(kvr::math::spec::ausp, dev.channel(0));
    s->set_frequency(512.0);
    s->set_resolution(8.0); // a frame of 128 samples: one update per block
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::unique_ptr<QThread> feeder(QThread::create([&] {
        std::vector<double> block(128);
        // The block number enters the phase, so the sine runs on across blocks while the feeder is
        // going.
        for (std::size_t b = 0; !stop; ++b) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = 10.0 * std::sin(0.7 * double(b * block.size() + i));
            dev.lock_ai();
            dev.channel(0)->set_data(block.begin(), block.end());
            dev.unlock_ai();
            // Counted after the lock is released, so a nonzero count means that a whole block has
            // gone through.
            ++blocks;
            // Leaves the device to the changes between two blocks.
            QThread::usleep(50);
        }
    }));
    feeder->start();
    // Also when a check below fails: the feeder ends before the device goes.
    const auto join = qScopeGuard([&] {
        stop = true;
        feeder->wait();
    });
    // The wait has a limit, so a feeder that never delivers fails the test instead of hanging it.
    const QDeadlineTimer first(20000);
    while (blocks == 0 && !first.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(blocks > 0);
    for (int round = 1; round <= 200; ++round) {
        // Added first in the round, so harms_set(0) below exists even right after a round that
        // cleared the sets.
        s->add_harms_set(40.0, 3);
        s->harms_set(0)->modulate(8.0, 1);
        s->addHumps(QJsonObject{{"right", 300}});
        s->harms_set(0)->set_visible(round % 2 == 0);
        // The tolerance goes through 1.5, 2.5 and 0.5, so the value changes from one round to the
        // next.
        s->harms_set(0)->at(1)->set_tolerance(0.5 + round % 3);
        // A state is taken whole between two computations.
        QJsonObject state;
        s->get_state(state);
        const qsizetype lines = state.value("spec").toObject().value("data").toArray().size();
        const qsizetype base = state.value("base").toObject().value("data").toArray().size();
        // Base line and lines have to come from the same computation. Before the first one, the
        // base line may be empty.
        QVERIFY(base == 0 || base == lines);
        // With an empty base line this allows no peaks at all, since no index is below 0.
        for (const QJsonValue& i : state.value("peaks").toObject().value("indices").toArray())
            QVERIFY(i.toInt() < base);
        // Called only for its access to data the feeder may be changing. Its value depends on the
        // timing and is not checked.
        s->integral_index();
        // Sets and humps pile up over three rounds and are then removed together, so the computing
        // thread meets growing lists as well as emptied ones.
        if (round % 3 == 0) {
            s->clear_harms_sets();
            s->clear_humps();
        }
    }
}

void tst_spec::engine_state_and_enumerations()
{
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    test::open_engine e;
    e.add_ad(dev.channel(0));
    QVERIFY(
        e.evaluate(QStringLiteral("var v = [kvr.spec.unit, kvr.spec.db, kvr.spec.rms, kvr.spec.rectangular,"
                                  " kvr.spec.hann, kvr.spec.half_rect, kvr.spec.ausp, kvr.spec.psd,"
                                  " kvr.spec.undef];")));
    // Units, windows and spectrum types are numbered separately, which is why numbers repeat: rms
    // and hann are both 2. Stored states carry the window as its number, so these values must not
    // shift.
    QCOMPARE(test::js(e, "v").toVariant().toList(), (QVariantList{0, 1, 2, 0, 2, 8, 0, 3, 255}));

    auto* first = new script_spec(kvr::math::spec::ausp, dev.channel(0));
    auto* second = new script_spec(kvr::math::spec::spen, dev.channel(0));
    second->set_name(QStringLiteral("second"));
    // The order of these calls is the order of the entries in "specs", on which the indices below
    // depend.
    e.own_object(first);
    e.own_object(second);
    QJsonObject state;
    e.get_state(state);
    const QJsonArray specs = state.value("specs").toArray();
    QCOMPARE(specs.size(), 2);
    QJsonObject expected;
    second->get_state(expected);
    // The engine stores exactly what the spectrum writes about itself, with nothing added.
    QCOMPARE(specs.at(1).toObject(), expected);
    QCOMPARE(specs.at(0).toObject().value("type").toString(), QStringLiteral("ausp"));

    // A spectrum going with its channel leaves the document.
    delete first;
    // A fresh object, so that nothing left from the first call can be taken for the new result.
    state = QJsonObject();
    e.get_state(state);
    QCOMPARE(state.value("specs").toArray().size(), 1);
}

void tst_spec::scripts_reach_sets_and_humps()
{
    // A spectrum handed to a script the way the engine's factories do.
    class spectra_engine : public test::open_engine
    {
    public:
        using test::open_engine::open_engine;
        script_spec* made = nullptr;
        // The signal is connected before a script can reach the spectrum. Otherwise addHarmsSet
        // and addHumps would still add their objects but return undefined to the script.
        void offer(kvr::analog_data* channel)
        {
            made = new script_spec(kvr::math::spec::ausp, channel);
            // A class inside a function cannot carry Q_OBJECT, so the slot is one inherited from a
            // base class and is looked up by name at run time.
            connect(made, SIGNAL(create_engine_object(QObject*, QJSValue&)), this,
                    SLOT(create_jsobject(QObject*, QJSValue&)));
            qml_engine()->globalObject().setProperty("s", own_object(made));
        }
    };
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    spectra_engine e;
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate(QStringLiteral("var ready = 1;")));
    e.offer(dev.channel(0));
    const QJSValue r = test::js(e, QStringLiteral("var h = s.addHarmsSet({freq: 20, count: 3, weight: 2});"
                                                  "var u = s.addHumps({left: 10, right: 40});"
                                                  "[s.index_of_harms_set(h), h.harms.length, h.harms[2].freq,"
                                                  " s.harms_sets.length, s.index_of_harms_set(u),"
                                                  " s.smoothing_factor = 2, s.peak_level]"));
    QVERIFY2(!r.isError(), qPrintable(r.toString()));
    // The third harmonic lies at 3 * 20 = 60 Hz. The humps object is no harmonic set and gives -1,
    // the assignment yields the 2 it assigned, and the peak level is the untouched default of 6.
    QCOMPARE(r.toVariant().toList(), (QVariantList{0, 3, 60, 1, -1, 2, 6}));
    QVERIFY(qobject_cast<kvr::scr::spec_humps*>(test::js(e, "u").toQObject()));
    // The script's assignment has to arrive in the C++ object and not just create a property on
    // the script side.
    QCOMPARE(e.made->smoothing_factor(), 2);
}

QTEST_GUILESS_MAIN(tst_spec)
#include "tst_spec.moc"
