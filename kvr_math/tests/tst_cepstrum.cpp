/*
 * Checks the cepstrum object `ceps` built on a rig's channel, and the `fft` it reaches through
 * `transform()`. Two tests read derived settings without feeding samples; the other two feed a
 * channel and look at the output. The numeric one compares against values stored in a JSON
 * reference.
 */
#include "spectrum_support.h"

#include <kvr_math/ceps.h>
#include <kvr_math/fft.h>

#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::ceps;
using kvr::math::fft;

class tst_cepstrum : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void time_sets_resolution();
    void against_reference();
    void silent_channel();
};

void tst_cepstrum::defaults()
{
    // The 2133.33 Hz left after decimating by 12 does not divide into 1 s frames, so the frame is
    // cut to 2133 samples. The resolution becomes 1.000156 Hz and the time 2133 / 2133.33 =
    // 0.99984 s.
    rig r(25600);
    auto* c = new ceps(r.ch[0]);
    fft* t = c->transform();
    QCOMPARE(c->frequency(), 1000.0);
    QCOMPARE(int(t->decimation()), 12);
    const double resolution = (25600.0 / 12) / 2133;
    QCOMPARE(t->resolution(), resolution);
    QCOMPARE(c->time(), 1 / resolution);
    QVERIFY(std::abs(c->time() - 0.99984) < 1e-5);
    QCOMPARE(t->lines(), 1000);
    QCOMPARE(c->size(), std::size_t(1001));
    QCOMPARE(c->window(), fft::rectangular);
}

void tst_cepstrum::time_sets_resolution()
{
    rig r(25600);
    auto* c = new ceps(r.ch[0]);
    QSignalSpy inits(c, &ceps::initialized);
    // Half a second is 1066.67 samples, cut to 1066, so time() reads back slightly less than 0.5.
    // The repeated call below must therefore be recognised by the requested value, not by time().
    c->set_time(0.5);
    const double fs = 25600.0 / 12;
    QCOMPARE(c->transform()->resolution(), fs / std::trunc(fs / 2));
    QCOMPARE(c->time(), std::trunc(fs / 2) / fs);
    QCOMPARE(inits.count(), 1);
    QCOMPARE(c->size(), std::size_t(c->transform()->size()));
    c->set_time(0.5); // the last value asked for: nothing to do
    QCOMPARE(inits.count(), 1);
}

void tst_cepstrum::against_reference()
{
    const QJsonObject ref = reference().value(QStringLiteral("cepstrum")).toObject();
    const double rate = ref.value(QStringLiteral("rate")).toDouble();
    rig r(rate);
    auto* c = new ceps(r.ch[0]);
    const QJsonObject shape = ref.value(QStringLiteral("transform")).toObject();
    QCOMPARE(c->transform()->resolution(), shape.value(QStringLiteral("resolution")).toDouble());
    QCOMPARE(qint64(c->size()), qint64(shape.value(QStringLiteral("M")).toInt()));
    QSignalSpy frames(c, &ceps::changed);
    const std::size_t n = std::size_t(ref.value(QStringLiteral("samples")).toInt());
    r.feed(make_signal(rate, n, ref.value(QStringLiteral("signal")).toObject()), 300);
    QCOMPARE(frames.count(), 1);
    const double e = relative_error(*c, doubles(ref.value(QStringLiteral("ceps"))));
    QVERIFY2(e < 1e-11, qPrintable(QString::number(e)));
}

void tst_cepstrum::silent_channel()
{
    rig r(2048);
    auto* c = new ceps(r.ch[0]);
    r.feed(std::vector<double>(2048, 0.0));
    QVERIFY(!c->empty());
    // The logarithm of a zero spectrum is not finite, and that reaches the whole output; silence
    // still yields a full-length result.
    QVERIFY(std::none_of(c->begin(), c->end(), [](double v) { return std::isfinite(v); }));
}

QTEST_GUILESS_MAIN(tst_cepstrum)
#include "tst_cepstrum.moc"
