/*
 * Tests how a project device is looked up by ID and type, and which commands its proxy lets
 * through to the driver. Each test adds the device of a fake_controller to a data_model, gives the
 * model to project_devices and calls find(), which returns a proxy or null with an error text.
 * Commands then go through the proxy, and the fake's log shows what arrived. The fakes and models
 * are declared before the engine and the lookup object, so they are destroyed after them.
 */
#include "q327_fixture.h"

#include <kvr_script/project_device.h>
#include <kvr_script/project_devices.h>

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

using kvr::scr::detail::project_device;
using kvr::scr::detail::project_devices;

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// "_data" appended, so such a pair must be renamed together.
class tst_project_devices : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void same_proxy_and_new_model();
    void changed_id_makes_proxy_unavailable();
    void other_type_has_default_status();
    void punch_id_data();
    void punch_id();
    void command_rights_data();
    void command_rights();
};

void tst_project_devices::lookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("error");
    QTest::newRow("trimmed") << " 26001 "
                             << "Q327"
                             << "ctrl26001"
                             << "";
    QTest::newRow("empty") << "  "
                           << ""
                           << ""
                           << "Укажите ID устройства проекта";
    // The ID is trimmed for the search, but the message quotes it as typed, hence the doubled
    // spaces around 7.
    QTest::newRow("missing") << " 7 "
                             << ""
                             << ""
                             << "Устройство проекта с ID  7  не найдено";
    QTest::newRow("duplicate")
        << "dup"
        << ""
        << ""
        << "Несколько устройств проекта имеют ID dup; уточните тип или исправьте дубликаты";
    // The same ID that is ambiguous without a type becomes unique with one, because just one of
    // the two "dup" devices has type Q327.
    QTest::newRow("duplicate by type") << "dup"
                                       << "Q327"
                                       << "ctrldup"
                                       << "";
    QTest::newRow("wrong type") << "other"
                                << "Q327"
                                << ""
                                << "Устройство проекта с ID other не найдено";
}

void tst_project_devices::lookup()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, found);
    QFETCH(QString, error);
    fake_controller a("26001"), b("dup"), c("dup", "other_driver"), d("other", "other_driver");
    kvr::data_model model;
    for (auto* f : {&a, &b, &c, &d})
        model.add_device(f->dev.get());
    QJSEngine engine;
    project_devices devices;
    QString message;
    // Without a model even an ID that exists later fails, with a message of its own and not with
    // "not found".
    QVERIFY(!devices.find("26001", "", &engine, message));
    QCOMPARE(message, QString("Модель проекта не задана"));
    devices.set_model(&model);

    // Cleared so that the comparison below sees just what this call writes; the successful rows
    // expect an empty text.
    message.clear();
    project_device* proxy = devices.find(id, type, &engine, message);
    QCOMPARE(message, error);
    QCOMPARE(proxy ? proxy->name() : QString(), found);
}

void tst_project_devices::same_proxy_and_new_model()
{
    fake_controller a;
    kvr::data_model model, other;
    model.add_device(a.dev.get());
    QJSEngine engine;
    project_devices devices;
    devices.set_model(&model);
    QString error;
    project_device* first = devices.find("26001", "Q327", &engine, error);
    QVERIFY(first);
    QCOMPARE(devices.find("26001", "Q327", &engine, error), first);
    // The proxy is a child of the engine passed to find(), so it lives no longer than that engine.
    QCOMPARE(first->parent(), &engine);
    QVERIFY(first->available());

    QSignalSpy changed(first, &project_device::automation_status_changed);
    devices.set_model(&other);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!first->available());
    // Going back to the first model does not revive the old proxy: the lookup has to build another
    // one.
    devices.set_model(&model);
    project_device* fresh = devices.find("26001", "Q327", &engine, error);
    QVERIFY(fresh && fresh != first && fresh->available());
}

void tst_project_devices::changed_id_makes_proxy_unavailable()
{
    fake_controller a;
    kvr::data_model model;
    model.add_device(a.dev.get());
    QJSEngine engine;
    project_devices devices;
    devices.set_model(&model);
    QString error;
    project_device* proxy = devices.find("26001", "Q327", &engine, error);
    QVERIFY(proxy);
    QVERIFY(proxy->automation_status().value("connected").toBool());

    // The proxy was found as 26001, so renaming its device cuts it off, although the device is
    // still in the model.
    a.dev->set_id("26002");
    QVERIFY(!proxy->available());
    QCOMPARE(proxy->name(), QString());
    // The arguments 1.0 and 100 are within the accepted ranges, so each refusal comes from the
    // lost device and not from a value check. A refused punch returns 0, the others false.
    QVERIFY(!proxy->set_target_pressure(1.0));
    QVERIFY(!proxy->drop_pressure());
    QCOMPARE(proxy->request_punch(100), 0u);
    QVERIFY(!proxy->stop_installation());
    QVERIFY(!proxy->resume_control());
    const QJsonObject status = proxy->automation_status();
    // The default of true makes a missing key fail here too; with the usual default of false it
    // would pass unnoticed.
    QCOMPARE(status.value("available").toBool(true), false);
    QCOMPARE(status.value("connected").toBool(true), false);
    QCOMPARE(status.value("block_reason").toString(), QString("Устройство больше недоступно в этом проекте"));
    QVERIFY(a.log.isEmpty());
}

void tst_project_devices::other_type_has_default_status()
{
    fake_controller a("26001", "other_driver");
    kvr::data_model model;
    model.add_device(a.dev.get());
    QJSEngine engine;
    project_devices devices;
    devices.set_model(&model);
    QString error;
    project_device* proxy = devices.find("26001", "", &engine, error);
    QVERIFY(proxy);
    const QJsonObject status = proxy->automation_status();
    // A device without the control API still reports the full set of fields, so a script can read
    // any of them without testing for the key.
    QCOMPARE(status.size(), 17);
    QCOMPARE(status.value("available").toBool(), true);
    // A missing key would read as Undefined, for which isNull() is false, so "pressure" has to be
    // present and null.
    QVERIFY(status.value("pressure").isNull());
    QCOMPARE(status.value("block_reason").toString(), QString("Плагин не предоставляет API управления"));
    QVERIFY(!proxy->set_target_pressure(1.0));
    QVERIFY(!proxy->stop_installation());
    QCOMPARE(proxy->request_punch(100), 0u);
    QVERIFY(a.log.isEmpty());
}

void tst_project_devices::punch_id_data()
{
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<uint>("expected");
    QTest::newRow("valid") << QJsonValue(17.0) << 17u;
    // 4294967295 is 2^32 - 1, the largest value a 32-bit unsigned ID can hold; the last row is one
    // above it and yields 0.
    QTest::newRow("largest") << QJsonValue(4294967295.0) << 4294967295u;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0u;
    QTest::newRow("zero") << QJsonValue(0.0) << 0u;
    QTest::newRow("negative") << QJsonValue(-3.0) << 0u;
    QTest::newRow("fractional") << QJsonValue(2.5) << 0u;
    QTest::newRow("too large") << QJsonValue(4294967296.0) << 0u;
}

void tst_project_devices::punch_id()
{
    QFETCH(QJsonValue, id);
    QFETCH(uint, expected);
    fake_controller a;
    // The row, and not the fake's own reply, decides what stands under "punch_id"; an Undefined
    // row leaves the key unset.
    a.publish_punch = false;
    if (!id.isUndefined())
        a.status["punch_id"] = id;
    kvr::data_model model;
    model.add_device(a.dev.get());
    QJSEngine engine;
    project_devices devices;
    devices.set_model(&model);
    QString error;
    project_device* proxy = devices.find("26001", "Q327", &engine, error);
    QSignalSpy changed(proxy, &project_device::automation_status_changed);
    QCOMPARE(proxy->request_punch(250), expected);
    // The command is logged in every row, so a result of 0 here means that no usable ID came back,
    // not that nothing was sent.
    QCOMPARE(a.log, QStringList{"single_punch=250"});
    QCOMPARE(changed.count(), 1);
}

// Each row: a change of the healthy status (or of the driver), the command
// and its value, and whether it reaches the driver.
void tst_project_devices::command_rights_data()
{
    // An empty field leaves the status healthy, a plain name overwrites that status field with the
    // value, and a name starting with "-" switches the fake's behavior, in which case the value is
    // not used.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("argument");
    QTest::addColumn<bool>("sent");
    const QJsonValue f(false);
    QTest::newRow("pressure") << "" << f << "set_target_pressure" << 2.5 << true;
    QTest::newRow("pressure above 6") << "" << f << "set_target_pressure" << 6.01 << false;
    QTest::newRow("pressure negative") << "" << f << "set_target_pressure" << -0.1 << false;
    // Comparisons with NaN are false, so a check written as "below 0 or above 6" would let it
    // pass; it has to be refused separately or by a check for being inside the range.
    QTest::newRow("pressure nan") << "" << f << "set_target_pressure" << qQNaN() << false;
    QTest::newRow("pressure not allowed") << "can_set_pressure" << f << "set_target_pressure" << 1.0 << false;
    QTest::newRow("control not allowed") << "control_allowed" << f << "set_target_pressure" << 1.0 << false;
    QTest::newRow("disconnected") << "connected" << f << "set_target_pressure" << 1.0 << false;
    QTest::newRow("punch fractional") << "" << f << "single_punch" << 10.5 << false;
    QTest::newRow("punch zero") << "" << f << "single_punch" << 0.0 << false;
    QTest::newRow("punch too long") << "" << f << "single_punch" << 60001.0 << false;
    QTest::newRow("punch not allowed") << "can_punch" << f << "single_punch" << 100.0 << false;
    QTest::newRow("drop not allowed") << "can_drop_pressure" << f << "drop_pressure" << 1.0 << false;
    QTest::newRow("resume not allowed") << "can_resume_control" << f << "resume_control" << 1.0 << false;
    // Stopping is the one command here that goes out although control is not allowed; it still
    // needs a connection and a readable status.
    QTest::newRow("stop without rights") << "control_allowed" << f << "stop_installation" << 1.0 << true;
    QTest::newRow("stop disconnected") << "connected" << f << "stop_installation" << 1.0 << false;
    QTest::newRow("no status group") << "-group" << f << "stop_installation" << 1.0 << false;
    QTest::newRow("status not an object") << "-status" << f << "stop_installation" << 1.0 << false;
    QTest::newRow("rejected by driver") << "-reject" << f << "drop_pressure" << 1.0 << false;
}

void tst_project_devices::command_rights()
{
    QFETCH(QString, field);
    QFETCH(QJsonValue, value);
    QFETCH(QString, command);
    QFETCH(double, argument);
    QFETCH(bool, sent);
    fake_controller a;
    if (field == "-group")
        a.publish_group = false;
    else if (field == "-status")
        a.publish_status = false;
    else if (field == "-reject")
        a.reject.insert(command);
    else if (!field.isEmpty())
        a.status[field] = value;
    kvr::data_model model;
    model.add_device(a.dev.get());
    QJSEngine engine;
    project_devices devices;
    devices.set_model(&model);
    QString error;
    project_device* proxy = devices.find("26001", "Q327", &engine, error);
    QVERIFY(proxy);
    // The punch command returns an ID, so a nonzero ID counts as success to compare with the bool
    // results of the others.
    bool ok = false;
    if (command == "set_target_pressure")
        ok = proxy->set_target_pressure(argument);
    else if (command == "single_punch")
        ok = proxy->request_punch(argument) != 0;
    else if (command == "drop_pressure")
        ok = proxy->drop_pressure();
    else if (command == "resume_control")
        ok = proxy->resume_control();
    else
        ok = proxy->stop_installation();
    QCOMPARE(ok, sent);
    // A command the driver rejects returns false but still leaves one log entry; one refused by
    // the proxy leaves none.
    QCOMPARE(a.log.size(), sent || field == "-reject" ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_project_devices)
#include "tst_project_devices.moc"
