// The result bridge's hot paths next to their floors, each reported as a ratio
// to the floor measured in the same binary:
// - requestRecords on a point with 5000 recordings (the GUI thread's part of
//   the snapshot list, whose WAV probes run on the pool), with the probe table
//   warm and cold, after a change of the recordings and with every file known,
//   against records_model::getSortedRecords alone;
// - a records request answered from the summary cache, against a pool read of
//   the same request (250 of 2000 stored rows);
// - requestPointResults of 5000 stored rows: the GUI thread's time to return
//   the request id, against selectLastPointResults of the same rows.
#include "bench_floor.h"
#include "vovezero/bridge/kvrd_bridge.h"

#include "bridge/record_file_probe_table.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using kvrd::data::mainModel::main_model_item;

constexpr int recordings = 5000;
constexpr int storedRows = 2000;
constexpr int pointResultRows = 5000;

// The body answers the nanoseconds of its timed part; the loop reports them
// as the iteration time, in ms per call and, for a measured floor, as a ratio.
template <typename F>
void measure(benchmark::State& state, const std::string& floor, bool isFloor, F&& body)
{
    double total = 0;
    for (auto _ : state) {
        const double ns = body();
        state.SetIterationTime(ns / 1e9);
        total += ns;
    }
    const double ns = total / double(state.iterations());
    state.counters["ms_per_call"] = ns / 1e6;
    if (isFloor)
        g_floorNs[floor] = ns;
    else if (g_floorNs.count(floor) && g_floorNs[floor] > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs[floor];
}

template <typename F>
double timed(F&& call)
{
    const auto t0 = std::chrono::steady_clock::now();
    call();
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Rows go in on a connection of the benchmark's own, in one transaction.
void insertRows(const QString& databasePath, const QString& sql, int n,
                const std::function<void(QSqlQuery&, int)>& bind)
{
    const QString name = QStringLiteral("bench-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        if (!db.open() || !db.transaction())
            qFatal("cannot open the bench database");
        QSqlQuery query(db);
        query.prepare(sql);
        for (int i = 0; i < n; ++i) {
            bind(query, i);
            if (!query.exec())
                qFatal("cannot insert a bench row");
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(name);
}

// A project of one object with three points: "Big" with 5000 recordings (WAV
// headers on disk), "Rows" with 2000 stored results of the tag "T1", "Results"
// with 5000 of the tag "T2".
struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> project;
    std::unique_ptr<KvrdBridge> bridge;
    QString big = QUuid::createUuid().toString();
    QString rows = QUuid::createUuid().toString();
    QString results = QUuid::createUuid().toString();
    QString object = QUuid::createUuid().toString();
    QJsonObject lastReply;
    QString lastId;

    Bench()
    {
        const QString base = dir.path() + QStringLiteral("/plant");
        const QString device = QUuid::createUuid().toString();
        const auto json = [](const auto& value) {
            return QJsonDocument(value).toJson();
        };
        writeFile(base + ".kvrd", json(QJsonObject{{"projectTitle", "Bench"}}));
        writeFile(
            base + "_devices_model.json",
            json(QJsonArray{QJsonObject{{"alias", "Stand"},
                                        {"uuid", device},
                                        {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}}}}}}));
        QJsonArray points;
        QJsonArray nodes;
        for (const QString& uuid : {big, rows, results}) {
            points.append(QJsonObject{{"label", uuid},
                                      {"uuid", uuid},
                                      {"isDeviceSelected", true},
                                      {"deviceUuid", device},
                                      {"channelsToWrite", QJsonArray{0}}});
            nodes.append(
                QJsonObject{{"name", uuid}, {"nodeType", 2}, {"uuid", uuid}, {"items", QJsonArray{}}});
        }
        writeFile(base + "_points_model.json", json(points));
        writeFile(base + "_model.json",
                  json(QJsonArray{
                      QJsonObject{{"name", "Pump"}, {"nodeType", 1}, {"uuid", object}, {"items", nodes}}}));
        project = std::make_unique<kvrd::data::project>(dir.path() + u'/', QStringLiteral("plant"));
        if (!project->loadProject())
            qFatal("the bench project does not load");

        const QString database = base + QStringLiteral("_local_storage.sqlite");
        const QString folder = dir.path() + QStringLiteral("/records/") + big + u'/';
        const QByteArray header =
            QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(32, '\0');
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        insertRows(
            database,
            QStringLiteral("INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) "
                           "VALUES (?, ?, ?, ?)"),
            recordings, [&](QSqlQuery& query, int i) {
                kvrd::data::recordModels::records_item record;
                record.recordFileName = QStringLiteral("r%1.wav").arg(i);
                record.timestamp = start.addSecs(i * 60);
                record.recordPath = folder;
                writeFile(folder + record.recordFileName, header);
                query.addBindValue(big);
                query.addBindValue(record.uuid.toString());
                query.addBindValue(record.optionsText());
                query.addBindValue(record.timestamp);
            });
        project->pointsModel->getPointByUuid(QUuid::fromString(big))->recordsModel->refreshFromDB();
        insertRows(
            database,
            QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
                           "debugJSON, recordDate) VALUES (?, ?, ?, 'T1', ?, '{\"plots\":[]}', ?)"),
            storedRows, [&](QSqlQuery& query, int i) {
                query.addBindValue(object);
                query.addBindValue(rows);
                query.addBindValue(QUuid::createUuid().toString());
                query.addBindValue(QStringLiteral("{\"rms\":%1,\"peak\":%2}").arg(i).arg(i * 2));
                query.addBindValue(start.addSecs(i));
            });
        insertRows(
            database,
            QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
                           "debugJSON, recordDate) VALUES (?, ?, ?, 'T2', ?, '{\"plots\":[]}', ?)"),
            pointResultRows, [&](QSqlQuery& query, int i) {
                query.addBindValue(object);
                query.addBindValue(results);
                query.addBindValue(QUuid::createUuid().toString());
                query.addBindValue(QStringLiteral("{\"rms\":%1,\"peak\":%2}").arg(i).arg(i * 2));
                query.addBindValue(start.addSecs(i));
            });

        bridge = std::make_unique<KvrdBridge>();
        bridge->setProject(project.get());
        QObject::connect(bridge.get(), &KvrdBridge::recordsReady, bridge.get(),
                         [this](const QString& id, const QJsonObject& reply) {
                             lastId = id;
                             lastReply = reply;
                         });
    }

    QJsonObject pointResultOptions() const
    {
        return QJsonObject{
            {"pointUUID", results}, {"objectUUID", object}, {"tag", "T2"}, {"count", pointResultRows}};
    }

    main_model_item* node(int row) const
    {
        return dynamic_cast<main_model_item*>(project->mainModel->item(0, 0))->childNode(row);
    }

    // Requests and waits for the reply on the GUI thread.
    void recordsRoundTrip(int row, int count)
    {
        const QString id = bridge->requestRecords(node(row), QStringLiteral("T1"), count);
        while (lastId != id)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(lastReply);
    }

    // Lets every superseded read of the pool end and be answered.
    void drain()
    {
        bridge->cancelRecordsRequest();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

Bench& bench()
{
    static Bench instance;
    return instance;
}

void BM_sorted_records_floor(benchmark::State& state)
{
    const auto* model =
        bench().project->pointsModel->getPointByUuid(QUuid::fromString(bench().big))->recordsModel;
    measure(state, "records", true,
            [&] { return timed([&] { benchmark::DoNotOptimize(model->getSortedRecords()); }); });
}
BENCHMARK(BM_sorted_records_floor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The request call itself: snapshots of 5000 recordings, probes, dispatch.
void requestRecords(benchmark::State& state, bool coldProbes)
{
    Bench& b = bench();
    measure(state, "records", false, [&] {
        b.drain();
        if (coldProbes)
            RecordFileProbeTable::clear();
        return timed([&] {
            benchmark::DoNotOptimize(b.bridge->requestRecords(b.node(0), QStringLiteral("T1"), recordings));
        });
    });
    b.drain();
}

void BM_request_records_warm_probes(benchmark::State& state)
{
    requestRecords(state, false);
}
BENCHMARK(BM_request_records_warm_probes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_request_records_cold_probes(benchmark::State& state)
{
    requestRecords(state, true);
}
BENCHMARK(BM_request_records_cold_probes)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first request after a change of the point's recordings: their JSON is
// copied again on the GUI thread, a slice per event-loop turn. The request
// call is the timed part; with it, the turns that follow until the reply are
// reported by the GUI thread's own processor time (waits excluded, the pool
// works in parallel): the longest (longest_turn_ms) and the sum (gui_total_ms).
void BM_request_records_after_change(benchmark::State& state)
{
    Bench& b = bench();
    auto* model = b.project->pointsModel->getPointByUuid(QUuid::fromString(b.big))->recordsModel;
    const auto cpuNs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    double longest = 0;
    double total = 0;
    measure(state, "records", false, [&] {
        b.drain();
        // The last reply goes before the timing, as the screen lets it go.
        b.lastReply = {};
        model->markChanged();
        QString id;
        double cpu = cpuNs();
        const double call =
            timed([&] { id = b.bridge->requestRecords(b.node(0), QStringLiteral("T1"), recordings); });
        double turn = cpuNs() - cpu;
        longest = std::max(longest, turn);
        total += turn;
        while (b.lastId != id) {
            cpu = cpuNs();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            turn = cpuNs() - cpu;
            longest = std::max(longest, turn);
            total += turn;
        }
        return call;
    });
    state.counters["longest_turn_ms"] = longest / 1e6;
    state.counters["gui_total_ms"] = total / double(state.iterations()) / 1e6;
    b.drain();
}
// Each iteration waits for the reply: a fixed count keeps the run short.
BENCHMARK(BM_request_records_after_change)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// 4000 recordings whose files' verdicts are all remembered, the list cached:
// the request call is timed; the files' statuses are read on the pool before
// the summary cache is asked.
void BM_request_records_known_files(benchmark::State& state)
{
    constexpr int known = 4000;
    Bench& b = bench();
    b.drain();
    RecordFileProbeTable::clear();
    b.recordsRoundTrip(0, known);
    measure(state, "records", false, [&] {
        QString id;
        const double ns =
            timed([&] { id = b.bridge->requestRecords(b.node(0), QStringLiteral("T1"), known); });
        while (b.lastId != id)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return ns;
    });
    b.drain();
}
BENCHMARK(BM_request_records_known_files)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_records_pool_read_floor(benchmark::State& state)
{
    Bench& b = bench();
    measure(state, "delivery", true, [&] {
        b.bridge->clearMemoryCaches();
        return timed([&] { b.recordsRoundTrip(1, 250); });
    });
}
BENCHMARK(BM_records_pool_read_floor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_records_cached_delivery(benchmark::State& state)
{
    Bench& b = bench();
    b.recordsRoundTrip(1, 250);
    measure(state, "delivery", false, [&] { return timed([&] { b.recordsRoundTrip(1, 250); }); });
}
BENCHMARK(BM_records_cached_delivery)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_select_last_point_results_floor(benchmark::State& state)
{
    Bench& b = bench();
    measure(state, "pointResults", true, [&] {
        return timed([&] {
            const QJsonArray rows = b.bridge->selectLastPointResults(b.pointResultOptions());
            if (rows.size() != pointResultRows)
                qFatal("selectLastPointResults answered %lld rows", qlonglong(rows.size()));
        });
    });
}
BENCHMARK(BM_select_last_point_results_floor)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GUI thread's part of the asynchronous read: the call returns its id; the
// answer is waited for untimed.
void BM_request_point_results(benchmark::State& state)
{
    Bench& b = bench();
    QString answered;
    const auto connection = QObject::connect(b.bridge.get(), &KvrdBridge::pointResultsReady, b.bridge.get(),
                                             [&](const QString& id, const QJsonObject&) { answered = id; });
    measure(state, "pointResults", false, [&] {
        QString id;
        const double ns = timed([&] { id = b.bridge->requestPointResults(b.pointResultOptions()); });
        while (answered != id)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return ns;
    });
    QObject::disconnect(connection);
}
BENCHMARK(BM_request_point_results)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
