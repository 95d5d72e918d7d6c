// 3D model preparation with the real Qt balsam on a one-triangle OBJ: the
// scene, the ready marker, answers without a process, new versions and
// invalidation; and the Quick 3D presence test.

#include "session_test_support.h"

#include "vovezero/session/model_cache_protection.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/quick3d_presence.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace session_test;

// The slots run in declaration order over one project folder and one model copy made by
// initTestCase. The conversion slot leaves that copy with a later modification time, so a slot
// added after it must ask for the cache folder again instead of assuming an earlier one.
class TestModelPreparation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_model;

private slots:
    void initTestCase()
    {
        // Test mode has to be on before a session asks for the cache location, or converted scenes
        // would land in the user's own cache.
        QStandardPaths::setTestModeEnabled(true);
        const QString folder = QDir(m_dir.path()).canonicalPath();
        makeProject(folder, QStringLiteral("plant"));
        QDir().mkpath(folder + QStringLiteral("/media"));
        m_model = folder + QStringLiteral("/media/Tri.obj");
        // The copy gives the class a file whose time it may change; the source data stays as it
        // is. QFile::copy refuses to overwrite, which holds here because the folder is new.
        QVERIFY(QFile::copy(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/data/Tri.obj"),
                            m_model));
    }

    void quick3DPresence()
    {
        QTemporaryDir folder;
        QVERIFY(!Quick3DPresence::hasModuleAt(folder.path()));
        QVERIFY(!Quick3DPresence::hasModuleAt(QString()));
        QDir().mkpath(folder.filePath(QStringLiteral("QtQuick3D/qmldir"))); // a folder is not enough
        QVERIFY(!Quick3DPresence::hasModuleAt(folder.path()));
        // The directory must go first, because a file cannot be written under a name that a
        // directory still holds.
        QDir(folder.filePath(QStringLiteral("QtQuick3D/qmldir"))).removeRecursively();
        QVERIFY(writeFile(folder.filePath(QStringLiteral("QtQuick3D/qmldir")), "module QtQuick3D\n"));
        QVERIFY(Quick3DPresence::hasModuleAt(folder.path()));
        ProjectSession session;
        QVERIFY(session.quick3DAvailable()); // installed on the build machine
    }

    void cacheFolderFollowsTheVersion()
    {
        const QString first = ProjectSession::modelCacheDirectory(m_model);
        QCOMPARE(first.section(u'/', 0, -2), ProjectMaintenance::cacheRoot());
        // A SHA-256 digest has 32 bytes, hence 64 hexadecimal characters as the folder name.
        QCOMPARE(first.section(u'/', -1).size(), 64);
        // The digest of the version key, computed independently.
        const QFileInfo info(m_model);
        // Path, size and time in milliseconds follow a fixed prefix. A 100-byte /p/Tri.obj
        // modified at 1700000000000 gives "unmerged-picking-v2|/p/Tri.obj|100|1700000000000", so a
        // change in one part leads to another folder.
        const QByteArray key = "unmerged-picking-v2|" + m_model.toUtf8() + '|' +
                               QByteArray::number(info.size()) + '|' +
                               QByteArray::number(info.lastModified().toMSecsSinceEpoch());
        QCOMPARE(first.section(u'/', -1),
                 QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()));
        // The path is hashed as text, so a second spelling of the same file must be normalised
        // first or it would be converted twice.
        QCOMPARE(
            ProjectSession::modelCacheDirectory(QFileInfo(m_model).path() + QStringLiteral("/./Tri.obj")),
            first);
        // A missing file has no size or time to build a key from, and the answer is an empty
        // string.
        QVERIFY(ProjectSession::modelCacheDirectory(m_model + QStringLiteral(".missing")).isEmpty());
    }

    void preparesOnceWithBalsam()
    {
        QVERIFY(!ProjectSession::balsamExecutable().isEmpty());
        ProjectSession session;
        QVERIFY(session.openPath(QDir(m_dir.path()).canonicalPath() + QStringLiteral("/plant.kvrd")));
        QSignalSpy started(&session, &ProjectSession::modelPreparationStarted);
        QSignalSpy finished(&session, &ProjectSession::modelPreparationFinished);
        QSignalSpy failed(&session, &ProjectSession::modelPreparationFailed);
        const QString folder = ProjectSession::modelCacheDirectory(m_model);

        // The random temporary path is part of the key, so a cache left by an earlier run cannot
        // answer here.
        QVERIFY(session.preparedModelUrl(QStringLiteral("Tri.obj")).isEmpty());
        QVERIFY(session.prepareModel(QStringLiteral("Tri.obj"), QStringLiteral("r1")));
        QCOMPARE(started.size(), 1);
        // Protection has to be in place when the call returns, while the tool may still be writing
        // into the folder.
        QVERIFY(session.maintenance()->cacheProtection()->isProtected(folder));
        QVERIFY(finished.wait(20000));
        QCOMPARE(failed.size(), 0);
        // The real tool names the scene after its source, so Tri.obj becomes Tri.qml.
        const QUrl scene = QUrl::fromLocalFile(folder + QStringLiteral("/Tri.qml"));
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("Tri.obj"));
        QCOMPARE(finished.first().at(1).toUrl(), scene);
        QCOMPARE(finished.first().at(2).toString(), QStringLiteral("r1"));
        QCOMPARE(readFile(folder + QStringLiteral("/.ready")), QByteArray("ready\n"));
        QCOMPARE(session.preparedModelUrl(QStringLiteral("Tri.obj")), scene);

        // Prepared: answered during the call, no process.
        QVERIFY(session.prepareModel(QStringLiteral("Tri.obj"), QStringLiteral("r2")));
        QCOMPARE(started.size(), 1);
        // No event loop runs between the request and this check, so the second signal must have
        // been emitted inside prepareModel.
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.last().at(2).toString(), QStringLiteral("r2"));

        // After invalidation the tool runs again into the same folder.
        session.invalidatePreparedModel(QStringLiteral("Tri.obj"));
        QVERIFY(session.preparedModelUrl(QStringLiteral("Tri.obj")).isEmpty());
        QVERIFY(session.prepareModel(QStringLiteral("Tri.obj"), QStringLiteral("r3")));
        QCOMPARE(started.size(), 2);
        // The process end arrives through the event loop, so this wait catches the new signal and
        // not the two already recorded.
        QVERIFY(finished.wait(20000));
        QCOMPARE(session.preparedModelUrl(QStringLiteral("Tri.obj")), scene);

        // A touched model is a new version, unprepared until prepared again.
        QVERIFY(setModified(m_model, QDateTime::currentDateTime().addSecs(60)));
        // Only the time part of the key moved, by about 60 seconds; the old scene still exists but
        // belongs to another folder.
        QVERIFY(session.preparedModelUrl(QStringLiteral("Tri.obj")).isEmpty());
        QVERIFY(session.prepareModel(QStringLiteral("Tri.obj"), QStringLiteral("r4")));
        QCOMPARE(started.size(), 3);
        QVERIFY(finished.wait(20000));
        const QString next = ProjectSession::modelCacheDirectory(m_model);
        QVERIFY(next != folder);
        QCOMPARE(finished.last().at(1).toUrl(), QUrl::fromLocalFile(next + QStringLiteral("/Tri.qml")));
        QCOMPARE(failed.size(), 0);
    }

    void refusals()
    {
        ProjectSession session;
        QSignalSpy failed(&session, &ProjectSession::modelPreparationFailed);
        // No project: the name resolves to nothing.
        QVERIFY(!session.prepareModel(QStringLiteral("Tri.obj"), QStringLiteral("a")));
        QVERIFY(session.openPath(QDir(m_dir.path()).canonicalPath() + QStringLiteral("/plant.kvrd")));
        QVERIFY(!session.prepareModel(QStringLiteral("none.obj"), QStringLiteral("b")));
        // This path leads from media to the project file, which does exist, so the refusal comes
        // from where the name points and not from a missing file.
        QVERIFY(!session.prepareModel(QStringLiteral("../plant.kvrd"), QStringLiteral("c")));
        // Refusals are reported during the call as well as by the false result, so no wait is
        // needed.
        QCOMPARE(failed.size(), 3);
        for (const auto& args : std::as_const(failed))
            QCOMPARE(args.at(1).toString(), QStringLiteral("Файл 3D-модели не найден."));
        QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("none.obj"));
        QCOMPARE(failed.at(1).at(2).toString(), QStringLiteral("b"));
    }
};

QTEST_MAIN(TestModelPreparation)
#include "tst_model_preparation.moc"
