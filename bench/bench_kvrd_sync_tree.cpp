// The sync tree's rebuild over a container of 1000 points with 20 recordings
// each (server-only records, merged from lists as a sync does), next to its
// floor in the same binary: a plain QStandardItemModel of the same shape and
// texts, built detached and swapped in under one reset, without record
// bindings or item classes of its own.
#include "../kvrd/tests/sync_test_support.h"
#include "bench_floor.h"

#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_model.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QIcon>
#include <QStandardItemModel>

#include <algorithm>
#include <chrono>

namespace {

using clock_type = std::chrono::steady_clock;
using namespace kvrd::data::sync;

constexpr int pointCount = 1000;
constexpr int recordCount = 20;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct fixture
{
    fixture() : project(project_test::content(0)), container(project.get(), nullptr)
    {
        QJsonArray points;
        for (int i = 0; i < pointCount; ++i) {
            const QString uuid = QUuid::createUuid().toString();
            points.append(
                QJsonObject{{"point_uuid", uuid},
                            {"point_options_json",
                             QJsonObject{{"label", QStringLiteral("P%1").arg(i)}, {"uuid", uuid}}}});
        }
        container.setPointsSyncState(points);
        for (r_point* point : std::as_const(container.points)) {
            QJsonArray records;
            for (int r = 0; r < recordCount; ++r)
                records.append(sync_test::serverRecord(
                    QUuid::createUuid().toString(), QStringLiteral("r%1.wav").arg(r), 1000, QJsonObject()));
            point->setRecordsSyncState(records);
        }
    }
    sync_test::loaded_project project;
    r_project container;
};

QStandardItem* row(const QString& text, const char* icon = nullptr)
{
    auto* item = new QStandardItem(text);
    if (icon)
        item->setIcon(QIcon(QLatin1String(icon)));
    return item;
}

// The same tree as plain items with fixed texts.
void floorTree(QStandardItemModel& model, const r_project& container)
{
    auto* main = row("Main");
    auto* points = row("Points");
    for (const r_point* point : container.points) {
        auto* item = row(point->remoteJson.value("label").toString());
        for (const char* group : {"Records", "Diagnostic results", "Vovezero results"}) {
            auto* node = row(group, ":/icons/sync/results_manager");
            for (const char* child : {"Synchronized", "New on server", "New local"})
                node->appendRow({row(child, ":/icons/sync/results_manager"), row("0")});
            item->appendRow({node, row("0 / 0 / 0")});
        }
        auto* debug = row("Debug output", ":/icons/sync/debug_console");
        debug->appendRow({row("Connected daemons", ":/icons/sync/debug_online"), row("Unavailable")});
        debug->appendRow({row("Disconnected daemons", ":/icons/sync/debug_offline"), row("Unavailable")});
        item->appendRow({debug, row("Unavailable")});
        points->appendRow({item, row("REMOTE")});
    }
    main->appendRow({row("Project options"), row("LOCAL")});
    main->appendRow({row("Object structure"), row("LOCAL")});
    main->appendRow(points);
    main->appendRow(row("Devices"));
    main->appendRow(row("Scripts"));
    main->appendRow(row("Daemon configs"));
    model.clear();
    model.setColumnCount(2);
    model.setHorizontalHeaderLabels({"Object", "State"});
    model.appendRow(main);
}

double floorSeconds(const r_project& container)
{
    QStandardItemModel model;
    const auto start = clock_type::now();
    floorTree(model, container);
    return secondsSince(start);
}

void BM_refreshModel(benchmark::State& state)
{
    fixture f;
    tree::sync_model model(&f.container, nullptr);
    double timed = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        model.refreshModel();
        timed += secondsSince(start);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["x_plain_model"] =
        timed / double(state.iterations()) / medianFloor("tree", [&f] { return floorSeconds(f.container); });
}
BENCHMARK(BM_refreshModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_plainModelFloor(benchmark::State& state)
{
    fixture f;
    QStandardItemModel model;
    for (auto _ : state) {
        floorTree(model, f.container);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_plainModelFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Icons need a GUI application; run with QT_QPA_PLATFORM=offscreen.
    QGuiApplication app(argc, argv);
    // The records' debug lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
