// Publication state, cached publications and the work identity of a point's work directory.
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTemporaryDir>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

// The result is 64 lower-case hex digits. Digests are compared as text, so the spelling matters.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Revision and version are taken as QJsonValue so that a data row can pass the wrong JSON type.
// Passing QJsonValue::Undefined leaves the key out of the object altogether.
QJsonObject head(const QString& project, const QString& point, const QJsonValue& revision,
                 const QString& state, const QString& digest, const QJsonValue& version = 1)
{
    return {{"project_uuid", project}, {"point_uuid", point}, {"revision", revision},
            {"state", state},          {"digest", digest},    {"snapshot_format_version", version}};
}

} // namespace

class tst_local_storage_daemon : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void publicationRoundTrip();
    void sameContentSkipsTheQueue();
    void unreadableQueueStopsTheSwitch();
    void tableRefusesBadHeads_data();
    void tableRefusesBadHeads();
    void artifactsAreVerified();
    void artifactSizeLimit();
    void pruneKeepsTheNamedPair();
    void workIdentityIsClaimedOnce();
    void closedDatabase();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    // The store works on a database file inside dir, so it has to be released before the directory
    // is removed.
    opened_store store;
    QString project;
    QString point;
};

// Qt Test calls this before each test function and again for each data row, so no row sees the
// database contents of another.
void tst_local_storage_daemon::init()
{
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<log_capture>();
    store = openStore(dir->path());
    project = braced();
    point = braced();
}

void tst_local_storage_daemon::cleanup()
{
    // The teardown runs in the reverse order of init(): first the store lets go of the database,
    // then the log capture ends, and only then the directory with the file is deleted.
    store = {};
    log.reset();
    dir.reset();
}

void tst_local_storage_daemon::publicationRoundTrip()
{
    // The object starts with a leftover member, so the empty result proves that reading clears it.
    // A point without a publication is a successful read, not an error.
    QJsonObject read{{"left", "over"}};
    QString error;
    QVERIFY(store->readDaemonPublication(project, point, read, error));
    QVERIFY(read.isEmpty());

    // The version 3 differs from the default of head(), so a stored constant 1 would not pass the
    // comparison.
    const QString digest = sha256("one");
    QVERIFY2(store->commitDaemonPublication(head(project, point, "12", "ACTIVE", digest, 3), error),
             qPrintable(error));
    QVERIFY(store->readDaemonPublication(project, point, read, error));
    QCOMPARE(read, head(project, point, "12", "ACTIVE", digest, 3));
    // The revision has to come back as text and the format version as a number, the same JSON
    // types that were committed.
    QVERIFY(read["revision"].isString());
    QVERIFY(read["snapshot_format_version"].isDouble());

    // Another point of the same database is independent.
    const QString other = braced();
    QVERIFY(store->readDaemonPublication(project, other, read, error));
    QVERIFY(read.isEmpty());
    QVERIFY(store->commitDaemonPublication(head(project, other, "1", "INCOMPLETE", sha256("two")), error));
    QVERIFY(store->readDaemonPublication(project, point, read, error));
    QCOMPARE(read["revision"].toString(), QString("12"));
}

void tst_local_storage_daemon::sameContentSkipsTheQueue()
{
    const QString digest = sha256("one");
    QString error;
    QVERIFY(store->commitDaemonPublication(head(project, point, "1", "ACTIVE", digest), error));
    // A queue entry in the state "recording" is what holds back a switch to other content for this
    // point.
    QVERIFY(store->insertMigration(point, braced(), {{"state", "recording"}}));

    // The same content under a new revision needs no finished recordings...
    QVERIFY2(store->commitDaemonPublication(head(project, point, "2", "ACTIVE", digest), error),
             qPrintable(error));
    // ...another content does.
    QVERIFY(!store->commitDaemonPublication(head(project, point, "3", "ACTIVE", sha256("two")), error));
    QCOMPARE(error, QString("A record has not been finalized; configuration was not applied."));
    // An equal digest alone does not get past the queue: going from ACTIVE to DELETED is also a
    // switch and is refused while the recording is open.
    QVERIFY(!store->commitDaemonPublication(head(project, point, "3", "DELETED", digest), error));

    QJsonObject read;
    QVERIFY(store->readDaemonPublication(project, point, read, error));
    // Both refusals must leave the last accepted head, revision 2, in place.
    QCOMPARE(read, head(project, point, "2", "ACTIVE", digest));

    // A recording of another point does not hold this one.
    QVERIFY(store->commitDaemonPublication(head(project, braced(), "1", "ACTIVE", sha256("two")), error));
}

void tst_local_storage_daemon::unreadableQueueStopsTheSwitch()
{
    {
        // The broken text is written past the store through a separate connection. The block
        // closes that connection before the store starts its own write.
        raw_connection raw(databasePath(dir->path()));
        QVERIFY(raw.exec("INSERT INTO daemon_migration_queue(pointUUID,recordUUID,entryJSON) VALUES(?,?,?)",
                         {point, braced(), "{broken"}));
    }
    QString error;
    // A queue that cannot be parsed stops the switch even when the point has no publication yet.
    // The message differs from the one for an unfinished recording, so the two causes can be told
    // apart.
    QVERIFY(!store->commitDaemonPublication(head(project, point, "1", "ACTIVE", sha256("x")), error));
    QCOMPARE(error, QString("Cannot inspect the record queue before switching configuration."));
    QJsonObject read;
    QVERIFY(store->readDaemonPublication(project, point, read, error));
    QVERIFY(read.isEmpty());
}

void tst_local_storage_daemon::tableRefusesBadHeads_data()
{
    QTest::addColumn<QJsonObject>("publication");
    const QString digest = sha256("x");
    // The data function runs before init() has filled the members, so fixed names are used here.
    // They must match the ones the test commits its good head under.
    const QString project = "{p}";
    const QString point = "{q}";
    // Each row spoils one field of an otherwise valid head, so the constraint on that field alone
    // has to catch it.
    QTest::newRow("numeric revision") << head(project, point, 5, "ACTIVE", digest);
    QTest::newRow("revision text") << head(project, point, "five", "ACTIVE", digest);
    QTest::newRow("zero revision") << head(project, point, "0", "ACTIVE", digest);
    QTest::newRow("unknown state") << head(project, point, "5", "RUNNING", digest);
    // 63 characters are one short of a SHA-256 digest in hex.
    QTest::newRow("short digest") << head(project, point, "5", "ACTIVE", digest.left(63));
    QTest::newRow("no format version") << head(project, point, "5", "ACTIVE", digest, QJsonValue::Undefined);
}

void tst_local_storage_daemon::tableRefusesBadHeads()
{
    QFETCH(QJsonObject, publication);
    QString error;
    // A valid head goes in first so that the test can show that a refused one neither replaces nor
    // removes it.
    const QJsonObject good = head("{p}", "{q}", "4", "ACTIVE", sha256("y"));
    QVERIFY(store->commitDaemonPublication(good, error));
    // The digest differs from the stored one, but the queue is empty, so the attempt gets as far
    // as the table and its constraints decide.
    QVERIFY(!store->commitDaemonPublication(publication, error));
    QVERIFY2(error.contains("CHECK constraint failed"), qPrintable(error));

    QJsonObject read;
    QVERIFY(store->readDaemonPublication("{p}", "{q}", read, error));
    QCOMPARE(read, good);
    // The failed switch left no transaction open.
    QVERIFY(store->commitDaemonPublication(head("{p}", "{q}", "6", "DELETED", sha256("y")), error));
}

void tst_local_storage_daemon::artifactsAreVerified()
{
    const QByteArray bytes = "{\"script\":\"run()\"}";
    const QString digest = sha256(bytes);
    QString error;
    QVERIFY(store->storeDaemonArtifact("7", digest, bytes, error));
    // The buffer is filled beforehand to show that a read replaces its contents. The failing reads
    // below must leave it empty.
    QByteArray read = "stale";
    QVERIFY(store->readDaemonArtifact("7", digest, read, error));
    QCOMPARE(read, bytes);

    // Bytes that do not match their digest are never stored.
    QVERIFY(!store->storeDaemonArtifact("8", sha256("other"), bytes, error));
    QCOMPARE(error, QString("The publication bytes do not match their SHA-256 digest."));
    QVERIFY(!store->readDaemonArtifact("8", sha256("other"), read, error));
    QCOMPARE(error, QString("The cached publication bytes are missing."));
    QVERIFY(read.isEmpty());

    // Nor handed out when they changed in the file.
    {
        raw_connection raw(databasePath(dir->path()));
        // Only the bytes are replaced and the digest column keeps its old value. The read must
        // therefore compute the hash again and not rely on the check made when storing.
        QVERIFY(raw.exec("UPDATE daemon_publication_artifacts SET publication_bytes=? WHERE revision=7",
                         {QByteArray("{\"script\":\"evil()\"}")}));
    }
    read = "stale";
    QVERIFY(!store->readDaemonArtifact("7", digest, read, error));
    QCOMPARE(error, QString("The cached publication bytes do not match their SHA-256 digest."));
    QVERIFY(read.isEmpty());
}

void tst_local_storage_daemon::artifactSizeLimit()
{
    // The limit is inclusive and applies on reading: 16777216 bytes come back, while 16777217
    // bytes can be stored but are refused by the read.
    const QByteArray limit(16777216, 'a');
    const QByteArray over(16777217, 'a');
    QString error;
    QVERIFY(store->storeDaemonArtifact("1", sha256(limit), limit, error));
    QVERIFY(store->storeDaemonArtifact("2", sha256(over), over, error));
    QByteArray read;
    QVERIFY(store->readDaemonArtifact("1", sha256(limit), read, error));
    QCOMPARE(read.size(), limit.size());
    QVERIFY(!store->readDaemonArtifact("2", sha256(over), read, error));
    QCOMPARE(error, QString("The cached publication exceeds the size limit."));
    QVERIFY(read.isEmpty());
}

void tst_local_storage_daemon::pruneKeepsTheNamedPair()
{
    QString error;
    QStringList digests;
    for (int revision = 1; revision <= 4; ++revision) {
        const QByteArray bytes = QByteArray::number(revision);
        // digests[i] belongs to revision i + 1, so digests[1] goes with revision 2 and digests[3]
        // with revision 4.
        digests.append(sha256(bytes));
        QVERIFY(store->storeDaemonArtifact(QString::number(revision), digests.last(), bytes, error));
    }
    raw_connection raw(databasePath(dir->path()));
    // The remaining rows are read through a second connection, so the result shows what has been
    // committed to the file.
    const auto kept = [&] {
        QStringList rows;
        for (const QVariant& row :
             raw.column("SELECT revision FROM daemon_publication_artifacts ORDER BY revision"))
            rows.append(row.toString());
        return rows;
    };

    QVERIFY(store->pruneDaemonArtifacts("2", digests[1], "4", digests[3], error));
    QCOMPARE(kept(), (QStringList{"2", "4"}));
    // A revision with another digest is not kept by the number alone.
    QVERIFY(store->pruneDaemonArtifacts("2", digests[0], "4", digests[3], error));
    QCOMPARE(kept(), QStringList{"4"});
    // Both pairs may name the same artifact. It is kept and the call succeeds.
    QVERIFY(store->pruneDaemonArtifacts("4", digests[3], "4", digests[3], error));
    QCOMPARE(kept(), QStringList{"4"});
}

void tst_local_storage_daemon::workIdentityIsClaimedOnce()
{
    QString error;
    QVERIFY2(store->initializeDaemonIdentity(project, point, error), qPrintable(error));
    // Repeating the claim with the same pair succeeds, so it can be made at every start.
    QVERIFY(store->initializeDaemonIdentity(project, point, error));
    QVERIFY(!store->initializeDaemonIdentity(project, braced(), error));
    QCOMPARE(error, QString("The work directory belongs to a different project or point."));
    // The stored identity is compared as text: the same UUID in upper case counts as another
    // project.
    QVERIFY(!store->initializeDaemonIdentity(project.toUpper(), point, error));

    raw_connection raw(databasePath(dir->path()));
    // Neither the repeated claim nor the refused ones may add a row or change the stored point.
    QCOMPARE(raw.scalar("SELECT count(*) FROM daemon_work_identity").toInt(), 1);
    QCOMPARE(raw.scalar("SELECT point_uuid FROM daemon_work_identity").toString(), point);
    // Nothing was left open by the refusals.
    QVERIFY(store->initializeDaemonIdentity(project, point, error));
}

void tst_local_storage_daemon::closedDatabase()
{
    local_storage closed;
    // The folder "missing" does not exist, so init() fails and leaves an object without an open
    // database for the calls below.
    QVERIFY(!closed.init(dir->path() + "/missing/", "pump", false));
    QString error = "unchanged";
    // This call fails without touching the error text, whereas the table check after it sets a
    // message. A caller has to go by the return value.
    QVERIFY(!closed.initializeDaemonIdentity(project, point, error));
    QCOMPARE(error, QString("unchanged"));
    QVERIFY(!closed._ensureDaemonPublicationTables(error));
    QCOMPARE(error, QString("The local database is not open."));
    QJsonObject read;
    QVERIFY(!closed.readDaemonPublication(project, point, read, error));
    QVERIFY(!closed.commitDaemonPublication(head(project, point, "1", "ACTIVE", sha256("x")), error));
    QByteArray bytes;
    QVERIFY(!closed.readDaemonArtifact("1", sha256("x"), bytes, error));
    QVERIFY(!closed.storeDaemonArtifact("1", sha256("x"), "x", error));
    QVERIFY(!closed.pruneDaemonArtifacts("1", "a", "2", "b", error));
}

QTEST_GUILESS_MAIN(tst_local_storage_daemon)
#include "tst_local_storage_daemon.moc"
