// The object catalogue's hot paths on a synthetic rolling-bearing catalogue of
// 2,485 entries with a change file of 20 additions and 20 removals, each
// reported as ratio_to_floor:
// - the first load of the kind (read, parse, element checks, one SHA-256 per
//   entry, change-file checks, merge, revision), against QJsonDocument::fromJson
//   of the same bytes plus one SHA-256 over them;
// - a later load of the cached kind against the same floor;
// - one sort by a numeric and by a text column (the order alternates), and
//   one filter under an active sort, against std::sort of the same indices by
//   a plain double key.
#include "bench_floor.h"
#include "vovezero/catalog/object_catalog_model.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

// One static catalogue writes the shipped list and the change file to a temporary folder, and each
// model benchmark gets a fresh model over those files. Floors time plain Qt or standard library
// work on the same bytes or keys and store nanoseconds per iteration in g_floorNs; reportRatio()
// divides by them later. Floors are therefore registered ahead of the benchmarks that use their
// key. Building the files, and loading the model where loading is not the subject, happens before
// the clock starts.
constexpr int entryCount = 2485;
constexpr int changeCount = 20;

// Has to be called right after the loop, since it reads the clock itself. It takes the mean over
// all iterations, including the small cost of the loop.
double perIterationNs(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
           double(state.iterations());
}

// Without a stored floor, for instance when a filter on the command line left it out, the counter
// is omitted instead of dividing by zero.
void reportRatio(benchmark::State& state, const std::string& floor, double ns)
{
    const auto found = g_floorNs.find(floor);
    if (found != g_floorNs.end() && found->second > 0)
        state.counters["ratio_to_floor"] = ns / found->second;
}

// Draws twice from the generator per entry, so the entries depend on the seed and on the order of
// calls. The name contains 60000 + index * 7, which makes it different for each index.
QJsonObject syntheticEntry(std::mt19937& random, int index)
{
    static const QStringList vendors{"SKF", "FAG", "NTN", "NSK", "INA", "Timken", "ZWZ"};
    std::uniform_real_distribution<double> inner(5, 900);
    const double internal = std::round(inner(random) * 10) / 10;
    // The outer diameter exceeds the inner one by more than 10, so rollerD stays positive. Draws
    // of 100 and 500 give an inner diameter of 100, an outer one of 100 + 10 + 50 = 160 and a
    // rollerD of 20.
    const double outer = internal + 10 + std::round(inner(random) / 10 * 100) / 100;
    return QJsonObject{{"vendor", vendors[index % vendors.size()]},
                       {"name", QStringLiteral("%1-%2").arg(60000 + index * 7).arg(index % 13)},
                       {"outerD", outer},
                       {"internalD", internal},
                       {"rollerD", std::round((outer - internal) / 3 * 1000) / 1000},
                       {"rollcount", 6 + index % 93},
                       {"angle", double(index % 91)}};
}

// The hash covers the compact JSON text. QJsonObject keeps its keys sorted, so an entry gives the
// same id whatever order its fields were inserted in.
QString bundledId(const QJsonObject& entry)
{
    const QByteArray hash = QCryptographicHash::hash(QJsonDocument(entry).toJson(QJsonDocument::Compact),
                                                     QCryptographicHash::Sha256);
    return QStringLiteral("bundled:%1:0").arg(QString::fromLatin1(hash.toHex()));
}

// Creates the parent folders first, because QFile does not. A short write counts as failure, just
// like a file that cannot be opened.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The catalogue files in a temporary folder, and the floor's inputs.
struct Catalogue
{
    // The folder is deleted with this object, so the files last as long as the static catalogue
    // does.
    QTemporaryDir dir;
    QByteArray shippedBytes;
    std::vector<double> outer;

    Catalogue()
    {
        // A fixed seed gives the same entries in every run.
        std::mt19937 random(70);
        QJsonArray shipped;
        for (int i = 0; i < entryCount; ++i)
            shipped.append(syntheticEntry(random, i));
        QJsonArray added, removed;
        for (int i = 0; i < changeCount; ++i) {
            // Indices from entryCount upwards continue the sequence past the shipped entries. The
            // name is then replaced, as insert() overwrites an existing key.
            QJsonObject entry = syntheticEntry(random, entryCount + i);
            entry.insert("name", QStringLiteral("user-%1").arg(i));
            // The number is padded to twelve digits: i = 7 ends the id in 000000000007.
            added.append(QJsonObject{
                {"id", QStringLiteral("user:00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'))},
                {"entry", entry}});
            // Steps of 97 spread the removals over the list; the last is 19 * 97 = 1843, well
            // inside the 2485 entries.
            const QJsonObject gone = shipped[i * 97].toObject();
            removed.append(QJsonObject{{"id", bundledId(gone)}, {"entry", gone}});
        }
        shippedBytes = QJsonDocument(shipped).toJson(QJsonDocument::Indented);
        const QJsonObject changes{{"version", 1}, {"added", added}, {"removed", removed}};
        writeFile(dir.filePath("shipped/rolling.json"), shippedBytes);
        writeFile(dir.filePath("storage/rolling-changes.json"), QJsonDocument(changes).toJson());
        // Kept in the order of the shipped file, so a position in outer serves as the row index in
        // the floors. The change file is not applied here.
        for (const QJsonValue& entry : shipped)
            outer.push_back(entry.toObject().value("outerD").toDouble());
    }

    // Each call makes an independent model that has loaded nothing yet, which is what the
    // first-load benchmark needs in every iteration.
    std::unique_ptr<ObjectCatalogModel> model() const
    {
        auto model = std::make_unique<ObjectCatalogModel>(nullptr, dir.filePath("storage"));
        model->setCatalogFolder(dir.filePath("shipped"));
        return model;
    }
};

const Catalogue& catalogue()
{
    static const Catalogue instance;
    return instance;
}

void BM_load_floor(benchmark::State& state)
{
    const QByteArray& bytes = catalogue().shippedBytes;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The document and the hash are computed from the same bytes, and both results go through
        // DoNotOptimize so that the work is not dropped.
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document.array().size());
        benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    g_floorNs["load"] = perIterationNs(start, state);
}
BENCHMARK(BM_load_floor)->Unit(benchmark::kMillisecond);

void BM_load_first(benchmark::State& state)
{
    // Fetched before the clock starts, because the first call generates and writes the files.
    const Catalogue& files = catalogue();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto model = files.model();
        model->loadCatalog(QStringLiteral("rolling"));
        // 2485 shipped, 20 added and 20 removed make 2485 again. Another count means that the
        // changes were not applied as a pair.
        if (model->totalCount() != entryCount)
            state.SkipWithError("unexpected row count");
    }
    reportRatio(state, "load", perIterationNs(start, state));
}
BENCHMARK(BM_load_first)->Unit(benchmark::kMillisecond);

void BM_load_cached(benchmark::State& state)
{
    auto model = catalogue().model();
    // The untimed first load fills the model, so the loop measures repeated loads of a kind it
    // already holds.
    model->loadCatalog(QStringLiteral("rolling"));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        model->loadCatalog(QStringLiteral("rolling"));
    reportRatio(state, "load", perIterationNs(start, state));
}
BENCHMARK(BM_load_cached)->Unit(benchmark::kMillisecond);

// Ties by index, as the model orders them.
void sortIndices(std::vector<int>& rows, const std::vector<double>& keys, bool descending)
{
    // Comparing the index on equal keys makes the order total, so the result does not depend on
    // how rows were arranged before. Ties stay in rising index order in both directions: keys 5,
    // 7, 5 sorted descending give rows 1, 0, 2.
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        if (keys[a] == keys[b])
            return a < b;
        return descending ? keys[a] > keys[b] : keys[a] < keys[b];
    });
}

void BM_sort_floor(benchmark::State& state)
{
    const std::vector<double>& keys = catalogue().outer;
    std::vector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    bool descending = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each pass starts from the opposite order left by the pass before. Without the flip, all
        // later passes would sort rows that are already in place.
        descending = !descending;
        sortIndices(rows, keys, descending);
        benchmark::DoNotOptimize(rows.data());
    }
    g_floorNs["sort"] = perIterationNs(start, state);
}
BENCHMARK(BM_sort_floor)->Unit(benchmark::kMicrosecond);

// Alternates the order just as the floor does, so the model has to rearrange its rows on each
// call.
void sortBy(benchmark::State& state, int column)
{
    auto model = catalogue().model();
    model->loadCatalog(QStringLiteral("rolling"));
    bool descending = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        descending = !descending;
        model->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    reportRatio(state, "sort", perIterationNs(start, state));
}

void BM_sort_numeric(benchmark::State& state)
{
    sortBy(state, 2);
}
BENCHMARK(BM_sort_numeric)->Unit(benchmark::kMicrosecond);

void BM_sort_text(benchmark::State& state)
{
    // The text column is divided by the same floor of double keys, so its ratio also shows what
    // comparing text costs.
    sortBy(state, 1);
}
BENCHMARK(BM_sort_text)->Unit(benchmark::kMicrosecond);

void BM_filter_floor(benchmark::State& state)
{
    const std::vector<double>& keys = catalogue().outer;
    std::vector<int> rows;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rows.clear();
        for (int i = 0; i < int(keys.size()); ++i) {
            // Both limits are inclusive and match the outerD range that BM_filter passes to the
            // model.
            if (keys[i] >= 100 && keys[i] <= 700)
                rows.push_back(i);
        }
        sortIndices(rows, keys, false);
        benchmark::DoNotOptimize(rows.data());
    }
    g_floorNs["filter"] = perIterationNs(start, state);
}
BENCHMARK(BM_filter_floor)->Unit(benchmark::kMicrosecond);

void BM_filter(benchmark::State& state)
{
    auto model = catalogue().model();
    model->loadCatalog(QStringLiteral("rolling"));
    // The sort is set before timing, so each applyFilters() call works under an active ascending
    // sort, like the floor's final step.
    model->sort(2, Qt::AscendingOrder);
    // The range takes one limit as text and the other as a number. The vendor condition has no
    // counterpart in the floor, which tests the range alone.
    const QVariantMap filters{{"vendor", "n"}, {"outerD", QVariantMap{{"from", "100"}, {"to", 700}}}};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!model->applyFilters(filters).value("success").toBool())
            state.SkipWithError("filter refused");
    }
    reportRatio(state, "filter", perIterationNs(start, state));
}
BENCHMARK(BM_filter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags out of argv, so what is left for the next check is
    // unknown and ends the program with code 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
