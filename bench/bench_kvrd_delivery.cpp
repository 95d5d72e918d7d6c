// Record delivery hot paths.
//   BM_hashFile: the delivery client's stepwise SHA-256 of a 1 GiB recording,
//     driven by the event loop; reports the throughput and the longest gap
//     between two turns of the loop (max_stall_ms). Floor BM_hashFloor:
//     QCryptographicHash::addData over the same file in 1 MiB reads.
//   BM_tick: one pass of the delivery queue over N entries that are all on
//     hold (each is read, parsed and looked at, none is sent). Floor
//     BM_loadFloor: loadMigrations of the same N entries alone.
#include "bench_floor.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/sync/record_upload_client.h>
#include <kvrd/engine/daemon_record_migrator.h>
#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

constexpr qint64 fileSize = qint64(1) << 30;
constexpr qint64 chunk = 1 << 20;

// The file is written on the first call and reused by both hash benchmarks. The directory is
// static too, and declared first because the path is built from it; it is removed with the file
// when the program ends.
const QString& bigFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("big.wav");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) {
            QByteArray block(chunk, Qt::Uninitialized);
            // Only the low byte of i * 7 is kept, so 37 * 7 = 259 is stored as 3 and the pattern
            // repeats every 256 bytes.
            for (qint64 i = 0; i < chunk; ++i)
                block[i] = char(i * 7);
            // 1 GiB in steps of 1 MiB makes 1024 writes of the same block.
            for (qint64 done = 0; done < fileSize; done += chunk)
                f.write(block);
        }
        return p;
    }();
    return path;
}

void BM_hashFloor(benchmark::State& state)
{
    // Fetched before the clock starts, because the first call writes the whole file.
    const QString path = bigFile();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray buffer(chunk, Qt::Uninitialized);
        qint64 n;
        // read returns 0 at the end of the file and -1 on an error, and both end the loop. Only
        // the n bytes just read are hashed, so a short read does not bring in old buffer content.
        while ((n = f.read(buffer.data(), chunk)) > 0)
            hash.addData(QByteArrayView(buffer.constData(), n));
        benchmark::DoNotOptimize(hash.result());
    }
    // Stored under the key that BM_hashFile names for its ratio. The floor is registered first and
    // so runs first.
    g_floorNs["hash"] = nsPerIteration(t0, state);
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_hashFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_hashFile(benchmark::State& state)
{
    const QString path = bigFile();
    kvrd::data::sync::record_upload_client client;
    double maxStallMs = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool done = false;
        // Connected anew in each iteration because the lambda refers to this iteration's done
        // flag.
        QObject::connect(&client, &kvrd::data::sync::record_upload_client::fileHashed, &client,
                         [&done](const QString&) { done = true; });
        // A zero timer runs once per loop turn: the gap between two runs is
        // how long the loop was blocked.
        QTimer turn;
        QElapsedTimer since;
        // Started before hashFile is called, so work that hashFile does before it returns counts
        // towards the first gap.
        since.start();
        // Timer runs at 2, 9 and 12 ms after the start give gaps of 2, 7 and 3 ms, and 7 is kept.
        // The maximum spans all iterations.
        QObject::connect(&turn, &QTimer::timeout, [&] {
            maxStallMs = std::max(maxStallMs, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        turn.start(0);
        client.hashFile(path);
        // Hashing advances only while events are processed, so the loop is turned here until the
        // signal sets the flag.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        turn.stop();
        // Must happen before done goes out of scope; otherwise the signal of the next iteration
        // would also write to a variable that no longer exists.
        QObject::disconnect(&client, nullptr, &client, nullptr);
    }
    setRatio(state, "hash", nsPerIteration(t0, state));
    state.counters["max_stall_ms"] = maxStallMs;
    state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_hashFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A project whose point has `count` queue entries, all on hold.
struct queueFixture
{
    // The order matters: the storage is opened first, then the table is created, then the rows are
    // written through a second connection, and the queue starts last so that it finds them.
    explicit queueFixture(int count)
    {
        prj = std::make_unique<kvrd::data::project>(dir.path() + '/', "bench");
        prj->projectUUID = QUuid::createUuid();
        QDir(dir.path()).mkpath("records/" + pointUuid.toString());
        prj->localStorage->init(dir.path() + '/', "bench", false);
        point = std::make_unique<kvrd::data::pointModels::points_item>(
            prj->projectDir,
            QJsonObject{{"label", "P"},
                        {"uuid", pointUuid.toString()},
                        {"recordDeliveryMode", "MIGRATOR_SHARED"},
                        {"migratorUrl", "http://127.0.0.1:9/"}},
            prj->devicesModel, prj->localStorage);
        point->recordDeliveryMode = "MIGRATOR_SHARED";
        point->migratorUrl = "http://127.0.0.1:9/";
        QJsonArray none;
        prj->localStorage->loadMigrations(pointUuid.toString(), none); // creates the table
        // One transaction on a connection of our own: the project's writes are synchronous.
        {
            // The inner scope ends the life of the database handle and the query before
            // removeDatabase is called, which requires that nothing uses the connection any more.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench_fill");
            db.setDatabaseName(dir.path() + "/bench_local_storage.sqlite");
            db.open();
            db.transaction();
            QSqlQuery q(db);
            q.prepare(
                "INSERT INTO daemon_migration_queue (pointUUID, recordUUID, entryJSON) VALUES (?, ?, ?)");
            for (int i = 0; i < count; ++i) {
                const QString uuid = QUuid::createUuid().toString();
                // The entries differ only in their record UUID. The r.wav they name is not
                // created, since entries on hold are not sent.
                const QJsonObject entry{
                    {"record_uuid", uuid},
                    {"relative_file", "records/" + pointUuid.toString() + "/r.wav"},
                    {"payload", QJsonObject{{"record_uuid", uuid}, {"file_name", "r.wav"}}},
                    {"state", "pending"},
                    {"attempts", 1},
                    {"next_attempt", 4000000000LL},
                    {"delivery_hold", true},
                    {"last_error", "Record delivery request failed (HTTP 404): Not Found"},
                    {"delivery_transport", "MIGRATOR_SHARED"},
                    {"delivery_url", "http://127.0.0.1:9/"},
                    {"file_sha256", QString(64, 'a')}};
                // Values are bound by position, so these three calls must follow the column order
                // of the INSERT: point, record, entry.
                q.addBindValue(pointUuid.toString());
                q.addBindValue(uuid);
                q.addBindValue(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
                q.exec();
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("bench_fill");
        queue = std::make_unique<kvrd::engine::daemon_record_migrator>(prj.get(), point.get());
        // Done in the constructor so that BM_tick times only the passes after start-up.
        queue->start(); // start-up runs in this first tick
    }

    // Members are destroyed in reverse order: the queue goes first, as it was given plain pointers
    // to the project and the point, and the directory goes last, after the project whose database
    // lies in it.
    QTemporaryDir dir;
    const QUuid pointUuid = QUuid::createUuid();
    std::unique_ptr<kvrd::data::project> prj;
    std::unique_ptr<kvrd::data::pointModels::points_item> point;
    std::unique_ptr<kvrd::engine::daemon_record_migrator> queue;
};

void BM_loadFloor(benchmark::State& state)
{
    queueFixture f(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QJsonArray entries;
        f.prj->localStorage->loadMigrations(f.pointUuid.toString(), entries);
        benchmark::DoNotOptimize(entries.size());
    }
    // The entry count is part of the key, so tick100, tick1000 and tick10000 each keep their own
    // floor.
    g_floorNs["tick" + std::to_string(state.range(0))] = nsPerIteration(t0, state);
}
BENCHMARK(BM_loadFloor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_tick(benchmark::State& state)
{
    // Filling the queue happens before the clock starts. The entries stay on hold, so every pass
    // meets the same N entries.
    queueFixture f(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        f.queue->tick();
    setRatio(state, "tick" + std::to_string(state.range(0)), nsPerIteration(t0, state));
}
BENCHMARK(BM_tick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The event loop that hashFile depends on needs an application object, so it is created before
    // the benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
