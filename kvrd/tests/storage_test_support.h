/*
 * Opens a project store, reads and changes a database file over a second SQLite connection, and
 * collects Qt messages so that tests can check them. openStore() learns the store's connection
 * name by comparing Qt's registered names before and after construction, and opened_store looks
 * the connection up by that name. raw_connection registers a separate connection under a random
 * name. log_capture swaps the process-wide message handler, so it has to exist before the messages
 * a test wants to check; storeLine() builds patterns for its matching().
 */
#pragma once
// Helpers shared by the project database tests.

#include <kvrd/storage/local_storage.h>

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTest>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace storage_test {

// Collects the Qt messages of its lifetime instead of printing them.
class log_capture
{
public:
    // One capture at a time: current() is a single pointer, which the destructor sets to null
    // rather than to an earlier capture.
    log_capture()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        previous = qInstallMessageHandler(&log_capture::handler);
    }
    ~log_capture()
    {
        // The old handler returns first; a message already on its way in another thread then waits
        // for the mutex and is dropped once current() is null.
        qInstallMessageHandler(previous);
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    // Messages of the given type whose text matches the pattern.
    QStringList matching(QtMsgType type, const QString& pattern) const
    {
        // The mutex is not recursive and handler() takes it too, so nothing that logs a Qt message
        // may run while it is held.
        QMutexLocker lock(&mutex());
        const QRegularExpression expression(pattern);
        QStringList found;
        for (const auto& [messageType, text] : messages) {
            if (messageType == type && expression.match(text).hasMatch())
                found.append(text);
        }
        return found;
    }
    QStringList all(QtMsgType type) const { return matching(type, QStringLiteral(".*")); }
    void clear()
    {
        QMutexLocker lock(&mutex());
        messages.clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex instance;
        return instance;
    }
    static log_capture*& current()
    {
        static log_capture* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex());
        if (current())
            current()->messages.append({type, text});
    }

    QtMessageHandler previous = nullptr;
    QList<std::pair<QtMsgType, QString>> messages;
};

// A line of the store: time of day, tag, text.
inline QString storeLine(const QString& text)
{
    // Anchored at both ends, with the text escaped: "a.b" matches "12:34:56 [localStorage] a.b"
    // but not "12:34:56 [localStorage] axb".
    return QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[localStorage\\] ") + QRegularExpression::escape(text) +
           QStringLiteral("$");
}

// The names of the connections that the store registered.
inline QString connectionOf(const QStringList& before)
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!before.contains(name))
            return name;
    }
    return {};
}

// A store together with the name of its connection.
struct opened_store
{
    std::unique_ptr<kvrd::storage::local_storage> store;
    QString connection;

    kvrd::storage::local_storage* operator->() const { return store.get(); }
    kvrd::storage::local_storage& operator*() const { return *store; }
    // The false argument returns the connection as it stands, without opening it if it is closed.
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }
};

inline opened_store openStore(const QString& dir, const QString& name = QStringLiteral("pump"),
                              bool vacuum = false)
{
    // The names must be taken before the store is constructed, and the new one is looked up before
    // init(), so it has to be registered by the constructor. If no name is new, the connection
    // name stays empty.
    const QStringList before = QSqlDatabase::connectionNames();
    opened_store opened{std::make_unique<kvrd::storage::local_storage>(), {}};
    opened.connection = connectionOf(before);
    opened.store->init(dir + QLatin1Char('/'), name, vacuum);
    return opened;
}

inline QString databasePath(const QString& dir, const QString& name = QStringLiteral("pump"))
{
    // The folder comes without a trailing slash: "/tmp/x" gives
    // "/tmp/x/pump_local_storage.sqlite".
    return dir + QLatin1Char('/') + name + QStringLiteral("_local_storage.sqlite");
}

// A connection of the test's own to a database file, removed with the object.
class raw_connection
{
public:
    explicit raw_connection(const QString& path)
        : name(QStringLiteral("raw_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        database.open();
        // Lets a statement wait up to 5000 ms for a lock that another connection holds.
        QSqlQuery(database).exec(QStringLiteral("PRAGMA busy_timeout=5000"));
    }
    // Queries and handles obtained through database() must be gone by now, or Qt warns that the
    // connection is still in use.
    ~raw_connection() { QSqlDatabase::removeDatabase(name); }
    raw_connection(const raw_connection&) = delete;
    raw_connection& operator=(const raw_connection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

    // Runs a statement with positional values; fails the test when it fails.
    bool exec(const QString& statement, const QVariantList& values = {}) const
    {
        // A failure is logged as a warning and returned as false, so the caller has to check the
        // result.
        QSqlQuery query(database());
        if (!query.prepare(statement)) {
            qWarning("raw prepare failed: %s", qPrintable(query.lastError().text()));
            return false;
        }
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            qWarning("raw exec failed: %s", qPrintable(query.lastError().text()));
            return false;
        }
        return true;
    }
    // The first column of every row.
    QVariantList column(const QString& statement, const QVariantList& values = {}) const
    {
        QSqlQuery query(database());
        query.prepare(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        QVariantList result;
        // A failed statement gives the same empty list as one without rows, and scalar() turns
        // both into an invalid QVariant.
        if (!query.exec())
            return result;
        while (query.next())
            result.append(query.value(0));
        return result;
    }
    QVariant scalar(const QString& statement, const QVariantList& values = {}) const
    {
        const QVariantList result = column(statement, values);
        return result.isEmpty() ? QVariant() : result.first();
    }

private:
    QString name;
};

inline QString braced()
{
    // The default format keeps the braces, giving 38 characters: 32 hex digits, 4 hyphens and 2
    // braces.
    return QUuid::createUuid().toString();
}

} // namespace storage_test
