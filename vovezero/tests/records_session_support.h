/*
 * Builds a small project in a temporary folder, opens it in a ProjectSession and lets a test reach
 * both the loaded models and the database behind them. The constructor writes the JSON files, has
 * a local_storage of its own create the database, and only then opens the session. Tests add
 * recordings through a point's records model, either as bare rows or from a WAV file really
 * written to disk. The outcome can then be read back through the session's storage, or by SQL on
 * separate connections to the same database file.
 */
#pragma once

// A project with two points loaded through the project session, for the
// tests of the recording operations: "Pump" (object) holds point 0, point 1
// lies under "Fan"; real WAV files and sidecars come from the system's own
// recorder, statements run on a connection of the test's own.

#include "../../kvrd/tests/records_test_support.h"
#include "session_test_support.h"

#include "vovezero/session/project_session.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace records_session {

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;

// Two spellings of an id are in use here: reference() passes this one without braces, while the
// JSON files, the record folders and the storage calls take the braced toString() form.
inline QString bare(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

struct Fixture
{
    // Declared before the session, so it is destroyed after it: the folder is removed once the
    // session is gone.
    QTemporaryDir dir;
    QUuid pump = QUuid::createUuid();
    QUuid fan = QUuid::createUuid();
    // The index i that the helpers take is a position in this list: 0 is P0 under Pump, 1 is P1
    // under Fan.
    QList<QUuid> points{QUuid::createUuid(), QUuid::createUuid()};
    std::unique_ptr<ProjectSession> session;

    Fixture()
    {
        QVERIFY(dir.isValid());
        const QString base = folder() + QStringLiteral("plant");
        QJsonArray pointsJson;
        for (int i = 0; i < points.size(); ++i)
            pointsJson.append(
                QJsonObject{{"label", QStringLiteral("P%1").arg(i)}, {"uuid", points[i].toString()}});
        // A node of type 2 stands for a point and is tied to it by carrying the same uuid; type 1
        // is the object node around it.
        const auto node = [](const QString& name, int type, const QUuid& uuid, const QJsonArray& items) {
            return QJsonObject{
                {"name", name}, {"nodeType", type}, {"uuid", uuid.toString()}, {"items", items}};
        };
        const QJsonArray tree{
            node("Pump", 1, pump, {node("P0", 2, points[0], {})}),
            node("Fan", 1, fan, {node("P1", 2, points[1], {})}),
        };
        QVERIFY(session_test::writeFile(base + ".kvrd", R"({"projectTitle": "Plant"})"));
        QVERIFY(session_test::writeFile(base + "_devices_model.json", "[]"));
        QVERIFY(session_test::writeFile(base + "_points_model.json", QJsonDocument(pointsJson).toJson()));
        QVERIFY(session_test::writeFile(base + "_model.json", QJsonDocument(tree).toJson()));
        kvrd::storage::local_storage storage;
        // The database is created before the session opens the project. The folder is passed with
        // its trailing slash and the base name apart, which is also how databasePath() puts the
        // file name together.
        QVERIFY(storage.init(folder(), QStringLiteral("plant"), false));
        session = std::make_unique<ProjectSession>();
        QVERIFY(session->openPath(base + ".kvrd"));
        // The other helpers dereference point(i) without a check, so both points must be found by
        // uuid here.
        QVERIFY(point(0) && point(1));
    }

    // Ends in a slash because callers append file and folder names directly.
    QString folder() const { return dir.path() + u'/'; }
    QString databasePath() const { return folder() + QStringLiteral("plant_local_storage.sqlite"); }
    kvrd::data::project* project() const { return session->project(); }
    points_item* point(int i) const { return project()->pointsModel->getPointByUuid(points[i]); }
    kvrd::data::recordModels::records_model* model(int i) const { return point(i)->recordsModel; }
    QString pointFolder(int i) const
    {
        // The folder name is the braced uuid, as in "records/{...}/".
        return folder() + QStringLiteral("records/") + points[i].toString() + u'/';
    }

    // A WAV file with its sidecar written by the system's recorder into `folder`.
    static QString writeWav(const QString& folder, const QString& name,
                            const records_test::recording& r = records_test::recording())
    {
        QDir().mkpath(folder);
        QString stem = name;
        // Drops a four-character extension, so "a.wav" gives the stem "a"; a name must end in one.
        stem.chop(4);
        const QString written = records_test::record(folder, stem, r);
        if (written.isEmpty())
            return QString();
        const QString wanted = QDir(folder).filePath(name);
        // The recorder decides the name of the file it writes. When it differs from the wanted
        // one, the WAV and its ".info" sidecar are renamed together, so that the pair still
        // matches.
        if (written != wanted) {
            QFile::rename(written, wanted);
            QFile::rename(written + ".info", wanted + ".info");
        }
        return wanted;
    }

    // A recording of point i stored under `name` (any text) in `folder`,
    // local (type 0) or link (1); the files are the caller's.
    QUuid addRecording(int i, const QString& name, int type = 0, const QString& folder = QString(),
                       const QString& comment = QString())
    {
        // Only the row is made: no file is created or looked for. An empty folder argument means
        // the point's own folder.
        records_item record;
        record.recordFileName = name;
        record.recordPath = folder.isEmpty() ? pointFolder(i) : folder;
        record.recordType = type;
        record.playerChannelsCount = 2;
        record.playerComment = comment;
        // The row count is added as seconds, so recordings added in quick succession still get
        // different, rising times: with three rows present the fourth is stamped three seconds
        // ahead.
        record.timestamp = QDateTime::currentDateTime().addSecs(model(i)->rowCount());
        model(i)->addItem(&record);
        return record.uuid;
    }

    // A local recording of point i read from a real WAV file in its folder.
    QUuid addLocalWav(int i, const QString& name,
                      const records_test::recording& r = records_test::recording())
    {
        const QString path = writeWav(pointFolder(i), name, r);
        QFile file(path);
        // The item takes its data from the file instead of being filled by hand as in
        // addRecording(); just the type and the time are set afterwards.
        records_item record(&file);
        record.recordType = 0;
        record.timestamp = QDateTime::currentDateTime().addSecs(model(i)->rowCount());
        model(i)->addItem(&record);
        return record.uuid;
    }

    QVariantMap reference(int i, const QUuid& record) const
    {
        return {{"pointUUID", bare(points[i])}, {"recordUUID", bare(record)}};
    }

    // Runs statements on a connection of the test's own.
    bool exec(const QStringList& statements) const
    {
        // Qt keeps connections in a registry by name, and adding a name again replaces the earlier
        // connection, so each call makes a unique one.
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        bool ok = true;
        {
            // The inner scope destroys the query and the database handle before removeDatabase(),
            // which otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            ok = db.open();
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                // The first failure, including a failed open, stops the later statements from
                // being executed.
                ok = ok && query.exec(statement);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    int count(const QString& sql) const
    {
        const QString name = QStringLiteral("count-") + QUuid::createUuid().toString();
        // -1 marks a failed open or query, so it cannot be mistaken for a real count of 0.
        int n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(sql) && query.next())
                    n = query.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    QJsonObject storedJson(int i, const QUuid& record) const
    {
        // Reads what the storage holds, not the records model, so it shows whether a change was
        // really stored. An unknown record gives an empty object.
        for (const QJsonValue& value : project()->localStorage->loadRecords(points[i].toString()))
            if (value.toObject().value("uuid").toString() == record.toString())
                return value.toObject();
        return {};
    }

    // The result is filed under an object as well as the point and the record, so the caller names
    // the object, such as pump for point 0.
    void addResults(int i, const QUuid& object, const QUuid& record, const QString& tag) const
    {
        const QDateTime now = QDateTime::currentDateTime();
        project()->localStorage->insertPointResult(object.toString(), points[i].toString(), record.toString(),
                                                   tag, "{}", "{}", "{}", "{}", "{}", now, now);
    }

    // Unlike addResults(), this is keyed by point and record alone, without an object or a tag.
    void addAnalyzerResult(int i, const QUuid& record) const
    {
        const QDateTime now = QDateTime::currentDateTime();
        project()->localStorage->insertAnalizerPointResult(points[i].toString(), record.toString(), "{}",
                                                           "{}", "{}", "{}", now, now);
    }
};

} // namespace records_session
