/*
 * Feeds blocks of known samples from a simulated device into a recorder and checks the files,
 * signals, counters and log lines that result. Most tests follow one path: build a source and a
 * recorder, feed some frames before start(), feed more after it, end the recording, then compare
 * the floats on disk with the ramp that was fed. start() only arms the recorder and the next block
 * opens the data file, so a test has to feed something before it can expect one. Each test gets an
 * empty folder and an emptied log, so file names and log lines can be compared exactly.
 */
#include "kvr_hw/recorder.h"

#include "recording_fixture.h"
#include "wav_bytes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using fixture::ramp;
using kvr::hw::recorder;

namespace {

// The base recorder writes bare float frames, which makes the recorded
// frames easy to check.
std::unique_ptr<recorder> raw_recorder(const fixture::source& s, double prehistory)
{
    // The pre-history is given in seconds. The last argument becomes the file suffix, which is why
    // the tests look for names such as rec.raw.
    return std::make_unique<recorder>(s.inputs, prehistory, QStringLiteral("raw"));
}

// Returns the values in file order, so a recording with several channels comes back interleaved,
// as ramp_frames() builds it.
std::vector<double> floats_of(const QString& path)
{
    const QByteArray bytes = wav_bytes::read_file(path);
    std::vector<double> out;
    // The bound leaves out an incomplete value at the end: 10 bytes give two floats and the last 2
    // bytes are ignored.
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        out.push_back(double(wav_bytes::at<float>(bytes, i)));
    return out;
}

// Frames first..last-1 of the ramp, channels interleaved.
std::vector<double> ramp_frames(quint64 first, quint64 last, int channels)
{
    // For example, (10, 12, 2) gives ramp(10,0), ramp(10,1), ramp(11,0), ramp(11,1). An empty
    // range gives an empty vector.
    std::vector<double> out;
    for (quint64 f = first; f < last; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(ramp(f, c));
    return out;
}

std::vector<double> zeros(size_t n)
{
    return std::vector<double>(n, 0.0);
}

// Joins the two lists end to end and does not add element by element: zeros(400) + ramp_frames(0,
// 200, 1) has 600 values. The left operand is taken by value, so the caller's vector is not
// changed.
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that cannot be opened, or that holds no JSON object, gives an empty object. A missing
// sidecar therefore shows up as a failed comparison of its values.
QJsonObject json_of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// Qt Test finds the tests by their slots. It calls init() before each test function and again
// before each data row, and a slot named x_data fills the table that x reads with QFETCH.
class tst_recorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_logs.isValid());
        m_log = std::make_unique<fixture::log_capture>(m_logs.path());
    }

    // Ends the capture while its folder still exists, since m_logs lives as long as the test
    // object.
    void cleanupTestCase() { m_log.reset(); }

    void init()
    {
        // Replacing the pointer deletes the previous test's folder with its files, so names such
        // as rec.raw are free again.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Drops the lines left by the test before, because several tests compare the whole list of
        // log lines.
        m_log->take();
    }

    // 2000 frames pass before start(), and 0.5 s at 1000 Hz keeps the last 500 of them, 1500 to
    // 1999. The three live blocks add 2000 to 2299.
    void prehistory_then_live_frames()
    {
        fixture::source s(1000, 2);
        auto r = raw_recorder(s, 0.5);
        s.run(20, 100); // 2 s
        QSignalSpy started(r.get(), &recorder::started);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(0, "c", m_dir->path(), "rec"));
        QVERIFY(!r->is_writing()); // the file opens with the next block
        s.run(3, 100);
        QVERIFY(r->is_writing());
        QCOMPARE(r->path(), m_dir->filePath("rec.raw"));
        // Counts the history too: 500 + 300 frames, so time() gives 0.8 s and not 0.3 s.
        QCOMPARE(r->samples(), quint64(800));
        QCOMPARE(r->time(), 0.8);
        r->finish_writing(true);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 1);
        // path() names the open file only, so it is empty once the file is finished.
        QVERIFY(r->path().isEmpty());
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), ramp_frames(1500, 2300, 2));
    }

    // The history is 50 frames long. File one takes 10..59 from it and 60..309 live, 300 in all.
    // The blocks run on to frame 339, so file two begins with history 290..339 and adds 340..389.
    // Frames 290..309 appear in both files, which works only if the history is also filled while a
    // file is being written.
    void history_keeps_filling_while_writing()
    {
        fixture::source s(1000, 2);
        auto r = raw_recorder(s, 0.05);
        s.run(2, 30);
        QVERIFY(r->start(0.3, "", m_dir->path(), "one"));
        s.run(4, 70); // 280 frames: the first file ends after 0.3 s
        QVERIFY(!r->is_writing());
        QVERIFY(r->start(0.1, "", m_dir->path(), "two"));
        s.run(2, 70);
        QCOMPARE(floats_of(m_dir->filePath("one.raw")), ramp_frames(10, 310, 2));
        QCOMPARE(floats_of(m_dir->filePath("two.raw")), ramp_frames(290, 390, 2));
    }

    // Only 100 of the 500 history frames have arrived at start(). The gap is filled with zeros at
    // the front, so the live data still begins exactly 0.5 s into the file.
    void prehistory_not_yet_filled_is_zeros()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.5);
        s.feed(100);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s.feed(100);
        r->finish_writing(true);
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), zeros(400) + ramp_frames(0, 200, 1));
    }

    void prehistory_too_long_to_hold_keeps_none_data()
    {
        // 2^27 is 134217728 values, or 67108864 frames of two channels. At 1000 Hz, 67108.865 s
        // asks for 67108865 frames, one too many.
        QTest::addColumn<double>("seconds");
        // 2^27 values is the most the ring holds; 2 channels at 1000 Hz.
        QTest::newRow("one frame beyond the ring") << 67108.865;
        // This asks for 1e303 frames, far beyond what a 64-bit count can hold.
        QTest::newRow("size would overflow") << 1e300;
    }

    void prehistory_too_long_to_hold_keeps_none()
    {
        QFETCH(double, seconds);
        fixture::source s(1000, 2);
        auto r = raw_recorder(s, seconds);
        // The constructor logs one line and the recorder stays usable: what is given up is the
        // pre-history, not the recording.
        QCOMPARE(m_log->take().size(), 1);
        s.feed(100);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s.feed(100);
        r->finish_writing(true);
        // Only the live frames: no pre-history was kept.
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), ramp_frames(100, 200, 2));
    }

    void time_limit_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("frames");
        // Started after 1 s at 1000 Hz with 0.5 s of pre-history.
        QTest::newRow("1 s, half of it history") << 1.0 << 5 << quint64(500) << quint64(1000);
        // The limit is shorter than the 500 frames of history, so the oldest are dropped and
        // 800..999 remain. One block is still needed to open the file, but none of its frames are
        // written.
        QTest::newRow("0.2 s: the newest history only") << 0.2 << 1 << quint64(800) << quint64(200);
        // 500 history frames leave room for 50 more, so the block is cut in the middle and the
        // file ends with frame 1049.
        QTest::newRow("0.55 s") << 0.55 << 1 << quint64(500) << quint64(550);
    }

    // The time limit covers history and live frames together. Each row gives the exact number of
    // blocks after which the recorder must have stopped without a call to finish_writing().
    void time_limit()
    {
        QFETCH(double, time);
        QFETCH(int, blocks);
        QFETCH(quint64, first);
        QFETCH(quint64, frames);
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.5);
        s.run(10, 100);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(time, "", m_dir->path(), "rec"));
        s.run(blocks, 100);
        // Finished by itself at the end of the block that reached the limit.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!r->is_writing());
        QCOMPARE(r->samples(), frames);
        // Blocks that come after the limit must neither lengthen the file nor emit finished again.
        s.run(3, 100);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), ramp_frames(first, first + frames, 1));
    }

    // A rising trigger fires when the previous value is below the level and the new one is at or
    // above it; a falling trigger is the mirror image. So 0.95 to 1.0 fires at level 1.0 on frame
    // 16, while 1.0 to 1.1 does not, as it starts on the level.
    void start_trigger_data()
    {
        QTest::addColumn<bool>("front");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("channel");
        QTest::addColumn<quint64>("first");
        // Channel 1 runs 0.9, 1.0 | 1.1, 1.0, 0.9, 0.95, 1.0 from frame 10; the
        // start is accepted at the bar, so the first frame it sees goes from
        // 1.0 to 1.1.
        QTest::newRow("rising: 1.0 to 1.1 does not fire, 0.95 to 1.0 does")
            << true << 1.0 << 1 << quint64(16);
        // Fires on the first frame after start(), so the recorder has to know the value of frame
        // 11, which came before it.
        QTest::newRow("rising past the level") << true << 1.05 << 1 << quint64(12);
        // Frame 12 is 1.1 and frame 13 is 1.0: reaching the level from above is enough.
        QTest::newRow("falling onto the level") << false << 1.0 << 1 << quint64(13);
        QTest::newRow("falling past the level") << false << 0.92 << 1 << quint64(14);
        // A trigger channel outside the list is ignored: the next block starts.
        QTest::newRow("channel outside the list") << true << 1.0 << 5 << quint64(12);
        // A negative index must be treated like one that is too large, not used to look up a
        // channel.
        QTest::newRow("negative channel") << true << 1.0 << -1 << quint64(12);
    }

    void start_trigger()
    {
        QFETCH(bool, front);
        QFETCH(double, level);
        QFETCH(int, channel);
        QFETCH(quint64, first);
        const double wave[] = {0.9, 1.0, 1.1, 1.0, 0.9, 0.95, 1.0};
        // Channel 0 carries the frame number, so the first value in the file tells which frame
        // fired the trigger. Channel 1 carries the wave in frames 10 to 16 and is zero elsewhere.
        const auto values = [&](quint64 f, int c) {
            if (c == 0)
                return double(f);
            return f >= 10 && f < 17 ? wave[f - 10] : 0.0;
        };
        fixture::source s(1000, 2);
        auto r = raw_recorder(s, 0.0);
        // Feeds frames 0 to 11, so the wave's first two values are already past when start() is
        // called.
        s.feed(12, values);
        QVERIFY(r->start(QJsonObject{
            {"dir", m_dir->path()},
            {"file_name", "trig"},
            {"start_trigger", QJsonObject{{"channel", channel}, {"level", level}, {"front", front}}}}));
        s.run(2, 100, values);
        QVERIFY(r->is_writing());
        r->finish_writing(true);
        const std::vector<double> got = floats_of(m_dir->filePath("trig.raw"));
        QVERIFY(!got.empty());
        // With no pre-history, the first recorded frame is the one that fired, and its channel 0
        // comes first in the file.
        QCOMPARE(got.front(), double(first));
    }

    // The recorder is built without pre-history and the trigger's own "history" of 0.02 s sets it.
    // Frames 330 to 349 arrive after start() but before the trigger fires, so history must be
    // collected during the wait as well. Leaving out "channel" selects channel 0.
    void start_trigger_history_sets_the_prehistory()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        s.run(3, 100);
        QVERIFY(r->start(QJsonObject{
            {"dir", m_dir->path()},
            {"file_name", "h"},
            {"start_trigger", QJsonObject{{"level", 350.0}, {"front", true}, {"history", 0.02}}}}));
        s.run(2, 100);
        r->finish_writing(true);
        // Fired at frame 350 (349 -> 350): 20 frames of history before it.
        QCOMPARE(floats_of(m_dir->filePath("h.raw")), ramp_frames(330, 500, 1));
    }

    // For a stop trigger, "history" is the time still recorded after the crossing. Frame 2999
    // crosses, 0.25 s adds 250 frames, and the file ends at 3250, in the middle of the block
    // 3200..3299.
    void stop_trigger_keeps_its_history()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(
            QJsonObject{{"dir", m_dir->path()},
                        {"file_name", "stop"},
                        {"stop_trigger",
                         QJsonObject{{"channel", 0}, {"level", 0.5}, {"front", true}, {"history", 0.25}}}}));
        // The 3000th recorded frame crosses the level.
        const auto values = [](quint64 f, int) {
            return f == 2999 ? 1.0 : 0.0;
        };
        s.run(40, 100, values);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(r->samples(), quint64(3250));
        QCOMPARE(floats_of(m_dir->filePath("stop.raw")).size(), size_t(3250));
    }

    // 2.5 s at 100 Hz is 250 frames, split into files of 100, 100 and 50. The first keeps the
    // plain name and numbering starts at 0001 with the second. The source feeds 300 frames, so the
    // last 50 must not be recorded.
    void fragments_are_numbered_siblings()
    {
        fixture::source s(100, 1);
        auto r = raw_recorder(s, 0.0);
        QSignalSpy started(r.get(), &recorder::started);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(QJsonObject{{"dir", m_dir->path()},
                                     {"file_name", "rec"},
                                     {"comment", "long run"},
                                     {"time", 2.5},
                                     {"fragment_time", 1.0}}));
        s.run(30, 10);
        // started is emitted for each fragment, but finished once for the whole recording, and
        // samples() counts across the fragments.
        QCOMPARE(started.size(), 3);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(r->samples(), quint64(250));
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), ramp_frames(0, 100, 1));
        QCOMPARE(floats_of(m_dir->filePath("rec.0001.raw")), ramp_frames(100, 200, 1));
        QCOMPARE(floats_of(m_dir->filePath("rec.0002.raw")), ramp_frames(200, 250, 1));
        for (const char* name : {"rec.raw.info", "rec.0001.raw.info", "rec.0002.raw.info"})
            QCOMPARE(json_of(m_dir->filePath(name)).value("comment").toString(), QString("long run"));
        QVERIFY(!QFile::exists(m_dir->filePath("rec.0003.raw")));
    }

    // Asking for the same name again must not overwrite the earlier file. Each recording lasts
    // 0.01 s, 10 frames, so one block opens and finishes it.
    void names_are_made_unique()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        for (const char* expected : {"rec.raw", "rec (1).raw", "rec (2).raw"}) {
            QVERIFY(r->start(0.01, "", m_dir->path(), "rec"));
            s.feed(10);
            QVERIFY(!r->is_writing());
            QVERIFY2(QFile::exists(m_dir->filePath(expected)), expected);
            // The sidecar is named after the final data file, for example "rec (1).raw.info", so
            // the two stay paired.
            QVERIFY(QFile::exists(m_dir->filePath(expected) + ".info"));
        }
    }

    void missing_folders_are_created()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        const QString dir = m_dir->filePath("a/b/c");
        QVERIFY(r->start(0.01, "", dir, "rec"));
        s.feed(10);
        QVERIFY(QFile::exists(dir + "/rec.raw"));
    }

    void names_leaving_the_folder_are_refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../escaped";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("sub folder") << "sub/rec";
        QTest::newRow("absolute") << "/tmp/rec";
        // Refused on every platform, although a backslash is an ordinary file name character on
        // Unix.
        QTest::newRow("backslash") << "..\\rec";
    }

    void names_leaving_the_folder_are_refused()
    {
        QFETCH(QString, name);
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        // The target lies one level below the test's folder, so a file written to "../escaped"
        // would land where the checks below can see it.
        const QString inner = m_dir->filePath("inner");
        QVERIFY(QDir().mkpath(inner));
        QVERIFY(!r->start(0.01, "", inner, name));
        // The data file opens with a block and not in start(), so blocks have to arrive before the
        // folders can be shown to be empty.
        s.run(3, 10);
        QVERIFY(!r->is_writing());
        QCOMPARE(QDir(inner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"inner"});
        QCOMPARE(m_log->take(), QStringList{"ERROR|recorder|invalid file name: " + name});
    }

    void refused_starts_data()
    {
        QTest::addColumn<bool>("open_file");
        QTest::addColumn<QString>("line");
        QTest::newRow("file open") << true << "WARNING|recorder|file already recording";
        QTest::newRow("device gone") << false << "INFO|recorder|nothing record";
    }

    void refused_starts()
    {
        QFETCH(bool, open_file);
        QFETCH(QString, line);
        // Held by pointer so that the row "device gone" can destroy the source while the recorder
        // lives on.
        auto s = std::make_unique<fixture::source>(1000, 1);
        auto r = raw_recorder(*s, 0.0);
        if (open_file) {
            QVERIFY(r->start(0, "", m_dir->path(), "rec"));
            // The block opens the file. Without it the first request would only be waiting, which
            // is a different state from the one under test.
            s->feed(10);
            QVERIFY(r->is_writing());
        } else {
            s.reset();
        }
        QVERIFY(!r->start(0, "", m_dir->path(), "other"));
        // An accepted start() writes the sidecar at once, so its absence shows that the refusal
        // came before anything was written.
        QVERIFY(!QFile::exists(m_dir->filePath("other.raw.info")));
        QCOMPARE(m_log->take(), QStringList{line});
    }

    void construction_without_a_device_warns()
    {
        const std::vector<kvr::analog_data*> none;
        recorder r(none, 1.0, "raw");
        QCOMPARE(m_log->take(), QStringList{"WARNING|recorder|nothing record"});
        QCOMPARE(r.rate(), 0.0);
        // With a rate of zero, samples divided by rate would be 0/0, a NaN that does not compare
        // equal to 0.
        QCOMPARE(r.time(), 0.0);
        QVERIFY(!r.start(0, "", m_dir->path(), "rec"));
    }

    // Losing one channel ends the recording at once, during the delete. The file keeps the 10
    // complete frames it has, 20 values for two channels.
    void deleting_a_channel_ends_the_recording()
    {
        fixture::source s(1000, 2);
        auto r = raw_recorder(s, 0.0);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s.feed(10);
        delete s.inputs[1];
        // Removes the dangling pointer from the source's list before more blocks are fed.
        s.inputs.pop_back();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!r->is_writing());
        s.run(5, 10);
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")).size(), size_t(20));
        // Terminal: later requests record nothing.
        r->start(0, "", m_dir->path(), "again");
        s.run(5, 10);
        QVERIFY(!QFile::exists(m_dir->filePath("again.raw")));
    }

    void deleting_the_device_finishes_the_file()
    {
        auto s = std::make_unique<fixture::source>(1000, 1);
        auto r = raw_recorder(*s, 0.0);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s->feed(10);
        QVERIFY(r->is_writing());
        // The recorder outlives its device here. It has to finish the file while the device is
        // being destroyed, with the 10 frames received so far intact.
        s.reset();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!r->is_writing());
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")), ramp_frames(0, 10, 1));
        r.reset(); // nothing left to stop
    }

    // The sidecar stores a single rate for the whole file, so frames taken at 2000 Hz cannot
    // follow those taken at 1000 Hz. Changing the rate closes the file immediately.
    void rate_change_stops_for_good()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        QSignalSpy finished(r.get(), &recorder::finished);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s.feed(10);
        s.device->set_rate(2000);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!r->is_writing());
    }

    void sidecar_describes_device_and_channels()
    {
        fixture::source s(25600, 2, "Rig");
        s.inputs[0]->set_unit("g");
        auto* derived = new kvr::analog_data(s.inputs[1]);
        derived->set_name("filtered");
        fixture::source other(25600, 1, "Other");
        // The first channel's device, Rig, is the one described. The third channel belongs to
        // another device.
        auto r = std::make_unique<recorder>(
            std::vector<kvr::analog_data*>{s.inputs[0], derived, other.inputs[0]}, 0.0, "raw");
        QVERIFY(r->start(0, "first run", m_dir->path(), "rec"));
        // Read before any block is fed: start() itself writes the sidecar.
        const QJsonObject doc = json_of(m_dir->filePath("rec.raw.info"));
        QCOMPARE(doc.value("comment").toString(), QString("first run"));
        const QJsonObject hw = doc.value("hw").toObject();
        QCOMPARE(hw.value("name").toString(), QString("Rig"));
        QCOMPARE(hw.value("rate").toDouble(), 25600.0);
        const QJsonArray channels = hw.value("channels").toArray();
        QCOMPARE(channels.size(), 2); // the other device's channel is left out
        const QJsonObject input = channels.at(0).toObject();
        QCOMPARE(input.value("name").toString(), QString("ch0"));
        QCOMPARE(input.value("node").toString(), QString("kvr::analog_data"));
        QCOMPARE(input.value("unit").toString(), QString("g"));
        QVERIFY(!input.contains("parent"));
        const QJsonObject filter = channels.at(1).toObject();
        QCOMPARE(filter.value("name").toString(), QString("filtered"));
        // A derived channel nests the channel it was made from under "parent", and the chain ends
        // at the input, which has no such key.
        const QJsonObject parent = filter.value("parent").toObject();
        QCOMPARE(parent.value("name").toString(), QString("ch1"));
        QVERIFY(!parent.contains("parent"));
        // Its derived channel got the input's blocks: it records them.
        s.feed(4);
        r->finish_writing(true);
        // Two values per frame, not three: the other device's channel is missing from the data as
        // well as from the sidecar.
        QCOMPARE(floats_of(m_dir->filePath("rec.raw")),
                 (std::vector<double>{ramp(0, 0), ramp(0, 1), ramp(1, 0), ramp(1, 1), ramp(2, 0), ramp(2, 1),
                                      ramp(3, 0), ramp(3, 1)}));
    }

    void sample_step_decimates_history_and_live_alike()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.01);
        r->set_samples_step(2);
        QCOMPARE(r->rate(), 500.0);
        s.feed(100);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s.feed(20);
        r->finish_writing(true);
        const std::vector<double> got = floats_of(m_dir->filePath("rec.raw"));
        QCOMPARE(got.size(), size_t(15)); // 5 of 10 history frames, 10 of 20 live ones
        // The step is also 2 where the history meets the live frames, so decimation keeps its
        // phase across the seam.
        for (size_t i = 1; i < got.size(); ++i)
            QCOMPARE(got[i] - got[i - 1], 2.0);
        // Counts frames at the source's rate, 10 + 20, and not the 15 that were stored.
        QCOMPARE(r->samples(), quint64(30));
    }

    // 0.4 s is 400 frames, so each block of 100 moves the progress by 0.25.
    void progress_and_creation_time()
    {
        fixture::source s(1000, 1);
        auto r = raw_recorder(s, 0.0);
        QSignalSpy progress(r.get(), &recorder::progress);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(r->start(0.4, "", m_dir->path(), "rec"));
        // The id is set by start(), before the first block, and each recording gets a new one.
        const QUuid first_id = r->id();
        s.run(4, 100);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // progress(0) at the start, then one per block.
        QCOMPARE(progress.size(), 5);
        QCOMPARE(progress.at(0).at(0).toDouble(), 0.0);
        QCOMPARE(progress.at(1).at(0).toDouble(), 0.25);
        QCOMPARE(progress.at(4).at(0).toDouble(), 1.0);
        // The file system's birth time may be coarser than milliseconds.
        QVERIFY(r->creation_time() >= before - 1000 && r->creation_time() <= after + 1000);
        QVERIFY(!first_id.isNull());
        QVERIFY(r->start(0.4, "", m_dir->path(), "rec"));
        QVERIFY(r->id() != first_id);
    }

private:
    // Declared before m_log and so destroyed after it: the folder outlasts the capture that uses
    // it.
    QTemporaryDir m_logs;
    std::unique_ptr<fixture::log_capture> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_recorder)
#include "tst_recorder.moc"
