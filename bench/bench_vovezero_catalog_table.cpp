// The object catalogue window's table, hosted offscreen in a QQmlEngine over
// the program's catalogue model with a synthetic rolling-bearing catalogue of
// 10,000 entries: a model reset (the filters reset), the table laid out again
// and scrolled to its last row. The floor is the same reset, layout and
// scroll of a table over a second model of the same catalogue whose cells are
// a bare Text.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include "vovezero/catalog/object_catalog_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// A single Bench writes the catalogue, builds two models over it and loads a script host holding
// the dialog and a bare table. Each timed call resets the filters of one model, lays its table
// out, scrolls to the last row and lays out again. Having a model per table keeps a reset on one
// side from rebuilding the other. The floor runs first and leaves its time under "table", which
// the dialog's benchmark divides by.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// The constructor checks the loaded count and both row counts against this number, so a table that
// is empty or partly filled stops the run.
constexpr int entryCount = 10000;

constexpr char benchQml[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Kvrd.Vovezero
QtObject {
    id: host

    property var catalogModel: null
    // A second model over the same files, so that each reset rebuilds one table.
    property var floorModel: null

    property ObjectCatalogDialog dialog: ObjectCatalogDialog {
        width: 1200
        height: 800
        catalogModel: host.catalogModel
    }

    property Window floorWindow: Window {
        width: 1200
        height: 600
        TableView {
            id: floorTable
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            columnSpacing: 1
            rowSpacing: 1
            reuseItems: true
            model: host.floorModel
            columnWidthProvider: function (column) { return 160 }
            rowHeightProvider: function () { return 40 }
            delegate: Text {
                required property var display
                text: String(display)
            }
        }
    }

    function prepare() {
        floorModel.loadCatalog("rolling")
        dialog.openForKind("rolling")
        floorWindow.show()
        return dialog.totalCount
    }

    function reloadTable() {
        catalogModel.resetFilters()
        const table = dialog.table
        table.forceLayout()
        table.positionViewAtRow(dialog.filteredCount - 1, TableView.Contain)
        table.forceLayout()
        return table.rows
    }

    function floor() {
        floorModel.resetFilters()
        // As the dialog does on every reset.
        floorTable.contentY = 0
        floorTable.forceLayout()
        floorTable.positionViewAtRow(floorTable.rows - 1, TableView.Contain)
        floorTable.forceLayout()
        return floorTable.rows
    }
}
)";

// Members are destroyed in reverse order: the host with its QML goes first, then the models its
// properties point to, and last the folder with their files. Moving host up would leave the QML
// alive after its models.
struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<ObjectCatalogModel> model;
    std::unique_ptr<ObjectCatalogModel> floorModel;
    std::unique_ptr<QmlBenchHost> host;

    Bench()
    {
        QJsonArray shipped;
        for (int i = 0; i < entryCount; ++i) {
            // The inner diameter cycles through 10 to 309, and the outer one is at least 20
            // larger. Entry 305 gets 10 + 5 = 15 inside and 15 + 20 + 6 = 41 outside.
            const double inner = 10 + i % 300;
            shipped.append(QJsonObject{{"vendor", QStringLiteral("V%1").arg(i % 17)},
                                       {"name", QStringLiteral("B-%1").arg(i)},
                                       {"outerD", inner + 20 + i % 13},
                                       {"internalD", inner},
                                       {"rollerD", 3 + i % 9},
                                       {"rollcount", 8 + i % 20},
                                       {"angle", i % 46}});
        }
        QDir().mkpath(dir.filePath("shipped"));
        QFile file(dir.filePath("shipped/rolling.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(shipped).toJson()) < 0)
            qFatal("bench: the catalogue file was not written");
        // Closing flushes the buffered data, so the models read the complete file from disk.
        file.close();
        model = std::make_unique<ObjectCatalogModel>(nullptr, dir.filePath("storage"));
        model->setCatalogFolder(dir.filePath("shipped"));
        floorModel = std::make_unique<ObjectCatalogModel>(nullptr, dir.filePath("storage"));
        floorModel->setCatalogFolder(dir.filePath("shipped"));
        host = std::make_unique<QmlBenchHost>(benchQml, "CatalogTableBench.qml");
        // Both properties must be set before prepare(), which calls loadCatalog() on the floor
        // model and opens the dialog over the other. They carry plain pointers; the unique_ptr
        // members remain the owners.
        host->root->setProperty("catalogModel", QVariant::fromValue<QObject*>(model.get()));
        host->root->setProperty("floorModel", QVariant::fromValue<QObject*>(floorModel.get()));
        if (host->call("prepare").toInt() != entryCount)
            qFatal("bench: the catalogue does not hold the synthetic entries");
        // One untimed pass through each function checks the row counts and also gets the work of a
        // first layout out of the way before timing.
        if (host->call("reloadTable").toInt() != entryCount || host->call("floor").toInt() != entryCount)
            qFatal("bench: the tables do not hold the catalogue's rows");
    }
};

// A pointer rather than a static object, so that main() can destroy the bench at a chosen moment
// instead of after its own return.
std::unique_ptr<Bench> g_bench;

// Built on first use and then shared, so both benchmarks meet the same windows and models.
Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_catalog_table_floor(benchmark::State& state)
{
    // Taken outside the timed call, since the first use writes 10,000 entries and opens the
    // windows.
    Bench& b = bench();
    g_floorNs["table"] = timed(state, [&] { return b.host->call("floor"); });
}
// Real time makes the library choose its iteration count by the wall clock instead of the CPU time
// of the main thread.
BENCHMARK(BM_catalog_table_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_catalog_table(benchmark::State& state)
{
    Bench& b = bench();
    // The argument is evaluated first: the table is timed, and its result is then set against the
    // floor stored under the same key.
    setRatio(state, "table", timed(state, [&] { return b.host->call("reloadTable"); }));
}
BENCHMARK(BM_catalog_table)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The callback destroys the bench, and with it the windows, the models and the temporary
    // folder, in the order the struct lays down.
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
