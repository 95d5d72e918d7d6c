#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class QSqlDatabase;
class QSqlQuery;

namespace kvrd::storage::detail {

using binding = std::pair<const char*, QVariant>;

// Prepares the statement, binds every named value and executes it.
bool run(QSqlQuery& query, const QString& statement, std::initializer_list<binding> values);
// The same for a write whose outcome nobody asks for; nothing runs on a closed database.
void write(QSqlDatabase& database, const QString& statement, std::initializer_list<binding> values);

// Log lines of the store: "HH:mm:ss [localStorage] text" as Qt messages.
void logDebug(const QString& text);
void logWarning(const QString& text);

// Times are stored as local ISO 8601 text, so stored values of this system
// compare in time order as plain text; an invalid time binds NULL.
inline QVariant boundTime(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime() : time;
}

// Text of a JSON object as stored; an empty object for anything else.
QJsonObject jsonObjectOf(const QByteArray& utf8);
inline QJsonObject jsonObjectOf(const QVariant& text)
{
    return jsonObjectOf(text.toString().toUtf8());
}

// A stored ISO 8601 time re-written without milliseconds (zone kept); empty when
// the text is not a time.
QString isoSeconds(const QVariant& text);

// A text that parses as a non-nil UUID.
bool isUuid(const QString& text);

} // namespace kvrd::storage::detail
