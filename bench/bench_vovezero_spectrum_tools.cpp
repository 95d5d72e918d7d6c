// Spectrum line model sync and the spectrum tools item's vertex fill and atlas
// rebuild, each next to its bare floor.

#include "tools_atlas.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/spectrum_line_model.h"
#include "vovezero/charts/spectrum_tools_item.h"

#include <QGuiApplication>
#include <QHash>
#include <QJSEngine>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Rows in the shape SpectrumLineModel::sync() takes, with keys "0" to "n-1", each unique. The
// paths have just two points, so building and comparing them adds little to the sync.
QVariantList lineRows(int n)
{
    QVariantList rows;
    for (int i = 0; i < n; ++i) {
        const PreparedSpectrumPath path{{QPointF(0, 0), QPointF(1, 1)}};
        rows << QVariantMap{{"key", QString::number(i)},
                            {"color", "#ff0000"},
                            {"visible", true},
                            {"prepared", QVariantMap{{"path", QVariant::fromValue(path)}}}};
    }
    return rows;
}

// 0 unchanged, 1 shuffled, 2 reversed.
void BM_LineModelSync(benchmark::State& state)
{
    const QVariantList base = lineRows(200);
    // The copy shares its data until the shuffle or reverse below detaches it, so `base` keeps its
    // order.
    QVariantList other = base;
    if (state.range(0) == 1) {
        // A fixed seed gives the same permutation in each run, which keeps results comparable
        // between runs.
        QRandomGenerator random(7);
        std::shuffle(other.begin(), other.end(), random);
    } else if (state.range(0) == 2) {
        std::reverse(other.begin(), other.end());
    }
    SpectrumLineModel model;
    // Fills the model before the timing, so the loop never measures the first insertion of the 200
    // rows.
    model.sync(base);
    bool flip = false;
    for (auto _ : state) {
        // The model holds `base` at first, so the first pass applies `other` and later passes
        // alternate. In cases 1 and 2 each iteration therefore has a real reordering to do; in
        // case 0 both lists are equal and each sync finds no change.
        model.sync(flip ? base : other);
        flip = !flip;
    }
}
BENCHMARK(BM_LineModelSync)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Floor: the key hash of the incoming rows and one map comparison per row.
void BM_LineModelSyncFloor(benchmark::State& state)
{
    const QVariantList rows = lineRows(200);
    QList<QVariantMap> current;
    for (const QVariant& row : rows)
        current << row.toMap();
    for (auto _ : state) {
        // Built anew in each iteration, since the floor stands for the cost of hashing one
        // incoming list.
        QHash<QString, int> keys;
        keys.reserve(rows.size());
        int equal = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows[i].toMap();
            keys.insert(row.value("key").toString(), i);
            equal += row == current[i];
        }
        // `equal` and `keys` are not used otherwise; without these two calls the optimiser could
        // drop the work that produces them.
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_LineModelSyncFloor)->Unit(benchmark::kMicrosecond);

// Input for the vertex fill: sprites[i] belongs to stamps[i], so the two lists must keep the same
// length and order.
struct Stamps
{
    QList<SpectrumToolsItem::Stamp> stamps;
    // All the sprite pointers refer to this member, so a copied or moved Stamps would still point
    // into the old object. Its 1.5, 0.1f and 0.2f are the numbers BM_VertexFillFloor uses for the
    // half width and the texture's left and right edges.
    AtlasSlot slot{0, 1, 3, 1.5, 0.1f, 0.2f};
    QList<const AtlasSlot*> sprites;

    explicit Stamps(int n)
    {
        for (int i = 0; i < n; ++i) {
            stamps.append({QPointF(i * 0.1, 0), QColor(Qt::red), 1.0, i % 2});
            sprites.append(&slot);
        }
    }
};

void BM_VertexFill(benchmark::State& state)
{
    Stamps s(10000);
    // Two triangles, so six vertices, per stamp. The list is created at full size, not just
    // reserved, because fillVertices() writes through the raw pointer.
    QList<QSGGeometry::TexturedPoint2D> vertices(6 * 10000);
    for (auto _ : state) {
        SpectrumToolsItem::fillVertices(vertices.data(), s.stamps.constData(), s.sprites.constData(), 10000,
                                        300);
        // Makes the compiler assume that memory is read here, so the vertex writes of an iteration
        // cannot be discarded as overwritten by the next.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VertexFill)->Unit(benchmark::kMicrosecond);

// Floor: the same textured vertices written into a reserved buffer.
void BM_VertexFillFloor(benchmark::State& state)
{
    Stamps s(10000);
    QList<QSGGeometry::TexturedPoint2D> vertices(6 * 10000);
    for (auto _ : state) {
        QSGGeometry::TexturedPoint2D* v = vertices.data();
        for (int i = 0; i < 10000; ++i, v += 6) {
            const float x = float(s.stamps[i].position.x());
            // Vertices 0 to 2 form the first triangle and 3 to 5 the second, sharing the edge from
            // top right to bottom left. For i = 10, x is 1, so the quad spans -0.5 to 2.5 across
            // and 0 to 300 down.
            v[0].set(x - 1.5f, 0, 0.1f, 0);
            v[1].set(x - 1.5f, 300, 0.1f, 7.5f);
            v[2].set(x + 1.5f, 0, 0.2f, 0);
            v[3].set(x + 1.5f, 0, 0.2f, 0);
            v[4].set(x - 1.5f, 300, 0.1f, 7.5f);
            v[5].set(x + 1.5f, 300, 0.2f, 7.5f);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VertexFillFloor)->Unit(benchmark::kMicrosecond);

// The polish step's projection, reachable from here.
class ProjectionProbe : public SpectrumToolsItem
{
public:
    using SpectrumToolsItem::updatePolish;
};

// 10k marker lines (every fifth a sideband, no labels) and 10k peaks in one
// series, all inside the view; each run projects a slightly moved view.
void BM_Projection10k(benchmark::State& state)
{
    // Declared before the item, so the engine outlives it and any script values it may still hold.
    QJSEngine engine;
    ProjectionProbe item;
    item.setSize(QSizeF(1600, 600));
    // Frequencies and peak positions run from 1 to 1000.9 and peak heights from 0 to 99, which
    // stays inside both views set below.
    item.setData(
        engine.evaluate("Array.from({length: 10000}, (_, i) => ({frequency: 1 + i * 0.1, color: '#3366ff', "
                        "width: 1 + i % 3, modulation: i % 5 == 0}))"),
        engine.evaluate("[{color: '#ff0000', points: Array.from({length: 10000}, (_, i) => "
                        "({x: 1 + i * 0.1, y: (i * 37) % 100}))}]"));
    bool odd = false;
    for (auto _ : state) {
        // Switches the left edge between 0.5 and 0.6, so no iteration gets the same view as the
        // one before it.
        odd = !odd;
        item.setView(QRectF(odd ? 0.5 : 0.6, -5, 1005, 110), false, true);
        // Called directly, since the item is in no window whose render loop would run its polish
        // step.
        item.updatePolish();
        benchmark::DoNotOptimize(item.stamps().constData());
    }
    state.counters["stamps"] = double(item.stamps().size());
}
BENCHMARK(BM_Projection10k)->Unit(benchmark::kMicrosecond);

// Floor: the same mapping of the same inputs into a reserved stamp list.
void BM_Projection10kFloor(benchmark::State& state)
{
    std::vector<double> frequencies(10000), peakX(10000), peakY(10000);
    for (int i = 0; i < 10000; ++i) {
        frequencies[size_t(i)] = 1 + i * 0.1;
        peakX[size_t(i)] = 1 + i * 0.1;
        peakY[size_t(i)] = (i * 37) % 100;
    }
    const QColor line(0x33, 0x66, 0xff), dot(Qt::red);
    QList<SpectrumToolsItem::Stamp> stamps;
    // Room for 10000 peaks and 10000 lines; clear() keeps the allocation, so the loop measures the
    // mapping and not list growth.
    stamps.reserve(20000);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const double left = odd ? 0.5 : 0.6, right = left + 1005, y0 = -5, dy = 110, w = 1600, h = 600;
        stamps.clear();
        for (int i = 0; i < 10000; ++i) {
            // Maps data to pixels, with y turned over because screen y grows downwards. For i = 1
            // and left = 0.5, x = 0.6 / 1005 * 1600, about 0.96, and y = (1 - 42 / 110) * 600,
            // about 370.9.
            const double px = (peakX[size_t(i)] - left) / (right - left) * w;
            const double py = (1 - (peakY[size_t(i)] - y0) / dy) * h;
            stamps.append({QPointF(px, py), dot, 1.0, SpectrumToolsItem::PeakDot});
        }
        // Lines follow the peaks and need only an x; widths cycle through 1, 2 and 3, and each
        // fifth line is a sideband, as in the script data of BM_Projection10k.
        for (int i = 0; i < 10000; ++i)
            stamps.append({QPointF((frequencies[size_t(i)] - left) / (right - left) * w, 0), line,
                           1.0 + i % 3,
                           i % 5 == 0 ? SpectrumToolsItem::ModulationLine : SpectrumToolsItem::MarkerLine});
        benchmark::DoNotOptimize(stamps.constData());
    }
}
BENCHMARK(BM_Projection10kFloor)->Unit(benchmark::kMicrosecond);

void BM_AtlasRebuild50(benchmark::State& state)
{
    // The colour differs for each i, so the set keeps all 50 keys. The largest product, 49 * 4099
    // = 200,851, fits in the lower 24 bits and leaves the alpha at 0xff.
    std::set<AtlasKey> keys;
    for (quint32 i = 0; i < 50; ++i)
        keys.insert(AtlasKey{int(i % 3), 0xff000000u | (i * 4099), 1.0 + i % 4});
    // The outputs live outside the loop and are handed to build() again each time, so iterations
    // after the first start with the previous result in them.
    ToolsAtlas::Slots sprites;
    QList<QImage> pages;
    for (auto _ : state) {
        ToolsAtlas::build(keys, 1, sprites, pages);
        benchmark::DoNotOptimize(pages.constData());
    }
}
BENCHMARK(BM_AtlasRebuild50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is only the default here: a platform already set in the environment is kept. The
    // choice must be made before the application is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() has removed the flags it knows, so anything left is a mistyped or unknown
    // argument; the program then exits with 1 before running a benchmark.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
