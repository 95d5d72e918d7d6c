// The result table at browser scale: 20 000 results with 10 master values each.
// Measured: attaching a master-value model to every result (extraction of all
// values), data() over every cell, the tab-separated export, and hiding half
// the rows. Floors, in the same binary and over the same JSON:
//   x_extract: master_value::getMasterValue + toNumber of every value;
//   x_string:  one plain build of the same export text from its cells.
#include "bench_floor.h"
#include <kvrd/data/analizerModels/analizer_item.h>
#include <kvrd/data/analizerModels/analizer_points_model.h>
#include <kvrd/data/masterValue/master_value.h>
#include <kvrd/data/masterValue/master_value_item.h>
#include <kvrd/data/masterValue/master_value_model.h>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <chrono>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::data::analizerModels::analizer_item;
using kvrd::data::analizerModels::analizer_points_model;
using kvrd::data::masterValue::master_value;
using kvrd::data::masterValue::master_value_model;

// One pass over the table extracts 20 000 * 10 = 200 000 values.
constexpr int resultCount = 20000;
constexpr int valueCount = 10;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Master value i at {bearing}{m<i>}[0], thresholds 1 / 2 / 3.
QJsonArray masterValues()
{
    // An address lists the innermost step first: 0, "m3", "bearing" leads to element 0 of the
    // array m3 inside the object bearing. The keys must match those that results() writes, or
    // there is nothing to extract.
    QJsonArray array;
    for (int i = 0; i < valueCount; ++i)
        array.append(QJsonObject{{"key", QStringLiteral("m%1").arg(i)},
                                 {"address", QJsonArray{0, QStringLiteral("m%1").arg(i), "bearing"}},
                                 {"ab", 1.0},
                                 {"bc", 2.0},
                                 {"cd", 3.0}});
    return array;
}

// Results as the project store answers them.
const QJsonArray& results()
{
    // Built once, on the first call, and shared by the benchmarks and the floor. Callers fetch it
    // before they start their clock, so building it is not timed.
    static const QJsonArray array = [] {
        QJsonArray list;
        const QString point = QUuid::createUuid().toString();
        // Values run from 0 to 3.999 + 2.25 = 6.249, so they fall below, between and above the
        // thresholds 1, 2 and 3. Result 4001 has 0.001 + 0.5 = 0.501 for m2, because r % 4000
        // starts again at 4000.
        for (int r = 0; r < resultCount; ++r) {
            QJsonObject bearing;
            for (int i = 0; i < valueCount; ++i)
                bearing.insert(QStringLiteral("m%1").arg(i), QJsonArray{0.001 * (r % 4000) + i * 0.25});
            list.append(QJsonObject{
                {"resultID", r + 1},
                {"calcDate", "2024-03-02T14:30:00"},
                {"recordDate", "2024-03-01T08:05:09"},
                {"resultLength", 4096 + r},
                {"debugLength", 120000},
                {"tag", "diag"},
                {"resultJSON", QJsonObject{{"bearing", bearing}, {"state", "ok"}}},
                {"debugJSON", QJsonObject()},
                {"objectOptions", QJsonObject{{"name", "Pump 1"}}},
                {"pointOptions", QJsonObject{{"label", "P-01"}}},
                {"recordOptions", QJsonObject{{"recordFileName", QStringLiteral("r%1.wav").arg(r)},
                                              {"playerComment", "routine"}}},
                {"pointUUID", point},
                {"recordUUID", QUuid::createUuid().toString()},
                {"objectUUID", point}});
        }
        return list;
    }();
    return array;
}

// The extraction floor: every master value of every result, by hand.
double extractFloor(const master_value_model& model, int rounds)
{
    // The resultJSON values are taken out before the clock starts, so the floor times only the
    // walk along the address and the conversion. The list also keeps alive the values whose
    // addresses are passed below.
    QList<QJsonValue> json;
    for (const QJsonValue& result : results())
        json.append(result.toObject().value(QLatin1String("resultJSON")));
    double sum = 0.0;
    const auto start = clock_type::now();
    for (int round = 0; round < rounds; ++round) {
        for (const QJsonValue& result : std::as_const(json)) {
            for (const auto* item : model.getItems()) {
                double x = 0.0;
                if (master_value::toNumber(master_value::getMasterValue(&result, item->address), x))
                    sum += x;
            }
        }
    }
    // The sum is handed over so that the compiler cannot drop the extraction as unused.
    benchmark::DoNotOptimize(sum);
    // Seconds for one round over all results, the unit of the per-iteration times that are divided
    // by it.
    return secondsSince(start) / rounds;
}

// The string floor: the export's cells joined by hand.
double stringFloor(const QString& text, int rounds)
{
    // Splitting the text into cells is preparation and stays outside the clock; only the joining
    // is timed.
    QList<QStringList> cells;
    // The newline at the end of the text would leave an empty last piece, which is skipped so that
    // it adds no line.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        cells.append(line.split(u'\t'));
    qsizetype size = 0;
    const auto start = clock_type::now();
    for (int round = 0; round < rounds; ++round) {
        QString built;
        for (const QStringList& line : std::as_const(cells)) {
            // Expects each line to end with a tab. The line a, tab, b, tab splits into a, b and an
            // empty piece; stopping before the last piece writes back the same line. Without the
            // closing tab the last cell would be lost.
            for (qsizetype i = 0; i + 1 < line.size(); ++i) {
                built += line.at(i);
                built += u'\t';
            }
            built += u'\n';
        }
        // Adding up the sizes gives every round a result that is used after the loop.
        size += built.size();
    }
    benchmark::DoNotOptimize(size);
    return secondsSince(start) / rounds;
}

// The model starts without master values, and the first iteration attaches them. Later iterations
// attach the same master-value model again to the same results.
void BM_setMasterValueModelForAll(benchmark::State& state)
{
    master_value_model values(masterValues());
    analizer_points_model model(nullptr, results(), nullptr);
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        model.setMasterValueModelForAll(&values);
        timed += secondsSince(start);
    }
    // Seconds per iteration over seconds per floor round: 60 ms against a floor of 20 ms gives 3.
    state.counters["x_extract"] = timed / double(state.iterations()) /
                                  medianFloor("extract", [&values] { return extractFloor(values, 3); });
}
BENCHMARK(BM_setMasterValueModelForAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The master values are attached in the constructor, before the clock starts, so the loop measures
// reading alone.
void BM_dataOfEveryCell(benchmark::State& state)
{
    master_value_model values(masterValues());
    analizer_points_model model(nullptr, results(), &values);
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        for (int row = 0; row < rows; ++row) {
            // Creating the index is part of the time for each cell, as it would be for a view that
            // asks for the data.
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
        }
        timed += secondsSince(start);
    }
    state.counters["cells"] = double(rows) * columns;
    state.counters["x_extract"] = timed / double(state.iterations()) /
                                  medianFloor("extract", [&values] { return extractFloor(values, 3); });
}
BENCHMARK(BM_dataOfEveryCell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_getCSVBuffer(benchmark::State& state)
{
    master_value_model values(masterValues());
    analizer_points_model model(nullptr, results(), &values);
    // Declared outside the loop because the export of the last iteration is needed afterwards, for
    // the character count and as the input of the string floor.
    QString text;
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        text = model.getCSVBuffer();
        timed += secondsSince(start);
    }
    state.counters["chars"] = double(text.size());
    state.counters["x_string"] =
        timed / double(state.iterations()) / medianFloor("string", [&text] { return stringFloor(text, 3); });
}
BENCHMARK(BM_getCSVBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_hideHalfTheRows(benchmark::State& state)
{
    master_value_model values(masterValues());
    double timed = 0.0;
    // Hiding changes the model, so each iteration needs a fresh one. Building it and collecting
    // the indexes is done while the benchmark's timer is paused.
    for (auto _ : state) {
        state.PauseTiming();
        analizer_points_model model(nullptr, results(), &values);
        QList<QModelIndex> half;
        // Takes rows 0, 2, 4 up to 19998, which are 10 000 indexes. They are all collected before
        // the first row is hidden, while the row numbers still hold.
        for (int row = 0; row < model.rowCount(); row += 2)
            half.append(model.index(row, 0));
        state.ResumeTiming();
        // x_extract rests on this clock, which covers nothing but hideResults.
        const auto start = clock_type::now();
        model.hideResults(half);
        timed += secondsSince(start);
        state.PauseTiming();
        // A model that hid too few or too many rows ends the benchmark with an error, so that its
        // time is not taken for a result.
        if (model.rowCount() != resultCount / 2)
            state.SkipWithError("half the rows should remain");
        state.ResumeTiming();
    }
    state.counters["x_extract"] = timed / double(state.iterations()) /
                                  medianFloor("extract", [&values] { return extractFloor(values, 3); });
}
BENCHMARK(BM_hideHalfTheRows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Written out because the application object must exist before the first benchmark runs and stay
// alive until the last one ends.
int main(int argc, char** argv)
{
    // Brushes need a GUI application; run with QT_QPA_PLATFORM=offscreen.
    QGuiApplication app(argc, argv);
    // The items' destructor lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
