// The project editor's read-only views of a large project (5000 points on
// two devices; 50 groups of 10 objects with 19 point nodes each, 10050 tree
// nodes), each against its floor: the records of the same items as the
// models write them (itemToJson of the top-level nodes, which covers the
// whole tree, of every point and of every device).
// - snapshot(): node records, point and device maps, device models: with the
//   project unchanged since the last snapshot (its records handed back),
//   cold (the first snapshot of a freshly opened project, nothing kept), and
//   after a single edit (one object renamed through the editor, the edit not
//   timed);
// - nodeAppearances(): one appearance per node UUID.
#include "bench_floor.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int pointCount = 5000;
constexpr int groupCount = 50;
constexpr int objectsPerGroup = 10;
constexpr int pointsPerObject = 19;

QString uuidOf(int kind, int i)
{
    return QStringLiteral("{%1-0000-4000-8000-%2}")
        .arg(kind, 8, 16, QLatin1Char('0'))
        .arg(i, 12, 16, QLatin1Char('0'));
}

bool writeJson(const QString& path, const QJsonArray& array)
{
    QFile file(path);
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonArray devices()
{
    QJsonArray list;
    for (int d = 0; d < 2; ++d) {
        QJsonArray channels;
        for (int c = 0; c < 4; ++c)
            channels.append(QJsonObject{{"portNumber", c},
                                        {"name", c == 3 ? QString() : QStringLiteral("К%1").arg(c)},
                                        {"units", "g"}});
        list.append(QJsonObject{{"uuid", uuidOf(1, d)},
                                {"alias", QStringLiteral("Устройство %1").arg(d)},
                                {"deviceName", d ? "W410" : "w410"},
                                {"deviceId", QString::number(d)},
                                {"signalsModel", channels}});
    }
    return list;
}

QJsonArray points()
{
    QJsonArray list;
    for (int i = 0; i < pointCount; ++i)
        list.append(QJsonObject{{"uuid", uuidOf(2, i)},
                                {"label", QStringLiteral("Точка %1").arg(i, 5, 10, QLatin1Char('0'))},
                                {"comment", "насос"},
                                {"isDeviceSelected", true},
                                {"deviceUuid", uuidOf(1, i % 2)},
                                {"channelsToWrite", QJsonArray{0, 1, 3}}});
    return list;
}

QJsonArray tree()
{
    QJsonArray groups;
    for (int g = 0; g < groupCount; ++g) {
        QJsonArray objects;
        for (int o = 0; o < objectsPerGroup; ++o) {
            const int object = g * objectsPerGroup + o;
            QJsonArray nodes;
            for (int k = 0; k < pointsPerObject; ++k) {
                const int point = (object * objectsPerGroup + k) % pointCount;
                nodes.append(QJsonObject{{"name", "p"}, {"nodeType", 2}, {"uuid", uuidOf(2, point)}});
            }
            objects.append(QJsonObject{{"name", QStringLiteral("Объект %1").arg(object)},
                                       {"nodeType", 1},
                                       {"objectType", object % 11},
                                       {"uuid", uuidOf(4, object)},
                                       {"items", nodes}});
        }
        groups.append(QJsonObject{{"name", QStringLiteral("Группа %1").arg(g)},
                                  {"nodeType", 0},
                                  {"uuid", uuidOf(3, g)},
                                  {"items", objects}});
    }
    return groups;
}

struct LargeProject
{
    QTemporaryDir dir;
    ProjectSession session;
    bool ok = false;

    LargeProject()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        QFile project(base + QStringLiteral(".kvrd"));
        ok = project.open(QIODevice::WriteOnly) && project.write(R"({"projectTitle": "Завод"})") > 0;
        project.close();
        ok = ok && writeJson(base + QStringLiteral("_devices_model.json"), devices()) &&
             writeJson(base + QStringLiteral("_points_model.json"), points()) &&
             writeJson(base + QStringLiteral("_model.json"), tree());
        kvrd::storage::local_storage storage;
        ok = ok && storage.init(dir.path() + u'/', QStringLiteral("plant"), false) &&
             session.openPath(base + QStringLiteral(".kvrd"));
    }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<LargeProject> g_project;

// Fresh projects for the cold snapshots of one run.
constexpr int coldSnapshots = 5;

LargeProject& large()
{
    if (!g_project)
        g_project = std::make_unique<LargeProject>();
    return *g_project;
}

// The records of every item of the project, as the models write them.
void serialiseItems(const kvrd::data::project* project)
{
    QStandardItem* root = project->mainModel->invisibleRootItem();
    for (int row = 0; row < root->rowCount(); ++row)
        benchmark::DoNotOptimize(
            static_cast<kvrd::data::mainModel::main_model_item*>(root->child(row))->itemToJson());
    for (int row = 0; row < project->pointsModel->rowCount(); ++row)
        benchmark::DoNotOptimize(project->pointsModel->getPointByRow(row)->itemToJson());
    for (const auto* device : project->devicesModel->items())
        benchmark::DoNotOptimize(device->itemToJson());
}

void BM_item_json_floor(benchmark::State& state)
{
    LargeProject& p = large();
    if (!p.ok) {
        state.SkipWithError("project not loaded");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        serialiseItems(p.session.project());
    g_floorNs["json"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_item_json_floor)->Unit(benchmark::kMillisecond);

void BM_snapshot(benchmark::State& state)
{
    LargeProject& p = large();
    if (!p.ok) {
        state.SkipWithError("project not loaded");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.session.editor()->snapshot());
    setRatio(state, "json", nsPerIteration(t0, state));
}
BENCHMARK(BM_snapshot)->Unit(benchmark::kMillisecond);

// The first snapshot of a freshly opened project: the projects of a run are
// opened before its timed loop, one an iteration.
void BM_snapshot_cold(benchmark::State& state)
{
    std::vector<std::unique_ptr<LargeProject>> projects;
    for (int i = 0; i < coldSnapshots; ++i) {
        projects.push_back(std::make_unique<LargeProject>());
        if (!projects.back()->ok) {
            state.SkipWithError("project not loaded");
            return;
        }
    }
    double total = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(projects[next++]->session.editor()->snapshot());
        const double ns =
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        total += ns;
        state.SetIterationTime(ns / 1e9);
    }
    setRatio(state, "json", total / double(state.iterations()));
}
BENCHMARK(BM_snapshot_cold)->Iterations(coldSnapshots)->UseManualTime()->Unit(benchmark::kMillisecond);

// The snapshot after one edit: the first object of the first group renamed
// (two names by turns, so every edit changes it), untimed, then the
// snapshot, timed.
void BM_snapshot_after_edit(benchmark::State& state)
{
    LargeProject& p = large();
    if (!p.ok) {
        state.SkipWithError("project not loaded");
        return;
    }
    ProjectEditor* editor = p.session.editor();
    editor->snapshot();
    double total = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const QVariantMap edit = editor->apply(
            QStringLiteral("object"), QStringLiteral("0/0"),
            {{QStringLiteral("name"), flip ? QStringLiteral("Объект А") : QStringLiteral("Объект Б")}});
        if (!edit.value(QStringLiteral("success")).toBool()) {
            state.SkipWithError("the edit was refused");
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(editor->snapshot());
        const double ns =
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        total += ns;
        state.SetIterationTime(ns / 1e9);
    }
    setRatio(state, "json", total / double(state.iterations()));
}
BENCHMARK(BM_snapshot_after_edit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_node_appearances(benchmark::State& state)
{
    LargeProject& p = large();
    if (!p.ok) {
        state.SkipWithError("project not loaded");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.session.editor()->nodeAppearances());
    setRatio(state, "json", nsPerIteration(t0, state));
}
BENCHMARK(BM_node_appearances)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_project.reset();
    return 0;
}
