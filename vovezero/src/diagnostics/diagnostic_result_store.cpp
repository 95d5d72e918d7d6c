/*
 * Writes and reads the rows of pointResults in the project's SQLite file and decides whether a
 * stored result still stands for a recording. Each write or read first checks that the file
 * exists, opens a connection of its own and reports failure as false plus an error text. A read
 * turns the rows of one tag into a hash keyed by their joined UUID texts, and isCurrent() looks a
 * recording up in that hash. The rows and key() therefore have to join object, point and record in
 * the same order and spelling.
 */
#include "diagnostics/diagnostic_result_store.h"

#include "diagnostics/diagnostic_signal_ranges.h"
#include "diagnostics/result_write_connection.h"

#include <kvrd/data/project.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The members of every stored result of a tag that the only-new rule reads;
// text that is no JSON object reads as an empty result. CASE guards every
// JSON function against malformed text, which would fail the statement.
const QString storedResultColumns = QStringLiteral(
    "SELECT objectUUID, pointUUID, recordUUID,"
    " CASE WHEN json_valid(resultJSON) AND json_type(resultJSON) = 'object'"
    "  THEN EXISTS (SELECT 1 FROM json_each(resultJSON)) ELSE 0 END,"
    " CASE WHEN json_valid(resultJSON) AND json_type(resultJSON, '$.__classifier') = 'object'"
    "  THEN json_extract(resultJSON, '$.__classifier') END,"
    " CASE WHEN json_valid(resultJSON) THEN json_type(resultJSON, '$.__vovezeroSignalSelection') END,"
    " CASE WHEN json_valid(resultJSON) AND json_type(resultJSON, '$.__vovezeroSignalSelection') = 'object'"
    "  THEN json_extract(resultJSON, '$.__vovezeroSignalSelection') END"
    " FROM pointResults");

// Both statements share one column list because readRows() addresses the columns by position, 0 to
// 6. A column added or moved there has to be followed in readRows().
const QString storedResultsSql = storedResultColumns + QStringLiteral(" WHERE tag = ?");

// The same for the rows that can match the key of a recording of the listed
// points (a JSON list of their braced texts). A point's text occupies
// characters 39 to 76 of every key, so a row whose joined key texts hold
// another text there matches none. The rows are chosen from the key columns
// alone (the unique key index covers them, so no result document is read for
// the rows left out) and come in row order, as those of the tag do.
const QString storedPointResultsSql =
    storedResultColumns +
    QStringLiteral(
        " WHERE resultId IN (SELECT resultId FROM pointResults WHERE +tag = ? AND"
        " substr(ifnull(objectUUID, '') || ifnull(pointUUID, '') || ifnull(recordUUID, ''), 39, 38)"
        " IN (SELECT value FROM json_each(?)))");

const QString missingDatabase = QStringLiteral("База результатов не найдена.");

QString indented(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// A member's JSON text as the database extracted it.
QJsonValue objectOf(const QVariant& text)
{
    // NULL or unreadable text becomes an empty object, not undefined, so a caller that must tell a
    // missing member apart tests the column for NULL first.
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

// Compares parsed UUIDs, so braces and letter case in the stored text do not matter. Missing or
// malformed text parses to a null UUID and matches nothing, not even a null argument.
bool sameUuid(const QJsonValue& value, const QUuid& uuid)
{
    const QUuid parsed(value.toString());
    return !parsed.isNull() && parsed == uuid;
}

} // namespace

QString DiagnosticResultStore::databasePath(const kvrd::data::project* project)
{
    if (!project)
        return QString();
    return QDir(project->projectDir).filePath(project->projectName + QStringLiteral("_local_storage.sqlite"));
}

bool DiagnosticResultStore::write(const QString& path, const Row& row, QString& error)
{
    // QSQLITE creates a missing file on open; the runner never does.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        error = missingDatabase;
        return false;
    }
    // Declared before the query, so the query is destroyed first; a QSqlQuery must not outlive the
    // connection it works on.
    ResultWriteConnection connection;
    QSqlDatabase& db = connection.database();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
            "debugJSON, objectOptions, pointOptions, recordOptions, recordDate, calcDate) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        error = query.lastError().text();
        return false;
    }
    // The placeholders are positional: these eleven bindings must keep the order of the column
    // list in the statement. UUIDs are bound in the braced lower-case form that key() and the
    // point filter expect.
    query.addBindValue(row.objectUuid.toString());
    query.addBindValue(row.pointUuid.toString());
    query.addBindValue(row.recordUuid.toString());
    query.addBindValue(row.tag);
    query.addBindValue(indented(row.result));
    query.addBindValue(indented(row.debug));
    query.addBindValue(indented(row.objectOptions));
    query.addBindValue(indented(row.pointOptions));
    query.addBindValue(indented(row.recordOptions));
    query.addBindValue(row.recordDate);
    // calcDate is the moment of storing, while recordDate is the recording's own time.
    query.addBindValue(QDateTime::currentDateTime());
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    return true;
}

bool DiagnosticResultStore::read(const QString& path, const QString& tag, StoredResults& out, QString& error)
{
    return readRows(path, tag, nullptr, out, error);
}

bool DiagnosticResultStore::read(const QString& path, const QString& tag, const QList<QUuid>& points,
                                 StoredResults& out, QString& error)
{
    return readRows(path, tag, &points, out, error);
}

// A null points reads the whole tag. An empty list is something else: it is bound as the JSON text
// [] and selects no row at all.
bool DiagnosticResultStore::readRows(const QString& path, const QString& tag, const QList<QUuid>* points,
                                     StoredResults& out, QString& error)
{
    out.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        error = missingDatabase;
        return false;
    }
    ResultWriteConnection connection;
    QSqlDatabase& db = connection.database();
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        error = db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    // Rows are visited once in order, so the driver need not cache those already read.
    query.setForwardOnly(true);
    if (!query.prepare(points ? storedPointResultsSql : storedResultsSql)) {
        error = query.lastError().text();
        return false;
    }
    query.addBindValue(tag);
    if (points) {
        // The list travels as one bound JSON text that json_each() unpacks, so the statement stays
        // the same for any number of points.
        QJsonArray texts;
        for (const QUuid& point : *points)
            texts.append(point.toString());
        query.addBindValue(QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact)));
    }
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        const QString key = query.value(0).toString() + query.value(1).toString() + query.value(2).toString();
        StoredResult stored;
        stored.nonEmpty = query.value(3).toBool();
        if (stored.nonEmpty) {
            if (!query.isNull(4))
                stored.classifier = objectOf(query.value(4));
            // Column 5 holds the JSON type name, and SQL NULL only when the member is missing. A
            // member of another type, JSON null included, becomes Null here, which isCurrent()
            // treats differently from Undefined.
            if (query.value(5).toString() == QLatin1String("object"))
                stored.selection = objectOf(query.value(6));
            else if (!query.isNull(5))
                stored.selection = QJsonValue::Null;
        }
        out.insert(key, stored);
    }
    // next() returns false both at the end and on an error, so only this check tells them apart.
    // The partial hash is dropped, since its gaps would look like recordings without a result.
    if (query.lastError().isValid()) {
        error = query.lastError().text();
        out.clear();
        return false;
    }
    return true;
}

// Each braced text has 38 characters, so the three can be joined without separators: the point
// takes characters 39 to 76, the part that the point filter cuts out in SQL.
QString DiagnosticResultStore::key(const QUuid& object, const QUuid& point, const QUuid& record)
{
    return object.toString() + point.toString() + record.toString();
}

// Answers false at the first reason for a new run. For example, with the classifier enabled, a
// stored configuration_hash of "a1" against a fingerprint of "b2" asks for a new run even if all
// else matches.
bool DiagnosticResultStore::isCurrent(const StoredResults& stored, const QString& key,
                                      const QJsonObject& customOptions, const QString& fingerprint,
                                      const QString& scriptName, const QUuid& point, const QUuid& record,
                                      const QJsonObject& selection)
{
    const auto found = stored.constFind(key);
    if (found == stored.constEnd() || !found->nonEmpty)
        return false;
    const QJsonValue& classifierValue = found->classifier;
    // Applies even when the classifier is now switched off: a stored classification that failed or
    // came from "shared-csv" does not count as current.
    if (classifierValue.isObject()) {
        const QJsonObject classifier = classifierValue.toObject();
        if (classifier.value(QLatin1String("success")).toBool() != true ||
            classifier.value(QLatin1String("calculation_source")).toString() == QLatin1String("shared-csv"))
            return false;
    }
    // With the classifier enabled, a stored result without a classification fails as well, because
    // a missing object yields no success value.
    if (customOptions.value(QLatin1String("classifier_enabled")).toBool()) {
        const QJsonObject classifier = classifierValue.toObject();
        if (classifier.value(QLatin1String("success")).toBool() != true ||
            classifier.value(QLatin1String("calculation_source")).toString() !=
                QLatin1String("record-diagnostic") ||
            classifier.value(QLatin1String("configuration_hash")).toString() != fingerprint ||
            classifier.value(QLatin1String("script")).toString() != scriptName ||
            !sameUuid(classifier.value(QLatin1String("point_uuid")), point) ||
            !sameUuid(classifier.value(QLatin1String("record_uuid")), record))
            return false;
    }
    // A result without a stored selection counts as one over the full recording, so it stays
    // current until the recording is given ranges. A stored selection that is no object becomes an
    // empty object instead and is compared as such.
    const QJsonValue& storedSelection = found->selection;
    const QJsonObject applied =
        storedSelection.isUndefined() ? DiagnosticSignalRanges::fullSelection() : storedSelection.toObject();
    if (applied != selection)
        return false;
    // The presence of this key alone, whatever its value, keeps the result from being current.
    return !customOptions.contains(QLatin1String("classifier_configuration_error"));
}
