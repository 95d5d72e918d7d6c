// The recorder controller's driver registry: the supported-model list, driver
// states by what the "hw" folder holds, stream addresses, stream devices and
// device identifiers. This program's "hw" folder starts empty; each case puts
// in what it needs.

#include "recorder_controller_test_support.h"

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"

#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QSignalSpy>
#include <QTest>

using namespace recorder_test;

namespace {

// An editor whose defaults() and apply() the controller reaches by name.
class FakeEditor : public QObject
{
    Q_OBJECT
public:
    // Hands out fixed values that tell kept defaults from replaced ones: a created device should
    // still carry rate 1000, while the alias "default" should have been overwritten by the
    // controller. Q_INVOKABLE puts the method into the meta-object, which a call by name needs.
    Q_INVOKABLE QVariantMap defaults(const QString& kind)
    {
        defaultsKind = kind;
        return {{QStringLiteral("rate"), 1000}, {QStringLiteral("alias"), QStringLiteral("default")}};
    }
    // Logs the call, keeps the values of the latest one and answers with whatever the case has put
    // into reply. Nothing is stored in a project, so a success reply makes the controller believe
    // in a device that does not exist there.
    Q_INVOKABLE QVariantMap apply(const QString& kind, const QString& key, const QVariantMap& values,
                                  const QString& parentKey)
    {
        calls << QStringList{kind, key, parentKey};
        applied = values;
        return reply;
    }

    // Stays empty until defaults() is called, so it also shows whether the controller asked for
    // defaults at all.
    QString defaultsKind;
    // One entry of kind, key and parent key for each apply(). An empty list proves that the
    // controller stopped before it reached the editor.
    QList<QStringList> calls;
    QVariantMap applied;
    // Must be set before the controller calls apply(); left alone it is an empty map, with neither
    // a success nor an error entry.
    QVariantMap reply;
};

} // namespace

// The cases share one "hw" folder on disk, so they depend on init() for their independence. A case
// that needs a driver installs it itself, and one that installs nothing relies on seeing every
// supported driver as missing.
class RecorderControllerRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every data row too, not only before every function. Without it the
    // driver installed by the "w420 deployed" row would still lie there for the rows that follow.
    void init() { emptyHwFolder(); }
    // No init() follows the last case, so its driver has to be removed here or it would stay
    // behind for the next run of the program.
    void cleanupTestCase() { emptyHwFolder(); }

    void parsesModelList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("models");
        QTest::newRow("plain") << QByteArray("a\nb\n") << QStringList{"a", "b"};
        // The repeat is dropped at its second place, so the first occurrence sets the order:
        // Rivulet, w410, Rivulet gives Rivulet, w410. The carriage return must not stay on the
        // name, or no later comparison with "w410" would match.
        QTest::newRow("CR LF and a repeat")
            << QByteArray("Rivulet\r\nw410\r\nRivulet\r\n") << QStringList{"Rivulet", "w410"};
        // Names are trimmed before the empty check, so the line holding only a tab disappears. The
        // final "y" has no line end and still counts.
        QTest::newRow("blanks and empty lines") << QByteArray("\n  x  \n\n\t\ny") << QStringList{"x", "y"};
        // Repeats are found by exact comparison: "NI" stays beside "ni", and only the third line
        // is a repeat.
        QTest::newRow("case kept apart") << QByteArray("ni\nNI\nni") << QStringList{"ni", "NI"};
        QTest::newRow("UTF-8") << QByteArray("прибор\n") << QStringList{QStringLiteral("прибор")};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    void parsesModelList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, models);
        // The parser is called on the class, without a controller, so the rows depend on neither a
        // project nor the "hw" folder.
        QCOMPARE(RecorderController::parseDeviceModels(text), models);
    }

    // The delivered list reaches a program that never loads the QML module.
    void deliveredModelList()
    {
        // With false as its second argument the fixture leaves its project closed. The list of
        // supported models must be there even so.
        Fixture f({}, false);
        QCOMPARE(f.recorder()->supportedDeviceModels(),
                 (QStringList{"Rivulet", "Trellis", "w410", "w420", "w470", "ni"}));
    }

    // The rows give the whole status map for a model and a folder content. The columns supported,
    // available and deployed grow one by one: a supported model may lack a driver, and an
    // available driver may still not be deployed with the application.
    void driverStatus_data()
    {
        QTest::addColumn<QString>("model");
        // "none" leaves the folder empty, "garbage" writes a file that is no library, "deployed"
        // installs a driver before the controller exists, and "hostOnly" installs it between the
        // controller's creation and the opening of the project.
        QTest::addColumn<QString>("setup"); // none, garbage, deployed, hostOnly
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("deployed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("hint");

        const QString adlink = QStringLiteral("Дополнительно требуется системный драйвер ADLINK USB-DASK. "
                                              "Используйте идентификатор модуля из рабочего проекта kvrd.");
        // %1 stands for the driver's full path, which is known only when the row runs;
        // driverStatus() fills it in.
        const QString missing =
            QStringLiteral("Отсутствует %1. Нужен драйвер от той же версии SDK и комплекта "
                           "Qt, что у анализатора. После добавления перезапустите "
                           "приложение.");
        // An empty model has its own text asking for a choice, instead of the "not included" text
        // with empty quotes. Like the other unsupported rows it has no hint.
        QTest::newRow("empty model") << QString() << "none"
                                     << "unsupported" << false << false << false
                                     << QStringLiteral("Выберите модель устройства.") << QString();
        QTest::newRow("unknown model")
            << "w999"
            << "none"
            << "unsupported" << false << false << false
            << QStringLiteral("Драйвер «w999» не включён в текущий набор анализатора. Просмотр сохранённых "
                              "записей доступен.")
            << QString();
        // The model "Rivulet" is supported, but the name is compared exactly, so "rivulet" is as
        // unknown as "w999".
        QTest::newRow("case matters") << "rivulet"
                                      << "none"
                                      << "unsupported" << false << false << false
                                      << QStringLiteral("Драйвер «rivulet» не включён в текущий набор "
                                                        "анализатора. Просмотр сохранённых записей доступен.")
                                      << QString();
        QTest::newRow("w410 missing") << "w410"
                                      << "none"
                                      << "missing" << true << false << false << missing << adlink;
        // A file at the right path is not enough: the state comes from the attempt to load it. The
        // hint stays the same as for the missing driver, since it depends on the model and not on
        // the state.
        QTest::newRow("w410 not loadable")
            << "w410"
            << "garbage"
            << "loadFailed" << true << false << false
            << QStringLiteral("Файл %1 найден, но драйвер не загружен. Проверьте зависимости, разрядность и "
                              "соответствие Qt/SDK. После исправления перезапустите анализатор.")
            << adlink;
        QTest::newRow("w420 deployed")
            << "w420"
            << "deployed"
            << "loaded" << true << true << true
            << QStringLiteral("Драйвер «w420» загружен. Подключение прибора проверяется отдельно.") << adlink;
        // The driver works, so available is true, yet deployed is false and the message warns that
        // another computer needs its own copy. The difference from the row above comes only from
        // the moment of installation.
        QTest::newRow("w420 from the project's host only")
            << "w420"
            << "hostOnly"
            << "loaded" << true << true << false
            << QStringLiteral(
                   "Драйвер «w420» загружен из каталога SDK, а не из папки приложения. Для другого "
                   "ПК нужна его совместимая копия в hw.")
            << adlink;
        QTest::newRow("ni hint") << "ni"
                                 << "none"
                                 << "missing" << true << false << false << missing
                                 << QStringLiteral(
                                        "Дополнительно требуется NI-DAQmx. Используйте идентификатор "
                                        "устройства из его конфигурации NI.");
        QTest::newRow("w470 hint") << "w470"
                                   << "none"
                                   << "missing" << true << false << false << missing
                                   << QStringLiteral("W470 должен быть доступен среди аудиовходов Windows; "
                                                     "приложению нужен доступ к этому входу.");
        QTest::newRow("Rivulet hint") << "Rivulet"
                                      << "none"
                                      << "missing" << true << false << false << missing
                                      << QStringLiteral("Нужен запущенный Zevaziru. Идентификатор: "
                                                        "адрес:порт::слот, например 127.0.0.1:7000::0.");
        QTest::newRow("Trellis hint")
            << "Trellis"
            << "none"
            << "missing" << true << false << false << missing
            << QStringLiteral("Нужна библиотека adc.dll от того же SDK. Используйте идентификатор кластера и "
                              "настройки каналов из рабочего проекта kvrd; это не адрес Rivulet.");
    }
    void driverStatus()
    {
        QFETCH(QString, model);
        QFETCH(QString, setup);
        QFETCH(QString, state);
        QFETCH(bool, supported);
        QFETCH(bool, available);
        QFETCH(bool, deployed);
        QFETCH(QString, message);
        QFETCH(QString, hint);

        // The text file takes the driver's exact path, so the controller finds it and fails only
        // at loading. That separates "loadFailed" from "missing".
        if (setup == QLatin1String("garbage"))
            QVERIFY(session_test::writeFile(driverPath(model), "not a shared object"));
        // This has to come before the fixture, and the "hostOnly" installation after it. Swapping
        // the two would swap the expected deployed values, though the file is the same.
        if (setup == QLatin1String("deployed"))
            QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), model));
        Fixture f({}, false);
        if (setup == QLatin1String("hostOnly"))
            QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), model));
        QVERIFY(f.openProject());

        // An unsupported model has no driver file to name, so its path must be empty and not a
        // made-up location in "hw".
        const QString path = supported ? driverPath(model) : QString();
        const QVariantMap status = f.recorder()->deviceDriverStatus(model);
        QCOMPARE(status.value("model").toString(), model);
        QCOMPARE(status.value("state").toString(), state);
        QCOMPARE(status.value("supported").toBool(), supported);
        QCOMPARE(status.value("available").toBool(), available);
        QCOMPARE(status.value("deployed").toBool(), deployed);
        // arg() is called only for texts with a placeholder, because QString::arg() prints a
        // warning when there is nothing to replace.
        QCOMPARE(status.value("message").toString(), message.contains("%1") ? message.arg(path) : message);
        QCOMPARE(status.value("hint").toString(), hint);
        QCOMPARE(status.value("path").toString(), path);
        // The list of available models and the status of a single model must agree, for missing
        // and unsupported models as well as for loaded ones.
        QCOMPARE(f.recorder()->availableDeviceModels().contains(model), available);
    }

    // The device list carries the label rule, each device's driver state and
    // the refusals of a mobile device's connection and route, which the
    // window shows beside its disabled "Подключить" and "Сформировать маршрут".
    void deviceListOfProject()
    {
        const QJsonObject named = device("w410", "0", {channel(0, "a"), channel(1, "b")}, "Стенд", 2000);
        // No channels and an empty alias: this device shows what the list falls back to.
        const QJsonObject bare = device("ni", "dev1", {}, QString());
        // The mobile flag is added to the JSON before the fixture takes it, so the device is
        // already mobile when the project is loaded.
        QJsonObject mobile = device("w420", "0", {}, "Переносной");
        mobile.insert("isMobile", true);
        Fixture f({named, bare, mobile});
        const QVariantList devices = f.recorder()->devices();
        QCOMPARE(devices.size(), 3);
        const QVariantMap first = devices.at(0).toMap();
        QCOMPARE(first.value("uuid").toString(), uuidOf(named));
        // The label is the alias when there is one. The second device has none, so its label is
        // the model "ni" while its alias entry stays empty.
        QCOMPARE(first.value("label").toString(), QStringLiteral("Стенд"));
        QCOMPARE(first.value("model").toString(), QStringLiteral("w410"));
        QCOMPARE(first.value("identifier").toString(), QStringLiteral("0"));
        QCOMPARE(first.value("rate").toInt(), 2000);
        QCOMPARE(first.value("mobile").toBool(), false);
        QCOMPARE(first.value("channelCount").toInt(), 2);
        // The "hw" folder is empty here, so the driver is missing. That alone gives no
        // connectRefusal: a missing driver is reported through the driver entry, and the refusal
        // texts are left for other reasons.
        QCOMPARE(first.value("driver").toMap().value("state").toString(), QStringLiteral("missing"));
        QCOMPARE(first.value("connectRefusal").toString(), QString());
        QCOMPARE(first.value("routeRefusal").toString(), QString());
        const QVariantMap second = devices.at(1).toMap();
        QCOMPARE(second.value("label").toString(), QStringLiteral("ni"));
        QCOMPARE(second.value("alias").toString(), QString());
        QCOMPARE(second.value("connectRefusal").toString(), QString());
        QCOMPARE(second.value("routeRefusal").toString(), QString());
        const QVariantMap third = devices.at(2).toMap();
        QCOMPARE(third.value("mobile").toBool(), true);
        const QString refusal =
            QStringLiteral("Для мобильного устройства используйте обмен записями в редакторе проекта.");
        QCOMPARE(third.value("connectRefusal").toString(), refusal);
        // The refusal shown in the list and the error of the attempted call must be the same text;
        // otherwise the window would explain a disabled button differently from the call itself.
        QVERIFY(!f.recorder()->connectDevice(uuidOf(mobile)));
        QCOMPARE(f.recorder()->errorMessage(), refusal);
        const QString routeRefusal = QStringLiteral("Мобильное устройство используется через обмен записями. "
                                                    "Для онлайн-измерений выберите АЦП или Rivulet.");
        QCOMPARE(third.value("routeRefusal").toString(), routeRefusal);
        // Even the "empty" mode, which needs no points, is refused for a mobile device.
        QVERIFY(!f.recorder()->configureRoute("empty", uuidOf(mobile), uuidOf(mobile)));
        QCOMPARE(f.recorder()->errorMessage(), routeRefusal);
    }

    // The accepted form is host, colon, port, two colons, slot. The port runs from 1 to 65535 in
    // at most five digits, and the slot must fit a signed 32-bit integer.
    void streamAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("default") << "127.0.0.1:7000::0" << true;
        QTest::newRow("host name, highest port, long slot") << "zevaziru-01.plant_a:65535::123456" << true;
        QTest::newRow("blanks around") << "  10.0.0.2:7001::3 \t" << true;
        // 2147483647 is the highest value of a signed 32-bit integer. The row "slot beyond 32
        // bits" is one higher and must be refused rather than wrap to a negative slot.
        QTest::newRow("largest slot") << "h:1::2147483647" << true;
        QTest::newRow("port 0") << "127.0.0.1:0::0" << false;
        QTest::newRow("port 65536") << "127.0.0.1:65536::0" << false;
        // Read as a number this port would be 80 and in range, so the row shows that the count of
        // digits is limited as well.
        QTest::newRow("six port digits") << "127.0.0.1:000080::0" << false;
        QTest::newRow("single colon before slot") << "127.0.0.1:7000:0" << false;
        QTest::newRow("empty slot") << "127.0.0.1:7000::" << false;
        QTest::newRow("slot beyond 32 bits") << "h:1::2147483648" << false;
        QTest::newRow("negative slot") << "h:1::-1" << false;
        QTest::newRow("bracketed IPv6") << "[::1]:7000::0" << false;
        QTest::newRow("no port") << "127.0.0.1::0" << false;
        // Blanks are removed at the two ends only; one between host and colon makes the address
        // invalid.
        QTest::newRow("blank inside") << "127.0.0.1 :7000::0" << false;
        QTest::newRow("empty") << "" << false;
    }
    // Each row is used twice, for the check that returns a text and for the setter, so the two
    // cannot drift apart in what they accept.
    void streamAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        Fixture f;
        RecorderController* recorder = f.recorder();
        QCOMPARE(recorder->deviceConfigurationError("Rivulet", address).isEmpty(), valid);
        // Another model takes any identifier.
        QVERIFY(recorder->deviceConfigurationError("w410", address).isEmpty());

        QSignalSpy changed(recorder, &RecorderController::streamAddressChanged);
        recorder->setStreamAddress(address);
        QCOMPARE(recorder->streamAddress(),
                 valid ? address.trimmed() : RecorderController::defaultStreamAddress);
        // The signal marks a real change, not a call. The "default" row is valid but sets the
        // value already held, so it expects 0 signals, as the invalid rows do.
        QCOMPARE(changed.size(),
                 valid && address.trimmed() != RecorderController::defaultStreamAddress ? 1 : 0);
        // The setter refuses silently. A caller that wants to explain the refusal takes the text
        // from deviceConfigurationError().
        QCOMPARE(recorder->status(), QString());
    }

    void configurationErrorTexts()
    {
        Fixture f({}, false);
        RecorderController* recorder = f.recorder();
        // A model of blanks counts as no model at all and is refused whatever the identifier is.
        QCOMPARE(recorder->deviceConfigurationError(" \t", "0"),
                 QStringLiteral("Выберите драйвер устройства. Автоматическая подстановка другого драйвера "
                                "отключена."));
        // The trimmed identifier is checked, the untrimmed one quoted.
        QCOMPARE(
            recorder->deviceConfigurationError("Rivulet", " 0 "),
            QStringLiteral("Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. "
                           "Значение « 0 » не является адресом Zevaziru. Если это W460, проверьте модель "
                           "устройства: в шаблоне W460 используется w410 с идентификатором 0."));
        QVERIFY(recorder->deviceConfigurationError("Rivulet", " 127.0.0.1:7000::0 ").isEmpty());
        // The model is compared exactly.
        QVERIFY(recorder->deviceConfigurationError(" Rivulet", "0").isEmpty());
    }

    void streamAddressKeptWhileBusy_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("device held") << "device";
        QTest::newRow("connecting") << "connecting";
        QTest::newRow("recording") << "recording";
        QTest::newRow("live diagnostic") << "diagnostic";
    }
    void streamAddressKeptWhileBusy()
    {
        QFETCH(QString, condition);
        Fixture f;
        RecorderController::State state;
        // Each row raises a single flag, so busy() is shown to follow from every one of them
        // alone.
        state.deviceOpen = condition == QLatin1String("device");
        state.connecting = condition == QLatin1String("connecting");
        state.recording = condition == QLatin1String("recording");
        state.diagnosticRunning = condition == QLatin1String("diagnostic");
        f.recorder()->setTestState(state);
        QVERIFY(f.recorder()->busy());
        f.recorder()->setStreamAddress("10.1.1.1:7000::2");
        QCOMPARE(f.recorder()->streamAddress(), RecorderController::defaultStreamAddress);
        // While busy, adding a device returns an empty UUID and leaves the error text empty as
        // well, unlike most refusals in the next test. A caller cannot rely on an error message
        // here.
        QVERIFY(f.recorder()->addStreamDevice("10.1.1.1:7000::2").isEmpty());
        QCOMPARE(f.recorder()->errorMessage(), QString());
    }

    void addStreamDeviceRefusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("error");
        QTest::newRow("exchange runs")
            << "exchange"
            << "127.0.0.1:7000::1" << QStringLiteral("Сначала завершите или отмените получение данных.");
        // Without a project the call fails without a text, so this row expects empty strings for
        // both the error and the status.
        QTest::newRow("no project") << "noProject"
                                    << "127.0.0.1:7000::1" << QString();
        QTest::newRow("invalid address")
            << ""
            << "127.0.0.1:7000"
            << QStringLiteral("Укажите адрес в формате 127.0.0.1:7000::0 (адрес:порт::слот).");
        QTest::newRow("no stream driver")
            << "noDriver"
            << "127.0.0.1:7000::1"
            << QStringLiteral("Rivulet.dll не загружен. Проверьте каталог hw рядом с анализатором.");
        QTest::newRow("editor refuses") << "refuse"
                                        << "127.0.0.1:7000::1" << QStringLiteral("Нет места");
    }
    // Checks the refusals and how far each call got. Every failed call returns an empty UUID, and
    // its text goes to both errorMessage() and status().
    void addStreamDeviceRefusals()
    {
        QFETCH(QString, condition);
        QFETCH(QString, identifier);
        QFETCH(QString, error);
        // The driver is there for all rows but the one about its absence, so no other row can fail
        // for that reason.
        if (condition != QLatin1String("noDriver"))
            QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
        Fixture f({}, condition != QLatin1String("noProject"));
        FakeEditor editor;
        // The reply is a refusal in every row, but only the "refuse" row may get far enough to
        // receive it. Its error text has to reach the user unchanged.
        editor.reply = {{QStringLiteral("success"), false},
                        {QStringLiteral("error"), QStringLiteral("Нет места")}};
        f.recorder()->setTestEditor(&editor);
        if (condition == QLatin1String("exchange"))
            f.session->editor()->setTestExchangeBusy(true);

        QCOMPARE(f.recorder()->addStreamDevice(identifier), QString());
        QCOMPARE(f.recorder()->errorMessage(), error);
        QCOMPARE(f.recorder()->status(), error);
        // One call for "refuse" and none for the others: the exchange, project, address and driver
        // checks all come before the editor is asked to add anything.
        QCOMPARE(editor.calls.size(), condition == QLatin1String("refuse") ? 1 : 0);
    }

    void addStreamDeviceFindsOrCreates()
    {
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
        // The three devices test the match on model and address together. The first has the right
        // model with another slot; the third has the address asked for later, but under the model
        // w410.
        const QJsonObject other = device("Rivulet", "127.0.0.1:7000::1");
        const QJsonObject stream = device("Rivulet", "127.0.0.1:7000::2");
        const QJsonObject sameIdOtherModel = device("w410", "127.0.0.1:7000::3");
        Fixture f({other, stream, sameIdOtherModel});
        FakeEditor editor;
        f.recorder()->setTestEditor(&editor);

        // The address is trimmed before the search, so the blanks do not lead to a second device.
        // A device that is found is returned without touching the editor, and its address becomes
        // the stream address.
        QCOMPARE(f.recorder()->addStreamDevice(" 127.0.0.1:7000::2 "), uuidOf(stream));
        QVERIFY(editor.calls.isEmpty());
        QCOMPARE(f.recorder()->streamAddress(), QStringLiteral("127.0.0.1:7000::2"));

        const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
        editor.reply = {{QStringLiteral("success"), true}, {QStringLiteral("uuid"), created}};
        // Slot 3 exists only under w410, so a new device is asked for. The UUID returned is the
        // one from the editor's reply.
        QCOMPARE(f.recorder()->addStreamDevice("127.0.0.1:7000::3"), created);
        QCOMPARE(editor.defaultsKind, QStringLiteral("device"));
        // An empty key and an empty parent key go with a new device, and there is exactly one such
        // call.
        QCOMPARE(editor.calls, (QList<QStringList>{{"device", "", ""}}));
        QCOMPARE(editor.applied.value("alias").toString(), QStringLiteral("Rivulet · 127.0.0.1:7000::3"));
        QCOMPARE(editor.applied.value("deviceName").toString(), QStringLiteral("Rivulet"));
        QCOMPARE(editor.applied.value("deviceId").toString(), QStringLiteral("127.0.0.1:7000::3"));
        // The rate comes from defaults() and passes through untouched, while alias, model and
        // identifier are set by the controller. The values are therefore the editor's defaults
        // with three entries replaced.
        QCOMPARE(editor.applied.value("rate").toInt(), 1000);
    }

    // Through the session's own editor: the device is added to the project,
    // the project is marked changed and the same address then finds it.
    void addStreamDeviceThroughProjectEditor()
    {
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
        Fixture f;
        // Opening alone must not mark the project changed, or the later dirty check would prove
        // nothing.
        QVERIFY(!f.session->dirty());
        const QString created = f.recorder()->addStreamDevice("127.0.0.1:7000::4");
        // An empty or malformed result parses to a null UUID. The controller's error is printed
        // then, which tells why the device was not added.
        QVERIFY2(!QUuid::fromString(created).isNull(), qPrintable(f.recorder()->errorMessage()));
        QVERIFY(f.session->dirty());
        // The second call must return the same UUID, and the device count of 1 confirms that no
        // duplicate was added.
        QCOMPARE(f.recorder()->addStreamDevice("127.0.0.1:7000::4"), created);
        QCOMPARE(f.session->deviceCount(), 1);
    }

    // Four rows share one text: an open device, a connection, a recording and a running diagnostic
    // block the change alike.
    void setDeviceIdentifierRefusals_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("error");
        const QString busy = QStringLiteral("Отключите устройство перед изменением адреса.");
        QTest::newRow("device held") << "device"
                                     << "127.0.0.1:7000::5" << busy;
        QTest::newRow("connecting") << "connecting"
                                    << "127.0.0.1:7000::5" << busy;
        QTest::newRow("recording") << "recording"
                                   << "127.0.0.1:7000::5" << busy;
        QTest::newRow("runner") << "runner"
                                << "127.0.0.1:7000::5" << busy;
        QTest::newRow("unknown device")
            << "unknown"
            << "127.0.0.1:7000::5" << QStringLiteral("Устройство не найдено в текущем проекте.");
        QTest::newRow("not an address")
            << ""
            << "0"
            << QStringLiteral(
                   "Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. Значение "
                   "«0» не является адресом Zevaziru. Если это W460, проверьте модель устройства: в "
                   "шаблоне W460 используется w410 с идентификатором 0.");
        // The save refuses while the editor's exchange runs.
        QTest::newRow("save fails") << "saveFails"
                                    << "127.0.0.1:7000::5"
                                    << QStringLiteral("Сначала завершите или отмените получение данных.");
    }
    void setDeviceIdentifierRefusals()
    {
        QFETCH(QString, condition);
        QFETCH(QString, identifier);
        QFETCH(QString, error);
        const QJsonObject stream = device("Rivulet", "127.0.0.1:7000::1");
        Fixture f({stream});
        RecorderController::State state;
        state.deviceOpen = condition == QLatin1String("device");
        state.connecting = condition == QLatin1String("connecting");
        state.recording = condition == QLatin1String("recording");
        f.recorder()->setTestState(state);
        // The runner belongs to the session and is separate from the state set above, so its row
        // leaves all three flags false. The controller has to look at both.
        if (condition == QLatin1String("runner"))
            f.session->diagnosticRunner()->setTestRunning(true);
        if (condition == QLatin1String("saveFails"))
            f.session->editor()->setTestExchangeBusy(true);
        const QString uuid =
            condition == QLatin1String("unknown") ? QUuid::createUuid().toString() : uuidOf(stream);

        QVERIFY(!f.recorder()->setDeviceIdentifier(uuid, identifier));
        QCOMPARE(f.recorder()->errorMessage(), error);
        // The new identifier is already in the project when the save refuses, and it is not rolled
        // back: the project stays dirty, and the controller passes on the session's own error.
        if (condition == QLatin1String("saveFails")) {
            QCOMPARE(error, f.session->errorMessage());
            QVERIFY(f.session->dirty());
        }
        // The stream address moves only after a successful save, so it keeps its default even in
        // the "saveFails" row.
        QCOMPARE(f.recorder()->streamAddress(), RecorderController::defaultStreamAddress);
    }

    // A new identifier is stored and saved; the same one saves without a change.
    void setDeviceIdentifierSaves()
    {
        const QJsonObject stream = device("Rivulet", "127.0.0.1:7000::1");
        const QJsonObject other = device("w410", "0");
        Fixture f({stream, other});
        QSignalSpy dirty(f.session.get(), &ProjectSession::dirtyChanged);

        // The UUID in upper case still finds the device, and the identifier is trimmed before it
        // is stored.
        QVERIFY(f.recorder()->setDeviceIdentifier(uuidOf(stream).toUpper(), " 10.0.0.9:7002::4 "));
        QCOMPARE(f.recorder()->errorMessage(), QString());
        QCOMPARE(f.recorder()->streamAddress(), QStringLiteral("10.0.0.9:7002::4"));
        QCOMPARE(f.recorder()->devices().at(0).toMap().value("identifier").toString(),
                 QStringLiteral("10.0.0.9:7002::4"));
        QVERIFY(!f.session->dirty());
        QCOMPARE(dirty.size(), 2); // set by the change, cleared by the save
        // The file on disk is read as well, since a cleared dirty flag alone would not prove that
        // the new identifier was written.
        const QByteArray saved = session_test::readFile(f.folder.filePath("p_devices_model.json"));
        QVERIFY(saved.contains("10.0.0.9:7002::4"));

        dirty.clear();
        QVERIFY(f.recorder()->setDeviceIdentifier(uuidOf(other), "0"));
        QCOMPARE(dirty.size(), 1); // only the save's announcement
        QVERIFY(!f.session->dirty());
        // Only a stream device moves the stream address.
        QCOMPARE(f.recorder()->streamAddress(), QStringLiteral("10.0.0.9:7002::4"));
    }

    void detachingResets()
    {
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
        const QJsonObject stream = device("Rivulet", "127.0.0.1:7000::1");
        Fixture f({stream});
        RecorderController* recorder = f.recorder();
        recorder->setStreamAddress("10.0.0.1:7000::1");
        // Leaves an error text behind on purpose, so that the steps below can show when it is kept
        // and when it is cleared.
        QVERIFY(recorder->addStreamDevice("bad").isEmpty());
        QVERIFY(!recorder->errorMessage().isEmpty());
        const int refreshes = recorder->refreshCount();
        // Setting the project already held refreshes exactly once and resets nothing: the stream
        // address and the error both survive.
        recorder->setProject(f.session->project());
        QCOMPARE(recorder->refreshCount(), refreshes + 1);
        QCOMPARE(recorder->streamAddress(), QStringLiteral("10.0.0.1:7000::1"));
        QCOMPARE(recorder->devices().size(), 1);
        QVERIFY(!recorder->errorMessage().isEmpty());

        QSignalSpy address(recorder, &RecorderController::streamAddressChanged);
        // Detaching must leave nothing of the old project: devices, channels, route, texts and the
        // measurement device are emptied, and the stream address returns to its default.
        recorder->setProject(nullptr);
        QVERIFY(recorder->devices().isEmpty());
        QVERIFY(recorder->availableChannels().isEmpty());
        QVERIFY(recorder->routePoints().isEmpty());
        QCOMPARE(recorder->status(), QString());
        QCOMPARE(recorder->errorMessage(), QString());
        QCOMPARE(recorder->streamAddress(), RecorderController::defaultStreamAddress);
        QCOMPARE(address.size(), 1);
        QVERIFY(recorder->measurementDeviceUuid().isEmpty());
    }
};

// Supplies main() for this program. The .moc include below is needed because the Q_OBJECT classes
// are defined in this source file and not in a header.
QTEST_MAIN(RecorderControllerRegistryTest)
#include "tst_recorder_controller_registry.moc"
