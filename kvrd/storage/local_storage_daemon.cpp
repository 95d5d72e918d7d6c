// Publication state, cached publications and the work identity of a point's
// work directory.
#include <kvrd/storage/local_storage.h>

#include "storage/storage_detail.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

#include <initializer_list>
#include <utility>

namespace kvrd::storage {

using detail::logDebug;

namespace {

// 16 MiB. The query in readDaemonArtifact() repeats the number, so both have to change together.
constexpr qint64 artifact_limit = 16777216;

// Revisions travel as decimal text; anything else converts to 0, which the
// state table refuses.
qint64 revisionOf(const QString& text)
{
    // Numbers beyond 64 bits fail as well: "9223372036854775808" gives 0, like "abc" or an empty
    // text.
    bool ok = false;
    const qint64 revision = text.toLongLong(&ok, 10);
    return ok ? revision : 0;
}

QString sha256Hex(const QByteArray& bytes)
{
    // Always 64 lower-case digits. The digests are compared as text, so one written in upper case
    // never matches.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// False, with the reason in error, when the database is not open.
bool requireOpen(const QSqlDatabase& database, QString& error)
{
    if (database.isOpen())
        return true;
    error = QStringLiteral("The local database is not open.");
    return false;
}

// Prepares the statement, binds the values in order and executes it; the
// driver's text in error when either step fails.
bool execute(QSqlQuery& query, const QString& statement, std::initializer_list<QVariant> values,
             QString& error)
{
    if (!query.prepare(statement)) {
        error = query.lastError().text();
        return false;
    }
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

// Runs the statements once per opened file and remembers success in publicationTablesReady. After
// a failure the flag stays false, and the next call repeats them all; IF NOT EXISTS makes that
// harmless for tables already made.
bool local_storage::_ensureDaemonPublicationTables(QString& error)
{
    if (!requireOpen(database, error)) {
        publicationTablesReady = false;
        return false;
    }
    if (publicationTablesReady)
        return true;

    // Asked before the statements run, since afterwards the table exists either way; it only
    // selects the log text.
    const bool existed = database.tables().contains(QStringLiteral("daemon_publication_state"));
    // The state table has one row for each project and point, so a new revision replaces the old
    // one. The identity table can hold a single row, as its id must be 1. Artifacts are keyed by
    // revision and digest together, so different contents under one revision can stand side by
    // side.
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS daemon_publication_state (project_uuid TEXT NOT NULL, point_uuid TEXT "
        "NOT "
        "NULL, revision INTEGER NOT NULL CHECK(revision>0), state TEXT NOT NULL CHECK(state IN "
        "('ACTIVE','INCOMPLETE','DELETED')), digest TEXT NOT NULL CHECK(length(digest)=64), "
        "snapshot_format_version INTEGER NOT NULL CHECK(snapshot_format_version>0), PRIMARY "
        "KEY(project_uuid,point_uuid))",
        "CREATE TABLE IF NOT EXISTS daemon_work_identity (id INTEGER PRIMARY KEY CHECK(id=1), project_uuid "
        "TEXT NOT "
        "NULL, point_uuid TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS daemon_publication_artifacts (revision INTEGER NOT NULL, digest TEXT NOT "
        "NULL, "
        "publication_bytes BLOB NOT NULL, PRIMARY KEY(revision,digest))",
    };
    for (const char* statement : statements) {
        QSqlQuery query(database);
        if (!query.exec(QString::fromLatin1(statement))) {
            error = query.lastError().text();
            return false;
        }
    }
    publicationTablesReady = true;
    logDebug(existed ? QStringLiteral("daemon_publication_state [ OPENED ]")
                     : QStringLiteral("daemon_publication_state [ CREATED ]"));
    return true;
}

// True with an empty publication means that nothing has been committed for this point; false means
// that the state could not be read. Callers have to keep the two apart.
bool local_storage::readDaemonPublication(const QString& projectUuid, const QString& pointUuid,
                                          QJsonObject& publication, QString& error)
{
    publication = QJsonObject();
    if (!requireOpen(database, error))
        return false;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!execute(query,
                 QStringLiteral("SELECT revision,state,digest,snapshot_format_version FROM "
                                "daemon_publication_state WHERE project_uuid=? AND point_uuid=?"),
                 {projectUuid, pointUuid}, error))
        return false;
    if (!query.next()) {
        if (query.lastError().isValid()) {
            error = query.lastError().text();
            return false;
        }
        return true;
    }
    publication.insert(QLatin1String("project_uuid"), projectUuid);
    publication.insert(QLatin1String("point_uuid"), pointUuid);
    // Text keeps large revisions exact, where a JSON number read as a double loses digits above
    // 9007199254740992. The format version below stays a number, and commitDaemonPublication()
    // compares it as one.
    publication.insert(QLatin1String("revision"), QString::number(query.value(0).toLongLong()));
    publication.insert(QLatin1String("state"), query.value(1).toString());
    publication.insert(QLatin1String("digest"), query.value(2).toString());
    publication.insert(QLatin1String("snapshot_format_version"), query.value(3).toLongLong());
    return true;
}

// Replaces the stored state of a point in one transaction. If the content differs from the current
// state, a recording still in progress blocks the switch; if it is the same, the row is written
// without that test. Every failure after the start goes through refuse, which leaves the old state
// in place.
bool local_storage::commitDaemonPublication(const QJsonObject& publication, QString& error)
{
    if (!beginWrite(&error))
        return false;
    // The text is complete before rollback() runs, so the rollback cannot overwrite the error
    // being reported.
    const auto refuse = [&](const QString& text) {
        error = text;
        rollback();
        return false;
    };

    const QString projectUuid = publication.value(QLatin1String("project_uuid")).toString();
    const QString pointUuid = publication.value(QLatin1String("point_uuid")).toString();
    QJsonObject current;
    QString readError;
    // Read inside the transaction, so the state compared is the one that gets replaced.
    if (!readDaemonPublication(projectUuid, pointUuid, current, readError))
        return refuse(readError);

    // Re-applying the same content needs no look at the recordings.
    const auto same = [&](const char* key) {
        // JSON values are equal only when their types agree too: the number 3 differs from the
        // text "3".
        return current.value(QLatin1String(key)) == publication.value(QLatin1String(key));
    };
    // The revision is left out on purpose of this comparison: going from "4" to "5" with equal
    // digest, state and format version counts as unchanged, and the new number is still stored.
    const bool unchanged =
        !current.isEmpty() && same("digest") && same("state") && same("snapshot_format_version");
    if (!unchanged) {
        QJsonArray entries;
        // A queue that cannot be read blocks the switch too, since it might hold an unfinished
        // recording.
        if (!loadMigrations(pointUuid, entries))
            return refuse(QStringLiteral("Cannot inspect the record queue before switching configuration."));
        for (const QJsonValue& entry : std::as_const(entries)) {
            if (entry.toObject().value(QLatin1String("state")).toString() == QLatin1String("recording"))
                return refuse(
                    QStringLiteral("A record has not been finalized; configuration was not applied."));
        }
    }

    QSqlQuery query(database);
    QString writeError;
    // The CHECK rules of the table do the validation. A missing revision or format version becomes
    // 0, and an unknown state or a digest that is not 64 characters long is refused as well; the
    // driver's text then becomes the error.
    if (!execute(query,
                 QStringLiteral("INSERT OR REPLACE INTO "
                                "daemon_publication_state(project_uuid,point_uuid,revision,state,digest,"
                                "snapshot_format_version) VALUES(?,?,?,?,?,?)"),
                 {projectUuid, pointUuid, revisionOf(publication.value(QLatin1String("revision")).toString()),
                  publication.value(QLatin1String("state")).toString(),
                  publication.value(QLatin1String("digest")).toString(),
                  publication.value(QLatin1String("snapshot_format_version")).toInteger(0)},
                 writeError))
        return refuse(writeError);
    // Ends the statement before the commit, so that it is not still active on the connection.
    query.finish();

    // A failed commit can leave the transaction open, and the next beginWrite() would then fail;
    // refuse rolls it back.
    if (!database.commit())
        return refuse(database.lastError().text());
    return true;
}

bool local_storage::storeDaemonArtifact(const QString& revision, const QString& digest,
                                        const QByteArray& bytes, QString& error)
{
    // The bytes carry code that the point runtime runs: only a publication that
    // matches its digest is kept.
    if (sha256Hex(bytes) != digest) {
        error = QStringLiteral("The publication bytes do not match their SHA-256 digest.");
        return false;
    }
    if (!requireOpen(database, error))
        return false;
    QSqlQuery query(database);
    // Storing the same revision and digest again replaces the row, so a repeated call adds
    // nothing.
    return execute(query,
                   QStringLiteral("INSERT OR REPLACE INTO "
                                  "daemon_publication_artifacts(revision,digest,publication_bytes) "
                                  "VALUES(?,?,?)"),
                   {revisionOf(revision), digest, bytes}, error);
}

// Hands out a cached publication only after its size and digest have been checked. bytes is
// emptied first and filled last, so it stays empty on every failure.
bool local_storage::readDaemonArtifact(const QString& revision, const QString& digest, QByteArray& bytes,
                                       QString& error)
{
    bytes.clear();
    if (!requireOpen(database, error))
        return false;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // The size is tested in SQL so that an oversized value is not loaded at all. The column itself
    // is NOT NULL, so a null in a row that was found means too large, while no row means missing.
    if (!execute(query,
                 QStringLiteral("SELECT CASE WHEN length(publication_bytes)<=16777216 THEN "
                                "publication_bytes ELSE NULL END FROM daemon_publication_artifacts WHERE "
                                "revision=? AND digest=?"),
                 {revisionOf(revision), digest}, error))
        return false;
    if (!query.next()) {
        error = query.lastError().isValid() ? query.lastError().text()
                                            : QStringLiteral("The cached publication bytes are missing.");
        return false;
    }
    const QVariant value = query.value(0);
    if (value.isNull()) {
        error = QStringLiteral("The cached publication exceeds the size limit.");
        return false;
    }
    const QByteArray stored = value.toByteArray();
    // length() counts characters if the stored value is text, so the limit is applied again to the
    // bytes received.
    if (stored.size() > artifact_limit) {
        error = QStringLiteral("The cached publication exceeds the size limit.");
        return false;
    }
    // The digest was checked when storing, but the file may have changed since then.
    if (sha256Hex(stored) != digest) {
        error = QStringLiteral("The cached publication bytes do not match their SHA-256 digest.");
        return false;
    }
    bytes = stored;
    return true;
}

// Deletes all artifacts except the two given. Revision and digest must match together: when 4 with
// digest x is kept, 4 with digest y goes. To keep just one, the same pair can be passed twice.
bool local_storage::pruneDaemonArtifacts(const QString& revisionA, const QString& digestA,
                                         const QString& revisionB, const QString& digestB, QString& error)
{
    if (!requireOpen(database, error))
        return false;
    QSqlQuery query(database);
    return execute(query,
                   QStringLiteral("DELETE FROM daemon_publication_artifacts WHERE NOT((revision=? AND "
                                  "digest=?) OR (revision=? AND digest=?))"),
                   {revisionOf(revisionA), digestA, revisionOf(revisionB), digestB}, error);
}

// Ties the work directory to one project and point. The first call stores the pair, and later
// calls only compare it, so a directory set up for another point is refused and its stored
// identity stays as it was.
bool local_storage::initializeDaemonIdentity(const QString& projectUuid, const QString& pointUuid,
                                             QString& error)
{
    if (!database.isOpen())
        return false;
    if (!_ensureDaemonPublicationTables(error))
        return false;
    {
        QSqlQuery pragma(database);
        // SQLite does not allow this setting to change inside a transaction, so it comes before
        // beginWrite(). Unlike in init(), a failure here ends the call.
        if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
            error = pragma.lastError().text();
            return false;
        }
    }
    if (!beginWrite(&error))
        return false;
    const auto refuse = [&](const QString& text) {
        error = text;
        rollback();
        return false;
    };

    QString storedProject;
    QString storedPoint;
    {
        QSqlQuery query(database);
        QString writeError;
        // With a row already present the insert collides on id 1 and is ignored. The select below
        // therefore returns the pair stored first, whether it was written now or earlier.
        if (!execute(
                query,
                QStringLiteral(
                    "INSERT OR IGNORE INTO daemon_work_identity(id,project_uuid,point_uuid) VALUES(1,?,?)"),
                {projectUuid, pointUuid}, writeError))
            return refuse(writeError);

        QSqlQuery select(database);
        select.setForwardOnly(true);
        if (!select.exec(
                QStringLiteral("SELECT project_uuid,point_uuid FROM daemon_work_identity WHERE id=1")) ||
            !select.next())
            return refuse(select.lastError().text());
        storedProject = select.value(0).toString();
        storedPoint = select.value(1).toString();
    }

    // Both parts must match exactly, letter case included. Reading the row back and comparing
    // covers a new directory and a known one with the same test.
    if (storedProject != projectUuid || storedPoint != pointUuid)
        return refuse(QStringLiteral("The work directory belongs to a different project or point."));
    if (!database.commit())
        return refuse(database.lastError().text());
    return true;
}

} // namespace kvrd::storage
