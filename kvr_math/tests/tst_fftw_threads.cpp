#include "fft_test_support.h"

#include "kvr_math/fftw_afc.h"
#include "kvr_math/fftw_ausp.h"
#include "kvr_math/fftw_phase.h"
#include "kvr_math/fftw_psd.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>

using namespace kvr::math::fftw;

class tst_fftw_threads : public QObject
{
    Q_OBJECT

private slots:
    void devices_in_their_own_threads();
};

// Two devices delivering in their own threads share the transform output and
// the planner; the main thread changes views and settings meanwhile. Nothing
// may deadlock, race or leave an output of the wrong length.
void tst_fftw_threads::devices_in_their_own_threads()
{
    const auto signal = [](int ch, qint64 n) {
        return std::sin(0.01 * double(n) * (ch + 1)) + 0.1;
    };
    test::rig a(2000, 2);
    test::rig b(3000, 1);
    ausp spectrum(a[0], QJsonObject{{"freq", 1000}, {"samples", 500}});
    afc response(a[0], a[1], QJsonObject{{"freq", 1000}, {"samples", 250}});
    psd power(b[0], QJsonObject{{"freq", 1500}, {"samples", 777}});
    phase angle(b[0], QJsonObject{{"freq", 1500}, {"samples", 600}, {"overlap", 0.5}});

    auto first = std::async(std::launch::async, [&] {
        for (int k = 0; k < 150; ++k)
            a.feed(signal, 300);
    });
    auto second = std::async(std::launch::async, [&] {
        for (int k = 0; k < 150; ++k) {
            b.feed(signal, 300);
            // New lengths make new plans while the other device transforms.
            if (k % 10 == 0)
                power.set_parameter("samples", 300 + 7 * k);
        }
    });
    int turns = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (first.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready ||
           second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline)
            qFatal("deliveries did not finish: deadlock");
        spectrum.set_view(ausp::views(turns % 3));
        qobject_cast<ausp*>(response.fft_0())->set_view(ausp::views(turns % 2));
        angle.set_range(phase::ranges(turns % 3));
        if (turns % 7 == 0)
            response.set_parameter("overlap", 0.1 * (turns % 5));
        ++turns;
        QThread::msleep(1);
    }
    first.get();
    second.get();

    QVERIFY(turns > 0);
    QCOMPARE(spectrum.size(), std::size_t(501));
    QCOMPARE(angle.size(), std::size_t(601));
    QCOMPARE(power.size(), power.samples() + 1);
    QVERIFY(response.size() == 251 || response.size() == 250);
}

QTEST_GUILESS_MAIN(tst_fftw_threads)
#include "tst_fftw_threads.moc"
