#include "kvr_math/resampler.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using kvr::math::resampler;

namespace {

struct fit
{
    double amplitude;
    double residual; // RMS of what the sine leaves, relative to its amplitude
};

// Least-squares fit of a cos(w k) + b sin(w k) at the expected frequency: a
// wrong amplitude shows in the amplitude, a wrong output rate as a phase drift
// that the fit cannot follow.
fit fit_sine(const std::vector<float>& y, std::size_t from, double cycles_per_sample)
{
    const double w = 2.0 * std::numbers::pi * cycles_per_sample;
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (std::size_t k = from; k < y.size(); ++k) {
        const double c = std::cos(w * double(k));
        const double s = std::sin(w * double(k));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[k] * c;
        ys += y[k] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    double err = 0;
    for (std::size_t k = from; k < y.size(); ++k) {
        const double e = y[k] - a * std::cos(w * double(k)) - b * std::sin(w * double(k));
        err += e * e;
    }
    const double amplitude = std::hypot(a, b);
    return {amplitude, std::sqrt(err / double(y.size() - from)) / amplitude};
}

// Pushes inputs samples of a sine of the given amplitude and frequency and
// collects the outputs; empty when a frame and out() disagree.
std::vector<float> run(resampler& r, double cycles_per_input, double amplitude, long inputs)
{
    std::vector<float> y;
    // A rotating phasor: as exact as sin() over these lengths, and cheaper.
    const std::complex<double> step = std::polar(1.0, 2.0 * std::numbers::pi * cycles_per_input);
    std::complex<double> z(0.0, amplitude);
    for (long t = 0; t < inputs; ++t) {
        float x = float(z.real());
        z *= step;
        if (r.process(&x)) {
            y.push_back(r.out(0));
            if (x != r.out(0)) {
                return {}; // the frame must carry the output too
            }
        }
    }
    return y;
}

} // namespace

class tst_resampler : public QObject
{
    Q_OBJECT

private slots:
    void sine_data();
    void sine();
    void empty_cascade();
    void resetup_replaces_cascade();
    void channels_stay_apart();
    void invalid_setup();
    void large_factors_data();
    void large_factors();
};

void tst_resampler::sine_data()
{
    QTest::addColumn<int>("factor");
    // 64000 and 64007 are where the plain split a / 64 + 1 is refused by the
    // converter; 64007 is prime, so no exact split exists at all.
    for (int factor : {1, 2, 13, 64, 65, 5000, 64000, 64007, 70000}) {
        QTest::addRow("%d", factor) << factor;
    }
}

void tst_resampler::sine()
{
    QFETCH(int, factor);
    resampler r(1);
    QVERIFY(r.setup(factor));

    // 30 % of the output band; 150 output samples, the first 80 of which
    // cover the cascade's delay and settling.
    const int outputs = 150;
    const double cycles_per_output = 0.3 * 0.5;
    const long inputs = long(outputs) * factor;
    const std::vector<float> y = run(r, cycles_per_output / factor, 0.5, inputs);
    QVERIFY(!y.empty());
    QVERIFY2(std::abs(int(y.size()) - outputs) <= 1, qPrintable(QString::number(y.size())));

    const fit f = fit_sine(y, 80, cycles_per_output);
    // The converters keep the pass band flat to a few 1e-7; a residual of 1e-5
    // allows a phase drift of well under 1e-6 cycles per output sample.
    QVERIFY2(std::abs(f.amplitude - 0.5) < 0.5 * 1e-4, qPrintable(QString::number(f.amplitude, 'g', 10)));
    QVERIFY2(f.residual < 1e-5, qPrintable(QString::number(f.residual, 'g', 6)));
}

void tst_resampler::empty_cascade()
{
    resampler r(2);
    float frame[2] = {1.5f, -2.5f};
    QVERIFY(r.process(frame));
    QCOMPARE(frame[0], 1.5f);
    QCOMPARE(frame[1], -2.5f);
    QCOMPARE(r.out(0), 0.0f);
    QCOMPARE(r.out(1), 0.0f);
    QVERIFY(std::isnan(r.out(2)));
    QVERIFY(std::isnan(r.out(-1)));

    QVERIFY(r.setup(4));
    r.clear();
    frame[0] = 3.0f;
    QVERIFY(r.process(frame));
    QCOMPARE(frame[0], 3.0f);
}

void tst_resampler::resetup_replaces_cascade()
{
    // A resampler set up again behaves exactly like a fresh one: same priming,
    // no history from the first cascade.
    resampler used(1);
    QVERIFY(used.setup(4));
    QVERIFY(!run(used, 0.01, 1.0, 5000).empty());
    QVERIFY(used.setup(3));
    QCOMPARE(used.out(0), 0.0f);

    resampler fresh(1);
    QVERIFY(fresh.setup(3));
    int outputs = 0;
    for (int t = 0; t < 3000; ++t) {
        float a = float(std::sin(0.02 * t));
        float b = a;
        const bool ra = used.process(&a);
        const bool rb = fresh.process(&b);
        QCOMPARE(ra, rb);
        if (ra) {
            QCOMPARE(a, b);
            ++outputs;
        }
    }
    QVERIFY(std::abs(outputs - 1000) <= 1);
}

void tst_resampler::channels_stay_apart()
{
    // Each channel of a frame is decimated on its own, exactly as a one-channel
    // cascade would do it.
    resampler two(2);
    resampler first(1);
    resampler second(1);
    QVERIFY(two.setup(13));
    QVERIFY(first.setup(13));
    QVERIFY(second.setup(13));
    int outputs = 0;
    for (int t = 0; t < 13 * 200; ++t) {
        float frame[2] = {float(std::sin(0.003 * t)), float(0.25 * std::cos(0.011 * t) + 0.1)};
        float a = frame[0];
        float b = frame[1];
        const bool r2 = two.process(frame);
        QCOMPARE(first.process(&a), r2);
        QCOMPARE(second.process(&b), r2);
        if (r2) {
            ++outputs;
            QCOMPARE(frame[0], a);
            QCOMPARE(frame[1], b);
            QCOMPARE(two.out(1), b);
        }
    }
    QVERIFY(std::abs(outputs - 200) <= 1);
}

void tst_resampler::invalid_setup()
{
    resampler r(1);
    QVERIFY(r.setup(8));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot decimate"));
    QVERIFY(!r.setup(0));
    float x = 0.75f;
    QVERIFY(r.process(&x)); // no cascade left behind: the frame passes unchanged
    QCOMPARE(x, 0.75f);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot decimate"));
    QVERIFY(!r.setup(-3));

    resampler none(0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot decimate"));
    QVERIFY(!none.setup(4));
}

void tst_resampler::large_factors_data()
{
    QTest::addColumn<int>("factor");
    QTest::newRow("2*64007") << 128014;
    QTest::newRow("prime 999983") << 999983;
    QTest::newRow("2^30") << (1 << 30);
    QTest::newRow("3^19") << 1162261467;
    QTest::newRow("INT_MAX, prime") << INT_MAX;
}

void tst_resampler::large_factors()
{
    // Up to INT_MAX, with prime factors of any size, the converter accepts
    // every stage of the cascade.
    QFETCH(int, factor);
    resampler r(1);
    QVERIFY(r.setup(factor));
    float x = 1.0f;
    QVERIFY(!r.process(&x));
}

QTEST_APPLESS_MAIN(tst_resampler)
#include "tst_resampler.moc"
