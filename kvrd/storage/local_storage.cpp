/*
 * Opens a point's SQLite file, adds the tables it lacks and supplies the start and rollback of the
 * write transactions used for the publication state. init() goes from connection settings to
 * publication tables, migration queue, optional vacuum and result tables. Only a database that
 * does not open makes it return false; later steps do not alter the result. It may be called again
 * to switch to another file.
 */
#include <kvrd/storage/local_storage.h>

#include "storage/storage_detail.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kvrd::storage {

using detail::logDebug;
using detail::logWarning;

namespace {

// One table as SQL text: the name to look for, the statement that creates it and the indexes that
// go with it. An initializer_list does not own its elements, so entries belong in a constant array
// like the one below and not in temporaries.
struct table_schema
{
    const char* name;
    const char* create;
    std::initializer_list<const char*> indexes;
};

// The result and records tables; other programs read and write the same file,
// so names, types and indexes stay exactly as they are.
const table_schema result_tables[] = {
    {"pointResults",
     "CREATE TABLE pointResults (resultId INTEGER NOT NULL PRIMARY KEY, objectUUID text, pointUUID text, "
     "recordUUID text, tag text, resultJSON text, debugJSON text, objectOptions text, pointOptions text, "
     "recordOptions text, recordDate datetime, calcDate datetime);",
     {"CREATE UNIQUE INDEX unique_pointIndex ON pointResults(objectUUID, pointUUID, recordUUID, tag)",
      "CREATE INDEX objectUUID_pointIndex ON pointResults(objectUUID)",
      "CREATE INDEX pointUUID_pointIndex ON pointResults(pointUUID)",
      "CREATE INDEX recordUUID_pointIndex ON pointResults(recordUUID)",
      "CREATE INDEX tag_pointIndex ON pointResults(tag)",
      "CREATE INDEX recordDate_pointIndex ON pointResults(recordDate)",
      "CREATE INDEX calcDate_pointIndex ON pointResults(calcDate)"}},
    {"objectResults",
     "CREATE TABLE objectResults (resultId INTEGER NOT NULL PRIMARY KEY, objectUUID text, objectOptions, tag "
     "text, resultJSON text, calcDate datetime);",
     {"CREATE INDEX objectUUID_objectIndex ON objectResults(objectUUID)",
      "CREATE INDEX tag_objectIndex ON objectResults(tag)",
      "CREATE INDEX calcDate_objectIndex ON objectResults(calcDate)"}},
    {"analizerResults",
     "CREATE TABLE analizerResults (resultId INTEGER NOT NULL PRIMARY KEY, pointUUID text, recordUUID text, "
     "resultJSON text, debugJSON text, pointOptions text, recordOptions text, recordDate datetime, calcDate "
     "datetime);",
     {"CREATE UNIQUE INDEX unique_analizerIndex ON analizerResults(pointUUID, recordUUID)",
      "CREATE INDEX pointUUID_analizerIndex ON analizerResults(pointUUID)",
      "CREATE INDEX recordUUID_analizerIndex ON analizerResults(recordUUID)",
      "CREATE INDEX recordDate_analizerIndex ON analizerResults(recordDate)",
      "CREATE INDEX calcDate_analizerIndex ON analizerResults(calcDate)"}},
    {"records",
     "CREATE TABLE records (id INTEGER NOT NULL PRIMARY KEY, pointUUID text, recordUUID text, "
     "recordOptionsJSON text, recordDate datetime);",
     {"CREATE UNIQUE INDEX unique_recordIndex ON records(pointUUID, recordUUID)"}},
};

} // namespace

// The random part of the name gives each object its own connection, as Qt would replace an
// existing one of the same name.
local_storage::local_storage(QObject* parent)
    : QObject(parent), database(QSqlDatabase::addDatabase(
                           QStringLiteral("QSQLITE"),
                           QStringLiteral("conn_") + QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
}

local_storage::~local_storage()
{
    logDebug(QStringLiteral("local_storage::~local_storage()"));
    // Read before the handle is reset, because an empty handle has no name.
    const QString name = database.connectionName();
    database.close();
    // No handle of the connection may be alive when it is removed.
    database = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool local_storage::init(const QString& dir, const QString& name, bool vacuum)
{
    // Plain concatenation, so dir must end with a slash: "/srv/p/" and "a" give
    // "/srv/p/a_local_storage.sqlite".
    const QString path = dir + name + QStringLiteral("_local_storage.sqlite");
    // The flags describe the file opened before. Left set, they would make
    // _ensureDaemonPublicationTables() return early and the new file would go without its tables.
    publicationTablesReady = false;
    migrationQueueReady = false;
    if (database.isOpen())
        database.close();
    database.setDatabaseName(path);
    if (!database.open()) {
        logWarning(
            QStringLiteral("Cannot open the local database %1: %2").arg(path, database.lastError().text()));
        return false;
    }

    {
        QSqlQuery query(database);
        // Waits up to 5 seconds for a lock held by another connection instead of failing at once.
        // Both settings belong to the connection and are lost when it closes, so they are repeated
        // at each opening.
        query.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        if (!query.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            logWarning(
                QStringLiteral("Cannot enable durable SQLite writes: %1").arg(query.lastError().text()));
    }

    QString error;
    if (!_ensureDaemonPublicationTables(error))
        logWarning(QStringLiteral("Cannot initialize publication state: %1").arg(error));

    migrationQueueReady = false;
    _ensureMigrationQueue();

    // SQLite refuses to vacuum inside a transaction, so this has to stay outside any beginWrite().
    if (vacuum)
        _vacuum();

    for (const table_schema& table : result_tables) {
        const QString tableName = QString::fromLatin1(table.name);
        QSqlQuery query(database);
        query.exec(QStringLiteral("SELECT type FROM sqlite_master where name='%1';").arg(tableName));
        // Anything in the schema under this name counts as present, a view included; only a table
        // is logged as opened.
        if (query.next()) {
            if (query.value(0).toString() == QLatin1String("table"))
                logDebug(tableName + QStringLiteral(" [ OPENED ]"));
            continue;
        }
        query.finish();
        // An existing table is used as it stands; only missing ones are created.
        query.exec(QString::fromLatin1(table.create));
        // Indexes are made only along with their table, so an index added to the list reaches new
        // files but not existing ones.
        for (const char* index : table.indexes)
            query.exec(QString::fromLatin1(index));
        logDebug(tableName + QStringLiteral(" [ CREATED ]"));
    }
    return true;
}

void local_storage::_vacuum()
{
    if (!database.isOpen()) {
        logDebug(QStringLiteral("Vacuum error: The local database is not open."));
        return;
    }
    QSqlQuery query(database);
    query.exec(QStringLiteral("vacuum;"));
    // Logged after each run; nothing behind the colon means that the vacuum succeeded.
    logDebug(QStringLiteral("Vacuum error: ") + query.lastError().driverText());
}

// Takes the write lock at once, where a plain BEGIN would wait for the first write, so whatever is
// read afterwards stays valid until the end. After true the caller must finish with
// database.commit() or rollback(); SQLite does not nest transactions, so a second call before that
// fails. error may be null.
bool local_storage::beginWrite(QString* error)
{
    if (!database.isOpen()) {
        if (error)
            *error = QStringLiteral("The local database is not open.");
        return false;
    }
    QSqlQuery query(database);
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

void local_storage::rollback()
{
    database.rollback();
}

} // namespace kvrd::storage
