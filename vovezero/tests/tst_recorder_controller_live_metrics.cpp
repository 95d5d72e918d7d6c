// The mnemonic metrics computed on the controller's pool: every tick's values,
// read at once or at the tick's liveChanged, equal the direct computation over
// the ring the tick saw; one liveChanged per tick; a tick superseded before its
// values came in is published with the values before it; a pending tick that a
// disconnect or a new choice drops never comes back.
// Run under the sanitizers (and ThreadSanitizer, label tsan).

#include "recorder/live_scope_math.h"
#include "recorder_controller_test_support.h"

#include <kvr_hw/adc.h>

#include <QTest>
#include <QTimer>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace recorder_test;

namespace {

constexpr double rate = 1000.0;

// Two inputs of the test driver: a noisy level on port 0, a sine with a
// harmonic and an offset on port 1; `history` keeps every sample pushed.
struct Signals
{
    std::mt19937_64 random{169};
    std::vector<double> history[2];

    void push(RecorderController* recorder, int frames)
    {
        std::normal_distribution<double> noise(3.0, 0.7);
        std::vector<double> block(2 * std::size_t(frames));
        for (int f = 0; f < frames; ++f) {
            const double t = double(history[1].size()) / rate;
            const double a = noise(random);
            const double b = 0.25 + std::sin(2 * std::numbers::pi * 37 * t) +
                             0.3 * std::sin(2 * std::numbers::pi * 111 * t + 0.4);
            block[2 * std::size_t(f)] = a;
            block[2 * std::size_t(f) + 1] = b;
            history[0].push_back(a);
            history[1].push_back(b);
        }
        recorder->testDriver()->set_ai_data(block.data(), int(block.size()));
    }

    // What the tick publishes when computed directly over the last second.
    QVariantMap expected(const QStringList& metrics)
    {
        QVariantMap values;
        for (int port = 0; port < 2; ++port) {
            if (history[port].size() < std::size_t(rate))
                continue;
            std::vector<double> ring(history[port].end() - std::ptrdiff_t(rate), history[port].end());
            values.insert(QString::number(port),
                          vovezero::live::mnemonicPortValues(QStringLiteral("g"), metrics, rate, ring));
        }
        return values;
    }
};

// Every port and metric of `got` equals `want` within 1e-12 relative.
bool sameValues(const QVariantMap& got, const QVariantMap& want, QString* why)
{
    if (got.keys() != want.keys()) {
        *why = QStringLiteral("ports %1, expected %2")
                   .arg(QStringList(got.keys()).join(','), QStringList(want.keys()).join(','));
        return false;
    }
    for (auto port = want.begin(); port != want.end(); ++port) {
        const QVariantMap g = got.value(port.key()).toMap();
        const QVariantMap w = port.value().toMap();
        if (g.keys() != w.keys()) {
            *why = QStringLiteral("port %1: keys %2, expected %3")
                       .arg(port.key(), QStringList(g.keys()).join(','), QStringList(w.keys()).join(','));
            return false;
        }
        for (auto it = w.begin(); it != w.end(); ++it) {
            if (it.key() == QLatin1String("unit")) {
                if (g.value(it.key()).toString() != it.value().toString()) {
                    *why = QStringLiteral("port %1: unit %2").arg(port.key(), g.value(it.key()).toString());
                    return false;
                }
                continue;
            }
            const double a = g.value(it.key()).toDouble();
            const double b = it.value().toDouble();
            if (!(std::abs(a - b) <= 1e-12 * std::abs(b))) {
                *why = QStringLiteral("port %1, %2: %3, expected %4")
                           .arg(port.key(), it.key())
                           .arg(a, 0, 'g', 17)
                           .arg(b, 0, 'g', 17);
                return false;
            }
        }
    }
    return true;
}

void tick(RecorderController* recorder)
{
    QVERIFY(QMetaObject::invokeMethod(recorder, "updateLiveData", Qt::DirectConnection));
}

// A project with one w420 device of two inputs at 1000 Hz, connected and up,
// every metric chosen on both ports, and the values seen at each liveChanged.
struct Connected
{
    QList<QVariantMap> seen; // first: the controller's end still emits
    QJsonObject target{device("w420", "2,ok", {channel(0, "a"), channel(1, "b")}, "Стенд", int(rate))};
    Fixture fixture{{target}};
    RecorderController* recorder = fixture.recorder();
    QStringList metrics = recorder->mnemonicMetricNames().keys();

    bool up()
    {
        recorder->connectDevice(uuidOf(target));
        if (!QTest::qWaitFor([this] { return recorder->connected(); }, 5000))
            return false;
        // Only the test ticks: the controller's own live timer is stopped.
        for (QTimer* timer : recorder->findChildren<QTimer*>())
            if (timer->interval() == RecorderController::liveIntervalMs)
                timer->stop();
        recorder->setMnemonicMetrics({{"0", metrics}, {"1", metrics}});
        QObject::connect(recorder, &RecorderController::liveChanged, recorder,
                         [this] { seen.append(recorder->mnemonicValues()); });
        return true;
    }
};

} // namespace

class RecorderControllerLiveMetricsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    // Blocks of 300 samples (the driver hands on whole tenths of a second):
    // the rings fill at the fourth tick and then slide by a block each tick,
    // wrapping around their ends.
    void valuesFollowTheTicks_data()
    {
        QTest::addColumn<bool>("readAtOnce");
        QTest::newRow("read right after the tick") << true;
        QTest::newRow("read at the tick's liveChanged") << false;
    }
    void valuesFollowTheTicks()
    {
        QFETCH(bool, readAtOnce);
        Connected c;
        QVERIFY(c.up());
        Signals s;
        QString why;
        for (int n = 1; n <= 7; ++n) {
            s.push(c.recorder, 300);
            tick(c.recorder);
            const QVariantMap want = s.expected(c.metrics);
            QCOMPARE(want.size(), n < 4 ? 0 : 2);
            if (readAtOnce)
                QVERIFY2(sameValues(c.recorder->mnemonicValues(), want, &why), qPrintable(why));
            QTRY_COMPARE(c.seen.size(), n);
            QVERIFY2(sameValues(c.seen.last(), want, &why),
                     qPrintable(QStringLiteral("tick %1: ").arg(n) + why));
        }
        QTest::qWait(50);
        QCOMPARE(c.seen.size(), 7);
    }

    // A tick whose job has not come back when the next tick starts: its
    // liveChanged carries the values before it, the next tick's its own.
    void supersededTick()
    {
        Connected c;
        QVERIFY(c.up());
        Signals s;
        QString why;
        s.push(c.recorder, 1000);
        tick(c.recorder);
        QTRY_COMPARE(c.seen.size(), 1);
        const QVariantMap before = s.expected(c.metrics);
        QVERIFY2(sameValues(c.seen.last(), before, &why), qPrintable(why));
        s.push(c.recorder, 300);
        tick(c.recorder); // superseded: the event loop does not run before the next tick
        s.push(c.recorder, 300);
        tick(c.recorder);
        const QVariantMap after = s.expected(c.metrics);
        QTRY_COMPARE(c.seen.size(), 3);
        QVERIFY2(sameValues(c.seen.at(1), before, &why), qPrintable(why));
        QVERIFY2(sameValues(c.seen.at(2), after, &why), qPrintable(why));
        QTest::qWait(50);
        QCOMPARE(c.seen.size(), 3);
        QVERIFY2(sameValues(c.recorder->mnemonicValues(), after, &why), qPrintable(why));
    }

    // A tick still computing when the values are dropped never publishes them.
    void pendingTickDropped_data()
    {
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("disconnect") << true;
        QTest::newRow("another choice") << false;
    }
    void pendingTickDropped()
    {
        QFETCH(bool, disconnect);
        Connected c;
        QVERIFY(c.up());
        Signals s;
        s.push(c.recorder, 1000);
        tick(c.recorder);
        if (disconnect)
            QVERIFY(c.recorder->disconnectDevice());
        else
            c.recorder->setMnemonicMetrics({{"1", QStringList{"mean"}}});
        QVERIFY(c.recorder->mnemonicValues().isEmpty());
        QTest::qWait(100);
        QVERIFY(c.recorder->mnemonicValues().isEmpty());
        QVERIFY(!c.seen.isEmpty());
        for (const QVariantMap& values : std::as_const(c.seen))
            QVERIFY(values.isEmpty());
    }
};

QTEST_MAIN(RecorderControllerLiveMetricsTest)
#include "tst_recorder_controller_live_metrics.moc"
