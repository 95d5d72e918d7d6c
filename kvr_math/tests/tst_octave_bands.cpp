/*
 * Tests octv, which divides a frequency range into octave or part-octave bands and reads a level
 * for each from a spectrum underneath. Range, ratio and fraction fix the bands; the outer band
 * edges then fix the frequency and resolution of that spectrum, so a layout setting can reshape
 * the transform as well. Samples fed to the rig run through the transform to the bands. The last
 * test compares centres and levels with stored reference cases, while the earlier ones state their
 * expected values here.
 */
#include "spectrum_support.h"

#include <kvr_math/fft.h>
#include <kvr_math/octv.h>
#include <kvr_math/spec.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::fft;
using kvr::math::octv;
using kvr::math::spec;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Covers the indices from and to inclusive, and is empty when from is the greater. The plain
// function pointer accepts a lambda only if it captures nothing.
std::vector<double> band_centres(double (*centre)(int), int from, int to)
{
    std::vector<double> v;
    for (int i = from; i <= to; ++i)
        v.push_back(centre(i));
    return v;
}

} // namespace

class tst_octave_bands : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void spectrum_follows_layout();
    void refused_settings();
    void against_reference_data();
    void against_reference();
};

// A band belongs to the layout when it overlaps the range, even if its centre lies outside. In the
// first row the 7.8125 Hz band counts because its upper edge, 7.8125 x sqrt(2) = 11.05, is above
// the minimum of 10; the 2000 Hz band does not, as it starts at 1414, above 1024.
void tst_octave_bands::layout_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("fraction");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<std::vector<double>>("centres");

    QTest::newRow("defaults") << int(octv::two) << int(octv::one) << 10.0 << 1024.0
                              << std::vector<double>{7.8125, 15.625, 31.25, 62.5, 125, 250, 500, 1000};
    QTest::newRow("thirds, base two")
        << int(octv::two) << int(octv::one_third) << 100.0 << 1000.0
        << band_centres([](int i) { return 1000 * std::pow(2.0, (i - 30) / 3.0); }, 20, 30);
    QTest::newRow("thirds, base ten")
        << int(octv::ten) << int(octv::one_third) << 1000.0 << 1300.0
        << band_centres([](int i) { return 1000 * std::pow(10.0, 0.1 * (i - 30)); }, 30, 31);
    // For sixths 1000 Hz is a band edge, not a centre: index 29 gives 1000 x 2^(-1/12) = 943.9 and
    // index 30 gives 1059.5, and the two bands meet at 1000.
    QTest::newRow("sixths, base two")
        << int(octv::two) << int(octv::one_sixth) << 900.0 << 1100.0
        << band_centres([](int i) { return 1000 * std::pow(2.0, (2 * i - 59) / 12.0); }, 29, 30);
    // The centre, 1995.3 Hz, is below the minimum, but the band runs from 1412.5 to 2818.4 Hz and
    // so covers the range alone.
    QTest::newRow("whole, base ten, from 2000") << int(octv::ten) << int(octv::one) << 2000.0 << 2500.0
                                                << std::vector<double>{1000 * std::pow(10.0, 0.3)};
    QTest::newRow("empty range") << int(octv::two) << int(octv::one) << 10.0 << 5.0 << std::vector<double>{};
}

void tst_octave_bands::layout()
{
    QFETCH(int, ratio);
    QFETCH(int, fraction);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(std::vector<double>, centres);
    rig r(25600);
    auto* o = new octv(r.ch[0]);
    o->set_ratio(octv::ratios(ratio));
    o->set_fraction(octv::fractions(fraction));
    o->set_maximum(maximum);
    o->set_minimum(minimum);
    const std::vector<double> got = o->centres();
    QCOMPARE(got.size(), centres.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got[i] - centres[i]) < 1e-9 * centres[i], qPrintable(QString::number(got[i])));
    if (got.empty()) {
        // An index without a band gives 0 as its edge; the same holds for the index one past the
        // end, checked last.
        QCOMPARE(o->left(0), 0.0);
        return;
    }
    // Edges: G^(-1/2b) and G^(1/2b) times the centre.
    const double b = fraction == octv::one         ? 1
                     : fraction == octv::one_third ? 3
                     : fraction == octv::one_sixth ? 6
                                                   : 12;
    const double g = ratio == octv::two ? 2.0 : std::pow(10.0, 0.3);
    QVERIFY(std::abs(o->left(0) - got[0] * std::pow(g, -1 / (2 * b))) < 1e-9);
    QVERIFY(std::abs(o->right(int(got.size()) - 1) - got.back() * std::pow(g, 1 / (2 * b))) < 1e-9);
    QCOMPARE(o->right(int(got.size())), 0.0);
}

void tst_octave_bands::spectrum_follows_layout()
{
    rig r(25600);
    auto* o = new octv(r.ch[0]);
    spec* s = o->spectrum();
    QCOMPARE(s->window(), fft::blackman);
    QCOMPARE(s->frequency(), 1000 * std::sqrt(2.0));
    // Resolution asked for: 7.8125 / sqrt(2) / 5, snapped to the decimated rate.
    const double fs = 25600.0 / 9;
    const double asked = 7.8125 * std::pow(2.0, -0.5) / 5;
    QVERIFY(std::abs(s->resolution() - asked) < 1e-3);
    // The spectrum has to reach the upper edge of the top band, 1414.2 Hz. Decimation by 9 leaves
    // half the rate at 1422.2 Hz, which covers it; decimation by 10 would leave 1280 Hz, too low.
    QCOMPARE(s->transform()->fs(), fs);

    // No band in range: the spectrum keeps its settings, the result is empty.
    const double before = s->resolution();
    o->set_maximum(5);
    QVERIFY(o->empty());
    QCOMPARE(s->resolution(), before);
    QCOMPARE(s->frequency(), 1000 * std::sqrt(2.0));
}

void tst_octave_bands::refused_settings()
{
    rig r(25600);
    auto* o = new octv(r.ch[0]);
    QSignalSpy inits(o, &octv::initialized);
    // Too low a minimum is refused without a signal and 10 stays. Too high a maximum is cut to the
    // sample rate and does initialise again, which makes the single count below.
    o->set_minimum(0.05);
    QCOMPARE(o->minimum(), 10.0);
    o->set_maximum(1e9);
    QCOMPARE(o->maximum(), 25600.0);
    QCOMPARE(inits.count(), 1);
    QSignalSpy units(o, &octv::unit_changed);
    o->set_unit(kvr::unit_linear);
    QCOMPARE(units.count(), 0);
    o->set_unit(kvr::unit_db);
    QCOMPARE(units.count(), 1);

    // Bands above the band the spectrum reaches (half the rate) read NaN.
    const std::size_t n = o->spectrum()->transform()->frame_samples();
    // With the maximum at 25600 the last band is centred on 32000 Hz, with its lower edge at
    // 22627, while half the rate is only 12800 Hz.
    r.feed(tone(1.0, 1000, 25600, n), 4096);
    QVERIFY(!o->empty());
    QVERIFY(std::isfinite(o->front().second));
    QVERIFY(std::isnan(o->back().second));
}

void tst_octave_bands::against_reference_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("look");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("key");

    // index picks the case in the reference data (0 whole octaves, 1 thirds) and key the list of
    // expected levels in it, so look and unit have to agree with the key.
    QTest::newRow("whole, largest line") << 0 << int(octv::amplitude) << 0 << "amplitude";
    QTest::newRow("whole, RMS") << 0 << int(octv::rms) << 0 << "rms";
    QTest::newRow("whole, largest line, dB") << 0 << int(octv::amplitude) << 1 << "amplitude_db";
    QTest::newRow("thirds, largest line") << 1 << int(octv::amplitude) << 0 << "amplitude";
    QTest::newRow("thirds, RMS") << 1 << int(octv::rms) << 0 << "rms";
}

void tst_octave_bands::against_reference()
{
    QFETCH(int, index);
    QFETCH(int, look);
    QFETCH(int, unit);
    QFETCH(QString, key);
    const QJsonObject ref = reference().value(QStringLiteral("octaves")).toObject();
    const QJsonObject c = ref.value(QStringLiteral("cases")).toArray()[index].toObject();
    const double rate = ref.value(QStringLiteral("rate")).toDouble();
    rig r(rate);
    auto* o = new octv(r.ch[0]);
    o->set_fraction(octv::fractions(c.value(QStringLiteral("fraction")).toInt()));
    o->set_look(octv::looks(look));
    o->set_unit(kvr::units(unit));
    const QJsonObject shape = c.value(QStringLiteral("transform")).toObject();
    // Checked before data is fed: with another resolution the bands would draw on other lines, and
    // the levels could not be compared.
    QCOMPARE(o->spectrum()->resolution(), shape.value(QStringLiteral("resolution")).toDouble());
    QCOMPARE(qint64(o->spectrum()->size()), qint64(shape.value(QStringLiteral("M")).toInt()));

    QSignalSpy changed(o, &octv::changed);
    const std::size_t n = std::size_t(c.value(QStringLiteral("samples")).toInt());
    r.feed(make_signal(rate, n, ref.value(QStringLiteral("signal")).toObject()), 1000);
    // The samples of a case give two results; the levels compared below are those after the
    // second.
    QCOMPARE(changed.count(), 2);

    const std::vector<double> centres = doubles(c.value(QStringLiteral("centres")));
    const std::vector<double> want = doubles(c.value(key));
    QCOMPARE(o->size(), centres.size());
    std::vector<double> got;
    for (std::size_t i = 0; i < o->size(); ++i) {
        QVERIFY(std::abs((*o)[i].first - centres[i]) < 1e-12 * centres[i]);
        got.push_back((*o)[i].second);
    }
    const double e = relative_error(got, want);
    QVERIFY2(e < 1e-11, qPrintable(QString::number(e)));
}

QTEST_GUILESS_MAIN(tst_octave_bands)
#include "tst_octave_bands.moc"
