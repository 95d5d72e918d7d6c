// The recorder controller with the real stream driver against the zevaziru
// service simulator on 127.0.0.1: connect, receive, the service drops the data
// connection, the controller's device reconnects by itself, disconnect.

#include "recorder_controller_test_support.h"

#include "zevaziru_simulator.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace recorder_test;

class RecorderControllerStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
    }
    void cleanupTestCase() { emptyHwFolder(); }

    void connectReceiveReconnect()
    {
        Zevaziru_simulator sim;
        QVERIFY(sim.http_port() != 0);
        QVERIFY(sim.call([](Zevaziru_service& s) {
            return s.add_slot(2, Zevaziru_slot_server::Signal::sine);
        }) > 0);
        QJsonObject first = channel(0, "X", "m/s2");
        first.insert("color", int(0xff123456));
        const QJsonObject target = device("Rivulet", sim.identifier(0), {first, channel(1, "Y", "mm/s")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();

        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QCOMPARE(recorder->streamAddress(), sim.identifier(0));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 5000);
        QCOMPARE(recorder->connectionState(), QStringLiteral("receiving"));
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Данные поступают. Каналов: 2, частота: 1000 Гц."));
        // The stream inputs took the project's units and colour.
        kvr::hw::analog_input* input = recorder->testDriver()->ai(0);
        QVERIFY(input);
        QCOMPARE(input->unit(), QStringLiteral("m/s2"));
        QCOMPARE(input->color(), 0x123456);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->availableChannels().value(0).toMap().value("state").toString(),
                                  QStringLiteral("ONLINE · IEPE_OK"), 5000);
        QVERIFY(recorder->availableChannels().value(0).toMap().value("available").toBool());
        QCOMPARE(recorder->availableChannels().value(0).toMap().value("warning").toString(), QString());

        // The data connection drops: the same device object reconnects.
        kvr::hw::adc* driver = recorder->testDriver();
        const int before = sim.call([](Zevaziru_service& s) { return s.slot(0)->connections_accepted(); });
        sim.call([](Zevaziru_service& s) { s.slot(0)->drop(); });
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connecting(), 5000);
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Связь потеряна. Восстанавливаем подключение к устройству…"));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 5000);
        QCOMPARE(recorder->testDriver(), driver);
        QVERIFY(sim.call([](Zevaziru_service& s) { return s.slot(0)->connections_accepted(); }) > before);
        QCOMPARE(recorder->errorMessage(), QString());

        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->connectionState(), QStringLiteral("disconnected"));
        QVERIFY(!recorder->testDriver());
        // The stream device was taken in outside point mode: nothing changed.
        QVERIFY(!f.session->dirty());
    }

    // The service stops while data flow: the status line no longer tells of
    // what came before (a saved record, the connection) but of the lost
    // link, then of why the driver cannot reach the service again.
    void serviceStopsWhileConnected()
    {
        auto sim = std::make_unique<Zevaziru_simulator>();
        QVERIFY(sim->http_port() != 0);
        QVERIFY(sim->call([](Zevaziru_service& s) {
            return s.add_slot(1, Zevaziru_slot_server::Signal::sine);
        }) > 0);
        const quint16 port = quint16(sim->http_port());
        const QJsonObject target = device("Rivulet", sim->identifier(0), {channel(0, "X")}, "Поток");
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QTRY_VERIFY_WITH_TIMEOUT(recorder->receiving(), 10000);
        const QString before = recorder->status();

        sim.reset();
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connecting(), 10000);
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Связь потеряна. Восстанавливаем подключение к устройству…"));
        QVERIFY(recorder->status() != before);
        const QString reason =
            QStringLiteral("Запрос конфигурации http://127.0.0.1:%1/zevaziruConfig?index=0 не "
                           "прошёл: в соединении отказано")
                .arg(port);
        QTRY_VERIFY2_WITH_TIMEOUT(recorder->status().contains(reason), qPrintable(recorder->status()), 10000);
        QVERIFY(recorder->connectionDetail().startsWith(
            QStringLiteral("Устройство «Поток» — Zevaziru 127.0.0.1:%1, слот 0. ").arg(port) + reason));
        QVERIFY(recorder->disconnectDevice());
    }
};

QTEST_MAIN(RecorderControllerStreamTest)
#include "tst_recorder_controller_stream.moc"
