// The project session's save and recovery paths next to their floors, each
// reported as ratio_to_floor:
// - the all-or-nothing write of an unchanged 5000-point project (every
//   document compared, nothing rewritten), against reading the four files;
// - a recovery copy of a 10 MB document set from disk (read, Base64, one
//   compact JSON file and its ".meta", the history scan), against Base64 and
//   a plain write of the same bytes.
#include "bench_floor.h"
#include "vovezero/session/project_maintenance.h"
#include "vovezero/session/project_session.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

// True only if the file opened and took all the bytes; existing content is truncated. The file is
// flushed and closed when the QFile goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array, so the result alone
// does not tell them apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A point as the points model writes it, in round figures.
QByteArray pointJson(int i)
{
    // %1 becomes the index as eight zero-padded hex digits and %2 the same index in decimal: 255
    // gives the uuid {000000ff-0000-4000-8000-000000000000} and the label "Точка 255". The tree
    // built below formats its uuids in the same way, so each leaf names an existing point.
    return QStringLiteral(
               "  {\n    \"uuid\": \"{%1-0000-4000-8000-000000000000}\",\n"
               "    \"label\": \"Точка %2\",\n    \"path\": \"/data/plant/\",\n"
               "    \"deviceUUID\": \"{00000000-0000-4000-8000-000000000001}\",\n"
               "    \"channels\": [0, 1, 2, 3],\n    \"recordTime\": 10,\n    \"recordRate\": 25600,\n"
               "    \"retentionCount\": 100,\n    \"analyzer\": {\"spectrumLines\": 3200, \"window\": "
               "\"hann\", \"averages\": 4, \"overlap\": 50},\n"
               "    \"masterValues\": [{\"name\": \"rms\", \"keys\": [\"result\", \"rms\"], \"color\": "
               "\"#ff0000\"}],\n    \"tacho\": {\"isTachoEnabled\": false, \"minTacho\": 0, "
               "\"maxTacho\": 1000}\n  }")
        .arg(i, 8, 16, QLatin1Char('0'))
        .arg(i)
        .toUtf8();
}

// Four documents held in memory and written to a temporary directory byte for byte, so that a save
// of `documents` finds nothing to change.
struct UnchangedProject
{
    // Removes the directory and its files on destruction, so the paths are valid only while this
    // object lives.
    QTemporaryDir dir;
    ProjectMaintenance::Documents documents;
    QStringList paths;

    UnchangedProject()
    {
        QByteArray points = "[\n";
        QByteArray tree = "[\n  {\"nodeType\": 0, \"name\": \"Цех\", \"children\": [\n";
        for (int i = 0; i < 5000; ++i) {
            // Each element but the last is followed by a comma: index 4998 gets one, index 4999
            // does not, which keeps the array valid JSON.
            points += pointJson(i) + (i + 1 < 5000 ? ",\n" : "\n");
            tree += QStringLiteral("    {\"nodeType\": 2, \"uuid\": \"{%1-0000-4000-8000-000000000000}\"}")
                        .arg(i, 8, 16, QLatin1Char('0'))
                        .toUtf8() +
                    (i + 1 < 5000 ? ",\n" : "\n");
        }
        points += "]\n";
        tree += "  ]}\n]\n";
        const QString base = dir.filePath(QStringLiteral("plant"));
        documents.insert(base + QStringLiteral("_points_model.json"), points);
        documents.insert(base + QStringLiteral("_model.json"), tree);
        documents.insert(base + QStringLiteral("_devices_model.json"), "[\n  {\"name\": \"Trellis\"}\n]\n");
        documents.insert(base + QStringLiteral(".kvrd"), "{\n    \"projectTitle\": \"Plant\"\n}\n");
        // The files are written from the map itself. Altering `documents` after this loop would
        // make the benchmark time a rewrite instead of a comparison.
        for (auto it = documents.cbegin(); it != documents.cend(); ++it) {
            writeFile(it.key(), it.value());
            paths << it.key();
        }
    }
};

void BM_unchanged_save_floor(benchmark::State& state)
{
    UnchangedProject project;
    // Taken after the project is built, so generating 5000 points does not count towards the
    // floor.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const QString& path : project.paths)
            benchmark::DoNotOptimize(readFile(path));
    }
    // Stored under "save", the key BM_unchanged_save passes to setRatio(); the two strings must
    // stay equal, and the floor must be registered first.
    g_floorNs["save"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_unchanged_save_floor)->Unit(benchmark::kMillisecond);

void BM_unchanged_save(benchmark::State& state)
{
    // A fresh directory with the same contents as the floor's, so neither benchmark depends on
    // files the other left behind.
    UnchangedProject project;
    QString error;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectMaintenance::writeDocuments(project.documents, &error));
    setRatio(state, "save", nsPerIteration(t0, state));
}
BENCHMARK(BM_unchanged_save)->Unit(benchmark::kMillisecond);

// A project whose two settings sidecars carry 10 MB between them.
struct LargeProject
{
    QTemporaryDir dir;
    // A valid JSON object of 5,242,889 bytes: 5 << 20 letters plus nine characters of framing.
    // Written twice, it gives 10,485,778 bytes.
    QByteArray sidecar = QByteArray("{\"x\": \"") + QByteArray(5 << 20, 'a') + "\"}";

    LargeProject()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        writeFile(base + QStringLiteral(".kvrd"), "{}");
        // The three model files hold empty arrays, so nearly all the bytes of the project are in
        // the two sidecars.
        for (const char* suffix : {"_model.json", "_points_model.json", "_devices_model.json"})
            writeFile(base + QLatin1String(suffix), "[]");
        writeFile(base + QStringLiteral(".vovezero.json"), sidecar);
        writeFile(base + QStringLiteral(".markers.json"), sidecar);
        // path() has no trailing slash, so one is added here. The name "plant" must match the base
        // name of the files above and of file(). The storage is set up before any session opens
        // the project.
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
    }
    QString file() const { return dir.filePath(QStringLiteral("plant.kvrd")); }
};

void BM_copy_floor(benchmark::State& state)
{
    LargeProject project;
    const QString target = project.dir.filePath(QStringLiteral("floor.bin"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Base64 turns three bytes into four, so each sidecar becomes 6,990,520 characters and
        // each iteration writes 13,981,040 bytes. The target is truncated every time, so the
        // directory does not grow with the iteration count.
        QByteArray out = project.sidecar.toBase64();
        out += project.sidecar.toBase64();
        writeFile(target, out);
    }
    g_floorNs["copy"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_copy_floor)->Unit(benchmark::kMillisecond);

void BM_copy(benchmark::State& state)
{
    // Declared before the session, so it is destroyed after it and the directory still exists
    // while the session shuts down.
    LargeProject project;
    ProjectSession session;
    // Opening comes before the clock starts. On failure the function returns before the loop, so
    // no ratio is reported for a project that was never open.
    if (!session.openPath(project.file())) {
        state.SkipWithError("the project does not open");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.maintenance()->protect(QStringLiteral("Ручная копия"), true));
    setRatio(state, "copy", nsPerIteration(t0, state));
}
BENCHMARK(BM_copy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen in the QGuiApplication constructor, so the variable has to be
    // set before it; offscreen lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Switches QStandardPaths to its test locations before any session or storage code asks for a
    // path, so those lookups do not lead to the user's own directories.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
