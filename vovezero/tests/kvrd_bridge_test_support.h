/*
 * Builds a complete project on disk in a temporary folder, loads it, and gives tests short ways to
 * reach its nodes, add recordings and results, and look into its database. Project writes the JSON
 * files first, loads them, and only then adds nodes straight to the loaded tree model. The SQL
 * helpers open connections of their own to the same database file. PoolBlocker holds the task
 * pool's threads so that a test can look at work while it is still queued, and the free functions
 * unpack replies, task lists and connection names.
 */
#pragma once

// The result bridge's tests: a project loaded from its files, with a small
// object tree, recordings and stored results, and a pool filled with blocking
// jobs so that reads wait in its queue.

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/common/background_tasks.h"

#include <kvrd/data/customTypes.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace bridge_test {

using kvrd::data::mainModel::main_model_item;

// Creates missing parent folders first and replaces an existing file. A short write counts as
// failure, as does a file that cannot be opened.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The smallest header the record probe accepts, padded to `size` bytes.
inline QByteArray wavHeader(qsizetype size = 44, const char* form = "WAVE", const char* riff = "RIFF")
{
    // Tag, four zero bytes and form make 12 bytes; the default size adds 32 zeros. A size below 12
    // cuts the header short: 8 leaves only the tag and the zeros. Both strings must hold at least
    // four characters, as exactly four are read.
    QByteArray bytes = QByteArray(riff, 4) + QByteArray(4, '\0') + QByteArray(form, 4);
    if (size > bytes.size())
        bytes += QByteArray(size - bytes.size(), '\0');
    return bytes.left(size);
}

inline QString braced(const QUuid& uuid)
{
    return uuid.toString();
}

// A missing or non-object "data" yields an empty object, so the helpers built on it return empty
// values too.
inline QJsonObject data(const QJsonObject& reply)
{
    return reply.value("data").toObject();
}

inline QJsonArray results(const QJsonObject& reply)
{
    return data(reply).value("results").toArray();
}

// Tree: "Station" (group) > "Pump" (object) > P0, P1; "Empty" (group, no
// points); "Yard" (group) > "Shed" (object) > a point node whose UUID the
// points model does not know; a top-level point node of P2 (no parent node).
struct Project
{
    // Declared before the project so that it is destroyed after it: the folder must outlive the
    // project that uses its files.
    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> p;
    QUuid device = QUuid::createUuid();
    // The index is the number in the label: points[0] is P0. All three go into the points model,
    // but only P0 and P1 into the tree file.
    QList<QUuid> points{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    QUuid station = QUuid::createUuid();
    QUuid pump = QUuid::createUuid();
    QUuid empty = QUuid::createUuid();
    QUuid ghost = QUuid::createUuid();

    // A failed QVERIFY leaves the constructor at once, and p may then still be null, so a test
    // should not go on to use the helpers.
    Project()
    {
        QVERIFY(dir.isValid());
        QVERIFY(writeFiles());
        p = std::make_unique<kvrd::data::project>(folder(), QStringLiteral("plant"));
        QVERIFY(p->loadProject());
        addLooseNodes();
    }

    // The trailing slash matters, as file names are appended to this string directly.
    QString folder() const { return dir.path() + u'/'; }
    QString databasePath() const { return folder() + QStringLiteral("plant_local_storage.sqlite"); }

    bool writeFiles() const
    {
        const QJsonArray channels{QJsonObject{{"portNumber", 0}, {"name", "ch0"}, {"units", "m/s2"}}};
        const QJsonObject deviceJson{{"alias", "Stand"},          {"deviceName", "Rivulet"},
                                     {"deviceId", "42"},          {"isMobile", false},
                                     {"uuid", device.toString()}, {"signalsModel", channels}};
        // The device UUID in each point must equal the one in the device's entry above; it is what
        // ties the two files together.
        QJsonArray pointsJson;
        for (int i = 0; i < points.size(); ++i)
            pointsJson.append(QJsonObject{{"label", QStringLiteral("P%1").arg(i)},
                                          {"uuid", points[i].toString()},
                                          {"isDeviceSelected", true},
                                          {"deviceUuid", device.toString()},
                                          {"channelsToWrite", QJsonArray{0}}});
        const auto pointNode = [this](int i) {
            return QJsonObject{{"name", QStringLiteral("P%1").arg(i)},
                               {"nodeType", 2},
                               {"uuid", points[i].toString()},
                               {"items", QJsonArray{}}};
        };
        const QJsonObject object{{"name", "Pump"},
                                 {"nodeType", 1},
                                 {"uuid", pump.toString()},
                                 {"items", QJsonArray{pointNode(0), pointNode(1)}}};
        const QJsonArray tree{
            QJsonObject{{"name", "Station"},
                        {"nodeType", 0},
                        {"uuid", station.toString()},
                        {"items", QJsonArray{object}}},
            QJsonObject{
                {"name", "Empty"}, {"nodeType", 0}, {"uuid", empty.toString()}, {"items", QJsonArray{}}}};
        const QJsonObject props{{"projectTitle", "Plant"}, {"projectUUID", QUuid::createUuid().toString()}};
        const QString base = folder() + QStringLiteral("plant");
        // The files share one base name, "plant", which the constructor also passes as the
        // project's name. Writing stops at the first failure.
        return writeBytes(base + ".kvrd", QJsonDocument(props).toJson()) &&
               writeBytes(base + "_devices_model.json", QJsonDocument(QJsonArray{deviceJson}).toJson()) &&
               writeBytes(base + "_points_model.json", QJsonDocument(pointsJson).toJson()) &&
               writeBytes(base + "_model.json", QJsonDocument(tree).toJson());
    }

    // Appends after loading, so the top-level rows are Station 0, Empty 1, Yard 2 and P2 3. The
    // row accessors below rely on this order. Each appended item belongs to its parent, and the
    // top ones to the model.
    void addLooseNodes()
    {
        namespace types = kvrd::customTypes;
        auto* yard = new main_model_item(QStringLiteral("Yard"), types::group, p->localStorage);
        auto* shed = new main_model_item(QStringLiteral("Shed"), types::object, p->localStorage);
        auto* unknown = new main_model_item(QStringLiteral("Ghost"), types::point, p->localStorage);
        unknown->uuid = ghost;
        shed->appendRow(unknown);
        yard->appendRow(shed);
        p->mainModel->appendRow(yard);
        auto* loose = new main_model_item(QStringLiteral("P2"), types::point, p->localStorage);
        loose->uuid = points[2];
        p->mainModel->appendRow(loose);
    }

    // Null for a row that does not exist. The accessors below follow the result without a check,
    // so they need a fully loaded tree.
    main_model_item* top(int row) const { return dynamic_cast<main_model_item*>(p->mainModel->item(row, 0)); }
    main_model_item* stationNode() const { return top(0); }
    main_model_item* pumpNode() const { return stationNode()->childNode(0); }
    main_model_item* pointNode(int i) const { return pumpNode()->childNode(i); }
    main_model_item* emptyNode() const { return top(1); }
    main_model_item* ghostNode() const { return top(2)->childNode(0)->childNode(0); }
    main_model_item* looseNode() const { return top(3); }

    kvrd::data::pointModels::points_item* point(int i) const
    {
        return p->pointsModel->getPointByUuid(points[i]);
    }
    QString pointFolder(int i) const
    {
        // The folder name is the UUID with its braces, and the path ends in a slash for the file
        // name to follow.
        return folder() + QStringLiteral("records/") + points[i].toString() + u'/';
    }

    // A local recording of point i; its file gets `bytes` unless they are null.
    QUuid addRecording(int i, const QString& fileName, const QDateTime& time,
                       const QByteArray& bytes = wavHeader()) const
    {
        kvrd::data::recordModels::records_item record;
        record.recordFileName = fileName;
        record.timestamp = time;
        record.recordPath = pointFolder(i);
        // Null and empty differ here: QByteArray() leaves a recording whose file is absent, while
        // QByteArray("") writes a file of zero bytes.
        if (!bytes.isNull())
            writeBytes(pointFolder(i) + fileName, bytes);
        point(i)->recordsModel->addItem(&record);
        return record.uuid;
    }

    // By default each result gets a fresh record UUID, so two calls do not share a recording
    // unless the test passes the same one.
    void addResult(int i, const QString& tag, const QDateTime& date, const QString& result = "{\"v\":1}",
                   const QUuid& record = QUuid::createUuid()) const
    {
        // The object is the pump for every i, even for P2, which has no node under it. The small
        // JSON values differ by key, so a test can tell which column a value came from. The second
        // time is one minute after the first.
        p->localStorage->insertPointResult(pump.toString(), points[i].toString(), record.toString(), tag,
                                           result, "{}", R"({"o":1})", R"({"p":1})", R"({"r":1})", date,
                                           date.addSecs(60));
    }

    // Runs statements on a connection of the test's own.
    bool exec(const QStringList& statements) const
    {
        // A random name keeps this connection apart from those of the project and of other helper
        // calls.
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        bool ok = true;
        {
            // The inner scope destroys the query and the database handle before removeDatabase(),
            // which would otherwise find the connection still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            ok = db.open();
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                // After a failed open or statement, ok stays false: the remaining statements are
                // not run, but each one is still logged.
                if (!ok || !query.exec(statement)) {
                    qWarning() << statement << query.lastError().text();
                    ok = false;
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    qint64 count(const QString& sql) const
    {
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        // Stays -1 if the database does not open, the query fails or it returns no row, so a
        // failure cannot be mistaken for a count of 0.
        qint64 n = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            QSqlQuery query(db);
            if (db.open() && query.exec(sql) && query.next())
                n = query.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }
};

inline QDateTime at(int day, int hour = 10)
{
    // Local time within one fixed month, so the order of two times follows from the arguments
    // alone: at(1) is before at(2), and at(1, 9) before at(1).
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0, 0));
}

// Occupies every thread of the task pool until released, so that reads queue.
class PoolBlocker
{
public:
    explicit PoolBlocker(BackgroundTasks& tasks) : tasks_(tasks)
    {
        // One job for each thread the pool may run; with fewer, a free thread would take up the
        // reads that should wait.
        const int threads = tasks.threadPool()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            tasks.submit(QStringLiteral("block"),
                         [this](const BackgroundTasks::CancelFlag&, const BackgroundTasks::Progress&) {
                             // Reports that the job has a thread, then sleeps on the gate until
                             // release().
                             started_.release();
                             gate_.acquire();
                             return BackgroundTasks::Result{};
                         });
        held_ = threads;
        // Returns only when all the jobs are running, so anything submitted afterwards has to
        // queue. If other work holds a thread, this waits for it to end.
        started_.acquire(threads);
    }
    ~PoolBlocker() { release(); }

    void release()
    {
        // Lets each held job through once. Since the count is then zeroed, a second call, such as
        // the destructor's after an explicit release, adds no permits.
        gate_.release(held_);
        held_ = 0;
    }

private:
    BackgroundTasks& tasks_;
    QSemaphore started_;
    QSemaphore gate_;
    int held_ = 0;
};

// The jobs of the task list with that title.
inline QStringList jobIds(const BackgroundTasks& tasks, const QString& title)
{
    QStringList ids;
    // Ids keep the order of the task list. The title must match exactly, and no match gives an
    // empty list.
    for (const QVariant& job : tasks.tasks()) {
        const QVariantMap map = job.toMap();
        if (map.value("title").toString() == title)
            ids << map.value("id").toString();
    }
    return ids;
}

inline QStringList stateConnections()
{
    QStringList names;
    // connectionNames() lists registered connections, open or not, so one appears here until
    // removeDatabase() is called for it.
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("vovezero-states-")))
            names << name;
    return names;
}

} // namespace bridge_test
