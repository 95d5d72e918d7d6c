// The block loops of the moving statistics against their per-sample
// operations: a subclass that changes nothing still runs the statistic through
// remove_value / add_value / get_value one sample at a time, so both paths
// must give the same bits, the same signals, whatever the block size.
#include "kvr_math/moving_avg.h"
#include "kvr_math/moving_crest.h"
#include "kvr_math/moving_freq.h"
#include "kvr_math/moving_kurt.h"
#include "kvr_math/moving_max.h"
#include "kvr_math/moving_median.h"
#include "kvr_math/moving_min.h"
#include "kvr_math/moving_msd.h"
#include "kvr_math/moving_offset.h"
#include "kvr_math/moving_peak.h"
#include "kvr_math/moving_peak_to_peak.h"
#include "kvr_math/moving_period.h"
#include "kvr_math/moving_rms.h"
#include "kvr_math/moving_thd.h"
#include "kvr_math/moving_thresh.h"
#include "kvr_math/moving_var.h"
#include "kvr_math/sliding_extremum.h"

#include "moving_packed.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using namespace kvr::math;

namespace {

constexpr double rate = 1000; // with the default 1 s window: 1000 samples

// The kind driven through its virtual operations only.
template <typename Kind>
class per_sample : public Kind
{
public:
    using Kind::Kind;
    ~per_sample() override { this->prepare_deleting(); }
};

// What a statistic put out: its samples and the signals it sent.
struct trace
{
    std::vector<double> out;
    std::vector<double> extrema;
    std::vector<std::pair<bool, quint64>> triggers;
};

void listen(moving::data* stat, trace& t)
{
    if (auto* m = qobject_cast<moving::max*>(stat))
        QObject::connect(m, &moving::max::new_extremum, m, [&t](double v) { t.extrema.push_back(v); });
    if (auto* h = qobject_cast<moving::thresh*>(stat))
        QObject::connect(h, &moving::thresh::triggered, h,
                         [&t](bool s, unsigned long long i) { t.triggers.emplace_back(s, quint64(i)); });
}

// Blocks of block_size samples, or of random lengths of 1 .. 2500 for 0.
trace feed(moving::data& stat, const std::vector<double>& samples, std::size_t block_size)
{
    trace t;
    listen(&stat, t);
    std::vector<double> block;
    QRandomGenerator lengths(23);
    for (std::size_t i = 0, size = 0; i < samples.size(); i += size) {
        size = block_size ? block_size : std::size_t(lengths.bounded(1, 2501));
        block.assign(samples.begin() + std::ptrdiff_t(i),
                     samples.begin() + std::ptrdiff_t(std::min(samples.size(), i + size)));
        stat.set_data(block.begin(), block.end());
        t.out.insert(t.out.end(), stat.begin(), stat.end());
    }
    return t;
}

using factory = std::function<std::unique_ptr<moving::data>(bool fast)>;

template <typename Kind>
factory make()
{
    return [](bool fast) -> std::unique_ptr<moving::data> {
        if (fast)
            return std::make_unique<Kind>(rate);
        return std::make_unique<per_sample<Kind>>(rate);
    };
}

const std::map<QString, factory>& kinds()
{
    static const std::map<QString, factory> k = {
        {"avg", make<moving::avg>()},
        {"rms", make<moving::rms>()},
        {"crest", make<moving::crest>()},
        {"var", make<moving::var>()},
        {"msd", make<moving::msd>()},
        {"kurt", make<moving::kurt>()},
        {"max", make<moving::max>()},
        {"min", make<moving::min>()},
        {"peak_to_peak", make<moving::peak_to_peak>()},
        {"offset", make<moving::offset>()},
        {"peak", make<moving::peak>()},
        {"median", make<moving::median>()},
        {"freq", make<moving::freq>()},
        {"period", make<moving::period>()},
        {"thresh", make<moving::thresh>()},
        {"thd", make<moving::thd>()},
    };
    return k;
}

// A long signal with the edges of the running state: ties and constant runs
// (queue ties, zero variance, the median's duplicates), signed zeros, a jump
// onto a large offset (cancellation in the moments), tiny and huge values.
std::vector<double> signal()
{
    QRandomGenerator g(19);
    std::vector<double> s;
    for (int i = 0; i < 1300; ++i) // noise on a slow sine: crossings, new extrema
        s.push_back(std::sin(0.05 * i) + (g.generateDouble() - 0.5) * 0.4);
    for (int i = 0; i < 700; ++i) // coarse steps: many equal values
        s.push_back(double(g.bounded(5)) - 2.0);
    for (int i = 0; i < 1200; ++i) // constant, then signed zeros
        s.push_back(i < 1100 ? 0.75 : (i % 2 ? 0.0 : -0.0));
    for (int i = 0; i < 1500; ++i) // a large offset with small noise
        s.push_back(1e8 + std::sin(0.3 * i) + g.generateDouble() * 1e-3);
    for (int i = 0; i < 900; ++i) // spanning many magnitudes
        s.push_back((g.bounded(2) ? 1 : -1) * std::pow(10.0, g.bounded(-300, 300)));
    for (int i = 0; i < 2400; ++i)
        s.push_back(std::sin(0.2 * i) * 3 + (g.generateDouble() - 0.5));
    return s;
}

// Wide values on a large offset, each time followed by nearly constant ones
// for longer than the window: as the wide ones leave, the running sums of
// squared deviations end below zero now and then and are rebuilt from a
// ring whose order counts.
std::vector<double> rebuilds()
{
    QRandomGenerator g(5);
    std::vector<double> s;
    for (int episode = 0; episode < 6; ++episode) {
        const double offset = std::pow(10.0, 6 + episode);
        for (int i = 0; i < 1000; ++i)
            s.push_back(offset + (g.generateDouble() - 0.5) * offset * 0.01);
        for (int i = 0; i < 1100; ++i)
            s.push_back(offset * (1 + 1e-12 * double(g.bounded(8))));
    }
    return s;
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Ties, signed zeros, infinities and NaN: alone, in runs, closer together
// than a window and farther apart.
std::vector<double> extreme_edges()
{
    QRandomGenerator g(7);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> s;
    for (int i = 0; i < 6000; ++i) {
        const int r = int(g.bounded(1000));
        double x = double(g.bounded(7)) - 3.0; // many ties
        if (r < 40)
            x = r % 2 ? 0.0 : -0.0;
        else if (r < 45)
            x = r % 2 ? inf : -inf;
        else if (r < 60)
            x = g.generateDouble() - 0.5;
        if ((i > 1500 && i < 1510) || i == 2000 || i == 2300 || i == 2350 || (i > 4000 && i % 700 == 0))
            x = nan;
        s.push_back(x);
    }
    return s;
}

// The sliding extreme against the plain monotonic queue it stands for, the
// samples fed through a ring of n slots as the statistics feed it.
template <bool High, bool Magnitude>
void compare_with_queue(const std::vector<double>& s, std::size_t n)
{
    sliding_extremum<High, Magnitude> e;
    window_deque<indexed_sample> q;
    std::vector<double> ring;
    std::size_t write = 0;
    for (quint64 i = 0; i < s.size(); ++i) {
        const double x = s[std::size_t(i)];
        if (ring.size() == n) {
            e.remove(ring[write], i - n);
            if (!q.empty() && q.front().index <= i - n)
                q.pop_front();
            ring[write] = x;
        } else {
            ring.push_back(x);
        }
        const double v = Magnitude ? std::abs(x) : x;
        while (!q.empty() && (High ? v >= q.back().value : v <= q.back().value))
            q.pop_back();
        q.push_back({i, v});
        e.add(x, i, write, n, ring.size(), ring.data());
        if (++write == n)
            write = 0;
        if (!same_bits(e.value(), q.front().value))
            QFAIL(
                qPrintable(QString("sample %1: got %2, want %3").arg(i).arg(e.value()).arg(q.front().value)));
        if (i == s.size() / 2) { // a reset: both start over
            e.clear();
            q.clear();
            ring.clear();
            write = 0;
        }
    }
}

// The chunk tails as the scalar scan in quarters built them, the reference
// for the packed build.
template <bool High, bool Magnitude>
std::vector<double> scalar_tails(const std::vector<double>& ring)
{
    using ext = sliding_extremum<High, Magnitude>;
    const auto of = [](double x) {
        return Magnitude ? std::abs(x) : x;
    };
    const std::size_t n = ring.size();
    std::vector<double> t(n + 1);
    t[n] = ext::identity;
    const std::size_t q = n / 4;
    if (q < 16) {
        double e = of(ring[n - 1]);
        t[n - 1] = e;
        for (std::size_t k = n - 1; k-- > 0;) {
            e = ext::newer(of(ring[k]), e);
            t[k] = e;
        }
        return t;
    }
    t[n - 1] = of(ring[n - 1]);
    for (std::size_t k = n - 1; k-- > 4 * q;)
        t[k] = ext::newer(of(ring[k]), t[k + 1]);
    double c0 = of(ring[q - 1]);
    double c1 = of(ring[2 * q - 1]);
    double c2 = of(ring[3 * q - 1]);
    double c3 = n > 4 * q ? ext::newer(of(ring[4 * q - 1]), t[4 * q]) : of(ring[4 * q - 1]);
    t[q - 1] = c0;
    t[2 * q - 1] = c1;
    t[3 * q - 1] = c2;
    t[4 * q - 1] = c3;
    for (std::size_t i = 2; i <= q; ++i) {
        const std::size_t k = q - i;
        c0 = ext::newer(of(ring[k]), c0);
        c1 = ext::newer(of(ring[q + k]), c1);
        c2 = ext::newer(of(ring[2 * q + k]), c2);
        c3 = ext::newer(of(ring[3 * q + k]), c3);
        t[k] = c0;
        t[q + k] = c1;
        t[2 * q + k] = c2;
        t[3 * q + k] = c3;
    }
    for (std::size_t j = 3; j-- > 0;) {
        const double carry = t[(j + 1) * q];
        for (std::size_t k = j * q; k < (j + 1) * q; ++k)
            t[k] = ext::newer(t[k], carry);
    }
    return t;
}

// The tails of a completed chunk against the scalar build, bit for bit; the
// first differing slot, or an empty string.
template <bool High, bool Magnitude>
QString compare_tails(const std::vector<double>& ring)
{
    sliding_extremum<High, Magnitude> e;
    e.chunk_complete(ring.size(), ring.data());
    const std::vector<double> want = scalar_tails<High, Magnitude>(ring);
    for (std::size_t k = 0; k < want.size(); ++k)
        if (!same_bits(e.tails()[k], want[k]))
            return QString("High %1 Magnitude %2 slot %3: got %4, want %5")
                .arg(High)
                .arg(Magnitude)
                .arg(k)
                .arg(std::bit_cast<quint64>(e.tails()[k]), 16, 16, QChar('0'))
                .arg(std::bit_cast<quint64>(want[k]), 16, 16, QChar('0'));
    return {};
}

} // namespace

class tst_moving_block_loops : public QObject
{
    Q_OBJECT

private slots:
    void block_loop_matches_per_sample_data();
    void block_loop_matches_per_sample();
    void window_reset_from_a_signal_mid_block();
    void sliding_extremum_matches_monotonic_queue_data();
    void sliding_extremum_matches_monotonic_queue();
    void chunk_tails_match_scalar_scan_data();
    void chunk_tails_match_scalar_scan();
    void packed_outputs_match_scalar_forms_data();
    void packed_outputs_match_scalar_forms();
};

void tst_moving_block_loops::block_loop_matches_per_sample_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("nan");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("decibels");
    QTest::addColumn<bool>("rebuild"); // the rebuilds() signal instead
    // block 0: the whole signal at once; -1: random lengths. 999 and 1001
    // end the first block just before and just after the ring fills.
    for (const auto& entry : kinds())
        for (bool nan : {false, true})
            for (int block : {1, 7, 999, 1001, 5120, 0, -1})
                QTest::newRow(qPrintable(
                    QString("%1 blocks of %2%3").arg(entry.first).arg(block).arg(nan ? " NaN" : "")))
                    << entry.first << block << nan << 1000 << false << false;
    for (const char* kind : {"rms", "crest"})
        for (bool nan : {false, true})
            for (int block : {7, 1001, -1})
                QTest::newRow(
                    qPrintable(QString("%1 dB blocks of %2%3").arg(kind).arg(block).arg(nan ? " NaN" : "")))
                    << QString(kind) << block << nan << 1000 << true << false;
    // Windows too short for the full-window loops' general steps.
    for (const char* kind : {"rms", "crest", "var", "msd", "kurt"})
        for (bool nan : {false, true})
            for (int window : {1, 2, 3, 4, 5})
                QTest::newRow(qPrintable(
                    QString("%1 window %2 random blocks%3").arg(kind).arg(window).arg(nan ? " NaN" : "")))
                    << QString(kind) << -1 << nan << window << false << false;
    for (const char* kind : {"var", "msd", "kurt"})
        for (int block : {7, 1001, 0, -1})
            QTest::newRow(qPrintable(QString("%1 rebuilt blocks of %2").arg(kind).arg(block)))
                << QString(kind) << block << false << 1000 << false << true;
}

void tst_moving_block_loops::block_loop_matches_per_sample()
{
    QFETCH(QString, kind);
    QFETCH(int, block);
    QFETCH(bool, nan);
    QFETCH(int, window);
    QFETCH(bool, decibels);
    QFETCH(bool, rebuild);

    std::vector<double> s = rebuild ? rebuilds() : signal();
    if (nan) // single ones, closer than a window and farther apart, and a run
        for (std::size_t i : {150u, 900u, 1400u, 1450u, 2990u, 3000u, 3001u, 3002u, 5200u, 7500u})
            s[i] = std::nan("");
    const auto prepare = [&](moving::data& stat) {
        stat.set_time(window / rate);
        QCOMPARE(stat.values_size(), window);
        if (auto* h = qobject_cast<moving::thresh*>(&stat))
            h->set_level(0.25);
        if (decibels)
            QVERIFY(stat.set_parameter("view", 1));
    };
    std::unique_ptr<moving::data> reference = kinds().at(kind)(false);
    std::unique_ptr<moving::data> fast = kinds().at(kind)(true);
    prepare(*reference);
    prepare(*fast);
    const trace want = feed(*reference, s, s.size());
    const trace got = feed(*fast, s, block == 0 ? s.size() : block < 0 ? 0 : std::size_t(block));

    QCOMPARE(got.out.size(), want.out.size());
    for (std::size_t i = 0; i < got.out.size(); ++i)
        QVERIFY2(same_bits(got.out[i], want.out[i]), qPrintable(QString("sample %1: got %2, want %3")
                                                                    .arg(i)
                                                                    .arg(got.out[i], 0, 'g', 17)
                                                                    .arg(want.out[i], 0, 'g', 17)));
    QCOMPARE(got.extrema, want.extrema);
    QCOMPARE(got.triggers, want.triggers);
    QCOMPARE(fast->real_count(), reference->real_count());
    for (int i = 0; i < int(fast->real_count()); ++i)
        QVERIFY(same_bits(fast->value_at(i), reference->value_at(i)));
}

void tst_moving_block_loops::window_reset_from_a_signal_mid_block()
{
    // A receiver of new_extremum that changes the window while a block is
    // processed: the rest of the block fills the new window from empty, in
    // the block loop as in the per-sample operations.
    const std::vector<double> s = signal();
    std::vector<std::vector<double>> outputs;
    for (bool fast : {false, true}) {
        std::unique_ptr<moving::data> stat = kinds().at("peak_to_peak")(fast);
        auto* m = qobject_cast<moving::max*>(stat.get());
        int resets = 0;
        // The first new maximum on the large offset; after a reset every
        // first sample is one, so the three resets come in a row.
        QObject::connect(m, &moving::max::new_extremum, m, [&](double v) {
            if (v >= 1e8 && resets < 3) {
                ++resets;
                stat->set_time(0.01 * resets);
            }
        });
        const trace t = feed(*stat, s, 777);
        QCOMPARE(resets, 3);
        // The ring holds what the last window saw, oldest first.
        QCOMPARE(stat->values_size(), 30);
        QCOMPARE(int(stat->real_count()), 30);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(stat->value_at(i), s[s.size() - 30 + std::size_t(i)]);
        outputs.push_back(t.out);
    }
    QCOMPARE(outputs[1], outputs[0]);
}

void tst_moving_block_loops::sliding_extremum_matches_monotonic_queue_data()
{
    QTest::addColumn<int>("window");
    for (int n : {1, 2, 3, 64, 1000})
        QTest::newRow(qPrintable(QString("window %1").arg(n))) << n;
}

void tst_moving_block_loops::sliding_extremum_matches_monotonic_queue()
{
    QFETCH(int, window);
    const std::vector<double> s = extreme_edges();
    compare_with_queue<true, false>(s, std::size_t(window));
    compare_with_queue<false, false>(s, std::size_t(window));
    compare_with_queue<true, true>(s, std::size_t(window));
    compare_with_queue<false, true>(s, std::size_t(window));
}

void tst_moving_block_loops::chunk_tails_match_scalar_scan_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("kind");
    // Rings shorter than a block of eight, around whole blocks and the
    // smallest quartered ring (64), and a second at 51.2 kHz. Kinds: signed zeros and few distinct values
    // (ties everywhere), wide random values with infinities, a run of one value, signed zeros older than a
    // run of -1 (or 1), so that the newest of two tied zeros is the extreme of the tails ending at the run.
    for (int n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 64, 65, 66, 67, 68, 69, 131, 51200, 51203})
        for (int kind : {0, 1, 2, 3})
            QTest::newRow(qPrintable(QString("window %1 kind %2").arg(n).arg(kind))) << n << kind;
}

void tst_moving_block_loops::chunk_tails_match_scalar_scan()
{
    // The ring holds numbers only when a chunk completes (a window with a NaN
    // runs on the queue), so the rings here carry none.
    QFETCH(int, window);
    QFETCH(int, kind);
    QRandomGenerator g(quint32(window * 3 + kind));
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> ring(static_cast<std::size_t>(window));
    for (int round = 0; round < (kind == 3 ? 32 : 8); ++round) {
        const std::size_t zeros = g.bounded(quint32(window));
        for (std::size_t k = 0; k < ring.size(); ++k) {
            double& x = ring[k];
            const int r = int(g.bounded(100));
            if (kind == 0)
                x = r < 40 ? (r % 2 ? 0.0 : -0.0) : double(int(g.bounded(5)) - 2);
            else if (kind == 1)
                x = r < 4    ? (r % 2 ? inf : -inf)
                    : r < 10 ? (r % 2 ? 0.0 : -0.0)
                             : g.generateDouble() * 2e3 - 1e3;
            else if (kind == 2)
                x = r < 3 ? g.generateDouble() - 0.5 : (r % 2 ? 0.25 : -0.25);
            else
                x = k >= zeros ? (round % 2 ? 1.0 : -1.0) : r % 2 ? 0.0 : -0.0;
        }
        for (const QString& fault : {compare_tails<true, false>(ring), compare_tails<false, false>(ring),
                                     compare_tails<true, true>(ring), compare_tails<false, true>(ring)})
            QVERIFY2(fault.isEmpty(), qPrintable(QString("round %1: %2").arg(round).arg(fault)));
    }
}

void tst_moving_block_loops::packed_outputs_match_scalar_forms_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<bool>("avx");
    for (bool avx : {false, true})
        for (int span : {1, 2, 3, 5, 8, 1001, 4099})
            QTest::newRow(qPrintable(QString("%1 samples%2").arg(span).arg(avx ? " AVX" : "")))
                << span << avx;
}

void tst_moving_block_loops::packed_outputs_match_scalar_forms()
{
    // The full-window kernels of rms, crest and kurt, SSE2 and AVX, against
    // the per-sample formulas over the same ring: zero windows (a root of 0),
    // signed zeros, tiny and huge values, a sum gone slightly negative.
    QFETCH(int, span);
    QFETCH(bool, avx);
#if defined(KVR_MOVING_AVX)
    if (avx && !moving::detail::have_avx())
        QSKIP("no AVX here");
#else
    if (avx)
        QSKIP("no AVX build");
#endif
    const std::size_t n = std::size_t(span);
    QRandomGenerator g(31);
    const auto sample = [&g](std::size_t i) {
        const int r = int(g.bounded(100));
        if (i % 97 < 9)
            return i % 2 ? 0.0 : -0.0;
        if (r < 5)
            return (r % 2 ? 1 : -1) * std::pow(10.0, g.bounded(-200, 200));
        return g.generateDouble() * 4 - 2;
    };
    std::vector<double> ring(n);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        ring[i] = sample(i);
        x[i] = sample(i + 3);
    }
    const double count = 1000;
    const auto check = [](const std::vector<double>& got, const std::vector<double>& want) {
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!same_bits(got[i], want[i]))
                return QString("sample %1: got %2, want %3")
                    .arg(i)
                    .arg(got[i], 0, 'g', 17)
                    .arg(want[i], 0, 'g', 17);
        return QString();
    };

    for (double start : {0.0, 1e-300, -1e-18, 12.5}) {
        // Sums of squares and their roots.
        std::vector<double> want_ring = ring;
        std::vector<double> want = x;
        double want_sum = start;
        for (std::size_t k = 0; k < n; ++k) {
            const double leaving = want_ring[k];
            want_ring[k] = want[k];
            want_sum -= leaving * leaving;
            want_sum += want[k] * want[k];
            want[k] = std::sqrt(want_sum / count);
        }
        std::vector<double> got_ring = ring;
        std::vector<double> got = x;
        double got_sum = 0;
#if defined(KVR_MOVING_AVX)
        if (avx)
            got_sum = moving::detail::sum_squares_roots_avx(got.data(), got_ring.data(), n, start, count);
        else
#endif
            got_sum = moving::detail::sum_squares_roots(got.data(), got_ring.data(), n, start, count);
        QVERIFY(same_bits(got_sum, want_sum));
        QCOMPARE(got_ring, want_ring);
        QString fault = check(got, want);
        QVERIFY2(fault.isEmpty(), qPrintable("rms " + fault));

        // Crest factors on a chunk with the previous chunk's tails.
        using peaks = sliding_extremum<true, true>;
        std::vector<double> tails(n);
        for (std::size_t k = 0; k < n; ++k)
            tails[k] = k % 5 == 0 ? peaks::identity : std::abs(sample(k));
        for (bool decibels : {false, true}) {
            if (avx && decibels)
                continue; // the AVX kernel runs the linear view only
            moving::detail::crest_chain want_chain{start, peaks::identity, 0};
            want_ring = ring;
            want = x;
            for (std::size_t k = 0; k < n; ++k) {
                const double leaving = want_ring[k];
                want_chain.sum -= leaving * leaving;
                want_ring[k] = want[k];
                want_chain.sum += want[k] * want[k];
                want_chain.head = peaks::newer(want_chain.head, std::abs(want[k]));
                want_chain.peak = peaks::newer(tails[k], want_chain.head);
                const double r = std::sqrt(want_chain.sum / count);
                want[k] = r == 0     ? 0.0
                          : decibels ? 20.0 * std::log10(want_chain.peak / r)
                                     : want_chain.peak / r;
            }
            moving::detail::crest_chain got_chain{start, peaks::identity, 0};
            got_ring = ring;
            got = x;
#if defined(KVR_MOVING_AVX)
            if (avx)
                moving::detail::crest_span_avx(got.data(), got_ring.data(), tails.data(), n, got_chain,
                                               count);
            else
#endif
                moving::detail::crest_span(got.data(), got_ring.data(), tails.data(), n, got_chain, count,
                                           decibels);
            QVERIFY(same_bits(got_chain.sum, want_chain.sum));
            QVERIFY(same_bits(got_chain.head, want_chain.head));
            QVERIFY(same_bits(got_chain.peak, want_chain.peak));
            QCOMPARE(got_ring, want_ring);
            fault = check(got, want);
            QVERIFY2(fault.isEmpty(), qPrintable(QString("crest%1 ").arg(decibels ? " dB" : "") + fault));
        }
    }

    // G2 from M4 and M2, M2 <= 0 giving 0.
    std::vector<double> m2(n);
    std::vector<double> m4(n);
    for (std::size_t k = 0; k < n; ++k) {
        m2[k] = k % 7 == 0 ? (k % 2 ? 0.0 : -1e-12) : std::abs(sample(k));
        m4[k] = std::abs(sample(k + 1));
    }
    std::vector<double> want(n);
    for (std::size_t k = 0; k < n; ++k)
        want[k] = m2[k] <= 0 ? 0.0
                             : ((count + 1) * count * m4[k] / (m2[k] * m2[k]) - 3 * (count - 1)) *
                                   (count - 1) / ((count - 2) * (count - 3));
    std::vector<double> got = m4;
#if defined(KVR_MOVING_AVX)
    if (avx)
        moving::detail::excess_n_avx(got.data(), m2.data(), n, count);
    else
#endif
        moving::detail::excess_n(got.data(), m2.data(), n, count);
    const QString fault = check(got, want);
    QVERIFY2(fault.isEmpty(), qPrintable("kurt " + fault));
}

QTEST_GUILESS_MAIN(tst_moving_block_loops)
#include "tst_moving_block_loops.moc"
