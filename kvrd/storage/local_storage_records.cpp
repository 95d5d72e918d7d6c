// The records table of a project's recordings and the tags of point results.
#include <kvrd/storage/local_storage.h>

#include "storage/storage_detail.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

namespace kvrd::storage {

using detail::boundTime;
using detail::isUuid;
using detail::jsonObjectOf;
using detail::logDebug;
using detail::run;
using detail::write;

namespace {

// Result of looking up a pointUUID and recordUUID pair. insertRecordChecked maps it to a return
// code, and the moment of the lookup matters: unknown gives 2 before the insert was tried, but 3
// after the insert failed.
enum class identity
{
    unknown, // the check itself failed
    // No row has this pair, so an insert may go ahead.
    free,
    // A row with equal options text and an equal date exists, so there is nothing left to store.
    same,
    // The pair belongs to a row whose options or date differ, and that row is kept.
    different,
};

// Whether the point and recording pair is stored, and with exactly this content.
identity checkRecordIdentity(QSqlDatabase& database, const QString& pointUUID, const QString& recordUUID,
                             const QString& recordOptionsJSON, const QDateTime& recordDate)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT recordOptionsJSON, recordDate FROM records WHERE "
                                      "pointUUID=:pointUUID AND recordUUID=:recordUUID")))
        return identity::unknown;
    query.bindValue(QStringLiteral(":pointUUID"), pointUUID);
    query.bindValue(QStringLiteral(":recordUUID"), recordUUID);
    if (!query.exec())
        return identity::unknown;
    const bool found = query.next();
    // next() returns false at the end of the result and also on a read error, so lastError() has
    // to tell them apart. Without this test a failed read would pass for a free identity.
    if (query.lastError().isValid())
        return identity::unknown;
    if (!found)
        return identity::free;
    // The stored ISO text is parsed back, so dates are compared as moments and not by their
    // spelling.
    const QDateTime stored = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
    // Options are compared as raw text: {"a":1} and {"a": 1} mean the same JSON but count as
    // different here.
    const bool same = query.value(0).toString() == recordOptionsJSON && stored == recordDate;
    return same ? identity::same : identity::different;
}

} // namespace

// REPLACE removes a row that conflicts on a unique key and inserts the new one, so the old options
// and date are lost. write() reports no outcome; insertRecordChecked is the variant that keeps an
// existing row and tells the caller what happened.
void local_storage::insertRecord(const QString& pointUUID, const QString& recordUUID,
                                 const QString& recordOptionsJSON, const QDateTime& recordDate)
{
    write(database,
          QStringLiteral("REPLACE INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES "
                         "(:pointUUID, :recordUUID, :recordOptionsJSON, :recordDate)"),
          {{":pointUUID", pointUUID},
           {":recordUUID", recordUUID},
           {":recordOptionsJSON", recordOptionsJSON},
           {":recordDate", boundTime(recordDate)}});
}

// Returns 0 when this call stored the row, 1 when an identical row is already there, 2 when the
// row was not stored and 3 when that cannot be determined. For example, new ids give 0, a repeat
// that finds equal content gives 1, and the same ids with changed options give 2. The error text
// is set for 2 and 3 and stays empty for 0 and 1.
int local_storage::insertRecordChecked(const QString& pointUUID, const QString& recordUUID,
                                       const QString& recordOptionsJSON, const QDateTime& recordDate,
                                       QString& error)
{
    error.clear();
    if (!database.isOpen() || !isUuid(pointUUID) || !isUuid(recordUUID)) {
        error = QStringLiteral("The local database is not open or the record identity is invalid.");
        return 2;
    }

    // Nothing has been written at this point, so a failed check is a plain 2.
    switch (checkRecordIdentity(database, pointUUID, recordUUID, recordOptionsJSON, recordDate)) {
    case identity::unknown:
        error = QStringLiteral("The record identity could not be checked in the local database.");
        return 2;
    case identity::same:
        return 1;
    case identity::different:
        error = QStringLiteral("A different record already uses this identity.");
        return 2;
    case identity::free:
        break;
    }

    // A plain INSERT, not REPLACE: if another writer takes the pair after the check, a unique key
    // makes this statement fail instead of overwriting that row.
    QSqlQuery insert(database);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) "
                           "VALUES (:pointUUID, :recordUUID, :recordOptionsJSON, :recordDate)"))) {
        error =
            QStringLiteral("The record insertion could not be prepared: %1").arg(insert.lastError().text());
        return 2;
    }
    insert.bindValue(QStringLiteral(":pointUUID"), pointUUID);
    insert.bindValue(QStringLiteral(":recordUUID"), recordUUID);
    insert.bindValue(QStringLiteral(":recordOptionsJSON"), recordOptionsJSON);
    insert.bindValue(QStringLiteral(":recordDate"), boundTime(recordDate));
    if (insert.exec())
        return 0;

    // Another writer may have stored the same identity in the meantime.
    const QString insertError = insert.lastError().text();
    // Ends the failed statement before the check reads the same table through the same connection.
    // Its error text was copied first, so the messages below no longer depend on the query.
    insert.finish();
    switch (checkRecordIdentity(database, pointUUID, recordUUID, recordOptionsJSON, recordDate)) {
    // The row is there with the requested content, so the caller's goal is met although this
    // insert failed.
    case identity::same:
        return 1;
    // Neither the insert nor the second lookup gave an answer, so the row may or may not exist. A
    // caller that treated this like 2 could discard files which a stored row still needs.
    case identity::unknown:
        error = QStringLiteral("The record insertion outcome is unknown. Keep its files and identity: %1")
                    .arg(insertError);
        return 3;
    case identity::free:
    case identity::different:
        break;
    }
    error = QStringLiteral("The record could not be inserted: %1").arg(insertError);
    return 2;
}

// Only the options text changes. recordDate stays, and with it the recording's place in the order
// of loadRecords.
void local_storage::updateRecord(const QString& pointUUID, const QString& recordUUID,
                                 const QString& recordOptionsJSON)
{
    write(
        database,
        QStringLiteral(
            "UPDATE records SET recordOptionsJSON =:recordOptionsJSON WHERE pointUUID=:pointUUID and "
            "recordUUID=:recordUUID"),
        {{":recordOptionsJSON", recordOptionsJSON}, {":pointUUID", pointUUID}, {":recordUUID", recordUUID}});
}

bool local_storage::updateRecordChecked(const QString& pointUUID, const QString& recordUUID,
                                        const QString& recordOptionsJSON, QString& error)
{
    error.clear();
    if (!database.isOpen()) {
        error = QStringLiteral("The local database is not open.");
        return false;
    }
    QSqlQuery query(database);
    if (!query.prepare(QStringLiteral("UPDATE records SET recordOptionsJSON=:recordOptionsJSON WHERE "
                                      "pointUUID=:pointUUID AND recordUUID=:recordUUID"))) {
        error = query.lastError().text();
        return false;
    }
    query.bindValue(QStringLiteral(":recordOptionsJSON"), recordOptionsJSON);
    query.bindValue(QStringLiteral(":pointUUID"), pointUUID);
    query.bindValue(QStringLiteral(":recordUUID"), recordUUID);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    // An UPDATE that matches no row still executes without an error, so only the count reveals a
    // missing recording. The message then reads "0 record rows were updated instead of one."
    const int changed = query.numRowsAffected();
    if (changed != 1) {
        error = QStringLiteral("%1 record rows were updated instead of one.").arg(changed);
        return false;
    }
    return true;
}

// The statement touches the records table only. Results calculated from the recording are removed
// by deletePointResult and deleteAnalizerPointResult.
void local_storage::deleteRecord(const QString& pointUUID, const QString& recordUUID)
{
    write(database,
          QStringLiteral("DELETE from records where pointUUID=:pointUUID and recordUUID=:recordUUID "),
          {{":pointUUID", pointUUID}, {":recordUUID", recordUUID}});
}

void local_storage::deleteAllRecords(const QString& pointUUID)
{
    write(database, QStringLiteral("DELETE from records where pointUUID=:pointUUID"),
          {{":pointUUID", pointUUID}});
    logDebug(QStringLiteral("Delete all records from point: ") + pointUUID);
}

// Returns the options objects from the oldest recordDate to the newest. An empty array can mean no
// recordings, a closed database or a failed statement; loadRecordsChecked tells these apart.
QJsonArray local_storage::loadRecords(const QString& pointUUID)
{
    QJsonArray records;
    if (!database.isOpen())
        return records;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    run(query,
        QStringLiteral(
            "SELECT recordOptionsJSON from records where pointUUID=:pointUUID order by recordDate"),
        {{":pointUUID", pointUUID}});
    while (query.next())
        records.append(jsonObjectOf(query.value(0)));
    return records;
}

bool local_storage::loadRecordsChecked(const QString& pointUUID, QJsonArray& records, QString& error)
{
    error.clear();
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!database.isOpen() || !query.prepare(QStringLiteral("SELECT recordOptionsJSON FROM records WHERE "
                                                            "pointUUID=:pointUUID ORDER BY recordDate"))) {
        error = QStringLiteral("The records could not be read from the local database.");
        return false;
    }
    query.bindValue(QStringLiteral(":pointUUID"), pointUUID);
    if (!query.exec()) {
        error = QStringLiteral("The records could not be read: %1").arg(query.lastError().text());
        return false;
    }
    // Rows are gathered here first, so an error in, say, the third of five rows leaves the
    // caller's array as it was.
    QJsonArray loaded;
    while (query.next()) {
        QJsonParseError parseError;
        const QJsonDocument document =
            QJsonDocument::fromJson(query.value(0).toString().toUtf8(), &parseError);
        // Empty text, broken JSON and a top-level array are all refused, and one such row fails
        // the whole load.
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            error = QStringLiteral("A stored record contains invalid metadata.");
            return false;
        }
        loaded.append(document.object());
    }
    if (query.lastError().isValid()) {
        error = QStringLiteral("The records could not be read: %1").arg(query.lastError().text());
        return false;
    }
    records = loaded;
    return true;
}

// Counts the stored results of one object at one point by tag: three rows tagged A and one tagged
// B give A=3 and B=1.
QMap<QString, int> local_storage::getPointTags(const QString& pointUUID, const QString& objectUUID)
{
    QMap<QString, int> tags;
    if (!database.isOpen())
        return tags;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    run(query,
        QStringLiteral(
            "SELECT DISTINCT tag, count(*) as resultCount FROM pointResults where pointUUID=:pointUUID "
            "and objectUUID=:objectUUID group by tag order by tag"),
        {{":pointUUID", pointUUID}, {":objectUUID", objectUUID}});
    while (query.next())
        tags.insert(query.value(QLatin1String("tag")).toString(),
                    query.value(QLatin1String("resultCount")).toInt());
    return tags;
}

} // namespace kvrd::storage
