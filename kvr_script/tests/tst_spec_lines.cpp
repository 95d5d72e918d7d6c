/*
 * Checks the line-array helpers of kvr::scr::lines on small hand-worked arrays and, for the moving
 * average, on seeded random data compared with a direct window sum. The helpers take plain values
 * and a line spacing, so no tools object or script engine is built. The hump tests go through
 * humps_of, which gathers what find_humps hands to its callback and passes the first band line
 * back by reference.
 */
#include "spec_lines.h"

#include <QtTest>

#include <limits>
#include <random>

namespace lines = kvr::scr::lines;

namespace {

std::vector<double> naive_average(const std::vector<double>& v, int f)
{
    std::vector<double> out;
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        const int lo = std::max(0, i - f);
        const int hi = std::min(n - 1, i + f);
        for (int j = lo; j <= hi; ++j)
            sum += v[static_cast<std::size_t>(j)];
        out.push_back(sum / (hi - lo + 1));
    }
    return out;
}

std::vector<lines::hump> humps_of(const std::vector<double>& line, double d, double left, double right,
                                  int& first)
{
    std::vector<lines::hump> out;
    lines::find_humps(line, d, left, right, first, [&out](const lines::hump& h) { out.push_back(h); });
    return out;
}

} // namespace

class tst_spec_lines : public QObject
{
    Q_OBJECT

private slots:
    void running_average_matches_the_window()
    {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> dist(-80.0, 40.0);
        for (int n : {1, 2, 5, 21, 400}) {
            std::vector<double> v(static_cast<std::size_t>(n));
            for (double& x : v)
                x = dist(gen);
            // Half-width 0 must give the data back; 500 exceeds the longest array, so each window
            // then covers the whole of it.
            for (int f : {0, 1, 3, 10, 500}) {
                std::vector<double> out;
                lines::moving_average(v.data(), v.size(), f, out);
                const std::vector<double> expected = naive_average(v, f);
                QCOMPARE(out.size(), expected.size());
                for (std::size_t i = 0; i < out.size(); ++i)
                    QVERIFY2(std::fabs(out[i] - expected[i]) < 1e-12,
                             qPrintable(QString("n %1 f %2").arg(n).arg(f)));
            }
        }
        // A negative half-width must empty the output, even one that holds old values and is
        // itself the source.
        std::vector<double> out{1.0};
        lines::moving_average(out.data(), out.size(), -1, out);
        QVERIFY(out.empty());
    }

    void lower_peak_wins_data()
    {
        QTest::addColumn<double>("d");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("expected");
        // 98 is 2 away from the target 100 and 101 only 1 away, yet the lower one wins once both
        // are within the tolerance, whose limit counts as inside. At 1.5 only 101 is left.
        QTest::newRow("lower within 2") << 1.0 << 2.0 << 98.0;
        QTest::newRow("upper within 1.5") << 1.0 << 1.5 << 101.0;
        QTest::newRow("none within 0.5") << 1.0 << 0.5 << -1.0;
        QTest::newRow("zero spacing") << 0.0 << 2.0 << -1.0;
        QTest::newRow("nan spacing") << std::numeric_limits<double>::quiet_NaN() << 2.0 << -1.0;
    }

    void lower_peak_wins()
    {
        QFETCH(double, d);
        QFETCH(double, tolerance);
        QFETCH(double, expected);
        QCOMPARE(lines::lower_peak_within({98.0, 101.0}, d, 100.0, tolerance), expected);
        QCOMPARE(lines::lower_peak_within({}, 1.0, 100.0, 5.0), -1.0);
    }

    void frequency_of_the_maximum()
    {
        const std::vector<double> y{0, 1, 5, 2, 8, 1};
        QCOMPARE(lines::freq_of_max(y.data(), y.size(), 1.0, 2.0, 1.0), 2.0);
        QCOMPARE(lines::freq_of_max(y.data(), y.size(), 1.0, 3.0, 1.5), 4.0);
        // The band ends count too: 3.4 interpolates to 4.4, above line 3.
        QCOMPARE(lines::freq_of_max(y.data(), y.size(), 1.0, 3.0, 0.4), 3.4);
        // With a spacing of 0 the answer is the lower end of the band, 3 - 1 = 2.
        QCOMPARE(lines::freq_of_max(y.data(), y.size(), 0.0, 3.0, 1.0), 2.0);
    }

    void humps_between_minima()
    {
        // Minima at lines 2, 5 and 8.
        const std::vector<double> line{5, 3, 1, 4, 6, 2, 3, 5, 0, 4};
        int first = -1;
        std::vector<lines::hump> humps = humps_of(line, 0.5, 0.0, 100.0, first);
        QCOMPARE(first, 0);
        QCOMPARE(humps.size(), std::size_t(2));
        QCOMPARE(humps[0].begin, 2);
        QCOMPARE(humps[0].end, 5);
        QCOMPARE(humps[0].sum, 4.0 + 6 + 2);
        QCOMPARE(humps[0].chord, (1.0 + 2.0) * 4 / 2);
        QCOMPARE(humps[0].excess, 12.0 - 6.0);
        QCOMPARE(humps[1].begin, 5);
        QCOMPARE(humps[1].end, 8);
        QCOMPARE(humps[1].sum, 3.0 + 5 + 0);

        // A band from line 3: indices are relative to its first line.
        humps = humps_of(line, 0.5, 1.5, 4.5, first);
        // 1.5 / 0.5 = 3 is the first line of the band, so the hump 2..5 here is the one found at
        // 5..8 above.
        QCOMPARE(first, 3);
        QCOMPARE(humps.size(), std::size_t(1));
        QCOMPARE(humps[0].begin, 2);
        QCOMPARE(humps[0].end, 5);

        QVERIFY(humps_of(line, 0.5, 3.0, 1.0, first).empty());
        QVERIFY(humps_of(line, 0.5, 100.0, 200.0, first).empty());
        QVERIFY(humps_of(line, 0.0, 0.0, 100.0, first).empty());
        QVERIFY(humps_of({}, 1.0, 0.0, 100.0, first).empty());
    }

    void edges_are_never_minima()
    {
        // Line 0 and the last line would be minima if they had two neighbours.
        const std::vector<double> line{0, 5, 1, 5, 0};
        int first = 0;
        QVERIFY(humps_of(line, 1.0, 0.0, 4.0, first).empty());
        const std::vector<double> two{0, 5, 1, 5, 2, 6, 0};
        const std::vector<lines::hump> humps = humps_of(two, 1.0, 0.0, 10.0, first);
        QCOMPARE(humps.size(), std::size_t(1));
        QCOMPARE(humps[0].begin, 2);
        QCOMPARE(humps[0].end, 4);
    }
};

QTEST_GUILESS_MAIN(tst_spec_lines)
#include "tst_spec_lines.moc"
