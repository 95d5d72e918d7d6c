import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"

// The explorer's record windows and diagnostic hooks in the main window over
// the program's own session with the results fixture and its real bridge: a
// stored result's signal window loads its signal through the bridge's worker,
// its spectrum window shows the spectrum plot its script stored, its JSON
// window shows that record, the builder is offered the record's channel
// options and a batch refresh lists the point's records again. A batch by tag started from the
// main window's runner window runs the fixture's script through the real
// runner; its completion refreshes the explorer, which lists the new results.
TestCase {
    id: testCase
    name: "ExplorerHooksSession"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null
    property var made: null

    // The batch case's spies; cleanup() lets their targets go before the
    // main window does.
    SignalSpy {
        id: batchFinishedSpy
        signalName: "batchFinished"
    }
    SignalSpy {
        id: batchCompletedSpy
        signalName: "batchCompleted"
    }
    SignalSpy {
        id: batchLoadsSpy
        signalName: "loaded"
    }

    function init() {
        // The route rows' layout reports a polish loop while the route pane
        // first takes its width with the fixture's rows (left to the route
        // delegate).
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)(?!.*RouteNodeDelegate\.qml:\d+:\d+: QML RowLayout: Qt Quick Layouts: Polish loop detected)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        for (const spy of [batchFinishedSpy, batchCompletedSpy, batchLoadsSpy]) {
            spy.target = null
            spy.clear()
        }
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

    // P0 chosen in the route as a click does, with both tags (or the given
    // ones) selected.
    function choosePoint(explorer, name, tags) {
        find(explorer, "recordsController").selectedTagFilters = (tags || ["T1", "T2"]).map(
                    tag => ({ tag: tag, fromText: "", toText: "" }))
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

        // The fixture's script stores a spectrum plot, which the bridge
        // only names; the window shows it as read from the stored result.
        const notices = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"operationNotice\" }",
                                                 testCase)
        notices.target = explorer
        pane.requestRecord(index, "spectrum")
        compare(notices.count, 0)
        compare(explorer.auxiliaryWindows.length, start + 2, "a spectrum window")
        const spectrumWindow = explorer.auxiliaryWindows[start + 1]
        tryVerify(() => spectrumWindow.visible, 5000)
        compare(spectrumWindow.recordData.plotTitle, "Spectrum")
        compare(spectrumWindow.recordData.spectrumPoints.length, 5)

        pane.requestRecord(index, "json")
        const jsonWindow = explorer.auxiliaryWindows[start + 2]
        tryVerify(() => jsonWindow.visible, 5000)
        compare(jsonWindow.recordData.key, selected.key)
        compare(jsonWindow.documents.length, 4)
        verify(jsonWindow.documents[0].value !== null && typeof jsonWindow.documents[0].value === "object",
               "the stored result as a document")

        // Suspended, the windows go; resumed, they come back.
        explorer.workspaceActive = false
        verify(!signalWindow.visible && !spectrumWindow.visible && !jsonWindow.visible)
        explorer.workspaceActive = true
        tryVerify(() => signalWindow.visible && spectrumWindow.visible && jsonWindow.visible, 5000)

        const count = testTools.windowCount()
        signalWindow.close()
        spectrumWindow.close()
        jsonWindow.close()
        tryVerify(() => testTools.windowCount() === count - 3, 5000, "closed windows are freed")

        // A batch refresh lists the point's records again with the full limit.
        const loads = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"loaded\" }", testCase)
        loads.target = records
        explorer.refreshDiagnosticResults("T1")
        tryCompare(loads, "count", 1, 20000)
        verify(find(explorer, "recordsModel").count > 0)
        verify(records.availableTags.indexOf("T1") >= 0)
    }

    function rowsOfTag(model, tag) {
        const rows = []
        for (let i = 0; i < model.count; ++i) {
            if (model.get(i).tag === tag)
                rows.push(i)
        }
        return rows
    }

    // The runner window of the main window starts a batch under a new tag over
    // the points of "Pump" with the fixture's script; its completion reaches
    // the main window, whose refresh of the explorer lists the new results of
    // the chosen point. One of them then feeds the builder and its JSON window.
    function test_batch_by_tag_lists_new_results() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0", ["T1", "T2", "T3"])
        const model = find(explorer, "recordsModel")
        compare(rowsOfTag(model, "T3"), [], "no results of the new tag yet")
        verify(records.loadedResultTags.indexOf("T3") < 0)

        const runnerWindow = find(main, "diagnosticRunnerWindow")
        const runner = realSession.diagnosticRunner
        compare(runnerWindow.runner, runner)
        const finished = batchFinishedSpy, completed = batchCompletedSpy, loads = batchLoadsSpy
        finished.target = runner
        completed.target = runnerWindow
        loads.target = records

        const revision = runnerWindow.scriptAssignmentsRevision
        main.openDiagnosticRunner()
        tryVerify(() => runnerWindow.visible && runnerWindow.scriptAssignmentsRevision > revision, 5000)
        verify(runnerWindow.scriptIndex("fixture.js") >= 0, JSON.stringify(runnerWindow.scripts))
        let pump = -1
        for (let i = 0; i < runnerWindow.targetModel.count; ++i) {
            const row = runnerWindow.targetModel.get(i)
            if (row.nodeType === "Объект" && row.name === "Pump")
                pump = i
            else if (row.depth === 0 && row.name !== "Station")
                runnerWindow.toggleTarget(i, false)
        }
        verify(pump >= 0, "the object row")
        runnerWindow.assignScript(pump, "fixture.js")
        const bare = uuid => String(uuid).replace(/[{}]/g, "").toLowerCase()
        compare(Array.from(runnerWindow.selectedPointUuids(), bare).sort(), [made.points.P0, made.points.P1].map(bare).sort())
        findChild(runnerWindow.contentItem, "tagField").text = "T3"
        verify(runnerWindow.startBatch(), runnerWindow.localMessage)

        finished.wait(60000)
        compare(finished.signalArguments[0][0], "T3")
        compare(finished.signalArguments[0][1], 4, "two recordings of each point: " + runner.errorMessage)
        compare(completed.count, 1)
        compare(completed.signalArguments[0][0], "T3")

        // The main window's completion: the explorer reloads the point with the
        // new tag known, and the shell tells of the batch.
        tryVerify(() => loads.count > 0 && !records.loading, 20000, "the refresh reloads the records")
        verify(records.availableTags.indexOf("T3") >= 0)
        verify(records.loadedResultTags.indexOf("T3") >= 0)
        const fresh = rowsOfTag(model, "T3")
        compare(fresh.length, 2, "the new results of P0")
        compare(fresh.map(i => bare(model.get(i).recordUuid)).sort(), Array.from(made.records.P0, bare).sort())
        const notices = find(main, "shellController").notifications
        let summary = ""
        for (let i = 0; i < notices.count; ++i) {
            if (notices.get(i).title === "Диагностика завершена")
                summary = notices.get(i).message
        }
        compare(summary, "Тег «T3»: сохранено 4, пропущено 0, ошибок сохранения 0.")

        // A new result selected: its channels reach the builder, and its JSON
        // window shows it.
        const analysis = find(explorer, "analysisController")
        verify(records.select(fresh[0]))
        tryVerify(() => analysis.selectedRecord !== null && records.selectedIndex === fresh[0]
                  && !records.detailsLoading, 10000)
        const selected = analysis.selectedRecord
        compare(selected.rawResult.tag, "T3")
        compare(explorer.diagnosticChannelOptions, [{ text: "ch0", value: 0 }, { text: "ch1", value: 1 }])
        compare(find(main, "diagnosticBuilderWindow").channelOptions, explorer.diagnosticChannelOptions)
        const start = explorer.auxiliaryWindows.length
        find(explorer, "recordsPane").requestRecord(fresh[0], "json")
        compare(explorer.auxiliaryWindows.length, start + 1)
        const jsonWindow = explorer.auxiliaryWindows[start]
        tryVerify(() => jsonWindow.visible, 5000)
        compare(jsonWindow.recordData.key, selected.key)
        compare(String(jsonWindow.recordData.rawResult.recordUUID).toLowerCase(),
                String(selected.rawResult.recordUUID).toLowerCase())
        jsonWindow.close()
        runnerWindow.close()
    }
}
