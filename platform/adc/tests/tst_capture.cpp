// Capture wrappers on packets built by hand: decoding and calibration, port
// order of a master with slaves, alignment by counter, loss, and the wrappers'
// life cycle (prepare, clear, packets before preparation).
#include "kvr_adc/kvr_master.h"
#include "kvr_adc/kvr_single.h"
#include "kvr_adc/kvr_slave.h"

#include <QTest>

#include <functional>
#include <vector>

using Main = ADC::modules::module_main;

namespace {

// A unit layout with every input calibrated alike.
void configure(ADC::ADC& adc, int inputs, int tachos, int samples, int depth, double offset = 0.0,
               double scale = 1.0)
{
    // The layout is written straight into the module's public fields, so no unit, connection or
    // register reading is involved. A wrapper takes packets only after prepareCapture has accepted
    // this layout.
    Main& m = adc.mainModule;
    m.inputChannels = quint16(inputs);
    m.tachoChannels = quint16(tachos);
    m.samplesPerPacket = quint16(samples);
    m.depthCode = quint8(depth);
    m.sampleRate = 1000;
    // Without this a second call on the same wrapper would append to the old list, and
    // refusesLayoutsThatCannotBeCaptured does call it repeatedly on one wrapper.
    m.channels.clear();
    // Inputs come first, then tachos: two inputs and one tacho give Input, Input, Tacho. The tacho
    // entries get the calibration too, although their decoded values must not be affected by it.
    for (int i = 0; i < inputs + tachos; ++i) {
        ADC::ADCChannel ch;
        ch.kind = i < inputs ? ADC::ADCChannel::KindInput : ADC::ADCChannel::KindTacho;
        ch.calibrationOffset = offset;
        ch.calibrationScale = scale;
        m.channels.append(ch);
    }
}

using sample_fn = std::function<qint32(int channel, int sample)>;

// A packet as a unit sends it: counter, tacho bits, per input a status byte and the samples.
QByteArray packet(const Main& m, quint32 counter, const sample_fn& value,
                  const std::function<bool(int)>& tacho = {})
{
    QByteArray p;
    // Lowest byte first: counter 0x01020304 is sent as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p.append(char(counter >> (8 * i)));
    // One bit per sample, lowest bit first, so sample 8 is bit 0 of the second byte. The block
    // starts as zeros and only pulses are written; without a tacho function it stays zero.
    QByteArray bits(m.tachoBytes(), '\0');
    for (int s = 0; s < m.samplesPerPacket; ++s)
        if (tacho && tacho(s))
            bits[s / 8] = char(bits[s / 8] | (1 << (s % 8)));
    p.append(bits);
    for (int c = 0; c < m.inputChannels; ++c) {
        p.append(char(0));
        for (int s = 0; s < m.samplesPerPacket; ++s) {
            // The unsigned copy keeps the two's complement bytes, so -256 in three bytes is 00 ff
            // ff. Bytes above the sample width are cut off: 100000 sent in two bytes would come
            // back as -31072, so values for 16-bit members have to stay within their range.
            const quint32 v = quint32(value(c, s));
            for (int b = 0; b < m.bytesPerSample(); ++b)
                p.append(char(v >> (8 * b)));
        }
    }
    // Ties this builder to the module's own idea of the layout. Two inputs, one tacho and nine
    // 3-byte samples make 4 + 2 + 2 * (1 + 27) = 62 bytes.
    Q_ASSERT(p.size() == m.packetSize());
    return p;
}

// Counter pattern: the value names the member, the packet, the channel and the sample.
sample_fn tagged(int member, quint32 counter)
{
    // Captured by value, because the returned function outlives this call. tagged(1, 3)(0, 1) is
    // 100000 + 300 + 0 + 1 = 100301. Tags stay distinct while channel and sample are below 10 and
    // the counter is below 1000.
    return [member, counter](int c, int s) {
        return qint32(member * 100000 + int(counter) * 100 + c * 10 + s);
    };
}

} // namespace

// Every test builds its own wrappers and drives them through configure, prepareCapture, the
// collect calls and run. The collect calls return true for a loss, run returns true when it
// delivered frames. A false from a collect call is no proof that the packet was kept, since
// ignored packets give false as well.
class tst_capture : public QObject
{
    Q_OBJECT

private slots:
    void decodesAndCalibrates_data();
    void decodesAndCalibrates();
    void masterWithSlavesInPortOrder();
    void alignsByCounterAndReportsLossOnce();
    void counterWrapIsNoLoss();
    void malformedPacketIsLoss();
    void lifeCycle();
    void refusesLayoutsThatCannotBeCaptured();
};

void tst_capture::decodesAndCalibrates_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<qint32>>("raw");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("scale");

    // The extremes and the small negative numbers show whether the sign survives the two-byte
    // form.
    QTest::newRow("16-bit extremes") << 0 << QList<qint32>{-32768, 32767, -1, 0, 1, 12345, -12345, 2, 3}
                                     << 0.0 << 1.0;
    QTest::newRow("24-bit extremes") << 1
                                     << QList<qint32>{-8388608, 8388607, -1, 0, 1, 65536, -65536, 255, -256}
                                     << 0.0 << 1.0;
    // Depth code 2 has to give the same numbers as code 1 for the same raw values; code 3 is
    // refused in refusesLayoutsThatCannotBeCaptured.
    QTest::newRow("24-bit, depth 2") << 2
                                     << QList<qint32>{-8388608, 8388607, -1, 0, 1, 65536, -65536, 255, -256}
                                     << 0.0 << 1.0;
    // Raw -8388608 times this scale is -10, so with the offset the lowest sample becomes -9.875.
    QTest::newRow("calibrated") << 1 << QList<qint32>{-8388608, 8388607, -1, 0, 1, 65536, -65536, 255, -256}
                                << 0.125 << 1.1920928955078125e-06;
}

void tst_capture::decodesAndCalibrates()
{
    QFETCH(int, depth);
    QFETCH(QList<qint32>, raw);
    QFETCH(double, offset);
    QFETCH(double, scale);

    // Nine samples need two bytes of tacho bits; the second input runs backwards.
    const int samples = int(raw.size());
    // A packet holds all samples of one input before those of the next, while run delivers frame
    // by frame. The checks below therefore cover the reordering as well as the decoding.
    WRAPPERS::KVR::kvr_single single(1);
    configure(single, 2, 1, samples, depth, offset, scale);
    QVERIFY(single.prepareCapture());
    // With different values on the two inputs a swapped or repeated channel shows: in the first
    // row sample 0 is -32768 on one input and 3 on the other.
    const auto value = [&](int c, int s) {
        return raw[c == 0 ? s : samples - 1 - s];
    };
    // Pulses at 0, 3, 6 and 8 make the tacho bytes 0x49 and 0x01, so the second byte matters too.
    const auto tacho = [](int s) {
        return s % 3 == 0 || s == 8;
    };
    // The first packet after preparation sets the count, so starting at 7 is no loss.
    QVERIFY(!single.collectPacket(packet(single.mainModule, 7, value, tacho)));

    std::vector<double> out;
    QVERIFY(single.run(&out, 1));
    QCOMPARE(out.size(), std::size_t(samples * 3));
    for (int s = 0; s < samples; ++s) {
        // QCOMPARE allows doubles a small relative difference, but an expected 0 has to be met
        // exactly.
        QCOMPARE(out[std::size_t(s * 3)], offset + scale * double(value(0, s)));
        QCOMPARE(out[std::size_t(s * 3 + 1)], offset + scale * double(value(1, s)));
        // A tacho value is the plain bit, without offset or scale, in the calibrated row too.
        QCOMPARE(out[std::size_t(s * 3 + 2)], tacho(s) ? 1.0 : 0.0);
    }
    // Taken once: nothing more until the next packet.
    QVERIFY(!single.run(&out, 1));
    // A run without frames empties the vector, so a caller cannot mistake the previous batch for a
    // new one.
    QVERIFY(out.empty());
}

void tst_capture::masterWithSlavesInPortOrder()
{
    WRAPPERS::KVR::kvr_master master(1);
    WRAPPERS::KVR::kvr_slave first(2);
    WRAPPERS::KVR::kvr_slave second(3);
    // Members may differ in inputs, tachos, depth and calibration, but must agree on the samples
    // per packet, here 4.
    configure(master, 2, 1, 4, 1);
    configure(first, 1, 0, 4, 0, 1000.0, 2.0);
    configure(second, 3, 1, 4, 1);
    // The order of this list, not the order of arrival, decides where each slave's values stand in
    // a frame.
    QVERIFY(master.prepareCapture({&first, &second}));

    // Packets arrive in any member order; frames come only once all three delivered.
    for (quint32 counter = 0; counter < 2; ++counter) {
        // The second slave pulses at sample 1 and the master at sample 2, so exchanged tacho ports
        // would be noticed.
        QVERIFY(!master.collectSlavePacket(
            &second, packet(second.mainModule, counter, tagged(2, counter), [](int s) { return s == 1; })));
        QVERIFY(!master.collectPacket(
            packet(master.mainModule, counter, tagged(0, counter), [](int s) { return s == 2; })));
    }
    std::vector<double> out;
    QVERIFY(!master.run(&out, 1));
    QVERIFY(!master.collectSlavePacket(&first, packet(first.mainModule, 0, tagged(0, 0))));
    QVERIFY(master.run(&out, 1));

    // Master 2 + 1, first slave 1 + 0, second slave 3 + 1: eight values per frame.
    const int stride = 3 + 1 + 4;
    QCOMPARE(out.size(), std::size_t(4 * stride));
    for (int s = 0; s < 4; ++s) {
        const double* f = out.data() + s * stride;
        const std::vector<double> frame(f, f + stride);
        // For s = 1 this is 1, 11, 0 from the master, 1000 + 2 * 1 = 1002 from the first slave,
        // then 200001, 200011, 200021, 1 from the second.
        const std::vector<double> expected = {
            double(tagged(0, 0)(0, s)), double(tagged(0, 0)(1, s)),
            s == 2 ? 1.0 : 0.0,         1000.0 + 2.0 * double(qint16(tagged(0, 0)(0, s))),
            double(tagged(2, 0)(0, s)), double(tagged(2, 0)(1, s)),
            double(tagged(2, 0)(2, s)), s == 1 ? 1.0 : 0.0};
        QCOMPARE(frame, expected);
    }
    // The second frame group waits for the first slave's packet 1.
    QVERIFY(!master.run(&out, 1));
    QVERIFY(!master.collectSlavePacket(&first, packet(first.mainModule, 1, tagged(0, 1))));
    QVERIFY(master.run(&out, 1));
    QCOMPARE(out[0], double(tagged(0, 1)(0, 0)));
}

void tst_capture::alignsByCounterAndReportsLossOnce()
{
    WRAPPERS::KVR::kvr_master master(1);
    WRAPPERS::KVR::kvr_slave slave(2);
    configure(master, 1, 0, 2, 1);
    configure(slave, 1, 0, 2, 1);
    QVERIFY(master.prepareCapture({&slave}));
    // The slave loses packet 2: one loss, reported at the gap.
    QList<bool> masterLoss, slaveLoss;
    for (quint32 c = 0; c < 6; ++c) {
        masterLoss << master.collectPacket(packet(master.mainModule, c, tagged(0, c)));
        if (c != 2)
            slaveLoss << master.collectSlavePacket(&slave, packet(slave.mainModule, c, tagged(1, c)));
    }
    QCOMPARE(masterLoss, QList<bool>(6, false));
    // Packet 2 was never handed over, so the third entry belongs to packet 3, the first one after
    // the gap. The master's list stays free of losses because each member's counter is judged on
    // its own.
    QCOMPARE(slaveLoss, (QList<bool>{false, false, true, false, false}));

    std::vector<double> out;
    QVERIFY(master.run(&out, 1));
    // Frames of packets 0, 1, 3, 4, 5: the master's packet 2 is dropped, members stay aligned.
    QCOMPARE(out.size(), std::size_t(5 * 2 * 2));
    // The index is the place in the output, the value the packet found there. At g = 2 that is
    // packet 3: out[8] is 300 and out[9] is 100300.
    const QList<quint32> counters = {0, 1, 3, 4, 5};
    for (int g = 0; g < counters.size(); ++g)
        for (int s = 0; s < 2; ++s) {
            QCOMPARE(out[std::size_t((g * 2 + s) * 2)], double(tagged(0, counters[g])(0, s)));
            QCOMPARE(out[std::size_t((g * 2 + s) * 2 + 1)], double(tagged(1, counters[g])(0, s)));
        }

    // A unit that starts over (its counter goes back) is loss, and capture goes on from there.
    QVERIFY(master.collectPacket(packet(master.mainModule, 0, tagged(0, 0))));
    // Both units restarted, and each reports its own loss. Their packets 0 pair up again into one
    // packet of two frames with two values.
    QVERIFY(master.collectSlavePacket(&slave, packet(slave.mainModule, 0, tagged(1, 0))));
    QVERIFY(master.run(&out, 1));
    QCOMPARE(out.size(), std::size_t(4));
}

void tst_capture::counterWrapIsNoLoss()
{
    WRAPPERS::KVR::kvr_master master(1);
    WRAPPERS::KVR::kvr_slave slave(2);
    configure(master, 1, 0, 1, 0);
    configure(slave, 1, 0, 1, 0);
    QVERIFY(master.prepareCapture({&slave}));
    // Counting is modulo 2^32, so 0 is the successor of 0xffffffff.
    for (quint32 c : {0xfffffffeu, 0xffffffffu, 0u, 1u}) {
        // The mask keeps the value positive in a 16-bit sample: 0xfffffffe gives 0x7ffe, where the
        // bare low half 0xfffe would decode as -2.
        QVERIFY(!master.collectPacket(
            packet(master.mainModule, c, [c](int, int) { return qint32(c & 0x7fff); })));
        QVERIFY(!master.collectSlavePacket(&slave, packet(slave.mainModule, c, [](int, int) { return 5; })));
    }
    std::vector<double> out;
    QVERIFY(master.run(&out, 1));
    QCOMPARE(out, (std::vector<double>{0x7ffe, 5, 0x7fff, 5, 0, 5, 1, 5}));
}

void tst_capture::malformedPacketIsLoss()
{
    WRAPPERS::KVR::kvr_single single(1);
    configure(single, 2, 1, 8, 1);
    QVERIFY(single.prepareCapture());
    const QByteArray good = packet(single.mainModule, 0, tagged(0, 0));
    // The right length is 55 bytes; one byte less or more is a loss. The intact packet that
    // follows is accepted without a further one.
    QVERIFY(single.collectPacket(good.left(good.size() - 1)));
    QVERIFY(single.collectPacket(good + '\0'));
    QVERIFY(!single.collectPacket(good));
    std::vector<double> out;
    QVERIFY(single.run(&out, 1));
    QCOMPARE(out.size(), std::size_t(8 * 3));
    QVERIFY(!single.run(nullptr, 1));
}

void tst_capture::lifeCycle()
{
    WRAPPERS::KVR::kvr_master master(1);
    WRAPPERS::KVR::kvr_slave slave(2);
    WRAPPERS::KVR::kvr_slave stranger(3);
    configure(master, 1, 0, 2, 1);
    configure(slave, 1, 0, 2, 1);
    configure(stranger, 1, 0, 2, 1);
    // Starts with content, so that the empty vector after the failed run proves that run cleared
    // it.
    std::vector<double> out{1.0};

    // Before prepareCapture every packet is ignored, without a loss.
    QVERIFY(!master.collectSlavePacket(&slave, packet(slave.mainModule, 0, tagged(1, 0))));
    QVERIFY(!master.collectPacket(packet(master.mainModule, 0, tagged(0, 0))));
    QVERIFY(!master.run(&out, 1));
    QVERIFY(out.empty());

    QVERIFY(master.prepareCapture({&slave}));
    // A slave that was not in the list given to prepareCapture is ignored, and its packet is no
    // loss.
    QVERIFY(!master.collectSlavePacket(&stranger, packet(stranger.mainModule, 5, tagged(2, 5))));
    // Packet 0 from before the preparation left no trace, otherwise 5 would count as a gap.
    QVERIFY(!master.collectPacket(packet(master.mainModule, 5, tagged(0, 5))));
    QVERIFY(!master.run(&out, 1));
    QVERIFY(!master.collectSlavePacket(&slave, packet(slave.mainModule, 5, tagged(1, 5))));
    QVERIFY(master.run(&out, 1));
    QCOMPARE(out.front(), double(tagged(0, 5)(0, 0)));
    QCOMPARE(out[1], double(tagged(1, 5)(0, 0)));

    // clearCapture drops the packets and the preparation; a new preparation starts afresh.
    QVERIFY(!master.collectPacket(packet(master.mainModule, 6, tagged(0, 6))));
    // The master's packet 6 is still waiting for its partner here and must not turn up in a later
    // frame.
    master.clearCapture();
    QVERIFY(!master.collectSlavePacket(&slave, packet(slave.mainModule, 6, tagged(1, 6))));
    QVERIFY(!master.run(&out, 1));
    QVERIFY(master.prepareCapture({&slave}));
    // Going from 6 to 40 would be a gap if the old count were kept; no loss shows that it was
    // forgotten.
    QVERIFY(!master.collectPacket(packet(master.mainModule, 40, tagged(0, 40))));
    QVERIFY(!master.collectSlavePacket(&slave, packet(slave.mainModule, 40, tagged(1, 40))));
    QVERIFY(master.run(&out, 1));
    QCOMPARE(out.size(), std::size_t(4));
    QCOMPARE(out.front(), double(tagged(0, 40)(0, 0)));
}

void tst_capture::refusesLayoutsThatCannotBeCaptured()
{
    WRAPPERS::KVR::kvr_master master(1);
    WRAPPERS::KVR::kvr_slave slave(2);
    configure(master, 2, 1, 8, 1);
    configure(slave, 2, 1, 16, 1);
    // 8 against 16 samples per packet: frames could not be paired sample by sample.
    QVERIFY(!master.prepareCapture({&slave}));
    // A refused preparation leaves the wrapper unprepared, so packets are ignored without a loss.
    QVERIFY(!master.collectPacket(packet(master.mainModule, 0, tagged(0, 0))));
    QVERIFY(!master.prepareCapture({nullptr}));

    WRAPPERS::KVR::kvr_single single(1);
    // Each step departs in one point from the layout 2, 1, 8, 1 that malformedPacketIsLoss
    // prepares successfully: depth code, offset, sample count, then the channel list.
    configure(single, 2, 1, 8, 3);
    QVERIFY(!single.prepareCapture());
    configure(single, 2, 1, 8, 1, qQNaN());
    QVERIFY(!single.prepareCapture());
    configure(single, 2, 1, 0, 1);
    QVERIFY(!single.prepareCapture());
    configure(single, 2, 1, 8, 1);
    // Two channel entries for two inputs and one tacho: the list has to match the counts.
    single.mainModule.channels.removeLast();
    QVERIFY(!single.prepareCapture());
}

// A core application is enough here. The moc file is included because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_capture)
#include "tst_capture.moc"
