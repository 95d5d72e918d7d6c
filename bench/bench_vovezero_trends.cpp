// The live trend database next to its floors, each reported as ratio_to_floor:
// - one append of a 50-series batch (one transaction, one prepared insert),
//   against bare prepared inserts of the same rows in one transaction;
// - the history of one series over 10^6 rows, against the bare query stepping
//   through the same rows.
// Each floor also runs on SQLite's C interface, its statement prepared once
// (ratio_to_sqlite3_floor).
// - one sampling pass of the live trends hosted in a QQmlEngine:
//   LiveTrendController.sample with 50 due series (one metric of 50 ports of
//   one delivering device, the recorder scripted in QML) through a real
//   project session's trends database, one transaction per pass; against the
//   bare 50-insert transaction of the same rows on a connection of the
//   floor's own.
#include "bench_floor.h"
#include "bench_sqlite_floor.h"
#include "vovezero/recorder/live_trend_database.h"
#include "vovezero/session/project_session.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

// Pulls the statically linked QML modules into the executable so that the imports in benchQml
// resolve. The macros refer to symbols at global scope and therefore stand outside the anonymous
// namespace.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// Sets both the length of batch() and the insert loops of the append floors; they must agree for
// the ratio to compare equal work.
constexpr int seriesPerBatch = 50;
constexpr int historyRows = 1000000;

QString seriesName(int i)
{
    return QStringLiteral("point-%1/rms").arg(i);
}

QVariantList batch()
{
    QVariantList out;
    // Entry 3 is series point-3/rms with value 1.5. Only entry 0 starts a new segment, the same
    // values that the append floors bind.
    for (int i = 0; i < seriesPerBatch; ++i)
        out << QVariantMap{{"series", seriesName(i)}, {"value", 0.5 * i}, {"newSegment", i == 0}};
    return out;
}

// The table as the trend database makes it, on a connection of the floor's own.
QSqlDatabase openBare(const QString& path, const QString& name)
{
    // Qt keeps the connection registered under this name, so a caller must let its handle and
    // queries go out of scope before calling removeDatabase() with the same name.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
    db.setDatabaseName(path);
    db.open();
    // WITHOUT ROWID stores the rows in primary key order, so the history of one series is one
    // contiguous, already sorted range. IF NOT EXISTS lets the history floor reopen the filled
    // file.
    QSqlQuery(db).exec("CREATE TABLE IF NOT EXISTS samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL, "
                       "value REAL NOT NULL, new_segment INTEGER NOT NULL, PRIMARY KEY (series, time_ms)) "
                       "WITHOUT ROWID");
    return db;
}

void BM_append_floor(benchmark::State& state)
{
    // Declared outside the inner block so that the directory is deleted only after the connection
    // is closed and removed.
    QTemporaryDir dir;
    {
        QSqlDatabase db = openBare(dir.filePath("floor.sqlite"), "floor");
        QStringList names;
        for (int i = 0; i < seriesPerBatch; ++i)
            names << seriesName(i);
        qint64 time = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            // Each pass needs a new time: the same series at the same time would collide with the
            // primary key.
            ++time;
            // Groups the 50 inserts into one commit; without it SQLite would commit every row
            // separately.
            db.transaction();
            QSqlQuery insert(db);
            // Prepared anew in every iteration, so the floor includes one prepare per batch,
            // unlike the C interface floor.
            insert.prepare("INSERT INTO samples (series, time_ms, value, new_segment) VALUES (?, ?, ?, ?)");
            for (int i = 0; i < seriesPerBatch; ++i) {
                insert.bindValue(0, names[i]);
                insert.bindValue(1, time);
                insert.bindValue(2, 0.5 * i);
                insert.bindValue(3, i == 0 ? 1 : 0);
                insert.exec();
            }
            db.commit();
        }
        g_floorNs["append"] = nsPerIteration(t0, state);
    }
    QSqlDatabase::removeDatabase("floor");
}
BENCHMARK(BM_append_floor)->Unit(benchmark::kMicrosecond);

void BM_append_sqlite3_floor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("floor.sqlite");
    // The table has to exist before sqlite_floor prepares its insert against it. Qt's connection
    // is needed only for that and is closed before the measurement.
    openBare(path, "floor").close();
    QSqlDatabase::removeDatabase("floor");
    sqlite_floor floor(path, "INSERT INTO samples (series, time_ms, value, new_segment) VALUES (?, ?, ?, ?)");
    if (!floor.ok())
        state.SkipWithError("the floor's statement was not prepared");
    std::vector<QByteArray> names;
    // Converted to UTF-8 ahead of the clock, so the loop binds ready bytes.
    for (int i = 0; i < seriesPerBatch; ++i)
        names.push_back(seriesName(i).toUtf8());
    sqlite3_stmt* insert = floor.statement();
    qint64 time = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ++time;
        floor.begin();
        for (int i = 0; i < seriesPerBatch; ++i) {
            // SQLite's C interface counts parameters from 1, while QSqlQuery::bindValue() in the
            // other floor counts from 0.
            floor.bind(1, names[size_t(i)]);
            floor.bind(2, sqlite3_int64(time));
            sqlite3_bind_double(insert, 3, 0.5 * i);
            floor.bind(4, sqlite3_int64(i == 0 ? 1 : 0));
            floor.run();
        }
        floor.commit();
    }
    g_floorNs["append_sqlite3"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_append_sqlite3_floor)->Unit(benchmark::kMicrosecond);

// The ratio to the floor on SQLite's C interface, beside ratio_to_floor.
void setSqliteRatio(benchmark::State& state, const std::string& name, double ns)
{
    // For "append" this looks up "append_sqlite3", the key its floor stored. With 300 ns measured
    // over a floor of 200 ns the counter shows 1.5; without a positive floor it is omitted.
    if (const double floor = g_floorNs[name + "_sqlite3"]; floor > 0)
        state.counters["ratio_to_sqlite3_floor"] = ns / floor;
}

void BM_append(benchmark::State& state)
{
    QTemporaryDir dir;
    vovezero::LiveTrendDatabase trends;
    if (!trends.open(dir.filePath("trends.sqlite"), nullptr)) {
        state.SkipWithError("the database does not open");
        return;
    }
    // The list is built once and reused, so only append() is timed, not the making of the
    // variants.
    const QVariantList samples = batch();
    qint64 time = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // The increment comes first, so the times run 1, 2, 3 as in the floors and no batch repeats a
    // key.
    for (auto _ : state)
        benchmark::DoNotOptimize(trends.append(samples, ++time, nullptr));
    const double ns = nsPerIteration(t0, state);
    setRatio(state, "append", ns);
    setSqliteRatio(state, "append", ns);
}
BENCHMARK(BM_append)->Unit(benchmark::kMicrosecond);

// 10^6 rows of the one series asked for, beside rows of another.
struct HistoryFile
{
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it.
    QString path = dir.filePath("history.sqlite");

    HistoryFile()
    {
        {
            QSqlDatabase db = openBare(path, "fill");
            // One transaction covers all 2,000,000 inserts; a commit for each row would make the
            // filling far slower.
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare("INSERT INTO samples VALUES (?, ?, ?, ?)");
            for (int i = 0; i < historyRows; ++i) {
                for (const char* series : {"wanted", "other"}) {
                    insert.bindValue(0, QString::fromLatin1(series));
                    // Both series get the same time in a step, which the key allows because the
                    // series differ. The next step is 1 ms later.
                    insert.bindValue(1, qint64(1766150000000) + i);
                    insert.bindValue(2, double(i % 1000));
                    // Rows 0, 500, 1000 and so on start a segment, which gives 2,000 segments in
                    // each series.
                    insert.bindValue(3, i % 500 == 0 ? 1 : 0);
                    insert.exec();
                }
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("fill");
    }
};

HistoryFile& historyFile()
{
    // Filled on the first call and then shared by the history benchmarks, which only read the
    // samples. The directory is removed when the static is destroyed at program exit.
    static HistoryFile file;
    return file;
}

void BM_history_floor(benchmark::State& state)
{
    // Fetched before the clock starts, so the first caller's filling of the file is not measured.
    const QString path = historyFile().path;
    {
        QSqlDatabase db = openBare(path, "floor");
        const auto t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            QSqlQuery query(db);
            // Tells Qt not to cache the rows already passed, which would add memory and time for
            // 10^6 rows.
            query.setForwardOnly(true);
            query.prepare("SELECT time_ms, value, new_segment FROM samples WHERE series = ? AND time_ms >= ? "
                          "ORDER BY time_ms");
            query.addBindValue(QStringLiteral("wanted"));
            // All stored times are above 0, so the lower bound excludes nothing and the query
            // returns all 10^6 rows of the series.
            query.addBindValue(qint64(0));
            query.exec();
            qint64 sum = 0;
            while (query.next())
                sum += query.value(0).toLongLong();
            benchmark::DoNotOptimize(sum);
        }
        g_floorNs["history"] = nsPerIteration(t0, state);
    }
    QSqlDatabase::removeDatabase("floor");
}
BENCHMARK(BM_history_floor)->Unit(benchmark::kMillisecond);

void BM_history_sqlite3_floor(benchmark::State& state)
{
    sqlite_floor floor(historyFile().path,
                       "SELECT time_ms, value, new_segment FROM samples WHERE series = ? AND time_ms >= ? "
                       "ORDER BY time_ms");
    if (!floor.ok())
        state.SkipWithError("the floor's statement was not prepared");
    const QByteArray wanted("wanted");
    // Here begin() and commit() enclose the whole loop, not each iteration as in the append floor.
    floor.begin();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        floor.bind(1, wanted);
        floor.bind(2, sqlite3_int64(0));
        qint64 sum = 0;
        // Result columns count from 0, so this is time_ms, although the parameters bound above
        // count from 1.
        floor.run([&](sqlite3_stmt* row) { sum += sqlite3_column_int64(row, 0); });
        benchmark::DoNotOptimize(sum);
    }
    g_floorNs["history_sqlite3"] = nsPerIteration(t0, state);
    floor.commit();
}
BENCHMARK(BM_history_sqlite3_floor)->Unit(benchmark::kMillisecond);

void BM_history(benchmark::State& state)
{
    vovezero::LiveTrendDatabase trends;
    if (!trends.open(historyFile().path, nullptr)) {
        state.SkipWithError("the database does not open");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool ok = false;
        // The start time 0 matches the floors' bound, so all three benchmarks ask for the same
        // rows. Building the returned list is part of the measured time.
        const QVariantList points = trends.history(QStringLiteral("wanted"), 0, &ok, nullptr);
        benchmark::DoNotOptimize(points.size());
    }
    const double ns = nsPerIteration(t0, state);
    setRatio(state, "history", ns);
    setSqliteRatio(state, "history", ns);
}
BENCHMARK(BM_history)->Unit(benchmark::kMillisecond);

// Must equal the literal 50 in both loops of benchQml; the Bench constructor stops the program
// when setUp() reports another number of series.
constexpr int seriesPerPass = 50;

// The controller reads its values from the scripted recorder, while sessionView forwards appends
// and history requests to the real session behind benchSession. setUp() stretches the sample timer
// to 3,600,000 ms, an hour, so that passes come from pass() and not from the timer. pass() moves
// the clock by 1000 ms, samples once and returns the number of points, or -1 when the controller
// holds an error.
constexpr char benchQml[] = R"(
import QtQml
import Kvrd.Vovezero
QtObject {
    id: root

    property real clockMs: 1766150000000
    // The real session with a scripted recorder that delivers every port.
    property QtObject sessionView: QtObject {
        readonly property bool loaded: benchSession.loaded
        readonly property string errorMessage: benchSession.errorMessage
        property QtObject recorder: QtObject {
            property string connectionState: "receiving"
            property string connectionDeviceUuid: "{d1}"
            property var mnemonicValues: ({})
        }
        function appendTrendSamples(samples, timeMs) { return benchSession.appendTrendSamples(samples, timeMs) }
        function liveTrendHistory(series, fromMs) { return benchSession.liveTrendHistory(series, fromMs) }
    }
    property QtObject labels: QtObject {
        function metricUnitLabel(key, unit) { return String(unit) }
    }
    property LiveTrendController controller: LiveTrendController {
        session: root.sessionView
        measurements: root.labels
        workspaceActive: true
        clock: () => root.clockMs
    }

    function setUp() {
        controller.sampleTimer.interval = 3600000
        const values = {}
        for (let port = 0; port < 50; ++port)
            values[String(port)] = { unit: "мм/с", rms: 0.5 * port }
        sessionView.recorder.mnemonicValues = values
        for (let port = 0; port < 50; ++port)
            controller.open({ key: "{p1}", device: "{d1}", port: port, label: "Точка", channel: "K" + port },
                            "rms", "мм/с", "СКЗ")
        return controller.series.length
    }

    // One pass a second later: every series is due.
    function pass() {
        clockMs += 1000
        controller.sample()
        return controller.error === "" ? controller.points.length : -1
    }
}
)";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Succeeds only when every byte was accepted; the write is not attempted when the file did not
    // open.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An empty project that the session opens.
struct EmptyProject
{
    QTemporaryDir dir;

    EmptyProject()
    {
        // The common stem gives plant.kvrd and plant_model.json and its siblings; file() and the
        // storage use the same name and have to change with it.
        const QString base = dir.filePath(QStringLiteral("plant"));
        writeFile(base + QStringLiteral(".kvrd"), "{}");
        for (const char* suffix : {"_model.json", "_points_model.json", "_devices_model.json"})
            writeFile(base + QLatin1String(suffix), "[]");
        // Local to the constructor, so it is gone before the session opens the project.
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
    }
    QString file() const { return dir.filePath(QStringLiteral("plant.kvrd")); }
};

// Members are destroyed in reverse order: the QML object before its engine, the engine before the
// session it exposes, and the session before the directory with its files. Reordering them would
// break this.
struct Bench
{
    EmptyProject project;
    ProjectSession session;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    Bench()
    {
        if (!session.openPath(project.file()))
            qFatal("bench project does not open");
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to be set before the component is created, because the bindings of sessionView read
        // benchSession as soon as they are evaluated.
        engine.rootContext()->setContextProperty(QStringLiteral("benchSession"), &session);
        QQmlComponent component(&engine);
        // The source comes from memory; the URL only serves as its base address and as the name in
        // error messages.
        component.setData(benchQml, QUrl(QStringLiteral("file:///kvr-bench/LiveTrends.qml")));
        // Yields null when the QML fails to compile or an import is missing, and the check below
        // then prints the component's errors.
        root.reset(component.create());
        if (!root)
            qFatal("bench component: %s", qPrintable(component.errorString()));
        if (call("setUp").toInt() != seriesPerPass)
            qFatal("bench component: the series were not opened");
    }

    // Functions declared in QML without types return a QVariant, so the return argument must be of
    // exactly that type. When the call fails, the result stays invalid and toInt() gives 0.
    QVariant call(const char* method)
    {
        QVariant result;
        QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result));
        return result;
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

void BM_pass_floor(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(dir.filePath(QStringLiteral("floor.sqlite")));
        db.open();
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL, value REAL "
            "NOT "
            "NULL, new_segment INTEGER NOT NULL, PRIMARY KEY (series, time_ms)) WITHOUT ROWID"));
        QStringList names;
        // For port 3 the name is ["{p1}","{d1}",3,"rms","мм/с"], made from the same parts that
        // setUp() passes to controller.open().
        for (int i = 0; i < seriesPerPass; ++i)
            names << QStringLiteral("[\"{p1}\",\"{d1}\",%1,\"rms\",\"мм/с\"]").arg(i);
        // Starts at the same value as clockMs in benchQml and also advances by 1000 per pass, so
        // both sides write the same times.
        qint64 time = 1766150000000;
        const auto t0 = std::chrono::steady_clock::now();
        for (auto _ : state) {
            time += 1000;
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral(
                "INSERT INTO samples (series, time_ms, value, new_segment) VALUES (?, ?, ?, ?)"));
            for (int i = 0; i < seriesPerPass; ++i) {
                insert.bindValue(0, names[i]);
                insert.bindValue(1, time);
                insert.bindValue(2, 0.5 * i);
                insert.bindValue(3, 0);
                insert.exec();
            }
            db.commit();
        }
        g_floorNs["pass"] = nsPerIteration(t0, state);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
}
BENCHMARK(BM_pass_floor)->Unit(benchmark::kMicrosecond);

void BM_sample_pass(benchmark::State& state)
{
    // The library calls this function several times with different iteration counts. The bench is
    // built on the first call and kept, so the series stay open and the clock keeps moving forward
    // between calls.
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    Bench& b = *g_bench;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Only a negative result means failure. The early return then skips the ratio, which would
        // rest on incomplete work.
        if (b.call("pass").toInt() < 0) {
            state.SkipWithError("an append failed");
            return;
        }
    }
    // The elapsed time is taken right after the loop, while the argument is evaluated, so storing
    // the counter is not part of it.
    setRatio(state, "pass", nsPerIteration(t0, state));
}
BENCHMARK(BM_sample_pass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is constructed, so it must be set first.
    // The offscreen platform lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sends QStandardPaths locations to test directories, so the run does not touch the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    // Both names enter into the standard application paths, so they are set before a benchmark
    // builds the session.
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-bench"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A static object would otherwise be destroyed after main() returns, when the local
    // application object is already gone, while the engine and the session still need it.
    g_bench.reset();
    return 0;
}
