// The analysis factories of the global object: how a source is named and
// resolved, what each factory creates and keeps, the settings the factories
// apply themselves, failures, capture groups, the recorder, the spectrum tools
// and the array statistics.
#include "script_test_support.h"

#include <kvr_math/fftw_sngl.h>
#include <kvr_math/instant_value.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_data.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_thresh.h>
#include <kvr_script/ceps.h>
#include <kvr_script/engine.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvr_script/plot_axis.h>
#include <kvr_script/plot_spec_harm_row.h>
#include <kvr_script/spec.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>

using kvr::scr::engine;

namespace {

// The engine with its list of created objects opened.
class factory_engine : public test::open_engine
{
public:
    using kvr::scr::engine::created_objects;
};

// The ordinary children of a node, as the channel model lists them.
int ordinary_children(const kvr::data_model_node* node)
{
    // Hidden statistics and filters are children of the channel in the QObject sense but do not
    // raise this count. Tests that look for objects left behind by failed calls compare
    // children().size() instead.
    return node->count();
}

} // namespace

// The tests run a short script in a factory_engine and then look at the objects from C++: their
// class, parent, thread and place in created_objects(). A device held by unique_ptr is one the
// test destroys before the engine; elsewhere the engine goes first.
class tst_engine_factories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void source_resolution_data();
    void source_resolution();
    void window_measures_data();
    void window_measures();
    void window_measure_settings();
    void factory_failures_data();
    void factory_failures();
    void freed_and_orphaned_objects();
    void objects_made_in_a_callback();

    void spectra_data();
    void spectra();
    void script_spectra();
    void spectrum_settings();

    void moving_statistics_data();
    void moving_statistics();
    void moving_settings();
    void derived_channels();

    void instant_group();
    void history_capture_group();
    void recorder_channels();
    void recorder_folders();
    void spec_tools();
    void diagnostic_script_over_a_recording();

    void faltung_data();
    void faltung();
    void scalar_statistics_data();
    void scalar_statistics();

private:
    // The "script" lines written so far, as "LEVEL|text", once the logger has
    // written everything logged before the call.
    QStringList script_lines();

    // One listener serves the whole class. init() empties it before each test and each data row,
    // so a comparison with the complete list of script lines sees only the lines of its own row.
    test::log_lines* m_log = nullptr;
};

void tst_engine_factories::initTestCase()
{
    // The devices here are fed by hand or read from a recording, so no driver plugin is needed,
    // and a folder that does not exist keeps installed ones out.
    engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
    m_log = new test::log_lines;
}

void tst_engine_factories::init()
{
    // The call is made for its waiting, and its result is dropped: lines still on their way from
    // the previous test are written first, and clear() then removes them. Clearing alone could let
    // a late line slip into the next test.
    script_lines();
    m_log->clear();
}

QStringList tst_engine_factories::script_lines()
{
    // The number makes each marker unique, so a marker of an earlier call cannot end the wait too
    // soon. It carries the tag "test" and thus never appears in the returned "script" lines.
    static int mark = 0;
    const QString text = QStringLiteral("mark %1").arg(++mark);
    kvr::logger::info(QStringLiteral("test"), text);
    // When the marker does not appear, a line of text is returned instead of an empty list. An
    // empty list would satisfy the tests that expect no script output.
    if (!m_log->wait_for(QStringLiteral("INFO|test|") + text))
        return {QStringLiteral("logger did not answer")};
    return m_log->tagged(QStringLiteral("script"));
}

// ---------------------------------------------------------------------------
// The road every factory follows

void tst_engine_factories::source_resolution_data()
{
    // The configuration is script text pasted into the call. It may use ch, dead and axis, which
    // source_resolution() defines as globals before the call.
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("valid");

    QTest::newRow("channel object") << "{src: ch, time: 0.5}" << true;
    QTest::newRow("identity alone") << "{src: {ptr: ch.ptr}}" << true;
    QTest::newRow("empty configuration") << "{}" << false;
    QTest::newRow("src a number") << "{src: 5}" << false;
    QTest::newRow("src an array") << "{src: [ch]}" << false;
    QTest::newRow("identity 0") << "{src: {ptr: 0}}" << false;
    // The identity has to be a number. Even the right digits are refused as text.
    QTest::newRow("identity as text") << "{src: {ptr: String(ch.ptr)}}" << false;
    QTest::newRow("unknown identity") << "{src: {ptr: ch.ptr + 1000000}}" << false;
    QTest::newRow("negative identity") << "{src: {ptr: -ch.ptr}}" << false;
    QTest::newRow("destroyed channel") << "{src: {ptr: dead}}" << false;
    // An axis has a "ptr" too: its address, which names no channel.
    QTest::newRow("plot axis") << "{src: axis}" << false;
}

void tst_engine_factories::source_resolution()
{
    // A source that cannot be resolved does not throw: the factory returns null, logs one error
    // and leaves the list of created objects empty.
    QFETCH(QString, config);
    QFETCH(bool, valid);

    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    auto dead = std::make_unique<kvr::analog_data>(1000.0);
    // The identity has to be read while the channel lives. After the reset it is a number that
    // once named a channel, which is what the "destroyed channel" row needs.
    const quint64 dead_id = dead->ptr();
    dead.reset();
    // The braces matter: written with parentheses, QJsonObject(), the line would declare a
    // function instead of an axis.
    kvr::scr::plot::axis axis(QJsonObject{});

    factory_engine e;
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate(QStringLiteral("var ch = kvr.analog_inputs[0];")));
    QJSValue global = e.qml_engine()->globalObject();
    global.setProperty(QStringLiteral("dead"), double(dead_id));
    // The axis is a local variable without a parent. Left to the script engine's ownership rules,
    // its wrapper would let the garbage collector delete an object that lives on the stack.
    QJSEngine::setObjectOwnership(&axis, QJSEngine::CppOwnership);
    global.setProperty(QStringLiteral("axis"), e.qml_engine()->newQObject(&axis));

    const QJSValue result = test::js(e, QStringLiteral("kvr.create_instant_rms(%1)").arg(config));
    const QStringList lines = script_lines();
    if (valid) {
        auto* measure = qobject_cast<kvr::math::instant::value*>(result.toQObject());
        QVERIFY(measure);
        // Both accepted forms, the channel object and the bare identity, have to end at the very
        // same channel.
        QCOMPARE(measure->source(), dev.channel(0));
        QCOMPARE(e.created_objects(), QList<QObject*>{measure});
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    } else {
        QVERIFY(result.isNull());
        QVERIFY(e.created_objects().isEmpty());
        QCOMPARE(lines,
                 QStringList{"ERROR|error creating_instant_rms object: src is not kvr::analog_data object"});
    }
}

void tst_engine_factories::window_measures_data()
{
    // The announced column tells whether the factory emits base_index_created: the add_value_
    // calls do, the create_instant_ calls and add_delta_phase do not.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<bool>("announced");

    // The kind names both the factory and the class, so one loop makes the rows: "freq" gives
    // kvr.create_instant_freq and the class kvr::math::instant::freq.
    const char* kinds[] = {"sum",  "avg", "rms", "var", "freq",   "ampl", "peak_to_peak",
                           "kurt", "thd", "max", "min", "offset", "peak", "crest"};
    for (const char* kind : kinds)
        QTest::addRow("create_instant_%s", kind)
            << QStringLiteral("kvr.create_instant_%1({src: ch})").arg(kind)
            << QStringLiteral("kvr::math::instant::%1").arg(kind) << false;
    // The add_value_ factories make the same classes as the create_instant_ ones but take the
    // channel itself instead of a configuration.
    const char* values[] = {"sum", "rms", "avg", "var", "freq", "ampl", "peak_to_peak", "kurt"};
    for (const char* kind : values)
        QTest::addRow("add_value_%s", kind) << QStringLiteral("kvr.add_value_%1(ch)").arg(kind)
                                            << QStringLiteral("kvr::math::instant::%1").arg(kind) << true;
    // The phase measure is the crossing finder of its second channel.
    QTest::newRow("add_delta_phase") << "kvr.add_delta_phase(ch1, ch)"
                                     << "kvr::math::instant::delta_phase" << false;
}

void tst_engine_factories::window_measures()
{
    QFETCH(QString, call);
    QFETCH(QString, class_name);
    QFETCH(bool, announced);

    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    factory_engine e;
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    QList<kvr::math::instant::value*> signalled;
    // The connection is made before the evaluation, because the signal is emitted inside the
    // factory call while the script is still running.
    connect(&e, &engine::base_index_created, this,
            [&signalled](kvr::math::instant::value* v) { signalled.append(v); });
    QVERIFY(
        e.evaluate("var ch = kvr.analog_inputs[0]; var ch1 = kvr.analog_inputs[1]; var m = " + call + ";"));

    QObject* object = test::js(e, "m").toQObject();
    QVERIFY(object);
    QCOMPARE(object->metaObject()->className(), class_name.toLatin1());
    // Without a parent, the object would fall to the script's garbage collector once the script
    // drops it. The explicit C++ ownership prevents that, and the object lives until kvr.free() or
    // the next run.
    QVERIFY(!object->parent());
    QCOMPARE(QJSEngine::objectOwnership(object), QJSEngine::CppOwnership);
    QCOMPARE(e.created_objects(), QList<QObject*>{object});
    auto* measure = qobject_cast<kvr::math::instant::value*>(object);
    // In the add_delta_phase row the script passes ch last, so this comparison with channel 0
    // holds there too: the source is the second argument.
    QCOMPARE(measure->source(), dev.channel(0));
    if (announced)
        QCOMPARE(signalled, QList<kvr::math::instant::value*>{measure});
    else
        QVERIFY(signalled.isEmpty());
    // The script reads what its class offers.
    QCOMPARE(test::js(e, "m.time").toNumber(), 0.1);

    QPointer<QObject> alive = object;
    // An evaluation, even of an empty script, begins a new run and deletes what the previous one
    // created. The QPointer turns null when that happens.
    QVERIFY(e.evaluate(QString()));
    QVERIFY(!alive);
}

void tst_engine_factories::window_measure_settings()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // Object a takes its settings as given. The time of b is 0 and that of c is text, and both
    // fall back to the default of 0.1 s. Only c is told not to start.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0];"
                       "var a = kvr.create_instant_rms({src: ch, time: 0.5, avg: 3, name: 'a'});"
                       "var b = kvr.create_instant_rms({src: ch, time: 0});"
                       "var c = kvr.create_instant_rms({src: ch, time: 'long', start: false});"
                       "var d = kvr.add_value_rms(ch);"));
    QCOMPARE(test::js(e, "a.time").toNumber(), 0.5);
    QCOMPARE(test::js(e, "a.avg_cnt").toInt(), 3);
    QCOMPARE(test::js(e, "a.name").toString(), QStringLiteral("a"));
    QCOMPARE(test::js(e, "b.time").toNumber(), 0.1);
    QCOMPARE(test::js(e, "c.time").toNumber(), 0.1);
    auto* c = qobject_cast<kvr::math::instant::value*>(test::js(e, "c").toQObject());
    auto* d = qobject_cast<kvr::math::instant::value*>(test::js(e, "d").toQObject());
    QVERIFY(!c->is_running());
    QVERIFY(d->is_running());
    // A measure made without a configuration has the defaults: it runs at once and averages over a
    // single window.
    QCOMPARE(d->avg_cnt(), 1u);
    QCOMPARE(e.created_objects().size(), 4);

    // Measures started at once measure what the channel delivers.
    for (int i = 0; i < 5; ++i)
        dev.deliver(100, 2.0);
    // The five blocks are 500 samples, or five windows of 0.1 s filled with 2.0, whose RMS is 2.0.
    QCOMPARE(d->get_value(), 2.0);
}

void tst_engine_factories::factory_failures_data()
{
    // The line is the exact text of the one error expected, without its level. Spellings such as
    // "agr1" belong to the messages and have to match letter by letter.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("line");

    QTest::newRow("add_value_rms null")
        << "kvr.add_value_rms(null)"
        << "error creating rms_value object: parent is not kvr::analog_data object";
    QTest::newRow("add_value_var number")
        << "kvr.add_value_var(5)"
        << "error creating var_value object: parent is not kvr::analog_data object";
    QTest::newRow("add_value_kurt number")
        << "kvr.add_value_kurt(5)"
        << "error creating kurt_value object: parent is not kvr::analog_data object";
    // An identity is accepted as src by the create_ factories, but not here: the add_value_
    // factories want the channel object itself.
    QTest::newRow("add_value_peak_to_peak plain object")
        << "kvr.add_value_peak_to_peak({ptr: ch.ptr})"
        << "error creating peak_to_peak object: parent is not kvr::analog_data object";
    QTest::newRow("add_value_sum configuration")
        << "kvr.add_value_sum(kvr.log)"
        << "error creating sum_value object: parent is not kvr::analog_data object";
    QTest::newRow("create_instant_crest")
        << "kvr.create_instant_crest({src: 1})"
        << "error creating_instant_crest object: src is not kvr::analog_data object";
    QTest::newRow("add_delta_phase first bad")
        << "kvr.add_delta_phase(5, ch)"
        << "error creating delta_phase object: agr1 is not kvr::analog_data object";
    // The arguments are checked in order and the first bad one ends the call, so a second bad
    // argument is not mentioned.
    QTest::newRow("add_delta_phase both bad")
        << "kvr.add_delta_phase(null, 5)"
        << "error creating delta_phase object: agr1 is not kvr::analog_data object";
    QTest::newRow("add_delta_phase second bad")
        << "kvr.add_delta_phase(ch, undefined)"
        << "error creating delta_phase object: agr2 is not kvr::analog_data object";
    QTest::newRow("create_ausp") << "kvr.create_ausp({src: 5})"
                                 << "error creating ausp object: src is not kvr::analog_data object";
    QTest::newRow("create_orsp") << "kvr.create_orsp({})"
                                 << "error creating orsp object: src is not kvr::analog_data object";
    // The pfc factory reports under the name delta_phase, and it names src0 and src1 where
    // add_delta_phase names its arguments.
    QTest::newRow("create_pfc src0 bad")
        << "kvr.create_pfc({src0: 5, src1: ch})"
        << "error creating delta_phase object: src0 is not kvr::analog_data object";
    QTest::newRow("create_pfc no src1")
        << "kvr.create_pfc({src0: ch})"
        << "error creating delta_phase object: src1 is not kvr::analog_data object";
    // Here both sources are missing, and the message names them together in one line, unlike
    // add_delta_phase, which stops at the first.
    QTest::newRow("create_afc neither")
        << "kvr.create_afc({})"
        << "error creating afc object: src0 and src1 are not kvr::analog_data objects";
    QTest::newRow("create_corr src axis")
        << "kvr.create_corr({src0: ch, src1: kvr.plots})"
        << "error creating corr object: src1 is not kvr::analog_data object";
    QTest::newRow("add_delta_phase_spec first null")
        << "kvr.add_delta_phase_spec(null, 5)"
        << "error creating delta_phase object: agr1 is not kvr::analog_data object";
    QTest::newRow("add_delta_phase_spec second bad")
        << "kvr.add_delta_phase_spec(ch, 5)"
        << "error creating delta_phase object: agr2 is not kvr::analog_data object";
    QTest::newRow("add_ausp number") << "kvr.add_ausp(5)"
                                     << "error creating ausp object: parent is not kvr::analog_data object";
    QTest::newRow("add_spen null") << "kvr.add_spen(null)"
                                   << "error creating spen object: parent is not kvr::analog_data object";
    QTest::newRow("add_psd empty") << "kvr.add_psd({freq: 100})"
                                   << "error creating psd object: src is not kvr::analog_data object";
    QTest::newRow("add_ceps number") << "kvr.add_ceps({src: 5})"
                                     << "error creating cepstrum object: src is not kvr::analog_data object";
    QTest::newRow("create_moving_rms")
        << "kvr.create_moving_rms({time: 1})"
        << "error creating moving_rms object: src is not kvr::analog_data object";
    QTest::newRow("add_thresh_data")
        << "kvr.add_thresh_data({src: 'ch'})"
        << "error creating thresh_data object: src is not kvr::analog_data object";
    QTest::newRow("add_diff number") << "kvr.add_diff(5)"
                                     << "error creating filter object: parent is not kvr::analog_data object";
    // The filter factories take the channel as their argument, so a configuration that would suit
    // a create_ factory is refused.
    QTest::newRow("add_filter_iir configuration")
        << "kvr.add_filter_iir({src: ch})"
        << "error creating filter object: parent is not kvr::analog_data object";
}

void tst_engine_factories::factory_failures()
{
    QFETCH(QString, call);
    QFETCH(QString, line);

    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // One counter serves the three announcing signals. A failed factory must emit none of them, or
    // a listener would be handed an object that does not exist.
    int signals_seen = 0;
    connect(&e, &engine::base_index_created, this, [&signals_seen] { ++signals_seen; });
    connect(&e, &engine::spec_created, this, [&signals_seen] { ++signals_seen; });
    connect(&e, &engine::ceps_created, this, [&signals_seen] { ++signals_seen; });
    // Counts the QObject children, the hidden ones included, so that a half-made statistic left on
    // the channel would show even though the channel model does not list it.
    const int children = dev.channel(0)->children().size();
    // The script goes on after the failed call.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0]; var r = " + call + "; var after = 1;"));
    QVERIFY(test::js(e, "r").isNull());
    QCOMPARE(test::js(e, "after").toInt(), 1);
    QVERIFY(e.created_objects().isEmpty());
    QCOMPARE(dev.channel(0)->children().size(), children);
    QCOMPARE(signals_seen, 0);
    // The comparison takes in the whole list: exactly one error is logged, and no warning comes
    // with it.
    QCOMPARE(script_lines(), QStringList{"ERROR|" + line});
}

void tst_engine_factories::freed_and_orphaned_objects()
{
    // The device is held by pointer because it has to die before the engine in the middle of the
    // test.
    auto dev = std::make_unique<test::fed_device>(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev->channel(0));
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0];"
                       "var m = kvr.add_value_rms(ch); kvr.free(m);"
                       "var s = kvr.create_moving_rms({src: ch}); var f = kvr.create_ausp({src: ch});"
                       "var v = kvr.add_value_avg(ch);"));
    // kvr.free() deletes the object at once. The script variable still exists but no longer leads
    // to an object.
    QVERIFY(test::js(e, "m").toQObject() == nullptr);
    QPointer<QObject> statistic = test::js(e, "s").toQObject();
    QPointer<QObject> fft = test::js(e, "f").toQObject();
    QPointer<QObject> measure = test::js(e, "v").toQObject();
    // The list keeps the order of creation, and the freed measure has left it without a gap.
    QCOMPARE(e.created_objects(), (QList<QObject*>{statistic, fft, measure}));

    // A channel that dies takes its statistics along; they leave the list at
    // once. The FFT and the window measure let go of it and stay.
    const quint64 id = dev->channel(0)->ptr();
    // The moving statistic is a child of the channel and is deleted with it. The FFT and the
    // window measure have no parent and only lose their source.
    dev.reset();
    QVERIFY(!statistic);
    QVERIFY(fft && measure);
    QCOMPARE(e.created_objects(), (QList<QObject*>{fft, measure}));
    QCOMPARE(qobject_cast<kvr::math::fftw::sngl*>(fft.data())->source(), nullptr);
    QCOMPARE(qobject_cast<kvr::math::instant::value*>(measure.data())->source(), nullptr);

    // Its identity names nothing any more.
    test::js(e, QStringLiteral("var late = kvr.create_instant_rms({src: {ptr: %1}});").arg(id));
    QVERIFY(test::js(e, "late").isNull());

    // The next run deletes the two survivors, and the list must not still hold the statistic that
    // has already gone.
    QVERIFY(e.evaluate(QString()));
    QVERIFY(!fft && !measure);
    QVERIFY(e.created_objects().isEmpty());
}

void tst_engine_factories::objects_made_in_a_callback()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // made is assigned once, after the calls in the literal have run, and later blocks return at
    // the first line. The calls therefore happen exactly once, inside the block delivered by the
    // other thread.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0]; var made = null;"
                       "function device_recieved_data(id) {"
                       "  if (made) return;"
                       "  made = {value: kvr.add_value_rms(ch), fft: kvr.create_ausp({src: ch}),"
                       "          tools: kvr.create_spec_tools({}), moving: kvr.create_moving_rms({src: ch}),"
                       "          filter: kvr.add_diff(ch), phase: kvr.add_delta_phase_spec(ch, ch),"
                       "          recorder: kvr.create_recorder({src: [ch]}), spectrum: kvr.add_ausp(ch),"
                       "          cepstrum: kvr.add_ceps({src: ch})};"
                       "}"));
    // The block arrives in a thread of its own, as from a driver.
    std::unique_ptr<QThread> delivery(QThread::create([&dev] { dev.deliver(100, 1.0); }));
    // The main thread only waits here and processes no events. A factory that needed an answer
    // from the main thread would hang until the time limit and fail the check.
    delivery->start();
    QVERIFY(delivery->wait(30000));

    // Objects without a parent move to the engine's thread; children of the
    // channel, which lives elsewhere, and the engine's own child are refused.
    for (const char* name : {"value", "fft", "tools"}) {
        QObject* object = test::js(e, QStringLiteral("made.%1").arg(name)).toQObject();
        QVERIFY2(object, name);
        QCOMPARE(object->thread(), e.thread());
    }
    // A QObject cannot be given a parent that lives in another thread. These six would be children
    // of the channel or of the engine, both of which live in the main thread, so the factories
    // refuse them.
    for (const char* name : {"moving", "filter", "phase", "recorder", "spectrum", "cepstrum"})
        QVERIFY2(test::js(e, QStringLiteral("made.%1").arg(name)).isNull(), name);
    QCOMPARE(e.created_objects().size(), 3);
    QCOMPARE(ordinary_children(dev.channel(0)), 0);
    // The lines follow the order of the members in the script literal, since a refused call
    // returns null and the next one goes on.
    QCOMPARE(script_lines(), (QStringList{"ERROR|moving_rms can only be created in the thread of its source",
                                          "ERROR|filter can only be created in the thread of its source",
                                          "ERROR|delta_phase can only be created in the thread of its source",
                                          "ERROR|add_recorder error: recorders are created in the engine's "
                                          "thread only",
                                          "ERROR|ausp can only be created in the thread of its source",
                                          "ERROR|cepstrum can only be created in the thread of its source"}));
    // The measure made there goes on measuring.
    for (int i = 0; i < 3; ++i)
        dev.deliver(100, 3.0);
    // Three blocks of 100 samples are three full windows of 0.1 s, so the value has moved on from
    // the 1.0 delivered by the other thread.
    QCOMPARE(qobject_cast<kvr::math::instant::value*>(test::js(e, "made.value").toQObject())->get_value(),
             3.0);
}

// ---------------------------------------------------------------------------
// Spectra

void tst_engine_factories::spectra_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("class_name");

    // The configurations differ from row to row so that the factories are tried with several
    // settings. A member a factory did not know would be logged, and spectra() expects no script
    // lines.
    QTest::newRow("create_ausp") << "kvr.create_ausp({src: ch, frequency: 500, resolution: 1, view: 1})"
                                 << "kvr::math::fftw::ausp";
    QTest::newRow("create_spen") << "kvr.create_spen({src: ch, is_single: false})"
                                 << "kvr::math::fftw::spen";
    QTest::newRow("create_phase") << "kvr.create_phase({src: ch, range: kvr.phase.positive})"
                                  << "kvr::math::fftw::phase";
    QTest::newRow("create_orsp") << "kvr.create_orsp({src: ch, max_order: 10})"
                                 << "kvr::math::fftw::orsp";
    QTest::newRow("create_psd") << "kvr.create_psd({src: ch})"
                                << "kvr::math::fftw::psd";
    QTest::newRow("create_pfc") << "kvr.create_pfc({src0: ch, src1: ch1, frequency: 200})"
                                << "kvr::math::fftw::pfc";
    QTest::newRow("create_afc") << "kvr.create_afc({src0: ch, src1: ch1})"
                                << "kvr::math::fftw::afc";
    QTest::newRow("create_corr") << "kvr.create_corr({src0: ch, src1: ch1, time: 0.1})"
                                 << "kvr::math::fftw::corr";
    // The two sources may be given in different forms, here an identity for the first and the
    // channel object for the second.
    QTest::newRow("create_coh") << "kvr.create_coh({src0: {ptr: ch.ptr}, src1: ch1})"
                                << "kvr::math::fftw::coh";
    // This class is not one of the fftw transforms and takes no configuration, so the check of the
    // acquisition time in spectra() leaves it out.
    QTest::newRow("add_delta_phase_spec") << "kvr.add_delta_phase_spec(ch, ch1)"
                                          << "kvr::math::delta_phase_spec";
}

void tst_engine_factories::spectra()
{
    QFETCH(QString, call);
    QFETCH(QString, class_name);

    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    factory_engine e;
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    QVERIFY(
        e.evaluate("var ch = kvr.analog_inputs[0]; var ch1 = kvr.analog_inputs[1]; var m = " + call + ";"));
    QObject* object = test::js(e, "m").toQObject();
    QVERIFY(object);
    QCOMPARE(object->metaObject()->className(), class_name.toLatin1());
    // Like the window measures, these transforms have no parent: they stay when their channel goes
    // and are deleted by the engine.
    QVERIFY(!object->parent());
    QCOMPARE(e.created_objects(), QList<QObject*>{object});
    QVERIFY(script_lines().isEmpty());
    // The configuration reached the object: it needs signal before it has a
    // spectrum, and the engine's acquisition time counts it.
    if (e.is_type(object, "kvr::math::fftw::sngl") || e.is_type(object, "kvr::math::fftw::dbl"))
        QVERIFY(e.acq_time() > 0.0);
    // Three seconds of signal pass through the object while device and engine are alive. No value
    // is compared; the row passes when the work runs through.
    for (int i = 0; i < 30; ++i)
        dev.deliver(100, 1.0);
}

void tst_engine_factories::script_spectra()
{
    auto dev = std::make_unique<test::fed_device>(QStringLiteral("d"), 1000, 1);
    kvr::analog_data* source = dev->channel(0);
    // The colour is set before the script runs, because the spectra take it from the channel when
    // they are made.
    source->set_color(0x00ff00);
    factory_engine e;
    e.add_ad(source);
    QList<kvr::scr::spec*> spectra;
    QList<kvr::scr::ceps*> cepstra;
    connect(&e, &engine::spec_created, this, [&spectra](kvr::scr::spec* s) { spectra.append(s); });
    connect(&e, &engine::ceps_created, this, [&cepstra](kvr::scr::ceps* c) { cepstra.append(c); });
    // The callback makes the second harmonic set only once armed is true and late is still empty.
    // The test can thus choose the block and the thread in which it happens.
    QVERIFY(e.evaluate(
        "var ch = kvr.analog_inputs[0];"
        "var a = kvr.add_ausp(ch); var s = kvr.add_spen(ch);"
        "var p = kvr.add_psd({src: ch}); var c = kvr.add_ceps({src: ch});"
        "var set = a.add_harms_set(50, 3);"
        "var armed = false, late = null;"
        "function device_recieved_data(id) { if (armed && !late) late = s.add_harms_set(10, 2); }"));
    auto* a = qobject_cast<kvr::scr::spec*>(test::js(e, "a").toQObject());
    auto* s = qobject_cast<kvr::scr::spec*>(test::js(e, "s").toQObject());
    auto* p = qobject_cast<kvr::scr::spec*>(test::js(e, "p").toQObject());
    auto* c = qobject_cast<kvr::scr::ceps*>(test::js(e, "c").toQObject());
    QVERIFY(a && s && p && c);
    QCOMPARE(a->type(), kvr::math::spec::ausp);
    QCOMPARE(s->type(), kvr::math::spec::spen);
    QCOMPARE(p->type(), kvr::math::spec::psd);
    // These objects are children of their channel, unlike the transforms made by the create_
    // factories, and therefore die with it.
    for (QObject* o : std::initializer_list<QObject*>{a, s, p, c})
        QCOMPARE(o->parent(), source);
    // A spectrum takes its name and colour from its channel.
    QCOMPARE(a->name(), source->name());
    QCOMPARE(a->color(), 0x00ff00);
    // The signals arrive in the order of the script's calls, and the cepstrum has a signal of its
    // own.
    QCOMPARE(spectra, (QList<kvr::scr::spec*>{a, s, p}));
    QCOMPARE(cepstra, QList<kvr::scr::ceps*>{c});
    QCOMPARE(e.created_objects(), (QList<QObject*>{a, s, p, c}));
    // The harmonic set reached the script through the engine.
    QCOMPARE(test::js(e, "set").toQObject(), a->harms_set(0));
    // The saved state counts the three spectra under "specs"; the cepstrum is not among them.
    QJsonObject state;
    e.get_state(state);
    QCOMPARE(state.value("specs").toArray().size(), 3);

    // A block delivered in another thread: the spectrum hands the set it
    // makes there to the script at once.
    test::js(e, "armed = true");
    std::unique_ptr<QThread> delivery(QThread::create([&dev] { dev->deliver(100, 1.0); }));
    delivery->start();
    QVERIFY(delivery->wait(30000));
    // Read under the script lock, which orders the callback's work before it.
    QVERIFY(test::locked_js(e, "late").isQObject());
    // The script must hold the very object the spectrum keeps as its first set, not another one
    // with equal settings.
    QCOMPARE(test::locked_js(e, "late").toQObject(), s->harms_set(0));

    // Spectra and cepstrum die with their channel and leave the list at once;
    // the next run deletes nothing twice.
    dev.reset();
    QVERIFY(e.created_objects().isEmpty());
    QVERIFY(e.evaluate(QString()));
    QVERIFY(script_lines().isEmpty());
}

void tst_engine_factories::spectrum_settings()
{
    // A rate whose band holds the cepstrum's default frequency.
    test::fed_device dev(QStringLiteral("d"), 25600, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // Object p gives its frequency under the short name freq and misspells color. Objects q and r
    // try members of the wrong type: text for visible and text for color.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0];"
                       "var p = kvr.add_psd({src: ch, freq: 200, resolution: 2, colour: 5});"
                       "var q = kvr.add_psd({src: ch, visible: 'no', name: 'q', color: 0x0000ff, average: 4,"
                       "                     overlap: 50, units: kvr.spec.db, window: kvr.spec.hann});"
                       "var r = kvr.add_psd({src: ch, visible: false, color: 'red'});"
                       "var c = kvr.add_ceps({src: ch});"
                       "var d = kvr.add_ceps({src: ch, name: 'd', color: 7, visible: false, time: 0.5,"
                       "                      freq: 400, window: kvr.spec.hann, extra: 1});"));
    auto* p = qobject_cast<kvr::scr::spec*>(test::js(e, "p").toQObject());
    auto* q = qobject_cast<kvr::scr::spec*>(test::js(e, "q").toQObject());
    auto* r = qobject_cast<kvr::scr::spec*>(test::js(e, "r").toQObject());
    QCOMPARE(p->frequency(), 200.0);
    QCOMPARE(p->resolution(), 2.0);
    // A member that is not a boolean reads as visible.
    QVERIFY(q->is_visible());
    QCOMPARE(q->name(), QStringLiteral("q"));
    QCOMPARE(q->color(), 0x0000ff);
    QCOMPARE(q->average(), 4);
    // The constant kvr.spec.db seen by scripts and the unit with number 1 in C++ have to be the
    // same.
    QCOMPARE(q->unit(), kvr::units(1));
    QCOMPARE(q->window(), kvr::math::fft::hann);
    QVERIFY(!r->is_visible());
    // A colour that is not a number does not fail the call; the spectrum gets the colour 1.
    QCOMPARE(r->color(), 1);
    // Only the misspelt member of the psd is reported; the cepstrum ignores
    // what it does not know.
    QCOMPARE(script_lines(), QStringList{"WARNING|unknown paramerter colour for creating psd object."});

    auto* c = qobject_cast<kvr::scr::ceps*>(test::js(e, "c").toQObject());
    // Unlike the spectra made from a channel alone, the cepstrum does not take over name and
    // colour: without a configuration it stays unnamed, visible and of colour 1.
    QCOMPARE(c->name(), QString());
    QCOMPARE(c->color(), 1);
    QVERIFY(c->is_visible());
    // The transform snaps the time to a whole number of samples.
    QVERIFY(qAbs(c->time() - 1.0) < 0.01);
    // The default of 1000 Hz lies within half the sample rate, here 12800 Hz. A device at 1000 Hz,
    // as in the other tests, would end at 500 Hz.
    QCOMPARE(c->frequency(), 1000.0);
    QCOMPARE(c->window(), kvr::math::fft::rectangular);
    auto* d = qobject_cast<kvr::scr::ceps*>(test::js(e, "d").toQObject());
    QCOMPARE(d->name(), QStringLiteral("d"));
    QCOMPARE(d->color(), 7);
    QVERIFY(!d->is_visible());
    QVERIFY(qAbs(d->time() - 0.5) < 0.01);
    QCOMPARE(d->frequency(), 400.0);
    QCOMPARE(d->window(), kvr::math::fft::hann);
}

// ---------------------------------------------------------------------------
// Moving statistics and derived channels

void tst_engine_factories::moving_statistics_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("class_name");
    // The hidden column separates the two families: create_moving_ makes a child the channel model
    // does not list, while the add_ factories make an ordinary one of the same class.
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<double>("time");

    QTest::newRow("create_moving_rms") << "kvr.create_moving_rms({src: ch, time: 0.5})"
                                       << "kvr::math::moving::rms" << true << 0.5;
    QTest::newRow("add_rms_data") << "kvr.add_rms_data({src: ch, time: 0.5})"
                                  << "kvr::math::moving::rms" << false << 0.5;
    // A negative time is taken by its magnitude: -2 becomes a window of 2 s.
    QTest::newRow("create_moving_avg negative time") << "kvr.create_moving_avg({src: ch, time: -2})"
                                                     << "kvr::math::moving::avg" << true << 2.0;
    QTest::newRow("create_moving_median") << "kvr.create_moving_median({src: ch})"
                                          << "kvr::math::moving::median" << true << 1.0;
    QTest::newRow("create_moving_offset") << "kvr.create_moving_offset({src: ch, time: 0.25})"
                                          << "kvr::math::moving::offset" << true << 0.25;
    QTest::newRow("create_moving_freq") << "kvr.create_moving_freq({src: ch, time: 0.2})"
                                        << "kvr::math::moving::freq" << true << 0.2;
    // A time that is not a number counts as missing and gives the default window of 1 s.
    QTest::newRow("create_moving_max") << "kvr.create_moving_max({src: ch, time: 'x'})"
                                       << "kvr::math::moving::max" << true << 1.0;
    QTest::newRow("create_moving_min") << "kvr.create_moving_min({src: ch})"
                                       << "kvr::math::moving::min" << true << 1.0;
    QTest::newRow("create_moving_peak_to_peak") << "kvr.create_moving_peak_to_peak({src: ch, time: 0.1})"
                                                << "kvr::math::moving::peak_to_peak" << true << 0.1;
    QTest::newRow("create_moving_thresh") << "kvr.create_moving_thresh({src: ch, level: 2, time: 0.1})"
                                          << "kvr::math::moving::thresh" << true << 0.1;
    QTest::newRow("create_moving_crest") << "kvr.create_moving_crest({src: ch, time: 0.3})"
                                         << "kvr::math::moving::crest" << true << 0.3;
    // The window of a correlation follows from its reference, not from a time setting: three
    // values at 1000 Hz are 0.003 s.
    QTest::newRow("create_moving_corr") << "kvr.create_moving_corr({src: ch, reference: [1, 2, 3]})"
                                        << "kvr::math::moving::corr" << true << 0.003;
    QTest::newRow("add_max_data") << "kvr.add_max_data({src: ch, time: 0.5})"
                                  << "kvr::math::moving::max" << false << 0.5;
    QTest::newRow("add_thresh_data") << "kvr.add_thresh_data({src: ch, level: 2, time: 0.1})"
                                     << "kvr::math::moving::thresh" << false << 0.1;
}

void tst_engine_factories::moving_statistics()
{
    QFETCH(QString, call);
    QFETCH(QString, class_name);
    QFETCH(bool, hidden);
    QFETCH(double, time);

    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    kvr::analog_data* source = dev.channel(0);
    factory_engine e;
    e.add_ad(source);
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0]; var m = " + call + ";"));
    auto* statistic = qobject_cast<kvr::math::moving::data*>(test::js(e, "m").toQObject());
    QVERIFY(statistic);
    QCOMPARE(statistic->metaObject()->className(), class_name.toLatin1());
    QCOMPARE(statistic->parent(), source);
    // index_of() gives a negative number for a child the model does not list, so this line and the
    // next check the same property from two sides.
    QCOMPARE(source->index_of(statistic) < 0, hidden);
    QCOMPARE(ordinary_children(source), hidden ? 0 : 1);
    QVERIFY(qAbs(statistic->time() - time) < 1e-12);
    QCOMPARE(e.created_objects(), QList<QObject*>{statistic});
    QVERIFY(script_lines().isEmpty());

    // It is a channel of its own: fed with every block of its source.
    dev.deliver(50, 1.0);
    // One value comes out for each value that goes in, from the first block on: 50 samples give 50
    // values although most of the windows tried here are longer than 0.05 s.
    QCOMPARE(statistic->size(), size_t(50));
}

void tst_engine_factories::moving_settings()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // The script mixes valid, mistyped and unknown members. Wrong types are replaced silently,
    // unknown names are logged, and neither keeps an object from being made.
    QVERIFY(e.evaluate(
        "var ch = kvr.analog_inputs[0];"
        "var r = kvr.create_moving_rms({src: ch, name: 'level', color: 0x123456, colour: 5});"
        "var f = kvr.create_moving_freq({src: ch, dc: 'high'});"
        "var g = kvr.create_moving_freq({src: ch, dc: 0.5});"
        "var t = kvr.create_moving_thresh({src: ch, level: 2, time: 0.1});"
        "var c = kvr.create_moving_corr({src: ch, time: 1, method: kvr.corr.factor, reference: [1, 'x', 3]});"
        "var d = kvr.create_moving_corr({src: ch});"));
    auto* r = qobject_cast<kvr::math::moving::data*>(test::js(e, "r").toQObject());
    QCOMPARE(r->name(), QStringLiteral("level"));
    QCOMPARE(r->color(), 0x123456);
    // A dc limit given as text becomes infinity, while a number such as the 0.5 below is taken as
    // it is.
    QCOMPARE(qobject_cast<kvr::math::moving::freq*>(test::js(e, "f").toQObject())->dc(),
             std::numeric_limits<double>::infinity());
    QCOMPARE(qobject_cast<kvr::math::moving::freq*>(test::js(e, "g").toQObject())->dc(), 0.5);
    QCOMPARE(qobject_cast<kvr::math::moving::thresh*>(test::js(e, "t").toQObject())->level(), 2.0);

    auto* c = qobject_cast<kvr::math::moving::corr*>(test::js(e, "c").toQObject());
    QVERIFY(c);
    QCOMPARE(c->method(), kvr::math::moving::corr::factor);
    std::vector<double> reference;
    c->get_array_y(std::back_inserter(reference));
    // The reference keeps its length: the text element becomes 0 and is not left out, so the other
    // values stay in their places.
    QCOMPARE(reference, (std::vector<double>{1.0, 0.0, 3.0}));
    QCOMPARE(qobject_cast<kvr::math::moving::corr*>(test::js(e, "d").toQObject())->method(),
             kvr::math::moving::corr::fft);

    // One warning per member the statistic does not take; the objects are made.
    QCOMPARE(script_lines(),
             (QStringList{"WARNING|unknown paramerter colour for creating moving_rms object.",
                          "WARNING|unknown paramerter time for creating moving_corr object."}));
    QCOMPARE(e.created_objects().size(), 6);
}

void tst_engine_factories::derived_channels()
{
    auto dev = std::make_unique<test::fed_device>(QStringLiteral("d"), 1000, 1);
    kvr::analog_data* source = dev->channel(0);
    factory_engine e;
    e.add_ad(source);
    // d is built on f rather than on the channel, which gives a chain of two derived channels. The
    // settings are assigned afterwards, through properties of the finished objects.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0];"
                       "var f = kvr.add_filter_iir(ch); var i = kvr.add_intg(ch); var d = kvr.add_diff(f);"
                       "f.kind = kvr.filter_iir.butterworth; f.order = 2; d.taps = 2;"));
    QObject* f = test::js(e, "f").toQObject();
    QObject* i = test::js(e, "i").toQObject();
    QObject* d = test::js(e, "d").toQObject();
    QCOMPARE(f->metaObject()->className(), "kvr::math::filter_iir");
    QCOMPARE(i->metaObject()->className(), "kvr::math::intg");
    QCOMPARE(d->metaObject()->className(), "kvr::math::diff");
    // Hidden children of the channel: not among the ordinary ones.
    QCOMPARE(f->parent(), source);
    QCOMPARE(i->parent(), source);
    QCOMPARE(ordinary_children(source), 0);
    // A derived channel is a source like any other.
    QCOMPARE(d->parent(), f);
    QCOMPARE(d->property("taps").toInt(), 2);
    // The list is flat and follows the order of creation, no matter which of the objects is the
    // parent of another.
    QCOMPARE(e.created_objects(), (QList<QObject*>{f, i, d}));

    // The block passes through the filter and then through the derivative, and each stage gives
    // one value per sample, so 20 values reach the end of the chain.
    dev->deliver(20, 1.0);
    QCOMPARE(qobject_cast<kvr::analog_data*>(d)->size(), size_t(20));

    // The whole tree goes with the device; the list follows and the next run
    // deletes nothing twice.
    dev.reset();
    // Deleting the channel deletes f and i, and f takes d along. The three must leave the list
    // through their own destruction.
    QVERIFY(e.created_objects().isEmpty());
    QVERIFY(e.evaluate(QString()));
}

// ---------------------------------------------------------------------------
// Groups, recorder, spectrum tools

void tst_engine_factories::instant_group()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    test::fed_device other(QStringLiteral("o"), 1000, 1);
    factory_engine e;
    // A second engine supplies a capture that is genuine but not one of the first engine's
    // objects. It must be refused just like a number.
    engine stranger;
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    stranger.add_ad(other.channel(0));
    QVERIFY(stranger.evaluate("var m = kvr.create_instant_sum({src: kvr.analog_inputs[0], start: false});"));
    // A script value belongs to the script engine that made it and cannot be used in another. The
    // object is therefore taken out here and wrapped anew for the first engine below.
    QJSValue foreign = test::js(stranger, "m");

    // The group functions throw instead of returning null. attempt() turns the exception into its
    // message, so that a refusal can be compared as text. c differs from a in its window, 0.2 s
    // against 0.1 s.
    QVERIFY(e.evaluate("var ch = kvr.analog_inputs[0]; var ch1 = kvr.analog_inputs[1];"
                       "function attempt(f) { try { return f(); } catch (e) { return e.message; } }"
                       "var a = kvr.create_instant_sum({src: ch, start: false, time: 0.1});"
                       "var b = kvr.create_instant_sum({src: ch, start: false, time: 0.1});"
                       "var c = kvr.create_instant_sum({src: ch1, start: false, time: 0.2});"
                       "var freed = kvr.create_instant_sum({src: ch, start: false}); kvr.free(freed);"));
    e.qml_engine()->globalObject().setProperty("foreign", e.qml_engine()->newQObject(foreign.toQObject()));

    const QString long_text = QStringLiteral("start_instant_group: stopped captures with equal windows, "
                                             "rates and averaging on one ADC and a finite "
                                             "nonnegative delay are required");
    // An argument that is no array, an element that is no capture of this engine and a group that
    // does not fit together each have their own message. An empty group and a negative delay count
    // as the last kind.
    const struct
    {
        const char* call;
        QString message;
    } refused[] = {
        {"kvr.start_instant_group(5)", QStringLiteral("start_instant_group: expected an array")},
        {"kvr.start_instant_group([a, 5])", QStringLiteral("start_instant_group: invalid capture object")},
        {"kvr.start_instant_group([a, freed])",
         QStringLiteral("start_instant_group: invalid capture object")},
        {"kvr.start_instant_group([a, foreign])",
         QStringLiteral("start_instant_group: invalid capture object")},
        {"kvr.start_instant_group([])", long_text},
        {"kvr.start_instant_group([a, c])", long_text},
        {"kvr.start_instant_group([a, b], -1)", long_text},
    };
    for (const auto& row : refused)
        QCOMPARE(test::js(e, QStringLiteral("attempt(function () { return %1; })").arg(row.call)).toString(),
                 row.message);
    auto* a = qobject_cast<kvr::math::instant::value*>(test::js(e, "a").toQObject());
    auto* b = qobject_cast<kvr::math::instant::value*>(test::js(e, "b").toQObject());
    // A refused call must have no partial effect: a stands in most of the refused groups and b in
    // one, and neither may be running afterwards.
    QVERIFY(!a->is_running() && !b->is_running());

    // Started together after the channel already carried signal, the two
    // windows take the same samples of the ramp.
    dev.deliver_ramp(37);
    QVERIFY(test::js(e, "kvr.start_instant_group([a, b])").toBool());
    QVERIFY(a->is_running() && b->is_running());
    // 130 samples hold one full window of 100 and not yet a second, so both values come from the
    // first window after the common start.
    dev.deliver_ramp(130);
    QCOMPARE(a->window_size(), 100);
    QVERIFY(a->get_value() > 0.0);
    // The ramp rises with each sample, so a window that began one sample later would have a larger
    // sum. Equal sums mean equal samples.
    QCOMPARE(b->get_value(), a->get_value());
    QVERIFY(script_lines().isEmpty());
}

void tst_engine_factories::history_capture_group()
{
    test::fed_device dev(QStringLiteral("d"), 1000, 2);
    test::fed_device other(QStringLiteral("o"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    e.add_ad(dev.channel(1));
    e.add_ad(other.channel(0));
    QVERIFY(e.evaluate("var a = kvr.analog_inputs[0], b = kvr.analog_inputs[1], o = kvr.analog_inputs[2];"
                       "function attempt(f) { try { return f(); } catch (e) { return e.message; } }"));
    const QString long_text = QStringLiteral(
        "start_history_capture_group: equal rates on one ADC and a positive finite duration are required");
    // The refusals follow those of the window measures: not an array, an element that is no
    // channel, and a group that does not fit, such as a and o on two devices or a duration of zero
    // or infinity.
    const struct
    {
        const char* call;
        QString message;
    } refused[] = {
        {"kvr.start_history_capture_group(a, 1)",
         QStringLiteral("start_history_capture_group: expected an array")},
        {"kvr.start_history_capture_group([a, kvr.log], 1)",
         QStringLiteral("start_history_capture_group: invalid analog source")},
        {"kvr.start_history_capture_group([a, o], 1)", long_text},
        {"kvr.start_history_capture_group([a, b], 0)", long_text},
        {"kvr.start_history_capture_group([a, b], Infinity)", long_text},
        {"kvr.start_history_capture_group([], 1)", long_text},
    };
    for (const auto& row : refused)
        QCOMPARE(test::js(e, QStringLiteral("attempt(function () { return %1; })").arg(row.call)).toString(),
                 row.message);
    // None of the refused calls may have started a capture on the channel they share.
    QVERIFY(!dev.channel(0)->history_capture_ready());

    // 0.05 s at 1000 Hz are 50 samples. The 80 delivered next are more than enough, and the
    // capture has to end by itself at 50.
    QVERIFY(test::js(e, "kvr.start_history_capture_group([a, b], 0.05)").toBool());
    dev.deliver_ramp(80);
    QVERIFY(dev.channel(0)->history_capture_ready());
    std::vector<double> h0;
    std::vector<double> h1;
    double rate = 0;
    dev.channel(0)->copy_history(h0, rate);
    dev.channel(1)->copy_history(h1, rate);
    QCOMPARE(h0.size(), size_t(50));
    QCOMPARE(h1.size(), size_t(50));
    QCOMPARE(h0.front(), 0.0);
    // The ramp of each further channel is shifted by 0.25. The values 0.0 and 0.25 are thus the
    // first samples of the two channels, taken at the same moment right after the start.
    QCOMPARE(h1.front(), 0.25);
    QVERIFY(script_lines().isEmpty());
}

namespace {

// Channel count and the first frame of a finished WAV file of ours.
bool read_wav(const QString& path, int& channels, std::vector<float>& first_frame)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // The reads below start at fixed positions, with the samples from byte 124 on, so a file
    // shorter than that is refused before anything is read from it.
    if (data.size() < 124)
        return false;
    channels = qFromLittleEndian<quint16>(data.constData() + 92 + 10);
    first_frame.clear();
    // A sample is read only when its four bytes lie within the file. With two channels and 128
    // bytes, the frame gets one value and the comparison in the test fails instead of reading past
    // the end.
    for (int c = 0; c < channels && 124 + 4 * (c + 1) <= data.size(); ++c)
        first_frame.push_back(qFromLittleEndian<float>(data.constData() + 124 + 4 * c));
    return true;
}

} // namespace

void tst_engine_factories::recorder_channels()
{
    QTemporaryDir folder;
    test::fed_device dev(QStringLiteral("d"), 1000, 3);
    kvr::scr::plot::axis axis(QJsonObject{});
    factory_engine e;
    // The script names its folder as 'rec', which is taken relative to this folder. Without it the
    // start would be refused, as recorder_folders() shows.
    e.set_base_folder(folder.path());
    for (int c = 0; c < 3; ++c)
        e.add_ad(dev.channel(c));
    // The empty script begins the run, and the axis is added to its globals afterwards. The
    // channels are already known to the engine by then.
    QVERIFY(e.evaluate(QString()));
    QJSEngine::setObjectOwnership(&axis, QJSEngine::CppOwnership);
    e.qml_engine()->globalObject().setProperty(QStringLiteral("axis"), e.qml_engine()->newQObject(&axis));
    // The axis between the two channels is skipped with a warning that gives its index, 1, and the
    // recorder is still made from the others. A configuration without sources also gives a
    // recorder.
    QVERIFY(test::js(e, "var i = kvr.analog_inputs;"
                        "var r = kvr.create_recorder({src: [i[2], axis, i[0]], prehistory: 'x'});"
                        "var s = kvr.create_recorder({});"
                        "r.start({dir: 'rec', file_name: 'a', time: 0.2});")
                .toBool());
    QObject* r = test::js(e, "r").toQObject();
    QObject* s = test::js(e, "s").toQObject();
    QVERIFY(e.is_type(r, "kvr::hw::recorder_wav"));
    // Recorders are children of the engine itself, which is why objects_made_in_a_callback()
    // cannot make one in another thread.
    QCOMPARE(r->parent(), &e);
    QCOMPARE(e.created_objects(), (QList<QObject*>{r, s}));
    QCOMPARE(script_lines(),
             QStringList{"WARNING|add_recorder warning: src[1] is not kvr::analog_data object"});
    QVERIFY(m_log->wait_for("WARNING|recorder|nothing record"));

    // 400 samples are delivered for a recording of 0.2 s, which needs 200.
    for (int k = 0; k < 4; ++k)
        dev.deliver_ramp(100);
    auto* recorder = static_cast<kvr::hw::recorder*>(r);
    // The file is read back only after this call, as read_wav() expects a finished file.
    recorder->finish_writing(true);
    const QString path = folder.filePath("rec/a.wav");
    int channels = 0;
    std::vector<float> frame;
    QVERIFY2(read_wav(path, channels, frame), qPrintable(path));
    QCOMPARE(channels, 2);
    // The channels stand in the file in the order of src, not in that of the device: the third
    // channel begins with 0.5 and the first with 0.0.
    QCOMPARE(frame, (std::vector<float>{0.5f, 0.0f}));

    QPointer<QObject> gone = r;
    QVERIFY(e.evaluate(QString()));
    QVERIFY(!gone);
}

void tst_engine_factories::recorder_folders()
{
    QTemporaryDir base;
    QTemporaryDir elsewhere;
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    factory_engine e;
    e.add_ad(dev.channel(0));
    // Both recorders are made without a base folder. It is only needed once a start names a
    // relative folder.
    QVERIFY(e.evaluate(
        "var r = kvr.create_recorder({src: [kvr.analog_inputs[0]]});"
        "var endless = kvr.create_recorder({src: [kvr.analog_inputs[0]], prehistory: Infinity});"));
    // A prehistory that cannot be held leaves the recorder without one
    // instead of ending the program.
    QVERIFY(test::js(e, "endless").toQObject());
    QVERIFY(script_lines().isEmpty());
    // The refused prehistory is reported once, under the recorder's own tag, which is why the
    // script lines stay empty.
    QCOMPARE(m_log->tagged(QStringLiteral("recorder")).size(), 1);
    m_log->clear();

    // Without a base folder a relative folder is refused, never taken from the
    // working directory; an absolute one is the script's to choose.
    QCOMPARE(e.base_folder(), QString());
    // start() takes either separate arguments or one object. Both forms go through the same check
    // of the folder, and leaving dir out, as in the next line, counts as the relative folder "".
    QVERIFY(!test::js(e, "r.start(1, '', 'rel', 'a')").toBool());
    QVERIFY(!test::js(e, "r.start({file_name: 'a'})").toBool());
    QCOMPARE(script_lines(),
             (QStringList{"ERROR|recorder: the relative folder \"rel\" needs a base folder, and none is set",
                          "ERROR|recorder: the relative folder \"\" needs a base folder, and none is set"}));
    // The refused start must not have created the folder on the way either.
    QVERIFY(!QDir(QDir::currentPath()).exists("rel"));

    // The folder goes in as a value: its path may hold quotes.
    e.qml_engine()->globalObject().setProperty(QStringLiteral("elsewhere"), elsewhere.path());
    QVERIFY(test::js(e, "r.start(1, '', elsewhere, 'abs')").toBool());
    dev.deliver(100);
    auto* recorder = static_cast<kvr::hw::recorder*>(test::js(e, "r").toQObject());
    // The absolute folder is used as it stands, although no base folder is set, and the recorder
    // adds the ending .wav to the name.
    QCOMPARE(recorder->path(), QDir(elsewhere.path()).filePath("abs.wav"));
    recorder->finish_writing(true);

    e.set_base_folder(base.path() + "/project/");
    // The slash at the end is dropped when the folder is stored, so joined paths do not get a
    // double one.
    QCOMPARE(e.base_folder(), base.path() + "/project");
    QCOMPARE(e.io()->base_folder(), e.base_folder());
    // The joined path is also normalised: "a/../b" becomes "b" below the base folder.
    QCOMPARE(e.resolve_folder("a/../b"), base.path() + "/project/b");
    // The recorder that has just finished is used again and follows the base folder set in the
    // meantime. The folders project and signals do not exist before this start; the recording
    // creates them.
    QVERIFY(test::js(e, "r.start({dir: 'signals', file_name: 'rel'})").toBool());
    dev.deliver(100);
    QCOMPARE(recorder->path(), base.path() + "/project/signals/rel.wav");
    recorder->finish_writing(true);
    QVERIFY(QFile::exists(base.path() + "/project/signals/rel.wav"));
}

void tst_engine_factories::spec_tools()
{
    factory_engine e;
    // The unknown member given to u does not keep the object from being made. The set h is made
    // from t.harms, not by a factory of kvr.
    QVERIFY(e.evaluate("var t = kvr.create_spec_tools({df: 0.5, data: [0, 1, 8, 1, 0]});"
                       "var u = kvr.create_spec_tools({nonsense: true});"
                       "var h = t.harms.add({frequency: 1, count: 2});"));
    QObject* t = test::js(e, "t").toQObject();
    QVERIFY(t);
    QCOMPARE(t->metaObject()->className(), "kvr::scr::plot::spec::tools");
    QVERIFY(!t->parent());
    QVERIFY(test::js(e, "u").toQObject());
    // The list holds the two tools only; the harmonic set is not entered in it.
    QCOMPARE(e.created_objects().size(), 2);
    // The harmonic set it made reached the script through the engine.
    QObject* h = test::js(e, "h").toQObject();
    QVERIFY(h);
    QCOMPARE(h->metaObject()->className(), "kvr::scr::plot::spec::harm_row");
    QPointer<QObject> gone = t;
    QVERIFY(e.evaluate(QString()));
    QVERIFY(!gone);
}

void tst_engine_factories::diagnostic_script_over_a_recording()
{
    // The shape of the scripts the diagnostics builder writes: spectra from a
    // configuration naming the channel as src, window measures whose settings
    // the script then sets, derived channels set up the same way.
    QTemporaryDir folder;
    const QString path = test::write_recording(folder.path(), "run", 2000, 2, 20000);
    QVERIFY(!path.isEmpty());
    kvr::scr::engine_diagnostic e;
    // The recording comes first: it provides the channels the script then finds in
    // kvr.analog_inputs.
    QVERIFY(e.set_file(path));
    // kvr.results is replaced at each interval, so what the test reads afterwards comes from the
    // third one, when the start of the filter has died away.
    QVERIFY(e.evaluate(R"(
        var a = kvr.analog_inputs[0], b = kvr.analog_inputs[1];
        var spectrum = kvr.create_ausp({src: a, frequency: 200, resolution: 1, average: 1, overlap: 0,
                                        window: 2, view: 0, is_single: false});
        var phase = kvr.create_pfc({src0: a, src1: b, frequency: 200, resolution: 1, average: 1,
                                    overlap: 0, window: 2, view: 0, range: 0, is_single: false});
        var level = kvr.add_value_rms(a); level.time = 0.5; level.avg_cnt = 1;
        var filter = kvr.add_filter_iir(b);
        filter.kind = kvr.filter_iir.butterworth; filter.type = kvr.filter_iir.lowpass;
        filter.order = 2; filter.frequency = 100;
        var slope = kvr.add_diff(filter);
        var filtered = kvr.add_value_peak_to_peak(slope); filtered.time = 0.5;
        var intervals = 0;
        function diagnose() {
            intervals++;
            kvr.results = {intervals: intervals, level: level.value, slope: filtered.value,
                           lines: spectrum.data.length};
            if (intervals == 3) kvr.diagnostic.stop();
        }
    )"));
    QSignalSpy stopped(&e, &kvr::scr::engine_diagnostic::diagnostic_stopped);
    // The recording is played while the event loop runs. The macro keeps it running until the
    // script's stop arrives, or gives up after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 60000);
    e.stop();

    // The results stay readable after the engine has been stopped.
    const QJsonObject results = e.get_results();
    QCOMPARE(results.value("intervals").toInt(), 3);
    // A ramp of one step per sample: its RMS is large; through the low-pass
    // its derivative is the constant sample rate, with no peak to peak.
    QVERIFY(results.value("level").toDouble() > 100.0);
    QVERIFY(qAbs(results.value("slope").toDouble()) < 1e-3);
    QVERIFY(results.value("lines").toInt() > 0);
    QJsonObject state;
    e.get_state(state);
    // The two entries are the window measures level and filtered. The spectrum, the phase and the
    // derived channels are not counted here.
    QCOMPARE(state.value("base_indices").toArray().size(), 2);
}

// ---------------------------------------------------------------------------
// Array statistics

void tst_engine_factories::faltung_data()
{
    // The result is JSON text, so that one comparison covers the length of the array and its
    // values.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");

    // The full convolution has one value fewer than both inputs together: 1*1 = 1, then 1*1 + 2*1
    // = 3, then 2*1 = 2.
    QTest::newRow("two arrays") << "kvr.get_faltung([1, 2], [1, 1])"
                                << "[1,3,2]";
    // Both inputs are cut to the length of the shorter one before they are convolved, so only 1*1
    // remains of three values against one.
    QTest::newRow("cut to the shorter") << "kvr.get_faltung([1, 2, 3], [1])"
                                        << "[1]";
    QTest::newRow("empty") << "kvr.get_faltung([], [1, 2])"
                           << "[]";
    // Each array is followed by its start and its count. The first gives [1, 2]; the second asks
    // for five values from index 1, gets the two that exist, [1, 1], and the result is that of the
    // first row.
    QTest::newRow("ranges") << "kvr.get_faltung([9, 1, 2, 9], 1, 2, [7, 1, 1], 1, 5)"
                            << "[1,3,2]";
    QTest::newRow("start beyond the end") << "kvr.get_faltung([1, 2], 5, 1, [1, 1], 0, 2)"
                                          << "[]";
    QTest::newRow("count 0") << "kvr.get_faltung([1, 2], 0, 0, [1, 1], 0, 2)"
                             << "[]";
    QTest::newRow("negative count") << "kvr.get_faltung([1, 2], 0, -3, [1, 1], 0, 2)"
                                    << "[]";
    // Places before the array read as 0. Start -1 and count 3 give [0, 1, 2], and with [1, 1, 1]
    // this makes 0, 1, 3, 3, 2.
    QTest::newRow("start before the array") << "kvr.get_faltung([1, 2, 3], -1, 3, [1, 1, 1], 0, 3)"
                                            << "[0,1,3,3,2]";
    // A range never holds more values than its array: no 2^31-value buffers.
    QTest::newRow("huge range before the array")
        << "kvr.get_faltung([1, 2], -2147483648, 2147483647, [1, 1], -2147483648, 2147483647)"
        << "[0,0,0]";
    // Start and count add up to 2147483648, one more than a 32-bit int holds. The range still ends
    // at the array: [2] remains, the other side is cut to [3], and 2*3 = 6.
    QTest::newRow("sum beyond 32 bits") << "kvr.get_faltung([1, 2], 1, 2147483647, [3, 4], 0, 2147483647)"
                                        << "[6]";
    // Text is not converted, even when it holds digits: '2' counts as 0, so the input is [0, 1].
    QTest::newRow("string element") << "kvr.get_faltung(['2', 1], [1, 1])"
                                    << "[0,1,1]";
}

void tst_engine_factories::faltung()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    factory_engine e;
    // The array functions need no channel, so an empty script is enough to have an engine with its
    // kvr object.
    QVERIFY(e.evaluate(QString()));
    QCOMPARE(test::js(e, "JSON.stringify(" + call + ")").toString(), result);
}

void tst_engine_factories::scalar_statistics_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("result");

    // NaN is an expected result in some rows; scalar_statistics() tests for it separately.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("correl 1") << "kvr.get_correl_factor([1, 2, 3], [2, 4, 6])" << 1.0;
    QTest::newRow("correl -1") << "kvr.get_correl_factor([1, 2, 3], [3, 2, 1])" << -1.0;
    // A constant input has no variance to divide by, so the factor is NaN and not 0.
    QTest::newRow("correl constant") << "kvr.get_correl_factor([1, 1, 1], [1, 2, 3])" << nan;
    // The longer array is cut to the length of the shorter, from either side. If -50 were counted,
    // the factor would not be 1.
    QTest::newRow("correl y shorter") << "kvr.get_correl_factor([1, 2, 3, -50], [2, 4, 6])" << 1.0;
    QTest::newRow("correl x shorter") << "kvr.get_correl_factor([1, 2, 3], [2, 4, 6, -50])" << 1.0;
    // One start and one count serve both arrays here: [1, 2, 3] against [3, 2, 1] gives -1. The
    // next row gives each array a range of its own.
    QTest::newRow("correl common range")
        << "kvr.get_correl_factor([9, 1, 2, 3], [-9, 3, 2, 1], 1, 3)" << -1.0;
    QTest::newRow("correl two ranges") << "kvr.get_correl_factor([9, 1, 2, 3], 1, 3, [2, 4, 6], 0, 3)" << 1.0;
    // With no pair of values at all the answer is 0, unlike the constant input above.
    QTest::newRow("correl nothing") << "kvr.get_correl_factor([], [1, 2])" << 0.0;
    QTest::newRow("correl string") << "kvr.get_correl_factor(['a', 1, 0], [0, 1, 0])" << 1.0;
    // The sample formula divides by n - 3, so three values cannot be put through it, and the
    // function answers 0.
    QTest::newRow("kurt three") << "kvr.get_kurt_value([1, 5, 3])" << 0.0;
    // The excess kurtosis corrected for small samples: the fourth powers of the deviations sum to
    // 10.25, the squared variance is 25/9, and 20/6 * 3.69 - 27/2 = 12.3 - 13.5 = -1.2.
    QTest::newRow("kurt four") << "kvr.get_kurt_value([1, 2, 3, 4])" << -1.2;
    QTest::newRow("kurt constant") << "kvr.get_kurt_value([2, 2, 2, 2])" << nan;
    // The text '1' counts as 0, so this is the kurtosis of 0, 2, 3, 4. Read as 1, it would give
    // the -1.2 of the row above.
    QTest::newRow("kurt string") << "kvr.get_kurt_value(['1', 2, 3, 4])" << 0.342857142857142;
    // The variance divides by n - 1: the squared deviations of 1, 2, 3, 4 sum to 5, and 5 / 3 is
    // expected.
    QTest::newRow("var four") << "kvr.get_var_value([1, 2, 3, 4])" << 5.0 / 3.0;
    QTest::newRow("var empty") << "kvr.get_var_value([])" << 0.0;
    // One value leaves 0 / 0 under the division by n - 1, hence NaN, while an empty array is
    // answered with 0.
    QTest::newRow("var single") << "kvr.get_var_value([7])" << nan;
    // 'x' counts as 0 and keeps its place: 0 and 2 have the mean 1, and (1 + 1) / 1 = 2.
    QTest::newRow("var string") << "kvr.get_var_value(['x', 2])" << 2.0;
}

void tst_engine_factories::scalar_statistics()
{
    QFETCH(QString, call);
    QFETCH(double, result);
    factory_engine e;
    QVERIFY(e.evaluate(QString()));
    const double value = test::js(e, call).toNumber();
    // NaN is unequal to everything, itself included, so the tolerance check below could never
    // accept it and such rows need a branch of their own.
    if (std::isnan(result))
        QVERIFY2(std::isnan(value), qPrintable(QString::number(value)));
    else
        QVERIFY2(qAbs(value - result) < 1e-12, qPrintable(QString::number(value, 'g', 17)));
}

QTEST_GUILESS_MAIN(tst_engine_factories)
#include "tst_engine_factories.moc"
