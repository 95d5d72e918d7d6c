/*
 * Opens WAV files with player_file_wav and checks which ones are accepted, how header fields are
 * turned into rate, channels and length, and what the two kinds of read deliver. Inputs are either
 * fixtures with expected results in a JSON file or byte strings put together in the test and
 * written to m_path. Integer samples are expected scaled to a range of -10 to 10, float samples
 * unchanged. Positional reads carry their position in an argument, whereas sequential reads
 * continue from one kept in the reader, so the calls in those tests build on each other.
 */
#include "kvr_hw/player_file_wav.h"

#include "wav_bytes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using kvr::hw::player_file_wav;
using namespace wav_bytes;

namespace {

// The folder comes from an environment variable that the test runner has to set.
QString fixture_dir()
{
    return QDir(qEnvironmentVariable("KVR_TEST_SOURCE_DIR")).filePath("data");
}

// Every frame of the reader through the positional read.
std::vector<double> all_frames(player_file_wav& reader)
{
    std::vector<double> out(reader.samples() * quint64(reader.channels));
    quint64 pos = 0;
    quint64 count = reader.samples();
    // With no frames the read is skipped and count stays 0, so the result is an empty vector.
    if (count > 0)
        reader.get_data(out.data(), pos, count, false);
    out.resize(count * quint64(reader.channels));
    return out;
}

// A system-format float file of the given frames (channels interleaved).
QByteArray own_file(quint16 channels, quint32 rate, std::initializer_list<float> values, quint32 step = 1)
{
    // Both size fields are 0xFFFFFFFF and left(8) keeps only the "data" chunk's id and size; the
    // samples follow directly. The reader therefore has to take the length from the file itself.
    // The block align is 4 bytes for each channel, one 32-bit float.
    return QByteArray("RIFF") + le<quint32>(0xFFFFFFFFu) + "WAVE" +
           junk(1700000000123, 0, QUuid("{01234567-89ab-cdef-0123-456789abcdef}"), step) +
           chunk("ds64", QByteArray(28, '\0')) + fmt(3, channels, rate, quint16(channels * 4), 32) +
           chunk("data", QByteArray(), 0xFFFFFFFFu).left(8) + floats(values);
}

} // namespace

class tst_player_file_wav : public QObject
{
    Q_OBJECT

private slots:
    // All tests reuse one path, so a test must write its own content before it opens m_path.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("f.wav");
    }

    void third_party_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("expected");
        QFile f(QDir(fixture_dir()).filePath("wav_fixtures.json"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
        // A file that fails to parse would give an empty object and no rows at all; the minimum
        // turns that into a failure.
        QVERIFY(all.size() >= 10);
        for (auto it = all.begin(); it != all.end(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key() << it.value().toObject();
    }

    void third_party_files()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, expected);
        player_file_wav reader(nullptr, QDir(fixture_dir()).filePath(name));
        // Some fixtures may be expected to be refused. For those the check ends here, as there are
        // no further fields to compare.
        QCOMPARE(reader.is_open, expected.value("open").toBool());
        if (!reader.is_open)
            return;
        QCOMPARE(reader.rate, expected.value("rate").toDouble());
        QCOMPARE(reader.channels, expected.value("channels").toInt());
        QCOMPARE(reader.samples(), quint64(expected.value("frames").toInt()));
        QCOMPARE(reader.duration, double(reader.samples()) / reader.rate);
        QVERIFY(!reader.creation_time().isValid()); // no "JUNK" chunk
        const std::vector<double> got = all_frames(reader);
        const QJsonArray values = expected.value("values").toArray();
        // The sizes must match before the loop, which indexes both lists by got.size().
        QCOMPARE(got.size(), size_t(values.size()));
        // The expected values went through decimal text, so a tiny difference is allowed. 17
        // significant digits in the message are enough to identify a double.
        for (size_t i = 0; i < got.size(); ++i)
            QVERIFY2(std::abs(got[i] - values.at(qsizetype(i)).toDouble()) <= 1e-12,
                     qPrintable(QString("value %1: %2").arg(i).arg(got[i], 0, 'g', 17)));
    }

    // The expected values follow one rule: the sample is shifted to the top of a 32-bit integer,
    // then scaled so that 2147483647 becomes 10. For 16 bits, 0x7FFF becomes 0x7FFF0000, which
    // gives about 9.9997 and not 10.
    void full_scale_integer_samples_data()
    {
        QTest::addColumn<quint16>("bits");
        QTest::addColumn<quint16>("width");
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<double>("value");
        QTest::newRow("16-bit max") << quint16(16) << quint16(2) << le<qint16>(0x7FFF)
                                    << 10.0 * 0x7FFF0000 / 2147483647.0;
        // The minimum must be exactly -10, as the vectors are compared with ==. Plain division by
        // 2147483647 would land slightly beyond it, near -10.000000005.
        QTest::newRow("16-bit min") << quint16(16) << quint16(2) << le<qint16>(-0x8000) << -10.0;
        // 8-bit samples are unsigned with 0x80 as the middle, so byte 0x00 is the minimum and not
        // silence.
        QTest::newRow("8-bit zero") << quint16(8) << quint16(1) << QByteArray(1, char(0x80)) << 0.0;
        QTest::newRow("8-bit min") << quint16(8) << quint16(1) << QByteArray(1, char(0x00)) << -10.0;
        QTest::newRow("32-bit max") << quint16(32) << quint16(4) << le<qint32>(0x7FFFFFFF) << 10.0;
        // 20 significant bits, left-justified in a 3-byte container.
        QTest::newRow("20 bits in 3 bytes, min")
            << quint16(20) << quint16(3) << QByteArray::fromHex("000080") << -10.0;
        // The bytes are little-endian: 00 00 40 reads as 0x400000, and at the top of 32 bits as
        // 0x40000000, slightly above 5 after scaling.
        QTest::newRow("20 bits in 3 bytes, half")
            << quint16(20) << quint16(3) << QByteArray::fromHex("000040") << 10.0 * 0x40000000 / 2147483647.0;
    }

    void full_scale_integer_samples()
    {
        QFETCH(quint16, bits);
        QFETCH(quint16, width);
        QFETCH(QByteArray, sample);
        QFETCH(double, value);
        // The container width is passed as the block align, which is right for the one channel
        // used here.
        QVERIFY(write_file(m_path, riff({fmt(1, 1, 1000, width, bits), chunk("data", sample)})));
        player_file_wav reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(all_frames(reader), std::vector<double>{value});
    }

    void refused_files_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One 16-bit sample. Together with pcm16 it makes a well-formed file, so a row is refused
        // for the one thing it changes.
        const QByteArray data = chunk("data", le<qint16>(1));
        const QByteArray pcm16 = fmt(1, 1, 8000, 2, 16);
        QTest::newRow("RF64") << riff({pcm16, data}, "RF64");
        QTest::newRow("not WAVE") << riff({pcm16, data}, "RIFF", "AVI ");
        QTest::newRow("extensible") << riff({fmt(0xFFFE, 1, 8000, 2, 16), data});
        QTest::newRow("ADPCM") << riff({fmt(2, 1, 8000, 2, 16), data});
        // Both chunks are present and valid; only their order is wrong.
        QTest::newRow("data before fmt") << riff({data, pcm16});
        QTest::newRow("no fmt") << riff({data});
        QTest::newRow("no data") << riff({pcm16, chunk("LIST", "INFO")});
        // The header and the 8-byte sample agree with each other, so only the unsupported float
        // width can be the reason.
        QTest::newRow("64-bit float") << riff({fmt(3, 1, 8000, 8, 64), chunk("data", le<double>(0.5))});
        QTest::newRow("float of 16 bits") << riff({fmt(3, 1, 8000, 2, 16), data});
        QTest::newRow("more bits than the container") << riff({fmt(1, 1, 8000, 2, 24), data});
        QTest::newRow("8-byte integers")
            << riff({fmt(1, 1, 8000, 8, 64), chunk("data", QByteArray(8, '\1'))});
        QTest::newRow("no channels") << riff({fmt(1, 0, 8000, 2, 16), data});
        // A block align of 3 cannot be divided evenly between 2 channels.
        QTest::newRow("block align not per channel") << riff({fmt(1, 2, 8000, 3, 8), data});
        QTest::newRow("zero rate") << riff({fmt(1, 1, 0, 2, 16), data});
        QTest::newRow("zero bits") << riff({fmt(1, 1, 8000, 2, 0), data});
        QTest::newRow("short fmt") << riff({chunk("fmt ", le<quint16>(1) + le<quint16>(1)), data});
        // 12 bytes of file header and 8 of chunk header leave 10 bytes of the "fmt " body.
        QTest::newRow("cut inside fmt") << riff({pcm16}).left(30);
        // The chunk claims far more than the file holds. Its body starts at 20, and 20 +
        // 0xFFFFFFF0 in 32 bits would wrap round to 4, back into the header, so the skip needs
        // wider arithmetic or a bounds check.
        QTest::newRow("huge chunk size") << riff({chunk("LIST", "INFO", 0xFFFFFFF0u), pcm16, data});
        QTest::newRow("empty file") << QByteArray();
    }

    void refused_files()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(write_file(m_path, bytes));
        player_file_wav reader(nullptr, m_path);
        QVERIFY(!reader.is_open);
        QCOMPARE(reader.samples(), quint64(0));
        // The reads deliver nothing from a refused file.
        double buffer[4] = {};
        quint64 pos = 0;
        quint64 count = 1;
        // Cyclic is the harder case: with zero frames there is nothing to wrap to, and the call
        // must still return.
        reader.get_data(buffer, pos, count, true);
        QCOMPARE(count, quint64(0));
    }

    void missing_file()
    {
        player_file_wav reader(nullptr, m_dir.filePath("absent.wav"));
        QVERIFY(!reader.is_open);
        QCOMPARE(reader.rate, 0.0);
        QCOMPARE(reader.channels, 0);
    }

    void own_format_fields()
    {
        // Four floats in two channels make two frames, and the rate field of 10000 is divided by
        // the sample step of 2.
        QVERIFY(write_file(m_path, own_file(2, 10000, {1.5f, -2.0f, 0.25f, 4.0f}, 2)));
        player_file_wav reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.rate, 5000.0); // "fmt " rate / sample step
        QCOMPARE(reader.sample_step(), 2);
        QCOMPARE(reader.channels, 2);
        // The first sample's offset: the length of everything own_file() puts before the values.
        QCOMPARE(reader.data_start, quint64(124));
        QCOMPARE(reader.samples(), quint64(2));
        QCOMPARE(reader.creation_time(), QDateTime::fromMSecsSinceEpoch(1700000000123));
        QCOMPARE(reader.record_id(), QUuid("{01234567-89ab-cdef-0123-456789abcdef}"));
        QCOMPARE(all_frames(reader), (std::vector<double>{1.5, -2.0, 0.25, 4.0}));
    }

    void zero_filled_junk_and_step()
    {
        // Another program's "JUNK" padding: epoch time, step 1.
        QVERIFY(write_file(m_path, riff({chunk("JUNK", QByteArray(28, '\0')), fmt(3, 1, 8000, 4, 32),
                                         chunk("data", floats({0.5f}))})));
        player_file_wav reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        QCOMPARE(reader.creation_time(), QDateTime::fromMSecsSinceEpoch(0));
        // The step field holds zero but reads as 1. It divides the rate, so a zero must not get
        // that far.
        QCOMPARE(reader.sample_step(), 1);
        QCOMPARE(reader.rate, 8000.0);
    }

    void growing_file_is_followed()
    {
        QVERIFY(write_file(m_path, own_file(1, 1000, {1.0f, 2.0f})));
        player_file_wav reader(nullptr, m_path);
        QCOMPARE(reader.samples(), quint64(2));
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::Append));
        // 10 bytes are added to 8 bytes of samples. 18 / 4 rounds down to 4 frames, and the
        // incomplete one stays hidden.
        f.write(floats({3.0f, 4.0f}) + QByteArray(2, '\0')); // and half a frame
        // Closing flushes the appended bytes; before that the reader might not see them in the
        // file.
        f.close();
        // The same reader gives a new count without being reopened, so callers must not treat
        // samples() as fixed.
        QCOMPARE(reader.samples(), quint64(4));
        QCOMPARE(all_frames(reader), (std::vector<double>{1, 2, 3, 4}));
    }

    void positional_read()
    {
        QVERIFY(write_file(m_path, own_file(1, 1000, {0, 1, 2, 3, 4})));
        player_file_wav reader(nullptr, m_path);
        double out[16] = {};

        quint64 pos = 5;
        quint64 count = 3;
        // True means the read reached the end, whether it delivered nothing, a shortened block or
        // exactly the rest. Cyclic reads below return false.
        QVERIFY(reader.get_data(out, pos, count, false)); // at the end
        QCOMPARE(count, quint64(0));

        pos = 3;
        count = 4;
        QVERIFY(reader.get_data(out, pos, count, false)); // across the end: shortened
        QCOMPARE(count, quint64(2));
        QCOMPARE(pos, quint64(5));
        QCOMPARE(out[0], 3.0);
        QCOMPARE(out[1], 4.0);

        pos = 3;
        count = 2;
        QVERIFY(reader.get_data(out, pos, count, false)); // exactly to the end
        QCOMPARE(count, quint64(2));

        pos = 3;
        count = 9;
        QVERIFY(!reader.get_data(out, pos, count, true)); // cyclic wraps, twice
        QCOMPARE(count, quint64(9));
        // (3 + 9) mod 5 = 2, the frame after the last one delivered.
        QCOMPARE(pos, quint64(2));
        const std::vector<double> wrapped(out, out + 9);
        QCOMPARE(wrapped, (std::vector<double>{3, 4, 0, 1, 2, 3, 4, 0, 1}));

        pos = 1;
        count = 4;
        QVERIFY(!reader.get_data(out, pos, count, true)); // cyclic, ends on the last frame
        // 1 + 4 = 5 is the end, and it is reported as 0 so that the next cyclic read can start
        // from it directly.
        QCOMPARE(pos, quint64(0));
    }

    void sequential_read()
    {
        QVERIFY(write_file(m_path, own_file(1, 1000, {0, 1, 2})));
        player_file_wav reader(nullptr, m_path);
        double out[8] = {};
        bool flag = true;

        // A fresh reader stands at the end of the file: it rewinds and, not
        // cyclic, delivers nothing.
        quint64 count = 2;
        QVERIFY(reader.get_data(out, count, false, flag));
        QCOMPARE(count, quint64(0));
        // The cleared flag tells the caller that the reader rewound without delivering. It is not
        // set again by the reader, so it is put back to true before the next call.
        QVERIFY(!flag);

        count = 2;
        flag = true;
        // The rewind of the previous call put the reader at frame 0, so this delivers 0 and 1 and
        // leaves it at frame 2.
        QVERIFY(reader.get_data(out, count, false, flag));
        QCOMPARE(count, quint64(2));
        QVERIFY(flag);
        QCOMPARE(out[1], 1.0);

        count = 5;
        // Continues at frame 2 and wraps twice: 2, then 0, 1, 2, then 0.
        QVERIFY(reader.get_data(out, count, true, flag));
        QCOMPARE(count, quint64(5));
        const std::vector<double> got(out, out + 5);
        QCOMPARE(got, (std::vector<double>{2, 0, 1, 2, 0}));
    }

    void cyclic_sequential_read_of_an_empty_file_returns()
    {
        QVERIFY(write_file(m_path, own_file(1, 1000, {})));
        player_file_wav reader(nullptr, m_path);
        QVERIFY(reader.is_open);
        double out[4] = {};
        bool flag = true;
        quint64 count = 4;
        // A loop that only rewinds and retries would never end here, as no pass delivers a frame.
        // The read must give up with a zero count.
        QVERIFY(reader.get_data(out, count, true, flag));
        QCOMPARE(count, quint64(0));
    }

private:
    // One folder for the whole run, removed with the test object; each test overwrites the file in
    // it.
    QTemporaryDir m_dir;
    QString m_path;
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_player_file_wav)
#include "tst_player_file_wav.moc"
