// The shared pass of a moving offset and mean over one block against the two
// statistics fed one after the other: the same bits in both outputs and in the
// values after each block, over long random blocks, through filling, NaN,
// new maxima, resets and window changes.
#include "kvr_math/moving_avg.h"
#include "kvr_math/moving_offset.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace kvr::math;

namespace {

constexpr double rate = 1000; // a 1 s window holds 1000 samples

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What is done to both pairs before a block.
enum class change
{
    none,
    reset_mean,       // the mean starts over, the offset keeps its full window
    reset_both,       // both start over
    window_both,      // both get a 0.37 s window
    window_mean_only, // windows of different lengths: the shared pass refuses
};

struct pair_of
{
    moving::offset offset{rate};
    moving::avg mean{rate};

    void apply(change e)
    {
        switch (e) {
        case change::none:
            break;
        case change::reset_mean:
            mean.reset();
            break;
        case change::reset_both:
            offset.reset();
            mean.reset();
            break;
        case change::window_both:
            offset.set_time(0.37);
            mean.set_time(0.37);
            break;
        case change::window_mean_only:
            mean.set_time(0.5);
            break;
        }
    }
};

} // namespace

class tst_moving_shared_pass : public QObject
{
    Q_OBJECT

private slots:
    void shared_pass_matches_separate_feeding_data();
    void shared_pass_matches_separate_feeding();
    void refused_while_the_offset_is_watched();
};

void tst_moving_shared_pass::shared_pass_matches_separate_feeding_data()
{
    QTest::addColumn<int>("signal");    // 0 noise, 1 noise with NaN and infinities, 2 rising
    QTest::addColumn<int>("max_block"); // blocks of 1 .. max_block samples
    QTest::addColumn<int>("events");    // 0 none, 1 resets, 2 window changes
    QTest::newRow("noise, blocks up to 5120") << 0 << 5120 << 0;
    QTest::newRow("noise, blocks up to 7") << 0 << 7 << 0;
    QTest::newRow("NaN and infinities") << 1 << 3000 << 0;
    QTest::newRow("rising: new maxima") << 2 << 3000 << 0;
    QTest::newRow("resets") << 1 << 3000 << 1;
    QTest::newRow("window changes") << 0 << 3000 << 2;
}

void tst_moving_shared_pass::shared_pass_matches_separate_feeding()
{
    QFETCH(int, signal);
    QFETCH(int, max_block);
    QFETCH(int, events);
    QRandomGenerator g(quint32(1000 + signal * 10 + events));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();

    pair_of separate;
    pair_of shared;
    std::vector<double> block;
    bool lengths_differ = false;
    int shared_blocks = 0;
    std::size_t total = 0;
    for (int b = 0; total < 200000; ++b) {
        change e = change::none;
        if (events == 1 && b % 37 == 36)
            e = b % 2 ? change::reset_mean : change::reset_both;
        if (events == 2 && b == 60)
            e = change::window_both;
        if (events == 2 && b == 120) {
            e = change::window_mean_only;
            lengths_differ = true;
        }
        separate.apply(e);
        shared.apply(e);

        block.resize(std::size_t(g.bounded(1, max_block + 1)));
        for (double& x : block) {
            const std::size_t i = total++;
            x = (g.generateDouble() - 0.5) * 2.0 + (signal == 2 ? double(i) * 1e-3 : 0.0);
            if (signal == 1) {
                const int r = int(g.bounded(5000));
                if (r == 0)
                    x = nan;
                else if (r < 3)
                    x = r == 1 ? inf : -inf;
                else if (r < 40)
                    x = r % 2 ? 0.0 : -0.0;
            }
        }
        std::vector<double> source = block;
        separate.offset.set_data(block.begin(), block.end());
        separate.mean.set_data(block.begin(), block.end());
        const bool done =
            moving::offset::feed_with_mean(shared.offset, shared.mean, block.begin(), block.end());
        QCOMPARE(done, !lengths_differ);
        if (done) {
            ++shared_blocks;
        } else {
            shared.offset.set_data(block.begin(), block.end());
            shared.mean.set_data(block.begin(), block.end());
        }
        QVERIFY2(same_bits(block, source), "the source block is left as it was");
        QVERIFY2(same_bits(shared.offset, separate.offset), qPrintable(QString("offset, block %1").arg(b)));
        QVERIFY2(same_bits(shared.mean, separate.mean), qPrintable(QString("mean, block %1").arg(b)));
        QVERIFY(same_bits(shared.offset.get_value(), separate.offset.get_value()));
        QVERIFY(same_bits(shared.mean.get_value(), separate.mean.get_value()));
        QCOMPARE(shared.offset.real_count(), separate.offset.real_count());
        QCOMPARE(shared.mean.real_count(), separate.mean.real_count());
    }
    QVERIFY(shared_blocks > 50);
}

void tst_moving_shared_pass::refused_while_the_offset_is_watched()
{
    // A receiver of the offset's signals could look at the mean between the
    // offset's samples: the pair then goes the separate way.
    pair_of p;
    std::vector<double> block(100, 1.0);
    {
        QObject receiver;
        QObject::connect(&p.offset, &moving::max::new_extremum, &receiver, [] {});
        QVERIFY(!moving::offset::feed_with_mean(p.offset, p.mean, block.begin(), block.end()));
    }
    {
        QObject receiver;
        QObject::connect(&p.offset, &kvr::analog_data::data_changed, &receiver, [] {});
        QVERIFY(!moving::offset::feed_with_mean(p.offset, p.mean, block.begin(), block.end()));
    }
    QCOMPARE(p.offset.real_count(), std::size_t(0));
    QCOMPARE(p.mean.real_count(), std::size_t(0));
    QVERIFY(moving::offset::feed_with_mean(p.offset, p.mean, block.begin(), block.end()));
    QCOMPARE(p.mean.real_count(), std::size_t(100));
    QCOMPARE(p.mean.back(), 1.0);
}

QTEST_GUILESS_MAIN(tst_moving_shared_pass)
#include "tst_moving_shared_pass.moc"
