/*
 * Constructing a sync_project does all the work in a fixed order: it writes the project's JSON
 * files, lets local_storage set up the folder, inserts the recording rows over a connection of its
 * own and then loads the project from disk. The point uuids drawn in the first step tie the rest
 * together, since they appear in the points model, name the recording folders and key the rows.
 * The row builder and the file writer share `firstSecond` and `fileBytes`, so a row agrees with
 * its file.
 */
#pragma once
// A recorded project for the sync benchmarks: `points` points with
// `recordings` recordings each in a folder of its own: the four project
// files, a file of 64 bytes per recording in its point's folder and the
// recording rows as the point recorder stores them, written in one
// transaction; then loaded.

#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

#include <memory>

namespace bench_sync {

constexpr qint64 firstSecond = 1700000000;
constexpr int fileBytes = 64;

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A recording row as the point recorder stores it, of a local file.
inline QJsonObject recordingRow(const QString& folder, int index)
{
    // One channel description is listed twice in the row, to agree with its playerChannelsCount of
    // 2.
    const QJsonObject channel{{"name", "A1"}, {"unit", "m/s2"}, {"scale", 1.0}};
    return QJsonObject{{"recordFileName", QStringLiteral("record_%1.wav").arg(index)},
                       {"recordPath", folder},
                       {"recordType", 0},
                       {"recordFileSize", fileBytes},
                       {"timestamp", firstSecond + index},
                       {"playerTime", 10},
                       {"playerChannelsCount", 2},
                       {"playerRate", 25600},
                       {"playerComment", ""},
                       {"playerDevice", "Vib-4"},
                       {"channelsInfo", QJsonArray{channel, channel}},
                       {"isUseForDiagn", true},
                       {"extended", QJsonObject{{"freq", 24.5}}},
                       {"uuid", QUuid::createUuid().toString()},
                       {"tachoOptions", QJsonObject{{"isTachoEnabled", false}}},
                       {"signalsModel", QJsonArray{}}};
}

// There is no destructor that cleans up, so the folder and its files stay on disk after the object
// is gone.
struct sync_project
{
    // `projectFolder` ends with "/".
    sync_project(const QString& projectFolder, int points, int recordings) : folder(projectFolder)
    {
        QDir().mkpath(folder);
        QJsonArray pointList;
        for (int i = 0; i < points; ++i) {
            const QUuid uuid = QUuid::createUuid();
            pointList.append(QJsonObject{{"label", QStringLiteral("P%1").arg(i)}, {"uuid", uuid.toString()}});
            uuids.append(uuid);
        }
        writeFile(folder + "bench.kvrd",
                  QJsonDocument(QJsonObject{{"projectUUID", QUuid::createUuid().toString()}}).toJson());
        writeFile(folder + "bench_devices_model.json", "[]");
        writeFile(folder + "bench_model.json", "[]");
        writeFile(folder + "bench_points_model.json", QJsonDocument(pointList).toJson());
        {
            // The inner scope destroys this storage object before fillRows opens its own
            // connection, so the two do not overlap.
            kvrd::storage::local_storage schema;
            schema.init(folder, QStringLiteral("bench"), false);
        }
        fillRows(recordings);
        loaded = std::make_unique<kvrd::data::project>(folder, QStringLiteral("bench"));
        loaded->loadProject();
    }

    QString folder;
    QList<QUuid> uuids;
    std::unique_ptr<kvrd::data::project> loaded;

private:
    void fillRows(int recordings)
    {
        // Connection names are global to the process and adding a name twice replaces the earlier
        // connection, so each fill draws a fresh one.
        const QString name = QStringLiteral("fill_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(folder + QStringLiteral("bench_local_storage.sqlite"));
            database.open();
            // Outside a transaction SQLite would commit every insert by itself, which makes a
            // large fill much slower.
            database.transaction();
            QSqlQuery insert(database);
            insert.prepare(QStringLiteral("INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, "
                                          "recordDate) VALUES (?,?,?,?)"));
            const QByteArray bytes(fileBytes, 'w');
            for (const QUuid& point : std::as_const(uuids)) {
                // The uuid's default text form keeps its braces, so a folder is named like
                // records/{...}/ and matches the pointUUID bound below.
                const QString pointFolder = folder + QStringLiteral("records/") + point.toString() + u'/';
                QDir().mkpath(pointFolder);
                for (int i = 0; i < recordings; ++i) {
                    const QJsonObject row = recordingRow(pointFolder, i);
                    writeFile(pointFolder + row["recordFileName"].toString(), bytes);
                    insert.bindValue(0, point.toString());
                    insert.bindValue(1, row["uuid"].toString());
                    insert.bindValue(2,
                                     QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Indented)));
                    // The date column repeats the row's own timestamp: recording 3 of any point
                    // gets 1700000003 in both places.
                    insert.bindValue(3, QDateTime::fromSecsSinceEpoch(firstSecond + i));
                    insert.exec();
                }
            }
            database.commit();
        }
        // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, which is
        // why both live in the block above.
        QSqlDatabase::removeDatabase(name);
    }
};

} // namespace bench_sync
