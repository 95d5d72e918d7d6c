// The diagnostic clock and the diagnostic engine over hand-fed devices and the
// test driver: interval counting, accumulators, errors and the stopping chain.
#include "script_test_support.h"

#include <kvr_hw/adc.h>
#include <kvr_math/instant_rms.h>
#include <kvr_script/ceps.h>
#include <kvr_script/diagnostic.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvr_script/spec.h>

#include <QSignalSpy>
#include <QTest>

using kvr::scr::diagnostic;
using kvr::scr::engine;
using kvr::scr::engine_diagnostic;

namespace {

// Numbers the blocks and records the block after which diagnose() ran.
const char* const recording_script = "var block = 0; var calls = [];"
                                     "function device_recieved_data(id) { block++; }"
                                     "function diagnose() { calls.push(block); }";

// A Qt message handler is a plain function with no object behind it, so what capture_debug()
// collects has to live at file scope. clock_setters() empties the list before it installs the
// handler.
QStringList debug_lines;

void capture_debug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // While this handler is installed, messages of the other types are dropped and do not reach
    // the test output.
    if (type == QtDebugMsg)
        debug_lines << text;
}

// Opens the engine for these tests: clock() hands out the inherited clock, and the public slots
// become methods of the script's kvr object, so a script can call kvr.add_rms() or
// kvr.add_test_spec().
class open_diagnostic : public engine_diagnostic
{
    Q_OBJECT
public:
    using engine_diagnostic::engine_diagnostic;
    // Inside the class the bare name diagnostic means the inherited member, which hides the type
    // brought in by the using line above. The return type therefore has to be written in full.
    kvr::scr::diagnostic* clock() const { return diagnostic; }

public slots:
    // A window measure made the way the add_ factories make theirs.
    QJSValue add_rms(QJSValue source)
    {
        // toQObject() gives null for a value that wraps no QObject, and qobject_cast passes null
        // on, so the one check below covers numbers, plain objects and objects of a foreign class.
        auto* channel = qobject_cast<kvr::analog_data*>(source.toQObject());
        if (!channel)
            return QJSValue(QJSValue::NullValue);
        auto* measure = new kvr::math::instant::rms(channel, QJsonObject{{"name", "rms"}, {"time", 0.1}});
        const QJSValue wrapped = own_object(measure);
        emit base_index_created(measure);
        return wrapped;
    }
    // A script spectrum and a script cepstrum announced the way the add_
    // factories announce theirs.
    QJSValue add_test_spec(QJSValue source)
    {
        auto* channel = qobject_cast<kvr::analog_data*>(source.toQObject());
        if (!channel)
            return QJSValue(QJSValue::NullValue);
        auto* spectrum = new kvr::scr::spec(kvr::math::spec::ausp, channel);
        const QJSValue wrapped = own_object(spectrum);
        emit spec_created(spectrum);
        return wrapped;
    }
    QJSValue add_test_ceps(QJSValue source)
    {
        auto* channel = qobject_cast<kvr::analog_data*>(source.toQObject());
        if (!channel)
            return QJSValue(QJSValue::NullValue);
        auto* cepstrum = new kvr::scr::ceps(channel);
        const QJSValue wrapped = own_object(cepstrum);
        emit ceps_created(cepstrum);
        return wrapped;
    }
};

} // namespace

// Each test builds its own devices and engine. The devices are declared before the engine, so the
// engine is destroyed first, while the channels it was given still exist.
class tst_engine_diagnostic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clock_setters();
    void clock_stop_and_samples();
    void intervals_data();
    void intervals();
    void two_devices_keep_their_own_time();
    void evaluate_sets_the_data_block();
    void empty_script();
    void failing_script();
    void diagnose_error();
    void script_stops_the_clock();
    void progress_reaches_the_owner();
    void stale_stop_spares_the_next_run();
    void measures_stop_with_the_clock();
    void spectra_stop_with_the_clock();

private:
    test::log_lines* m_log = nullptr;
};

void tst_engine_diagnostic::initTestCase()
{
    // The folder is a static member of the engine and must be set before a script asks for a
    // driver: stale_stop_spares_the_next_run() creates the "script_test" driver from it.
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
}

// The setters ignore a change too small to matter: 1.0 + 1e-10 after 1.0 emits no signal and
// writes no debug line, while 0.5 does both.
void tst_engine_diagnostic::clock_setters()
{
    diagnostic clock;
    QCOMPARE(clock.interval(), 1.0);
    QSignalSpy interval(&clock, &diagnostic::interval_changed);
    QSignalSpy time(&clock, &diagnostic::time_changed);
    QSignalSpy progress(&clock, &diagnostic::progress_changed);
    QSignalSpy progress_value(&clock, &diagnostic::progress_);

    debug_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture_debug);
    clock.set_interval(1.0 + 1e-10);
    clock.set_interval(0.5);
    // The former handler goes back before the first comparison. A failing QCOMPARE returns from
    // the function at once and would otherwise leave capture_debug() installed for the tests that
    // follow.
    qInstallMessageHandler(previous);
    QCOMPARE(interval.count(), 1);
    QCOMPARE(clock.interval(), 0.5);
    QCOMPARE(debug_lines, QStringList{"set_interval: 0.5"});

    // 5e-10 still counts as the initial time, so time_changed stays silent until the step to 2.0.
    clock.set_time(5e-10);
    QCOMPARE(time.count(), 0);
    clock.set_time(2.0);
    QCOMPARE(time.count(), 1);
    QCOMPARE(clock.time(), 2.0);

    // One accepted change emits two signals, progress_changed and progress_, and the second
    // carries the new value.
    clock.set_progress(0.25);
    clock.set_progress(0.25 + 1e-10);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress_value.count(), 1);
    QCOMPARE(progress_value.at(0).at(0).toDouble(), 0.25);
}

void tst_engine_diagnostic::clock_stop_and_samples()
{
    diagnostic clock;
    QSignalSpy stopped(&clock, &diagnostic::stopped);
    QSignalSpy samples(&clock, &diagnostic::samples_changed);
    // Stopping a clock that was never started emits nothing. The same holds for the second of the
    // two stops below, so stopped marks a real change from running to stopped.
    clock.stop();
    QCOMPARE(stopped.count(), 0);

    clock.start();
    QVERIFY(clock.is_running());
    clock.inc_samples(100);
    clock.inc_samples(50);
    QCOMPARE(clock.samples(), quint64(150));
    QCOMPARE(clock.property("samples").toDouble(), 150.0);
    QCOMPARE(samples.count(), 2);
    clock.stop();
    clock.stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!clock.is_running());

    // A new start begins a new count: the 150 samples of the previous run are gone.
    clock.start();
    QCOMPARE(clock.samples(), quint64(0));
}

void tst_engine_diagnostic::intervals_data()
{
    QTest::addColumn<double>("interval");
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<QString>("calls");

    // 1000 Hz throughout; ten blocks of 0.1 s fall short of 1 s by less
    // than one sample.
    QTest::newRow("tenth block") << 1.0 << QList<int>(20, 100) << "10,20";
    // Blocks of 0.1 s against 0.25 s: block 3 reaches 0.3 s and leaves 0.05 s over, block 5 brings
    // that to exactly 0.25 s, and block 8 reaches 0.3 s again. Without the carried surplus the
    // second call would come at block 6.
    QTest::newRow("surplus carried") << 0.25 << QList<int>(8, 100) << "3,5,8";
    // The first block alone holds 3 s but causes one call, not three. The 2 s left over are worked
    // off one interval per block, at blocks 2 and 3, and the fourth block finds only 0.003 s.
    // Braces list the sizes here; the parentheses above repeat one size.
    QTest::newRow("block of three intervals") << 1.0 << QList<int>{3000, 1, 1, 1} << "1,2,3";
}

void tst_engine_diagnostic::intervals()
{
    QFETCH(double, interval);
    QFETCH(QList<int>, blocks);
    QFETCH(QString, calls);

    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    open_diagnostic e;
    // Both channels belong to one device. The sample total expected below adds each block once, so
    // a block must not be counted again for the second channel.
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    QVERIFY(e.evaluate(QString::fromLatin1(recording_script) +
                       QStringLiteral("kvr.diagnostic.interval = %1;").arg(interval)));
    quint64 total = 0;
    for (int n : blocks) {
        dev.deliver(n);
        total += quint64(n);
    }
    QCOMPARE(test::js(e, "calls.join(',')").toString(), calls);
    QCOMPARE(e.clock()->samples(), total);
    QVERIFY(qAbs(e.clock()->time() - double(total) / 1000.0) < 1e-9);
    QVERIFY(e.clock()->is_running());
}

void tst_engine_diagnostic::two_devices_keep_their_own_time()
{
    test::fed_device a(QStringLiteral("A"), 1000, 1);
    test::fed_device b(QStringLiteral("B"), 500, 1);
    open_diagnostic e;
    // The interval is counted per device, from its own rate: 500 samples are 0.5 s of A but 1.0 s
    // of B.
    e.add_ad(a.channel(0));
    e.add_ad(b.channel(0));
    // device_recieved_data() runs before diagnose() for the same block, so last names the device
    // whose block completed the interval. The interval stays at its default of 1 s.
    QVERIFY(e.evaluate("var calls = [];"
                       "var last = ''; function device_recieved_data(id) { last = id; }"
                       "function diagnose() { calls.push(last); }"));
    for (int i = 0; i < 5; ++i)
        a.deliver(100); // 0.5 s of A
    for (int i = 0; i < 5; ++i)
        b.deliver(100); // 1.0 s of B: an interval of B alone
    for (int i = 0; i < 5; ++i)
        a.deliver(100); // A completes its interval
    QCOMPARE(test::js(e, "calls.join(',')").toString(), QStringLiteral("B,A"));
    // The clock's time adds up the seconds of both devices, 1.0 s of A and 1.0 s of B, just as the
    // sample count adds their 1000 and 500 samples.
    QVERIFY(qAbs(e.clock()->time() - 2.0) < 1e-9);
    QCOMPARE(e.clock()->samples(), quint64(1500));
}

void tst_engine_diagnostic::evaluate_sets_the_data_block()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    open_diagnostic e;
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    QVERIFY(e.evaluate("kvr.diagnostic.interval = 0.5; function diagnose() {}"));
    // The block length is requested before the script runs. The 0.5 set by this script therefore
    // comes too late for its own run, and the device still gets the default of 1.0.
    QCOMPARE(dev.data_block_seconds, 1.0);
    // The next run asks for the interval the clock has then.
    QVERIFY(e.evaluate("function diagnose() {}"));
    QCOMPARE(dev.data_block_seconds, 0.5);
    QCOMPARE(test::js(e, "kvr.diagnostic.interval").toNumber(), 0.5);
}

void tst_engine_diagnostic::empty_script()
{
    open_diagnostic e;
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    m_log->clear();
    QVERIFY(e.evaluate(QString()));
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!e.clock()->is_running());
    QVERIFY(m_log->wait_for("WARNING|diagnostic engine|script is empty."));
    // Delivers whatever is still queued, to show that no second diagnostic_stopped arrives late.
    QCoreApplication::processEvents();
    QCOMPARE(stopped.count(), 1);
}

void tst_engine_diagnostic::failing_script()
{
    open_diagnostic e;
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    QSignalSpy errors(&e, &engine::error_occured);
    // The script fails after diagnose() is already defined. The evaluation still reports the error
    // once, announces the stop and leaves the clock at rest.
    QVERIFY(!e.evaluate("function diagnose() {}\nthrow new Error('no');"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!e.clock()->is_running());
}

void tst_engine_diagnostic::diagnose_error()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    open_diagnostic e;
    e.add_ad(dev.channel(0));
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    QSignalSpy errors(&e, &engine::error_occured);
    QSignalSpy engine_stopped(&e, &engine::stoped);
    m_log->clear();
    // The line breaks matter: the throw stands on the third line, which is the line number
    // expected from the error object and from the log. The results are set before it, to show that
    // they survive the error.
    QVERIFY(e.evaluate("var blocks = 0; function device_recieved_data(id) { blocks++; }\n"
                       "function diagnose() { kvr.results = {before: 1};\n"
                       "  throw new Error('boom'); }"));
    // Ten blocks of 0.1 s complete one default interval, so diagnose() runs, and throws, at the
    // last block.
    for (int i = 0; i < 10; ++i)
        dev.deliver(100);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<QJSValue>().property("lineNumber").toInt(), 3);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(engine_stopped.count(), 1);
    QCOMPARE(e.get_results(), (QJsonObject{{"before", 1}}));
    QVERIFY(m_log->wait_for("ERROR|engine_diagnostic|Error: boom at line: 3"));
    // A run ended by an error still reports its progress as complete.
    QCOMPARE(e.progress(), 1.0);
}

void tst_engine_diagnostic::script_stops_the_clock()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    open_diagnostic e;
    e.add_ad(dev.channel(0));
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    QVERIFY(e.evaluate("var n = 0; kvr.diagnostic.interval = 0.2;"
                       "function diagnose() { n++; kvr.results = {n: n, t: kvr.diagnostic.time,"
                       " s: kvr.diagnostic.samples}; kvr.diagnostic.stop(); }"));
    for (int i = 0; i < 5; ++i)
        dev.deliver(100);
    // Two blocks of 0.1 s complete the interval of 0.2 s. diagnose() already sees the block that
    // completed it, hence 0.2 s and 200 samples, and the three later blocks cause no further call.
    QCOMPARE(stopped.count(), 1);
    const QJsonObject results = e.get_results();
    QCOMPARE(results.value("n").toInt(), 1);
    QVERIFY(qAbs(results.value("t").toDouble() - 0.2) < 1e-9);
    QCOMPARE(results.value("s").toDouble(), 200.0);
    // Blocks after the stop advance nothing.
    QCOMPARE(e.clock()->samples(), quint64(200));
}

void tst_engine_diagnostic::progress_reaches_the_owner()
{
    open_diagnostic e;
    QSignalSpy progress(&e, &engine_diagnostic::diagnostic_progress);
    QVERIFY(e.evaluate("kvr.diagnostic.progress = 0.5; function diagnose() {}"));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0).at(0).toDouble(), 0.5);
}

void tst_engine_diagnostic::stale_stop_spares_the_next_run()
{
    // The clock stops in the test driver's block, delivered from another
    // thread: the engine's stop arrives queued. A run started before it
    // arrives must not be stopped by it.
    open_diagnostic e;
    QVERIFY(e.evaluate("var d = kvr.create_adc('script_test'); d.start('rig', 1000);"
                       "kvr.diagnostic.interval = 0.1; function diagnose() { kvr.diagnostic.stop(); }"));
    auto* driver = e.findChild<kvr::hw::adc*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(driver);
    // The driver and its device exist only after the script has created them, so the channel is
    // added after the evaluation.
    e.add_ad(driver->kvr_device()->ai(0));
    // The direct connection runs feed() in the feeder thread itself. Its 100 samples at 1000 Hz
    // complete the interval of 0.1 s, so diagnose() and the clock's stop run there as well.
    std::unique_ptr<QThread> feeder(QThread::create([driver] {
        QMetaObject::invokeMethod(driver, "feed", Qt::DirectConnection, Q_ARG(int, 100), Q_ARG(double, 1.0));
    }));
    feeder->start();
    // Waiting processes no events of this thread, so the engine's queued stop is still pending
    // afterwards, although the clock has already stopped.
    QVERIFY(feeder->wait(5000));
    QVERIFY(!e.clock()->is_running());

    QSignalSpy engine_stopped(&e, &engine::stoped);
    QVERIFY(e.evaluate("var alive = 1; function diagnose() {}"));
    QCOMPARE(engine_stopped.count(), 1); // the evaluation's own stop
    // This is where the stop left over from the first run arrives. The count must not rise, and
    // the second run keeps its clock and its variables.
    QCoreApplication::processEvents();
    QCOMPARE(engine_stopped.count(), 1);
    QVERIFY(e.clock()->is_running());
    QCOMPARE(test::js(e, "alive").toInt(), 1);
}

void tst_engine_diagnostic::measures_stop_with_the_clock()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    open_diagnostic e;
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate("var m = kvr.add_rms(kvr.analog_inputs[0]); kvr.diagnostic.interval = 0.2;"
                       "function diagnose() { kvr.results = {rms: m.value}; kvr.diagnostic.stop(); }"));
    auto* measure = qobject_cast<kvr::math::instant::value*>(test::js(e, "m").toQObject());
    QVERIFY(measure);
    QVERIFY(measure->is_running());
    // Each block fills one window of 0.1 s with the constant 2.0, whose RMS is 2.0. The second
    // block also completes the interval, and diagnose() reads the value before it stops the clock.
    dev.deliver(100, 2.0);
    dev.deliver(100, 2.0);
    QVERIFY(!measure->is_running());
    QVERIFY(qAbs(e.get_results().value("rms").toDouble() - 2.0) < 1e-12);
    // The stopped measure keeps its last value.
    dev.deliver(100, 5.0);
    QVERIFY(qAbs(measure->get_value() - 2.0) < 1e-12);
}

void tst_engine_diagnostic::spectra_stop_with_the_clock()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    open_diagnostic e;
    e.add_ad(dev.channel(0));
    // 10 Hz lines: every block of 100 samples is one computation.
    QVERIFY(e.evaluate("var s = kvr.add_test_spec(kvr.analog_inputs[0]); s.resolution = 10;"
                       "var c = kvr.add_test_ceps(kvr.analog_inputs[0]); c.frequency = 500; c.time = 0.1;"
                       "kvr.diagnostic.interval = 0.2; function diagnose() { kvr.diagnostic.stop(); }"));
    auto* spectrum = qobject_cast<kvr::scr::spec*>(test::js(e, "s").toQObject());
    auto* cepstrum = qobject_cast<kvr::scr::ceps*>(test::js(e, "c").toQObject());
    QVERIFY(spectrum && cepstrum);
    QSignalSpy spectra(spectrum, &kvr::scr::spec::spec_changed);
    QSignalSpy cepstra(cepstrum, &kvr::math::ceps::changed);
    dev.deliver(100, 1.0);
    dev.deliver(100, 1.0);
    QVERIFY(!e.clock()->is_running());
    // The counts are taken after the stop, so the two blocks that follow must add nothing to them,
    // although each holds enough samples for another computation.
    const int computed = int(spectra.count());
    const int cepstra_computed = int(cepstra.count());
    QVERIFY(computed >= 1 && cepstra_computed >= 1);
    // After the interval both keep their last values.
    const QJsonArray last = spectrum->data();
    dev.deliver(100, 3.0);
    dev.deliver(100, 3.0);
    QCOMPARE(spectra.count(), computed);
    QCOMPARE(cepstra.count(), cepstra_computed);
    QCOMPARE(spectrum->data(), last);
}

// The tests need an event loop but no windows, so the guiless main is enough. The moc file is
// included because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(tst_engine_diagnostic)
#include "tst_engine_diagnostic.moc"
