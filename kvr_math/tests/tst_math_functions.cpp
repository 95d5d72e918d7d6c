/*
 * Checks the numeric helpers of mathFunctions against values from a JSON reference file and
 * against small cases worked by hand. reference() loads the file once, the _data slots turn its
 * entries into rows, and the test slots compare results through same(), which also handles NaN and
 * infinity. initTestCase() has to succeed first, because without the file the loops over its
 * arrays would add no rows and go unnoticed.
 */
#include "kvr_math/mathFunctions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

QJsonObject reference()
{
    // The static object is filled on the first call and shared by later ones. A file that cannot
    // be opened or parsed yields an empty object, which initTestCase() detects.
    static const QJsonObject doc = [] {
        QFile f(QFINDTESTDATA("data/mathfn_reference.json"));
        if (!f.open(QIODevice::ReadOnly)) {
            return QJsonObject();
        }
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    return doc;
}

std::vector<double> to_vector(const QJsonArray& a)
{
    std::vector<double> v;
    v.reserve(std::size_t(a.size()));
    for (const QJsonValue& x : a) {
        v.push_back(x.toDouble());
    }
    return v;
}

// The generator's x_i = u_i^3, u_i = ((i * mul) % mod) / mod - 0.5.
std::vector<double> generated(std::int64_t n, std::int64_t mul, std::int64_t mod)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        // The product is formed in 64 bits and must fit there before the modulo; mod must not be
        // 0. With mul 3 and mod 7, i = 3 gives 9 % 7 = 2, so u = 2/7 - 0.5 = -0.214 and the sample
        // is about -0.00984.
        const double u = double((i * mul) % mod) / double(mod) - 0.5;
        v[std::size_t(i)] = u * u * u;
    }
    return v;
}

// Same value, or the same non-finite kind, or within rel of each other.
bool same(double got, double want, double rel)
{
    // NaN compares unequal even to itself, so it has to be handled before the arithmetic below.
    if (std::isnan(want)) {
        return std::isnan(got);
    }
    // Subtracting equal infinities gives NaN, which would fail the tolerance check; == also tells
    // the two signs apart.
    if (std::isinf(want)) {
        return got == want;
    }
    // The floor of 1e-300 keeps the bound above zero when want is 0, yet so small that got must
    // practically be 0 too. A NaN in got makes the comparison false and so fails.
    return std::abs(got - want) <= rel * std::max(std::abs(want), 1e-300);
}

QString describe(double got, double want)
{
    // 17 significant digits are enough to tell two different doubles apart.
    return QString("got %1, want %2").arg(got, 0, 'g', 17).arg(want, 0, 'g', 17);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)

class tst_math_functions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statistics_data();
    void statistics();
    void degenerate_ranges_data();
    void degenerate_ranges();
    void first_extreme_wins();
    void levels();
    void faltung_data();
    void faltung();
};

void tst_math_functions::initTestCase()
{
    // When this fails, QtTest skips the other test slots.
    QVERIFY2(reference().contains("ranges"), "data/mathfn_reference.json missing or unreadable");
}

void tst_math_functions::statistics_data()
{
    QTest::addColumn<std::vector<double>>("data");
    QTest::addColumn<QJsonObject>("want");
    QTest::addColumn<double>("rel");

    for (const QJsonValue& v : reference()["ranges"].toArray()) {
        const QJsonObject o = v.toObject();
        // The whole entry travels along as "want", and statistics() picks the expected values from
        // it by key. The tolerance comes from the entry as well.
        QTest::newRow(qPrintable(o["name"].toString()))
            << to_vector(o["data"].toArray()) << o << o["rel"].toDouble();
    }
    // Long ranges, on both sides of the 46341 samples whose square leaves 32 bits.
    for (const QJsonValue& v : reference()["generated"].toArray()) {
        // 46340 squared is 2147395600 and still fits a signed 32-bit int, whose limit is
        // 2147483647; 46341 squared is 2147488281 and does not.
        const QJsonObject o = v.toObject();
        QTest::newRow(qPrintable(o["name"].toString()))
            << generated(o["n"].toInteger(), o["mul"].toInteger(), o["mod"].toInteger()) << o
            << o["rel"].toDouble();
    }
}

void tst_math_functions::statistics()
{
    QFETCH(std::vector<double>, data);
    QFETCH(QJsonObject, want);
    QFETCH(double, rel);
    const auto b = data.cbegin();
    const auto e = data.cend();

    const struct
    {
        const char* key;
        double got;
    } checks[] = {
        {"squared_sum", mathFunctions::squared_sum(b, e)},
        {"rms", mathFunctions::rms(b, e)},
        {"mean", mathFunctions::mean(b, e)},
        {"var", mathFunctions::var(b, e)},
        {"kurt", mathFunctions::kurt(b, e)},
        {"max", mathFunctions::max(b, e)},
        {"min", mathFunctions::min(b, e)},
    };
    for (const auto& c : checks) {
        // A key absent from the entry reads as 0, so the check then fails unless the result is 0
        // as well.
        const double w = want[c.key].toDouble();
        QVERIFY2(same(c.got, w, rel), qPrintable(QString(c.key) + ": " + describe(c.got, w)));
    }
}

void tst_math_functions::degenerate_ranges_data()
{
    QTest::addColumn<std::vector<double>>("data");
    QTest::addColumn<double>("squared_sum");
    QTest::addColumn<double>("rms");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("var");
    QTest::addColumn<double>("kurt");

    // The variance divides by n - 1, which is -1 here, so a zero sum becomes -0.0. The mean of no
    // values is 0 / 0, hence NaN.
    QTest::newRow("empty") << std::vector<double>{} << 0.0 << not_a_number << not_a_number << -0.0 << 0.0;
    QTest::newRow("one") << std::vector<double>{4.0} << 16.0 << 4.0 << 4.0 << not_a_number << 0.0;
    // The sum is 107 and the squares add up to 10025, so var = (10025 - 107 * 107 / 3) / 2 = 9313
    // / 3. The rows with up to three values expect a kurt of 0.
    QTest::newRow("three values") << std::vector<double>{3.0, 4.0, 100.0} << 10025.0 << std::sqrt(10025.0 / 3)
                                  << 107.0 / 3 << 9313.0 / 3 << 0.0;
    // Equal values have no spread, so var is 0 and kurt, which is relative to the spread, is NaN.
    QTest::newRow("constant") << std::vector<double>(6, 2.0) << 24.0 << 2.0 << 2.0 << 0.0 << not_a_number;
    QTest::newRow("rms 3 4") << std::vector<double>{3.0, 4.0} << 25.0 << std::sqrt(12.5) << 3.5 << 0.5 << 0.0;
}

void tst_math_functions::degenerate_ranges()
{
    QFETCH(std::vector<double>, data);
    const auto b = data.cbegin();
    const auto e = data.cend();
    QFETCH(double, squared_sum);
    QFETCH(double, rms);
    QFETCH(double, mean);
    QFETCH(double, var);
    QFETCH(double, kurt);
    QVERIFY2(same(mathFunctions::squared_sum(b, e), squared_sum, 1e-14), "squared_sum");
    QVERIFY2(same(mathFunctions::rms(b, e), rms, 1e-14), "rms");
    QVERIFY2(same(mathFunctions::mean(b, e), mean, 1e-14), "mean");
    QVERIFY2(same(mathFunctions::var(b, e), var, 1e-14), "var");
    // same() treats 0.0 and -0.0 as equal, so the sign of the empty range's -0.0 needs a check of
    // its own.
    QCOMPARE(std::signbit(mathFunctions::var(b, e)), std::signbit(var));
    QVERIFY2(same(mathFunctions::kurt(b, e), kurt, 1e-14), "kurt");
}

void tst_math_functions::first_extreme_wins()
{
    // Signed zeros compare equal, so the sign shows which one was kept.
    const std::vector<double> a{-0.0, 0.0, -1.0};
    // The leading -0.0 must survive the 0.0 after it, which holds only if an equal value does not
    // replace the current maximum.
    QVERIFY(std::signbit(mathFunctions::max(a.cbegin(), a.cend())));
    const std::vector<double> b{0.0, -0.0, 1.0};
    QVERIFY(!std::signbit(mathFunctions::min(b.cbegin(), b.cend())));
    const std::vector<double> c{2.0, 5.0, 5.0, 1.0};
    QCOMPARE(mathFunctions::max(c.cbegin(), c.cend()), 5.0);
    QCOMPARE(mathFunctions::min(c.cbegin(), c.cend()), 1.0);
    const std::vector<double> one{-7.0};
    QCOMPARE(mathFunctions::max(one.cbegin(), one.cend()), -7.0);
    QCOMPARE(mathFunctions::min(one.cbegin(), one.cend()), -7.0);
    const std::vector<double> none;
    // An empty range has no extreme, and NaN says so without reading an element.
    QVERIFY(std::isnan(mathFunctions::max(none.cbegin(), none.cend())));
    QVERIFY(std::isnan(mathFunctions::min(none.cbegin(), none.cend())));
}

void tst_math_functions::levels()
{
    for (const QJsonValue& v : reference()["levels"].toArray()) {
        const QJsonObject o = v.toObject();
        const double ref = o["reference"].toDouble();
        const double value = o["value"].toDouble();
        const double level = mathFunctions::dB(ref, value);
        QVERIFY2(same(level, o["dB"].toDouble(), 1e-13), qPrintable(describe(level, o["dB"].toDouble())));
        // Converts the level just computed, not the one in the file, so this checks that unit()
        // undoes dB().
        const double back = mathFunctions::unit(ref, level);
        QVERIFY2(same(back, value, 1e-13), qPrintable(describe(back, value)));
    }
    // A ratio of 10 is 20 dB, that is 20 * log10(value / reference), with the reference as first
    // argument.
    QCOMPARE(mathFunctions::dB(1.0, 10.0), 20.0);
    QCOMPARE(mathFunctions::unit(1.0, 20.0), 10.0);
    QCOMPARE(mathFunctions::dB(2.0, 2.0), 0.0);
    // A value of 0 has the logarithm minus infinity; the result is passed on, not clamped.
    QCOMPARE(mathFunctions::dB(3.0, 0.0), -inf);
    // 3 * 3 + 4 * 4 = 25, with no square root taken.
    QCOMPARE(mathFunctions::sqrMod({3.0, -4.0}), 25.0);
}

void tst_math_functions::faltung_data()
{
    QTest::addColumn<std::vector<double>>("a");
    QTest::addColumn<std::vector<double>>("b");
    QTest::addColumn<std::vector<double>>("want");
    QTest::addColumn<double>("rel");

    int row = 0;
    for (const QJsonValue& v : reference()["faltung"].toArray()) {
        const QJsonObject o = v.toObject();
        QTest::addRow("numpy %d", row++) << to_vector(o["a"].toArray()) << to_vector(o["b"].toArray())
                                         << to_vector(o["c"].toArray()) << 1e-12;
    }
    // The result normally has a.size() + b.size() - 1 entries; for two empty inputs that would be
    // -1, so an empty result is expected instead.
    QTest::newRow("both empty") << std::vector<double>{} << std::vector<double>{} << std::vector<double>{}
                                << 0.0;
    // The same length rule gives 0 + 3 - 1 = 2 entries, all zero because there is nothing to
    // multiply. A rel of 0.0 demands exact zeros.
    QTest::newRow("first empty") << std::vector<double>{} << std::vector<double>{1.0, 2.0, 3.0}
                                 << std::vector<double>{0.0, 0.0} << 0.0;
    QTest::newRow("second empty") << std::vector<double>{5.0, 6.0} << std::vector<double>{}
                                  << std::vector<double>{0.0} << 0.0;
}

void tst_math_functions::faltung()
{
    QFETCH(std::vector<double>, a);
    QFETCH(std::vector<double>, b);
    QFETCH(std::vector<double>, want);
    QFETCH(double, rel);
    const std::vector<double> got = mathFunctions::faltung(a, b);
    // Has to come before the loop, which uses the indices of got for want as well.
    QCOMPARE(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Sums of products near zero: compare against the scale of the row.
        QVERIFY2(std::abs(got[i] - want[i]) <= rel * (1.0 + std::abs(want[i])),
                 qPrintable(QString("[%1] ").arg(i) + describe(got[i], want[i])));
    }
}

// No application object is created; files, JSON and arithmetic work without one.
QTEST_APPLESS_MAIN(tst_math_functions)
#include "tst_math_functions.moc"
