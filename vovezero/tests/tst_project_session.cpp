// The project session: its controller graph, the asynchronous and the
// synchronous open with their edge cases, the busy checks, closing, saving,
// the teardown and the detached second instance.
#include "session_test_support.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/classifier_capture.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace session_test;

namespace {

// Compared word for word with errorMessage(), so a change to the session's wording has to be
// repeated here. busyChecks_data() also puts it into the rows where an open meets unsaved changes.
const QString dirtyText =
    QStringLiteral("Сначала сохраните изменения проекта или закройте его без сохранения.");
// busyChecks_data() holds the same sentence as its own UTF-8 literal, so a new wording has to go
// into both places.
const QString exchangeText = QStringLiteral("Сначала завершите или отмените получение данных.");
const QString recordingText = QStringLiteral("Сначала остановите запись.");

// Gives a null project a printable name, so that a hand-over of null logs as "recorder:null" and
// one of project b as "recorder:b".
QString nameOf(kvrd::data::project* project)
{
    return project ? project->projectName : QStringLiteral("null");
}

// Every hand-over to the three controllers and every announcement, in order.
// A null hand-over also says whether the project that goes is still alive.
struct AttachLog
{
    // Filled by the two hooks and by the signal handlers; the tests compare the whole list, so one
    // extra, missing or swapped entry fails them.
    QStringList events;
    // A QPointer turns null by itself when the project is destroyed, which is how "(old alive)"
    // and "(old gone)" are told apart. It is filled on projectAboutToChange, so a null hand-over
    // arriving before that announcement would read "(old gone)".
    QPointer<kvrd::data::project> leaving;
    // Held by reference and used again in the destructor, so a log has to be declared after its
    // session and die before it.
    ProjectSession& session;
    // Kept for the destructor: the handlers capture this, while the session they are attached to
    // lives longer than the log.
    QList<QMetaObject::Connection> connections;

    // Installs a hook in the recorder and the runner and listens to signals for the bridge and the
    // session. Nothing that happened earlier is recorded, so a test which wants the switch from a
    // to b opens a first and creates the log afterwards.
    explicit AttachLog(ProjectSession& watched) : session(watched)
    {
        // Builds one closure for each controller. It keeps the bare pointer who, which stays valid
        // because the callers pass string literals.
        const auto hook = [this](const char* who) {
            return [this, who](kvrd::data::project* project) {
                QString event = QLatin1String(who) + u':' + nameOf(project);
                if (!project)
                    event += leaving ? QStringLiteral("(old alive)") : QStringLiteral("(old gone)");
                events << event;
            };
        };
        session.recorder()->setProjectHook = hook("recorder");
        session.diagnosticRunner()->setProjectHook = hook("runner");
        KvrdBridge* bridge = session.qmlBridge();
        // The handler receives no project from this signal, so it reads storage() to tell
        // attaching from detaching. That is why the log says "bridge:set" without a name, unlike
        // "runner:b".
        connections << QObject::connect(bridge, &KvrdBridge::projectChanged, &session, [this, bridge] {
            events << (bridge->storage()
                           ? QStringLiteral("bridge:set")
                           : QStringLiteral("bridge:null") +
                                 (leaving ? QStringLiteral("(old alive)") : QStringLiteral("(old gone)")));
        });
        // At this moment session.project() still returns the outgoing project. With nothing open,
        // leaving becomes null and no destroyed handler is connected.
        connections << QObject::connect(&session, &ProjectSession::projectAboutToChange, &session, [this] {
            events << QStringLiteral("aboutToChange");
            leaving = session.project();
            // This connection has no context object that would end it together with the log, so it
            // has to be in the list that the destructor disconnects.
            if (leaving)
                connections << QObject::connect(leaving, &QObject::destroyed,
                                                [this] { events << QStringLiteral("destroyed"); });
        });
        // Expected even when a clean project replaces a clean one, so the signal tells listeners
        // to read the flag again and does not promise a different value.
        connections << QObject::connect(&session, &ProjectSession::dirtyChanged, &session,
                                        [this] { events << QStringLiteral("dirtyChanged"); });
        connections << QObject::connect(&session, &ProjectSession::projectChanged, &session,
                                        [this] { events << QStringLiteral("projectChanged"); });
    }

    // Hooks and connections go first because the session goes on working after the log is gone; a
    // later close or teardown would otherwise call into a dead object. Disconnecting from a
    // project that has already been destroyed does nothing.
    ~AttachLog()
    {
        session.recorder()->setProjectHook = {};
        session.diagnosticRunner()->setProjectHook = {};
        for (const QMetaObject::Connection& connection : std::as_const(connections))
            QObject::disconnect(connection);
    }
};

// A model file of about `megabytes` MiB: an array of objects with long texts.
QByteArray largeModel(int megabytes)
{
    // One element is 6 + 65536 + 3 = 65545 bytes, the last of them a comma. For 100 MiB the loop
    // stops after 1600 elements, at 104872001 bytes with the opening bracket, just above the
    // target of 104857600.
    const QByteArray element = "{\"s\":\"" + QByteArray(1 << 16, 'x') + "\"},";
    QByteArray out = "[";
    // The cast comes before the shift because 2048 << 20 would already overflow an int. The extra
    // element leaves room for the last append, which may go past the target.
    out.reserve((qsizetype(megabytes) << 20) + element.size());
    while (out.size() < (qsizetype(megabytes) << 20))
        out += element;
    // The last element ends in a comma, so an empty object is added before the bracket to keep the
    // array valid JSON. For 0 megabytes the result is just "[{}]".
    out += "{}]";
    return out;
}

} // namespace

// Each test builds its own session, while projects a and b are shared by them all. A test that
// saves to, damages or touches project files therefore makes a folder of its own, such as c, d or
// e, so the order of tests does not matter.
class TestProjectSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_a, m_b; // two loadable projects "a" and "b"

    // Creates folder/name.kvrd under the temporary root and returns its canonical path, the form
    // that filePath() is compared with; a temporary directory reached through a symbolic link
    // would otherwise fail the comparison. canonicalFilePath() gives an empty string for a file
    // that does not exist, so makeProject() has to write exactly that name.
    QString makeNamed(const QString& folder, const QString& name)
    {
        QDir().mkpath(m_root.filePath(folder));
        makeProject(m_root.filePath(folder), name);
        return QFileInfo(m_root.filePath(folder + u'/' + name + QStringLiteral(".kvrd"))).canonicalFilePath();
    }

    // Returns true when the request was accepted and the first openingFinished carried true; a
    // refusal, a failed open and a timeout all give false.
    bool openAsync(ProjectSession& session, const QString& path)
    {
        // The spy exists before the request, because openingFinished may be emitted inside the
        // call itself.
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        if (!session.requestOpenPath(path))
            return false;
        // An already recorded signal skips the wait, which would otherwise sit out its 10 seconds
        // for a second one. After a timeout the && stops before first() is called on an empty
        // list.
        return (!finished.isEmpty() || finished.wait(10000)) && finished.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        // Qt's test mode sends QStandardPaths to separate folders. It has to be on before the
        // first session is built, or recovery copies could land among the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_root.isValid());
        m_a = makeNamed(QStringLiteral("a"), QStringLiteral("a"));
        m_b = makeNamed(QStringLiteral("b"), QStringLiteral("b"));
    }

    // Runs after every test and every data row. Several tests count the copies in the recovery
    // folder, so one left behind would spoil the next count.
    void cleanup()
    {
        // After failedCopyStopsCloseAndSave() the name belongs to a plain file, otherwise to a
        // folder. The first call removes the file and the second the folder; whichever does not
        // apply has no effect.
        QFile::remove(localData() + QStringLiteral("/recovery"));
        QDir(localData() + QStringLiteral("/recovery")).removeRecursively();
    }

    // QObject deletes the children it still has in list order, so the positions checked here
    // matter for the teardown as well as for lookup. A new child belongs after these seven, or the
    // indexes below have to move.
    void childrenInOrderAndPublished()
    {
        ProjectSession session;
        const QObjectList children = session.children();
        // Checked first because QVERIFY leaves the function on failure, so the indexing below
        // cannot run past the end. The >= lets further children follow the seven.
        QVERIFY(children.size() >= 7);
        QVERIFY(qobject_cast<KvrdBridge*>(children[0]));
        QVERIFY(qobject_cast<DiagnosticRunner*>(children[1]));
        QVERIFY(qobject_cast<RecorderController*>(children[2]));
        QVERIFY(qobject_cast<BackgroundTasks*>(children[3]));
        QVERIFY(qobject_cast<ProjectMaintenance*>(children[4]));
        QVERIFY(qobject_cast<ProjectEditor*>(children[5]));
        QVERIFY(qobject_cast<ClassifierCapture*>(children[6]));
        // Read by name through the meta-object; a property that is missing or renamed yields a
        // null pointer, and the message then shows which name failed.
        for (const char* name : {"editor", "diagnosticRunner", "recorder", "classifierCapture",
                                 "backgroundTasks", "maintenance"})
            QVERIFY2(session.property(name).value<QObject*>(), name);
        QCOMPARE(session.property("recorder").value<QObject*>(), session.recorder());
        QVERIFY(!session.loaded());
    }

    // Opening a second project: announcement, null to recorder, runner and
    // bridge while the old project still lives, then the new one to bridge,
    // runner and recorder, and the change announced last.
    void asyncOpenAttachesInOrder()
    {
        ProjectSession session;
        QVERIFY(openAsync(session, m_a));
        QCOMPARE(session.filePath(), m_a);
        // Created only now, so the expected list begins with the departure of a and holds nothing
        // from the first open.
        AttachLog log(session);
        QSignalSpy opening(&session, &ProjectSession::openingChanged);
        QVERIFY(openAsync(session, m_b));
        QCOMPARE(session.filePath(), m_b);
        QCOMPARE(nameOf(session.project()), QStringLiteral("b"));
        QCOMPARE(log.events,
                 (QStringList{"aboutToChange", "recorder:null(old alive)", "runner:null(old alive)",
                              "bridge:null(old alive)", "destroyed", "bridge:set", "runner:b", "recorder:b",
                              "dirtyChanged", "projectChanged"}));
        // Checking, loading, finished.
        QCOMPARE(opening.size(), 3);
        QVERIFY(!session.opening());
        QVERIFY(session.errorMessage().isEmpty());
    }

    void sameProjectShortcut_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("clean") << false;
        QTest::newRow("dirty") << true;
    }

    // Any path to the open project reloads nothing and keeps unsaved changes.
    void sameProjectShortcut()
    {
        QFETCH(bool, dirty);
        ProjectSession session;
        QVERIFY(openAsync(session, m_a));
        // endChange() is used throughout these tests to give the open project unsaved changes.
        if (dirty)
            session.editor()->endChange();
        // The pointer alone would not prove that nothing was reloaded, since a new project may get
        // the address of the old one; the empty projectAboutToChange spy below settles it.
        kvrd::data::project* before = session.project();
        QSignalSpy about(&session, &ProjectSession::projectAboutToChange);
        // Spelled differently from m_a, with "/../a/./" in the middle, yet naming the same file,
        // so a plain string comparison would miss it. The dirty row also shows that the shortcut
        // is taken before unsaved changes are considered.
        const QString other = QFileInfo(m_a).absolutePath() + QStringLiteral("/../a/./a.kvrd");
        QVERIFY(openAsync(session, other));
        QCOMPARE(session.project(), before);
        QCOMPARE(about.size(), 0);
        QCOMPARE(session.dirty(), dirty);
        // The synchronous open takes the same shortcut.
        QVERIFY(session.openPath(other));
        QCOMPARE(session.project(), before);
        QCOMPARE(session.dirty(), dirty);
    }

    // Here the project becomes dirty through the recorder, not the editor, and that has to block
    // an open just the same. The refusal comes before the opening state is entered, hence no
    // openingChanged at all.
    void dirtyProjectRefusesAnother()
    {
        ProjectSession session;
        QVERIFY(openAsync(session, m_a));
        session.recorder()->markProjectChanged();
        QSignalSpy opening(&session, &ProjectSession::openingChanged);
        QVERIFY(!session.requestOpenPath(m_b));
        QCOMPARE(session.errorMessage(), dirtyText);
        QCOMPARE(opening.size(), 0);
        QVERIFY(!session.openPath(m_b));
        QCOMPARE(session.filePath(), m_a);
        QVERIFY(session.dirty());
    }

    void cancelInCheckStage()
    {
        ProjectSession session;
        QSignalSpy opening(&session, &ProjectSession::openingChanged);
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(m_a));
        QVERIFY(session.openingCancellable());
        session.cancelOpening();
        // One change for entering the check and one for leaving it. Both the change and
        // openingFinished(false) are emitted inside cancelOpening(), as no event loop has run yet.
        QCOMPARE(opening.size(), 2);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        // The late check result is dropped.
        QTRY_VERIFY(!session.backgroundTasks()->busy());
        // The pool being idle does not mean its result has been delivered. Running the event loop
        // a little longer gives a queued result the chance to arrive, so the count below can show
        // that it was ignored.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!session.loaded());
    }

    // A handler of the first openingChanged cancels the open it announces.
    void cancelledByItsOwnAnnouncement()
    {
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        // cancelOpening() emits openingChanged again and so re-enters this handler. By then the
        // open is no longer cancellable, and the condition ends the recursion.
        const auto connection = connect(&session, &ProjectSession::openingChanged, &session, [&] {
            if (session.openingCancellable())
                session.cancelOpening();
        });
        // The request has to notice on return from its own signal that it was cancelled: it
        // answers false and starts no background task.
        QVERIFY(!session.requestOpenPath(m_a));
        // Without this the handler would also cancel the open at the end, which shows that the
        // session can still be used.
        disconnect(connection);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!session.opening());
        QVERIFY(!session.backgroundTasks()->busy());
        QVERIFY(openAsync(session, m_a));
    }

    // The load stage is recognised by opening() being true while openingCancellable() is false. It
    // is announced once, so exactly one cancel is tried, and the open must still succeed.
    void cancelInLoadStageDoesNothing()
    {
        ProjectSession session;
        int cancelsTried = 0;
        connect(&session, &ProjectSession::openingChanged, &session, [&] {
            if (session.opening() && !session.openingCancellable()) {
                ++cancelsTried;
                session.cancelOpening();
            }
        });
        QVERIFY(openAsync(session, m_a));
        QCOMPARE(cancelsTried, 1);
        QVERIFY(session.loaded());
    }

    void secondRequestWhileOpening()
    {
        ProjectSession session;
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(m_a));
        // Refused without an error text, and the first request carries on undisturbed to its
        // single openingFinished.
        QVERIFY(!session.requestOpenPath(m_b));
        QVERIFY(session.errorMessage().isEmpty());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(session.filePath(), m_a);
    }

    // A model file touched between the check and the load step.
    void changeBetweenCheckAndLoad()
    {
        const QString c = makeNamed(QStringLiteral("c"), QStringLiteral("c"));
        ProjectSession session;
        QVERIFY(openAsync(session, m_a));
        // The handler runs inside the announcement of the load stage, after the check has passed
        // and before the files are loaded, which is the gap this test needs.
        connect(&session, &ProjectSession::openingChanged, &session, [&] {
            // Half a minute ahead, so the time differs from the checked one even on a file system
            // that stores times coarsely.
            if (session.opening() && !session.openingCancellable())
                setModified(QFileInfo(c).absolutePath() + QStringLiteral("/c_points_model.json"),
                            QDateTime::currentDateTime().addSecs(30));
        });
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(c));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(session.errorMessage(),
                 QStringLiteral("Файлы проекта изменились после проверки. Повторите открытие."));
        QCOMPARE(session.filePath(), m_a);
    }

    void failedCheckReported()
    {
        ProjectSession session;
        const QString missing = m_root.filePath(QStringLiteral("nothing.kvrd"));
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        // A missing file does not make the request itself fail: the call returns true, and the
        // failure arrives later through openingFinished(false) and errorMessage().
        QVERIFY(session.requestOpenPath(missing));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(session.errorMessage(), QStringLiteral("Файл проекта .kvrd не найден: %1").arg(missing));
        QVERIFY(!session.openPath(missing));
        QVERIFY(!session.loaded());

        // A truncated project file is refused, not loaded with the defaults.
        const QString cut = makeNamed(QStringLiteral("cut"), QStringLiteral("cut"));
        QVERIFY(writeFile(cut, "{\"projectTitle\": \"Te"));
        // Emptied so that first() below reads the result of the second request and not the one for
        // the missing file.
        finished.clear();
        QVERIFY(session.requestOpenPath(cut));
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        // Only the beginning is compared, because details of the parse error may follow the path.
        QVERIFY2(session.errorMessage().startsWith(QStringLiteral("Повреждён JSON в %1").arg(cut)),
                 qPrintable(session.errorMessage()));
        QVERIFY(!session.openPath(cut));
        QVERIFY(!session.loaded());
    }

    // The library refuses a project whose model file is gone: the open one stays.
    void failedLibraryLoadKeepsPrevious()
    {
        const QString d = makeNamed(QStringLiteral("d"), QStringLiteral("d"));
        QVERIFY(QFile::remove(QFileInfo(d).absolutePath() + QStringLiteral("/d_model.json")));
        ProjectSession session;
        QVERIFY(openAsync(session, m_a));
        kvrd::data::project* before = session.project();
        QSignalSpy about(&session, &ProjectSession::projectAboutToChange);
        // Calls the load step directly, without the check before it, so the refusal comes from
        // loading the library's project. The empty spy below shows that the new project must load
        // before the old one is told to leave.
        QVERIFY(!session.loadCheckedProject(d));
        QCOMPARE(session.errorMessage(),
                 QStringLiteral("SDK не смог загрузить проект или открыть его базу: %1").arg(d));
        QCOMPARE(session.project(), before);
        QCOMPARE(session.filePath(), m_a);
        QCOMPARE(about.size(), 0);
    }

    // The destructor raises the check's flag before it waits for the pool:
    // the 100 MB read stops at its next chunk, and no open is reported.
    void destroyedDuringLargeCheck()
    {
        const QString big = makeNamed(QStringLiteral("big"), QStringLiteral("big"));
        QVERIFY(
            writeFile(QFileInfo(big).absolutePath() + QStringLiteral("/big_model.json"), largeModel(100)));
        // On the heap, so that the test picks the moment of destruction, in the middle of the
        // check.
        auto* session = new ProjectSession;
        QSignalSpy finished(session, &ProjectSession::openingFinished);
        QVERIFY(session->requestOpenPath(big));
        // First wait until the check is registered as a task, then allow it 20 ms to get into the
        // large read; deleting the session earlier might not interrupt any reading.
        QTRY_COMPARE(session->backgroundTasks()->tasks().size(), 1);
        QTest::qWait(20);
        delete session;
        QCOMPARE(finished.size(), 0);
        // Gives back the 100 MB now, without waiting for the temporary root to go at the end of
        // the run.
        QDir(QFileInfo(big).absolutePath()).removeRecursively();
    }

    // Crosses three operations with nine conditions into 27 rows. Both ways of opening are refused
    // under each condition; closing is let through for "checking" and "dirty elsewhere".
    void busyChecks_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char* condition;
            // Used for closeProject alone; the rows of the two open calls are always marked as
            // refused.
            bool refusesClose;
            // An empty text on a refused row means that the call is refused silently, so
            // errorMessage() has to stay empty.
            const char* text;
        } rows[] = {
            {"diagnostic run", true, ""},
            {"classifier build", true, ""},
            {"foreground test", true, ""},
            {"exchange", true, "Сначала завершите или отмените получение данных."},
            {"background test", true, ""},
            {"checking", false, ""},
            {"loading", true, ""},
            {"recording", true, "Сначала остановите запись."},
            {"dirty elsewhere", false, ""},
        };
        for (const char* operation : {"requestOpenPath", "openPath", "closeProject"}) {
            for (const auto& row : rows) {
                const bool close = QByteArray(operation) == "closeProject";
                QString text = QString::fromUtf8(row.text);
                // Unsaved changes refuse an open with this message, but closing goes ahead after a
                // recovery copy and reports nothing. So "openPath, dirty elsewhere" expects a
                // refusal with dirtyText, and "closeProject, dirty elsewhere" a closed project
                // with no text.
                if (QByteArray(row.condition) == "dirty elsewhere" && !close)
                    text = dirtyText;
                QTest::addRow("%s, %s", operation, row.condition)
                    << QString::fromLatin1(operation) << QString::fromLatin1(row.condition)
                    << (close ? row.refusesClose : true) << text;
            }
        }
    }

    // Every row of the table through the stand-ins' seams: a refused call
    // leaves the open project as it was and reports only the row's text.
    void busyChecks()
    {
        QFETCH(QString, operation);
        QFETCH(QString, condition);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        ProjectSession session;
        QVERIFY(session.openPath(m_a));
        // Connected before the conditions are set up, because in the "checking" row the open
        // starts there and is ended by the tested close.
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        if (condition == QLatin1String("diagnostic run")) {
            session.diagnosticRunner()->setTestRunning(true);
        } else if (condition == QLatin1String("classifier build")) {
            // The first argument means a classifier build is running, the second is the id of a
            // running test, and the third says whether that test runs in the background.
            session.setTestClassifierJobs(true, {}, false);
        } else if (condition == QLatin1String("foreground test")) {
            session.setTestClassifierJobs(false, QStringLiteral("r1"), false);
        } else if (condition == QLatin1String("background test")) {
            // A background test leaves the interaction lock off, yet it still refuses all three
            // operations, so the busy check cannot rely on the lock alone.
            session.setTestClassifierJobs(false, QStringLiteral("r1"), true);
            QVERIFY(!session.projectInteractionLocked());
        } else if (condition == QLatin1String("exchange")) {
            session.editor()->setTestExchangeBusy(true);
        } else if (condition == QLatin1String("checking") || condition == QLatin1String("loading")) {
            // The added x names a file that does not exist. For the "checking" row that is enough:
            // no event loop runs before the tested call, so the result cannot be delivered and the
            // session remains in its check stage.
            QVERIFY(session.requestOpenPath(m_a + QStringLiteral("x")));
            if (condition == QLatin1String("loading")) {
                // The check of a missing file fails fast; a real one must pass.
                session.cancelOpening();
                // Drops the openingFinished(false) that the cancel above has just produced.
                finished.clear();
                // The loop ends at the announcement of the load stage, while the load step itself
                // is still to come. The session is thus held between the two, with a still open
                // and b not loaded yet.
                QEventLoop loop;
                connect(&session, &ProjectSession::openingChanged, &loop, [&] {
                    if (session.opening() && !session.openingCancellable())
                        loop.quit();
                });
                // Ends the loop after 10 seconds if the load stage does not come, so the test
                // fails at the check below and does not hang.
                QTimer::singleShot(10000, &loop, &QEventLoop::quit);
                QVERIFY(session.requestOpenPath(m_b));
                loop.exec();
                QVERIFY(session.opening() && !session.openingCancellable());
            }
        } else if (condition == QLatin1String("recording")) {
            RecorderController::State state;
            state.recording = true;
            session.recorder()->setTestState(state);
        } else if (condition == QLatin1String("dirty elsewhere")) {
            session.editor()->endChange();
        }
        // Clears what the setup may have left, so the text compared below can only come from the
        // tested call.
        session.clearError();
        // True for the "checking" and "loading" rows: a refused call must leave an open that is
        // under way running.
        const bool wasOpening = session.opening();
        // Created after the setup, so the stage changes made there are not counted against the
        // tested call.
        QSignalSpy opening(&session, &ProjectSession::openingChanged);

        // closeProject() has no answer to store, so for its rows this stays false and the refusal
        // is judged by the state of the session.
        bool answer = false;
        if (operation == QLatin1String("requestOpenPath"))
            answer = session.requestOpenPath(m_b);
        else if (operation == QLatin1String("openPath"))
            answer = session.openPath(m_b);
        else
            session.closeProject();

        QCOMPARE(session.errorMessage(), text);
        if (refused) {
            QVERIFY(!answer);
            QCOMPARE(session.filePath(), m_a);
            QCOMPARE(session.opening(), wasOpening);
            QCOMPARE(opening.size(), 0);
        } else {
            // Closing cancels a check, and a dirty project closes after its copy.
            QVERIFY(!session.loaded());
            QVERIFY(!session.opening());
            if (condition == QLatin1String("checking")) {
                QCOMPARE(finished.size(), 1);
                QCOMPARE(finished.first().first().toBool(), false);
            }
        }
    }

    void synchronousOpenLeavesOpeningState()
    {
        ProjectSession session;
        QSignalSpy opening(&session, &ProjectSession::openingChanged);
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.openProject(QUrl::fromLocalFile(m_a)));
        QVERIFY(session.loaded());
        QCOMPARE(session.filePath(), m_a);
        QVERIFY(session.openRecentProject(m_b));
        QCOMPARE(session.filePath(), m_b);
        // Both synchronous opens worked without touching the asynchronous state, so a listener
        // waiting for openingFinished hears nothing of them.
        QCOMPARE(opening.size(), 0);
        QCOMPARE(finished.size(), 0);
        // A URL that is not a local file is turned down with its own message, and the asynchronous
        // variant refuses it at once instead of reporting later.
        QVERIFY(!session.openProject(QUrl(QStringLiteral("https://example.org/a.kvrd"))));
        QCOMPARE(session.errorMessage(), QStringLiteral("Выберите локальный файл проекта .kvrd."));
        QVERIFY(!session.requestOpenProject(QUrl(QStringLiteral("https://example.org/a.kvrd"))));
    }

    void closeTakesCopyOnlyWhenDirty_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("clean") << false;
        QTest::newRow("dirty") << true;
    }

    void closeTakesCopyOnlyWhenDirty()
    {
        QFETCH(bool, dirty);
        ProjectSession session;
        QVERIFY(session.openPath(m_a));
        if (dirty)
            session.editor()->endChange();
        const QString folder = session.maintenance()->recoveryDirectory();
        AttachLog log(session);
        session.closeProject();
        QVERIFY(!session.loaded());
        QVERIFY(session.filePath().isEmpty());
        QVERIFY(!session.dirty());
        // The first half of a project switch, without the steps that attach a new one. The old
        // project is destroyed after recorder, runner and bridge have let go of it, and
        // dirtyChanged comes in the clean row too.
        QCOMPARE(log.events,
                 (QStringList{"aboutToChange", "recorder:null(old alive)", "runner:null(old alive)",
                              "bridge:null(old alive)", "destroyed", "dirtyChanged", "projectChanged"}));
        // An exact count works because cleanup() empties the recovery folder between the rows.
        const QStringList copies = recoveryFiles(folder, QStringLiteral("copy-*.json"));
        QCOMPARE(copies.size(), dirty ? 1 : 0);
        if (dirty) {
            // Each copy has a companion file with the same name plus ".meta", which records why
            // the copy was taken and the path of its project.
            const QJsonObject meta =
                QJsonDocument::fromJson(readFile(folder + u'/' + copies.first() + QStringLiteral(".meta")))
                    .object();
            QCOMPARE(meta.value("reason").toString(), QStringLiteral("Перед закрытием без сохранения"));
            QCOMPARE(meta.value("project").toString(), m_a);
        }
        // Closing with nothing open still announces the change.
        QSignalSpy about(&session, &ProjectSession::projectAboutToChange);
        QSignalSpy changed(&session, &ProjectSession::projectChanged);
        session.closeProject();
        QCOMPARE(about.size(), 1);
        QCOMPARE(changed.size(), 1);
    }

    // The recovery folder cannot be made (a file stands in its place): a dirty
    // project stays open, and a save writes nothing.
    void failedCopyStopsCloseAndSave()
    {
        ProjectSession session;
        QVERIFY(session.openPath(m_a));
        session.editor()->endChange();
        QVERIFY(QDir().mkpath(localData()));
        // A plain file under the folder's name makes creating the folder fail on any platform,
        // without changing permissions.
        QVERIFY(writeFile(localData() + QStringLiteral("/recovery"), "blocked"));
        const QStringList before = treeState(QFileInfo(m_a).absolutePath());
        const QString text =
            QStringLiteral("Не удалось создать резервную копию: Не удалось создать папку восстановления.");
        // The copy is taken before anything is given up, so its failure ends the close with the
        // project still loaded and its changes still in memory.
        session.closeProject();
        QVERIFY(session.loaded());
        QCOMPARE(session.errorMessage(), text);
        // Close and save report the same text; without clearing it the check after the save could
        // pass on the message of the close.
        session.clearError();
        QVERIFY(!session.saveProject());
        QCOMPARE(session.errorMessage(), text);
        QVERIFY(session.dirty());
        QCOMPARE(treeState(QFileInfo(m_a).absolutePath()), before);
    }

    void closeDuringCheckCancelsTheOpen()
    {
        ProjectSession session;
        QVERIFY(session.openPath(m_a));
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        QVERIFY(session.requestOpenPath(m_b));
        session.closeProject();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!session.loaded());
        QTRY_VERIFY(!session.backgroundTasks()->busy());
        // Gives a late check result time to arrive; b must not open in a session that was closed
        // in the meantime.
        QTest::qWait(150);
        QVERIFY(!session.loaded());
    }

    // A save announces the cleared flag once and no project change; the
    // second save of the unchanged project rewrites nothing.
    void saveAnnouncesOnlyTheFlag()
    {
        const QString e = makeNamed(QStringLiteral("e"), QStringLiteral("e"));
        ProjectSession session;
        QVERIFY(session.openPath(e));
        session.editor()->endChange();
        QSignalSpy dirty(&session, &ProjectSession::dirtyChanged);
        QSignalSpy changed(&session, &ProjectSession::projectChanged);
        QVERIFY(session.saveProject());
        QCOMPARE(dirty.size(), 1);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!session.dirty());
        // The documents as the session would write them, keyed by file path. After the save the
        // four files must match them byte for byte.
        const auto memory = ProjectMaintenance::memoryDocuments(*session.project(), session.filePath());
        QCOMPARE(memory.size(), 4);
        for (auto it = memory.cbegin(); it != memory.cend(); ++it) {
            QCOMPARE(readFile(it.key()), it.value());
            // Moves every file an hour back, so a rewrite would show by its fresh time even if the
            // content were the same.
            QVERIFY(setModified(it.key(), QDateTime::currentDateTime().addSecs(-3600)));
        }
        const QStringList before = treeState(QFileInfo(e).absolutePath());
        QVERIFY(session.saveProject());
        // One announcement for each save: the second one is made although the flag was already
        // clear.
        QCOMPARE(dirty.size(), 2);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(treeState(QFileInfo(e).absolutePath()), before);
        // Both saves took a copy of the files on disk first.
        const QStringList copies =
            recoveryFiles(session.maintenance()->recoveryDirectory(), QStringLiteral("copy-*.json"));
        QCOMPARE(copies.size(), 2);
    }

    // A required document deleted on disk: the copy comes from memory and the
    // save goes on, writing the document again.
    void saveWithDocumentMissingOnDisk()
    {
        const QString f = makeNamed(QStringLiteral("f"), QStringLiteral("f"));
        ProjectSession session;
        QVERIFY(session.openPath(f));
        const QString devices = QFileInfo(f).absolutePath() + QStringLiteral("/f_devices_model.json");
        // Deleted after the open, so the content now exists only in memory and the copy cannot be
        // read from disk.
        QVERIFY(QFile::remove(devices));
        // The project is not dirty here; the save still has to notice the missing file and write
        // it again.
        QVERIFY(session.saveProject());
        QVERIFY(session.errorMessage().isEmpty());
        QVERIFY(QFileInfo::exists(devices));
        const QVariantList history = session.maintenance()->history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().toMap().value("reason").toString(), QStringLiteral("Перед сохранением"));
    }

    void saveWithoutProject()
    {
        ProjectSession session;
        QVERIFY(!session.saveProject());
        QCOMPARE(session.errorMessage(), QStringLiteral("Нет открытого проекта для сохранения."));
        QVERIFY(session.openPath(m_a));
        // An exchange blocks saving as well as opening and closing, and is reported with the same
        // sentence.
        session.editor()->setTestExchangeBusy(true);
        QVERIFY(!session.saveProject());
        QCOMPARE(session.errorMessage(), exchangeText);
    }

    // Destroying the session with unsaved changes writes no file anywhere.
    void teardownOfDirtyProjectWritesNothing()
    {
        const QString g = makeNamed(QStringLiteral("g"), QStringLiteral("g"));
        auto* session = new ProjectSession;
        QVERIFY(session->openPath(g));
        session->editor()->endChange();
        // Recording and connected, so that the destructor also meets a recorder in the middle of
        // its work.
        RecorderController::State state;
        state.recording = true;
        state.connected = true;
        session->recorder()->setTestState(state);
        // The folder has to exist before it is listed, so that the two listings differ only by
        // what the destructor does.
        QDir().mkpath(localData());
        // Closing a dirty project leaves a recovery copy, whereas destroying the session must not.
        // Both the project folder and the local data are compared, since a write could land in
        // either.
        const QStringList project = treeState(QFileInfo(g).absolutePath());
        const QStringList data = treeState(localData());
        delete session;
        QCOMPARE(treeState(QFileInfo(g).absolutePath()), project);
        QCOMPARE(treeState(localData()), data);
    }

    // A project made by the editor (with its example's points, devices and
    // tree), closed and opened again asynchronously, still open when the
    // session is destroyed: the session goes with it as at the program's end.
    void teardownWithReopenedProjectOpen()
    {
        QTemporaryDir parent;
        auto* session = new ProjectSession;
        // The result is a map: "success", then "error" for the failure message or "path" for the
        // file that is opened again below.
        const QVariantMap made = session->editor()->createProject(QUrl::fromLocalFile(parent.path()),
                                                                  QStringLiteral("Стенд"), true);
        QVERIFY2(made.value(QStringLiteral("success")).toBool(),
                 qPrintable(made.value(QStringLiteral("error")).toString()));
        session->closeProject();
        QVERIFY(!session->loaded());
        QVERIFY(openAsync(*session, made.value(QStringLiteral("path")).toString()));
        QPointer<kvrd::data::project> project = session->project();
        // Rows are needed for the test to mean anything: an empty points model would not show
        // whether its contents survive the teardown.
        QVERIFY(project && project->pointsModel->rowCount() > 0);
        // Watched separately from the project, so a model that outlives its project is noticed.
        QPointer<QObject> points = project->pointsModel;
        delete session;
        QVERIFY(!project);
        QVERIFY(!points);
        // Nothing queued for the project or its models runs after it.
        QCoreApplication::sendPostedEvents();
        // Deferred deletions are requested by type, because the general call may hold them back
        // until control returns to an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void secondInstance_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // The path of a small substitute program, supplied as a macro by the build.
        const QString stub = QStringLiteral(KVRD_INSTANCE_STUB);
        // The suffix is matched without regard to case, so ".KVRD" is accepted.
        QTest::newRow("capital suffix") << "Plant.KVRD" << stub << true << QString();
        QTest::newRow("other suffix")
            << "plant.json" << stub << false << QStringLiteral("Не удалось прочитать файл проекта .kvrd: %1");
        QTest::newRow("missing") << "none.kvrd" << stub << false
                                 << QStringLiteral("Не удалось прочитать файл проекта .kvrd: %1");
        // Here the tail of the message is not the project path, which is why secondInstance()
        // compares only what stands before "%1".
        QTest::newRow("no program") << "Plant.KVRD" << m_root.filePath("no-such-program") << false
                                    << QStringLiteral("Не удалось открыть новое окно анализатора: %1");
    }

    // The stand-in instance records its arguments: "--project" and the
    // absolute path.
    void secondInstance()
    {
        QFETCH(QString, file);
        QFETCH(QString, program);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const QString folder = m_root.filePath(QStringLiteral("instance"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/Plant.KVRD"), "{}"));
        QVERIFY(writeFile(folder + QStringLiteral("/plant.json"), "{}"));
        const QString record = folder + QStringLiteral("/arguments.txt");
        // All rows share this folder, and a record from an earlier one would satisfy the wait
        // below at once.
        QFile::remove(record);
        // The started process inherits the environment, so the variables have to be set before it
        // is launched.
        qputenv("KVR_INSTANCE_RECORD", record.toLocal8Bit());
        qputenv("KVR_INSTANCE_PARTIAL", (record + QStringLiteral(".part")).toLocal8Bit());

        ProjectSession session;
        session.setInstanceProgram(program);
        const QString path = folder + u'/' + file;
        QCOMPARE(session.openProjectInNewWindow(QUrl::fromLocalFile(path)), ok);
        if (ok) {
            QVERIFY(session.errorMessage().isEmpty());
            // The new instance runs detached and the call does not wait for it, so the test polls
            // for the file.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
            // One argument on each line: "--project", then the path exactly as it was passed, with
            // its capital suffix.
            QCOMPARE(readFile(record), QByteArray("--project\n" + path.toLocal8Bit() + '\n'));
        } else if (text.endsWith(QStringLiteral("анализатора: %1"))) {
            // Cutting two characters removes the "%1" and leaves the fixed beginning of the
            // message.
            QVERIFY2(session.errorMessage().startsWith(text.left(text.size() - 2)),
                     qPrintable(session.errorMessage()));
            // The fixed part is two characters shorter than text, so a longer message must carry
            // at least three characters of detail.
            QVERIFY(session.errorMessage().size() > text.size());
        } else {
            QCOMPARE(session.errorMessage(), text.arg(path));
        }
        QVERIFY(!session.openProjectInNewWindow(QUrl(QStringLiteral("https://example.org/p.kvrd"))));
        QCOMPARE(session.errorMessage(), QStringLiteral("Выберите локальный файл проекта .kvrd."));
    }

    void interactionLockFollowsRunnerAndClassifier()
    {
        ProjectSession session;
        QSignalSpy locked(&session, &ProjectSession::projectInteractionLockedChanged);
        session.diagnosticRunner()->setTestRunning(true);
        QVERIFY(session.projectInteractionLocked());
        session.diagnosticRunner()->setTestRunning(false);
        QVERIFY(!session.projectInteractionLocked());
        // A background test counts as running but does not lock; the same test in the foreground
        // does, and so does a build.
        session.setTestClassifierJobs(false, QStringLiteral("r"), true);
        QVERIFY(session.classifierTestRunning());
        QVERIFY(!session.projectInteractionLocked());
        session.setTestClassifierJobs(false, QStringLiteral("r"), false);
        QVERIFY(session.classifierTestInteractiveRunning());
        QVERIFY(session.projectInteractionLocked());
        session.setTestClassifierJobs(true, {}, false);
        QVERIFY(session.projectInteractionLocked());
        // The lock changes its value three times here (on, off, on), yet six announcements are
        // expected. The signal therefore means that the value should be read again, not that it
        // differs.
        QCOMPARE(locked.size(), 6);
    }

    // Live values feed the capture (a row written from the live tick); a lost
    // device ends it with its message; a project change stops it.
    void classifierCaptureFollowsRecorder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ProjectSession session;
        ClassifierCapture* capture = session.classifierCapture();
        const QVariantList names{QStringLiteral("rms")};
        const QVariantList sources{QVariantMap{{"port", 0}, {"metric", "rms"}}};
        // The tick has to match the source above: port 0 supplies its "rms" value, 1.5, as the
        // single column of the row.
        const QVariantList live{QVariantMap{{"port", 0}, {"rms", 1.5}, {"valid", true}}};
        QVERIFY(capture->start(dir.filePath("a.csv"), names, sources, 0, 0, 10).value("success").toBool());
        session.recorder()->setTestLive(live, true);
        QCOMPARE(capture->count(), 1);

        // A device has to be connected before it can be lost. Connecting must leave the capture
        // running; the default state passed next, no longer connected, is what ends it.
        RecorderController::State state;
        state.connected = true;
        session.recorder()->setTestState(state);
        QVERIFY(capture->recording());
        session.recorder()->setTestState({});
        QVERIFY(!capture->recording());
        QCOMPARE(capture->status(), QStringLiteral("Прибор отключён. Записанные векторы сохранены."));

        QVERIFY(capture->start(dir.filePath("b.csv"), names, sources, 0, 0, 10).value("success").toBool());
        // Created after the capture has started, so only the announcements caused by the project
        // change are counted.
        QSignalSpy monitor(&session, &ProjectSession::classifierMonitorChanged);
        QVERIFY(session.openPath(m_a));
        QVERIFY(!capture->recording());
        // The count is 0 because no live tick was sent after the second start; the one row of the
        // first capture is not carried over.
        QCOMPARE(capture->status(), QStringLiteral("Запись завершена. Векторов: 0."));
        // Monitoring is stopped, then its status emptied: two announcements.
        QCOMPARE(monitor.size(), 2);
        QCOMPARE(session.classifierMonitorStatus(), QString());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated .moc has to be included after
// it or the slots would not link. The macro also creates the application object that the event
// loops and waits above depend on.
QTEST_MAIN(TestProjectSession)
#include "tst_project_session.moc"
