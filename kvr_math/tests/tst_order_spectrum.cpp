#include "spectrum_support.h"

#include <kvr_math/fft.h>
#include <kvr_math/instant_freq.h>
#include <kvr_math/orsp.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::fft;
using kvr::math::orsp;

namespace {

// 2048 Hz, 1024 Hz band, 8 Hz lines, no decimation: a cosine of amplitude a
// on a line reads a x 1.051 x 256 / 258, DC twice that.
constexpr double line_gain = 1.051 * 256 / 258;

// A band of half the 2048 Hz rate and 8 Hz lines give frames of 2048 / 8 = 256 samples and 256 / 2
// + 1 = 129 lines. line_gain holds for just this shape, so the rig must run at 2048 Hz.
orsp* unfolded(rig& r)
{
    auto* o = new orsp(r.ch[0]);
    o->set_frequency(1024);
    o->set_resolution(8);
    return o;
}

// Amplitudes are given as they should be read, hence the division by the gain. dc is divided by
// twice the gain, because a constant is not split into two halves as a cosine is. Frequencies must
// be multiples of 8 Hz to fall on a single line.
std::vector<double> lines_signal(const std::vector<std::pair<double, double>>& lines, double dc,
                                 std::size_t n)
{
    std::vector<double> x(n, dc / (2 * line_gain));
    for (const auto& [frequency, amplitude] : lines) {
        const std::vector<double> t = tone(amplitude / line_gain, frequency, 2048, n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] += t[i];
    }
    return x;
}

} // namespace

class tst_order_spectrum : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void largest_line_search();
    void first_peak_search();
    void refused_references();
    void amplitude_and_phase();
    void speed_measure();
};

void tst_order_spectrum::defaults()
{
    rig r(25600);
    auto* o = new orsp(r.ch[0]);
    QCOMPARE(o->search_freq(), 50.0);
    QCOMPARE(o->freq_idx(), quint64(5));
    QCOMPARE(o->order_max(), quint64(21));
    QCOMPARE(o->size(), std::size_t(21));
    QCOMPARE(o->search_type(), orsp::manual);
    QCOMPARE(o->acq_time(), 0.1);
    QCOMPARE(o->threshold(), 0.1);
    QVERIFY(o->speed_measure());

    // Fewer orders: L = reference x order maximum.
    o->set_order_max(3);
    QCOMPARE(o->size(), std::size_t(15));
    o->set_search_freq(120);
    QCOMPARE(o->freq_idx(), quint64(12));
    QCOMPARE(o->size(), std::size_t(21));
}

void tst_order_spectrum::largest_line_search()
{
    rig r(25600);
    auto* o = new orsp(r.ch[0]);
    QSignalSpy moved(o, &orsp::search_freq_changed);
    o->set_search_type(orsp::max);
    QCOMPARE(o->order_max(), quint64(21));
    QCOMPARE(o->size(), std::size_t(21));
    std::vector<double> x = tone(1.0, 120, 25600, 3 * 2560);
    const std::vector<double> weaker = tone(0.4, 50, 25600, x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += weaker[i];
    r.feed(x, 1000);
    QCOMPARE(o->freq_idx(), quint64(12));
    QCOMPARE(o->search_freq(), 120.0);
    QVERIFY(moved.count() >= 1);
    // A reading is the magnitude in the transform divided by the number of lines, 21 here.
    QVERIFY(std::abs((*o)[12].first - std::abs((*o->transform())[12]) / 21) < 1e-15);
    QVERIFY((*o)[12].first > (*o)[5].first);
}

void tst_order_spectrum::first_peak_search()
{
    // Lines 0.05, 0.2, 0.3, 0.25 and a larger one further up: the first line
    // at 0.1 is line 1, and its peak line 2.
    rig r(2048);
    orsp* o = unfolded(r);
    o->set_search_type(orsp::first);
    QCOMPARE(o->size(), std::size_t(129));
    r.feed(lines_signal({{8, 0.2}, {16, 0.3}, {24, 0.25}, {400, 0.9}}, 0.05, 256));
    QCOMPARE(o->freq_idx(), quint64(2));
    QCOMPARE(o->search_freq(), 16.0);
    QVERIFY(std::abs((*o)[2].first - 0.3) < 1e-9);

    // Nothing reaches the threshold: the reference stays.
    o->set_threshold(2.0);
    r.feed(lines_signal({{40, 0.9}}, 0, 256));
    QCOMPARE(o->freq_idx(), quint64(2));
}

void tst_order_spectrum::refused_references()
{
    rig r(25600);
    auto* o = new orsp(r.ch[0]);
    QSignalSpy moved(o, &orsp::search_freq_changed);
    QSignalSpy inits(o, &orsp::initialized);
    // Valid indices are 1 to 20, for 10 to 200 Hz: 0 and 21 lie outside, 5 is already set, and 250
    // Hz is beyond the band. An order maximum of 0 or 22 and an average of 0 are refused too, and
    // no signal may come from these calls.
    o->set_freq_idx(0);
    o->set_freq_idx(21);
    o->set_freq_idx(5);
    o->set_search_freq(250);
    o->set_order_max(0);
    o->set_order_max(22);
    o->set_average(0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(inits.count(), 0);
    o->set_freq_idx(20);
    QCOMPARE(o->freq_idx(), quint64(20));
    QCOMPARE(o->search_freq(), 200.0);

    // A narrower band drags the reference down with it.
    o->set_frequency(100);
    QCOMPARE(o->search_freq(), 100.0);
    QCOMPARE(o->freq_idx(), quint64(10));
}

void tst_order_spectrum::amplitude_and_phase()
{
    rig r(2048);
    orsp* o = unfolded(r);
    o->set_freq_idx(4);
    // The order maximum is the size at construction (21): 84 lines.
    QCOMPARE(o->size(), std::size_t(84));
    o->set_order_max(129);
    QSignalSpy units(o, &orsp::unit_changed);
    o->set_unit(kvr::unit_db); // stored, not applied
    QCOMPARE(units.count(), 1);
    QCOMPARE(o->size(), std::size_t(129));
    r.feed(tone(0.5, 96, 2048, 256, 30 * pi / 180));
    QVERIFY(std::abs((*o)[12].first - 0.5 * line_gain) < 1e-12);
    QVERIFY(std::abs((*o)[12].second - 30) < 1e-9);

    // Averaged component by component.
    o->set_average(2);
    r.feed(tone(0.5, 96, 2048, 256, 30 * pi / 180));
    // The two tones are in opposite phase, so a complex average would give 0.5 at -150 degrees.
    // Averaged apart, the amplitudes give (0.5 + 1.5) / 2 = 1 and the phases (30 - 150) / 2 = -60.
    r.feed(tone(1.5, 96, 2048, 256, -150 * pi / 180));
    QVERIFY(std::abs((*o)[12].first - line_gain) < 1e-12);
    QVERIFY(std::abs((*o)[12].second - (30 - 150) / 2.0) < 1e-9);
    for (const auto& [a, p] : *o)
        QVERIFY(p > -180 && p <= 180);
}

void tst_order_spectrum::speed_measure()
{
    rig r(25600);
    auto* o = new orsp(r.ch[0]);
    r.feed(tone(1.0, 70, 25600, 25600), 2560);
    QVERIFY(std::abs(o->speed_measure()->get_value() - 70) < 0.5);
    // Called directly, the slot takes the measured speed over as the reference. The index is cut,
    // not rounded: 69.9 Hz would give 6 and 70.1 Hz 7, so the check repeats the formula and names
    // no fixed index.
    o->handle_freqmeter_changed();
    QVERIFY(std::abs(o->search_freq() - 70) < 0.5);
    QCOMPARE(o->freq_idx(), quint64(o->search_freq() / 10));
}

QTEST_GUILESS_MAIN(tst_order_spectrum)
#include "tst_order_spectrum.moc"
