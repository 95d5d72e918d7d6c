// The classifier model build over 100000 rows x 16 columns:
// - the whole computation next to its floor, a bare line-read loop over the
//   same file; the algorithm phase (buildModel in a new engine on the same
//   training data) is reported alone and the CSV phase as the difference;
// - classifierSettingsSource and saveProject of a project that stores that
//   model, next to the same project without a model (the floor). Both run on
//   the GUI thread: their time is the GUI stall of the build's finish. The
//   source is measured as a repeated read of an unchanged text and as the
//   first read after the options text changed (BM_settingsSourceAfterChange),
//   which parses the text again, and as the first read after the settings
//   were written and saved (BM_settingsSourceAfterWrite), whose answer the
//   pool worked out during the save; and the session's settings reply that
//   the classifier page reads (BM_settingsReply).
#include "bench_floor.h"
#include "session/classifier_point_settings.h"
#include "vovezero/classifier/algorithm.h"
#include "vovezero/classifier/model_build.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int rowCount = 100000;
constexpr int columnCount = 16;
const char* pointUuid = "0a000000-0000-4000-8000-000000000001";

QTemporaryDir* g_dir = nullptr;
QString g_settings;
QVariantMap g_model;

QString csvPath()
{
    return g_dir->filePath(QStringLiteral("train.csv"));
}

void writeCsv()
{
    QFile f(csvPath());
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write the benchmark file");
    QByteArray block = "time";
    for (int c = 1; c <= columnCount; ++c)
        block += ";p" + QByteArray::number(c);
    block += '\n';
    for (int r = 0; r < rowCount; ++r) {
        block += QByteArray::number(r);
        for (int c = 1; c <= columnCount; ++c)
            block += ';' + QByteArray::number(((r * 31 + c * 17) % 997) / 10.0 + c, 'f', 3);
        block += '\n';
    }
    f.write(block);
}

QJsonObject trainingSettings()
{
    QJsonArray columns, weights, limits;
    for (int c = 1; c <= columnCount; ++c) {
        columns.append(c);
        weights.append(1.0);
        limits.append(1.0);
    }
    return {{"quantity_params", columnCount},
            {"weights", weights},
            {"deviation_limits", limits},
            {"class_limit_coef", 1.5},
            {"classifier_training_column_indexes", columns},
            {"name_file_learnData", "train.csv"},
            {"classifier_training_rows", rowCount},
            {"classifier_training_range_start", 0},
            {"classifier_training_range_end", rowCount - 1},
            {"classifier_training_ranges", QJsonArray{QJsonObject{{"start", 0}, {"end", rowCount - 1}}}}};
}

void BM_lineRead_floor(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QFile f(csvPath());
        f.open(QIODevice::ReadOnly);
        char buffer[4096];
        qint64 lines = 0;
        while (f.readLine(buffer, sizeof buffer) > 0)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    g_floorNs["read"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_lineRead_floor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_algorithmPhase(benchmark::State& state)
{
    const QJsonArray training = QJsonArray::fromVariantList(g_model.value("training_data").toList());
    const QJsonObject options = trainingSettings();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QJSEngine engine;
        const QJSValue module = vovezero::classifier::loadAlgorithm(engine);
        const QJSValue built = module.property(QStringLiteral("buildModel"))
                                   .call({engine.toScriptValue(training), engine.toScriptValue(options)});
        if (built.isError())
            state.SkipWithError(qPrintable(built.toString()));
        benchmark::DoNotOptimize(built);
    }
    g_floorNs["algorithm"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_algorithmPhase)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_calculateClassifierModel(benchmark::State& state)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPromise<QVariantMap> promise;
        const QVariantMap reply =
            vovezero::classifier::calculateClassifierModel(g_settings, g_dir->path(), promise);
        if (!reply.value("success").toBool())
            state.SkipWithError(qPrintable(reply.value("error").toString()));
        benchmark::DoNotOptimize(reply);
    }
    const double ns = nsPerIteration(t0, state);
    const double csv = ns - g_floorNs["algorithm"];
    state.counters["csv_phase_ms"] = csv / 1e6;
    state.counters["algorithm_phase_ms"] = g_floorNs["algorithm"] / 1e6;
    if (g_floorNs["read"] > 0)
        state.counters["csv_ratio_to_floor"] = csv / g_floorNs["read"];
}
BENCHMARK(BM_calculateClassifierModel)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A project "plant" with the object "fan" and its one point, opened by a session.
struct Project
{
    QTemporaryDir dir;
    std::unique_ptr<ProjectSession> session;
    kvrd::data::mainModel::main_model_item* point = nullptr;

    explicit Project(bool withModel)
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write the project");
        };
        QJsonObject settings = trainingSettings();
        if (withModel)
            settings.insert("classifier_model", QJsonObject::fromVariantMap(g_model));
        const QJsonObject options{{"classifier_points", QJsonObject{{pointUuid, settings}}}};
        const QString options_text = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
        const QJsonObject pointNode{{"name", "p"},
                                    {"nodeType", 2},
                                    {"uuid", QStringLiteral("{%1}").arg(pointUuid)},
                                    {"items", QJsonArray{}}};
        const QJsonObject object{{"name", "fan"},
                                 {"nodeType", 1},
                                 {"uuid", "{0b000000-0000-4000-8000-000000000001}"},
                                 {"customOptionsString", options_text},
                                 {"items", QJsonArray{pointNode}}};
        write(base + ".kvrd", R"({"projectTitle": "bench"})");
        write(base + "_devices_model.json", "[]");
        write(base + "_points_model.json",
              QJsonDocument(
                  QJsonArray{QJsonObject{{"label", "p"}, {"uuid", QStringLiteral("{%1}").arg(pointUuid)}}})
                  .toJson());
        write(base + "_model.json", QJsonDocument(QJsonArray{object}).toJson());
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
        session = std::make_unique<ProjectSession>();
        if (!session->openPath(base + ".kvrd"))
            qFatal("cannot open the benchmark project");
        auto* root = session->project()->mainModel->invisibleRootItem();
        auto* owner = dynamic_cast<kvrd::data::mainModel::main_model_item*>(root->child(0));
        point = owner ? owner->childNode(0) : nullptr;
        if (!point)
            qFatal("the benchmark project has no point");
        // The options the loader kept must hold the model when one was written.
        if (withModel != owner->customOptionsString.contains(QLatin1String("training_data")))
            qFatal("the benchmark project lost its options");
    }
};

// Repeated reads of an unchanged text, as the build's change detector makes
// at its start and finish; the first read is made before the timing.
void BM_settingsSource(benchmark::State& state)
{
    Project project(state.range(0) != 0);
    benchmark::DoNotOptimize(
        vovezero::classifier::classifierSettingsSource(project.session->project(), project.point));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vovezero::classifier::classifierSettingsSource(project.session->project(), project.point));
    const double ns = nsPerIteration(t0, state);
    state.counters["gui_stall_ms"] = ns / 1e6;
    if (state.range(0) == 0)
        g_floorNs["source"] = ns;
    else
        setRatio(state, "source", ns);
}
BENCHMARK(BM_settingsSource)->Arg(0)->Arg(1)->ArgName("model")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_settingsSourceAfterChange(benchmark::State& state)
{
    Project project(state.range(0) != 0);
    auto* owner = dynamic_cast<kvrd::data::mainModel::main_model_item*>(project.point->parentNode());
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        owner->customOptionsString =
            QString(owner->customOptionsString.constData(), owner->customOptionsString.size());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            vovezero::classifier::classifierSettingsSource(project.session->project(), project.point));
        ns +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
    }
    state.counters["gui_stall_ms"] = ns / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_settingsSourceAfterChange)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("model")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The first read after the point's settings were written again and the
// project saved, as a model build's finish does: the source of the written
// text is worked out on the pool meanwhile. The read is timed (gui_stall_ms);
// the write with its save is reported as write_and_save_ms.
void BM_settingsSourceAfterWrite(benchmark::State& state)
{
    Project project(state.range(0) != 0);
    kvrd::data::project* p = project.session->project();
    const QJsonObject settings =
        QJsonDocument::fromJson(vovezero::classifier::classifierSettingsSource(p, project.point).toUtf8())
            .object();
    double read = 0;
    double write = 0;
    const auto since = [](std::chrono::steady_clock::time_point t0) {
        return double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                .count());
    };
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!vovezero::classifier::setClassifierSettingsSource(p, project.point, settings) ||
            !project.session->saveProject())
            state.SkipWithError("the settings were not written");
        write += since(t0);
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vovezero::classifier::classifierSettingsSource(p, project.point));
        const double ns = since(t0);
        read += ns;
        state.SetIterationTime(ns / 1e9);
    }
    state.counters["gui_stall_ms"] = read / double(state.iterations()) / 1e6;
    state.counters["write_and_save_ms"] = write / double(state.iterations()) / 1e6;
}
// The read may take no time at all: a fixed count keeps the run short.
BENCHMARK(BM_settingsSourceAfterWrite)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("model")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The session's settings reply for the point (the classifier page's read), repeated
// over an unchanged text: the reply carries the settings with the model.
void BM_settingsReply(benchmark::State& state)
{
    Project project(state.range(0) != 0);
    benchmark::DoNotOptimize(project.session->classifierSettings(project.point));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(project.session->classifierSettings(project.point));
    const double ns = nsPerIteration(t0, state);
    state.counters["gui_stall_ms"] = ns / 1e6;
    if (state.range(0) == 0)
        g_floorNs["reply"] = ns;
    else
        setRatio(state, "reply", ns);
}
BENCHMARK(BM_settingsReply)->Arg(0)->Arg(1)->ArgName("model")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_saveProject(benchmark::State& state)
{
    Project project(state.range(0) != 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!project.session->saveProject())
            state.SkipWithError(qPrintable(project.session->errorMessage()));
    const double ns = nsPerIteration(t0, state);
    state.counters["gui_stall_ms"] = ns / 1e6;
    if (state.range(0) == 0)
        g_floorNs["save"] = ns;
    else
        setRatio(state, "save", ns);
}
BENCHMARK(BM_saveProject)->Arg(0)->Arg(1)->ArgName("model")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    writeCsv();
    g_settings = QString::fromUtf8(QJsonDocument(trainingSettings()).toJson(QJsonDocument::Compact));
    QPromise<QVariantMap> promise;
    const QVariantMap reply = vovezero::classifier::calculateClassifierModel(g_settings, dir.path(), promise);
    if (!reply.value("success").toBool())
        qFatal("the benchmark model failed: %s", qPrintable(reply.value("error").toString()));
    g_model = reply.value("model").toMap();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
