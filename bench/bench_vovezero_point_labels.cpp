// The unique label of a copied point among 5000 points, 200 of which are
// already copies of one label ("Насос – копия", then "(2)" to "(200)", in
// mixed letter case), so the answer is the 201st candidate.
// - floor: one lookup per candidate in a prepared hash set of case-folded
//   labels, the candidate text formed each time;
// - uniquePointLabel(): one pass over the point model;
// - for scale, labelExists() once per candidate, a pass per candidate.
#include "bench_floor.h"
#include "editor/project_editor_nodes.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Row 0 holds the bare label and rows 1 to 199 its copies "(2)" to "(200)", so copyCount counts
// the bare label too and the first free number is copyCount + 1 = 201. The expected text in
// BM_unique_point_label spells that number out and must change with copyCount.
constexpr int pointCount = 5000;
constexpr int copyCount = 200;
const QString label = QStringLiteral("Насос \u2013 копия");

// True only when the whole array was accepted; a short write counts as a failure and ends up in
// Project::ok.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Row 1 becomes the upper-case label with "(2)", row 2 the label as written with "(3)", row 199
// upper case with "(200)". From row 200 on the text is unrelated, such as "Точка 00200", and only
// makes the model longer.
QJsonArray points()
{
    QJsonArray list;
    for (int i = 0; i < pointCount; ++i) {
        QString text;
        if (i == 0)
            text = label;
        else if (i < copyCount)
            text = QStringLiteral("%1 (%2)").arg(i % 2 ? label.toUpper() : label, QString::number(i + 1));
        else
            text = QStringLiteral("Точка %1").arg(i, 5, 10, QLatin1Char('0'));
        list.append(QJsonObject{{"uuid", QUuid::createUuid().toString()}, {"label", text}});
    }
    return list;
}

struct Project
{
    // Declared before the session, so the session is destroyed first and the folder is removed
    // only after it.
    QTemporaryDir dir;
    ProjectSession session;
    bool ok = false;

    Project()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        // The && chain stops at the first failed write, and ok then keeps the later steps from
        // running on an incomplete project.
        ok = writeFile(base + QStringLiteral(".kvrd"), R"({"projectTitle": "Завод"})") &&
             writeFile(base + QStringLiteral("_devices_model.json"), "[]") &&
             writeFile(base + QStringLiteral("_points_model.json"),
                       QJsonDocument(points()).toJson(QJsonDocument::Compact)) &&
             writeFile(base + QStringLiteral("_model.json"), "[]");
        kvrd::storage::local_storage storage;
        // session.project() is reached only after openPath() succeeded. The row count makes sure
        // that the benchmarks run over all 5000 points.
        ok = ok && storage.init(dir.path() + u'/', QStringLiteral("plant"), false) &&
             session.openPath(base + QStringLiteral(".kvrd")) &&
             session.project()->pointsModel->rowCount() == pointCount;
    }

    const kvrd::data::pointModels::points_model* model() const { return session.project()->pointsModel; }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Project> g_project;

// A project that failed to load is kept, not built again, so the benchmarks that ask for it later
// are skipped as well. Callers must return on null.
Project* project(benchmark::State& state)
{
    if (!g_project)
        g_project = std::make_unique<Project>();
    if (!g_project->ok) {
        state.SkipWithError("project not loaded");
        return nullptr;
    }
    return g_project.get();
}

void BM_hash_lookup_floor(benchmark::State& state)
{
    Project* p = project(state);
    if (!p)
        return;
    // Filled before the clock starts: the floor covers the lookups and the forming of candidates,
    // not the folding of 5000 stored labels.
    QSet<QString> folded;
    for (int row = 0; row < p->model()->rowCount(); ++row)
        folded.insert(p->model()->getPointByRow(row)->label.toCaseFolded());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QString found;
        if (!folded.contains(label.toCaseFolded())) {
            found = label;
        } else {
            // The bare label is taken, so the loop starts at 2, finds 2 to 200 in the set and
            // stops at 201: 201 lookups with the first one.
            for (int n = 2;; ++n) {
                QString candidate = QStringLiteral("%1 (%2)").arg(label, QString::number(n));
                if (!folded.contains(candidate.toCaseFolded())) {
                    found = std::move(candidate);
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    // The two benchmarks below take their ratio from this key. Benchmarks run in the order they
    // are registered, so this one has to stay first.
    g_floorNs["lookup"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_hash_lookup_floor)->Unit(benchmark::kMicrosecond);

void BM_unique_point_label(benchmark::State& state)
{
    Project* p = project(state);
    if (!p)
        return;
    // Checked once outside the timing. The comparison is case-sensitive, so the result must also
    // keep the spelling of the label passed in.
    if (vovezero::editor::uniquePointLabel(p->model(), label) != label + QStringLiteral(" (201)")) {
        state.SkipWithError("unexpected label");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(vovezero::editor::uniquePointLabel(p->model(), label));
    setRatio(state, "lookup", nsPerIteration(t0, state));
}
BENCHMARK(BM_unique_point_label)->Unit(benchmark::kMicrosecond);

void BM_label_exists_per_candidate(benchmark::State& state)
{
    Project* p = project(state);
    if (!p)
        return;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QString candidate = label;
        // The null QUuid stands where a point's id would go. The loop ends on the first candidate
        // not found, after 201 calls for this model.
        for (int n = 2; vovezero::editor::labelExists(p->model(), candidate, QUuid()); ++n)
            candidate = QStringLiteral("%1 (%2)").arg(label, QString::number(n));
        benchmark::DoNotOptimize(candidate);
    }
    setRatio(state, "lookup", nsPerIteration(t0, state));
}
BENCHMARK(BM_label_exists_per_candidate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform is read when the application object is constructed, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to static destruction, the project would outlive app, which ends with main().
    g_project.reset();
    return 0;
}
