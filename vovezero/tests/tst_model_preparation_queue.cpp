// The preparation road against a stand-in balsam written beside this test
// program (the first place the search looks): the exact argument list, the
// single-slot queue, cancellation, failure texts, a tool that cannot start and
// the kill of a running tool when the session goes.

#include "session_test_support.h"

#include "vovezero/session/project_session.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace session_test;

namespace {

// Modes through FAKE_BALSAM_MODE; every run appends its arguments, one a line,
// and a "--" line to FAKE_BALSAM_LOG, and writes its pid to FAKE_BALSAM_PID.
// The record goes in one write: a run killed as soon as its record shows
// (the queue cancels it) must not leave half a record for the next run's to
// join.
const QByteArray fakeBalsam = R"(#!/bin/sh
record=
for a in "$@"; do record="$record$a
"; done
printf '%s--\n' "$record" >> "$FAKE_BALSAM_LOG"
echo $$ > "$FAKE_BALSAM_PID"
while [ $# -gt 1 ]; do [ "$1" = --outputPath ] && out="$2"; shift; done
case "$FAKE_BALSAM_MODE" in
sleep) exec sleep 600 ;;
fail) printf '  broken mesh at line 3\n\n' >&2; exit 3 ;;
silent) exit 1 ;;
crash) kill -9 $$ ;;
noqml) exit 0 ;;
*) echo 'Node {}' > "$out/Scene.qml"; exit 0 ;;
esac
)";

// Splits the log into one string per run: "a\nb\n--\nc\n--\n" becomes "a\nb\n" and "c\n". Skipping
// empty parts drops the piece after the last separator, and an empty log gives an empty list.
QStringList runs(const QString& log)
{
    const QString text = QString::fromUtf8(readFile(log));
    QStringList out = text.split(QStringLiteral("--\n"), Qt::SkipEmptyParts);
    return out;
}

} // namespace

class TestModelPreparationQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_log;
    QString m_tool;

    void writeTool(const QByteArray& text)
    {
        // Removing the old file first creates a new one, so a shell still reading the previous
        // script keeps its own text. The execute permission must then be set again.
        QFile::remove(m_tool);
        QVERIFY(writeFile(m_tool, text));
        QVERIFY(QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    bool open(ProjectSession& session) { return session.openPath(m_folder + QStringLiteral("/plant.kvrd")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The blank and the Cyrillic letters make the argument check also cover paths that need
        // care with splitting and encoding.
        m_folder = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/проект 1");
        QDir().mkpath(m_folder + QStringLiteral("/media"));
        makeProject(m_folder, QStringLiteral("plant"));
        for (const char* name : {"a.obj", "b.obj", "c.obj"})
            QVERIFY(writeFile(m_folder + QStringLiteral("/media/") + QLatin1String(name), "v 0 0 0\n"));
        m_log = m_dir.filePath(QStringLiteral("log"));
        qputenv("FAKE_BALSAM_LOG", QFile::encodeName(m_log));
        qputenv("FAKE_BALSAM_PID", QFile::encodeName(m_dir.filePath(QStringLiteral("pid"))));
        m_tool = QCoreApplication::applicationDirPath() + QStringLiteral("/balsam");
        writeTool(fakeBalsam);
        // The other slots depend on this: with an installed balsam chosen instead, neither the log
        // nor the modes would have effect.
        QCOMPARE(ProjectSession::balsamExecutable(), m_tool);
    }

    void init()
    {
        QFile::remove(m_log);
        // The same models are requested in several slots with unchanged path, size and time, so a
        // scene left in the cache would be answered without starting the tool. Test mode keeps the
        // removal away from the user's own cache.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        // "ok" matches none of the script's named modes and so takes its last branch, which writes
        // a scene and exits with 0.
        qputenv("FAKE_BALSAM_MODE", "ok");
    }

    void argumentsAndSuccess()
    {
        ProjectSession session;
        QVERIFY(open(session));
        QSignalSpy finished(&session, &ProjectSession::modelPreparationFinished);
        QVERIFY(session.prepareModel(QStringLiteral("a.obj"), QStringLiteral("1")));
        QVERIFY(finished.wait(10000));
        const QString folder = ProjectSession::modelCacheDirectory(m_folder + QStringLiteral("/media/a.obj"));
        QCOMPARE(finished.first().at(1).toUrl(), QUrl::fromLocalFile(folder + QStringLiteral("/Scene.qml")));
        const QStringList expected{QStringLiteral("--outputPath"),
                                   folder,
                                   QStringLiteral("--disable-optimizeGraph"),
                                   QStringLiteral("--disable-optimizeMeshes"),
                                   QStringLiteral("--disable-preTransformVertices"),
                                   QStringLiteral("--splitLargeMeshes"),
                                   QStringLiteral("--joinIdenticalVertices"),
                                   QStringLiteral("--improveCacheLocality"),
                                   QStringLiteral("--findInstances"),
                                   m_folder + QStringLiteral("/media/a.obj")};
        // The comparison covers order as well as content, and a list of one element also shows
        // that the tool ran once.
        QCOMPARE(runs(m_log), QStringList{expected.join(u'\n') + u'\n'});
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("message");
        // The script writes leading blanks and two line breaks around this text; only the text
        // itself may reach the user.
        QTest::newRow("stderr, trimmed") << QByteArray("fail") << QStringLiteral("broken mesh at line 3");
        QTest::newRow("error without text")
            << QByteArray("silent") << QStringLiteral("Не удалось подготовить 3D-модель.");
        QTest::newRow("crash") << QByteArray("crash") << QStringLiteral("Не удалось подготовить 3D-модель.");
        // Here the tool exits with 0, so the exit code alone must not count as success.
        QTest::newRow("no scene file")
            << QByteArray("noqml") << QStringLiteral("Не удалось подготовить 3D-модель.");
    }

    void failures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, message);
        qputenv("FAKE_BALSAM_MODE", mode);
        ProjectSession session;
        QVERIFY(open(session));
        QSignalSpy failed(&session, &ProjectSession::modelPreparationFailed);
        QSignalSpy finished(&session, &ProjectSession::modelPreparationFinished);
        QVERIFY(session.prepareModel(QStringLiteral("b.obj"), QStringLiteral("7")));
        QVERIFY(failed.wait(10000));
        // QProcess can report one crash through both its error and its finish signal. The extra
        // time lets a second report arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.first(), (QList<QVariant>{QStringLiteral("b.obj"), message, QStringLiteral("7")}));
        QVERIFY(session.preparedModelUrl(QStringLiteral("b.obj")).isEmpty());
        // The next request converts again.
        qputenv("FAKE_BALSAM_MODE", "ok");
        // Created only now, this spy counts the retry alone. A start also shows that the failed
        // attempt was not remembered as prepared.
        QSignalSpy started(&session, &ProjectSession::modelPreparationStarted);
        QVERIFY(session.prepareModel(QStringLiteral("b.obj"), QStringLiteral("8")));
        QCOMPARE(started.size(), 1);
        QVERIFY(finished.wait(10000));
    }

    void toolThatCannotStart()
    {
        // The file exists and is executable, so the search still finds it; starting it fails
        // because its interpreter is missing.
        writeTool("#!/nonexistent/interpreter\n");
        ProjectSession session;
        QVERIFY(open(session));
        QSignalSpy failed(&session, &ProjectSession::modelPreparationFailed);
        QVERIFY(session.prepareModel(QStringLiteral("a.obj"), QStringLiteral("x")));
        QVERIFY(failed.wait(10000));
        QTest::qWait(50);
        // The working script goes back before the checks below, since a failed check leaves the
        // slot at once and later slots need the tool.
        writeTool(fakeBalsam);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        // The text must be the specific reason for the failed start, not the general sentence used
        // for a run that failed silently.
        QVERIFY(failed.first().at(1).toString() != QStringLiteral("Не удалось подготовить 3D-модель."));
    }

    void queueRules()
    {
        // In this mode the tool does not end by itself, so each change of state below comes from a
        // cancellation.
        qputenv("FAKE_BALSAM_MODE", "sleep");
        ProjectSession session;
        QVERIFY(open(session));
        QSignalSpy started(&session, &ProjectSession::modelPreparationStarted);
        QSignalSpy queued(&session, &ProjectSession::modelPreparationQueued);
        QSignalSpy cancelled(&session, &ProjectSession::modelPreparationCancelled);
        using Args = QList<QVariant>;

        QVERIFY(session.prepareModel(QStringLiteral("a.obj"), QStringLiteral("1")));
        // Repeating the running request with the same model and id is accepted but neither
        // restarts nor cancels it.
        QVERIFY(session.prepareModel(QStringLiteral("a.obj"), QStringLiteral("1")));
        // Waiting for the first record before cancelling keeps the later count of two exact; a
        // tool killed earlier might not have logged.
        QTRY_COMPARE(runs(m_log).size(), 1);
        QCOMPARE(started.size(), 1);

        // An unknown id changes nothing.
        session.cancelModelPreparation(QStringLiteral("nobody"));
        QCOMPARE(cancelled.size(), 0);

        // Another model: the first is cancelled, the second queued, then
        // started once the first has ended.
        QVERIFY(session.prepareModel(QStringLiteral("b.obj"), QStringLiteral("2")));
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(cancelled.first(), (Args{QStringLiteral("a.obj"), QStringLiteral("1")}));
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first(), (Args{QStringLiteral("b.obj"), QStringLiteral("2")}));
        // A later request replaces the queued one, which is announced.
        QVERIFY(session.prepareModel(QStringLiteral("c.obj"), QStringLiteral("3")));
        QCOMPARE(cancelled.size(), 2);
        QCOMPARE(cancelled.last(), (Args{QStringLiteral("b.obj"), QStringLiteral("2")}));
        // The slot becomes free only when the killed process has ended, which needs the event
        // loop, so this start cannot be checked at once.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, 5000);
        QCOMPARE(started.last(), (Args{QStringLiteral("c.obj"), QStringLiteral("3")}));
        QTRY_COMPARE(runs(m_log).size(), 2);
        // The second record belongs to c.obj, so the replaced b.obj did not reach the tool.
        QVERIFY(runs(m_log).last().endsWith(QStringLiteral("/media/c.obj\n")));

        // The same model under another id replaces the running one too.
        QVERIFY(session.prepareModel(QStringLiteral("c.obj"), QStringLiteral("4")));
        QCOMPARE(cancelled.last(), (Args{QStringLiteral("c.obj"), QStringLiteral("3")}));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 3, 5000);

        // Cancel by id.
        session.cancelModelPreparation(QStringLiteral("4"));
        QCOMPARE(cancelled.last(), (Args{QStringLiteral("c.obj"), QStringLiteral("4")}));
        const int before = cancelled.size();
        // Cancel all: a queued request and the running process.
        QVERIFY(session.prepareModel(QStringLiteral("a.obj"),
                                     QStringLiteral("5"))); // queued behind the killed one
        session.cancelModelPreparation(QString());
        // Request 4 was already announced as cancelled although its process may still be ending,
        // so only request 5 adds a signal.
        QCOMPARE(cancelled.size(), before + 1);
        QCOMPARE(cancelled.last(), (Args{QStringLiteral("a.obj"), QStringLiteral("5")}));
        // Gives the killed process time to end. A request left in the queue would start then and
        // raise the count to four.
        QTest::qWait(200);
        QCOMPARE(started.size(), 3);
    }

    void closingCancels()
    {
        qputenv("FAKE_BALSAM_MODE", "sleep");
        ProjectSession session;
        QVERIFY(open(session));
        QSignalSpy cancelled(&session, &ProjectSession::modelPreparationCancelled);
        QVERIFY(session.prepareModel(QStringLiteral("a.obj"), QStringLiteral("1")));
        session.closeProject();
        // The cancellation is announced inside closeProject, before the event loop runs again.
        QCOMPARE(cancelled.size(), 1);
    }

    void destructionKillsTheTool()
    {
        qputenv("FAKE_BALSAM_MODE", "sleep");
        const QString pidFile = m_dir.filePath(QStringLiteral("pid"));
        // An earlier slot may have left its pid here, and the check below would then look at the
        // wrong process.
        QFile::remove(pidFile);
        auto* session = new ProjectSession;
        QVERIFY(open(*session));
        QVERIFY(session->prepareModel(QStringLiteral("a.obj"), QStringLiteral("1")));
        // The shell creates the file before it writes the number, so existence is not enough; the
        // content must have arrived.
        QTRY_VERIFY(!readFile(pidFile).trimmed().isEmpty());
        const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt());
        QVERIFY(pid > 0);
        // The tool sleeps past the test's own timeout: only its kill lets the
        // delete return.
        delete session;
        // Signal 0 sends nothing and only asks whether the pid exists. An ended but unreaped child
        // would still count as existing. The script's exec keeps the shell's pid for the sleeping
        // command, so this pid is the right one.
        QVERIFY(::kill(pid, 0) != 0); // ended and reaped
    }
};

QTEST_MAIN(TestModelPreparationQueue)
#include "tst_model_preparation_queue.moc"
