// The prepared-model cache pass: which folders take part, what is deleted and
// in which order, links, protection under a concurrent caller, cancellation.

#include "vovezero/session/model_cache_job.h"
#include "vovezero/session/model_cache_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sys/time.h>
#include <thread>

namespace {

// Sixty-four lowercase hex digits, the form of name that the job accepts as a model folder.
const QString hexA = QString(64, u'a');
const QString hexB = QString(64, u'b');
const QString hexC = QString(64, u'c');

// Growing the file by resize() writes no data, so folders of 100 MiB cost almost no time or disk
// space.
bool writeSized(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

// A folder with one (sparse) file of `size` bytes, modified `age` seconds ago.
bool makeFolder(const QString& path, qint64 size, int age)
{
    // mkpath() creates the missing parents too, so callers need not prepare the path.
    if (!QDir().mkpath(path + QStringLiteral("/meshes")) ||
        !writeSized(path + QStringLiteral("/meshes/m.mesh"), size))
        return false;
    // The first element is the access time, the second the modification time. Dating comes last,
    // because creating "meshes" inside the folder updates the folder's own time. Only the top
    // folder is dated; the mesh file keeps the current time.
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= age;
    times[1] = times[0];
    return utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Runs one pass and hands its result straight back, so no event loop is needed. The default cancel
// flag is built anew for each call and cannot carry a cancellation from one pass to the next.
BackgroundTasks::Result
runJob(const QString& root, const std::shared_ptr<ModelCacheProtection>& protection, bool clearUnused,
       bool automatic, qint64 limit = 0,
       BackgroundTasks::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false))
{
    ModelCacheJob::Options options{root, protection, clearUnused, automatic, limit};
    return ModelCacheJob::run(options, cancel, {});
}

} // namespace

class TestModelCacheJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_serial = 0;

    // The number goes into the parent folder, not into the last component. That leaves a separate
    // parent per root, which a test can link to without touching the cache folder itself.
    QString newRoot()
    {
        const QString root = m_dir.filePath(QStringLiteral("root%1/prepared-models").arg(++m_serial));
        QDir().mkpath(root);
        return QFileInfo(root).canonicalFilePath();
    }

private slots:
    // Two forms take part: exactly 64 lowercase hex digits, or "retired-" followed by a UUID with
    // or without braces. The other rows miss one of them by a single property such as case, length
    // or a wrong digit.
    void folderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("takesPart");
        QTest::newRow("model") << hexA << true;
        QTest::newRow("upper hex") << QString(64, u'A') << false;
        QTest::newRow("63 chars") << QString(63, u'a') << false;
        QTest::newRow("65 chars") << QString(65, u'a') << false;
        QTest::newRow("non-hex") << QString(63, u'a') + u'g' << false;
        QTest::newRow("retired") << QStringLiteral("retired-0f8fad5b-d9cb-469f-a165-70867728950e") << true;
        QTest::newRow("retired braces")
            << QStringLiteral("retired-{0f8fad5b-d9cb-469f-a165-70867728950e}") << true;
        QTest::newRow("retired no uuid") << QStringLiteral("retired-x") << false;
        QTest::newRow("Retired upper")
            << QStringLiteral("Retired-0f8fad5b-d9cb-469f-a165-70867728950e") << false;
        QTest::newRow("other") << QStringLiteral("notes") << false;
    }

    void folderNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, takesPart);
        QCOMPARE(ModelCacheJob::isModelFolderName(name) || ModelCacheJob::isRetiredFolderName(name),
                 takesPart);
        // Measured and deleted only when it takes part.
        const QString root = newRoot();
        QVERIFY(makeFolder(root + u'/' + name, 1000, 10));
        const auto result = runJob(root, std::make_shared<ModelCacheProtection>(), true, false);
        QCOMPARE(result.value("success").toBool(), true);
        // The count is taken after the deletions and leaves out foreign folders, so it is 0 in
        // both cases. Only the removed figure tells them apart.
        QCOMPARE(result.value("count").toInt(), 0);
        QCOMPARE(result.value("removed").toInt(), takesPart ? 1 : 0);
        QCOMPARE(QFileInfo::exists(root + u'/' + name), !takesPart);
        // Looking at the whole root also catches a folder that was moved to another name instead
        // of being deleted.
        QVERIFY(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == (takesPart ? 0 : 1));
    }

    // Three folders of 100 MiB under a 128 MiB limit: the two oldest go.
    void automaticCheckDeletesOldestOverLimit()
    {
        const QString root = newRoot();
        const qint64 mib100 = 100 * 1048576LL;
        // By age the order is A, C, B, while by name it is A, B, C. A pass that went by name would
        // keep C, so the survivor shows that age decides.
        QVERIFY(makeFolder(root + u'/' + hexA, mib100, 300)); // oldest
        QVERIFY(makeFolder(root + u'/' + hexC, mib100, 200));
        QVERIFY(makeFolder(root + u'/' + hexB, mib100, 100)); // newest
        const auto protection = std::make_shared<ModelCacheProtection>();

        // With both flags off the pass only measures: 300 MiB against a limit of 128 MiB is
        // reported, and nothing is deleted.
        const auto inspected = runJob(root, protection, false, false, 128 * 1048576LL);
        QCOMPARE(inspected.value("count").toInt(), 3);
        QCOMPARE(inspected.value("bytes").toLongLong(), 3 * mib100);
        QCOMPARE(inspected.value("removed").toInt(), 0);

        // 300 MiB is over the limit, and so is 200 after the first deletion; 100 fits under 128,
        // so the pass stops there.
        const auto result = runJob(root, protection, false, true, 128 * 1048576LL);
        QCOMPARE(result.value("success").toBool(), true);
        QCOMPARE(result.value("removed").toInt(), 2);
        QCOMPARE(result.value("failures").toInt(), 0);
        QCOMPARE(result.value("count").toInt(), 1);
        QCOMPARE(result.value("bytes").toLongLong(), mib100);
        QVERIFY(!QFileInfo::exists(root + u'/' + hexA));
        QVERIFY(!QFileInfo::exists(root + u'/' + hexC));
        QVERIFY(QFileInfo::exists(root + u'/' + hexB));
    }

    void protectedFolderSurvivesUntilReleased()
    {
        const QString root = newRoot();
        QVERIFY(makeFolder(root + u'/' + hexA, 10, 20));
        QVERIFY(makeFolder(root + u'/' + hexB, 10, 10));
        const auto protection = std::make_shared<ModelCacheProtection>();
        // The key is cleaned and case-folded.
        protection->protect(root.toUpper() + QStringLiteral("/./") + hexA.toUpper() + u'/');
        auto result = runJob(root, protection, true, false);
        QCOMPARE(result.value("removed").toInt(), 1);
        // The protected folder is left out of the deletion but still counted as part of the cache.
        QCOMPARE(result.value("count").toInt(), 1);
        QVERIFY(QFileInfo::exists(root + u'/' + hexA));
        // The jobs share this object, so the next pass sees the release without being told.
        protection->releaseAll();
        result = runJob(root, protection, true, false);
        QCOMPARE(result.value("removed").toInt(), 1);
        QVERIFY(!QFileInfo::exists(root + u'/' + hexA));
    }

    // A cache reached through a linked parent folder: the protection made with
    // the linked path still holds against the job's canonical paths.
    void protectionThroughALinkedParent()
    {
        const QString real = newRoot();
        QVERIFY(makeFolder(real + u'/' + hexA, 10, 10));
        const QString linked = m_dir.filePath(QStringLiteral("linked-parent%1").arg(m_serial));
        // The link stands for the parent of the cache, so the last component of the root is still
        // a real folder. A root that is itself a link is refused further down.
        QVERIFY(QFile::link(QFileInfo(real).path(), linked));
        const QString root = linked + QStringLiteral("/prepared-models");
        const auto protection = std::make_shared<ModelCacheProtection>();
        protection->protect(root + u'/' + hexA);
        const auto result = runJob(root, protection, true, false);
        QCOMPARE(result.value("count").toInt(), 1);
        QCOMPARE(result.value("removed").toInt(), 0);
        QVERIFY(QFileInfo::exists(real + u'/' + hexA));
    }

    // A link inside a model folder to a folder of files outside the cache:
    // counted, never deleted, never followed, no failure.
    void folderWithLinkIsKept()
    {
        const QString root = newRoot();
        const QString outside = m_dir.filePath(QStringLiteral("outside%1").arg(m_serial));
        // The target is much larger than the 100 bytes in the model folder: following the link
        // would show up as 5100.
        QVERIFY(makeFolder(outside, 5000, 0));
        QVERIFY(makeFolder(root + u'/' + hexA, 100, 10));
        QVERIFY(QFile::link(outside, root + u'/' + hexA + QStringLiteral("/meshes/out")));
        QVERIFY(ModelCacheJob::containsLink(root + u'/' + hexA));
        // Once as a manual clearing and once as an automatic check. With a limit of 0 the folder
        // is over it in both sense and size, so the link is the only thing that keeps it. The
        // second turn relies on the first having left the folder in place.
        for (const bool automatic : {false, true}) {
            const auto result =
                runJob(root, std::make_shared<ModelCacheProtection>(), !automatic, automatic, 0);
            QCOMPARE(result.value("success").toBool(), true);
            QCOMPARE(result.value("count").toInt(), 1);
            QCOMPARE(result.value("bytes").toLongLong(), 100); // the link's target is not measured
            QCOMPARE(result.value("removed").toInt(), 0);
            // Keeping the folder is a decision, not an error, so it must not be reported as a
            // failed deletion.
            QCOMPARE(result.value("failures").toInt(), 0);
        }
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/meshes/m.mesh")));
        QVERIFY(QFileInfo::exists(root + u'/' + hexA + QStringLiteral("/meshes/m.mesh")));
    }

    // A model folder name that is itself a link is not listed at all.
    void linkedModelFolderIsIgnored()
    {
        const QString root = newRoot();
        const QString outside = m_dir.filePath(QStringLiteral("outside%1").arg(m_serial));
        QVERIFY(makeFolder(outside, 700, 0));
        QVERIFY(QFile::link(outside, root + u'/' + hexA));
        const auto result = runJob(root, std::make_shared<ModelCacheProtection>(), true, false);
        // Compare the test above: a link inside a model folder leaves the folder counted, while a
        // link in place of one is passed over.
        QCOMPARE(result.value("count").toInt(), 0);
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/meshes/m.mesh")));
    }

    void rootAsLinkStops()
    {
        const QString real = newRoot();
        QVERIFY(makeFolder(real + u'/' + hexA, 10, 10));
        const QString link = m_dir.filePath(QStringLiteral("linked-root"));
        QVERIFY(QFile::link(real, link));
        const auto result = runJob(link, std::make_shared<ModelCacheProtection>(), true, false);
        // Nothing is measured or deleted through a linked root; the pass ends with an error that
        // can be shown to the user.
        QCOMPARE(result.value("success").toBool(), false);
        QCOMPARE(result.value("error").toString(),
                 QStringLiteral("Папка кэша является ссылкой; очистка отменена."));
        QVERIFY(QFileInfo::exists(real + u'/' + hexA));
    }

    // A cache that has not been created yet is an empty one, not a failure.
    void missingRootIsEmptySuccess()
    {
        const auto result = runJob(m_dir.filePath(QStringLiteral("nowhere")),
                                   std::make_shared<ModelCacheProtection>(), true, false);
        QCOMPARE(result.value("success").toBool(), true);
        QCOMPARE(result.value("count").toInt(), 0);
        QCOMPARE(result.value("bytes").toLongLong(), 0);
    }

    void cancelledFlagStopsWithoutDeleting()
    {
        const QString root = newRoot();
        QVERIFY(makeFolder(root + u'/' + hexA, 10, 10));
        const auto result = runJob(root, std::make_shared<ModelCacheProtection>(), true, false, 0,
                                   std::make_shared<std::atomic<bool>>(true));
        QCOMPARE(result.value("cancelled").toBool(), true);
        // A cancelled result has no "success" key at all, so a caller has to look at "cancelled"
        // first. Reading only "success" would give false, the same as for an error.
        QVERIFY(!result.contains("success"));
        QVERIFY(QFileInfo::exists(root + u'/' + hexA));
    }

    // A folder whose protection was in place while it still had its own name
    // is never deleted, however the caller and the job interleave.
    void protectionRacingAJob()
    {
        const QString root = newRoot();
        const auto protection = std::make_shared<ModelCacheProtection>();
        for (int round = 0; round < 20; ++round) {
            QStringList paths;
            for (int i = 0; i < 40; ++i) {
                // Decimal digits are also hex digits, so a number padded to 64 places is a valid
                // model name. Round 3 with i = 7 gives 307, and since i stays below 100 no name
                // repeats between rounds.
                const QString name = QStringLiteral("%1").arg(round * 100 + i, 64, 10, QLatin1Char('0'));
                paths << root + u'/' + name;
                QVERIFY(makeFolder(paths.last(), 1, 40 - i));
            }
            QStringList mustSurvive;
            // The lambda borrows the locals by reference, so the thread must end before they do.
            // There is no QVERIFY before join(): a failing one returns at once, and destroying a
            // joinable thread terminates the program.
            std::thread job([&] { runJob(root, protection, true, false); });
            for (const QString& path : std::as_const(paths)) {
                protection->protect(path);
                // Checked after protecting, not before. A folder seen first could be deleted
                // before its protection takes hold, which is allowed; one that still exists
                // afterwards must stay.
                if (QFileInfo::exists(path))
                    mustSurvive << path;
            }
            job.join();
            // Looks for the file inside, since a folder that was emptied but not removed would be
            // damaged as well.
            for (const QString& path : std::as_const(mustSurvive))
                QVERIFY2(QFileInfo::exists(path + QStringLiteral("/meshes/m.mesh")), qPrintable(path));
            protection->releaseAll();
            runJob(root, protection, true, false);
            // With the marks released everything must go, including anything left over under a
            // retired name, so the next round starts with an empty root.
            QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
        }
    }
};

// QCoreApplication is enough: the job is called directly and touches only files.
QTEST_GUILESS_MAIN(TestModelCacheJob)
#include "tst_model_cache_job.moc"
