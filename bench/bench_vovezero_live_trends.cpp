// One sampling pass of the live trends hosted in a QQmlEngine, next to its
// floor, reported as ratio_to_floor: LiveTrendController.sample with 50 due
// series (one metric of 50 ports of one delivering device, the recorder
// scripted in QML) through a real project session's trends database, one
// transaction per pass; against the bare 50-insert transaction of the same
// rows on a connection of the floor's own.
#include "bench_floor.h"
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
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Measures the cost of one trend sampling pass through the QML controller and the project session,
// relative to inserting the same rows straight through Qt SQL. The floor benchmark stores its time
// under the key "pass", and the controller benchmark hands the same key to setRatio, so the floor
// has to run first. Both advance a simulated clock by 1000 ms per pass instead of waiting for real
// time. The project, session and engine are built once, outside the timed loop.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// Has to match the literal 50 in the loops of setUp(): Bench compares the number of opened series
// with it and aborts on a difference.
constexpr int seriesPerPass = 50;

// setUp() stretches the sample timer to an hour so that passes come from pass() alone. Port 3
// reads rms 0.5 * 3 = 1.5, the value the floor binds for its row 3. pass() returns -1 when the
// controller holds an error, otherwise its point count.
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

// A short write counts as failure too; existing content is truncated.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An empty project that the session opens.
struct EmptyProject
{
    QTemporaryDir dir;

    EmptyProject()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        writeFile(base + QStringLiteral(".kvrd"), "{}");
        for (const char* suffix : {"_model.json", "_points_model.json", "_devices_model.json"})
            writeFile(base + QLatin1String(suffix), "[]");
        // The storage object is gone when the constructor ends, before Bench opens the project
        // through the session.
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
    }
    QString file() const { return dir.filePath(QStringLiteral("plant.kvrd")); }
};

struct Bench
{
    // Members are destroyed in reverse order: the QML objects go before their engine, the engine
    // before the session its context points to, and the temporary directory last.
    EmptyProject project;
    ProjectSession session;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    Bench()
    {
        if (!session.openPath(project.file()))
            qFatal("bench project does not open");
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to be set before create(), since the bindings of sessionView read benchSession while
        // the object is being built.
        engine.rootContext()->setContextProperty(QStringLiteral("benchSession"), &session);
        QQmlComponent component(&engine);
        component.setData(benchQml, QUrl(QStringLiteral("file:///kvr-bench/LiveTrends.qml")));
        root.reset(component.create());
        if (!root)
            qFatal("bench component: %s", qPrintable(component.errorString()));
        if (call("setUp").toInt() != seriesPerPass)
            qFatal("bench component: the series were not opened");
    }

    // QML functions without type annotations return QVariant, so the return argument has to be
    // exactly that type.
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
        // The inner scope ends the database handle and its queries before removeDatabase, which
        // needs the connection unused. The name "floor" is then free when the library calls this
        // function again with another iteration count.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(dir.filePath(QStringLiteral("floor.sqlite")));
        db.open();
        QSqlQuery(db).exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS samples (series TEXT NOT NULL, time_ms INTEGER NOT NULL, value REAL "
            "NOT "
            "NULL, new_segment INTEGER NOT NULL, PRIMARY KEY (series, time_ms)) WITHOUT ROWID"));
        QStringList names;
        for (int i = 0; i < seriesPerPass; ++i)
            names << QStringLiteral("[\"{p1}\",\"{d1}\",%1,\"rms\",\"мм/с\"]").arg(i);
        // Same start as clockMs in the QML. Stepping before the inserts gives the first pass
        // 1766150001000, and each later pass fresh (series, time_ms) primary keys.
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
    // The library may call this function several times; keeping the bench lets the clock run on
    // and leaves the setup out of the timing.
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    Bench& b = *g_bench;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Returning here also skips setRatio, so a failed run reports no ratio.
        if (b.call("pass").toInt() < 0) {
            state.SkipWithError("an append failed");
            return;
        }
    }
    setRatio(state, "pass", nsPerIteration(t0, state));
}
BENCHMARK(BM_sample_pass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-bench"));
    // Removes the flags it recognises from argv; anything left over ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // As a static, g_bench would otherwise outlive app, which is local to main.
    g_bench.reset();
    return 0;
}
