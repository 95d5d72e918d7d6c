// The live tick's oscilloscope frames made on the controller's pool: the frame
// step over a copy (the window cut, the summaries the channel maps show, the
// spans measured ahead) against what the rings give; over the test-double
// driver, a span asked of one frame is answered from the
// next one's samples, a tick that comes while the frames are made waits for
// them (a job slower than the tick still shows its frames), and an option
// change or a disconnection during a tick is not undone by the tick's late
// frames.

#include "recorder/live_frame_job.h"
#include "recorder/live_scope_math.h"
#include "recorder_controller_test_support.h"

#include <kvr_hw/adc.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

using namespace recorder_test;
using namespace vovezero::live;

namespace {

using Samples = std::vector<double>;
using Ports = std::map<int, Samples>;
using Spans = LiveFrameJob::Spans;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double rate = 1000.0;
// The controller's tests: two rings of one second at this rate are more than
// the controller cuts on the GUI thread. The test driver hands on whole tenths
// of a second, so every push is a multiple of `tenth`.
constexpr double liveRate = 50000.0;
constexpr std::size_t second = 50000;
constexpr std::size_t tenth = second / 10;
constexpr std::size_t push = 2 * tenth;
static_assert(2 * second > RecorderController::inlineFrameSamples);

Samples sine(std::size_t from, std::size_t n, double amplitude, double frequency, double at = rate)
{
    Samples out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = amplitude * std::sin(2 * std::numbers::pi * frequency * double(from + i) / at);
    return out;
}

// Equal to the last bit: doubles by their bytes (every NaN alike), lists and
// maps element by element.
bool same(const QVariant& a, const QVariant& b)
{
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = a.toMap();
        const QVariantMap n = b.toMap();
        if (m.keys() != n.keys())
            return false;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!same(it.value(), n.value(it.key())))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList l = a.toList();
        const QVariantList m = b.toList();
        if (l.size() != m.size())
            return false;
        for (qsizetype i = 0; i < l.size(); ++i)
            if (!same(l.at(i), m.at(i)))
                return false;
        return true;
    }
    return a == b;
}

bool sameDouble(double a, double b)
{
    return same(QVariant(a), QVariant(b));
}

// The window a frame is expected to keep of its port's ring, from `start`
// for `length` samples, and the non-finite samples counted in it.
struct Window
{
    int port = 0;
    std::size_t start = 0;
    std::size_t length = 0;
    int invalid = 0;
};
using Windows = std::vector<Window>;

// The RMS by its definition, without scaling.
double plainRms(const Samples& samples)
{
    double sum = 0.0;
    for (const double x : samples)
        sum += x * x;
    return std::sqrt(sum / double(samples.size()));
}

LiveFrameJob::Copy copyOf(const Ports& ports)
{
    LiveFrameJob::Copy copy;
    for (const auto& [port, samples] : ports) {
        copy.frames[port].samples = samples;
        copy.frames[port].rate = rate;
    }
    return copy;
}

LiveFrameJob::Options options(double windowSeconds, bool trigger = false, int triggerPort = 0,
                              double threshold = 0.0, bool rising = true)
{
    return {trigger, triggerPort, {windowSeconds, threshold, rising, 10.0}};
}

Samples withNaN(Samples s, std::size_t at)
{
    s[at] = nan;
    return s;
}

// Interleaved blocks for every input of the open driver: input i carries
// amplitude (i + 1) of a sine at `frequency`, continuing from `start`.
void pushSine(RecorderController* recorder, std::size_t start, std::size_t frames, double frequency)
{
    kvr::hw::adc* driver = recorder->testDriver();
    QVERIFY(driver);
    const std::size_t count = std::size_t(driver->channel_count());
    std::vector<double> block(count * frames);
    for (std::size_t c = 0; c < count; ++c) {
        const Samples s = sine(start, frames, double(c + 1), frequency, liveRate);
        for (std::size_t f = 0; f < frames; ++f)
            block[f * count + c] = s[f];
    }
    driver->set_ai_data(block.data(), int(block.size()));
}

// Holds every thread of a pool until released, at the latest on destruction,
// which waits for the threads to go.
class PoolHold
{
public:
    explicit PoolHold(QThreadPool* pool)
    {
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([this] {
                std::unique_lock lock(m_mutex);
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_open; });
                --m_held;
                m_changed.notify_all();
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_held == threads; });
    }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    ~PoolHold()
    {
        release();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held == 0; });
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

void tick(RecorderController* recorder)
{
    QVERIFY(QMetaObject::invokeMethod(recorder, "updateLiveData", Qt::DirectConnection));
}

// A project with one w420 device of two inputs at 50 kHz, connected and up,
// ticked by the test alone once the tick of its coming up is over.
struct Connected
{
    QJsonObject target{device("w420", "2,ok", {channel(0, "a"), channel(1, "b")}, "Стенд", int(liveRate))};
    Fixture fixture{{target}};
    RecorderController* recorder = fixture.recorder();

    bool up()
    {
        recorder->connectDevice(uuidOf(target));
        if (!QTest::qWaitFor([this] { return recorder->connected(); }, 5000))
            return false;
        for (QTimer* timer : recorder->findChildren<QTimer*>())
            if (timer->interval() == RecorderController::liveIntervalMs)
                timer->stop();
        QTest::qWait(100);
        return true;
    }
};

} // namespace

Q_DECLARE_METATYPE(Ports)
Q_DECLARE_METATYPE(LiveFrameJob::Options)
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(Windows)

class RecorderControllerLiveFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    // Each row: the rings, the options and the spans asked, and what the step
    // must give, worked out from the rings: at 1000 Hz a window of 1 s holds
    // 1000 samples, and with the trigger the crossing sample sits at the
    // pre-trigger position round(10% of 999) = 100 of the window.
    void frameStepCutsAndSummarizes_data()
    {
        QTest::addColumn<Ports>("ports");
        QTest::addColumn<LiveFrameJob::Options>("options");
        QTest::addColumn<Spans>("spans");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<Windows>("windows");
        const int cut = int(LiveFrameJob::Outcome::Cut);
        const int noTrigger = int(LiveFrameJob::Outcome::NoTrigger);
        const Samples full = sine(0, 1500, 1, 7);
        const Spans whole{{0, {{0.0, 0.999}, {0.25, 0.5}}}, {1, {{0.5, 0.25}, {2.0, 3.0}}}};
        QTest::newRow("no rings") << Ports{} << options(1.0) << Spans{} << cut << false << Windows{};
        QTest::newRow("one sample") << Ports{{0, {0.5}}} << options(1.0) << Spans{{0, {{0.0, 1.0}}}} << cut
                                    << false << Windows{{0, 0, 1, 0}};
        QTest::newRow("accumulating")
            << Ports{{0, sine(0, 600, 1, 7)}, {1, sine(0, 600, 2, 7)}} << options(1.0) << whole << cut
            << false << Windows{{0, 0, 600, 0}, {1, 0, 600, 0}};
        QTest::newRow("whole windows, two ports")
            << Ports{{0, full}, {1, sine(0, 1000, 2, 7)}} << options(1.0) << whole << cut << true
            << Windows{{0, 500, 1000, 0}, {1, 0, 1000, 0}};
        QTest::newRow("one ring of a constant")
            << Ports{{3, Samples(1200, 0.25)}} << options(0.5) << Spans{{3, {{0.0, 0.5}}}} << cut << true
            << Windows{{3, 700, 500, 0}};
        QTest::newRow("NaN in a frame") << Ports{{0, withNaN(full, 1200)}, {1, full}} << options(1.0) << whole
                                        << cut << true << Windows{{0, 500, 1000, 1}, {1, 500, 1000, 0}};
        QTest::newRow("NaN cut off") << Ports{{0, withNaN(full, 100)}} << options(1.0) << whole << cut << true
                                     << Windows{{0, 500, 1000, 0}};
        // 2 sin(2 pi 3 i / 1000) first reaches 0.5 rising at i = 1014 (0.485 at
        // 1013, 0.522 at 1014), the latest such crossing at most 1100.
        QTest::newRow("trigger found")
            << Ports{{0, sine(0, 2000, 1, 3)}, {1, sine(0, 2000, 2, 3)}} << options(1.0, true, 1, 0.5)
            << whole << cut << true << Windows{{0, 914, 1000, 0}, {1, 914, 1000, 0}};
        // sin(2 pi 3 i / 1000) first reaches -0.2 falling at i = 845 (-0.1997
        // at 844, -0.2182 at 845).
        QTest::newRow("trigger falling")
            << Ports{{0, sine(0, 2000, 1, 3)}, {1, sine(0, 2000, 2, 3)}} << options(1.0, true, 0, -0.2, false)
            << whole << cut << true << Windows{{0, 745, 1000, 0}, {1, 745, 1000, 0}};
        QTest::newRow("trigger never crossed") << Ports{{0, Samples(2000, 0.0)}} << options(1.0, true, 0, 0.5)
                                               << Spans{} << noTrigger << false << Windows{};
        QTest::newRow("trigger port without a ring")
            << Ports{{0, full}} << options(1.0, true, 4, 0.0) << whole << noTrigger << false << Windows{};
        QTest::newRow("trigger ring shorter than the window")
            << Ports{{0, sine(0, 900, 1, 7)}} << options(1.0, true, 0, 0.0) << whole << noTrigger << false
            << Windows{};
    }
    // Each frame holds its window's samples, its count of non-finite ones and
    // the extremes of the finite ones; with two or more samples, all finite,
    // a waveform of samples of the window in time order that holds both
    // extremes, and the window's RMS; and each span asked of its port, as the
    // window's samples give it, not yet asked of the new frame.
    void frameStepCutsAndSummarizes()
    {
        QFETCH(Ports, ports);
        QFETCH(LiveFrameJob::Options, options);
        QFETCH(Spans, spans);
        QFETCH(int, outcome);
        QFETCH(bool, complete);
        QFETCH(Windows, windows);
        LiveFrameJob::Result got = LiveFrameJob::make(copyOf(ports), options, spans);
        QCOMPARE(int(got.outcome), outcome);
        QCOMPARE(got.complete, complete);
        QCOMPARE(got.frames.size(), windows.size());
        for (const Window& w : windows) {
            QVERIFY(got.frames.count(w.port));
            const LiveFrameJob::Frame& g = got.frames.at(w.port);
            const Samples& ring = ports.at(w.port);
            const Samples want(ring.begin() + std::ptrdiff_t(w.start),
                               ring.begin() + std::ptrdiff_t(w.start + w.length));
            QCOMPARE(g.rate, rate);
            QCOMPARE(g.samples.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i)
                QVERIFY2(sameDouble(g.samples[i], want[i]), qPrintable(QString::number(i)));
            QCOMPARE(g.invalid, w.invalid);
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (const double x : want)
                if (std::isfinite(x)) {
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
            QCOMPARE(g.minimum, low);
            QCOMPARE(g.maximum, high);
            if (want.size() < 2 || w.invalid > 0) {
                QVERIFY(g.waveform.isEmpty());
                QCOMPARE(g.rms, 0.0);
            } else {
                QVERIFY(!g.waveform.isEmpty());
                double previous = -1.0;
                bool lowSeen = false;
                bool highSeen = false;
                for (const QVariant& entry : g.waveform) {
                    const QVariantMap point = entry.toMap();
                    const double x = point.value("x").toDouble();
                    const double y = point.value("y").toDouble();
                    QVERIFY(x > previous && x <= 1.0);
                    previous = x;
                    const double at = x * double(want.size() - 1);
                    QVERIFY(std::abs(at - std::round(at)) < 1e-6);
                    QVERIFY(sameDouble(y, want[std::size_t(std::round(at))]));
                    lowSeen = lowSeen || y == low;
                    highSeen = highSeen || y == high;
                }
                QVERIFY(lowSeen && highSeen);
                QVERIFY(std::abs(g.rms - plainRms(want)) <= 1e-12 * plainRms(want));
            }
            const auto asked = spans.find(w.port);
            const std::size_t count = asked == spans.end() ? 0 : asked->second.size();
            QCOMPARE(g.spans.size(), count);
            for (std::size_t i = 0; i < count; ++i) {
                const auto [from, to] = asked->second[i];
                QCOMPARE(g.spans[i].from, from);
                QCOMPARE(g.spans[i].to, to);
                QVERIFY2(same(g.spans[i].values, spanMeasurements(want, rate, from, to)),
                         qPrintable(QString::number(i)));
                QVERIFY(!g.spans[i].asked);
            }
        }
    }

    void captureErrorDropsTheFrames()
    {
        LiveFrameJob::Copy copy = copyOf({{0, sine(0, 1000, 1, 7)}});
        copy.captureError = QStringLiteral("нет памяти");
        const LiveFrameJob::Result got = LiveFrameJob::make(copy, options(1.0), {{0, {{0.0, 1.0}}}});
        QCOMPARE(int(got.outcome), int(LiveFrameJob::Outcome::CaptureError));
        QCOMPARE(got.captureError, QStringLiteral("нет памяти"));
        QVERIFY(got.frames.empty());
    }

    // A job cancelled before its task runs copies no ring, and its result
    // says so rather than offering an empty set of frames as a cut.
    void cancelledBeforeItRanMakesNothing()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        PoolHold hold(&pool);
        bool copied = false;
        const auto job = LiveFrameJob::start(&pool,
                                             [&] {
                                                 copied = true;
                                                 return copyOf({{0, Samples(1000, 0.5)}});
                                             },
                                             options(1.0), {}, {});
        job->cancel();
        hold.release();
        job->wait();
        QVERIFY(!copied);
        const LiveFrameJob::Result got = job->take();
        QCOMPARE(int(got.outcome), int(LiveFrameJob::Outcome::NotRun));
        QVERIFY(got.frames.empty());
    }

    // A span asked of one frame is answered from the next frame's samples:
    // two spans of one port, asked on every frame, and a third asked once.
    void spansFollowTheFrames()
    {
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        std::size_t at = 0;
        pushSine(recorder, at, second, 7);
        at += second;
        tick(recorder);
        const std::vector<std::pair<double, double>> spans{{0.1, 0.4}, {0.0, 0.99998}, {0.3, 0.35}};
        for (const auto& [from, to] : spans)
            QVERIFY(same(recorder->oscilloscopeMeasurements(1, from, to),
                         spanMeasurements(sine(0, second, 2, 7, liveRate), liveRate, from, to)));
        for (int n = 0; n < 3; ++n) {
            pushSine(recorder, at, push, 7);
            at += push;
            tick(recorder);
            QTest::qWait(20);
            const Samples frame = sine(at - second, second, 2, 7, liveRate);
            for (std::size_t i = 0; i < (n == 0 ? 3u : 2u); ++i) {
                const auto [from, to] = spans[i];
                const QVariantMap want = spanMeasurements(frame, liveRate, from, to);
                QVERIFY(!want.isEmpty());
                QVERIFY2(same(recorder->oscilloscopeMeasurements(1, from, to), want),
                         qPrintable(QStringLiteral("frame %1, span %2").arg(n).arg(i)));
            }
            QVERIFY(sameDouble(recorder->oscilloscopeValue(1, double(second - 1) / liveRate).toDouble(),
                               frame.back()));
        }
    }

    // Two ticks before the event loop runs: the second finds the first one's
    // frames under way and waits for them; they are shown with the first
    // one's liveChanged, then the frames of the rings as they are then with
    // the second's; one liveChanged per tick.
    void tickWaitsForTheFramesUnderWay()
    {
        QList<double> seen; // the value of port 0 at each liveChanged; outlives the controller
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // The controller announces its channels once more as it is torn down,
        // after `recorder` has gone: the handler keeps its own copy.
        QObject::connect(recorder, &RecorderController::liveChanged, recorder, [&seen, recorder] {
            seen.append(recorder->liveChannels().value(0).toMap().value("value").toDouble());
        });
        const auto last = [](std::size_t end) {
            return sine(end - 1, 1, 1, 7, liveRate)[0];
        };
        pushSine(recorder, 0, second, 7);
        tick(recorder);
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(sameDouble(seen.last(), last(second)));
        pushSine(recorder, second, push, 7);
        tick(recorder);
        pushSine(recorder, second + push, push, 7);
        tick(recorder);
        QTRY_COMPARE(seen.size(), 3);
        // The first job's frames end where the rings ended when it copied
        // them: the capture takes the pushes block by block on its own
        // thread, so that end lies anywhere from the first push's start to
        // the second push's end.
        bool ended = false;
        for (std::size_t end = second; end <= second + 2 * push && !ended; ++end)
            ended = sameDouble(seen.at(1), last(end));
        QVERIFY2(ended, qPrintable(QString::number(seen.at(1), 'g', 17)));
        QVERIFY(sameDouble(seen.at(2), last(second + 2 * push)));
        QTest::qWait(50);
        QCOMPARE(seen.size(), 3);
    }

    // The pool held busy over three ticks, as by a frame job slower than the
    // tick: no tick drops the frames under way, and none emits liveChanged
    // before them. Once the pool is free they are shown, then those of a job
    // started at once for the waiting ticks, over the same rings.
    void slowFramesAreStillShown()
    {
        struct Seen
        {
            bool valid = false;
            double value = 0.0;
            qsizetype channels = 0;
        };
        QList<Seen> seen; // outlives the controller
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        // As above: `recorder` goes before the controller's last announcement.
        QObject::connect(recorder, &RecorderController::liveChanged, recorder, [&seen, recorder] {
            const QVariantList channels = recorder->liveChannels();
            const QVariantMap first = channels.value(0).toMap();
            seen.append({first.value("valid").toBool(), first.value("value").toDouble(), channels.size()});
        });
        PoolHold hold(recorder->testPool());
        std::size_t at = 0;
        for (const std::size_t n : {second, push, push}) {
            pushSine(recorder, at, n, 7);
            at += n;
            tick(recorder);
            QCoreApplication::processEvents();
        }
        QCOMPARE(seen.size(), 0);
        hold.release();
        QTRY_COMPARE(seen.size(), 2);
        const double latest = sine(at - 1, 1, 1, 7, liveRate)[0];
        for (const Seen& s : std::as_const(seen)) {
            QVERIFY(s.valid);
            QCOMPARE(s.channels, 2);
            QVERIFY(sameDouble(s.value, latest));
        }
        QTest::qWait(50);
        QCOMPARE(seen.size(), 2);
    }

    // What happens to the live state right after a tick is not undone when
    // the tick's frames come in later.
    void laterChangesWinOverTheTick_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("an option") << "option";
        QTest::newRow("a disconnection") << "disconnect";
    }
    void laterChangesWinOverTheTick()
    {
        QFETCH(QString, change);
        Connected c;
        QVERIFY(c.up());
        RecorderController* recorder = c.recorder;
        pushSine(recorder, 0, second, 7);
        tick(recorder);
        QVERIFY(liveChannelValid(recorder));
        QTest::qWait(20);
        pushSine(recorder, second, push, 7);
        tick(recorder);
        QSignalSpy live(recorder, &RecorderController::liveChanged);
        if (change == "option")
            QVERIFY(recorder->setOscilloscopeOption("threshold", 0.5));
        else
            QVERIFY(recorder->disconnectDevice());
        const QVariantList after = recorder->liveChannels();
        const QString status = recorder->oscilloscopeStatus();
        QTest::qWait(100);
        QVERIFY(same(recorder->liveChannels(), after));
        QCOMPARE(recorder->oscilloscopeStatus(), status);
        if (change == "option") {
            QCOMPARE(status, QStringLiteral("Накопление временного окна"));
            QCOMPARE(after.size(), 2);
            for (const QVariant& channel : after)
                QCOMPARE(channel.toMap().value("valid").toBool(), false);
            QVERIFY(!recorder->oscilloscopeValue(0, 0.5).isValid());
            // The option's liveChanged, then the tick's own.
            QCOMPARE(live.size(), 2);
        } else {
            QVERIFY(after.isEmpty());
            QVERIFY(status.isEmpty());
        }
    }

private:
    static bool liveChannelValid(RecorderController* recorder)
    {
        return recorder->liveChannels().value(0).toMap().value("valid").toBool();
    }
};

QTEST_MAIN(RecorderControllerLiveFramesTest)
#include "tst_recorder_controller_live_frames.moc"
