// The recorder controller's device connection: the refusals of opening, the
// states and texts of a device driven by the test-double driver ("w420", and
// "ni" whose plug-in makes no driver), the watchdog with its time-out, the
// cleanup and retry of a lost device, point mode, the channel list with the
// stream-input warnings, taking a device's channels into the project, and the
// release of a device while blocks arrive.

#include "recorder_controller_test_support.h"

#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/log/log_model.h"
#include "zevaziru_refused_port.h"

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace recorder_test;
using kvrd::data::signalModels::devices_item;

namespace {

// Shared because the same text must appear both as the connection's status and as the recorder's
// status.
const QString lostLink = QStringLiteral("Связь потеряна. Восстанавливаем подключение к устройству…");

// Returns the project's own item, not a copy, so a test can change the loaded device through it. A
// project must be open.
devices_item* item(const Fixture& f, const QJsonObject& device)
{
    return f.session->project()->devicesModel->getItemByUuid(
        QUuid::fromString(device.value("uuid").toString()));
}

// One block of `frames` frames for every input of the open driver.
void pushBlock(RecorderController* recorder, int frames = 100)
{
    kvr::hw::adc* driver = recorder->testDriver();
    // A failed QVERIFY leaves only this helper; the test that called it goes on, already marked as
    // failed.
    QVERIFY(driver);
    // The block holds one value for each channel in each frame: 2 inputs and 100 frames make 200
    // values. The driver is handed that total, not the number of frames.
    std::vector<double> block(size_t(driver->channel_count()) * size_t(frames), 0.5);
    driver->set_ai_data(block.data(), int(block.size()));
}

// Reports a status from the driver; it reaches the controller queued.
void report(RecorderController* recorder, int status)
{
    QVERIFY(recorder->testDriver());
    // In these tests status 2 brings the connection up and status 4 is shown as FAILED. Because
    // delivery is queued, callers wait with QTRY before they look at the result.
    recorder->testDriver()->kvr_device()->set_status(status);
}

// The lines the controller writes to the application log while it lives,
// as "warning: text" or "error: text".
class ConnectionLog
{
public:
    // A message handler is a plain function without an object, so the current log is reached
    // through a static pointer. It is set before the handler is installed, and only one log may
    // exist at a time.
    ConnectionLog()
    {
        active = this;
        previous = qInstallMessageHandler(&ConnectionLog::handle);
    }
    // The handler goes first and the pointer after it, the reverse of the constructor, so that
    // messages already take the old way when the pointer is cleared.
    ~ConnectionLog()
    {
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Messages of the recorder's category are kept here and not passed on; the others go to
        // the handler that was there before and so still reach the test's output. Whatever is not
        // critical is labelled a warning.
        if (active && context.category && QByteArray(context.category) == "vovezero.recorder")
            active->lines.append(
                (type == QtCriticalMsg ? QStringLiteral("error: ") : QStringLiteral("warning: ")) + message);
        else if (previous)
            previous(type, context, message);
    }
    static inline ConnectionLog* active = nullptr;
    static inline QtMessageHandler previous = nullptr;
};

} // namespace

// The identifier steers the test driver. Its number is the count of inputs; ok brings the device
// up at once, without it the device keeps connecting until report() is called; init_failed makes
// the start fail; unnamed leaves the inputs without names; rate= sets the rate; stream delivers
// blocks without being asked. Each test builds its own Fixture from such devices.
class RecorderControllerConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Emptied first so that the three drivers installed next are the only ones found. The row
        // with a missing driver relies on this, since its model must not be there.
        emptyHwFolder();
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_W420), "w420"));
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_NI), "ni"));
        QVERIFY(installDriver(QStringLiteral(RECORDER_TEST_RIVULET), "Rivulet"));
    }

    void openRefusals_data()
    {
        // The condition is a keyword that the test body turns into a device description or a state
        // of the session; the rows therefore work only together with the comparisons there.
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("failedState"); // the text is also the connection error
        QTest::newRow("exchange runs")
            << "exchange" << QStringLiteral("Сначала завершите или отмените получение данных.") << false;
        QTest::newRow("no project") << "noProject" << QStringLiteral("Нет открытого проекта.") << false;
        QTest::newRow("live diagnostic")
            << "liveDiagnostic" << QStringLiteral("Сначала завершите или остановите диагностику.") << false;
        QTest::newRow("diagnostic runner")
            << "runner" << QStringLiteral("Сначала завершите или остановите диагностику.") << false;
        QTest::newRow("unknown device") << "unknown" << QStringLiteral("Выберите устройство.") << false;
        QTest::newRow("mobile device")
            << "mobile"
            << QStringLiteral("Для мобильного устройства используйте обмен записями в редакторе проекта.")
            << false;
        // The empty text is the real expectation: while a record runs the attempt is refused
        // without an error or a status. In the last two rows an empty text only means that the
        // body works it out.
        QTest::newRow("recording") << "recording" << QString() << false;
        QTest::newRow("empty model")
            << "emptyModel"
            << QStringLiteral("Выберите драйвер устройства. Автоматическая подстановка другого драйвера "
                              "отключена.")
            << true;
        // The address is checked before the channels.
        QTest::newRow("stream device without an address")
            << "badAddress"
            << QStringLiteral(
                   "Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. Значение "
                   "«0» не является адресом Zevaziru. Если это W460, проверьте модель устройства: в "
                   "шаблоне W460 используется w410 с идентификатором 0.")
            << true;
        // The duplicate port comes before the bad calibration of a later channel.
        QTest::newRow("duplicate port")
            << "duplicate"
            << QStringLiteral("Порт 1 указан несколько раз в устройстве. Исправьте состав каналов.") << true;
        QTest::newRow("sensitivity 0")
            << "sensitivity0" << QStringLiteral("Некорректная калибровка канала «b».") << true;
        QTest::newRow("gain not a number")
            << "gainNaN" << QStringLiteral("Некорректная калибровка канала «b».") << true;
        QTest::newRow("offset infinite")
            << "offsetInf" << QStringLiteral("Некорректная калибровка канала «b».") << true;
        QTest::newRow("negative port")
            << "negativePort"
            << QStringLiteral("У канала «b» некорректный номер порта. Исправьте его в редакторе устройства.")
            << true;
        // The text depends on the drivers found and on the program's folder, so it is put together
        // in the test body.
        QTest::newRow("driver missing") << "missing" << QString() << true;
        QTest::newRow("plug-in makes no driver") << "nullDriver" << QString() << true;
    }
    void openRefusals()
    {
        QFETCH(QString, condition);
        QFETCH(QString, error);
        QFETCH(bool, failedState);

        // The starting point is a device that would connect, so a refusal comes from the one
        // condition changed below.
        QJsonArray channels{channel(0, "a"), channel(1, "b")};
        QString model = QStringLiteral("w420");
        QString identifier = QStringLiteral("2,ok");
        if (condition == QLatin1String("duplicate"))
            channels = {channel(1, "a"), channel(1, "b"),
                        QJsonObject{{"portNumber", 2}, {"sensitivity", 0.0}}};
        if (condition == QLatin1String("negativePort"))
            channels = {channel(0, "a"), channel(-1, "b")};
        if (condition == QLatin1String("emptyModel"))
            model.clear();
        // The channels share port 1 on purpose: two mistakes are present, and the one in the
        // address has to be the one reported.
        if (condition == QLatin1String("badAddress")) {
            model = QStringLiteral("Rivulet");
            identifier = QStringLiteral("0");
            channels = {channel(1, "a"), channel(1, "b")};
        }
        if (condition == QLatin1String("missing"))
            model = QStringLiteral("w410");
        if (condition == QLatin1String("nullDriver"))
            model = QStringLiteral("ni");
        // Written for every row, so that a device that is not mobile says so explicitly.
        QJsonObject target = device(model, identifier, channels);
        target.insert("isMobile", condition == QLatin1String("mobile"));
        Fixture f({target}, condition != QLatin1String("noProject"));
        RecorderController* recorder = f.recorder();

        // In the row without a project there is no item to change, and looking one up would go
        // through a null pointer.
        if (f.session->project()) {
            // Entry 1 is the channel named b in the expected texts. The calibration is changed in
            // the loaded item because JSON has no way to write a value that is not a number or is
            // infinite.
            auto* b = item(f, target)->signalsModel->items().value(1);
            if (condition == QLatin1String("sensitivity0"))
                b->sensitivity = 0.0;
            if (condition == QLatin1String("gainNaN"))
                b->gain = std::numeric_limits<double>::quiet_NaN();
            if (condition == QLatin1String("offsetInf"))
                b->offset = std::numeric_limits<double>::infinity();
        }
        // These states are set after the project was loaded, through test setters, so no real
        // exchange, diagnostic or record has to run.
        if (condition == QLatin1String("exchange"))
            f.session->editor()->setTestExchangeBusy(true);
        if (condition == QLatin1String("runner"))
            f.session->diagnosticRunner()->setTestRunning(true);
        if (condition == QLatin1String("liveDiagnostic"))
            recorder->setTestState({.diagnosticRunning = true});
        if (condition == QLatin1String("recording"))
            recorder->setTestState({.recording = true});
        if (condition == QLatin1String("missing")) {
            // The expected error is the message and the hint of the driver's status joined by a
            // space, so it follows whatever deviceDriverStatus() says about this model.
            const QVariantMap status = recorder->deviceDriverStatus(model);
            error = status.value("message").toString() + u' ' + status.value("hint").toString();
        }
        if (condition == QLatin1String("nullDriver"))
            error =
                QStringLiteral("Драйвер «ni» не загружен. Проверьте DLL в %1/hw и совместимость с Qt и SDK.")
                    .arg(QCoreApplication::applicationDirPath());
        // A fresh random UUID cannot belong to a device of the project.
        const QString uuid =
            condition == QLatin1String("unknown") ? QUuid::createUuid().toString() : uuidOf(target);

        // Created just before the attempt, so lines logged while the fixture was built are not
        // counted.
        ConnectionLog log;
        QVERIFY(!recorder->connectDevice(uuid));
        QCOMPARE(recorder->errorMessage(), error);
        QCOMPARE(recorder->status(), error);
        // A failed attempt is one line of the log, naming the device; a
        // refusal before any attempt is none.
        if (failedState) {
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines.at(0).startsWith(QStringLiteral("error: Устройство «")),
                     qPrintable(log.lines.at(0)));
            QVERIFY2(log.lines.at(0).endsWith(error), qPrintable(log.lines.at(0)));
        } else {
            QCOMPARE(log.lines, QStringList());
        }
        // Checked right after the call: in these cases no driver is left waiting for a later
        // cleanup.
        QVERIFY(!recorder->testDriver());
        QVERIFY(!recorder->connected());
        QVERIFY(!recorder->connecting());
        QCOMPARE(recorder->connectionState(),
                 failedState ? QStringLiteral("failed") : QStringLiteral("disconnected"));
        // A failed attempt stays on display with its text and its device until something replaces
        // it, whereas an early refusal leaves the connection's own state as it was.
        if (failedState) {
            QCOMPARE(recorder->connectionStatus(), error);
            QCOMPARE(recorder->connectionDeviceUuid(), uuid);
        }
    }

    // waiting, receiving, stale, with their texts; connecting the same device
    // again changes nothing.
    void statesAndTexts()
    {
        // The identifier lacks ok, so the device stays in connecting until the test reports status
        // 2.
        const QJsonObject target = device("w420", "2", {channel(0, "a"), channel(1, "b")}, "Стенд", 1000);
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QSignalSpy connection(recorder, &RecorderController::connectionChanged);

        // True means that the attempt has begun, not that the device is up; connected() follows
        // later.
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QVERIFY(recorder->connecting());
        QVERIFY(recorder->busy());
        QCOMPARE(recorder->selectedDeviceUuid(), uuidOf(target));
        QCOMPARE(recorder->status(), QStringLiteral("Подключение устройства «Стенд»…"));
        QCOMPARE(recorder->connectionState(), QStringLiteral("connecting"));
        QCOMPARE(recorder->connectionStatus(), QStringLiteral("Подключение: 2 · 0 из 30 с. Можно отменить."));
        QVERIFY2(recorder->connectionReason().startsWith(QStringLiteral("Драйвер сообщает состояние ")),
                 qPrintable(recorder->connectionReason()));
        // The clock is moved instead of waiting. 12500 ms are shown as 12, since only whole
        // seconds count.
        recorder->advanceTestClock(12500);
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Подключение: 2 · 12 из 30 с. Можно отменить."));
        // The watchdog ticks four times a second.
        QTRY_VERIFY_WITH_TIMEOUT(connection.size() >= 3, 2000);

        // Kept to show further down that connecting the same device again leaves this driver in
        // place.
        kvr::hw::adc* driver = recorder->testDriver();
        report(recorder, 2);
        QTRY_VERIFY(recorder->connected());
        QVERIFY(!recorder->connecting());
        QCOMPARE(recorder->connectionState(), QStringLiteral("waiting"));
        QCOMPARE(recorder->connectionReason(), QString());
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Устройство подключено. Ожидание первых данных…"));
        QCOMPARE(recorder->status(), QStringLiteral("Устройство подключено. Каналов: 2, частота: 1000 Гц."));
        QVERIFY(!recorder->receiving());

        // The block is handled within the call, so receiving() can be checked on the next line
        // without running the event loop.
        pushBlock(recorder);
        QVERIFY(recorder->receiving());
        QCOMPARE(recorder->connectionState(), QStringLiteral("receiving"));
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Данные поступают. Каналов: 2, частота: 1000 Гц."));
        // The controller's clock is the real one plus the skew: half a second
        // of slack before the limit keeps this independent of the machine's load.
        recorder->advanceTestClock(2500);
        QVERIFY(recorder->receiving());
        // The two steps add up to 3000 ms of skew, so the limit is reached whatever real time has
        // passed. The data count as stale, but the connection itself is not given up.
        recorder->advanceTestClock(500);
        QVERIFY(!recorder->receiving());
        QCOMPARE(recorder->connectionState(), QStringLiteral("stale"));
        QCOMPARE(recorder->connectionStatus(),
                 QStringLiteral("Нет новых данных более 3 с. Проверьте устройство и соединение."));

        // Succeeds although the data are stale: for the device already open the call neither
        // restarts it nor reports an error.
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QCOMPARE(recorder->testDriver(), driver);
        QVERIFY(recorder->connected());

        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->status(), QStringLiteral("Устройство отключено."));
        QCOMPARE(recorder->connectionState(), QStringLiteral("disconnected"));
        QVERIFY(!recorder->busy());
        // The device of the attempt stays named.
        QCOMPARE(recorder->connectionDeviceUuid(), uuidOf(target));
    }

    // Changing devices by connectDevice() takes a disconnect first. Both devices have the same
    // model and identifier, so only their UUIDs tell them apart.
    void anotherDeviceRefused()
    {
        const QJsonObject a = device("w420", "2,ok", {channel(0, "a")});
        const QJsonObject b = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({a, b});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(a)));
        QVERIFY(!recorder->connectDevice(uuidOf(b)));
        QCOMPARE(recorder->errorMessage(),
                 QStringLiteral("Перед сменой устройства отключите текущее устройство."));
        // The refused attempt must not put its own device in place of the one that is connected.
        QCOMPARE(recorder->connectionDeviceUuid(), uuidOf(a));
        QVERIFY(recorder->connected());
    }

    void initFailedAtStart()
    {
        const QJsonObject target = device("w420", "2,init_failed", {channel(0, "a")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        const QString text =
            QStringLiteral("Драйвер не смог запустить устройство. Проверьте идентификатор и подключение.");
        // The call already returns false and sets the texts, while the driver object still exists;
        // the checks below cover the time before and after its removal.
        QVERIFY(!recorder->connectDevice(uuidOf(target)));
        QCOMPARE(recorder->errorMessage(), text);
        QCOMPARE(recorder->connectionState(), QStringLiteral("failed"));
        // The device goes in the posted cleanup step.
        QVERIFY(recorder->testDriver());
        // The cleanup needs the event loop. State, status and reason are compared again
        // afterwards, because removing the driver must not wipe out why it failed.
        QTRY_VERIFY(!recorder->testDriver());
        QCOMPARE(recorder->connectionState(), QStringLiteral("failed"));
        QCOMPARE(recorder->connectionStatus(), text);
        QCOMPARE(recorder->connectionReason(), text);
        QCOMPARE(recorder->errorMessage(), text);
        QVERIFY(!recorder->busy());

        // disconnectDevice clears the failure.
        QVERIFY(recorder->disconnectDevice());
        // Only now is the failure gone; the cleanup alone left it in place.
        QCOMPARE(recorder->connectionState(), QStringLiteral("disconnected"));
        QCOMPARE(recorder->errorMessage(), QString());
    }

    // A connected device that fails is released and opened again after 3 s.
    void failedWhileConnectedRetries()
    {
        const QJsonObject target = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // Connected in point mode, so that the end of the test can tell whether the retry kept
        // that mode.
        QVERIFY(recorder->connectPointDevice(uuidOf(target)));
        QVERIFY(recorder->connected());
        // A QPointer becomes null when its object is deleted, which shows that the old driver was
        // really destroyed and not just replaced.
        QPointer<kvr::hw::adc> first = recorder->testDriver();

        ConnectionLog log;
        // The retry is timed from the failure, which comes after this start.
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        report(recorder, 4);
        QTRY_VERIFY(!first);
        QVERIFY(!recorder->testDriver());
        // The wait for the next try counts as connecting although no driver exists, so
        // connecting() alone does not mean that testDriver() is set.
        QVERIFY(recorder->connecting());
        QCOMPARE(recorder->connectionState(), QStringLiteral("connecting"));
        QCOMPARE(recorder->connectionStatus(), lostLink);
        QCOMPARE(recorder->status(), lostLink);
        QCOMPARE(recorder->errorMessage(),
                 QStringLiteral("Устройство недоступно: FAILED. Проверьте подключение."));
        // The window and the log say which device, and when the next try is.
        // The window's texts count down the whole seconds left; the log keeps
        // the delay as it was at the failure.
        const QString detail = recorder->connectionDetail();
        const QString reason = recorder->connectionReason();
        // Read after both texts, so the time can only be overstated. The lower bound computed from
        // it then never asks for more seconds than the texts could show.
        const qint64 readAt = sinceFailure.elapsed();
        // Gives the seconds named at the end of a text, or -1 when the head or the ending differs.
        // The lower bound is at least 0, so -1 fails the check and the text is printed.
        const auto secondsLeftIn = [](const QString& text, const QString& head) {
            static const QRegularExpression tail(QStringLiteral("^ Следующая попытка через (\\d) с\\.$"));
            const QRegularExpressionMatch match =
                text.startsWith(head) ? tail.match(text.mid(head.size())) : QRegularExpressionMatch();
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        const int detailLeft =
            secondsLeftIn(detail, QStringLiteral("Устройство «Прибор» — w420, идентификатор «2,ok»."));
        const int reasonLeft =
            secondsLeftIn(reason, QStringLiteral("Устройство недоступно: FAILED. Проверьте подключение."));
        // At least the seconds of the delay not yet gone when the texts were
        // read (a millisecond of rounding spared), at most the whole delay.
        const qint64 leastMs = std::max<qint64>(0, 3000 - 1 - readAt);
        // Rounds up to whole seconds, as a countdown does. Read 40 ms after the failure, 2959 ms
        // are left and at least 3 s must be shown; read after 1200 ms, 1799 ms are left and 2 s
        // are enough.
        const int leastLeft = int((leastMs + 999) / 1000);
        QVERIFY2(detailLeft >= leastLeft && detailLeft <= 3,
                 qPrintable(QStringLiteral("%1 (read %2 ms after the failure)").arg(detail).arg(readAt)));
        QVERIFY2(reasonLeft >= leastLeft && reasonLeft <= 3,
                 qPrintable(QStringLiteral("%1 (read %2 ms after the failure)").arg(reason).arg(readAt)));
        // Exactly one line for the failure, with the full delay of 3 s whatever the countdown on
        // screen has reached.
        QCOMPARE(log.lines,
                 QStringList{QStringLiteral("warning: Устройство «Прибор» — w420, идентификатор «2,ok». "
                                            "Устройство недоступно: FAILED. Проверьте подключение. "
                                            "Следующая попытка через 3 с.")});

        // No new driver before the delay is over. The retry's timer may fire up
        // to 5 % early (a coarse timer), so the check counts only when it was
        // made before 2850 ms had gone.
        QTest::qWait(int(std::max<qint64>(0, 2000 - sinceFailure.elapsed())));
        // The driver is looked at before the clock. If the clock still shows less than 2850 ms
        // afterwards, the look was certainly early enough to count; in the other order a pause
        // between the two could spoil it.
        const bool driverDuringWait = recorder->testDriver() != nullptr;
        if (sinceFailure.elapsed() < 2850)
            QVERIFY(!driverDuringWait);
        // The identifier contains ok, so the newly opened driver connects without another report.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->connected(), 10000);
        QVERIFY(recorder->testDriver());
        QVERIFY(!recorder->connecting());
        // The retry keeps point mode.
        recorder->releasePointDevice();
        // releasePointDevice() lets go only of a connection in point mode, so the device being
        // released proves that the retry did not turn it into an ordinary one.
        QVERIFY(!recorder->connected());
    }

    // The wait between loss and retry has no driver, yet it must be possible to cancel it like a
    // running attempt.
    void disconnectDuringRetryWait()
    {
        const QJsonObject target = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        report(recorder, 4);
        QTRY_VERIFY(!recorder->testDriver());
        QVERIFY(recorder->connecting());

        QVERIFY(recorder->disconnectDevice());
        // The text speaks of a cancelled attempt, not of a disconnected device, since nothing was
        // connected at that moment.
        QCOMPARE(recorder->status(), QStringLiteral("Подключение отменено."));
        // Longer than the delay of 3 s, so a retry that was still pending would have opened a
        // driver by now.
        QTest::qWait(3500);
        QVERIFY(!recorder->testDriver());
        QVERIFY(!recorder->connecting());
        QCOMPARE(recorder->connectionState(), QStringLiteral("disconnected"));
    }

    // The same limit has two outcomes: the controller ends the attempt of the first model, while
    // the second model's driver repeats its requests by itself and is left running.
    void connectTimeout_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("w420 gives up") << "w420";
        QTest::newRow("Rivulet keeps connecting") << "Rivulet";
    }
    void connectTimeout()
    {
        QFETCH(QString, model);
        // A service that accepts and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The stream device takes address, port and slot in its identifier; the system picks a
        // free port for the server. The other model gets no ok and so never comes up.
        const QString identifier = model == QLatin1String("Rivulet")
                                       ? QStringLiteral("127.0.0.1:%1::0").arg(silent.serverPort())
                                       : QStringLiteral("2");
        const QJsonObject target = device(model, identifier, {channel(0, "a")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // The attempt begins somewhere inside connectDevice(). One timer starts before the call
        // and one after it, so the true age of the attempt lies between the two.
        QElapsedTimer beforeConnect;
        beforeConnect.start();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QElapsedTimer afterConnect;
        afterConnect.start();

        // Real time goes on beside the skew: a second short of the limit, the
        // ticks of 600 ms leave the attempt alone; the next second passes it.
        recorder->advanceTestClock(RecorderController::connectTimeoutMs - 1000);
        QTest::qWait(600);
        QVERIFY(recorder->connecting());
        QCOMPARE(recorder->connectionState(), QStringLiteral("connecting"));

        // Started only now, so it holds what is logged when the limit passes and nothing from the
        // opening.
        ConnectionLog log;
        recorder->advanceTestClock(1000);
        if (model == QLatin1String("Rivulet")) {
            // The limit passes and is told; the attempt goes on, which lost
            // nothing, since the link was never up.
            const QString text = QStringLiteral(
                "Не удалось подключиться за 30 с. Драйвер продолжает попытки; подключение можно отменить.");
            QTRY_COMPARE(recorder->status(), text);
            // The seconds are counted at the read: the skew and the real time
            // since the attempt began in connectDevice(), which under
            // ThreadSanitizer can pass a second.
            const qint64 least = (RecorderController::connectTimeoutMs + afterConnect.elapsed() - 1) / 1000;
            // Read between the two bounds: the lower one was taken before it and the upper one
            // comes after. With 1250 ms on the later timer the lower bound is 31249 / 1000, which
            // is 31 s.
            const QString status = recorder->connectionStatus();
            const qint64 most = (RecorderController::connectTimeoutMs + beforeConnect.elapsed() + 1) / 1000;
            const QRegularExpressionMatch seconds =
                QRegularExpression(
                    QStringLiteral("^Устройство не отвечает (\\d+) с\\. Драйвер повторяет попытки; "
                                   "подключение можно отменить\\.$"))
                    .match(status);
            QVERIFY2(seconds.hasMatch(), qPrintable(status));
            const qint64 told = seconds.captured(1).toLongLong();
            QVERIFY2(told >= least && told <= most,
                     qPrintable(status + QStringLiteral(" (%1 to %2 s)").arg(least).arg(most)));
            // Enough for two more ticks of the watchdog, which must neither end the attempt nor
            // log the limit again.
            QTest::qWait(600);
            QVERIFY(recorder->connecting());
            QVERIFY(recorder->testDriver());
            QCOMPARE(log.lines,
                     QStringList{QStringLiteral("warning: Устройство «Прибор» — Zevaziru 127.0.0.1:%1, "
                                                "слот 0. ")
                                     .arg(silent.serverPort()) +
                                 text});
            // The port takes the connection and the service says nothing.
            QTRY_COMPARE_WITH_TIMEOUT(recorder->connectionReason(),
                                      QStringLiteral("Порт принимает подключения, но Zevaziru не ответил."),
                                      10000);
            QVERIFY(recorder->disconnectDevice());
            QCOMPARE(recorder->status(), QStringLiteral("Подключение отменено."));
            QCOMPARE(recorder->connectionDetail(), QString());
        } else {
            const QString text =
                QStringLiteral("Не удалось подключиться за 30 с. Проверьте устройство и соединение.");
            // This driver is given up. The state changes at a tick of the watchdog and the driver
            // object goes a little later, so both are waited for.
            QTRY_COMPARE(recorder->connectionState(), QStringLiteral("failed"));
            QCOMPARE(recorder->errorMessage(), text);
            QTRY_VERIFY(!recorder->testDriver());
            QCOMPARE(recorder->connectionStatus(), text);
            // Unlike a device lost after it was connected, an attempt that ran into the limit is
            // not repeated, and the detail says so.
            QCOMPARE(recorder->connectionDetail(),
                     QStringLiteral(
                         "Устройство «Прибор» — w420, идентификатор «2». Новых попыток не будет: устраните "
                         "причину и подключите устройство снова."));
            QCOMPARE(recorder->connectionReason(), text);
            // Logged as an error because the attempt is over; the attempt that goes on is logged
            // as a warning.
            QCOMPARE(
                log.lines,
                QStringList{QStringLiteral("error: Устройство «Прибор» — w420, идентификатор «2». ") + text});
        }
    }

    // A stream device whose service nobody runs: the window is told which
    // device at which address, what was tried, why it failed and that the
    // driver tries again every second, and the log holds one line of it,
    // however often the driver retries; past the 30 s the attempt goes on
    // and the status says the limit has passed.
    void unreachableStreamIsTold()
    {
        // A port of 127.0.0.1 that refuses, held for the whole test.
        const Zevaziru_refused_port refused;
        const quint16 port = refused.port();
        QVERIFY(port != 0);
        const QJsonObject target = device("Rivulet", QStringLiteral("127.0.0.1:%1::0").arg(port),
                                          {channel(0, "a")}, QStringLiteral("Поток"));
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // The program's application log, which "Сообщения" shows.
        LogModel journal;
        // Started before the connection, so the first line about the device is already recorded.
        journal.start();
        // drain() brings the pending messages into the model's rows. A row is split at tabs: part
        // 1 is the level, part 2 the category, part 3 the text. Other categories are dropped, so
        // the count covers the recorder's lines only.
        const auto toldLines = [&journal] {
            journal.drain();
            QStringList lines;
            for (int row = 0; row < journal.rowCount(); ++row) {
                const QStringList parts = journal.rowText(row).split(u'\t');
                if (parts.value(2) == QLatin1String("qt.vovezero.recorder"))
                    lines.append(parts.value(1) + u' ' + parts.value(3));
            }
            return lines;
        };
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        // The port occurs twice in the text as %1, and one call of arg() fills in both places.
        const QString told =
            QStringLiteral(
                "Устройство «Поток» — Zevaziru 127.0.0.1:%1, слот 0. Запрос конфигурации "
                "http://127.0.0.1:%1/zevaziruConfig?index=0 не прошёл: в соединении отказано: по этому "
                "адресу служба не запущена. Драйвер повторяет запрос каждую секунду. Проверьте, что "
                "Zevaziru запущен по этому адресу, или исправьте адрес устройства в редакторе проекта.")
                .arg(port);
        // The request and the address check run in the background, so the full text appears only
        // after some time.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->connectionDetail(), told, 5000);
        QCOMPARE(recorder->status(), told);
        // In short, for the route's row: the cause the address check found.
        QCOMPARE(recorder->connectionReason(),
                 QStringLiteral("В соединении отказано: по этому адресу служба не запущена."));
        QCOMPARE(recorder->connectionState(), QStringLiteral("connecting"));
        QTRY_VERIFY(!toldLines().isEmpty());
        // Long enough for about three more tries of a driver that repeats every second. Text and
        // number of log lines must be unchanged afterwards.
        QTest::qWait(3500);
        QCOMPARE(recorder->connectionDetail(), told);
        const QStringList lines = toldLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("WARNING ") + told), qPrintable(lines.at(0)));

        recorder->advanceTestClock(RecorderController::connectTimeoutMs);
        // The status now tells of the limit, while the detail below still gives the cause, so
        // passing the limit hides nothing.
        QTRY_COMPARE(
            recorder->status(),
            QStringLiteral(
                "Не удалось подключиться за 30 с. Драйвер продолжает попытки; подключение можно отменить."));
        QTest::qWait(600);
        QVERIFY(recorder->connecting());
        QCOMPARE(recorder->connectionDetail(), told);
        // The cause was logged already, so the limit adds no second line. With the silent service
        // the limit is itself the one thing logged.
        QCOMPARE(toldLines().size(), 1);
        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->connectionDetail(), QString());
        QCOMPARE(recorder->connectionReason(), QString());
        QCOMPARE(recorder->connectionState(), QStringLiteral("disconnected"));
    }

    // A late state report, a posted cleanup and a retry step of a released
    // device change nothing.
    void lateStepsChangeNothing()
    {
        // The three devices differ in what they leave behind: a fails at the start and posts a
        // cleanup, b stays in connecting so that a wrong step would be seen, and c is up at once.
        const QJsonObject a = device("w420", "2,init_failed", {channel(0, "a")});
        const QJsonObject b = device("w420", "2", {channel(0, "a")});
        const QJsonObject c = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({a, b, c});
        RecorderController* recorder = f.recorder();

        // The cleanup of a is posted; b is connecting when it arrives.
        QVERIFY(!recorder->connectDevice(uuidOf(a)));
        QVERIFY(recorder->disconnectDevice());
        QVERIFY(recorder->connectDevice(uuidOf(b)));
        // A state report of b queued, then b released and c opened.
        report(recorder, 2);
        // No event loop has run since the report, so the status of b is still in the queue when b
        // is released.
        QVERIFY(recorder->disconnectDevice());
        QVERIFY(recorder->connectDevice(uuidOf(c)));
        kvr::hw::adc* driver = recorder->testDriver();
        // Lets the queued steps run: the cleanup of a and the report of b both arrive while c is
        // the current device.
        QTest::qWait(50);
        // The same driver must still be there; a step that looked only at the current device would
        // have removed it or changed its state.
        QCOMPARE(recorder->testDriver(), driver);
        QCOMPARE(recorder->connectionDeviceUuid(), uuidOf(c));
        QVERIFY(recorder->connected());

        // c fails; while its retry waits, b is connected by hand.
        report(recorder, 4);
        QTRY_VERIFY(!recorder->testDriver());
        QVERIFY(recorder->disconnectDevice());
        QVERIFY(recorder->connectDevice(uuidOf(b)));
        driver = recorder->testDriver();
        // Goes past the 3 s after which the retry of c would have been due.
        QTest::qWait(3500);
        QCOMPARE(recorder->testDriver(), driver);
        QCOMPARE(recorder->connectionDeviceUuid(), uuidOf(b));
        // Still connecting: b was neither replaced by c nor brought up by a report meant for
        // another driver.
        QVERIFY(recorder->connecting());
    }

    void pointMode()
    {
        // The project lists no channels for this device while the driver has two inputs. An
        // ordinary connection would add them, so an empty list afterwards is a real result.
        const QJsonObject a = device("w420", "2,ok,unnamed", {});
        const QJsonObject b = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({a, b});
        RecorderController* recorder = f.recorder();

        // A point connection never takes the device's channels into the project.
        QVERIFY(recorder->connectPointDevice(uuidOf(a)));
        QVERIFY(recorder->connected());
        QCOMPARE(item(f, a)->signalsModel->items().size(), 0);
        QVERIFY(!f.session->dirty());
        // In point mode another device replaces it.
        QVERIFY(recorder->connectPointDevice(uuidOf(b)));
        // No disconnect was needed in between, in contrast to connectDevice(), which refuses a
        // second device.
        QCOMPARE(recorder->connectionDeviceUuid(), uuidOf(b));
        QVERIFY(recorder->connected());
        recorder->releasePointDevice();
        QVERIFY(!recorder->connected());
        QCOMPARE(recorder->status(), QStringLiteral("Устройство отключено."));

        // connectDevice takes a point connection over: release keeps it.
        QVERIFY(recorder->connectPointDevice(uuidOf(b)));
        // The device is already open; this call only turns it from a point's connection into one
        // that the user holds.
        QVERIFY(recorder->connectDevice(uuidOf(b)));
        recorder->releasePointDevice();
        QVERIFY(recorder->connected());
        // Once taken over, the connection is protected from the points: another device is refused,
        // and only the one already open is accepted.
        QVERIFY(!recorder->connectPointDevice(uuidOf(a)));
        QCOMPARE(recorder->errorMessage(),
                 QStringLiteral("Отключите текущее устройство перед сменой прибора."));
        QVERIFY(recorder->connectPointDevice(uuidOf(b)));
        QVERIFY(recorder->disconnectDevice());

        recorder->setTestState({.recording = true});
        QVERIFY(!recorder->connectPointDevice(uuidOf(a)));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Дождитесь завершения текущей операции."));
        // A running record blocks disconnecting as well as connecting, each with its own text.
        QVERIFY(!recorder->disconnectDevice());
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Дождитесь завершения записи и диагностики."));
        // Cleared first, so the refusal that follows can only come from the exchange.
        recorder->setTestState({});
        f.session->editor()->setTestExchangeBusy(true);
        QVERIFY(!recorder->connectPointDevice(uuidOf(a)));
        QCOMPARE(recorder->errorMessage(), QStringLiteral("Дождитесь завершения текущей операции."));
    }

    // The report has two parts separated by a bar, the converter's state and the port's. The state
    // shown joins them with a dot, and an empty second part is left out together with the dot.
    void channelStates_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not a stream input") << "" << true << ""
                                            << "";
        QTest::newRow("online, IEPE ok") << "ONLINE|IEPE_OK" << true << "ONLINE · IEPE_OK"
                                         << "";
        QTest::newRow("offline") << "OFFLINE|" << false << "OFFLINE"
                                 << "АЦП канала недоступен";
        // Both parts have something to tell; the unavailable converter wins over the open sensor
        // in the warning, while the state shows both.
        QTest::newRow("offline with a port state") << "OFFLINE|IEPE_OPEN" << false << "OFFLINE · IEPE_OPEN"
                                                   << "АЦП канала недоступен";
        // A sensor fault only warns. The channel stays available, since of the states listed here
        // only OFFLINE takes it away.
        QTest::newRow("IEPE open") << "ONLINE|IEPE_OPEN" << true << "ONLINE · IEPE_OPEN"
                                   << "Обрыв датчика IEPE";
        QTest::newRow("IEPE short") << "ONLINE|IEPE_SHORT" << true << "ONLINE · IEPE_SHORT"
                                    << "Короткое замыкание IEPE";
        QTest::newRow("undefined") << "ONLINE|UNDEFINED" << true << "ONLINE · UNDEFINED"
                                   << "Состояние входа не определено";
    }
    void channelStates()
    {
        QFETCH(QString, report);
        QFETCH(bool, available);
        QFETCH(QString, state);
        QFETCH(QString, warning);
        // Port 5 lies beyond the driver's two inputs.
        const QJsonObject target =
            device("w420", "2,ok", {channel(0, "a"), channel(1, "b"), channel(5, "far")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QVERIFY(recorder->connected());
        // In the row with an empty report the parameter is not set at all, which is how an input
        // that is no stream input looks.
        if (!report.isEmpty())
            recorder->testDriver()->set_parameter(0, report);
        // The list is built again, so that it takes in the parameter set after the connection came
        // up.
        recorder->refresh();

        const QVariantList channels = recorder->availableChannels();
        QCOMPARE(channels.size(), 3);
        const QVariantMap first = channels.at(0).toMap();
        QCOMPARE(first.value("index").toInt(), 0);
        QCOMPARE(first.value("port").toInt(), 0);
        QCOMPARE(first.value("name").toString(), QStringLiteral("a"));
        QCOMPARE(first.value("unit").toString(), QStringLiteral("g"));
        QCOMPARE(first.value("selected").toBool(), false);
        QCOMPARE(first.value("available").toBool(), available);
        QCOMPARE(first.value("state").toString(), state);
        QCOMPARE(first.value("warning").toString(), warning);
        QCOMPARE(channels.at(1).toMap().value("available").toBool(), true);
        // The port does not exist on the driver, so the channel is listed but not available, and
        // without a warning of its own.
        QCOMPARE(channels.at(2).toMap().value("available").toBool(), false);
        QCOMPARE(channels.at(2).toMap().value("warning").toString(), QString());

        // Released, every channel with a port is listed as available again.
        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->availableChannels().at(0).toMap().value("available").toBool(), true);
        // With no driver open there is nothing to compare the port with, so port 5 counts as
        // available like the others.
        QCOMPARE(recorder->availableChannels().at(2).toMap().value("available").toBool(), true);
    }

    // During a record a selected channel's input warning and the 3 s without
    // data enter the record warning once, however often the list is rebuilt.
    void recordWarningsOnce()
    {
        const QJsonObject target = device("w420", "2,ok", {channel(0, "a"), channel(1, "b")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        // Only port 0 is selected. The second channel also gets a fault below, which must not show
        // up in the record's warning.
        recorder->setTestPreviewPorts(uuidOf(target), {0});
        recorder->refresh();
        QCOMPARE(recorder->selectedChannelCount(), 1);
        recorder->testDriver()->set_parameter(0, QStringLiteral("ONLINE|IEPE_OPEN"));
        recorder->testDriver()->set_parameter(1, QStringLiteral("ONLINE|IEPE_SHORT"));
        recorder->refresh();
        // Before a record starts, input faults belong to the channel list and not to the record
        // warning.
        QCOMPARE(recorder->recordWarning(), QString());

        // Fields that are not named fall back to their defaults, so connected has to be given
        // along with recording.
        recorder->setTestState({.recording = true, .connected = true});
        recorder->refresh();
        // The second refresh reports the same fault again; the text must still hold it once.
        recorder->refresh();
        QCOMPARE(recorder->recordWarning(), QStringLiteral("a: Обрыв датчика IEPE"));
        // The watchdog adds the gap once over many ticks.
        QTest::qWait(800);
        // No block arrived on this connection, so the watchdog reports the gap within the wait
        // above. The parts stand in the order in which they came up, joined by a semicolon.
        QCOMPARE(
            recorder->recordWarning(),
            QStringLiteral("a: Обрыв датчика IEPE; Во время записи данные не поступали более 3 с. Проверьте "
                           "полноту сохранённой записи."));
        recorder->setTestState({.connected = true});
    }

    void importDeviceChannels_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("projectRate");
        QTest::addColumn<QJsonArray>("channels");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("notice");

        // Colours are written as alpha, red, green, blue: an alpha byte of 00 is fully transparent
        // and ff is opaque.
        QJsonObject transparent = channel(0, "a");
        transparent.insert("color", 0x00ff0000);
        QJsonObject opaque = channel(0, "a");
        // The value does not fit into a positive int. The cast keeps its bits, so JSON carries
        // -16711936, which stands for the same colour.
        opaque.insert("color", int(0xff00ff00));
        QJsonObject second = channel(1, "b");
        second.insert("color", int(0xff0000ff));

        const QString added =
            QStringLiteral("При подключении в устройство «Стенд» проекта добавлены каналы драйвера: ");
        // Where the point's channels are chosen, after the list.
        const QString where = QStringLiteral(" Точки их не записывают, пока каналы не отмечены в редакторе "
                                             "проекта: «Точки измерения» → «Каналы записи».");
        // An input without a name is called after its port plus one, so port 0 becomes channel 1.
        QTest::newRow("empty list, unnamed inputs")
            << "3,ok,unnamed" << 1000 << QJsonArray{} << true << 1000
            << QStringList{"Канал 1", "Канал 2", "Канал 3"} << added + "Канал 1, Канал 2, Канал 3." + where;
        QTest::newRow("empty list, named inputs")
            << "2,ok" << 1000 << QJsonArray{} << true << 1000 << QStringList{"intput 0", "intput 1"}
            << added + "intput 0, intput 1." + where;
        // The channel already in the project keeps its name and place; only port 1, which it
        // lacks, is added and named in the notice.
        QTest::newRow("missing port added") << "2,ok,unnamed" << 1000 << QJsonArray{opaque} << true << 1000
                                            << QStringList{"a", "Канал 2"} << added + "Канал 2." + where;
        QTest::newRow("nothing new") << "2,ok" << 1000 << QJsonArray{opaque, second} << false << 1000
                                     << QStringList{"a", "b"} << QString();
        // The project keeps the truncated rate: a fractional driver rate is no change.
        QTest::newRow("fractional rate unchanged")
            << "2,ok,rate=1000.75" << 1000 << QJsonArray{opaque, second} << false << 1000
            << QStringList{"a", "b"} << QString();
        // 2000.5 is cut to 2000, and that differs from the stored 1000, so this time the rate
        // counts as changed.
        QTest::newRow("fractional rate changed")
            << "2,ok,rate=2000.5" << 1000 << QJsonArray{opaque, second} << true << 2000
            << QStringList{"a", "b"}
            << QStringLiteral("При подключении частота устройства «Стенд» изменена с 1000 на 2000 Гц.");
        // The driver has one input and the project already lists it, so the colour alone makes the
        // project dirty here.
        QTest::newRow("transparent colour made opaque")
            << "1,ok" << 1000 << QJsonArray{transparent} << true << 1000 << QStringList{"a"}
            << QStringLiteral(
                   "При подключении прозрачные цвета каналов устройства «Стенд» сделаны непрозрачными.");
        // Two changes give one notice with two sentences, the channels first and the rate after
        // them.
        QTest::newRow("channels and rate")
            << "2,ok,rate=2000" << 1000 << QJsonArray{opaque} << true << 2000 << QStringList{"a", "intput 1"}
            << added + "intput 1." + where +
                   " При подключении частота устройства «Стенд» изменена с 1000 на 2000 Гц.";
    }
    void importDeviceChannels()
    {
        QFETCH(QString, identifier);
        QFETCH(int, projectRate);
        QFETCH(QJsonArray, channels);
        QFETCH(bool, changed);
        QFETCH(int, rate);
        QFETCH(QStringList, names);
        QFETCH(QString, notice);
        const QJsonObject target = device("w420", identifier, channels, "Стенд", projectRate);
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // Created after the project was loaded, so the signals of loading are not counted as
        // changes made by the connection.
        QSignalSpy projectChanged(f.session.get(), &ProjectSession::projectChanged);

        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QVERIFY(recorder->connected());
        QCOMPARE(f.session->dirty(), changed);
        QCOMPARE(projectChanged.isEmpty(), !changed);
        const devices_item* stored = item(f, target);
        QCOMPARE(stored->rate, rate);
        QStringList storedNames;
        for (const auto* c : stored->signalsModel->items()) {
            storedNames << c->name;
            // Holds for the added channels as well as for the ones that were there: after a
            // connection no channel is transparent.
            QCOMPARE(c->color.alpha(), 255);
        }
        QCOMPARE(storedNames, names);
        // The list has no gaps or repeats in these rows: entry 0 is port 0, entry 1 is port 1 and
        // so on, also where a missing port was added.
        for (int i = 0; i < stored->signalsModel->items().size(); ++i)
            QCOMPARE(stored->signalsModel->items().at(i)->portNumber, i);
        // The controller's own device list must show the new number of channels too, not the one
        // from before the connection.
        QCOMPARE(recorder->devices().at(0).toMap().value("channelCount").toInt(), names.size());
        // What changed is said; it stays after the release, until the next attempt.
        QCOMPARE(recorder->deviceChangeNotice(), notice);
        QVERIFY(recorder->disconnectDevice());
        QCOMPARE(recorder->deviceChangeNotice(), notice);

        // Coming up again changes nothing more.
        projectChanged.clear();
        // The channels, the rate and the colours now match the driver, so the second connection
        // finds nothing to take over, and starting it clears the old notice.
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QVERIFY(recorder->connected());
        QVERIFY(projectChanged.isEmpty());
        QCOMPARE(recorder->deviceChangeNotice(), QString());

        // A point view's connection takes nothing over and says nothing.
        QVERIFY(recorder->disconnectDevice());
        QVERIFY(recorder->connectPointDevice(uuidOf(target)));
        QCOMPARE(recorder->deviceChangeNotice(), QString());
    }

    void setProjectKeepsOrReleases()
    {
        const QJsonObject target = device("w420", "2,ok", {channel(0, "a")});
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        kvr::hw::adc* driver = recorder->testDriver();
        // The project is the one already set. Setting it again must not release the device.
        recorder->setProject(f.session->project());
        QCOMPARE(recorder->testDriver(), driver);
        QVERIFY(recorder->connected());
        QCOMPARE(recorder->measurementDeviceUuid(), uuidOf(target));

        QPointer<kvr::hw::adc> guard = driver;
        recorder->setProject(nullptr);
        // The driver is deleted within setProject(); no event loop has run, so nothing may be left
        // for later.
        QVERIFY(!guard);
        QVERIFY(!recorder->connected());
        QVERIFY(recorder->availableChannels().isEmpty());
        // Here the device is forgotten altogether, while disconnectDevice() keeps naming the
        // device of the last attempt.
        QCOMPARE(recorder->connectionDeviceUuid(), QString());
        QCOMPARE(recorder->selectedDeviceUuid(), QString());
    }

    // Blocks arrive from the driver's thread at full rate while the device is
    // released, again and again, and when the session goes.
    void releaseWhileBlocksArrive()
    {
        // The driver delivers four inputs at 50000 Hz and the project starts with two of them, so
        // blocks follow each other quickly during the release.
        const QJsonObject target =
            device("w420", "4,ok,stream", {channel(0, "a"), channel(1, "b")}, "S", 50000);
        Fixture f({target});
        RecorderController* recorder = f.recorder();
        // Whether a block is under way at the moment of release depends on timing; ten rounds make
        // it likely that some of them meet.
        for (int round = 0; round < 10; ++round) {
            QVERIFY(recorder->connectDevice(uuidOf(target)));
            // Waiting for data makes sure that the stream is running; a release before the first
            // block would test nothing.
            QTRY_VERIFY(recorder->receiving());
            QVERIFY(recorder->disconnectDevice());
            // When disconnectDevice() returns the driver is already gone, although its thread was
            // delivering a moment before.
            QVERIFY(!recorder->testDriver());
        }
        // The last connection is left open on purpose, so that the session has to release the
        // device itself.
        QVERIFY(recorder->connectDevice(uuidOf(target)));
        QTRY_VERIFY(recorder->receiving());
        QPointer<kvr::hw::adc> guard = recorder->testDriver();
        // This destroys the controller too, so the recorder pointer must not be used from here on;
        // only the guarded driver pointer is still checked.
        f.session.reset();
        QVERIFY(!guard);
    }
};

// Supplies the application object whose event loop the queued reports, the posted cleanups and the
// timers in these tests need.
QTEST_MAIN(RecorderControllerConnectionTest)
#include "tst_recorder_controller_connection.moc"
