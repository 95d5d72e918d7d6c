// ProjectEditor::createProject through a real session: the refusals in their
// order, the file name made from the title, the folder checks, the files and
// folders on disk, the W460 example, the hand-over to the session (its
// signals and the controllers' order), a failed save and a project database
// that cannot be made, and the new project reopened. The save's commits of
// the project file can be failed through this program's own commit calls
// (commit_interposer.h), which forward to the C library's otherwise.
#include "commit_interposer.h"
#include "project_editor_structure_support.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_recent_store.h"

#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>

using namespace structure_test;

namespace {

// Set: every commit of a project file ("*.kvrd") fails with EIO.
std::atomic<bool> g_failProjectCommits{false};

// Looks only at the end of the target path, and only while the flag is set. "P/P.kvrd" fails,
// whereas "P/P_model.json" and the database file do not match and go through, so a save can be
// broken at the project file alone.
bool failsCommit(const char* target)
{
    return g_failProjectCommits && QString::fromLocal8Bit(target).endsWith(QLatin1String(".kvrd"));
}

} // namespace

// The hook asked before a commit: 0 lets it go on, another value is the errno it fails with. It
// has to be defined outside the unnamed namespace, since it belongs to the named namespace
// declared in the header.
int commit_interposer::before(const char* target)
{
    return failsCommit(target) ? EIO : 0;
}

namespace {

// The order of the session's list is kept, so index 0 is the first recent project.
QStringList recentPaths(const ProjectSession& session)
{
    QStringList paths;
    for (const QVariant& entry : session.recentProjects())
        paths << entry.toMap().value(QStringLiteral("path")).toString();
    return paths;
}

// Lists one level of a folder, hidden and system entries included, sorted by name. Two results can
// therefore be compared directly to show that nothing was added or removed; changes deeper down or
// inside files do not show.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Nearly all tests start from a fresh session without a project, because an open one is itself a
// reason to refuse. Those that write use a temporary parent folder. The flag g_failProjectCommits
// is shared by the whole program and must be false again when a test ends.
class TestProjectEditorFilesCreate : public QObject
{
    Q_OBJECT

private slots:
    // The title stays as typed (trimmed); the folder and the file carry the
    // file name made from it.
    void fileNameFromTitle_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("colon and question mark") << "Цех: насос?"
                                                 << "Цех: насос?"
                                                 << "Цех_ насос_";
        // Ten characters, the tab among them, each become one underscore, so eleven letters stay
        // apart. The title keeps them all, because only the file name is restricted.
        QTest::newRow("every replaced character") << "a<b>c:d/e\\f|g?h*i\"j\tk"
                                                  << "a<b>c:d/e\\f|g?h*i\"j\tk"
                                                  << "a_b_c_d_e_f_g_h_i_j_k";
        // Trimming removes the outer blanks and gives the title "Линия 2. . .". For the file name
        // the mixed run of dots and blanks at the end goes too, leaving "Линия 2".
        QTest::newRow("trailing dots and blanks") << "  Линия 2. . .  "
                                                  << "Линия 2. . ."
                                                  << "Линия 2";
        // Underscores put in for replaced characters are not stripped at the edges, unlike dots
        // and blanks at the end.
        QTest::newRow("replaced edge left as is") << "?x?"
                                                  << "?x?"
                                                  << "_x_";
        // A reserved name counts only when it is the complete part before the first dot. "CONTROL"
        // merely begins with one, and in the next row that part is "My".
        QTest::newRow("only starts with a reserved name") << "CONTROL"
                                                          << "CONTROL"
                                                          << "CONTROL";
        QTest::newRow("reserved name later") << "My.CON"
                                             << "My.CON"
                                             << "My.CON";
        // The numbered names are reserved for single digits from 1, so "com0" and, in the next
        // row, "COM10" are accepted.
        QTest::newRow("COM0 is free") << "com0"
                                      << "com0"
                                      << "com0";
        QTest::newRow("COM10 is free") << "COM10.x"
                                       << "COM10.x"
                                       << "COM10.x";
    }

    void fileNameFromTitle()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        QTemporaryDir parent;
        ProjectSession session;
        const QVariantMap reply =
            session.editor()->createProject(QUrl::fromLocalFile(parent.path()), name, false);
        QCOMPARE(errorOf(reply), QString());
        // The made name is used twice, for the folder and for the file in it: the title "Цех:
        // насос?" leads to "Цех_ насос_/Цех_ насос_.kvrd" under the parent.
        const QString expected = parent.path() + u'/' + fileName + u'/' + fileName + QStringLiteral(".kvrd");
        QCOMPARE(reply.value("path").toString(), expected);
        QVERIFY(QFileInfo(expected).isFile());
        // The project keeps both forms, projectTitle as typed and trimmed, and projectName as used
        // on disk.
        QCOMPARE(session.project()->projectTitle, title);
        QCOMPARE(session.project()->projectName, fileName);
    }

    // The refusals that leave nothing on disk and the session unchanged.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // relative to the parent; "!" a file, "-" an empty URL
        QTest::addColumn<QString>("error");
        const QString title = QStringLiteral("Введите название проекта.");
        const QString unusable = QStringLiteral("Название проекта не подходит для имени файла.");
        const QString reserved = QStringLiteral("Это название зарезервировано операционной системой.");
        const QString folder = QStringLiteral("Выберите существующую папку для проектов.");
        QTest::newRow("empty") << ""
                               << "" << title;
        QTest::newRow("blanks") << " \t "
                                << "" << title;
        // The title is not empty, so the first check lets it pass, but nothing is left once the
        // dots at the end are removed. That gives a different answer from a blank title.
        QTest::newRow("only dots") << "..."
                                   << "" << unusable;
        QTest::newRow("dots and blanks") << ". . ."
                                         << "" << unusable;
        QTest::newRow("con") << "con"
                             << "" << reserved;
        QTest::newRow("Lpt3") << "Lpt3"
                              << "" << reserved;
        // A suffix does not free a reserved name, since the part before the first dot decides;
        // "prn.a.b" below is refused for the same reason. Upper and lower case make no difference.
        QTest::newRow("NUL.txt") << "NUL.txt"
                                 << "" << reserved;
        QTest::newRow("aux with trailing dot") << "aux."
                                               << "" << reserved;
        QTest::newRow("COM9") << "COM9"
                              << "" << reserved;
        QTest::newRow("prn.a.b") << "prn.a.b"
                                 << "" << reserved;
        // Both the name and the folder are wrong here. The expected text fixes the order: the name
        // is judged before the folder is looked at.
        QTest::newRow("reserved checked before the folder") << "con"
                                                            << "missing" << reserved;
        QTest::newRow("missing folder") << "Проект"
                                        << "missing" << folder;
        QTest::newRow("folder is a file") << "Проект"
                                          << "!" << folder;
        QTest::newRow("empty folder URL") << "Проект"
                                          << "-" << folder;
    }

    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        QTemporaryDir parent;
        // An empty folder cell gives the path of the temporary folder itself, so those rows have a
        // usable parent and fail on the name alone.
        QString path = parent.filePath(folder);
        if (folder == QLatin1String("!")) {
            path = parent.filePath("file");
            QVERIFY(session_test::writeFile(path, "x"));
        }
        const QUrl url = folder == QLatin1String("-") ? QUrl() : QUrl::fromLocalFile(path);
        // Taken after the "!" row has written its file, so that file is in both listings and only
        // entries made by createProject could cause a difference.
        const QStringList before = entriesOf(parent.path());
        ProjectSession session;
        QSignalSpy changed(&session, &ProjectSession::projectChanged);
        // The example is asked for as well, which must not matter when the creation is refused.
        QCOMPARE(errorOf(session.editor()->createProject(url, name, true)), error);
        QCOMPARE(entriesOf(parent.path()), before);
        QVERIFY(!session.loaded());
        QVERIFY(changed.isEmpty());
    }

    // The session's state refuses before the name is read, one cause at a
    // time in this order: a diagnostic run, then an opening, then an open
    // project.
    void sessionRefusals()
    {
        // All calls pass an empty name. That would be refused with the request for a title, so a
        // different answer proves that the session's state was checked first.
        QTemporaryDir parent;
        const QUrl url = QUrl::fromLocalFile(parent.path());
        ProjectSession session;
        session.diagnosticRunner()->setTestRunning(true);
        QCOMPARE(errorOf(session.editor()->createProject(url, "", false)),
                 QStringLiteral("Сначала завершите диагностику."));
        session.diagnosticRunner()->setTestRunning(false);

        session_test::makeProject(parent.path(), "old");
        // The spy is connected before the opening is requested, so a signal sent early is not
        // lost.
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(parent.filePath("old.kvrd")));
        // The opening is still going on when the request returns. createProject has to be called
        // now, before the event loop runs and can finish it.
        QVERIFY(session.opening());
        QCOMPARE(errorOf(session.editor()->createProject(url, "", false)),
                 QStringLiteral("Дождитесь завершения открытия проекта."));
        // The size is tested first because wait() only sees signals that arrive after it is
        // called; for one already recorded it would run into the ten-second limit.
        QVERIFY(finished.size() == 1 || finished.wait(10000));
        QVERIFY(session.loaded());
        QCOMPARE(errorOf(session.editor()->createProject(url, "", false)),
                 QStringLiteral("Закройте текущий проект перед созданием нового."));
        // A busy device exchange does not block the creation checks.
        session.closeProject();
        // With the project closed, the busy flag is the only obstacle left. The answer about the
        // missing title shows that the checks went past it, although the same flag stops
        // exportBranch and importBranch.
        session.editor()->setTestExchangeBusy(true);
        QCOMPARE(errorOf(session.editor()->createProject(url, "", false)),
                 QStringLiteral("Введите название проекта."));
        session.editor()->setTestExchangeBusy(false);
    }

    // An existing project folder: refused while it holds a visible entry or
    // the project file; used when it holds only hidden entries.
    void existingFolder_data()
    {
        QTest::addColumn<QStringList>("files"); // inside the project folder; a trailing "/" a folder
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QStringList() << QString();
        // A hidden file and a hidden folder together still count as an empty project folder.
        QTest::newRow("hidden only") << QStringList{".keep", ".cache/"} << QString();
        QTest::newRow("a file") << QStringList{"notes.txt"}
                                << "Каталог проекта уже существует и содержит файлы.";
        QTest::newRow("a folder") << QStringList{"old/"}
                                  << "Каталог проекта уже существует и содержит файлы.";
        // The project file is a visible entry too, so the general refusal would also fit. The
        // expected text shows that the more exact one is given first.
        QTest::newRow("project file") << QStringList{"Стенд.kvrd"} << "Проект с таким именем уже существует.";
    }

    void existingFolder()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        QTemporaryDir parent;
        const QString folder = parent.filePath("Стенд");
        QVERIFY(QDir().mkpath(folder));
        for (const QString& file : std::as_const(files)) {
            if (file.endsWith(u'/'))
                QVERIFY(QDir().mkpath(folder + u'/' + file));
            else
                QVERIFY(session_test::writeFile(folder + u'/' + file, "x"));
        }
        // Listed after the row's entries are made. A refusal must leave exactly these, while a
        // successful creation adds its own and is checked by the project file instead.
        const QStringList before = entriesOf(folder);
        ProjectSession session;
        QCOMPARE(errorOf(session.editor()->createProject(QUrl::fromLocalFile(parent.path()), "Стенд", false)),
                 error);
        if (!error.isEmpty())
            QCOMPARE(entriesOf(folder), before);
        else
            QVERIFY(QFileInfo(folder + QStringLiteral("/Стенд.kvrd")).isFile());
    }

    // The files and folders of a new project; "path" as composed, the
    // session's filePath cleaned; the options of a new project; saved, not
    // dirty, first in the recent list and remembered as the last project.
    void filesOnDisk()
    {
        QTemporaryDir parent;
        QVERIFY(QDir().mkpath(parent.filePath("a/b")));
        // The "." part and the slash at the end make the composed path differ from the cleaned
        // one, so the test can tell which of the two forms is returned where.
        const QString folder = parent.filePath("a/./b/");
        ProjectSession session;
        const QVariantMap reply =
            session.editor()->createProject(QUrl::fromLocalFile(folder), "Новый", false);
        QCOMPARE(errorOf(reply), QString());
        const QString dir = parent.filePath("a/b/Новый");
        QCOMPARE(QDir::cleanPath(reply.value("path").toString()), dir + QStringLiteral("/Новый.kvrd"));
        QCOMPARE(session.filePath(), dir + QStringLiteral("/Новый.kvrd"));
        // Proves that the reply is not cleaned; the comparison above cleans it first and would
        // accept either form.
        QVERIFY(reply.value("path").toString().contains(QLatin1String("/./")));

        const QStringList entries = entriesOf(dir);
        // Checks that these names are present, not that they are the only ones, so further files
        // in the folder do not fail the test.
        for (const char* name : {"Новый.kvrd", "Новый_model.json", "Новый_points_model.json",
                                 "Новый_devices_model.json", "Новый_local_storage.sqlite"})
            QVERIFY2(entries.contains(QString::fromUtf8(name)), name);
        for (const char* name : {"logs", "records", "scripts", "exportedRoutes", "modules", "daemonConfigs",
                                 "media", "daemonKVS"})
            QVERIFY2(QFileInfo(dir + u'/' + QString::fromUtf8(name)).isDir(), name);

        // The options are read straight from the file instead of through a session, which shows
        // what was really written.
        const QJsonObject options =
            QJsonDocument::fromJson(session_test::readFile(dir + QStringLiteral("/Новый.kvrd"))).object();
        QCOMPARE(options.value("projectTitle").toString(), QStringLiteral("Новый"));
        // The default handed to toBool is the opposite of the expected value, here and on the next
        // line, so a missing key fails instead of passing by chance.
        QCOMPARE(options.value("expendTreeOnStart").toBool(false), true);
        QCOMPARE(options.value("vacuumOnStart").toBool(true), false);
        // A missing or malformed UUID text gives a null QUuid, so one check covers both cases.
        QVERIFY(!QUuid::fromString(options.value("projectUUID").toString()).isNull());
        QVERIFY(!session.project()->useSync);
        QVERIFY(session.project()->syncURL.isEmpty());

        QVERIFY(session.loaded());
        QVERIFY(!session.dirty());
        QCOMPARE(recentPaths(session).value(0), session.filePath());
        QCOMPARE(vovezero::ProjectRecentStore::lastProjectPath(), session.filePath());

        // Empty without the example.
        const QVariantMap snapshot = session.editor()->snapshot();
        QVERIFY(snapshot.value("nodes").toList().isEmpty());
        QVERIFY(snapshot.value("points").toList().isEmpty());
        QVERIFY(snapshot.value("devices").toList().isEmpty());

        // The new project reopens through the session's open road.
        ProjectSession reopened;
        // A second session reads everything from disk. An equal title and project UUID show that
        // the identity was saved and not made anew on opening.
        QVERIFY2(reopened.openPath(session.filePath()), qPrintable(reopened.errorMessage()));
        QCOMPARE(reopened.project()->projectTitle, QStringLiteral("Новый"));
        QCOMPARE(reopened.project()->projectUUID, session.project()->projectUUID);
    }

    // The W460 example: device, channels, point, tree order; it survives the
    // save and a reopen.
    void w460Example()
    {
        QTemporaryDir parent;
        ProjectSession session;
        QCOMPARE(errorOf(session.editor()->createProject(QUrl::fromLocalFile(parent.path()), "W460", true)),
                 QString());
        const kvrd::data::project* project = session.project();
        // The size is checked before first() is called, which must not be used on an empty list; a
        // failed QCOMPARE leaves the function before that.
        QCOMPARE(project->devicesModel->items().size(), 1);
        const auto* device = project->devicesModel->items().first();
        QCOMPARE(device->alias, QStringLiteral("W460 : Мобильный маршрутный рекордер"));
        QCOMPARE(device->deviceName, QStringLiteral("w410"));
        QCOMPARE(device->deviceId, QStringLiteral("0"));
        QCOMPARE(device->rate, 128000);
        QVERIFY(!device->isMobile);
        const auto& channels = device->signalsModel->items();
        QCOMPARE(channels.size(), 4);
        const QStringList names{"Сигнал тахометра", "Канал 1", "Канал 2", "Канал 3"};
        const QList<QColor> colours{QColor("#0074ff"), QColor("green"), QColor("red"), QColor("blueviolet")};
        // The position in the list is also the port number, so the tachometer signal is on port 0
        // and channels 1 to 3 are on the ports with their own numbers.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(channels.at(i)->portNumber, i);
            QCOMPARE(channels.at(i)->name, names.at(i));
            QVERIFY(channels.at(i)->iepe);
            QCOMPARE(channels.at(i)->color, colours.at(i));
            QCOMPARE(channels.at(i)->sensitivity, 1.0);
            QVERIFY(channels.at(i)->coupling);
        }

        QCOMPARE(project->pointsModel->rowCount(), 1);
        const auto* point = project->pointsModel->getPointByRow(0);
        QCOMPARE(point->label, QStringLiteral("Точка 1"));
        QCOMPARE(point->comment, QStringLiteral("Пробная точка для W460"));
        QVERIFY(point->getIsDeviceSelected());
        // Compares pointers: the point must refer to the very device held by the devices model,
        // not to an equal one.
        QCOMPARE(point->deviceItem, device);
        QCOMPARE(point->defaultRecordTime, 4);
        // All four ports are recorded, the tachometer's included. The comparison is of ordered
        // lists, so the sequence counts too.
        QCOMPARE(*point->channelsToWrite, QList<int>({0, 1, 2, 3}));
        QVERIFY(point->tachoOptions->isTachoEnabled);
        QCOMPARE(int(point->tachoOptions->tachoState), 0);
        // Channel 0 is the port of the first signal above, and the channel name on the next line
        // repeats that signal's name. A change to one has to be made in the other.
        QCOMPARE(point->tachoOptions->tachoChannel, 0);
        QCOMPARE(point->tachoOptions->tachoChannelName, QStringLiteral("Сигнал тахометра"));

        const QVariantMap snapshot = session.editor()->snapshot();
        // One node on each level, group, object and point, each the first child of the one before.
        QCOMPARE(nodeKeys(snapshot), QStringList({"0", "0/0", "0/0/0"}));
        QCOMPARE(nodeRecord(snapshot, "0").value("name").toString(), QStringLiteral("Пример станка"));
        QCOMPARE(nodeRecord(snapshot, "0/0").value("name").toString(),
                 QStringLiteral("Пример подшипника качения"));
        QCOMPARE(nodeRecord(snapshot, "0/0/0").value("name").toString(), QStringLiteral("Точка 1"));
        // The device alias in the snapshot's point entry has to agree with the device itself,
        // which shows the link from the view the editor hands out.
        QCOMPARE(entryOf(snapshot, "points", point->uuid).value("deviceAlias").toString(), device->alias);
        const auto* group = vovezero::editor::nodeAt(project->mainModel->invisibleRootItem(), "0");
        QCOMPARE(group->groupType, 2);
        QVERIFY(group->isRouteStarter);
        const auto* object = vovezero::editor::nodeAt(project->mainModel->invisibleRootItem(), "0/0");
        QCOMPARE(int(object->objectType), 2);
        const auto* pointNode = vovezero::editor::nodeAt(project->mainModel->invisibleRootItem(), "0/0/0");
        // The tree node and the point are joined by this UUID alone. If they differed, the node
        // would refer to a point that is not in the points model.
        QCOMPARE(pointNode->uuid, point->uuid);
        QCOMPARE(pointNode->qmlScriptName, QStringLiteral("default_point.qml"));
        QVERIFY(!pointNode->scriptName.isEmpty());

        ProjectSession reopened;
        QVERIFY(reopened.openPath(session.filePath()));
        const QVariantMap again = reopened.editor()->snapshot();
        // Whole lists are compared, with the order of their entries and all fields, so a value
        // that the save or the opening drops shows up here even if it is not checked by name
        // above. The list's name is the failure message.
        for (const char* list : {"nodes", "points", "devices"})
            QVERIFY2(again.value(QLatin1String(list)) == snapshot.value(QLatin1String(list)), list);
    }

    // The hand-over: the announcement, the controllers detached (recorder,
    // runner, bridge) and attached (bridge, runner, recorder), then dirty and
    // the change, each once, before the save clears the flag.
    void handOverOrder()
    {
        QTemporaryDir parent;
        ProjectSession session;
        QStringList events;
        // Makes a hook for one controller. It notes the controller's name and whether it was given
        // a project or null, so detaching and attaching appear as separate events such as
        // "recorder:null" and "recorder:set". The list is captured by reference and shared by all
        // observers, which gives one common order.
        const auto hook = [&events](const char* who) {
            return [&events, who](kvrd::data::project* project) {
                events << QLatin1String(who) + (project ? QStringLiteral(":set") : QStringLiteral(":null"));
            };
        };
        session.recorder()->setProjectHook = hook("recorder");
        session.diagnosticRunner()->setProjectHook = hook("runner");
        KvrdBridge* bridge = session.qmlBridge();
        // The bridge is observed through its signal instead of a hook. Its storage is read at the
        // moment of the signal and tells whether a project is attached by then.
        QObject::connect(bridge, &KvrdBridge::projectChanged, &session, [&events, bridge] {
            events << (bridge->storage() ? QStringLiteral("bridge:set") : QStringLiteral("bridge:null"));
        });
        QObject::connect(&session, &ProjectSession::projectAboutToChange, &session,
                         [&events] { events << QStringLiteral("aboutToChange"); });
        // The flag is read while the signal is being handled, so setting and clearing it give two
        // different events from one signal.
        QObject::connect(&session, &ProjectSession::dirtyChanged, &session, [&events, &session] {
            events << (session.dirty() ? QStringLiteral("dirty") : QStringLiteral("clean"));
        });
        QObject::connect(&session, &ProjectSession::projectChanged, &session,
                         [&events] { events << QStringLiteral("projectChanged"); });

        QCOMPARE(errorOf(session.editor()->createProject(QUrl::fromLocalFile(parent.path()), "P", true)),
                 QString());
        // The hooks write to the local list, which is destroyed before the session because it was
        // declared later. They are removed so that a call during the session's destruction cannot
        // reach it.
        session.recorder()->setProjectHook = {};
        session.diagnosticRunner()->setProjectHook = {};
        // A bridge without a project announces nothing when it gets none again.
        events.removeAll(QStringLiteral("bridge:null"));
        // Attaching runs in the reverse order of detaching, and the bridge has its project before
        // the runner and the recorder get theirs. "clean" comes last, since the save starts only
        // after the change has been announced.
        QCOMPARE(events, (QStringList{"aboutToChange", "recorder:null", "runner:null", "bridge:set",
                                      "runner:set", "recorder:set", "dirty", "projectChanged", "clean"}));
    }

    // A failed save: the session's error is the answer; the project stays
    // open and dirty and out of the recent list; the files stay.
    void failedSave()
    {
        QTemporaryDir parent;
        ProjectSession session;
        // Set only around the one call, with no check in between, because a failing check would
        // return early and leave the commits failing for the tests after it.
        g_failProjectCommits = true;
        const QVariantMap reply =
            session.editor()->createProject(QUrl::fromLocalFile(parent.path()), "P", false);
        g_failProjectCommits = false;
        QVERIFY(!errorOf(reply).isEmpty());
        QCOMPARE(errorOf(reply), session.errorMessage());
        // Callers can tell success by "path", so a failed creation must not carry it, even though
        // the project is open and its folder exists.
        QVERIFY(!reply.contains("path"));
        QVERIFY(session.loaded());
        QVERIFY(session.dirty());
        QVERIFY(!recentPaths(session).contains(session.filePath()));
        // The last project is remembered only after a successful save; otherwise it would name a
        // project file that is not there.
        QVERIFY(vovezero::ProjectRecentStore::lastProjectPath() != session.filePath());
        QVERIFY(QFileInfo(parent.filePath("P/P_local_storage.sqlite")).exists());
        // Only the commit of the project file failed. The database beside it was made earlier and
        // remains.
        QVERIFY(!QFileInfo::exists(parent.filePath("P/P.kvrd")));
        // A later save succeeds.
        QVERIFY(session.saveProject());
        // The flag is off again and the session still knows its path and data, so the ordinary
        // save completes what the creation could not.
        QVERIFY(QFileInfo(parent.filePath("P/P.kvrd")).isFile());
    }

    // A project database that cannot be made (its path a folder) refuses the
    // creation before the hand-over; the project folder stays. The hidden
    // name keeps the folder counted as empty.
    void databaseCannotBeMade()
    {
        QTemporaryDir parent;
        // mkpath makes a folder exactly where the database file belongs. For the name ".db" that
        // is ".db/.db_local_storage.sqlite", and opening it as a database fails.
        QVERIFY(QDir().mkpath(parent.filePath(".db/.db_local_storage.sqlite")));
        ProjectSession session;
        QSignalSpy about(&session, &ProjectSession::projectAboutToChange);
        QCOMPARE(errorOf(session.editor()->createProject(QUrl::fromLocalFile(parent.path()), ".db", false)),
                 QStringLiteral("Не удалось создать базу данных проекта."));
        QVERIFY(!session.loaded());
        // No announcement was sent, so listeners were not told to let go of a project for a
        // creation that did not happen.
        QVERIFY(about.isEmpty());
        // The project file is written by the save after the hand-over, which is not reached here.
        QVERIFY(!QFileInfo::exists(parent.filePath(".db/.db.kvrd")));
        QVERIFY(QFileInfo(parent.filePath(".db")).isDir());
        QVERIFY(!recentPaths(session).contains(QDir::cleanPath(parent.filePath(".db/.db.kvrd"))));
    }
};

// Supplies main() with a Qt application object, whose event loop the wait for the opening in
// sessionRefusals needs.
QTEST_MAIN(TestProjectEditorFilesCreate)
#include "tst_project_editor_files_create.moc"
