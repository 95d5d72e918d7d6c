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

#include <QRandomGenerator>
#include <QTest>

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

trace feed(moving::data& stat, const std::vector<double>& samples, std::size_t block_size)
{
    trace t;
    listen(&stat, t);
    std::vector<double> block;
    for (std::size_t i = 0; i < samples.size(); i += block_size) {
        block.assign(samples.begin() + std::ptrdiff_t(i),
                     samples.begin() + std::ptrdiff_t(std::min(samples.size(), i + block_size)));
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
};

void tst_moving_block_loops::block_loop_matches_per_sample_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("nan");
    for (const auto& entry : kinds())
        for (bool nan : {false, true})
            for (int block : {1, 7, 5120, 0}) // 0: the whole signal at once
                QTest::newRow(qPrintable(
                    QString("%1 blocks of %2%3").arg(entry.first).arg(block).arg(nan ? " NaN" : "")))
                    << entry.first << block << nan;
}

void tst_moving_block_loops::block_loop_matches_per_sample()
{
    QFETCH(QString, kind);
    QFETCH(int, block);
    QFETCH(bool, nan);

    std::vector<double> s = signal();
    if (nan) // single ones, closer than a window and farther apart, and a run
        for (std::size_t i : {150u, 900u, 1400u, 1450u, 2990u, 3000u, 3001u, 3002u, 5200u, 7500u})
            s[i] = std::nan("");
    const auto prepare = [&](moving::data& stat) {
        QCOMPARE(stat.values_size(), 1000);
        if (auto* h = qobject_cast<moving::thresh*>(&stat))
            h->set_level(0.25);
    };
    std::unique_ptr<moving::data> reference = kinds().at(kind)(false);
    std::unique_ptr<moving::data> fast = kinds().at(kind)(true);
    prepare(*reference);
    prepare(*fast);
    const trace want = feed(*reference, s, s.size());
    const trace got = feed(*fast, s, block == 0 ? s.size() : std::size_t(block));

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

QTEST_GUILESS_MAIN(tst_moving_block_loops)
#include "tst_moving_block_loops.moc"
