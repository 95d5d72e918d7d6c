// The engine's channels, device connections and data callback, drivers made by
// scripts through the test plug-in, and project devices.
#include "script_test_support.h"

#include <kvr_core/data_model.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hw.h>
#include <kvr_math/fftw_ausp.h>
#include <kvr_math/fftw_coh.h>
#include <kvr_math/instant_rms.h>
#include <kvr_math/spec.h>
#include <kvr_script/engine.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using kvr::scr::engine;

namespace {

// Counts the script's callbacks and the identifiers they received.
const char* const counting_script = "var calls = 0; var ids = [];"
                                    "function device_recieved_data(id) { calls++; ids.push(id); }";

// Reads the counter out of the current run, so counting_script must be evaluated first. toInt()
// turns an undefined value into 0, so a comparison with 0 says something just when the script is
// loaded.
int calls(engine& e)
{
    return test::js(e, "calls").toInt();
}

// Looks among the engine's direct children, where drivers made by kvr.create_adc() are found.
// Gives null when there is none and the first in child order when there are several. The engine
// keeps ownership, so the pointer must not be deleted here.
kvr::hw::adc* script_driver(engine& e)
{
    const QList<kvr::hw::adc*> drivers = e.findChildren<kvr::hw::adc*>(QString(), Qt::FindDirectChildrenOnly);
    return drivers.isEmpty() ? nullptr : drivers.first();
}

} // namespace

class tst_engine_inputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void one_connection_per_device();
    void channel_list_changes();
    void deleted_channel_leaves();
    void lookup_by_name_data();
    void lookup_by_name();
    void callback_gets_device_id();
    void callback_errors_are_ignored();
    void plugin_folder_beside_the_program();
    void driver_from_plugin();
    void unknown_driver();
    void project_devices();
    void acquisition_time();
    void acquisition_time_of_a_spectrum();

private:
    // Made once in initTestCase() and shared by the tests. A test that waits for a line clears the
    // log first, since a line left by an earlier test could satisfy the wait.
    test::log_lines* m_log = nullptr;
};

void tst_engine_inputs::initTestCase()
{
    // hw_path is static, so it has to be set before the first engine is built.
    // plugin_folder_beside_the_program() changes it for a while and puts this value back.
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
}

void tst_engine_inputs::one_connection_per_device()
{
    test::fed_device a(QStringLiteral("A"), 1000, 2);
    test::fed_device b(QStringLiteral("B"), 1000, 1);
    engine e;
    e.add_ad(a.channel(0));
    e.add_ad(a.channel(1));
    e.add_ad(b.channel(0));
    QVERIFY(e.evaluate(counting_script));

    a.deliver(10);
    // Both channels of A are listed, so a connection per channel would give 2 here instead of 1.
    QCOMPARE(calls(e), 1);
    b.deliver(10);
    QCOMPARE(calls(e), 2);

    // One channel of A left: still connected; none left: no more calls.
    e.remove_ad(a.channel(0));
    a.deliver(10);
    // The count goes from 2 to 3 because channel 1 still holds the connection to A. Once that
    // channel is removed too, the next delivery leaves it at 3.
    QCOMPARE(calls(e), 3);
    e.remove_ad(a.channel(1));
    a.deliver(10);
    QCOMPARE(calls(e), 3);

    // A channel added twice is listed twice but its device still calls once.
    e.add_ad(b.channel(0));
    QCOMPARE(e.count_ai(), 2);
    b.deliver(10);
    // B has two list entries, yet the count rises from 3 to 4 and not to 5.
    QCOMPARE(calls(e), 4);
    e.remove_all_ad();
    QCOMPARE(e.count_ai(), 0);
    b.deliver(10);
    QCOMPARE(calls(e), 4);
}

void tst_engine_inputs::channel_list_changes()
{
    test::fed_device a(QStringLiteral("A"), 1000, 3);
    engine e;
    QSignalSpy changed(&e, &engine::analog_inputs_changed);
    // The order 2, 0 differs from the device's own order, which shows that the list follows the
    // caller's range.
    std::vector<kvr::analog_data*> channels{a.channel(2), a.channel(0)};
    e.set_ad(channels.begin(), channels.end());
    QCOMPARE(e.count_ai(), 2);
    QCOMPARE(e.analog_input(0), a.channel(2));
    QCOMPARE(e.analog_input(1), a.channel(0));
    // An index past the end or below zero gives null, so callers can probe without checking the
    // count first.
    QCOMPARE(e.analog_input(2), nullptr);
    QCOMPARE(e.analog_input(-1), nullptr);

    // Drops the signals caused by set_ad(), so that the count below belongs to remove_ad() alone.
    changed.clear();
    e.remove_ad(a.channel(1));
    // Channel 1 was not in the list, but the signal is still emitted once while the list keeps its
    // two entries. Receivers can't take the signal as proof of a real change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(e.count_ai(), 2);

    QVERIFY(e.evaluate("var names = kvr.analog_inputs.map(function(c) { return c.name; }).join(',');"));
    QCOMPARE(test::js(e, "names").toString(), QStringLiteral("ch2,ch0"));
}

void tst_engine_inputs::deleted_channel_leaves()
{
    // On the heap because the test deletes it halfway through, while b outlives the engine.
    auto* a = new test::fed_device(QStringLiteral("A"), 1000, 2);
    test::fed_device b(QStringLiteral("B"), 1000, 1);
    engine e;
    e.add_ad(a->channel(0));
    e.add_ad(a->channel(0));
    e.add_ad(b.channel(0));
    QVERIFY(e.evaluate(counting_script));
    QSignalSpy changed(&e, &engine::analog_inputs_changed);

    // The channel is listed twice, so its deletion has to take out both entries: the count drops
    // from 3 to 1, leaving the channel of B.
    delete a->channel(0);
    QCOMPARE(e.count_ai(), 1);
    QCOMPARE(e.analog_input(0), b.channel(0));
    // Two entries vanish with one deletion, and the test leaves open whether that is told in one
    // signal or two.
    QVERIFY(changed.count() >= 1);
    // The device lost its last channel in the engine, so it is disconnected.
    a->deliver(5);
    QCOMPARE(calls(e), 0);

    // A whole device deleted with its channels leaves nothing behind.
    e.add_ad(a->channel(0));
    delete a;
    // The count was 2 after the last add_ad(). B must still be connected after A is gone, which
    // the next delivery shows by raising the calls from 0 to 1.
    QCOMPARE(e.count_ai(), 1);
    b.deliver(5);
    QCOMPARE(calls(e), 1);
}

void tst_engine_inputs::lookup_by_name_data()
{
    QTest::addColumn<QString>("name");
    // Number of the channel that must be found, or -1 when the lookup must find nothing.
    QTest::addColumn<int>("index");
    QTest::newRow("shared name: the first") << "speed" << 1;
    QTest::newRow("unique name") << "other" << 0;
    QTest::newRow("letter case differs") << "Speed" << -1;
    QTest::newRow("no such name") << "none" << -1;
}

void tst_engine_inputs::lookup_by_name()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    test::fed_device a(QStringLiteral("A"), 1000, 3);
    a.channel(0)->set_name(QStringLiteral("other"));
    a.channel(1)->set_name(QStringLiteral("speed"));
    a.channel(2)->set_name(QStringLiteral("speed"));
    engine e;
    for (int i = 0; i < 3; ++i)
        e.add_ad(a.channel(i));
    // An empty script is enough to start a run, which is in place before the lookup is asked for a
    // script value.
    QVERIFY(e.evaluate(QString()));
    // A miss is a script null, not undefined. A hit is compared by object and not by name, because
    // channels 1 and 2 share the name "speed" and a name could not tell them apart.
    const QJSValue found = e.get_analog_input(name);
    if (index < 0)
        QVERIFY(found.isNull());
    else
        QCOMPARE(found.toQObject(), a.channel(index));
}

void tst_engine_inputs::callback_gets_device_id()
{
    test::fed_device a(QStringLiteral("/records/one.wav"), 1000, 1);
    test::fed_device b(QStringLiteral("B"), 1000, 1);
    engine e;
    e.add_ad(a.channel(0));
    e.add_ad(b.channel(0));
    QVERIFY(e.evaluate(counting_script));
    // The identifiers are read straight after these calls with no event loop in between, so the
    // callbacks must run inside deliver(). The order A, B, A also shows that the identifier
    // follows the delivering device, not the list.
    a.deliver(1);
    b.deliver(1);
    a.deliver(1);
    QCOMPARE(test::js(e, "ids.join('|')").toString(), QStringLiteral("/records/one.wav|B|/records/one.wav"));
}

void tst_engine_inputs::callback_errors_are_ignored()
{
    test::fed_device a(QStringLiteral("A"), 1000, 1);
    engine e;
    e.add_ad(a.channel(0));
    QSignalSpy errors(&e, &engine::error_occured);
    // n is raised before the throw, so it counts entries into the callback. Reaching 2 means that
    // the first exception did not stop later deliveries.
    QVERIFY(
        e.evaluate("var n = 0; function device_recieved_data(id) { n++; throw new Error('bad block'); }"));
    a.deliver(1);
    a.deliver(1);
    QCOMPARE(test::js(e, "n").toInt(), 2);
    QCOMPARE(errors.count(), 0);

    // A callback that is no function is never called.
    QVERIFY(e.evaluate("var device_recieved_data = 5;"));
    // The script loads with a number under the callback's name, and delivery has to pass over it.
    // Nothing is compared afterwards: the step is passed when deliver() returns.
    a.deliver(1);
}

void tst_engine_inputs::plugin_folder_beside_the_program()
{
    // A relative plug-in folder is found from the program's folder, wherever
    // the working directory is.
    const QString previous_dir = QDir::currentPath();
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    // The path is relative to the program's folder while the working directory is a new empty one,
    // so resolving it against the working directory would miss the plug-in.
    engine::hw_path = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(KVR_SCRIPT_TEST_HW);
    // relativeFilePath() can return an absolute path, for example across Windows drives, and then
    // the test would not exercise the relative case.
    QVERIFY(QDir::isRelativePath(engine::hw_path));
    {
        engine e;
        QCOMPARE(e.hw()->adcs(), QList<QString>{"script_test"});
    }
    // The plug-in path and the working directory belong to the whole process, so both are put back
    // for later tests. Leaving the temporary folder also comes before its removal at the end of
    // the function.
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    QVERIFY(QDir::setCurrent(previous_dir));
}

void tst_engine_inputs::driver_from_plugin()
{
    engine e;
    QVERIFY(e.hw());
    QVERIFY(e.evaluate(QString::fromLatin1(counting_script) +
                       "var d = kvr.create_adc('script_test'); d.start('rig', 1000);"
                       "var driver_type = d.type; var inputs = d.analog_inputs.length;"));
    QCOMPARE(test::js(e, "driver_type").toString(), QStringLiteral("script_test"));
    QCOMPARE(test::js(e, "inputs").toInt(), 2);
    // A QPointer turns null when its object is destroyed, which is how the end of the run is seen
    // below.
    QPointer<kvr::hw::adc> driver = script_driver(e);
    QVERIFY(driver);
    // The driver's blocks reach the script although none of its channels
    // was added to the engine's inputs.
    QCOMPARE(e.count_ai(), 0);
    // Called by name because the test knows the driver just as an adc, and feed belongs to the
    // plug-in's class. In the same thread the call is direct, so the two callbacks for 200 samples
    // can be counted at once.
    QMetaObject::invokeMethod(driver, "feed", Q_ARG(int, 200), Q_ARG(double, 1.0));
    QCOMPARE(calls(e), 2);
    QCOMPARE(test::js(e, "ids[0]").toString(), QStringLiteral("rig"));

    // The driver belongs to its run.
    QVERIFY(e.evaluate(QString()));
    // Evaluating again ends the earlier run and deletes its driver before evaluate() returns.
    QVERIFY(driver.isNull());

    // Freed by the script, it is gone at once.
    QVERIFY(e.evaluate("var d = kvr.create_adc('script_test'); kvr.free(d);"));
    // No event loop runs between the script and this check, so a deferred deletion would still
    // leave the driver among the children.
    QVERIFY(script_driver(e) == nullptr);
}

void tst_engine_inputs::unknown_driver()
{
    engine e;
    m_log->clear();
    // The name differs from "script_test" in one capital letter, so driver names are matched by
    // case. Failure gives the script a null and a log line, and evaluate() still succeeds.
    QVERIFY(e.evaluate("var d = kvr.create_adc('Script_test');"));
    QVERIFY(test::js(e, "d === null").toBool());
    QVERIFY(m_log->wait_for("ERROR|script|error creating adc Script_test"));
}

void tst_engine_inputs::project_devices()
{
    engine e;
    m_log->clear();
    // Without a model no device is found.
    QVERIFY(e.evaluate("var d = kvr.get_device('dev1');"));
    QVERIFY(test::js(e, "d === null").toBool());
    QVERIFY(m_log->wait_for("WARNING|script|Модель проекта не задана"));

    // A model of another thread is refused, and so is a call from another thread.
    {
        // The thread is never started: moveToThread() changes the model's affinity, and that is
        // what the engine compares.
        QThread other;
        auto* foreign = new kvr::data_model;
        foreign->moveToThread(&other);
        e.set_project_model(foreign);
        QVERIFY(m_log->wait_for("ERROR|script|Project model and script engine must share a thread"));
        delete foreign;
    }

    kvr::data_model model;

    // The refusal below has the same text as the one above, so the old line must go or wait_for()
    // would accept it.
    m_log->clear();
    // The model lives in the engine's thread this time, so the calling thread alone is the reason
    // for refusal. Waiting for the thread also keeps the captured references valid until it is
    // done.
    std::unique_ptr<QThread> caller(QThread::create([&e, &model] { e.set_project_model(&model); }));
    caller->start();
    QVERIFY(caller->wait(5000));
    QVERIFY(m_log->wait_for("ERROR|script|Project model and script engine must share a thread"));

    // With a model of this thread the lookup gets as far as the device search.
    m_log->clear();
    e.set_project_model(&model);
    QVERIFY(e.evaluate("var d = kvr.get_device('dev1');"));
    QVERIFY(m_log->wait_for("WARNING|script|Устройство проекта с ID dev1 не найдено"));
    // The model is declared after the engine and is destroyed first, so the engine must let go of
    // it here.
    e.set_project_model(nullptr);
}

void tst_engine_inputs::acquisition_time()
{
    test::fed_device dev(QStringLiteral("d"), 25600, 2);
    test::open_engine e;
    e.add_ad(dev.channel(0));
    // A timer belongs to the run but adds no acquisition time, so the value stays 0.
    QVERIFY(e.evaluate("var t = kvr.set_timer(10); var empty = kvr.acq_time;"));
    QCOMPARE(test::js(e, "empty").toNumber(), 0.0);

    // Three windows of 0.5 s, then a spectrum of two averages of 1 Hz resolution.
    auto* measure =
        new kvr::math::instant::rms(dev.channel(0), QJsonObject{{"name", "rms"}, {"time", 0.5}, {"avg", 3}});
    e.own_object(measure);
    QCOMPARE(e.acq_time(), measure->acq_time());
    auto* spectrum = new kvr::math::fftw::ausp(
        dev.channel(0), QJsonObject{{"frequency", 1000}, {"resolution", 1}, {"average", 2}});
    e.own_object(spectrum);
    // The strict comparison comes first so that the next one can tell the longest time from the
    // first object's. A sum of both times would fail it as well.
    QVERIFY(spectrum->acq_time() > measure->acq_time());
    QCOMPARE(e.acq_time(), spectrum->acq_time());
    QCOMPARE(test::js(e, "kvr.acq_time").toNumber(), spectrum->acq_time());

    // A two-channel one counts with its inner spectrum.
    auto* coherence =
        new kvr::math::fftw::coh(dev.channel(0), dev.channel(1),
                                 QJsonObject{{"frequency", 1000}, {"resolution", 0.25}, {"average", 2}});
    e.own_object(coherence);
    QVERIFY(coherence->acq_time() > spectrum->acq_time());
    QCOMPARE(e.acq_time(), coherence->acq_time());

    // Deleted objects no longer count.
    delete coherence;
    // The engine owned the object, yet deleting it directly is allowed: the maximum falls back to
    // the spectrum's.
    QCOMPARE(e.acq_time(), spectrum->acq_time());
}

void tst_engine_inputs::acquisition_time_of_a_spectrum()
{
    // Two averages of 1 s frames beside three windows of 0.5 s: 2 s.
    test::fed_device dev(QStringLiteral("d"), 1000, 1);
    test::open_engine e;
    e.add_ad(dev.channel(0));
    QVERIFY(e.evaluate(QString()));
    e.own_object(
        new kvr::math::instant::rms(dev.channel(0), QJsonObject{{"name", "rms"}, {"time", 0.5}, {"avg", 3}}));
    auto* spectrum = new kvr::math::spec(kvr::math::spec::ausp, dev.channel(0));
    spectrum->set_resolution(1.0);
    spectrum->set_average(2);
    e.own_object(spectrum);
    // A resolution of 1 Hz needs a 1 s frame, and two averages make 2 s against 3 * 0.5 = 1.5 s
    // for the rms. The engine must report the larger, 2, and not the sum, 3.5.
    QVERIFY2(qAbs(spectrum->acq_time() - 2.0) < 1e-9, qPrintable(QString::number(spectrum->acq_time())));
    QVERIFY(qAbs(e.acq_time() - 2.0) < 1e-9);
}

QTEST_GUILESS_MAIN(tst_engine_inputs)
#include "tst_engine_inputs.moc"
