/*
 * Checks the two-channel kinds built on `dbl`: coherence, cross spectrum, amplitude response and
 * phase response. Such an object drives two single-channel vovezeros and computes its output from
 * a pair of their frames. Signals are functions of channel and sample number, so the expected
 * results follow from known gains, phase shifts or independent noise. The tests also cover pairs
 * that cannot run, either because the channels belong to different devices or because one vovezero
 * was destroyed.
 */
#include "fft_test_support.h"

#include "kvr_math/fftw_afc.h"
#include "kvr_math/fftw_ausp.h"
#include "kvr_math/fftw_coh.h"
#include "kvr_math/fftw_cross.h"
#include "kvr_math/fftw_pfc.h"
#include "kvr_math/fftw_phase.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <numeric>

using namespace kvr::math::fftw;

namespace {

// Repeatable noise from -0.5 to 0.5. The same seed gives both channels identical samples;
// different seeds give sequences that behave as independent.
double noise(qint64 n, quint64 seed)
{
    quint64 h = (quint64(n) + seed * 0x9e3779b97f4a7c15ull) * 6364136223846793005ull + 1442695040888963407ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return double(h & 0xfffff) / double(0xfffff) - 0.5;
}

// 2000 Hz, "freq" 1000: frames of 1000 samples, 501 lines of 2 Hz.
constexpr double rate = 2000;
QJsonObject frame_config()
{
    return QJsonObject{{"freq", 1000}, {"samples", 500}};
}

double tone(qint64 n, double phase_deg = 0)
{
    return std::cos(2 * test::pi * 200 * double(n) / rate + phase_deg * test::pi / 180);
}

} // namespace

class tst_fftw_dbl : public QObject
{
    Q_OBJECT

private slots:
    void pairs_frames_of_the_same_time_data();
    void pairs_frames_of_the_same_time();
    void channels_of_two_devices_leave_the_pair_inert();
    void average_setting();
    void settings_reach_both_vovezeros();
    void destroyed_vovezero_leaves_the_pair_inert();
    void coherence_data();
    void coherence();
    void coherence_restarts_on_reconfiguration();
    void cross_spectrum_of_cosines();
    void average_of_zero_gives_zeros();
    void amplitude_response();
    void phase_response_data();
    void phase_response();
};

void tst_fftw_dbl::pairs_frames_of_the_same_time_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("updates");

    // 3000 samples make three frames. Blocks of 250 let the channels advance together, giving
    // three updates; one block of 3000 gives a single update.
    QTest::newRow("a frame per block or less") << 250 << 3;
    // Several frames per block: only the last pair is of one time.
    QTest::newRow("three frames per block") << 3000 << 1;
}

void tst_fftw_dbl::pairs_frames_of_the_same_time()
{
    QFETCH(int, block);
    QFETCH(int, updates);

    test::rig r(rate, 2);
    coh c(r[0], r[1], frame_config());
    QCOMPARE(c.size(), std::size_t(500));
    int matched = 0;
    // The buffers are compared inside the receiver, while they still hold the frames that were
    // just paired. Channel 1 carries exactly twice channel 0, so a pair from different times would
    // fail the comparison.
    connect(&c, &dbl::changed, this, [&] {
        std::vector<double> a;
        std::vector<double> b;
        c.fft_0()->get_buffer(a);
        c.fft_1()->get_buffer(b);
        bool same_time = a.size() == 1000 && b.size() == 1000;
        for (std::size_t j = 0; same_time && j < a.size(); ++j)
            same_time = b[j] == 2 * a[j];
        matched += same_time ? 1 : 0;
    });
    QSignalSpy changed(&c, &dbl::changed);
    QSignalSpy finished(&c, &dbl::finished);
    r.feed([](int ch, qint64 n) { return (ch + 1) * noise(n, 1); }, 3000, block);
    QCOMPARE(changed.count(), updates);
    QCOMPARE(matched, updates);
    QCOMPARE(finished.count(), updates);
    QCOMPARE(c.size(), std::size_t(501));
}

void tst_fftw_dbl::channels_of_two_devices_leave_the_pair_inert()
{
    test::rig a(rate);
    test::rig b(rate);
    // A coherence object on two devices has no vovezeros, so its getters have to answer with empty
    // or zero values and its setters with false.
    coh c(a[0], b[0], frame_config());
    QVERIFY(!c.fft_0() && !c.fft_1());
    QSignalSpy changed(&c, &dbl::changed);
    QSignalSpy inited(&c, &dbl::inited);
    a.feed([](int, qint64 n) { return noise(n, 1); }, 3000);
    b.feed([](int, qint64 n) { return noise(n, 2); }, 3000);
    QCOMPARE(changed.count() + inited.count(), 0);
    QVERIFY(c.empty());
    QCOMPARE(c.parameter_keys(), QJsonArray());
    QCOMPARE(c.parameter("freq"), QJsonObject());
    QVERIFY(!c.set_parameter("freq", 100));
    QCOMPARE(c.resolution(), 0.0);
    QVERIFY(!c.source_0());

    // A kind's own vovezeros exist but stay idle.
    afc f(a[0], b[0], frame_config());
    QVERIFY(f.fft_0() && !f.fft_0()->is_running() && !f.fft_1()->is_running());
    a.feed([](int, qint64 n) { return noise(n, 1); }, 3000);
    QVERIFY(f.empty());
}

void tst_fftw_dbl::average_setting()
{
    test::rig r(rate, 2);
    QJsonObject with_average = frame_config();
    with_average["average"] = 8;
    coh a(r[0], r[1], with_average);
    QCOMPARE(a.average(), qint64(8));

    // Given alone, "avg" reaches the vovezeros at once, but average() still reads 1 after
    // construction. It takes the value over with the next accepted setting or with init.
    QJsonObject with_avg = frame_config();
    with_avg["avg"] = 8;
    coh b(r[0], r[1], with_avg);
    QCOMPARE(b.average(), qint64(1));
    QCOMPARE(b.fft_0()->avg(), quint64(8));
    QVERIFY(b.set_parameter("overlap", 0.0));
    QCOMPARE(b.average(), qint64(8));
    b.init(QJsonObject{{"freq", 1000}, {"avg", 3}});
    QCOMPARE(b.average(), qint64(3));
}

void tst_fftw_dbl::settings_reach_both_vovezeros()
{
    test::rig r(rate, 2);
    coh c(r[0], r[1], frame_config());
    QSignalSpy changed(&c, &dbl::changed);
    // 1 Hz over a 1000 Hz band means 1000 lines. Both vovezeros must change together, because
    // frames of different lengths could not be paired.
    QVERIFY(c.set_parameter("res", 1.0));
    QCOMPARE(c.fft_0()->samples(), std::size_t(1000));
    QCOMPARE(c.fft_1()->samples(), std::size_t(1000));
    QCOMPARE(c.size(), std::size_t(1000));
    QVERIFY(changed.count() >= 1);

    // An unknown key must be refused without touching either vovezero.
    QVERIFY(!c.set_parameter("nonsense", 1.0));
    QCOMPARE(c.fft_1()->samples(), std::size_t(1000));
    QCOMPARE(c.parameter_keys(), c.fft_0()->parameter_keys());
    QCOMPARE(c.config(), c.fft_0()->config());
    QCOMPARE(c.resolution(), 1.0);
}

void tst_fftw_dbl::destroyed_vovezero_leaves_the_pair_inert()
{
    test::rig r(rate, 2);
    auto c = std::make_unique<coh>(r[0], r[1], frame_config());
    // The pointer is taken beforehand because fft_1() returns null once its partner is gone,
    // although the object itself still exists. It is stopped, stays owned by the pair and is
    // destroyed with it.
    QPointer<sngl> partner = c->fft_1();
    delete c->fft_0();
    QVERIFY(!c->fft_0() && !c->fft_1());
    QVERIFY(partner && !partner->is_running());
    QSignalSpy changed(c.get(), &dbl::changed);
    r.feed([](int, qint64 n) { return noise(n, 1); }, 3000);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c->parameter_keys(), QJsonArray());
    QVERIFY(!c->set_parameter("res", 1.0));
    // Starting a pair without vovezeros has to be harmless.
    c->start();
    c.reset();
    QVERIFY(!partner);
}

void tst_fftw_dbl::coherence_data()
{
    QTest::addColumn<int>("average");
    QTest::addColumn<bool>("independent");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");

    QTest::newRow("same signal, 8 frames") << 8 << false << 1 - 1e-9 << 1 + 1e-9;
    // Coherence from a single frame is 1 whatever the signals are, since the squared cross
    // spectrum then equals the product of the two powers. Averaging is what reveals independence:
    // over 64 frames the expected value falls to roughly 1 / 64.
    QTest::newRow("independent, 1 frame") << 1 << true << 1 - 1e-12 << 1 + 1e-12;
    QTest::newRow("independent, 64 frames") << 64 << true << 0.0 << 0.25;
}

void tst_fftw_dbl::coherence()
{
    QFETCH(int, average);
    QFETCH(bool, independent);
    QFETCH(double, low);
    QFETCH(double, high);

    test::rig r(rate, 2);
    QJsonObject config = frame_config();
    config["average"] = average;
    coh c(r[0], r[1], config);
    // Two frames more than the average needs are fed, so the history is full when the result is
    // read.
    r.feed([&](int ch, qint64 n) { return noise(n, independent ? quint64(ch) : 0); },
           1000 * qint64(average + 2));
    QCOMPARE(c.size(), std::size_t(501));
    // Line 0 and 500 are excluded: the converter leaves little at DC offset 0
    // and nothing at the band edge.
    double sum = 0;
    for (std::size_t i = 1; i < 400; ++i) {
        QVERIFY2(c[i] >= low && c[i] <= high,
                 qPrintable(QString("line %1: %2").arg(i).arg(c[i], 0, 'g', 15)));
        sum += c[i];
    }
    // Single lines scatter, hence the loose limit of 0.25 per line. The mean over the 399 lines
    // tested is much steadier and gets a tighter bound.
    if (independent && average > 1)
        QVERIFY(sum / 399 < 0.05);

    // A silent channel has no coherence.
    test::rig q(rate, 2);
    // Zero power in one channel would make the quotient 0 / 0; the result must be 0, not NaN.
    coh silent(q[0], q[1], config);
    q.feed([&](int ch, qint64 n) { return ch == 0 ? noise(n, 0) : 0.0; }, 3000);
    for (double v : silent)
        QCOMPARE(v, 0.0);
}

void tst_fftw_dbl::coherence_restarts_on_reconfiguration()
{
    test::rig r(rate, 2);
    QJsonObject config = frame_config();
    config["average"] = 64;
    coh c(r[0], r[1], config);
    r.feed([](int ch, qint64 n) { return noise(n, quint64(ch)); }, 10000);
    QVERIFY(c[100] < 0.9);
    QVERIFY(c.set_parameter("samples", 250));
    QCOMPARE(c.size(), std::size_t(250));
    r.feed([](int ch, qint64 n) { return noise(n, quint64(ch)); }, 500);
    // One entry in the new history: exactly coherent.
    QCOMPARE(c.size(), std::size_t(251));
    QVERIFY(std::abs(c[100] - 1) < 1e-12);
}

void tst_fftw_dbl::cross_spectrum_of_cosines()
{
    test::rig r(rate, 2);
    cross c(r[0], r[1], frame_config());
    r.feed([](int, qint64 n) { return tone(n); }, 3000);
    QCOMPARE(c.size(), std::size_t(501));
    // Each amplitude comes out as 500 / 501 of the true one, so the product is about 0.996. The
    // tolerance of 1e-3 is tight enough to tell this from 1.
    const double want = 500.0 * 500.0 / (501.0 * 501.0);
    QVERIFY2(std::abs(c[100] - want) < 1e-3, qPrintable(QString::number(c[100], 'g', 10)));
    QVERIFY(c[50] < 1e-6);
}

void tst_fftw_dbl::average_of_zero_gives_zeros()
{
    test::rig r(rate, 2);
    QJsonObject config = frame_config();
    config["avg"] = 0;
    config["average"] = 0;
    coh h(r[0], r[1], config);
    cross x(r[0], r[1], config);
    afc a(r[0], r[1], config);
    pfc p(r[0], r[1], config);
    QSignalSpy changed(&x, &dbl::changed);
    // The signal has both an offset and a tone, so zeros in the output cannot come from a silent
    // input. Updates are still announced for the three frames.
    r.feed([](int ch, qint64 n) { return (ch + 1) * tone(n) + 0.1; }, 3000);
    QCOMPARE(changed.count(), 3);
    // The four kinds are read through their common std::vector base.
    for (const std::vector<double>* out : std::initializer_list<const std::vector<double>*>{&h, &x, &a, &p}) {
        QCOMPARE(out->size(), std::size_t(501));
        for (double v : *out)
            QCOMPARE(v, 0.0);
    }
}

void tst_fftw_dbl::amplitude_response()
{
    test::rig r(rate, 2);
    afc ratio(r[0], r[1], frame_config());
    QJsonObject in_db = frame_config();
    in_db["view"] = 1;
    afc difference(r[0], r[1], in_db);
    QVERIFY(qobject_cast<ausp*>(difference.fft_0()) &&
            qobject_cast<ausp*>(difference.fft_0())->view() == ausp::db);
    QVERIFY(difference.parameter_keys().contains("ausp_view"));
    // Noise is added to the tone so that the tested lines have some amplitude; a ratio of two
    // nearly empty lines would be meaningless. The gain of 2 appears as 2 in one object and as
    // 6.02 dB in the other.
    r.feed([](int ch, qint64 n) { return (ch == 0 ? 2 : 1) * (tone(n) + noise(n, 3)); }, 3000);
    QCOMPARE(ratio.size(), std::size_t(501));
    for (std::size_t i = 1; i < 400; ++i) {
        QVERIFY(std::abs(ratio[i] - 2) < 1e-9);
        QVERIFY(std::abs(difference[i] - 20 * std::log10(2.0)) < 1e-9);
    }

    // A view change of one vovezero alone recomputes the pair, and the pairing
    // of later frames goes on.
    QSignalSpy changed(&ratio, &dbl::changed);
    // RMS divides the denominator alone by the square root of 2, so the ratio grows from 2 to
    // about 2.83. The 2000 samples that follow add two updates to the one from the view change.
    qobject_cast<ausp*>(ratio.fft_1())->set_view(ausp::rms);
    QCOMPARE(changed.count(), 1);
    QVERIFY(std::abs(ratio[100] - 2 * std::sqrt(2.0)) < 1e-9);
    r.feed([](int ch, qint64 n) { return (ch == 0 ? 2 : 1) * (tone(n) + noise(n, 4)); }, 2000);
    QCOMPARE(changed.count(), 3);
    QVERIFY(std::abs(ratio[100] - 2 * std::sqrt(2.0)) < 1e-9);
}

void tst_fftw_dbl::phase_response_data()
{
    QTest::addColumn<double>("shift"); // phase of channel 1 against channel 0, degrees
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("view");
    QTest::addColumn<double>("want");

    // The result is the phase of channel 0 minus that of channel 1, so a lag of channel 1 is
    // positive. Range 0 is centred on zero, range 1 is positive and range 2 negative: a difference
    // of -90 becomes 270 in range 1, and 90 becomes -270 in range 2.
    QTest::newRow("lag 90, degrees") << -90.0 << 0 << 1 << 90.0;
    QTest::newRow("lag 90, radians") << -90.0 << 0 << 0 << test::pi / 2;
    QTest::newRow("lead 90, positive") << 90.0 << 1 << 1 << 270.0;
    QTest::newRow("lead 90, zero based") << 90.0 << 0 << 1 << -90.0;
    QTest::newRow("lag 90, negative") << -90.0 << 2 << 1 << -270.0;
}

void tst_fftw_dbl::phase_response()
{
    QFETCH(double, shift);
    QFETCH(int, range);
    QFETCH(int, view);
    QFETCH(double, want);

    test::rig r(rate, 2);
    QJsonObject config = frame_config();
    config["range"] = range;
    config["view"] = view;
    pfc p(r[0], r[1], config);
    QVERIFY(p.parameter_keys().contains("phase_range"));
    r.feed([&](int ch, qint64 n) { return tone(n, ch == 0 ? 0 : shift); }, 3000);
    QCOMPARE(p.size(), std::size_t(501));
    // Samples pass the converter in single precision.
    QVERIFY2(std::abs(p[100] - want) < 1e-5, qPrintable(QString::number(p[100], 'g', 10)));
}

QTEST_GUILESS_MAIN(tst_fftw_dbl)
#include "tst_fftw_dbl.moc"
