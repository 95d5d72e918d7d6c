/*
 * Merges channels of live sources or of recordings and checks that a frame leaves only when every
 * source has delivered its part, with channels in the order they were listed. Live sources are fed
 * by hand, while recordings are small WAV files whose values encode channel and frame, so a swap
 * or a gap is visible in the numbers. A collector attached before the start copies each block in
 * the thread that delivers it. The test thread reads that copy once the merger's wait() has
 * returned.
 */
#include "kvr_hw/merger_files.h"
#include "kvr_hw/merger_inputs.h"
#include "kvr_hw/player.h"

#include "recording_files.h"
#include "recording_fixture.h"
#include "wav_bytes.h"

#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using kvr::hw::merger::files;
using kvr::hw::merger::inputs;

namespace {

// Everything a merger publishes, channel by channel, copied in the thread
// that delivers its blocks.
class merged_output
{
public:
    explicit merged_output(kvr::hw::adc& merger) : m_device(merger.kvr_device())
    {
        // A direct connection is essential: a queued one would read the channels later, when the
        // next block may already have replaced their contents.
        QObject::connect(
            m_device, &kvr::device::recieved_data, &m_context,
            [this] {
                const QMutexLocker lock(&m_mutex);
                m_channels.resize(m_device->count_ai());
                for (size_t c = 0; c < m_channels.size(); ++c) {
                    const kvr::analog_data* ch = m_device->ai(c);
                    m_channels[c].insert(m_channels[c].end(), ch->begin(), ch->end());
                }
                // The count is stored after every channel has been extended, so a frame counted
                // here is present in all of them.
                m_frames.store(m_channels.empty() ? 0 : m_channels.front().size());
            },
            Qt::DirectConnection);
    }

    // Returns a copy, as the original may still grow in another thread. A channel that never
    // appeared reads as empty and makes the comparison fail instead of reading out of range.
    std::vector<double> channel(size_t c)
    {
        const QMutexLocker lock(&m_mutex);
        return c < m_channels.size() ? m_channels[c] : std::vector<double>{};
    }
    // Reads the atomic without the mutex, so feeder threads can poll it in a tight loop without
    // holding up the delivery of blocks.
    size_t frames() const { return m_frames.load(); }

private:
    kvr::device* m_device;
    QObject m_context;
    QMutex m_mutex;
    std::vector<std::vector<double>> m_channels;
    std::atomic<size_t> m_frames{0};
};

// Lets a braced list stand inside QCOMPARE, where bare commas would split the macro's arguments.
std::vector<double> values(std::initializer_list<double> v)
{
    return v;
}

// A 32-bit float WAV file; channel c of frame f holds 1000 * (c + 1) + f.
QString write_wav(const QString& path, quint16 channels, quint32 rate, quint32 frames,
                  const QStringList& names = {})
{
    // Samples are interleaved frame by frame. Frame 5 of a two-channel file holds 1005 and 2005,
    // and a float represents every value used here exactly, the largest being 61999.
    QByteArray data;
    for (quint32 f = 0; f < frames; ++f)
        for (quint16 c = 0; c < channels; ++c)
            data += wav_bytes::le<float>(float(1000 * (c + 1) + f));
    wav_bytes::write_file(path, wav_bytes::riff({wav_bytes::fmt(3, channels, rate, quint16(channels * 4), 32),
                                                 wav_bytes::chunk("data", data)}));
    // Without names no sidecar is written, so a test can also cover a bare WAV file.
    if (!names.isEmpty()) {
        QJsonArray list;
        for (const QString& n : names)
            list.append(QJsonObject{{"name", n}, {"node", "kvr::hw::analog_input"}});
        recording_files::write_json(path + ".info", QJsonObject{{"hw", QJsonObject{{"channels", list}}}});
    }
    return path;
}

std::vector<double> ramp(double base, size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = base + double(i);
    return v;
}

} // namespace

class tst_merger : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, but the directory is shared by all of them, so every test needs file
    // names of its own.
    void init() { QVERIFY(m_dir.isValid()); }

    void frames_wait_for_every_source()
    {
        fixture::source a(1000, 1, "A");
        fixture::source b(1000, 1, "B");
        a.inputs[0]->set_color(0x112233);
        // The ring holds 4 frames and the merge ends by itself after 3. Names and colours of the
        // merged channels come from the sources.
        inputs merger({a.inputs[0], b.inputs[0]}, 4, 3);
        QCOMPARE(merger.buffer_size(), quint64(4));
        QCOMPARE(merger.kvr_device()->count_ai(), size_t(2));
        QCOMPARE(merger.kvr_device()->ai(0)->name(), QString("ch0"));
        QCOMPARE(merger.kvr_device()->ai(0)->color(), 0x112233);
        QCOMPARE(merger.rate(), 1000.0);
        QCOMPARE(merger.data_block(), 10.0);
        QCOMPARE(merger.type(), QString("merger"));
        merged_output out(merger);
        QVERIFY(merger.start("m", 1000));
        QCOMPARE(merger.id(), QString("m"));

        // The index is the source's running frame number, not the position within one feed. The
        // helper therefore suits only the first feed of a source, and B's later frame uses a
        // constant instead.
        const auto from = [](std::vector<double> v) {
            return [v](quint64 f, int) {
                return v[size_t(f)];
            };
        };
        a.feed(3, from({1, 2, 3}));
        b.feed(2, from({10, 20}));
        // The two complete frames leave; the third waits for B.
        QTRY_COMPARE_WITH_TIMEOUT(merger.size_to_send(), quint64(0), 10000);
        // Two of the three frames are out and A's third is still held back, so the merge must not
        // have ended.
        QVERIFY(merger.isRunning());
        b.feed(1, [](quint64, int) { return 30.0; });
        QVERIFY(merger.wait(10000));
        QCOMPARE(out.channel(0), values({1, 2, 3}));
        QCOMPARE(out.channel(1), values({10, 20, 30}));
    }

    void source_a_whole_ring_ahead_loses_its_values()
    {
        fixture::source a(1000, 1, "A");
        fixture::source b(1000, 1, "B");
        // Four frames fill the ring completely, bringing the write position back to the read
        // position, which looks the same as no data at all.
        inputs merger({a.inputs[0], b.inputs[0]}, 4, 1);
        merged_output out(merger);
        QVERIFY(merger.start("m", 1000));
        // Has to be registered before the feed that causes the message. The test also fails if the
        // message never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^merger lost buffer for input 0 0$"));
        a.feed(4, [](quint64 f, int) { return double(f); });
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^merger lost buffer for input 1 1$"));
        b.feed(4, [](quint64 f, int) { return 10.0 * double(f); });
        // A full ring of a source reads as empty: the first frame sent is the fifth.
        QCOMPARE(merger.size_to_send(), quint64(0));
        // One more frame from each source completes the only frame this merge was asked for, so it
        // ends with 4 and 40.
        a.feed(1, [](quint64, int) { return 4.0; });
        b.feed(1, [](quint64, int) { return 40.0; });
        QVERIFY(merger.wait(10000));
        QCOMPARE(out.channel(0), values({4}));
        QCOMPARE(out.channel(1), values({40}));
    }

    void long_merges_publish_whole_blocks()
    {
        // 25 s at 1000 Hz: two blocks of 10 s, then the last 5 s.
        fixture::source a(1000, 1, "A");
        fixture::source b(1000, 1, "B");
        // The ring of 30000 frames is larger than the 25000 merged, so each source can deliver
        // everything in one call without losing any.
        inputs merger({a.inputs[0], b.inputs[0]}, 30000, 25000);
        merged_output out(merger);
        QSignalSpy blocks(merger.kvr_device(), &kvr::device::recieved_data);
        QVERIFY(merger.start("m", 1000));
        a.feed(25000, [](quint64 f, int) { return double(f); });
        // Opposite signs tell the two channels apart in the result.
        b.feed(25000, [](quint64 f, int) { return -double(f); });
        QVERIFY(merger.wait(30000));
        QCOMPARE(blocks.count(), 3);
        QCOMPARE(out.channel(0), ramp(0, 25000));
        QCOMPARE(out.channel(1).back(), -24999.0);
        QCOMPARE(out.channel(1).size(), size_t(25000));
    }

    void sources_in_their_own_threads()
    {
        // Each source delivers blocks of varying length from a thread of its
        // own, staying within half a ring of what the merger published.
        fixture::source a(10, 1, "A");
        fixture::source b(10, 1, "B");
        constexpr quint64 total = 3000;
        // The ring has 400 frames. A feeder goes on while it is at most 200 ahead and then adds at
        // most 23, so it never gets more than 223 ahead and cannot fill the ring.
        inputs merger({a.inputs[0], b.inputs[0]}, 400, total);
        merged_output out(merger);
        QVERIFY(merger.start("m", 10));
        const auto feeder = [&](fixture::source& s, double sign, quint64 seed) {
            quint64 block = seed;
            while (s.frame < total) {
                while (s.frame - out.frames() > 200)
                    std::this_thread::yield();
                // Lengths run from 1 to 23 and the last one is cut to fit the total. Seed 1 starts
                // with 2, 11 and 5 frames, seed 5 with 6 and 16, so the sources drift against each
                // other.
                const quint64 n = std::min<quint64>(total - s.frame, block % 23 + 1);
                s.feed(n, [sign](quint64 f, int) { return sign * double(f); });
                block = block * 7 + 3;
            }
        };
        // std::thread copies its arguments; std::ref makes the feeder work on the test's own
        // source.
        std::thread ta(feeder, std::ref(a), 1.0, 1);
        std::thread tb(feeder, std::ref(b), -1.0, 5);
        ta.join();
        tb.join();
        QVERIFY(merger.wait(30000));
        QCOMPARE(out.channel(0), ramp(0, total));
        std::vector<double> neg = ramp(0, total);
        for (double& v : neg)
            v = -v;
        QCOMPARE(out.channel(1), neg);
    }

    void nothing_to_merge()
    {
        // The spelled-out empty vector names the argument type, which bare braces would leave
        // open.
        inputs merger(std::vector<kvr::analog_data*>{}, 4, 3);
        QTest::ignoreMessage(QtDebugMsg, "inputs::inputs init error: _inputs is empty");
        merger.init(1000, 4);
        QCOMPARE(merger.kvr_device()->count_ai(), size_t(0));
        QVERIFY(!merger.start("m", 1000));
        QVERIFY(!merger.isRunning());
    }

    void recordings_share_their_players()
    {
        const QString two = write_wav(m_dir.filePath("two.wav"), 2, 1000, 100, {"A1", "A2"});
        const QString one = write_wav(m_dir.filePath("one.wav"), 1, 1000, 100);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^merger::files error init: invalid idx 7 for file"));
        // Each entry is a file and a channel index. The invalid index 7 is skipped with a message,
        // and the remaining three channels close up in list order: A1, the single channel, A2. The
        // file listed several times gets one player.
        files merger({{two, 0}, {two, 7}, {one, 0}, {two, 1}}, 100);
        QCOMPARE(merger.players().size(), size_t(2));
        QCOMPARE(merger.kvr_device()->count_ai(), size_t(3));
        QCOMPARE(merger.kvr_device()->ai(0)->name(), QString("A1"));
        QCOMPARE(merger.kvr_device()->ai(2)->name(), QString("A2"));
        QCOMPARE(merger.buffer_size(), quint64(50000));
        QCOMPARE(merger.frames_to_send(), quint64(100));
        // A recording that does not exist gives no player and no channel.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^merger::files error init: invalid idx 0 for file"));
        QTest::ignoreMessage(QtDebugMsg, "inputs::inputs init error: _inputs is empty");
        files none({{m_dir.filePath("absent.wav"), 0}}, 100);
        QVERIFY(none.players().empty());
        // With no player the start does nothing, and the getters answer with empty values.
        none.start();
        QVERIFY(!none.isRunning());
        QCOMPARE(none.custom_ranges(), QJsonArray());
        QCOMPARE(none.play_samples(), qulonglong(0));
    }

    void recordings_play_in_step()
    {
        // One recording gives two channels and the other one, so players and
        // sources are not paired by position.
        const QString two = write_wav(m_dir.filePath("a.wav"), 2, 1000, 60000);
        const QString one = write_wav(m_dir.filePath("b.wav"), 1, 1000, 60000);
        files merger({{two, 1}, {two, 0}, {one, 0}}, 60000);
        merged_output out(merger);
        merger.start();
        QVERIFY(merger.isRunning());
        QVERIFY(merger.wait(60000));
        // The first entry asked for the second channel, so the ramp starts at 2000. The other
        // file's only channel starts at 1000 like the first channel of this one.
        QCOMPARE(out.channel(0), ramp(2000, 60000));
        QCOMPARE(out.channel(1), ramp(1000, 60000));
        QCOMPARE(out.channel(2), ramp(1000, 60000));
        merger.stop();
        // The players end after the merge itself, so the count is polled while events are
        // processed.
        QTRY_COMPARE_WITH_TIMEOUT(merger.finished_players(), 2, 10000);
    }

    void ranges_go_to_every_player()
    {
        const QString a = write_wav(m_dir.filePath("ra.wav"), 1, 1000, 3000);
        const QString b = write_wav(m_dir.filePath("rb.wav"), 1, 1000, 3000);
        files merger({{a, 0}, {b, 0}}, 3000);
        merger.set_custom_ranges(QJsonArray{QJsonObject{{"min", 1.0}, {"max", 1.5}}});
        // From 1.0 s to 1.5 s at 1000 Hz is 500 frames. Setting ranges replaces the 3000 frames
        // given at construction.
        QCOMPARE(merger.frames_to_send(), quint64(500));
        QCOMPARE(merger.play_samples(), qulonglong(500));
        for (kvr::hw::player* p : merger.players())
            QCOMPARE(p->custom_ranges(), (QJsonArray{QJsonObject{{"min", 1.0}, {"max", 1.5}}}));
        QCOMPARE(merger.custom_ranges(), merger.players().front()->custom_ranges());
        merger.set_cyclic(true);
        QVERIFY(merger.players().back()->cyclic());
        merger.set_cyclic(false);
        merger.set_play_all(true);
        QVERIFY(merger.play_all());
        // Playing everything overrides the ranges without dropping them. Both this and the cyclic
        // mode are switched off again, or the run below would not be limited to the range.
        QCOMPARE(merger.play_samples(), qulonglong(3000));
        merger.set_play_all(false);

        merged_output out(merger);
        merger.start();
        QVERIFY(merger.wait(30000));
        // These are first channels, and frame 1000 of a first channel holds 1000 + 1000, so the
        // ramp starts at 2000.
        QCOMPARE(out.channel(0), ramp(2000, 500));
        QCOMPARE(out.channel(1), ramp(2000, 500));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_merger)
#include "tst_merger.moc"
