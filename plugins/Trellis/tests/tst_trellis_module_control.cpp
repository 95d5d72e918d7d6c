// The module control against a simulated unit: the reading phase, apply plans
// with the DAC enable policy, read-back verification, the commands and the end
// of a phase. The simulator's request log is the oracle of what was sent; a
// probe in front of the library holds or refuses chosen requests, and the test
// emits the completions the library cannot produce.
#include "trellis_module_control.h"

#include "kvr_adc/adc.h"
#include "kvr_adc_sim/adc_simulator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::fault;
using kvr::adc_sim::unit_config;

// Runs Trellis_module_control against a simulated unit and checks what it sends, what it publishes
// and how its operations end. The rig brings up the simulator, then the library behind a probe,
// then the control, and clears the request log in between. A test starts a reading phase with
// initialize, lets events run until the control is settled, then issues configure or
// clearOverrides under an operation id and looks the result up by that id. By holding one request
// the probe lets a test act in the middle of a phase and deliver the completion by hand. Results
// gather in one recorder, emptied before each test and checked after it.
Q_DECLARE_METATYPE(QJsonObject)

namespace {

// Well above the 300 ms request timeout set in the rig, so a request that is never answered can
// run out within one wait.
constexpr int WaitMs = 5000;
// The expected JSON texts spell it out as "sn:4101", so a change here has to be made there too.
constexpr quint16 Serial = 4101;
// Must not be 0, which is how the probe refuses a request. HeldTag - 1 serves as a tag nobody
// waits for.
constexpr quint16 HeldTag = 65000;

// The library with a probe in front of its register requests: the request
// numbered refuseAt (from 1) is refused, and the next request of register
// holdReg in direction holdWrite is not sent but answered with HeldTag, so
// that the test delivers its completion.
class probe_adc : public ADC::ADC
{
public:
    using ADC::ADC;

    // Reads and writes share route(), so they are counted in one sequence.
    quint16 requestRegisterRead(quint16 reg) override { return route(reg, false, {}); }
    quint16 requestRegisterWrite(quint16 reg, const QByteArray& data) override
    {
        return route(reg, true, data);
    }

    // 0 switches refusal off. It is compared with requests, which is not set back between phases.
    int refuseAt = 0;
    // -1 holds nothing. The hold works once: route() sets it back when it takes a request.
    int holdReg = -1;
    bool holdWrite = false;
    // The library's own configuration reading does not show up here: with refuseAt at 5,
    // refused_request_ends_phase still sees four requests of the control go out.
    int requests = 0;
    // Tests wait for this flag to know that the control has come to the held request. It is not
    // set back.
    bool held = false;
    // Tag of the last request passed on to the library; refused and held requests leave it alone.
    quint16 lastTag = 0;

private:
    // Counts first, then refuses, then holds, and only then sends. A held request therefore counts
    // but never appears in the simulator's log.
    quint16 route(quint16 reg, bool write, const QByteArray& data)
    {
        ++requests;
        if (refuseAt != 0 && requests == refuseAt)
            return 0;
        // Compared as int so that -1 matches no register.
        if (int(reg) == holdReg && write == holdWrite) {
            // Disarmed before the answer, so the next request for this register goes to the unit.
            holdReg = -1;
            held = true;
            return HeldTag;
        }
        // The qualified names call the library's own functions. Unqualified, the calls would land
        // in the overrides above and recurse.
        lastTag = write ? ADC::requestRegisterWrite(reg, data) : ADC::requestRegisterRead(reg);
        return lastTag;
    }
};

// Every result the control emitted, and the rule that each id got one.
struct results
{
    QList<QJsonObject> all;

    // 0 tells that an operation is still open, and tests use it for that as well as for the final
    // 1.
    int count(const QString& id) const
    {
        int n = 0;
        for (const QJsonObject& r : all)
            n += r.value(u"operationId").toString() == id;
        return n;
    }
    // Gives an empty object for an id without a result, whose error code reads as an empty text
    // just like that of a success. Where success is expected, count() or the state is checked too.
    QJsonObject of(const QString& id) const
    {
        for (const QJsonObject& r : all)
            if (r.value(u"operationId").toString() == id)
                return r;
        return {};
    }
    // Looks only at ids that have a result, so one that was never answered has to be caught with
    // count(). An empty list passes.
    bool eachOnce() const
    {
        for (const QJsonObject& r : all)
            if (count(r.value(u"operationId").toString()) != 1)
                return false;
        return true;
    }
};

// A write shows its bytes as sent, low byte first: 2000 is 0x07D0, so setting the amplitude reads
// "w403=d0070000". A read is just "r403".
QString requestText(const kvr::adc_sim::log_entry& e)
{
    return e.write ? QStringLiteral("w%1=%2").arg(e.reg).arg(QString::fromLatin1(e.data.toHex()))
                   : QStringLiteral("r%1").arg(e.reg);
}

// Malformed text gives an empty object and no error, so a slip in a literal shows up as a failed
// comparison.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The order counts, because the tests compare whole request lists.
const QStringList dacReads{"r405", "r406", "r402", "r403", "r404", "r400", "r401"};
// Ends with 526, the last read of a phase with both modules; apply_plan uses it to find where the
// reading stops and the writes begin.
const QStringList tremoTail{"r503", "r515", "r516", "r504", "r505", "r506", "r507", "r508",
                            "r510", "r511", "r512", "r514", "r523", "r524", "r525", "r526"};

// The results of the present test function, checked after it.
results recorded;

// A simulated unit, the probe connected to it and a control with a recorder.
struct rig
{
    // Declared before adc and control, so it is destroyed after them. The control in turn goes
    // before the library object whose pointer it was given.
    adc_simulator sim;
    std::unique_ptr<probe_adc> adc;
    std::unique_ptr<Trellis_module_control> control;
    // Refers to the file-wide recorder, because cleanup() checks the results after the rig of the
    // test is gone.
    results& res = recorded;
    // Snapshots in the order they were published, as opposed to snap(), which asks for the present
    // one.
    QList<QJsonObject> snapshots;

    // Returns true with the library connected and the control made but not initialized, so a test
    // can still change registers, arm faults or set up the probe before the first phase.
    bool connect(const unit_config& config, bool dacRunning = false)
    {
        if (!sim.start({config}))
            return false;
        // Done before the library connects, so the DAC is already on when anything is read.
        if (dacRunning)
            sim.set_register(0, 405, QByteArray(1, '\1'));
        adc = std::make_unique<probe_adc>(0);
        // Short, so the rows with an unanswered request end quickly.
        adc->_setRequestTimeout(300);
        adc->_setReconnectInterval(100);
        adc->setConnectionAddress(sim.unit_address(0));
        adc->_setConnectionPort(sim.unit_port(0));
        // Created before start(), so the signal cannot be missed.
        QSignalSpy config_read(adc.get(), &ADC::ADC::ADC_configReadingFinished);
        adc->start();
        if (!config_read.wait(WaitMs))
            return false;
        // Drops the requests of the library's own reading; the lists compared later would
        // otherwise begin with them.
        sim.clear_log(0);
        control = std::make_unique<Trellis_module_control>(adc.get(), sim.unit_address(0));
        // Qualified because the rig's own connect() hides the name in here.
        QObject::connect(control.get(), &Trellis_module_control::finished,
                         [this](const QJsonObject& r) { res.all << r; });
        QObject::connect(control.get(), &Trellis_module_control::changed,
                         [this](const QJsonObject& s) { snapshots << s; });
        return true;
    }

    // The desired entry of this unit with the given values.
    QJsonObject entry(const QJsonObject& values = {}) const
    {
        // The identity goes in over the given values, so values cannot change it. A test that
        // needs another identity overwrites it in the returned object.
        QJsonObject e = values;
        e.insert("memberId", QStringLiteral("sn:%1").arg(Serial));
        e.insert("expectedSerial", QString::number(Serial));
        e.insert("connectionSelector", sim.unit_address(0));
        return e;
    }

    // Lets events run until the control has nothing under way, and returns at once if that is
    // already so. False means that WaitMs ran out.
    bool settle()
    {
        return QTest::qWaitFor([this] { return control->isSettled(); }, WaitMs);
    }

    // One whole reading phase, including the apply of the saved overrides.
    bool start(const QJsonObject& desired)
    {
        control->initialize(desired);
        return settle();
    }

    // Shows what reached the simulator; refused and held requests are missing from it.
    QStringList requests() const
    {
        QStringList list;
        for (const auto& e : sim.request_log(0))
            list << requestText(e);
        return list;
    }
    // The requests since the last call.
    QStringList take()
    {
        // Copied before the log is emptied.
        const QStringList list = requests();
        sim.clear_log(0);
        return list;
    }

    QJsonObject snap() const { return control->snapshot(); }
    QString state() const { return snap().value(u"applyState").toString(); }
    QJsonObject fieldErrors() const { return snap().value(u"fieldErrors").toObject(); }
    QJsonObject fieldResults() const { return snap().value(u"fieldResults").toObject(); }

    // Plays the library's answer to the held request. The status is an int so that a test can also
    // pass a number outside the library's own list.
    void complete(ADC::ADC::RegisterOperation op, quint16 reg, int status, const QByteArray& data)
    {
        emit adc->ADC_registerOperationFinished(HeldTag, op, reg, ADC::ADC::RegisterOperationStatus(status),
                                                data);
    }
};

// A bit of the mask stands for a value type: the default 0x1f has bits 0 to 4 set, and 0x12 has 1
// and 4. Serial and address are fixed, so the tests run one unit at a time.
unit_config unit(bool dac = true, bool tremo = true, quint32 mask = 0x1f)
{
    unit_config c;
    c.serial = Serial;
    c.address = QStringLiteral("127.0.0.61");
    c.dac = dac;
    c.tremo = tremo;
    c.value_mask = mask;
    return c;
}

} // namespace

class tst_trellis_module_control : public QObject
{
    Q_OBJECT

private slots:
    // In place before the first library object is created.
    void initTestCase() { qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9"); }
    // Runs before each data row too, so rows can use the same operation ids again.
    void init() { recorded = {}; }
    // Whatever a test did, every operation id was answered exactly once.
    void cleanup() { QVERIFY2(recorded.eachOnce(), "an operation id was answered more than once"); }

    void reading_phase_data();
    void reading_phase();
    void read_failure_data();
    void read_failure();
    void invalid_mode_is_observed();
    void foreign_completions_are_ignored_data();
    void foreign_completions_are_ignored();
    void refused_request_ends_phase();
    void identity_data();
    void identity();
    void apply_plan_data();
    void apply_plan();
    void filter_pair_refused();
    void verification_failure_data();
    void verification_failure();
    void empty_configure_rereads_after_failure();
    void empty_configure_on_applied();
    void commands_refused_while_reading();
    void configure_stores_canonical_value();
    void configure_during_readback();
    void consent_after_disable_data();
    void consent_after_disable();
    void clear_overrides();
    void clear_unknown_path_changes_nothing();
    void clear_during_write();
    void disconnect_cancels_apply();
    void completion_of_ended_phase_is_dropped();
    void validate_desired_data();
    void validate_desired();
    void russian_messages_data();
    void russian_messages();
};

void tst_trellis_module_control::reading_phase_data()
{
    QTest::addColumn<bool>("dac");
    QTest::addColumn<bool>("tremo");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("reads");

    // 302 and 352 are read in all rows, and without a module the phase ends there.
    QTest::newRow("no modules") << false << false << quint32(0x1f) << QStringList{"r302", "r352"};
    QTest::newRow("dac only") << true << false << quint32(0x1f) << (QStringList{"r302", "r352"} + dacReads);
    // Types 1 and 4 (RMS) only: of the range registers only 519.
    QTest::newRow("tremo, rms types") << false << true << quint32(0x12)
                                      << (QStringList{"r302", "r352", "r509", "r502", "r519"} + tremoTail);
    // 0x1e02 has bit 1 and bits 9 to 12 set: 519 belongs to the first, and the others bring in 521
    // and 522.
    QTest::newRow("tremo, rms, gap and displacement")
        << false << true << quint32(0x1e02)
        << (QStringList{"r302", "r352", "r509", "r502", "r519", "r521", "r522"} + tremoTail);
    // With both modules 509 is read ahead of the DAC's registers, and the rest of the tremo block
    // comes after them.
    QTest::newRow("both") << true << true << quint32(0x1f)
                          << (QStringList{"r302", "r352", "r509"} + dacReads +
                              QStringList{"r502", "r518", "r519", "r520"} + tremoTail);
}

void tst_trellis_module_control::reading_phase()
{
    QFETCH(bool, dac);
    QFETCH(bool, tremo);
    QFETCH(quint32, mask);
    QFETCH(QStringList, reads);

    rig r;
    QVERIFY(r.connect(unit(dac, tremo, mask)));
    // The state of a control that has not been initialized, even though the library is already
    // connected.
    QCOMPARE(r.state(), QStringLiteral("unavailable"));
    r.control->initialize(r.entry());
    // Already "reading" when initialize() returns, before any answer can have come in.
    QCOMPARE(r.state(), QStringLiteral("reading"));
    QVERIFY(!r.control->isReady());
    QVERIFY(r.settle());

    // Compares the order as well, and so also shows that no register is read twice.
    QCOMPARE(r.requests(), reads);
    const QJsonObject s = r.snap();
    // Pins the set of keys in the snapshot; a key added to the control has to be counted here.
    QCOMPARE(s.size(), 18);
    QCOMPARE(s.value(u"applyState").toString(), QStringLiteral("ready"));
    QCOMPARE(s.value(u"error").toObject(), json(R"({"code": "", "message": ""})"));
    QCOMPARE(s.value(u"memberId").toString(), QStringLiteral("sn:4101"));
    QCOMPARE(s.value(u"expectedSerial").toString(), QStringLiteral("4101"));
    QCOMPARE(s.value(u"dacResumePolicy").toString(), QStringLiteral("manual"));
    QVERIFY(s.value(u"capabilitiesCurrent").toBool());
    QVERIFY(!s.value(u"stale").toBool());
    // Counts phases and is carried as text.
    QCOMPARE(s.value(u"generation").toString(), QStringLiteral("1"));
    QCOMPARE(s.value(u"capabilities").toObject().value(u"dac").toBool(), dac);
    QCOMPARE(s.value(u"capabilities").toObject().value(u"tremo").toBool(), tremo);
    // The rows without a tremo module do not look at the mask.
    if (tremo)
        QCOMPARE(s.value(u"capabilities").toObject().value(u"valueMask").toDouble(), double(mask));
    // 302 and 352, and with a tremo module 509, give no field of their own. "dac only" makes 9
    // reads and 7 fields; the RMS row makes 21 reads and 18 fields.
    QCOMPARE(s.value(u"confirmedFields").toObject().size(), reads.size() - (tremo ? 3 : 2));
    // With no module there is nothing to observe, yet the phase still ends as "ready".
    QCOMPARE(s.value(u"observedValid").toBool(), dac || tremo);
    QCOMPARE(r.control->isReady(), true);
    // The simulator's starting amplitude, on which the apply plan rows rely as well.
    if (dac)
        QCOMPARE(s.value(u"observed").toObject().value(u"dac").toObject().value(u"amplitudeMv").toDouble(),
                 1000.0);
    QCOMPARE(r.snapshots.at(1).value(u"applyState").toString(), QStringLiteral("reading"));
    // initialize() has no operation id and must not produce a result.
    QVERIFY(r.res.all.isEmpty());
}

void tst_trellis_module_control::read_failure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    const QString failed = QStringLiteral("Reading or writing an ADC module register failed.");
    const QString invalid = QStringLiteral("An ADC module register contains invalid data.");
    // A refused and an unanswered read share one message, and only the code tells them apart.
    QTest::newRow("device error") << int(fault::fail) << "DEVICE_ERROR" << failed;
    QTest::newRow("timeout") << int(fault::no_answer) << "TIMEOUT" << failed;
    QTest::newRow("wrong length") << int(fault::wrong_length) << "INVALID_DATA" << invalid;
    // FF FF FF FF has bit 31 set.
    QTest::newRow("out of range") << int(fault::out_of_range) << "INVALID_DATA" << invalid;
}

// A failed read of 403 is recorded and the phase goes on; the member ends
// "partial" and the field is neither confirmed nor written.
void tst_trellis_module_control::read_failure()
{
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, message);

    rig r;
    QVERIFY(r.connect(unit(true, false)));
    fault f;
    // The kind passes through the table as a plain int, so the enum needs no metatype.
    f.what = fault::kind(kind);
    f.reg = 403;
    // Armed after connect(), so the library's own reading cannot use the fault up.
    r.sim.arm(0, f);
    // The saved 2000 differs from the unit's 1000 and would lead to a write if the field were
    // taken as known.
    QVERIFY(r.start(r.entry(json(R"({"dac": {"amplitudeMv": 2000}})"))));

    // The reads go on after 403, and no "w403" follows them: a field that could not be read is not
    // written.
    QCOMPARE(r.requests(), (QStringList{"r302", "r352"} + dacReads));
    const QJsonObject error = r.fieldErrors().value(u"dac.amplitudeMv").toObject();
    QCOMPARE(error.value(u"code").toString(), code);
    QCOMPARE(error.value(u"message").toString(), message);
    QCOMPARE(error.value(u"source").toString(), QStringLiteral("read"));
    QVERIFY(!r.snap().value(u"confirmedFields").toObject().contains(u"dac.amplitudeMv"));
    QCOMPARE(r.state(), QStringLiteral("partial"));
    QCOMPARE(
        r.snap().value(u"error").toObject(),
        json(
            R"({"code": "PARTIAL_READ", "message": "Some ADC module fields could not be read or applied."})"));
    // Seven DAC fields less the one that failed.
    QCOMPARE(r.snap().value(u"confirmedFields").toObject().size(), 6);
}

void tst_trellis_module_control::invalid_mode_is_observed()
{
    rig r;
    QVERIFY(r.connect(unit(true, false)));
    // The register has the right length and can be read; only the mode number in it is
    // unsupported.
    r.sim.set_register(0, 402, QByteArray(1, '\2'));
    QVERIFY(r.start(r.entry()));

    // The value is shown and counts as confirmed although an error stands beside it, so the user
    // can see what the unit holds.
    QCOMPARE(r.snap().value(u"observed").toObject().value(u"dac").toObject().value(u"mode").toDouble(), 2.0);
    QVERIFY(r.snap().value(u"confirmedFields").toObject().value(u"dac.mode").toBool());
    QCOMPARE(r.fieldErrors().value(u"dac.mode").toObject(),
             json(R"({"code": "INVALID_MODE", "message": "The observed mode is not supported by this ADC.",
                      "source": "read"})"));
    // No read failed here; the field error alone makes the member "partial".
    QCOMPARE(r.state(), QStringLiteral("partial"));
    // A register failure lets an empty configure read everything again.
    r.take();
    r.control->configure({}, "reread");
    QVERIFY(r.settle());
    // A phase starts with 302, so this request shows that everything is read afresh.
    QCOMPARE(r.take().first(), QStringLiteral("r302"));
    QCOMPARE(r.res.count("reread"), 1);
}

void tst_trellis_module_control::foreign_completions_are_ignored_data()
{
    // An int, because the second row needs a value outside the library's list.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");

    QTest::newRow("cancelled") << 3 << "CANCELLED";
    // A status the library never gives reads as invalid data.
    QTest::newRow("unknown status") << 4 << "INVALID_DATA";
}

// Completions that do not match the request in flight change nothing; the
// matching one with a failure status is recorded and the phase goes on.
void tst_trellis_module_control::foreign_completions_are_ignored()
{
    QFETCH(int, status);
    QFETCH(QString, code);

    rig r;
    QVERIFY(r.connect(unit(true, false)));
    // The read of 403 never reaches the unit, so the phase stands still there until the test
    // answers.
    r.adc->holdReg = 403;
    r.control->initialize(r.entry());
    QVERIFY(QTest::qWaitFor([&] { return r.adc->held; }, WaitMs));

    // Amplitude 2000, a valid value: if one of the strays below were accepted, it would show up as
    // observed.
    const QByteArray bytes = QByteArray::fromHex("d0070000");
    // Each of the three strays is wrong in one point: the register here, then the direction, then
    // the tag.
    r.complete(ADC::ADC::Read, 404, 0, bytes);
    r.complete(ADC::ADC::Write, 403, 0, bytes);
    emit r.adc->ADC_registerOperationFinished(HeldTag - 1, ADC::ADC::Read, 403, ADC::ADC::Success, bytes);
    // Gives a wrongly accepted completion time to take effect before the checks that nothing
    // happened.
    QTest::qWait(50);
    QVERIFY(r.control->busy());
    // The control sends one request at a time, so nothing follows 402 while 403 is open.
    QCOMPARE(r.requests(), (QStringList{"r302", "r352", "r405", "r406", "r402"}));
    QVERIFY(r.fieldErrors().isEmpty());
    QVERIFY(!r.snap().value(u"observed").toObject().value(u"dac").toObject().contains(u"amplitudeMv"));

    // Tag, direction and register now match, and so the failure is accepted.
    r.complete(ADC::ADC::Read, 403, status, {});
    QVERIFY(r.settle());
    // 403 is missing because the probe kept it back; the phase goes on with 404.
    QCOMPARE(r.requests(), (QStringList{"r302", "r352", "r405", "r406", "r402", "r404", "r400", "r401"}));
    QCOMPARE(r.fieldErrors().value(u"dac.amplitudeMv").toObject(),
             QJsonObject({{"code", code},
                          {"message", "Reading or writing an ADC module register failed."},
                          {"source", "read"}}));
    QCOMPARE(r.state(), QStringLiteral("partial"));
}

void tst_trellis_module_control::refused_request_ends_phase()
{
    rig r;
    QVERIFY(r.connect(unit(true, false)));
    // The fifth request would be the read of 402.
    r.adc->refuseAt = 5;
    QVERIFY(r.start(r.entry()));

    QCOMPARE(r.requests(), (QStringList{"r302", "r352", "r405", "r406"}));
    // A refusal by the library ends the phase as "failed", whereas a register that fails leaves it
    // "partial".
    QCOMPARE(r.state(), QStringLiteral("failed"));
    QCOMPARE(r.snap().value(u"error").toObject(),
             json(R"({"code": "NOT_READY", "message": "The ADC cannot accept a register request."})"));
    QVERIFY(!r.snap().value(u"observedValid").toBool());
    QVERIFY(!r.control->isReady());
    // Nothing else is sent later.
    QTest::qWait(50);
    QCOMPARE(r.requests().size(), 4);
}

void tst_trellis_module_control::identity_data()
{
    QTest::addColumn<bool>("serialUnknown");
    QTest::addColumn<QString>("serial");

    // The saved entry is right here, but the library does not know the serial to compare it with.
    QTest::newRow("serial unknown") << true << "4101";
    // The entry agrees with itself and names serial 4102, while the unit is 4101.
    QTest::newRow("entry of another unit") << false << "4102";
}

void tst_trellis_module_control::identity()
{
    QFETCH(bool, serialUnknown);
    QFETCH(QString, serial);

    rig r;
    QVERIFY(r.connect(unit()));
    if (serialUnknown)
        r.adc->serialNumber = 0;
    // An override that would cause a write if the identity check let the entry through.
    QJsonObject desired = r.entry(json(R"({"tremo": {"overTime": 200}})"));
    // Both identity values change together, so the mismatch is with the unit and not within the
    // entry.
    desired["memberId"] = "sn:" + serial;
    desired["expectedSerial"] = serial;
    QVERIFY(r.start(desired));

    QCOMPARE(r.state(), QStringLiteral("identityMismatch"));
    QCOMPARE(
        r.snap().value(u"error").toObject(),
        json(R"({"code": "IDENTITY_MISMATCH", "message": "The saved settings do not match this ADC."})"));
    QVERIFY(!r.snap().value(u"capabilitiesCurrent").toBool());
    QTest::qWait(50);
    // Nothing is sent to a unit that does not match, not even a read.
    QVERIFY(r.requests().isEmpty());

    // An empty configure tries again and is answered at once: nothing to wait for.
    r.control->configure({}, "again");
    // Checked without settling: the answer comes within the call.
    QCOMPARE(r.res.count("again"), 1);
    QCOMPARE(r.res.of("again").value(u"state").toString(), QStringLiteral("identityMismatch"));
    QCOMPARE(r.res.of("again").value(u"error").toObject().value(u"code").toString(),
             QStringLiteral("IDENTITY_MISMATCH"));
    QVERIFY(r.requests().isEmpty());
}

void tst_trellis_module_control::apply_plan_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QJsonObject>("saved");
    QTest::addColumn<QStringList>("readFaults"); // registers whose first read fails
    // The writes, with their read-backs, that the saved entry causes at the end of the first
    // phase.
    QTest::addColumn<QStringList>("initialWrites");
    // Sent one after another, each once the control has settled. The next column lists the
    // requests of all of them together.
    QTest::addColumn<QList<QJsonObject>>("patches");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("state");

    const QStringList none;
    const QString restore = QStringLiteral("restore");
    const QString manual = QStringLiteral("manual");
    // Writes are checked by reading the same register back, hence the pairs. Under "restore" the
    // DAC is switched off before it is switched on, even with nothing else to change.
    const QStringList offOn{"w405=00", "r405", "w405=01", "r405"};

    QTest::newRow("restore: off, amplitude, on")
        << restore << true << json(R"({"dac": {"enabled": true}})") << none << offOn
        << QList<QJsonObject>{json(R"({"dac": {"amplitudeMv": 2000}})")}
        << QStringList{"w405=00", "r405", "w403=d0070000", "r403", "w405=01", "r405"} << "applied";
    // The DAC was running and the change had to switch it off. Under "manual" it stays off until
    // the user enables it, which the state tells.
    QTest::newRow("manual: change holds the dac off")
        << manual << true << QJsonObject() << none << none
        << QList<QJsonObject>{json(R"({"dac": {"amplitudeMv": 2000}})")}
        << QStringList{"w405=00", "r405", "w403=d0070000", "r403"} << "requiresEnable";
    // The amplitude already holds 2000 after the first patch, so the second has only the enable
    // left to write.
    QTest::newRow("manual: explicit enable writes only 405")
        << manual << true << QJsonObject() << none << none
        << QList<QJsonObject>{json(R"({"dac": {"amplitudeMv": 2000}})"),
                              json(R"({"dac": {"enabled": true}})")}
        << QStringList{"w405=00", "r405", "w403=d0070000", "r403", "w405=01", "r405"} << "applied";
    // A saved "enabled": true is not the user's consent under "manual". The plan applies the
    // amplitude and ends by writing 0 to 405 once more. Mode 0 causes no write.
    QTest::newRow("manual: reconnection keeps the dac off")
        << manual << true << json(R"({"dac": {"enabled": true, "amplitudeMv": 2000, "mode": 0}})") << none
        << QStringList{"w405=00", "r405", "w403=d0070000", "r403", "w405=00", "r405"} << QList<QJsonObject>()
        << none << "requiresEnable";
    // The first read of 402 fails, so the wished mode is not written, while the disable still is.
    // 405 goes out twice: ahead of the changes and as the field's own value.
    QTest::newRow("mode not confirmed: only the disable")
        << manual << true << json(R"({"dac": {"mode": 1, "enabled": false}})") << QStringList{"402"}
        << QStringList{"w405=00", "r405", "w405=00", "r405"} << QList<QJsonObject>() << none << "partial";
    // A change of the other module also goes through the off and on of the DAC. 200 is 0xC8, two
    // bytes for register 515.
    QTest::newRow("restore: tremo change switches the dac off first")
        << restore << true << json(R"({"dac": {"enabled": true}})") << none << offOn
        << QList<QJsonObject>{json(R"({"tremo": {"overTime": 200}})")}
        << QStringList{"w405=00", "r405", "w515=c800", "r515", "w405=01", "r405"} << "applied";
    // The unit already holds amplitude 1000 and over time 100, so only the median value 3 goes
    // out. With the DAC off to begin with, there is no write to 405 either.
    QTest::newRow("matching bytes are not written")
        << manual << false << QJsonObject() << none << none
        << QList<QJsonObject>{json(
               R"({"dac": {"amplitudeMv": 1000}, "tremo": {"overTime": 100, "medianValue": 3}})")}
        << QStringList{"w524=03", "r524"} << "applied";
}

void tst_trellis_module_control::apply_plan()
{
    QFETCH(QString, policy);
    QFETCH(bool, running);
    QFETCH(QJsonObject, saved);
    QFETCH(QStringList, readFaults);
    QFETCH(QStringList, initialWrites);
    QFETCH(QList<QJsonObject>, patches);
    QFETCH(QStringList, writes);
    QFETCH(QString, state);

    rig r;
    QVERIFY(r.connect(unit(), running));
    // Armed between connect() and start(), and for reads only, so a write to the same register
    // does not use the fault up.
    for (const QString& reg : readFaults) {
        fault f;
        f.reg = reg.toInt();
        f.dir = fault::read;
        r.sim.arm(0, f);
    }
    QJsonObject desired = r.entry(saved);
    // Replaces any policy that came with the saved values.
    desired["dacResumePolicy"] = policy;
    QVERIFY(r.start(desired));
    QStringList sent = r.take();
    // Counts the writes of the whole log, so one sent in the middle of the reading cannot slip
    // past the next check.
    QCOMPARE(sent.filter(QRegularExpression("^w")).size(),
             initialWrites.filter(QRegularExpression("^w")).size());
    // 526 is the last read of the phase, so what comes after it is the apply. This depends on the
    // unit having both modules.
    QCOMPARE(sent.mid(sent.indexOf("r526") + 1), initialWrites);

    int n = 0;
    for (const QJsonObject& patch : patches) {
        const QString id = QStringLiteral("op%1").arg(++n);
        r.control->configure(patch, id);
        QVERIFY(r.settle());
        // Comes before the look at the error code, because a missing result would read as an empty
        // code too.
        QCOMPARE(r.res.count(id), 1);
        QCOMPARE(r.res.of(id).value(u"error").toObject().value(u"code").toString(), QString());
    }
    QCOMPARE(r.take(), writes);
    QCOMPARE(r.state(), state);
    QCOMPARE(r.snap().value(u"requiresEnable").toBool(), state == QLatin1String("requiresEnable"));
    // Rows without patches have no result to look at; their writes come from initialize().
    if (!patches.isEmpty())
        QCOMPARE(r.res.all.last().value(u"state").toString(), state);
    const QJsonObject fieldResults = r.fieldResults();
    for (auto it = fieldResults.begin(); it != fieldResults.end(); ++it)
        QCOMPARE(it.value().toObject().value(u"status").toString(), QStringLiteral("verified"));
    // Tied to register 402: a row that makes another register fail needs the matching field name
    // here.
    if (!readFaults.isEmpty())
        QVERIFY(r.fieldErrors().contains(u"dac.mode"));
    QVERIFY(r.res.eachOnce());
}

void tst_trellis_module_control::filter_pair_refused()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry()));
    r.take();
    // Taken after the start, so any trace the refused patch leaves in the snapshot shows as a
    // difference.
    const QJsonObject before = r.snap();

    // The noise low pass reads 1000 Hz.
    r.control->configure(json(R"({"dac": {"highPassHz": 5000}})"), "filters");
    // A pair of filters is judged together, so 5000 is refused against the 1000 read from the
    // unit, although the patch names one filter only. The answer comes within the call.
    QCOMPARE(r.res.of("filters"), json(R"({"operationId": "filters", "memberId": "sn:4101", "state": "failed",
                      "error": {"code": "INVALID_VALUE", "message": "The module settings cannot be accepted."}})"));
    // "failed" is the state of the operation alone: the wish is not stored and the revision does
    // not move.
    QCOMPARE(r.snap(), before);
    QTest::qWait(50);
    QVERIFY(r.take().isEmpty());
    QCOMPARE(r.res.all.size(), 1);
}

void tst_trellis_module_control::verification_failure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // 12.3 Hz is sent in tenths: 123 is 0x7B, so 404 gets the bytes 7b 00 00 00.
    QTest::newRow("readback differs")
        << int(fault::readback_differs) << int(fault::read)
        << QStringList{"w403=d0070000", "r403", "w404=7b000000", "r404"} << "READBACK_MISMATCH"
        << "The ADC readback differs from the requested value.";
    // No "r404" here: a write that failed is not read back.
    QTest::newRow("write refused") << int(fault::fail) << int(fault::write)
                                   << QStringList{"w403=d0070000", "r403", "w404=7b000000"} << "DEVICE_ERROR"
                                   << "Applying an ADC module setting failed.";
    QTest::newRow("readback times out")
        << int(fault::no_answer) << int(fault::read)
        << QStringList{"w403=d0070000", "r403", "w404=7b000000", "r404"} << "TIMEOUT"
        << "Applying an ADC module setting failed.";
}

// The first failure ends the apply: the rest of the plan is dropped and the
// fields verified before keep their results.
void tst_trellis_module_control::verification_failure()
{
    QFETCH(int, kind);
    QFETCH(int, direction);
    QFETCH(QStringList, writes);
    QFETCH(QString, code);
    QFETCH(QString, message);

    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry()));
    r.take();
    fault f;
    f.what = fault::kind(kind);
    // The second register of the plan, so there is a verified field before the failure and a
    // pending one after it.
    f.reg = 404;
    f.dir = fault::direction(direction);
    r.sim.arm(0, f);

    // Three wishes, planned as 403, 404 and 515. The last must never be sent.
    r.control->configure(
        json(R"({"dac": {"amplitudeMv": 2000, "frequencyHz": 12.3}, "tremo": {"overTime": 200}})"), "apply");
    QVERIFY(r.settle());
    QCOMPARE(r.take(), writes);
    QCOMPARE(r.state(), QStringLiteral("failed"));
    QCOMPARE(r.snap().value(u"error").toObject().value(u"code").toString(), code);
    const QJsonObject result = r.res.of("apply");
    QCOMPARE(result.value(u"state").toString(), QStringLiteral("failed"));
    QCOMPARE(result.value(u"error").toObject().value(u"code").toString(), code);
    QCOMPARE(result.value(u"error").toObject().value(u"message").toString(), message);
    QCOMPARE(result.value(u"generation").toString(), QStringLiteral("1"));
    // The patch was accepted and stored, which raises the revision even though its apply failed.
    // The generation stays, since no new phase began.
    QCOMPARE(result.value(u"revision").toString(), QStringLiteral("1"));
    const QJsonObject fieldResults = result.value(u"fieldResults").toObject();
    QCOMPARE(fieldResults.value(u"dac.amplitudeMv").toObject(),
             json(R"({"status": "verified", "value": 2000})"));
    // A mismatch is recorded as a bare status. The other failures carry the register number, and
    // toInt() would give 0 if it were missing.
    if (code == QLatin1String("READBACK_MISMATCH"))
        QCOMPARE(fieldResults.value(u"dac.frequencyHz").toObject(),
                 json(R"({"status": "READBACK_MISMATCH"})"));
    else
        QCOMPARE(fieldResults.value(u"dac.frequencyHz").toObject().value(u"register").toInt(), 404);
    // A field whose turn never came has no result at all.
    QVERIFY(!fieldResults.contains(u"tremo.overTime"));
    // desired keeps the wish for the next apply.
    QCOMPARE(r.snap().value(u"desired").toObject().value(u"tremo").toObject().value(u"overTime").toDouble(),
             200.0);
    QVERIFY(r.res.eachOnce());
}

void tst_trellis_module_control::empty_configure_rereads_after_failure()
{
    rig r;
    QVERIFY(r.connect(unit(true, false)));
    fault f;
    f.reg = 403;
    r.sim.arm(0, f);
    QVERIFY(r.start(r.entry()));
    QCOMPARE(r.state(), QStringLiteral("partial"));
    r.take();

    r.control->configure({}, "reread");
    QVERIFY(r.settle());
    // Everything is read again, not just the register that failed.
    QCOMPARE(r.take(), (QStringList{"r302", "r352"} + dacReads));
    const QJsonObject result = r.res.of("reread");
    // The second reading is a new phase with a generation of its own.
    QCOMPARE(result.value(u"generation").toString(), QStringLiteral("2"));
    QCOMPARE(result.value(u"state").toString(), QStringLiteral("ready"));
    // The fault struck once, so 403 is read properly now and the old error is gone.
    QVERIFY(r.fieldErrors().isEmpty());
    QCOMPARE(r.res.all.size(), 1);
}

void tst_trellis_module_control::empty_configure_on_applied()
{
    rig r;
    QVERIFY(r.connect(unit()));
    // The saved 200 differs from the 100 in the unit, so the start ends in an apply.
    QVERIFY(r.start(r.entry(json(R"({"tremo": {"overTime": 200}})"))));
    QCOMPARE(r.state(), QStringLiteral("applied"));
    r.take();

    r.control->configure({}, "nothing");
    // With nothing failed an empty configure has no work to do, and the answer comes within the
    // call.
    QCOMPARE(r.res.count("nothing"), 1);
    const QJsonObject result = r.res.of("nothing");
    QCOMPARE(result.value(u"state").toString(), QStringLiteral("applied"));
    QCOMPARE(result.value(u"error").toObject(), json(R"({"code": "", "message": ""})"));
    // Neither the apply of saved settings nor an empty patch counts as a change of the wishes.
    QCOMPARE(result.value(u"revision").toString(), QStringLiteral("0"));
    QVERIFY(r.control->isSettled());
    QTest::qWait(50);
    QVERIFY(r.take().isEmpty());
}

void tst_trellis_module_control::commands_refused_while_reading()
{
    rig r;
    QVERIFY(r.connect(unit()));
    // Not connected: a patch cannot be judged, an empty one finds nothing read.
    r.control->configure(json(R"({"tremo": {"overTime": 200}})"), "offline");
    r.control->configure({}, "offline-empty");
    // The library is connected, but the control has not been initialized and knows of no module.
    QCOMPARE(r.res.of("offline").value(u"error").toObject().value(u"code").toString(),
             QStringLiteral("UNSUPPORTED_MODULE"));
    QCOMPARE(r.res.of("offline-empty").value(u"error").toObject().value(u"code").toString(),
             QStringLiteral("NOT_READY"));

    r.control->initialize(r.entry());
    // Sent without going back to the event loop, so the reading cannot have moved on.
    r.control->configure({}, "early");
    r.control->clearOverrides({}, "clear");
    QCOMPARE(r.res.of("early"), json(R"({"operationId": "early", "memberId": "sn:4101", "state": "failed",
                      "error": {"code": "NOT_READY", "message": "The module settings cannot be accepted."}})"));
    // Same code as for the configure above, but with a message of its own.
    QCOMPARE(r.res.of("clear"), json(R"({"operationId": "clear", "memberId": "sn:4101", "state": "failed",
                      "error": {"code": "NOT_READY", "message": "The ADC modules are still being read."}})"));
    QVERIFY(r.settle());
    QCOMPARE(r.state(), QStringLiteral("ready"));
    // Refused commands do not raise the revision, nor do they disturb the reading that was under
    // way.
    QCOMPARE(r.snap().value(u"revision").toString(), QStringLiteral("0"));
    // Two answers from before the phase and two from during it.
    QCOMPARE(r.res.all.size(), 4);
    QVERIFY(r.res.eachOnce());
}

void tst_trellis_module_control::configure_stores_canonical_value()
{
    rig r;
    QVERIFY(r.connect(unit(true, false)));
    QVERIFY(r.start(r.entry()));
    r.take();

    r.control->configure(json(R"({"dac": {"frequencyHz": 12.34}})"), "freq");
    QVERIFY(r.settle());
    // 12.34 is rounded to 123 tenths, 0x7B.
    QCOMPARE(r.take(), (QStringList{"w404=7b000000", "r404"}));
    const QJsonObject desired = r.snap().value(u"desired").toObject();
    // The stored wish is what the unit can hold, 12.3 and not the 12.34 that was asked for. A
    // later comparison with the read value then finds them equal.
    QCOMPARE(desired.value(u"dac").toObject().value(u"frequencyHz").toDouble(), 12.3);
    // A patch is merged into the entry, so the identity and the selector stay.
    QCOMPARE(desired.value(u"connectionSelector").toString(), QStringLiteral("127.0.0.61"));
    QCOMPARE(r.snap().value(u"revision").toString(), QStringLiteral("1"));
    QCOMPARE(r.res.of("freq").value(u"fieldResults").toObject().value(u"dac.frequencyHz").toObject(),
             json(R"({"status": "verified", "value": 12.3})"));
    QCOMPARE(r.res.of("freq").value(u"state").toString(), QStringLiteral("applied"));

    // The same wish again changes nothing and is answered at once.
    r.control->configure(json(R"({"dac": {"frequencyHz": 12.3}})"), "same");
    // Compared with the rounded wish, so there is nothing to store, send or wait for.
    QCOMPARE(r.res.count("same"), 1);
    QCOMPARE(r.snap().value(u"revision").toString(), QStringLiteral("1"));
    QVERIFY(r.take().isEmpty());
}

// A configure while a read-back is in flight sends nothing before that
// completion, supersedes the first operation at once and plans again after.
void tst_trellis_module_control::configure_during_readback()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry()));
    r.take();

    // holdWrite is false, so the write passes and the read-back that follows it is the one held.
    r.adc->holdReg = 403;
    r.control->configure(json(R"({"dac": {"amplitudeMv": 2000}, "tremo": {"overTime": 300}})"), "first");
    QVERIFY(QTest::qWaitFor([&] { return r.adc->held; }, WaitMs));
    // The write is out, and emptying the log makes a request sent too early visible below.
    QCOMPARE(r.take(), QStringList{"w403=d0070000"});

    r.control->configure(json(R"({"tremo": {"overTime": 200}})"), "second");
    QCOMPARE(r.res.of("first"), json(R"({"operationId": "first", "memberId": "sn:4101", "state": "superseded",
                      "error": {"code": "SUPERSEDED", "message": "A newer configuration replaced this request."}})"));
    // The second operation stays open until its own plan is done.
    QCOMPARE(r.res.count("second"), 0);
    QVERIFY(r.control->busy());
    QTest::qWait(50);
    QVERIFY(r.take().isEmpty());

    // The bytes for 2000, which verify the write of the first operation although that operation
    // has already ended.
    r.complete(ADC::ADC::Read, 403, 0, QByteArray::fromHex("d0070000"));
    QVERIFY(r.settle());
    // 403 is verified and already holds its value: the new plan writes 515 only.
    QCOMPARE(r.take(), (QStringList{"w515=c800", "r515"}));
    // The 300 of the first patch was never sent: the second had replaced it with 200, bytes c8 00,
    // before its turn came.
    QCOMPARE(r.res.of("second").value(u"state").toString(), QStringLiteral("applied"));
    // Each of the two accepted patches raised the revision by one, the superseded one included.
    QCOMPARE(r.res.of("second").value(u"revision").toString(), QStringLiteral("2"));
    QVERIFY(r.res.eachOnce());
    QCOMPARE(r.res.all.size(), 2);
}

void tst_trellis_module_control::consent_after_disable_data()
{
    QTest::addColumn<bool>("disable");
    QTest::addColumn<QString>("state");

    // A wish to switch the DAC on without the user's consent waits for it.
    QTest::newRow("consent cleared by a disable") << true << "requiresEnable";
    // With the consent given and the DAC still off, the wish counts as unapplied.
    QTest::newRow("consent kept") << false << "partial";
}

// Under "manual" an explicit disable takes back the consent of an earlier
// enable. The enable that would give it again is superseded by a clear
// before its plan runs.
void tst_trellis_module_control::consent_after_disable()
{
    QFETCH(bool, disable);
    QFETCH(QString, state);

    rig r;
    QVERIFY(r.connect(unit(true, false)));
    QVERIFY(r.start(r.entry()));
    // Gives the consent and leaves the DAC running.
    r.control->configure(json(R"({"dac": {"enabled": true}})"), "on");
    QVERIFY(r.settle());
    QCOMPARE(r.res.of("on").value(u"state").toString(), QStringLiteral("applied"));
    // The row with a disable starts the next part with the DAC off and the consent taken back, the
    // other with the DAC on and the consent in place.
    if (disable) {
        r.control->configure(json(R"({"dac": {"enabled": false}})"), "off");
        QVERIFY(r.settle());
        QCOMPARE(r.res.of("off").value(u"state").toString(), QStringLiteral("applied"));
    }
    r.take();

    // Stops the control in the middle of a write, so the next two commands arrive before a new
    // plan can be made.
    r.adc->holdReg = 403;
    r.adc->holdWrite = true;
    r.control->configure(json(R"({"dac": {"amplitudeMv": 2000}})"), "amplitude");
    QVERIFY(QTest::qWaitFor([&] { return r.adc->held; }, WaitMs));
    r.control->configure(json(R"({"dac": {"enabled": true}})"), "enable");
    // Sent right after the enable: it supersedes that operation, but the wish to have the DAC on
    // stays stored, as only the amplitude is cleared.
    r.control->clearOverrides({"dac.amplitudeMv"}, "clear");
    QCOMPARE(r.res.of("amplitude").value(u"state").toString(), QStringLiteral("superseded"));
    QCOMPARE(r.res.of("enable").value(u"state").toString(), QStringLiteral("superseded"));

    // The held write never reached the simulator, so the test puts the value there for the
    // read-back to find.
    r.sim.set_register(0, 403, QByteArray::fromHex("d0070000"));
    r.complete(ADC::ADC::Write, 403, 0, {});
    QVERIFY(r.settle());
    // With the DAC running, the amplitude plan had first switched it off. After a disable there
    // was nothing to switch off, and only the read-back remains.
    const QStringList sent = disable ? QStringList{"r403"} : QStringList{"w405=00", "r405", "r403"};
    QCOMPARE(r.take(), sent);
    QCOMPARE(r.res.of("clear").value(u"state").toString(), state);
    QCOMPARE(r.state(), state);
    // True in both rows, so the flag alone does not tell whether the consent is missing; the state
    // does.
    QVERIFY(r.snap().value(u"requiresEnable").toBool());
    QVERIFY(r.res.eachOnce());
}

void tst_trellis_module_control::clear_overrides()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry(json(R"({"dacResumePolicy": "restore", "tremo": {"overTime": 200}})"))));
    QCOMPARE(r.state(), QStringLiteral("applied"));
    r.take();

    // An empty list means all overrides.
    r.control->clearOverrides({}, "clear");
    // With nothing in flight the clear is answered within the call.
    QCOMPARE(r.res.count("clear"), 1);
    QCOMPARE(r.res.of("clear").value(u"state").toString(), QStringLiteral("ready"));
    QCOMPARE(r.state(), QStringLiteral("ready"));
    // The start left the revision at 0, and the clear counts as one change.
    QCOMPARE(r.snap().value(u"revision").toString(), QStringLiteral("1"));
    const QJsonObject desired = r.snap().value(u"desired").toObject();
    // The module's object goes altogether, while the resume policy and the identity are not
    // overrides and stay.
    QVERIFY(!desired.contains(u"tremo"));
    QCOMPARE(desired.value(u"dacResumePolicy").toString(), QStringLiteral("restore"));
    QCOMPARE(desired.value(u"memberId").toString(), QStringLiteral("sn:4101"));
    QTest::qWait(50);
    // A clear forgets the wish but writes nothing back, so the unit keeps its 200.
    QVERIFY(r.take().isEmpty());
}

void tst_trellis_module_control::clear_unknown_path_changes_nothing()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry(json(R"({"tremo": {"overTime": 200, "medianValue": 3}})"))));
    const QJsonObject before = r.snap();

    // One good path and one unknown: the list is taken whole or not at all.
    r.control->clearOverrides({"tremo.overTime", "tremo.noSuchField"}, "clear");
    QCOMPARE(r.res.of("clear"), json(R"({"operationId": "clear", "memberId": "sn:4101", "state": "failed",
                      "error": {"code": "UNSUPPORTED_FIELD", "message": "The override field is unknown."}})"));
    QCOMPARE(r.snap(), before);

    r.control->clearOverrides({"tremo.overTime"}, "one");
    // Clearing a single path leaves the other fields of its module in place.
    QCOMPARE(r.snap().value(u"desired").toObject().value(u"tremo").toObject(), json(R"({"medianValue": 3})"));
    QCOMPARE(r.res.of("one").value(u"state").toString(), QStringLiteral("ready"));
    QVERIFY(r.res.eachOnce());
}

// A clear during a write keeps its read-back; the clear ends once it is verified.
void tst_trellis_module_control::clear_during_write()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry()));
    r.take();

    // 515 comes before the median value in the plan, so that second write is still waiting when
    // the clear arrives.
    r.adc->holdReg = 515;
    r.adc->holdWrite = true;
    r.control->configure(json(R"({"tremo": {"overTime": 200, "medianValue": 3}})"), "apply");
    QVERIFY(QTest::qWaitFor([&] { return r.adc->held; }, WaitMs));
    r.control->clearOverrides({}, "clear");
    // When a clear replaces an operation the result has no error object, unlike one replaced by a
    // newer configure.
    QCOMPARE(r.res.of("apply"),
             json(R"({"operationId": "apply", "memberId": "sn:4101", "state": "superseded"})"));
    // The write is already out, so the control has to see it through before the clear can end.
    QVERIFY(r.control->busy());

    // The held write did reach the unit in this story.
    r.sim.set_register(0, 515, QByteArray::fromHex("c800"));
    r.complete(ADC::ADC::Write, 515, 0, {});
    QVERIFY(r.settle());
    // The read-back is the last request; the write of the median value went with the old plan.
    QCOMPARE(r.take(), QStringList{"r515"});
    QCOMPARE(r.res.count("clear"), 1);
    QCOMPARE(r.res.of("clear").value(u"state").toString(), QStringLiteral("ready"));
    // The clear reports the verified 200 although that override is no longer wished.
    QCOMPARE(r.res.of("clear").value(u"fieldResults").toObject().value(u"tremo.overTime").toObject(),
             json(R"({"status": "verified", "value": 200})"));
    QVERIFY(r.res.eachOnce());
}

void tst_trellis_module_control::disconnect_cancels_apply()
{
    rig r;
    QVERIFY(r.connect(unit()));
    QVERIFY(r.start(r.entry()));
    r.take();

    r.adc->holdReg = 515;
    r.adc->holdWrite = true;
    r.control->configure(json(R"({"tremo": {"overTime": 200}})"), "apply");
    QVERIFY(QTest::qWaitFor([&] { return r.adc->held; }, WaitMs));
    QCOMPARE(r.state(), QStringLiteral("applying"));
    // What is collected from here on comes from the disconnection.
    r.snapshots.clear();

    // Called directly, so the library stays connected and could still deliver the late completion
    // below.
    r.control->disconnected();
    QCOMPARE(r.res.count("apply"), 1);
    const QJsonObject result = r.res.of("apply");
    QCOMPARE(result.value(u"state").toString(), QStringLiteral("failed"));
    QCOMPARE(result.value(u"error").toObject(),
             json(R"({"code": "CANCELLED", "message": "The ADC connection was closed."})"));
    QCOMPARE(r.snapshots.last().value(u"applyState").toString(), QStringLiteral("unavailable"));
    QVERIFY(r.snapshots.last().value(u"stale").toBool());
    // The end of a phase raises the generation too, not only the start of a new one.
    QCOMPARE(r.snapshots.last().value(u"generation").toString(), QStringLiteral("2"));
    QVERIFY(r.control->isSettled());

    const int published = int(r.snapshots.size());
    // The answer to a request of the ended phase: it must not publish, send or finish anything.
    r.complete(ADC::ADC::Write, 515, 0, {});
    QTest::qWait(50);
    QCOMPARE(r.snapshots.size(), published);
    QCOMPARE(r.res.all.size(), 1);
    QVERIFY(r.take().isEmpty());
    // desired and revision survive the end of the phase.
    QCOMPARE(r.snap().value(u"revision").toString(), QStringLiteral("1"));
}

// A completion queued before a new phase began carries the tag that the new
// phase's first request gets; it must not stand in for that request's answer.
void tst_trellis_module_control::completion_of_ended_phase_is_dropped()
{
    rig r;
    QVERIFY(r.connect(unit(true, false)));
    QVERIFY(r.start(r.entry()));
    // The library numbers its requests one after another, so the next tag can be foretold; the
    // cast brings the sum back to 16 bits.
    const quint16 next = quint16(r.adc->lastTag + 1);
    // Register 302 with two zero bytes, which does not match what the unit itself holds.
    emit r.adc->ADC_registerOperationFinished(next, ADC::ADC::Read, 302, ADC::ADC::Success,
                                              QByteArray(2, '\0'));
    r.control->initialize(r.entry());
    // Proves that the guess was right and the stray did carry the tag of the new phase's first
    // request. Without it the checks below would say little.
    QCOMPARE(r.adc->lastTag, next);
    QVERIFY(r.settle());
    QCOMPARE(r.snap().value(u"generation").toString(), QStringLiteral("2"));
    // The DAC is still found and its seven fields are read, so the capabilities came from the
    // unit's real answer.
    QVERIFY(r.snap().value(u"capabilities").toObject().value(u"dac").toBool());
    QCOMPARE(r.snap().value(u"confirmedFields").toObject().size(), 7);
}

void tst_trellis_module_control::validate_desired_data()
{
    QTest::addColumn<QJsonObject>("desired");
    QTest::addColumn<QString>("code");

    // The selector may be a serial as well as an address, and the policy and module objects are
    // optional, as the rows below leave them out.
    QTest::newRow("valid") << json(
                                  R"({"memberId": "sn:42", "expectedSerial": "42", "connectionSelector": "42",
                                       "dacResumePolicy": "restore", "dac": {"enabled": true}})")
                           << "";
    // The serial must be in its plain form, though both texts agree with each other.
    QTest::newRow("leading zeros") << json(R"({"memberId": "sn:042", "expectedSerial": "042",
                                               "connectionSelector": "10.0.0.5"})")
                                   << "IDENTITY_MISMATCH";
    // The serial is kept as text, and a JSON number is not converted.
    QTest::newRow("number, not text") << json(R"({"memberId": "sn:42", "expectedSerial": 42,
                                                  "connectionSelector": "10.0.0.5"})")
                                      << "IDENTITY_MISMATCH";
    // One past the largest 16-bit number.
    QTest::newRow("above 65535") << json(R"({"memberId": "sn:65536", "expectedSerial": "65536",
                                             "connectionSelector": "10.0.0.5"})")
                                 << "IDENTITY_MISMATCH";
    QTest::newRow("serial 0")
        << json(R"({"memberId": "sn:0", "expectedSerial": "0", "connectionSelector": "x"})")
        << "IDENTITY_MISMATCH";
    QTest::newRow("sign")
        << json(R"({"memberId": "sn:+42", "expectedSerial": "+42", "connectionSelector": "x"})")
        << "IDENTITY_MISMATCH";
    // Each value is well formed by itself; the two have to name the same unit.
    QTest::newRow("member id of another serial")
        << json(R"({"memberId": "sn:43", "expectedSerial": "42", "connectionSelector": "x"})")
        << "IDENTITY_MISMATCH";
    QTest::newRow("empty selector") << json(R"({"memberId": "sn:42", "expectedSerial": "42",
                                                "connectionSelector": ""})")
                                    << "IDENTITY_MISMATCH";
    // Network settings are not part of this entry, and an unknown key is refused rather than
    // skipped.
    QTest::newRow("extra key") << json(R"({"memberId": "sn:42", "expectedSerial": "42",
                                           "connectionSelector": "x", "network": {}})")
                               << "UNSUPPORTED_FIELD";
    // The median value has to be a whole number.
    QTest::newRow("bad value")
        << json(R"({"memberId": "sn:42", "expectedSerial": "42", "connectionSelector": "x",
                                           "tremo": {"medianValue": 5.5}})")
        << "INVALID_VALUE";
    QTest::newRow("bad policy")
        << json(R"({"memberId": "sn:42", "expectedSerial": "42", "connectionSelector": "x",
                                            "dacResumePolicy": "auto"})")
        << "INVALID_VALUE";
}

void tst_trellis_module_control::validate_desired()
{
    QFETCH(QJsonObject, desired);
    QFETCH(QString, code);

    // Filled beforehand, so the valid row also proves that success empties the code.
    QString got = QStringLiteral("stale");
    QCOMPARE(Trellis_module_control::validateDesired(desired, &got), code.isEmpty());
    QCOMPARE(got, code);
    // The code is optional: without a place for it the verdict stays the same.
    QCOMPARE(Trellis_module_control::validateDesired(desired, nullptr), code.isEmpty());
}

void tst_trellis_module_control::russian_messages_data()
{
    // The key for the lookup, so it has to match the control's own text to the last full stop.
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");

    // Row names are the start of the English text, which tells in the test log which message
    // failed.
    QTest::newRow("The ADC cannot accept a register request") << "The ADC cannot accept a register request."
                                                              << "АЦП не может принять запрос к регистру.";
    QTest::newRow("Reading or writing an ADC module registe")
        << "Reading or writing an ADC module register failed."
        << "Не удалось прочитать или записать регистр модуля АЦП.";
    QTest::newRow("Applying an ADC module setting failed.") << "Applying an ADC module setting failed."
                                                            << "Не удалось применить настройку модуля АЦП.";
    QTest::newRow("An ADC module register contains invalid ")
        << "An ADC module register contains invalid data."
        << "Регистр модуля АЦП содержит недопустимые данные.";
    QTest::newRow("The ADC returned invalid readback data.")
        << "The ADC returned invalid readback data."
        << "АЦП вернул недопустимые данные при проверочном чтении.";
    // The message verification_failure expects when a read-back differs.
    QTest::newRow("The ADC readback differs from the reques")
        << "The ADC readback differs from the requested value."
        << "Прочитанное значение отличается от заданного.";
    QTest::newRow("The observed mode is not supported by th")
        << "The observed mode is not supported by this ADC."
        << "Прочитанный режим не поддерживается этим АЦП.";
    QTest::newRow("Some ADC module fields could not be read")
        << "Some ADC module fields could not be read or applied."
        << "Не удалось прочитать или применить часть параметров модулей АЦП.";
    QTest::newRow("The ADC connection was closed.") << "The ADC connection was closed."
                                                    << "Соединение с АЦП закрыто.";
    QTest::newRow("The saved settings do not match this ADC")
        << "The saved settings do not match this ADC."
        << "Сохранённые настройки относятся к другому АЦП.";
    QTest::newRow("Some saved module settings are invalid.")
        << "Some saved module settings are invalid."
        << "Часть сохранённых настроек модулей недопустима.";
    QTest::newRow("The module settings cannot be accepted.") << "The module settings cannot be accepted."
                                                             << "Настройки модулей не приняты.";
    // Given to an operation that a later configure replaces, as in configure_during_readback.
    QTest::newRow("A newer configuration replaced this requ")
        << "A newer configuration replaced this request."
        << "Запрос заменён более новыми настройками.";
    QTest::newRow("The ADC modules are still being read.") << "The ADC modules are still being read."
                                                           << "Чтение модулей АЦП ещё не завершено.";
    // The test below also has the control produce this one itself.
    QTest::newRow("The override field is unknown.") << "The override field is unknown."
                                                    << "Неизвестное поле переопределения.";
    QTest::newRow("The saved override is unavailable on thi")
        << "The saved override is unavailable on this connection."
        << "Сохранённое переопределение недоступно при текущем подключении.";
}

// Every message of the control has its Russian text, and the control's
// results carry it once the catalogue is installed.
void tst_trellis_module_control::russian_messages()
{
    QFETCH(QString, english);
    QFETCH(QString, russian);

    QTranslator translator;
    // The path comes from the build as a macro and is repeated as the failure text, to show which
    // catalogue did not load.
    QVERIFY2(translator.load(QStringLiteral(TRELLIS_QM_FILE)), TRELLIS_QM_FILE);
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The context is the class name; under another one the lookup would give back the English
    // text.
    QCOMPARE(QCoreApplication::translate("Trellis_module_control", english.toUtf8().constData()), russian);

    // No library object is needed, because an unknown field is refused before anything is read or
    // sent.
    Trellis_module_control control(nullptr, QStringLiteral("10.0.0.5"));
    QList<QJsonObject> results;
    connect(&control, &Trellis_module_control::finished, this, [&](const QJsonObject& r) { results << r; });
    control.clearOverrides({QStringLiteral("dac.noSuchField")}, QStringLiteral("clear"));
    // The result is there as soon as the call returns.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value(u"error").toObject().value(u"message").toString(),
             QString::fromUtf8("Неизвестное поле переопределения."));
    // A failed check returns before this line; the destructor of the translator then takes it out
    // of the application.
    QCoreApplication::removeTranslator(&translator);
}

// Needs no window system, but does start an application object, whose event loop the waits depend
// on.
QTEST_GUILESS_MAIN(tst_trellis_module_control)
#include "tst_trellis_module_control.moc"
