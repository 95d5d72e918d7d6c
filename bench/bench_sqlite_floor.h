#pragma once
// A floor on SQLite's own C interface, beside the floors on Qt's SQLite driver:
// one connection with the stores' pragmas (busy_timeout=5000, synchronous=FULL),
// one statement prepared once, and the measured work inside one transaction.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

class sqlite_floor
{
public:
    sqlite_floor(const QString& path, const QByteArray& statement)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            return;
        sqlite3_exec(db, "PRAGMA busy_timeout=5000", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, statement.constData(), int(statement.size()), &query, nullptr);
    }
    ~sqlite_floor()
    {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
    sqlite_floor(const sqlite_floor&) = delete;
    sqlite_floor& operator=(const sqlite_floor&) = delete;

    // The statement was prepared.
    bool ok() const { return query != nullptr; }
    bool begin() { return sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool commit() { return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Runs another statement on the connection, outside the measured work.
    bool exec(const char* statement)
    {
        return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Positions count from 1. The bytes must live until the statement ran.
    void bind(int position, const QByteArray& utf8)
    {
        sqlite3_bind_text(query, position, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    void bind(int position, sqlite3_int64 value) { sqlite3_bind_int64(query, position, value); }
    sqlite3_stmt* statement() const { return query; }

    // Runs the statement to its end, handing each row to `row(statement)`,
    // and resets it for the next run; false when a step failed.
    template <class Row>
    bool run(Row&& row)
    {
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW)
            row(query);
        sqlite3_reset(query);
        return rc == SQLITE_DONE;
    }
    bool run()
    {
        return run([](sqlite3_stmt*) {});
    }

    // The bytes of every column of the current row, as the Qt floors fetch
    // each value.
    static qsizetype fetchAll(sqlite3_stmt* statement)
    {
        qsizetype bytes = 0;
        for (int c = 0, n = sqlite3_column_count(statement); c < n; ++c) {
            sqlite3_column_text(statement, c);
            bytes += sqlite3_column_bytes(statement, c);
        }
        return bytes;
    }

private:
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
};
