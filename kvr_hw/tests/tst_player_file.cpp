/*
 * Feeds the base class player_file from a reader whose frames are computed in memory, so range
 * reads, sidecar metadata and the summary text can be checked against known numbers. A ranged read
 * enters the base's iterator overload of get_data, which fetches frames through the positional
 * override in memory_reader; frames_of builds the values to expect. The tests share one temporary
 * directory, and init() leaves an empty recording and no sidecar before each of them. A test that
 * needs a sidecar writes it before it constructs the reader.
 */
#include "kvr_hw/player_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using kvr::hw::player_file;
using frame_ranges = player_file::frame_ranges;

namespace {

// A reader over frames held in memory: channel c of frame f holds
// f * 10 + c, so every value names its own position. It keeps the positional
// read contract of the base.
class memory_reader : public player_file
{
public:
    memory_reader(const QString& path, quint64 frames, int channel_count, double frame_rate)
        : player_file(nullptr, path), m_frames(frames)
    {
        // The recording on disk is empty, so these fields cannot come from it and are set by hand.
        // frame_rate is a divisor and must not be zero: 320000 frames at 25600 give a duration of
        // 12.5.
        is_open = true;
        channels = channel_count;
        rate = frame_rate;
        duration = double(frames) / frame_rate;
    }

    using player_file::get_data;

    // The sequential form delivers nothing here, as the tests read by position. Overriding
    // get_data hides the base overloads of that name, so the ranged one is callable on a
    // memory_reader only through the using-declaration above.
    bool get_data(double*, quint64& count, bool, bool&) override
    {
        count = 0;
        return false;
    }

    // On entry count is the number of frames wanted, on return the number delivered, and pos moves
    // on by the frames read. The result is true at the end of the data. With 1000 frames, pos 990
    // and count 50, the call delivers 10 frames, leaves pos at 1000 and returns true. The buffer
    // must have room for count times channels values.
    bool get_data(double* data, quint64& pos, quint64& count, bool cyclic) override
    {
        ++calls;
        // The limit on calls gives a caller that keeps asking a way out: after 1000 fruitless
        // calls it is told the end, so the test fails on its call count instead of hanging.
        if (stall) {
            // Delivers nothing and reports neither the end nor an error.
            count = 0;
            return calls > 1000;
        }
        // A position outside the data is an end even for a cyclic read. This also catches a
        // recording of zero frames, which the wrap below could not handle, since frame 0 would not
        // exist.
        if (pos >= m_frames) {
            count = 0;
            return true;
        }
        quint64 delivered = 0;
        while (delivered < count) {
            // The wrap is made only when another frame is still wanted, so a non-cyclic read
            // leaves the loop with pos equal to m_frames.
            if (pos >= m_frames) {
                if (!cyclic)
                    break;
                pos = 0;
            }
            for (int c = 0; c < channels; ++c)
                *data++ = double(pos) * 10 + c;
            ++pos;
            ++delivered;
        }
        count = delivered;
        // Stopping exactly behind the last frame already counts as the end: pos 990 with count 10
        // returns true. A cyclic read goes back to frame 0 instead and reports no end.
        const bool end = pos >= m_frames;
        if (end && cyclic)
            pos = 0;
        return end && !cyclic;
    }

    // Counts positional reads, stalled ones included, so a test can tell whether the base asked
    // for data at all and how often.
    int calls = 0;
    bool stall = false;

private:
    quint64 m_frames;
};

// Spans are half-open and the channels interleaved. {{100, 200}, {300, 350}} with 2 channels gives
// 150 frames or 300 values, beginning 1000, 1001, 1010, 1011.
std::vector<double> frames_of(std::initializer_list<std::pair<quint64, quint64>> spans, int channels)
{
    std::vector<double> out;
    for (const auto& s : spans)
        for (quint64 f = s.first; f < s.second; ++f)
            for (int c = 0; c < channels; ++c)
                out.push_back(double(f) * 10 + c);
    return out;
}

void write_sidecar(const QString& record, const QJsonObject& doc)
{
    // The file is closed when f goes out of scope, so the whole document is on disk before the
    // caller constructs a reader. QVERIFY leaves the function with a plain return, which is why
    // the helper returns void.
    QFile f(record + ".info");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(doc).toJson());
}

} // namespace

// Lets a frame_ranges be stored in a test table column and taken out again by QFETCH.
Q_DECLARE_METATYPE(frame_ranges)

class tst_player_file : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The directory outlives them all, so a
    // sidecar left by one test would otherwise supply ranges or calibration to the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_record = m_dir.filePath("rec.wav");
        QFile::remove(m_record + ".info");
        // The memory reader needs a file to open, not its contents.
        QFile f(m_record);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }

    void ranges_read_jumps_gaps_and_ends()
    {
        memory_reader reader(m_record, 1000, 2, 1000);
        const frame_ranges ranges{{100, 200}, {300, 400}};
        std::vector<double> out;
        quint64 pos = 0;
        // The request is longer than the first range: 100 frames come from 100..200 and the other
        // 50 from 300..350, with nothing from the gap.
        quint64 count = 150;
        QVERIFY(!reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, false));
        QCOMPARE(count, quint64(150));
        // The position is a frame of the recording, not an offset into the joined ranges, which
        // would be 150 here.
        QCOMPARE(pos, quint64(350));
        QCOMPARE(out, frames_of({{100, 200}, {300, 350}}, 2));

        // pos is carried over from the first call, so reading resumes at 350. count has to be set
        // again because each call overwrites it; of the 150 wanted, 50 remain before the last
        // range ends, and the result is true.
        out.clear();
        count = 150;
        QVERIFY(reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, false));
        QCOMPARE(count, quint64(50));
        QCOMPARE(out, frames_of({{350, 400}}, 2));
    }

    void ranges_read_cases_data()
    {
        QTest::addColumn<frame_ranges>("ranges");
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<quint64>("count");
        QTest::addColumn<std::vector<double>>("expected");
        QTest::addColumn<bool>("end");

        // 250 frames are the 200 of both ranges plus 50 more from the start of the first one. A
        // cyclic read over ranges that hold data reports no end.
        QTest::newRow("cyclic continues at the first range")
            << frame_ranges{{100, 200}, {300, 400}} << true << quint64(250)
            << frames_of({{100, 200}, {300, 400}, {100, 150}}, 1) << false;
        // The position starts at 0, before either range. The read begins with the range listed
        // first, at 300, not with the one that starts lowest.
        QTest::newRow("unsorted list: first start beyond the position")
            << frame_ranges{{300, 400}, {100, 200}} << false << quint64(50) << frames_of({{300, 350}}, 1)
            << false;
        QTest::newRow("empty list") << frame_ranges{} << false << quint64(10) << std::vector<double>()
                                    << true;
        // Cyclic reading must not defeat the end here: with no range to return to, the read could
        // never fill the request.
        QTest::newRow("empty list, cyclic")
            << frame_ranges{} << true << quint64(10) << std::vector<double>() << true;
        // {50, 50} is empty and {80, 20} is reversed, so going round the list again would never
        // yield a frame.
        QTest::newRow("only ranges covering nothing, cyclic")
            << frame_ranges{{50, 50}, {80, 20}} << true << quint64(10) << std::vector<double>() << true;
        // The range asks for 110 frames but the recording stops at 1000, so 10 are delivered and
        // the end is reported.
        QTest::newRow("range beyond the data ends the read")
            << frame_ranges{{990, 1100}} << false << quint64(50) << frames_of({{990, 1000}}, 1) << true;
        // A count of zero gives true although the range still holds frames.
        QTest::newRow("request for no frames")
            << frame_ranges{{0, 10}} << false << quint64(0) << std::vector<double>() << true;
    }

    void ranges_read_cases()
    {
        QFETCH(frame_ranges, ranges);
        QFETCH(bool, cyclic);
        QFETCH(quint64, count);
        QFETCH(std::vector<double>, expected);
        QFETCH(bool, end);
        // With one channel a frame is a single value, so the size of the expected vector is also
        // the expected frame count.
        memory_reader reader(m_record, 1000, 1, 1000);
        std::vector<double> out;
        quint64 pos = 0;
        QCOMPARE(reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, cyclic),
                 end);
        QCOMPARE(out, expected);
        QCOMPARE(count, quint64(expected.size()));
    }

    void ranges_read_without_channels_ends_at_once()
    {
        // Without channels a frame has no values. The read must end before it reaches the
        // positional overload, hence the zero calls.
        memory_reader reader(m_record, 1000, 0, 1000);
        const frame_ranges ranges{{0, 100}};
        std::vector<double> out;
        quint64 pos = 0;
        quint64 count = 10;
        QVERIFY(reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, false));
        QCOMPARE(count, quint64(0));
        QCOMPARE(reader.calls, 0);
    }

    void reader_delivering_nothing_ends_the_read()
    {
        memory_reader reader(m_record, 1000, 1, 1000);
        // The first answer of no frames and no end must be taken as the end. The read is cyclic,
        // so nothing else would stop it.
        reader.stall = true;
        const frame_ranges ranges{{0, 100}};
        std::vector<double> out;
        quint64 pos = 0;
        quint64 count = 10;
        QVERIFY(reader.get_data(ranges.cbegin(), ranges.cend(), std::back_inserter(out), pos, count, true));
        QCOMPARE(count, quint64(0));
        QCOMPARE(reader.calls, 1);
    }

    void sidecar_ranges_as_frames_data()
    {
        QTest::addColumn<QJsonArray>("ranges");
        QTest::addColumn<frame_ranges>("expected");
        // The only range is dropped because its right lies before its left. With no valid range
        // left, the result is the same as for no ranges at all.
        QTest::newRow("reversed range: whole recording")
            << QJsonArray{QJsonObject{{"left", 1.0}, {"right", 0.5}}} << frame_ranges{{0, 5000}};
        // At 1000 frames per second the bounds are 0.5 and 1.5 frames, which become 1 and 2.
        // Rounding half to even would turn the first into 0.
        QTest::newRow("half away from zero")
            << QJsonArray{QJsonObject{{"left", 0.0005}, {"right", 0.0015}}} << frame_ranges{{1, 2}};
        // The number 17 is not an object and 2..2 is empty, so both are passed over. The other two
        // stay in the order of the sidecar, although 3000 comes before 1000.
        QTest::newRow("invalid ones skipped, order kept")
            << QJsonArray{QJsonObject{{"left", 3.0}, {"right", 4.0}}, 17,
                          QJsonObject{{"left", 2}, {"right", 2}}, QJsonObject{{"left", 1.0}, {"right", 1.5}}}
            << frame_ranges{{3000, 4000}, {1000, 1500}};
        QTest::newRow("negative left clamps to the start")
            << QJsonArray{QJsonObject{{"left", -1.0}, {"right", 0.25}}} << frame_ranges{{0, 250}};
        QTest::newRow("no ranges") << QJsonArray() << frame_ranges{{0, 5000}};
    }

    void sidecar_ranges_as_frames()
    {
        QFETCH(QJsonArray, ranges);
        QFETCH(frame_ranges, expected);
        write_sidecar(m_record, QJsonObject{{"ranges", ranges}});
        memory_reader reader(m_record, 5000, 1, 1000);
        frame_ranges got;
        reader.get_ranges_indices(std::back_inserter(got));
        QCOMPARE(got, expected);
    }

    void ranges_set_are_seen_at_once()
    {
        memory_reader reader(m_record, 5000, 1, 1000);
        frame_ranges got;
        reader.get_ranges_indices(std::back_inserter(got));
        QCOMPARE(got, (frame_ranges{{0, 5000}}));

        // Given out of order on purpose: ranges set through set_ranges come back sorted by start,
        // both as frames and as seconds, whereas those read from a sidecar keep their order.
        player_file::time_ranges seconds{{2.0, 3.0}, {0.5, 1.0}};
        reader.set_ranges(seconds.begin(), seconds.end());
        got.clear();
        reader.get_ranges_indices(std::back_inserter(got));
        QCOMPARE(got, (frame_ranges{{500, 1000}, {2000, 3000}}));
        player_file::time_ranges back;
        reader.get_ranges(std::back_inserter(back));
        QCOMPARE(back, (player_file::time_ranges{{0.5, 1.0}, {2.0, 3.0}}));
    }

    void calibration_from_the_sidecar()
    {
        const QJsonObject input{{"node", "kvr::hw::analog_input"},
                                {"sensitivity", 0.0},
                                {"gain", 4.0},
                                {"reference", 1000.0},
                                {"offset", -0.5},
                                {"color", 0x123456}};
        // The channel entry is the filter, and the input it works on sits under "parent". The
        // calibration has to be looked up through that link: a gain of 9 would mean the lookup
        // stopped at the filter.
        const QJsonObject filter{{"node", "kvr::math::iir_filter"}, {"gain", 9.0}, {"parent", input}};
        write_sidecar(m_record, QJsonObject{{"hw", QJsonObject{{"channels", QJsonArray{filter}}}},
                                            {"comment", "pump"}});
        memory_reader reader(m_record, 10, 1, 1000);
        QCOMPARE(reader.sensitivity(0), 1.0); // stored as 0
        QCOMPARE(reader.gain(0), 4.0);        // from the input, not the filter
        QCOMPARE(reader.reference(0), 1000.0);
        QCOMPARE(reader.offset(0), -0.5);
        QCOMPARE(reader.color(0), 0x123456);
        QCOMPARE(reader.description(), QString("pump"));

        // A channel the sidecar does not have.
        QCOMPARE(reader.sensitivity(1), 1.0);
        QCOMPARE(reader.offset(1), 0.0);
        QCOMPARE(reader.color(1), 0);
    }

    void without_a_sidecar()
    {
        memory_reader reader(m_record, 10, 1, 1000);
        // A missing sidecar gives the same defaults as a missing channel: 1 for the values that
        // scale, 0 for the offset and the color.
        QCOMPARE(reader.sensitivity(0), 1.0);
        QCOMPARE(reader.reference(0), 1.0);
        QCOMPARE(reader.offset(0), 0.0);
        QCOMPARE(reader.color(0), 0);
        QVERIFY(reader.description().isEmpty());
    }

    void summary_text()
    {
        write_sidecar(m_record, QJsonObject{{"comment", "gearbox"}});
        memory_reader reader(m_record, 320000, 1, 25600);
        QCOMPARE(reader.samples(), quint64(320000));
        // The time is 320000 / 25600 = 12.5. An empty line sets the sidecar's comment apart from
        // the computed lines.
        QCOMPARE(reader.info(), QString("rate: 25600 hz;\r\ntime: 12.5 sec;\r\n\r\ngearbox"));
    }

    void missing_file_is_not_open()
    {
        // Unlike memory_reader, this one leaves the fields as the base constructor set them, so
        // the checks see the base's own result for a path that does not exist. has_stream() lets
        // the test look at m_stream.
        struct bare : player_file
        {
            using player_file::player_file;
            bool get_data(double*, quint64&, bool, bool&) override { return false; }
            bool get_data(double*, quint64&, quint64&, bool) override { return false; }
            bool has_stream() const { return m_stream != nullptr; }
        };
        bare reader(nullptr, m_dir.filePath("nothing.wav"));
        QVERIFY(!reader.is_open);
        QVERIFY(!reader.has_stream());
        QCOMPARE(reader.rate, 0.0);
        QCOMPARE(reader.channels, 0);
        QCOMPARE(reader.samples(), quint64(0));
    }

private:
    QTemporaryDir m_dir;
    QString m_record;
};

QTEST_GUILESS_MAIN(tst_player_file)
#include "tst_player_file.moc"
