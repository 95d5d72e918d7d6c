/*
 * Checks the phase difference between two channels at one frequency, as computed by
 * `delta_phase_spec` from a pair of `spec` objects it keeps. Tones with known phases are fed
 * through the rig, and the value is read back in degrees. Further tests cover how settings are
 * passed to both spectra, and what remains usable once a channel has been destroyed.
 */
#include "spectrum_support.h"

#include <kvr_math/delta_phase_spec.h>
#include <kvr_math/spec.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace spectrum_test;
using kvr::math::delta_phase_spec;
using kvr::math::spec;

class tst_delta_phase : public QObject
{
    Q_OBJECT

private slots:
    void difference_data();
    void difference();
    void band_follows_frequency();
    void frequency_zero_keeps_value();
    void channel_deleted();
};

void tst_delta_phase::difference_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("expected");

    // The result is the second phase minus the first, brought into 0 up to but not including 360:
    // a shift of -90 gives 270, and -200 gives 160.
    QTest::newRow("same signal") << 0.0 << 0.0;
    QTest::newRow("second lags by 90") << -90.0 << 270.0;
    QTest::newRow("second leads by 90") << 90.0 << 90.0;
    QTest::newRow("second lags by 200") << -200.0 << 160.0;
}

void tst_delta_phase::difference()
{
    QFETCH(double, shift);
    QFETCH(double, expected);
    rig r(25600, 2);
    delta_phase_spec d(r.ch[0], r.ch[1]);
    // With no maximum frequency set, the band of both spectra is twice the frequency, here 100 Hz.
    d.set_frequency(50);
    QCOMPARE(d.first_spectrum()->frequency(), 100.0);
    QCOMPARE(d.second_spectrum()->frequency(), 100.0);
    QSignalSpy values(&d, &delta_phase_spec::value_changed);
    // Four frames: the low-pass transients have died out by the last.
    const std::size_t n = 4 * 2560;
    // Both tones start at 0.3 rad, so a common phase has to cancel; the unequal amplitudes 1.0 and
    // 0.5 must not matter either.
    r.feed_all({tone(1.0, 50, 25600, n, 0.3), tone(0.5, 50, 25600, n, 0.3 + shift * pi / 180)}, 1024);
    QCOMPARE(values.count(), 4);
    const double v = d.value();
    QVERIFY(v >= 0 && v < 360);
    // Around the circle: 359.99.. and 0 are neighbours. What is left of the
    // low-pass transients is well below a thousandth of a degree.
    const double error = std::abs(std::remainder(v - expected, 360.0));
    QVERIFY2(error < 1e-3, qPrintable(QString::number(v, 'g', 17)));
}

void tst_delta_phase::band_follows_frequency()
{
    rig r(25600, 2);
    delta_phase_spec d(r.ch[0], r.ch[1]);
    QSignalSpy changes(&d, &delta_phase_spec::frequency_changed);
    d.set_frequency(150);
    QCOMPARE(d.first_spectrum()->frequency(), 300.0);
    QCOMPARE(d.second_spectrum()->frequency(), 300.0);
    // A refused frequency leaves the old one in place and emits nothing, so the count stays at 1.
    // Raising the maximum to 1000 first makes the same 400 acceptable.
    d.set_frequency(400); // not below the 300 Hz band
    QCOMPARE(d.frequency(), 150.0);
    QCOMPARE(changes.count(), 1);
    d.set_max_frequency(1000);
    d.set_frequency(400);
    QCOMPARE(d.frequency(), 400.0);
    QCOMPARE(d.first_spectrum()->frequency(), 1000.0);
    QCOMPARE(d.second_spectrum()->frequency(), 1000.0);
    // Back to 0: the band follows the frequency again.
    d.set_max_frequency(0);
    QCOMPARE(d.second_spectrum()->frequency(), 800.0);

    d.set_resolution(5);
    QCOMPARE(d.resolution(), d.first_spectrum()->resolution());
    QCOMPARE(d.second_spectrum()->resolution(), d.first_spectrum()->resolution());
    d.set_overlap(50);
    QCOMPARE(d.overlap(), 50);
    QCOMPARE(d.second_spectrum()->overlap(), 50);
    QCOMPARE(d.acq_time(), d.first_spectrum()->acq_time());
}

void tst_delta_phase::frequency_zero_keeps_value()
{
    rig r(25600, 2);
    delta_phase_spec d(r.ch[0], r.ch[1]);
    QSignalSpy values(&d, &delta_phase_spec::value_changed);
    // The frequency has not been set and is 0 here. The tones differ by 1 rad, so a computed
    // difference would show up as a non-zero value.
    r.feed_all({tone(1.0, 50, 25600, 2560), tone(1.0, 50, 25600, 2560, 1.0)}, 1280);
    QCOMPARE(values.count(), 0);
    QCOMPARE(d.value(), 0.0);
}

void tst_delta_phase::channel_deleted()
{
    // Three channels, so that two are left to feed after the first is deleted.
    rig r(25600, 3);
    auto d = std::make_unique<delta_phase_spec>(r.ch[0], r.ch[1]);
    d->set_frequency(50);
    const std::size_t n = 2560;
    r.feed_all({tone(1.0, 50, 25600, n), tone(1.0, 50, 25600, n, 0.5)}, 512);
    const double before = d->value();
    QVERIFY(before > 0);

    // The first channel goes, and its spectrum with it: the second one's frames
    // are ignored and the getters read 0.
    r.dev.lock_ai();
    // The channel is deleted and its pointer erased under one lock, so the rig's list holds no
    // dangling pointer when feeding resumes. What was r.ch[1] is now r.ch[0].
    delete r.ch[0];
    r.ch.erase(r.ch.begin());
    r.dev.unlock_ai();
    QVERIFY(!d->first_spectrum());
    QVERIFY(d->second_spectrum());
    // The surviving channel now carries a phase of 2.0 rad instead of 0.5, so a value computed
    // from it alone would differ from the kept one.
    r.feed_all({tone(1.0, 50, 25600, n, 2.0), tone(1.0, 50, 25600, n)}, 512);
    QCOMPARE(d->value(), before);
    QCOMPARE(d->resolution(), 0.0);
    QCOMPARE(d->acq_time(), 0.0);
    // Setters must cope with the missing spectrum and still reach the remaining one, as its 500 Hz
    // band shows. Destroying the object afterwards covers teardown with one half gone.
    d->set_frequency(20);
    d->set_max_frequency(500);
    d->set_resolution(2);
    d->set_overlap(10);
    QCOMPARE(d->second_spectrum()->frequency(), 500.0);
    d.reset();
}

QTEST_GUILESS_MAIN(tst_delta_phase)
#include "tst_delta_phase.moc"
