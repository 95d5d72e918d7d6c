#include "vovezero/recorder/live_trend_database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace vovezero {

namespace {

const QString createSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL, "
    "value REAL NOT NULL, new_segment INTEGER NOT NULL, PRIMARY KEY (series, time_ms)) WITHOUT ROWID");
const QString insertSql =
    QStringLiteral("INSERT INTO samples (series, time_ms, value, new_segment) VALUES (?, ?, ?, ?)");
const QString historySql = QStringLiteral(
    "SELECT time_ms, value, new_segment FROM samples WHERE series = ? AND time_ms >= ? ORDER BY time_ms");
// The series in key order: each step is a seek in the primary key.
const QString firstSeriesSql = QStringLiteral("SELECT series FROM samples ORDER BY series LIMIT 1");
const QString nextSeriesSql =
    QStringLiteral("SELECT series FROM samples WHERE series > ? ORDER BY series LIMIT 1");
// The oldest rows of one series before the cutoff, at most a given number.
const QString trimSql = QStringLiteral(
    "DELETE FROM samples WHERE series = ? AND time_ms IN (SELECT time_ms FROM samples WHERE series = ? "
    "AND time_ms < ? ORDER BY time_ms LIMIT ?)");

// A batch removes up to this many rows more than twice its own, and visits
// this many series more than it holds, so that the trim keeps pace with the
// rows that age and works a backlog off.
constexpr int trimRowsBase = 256;
constexpr int trimVisitsBase = 16;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

LiveTrendDatabase::LiveTrendDatabase(qint64 keptMs) : m_keptMs(std::max<qint64>(keptMs, 1)) {}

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
    m_trimAfter.reset();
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
    if (reason.isEmpty() && timeMs >= std::numeric_limits<qint64>::min() + m_keptMs) {
        const int batch = int(std::min<qsizetype>(samples.size(), 1 << 20));
        trim(timeMs - m_keptMs, trimRowsBase + 2 * batch, trimVisitsBase + batch, &reason);
    }
    if (reason.isEmpty() && !db.commit())
        reason = db.lastError().text();
    if (reason.isEmpty())
        return true;
    db.rollback();
    setError(error, reason);
    return false;
}

bool LiveTrendDatabase::trim(qint64 cutoffMs, int rows, int visits, QString* reason)
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery first(db);
    QSqlQuery next(db);
    QSqlQuery remove(db);
    first.setForwardOnly(true);
    next.setForwardOnly(true);
    if (!first.prepare(firstSeriesSql) || !next.prepare(nextSeriesSql) || !remove.prepare(trimSql)) {
        *reason = (first.lastError().isValid()  ? first
                   : next.lastError().isValid() ? next
                                                : remove)
                      .lastError()
                      .text();
        return false;
    }
    // The series after `after` (the first without one); nullopt past the last.
    const auto following = [&](const std::optional<QVariant>& after, std::optional<QVariant>* series) {
        QSqlQuery& query = after ? next : first;
        if (after)
            query.addBindValue(*after);
        if (!query.exec()) {
            *reason = query.lastError().text();
            return false;
        }
        series->reset();
        if (query.next())
            *series = query.value(0);
        query.finish();
        return true;
    };
    std::optional<QVariant> start;
    bool wrapped = false;
    while (rows > 0 && visits > 0) {
        std::optional<QVariant> series;
        if (!following(m_trimAfter, &series))
            return false;
        if (!series) {
            // Past the last series: once more from the first, unless the
            // table is empty or this trim began there.
            if (!m_trimAfter || wrapped)
                return true;
            m_trimAfter.reset();
            wrapped = true;
            continue;
        }
        if (start && *start == *series)
            return true;
        if (!start)
            start = series;
        --visits;
        remove.addBindValue(*series);
        remove.addBindValue(*series);
        remove.addBindValue(cutoffMs);
        remove.addBindValue(rows);
        if (!remove.exec()) {
            *reason = remove.lastError().text();
            return false;
        }
        const int removed = remove.numRowsAffected();
        remove.finish();
        rows -= std::max(removed, 0);
        // A series that gave fewer rows than asked is done; otherwise the
        // next batch begins with it again.
        if (rows > 0)
            m_trimAfter = series;
    }
    return true;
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
