// Result rows of the project database: storing results with their debug
// documents, and reading the latest results of a point from a large table.
// Each hot path runs next to its floor in the same binary:
//   storing: a statement prepared once on a plain connection with the same
//            pragmas, and a raw write + fdatasync of the same bytes;
//   reading: the same query prepared once, its values fetched as text
//            without building row objects.
// Each database floor also runs on SQLite's C interface (one statement
// prepared once, the rows or reads in one transaction): the x_sqlite3_* ratios.
#include "bench_floor.h"
#include "bench_sqlite_floor.h"

#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Borrowed from the unique_ptr in main(), which sets it before printPlan(). readFixture() and
// BM_storePointResult() dereference it without a check, so neither may run earlier.
QTemporaryDir* scratch = nullptr;

constexpr int points = 50;
constexpr int recordingsPerPoint = 2000;
// Recordings take their tag from r % tags, so each tag holds 500 of a point's 2000 recordings,
// more than the 100 rows that lastArgs() asks for.
constexpr int tags = 4;
constexpr int pointsPerObject = 5;

// The store's query of the latest point results, for its plan and its floor.
const char* const last_results_sql =
    "SELECT resultId, objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, objectOptions, "
    "pointOptions, "
    "recordOptions, recordDate, calcDate FROM pointResults WHERE pointUUID=:pointUUID AND +tag=:tag AND "
    "objectUUID=:objectUUID ORDER BY recordDate DESC LIMIT :count";

// Builds the same id for the same pair each time, so readers can name rows that the fixture wrote.
// Both numbers are zero-padded decimals: uuidOf(3, 34002) gives
// {00000003-0000-4000-8000-000000034002}. The kind keeps the id ranges apart: objects use 1,
// points 2, records 3, and the insert floors 7, 8 and 9.
QString uuidOf(int kind, int index)
{
    return QStringLiteral("{%1-0000-4000-8000-%2}")
        .arg(kind, 8, 10, QLatin1Char('0'))
        .arg(index, 12, 10, QLatin1Char('0'));
}

// The fixed text around the fill takes 25 characters, so 1024 gives 1025 characters. Sizes below
// 24 give an empty spectrum instead of a negative fill length. The output is ASCII, so its
// character count is also its UTF-8 byte count.
QString documentOf(int bytes, char fill)
{
    // A JSON object of about the given size.
    return QStringLiteral("{\"spectrum\":\"%1\",\"ok\":true}")
        .arg(QString(qMax(0, bytes - 24), QLatin1Char(fill)));
}

// A plain connection of the benchmark with the store's pragmas.
class plain_connection
{
public:
    // The random part of the name keeps connections apart, since Qt registers them by name and
    // addDatabase() replaces one that has the same name.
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
    // removeDatabase() expects that no query or handle still uses the connection. Callers
    // therefore declare their QSqlQuery and QSqlDatabase objects after the plain_connection, so
    // that those are destroyed first.
    ~plain_connection() { QSqlDatabase::removeDatabase(name); }
    // The false argument returns the handle without trying to open it, as the constructor has
    // already done that.
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Floor of a stored row: the same insert prepared once.
double rawInsertSeconds(const QString& path, int rows, const QString& result, const QString& debug)
{
    // Opening the connection and preparing the statement come before the clock starts, so the
    // result covers only binding and executing.
    plain_connection plain(path);
    QSqlQuery query(plain.database());
    query.prepare(
        QStringLiteral("REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
                       "debugJSON, objectOptions, "
                       "pointOptions, recordOptions, recordDate, calcDate) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    const QDateTime now = QDateTime::currentDateTime();
    const auto start = clock_type::now();
    for (int i = 0; i < rows; ++i) {
        // Every run reuses record ids from 0 up. With REPLACE, a row that collides on a unique key
        // displaces the old one, where a plain INSERT would fail. Building the values is inside
        // the timed loop.
        const QVariantList values = {
            uuidOf(9, 0), uuidOf(9, 1),         uuidOf(8, i),         QStringLiteral("floor"), result,
            debug,        QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("{}"),    now,
            now};
        for (int v = 0; v < values.size(); ++v)
            query.bindValue(v, values[v]);
        // No transaction is open here, so each exec() commits its own row and pays for its own
        // sync. The C interface floor spreads one commit over all its rows, so the two floors
        // differ by more than Qt's overhead.
        query.exec();
    }
    return secondsSince(start) / rows;
}

// The same floor on SQLite's C interface, the rows in one transaction.
double sqliteInsertSeconds(const QString& path, int rows, const QString& result, const QString& debug)
{
    sqlite_floor floor(path, "REPLACE INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, "
                             "debugJSON, objectOptions, pointOptions, recordOptions, recordDate, calcDate) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    // Text is prepared by hand because this path binds UTF-8 bytes and has no QVariant conversion.
    // All of it, the record ids included, is ready before the clock starts.
    const QByteArray now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    const QByteArray resultText = result.toUtf8();
    const QByteArray debugText = debug.toUtf8();
    const QByteArray object = uuidOf(9, 0).toUtf8();
    const QByteArray point = uuidOf(9, 1).toUtf8();
    const QByteArray tag("floor");
    const QByteArray empty("{}");
    std::vector<QByteArray> records;
    for (int i = 0; i < rows; ++i)
        records.push_back(uuidOf(7, i).toUtf8());
    const auto start = clock_type::now();
    floor.begin();
    for (int i = 0; i < rows; ++i) {
        // SQLite numbers parameters from 1, so v is incremented before each bind; QSqlQuery's
        // positional binds above start at 0.
        int v = 0;
        const QByteArray& record = records[size_t(i)];
        for (const QByteArray* value :
             {&object, &point, &record, &tag, &resultText, &debugText, &empty, &empty, &empty, &now, &now})
            floor.bind(++v, *value);
        floor.run();
    }
    // The commit comes before the clock is read, so its sync is part of the time shared out over
    // the rows.
    floor.commit();
    return floor.ok() ? secondsSince(start) / rows : 0.0;
}

// Floor of durability: the row's bytes written and synced to a plain file.
double writeSyncSeconds(const QString& path, int rows, qsizetype bytes)
{
    const QByteArray block(bytes, 'w');
    // Truncating makes each run start from an empty file, so every write extends it and
    // fdatasync() must also flush the new file size.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto start = clock_type::now();
    for (int i = 0; i < rows; ++i) {
        if (::write(fd, block.constData(), size_t(block.size())) != block.size())
            break;
        ::fdatasync(fd);
    }
    // The time is taken before close(), which is not part of the floor.
    const double seconds = secondsSince(start) / rows;
    ::close(fd);
    return seconds;
}

void BM_storePointResult(benchmark::State& state)
{
    const int resultKb = int(state.range(0));
    // The library may call this function several times while it settles on an iteration count. A
    // new folder each time means that each call starts with an empty database.
    const QString dir =
        scratch->path() +
        QStringLiteral("/store%1_%2").arg(resultKb).arg(QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(dir);
    kvrd::storage::local_storage store;
    store.init(dir + QLatin1Char('/'), QStringLiteral("bench"), false);
    const QString result = documentOf(resultKb * 1024, 'r');
    const QString debug = documentOf(100 * 1024, 'd');
    const QString options = documentOf(512, 'o');

    // Counts across all iterations, so each stored row has a record id of its own and the table
    // grows during the run.
    int row = 0;
    const auto start = clock_type::now();
    for (auto _ : state) {
        const QDateTime now = QDateTime::currentDateTime();
        store.insertPointResult(uuidOf(1, 0), uuidOf(2, 0), uuidOf(3, row++), QStringLiteral("diag"), result,
                                debug, options, options, options, now, now);
    }
    // Taken before the floors run, so their time does not count towards the store's.
    const double perRow = secondsSince(start) / double(state.iterations());

    // With a 1 KiB result this is 1025 + 102401 + 3 * 513 = 104965 bytes: the debug document
    // dominates at every size. Ids, tag and dates are left out.
    const qsizetype bytes = (result.size() + debug.size() + 3 * options.size());
    // Each floor run writes 20 rows; its median over the runs is kept per size.
    constexpr int floorRows = 20;
    const std::string size = std::to_string(state.range(0));
    // The floors insert into the file that the store has just created and filled, so they meet the
    // same schema and indexes.
    const QString database = dir + QStringLiteral("/bench_local_storage.sqlite");
    const double rawInsert =
        medianFloor("raw " + size, [&] { return rawInsertSeconds(database, floorRows, result, debug); });
    const double sqliteInsert = medianFloor(
        "sqlite3 " + size, [&] { return sqliteInsertSeconds(database, floorRows, result, debug); });
    const double writeSync = medianFloor("fsync " + size, [&] {
        return writeSyncSeconds(dir + QStringLiteral("/raw.bin"), floorRows, bytes);
    });
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Ratios above 1 mean the store is slower than the floor: 3 ms a row against 1 ms gives 3.
    state.counters["x_raw_insert"] = perRow / rawInsert;
    state.counters["x_sqlite3_insert"] = perRow / sqliteInsert;
    state.counters["x_write_fsync"] = perRow / writeSync;
}
// Waiting for a sync uses hardly any CPU time, so iteration counts and rates must follow elapsed
// time.
BENCHMARK(BM_storePointResult)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 000 point results: 50 points with 2000 recordings each, one result per
// recording under one of four tags, five points per object.
QString readFixture()
{
    // The static initialiser runs once, on the first call, which comes from printPlan(); later
    // calls return the same path and table.
    static const QString path = [] {
        const QString dir = scratch->path() + QStringLiteral("/read");
        QDir().mkpath(dir);
        {
            // The store is opened only to create the tables. The scope closes it before the plain
            // connection starts its long write.
            kvrd::storage::local_storage store;
            store.init(dir + QLatin1Char('/'), QStringLiteral("bench"), false);
        }
        const QString file = dir + QStringLiteral("/bench_local_storage.sqlite");
        plain_connection plain(file);
        QSqlDatabase database = plain.database();
        // One transaction covers all 200 000 inserts, 100 000 in each table. Without it every
        // insert would be a synced commit of its own.
        database.transaction();
        QSqlQuery results(database);
        results.prepare(QStringLiteral(
            "INSERT INTO pointResults (objectUUID, pointUUID, recordUUID, tag, resultJSON, debugJSON, "
            "objectOptions, "
            "pointOptions, recordOptions, recordDate, calcDate) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
        QSqlQuery records(database);
        records.prepare(QStringLiteral(
            "INSERT INTO records (pointUUID, recordUUID, recordOptionsJSON, recordDate) VALUES (?,?,?,?)"));
        const QString result = documentOf(1024, 'r');
        const QString debug = documentOf(256, 'd');
        const QString options = documentOf(256, 'o');
        const QDateTime first(QDate(2023, 1, 1), QTime(0, 0));
        for (int p = 0; p < points; ++p) {
            for (int r = 0; r < recordingsPerPoint; ++r) {
                // Unique over the whole table: point 17, recording 2 gives index 17 * 2000 + 2 =
                // 34002. The same id goes into both tables.
                const QString record = uuidOf(3, p * recordingsPerPoint + r);
                // Recordings are an hour apart and points a second apart, so no two rows share a
                // date: point 17, recording 2 lies 7217 seconds after the first. Equal dates would
                // leave the order of the latest results open.
                const QDateTime recorded = first.addSecs(qint64(r) * 3600 + p);
                const QVariantList values = {uuidOf(1, p / pointsPerObject),
                                             uuidOf(2, p),
                                             record,
                                             QStringLiteral("tag%1").arg(r % tags),
                                             result,
                                             debug,
                                             options,
                                             options,
                                             options,
                                             recorded,
                                             recorded.addSecs(60)};
                for (int v = 0; v < values.size(); ++v)
                    results.bindValue(v, values[v]);
                results.exec();
                records.bindValue(0, uuidOf(2, p));
                records.bindValue(1, record);
                records.bindValue(2, options);
                records.bindValue(3, recorded);
                records.exec();
            }
        }
        database.commit();
        return file;
    }();
    return path;
}

// The object must come from the same division as in readFixture(), 17 / 5 = 3, or the query finds
// nothing. Of the 500 rows with tag2 (recordings 2, 6, ... 1998), the latest 100 are recordings
// 1998 down to 1602.
QJsonObject lastArgs()
{
    const int point = 17;
    return {{"pointUUID", uuidOf(2, point)},
            {"objectUUID", uuidOf(1, point / pointsPerObject)},
            {"tag", QStringLiteral("tag2")},
            {"count", 100}};
}

double rawReadSeconds(const QString& path, int rounds)
{
    plain_connection plain(path);
    QSqlQuery query(plain.database());
    // Forward-only spares Qt from caching rows for backward moves; it has to be set before the
    // query is executed.
    query.setForwardOnly(true);
    query.prepare(QString::fromLatin1(last_results_sql));
    const QJsonObject args = lastArgs();
    const auto start = clock_type::now();
    qsizetype bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        query.bindValue(QStringLiteral(":pointUUID"), args["pointUUID"].toString());
        query.bindValue(QStringLiteral(":tag"), args["tag"].toString());
        query.bindValue(QStringLiteral(":objectUUID"), args["objectUUID"].toString());
        // Repeats the count in lastArgs(); the two must change together, as must the one in
        // sqliteReadSeconds().
        query.bindValue(QStringLiteral(":count"), 100);
        query.exec();
        while (query.next()) {
            // Twelve is the number of columns in last_results_sql. Adding up the text sizes forces
            // each value to be fetched and converted.
            for (int c = 0; c < 12; ++c)
                bytes += query.value(c).toString().size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    return secondsSince(start) / rounds;
}

// The same floor on SQLite's C interface, the reads in one transaction.
double sqliteReadSeconds(const QString& path, int rounds)
{
    sqlite_floor floor(path, last_results_sql);
    const QJsonObject args = lastArgs();
    const QByteArray point = args["pointUUID"].toString().toUtf8();
    const QByteArray tag = args["tag"].toString().toUtf8();
    const QByteArray object = args["objectUUID"].toString().toUtf8();
    const auto start = clock_type::now();
    qsizetype bytes = 0;
    floor.begin();
    for (int i = 0; i < rounds; ++i) {
        // Named parameters are numbered by first appearance in the SQL: pointUUID, tag,
        // objectUUID, count. Reordering the conditions there would break these binds, while the
        // floor that binds by name would still work.
        floor.bind(1, point);
        floor.bind(2, tag);
        floor.bind(3, object);
        floor.bind(4, sqlite3_int64(100));
        floor.run([&](sqlite3_stmt* row) { bytes += sqlite_floor::fetchAll(row); });
    }
    floor.commit();
    benchmark::DoNotOptimize(bytes);
    return floor.ok() ? secondsSince(start) / rounds : 0.0;
}

void BM_lastPointResults(benchmark::State& state)
{
    const QString file = readFixture();
    const QString dir = QFileInfo(file).absolutePath();
    kvrd::storage::local_storage store;
    store.init(dir + QLatin1Char('/'), QStringLiteral("bench"), false);
    const QJsonObject args = lastArgs();

    qsizetype rows = 0;
    const auto start = clock_type::now();
    for (auto _ : state) {
        const QJsonArray found = store.selectLastPointResults(args);
        rows += found.size();
        benchmark::DoNotOptimize(found);
    }
    const double perRead = secondsSince(start) / double(state.iterations());
    // Each floor run reads 200 times; its median over the runs is kept.
    const double floor = medianFloor("read", [&file] { return rawReadSeconds(file, 200); });
    const double sqliteFloor = medianFloor("read sqlite3", [&file] { return sqliteReadSeconds(file, 200); });
    state.SetItemsProcessed(rows);
    // The floors read 100 rows a time, so this counter shows whether the store did the same amount
    // of work.
    state.counters["rows_per_read"] = double(rows) / double(state.iterations());
    state.counters["x_raw_query"] = perRead / floor;
    state.counters["x_sqlite3_query"] = perRead / sqliteFloor;
}
BENCHMARK(BM_lastPointResults)->Unit(benchmark::kMicrosecond)->UseRealTime();

void printPlan()
{
    const QString file = readFixture();
    plain_connection plain(file);
    QSqlQuery query(plain.database());
    // The unary plus before tag in the query keeps SQLite from using an index for that condition,
    // so the printed plan shows how the remaining conditions and the date order are served.
    query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(last_results_sql));
    const QJsonObject args = lastArgs();
    query.bindValue(QStringLiteral(":pointUUID"), args["pointUUID"].toString());
    query.bindValue(QStringLiteral(":tag"), args["tag"].toString());
    query.bindValue(QStringLiteral(":objectUUID"), args["objectUUID"].toString());
    query.bindValue(QStringLiteral(":count"), 100);
    query.exec();
    std::printf("Query plan of the latest point results (%d rows in pointResults):\n",
                points * recordingsPerPoint);
    // Column 3 of EXPLAIN QUERY PLAN holds the readable description of a step; the columns before
    // it are numeric.
    while (query.next())
        std::printf("  %s\n", qPrintable(query.value(3).toString()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's SQL drivers are plugins and need the application object. It is declared before the
    // folder, so it also outlives it.
    QCoreApplication app(argc, argv);
    // The store's per-row debug lines are part of its cost; they go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto dir = std::make_unique<QTemporaryDir>();
    scratch = dir.get();

    benchmark::Initialize(&argc, argv);
    // Builds the large table as a side effect, which keeps that cost out of the benchmarks.
    printPlan();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
