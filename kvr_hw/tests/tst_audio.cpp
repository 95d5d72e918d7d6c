// The sound-card driver without a sound device: its byte ring, its sine
// output, its inputs, its descriptor and its XML.
#include "kvr_hw/audio.h"
#include "kvr_hw/audio_analog_input.h"
#include "kvr_hw/audio_input_device.h"
#include "kvr_hw/audio_output_device.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

using kvr::hw::audio;
using kvr::hw::audio_input_device;
using kvr::hw::audio_output_device;

namespace {

// The back inserter lets the ring decide how many bytes come out: the vector grows by what
// get_data() delivers and stays empty when no whole frame is waiting.
std::vector<char> drain(audio_input_device& ring)
{
    std::vector<char> out;
    ring.get_data(std::back_inserter(out));
    return out;
}

QAudioFormat format(QAudioFormat::SampleFormat sample, int channels, int rate)
{
    QAudioFormat f;
    f.setSampleFormat(sample);
    f.setChannelCount(channels);
    f.setSampleRate(rate);
    return f;
}

// Reads count values of type T, counted across the channels and not in frames: 10 values of stereo
// are 5 frames. QIODevice::read() may return fewer bytes, or -1 on an error. The maximum turns -1
// into an empty vector, and the division drops a value that arrived only in part, so a short read
// shows up as a size mismatch in the caller's comparison.
template <typename T>
std::vector<T> samples(audio_output_device& out, qint64 count)
{
    std::vector<T> v(static_cast<size_t>(count));
    const qint64 got = out.read(reinterpret_cast<char*>(v.data()), count * qint64(sizeof(T)));
    v.resize(size_t(std::max<qint64>(got, 0)) / sizeof(T));
    return v;
}

} // namespace

// Each test builds its own ring, output or driver, so they share no state and can run alone or in
// any order. No test opens a real device: the ring and the sine output are driven directly as
// QIODevices, and the driver is either left unstarted or started on an id that does not exist.
class tst_audio : public QObject
{
    Q_OBJECT

private slots:
    void ring_holds_one_second()
    {
        // Before set_buffer() the ring already has a capacity of 1000 bytes. Afterwards it is the
        // rate times the frame size: 48000 frames of 2 channels with 2 bytes each make 192000
        // bytes.
        audio_input_device ring;
        ring.open(QIODevice::WriteOnly);
        QCOMPARE(ring.capacity(), qint64(1000));
        ring.set_buffer(48000, 2 * 2);
        QCOMPARE(ring.capacity(), qint64(192000));
        QCOMPARE(ring.frame_size(), 4);
        // No channels or an unknown format: nothing is accepted.
        ring.set_buffer(48000, 0);
        QCOMPARE(ring.write("abcd", 4), qint64(0));
        QVERIFY(drain(ring).empty());
    }

    // Each row lists writes and, at the same position, what a read directly after that write must
    // return. Bytes left over from an incomplete frame stay in the ring for the next pair: in the
    // first row "d" waits until "efg" arrives, and then "g" waits in its turn.
    void ring_delivers_whole_frames_data()
    {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("reads");
        // A ring of 12 bytes with frames of 3.
        QTest::newRow("partial frame waits") << QStringList{"abcd", "efg"} << QStringList{"abc", "def"};
        // The first 9 bytes leave 3 free up to the end of the ring, so the second write puts "jkl"
        // there and "mno" at the start. The read has to join both parts.
        QTest::newRow("across the end")
            << QStringList{"abcdefghi", "jklmno"} << QStringList{"abcdefghi", "jklmno"};
        QTest::newRow("frames gather")
            << QStringList{"ab", "cd", "ef", ""} << QStringList{"", "abc", "def", ""};
        // Exactly one ring between reads is a full ring, not an empty one.
        QTest::newRow("one ring exactly")
            << QStringList{"abcdefghijkl", "mno"} << QStringList{"abcdefghijkl", "mno"};
        // A writer more than a ring ahead overwrites what was not read; the
        // reader skips whole frames to the oldest kept one.
        QTest::newRow("overrun") << QStringList{"abcdefghijklmnop", "qr"} << QStringList{"ghijklmno", "pqr"};
    }

    void ring_delivers_whole_frames()
    {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, reads);
        audio_input_device ring;
        ring.open(QIODevice::WriteOnly);
        ring.set_buffer(4, 3);
        QCOMPARE(ring.capacity(), qint64(12));
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const QByteArray w = writes[i].toLatin1();
            // write() reports the full size even in the overrun row, where older bytes are lost:
            // an overrun is not an error to the writer.
            QCOMPARE(ring.write(w), qint64(w.size()));
            const std::vector<char> r = drain(ring);
            QCOMPARE(QByteArray(r.data(), qsizetype(r.size())), reads[i].toLatin1());
        }
    }

    void ring_between_two_threads()
    {
        // The writer sends a count in bytes of odd sizes, never more than a ring
        // ahead of the reader; the reader must see every value once, in order.
        audio_input_device ring;
        ring.open(QIODevice::WriteOnly);
        // A ring of 4000 bytes with frames of 4, so one frame carries one quint32 and a lost,
        // repeated or shifted byte changes a value.
        ring.set_buffer(1000, 4);
        constexpr quint32 values = 200000;
        std::atomic<quint64> read_bytes{0};
        std::thread writer([&] {
            std::vector<char> all(values * 4);
            for (quint32 v = 0; v < values; ++v)
                std::memcpy(all.data() + 4 * v, &v, 4);
            size_t at = 0;
            size_t piece = 1;
            while (at < all.size()) {
                const size_t n = std::min(all.size() - at, piece);
                // The limit of 3000 unread bytes stays below the capacity of 4000, so an overrun
                // cannot explain a wrong value. read_bytes is stored after the read, so it can
                // only lag behind the reader and makes the writer wait longer, not shorter. It
                // never exceeds at, which keeps the unsigned subtraction from wrapping.
                while (at + n - read_bytes.load() > 3000)
                    std::this_thread::yield();
                ring.write(all.data() + at, qint64(n));
                at += n;
                // The sizes run from 1 to 37 and start again, so frames are split between writes
                // at changing places.
                piece = piece % 37 + 1;
            }
        });
        std::vector<char> got;
        QDeadlineTimer deadline(30000);
        while (got.size() < values * 4 && !deadline.hasExpired()) {
            ring.get_data(std::back_inserter(got));
            read_bytes.store(got.size());
        }
        writer.join();
        QCOMPARE(got.size(), size_t(values * 4));
        for (quint32 v = 0; v < values; ++v) {
            quint32 x;
            std::memcpy(&x, got.data() + 4 * v, 4);
            if (x != v)
                QFAIL(qPrintable(QString("value %1 reads %2").arg(v).arg(x)));
        }
    }

    void sine_int16_at_a_quarter_of_the_rate()
    {
        const double freqs[] = {2000.0, 1000.0};
        audio_output_device out(format(QAudioFormat::Int16, 2, 8000), freqs);
        // Unbuffered matters here: otherwise QIODevice reads ahead into its own buffer, and
        // samples computed before set_freq() would still be served after it.
        QVERIFY(out.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QCOMPARE(out.channel_count(), 2);
        QCOMPARE(out.size(), qint64(100000000000));
        QVERIFY(!out.atEnd());
        // Channel 0 at fs / 4, channel 1 at fs / 8 (sin(pi / 4) = 0.7071...).
        QCOMPARE(samples<qint16>(out, 10),
                 (std::vector<qint16>{0, 0, 32767, 23170, 0, 32767, -32767, 23170, 0, 0}));
        // The phase runs on into the next read, and a frequency change keeps it.
        out.set_freq(1, 2000.0);
        QCOMPARE(samples<qint16>(out, 4), (std::vector<qint16>{32767, 32767, 0, 0}));
        out.set_freq(500.0);
        QCOMPARE(out.freq(0), 500.0);
        QCOMPARE(out.freq(1), 500.0);
        // Asking for a channel beyond the last one gives 0.
        QCOMPARE(out.freq(2), 0.0);
    }

    void sine_formats_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<QList<qint64>>("values");
        // Samples 0, 1, 2, 3 of a sine at a quarter of the rate: 0, 1, 0, -1.
        QTest::newRow("unsigned 8") << int(QAudioFormat::UInt8) << QList<qint64>{127, 255, 127, 0};
        // The range is symmetric: the negative peak is -2147483647, one above the smallest qint32.
        QTest::newRow("signed 32") << int(QAudioFormat::Int32)
                                   << QList<qint64>{0, 2147483647, 0, -2147483647};
    }

    void sine_formats()
    {
        QFETCH(int, sample);
        QFETCH(QList<qint64>, values);
        const double freq = 12000.0;
        // The frequencies are passed as a plain pointer without a length, so it must point to one
        // value for each channel; for a single channel the address of one double is enough.
        audio_output_device out(format(QAudioFormat::SampleFormat(sample), 1, 48000), &freq);
        QVERIFY(out.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QList<qint64> got;
        if (sample == QAudioFormat::UInt8) {
            for (quint8 v : samples<quint8>(out, 4))
                got << v;
        } else {
            for (qint32 v : samples<qint32>(out, 4))
                got << v;
        }
        QCOMPARE(got, values);
    }

    void sine_float_and_unusable_formats()
    {
        const double freq = 100.0;
        audio_output_device f(format(QAudioFormat::Float, 1, 1000), &freq);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const std::vector<float> v = samples<float>(f, 3);
        QCOMPARE(v.size(), size_t(3));
        // Frame 2 at 100 Hz and a rate of 1000: sin(0.4 * pi), about 0.951. A float sample is the
        // sine itself, without scaling.
        QCOMPARE(v[2], float(std::sin(2 * 2.0 * M_PI / 1000 * 100)));

        // An unknown format still opens, but a read yields 0 bytes.
        audio_output_device unknown(format(QAudioFormat::Unknown, 1, 1000), &freq);
        QVERIFY(unknown.open(QIODevice::ReadOnly));
        char buffer[16];
        QCOMPARE(unknown.read(buffer, 16), qint64(0));
    }

    void sine_reads_whole_frames_only()
    {
        // Stereo 16-bit: a frame is 4 bytes; a request of 10 gets 8, and the
        // next read starts on a frame boundary with the next sample.
        const double freqs[] = {2000.0, 2000.0};
        audio_output_device out(format(QAudioFormat::Int16, 2, 8000), freqs);
        QVERIFY(out.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        char buffer[10];
        QCOMPARE(out.read(buffer, 10), qint64(8));
        // Frames 0 and 1 went out above, so these are the two channels of frame 2, at sin(pi) = 0.
        QCOMPARE(samples<qint16>(out, 2), (std::vector<qint16>{0, 0}));
    }

    void unknown_device()
    {
        audio driver(2, QAudioFormat::Int16);
        // start() returns true even when no device has this id. The failure shows in the status, 3
        // here, and in the device name, while the requested id and rate are kept.
        QVERIFY(driver.start("no such audio device", 48000));
        QCOMPARE(driver.kvr_device()->status_(), 3);
        QCOMPARE(driver.kvr_device()->name(), QString("audio[unknown device]"));
        QCOMPARE(driver.kvr_device()->id(), QString("no such audio device"));
        QCOMPARE(driver.id(), QString("no such audio device"));
        QCOMPARE(driver.rate(), 48000.0);
        QCOMPARE(driver.kvr_device()->count_ai(), size_t(0));
        QVERIFY(!driver.is_support_dac());
        QVERIFY(!driver.isRunning());
        QCOMPARE(driver.type(), QString("audio"));
        QVERIFY(driver.stop());
        // Without an output the descriptor is the base's.
        QJsonObject settings;
        driver.get_settings(settings);
        QVERIFY(settings.contains("03_data_block"));
        QVERIFY(!settings.contains("10_dac"));
        bool handled = true;
        // The assignment yields the variable itself, so it is reset and passed by reference in one
        // step; false afterwards means that the driver did not take the setting.
        driver.set_setting_value("dac", true, handled = false);
        QVERIFY(!handled);
    }

    void inputs_are_plain_channels()
    {
        audio driver(2, QAudioFormat::Int16);
        // create_ai() hands over a new input that the caller owns here, hence the unique_ptr.
        std::unique_ptr<kvr::hw::analog_input> in(driver.create_ai(1));
        QCOMPARE(in->name(), QString("input 1"));
        QCOMPARE(in->scale(), 1.0);
        QVERIFY(qobject_cast<kvr::hw::audio_analog_input*>(in.get()));
        QCOMPARE(in->sensitivity(), 1.0);
        QCOMPARE(in->reference(), 1.0);
        const QJsonObject settings = in->settings();
        // The measuring settings are hidden from the descriptor, refused by set_parameter() and
        // left out of the state, yet the XML below still carries the sensitivity.
        for (const char* key :
             {"20_sensitivity", "21_gain", "22_offset", "23_reference", "24_inverse", "50_clbr"})
            QVERIFY2(!settings.contains(key), key);
        QVERIFY(!in->set_parameter("sensitivity", 5.0));
        QCOMPARE(in->sensitivity(), 1.0);
        QJsonObject state;
        in->get_state(state);
        QVERIFY(!state.contains("sensitivity"));
        QVERIFY(!state.contains("is_iepe"));
        // The driver input's XML still applies.
        QDomDocument doc;
        QDomElement e = doc.createElement("child");
        in->save(e);
        QVERIFY(e.hasAttribute("sensitivity"));

        // An audio-class measuring input reads five times the normalised value.
        driver.kvr_device()->set_name("audio[Measuring W470 input]");
        std::unique_ptr<kvr::hw::analog_input> w470(driver.create_ai(0));
        QCOMPARE(w470->scale(), 5.0);
    }

    void xml()
    {
        audio driver(2, QAudioFormat::Int32);
        QDomDocument doc;
        QDomElement saved = doc.createElement("device");
        // save and load are called by name through the meta-object system, so renaming them or
        // changing their argument types still compiles. The call would then fail at run time, and
        // the checks after it would find nothing saved or loaded.
        QMetaObject::invokeMethod(&driver, "save", Q_ARG(QDomElement&, saved));
        QCOMPARE(saved.attribute("sample_format"), QString::number(int(QAudioFormat::Int32)));
        QCOMPARE(saved.attribute("type"), QString("audio"));
        QVERIFY(saved.firstChildElement("dac").isNull());

        QDomDocument stored;
        // Sample format 4 is QAudioFormat::Float. The second channel has no frequency and gets the
        // default of 100 Hz; the third shows that exponent notation is read.
        QVERIFY(stored.setContent(QByteArray("<device sample_format=\"4\" count_ai=\"3\">"
                                             "<dac volume=\"0.25\"><channel freq=\"250\"/><channel/>"
                                             "<channel freq=\"1e3\"/></dac></device>")));
        audio loaded;
        QMetaObject::invokeMethod(&loaded, "load", Q_ARG(QDomElement, stored.documentElement()));
        QCOMPARE(loaded.sample_format(), QAudioFormat::Float);
        QCOMPARE(loaded.volume(), 0.25);
        QCOMPARE(loaded.output_frequencies(), (std::vector<double>{250.0, 100.0, 1000.0}));

        // The same driver loads again, so this shows that loading replaces and does not merge:
        // without a dac element the volume returns to 1 and the frequencies are cleared. A format
        // that is not a number becomes 0, QAudioFormat::Unknown.
        QVERIFY(stored.setContent(QByteArray("<device sample_format=\"x\"/>")));
        QMetaObject::invokeMethod(&loaded, "load", Q_ARG(QDomElement, stored.documentElement()));
        QCOMPARE(int(loaded.sample_format()), 0);
        QCOMPARE(loaded.volume(), 1.0);
        QVERIFY(loaded.output_frequencies().empty());
    }

    void output_device_xml()
    {
        // One channel element is written per frequency, in channel order, and the device need not
        // be open for it.
        const double freqs[] = {250.0, 0.5};
        audio_output_device out(format(QAudioFormat::Int16, 2, 8000), freqs);
        QDomDocument doc;
        QDomElement dac = doc.createElement("dac");
        out.save(dac);
        QCOMPARE(dac.childNodes().size(), 2);
        QCOMPARE(dac.firstChildElement("channel").attribute("freq"), QString("250"));
        QCOMPARE(dac.lastChildElement("channel").attribute("freq"), QString("0.5"));
    }
};

QTEST_GUILESS_MAIN(tst_audio)
#include "tst_audio.moc"
