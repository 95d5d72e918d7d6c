/*
 * Checks a WAV recorder by feeding it ramp data and examining the files it leaves, through raw
 * header bytes at fixed offsets and through the WAV reader. A test builds a signal source and a
 * recorder over its inputs, starts the recorder, pushes blocks, and ends the recording by hand, by
 * a time limit or by deleting an object. The expected sizes rest on one layout: a 124-byte header
 * with 64-bit sizes at bytes 64 and 72, then interleaved 32-bit floats. Where a pre-history is
 * wanted, the source has to run before the start.
 */
#include "kvr_hw/analog_input.h"
#include "kvr_hw/player_file_wav.h"
#include "kvr_hw/recorder_wav.h"

#include "recording_fixture.h"
#include "wav_bytes.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using fixture::ramp;
using kvr::hw::player_file_wav;
using kvr::hw::recorder_wav;
using wav_bytes::at;

namespace {

// Both counts are in bytes: riff covers the file less its first 8 bytes, data the samples alone. A
// finished file of 12124 bytes therefore gives 12116 and 12000.
struct sizes
{
    quint64 riff = 0;
    quint64 data = 0;
};

// Needs at least 80 bytes, because the second field covers bytes 72 to 79.
sizes sizes_of(const QByteArray& bytes)
{
    return sizes{at<quint64>(bytes, 64), at<quint64>(bytes, 72)};
}

// Every frame of a WAV file as the reader sees it.
std::vector<double> read_back(const QString& path)
{
    player_file_wav reader(nullptr, path);
    // Values are interleaved, so 500 frames of 2 channels take 1000 doubles.
    std::vector<double> out(reader.samples() * quint64(reader.channels));
    quint64 pos = 0;
    quint64 count = reader.samples();
    // A file without frames yields an empty vector, and the reader is not asked for data.
    if (count > 0)
        reader.get_data(out.data(), pos, count, false);
    return out;
}

// Builds the expected samples from frame first up to, but not including, last, in the interleaved
// order of read_back(), so the two vectors compare directly. ramp_frames(2300, 2800, 2) gives 1000
// values, starting with frame 2300 of both channels.
std::vector<double> ramp_frames(quint64 first, quint64 last, int channels)
{
    std::vector<double> out;
    for (quint64 f = first; f < last; ++f)
        for (int c = 0; c < channels; ++c)
            out.push_back(ramp(f, c));
    return out;
}

} // namespace

class tst_recorder_wav : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Replacing the pointer
    // deletes the former directory with its files, so a fixed name such as rec.wav cannot pick up
    // the output of an earlier row.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void header_of_a_new_file()
    {
        fixture::source s(25600, 4);
        recorder_wav r(s.inputs, 0.0);
        QVERIFY(r.start(0, "", m_dir->path(), "h"));
        s.feed(256);
        QVERIFY(r.is_writing());
        // The file is read while the recorder still has it open, so the whole header must already
        // be on disk after the first block.
        const QByteArray bytes = wav_bytes::read_file(m_dir->filePath("h.wav"));
        QVERIFY(bytes.size() >= 124);
        QCOMPARE(bytes.mid(0, 4), QByteArray("RIFF"));
        // The 32-bit size is filled with ones because the real sizes live in the 64-bit fields of
        // the ds64 chunk; the data chunk's size at byte 120 is treated the same way.
        QCOMPARE(bytes.mid(4, 4).toHex(), QByteArray("ffffffff"));
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEJUNK"));
        QCOMPARE(at<quint32>(bytes, 16), quint32(36));
        QCOMPARE(at<qint64>(bytes, 20), r.creation_time());
        // Index of the file's first frame within the recording; it is above zero only in later
        // fragments.
        QCOMPARE(at<qint64>(bytes, 28), qint64(0));
        // The identifier in RFC 4122 order: its text form read as hex pairs.
        QCOMPARE(bytes.mid(36, 16).toHex(), r.id().toString(QUuid::Id128).toLatin1());
        // The sample step, 1 when no thinning was asked for.
        QCOMPARE(at<quint32>(bytes, 52), quint32(1));
        QCOMPARE(bytes.mid(56, 4), QByteArray("ds64"));
        QCOMPARE(at<quint32>(bytes, 60), quint32(28));
        QCOMPARE(bytes.mid(80, 12), QByteArray(12, '\0'));
        QCOMPARE(bytes.mid(92, 8), QByteArray("fmt \x10\0\0\0", 8));
        // Little-endian fields: tag 3 for float samples, 4 channels, rate 0x6400 = 25600, byte
        // rate 0x64000 = 25600 * 16 = 409600, 16 bytes per frame, 32 bits per sample.
        QCOMPARE(bytes.mid(100, 16).toHex(' '),
                 QByteArray("03 00 04 00 00 64 00 00 00 40 06 00 10 00 20 00"));
        QCOMPARE(bytes.mid(116, 4), QByteArray("data"));
        QCOMPARE(bytes.mid(120, 4).toHex(), QByteArray("ffffffff"));
    }

    void finished_file_carries_exact_sizes_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<quint64>("block");
        QTest::newRow("0.3 s at 10 kHz, before the first patch") << 10000.0 << 1 << 3 << quint64(1000);
        QTest::newRow("3 channels, 2.35 s") << 1000.0 << 3 << 47 << quint64(50);
        QTest::newRow("fractional rate") << 8533.333 << 2 << 10 << quint64(853);
    }

    void finished_file_carries_exact_sizes()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        QFETCH(int, blocks);
        QFETCH(quint64, block);
        fixture::source s(rate, channels);
        recorder_wav r(s.inputs, 0.0);
        QVERIFY(r.start(0, "", m_dir->path(), "rec"));
        s.run(blocks, block);
        r.finish_writing(true);
        const quint64 frames = quint64(blocks) * block;
        const QByteArray bytes = wav_bytes::read_file(m_dir->filePath("rec.wav"));
        // First row: 3 blocks of 1000 mono frames make 12000 sample bytes, a 12124-byte file and a
        // riff size of 12116. That recording ends before any periodic patch, so finishing alone
        // has to write the sizes.
        QCOMPARE(quint64(bytes.size()), 124 + frames * quint64(channels) * 4);
        QCOMPARE(sizes_of(bytes).data, frames * quint64(channels) * 4);
        QCOMPARE(sizes_of(bytes).riff, quint64(bytes.size()) - 8);
        QCOMPARE(at<quint32>(bytes, 104), quint32(std::round(rate)));
        // The byte rate comes from the unrounded rate. At 8533.333 Hz and 2 channels it is 68266,
        // while the rounded rate would give 8533 * 8 = 68264.
        QCOMPARE(at<quint32>(bytes, 108), quint32(channels * rate * 4));
        QCOMPARE(read_back(m_dir->filePath("rec.wav")), ramp_frames(0, frames, channels));
    }

    void sizes_are_patched_while_recording()
    {
        // 2 channels at 1000 Hz: a patch every 1000 values, i.e. every 0.5 s.
        fixture::source s(1000, 2);
        recorder_wav r(s.inputs, 0.0);
        QVERIFY(r.start(0, "", m_dir->path(), "rec"));
        s.run(31, 50); // 1.55 s
        QVERIFY(r.is_writing());
        const QByteArray bytes = wav_bytes::read_file(m_dir->filePath("rec.wav"));
        // 1550 frames are 3100 values, so the latest patch came at value 3000 and the header
        // leaves out the last 100.
        QCOMPARE(sizes_of(bytes).data, quint64(3000 * 4));
        QCOMPARE(sizes_of(bytes).riff, quint64(124 + 3000 * 4 - 8));
        // A lower bound only: samples after the patch may or may not have reached the disk yet.
        QVERIFY(bytes.size() >= 124 + 3000 * 4);
    }

    void block_writes_match_frame_writes()
    {
        // The plain path converts and writes whole runs; a stop trigger that
        // never fires sends every value through write() instead. Both files
        // must hold the same bytes from the sizes on, mid-recording (the size
        // patches fall inside frames: 3 channels, a patch every 1000 values)
        // and finished, with a pre-history and fragments.
        std::vector<QByteArray> mid;
        // One entry per write path, each holding the three fragments in order.
        std::vector<std::vector<QByteArray>> done;
        for (bool frames : {false, true}) {
            fixture::source s(1000, 3);
            recorder_wav r(s.inputs, 0.25);
            s.run(4, 100);
            QJsonObject request{{"dir", m_dir->path()},
                                {"file_name", frames ? "frames" : "block"},
                                {"time", 2.7},
                                {"fragment_time", 1.2}};
            // The level of 1e300 is out of reach for the ramp, so the trigger changes the write
            // path without ending the recording early.
            if (frames)
                request.insert("stop_trigger",
                               QJsonObject{{"channel", 1}, {"level", 1e300}, {"front", true}});
            QVERIFY(r.start(request));
            s.run(9, 70);
            QVERIFY(r.is_writing());
            // Cutting the first 56 bytes drops the creation time and the identifier, which belong
            // to one recording and would differ between the two. 250 history and 630 live frames
            // make 2640 values here, so the last patch was at 2000, two values into frame 666
            // counted from zero.
            mid.push_back(wav_bytes::read_file(r.path()).mid(56));
            s.run(40, 70);
            QVERIFY(!r.is_writing());
            const QString base = m_dir->filePath(frames ? "frames" : "block");
            done.push_back({wav_bytes::read_file(base + ".wav").mid(56),
                            wav_bytes::read_file(base + ".0001.wav").mid(56),
                            wav_bytes::read_file(base + ".0002.wav").mid(56)});
        }
        // On disk mid-recording: what the last size patch wrote out.
        QCOMPARE(mid[0].size(), qsizetype(124 - 56 + 2000 * 4));
        QCOMPARE(mid[0], mid[1]);
        QCOMPARE(done[0], done[1]);
        // 2.7 s is 2700 frames; two fragments of 1200 leave 300 for the third.
        QCOMPARE(done[0][2].size(), qsizetype(124 - 56 + 3 * 4 * 300));
    }

    void fragments_have_their_own_header()
    {
        fixture::source s(1000, 2);
        recorder_wav r(s.inputs, 0.2);
        s.run(5, 100);
        QVERIFY(r.start(QJsonObject{
            {"dir", m_dir->path()}, {"file_name", "frag"}, {"time", 2.5}, {"fragment_time", 1.0}}));
        // The 200 history frames count towards the 2500 requested, so 2300 live ones are enough
        // and the recording stops by itself within these 3000.
        s.run(30, 100);
        QVERIFY(!r.is_writing());
        const QByteArray first = wav_bytes::read_file(m_dir->filePath("frag.wav"));
        const QByteArray second = wav_bytes::read_file(m_dir->filePath("frag.0001.wav"));
        const QByteArray third = wav_bytes::read_file(m_dir->filePath("frag.0002.wav"));
        QCOMPARE(at<qint64>(first, 28), qint64(0));
        QCOMPARE(at<qint64>(second, 28), qint64(1000)); // 200 history + 800 live frames before it
        QCOMPARE(at<qint64>(third, 28), qint64(2000));
        // Creation time and identifier are shared by all fragments; they tie the files together,
        // and the start frame gives their order.
        QCOMPARE(at<qint64>(second, 20), at<qint64>(first, 20));
        QCOMPARE(at<qint64>(third, 20), at<qint64>(first, 20));
        QCOMPARE(second.mid(36, 16), first.mid(36, 16));
        const quint64 expected[] = {1000, 1000, 500};
        const QByteArray* files[] = {&first, &second, &third};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sizes_of(*files[i]).data, expected[i] * 2 * 4);
            QCOMPARE(sizes_of(*files[i]).riff, quint64(files[i]->size()) - 8);
        }
        // 500 frames ran before the start and the last 200 were kept, so the recording begins at
        // source frame 300 and its third fragment at 300 + 2000 = 2300.
        QCOMPARE(read_back(m_dir->filePath("frag.0002.wav")), ramp_frames(2300, 2800, 2));
        QVERIFY(QFile::exists(m_dir->filePath("frag.0002.wav.info")));
    }

    void finishing_paths_patch_the_sizes_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("device deleted") << 0;
        QTest::newRow("recorder destroyed") << 1;
        QTest::newRow("channel deleted") << 2;
    }

    // Ends a recording without finish_writing(). For a deleted device or channel the recorder is
    // still alive when the file is read, so the deletion itself must have completed the sizes: 300
    // frames * 2 channels * 4 bytes = 2400.
    void finishing_paths_patch_the_sizes()
    {
        QFETCH(int, how);
        auto s = std::make_unique<fixture::source>(1000, 2);
        auto r = std::make_unique<recorder_wav>(s->inputs, 0.0);
        QSignalSpy finished(r.get(), &recorder_wav::finished);
        QVERIFY(r->start(0, "", m_dir->path(), "rec"));
        s->run(3, 100);
        if (how == 0) {
            s.reset();
            QCOMPARE(finished.size(), 1);
        } else if (how == 1) {
            r.reset();
        } else {
            delete s->inputs[0];
            QCOMPARE(finished.size(), 1);
        }
        const QByteArray bytes = wav_bytes::read_file(m_dir->filePath("rec.wav"));
        QCOMPARE(bytes.size(), 124 + 300 * 2 * 4);
        QCOMPARE(sizes_of(bytes).data, quint64(300 * 2 * 4));
        QCOMPARE(sizes_of(bytes).riff, quint64(bytes.size() - 8));
    }

    void sample_step_halves_the_stored_rate()
    {
        fixture::source s(10000, 1);
        recorder_wav r(s.inputs, 0.0);
        r.set_samples_step(2);
        QVERIFY(r.start(0, "", m_dir->path(), "step"));
        // Of 2000 frames fed every second one is stored, which leaves 1000 frames at 5000 Hz,
        // still the same 0.2 s.
        s.run(2, 1000);
        r.finish_writing(true);
        player_file_wav reader(nullptr, m_dir->filePath("step.wav"));
        QVERIFY(reader.is_open);
        QCOMPARE(reader.rate, 5000.0);
        QCOMPARE(reader.sample_step(), 2);
        QCOMPARE(reader.samples(), quint64(1000));
        QCOMPARE(reader.record_id(), r.id());
    }

    void creation_time_can_be_overwritten()
    {
        fixture::source s(1000, 1);
        recorder_wav r(s.inputs, 0.0);
        // Refused before the start, when there is no file whose header could be changed.
        QVERIFY(!r.set_creation_time(QDateTime::fromMSecsSinceEpoch(5)));
        QVERIFY(r.start(0, "", m_dir->path(), "t"));
        s.feed(100);
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1234567890123);
        QVERIFY(r.set_creation_time(when));
        // A further block after the header was rewritten shows that recording continues; the
        // reader must count 200 frames.
        s.feed(100);
        const qint64 own = r.creation_time();
        r.finish_writing(true);
        // The overwrite reaches the file only: the recorder goes on reporting its own start time.
        QVERIFY(own != when.toMSecsSinceEpoch());
        player_file_wav reader(nullptr, m_dir->filePath("t.wav"));
        QCOMPARE(reader.creation_time(), when);
        QCOMPARE(reader.samples(), quint64(200));
    }

    void sidecar_of_driver_inputs_gives_readers_their_calibration()
    {
        kvr::device dev;
        dev.set_name("Cluster");
        dev.set_rate(1000);
        auto* a = new kvr::hw::analog_input("A1", true, true, &dev);
        auto* b = new kvr::hw::analog_input("A2", false, false, &dev);
        dev.add_ai(a);
        dev.add_ai(b);
        a->set_sensitivity(0.01);
        a->set_iepe(true);
        b->set_gain(4.0);
        b->set_offset(-0.25);
        // A channel derived from an input. Its sidecar entry names A2 as parent, and the reader
        // finds the calibration through that link.
        auto* derived = new kvr::analog_data(b);
        derived->set_name("B filtered");

        recorder_wav r(std::vector<kvr::analog_data*>{a, b, derived}, 0.0);
        QVERIFY(r.start(0, "", m_dir->path(), "inputs"));
        QFile f(m_dir->filePath("inputs.wav.info"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray channels =
            QJsonDocument::fromJson(f.readAll()).object().value("hw").toObject().value("channels").toArray();
        QCOMPARE(channels.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject input = channels.at(i).toObject();
            QCOMPARE(input.value("node").toString(), QString("kvr::hw::analog_input"));
            QVERIFY(!input.contains("parent"));
        }
        QCOMPARE(channels.at(0).toObject().value("is_iepe").toBool(), true);
        QCOMPARE(channels.at(2).toObject().value("parent").toObject().value("name").toString(),
                 QString("A2"));

        // One block of raw values, as the driver base hands it out.
        std::vector<double> raw{0.01, 4.0, 0.02, 8.0};
        dev.lock_ai();
        // The block is interleaved with a stride of 2: the first input takes 0.01 and 0.02, the
        // second 4.0 and 8.0.
        a->set_data(raw.data(), 4, 0, 2);
        b->set_data(raw.data(), 4, 1, 2);
        dev.emit_received_data();
        dev.unlock_ai();
        r.finish_writing(true);

        // The readers take each channel's calibration from the input it was derived from.
        player_file_wav reader(nullptr, m_dir->filePath("inputs.wav"));
        QVERIFY(reader.is_open);
        QCOMPARE(reader.sensitivity(0), 0.01);
        // No sensitivity was set on A2, so this is the value an input starts with.
        QCOMPARE(reader.sensitivity(2), 0.001);
        QCOMPARE(reader.gain(2), 4.0);
        QCOMPARE(reader.offset(2), -0.25);
        std::vector<double> frames(6);
        quint64 pos = 0;
        quint64 count = 2;
        reader.get_data(frames.data(), pos, count, false);
        QCOMPARE(count, quint64(2));
        // Engineering units: raw / (sensitivity * gain) - offset.
        QCOMPARE(frames[0], 1.0);
        // 4.0 / (0.001 * 4) + 0.25 = 1000.25; the derived channel passes the same value on.
        QCOMPARE(frames[1], 1000.25);
        QCOMPARE(frames[2], 1000.25);
    }

    void full_disk_leaves_a_consistent_file()
    {
#ifndef KVR_RECORD_HELPER
        QSKIP("the recording helper is not built");
#else
        // 3 channels of floats at 1000 Hz are 12 kB per second; the limit is
        // reached after about 4 s and cuts a frame in two.
        constexpr rlim_t limit = 50003;
        const QString logs = m_dir->filePath("logs");
        QVERIFY(QDir().mkpath(logs));
        QProcess helper;
        // The modifier runs in the child before the helper is executed, so the limit does not
        // touch the test process. Exceeding it raises SIGXFSZ, which would kill the helper; with
        // the signal ignored, the write fails with an error that the recorder can handle.
        helper.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        helper.start(KVR_RECORD_HELPER, {m_dir->path(), "3", "1000", "20", logs});
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray out = helper.readAllStandardOutput();
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                 (out + helper.readAllStandardError()).constData());

        const QByteArray bytes = wav_bytes::read_file(m_dir->filePath("full.wav"));
        QVERIFY(bytes.size() > 124 && bytes.size() <= qsizetype(limit));
        // The limit leaves 49879 bytes for samples, which is 4156 frames and 7 bytes. The broken
        // frame must be cut off, and the sizes must match what remains.
        QCOMPARE((bytes.size() - 124) % 12, qsizetype(0)); // whole frames only
        QCOMPARE(sizes_of(bytes).data, quint64(bytes.size() - 124));
        QCOMPARE(sizes_of(bytes).riff, quint64(bytes.size() - 8));
        const quint64 frames = quint64(bytes.size() - 124) / 12;
        // Guards against a recorder that passes the checks above by throwing away far more than
        // the broken frame.
        QVERIFY(frames > 3000);
        QCOMPARE(read_back(m_dir->filePath("full.wav")), ramp_frames(0, frames, 3));

        QString log;
        for (const QString& name : QDir(logs).entryList(QDir::Files))
            log += QString::fromUtf8(wav_bytes::read_file(QDir(logs).filePath(name)));
        // The size limit applies to each file separately, so the log can still be written after
        // the recording has hit it.
        QVERIFY2(log.contains("[recorder]::error writing file: " + m_dir->filePath("full.wav")),
                 qPrintable(log));
#endif
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(tst_recorder_wav)
#include "tst_recorder_wav.moc"
