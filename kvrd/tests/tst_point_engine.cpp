// The point script engine in its four forms: inputs, the recorder, the
// key-value store and application settings from the engine's thread and from
// a data callback, the HTTP objects, telemetry and what destruction frees.

#include "http_test_peer.h"
#include "point_engine_test_support.h"

#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/storage/kvs_storage.h>

#include <kvr_core/analog_data.h>

#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QTest>

#include <thread>

using kvrd::engine::daemon_engine;
using namespace engine_test;

// Runs script text through an engine and reads the results back as script globals. Each slot
// builds its own fixture and engine, so no state passes from one test to the next. Samples enter
// through the driver's feed(), which reaches the recorder and the script function
// device_recieved_data. Some script calls take effect at once and others are queued to the
// engine's thread, so the tests check queued effects only after the event loop has run, through
// the QTRY macros or a signal spy.
class tst_point_engine : public QObject
{
    Q_OBJECT

private slots:
    void liveEngineInputsAndRecorder();
    void scriptSeesItsObjects();
    void ioObjectsSurviveTheCollector();
    void setKVSLandsAfterTheTurn();
    void settingsInTheEngineThread();
    void dataCallbackGetsNoStoreAccess();
    void auditedSettingsWithAnEventHandler();
    void httpFromTheScript();
    void bareDeviceEngine();
    void deviceEngine();
    void recordedFileEngineScalesItsChannels();
    void recordedFileEngineWithoutItsFileStops();
    void destructionFreesOnlyWhatTheEngineOwns();
};

void tst_point_engine::liveEngineInputsAndRecorder()
{
    // Positions 0 and 2 and 4 of the described ports 0, 1, 2, 3, 7: port 7 is
    // beyond the driver's four channels.
    fixture f({0, 1, 2, 3, 7}, {0, 2, 4});
    // The capture has to exist before the engine, because the "add ai" lines are written while the
    // engine is being built.
    storage_test::log_capture log;
    auto engine = f.liveEngine();
    // Positions 0, 2 and 4 select ports 0, 2 and 7. Port 7 is dropped, so two inputs remain, and
    // input 1 is driver channel 2, not channel 1.
    QCOMPARE(engine->count_ai(), 2);
    QCOMPARE(engine->analog_input(0), static_cast<kvr::analog_data*>(f.driver->ai(0)));
    QCOMPARE(engine->analog_input(1), static_cast<kvr::analog_data*>(f.driver->ai(2)));
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[daemon_engine\\]\\[2\\] add ai \\[ \\d \\]$")
                 .size(),
             2);
    QVERIFY(engine->recorder());
    // As a QObject child the recorder is deleted together with the engine.
    QCOMPARE(engine->recorder()->parent(), engine.get());
    QVERIFY(QFile::exists(f.storeFile()));
    QVERIFY(f.storeFile().endsWith("/daemonKVS/P1_kvs_storage.sqlite"));

    // The script starts and stops the point's own recording.
    QVERIFY(engine->evaluate("started = kvr.recorder.startRecord(0, 'from script');"));
    QVERIFY(global(*engine, "started").toBool());
    QVERIFY(engine->recorder()->isRecording());
    QCOMPARE(engine->panelTelemetry()["recorder"].toObject(),
             QJsonObject({{"available", true}, {"recording", true}}));
    QSignalSpy finished(engine->recorder(), &kvrd::engine::daemon_recorder::finishedRecord);
    f.driver->feed(1.5);
    QVERIFY(engine->evaluate("kvr.recorder.stopRecord();"));
    // wait() counts only signals that arrive while it runs, so the recording has to finish through
    // the event loop and not inside stopRecord().
    QVERIFY(finished.wait(5000));
}

void tst_point_engine::scriptSeesItsObjects()
{
    fixture f;
    auto engine = f.liveEngine();
    // Names assigned without var become globals, which is how the test reads them afterwards. Each
    // evaluate() starts a fresh script engine, so globals must be read before the next call.
    QVERIFY(engine->evaluate(R"(
        kinds = [typeof kvr.httpserver, typeof kvr.modbusMaster, typeof kvr.modbusSlave,
                 typeof kvr.recorder, typeof kvr.httpclient].join(",");
        client = kvr.httpclient();
        sameServer = kvr.httpserver === kvr.httpserver;
        kvr.TSLog();
        kvr.jsonLog({a: 1});
    )"));
    QCOMPARE(global(*engine, "kinds").toString(), QString("object,object,object,object,function"));
    // The script calls httpclient as a function, yet gets the engine's own client object back and
    // not a new one.
    QCOMPARE(global(*engine, "client").toQObject(), static_cast<QObject*>(engine->httpclient()));
    QSignalSpy data(engine.get(), &daemon_engine::gotDataFromEngine);
    QVERIFY(engine->evaluate("kvr.sendData({v: 2});"));
    // No event loop has run since the script, so sendData() must emit its signal directly.
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toJsonObject(), QJsonObject({{"v", 2}}));
}

// A script engine can take ownership of a QObject handed to it and delete it on collection. This
// checks that the engine's own objects are exempt, both from an explicit collection and from the
// teardown of the script engine.
void tst_point_engine::ioObjectsSurviveTheCollector()
{
    fixture f;
    auto engine = f.liveEngine();
    // A QPointer turns null when its object is destroyed, so it can be checked safely afterwards.
    QList<QPointer<QObject>> objects{engine->httpserver(), engine->httpclient(), engine->modbusMaster(),
                                     engine->modbusSlave(), engine->recorder()};
    // The references are local to a function that has returned, so nothing in the script keeps the
    // wrappers reachable and the collector is free to take them.
    QVERIFY(
        engine->evaluate("(function() { var a = kvr.httpclient(); var b = kvr.httpserver; "
                         "var c = kvr.modbusMaster; var d = kvr.modbusSlave; var e = kvr.recorder; })();"));
    engine->qml_engine()->collectGarbage();
    // A deletion requested through deleteLater() is only a posted event. Without this flush a
    // wrongly deleted object would still look alive in the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(engine->evaluate("x = 1;")); // a fresh script engine; the old one is gone
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& object : objects)
        QVERIFY(object);
}

void tst_point_engine::setKVSLandsAfterTheTurn()
{
    fixture f;
    auto engine = f.liveEngine();
    QVERIFY(engine->evaluate("kvr.setKVS('a', 'old');"));
    // The first write must have landed before the next script runs, or inTurn could not read
    // 'old'.
    QTRY_COMPARE_WITH_TIMEOUT(engine->getKVS("a"), QJsonValue("old"), 5000);
    QVERIFY(engine->evaluate(R"(
        kvr.setKVS('a', 'new');
        kvr.setKVS('n', 5);
        inTurn = kvr.getKVS('a');
        missing = kvr.getKVS('none');
    )"));
    // setKVS() only queues the write, so a getKVS() in the same script still returns the earlier
    // value.
    QCOMPARE(global(*engine, "inTurn").toString(), QString("old"));
    QVERIFY(global(*engine, "missing").isNull());
    QTRY_COMPARE_WITH_TIMEOUT(engine->getKVS("a"), QJsonValue("new"), 5000);
    // The store hands values back as text: the number 5 returns as the string "5".
    QCOMPARE(engine->getKVS("n"), QJsonValue("5"));
    // Two keys, a and n. Writing a twice replaces its value, and asking for 'none' adds nothing.
    QCOMPARE(engine->panelTelemetry()["kvs"].toObject(), QJsonObject({{"available", true}, {"count", 2}}));
}

// Unlike setKVS(), a setting written here is readable in the same script, and it keeps its JSON
// structure instead of becoming text.
void tst_point_engine::settingsInTheEngineThread()
{
    fixture f;
    auto engine = f.liveEngine();
    QVERIFY(engine->evaluate(R"(
        wrote = kvr.setAppSetting('ui.mode', {level: 3, tags: ['a', 'b']});
        back = JSON.stringify(kvr.getAppSetting('ui.mode'));
        missing = kvr.getAppSetting('nothing');
        badKey = kvr.setAppSetting('bad key', 1);
        badValue = kvr.setAppSetting('f', function() {});
        nan = kvr.setAppSetting('n', NaN);
    )"));
    QVERIFY(global(*engine, "wrote").toBool());
    QCOMPARE(global(*engine, "back").toString(), QString(R"({"level":3,"tags":["a","b"]})"));
    // A missing setting is undefined in the script, while a missing key-value entry is null.
    QVERIFY(global(*engine, "missing").isUndefined());
    // A key with a space, a function and NaN are all refused with a false result. Neither of the
    // two values can be represented in JSON.
    QVERIFY(!global(*engine, "badKey").toBool());
    QVERIFY(!global(*engine, "badValue").toBool());
    QVERIFY(!global(*engine, "nan").toBool());
    // Without an event handler the write is not audited.
    kvrd::storage::kvs_storage reader;
    // A second storage object opens the same file, so the check sees what was really written and
    // not the engine's own state.
    reader.initFile(f.storeFile());
    QCOMPARE(reader.pendingWebEvents(10).size(), 0);
}

void tst_point_engine::dataCallbackGetsNoStoreAccess()
{
    fixture f;
    auto engine = f.liveEngine();
    QVERIFY(engine->evaluate(R"(
        kvr.setAppSetting('k', 'stored');
        kvr.setKVS('a', 'v');
        calls = 0;
        function device_recieved_data() {
            calls++;
            seen = kvr.getAppSetting('k');
            wrote = kvr.setAppSetting('k', 'other');
            kv = kvr.getKVS('a');
            kvr.setKVS('fromData', 'x');
        }
    )"));
    // Waiting for the entry to exist makes the null seen in the callback mean refused access, not
    // a write that is still queued.
    QTRY_COMPARE_WITH_TIMEOUT(engine->getKVS("a"), QJsonValue("v"), 5000);
    // Starts non-empty, so the empty object expected below can only come from the call in the
    // other thread.
    QJsonObject telemetry{{"x", 1}};
    // feed() runs the script callback in the thread that calls it, so feeding from a separate
    // thread puts the callback outside the engine's thread.
    std::thread data([&] {
        f.driver->feed(1.5);
        telemetry = engine->panelTelemetry();
    });
    // The globals are read only after the thread has ended, so the script engine is not used from
    // two threads at once.
    data.join();
    QVERIFY(global(*engine, "calls").toInt() > 0);
    QVERIFY(global(*engine, "seen").isUndefined());
    QCOMPARE(global(*engine, "wrote").toBool(), false);
    QVERIFY(global(*engine, "kv").isNull());
    QCOMPARE(telemetry, QJsonObject());
    // The queued write lands in the engine's thread; the setting is unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(engine->getKVS("fromData"), QJsonValue("x"), 5000);
    // A new script in the engine's own thread has store access again and shows that the callback's
    // write to 'k' had no effect.
    QVERIFY(engine->evaluate("now = kvr.getAppSetting('k');"));
    QCOMPARE(global(*engine, "now").toString(), QString("stored"));
}

void tst_point_engine::auditedSettingsWithAnEventHandler()
{
    fixture f;
    auto engine = f.liveEngine();
    int handled = 0;
    // Having a handler installed is what turns auditing on. It has to be set before the script
    // writes its settings.
    engine->setEventHandler([&](const QJsonObject&) { return ++handled, true; });
    QVERIFY(engine->evaluate(R"(
        first = kvr.setAppSetting('speed', 10);
        same = kvr.setAppSetting('speed', 10);
        second = kvr.setAppSetting('speed', 'fast');
    )"));
    QVERIFY(global(*engine, "first").toBool());
    QVERIFY(global(*engine, "same").toBool());
    QVERIFY(global(*engine, "second").toBool());
    kvrd::storage::kvs_storage reader;
    reader.initFile(f.storeFile());
    const QJsonArray events = reader.pendingWebEvents(10);
    // Three writes give two events: 10 creates the setting, the second 10 succeeds but changes
    // nothing, and 'fast' changes it.
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0)["code"].toString(), QString("application_setting.created"));
    QCOMPARE(events.at(1)["code"].toString(), QString("application_setting.changed"));
    QCOMPARE(events.at(1)["source"].toString(), QString("engine"));
    // A write from the script has no user behind it, so the name is empty.
    QCOMPARE(events.at(1)["username"].toString(), QString());
    // Old and new values keep their own JSON types, here a number and then a string.
    QCOMPARE(events.at(1)["oldValue"], QJsonValue(10));
    QCOMPARE(events.at(1)["newValue"], QJsonValue("fast"));
    QCOMPARE(handled, 0); // the store records the change; the handler is for script events
}

void tst_point_engine::httpFromTheScript()
{
    // Port 0 in the script below lets the system pick a free port, so the test must learn the real
    // one from the telemetry before it can connect.
    fixture f;
    kvrd_test::http_test_peer peer;
    peer.handler = [](const kvrd_test::http_request&) {
        return kvrd_test::http_response::json({});
    };
    QVERIFY(peer.start());
    auto engine = f.liveEngine();
    QVERIFY(engine->evaluate(QString(R"(
        kvr.httpserver.bindHTTPServer(['state'], 0);
        kvr.httpserver.setData('state', {rpm: 1500});
        kvr.sendHTTPPost('%1', {event: 'start'});
        posted = true;
    )")
                                 .arg(peer.url("/hook").toString())));
    // The post is queued: nothing is sent before the event loop runs.
    QCOMPARE(peer.log.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(peer.log.size(), 1, 5000);
    QCOMPARE(QJsonDocument::fromJson(peer.log.first().body).object(), QJsonObject({{"event", "start"}}));

    const QJsonObject http = engine->panelTelemetry()["http"].toObject();
    QCOMPARE(http["values"].toObject(), QJsonObject({{"state", QJsonObject{{"rpm", 1500}}}}));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(http["port"].toInt()));
    QVERIFY(client.waitForConnected(3000));
    client.write("GET /state HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // The answer may come in pieces. Each retry appends only the newly read bytes, and the event
    // loop that runs between retries lets the server respond.
    QTRY_VERIFY_WITH_TIMEOUT((answer += client.readAll()).contains("1500"), 5000);
}

void tst_point_engine::bareDeviceEngine()
{
    fixture f({0, 1, 2, 3, 7});
    storage_test::log_capture log;
    daemon_engine engine(f.device.get());
    // The count logged is that of the described ports, 5, while only the four within the driver's
    // range are added as inputs.
    QCOMPARE(log.matching(QtDebugMsg, "\\[daemon_engine\\]\\[1\\] count_ai \\[ 5 \\]$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "\\[daemon_engine\\]\\[1\\] add ai \\[ \\d \\]$").size(), 4);
    QCOMPARE(log.matching(QtDebugMsg, "add ai \\[ 7 \\]").size(), 0);
    QCOMPARE(engine.count_ai(), 4);
    // Given a device alone, the engine creates none of its I/O objects. The script calls below
    // must still run through without them.
    QVERIFY(!engine.httpserver() && !engine.httpclient() && !engine.modbusMaster() && !engine.modbusSlave() &&
            !engine.recorder());

    QVERIFY(engine.evaluate(R"(
        server = kvr.httpserver;
        kvr.setKVS('a', '1');
        kvr.sendHTTPPost('http://127.0.0.1:9/x', {a: 1});
        kv = kvr.getKVS('a');
        setting = kvr.setAppSetting('k', 1);
    )"));
    // An absent object reaches the script as null.
    QVERIFY(global(engine, "server").isNull());
    QVERIFY(global(engine, "kv").isNull());
    QVERIFY(!global(engine, "setting").toBool());
    QCOMPARE(log.matching(QtDebugMsg,
                          "^\\d\\d:\\d\\d:\\d\\d \\[daemon_engine\\] getKVS \\[ kvs is not initialized \\]$")
                 .size(),
             1);
    // A queued write would show up only once the event loop runs. Without this pause the missing
    // log line would prove nothing.
    QTest::qWait(50);
    QCOMPARE(log.matching(QtDebugMsg, "_setKVSSlot").size(), 0);
    // The telemetry keeps all its sections when the objects are absent. The store's count is null
    // and not 0, which tells "no store" apart from an empty one.
    QCOMPARE(engine.panelTelemetry(),
             QJsonObject({{"engine", QJsonObject{{"available", true}, {"inputCount", 4}}},
                          {"recorder", QJsonObject{{"available", false}, {"recording", false}}},
                          {"kvs", QJsonObject{{"available", false}, {"count", QJsonValue::Null}}},
                          {"http", QJsonObject()},
                          {"modbus", QJsonObject{{"master", QJsonObject()}, {"slave", QJsonObject()}}}}));
}

// With a project but no point the engine has its HTTP and Modbus objects, but neither store nor
// recorder. No point narrows the inputs, so all four driver channels appear in order.
void tst_point_engine::deviceEngine()
{
    fixture f;
    storage_test::log_capture log;
    daemon_engine engine(f.device.get(), f.project.get());
    QCOMPARE(engine.count_ai(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(engine.analog_input(i), static_cast<kvr::analog_data*>(f.driver->ai(i)));
    QCOMPARE(log.matching(QtDebugMsg,
                          "^\\d\\d:\\d\\d:\\d\\d \\[daemon_engine\\] _init \\[ kvs is not initialized \\]$")
                 .size(),
             1);
    QVERIFY(engine.evaluate("kvr.setKVS('a', '1'); kv = kvr.getKVS('a');"));
    QVERIFY(global(engine, "kv").isNull());
    const QJsonObject telemetry = engine.panelTelemetry();
    QCOMPARE(telemetry["kvs"].toObject(), QJsonObject({{"available", false}, {"count", QJsonValue::Null}}));
    // The server object exists, but it does not listen until a script binds it.
    QCOMPARE(telemetry["http"].toObject()["listening"], QJsonValue(false));
    QVERIFY(!telemetry["modbus"]["master"].toObject().isEmpty());
    QVERIFY(!telemetry["modbus"]["slave"].toObject().isEmpty());
    QCOMPARE(telemetry["recorder"].toObject(), QJsonObject({{"available", false}, {"recording", false}}));
}

void tst_point_engine::recordedFileEngineScalesItsChannels()
{
    // A three-channel WAV of the point's recorder.
    fixture f({0, 1, 2, 3}, {0, 1, 2});
    QString wav;
    {
        kvrd::engine::daemon_recorder recorder(f.driver, f.project.get(), f.point.get(), 0);
        QSignalSpy finished(&recorder, &kvrd::engine::daemon_recorder::finishedRecord);
        QVERIFY(recorder.startRecord(0, "for playback"));
        // The path is taken while the recorder still exists, since it is destroyed at the end of
        // this block.
        wav = recorder.path();
        f.driver->feed(1.0);
        recorder.stopRecord();
        // Playback needs the complete file, so the test waits until the recording is finished.
        QVERIFY(finished.wait(5000));
    }
    const QFileInfo file(wav);
    // Entries name file channels 2, 5 (the file has none) and 0.
    kvrd::data::recordModels::records_item record(QJsonObject{
        {"recordPath", file.absolutePath() + '/'},
        {"recordFileName", file.fileName()},
        {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 2}, {"scaleFactor", 2.0}, {"name", "c"}},
                                    QJsonObject{{"portNumber", 5}, {"scaleFactor", 3.0}, {"name", "x"}},
                                    QJsonObject{{"portNumber", 0}, {"scaleFactor", 0.5}, {"name", "a"}}}}});
    playback_engine engine(&record, f.project.get());
    // Channel 5 is skipped and the rest keep the order of the entries, not of the file: input 0 is
    // channel 2 with scale 2.0, and input 1 is channel 0 with scale 0.5.
    QCOMPARE(engine.count_ai(), 2);
    QCOMPARE(engine.analog_input(0)->scale(), 2.0);
    QCOMPARE(engine.analog_input(1)->scale(), 0.5);
    QVERIFY(engine.analog_input(0) != engine.analog_input(1));

    QVERIFY(engine.evaluate("blocks = 0; function device_recieved_data() { blocks++; }"));
    // The callback runs while playback is going on in its own thread, so the global is read
    // through the locking helper.
    QTRY_VERIFY_WITH_TIMEOUT(locked_global(engine, "blocks").toInt() > 0, 5000);
    engine.stopRecordedDiagnostic();
    // The second call checks that stopping an already stopped playback returns normally.
    engine.stopRecordedDiagnostic();
}

void tst_point_engine::recordedFileEngineWithoutItsFileStops()
{
    // The playback thread never runs: stopping must not wait for it to finish.
    fixture f;
    kvrd::data::recordModels::records_item record(
        QJsonObject{{"recordPath", f.dir.path() + "/records/"},
                    {"recordFileName", "missing.wav"},
                    {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}, {"scaleFactor", 2.0}}}}});
    daemon_engine engine(&record, f.project.get());
    // The record names a channel, but without the file there is nothing to map it to, so no input
    // is created.
    QCOMPARE(engine.count_ai(), 0);
    engine.stopRecordedDiagnostic();
    // The other forms have no playback: nothing happens.
    daemon_engine device(f.device.get(), f.project.get());
    device.stopRecordedDiagnostic();
    QCOMPARE(device.count_ai(), 4);
}

void tst_point_engine::destructionFreesOnlyWhatTheEngineOwns()
{
    fixture f;
    // The baseline is taken before the engine exists. The engine's store should add exactly one
    // database connection and remove it again.
    const int connections = int(QSqlDatabase::connectionNames().size());
    auto engine = f.liveEngine();
    QCOMPARE(int(QSqlDatabase::connectionNames().size()), connections + 1);
    QList<QPointer<QObject>> owned{engine->httpserver(), engine->httpclient(), engine->modbusMaster(),
                                   engine->modbusSlave(), engine->recorder()};
    // The recording is left running on purpose, so destruction also has to cope with a busy
    // recorder.
    QVERIFY(engine->evaluate("kvr.recorder.startRecord(0, 'cut short');"));
    f.driver->feed(1.5);
    engine.reset();
    // No event loop runs after reset(), so the objects must be gone at once and not through a
    // deferred deletion.
    for (const auto& object : owned)
        QVERIFY(!object);
    QCOMPARE(int(QSqlDatabase::connectionNames().size()), connections);
    QPointer<QObject> point(f.point.get());
    QPointer<QObject> project(f.project.get());
    // The point and the project belong to the fixture and must outlive the engine that used them.
    QVERIFY(point && project);
    QCOMPARE(f.point->label, QString("P1"));
    // The same point takes a new engine.
    auto again = f.liveEngine();
    QCOMPARE(again->count_ai(), 2);
}

// Provides an application object and event loop without a GUI, which the queued calls and timed
// waits above depend on.
QTEST_GUILESS_MAIN(tst_point_engine)
#include "tst_point_engine.moc"
