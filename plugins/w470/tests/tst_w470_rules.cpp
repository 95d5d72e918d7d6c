// The driver's decisions as plain functions, and what the driver does before
// it meets an audio system.
#include "device_w470.h"
#include "w470_rules.h"

#include <kvr_hw/analog_input.h>
#include <kvr_hw/audio_input_device.h>

#include <QTest>

#include <cstring>
#include <memory>

// Checks input choice, rate, channel count and sample conversion against tables, and the driver's
// state straight after construction. Qt Test pairs slots by name: it runs the slot ending in _data
// first, then the test once per row, so a renamed half loses its partner. QFETCH finds columns by
// name and type, so both halves must agree on these as well. node_name and fresh_driver have no
// table and run once.
class tst_w470_rules : public QObject
{
    Q_OBJECT

private slots:
    void choose_input_data();
    void choose_input();
    void clamp_rate_data();
    void clamp_rate();
    void channel_count_data();
    void channel_count();
    void samples_data();
    void samples();
    void node_name();
    void fresh_driver();
};

void tst_w470_rules::choose_input_data()
{
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<int>("chosen");
    QTest::newRow("none listed") << QStringList{} << -1;
    // Near misses: a space or a hyphen inside the digits and letters breaks the match, and -1
    // reports that nothing fits.
    QTest::newRow("no match") << QStringList{"Built-in Audio", "W47 0", "W-470"} << -1;
    QTest::newRow("upper case") << QStringList{"Monitor of Sink", "W470-Sine"} << 1;
    // List order decides, not the closeness of the match: index 1 matches in lower case and wins
    // over the later upper-case entry at index 2.
    QTest::newRow("first of two, any case") << QStringList{"Mic", "usb w470 input", "W470-Null"} << 1;
    QTest::newRow("inside a word") << QStringList{"KVRW470X"} << 0;
}

void tst_w470_rules::choose_input()
{
    QFETCH(QStringList, descriptions);
    QFETCH(int, chosen);
    QCOMPARE(w470_rules::choose_input(descriptions), chosen);
}

void tst_w470_rules::clamp_rate_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("requested");
    QTest::addColumn<int>("rate");
    QTest::newRow("above the maximum") << 8000 << 48000 << 1000000.0 << 48000;
    QTest::newRow("fraction truncated") << 8000 << 48000 << 44100.7 << 44100;
    QTest::newRow("below the minimum") << 8000 << 48000 << 100.0 << 8000;
    // Truncation alone would give 7999, which is under the range, so the result must still be
    // lifted to 8000.
    QTest::newRow("fraction just below the minimum") << 8000 << 48000 << 7999.9 << 8000;
    QTest::newRow("fraction just above the maximum") << 8000 << 48000 << 48000.5 << 48000;
    QTest::newRow("on the maximum") << 8000 << 48000 << 48000.0 << 48000;
}

void tst_w470_rules::clamp_rate()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(double, requested);
    QFETCH(int, rate);
    QCOMPARE(w470_rules::clamp_rate(minimum, maximum, requested), rate);
}

void tst_w470_rules::channel_count_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<int>("count");
    // The reported maximum can be far above what the source delivers, so 32 with a preferred 2
    // must give 2. Together the rows ask for the smaller of the two numbers.
    QTest::newRow("PulseAudio stereo source") << 32 << 2 << 2;
    QTest::newRow("PulseAudio mono source") << 32 << 1 << 1;
    QTest::newRow("honest maximum") << 8 << 8 << 8;
    QTest::newRow("preferred above maximum") << 2 << 4 << 2;
}

void tst_w470_rules::channel_count()
{
    QFETCH(int, maximum);
    QFETCH(int, preferred);
    QFETCH(int, count);
    QCOMPARE(w470_rules::channel_count(maximum, preferred), count);
}

void tst_w470_rules::samples_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<double>>("values");
    QByteArray floats(12, '\0');
    // These values are exact in binary, so widening them from float to double loses nothing and
    // the expected doubles can be written plainly.
    const float f[3] = {0.5f, -1.0f, 0.125f};
    std::memcpy(floats.data(), f, 12);
    QTest::newRow("float unchanged") << int(QAudioFormat::Float) << floats << QList<double>{0.5, -1.0, 0.125};
    // Ten bytes hold two whole 4-byte floats; the two bytes left over must not become a third
    // value.
    QTest::newRow("float partial sample dropped")
        << int(QAudioFormat::Float) << floats.left(10) << QList<double>{0.5, -1.0};
    QByteArray shorts(4, '\0');
    const qint16 s[2] = {32767, 0};
    std::memcpy(shorts.data(), s, 4);
    // Full scale is divided by 32767, not 32768, since the largest int16 has to give 1.0 and not
    // 0.99997.
    QTest::newRow("int16 normalised") << int(QAudioFormat::Int16) << shorts << QList<double>{1.0, 0.0};
    QTest::newRow("unknown format") << int(QAudioFormat::Unknown) << floats << QList<double>{};
}

void tst_w470_rules::samples()
{
    QFETCH(int, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<double>, values);
    QAudioFormat f;
    f.setSampleFormat(QAudioFormat::SampleFormat(format));
    f.setChannelCount(1);
    f.setSampleRate(48000);
    // Filled with five stale values, more than any row expects, so a conversion that appends, or
    // leaves the old tail or size in place, fails. The unknown format must therefore empty the
    // vector.
    std::vector<double> out{9.0, 9.0, 9.0, 9.0, 9.0};
    w470_rules::to_samples(f, bytes.constData(), size_t(bytes.size()), out);
    QCOMPARE(QList<double>(out.begin(), out.end()), values);
}

void tst_w470_rules::node_name()
{
    QCOMPARE(device_w470::node_name("dev1"), QString("w470[dev1]"));
    QCOMPARE(device_w470::node_name(""), QString("w470[]"));
}

void tst_w470_rules::fresh_driver()
{
    device_w470 driver;
    QCOMPARE(driver.type(), QString("w470"));
    QCOMPARE(driver.channel_count(), 0);
    QVERIFY(driver.ring()->isWritable());
    QVERIFY(!driver.ring()->isReadable());
    QVERIFY(!driver.reconnect_pending());
    // The caller owns the returned input, hence the unique_ptr.
    std::unique_ptr<kvr::hw::analog_input> input(driver.create_ai(3));
    QCOMPARE(input->name(), QString("intput 3"));
    QCOMPARE(input->scale(), 5.0);
    // The meta-object adds exactly the two slots to the base's.
    const QMetaObject* meta = driver.metaObject();
    QCOMPARE(meta->methodCount() - meta->superClass()->methodCount(), 2);
    // The lookup is by normalized signature text and gives -1 for a miss, so the parameter type
    // must be spelled as in the slot's declaration.
    QVERIFY(meta->indexOfSlot("set_state(QAudio::State)") >= 0);
    QVERIFY(meta->indexOfSlot("reconnect_device()") >= 0);
    QVERIFY(driver.stop());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_w470_rules)
#include "tst_w470_rules.moc"
