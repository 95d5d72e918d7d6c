/*
 * Runs a Trellis_runtime in its own QThread against simulated units and collects its signals in
 * the test's thread. The fixture builds the runtime inside the worker and connects its signals to
 * a recorder that lives in the test's thread. Calls in the other direction are queued to the
 * worker, so their effect shows only after both event loops have run. A test therefore has to keep
 * its own loop spinning, for example with QTest::qWait, before it looks at the recorded lists. Log
 * lines take a separate path through a message handler and a list guarded by a mutex.
 */
#pragma once

// A runtime in a worker thread with an event loop, simulated units and a
// consumer in the test's thread that records every signal and acknowledges
// topologies and batches (or deliberately does not).
#include "trellis_runtime.h"

#include "kvr_adc_sim/adc_simulator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace rig {

using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::unit_config;

// Console lines of the runtime, without their time.
struct console
{
    // A message handler runs in whichever thread logs, so the worker may append while the test
    // reads. Touch lines() only while holding this mutex.
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (qEnvironmentVariableIsSet("TRELLIS_TEST_LOG"))
            fprintf(stderr, "%s\n", qPrintable(text));
        if (!text.contains(QLatin1String("[Trellis][")))
            return;
        QMutexLocker lock(&mutex());
        // Drops the first nine characters, the length of "[Trellis]": a text "[Trellis][a] b" is
        // kept as "[a] b".
        lines().append(text.mid(9));
    }
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        // Reads and empties the list under one lock, so a line logged meanwhile is neither lost
        // nor returned twice.
        return std::exchange(lines(), {});
    }
};

class consumer : public QObject
{
public:
    Trellis_runtime* runtime = nullptr;
    bool ackTopology = true;
    bool ackSamples = true;

    QList<QPair<QJsonObject, quint64>> topologies;
    QList<TrellisSampleBatch> batches;
    int discontinuities = 0;
    QList<QPair<int, QString>> statuses;
    QList<QJsonObject> snapshots;
    QList<QJsonObject> results;
    int stops = 0;

    void call(std::function<void(Trellis_runtime*)> f)
    {
        // The lambda runs later in the runtime's thread, so it takes copies of the pointer and of
        // f instead of reaching back into this object.
        Trellis_runtime* rt = runtime;
        QMetaObject::invokeMethod(
            rt, [rt, f] { f(rt); }, Qt::QueuedConnection);
    }

    bool hasStatus(int code, const QString& text) const
    {
        // Matches code and whole text exactly; the prefix is added here, so callers pass the text
        // without it.
        return statuses.contains(qMakePair(code, QStringLiteral("[Trellis] ") + text));
    }
    int resultCount(const QString& id) const
    {
        int n = 0;
        for (const QJsonObject& r : results)
            n += r.value(u"operationId").toString() == id;
        return n;
    }
    QJsonObject result(const QString& id) const
    {
        for (const QJsonObject& r : results)
            if (r.value(u"operationId").toString() == id)
                return r;
        return {};
    }
    // Also true when no result has arrived, so a test that expects answers must check their number
    // as well.
    bool eachAnsweredOnce() const
    {
        for (const QJsonObject& r : results)
            if (resultCount(r.value(u"operationId").toString()) != 1)
                return false;
        return true;
    }

    void onTopology(QJsonObject topology, quint64 revision)
    {
        topologies.append({topology, revision});
        // The entry is recorded first and acknowledged by a queued call. With ackTopology off the
        // runtime waits without an answer, which lets a test examine that state.
        if (ackTopology)
            call([revision](Trellis_runtime* rt) { rt->acknowledgeTopology(revision); });
    }
    void onSamples(TrellisSampleBatch batch)
    {
        batches.append(batch);
        if (ackSamples)
            call([](Trellis_runtime* rt) { rt->acknowledgeSamples(); });
    }
    void onDiscontinuity() { ++discontinuities; }
    void onStatus(int code, QString text) { statuses.append({code, text}); }
    void onSnapshot(QJsonObject s) { snapshots.append(s); }
    void onResult(QJsonObject r) { results.append(r); }
    void onStopped() { ++stops; }
};

struct cluster
{
    adc_simulator sim;
    QThread thread;
    QObject* context = nullptr;
    consumer out;

    cluster()
    {
        thread.start();
        // Created here and moved to the worker, this object is the handle through which code can
        // be run in that thread before a runtime exists.
        context = new QObject;
        context->moveToThread(&thread);
        Trellis_runtime* rt = nullptr;
        // The runtime is constructed inside the worker and so belongs to that thread. The blocking
        // call also keeps the local rt alive while the lambda writes to it.
        QMetaObject::invokeMethod(
            context, [&rt] { rt = new Trellis_runtime; }, Qt::BlockingQueuedConnection);
        out.runtime = rt;
        // With out as the context object, a signal emitted in the worker is queued to the test's
        // thread. The recorder's lists are thus touched by one thread and need no lock.
        QObject::connect(rt, &Trellis_runtime::topologyChanged, &out,
                         [this](QJsonObject a, quint64 b) { out.onTopology(a, b); });
        QObject::connect(rt, &Trellis_runtime::samplesReady, &out,
                         [this](TrellisSampleBatch b) { out.onSamples(b); });
        QObject::connect(rt, &Trellis_runtime::discontinuity, &out, [this]() { out.onDiscontinuity(); });
        QObject::connect(rt, &Trellis_runtime::statusChanged, &out,
                         [this](int c, QString t) { out.onStatus(c, t); });
        QObject::connect(rt, &Trellis_runtime::snapshotChanged, &out,
                         [this](QJsonObject s) { out.onSnapshot(s); });
        QObject::connect(rt, &Trellis_runtime::operationFinished, &out,
                         [this](QJsonObject r) { out.onResult(r); });
        QObject::connect(rt, &Trellis_runtime::stopped, &out, [this]() { out.onStopped(); });
    }
    ~cluster()
    {
        // Never returns early: the thread must end before it is destroyed.
        if (out.stops == 0) {
            out.call([](Trellis_runtime* rt) { rt->shutdown(); });
            // Waits at most 500 times 10 ms, about five seconds. qWait processes events, without
            // which the queued stopped signal would not be counted.
            for (int i = 0; i < 500 && out.stops == 0; ++i)
                QTest::qWait(10);
            if (out.stops == 0)
                QTest::qFail("the runtime did not stop", __FILE__, __LINE__);
        }
        // The runtime is deleted in the thread it belongs to, while that thread's loop still runs.
        // The context goes after it because this deletion is itself posted through the context.
        Trellis_runtime* rt = out.runtime;
        QMetaObject::invokeMethod(
            context, [rt] { delete rt; }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(
            context, [this] { delete context; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // The units outlive the worker, so the runtime has them until its very end.
        sim.stop();
    }

    void setScale(double scale)
    {
        out.call([scale](Trellis_runtime* rt) { rt->_setDelayScale(scale); });
    }

    // Starts the units and the runtime on their serial numbers.
    bool begin(const QList<unit_config>& units, const QJsonObject& desired = {})
    {
        if (!sim.start(units))
            return false;
        // Set before the start is queued, so the variable is in place when the runtime begins.
        qputenv("KVR_ADC_DISCOVERY", sim.discovery_endpoint().toLatin1());
        QList<QString> selectors;
        for (const unit_config& u : units)
            selectors.append(QString::number(u.serial));
        run(selectors, desired);
        return true;
    }
    void run(const QList<QString>& selectors, const QJsonObject& desired = {})
    {
        out.call([selectors, desired](Trellis_runtime* rt) { rt->start(selectors, desired); });
    }
    // Looks through the whole history: it stays true after later statuses unless the test clears
    // the list.
    bool running() const { return out.hasStatus(2, QStringLiteral("Running.")); }
    QJsonObject lastSnapshot() const
    {
        return out.snapshots.isEmpty() ? QJsonObject{} : out.snapshots.last();
    }
    // An index outside the array, or no snapshot yet, gives an empty object.
    QJsonObject snapshotMember(int i) const
    {
        return lastSnapshot().value(u"members").toArray().at(i).toObject();
    }
};

} // namespace rig
