// The project editor object: its surface, the editability test, the change
// protocol around every model change, and the default field sets.
#include "project_editor_test_support.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/catalog/object_catalog_model.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace editor_test;

namespace {

// The refusal texts are compared whole with the editor's replies, so a change of wording there has
// to be repeated here. They stand in order of priority: when several conditions hold at once, the
// exchange text is expected first and the recorder text last.
const QString exchangeText = QStringLiteral("Дождитесь завершения получения данных или отмените операцию.");
const QString noProjectText = QStringLiteral("Нет открытого проекта.");
const QString openingText = QStringLiteral("Дождитесь завершения открытия проекта.");
const QString diagnosticText = QStringLiteral("Сначала завершите или остановите диагностику.");
const QString recorderText = QStringLiteral("Перед редактированием проекта отключите устройство рекордера.");

// The names of the class's own methods of one type, in meta-object order,
// each once (an invokable with a default argument is listed twice).
QStringList methodNames(const QMetaObject& meta, QMetaMethod::MethodType type)
{
    // Starting at methodOffset leaves out what the class inherits from QObject, such as destroyed
    // and deleteLater, so the lists below hold the class's own methods.
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        const QString name = QString::fromLatin1(method.name());
        // Comparing with the last kept name is enough, because moc puts the shortened form of a
        // method directly after the full one: two neighbouring entries for the same invokable give
        // one name. The isEmpty test has to come first, since last() must not be called on an
        // empty list.
        if (method.methodType() == type && (names.isEmpty() || names.last() != name))
            names << name;
    }
    return names;
}

} // namespace

// The test functions build their own session or fixture, so none of them relies on what another
// left behind. Qt Test runs a function whose name ends in _data first and then calls its namesake
// once per row.
class TestProjectEditor : public QObject
{
    Q_OBJECT

private slots:
    // Reads the static meta-object, for which no editor is needed, and compares whole lists.
    // Adding, removing, renaming or reordering a property, signal or invokable fails here until
    // the list follows, which makes a change of what QML can reach a deliberate one.
    void surfaceInDeclaredOrder()
    {
        const QMetaObject& meta = ProjectEditor::staticMetaObject;
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        QCOMPARE(properties,
                 QStringList({"catalogModel", "exchangeBusy", "exchangeTotal", "exchangeProcessed",
                              "exchangeStatus", "exchangeProgress", "editLock"}));
        // A constant property tells QML that the value stays the same, so bindings read the model
        // without waiting for a notify signal. The editor must therefore keep one catalogue object
        // for its whole life.
        QVERIFY(meta.property(meta.indexOfProperty("catalogModel")).isConstant());
        QCOMPARE(methodNames(meta, QMetaMethod::Signal),
                 QStringList({"exchangeProgressChanged", "editLockChanged", "deviceScanFinished",
                              "deviceImportFinished"}));
        QCOMPARE(methodNames(meta, QMetaMethod::Method), QStringList({"startDeviceScan",
                                                                      "startDeviceImport",
                                                                      "cancelDeviceExchange",
                                                                      "snapshot",
                                                                      "nodeAppearances",
                                                                      "deviceTargets",
                                                                      "mobileRoute",
                                                                      "exportMobileRoute",
                                                                      "scanDeviceRecords",
                                                                      "importDeviceRecords",
                                                                      "defaults",
                                                                      "createProject",
                                                                      "apply",
                                                                      "remove",
                                                                      "clone",
                                                                      "pasteNode",
                                                                      "attachPoint",
                                                                      "attachPoints",
                                                                      "assignDevice",
                                                                      "moveNode",
                                                                      "exportBranch",
                                                                      "importBranch",
                                                                      "attachSchemeFile",
                                                                      "detachSchemeFile"}));
        // The callable methods are expected as invokables. methodNames does not look at access, so
        // even a private slot declared in the class would fail this line.
        QVERIFY(methodNames(meta, QMetaMethod::Slot).isEmpty());

        // The editor is the session's sixth child and owns the catalogue.
        ProjectSession session;
        ProjectEditor* editor = session.editor();
        QCOMPARE(editor->parent(), &session);
        QVERIFY(qobject_cast<ObjectCatalogModel*>(editor->catalogModel()));
        QCOMPARE(editor->catalogModel()->parent(), editor);
        QCOMPARE(session.property("editor").value<QObject*>(), editor);
        // No project has been opened in this session, and the reading calls must still answer,
        // with empty results.
        QVERIFY(editor->snapshot().isEmpty());
        QVERIFY(editor->nodeAppearances().isEmpty());
        // Against zero, QCOMPARE's relative tolerance shrinks to nothing, so the progress has to
        // be exactly 0. A quotient of 0 by 0 would be NaN and fail.
        QCOMPARE(editor->exchangeProgress(), 0.0);
    }

    // Every condition below the first one holds too, so each row shows that
    // its text wins over all later ones.
    void editabilityInPriorityOrder_data()
    {
        // The column "first" names the highest condition that shall hold, and the empty text
        // stands for none. "recorderState" picks the recorder flag that is set as soon as the
        // recorder's turn comes.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("recorderState");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "";
        QTest::newRow("exchange, without a project") << "exchange"
                                                     << "device" << exchangeText;
        QTest::newRow("no project, opening") << "no project"
                                             << "device" << noProjectText;
        QTest::newRow("opening") << "opening"
                                 << "device" << openingText;
        QTest::newRow("diagnostic run") << "runner"
                                        << "recording" << diagnosticText;
        QTest::newRow("recorder holds a device") << "recorder"
                                                 << "device" << recorderText;
        QTest::newRow("recorder connecting") << "recorder"
                                             << "connecting" << recorderText;
        QTest::newRow("recorder recording") << "recorder"
                                            << "recording" << recorderText;
        QTest::newRow("recorder live diagnostic") << "recorder"
                                                  << "live diagnostic" << recorderText;
    }

    void editabilityInPriorityOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, recorderState);
        QFETCH(QString, expected);
        Fixture f;
        // The spy is set up before any state changes, so that announcements made by the close or
        // the opening request are counted too.
        QSignalSpy announced(f.editor(), &ProjectEditor::editLockChanged);
        const QStringList levels{"exchange", "no project", "opening", "runner", "recorder"};
        // An empty name gives 5, one past the last index, so no condition holds. "opening" gives
        // 2: opening (2), runner (3) and recorder (4) hold, while exchange (0) and no project (1)
        // do not.
        const int level = first.isEmpty() ? int(levels.size()) : int(levels.indexOf(first));
        const auto holds = [&](const char* condition) {
            return level <= levels.indexOf(condition);
        };

        // The same choice as holds("no project"), written out by name. In the "opening" row the
        // fixture's project stays loaded while another is requested, which keeps the no-project
        // text out of that row.
        if (first == QLatin1String("exchange") || first == QLatin1String("no project")) {
            f.session->closeProject();
            QVERIFY(!f.session->loaded());
        }
        if (holds("opening")) {
            // The opening is requested and not awaited: the checks below need the state in which
            // it is still running.
            QVERIFY(f.session->requestOpenPath(f.dir.filePath(QStringLiteral("other.kvrd"))));
            QVERIFY(f.session->opening());
        }
        if (holds("runner"))
            f.session->diagnosticRunner()->setTestRunning(true);
        if (holds("recorder") && !recorderState.isEmpty()) {
            // One flag is set per row and the others keep the defaults of State, so the table
            // shows that any one of the four is enough to lock the editor.
            RecorderController::State state;
            state.deviceOpen = recorderState == QLatin1String("device");
            state.connecting = recorderState == QLatin1String("connecting");
            state.recording = recorderState == QLatin1String("recording");
            state.diagnosticRunning = recorderState == QLatin1String("live diagnostic");
            f.session->recorder()->setTestState(state);
        }
        // Set last, so that the close and the opening request above take place while no exchange
        // is marked as running.
        if (holds("exchange"))
            f.editor()->setTestExchangeBusy(true);

        QCOMPARE(f.editor()->editable(), expected);
        // The window reads the same text before any edit; every change of a
        // state it reads announces it (a close, an opening started, the
        // runner, the recorder, the exchange).
        QCOMPARE(f.editor()->property("editLock").toString(), expected);
        // Works in both directions: the row without a condition must stay silent, and the other
        // rows must have announced at least once.
        QCOMPARE(announced.isEmpty(), first.isEmpty());
        // The edit itself is valid, a new group with a name, so the lock is the one reason it can
        // be refused. In the first row it goes through.
        const QVariantMap reply = f.editor()->apply(QStringLiteral("group"), QString(),
                                                    {{QStringLiteral("name"), QStringLiteral("G")}});
        QCOMPARE(reply.value(QStringLiteral("success")).toBool(), expected.isEmpty());
        QCOMPARE(reply.value(QStringLiteral("error")).toString(), expected);
        // value() also gives an empty string for a missing key, so the comparison above cannot
        // tell the two apart. Callers may rely on the error key being there after a success as
        // well.
        QVERIFY(reply.contains(QStringLiteral("error")));
        // The exchange and the runner are put back to idle before the fixture is taken down at the
        // end of the function.
        f.editor()->setTestExchangeBusy(false);
        f.session->diagnosticRunner()->setTestRunning(false);
    }

    // The lock is announced with every change of a state it reads, so that
    // what the window last read is what holds now: an empty project (nothing
    // else runs after its load) opened asynchronously is announced editable
    // when its opening ends, then each lock is announced gone when it ends.
    void lockAnnouncedWhenEachStateEnds()
    {
        // Declared before the session and therefore destroyed after it: the folder is still there
        // while the session closes the project inside it.
        QTemporaryDir dir;
        ProjectSession session;
        ProjectEditor* editor = session.editor();
        const QVariantMap made =
            editor->createProject(QUrl::fromLocalFile(dir.path()), QStringLiteral("Пусто"), false);
        QVERIFY2(made.value(QStringLiteral("success")).toBool(),
                 qPrintable(made.value(QStringLiteral("error")).toString()));
        // Closed again so that the opening below starts from no project. The handler is connected
        // afterwards, which keeps the announcements of the creation and of this close out of the
        // list.
        session.closeProject();
        QVERIFY(!session.loaded());

        QStringList announced;
        // The context object of the connection is declared after the list and so destroyed before
        // it. Signals sent while the session goes down no longer reach a handler that would write
        // to a dead list.
        QObject scope;
        // The text is read inside the handler, as a QML binding would read it. A signal sent
        // before the state has really changed would record the old text and fail the comparisons
        // below.
        QObject::connect(editor, &ProjectEditor::editLockChanged, &scope,
                         [&] { announced << editor->property("editLock").toString(); });
        const auto lastAnnounced = [&] {
            // A placeholder is needed because the empty text means "editable": without it, a
            // signal that never came would look like an announced unlock.
            return announced.isEmpty() ? QStringLiteral("(nothing announced)") : announced.last();
        };

        // wait() reacts to signals that arrive while it runs, so the opening has to finish from
        // the event loop and not inside requestOpenPath. It gives up after 20 seconds.
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(made.value(QStringLiteral("path")).toString()));
        // Compared with editable() at this moment, not with a fixed text: what matters is that the
        // last announcement is not out of date once the request returns.
        QCOMPARE(lastAnnounced(), editor->editable());
        QVERIFY(finished.wait(20000));
        QVERIFY2(session.loaded(), qPrintable(session.errorMessage()));
        // Loaded while the opening still ran, then done.
        QVERIFY(announced.contains(openingText));
        QCOMPARE(editor->editable(), QString());
        // The unlock must be the last announcement, not just one of them. If the opening's end
        // were not announced, the opening text would still stand here and the window would stay
        // locked.
        QCOMPARE(lastAnnounced(), QString());

        session.diagnosticRunner()->setTestRunning(true);
        QCOMPARE(lastAnnounced(), diagnosticText);
        session.diagnosticRunner()->setTestRunning(false);
        // The last entry was the diagnostic text a moment ago, so an empty text here can only come
        // from a new announcement at the end of the run. The recorder and the exchange below are
        // checked in the same way.
        QCOMPARE(lastAnnounced(), QString());

        RecorderController::State connecting;
        connecting.connecting = true;
        session.recorder()->setTestState(connecting);
        QCOMPARE(lastAnnounced(), recorderText);
        // A default State has no flag set and stands for the idle recorder.
        session.recorder()->setTestState(RecorderController::State());
        QCOMPARE(lastAnnounced(), QString());

        editor->setTestExchangeBusy(true);
        QCOMPARE(lastAnnounced(), exchangeText);
        editor->setTestExchangeBusy(false);
        QCOMPARE(lastAnnounced(), QString());

        session.closeProject();
        QCOMPARE(lastAnnounced(), noProjectText);
    }

    // Every structure operation and exchange start refuses with the text,
    // leaves the project as it was and keeps the session clean.
    void refusedOperationsChangeNothing()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        // Reading is not covered by the lock: the same call at the end of the test works while the
        // exchange is still marked as running.
        const QVariantMap before = editor->snapshot();
        editor->setTestExchangeBusy(true);
        QSignalSpy dirty(f.session.get(), &ProjectSession::dirtyChanged);
        QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
        QSignalSpy scanned(editor, &ProjectEditor::deviceScanFinished);
        QSignalSpy imported(editor, &ProjectEditor::deviceImportFinished);

        const QString bearing = bare(bearingPoint);
        const QUrl file = QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("branch.json")));
        // The operations are wrapped in functions so that one loop can run them and name the one
        // that fails. A new editing method of the editor belongs in this list, or nothing here
        // shows that it respects the lock.
        const QList<std::pair<const char*, std::function<QVariantMap()>>> operations{
            {"apply project",
             [&] {
                 return editor->apply("project", {}, {{"title", "T"}});
             }},
            {"apply group",
             [&] {
                 return editor->apply("group", "0", {{"name", "G"}});
             }},
            {"apply object",
             [&] {
                 return editor->apply("object", {}, {{"name", "O"}}, "0");
             }},
            {"apply node",
             [&] {
                 return editor->apply("node", {}, {{"name", "N"}});
             }},
            {"apply point",
             [&] {
                 return editor->apply("point", bearing, {{"label", "L"}}, "0/0");
             }},
            {"apply device",
             [&] {
                 // isMobile lets a device do without a driver name, so the running exchange is the
                 // one ground left for a refusal.
                 return editor->apply("device", {}, {{"alias", "D"}, {"isMobile", true}});
             }},
            {"apply unknown kind",
             [&] {
                 // Without a lock this kind is refused with a text of its own. Getting the
                 // exchange text shows that the lock is tested before the arguments are looked at.
                 return editor->apply("Group", {}, {{"name", "G"}});
             }},
            {"remove",
             [&] {
                 return editor->remove("node", "0");
             }},
            {"clone",
             [&] {
                 return editor->clone("point", bearing);
             }},
            {"pasteNode",
             [&] {
                 return editor->pasteNode("0/0", "2");
             }},
            {"attachPoint",
             [&] {
                 return editor->attachPoint("1", bearing);
             }},
            {"attachPoints",
             [&] {
                 return editor->attachPoints("1", {bearing});
             }},
            {"assignDevice",
             [&] {
                 return editor->assignDevice({bearing}, bare(thirdDevice));
             }},
            {"moveNode",
             [&] {
                 return editor->moveNode("0/1", "2");
             }},
            {"exportBranch",
             [&] {
                 return editor->exportBranch("0", file);
             }},
            {"importBranch",
             [&] {
                 return editor->importBranch("2", file);
             }},
            {"attachSchemeFile",
             [&] {
                 return editor->attachSchemeFile("0", file);
             }},
            {"detachSchemeFile",
             [&] {
                 return editor->detachSchemeFile("0");
             }},
            {"importDeviceRecords",
             [&] {
                 return editor->importDeviceRecords(QUrl::fromLocalFile(f.dir.path()), false);
             }},
        };
        for (const auto& [name, operation] : operations) {
            const QVariantMap reply = operation();
            QVERIFY2(!reply.value(QStringLiteral("success")).toBool(), name);
            QVERIFY2(reply.value(QStringLiteral("error")).toString() == exchangeText, name);
        }
        // The asynchronous starts return a plain bool, so the reason travels in the finished
        // signal. It must come exactly once and during the call, as no event loop runs before the
        // sizes are checked.
        QVERIFY(!editor->startDeviceScan(QUrl::fromLocalFile(f.dir.path())));
        QVERIFY(!editor->startDeviceImport(QUrl::fromLocalFile(f.dir.path()), true));
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(scanned.first().first().toMap().value(QStringLiteral("error")).toString(), exchangeText);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported.first().first().toMap().value(QStringLiteral("error")).toString(), exchangeText);

        // One comparison after the whole run covers the operations together: a trace left by any
        // of them would show up in the snapshot.
        QCOMPARE(editor->snapshot(), before);
        // Counting the signals as well as reading the flag also catches a session that became
        // dirty for a moment and was cleaned again.
        QCOMPARE(dirty.size(), 0);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!f.session->dirty());
    }

    // Bridge detached then re-attached, tree re-synchronised, recorder
    // refreshed, dirty once and projectChanged per edit, in that order.
    void changeProtocolAroundEveryEdit()
    {
        Fixture f;
        ProjectSession* session = f.session.get();
        KvrdBridge* bridge = session->qmlBridge();
        // The handlers below append to one list, so the order of its entries is the order in which
        // the signals were sent.
        QStringList events;
        // The recorder also signals while the session is torn down: the
        // connections end with this scope, before `events` goes.
        QObject scope;
        QObject::connect(bridge, &KvrdBridge::projectChanged, &scope, [&] {
            // The bridge sends the same signal when it lets go of the project and when it gets it
            // back. Whether storage() is null tells the two apart.
            events << (bridge->storage() ? QStringLiteral("bridge:project") : QStringLiteral("bridge:null"));
        });
        QObject::connect(session->recorder(), &RecorderController::routeChanged, &scope,
                         [&] { events << QStringLiteral("recorder:refresh"); });
        QObject::connect(session, &ProjectSession::dirtyChanged, &scope,
                         [&] { events << QStringLiteral("dirty"); });
        QObject::connect(session, &ProjectSession::projectChanged, &scope,
                         [&] { events << QStringLiteral("changed"); });
        // Taken as a base, because setting up the fixture may already have refreshed the recorder.
        // The check below uses the difference.
        const int refreshes = session->recorder()->refreshCount();

        // A point removed behind the tree's back loses its nodes at the end of the next edit.
        auto* points = f.project()->pointsModel;
        // With this connection in place the tree would drop the node as soon as the point goes.
        // Cutting it leaves a stale node behind, which only the editor's own synchronisation can
        // then remove.
        QObject::disconnect(points, &kvrd::data::pointModels::points_model::modelChanged,
                            f.project()->mainModel, &kvrd::data::mainModel::main_model::refreshModel);
        // The pointer has to be fetched before the row is deleted, since the lookup by UUID finds
        // nothing afterwards. The object is then freed here by the test.
        kvrd::data::pointModels::points_item* gone = points->getPointByUuid(alphaPoint);
        points->deletePoint(points->getPointRowByUuid(alphaPoint));
        delete gone;
        // Confirms the starting point: the node is still in the tree although its point is gone.
        // Otherwise its absence at the end would prove nothing.
        QVERIFY(nodeRecord(f.editor()->snapshot(), QStringLiteral("0/0/1")).value(QStringLiteral("uuid")) ==
                bare(alphaPoint));

        QVERIFY(f.editor()->apply("group", "0", {{"name", "Завод 2"}}).value("success").toBool());
        QVERIFY(f.editor()->apply("object", "1", {{"name", "Вентилятор 2"}}).value("success").toBool());
        // The first edit gives five events and the second four, because the session is already
        // dirty and the flag does not change again. projectChanged comes last, so its listeners
        // find the bridge attached and the recorder refreshed.
        QCOMPARE(events, QStringList({"bridge:null", "bridge:project", "recorder:refresh", "dirty", "changed",
                                      "bridge:null", "bridge:project", "recorder:refresh", "changed"}));
        QCOMPARE(session->recorder()->refreshCount(), refreshes + 2);
        QVERIFY(session->dirty());
        QVERIFY(bridge->storage());
        QVERIFY(nodeRecord(f.editor()->snapshot(), QStringLiteral("0/0/1")).isEmpty());
        // Key 0/0 is the first child of the first top-level item. Of its two point nodes one is
        // left, so the model itself has lost the row and not just the snapshot.
        QCOMPARE(f.project()->mainModel->invisibleRootItem()->child(0)->child(0)->rowCount(), 1);
    }

    void cancelMarksARunningExchange()
    {
        Fixture f;
        ProjectEditor* editor = f.editor();
        QSignalSpy progress(editor, &ProjectEditor::exchangeProgressChanged);
        // With no exchange running, a cancel must do nothing at all: neither a signal nor a
        // counted request.
        editor->cancelDeviceExchange();
        QCOMPARE(progress.size(), 0);
        QCOMPARE(editor->cancelCount(), 0);
        editor->setTestExchangeBusy(true);
        editor->cancelDeviceExchange();
        QCOMPARE(editor->cancelCount(), 1);
        QCOMPARE(editor->exchangeStatus(), QStringLiteral("Отмена получения данных…"));
        // Cancelling is a request, not the end. The exchange stays busy, and the edit lock with
        // it, until the exchange itself finishes.
        QVERIFY(editor->exchangeBusy());
        // One signal comes from marking the exchange as busy and one from the cancel, which
        // changes the status text.
        QCOMPARE(progress.size(), 2);
        editor->setTestExchangeBusy(false);
    }

    // Every change of the task pool's job list is relayed.
    void taskListChangesAreRelayed()
    {
        ProjectSession session;
        QSignalSpy progress(session.editor(), &ProjectEditor::exchangeProgressChanged);
        // The signal is sent by hand, so no task has to run. Exactly one relay is expected, and a
        // connection made twice would give two.
        emit session.backgroundTasks()->tasksChanged();
        QCOMPARE(progress.size(), 1);
    }

    void defaultFieldSets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("group") << "group"
                               << QVariantMap{{"name", "Новая группа"},
                                              {"nodeType", 0},
                                              {"groupType", 0},
                                              {"isRouteStarter", false}};
        QTest::newRow("object") << "object"
                                << QVariantMap{{"name", "Новый объект"},
                                               {"nodeType", 1},
                                               {"objectType", 0},
                                               {"isRouteStarter", false},
                                               {"tachoRatio", 1.0}};
        QTest::newRow("point") << "point"
                               << QVariantMap{{"label", "Новая точка"},  {"comment", QString()},
                                              {"defaultRecordTime", 10}, {"isRRDEnabled", false},
                                              {"RRDSize", 100},          {"isDeviceSelected", false}};
        // The device id is the text "0" and not a number, and the channel list is an empty list
        // and not a missing value. The type check in the test holds both in place.
        QTest::newRow("device") << "device" << QVariantMap{{"alias", "Новое устройство"},
                                                           {"deviceName", QString()},
                                                           {"deviceId", "0"},
                                                           {"rate", 128000},
                                                           {"isMobile", false},
                                                           {"signalsModel", QVariantList()}};
        // The colour is a signed 32-bit number: -16747265 plus 4294967296 is 4278220031, or
        // 0xff0074ff, an opaque colour in ARGB order.
        QTest::newRow("channel") << "channel" << QVariantMap{{"name", "Канал"},    {"portNumber", 0},
                                                             {"units", QString()}, {"sensitivity", 1.0},
                                                             {"gain", 1.0},        {"offset", 0.0},
                                                             {"reference", 1.0},   {"inverse", false},
                                                             {"iepe", false},      {"coupling", true},
                                                             {"color", -16747265}};
        QTest::newRow("miscased kind") << "Group" << QVariantMap();
        // "project" is a kind that apply accepts, yet it has no set of defaults, so it is answered
        // like an unknown word.
        QTest::newRow("unknown kind") << "project" << QVariantMap();
        QTest::newRow("empty kind") << "" << QVariantMap();
    }

    // Also without a project; the types matter, since QML reads them as they are.
    void defaultFieldSets()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, expected);
        ProjectSession session;
        const QVariantMap actual = session.editor()->defaults(kind);
        QCOMPARE(actual, expected);
        // Variants holding numbers of different types compare equal by value, so an int 1 would
        // pass for tachoRatio's 1.0 above. Only this loop notices the difference.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(actual.value(it.key()).metaType() == it.value().metaType(), qPrintable(it.key()));
        if (kind == QLatin1String("channel"))
            QCOMPARE(quint32(actual.value("color").toInt()), 0xff0074ffu);
    }
};

// The macro supplies main() with an application object, which the waiting for signals needs. The
// moc output is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestProjectEditor)
#include "tst_project_editor.moc"
