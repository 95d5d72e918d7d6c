/*
 * Checks the framed transform against expected numbers and against reference spectra. A test
 * usually builds a rig at some channel rate, attaches a transform to the first channel, changes
 * settings, then reads back the derived sizes or feeds samples and counts signals. Settings act on
 * one another: the band fixes the decimation, the decimated rate and resolution fix the frame
 * length, so the order of the setter calls matters. No test waits for an event loop, so setters,
 * rate changes and fed samples must take effect before the call returns.
 */
#include "spectrum_support.h"

#include <kvr_math/fft.h>
#include <kvr_math/filter_iir.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::fft;
using kvr::math::filter_iir;

namespace {

// Truncation after adding half, with the sign of x, moves ties away from zero: 2.5 becomes 3 and
// -2.5 becomes -3.
double round_half_away(double x)
{
    return std::trunc(x < 0 ? x - 0.5 : x + 0.5);
}

// "freq 30000; res 3; lines 40" applied in order.
void apply_steps(fft& t, const QString& steps)
{
    // Empty parts are skipped, so the "" of the default rows applies nothing. A resolution is
    // judged against the rate that earlier steps left: "res 6000" is accepted only after "freq
    // 6400" has raised the decimated rate from 400 to 12800.
    for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList p = step.trimmed().split(QLatin1Char(' '));
        const double v = p.value(1).toDouble();
        if (p[0] == QLatin1String("freq"))
            t.set_frequency(v);
        else if (p[0] == QLatin1String("res"))
            t.set_resolution(v);
        else if (p[0] == QLatin1String("lines"))
            t.set_lines(int(v));
        else if (p[0] == QLatin1String("overlap"))
            t.set_overlap(int(v));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// QTest runs the private slots; one ending in _data fills the rows for the slot of the same name
// without that ending. The class is declared in a source file, so the moc output has to be
// included at the end.
class tst_framed_fft : public QObject
{
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void refused_settings();
    void lowpass_data();
    void lowpass();
    void window_tables();
    void frames_per_block();
    void overlap();
    void decimated_spectrum();
    void rate_arrives_later();
    void rate_change_keeps_band();
    void channel_deleted_first();
};

// Expected values follow one chain. D is the whole part of rate / (2 x frequency), at least 1; N
// is the whole part of rate / D / resolution, and the resolution is then snapped to rate / D / N.
// M is lines + 1, held to N / 2 + 1, and S = N x D. Defaults: 25600 / 400 gives D = 64, 400 / 10
// gives N = 40, so M = 21 and S = 2560.
void tst_framed_fft::settings_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<int>("D");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("M");
    QTest::addColumn<int>("S");

    QTest::newRow("defaults") << 25600.0 << "" << 200.0 << 64 << 10.0 << 20 << 21 << 2560;
    // A band above half the rate is lowered to it, 12800 Hz, rather than refused.
    QTest::newRow("above half the rate")
        << 25600.0 << "freq 30000" << 12800.0 << 1 << 10.0 << 1280 << 1281 << 2560;
    // 67 lines of 67 bins (N = 133): no extra line.
    QTest::newRow("resolution snapped") << 25600.0 << "res 3" << 200.0 << 64 << 400.0 / 133
                                        << int(round_half_away(200 / (400.0 / 133))) << 67 << 133 * 64;
    QTest::newRow("lines") << 25600.0 << "lines 40" << 200.0 << 64 << 5.0 << 40 << 41 << 5120;
    // 25600 / 2000 = 12.8 gives D = 12, hence 2133.33 Hz after decimation and N = 2133 at about 1
    // Hz. The frame is 25596 samples, not a full second of 25600.
    QTest::newRow("cepstrum band") << 25600.0 << "freq 1000; res 1" << 1000.0 << 12 << (25600.0 / 12) / 2133
                                   << 1000 << 1001 << 2133 * 12;
    // A division that is whole but for rounding still gives N x D samples.
    QTest::newRow("inexact division") << 2048.0 << "freq 1000; res 1.1" << 1000.0 << 1 << 2048.0 / 1861
                                      << int(round_half_away(1000 / (2048.0 / 1861))) << 910 << 1861;
}

void tst_framed_fft::settings()
{
    QFETCH(double, rate);
    QFETCH(QString, steps);
    rig r(rate);
    auto* t = new fft(r.ch[0]);
    apply_steps(*t, steps);

    QFETCH(double, frequency);
    QFETCH(int, D);
    QFETCH(double, resolution);
    QFETCH(int, lines);
    QFETCH(int, M);
    QFETCH(int, S);
    QCOMPARE(t->frequency(), frequency);
    QCOMPARE(int(t->decimation()), D);
    QCOMPARE(t->fs(), rate / D);
    QCOMPARE(t->resolution(), resolution);
    QCOMPARE(t->lines(), lines);
    QCOMPARE(t->size(), qint64(M));
    QCOMPARE(t->frame_samples(), quint64(S));
    // S is a multiple of D, so this division is exact.
    const quint64 N = quint64(S / D);
    QCOMPARE(t->window_data()->size(), N);
    QCOMPARE(t->size_all(), N / 2 + 1);
    // The qualified call reaches the vector base, which holds all N / 2 + 1 bins; plain size()
    // gives M, the bins up to the chosen band.
    QCOMPARE(t->std::vector<std::complex<double>>::size(), N / 2 + 1);
    QCOMPARE(t->ad(), r.ch[0]);
}

// A refused or unchanged value must leave the settings alone and emit nothing. The spies are made
// before the calls so that a stray signal is counted.
void tst_framed_fft::refused_settings()
{
    rig r(25600);
    auto* t = new fft(r.ch[0]);
    QSignalSpy inits(t, &fft::initialized);
    QSignalSpy overlaps(t, &fft::overlap_changed);
    QSignalSpy resolutions(t, &fft::resolution_changed);
    t->set_overlap(100);
    t->set_overlap(-1);
    t->set_resolution(200); // not below half the decimated rate
    t->set_resolution(0);
    t->set_resolution(-5);
    t->set_resolution(1e-4); // a frame beyond max_frame
    t->set_frequency(0);
    t->set_frequency(200); // unchanged
    t->set_lines(0);
    QCOMPARE(inits.count(), 0);
    QCOMPARE(overlaps.count(), 0);
    QCOMPARE(resolutions.count(), 0);
    QCOMPARE(t->overlap(), 0);
    QCOMPARE(t->resolution(), 10.0);

    // set_lines reports a change even when the resolution it asks for is refused.
    QSignalSpy lines(t, &fft::lines_changed);
    // One line over 200 Hz asks for a 200 Hz resolution, which is not below half of 400 Hz. The
    // resolution stays at 10 Hz and the lines at 20, though lines_changed is emitted.
    t->set_lines(1);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(t->lines(), 20);
    QCOMPARE(resolutions.count(), 0);
}

// The cut-off is M x resolution, one line past the band: 21 x 10 = 210 Hz by default and 41 x 5 =
// 205 Hz with 40 lines. In the coarse row N is only 2, so the resolution snaps to 6400 Hz and M is
// 2; the product of 12800 Hz gives way to 0.45 x rate = 11520 Hz.
void tst_framed_fft::lowpass_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<double>("cutoff");

    QTest::newRow("decimated by 64") << "" << true << 210.0;
    QTest::newRow("lines 40") << "lines 40" << true << 205.0;
    // No decimation, no anti-alias filter: its cut-off (12810 Hz) would lie
    // above half the channel rate.
    QTest::newRow("not decimated") << "freq 30000" << false << 0.0;
    // M x resolution reaches half the rate here (12800 Hz): kept below it.
    QTest::newRow("coarse, decimated by 2") << "freq 6400; res 6000" << true << 0.45 * 25600;
}

void tst_framed_fft::lowpass()
{
    QFETCH(QString, steps);
    QFETCH(bool, filtered);
    QFETCH(double, cutoff);
    rig r(25600);
    auto* t = new fft(r.ch[0]);
    apply_steps(*t, steps);
    filter_iir* lp = t->filter();
    // The filter object exists even without decimation; only its kind, undef, tells that it is not
    // in use.
    QVERIFY(lp);
    QCOMPARE(lp->parent_node(), r.ch[0]);
    if (!filtered) {
        QCOMPARE(lp->kind(), filter_iir::undef);
        return;
    }
    QCOMPARE(lp->kind(), filter_iir::elliptic);
    QCOMPARE(lp->type(), filter_iir::lowpass);
    QCOMPARE(lp->order(), 10);
    QCOMPARE(lp->ripple(), 0.0);
    QCOMPARE(lp->slope(), 1.0);
    QCOMPARE(lp->frequency(), cutoff);
    QVERIFY(lp->frequency() < 25600 / 2);
}

void tst_framed_fft::window_tables()
{
    // N = 40: rate 400 at a 10 Hz resolution, no decimation.
    const QJsonObject ref = reference().value(QStringLiteral("windows")).toObject();
    const QJsonArray tables = ref.value(QStringLiteral("tables")).toArray();
    QCOMPARE(tables.size(), 9);
    rig r(400);
    auto* t = new fft(r.ch[0]);
    for (int w = 0; w < 9; ++w) {
        // The table depends on the window, so it is fetched again after each set_window.
        t->set_window(fft::windows(w));
        const std::vector<double>* table = t->window_data();
        QVERIFY(table);
        QCOMPARE(table->size(), std::size_t(40));
        const std::vector<double> want = doubles(tables[w]);
        QVERIFY2(relative_error(*table, want, 1.0) < 1e-14, qPrintable(QString::number(w)));
    }
    // Half rectangle: 20 ones, then 20 zeros.
    t->set_window(fft::half_rect);
    const std::vector<double>& h = *t->window_data();
    QCOMPARE(std::count(h.begin(), h.begin() + 20, 1.0), 20);
    QCOMPARE(std::count(h.begin() + 20, h.end(), 0.0), 20);
}

void tst_framed_fft::frames_per_block()
{
    rig r(25600);
    auto* t = new fft(r.ch[0]);
    QSignalSpy frames(t, &fft::changed);
    QSignalSpy progress(t, &fft::progress);
    // 7680 samples hold exactly three frames of 2560, and changed is emitted once per frame, not
    // once per feed.
    r.feed(std::vector<double>(3 * 2560, 1.0), 3 * 2560);
    QCOMPARE(frames.count(), 3);
    QCOMPARE(t->samples(), quint64(3 * 2560));
    QCOMPARE(progress.last().at(0).toDouble(), 1.0);

    // A partial frame reports its filling.
    r.feed(std::vector<double>(640, 1.0), 640);
    QCOMPARE(frames.count(), 3);
    QCOMPARE(progress.last().at(0).toDouble(), 0.25);

    // A new setting discards the partial frame and the counter.
    t->set_window(fft::hann);
    QCOMPARE(t->samples(), quint64(0));
    // Had the 640 earlier samples survived, the frame would fill after 1920 more. One sample short
    // of 2560 must give nothing, and the next single sample completes it.
    r.feed(std::vector<double>(2559, 1.0), 2559);
    QCOMPARE(frames.count(), 3);
    r.feed(std::vector<double>(1, 1.0), 1);
    QCOMPARE(frames.count(), 4);
}

void tst_framed_fft::overlap()
{
    rig r(25600);
    auto* t = new fft(r.ch[0]);
    t->set_overlap(50);
    // Half of a 2560-sample frame is new each time: 1280 / 25600 = 0.05 s.
    QCOMPARE(t->acq_time(), 0.05);
    QSignalSpy frames(t, &fft::changed);
    // The first frame has nothing to overlap with and needs all 2560 samples. After it, every 1280
    // samples complete another, so 1279 give none, one more gives the second, and 3 x 1280 give
    // three.
    r.feed(std::vector<double>(2560, 0.5), 256);
    QCOMPARE(frames.count(), 1);
    r.feed(std::vector<double>(1279, 0.5), 1279);
    QCOMPARE(frames.count(), 1);
    r.feed(std::vector<double>(1, 0.5), 1);
    QCOMPARE(frames.count(), 2);
    r.feed(std::vector<double>(1280 * 3, 0.5), 1280 * 3);
    QCOMPARE(frames.count(), 5);
}

void tst_framed_fft::decimated_spectrum()
{
    // Filter, decimation and window against scipy's order-10 elliptic low-pass
    // and numpy's FFT over the same frames.
    const QJsonObject ref = reference().value(QStringLiteral("decimated")).toObject();
    const double rate = ref.value(QStringLiteral("rate")).toDouble();
    rig r(rate);
    auto* t = new fft(r.ch[0]);
    t->set_window(fft::windows(ref.value(QStringLiteral("window")).toInt()));
    const QJsonObject shape = ref.value(QStringLiteral("transform")).toObject();
    // Size and cut-off are compared first, so a mismatch in the settings shows up before the
    // spectra are compared.
    QCOMPARE(t->size(), qint64(shape.value(QStringLiteral("M")).toInt()));
    QCOMPARE(t->filter()->frequency(), ref.value(QStringLiteral("cutoff")).toDouble());

    const std::size_t n = std::size_t(ref.value(QStringLiteral("samples")).toInt());
    r.feed(make_signal(rate, n, ref.value(QStringLiteral("signal")).toObject()), 1000);
    // Only the first M bins are compared, as magnitudes divided by M to match the scale of the
    // reference.
    std::vector<double> got;
    for (qint64 i = 0; i < t->size(); ++i)
        got.push_back(std::abs((*t)[std::size_t(i)]) / double(t->size()));
    const std::vector<double> want = doubles(ref.value(QStringLiteral("ausp")));
    QVERIFY2(relative_error(got, want) < 1e-8, qPrintable(QString::number(relative_error(got, want))));
}

void tst_framed_fft::rate_arrives_later()
{
    // A channel without a rate sizes nothing; the default band applies once
    // the device has its rate.
    rig r(0);
    auto* t = new fft(r.ch[0]);
    QCOMPARE(t->size(), qint64(0));
    QCOMPARE(t->frame_samples(), quint64(0));
    // Samples that arrive while the frame length is still 0 must be tolerated, and must not hinder
    // the sizing that follows.
    r.feed(std::vector<double>(100, 1.0), 100);
    r.dev.set_rate(25600);
    QCOMPARE(t->frequency(), 200.0);
    QCOMPARE(int(t->decimation()), 64);
    QCOMPARE(t->size(), qint64(21));
    QCOMPARE(t->frame_samples(), quint64(2560));
}

// The band, not the decimation, survives a rate change: 6400 / 400 gives D = 16, so the decimated
// rate is again 400 Hz and M and the cut-off stay as they were.
void tst_framed_fft::rate_change_keeps_band()
{
    rig r(25600);
    auto* t = new fft(r.ch[0]);
    QSignalSpy inits(t, &fft::initialized);
    r.dev.set_rate(6400);
    QVERIFY(inits.count() >= 1);
    QCOMPARE(t->frequency(), 200.0);
    QCOMPARE(int(t->decimation()), 16);
    QCOMPARE(t->fs(), 400.0);
    QCOMPARE(t->size(), qint64(21));
    QVERIFY(quint64(t->size()) <= t->size_all());
    QCOMPARE(t->filter()->frequency(), 210.0);

    // Down to a rate below the band: the band becomes half the rate.
    r.dev.set_rate(300);
    QCOMPARE(t->frequency(), 150.0);
    QCOMPARE(int(t->decimation()), 1);
    QVERIFY(quint64(t->size()) <= t->size_all());
    QCOMPARE(t->filter()->kind(), filter_iir::undef);
    QSignalSpy frames(t, &fft::changed);
    r.feed(std::vector<double>(t->frame_samples(), 1.0), 64);
    QCOMPARE(frames.count(), 1);
}

// Deleting a channel destroys the transform attached to it, which is why the tests never delete
// one themselves. The QPointer turns null on destruction, and deleting must be emitted exactly
// once on the way. The device is built by hand here because the channel has to go before it.
void tst_framed_fft::channel_deleted_first()
{
    auto* dev = new kvr::device;
    dev->set_rate(25600);
    auto* ch = new input(dev, false);
    dev->add_ai(ch);
    QPointer<fft> t = new fft(ch);
    QSignalSpy deleting(t.data(), &fft::deleting);
    delete ch;
    QVERIFY(t.isNull());
    QCOMPARE(deleting.count(), 1);
    delete dev;
}

QTEST_GUILESS_MAIN(tst_framed_fft)
#include "tst_framed_fft.moc"
