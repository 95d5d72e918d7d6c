#pragma once
// Helpers of the sync record tests: a real project loaded from a temporary
// folder, and the forms of the server's elements.

#include "project_test_support.h"
#include "records_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace sync_test {

// A project written to a temporary folder from `content` (by default one
// device, one point on it and a group > object > point tree) and loaded.
struct loaded_project
{
    explicit loaded_project(const project_test::content& content = project_test::content(),
                            const QJsonObject& props = project_test::props())
    {
        if (!content.write(folder(), QStringLiteral("pump"), QJsonDocument(props).toJson()))
            qFatal("cannot write the test project");
        loaded = std::make_unique<kvrd::data::project>(folder(), QStringLiteral("pump"));
        if (!loaded->loadProject())
            qFatal("cannot load the test project");
    }

    QString folder() const { return dir.path() + QLatin1Char('/'); }
    kvrd::data::project* operator->() const { return loaded.get(); }
    kvrd::data::project* get() const { return loaded.get(); }

    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> loaded;
};

// A content whose object tree is `tree`.
inline project_test::content withTree(project_test::content content, const QJsonArray& tree)
{
    content.tree = tree;
    return content;
}

// A debug line of a sync record: "HH:mm:ss [SYNC][tag] text".
inline QString debugLine(const QString& tag, const QString& text)
{
    return QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[%1\\] ").arg(QRegularExpression::escape(tag)) +
           QRegularExpression::escape(text) + QStringLiteral("$");
}

// The warning line of a sync record: "[SYNC][tag] text".
inline QString warningLine(const QString& tag, const QString& text)
{
    return QStringLiteral("^") + QRegularExpression::escape(QStringLiteral("[SYNC][%1] %2").arg(tag, text)) +
           QStringLiteral("$");
}

// The name of the database connection that a project opened while `run` ran.
template <typename Run>
QString newConnection(Run&& run)
{
    const QStringList before = QSqlDatabase::connectionNames();
    run();
    return storage_test::connectionOf(before);
}

// A loaded project of two points on one device. Recordings are added to a
// point as a real WAV file with its ".info" sidecar in the point's folder and
// the recording's row in the project database, through the point's records
// model, as a local file.
struct recorded_project
{
    recorded_project()
        : connection(newConnection([this] { project = std::make_unique<loaded_project>(content); }))
    {
    }

    kvrd::data::project* get() const { return project->get(); }
    kvrd::data::pointModels::points_item* point(int i) const
    {
        return get()->pointsModel->getPointByUuid(content.pointUuids.at(i));
    }
    // Project folder + "records/" + the point's braced UUID + "/".
    QString pointFolder(int i) const
    {
        return project->folder() + QStringLiteral("records/") + content.pointUuids.at(i).toString() +
               QLatin1Char('/');
    }
    QSqlDatabase database() const { return QSqlDatabase::database(connection, false); }

    // Records "record_<name>.wav" into point i's folder and stores its row,
    // dated `seconds` after 2024-03-01; answers the row.
    QJsonObject addRecording(int i, const QString& name, qint64 seconds = 0, quint64 frames = 600)
    {
        QDir().mkpath(pointFolder(i));
        records_test::recording spec;
        spec.frames = frames;
        const QString wav =
            records_test::record(pointFolder(i).chopped(1), QStringLiteral("record_") + name, spec);
        QFile file(wav);
        kvrd::data::recordModels::records_item item(&file);
        item.recordType = 0;
        item.timestamp = QDateTime::fromSecsSinceEpoch(1709251200 + seconds);
        point(i)->recordsModel->addItem(&item);
        const QJsonObject row = item.itemToJson();
        rows.insert(name, row);
        return row;
    }
    QString wavPath(int i, const QString& name) const
    {
        return pointFolder(i) + QStringLiteral("record_") + name + QStringLiteral(".wav");
    }

    project_test::content content{2};
    std::unique_ptr<loaded_project> project;
    QString connection;
    QMap<QString, QJsonObject> rows;
};

// One element of the server's record list.
inline QJsonObject serverRecord(const QString& uuid, const QString& fileName, qint64 size,
                                const QJsonObject& options, const QJsonObject& info = QJsonObject(),
                                qint64 date = 1709251200)
{
    return QJsonObject{{"record_uuid", uuid},
                       {"record_date", date},
                       {"file_name", fileName},
                       {"size", size},
                       {"link", QStringLiteral("/records/") + fileName},
                       {"record_info_json", info},
                       {"record_options_json", options}};
}

} // namespace sync_test
