/*
 * Opens .krec recordings, taken from fixtures or assembled as bytes, and checks what
 * player_file_krec makes of their headers, sidecars and samples. Each test puts the recording at
 * its path, adds a sidecar where one matters, and only then constructs the reader, because opening
 * and parsing happen in the constructor. Reads are compared with values computed from the frame
 * number. One test goes through kvr::hw::player instead, to see that the driver picks this reader
 * and publishes its channels.
 */
#include "kvr_hw/player.h"
#include "kvr_hw/player_file_krec.h"

#include "recording_files.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using kvr::hw::player_file;
using kvr::hw::player_file_krec;
using namespace recording_files;

namespace {

// Values of two_inputs.krec: channel 0 of frame k is k / 4, channel 1 is -k.
std::vector<double> two_inputs_frames(std::initializer_list<quint64> frames)
{
    // Takes single frame numbers rather than spans, so a wrapped read can be written as {998, 999,
    // 0, 1}. Frame 998 gives 249.5 and -998. Quarters are exact in binary, so whole vectors can be
    // compared for equality.
    std::vector<double> out;
    for (quint64 k : frames) {
        out.push_back(double(k) / 4.0);
        out.push_back(-double(k));
    }
    return out;
}

} // namespace

class tst_player_file_krec : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("r.krec");
        // Both files must go: some tests write a sidecar themselves, and the reader can save one
        // too. A leftover would be merged into the next recording's data.
        QFile::remove(m_path);
        QFile::remove(m_path + ".info");
    }

    void header_fields_and_channels()
    {
        QVERIFY(copy_fixture("krec/two_inputs.krec", m_path));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.channels, 2);
        QCOMPARE(reader.rate, 1000.0);
        // The header's "time" gives way to the length of the data.
        QCOMPARE(reader.duration, 1.0);
        // 1000 frames at a rate of 1000 give the duration of 1.0 checked above.
        QCOMPARE(reader.samples(), quint64(1000));
        QCOMPARE(reader.comment(), QString("bench run"));
        QCOMPARE(reader.getFreq(), QString("12.5"));
        QCOMPARE(reader.device(), QString("dev"));

        // The header is also translated into the sidecar's JSON layout, so code that works with
        // player_info_file sees a .krec like other recordings.
        kvr::hw::player_info_file* info = reader.file_info();
        QCOMPARE(info->device(), QString("dev"));
        QCOMPARE(info->data().value("hw").toObject().value("rate").toDouble(), 1000.0);
        QCOMPARE(info->channels(), 2);
        QCOMPARE(info->channel(0), QString("a"));
        // The second input has no name in the header and gets one built from its zero-based index.
        QCOMPARE(info->channel(1), QString("input_1"));
        const QJsonObject a = info->channel_info(0);
        QCOMPARE(a.value("node").toString(), QString("kvr::analog_input"));
        QCOMPARE(a.value("is_coupling").toBool(), true);
        QCOMPARE(a.value("is_iepe").toBool(), true);
        QCOMPARE(a.value("is_inverting").toBool(), false);
        QCOMPARE(a.value("unit").toString(), QString("g"));
        // The reader's calibration getters have to agree with the header's attributes for the same
        // input.
        QCOMPARE(reader.sensitivity(0), 0.01);
        QCOMPARE(reader.gain(0), 2.0);
        QCOMPARE(reader.offset(0), 0.5);
        QCOMPARE(reader.reference(0), 0.001);
        QCOMPARE(reader.color(0), 0xFF0000);
        // An input without attributes takes every default.
        const QJsonObject b = info->channel_info(1);
        QCOMPARE(b.value("is_coupling").toBool(), false);
        QCOMPARE(b.value("unit").toString(), QString());
        QCOMPARE(reader.sensitivity(1), 1.0);
        QCOMPARE(reader.gain(1), 1.0);
        QCOMPARE(reader.offset(1), 0.0);
        QCOMPARE(reader.reference(1), 1.0);
        QCOMPARE(reader.color(1), 0);
        // The sidecar is filled in memory only.
        QVERIFY(!QFile::exists(m_path + ".info"));
    }

    void existing_sidecar_keeps_its_keys_but_not_its_channels()
    {
        QVERIFY(copy_fixture("krec/two_inputs.krec", m_path));
        // The stale channel carries a sensitivity of 5, so a value that survives from the sidecar
        // would show up in the checks below.
        QJsonObject old_channel{{"name", "old"}, {"node", "kvr::hw::analog_input"}, {"sensitivity", 5.0}};
        QVERIFY(
            write_json(m_path + ".info",
                       QJsonObject{{"hw", QJsonObject{{"name", "stale"},
                                                      {"rate", 1.0},
                                                      {"channels", QJsonArray{old_channel, old_channel}}}},
                                   {"comment", "mine"},
                                   {"ranges", QJsonArray{QJsonObject{{"left", 0.1}, {"right", 0.2}}}},
                                   {"recordTag", "kept"}}));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.channels, 2);
        kvr::hw::player_info_file* info = reader.file_info();
        // Two channels and not four: the header's list replaces the old one instead of being
        // appended to it.
        QCOMPARE(info->channels(), 2);
        QCOMPARE(info->channel(0), QString("a"));
        QCOMPARE(info->channel(1), QString("input_1"));
        QCOMPARE(reader.sensitivity(0), 0.01);
        // Inside "hw" the header wins over the sidecar, so the name "stale" is gone.
        QCOMPARE(info->device(), QString("dev"));
        // For the comment it is the other way round: the user's text stays in place of the
        // header's "bench run". Keys the reader has no use for, such as recordTag, are kept too.
        QCOMPARE(reader.description(), QString("mine"));
        QCOMPARE(info->data().value("recordTag").toString(), QString("kept"));
        player_file::frame_ranges ranges;
        reader.get_ranges_indices(std::back_inserter(ranges));
        // The stored seconds are converted with the header's rate: 0.1 and 0.2 times 1000 are
        // frames 100 and 200. The sidecar's rate of 1 would have given an empty range.
        QCOMPARE(ranges, (player_file::frame_ranges{{100, 200}}));
    }

    void header_without_recorder_saves_its_comment()
    {
        QVERIFY(copy_fixture("krec/no_recorder.krec", m_path));
        {
            // The inner block ends the reader's life before the sidecar is read back, so the check
            // holds whether the file is written on opening or on destruction. The reader is not
            // open, yet the comment and the device name must reach the disk.
            player_file_krec reader(nullptr, m_path);
            QVERIFY(!reader.is_open);
        }
        const QJsonObject saved = read_json(m_path + ".info");
        QCOMPARE(saved.value("comment").toString(), QString("only a comment"));
        QCOMPARE(saved.value("hw").toObject().value("name").toString(), QString("dev"));

        // A comment the user gave the recording stays, with the other keys.
        QVERIFY(write_json(m_path + ".info", QJsonObject{{"comment", "mine"}, {"recordTag", "kept"}}));
        {
            player_file_krec reader(nullptr, m_path);
            QVERIFY(!reader.is_open);
        }
        const QJsonObject again = read_json(m_path + ".info");
        // The saved sidecar is merged, not rewritten: the header's comment is used only where the
        // user has left none.
        QCOMPARE(again.value("comment").toString(), QString("mine"));
        QCOMPARE(again.value("recordTag").toString(), QString("kept"));
    }

    void windows_1251_header()
    {
        QVERIFY(copy_fixture("krec/cyrillic.krec", m_path));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        // The header's text is in Windows-1251 while these literals are UTF-8, so equality shows
        // that device, comment, channel name and unit were all decoded with the right code page.
        QCOMPARE(reader.device(), QString::fromUtf8("Вибростенд"));
        QCOMPARE(reader.comment(), QString::fromUtf8("Проверка"));
        QCOMPARE(reader.file_info()->channel(0), QString::fromUtf8("Канал 1"));
        QCOMPARE(reader.file_info()->unit(0), QString::fromUtf8("мм/с"));
        QCOMPARE(reader.rate, 2000.0);
        // Four values for four frames: the buffer is sized for the single channel of this fixture.
        // The read returns true because it reaches the end of the data.
        std::vector<double> out(4);
        quint64 pos = 0;
        quint64 count = 4;
        QVERIFY(reader.get_data(out.data(), pos, count, false));
        QCOMPARE(out, (std::vector<double>{1.5, -2.0, 3.25, 0.0}));
    }

    void positional_read_data()
    {
        QTest::addColumn<quint64>("pos");
        QTest::addColumn<quint64>("count");
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<bool>("end");
        QTest::addColumn<quint64>("pos_after");
        QTest::addColumn<std::vector<double>>("values");
        // Ten plus three frames leave the position at 13, with data still to come.
        QTest::newRow("middle") << quint64(10) << quint64(3) << false << false << quint64(13)
                                << two_inputs_frames({10, 11, 12});
        // The end of the data puts the position back to the first frame.
        QTest::newRow("last frames") << quint64(998) << quint64(10) << false << true << quint64(0)
                                     << two_inputs_frames({998, 999});
        // 997 + 3 is exactly 1000. The end is reported together with the last frames and not by a
        // further, empty read.
        QTest::newRow("exactly to the end") << quint64(997) << quint64(3) << false << true << quint64(0)
                                            << two_inputs_frames({997, 998, 999});
        // Two frames come from the tail and two from the head, so the position ends at 2. A cyclic
        // read that wraps reports no end.
        QTest::newRow("wrap") << quint64(998) << quint64(4) << true << false << quint64(2)
                              << two_inputs_frames({998, 999, 0, 1});
        // Starting at 1000 there is nothing to deliver. The end is reported, but the position
        // stays where it was, unlike in the rows that read up to the end.
        QTest::newRow("beyond the end")
            << quint64(1000) << quint64(5) << false << true << quint64(1000) << std::vector<double>{};
    }

    void positional_read()
    {
        QFETCH(quint64, pos);
        QFETCH(quint64, count);
        QFETCH(bool, cyclic);
        QFETCH(bool, end);
        QFETCH(quint64, pos_after);
        QFETCH(std::vector<double>, values);
        QVERIFY(copy_fixture("krec/two_inputs.krec", m_path));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        // The buffer is sized for the frames requested, two values each. The read then overwrites
        // count with the frames delivered.
        std::vector<double> out(count * 2, 99.0);
        QCOMPARE(reader.get_data(out.data(), pos, count, cyclic), end);
        QCOMPARE(pos, pos_after);
        // Cuts the buffer down to what was delivered: the row "last frames" asks for 10 frames, or
        // 20 values, and keeps 4.
        out.resize(count * 2);
        QCOMPARE(out, values);
    }

    // The sequential overload keeps the position inside the reader. Its result has another meaning
    // than that of the positional one: true is success, and the flag tells whether data remains,
    // going false at the end.
    void sequential_read()
    {
        QVERIFY(copy_fixture("krec/two_inputs.krec", m_path));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        std::vector<double> out(2 * 1200);
        reader.seek_to_start();
        bool flag = true;
        quint64 count = 600;
        QVERIFY(reader.get_data(out.data(), count, false, flag));
        QCOMPARE(count, quint64(600));
        QVERIFY(flag);
        // count must be set again, as the call before stored its result there. After 600 of 1000
        // frames, this request for 600 can only get 400.
        count = 600;
        QVERIFY(reader.get_data(out.data(), count, false, flag));
        QCOMPARE(count, quint64(400));
        QVERIFY(!flag);
        // The second read began at frame 600, so its frame 399 is frame 999 of the recording.
        QCOMPARE(out[2 * 399], 999.0 / 4.0);
        // Cyclic: the read carries on from the first frame.
        reader.seek_to_start();
        count = 1200;
        QVERIFY(reader.get_data(out.data(), count, true, flag));
        QCOMPARE(count, quint64(1200));
        // Output frame 1000 is the first one after the wrap, so it holds frame 0; output frame
        // 1199 holds frame 199, whose channel 1 is -199.
        QCOMPARE(out[2 * 1000], 0.0);
        QCOMPARE(out[2 * 1199 + 1], -199.0);
    }

    void trailing_partial_frame_is_not_a_frame()
    {
        QVERIFY(copy_fixture("krec/partial_frame.krec", m_path));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.channels, 3);
        // Only whole frames of three values count; the bytes left over at the end add neither a
        // frame nor any duration.
        QCOMPARE(reader.samples(), quint64(10));
        QCOMPARE(reader.duration, 0.1);
        std::vector<double> out(3 * 20);
        // Of the 20 frames asked for, only 8 and 9 exist. The values at 3 and 5 are then channels
        // 0 and 2 of frame 9, so the leftover bytes have not shifted the channels.
        quint64 pos = 8;
        quint64 count = 20;
        QVERIFY(reader.get_data(out.data(), pos, count, false));
        QCOMPARE(count, quint64(2));
        QCOMPARE(out[3], 9.0);
        QCOMPARE(out[5], 209.0);
    }

    void refused_headers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Data follows most of the broken headers, so those rows are refused for the header itself
        // and not for want of samples.
        const QByteArray samples(16, '\0');
        QTest::newRow("empty file") << QByteArray();
        // The size is passed explicitly because the bytes contain a zero, at which a plain C
        // string would end.
        QTest::newRow("cut length") << QByteArray("\x05\x00", 2);
        // Taken as a 32-bit length, these four bytes would ask for far more than the 16 that
        // follow.
        QTest::newRow("null header") << QByteArray("\xff\xff\xff\xff", 4) + samples;
        // The XML text alone has 23 characters, so the first 20 bytes cannot hold all of it.
        QTest::newRow("length beyond the file") << krec_bytes("<krec_header rate=\"1\"/>").left(20);
        QTest::newRow("not XML") << krec_bytes("<krec_header rate=", samples);
        // The children are as expected and only the root element differs, so the root's name has
        // to be checked.
        QTest::newRow("no krec_header")
            << krec_bytes("<other rate=\"1\"><recorder><input/></recorder></other>", samples);
        // A rate is required once there are inputs, since frames could not be turned into time
        // without it.
        QTest::newRow("inputs without rate")
            << krec_bytes("<krec_header><recorder><input/></recorder></krec_header>", samples);
        QTest::newRow("negative rate")
            << krec_bytes("<krec_header rate=\"-5\"><recorder><input/></recorder></krec_header>", samples);
    }

    void refused_headers()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(write_all(m_path, bytes));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(!reader.is_open);
        QCOMPARE(reader.samples(), quint64(0));
        double buffer[4] = {};
        quint64 pos = 0;
        quint64 count = 1;
        // Even a cyclic read on a reader that did not open must say it is at the end and deliver
        // nothing; otherwise a caller looping until the end would never stop.
        QVERIFY(reader.get_data(buffer, pos, count, true));
        QCOMPARE(count, quint64(0));
    }

    void recorder_without_inputs_has_no_frames()
    {
        // A recorder element without inputs is accepted, unlike a header with no recorder. Four
        // bytes of data follow, but a frame has no size here, so the frame count must be 0 and not
        // the result of a division by zero.
        QVERIFY(write_all(m_path, krec_bytes("<krec_header rate=\"10\"><recorder/></krec_header>", "abcd")));
        player_file_krec reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.channels, 0);
        QCOMPARE(reader.samples(), quint64(0));
        QCOMPARE(reader.duration, 0.0);
    }

    void played_by_the_playback_driver()
    {
        // The upper-case extension checks that the driver chooses the reader without regard to
        // case.
        const QString upper = m_dir.filePath("R.KREC");
        QVERIFY(copy_fixture("krec/two_inputs.krec", upper));
        kvr::hw::player p;
        QVERIFY(p.start(upper, -1.0));
        // The cast gives null for any other reader class, so this shows which one the driver
        // created. The device must then offer one analog input per channel, named as in the
        // header.
        QVERIFY(qobject_cast<player_file_krec*>(p.file()));
        QCOMPARE(p.kvr_device()->count_ai(), size_t(2));
        QCOMPARE(p.kvr_device()->ai(0)->name(), QString("a"));
        QCOMPARE(p.kvr_device()->ai(1)->name(), QString("input_1"));
        QCOMPARE(p.rate(), 1000.0);
    }

    void missing_file()
    {
        // Nothing creates this path. Construction must still succeed and leave a reader that is
        // not open and has no channels.
        player_file_krec reader(nullptr, m_dir.filePath("absent.krec"));
        QVERIFY(!reader.is_open);
        QCOMPARE(reader.channels, 0);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(tst_player_file_krec)
#include "tst_player_file_krec.moc"
