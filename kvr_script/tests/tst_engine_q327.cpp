/*
 * Drives Q327 measurements through the script engine against a fake controller and a test ADC,
 * then checks what comes back to the script, the controller's command log, the engine's results
 * and the program log. Each test builds its own rig and evaluates a script in it; where a
 * measurement has to advance, the test waits in the event loop so that the feed timer can deliver
 * samples. The plugin path and the log capture are shared by the whole run, so a test that waits
 * for a log line clears the capture first.
 */
#include "q327_fixture.h"
#include "script_test_support.h"

#include <kvr_script/engine.h>
#include <kvr_script/project_device.h>
#include <kvr_script/q327_measurement.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using kvr::scr::engine;
using kvr::scr::detail::project_device;
using kvr::scr::detail::q327_measurement;

namespace {

// An engine over a project of one controller and one two-channel ADC at
// 1000 Hz that is fed every 10 ms in the test's thread.
struct rig
{
    // With false the model is still filled with both devices but not handed to the engine, which
    // is how the refusal for a missing project is reached.
    explicit rig(bool with_model = true) : adc("adc", 2, 1000.0)
    {
        model.add_device(ctrl.dev.get());
        model.add_device(adc.dev.get());
        if (with_model)
            e.set_project_model(&model);
        // The timer fires from the event loop, so samples arrive while a test waits in qWaitFor. A
        // wait that blocks the thread would leave the measurement without data.
        QObject::connect(&feed, &QTimer::timeout, [this] { adc.push(10); });
        feed.start(10);
    }
    ~rig()
    {
        // The order matters: first no more samples, then the script's objects go while their model
        // and devices still exist, and last the engine lets go of the model.
        feed.stop();
        e.clear_objects();
        e.set_project_model(nullptr);
    }

    // Members are destroyed in reverse order, so the timer and the engine go before the model, and
    // the model before the devices it was given by pointer. Keep the devices first.
    fake_controller ctrl;
    test_adc adc;
    kvr::data_model model;
    engine e;
    QTimer feed;
};

// Leaves the measurement in the script variable m without starting it, so a test can append its
// own handlers before m.start(). The 0.1 s recording is longer than the 50 ms pulse, and both
// channels of the ADC are recorded.
const QString create_plain =
    "var m = kvr.create_q327_measurement({pressure: 2.5, pulse_ms: 50, duration: 0.1, stabilization_ms: 0,"
    " pressure_timeout_ms: 3000, data_timeout_ms: 1000, ack_timeout_ms: 1000, sources: ['adc/0', 'adc/1']});";

} // namespace

class tst_engine_q327 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void get_device_finds_the_controller();
    void measurement_runs_from_a_script();
    void refused_options_data();
    void refused_options();
    void only_in_the_engine_thread();
    void failure_becomes_the_results_data();
    void failure_becomes_the_results();
    void next_run_ends_a_running_measurement();

private:
    // Created before the first test and deleted after the last one; the tests share it.
    test::log_lines* m_log = nullptr;
};

void tst_engine_q327::initTestCase()
{
    // Set before any engine exists, with a folder that is not there, so the tests depend on the
    // project's devices and not on installed plugins.
    engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
    m_log = new test::log_lines;
}

void tst_engine_q327::cleanupTestCase()
{
    delete m_log;
}

void tst_engine_q327::get_device_finds_the_controller()
{
    rig r;
    m_log->clear();
    // The ID is matched without its surrounding blanks and the type may be left out, but a type
    // that is given must fit: 26001 is a Q327, so asking for it as test_adc yields null and a
    // warning.
    QVERIFY(r.e.evaluate("var d = kvr.get_device(' 26001 ', 'Q327');"
                         "var again = kvr.get_device('26001');"
                         "var other = kvr.get_device('26001', 'test_adc');"));
    auto* proxy = qobject_cast<project_device*>(test::js(r.e, "d").toQObject());
    QVERIFY(proxy);
    // Both lookups give the same object, so a script can compare devices by identity.
    QCOMPARE(test::js(r.e, "again").toQObject(), proxy);
    QCOMPARE(test::js(r.e, "[d.id, d.type, d.name].join('|')").toString(), QString("26001|Q327|ctrl26001"));
    QVERIFY(test::js(r.e, "d.available && d.automation_status.connected").toBool());
    QVERIFY(test::js(r.e, "d.set_target_pressure(1.5)").toBool());
    QCOMPARE(r.ctrl.log, QStringList{"set_target_pressure=1.5"});
    QVERIFY(test::js(r.e, "other === null").toBool());
    QVERIFY(m_log->wait_for("WARNING|script|Устройство проекта с ID 26001 не найдено"));

    // A new model invalidates the proxies of the run.
    kvr::data_model empty;
    // The script still holds d after the change. The proxy object survives and answers as
    // unavailable, with a reason, instead of reaching for the old device.
    r.e.set_project_model(&empty);
    QVERIFY(!test::js(r.e, "d.available").toBool());
    QCOMPARE(test::js(r.e, "d.automation_status.block_reason").toString(),
             QString("Устройство больше недоступно в этом проекте"));
}

void tst_engine_q327::measurement_runs_from_a_script()
{
    rig r;
    QSignalSpy results(&r.e, &engine::results_changed);
    // The handler is connected before the start so that the end cannot be missed. It reads m.state
    // inside the handler, which requires the state to be "completed" by the time finished is
    // emitted.
    QVERIFY(r.e.evaluate(create_plain + "m.finished.connect(function (res) {"
                                        "  kvr.results = {ok: res.ok, channels: res.channels.length,"
                                        "                 state: m.state};"
                                        "});"
                                        "m.start();"));
    QVERIFY(QTest::qWaitFor([&] { return results.count() > 0; }, 5000));
    QCOMPARE(r.e.get_results(), (QJsonObject{{"ok", true}, {"channels", 2}, {"state", "completed"}}));
    // The whole log is compared, which fixes the order, pressure before pulse, and also shows that
    // a successful run sends no stop_installation.
    QCOMPARE(r.ctrl.log, (QStringList{"set_target_pressure=2.5", "single_punch=50"}));
    // The measurement is one of the run's objects, exempt from the collector.
    auto* m = qobject_cast<q327_measurement*>(test::js(r.e, "m").toQObject());
    QVERIFY(m);
    QCOMPARE(m->parent(), &r.e);
    QCOMPARE(QJSEngine::objectOwnership(m), QJSEngine::CppOwnership);
}

void tst_engine_q327::refused_options_data()
{
    QTest::addColumn<bool>("with_model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("error");
    QTest::newRow("no project") << false << "{pressure: 1, pulse_ms: 10, duration: 0.1, sources: ['adc/0']}"
                                << "Не заданы проект или параметры измерения";
    QTest::newRow("fractional pulse")
        << true << "{pressure: 1, pulse_ms: 10.5, duration: 0.1, sources: ['adc/0']}"
        << "Нужны давление 0..6 атм, целый импульс 1..60000 мс и положительная запись до 60 с; "
           "для прежнего сценария запись не короче импульса";
    QTest::newRow("unknown controller")
        << true << "{device_id: 'x1', pressure: 1, pulse_ms: 10, duration: 0.1, sources: ['adc/0']}"
        << "Устройство проекта с ID x1 не найдено";
}

// A refusal is not a script exception: evaluate still succeeds, the script gets null and the
// reason goes to the log. No measurement object may remain under the engine.
void tst_engine_q327::refused_options()
{
    QFETCH(bool, with_model);
    QFETCH(QString, options);
    QFETCH(QString, error);
    rig r(with_model);
    m_log->clear();
    QVERIFY(r.e.evaluate("var m = kvr.create_q327_measurement(" + options + ");"));
    QVERIFY(test::js(r.e, "m === null").toBool());
    QVERIFY(m_log->wait_for("ERROR|Q327 measurement|" + error));
    QVERIFY(r.e.findChildren<q327_measurement*>().isEmpty());
}

void tst_engine_q327::only_in_the_engine_thread()
{
    rig r;
    QVERIFY(r.e.evaluate(QString()));
    // The options are made in the engine's thread, which then blocks in wait() while the other
    // thread makes the call, so the two do not use the JavaScript engine at once. The wait also
    // makes is_null readable without an atomic.
    const QJSValue options =
        test::js(r.e, "({pressure: 1, pulse_ms: 10, duration: 0.1, sources: ['adc/0']})");
    bool is_null = false;
    std::unique_ptr<QThread> caller(
        QThread::create([&] { is_null = r.e.create_q327_measurement(options).isNull(); }));
    caller->start();
    QVERIFY(caller->wait(5000));
    QVERIFY(is_null);
    QVERIFY(r.e.findChildren<q327_measurement*>().isEmpty());
    // The same call in the engine's thread succeeds.
    QVERIFY(!r.e.create_q327_measurement(options).isNull());
}

// The cause selects how the running measurement is broken: by the controller, by the owner calling
// stop, or by an exception in the script. All three must end in the same form of report.
void tst_engine_q327::failure_becomes_the_results_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("pressure rejected") << "reject"
                                       << "pressure_rejected"
                                       << "Команда давления отклонена";
    QTest::newRow("engine stopped") << "stop"
                                    << "script_stopped"
                                    << "Сценарий измерения остановлен пользователем";
    QTest::newRow("script error") << "throw"
                                  << "script_error"
                                  << "Сценарий прерван из-за ошибки JavaScript: Error: boom";
}

void tst_engine_q327::failure_becomes_the_results()
{
    QFETCH(QString, cause);
    QFETCH(QString, code);
    QFETCH(QString, message);
    rig r;
    // The pressure never settles: the measurement waits in "stabilizing".
    r.ctrl.settle = false;
    if (cause == "reject")
        r.ctrl.reject << "set_target_pressure";
    m_log->clear();
    // Watched from before the evaluation, because the failure may be reported before evaluate
    // returns.
    QSignalSpy results(&r.e, &engine::results_changed);
    // The throw comes after m.start(), so the script breaks with a measurement already under way.
    // It is also the one cause that makes evaluate fail; a rejected command still leaves the
    // evaluation successful.
    const bool ok =
        r.e.evaluate(create_plain + "m.start();" + (cause == "throw" ? "throw new Error('boom');" : ""));
    QCOMPARE(ok, cause != "throw");
    if (cause == "stop")
        r.e.stop();
    QVERIFY(QTest::qWaitFor([&] { return results.count() > 0; }, 5000));

    const QJsonObject report = r.e.get_results();
    // The default of true makes a report without "ok" fail here instead of passing as false.
    QCOMPARE(report.value("ok").toBool(true), false);
    QCOMPARE(report.value("error_code").toString(), code);
    QCOMPARE(report.value("error").toString(), message);
    QCOMPARE(report.value("phase").toString(), QString("stabilizing"));
    QVERIFY(m_log->wait_for("ERROR|Q327 measurement|" + message + " [код: " + code +
                            "; этап: stabilizing]. Остановка установки не подтверждена."));
    // The pressure was commanded: the safety stop follows the failure.
    QVERIFY(r.ctrl.log.contains("stop_installation=true"));
    QCOMPARE(report.value("stop_requested").toBool(), true);
}

void tst_engine_q327::next_run_ends_a_running_measurement()
{
    rig r;
    r.ctrl.settle = false;
    QSignalSpy results(&r.e, &engine::results_changed);
    QVERIFY(r.e.evaluate(create_plain + "m.start();"));
    // A guarded pointer, because the object is expected to be deleted by the next evaluation and a
    // plain pointer could not show that.
    QPointer<QObject> m = test::js(r.e, "m").toQObject();
    QVERIFY(m);
    // Starting another run deletes the old measurement before evaluate returns, so no event loop
    // is needed before the check.
    QVERIFY(r.e.evaluate(QString()));
    QVERIFY(!m);
    // Closed without a report to the engine, but not left with pressure on.
    QCOMPARE(results.count(), 0);
    QVERIFY(r.ctrl.log.contains("stop_installation=true"));
}

QTEST_GUILESS_MAIN(tst_engine_q327)
#include "tst_engine_q327.moc"
