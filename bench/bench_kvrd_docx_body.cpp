// The DOCX writer's body walk (no packing): one table of 5000 rows and 8
// columns whose cells use some of 50 placeholders, turned into document XML.
// Floor, in the same binary: reading the same cell texts from the same JSON,
// escaping them and appending them to one text, without placeholders or
// element framing. Reported as the ratio walk / floor.
#include "bench_floor.h"
#include <kvrd/exports/docx_creator.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <memory>

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int rows = 5000;
constexpr int columns = 8;
constexpr int placeholders = 50;

QJsonObject base_data()
{
    QJsonObject data;
    for (int i = 0; i < placeholders; ++i)
        data.insert(QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("value %1").arg(i));
    return data;
}

// Every fourth cell names a placeholder; some hold characters to escape.
QJsonArray table_content()
{
    QJsonArray headers;
    for (int c = 0; c < columns; ++c)
        headers.append(QStringLiteral("Column %1").arg(c));
    QJsonArray body;
    for (int r = 0; r < rows; ++r) {
        QJsonArray row;
        for (int c = 0; c < columns; ++c) {
            const int n = r * columns + c;
            row.append(n % 4 == 0
                           ? QStringLiteral("{key%1} mm/s").arg(n % placeholders, 2, 10, QLatin1Char('0'))
                       : n % 7 == 0 ? QStringLiteral("a < b & c")
                                    : QStringLiteral("%1.%2").arg(r).arg(c));
        }
        body.append(row);
    }
    return QJsonArray{QJsonObject{
        {"type", "table"}, {"id", "t"}, {"title", "Results {key01}"}, {"headers", headers}, {"rows", body}}};
}

void escape_append(QString& out, const QString& text)
{
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
}

double floor_seconds(const QJsonArray& content, int repeats)
{
    const auto start = clock_type::now();
    for (int i = 0; i < repeats; ++i) {
        QString out;
        const QJsonObject table = content.first().toObject();
        for (const QJsonValue& header : table.value(QLatin1String("headers")).toArray())
            escape_append(out, header.toString());
        for (const QJsonValue& row : table.value(QLatin1String("rows")).toArray())
            for (const QJsonValue& cell : row.toArray())
                escape_append(out, cell.toString());
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(clock_type::now() - start).count() / repeats;
}

void BM_docxBodyWalk(benchmark::State& state)
{
    const QJsonObject data = base_data();
    const QJsonArray content = table_content();
    double walk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto creator = std::make_unique<kvrd::exports::docx_creator>(QString(), QString());
        creator->parse_base_data(data);
        state.ResumeTiming();
        const auto start = clock_type::now();
        creator->parse_content(content);
        walk += std::chrono::duration<double>(clock_type::now() - start).count();
        state.PauseTiming();
        creator.reset();
        state.ResumeTiming();
    }
    walk /= double(state.iterations());
    const double floor = medianFloor("walk", [&content] { return floor_seconds(content, 5); });
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["ratio"] = walk / floor;
    state.SetItemsProcessed(state.iterations() * rows * columns);
}
BENCHMARK(BM_docxBodyWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The writer's log lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
