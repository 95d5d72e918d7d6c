// The oscilloscope's value types and pure steps: the sample ring, the trigger
// search and frame cutting, the reduced waveform and RMS of a live channel,
// and the span statistics against references made by numpy/scipy.

#include "../src/recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

using Ring = RecorderController::ScopeBuffer;
using namespace vovezero::live;

namespace {

using Samples = std::vector<double>;

// One append step of a ring: a block at a rate into a capacity.
struct Step
{
    Samples block;
    double rate;
    std::size_t capacity;
};
using Steps = std::vector<Step>;

Samples ramp(int from, int to)
{
    Samples out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

Samples sine(std::size_t n, double rate, double frequency, double amplitude = 1.0, double phase = 0.0)
{
    Samples out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] =
            amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate + phase);
    return out;
}

QJsonArray references()
{
    QFile file(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/data/live_references.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Samples)

class LiveScopeTest : public QObject
{
    Q_OBJECT

private slots:
    void ringAppend_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<Samples>("content");
        QTest::addColumn<int>("write");
        QTest::addColumn<Samples>("snapshot");

        Steps oneByOne;
        for (int i = 1; i <= 7; ++i)
            oneByOne.push_back({{double(i)}, 100.0, 5});
        QTest::newRow("capacity 5, samples 1 to 7 one by one")
            << oneByOne << Samples{6, 7, 3, 4, 5} << 2 << Samples{3, 4, 5, 6, 7};
        QTest::newRow("block longer than the ring")
            << Steps{{{1, 2}, 100.0, 5}, {ramp(10, 17), 100.0, 5}} << Samples{16, 17, 13, 14, 15} << 2
            << Samples{13, 14, 15, 16, 17};
        QTest::newRow("rate change restarts the ring")
            << Steps{{{1, 2, 3}, 100.0, 5}, {{9}, 200.0, 5}} << Samples{9, 0, 0, 0, 0} << 1 << Samples{9};
        QTest::newRow("growth of a full ring with a rotated start")
            << Steps{{ramp(1, 7), 100.0, 5}, {{8}, 100.0, 8}} << Samples{3, 4, 5, 6, 7, 8, 0, 0} << 6
            << Samples{3, 4, 5, 6, 7, 8};
        QTest::newRow("growth of a ring not yet full") << Steps{{{1, 2}, 100.0, 5}, {{3}, 100.0, 6}}
                                                       << Samples{1, 2, 3, 0, 0, 0} << 3 << Samples{1, 2, 3};
        QTest::newRow("shrinking empties the ring")
            << Steps{{ramp(1, 5), 100.0, 5}, {{8}, 100.0, 3}} << Samples{8, 2, 3} << 1 << Samples{8};
        QTest::newRow("empty block on a new ring")
            << Steps{{{}, 100.0, 4}} << Samples{0, 0, 0, 0} << 0 << Samples{};
    }
    void ringAppend()
    {
        QFETCH(Steps, steps);
        QFETCH(Samples, content);
        QFETCH(int, write);
        QFETCH(Samples, snapshot);
        Ring ring;
        QVERIFY(ring.snapshot().empty());
        for (const Step& step : steps)
            ring.append(step.block.data(), step.block.size(), step.rate, step.capacity);
        QCOMPARE(ring.samples, content);
        QCOMPARE(ring.write, std::size_t(write));
        QCOMPARE(ring.snapshot(), snapshot);
        QCOMPARE(ring.rate, steps.back().rate);
    }

    // Window 1 s at 1000 Hz: h = 1000 and pre = round(10 % of 999) = 100.
    void triggeredSine_data()
    {
        QTest::addColumn<bool>("rising");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("prehistory");
        QTest::newRow("rising through 0, 10 %") << true << 0.0 << 10.0;
        QTest::newRow("falling through 0, 10 %") << false << 0.0 << 10.0;
        QTest::newRow("rising through 0.5, 50 %") << true << 0.5 << 50.0;
        QTest::newRow("falling through -0.3, no pre-trigger") << false << -0.3 << 0.0;
        QTest::newRow("rising through 0.9, all pre-trigger") << true << 0.9 << 100.0;
    }
    void triggeredSine()
    {
        QFETCH(bool, rising);
        QFETCH(double, threshold);
        QFETCH(double, prehistory);
        const double rate = 1000.0;
        const TriggerOptions options{1.0, threshold, rising, prehistory};
        // 2.3 windows of a 7.3 Hz sine with a phase, so that no crossing falls on a sample.
        Samples frame = sine(2300, rate, 7.3, 1.0, 0.4);
        const auto shift = findTriggerShift(frame, rate, options);
        QVERIFY(shift.has_value());
        QVERIFY(cutFrame(frame, rate, options.windowSeconds, *shift));
        QCOMPARE(frame.size(), std::size_t(1000));
        const std::size_t pre = std::size_t(std::lround(prehistory * 999 / 100));
        // The crossing (sample i - 1 to sample i) puts sample i at position pre.
        const Samples whole = sine(2300, rate, 7.3, 1.0, 0.4);
        const std::size_t dropped = std::size_t(std::lround(*shift * rate));
        const std::size_t trigger = 2300 - dropped - 1000 + pre;
        QCOMPARE(frame[pre], whole[trigger]);
        const auto crosses = [&](std::size_t i) {
            const double a = whole[i - 1], b = whole[i];
            return rising ? (a < threshold && threshold <= b) : (a > threshold && threshold >= b);
        };
        QVERIFY(crosses(trigger));
        // It is the latest crossing for which a whole window fits.
        for (std::size_t i = trigger + 1; i <= 2300 - 1000 + pre; ++i)
            QVERIFY(!crosses(i));
    }

    void triggerNotFound_data()
    {
        QTest::addColumn<Samples>("frame");
        QTest::newRow("no crossing") << Samples(20, 0.5);
        QTest::newRow("shorter than the window") << Samples{-1, 1, -1, 1, -1, 1, -1, 1, -1};
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The only crossings have a NaN neighbour.
        QTest::newRow("non-finite neighbours") << Samples{-1, -1, -1, nan, 1, 1, nan, -1, 1, 1, 1, 1};
    }
    void triggerNotFound()
    {
        QFETCH(Samples, frame);
        // Window of 10 samples at 100 Hz, pre-trigger 0: lowest 1, start n - 10.
        QVERIFY(!findTriggerShift(frame, 100.0, {0.1, 0.0, true, 0.0}).has_value());
    }

    void finiteNeighbourFound()
    {
        // A NaN pair late in the frame is skipped for the earlier clean crossing.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        Samples frame{-1, 1, 1, 1, -1, 1, 1, 1, 1, 1, 1, 1, 1, -1, nan, 1};
        const auto shift = findTriggerShift(frame, 100.0, {0.1, 0.0, true, 0.0});
        QVERIFY(shift.has_value());
        // start = 0 + 16 - 10 = 6; the crossing at 5 gives a shift of one sample.
        QCOMPARE(*shift, 0.01);
    }

    void cutOtherRates()
    {
        // The trigger port at 1000 Hz is shifted by 0.05 s; a port at 400 Hz drops
        // round(400 * 0.05) = 20 samples and keeps its own 400-sample window.
        Samples slow = ramp(0, 899);
        QVERIFY(cutFrame(slow, 400.0, 1.0, 0.05));
        QCOMPARE(slow.size(), std::size_t(400));
        QCOMPARE(slow.front(), 480.0);
        QCOMPARE(slow.back(), 879.0);
        // Too short after the drop: the rest from the start, marked incomplete.
        Samples shortFrame = ramp(0, 409);
        QVERIFY(!cutFrame(shortFrame, 400.0, 1.0, 0.05));
        QCOMPARE(shortFrame, ramp(0, 389));
        // A shift longer than the frame leaves nothing.
        Samples tiny = ramp(0, 9);
        QVERIFY(!cutFrame(tiny, 400.0, 1.0, 10.0));
        QVERIFY(tiny.empty());
    }

    void windowLengths()
    {
        QCOMPARE(windowLength(1000.0, 1.0), std::size_t(1000));
        QCOMPARE(windowLength(1000.0, 0.0015), std::size_t(2));
        QCOMPARE(windowLength(25600.0, 0.001), std::size_t(26));
        QCOMPARE(pretriggerSamples(1000, 10.0), std::size_t(100));
        QCOMPARE(pretriggerSamples(2, 50.0), std::size_t(1)); // round(0.5) away from zero
    }

    void waveform_data()
    {
        QTest::addColumn<Samples>("frame");
        QTest::addColumn<int>("points");
        QTest::newRow("300 samples, one per bucket") << sine(300, 1000.0, 13.0) << 300;
        Samples differ = sine(300, 1000.0, 13.0);
        differ.push_back(5.0);
        QTest::newRow("301 samples, last pair differs") << differ << 301;
        Samples equal = sine(300, 1000.0, 13.0);
        equal.push_back(equal.back());
        QTest::newRow("301 samples, last pair equal") << equal << 300;
        QTest::newRow("constant 10000 samples") << Samples(10000, 2.0) << 300;
        QTest::newRow("long sine stays within 600") << sine(100000, 25600.0, 1000.0) << 600;
    }
    void waveform()
    {
        QFETCH(Samples, frame);
        QFETCH(int, points);
        const QVariantList list = reducedWaveform(frame);
        QCOMPARE(list.size(), points);
        const double last = double(frame.size() - 1);
        double previousX = -1;
        for (const QVariant& point : list) {
            const QVariantMap map = point.toMap();
            const double x = map.value("x").toDouble();
            QVERIFY(x > previousX);
            previousX = x;
            const auto position = std::size_t(std::lround(x * last));
            QCOMPARE(map.value("y").toDouble(), frame[position]);
        }
        if (std::size_t(points) == frame.size()) {
            QCOMPARE(list.front().toMap().value("x").toDouble(), 0.0);
            QCOMPARE(list.back().toMap().value("x").toDouble(), 1.0);
        }
    }

    void waveformKeepsExtremes()
    {
        // Each bucket gives its minimum and its maximum, lower position first,
        // the first of equal extremes.
        Samples frame(600, 0.0);
        frame[1] = 3.0;  // bucket 0: max at 1, min at 0 (first of the zeros)
        frame[2] = -3.0; // bucket 1: min at 2, max at 3
        frame[3] = 3.0;
        const QVariantList list = reducedWaveform(frame);
        QCOMPARE(list.at(0).toMap().value("y").toDouble(), 0.0);
        QCOMPARE(list.at(1).toMap().value("y").toDouble(), 3.0);
        QCOMPARE(list.at(2).toMap().value("y").toDouble(), -3.0);
        QCOMPARE(list.at(3).toMap().value("y").toDouble(), 3.0);
        QCOMPARE(list.at(3).toMap().value("x").toDouble(), 3.0 / 599.0);
    }

    void rms()
    {
        const Samples s = sine(10000, 10000.0, 50.0, 3.0);
        QVERIFY(std::abs(scaledRms(s, -3.0, 3.0) - 3.0 / std::sqrt(2.0)) < 1e-9);
        QCOMPARE(scaledRms(Samples(8, 0.0), 0.0, 0.0), 0.0);
        // Squares of 1e300 overflow a plain sum; the scaled mean does not.
        QCOMPARE(scaledRms(Samples(4, -1e300), -1e300, -1e300), 1e300);
    }

    void measurementsAgainstReferences_data()
    {
        QTest::addColumn<QJsonObject>("reference");
        const QJsonArray cases = references();
        QVERIFY(!cases.isEmpty());
        for (const QJsonValue& value : cases)
            QTest::newRow(qPrintable(value.toObject().value("name").toString())) << value.toObject();
    }
    void measurementsAgainstReferences()
    {
        QFETCH(QJsonObject, reference);
        Samples samples;
        for (const QJsonValue& v : reference.value("samples").toArray())
            samples.push_back(v.toDouble());
        const QVariantMap got = spanMeasurements(samples, reference.value("rate").toDouble(),
                                                 reference.value("minimumTime").toDouble(),
                                                 reference.value("maximumTime").toDouble());
        const QJsonObject expected = reference.value("expected").toObject();
        QCOMPARE(QStringList(got.keys()), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const double want = it.value().toDouble();
            const double have = got.value(it.key()).toDouble();
            QVERIFY2(std::abs(have - want) <= 1e-12 * std::max(1.0, std::abs(want)),
                     qPrintable(QStringLiteral("%1: %2 vs %3")
                                    .arg(it.key())
                                    .arg(have, 0, 'g', 17)
                                    .arg(want, 0, 'g', 17)));
        }
        // The extremes scale the sums, so values near the top of the double
        // range measure as the same numbers scaled.
        Samples large = samples;
        for (double& x : large)
            x *= 1e300;
        const QVariantMap scaled = spanMeasurements(large, reference.value("rate").toDouble(),
                                                    reference.value("minimumTime").toDouble(),
                                                    reference.value("maximumTime").toDouble());
        for (const QString key : {"mean", "rms", "stddev", "range"}) {
            const double want = expected.value(key).toDouble() * 1e300;
            QVERIFY2(std::abs(scaled.value(key).toDouble() - want) <= 1e-12 * std::abs(want),
                     qPrintable(key));
        }
    }

    void measurementsEdgeSpans()
    {
        const Samples s{1, 2, 3, 4, 5};
        // One sample: no spread, no kurtosis, no frequency.
        const QVariantMap one = spanMeasurements(s, 10.0, 0.2, 0.2);
        QCOMPARE(one.value("sampleCount").toDouble(), 1.0);
        QCOMPARE(one.value("mean").toDouble(), 3.0);
        QCOMPARE(one.value("median").toDouble(), 3.0);
        QCOMPARE(one.value("rms").toDouble(), 3.0);
        QCOMPARE(one.value("offset").toDouble(), 3.0);
        QCOMPARE(one.value("peak").toDouble(), 0.0);
        QCOMPARE(one.value("range").toDouble(), 0.0);
        for (const char* key : {"stddev", "variance", "kurtosis", "frequency", "period"})
            QVERIFY2(!one.contains(key), key);
        // All zeros: scale 0, kurtosis absent.
        const QVariantMap zeros = spanMeasurements(Samples(16, 0.0), 10.0, 0.0, 10.0);
        for (const char* key : {"mean", "rms", "stddev", "variance", "range"})
            QCOMPARE(zeros.value(key).toDouble(), 0.0);
        QVERIFY(!zeros.contains("kurtosis"));
        // Fewer than two crossings: no frequency.
        QVERIFY(!spanMeasurements({-1, 1, 1, 1}, 10.0, 0.0, 1.0).contains("frequency"));
        // Requests that cannot be served.
        QVERIFY(spanMeasurements(s, 10.0, 0.3, 0.2).isEmpty());
        QVERIFY(spanMeasurements(s, 10.0, 0.41, 0.45).isEmpty()); // past the last sample
        QVERIFY(spanMeasurements(s, 10.0, 0.11, 0.19).isEmpty()); // between two samples
        QVERIFY(spanMeasurements({1, std::numeric_limits<double>::infinity()}, 10.0, 0.0, 1.0).isEmpty());
        // Times outside the frame clip to it.
        QCOMPARE(spanMeasurements(s, 10.0, -5.0, 50.0).value("sampleCount").toDouble(), 5.0);
    }

    void measurementsOfSine()
    {
        // 50 Hz at 10 kHz over exactly 10 periods plus one sample: closed forms.
        const Samples s = sine(10001, 10000.0, 50.0, 2.0, 0.1);
        const QVariantMap got = spanMeasurements(s, 10000.0, 0.0, 1.0);
        QVERIFY(std::abs(got.value("frequency").toDouble() - 50.0) < 1e-9);
        QVERIFY(std::abs(got.value("period").toDouble() - 0.02) < 1e-12);
        QVERIFY(std::abs(got.value("rms").toDouble() - std::sqrt(2.0)) < 1e-3);
        // The sampled extremes miss the crest by at most half a sample's angle.
        QVERIFY(std::abs(got.value("peak").toDouble() - 2.0) < 2.0 * (1 - std::cos(std::numbers::pi / 200)));
        QVERIFY(std::abs(got.value("range").toDouble() - 4.0) < 4.0 * (1 - std::cos(std::numbers::pi / 200)));
    }
};

QTEST_MAIN(LiveScopeTest)
#include "tst_recorder_controller_live_scope.moc"
