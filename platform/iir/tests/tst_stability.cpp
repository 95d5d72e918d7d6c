// Every design of every family, type and order 1..50, over ordinary and
// extreme parameters, is stable (each section's poles strictly inside the unit
// circle) and has finite coefficients.

#include <kvr_iir/design.h>

#include <QtTest>

#include <cmath>
#include <vector>

using namespace kvr::iir;

Q_DECLARE_METATYPE(family)
Q_DECLARE_METATYPE(response_type)

namespace {

// Jury's test for 1 + a1 z^-1 + a2 z^-2, evaluated in long double so that
// 1 + a2 is exact: |a2| < 1 and |a1| < 1 + a2.
bool stable(const biquad& s)
{
    const long double a1 = s.a1;
    const long double a2 = s.a2;
    return std::fabs(a2) < 1 && std::fabs(a1) < 1 + a2;
}

bool finite(const biquad& s)
{
    return std::isfinite(s.b0) && std::isfinite(s.b1) && std::isfinite(s.b2) && std::isfinite(s.a1) &&
           std::isfinite(s.a2);
}

// Rate 1000: cut-offs from below the lowest edge to beyond half the rate, widths
// from negative to wider than the band, and every further parameter from
// ordinary to far outside its range.
std::vector<parameters> parameter_sets()
{
    std::vector<parameters> sets;
    const auto add = [&sets](double f, double w, double gain, double ripple, double stop, double q,
                             double slope) {
        parameters p;
        p.rate = 1000;
        p.frequency = f;
        p.width = w;
        p.gain = gain;
        p.ripple = ripple;
        p.stop = stop;
        p.q = q;
        p.slope = slope;
        sets.push_back(p);
    };
    add(100, 10, 6, 1, 40, 0.7071, 1);
    add(1e-4, 10, -20, 0, 0.001, 0.5, 0.5);
    add(0.001, 0.0005, 1000, 100, 1000, 1e9, 100);
    add(499.999, 0.001, -1000, 0.001, 80, 0, -10);
    add(500, 0, 0, -3, 5000, -5, 0);
    add(2000, -5, 20, 500, 10, 100, -1);
    add(250, 2000, 3, 3, 60, 2, 2);
    add(1, 1.5, 0.5, 0.01, 200, 0.001, 1e-9);
    return sets;
}

} // namespace

class tst_stability : public QObject
{
    Q_OBJECT

private slots:
    void every_design_data()
    {
        QTest::addColumn<family>("f");
        QTest::addColumn<response_type>("t");
        const char* families[] = {"bessel",   "butterworth", "chebyshev1", "chebyshev2",
                                  "elliptic", "legendre",    "rbj"};
        const char* types[] = {"lowpass",  "highpass", "bandpass",  "bandpass1", "bandpass2",
                               "bandstop", "lowshelf", "highshelf", "bandshelf", "allpass"};
        for (int f = 0; f <= 6; ++f)
            for (int t = 0; t <= 9; ++t)
                if (supports(family(f), response_type(t)))
                    QTest::addRow("%s %s", families[f], types[t]) << family(f) << response_type(t);
    }

    void every_design()
    {
        QFETCH(family, f);
        QFETCH(response_type, t);
        const int max_order = f == family::rbj ? 1 : 50;
        const auto sets = parameter_sets();
        cascade c;
        for (int order = 1; order <= max_order; ++order) {
            for (std::size_t i = 0; i < sets.size(); ++i) {
                parameters p = sets[i];
                p.order = order;
                const QByteArray where =
                    QStringLiteral("order %1, parameter set %2").arg(order).arg(i).toUtf8();
                QVERIFY2(design(c, f, t, p), where.constData());
                QVERIFY2(!c.empty() && c.size() <= cascade::max_sections, where.constData());
                for (const auto& s : c.sections()) {
                    QVERIFY2(finite(s), where.constData());
                    QVERIFY2(stable(s), qPrintable(QStringLiteral("%1: a1 %2, a2 %3")
                                                       .arg(QString::fromUtf8(where))
                                                       .arg(s.a1, 0, 'g', 17)
                                                       .arg(s.a2, 0, 'g', 17)));
                }
                for (double x : {0.0, 1e-6, 0.1, 0.25, 0.4999})
                    QVERIFY2(std::isfinite(std::abs(c.response(x))), where.constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_stability)
#include "tst_stability.moc"
