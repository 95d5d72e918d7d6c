#include "fft_test_support.h"

#include "kvr_math/fftw_afc.h"
#include "kvr_math/fftw_ausp.h"
#include "kvr_math/fftw_phase.h"
#include "kvr_math/fftw_psd.h"

#include <QScopeGuard>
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

    // The deliveries go on until the main thread's changes end, and these
    // start once both devices have delivered and go on until each device has
    // delivered again many times, so that all three overlap however the
    // threads are scheduled.
    std::atomic<bool> stop{false};
    std::atomic<int> fed_a{0};
    std::atomic<int> fed_b{0};
    auto first = std::async(std::launch::async, [&] {
        while (!stop.load()) {
            a.feed(signal, 300);
            fed_a.fetch_add(1);
            // Leaves the devices to the changes between two blocks.
            QThread::usleep(50);
        }
    });
    auto second = std::async(std::launch::async, [&] {
        for (int k = 0; !stop.load(); ++k) {
            b.feed(signal, 300);
            // New lengths make new plans while the other device transforms.
            if (k % 10 == 0)
                power.set_parameter("samples", 300 + 7 * (k % 150));
            fed_b.fetch_add(1);
            QThread::usleep(50);
        }
    });
    // Also when a check below fails: the deliveries end before the devices go.
    const auto finish = qScopeGuard([&] { stop.store(true); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((fed_a.load() == 0 || fed_b.load() == 0) && std::chrono::steady_clock::now() < deadline)
        QThread::yieldCurrentThread();
    QVERIFY(fed_a.load() > 0 && fed_b.load() > 0);
    constexpr int min_turns = 50;
    constexpr int min_blocks = 50;
    const int from_a = fed_a.load();
    const int from_b = fed_b.load();
    int turns = 0;
    while ((turns < min_turns || fed_a.load() - from_a < min_blocks || fed_b.load() - from_b < min_blocks) &&
           std::chrono::steady_clock::now() < deadline) {
        spectrum.set_view(ausp::views(turns % 3));
        qobject_cast<ausp*>(response.fft_0())->set_view(ausp::views(turns % 2));
        angle.set_range(phase::ranges(turns % 3));
        if (turns % 7 == 0)
            response.set_parameter("overlap", 0.1 * (turns % 5));
        ++turns;
        QThread::msleep(1);
    }
    const int during_a = fed_a.load() - from_a;
    const int during_b = fed_b.load() - from_b;
    stop.store(true);
    for (const auto* delivery : {&first, &second})
        if (delivery->wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            qFatal("deliveries did not finish: deadlock");
    first.get();
    second.get();

    QVERIFY(turns >= min_turns);
    QVERIFY2(during_a >= min_blocks && during_b >= min_blocks,
             qPrintable(QStringLiteral("%1 and %2 blocks during the changes").arg(during_a).arg(during_b)));
    QCOMPARE(spectrum.size(), std::size_t(501));
    QCOMPARE(angle.size(), std::size_t(601));
    QCOMPARE(power.size(), power.samples() + 1);
    QVERIFY(response.size() == 251 || response.size() == 250);
}

QTEST_GUILESS_MAIN(tst_fftw_threads)
#include "tst_fftw_threads.moc"
