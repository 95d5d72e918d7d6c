// The modules interface of a cluster driver: export and import with the
// document check, the refusals of configure and clear in their order, the
// operation records, the master preselection, and the saved form of the
// settings document in the device element.
#include "trellis_device.h"
#include "trellis_modules_notifier.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The prefix "sn:" is three characters long, and the helpers below cut it with mid(3), so
// "sn:4101" gives the serial and selector "4101".
const QString M = QStringLiteral("sn:4101");

// Smallest saved member these tests import. Serial and selector are both derived from the id so
// that the identity check passes; a test that wants a mismatch has to overwrite one of them, and
// tests of overrides add the "dac" and "tremo" sections themselves.
QJsonObject entry(const QString& memberId = M)
{
    return QJsonObject{{"memberId", memberId},
                       {"expectedSerial", memberId.mid(3)},
                       {"connectionSelector", memberId.mid(3)},
                       {"dacResumePolicy", "manual"}};
}

// Starts from the device's own empty document, so the binding carries the logical id of d. The
// result is meant for that same device; the import refuses a binding with another id.
QJsonObject documentOf(const Trellis_device& d, const QJsonArray& members)
{
    QJsonObject doc = d.emptyDocument();
    doc.insert("members", members);
    return doc;
}

// A member as the runtime reports a unit offline or not yet read.
QJsonObject staleMember(const QString& memberId = M)
{
    // "stale" is what lets this member past the capability check although "capabilitiesCurrent" is
    // false. Setting only "stale" to false turns the same member into one whose settings are still
    // being read.
    return QJsonObject{{"memberId", memberId},
                       {"connectionSelector", memberId.mid(3)},
                       {"role", "single"},
                       {"configured", false},
                       {"stale", true},
                       {"capabilitiesCurrent", false},
                       {"applyState", "unavailable"}};
}

QJsonObject snapshotOf(const QJsonArray& members)
{
    return QJsonObject{{"members", members}};
}

// A reply without an error gives an empty string, because a missing key reads as an empty object.
// Comparing with an expected code therefore also fails when the call was accepted by mistake.
QString code(const QJsonObject& reply)
{
    return reply.value(u"error").toObject().value(u"code").toString();
}
QString message(const QJsonObject& reply)
{
    return reply.value(u"error").toObject().value(u"message").toString();
}

// The returned element is a handle to a node of doc, not a copy, so later changes through it show
// up when the document is serialised.
QDomElement deviceElement(QDomDocument& doc)
{
    QDomElement e = doc.createElement("device");
    doc.appendChild(e);
    return e;
}

// Reads the text of the first matching element only. Text that does not parse gives an empty
// object, which then fails the comparison with the expected document.
QJsonObject savedDocument(const QDomElement& device)
{
    return QJsonDocument::fromJson(device.firstChildElement("trellisModules").text().toUtf8()).object();
}

} // namespace

// Every test builds its own device, so no settings, operations or selection carry over between
// tests or data rows. Calls into the device are made on the test thread, except for the one row
// that checks the thread refusal.
class tst_trellis_modules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the variable is in the process environment
    // before the first device is constructed.
    void initTestCase() { qputenv("KVR_ADC_DISCOVERY", "127.0.0.1:9"); }

    void interfaceCast()
    {
        Trellis_device d;
        QObject* object = &d;
        // The cast from a plain QObject pointer works through the interface id string, not the C++
        // type, so it holds only as long as the device class declares the interface to moc.
        TrellisModulesInterface* modules = qobject_cast<TrellisModulesInterface*>(object);
        QVERIFY(modules);
        // Both strings are looked up at run time: the interface id, which qobject_cast uses, and
        // the class name. Changing either one breaks callers that ask for it.
        QVERIFY(object->qt_metacast("kavrel.trellis.modules/1.0"));
        QVERIFY(object->qt_metacast("TrellisModulesInterface"));
        // The device is the parent, so the notifier is destroyed with it. A caller must neither
        // delete the notifier nor keep its pointer longer than the device.
        QCOMPARE(modules->modulesNotifier()->parent(), object);
    }

    void exportAndReimport()
    {
        Trellis_device d;
        const QJsonObject exported = d.exportModuleSettings();
        // A device without settings still exports a complete document with schema, binding and an
        // empty member list. That is why the export can be edited and imported again below without
        // adding anything else.
        QCOMPARE(
            exported,
            (QJsonObject{{"schemaVersion", 1},
                         {"binding", QJsonObject{{"driver", "Trellis"}, {"logicalDeviceId", d.logicalId()}}},
                         {"members", QJsonArray()}}));
        QSignalSpy finished(d.modulesNotifier(), &TrellisModulesNotifier::operationFinished);
        QJsonObject withMember = exported;
        withMember.insert("members", QJsonArray{entry()});
        const QJsonObject reply = d.importModuleSettings(withMember);
        QVERIFY(reply.value(u"accepted").toBool());
        const QString id = reply.value(u"operationId").toString();
        // 36 characters is the length of a UUID written without braces.
        QCOMPARE(id.size(), 36);
        // The whole record is compared, so a stored import must carry no error or other extra key.
        // With no run active the operation ends at "desiredStored" rather than waiting for a
        // result.
        QCOMPARE(d.moduleOperation(id), (QJsonObject{{"operationId", id}, {"state", "desiredStored"}}));
        // No events are processed between the import and this check, so the signal was emitted
        // before importModuleSettings returned. A listener can thus hear of an operation before
        // its caller knows the id.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(d.exportModuleSettings(), withMember);
        // The saved member shows in the snapshot as stale.
        const QJsonObject snapshot = d.modulesSnapshot();
        QCOMPARE(snapshot.value(u"settingsError").toString(), QString());
        QCOMPARE(snapshot.value(u"binding"), withMember.value(u"binding"));
        const QJsonObject m = snapshot.value(u"members").toArray().at(0).toObject();
        // The saved entry is nested under "desired", apart from the live state. No runtime has
        // reported this unit, so the list entry exists only because of the import.
        QCOMPARE(m.value(u"desired").toObject(), entry());
        QVERIFY(m.value(u"stale").toBool());
        QCOMPARE(m.value(u"applyState").toString(), QStringLiteral("unavailable"));
    }

    void refusedImports_data()
    {
        // "change" selects the branch in the test body that spoils a good document; "message" is
        // the exact text expected. The reply code is the same in all rows, so the message is what
        // tells the checks apart.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("schema 2") << "schema"
                                  << "Unsupported or invalid module settings schema";
        QTest::newRow("33 members") << "33"
                                    << "Unsupported or invalid module settings schema";
        QTest::newRow("members not an array") << "members"
                                              << "Unsupported or invalid module settings schema";
        QTest::newRow("other logical id") << "binding"
                                          << "Module settings belong to a different logical device";
        QTest::newRow("other driver") << "driver"
                                      << "Module settings belong to a different logical device";
        QTest::newRow("extra key") << "extra"
                                   << "Unknown settings document field";
        QTest::newRow("member not an object") << "notObject"
                                              << "Invalid member settings";
        // The member's own error code appears only inside the message here; the reply still
        // carries INVALID_SETTINGS.
        QTest::newRow("member identity disagrees") << "serial"
                                                   << "Invalid saved member settings (IDENTITY_MISMATCH)";
        QTest::newRow("duplicate member") << "duplicate"
                                          << "Duplicate member identity in module settings";
        QTest::newRow("above 1 MiB") << "large"
                                     << "Module settings document is too large";
    }
    void refusedImports()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Trellis_device d;
        // A good document is stored first, so the last comparison can tell a refusal that left the
        // settings alone from one that emptied them. It holds sn:4101 while the refused ones are
        // built from other members, so a partial import would show as well.
        const QJsonObject kept = documentOf(d, QJsonArray{entry()});
        QVERIFY(d.importModuleSettings(kept).value(u"accepted").toBool());

        QJsonObject doc = documentOf(d, QJsonArray{entry("sn:7")});
        QJsonArray members;
        if (change == "schema")
            doc.insert("schemaVersion", 2);
        else if (change == "33") {
            // The ids run from sn:1 to sn:33, each distinct and consistent with its serial, so
            // neither the duplicate check nor the identity check can be what refuses the document.
            for (int i = 1; i <= 33; ++i)
                members.append(entry(QStringLiteral("sn:%1").arg(i)));
            doc.insert("members", members);
        } else if (change == "members")
            doc.insert("members", QJsonObject());
        else if (change == "binding")
            doc.insert("binding", QJsonObject{{"driver", "Trellis"}, {"logicalDeviceId", "another"}});
        else if (change == "driver")
            doc.insert("binding", QJsonObject{{"driver", "Rivulet"}, {"logicalDeviceId", d.logicalId()}});
        else if (change == "extra")
            doc.insert("comment", "x");
        else if (change == "notObject")
            doc.insert("members", QJsonArray{1});
        else if (change == "serial") {
            // The id gives serial 7 while expectedSerial says 8; nothing else in the entry is
            // wrong.
            QJsonObject e = entry("sn:7");
            e.insert("expectedSerial", "8");
            doc.insert("members", QJsonArray{e});
        } else if (change == "duplicate")
            doc.insert("members", QJsonArray{entry("sn:7"), entry("sn:7")});
        else if (change == "large") {
            // The note alone is 1048576 characters of one byte each, exactly 1 MiB, so the rest of
            // the document takes it above that size. The expected message names the size, not the
            // changed binding.
            QJsonObject b = doc.value("binding").toObject();
            b.insert("note", QString(1048576, u'x'));
            doc.insert("binding", b);
        }
        const QJsonObject reply = d.importModuleSettings(doc);
        QVERIFY(!reply.value(u"accepted").toBool());
        QCOMPARE(code(reply), QStringLiteral("INVALID_SETTINGS"));
        // The leading colons are needed: the fetched variable of the same name hides the helper
        // function inside this body.
        QCOMPARE(::message(reply), message);
        QCOMPARE(d.exportModuleSettings(), kept);
    }

    // Each row breaks one condition and leaves every earlier one satisfied.
    void configureRejectionsInOrder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QJsonObject patch{{"dacResumePolicy", "restore"}};
        QTest::newRow("wrong thread") << "thread" << patch << "WRONG_THREAD"
                                      << "Incorrect caller thread";
        QTest::newRow("network change") << "network" << patch << "NOT_READY"
                                        << "A network change is in progress";
        QTest::newRow("unknown member") << "unknown" << patch << "UNKNOWN_MEMBER"
                                        << "Unknown cluster member";
        QTest::newRow("identity not read") << "noConfigured" << patch << "NOT_READY"
                                           << "The member identity has not been read yet";
        QTest::newRow("identity mismatch") << "identityMismatch" << patch << "IDENTITY_MISMATCH"
                                           << "Device identity mismatch";
        QTest::newRow("incompatible") << "incompatible" << patch << "INCOMPATIBLE_CLUSTER"
                                      << "Incompatible cluster";
        QTest::newRow("reading") << "reading" << QJsonObject() << "NOT_READY"
                                 << "Module settings are still being read";
        QTest::newRow("capabilities missing") << "notCurrent" << patch << "NOT_READY"
                                              << "Module settings are still being read";
        // The setup "stale" matches no branch in the test body, so the member stays as
        // staleMember() built it. It passes the identity and capability checks, and only then is
        // the unknown key "nosuch" reached.
        QTest::newRow("unsupported field")
            << "stale" << QJsonObject{{"dac", QJsonObject{{"nosuch", 1}}}} << "UNSUPPORTED_FIELD"
            << "Invalid module settings (UNSUPPORTED_FIELD)";
        // Last in the order: the member and the patch are both acceptable, and only the run that
        // has just started stands in the way.
        QTest::newRow("initializing") << "initializing" << patch << "NOT_READY"
                                      << "Cluster is initializing";
    }
    void configureRejectionsInOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QJsonObject, patch);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Trellis_device d;
        QJsonObject m = staleMember();
        bool running = false;
        if (setup == "noConfigured") {
            // The missing key, not the value false, marks an identity that has not been read; the
            // other rows send false and get past this check. The device is also running here, so
            // the expected message shows that identity is judged before initialization.
            m.remove("configured");
            running = true;
        } else if (setup == "identityMismatch" || setup == "incompatible" || setup == "reading")
            m.insert("applyState", setup);
        else if (setup == "notCurrent")
            m.insert("stale", false);
        else if (setup == "initializing")
            running = true;
        else if (setup == "network")
            d.applyNetworkChange(M, QJsonObject{{"dhcp", false}}, QJsonObject());
        if (running)
            QVERIFY(d.start("127.0.0.250", 0));
        // Without a snapshot the device lists no member at all, which is the "unknown" case. In
        // the "initializing" row this hand-fed snapshot does not count as the first one of the
        // run, since the refusal is still expected after it.
        if (setup != "unknown")
            d.acceptSnapshot(snapshotOf(QJsonArray{m}));
        // Taken after the setup and compared after the call, so a refused patch must leave nothing
        // behind in the stored settings.
        const QJsonObject before = d.exportModuleSettings();
        QSignalSpy commands(&d, &Trellis_device::configureCommand);

        QJsonObject reply;
        if (setup == "thread") {
            // The lambda writes the reply by reference, so it may be read only after wait() has
            // seen the thread end.
            std::unique_ptr<QThread> other(QThread::create([&] { reply = d.configureModules(M, patch); }));
            other->start();
            QVERIFY(other->wait(5000));
        } else {
            reply = d.configureModules(M, patch);
        }
        QVERIFY(!reply.value(u"accepted").toBool());
        QCOMPARE(::code(reply), code);
        QCOMPARE(::message(reply), message);
        QCOMPARE(d.exportModuleSettings(), before);
        // A refusal must also stay local: no command goes out to the runtime.
        QCOMPARE(commands.count(), 0);
        d.stop();
    }

    // Until the first snapshot of a run, an import is refused; once it came,
    // the document goes to the runtime.
    void importWhileInitializing()
    {
        Trellis_device d;
        const QJsonObject kept = d.exportModuleSettings();
        QSignalSpy commands(&d, &Trellis_device::documentCommand);
        const QJsonObject doc = documentOf(d, QJsonArray{entry()});
        QVERIFY(d.start("127.0.0.250", 0));
        // No events are processed between start and this import, so the run cannot yet have
        // delivered a snapshot through the event loop.
        const QJsonObject early = d.importModuleSettings(doc);
        QCOMPARE(code(early), QStringLiteral("NOT_READY"));
        QCOMPARE(message(early), QStringLiteral("Cluster is initializing"));
        QCOMPARE(d.exportModuleSettings(), kept);
        // The macro runs the event loop while it polls. The saved document is still empty at this
        // point, so a member in the list can only come from the runtime, which means its first
        // snapshot has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!d.modulesSnapshot().value(u"members").toArray().isEmpty(), 5000);
        QVERIFY(d.importModuleSettings(doc).value(u"accepted").toBool());
        QCOMPARE(commands.count(), 1);
        // The signal's first argument is the complete document, not a difference from the settings
        // held before.
        QCOMPARE(commands.first().first().toJsonObject(), doc);
        QCOMPARE(d.exportModuleSettings(), doc);
        // The saved member is listed beside the runtime's own.
        QCOMPARE(
            d.modulesSnapshot().value(u"members").toArray().last().toObject().value(u"memberId").toString(),
            M);
        // An id that is neither saved nor reported gets an empty descriptor list.
        QVERIFY(d.moduleDescriptors("sn:9").isEmpty());
    }

    void savedSettingsErrorRefusesConfigureAndStart()
    {
        QDomDocument doc;
        QDomElement device = deviceElement(doc);
        QDomElement modules = doc.createElement("trellisModules");
        modules.setAttribute("schemaVersion", "1");
        modules.appendChild(doc.createTextNode("{broken"));
        device.appendChild(modules);
        Trellis_device d;
        // Must be registered before the load that prints it. The text has to match exactly, and
        // the test fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "[Trellis][SETTINGS] Invalid or unsupported saved module settings");
        // Loading is driven by emitting the signal of the core device object. The handler has
        // finished when emit returns, so the checks can follow without waiting.
        emit d.kvr_device()->load_device(device);
        // Lists the member, so the refusal that follows cannot be the one for an unknown member.
        d.acceptSnapshot(snapshotOf(QJsonArray{staleMember()}));
        const QJsonObject reply = d.configureModules(M, QJsonObject{{"dacResumePolicy", "restore"}});
        QCOMPARE(code(reply), QStringLiteral("INVALID_SETTINGS"));
        QCOMPARE(message(reply), QStringLiteral("Invalid or unsupported saved module settings"));
        // The export holds only the error and no schema, binding or members, so a caller cannot
        // take the failed load for a device without settings.
        QCOMPARE(d.exportModuleSettings(),
                 (QJsonObject{{"error", "Invalid or unsupported saved module settings"}}));
        QCOMPARE(d.modulesSnapshot().value(u"settingsError").toString(),
                 QStringLiteral("Invalid or unsupported saved module settings"));

        // The saved settings error stops the start itself, and its text becomes the device status.
        QVERIFY(!d.start("4101", 0));
        QVERIFY(!d.isRunning());
        QCOMPARE(d.kvr_device()->status_(), 3);
        QCOMPARE(d.statusText(), QStringLiteral("Invalid or unsupported saved module settings"));

        // An import replaces them and lifts the block.
        QVERIFY(d.importModuleSettings(d.emptyDocument()).value(u"accepted").toBool());
        QCOMPARE(d.savedSettingsError(), QString());
        // The same patch that was refused above now passes. The member is still known from the
        // earlier snapshot, so only the replaced settings made the difference.
        QVERIFY(
            d.configureModules(M, QJsonObject{{"dacResumePolicy", "restore"}}).value(u"accepted").toBool());
    }

    // A unit that is offline is not held back by missing capabilities: the
    // patch is stored and, while acquiring, sent to the runtime.
    void staleMemberTakesAValidPatch()
    {
        Trellis_device d;
        QVERIFY(d.start("127.0.0.250", 0));
        // Waits for the first snapshot of the run; a patch sent earlier would be refused as
        // "Cluster is initializing".
        QTRY_VERIFY_WITH_TIMEOUT(!d.modulesSnapshot().value(u"members").toArray().isEmpty(), 5000);
        const QString id =
            d.modulesSnapshot().value(u"members").toArray().at(0).toObject().value(u"memberId").toString();
        QSignalSpy commands(&d, &Trellis_device::configureCommand);
        QJsonObject m = staleMember();
        QJsonObject s = snapshotOf(QJsonArray{m});
        // Replaces the runtime's list with one offline member. The patch follows without a turn of
        // the event loop, so no queued runtime snapshot can overwrite the list in between.
        d.acceptSnapshot(s);
        const QJsonObject patch{{"dac", QJsonObject{{"enabled", false}}}, {"dacResumePolicy", "restore"}};
        const QJsonObject reply = d.configureModules(M, patch);
        QVERIFY2(reply.value(u"accepted").toBool(), qPrintable(QJsonDocument(reply).toJson()));
        QCOMPARE(commands.count(), 1);
        // The command carries the member id, the patch as given and the operation id. The runtime
        // gets only the changed fields, and the id lets its result be matched to the record
        // returned to the caller.
        QCOMPARE(commands.first().at(0).toString(), M);
        QCOMPARE(commands.first().at(1).toJsonObject(), patch);
        QCOMPARE(commands.first().at(2).toString(), reply.value(u"operationId").toString());
        // Nothing was saved for this member before, so configure has to create the whole entry:
        // serial and selector as in entry(), with the patch laid over it. "restore" replaces
        // "manual" and the "dac" section is added.
        QJsonObject stored = entry();
        stored.insert("dacResumePolicy", "restore");
        stored.insert("dac", QJsonObject{{"enabled", false}});
        QCOMPARE(d.desiredMember(M), stored);
        Q_UNUSED(id);
    }

    void operationsSupersededAndTrimmed()
    {
        Trellis_device d;
        // Two members are needed because superseding works per member: the second patch for M
        // retires the first one for M, while the operation of sn:2 stays pending.
        d.acceptSnapshot(snapshotOf(QJsonArray{staleMember(), staleMember("sn:2")}));
        const QJsonObject restore{{"dacResumePolicy", "restore"}};
        const QString first = d.configureModules(M, restore).value(u"operationId").toString();
        const QString other = d.configureModules("sn:2", restore).value(u"operationId").toString();
        const QString second = d.configureModules(M, restore).value(u"operationId").toString();
        QCOMPARE(d.moduleOperation(first).value(u"state").toString(), QStringLiteral("superseded"));
        QCOMPARE(d.moduleOperation(second).value(u"state").toString(), QStringLiteral("pending"));
        QCOMPARE(d.moduleOperation(other).value(u"state").toString(), QStringLiteral("pending"));
        // A superseded operation still takes its late result of the same run.
        d.finishOperation(QJsonObject{{"operationId", first}, {"memberId", M}, {"state", "applied"}});
        QCOMPARE(d.moduleOperation(first).value(u"state").toString(), QStringLiteral("applied"));
        d.finishOperation(QJsonObject{{"operationId", second}, {"memberId", M}, {"state", "applied"}});

        // "other" stays pending, the oldest record of all: 129 finished
        // operations later, only it and the 127 newest remain.
        QStringList finished;
        // Three records exist before the loop, so 132 are created in total and 128 are left. One
        // place goes to the pending "other", and the remaining 127 to finished[2] up to
        // finished[128].
        for (int i = 0; i < 129; ++i) {
            const QString id = d.acceptedOperation("sn:3").value(u"operationId").toString();
            d.finishOperation(QJsonObject{{"operationId", id}, {"memberId", "sn:3"}, {"state", "applied"}});
            finished.append(id);
        }
        QCOMPARE(d.moduleOperation(other).value(u"state").toString(), QStringLiteral("pending"));
        // The two sides of the limit: finished[1] is the newest record dropped and finished[2] the
        // oldest finished one kept.
        QCOMPARE(d.moduleOperation(finished.at(1)).value(u"state").toString(), QStringLiteral("unknown"));
        QCOMPARE(d.moduleOperation(finished.at(2)).value(u"state").toString(), QStringLiteral("applied"));
        QCOMPARE(d.moduleOperation(finished.last()).value(u"state").toString(), QStringLiteral("applied"));
        // This one finished before the loop began, so it is older than all records in the list and
        // goes before them.
        QCOMPARE(d.moduleOperation(first).value(u"state").toString(), QStringLiteral("unknown"));
        int kept = 0;
        for (const QString& id : finished)
            kept += d.moduleOperation(id).value(u"state").toString() == QLatin1String("applied");
        QCOMPARE(kept, 127);

        // An id that was never issued gets the same state as a trimmed one. The asked id is echoed
        // back, and the error is part of the record itself.
        const QJsonObject unknown = d.moduleOperation("nosuch");
        QCOMPARE(unknown.value(u"state").toString(), QStringLiteral("unknown"));
        QCOMPARE(unknown.value(u"operationId").toString(), QStringLiteral("nosuch"));
        QCOMPARE(code(unknown), QStringLiteral("OPERATION_NOT_FOUND"));
        QCOMPARE(message(unknown), QStringLiteral("Operation not found"));
    }

    void clearOverrides()
    {
        Trellis_device d;
        d.acceptSnapshot(snapshotOf(QJsonArray{staleMember()}));
        // The member is listed by the snapshot but has no saved entry, and that is what counts
        // here: clearing looks at the saved settings, so it gives the same code as an id nobody
        // has reported.
        QCOMPARE(code(d.clearModuleOverrides(M, {})), QStringLiteral("UNKNOWN_MEMBER"));
        QCOMPARE(message(d.clearModuleOverrides("sn:9", {})),
                 QStringLiteral("No saved settings for this member"));

        QJsonObject e = entry();
        e.insert("dac", QJsonObject{{"enabled", false}, {"amplitudeMv", 100}});
        e.insert("tremo", QJsonObject{{"rangePeak", 1}});
        QVERIFY(d.importModuleSettings(documentOf(d, QJsonArray{e})).value(u"accepted").toBool());

        // A path neither described nor saved changes nothing.
        for (const QList<QString>& fields :
             QList<QList<QString>>{{"dac.frequencyHz"}, {"dac.enabled", "dac"}}) {
            // In the second list "dac.enabled" is a good path and the bare section name "dac" is
            // not. The entry must stay whole, so all paths have to be checked before the first one
            // is removed.
            const QJsonObject reply = d.clearModuleOverrides(M, fields);
            QCOMPARE(code(reply), QStringLiteral("UNSUPPORTED_FIELD"));
            QCOMPARE(message(reply), QStringLiteral("Unknown module field"));
            QCOMPARE(d.desiredMember(M), e);
        }
        QVERIFY(d.clearModuleOverrides(M, {"dac.enabled"}).value(u"accepted").toBool());
        QCOMPARE(d.desiredMember(M).value(u"dac").toObject(), (QJsonObject{{"amplitudeMv", 100}}));
        // The last key of a section leaves an empty section.
        QVERIFY(d.clearModuleOverrides(M, {"tremo.rangePeak"}).value(u"accepted").toBool());
        // isObject() is needed next to the check for emptiness, because toObject() on a missing
        // key would also give an empty object.
        QVERIFY(d.desiredMember(M).value(u"tremo").isObject());
        QVERIFY(d.desiredMember(M).value(u"tremo").toObject().isEmpty());
        // No fields: both sections go.
        const QJsonObject reply = d.clearModuleOverrides(M, {});
        QVERIFY(reply.value(u"accepted").toBool());
        // Only the two sections are removed. The identity, the selector and the resume policy
        // survive, which leaves exactly what entry() builds.
        QCOMPARE(d.desiredMember(M), entry());
        QCOMPARE(d.moduleOperation(reply.value(u"operationId").toString()).value(u"state").toString(),
                 QStringLiteral("pending"));

        // The member has its saved entry and is still marked stale, yet the state "reading"
        // refuses the clear just as it refuses configure.
        QJsonObject reading = staleMember();
        reading.insert("applyState", "reading");
        d.acceptSnapshot(snapshotOf(QJsonArray{reading}));
        QCOMPARE(message(d.clearModuleOverrides(M, {})),
                 QStringLiteral("Module settings are still being read"));
    }

    void masterPreselection_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("selected");
        // The rows after this one each change one thing: the configured flag, the selector
        // pointing to the second host of the list instead of the first, or an id with a single
        // host. Any of these leaves nothing selected.
        QTest::newRow("cluster") << "127.0.0.250,127.0.0.251"
                                 << "127.0.0.250" << true << "sn:11";
        QTest::newRow("not configured") << "127.0.0.250,127.0.0.251"
                                        << "127.0.0.250" << false << "";
        QTest::newRow("another selector") << "127.0.0.250,127.0.0.251"
                                          << "127.0.0.251" << true << "";
        QTest::newRow("single") << "127.0.0.250"
                                << "127.0.0.250" << true << "";
    }
    void masterPreselection()
    {
        QFETCH(QString, id);
        QFETCH(QString, selector);
        QFETCH(bool, configured);
        QFETCH(QString, selected);
        Trellis_device d;
        // Starting gives the device its id, and the stop comes before the snapshot so that the run
        // does not mix its own members in. The id has to outlast the stop, or the "cluster" row
        // could not select its master.
        QVERIFY(d.start(id, 0));
        QVERIFY(d.stop());
        const QJsonObject master{{"memberId", "sn:11"},
                                 {"role", "master"},
                                 {"configured", configured},
                                 {"connectionSelector", selector}};
        d.acceptSnapshot(snapshotOf(QJsonArray{master}));
        QCOMPARE(d.selectedMember(), selected);
        // With nothing selected the answer must be false, even though the snapshot does contain a
        // member with the role "master".
        QCOMPARE(d.selectedMemberIsMaster(), !selected.isEmpty());
    }

    void notifierFollowsSnapshots()
    {
        Trellis_device d;
        QSignalSpy state(d.modulesNotifier(), &TrellisModulesNotifier::stateChanged);
        d.acceptSnapshot(snapshotOf(QJsonArray{staleMember()}));
        QCOMPARE(state.count(), 1);
        // Listeners receive the same object that modulesSnapshot() returns, so they need not ask
        // for it again, and one accepted snapshot gives one signal.
        QCOMPARE(state.first().first().toJsonObject(), d.modulesSnapshot());
    }

    void xmlRoundTrip()
    {
        QDomDocument doc;
        QDomElement device = deviceElement(doc);
        QJsonObject e = entry();
        e.insert("dac", QJsonObject{{"enabled", true}});
        QJsonObject saved;
        {
            Trellis_device d;
            QVERIFY(d.importModuleSettings(documentOf(d, QJsonArray{e})).value(u"accepted").toBool());
            saved = d.exportModuleSettings();
            // Saved twice into the same element on purpose: the second save has to replace the
            // first element, as two of them would be refused as unreadable on the next load.
            emit d.kvr_device()->save_device(device);
            emit d.kvr_device()->save_device(device);
        }
        QCOMPARE(device.elementsByTagName("trellisModules").size(), 1);
        QCOMPARE(device.firstChildElement("trellisModules").attribute("schemaVersion"), QStringLiteral("1"));
        QCOMPARE(savedDocument(device), saved);

        // Parsed back from the text, as a project file is read.
        QDomDocument reread;
        QVERIFY(reread.setContent(doc.toByteArray(), false, nullptr, nullptr, nullptr));
        // Gives the element an input count that the load must not take over; the final check
        // expects no channels.
        reread.documentElement().setAttribute("count_ai", 12);
        Trellis_device loaded;
        emit loaded.kvr_device()->load_device(reread.documentElement());
        // The binding inside the document names the first device's logical id, so this equality
        // covers the identity as well as the members.
        QCOMPARE(loaded.exportModuleSettings(), saved);
        QCOMPARE(loaded.savedSettingsError(), QString());
        // Inputs come only from topologies.
        QCOMPARE(loaded.channel_count(), 0);
    }

    // Unreadable saved settings load as an empty document with the error and
    // are written back unchanged.
    void unreadableSettingsPreserved_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("schema 2") << "schema"
                                  << "Invalid or unsupported saved module settings";
        QTest::newRow("no schema") << "noSchema"
                                   << "Invalid or unsupported saved module settings";
        QTest::newRow("two elements") << "two"
                                      << "Invalid or unsupported saved module settings";
        QTest::newRow("2 MiB text") << "large"
                                    << "Invalid or unsupported saved module settings";
        QTest::newRow("broken JSON") << "broken"
                                     << "Invalid or unsupported saved module settings";
        QTest::newRow("an array") << "array"
                                  << "Invalid or unsupported saved module settings";
        QTest::newRow("another device") << "binding"
                                        << "Module settings belong to a different logical device";
    }
    void unreadableSettingsPreserved()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        Trellis_device d;
        QDomDocument doc;
        QDomElement device = deviceElement(doc);
        // Gives the element the identity the settings are bound to, so that only the "binding" row
        // can fail for belonging to another device.
        device.setAttribute("uuid", "{" + d.logicalId() + "}");
        // Indented JSON ends with the closing brace and a newline, so chop(2) below removes both
        // and leaves an unfinished object. Removing one character would take only the newline and
        // leave valid JSON.
        QString text = QString::fromUtf8(QJsonDocument(documentOf(d, QJsonArray{entry()})).toJson());
        if (kind == "large")
            text = QStringLiteral("{\"schemaVersion\": 1, \"pad\": \"%1\"}").arg(QString(2 * 1048576, u'x'));
        else if (kind == "broken")
            text.chop(2);
        else if (kind == "array")
            text = QStringLiteral("[]");
        else if (kind == "binding")
            text.replace(d.logicalId(), QStringLiteral("another"));
        QDomElement modules = doc.createElement("trellisModules");
        modules.setAttribute("schemaVersion", kind == "schema" ? "2" : "1");
        if (kind == "noSchema")
            modules.removeAttribute("schemaVersion");
        // An attribute outside the saved form. It can come back only if the element itself is
        // kept, not if it is rebuilt from parsed settings.
        modules.setAttribute("note", "kept");
        modules.appendChild(doc.createTextNode(text));
        device.appendChild(modules);
        // The first element is valid in this row, so the fault is the mere presence of a second
        // one.
        if (kind == "two") {
            QDomElement second = doc.createElement("trellisModules");
            second.setAttribute("schemaVersion", "1");
            second.appendChild(doc.createTextNode("{}"));
            device.appendChild(second);
        }
        // A deep copy taken before the load. Element handles share their nodes, so a plain
        // assignment would follow any change made to the loaded element.
        const QDomElement original = device.cloneNode(true).toElement();

        QTest::ignoreMessage(QtWarningMsg, qPrintable("[Trellis][SETTINGS] " + error));
        emit d.kvr_device()->load_device(device);
        QCOMPARE(d.savedSettingsError(), error);
        // Nothing is salvaged: in the "two" row the first element holds a readable entry for this
        // member, and it still must not be used.
        QCOMPARE(d.desiredMember(M), QJsonObject());
        QCOMPARE(d.modulesSnapshot().value(u"members").toArray().size(), 0);

        QDomDocument out;
        // A new, empty document, so whatever is written into it comes from what the device kept in
        // memory.
        QDomElement written = deviceElement(out);
        emit d.kvr_device()->save_device(written);
        const QDomNodeList was = original.elementsByTagName("trellisModules");
        const QDomNodeList now = written.elementsByTagName("trellisModules");
        // Compared before the loop, so every index below exists in both lists. The "two" row needs
        // both elements back, in their order.
        QCOMPARE(now.size(), was.size());
        for (int i = 0; i < was.size(); ++i) {
            const QDomElement a = was.at(i).toElement();
            const QDomElement b = now.at(i).toElement();
            QCOMPARE(b.text(), a.text());
            // The default value makes an absent attribute differ from an empty one, so the
            // "noSchema" row fails if saving adds the attribute.
            QCOMPARE(b.attribute("schemaVersion", "missing"), a.attribute("schemaVersion", "missing"));
            QCOMPARE(b.attribute("note"), a.attribute("note"));
        }
    }
};

// Provides main() with an application object, whose event loop the waiting macros need. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(tst_trellis_modules)
#include "tst_trellis_modules.moc"
