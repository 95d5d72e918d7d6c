// Recordings played by the engine itself: channel selection, the ".conf"
// sidecar, the playback thread's callbacks, and whole diagnostic runs over WAV
// files written by the system's own writer.
#include "script_test_support.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/player.h>
#include <kvr_script/engine_diagnostic.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using kvr::scr::engine;
using kvr::scr::engine_diagnostic;

namespace {

kvr::hw::adc* test_driver(QObject& e)
{
    for (kvr::hw::adc* d : e.findChildren<kvr::hw::adc*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (d->type() == QStringLiteral("script_test"))
            return d;
    }
    return nullptr;
}

class open_diagnostic : public engine_diagnostic
{
    Q_OBJECT
public:
    using engine_diagnostic::engine_diagnostic;
    QPointer<QObject> kept;

public slots:
    // Hands an object of the script to the test.
    void keep(QJSValue object) { kept = object.toQObject(); }

public:
    using engine_diagnostic::script_lock;
    kvr::hw::player* played() const { return player; }
    kvr::scr::diagnostic* clock() const { return diagnostic; }
};

QStringList input_names(const engine& e)
{
    QStringList names;
    for (int i = 0; i < e.count_ai(); ++i)
        names << e.analog_input(i)->name();
    return names;
}

} // namespace

class tst_engine_playback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void channel_selection_data();
    void channel_selection();
    void dropping_the_recording();
    void unreadable_recording();
    void conf_sidecar();
    void playback_reaches_the_callback();
    void diagnostic_run();
    void playback_loops_until_stopped();
    void recording_without_channels();
    void thread_rule_over_a_recording();
    void script_values_dropped_in_the_playback_thread();

private:
    test::log_lines* m_log = nullptr;
    QTemporaryDir m_dir;
    QString m_two;
};

void tst_engine_playback::initTestCase()
{
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
    QVERIFY(m_dir.isValid());
    m_two = test::write_recording(m_dir.path(), "two", 1000, 2, 3000);
    QVERIFY(QFileInfo::exists(m_two));
}

void tst_engine_playback::channel_selection_data()
{
    QTest::addColumn<std::vector<int>>("channels");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all") << std::vector<int>{} << QStringList{"ch0", "ch1"};
    QTest::newRow("listed order") << std::vector<int>{1, 0} << QStringList{"ch1", "ch0"};
    QTest::newRow("listed twice") << std::vector<int>{0, 0} << QStringList{"ch0", "ch0"};
    QTest::newRow("outside the recording") << std::vector<int>{5, -1} << QStringList{};
    QTest::newRow("some outside") << std::vector<int>{2, 1} << QStringList{"ch1"};
}

void tst_engine_playback::channel_selection()
{
    QFETCH(std::vector<int>, channels);
    QFETCH(QStringList, names);
    test::open_engine e;
    e.set_options(QJsonObject{{"a", 1}});
    QSignalSpy changed(&e, &engine::analog_inputs_changed);
    QVERIFY(e.set_file(m_two, channels));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(input_names(e), names);
    QVERIFY(e.get_options().isEmpty());
    QVERIFY(e.played());
    QCOMPARE(e.played()->kvr_device()->id(), m_two);
    // Opened, not playing.
    QVERIFY(!e.played()->isRunning());
}

void tst_engine_playback::dropping_the_recording()
{
    test::open_engine e;
    QVERIFY(e.set_file(m_two));
    QPointer<kvr::hw::player> player = e.played();
    QVERIFY(player);
    QVERIFY(e.set_file(QString()));
    QVERIFY(player.isNull());
    QCOMPARE(e.count_ai(), 0);
    QVERIFY(e.evaluate("var p = kvr.player;"));
    QVERIFY(test::js(e, "p === null").toBool());
}

void tst_engine_playback::unreadable_recording()
{
    test::open_engine e;
    QVERIFY(e.set_file(m_dir.filePath("missing.wav")));
    QCOMPARE(e.count_ai(), 0);
    QVERIFY(e.played());
    QCOMPARE(e.played()->kvr_device()->status_(), 3);
}

void tst_engine_playback::conf_sidecar()
{
    const QString path = test::write_recording(m_dir.path(), "conf", 1000, 2, 100);
    QFile conf(path + ".conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("<doc><root><channels><child name=\"Speed\" unit=\"g\" scale=\"2\"/>"
               "<child name=\"Other\" color=\"255\"/><child name=\"Extra\"/></channels></root></doc>");
    conf.close();

    test::open_engine e;
    QVERIFY(e.set_file(path));
    QCOMPARE(input_names(e), (QStringList{"Speed", "Other"}));
    QCOMPARE(e.analog_input(0)->unit(), QStringLiteral("g"));
    QCOMPARE(e.analog_input(0)->scale(), 2.0);
    QCOMPARE(e.analog_input(1)->color(), 255);

    // A broken file changes nothing.
    QVERIFY(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("<root><channels><child name=");
    conf.close();
    QVERIFY(e.set_file(path));
    QCOMPARE(input_names(e), (QStringList{"ch0", "ch1"}));
}

void tst_engine_playback::playback_reaches_the_callback()
{
    test::open_engine e;
    QVERIFY(e.set_file(m_two));
    QSignalSpy started(&e, &engine::started);
    // Every callback sees one whole block of the looped recording; a block
    // that finds the script busy is left out, whole.
    QVERIFY(e.evaluate("var ids = {}, blocks = 0, last = -1, ordered = true;"
                       "function device_recieved_data(id) {"
                       "  ids[id] = true; blocks++;"
                       "  var ch = kvr.analog_inputs[1], v = ch.back_value, n = Number(ch.size);"
                       "  if (n != 100 || ch.front_value != v - 99) ordered = false;"
                       "  if (last >= 0 && (v - last + 3000) % 100 != 0) ordered = false;"
                       "  last = v; }"));
    QCOMPARE(started.count(), 1);
    QVERIFY(e.played()->isRunning());
    QCOMPARE(e.played()->speed(), 1000.0);
    QVERIFY(e.played()->cyclic());
    QTRY_VERIFY(test::locked_js(e, "blocks > 40").toBool());
    QCOMPARE(test::locked_text(e, "Object.keys(ids).join('|')"), m_two);
    QVERIFY(test::locked_js(e, "ordered").toBool());
    e.stop();
    QVERIFY(e.played()->isRunning()); // suspended, not ended
}

void tst_engine_playback::diagnostic_run()
{
    // The diagnostic runner's road: one engine per recording, results and
    // state collected when the diagnostic stops.
    auto e = std::make_unique<open_diagnostic>();
    QVERIFY(e->set_file(m_two));
    e->set_options(QJsonObject{{"limit", 2}});
    QJsonObject results;
    QJsonObject state;
    int stops = 0;
    connect(e.get(), &engine_diagnostic::diagnostic_stopped, this, [&] {
        ++stops;
        results = e->get_results();
        e->get_state(state);
    });
    QSignalSpy errors(e.get(), &engine::error_occured);
    QVERIFY(e->evaluate(R"(
        var calls = 0;
        kvr.diagnostic.interval = 1;
        function diagnose() {
            calls++;
            var ch = kvr.analog_inputs[0];
            kvr.results = { calls: calls, last: ch.back_value, size: Number(ch.size),
                            time: kvr.diagnostic.time, samples: kvr.diagnostic.samples };
            kvr.diagnostic.progress = calls / kvr.options.limit;
            if (calls == kvr.options.limit)
                kvr.diagnostic.stop();
        }
    )"));
    QTRY_COMPARE(stops, 1);
    QCOMPARE(errors.count(), 0);
    // Blocks of one interval: frames 0..999, then 1000..1999.
    QCOMPARE(results.value("calls").toInt(), 2);
    QCOMPARE(results.value("size").toInt(), 1000);
    QCOMPARE(results.value("last").toDouble(), 1999.0);
    QCOMPARE(results.value("time").toDouble(), 2.0);
    QCOMPARE(results.value("samples").toDouble(), 2000.0);
    QVERIFY(state.contains("base_indices") && state.contains("specs") && state.contains("plots"));
    QTRY_VERIFY(!e->played()->isRunning());
    QCOMPARE(e->progress(), 1.0);
    QCoreApplication::processEvents();
    QCOMPARE(stops, 1);
    e.reset();
}

void tst_engine_playback::playback_loops_until_stopped()
{
    open_diagnostic e;
    QVERIFY(e.set_file(m_two, {0}));
    QVERIFY(e.evaluate("var calls = 0; kvr.diagnostic.interval = 0.5;"
                       "function diagnose() { calls++; }"));
    // Three seconds of recording, played again and again.
    QTRY_VERIFY(test::locked_js(e, "calls > 12").toBool());
    e.clock()->stop();
    QTRY_VERIFY(!e.played()->isRunning());
}

void tst_engine_playback::recording_without_channels()
{
    // A recording that opened no channel leaves the clock without a channel to
    // measure: the step ends there, for every block of any device.
    open_diagnostic e;
    QVERIFY(e.set_file(m_dir.filePath("missing.wav")));
    QVERIFY(e.evaluate("var d = kvr.create_adc('script_test'); d.start('rig', 1000);"
                       "var blocks = 0; function device_recieved_data(id) { blocks++; }"
                       "function diagnose() {}"));
    kvr::hw::adc* driver = test_driver(e);
    QVERIFY(driver);
    std::unique_ptr<QThread> feeder(QThread::create([driver] {
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(driver, "feed", Qt::DirectConnection, Q_ARG(int, 100),
                                      Q_ARG(double, 1.0));
    }));
    feeder->start();
    QVERIFY(feeder->wait(10000));
    QCOMPARE(test::locked_js(e, "blocks").toInt(), 5);
    QCOMPARE(e.clock()->samples(), quint64(0));
    QVERIFY(e.clock()->is_running());
}

void tst_engine_playback::thread_rule_over_a_recording()
{
    // A played recording delivers in the playback thread. Its callbacks
    // allocate and make a timer; in the engine's thread timers collect garbage
    // and work on the same script state; diagnose() runs per interval.
    const QString path = test::write_recording(m_dir.path(), "eight", 2000, 8, 20000);
    open_diagnostic e;
    QVERIFY(e.set_file(path));
    QCOMPARE(e.count_ai(), 8);
    QVERIFY(e.evaluate(R"(
        var blocks = 0, diagnosed = 0, ticks = 0, collected = 0, fired = 0, bad = 0, kept = [];
        var made = null;
        function device_recieved_data(id) {
            blocks++;
            var objects = [];
            for (var i = 0; i < 100; i++)
                objects.push({ n: i, text: 'value ' + kvr.analog_inputs[i % 8].back_value });
            kept.push(objects);
            if (kept.length > 10) kept.shift();
            if (made === null) {
                made = kvr.set_timer(2, function() { fired++; });
                made.start();
                kvr.keep(made);
            }
        }
        function diagnose() {
            diagnosed++;
            var ch = kvr.analog_inputs[3];
            if (ch.back_value - ch.front_value != ch.size - 1) bad++;
            kvr.results = { diagnosed: diagnosed, bad: bad, blocks: blocks, fired: fired,
                            collected: collected, ticks: ticks };
            if (diagnosed == 40) kvr.diagnostic.stop();
        }
        var gc_timer = kvr.set_timer(1, function() { gc(); collected++; });
        var work_timer = kvr.set_timer(1, function() {
            ticks++;
            var junk = {};
            for (var i = 0; i < 50; i++) junk['k' + i] = [i, ticks];
            kvr.progress = 0;
        });
        gc_timer.start(); work_timer.start();
    )"));
    QSignalSpy stopped(&e, &engine_diagnostic::diagnostic_stopped);
    QTRY_VERIFY_WITH_TIMEOUT(stopped.count() == 1, 60000);
    QTRY_VERIFY(!e.played()->isRunning());

    // Blocks of one second: one diagnose() per block.
    const QJsonObject results = e.get_results();
    QCOMPARE(results.value("diagnosed").toInt(), 40);
    QCOMPARE(results.value("blocks").toInt(), 40);
    QCOMPARE(results.value("bad").toInt(), 0);
    QVERIFY(results.value("fired").toInt() > 0);
    QVERIFY(results.value("collected").toInt() > 0);
    QVERIFY(results.value("ticks").toInt() > 0);
    // The timer made in the playback thread lives in the engine's thread.
    QVERIFY(e.kept);
    QCOMPARE(e.kept->thread(), e.thread());
}

void tst_engine_playback::script_values_dropped_in_the_playback_thread()
{
    // A script value that a callback in the playback thread hands to a slot
    // is dropped in that thread, and QtQml frees it later through the event
    // loop of the engine's thread. Those frees edit the value storage that
    // the next callbacks allocate from, so they must not run beside them.
    open_diagnostic e;
    QVERIFY(e.set_file(m_two));
    QVERIFY(e.evaluate("var blocks = 0;"
                       "function device_recieved_data(id) {"
                       "  for (var i = 0; i < 500; i++) kvr.keep({ n: i });"
                       "  blocks++; }"));
    QVERIFY(e.played()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(test::locked_js(e, "blocks >= 30").toBool(), 20000);
    // The storage still hands out sound values after all those frees.
    QCOMPARE(test::locked_js(e, "var a = []; for (var i = 0; i < 1000; i++) a.push({ n: i });"
                                "a.reduce(function(s, o) { return s + o.n; }, 0)")
                 .toInt(),
             499500);
    e.stop();
}

QTEST_GUILESS_MAIN(tst_engine_playback)
#include "tst_engine_playback.moc"
