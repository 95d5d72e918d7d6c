#include "vovezero/recorder/live_trend_database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>

namespace vovezero {

namespace {

const QString createSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL, "
    "value REAL NOT NULL, new_segment INTEGER NOT NULL, PRIMARY KEY (series, time_ms)) WITHOUT ROWID");
const QString insertSql =
    QStringLiteral("INSERT INTO samples (series, time_ms, value, new_segment) VALUES (?, ?, ?, ?)");
const QString historySql = QStringLiteral(
    "SELECT time_ms, value, new_segment FROM samples WHERE series = ? AND time_ms >= ? ORDER BY time_ms");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

LiveTrendDatabase::~LiveTrendDatabase()
{
    close();
}

bool LiveTrendDatabase::open(const QString& path, QString* error)
{
    if (isOpen())
        return true;
    m_connection = QUuid::createUuid().toString(QUuid::WithBraces);
    QString reason;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            reason = db.lastError().text();
        } else {
            QSqlQuery create(db);
            if (!create.exec(createSql))
                reason = create.lastError().text();
        }
    }
    if (reason.isEmpty())
        return true;
    close();
    setError(error, reason);
    return false;
}

void LiveTrendDatabase::close()
{
    if (m_connection.isEmpty())
        return;
    // Every query and database handle of this connection lives in a scope of
    // its own above, so nothing refers to it any more.
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

bool LiveTrendDatabase::append(const QVariantList& samples, qint64 timeMs, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        setError(error, db.lastError().text());
        return false;
    }
    QString reason;
    {
        QSqlQuery insert(db);
        if (!insert.prepare(insertSql)) {
            reason = insert.lastError().text();
        } else {
            const QString seriesKey = QStringLiteral("series");
            const QString valueKey = QStringLiteral("value");
            const QString segmentKey = QStringLiteral("newSegment");
            for (const QVariant& item : samples) {
                const QVariantMap sample = item.toMap();
                insert.bindValue(0, sample.value(seriesKey));
                insert.bindValue(1, timeMs);
                insert.bindValue(2, sample.value(valueKey));
                insert.bindValue(3, sample.value(segmentKey).toBool() ? 1 : 0);
                if (!insert.exec()) {
                    reason = insert.lastError().text();
                    break;
                }
            }
        }
    }
    if (reason.isEmpty() && !db.commit())
        reason = db.lastError().text();
    if (reason.isEmpty())
        return true;
    db.rollback();
    setError(error, reason);
    return false;
}

QVariantList LiveTrendDatabase::history(const QString& series, qint64 fromMs, bool* ok, QString* error)
{
    QVariantList out;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    const bool done = query.prepare(historySql) && [&] {
        query.addBindValue(series);
        query.addBindValue(fromMs);
        return query.exec();
    }();
    if (ok)
        *ok = done;
    if (!done) {
        setError(error, query.lastError().text());
        return {};
    }
    const QString x = QStringLiteral("x");
    const QString y = QStringLiteral("y");
    const QString segment = QStringLiteral("newSegment");
    while (query.next()) {
        out.append(QVariantMap{{x, query.value(0).toLongLong()},
                               {y, query.value(1).toDouble()},
                               {segment, query.value(2).toInt() != 0}});
    }
    return out;
}

} // namespace vovezero
