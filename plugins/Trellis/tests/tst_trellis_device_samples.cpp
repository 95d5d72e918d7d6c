// The sample path of a run on its own: the revision fence of the topology
// handshake, batches cut against the current layout, layouts that the buffer
// does not take, and the discontinuity reset.
#include "trellis_sample_path.h"

#include <kvr_hw/buffer.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <numeric>
#include <vector>

namespace {

TrellisSampleBatch batchOf(int count, double first = 0)
{
    auto b = std::make_shared<std::vector<double>>(size_t(count));
    std::iota(b->begin(), b->end(), first);
    return b;
}

// A path relaying into a base buffer whose blocks are recorded.
struct rig
{
    kvr::hw::buffer relay{true, nullptr};
    bool stop = false;
    Trellis_sample_path path{&relay, 10.0, [this] {
                                 return stop;
                             }};
    std::vector<std::vector<double>> blocks;
    QSignalSpy topologyAcks{&path, &Trellis_sample_path::topologyAcknowledged};
    QSignalSpy sampleAcks{&path, &Trellis_sample_path::samplesAcknowledged};
    QSignalSpy gaps{&path, &Trellis_sample_path::dataDiscontinuity};

    rig()
    {
        QObject::connect(&relay, &kvr::hw::buffer::pop, &relay,
                         [this](double* d, int n) { blocks.emplace_back(d, d + n); });
    }
    // Revision r announced and made ready: 3 channels, blocks of 2 frames.
    void ready(quint64 r, double rate = 10.0, int channels = 3)
    {
        path.topologyChanged(r);
        path.topologyReady(r, rate, channels, 2.0 / rate);
    }
};

} // namespace

class tst_trellis_device_samples : public QObject
{
    Q_OBJECT

private slots:
    void handshakeFencesTheLayout()
    {
        rig r;
        r.path.samples(batchOf(6));
        QCOMPARE(r.sampleAcks.count(), 1);
        QVERIFY(r.blocks.empty());

        r.path.topologyChanged(4);
        // A newer topology came meanwhile: the older ready is stale.
        r.path.topologyChanged(5);
        r.path.topologyReady(4, 10.0, 3, 0.2);
        QCOMPARE(r.topologyAcks.count(), 0);
        r.path.samples(batchOf(6));
        QVERIFY(r.blocks.empty());

        r.path.topologyReady(5, 10.0, 3, 0.2);
        QCOMPARE(r.topologyAcks.count(), 1);
        QCOMPARE(r.topologyAcks.first().first().toULongLong(), quint64(5));
        QCOMPARE(r.path.channels(), 3);
        QCOMPARE(r.path.ringBuffer()->size(), size_t(300));
        r.path.samples(batchOf(6));
        QCOMPARE(r.blocks.size(), size_t(1));
        QCOMPARE(r.blocks.front(), (std::vector<double>{0, 1, 2, 3, 4, 5}));

        // A new revision drops the layout before the owner thread rebuilds.
        r.path.topologyChanged(6);
        r.path.samples(batchOf(6));
        QCOMPARE(r.blocks.size(), size_t(1));
        QCOMPARE(r.sampleAcks.count(), 4);
    }

    void partialFramesDroppedButAcknowledged()
    {
        rig r;
        r.ready(1);
        r.path.samples(batchOf(10));
        QVERIFY(r.blocks.empty());
        QCOMPARE(r.sampleAcks.count(), 1);
        r.path.samples(batchOf(12, 100));
        QCOMPARE(r.sampleAcks.count(), 2);
        QCOMPARE(r.blocks.size(), size_t(2));
        QCOMPARE(r.blocks.at(0), (std::vector<double>{100, 101, 102, 103, 104, 105}));
        QCOMPARE(r.blocks.at(1), (std::vector<double>{106, 107, 108, 109, 110, 111}));
        // An empty pointer is acknowledged too.
        r.path.samples(nullptr);
        QCOMPARE(r.sampleAcks.count(), 3);
    }

    // The buffer refuses a layout that gives no storage or more values than
    // it holds and keeps its old ring: the revision stays unacknowledged and
    // batches stay dropped instead of being cut with the wrong channel count.
    void layoutNotTaken_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("rate 0") << 0.0 << 3;
        QTest::newRow("no channel") << 10.0 << 0;
        QTest::newRow("above INT_MAX values") << 400000.0 << 544;
        QTest::newRow("not a number") << qQNaN() << 3;
    }
    void layoutNotTaken()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        rig r;
        r.ready(1, 10.0, 2);
        QCOMPARE(r.topologyAcks.count(), 1);
        r.path.topologyChanged(2);
        r.path.topologyReady(2, rate, channels, 0.1);
        QCOMPARE(r.topologyAcks.count(), 1);
        QCOMPARE(r.path.channels(), 0);
        r.path.samples(batchOf(4 * 544));
        QVERIFY(r.blocks.empty());
        QCOMPARE(r.sampleAcks.count(), 1);
    }

    void discontinuityEmptiesTheBuffer()
    {
        rig r;
        r.ready(1);
        r.path.samples(batchOf(3));
        QVERIFY(r.blocks.empty());
        r.path.discontinuity();
        QCOMPARE(r.gaps.count(), 1);
        // The frame buffered before the gap is gone: the next block starts anew.
        r.path.samples(batchOf(6, 10));
        QCOMPARE(r.blocks.size(), size_t(1));
        QCOMPARE(r.blocks.front().front(), 10.0);
    }

    void nothingOnceAskedToStop()
    {
        rig r;
        r.ready(1);
        r.stop = true;
        r.path.samples(batchOf(6));
        QVERIFY(r.blocks.empty());
        QCOMPARE(r.sampleAcks.count(), 1);
        r.path.discontinuity();
        QCOMPARE(r.gaps.count(), 0);
        r.path.topologyChanged(2);
        r.path.topologyReady(2, 10.0, 3, 0.2);
        QCOMPARE(r.topologyAcks.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_trellis_device_samples)
#include "tst_trellis_device_samples.moc"
