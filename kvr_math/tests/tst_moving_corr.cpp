/*
 * Checks the moving correlation of a channel with a fixed reference under its three methods, block
 * by block, against literal sums and hand-worked values. Most tests build a setup, which hangs one
 * statistic under a channel at 1000 Hz, feed it through run() and compare the joined outputs with
 * same(). The statistic carries samples from one block to the next, so the tests also cover what
 * clears that carry: a reset, another method, another reference or another rate. The remaining
 * tests cover signals, parameters and saving to XML.
 */
#include "spectrum_support.h"

#include <kvr_math/moving_corr.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

using namespace spectrum_test;
using kvr::math::moving::corr;

// Makes the vector usable as a test data column and in QFETCH. The macro specializes a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// A reference-matching channel under a device input at 1000 Hz.
struct setup
{
    explicit setup(corr::methods method, const std::vector<double>& reference) : r(1000)
    {
        // The statistic is made in the body, after the rig exists, with the rig's first channel as
        // its parent. setup only keeps a pointer and does not delete it.
        c = new corr(r.ch[0], method, true);
        c->set_array_y(reference.cbegin(), reference.cend());
    }
    // Publishes each block and collects the outputs.
    std::vector<double> run(const std::vector<std::vector<double>>& blocks)
    {
        std::vector<double> out;
        for (const std::vector<double>& b : blocks) {
            r.feed(b, b.size());
            // The statistic holds the output of the latest block only, so it is copied out before
            // the next feed replaces it. Nothing is reset here: a second run() goes on with the
            // samples of the first.
            out.insert(out.end(), c->begin(), c->end());
        }
        return out;
    }
    rig r;
    corr* c = nullptr;
};

// A NaN must stand exactly where a NaN is wanted. The tolerance is relative for wanted values
// above 1 in magnitude and absolute below: 5 allows 5e-12, while 0.1 still allows 1e-12.
bool same(const std::vector<double>& got, const std::vector<double>& want, double tolerance = 1e-12)
{
    if (got.size() != want.size())
        return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i]) != std::isnan(got[i]))
            return false;
        if (!std::isnan(want[i]) && std::abs(got[i] - want[i]) > tolerance * std::max(1.0, std::abs(want[i])))
            return false;
    }
    return true;
}

QString show(const std::vector<double>& v)
{
    QStringList s;
    for (double x : v)
        s << QString::number(x, 'g', 17);
    // Each number has 17 significant digits, enough to tell two neighbouring doubles apart in a
    // failure message.
    return s.join(QLatin1Char(' '));
}

std::vector<double> pseudo_random(std::size_t n, unsigned seed)
{
    std::vector<double> v(n);
    std::uint64_t s = seed;
    for (double& x : v) {
        // A linear congruential step modulo 2^31, so a seed gives the same samples on each run.
        // Both factors are below 2^31 and their product fits the 64-bit state. Seed 3 gives
        // 1163074432, which the next line maps to about 0.083; the results lie in [-1, 1).
        s = (s * 1103515245u + 12345u) % 2147483648u;
        x = double(s) / 2147483648.0 * 2.0 - 1.0;
    }
    return v;
}

} // namespace

class tst_moving_corr : public QObject
{
    Q_OBJECT

private slots:
    void factor_data();
    void factor();
    void faltung_data();
    void faltung();
    void fft_windows();
    void fft_values_data();
    void fft_values();
    void new_reference_and_method_restart();
    void unknown_method();
    void options();
    void xml_round_trip();
};

void tst_moving_corr::factor_data()
{
    QTest::addColumn<std::vector<double>>("reference");
    QTest::addColumn<std::vector<double>>("input");
    QTest::addColumn<std::vector<double>>("expected");

    const double nan = NAN;
    QTest::newRow("rising") << std::vector<double>{1, 2, 3} << std::vector<double>{4, 5, 6}
                            << std::vector<double>{nan, nan, 1};
    // The last window 5, 4, 5 is symmetric while the reference rises, so their centred products
    // cancel to 0.
    QTest::newRow("falling") << std::vector<double>{1, 2, 3} << std::vector<double>{6, 5, 4, 5}
                             << std::vector<double>{nan, nan, -1, 0};
    // A constant window has no spread to divide by, so the factor stays NaN even when the window
    // is full. The next two rows have the same cause on the reference's side and with a single
    // sample.
    QTest::newRow("constant input") << std::vector<double>{1, 2, 3} << std::vector<double>{1, 1, 1, 1}
                                    << std::vector<double>{nan, nan, nan, nan};
    QTest::newRow("constant reference")
        << std::vector<double>{2, 2, 2} << std::vector<double>{4, 5, 6} << std::vector<double>{nan, nan, nan};
    QTest::newRow("single sample") << std::vector<double>{5} << std::vector<double>{1, 2}
                                   << std::vector<double>{nan, nan};
}

void tst_moving_corr::factor()
{
    QFETCH(std::vector<double>, reference);
    QFETCH(std::vector<double>, input);
    QFETCH(std::vector<double>, expected);
    setup s(corr::factor, reference);
    // Nobody has set a normalization here: the factor method reports the coefficient by itself.
    QCOMPARE(s.c->normalization(), corr::coefficient);
    QCOMPARE(s.c->count(), qint64(reference.size()));
    // One block, then sample by sample: the same outputs.
    const std::vector<double> whole = s.run({input});
    QVERIFY2(same(whole, expected), qPrintable(show(whole)));
    // Drops the samples of the first run. Otherwise the piecewise run would start with a full
    // window and miss the leading NaNs.
    s.c->reset();
    std::vector<std::vector<double>> singles;
    for (double x : input)
        singles.push_back({x});
    const std::vector<double> piecewise = s.run(singles);
    QVERIFY2(same(piecewise, expected), qPrintable(show(piecewise)));
}

void tst_moving_corr::faltung_data()
{
    QTest::addColumn<std::size_t>("block");

    // The input has 300 samples and the reference 25: 1000 gives one block, 1 and 7 are shorter
    // than the reference, and 40 is longer.
    QTest::newRow("one block") << std::size_t(1000);
    QTest::newRow("blocks of 1") << std::size_t(1);
    QTest::newRow("blocks of 7") << std::size_t(7);
    QTest::newRow("blocks of 40") << std::size_t(40);
}

void tst_moving_corr::faltung()
{
    // Reference 1, 2, 3 over 4, 5, 6: x[t] - x[t - 2] with zeros before.
    {
        // The mean 2 is taken off the reference, leaving -1, 0, 1. The third output is therefore 6
        // - 4 = 2, and the first two find only zeros at the -1.
        setup s(corr::faltung, {1, 2, 3});
        const std::vector<double> out = s.run({{4, 5, 6}});
        QVERIFY2(same(out, {4, 5, 2}), qPrintable(show(out)));
    }
    // Any block size: output t is the sum over m of the centred reference[m]
    // times x[t - (M - 1) + m].
    QFETCH(std::size_t, block);
    const std::vector<double> reference = pseudo_random(25, 7);
    const std::vector<double> x = pseudo_random(300, 11);
    double mean = 0;
    for (double v : reference)
        mean += v / reference.size();
    std::vector<double> want(x.size(), 0.0);
    // The direct double sum. The condition leaves out indices before the first sample, which count
    // as zeros: at t = 0 only m = 24 passes and takes x[0].
    for (std::size_t t = 0; t < x.size(); ++t)
        for (std::size_t m = 0; m < reference.size(); ++m)
            if (t + m + 1 >= reference.size())
                want[t] += (reference[m] - mean) * x[t + m + 1 - reference.size()];
    setup s(corr::faltung, reference);
    std::vector<std::vector<double>> blocks;
    for (std::size_t at = 0; at < x.size(); at += block)
        blocks.emplace_back(x.begin() + std::ptrdiff_t(at),
                            x.begin() + std::ptrdiff_t(std::min(x.size(), at + block)));
    QVERIFY(same(s.run(blocks), want, 1e-12));
}

void tst_moving_corr::fft_windows()
{
    // Reference of 4, blocks of 2: NaN NaN, then NaN and a value, then values.
    setup s(corr::fft, {1, -1, 2, 0.5});
    QCOMPARE(s.c->normalization(), corr::sum);
    const std::vector<double> out = s.run({{1, 2}, {3, 4}, {5, 6}});
    QCOMPARE(out.size(), std::size_t(6));
    QVERIFY(std::isnan(out[0]) && std::isnan(out[1]) && std::isnan(out[2]));
    QVERIFY(std::isfinite(out[3]) && std::isfinite(out[4]) && std::isfinite(out[5]));
    // An empty block changes nothing.
    QSignalSpy published(s.c, &kvr::analog_data::data_changed);
    kvr::analog_data::device_lock lock(s.r.ch[0]);
    s.r.ch[0]->clear();
    s.r.ch[0]->set_data(s.r.ch[0]->begin(), s.r.ch[0]->end());
    QCOMPARE(published.count(), 0);
}

void tst_moving_corr::fft_values_data()
{
    QTest::addColumn<int>("normalization");
    QTest::addColumn<bool>("subtract_mean");

    QTest::newRow("sum") << int(corr::sum) << false;
    QTest::newRow("overlap length") << int(corr::overlap_length) << false;
    // The fft method divides by the reference length for both names, so this row expects the
    // numbers of the one before it.
    QTest::newRow("record length counts as overlap length") << int(corr::record_length) << false;
    QTest::newRow("coefficient") << int(corr::coefficient) << false;
    QTest::newRow("sum, means removed") << int(corr::sum) << true;
}

void tst_moving_corr::fft_values()
{
    QFETCH(int, normalization);
    QFETCH(bool, subtract_mean);
    const std::vector<double> reference = pseudo_random(16, 3);
    const std::vector<double> x = pseudo_random(200, 5);
    setup s(corr::fft, reference);
    s.c->set_normalization(corr::normalizations(normalization));
    s.c->set_subtract_mean(subtract_mean);
    // 200 samples make five blocks of 37 and a last one of 15, which is shorter than the reference
    // of 16.
    const std::size_t block = 37;
    std::vector<std::vector<double>> blocks;
    for (std::size_t at = 0; at < x.size(); at += block)
        blocks.emplace_back(x.begin() + std::ptrdiff_t(at),
                            x.begin() + std::ptrdiff_t(std::min(x.size(), at + block)));
    const std::vector<double> out = s.run(blocks);

    // Every window in one block's computation is judged against the samples
    // that computation saw: the last M - 1 samples before the block and the
    // block (the means, when removed, are those of that stretch).
    const std::size_t M = reference.size();
    double ref_mean = 0;
    for (double v : reference)
        ref_mean += v / M;
    std::size_t at = 0;
    for (const std::vector<double>& b : blocks) {
        // For the block starting at 37 the stretch begins at 37 - 15 = 22 and holds 52 samples. In
        // the first block there is nothing earlier, so it begins at 0.
        const std::size_t from = at >= M - 1 ? at - (M - 1) : 0;
        std::vector<double> stretch(x.begin() + std::ptrdiff_t(from),
                                    x.begin() + std::ptrdiff_t(at + b.size()));
        double x_mean = 0;
        for (double v : stretch)
            x_mean += v / stretch.size();
        for (std::size_t k = 0; k < b.size(); ++k) {
            const std::size_t t = at + k;
            // The first 15 outputs have no full window of 16 samples and must be NaN.
            if (t + 1 < M) {
                QVERIFY(std::isnan(out[t]));
                continue;
            }
            double sxy = 0, sxx = 0, syy = 0;
            for (std::size_t m = 0; m < M; ++m) {
                // The window ends at sample t: for t = 15 it runs over x[0] to x[15]. With the
                // means removed, one mean serves all windows of the block, so the wanted values
                // depend on the block length.
                const double xv = x[t + 1 - M + m] - (subtract_mean ? x_mean : 0);
                const double yv = reference[m] - (subtract_mean ? ref_mean : 0);
                sxy += xv * yv;
                sxx += xv * xv;
                syy += yv * yv;
            }
            double want = sxy;
            if (normalization == corr::overlap_length || normalization == corr::record_length)
                want = sxy / M;
            else if (normalization == corr::coefficient)
                want = sxy / std::sqrt(sxx * syy);
            QVERIFY2(std::abs(out[t] - want) < 1e-10, qPrintable(QString::number(t)));
        }
        at += b.size();
    }
}

void tst_moving_corr::new_reference_and_method_restart()
{
    setup s(corr::faltung, {1, 2, 3});
    s.run({{4, 5}}); // leaves a carry
    QSignalSpy methods(s.c, &corr::method_changed);
    // Setting the method it already has must not emit. The two real changes below account for the
    // count of 2.
    s.c->set_method(corr::faltung);
    QCOMPARE(methods.count(), 0);
    s.c->set_method(corr::factor);
    s.c->set_method(corr::faltung);
    QCOMPARE(methods.count(), 2);
    // Had the earlier 4, 5 stayed, the outputs would be 4 - 4, 5 - 5 and 6 - 4, that is 0, 0, 2.
    QVERIFY2(same(s.run({{4, 5, 6}}), {4, 5, 2}), "carry cleared");

    // An element that is no number becomes 0 in its place instead of being dropped, so the length
    // stays 3.
    s.c->set_reference(QJsonArray{1, "x", 3});
    std::vector<double> back;
    s.c->get_array_y(std::back_inserter(back));
    QCOMPARE(back, (std::vector<double>{1, 0, 3}));
    QCOMPARE(s.c->count(), qint64(3));
    // Without a reference: a one-second window and zeros (faltung).
    s.c->set_reference(QJsonArray{});
    QCOMPARE(s.c->count(), qint64(1000));
    QVERIFY(same(s.run({{4, 5}}), {0, 0}));

    // A rate change starts over with the window following the reference.
    s.c->set_array_y(back.cbegin(), back.cend());
    s.c->set_method(corr::fft);
    s.run({{1, 2}});
    // The window stays 3 samples at the new rate, since the reference and not a time sets it. The
    // samples 1, 2 fed before are forgotten: kept, they would make the first output finite.
    s.r.dev.set_rate(2000);
    QCOMPARE(s.c->count(), qint64(3));
    const std::vector<double> out = s.run({{1, 2, 3}});
    QVERIFY(std::isnan(out[0]) && std::isnan(out[1]) && std::isfinite(out[2]));
}

void tst_moving_corr::unknown_method()
{
    setup s(corr::factor, {1, 2, 3});
    // The property takes a number that is no enumerator and keeps it. Outputs are then NaN, one
    // per input sample, even for the full windows at the third and fourth.
    s.c->setProperty("method", 9);
    QCOMPARE(int(s.c->method()), 9);
    const std::vector<double> out = s.run({{1, 2, 3, 4}});
    QCOMPARE(out.size(), std::size_t(4));
    QVERIFY(std::all_of(out.begin(), out.end(), [](double v) { return std::isnan(v); }));
}

void tst_moving_corr::options()
{
    setup s(corr::fft, {1, 2});
    QSignalSpy norms(s.c, &corr::normalization_changed);
    QSignalSpy means(s.c, &corr::subtract_mean_changed);
    // Values outside the enumeration are ignored, and sum is already set, so none of the three
    // calls may emit.
    s.c->set_normalization(corr::normalizations(7));
    s.c->set_normalization(corr::normalizations(-1));
    s.c->set_normalization(corr::sum);
    QCOMPARE(norms.count(), 0);
    QVERIFY(s.c->set_parameter("normalization", 2));
    QCOMPARE(s.c->normalization(), corr::overlap_length);
    QVERIFY(s.c->set_parameter("subtract_mean", false));
    QCOMPARE(s.c->subtract_mean(), false);
    QCOMPARE(norms.count(), 1);
    QCOMPARE(means.count(), 1);
    QVERIFY(!s.c->set_parameter("window", 3)); // the window is the reference's

    const QJsonObject settings = s.c->settings();
    QVERIFY(!settings.contains("20_window"));
    const QJsonObject n = settings.value("20_normalization").toObject();
    QCOMPARE(n.value("type").toString(), QStringLiteral("combobox"));
    QCOMPARE(n.value("value").toInt(), 2);
    QCOMPARE(n.value("items").toArray().size(), 4);
    QCOMPARE(settings.value("21_subtract_mean").toObject().value("value").toBool(), false);
}

void tst_moving_corr::xml_round_trip()
{
    // Values that a detour through decimal text or a plain comparison could lose: a fraction with
    // no exact double, a negative zero, a subnormal, a very large number and the next double above
    // 1.
    std::vector<double> reference{0.1, -0.0, 1e-310, -3.5e200, 42, std::nextafter(1.0, 2.0)};
    setup s(corr::faltung, reference);
    s.c->set_normalization(corr::overlap_length);
    s.c->set_subtract_mean(false);
    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    s.c->save(e);
    QVERIFY(!e.hasAttribute("time"));
    QCOMPARE(e.attribute("method"), QStringLiteral("1"));
    QCOMPARE(e.attribute("subtract_mean"), QStringLiteral("0"));
    // Big-endian doubles: 0.1 is 3F B9 99 99 99 99 99 9A.
    const QByteArray raw = QByteArray::fromBase64(e.attribute("array_y").toLatin1());
    QCOMPARE(raw.size(), qsizetype(reference.size() * 8));
    QCOMPARE(raw.left(8).toHex(), QByteArray("3fb999999999999a"));

    // Starts with another method than the saved one, so load() has to change it.
    auto* back = new corr(s.r.ch[0], corr::fft, true);
    back->load(e);
    std::vector<double> got;
    back->get_array_y(std::back_inserter(got));
    QCOMPARE(got.size(), reference.size());
    // Compares the bytes, since == would take -0.0 for 0.0.
    QCOMPARE(std::memcmp(got.data(), reference.data(), reference.size() * sizeof(double)), 0);
    QCOMPARE(back->method(), corr::faltung);
    QCOMPARE(back->normalization(), corr::overlap_length);
    QCOMPARE(back->subtract_mean(), false);
    QCOMPARE(back->count(), qint64(reference.size()));

    // Defaults of missing attributes: method fft, normalization 0, mean removed;
    // with method factor the normalization is the coefficient.
    QDomElement bare = doc.createElement("child");
    // Both settings start away from the defaults, so an attribute that load() passed over would
    // show.
    auto* fresh = new corr(s.r.ch[0], corr::faltung, true);
    fresh->set_subtract_mean(false);
    fresh->load(bare);
    QCOMPARE(fresh->method(), corr::fft);
    QCOMPARE(fresh->normalization(), corr::sum);
    QCOMPARE(fresh->subtract_mean(), true);
    QDomElement factor = doc.createElement("child");
    factor.setAttribute("method", 2);
    fresh->load(factor);
    QCOMPARE(fresh->normalization(), corr::coefficient);
}

QTEST_GUILESS_MAIN(tst_moving_corr)
#include "tst_moving_corr.moc"
