// One point script drives both Modbus objects of its engine against the
// libmodbus peer on 127.0.0.1: the client polls the peer's server, the
// engine's server is read and written by the peer's client.

#include "modbus_test_support.h"
#include "point_engine_test_support.h"

#include <QTest>

using kvrd::engine::daemon_engine;
using modbus_test::peer;

class tst_point_engine_modbus : public QObject
{
    Q_OBJECT

private slots:
    void scriptDrivesClientAndServer();
};

void tst_point_engine_modbus::scriptDrivesClientAndServer()
{
    engine_test::fixture f;
    peer server;
    // The result is the port, and 0 fails the test at the next line.
    const quint16 remote = server.startServer();
    QVERIFY(remote);
    const modbus_test::reserved_port reserved;
    const quint16 local = reserved.port();
    QVERIFY(local);
    // The register is filled before the engine exists, so its first successful poll already finds
    // 1234.
    server.send("set hr 30 1234");

    auto engine = f.liveEngine();
    // Register 31 has no polling flag and is used for writing alone. The server's register gets
    // its 7 within the script, before a client can ask for it.
    QVERIFY(engine->evaluate(QString(R"(
        kvr.modbusMaster.setModbusConfig({port: %1, pollPeriod: 100, registers: [
            {regName: "speed", regAddress: 30, regMode: "holdingRegisters", polling: true},
            {regName: "out", regAddress: 31, regMode: "holdingRegisters"}]});
        kvr.modbusSlave.setModbusConfig({localPort: %2, registersArray: [
            {regName: "status", regAddress: 10, regMode: "holdingRegisters"}]});
        kvr.modbusSlave.setData("status", 7);
        function poll() { return kvr.modbusMaster.getData("speed"); }
        function relay() { kvr.modbusMaster.setData("out", kvr.modbusSlave.getData("status")); }
    )")
                                 .arg(remote)
                                 .arg(local)));
    const auto call = [&](const char* name) {
        return engine_test::global(*engine, name).call();
    };
    // Polling runs in the event loop, which this macro keeps turning while it waits.
    QTRY_COMPARE_WITH_TIMEOUT(call("poll").toInt(), 1234, 5000);

    QCOMPARE(peer::runClient(local, {"read hr 10 1"}), QStringList{"ok 7"});
    QCOMPARE(peer::runClient(local, {"write hr 10 99"}), QStringList{"ok"});
    // The 99 that the peer's client wrote is read from the engine's server and sent by the
    // engine's client to register 31.
    call("relay");
    // The write finishes after relay() has returned, so the peer's table is checked repeatedly.
    QTRY_COMPARE_WITH_TIMEOUT(server.table("hr", 31, 1), QList<int>{99}, 5000);

    const QJsonObject modbus = engine->panelTelemetry()["modbus"].toObject();
    QCOMPARE(modbus["slave"]["listening"], QJsonValue(true));
    QCOMPARE(modbus["slave"]["registerCount"], QJsonValue(1));
    QVERIFY(!modbus["master"].toObject().isEmpty());
}

QTEST_GUILESS_MAIN(tst_point_engine_modbus)
#include "tst_point_engine_modbus.moc"
