/*
 * Checks the device class against a scripted driver that answers the device's signals in the same
 * thread. The device asks its driver for things by emitting signals, and answers come back through
 * reference arguments or a return value, so a device with nothing connected shows the defaults.
 * The tests build their own device and compare the driver's log or a recorded signal list with the
 * exact expected order. In the tests with a driver it is declared after the device and so is
 * destroyed first, which means the stop() emitted by the dying device finds no driver. Locking is
 * tested with a second thread, either a probe that tries to take the input lock or a thread that
 * holds it while the device is deleted.
 */
#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"

#include "test_support.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QResource>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <thread>

using kvr::analog_data;
using kvr::data_model_node;
using kvr::device;

namespace {

// Stands in for a driver: answers the device's requests and logs them.
class fake_driver : public QObject
{
    Q_OBJECT
public:
    // The connections have this as context, so they end with the driver and cannot run on a
    // destroyed one. The pointer to the device is borrowed, and the device has to outlive the
    // driver's slots.
    explicit fake_driver(device* d) : m_device(d)
    {
        connect(d, &device::save_device, this, [this](QDomElement& e) {
            e.setAttribute("driver_attr", "fake");
            log << "save_device";
        });
        // The element arrives by value, but a QDomElement is a handle to a shared node, so the
        // attribute stored by save_device can be read here.
        connect(d, &device::load_device, this,
                [this](QDomElement e) { log << "load_device " + e.attribute("driver_attr"); });
        connect(d, &device::start, this, &fake_driver::on_start);
        connect(d, &device::restart, this, [this] { log << "restart"; });
        connect(d, &device::stop, this, [this] { log << "stop"; });
        connect(d, &device::get_type, this, [] { return QStringLiteral("fake type"); });
        connect(d, &device::get_settings, this, [this](QJsonObject& s) {
            s.insert("00_name", QJsonObject{{"type", "text"}, {"value", m_device->name()}});
            s.insert("01_rate", QJsonObject{{"type", "double"}, {"value", m_device->rate()}});
        });
        // For a name other than "rate" the slot leaves res as it came in. The device then reports
        // the setting as refused, which the "bogus" check in driver_requests() relies on.
        connect(d, &device::set_setting_value, this,
                [this](const QString& name, const QVariant& v, bool& res) {
                    if (name == "rate") {
                        m_device->set_rate(v.toDouble());
                        res = true;
                    }
                });
        connect(d, &device::set_settings_values, this,
                [this](const QJsonObject& s) { log << "settings " + s.keys().join(","); });
        connect(d, &device::get_is_running_value, this, [this](bool& v) { v = running; });
        // The answer depends on the index, so a test can tell that the index was passed on:
        // parameter 4 gives 40.
        connect(d, &device::get_device_parameter, this, [](int i, QVariant& v) { v = i * 10; });
        connect(d, &device::set_device_parameter, this, [this](int i, const QVariant& v) {
            log << QString("parameter %1 %2").arg(i).arg(v.toString());
        });
        connect(d, &device::get_device_data_block, this, [](double& v) { v = 0.1; });
        // The value is logged before it is limited, and the limited value is written back through
        // the reference. For 2.5 the log says 2.5 while v and adjusted become 1.
        connect(d, &device::set_device_data_block, this, [this](double& v) {
            log << QString("data_block %1").arg(v);
            v = std::min(v, 1.0);
            adjusted = v;
        });
    }

    QStringList log;
    bool running = false;
    double adjusted = 0;
    int inputs = 2;
    int status_on_start = 2;
    int status_later = -1; // set through the event loop after start, when not -1

private:
    // Plays the part of a driver that finds its inputs during start: it creates them first and
    // sets the status afterwards, so whoever reacts to the status finds the inputs in place.
    void on_start(QString id, double rate)
    {
        log << QString("start %1 %2").arg(id).arg(rate);
        // Counting from the inputs already present means a second start only tops up to the wanted
        // number and adds no duplicates.
        for (int i = int(m_device->count_ai()); i < inputs; ++i) {
            auto* in = new analog_data(m_device, false);
            in->set_name(QString("ai%1").arg(i));
            m_device->add_ai(in);
        }
        m_device->set_status(status_on_start);
        if (status_later != -1)
            QTimer::singleShot(30, this, [this] {
                // Logged before the status is set, so that anything the device requests in
                // response to the new status appears after this entry.
                log << QString("status %1").arg(status_later);
                m_device->set_status(status_later);
            });
    }

    device* m_device;
};

// The document belongs to the caller, so it stays alive while the test uses the returned element.
QDomElement parse(QDomDocument& doc, const QString& xml)
{
    doc.setContent(xml);
    return doc.documentElement();
}

} // namespace

class tst_device : public QObject
{
    Q_OBJECT

private slots:
    void status_icons_data();
    void status_icons();
    void status_signals();
    void without_driver();
    void driver_requests();
    void inputs();
    void rate_change();
    void received_blocks();
    void save();
    void load_data();
    void load();
    void load_waits_through_event_loop();
    void load_gives_up_after_five_seconds();
    void deletion_waits_for_data_thread();
    void lock_is_recursive_and_exclusive();
};

// Code -2 is here to show that a negative code is not special in itself: only -1, checked in
// status_signals(), means no icon. Codes outside 0 to 5 get the same icon as code 2.
void tst_device::status_icons_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("resource");
    QTest::newRow("idle") << 0 << ":/icon/device_idle";
    QTest::newRow("initialising") << 1 << ":/icon/device_init";
    QTest::newRow("running") << 2 << ":/icon/device_ok";
    QTest::newRow("start failed") << 3 << ":/icon/device_fail";
    QTest::newRow("lost") << 4 << ":/icon/device_fail";
    QTest::newRow("no driver") << 5 << ":/icon/device_fail";
    QTest::newRow("other code") << 6 << ":/icon/device_ok";
    QTest::newRow("negative code") << -2 << ":/icon/device_ok";
}

void tst_device::status_icons()
{
    QFETCH(int, code);
    QFETCH(QString, resource);
    device d;
    d.set_status(code);
    QCOMPARE(d.status_(), code);
    // Comparing with the resource bytes proves which icon was chosen, and isValid() guards against
    // a missing resource, where two empty arrays would compare equal.
    QResource res(resource);
    QVERIFY(res.isValid());
    QCOMPARE(d.icon(), res.uncompressedData());
    const QImage image = QImage::fromData(d.icon(), "PNG");
    QCOMPARE(image.size(), QSize(16, 16));
}

// A change of status emits three signals in a fixed order, and setting the current status emits
// nothing. The list records the order across signals, which separate spies could not show.
void tst_device::status_signals()
{
    device d;
    QCOMPARE(d.status_(), -1);
    QVERIFY(d.icon().isEmpty());
    QStringList order;
    connect(&d, &data_model_node::node_icon_changed, this,
            [&](data_model_node* n) { order << (n == &d ? "node_icon_changed" : "icon of another node"); });
    connect(&d, &device::status_changed, this, [&] { order << "status_changed"; });
    connect(&d, &data_model_node::parameter_changed, this,
            [&](const QString& name) { order << "parameter_changed(" + name + ")"; });

    d.set_status(-1);
    QVERIFY(order.isEmpty());
    d.set_status(0);
    QCOMPARE(order, QStringList({"node_icon_changed", "status_changed", "parameter_changed()"}));
    order.clear();
    d.set_status(0);
    QVERIFY(order.isEmpty());
    // Going back to -1 is a change like any other: the icon is emptied and the three signals are
    // emitted again.
    d.set_status(-1);
    QVERIFY(d.icon().isEmpty());
    QCOMPARE(order.size(), 3);
}

// With no driver connected the requests go unanswered, and the device has to return harmless
// defaults: false, zero, an empty string, an invalid QVariant or a null input.
void tst_device::without_driver()
{
    device d;
    QSignalSpy changed(&d, &data_model_node::parameter_changed);
    QVERIFY(d.settings().isEmpty());
    QVERIFY(!d.set_parameter("rate", 1000));
    QVERIFY(!d.set_parameter("name", "x"));
    // A refused parameter must not be announced as changed, not even for the name, which the
    // device itself holds.
    QCOMPARE(changed.count(), 0);
    QVERIFY(!d.is_running());
    QVERIFY(d.device_type().isEmpty());
    QCOMPARE(d.data_block(), 0.0);
    QVERIFY(!d.get_parameter(3).isValid());
    QCOMPARE(d.ai(0), nullptr);
    QCOMPARE(d.ai(d.count_ai()), nullptr);
    QVERIFY(!d.is_checkable());
    QCOMPARE(d.type(), data_model_node::device_node);
    QCOMPARE(d.rate(), 0.0);
    d.set_id("dev-1");
    QCOMPARE(d.property("id").toString(), QString("dev-1"));
}

void tst_device::driver_requests()
{
    device d;
    d.set_name("D");
    fake_driver drv(&d);
    QSignalSpy changed(&d, &data_model_node::parameter_changed);

    // QJsonObject returns its keys sorted, so the numeric prefixes fix the order in which settings
    // are listed.
    QCOMPARE(d.settings().keys(), QStringList({"00_name", "01_rate"}));
    QVERIFY(d.set_parameter("rate", "1000"));
    QCOMPARE(d.rate(), 1000.0);
    QCOMPARE(d.settings().value("01_rate").toObject().value("value").toDouble(), 1000.0);
    QVERIFY(!d.set_parameter("bogus", 1));
    // Two parameters were set, but only the accepted one is announced. The signal carries its
    // name, so a listener knows what to refresh.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QString("rate"));

    QVERIFY(!d.is_running());
    drv.running = true;
    QVERIFY(d.is_running());
    QCOMPARE(d.device_type(), QString("fake type"));
    QCOMPARE(d.data_block(), 0.1);
    QCOMPARE(d.get_parameter(4), QVariant(40));

    // An integer first argument selects the overload for numbered device parameters, which goes to
    // another driver signal than the named settings above.
    d.set_parameter(2, QVariant("x"));
    d.set_data_block(2.5);
    d.set_settings(QJsonObject{{"rate", 10}, {"name", "n"}});
    // The keys appear as name,rate although rate was inserted first, again because QJsonObject
    // sorts them.
    QCOMPARE(drv.log, QStringList({"parameter 2 x", "data_block 2.5", "settings name,rate"}));
    QCOMPARE(drv.adjusted, 1.0);

    d.set_gui_config(QJsonDocument(QJsonObject{{"a", 1}}));
    QCOMPARE(d.get_gui_config().object().value("a").toInt(), 1);
}

void tst_device::inputs()
{
    device d;
    QPointer<analog_data> a = new analog_data(&d, false);
    QPointer<analog_data> b = new analog_data(&d, false);
    QPointer<analog_data> c = new analog_data(&d, false);
    // A child of an input is not an input of the device: the count below stays at 3, although
    // clear() has to remove this one too.
    auto* derived = new analog_data(a.data(), false);
    d.add_ai(a);
    d.add_ai(b);
    d.add_ai(c);
    QCOMPARE(d.count_ai(), size_t(3));
    QCOMPARE(d.ai(1), b.data());
    QCOMPARE(d.ai(3), nullptr);

    // An input deleted on its own leaves the list instead of dangling in it.
    delete b;
    // The list closes the gap left by b, so c moves from index 2 to index 1. Code that keeps an
    // index across a deletion would then address another input.
    QCOMPARE(d.count_ai(), size_t(2));
    QCOMPARE(d.ai(1), c.data());

    QPointer<analog_data> derived_guard = derived;
    // Clearing deletes the inputs themselves and with them their children, which the QPointers
    // reveal by turning null.
    d.clear();
    QCOMPARE(d.count_ai(), size_t(0));
    QVERIFY(a.isNull() && c.isNull() && derived_guard.isNull());
    QCOMPARE(d.count(), 0);
}

// A new rate makes the old samples meaningless, so the device purges its inputs and passes the
// rate on to them. Both device signals are recorded in one list to fix their order.
void tst_device::rate_change()
{
    device d;
    d.set_rate(100);
    auto* in = new analog_data(&d, false);
    d.add_ai(in);
    in->assign({1, 2, 3});
    QSignalSpy input_rate(in, &analog_data::rate_changed);
    QStringList order;
    // The probe has to outlive the listener, because its thread waits for the input lock before it
    // ends and set_rate() still holds that lock while the listener runs. It is joined after
    // set_rate() has returned.
    std::unique_ptr<test::lock_probe> probe;
    // Starts as true, so the check below can pass only if the listener really ran and the probe
    // failed to get the lock.
    bool taken_elsewhere = true;
    connect(&d, &device::rate_changed, this, [&] {
        order << "rate_changed";
        probe = std::make_unique<test::lock_probe>(&d);
        taken_elsewhere = probe->acquired_within(50);
    });
    connect(&d, &device::dev_rate_changed, this,
            [&](device* sender) { order << (sender == &d ? "dev_rate_changed" : "from another device"); });

    // The current rate: no purge, no signals.
    d.set_rate(100);
    QVERIFY(order.isEmpty());
    QCOMPARE(input_rate.count(), 0);
    QCOMPARE(in->size(), size_t(3));

    d.set_rate(200);
    QVERIFY(probe);
    probe->join();
    QVERIFY(!taken_elsewhere); // listeners run under the input lock
    QCOMPARE(order, QStringList({"rate_changed", "dev_rate_changed"}));
    QCOMPARE(input_rate.count(), 1);
    // After the purge an input is not empty but holds a single zero, so its front value can still
    // be read.
    QCOMPARE(in->size(), size_t(1));
    QCOMPARE(in->front_value(), 0.0);
    QCOMPARE(in->get_rate(), 200.0);

    // A NaN always counts as a change.
    device n;
    // NaN is unequal to itself, so a comparison with the current rate cannot filter out the second
    // call, and two calls give two signals.
    QSignalSpy nan_rate(&n, &device::rate_changed);
    n.set_rate(std::numeric_limits<double>::quiet_NaN());
    n.set_rate(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(nan_rate.count(), 2);
}

void tst_device::received_blocks()
{
    device d;
    QSignalSpy received(&d, &device::recieved_data);
    d.emit_received_data();
    d.emit_received_data();
    QCOMPARE(d.received_blocks(), 2);
    QCOMPARE(received.count(), 2);
    // The signal carries the sending device, so one slot can serve several devices.
    QCOMPARE(received.at(0).at(0).value<device*>(), &d);
    d.reset_cnt();
    QCOMPARE(d.received_blocks(), 0);
}

void tst_device::save()
{
    device d;
    d.set_name("Dev");
    fake_driver drv(&d);
    auto* in = new analog_data(&d, false);
    in->set_name("ai0");
    d.add_ai(in);

    QDomDocument doc;
    QDomElement root = doc.createElement("device");
    doc.appendChild(root);
    d.save(root);
    QCOMPARE(drv.log, QStringList({"save_device"}));

    QDomDocument parsed;
    // The document is written out and parsed again, so the checks cover what a saved file would
    // hold and not only the nodes in memory.
    const QDomElement e = test::reparse(doc, parsed);
    QCOMPARE(e.attribute("driver_attr"), QString("fake"));
    // The saved node type is the class name with its namespace. Renaming the class would change
    // the saved text.
    QCOMPARE(e.attribute("node"), QString("kvr::device"));
    QCOMPARE(e.attribute("name"), QString("Dev"));
    QCOMPARE(e.firstChildElement("child").attribute("name"), QString("ai0"));
}

// The column last is the request expected at the end of loading. Only a stored 1 leads to a
// restart, while 0, a missing attribute and text that is not a number lead to a stop. With
// connection_only set, nothing follows the start.
void tst_device::load_data()
{
    QTest::addColumn<QString>("is_running");
    QTest::addColumn<bool>("connection_only");
    QTest::addColumn<QString>("last");
    QTest::newRow("was running") << R"(is_running="1")" << false << "restart";
    QTest::newRow("was stopped") << R"(is_running="0")" << false << "stop";
    QTest::newRow("no attribute") << "" << false << "stop";
    QTest::newRow("not a number") << R"(is_running="yes")" << false << "stop";
    QTest::newRow("connection only") << R"(is_running="1")" << true << "start dev-7 500";
}

void tst_device::load()
{
    QFETCH(QString, is_running);
    QFETCH(bool, connection_only);
    QFETCH(QString, last);
    QDomDocument doc;
    // Three children are stored but the driver creates two inputs, so "extra" has nothing to be
    // loaded into and the device ends with two children.
    const QDomElement e = parse(doc, QString(R"(<device %1 id="dev-7" rate="500" name="Saved" driver_attr="x">
        <child name="first" unit="g" scale="2"/><child name="second"/><child name="extra"/></device>)")
                                         .arg(is_running));
    device d;
    // The property has to be set before load(), which decides by it whether to end with restart or
    // stop.
    if (connection_only)
        d.setProperty("connection_only", true);
    fake_driver drv(&d);
    QSignalSpy rate(&d, &device::rate_changed);
    QStringList names_at_end;
    QObject context; // gone before the device, whose destruction emits stop()
    // Reading the name while the final request is being delivered shows what a driver would see
    // then: the saved name, not the "ai0" given at start.
    connect(&d, &device::restart, &context, [&] { names_at_end << d.ai(0)->name(); });
    connect(&d, &device::stop, &context, [&] { names_at_end << d.ai(0)->name(); });

    d.load(e);
    QCOMPARE(drv.log.first(), QString("load_device x"));
    QCOMPARE(drv.log.at(1), QString("start dev-7 500"));
    QCOMPARE(drv.log.last(), last);
    QCOMPARE(drv.log.size(), connection_only ? 2 : 3);
    QCOMPARE(d.id(), QString("dev-7"));
    QCOMPARE(d.rate(), 500.0);
    // Loading sets the rate without announcing it, unlike set_rate().
    QCOMPARE(rate.count(), 0);
    QCOMPARE(d.name(), QString("Saved"));
    QCOMPARE(d.ai(0)->name(), QString("first"));
    QCOMPARE(d.ai(0)->unit(), QString("g"));
    QCOMPARE(d.ai(0)->scale(), 2.0);
    QCOMPARE(d.ai(1)->name(), QString("second"));
    QCOMPARE(d.count(), 2);
    // Children were loaded before the final request.
    if (!connection_only)
        QCOMPARE(names_at_end, QStringList({"first"}));
}

// The driver starts with status 1 and reaches status 2 through a 30 ms timer. That timer can fire
// only if load() processes events while it waits, so a plain sleep would never see the change.
void tst_device::load_waits_through_event_loop()
{
    QDomDocument doc;
    const QDomElement e = parse(doc, R"(<device is_running="1"><child name="loaded"/></device>)");
    device d;
    fake_driver drv(&d);
    drv.status_on_start = 1;
    drv.status_later = 2;
    d.load(e);
    // The element has no id, rate or driver_attr, which explains the trailing space after
    // load_device and the two spaces before the 0.
    QCOMPARE(drv.log, QStringList({"load_device ", "start  0", "status 2", "restart"}));
    QCOMPARE(d.status_(), 2);
    QCOMPARE(d.ai(0)->name(), QString("loaded"));
}

// The status stays at 1, so the wait runs out. Loading still goes on: the children are read and
// the final stop is requested.
void tst_device::load_gives_up_after_five_seconds()
{
    QDomDocument doc;
    const QDomElement e = parse(doc, R"(<device><child name="loaded"/></device>)");
    device d;
    fake_driver drv(&d);
    drv.status_on_start = 1;
    QElapsedTimer timer;
    timer.start();
    d.load(e);
    // A lower bound only: the wait is 500 sleeps of 10 ms.
    QVERIFY(timer.elapsed() >= 4900);
    QCOMPARE(d.status_(), 1);
    QCOMPARE(d.ai(0)->name(), QString("loaded"));
    QCOMPARE(drv.log.last(), QString("stop"));
}

// Deleting the device must wait for a thread that holds the input lock, or that thread would go on
// using inputs that are gone.
void tst_device::deletion_waits_for_data_thread()
{
    auto* d = new device;
    auto* in = new analog_data(d, false);
    d->add_ai(in);
    // locked makes sure the deletion begins while the other thread has the lock. released is set
    // just before the unlock, so it must be true by the time an input can be deleted.
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread data_thread([&] {
        d->lock_ai("pop_data");
        locked = true;
        QThread::msleep(100);
        released = true;
        d->unlock_ai("pop_data");
    });
    while (!locked.load())
        QThread::yieldCurrentThread();
    bool released_first = false;
    // The input announces its deletion, and the flag is sampled at that moment. Sampling after
    // delete would not show which came first.
    connect(in, &data_model_node::deleting, this, [&] { released_first = released.load(); });
    delete d;
    data_thread.join();
    QVERIFY(released_first);
}

// Two locks by the same thread need two unlocks: after the first unlock the probe must still wait,
// and after the second it gets through.
void tst_device::lock_is_recursive_and_exclusive()
{
    device d;
    d.lock_ai("a");
    d.lock_ai("b");
    test::lock_probe probe(&d);
    QVERIFY(!probe.acquired_within(50));
    d.unlock_ai("b");
    QVERIFY(!probe.acquired_within(20));
    d.unlock_ai("a");
    QVERIFY(probe.acquired_within(10000));
}

// Creates a QCoreApplication, which gives the timers an event loop without needing a display.
// QImage works without a GUI application.
QTEST_GUILESS_MAIN(tst_device)
#include "tst_device.moc"
