// RBJ biquads against the cookbook's coefficients (tests/data/rbj.txt) and
// against the responses the cookbook promises at the centre frequency.

#include "fixture.h"

#include <kvr_iir/rbj.h>

#include <QtTest>

#include <cmath>
#include <numbers>

using namespace kvr::iir;

namespace {

// Picks the design by its name in the test tables and hands over only the arguments that design
// takes: bandpass1, for one, gets width and never sees q or gain. A name that matches none of the
// branches ends up as an all-pass.
bool make(cascade& c, const QString& type, double rate, double f, double q, double width, double gain,
          double slope)
{
    if (type == "lowpass")
        return rbj::lowpass(c, rate, f, q);
    if (type == "highpass")
        return rbj::highpass(c, rate, f, q);
    if (type == "bandpass1")
        return rbj::bandpass1(c, rate, f, width);
    if (type == "bandpass2")
        return rbj::bandpass2(c, rate, f, width);
    if (type == "bandstop")
        return rbj::bandstop(c, rate, f, width);
    if (type == "lowshelf")
        return rbj::lowshelf(c, rate, f, gain, slope);
    if (type == "highshelf")
        return rbj::highshelf(c, rate, f, gain, slope);
    if (type == "bandshelf")
        return rbj::bandshelf(c, rate, f, gain, width);
    return rbj::allpass(c, rate, f, q);
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. All three tests build their filter through make() and look at a fresh cascade.
class tst_rbj : public QObject
{
    Q_OBJECT

private slots:
    void cookbook_coefficients_data()
    {
        QTest::addColumn<QStringList>("line");
        const auto lines = fixture::lines(QStringLiteral("rbj.txt"), QStringLiteral("biquad"));
        // Fails the test here when the reference file yields nothing, rather than letting it go by
        // with no row compared.
        QVERIFY(!lines.empty());
        // The row is named after fields 1 to 3, which are the type, the rate and the frequency.
        for (const auto& l : lines)
            QTest::newRow(qPrintable(l.mid(1, 3).join(' '))) << l;
    }

    void cookbook_coefficients()
    {
        QFETCH(QStringList, line);
        // Field 1 is the type, 2 to 7 are rate, frequency, q, width, gain and slope, and 8 to 12
        // the expected coefficients. The count is checked first because everything below indexes
        // the list directly.
        QCOMPARE(line.size(), 13);
        cascade c;
        QVERIFY(make(c, line[1], line[2].toDouble(), line[3].toDouble(), line[4].toDouble(),
                     line[5].toDouble(), line[6].toDouble(), line[7].toDouble()));
        QCOMPARE(c.size(), std::size_t(1));
        const biquad& s = c.sections()[0];
        // The order has to match fields 8 to 12 of the line, since the loop pairs got[i] with
        // line[8 + i].
        const double got[] = {s.b0, s.b1, s.b2, s.a1, s.a2};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(std::fabs(got[i] - line[8 + i].toDouble()) < 1e-14,
                     qPrintable(QStringLiteral("coefficient %1: %2").arg(i).arg(got[i], 0, 'g', 17)));
    }

    // At f0: low-pass and high-pass |H| = Q; band-pass with constant skirt gain
    // peaks at Q = f / width, the other at 1; the notch is 0; the all-pass has
    // |H| = 1 everywhere and a phase of -pi at f0; the band shelf has the gain,
    // the low and high shelves half of it in dB, the full gain at DC or at half
    // the rate and 0 dB at the other end.
    void centre_responses_data()
    {
        // Arguments that make() does not pass on for a type are left at 0 in its row. Gain is in
        // dB.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("gain");
        QTest::newRow("lowpass") << "lowpass" << 100.0 << 4.0 << 0.0 << 0.0;
        QTest::newRow("highpass") << "highpass" << 300.0 << 0.6 << 0.0 << 0.0;
        QTest::newRow("bandpass1") << "bandpass1" << 120.0 << 0.0 << 30.0 << 0.0;
        QTest::newRow("bandpass2") << "bandpass2" << 40.0 << 0.0 << 2.0 << 0.0;
        QTest::newRow("bandstop") << "bandstop" << 50.0 << 0.0 << 5.0 << 0.0;
        QTest::newRow("allpass") << "allpass" << 200.0 << 0.9 << 0.0 << 0.0;
        QTest::newRow("bandshelf") << "bandshelf" << 150.0 << 0.0 << 25.0 << -9.0;
        QTest::newRow("lowshelf") << "lowshelf" << 80.0 << 0.0 << 0.0 << 12.0;
        QTest::newRow("highshelf") << "highshelf" << 250.0 << 0.0 << 0.0 << -18.0;
    }

    void centre_responses()
    {
        QFETCH(QString, type);
        QFETCH(double, frequency);
        QFETCH(double, q);
        QFETCH(double, width);
        QFETCH(double, gain);
        const double rate = 1000;
        cascade c;
        QVERIFY(make(c, type, rate, frequency, q, width, gain, 1.0));
        // The response takes the frequency as a fraction of the rate: 100 Hz at a rate of 1000 is
        // 0.1, and 0.5 is half the rate.
        const std::complex<double> h = c.response(frequency / rate);
        const double g = std::pow(10.0, gain / 20);
        if (type == "lowpass" || type == "highpass")
            QVERIFY(std::fabs(std::abs(h) - q) < 1e-12);
        else if (type == "bandpass1")
            QVERIFY(std::fabs(std::abs(h) - frequency / width) < 1e-12);
        else if (type == "bandpass2")
            QVERIFY(std::fabs(std::abs(h) - 1) < 1e-12);
        else if (type == "bandstop")
            QVERIFY(std::abs(h) < 1e-12);
        else if (type == "allpass") {
            // A phase of pi may come out of std::arg as +pi or -pi, depending on the sign of a
            // tiny imaginary part, so its absolute value is compared.
            QVERIFY(std::fabs(std::abs(std::arg(h)) - std::numbers::pi) < 1e-9);
            // The step of 12.5 is exact in binary, so the loop does reach 500, half the rate,
            // after 41 points.
            for (double f = 0; f <= 500; f += 12.5)
                QVERIFY(std::fabs(std::abs(c.response(f / rate)) - 1) < 1e-12);
        } else if (type == "bandshelf")
            QVERIFY(std::fabs(std::abs(h) - g) < 1e-12);
        else {
            // Half the gain in dB is the square root of the linear gain: 12 dB gives g = 3.981,
            // and its root 1.995 is 6 dB.
            QVERIFY(std::fabs(std::abs(h) - std::sqrt(g)) < 1e-12);
            const double dc = std::abs(c.response(0));
            const double nyquist = std::abs(c.response(0.5));
            QVERIFY(std::fabs((type == "lowshelf" ? dc : nyquist) - g) < 1e-12);
            QVERIFY(std::fabs((type == "lowshelf" ? nyquist : dc) - 1) < 1e-12);
        }
    }

    // Q, width and slope outside their sense still give a stable section.
    void out_of_range_q_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("q");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("slope");
        QTest::newRow("q 0") << "lowpass" << 0.0 << 0.0 << 1.0;
        QTest::newRow("q negative") << "allpass" << -3.0 << 0.0 << 1.0;
        QTest::newRow("q huge") << "highpass" << 1e300 << 0.0 << 1.0;
        QTest::newRow("width 0") << "bandpass2" << 0.0 << 0.0 << 1.0;
        QTest::newRow("width negative") << "bandstop" << 0.0 << -4.0 << 1.0;
        QTest::newRow("slope 0") << "lowshelf" << 0.0 << 0.0 << 0.0;
        QTest::newRow("slope negative") << "highshelf" << 0.0 << 0.0 << -2.0;
        QTest::newRow("slope too steep") << "lowshelf" << 0.0 << 0.0 << 50.0;
    }

    void out_of_range_q()
    {
        QFETCH(QString, type);
        QFETCH(double, q);
        QFETCH(double, width);
        QFETCH(double, slope);
        cascade c;
        // Odd values must be accepted, not refused, so make() has to return true. The gain of 12
        // matters only to the shelf rows.
        QVERIFY(make(c, type, 1000, 100, q, width, 12, slope));
        const biquad& s = c.sections()[0];
        // Both poles lie strictly inside the unit circle exactly when these two conditions hold.
        // With a1 = -1.6, an a2 of 0.7 passes (1.6 < 1.7), while 0.5 does not (1.6 > 1.5). A NaN
        // coefficient fails too, as comparisons with NaN are false.
        QVERIFY(std::fabs(s.a2) < 1 && std::fabs(s.a1) < 1 + s.a2);
    }
};

QTEST_GUILESS_MAIN(tst_rbj)
#include "tst_rbj.moc"
