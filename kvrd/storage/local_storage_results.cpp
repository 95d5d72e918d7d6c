// Point, object and analyser results of the project database.
#include <kvrd/storage/local_storage.h>

#include "storage/storage_detail.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace kvrd::storage {

using detail::binding;
using detail::boundTime;
using detail::isoSeconds;
using detail::jsonObjectOf;
using detail::logDebug;
using detail::run;
using detail::write;

namespace {

// Result and debug texts: their object and their byte length in UTF-8.
void putDocument(QJsonObject& row, QSqlQuery* query, const char* column, const char* lengthKey)
{
    // The length is measured in bytes on the stored text, before parsing: four characters of which
    // one is "é" count as 5. A NULL column reads as empty text and gives an empty object with
    // length 0.
    const QByteArray utf8 = query->value(QLatin1String(column)).toString().toUtf8();
    row.insert(QLatin1String(column), jsonObjectOf(utf8));
    if (lengthKey)
        row.insert(QLatin1String(lengthKey), qint64(utf8.size()));
}

void putObject(QJsonObject& row, QSqlQuery* query, const char* column)
{
    row.insert(QLatin1String(column), jsonObjectOf(query->value(QLatin1String(column))));
}

void putText(QJsonObject& row, QSqlQuery* query, const char* column)
{
    row.insert(QLatin1String(column), query->value(QLatin1String(column)).toString());
}

void putTime(QJsonObject& row, QSqlQuery* query, const char* column)
{
    // Milliseconds are dropped, and a date that cannot be parsed ends up as an empty string.
    row.insert(QLatin1String(column), isoSeconds(query->value(QLatin1String(column))));
}

// The columns a point's and an analyser's result of one recording share.
void putRecordResult(QJsonObject& row, QSqlQuery* query)
{
    // Values are looked up by column name in the current row, so a SELECT whose rows come here
    // must list all eight columns read below. A column left out would give an empty value, not a
    // failed read.
    putText(row, query, "pointUUID");
    putText(row, query, "recordUUID");
    putDocument(row, query, "resultJSON", "resultLength");
    putDocument(row, query, "debugJSON", "debugLength");
    putObject(row, query, "pointOptions");
    putObject(row, query, "recordOptions");
    putTime(row, query, "recordDate");
    putTime(row, query, "calcDate");
}

// "count" of the invokable reads: a whole, non-negative number, otherwise 100.
qint64 countOf(const QJsonObject& args)
{
    constexpr qint64 fallback = 100;
    const QJsonValue value = args.value(QLatin1String("count"));
    // A missing key and a number sent as text, such as "20", are not doubles and give 100.
    if (!value.isDouble())
        return fallback;
    const double count = value.toDouble();
    // Infinity equals its own floor, so it needs the separate isfinite test. 2.5 fails the floor
    // test and -1 the sign test, and both give 100. 0 passes, and LIMIT 0 then returns no rows.
    if (!std::isfinite(count) || std::floor(count) != count || count < 0)
        return fallback;
    // qint64 ends just above 9.22e18, and converting a double beyond its range is undefined
    // behaviour. The bound lies a little below that, so the cast in the last line always fits.
    if (count >= 9.0e18)
        return std::numeric_limits<qint64>::max();
    return qint64(count);
}

// Rows of a read on the open database, each packed by pack(&query); none on a
// closed database or a failed statement.
template <typename Pack>
QJsonArray selectRows(QSqlDatabase& database, const QString& statement, std::initializer_list<binding> values,
                      Pack pack)
{
    // The array reads share this frame: the caller supplies the SELECT, its values and the
    // packing, and the array keeps the order of the statement's ORDER BY.
    QJsonArray rows;
    if (!database.isOpen())
        return rows;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // The result of run() need not be tested: next() returns false on a query that is not active,
    // so a failed statement ends in an empty array.
    run(query, statement, values);
    while (query.next())
        rows.append(pack(&query));
    return rows;
}

// The first row of such a read; an empty object when there is none.
template <typename Pack>
QJsonObject selectRow(QSqlDatabase& database, const QString& statement, std::initializer_list<binding> values,
                      Pack pack)
{
    if (!database.isOpen())
        return {};
    QSqlQuery query(database);
    query.setForwardOnly(true);
    run(query, statement, values);
    // After execution the query stands before the first row, and only a successful next() makes
    // values readable. pack must therefore not be called without it.
    return query.next() ? pack(&query) : QJsonObject();
}

} // namespace

// Column names are matched without regard to case, so a SELECT may write resultID where resultId
// is read. JSON keys are case-sensitive: the id is "resultID" here and for analyser results, but
// "resultId" in _packObjectResult.
QJsonObject local_storage::_packPointResult(QSqlQuery* query)
{
    logDebug(QStringLiteral("local_storage::_packPointResult::fetchResult"));
    QJsonObject row;
    row.insert(QLatin1String("resultID"), query->value(QLatin1String("resultId")).toLongLong());
    putText(row, query, "objectUUID");
    putText(row, query, "tag");
    putObject(row, query, "objectOptions");
    putRecordResult(row, query);
    return row;
}

QJsonObject local_storage::_packAnalizerPointResult(QSqlQuery* query)
{
    logDebug(QStringLiteral("local_storage::_packAnalizerPointResult::fetchResult"));
    QJsonObject row;
    row.insert(QLatin1String("resultID"), query->value(QLatin1String("resultId")).toLongLong());
    // The analizerResults reads select no tag column, so the tag is a fixed text.
    row.insert(QLatin1String("tag"), QStringLiteral("Analizer"));
    putRecordResult(row, query);
    return row;
}

QJsonObject local_storage::_packObjectResult(QSqlQuery* query)
{
    QJsonObject row;
    row.insert(QLatin1String("resultId"), query->value(QLatin1String("resultId")).toLongLong());
    putText(row, query, "objectUUID");
    putText(row, query, "tag");
    // With nullptr as the length key, object results carry no "resultLength".
    putDocument(row, query, "resultJSON", nullptr);
    putObject(row, query, "objectOptions");
    putTime(row, query, "calcDate");
    return row;
}

// Options and record date are stored as passed in, next to the result. A later updateRecord
// changes the records table only and leaves these copies alone.
void local_storage::insertPointResult(const QString& objectUUID, const QString& pointUUID,
                                      const QString& recordUUID, const QString& tag,
                                      const QString& resultJSON, const QString& debugJSON,
                                      const QString& objectOptions, const QString& pointOptions,
                                      const QString& recordOptions, const QDateTime& recordDate,
                                      const QDateTime& calcDate)
{
    // A row that conflicts on a unique key is removed and a new one inserted. resultId is not
    // among the columns, so a replaced result does not carry its old id over, and ids should not
    // be kept across a recalculation.
    write(database,
          QStringLiteral(
              "REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, "
              "objectOptions, pointOptions, recordOptions, recordDate, calcDate) VALUES (:objectUUID, "
              ":pointUUID, :recordUUID, :tag, :resultJSON, :debugJSON, :objectOptions, :pointOptions, "
              ":recordOptions, :recordDate, :calcDate)"),
          {{":objectUUID", objectUUID},
           {":pointUUID", pointUUID},
           {":recordUUID", recordUUID},
           {":tag", tag},
           {":resultJSON", resultJSON},
           {":debugJSON", debugJSON},
           {":objectOptions", objectOptions},
           {":pointOptions", pointOptions},
           {":recordOptions", recordOptions},
           {":recordDate", boundTime(recordDate)},
           {":calcDate", boundTime(calcDate)}});
}

// An object result names neither a point nor a recording, so deleting recordings or point results
// does not address it.
void local_storage::insertObjectResult(const QString& objectUUID, const QString& tag,
                                       const QString& resultJSON, const QString& objectOptions,
                                       const QDateTime& calcDate)
{
    write(database,
          QStringLiteral(
              "REPLACE INTO objectResults (objectUUID, tag, resultJSON, objectOptions, calcDate) VALUES "
              "(:objectUUID, :tag, :resultJSON, :objectOptions, :calcDate)"),
          {{":objectUUID", objectUUID},
           {":tag", tag},
           {":resultJSON", resultJSON},
           {":objectOptions", objectOptions},
           {":calcDate", boundTime(calcDate)}});
}

// There is no object and no tag here: point and recording address the row, which is also how
// selectAnalizerPointResult and deleteAnalizerPointResult find it.
void local_storage::insertAnalizerPointResult(const QString& pointUUID, const QString& recordUUID,
                                              const QString& resultJSON, const QString& debugJSON,
                                              const QString& pointOptions, const QString& recordOptions,
                                              const QDateTime& recordDate, const QDateTime& calcDate)
{
    write(database,
          QStringLiteral(
              "REPLACE INTO analizerResults (pointUUID, recordUUID, resultJSON, debugJSON, pointOptions, "
              "recordOptions, recordDate, calcDate) VALUES (:pointUUID, :recordUUID, :resultJSON, "
              ":debugJSON, :pointOptions, :recordOptions, :recordDate, :calcDate)"),
          {{":pointUUID", pointUUID},
           {":recordUUID", recordUUID},
           {":resultJSON", resultJSON},
           {":debugJSON", debugJSON},
           {":pointOptions", pointOptions},
           {":recordOptions", recordOptions},
           {":recordDate", boundTime(recordDate)},
           {":calcDate", boundTime(calcDate)}});
}

// All four values must match, so results of the same recording under another tag or for another
// object stay.
void local_storage::deletePointResult(const QString& objectUUID, const QString& pointUUID,
                                      const QString& recordUUID, const QString& tag)
{
    write(
        database,
        QStringLiteral("DELETE from pointResults where pointUUID=:pointUUID and recordUUID=:recordUUID and "
                       "objectUUID=:objectUUID and tag=:tag "),
        {{":pointUUID", pointUUID}, {":recordUUID", recordUUID}, {":objectUUID", objectUUID}, {":tag", tag}});
}

void local_storage::deleteAnalizerPointResult(const QString& pointUUID, const QString& recordUUID)
{
    write(
        database,
        QStringLiteral("DELETE from analizerResults where pointUUID=:pointUUID and recordUUID=:recordUUID "),
        {{":pointUUID", pointUUID}, {":recordUUID", recordUUID}});
}

// The id is the "resultId" that _packObjectResult puts into each row, not an object's UUID.
void local_storage::deleteObjectResult(int resultId)
{
    write(database, QStringLiteral("DELETE from objectResults where resultId=:resultId"),
          {{":resultId", resultId}});
}

// Covers every recording of the object at this point under one tag, where deletePointResult
// removes the result of a single recording.
void local_storage::clearPointResultsByTag(const QString& objectUUID, const QString& pointUUID,
                                           const QString& tag)
{
    write(database,
          QStringLiteral(
              "DELETE from pointResults where pointUUID=:pointUUID and objectUUID=:objectUUID and tag=:tag "),
          {{":pointUUID", pointUUID}, {":objectUUID", objectUUID}, {":tag", tag}});
}

void local_storage::clearObjectResultsByTag(const QString& objectUUID, const QString& tag)
{
    // "+tag": the object's index, not the tag's, which holds every object's results of the tag.
    write(database, QStringLiteral("DELETE from objectResults where objectUUID=:objectUUID and +tag=:tag"),
          {{":objectUUID", objectUUID}, {":tag", tag}});
}

// Results in objectResults stay; clearObjectResultsByObjectUUID deletes those in a separate write.
// clearTreeResultsChecked covers both tables in one transaction and reports failures.
void local_storage::clearPointResultsByObjectUUID(const QString& objectUUID)
{
    write(database, QStringLiteral("DELETE from pointResults where objectUUID=:objectUUID"),
          {{":objectUUID", objectUUID}});
}

void local_storage::clearObjectResultsByObjectUUID(const QString& objectUUID)
{
    write(database, QStringLiteral("DELETE from objectResults where objectUUID=:objectUUID"),
          {{":objectUUID", objectUUID}});
}

// Not limited to one object: the point's results go for every object that has them. Analyser
// results of the point are in another table and need clearAnalizerPointResults.
void local_storage::clearPointResultsByPointUUID(const QString& pointUUID)
{
    write(database, QStringLiteral("DELETE from pointResults where pointUUID=:pointUUID"),
          {{":pointUUID", pointUUID}});
}

void local_storage::clearAnalizerPointResults(const QString& pointUUID)
{
    write(database, QStringLiteral("DELETE from analizerResults where pointUUID=:pointUUID"),
          {{":pointUUID", pointUUID}});
}

// Deletes results in one transaction, for one of two scopes. With both UUIDs null, every listed
// object loses its point results and object results. With both set and an empty list, only that
// object's point results at that point go. Any other mix is refused. The error pointer may be
// null; otherwise the text is cleared first and filled on failure.
bool local_storage::clearTreeResultsChecked(const QList<QUuid>& objects, const QUuid& objectUUID,
                                            const QUuid& pointUUID, QString* error)
{
    if (error)
        error->clear();
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    const bool branch = pointUUID.isNull() && objectUUID.isNull();
    if (branch) {
        // The whole list is checked before the transaction starts, so a null id in last place
        // means that nothing is deleted for the ids before it either.
        for (const QUuid& object : objects) {
            if (object.isNull())
                return fail(QStringLiteral("[STORAGE] An object identity is invalid."));
        }
        // An empty list counts as success and opens no transaction.
        if (objects.isEmpty())
            return true;
    } else if (pointUUID.isNull() || objectUUID.isNull() || !objects.isEmpty()) {
        return fail(QStringLiteral("[STORAGE] The tree result deletion scope is invalid."));
    }

    QString beginError;
    // Once this succeeds, every way out below has to go through commit() or rollback(), or the
    // connection would stay inside the transaction.
    if (!beginWrite(&beginError))
        return fail(QStringLiteral("[STORAGE] The result deletion transaction could not be started: %1")
                        .arg(beginError));

    // The reason arrives as finished text, read before the rollback, so a rollback error cannot
    // replace it and is appended instead.
    const auto failStatement = [&](const QString& reason) {
        QString message = QStringLiteral("[STORAGE] Diagnostic results could not be deleted: %1").arg(reason);
        if (!database.rollback()) {
            message += QStringLiteral(" Rollback failed; the database state must be checked: %1")
                           .arg(database.lastError().text());
        }
        return fail(message);
    };
    // Returns a null string on success and a non-empty text on failure. A driver error without
    // text must become "unknown error", because a null string would be read as success below. The
    // query is local, so it is gone before any rollback runs.
    const auto remove = [&](const QString& statement, std::initializer_list<binding> values) {
        QSqlQuery query(database);
        if (run(query, statement, values))
            return QString();
        const QString reason = query.lastError().text();
        return reason.isEmpty() ? QStringLiteral("unknown error") : reason;
    };

    if (!branch) {
        // QUuid::toString() writes the id in braces with lower-case digits, and the statement
        // compares it with the stored text, so both need the same spelling. Matching no row is not
        // an error. The object's rows in objectResults are left alone in this scope.
        const QString reason = remove(
            QStringLiteral("DELETE FROM pointResults WHERE objectUUID=:objectUUID AND pointUUID=:pointUUID"),
            {{":objectUUID", objectUUID.toString()}, {":pointUUID", pointUUID.toString()}});
        if (!reason.isNull())
            return failStatement(reason);
    } else {
        // Each object takes two DELETEs: three objects make six statements, and if the fourth
        // fails, the rollback also takes back the first three.
        for (const QUuid& object : objects) {
            // The table name comes from this fixed pair only.
            for (const char* table : {"pointResults", "objectResults"}) {
                // SQL cannot bind a table name as a value, so it is put into the text with arg(),
                // while the object's id stays a bound value.
                const QString reason = remove(
                    QStringLiteral("DELETE FROM %1 WHERE objectUUID=:objectUUID").arg(QLatin1String(table)),
                    {{":objectUUID", object.toString()}});
                if (!reason.isNull())
                    return failStatement(reason);
            }
        }
    }

    // A failed commit can leave the transaction open, so it takes the same path through rollback
    // as a failed statement.
    if (!database.commit())
        return failStatement(database.lastError().text());
    return true;
}

// The window applies to calcDate and includes both ends, but the rows are ordered by recordDate,
// newest first. A recording made last year and calculated today is therefore found in a window
// around today.
QJsonArray local_storage::selectPointResults(const QString& tag, const QString& pointUUID,
                                             const QString& objectUUID, const QDateTime& from,
                                             const QDateTime& to)
{
    // "+tag" as in selectLastPointResults: the unique index narrows to the object's point.
    return selectRows(
        database,
        QStringLiteral(
            "SELECT resultID, objectUUID, pointUUID, recordUUID, resultJSON, debugJSON, tag, recordDate, "
            "calcDate, objectOptions, pointOptions, recordOptions from pointResults where "
            "pointUUID=:pointUUID and objectUUID=:objectUUID and +tag=:tag and calcDate between :from "
            "and :to order by recordDate desc"),
        {{":pointUUID", pointUUID},
         {":objectUUID", objectUUID},
         {":tag", tag},
         {":from", boundTime(from)},
         {":to", boundTime(to)}},
        [this](QSqlQuery* q) { return _packPointResult(q); });
}

// Narrowed to one recording; if several rows match, the one calculated last is returned. No match
// gives an empty object.
QJsonObject local_storage::loadPointLastResult(const QString& pointUUID, const QString& objectUUID,
                                               const QString& recordUUID, const QString& tag)
{
    return selectRow(
        database,
        QStringLiteral(
            "SELECT resultID, objectUUID, pointUUID, recordUUID, resultJSON, debugJSON, tag, recordDate, "
            "calcDate, objectOptions, pointOptions, recordOptions from pointResults where "
            "pointUUID=:pointUUID and objectUUID=:objectUUID and recordUUID=:recordUUID and tag=:tag "
            "order by calcDate desc limit 1"),
        {{":pointUUID", pointUUID}, {":objectUUID", objectUUID}, {":recordUUID", recordUUID}, {":tag", tag}},
        [this](QSqlQuery* q) { return _packPointResult(q); });
}

// "Last" means the latest recordDate here, whereas selectLastObjectResults goes by calcDate. A
// recalculated old recording thus does not move to the front. Without a usable "count", at most
// 100 rows are returned.
QJsonArray local_storage::selectLastPointResults(const QJsonObject& args)
{
    // "+tag" keeps the planner off the tag index, which a project's few tags
    // make nearly useless; the unique index then narrows to the object's point.
    return selectRows(
        database,
        QStringLiteral(
            "SELECT resultId, objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, "
            "objectOptions, pointOptions, recordOptions, recordDate, calcDate FROM pointResults WHERE "
            "pointUUID=:pointUUID AND +tag=:tag AND objectUUID=:objectUUID ORDER BY recordDate DESC "
            "LIMIT :count"),
        {{":pointUUID", args.value(QLatin1String("pointUUID")).toString()},
         {":tag", args.value(QLatin1String("tag")).toString()},
         {":objectUUID", args.value(QLatin1String("objectUUID")).toString()},
         {":count", countOf(args)}},
        [this](QSqlQuery* q) { return _packPointResult(q); });
}

// As in selectPointResults, the window filters by calcDate while the order follows recordDate.
QJsonArray local_storage::selectAnalizerPointResults(const QString& pointUUID, const QDateTime& from,
                                                     const QDateTime& to)
{
    return selectRows(
        database,
        QStringLiteral(
            "SELECT resultID, pointUUID, recordUUID, resultJSON, debugJSON, recordDate, calcDate, "
            "pointOptions, recordOptions from analizerResults where pointUUID=:pointUUID and calcDate "
            "between :from and :to order by recordDate desc"),
        {{":pointUUID", pointUUID}, {":from", boundTime(from)}, {":to", boundTime(to)}},
        [this](QSqlQuery* q) { return _packAnalizerPointResult(q); });
}

// Only point and recording address the row, with no time window. An empty object means that none
// was read.
QJsonObject local_storage::selectAnalizerPointResult(const QString& pointUUID, const QString& recordUUID)
{
    return selectRow(
        database,
        QStringLiteral(
            "SELECT resultId, pointUUID, recordUUID, resultJSON, debugJSON, pointOptions, recordOptions, "
            "recordDate, calcDate FROM analizerResults WHERE pointUUID=:pointUUID AND "
            "recordUUID=:recordUUID"),
        {{":pointUUID", pointUUID}, {":recordUUID", recordUUID}},
        [this](QSqlQuery* q) { return _packAnalizerPointResult(q); });
}

// Object results have no recording date, so calcDate serves both the inclusive window and the
// order, newest first.
QJsonArray local_storage::selectObjectResults(const QString& tag, const QString& objectUUID,
                                              const QDateTime& from, const QDateTime& to)
{
    // "+tag": read through the object's index (see clearObjectResultsByTag).
    return selectRows(
        database,
        QStringLiteral(
            "SELECT resultId, resultJSON, tag, calcDate, objectOptions, objectUUID from objectResults "
            "where objectUUID=:uuid and +tag=:tag and calcDate between :from and :to order by calcDate "
            "desc"),
        {{":uuid", objectUUID}, {":tag", tag}, {":from", boundTime(from)}, {":to", boundTime(to)}},
        [this](QSqlQuery* q) { return _packObjectResult(q); });
}

// The limit is applied after sorting: with "count" 5 the five latest calculations of this object
// and tag are returned, or fewer if there are not that many.
QJsonArray local_storage::selectLastObjectResults(const QJsonObject& args)
{
    // "+tag": read through the object's index (see clearObjectResultsByTag).
    return selectRows(
        database,
        QStringLiteral(
            "SELECT resultId, objectUUID, objectOptions, resultJSON, calcDate, tag from objectResults "
            "where objectUUID=:objectUUID and +tag=:tag order by calcDate desc limit :count;"),
        {{":objectUUID", args.value(QLatin1String("objectUUID")).toString()},
         {":tag", args.value(QLatin1String("tag")).toString()},
         {":count", countOf(args)}},
        [this](QSqlQuery* q) { return _packObjectResult(q); });
}

// The statement must contain a :uuid placeholder and name its columns minDate and maxDate, because
// the values are read back under those names.
QPair<QDate, QDate> local_storage::dateRange(const QString& statement, const QString& pointUUID)
{
    if (!database.isOpen())
        return {};
    QSqlQuery query(database);
    query.setForwardOnly(true);
    // min and max without GROUP BY give one row even when the point has no results, with both
    // values NULL. They then turn into invalid dates, the same as for a closed database, so
    // callers have to test isValid().
    if (!run(query, statement, {{":uuid", pointUUID}}) || !query.next())
        return {};
    // The date part of the stored ISO text, as written.
    const auto dateOf = [](const QVariant& value) {
        // "2024-03-05T23:30:00.000" is cut to "2024-03-05". No time zone conversion takes place,
        // so the day cannot shift.
        return QDate::fromString(value.toString().left(10), Qt::ISODate);
    };
    return {dateOf(query.value(QLatin1String("minDate"))), dateOf(query.value(QLatin1String("maxDate")))};
}

// The range covers the days of calculation, not of recording, and spans the results of all objects
// and tags at this point.
QPair<QDate, QDate> local_storage::getPointDateRange(const QString& pointUUID)
{
    return dateRange(
        QStringLiteral("SELECT min(calcDate) as minDate, max(calcDate) as maxDate FROM pointResults "
                       "WHERE pointUUID = :uuid"),
        pointUUID);
}

QPair<QDate, QDate> local_storage::getAnalizerPointDateRange(const QString& pointUUID)
{
    return dateRange(QStringLiteral("SELECT min(calcDate) as minDate, max(calcDate) as maxDate FROM "
                                    "analizerResults WHERE pointUUID = :uuid"),
                     pointUUID);
}

// 0 stands for no results, but also for a closed database or a failed read.
int local_storage::getAnalizerPointResultsCount(const QString& pointUUID)
{
    if (!database.isOpen())
        return 0;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT count(*) as resultCount FROM analizerResults where pointUUID=:pointUUID"),
             {{":pointUUID", pointUUID}}) ||
        !query.next())
        return 0;
    return query.value(QLatin1String("resultCount")).toInt();
}

// Each key joins the object, point and record ids in this order without a separator, so a lookup
// has to build its key the same way. The tag is left out: results tagged A and B for the same
// three ids give one key.
QSet<QString> local_storage::getAllPointsResultsKeys()
{
    QSet<QString> keys;
    if (!database.isOpen())
        return keys;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT objectUUID, pointUUID, recordUUID FROM pointResults")))
        return keys;
    while (query.next())
        keys.insert(query.value(0).toString() + query.value(1).toString() + query.value(2).toString());
    return keys;
}

} // namespace kvrd::storage
