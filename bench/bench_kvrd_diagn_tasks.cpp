// Building the batch-diagnostics table of an object tree: 200 points under 20
// objects, 50 recordings marked for diagnostics each, over a project database
// holding 5000 point results (half of the recordings). The floor, in the same
// binary, is what the table cannot do without: reading the result keys
// (getAllPointsResultsKeys) and the JSON of every marked recording
// (itemToJson). The table adds the copies of the recordings it owns.
#include "bench_floor.h"
#include <kvrd/data/mainModel/main_diagn_model.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::data::mainModel::main_diagn_model;
using kvrd::data::mainModel::main_model;
using kvrd::data::mainModel::main_model_item;
using kvrd::data::pointModels::points_item;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;

// The three counts multiply to 20 * 10 * 50 = 10000 recordings. Keep recordingsPerPoint even:
// results go to even recording indexes, so 51 would give each point 26 results and 25 new
// recordings, 5000 in all, while the benchmark's check would expect 10200 / 2 = 5100.
constexpr int objectCount = 20;
constexpr int pointsPerObject = 10;
constexpr int recordingsPerPoint = 50;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The project: its database filled in one transaction of a plain connection,
// then the points (which read their recordings) and the tree.
struct project
{
    // The order matters: the store must be open on its directory before the models that hold a
    // pointer to it are made, the tree takes the points model, and filling comes last because it
    // uses all of them.
    project()
    {
        QDir(dir.path()).mkdir(QStringLiteral("records"));
        path = dir.path() + QLatin1Char('/');
        store.init(path, QStringLiteral("bench"), false);
        points = std::make_unique<points_model>(path, &devices, &store);
        tree = std::make_unique<main_model>(points.get(), &store);
        root = new main_model_item(QStringLiteral("Plant"), kvrd::customTypes::group, &store);
        tree->appendRow(root);
        fill();
    }

    // Works in two passes that share the list of placed ids: the first writes rows under fresh
    // uuids, the second builds points and tree nodes carrying the same uuids, so that the stored
    // rows belong to them.
    void fill()
    {
        // Pairs of object and point uuid in creation order, so each run of ten consecutive entries
        // shares one object. The second pass relies on that order.
        QList<QPair<QUuid, QUuid>> placed;
        {
            // The inner block ends the life of the queries and the database handle before the
            // connection is removed by name; Qt requires that no handle to it is still in use by
            // then.
            const QString connection = QStringLiteral("bench_fill");
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            // The file name must match the one the store opened for the name "bench". The inserts
            // below create no tables, so they depend on the store having been initialised first.
            database.setDatabaseName(path + QStringLiteral("bench_local_storage.sqlite"));
            database.open();
            // One transaction covers 15000 inserts. Without it SQLite would commit, and flush,
            // after each one.
            database.transaction();
            QSqlQuery record(database);
            // Prepared once and run 10000 times. Values are bound by position, so the addBindValue
            // calls below must keep the order of these columns.
            record.prepare(QStringLiteral("INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, "
                                          "recordDate) VALUES (?,?,?,?)"));
            QSqlQuery result(database);
            result.prepare(
                QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                               "resultJSON, debugJSON, objectOptions, pointOptions, recordOptions, "
                               "recordDate, calcDate) VALUES (?,?,?,'diag','{}','{}','{}','{}','{}',?,?)"));
            const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
            for (int o = 0; o < objectCount; ++o) {
                const QUuid object = QUuid::createUuid();
                for (int p = 0; p < pointsPerObject; ++p) {
                    const QUuid point = QUuid::createUuid();
                    placed.append({object, point});
                    for (int r = 0; r < recordingsPerPoint; ++r) {
                        records_item item;
                        item.recordFileName = QStringLiteral("record_%1.wav").arg(r);
                        // Gives three kinds of comment: index 0 has none, 1 has "route 1", 2 has
                        // "route 2", and 3 starts again with none.
                        item.playerComment = r % 3 ? QStringLiteral("route %1").arg(r % 3) : QString();
                        item.playerRate = 25600;
                        item.isUseForDiagn = true;
                        // Recordings of one point lie a minute apart, from a fixed start, so the
                        // dates are the same in each run; the last, index 49, is 2940 seconds
                        // after the first.
                        item.timestamp = start.addSecs(60 * r);
                        record.addBindValue(point.toString());
                        record.addBindValue(item.uuid.toString());
                        record.addBindValue(item.optionsText());
                        record.addBindValue(item.timestamp);
                        record.exec();
                        // Even indexes 0, 2 up to 48 get a result, which is 25 per point and 5000
                        // in total. The odd ones stay without a result and are what the benchmark
                        // later counts as new.
                        if (r % 2 == 0) {
                            result.addBindValue(object.toString());
                            result.addBindValue(point.toString());
                            result.addBindValue(item.uuid.toString());
                            result.addBindValue(item.timestamp);
                            result.addBindValue(item.timestamp);
                            result.exec();
                        }
                    }
                }
            }
            // Must come before the points are built, since another SQLite connection does not see
            // uncommitted rows.
            database.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));

        main_model_item* object = nullptr;
        // A new object starts at each multiple of ten: entries 0 to 9 go under "Object 0", entry
        // 10 opens "Object 1". Entry 0 always creates one, so the pointer is set before its first
        // use.
        for (qsizetype i = 0; i < placed.size(); ++i) {
            if (i % pointsPerObject == 0) {
                object = new main_model_item(QStringLiteral("Object %1").arg(i / pointsPerObject),
                                             kvrd::customTypes::object, &store);
                // Replaces the node's own uuid with the one written to the result rows; otherwise
                // the results would refer to an object that is not in the tree.
                object->uuid = placed.at(i).first;
                root->appendRow(object);
            }
            const QJsonObject json{{"label", QStringLiteral("P-%1").arg(i)},
                                   {"uuid", placed.at(i).second.toString()}};
            auto* point = new points_item(path, json, &devices, &store);
            points->addPoint(point);
            auto* node = new main_model_item(point->label, kvrd::customTypes::point, &store);
            // The floor finds the point of a node through this uuid, so both must be equal.
            node->uuid = point->uuid;
            object->appendRow(node);
        }
    }

    // Members are destroyed in reverse order, so the tree goes before the points, the points
    // before the devices and the store they were given, and the temporary directory is removed
    // last.
    QTemporaryDir dir;
    QString path;
    kvrd::storage::local_storage store;
    kvrd::data::signalModels::devices_model devices;
    std::unique_ptr<points_model> points;
    std::unique_ptr<main_model> tree;
    main_model_item* root = nullptr;
};

// Set in main before the benchmarks run; it points to a local of main and owns nothing.
project* shared = nullptr;

// The floor, one run: the keys and the JSON of every marked recording.
double floorSeconds()
{
    QList<main_model_item*> nodes;
    // The tree walk that collects the nodes happens before the clock starts, so it is not part of
    // the floor.
    shared->root->getAllPoints(&nodes);
    double taken = 0;
    {
        const auto start = clock_type::now();
        QSet<QString> keys = shared->store.getAllPointsResultsKeys();
        // The sizes are summed only to give the work a visible result, which keeps the compiler
        // from dropping it.
        qsizetype bytes = keys.size();
        for (const main_model_item* node : std::as_const(nodes)) {
            const points_item* point = shared->points->getPointByUuid(node->uuid);
            for (const records_item* item : point->recordsModel->items()) {
                if (item->isUseForDiagn)
                    bytes += item->itemToJson().size();
            }
        }
        benchmark::DoNotOptimize(bytes);
        taken = secondsSince(start);
    }
    return taken;
}

// Keeps its own sum of build times beside the library's timer. The model is destroyed at the end
// of the iteration, after timing has resumed, so the reported time includes the destructor while
// x_floor does not.
void BM_buildTaskTable(benchmark::State& state)
{
    double timed = 0.0;
    int newRecords = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        main_diagn_model model(shared->root, shared->points.get(), &shared->store);
        benchmark::DoNotOptimize(model.rowCount());
        timed += secondsSince(start);
        state.PauseTiming();
        // Counting is a check and not part of the build, so it runs with the timer paused.
        newRecords = model.getRecordsCount(true);
        state.ResumeTiming();
    }
    // Guards the fixture: 10000 / 2 = 5000 recordings must lack a result, or the table was built
    // from other data than the floor assumes.
    if (newRecords != objectCount * pointsPerObject * recordingsPerPoint / 2)
        state.SkipWithError("half the recordings should be new");
    state.counters["recordings"] = double(objectCount * pointsPerObject * recordingsPerPoint);
    // Mean build time divided by the floor, both in seconds; 0.3 s against 0.1 s gives 3.
    state.counters["x_floor"] =
        timed / double(state.iterations()) / medianFloor("tasks", [] { return floorSeconds(); });
}
BENCHMARK(BM_buildTaskTable)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Brushes need a GUI application; run with QT_QPA_PLATFORM=offscreen.
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Declared after the application object, so it is built once that exists and destroyed before
    // it. Filling it is outside the measured time.
    project fixture;
    shared = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
