/*
 * Checks spectra computed from fed samples, both against stored reference arrays and against
 * values worked out by hand. A typical test builds a rig, creates a spectrum on one of its
 * channels, sets band, resolution and averaging, and attaches signal spies before it feeds
 * samples, so that the spies count the frames of that feed alone. Results are then read from the
 * spectrum itself, which is indexed by line number. The reference tests take their settings,
 * signals and expected lines from one shared JSON object, so both sides of a comparison describe
 * the same case.
 */
#include "spectrum_support.h"

#include <kvr_math/fft.h>
#include <kvr_math/spec.h>
#include <kvr_math/spec_meas.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::fft;
using kvr::math::spec;

namespace {

// The static local looks the section up once; later calls return a reference to the same object.
const QJsonObject& spectra()
{
    static const QJsonObject o = reference().value(QStringLiteral("spectra")).toObject();
    return o;
}

// A spectrum over the fixture's frames: 2048 Hz, 1024 Hz band, 8 Hz lines.
spec* fixture_spectrum(rig& r, spec::types type, std::size_t channel = 0)
{
    auto* s = new spec(type, r.ch[channel]);
    s->set_frequency(spectra().value(QStringLiteral("frequency")).toDouble());
    s->set_resolution(spectra().value(QStringLiteral("resolution")).toDouble());
    s->set_window(fft::windows(spectra().value(QStringLiteral("window")).toInt()));
    s->set_overlap(spectra().value(QStringLiteral("overlap")).toInt());
    return s;
}

// Both signals are made with one rate and one sample count, so the two channels stay aligned. The
// rig must have been built with two channels, even where the spectrum uses only the first.
void feed_fixture(rig& r)
{
    const double rate = spectra().value(QStringLiteral("rate")).toDouble();
    const std::size_t n = std::size_t(spectra().value(QStringLiteral("samples")).toInt());
    r.feed_all({make_signal(rate, n, spectra().value(QStringLiteral("signal_a")).toObject()),
                make_signal(rate, n, spectra().value(QStringLiteral("signal_b")).toObject())},
               100);
}

// Records what the spectrum holds when each hook runs.
class hooked_spec : public spec
{
public:
    using spec::spec;
    std::vector<double> before;
    std::vector<double> after;

protected:
    void before_updating() override { before.push_back(empty() ? NAN : (*this)[1]); }
    void after_updating() override { after.push_back(empty() ? NAN : (*this)[1]); }
};

} // namespace

// Qt Test runs the private slots as tests; a slot that has a partner with the suffix _data runs
// once for each row of that table.
class tst_spectrum : public QObject
{
    Q_OBJECT

private slots:
    void against_reference_data();
    void against_reference();
    void line_amplitude();
    void moving_average();
    void units();
    void density_type();
    void power_density_data();
    void power_density();
    void hooks_see_each_spectrum();
    void stop_acquisition();
    void measurements();
};

void tst_spectrum::against_reference_data()
{
    // Type and unit travel as plain integers and are cast back to their enums in the test. The key
    // names the reference array to compare with, and the tolerance is wider for the decibel and
    // phase rows.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("average");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("amplitude") << int(spec::ausp) << 0 << 1 << "ausp" << 1e-12;
    QTest::newRow("amplitude dB") << int(spec::ausp) << 1 << 1 << "ausp_db" << 1e-11;
    QTest::newRow("amplitude RMS") << int(spec::ausp) << 2 << 1 << "ausp_rms" << 1e-12;
    QTest::newRow("amplitude, mean of 3") << int(spec::ausp) << 0 << 3 << "ausp_mean3" << 1e-12;
    QTest::newRow("envelope") << int(spec::spen) << 0 << 1 << "spen" << 1e-12;
    QTest::newRow("phase") << int(spec::phase) << 0 << 1 << "phase" << 1e-10;
    QTest::newRow("density") << int(spec::psd) << 0 << 1 << "psd_last" << 1e-12;
    QTest::newRow("density, mean of 3") << int(spec::psd) << 0 << 3 << "psd_mean" << 1e-12;
}

void tst_spectrum::against_reference()
{
    QFETCH(int, type);
    QFETCH(int, unit);
    QFETCH(int, average);
    QFETCH(QString, key);
    QFETCH(double, tolerance);

    rig r(spectra().value(QStringLiteral("rate")).toDouble(), 2);
    spec* s = fixture_spectrum(r, spec::types(type));
    s->set_unit(kvr::units(unit));
    s->set_average(average);
    const QJsonObject shape = spectra().value(QStringLiteral("transform")).toObject();
    // The transform's rate and the number of lines are checked before any data flows, so a wrong
    // setup fails here and not as a numeric difference further down.
    QCOMPARE(s->transform()->fs(), shape.value(QStringLiteral("fs")).toDouble());
    QCOMPARE(qint64(s->size()), qint64(shape.value(QStringLiteral("M")).toInt()));
    QSignalSpy frames(s, &spec::changed);
    feed_fixture(r);
    QCOMPARE(frames.count(), spectra().value(QStringLiteral("frames")).toInt());

    // After the feed the spectrum holds its last state, so one comparison covers the final frame
    // or, with an average of 3, the final mean.
    const std::vector<double> want = doubles(spectra().value(key));
    const double e = relative_error(*s, want);
    QVERIFY2(e < tolerance, qPrintable(QString::number(e)));
}

void tst_spectrum::line_amplitude()
{
    // A cosine of amplitude 1 on a line, rectangular window: 1.051 N / (2M).
    rig r(2048);
    auto* s = new spec(spec::ausp, r.ch[0]);
    s->set_frequency(1024);
    s->set_resolution(8);
    r.feed(tone(1.0, 96.0, 2048, 256));
    QCOMPARE(s->size(), std::size_t(129));
    QVERIFY(std::abs((*s)[12] - 1.051 * 256 / (2 * 129)) < 1e-12);
    QVERIFY((*s)[11] < 1e-12 && (*s)[13] < 1e-12);
}

void tst_spectrum::moving_average()
{
    rig r(2048);
    auto* s = new spec(spec::ausp, r.ch[0]);
    s->set_frequency(1024);
    s->set_resolution(8);
    s->set_average(4);
    QSignalSpy acquired(s, &spec::acquired);
    const double line = 1.051 * 256 / (2 * 129);
    const double amplitudes[] = {1, 3, 2, 6, 4, 8};
    // Each frame holds one amplitude; the spectrum is the mean of the last
    // (up to) four frames.
    const double means[] = {1, 2, 2, 3, 15.0 / 4, 5};
    for (int i = 0; i < 6; ++i) {
        r.feed(tone(amplitudes[i], 96.0, 2048, 256));
        QVERIFY2(std::abs((*s)[12] - means[i] * line) < 1e-11, qPrintable(QString::number(i)));
    }
    QList<double> got;
    for (const QList<QVariant>& a : acquired)
        got.append(a.at(0).toDouble());
    // The signal carries the fill of the ring in percent, a quarter per frame. It starts over at
    // 25 after the fourth frame, although the mean goes on covering four frames.
    QCOMPARE(got, (QList<double>{25, 50, 75, 100, 25, 50}));

    // A new average restarts the ring; average 1 always reports 100.
    s->set_average(1);
    // 512 samples are two frames, each reported as complete. The acquisition time is that of one
    // frame: 256 / 2048 = 0.125 s.
    QSignalSpy single(s, &spec::acquired);
    r.feed(tone(7, 96.0, 2048, 512));
    QCOMPARE(single.count(), 2);
    QCOMPARE(single.at(1).at(0).toDouble(), 100.0);
    QVERIFY(std::abs((*s)[12] - 7 * line) < 1e-11);
    QCOMPARE(s->acq_time(), 0.125);
}

void tst_spectrum::units()
{
    rig r(25600);
    auto* s = new spec(spec::ausp, r.ch[0]);
    QSignalSpy changed(s, &spec::unit_changed);
    // Setting the unit that is already in force must not emit the signal, so the count below is
    // still 0.
    s->set_unit(kvr::unit_linear);
    QCOMPARE(changed.count(), 0);
    // Scripts pass the unit as an integer.
    QVERIFY(s->setProperty("unit", 2));
    QCOMPARE(s->unit(), kvr::unit_rms);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s->property("unit").toInt(), 2);
    QVERIFY(s->setProperty("window", int(fft::flattop)));
    QCOMPARE(s->window(), fft::flattop);
}

// The same object is switched twice between calculations. Equal counts of spectrum and transform
// signals show that a switch leaves no second driver connected, which would calculate a frame
// twice.
void tst_spectrum::density_type()
{
    // set_type switches the driver of the spectrum: one calculation per frame.
    rig r(spectra().value(QStringLiteral("rate")).toDouble(), 2);
    spec* s = fixture_spectrum(r, spec::ausp);
    s->set_type(spec::psd);
    QSignalSpy frames(s, &spec::changed);
    QSignalSpy transformed(s->transform(), &fft::changed);
    feed_fixture(r);
    QCOMPARE(frames.count(), spectra().value(QStringLiteral("frames")).toInt());
    QCOMPARE(transformed.count(), frames.count());
    const double e = relative_error(*s, doubles(spectra().value(QStringLiteral("psd_last"))));
    QVERIFY2(e < 1e-12, qPrintable(QString::number(e)));

    s->set_type(spec::phase);
    QSignalSpy more(s, &spec::changed);
    // The transform is asked for again after the switch, so the spy does not depend on the earlier
    // pointer.
    QSignalSpy more_transformed(s->transform(), &fft::changed);
    feed_fixture(r);
    QVERIFY(more.count() > 0);
    QCOMPARE(more.count(), more_transformed.count());
}

void tst_spectrum::power_density_data()
{
    QTest::addColumn<double>("f0");
    QTest::addColumn<double>("f1");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("0, 0: line 1") << 0.0 << 0.0 << 1 << 1;
    QTest::newRow("10 .. 30") << 10.0 << 30.0 << 1 << 3;
    QTest::newRow("30 .. 10") << 30.0 << 10.0 << 1 << 3;
    QTest::newRow("rounded bounds") << 14.9 << 25.0 << 1 << 3;
    QTest::newRow("beyond the spectrum") << 150.0 << 5000.0 << 15 << 20;
    QTest::newRow("negative bound") << 20.0 << -40.0 << 2 << 20;
    QTest::newRow("both negative") << -10.0 << -40.0 << 20 << 20;
}

void tst_spectrum::power_density()
{
    QFETCH(double, f0);
    QFETCH(double, f1);
    QFETCH(int, from);
    QFETCH(int, to);
    rig r(25600);
    auto* s = new spec(spec::ausp, r.ch[0]);
    QCOMPARE(s->size(), std::size_t(21));
    for (std::size_t n = 0; n < s->size(); ++n)
        (*s)[n] = 1.0 + double(n);
    double want = 0;
    for (int n = from; n <= to; ++n)
        want += (1.0 + n) * (1.0 + n) / (n * 10.0);
    QCOMPARE(s->get_power_density(f0, f1), want);

    s->set_average(2); // restarts with zeros
    QCOMPARE(s->get_power_density(0, 200), 0.0);
}

void tst_spectrum::hooks_see_each_spectrum()
{
    rig r(2048);
    auto* s = new hooked_spec(spec::ausp, r.ch[0]);
    s->set_frequency(1024);
    s->set_resolution(8);
    r.feed(tone(1.0, 8.0, 2048, 256));
    r.feed(tone(2.0, 8.0, 2048, 256));
    const double line = 1.051 * 256 / (2 * 129);
    QCOMPARE(s->before.size(), std::size_t(2));
    QCOMPARE(s->after.size(), std::size_t(2));
    QCOMPARE(s->before[0], 0.0);
    QVERIFY(std::abs(s->after[0] - line) < 1e-12);
    // The hook that runs before an update must still see the previous spectrum, so its second
    // record equals what the first update left behind.
    QCOMPARE(s->before[1], s->after[0]);
    QVERIFY(std::abs(s->after[1] - 2 * line) < 1e-12);
}

void tst_spectrum::stop_acquisition()
{
    rig r(25600);
    auto* s = new spec(spec::ausp, r.ch[0]);
    QSignalSpy frames(s, &spec::changed);
    // With the default settings 2560 samples at 25600/s give exactly one frame; after the stop,
    // twice as many must add none.
    r.feed(tone(1.0, 50.0, 25600, 2560));
    QCOMPARE(frames.count(), 1);
    s->stop_acq();
    r.feed(tone(1.0, 50.0, 25600, 2 * 2560));
    QCOMPARE(frames.count(), 1);
}

void tst_spectrum::measurements()
{
    using kvr::math::spec_meas;
    // The maximum 4 occurs at indexes 1 and 3. The first one counts, so with a step of 2.5 the
    // frequency is 2.5 and not 7.5. A range of one element gives 0. The squares add up to 46.
    const std::vector<double> v{1, 4, 2, 4, 3};
    QCOMPARE(spec_meas::max(v.cbegin(), v.cend()), 4.0);
    QCOMPARE(spec_meas::freq_max(v.cbegin(), v.cend(), 2.5), 2.5);
    QCOMPARE(spec_meas::freq_max(v.cbegin(), v.cbegin() + 1, 2.5), 0.0);
    QCOMPARE(spec_meas::rms(v.cbegin(), v.cend()), std::sqrt(46.0 / 5));
    QVERIFY(QMetaType::fromType<spec_meas>().isValid());
}

QTEST_GUILESS_MAIN(tst_spectrum)
#include "tst_spectrum.moc"
