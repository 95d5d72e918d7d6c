// Reconciling a point's recordings and refreshing a project's sync records.
//   BM_reconcileNew:   reconcileRecords() of a point with 10 000 recordings on
//                      disk and in the database against a 10 000-element
//                      server list naming them all, with no recording record
//                      yet (each is made from its row, then matched);
//   BM_reconcileAgain: the same reconciliation once the records exist;
//   BM_refresh:        r_project::refresh() of 500 points with 20 recordings
//                      each (points, recording records, the fixed records).
// Floor, in the same binary and over the same project: the point's rows read
// with local_storage::loadRecords, one QFileInfo (exists, size) per row and,
// for the reconciliations, the server list parsed from its JSON text: the
// reading that the work cannot avoid. x_load_stat_parse (x_load_stat for the
// refresh, which has no list) is the records' own share over it.
#include "bench_floor.h"
#include "bench_sync_project.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/r_point.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::data::sync::r_point;
using kvrd::data::sync::r_project;

QTemporaryDir* scratch = nullptr;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// A project of `points` points with `recordings` recordings each, in a
// folder named after the two.
struct bench_project : bench_sync::sync_project
{
    bench_project(int points, int recordings)
        : sync_project(scratch->path() + QStringLiteral("/p%1_%2/").arg(points).arg(recordings), points,
                       recordings)
    {
    }

    kvrd::data::pointModels::points_item* point(int i) const
    {
        return loaded->pointsModel->getPointByUuid(uuids.at(i));
    }

    // The server's record list of point i, as JSON text: every recording.
    QByteArray serverList(int i) const
    {
        QJsonArray list;
        for (const QJsonValue& value : loaded->localStorage->loadRecords(uuids.at(i).toString())) {
            const QJsonObject row = value.toObject();
            list.append(QJsonObject{{"record_uuid", row["uuid"]},
                                    {"record_date", row["timestamp"]},
                                    {"file_name", row["recordFileName"]},
                                    {"size", row["recordFileSize"]},
                                    {"link", "/records/" + row["recordFileName"].toString()},
                                    {"record_info_json", QJsonObject{{"hw", "Vib-4"}}},
                                    {"record_options_json", row}});
        }
        return QJsonDocument(list).toJson(QJsonDocument::Compact);
    }

    // The floor of one point: its rows, one file check per row and, when
    // given, the server list parsed.
    qint64 floor(int i, const QByteArray& list) const
    {
        qint64 found = 0;
        const QString pointFolder = folder + QStringLiteral("records/") + uuids.at(i).toString() + u'/';
        for (const QJsonValue& row : loaded->localStorage->loadRecords(uuids.at(i).toString())) {
            const QFileInfo file(pointFolder + row[QLatin1String("recordFileName")].toString());
            found += file.isFile() && file.size() == row[QLatin1String("recordFileSize")].toInteger() ? 1 : 0;
        }
        if (!list.isEmpty())
            found += QJsonDocument::fromJson(list).array().size();
        return found;
    }
};

std::unique_ptr<bench_project> bigPoint;
std::unique_ptr<bench_project> manyPoints;

bench_project& big()
{
    if (!bigPoint)
        bigPoint = std::make_unique<bench_project>(1, 10000);
    return *bigPoint;
}

bench_project& many()
{
    if (!manyPoints)
        manyPoints = std::make_unique<bench_project>(500, 20);
    return *manyPoints;
}

double reconcileFloor(const bench_project& project, const QByteArray& list, qint64 rounds)
{
    qint64 found = 0;
    const auto start = clock_type::now();
    for (qint64 i = 0; i < rounds; ++i)
        found += project.floor(0, list);
    benchmark::DoNotOptimize(found);
    return secondsSince(start) / double(rounds);
}

bool allBoth(const r_point& point, int expected)
{
    return point.getRecordsCountBySyncState(kvrd::data::sync::BOTH) == expected &&
           point.records.size() == expected;
}

void BM_reconcileNew(benchmark::State& state)
{
    bench_project& project = big();
    const QByteArray text = project.serverList(0);
    const QJsonArray list = QJsonDocument::fromJson(text).array();
    double timed = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // A point record without recording records: all are made from rows.
        auto point = std::make_unique<r_point>(project.loaded.get(), project.point(0));
        qDeleteAll(point->records);
        point->records.clear();
        state.ResumeTiming();
        const auto start = clock_type::now();
        point->reconcileRecords(list);
        timed += secondsSince(start);
        state.PauseTiming();
        const bool ok = allBoth(*point, int(list.size()));
        point.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the recordings were not all BOTH");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
    state.counters["x_load_stat_parse"] = timed / double(state.iterations()) / medianFloor("reconcile", [&] {
                                              return reconcileFloor(project, text, 1);
                                          });
}
BENCHMARK(BM_reconcileNew)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_reconcileAgain(benchmark::State& state)
{
    bench_project& project = big();
    const QByteArray text = project.serverList(0);
    const QJsonArray list = QJsonDocument::fromJson(text).array();
    r_point point(project.loaded.get(), project.point(0));
    point.reconcileRecords(list);
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        point.reconcileRecords(list);
        timed += secondsSince(start);
    }
    if (!allBoth(point, int(list.size()))) {
        state.SkipWithError("the recordings were not all BOTH");
        return;
    }
    state.SetItemsProcessed(state.iterations() * list.size());
    state.counters["x_load_stat_parse"] = timed / double(state.iterations()) / medianFloor("reconcile", [&] {
                                              return reconcileFloor(project, text, 1);
                                          });
}
BENCHMARK(BM_reconcileAgain)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_refresh(benchmark::State& state)
{
    bench_project& project = many();
    r_project container(project.loaded.get(), nullptr);
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        container.refresh();
        timed += secondsSince(start);
    }
    if (container.points.size() != project.uuids.size() || container.points.first()->records.size() != 20) {
        state.SkipWithError("the records were not all built");
        return;
    }
    const double floor = medianFloor("refresh", [&project] {
        qint64 found = 0;
        const auto start = clock_type::now();
        for (int i = 0; i < project.uuids.size(); ++i)
            found += project.floor(i, QByteArray());
        benchmark::DoNotOptimize(found);
        return secondsSince(start);
    });
    state.SetItemsProcessed(state.iterations() * project.uuids.size());
    state.counters["x_load_stat"] = timed / double(state.iterations()) / floor;
}
BENCHMARK(BM_refresh)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The records' debug lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto dir = std::make_unique<QTemporaryDir>();
    scratch = dir.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bigPoint.reset();
    manyPoints.reset();
    return 0;
}
