#include "spectrum_support.h"

#include <kvr_math/ceps.h>
#include <kvr_math/cpsd.h>
#include <kvr_math/delta_phase_spec.h>
#include <kvr_math/fft.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_thd.h>
#include <kvr_math/octv.h>
#include <kvr_math/orsp.h>
#include <kvr_math/psd.h>
#include <kvr_math/spec.h>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace spectrum_test;
using namespace kvr::math;

// Blocks flow in a data thread while another thread reconfigures, creates and
// deletes the spectral objects, as the GUI and scripts do. Every exchange goes
// through the device's input lock; the sanitizers see any that does not.
class tst_spectrum_threads : public QObject
{
    Q_OBJECT

private slots:
    void reconfigure_while_blocks_flow();
};

void tst_spectrum_threads::reconfigure_while_blocks_flow()
{
    rig r(25600, 2);
    auto* bands = new octv(r.ch[0]);
    auto* envelope = new spec(spec::spen, r.ch[0]);
    auto* density = new psd(r.ch[1]);
    auto* cross = new cpsd(r.ch[0], r.ch[1]);
    auto* cepstrum = new ceps(r.ch[1]);
    auto* distortion = new moving::thd(r.ch[0], true);
    auto* correlation = new moving::corr(r.ch[1], moving::corr::fft, true);
    auto* orders = new orsp(r.ch[0]);
    auto phase = std::make_unique<delta_phase_spec>(r.ch[0], r.ch[1]);
    phase->set_frequency(50);

    // Blocks flow until the changes end; these start once a block is in and go
    // on until many more have come, so that the two overlap however the
    // threads are scheduled.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread data([&] {
        const std::vector<double> a = tone(1.0, 50, 25600, 512);
        const std::vector<double> b = tone(0.7, 50, 25600, 512, 1.0);
        while (!stop.load()) {
            r.dev.lock_ai(QStringLiteral("pop_data"));
            r.ch[0]->assign(a.begin(), a.end());
            r.ch[0]->set_data(r.ch[0]->begin(), r.ch[0]->end());
            r.ch[1]->assign(b.begin(), b.end());
            r.ch[1]->set_data(r.ch[1]->begin(), r.ch[1]->end());
            r.dev.unlock_ai(QStringLiteral("pop_data"));
            blocks.fetch_add(1);
            // Leaves the device to the changes between two blocks.
            QThread::usleep(50);
        }
    });
    // Also when a check below fails: the thread ends before the rig goes.
    auto join = qScopeGuard([&] {
        stop.store(true);
        data.join();
    });
    const QDeadlineTimer deadline(60000);
    while (blocks.load() == 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    QVERIFY(blocks.load() > 0);
    constexpr int min_rounds = 30;
    constexpr int min_blocks = 30;
    const int from = blocks.load();
    int i = 0;
    for (; (i < min_rounds || blocks.load() - from < min_blocks) && !deadline.hasExpired(); ++i) {
        bands->set_fraction(octv::fractions(i % 4));
        bands->set_minimum(10.0 + i);
        bands->set_maximum(i % 2 ? 1024.0 : 4000.0);
        (void)bands->centres();
        envelope->set_resolution(i % 2 ? 5.0 : 10.0);
        envelope->set_average(1 + i % 3);
        envelope->set_type(i % 5 == 0 ? spec::psd : spec::spen);
        (void)envelope->get_power_density(10, 100);
        density->set_average(1 + i % 4);
        density->set_window(fft::windows(i % 9));
        cross->set_lines(10 + i % 20);
        cepstrum->set_time(i % 2 ? 0.5 : 0.25);
        phase->set_max_frequency(i % 3 == 0 ? 0.0 : 400.0);
        phase->set_resolution(i % 2 ? 5.0 : 10.0);
        (void)phase->value();
        distortion->set_parameter(QStringLiteral("freq"), 40.0 + i);
        const std::vector<double> reference = tone(1.0, 50, 25600, 64 + std::size_t(i));
        correlation->set_array_y(reference.cbegin(), reference.cend());
        correlation->set_method(moving::corr::methods(i % 3));
        orders->set_search_type(orsp::search_types(i % 3));
        orders->set_average(1 + i % 2);
        orders->set_threshold(0.05 * (i % 4));
        (void)orders->freq_idx();
        // A short-lived spectrum, made and dropped while blocks flow.
        auto* passing = new spec(spec::phase, r.ch[1]);
        passing->set_frequency(100);
        delete passing;
        QTest::qWait(1);
    }
    const int during = blocks.load() - from;
    join.dismiss();
    stop.store(true);
    data.join();
    QVERIFY(i >= min_rounds);
    QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the changes").arg(during)));
}

QTEST_GUILESS_MAIN(tst_spectrum_threads)
#include "tst_spectrum_threads.moc"
