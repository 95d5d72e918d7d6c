#include "diagnostics/result_write_connection.h"

#include <QUuid>

ResultWriteConnection::ResultWriteConnection()
    : m_name(QStringLiteral("vovezero-write-") + QUuid::createUuid().toString()),
      m_database(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name))
{
}

ResultWriteConnection::~ResultWriteConnection()
{
    m_database.close();
    // The last handle goes before the removal, else Qt reports the
    // connection as still in use.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}
