/*
 * Runs prepared statements with named values for the storage code, with write() going through
 * run() and reporting no outcome, and turns stored text into JSON objects, times in whole seconds
 * and checked ids.
 */
#include "storage/storage_detail.h"

#include "kvrd_log.h"

#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace kvrd::storage::detail {

bool run(QSqlQuery& query, const QString& statement, std::initializer_list<binding> values)
{
    // Names in values must match the statement's placeholders, colon included.
    if (!query.prepare(statement))
        return false;
    for (const binding& value : values)
        query.bindValue(QLatin1String(value.first), value.second);
    return query.exec();
}

void write(QSqlDatabase& database, const QString& statement, std::initializer_list<binding> values)
{
    if (!database.isOpen())
        return;
    QSqlQuery query(database);
    run(query, statement, values);
}

void logDebug(const QString& text)
{
    kvrd::log::debug(u"localStorage", text);
}

void logWarning(const QString& text)
{
    kvrd::log::warning(u"localStorage", text);
}

QJsonObject jsonObjectOf(const QByteArray& utf8)
{
    if (utf8.isEmpty())
        return {};
    // Malformed text or a top-level array also gives an empty object.
    return QJsonDocument::fromJson(utf8).object();
}

QString isoSeconds(const QVariant& text)
{
    // A time of 10:20:30.456 comes back as 10:20:30.
    const QDateTime time = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toString(Qt::ISODate) : QString();
}

bool isUuid(const QString& text)
{
    // The all-zero UUID is refused like unparsable text.
    return !QUuid::fromString(text).isNull();
}

} // namespace kvrd::storage::detail
