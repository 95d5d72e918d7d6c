// Reading a project's points file into the points model: every point is
// parsed from its JSON and builds its records model, which reads the point's
// recordings from the project database (ten per point here).
// Floor, in the same binary and over the same file and database:
//   x_parse_and_load: parsing the same JSON text and running the same
//                     local_storage::loadRecords call per point, bare.
// The ratio is the model's own share: the point objects, their master value
// and tacho models, the recording objects built from the rows, the records
// folders and the label index.
#include "bench_floor.h"
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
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

#include <chrono>
#include <memory>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::data::pointModels::points_model;
using kvrd::data::recordModels::records_item;

QTemporaryDir* scratch = nullptr;
constexpr int recordingsPerPoint = 10;
constexpr qint64 firstSecond = 1700000000;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

QJsonObject recordingJson(qint64 second)
{
    return QJsonObject{
        {"recordFileName", QStringLiteral("record_%1.wav").arg(second)},
        {"recordType", 0},
        {"recordFileSize", 10240124},
        {"timestamp", second},
        {"playerTime", 10},
        {"playerChannelsCount", 2},
        {"playerRate", 25600},
        {"playerDevice", "Vib-4"},
        {"isUseForDiagn", true},
        {"uuid", QUuid::createUuid().toString()},
        {"signalsModel",
         QJsonArray{QJsonObject{{"portNumber", 0}, {"units", "m/s2"}, {"name", "A1"}, {"scaleFactor", 1.0}},
                    QJsonObject{{"portNumber", 1}, {"units", "m/s2"}, {"name", "A2"}, {"scaleFactor", 1.0}}}},
    };
}

// A point as the program writes it, on a device of the model.
QJsonObject pointJson(int index, const QUuid& uuid, const QUuid& device)
{
    return QJsonObject{
        {"label", QStringLiteral("Point %1").arg(index)},
        {"uuid", uuid.toString()},
        {"comment", "bearing housing"},
        {"isDeviceSelected", true},
        {"deviceUuid", device.toString()},
        {"channelsToWrite", QJsonArray{0, 1}},
        {"masterValueModel", QJsonArray{QJsonObject{{"key", "rms"}, {"address", QJsonArray{"rms"}}}}},
        {"tachoOptions", QJsonObject{{"isTachoEnabled", true}, {"tachoState", 1}, {"tachoValue", 24.5}}},
        {"defaultRecordTime", 10},
        {"RRDSize", 100},
    };
}

// A project folder with its database holding the points' recordings, the
// points file text, and the device the points use.
struct fixture
{
    QString dir;
    QByteArray pointsFile;
    QJsonObject device;
    QStringList uuids;
};

fixture makeProject(int points)
{
    fixture f;
    f.dir = scratch->path() + QStringLiteral("/points%1/").arg(points);
    QDir().mkpath(f.dir + QStringLiteral("records"));
    {
        kvrd::storage::local_storage store;
        store.init(f.dir, QStringLiteral("bench"), false);
    }
    const QUuid device = QUuid::createUuid();
    f.device = QJsonObject{{"uuid", device.toString()}, {"alias", "Stand"}, {"deviceName", "Rivulet"}};
    QJsonArray array;
    const QString name = QStringLiteral("fill_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(f.dir + QStringLiteral("bench_local_storage.sqlite"));
        database.open();
        database.transaction();
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral(
            "INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES (?,?,?,?)"));
        for (int p = 0; p < points; ++p) {
            const QUuid uuid = QUuid::createUuid();
            f.uuids << uuid.toString();
            array.append(pointJson(p, uuid, device));
            for (int r = 0; r < recordingsPerPoint; ++r) {
                const qint64 second = firstSecond + r;
                const QJsonObject json = recordingJson(second);
                insert.bindValue(0, uuid.toString());
                insert.bindValue(1, json["uuid"].toString());
                insert.bindValue(2, records_item::optionsText(json));
                insert.bindValue(3, QDateTime::fromSecsSinceEpoch(second));
                insert.exec();
            }
        }
        database.commit();
    }
    QSqlDatabase::removeDatabase(name);
    f.pointsFile = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return f;
}

// The floor: the same text parsed and the same reads of the database.
double measureFloor(const fixture& f, kvrd::storage::local_storage& store, int rounds)
{
    qsizetype rows = 0;
    const auto start = clock_type::now();
    for (int i = 0; i < rounds; ++i) {
        const QJsonArray array = QJsonDocument::fromJson(f.pointsFile).array();
        for (const QJsonValue& element : array)
            rows += store.loadRecords(element.toObject().value(QLatin1String("uuid")).toString()).size();
    }
    benchmark::DoNotOptimize(rows);
    return secondsSince(start) / rounds;
}

void BM_readPointsFile(benchmark::State& state)
{
    const int points = int(state.range(0));
    const fixture f = makeProject(points);
    kvrd::storage::local_storage store;
    store.init(f.dir, QStringLiteral("bench"), false);
    kvrd::data::signalModels::devices_model devices;
    devices.append(new kvrd::data::signalModels::devices_item(f.device));

    double timed = 0.0;
    for (auto _ : state) {
        auto model = std::make_unique<points_model>(f.dir, &devices, &store);
        const auto start = clock_type::now();
        QJsonDocument document = QJsonDocument::fromJson(f.pointsFile);
        model->jsonToModel(&document);
        timed += secondsSince(start);
        state.PauseTiming();
        if (model->rowCount() != points)
            state.SkipWithError("not every point was read");
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double perRead = timed / double(state.iterations());
    state.counters["points"] = double(points);
    state.counters["x_parse_and_load"] =
        perRead / medianFloor(std::to_string(points) + " points", [&] { return measureFloor(f, store, 1); });
}
BENCHMARK(BM_readPointsFile)
    ->Arg(1000)
    ->Arg(5000)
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
