// The point recorder, each road next to its floor in the same binary:
//   finalisation: a short timed recording of a point that holds 100, 1000 and
//                 10000 recordings with retention on (the limit equals the
//                 count, so every finalisation stores one row and retires the
//                 oldest), next to a bare loadRecords of the same rows;
//   writing:      one recorded second of 16 channels at 51.2 kHz through the
//                 point recorder's writer (its completion wrapper under the
//                 driver's input lock), next to a plain recorder_wav over the
//                 same inputs of the same driver.
// Both writing roads include the driver's own conversion of the block.
#include "../kvrd/tests/points_test_support.h"
#include "../kvrd/tests/records_test_support.h"
#include "bench_floor.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/storage/local_storage.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/recorder_wav.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;
using kvrd::engine::daemon_recorder;
using clock_type = std::chrono::steady_clock;

// A driver without a thread: every fed block is delivered inside the call,
// under the device's input lock, as a driver's data thread does.
class sync_driver : public kvr::hw::adc
{
public:
    explicit sync_driver(int channels) : adc(nullptr, true) { set_channel_count(channels); }
    ~sync_driver() override { adc::stop(); }
    bool start(QString id, double rate) override
    {
        set_id(id);
        set_ai();
        kvr_device()->set_id(id);
        set_rate(rate);
        apply_config();
        return true;
    }
    QString type() const override { return QStringLiteral("bench"); }
    // Filling the block is part of the call, so its cost falls inside the timings of both writing
    // benchmarks alike.
    void feed(int frames)
    {
        block.resize(size_t(frames) * size_t(channel_count()));
        // A repeatable spread of values in [-4, 4): index 0 gives -4.0, and index 1 gives 31153 /
        // 8192 - 4, about -0.197. The index restarts with each call, so blocks of equal size carry
        // the same samples.
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = double((i * 2654435761u) % 65536) / 8192.0 - 4.0;
        // The count is in values over all channels, not in frames: 5120 frames of 16 channels pass
        // 81920.
        set_ai_data(block.data(), int(block.size()));
    }

protected:
    void run() override {}

private:
    std::vector<double> block;
};

// A project with one point on a device of `channels` ports, recording all,
// which holds `count` recordings stored before the point is loaded.
struct fixture
{
    // The order matters: init() has to come before fill(), which inserts into an existing records
    // table, and fill() before the point, which loads its recordings when it is built. The uuid is
    // drawn early because the stored rows and the point's JSON must share it.
    fixture(int channels, double rate, int count = 0)
    {
        prj = std::make_unique<kvrd::data::project>(dir.path() + '/', "bench");
        QDir(dir.path()).mkdir("records");
        prj->localStorage->init(dir.path() + '/', "bench", false);
        const QUuid uuid = QUuid::createUuid();
        if (count > 0)
            fill(uuid, count);
        QList<int> ports;
        for (int c = 0; c < channels; ++c)
            ports << c;
        auto* device = points_test::addDevice(*prj->devicesModel, ports);
        point =
            std::make_unique<points_item>(prj->projectDir, points_test::pointJson("P1", uuid, device, ports),
                                          prj->devicesModel, prj->localStorage);
        driver = std::make_unique<sync_driver>(channels);
        driver->start("dev", rate);
    }
    // The point goes before the project because it was given the project's devices model and
    // storage. Deferred deletions are flushed once all three are gone, and dir, declared first, is
    // destroyed last, so the folder outlives everything that uses it.
    ~fixture()
    {
        point.reset();
        driver.reset();
        prj.reset();
        points_test::flushDeferred();
    }

    // Stores the recordings in one transaction, oldest first, from the JSON of
    // one real file.
    void fill(const QUuid& pointUuid, int count)
    {
        const QString folder = prj->projectDir + "records/" + pointUuid.toString();
        QDir().mkpath(folder);
        records_test::recording r;
        r.frames = 300;
        QFile file(records_test::record(folder, "seed", r));
        // Read once; each row copies this JSON and replaces only the uuid, file name and
        // timestamp, so even 10000 rows need a single recorded file.
        const QJsonObject seed = records_item(&file).getOptions();
        {
            // The inner scope destroys the query and this handle before removeDatabase(), which
            // must not run while either still uses the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench_fill");
            db.setDatabaseName(prj->projectDir + "bench_local_storage.sqlite");
            db.open();
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare("INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) "
                           "VALUES (?, ?, ?, ?)");
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (int i = 0; i < count; ++i) {
                QJsonObject json = seed;
                const QString uuid = QUuid::createUuid().toString();
                // One second apart and over a day old: with count 100, row 0 is stamped now -
                // 86500 and row 99 now - 86401. A recording made by the benchmark is therefore
                // newer than every filled row.
                const qint64 at = now - 86400 - (count - i);
                json.insert("uuid", uuid);
                json.insert("recordFileName", QStringLiteral("old_%1.wav").arg(i));
                json.insert("timestamp", at);
                insert.addBindValue(pointUuid.toString());
                insert.addBindValue(uuid);
                insert.addBindValue(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
                insert.addBindValue(QDateTime::fromSecsSinceEpoch(at));
                insert.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("bench_fill");
    }

    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> prj;
    std::unique_ptr<points_item> point;
    std::unique_ptr<sync_driver> driver;
};

void BM_finalisation_floor_loadRecords(benchmark::State& state)
{
    fixture f(2, 1000, int(state.range(0)));
    const QString uuid = f.point->uuid.toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.prj->localStorage->loadRecords(uuid));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_finalisation_floor_loadRecords)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Each pass is a whole cycle of start, one fed block and the wait for the finalisation, so the
// figure covers all three and not the database work alone.
void BM_finalisation_with_retention(benchmark::State& state)
{
    const int count = int(state.range(0));
    fixture f(2, 1000, count);
    f.point->isRRDEnabled = true;
    f.point->RRDSize = count;
    daemon_recorder recorder(f.driver.get(), f.prj.get(), f.point.get(), 0);
    QEventLoop loop;
    // quit() takes effect only while exec() is running: a signal emitted inside feed() would be
    // lost and exec() would keep waiting. The pass relies on finishedRecord coming out of the
    // event loop.
    QObject::connect(&recorder, &daemon_recorder::finishedRecord, &loop, &QEventLoop::quit);
    // Without this connection a failed finalisation could leave exec() waiting. The message also
    // marks the run as failed in the report.
    QObject::connect(&recorder, &daemon_recorder::finalizationFailed, &loop, [&](const QString& message) {
        state.SkipWithError(qPrintable(message));
        loop.quit();
    });
    for (auto _ : state) {
        recorder.startRecord(0.05, QString(), kvrd::customTypes::localFile, QString());
        f.driver->feed(100); // the timed end is reached in this block
        loop.exec();
    }
    state.counters["recordings"] = double(f.point->recordsModel->items().size());
}
BENCHMARK(BM_finalisation_with_retention)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int channels = 16;
// The rate and the two block constants belong together: 51200 frames per second x 0.1 s is 5120
// frames, and ten such blocks make one recorded second. Changing one alone would falsify the
// per-second figures.
constexpr double rate = 51200;
constexpr int block_frames = 5120; // 0.1 s
constexpr int blocks_per_second = 10;
constexpr int seconds_per_file = 30; // bounds the disk footprint (about 100 MB)

// Carries the plain recorder's time to BM_write_point_recorder. This works because benchmarks run
// in the order they are registered; a filter that selects only the second leaves no floor, and the
// ratio is then left out.
FloorTime g_plain_s;

void BM_write_plain_recorder_wav(benchmark::State& state)
{
    fixture f(channels, rate);
    std::vector<kvr::analog_data*> inputs;
    for (int c = 0; c < channels; ++c)
        inputs.push_back(f.driver->ai(c));
    auto recorder = std::make_unique<kvr::hw::recorder_wav>(inputs, 0.0);
    // Finishes the old file before removing it and then reuses the name, so one file at a time
    // lies on disk. The first block of the new file is fed here, outside the timed stretch, which
    // keeps the start of a file out of the figure.
    const auto restart = [&] {
        recorder->finish_writing(true);
        QFile::remove(f.dir.filePath("plain.wav"));
        recorder->start(0, QString(), f.dir.path(), "plain");
        f.driver->feed(block_frames);
    };
    restart();
    int seconds = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int b = 0; b < blocks_per_second; ++b)
            f.driver->feed(block_frames);
        // Only the ten feeds are summed. The restart after every 30th pass stays out of elapsed,
        // though it still counts in the benchmark's own time column.
        elapsed += clock_type::now() - t0;
        if (++seconds == seconds_per_file) {
            seconds = 0;
            restart();
        }
    }
    recorder->finish_writing(true);
    const double plainsValue = std::chrono::duration<double>(elapsed).count() / double(state.iterations());
    g_plain_s = plainsValue;
    state.counters["cpu_s_per_recorded_s"] = plainsValue;
}
BENCHMARK(BM_write_plain_recorder_wav)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_write_point_recorder(benchmark::State& state)
{
    fixture f(channels, rate);
    daemon_recorder recorder(f.driver.get(), f.prj.get(), f.point.get(), 0);
    QEventLoop loop;
    QObject::connect(&recorder, &daemon_recorder::finishedRecord, &loop, &QEventLoop::quit);
    QObject::connect(&recorder, &daemon_recorder::finalizationFailed, &loop, &QEventLoop::quit);
    // Waits for the previous recording to be finalised before starting the next. On the first call
    // nothing is recording, and the check keeps exec() from waiting for a signal that would not
    // come.
    const auto restart = [&] {
        if (recorder.isRecording()) {
            recorder.stopRecord();
            loop.exec();
        }
        recorder.startRecord(0, QString());
        f.driver->feed(block_frames);
    };
    restart();
    int seconds = 0;
    clock_type::duration elapsed{};
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int b = 0; b < blocks_per_second; ++b)
            f.driver->feed(block_frames);
        elapsed += clock_type::now() - t0;
        if (++seconds == seconds_per_file) {
            seconds = 0;
            restart();
        }
    }
    recorder.stopRecord();
    // The finalisation has to end while the recorder, the point and the project still exist.
    loop.exec();
    const double per_second = std::chrono::duration<double>(elapsed).count() / double(state.iterations());
    state.counters["cpu_s_per_recorded_s"] = per_second;
    // The check also avoids a division by zero. A ratio of 1.2 means the point recorder takes 20%
    // longer than the plain one.
    if (g_plain_s > 0)
        state.counters["x_plain"] = per_second / g_plain_s;
}
BENCHMARK(BM_write_point_recorder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
