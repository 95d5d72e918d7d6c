/*
 * Checks the single-channel kinds derived from `sngl`: amplitude, power, envelope, order and phase
 * spectra, and an idle kind that gathers frames without transforming them. `make` picks a kind by
 * name so that one test body can serve several of them. Expected values come from a JSON
 * reference, from closed formulas for tones that sit on a line, or from a DFT summed directly.
 * Other tests cover the views, the settings and the release of a mutex shared by the vovezeros
 * before `changed` is emitted.
 */
#include "fft_test_support.h"

#include "kvr_math/fftw_ausp.h"
#include "kvr_math/fftw_idle.h"
#include "kvr_math/fftw_orsp.h"
#include "kvr_math/fftw_phase.h"
#include "kvr_math/fftw_psd.h"
#include "kvr_math/fftw_spen.h"

#include <QSignalSpy>
#include <QtTest>

#include <complex>
#include <memory>

using namespace kvr::math::fftw;

namespace {

// A name that matches none of the listed kinds gives an idle vovezero, so a misspelt test row
// would fail on its zero output, not on creation.
std::unique_ptr<sngl> make(const QString& kind, kvr::analog_data* source, const QJsonObject& config)
{
    if (kind == "ausp")
        return std::make_unique<ausp>(source, config);
    if (kind == "psd")
        return std::make_unique<psd>(source, config);
    if (kind == "spen")
        return std::make_unique<spen>(source, config);
    if (kind == "orsp")
        return std::make_unique<orsp>(source, config);
    if (kind == "phase")
        return std::make_unique<phase>(source, config);
    return std::make_unique<idle>(source, config);
}

std::vector<double> output(const sngl& s)
{
    return std::vector<double>(s.begin(), s.end());
}

// Line m of the DFT of the windowed last frame, summed directly.
std::complex<double> line_of_frame(const sngl& s, std::size_t m)
{
    std::vector<double> frame;
    s.get_buffer(frame);
    const std::vector<double> w = test::to_vector(s.win_buffer());
    const double n = double(w.size());
    std::complex<long double> sum;
    for (std::size_t j = 0; j < frame.size(); ++j) {
        // The minus sign is the forward transform's convention and fixes the sign of the phase.
        // Summing in long double keeps rounding small beside the tolerances of the comparison.
        const long double a = -2.0L * test::pi * (long double)(m * j) / (long double)(n);
        sum +=
            std::complex<long double>(frame[j] * w[j]) * std::complex<long double>(std::cos(a), std::sin(a));
    }
    return {double(sum.real()), double(sum.imag())};
}

// 2000 Hz, "freq" 1000, 500 lines of 2 Hz: a tone of 200 Hz sits on line 100.
constexpr double rate_2k = 2000;
QJsonObject config_2k(int window = 0)
{
    return QJsonObject{{"freq", 1000}, {"samples", 500}, {"window", window}};
}

} // namespace

class tst_fftw_kinds : public QObject
{
    Q_OBJECT

private slots:
    void spectra_match_reference_data();
    void spectra_match_reference();
    void envelope_matches_reference_data();
    void envelope_matches_reference();
    void unit_sine_data();
    void unit_sine();
    void average_of_zero_gives_zeros_data();
    void average_of_zero_gives_zeros();
    void view_setters_recompute_and_release_the_mutex();
    void order_spectrum();
    void order_spectrum_settings();
    void phase_of_a_line_data();
    void phase_of_a_line();
    void sine_lags_cosine_by_quarter_turn();
    void idle_collects_without_transform();
    void parameters();
};

void tst_fftw_kinds::spectra_match_reference_data()
{
    QTest::addColumn<QJsonObject>("spec");
    QTest::addColumn<QString>("kind");
    for (const QJsonValue& v : test::reference()["spectra"].toArray()) {
        const QJsonObject spec = v.toObject();
        // Both kinds are checked against the same stored signal; the kind's name is also the key
        // of its expected lines.
        for (const char* kind : {"ausp", "psd"})
            QTest::addRow("%s, %s", qPrintable(spec["name"].toString()), kind) << spec << QString(kind);
    }
}

void tst_fftw_kinds::spectra_match_reference()
{
    QFETCH(QJsonObject, spec);
    QFETCH(QString, kind);

    const double rate = spec["rate"].toDouble();
    test::tones signal{rate, spec["dc"].toDouble(), {}};
    for (const QJsonValue& t : spec["tones"].toArray())
        signal.parts.push_back({t[0].toDouble(), t[1].toDouble(), t[2].toDouble()});
    test::rig r(rate);
    std::unique_ptr<sngl> s = make(kind, r[0], spec["config"].toObject());
    QSignalSpy changed(s.get(), &sngl::changed);
    // The third frame: the converter's start-up is long gone.
    const qint64 frame = qint64(s->acq_source_samples());
    r.feed([&](int, qint64 n) { return signal(n); }, 3 * frame);
    QCOMPARE(changed.count(), 3);

    const std::vector<double> want = test::to_vector(spec[kind].toArray());
    QCOMPARE(qsizetype(want.size()), spec["lines"].toInteger());
    // The tolerance scales with the largest line, because the errors are proportional to the
    // signal and not to the individual line.
    double peak = 0;
    for (double w : want)
        peak = std::max(peak, w);
    // Samples pass the converter in single precision, and its pass band below
    // 80 % of the band is flat to a few 1e-6.
    const double tolerance = 2e-5 * peak;
    const double error = test::max_error(output(*s), want);
    QVERIFY2(error < tolerance, qPrintable(QString("error %1, peak %2").arg(error).arg(peak)));
}

void tst_fftw_kinds::envelope_matches_reference_data()
{
    QTest::addColumn<QJsonObject>("spec");
    for (const QJsonValue& v : test::reference()["envelope"].toArray())
        QTest::newRow(qPrintable(v["name"].toString())) << v.toObject();
}

void tst_fftw_kinds::envelope_matches_reference()
{
    QFETCH(QJsonObject, spec);

    const double rate = spec["rate"].toDouble();
    const double fc = spec["carrier"].toDouble();
    const double fm = spec["modulation"].toDouble();
    const double depth = spec["depth"].toDouble();
    test::rig r(rate);
    spen s(r[0], spec["config"].toObject());
    QSignalSpy changed(&s, &sngl::changed);
    r.feed(
        [&](int, qint64 n) {
            const double t = double(n) / rate;
            return (1 + depth * std::cos(2 * test::pi * fm * t)) * std::cos(2 * test::pi * fc * t);
        },
        3 * qint64(s.acq_source_samples()));
    QCOMPARE(changed.count(), 3);

    const std::vector<double> want = test::to_vector(spec["spen"].toArray());
    const double error = test::max_error(output(s), want);
    QVERIFY2(error < 1e-5, qPrintable(QString("error %1").arg(error)));
    // The mean envelope and the modulation line.
    QVERIFY(want[0] > 0.5 && want[std::size_t(fm / s.resolution())] > 0.1);
}

void tst_fftw_kinds::unit_sine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("view");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("line");

    QTest::newRow("amplitude") << "ausp" << 0 << 0 << 1.0 << 1.0;
    QTest::newRow("amplitude, Hann") << "ausp" << 2 << 0 << 1.0 << 1.035;
    QTest::newRow("RMS") << "ausp" << 0 << 2 << 1.0 << 1.0 / std::sqrt(2.0);
    // Amplitudes use 20 log10, so 0.1 reads as -20 dB. Power uses 10 log10, so 500 reads as 26.99
    // dB.
    QTest::newRow("dB of 0.1") << "ausp" << 0 << 1 << 0.1 << -20.0;
    QTest::newRow("power") << "psd" << 0 << 0 << 1.0 << 500.0;
    QTest::newRow("power in dB") << "psd" << 0 << 1 << 1.0 << 10 * std::log10(500.0);
    QTest::newRow("power, RMS") << "psd" << 0 << 2 << 1.0 << 500.0 / std::sqrt(2.0);
}

void tst_fftw_kinds::unit_sine()
{
    QFETCH(QString, kind);
    QFETCH(int, window);
    QFETCH(int, view);
    QFETCH(double, amplitude);
    QFETCH(double, line);

    test::rig r(rate_2k);
    QJsonObject c = config_2k(window);
    c["view"] = view;
    std::unique_ptr<sngl> s = make(kind, r[0], c);
    r.feed([&](int, qint64 n) { return amplitude * std::sin(2 * test::pi * 200 * double(n) / rate_2k); },
           3000);
    const double got = (*s)[100];
    // Decibels get an absolute tolerance of 0.01, and the linear views one of a thousandth of the
    // expected line.
    const double tolerance = view == 1 ? 0.01 : 1e-3 * std::abs(line);
    QVERIFY2(std::abs(got - line) < tolerance, qPrintable(QString::number(got, 'g', 10)));
}

void tst_fftw_kinds::average_of_zero_gives_zeros_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("view");
    for (const char* kind : {"ausp", "psd", "spen", "orsp", "phase"})
        for (int view : {0, 1, 2})
            if (view < 2 || QString(kind) != "phase")
                QTest::addRow("%s, view %d", kind, view) << QString(kind) << view;
}

void tst_fftw_kinds::average_of_zero_gives_zeros()
{
    QFETCH(QString, kind);
    QFETCH(int, view);

    test::rig r(rate_2k);
    QJsonObject c = config_2k();
    c["avg"] = 0;
    c["view"] = view;
    std::unique_ptr<sngl> s = make(kind, r[0], c);
    QSignalSpy changed(s.get(), &sngl::changed);
    QSignalSpy finished(s.get(), &sngl::finished);
    // The input has an offset and a sine, so the zeros are due to the average of 0. In the dB
    // views this also rules out minus infinity from the logarithm of zero.
    r.feed([](int, qint64 n) { return 1.0 + std::sin(0.2 * double(n)); }, 3000);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(finished.count(), 3);
    QVERIFY(!s->empty());
    for (double v : *s)
        QCOMPARE(v, 0.0);
}

void tst_fftw_kinds::view_setters_recompute_and_release_the_mutex()
{
    test::rig r(rate_2k);
    ausp a(r[0], config_2k());
    phase p(r[0], config_2k());
    r.feed([](int, qint64 n) { return 0.1 * std::sin(2 * test::pi * 200 * double(n) / rate_2k); }, 2000);
    // Copies are taken before the views change, because the setters rewrite the output in place
    // and the later checks need the original values.
    const std::vector<double> linear = output(a);
    const std::vector<double> radians = output(p);

    // Receivers of changed may compute from other vovezeros, which takes the
    // shared mutex: it must be free by then.
    int emitted = 0;
    bool mutex_free = true;
    const auto probe = [&] {
        ++emitted;
        // The lock is given back at once when it was free; otherwise the probe itself would make
        // the next emission find it taken.
        if (sngl::using_out_mutex.tryLock())
            sngl::using_out_mutex.unlock();
        else
            mutex_free = false;
    };
    connect(&a, &sngl::changed, this, probe);
    connect(&p, &sngl::changed, this, probe);

    a.set_view(ausp::db);
    // A view change recomputes from the last frame and emits once, without waiting for new
    // samples.
    QCOMPARE(emitted, 1);
    QVERIFY(std::abs(a[100] - 20 * std::log10(linear[100])) < 1e-9);
    QVERIFY(std::abs(a[100] + 20) < 0.01);

    p.set_view(phase::deg);
    QCOMPARE(emitted, 2);
    QVERIFY(std::abs(p[100] - radians[100] * 180 / test::pi) < 1e-9);
    p.set_range(phase::positive);
    QCOMPARE(emitted, 3);
    QVERIFY(p[100] >= 0 && p[100] < 360);
    // Changing the range may move the phase by a whole turn, so the comparison is made modulo 360
    // degrees.
    QVERIFY(std::abs(std::remainder(p[100] - radians[100] * 180 / test::pi, 360.0)) < 1e-9);
    QVERIFY(mutex_free);

    QVERIFY(a.set_parameter("ausp_view", 2));
    QCOMPARE(emitted, 4);
    // The values go from dB straight to RMS and must match the linear copy, which shows that a
    // view is not computed from the output of the previous one.
    QVERIFY(std::abs(a[100] - linear[100] / std::sqrt(2.0)) < 1e-12);
}

void tst_fftw_kinds::order_spectrum()
{
    // 0.5 Hz per line, order 1 at 25 Hz: 0.02 orders per line.
    test::rig r(1000);
    const QJsonObject base{{"freq", 500}, {"res", 0.5}, {"harm_freq", 25}};
    QJsonObject c10 = base;
    c10["max_order"] = 10;
    QJsonObject c20 = base;
    c20["max_order"] = 20;
    orsp ten(r[0], c10);
    orsp twenty(r[0], c20);
    ausp plain(r[0], base);
    QCOMPARE(ten.resolution(), 0.02);
    // 10 orders / 0.02 = 500 entries, with indices 0 to 499. The tone at 250 Hz is order 10 and
    // would sit at index 500, just past the cut.
    QCOMPARE(ten.size(), std::size_t(500));
    const auto signal = [](int, qint64 n) {
        return 0.5 + std::cos(2 * test::pi * 25 * double(n) / 1000) +
               std::cos(2 * test::pi * 250 * double(n) / 1000);
    };
    r.feed(signal, 4000);
    QCOMPARE(ten.size(), std::size_t(500));
    // The order spectrum has to be the leading part of the amplitude spectrum, bit for bit; the
    // order axis differs in scale alone.
    QCOMPARE(std::vector<double>(ten.begin(), ten.end()),
             std::vector<double>(plain.begin(), plain.begin() + 500));
    // Order 1 at index 50 (50 × 0.02).
    QVERIFY(std::abs(ten[50] - 1.0) < 1e-3);

    // A cut at N/2 lines: the DC line is halved, line N/2 is not shown.
    QCOMPARE(twenty.size(), std::size_t(1000));
    QCOMPARE(plain.size(), std::size_t(1001));
    QCOMPARE(std::vector<double>(twenty.begin(), twenty.end()),
             std::vector<double>(plain.begin(), plain.begin() + 1000));
    QVERIFY(std::abs(twenty[0] - 0.5) < 1e-3);
}

void tst_fftw_kinds::order_spectrum_settings()
{
    test::rig r(1000);
    orsp o(r[0], QJsonObject{{"freq", 500}, {"res", 0.5}, {"harm_freq", 25}, {"max_order", 10}});
    QSignalSpy harm(&o, &orsp::harm_freq_changed);
    QSignalSpy order(&o, &orsp::max_order_changed);
    // Setting a value that is already in force must not emit.
    o.set_harm_freq(25);
    o.set_max_order(10);
    QCOMPARE(harm.count() + order.count(), 0);
    o.set_harm_freq(50);
    QCOMPARE(harm.count(), 1);
    // Lines stay 0.5 Hz apart while order 1 moves to 50 Hz, giving 0.5 / 50 = 0.01 orders per
    // line.
    QCOMPARE(o.resolution(), 0.01);
    QCOMPARE(o.property("resolution").toDouble(), 0.01);
    o.set_max_order(2);
    QCOMPARE(order.count(), 1);
    // Applies from the next frame: 2 orders at 0.01 per line.
    r.feed([](int, qint64 n) { return std::sin(0.1 * double(n)); }, 2000);
    QCOMPARE(o.size(), std::size_t(200));
    // A resolution set through the settings leaves the order spacing as it was.
    QVERIFY(o.set_parameter("res", 1.0));
    QCOMPARE(o.resolution(), 0.01);
    // init recomputes the spacing. The harmonic frequency is not in this object, so the earlier 50
    // Hz still holds and 1.0 / 50 gives 0.02.
    o.init(QJsonObject{{"freq", 500}, {"res", 1.0}});
    QCOMPARE(o.resolution(), 0.02);
}

void tst_fftw_kinds::phase_of_a_line_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("offset"); // phase of the cosine at sample 0

    // One positive and one negative offset are combined with both views and the three ranges,
    // twelve rows in all.
    for (double offset : {0.7, -2.2}) {
        for (int view : {0, 1})
            for (int range : {0, 1, 2})
                QTest::addRow("%s, range %d, %+.1f", view ? "deg" : "rad", range, offset)
                    << view << range << offset;
    }
}

void tst_fftw_kinds::phase_of_a_line()
{
    QFETCH(int, view);
    QFETCH(int, range);
    QFETCH(double, offset);

    test::rig r(rate_2k);
    QJsonObject c = config_2k();
    c["view"] = view;
    c["range"] = range;
    phase p(r[0], c);
    r.feed([&](int, qint64 n) { return std::cos(2 * test::pi * 200 * double(n) / rate_2k + offset); }, 3000);

    // The expected phase is taken from the frame that was actually transformed, not from the
    // offset, so a delay on the way from the source does not disturb the comparison.
    double want = std::arg(line_of_frame(p, 100));
    // std::arg returns values from -π to π. One turn is added or subtracted for the one-sided
    // ranges: -2.2 becomes 4.08 in the positive range, and 0.7 becomes -5.58 in the negative one.
    if (range == phase::positive && want < 0)
        want += 2 * test::pi;
    if (range == phase::negative && want > 0)
        want -= 2 * test::pi;
    if (view == phase::deg)
        want *= 180 / test::pi;
    QVERIFY2(std::abs(p[100] - want) < 1e-6, qPrintable(QString("%1 vs %2").arg(p[100]).arg(want)));
    // The lower bound is counted in half turns: 0, -2 or -1. In degrees the negative range thus
    // runs from -360 to 0, and the centred one from -180 to 180.
    const double low = range == phase::positive ? 0 : (range == phase::negative ? -2 : -1);
    const double turn = view == phase::deg ? 180 : test::pi;
    QVERIFY(p[100] >= low * turn && p[100] <= (low + 2) * turn);
}

void tst_fftw_kinds::sine_lags_cosine_by_quarter_turn()
{
    test::rig r(rate_2k, 2);
    phase cosine(r[0], config_2k());
    phase sine(r[1], config_2k());
    r.feed(
        [](int c, qint64 n) {
            const double a = 2 * test::pi * 200 * double(n) / rate_2k;
            // sin(a) is cos(a - π/2), so the expected difference is -π/2. A delay shared by both
            // channels cancels in the subtraction, and the remainder removes a possible whole
            // turn.
            return c == 0 ? std::cos(a) : std::sin(a);
        },
        3000);
    const double d = std::remainder(sine[100] - cosine[100], 2 * test::pi);
    QVERIFY(std::abs(d + test::pi / 2) < 1e-6);
}

void tst_fftw_kinds::idle_collects_without_transform()
{
    test::rig r(1000);
    QJsonObject c{{"freq", 500}, {"samples", 50}, {"avg", 2}};
    idle i(r[0], c);
    QSignalSpy changed(&i, &sngl::changed);
    QSignalSpy finished(&i, &sngl::finished);
    // Frames have 100 samples, so 450 samples give four frames with 50 left waiting as input data.
    // With an average of 2, `finished` comes after every second frame, twice in total.
    r.feed([](int, qint64 n) { return 1.0 + std::sin(0.1 * double(n)); }, 450);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(i.input_data().size(), 50);
    std::vector<double> last;
    i.get_buffer(last);
    QCOMPARE(last.size(), std::size_t(100));
    QVERIFY(last[50] > 0.5);
    QCOMPARE(i.size(), std::size_t(51));
    for (double v : i)
        QCOMPARE(v, 0.0);
    QCOMPARE(i.property("real").toJsonArray(), QJsonArray());
}

void tst_fftw_kinds::parameters()
{
    test::rig r(rate_2k);
    ausp a(r[0], config_2k());
    // A kind's own key goes before "acq_time", not at the end, and the order of the keys is part
    // of what is checked.
    QCOMPARE(a.parameter_keys(),
             (QJsonArray{"freq", "res", "samples", "avg", "overlap", "window", "ausp_view", "acq_time"}));
    QCOMPARE(a.parameter("ausp_view")["items"].toArray(), (QJsonArray{"Unit", "dB", "Rms"}));
    QCOMPARE(a.parameter("ausp_view")["label"].toString(), QString("Axis Y"));
    a.init(QJsonObject{{"freq", 1000}, {"ausp_view", 2}});
    QCOMPARE(a.view(), ausp::rms);
    // When both spellings are present, "view" wins over "ausp_view". The configuration reports the
    // result under "ausp_view".
    a.init(QJsonObject{{"freq", 1000}, {"ausp_view", 2}, {"view", 1}});
    QCOMPARE(a.view(), ausp::db);
    QCOMPARE(a.config()["ausp_view"].toInt(), 1);

    phase p(r[0], config_2k());
    QCOMPARE(p.parameter_keys(), (QJsonArray{"freq", "res", "samples", "avg", "overlap", "window",
                                             "phase_view", "phase_range", "acq_time"}));
    QCOMPARE(p.parameter("phase_range")["items"].toArray(),
             (QJsonArray{QString::fromUtf8("±π"), QString::fromUtf8("0 - π"), QString::fromUtf8("-π - 0")}));
    // The labels of the range follow the view, so the same three choices are named in radians or
    // in degrees.
    QVERIFY(p.set_parameter("phase_view", 1));
    QCOMPARE(p.parameter("phase_range")["items"].toArray(),
             (QJsonArray{QString::fromUtf8("±180"), "0 - 180", "-180 - 0"}));
    QVERIFY(p.set_parameter("phase_range", 2));
    QCOMPARE(p.range(), phase::negative);
    // A view key that belongs to another kind is refused.
    QVERIFY(!p.set_parameter("ausp_view", 1));

    // A vovezero constructed without a source offers no parameters.
    ausp detached;
    QCOMPARE(detached.parameter_keys(), QJsonArray());
}

QTEST_GUILESS_MAIN(tst_fftw_kinds)
#include "tst_fftw_kinds.moc"
