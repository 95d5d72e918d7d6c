// The thread rule: script code of one engine runs in one thread at a time,
// whether it is entered by a block in the delivering thread or by a timer, a
// queued script function or the owner in the engine's thread.
#include "script_test_support.h"

#include <kvr_core/device_hold.h>
#include <kvr_hw/adc.h>
#include <kvr_math/instant_delta_phase.h>
#include <kvr_script/engine_diagnostic.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using kvr::scr::engine;
using kvr::scr::engine_diagnostic;

namespace {

// An engine with a script-callable factory of a derived channel, built the
// way the library's factories are: refused outside the source's thread.
class factory_engine : public test::open_engine
{
    Q_OBJECT
public:
    using test::open_engine::open_engine;

public slots:
    QJSValue make_child(QJSValue source)
    {
        auto* parent = qobject_cast<kvr::analog_data*>(source.toQObject());
        if (!parent || !may_create_child_of(parent, QStringLiteral("derived channel")))
            return QJSValue(QJSValue::NullValue);
        return own_object(new kvr::analog_data(parent, true));
    }
};

class open_diagnostic : public engine_diagnostic
{
public:
    using engine_diagnostic::engine_diagnostic;
    using engine_diagnostic::script_lock;
};

kvr::hw::adc* script_driver(QObject& e)
{
    return e.findChild<kvr::hw::adc*>(QString(), Qt::FindDirectChildrenOnly);
}

// Feeds the test driver block after block from a thread of its own, the way
// an acquisition thread delivers, until stopped.
class feeder
{
public:
    feeder(kvr::hw::adc* driver, int blocks, double value = 1.0)
        : m_thread(QThread::create([this, driver, blocks, value] {
              for (int i = 0; i < blocks && !m_stop.load(); ++i) {
                  QMetaObject::invokeMethod(driver, "feed", Qt::DirectConnection, Q_ARG(int, 100),
                                            Q_ARG(double, value));
                  m_fed.fetch_add(1);
                  QThread::usleep(200);
              }
          }))
    {
        m_thread->start();
    }
    ~feeder() { finish(); }
    bool finish()
    {
        m_stop.store(true);
        return m_thread->wait(30000);
    }
    bool wait() { return m_thread->wait(30000); }
    int fed() const { return m_fed.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fed{0};
    std::unique_ptr<QThread> m_thread;
};

// Two devices with one input each, named by their place in the lock order.
struct device_pair
{
    device_pair()
    {
        for (kvr::device* d : {&a, &b}) {
            d->set_rate(1000);
            d->add_ai(new kvr::analog_data(d, false));
        }
        const bool a_first = std::less<const kvr::device*>()(&a, &b);
        low = a_first ? &a : &b;
        high = a_first ? &b : &a;
    }
    kvr::device a;
    kvr::device b;
    kvr::device* low = nullptr;
    kvr::device* high = nullptr;
};

// True when another thread can take the device's lock within the time.
bool lock_free_within(const kvr::device* d, int ms, std::thread& prober)
{
    auto got = std::make_shared<std::atomic<bool>>(false);
    prober = std::thread([d, got] {
        const kvr::device_hold hold(d);
        got->store(true);
    });
    QDeadlineTimer deadline(ms);
    while (!got->load() && !deadline.hasExpired())
        QThread::msleep(1);
    return got->load();
}

} // namespace

class tst_engine_threads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callbacks_beside_owner_timers();
    void busy_lock_leaves_the_block_out();
    void queued_script_functions_wait_for_the_callback();
    void objects_made_in_a_callback();
    void errors_reach_the_owner_thread();
    void pairings_take_devices_in_identity_order();

private:
    test::log_lines* m_log = nullptr;
};

void tst_engine_threads::initTestCase()
{
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
}

void tst_engine_threads::callbacks_beside_owner_timers()
{
    // Blocks arrive in another thread while timers in the engine's thread
    // collect garbage and change the script's state; every block's callback
    // allocates. The run must come out whole and consistent.
    test::open_engine e;
    QVERIFY(e.evaluate(R"(
        var d = kvr.create_adc('script_test'); d.start('rig', 1000);
        var blocks = 0, ref = null, wrong = 0, kept = [], ticks = 0, collected = 0;
        var seen_collected = 0, collected_between = 0;
        function device_recieved_data(id) {
            if (collected !== seen_collected) {
                seen_collected = collected;
                collected_between++;
            }
            var a = [];
            for (var i = 0; i < 200; i++)
                a.push({ i: i, s: 'block ' + blocks + ' item ' + i });
            kept.push(a);
            if (kept.length > 20)
                kept.shift();
            blocks++;
            var v = d.analog_inputs[0].back_value;
            if (ref === null) ref = v;
            if (v !== ref) wrong++;
            kvr.results = { blocks: blocks, last: a[199].s };
        }
        var gc_timer = kvr.set_timer(1, function() { gc(); collected++; });
        var work_timer = kvr.set_timer(1, function() {
            ticks++;
            var junk = [];
            for (var i = 0; i < 100; i++) junk.push('tick ' + i);
            kvr.progress = ticks;
        });
        gc_timer.start(); work_timer.start();
    )"));
    kvr::hw::adc* driver = script_driver(e);
    QVERIFY(driver);

    // The blocks go on until garbage was collected between two of them many
    // times (this thread runs the timers while it waits), so that the
    // callbacks and the timers overlap however the threads are scheduled.
    feeder f(driver, std::numeric_limits<int>::max());
    QTRY_VERIFY_WITH_TIMEOUT(test::locked_js(e, "collected_between > 5 && ticks > 5").toBool(), 20000);
    QVERIFY(f.finish());
    QTRY_VERIFY(test::locked_js(e, "ticks > 10").toBool());
    test::locked_js(e, "gc_timer.stop(); work_timer.stop();");

    const int blocks = test::locked_js(e, "blocks").toInt();
    QVERIFY(blocks > 0);
    QVERIFY(blocks <= f.fed());
    QCOMPARE(test::locked_js(e, "wrong").toInt(), 0);
    QCOMPARE(e.get_results().value("blocks").toInt(), blocks);
    QCOMPARE(e.get_results().value("last").toString(), QStringLiteral("block %1 item 199").arg(blocks - 1));
    QCOMPARE(test::locked_js(e, "kept[kept.length - 1].length").toInt(), 200);
}

void tst_engine_threads::busy_lock_leaves_the_block_out()
{
    open_diagnostic e;
    QVERIFY(e.evaluate("var d = kvr.create_adc('script_test'); d.start('rig', 1000);"
                       "var blocks = 0; function device_recieved_data(id) { blocks++; }"
                       "kvr.diagnostic.interval = 100; function diagnose() {}"));
    kvr::hw::adc* driver = script_driver(e);
    QVERIFY(driver);
    e.add_ad(driver->kvr_device()->ai(0));

    {
        const std::lock_guard held(e.script_lock());
        feeder f(driver, 3);
        QVERIFY(f.wait());
        QCOMPARE(f.fed(), 3);
    }
    QCOMPARE(test::locked_js(e, "blocks").toInt(), 0);
    QCOMPARE(test::locked_js(e, "kvr.diagnostic.samples").toNumber(), 0.0);

    feeder g(driver, 2);
    QVERIFY(g.wait());
    QCOMPARE(test::locked_js(e, "blocks").toInt(), 2);
    QCOMPARE(test::locked_js(e, "kvr.diagnostic.samples").toNumber(), 200.0);
}

void tst_engine_threads::queued_script_functions_wait_for_the_callback()
{
    // A script function connected to a signal that fires inside the callback
    // runs queued in the engine's thread. It must never overlap a callback.
    test::open_engine e;
    QVERIFY(e.evaluate(R"(
        var d = kvr.create_adc('script_test'); d.start('rig', 1000);
        var inside = false, overlaps = 0, seen = 0, blocks = 0, seen_block = 0, seen_between = 0;
        kvr.results_changed.connect(function() {
            if (inside) overlaps++;
            seen++;
            if (blocks !== seen_block) {
                seen_block = blocks;
                seen_between++;
            }
        });
        d.analog_inputs[0].data_changed.connect(function() { if (inside) overlaps++; });
        function device_recieved_data(id) {
            inside = true;
            kvr.results = { n: ++blocks };
            var x = 0;
            for (var i = 0; i < 20000; i++) x += i;
            inside = false;
        }
    )"));
    kvr::hw::adc* driver = script_driver(e);
    QVERIFY(driver);
    // The blocks go on until many queued functions ran between two of them,
    // so that the two overlap however the threads are scheduled.
    feeder f(driver, std::numeric_limits<int>::max());
    QTRY_VERIFY_WITH_TIMEOUT(test::locked_js(e, "seen > 20 && seen_between > 20").toBool(), 20000);
    QVERIFY(f.finish());
    QTest::qWait(20);
    QCOMPARE(test::locked_js(e, "overlaps").toInt(), 0);
}

void tst_engine_threads::objects_made_in_a_callback()
{
    factory_engine e;
    m_log->clear();
    QVERIFY(e.evaluate(R"(
        var d = kvr.create_adc('script_test'); d.start('rig', 1000);
        var owner_child = kvr.make_child(d.analog_inputs[0]);
        var block_child, timer, fired = 0, once = 0, blocks = 0;
        function device_recieved_data(id) {
            if (++blocks != 2) return;
            block_child = kvr.make_child(d.analog_inputs[0]);
            timer = kvr.set_timer(5, function() { fired++; });
            timer.start();
            kvr.set_timeout(function() { once++; }, 1);
            kvr.set_timeout(2, function() { once++; });
        }
    )"));
    QVERIFY(test::locked_js(e, "owner_child !== null").toBool());
    kvr::hw::adc* driver = script_driver(e);
    QVERIFY(driver);

    feeder f(driver, 3);
    QVERIFY(f.wait());
    QCOMPARE(test::locked_js(e, "blocks").toInt(), 3);
    // A channel under a source of another thread is refused.
    QVERIFY(test::locked_js(e, "block_child === null").toBool());
    QVERIFY(m_log->wait_for("ERROR|script|derived channel can only be created in the thread of its source"));

    // The timer made in the delivering thread lives in the engine's thread,
    // where it was started and fires.
    QPointer<QObject> timer = test::locked_js(e, "timer").toQObject();
    QVERIFY(timer);
    QCOMPARE(timer->thread(), e.thread());
    QTRY_VERIFY(test::locked_js(e, "fired > 2 && once == 2").toBool());
    test::locked_js(e, "timer.stop()");

    // Both belong to the run.
    QVERIFY(e.evaluate(QString()));
    QVERIFY(timer.isNull());
}

void tst_engine_threads::errors_reach_the_owner_thread()
{
    open_diagnostic e;
    QThread* error_thread = nullptr;
    QString error_text;
    int error_line = -1;
    connect(&e, &engine::error_occured, this, [&](QJSValue error) {
        error_thread = QThread::currentThread();
        error_text = error.toString();
        error_line = error.property("lineNumber").toInt();
    });
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    QVERIFY(e.evaluate("var d = kvr.create_adc('script_test'); d.start('rig', 1000);\n"
                       "kvr.diagnostic.interval = 0.1;\n"
                       "function diagnose() { throw new Error('in the data thread'); }"));
    kvr::hw::adc* driver = script_driver(e);
    QVERIFY(driver);
    e.add_ad(driver->kvr_device()->ai(0));
    feeder f(driver, 2);
    QVERIFY(f.wait());
    QTRY_COMPARE(stopped.count(), 1);
    QTRY_VERIFY(error_thread != nullptr);
    QCOMPARE(error_thread, QThread::currentThread());
    QCOMPARE(error_text, QStringLiteral("Error: in the data thread"));
    QCOMPARE(error_line, 3);
    QCOMPARE(e.progress(), 1.0);
}

void tst_engine_threads::pairings_take_devices_in_identity_order()
{
    // The holder of the lower device stands for a second engine halfway
    // through pairing (lower, higher). This engine, pairing (higher, lower),
    // must wait for the lower one first and leave the higher one free: taken
    // in argument order, it would hold the higher one while the other waits
    // for it, and neither would ever go on.
    device_pair p;
    test::open_engine e;
    QVERIFY(e.evaluate(QString()));
    const QJSValue high = e.qml_engine()->newQObject(p.high->ai(0));
    const QJSValue low = e.qml_engine()->newQObject(p.low->ai(0));
    kvr::device_hold other(p.low);
    std::atomic<bool> entering{false};
    QObject* made = nullptr;
    std::thread pairing([&] {
        entering = true;
        made = e.add_delta_phase(high, low).toQObject();
    });
    while (!entering.load())
        QThread::yieldCurrentThread();
    QThread::msleep(50);
    std::thread prober;
    const bool high_free = lock_free_within(p.high, 10000, prober);
    other.unlock();
    pairing.join();
    prober.join();
    QVERIFY(high_free);
    QVERIFY(qobject_cast<kvr::math::instant::delta_phase*>(made));
}

QTEST_GUILESS_MAIN(tst_engine_threads)
#include "tst_engine_threads.moc"
