import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The explorer's record windows and diagnostic hooks in the main window over
// the program's own session with the results fixture and its real bridge: a
// stored result's signal window loads its signal through the bridge's worker,
// its spectrum request finds no script spectrum, its JSON window shows that
// record, the builder is offered the record's channel options and a batch
// refresh lists the point's records again.
TestCase {
    id: testCase
    name: "ExplorerHooksSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null
    property var made: null

    function init() {
        // The route rows' layout reports a polish loop while the route pane
        // first takes its width with the fixture's rows (left to the route
        // delegate).
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!.*RouteNodeDelegate\.qml:\d+:\d+: QML RowLayout: Qt Quick Layouts: Polish loop detected)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function openExplorer() {
        made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: 1600,
                                         height: 1000
                                     })
        verify(main)
        wait(50)
        main.width = 1600
        main.height = 1000
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 10000)
        verify(explorer.sharedKvrdAdapter.bridge === realSession.bridge)
        return explorer
    }

    // P0 chosen in the route as a click does, with both tags selected.
    function choosePoint(explorer, name) {
        find(explorer, "recordsController").selectedTagFilters = [{ tag: "T1", fromText: "", toText: "" },
                                                                  { tag: "T2", fromText: "", toText: "" }]
        verify(realSession.selectNode(made.points[name]))
        const model = find(explorer, "routeTreeModel")
        let index = -1
        tryVerify(() => {
            for (let i = 0; i < model.count; ++i) {
                if (model.get(i).name === name) {
                    index = i
                    return true
                }
            }
            return false
        }, 10000, "the route lists " + name)
        const records = find(explorer, "recordsController")
        verify(find(explorer, "routeController").activate(index, "tree"))
        tryVerify(() => explorer.pointSelected, 5000)
        tryVerify(() => !records.loading && find(explorer, "recordsModel").count > 0, 20000, "records of " + name)
        return records
    }

    // The first record with a stored result and a recording.
    function selectStoredResult(explorer, records) {
        const analysis = find(explorer, "analysisController")
        const model = find(explorer, "recordsModel")
        for (let i = 0; i < model.count; ++i) {
            verify(records.select(i))
            tryVerify(() => analysis.selectedRecord !== null && records.selectedIndex === i, 10000)
            const raw = analysis.selectedRecord.rawResult
            if (raw && raw.rawRecord !== true && Number(raw.resultID) >= 0)
                return i
        }
        fail("no record with a stored result")
        return -1
    }

    function test_record_windows_and_hooks() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const index = selectStoredResult(explorer, records)
        const selected = find(explorer, "analysisController").selectedRecord

        // The builder is offered the selected record's two recorded channels.
        const builder = find(main, "diagnosticBuilderWindow")
        compare(explorer.diagnosticChannelOptions, [{ text: "ch0", value: 0 }, { text: "ch1", value: 1 }])
        compare(builder.channelOptions, explorer.diagnosticChannelOptions)

        // The records pane's requests open the record's windows.
        const pane = find(explorer, "recordsPane")
        const start = explorer.auxiliaryWindows.length
        pane.requestRecord(index, "signal")
        compare(explorer.auxiliaryWindows.length, start + 1)
        const signalWindow = explorer.auxiliaryWindows[start]
        tryVerify(() => signalWindow.visible, 5000)
        compare(signalWindow.recordData.key, selected.key)
        tryVerify(() => signalWindow.localAnalysis.hasSignal, 20000, "the worker's signal reaches the window")
        compare(signalWindow.localAnalysis.signalError, "")

        // The fixture's script stores levels, no spectrum.
        const notices = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"operationNotice\" }",
                                                 testCase)
        notices.target = explorer
        pane.requestRecord(index, "spectrum")
        compare(notices.count, 1)
        compare(notices.signalArguments[0][0], "quick-spectrum-missing")
        compare(explorer.auxiliaryWindows.length, start + 1, "no spectrum window")

        pane.requestRecord(index, "json")
        const jsonWindow = explorer.auxiliaryWindows[start + 1]
        tryVerify(() => jsonWindow.visible, 5000)
        compare(jsonWindow.recordData.key, selected.key)
        compare(jsonWindow.documents.length, 4)
        verify(jsonWindow.documents[0].value !== null && typeof jsonWindow.documents[0].value === "object",
               "the stored result as a document")

        // Suspended, both windows go; resumed, they come back.
        explorer.workspaceActive = false
        verify(!signalWindow.visible && !jsonWindow.visible)
        explorer.workspaceActive = true
        tryVerify(() => signalWindow.visible && jsonWindow.visible, 5000)

        const count = testTools.windowCount()
        signalWindow.close()
        jsonWindow.close()
        tryVerify(() => testTools.windowCount() === count - 2, 5000, "closed windows are freed")

        // A batch refresh lists the point's records again with the full limit.
        const loads = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"loaded\" }", testCase)
        loads.target = records
        explorer.refreshDiagnosticResults("T1")
        tryCompare(loads, "count", 1, 20000)
        verify(find(explorer, "recordsModel").count > 0)
        verify(records.availableTags.indexOf("T1") >= 0)
    }
}
