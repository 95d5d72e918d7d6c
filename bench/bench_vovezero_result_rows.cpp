// Stored diagnostic rows, reported as ratio_to_floor: one pointResults row
// (10 KB result, 100 KB debug document) written over a connection of its own
// opened and removed per row, against the same replacing insert over one kept
// connection; and, as ratio_to_sqlite3_floor, against that insert on SQLite's C
// interface (one statement prepared once, the rows in one transaction).
#include "bench_floor.h"
#include "bench_sqlite_floor.h"
#include "diagnostics/diagnostic_result_store.h"

#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Times the same one-row insert three ways, each benchmark on a fresh temporary database. The two
// floor benchmarks leave their mean nanoseconds per row in the globals here, and the
// connection-per-row benchmark divides its own mean by them. The floors therefore have to be
// registered, and so run, before it. The library may call a benchmark function several times with
// growing iteration counts; each call overwrites the global, so the value of the last call stays.
FloorTime g_floorNs;
FloorTime g_sqliteFloorNs;

// The size is approximate: 12 bytes of text are allowed per number, so 10 * 1024 gives 854 values
// (12 * 853 = 10236 is the last product below 10240) and 100 * 1024 gives 8534.
QJsonObject documentOf(int bytes)
{
    QJsonArray values;
    for (int i = 0; 12 * i < bytes; ++i)
        values.append(i * 0.125);
    return QJsonObject{{"values", values}};
}

struct Store
{
    // Removes the folder, and the database in it, when the Store is destroyed, so a benchmark has
    // to declare its Store before any connection to the file.
    QTemporaryDir dir;
    QString path;
    DiagnosticResultStore::Row row;

    Store()
    {
        // The inserts rely on the pointResults table set up here, and the path below has to match
        // the file name that init derives from the folder and "bench".
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("bench"), false);
        path = dir.path() + QStringLiteral("/bench_local_storage.sqlite");
        row.objectUuid = QUuid::createUuid();
        row.pointUuid = QUuid::createUuid();
        row.tag = QStringLiteral("bench");
        row.result = documentOf(10 * 1024);
        row.debug = documentOf(100 * 1024);
        row.recordDate = QDateTime::currentDateTime();
    }
};

void BM_keptConnectionFloor(benchmark::State& state)
{
    Store store;
    const QString name = QStringLiteral("bench-floor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(store.path);
        db.open();
        QSqlQuery query(db);
        query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
            "debugJSON, objectOptions, pointOptions, recordOptions, recordDate, calcDate) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Opening and preparing stay outside the clock; the mean covers serialising, binding and
        // executing.
        const auto t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            const auto text = [](const QJsonObject& o) {
                return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
            };
            // Binding is positional, so the calls follow the column list exactly. After exec, the
            // next addBindValue starts again at the first placeholder.
            query.addBindValue(store.row.objectUuid.toString());
            query.addBindValue(store.row.pointUuid.toString());
            query.addBindValue(QUuid::createUuid().toString());
            query.addBindValue(store.row.tag);
            query.addBindValue(text(store.row.result));
            query.addBindValue(text(store.row.debug));
            query.addBindValue(text({}));
            query.addBindValue(text({}));
            query.addBindValue(text({}));
            query.addBindValue(store.row.recordDate);
            query.addBindValue(QDateTime::currentDateTime());
            // No transaction is open, so SQLite commits each row by itself.
            benchmark::DoNotOptimize(query.exec());
        }
        g_floorNs =
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count()) /
            double(state.iterations());
    }
    // The block above has to end first: removing a connection while a QSqlDatabase or QSqlQuery
    // still uses it leaves that query broken and makes Qt warn.
    QSqlDatabase::removeDatabase(name);
}

void BM_keptConnectionSqliteFloor(benchmark::State& state)
{
    Store store;
    sqlite_floor floor(store.path,
                       "INSERT OR REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, "
                       "resultJSON, debugJSON, objectOptions, pointOptions, recordOptions, "
                       "recordDate, calcDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Values that stay the same for every row are converted once, before the clock starts. The two
    // documents are serialised again per row, as in the Qt floor.
    const QByteArray object = store.row.objectUuid.toString().toUtf8();
    const QByteArray point = store.row.pointUuid.toString().toUtf8();
    const QByteArray tag = store.row.tag.toUtf8();
    const QByteArray recorded = store.row.recordDate.toString(Qt::ISODateWithMs).toUtf8();
    const auto t0 = std::chrono::steady_clock::now();
    // begin and commit both fall inside the timed span, so the cost of the single commit is spread
    // over all the rows.
    floor.begin();
    for (auto _ : state) {
        const auto text = [](const QJsonObject& o) {
            return QJsonDocument(o).toJson(QJsonDocument::Indented);
        };
        const QByteArray record = QUuid::createUuid().toString().toUtf8();
        const QByteArray result = text(store.row.result);
        const QByteArray debug = text(store.row.debug);
        const QByteArray empty = text({});
        const QByteArray calculated = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
        // SQLite numbers parameters from 1, hence the increment before use: object gets 1 and
        // calculated gets 11. The empty object is bound three times, for the three options
        // columns.
        int v = 0;
        for (const QByteArray* value : {&object, &point, &record, &tag, &result, &debug, &empty, &empty,
                                        &empty, &recorded, &calculated})
            floor.bind(++v, *value);
        benchmark::DoNotOptimize(floor.run());
    }
    floor.commit();
    if (!floor.ok())
        state.SkipWithError("the floor's statement was not prepared");
    g_sqliteFloorNs =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                   .count()) /
        double(state.iterations());
}

void BM_connectionPerRow(benchmark::State& state)
{
    Store store;
    QString error;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Store leaves recordUuid unset; a new one per row matches what both floors bind.
        store.row.recordUuid = QUuid::createUuid();
        benchmark::DoNotOptimize(DiagnosticResultStore::write(store.path, store.row, error));
    }
    const double ns =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                   .count()) /
        double(state.iterations());
    // A floor left out by a benchmark filter has no time to divide by, so its ratio is not
    // reported. With 2 ms per row here and 0.5 ms in the floor, the ratio is 4.
    if (g_floorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs;
    if (g_sqliteFloorNs > 0)
        state.counters["ratio_to_sqlite3_floor"] = ns / g_sqliteFloorNs;
}

// Wall time is used because a committing insert spends much of its time waiting for the disk,
// which CPU time would not show.
BENCHMARK(BM_keptConnectionFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keptConnectionSqliteFloor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_connectionPerRow)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
