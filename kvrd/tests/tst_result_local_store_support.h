#pragma once
// Fixtures shared by the result store tests: a project database made by the
// project store, rows written with exact column values, and the checks every
// test runs around each call.

#include "storage_test_support.h"

#include <kvrd/data/sync/result_local_store.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace result_store_test {

using kvrd::data::sync::result_local_store;
using storage_test::raw_connection;

// One result row; every column is bound exactly as given (a null QVariant is NULL).
struct row_values
{
    QVariant objectUUID = QStringLiteral("{00000000-0000-4000-8000-00000000000a}");
    QVariant pointUUID = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
    QVariant recordUUID = QUuid::createUuid().toString();
    QVariant tag = QStringLiteral("tag");
    QVariant resultJSON = QStringLiteral("{\"rms\":1.5}");
    QVariant debugJSON = QStringLiteral("{\"log\":[]}");
    QVariant objectOptions = QStringLiteral("{\"kind\":\"pump\"}");
    QVariant pointOptions = QStringLiteral("{\"label\":\"P1\"}");
    QVariant recordOptions = QStringLiteral("{\"rate\":25600}");
    QVariant recordDate = QStringLiteral("2024-05-01T10:00:00.000");
    QVariant calcDate = QStringLiteral("2024-05-01T10:05:00.000");
};

inline QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A project database created by the project store, with a test connection.
class database
{
public:
    database()
    {
        {
            kvrd::storage::local_storage store;
            store.init(dir.path() + QLatin1Char('/'), QStringLiteral("pump"), false);
        }
        raw = std::make_unique<raw_connection>(path());
    }

    QString path() const { return storage_test::databasePath(dir.path()); }
    QString folder(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    qint64 insertPoint(const row_values& v) const
    {
        const bool ok =
            raw->exec(QStringLiteral("INSERT INTO pointResults (objectUUID,pointUUID,recordUUID,tag,"
                                     "resultJSON,debugJSON,objectOptions,pointOptions,recordOptions,"
                                     "recordDate,calcDate) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                      {v.objectUUID, v.pointUUID, v.recordUUID, v.tag, v.resultJSON, v.debugJSON,
                       v.objectOptions, v.pointOptions, v.recordOptions, v.recordDate, v.calcDate});
        return ok ? raw->scalar(QStringLiteral("SELECT max(resultId) FROM pointResults")).toLongLong() : -1;
    }
    qint64 insertAnalizer(const row_values& v) const
    {
        const bool ok =
            raw->exec(QStringLiteral("INSERT INTO analizerResults (pointUUID,recordUUID,resultJSON,"
                                     "debugJSON,pointOptions,recordOptions,recordDate,calcDate) "
                                     "VALUES (?,?,?,?,?,?,?,?)"),
                      {v.pointUUID, v.recordUUID, v.resultJSON, v.debugJSON, v.pointOptions, v.recordOptions,
                       v.recordDate, v.calcDate});
        return ok ? raw->scalar(QStringLiteral("SELECT max(resultId) FROM analizerResults")).toLongLong()
                  : -1;
    }

    // Every row of both tables as text, to show that a failed call changed nothing.
    QStringList dump() const
    {
        QStringList rows;
        for (const char* statement :
             {"SELECT "
              "resultId,objectUUID,pointUUID,recordUUID,tag,hex(resultJSON),hex(debugJSON),objectOptions,"
              "pointOptions,recordOptions,recordDate,calcDate FROM pointResults ORDER BY resultId",
              "SELECT "
              "resultId,pointUUID,recordUUID,hex(resultJSON),hex(debugJSON),pointOptions,recordOptions,"
              "recordDate,calcDate FROM analizerResults ORDER BY resultId"}) {
            QSqlQuery query(raw->database());
            query.exec(QString::fromLatin1(statement));
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < query.record().count(); ++i)
                    values.append(query.value(i).isNull() ? QStringLiteral("NULL")
                                                          : query.value(i).toString());
                rows.append(values.join(QLatin1Char('|')));
            }
        }
        return rows;
    }

    // The record `list` gives for one row.
    QJsonObject record(const QString& category, qint64 id) const
    {
        QString error;
        const QJsonArray rows = result_local_store::list(path(), {{"category", category}}, error);
        for (const QJsonValue& row : rows) {
            if (row[QLatin1String("local_id")].toInteger() == id)
                return row.toObject();
        }
        return {};
    }

    QTemporaryDir dir;
    std::unique_ptr<raw_connection> raw;
};

// No connection of the store is left registered.
inline bool noStoreConnections()
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(QLatin1String("result-sync-")))
            return false;
    }
    return true;
}

// Runs in each test's init(): a "still in use" warning fails the test.
inline void failOnConnectionWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("duplicate connection name")));
}

// Download metadata for a pair described by an exported snapshot.
inline QJsonObject downloadOf(const QJsonObject& snapshot)
{
    QJsonObject metadata = snapshot;
    metadata.remove(QStringLiteral("local_id"));
    return metadata;
}

// JSON text round trip, as records travel between the service and the store.
inline QJsonObject viaText(const QJsonObject& record)
{
    return QJsonDocument::fromJson(QJsonDocument(record).toJson(QJsonDocument::Compact)).object();
}

} // namespace result_store_test
