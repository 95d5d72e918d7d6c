// Magnitude responses of the pole-zero designs against independent references:
// scipy.signal's designs (Butterworth, Chebyshev I and II, elliptic, Bessel)
// and the exact optimum-L polynomial (Legendre).

#include "fixture.h"

#include <kvr_iir/design.h>

#include <QtTest>

#include <cmath>

using namespace kvr::iir;

namespace {

// Names missing from the map give family::rbj, which none of the listed names maps to.
family family_of(const QString& name)
{
    static const QHash<QString, family> map{
        {"bessel", family::bessel},         {"butterworth", family::butterworth},
        {"chebyshev1", family::chebyshev1}, {"chebyshev2", family::chebyshev2},
        {"elliptic", family::elliptic},     {"legendre", family::legendre}};
    return map.value(name, family::rbj);
}

// As in family_of, an unlisted name gets a value outside the map, here allpass.
response_type type_of(const QString& name)
{
    static const QHash<QString, response_type> map{{"lowpass", response_type::lowpass},
                                                   {"highpass", response_type::highpass},
                                                   {"bandpass", response_type::bandpass},
                                                   {"bandstop", response_type::bandstop}};
    return map.value(name, response_type::allpass);
}

} // namespace

class tst_reference : public QObject
{
    Q_OBJECT

private:
    void rows(const QString& file)
    {
        // A row carries just the position of a design; compare() reads the file again and picks
        // the design by that index. Both therefore have to be given the same file.
        QTest::addColumn<int>("index");
        const auto all = fixture::designs(file);
        QVERIFY2(!all.empty(), qPrintable(fixture::path(file)));
        for (std::size_t i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name())) << static_cast<int>(i);
    }

    // Pass band and transition (reference above -60 dB) within tolerance_db,
    // stop band down to -160 dB within 1e-4 dB, below that within 1e-8 linear.
    void compare(const QString& file, double tolerance_db)
    {
        QFETCH(int, index);
        const fixture::design d = fixture::designs(file).at(index);
        parameters p;
        p.rate = d.rate;
        p.order = d.order;
        p.frequency = d.frequency;
        p.width = d.width;
        p.ripple = d.ripple;
        p.stop = d.stop;
        // The reference's rolloff goes into the slope parameter. Gain and q are not set here and
        // keep their defaults.
        p.slope = d.rolloff;
        cascade c;
        QVERIFY(design(c, family_of(d.family), type_of(d.type), p));
        // A band design of order n has 2n poles and so n sections, while low-pass and high-pass
        // need n / 2 rounded up. Order 5 gives 5 sections for a bandpass and 3 for a lowpass.
        QCOMPARE(c.size(), static_cast<std::size_t>(d.type.startsWith("band") ? d.order : (d.order + 1) / 2));
        for (const auto& pt : d.points) {
            const double ours = std::abs(c.response(pt.frequency / d.rate));
            // The limits are linear magnitudes: 1e-3 is -60 dB and 1e-8 is -160 dB. This branch
            // also keeps a reference of zero out of the division below.
            if (pt.magnitude > 1e-8) {
                const double error_db = 20 * std::log10(ours / pt.magnitude);
                QVERIFY2(std::fabs(error_db) < (pt.magnitude > 1e-3 ? tolerance_db : 1e-4),
                         qPrintable(QStringLiteral("at %1 Hz: %2, reference %3 (%4 dB)")
                                        .arg(pt.frequency)
                                        .arg(ours, 0, 'g', 12)
                                        .arg(pt.magnitude, 0, 'g', 12)
                                        .arg(error_db)));
            } else {
                // Near a zero of the response a ratio in dB grows without bound, so the plain
                // difference is compared instead.
                QVERIFY2(std::fabs(ours - pt.magnitude) < 1e-8,
                         qPrintable(QStringLiteral("at %1 Hz: %2, reference %3")
                                        .arg(pt.frequency)
                                        .arg(ours, 0, 'g', 12)
                                        .arg(pt.magnitude, 0, 'g', 12)));
            }
        }
    }

private slots:
    // The file name must be the same in the data slot and its test, because the row index only has
    // meaning within one file.
    void scipy_designs_data() { rows(QStringLiteral("pole_zero.txt")); }
    void scipy_designs() { compare(QStringLiteral("pole_zero.txt"), 1e-8); }

    void legendre_polynomial_data() { rows(QStringLiteral("legendre.txt")); }
    void legendre_polynomial() { compare(QStringLiteral("legendre.txt"), 1e-8); }
};

QTEST_GUILESS_MAIN(tst_reference)
#include "tst_reference.moc"
