/*
 * Tests psd, the averaged power density of one channel, and cpsd, the complex cross density of
 * two. Expected values come from the reference data, from a unit cosine whose density can be
 * worked out, or from comparing the two classes with each other. A cpsd can be built on channels
 * or on the transforms of existing spectra, and in both cases frames of its two sides have to pair
 * up before a result comes.
 */
#include "spectrum_support.h"

#include <kvr_math/cpsd.h>
#include <kvr_math/fft.h>
#include <kvr_math/psd.h>
#include <kvr_math/spec.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::cpsd;
using kvr::math::fft;
using kvr::math::psd;
using kvr::math::spec;

namespace {

// Read on first use and kept until the program ends, so the returned reference stays valid
// throughout the tests.
const QJsonObject& spectra()
{
    static const QJsonObject o = reference().value(QStringLiteral("spectra")).toObject();
    return o;
}

double fixture_rate()
{
    return spectra().value(QStringLiteral("rate")).toDouble();
}

// A template because psd and spec are both set up through it with the band, resolution and window
// of the reference data. Overlap and average are left to the caller.
template <typename T>
void configure(T& t)
{
    t.set_frequency(spectra().value(QStringLiteral("frequency")).toDouble());
    t.set_resolution(spectra().value(QStringLiteral("resolution")).toDouble());
    t.set_window(fft::windows(spectra().value(QStringLiteral("window")).toInt()));
}

// Sends both signals together, so the rig must have two channels even where a test reads only the
// first.
void feed_fixture(rig& r)
{
    const std::size_t n = std::size_t(spectra().value(QStringLiteral("samples")).toInt());
    r.feed_all({make_signal(fixture_rate(), n, spectra().value(QStringLiteral("signal_a")).toObject()),
                make_signal(fixture_rate(), n, spectra().value(QStringLiteral("signal_b")).toObject())},
               100);
}

} // namespace

class tst_spectral_density : public QObject
{
    Q_OBJECT

private slots:
    void density_against_reference();
    void publishes_after_a_full_ring();
    void cross_density_against_reference();
    void cross_density_of_a_channel_with_itself();
    void cross_density_waits_for_both();
};

void tst_spectral_density::density_against_reference()
{
    rig r(fixture_rate(), 2);
    auto* p = new psd(r.ch[0]);
    configure(*p);
    p->transform()->set_overlap(spectra().value(QStringLiteral("overlap")).toInt());
    p->set_average(spectra().value(QStringLiteral("psd_average")).toInt());
    QCOMPARE(p->average(), 3);
    QCOMPARE(p->ad(), r.ch[0]);
    feed_fixture(r);
    const double e = relative_error(*p, doubles(spectra().value(QStringLiteral("psd_mean"))));
    QVERIFY2(e < 1e-12, qPrintable(QString::number(e)));
    QCOMPARE(p->cnt(), p->samples());
    QCOMPARE(p->acq_time(), 3 * p->transform()->acq_time());
}

void tst_spectral_density::publishes_after_a_full_ring()
{
    // Average 8 (the default): nothing before the 9th frame, then the mean of
    // the last eight.
    rig r(2048);
    auto* p = new psd(r.ch[0]);
    QCOMPARE(p->average(), 8);
    p->set_frequency(1024);
    p->set_resolution(8);
    QSignalSpy acquired(p, &psd::acquired);
    QSignalSpy changed(p, &psd::changed);
    for (int frame = 1; frame <= 8; ++frame) {
        r.feed(tone(1.0, 96.0, 2048, 256));
        // changed comes for these frames too, although the values are still zero. acquired carries
        // the filling level in percent, from 100 / 8 = 12.5 to 100, and starts again at 12.5 with
        // the 9th frame.
        QVERIFY(std::all_of(p->begin(), p->end(), [](double v) { return v == 0; }));
    }
    QCOMPARE(changed.count(), 8);
    QCOMPARE(acquired.at(0).at(0).toDouble(), 12.5);
    QCOMPARE(acquired.at(7).at(0).toDouble(), 100.0);
    r.feed(tone(1.0, 96.0, 2048, 256));
    QCOMPARE(acquired.at(8).at(0).toDouble(), 12.5);
    // A unit cosine on line 12: |X| = 1.051 N / 2, window power 1.051^2.
    const double want = std::pow(1.051 * 128, 2) * 2 / (129 * 2048.0 * 1.051 * 1.051);
    // The 1.051 cancels out, which leaves 128^2 x 2 / (129 x 2048) = 16 / 129, about 0.124.
    QVERIFY(std::abs((*p)[12] - want) < 1e-12 * want);
    QVERIFY((*p)[0] < 1e-20);
}

void tst_spectral_density::cross_density_against_reference()
{
    // Over the transforms of two spectra, which keep owning them.
    rig r(fixture_rate(), 2);
    auto* a = new spec(spec::ausp, r.ch[0]);
    auto* b = new spec(spec::ausp, r.ch[1]);
    // Both sides need equal settings and overlap, so that a line and a frame of one match those of
    // the other.
    for (spec* s : {a, b}) {
        configure(*s);
        s->set_overlap(spectra().value(QStringLiteral("overlap")).toInt());
    }
    auto* g = new cpsd(a->transform(), b->transform());
    g->set_average(1);
    QSignalSpy changed(g, &cpsd::changed);
    feed_fixture(r);
    QCOMPARE(changed.count(), spectra().value(QStringLiteral("frames")).toInt());
    std::vector<double> re, im;
    for (const std::complex<double>& v : *g) {
        re.push_back(v.real());
        im.push_back(v.imag());
    }
    const std::vector<double> want_re = doubles(spectra().value(QStringLiteral("cpsd_re")));
    const std::vector<double> want_im = doubles(spectra().value(QStringLiteral("cpsd_im")));
    double scale = 0;
    // Both parts are measured against the largest expected modulus, since a real or imaginary part
    // near zero would make an error relative to itself meaningless.
    for (std::size_t i = 0; i < want_re.size(); ++i)
        scale = std::max(scale, std::hypot(want_re[i], want_im[i]));
    QVERIFY(relative_error(re, want_re, scale) < 1e-12);
    QVERIFY(relative_error(im, want_im, scale) < 1e-12);
    delete g;
    QVERIFY(a->transform() && b->transform());
}

void tst_spectral_density::cross_density_of_a_channel_with_itself()
{
    rig r(fixture_rate(), 2);
    auto* g = new cpsd(r.ch[0], r.ch[0]);
    auto* p = new psd(r.ch[0]);
    // Both objects are handled as plain QObject here, so the settings go by property name. They
    // must be equal for the line-by-line comparison below.
    for (auto* t : {static_cast<QObject*>(g), static_cast<QObject*>(p)}) {
        t->setProperty("frequency", 1024.0);
        t->setProperty("resolution", 8.0);
        t->setProperty("window", int(fft::hann));
        t->setProperty("average", 2);
    }
    feed_fixture(r);
    QCOMPARE(g->size(), p->size());
    for (std::size_t i = 0; i < p->size(); ++i) {
        // A spectrum times its own conjugate is |X|^2: no imaginary part, not below zero, and
        // equal to the power density.
        QCOMPARE((*g)[i].imag(), 0.0);
        QVERIFY((*g)[i].real() >= 0);
        // With <= a line of exactly 0 passes, where < would fail on 0 < 0.
        QVERIFY(std::abs((*g)[i].real() - (*p)[i]) <= 1e-12 * (*p)[i]);
    }
}

void tst_spectral_density::cross_density_waits_for_both()
{
    // Channels of two devices: the second lags by whole frames.
    rig ra(2048);
    rig rb(2048);
    auto* g = new cpsd(ra.ch[0], rb.ch[0]);
    g->set_frequency(1024);
    g->set_resolution(8);
    g->set_average(1);
    QSignalSpy changed(g, &cpsd::changed);
    // Three frames of 256 samples reach the first side, then two the second, and no result comes.
    // The third brings the sides level and gives one result, not three, so the earlier frames of
    // the first side do not wait for late partners.
    ra.feed(tone(1.0, 96.0, 2048, 3 * 256));
    QCOMPARE(changed.count(), 0);
    rb.feed(tone(1.0, 96.0, 2048, 2 * 256));
    QCOMPARE(changed.count(), 0);
    QVERIFY(std::all_of(g->begin(), g->end(), [](const std::complex<double>& v) { return v == 0.0; }));
    rb.feed(tone(1.0, 96.0, 2048, 256));
    QCOMPARE(changed.count(), 1);
    QVERIFY(std::abs((*g)[12]) > 0);
}

QTEST_GUILESS_MAIN(tst_spectral_density)
#include "tst_spectral_density.moc"
