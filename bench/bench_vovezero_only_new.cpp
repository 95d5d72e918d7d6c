// The only-new preparation of a batch over 10 000 stored rows of a tag, each
// with a 10 KB result document, reported as ratio_to_floor:
//   read:        every stored result of the tag read and parsed
//                (DiagnosticResultStore::read);
//   preparation: startBatch with only-new over a point whose 10 recordings
//                are all current (nothing runs): the whole GUI-thread stall,
//                which reads only the rows that can belong to that point;
// against the plain SELECT of the four columns (keys and result text) over a
// connection of the same options, reading every value without parsing the
// JSON. The read lets the database extract the two members the rule needs,
// so it hands over less than the floor does. ratio_to_sqlite3_floor: against
// the same SELECT on SQLite's C interface, prepared once, every read in one
// transaction.
#include "../vovezero/tests/tst_diagnostic_runner_support.h"
#include "bench_floor.h"
#include "bench_sqlite_floor.h"

#include "diagnostics/diagnostic_result_store.h"
#include "vovezero/diagnostics/diagnostic_runner.h"

#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int storedRows = 10000;
constexpr int recordings = 10;
const QString tag = QStringLiteral("bench");

FloorTime g_floorNs;
FloorTime g_sqliteFloorNs;

QString resultText(int bytes)
{
    QJsonArray values;
    for (int i = 0; 12 * i < bytes; ++i)
        values.append(i * 0.125);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"values", values}}).toJson(QJsonDocument::Indented));
}

struct Fixture
{
    batch_test::Plant plant;
    QString path;

    Fixture()
    {
        for (int i = 0; i < recordings; ++i)
            plant.record(0, QStringLiteral("r%1").arg(i), 1 + i);
        path = plant.databasePath();
        // Rows of the point's own recordings from a real run.
        DiagnosticRunner runner;
        runner.setProject(plant.p.get());
        QEventLoop loop;
        QObject::connect(&runner, &DiagnosticRunner::batchFinished, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        const QString point = plant.pointText(0);
        if (runner.startBatch(tag, {{point, "run.js"}}, {point}, false) || runner.running())
            loop.exec();
        runner.setProject(nullptr);
        // The other rows of the tag, of other recordings, in one transaction.
        const QString text = resultText(10 * 1024);
        const QString name = QStringLiteral("bench-fill");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            db.transaction();
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                                         "resultJSON, debugJSON) VALUES (?, ?, ?, ?, ?, '{}')"));
            for (int i = recordings; i < storedRows; ++i) {
                query.addBindValue(plant.pump.toString());
                query.addBindValue(plant.points[1].toString());
                query.addBindValue(QUuid::createUuid().toString());
                query.addBindValue(tag);
                query.addBindValue(text);
                query.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

double nanoseconds(std::chrono::steady_clock::time_point since)
{
    return double(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since)
            .count());
}

void BM_selectFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    double total = 0.0;
    qint64 rows = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const QString name = QStringLiteral("bench-floor");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(f.path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
            db.open();
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.prepare(QStringLiteral(
                "SELECT objectUUID, pointUUID, recordUUID, resultJSON FROM pointResults WHERE tag = ?"));
            query.addBindValue(tag);
            query.exec();
            rows = 0;
            while (query.next()) {
                const QString key =
                    query.value(0).toString() + query.value(1).toString() + query.value(2).toString();
                const QString text = query.value(3).toString();
                benchmark::DoNotOptimize(key.size() + text.size());
                ++rows;
            }
        }
        QSqlDatabase::removeDatabase(name);
        total += nanoseconds(t0);
    }
    if (rows != storedRows)
        state.SkipWithError("the fixture holds another number of rows");
    g_floorNs = total / double(state.iterations());
}

void BM_selectSqliteFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite_floor floor(
        f.path, "SELECT objectUUID, pointUUID, recordUUID, resultJSON FROM pointResults WHERE tag = ?");
    if (!floor.ok())
        state.SkipWithError("the floor's statement was not prepared");
    const QByteArray tagText = tag.toUtf8();
    qint64 rows = 0;
    floor.begin();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        floor.bind(1, tagText);
        rows = 0;
        floor.run([&](sqlite3_stmt* row) {
            benchmark::DoNotOptimize(sqlite_floor::fetchAll(row));
            ++rows;
        });
    }
    g_sqliteFloorNs = nanoseconds(t0) / double(state.iterations());
    floor.commit();
    if (rows != storedRows)
        state.SkipWithError("the fixture holds another number of rows");
}

// The ratio to the floor on SQLite's C interface, beside ratio_to_floor.
void setSqliteRatio(benchmark::State& state, double ns)
{
    if (g_sqliteFloorNs > 0)
        state.counters["ratio_to_sqlite3_floor"] = ns / g_sqliteFloorNs;
}

void BM_storedResultsRead(benchmark::State& state)
{
    Fixture& f = fixture();
    double total = 0.0;
    DiagnosticResultStore::StoredResults stored;
    QString error;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!DiagnosticResultStore::read(f.path, tag, stored, error))
            state.SkipWithError(qPrintable(error));
        total += nanoseconds(t0);
    }
    const double ns = total / double(state.iterations());
    state.counters["rows"] = double(stored.size());
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
    setSqliteRatio(state, ns);
}

void BM_onlyNewPreparation(benchmark::State& state)
{
    Fixture& f = fixture();
    DiagnosticRunner runner;
    runner.setProject(f.plant.p.get());
    const QString point = f.plant.pointText(0);
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool waiting = runner.startBatch(tag, {{point, "run.js"}}, {point}, true, true);
        total += nanoseconds(t0);
        if (!waiting || runner.running()) {
            state.SkipWithError("recordings were not current");
            break;
        }
    }
    runner.setProject(nullptr);
    const double ns = total / double(state.iterations());
    state.counters["stall_ms"] = ns / 1e6;
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
    setSqliteRatio(state, ns);
}

BENCHMARK(BM_selectFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_selectSqliteFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_storedResultsRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_onlyNewPreparation)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}
