import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "support"
import "support/frames.js" as Frames
import "support/token.js" as Token

// The explorer in the main window over the program's own session with the
// results fixture (two points under one object, records with stored results
// of two tags and short WAV recordings) and its real bridge: a point chosen in
// the route lists its records, the first record's master values reach the
// records panel and its signal preview comes from the bridge's worker; and
// the explorer's look with a point selected, light and dark.
TestCase {
    id: testCase
    name: "ExplorerResults"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    property var main: null
    property var made: null

    function init() {
        // Qt's animation timer now and then notes stopping an animation driver
        // that was no longer running when the main window goes right after its
        // charts drew, as in the record and standalone window files; it
        // changes nothing drawn.
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        Theme.setThemeMode("light")
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function openExplorer() {
        made = realSession.openResultsFixture()
        verify(made.success, JSON.stringify(made))
        return openMain()
    }

    // The main window over the session as it is, and its explorer once laid out.
    function openMain() {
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
        verify(explorer.session === realSession)
        verify(explorer.sharedKvrdAdapter.bridge === realSession.bridge)
        return explorer
    }

    // Makes P0 the bridge's node, then chooses its row in the route tree as
    // a click does, and waits for its records.
    function choosePoint(explorer, name) {
        // Both of the fixture's tags, as the period toolbar selects them.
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

    // Selects the first record with a stored result (the list also holds
    // the point's recordings without one) and answers its index.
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

    function test_point_records_and_signal_preview() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const model = find(explorer, "recordsModel")
        const tags = []
        for (let i = 0; i < model.count; ++i) {
            const row = model.get(i)
            if (tags.indexOf(String(row.tag)) < 0)
                tags.push(String(row.tag))
        }
        verify(model.count >= made.records.P0.length, model.count + " rows")
        compare(tags.slice().sort(), ["T1", "T2"])
        verify(records.currentNode === explorer.sharedKvrdAdapter.node)
        // The point's cover is gone.
        verify(!find(explorer, "recordsCover").visible)
        verify(!find(explorer, "signalCover").visible)

        const analysis = find(explorer, "analysisController")
        const first = selectStoredResult(explorer, records)
        verify(explorer.normalizedMasterValues.length > 0, "master values of the stored result")
        verify(find(explorer, "recordsPane").masterValues === explorer.normalizedMasterValues)
        tryVerify(() => analysis.hasSignal, 20000, "the worker's preview arrives")
        compare(explorer.activeSignalPreviewRequestId, null)
        compare(analysis.signalError, "")
        verify(find(explorer, "embeddedSignalChart").points.length > 1)

        // The next record through the signal pane's Down key.
        const pane = find(explorer, "signalPane")
        pane.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(records.selectedIndex, (first + 1) % model.count)
        tryVerify(() => analysis.hasSignal && explorer.activeSignalPreviewRequestId === null, 20000)
    }

    // A recording imported into the shown point: the session's notice
    // (its UUID without braces) reloads the point's records; one imported
    // into the other point does not.
    function test_imported_recording_reloads_the_point() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const model = find(explorer, "recordsModel")
        const before = model.count
        const loads = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"loaded\" }", testCase)
        loads.target = records
        const other = realSession.fixtureFolder + "/other-point.wav"
        verify(TestFiles.writeSineRecording(other, 1, 1000, 0.2, [40]))
        const intoOther = realSession.importRecordFiles(made.points.P1, [TestFiles.url(other)], true, {})
        verify(intoOther.success, intoOther.error)
        wait(200)
        compare(loads.count, 0, "another point's records")
        const path = realSession.fixtureFolder + "/added.wav"
        verify(TestFiles.writeSineRecording(path, 1, 1000, 0.2, [30]))
        const imported = realSession.importRecordFiles(made.points.P0, [TestFiles.url(path)], true, {})
        verify(imported.success, imported.error)
        tryCompare(loads, "count", 1, 20000)
        tryCompare(model, "count", before + 1, 20000)
    }

    // The context stored through the session comes back in the next
    // explorer: the point, its expanded branch and the record.
    function test_context_restored_by_the_next_explorer() {
        let explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const index = selectStoredResult(explorer, records)
        const key = find(explorer, "selectionController").selectedRecordKey
        // The explorer also stores its context every 1.5 s by itself, so it
        // may have been stored while the record loaded.
        tryVerify(() => explorer.rememberContext() || realSession.workspaceContext().recordKey === key, 20000,
                  "the context with the record is stored")
        const stored = realSession.workspaceContext()
        compare(stored.recordKey, key)
        const node = find(explorer, "selectionController").selectedNode
        compare(stored.nodeUuid, explorer.normalizedUuid(explorer.sharedKvrdAdapter.nodeUuid(node)))
        verify(stored.nodeUuid.length > 0 && stored.nodeUuid.indexOf("{") < 0)
        verify(stored.expanded.length > 0, "the point's branch is open")
        compare(stored.tags.length, 2)

        main.destroy()
        wait(0)
        main = null
        explorer = openMain()
        const selection = find(explorer, "selectionController")
        tryVerify(() => !explorer.restoringWorkspaceContext && explorer.pendingRecordContext === null, 20000)
        verify(selection.selectedNode, "the stored node is selected")
        compare(explorer.normalizedUuid(explorer.sharedKvrdAdapter.nodeUuid(selection.selectedNode)), stored.nodeUuid)
        tryCompare(selection, "selectedRecordKey", key, 20000)
        compare(find(explorer, "recordsController").selectedIndex, index)
        compare(find(explorer, "recordsController").selectedTagFilters.length, 2)
    }

    // "Показать спектр" on a record whose result holds a script spectrum
    // opens that spectrum, the one the graph panel shows, although the
    // bridge lists the stored plots without their series.
    function test_record_spectrum_from_the_stored_plot() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const index = selectStoredResult(explorer, records)
        const raw = find(explorer, "analysisController").selectedRecord.rawResult
        verify(Array.isArray(raw.plotDescriptors) && raw.plotDescriptors.length > 0, "the plots are only named")
        const graphs = find(explorer, "spectrumWorkspace")
        tryVerify(() => graphs.graphPane !== null && graphs.graphPane.initialState.records.length > 0, 20000,
                  "the graph panel shows the stored plot")
        const shown = graphs.graphPane.initialState.records[0]
        const notices = []
        explorer.operationNotice.connect(key => notices.push(key))
        const before = explorer.auxiliaryWindows.length
        const list = find(find(explorer, "recordsPane"), "recordsList")
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        mouseClick(row, 30, 20, Qt.RightButton)
        const menu = find(row, "recordContextMenu")
        tryCompare(menu, "opened", true)
        const entry = find(menu, "spectrumItem")
        verify(entry.enabled)
        mouseClick(entry)
        tryCompare(menu, "visible", false)
        tryVerify(() => explorer.auxiliaryWindows.length > before, 10000, "a spectrum window opens: " + notices)
        compare(notices, [])
        const opened = explorer.auxiliaryWindows[explorer.auxiliaryWindows.length - 1].recordData
        compare(opened.plotTitle, "Spectrum")
        compare(opened.spectrumPoints.map(point => point.y), [0.1, 0.4, 1.5, 0.4, 0.1])
        compare(opened.key, shown.key)
        compare(JSON.stringify(opened.spectrumPoints), JSON.stringify(shown.spectrumPoints))
    }

    // The signal ranges the run stored with a result are not listed among
    // its values on the record's card.
    function test_program_keys_not_on_the_card() {
        const explorer = openExplorer()
        const records = choosePoint(explorer, "P0")
        const index = selectStoredResult(explorer, records)
        const analysis = find(explorer, "analysisController")
        verify(JSON.stringify(analysis.selectedRecord.rawResult).indexOf("__vovezeroSignalSelection") >= 0,
               "the result holds the ranges")
        const list = find(find(explorer, "recordsPane"), "recordsList")
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const card = list.itemAtIndex(index)
        tryVerify(() => card.scalarValues.length > 0, 10000)
        compare(card.scalarValues.map(entry => entry.name), ["rms"])
        verify(explorer.normalizedMasterValues.every(entry => String(entry.name).indexOf("__vovezero") < 0),
               JSON.stringify(explorer.normalizedMasterValues.map(entry => entry.name)))
    }

    // Look ----------------------------------------------------------------------

    function test_look_explorer_results_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixel(item, x, y) {
        const p = item.mapToItem(null, Math.floor(x), Math.floor(y))
        return testTools.grabbedPixel(p.x, p.y)
    }

    function expectAt(item, x, y, colour, label) {
        const actual = pixel(item, x, y)
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function grab(name) {
        wait(300)
        Frames.drawn(testCase, main)
        verify(testTools.grabWindow(main, name))
    }

    // Any pixel of the item's area within 3 of the colour.
    function drawsColour(item, colour) {
        for (let y = 2; y < item.height - 2; y += 2) {
            for (let x = 2; x < item.width - 2; x += 2) {
                if (distance(pixel(item, x, y), colour) <= 3)
                    return true
            }
        }
        return false
    }

    function test_look_explorer_results(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer()
        main.requestActivate()
        tryCompare(main, "active", true)
        verify(main.graphicsApi !== GraphicsInfo.Software && main.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        grab("explorer-results-" + row.mode + "-no-point.png")
        const cover = find(explorer, "recordsCover")
        verify(cover.visible)
        expectAt(cover, 4, cover.height - 4, Theme.panelColor, "cover")

        const records = choosePoint(explorer, "P0")
        selectStoredResult(explorer, records)
        const analysis = find(explorer, "analysisController")
        tryVerify(() => analysis.hasSignal, 20000)
        grab("explorer-results-" + row.mode + "-point.png")
        // The charts bound to the analysis draw its primary colour.
        const line = analysis.primarySpectrumColor
        verify(drawsColour(find(explorer, "embeddedSignalChart"), line), "the signal line")
        verify(drawsColour(find(explorer, "spectrumWorkspace"), line), "the spectrum line")
        const selected = find(find(explorer, "recordsPane"), "recordsList").currentItem
        verify(selected, "the selected record row")
        verify(drawsColour(selected, Theme.dark ? Theme.selectionSurfaceColor : Theme.selectedColor), "selected row")
    }
}
