/*
 * Drives a q327_measurement from creation to its result against a fake controller and a fake ADC.
 * The stand wires both into a data model, and options written as JavaScript text go through
 * create(), which gives either a measurement or an error message. After start() the event loop
 * does the work: a timer pushes samples while the measurement moves through its states, and
 * run_to_end() waits for finished or failed. Faults are injected by changing the fakes' fields,
 * often from a state_changed handler, so that they hit a chosen phase. The checks then read the
 * result object, the state and the log of commands the controller received.
 */
#include "q327_fixture.h"

#include <kvr_script/project_devices.h>
#include <kvr_script/q327_measurement.h>

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

using kvr::scr::detail::project_devices;
using kvr::scr::detail::q327_measurement;

namespace {

// A controller, a two-channel ADC at 1000 Hz fed every 10 ms, one model.
struct stand
{
    stand() : adc("adc", 2, 1000.0)
    {
        // The model only gets raw pointers here, while ctrl and adc keep holding the devices. The
        // paths in the options, such as 'adc/0', combine the name given to the ADC with a channel
        // number.
        model.add_device(ctrl.dev.get());
        model.add_device(adc.dev.get());
        devices.set_model(&model);
        // Samples come only while an event loop runs. Nothing is pushed between create() and
        // start(), or between start() and the wait in run_to_end(), unless a test pushes it
        // itself.
        QObject::connect(&feed, &QTimer::timeout, [this] {
            // Clearing the flag silences the ADC without stopping the timer or the device, which
            // is how the "no data" fault differs from "adc stop".
            if (feeding)
                adc.push(block);
        });
        // 10 samples every 10 ms match the declared 1000 Hz. Changing the period or the block
        // alone would make sample counts and wall-clock timeouts disagree.
        feed.start(10);
    }

    // Returns what create() returns: null with a text in error when the options are refused. The
    // caller owns the measurement and must delete it before the stand, so tests declare their
    // unique_ptr after it.
    q327_measurement* create(const QString& options, QString& error)
    {
        // Without the parentheses JavaScript would read a leading brace as a block, not as an
        // object literal. A bare value also passes through, so "5" reaches create() as a number.
        return q327_measurement::create(&devices, &engine, engine.evaluate("(" + options + ")"), &engine,
                                        error);
    }

    fake_controller ctrl;
    test_adc adc;
    kvr::data_model model;
    QJSEngine engine;
    project_devices devices;
    QTimer feed;
    bool feeding = true;
    int block = 10;
};

// Timeouts far beyond any pause of a loaded machine: a case meets the one
// timeout it is about, and no other.
const QString plain =
    "{pressure: 2.5, pulse_ms: 50, duration: 0.1, stabilization_ms: 0, pressure_timeout_ms: 60000,"
    " data_timeout_ms: 60000, ack_timeout_ms: 60000, sources: ['adc/0']}";

// `plain` with the timeouts named in `timeouts` ("ack_timeout_ms: 100", ...).
QString plainWith(const QStringList& timeouts)
{
    // Works on a copy, so the shared options stay unchanged for the other tests.
    QString options = plain;
    // The name before the colon selects what to replace: "ack_timeout_ms: 100" turns
    // "ack_timeout_ms: 60000" into itself. A name that is not in the options with the value 60000
    // changes nothing and raises no error.
    for (const QString& timeout : timeouts)
        options.replace(timeout.section(':', 0, 0) + ": 60000", timeout);
    return options;
}

// Waits (bounded) for the measurement to end; true when it finished.
bool run_to_end(q327_measurement* m, int ms = 5000)
{
    // The spies count from here on. If the measurement already ended inside start(), both stay
    // empty, the wait lasts the full ms and the function returns false.
    QSignalSpy done(m, &q327_measurement::finished);
    QSignalSpy failed(m, &q327_measurement::failed);
    // qWaitFor processes events while it polls, which is what lets the feed timer and the
    // measurement advance.
    const bool ended = QTest::qWaitFor([&] { return done.count() + failed.count() > 0; }, ms);
    // False covers both a failure and a timeout. A caller expecting a failure must therefore check
    // the state as well.
    return ended && done.count() == 1;
}

} // namespace

// QTest runs the private slots as tests. A slot with the suffix _data is not a test: it fills the
// table for the slot of the same name, which then runs once for each row.
class tst_q327_measurement : public QObject
{
    Q_OBJECT

private slots:
    void creation_errors_data();
    void creation_errors();
    void derived_sizes_data();
    void derived_sizes();
    void plain_measurement();
    void pre_record_measurement();
    void auto_capture_detects_both();
    void auto_capture_without_ref();
    void start_once_and_lease();
    void faults_data();
    void faults();
    void cancel_during_capture_requests_stop();
    void failure_log_text();
};

// Each row pairs an options text with the exact message create() must give. An empty message marks
// options that must be accepted.
void tst_q327_measurement::creation_errors_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("error");
    // Valid apart from the missing pressure, so a row that adds a pressure and one bad field is
    // refused for that field.
    const QString base = "pulse_ms: 100, duration: 0.2, sources: ['adc/0']";
    // One message covers pressure, tolerance, pulse and duration, so these rows cannot tell which
    // of the four was refused.
    const QString values =
        "Нужны давление 0..6 атм, целый импульс 1..60000 мс и положительная запись до 60 с; "
        "для прежнего сценария запись не короче импульса";
    // Not an object at all: the refusal comes before a single field is looked at.
    QTest::newRow("not an object") << "5"
                                   << "Не заданы проект или параметры измерения";
    QTest::newRow("no pressure") << "{" + base + "}" << values;
    QTest::newRow("pressure above 6") << "{pressure: 6.5, " + base + "}" << values;
    QTest::newRow("no pulse") << "{pressure: 1, duration: 0.2, sources: ['adc/0']}" << values;
    QTest::newRow("fractional pulse")
        << "{pressure: 1, pulse_ms: 100.5, duration: 0.2, sources: ['adc/0']}" << values;
    // 0.05 s is 50 ms, shorter than the 100 ms pulse. Without pre_record this is refused.
    QTest::newRow("plain shorter than pulse")
        << "{pressure: 1, pulse_ms: 100, duration: 0.05, sources: ['adc/0']}" << values;
    // The same 50 ms recording and 100 ms pulse as in the row above, but the mere presence of
    // pre_record, even as 0, selects the scenario without that limit. The empty message means that
    // a measurement is created.
    QTest::newRow("pre-record shorter than pulse")
        << "{pressure: 1, pulse_ms: 100, duration: 0.05, pre_record: 0, sources: ['adc/0']}"
        << "";
    QTest::newRow("tolerance 1") << "{pressure: 1, pressure_tolerance: 1, " + base + "}" << values;
    QTest::newRow("negative pre-record") << "{pressure: 1, pre_record: -1, " + base + "}"
                                         << "Некорректные предзапись или выдержка стабилизации";
    QTest::newRow("fractional stabilization") << "{pressure: 1, stabilization_ms: 1.5, " + base + "}"
                                              << "Некорректные предзапись или выдержка стабилизации";
    QTest::newRow("no sources") << "{pressure: 1, pulse_ms: 100, duration: 0.2, sources: []}"
                                << "Укажите от 1 до 64 каналов записи";
    // No duration is given and the complaint is about the channels, so auto_capture does not
    // require one.
    QTest::newRow("auto one source") << "{pressure: 1, pulse_ms: 100, auto_capture: true, sources: ['adc/0']}"
                                     << "Автоматическая запись требует ровно два канала: REF и DUT";
    // The other rows leave device_id out, and the accepted one shows that the controller is then
    // found without it.
    QTest::newRow("unknown controller") << "{device_id: 9, pressure: 1, " + base + "}"
                                        << "Устройство проекта с ID 9 не найдено";
    QTest::newRow("same channel twice")
        << "{pressure: 1, pulse_ms: 100, duration: 0.2, sources: ['adc/0', 'adc/0']}"
        << "Каналы должны принадлежать текущему проекту и не повторяться";
    QTest::newRow("unknown path") << "{pressure: 1, pulse_ms: 100, duration: 0.2, sources: ['nope/0']}"
                                  << "Каналы должны принадлежать текущему проекту и не повторяться";
    QTest::newRow("two ADCs") << "{pressure: 1, pulse_ms: 100, duration: 0.2, sources: ['adc/0', 'adc2/0']}"
                              << "Для синхронной записи нужны каналы одного АЦП с одинаковой частотой";
    // Equal values are refused too: a stabilization of 1000 ms has to be strictly below the 1000
    // ms pressure timeout.
    QTest::newRow("stabilization equals timeout")
        << "{pressure: 1, stabilization_ms: 1000, pressure_timeout_ms: 1000, " + base + "}"
        << "Выдержка стабилизации должна быть меньше тайм-аута давления";
    QTest::newRow("ack timeout 99") << "{pressure: 1, ack_timeout_ms: 99, " + base + "}"
                                    << "Тайм-ауты должны быть целыми от 100 до 300000 мс";
    // Zero does not mean "no timeout" here. It is compared with the 100 ms pulse like other values
    // and is too short.
    QTest::newRow("hit timeout 0") << "{pressure: 1, hit_timeout_ms: 0, " + base + "}"
                                   << "Тайм-аут ударного события должен быть не короче импульса клапана";
    // 400 ms is below the 500 ms pulse. The check applies although auto_capture is not set.
    QTest::newRow("hit timeout below pulse")
        << "{pressure: 1, pulse_ms: 500, hit_timeout_ms: 400, duration: 1, "
           "sources: ['adc/0']}"
        << "Тайм-аут ударного события должен быть не короче импульса клапана";
    // Pre-record and recording add up to 120 s, which at 40 kHz is 4,800,000 samples for each
    // channel, above the limit of 4,000,000 that both channels share.
    QTest::newRow("too large")
        << "{pressure: 1, pulse_ms: 100, duration: 60, pre_record: 60, sources: "
           "['adc/0', 'adc/1']}"
        << "Запись слишком велика: лимит буферов — 4000000 отсчётов суммарно по каналам";
}

void tst_q327_measurement::creation_errors()
{
    QFETCH(QString, options);
    QFETCH(QString, error);
    stand s;
    test_adc other("adc2", 1, 1000.0);
    // Needed by the "two ADCs" row: without it 'adc2/0' would be an unknown path and give another
    // message.
    s.model.add_device(other.dev.get());
    // 60 s of pre-record and recording at 40 kHz on two channels is 4.8 M samples.
    s.adc.dev->set_rate(40000.0);
    // Both ADCs run at the same rate, so the "two ADCs" row is refused for the different device
    // and not for a different frequency.
    other.dev->set_rate(40000.0);
    QString message;
    std::unique_ptr<q327_measurement> m(s.create(options, message));
    QCOMPARE(message, error);
    // Ties the two outputs together: a measurement exists exactly when the expected message is
    // empty.
    QCOMPARE(bool(m), error.isEmpty());
}

// Expected buffer sizes per channel, in samples, and the pressure after rounding. The rows walk
// through the lower and upper limits of the sizing.
void tst_q327_measurement::derived_sizes_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("options");
    QTest::addColumn<quint64>("pre_samples");
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<double>("pressure");
    // Without pre-record the buffer has 8 s and 1 s on top of the duration: 9.5 s at 1000 Hz gives
    // 9500 samples. The pressure is rounded to three decimals, from 1.23456 to 1.235.
    QTest::newRow("plain") << 1000.0
                           << "{pressure: 1.23456, pulse_ms: 100, duration: 0.5, sources: ['adc/0']}"
                           << quint64(0) << quint64(std::ceil((8.0 + 0.5 + 1.0) * 1000.0)) << 1.235;
    // 0.1001 s is 100.1 samples and is rounded up to 101, so the pre-record is never shorter than
    // requested. The capacity is then exactly 101 + 500.
    QTest::newRow("pre-record")
        << 1000.0
        << "{pressure: 2.5, pulse_ms: 100, duration: 0.5, pre_record: 0.1001, sources: "
           "['adc/0']}"
        << quint64(101) << quint64(601) << 2.5;
    // The requested 0.01 s would be 10 samples, but automatic capture raises it to 50 ms, here 50
    // samples. The capacity adds 60 s, or 60000 samples.
    QTest::newRow("auto 1000 Hz")
        << 1000.0
        << "{pressure: 2, pulse_ms: 100, auto_capture: true, pre_record: 0.01, sources: "
           "['adc/0', 'adc/1']}"
        << quint64(50) << quint64(60050) << 2.0;
    // At 100 Hz, 50 ms is just 5 samples, so a second lower limit of 32 samples applies. With 60 s
    // added, the capacity is 6032.
    QTest::newRow("auto 100 Hz")
        << 100.0 << "{pressure: 2, pulse_ms: 100, auto_capture: true, sources: ['adc/0', 'adc/1']}"
        << quint64(32) << quint64(6032) << 2.0;
    // 2500 + 60 s at 50 kHz would be 3,002,500 samples. The capacity is cut to 2,000,000, so that
    // two channels stay within 4,000,000, and creation succeeds instead of being refused.
    QTest::newRow("auto at the sample limit")
        << 50000.0 << "{pressure: 2, pulse_ms: 100, auto_capture: true, sources: ['adc/0', 'adc/1']}"
        << quint64(2500) << quint64(2000000) << 2.0;
}

void tst_q327_measurement::derived_sizes()
{
    QFETCH(double, rate);
    QFETCH(QString, options);
    QFETCH(quint64, pre_samples);
    QFETCH(quint64, capacity);
    QFETCH(double, pressure);
    stand s;
    // The rate must be set before create(), because the sizes checked below are already fixed on
    // the idle measurement.
    s.adc.dev->set_rate(rate);
    QString error;
    std::unique_ptr<q327_measurement> m(s.create(options, error));
    QVERIFY2(m, qPrintable(error));
    QCOMPARE(m->pre_samples(), pre_samples);
    QCOMPARE(m->capacity(), capacity);
    QCOMPARE(m->commanded_pressure(), pressure);
    QCOMPARE(m->state(), QString("idle"));
    QCOMPARE(m->configuration_version(), 4);
}

void tst_q327_measurement::plain_measurement()
{
    stand s;
    // Unequal positive and negative levels tell the statistics apart: the minimum is -3, the
    // maximum 2, the peak 3 as the largest absolute value, and the peak-to-peak 5.
    s.adc.sample = [](int ch, qint64 i) {
        return ch == 0 ? (i % 4 == 0 ? 2.0 : -3.0) : 0.0;
    };
    QString error;
    std::unique_ptr<q327_measurement> m(s.create(plain, error));
    QVERIFY2(m, qPrintable(error));
    QSignalSpy states(m.get(), &q327_measurement::state_changed);
    QVERIFY(m->start());
    // A second start() while running is refused and must not disturb the run, which still
    // completes below.
    QVERIFY(!m->start());
    QVERIFY(run_to_end(m.get()));
    QCOMPARE(m->state(), QString("completed"));
    QVERIFY(!m->running());
    const QJsonObject r = m->result();
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("device_id").toString(), QString("26001"));
    QCOMPARE(r.value("pressure").toDouble(), 2.5);
    QCOMPARE(r.value("punch_id").toDouble(), 1.0);
    QCOMPARE(r.value("pulse_ms").toInt(), 50);
    QCOMPARE(r.value("trigger_event").toString(), QString("controller_punch_ack"));
    // The index is read from the result instead of being fixed, because without pre-record it
    // depends on how many samples came before the acknowledgement.
    const double ack = r.value("ack_sample").toDouble();
    // The duration counts from the acknowledgement: 0.1 s at 1000 Hz is 100 samples after it,
    // whatever came before.
    QCOMPARE(r.value("sample_count").toDouble(), ack + 100);
    QCOMPARE(r.value("post_ack_duration").toDouble(), 0.1);
    const QJsonArray channels = r.value("channels").toArray();
    QCOMPARE(channels.size(), 1);
    const QJsonObject c = channels.at(0).toObject();
    QCOMPARE(c.value("path").toString(), QString("adc/0"));
    QCOMPARE(c.value("samples").toArray().size(), int(ack) + 100);
    QCOMPARE(c.value("min").toDouble(), -3.0);
    QCOMPARE(c.value("max").toDouble(), 2.0);
    QCOMPARE(c.value("peak").toDouble(), 3.0);
    QCOMPARE(c.value("peak_to_peak").toDouble(), 5.0);
    // Compares the whole log, so order matters and an extra command, such as a stop after a
    // successful run, would fail the test.
    QCOMPARE(s.ctrl.log, (QStringList{"set_target_pressure=2.5", "single_punch=50"}));
    // idle -> stabilizing -> preparing_recording -> capturing -> processing -> completed
    QCOMPARE(states.count(), 5);
}

void tst_q327_measurement::pre_record_measurement()
{
    stand s;
    // Pre-record of 0.05 s: the punch comes once the ring is full.
    QString error;
    std::unique_ptr<q327_measurement> m(s.create("{pressure: 1, pulse_ms: 10, duration: 0.1, pre_record: "
                                                 "0.05, stabilization_ms: 0, pressure_timeout_ms: 60000,"
                                                 " sources: ['adc/0', 'adc/1']}",
                                                 error));
    QVERIFY2(m, qPrintable(error));
    // The value encodes channel and sample number, so neighbours in one channel must differ by
    // exactly 1. A ring returned without being unrolled would show a jump where its end meets its
    // start.
    s.adc.sample = [](int ch, qint64 i) {
        return double(ch * 100000 + i);
    };
    QVERIFY(m->start());
    QVERIFY(run_to_end(m.get()));
    const QJsonObject r = m->result();
    // 0.05 s at 1000 Hz is 50 samples before the acknowledgement, and 0.1 s adds 100 after it,
    // hence 150 in all. Unlike in the plain scenario, these numbers do not depend on timing.
    QCOMPARE(r.value("ack_sample").toDouble(), 50.0);
    QCOMPARE(r.value("sample_count").toDouble(), 150.0);
    QCOMPARE(r.value("pre_record_duration").toDouble(), 0.05);
    // The ring was put in time order: consecutive sample numbers.
    for (const QJsonValue& v : r.value("channels").toArray()) {
        const QJsonArray samples = v.toObject().value("samples").toArray();
        for (int i = 1; i < samples.size(); ++i)
            QCOMPARE(samples.at(i).toDouble() - samples.at(i - 1).toDouble(), 1.0);
    }
}

void tst_q327_measurement::auto_capture_detects_both()
{
    stand s;
    qint64 request = -1;
    // Small noise, then a decaying impact on both channels from the request on.
    s.adc.sample = [&](int ch, qint64 i) {
        // Adding the channel to the phase makes the noise differ between the channels. Its
        // amplitude of 0.001 is a thousandth of the impact's first value.
        const double noise = 0.001 * std::sin(double(i) * 1.3 + ch);
        // Latches the number of the first sample produced after the punch command, so the impact
        // follows the actual request however long the preparation took.
        if (request < 0 && s.ctrl.punches > 0)
            request = i;
        // The impact begins 5 samples after the request at a height of 1 and falls by a factor of
        // e every 5 samples.
        if (request >= 0 && i >= request + 5)
            return noise + std::exp(-double(i - request - 5) / 5.0);
        return noise;
    };
    QString error;
    std::unique_ptr<q327_measurement> m(s.create(
        "{pressure: 1, pulse_ms: 100, auto_capture: true, stabilization_ms: 0, pressure_timeout_ms: 60000,"
        " sources: ['adc/0', 'adc/1']}",
        error));
    QVERIFY2(m, qPrintable(error));
    QVERIFY(m->start());
    QVERIFY(run_to_end(m.get()));
    const QJsonObject r = m->result();
    QCOMPARE(r.value("ok").toBool(), true);
    QCOMPARE(r.value("recording_complete").toBool(), true);
    QCOMPARE(r.value("incomplete_reason").toString(), QString());
    QCOMPARE(r.value("trigger_event").toString(), QString("ref_signal"));
    QCOMPARE(r.value("signal_detected").toArray(), (QJsonArray{true, true}));
    // No pre_record is given, so the 50 ms minimum applies and the request sits at index 50.
    QCOMPARE(r.value("request_sample").toDouble(), 50.0);
    QCOMPARE(r.value("trigger_noise_multiplier").toInt(), 8);
    // The detected impact must not lie before the request, since what precedes it is noise.
    QVERIFY(r.value("signal_trigger_sample").toDouble() >= 50.0);
    // q + p + t = 100 + 100 + 50 samples after the request at the least.
    QVERIFY(r.value("sample_count").toDouble() >= 300.0);
    // The plot starts 50 samples, or 50 ms, ahead of the detected impact and not at the start of
    // the recording.
    QCOMPARE(r.value("plot_first_sample").toDouble(), r.value("signal_trigger_sample").toDouble() - 50.0);
    QVERIFY(!s.ctrl.log.contains("stop_installation=true"));
}

void tst_q327_measurement::auto_capture_without_ref()
{
    stand s;
    s.ctrl.ack_state = 1;
    // Channel 1 gets a spike of 1.0 at every 50th sample after the punch, while channel 0 carries
    // noise alone. Channel 0 is listed first in sources and acts as REF, so a clear DUT signal
    // must not count as the trigger.
    s.adc.sample = [&](int ch, qint64 i) {
        const double noise = 0.001 * std::sin(double(i) * 1.3 + ch);
        return ch == 1 && s.ctrl.punches > 0 && i % 50 == 0 ? 1.0 : noise;
    };
    QString error;
    std::unique_ptr<q327_measurement> m(
        s.create("{pressure: 1, pulse_ms: 100, auto_capture: true, hit_timeout_ms: 200, stabilization_ms: 0,"
                 " pressure_timeout_ms: 60000, sources: ['adc/0', 'adc/1']}",
                 error));
    QVERIFY2(m, qPrintable(error));
    // The capture's samples arrive the moment it starts, so the sample count
    // ends it before the scenario's own confirmation deadline, however late
    // the next supervision step comes.
    QObject::connect(m.get(), &q327_measurement::state_changed, m.get(), [&] {
        // 8 blocks of 50 give 400 samples at once, more than the 200 that hit_timeout_ms allows at
        // 1000 Hz.
        if (m->state() == "capturing") {
            for (int i = 0; i < 8; ++i)
                s.adc.push(50);
        }
    });
    QVERIFY(m->start());
    // Missing the REF impact is not a failure of the run: finished is still emitted, and ok in the
    // result is false.
    QVERIFY(run_to_end(m.get()));
    const QJsonObject r = m->result();
    QCOMPARE(r.value("ok").toBool(), false);
    // Checking for Null also proves that the key is there, since a missing key would read as
    // Undefined.
    QCOMPARE(r.value("signal_trigger_sample").type(), QJsonValue::Null);
    QCOMPARE(r.value("trigger_event").toString(), QString("controller_punch_request"));
    QCOMPARE(
        r.value("incomplete_reason").toString(),
        QString(
            "В записи не обнаружен ударный импульс REF; проверьте опорный датчик, его измерительный тракт и "
            "выбранный канал"));
    // 50 samples of pre-record plus the 200 ms hit timeout. The rest of the 400 pushed samples is
    // not recorded.
    QCOMPARE(r.value("sample_count").toDouble(), 250.0);
    // An incomplete capture asks the controller to stop.
    QVERIFY(s.ctrl.log.contains("stop_installation=true"));
}

// One controller serves one measurement at a time. The claim is taken by start(), not by creation,
// so two measurements may exist side by side.
void tst_q327_measurement::start_once_and_lease()
{
    stand s;
    QString error;
    std::unique_ptr<q327_measurement> first(s.create(plain, error));
    std::unique_ptr<q327_measurement> second(s.create(plain, error));
    QVERIFY(first->start());
    QVERIFY(!second->start());
    QCOMPARE(second->result().value("error_code").toString(), QString("busy"));
    QCOMPARE(second->error(), QString("Для этого Q327 уже выполняется измерение"));
    // The refused second start must leave the first run and its claim untouched, so the first
    // still finishes.
    QVERIFY(run_to_end(first.get()));
    std::unique_ptr<q327_measurement> third(s.create(plain, error));
    // The first object still exists here, so the controller is released when the measurement ends
    // and not when it is deleted.
    QVERIFY(third->start());
    third->cancel();
    // Read without waiting: cancel() has moved the measurement to failed by the time it returns.
    QCOMPARE(third->state(), QString("failed"));
}

// Each row injects one fault once the measurement reaches a state.
void tst_q327_measurement::faults_data()
{
    // "start" injects before start() is called; another value names the state whose entry triggers
    // the fault.
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("timeouts");
    QTest::newRow("pressure rejected") << "start"
                                       << "reject set_target_pressure"
                                       << "pressure_rejected"
                                       << "Команда давления отклонена" << QStringList();
    QTest::newRow("not ready") << "start"
                               << "not ready"
                               << "not_ready"
                               << "Q327 не готов к измерению: занят" << QStringList();
    QTest::newRow("adc stopped at start") << "start"
                                          << "adc stop"
                                          << "adc_stopped"
                                          << "АЦП не запущен; измерение не начато" << QStringList();
    QTest::newRow("pressure never settles")
        << "start"
        << "offset"
        << "pressure_timeout"
        << "Давление не стабилизировалось за 100 мс" << QStringList{"pressure_timeout_ms: 100"};
    // No timeout is overridden, and the 60000 ms ones in the plain options do not apply: the 1000
    // ms in the message is a limit of its own for status updates.
    QTest::newRow("stale status") << "start"
                                  << "stale"
                                  << "status_timeout"
                                  << "За 1000 мс не получено свежего достоверного состояния Q327"
                                  << QStringList();
    // The error code stays 0, so the stop state alone is enough to end the measurement.
    QTest::newRow("stop state 3") << "capturing"
                                  << "stop_state 3"
                                  << "controller_error"
                                  << "Ошибка контроллера: код 0, состояние остановки 3 ()" << QStringList();
    QTest::newRow("lost link") << "capturing"
                               << "disconnect"
                               << "connection_lost"
                               << "Потеряна связь с Q327; результат незавершённых команд неизвестен"
                               << QStringList();
    QTest::newRow("stop") << "capturing"
                          << "action stop"
                          << "stopped"
                          << "Измерение прервано командой STOP" << QStringList();
    QTest::newRow("target changed") << "capturing"
                                    << "target"
                                    << "target_changed"
                                    << "Целевое давление изменено во время измерения" << QStringList();
    QTest::newRow("punch rejected") << "start"
                                    << "reject single_punch"
                                    << "punch_rejected"
                                    << "Импульс отклонён" << QStringList();
    QTest::newRow("no ack") << "start"
                            << "no ack"
                            << "ack_timeout"
                            << "Нет подтверждения импульса №1 за 100 мс; повтор не отправляется"
                            << QStringList{"ack_timeout_ms: 100"};
    // The pulse is acknowledged and samples keep coming, so neither shortened timeout is the one
    // reported. What stays out is the completion of the pulse.
    QTest::newRow("never completed") << "start"
                                     << "ack only"
                                     << "completion_timeout"
                                     << "Истёк срок ожидания завершения импульса №1 или полной записи"
                                     << QStringList{"ack_timeout_ms: 100", "data_timeout_ms: 2000"};
    QTest::newRow("no data") << "capturing"
                             << "no data"
                             << "data_timeout"
                             << "За 100 мс не получены данные АЦП" << QStringList{"data_timeout_ms: 100"};
    QTest::newRow("nan sample") << "capturing"
                                << "nan"
                                << "data_error"
                                << "В записи получен нечисловой отсчёт" << QStringList();
    QTest::newRow("gap") << "capturing"
                         << "gap"
                         << "data_error"
                         << "Потеряна непрерывность данных АЦП" << QStringList();
    QTest::newRow("command error") << "capturing"
                                   << "revision"
                                   << "command_error"
                                   << "Ошибка команды Q327: bad" << QStringList();
    QTest::newRow("device gone") << "capturing"
                                 << "remove"
                                 << "device_unavailable"
                                 << "Q327 удалён из проекта" << QStringList();
}

void tst_q327_measurement::faults()
{
    QFETCH(QString, when);
    QFETCH(QString, fault);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QStringList, timeouts);
    stand s;
    s.ctrl.group_can_stop = true;
    bool nan = false;
    // The lambda reads nan through a reference, so setting the flag affects the next sample
    // pushed.
    s.adc.sample = [&](int, qint64) {
        return nan ? qQNaN() : 0.5;
    };
    QString error;
    std::unique_ptr<q327_measurement> m(s.create(plainWith(timeouts), error));
    QVERIFY2(m, qPrintable(error));
    auto inject = [&] {
        // The 7 characters of "reject " are cut off and leave the command name, so "reject
        // single_punch" still lets the pressure command through.
        if (fault.startsWith("reject "))
            s.ctrl.reject.insert(fault.mid(7));
        else if (fault == "not ready") {
            s.ctrl.status["can_set_pressure"] = false;
            s.ctrl.status["block_reason"] = "занят";
        } else if (fault == "adc stop")
            s.adc.running = false;
        else if (fault == "offset")
            s.ctrl.pressure_offset = 0.5;
        else if (fault == "stale")
            s.ctrl.stale = true;
        else if (fault == "stop_state 3")
            s.ctrl.status["stop_state"] = 3;
        else if (fault == "disconnect")
            s.ctrl.status["connected"] = false;
        else if (fault == "action stop")
            s.ctrl.status["action"] = "stop";
        else if (fault == "target")
            s.ctrl.status["target_pressure"] = 3.0;
        else if (fault == "no ack")
            s.ctrl.ack_state = 0;
        else if (fault == "ack only")
            s.ctrl.ack_state = 2;
        else if (fault == "no data")
            s.feeding = false;
        else if (fault == "nan")
            nan = true;
        else if (fault == "gap")
            emit s.adc.dev->data_discontinuity();
        else if (fault == "revision") {
            // The raised revision marks a new command error, and the result field supplies the
            // text that ends the message.
            s.ctrl.status["error_revision"] = 1;
            s.ctrl.status["result"] = "bad";
        } else if (fault == "remove")
            s.model.remove(s.ctrl.dev.get());
    };
    if (when == "start")
        inject();
    else
        QObject::connect(m.get(), &q327_measurement::state_changed, m.get(), [&] {
            // The state has to be compared, because the signal also comes for the states before
            // and after the wanted one.
            if (m->state() == when)
                inject();
        });
    // Runs after an injection made for "start" and sets the acknowledgement again, so both places
    // must agree on 2 for "ack only" and 0 for "no ack". Other rows use 1.
    s.ctrl.ack_state = fault == "ack only" ? 2 : fault == "no ack" ? 0 : 1;
    // The returned value is not checked, since a row may fail inside start() or later.
    m->start();
    QVERIFY(!run_to_end(m.get()));
    // Separates a real failure from a mere timeout, for which run_to_end() returns false as well.
    QCOMPARE(m->state(), QString("failed"));
    const QJsonObject r = m->result();
    QCOMPARE(r.value("error_code").toString(), code);
    QCOMPARE(r.value("error").toString(), message);
    // The default of true makes a missing or non-boolean "ok" fail the check.
    QCOMPARE(r.value("ok").toBool(true), false);
    // Failure results have a fixed set of 13 keys whatever the fault. A key added for one case
    // would break its row here.
    QCOMPARE(r.size(), 13);
}

void tst_q327_measurement::cancel_during_capture_requests_stop()
{
    stand s;
    s.ctrl.ack_state = 1;
    // The group member forbids the stop, the status field allows it: the stop is sent.
    s.ctrl.group_can_stop = false;
    QString error;
    // 10 s of recording cannot fill up before the cancellation, which comes about 30 ms into the
    // capture.
    std::unique_ptr<q327_measurement> m(
        s.create(QString(plain).replace("duration: 0.1", "duration: 10"), error));
    QVERIFY2(m, qPrintable(error));
    QSignalSpy failed(m.get(), &q327_measurement::failed);
    QObject::connect(m.get(), &q327_measurement::state_changed, m.get(), [&] {
        // The delay lets the capture run for a few feed periods. With m as context, the timer does
        // not call a deleted measurement.
        if (m->state() == "capturing")
            QTimer::singleShot(30, m.get(), &q327_measurement::cancel);
    });
    QVERIFY(m->start());
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).toString(), QString("Измерение отменено"));
    const QJsonObject r = m->result();
    // The phase keeps the state in which the cancellation struck, although the state itself is
    // failed by now.
    QCOMPARE(r.value("phase").toString(), QString("capturing"));
    QCOMPARE(r.value("error_code").toString(), QString("cancelled"));
    QCOMPARE(r.value("punch_id").toDouble(), 1.0);
    QCOMPARE(r.value("stop_requested").toBool(), true);
    // The stop was sent by this cancellation and was not already in progress at the controller.
    QCOMPARE(r.value("stop_already_active").toBool(), false);
    QCOMPARE(s.ctrl.log.last(), QString("stop_installation=true"));
    // Nothing more happens after the failure.
    m->cancel();
    QCOMPARE(failed.count(), 1);
}

// Checks the log line built from a message and a failure result: the code and phase in brackets,
// then whether the stop was confirmed.
void tst_q327_measurement::failure_log_text()
{
    QCOMPARE(q327_measurement::failure_text("Импульс отклонён", QJsonObject{{"error_code", "punch_rejected"},
                                                                            {"phase", "preparing_recording"},
                                                                            {"stop_completed", true}}),
             QString("Импульс отклонён [код: punch_rejected; этап: preparing_recording]. Остановка установки "
                     "подтверждена."));
    // Without stop_completed the text must say that the stop is not confirmed, so a missing key
    // never reads as a stopped installation.
    QCOMPARE(q327_measurement::failure_text("x", QJsonObject{{"error_code", "c"}, {"phase", "p"}}),
             QString("x [код: c; этап: p]. Остановка установки не подтверждена."));
}

// Creates an application object without a GUI, which is enough for the timers and signals used
// here. The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_q327_measurement)
#include "tst_q327_measurement.moc"
