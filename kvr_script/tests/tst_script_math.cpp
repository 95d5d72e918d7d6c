// The script transforms: the forward transform and its inverse against a
// plain discrete Fourier transform, the degenerate lengths, transforms in
// several threads at once, and the calls as a script makes them.
#include "script_test_support.h"

#include <kvr_script/engine.h>
#include <kvr_script/math.h>

#include <QJSEngine>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using kvr::scr::math;

namespace {

// QJsonObject keeps its keys sorted, so the text is the same whatever order the members were
// inserted in. The expected strings rely on this: "imag" stands before "real" in them.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray compact(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Text that does not parse gives an empty array rather than an error, so a typing slip in a row
// would turn it into the empty case.
QJsonArray json_array(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

// The values depend on the seed alone, so a failing length fails again with the same samples on
// the next run.
std::vector<double> noise(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x)
        v = d(gen);
    return x;
}

QJsonArray to_json(const std::vector<double>& x)
{
    QJsonArray a;
    for (double v : x)
        a.append(v);
    return a;
}

// X[k] = sum x[n] e^(-2 pi i k n / N), k = 0 .. N / 2, in long double.
std::vector<std::complex<long double>> naive_dft(const std::vector<double>& x)
{
    // Real input makes the upper bins conjugates of the lower ones, so n / 2 + 1 bins hold the
    // whole result: 3 for n = 4 and also 3 for n = 5.
    const std::size_t n = x.size();
    std::vector<std::complex<long double>> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) {
        std::complex<long double> sum = 0;
        for (std::size_t t = 0; t < n; ++t) {
            // A whole turn changes nothing, so k * t is reduced modulo n before it becomes an
            // angle. That keeps the argument within one turn and saves the precision a large angle
            // would cost. For n = 4, k = 2, t = 3 the product 6 becomes 2 and the phase is -pi.
            const long double phase =
                -2.0L * std::numbers::pi_v<long double> * (long double)((k * t) % n) / (long double)n;
            sum += (long double)x[t] * std::complex<long double>(std::cos(phase), std::sin(phase));
        }
        out[k] = sum;
    }
    return out;
}

// The N = 2 (n - 1) real samples of a Hermitian spectrum given by its first n
// bins, scaled by 1 / N; the imaginary parts of bins 0 and n - 1 drop out.
std::vector<long double> naive_inverse(const std::vector<double>& re, const std::vector<double>& im)
{
    const std::size_t bins = re.size();
    // Needs at least one bin, since bins - 1 is unsigned. Five bins give 8 samples, one bin gives
    // none.
    const std::size_t n = 2 * (bins - 1);
    std::vector<long double> out(n);
    for (std::size_t t = 0; t < n; ++t) {
        // Bins 0 and n - 1 have no mirror image and count once. The last one turns half a circle
        // per sample, hence the alternating sign. The bins between them stand for themselves and
        // their conjugates, hence the factor 2 below.
        long double sum = re[0] + re[bins - 1] * ((t % 2) ? -1.0L : 1.0L);
        for (std::size_t k = 1; k + 1 < bins; ++k) {
            const long double phase =
                2.0L * std::numbers::pi_v<long double> * (long double)((k * t) % n) / (long double)n;
            sum += 2.0L * (re[k] * std::cos(phase) - im[k] * std::sin(phase));
        }
        out[t] = sum / (long double)n;
    }
    return out;
}

// The largest deviation of fft(x) from the plain transform, relative to sum |x|.
double fft_error(const math& m, const std::vector<double>& x)
{
    const QJsonObject r = m.fft(to_json(x));
    const QJsonArray re = r.value(QLatin1String("real")).toArray();
    const QJsonArray im = r.value(QLatin1String("imag")).toArray();
    const auto expected = naive_dft(x);
    // A wrong number of bins returns infinity, which is above whatever bound the caller uses, and
    // keeps the loop below from indexing past an array.
    if (re.size() != qsizetype(expected.size()) || im.size() != qsizetype(expected.size()))
        return INFINITY;
    // No bin can be larger than sum |x|, so dividing by it lets one bound serve short and long
    // inputs alike. The input needs at least one nonzero sample.
    long double scale = 0;
    for (double v : x)
        scale += std::abs(v);
    double worst = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::complex<long double> got(re.at(qsizetype(k)).toDouble(NAN),
                                            im.at(qsizetype(k)).toDouble(NAN));
        worst = std::max(worst, double(std::abs(got - expected[k]) / scale));
    }
    return worst;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, initTestCase first, and calls a slot
// ending in _data to make the rows for the slot of the same name without the ending.
class tst_script_math : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fft_against_dft_data();
    void fft_against_dft();
    void ifft_against_dft_data();
    void ifft_against_dft();
    void small_cases_data();
    void small_cases();
    void round_trip();
    void concurrent_transforms();
    void script_calls();
};

void tst_script_math::initTestCase()
{
    // Has to be set before script_calls constructs its engine. The folder does not exist, so there
    // is nothing in it to load.
    kvr::scr::engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
}

void tst_script_math::fft_against_dft_data()
{
    QTest::addColumn<int>("n");
    // Powers of two, odd and prime lengths, and lengths FFTW factors in
    // several ways.
    for (int n : {1, 2, 3, 4, 5, 7, 8, 12, 16, 17, 31, 64, 97, 100, 243, 256, 1000, 1024})
        QTest::addRow("%d", n) << n;
}

void tst_script_math::fft_against_dft()
{
    QFETCH(int, n);
    const math m;
    // The length doubles as the seed, so the rows do not share a common beginning of samples.
    const double error = fft_error(m, noise(n, unsigned(n)));
    QVERIFY2(error < 1e-13, qPrintable(QString::number(error)));
}

void tst_script_math::ifft_against_dft_data()
{
    QTest::addColumn<int>("bins");
    // The rows are bin counts, not lengths: 2 bins make 2 samples, 100 make 198 and 513 make 1024.
    for (int bins : {2, 3, 4, 5, 9, 17, 33, 100, 513})
        QTest::addRow("%d", bins) << bins;
}

void tst_script_math::ifft_against_dft()
{
    QFETCH(int, bins);
    // Every bin has an imaginary part, the first and last included.
    const std::vector<double> re = noise(bins, 11u * unsigned(bins));
    // The factors 11 and 13 give the two parts different seeds. With equal parts, a mix-up of real
    // and imaginary input could go unnoticed.
    const std::vector<double> im = noise(bins, 13u * unsigned(bins));
    const math m;
    const QJsonArray got = m.ifft(to_json(re), to_json(im));
    const std::vector<long double> expected = naive_inverse(re, im);
    QCOMPARE(got.size(), qsizetype(expected.size()));
    // An absolute bound is enough here: both parts lie within 1 and the sum is divided by N, so no
    // expected sample exceeds the square root of 2.
    double worst = 0;
    for (std::size_t t = 0; t < expected.size(); ++t)
        worst =
            std::max(worst, double(std::abs((long double)got.at(qsizetype(t)).toDouble(NAN) - expected[t])));
    QVERIFY2(worst < 1e-14, qPrintable(QString::number(worst)));
}

void tst_script_math::small_cases_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("fft");
    QTest::addColumn<QByteArray>("ifft");

    // ifft is applied to the "real" and "imag" of the fft column.
    QTest::newRow("impulse") << QByteArray("[1,0,0,0]") << QByteArray(R"({"imag":[0,0,0],"real":[1,1,1]})")
                             << QByteArray("[1,0,0,0]");
    // Four ones add up to 4 in bin 0 and cancel in bins 1 and 2. The inverse divides by N = 4 and
    // gets the ones back.
    QTest::newRow("constant") << QByteArray("[1,1,1,1]") << QByteArray(R"({"imag":[0,0,0],"real":[4,0,0]})")
                              << QByteArray("[1,1,1,1]");
    // The string "2" is not converted to a number, nor is true taken as 1, so the input acts as
    // the impulse 1, 0, 0, 0.
    QTest::newRow("non-numbers count as 0")
        << QByteArray(R"([1,"2",true,null])") << QByteArray(R"({"imag":[0,0,0],"real":[1,1,1]})")
        << QByteArray("[1,0,0,0]");
    // Bin 0 is 1 - 1 = 0 and bin 1 is 1 + 1 = 2. Back again with N = 2: (0 + 2) / 2 = 1 and (0 -
    // 2) / 2 = -1.
    QTest::newRow("alternating") << QByteArray("[1,-1]") << QByteArray(R"({"imag":[0,0],"real":[0,2]})")
                                 << QByteArray("[1,-1]");
    // One bin means 2 * (1 - 1) = 0 samples, so the 3 does not come back.
    QTest::newRow("one sample") << QByteArray("[3]") << QByteArray(R"({"imag":[0],"real":[3]})")
                                << QByteArray("[]");
    QTest::newRow("empty") << QByteArray("[]") << QByteArray(R"({"imag":[],"real":[]})") << QByteArray("[]");
}

void tst_script_math::small_cases()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, fft);
    QFETCH(QByteArray, ifft);

    const math m;
    const QJsonObject spectrum = m.fft(json_array(input));
    // Comparing text leaves no room for rounding: a bin of 0.9999999999999999 would fail, so these
    // inputs have to come out exactly whole.
    QCOMPARE(compact(spectrum), fft);
    const QJsonArray back = m.ifft(spectrum.value(QLatin1String("real")).toArray(),
                                   spectrum.value(QLatin1String("imag")).toArray());
    QCOMPARE(compact(back), ifft);
}

void tst_script_math::round_trip()
{
    const math m;
    // The inverse takes the shorter of its two arrays.
    QCOMPARE(compact(m.ifft(json_array("[4,0,0,9,9]"), json_array("[0,0,0]"))), QByteArray("[1,1,1,1]"));
    QCOMPARE(compact(m.ifft(json_array("[4,0,0]"), json_array("[0,0,0,7]"))), QByteArray("[1,1,1,1]"));
    // Only one bin is common to both arrays, and one bin yields no samples.
    QCOMPARE(compact(m.ifft(json_array("[1,2]"), json_array("[0]"))), QByteArray("[]"));
    QCOMPARE(compact(m.ifft(json_array("[]"), json_array("[]"))), QByteArray("[]"));

    for (int n : {2, 10, 101, 4096}) {
        const std::vector<double> x = noise(n, 5);
        const QJsonObject s = m.fft(to_json(x));
        const QJsonArray back =
            m.ifft(s.value(QLatin1String("real")).toArray(), s.value(QLatin1String("imag")).toArray());
        // An odd length comes back one sample short.
        QCOMPARE(back.size(), qsizetype(n - n % 2));
        // The values cannot be compared either: 101 samples give 51 bins, which the inverse reads
        // as the spectrum of 100 samples.
        if (n % 2)
            continue;
        for (int i = 0; i < n; ++i)
            QVERIFY2(std::abs(back.at(i).toDouble() - x[std::size_t(i)]) < 1e-14,
                     qPrintable(QString::number(i)));
    }
}

void tst_script_math::concurrent_transforms()
{
    // Transforms of fresh lengths in several threads at once: each plans and
    // destroys its own plans while the others do the same.
    constexpr int threads = 4;
    constexpr int rounds = 40;
    // No worker gets more than a round ahead of the slowest, so that the
    // transforms overlap however the threads are scheduled.
    std::array<std::atomic<int>, threads> done{};
    // The count starts at its upper limit and drops to the least number of rounds finished by a
    // worker.
    const auto slowest = [&done] {
        int least = rounds;
        for (const std::atomic<int>& d : done)
            least = std::min(least, d.load());
        return least;
    };
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([t, &failures, &done, &slowest] {
            const math m;
            for (int i = 0; i < rounds; ++i) {
                // With the slowest at 3 finished rounds, round 4 may start and round 5 waits. The
                // slowest worker never waits itself, since its own i equals the minimum, so the
                // loop cannot lock up.
                while (i > slowest() + 1)
                    QThread::yieldCurrentThread();
                // Distinct for every worker and round, because t stays below the step of 40: the
                // lengths run from 50 to 1613.
                const int n = 50 + 40 * i + t;
                // Failures are counted instead of checked with QVERIFY, which would merely return
                // from this lambda. The worker's done count would then stand still and hold up the
                // others.
                if (fft_error(m, noise(n, unsigned(n))) > 1e-13)
                    ++failures;
                const QJsonArray back = m.ifft(to_json(noise(n / 2 + 1, 1)), to_json(noise(n / 2 + 1, 2)));
                if (back.size() != 2 * (n / 2))
                    ++failures;
                done[std::size_t(t)].store(i + 1);
            }
        }));
        workers.back()->start();
    }
    for (auto& w : workers)
        QVERIFY(w->wait(QDeadlineTimer(120000)));
    QCOMPARE(failures.load(), 0);
}

void tst_script_math::script_calls()
{
    math m;
    QJSEngine js;
    // The math object lives on the stack, so the script engine must not take it over and delete it
    // when it collects garbage. It is also declared before the engine and so outlives it.
    QJSEngine::setObjectOwnership(&m, QJSEngine::CppOwnership);
    js.globalObject().setProperty(QStringLiteral("m"), js.newQObject(&m));
    // The parentheses make the last line an object expression, whose value evaluate() returns. A
    // bare brace would open a block.
    const QJSValue result = js.evaluate(QStringLiteral(R"(
        var s = m.fft([1, 2, 3, 4]);
        var empty = m.fft([]);
        ({real: s.real, imag: s.imag, back: m.ifft(s.real, s.imag),
          empty_real: empty.real.length, empty_imag: empty.imag.length, short: m.ifft([1], [2]).length});
    )"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // Bin 0 is 1 + 2 + 3 + 4 = 10, bin 1 is (1 - 3) + i (4 - 2) = -2 + 2i and bin 2 is 1 - 2 + 3 -
    // 4 = -2.
    QCOMPARE(result.property("real").toVariant().toList(), (QVariantList{10.0, -2.0, -2.0}));
    QCOMPARE(result.property("imag").toVariant().toList(), (QVariantList{0.0, 2.0, 0.0}));
    QCOMPARE(result.property("back").toVariant().toList(), (QVariantList{1.0, 2.0, 3.0, 4.0}));
    QCOMPARE(result.property("empty_real").toInt(), 0);
    QCOMPARE(result.property("empty_imag").toInt(), 0);
    QCOMPARE(result.property("short").toInt(), 0);

    // Through the engine's "kvr.math"; degenerate lengths leave the run going.
    kvr::scr::engine e;
    QVERIFY(e.evaluate(QStringLiteral(R"(
        var e = kvr.math.fft([]);
        kvr.results = {re: e.real, im: e.imag, inv: kvr.math.ifft([5], [0]), two: kvr.math.ifft([2, 0], [0, 0])};
    )")));
    // The keys come out sorted, not in the script's order. "two" is the spectrum 2, 0 with N = 2,
    // which gives 2 / 2 = 1 twice.
    QCOMPARE(compact(e.get_results()), QByteArray(R"({"im":[],"inv":[],"re":[],"two":[1,1]})"));
}

QTEST_GUILESS_MAIN(tst_script_math)
#include "tst_script_math.moc"
