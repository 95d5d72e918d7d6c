// The result sync service's two hot paths, each next to its floor in the
// same binary:
//   compare: the inventory comparison of 100 000 local rows with 100 000
//            server records (90 % matched, the rest keyless or different),
//            counts and composition included, next to building the same
//            comparison keys and one SHA-256 each;
//   save:    one rewrite of a queue of 256 jobs near the 48 MiB metadata
//            budget (the service's stop(), which saves and announces the
//            queue; unchanged records are not serialised again), next to a
//            QSaveFile write of the same bytes.
#include "../kvrd/data/sync/result_sync_inventory.h"
#include "bench_floor.h"

#include <kvrd/data/project.h>
#include <kvrd/data/sync/result_sync_service.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace {

using kvrd::data::sync::result_sync_inventory;
using kvrd::data::sync::result_sync_service;

constexpr int records = 100000;
constexpr int queue_jobs = 256;

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct inventories
{
    QJsonArray local;
    QJsonArray remote;
};

const inventories& data()
{
    static const inventories made = [] {
        inventories out;
        QList<QString> points;
        for (int p = 0; p < 50; ++p)
            points.append(uuidText());
        const QDateTime start = QDateTime::fromString("2024-01-01T00:00:00.000", Qt::ISODateWithMs);
        for (int i = 0; i < records; ++i) {
            const bool point = i % 3 != 0;
            QJsonObject row{{"category", point ? "point" : "analizer"},
                            {"local_id", i + 1},
                            {"point_uuid", points[i % points.size()]},
                            {"record_uuid", uuidText()},
                            {"calc_date", start.addSecs(i).toString(Qt::ISODateWithMs)},
                            {"record_date", start.addSecs(i - 60).toString(Qt::ISODateWithMs)},
                            {"result_size", 1000 + i % 977},
                            {"debug_size", 200 + i % 31}};
            if (point) {
                row.insert("object_uuid", uuidText());
                row.insert("tag", QStringLiteral("route-%1").arg(i % 7));
            }
            out.local.append(row);
            QJsonObject remote = row;
            remote.remove("local_id");
            remote.insert("result_uuid", uuidText());
            remote.insert("content_uuid", uuidText());
            remote.insert("point_uuid", '{' + row["point_uuid"].toString().toUpper() + '}');
            remote.insert("calc_date", start.addSecs(i).toUTC().toString(Qt::ISODateWithMs));
            if (i % 10 == 8)
                remote.insert("result_size", QString::number(1000 + i % 977)); // no key
            if (i % 10 == 9)
                remote.insert("tag", QStringLiteral("other"));
            out.remote.append(remote);
        }
        return out;
    }();
    return made;
}

void BM_floor_keys(benchmark::State& state)
{
    const inventories& in = data();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QJsonArray* side : {&in.local, &in.remote}) {
            for (const QJsonValue& row : *side) {
                const QByteArray key = result_sync_inventory::comparisonKey(row.toObject());
                benchmark::DoNotOptimize(QCryptographicHash::hash(key, QCryptographicHash::Sha256));
            }
        }
    }
    g_floorNs["compare"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_floor_keys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_compare(benchmark::State& state)
{
    const inventories& in = data();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(result_sync_inventory::compare(in.local, in.remote));
    setRatio(state, "compare", nsPerIteration(t0, state));
}
BENCHMARK(BM_compare)->Unit(benchmark::kMillisecond)->UseRealTime();

// A project folder whose queue holds 256 jobs with the largest metadata
// that the enqueue budget lets in.
struct queue_fixture
{
    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> project;
    std::unique_ptr<result_sync_service> service;
    QByteArray bytes;

    queue_fixture()
    {
        project = std::make_unique<kvrd::data::project>(dir.path() + '/', QStringLiteral("pump"));
        project->syncURL = QStringLiteral("http://127.0.0.1:9/api");
        const QString queueDir =
            dir.path() + "/.result-sync/" + project->projectUUID.toString(QUuid::WithoutBraces);
        QDir().mkpath(queueDir);
        // The last of 256 such jobs still fits the enqueue budget, which counts
        // the new record four times: about 47 MiB of queue file.
        const qsizetype pad = 50331648 / (queue_jobs + 3) - 512;
        QJsonArray jobs;
        for (int i = 0; i < queue_jobs; ++i)
            jobs.append(QJsonObject{{"id", uuidText()},
                                    {"server", project->syncURL},
                                    {"direction", "delete_remote"},
                                    {"metadata", QJsonObject{{"pad", QString(pad, 'm')}}},
                                    {"remove", false},
                                    {"state", "waiting"},
                                    {"stage", "Waiting"}});
        bytes = QJsonDocument(QJsonObject{{"version", 1},
                                          {"project_uuid", project->projectUUID.toString()},
                                          {"jobs", jobs}})
                    .toJson(QJsonDocument::Compact);
        QFile file(queueDir + "/queue.json");
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        service = std::make_unique<result_sync_service>(project.get(), nullptr);
    }
};

queue_fixture& queue()
{
    static queue_fixture fixture;
    return fixture;
}

void BM_floor_save(benchmark::State& state)
{
    queue_fixture& q = queue();
    const QString path = q.dir.path() + "/floor.json";
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(q.bytes);
        benchmark::DoNotOptimize(file.commit());
    }
    g_floorNs["save"] = nsPerIteration(t0, state);
    state.SetBytesProcessed(state.iterations() * q.bytes.size());
}
BENCHMARK(BM_floor_save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_queue_save(benchmark::State& state)
{
    queue_fixture& q = queue();
    q.service->stop(); // the first save serialises every record once
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        q.service->stop();
    setRatio(state, "save", nsPerIteration(t0, state));
    state.SetBytesProcessed(state.iterations() * q.bytes.size());
}
BENCHMARK(BM_queue_save)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    queue().service.reset();
    return 0;
}
