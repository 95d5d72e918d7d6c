// A keystroke in the project editor's point search, hosted offscreen in a
// QQmlEngine: the editor window shown on its Points tab over a snapshot of
// 5000 points, the search field's text changed, the matching points found and
// the point list laid out again. The floor is the same list without the
// search: a field's text that nothing reads is changed and a list with the
// same rows is handed all 5000 points again and laid out. The texts cycle as
// typed and erased.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// The id projectSession is the name the editor window looks up, so it cannot be renamed here
// alone. find walks the visual children depth first by objectName. Neighbouring texts differ, also
// at the wrap from "1" to "", so each assignment is a real change of the field. Both functions
// advance the same turn and call forceLayout, so the rows are laid out within the call rather than
// at a later frame. The floor passes a copy of the index array, so its list receives a new model
// each time.
constexpr char benchQml[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Kvrd.Vovezero
QtObject {
    id: host

    // The session the window reads by this id, with an editor that answers
    // the snapshot.
    property QtObject sessionObject: QtObject {
        id: projectSession
        property string title: "Bench"
        property string filePath: "/bench/bench.kvrd"
        property bool loaded: true
        property bool dirty: false
        signal projectChanged()
        property QtObject editor: QtObject {
            property bool exchangeBusy: false
            property var current: ({})
            function snapshot() { return current }
            function defaults(kind) { return ({}) }
            function mobileRoute(uuid) { return [] }
            function deviceTargets() { return [] }
            function startDeviceScan(root) { return false }
        }
    }

    property ProjectEditorWindow editorWindow: ProjectEditorWindow {
        width: 1280
        height: 820
    }

    property Window floorWindow: Window {
        width: 400
        height: 700
        TextField { id: floorSearch }
        ListView {
            id: floorList
            y: 40
            width: 400
            height: 660
            delegate: Rectangle {
                id: floorRow
                required property int modelData
                readonly property var point: host.allPoints[modelData]
                width: ListView.view.width - 20
                height: 48
                Row {
                    AppCheckBox { checked: false }
                    Column {
                        Text { text: String(floorRow.point.label); textFormat: Text.PlainText }
                        Text { text: "Устройство: " + floorRow.point.deviceAlias + " · записей: "
                                     + Number(floorRow.point.recordCount || 0); textFormat: Text.PlainText }
                    }
                }
            }
        }
    }

    readonly property var texts: ["", "1", "12", "123", "1234", "123", "12", "1"]
    property int turn: 0
    property var allPoints: []
    property var allIndices: []
    property Item searchField: null
    property Item pointList: null
    property Item workspace: null

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function prepare() {
        const points = []
        for (let i = 0; i < 5000; ++i)
            points.push({ uuid: "p" + i, label: "Точка " + i, comment: "", deviceUuid: "d" + (i % 10),
                          deviceAlias: "D" + (i % 10), recordCount: i % 7, channelsToWrite: [0] })
        projectSession.editor.current = { nodes: [], points: points, devices: [], deviceModels: [],
                                          project: { title: "Bench" } }
        editorWindow.startPoint("")
        editorWindow.show()
        allPoints = points
        allIndices = points.map((point, i) => i)
        floorWindow.show()
        workspace = find(editorWindow.contentItem, "projectPointsWorkspace")
        searchField = find(editorWindow.contentItem, "pointSearch")
        pointList = find(editorWindow.contentItem, "pointList")
        return !!workspace && !!searchField && !!pointList
    }

    function ready() {
        return !!workspace && workspace.ready && !workspace.layoutObject.rebuilding
    }

    function keystroke() {
        turn = (turn + 1) % texts.length
        searchField.text = texts[turn]
        pointList.forceLayout()
        return pointList.count
    }

    function floor() {
        turn = (turn + 1) % texts.length
        floorSearch.text = texts[turn]
        floorList.model = allIndices.slice()
        floorList.forceLayout()
        return floorList.count
    }
}
)";

// Holds live windows, so main releases it through the callback instead of leaving it to static
// destruction.
std::unique_ptr<QmlBenchHost> g_host;

// Everything slow or checked once happens here, ahead of the timed loops. A failed check ends the
// program, so callers get a host whose lists are known to be filled.
QmlBenchHost& host()
{
    if (!g_host) {
        g_host = std::make_unique<QmlBenchHost>(benchQml, "EditorPointsBench.qml");
        // prepare hands over the 5000 points before showing the windows and returns false if the
        // workspace, the search field or the list cannot be found by name.
        if (!g_host->call("prepare").toBool())
            qFatal("bench: the points page was not found");
        // The workspace lays its panels out on later turns.
        while (!g_host->call("ready").toBool())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The first keystroke moves turn from 0 to 1 and types "1".
        const int shown = g_host->call("keystroke").toInt();
        // The search must leave some rows but fewer than 5000. None would mean nothing matched,
        // and all of them that the text had no effect on the list. The floor list must hold all
        // 5000, or the ratio would compare against a smaller job.
        if (shown <= 0 || shown >= 5000 || g_host->call("floor").toInt() != 5000)
            qFatal("bench: the lists do not hold the snapshot's points");
    }
    return *g_host;
}

// Sets up the host before timing starts, so building the windows is not counted.
void BM_search_keystroke_floor(benchmark::State& state)
{
    QmlBenchHost& h = host();
    // The call returns the row count, which gives the timed body a result to hand back.
    g_floorNs["search"] = timed(state, [&] { return h.call("floor"); });
}
// Has to stay registered before BM_search_keystroke, which reads the stored time.
BENCHMARK(BM_search_keystroke_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_search_keystroke(benchmark::State& state)
{
    QmlBenchHost& h = host();
    // One iteration is one step through the eight texts, so the mean covers both narrowing and
    // widening searches and the empty text.
    setRatio(state, "search", timed(state, [&] { return h.call("keystroke"); }));
}
BENCHMARK(BM_search_keystroke)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The host goes while the runner is still active, because its windows and engine must not
    // outlive the application object.
    return runQmlBenchmarks(argc, argv, [] { g_host.reset(); });
}
