// The project maintenance's cache part: the persisted limit, one job at a time,
// the automatic limit check, protection marks, messages and cancellation.

#include "vovezero/common/background_tasks.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <sys/time.h>

namespace {

// Waits until no job runs and the maintenance has taken in the result.
bool settle(ProjectSession& session)
{
    // The first check is started one turn after a session is constructed. Without this turn
    // nothing would be busy yet, and the loop would end before the check had begun.
    QCoreApplication::processEvents();
    QDeadlineTimer deadline(10000);
    // Both are awaited, as the maintenance also has to process the result on this thread; qWait()
    // runs the events for that. The deadline turns a hang into a failed test.
    while ((session.backgroundTasks()->busy() || session.maintenance()->cacheBusy()) &&
           !deadline.hasExpired())
        QTest::qWait(5);
    return !session.maintenance()->cacheBusy();
}

// A model folder with one sparse file of `size` bytes, modified `age` s ago.
QString makeModel(char digit, qint64 size, int age)
{
    // One digit repeated 64 times forms a valid model folder name, so '1' to '6' give six distinct
    // models.
    const QString path = ProjectMaintenance::cacheRoot() + u'/' + QString(64, QLatin1Char(digit));
    QDir().mkpath(path);
    QFile file(path + QStringLiteral("/scene.qml"));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    file.close();
    // Set after the file exists, because creating it updates the folder's time.
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= age;
    times[1] = times[0];
    utimes(QFile::encodeName(path).constData(), times);
    return path;
}

// The cache limit is set in MiB and the sizes are reported in bytes; this converts between them.
const qint64 mib = 1048576;

} // namespace

class TestModelCacheMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // cleanup() removes the entire cache root after each test, so the standard locations must be
    // switched to the test ones before the first of them runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void cleanup()
    {
        QDir(ProjectMaintenance::cacheRoot()).removeRecursively();
        // Removing the key brings back the default of 1024 for the next test or data row;
        // limitClampsAndPersists() expects to start from it.
        QSettings().remove(QStringLiteral("cache/modelLimitMb"));
    }

    void limitClampsAndPersists_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("below") << 50 << 128;
        QTest::newRow("above") << 20000 << 16384;
        QTest::newRow("inside") << 4096 << 4096;
        // The lower bound itself is a legal value and is stored as it is.
        QTest::newRow("lowest") << 128 << 128;
    }

    void limitClampsAndPersists()
    {
        QFETCH(int, value);
        QFETCH(int, stored);
        {
            ProjectSession session;
            // Lets the startup check finish first, so that its signals are not mistaken for
            // effects of the new limit.
            QVERIFY(settle(session));
            QCOMPARE(session.maintenance()->cacheLimitMb(), 1024);
            QSignalSpy changed(session.maintenance(), &ProjectMaintenance::changed);
            session.maintenance()->setCacheLimitMb(value);
            QCOMPARE(session.maintenance()->cacheLimitMb(), stored);
            // The clamped value is what gets stored: 50 ends up as 128 in the settings too.
            QCOMPARE(QSettings().value(QStringLiteral("cache/modelLimitMb")).toInt(), stored);
            QVERIFY(settle(session));
            changed.clear();
            // The same value once more: nothing happens, no job starts.
            session.maintenance()->setCacheLimitMb(value);
            // In the "below" row 50 is passed again while 128 is in force. The comparison has to
            // come after clamping, or this would count as a change and start another job.
            QCOMPARE(changed.size(), 0);
            QVERIFY(!session.backgroundTasks()->busy());
        }
        // The first session is already destroyed here, so the value can only come from the
        // settings.
        ProjectSession next;
        QCOMPARE(next.maintenance()->cacheLimitMb(), stored);
        QVERIFY(settle(next));
    }

    void storedLimitIsClamped()
    {
        // Settings can hold a value that never went through the setter, so the limit is clamped on
        // reading as well.
        QSettings().setValue(QStringLiteral("cache/modelLimitMb"), 5);
        ProjectSession session;
        QCOMPARE(session.maintenance()->cacheLimitMb(), 128);
        QVERIFY(settle(session));
    }

    // The automatic check after a limit change deletes the two oldest of three
    // 100 MiB folders under 128 MiB and reports it.
    void automaticCheckKeepsTheLimit()
    {
        const QString oldest = makeModel('1', 100 * mib, 300);
        const QString middle = makeModel('2', 100 * mib, 200);
        const QString newest = makeModel('3', 100 * mib, 100);
        QVERIFY(!newest.isEmpty());
        ProjectSession session;
        ProjectMaintenance* maintenance = session.maintenance();
        QVERIFY(settle(session)); // the check one turn after construction, at 1024 MiB
        // 300 MiB lies below the default of 1024, so the startup check only counts and all three
        // folders are still there when the limit drops.
        QCOMPARE(maintenance->cacheEntries(), 3);
        QCOMPARE(maintenance->cacheBytes(), 300 * mib);
        maintenance->setCacheLimitMb(128);
        // The busy mark is set before the setter returns, so a caller can rely on it without
        // waiting for an event.
        QVERIFY(maintenance->cacheBusy());
        QVERIFY(settle(session));
        QCOMPARE(maintenance->message(),
                 QStringLiteral("Кэш: удалено папок 2. Занятые модели сохранены. Ошибок: 0."));
        QCOMPARE(maintenance->cacheEntries(), 1);
        QCOMPARE(maintenance->cacheBytes(), 100 * mib);
        QVERIFY(!QFileInfo::exists(oldest));
        QVERIFY(!QFileInfo::exists(middle));
        QVERIFY(QFileInfo::exists(newest));
    }

    void protectionLastsUntilRelease()
    {
        // At 200 MiB this folder exceeds the limit of 128 alone and is also the older one, so
        // without protection it would be the first to go.
        const QString used = makeModel('4', 200 * mib, 300);
        const QString unused = makeModel('5', 10, 100);
        ProjectSession session;
        ProjectMaintenance* maintenance = session.maintenance();
        QVERIFY(settle(session));
        maintenance->protectCacheDirectory(used);
        maintenance->setCacheLimitMb(128);
        QVERIFY(settle(session));
        // A manual clearing ignores the limit and takes every unprotected folder, so the 10-byte
        // one goes too.
        maintenance->clearUnusedCache();
        QVERIFY(settle(session));
        QVERIFY(QFileInfo::exists(used));
        QVERIFY(!QFileInfo::exists(unused));
        QCOMPARE(maintenance->cacheEntries(), 1);
        // Releasing starts a check by itself; no further call is needed to bring the cache back
        // under the limit.
        maintenance->releaseCacheDirectories(); // over the limit now: it goes
        QVERIFY(settle(session));
        QVERIFY(!QFileInfo::exists(used));
        QCOMPARE(maintenance->cacheEntries(), 0);
    }

    void oneJobAtATimeAndCancelWhileQueued()
    {
        makeModel('6', 10, 10);
        ProjectSession session;
        ProjectMaintenance* maintenance = session.maintenance();
        QVERIFY(settle(session));
        const QString before = maintenance->message();
        // The first call occupies the single slot and the next two are dropped, not queued. The
        // title below shows which one ran, and the entry count of 1 afterwards shows that no
        // clearing followed.
        maintenance->inspectCache();
        maintenance->inspectCache();
        maintenance->clearUnusedCache();
        const QList<QVariant> tasks = session.backgroundTasks()->tasks();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().toMap().value("title").toString(), QStringLiteral("Проверка кэша моделей"));
        QVERIFY(settle(session));
        QCOMPARE(maintenance->message(), before); // an inspection leaves the message alone
        QCOMPARE(maintenance->cacheEntries(), 1);

        // Two slow jobs occupy the pool's threads, so the cache job stays queued.
        std::atomic<bool> release{false};
        for (int i = 0; i < 2; ++i)
            session.backgroundTasks()->submit(QStringLiteral("busy"), [&](const auto&, const auto&) {
                while (!release.load())
                    QThread::msleep(2);
                return BackgroundTasks::Result{};
            });
        maintenance->clearUnusedCache();
        const QList<QVariant> queued = session.backgroundTasks()->tasks();
        QCOMPARE(queued.size(), 3);
        QCOMPARE(queued.last().toMap().value("title").toString(), QStringLiteral("Очистка кэша моделей"));
        // Cancelled before it got a thread, yet the maintenance still has to learn of it, or it
        // would stay busy and refuse later requests.
        session.backgroundTasks()->cancel(queued.last().toMap().value("id").toString());
        release = true;
        QVERIFY(settle(session));
        QCOMPARE(maintenance->message(), QStringLiteral("Операция с кэшем отменена."));
        // The last measured figures stay in place, since a cancelled job brings no new ones.
        QCOMPARE(maintenance->cacheEntries(), 1);
        QVERIFY(QFileInfo::exists(ProjectMaintenance::cacheRoot() + u'/' + QString(64, u'6')));
    }

    void rootAsLinkIsReported()
    {
        QTemporaryDir elsewhere;
        // Drops the last path component: the parent must exist for the link to be created, while
        // the cache root itself must not.
        QDir().mkpath(ProjectMaintenance::cacheRoot().section(u'/', 0, -2));
        QVERIFY(QFile::link(elsewhere.path(), ProjectMaintenance::cacheRoot()));
        ProjectSession session;
        // No cache call is made here; the check at startup alone has to produce the message.
        QVERIFY(settle(session));
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Папка кэша является ссылкой; очистка отменена."));
        // Removes the link and not the folder behind it, so that cleanup() does not work through
        // it.
        QFile::remove(ProjectMaintenance::cacheRoot());
    }

    void clearMemoryCache()
    {
        ProjectSession session;
        QVERIFY(settle(session));
        QSignalSpy cleared(&session, &ProjectSession::memoryCachesCleared);
        // Takes effect within the call: the signal and the message are checked at once, without
        // waiting for a job.
        session.maintenance()->clearMemoryCache();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(session.maintenance()->message(),
                 QStringLiteral("Кэш результатов и предварительных графиков в памяти очищен."));
    }
};

QTEST_MAIN(TestModelCacheMaintenance)
#include "tst_model_cache_maintenance.moc"
