// The runtime's module commands against simulated units: merging and
// supersession in the queue, the merged clear, commands for members that are
// not ready, a replaced document, saved settings of another unit, the modules
// snapshot, and the cancellation at shutdown. Every operation id is answered
// exactly once in every test.
#include "runtime_rig.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTranslator>

using kvr::adc_sim::unit_config;
using rig::cluster;

namespace {

// Sends module commands to the runtime and checks the answers, the snapshots and the register
// traffic seen by the simulated units. Most tests start a cluster, wait for the state they need,
// post commands through c.out.call and then wait for the answer to an operation id. Commands that
// must meet in the queue are posted from one lambda. Answers, statuses and snapshots collect in
// c.out, while the simulator's request log and register values show what reached a unit. Since the
// runtime works on its own thread, positive checks mostly poll up to WaitMs.
constexpr int WaitMs = 8000;

unit_config unit(quint16 serial)
{
    unit_config u;
    u.serial = serial;
    return u;
}

// Malformed text gives an empty object and no error, so a typing slip in a literal shows up only
// as a failed comparison later.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// True for any state that ends an operation without failure or replacement: "ready" passes, while
// "superseded", "failed" and a result without a state do not. The exact final state is left open
// on purpose of the callers, which only need the command to have been carried through.
bool finalState(const QJsonObject& result)
{
    const QString state = result.value(u"state").toString();
    return !state.isEmpty() && state != QLatin1String("superseded") && state != QLatin1String("failed");
}

// Searches the log as it stands, so a caller interested in new reads has to clear the log first.
bool readOf(const rig::adc_simulator& sim, int unit, quint16 reg)
{
    for (const auto& e : sim.request_log(unit))
        if (!e.write && e.reg == reg)
            return true;
    return false;
}

} // namespace

class tst_trellis_runtime_commands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInstallMessageHandler(rig::console::handler); }

    // Two configures before the scheduler runs: one command, later values
    // winning, answered under the second id; the first is superseded.
    void configuresMerge()
    {
        cluster c;
        QVERIFY(c.begin({unit(4101)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        // Streaming does not imply that the modules are ready. A configure sent before they are
        // initialised would wait, as pendingUntilInitialized shows, and would not test the queue.
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"capabilitiesCurrent").toBool(), WaitMs);
        // Both calls sit in one lambda so that the second arrives before the first has been taken
        // from the queue.
        c.out.call([](Trellis_runtime* rt) {
            rt->configure("sn:4101", json(R"({"dac":{"amplitudeMv":100,"mode":0}})"), "op1");
            rt->configure("sn:4101", json(R"({"dac":{"amplitudeMv":200}})"), "op2");
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("op2"), 1, WaitMs);
        QCOMPARE(c.out.result("op1").value(u"state").toString(), QStringLiteral("superseded"));
        QVERIFY2(finalState(c.out.result("op2")), QJsonDocument(c.out.result("op2")).toJson().constData());
        // "pending" is a passing state that the last snapshot may no longer show, so the whole
        // history is searched.
        bool sawPending = false;
        for (const QJsonObject& s : c.out.snapshots)
            sawPending = sawPending ||
                         s.value(u"members").toArray().at(0).toObject().value(u"applyState") == "pending";
        QVERIFY(sawPending);
        // 200 from op2 replaces 100, while mode 0 survives from op1. Superseding an operation
        // takes away its own final answer but not the values it contributed.
        QCOMPARE(c.snapshotMember(0).value(u"desired").toObject().value(u"dac").toObject(),
                 json(R"({"amplitudeMv":200,"mode":0})"));
        QVERIFY(c.running());
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // A clear of a field after a queued configure of it and another field:
    // the clear runs under "@runtime-clear/", then the remaining configure.
    void clearMergesWithConfigure()
    {
        cluster c;
        QVERIFY(c.begin({unit(4102)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"capabilitiesCurrent").toBool(), WaitMs);
        // Drops the start-up traffic, so that the writes counted below can only come from the two
        // commands.
        c.sim.clear_log(0);
        c.out.call([](Trellis_runtime* rt) {
            rt->configure("sn:4102", json(R"({"dac":{"amplitudeMv":300,"mode":1}})"), "op1");
            rt->clearOverrides("sn:4102", {"dac.amplitudeMv"}, "op2");
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("op2"), 1, WaitMs);
        // The absence of an answer cannot be polled for; this pause gives a stray one time to
        // arrive before the results are searched.
        QTest::qWait(100);
        QCOMPARE(c.out.result("op1").value(u"state").toString(), QStringLiteral("superseded"));
        QVERIFY2(finalState(c.out.result("op2")), QJsonDocument(c.out.result("op2")).toJson().constData());
        // The clear that the runtime runs internally has an id of its own, which must not reach
        // the caller as an extra answer.
        for (const QJsonObject& r : c.out.results)
            QVERIFY(!r.value(u"operationId").toString().startsWith(QLatin1String("@runtime-clear/")));
        const QJsonObject dac = c.snapshotMember(0).value(u"desired").toObject().value(u"dac").toObject();
        // op1 asked for amplitudeMv 300 and mode 1; op2 takes the amplitude away again, which
        // leaves mode 1 alone.
        QCOMPARE(dac, json(R"({"mode":1})"));
        bool amplitudeWritten = false;
        bool modeWritten = false;
        for (const auto& e : c.sim.request_log(0)) {
            amplitudeWritten = amplitudeWritten || (e.write && e.reg == 403);
            modeWritten = modeWritten || (e.write && e.reg == 402);
        }
        // The amplitude was cleared before the command ran, so 300 must never reach register 403.
        // The mode still has to be written to register 402.
        QVERIFY(!amplitudeWritten);
        QVERIFY(modeWritten);
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // Clears of a saved member that is not connected: bad paths change
    // nothing; good ones drop the overrides and answer "ready".
    void clearSavedMember_data()
    {
        QTest::addColumn<QList<QString>>("fields");
        // Holds the expected result state when that is "ready", and otherwise the expected error
        // code.
        QTest::addColumn<QString>("state");
        // The `dac` section expected afterwards; an empty string means that the section must be
        // gone.
        QTest::addColumn<QString>("dac");
        QTest::newRow("one part") << QList<QString>{"dac"} << "UNSUPPORTED_FIELD"
                                  << R"({"amplitudeMv":5,"mode":1})";
        QTest::newRow("three parts") << QList<QString>{"dac.mode.x"} << "UNSUPPORTED_FIELD"
                                     << R"({"amplitudeMv":5,"mode":1})";
        // One bad path refuses the whole request: "dac.mode" is valid by itself, yet mode stays 1.
        QTest::newRow("other module") << QList<QString>{"dac.mode", "relay.limit"} << "UNSUPPORTED_FIELD"
                                      << R"({"amplitudeMv":5,"mode":1})";
        QTest::newRow("one field") << QList<QString>{"dac.amplitudeMv"} << "ready"
                                   << R"({"mode":1})";
        // An empty list of fields clears every override of the member.
        QTest::newRow("all") << QList<QString>{} << "ready" << QString();
    }
    void clearSavedMember()
    {
        QFETCH(QList<QString>, fields);
        QFETCH(QString, state);
        QFETCH(QString, dac);
        cluster c;
        // No simulated unit has serial 999, so this member exists only through its saved settings.
        const QJsonObject saved = json(R"({"members":[{"memberId":"sn:999","expectedSerial":"999",
            "connectionSelector":"999","dacResumePolicy":"manual","dac":{"amplitudeMv":5,"mode":1}}]})");
        QVERIFY(c.begin({unit(4103)}, saved));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        c.out.call([fields](Trellis_runtime* rt) { rt->clearOverrides("sn:999", fields, "op"); });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("op"), 1, WaitMs);
        const QJsonObject result = c.out.result("op");
        // A success is told by the state and a refusal by the code inside the error object, so the
        // two kinds of row read different fields.
        if (state == QLatin1String("ready"))
            QCOMPARE(result.value(u"state").toString(), state);
        else
            QCOMPARE(result.value(u"error").toObject().value(u"code").toString(), state);
        c.out.call([](Trellis_runtime* rt) { rt->acknowledgeSamples(); }); // any event: a fresh snapshot
        c.out.call([](Trellis_runtime* rt) { rt->clearOverrides("sn:4103", {"dac.mode"}, "probe"); });
        // The answer to "op" alone does not show that a later snapshot has arrived. Waiting for a
        // second operation, on the connected member, gives the runtime more events to handle
        // before member 1 is examined.
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("probe"), 1, WaitMs);
        // Connected members come first in the snapshot, so the saved one follows at index 1.
        const QJsonObject member = c.snapshotMember(1);
        QCOMPARE(member.value(u"memberId").toString(), QStringLiteral("sn:999"));
        QCOMPARE(member.value(u"applyState").toString(), QStringLiteral("unavailable"));
        QCOMPARE(member.value(u"stale").toBool(), true);
        // A clear removes overrides only: the selector and the resume policy stay, even in the row
        // that clears everything.
        QCOMPARE(member.value(u"connectionSelector").toString(), QStringLiteral("999"));
        QCOMPARE(member.value(u"dacResumePolicy").toString(), QStringLiteral("manual"));
        const QJsonObject desired = member.value(u"desired").toObject();
        if (dac.isEmpty())
            QVERIFY(!desired.contains(u"dac"));
        else
            QCOMPARE(desired.value(u"dac").toObject(), json(dac.toUtf8().constData()));
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // A member whose cluster is not complete: configures wait in `pending`
    // (the document changes at once), a newer one supersedes the older, a
    // replaced document supersedes the pending one, and the last is answered
    // once the member's modules are initialised.
    void pendingUntilInitialized()
    {
        cluster c;
        QVERIFY(c.sim.start({unit(4104), unit(4105)}));
        // The freeze has to fall between starting the simulator and running the runtime. Unit 4105
        // then cannot complete the cluster, while unit 4104 can still have its configuration read.
        c.sim.set_frozen(1, true);
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        c.run({"4104", "4105"});
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"configured").toBool(), WaitMs);
        c.out.call([](Trellis_runtime* rt) {
            rt->configure("sn:4104", json(R"({"dac":{"mode":1}})"), "p1");
            rt->configure("sn:4104", json(R"({"dac":{"amplitudeMv":50}})"), "p2");
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("p1"), 1, WaitMs);
        QCOMPARE(c.out.result("p1").value(u"state").toString(), QStringLiteral("superseded"));
        // The superseded answer is sent before the snapshot of the changed
        // document, and the runtime's thread may be held between the two.
        QTRY_COMPARE_WITH_TIMEOUT(c.snapshotMember(0).value(u"desired").toObject().value(u"dac").toObject(),
                                  json(R"({"amplitudeMv":50,"mode":1})"), WaitMs);
        QCOMPARE(c.snapshotMember(0).value(u"applyState").toString(), QStringLiteral("unavailable"));
        // p2 is the newest operation and has to stay unanswered while the modules are not
        // initialised, although its value is already in the document.
        QCOMPARE(c.out.resultCount("p2"), 0);

        c.out.call([](Trellis_runtime* rt) {
            // The order matters: the replacement supersedes what was waiting before it, which is
            // p2. If p3 came first, it would be superseded as well.
            rt->replaceDesired({});
            rt->configure("sn:4104", json(R"({"dac":{"mode":0}})"), "p3");
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("p2"), 1, WaitMs);
        QCOMPARE(c.out.result("p2").value(u"state").toString(), QStringLiteral("superseded"));
        c.sim.set_frozen(1, false);
        // Unit 4105 answers again and is made to reconnect, which lets the cluster become
        // complete. The wait for p3 is longer than WaitMs because it spans this reconnection and
        // the initialisation of the modules.
        c.sim.disconnect_unit(1);
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("p3"), 1, 15000);
        QVERIFY2(finalState(c.out.result("p3")), QJsonDocument(c.out.result("p3")).toJson().constData());
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // A replaced document supersedes a queued command and initialises every
    // module control again (the module registers are read again).
    void replaceDesiredReinitializes()
    {
        cluster c;
        QVERIFY(c.begin({unit(4106)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"capabilitiesCurrent").toBool(), WaitMs);
        // The first initialisation is over by now, so a read of register 302 found later must
        // belong to a second one.
        c.sim.clear_log(0);
        const QJsonObject doc = json(R"({"members":[{"memberId":"sn:4106","expectedSerial":"4106",
            "connectionSelector":"4106","dacResumePolicy":"manual","dac":{"mode":1}}],"other":7})");
        c.out.call([doc](Trellis_runtime* rt) {
            // Queued in the same lambda as the replacement, so that the command has not run when
            // the document changes.
            rt->configure("sn:4106", json(R"({"dac":{"amplitudeMv":10}})"), "q1");
            rt->replaceDesired(doc);
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("q1"), 1, WaitMs);
        QCOMPARE(c.out.result("q1").value(u"state").toString(), QStringLiteral("superseded"));
        QTRY_VERIFY_WITH_TIMEOUT(readOf(c.sim, 0, 302), WaitMs);
        // The byte 1 is the mode from the new document, which shows that the replaced settings are
        // applied to the unit and not merely stored.
        QTRY_COMPARE_WITH_TIMEOUT(c.sim.register_value(0, 402), QByteArray(1, '\1'), WaitMs);
        // amplitudeMv 10 from q1 is gone: a replacement discards earlier edits, whereas a merge of
        // two configures would have kept it.
        QCOMPARE(c.snapshotMember(0).value(u"desired").toObject().value(u"dac").toObject(),
                 json(R"({"mode":1})"));
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // Saved settings of another serial at a member's selector block that
    // member; the snapshot says so, and the saved one is listed after it.
    void savedSettingsOfAnotherUnit()
    {
        cluster c;
        // The selector 4107 leads to the unit with serial 4107, but the entry expects serial 77
        // there, and that conflict blocks the member.
        const QJsonObject saved = json(R"({"members":[{"memberId":"sn:77","expectedSerial":"77",
            "connectionSelector":"4107","dac":{"mode":1}}]})");
        QVERIFY(c.begin({unit(4107)}, saved));
        const QString text =
            QStringLiteral("[Trellis] Saved settings belong to a different serial number at this address.");
        QTRY_VERIFY_WITH_TIMEOUT(c.out.statuses.contains(qMakePair(3, text)), WaitMs);
        QVERIFY(!c.running());
        const QJsonObject member = c.snapshotMember(0);
        QCOMPARE(member.value(u"applyState").toString(), QStringLiteral("identityMismatch"));
        QCOMPARE(member.value(u"error").toObject(),
                 (QJsonObject{{"code", "IDENTITY_MISMATCH"}, {"message", text}}));
        QVERIFY(!member.contains(u"network"));
        QCOMPARE(c.snapshotMember(1).value(u"memberId").toString(), QStringLiteral("sn:77"));
        // The saved settings stay under their own id and are not carried over to the unit found at
        // the selector.
        QCOMPARE(c.snapshotMember(1).value(u"desired").toObject(), json(R"({"dac":{"mode":1}})"));
        c.out.call(
            [](Trellis_runtime* rt) { rt->configure("sn:4107", json(R"({"dac":{"mode":0}})"), "r1"); });
        // The member's modules were never initialised: the operation waits,
        // and the shutdown answers it.
        QTRY_COMPARE_WITH_TIMEOUT(c.snapshotMember(0).value(u"desired").toObject().value(u"dac").toObject(),
                                  json(R"({"mode":0})"), WaitMs);
        // The document already holds mode 0, but a changed document is no answer to the operation.
        QCOMPARE(c.out.resultCount("r1"), 0);
        c.out.call([](Trellis_runtime* rt) { rt->shutdown(); });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.stops, 1, WaitMs);
        QCOMPARE(c.out.result("r1").value(u"error").toObject().value(u"code").toString(),
                 QStringLiteral("CANCELLED"));
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // The snapshot of a running single member: identity, role, network values.
    void snapshotOfConnectedMember()
    {
        cluster c;
        QVERIFY(c.begin({unit(4108)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"capabilitiesCurrent").toBool(), WaitMs);
        // Before its configuration is read a member has no current capabilities.
        const QJsonObject first = c.out.snapshots.first().value(u"members").toArray().at(0).toObject();
        // The first snapshot is taken from the stored history, since the live one has moved on by
        // the time the cluster runs.
        QCOMPARE(first.value(u"configured").toBool(), false);
        QCOMPARE(first.value(u"capabilitiesCurrent").toBool(), false);
        QCOMPARE(first.value(u"observedValid").toBool(), false);
        QCOMPARE(first.value(u"stale").toBool(), true);
        QCOMPARE(first.value(u"applyState").toString(), QStringLiteral("unavailable"));
        QVERIFY(!first.contains(u"network"));
        QVERIFY(!first.contains(u"capabilities"));
        const QJsonObject snapshot = c.lastSnapshot();
        QCOMPARE(snapshot.value(u"schemaVersion").toInt(), 1);
        QVERIFY(snapshot.value(u"streaming").toBool());
        const QJsonObject m = c.snapshotMember(0);
        QCOMPARE(m.value(u"memberId").toString(), QStringLiteral("sn:4108"));
        QCOMPARE(m.value(u"connectionSelector").toString(), QStringLiteral("4108"));
        QCOMPARE(m.value(u"role").toString(), QStringLiteral("single"));
        QCOMPARE(m.value(u"index").toInt(), 0);
        QVERIFY(m.value(u"configured").toBool());
        QCOMPARE(m.value(u"network").toObject().size(), 7);
        // Compared with the simulator's own address and not with a literal, so the test does not
        // depend on which address the unit was given.
        QCOMPARE(m.value(u"network").toObject().value(u"defaultIp").toString(), c.sim.unit_address(0));
        QCOMPARE(m.value(u"networkAddress").toString(), c.sim.unit_address(0));
        QVERIFY(m.contains(u"capabilities"));
    }

    // A shutdown answers queued and pending operations with "CANCELLED".
    void shutdownCancels()
    {
        cluster c;
        QVERIFY(c.sim.start({unit(4109), unit(4110)}));
        // With unit 4110 frozen the cluster stays incomplete, so s1 is still unanswered when the
        // shutdown comes.
        c.sim.set_frozen(1, true);
        qputenv("KVR_ADC_DISCOVERY", c.sim.discovery_endpoint().toLatin1());
        c.run({"4109", "4110"});
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"configured").toBool(), WaitMs);
        // Shortens the runtime's time limits: the 2000 ms allowed for a shutdown become 200 ms,
        // which matters because a frozen unit cannot report its stop.
        c.setScale(0.1);
        c.out.call([](Trellis_runtime* rt) {
            rt->configure("sn:4109", json(R"({"dac":{"mode":1}})"), "s1");
            // Its place between the two configures decides their answers: s1 was accepted earlier
            // and is cancelled, while s2 comes too late and is refused as not ready.
            rt->shutdown();
            rt->configure("sn:4109", json(R"({"dac":{"mode":0}})"), "s2");
        });
        QTRY_COMPARE_WITH_TIMEOUT(c.out.stops, 1, WaitMs);
        QCOMPARE(c.out.result("s1").value(u"error").toObject(),
                 (QJsonObject{{"code", "CANCELLED"}, {"message", "[Trellis] Acquisition was shut down."}}));
        QCOMPARE(c.out.result("s2").value(u"error").toObject().value(u"code").toString(),
                 QStringLiteral("NOT_READY"));
        // The refused s2 counts too: a command sent after the shutdown still gets its one answer.
        QVERIFY(c.out.eachAnsweredOnce());
        c.sim.set_frozen(1, false);
    }

    // A refused stop write blocks module control: a command is failed at the
    // next scheduler run.
    void stopNotAcknowledgedBlocksCommands()
    {
        cluster c;
        QVERIFY(c.begin({unit(4111), unit(4112)}));
        QTRY_VERIFY_WITH_TIMEOUT(c.running(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(c.snapshotMember(0).value(u"capabilitiesCurrent").toBool(), WaitMs);
        // Armed only once the cluster runs, so that the stop writes of the start-up are not the
        // ones refused.
        c.sim.arm(0, kvr::adc_sim::fault{kvr::adc_sim::fault::fail, 203, 0, kvr::adc_sim::fault::write, 1});
        // Losing unit 4112 makes the runtime stop the remaining unit, and that write to register
        // 203 meets the armed fault.
        c.sim.disconnect_unit(1);
        QTRY_VERIFY_WITH_TIMEOUT(c.out.hasStatus(4, QStringLiteral("Acquisition stop was not acknowledged.")),
                                 WaitMs);
        c.out.call(
            [](Trellis_runtime* rt) { rt->configure("sn:4111", json(R"({"dac":{"mode":1}})"), "b1"); });
        // The command is answered with an error here and does not wait as it would for a member
        // that is merely not initialised yet.
        QTRY_COMPARE_WITH_TIMEOUT(c.out.resultCount("b1"), 1, WaitMs);
        QCOMPARE(
            c.out.result("b1").value(u"error").toObject(),
            (QJsonObject{{"code", "NOT_READY"},
                         {"message", "[Trellis] Module control is blocked because acquisition stop was not "
                                     "acknowledged."}}));
        QVERIFY(c.out.eachAnsweredOnce());
    }

    // The Russian catalogue carries the runtime's texts.
    void russianTexts()
    {
        QTranslator translator;
        // Loads the catalogue from a file given by the build, so no plug-in has to be loaded for
        // its resources.
        QVERIFY(translator.load(QStringLiteral(TRELLIS_QM_FILE)));
        // The first argument is the translation context and has to match the catalogue exactly; a
        // text that is not found comes back as a null string.
        QCOMPARE(translator.translate("Trellis_runtime", "Running."), QStringLiteral("Сбор идёт."));
        // The translation keeps %1, where the runtime's message carries the refused selector.
        QCOMPARE(translator.translate("Trellis_runtime", "Invalid member selector: %1"),
                 QStringLiteral("Недопустимый идентификатор подключения АЦП %1."));
        QCOMPARE(translator.translate("Trellis_runtime", "Single"), QStringLiteral("Одиночный"));
    }
};

QTEST_GUILESS_MAIN(tst_trellis_runtime_commands)
#include "tst_trellis_runtime_commands.moc"
