// The recovery service: copies from disk and from memory, the history with
// its retention, drafts and their races, restores with their validation, two
// projects sharing one recovery folder, and the skipping of unchanged
// documents by the all-or-nothing writer.
#include "session_test_support.h"

#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace session_test;

namespace {

// Every row of restoreRefusesCrafted expects this one text, whatever is wrong with the copy.
const QString unreadableText =
    QStringLiteral("Не удалось прочитать копию. Она повреждена или относится к другому проекту.");

// Text that does not parse gives a null document and so an empty object. A broken file then shows
// up as a failed comparison of its values, not as a crash.
QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Waits until the draft job and its completion are through.
bool settle(ProjectSession& session)
{
    // The limit turns a job that never ends into a failed check instead of a hanging test run.
    QDeadlineTimer deadline(10000);
    // qWait runs the event loop, which a completion delivered to this thread needs. A plain sleep
    // would keep such a completion from ever arriving.
    while (session.backgroundTasks()->busy() && !deadline.hasExpired())
        QTest::qWait(10);
    // One more pass handles events that were already posted when busy() turned false, so that
    // messages and listings are up to date for the caller.
    QCoreApplication::processEvents();
    // Asked again, not assumed: the loop may have ended by timeout, and the events just handled
    // may have started another job.
    return !session.backgroundTasks()->busy();
}

} // namespace

// Each test builds its own session on a project of its own, so no open project or message carries
// over. What the sessions share is the recovery folder under localData(), which cleanup() removes
// after each test. The project folders stay until m_root is destroyed.
class TestProjectMaintenance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Raised before use, so the folders are named 1, 2, 3 and so on. No number comes twice, which
    // keeps a later test from finding an earlier test's project.
    int m_serial = 0;

    // A new loadable project in a folder of its own.
    QString newProject(const QString& name = QStringLiteral("p"))
    {
        const QString folder = m_root.filePath(QString::number(++m_serial));
        QDir().mkpath(folder);
        makeProject(folder, name);
        // Tests compare this path literally with filePath() and with the "project" value of a
        // copy, so links in the temporary path have to be resolved. canonicalFilePath() is empty
        // for a file that does not exist, hence makeProject comes first.
        return QFileInfo(folder + u'/' + name + QStringLiteral(".kvrd")).canonicalFilePath();
    }

    static QStringList files(const ProjectSession& session, const QString& pattern)
    {
        // The pattern has to fit the whole name: "copy-*.json" leaves out "copy-….json.meta". The
        // counts in the tests rely on that.
        return recoveryFiles(session.maintenance()->recoveryDirectory(), pattern);
    }

    // A crafted copy with a ".meta" of the open project, so that it is listed.
    static QString craft(ProjectSession& session, const QJsonObject& copy)
    {
        // Crafting may come before the session has made any copy of its own, so the folder is
        // created here if needed.
        const QString folder = session.maintenance()->recoveryDirectory();
        QDir().mkpath(folder);
        // The same form as a real copy's name: "copy-", a UUID of 36 characters and ".json". An id
        // of another form could be refused for its name alone.
        const QString id = QStringLiteral("copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                           QStringLiteral(".json");
        writeFile(folder + u'/' + id, QJsonDocument(copy).toJson(QJsonDocument::Compact));
        // The ".meta" is well formed and names the open project even when the copy itself claims
        // another. The listing thus has no reason to drop the id, and the refusal has to come from
        // checking the copy.
        const QJsonObject meta{{"version", 1},
                               {"project", session.filePath()},
                               {"reason", "Ручная копия"},
                               {"created", "2026-01-01T00:00:00.000Z"}};
        writeFile(folder + u'/' + id + QStringLiteral(".meta"), QJsonDocument(meta).toJson());
        // The files were written behind the service's back, so the list is read again. Without
        // this the id would count as not listed, and each crafted row would be refused for that
        // reason instead of its own.
        session.maintenance()->updateHistory();
        return id;
    }

    // The starting point for restoreRefusesCrafted, which then spoils one thing per row. It needs
    // an open project, since all names derive from the session's file path.
    static QJsonObject validCopy(const ProjectSession& session)
    {
        QJsonArray documents;
        // Only the last suffix is cut: "p.kvrd" gives "p", and from it "p_model.json" and the
        // other model names.
        const QString base = QFileInfo(session.filePath()).completeBaseName();
        // The order matters to the "required missing" row, which drops the first entry and expects
        // that to be a model.
        for (const QString& name : {base + "_model.json", base + "_points_model.json",
                                    base + "_devices_model.json", QFileInfo(session.filePath()).fileName()})
            documents.append(
                QJsonObject{{"name", name}, {"data", QString::fromLatin1(QByteArray("[]").toBase64())}});
        return {{"version", 1},
                {"project", session.filePath()},
                {"reason", "Ручная копия"},
                {"created", "2026-01-01T00:00:00.000Z"},
                {"documents", documents}};
    }

private slots:
    void initTestCase()
    {
        // Test mode redirects the writable QStandardPaths locations to test folders. It is set
        // before any test builds a session and before cleanup() deletes anything recursively.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_root.isValid());
    }

    // QTest calls this after each test function and each data row, failed ones included. Tests
    // that expect an absent or empty recovery folder depend on it. A folder that was never made is
    // no problem, as the result is not looked at.
    void cleanup() { QDir(localData() + QStringLiteral("/recovery")).removeRecursively(); }

    void withoutProjectPathNothingHappens()
    {
        ProjectSession session;
        ProjectMaintenance* maintenance = session.maintenance();
        // protect() refuses silently, while createSnapshot() below refuses with a message. The
        // order of the checks keeps the two apart: the message must still be empty after the first
        // call.
        QVERIFY(!maintenance->protect(QStringLiteral("x"), false));
        QVERIFY(maintenance->message().isEmpty());
        QVERIFY(maintenance->history().isEmpty());
        QVERIFY(!maintenance->createSnapshot());
        QCOMPARE(maintenance->message(),
                 QStringLiteral("Откройте проект и дождитесь завершения получения данных."));
        // Being refused must not create the folder either. This can only be checked because
        // cleanup() removed what earlier tests left.
        QVERIFY(!QFileInfo::exists(localData() + QStringLiteral("/recovery")));
    }

    // The copy's format: compact object, documents in path order as Base64,
    // and its ".meta" without the documents.
    void copyHoldsTheDocuments()
    {
        const QString path = newProject();
        const QString folder = QFileInfo(path).absolutePath();
        // The settings sidecar is optional. Written before the copy is made, it brings the
        // documents to five: the project file, three models and the sidecar.
        QVERIFY(writeFile(folder + QStringLiteral("/p.vovezero.json"), "{\"a\": 1}"));
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // With true the documents are taken from disk, so their bytes can be compared with the
        // files further down.
        QVERIFY(session.maintenance()->protect(QStringLiteral("Ручная копия"), true));
        QCOMPARE(session.maintenance()->message(), QStringLiteral("Резервная копия создана."));
        const QString recovery = session.maintenance()->recoveryDirectory();
        QVERIFY(recovery.startsWith(localData() + QStringLiteral("/recovery/")));
        QCOMPARE(QFileInfo(recovery).fileName().size(), 64);
        const QStringList copies = files(session, QStringLiteral("copy-*.json"));
        QCOMPARE(copies.size(), 1);
        // mid(5, 36) skips "copy-" and takes the UUID. Text that is no UUID parses to the null
        // UUID and prints as zeros, and upper case comes back in lower case, so only a proper
        // lower-case UUID survives the round trip.
        QVERIFY(QUuid::fromString(copies.first().mid(5, 36)).toString(QUuid::WithoutBraces) ==
                copies.first().mid(5, 36));

        const QByteArray bytes = readFile(recovery + u'/' + copies.first());
        const QJsonObject copy = QJsonDocument::fromJson(bytes).object();
        // Writing the parsed object again gives the same bytes only if the file was compact and
        // had its keys in QJsonObject's sorted order.
        QCOMPARE(bytes, QJsonDocument(copy).toJson(QJsonDocument::Compact));
        QCOMPARE(copy.value("version"), QJsonValue(1));
        QCOMPARE(copy.value("project").toString(), path);
        QVERIFY(QDateTime::fromString(copy.value("created").toString(), Qt::ISODateWithMs).isValid());
        // A local time would also parse as valid, so the UTC mark is checked separately.
        QVERIFY(copy.value("created").toString().endsWith(u'Z'));
        QStringList names;
        for (const QJsonValue document : copy.value("documents").toArray()) {
            const QString name = document.toObject().value("name").toString();
            names << name;
            // Each document is compared byte for byte with its file. An empty array would skip
            // this loop unnoticed, which the check of the names after it rules out.
            QCOMPARE(QByteArray::fromBase64(document.toObject().value("data").toString().toLatin1()),
                     readFile(folder + u'/' + name));
        }
        // '.' sorts before '_', so "p.kvrd" and "p.vovezero.json" come ahead of the models.
        QCOMPARE(names, (QStringList{"p.kvrd", "p.vovezero.json", "p_devices_model.json", "p_model.json",
                                     "p_points_model.json"}));
        const QJsonObject meta = readObject(recovery + u'/' + copies.first() + QStringLiteral(".meta"));
        // keys() returns the names sorted, so the expected list is alphabetical and not in the
        // order of writing.
        QCOMPARE(meta.keys(), (QStringList{"created", "project", "reason", "version"}));
        QCOMPARE(meta.value("created"), copy.value("created"));

        const QVariantMap entry = session.maintenance()->history().first().toMap();
        QCOMPARE(entry.value("id").toString(), copies.first());
        QCOMPARE(entry.value("reason").toString(), QStringLiteral("Ручная копия"));
        QCOMPARE(entry.value("draft").toBool(), false);
        // The history holds the time as display text, unlike the ISO form in the file. Only the
        // format is checked here, not the moment.
        QVERIFY(
            QDateTime::fromString(entry.value("created").toString(), QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                .isValid());
        // Without its ".meta" the copy is listed from the copy itself.
        QVERIFY(QFile::remove(recovery + u'/' + copies.first() + QStringLiteral(".meta")));
        session.maintenance()->refresh();
        QCOMPARE(session.maintenance()->history().size(), 1);
        QCOMPARE(session.maintenance()->history().first().toMap().value("reason").toString(),
                 QStringLiteral("Ручная копия"));
    }

    // The draft's folder cannot be made: the failure is the message.
    void failedDraftReported()
    {
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // The automatic cache check after construction reports too; let it end first.
        QCoreApplication::processEvents();
        // A message from that check arriving later would replace the one this test waits for.
        QVERIFY(settle(session));
        const QString recovery = session.maintenance()->recoveryDirectory();
        QVERIFY(QDir().mkpath(QFileInfo(recovery).absolutePath()));
        // A plain file sitting where the folder belongs makes creating the folder fail. Its parent
        // has to exist first, or this file could not be written either.
        QVERIFY(writeFile(recovery, "blocked"));
        // endChange() leaves the project with unsaved changes. Without them saveDraft() does
        // nothing and there would be no failure to report.
        session.editor()->endChange();
        session.maintenance()->saveDraft();
        QVERIFY(settle(session));
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Черновик не сохранён: Не удалось создать папку восстановления."));
        // Success here also shows that the failed draft left the blocking file in place.
        QVERIFY(QFile::remove(recovery));
    }

    // The second argument of protect() picks the source. With true the copy reads the files on
    // disk and fails as soon as one model is gone. With false it is built from what the session
    // holds, so the lost file does not matter.
    void copyFromDiskWithModelMissing()
    {
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        QVERIFY(QFile::remove(QFileInfo(path).absolutePath() + QStringLiteral("/p_model.json")));
        QVERIFY(!session.maintenance()->protect(QStringLiteral("x"), true));
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Не удалось создать резервную копию: Нет данных для резервной копии."));
        // From memory it works.
        QVERIFY(session.maintenance()->protect(QStringLiteral("x"), false));
    }

    void elevenCopiesKeepTen()
    {
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        ProjectMaintenance* maintenance = session.maintenance();
        const QString folder = maintenance->recoveryDirectory();
        QStringList made;
        // Copies made in quick succession could share a time stamp. Each is therefore dated by
        // hand, from 100 to 91 seconds ago, which leaves no doubt about the oldest. The eleventh
        // keeps its real time and is the newest.
        const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
        for (int i = 0; i < 10; ++i) {
            QVERIFY(maintenance->createSnapshot());
            const QStringList now = files(session, QStringLiteral("copy-*.json"));
            for (const QString& name : now) {
                // The one name not seen before is the copy just made, so "made" ends up in order
                // of creation, with the oldest first.
                if (!made.contains(name)) {
                    made << name;
                    QVERIFY(setModified(folder + u'/' + name, base.addSecs(i)));
                }
            }
        }
        // Ten is still within the limit: had a copy been dropped early, the checks below would no
        // longer speak about the eleventh.
        QCOMPARE(made.size(), 10);
        QVERIFY(maintenance->createSnapshot());
        const QStringList left = files(session, QStringLiteral("copy-*.json"));
        QCOMPARE(left.size(), 10);
        QVERIFY(!left.contains(made.first()));
        // The ".meta" has to go together with its copy, or the folder would collect descriptions
        // of copies that no longer exist.
        QVERIFY(!QFileInfo::exists(folder + u'/' + made.first() + QStringLiteral(".meta")));
        QCOMPARE(files(session, QStringLiteral("*.meta")).size(), 10);
        QCOMPARE(maintenance->history().size(), 10);
    }

    // Two drafts leave the newer; a save removes every draft of the project.
    void draftsAndSave()
    {
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // The automatic cache check after construction reports too; let it end first.
        QCoreApplication::processEvents();
        QVERIFY(settle(session));
        ProjectMaintenance* maintenance = session.maintenance();
        maintenance->saveDraft();
        QVERIFY(files(session, QStringLiteral("draft-*.json")).isEmpty()); // clean: nothing
        session.editor()->endChange();
        maintenance->saveDraft();
        QVERIFY(settle(session));
        QVERIFY2(maintenance->message().startsWith(QStringLiteral("Черновик сохранён в ")),
                 qPrintable(maintenance->message()));
        QStringList drafts = files(session, QStringLiteral("draft-*.json"));
        QCOMPARE(drafts.size(), 1);
        const QString first = drafts.first();
        // Dated back by a minute so that the second draft is newer beyond doubt, even if both are
        // written within the same tick of the clock.
        QVERIFY(setModified(maintenance->recoveryDirectory() + u'/' + first,
                            QDateTime::currentDateTime().addSecs(-60)));
        QCOMPARE(readObject(maintenance->recoveryDirectory() + u'/' + first).value("reason").toString(),
                 QStringLiteral("Черновик"));

        // No new change is made in between: saving a draft does not count as saving the project,
        // so it still has unsaved changes and a second draft is written.
        maintenance->saveDraft();
        QVERIFY(settle(session));
        drafts = files(session, QStringLiteral("draft-*.json"));
        QCOMPARE(drafts.size(), 1);
        QVERIFY(drafts.first() != first);
        QVERIFY(maintenance->draftAvailable());
        QCOMPARE(maintenance->history().size(), 1);
        QVERIFY(maintenance->history().first().toMap().value("draft").toBool());

        QVERIFY(session.saveProject());
        // Without ".json" the pattern also covers the ".meta" files of the drafts, so neither may
        // be left.
        QVERIFY(files(session, QStringLiteral("draft-*")).isEmpty());
        QVERIFY(!maintenance->draftAvailable());
    }

    void draftRefusedWhileBusy_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("recording") << "recording";
        QTest::newRow("diagnostic run") << "runner";
        QTest::newRow("exchange") << "exchange";
    }

    void draftRefusedWhileBusy()
    {
        QFETCH(QString, condition);
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // The change is needed for the test to mean anything: a project without changes gets no
        // draft in any case, busy or not.
        session.editor()->endChange();
        if (condition == QLatin1String("recording")) {
            RecorderController::State state;
            state.recording = true;
            session.recorder()->setTestState(state);
        } else if (condition == QLatin1String("runner")) {
            session.diagnosticRunner()->setTestRunning(true);
        } else {
            session.editor()->setTestExchangeBusy(true);
        }
        session.maintenance()->saveDraft();
        // Checked straight after the call, without waiting: a refused draft must not even start a
        // job.
        QVERIFY(!session.backgroundTasks()->busy());
        // The pattern takes in everything, so a copy or a ".meta" left behind would fail the test
        // too.
        QVERIFY(files(session, QStringLiteral("*")).isEmpty());
    }

    void draftRaces_data()
    {
        QTest::addColumn<QString>("race");
        QTest::newRow("project about to change") << "close";
        QTest::newRow("save") << "save";
    }

    // The project changes or is saved while its draft is written: the draft
    // does not survive, whichever finishes first.
    void draftRaces()
    {
        QFETCH(QString, race);
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // Kept now because the "close" row has no project open when the files are counted.
        const QString folder = session.maintenance()->recoveryDirectory();
        session.editor()->endChange();
        session.maintenance()->saveDraft();
        // Shows that the race is real: the job is still under way when the project is closed or
        // saved. Waiting before this line would let the draft finish first and test nothing.
        QVERIFY(session.backgroundTasks()->busy());
        if (race == QLatin1String("close")) {
            session.closeProject();
            QVERIFY(!session.loaded());
        } else {
            QVERIFY(session.saveProject());
        }
        QVERIFY(settle(session));
        QVERIFY(recoveryFiles(folder, QStringLiteral("draft-*")).isEmpty());
        QVERIFY(!session.maintenance()->draftAvailable());
        // Both ways leave one copy behind, of the project with its unsaved changes on closing and
        // in the course of the save. Removing the draft must not take that copy with it.
        QCOMPARE(recoveryFiles(folder, QStringLiteral("copy-*.json")).size(), 1);
    }

    // Most rows spoil the content of the copy. "not an object" replaces the whole file, and "not
    // listed" and "folder part" change only the id passed to the restore.
    void restoreRefusesCrafted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not listed") << "unlisted";
        QTest::newRow("folder part") << "folder";
        QTest::newRow("other project") << "other";
        QTest::newRow("version 2") << "version";
        QTest::newRow("foreign name") << "name";
        QTest::newRow("name with folder") << "pathname";
        QTest::newRow("bad base64") << "base64";
        QTest::newRow("not JSON") << "json";
        QTest::newRow("required missing") << "required";
        QTest::newRow("not an object") << "array";
    }

    // A refused copy changes no file, neither the project's nor the recovery folder's.
    void restoreRefusesCrafted()
    {
        QFETCH(QString, kind);
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        QJsonObject copy = validCopy(session);
        QJsonArray documents = copy.value("documents").toArray();
        QString id;
        if (kind == QLatin1String("other")) {
            copy["project"] = path + QStringLiteral("x");
        } else if (kind == QLatin1String("version")) {
            copy["version"] = 2;
        } else if (kind == QLatin1String("name") || kind == QLatin1String("pathname")) {
            // Both names carry sound Base64 and JSON, so the name alone is at fault. The first
            // lies in the project's folder but is none of its documents. The second ends in a
            // proper name but points one folder up.
            documents.append(
                QJsonObject{{"name", kind == QLatin1String("name") ? QStringLiteral("p.layout.json")
                                                                   : QStringLiteral("../p.kvrd")},
                            {"data", QString::fromLatin1(QByteArray("{}").toBase64())}});
        } else if (kind == QLatin1String("base64")) {
            // "!!" is outside the Base64 alphabet. By default QByteArray::fromBase64 skips such
            // characters, so only strict decoding refuses this row.
            documents.append(QJsonObject{{"name", "p.vovezero.json"}, {"data", "e30=!!"}});
        } else if (kind == QLatin1String("json")) {
            // The Base64 is correct and only the decoded text is broken, so the check has to go
            // beyond decoding. The optional sidecar is used so that the required documents stay
            // complete.
            documents.append(QJsonObject{{"name", "p.vovezero.json"},
                                         {"data", QString::fromLatin1(QByteArray("{").toBase64())}});
        } else if (kind == QLatin1String("required")) {
            // Drops "p_model.json", the first name that validCopy() adds.
            documents.removeFirst();
        }
        // The array was taken out by value, so changes to it reach the copy only by being put
        // back.
        copy["documents"] = documents;
        id = craft(session, copy);
        // craft() takes only objects, so the array goes over the file afterwards. The entry stays
        // listed because the ".meta" is untouched.
        if (kind == QLatin1String("array"))
            writeFile(session.maintenance()->recoveryDirectory() + u'/' + id, "[1]");
        // The form of this id is right but no such copy was made, so it is missing from the
        // history.
        if (kind == QLatin1String("unlisted"))
            id = QStringLiteral("copy-00000000-0000-0000-0000-000000000000.json");
        // The path leaves the recovery folder and comes straight back to the crafted copy. The
        // file does exist, so the refusal has to come from the id and not from a failure to open
        // it.
        if (kind == QLatin1String("folder"))
            id = QStringLiteral("../") + QFileInfo(session.maintenance()->recoveryDirectory()).fileName() +
                 u'/' + id;

        // Both states are taken after the crafting and before the restore, so any difference comes
        // from the restore alone.
        const QStringList project = treeState(QFileInfo(path).absolutePath());
        const QStringList recovery = treeState(session.maintenance()->recoveryDirectory());
        QVERIFY(!session.maintenance()->restoreSnapshot(id));
        QCOMPARE(session.maintenance()->message(), unreadableText);
        QVERIFY(session.loaded());
        QCOMPARE(treeState(QFileInfo(path).absolutePath()), project);
        QCOMPARE(treeState(session.maintenance()->recoveryDirectory()), recovery);
    }

    void restoreRefusedWhileBusy_data()
    {
        QTest::addColumn<QString>("condition");
        // The row names double as the conditions compared below, so renaming a row here means
        // renaming it there.
        for (const char* row : {"device", "connecting", "recording", "live diagnostic", "diagnostic run",
                                "classifier build", "classifier test", "exchange"})
            QTest::newRow(row) << row;
    }

    void restoreRefusedWhileBusy()
    {
        QFETCH(QString, condition);
        const QString path = newProject();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // Made while nothing is busy, so that a listed copy of this very project exists and only
        // the condition can be the reason for the refusal.
        QVERIFY(session.maintenance()->createSnapshot());
        const QString id = session.maintenance()->history().first().toMap().value("id").toString();
        RecorderController::State state;
        // At most one of the four flags is set. For the last four rows all stay false, and one of
        // the calls below sets the condition instead.
        state.deviceOpen = condition == QLatin1String("device");
        state.connecting = condition == QLatin1String("connecting");
        state.recording = condition == QLatin1String("recording");
        state.diagnosticRunning = condition == QLatin1String("live diagnostic");
        session.recorder()->setTestState(state);
        if (condition == QLatin1String("diagnostic run"))
            session.diagnosticRunner()->setTestRunning(true);
        if (condition == QLatin1String("classifier build"))
            session.setTestClassifierJobs(true, {}, false);
        if (condition == QLatin1String("classifier test"))
            session.setTestClassifierJobs(false, QStringLiteral("r"), true);
        if (condition == QLatin1String("exchange"))
            session.editor()->setTestExchangeBusy(true);
        QVERIFY(!session.maintenance()->restoreSnapshot(id));
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Завершите текущие операции и отключите рекордер перед восстановлением."));
        QVERIFY(session.loaded());
    }

    // A copy without the settings sidecar restores the models and the project
    // file, leaves the sidecar alone and reopens the project.
    void restoreWithoutOptionalSidecar()
    {
        const QString path = newProject();
        const QString folder = QFileInfo(path).absolutePath();
        ProjectSession session;
        QVERIFY(session.openPath(path));
        // The sidecar does not exist yet, which is how the copy comes to lack it.
        QVERIFY(session.maintenance()->protect(QStringLiteral("Ручная копия"), true));
        const QString id = session.maintenance()->history().first().toMap().value("id").toString();
        // Written only after the copy. The restore must neither overwrite nor delete it, while the
        // two files changed next must get their old content back.
        QVERIFY(writeFile(folder + QStringLiteral("/p.vovezero.json"), "{\"kept\": true}"));
        QVERIFY(writeFile(folder + QStringLiteral("/p_points_model.json"), "[{}]"));
        QVERIFY(writeFile(folder + QStringLiteral("/p.kvrd"), "{\"projectTitle\": \"changed\"}"));

        // Set up after the first opening and before the restore, so it records only the reopening.
        QSignalSpy finished(&session, &ProjectSession::openingFinished);
        // The files are already back when this returns, while the reopening ends later with
        // openingFinished. That is why the contents are checked before the wait.
        QVERIFY(session.maintenance()->restoreSnapshot(id));
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Структура и настройки восстановлены. Открытие проекта…"));
        QCOMPARE(readFile(folder + QStringLiteral("/p.vovezero.json")), QByteArray("{\"kept\": true}"));
        QCOMPARE(readFile(folder + QStringLiteral("/p_points_model.json")), QByteArray("[]"));
        QCOMPARE(readFile(folder + QStringLiteral("/p.kvrd")), QByteArray("{\"projectTitle\": \"Test\"}"));
        // wait() counts only signals emitted after it is called, so this also requires that the
        // reopening did not end inside restoreSnapshot().
        QVERIFY(finished.wait(10000));
        QVERIFY(finished.first().first().toBool());
        QCOMPARE(session.filePath(), path);
        // The state before the restore was copied too.
        const QStringList reasons = [&] {
            QStringList out;
            for (const QVariant& entry : session.maintenance()->history())
                out << entry.toMap().value("reason").toString();
            return out;
        }();
        QVERIFY(reasons.contains(QStringLiteral("Перед восстановлением")));
    }

    // Plant.kvrd and plant.kvrd share one recovery folder: neither's listing
    // nor save removes the other's copies and drafts.
    void projectsDifferingInCaseKeepTheirFiles()
    {
        // The name cannot clash with the numbered folders of newProject(). The test needs a file
        // system that tells upper from lower case, as otherwise both names would be one project.
        const QString folder = m_root.filePath(QStringLiteral("case"));
        QVERIFY(QDir().mkpath(folder));
        makeProject(folder, QStringLiteral("plant"));
        makeProject(folder, QStringLiteral("Plant"));
        const QString lower = folder + QStringLiteral("/plant.kvrd");
        const QString upper = folder + QStringLiteral("/Plant.kvrd");

        ProjectSession session;
        ProjectMaintenance* maintenance = session.maintenance();
        QVERIFY(session.openPath(lower));
        const QString recovery = maintenance->recoveryDirectory();
        session.editor()->endChange();
        maintenance->saveDraft();
        QVERIFY(settle(session));
        QVERIFY(maintenance->createSnapshot());
        QVERIFY(maintenance->createSnapshot());
        const QStringList lowerFiles = recoveryFiles(recovery, QStringLiteral("*"));
        // One draft and two copies, each with its ".meta", make six files.
        QCOMPARE(lowerFiles.size(), 6);
        // Being older than anything Plant.kvrd will make, these files would be the first to go if
        // the retention counted both projects together.
        for (const QString& name : lowerFiles)
            QVERIFY(setModified(recovery + u'/' + name, QDateTime::currentDateTime().addSecs(-1000)));
        session.closeProject(); // dirty: one more copy of plant.kvrd
        // Listed again to include the copy made on closing, which is then dated back like the
        // rest.
        const QStringList lowerAll = recoveryFiles(recovery, QStringLiteral("*"));
        for (const QString& name : lowerAll)
            QVERIFY(setModified(recovery + u'/' + name, QDateTime::currentDateTime().addSecs(-1000)));

        QVERIFY(session.openPath(upper));
        QCOMPARE(maintenance->recoveryDirectory(), recovery);
        // The folder is shared and full of files, yet the list is empty: entries are chosen by the
        // project they name, not by the folder.
        QVERIFY(maintenance->history().isEmpty());
        // Ten copies reach the limit for Plant.kvrd alone. Together with the three of plant.kvrd
        // the folder holds thirteen, so a common count would have removed the older ones.
        for (int i = 0; i < 10; ++i)
            QVERIFY(maintenance->createSnapshot());
        session.editor()->endChange();
        maintenance->saveDraft();
        QVERIFY(settle(session));
        QVERIFY(maintenance->draftAvailable());
        // Ten copies and one draft.
        QCOMPARE(maintenance->history().size(), 11);
        for (const QString& name : lowerAll)
            QVERIFY2(QFileInfo::exists(recovery + u'/' + name), qPrintable(name));
        // A save removes the drafts of its own project, and the draft of plant.kvrd must outlive
        // it.
        QVERIFY(session.saveProject());
        for (const QString& name : lowerAll)
            QVERIFY2(QFileInfo::exists(recovery + u'/' + name), qPrintable(name));
        session.closeProject();

        QVERIFY(session.openPath(lower));
        // The draft, the two copies made by hand and the one made on closing.
        QCOMPARE(maintenance->history().size(), 4);
        QVERIFY(maintenance->draftAvailable());
    }

    // Unchanged documents are neither rewritten nor touched.
    void writerSkipsUnchangedDocuments()
    {
        const QString folder = m_root.filePath(QStringLiteral("writer"));
        QVERIFY(QDir().mkpath(folder));
        QString error;
        // An empty set of documents is a success, not an error.
        QVERIFY(ProjectMaintenance::writeDocuments({}, &error));
        const QString a = folder + QStringLiteral("/a.json");
        const QString b = folder + QStringLiteral("/b.kvrd");
        QVERIFY(writeFile(a, "[1]"));
        QVERIFY(writeFile(b, "{}"));
        // An hour back, so that any rewriting would show as a clearly newer time.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        QVERIFY(setModified(a, old));
        QVERIFY(setModified(b, old));
        const QStringList before = treeState(folder);
        QVERIFY(ProjectMaintenance::writeDocuments({{a, "[1]"}, {b, "{}"}}, &error));
        QCOMPARE(treeState(folder), before);
        const QString c = folder + QStringLiteral("/c.json");
        // One unchanged, one changed and one new document in a single call. That "a" keeps its old
        // time shows that skipping is decided for each document, even when others in the set are
        // written.
        QVERIFY(ProjectMaintenance::writeDocuments({{a, "[1]"}, {b, "{\"x\":1}"}, {c, "[]"}}, &error));
        QCOMPARE(QFileInfo(a).lastModified(), old);
        QCOMPARE(readFile(b), QByteArray("{\"x\":1}"));
        QCOMPARE(readFile(c), QByteArray("[]"));
        // The same string went into all three calls, so no success may leave a text in it.
        QVERIFY(error.isEmpty());
    }
};

// Supplies main() with an application object, which the waiting in these tests needs for its event
// loop. The ".moc" is included below because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TestProjectMaintenance)
#include "tst_project_maintenance.moc"
