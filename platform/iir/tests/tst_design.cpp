// Parameter rules of the designs (rejection, clamping, mappings), the levels
// at the cut-off of every family and order, shelves, Legendre against
// Butterworth, and the dispatcher.

#include <kvr_iir/bessel.h>
#include <kvr_iir/butterworth.h>
#include <kvr_iir/chebyshev1.h>
#include <kvr_iir/chebyshev2.h>
#include <kvr_iir/design.h>
#include <kvr_iir/elliptic.h>
#include <kvr_iir/legendre.h>
#include <kvr_iir/rbj.h>

#include <QtTest>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace kvr::iir;

// QTest::addColumn and QFETCH need the enums as metatypes. The macro specialises a Qt template and
// therefore has to stand outside the namespaces.
Q_DECLARE_METATYPE(family)
Q_DECLARE_METATYPE(response_type)

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// f and rate are in the same unit, while response() takes the fraction: 100 at rate 1000 asks for
// 0.1.
double magnitude(const cascade& c, double f, double rate)
{
    return std::abs(c.response(f / rate));
}
// An amplitude ratio in dB: 0.7071 gives about -3.01, and 0 gives minus infinity.
double db(double x)
{
    return 20 * std::log10(x);
}

// Compares exactly, without tolerance, so it holds where both designs reach the same arithmetic
// with the same inputs. Two empty cascades count as the same; the tests therefore also check that
// the designs succeeded.
bool same(const cascade& a, const cascade& b)
{
    // Must come first, because the loop indexes both lists by the size of a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const biquad& x = a.sections()[i];
        const biquad& y = b.sections()[i];
        if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
            return false;
    }
    return true;
}

// A valid set that serves all families, so a test changes just the fields it is about. The band
// runs from 90 to 110 at a rate of 1000.
parameters typical()
{
    parameters p;
    p.rate = 1000;
    p.order = 4;
    p.frequency = 100;
    p.width = 20;
    p.gain = 6;
    p.ripple = 1;
    p.stop = 40;
    p.q = 2;
    p.slope = 1;
    return p;
}

} // namespace

class tst_design : public QObject
{
    Q_OBJECT

private slots:
    // A bad rate or a non-finite parameter gives no design; a cascade that held
    // one is emptied and then passes the signal unchanged.
    void no_design_data()
    {
        QTest::addColumn<family>("f");
        QTest::addColumn<response_type>("t");
        // The name of the parameter to overwrite with value. An empty name leaves the parameters
        // valid, so that the family or the type must be the reason for the refusal.
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::newRow("rate 0") << family::butterworth << response_type::lowpass << "rate" << 0.0;
        QTest::newRow("rate negative") << family::bessel << response_type::bandpass << "rate" << -1000.0;
        QTest::newRow("rate NaN") << family::elliptic << response_type::lowpass << "rate" << not_a_number;
        QTest::newRow("rate infinite") << family::rbj << response_type::lowpass << "rate" << inf;
        QTest::newRow("frequency NaN")
            << family::chebyshev1 << response_type::highpass << "frequency" << not_a_number;
        QTest::newRow("width infinite") << family::legendre << response_type::bandstop << "width" << inf;
        QTest::newRow("ripple NaN") << family::chebyshev1 << response_type::lowpass << "ripple"
                                    << not_a_number;
        QTest::newRow("stop NaN") << family::chebyshev2 << response_type::lowpass << "stop" << not_a_number;
        // The elliptic designs read their roll-off from the slope field.
        QTest::newRow("roll-off infinite") << family::elliptic << response_type::bandpass << "slope" << inf;
        QTest::newRow("gain NaN") << family::butterworth << response_type::bandshelf << "gain"
                                  << not_a_number;
        QTest::newRow("rbj q NaN") << family::rbj << response_type::allpass << "q" << not_a_number;
        QTest::newRow("rbj width NaN") << family::rbj << response_type::bandpass2 << "width" << not_a_number;
        QTest::newRow("unsupported type") << family::chebyshev2 << response_type::lowshelf << "" << 0.0;
        // The rbj family offers bandpass1 and bandpass2 in place of the plain type.
        QTest::newRow("rbj plain band-pass") << family::rbj << response_type::bandpass << "" << 0.0;
        // One past the last enumerator: families run from 0 to 6, and types from 0 to 9 in the
        // next row.
        QTest::newRow("unknown family") << family(7) << response_type::lowpass << "" << 0.0;
        QTest::newRow("unknown type") << family::butterworth << response_type(10) << "" << 0.0;
    }

    void no_design()
    {
        QFETCH(family, f);
        QFETCH(response_type, t);
        QFETCH(QString, field);
        QFETCH(double, value);
        parameters p = typical();
        // A misspelled field name ends in nullptr and leaves the parameters valid. For a supported
        // type the design then succeeds and the row fails, so the mistake shows.
        double* target = field == "rate"        ? &p.rate
                         : field == "frequency" ? &p.frequency
                         : field == "width"     ? &p.width
                         : field == "ripple"    ? &p.ripple
                         : field == "stop"      ? &p.stop
                         : field == "slope"     ? &p.slope
                         : field == "gain"      ? &p.gain
                         : field == "q"         ? &p.q
                                                : nullptr;
        if (target)
            *target = value;
        cascade c;
        // Fills the cascade first; otherwise the check for empty below would pass without anything
        // having been cleared.
        QVERIFY(butterworth::lowpass(c, 1000, 4, 100));
        QVERIFY(!design(c, f, t, p));
        QVERIFY(c.empty());
        std::vector<double> x{1.0, -2.5, 3.25, 0.0, 7.0};
        const auto original = x;
        c.process(x.data(), x.size());
        QCOMPARE(x, original);
    }

    // Orders below 1 must give the filter of order 1, and orders above 50 the one of order 50.
    // Low-pass, band-pass and band-stop each take one of the cases.
    void order_is_clamped()
    {
        cascade a;
        cascade b;
        for (family f : {family::butterworth, family::bessel, family::elliptic, family::legendre}) {
            parameters p = typical();
            p.order = 0;
            QVERIFY(design(a, f, response_type::lowpass, p));
            p.order = 1;
            QVERIFY(design(b, f, response_type::lowpass, p));
            QVERIFY(same(a, b));
            p.order = -7;
            QVERIFY(design(a, f, response_type::bandpass, p));
            p.order = 1;
            QVERIFY(design(b, f, response_type::bandpass, p));
            QVERIFY(same(a, b));
            p.order = 51;
            QVERIFY(design(a, f, response_type::bandstop, p));
            // A band transform doubles the order, so order 50 has 100 poles in 50 sections,
            // exactly what a cascade can hold.
            QCOMPARE(a.size(), cascade::max_sections);
            p.order = 50;
            QVERIFY(design(b, f, response_type::bandstop, p));
            QVERIFY(same(a, b));
        }
    }

    // Cut-offs and band edges outside (0, rate/2) are clamped inside.
    void edges_are_clamped()
    {
        cascade a;
        cascade b;
        QVERIFY(butterworth::lowpass(a, 1000, 6, 500));
        // Half the rate itself is not allowed: 500 becomes 499.999. The 2500 below must end at the
        // same limit, so b is reused.
        QVERIFY(butterworth::lowpass(b, 1000, 6, 1000 * (0.5 - 1e-6)));
        QVERIFY(same(a, b));
        QVERIFY(butterworth::lowpass(a, 1000, 6, 2500));
        QVERIFY(same(a, b));
        QVERIFY(chebyshev1::highpass(a, 1000, 3, -5, 1));
        // The lower limit at this rate is 0.001, which is where -5 ends up.
        QVERIFY(chebyshev1::highpass(b, 1000, 3, 1000 * 1e-6, 1));
        QVERIFY(same(a, b));
        // Left edge below 0: the band runs from the lowest edge to its right edge.
        QVERIFY(butterworth::bandpass(a, 1000, 4, 10, 40));
        // Centre 10 and width 40 give edges at -10 and 30; the left one is raised to 0.001. The
        // same band written out has its centre at 15.0005 and a width of 29.999.
        QVERIFY(butterworth::bandpass(b, 1000, 4, (30 + 1e-3) / 2, 30 - 1e-3));
        QCOMPARE(a.size(), b.size());
        // Compared by response and not with same(), because the edges come from different centres
        // and widths and may differ in the last bits.
        for (double f : {1.0, 10.0, 29.0, 60.0})
            QVERIFY(std::fabs(magnitude(a, f, 1000) - magnitude(b, f, 1000)) < 1e-9);
        // A zero or negative width still gives a (narrowest) band.
        for (double w : {0.0, -10.0}) {
            QVERIFY(butterworth::bandstop(a, 1000, 2, 100, w));
            // Order 2 doubles to four poles, hence two sections.
            QCOMPARE(a.size(), std::size_t(2));
        }
    }

    void ripple_of_zero_is_a_thousandth_of_a_db()
    {
        cascade a;
        cascade b;
        // Ripple 0 and negative ripple are both raised to 0.001 dB, in the all-pole design as well
        // as in the elliptic one.
        for (double r : {0.0, -3.0}) {
            QVERIFY(chebyshev1::lowpass(a, 1000, 7, 100, r));
            QVERIFY(chebyshev1::lowpass(b, 1000, 7, 100, 0.001));
            QVERIFY(same(a, b));
            QVERIFY(elliptic::bandpass(a, 48000, 8, 5000, 1000, r, 1));
            QVERIFY(elliptic::bandpass(b, 48000, 8, 5000, 1000, 0.001, 1));
            QVERIFY(same(a, b));
        }
        // 40 + 20 * 1. The raised ripple has no influence here, since the lower bound of ripple +
        // 1 is far below.
        QCOMPARE(elliptic::stopband_attenuation(0, 1), 60.0);
    }

    // The roll-off sets the stop band: measured, As = 40 + 20 r dB, deeper for a
    // steeper roll-off; clamped between ripple + 1 and 200 dB.
    void elliptic_rolloff_data()
    {
        QTest::addColumn<double>("ripple");
        QTest::addColumn<double>("rolloff");
        QTest::addColumn<double>("stop");
        QTest::newRow("0") << 0.5 << 0.0 << 40.0;
        QTest::newRow("0.5") << 0.5 << 0.5 << 50.0;
        QTest::newRow("1") << 0.0 << 1.0 << 60.0;
        QTest::newRow("2") << 1.0 << 2.0 << 80.0;
        QTest::newRow("3") << 0.1 << 3.0 << 100.0;
        // 40 + 20 * (-5) = -60 is raised to ripple + 1 = 4.
        QTest::newRow("floor") << 3.0 << -5.0 << 4.0;
        // 40 + 20 * 100 = 2040 is lowered to 200.
        QTest::newRow("ceiling") << 0.1 << 100.0 << 200.0;
    }

    void elliptic_rolloff()
    {
        QFETCH(double, ripple);
        QFETCH(double, rolloff);
        QFETCH(double, stop);
        QCOMPARE(elliptic::stopband_attenuation(ripple, rolloff), stop);
        if (stop > 150)
            return; // beyond what double precision shows in a response
        cascade c;
        QVERIFY(elliptic::lowpass(c, 1000, 6, 100, ripple, rolloff));
        // The stop band starts where the attenuation first reaches As; its ripple peaks return to As.
        double f = 100;
        // Walks up from the cut-off in steps of 0.01 until the level is within 0.001 dB of the
        // stop level, which finds the edge without computing it from the design.
        while (f < 500 && db(magnitude(c, f, 1000)) > -stop + 1e-3)
            f += 0.01;
        // Goes on from the edge just found. If no edge was found the loop does not run, worst
        // stays 0, its level is minus infinity and the check fails.
        double worst = 0;
        for (; f < 500; f += 0.01)
            worst = std::max(worst, magnitude(c, f, 1000));
        QVERIFY2(std::fabs(db(worst) + stop) < 0.01, qPrintable(QString::number(db(worst))));
    }

    // Level at the cut-off for every order: -3 dB (Butterworth, Bessel,
    // Legendre), -ripple (Chebyshev I, elliptic), -stop (Chebyshev II); the
    // low-pass at DC and the high-pass at half the rate are positive and real,
    // equal to the prototype's DC gain.
    void level_at_cutoff_data()
    {
        // The levels for chebyshev1, elliptic and chebyshev2 repeat the ripple and stop values set
        // in level_at_cutoff, so both places have to change together.
        QTest::addColumn<family>("f");
        QTest::addColumn<double>("level");
        // Half the power, -3.0103 dB, rather than the rounded -3.
        QTest::newRow("butterworth") << family::butterworth << -10 * std::log10(2.0);
        QTest::newRow("bessel") << family::bessel << -10 * std::log10(2.0);
        QTest::newRow("legendre") << family::legendre << -10 * std::log10(2.0);
        QTest::newRow("chebyshev1") << family::chebyshev1 << -1.5;
        QTest::newRow("elliptic") << family::elliptic << -0.25;
        QTest::newRow("chebyshev2") << family::chebyshev2 << -45.0;
    }

    void level_at_cutoff()
    {
        QFETCH(family, f);
        QFETCH(double, level);
        // Rate and frequency are replaced but the width of 20 stays, so the band-pass edges lie at
        // 1990 and 2010.
        parameters p = typical();
        p.rate = 25600;
        p.frequency = 2000;
        p.ripple = 1.5;
        p.stop = 45;
        if (f == family::elliptic) {
            // 180 dB keeps the transition of order 50 about 2e-4 of the cut-off
            // wide; 60 dB would make it a billionth, beyond double precision.
            p.ripple = 0.25;
            // Gives 40 + 20 * 7 = 180 dB.
            p.slope = 7;
        }
        cascade c;
        for (int order = 1; order <= 50; ++order) {
            p.order = order;
            // With an even order the pass-band ripple is at its lowest point at DC; with an odd
            // order it is at its peak of 1. A ripple of 1.5 dB gives 0.841 for the even orders.
            const bool even_ripple = (f == family::chebyshev1 || f == family::elliptic) && order % 2 == 0;
            const double dc = even_ripple ? std::pow(10.0, -p.ripple / 20) : 1.0;
            QVERIFY(design(c, f, response_type::lowpass, p));
            QVERIFY2(std::fabs(db(magnitude(c, p.frequency, p.rate)) - level) < 1e-5,
                     qPrintable(QString::number(order)));
            const std::complex<double> at_dc = c.response(0);
            // Tests the real part with its sign, because a filter with inverted polarity would
            // pass a test of the magnitude.
            QVERIFY(std::fabs(at_dc.real() - dc) < 1e-9 && std::fabs(at_dc.imag()) < 1e-9);
            QVERIFY(design(c, f, response_type::highpass, p));
            QVERIFY2(std::fabs(db(magnitude(c, p.frequency, p.rate)) - level) < 1e-5,
                     qPrintable(QString::number(order)));
            // The high-pass mirrors the low-pass, so its level at half the rate is the prototype's
            // DC gain, including the dip of the even orders.
            const std::complex<double> at_nyquist = c.response(0.5);
            QVERIFY(std::fabs(at_nyquist.real() - dc) < 1e-9 && std::fabs(at_nyquist.imag()) < 1e-6);
            QVERIFY(design(c, f, response_type::bandpass, p));
            const double band_tolerance = 1e-5;
            // Both edges of the band must have the level the low-pass has at its cut-off.
            for (double edge : {p.frequency - p.width / 2, p.frequency + p.width / 2})
                QVERIFY2(
                    std::fabs(db(magnitude(c, edge, p.rate)) - level) < band_tolerance,
                    qPrintable(
                        QStringLiteral("order %1: %2 dB").arg(order).arg(db(magnitude(c, edge, p.rate)))));
        }
    }

    // Optimum-L: monotonic, steeper than Butterworth beyond the cut-off from
    // order 3 on, the same as Butterworth at orders 1 and 2.
    void legendre_against_butterworth()
    {
        cascade l;
        cascade b;
        const double rate = 1000;
        const double fc = 100;
        for (int order = 1; order <= 50; ++order) {
            QVERIFY(legendre::lowpass(l, rate, order, fc));
            QVERIFY(butterworth::lowpass(b, rate, order, fc));
            // Slightly above 1, so that a DC gain of 1 with a rounding error passes the first
            // comparison.
            double previous = 1 + 1e-12;
            for (double f = 0; f < 500; f += 0.5) {
                const double m = magnitude(l, f, rate);
                // The small relative allowance is for rounding in the flat part of the pass band,
                // where neighbouring values are nearly equal.
                QVERIFY2(m <= previous * (1 + 1e-9),
                         qPrintable(QStringLiteral("order %1 at %2 Hz").arg(order).arg(f)));
                previous = m;
            }
            for (double f : {110.0, 130.0, 200.0}) {
                const double ml = magnitude(l, f, rate);
                const double mb = magnitude(b, f, rate);
                // The first two orders must agree within rounding. From order 3 on the comparison
                // is strict, and it is skipped where the Butterworth magnitude is 1e-150 or less.
                if (order <= 2)
                    QVERIFY(std::fabs(ml - mb) < 1e-12);
                else if (mb > 1e-150)
                    QVERIFY2(ml < mb, qPrintable(QStringLiteral("order %1 at %2 Hz").arg(order).arg(f)));
            }
        }
    }

    // Butterworth shelves follow |H|^2 = (G^2 + v^2n) / (1 + v^2n) with v the
    // prototype frequency of the pre-warped low-pass, high-pass or band transform.
    void butterworth_shelves_data()
    {
        QTest::addColumn<response_type>("t");
        QTest::addColumn<int>("order");
        QTest::addColumn<double>("gain");
        // The rows mix boosts and cuts with low and high orders. The band shelf stops at 25 here.
        QTest::newRow("low 1 +12") << response_type::lowshelf << 1 << 12.0;
        QTest::newRow("low 6 -20") << response_type::lowshelf << 6 << -20.0;
        QTest::newRow("high 3 +6") << response_type::highshelf << 3 << 6.0;
        QTest::newRow("high 50 -40") << response_type::highshelf << 50 << -40.0;
        QTest::newRow("band 2 +9") << response_type::bandshelf << 2 << 9.0;
        QTest::newRow("band 25 -15") << response_type::bandshelf << 25 << -15.0;
    }

    void butterworth_shelves()
    {
        QFETCH(response_type, t);
        QFETCH(int, order);
        QFETCH(double, gain);
        const double rate = 1000;
        const double fc = 100;
        const double width = 40;
        cascade c;
        if (t == response_type::lowshelf)
            QVERIFY(butterworth::lowshelf(c, rate, order, fc, gain));
        else if (t == response_type::highshelf)
            QVERIFY(butterworth::highshelf(c, rate, order, fc, gain));
        else
            QVERIFY(butterworth::bandshelf(c, rate, order, fc, width, gain));
        // The frequency mapping of the bilinear transform. The factor 2 cancels in all three
        // formulas for v, so the scale does not matter.
        const auto warp = [rate](double f) {
            return 2 * std::tan(std::numbers::pi * f / rate);
        };
        // Divided by 10 because the formula needs G squared: 12 dB gives 15.85.
        const double g2 = std::pow(10.0, gain / 10);
        // Starts above 0 because the high shelf and the band shelf divide by warp(f), and stays
        // below 500, where the tangent has its pole.
        for (double f = 0.5; f < 500; f += 3.5) {
            double v = 0;
            if (t == response_type::lowshelf)
                v = warp(f) / warp(fc);
            else if (t == response_type::highshelf)
                v = warp(fc) / warp(f);
            else {
                // With the band from 80 to 120, v is -1 and 1 at the edges and 0 where warp(f)
                // squared equals w1 w2. The full gain is reached there.
                const double w1 = warp(fc - width / 2);
                const double w2 = warp(fc + width / 2);
                v = (warp(f) * warp(f) - w1 * w2) / ((w2 - w1) * warp(f));
            }
            // Squares v first, so the negative values below the band centre give a positive power
            // for odd orders too.
            const double v2n = std::pow(v * v, order);
            // An infinite v2n would make the quotient NaN; its limit, a gain of 1, is used
            // instead.
            const double expected = std::isinf(v2n) ? 1.0 : std::sqrt((g2 + v2n) / (1 + v2n));
            QVERIFY2(std::fabs(db(magnitude(c, f, rate)) - db(expected)) < 1e-6,
                     qPrintable(QString::number(f)));
        }
    }

    // Bessel low shelf: G at DC, 1 at half the rate, and G H(f) / H'(f), where
    // H is the Bessel low-pass at the cut-off and H' the one at the cut-off whose
    // pre-warped frequency is G^(1/n) times larger.
    void bessel_lowshelf()
    {
        const double rate = 1000;
        const double fc = 50;
        cascade shelf;
        cascade low;
        cascade scaled;
        for (int order : {1, 2, 5, 12, 30, 50}) {
            for (double gain : {10.0, -25.0}) {
                // The linear gain: 10 dB gives 3.162 and -25 dB gives 0.0562.
                const double g = std::pow(10.0, gain / 20);
                QVERIFY(bessel::lowshelf(shelf, rate, order, fc, gain));
                QVERIFY(bessel::lowpass(low, rate, order, fc));
                // Scales the tangent by G^(1/n) and maps back to a frequency. For order 1 and 10
                // dB, 0.1584 becomes 0.5009, which moves the cut-off from 50 to about 147.8.
                const double fc2 =
                    std::atan(std::pow(g, 1.0 / order) * std::tan(std::numbers::pi * fc / rate)) * rate /
                    std::numbers::pi;
                QVERIFY(bessel::lowpass(scaled, rate, order, fc2));
                // The tolerance is relative to g, so that boost and cut are held to the same
                // accuracy.
                QVERIFY(std::fabs(magnitude(shelf, 0, rate) - g) < 1e-9 * g);
                QVERIFY(std::fabs(magnitude(shelf, 500, rate) - 1) < 1e-9);
                for (double f = 5; f < 480; f += 25) {
                    const double expected = g * magnitude(low, f, rate) / magnitude(scaled, f, rate);
                    // Deep in the stop band the divisor gets too small for a meaningful quotient,
                    // so such points are left out.
                    if (magnitude(scaled, f, rate) > 1e-200)
                        QVERIFY2(
                            std::fabs(db(magnitude(shelf, f, rate)) - db(expected)) < 1e-6,
                            qPrintable(
                                QStringLiteral("order %1 gain %2 at %3 Hz").arg(order).arg(gain).arg(f)));
                }
            }
        }
    }

    // The dispatcher hands each family and type the right parameters.
    void dispatcher_data()
    {
        QTest::addColumn<family>("f");
        QTest::addColumn<response_type>("t");
        // Both name lists are indexed by the enumerator values and must keep the order of the
        // enums; a wrong order would mislabel the rows.
        const char* families[] = {"bessel",   "butterworth", "chebyshev1", "chebyshev2",
                                  "elliptic", "legendre",    "rbj"};
        const char* types[] = {"lowpass",  "highpass", "bandpass",  "bandpass1", "bandpass2",
                               "bandstop", "lowshelf", "highshelf", "bandshelf", "allpass"};
        for (int f = 0; f <= 6; ++f)
            for (int t = 0; t <= 9; ++t)
                if (supports(family(f), response_type(t)))
                    QTest::addRow("%s %s", families[f], types[t]) << family(f) << response_type(t);
    }

    void dispatcher()
    {
        QFETCH(family, f);
        QFETCH(response_type, t);
        // The parameters differ enough in value that a swapped pair would usually show in the
        // coefficients.
        const parameters p = typical();
        const double r = p.rate;
        const int n = p.order;
        const double fc = p.frequency;
        const double w = p.width;
        using rt = response_type;
        cascade expected;
        switch (f) {
        case family::bessel:
            // In each of these chains the last arm takes the one type that is left. A type newly
            // supported by a family would land there and fail the comparison until it gets its own
            // arm.
            t == rt::lowpass    ? bessel::lowpass(expected, r, n, fc)
            : t == rt::highpass ? bessel::highpass(expected, r, n, fc)
            : t == rt::bandpass ? bessel::bandpass(expected, r, n, fc, w)
            : t == rt::bandstop ? bessel::bandstop(expected, r, n, fc, w)
                                : bessel::lowshelf(expected, r, n, fc, p.gain);
            break;
        case family::butterworth:
            t == rt::lowpass     ? butterworth::lowpass(expected, r, n, fc)
            : t == rt::highpass  ? butterworth::highpass(expected, r, n, fc)
            : t == rt::bandpass  ? butterworth::bandpass(expected, r, n, fc, w)
            : t == rt::bandstop  ? butterworth::bandstop(expected, r, n, fc, w)
            : t == rt::lowshelf  ? butterworth::lowshelf(expected, r, n, fc, p.gain)
            : t == rt::highshelf ? butterworth::highshelf(expected, r, n, fc, p.gain)
                                 : butterworth::bandshelf(expected, r, n, fc, w, p.gain);
            break;
        case family::chebyshev1:
            t == rt::lowpass    ? chebyshev1::lowpass(expected, r, n, fc, p.ripple)
            : t == rt::highpass ? chebyshev1::highpass(expected, r, n, fc, p.ripple)
            : t == rt::bandpass ? chebyshev1::bandpass(expected, r, n, fc, w, p.ripple)
                                : chebyshev1::bandstop(expected, r, n, fc, w, p.ripple);
            break;
        case family::chebyshev2:
            // This family reads the stop level where chebyshev1 reads the ripple.
            t == rt::lowpass    ? chebyshev2::lowpass(expected, r, n, fc, p.stop)
            : t == rt::highpass ? chebyshev2::highpass(expected, r, n, fc, p.stop)
            : t == rt::bandpass ? chebyshev2::bandpass(expected, r, n, fc, w, p.stop)
                                : chebyshev2::bandstop(expected, r, n, fc, w, p.stop);
            break;
        case family::elliptic:
            // The slope is passed on as the roll-off.
            t == rt::lowpass    ? elliptic::lowpass(expected, r, n, fc, p.ripple, p.slope)
            : t == rt::highpass ? elliptic::highpass(expected, r, n, fc, p.ripple, p.slope)
            : t == rt::bandpass ? elliptic::bandpass(expected, r, n, fc, w, p.ripple, p.slope)
                                : elliptic::bandstop(expected, r, n, fc, w, p.ripple, p.slope);
            break;
        case family::legendre:
            t == rt::lowpass    ? legendre::lowpass(expected, r, n, fc)
            : t == rt::highpass ? legendre::highpass(expected, r, n, fc)
            : t == rt::bandpass ? legendre::bandpass(expected, r, n, fc, w)
                                : legendre::bandstop(expected, r, n, fc, w);
            break;
        case family::rbj:
            // These designs take no order. The band shelf expects the gain before the width,
            // whereas the Butterworth one expects the width first.
            t == rt::lowpass     ? rbj::lowpass(expected, r, fc, p.q)
            : t == rt::highpass  ? rbj::highpass(expected, r, fc, p.q)
            : t == rt::bandpass1 ? rbj::bandpass1(expected, r, fc, w)
            : t == rt::bandpass2 ? rbj::bandpass2(expected, r, fc, w)
            : t == rt::bandstop  ? rbj::bandstop(expected, r, fc, w)
            : t == rt::lowshelf  ? rbj::lowshelf(expected, r, fc, p.gain, p.slope)
            : t == rt::highshelf ? rbj::highshelf(expected, r, fc, p.gain, p.slope)
            : t == rt::bandshelf ? rbj::bandshelf(expected, r, fc, p.gain, w)
                                 : rbj::allpass(expected, r, fc, p.q);
            break;
        }
        cascade c;
        QVERIFY(design(c, f, t, p));
        // The results of the direct calls are dropped above, so an empty cascade is how a failed
        // one shows. Without this check two empty cascades would compare as equal.
        QVERIFY(!expected.empty());
        QVERIFY(same(c, expected));
    }

    void supported_types()
    {
        using rt = response_type;
        // One row for each family, in the order of the enum. It is written out by hand, so that
        // supports() is checked against something other than itself.
        const std::vector<std::vector<rt>> expected{
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop, rt::lowshelf},
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop, rt::lowshelf, rt::highshelf,
             rt::bandshelf},
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop},
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop},
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop},
            {rt::lowpass, rt::highpass, rt::bandpass, rt::bandstop},
            {rt::lowpass, rt::highpass, rt::bandpass1, rt::bandpass2, rt::bandstop, rt::lowshelf,
             rt::highshelf, rt::bandshelf, rt::allpass}};
        // Both loops run one past the last enumerator, to show that unknown values are refused.
        for (int f = 0; f <= 7; ++f)
            for (int t = 0; t <= 10; ++t) {
                // The test of f comes first and keeps the unknown family 7 from indexing past the
                // last row.
                const bool listed =
                    f < 7 && std::find(expected[f].begin(), expected[f].end(), rt(t)) != expected[f].end();
                QCOMPARE(supports(family(f), rt(t)), listed);
            }
    }
};

QTEST_GUILESS_MAIN(tst_design)
#include "tst_design.moc"
