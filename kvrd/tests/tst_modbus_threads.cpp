// Script reads of Modbus values from a second thread while the object's thread
// serves a Modbus peer: a reader never sees half of a two-word value.
#include <kvrd/engine/io/modbus/modbus_tcp_master.h>
#include <kvrd/engine/io/modbus/modbus_tcp_slave.h>

#include "modbus_test_support.h"
#include "storage_test_support.h"

#include <QJsonDocument>
#include <QTest>

#include <atomic>
#include <cmath>
#include <thread>

using namespace kvrd::engine::io::modbus;
using modbus_test::peer;

namespace {

// The port marker stands in the JSON without quotes, so it must be replaced before parsing, and
// the port then reads as a number. Text that doesn't parse gives an empty object and no error.
QJsonObject json(const QString& text, quint16 port)
{
    QString filled = text;
    filled.replace(QStringLiteral("%PORT%"), QString::number(port));
    return QJsonDocument::fromJson(filled.toUtf8()).object();
}

} // namespace

// In both tests the modbus object lives in the test's own thread and only the reads come from the
// second one. Writers always put one number into both words, so a reader can spot a mixed value
// without knowing which write it saw.
class tst_modbus_threads : public QObject
{
    Q_OBJECT

private slots:
    void serverValuesWhileAClientWrites();
    void clientValuesWhilePolling();
};

void tst_modbus_threads::serverValuesWhileAClientWrites()
{
    storage_test::log_capture capture;
    const modbus_test::reserved_port reserved;
    const quint16 port = reserved.port();
    QVERIFY(port);
    modbus_tcp_slave slave;
    slave.setModbusConfig(json(QStringLiteral(R"({"localPort":%PORT%,"registersArray":[
        {"regName":"pair","regAddress":0,"regMode":"holdingRegisters","regType":"int32"}]})"),
                               port));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // Equal words k make k * 65536 + k = k * 65537. For k = 3 that is 196611, while a mix
            // of 3 and 2 gives 196610, which leaves a remainder. The 0 read before the first write
            // also passes.
            const double value = slave.getData(QStringLiteral("pair")).toDouble();
            // Every write puts the same word into both halves.
            if (std::fmod(value, 65537.0) != 0.0)
                ++torn;
            // The status object is a second way to the same value, so it gets the same check.
            const QJsonObject status = slave.panelStatus();
            if (std::fmod(
                    status.value(QLatin1String("values")).toObject().value(QLatin1String("pair")).toDouble(),
                    65537.0) != 0.0)
                ++torn;
            ++reads;
        }
    });
    QStringList writes;
    for (int k = 1; k <= 300; ++k)
        writes.append(QStringLiteral("write hr 0 %1 %1").arg(k));
    const QStringList answers = peer::runClient(port, writes);
    // The reader is stopped and joined before the first comparison: a failing QCOMPARE returns at
    // once, and destroying a joinable std::thread ends the program.
    done = true;
    reader.join();
    QCOMPARE(answers.count(QStringLiteral("ok")), 300);
    QCOMPARE(torn.load(), 0);
    QVERIFY(reads.load() > 0);
    // Without this a slave that stayed at 0 would give no torn reads either.
    QCOMPARE(slave.getData(QStringLiteral("pair")), QJsonValue(300.0 * 65537));
}

void tst_modbus_threads::clientValuesWhilePolling()
{
    storage_test::log_capture capture;
    peer server;
    const quint16 port = server.startServer();
    QVERIFY(port);
    modbus_tcp_master master;
    master.setModbusConfig(json(QStringLiteral(R"({"port":%PORT%,"pollPeriod":10,"registers":[
        {"regName":"blk","regAddress":0,"regMode":"holdingRegisters","multi":true,"polling":true,
         "registersArray":[{"regName":"a","regOffset":0},{"regName":"b","regOffset":1}]}]})"),
                                port));
    QTRY_VERIFY_WITH_TIMEOUT(master.isConnected(), 5000);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const QJsonObject block = master.getData(QStringLiteral("blk")).toObject();
            // Before the first poll both members are undefined and compare equal, so early reads
            // don't count as torn.
            if (block.value(QLatin1String("a")) != block.value(QLatin1String("b")))
                ++torn;
            ++reads;
        }
    });
    for (int k = 1; k <= 60; ++k) {
        server.send(QStringLiteral("set hr 0 %1 %1").arg(k));
        // The wait runs this thread's event loop, where the master does its polling; a plain sleep
        // would hold it up.
        QTest::qWait(10);
    }
    QTRY_COMPARE_WITH_TIMEOUT(master.getData(QStringLiteral("blk")).toObject().value(QLatin1String("a")),
                              QJsonValue(60), 3000);
    done = true;
    reader.join();
    QCOMPARE(torn.load(), 0);
    QVERIFY(reads.load() > 0);
}

QTEST_GUILESS_MAIN(tst_modbus_threads)
#include "tst_modbus_threads.moc"
