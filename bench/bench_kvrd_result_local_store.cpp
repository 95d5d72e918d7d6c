// The result store on large rows and large tables. Each operation runs next to
// its floor in the same binary:
//   export (4, 16, 64 MiB): one SELECT CAST(resultJSON AS BLOB) into memory and a plain file write;
//     also both columns each written to a committed save file (x_durable_*), as the export writes them;
//   import:    a bare INSERT of the same text on a connection with the store's pragmas;
//   inventory/list over 100 000 rows of 50 points: a bare SELECT of the same columns.
// Each floor also runs on SQLite's C interface (one statement prepared once,
// one transaction): the x_sqlite3_* ratios.
#include "bench_floor.h"
#include "bench_sqlite_floor.h"

#include <kvrd/data/sync/result_local_store.h>
#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <memory>

namespace {

using kvrd::data::sync::result_local_store;
using clock_type = std::chrono::steady_clock;

// Points at the temporary folder that main owns. It is null until main sets it just before the
// benchmarks run, so code that builds a path from it must not run during static initialisation.
QTemporaryDir* scratch = nullptr;

// 67 108 864 bytes. The cast comes before the shift, so the arithmetic is done in qsizetype.
constexpr qsizetype large_bytes = qsizetype(64) << 20;
constexpr int table_rows = 100000;
// Rows are dealt to the points in turn, so 100 000 rows over 50 points give each point 2 000 rows.
constexpr int table_points = 50;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Builds a repeatable id from two decimal numbers: uuidOf(2, 7) is
// {00000002-0000-4000-8000-000000000007}. Giving each use its own kind keeps ids with the same
// index apart: 1 for objects, 2 for points, 3 for records, 4 and 5 for the records of the two
// insert floors.
QString uuidOf(int kind, int index)
{
    return QStringLiteral("{%1-0000-4000-8000-%2}")
        .arg(kind, 8, 10, QLatin1Char('0'))
        .arg(index, 12, 10, QLatin1Char('0'));
}

// A JSON object of exactly the given size: six bytes before the filler and two after it make the 8
// that are subtracted. The size must be at least 8, and the fill character must be plain ASCII
// that JSON need not escape, since callers convert the text with fromLatin1 and count on the size
// staying the same.
QByteArray documentOf(qsizetype bytes, char fill)
{
    return "{\"s\":\"" + QByteArray(bytes - 8, fill) + "\"}";
}

// A plain connection with the store's pragmas, removed with the object.
class plain_connection
{
public:
    // The random name lets several connections exist side by side; addDatabase would replace an
    // existing connection of the same name.
    explicit plain_connection(const QString& path)
        : name(QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        query.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    // Qt wants no query or database handle in use when a connection is removed. Callers therefore
    // declare this object before their queries, so that the queries are destroyed first.
    ~plain_connection() { QSqlDatabase::removeDatabase(name); }
    // The false stops Qt from opening the connection as a side effect of looking it up.
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};

// A new project database in its own folder; returns its path.
QString newDatabase(const QString& name)
{
    const QString dir = scratch->filePath(name);
    QDir().mkpath(dir);
    // This init sets up the tables that the benchmarks fill; nothing else here creates them. The
    // "bench" passed to it is also the start of the file name returned below, so the two must
    // change together.
    kvrd::storage::local_storage store;
    store.init(dir + QLatin1Char('/'), QStringLiteral("bench"), false);
    return dir + QStringLiteral("/bench_local_storage.sqlite");
}

// Points map to objects by remainder, so points 0 to 49 share 5 objects with 10 points each. Both
// dates are constants, which leaves all rows equal when sorted by date.
void insertPointRow(QSqlDatabase database, int point, int record, const QByteArray& result)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral(
        "INSERT INTO pointResults (objectUUID,pointUUID,recordUUID,tag,resultJSON,debugJSON,objectOptions,"
        "pointOptions,recordOptions,recordDate,calcDate) VALUES (?,?,?,'diag',?,'{}','{\"o\":1}',"
        "'{\"label\":\"P\"}','{\"rate\":25600}','2024-05-01T10:00:00.000','2024-05-01T10:05:00.000')"));
    query.addBindValue(uuidOf(1, point % 5));
    query.addBindValue(uuidOf(2, point));
    query.addBindValue(uuidOf(3, record));
    // Bound as a QString, the document is stored as text and not as a blob, which is why the
    // readers cast it.
    query.addBindValue(QString::fromLatin1(result));
    query.exec();
}

// Export of a result of range(0) MiB, read in 65536-byte pieces; the 4, 16 and
// 64 MiB runs show whether the cost grows with the size alone.
void BM_export(benchmark::State& state)
{
    const qsizetype bytes = qsizetype(state.range(0)) << 20;
    const QString path = newDatabase(QStringLiteral("export%1").arg(state.range(0)));
    const QByteArray result = documentOf(bytes, 'e');
    {
        // The inner scope closes this connection before the store is called on the same file.
        plain_connection plain(path);
        insertPointRow(plain.database(), 0, 0, result);
    }
    QString error;
    // The table holds just the row inserted above, so element 0 is the record to export.
    const QJsonObject record = result_local_store::list(path, {}, error).at(0).toObject();
    // The floors write into this folder too, and nothing in this function creates it, so they have
    // to stay after the export loop.
    const QString dir = scratch->filePath(QStringLiteral("export%1/job").arg(state.range(0)));

    const auto start = clock_type::now();
    for (auto _ : state) {
        QJsonObject snapshot;
        if (!result_local_store::exportResult(path, record, dir, snapshot, error))
            state.SkipWithError(qPrintable(error));
    }
    const double perExport = secondsSince(start) / double(state.iterations());

    // Floor: the column read whole into memory and written to a plain file.
    const std::string size = std::to_string(state.range(0)) + " MiB";
    const double floor = medianFloor("export " + size, [&] {
        // The clock starts before the connection is opened, because exportResult is also handed a
        // path and not an open connection. The elapsed time is read before the locals are
        // destroyed, so closing them is not counted.
        const auto floorStart = clock_type::now();
        plain_connection plain(path);
        QSqlQuery query(plain.database());
        // The cast lets the driver hand over raw bytes; plain text would arrive as a UTF-16
        // QString and need converting back.
        query.exec(QStringLiteral("SELECT CAST(resultJSON AS BLOB) FROM pointResults"));
        query.next();
        const QByteArray bytes = query.value(0).toByteArray();
        QFile file(dir + QStringLiteral("/floor.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return secondsSince(floorStart);
    });

    // The same floor on SQLite's C interface: the value is written from
    // SQLite's own buffer.
    const double sqliteFloor = medianFloor("export sqlite3 " + size, [&] {
        const auto sqliteStart = clock_type::now();
        sqlite_floor sqlite(path, "SELECT CAST(resultJSON AS BLOB) FROM pointResults");
        QFile file(dir + QStringLiteral("/floor.json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        sqlite.begin();
        sqlite.run([&](sqlite3_stmt* row) {
            // SQLite's buffer is valid only until the statement moves on, so it is written inside
            // the callback. The value is already a blob, so neither call converts it and their
            // order does not matter.
            file.write(static_cast<const char*>(sqlite3_column_blob(row, 0)), sqlite3_column_bytes(row, 0));
        });
        sqlite.commit();
        return secondsSince(sqliteStart);
    });

    // The durable floor: both columns read whole and each written to a save
    // file that is committed (synced to the disk and renamed into place), as
    // the export's two files are.
    const double durableFloor = medianFloor("export durable " + size, [&] {
        const auto durableStart = clock_type::now();
        plain_connection plain(path);
        QSqlQuery query(plain.database());
        query.exec(
            QStringLiteral("SELECT CAST(resultJSON AS BLOB),CAST(debugJSON AS BLOB) FROM pointResults"));
        query.next();
        // The debug column holds only "{}", so the second pass writes two bytes and its cost is
        // nearly all in the commit.
        for (int column = 0; column < 2; ++column) {
            const QByteArray bytes = query.value(column).toByteArray();
            QSaveFile file(
                dir + (column == 0 ? QStringLiteral("/floor.json") : QStringLiteral("/floor-debug.json")));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.commit();
        }
        return secondsSince(durableStart);
    });
    state.SetBytesProcessed(state.iterations() * bytes);
    // Each ratio is the store's time over a floor's time: 300 ms against a floor of 100 ms gives
    // 3.
    state.counters["x_select_and_write"] = perExport / floor;
    state.counters["x_sqlite3_select_and_write"] = perExport / sqliteFloor;
    state.counters["x_durable_select_and_write"] = perExport / durableFloor;
}
// A fixed count also stops the library from calling the function again to find one, which would
// repeat the setup in the same folder.
BENCHMARK(BM_export)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_import64MiB(benchmark::State& state)
{
    const QString path = newDatabase(QStringLiteral("import"));
    const QString dir = scratch->filePath(QStringLiteral("import/download"));
    QDir().mkpath(dir);
    const QByteArray result = documentOf(large_bytes, 'i');
    const QByteArray debug = documentOf(4096, 'd');
    for (const auto& [name, bytes] : {std::pair{"/result.json", &result}, std::pair{"/debug.json", &debug}}) {
        // Each file is closed at the end of its pass, so its content is complete before the import
        // reads it.
        QFile file(dir + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write(*bytes);
    }
    // Sizes and hashes are computed from the same arrays that were written to the files, so they
    // follow any change of the test data. The category goes with the analizerResults table that
    // the loop empties.
    QJsonObject metadata{
        {"category", "analizer"},
        {"point_uuid", uuidOf(2, 0)},
        {"calc_date", "2024-05-01T10:05:00.000"},
        {"record_date", "2024-05-01T10:00:00.000"},
        {"point_options", QJsonObject{{"label", "P"}}},
        {"record_options", QJsonObject{{"rate", 25600}}},
        {"result_size", result.size()},
        {"debug_size", debug.size()},
        {"result_sha256",
         QString::fromLatin1(QCryptographicHash::hash(result, QCryptographicHash::Sha256).toHex())},
        {"debug_sha256",
         QString::fromLatin1(QCryptographicHash::hash(debug, QCryptographicHash::Sha256).toHex())},
    };

    int record = 0;
    // Sums the importResult calls alone; the clean-up between them stays out of the ratios.
    double seconds = 0;
    for (auto _ : state) {
        metadata["record_uuid"] = uuidOf(3, record++);
        QString error;
        const auto start = clock_type::now();
        if (!result_local_store::importResult(path, metadata, dir, false, {}, error))
            state.SkipWithError(qPrintable(error));
        seconds += secondsSince(start);
        state.PauseTiming();
        plain_connection plain(path);
        // Emptying the table gives each import the same starting point. The temporary query ends
        // with the statement, before its connection is removed.
        QSqlQuery(plain.database()).exec(QStringLiteral("DELETE FROM analizerResults"));
        state.ResumeTiming();
    }
    const double perImport = seconds / double(state.iterations());

    // Floor: the same text bound whole in one INSERT.
    const QString resultText = QString::fromLatin1(result);
    const QString debugText = QString::fromLatin1(debug);
    int floorRun = 0;
    const double floorSeconds = medianFloor("insert", [&] {
        plain_connection plain(path);
        QSqlQuery query(plain.database());
        query.prepare(
            QStringLiteral("INSERT INTO analizerResults (pointUUID,recordUUID,resultJSON,debugJSON,"
                           "pointOptions,recordOptions,recordDate,calcDate) VALUES (?,?,?,?,'{}','{}',"
                           "'2024-05-01T10:00:00.000','2024-05-01T10:05:00.000')"));
        query.addBindValue(uuidOf(2, 1));
        query.addBindValue(uuidOf(4, floorRun++));
        query.addBindValue(resultText);
        query.addBindValue(debugText);
        // Preparing and binding are left out. With no explicit transaction, exec also commits, so
        // the wait for the disk is part of the time.
        const auto start = clock_type::now();
        query.exec();
        const double taken = secondsSince(start);
        QSqlQuery(plain.database()).exec(QStringLiteral("DELETE FROM analizerResults"));
        return taken;
    });

    // The same floor on SQLite's C interface: the UTF-8 text bound as it is,
    // in one transaction.
    int sqliteRun = 0;
    const double sqliteSeconds = medianFloor("insert sqlite3", [&] {
        sqlite_floor sqlite(path, "INSERT INTO analizerResults (pointUUID,recordUUID,resultJSON,debugJSON,"
                                  "pointOptions,recordOptions,recordDate,calcDate) VALUES (?,?,?,?,'{}','{}',"
                                  "'2024-05-01T10:00:00.000','2024-05-01T10:05:00.000')");
        // Named variables keep the bytes alive until the statement has run.
        const QByteArray point = uuidOf(2, 1).toUtf8();
        const QByteArray recordUuid = uuidOf(5, sqliteRun++).toUtf8();
        sqlite.bind(1, point);
        sqlite.bind(2, recordUuid);
        sqlite.bind(3, result);
        sqlite.bind(4, debug);
        const auto start = clock_type::now();
        // Begin and commit are inside the timed part, to match the commit that exec makes in the
        // floor above.
        sqlite.begin();
        sqlite.run();
        sqlite.commit();
        const double taken = secondsSince(start);
        sqlite.exec("DELETE FROM analizerResults");
        return taken;
    });
    state.SetBytesProcessed(state.iterations() * large_bytes);
    state.counters["x_bare_insert"] = perImport / floorSeconds;
    state.counters["x_sqlite3_insert"] = perImport / sqliteSeconds;
}
BENCHMARK(BM_import64MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Builds the large table on the first call and returns the same path afterwards. The inventory and
// list benchmarks share it, so they must only read from it.
const QString& tablePath()
{
    static const QString path = [] {
        const QString file = newDatabase(QStringLiteral("table"));
        plain_connection plain(file);
        QSqlDatabase database = plain.database();
        // One transaction for all rows; otherwise each of the 100 000 inserts would commit and
        // wait for the disk on its own.
        database.transaction();
        const QByteArray result = documentOf(256, 'r');
        // Row 123 gets point 23, record 123 and, through insertPointRow, object 3.
        for (int i = 0; i < table_rows; ++i)
            insertPointRow(database, i % table_points, i, result);
        database.commit();
        return file;
    }();
    return path;
}

// Floor: the same columns read by a bare SELECT, each value fetched.
double bareSelectSeconds(const QString& statement)
{
    plain_connection plain(tablePath());
    QSqlQuery query(plain.database());
    // Forward-only keeps Qt from caching the rows already passed, which would add to the floor.
    query.setForwardOnly(true);
    const auto start = clock_type::now();
    query.exec(statement);
    // The column count comes from the executed statement, so the function works for any SELECT.
    const int columns = query.record().count();
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(query.value(c));
    }
    return secondsSince(start);
}

// The same floor on SQLite's C interface, in one transaction.
double sqliteSelectSeconds(const QByteArray& statement)
{
    sqlite_floor floor(tablePath(), statement);
    qsizetype bytes = 0;
    const auto start = clock_type::now();
    floor.begin();
    floor.run([&](sqlite3_stmt* row) { bytes += sqlite_floor::fetchAll(row); });
    floor.commit();
    // Using the sum keeps the compiler from dropping the reads that produced it.
    benchmark::DoNotOptimize(bytes);
    return secondsSince(start);
}

void BM_inventory(benchmark::State& state)
{
    // Fetched before the clock starts, since the first call may have to build the table.
    const QString& path = tablePath();
    const auto start = clock_type::now();
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(result_local_store::inventory(path, error));
    }
    const double perCall = secondsSince(start) / double(state.iterations());
    // length() of text counts characters; the cast makes it count bytes.
    const char* const statement =
        "SELECT resultId,pointUUID,recordUUID,calcDate,recordDate,length(CAST(resultJSON AS BLOB)),"
        "length(CAST(debugJSON AS BLOB)),objectUUID,tag FROM pointResults";
    const double floor =
        medianFloor("inventory", [&] { return bareSelectSeconds(QString::fromLatin1(statement)); });
    state.SetItemsProcessed(state.iterations() * table_rows);
    state.counters["x_bare_select"] = perCall / floor;
    state.counters["x_sqlite3_select"] =
        perCall / medianFloor("inventory sqlite3", [&] { return sqliteSelectSeconds(statement); });
}
// No iteration count is fixed, so the library may call the function several times while it looks
// for one; the shared table keeps that cheap.
BENCHMARK(BM_inventory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_list(benchmark::State& state)
{
    const QString& path = tablePath();
    const auto start = clock_type::now();
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(result_local_store::list(path, {}, error));
    }
    const double perCall = secondsSince(start) / double(state.iterations());
    // Since all rows have the same calcDate, resultId settles the order and the newest row comes
    // first.
    const char* const statement =
        "SELECT resultId,pointUUID,recordUUID,recordDate,calcDate,pointOptions,recordOptions,"
        "length(CAST(resultJSON AS BLOB)),length(CAST(debugJSON AS BLOB)),objectUUID,tag,objectOptions "
        "FROM pointResults ORDER BY calcDate DESC,resultId DESC";
    const double floor =
        medianFloor("list", [&] { return bareSelectSeconds(QString::fromLatin1(statement)); });
    state.SetItemsProcessed(state.iterations() * table_rows);
    state.counters["x_bare_select"] = perCall / floor;
    state.counters["x_sqlite3_select"] =
        perCall / medianFloor("list sqlite3", [&] { return sqliteSelectSeconds(statement); });
}
BENCHMARK(BM_list)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Discards all Qt messages, including warnings about connections still in use. Remove it while
    // debugging a change here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Declared after the application object, so the folder and its databases are deleted first
    // when main returns.
    auto dir = std::make_unique<QTemporaryDir>();
    scratch = dir.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
