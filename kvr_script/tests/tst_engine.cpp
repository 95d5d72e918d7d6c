// The engine's runs: evaluation and errors, run boundaries, options, results,
// progress, state, ownership of created objects, stopping and class tests.
#include "script_test_support.h"

#include <kvr_math/instant_rms.h>
#include <kvr_script/engine.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

using kvr::scr::engine;

// Each test builds its own engine, so no script state passes from one test to the next. What they
// share is the log collector and the static engine::hw_path, both set in initTestCase().
class tst_engine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void empty_script();
    // Qt Test pairs this with script_errors() by the _data suffix and runs that test once per row.
    void script_errors_data();
    void script_errors();
    void next_run_starts_afresh();
    void signals_of_options_results_progress();
    void state_document();
    void free_deletes_only_created_objects();
    void garbage_collection_spares_engine_objects();
    void stop();
    void class_tests();
    void global_object();
    void log_object();

private:
    // Collects from the process-wide logger across tests, so a test that checks log lines clears
    // it first.
    test::log_lines* m_log = nullptr;
};

void tst_engine::initTestCase()
{
    // A folder that does not exist keeps plug-ins installed on the machine from influencing the
    // runs.
    engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
    m_log = new test::log_lines;
}

// An empty script is a successful run: it is announced as started and reports no error.
void tst_engine::empty_script()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    engine e;
    e.add_ad(dev.channel(0));
    QSignalSpy started(&e, &engine::started);
    QSignalSpy errors(&e, &engine::error_occured);
    QVERIFY(e.evaluate(QString()));
    QCOMPARE(started.count(), 1);
    QCOMPARE(errors.count(), 0);
    // Without a callback a block reaches no script.
    dev.deliver(10);
    QVERIFY(e.qml_engine());
    // Delivering the block must not have created the callback either.
    QVERIFY(e.qml_engine()->globalObject().property("device_recieved_data").isUndefined());
}

void tst_engine::script_errors_data()
{
    QTest::addColumn<QString>("script");
    // The line number sent with error_line_number. It is 0 when the thrown value has none, as with
    // the number 5, and the logged text then has a blank in its place.
    QTest::addColumn<int>("line");
    // The whole message logged under the tag "script". Its part before " at line: " must also be
    // the error's own text.
    QTest::addColumn<QString>("text");

    QTest::newRow("error on the first line")
        << "throw new Error('x')" << 1 << "Error: x at line: 1 in file: ";
    QTest::newRow("reference error further down")
        << "var a = 1;\nvar b = 2;\nundefined_function();" << 3
        << "ReferenceError: undefined_function is not defined at line: 3 in file: ";
    QTest::newRow("syntax error") << "var a = ;" << 1
                                  << "SyntaxError: Expected token `numeric literal' at line: 1 in file: ";
    // A thrown value that is no Error object is a failure all the same.
    QTest::newRow("thrown number") << "var a = 1;\nthrow 5;" << 0 << "5 at line:  in file: ";
}

void tst_engine::script_errors()
{
    QFETCH(QString, script);
    QFETCH(int, line);
    QFETCH(QString, text);

    engine e;
    QSignalSpy lines(&e, &engine::error_line_number);
    QSignalSpy errors(&e, &engine::error_occured);
    QSignalSpy started(&e, &engine::started);
    // Removes lines of earlier rows, which could otherwise satisfy the wait at the end.
    m_log->clear();

    QVERIFY(!e.evaluate(script));
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.at(0).at(0).toInt(), line);
    QCOMPARE(errors.count(), 1);
    const QJSValue error = errors.at(0).at(0).value<QJSValue>();
    // Compares only the part before the line number. For "Error: x at line: 1 in file: " the
    // marker starts at 8 and is 10 characters long, so the first 18 characters are taken, up to
    // and including the marker.
    QCOMPARE(error.toString() + " at line: ", text.left(text.indexOf(" at line: ") + 10));
    // A script that fails while it is evaluated must not be announced as started.
    QCOMPARE(started.count(), 0);
    // The logger writes in its own thread, so the line may arrive after evaluate() has returned.
    // On a timeout the collected lines are printed.
    QVERIFY2(m_log->wait_for("ERROR|script|" + text), qPrintable(m_log->lines().join('\n')));
}

void tst_engine::next_run_starts_afresh()
{
    engine e;
    QVERIFY(e.evaluate("var first_run = 1; var t = kvr.set_timer(10);"));
    // Kept only to compare addresses. It must not be dereferenced after the next evaluate(), which
    // replaces the engine.
    QQmlEngine* first = e.qml_engine();
    // QPointer becomes null when its object is deleted, which shows below that the second run
    // removed the timer of the first.
    QPointer<QObject> timer = test::js(e, "t").toQObject();
    QVERIFY(timer);

    QVERIFY(e.evaluate("var second = typeof first_run;"));
    QVERIFY(e.qml_engine() != nullptr);
    QVERIFY(e.qml_engine() != first);
    QVERIFY(timer.isNull());
    // The global of the first run is gone, while the kvr object is there again in the new engine.
    QCOMPARE(test::js(e, "second").toString(), QStringLiteral("undefined"));
    QCOMPARE(test::js(e, "typeof kvr.set_timer").toString(), QStringLiteral("function"));
}

void tst_engine::signals_of_options_results_progress()
{
    engine e;
    QSignalSpy options(&e, &engine::options_changed);
    QSignalSpy results(&e, &engine::results_changed);
    QSignalSpy progress(&e, &engine::progress_changed);

    const QJsonObject o{{"a", 1}};
    e.set_options(o);
    e.set_options(o);
    // Options are announced on each assignment, even an equal one. Progress, checked next, is
    // announced only on a change.
    QCOMPARE(options.count(), 2);
    QCOMPARE(e.get_options(), o);

    QCOMPARE(e.progress(), 0.0);
    e.set_progress(0.0);
    QCOMPARE(progress.count(), 0);
    e.set_progress(0.5);
    e.set_progress(0.5);
    QCOMPARE(progress.count(), 1);
    e.set_progress(std::numeric_limits<double>::quiet_NaN());
    e.set_progress(std::numeric_limits<double>::quiet_NaN());
    // NaN differs from itself, so both assignments count as changes: 1 + 2 = 3.
    QCOMPARE(progress.count(), 3);

    // The script sees the options and publishes results; an equal assignment
    // is announced too. evaluate() itself resets the progress to 0.
    progress.clear();
    QVERIFY(
        e.evaluate("kvr.results = {sum: kvr.options.a + 1}; kvr.results = {sum: 2}; kvr.progress = 0.25;"));
    // The first assignment gives 1 + 1 = 2, the same as the second, yet both are announced.
    QCOMPARE(results.count(), 2);
    QJsonObject out;
    e.get_results(out);
    QCOMPARE(out, (QJsonObject{{"sum", 2}}));
    QCOMPARE(e.get_results(), out);
    QCOMPARE(e.progress(), 0.25);
    // Progress was NaN before the run, so the reset to 0 is one change and the script's 0.25 the
    // second.
    QCOMPARE(progress.count(), 2);

    // Options, results and progress stay across runs; clear() empties only the options.
    QVERIFY(e.evaluate("kvr.progress = kvr.progress"));
    QCOMPARE(e.get_results(), out);
    e.clear();
    QVERIFY(e.get_options().isEmpty());
    QCOMPARE(e.get_results(), out);
}

void tst_engine::state_document()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    test::open_engine e;
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate("kvr.set_timer(100)"));
    // get_state() adds its keys to the object it is given, so a key already there must survive.
    // The timer created above must not show up as a measure.
    QJsonObject empty{{"other", 1}};
    e.get_state(empty);
    QCOMPARE(empty.value("base_indices").toArray(), QJsonArray());
    QCOMPARE(empty.value("specs").toArray(), QJsonArray());
    QVERIFY(empty.value("plots").isArray());
    QCOMPARE(empty.value("other").toInt(), 1);

    // Window measures appear by name with their current value, in creation order.
    e.own_object(new kvr::math::instant::rms(dev.channel(0), QJsonObject{{"name", "rms"}, {"time", 0.1}}));
    e.own_object(new kvr::math::instant::rms(dev.channel(0), QJsonObject{{"name", "second"}, {"time", 0.2}}));
    // 100 samples at 1000 per second last 0.1 s. That fills the first window, whose RMS of a
    // constant 0.5 is 0.5; the second needs 200 samples and still reads 0.
    dev.deliver(100, 0.5);
    QJsonObject state;
    e.get_state(state);
    const QJsonArray indices = state.value("base_indices").toArray();
    QCOMPARE(indices.size(), 2);
    // Each measure is an object with its name as the single key, and the array keeps the order of
    // creation.
    QCOMPARE(indices.at(0).toObject().keys(), QStringList{"rms"});
    QVERIFY(qAbs(indices.at(0).toObject().value("rms").toDouble() - 0.5) < 1e-12);
    QCOMPARE(indices.at(1).toObject().keys(), QStringList{"second"});
    QCOMPARE(indices.at(1).toObject().value("second").toDouble(), 0.0);
}

void tst_engine::free_deletes_only_created_objects()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    engine e;
    e.add_ad(dev.channel(0));
    // A plain object, an input channel, the log and a timer already freed are all passed to
    // free(). None of them may raise an error, and only the timer may go.
    QVERIFY(e.evaluate("var t = kvr.set_timer(10); var u = kvr.set_timer(20);"
                       "kvr.free({a: 1}); kvr.free(kvr.analog_inputs[0]); kvr.free(kvr.log);"
                       "kvr.free(t); kvr.free(t);"));
    QCOMPARE(e.count_ai(), 1);
    QVERIFY(e.get_log());
    // The script variable still exists, but its wrapper no longer leads to an object.
    QVERIFY(test::js(e, "t").toQObject() == nullptr);
    QPointer<QObject> u = test::js(e, "u").toQObject();
    QVERIFY(u);

    // An object deleted elsewhere leaves the list, so the next run does not
    // delete it again.
    delete u.data();
    QVERIFY(e.evaluate(QString()));
}

void tst_engine::garbage_collection_spares_engine_objects()
{
    // A channel without a parent and the objects the engine created must
    // survive the collector once the script has dropped every reference.
    kvr::analog_data free_channel(1000.0);
    // Created after the channel and so destroyed before it. The channel lives on the stack without
    // a parent; a JavaScript engine may take such an object for its own and delete it, which would
    // be invalid here.
    engine e;
    e.add_ad(&free_channel);
    QVERIFY(
        e.evaluate("var t = kvr.set_timer(10); var g = kvr.get_analog_input(kvr.analog_inputs[0].name);"));
    QPointer<QObject> timer = test::js(e, "t").toQObject();
    QVERIFY(timer);
    QCOMPARE(test::js(e, "g").toQObject(), &free_channel);
    test::js(e, "t = null; g = null;");
    for (int i = 0; i < 3; ++i) {
        test::js(e, "gc()");
        // Collects from the C++ side as well as through the script's gc(), several times over.
        e.qml_engine()->collectGarbage();
        // The collector may delete objects through deleteLater(). Carrying out those deletions
        // here makes a wrongly collected object vanish before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(timer);
    QCOMPARE(e.count_ai(), 1);
    QCOMPARE(e.analog_input(0), &free_channel);
    // Goes through the script once more, so the channel must be usable from there and not just
    // present in the list.
    QCOMPARE(test::js(e, "kvr.analog_inputs[0].rate").toNumber(), 1000.0);
}

void tst_engine::stop()
{
    {
        engine e;
        QSignalSpy stopped(&e, &engine::stoped);
        e.stop();
        // With no run to stop there is no signal, yet progress still goes to 1.
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(e.progress(), 1.0);
    }
    {
        engine e;
        QSignalSpy stopped(&e, &engine::stoped);
        QVERIFY(e.evaluate("var fired = 0; var t = kvr.set_timer(5, function() { fired++; }); t.start();"));
        // Runs the event loop until the timer has fired, so stop() meets a script that is really
        // active.
        QTRY_VERIFY(test::js(e, "fired").toInt() > 0);
        e.stop();
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(e.progress(), 1.0);
        // The interrupted engine runs no more script code.
        QVERIFY(test::js(e, "1").isError());
        // A new run is not interrupted.
        QVERIFY(e.evaluate("var x = 2;"));
        QCOMPARE(test::js(e, "x").toInt(), 2);
        // evaluate() has reset the progress that stop() left at 1.
        QCOMPARE(e.progress(), 0.0);
    }
}

void tst_engine::class_tests()
{
    engine e;
    kvr::analog_data channel(1000.0);
    QVERIFY(!e.is_type(nullptr, "QObject"));
    QVERIFY(e.is_type(&e, "QObject"));
    QVERIFY(e.is_type(&e, "kvr::scr::engine"));
    // One letter short: a comparison by prefix would wrongly accept it.
    QVERIFY(!e.is_type(&e, "kvr::scr::engin"));
    // A base class of the object counts as its type too.
    QVERIFY(e.is_type(&channel, "kvr::data_model_node"));
    QVERIFY(e.is_kvr_analog_data(&channel));
    QVERIFY(!e.is_kvr_analog_data(&e));
    QVERIFY(!e.is_kvr_math_analog_value(&channel));
    QVERIFY(!e.is_kvr_scr_spec(&channel));
    QVERIFY(!e.is_kvr_scr_spec(nullptr));
}

void tst_engine::global_object()
{
    engine e;
    QVERIFY(e.evaluate(
        "var r = [kvr.align.left, kvr.align.right, kvr.align.hcenter, kvr.align.top, kvr.align.bottom,"
        " kvr.align.vcenter, kvr.align.center, kvr.player === null, typeof kvr.log.info, typeof kvr.io,"
        " typeof kvr.plots, typeof kvr.table, typeof kvr.math, kvr.acq_time, kvr.analog_inputs.length];"));
    // The alignments equal Qt's flags, so center is hcenter | vcenter = 4 | 128 = 132. The last
    // two zeros are the acquisition time and the input count of an engine without inputs.
    QCOMPARE(test::js(e, "r.join(',')").toString(),
             QStringLiteral("1,2,4,32,64,128,132,true,function,object,object,object,object,0,0"));
    QVERIFY(
        e.evaluate("var r = [kvr.filter_iir.bessel, kvr.filter_iir.rbj, kvr.filter_iir.undef,"
                   " kvr.filter_iir.lowpass, kvr.filter_iir.bandshelf, kvr.filter_iir.allpass,"
                   " kvr.phase.rad, kvr.phase.deg, kvr.phase.zero_based, kvr.phase.negative,"
                   " kvr.corr_fft.linear, kvr.corr_fft.circular, kvr.corr_fft.sum, kvr.corr_fft.coefficient,"
                   " kvr.corr.fft, kvr.corr.faltung, kvr.corr.factor,"
                   " kvr.series.circle, kvr.series.triangle, kvr.series.none];"));
    // Pins the numbers in the order of the script's list, so renumbering one of these constants
    // fails here. Each group counts for itself, which is why 0 appears several times.
    QCOMPARE(test::js(e, "r.join(',')").toString(),
             QStringLiteral("0,6,7,0,8,9,0,1,0,2,0,1,0,3,0,1,2,0,2,-1"));
    // The meta-object value exposes constants but constructs nothing.
    QVERIFY(test::js(e, "new kvr.align()").isError());
}

void tst_engine::log_object()
{
    engine e;
    QSignalSpy messages(&e, &engine::log_message);
    m_log->clear();
    QVERIFY(e.evaluate("kvr.log.info('t1', 'm1'); kvr.log.warning('t2', 'm2');"
                       "kvr.log.error('t3', 'm3'); kvr.log.debug('t4', 'm4');"));
    // The signals have arrived when evaluate() returns, whereas the log lines below need a wait.
    QCOMPARE(messages.count(), 4);
    // The signal carries only tag and text; the level is checked through the log lines.
    QCOMPARE(messages.at(0), (QList<QVariant>{"t1", "m1"}));
    QCOMPARE(messages.at(3), (QList<QVariant>{"t4", "m4"}));
    QVERIFY(m_log->wait_for("INFO|t1|m1"));
    QVERIFY(m_log->wait_for("WARNING|t2|m2"));
    QVERIFY(m_log->wait_for("ERROR|t3|m3"));
    QVERIFY(m_log->wait_for("DEBUG|t4|m4"));
}

// Sets up a QCoreApplication without a GUI, which provides the event loop the timers need.
QTEST_GUILESS_MAIN(tst_engine)
#include "tst_engine.moc"
