/*
 * Checks the MERA recording reader against fixture folders that are copied into a temporary
 * directory first, because opening a recording writes a ".info" sidecar next to its header. init()
 * makes a new directory for each run, open_fixture() fills it and returns the header path, and the
 * test builds its reader on that path. Reads take position and count by reference, so the tests
 * look at the moved position, the delivered count and the returned end flag together. The sample
 * type rows are the exception: they share one reader, opened by the first row and released in
 * cleanupTestCase().
 */
#include "kvr_hw/player.h"
#include "kvr_hw/player_file_mera.h"

#include "recording_files.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using kvr::hw::player_file;
using kvr::hw::player_file_mera;
using namespace recording_files;

namespace {

// Takes pos and count by value, so get_data() can move them without touching the caller's numbers.
// The result holds interleaved channels and may be shorter than asked.
std::vector<double> read_frames(player_file_mera& reader, quint64 pos, quint64 count, bool cyclic = false)
{
    // Room for the full request is needed up front, as get_data() writes through a bare pointer.
    std::vector<double> out(count * quint64(reader.channels));
    reader.get_data(out.data(), pos, count, cyclic);
    // count now holds the delivered frames. Asking the two-channel "rates" fixture for 5 frames
    // allocates 10 values, and the 2 frames delivered leave 4.
    out.resize(count * quint64(reader.channels));
    return out;
}

} // namespace

class tst_player_file_mera : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so nothing kept
    // in m_dir survives from one row to the next.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void header_becomes_the_sidecar()
    {
        const QString header = open_fixture("basic");
        player_file_mera reader(nullptr, header);
        QVERIFY(reader.is_open);
        // B runs at another rate.
        QCOMPARE(reader.channels, 1);
        // 4 samples at 1000 per second give the 0.004 s duration checked below.
        QCOMPARE(reader.rate, 1000.0);
        QCOMPARE(reader.samples(), quint64(4));
        QCOMPARE(reader.duration, 0.004);
        // The keys of "MERA", in the order they are listed (sorted).
        QCOMPARE(reader.description(), QString("Date = 01.02.2024\nDevice = MIC-140\n"));
        const QJsonObject a = reader.file_info()->channel_info(0);
        QCOMPARE(a.value("name").toString(), QString("A"));
        QCOMPARE(a.value("color").toInt(), 255);
        QCOMPARE(a.value("unit").toString(), QString::fromUtf8("м/с^2"));
        QCOMPARE(a.value("format").toString(), QString("I2"));
        // With these two factors raw 2 becomes 2 x 0.5 + 1 = 2, and raw -4 becomes -4 x 0.5 + 1 =
        // -1.
        QCOMPARE(a.value("k0").toDouble(), 1.0);
        QCOMPARE(a.value("k1").toDouble(), 0.5);
        QCOMPARE(a.value("comment").toString(), QString::fromUtf8("Датчик на подшипнике"));
        QCOMPARE(a.value("ChanNo").toInt(), 3);
        // raw x k1 + k0 of 2, -4, 6, 8.
        QCOMPARE(read_frames(reader, 0, 4), (std::vector<double>{2.0, -1.0, 4.0, 5.0}));

        // No save is called here: constructing the reader has already put the sidecar on disk.
        const QJsonObject saved = read_json(header + ".info");
        QCOMPARE(saved.value("hw").toObject().value("rate").toDouble(), 1000.0);
        QVERIFY(!saved.value("hw").toObject().contains("name"));
        QCOMPARE(saved.value("hw").toObject().value("channels").toArray().size(), 1);
        QCOMPARE(saved.value("comment").toString(), reader.description());
    }

    void existing_sidecar_keeps_ranges_and_keys()
    {
        const QString header = open_fixture("basic");
        // The sidecar has to exist before the reader is constructed. Its two channels "x" and "y"
        // disagree with the header on purpose, to show which side wins.
        QVERIFY(
            write_json(header + ".info",
                       QJsonObject{{"hw", QJsonObject{{"name", "old"},
                                                      {"channels", QJsonArray{QJsonObject{{"name", "x"}},
                                                                              QJsonObject{{"name", "y"}}}}}},
                                   {"ranges", QJsonArray{QJsonObject{{"left", 0.001}, {"right", 0.003}}}},
                                   {"recordTag", "kept"}}));
        player_file_mera reader(nullptr, header);
        QCOMPARE(reader.file_info()->channels(), 1);
        QCOMPARE(reader.file_info()->channel(0), QString("A"));
        player_file::frame_ranges ranges;
        reader.get_ranges_indices(std::back_inserter(ranges));
        // Stored ranges are seconds and these are frame indices: 0.001 s and 0.003 s at 1000
        // frames per second give 1 and 3.
        QCOMPARE(ranges, (player_file::frame_ranges{{1, 3}}));
        const QJsonObject saved = read_json(header + ".info");
        // The "hw" part is rebuilt from the header, while the ranges and the unrelated key pass
        // through to the saved file.
        QCOMPARE(saved.value("recordTag").toString(), QString("kept"));
        QCOMPARE(saved.value("ranges").toArray().size(), 1);
        QCOMPARE(saved.value("hw").toObject().value("channels").toArray().size(), 1);
    }

    void shortest_channel_ends_the_recording()
    {
        player_file_mera reader(nullptr, open_fixture("lengths"));
        QCOMPARE(reader.channels, 2);
        QCOMPARE(reader.samples(), quint64(900));
        // No k0 and k1: the values are the raw ones.
        QCOMPARE(reader.file_info()->channel_info(1).value("k1").toDouble(), 1.0);
        // 100 frames of 2 channels. The 99.0 filling does not occur in the expected data, so an
        // unwritten slot would show up.
        std::vector<double> out(200, 99.0);
        quint64 pos = 850;
        quint64 count = 100;
        // 850 + 100 passes frame 900, so the read is cut to 50 frames and returns true for
        // reaching the end.
        QVERIFY(reader.get_data(out.data(), pos, count, false));
        QCOMPARE(count, quint64(50));
        QCOMPARE(pos, quint64(900));
        // Frame n holds n / 2 in the first channel and -n in the second, so any slot can be
        // checked from its frame number. Slots 98 and 99 are the 50th frame read, number 899.
        QCOMPARE(out[0], 425.0);
        QCOMPARE(out[1], -850.0);
        QCOMPARE(out[98], 899.0 / 2.0);
        QCOMPARE(out[99], -899.0);
        // A start at the end delivers nothing and reports the end.
        count = 10;
        QVERIFY(reader.get_data(out.data(), pos, count, false));
        QCOMPARE(count, quint64(0));
    }

    void cyclic_reads_wrap()
    {
        player_file_mera reader(nullptr, open_fixture("lengths"));
        std::vector<double> out(8);
        quint64 pos = 898;
        quint64 count = 4;
        // A cyclic read returns false even though it passed the end. It delivers frames 898, 899,
        // 0 and 1, and the position becomes (898 + 4) mod 900 = 2.
        QVERIFY(!reader.get_data(out.data(), pos, count, true));
        QCOMPARE(count, quint64(4));
        QCOMPARE(pos, quint64(2));
        QCOMPARE(out, (std::vector<double>{449.0, -898.0, 449.5, -899.0, 0.0, 0.0, 0.5, -1.0}));
        // Ending exactly at the end leaves the position at the start of the next pass.
        pos = 899;
        count = 1;
        QVERIFY(!reader.get_data(out.data(), pos, count, true));
        QCOMPARE(pos, quint64(0));
    }

    void per_channel_read()
    {
        player_file_mera reader(nullptr, open_fixture("lengths"));
        std::vector<double> out;
        quint64 pos = 2;
        quint64 count = 3;
        // This overload picks one channel and appends through an output iterator, so the vector
        // may start empty. It stops at frame 5, well before the end, hence false.
        QVERIFY(!reader.get_data(1, std::back_inserter(out), pos, count, false));
        QCOMPARE(out, (std::vector<double>{-2.0, -3.0, -4.0}));
        QCOMPARE(pos, quint64(5));
        count = 1;
        // A channel index outside the two present is answered with a zero count, not with the end
        // flag.
        QVERIFY(!reader.get_data(7, std::back_inserter(out), pos, count, false));
        QCOMPARE(count, quint64(0));
    }

    // Rows hold the limits of the integer types plus an ordinary value, which exposes wrong
    // signedness or byte order.
    void sample_types_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<std::vector<double>>("values");
        QTest::newRow("I1") << "I1" << std::vector<double>{-128, 127, -5};
        QTest::newRow("U1") << "U1" << std::vector<double>{0, 255, 7};
        QTest::newRow("I2") << "I2" << std::vector<double>{-32768, 32767, -300};
        QTest::newRow("U2") << "U2" << std::vector<double>{0, 65535, 1234};
        QTest::newRow("I4") << "I4" << std::vector<double>{-2147483648.0, 2147483647.0, -70000};
        // The limits are plus and minus 2^53 rather than those of a 64-bit integer, since a double
        // holds integers exactly up to there.
        QTest::newRow("I8") << "I8" << std::vector<double>{-9007199254740992.0, 9007199254740992.0, -5e9};
        // 1e-3f is rounded to float before it is widened, so the expected value is that float and
        // not the double 0.001.
        QTest::newRow("R4") << "R4" << std::vector<double>{-1.5, 3.25, double(1e-3f)};
        QTest::newRow("R8") << "R8" << std::vector<double>{-std::ldexp(1.0, -30), 1e300, 0.1};
    }

    void sample_types()
    {
        QFETCH(QString, code);
        QFETCH(std::vector<double>, values);
        // Opened once for all rows. It needs a folder of its own because init() replaces m_dir
        // before each row, which would delete the files under a shared reader.
        if (!m_types) {
            m_types_dir.reset(new QTemporaryDir);
            QVERIFY(copy_fixture("mera/types", m_types_dir->path()));
            m_types.reset(new player_file_mera(nullptr, m_types_dir->filePath("rec.mera")));
        }
        QCOMPARE(m_types->channels, 8);
        // The channel is looked up by name, so the rows do not depend on the channel order in the
        // header; -1 stands for not found.
        int channel = -1;
        for (int i = 0; i < m_types->channels; ++i)
            if (m_types->file_info()->channel(i) == "T" + code)
                channel = i;
        QVERIFY(channel >= 0);
        std::vector<double> out;
        quint64 pos = 0;
        quint64 count = 3;
        QVERIFY(m_types->get_data(channel, std::back_inserter(out), pos, count, false));
        QCOMPARE(out, values);
    }

    void data_files_stay_in_the_header_folder()
    {
        // The whole tree is copied and the header sits one level down in "folder", so "../outside"
        // still points inside the temporary directory.
        QVERIFY(copy_fixture("mera/unsafe", m_dir->path()));
        // Expected messages must be registered before the reader is constructed, as it warns while
        // opening. QtTest fails the test if one of them does not arrive, so all three names have
        // to be reported.
        for (const char* name : {"../outside", "C:drive", "sub/inner"})
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(
                    QString("channel \"%1\" of .* skipped").arg(QRegularExpression::escape(name))));
        player_file_mera reader(nullptr, m_dir->filePath("folder/rec.mera"));
        QCOMPARE(reader.channels, 1);
        QCOMPARE(reader.file_info()->channel(0), QString("G"));
        QCOMPARE(read_frames(reader, 0, 3), (std::vector<double>{1, 2, 3}));
    }

    void channels_without_rate_or_type_are_left_out()
    {
        player_file_mera reader(nullptr, open_fixture("rates"));
        QCOMPARE(reader.rate, 250.0);
        QCOMPARE(reader.channels, 2);
        QCOMPARE(reader.file_info()->channel(0), QString("U"));
        QCOMPARE(reader.file_info()->channel(1), QString("V"));
        // Five frames are asked for and two arrive, interleaved: U holds 1, 2 and V holds 3, 4.
        QCOMPARE(read_frames(reader, 0, 5), (std::vector<double>{1, 3, 2, 4}));
    }

    void played_by_the_playback_driver()
    {
        kvr::hw::player p;
        QVERIFY(p.start(open_fixture("lengths"), -1.0));
        // The player is given only a path, so this cast shows that it chose the MERA reader by
        // itself.
        QVERIFY(qobject_cast<player_file_mera*>(p.file()));
        QCOMPARE(p.kvr_device()->count_ai(), size_t(2));
        QCOMPARE(p.kvr_device()->ai(1)->name(), QString("L2"));
        QCOMPARE(p.rate(), 2000.0);
        QCOMPARE(p.total_samples(), quint64(900));
    }

    void sequential_read_touches_nothing()
    {
        player_file_mera reader(nullptr, open_fixture("basic"));
        double value = 7.0;
        quint64 count = 1;
        bool flag = true;
        // The overload without a position returns true and leaves buffer, count and flag as they
        // were passed.
        QVERIFY(reader.get_data(&value, count, false, flag));
        QCOMPARE(value, 7.0);
        QCOMPARE(count, quint64(1));
        QVERIFY(flag);
    }

    void unreadable_header_is_an_empty_recording()
    {
        player_file_mera reader(nullptr, m_dir->filePath("absent.mera"));
        // A missing header still counts as open, with no channels and no samples. Callers have to
        // look at those, not at is_open.
        QVERIFY(reader.is_open);
        QCOMPARE(reader.channels, 0);
        QCOMPARE(reader.samples(), quint64(0));
        double value = 0;
        quint64 pos = 0;
        quint64 count = 1;
        QVERIFY(reader.get_data(&value, pos, count, false));
        QCOMPARE(count, quint64(0));
        QVERIFY(!QFile::exists(m_dir->filePath("absent.mera.info")));
    }

    void cleanupTestCase()
    {
        // The reader goes first, before the folder that holds its files is removed.
        m_types.reset();
        m_types_dir.reset();
    }

private:
    // Copies a fixture folder and returns its header's path.
    QString open_fixture(const QString& name)
    {
        const QString dir = m_dir->filePath(name);
        // qFatal() ends the run because QVERIFY returns without a value and cannot be used in a
        // function that returns a string.
        if (!copy_fixture("mera/" + name, dir))
            qFatal("cannot copy fixture %s", qPrintable(name));
        return QDir(dir).filePath("rec.mera");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_types_dir;
    // Declared after m_types_dir, so it is also destroyed before it if cleanupTestCase() did not
    // run.
    std::unique_ptr<player_file_mera> m_types;
};

QTEST_GUILESS_MAIN(tst_player_file_mera)
#include "tst_player_file_mera.moc"
