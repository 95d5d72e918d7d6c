// The reference updater's plan of a folder move over 300 QML and 300
// JavaScript files with five references each, every file affected; and the
// rename of one QML type that all the others use, which runs the type rule's
// whole-word search over every QML file. Floor, in the same binary: the
// analysis of the same 600 texts, already in memory. Reported as the ratio
// prepare / floor.
#include "bench_floor.h"
#include <kvrd/data/project.h>
#include <kvrd/editing/reference_updater.h>
#include <kvrd/editing/script_analysis.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <utility>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::editing::reference_updater;
using kvrd::editing::script_analysis;

constexpr int files = 300;
constexpr int libraries = 10;

// Four references take different libraries and one takes the next script, all wrapped by %, so
// each names a file that exists: i = 299 uses lib9, lib0, f0, lib1 and lib2. The import statements
// give a relative path while kvr.import gives a bare file name, so both ways of naming a library
// are covered.
QString jsText(int i)
{
    return QStringLiteral(
               "import a from \"../libs/lib%1.js\";\nimport \"../libs/lib%2.js\";\n"
               "export * from './f%3.js';\nvar m = kvr.import(\"lib%4.js\");\n"
               "var n = kvr.import('lib%5.js');\nexport default function f() { return a + m + n; }\n")
        .arg(i % libraries)
        .arg((i + 1) % libraries)
        .arg((i + 1) % files)
        .arg((i + 2) % libraries)
        .arg((i + 3) % libraries);
}

// Each view uses the next one as a type, and the last wraps around: i = 299 uses View0. Gauge {}
// appears in every text, which is what BM_prepareTypeRename relies on.
QString qmlText(int i)
{
    return QStringLiteral(
               "import QtQuick\nimport \"../libs/lib%1.js\" as L0\nimport \"../libs/lib%2.js\" as L1\n"
               "import \"parts\"\nimport \"../js/f%3.js\" as F\n"
               "Item {\n    property var m: kvr.import(\"lib%4.js\")\n    View%5 {}\n    Gauge {}\n}\n")
        .arg(i % libraries)
        .arg((i + 1) % libraries)
        .arg(i)
        .arg((i + 4) % libraries)
        .arg((i + 1) % files);
}

// A project whose scripts/ holds js/, qml/ (with parts/) and libs/.
struct bench_project
{
    bench_project()
    {
        const QString root = dir.path() + QStringLiteral("/");
        // The folders come first, since write() does not create them and silently skips a file it
        // cannot open. scripts/qml/parts stays empty and serves the views' import of "parts".
        for (const char* folder : {"scripts/js", "scripts/qml/parts", "scripts/libs", "daemonConfigs"})
            QDir(root).mkpath(QString::fromLatin1(folder));
        for (int i = 0; i < libraries; ++i)
            write(root + QStringLiteral("scripts/libs/lib%1.js").arg(i), "export default 1;\n");
        write(root + QStringLiteral("scripts/qml/Gauge.qml"), "import QtQuick\nItem {}\n");
        for (int i = 0; i < files; ++i) {
            texts.append({QStringLiteral("f%1.js").arg(i), jsText(i)});
            texts.append({QStringLiteral("View%1.qml").arg(i), qmlText(i)});
            // Each pass appends the script and then the view, so the script is second from the end
            // and the view is last. Only these 600 texts enter the floor; the libraries and
            // Gauge.qml do not.
            write(root + QStringLiteral("scripts/js/") + texts[texts.size() - 2].first,
                  texts[texts.size() - 2].second);
            write(root + QStringLiteral("scripts/qml/") + texts.last().first, texts.last().second);
        }
        project = std::make_unique<kvrd::data::project>(root, QStringLiteral("bench"));
    }

    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    // Declared before project, so the folder is removed only after the project is destroyed.
    QTemporaryDir dir;
    QList<std::pair<QString, QString>> texts;
    std::unique_ptr<kvrd::data::project> project;
};

// Returns the mean time of one pass over the texts; repeats is the divisor and must be at least 1.
double floor_seconds(const bench_project& p, int repeats)
{
    const auto start = clock_type::now();
    for (int r = 0; r < repeats; ++r) {
        for (const auto& [name, text] : p.texts) {
            const script_analysis a = script_analysis::analyze(text, name);
            benchmark::DoNotOptimize(a.references.size());
        }
    }
    return std::chrono::duration<double>(clock_type::now() - start).count() / repeats;
}

// One project serves all passes, and building it stays outside the timing. Both paths are relative
// to its root, and neither destination used below exists in the tree it writes.
void run(benchmark::State& state, const char* from, const char* to)
{
    bench_project p;
    const QString root = p.dir.path() + QStringLiteral("/");
    double prepare = 0;
    qsizetype changes = 0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        const auto plan = reference_updater::prepare(p.project.get(), root + QLatin1String(from),
                                                     root + QLatin1String(to), {});
        prepare += std::chrono::duration<double>(clock_type::now() - start).count();
        changes = plan.changes.size() + plan.errors.size();
        benchmark::DoNotOptimize(changes);
    }
    prepare /= double(state.iterations());
    // The key names the move, so the two benchmarks do not share a floor.
    const double floor = medianFloor(std::string(from) + " to " + to, [&p] { return floor_seconds(p, 1); });
    state.counters["floor_ms"] = floor * 1e3;
    // Both values are seconds per pass: a ratio of 3 would mean that planning takes three times as
    // long as analysing the texts.
    state.counters["ratio"] = prepare / floor;
    state.counters["changes_and_errors"] = double(changes);
}

void BM_prepareFolderMove(benchmark::State& state)
{
    run(state, "scripts/libs", "scripts/shared/libs");
}
BENCHMARK(BM_prepareFolderMove)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_prepareTypeRename(benchmark::State& state)
{
    run(state, "scripts/qml/Gauge.qml", "scripts/qml/Dial.qml");
}
BENCHMARK(BM_prepareTypeRename)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which is when the platform plugin is
    // chosen; offscreen lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The project's log lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
