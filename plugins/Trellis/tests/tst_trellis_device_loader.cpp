// A project device of driver "Trellis" opened through the program's plug-in
// loader from a "hw" folder: started through its device node with an id of
// unit selectors, it acquires from the cluster, and its modules interface is
// reached by the interface id.
#include "trellis_modules_interface.h"

#include "kvr_adc_sim/adc_simulator.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/hw.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_trellis_device_loader : public QObject
{
    Q_OBJECT

private slots:
    void projectDeviceAcquires()
    {
        // Declared first and so destroyed last: the copied plug-in file stays in place until the
        // driver and the loader are gone.
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir(dir.path()).mkdir("hw"));
        QVERIFY(QFile::copy(QStringLiteral(TRELLIS_PLUGIN_FILE), dir.filePath("hw/libTrellis.so")));
        kvr::adc_sim::adc_simulator sim;
        kvr::adc_sim::unit_config a;
        a.serial = 1201;
        a.inputs = 2;
        // Copying gives both units two inputs. Each adds a pulse port, so the cluster has 2 * (2 +
        // 1) = 6 channels, and channel 5 is the second unit's pulse.
        kvr::adc_sim::unit_config b = a;
        b.serial = 1202;
        QVERIFY(sim.start({a, b}));
        // The endpoint is read once the simulator has started and exported before the plug-in is
        // loaded.
        qputenv("KVR_ADC_DISCOVERY", sim.discovery_endpoint().toLatin1());

        // Also a check: QtTest fails the function if the announced message never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^loading hardware plugins"));
        kvr::hw::hw loader(dir.filePath("hw"), nullptr);
        std::unique_ptr<kvr::hw::adc> driver(loader.create_adc("Trellis", nullptr));
        QVERIFY(driver);
        kvr::device* node = driver->kvr_device();
        driver->set_config(
            QJsonArray{QJsonObject{{"portNumber", 0}, {"name", "Drive end"}, {"sensitivity", 1.0}}});
        // The 25600 does not become the rate; 10000 is expected below.
        emit node->start("1201,1202", 25600);
        QTRY_COMPARE_WITH_TIMEOUT(node->status_(), 2, 8000);
        QCOMPARE(node->count_ai(), size_t(6));
        QCOMPARE(node->rate(), 10000.0);
        QCOMPARE(node->ai(0)->name(), QStringLiteral("Drive end"));
        QCOMPARE(node->ai(5)->name(), QStringLiteral("1202 [pulse]"));
        // Counting starts over here, so the blocks awaited next arrive after the topology checks.
        node->reset_cnt();
        QTRY_VERIFY_WITH_TIMEOUT(node->received_blocks() > 5, 8000);

        auto* modules = qobject_cast<TrellisModulesInterface*>(driver.get());
        QVERIFY(modules);
        const QJsonArray members = modules->modulesSnapshot().value(u"members").toArray();
        QCOMPARE(members.size(), 2);
        QCOMPARE(members.at(0).toObject().value(u"memberId").toString(), QStringLiteral("sn:1201"));
        QCOMPARE(members.at(1).toObject().value(u"role").toString(), QStringLiteral("slave"));

        // The checks follow without an event loop turn, so the stop must be complete when emit
        // returns.
        emit node->stop();
        QVERIFY(!driver->isRunning());
        QCOMPARE(node->status_(), 0);
        // The driver goes while its units still answer and before the loader that created it.
        driver.reset();
        sim.stop();
    }
};

QTEST_MAIN(tst_trellis_device_loader)
#include "tst_trellis_device_loader.moc"
