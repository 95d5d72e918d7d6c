// Adding one recording to a point's records model. The model stores the row
// and then rebuilds its whole list from the database, so one add costs a
// durable insert plus a read of every row of the point and a recording object
// per row: a bulk import of n recordings is quadratic by design.
// Floors, in the same binary and over the same rows:
//   x_load_records:     a bare local_storage::loadRecords of the point;
//   x_insert_and_load:  the same insert through the store, then that read.
// The ratio above the second floor is the model's own share: building the
// recording objects from the rows.
#include "bench_floor.h"
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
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
using kvrd::data::recordModels::records_item;
using kvrd::data::recordModels::records_model;

QTemporaryDir* scratch = nullptr;

const QUuid point = QUuid::fromString(QStringLiteral("{3b0c9d2e-1f4a-4c5b-8d6e-7f8091a2b3c4}"));
constexpr qint64 firstSecond = 1700000000;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A two-channel recording as the point recorder stores it.
QJsonObject recordingJson(qint64 second)
{
    const QJsonObject channel{{"name", "A1"},
                              {"unit", "m/s2"},
                              {"scale", 1.0},
                              {"color", -65536},
                              {"node", "kvr::hw::analog_input"}};
    return QJsonObject{
        {"recordFileName", QStringLiteral("record_%1.wav").arg(second)},
        {"recordPath", "/data/project/records/"},
        {"recordType", 0},
        {"recordFileSize", 10240124},
        {"timestamp", second},
        {"playerTime", 50},
        {"playerChannelsCount", 2},
        {"playerRate", 25600},
        {"playerComment", ""},
        {"playerDevice", "Vib-4"},
        {"channelsInfo", QJsonArray{channel, channel}},
        {"isUseForDiagn", true},
        {"extended", QJsonObject{{"freq", 24.5}}},
        {"uuid", QUuid::createUuid().toString()},
        {"tachoOptions", QJsonObject{{"isTachoEnabled", true}, {"tachoState", 2}}},
        {"signalsModel",
         QJsonArray{QJsonObject{{"portNumber", 0}, {"units", "m/s2"}, {"name", "A1"}, {"scaleFactor", 1.0}},
                    QJsonObject{{"portNumber", 1}, {"units", "m/s2"}, {"name", "A2"}, {"scaleFactor", 1.0}}}},
    };
}

// A project database whose point holds `rows` recordings, written in one
// transaction over a connection of the benchmark.
QString projectWith(int rows)
{
    const QString dir =
        scratch->path() +
        QStringLiteral("/rows%1_%2").arg(rows).arg(QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(dir);
    {
        kvrd::storage::local_storage store;
        store.init(dir + u'/', QStringLiteral("bench"), false);
    }
    const QString name = QStringLiteral("fill_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(dir + QStringLiteral("/bench_local_storage.sqlite"));
        database.open();
        database.transaction();
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral(
            "INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES (?,?,?,?)"));
        for (int i = 0; i < rows; ++i) {
            const QJsonObject json = recordingJson(firstSecond + i);
            insert.bindValue(0, point.toString());
            insert.bindValue(1, json["uuid"].toString());
            insert.bindValue(2, records_item::optionsText(json));
            insert.bindValue(3, QDateTime::fromSecsSinceEpoch(firstSecond + i));
            insert.exec();
        }
        database.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return dir + u'/';
}

// The floors over the same store: a bare read of the point, and the same
// insert followed by that read.
struct floors
{
    double load = 0.0;
    double insertAndLoad = 0.0;
};

floors measureFloors(kvrd::storage::local_storage& store, int rounds, qint64 second)
{
    floors f;
    qsizetype rows = 0;
    auto start = clock_type::now();
    for (int i = 0; i < rounds; ++i)
        rows += store.loadRecords(point.toString()).size();
    f.load = secondsSince(start) / rounds;

    start = clock_type::now();
    for (int i = 0; i < rounds; ++i) {
        const records_item item(recordingJson(second + i));
        const QString uuid = item.uuid.toString();
        store.insertRecord(point.toString(), uuid, item.optionsText(), item.timestamp);
        rows += store.loadRecords(point.toString()).size();
        const auto pause = clock_type::now();
        store.deleteRecord(point.toString(), uuid);
        start += clock_type::now() - pause;
    }
    f.insertAndLoad = secondsSince(start) / rounds;
    benchmark::DoNotOptimize(rows);
    return f;
}

void BM_addRecording(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString dir = projectWith(rows);
    kvrd::storage::local_storage store;
    store.init(dir, QStringLiteral("bench"), false);
    records_model model(dir, point, &store);
    if (model.rowCount() != rows) {
        state.SkipWithError("the fixture rows were not listed");
        return;
    }

    qint64 second = firstSecond + rows;
    double timed = 0.0;
    for (auto _ : state) {
        // One new recording per add; its row is taken out again outside the
        // measured time, so every add finds the point at `rows` recordings.
        records_item item(recordingJson(second++));
        const auto start = clock_type::now();
        model.addItem(&item);
        timed += secondsSince(start);
        state.PauseTiming();
        store.deleteRecord(point.toString(), item.uuid.toString());
        state.ResumeTiming();
    }
    const double perAdd = timed / double(state.iterations());
    // Each floor run averages 10 rounds; its median over the runs is kept per row count.
    const std::string key = std::to_string(rows) + " rows";
    const double load = medianFloor(key + " load", [&] {
        const floors f = measureFloors(store, 10, second);
        second += 10;
        return f.load;
    });
    const double insertAndLoad = medianFloor(key + " insert", [&] {
        const floors f = measureFloors(store, 10, second);
        second += 10;
        return f.insertAndLoad;
    });
    state.SetItemsProcessed(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["x_load_records"] = perAdd / load;
    state.counters["x_insert_and_load"] = perAdd / insertAndLoad;
}
BENCHMARK(BM_addRecording)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The store's debug lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto dir = std::make_unique<QTemporaryDir>();
    scratch = dir.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
