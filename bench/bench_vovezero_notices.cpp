// ShellController.notify: 10 000 reports over 150 keys (so the cap of 100
// pushes notices out and most reports replace and move one), with and without
// the problems filter, next to the floor: the same objects inserted, replaced
// and moved in a plain ListModel of the same engine, found through a key array.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Drives two script functions from C++, one feeding a ShellController and one a bare ListModel,
// with the same sequence of reports. Each benchmark function builds its own engine and root object
// before timing, and one iteration is a single call that handles the whole batch, so the cost of
// crossing into script is spread over all its reports. The floor's time passes to BM_notify
// through g_listFloorNs.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int reportCount = 10000;

// Time of one whole floor batch; stays unset if the floor has not run, and BM_notify then reports
// no ratio.
FloorTime g_listFloorNs;

// Both functions clear their list first, so every iteration starts empty. report() depends on i
// alone: 7919 leaves 119 modulo 150 and shares no factor with it, so i = 0, 1, 2 give k0, k119,
// k88 and a key returns after 150 reports. The level changes every eight reports. In floorAll,
// keys[n] must name row n of the model, so each insert, move and removal is mirrored in the array:
// at the 101st row the last row and last key go, then the new key enters at the front.
constexpr char benchQml[] = R"(
import QtQml
import QtQml.Models
import Kvrd.Vovezero
QtObject {
    id: root
    readonly property var levels: ["info", "success", "warning", "error", "progress"]
    property QtObject journal: QtObject {
        function writeEvent(level, source, text) {}
    }
    property ShellController controller: ShellController { journal: root.journal }
    property ListModel floor: ListModel {}

    function report(i) {
        const k = (i * 7919) % 150
        return { key: "k" + k, title: "T" + (k % 3), message: "M" + (i % 4 === 0 ? i : 0),
                 level: levels[(i >> 3) % 5] }
    }

    function notifyAll(count, problemsOnly) {
        controller.clearNotifications()
        controller.problemsOnly = problemsOnly
        for (let i = 0; i < count; ++i) {
            const r = report(i)
            controller.notify(r.key, r.title, r.message, r.level)
        }
        return controller.notifications.count
    }

    function floorAll(count) {
        floor.clear()
        const keys = []
        for (let i = 0; i < count; ++i) {
            const r = report(i)
            const now = new Date()
            const notice = { eventKey: r.key, title: r.title, message: r.message, level: r.level,
                             time: Qt.formatDateTime(now, "HH:mm:ss"), unread: true, detailText: r.message,
                             timestamp: Qt.formatDateTime(now, "dd.MM.yyyy HH:mm:ss"), repeatCount: 1 }
            const index = keys.indexOf(r.key)
            if (index >= 0) {
                floor.set(index, notice)
                floor.move(index, 0, 1)
                keys.splice(index, 1)
            } else {
                floor.insert(0, notice)
                if (floor.count > 100) {
                    floor.remove(100)
                    keys.pop()
                }
            }
            keys.unshift(r.key)
        }
        return floor.count
    }
}
)";

struct Bench
{
    // Declared before root so that it is destroyed after it: the object must not outlive its
    // engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    Bench()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The source comes from the string; the URL only gives it a name for error messages and a
        // base for relative paths.
        component.setData(benchQml, QUrl(QStringLiteral("file:///kvr-bench/Notices.qml")));
        root.reset(component.create());
        if (!root)
            qFatal("bench component: %s", qPrintable(component.errorString()));
    }

    // An invalid b selects the one-argument form, since the argument count must match the script
    // function. A QVariant holding false is still valid, so notifyAll gets both arguments with the
    // filter off too.
    QVariant call(const char* method, const QVariant& a, const QVariant& b = QVariant())
    {
        QVariant result;
        if (b.isValid())
            QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                      Q_ARG(QVariant, b));
        else
            QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
        return result;
    }
};

void BM_list_model_floor(benchmark::State& state)
{
    Bench b;
    const double listFloorNsValue = timed(state, [&] { return b.call("floorAll", reportCount); });
    g_listFloorNs = listFloorNsValue;
    state.counters["ns_per_report"] = listFloorNsValue / reportCount;
}
BENCHMARK(BM_list_model_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Arg 0: all notices visible; 1: the problems filter on.
void BM_notify(benchmark::State& state)
{
    Bench b;
    const bool problemsOnly = state.range(0) != 0;
    const double ns = timed(state, [&] { return b.call("notifyAll", reportCount, problemsOnly); });
    // ns covers a batch of 10 000 reports, so 50 ms would give 5000 ns per report.
    state.counters["ns_per_report"] = ns / reportCount;
    if (g_listFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_listFloorNs;
}
// Registered after the floor, because benchmarks run in registration order by default and the
// ratio needs the floor's time.
BENCHMARK(BM_notify)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
