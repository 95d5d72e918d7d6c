#pragma once

#include <kvrd/kvrd_global.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>

class QSqlQuery;

namespace kvrd::storage {

// The project database: one SQLite file beside the project file, reached through
// a named QSQLITE connection owned by this object. The connection may only be
// used from the thread that created the object; other threads open their own.
// Every value reaches SQL as a bound parameter.
class KVRD_EXPORT local_storage : public QObject
{
    Q_OBJECT

public:
    explicit local_storage(QObject* parent = nullptr);
    ~local_storage() override;

    // Opens dir + name + "_local_storage.sqlite" (created when missing), sets the
    // connection's pragmas and creates the tables and indexes that are missing.
    // False when the file cannot be opened.
    bool init(const QString& dir, const QString& name, bool vacuum);
    void _vacuum();

    // Point, object and analyser results.
    void insertPointResult(const QString& objectUUID, const QString& pointUUID, const QString& recordUUID,
                           const QString& tag, const QString& resultJSON, const QString& debugJSON,
                           const QString& objectOptions, const QString& pointOptions,
                           const QString& recordOptions, const QDateTime& recordDate,
                           const QDateTime& calcDate);
    void insertObjectResult(const QString& objectUUID, const QString& tag, const QString& resultJSON,
                            const QString& objectOptions, const QDateTime& calcDate);
    void insertAnalizerPointResult(const QString& pointUUID, const QString& recordUUID,
                                   const QString& resultJSON, const QString& debugJSON,
                                   const QString& pointOptions, const QString& recordOptions,
                                   const QDateTime& recordDate, const QDateTime& calcDate);

    void deletePointResult(const QString& objectUUID, const QString& pointUUID, const QString& recordUUID,
                           const QString& tag);
    void deleteAnalizerPointResult(const QString& pointUUID, const QString& recordUUID);
    void deleteObjectResult(int resultId);
    void clearPointResultsByTag(const QString& objectUUID, const QString& pointUUID, const QString& tag);
    void clearObjectResultsByTag(const QString& objectUUID, const QString& tag);
    void clearPointResultsByObjectUUID(const QString& objectUUID);
    void clearObjectResultsByObjectUUID(const QString& objectUUID);
    void clearPointResultsByPointUUID(const QString& pointUUID);
    void clearAnalizerPointResults(const QString& pointUUID);
    // Deletes, in one transaction, the results of a set of object nodes (both
    // UUIDs null) or those of one point under one object (list empty).
    bool clearTreeResultsChecked(const QList<QUuid>& objects, const QUuid& objectUUID, const QUuid& pointUUID,
                                 QString* error);

    QJsonArray selectPointResults(const QString& tag, const QString& pointUUID, const QString& objectUUID,
                                  const QDateTime& from, const QDateTime& to);
    QJsonObject loadPointLastResult(const QString& pointUUID, const QString& objectUUID,
                                    const QString& recordUUID, const QString& tag);
    QJsonArray selectAnalizerPointResults(const QString& pointUUID, const QDateTime& from,
                                          const QDateTime& to);
    QJsonObject selectAnalizerPointResult(const QString& pointUUID, const QString& recordUUID);
    QJsonArray selectObjectResults(const QString& tag, const QString& objectUUID, const QDateTime& from,
                                   const QDateTime& to);
    QPair<QDate, QDate> getPointDateRange(const QString& pointUUID);
    QPair<QDate, QDate> getAnalizerPointDateRange(const QString& pointUUID);
    int getAnalizerPointResultsCount(const QString& pointUUID);
    QSet<QString> getAllPointsResultsKeys();

    // Records of a point and the tags of its results.
    void insertRecord(const QString& pointUUID, const QString& recordUUID, const QString& recordOptionsJSON,
                      const QDateTime& recordDate);
    // 0 inserted, 1 already stored with this content, 2 refused or failed,
    // 3 outcome unknown (keep the recording's files and identity).
    int insertRecordChecked(const QString& pointUUID, const QString& recordUUID,
                            const QString& recordOptionsJSON, const QDateTime& recordDate, QString& error);
    void updateRecord(const QString& pointUUID, const QString& recordUUID, const QString& recordOptionsJSON);
    // updateRecord that answers whether exactly one row changed; otherwise error
    // holds the database's text (or says that no row matched).
    bool updateRecordChecked(const QString& pointUUID, const QString& recordUUID,
                             const QString& recordOptionsJSON, QString& error);
    void deleteRecord(const QString& pointUUID, const QString& recordUUID);
    void deleteAllRecords(const QString& pointUUID);
    QJsonArray loadRecords(const QString& pointUUID);
    bool loadRecordsChecked(const QString& pointUUID, QJsonArray& records, QString& error);
    QMap<QString, int> getPointTags(const QString& pointUUID, const QString& objectUUID);

    // Publication state, cached publications and the work directory's identity.
    bool _ensureDaemonPublicationTables(QString& error);
    bool readDaemonPublication(const QString& projectUuid, const QString& pointUuid, QJsonObject& publication,
                               QString& error);
    bool commitDaemonPublication(const QJsonObject& publication, QString& error);
    // The digest is the lower-case hexadecimal SHA-256 of the bytes; it is
    // checked when a publication is stored and again when it is read back.
    bool storeDaemonArtifact(const QString& revision, const QString& digest, const QByteArray& bytes,
                             QString& error);
    bool readDaemonArtifact(const QString& revision, const QString& digest, QByteArray& bytes,
                            QString& error);
    bool pruneDaemonArtifacts(const QString& revisionA, const QString& digestA, const QString& revisionB,
                              const QString& digestB, QString& error);
    bool initializeDaemonIdentity(const QString& projectUuid, const QString& pointUuid, QString& error);

    // Delivery queue of recordings and the project identity repair.
    bool _ensureMigrationQueue();
    bool insertMigration(const QString& pointUuid, const QString& recordUuid, const QJsonObject& entry);
    bool updateMigration(const QString& pointUuid, const QString& recordUuid, const QJsonObject& entry);
    bool removeMigration(const QString& pointUuid, const QString& recordUuid);
    bool loadMigrations(const QString& pointUuid, QJsonArray& entries);
    bool migrationIdentityBlocked(const QString& pointUuid, const QString& recordUuid);
    bool prepareProjectIdentityRepair(const QString& projectDir, const QList<QString>& pointUuids,
                                      const QString& fileProjectUuid, QString& repairedUuid, int& quarantined,
                                      QString& error);
    bool finishProjectIdentityRepair(const QString& repairedUuid, QString& error);
    bool resolveMigrationIdentity(const QString& projectDir, const QString& pointUuid,
                                  const QJsonObject& entry, const QString& outcome, QString& error);

public slots:
    // args: objectUUID, tag, count (default 100); newest calculation first.
    QJsonArray selectLastObjectResults(const QJsonObject& args);
    // args: pointUUID, objectUUID, tag, count (default 100); newest recording first.
    QJsonArray selectLastPointResults(const QJsonObject& args);

private:
    QJsonObject _packPointResult(QSqlQuery* query);
    QJsonObject _packAnalizerPointResult(QSqlQuery* query);
    QJsonObject _packObjectResult(QSqlQuery* query);

    QPair<QDate, QDate> dateRange(const QString& statement, const QString& pointUUID);
    // BEGIN IMMEDIATE: the write lock is taken up front, under the busy timeout,
    // so a transaction that reads before it writes cannot fail on a lock upgrade.
    bool beginWrite(QString* error);
    void rollback();

    bool migrationQueueReady = false;
    bool publicationTablesReady = false;
    QSqlDatabase database;
};

} // namespace kvrd::storage
