// The direct-form-II cascade: blocks of any size give the samples of one
// pass, the state survives calls and reset clears it, the response matches the
// filtered impulse, and an empty cascade passes the signal unchanged.

#include <kvr_iir/butterworth.h>
#include <kvr_iir/cascade.h>
#include <kvr_iir/chebyshev2.h>
#include <kvr_iir/elliptic.h>
#include <kvr_iir/rbj.h>

#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace kvr::iir;

namespace {

// A fixed seed repeats the same samples, which lets a test filter one signal in several ways.
std::vector<double> noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> x(n);
    for (auto& v : x)
        v = d(gen);
    return x;
}

// The design results are not checked here: a failed design leaves an empty cascade, which
// blocks_equal_one_pass rejects. The numbers are the ones its data rows and the other tests pass
// in.
cascade make(int which)
{
    cascade c;
    switch (which) {
    case 0:
        butterworth::lowpass(c, 1000, 1, 100); // one first-order section
        break;
    case 1:
        butterworth::lowpass(c, 1000, 8, 100);
        break;
    case 2:
        butterworth::bandpass(c, 25600, 50, 3000, 1000); // 50 sections
        break;
    case 3:
        // Ripple 0 and roll-off 1, which stands for a stop band of 60 dB.
        elliptic::lowpass(c, 25600, 10, 1000, 0, 1);
        break;
    case 4:
        chebyshev2::highpass(c, 1000, 7, 50, 40); // odd: three pairs and a single section
        break;
    default:
        // The Q is 60 / 3 = 20.
        rbj::bandpass2(c, 1000, 60, 3);
        break;
    }
    return c;
}

} // namespace

class tst_cascade : public QObject
{
    Q_OBJECT

private slots:
    void blocks_equal_one_pass_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("butterworth lowpass 1") << 0;
        QTest::newRow("butterworth lowpass 8") << 1;
        QTest::newRow("butterworth bandpass 50") << 2;
        QTest::newRow("elliptic lowpass 10") << 3;
        QTest::newRow("chebyshev2 highpass 7") << 4;
        QTest::newRow("rbj bandpass2") << 5;
    }

    // Bit for bit: one pass, one sample at a time, and random block sizes
    // (empty blocks included).
    void blocks_equal_one_pass()
    {
        QFETCH(int, which);
        const auto input = noise(6000, 7 + which);
        // Three cascades of the same design are needed, since each pass leaves its state behind.
        cascade whole = make(which);
        QVERIFY(!whole.empty());
        auto once = input;
        whole.process(once.data(), once.size());

        cascade single = make(which);
        auto one_by_one = input;
        // Uses the overload for a single sample, which has to keep the state just as the block
        // overload does.
        for (auto& v : one_by_one)
            v = single.process(v);
        QCOMPARE(one_by_one, once);

        std::mt19937 gen(99);
        std::uniform_int_distribution<std::size_t> size(0, 700);
        cascade pieces = make(which);
        auto blocks = input;
        for (std::size_t at = 0; at < blocks.size();) {
            // The last block is cut to what is left. A draw of 0 moves nothing forward, so the
            // state must also survive an empty call.
            const std::size_t n = std::min(size(gen), blocks.size() - at);
            pieces.process(blocks.data() + at, n);
            at += n;
        }
        QCOMPARE(blocks, once);
    }

    // Runs noise, then different noise, so that the state is far from rest before the reset.
    // Filtering the first signal again must then repeat its first output.
    void reset_restarts_from_rest()
    {
        cascade c = make(2);
        auto first = noise(3000, 1);
        auto again = first;
        c.process(first.data(), first.size());
        auto other = noise(500, 2);
        c.process(other.data(), other.size());
        c.reset();
        c.process(again.data(), again.size());
        QCOMPARE(again, first);
    }

    // The DFT of the impulse response equals response() for filters whose
    // impulse response has died out within the window.
    void response_matches_impulse_response()
    {
        // Filter 2, the bandpass of order 50, is left out.
        for (int which : {0, 1, 3, 4, 5}) {
            cascade c = make(which);
            std::vector<double> h(60000, 0.0);
            h[0] = 1;
            c.process(h.data(), h.size());
            // Checks that the window is long enough; a response cut off too early would make the
            // sum below differ from response().
            QVERIFY(std::fabs(h.back()) < 1e-13);
            // Frequencies are fractions of the rate, from DC at 0 to half the rate at 0.5.
            for (double f : {0.0, 0.01, 0.05, 0.1, 0.23, 0.5}) {
                std::complex<double> sum = 0;
                for (std::size_t n = 0; n < h.size(); ++n)
                    sum += h[n] * std::polar(1.0, -2 * std::numbers::pi * f * static_cast<double>(n));
                QVERIFY2(std::abs(sum - c.response(f)) < 1e-9,
                         qPrintable(QStringLiteral("%1 at %2").arg(which).arg(f)));
            }
        }
    }

    // A constant converges to itself through a low-pass and to 0 through a high-pass.
    void constant_input()
    {
        cascade low;
        cascade high;
        QVERIFY(butterworth::lowpass(low, 1000, 1, 100));
        QVERIFY(butterworth::highpass(high, 1000, 5, 20));
        // 4000 samples leave the start-up transient time to decay before the last sample is
        // examined.
        std::vector<double> a(4000, 2.5);
        std::vector<double> b = a;
        low.process(a.data(), a.size());
        high.process(b.data(), b.size());
        QVERIFY(std::fabs(a.back() - 2.5) < 1e-12);
        QVERIFY(std::fabs(b.back()) < 1e-12);
    }

    void empty_cascade_passes()
    {
        cascade c;
        QVERIFY(c.empty());
        auto x = noise(100, 3);
        const auto original = x;
        c.process(x.data(), x.size());
        QCOMPARE(x, original);
        // The overload for one sample has its own path for the empty case, checked apart from the
        // block call above.
        QCOMPARE(c.process(4.5), 4.5);
        QCOMPARE(c.response(0.1), std::complex<double>(1.0));
    }

    void assign_rejects_bad_sections()
    {
        // Starts from a filled cascade, so being empty afterwards shows that a refused assign
        // clears the old sections.
        cascade c = make(1);
        std::vector<biquad> too_many(cascade::max_sections + 1);
        QVERIFY(!c.assign(too_many));
        QVERIFY(c.empty());
        // Default sections are accepted, which makes the value set below the sole reason for a
        // refusal.
        std::vector<biquad> sections(3);
        QVERIFY(c.assign(sections));
        QCOMPARE(c.size(), std::size_t(3));
        sections[1].a1 = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!c.assign(sections));
        QVERIFY(c.empty());
        // Restored first, so that the infinity in the last section is the one bad value. With NaN
        // in the middle section before, this shows that the check goes beyond the first section
        // and covers feedback and feedforward coefficients.
        sections[1].a1 = 0;
        sections[2].b2 = std::numeric_limits<double>::infinity();
        QVERIFY(!c.assign(sections));
        QVERIFY(c.empty());
    }
};

// Needs no GUI application, so the test also runs without a display.
QTEST_GUILESS_MAIN(tst_cascade)
#include "tst_cascade.moc"
