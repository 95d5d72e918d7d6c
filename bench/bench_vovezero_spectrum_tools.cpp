// Spectrum line model sync and the spectrum tools item's vertex fill and atlas
// rebuild, each next to its bare floor.

#include "tools_atlas.h"
#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/charts/spectrum_line_model.h"
#include "vovezero/charts/spectrum_tools_item.h"

#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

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
    QVariantList other = base;
    if (state.range(0) == 1) {
        QRandomGenerator random(7);
        std::shuffle(other.begin(), other.end(), random);
    } else if (state.range(0) == 2) {
        std::reverse(other.begin(), other.end());
    }
    SpectrumLineModel model;
    model.sync(base);
    bool flip = false;
    for (auto _ : state) {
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
        QHash<QString, int> keys;
        keys.reserve(rows.size());
        int equal = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows[i].toMap();
            keys.insert(row.value("key").toString(), i);
            equal += row == current[i];
        }
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_LineModelSyncFloor)->Unit(benchmark::kMicrosecond);

struct Stamps
{
    QList<SpectrumToolsItem::Stamp> stamps;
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
    QList<QSGGeometry::TexturedPoint2D> vertices(6 * 10000);
    for (auto _ : state) {
        SpectrumToolsItem::fillVertices(vertices.data(), s.stamps.constData(), s.sprites.constData(), 10000,
                                        300);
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

void BM_AtlasRebuild50(benchmark::State& state)
{
    std::set<AtlasKey> keys;
    for (quint32 i = 0; i < 50; ++i)
        keys.insert(AtlasKey{int(i % 3), 0xff000000u | (i * 4099), 1.0 + i % 4});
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
