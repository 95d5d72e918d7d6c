/*
 * Checks correlation at two levels: the static `corr::calculate` on plain vectors, and a live
 * `corr` object fed by two rig channels. The static tests compare with stored references and with
 * properties that follow from shifted copies of one noise sequence. The live tests cover how a
 * time setting becomes a record length, when `changed` is emitted, and which parameter values are
 * accepted. A result is indexed by lag, where lag k pairs x[i + k] with y[i].
 */
#include "fft_test_support.h"

#include "kvr_math/fftw_corr.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using kvr::math::fftw::corr;

namespace {

// A pure function of the index with values from -0.5 to 0.5. Two signals can thus read the same
// sequence at different offsets, negative ones included, and runs are repeatable.
double noise(qint64 n)
{
    quint64 h = quint64(n) * 6364136223846793005ull + 1442695040888963407ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return double(h & 0xfffff) / double(0xfffff) - 0.5;
}

std::vector<double> record(std::size_t n, qint64 shift = 0)
{
    std::vector<double> v(n);
    // A positive shift delays the record: element i holds noise(i - shift). The added 0.2 gives
    // the record a non-zero mean, so removing the mean makes a difference.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = noise(qint64(i) - shift) + 0.2;
    return v;
}

bool same(double got, double want, double tolerance)
{
    // NaN compares unequal to itself, so an expected NaN needs its own branch; it is matched by
    // NaN alone.
    if (std::isnan(want))
        return std::isnan(got);
    return std::abs(got - want) <= tolerance;
}

// The largest of the first half of the lags: at the last lags of a linear
// correlation few samples overlap, and a coefficient of one sample is ±1.
std::size_t peak(const std::vector<double>& v)
{
    return std::size_t(std::max_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2)) - v.begin());
}

} // namespace

class tst_fftw_corr : public QObject
{
    Q_OBJECT

private slots:
    void matches_reference_data();
    void matches_reference();
    void delay_and_identity();
    void silent_record();
    void mean_removed_at_last_lag();
    void circular_uses_every_sample();
    void errors();
    void records_from_time_data();
    void records_from_time();
    void follows_the_channels();
    void long_time_is_limited_and_completes();
    void options();
};

void tst_fftw_corr::matches_reference_data()
{
    QTest::addColumn<QJsonObject>("spec");
    // One row per stored case. The row name carries the normalization and mean flag, because a
    // case name by itself need not tell them apart.
    for (const QJsonValue& v : test::reference()["correlation"]["cases"].toArray())
        QTest::addRow("%s, normalization %d%s", qPrintable(v["name"].toString()), v["normalization"].toInt(),
                      v["subtract_mean"].toBool() ? ", mean removed" : "")
            << v.toObject();
}

void tst_fftw_corr::matches_reference()
{
    QFETCH(QJsonObject, spec);
    const QJsonObject ref = test::reference()["correlation"].toObject();
    const std::vector<double> x = test::to_vector(ref["x"].toArray());
    // The shorter y record covers linear correlation of unequal lengths. The result still has as
    // many lags as x has samples.
    const std::vector<double> y =
        test::to_vector(ref[spec["y"].toString() == "short" ? "y_short" : "y"].toArray());
    QString error;
    const std::vector<double> r =
        corr::calculate(x, y, spec["circular"].toBool(), corr::normalizations(spec["normalization"].toInt()),
                        spec["subtract_mean"].toBool(), &error);
    QVERIFY(error.isEmpty());
    const std::vector<double> want = test::to_vector(spec["r"].toArray());
    QCOMPARE(r.size(), x.size());
    QCOMPARE(want.size(), x.size());
    for (std::size_t k = 0; k < r.size(); ++k)
        QVERIFY2(
            same(r[k], want[k], 1e-12 * (1 + std::abs(want[k]))),
            qPrintable(QString("lag %1: %2 vs %3").arg(k).arg(r[k], 0, 'g', 17).arg(want[k], 0, 'g', 17)));
}

void tst_fftw_corr::delay_and_identity()
{
    // x follows y by 12 samples.
    const std::vector<double> y = record(400);
    const std::vector<double> x = record(400, 12);
    // x[i + 12] equals y[i] over the whole overlap, so the coefficient at lag 12 is 1 up to
    // rounding.
    const std::vector<double> r = corr::calculate(x, y, false, corr::coefficient, false);
    QCOMPARE(peak(r), std::size_t(12));
    QVERIFY(std::abs(r[12] - 1) < 1e-12);

    const std::vector<double> self = corr::calculate(y, y, false, corr::coefficient, false);
    QVERIFY(std::abs(self[0] - 1) < 1e-12);
    QCOMPARE(peak(self), std::size_t(0));
}

void tst_fftw_corr::silent_record()
{
    const std::vector<double> zero(64, 0.0);
    const std::vector<double> y = record(64);
    // The coefficient divides by the energy of both records, so a silent one gives 0 / 0 at every
    // lag. The plain sum has no such division and stays at zero.
    for (double v : corr::calculate(zero, y, false, corr::coefficient, false))
        QVERIFY(std::isnan(v));
    for (double v : corr::calculate(zero, y, false, corr::sum, false))
        QVERIFY(std::abs(v) < 1e-15);
}

void tst_fftw_corr::mean_removed_at_last_lag()
{
    const std::vector<double> x = record(50);
    const std::vector<double> r = corr::calculate(x, x, false, corr::coefficient, true);
    // The last of 50 lags overlaps in a single sample. Its mean is the sample itself, which leaves
    // zero variance and hence NaN. The lag before it overlaps in two samples, which is enough for
    // a finite value.
    QVERIFY(std::isnan(r.back()));
    QVERIFY(std::isfinite(r[r.size() - 2]));
}

void tst_fftw_corr::circular_uses_every_sample()
{
    const std::vector<double> x = record(64);
    const std::vector<double> y = record(64, 5);
    // Wrapping around pairs 64 samples at every lag, so dividing by the overlap and dividing by
    // the record length must agree exactly.
    const std::vector<double> a = corr::calculate(x, y, true, corr::overlap_length, false);
    const std::vector<double> b = corr::calculate(x, y, true, corr::record_length, false);
    QCOMPARE(a, b);
    // y follows x by 5: circularly, x follows y by 59.
    QCOMPARE(std::max_element(a.begin(), a.end()) - a.begin(), 59);
}

void tst_fftw_corr::errors()
{
    // A leftover message must be cleared by a call that succeeds, and empty input counts as
    // success with an empty result. Unequal lengths are an error in the circular case; the linear
    // call with the same records returns three lags.
    QString error = "stale";
    QVERIFY(corr::calculate({}, {1, 2}, false, corr::sum, false, &error).empty());
    QVERIFY(error.isEmpty());
    QVERIFY(corr::calculate({1, 2, 3}, {1, 2}, true, corr::sum, false, &error).empty());
    QCOMPARE(error, QString("Circular correlation requires equal frame lengths"));
    QCOMPARE(corr::calculate({1, 2, 3}, {1, 2}, false, corr::sum, false, &error).size(), std::size_t(3));
    QVERIFY(error.isEmpty());
}

void tst_fftw_corr::records_from_time_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("length");

    // At 10000 Hz, 0.5 s is 5000 samples. Zero and negative times are raised to one sample, and
    // 100 s, which would be 1000000 samples, is limited to 500000.
    QTest::newRow("0.5 s") << 0.5 << 5000;
    QTest::newRow("0 s") << 0.0 << 1;
    QTest::newRow("negative") << -3.0 << 1;
    // The vovezeros' frames of 2L must fit their transform.
    QTest::newRow("100 s") << 100.0 << 500000;
}

void tst_fftw_corr::records_from_time()
{
    QFETCH(double, time);
    QFETCH(int, length);

    test::rig r(10000, 2);
    // "res" and "avg" are given on purpose: the record length decides the number of samples and
    // averaging is held at 1, so neither value may get through.
    corr c(r[0], r[1], QJsonObject{{"time", time}, {"res", 3}, {"avg", 5}});
    QCOMPARE(c.length(), length);
    QCOMPARE(c.size(), std::size_t(length));
    QCOMPARE(c.fft_0()->samples(), std::size_t(length));
    QCOMPARE(c.fft_0()->avg(), quint64(1));
    QCOMPARE(c.fft_0()->frequency(), 5000.0);
    // The resolution of a correlation is its lag step in seconds, 1 / 10000.
    QCOMPARE(c.resolution(), 1e-4);
    QCOMPARE(c.config()["zeros"].toDouble(), double(length));
}

void tst_fftw_corr::follows_the_channels()
{
    test::rig r(10000, 2);
    corr c(r[0], r[1], QJsonObject{{"time", 0.05}, {"normalization", 3}});
    QCOMPARE(c.normalization(), corr::coefficient);
    QSignalSpy changed(&c, &corr::changed);
    // Channel 0 follows channel 1 by 12 samples.
    r.feed([](int ch, qint64 n) { return noise(ch == 0 ? n - 12 : n); }, 1500);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(c.size(), std::size_t(500));
    QCOMPARE(peak(c), std::size_t(12));
    QVERIFY(c[12] > 0.999);
}

void tst_fftw_corr::long_time_is_limited_and_completes()
{
    test::rig r(10000, 2);
    // 200 s would need 2000000 samples, above the limit. Feeding exactly max_record samples in
    // blocks of 50000 must then complete one record, neither zero nor two.
    corr c(r[0], r[1], QJsonObject{{"time", 200}, {"normalization", 3}});
    QCOMPARE(c.length(), corr::max_record);
    QSignalSpy changed(&c, &corr::changed);
    r.feed([](int ch, qint64 n) { return noise(ch == 0 ? n - 3 : n); }, corr::max_record, 50000);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(peak(c), std::size_t(3));
}

void tst_fftw_corr::options()
{
    test::rig r(10000, 2);
    corr c(r[0], r[1], QJsonObject{{"time", 0.01}, {"correlation_mode", 1}, {"subtract_mean", true}});
    QCOMPARE(c.mode(), corr::circular);
    QVERIFY(c.subtract_mean());

    // Fractions, values outside 0 to 3 and text are refused and leave the setting alone, whereas
    // 2.0 is accepted as the whole number 2.
    QVERIFY(!c.set_parameter("normalization", 2.5));
    QVERIFY(!c.set_parameter("normalization", 4));
    QVERIFY(!c.set_parameter("normalization", -1));
    QVERIFY(!c.set_parameter("normalization", "two"));
    QCOMPARE(c.normalization(), corr::sum);
    QVERIFY(c.set_parameter("normalization", 2.0));
    QCOMPARE(c.normalization(), corr::overlap_length);
    QVERIFY(c.set_parameter("subtract_mean", false));
    QVERIFY(!c.subtract_mean());
    QVERIFY(c.set_parameter("subtract_mean", 1));
    QVERIFY(c.subtract_mean());

    const QJsonArray keys = c.parameter_keys();
    // The object's own keys come after those it shares with its vovezeros, such as "freq".
    QCOMPARE(keys.last().toString(), QString("subtract_mean"));
    QVERIFY(keys.contains("freq"));
    QCOMPARE(c.parameter("normalization")["items"].toArray().size(), 4);
    QCOMPARE(c.parameter("normalization")["value"].toInt(), 2);
    const QJsonObject config = c.config();
    QCOMPARE(config["correlation_mode"].toInt(), 1);
    QCOMPARE(config["subtract_mean"].toBool(), true);

    // Settings of the vovezeros restart both records.
    QVERIFY(c.set_parameter("overlap", 0.5));
    QCOMPARE(c.size(), std::size_t(100));
}

QTEST_GUILESS_MAIN(tst_fftw_corr)
#include "tst_fftw_corr.moc"
