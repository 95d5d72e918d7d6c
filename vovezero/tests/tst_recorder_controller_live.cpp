// The recorder controller's live data with the test-double driver: the
// oscilloscope options and their refusals, the triggered and free-running
// frames, the cursor and span queries, the live channel maps, the mnemonic
// metrics over the one-second rings and the live spectrum.

#include "recorder_controller_test_support.h"

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace recorder_test;

namespace {

// Interleaved blocks for every input of the open driver: input i carries
// amplitude (i + 1) of a sine at `frequency`, continuing from `start`.
void pushSine(RecorderController* recorder, std::size_t start, int frames, double rate, double frequency,
              double offset = 0.0)
{
    // The phase comes from the absolute frame index start + f, so consecutive calls join without a
    // jump as long as the caller advances `start` by the frames pushed. The block must cover every
    // channel of the driver, not just the ones under test.
    kvr::hw::adc* driver = recorder->testDriver();
    QVERIFY(driver);
    const int count = driver->channel_count();
    std::vector<double> block(std::size_t(count) * std::size_t(frames));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < count; ++c)
            block[std::size_t(f) * std::size_t(count) + std::size_t(c)] =
                offset +
                (c + 1) * std::sin(2 * std::numbers::pi * frequency * double(start + std::size_t(f)) / rate);
    // The second argument counts single values, not frames: 300 frames of 2 channels are passed as
    // 600.
    driver->set_ai_data(block.data(), int(block.size()));
}

void tick(RecorderController* recorder)
{
    // The update is invoked by name and directly, so it has finished when tick() returns and the
    // tests can check its effects without waiting for the controller's own timing.
    QVERIFY(QMetaObject::invokeMethod(recorder, "updateLiveData", Qt::DirectConnection));
}

// A project with one w420 device of `channels` inputs, connected and up.
struct Connected
{
    // Members are initialised in the order of declaration: the fixture is built from `target` and
    // the recorder is taken from the fixture, so these three must keep their order.
    QJsonObject target;
    Fixture fixture;
    RecorderController* recorder;

    explicit Connected(const QString& identifier = QStringLiteral("2,ok"), int rate = 1000)
        : target(device("w420", identifier, {channel(0, "a"), channel(1, "b")}, "Стенд", rate)),
          fixture({target}), recorder(fixture.recorder())
    {
        // This only begins the connection. A test has to see up() return true before it uses the
        // driver.
        recorder->connectDevice(uuidOf(target));
    }
    bool up()
    {
        // Runs the event loop while it waits, up to 5 s, and answers false on a timeout, which
        // lets the caller's QVERIFY end the test.
        return QTest::qWaitFor([this] { return recorder->connected(); }, 5000);
    }
};

QVariantMap liveChannel(RecorderController* recorder, int index)
{
    // An index beyond the list gives an empty map, not a crash, so the checks on its keys fail in
    // the ordinary way.
    return recorder->liveChannels().value(index).toMap();
}

// One block of `port0` on input 0; every other input of the driver stays 0.
void pushPort0(RecorderController* recorder, const std::vector<double>& port0)
{
    // The values of input 0 are placed at every `count`-th position. With two inputs, port0[3]
    // goes to block[6] and block[7] stays 0.
    kvr::hw::adc* driver = recorder->testDriver();
    QVERIFY(driver);
    const std::size_t count = std::size_t(driver->channel_count());
    std::vector<double> block(count * port0.size(), 0.0);
    for (std::size_t f = 0; f < port0.size(); ++f)
        block[f * count] = port0[f];
    driver->set_ai_data(block.data(), int(block.size()));
}

// The mnemonic fixtures written by data/make_mnemonic_references.py.
QJsonArray mnemonicReferences()
{
    // An unreadable file or one that is not a JSON array ends as an empty array; the check for two
    // cases in mnemonicFixtures_data() turns that into a failure.
    QFile file(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") +
               QStringLiteral("/data/mnemonic_references.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Pushes 0.1 s blocks of a sine on every input until port `port` has a live
// spectrum (at most 16 ticks); `at` continues the signal.
bool spectrumArrives(RecorderController* recorder, const QString& port, std::size_t& at, double rate,
                     double frequency)
{
    // A tenth of a second is 2560 frames at 25600 Hz. `at` moves on before the test for a result,
    // so it is right for the next call even when the loop ends early. At least one block is pushed
    // even if the port already has a spectrum.
    const int frames = int(rate / 10);
    for (int i = 0; i < 16; ++i) {
        pushSine(recorder, at, frames, rate, frequency);
        at += std::size_t(frames);
        tick(recorder);
        if (recorder->liveSpectra().contains(port))
            return true;
    }
    return false;
}

} // namespace

class RecorderControllerLiveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    void options_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        // An accepted row must carry a value other than the default, since options() expects
        // exactly one change signal and a different value afterwards.
        QTest::newRow("window 2 s") << "windowSeconds" << QVariant(2.0) << true;
        // Both ends of the range belong to it: 0.001 s and 100 s are taken, while 0.0005 s and
        // 100.5 s are refused.
        QTest::newRow("window 0.001 s") << "windowSeconds" << QVariant(0.001) << true;
        QTest::newRow("window 100 s") << "windowSeconds" << QVariant(100) << true;
        QTest::newRow("window 0.0005 s") << "windowSeconds" << QVariant(0.0005) << false;
        QTest::newRow("window 100.5 s") << "windowSeconds" << QVariant(100.5) << false;
        QTest::newRow("window text") << "windowSeconds" << QVariant("wide") << false;
        QTest::newRow("window infinite") << "windowSeconds" << QVariant(qInf()) << false;
        QTest::newRow("prehistory 101") << "prehistory" << QVariant(101) << false;
        QTest::newRow("prehistory 0") << "prehistory" << QVariant(0) << true;
        // Text is converted when it reads as a number; "wide" and "x" in the other rows don't and
        // are refused.
        QTest::newRow("prehistory as text") << "prehistory" << QVariant("50") << true;
        QTest::newRow("trigger port -1") << "triggerPort" << QVariant(-1) << false;
        // No device is connected here, so the port is not held against the inputs that exist; only
        // a negative one is refused.
        QTest::newRow("trigger port 3") << "triggerPort" << QVariant(3) << true;
        QTest::newRow("trigger port text") << "triggerPort" << QVariant("x") << false;
        QTest::newRow("threshold NaN") << "threshold" << QVariant(qQNaN()) << false;
        QTest::newRow("threshold -2.5") << "threshold" << QVariant(-2.5) << true;
        QTest::newRow("trigger on") << "trigger" << QVariant(true) << true;
        QTest::newRow("falling edge") << "rising" << QVariant(false) << true;
        QTest::newRow("unknown key") << "gain" << QVariant(1) << false;
    }
    void options()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        Fixture f;
        RecorderController* recorder = f.recorder();
        const QVariantMap before = recorder->oscilloscopeOptions();
        QSignalSpy changed(recorder, &RecorderController::oscilloscopeOptionsChanged);
        QCOMPARE(recorder->setOscilloscopeOption(key, value), accepted);
        QCOMPARE(changed.size(), accepted ? 1 : 0);
        // A refusal for a bad value leaves the status empty. The refusal for memory in the next
        // test is different: it sets a text.
        QVERIFY(recorder->oscilloscopeStatus().isEmpty() || accepted);
        if (!accepted) {
            QCOMPARE(recorder->oscilloscopeOptions(), before);
            return;
        }
        // Compared by inequality because the stored form may differ from the one passed in, as
        // with the text "50".
        QVERIFY(recorder->oscilloscopeOptions().value(key) != before.value(key));
        // The same value again: true and silent.
        QVERIFY(recorder->setOscilloscopeOption(key, recorder->oscilloscopeOptions().value(key)));
        QCOMPARE(changed.size(), 1);
    }

    void defaultsAndMemoryRefusal()
    {
        // The third channel set below has NaN as its rate and must add nothing to the sum;
        // otherwise 4 s could not be accepted.
        Fixture f;
        RecorderController* recorder = f.recorder();
        QCOMPARE(recorder->oscilloscopeOptions(), (QVariantMap{{"windowSeconds", 1.0},
                                                               {"trigger", false},
                                                               {"triggerPort", 0},
                                                               {"threshold", 0.0},
                                                               {"rising", true},
                                                               {"prehistory", 10.0}}));
        // Two channels at 1 MHz: 4 s fit (8000000 samples), 4.2 s do not; with
        // the trigger each ring doubles.
        recorder->setTestLive(
            {QVariantMap{{"rate", 1e6}}, QVariantMap{{"rate", 1e6}}, QVariantMap{{"rate", qQNaN()}}}, true);
        // The spies are made after setTestLive(), so whatever that call announces is not counted.
        QSignalSpy options(recorder, &RecorderController::oscilloscopeOptionsChanged);
        QSignalSpy live(recorder, &RecorderController::liveChanged);
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 4.0));
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Накопление временного окна"));
        // 2 * 4.2 * 1000000 = 8400000 samples are too many. The old window of 4 s stays in force,
        // which the checks below confirm.
        QVERIFY(!recorder->setOscilloscopeOption("windowSeconds", 4.2));
        QCOMPARE(recorder->oscilloscopeStatus(),
                 QStringLiteral(
                     "Временное окно слишком велико для текущего числа каналов и частоты. Уменьшите его."));
        // The two calls together give two option signals and one live signal: the refused one is
        // announced as well, because its status text has changed.
        QCOMPARE(options.size(), 2);
        QCOMPARE(live.size(), 1);
        // Turning the trigger on doubles the need at 4 s from 8000000 to 16000000 samples, so it
        // is refused and both options stay as they were.
        QVERIFY(!recorder->setOscilloscopeOption("trigger", true));
        QCOMPARE(recorder->oscilloscopeOptions().value("windowSeconds").toDouble(), 4.0);
        QCOMPARE(recorder->oscilloscopeOptions().value("trigger").toBool(), false);
        // A shorter window clears the refusal and marks every channel invalid.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 2.0));
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Накопление временного окна"));
        for (const QVariant& channel : recorder->liveChannels()) {
            QCOMPARE(channel.toMap().value("valid").toBool(), false);
            QCOMPARE(channel.toMap().value("dataError").toString(),
                     QStringLiteral("Накопление временного окна"));
        }
        // With the window at 2 s the doubled rings need 2 * 2 * 2000000 = 8000000 samples, so the
        // trigger refused at 4 s is now accepted.
        QVERIFY(recorder->setOscilloscopeOption("trigger", true));
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Ожидание триггера"));
    }

    void expandWindow_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("trigger");
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("expected");
        // Rounded up and not to the nearest, so the window is never shorter than the request:
        // 2.0004 becomes 2.001.
        QTest::newRow("rounded up to the millisecond") << "2,ok" << false << 2.0004 << 2.001;
        // The call only lengthens; a request below the current 1 s changes nothing.
        QTest::newRow("not longer than now") << "2,ok" << false << 0.5 << 1.0;
        QTest::newRow("capped at 100 s") << "2,ok" << false << 500.0 << 100.0;
        // The sample budget limits this row: 8388608 / (2 channels * 2 for the trigger * 1000000)
        // = 2.097152 s, cut down to 2.097. Rounding up here would go over the budget.
        QTest::newRow("two inputs at 1 MHz, trigger on") << "2,ok,rate=1000000" << true << 10.0 << 2.097;
        // A request that is no number leaves the window as it is and returns the current length.
        QTest::newRow("NaN request") << "2,ok" << false << qQNaN() << 1.0;
    }
    void expandWindow()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, trigger);
        QFETCH(double, requested);
        QFETCH(double, expected);
        Connected c(identifier);
        QVERIFY(c.up());
        // Set before the expansion because the trigger halves the longest window that fits. In the
        // rows with false the value is already the default, and the call still answers true.
        QVERIFY(c.recorder->setOscilloscopeOption("trigger", trigger));
        QCOMPARE(c.recorder->expandOscilloscopeWindow(requested), expected);
        QCOMPARE(c.recorder->oscilloscopeOptions().value("windowSeconds").toDouble(), expected);
    }

    void freeRunningFrames()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // At 1000 Hz this window holds 500 samples, so the first block of 300 leaves it incomplete
        // and the second fills it.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 0.5));
        pushSine(recorder, 0, 300, 1000, 10);
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Накопление временного окна"));
        QVariantMap a = liveChannel(recorder, 0);
        // Every channel map has 19 keys in this mode; pointModeWaveforms() expects 17.
        QCOMPARE(a.size(), 19);
        QVERIFY(a.value("valid").toBool());
        // The duration runs from the first sample to the last: 300 samples span 299 intervals. An
        // incomplete window still gives a valid channel.
        QCOMPARE(a.value("duration").toDouble(), 0.299);
        pushSine(recorder, 300, 300, 1000, 10);
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QString());
        a = liveChannel(recorder, 0);
        const QVariantMap b = liveChannel(recorder, 1);
        // The window covers five whole periods of 10 Hz, so the RMS is the amplitude divided by
        // the root of 2: 1 on port 0 and 2 on port 1. With 100 samples to a period one falls right
        // on the crest, hence the tight limit on the maximum.
        QCOMPARE(a.value("rmsWindowSeconds").toDouble(), 0.5);
        QVERIFY(std::abs(a.value("rms").toDouble() - std::sqrt(0.5)) < 1e-9);
        QVERIFY(std::abs(b.value("rms").toDouble() - 2 * std::sqrt(0.5)) < 1e-9);
        QVERIFY(std::abs(b.value("maximum").toDouble() - 2.0) < 1e-9);
        // 500 samples in 300 buckets of one or two distinct samples: all of them.
        QCOMPARE(a.value("samples").toList().size(), 500);
        QCOMPARE(a.value("dataError").toString(), QString());
        // The cursor: the window holds samples 100 .. 599.
        const double last = std::sin(2 * std::numbers::pi * 10 * 599 / 1000.0);
        // 0.499 s is position 499 of the window, and 100 + 499 = 599 is the newest sample.
        QCOMPARE(recorder->oscilloscopeValue(0, 0.499).toDouble(), last);
        // Just past the last sample there is no value. The cursor doesn't hold the last one, and a
        // port that does not exist gives none either.
        QVERIFY(!recorder->oscilloscopeValue(0, 0.4991).isValid());
        QVERIFY(!recorder->oscilloscopeValue(5, 0.1).isValid());
        // The span: ten whole periods of 10 Hz at most; a repeat is served from the frame.
        const QVariantMap span = recorder->oscilloscopeMeasurements(0, 0.0, 0.499);
        QVERIFY(std::abs(span.value("frequency").toDouble() - 10.0) < 1e-9);
        // Both ends count: 0 to 0.499 s takes in positions 0 to 499, which is 500 samples.
        QCOMPARE(span.value("sampleCount").toDouble(), 500.0);
        QCOMPARE(recorder->oscilloscopeMeasurements(0, 0.0, 0.499), span);
        // A span whose end lies before its start gives an empty map; the ends are not swapped.
        QVERIFY(recorder->oscilloscopeMeasurements(0, 0.3, 0.2).isEmpty());

        // A longer window keeps the samples and marks the frame incomplete.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 1.0));
        pushSine(recorder, 600, 100, 1000, 10);
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Накопление временного окна"));
        // The 500 samples kept and the 100 new ones make 600, still short of the 1000 the new
        // window needs, and 599 intervals give 0.599 s.
        QCOMPARE(liveChannel(recorder, 0).value("duration").toDouble(), 0.599);
        // Any other change empties the rings at once.
        QVERIFY(recorder->setOscilloscopeOption("rising", false));
        // Checked before any tick, so the option call itself has to invalidate the channels.
        QCOMPARE(liveChannel(recorder, 0).value("valid").toBool(), false);
        tick(recorder);
        QCOMPARE(liveChannel(recorder, 0).value("dataError").toString(),
                 QStringLiteral("Накопление временного окна"));
    }

    void triggeredFrames()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // At 1000 Hz the window is 200 samples. The threshold of 0.5 applies to port 1, whose sine
        // has amplitude 2, and the prehistory stays at its default of 10 percent.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 0.2));
        QVERIFY(recorder->setOscilloscopeOption("triggerPort", 1));
        QVERIFY(recorder->setOscilloscopeOption("threshold", 0.5));
        QVERIFY(recorder->setOscilloscopeOption("trigger", true));
        // A constant never crosses: awaited, nothing captured yet.
        kvr::hw::adc* driver = recorder->testDriver();
        // 500 frames are more than a whole window, so the wait is due to the missing crossing and
        // not to a lack of data.
        std::vector<double> flat(2 * 500, 0.0);
        driver->set_ai_data(flat.data(), int(flat.size()));
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Ожидание триггера"));
        QCOMPARE(liveChannel(recorder, 1).value("dataError").toString(), QStringLiteral("Ожидание триггера"));
        // A 7 Hz sine on port 1 (amplitude 2) crosses 0.5 upwards.
        pushSine(recorder, 0, 400, 1000, 7);
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Триггер: захват получен"));
        // h = 200, pre = round(0.1 * 199) = 20: the crossing sits at position 20.
        const QVariant before = recorder->oscilloscopeValue(1, 19 / 1000.0);
        const QVariant at = recorder->oscilloscopeValue(1, 20 / 1000.0);
        // The crossing is the first sample at or above the threshold: position 19 is still below
        // it, and position 20 has reached it.
        QVERIFY(before.toDouble() < 0.5 && at.toDouble() >= 0.5);
        // Port 0 is cut at the same place as the trigger port and has the full 200 samples, which
        // span 199 intervals.
        QCOMPARE(liveChannel(recorder, 0).value("duration").toDouble(), 0.199);
        // The signal stops crossing: the last capture stays.
        std::vector<double> high(2 * 400, 1.0);
        // With the trigger on a ring holds two windows, 400 samples, so this block pushes the
        // whole sine out together with the step up from it. What is left lies above the threshold
        // and never crosses it.
        driver->set_ai_data(high.data(), int(high.size()));
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(),
                 QStringLiteral("Ожидание триггера · показан последний захват"));
        // The captured frame is kept apart from the rings: the sine is no longer in them, yet the
        // cursor still reads the same value.
        QCOMPARE(recorder->oscilloscopeValue(1, 20 / 1000.0), at);
    }

    void liveChannelTexts()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // Without a single block the channel reports that no data has come; the text about filling
        // the window is not used here.
        tick(recorder);
        // Nothing received yet.
        QCOMPARE(liveChannel(recorder, 0).value("dataError").toString(), QStringLiteral("Нет новых данных"));
        // One NaN while receiving.
        kvr::hw::adc* driver = recorder->testDriver();
        std::vector<double> block(2 * 100, 0.5);
        // With two interleaved channels, index 10 is frame 5 of input 0, so input 1 gets only good
        // samples.
        block[10] = qQNaN();
        driver->set_ai_data(block.data(), int(block.size()));
        tick(recorder);
        const QVariantMap a = liveChannel(recorder, 0);
        QCOMPARE(a.value("valid").toBool(), false);
        QCOMPARE(a.value("invalidSamples").toInt(), 1);
        QCOMPARE(a.value("dataError").toString(),
                 QStringLiteral("Некорректные отсчёты: 1. Проверьте канал и его калибровку."));
        // One bad sample withdraws the whole frame of its channel: the value falls back to 0 and
        // no waveform is given, although 99 samples are good.
        QCOMPARE(a.value("value").toDouble(), 0.0);
        QVERIFY(a.value("samples").toList().isEmpty());
        // Channels are judged one by one, so input 1 stays valid beside a bad neighbour.
        QCOMPARE(liveChannel(recorder, 1).value("valid").toBool(), true);
        // The project's colour 0 (transparent black) is shown opaque.
        QCOMPARE(liveChannel(recorder, 1).value("color").value<QColor>(), QColor(0, 0, 0, 255));
        // Stale: no new data for 3 s.
        recorder->advanceTestClock(3100);
        tick(recorder);
        QCOMPARE(liveChannel(recorder, 1).value("dataError").toString(), QStringLiteral("Нет новых данных"));
    }

    void mnemonicMetrics()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        QSignalSpy live(recorder, &RecorderController::liveChanged);
        // None of these entries is a usable choice: a negative port, a key that is no number and a
        // port without metrics. The choice stays empty, so nothing is announced.
        recorder->setMnemonicMetrics(
            {{"-1", QStringList{"mean"}}, {"x", QStringList{"mean"}}, {"0", QStringList{}}});
        QCOMPARE(live.size(), 0);
        recorder->setMnemonicMetrics({{"1", QStringList{"range", "mean", "frequency", "rms", "crest"}}});
        QCOMPARE(live.size(), 1);
        // The same choice again must be silent.
        recorder->setMnemonicMetrics({{"1", QStringList{"range", "mean", "frequency", "rms", "crest"}}});
        QCOMPARE(live.size(), 1);
        // Port 1 carries 2 sin(2 pi 50 t) + 0.5: after 600 samples the ring is not full.
        pushSine(recorder, 0, 600, 1000, 50, 0.5);
        tick(recorder);
        // A port appears only when its ring holds the full second; no values are computed from the
        // first 600 samples.
        QVERIFY(recorder->mnemonicValues().isEmpty());
        // Of the 1200 samples the newest 1000 remain. They hold fifty whole periods of 20 samples,
        // so the mean is exactly the offset and the results can be checked against formulas.
        pushSine(recorder, 600, 600, 1000, 50, 0.5);
        tick(recorder);
        const QVariantMap port = recorder->mnemonicValues().value("1").toMap();
        // The map lists its keys in alphabetical order, whatever the order of the choice, and adds
        // "unit" to the five metrics.
        QCOMPARE(QStringList(port.keys()),
                 (QStringList{"crest", "frequency", "mean", "range", "rms", "unit"}));
        QCOMPARE(port.value("unit").toString(), QStringLiteral("g"));
        QVERIFY(std::abs(port.value("mean").toDouble() - 0.5) < 1e-9);
        QVERIFY(std::abs(port.value("range").toDouble() - 4.0) < 1e-6);
        QVERIFY(std::abs(port.value("frequency").toDouble() - 50.0) < 1e-6);
        // The square of the RMS is the sine's 2 * 2 / 2 = 2 plus the offset's 0.25, so the RMS is
        // 1.5. The crest factor uses the largest absolute value, 2 + 0.5 = 2.5.
        QVERIFY(std::abs(port.value("rms").toDouble() - std::sqrt(2.0 + 0.25)) < 1e-9);
        QVERIFY(std::abs(port.value("crest").toDouble() - 2.5 / std::sqrt(2.25)) < 1e-6);
        // Stale rings vanish.
        recorder->advanceTestClock(3100);
        tick(recorder);
        QVERIFY(recorder->mnemonicValues().isEmpty());
    }

    // The data thread's own budget: set before any tick (no rates listed yet),
    // 100 s with the trigger on at 2 x 21000 Hz needs 8400000 samples.
    void captureBudget()
    {
        // The rate is chosen so that both sides of the budget of 8388608 samples can be reached
        // with whole seconds: 2 * 2 * 21000 = 84000 samples for each second of window.
        Connected c(QStringLiteral("2,ok"), 21000);
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // With no rates listed the option calls below have nothing to multiply and accept 100 s.
        // The limit must then be noticed when data arrives.
        recorder->setTestLive({}, true);
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 100.0));
        QVERIFY(recorder->setOscilloscopeOption("trigger", true));
        pushSine(recorder, 0, 2100, 21000, 50);
        tick(recorder);
        const QString memory =
            QStringLiteral("Недостаточно памяти для временного окна. Уменьшите ширину окна осциллографа.");
        QCOMPARE(recorder->oscilloscopeStatus(), memory);
        // The channels carry the same text as the status line, so a port without a frame says why.
        QCOMPARE(liveChannel(recorder, 0).value("dataError").toString(), memory);
        // 99 s fits (8316000): capture resumes.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", 99.0));
        pushSine(recorder, 2100, 2100, 21000, 50);
        tick(recorder);
        QCOMPARE(recorder->oscilloscopeStatus(), QStringLiteral("Ожидание триггера"));
    }

    void mnemonicConstant()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        QStringList all = recorder->mnemonicMetricNames().keys();
        QCOMPARE(all.size(), 14);
        // The metrics are requested in reverse so that a result depending on the order of the
        // request would show up.
        std::reverse(all.begin(), all.end());
        recorder->setMnemonicMetrics({{"0", all}});
        kvr::hw::adc* driver = recorder->testDriver();
        // 1000 frames fill the one-second ring in a single block, so one tick is enough.
        std::vector<double> block(2 * 1000, -1.5);
        driver->set_ai_data(block.data(), int(block.size()));
        tick(recorder);
        const QVariantMap values = recorder->mnemonicValues().value("0").toMap();
        QCOMPARE(values.size(), 15);
        // A constant has no spread, so kurtosis would be 0 divided by 0; it is given as 0, as are
        // frequency and period. "peak" is 0 because it is measured from the mean, while "crest" is
        // 1.5 / 1.5 = 1 from the absolute value.
        const QVariantMap expected{
            {"mean", -1.5},  {"median", -1.5},  {"rms", 1.5},      {"stddev", 0.0},   {"variance", 0.0},
            {"crest", 1.0},  {"kurtosis", 0.0}, {"minimum", -1.5}, {"maximum", -1.5}, {"frequency", 0.0},
            {"period", 0.0}, {"offset", -1.5},  {"peak", 0.0},     {"range", 0.0}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(std::abs(values.value(it.key()).toDouble() - it.value().toDouble()) < 1e-12,
                     qPrintable(it.key() + ": " + values.value(it.key()).toString()));
    }

    void liveSpectrum()
    {
        Connected c(QStringLiteral("2,ok"), 25600);
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        QSignalSpy spectra(recorder, &RecorderController::liveSpectrumChanged);
        // Only port 1 is chosen. The choice starts no analysis at once: the analyser is made at
        // the first tick that follows.
        recorder->setLiveSpectrumChannels(uuidOf(c.target), {1});
        // Blocks of 0.1 s (2560 frames).
        pushSine(recorder, 0, 2560, 25600, 1000);
        tick(recorder); // makes the analyser
        QVERIFY(recorder->liveSpectra().isEmpty());
        std::size_t at = 2560;
        // The loop allows 0.8 s of signal and ends at the first spectrum, so exactly one
        // publication is counted below.
        for (int i = 0; i < 8 && recorder->liveSpectra().isEmpty(); ++i) {
            pushSine(recorder, at, 2560, 25600, 1000);
            at += 2560;
            tick(recorder);
        }
        const QVariantMap entry = recorder->liveSpectra().value("1").toMap();
        QVERIFY(!entry.isEmpty());
        QCOMPARE(spectra.size(), 1);
        // The lines come packed: (i * resolution, amplitude).
        const QList<QPointF> lines = entry.value("samples").value<QList<QPointF>>();
        const double resolution = entry.value("resolution").toDouble();
        // The first line lies at 0 Hz, so n lines end at (n - 1) * resolution. That end must be
        // within one line of half the rate, 12800 Hz.
        QCOMPARE(entry.value("maximumFrequency").toDouble(), double(lines.size() - 1) * resolution);
        QVERIFY(std::abs(entry.value("maximumFrequency").toDouble() - 12800.0) <= resolution);
        QCOMPARE(lines.at(3).x(), 3 * resolution);
        // Starting from -1 makes even an amplitude of 0 replace the initial value, so peakX always
        // comes from a real line.
        double peakX = 0, peakY = -1;
        for (const QPointF& line : lines)
            if (line.y() > peakY) {
                peakY = line.y();
                peakX = line.x();
            }
        // The peak may miss 1000 Hz by at most one line, because the tone need not fall exactly on
        // one.
        QVERIFY2(std::abs(peakX - 1000.0) <= resolution, qPrintable(QString::number(peakX)));
        // A data discontinuity clears every spectrum; the analysers start anew.
        QVERIFY(QMetaObject::invokeMethod(recorder->testDriver()->kvr_device(), "data_discontinuity",
                                          Qt::DirectConnection));
        // This tick has no new data, so it can only clear. The loop below then has to fill the new
        // analyser from the beginning.
        tick(recorder);
        QVERIFY(recorder->liveSpectra().isEmpty());
        for (int i = 0; i < 8 && recorder->liveSpectra().isEmpty(); ++i) {
            pushSine(recorder, at, 2560, 25600, 1000);
            at += 2560;
            tick(recorder);
        }
        QVERIFY(recorder->liveSpectra().contains("1"));
        // The same call clears nothing; another order clears everything.
        recorder->setLiveSpectrumChannels(uuidOf(c.target), {1});
        QVERIFY(!recorder->liveSpectra().isEmpty());
        // Adding port 0 is a change of the choice; the next call keeps the same two ports and
        // changes only their order.
        recorder->setLiveSpectrumChannels(uuidOf(c.target), {1, 0});
        recorder->setLiveSpectrumChannels(uuidOf(c.target), {0, 1});
        QVERIFY(recorder->liveSpectra().isEmpty());
        // Four signals: the first spectrum, its clearing after the discontinuity, the second
        // spectrum, and one clearing for the two changed choices, since the list can be emptied
        // only once.
        QCOMPARE(spectra.size(), 4);
        // No reception: nothing published.
        recorder->advanceTestClock(3100);
        tick(recorder);
        QVERIFY(recorder->liveSpectra().isEmpty());
    }

    // The fourteen metrics over one second of a sine and of a random vector,
    // against numpy/scipy; the sine also against its closed forms.
    void mnemonicFixtures_data()
    {
        QTest::addColumn<QJsonObject>("reference");
        const QJsonArray cases = mnemonicReferences();
        // Without this check a missing fixture file would give no rows and no useful hint at the
        // cause.
        QVERIFY(cases.size() == 2);
        for (const QJsonValue& c : cases)
            QTest::newRow(qPrintable(c["name"].toString())) << c.toObject();
    }
    void mnemonicFixtures()
    {
        QFETCH(QJsonObject, reference);
        // The device runs at the rate of the fixture, because the metrics in time units depend on
        // it.
        Connected c(QStringLiteral("2,ok"), reference["rate"].toInt());
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        recorder->setMnemonicMetrics({{"0", QStringList(recorder->mnemonicMetricNames().keys())}});
        std::vector<double> samples;
        for (const QJsonValue& v : reference["samples"].toArray())
            samples.push_back(v.toDouble());
        QCOMPARE(samples.size(), std::size_t(1000));
        // In two blocks: the ring is full only after the second.
        pushPort0(recorder, {samples.begin(), samples.begin() + 400});
        tick(recorder);
        QVERIFY(recorder->mnemonicValues().isEmpty());
        pushPort0(recorder, {samples.begin() + 400, samples.end()});
        tick(recorder);
        const QVariantMap values = recorder->mnemonicValues().value("0").toMap();
        // The fourteen metrics and the unit; the reference file holds the metrics only.
        QCOMPARE(values.size(), 15);
        const QJsonObject expected = reference["expected"].toObject();
        QCOMPARE(expected.size(), 14);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const double want = it.value().toDouble();
            const double got = values.value(it.key()).toDouble();
            // The limit is relative for values above 1 and absolute below: 50 may be off by 5e-8,
            // and 0.02 by 1e-9. A purely relative limit would allow nothing for an expected 0.
            QVERIFY2(std::abs(got - want) <= 1e-9 * std::max(1.0, std::abs(want)),
                     qPrintable(QStringLiteral("%1: %2, expected %3")
                                    .arg(it.key())
                                    .arg(got, 0, 'g', 17)
                                    .arg(want, 0, 'g', 17)));
        }
        // The random vector has no closed form, so these checks are for the sine row only. The RMS
        // is the root of 2 + 0.25, and the peak is 2 because the offset is taken out first.
        if (QByteArray(QTest::currentDataTag()).startsWith("sine")) {
            // 2 sin(2 pi 50 t) + 0.5 over fifty whole periods.
            QVERIFY(std::abs(values.value("rms").toDouble() - 1.5) < 1e-9);
            QVERIFY(std::abs(values.value("frequency").toDouble() - 50.0) < 1e-9);
            QVERIFY(std::abs(values.value("period").toDouble() - 0.02) < 1e-12);
            QVERIFY(std::abs(values.value("crest").toDouble() - 2.5 / 1.5) < 1e-9);
            QVERIFY(std::abs(values.value("peak").toDouble() - 2.0) < 1e-9);
            QVERIFY(std::abs(values.value("range").toDouble() - 4.0) < 1e-9);
        }
    }

    // All one-second rings together hold at most 8388608 samples: with P
    // chosen ports a port of 1000 Hz gets a ring while 1000 <= floor(8388608 / P),
    // so 8388 ports fit and 8389 do not (the ports beyond the driver count too).
    void mnemonicBudget_data()
    {
        QTest::addColumn<int>("ports");
        QTest::addColumn<bool>("kept");
        // 8388608 / 8388 is a little above 1000 and is cut to 1000, which just suffices for a
        // second at 1000 Hz; 8388608 / 8389 is cut to 999 and does not.
        QTest::newRow("8388 ports") << 8388 << true;
        QTest::newRow("8389 ports") << 8389 << false;
    }
    void mnemonicBudget()
    {
        QFETCH(int, ports);
        QFETCH(bool, kept);
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // A full ring first, with one port chosen.
        recorder->setMnemonicMetrics({{"0", QStringList{"mean"}}});
        // 1000 samples fill the ring of port 0, so there is a value that the larger choice can
        // take away.
        pushPort0(recorder, std::vector<double>(1000, 0.25));
        tick(recorder);
        QVERIFY(recorder->mnemonicValues().contains("0"));
        QVariantMap choice;
        for (int p = 0; p < ports; ++p)
            choice.insert(QString::number(p), QStringList{"mean"});
        recorder->setMnemonicMetrics(choice);
        // The new choice empties the values at once, before a tick, also in the row where the
        // ports fit.
        QVERIFY(recorder->mnemonicValues().isEmpty());
        // The level differs from the first block's 0.25, so a mean of 0.75 can come only from
        // samples pushed after the change.
        pushPort0(recorder, std::vector<double>(1000, 0.75));
        tick(recorder);
        QCOMPARE(recorder->mnemonicValues().contains("0"), kept);
        if (kept)
            QCOMPARE(recorder->mnemonicValues().value("0").toMap().value("mean").toDouble(), 0.75);
        // Dropped means dropped: a later block starts an empty ring again only
        // once the choice fits.
        recorder->setMnemonicMetrics({{"0", QStringList{"mean"}}});
        // Half a second tells the two rows apart: a ring that was kept is still full and gives a
        // value, while one started anew holds only 500 of its 1000 samples and gives none.
        pushPort0(recorder, std::vector<double>(500, 1.0));
        tick(recorder);
        QCOMPARE(recorder->mnemonicValues().contains("0"), kept);
    }

    // Point mode leaves out "rms" and "rmsWindowSeconds"; the reduced
    // waveform of 300 and 301 samples.
    void pointModeWaveforms_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("lastTwoEqual");
        QTest::addColumn<int>("points");
        QTest::newRow("300 samples") << 300 << false << 300;
        QTest::newRow("301 samples") << 301 << false << 301;
        // 301 samples go into 300 buckets, so one bucket has to take two. Equal samples become a
        // single point there, which gives 300 points; different ones are both kept.
        QTest::newRow("301, the last two equal") << 301 << true << 300;
    }
    void pointModeWaveforms()
    {
        QFETCH(int, samples);
        QFETCH(bool, lastTwoEqual);
        QFETCH(int, points);
        const QJsonObject target = device("w420", "2,ok", {channel(0, "a"), channel(1, "b")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // The device is opened for a point here, not by connectDevice() as in `Connected`, and
        // that decides which keys the channel maps have.
        QVERIFY(recorder->connectPointDevice(uuidOf(target)));
        QVERIFY(QTest::qWaitFor([recorder] { return recorder->connected(); }, 5000));
        // The driver hands blocks on in whole tenths of a second: 400 samples
        // of a ramp (every sample differs from its neighbours) into a window
        // of `samples`, so the frame holds the newest `samples` of them.
        QVERIFY(recorder->setOscilloscopeOption("windowSeconds", samples / 1000.0));
        std::vector<double> ramp(400);
        for (std::size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = 0.01 * double(i);
        // The last sample takes the value of the one before it, so the pair stands at the very end
        // of the window.
        if (lastTwoEqual)
            ramp.back() = ramp[ramp.size() - 2];
        pushPort0(recorder, ramp);
        tick(recorder);
        const QVariantMap a = liveChannel(recorder, 0);
        QCOMPARE(a.size(), 17);
        QVERIFY(!a.contains("rms"));
        QVERIFY(!a.contains("rmsWindowSeconds"));
        QVERIFY(a.value("valid").toBool());
        const QVariantList wave = a.value("samples").toList();
        QCOMPARE(wave.size(), points);
        QCOMPARE(wave.first().toMap().value("x").toDouble(), 0.0);
        // x is the position divided by the last position. Of the two equal samples the earlier is
        // kept, position 299 of 0 to 300, so the waveform ends at 299 / 300 and not at 1.
        QCOMPARE(wave.last().toMap().value("x").toDouble(), lastTwoEqual ? 299.0 / 300.0 : 1.0);
        // The window starts at the oldest sample still held: with 301 of the 400 that is ramp[99],
        // or 0.99.
        QCOMPARE(wave.first().toMap().value("y").toDouble(), ramp[400 - std::size_t(samples)]);
        QCOMPARE(wave.last().toMap().value("y").toDouble(), ramp.back());
        QCOMPARE(a.value("duration").toDouble(), (samples - 1) / 1000.0);
        // The positions must rise strictly, so a bucket with two samples gives them in their order
        // of time and repeats neither.
        for (int k = 1; k < wave.size(); ++k)
            QVERIFY(wave.at(k).toMap().value("x").toDouble() > wave.at(k - 1).toMap().value("x").toDouble());
        if (samples == 300)
            QCOMPARE(wave.at(150).toMap().value("x").toDouble(), 150.0 / 299.0);
    }

    // A port that turns unavailable loses its spectrum and analyser and gets
    // a new one when it returns; a rate change withdraws every entry until the
    // analysers at the new rate have finished.
    void liveSpectrumAvailabilityAndRate()
    {
        Connected c(QStringLiteral("2,ok"), 25600);
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        recorder->setLiveSpectrumChannels(uuidOf(c.target), {0, 1});
        std::size_t at = 0;
        // `at` is shared by both calls, so the second goes on with the signal where the first
        // ended and no jump disturbs the analysers.
        QVERIFY(spectrumArrives(recorder, "0", at, 25600, 1000));
        QVERIFY(spectrumArrives(recorder, "1", at, 25600, 1000));
        // Made after both spectra have arrived, so it counts only the changes that follow.
        QSignalSpy spectra(recorder, &RecorderController::liveSpectrumChanged);

        recorder->testDriver()->set_parameter(1, QStringLiteral("OFFLINE|"));
        pushSine(recorder, at, 2560, 25600, 1000);
        at += 2560;
        // The status text alone decides here: data for input 1 still comes in the block, yet the
        // port is no longer available and its entry is gone.
        tick(recorder);
        QVERIFY(!recorder->availableChannels().value(1).toMap().value("available").toBool());
        QVERIFY(!recorder->liveSpectra().contains("1"));
        QVERIFY(spectra.size() >= 1);
        // Back online: the port starts over with a new analyser.
        recorder->testDriver()->set_parameter(1, QStringLiteral("ONLINE|IEPE_OK"));
        tick(recorder);
        // The entry from before the interruption must not come back; the port has none until its
        // new analyser has gathered enough data.
        QVERIFY(!recorder->liveSpectra().contains("1"));
        QVERIFY(spectrumArrives(recorder, "1", at, 25600, 1000));

        // The inputs' rate halves: both entries go at the next tick and come
        // back with the band of the new rate.
        recorder->testDriver()->set_rate(12800);
        // The tick alone, without any new block, must notice the changed rate and withdraw both
        // entries.
        tick(recorder);
        QVERIFY(recorder->liveSpectra().isEmpty());
        // The phase is worked out from the index and the rate, so the old index has no meaning at
        // 12800 Hz and the signal starts again from 0.
        at = 0;
        QVERIFY(spectrumArrives(recorder, "0", at, 12800, 1000));
        const QVariantMap entry = recorder->liveSpectra().value("0").toMap();
        const double resolution = entry.value("resolution").toDouble();
        // The band ends at half of the new rate, 12800 / 2 = 6400 Hz; an analyser left at the old
        // rate would still reach 12800.
        QVERIFY2(std::abs(entry.value("maximumFrequency").toDouble() - 6400.0) <= resolution,
                 qPrintable(entry.value("maximumFrequency").toString()));
    }
};

QTEST_MAIN(RecorderControllerLiveTest)
#include "tst_recorder_controller_live.moc"
