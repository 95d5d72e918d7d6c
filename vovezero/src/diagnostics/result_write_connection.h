#pragma once

// One short-lived QSQLITE connection to the project database under a unique
// name ("vovezero-write-{uuid}"), so that the diagnostic runner never shares
// a connection with the project store or the result readers. The destructor
// closes the connection and removes it by name; every query over it must have
// ended by then (declare queries in an inner scope). GUI thread.

#include <QSqlDatabase>
#include <QString>

class ResultWriteConnection
{
public:
    ResultWriteConnection();
    ~ResultWriteConnection();
    ResultWriteConnection(const ResultWriteConnection&) = delete;
    ResultWriteConnection& operator=(const ResultWriteConnection&) = delete;

    QSqlDatabase& database() { return m_database; }
    QString name() const { return m_name; }

private:
    QString m_name;
    QSqlDatabase m_database;
};
