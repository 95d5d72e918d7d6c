/*
 * Keeps one debug restart grant in a single-row SQLite table and hands it out at most once. save()
 * validates and normalizes a grant, then replaces the row in a transaction. take() reads and
 * deletes the row, commits, and only then checks the grant against the caller's settings; clear()
 * just deletes it. Each call works on a private connection that creates the table when needed and
 * is removed on return. A process-wide flag limits the log line about opening the table to one.
 */
#include <kvrd/data/sync/debug_restart_store.h>

#include "kvrd_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <optional>

namespace kvrd::data::sync {

namespace {

// Counted in bytes of JSON text. save() refuses more, and take() treats a longer stored text as
// malformed.
constexpr qint64 grant_limit = 16384;
// Longest span from createdAt to deadline, in milliseconds: one hour.
constexpr qint64 lifetime_limit = 3600000;
constexpr double integer_limit = 9007199254740991.0;
constexpr qsizetype url_limit = 2048;
constexpr qint64 restart_exit_code = 75;

std::atomic<bool> firstOpenLogged{false};

// Translations are looked up under this context, so literals passed here must be marked with
// QT_TRANSLATE_NOOP under the same one.
QString message(const char* source)
{
    return QCoreApplication::translate("debug_restart_store", source);
}

QString invalidMessage()
{
    return message(QT_TRANSLATE_NOOP("debug_restart_store", "The saved debug restart intent is invalid."));
}

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A JSON number that is finite, not negative, at most 2^53 - 1 and whole.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > integer_limit || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

// The fully encoded http(s) URL without trailing "/", empty when not acceptable.
QString canonicalUrl(const QString& text)
{
    if (text.isEmpty() || text.size() > url_limit || text.trimmed() != text)
        return {};
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.authority(QUrl::FullyEncoded).contains(u'@') || url.hasQuery() || url.hasFragment())
        return {};
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    // The path stays encoded and is put back in TolerantMode, so an escape such as "%20" is kept
    // and not encoded again to "%2520". Trailing slashes go: "/a//" becomes "/a" and "/" becomes
    // empty.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

QUuid uuidOf(const QJsonValue& value)
{
    // A missing or non-string value reads as empty text and gives the null UUID that wellFormed()
    // tests for.
    return QUuid::fromString(value.toString());
}

bool identifier(const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return form.match(value.toString()).hasMatch();
}

bool token(const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{48}$"));
    return form.match(value.toString()).hasMatch();
}

// Checks form and the relation of the times, but leaves a passed deadline to validGrant(), which
// reports it with a message of its own.
bool wellFormed(const QJsonObject& grant, qint64 now)
{
    const auto exitCode = integer(grant[QLatin1String("exitCode")]);
    if (!exitCode || *exitCode != restart_exit_code)
        return false;
    const auto deadline = integer(grant[QLatin1String("deadline")]);
    const auto createdAt = integer(grant[QLatin1String("createdAt")]);
    if (!deadline || !createdAt)
        return false;
    // A creation time ahead of the clock is refused, which also hits a grant saved before the
    // clock was set back. The subtraction cannot overflow, since both values lie between 0 and
    // 2^53 - 1. With createdAt 1000000 the latest deadline accepted is 4600000.
    if (*createdAt > now || *createdAt >= *deadline || *deadline - *createdAt > lifetime_limit)
        return false;
    if (uuidOf(grant[QLatin1String("projectUuid")]).isNull() ||
        uuidOf(grant[QLatin1String("pointUuid")]).isNull())
        return false;
    if (canonicalUrl(grant[QLatin1String("serviceUrl")].toString()).isEmpty())
        return false;
    return identifier(grant[QLatin1String("serverEpoch")]) && identifier(grant[QLatin1String("sessionId")]) &&
           token(grant[QLatin1String("resumeToken")]);
}

bool validGrant(const QJsonObject& grant, QString* error)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!wellFormed(grant, now)) {
        fail(error, invalidMessage());
        return false;
    }
    // The dereference relies on wellFormed() having read the deadline as an integer. A deadline
    // equal to now counts as expired.
    if (*integer(grant[QLatin1String("deadline")]) <= now) {
        fail(error,
             message(QT_TRANSLATE_NOOP("debug_restart_store", "The debug restart permission has expired.")));
        return false;
    }
    return true;
}

// Builds a new object from the known members, so extra ones are neither stored nor returned. The
// input must have passed validGrant(), because the conversions here report no failure.
QJsonObject normalizedGrant(const QJsonObject& grant)
{
    QJsonObject result;
    for (const char* key : {"exitCode", "createdAt", "deadline", "serverEpoch", "sessionId", "resumeToken"})
        result.insert(QLatin1String(key), grant[QLatin1String(key)]);
    result.insert(QLatin1String("serviceUrl"), canonicalUrl(grant[QLatin1String("serviceUrl")].toString()));
    result.insert(QLatin1String("projectUuid"),
                  uuidOf(grant[QLatin1String("projectUuid")]).toString(QUuid::WithBraces));
    result.insert(QLatin1String("pointUuid"),
                  uuidOf(grant[QLatin1String("pointUuid")]).toString(QUuid::WithBraces));
    return result;
}

bool execute(const QSqlDatabase& database, const QString& statement, QString* error)
{
    QSqlQuery query(database);
    if (query.exec(statement))
        return true;
    fail(error,
         message(QT_TRANSLATE_NOOP("debug_restart_store", "Debug restart storage operation failed: %1"))
             .arg(query.lastError().text()));
    return false;
}

// Passes no error pointer, so a failing rollback does not replace the message of the failure that
// led to it.
void rollback(const QSqlDatabase& database)
{
    execute(database, QStringLiteral("ROLLBACK"), nullptr);
}

// The private connection of one call; closed and removed with the object.
// Every query of the call must be gone before it is.
class connection
{
public:
    connection() = default;
    // A copy would make two destructors remove the same named connection.
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    ~connection()
    {
        // An empty name means that open() refused the path before it registered a connection.
        if (name.isEmpty())
            return;
        database.close();
        // The handle must be released before removeDatabase(), because Qt warns about a connection
        // that is still in use.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    bool open(const QString& path, QString* error)
    {
        // The file must exist already and must not itself be a symbolic link; this store does not
        // create the database.
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isAbsolute() || file.isSymLink() || !file.isFile()) {
            fail(error, message(QT_TRANSLATE_NOOP("debug_restart_store",
                                                  "The existing daemon SQLite file is missing or invalid.")));
            return false;
        }
        // The random part keeps concurrent calls from sharing a connection. The name is set before
        // addDatabase(), so the destructor also cleans up after a failed open.
        name = QStringLiteral("kvrd-debug-restart-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // QSQLITE_OPEN_URI makes SQLite read the "?mode=rw" suffix, which keeps it from creating
        // the file should it vanish after the check above. A locked database is waited for up to
        // 5000 ms.
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        // Full encoding escapes a "?" or "#" in the file name, which would otherwise cut the URI
        // short.
        database.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                                 QStringLiteral("?mode=rw"));
        if (!database.open()) {
            fail(error, message(QT_TRANSLATE_NOOP("debug_restart_store",
                                                  "Cannot open the daemon debug restart store: %1"))
                            .arg(database.lastError().text()));
            return false;
        }
        return configure(error) && prepareTable(error);
    }

    QSqlDatabase database;

private:
    bool configure(QString* error)
    {
        // Both settings belong to the connection, so they are repeated at each open. They come
        // before BEGIN because SQLite does not let synchronous change inside a transaction.
        // secure_delete overwrites deleted content with zeros, which matters here because the row
        // holds the resume token.
        for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON"}) {
            QSqlQuery query(database);
            if (!query.exec(QLatin1String(pragma))) {
                fail(error, message(QT_TRANSLATE_NOOP("debug_restart_store",
                                                      "Cannot configure durable debug restart storage: %1"))
                                .arg(query.lastError().text()));
                return false;
            }
        }
        return true;
    }

    bool prepareTable(QString* error)
    {
        const char* const failure =
            QT_TRANSLATE_NOOP("debug_restart_store", "Cannot initialize the daemon debug restart store: %1");
        QSqlQuery query(database);
        // The lookup only decides between OPENED and CREATED in the log; the CREATE below
        // tolerates an existing table.
        if (!query.exec(QStringLiteral(
                "SELECT 1 FROM sqlite_master WHERE type='table' AND name='daemon_debug_restart'"))) {
            fail(error, message(failure).arg(query.lastError().text()));
            return false;
        }
        const bool existed = query.next();
        query.finish();
        // The primary key admits the value 1 alone, so the table holds at most one grant.
        if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS daemon_debug_restart (singleton INTEGER "
                                       "PRIMARY KEY CHECK(singleton=1), grant_json TEXT NOT NULL)"))) {
            fail(error, message(failure).arg(query.lastError().text()));
            return false;
        }
        // exchange() returns the old value, so exactly one of several concurrent calls writes the
        // line.
        if (!firstOpenLogged.exchange(true)) {
            qInfo().noquote() << kvrd::log::line(
                u"localStorage", QStringLiteral("daemon_debug_restart [ %1 ]")
                                     .arg(existed ? QLatin1String("OPENED") : QLatin1String("CREATED")));
        }
        return true;
    }

    QString name;
};

// Returns true for bad text and writes `grant` only when it returns false.
bool malformed(const QByteArray& bytes, QJsonObject& grant)
{
    if (bytes.size() > grant_limit)
        return true;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return true;
    grant = document.object();
    return false;
}

} // namespace

bool debug_restart_store::save(const QString& path, const QJsonObject& grant, QString* error)
{
    if (error)
        error->clear();
    QJsonObject copy = grant;
    // A caller may leave out createdAt; the current time then goes through the same checks as a
    // given one.
    if (!copy.contains(QLatin1String("createdAt")))
        copy.insert(QLatin1String("createdAt"), QDateTime::currentMSecsSinceEpoch());
    if (!validGrant(copy, error))
        return false;
    const QByteArray json = QJsonDocument(normalizedGrant(copy)).toJson(QJsonDocument::Compact);
    if (json.size() > grant_limit) {
        fail(error,
             message(QT_TRANSLATE_NOOP("debug_restart_store", "The debug restart intent is too large.")));
        return false;
    }
    // Reached only with a valid grant of allowed size, so a refused one leaves an earlier saved
    // grant in place. BEGIN IMMEDIATE takes the write lock at once, so waiting for another writer
    // happens here and not halfway through.
    connection store;
    if (!store.open(path, error) || !execute(store.database, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    {
        // The block ends the query before COMMIT and before the connection is removed.
        QSqlQuery insert(store.database);
        insert.prepare(
            QStringLiteral("INSERT OR REPLACE INTO daemon_debug_restart(singleton,grant_json) VALUES(1,?)"));
        insert.addBindValue(QString::fromUtf8(json));
        if (!insert.exec()) {
            // The cause is copied before finish() and the rollback, because the message is built
            // after them.
            const QString cause = insert.lastError().text();
            insert.finish();
            rollback(store.database);
            fail(error,
                 message(QT_TRANSLATE_NOOP("debug_restart_store", "Cannot save the debug restart intent: %1"))
                     .arg(cause));
            return false;
        }
    }
    if (!execute(store.database, QStringLiteral("COMMIT"), error)) {
        rollback(store.database);
        return false;
    }
    return true;
}

// An empty object with an empty error means that no grant was stored; an empty object with a text
// means that one was refused or the storage failed.
QJsonObject debug_restart_store::take(const QString& path, const QString& serviceUrl,
                                      const QUuid& projectUuid, const QUuid& pointUuid, QString* error)
{
    if (error)
        error->clear();
    connection store;
    if (!store.open(path, error) || !execute(store.database, QStringLiteral("BEGIN IMMEDIATE"), error))
        return {};
    std::optional<QByteArray> stored;
    {
        QSqlQuery select(store.database);
        // One character past the limit is enough to detect an oversized text without loading it
        // whole: 16385 characters take at least 16385 UTF-8 bytes, which malformed() refuses.
        if (!select.exec(QStringLiteral(
                "SELECT substr(grant_json,1,16385) FROM daemon_debug_restart WHERE singleton=1"))) {
            fail(error,
                 message(QT_TRANSLATE_NOOP("debug_restart_store", "Cannot read the debug restart intent: %1"))
                     .arg(select.lastError().text()));
            select.finish();
            rollback(store.database);
            return {};
        }
        if (select.next())
            stored = select.value(0).toString().toUtf8();
    }
    // The row is deleted and committed before the grant is judged, so a malformed, expired or
    // mismatched grant is used up too. If either step fails nothing is returned, because the row
    // may still be there for another call to take.
    if (!execute(store.database, QStringLiteral("DELETE FROM daemon_debug_restart WHERE singleton=1"),
                 error) ||
        !execute(store.database, QStringLiteral("COMMIT"), error)) {
        rollback(store.database);
        return {};
    }
    if (!stored)
        return {};
    QJsonObject grant;
    if (malformed(*stored, grant)) {
        fail(error, message(QT_TRANSLATE_NOOP("debug_restart_store",
                                              "The saved debug restart intent is malformed.")));
        return {};
    }
    if (!validGrant(grant, error))
        return {};
    const QJsonObject normalized = normalizedGrant(grant);
    const QString wantedUrl = canonicalUrl(serviceUrl);
    // save() stored the URL in canonical form, so with the argument made canonical as well,
    // settings that differ by a trailing "/" still match. Null UUIDs and an unacceptable URL from
    // the caller match nothing.
    if (projectUuid.isNull() || pointUuid.isNull() ||
        uuidOf(normalized[QLatin1String("projectUuid")]) != projectUuid ||
        uuidOf(normalized[QLatin1String("pointUuid")]) != pointUuid || wantedUrl.isEmpty() ||
        wantedUrl != grant[QLatin1String("serviceUrl")].toString()) {
        fail(error, message(QT_TRANSLATE_NOOP(
                        "debug_restart_store",
                        "The saved debug restart intent belongs to different daemon settings.")));
        return {};
    }
    return normalized;
}

bool debug_restart_store::clear(const QString& path, QString* error)
{
    if (error)
        error->clear();
    connection store;
    if (!store.open(path, error) || !execute(store.database, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    // Deleting no row is a success as well, so clearing an empty store returns true.
    if (!execute(store.database, QStringLiteral("DELETE FROM daemon_debug_restart WHERE singleton=1"),
                 error) ||
        !execute(store.database, QStringLiteral("COMMIT"), error)) {
        rollback(store.database);
        return false;
    }
    return true;
}

} // namespace kvrd::data::sync
