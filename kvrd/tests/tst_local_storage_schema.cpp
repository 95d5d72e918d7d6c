// Opening the project database: file name, connection, pragmas and schema.
#include "storage_test_support.h"

#include <QFile>
#include <QTemporaryDir>

using kvrd::storage::local_storage;
using namespace storage_test;

namespace {

// The shared file format: other programs read these tables, so every text is binding.
const QStringList result_schema = {
    "CREATE TABLE pointResults (resultId INTEGER NOT NULL PRIMARY KEY, objectUUID text, pointUUID text, "
    "recordUUID "
    "text, tag text, resultJSON text, debugJSON text, objectOptions text, pointOptions text, recordOptions "
    "text, "
    "recordDate datetime, calcDate datetime)",
    "CREATE UNIQUE INDEX unique_pointIndex ON pointResults(objectUUID, pointUUID, recordUUID, tag)",
    "CREATE INDEX objectUUID_pointIndex ON pointResults(objectUUID)",
    "CREATE INDEX pointUUID_pointIndex ON pointResults(pointUUID)",
    "CREATE INDEX recordUUID_pointIndex ON pointResults(recordUUID)",
    "CREATE INDEX tag_pointIndex ON pointResults(tag)",
    "CREATE INDEX recordDate_pointIndex ON pointResults(recordDate)",
    "CREATE INDEX calcDate_pointIndex ON pointResults(calcDate)",
    "CREATE TABLE objectResults (resultId INTEGER NOT NULL PRIMARY KEY, objectUUID text, objectOptions, tag "
    "text, "
    "resultJSON text, calcDate datetime)",
    "CREATE INDEX objectUUID_objectIndex ON objectResults(objectUUID)",
    "CREATE INDEX tag_objectIndex ON objectResults(tag)",
    "CREATE INDEX calcDate_objectIndex ON objectResults(calcDate)",
    "CREATE TABLE analizerResults (resultId INTEGER NOT NULL PRIMARY KEY, pointUUID text, recordUUID text, "
    "resultJSON text, debugJSON text, pointOptions text, recordOptions text, recordDate datetime, calcDate "
    "datetime)",
    "CREATE UNIQUE INDEX unique_analizerIndex ON analizerResults(pointUUID, recordUUID)",
    "CREATE INDEX pointUUID_analizerIndex ON analizerResults(pointUUID)",
    "CREATE INDEX recordUUID_analizerIndex ON analizerResults(recordUUID)",
    "CREATE INDEX recordDate_analizerIndex ON analizerResults(recordDate)",
    "CREATE INDEX calcDate_analizerIndex ON analizerResults(calcDate)",
    "CREATE TABLE records (id INTEGER NOT NULL PRIMARY KEY, pointUUID text, recordUUID text, "
    "recordOptionsJSON "
    "text, recordDate datetime)",
    "CREATE UNIQUE INDEX unique_recordIndex ON records(pointUUID, recordUUID)",
};

// Compared character by character with what SQLite stored, so spacing and letter case count too.
// The adjacent literals are joined by the compiler, and where they are split has no effect on the
// text. The order of the entries is the order of creation.
const QStringList runtime_schema = {
    "CREATE TABLE daemon_publication_state (project_uuid TEXT NOT NULL, point_uuid TEXT NOT NULL, revision "
    "INTEGER "
    "NOT NULL CHECK(revision>0), state TEXT NOT NULL CHECK(state IN ('ACTIVE','INCOMPLETE','DELETED')), "
    "digest "
    "TEXT NOT NULL CHECK(length(digest)=64), snapshot_format_version INTEGER NOT NULL "
    "CHECK(snapshot_format_version>0), PRIMARY KEY(project_uuid,point_uuid))",
    "CREATE TABLE daemon_work_identity (id INTEGER PRIMARY KEY CHECK(id=1), project_uuid TEXT NOT NULL, "
    "point_uuid "
    "TEXT NOT NULL)",
    "CREATE TABLE daemon_publication_artifacts (revision INTEGER NOT NULL, digest TEXT NOT NULL, "
    "publication_bytes "
    "BLOB NOT NULL, PRIMARY KEY(revision,digest))",
    "CREATE TABLE daemon_migration_queue (id INTEGER PRIMARY KEY, pointUUID TEXT NOT NULL, recordUUID TEXT "
    "NOT "
    "NULL, entryJSON TEXT NOT NULL, UNIQUE(pointUUID, recordUUID))",
};

// Returns the CREATE texts in the order in which the objects were made, since a new entry in
// sqlite_master normally gets the next rowid. SQLite keeps a NULL sql for the indexes it builds
// itself, such as those behind PRIMARY KEY(project_uuid,point_uuid) and UNIQUE(pointUUID,
// recordUUID). The filter drops them, so just the explicit statements remain to be compared.
QStringList schemaOf(const QString& path)
{
    raw_connection raw(path);
    QStringList sql;
    for (const QVariant& text :
         raw.column("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"))
        sql.append(text.toString());
    return sql;
}

} // namespace

class tst_local_storage_schema : public QObject
{
    Q_OBJECT

private slots:
    void createsSchemaThenOpensIt();
    void connectionAndPragmas();
    void existingObjectsAreLeftAlone();
    void folderAndNameAreJoinedAsGiven();
    void unopenableFileWarnsOnceAndStaysInert();
    void storesOnOneFileAreIndependent();
    void vacuumWritesItsLine();
};

void tst_local_storage_schema::createsSchemaThenOpensIt()
{
    QTemporaryDir dir;
    {
        // The inner block ends the life of the store and of the log before the file is opened
        // again. The second half then sees a database left by a closed store, and a capture
        // without the CREATED lines.
        log_capture log;
        local_storage store;
        QVERIFY(store.init(dir.path() + "/", "pump", false));
        QVERIFY(QFile::exists(dir.path() + "/pump_local_storage.sqlite"));
        QStringList created;
        // Each table must report its creation once: six patterns, six lines in total. The other
        // two tables in runtime_schema are not looked up here; the schema comparison below covers
        // them.
        for (const char* table : {"daemon_publication_state", "daemon_migration_queue", "pointResults",
                                  "objectResults", "analizerResults", "records"})
            created += log.matching(QtDebugMsg, storeLine(QString(table) + " [ CREATED ]"));
        QCOMPARE(created.size(), 6);
        QVERIFY(log.matching(QtDebugMsg, "OPENED").isEmpty());
        QVERIFY(log.all(QtWarningMsg).isEmpty());
    }

    // The runtime tables come first because schemaOf lists by creation order. Swapping the two
    // additions would fail the comparison even with the same set of statements.
    QStringList expected = runtime_schema;
    expected += result_schema;
    QCOMPARE(schemaOf(databasePath(dir.path())), expected);

    // A second open creates nothing and says so table by table.
    log_capture log;
    local_storage again;
    QVERIFY(again.init(dir.path() + "/", "pump", false));
    for (const char* table : {"pointResults", "objectResults", "analizerResults", "records",
                              "daemon_publication_state", "daemon_migration_queue"})
        QCOMPARE(log.matching(QtDebugMsg, storeLine(QString(table) + " [ OPENED ]")).size(), 1);
    QVERIFY(log.matching(QtDebugMsg, "CREATED").isEmpty());
    // The log alone would not show a silent change, so the stored schema is compared with the same
    // list again.
    QCOMPARE(schemaOf(databasePath(dir.path())), expected);
}

void tst_local_storage_schema::connectionAndPragmas()
{
    QTemporaryDir dir;
    log_capture log;
    // Both stores are open on one file at the same time. Qt replaces an existing connection when a
    // second is added under the same name, so each store needs a name of its own.
    opened_store first = openStore(dir.path());
    opened_store second = openStore(dir.path());
    // The name is "conn_" and a UUID in lower-case hex without braces, anchored at both ends so
    // that nothing may precede or follow it.
    const QRegularExpression form("^conn_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    QVERIFY2(form.match(first.connection).hasMatch(), qPrintable(first.connection));
    QVERIFY(form.match(second.connection).hasMatch());
    QVERIFY(first.connection != second.connection);

    // busy_timeout and synchronous belong to a connection and are not saved in the file. They must
    // be asked through the store's own connection; a separate one would report its own settings.
    // next() has to succeed before value(0) can be read.
    QSqlQuery query(first.database());
    QVERIFY(query.exec("PRAGMA busy_timeout") && query.next());
    QCOMPARE(query.value(0).toInt(), 5000);
    QVERIFY(query.exec("PRAGMA synchronous") && query.next());
    QCOMPARE(query.value(0).toInt(), 2); // FULL
    QVERIFY(query.exec("PRAGMA journal_mode") && query.next());
    QCOMPARE(query.value(0).toString(), QString("delete"));
}

void tst_local_storage_schema::existingObjectsAreLeftAlone()
{
    QTemporaryDir dir;
    {
        // The old file is prepared through a plain connection, which goes out of scope before the
        // store opens the same path.
        raw_connection raw(databasePath(dir.path()));
        QVERIFY(raw.exec("CREATE TABLE pointResults (resultId INTEGER PRIMARY KEY, legacy text)"));
        QVERIFY(raw.exec("CREATE TABLE other (a text)"));
        // In SQLite tables and views share one set of names, so this view takes the place of the
        // records table. It offers a recordOptionsJSON column, yet no index can be created on a
        // view.
        QVERIFY(raw.exec("CREATE VIEW records AS SELECT a AS recordOptionsJSON FROM other"));
    }
    log_capture log;
    opened_store store = openStore(dir.path());

    raw_connection raw(databasePath(dir.path()));
    QCOMPARE(raw.scalar("SELECT sql FROM sqlite_master WHERE name='pointResults'").toString(),
             QString("CREATE TABLE pointResults (resultId INTEGER PRIMARY KEY, legacy text)"));
    // A table's own row in sqlite_master also carries its name in tbl_name, hence the condition on
    // type. The legacy table has no objectUUID, tag or date columns to index, and its INTEGER
    // PRIMARY KEY creates no automatic index, so the count must be 0.
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE tbl_name='pointResults' AND type='index'")
                 .toInt(),
             0);
    QCOMPARE(raw.scalar("SELECT type FROM sqlite_master WHERE name='records'").toString(), QString("view"));
    QCOMPARE(raw.scalar("SELECT count(*) FROM sqlite_master WHERE name='unique_recordIndex'").toInt(), 0);
    QCOMPARE(log.matching(QtDebugMsg, storeLine("pointResults [ OPENED ]")).size(), 1);
    // The pattern is a regular expression, so the bracket is escaped. The view must be reported
    // neither as CREATED nor as OPENED.
    QVERIFY(log.matching(QtDebugMsg, "records \\[").isEmpty());
    // One table that already exists does not stop the others: objectResults is still added beside
    // it.
    QCOMPARE(log.matching(QtDebugMsg, storeLine("objectResults [ CREATED ]")).size(), 1);
}

void tst_local_storage_schema::folderAndNameAreJoinedAsGiven()
{
    QTemporaryDir dir;
    log_capture log;
    local_storage store;
    // init puts no separator between folder and name: "/state" and "pump" give
    // "/statepump_local_storage.sqlite". Callers who mean a folder have to pass the trailing
    // slash, as the other tests do.
    QVERIFY(store.init(dir.path() + "/state", "pump", false));
    QVERIFY(QFile::exists(dir.path() + "/statepump_local_storage.sqlite"));
}

void tst_local_storage_schema::unopenableFileWarnsOnceAndStaysInert()
{
    QTemporaryDir dir;
    // SQLite can create a missing file but not a missing folder, so opening below this path fails.
    const QString missing = dir.path() + "/missing/";
    log_capture log;
    local_storage store;
    QVERIFY(!store.init(missing, "pump", false));

    const QStringList warnings = log.all(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(missing + "pump_local_storage.sqlite"), qPrintable(warnings.first()));
    QVERIFY(warnings.first().contains("[localStorage]"));

    const QString point = braced();
    // From here on, calls go to a store whose init failed. Writers without a return value must do
    // nothing, and readers must give empty lists, an invalid date or 0. None of them may log,
    // which the last check of this test confirms.
    store.insertPointResult(braced(), point, braced(), "t", "{}", "{}", "{}", "{}", "{}",
                            QDateTime::currentDateTime(), QDateTime::currentDateTime());
    store.insertRecord(point, braced(), "{}", QDateTime::currentDateTime());
    QVERIFY(store.selectLastPointResults(QJsonObject{{"pointUUID", point}}).isEmpty());
    QVERIFY(store.loadRecords(point).isEmpty());
    QVERIFY(store.getPointTags(point, braced()).isEmpty());
    QVERIFY(!store.getPointDateRange(point).first.isValid());
    QCOMPARE(store.getAnalizerPointResultsCount(point), 0);

    QString error;
    // Unlike the plain insertRecord above, the checked call reports its failure through the return
    // code and the text in error. Both identities passed here are fresh UUIDs, so the closed
    // database is the cause that applies.
    QCOMPARE(store.insertRecordChecked(point, braced(), "{}", QDateTime::currentDateTime(), error), 2);
    QCOMPARE(error, QString("The local database is not open or the record identity is invalid."));
    // The array starts with one element to show that a failed load leaves the caller's data as it
    // was, neither cleared nor extended.
    QJsonArray records{QJsonObject{{"kept", true}}};
    QVERIFY(!store.loadRecordsChecked(point, records, error));
    QCOMPARE(error, QString("The records could not be read from the local database."));
    QCOMPARE(records.size(), 1);
    // Just the beginning of the text is compared, so the reason that follows the colon may vary.
    QVERIFY(!store.clearTreeResultsChecked({QUuid::createUuid()}, QUuid(), QUuid(), &error));
    QVERIFY(error.startsWith("[STORAGE] The result deletion transaction could not be started: "));

    // Nothing but the one line about the file.
    QCOMPARE(log.all(QtWarningMsg).size(), 1);
}

void tst_local_storage_schema::storesOnOneFileAreIndependent()
{
    QTemporaryDir dir;
    log_capture log;
    opened_store first = openStore(dir.path());
    opened_store second = openStore(dir.path());
    const QString point = braced();
    const QString object = braced();
    first->insertPointResult(object, point, braced(), "a", "{\"v\":1}", "{}", "{}", "{}", "{}",
                             QDateTime::currentDateTime(), QDateTime::currentDateTime());

    const QString firstName = first.connection;
    // Destroying the first store must remove its own connection from Qt's list and leave that of
    // the second, which goes on being used below.
    first.store.reset();
    QVERIFY(!QSqlDatabase::connectionNames().contains(firstName));
    QVERIFY(QSqlDatabase::connectionNames().contains(second.connection));

    // Same object, point and tag as the first insert, but another recording UUID, so the unique
    // index over the four columns is not violated. The result is two rows, one written by each
    // store, which shows that the second also reads what the first one left.
    second->insertPointResult(object, point, braced(), "a", "{\"v\":2}", "{}", "{}", "{}", "{}",
                              QDateTime::currentDateTime(), QDateTime::currentDateTime());
    QCOMPARE(
        second->selectLastPointResults({{"pointUUID", point}, {"objectUUID", object}, {"tag", "a"}}).size(),
        2);
    // Only the first store has been destroyed at this point, so there is exactly one destructor
    // line.
    QCOMPARE(log.matching(QtDebugMsg, storeLine("local_storage::~local_storage()")).size(), 1);
}

void tst_local_storage_schema::vacuumWritesItsLine()
{
    QTemporaryDir dir;
    {
        log_capture quiet;
        // The returned store is a temporary and is destroyed at the end of this statement. That
        // leaves an existing, closed database for the open with vacuum, while quiet keeps these
        // lines out of the capture that is checked.
        openStore(dir.path());
    }
    log_capture log;
    opened_store store = openStore(dir.path(), "pump", true);
    // The line is written after a successful vacuum too, with an empty error text. The pattern
    // therefore allows at most one space after the colon, and a real error message would not
    // match.
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[localStorage\\] Vacuum error: ?$").size(), 1);
}

// Runs on a QCoreApplication, so no display is needed. The moc include has to follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_local_storage_schema)
#include "tst_local_storage_schema.moc"
