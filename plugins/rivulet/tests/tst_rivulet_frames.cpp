/*
 * Checks the two functions that take the data stream apart: decode() turns big-endian 32-bit
 * floats into doubles, and frames_to_read() limits how many whole frames one pass takes. A frame
 * is one four-byte value per channel. Both are tested as plain calls on table rows, without an
 * application object or event loop.
 */
#include "rivulet_frames.h"

#include <QByteArray>
#include <QTest>

#include <climits>
#include <limits>
#include <vector>

class tst_rivulet_frames : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void frames_to_read_data();
    void frames_to_read();
};

void tst_rivulet_frames::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<double>>("values");

    const double inf = std::numeric_limits<double>::infinity();
    // Most significant byte first: 3f 80 00 00 is 1.0.
    QTest::newRow("one") << QByteArray::fromHex("3f800000") << std::vector<double>{1.0};
    QTest::newRow("minus two") << QByteArray::fromHex("c0000000") << std::vector<double>{-2.0};
    // Single precision: 0.1f is not 0.1.
    QTest::newRow("tenth as float") << QByteArray::fromHex("3dcccccd") << std::vector<double>{double(0.1f)};
    QTest::newRow("frame of three") << QByteArray::fromHex("3f800000c000000042c80000")
                                    << std::vector<double>{1.0, -2.0, 100.0};
    QTest::newRow("smallest subnormal")
        << QByteArray::fromHex("00000001")
        << std::vector<double>{double(std::numeric_limits<float>::denorm_min())};
    QTest::newRow("infinity and negative zero")
        << QByteArray::fromHex("ff80000080000000") << std::vector<double>{-inf, -0.0};
}

void tst_rivulet_frames::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<double>, values);

    // Filled with a value no row expects, so an element that decode() leaves unwritten fails the
    // comparison.
    std::vector<double> out(values.size(), 12345.0);
    rivulet_frames::decode(bytes.constData(), qint64(values.size()), out.data());
    for (size_t i = 0; i < values.size(); ++i) {
        QCOMPARE(out[i], values[i]);
        // Negative and positive zero compare equal, so the sign needs a check of its own.
        QCOMPARE(std::signbit(out[i]), std::signbit(values[i]));
    }
}

void tst_rivulet_frames::frames_to_read_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("frames");

    // Three channels make a 12-byte frame: 25 bytes hold two frames, and the odd byte stays for a
    // later pass.
    QTest::newRow("25 bytes of 3 channels leave one byte") << qint64(25) << 3 << 1000.0 << qint64(2);
    QTest::newRow("less than a frame") << qint64(11) << 3 << 1000.0 << qint64(0);
    QTest::newRow("no channels read nothing") << qint64(4096) << 0 << 1000.0 << qint64(0);
    // Three seconds of data are available, but the pass is cut to 51200 frames, one second's
    // worth.
    QTest::newRow("one second at most") << qint64(4 * 8 * 51200 * 3) << 8 << 51200.0 << qint64(51200);
    QTest::newRow("fractional rate rounds up") << qint64(4 * 1000) << 1 << 10.5 << qint64(11);
    // One second at 0.25 would be no whole frame; rounding up to 1 keeps the stream moving.
    QTest::newRow("rate below one frame still reads") << qint64(400) << 1 << 0.25 << qint64(1);
    // The sample count of a pass must fit in an int, whatever the rate says.
    QTest::newRow("huge rate, wide frame") << (qint64(1) << 40) << 1024 << 1e12 << qint64(INT_MAX / 1024);
    // A rate that is not a number sets no limit, so the bound by sample count decides.
    QTest::newRow("no rate") << (qint64(1) << 40) << 1024 << std::numeric_limits<double>::quiet_NaN()
                             << qint64(INT_MAX / 1024);
}

void tst_rivulet_frames::frames_to_read()
{
    QFETCH(qint64, available);
    QFETCH(int, channels);
    QFETCH(double, rate);
    QFETCH(qint64, frames);

    const qint64 n = rivulet_frames::frames_to_read(available, channels, rate);
    QCOMPARE(n, frames);
    // The product is formed in 64 bits, so the check itself cannot overflow.
    QVERIFY(n * channels <= INT_MAX);
    QVERIFY(n * 4 * channels <= available);
}

QTEST_APPLESS_MAIN(tst_rivulet_frames)
#include "tst_rivulet_frames.moc"
