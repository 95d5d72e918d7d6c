// The device binding: the project's plug-in host over the test programs' hw/
// folder, and an opened device driven by the test driver plug-in (whose id
// lists the status codes its thread reports) and by the generator.
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware.h>
#include <kvrd/hardware/hardware_device.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/generator.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using kvrd::customTypes::ADCState;
using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_signals_item;
using kvrd::hardware::hardware;
using kvrd::hardware::hardware_device;

namespace {

const QString testDriver = QStringLiteral("kvrd_test_driver");

// A description of the test driver whose thread reports `codes`, with two channels.
std::unique_ptr<devices_item> description(const QString& codes)
{
    auto item = std::make_unique<devices_item>();
    item->deviceName = testDriver;
    // The codes travel as the device id: with "1,2,4" the thread reports 1 by itself and then
    // waits for go() before 2, and again before 4. The tests hold the returned description in a
    // variable declared before the device, so it outlives the binding that refers to it.
    item->deviceId = codes;
    item->rate = 1000;
    auto* first = new devices_signals_item;
    first->portNumber = 0;
    first->name = QStringLiteral("shaft");
    first->units = QStringLiteral("m/s^2");
    auto* second = new devices_signals_item;
    second->portNumber = 1;
    second->name = QStringLiteral("housing");
    second->units = QStringLiteral("mm/s");
    item->signalsModel->append(first);
    item->signalsModel->append(second);
    return item;
}

QVariant parameter(kvr::hw::adc* driver, int index)
{
    QVariant value;
    driver->get_parameter(index, value);
    return value;
}

// Lets the driver thread report its next status code.
void go(kvr::hw::adc* driver)
{
    driver->set_parameter(0, QVariant());
}

// Waits, without running the event loop, until the driver has set a status.
bool waitForStatus(kvr::hw::adc* driver, int code)
{
    QElapsedTimer clock;
    clock.start();
    // Sleeps instead of using a QTRY macro, which would run the event loop and deliver the queued
    // report that the caller wants still pending. Gives up after five seconds.
    while (driver->kvr_device()->status_() != code) {
        if (clock.elapsed() > 5000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace

// One plug-in host serves the tests, and each test that needs a device makes its own, so states
// and signal counts start afresh.
class tst_hardware_device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hostListsTheFolderDrivers();
    void unknownDriverFailsAndDoesNotStart();
    void statusReportsDriveTheStateInTheOwnerThread();
    void codesOutsideTheTableKeepTheState();
    void driverReceivesTheChannelArray();
    void startActsOnlyInIdle();
    void stopEndsAnInitialisingDriverAndRestartsConnectOnce();
    void reportQueuedBeforeDropIsIgnored();
    void dropTwice_data();
    void dropTwice();
    void secondBindingReleasesTheFirstDriver();
    void destructionStopsARunningDriver();
    void stateDescriptions_data();
    void stateDescriptions();
    void generatorRunsAsARealDevice();

private:
    std::unique_ptr<hardware> m_host;
};

void tst_hardware_device::initTestCase()
{
    // As a project does: the program's folder followed by "/./hw".
    m_host =
        std::make_unique<hardware>(QCoreApplication::applicationDirPath() + QStringLiteral("/./hw"), nullptr);
}

void tst_hardware_device::hostListsTheFolderDrivers()
{
    // Exactly one name: the built-in generator is not in this list. The check with the upper case
    // name shows that names are compared case-sensitively.
    QCOMPARE(m_host->driverNames(), QStringList{testDriver});
    QVERIFY(m_host->isDriverPresent(testDriver));
    QVERIFY(!m_host->isDriverPresent(testDriver.toUpper()));
}

void tst_hardware_device::unknownDriverFailsAndDoesNotStart()
{
    auto item = description(QStringLiteral("2"));
    item->deviceName = QStringLiteral("nope");
    // QtTest fails the test if an announced message does not arrive, so these lines also check
    // that the three messages are written.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         R"(^\d\d:\d\d:\d\d \[hardware\] createDevice \[ nope \]$)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(R"(\[hardware_device\] setDevice$)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         R"(^\d\d:\d\d:\d\d \[hardware_device\] driver not found$)")));
    // A device object is returned even when its driver is unknown. It has no parent, so the caller
    // has to delete it.
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QVERIFY(device);
    QVERIFY(!device->parent());
    QCOMPARE(device->deviceItem, item.get());
    QVERIFY(!device->driver);
    QCOMPARE(device->state, kvrd::customTypes::INIT_FAILED);
    QCOMPARE(device->getStateDescription(), QStringLiteral("INIT_FAILED"));

    QSignalSpy spy(device.get(), &hardware_device::statusChanged);
    device->start();
    // Runs the event loop for a moment, so that a queued signal would have the chance to arrive
    // before the count is taken.
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(device->state, kvrd::customTypes::INIT_FAILED);
    device->dropDeleteDevice();
    // Dropping leaves the state as it is, whereas stop() brings it back to IDLE even though there
    // is no driver.
    QCOMPARE(device->state, kvrd::customTypes::INIT_FAILED);
    device->stop();
    QCOMPARE(device->state, kvrd::customTypes::IDLE);
}

void tst_hardware_device::statusReportsDriveTheStateInTheOwnerThread()
{
    auto item = description(QStringLiteral("1,2,4"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QVERIFY(device->driver);
    QCOMPARE(device->state, kvrd::customTypes::IDLE);

    QList<ADCState> seen;
    QList<ADCState> stateAtSignal;
    bool inOwnerThread = true;
    kvr::hw::adc* driver = device->driver;
    connect(device.get(), &hardware_device::statusChanged, this, [&](ADCState state) {
        seen.append(state);
        // Recorded next to the signal's argument to show that the new state is already stored when
        // the signal goes out; a slot may therefore read the device instead of its argument.
        stateAtSignal.append(device->state);
        inOwnerThread = inOwnerThread && QThread::currentThread() == thread();
        // Releases the next code only after this one was handled, so reports come one at a time
        // and the lists hold the states in order.
        go(driver);
    });
    device->start();
    // start itself leaves the state to the driver's reports.
    QCOMPARE(device->state, kvrd::customTypes::IDLE);
    QTRY_COMPARE(seen.size(), 3);
    // Three codes were given; the extra wait would reveal a fourth signal.
    QTest::qWait(20);
    const QList<ADCState> expected{kvrd::customTypes::INIT_IN_PROGRESS, kvrd::customTypes::OK,
                                   kvrd::customTypes::FAILED};
    QCOMPARE(seen, expected);
    QCOMPARE(stateAtSignal, expected);
    QVERIFY(inOwnerThread);
    QCOMPARE(device->getStateDescription(), QStringLiteral("FAILED"));
}

void tst_hardware_device::codesOutsideTheTableKeepTheState()
{
    // 5 and -1 are not status codes a driver may report, although 5 has a state name of its own.
    // Such a report is logged and the signal is still emitted, with the state unchanged: 2, 5, -1,
    // 0 gives OK, OK, OK, IDLE.
    auto item = description(QStringLiteral("2,5,-1,0"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QList<ADCState> seen;
    kvr::hw::adc* driver = device->driver;
    connect(device.get(), &hardware_device::statusChanged, this, [&](ADCState state) {
        seen.append(state);
        go(driver);
    });
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral(R"(\[hardware_device\] _statusChanged \[ 5 \]$)")));
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral(R"(\[hardware_device\] _statusChanged \[ -1 \]$)")));
    device->start();
    QTRY_COMPARE(seen.size(), 4);
    QTest::qWait(20);
    QCOMPARE(seen, (QList<ADCState>{kvrd::customTypes::OK, kvrd::customTypes::OK, kvrd::customTypes::OK,
                                    kvrd::customTypes::IDLE}));
}

void tst_hardware_device::driverReceivesTheChannelArray()
{
    auto item = description(QStringLiteral("2"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    device->start();
    kvr::hw::adc* driver = device->driver;
    // Read straight after start() with no event loop in between, so the channels, id and rate must
    // have reached the driver before start() returned.
    QCOMPARE(driver->config(), QJsonValue(item->signalsModel->modelToJson()));
    QCOMPARE(driver->id(), QStringLiteral("2"));
    QCOMPARE(driver->rate(), 1000.0);
    QCOMPARE(driver->channel_count(), 2);
    QCOMPARE(driver->ai(0)->name(), QStringLiteral("shaft"));
    QCOMPARE(driver->ai(0)->unit(), QStringLiteral("m/s^2"));
    QCOMPARE(driver->ai(1)->name(), QStringLiteral("housing"));
    QCOMPARE(driver->ai(1)->unit(), QStringLiteral("mm/s"));
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
}

void tst_hardware_device::startActsOnlyInIdle()
{
    auto item = description(QStringLiteral("2"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QSignalSpy spy(device.get(), &hardware_device::statusChanged);
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
    const QJsonValue config = device->driver->config();

    // Changes the description behind the running driver. If the second start() were carried out,
    // the driver's configuration would now have one channel and differ from the copy taken above.
    item->signalsModel->deleteItem(item->signalsModel->index(0, 0));
    device->start();
    // Parameter 1 of the test driver counts its runs: still 1 here after two calls of start(), and
    // 2 after the real restart in the next test.
    QCOMPARE(parameter(device->driver, 1).toInt(), 1);
    QCOMPARE(device->driver->config(), config);
    QVERIFY(device->driver->isRunning());
    QTest::qWait(20);
    QCOMPARE(spy.count(), 1);
}

void tst_hardware_device::stopEndsAnInitialisingDriverAndRestartsConnectOnce()
{
    // With the single code 1 the driver stays in its initialising phase, its thread still running,
    // until it is stopped.
    auto item = description(QStringLiteral("1"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QSignalSpy spy(device.get(), &hardware_device::statusChanged);
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::INIT_IN_PROGRESS);
    QVERIFY(device->driver->isRunning());

    device->stop();
    // Checked without waiting: when stop() returns, the thread has ended and the state is IDLE.
    QVERIFY(!device->driver->isRunning());
    QCOMPARE(device->state, kvrd::customTypes::IDLE);

    // The id is read again at each start, so the second run reports 2, not 1.
    item->deviceId = QStringLiteral("2");
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
    QTest::qWait(20);
    // One report per status: the second start did not connect again.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(parameter(device->driver, 1).toInt(), 2);
}

void tst_hardware_device::reportQueuedBeforeDropIsIgnored()
{
    auto item = description(QStringLiteral("1"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    QSignalSpy spy(device.get(), &hardware_device::statusChanged);
    device->start();
    // The report is queued, not yet delivered, when the driver goes.
    QVERIFY(waitForStatus(device->driver, 1));
    device->dropDeleteDevice();
    QVERIFY(!device->driver);
    // Gives the pending report its chance to be delivered. Had it been acted on, there would be
    // one signal and the state would be INIT_IN_PROGRESS.
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(device->state, kvrd::customTypes::IDLE);
}

// Both ways of dropping must behave alike; the rows differ only in the method called and in the
// line it logs.
void tst_hardware_device::dropTwice_data()
{
    QTest::addColumn<bool>("deleteVariant");
    QTest::addColumn<QString>("line");
    QTest::newRow("dropDeleteDevice") << true << "device dropped and deleted";
    QTest::newRow("dropDevice") << false << "device dropped";
}

void tst_hardware_device::dropTwice()
{
    QFETCH(bool, deleteVariant);
    QFETCH(QString, line);
    auto item = description(QStringLiteral("2"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
    // A QPointer turns null when its object is deleted, so it can still be asked after the drop,
    // when a plain pointer would dangle.
    QPointer<kvr::hw::adc> driver = device->driver;
    const auto drop = [&] {
        deleteVariant ? device->dropDeleteDevice() : device->dropDevice();
    };
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral(R"(\[hardware_device\] %1$)").arg(line)));
    drop();
    // No event loop has run since the drop, so the driver was deleted within the call and not by a
    // deferred deletion.
    QVERIFY(driver.isNull());
    QVERIFY(!device->driver);
    // The state stays; a second drop does nothing, nor does start.
    QCOMPARE(device->state, kvrd::customTypes::OK);
    drop();
    QCOMPARE(device->state, kvrd::customTypes::OK);
    device->start();
    QCOMPARE(device->state, kvrd::customTypes::OK);
}

void tst_hardware_device::secondBindingReleasesTheFirstDriver()
{
    auto item = description(QStringLiteral("2"));
    std::unique_ptr<hardware_device> device(m_host->createDevice(item.get()));
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
    QPointer<kvr::hw::adc> first = device->driver;
    bool finished = false;
    // Direct, because the signal comes from the driver's thread. A queued call would need the
    // event loop, which does not run before the check, and the flag would still be false.
    connect(
        first, &QThread::finished, this, [&finished] { finished = true; }, Qt::DirectConnection);

    auto* second = new kvr::hw::generator(nullptr);
    // Binding a new driver ends the thread of the old one, deletes it and sets the state back to
    // IDLE, all before the call returns.
    device->setDevice(second);
    QVERIFY(finished);
    QVERIFY(first.isNull());
    QCOMPARE(device->driver, second);
    QCOMPARE(device->state, kvrd::customTypes::IDLE);
}

void tst_hardware_device::destructionStopsARunningDriver()
{
    auto item = description(QStringLiteral("2"));
    // A plain pointer, since deleting the device is the step under test.
    auto* device = m_host->createDevice(item.get());
    device->start();
    QTRY_COMPARE(device->state, kvrd::customTypes::OK);
    QPointer<kvr::hw::adc> driver = device->driver;
    QVERIFY(driver->isRunning());
    bool finished = false;
    connect(
        driver, &QThread::finished, this, [&finished] { finished = true; }, Qt::DirectConnection);
    delete device;
    // Qt aborts the program when a QThread is destroyed while it still runs, so the destructor has
    // to end the thread before it deletes the driver.
    QVERIFY(finished);
    QVERIFY(driver.isNull());
}

void tst_hardware_device::stateDescriptions_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("IDLE") << 0 << "IDLE";
    QTest::newRow("INIT_IN_PROGRESS") << 1 << "INIT_IN_PROGRESS";
    QTest::newRow("OK") << 2 << "OK";
    QTest::newRow("INIT_FAILED") << 3 << "INIT_FAILED";
    QTest::newRow("FAILED") << 4 << "FAILED";
    QTest::newRow("DRIVER_NOT_FOUND") << 5 << "DRIVER_NOT_FOUND";
    // The values just outside the enumeration on both sides share one fallback text.
    QTest::newRow("6") << 6 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void tst_hardware_device::stateDescriptions()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    // Neither description nor driver: the text depends on the state alone.
    hardware_device device(nullptr, nullptr);
    device.state = ADCState(state);
    QCOMPARE(device.getStateDescription(), text);
}

void tst_hardware_device::generatorRunsAsARealDevice()
{
    devices_item item;
    item.deviceName = QStringLiteral("generator");
    item.deviceId = QStringLiteral("gen");
    item.rate = 2000;
    hardware_device device(&item, nullptr);
    // Bound directly, without the plug-in host, so setDevice() is all a driver needs to be used.
    device.setDevice(new kvr::hw::generator(nullptr));
    QCOMPARE(device.state, kvrd::customTypes::IDLE);
    QSignalSpy spy(&device, &hardware_device::statusChanged);
    kvr::device* node = device.driver->kvr_device();
    // Blocks arrive in the generator's thread.
    std::atomic<int> blocks{0};
    connect(
        node, &kvr::device::recieved_data, this, [&blocks] { ++blocks; }, Qt::DirectConnection);

    device.start();
    QTRY_COMPARE(device.state, kvrd::customTypes::OK);
    QCOMPARE(node->rate(), 2000.0);
    // Two blocks rather than one, to see that data keeps coming after the first.
    QTRY_VERIFY(blocks.load() >= 2);

    device.stop();
    QVERIFY(!device.driver->isRunning());
    QCOMPARE(device.state, kvrd::customTypes::IDLE);
    // The generator reports its stop (status 0) too.
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<ADCState>(), kvrd::customTypes::IDLE);
}

QTEST_MAIN(tst_hardware_device)
#include "tst_hardware_device.moc"
