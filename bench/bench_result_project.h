/*
 * Writes a small project's JSON files into a temporary folder, loads them through the project
 * class, inserts the result rows over a separate SQLite connection and hands the project to a
 * bridge. The constructor does all of this in that order: the rows go into a table that nothing
 * here creates, so loading has to come first. The point and object identifiers are shared between
 * the files and the rows, which ties a stored result to its node.
 */
#pragma once
// A project of one object with the point "Results" holding 5000 stored
// results of the tag "T2" (each a short spectrum and its rms, a second
// apart), written by the system's own project code, and the result bridge
// over it.

#include "vovezero/bridge/kvrd_bridge.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

inline void writeBenchFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file does not create its folder, so the folder is made first. The file closes as
    // it leaves scope, before the project is loaded.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

struct ResultProject
{
    static constexpr int resultRows = 5000;

    // Members are destroyed in reverse order: the bridge first, then the project it holds as a
    // bare pointer, and the folder with its files last. Keep this order.
    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> project;
    std::unique_ptr<KvrdBridge> bridge;
    QString point = QUuid::createUuid().toString();
    QString object = QUuid::createUuid().toString();

    ResultProject()
    {
        // Each file name is this prefix plus a suffix. It must equal the folder and name passed to
        // the project below.
        const QString base = dir.path() + QStringLiteral("/plant");
        const QString device = QUuid::createUuid().toString();
        // Generic because QJsonDocument takes an object or an array at its top, and both occur
        // below.
        const auto json = [](const auto& value) {
            return QJsonDocument(value).toJson();
        };
        writeBenchFile(base + ".kvrd", json(QJsonObject{{"projectTitle", "Bench"}}));
        writeBenchFile(
            base + "_devices_model.json",
            json(QJsonArray{QJsonObject{{"alias", "Stand"},
                                        {"uuid", device},
                                        {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}}}}}}));
        writeBenchFile(base + "_points_model.json",
                       json(QJsonArray{QJsonObject{{"label", "Results"},
                                                   {"uuid", point},
                                                   {"isDeviceSelected", true},
                                                   {"deviceUuid", device},
                                                   {"channelsToWrite", QJsonArray{0}}}}));
        const QJsonObject pointNode{
            {"name", "Results"}, {"nodeType", 2}, {"uuid", point}, {"items", QJsonArray{}}};
        writeBenchFile(
            base + "_model.json",
            json(QJsonArray{QJsonObject{
                {"name", "Pump"}, {"nodeType", 1}, {"uuid", object}, {"items", QJsonArray{pointNode}}}}));
        project = std::make_unique<kvrd::data::project>(dir.path() + u'/', QStringLiteral("plant"));
        if (!project->loadProject())
            qFatal("the bench project does not load");

        // A unique name keeps this connection apart from others in the process, such as those of a
        // second ResultProject.
        const QString name = QStringLiteral("bench-") + QUuid::createUuid().toString();
        {
            // The inner block destroys the handle and the query before removeDatabase(), which Qt
            // requires.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(base + QStringLiteral("_local_storage.sqlite"));
            // One transaction lets SQLite commit once instead of once a row.
            if (!db.open() || !db.transaction())
                qFatal("cannot open the bench database");
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                                         "resultJSON, debugJSON, recordDate) VALUES (?, ?, ?, 'T2', ?, "
                                         "'{\"plots\":[]}', ?)"));
            const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
            for (int i = 0; i < resultRows; ++i) {
                // Values fill the five question marks in order, and exec() starts the count again.
                // Row 8 gets rms 8, a middle spectrum value of 1 + 8 % 7 = 2 and the time
                // 00:00:08; the last row gets 01:23:19.
                query.addBindValue(object);
                query.addBindValue(point);
                query.addBindValue(QUuid::createUuid().toString());
                query.addBindValue(
                    QStringLiteral("{\"rms\":%1,\"spectrum\":[0.1,0.4,%2,0.4,0.1]}").arg(i).arg(1 + i % 7));
                query.addBindValue(start.addSecs(i));
                if (!query.exec())
                    qFatal("cannot insert a bench row");
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);

        bridge = std::make_unique<KvrdBridge>();
        bridge->setProject(project.get());
    }

    // Null if the first top-level item is of another type; pointNode() relies on it not being
    // null.
    kvrd::data::mainModel::main_model_item* objectNode() const
    {
        return dynamic_cast<kvrd::data::mainModel::main_model_item*>(project->mainModel->item(0, 0));
    }

    kvrd::data::mainModel::main_model_item* pointNode() const { return objectNode()->childNode(0); }
};
