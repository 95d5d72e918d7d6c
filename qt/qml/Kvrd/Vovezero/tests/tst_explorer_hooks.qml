import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"
import "support/record_rows.js" as Rows

// The explorer's record windows and its diagnostic hooks over the scripted
// bridge: the cascade of record windows, their registration, activity and
// lifetime, the missing-spectrum notice; the builder's channel options, the
// refresh after a diagnostic batch, the classifier result opener in each
// layout state, the archive opening with its record selection, and the
// deferred openers' timers across suspend, resume and shutdown. The 48 ms and
// 50 ms timers are read as properties; where their steps matter they are
// stopped and fired by hand.
TestCase {
    id: testCase
    name: "ExplorerHooks"
    when: windowShown
    visible: true
    width: 1600
    height: 1000

    Component {
        id: sessionComponent
        FakeProjectSession {}
    }
    Component {
        id: nodeComponent
        FakeTreeNode {}
    }
    Component {
        id: listModelComponent
        ListModel {}
    }
    SignalSpy {
        id: noticeSpy
        signalName: "operationNotice"
    }

    readonly property string objectUuid: "{6b1f7c40-1a2b-4c3d-8e9f-0a1b2c3d4e50}"
    readonly property string p1Uuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string p2Uuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        // The record windows keep the place the cascade gives them.
        projectSession.scriptedArea = ({})
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: objectUuid })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 1", uuid: p1Uuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Точка 2", uuid: p2Uuid, parent: objectNode })
        ]
        objectNode.children = points
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = createTemporaryObject(component, testCase, { session: session })
        verify(explorer)
        settle()
        tryVerify(() => !explorer.nodeRecordsTimerObject.running, 5000)
        noticeSpy.clear()
        noticeSpy.target = explorer
    }

    function cleanup() {
        for (const w of explorer ? explorer.auxiliaryWindows : []) {
            if (explorer.objectAlive(w))
                w.destroy()
        }
        wait(0)
        projectSession.scriptedArea = undefined
        explorer = null
        session = null
    }

    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        // Queued panel changes and the end of a transition run from timers,
        // which a loaded machine can leave pending past the other checks.
        const idle = () => !c.pendingPanelTimer.running && !c.transitionSettleTimer.running
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed() && idle(), 5000)
        wait(0)
        tryVerify(() => !c.transitioning && idle(), 5000)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function recordsRequests() {
        return kvrd.answers.callsOf("requestRecords")
    }

    // Three records of tag "A" for any node, record UUIDs "{R-0}" to "{R-2}".
    function answerRecords() {
        kvrd.answers.replies.requestRecords = () => Rows.reply(Rows.series("{R-", "A", 3,
                                                                           new Date(2024, 4, 1, 12, 0, 0),
                                                                           {}).map(row => {
                                                                               row.recordUUID += "}"
                                                                               return row
                                                                           }), ["A"])
    }

    function choosePoint(index) {
        const loads = recordsRequests().length
        verify(find("routeController").activateNode(points[index], true, "tree"))
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        tryVerify(() => !find("recordsController").loading, 5000)
        verify(explorer.pointSelected)
    }

    // A record as the records pane hands it on; `plots` are the script's.
    function record(name, plots) {
        const row = { recordUUID: name, resultID: 7, tag: "A", pointUUID: p1Uuid, objectUUID: objectUuid,
                      resultJSON: { rms: { value: 1.5, unit: "мм/с" } } }
        if (plots !== undefined)
            row.plots = plots
        return { key: "key-" + name, recordUuid: name, pointName: "Точка 1", recordTime: "2024-05-01 12:00:00",
                 rawResult: row, spectrumPoints: [] }
    }

    // A script spectrum of four lines' worth of points.
    function scriptSpectrum() {
        return [{ title: "Спектр вибрации", series: [{ name: "Канал 1", data: [1, 2, 1, 3], resolution: 5 }] }]
    }

    // Opens one record window of the kind and answers it.
    function openWindow(kind) {
        const before = explorer.auxiliaryWindows.slice()
        if (kind === "spectrum")
            explorer.openRecordSpectrum(record("s", scriptSpectrum()))
        else if (kind === "signal")
            explorer.openRecordSignal(record("g"))
        else
            explorer.openRecordJson(record("j"))
        const made = explorer.auxiliaryWindows[explorer.auxiliaryWindows.length - 1]
        verify(made && before.indexOf(made) < 0, kind + " registered")
        return made
    }

    function selectedOptionsRecord(options) {
        const made = record("d")
        made.rawResult.recordOptions = options
        find("analysisController").setRecord(made)
        return explorer.diagnosticChannelOptions
    }

    function lastNotice() {
        verify(noticeSpy.count > 0, "a notice")
        return Array.prototype.slice.call(noticeSpy.signalArguments[noticeSpy.count - 1])
    }

    // Record windows ----------------------------------------------------------

    function test_cascade_position_data() {
        return [
            { tag: "first: centred", sequence: 0, offset: 0 },
            { tag: "second", sequence: 1, offset: 28 },
            { tag: "eighth", sequence: 7, offset: 196 },
            { tag: "ninth starts over", sequence: 8, offset: 0 },
            { tag: "tenth", sequence: 9, offset: 28 },
            { tag: "wider than the desktop: 20 at the least", sequence: 3, width: 9000, height: 7000, clamped: true }
        ]
    }

    function test_cascade_position(row) {
        const w = row.width === undefined ? 1050 : row.width
        const h = row.height === undefined ? 620 : row.height
        const centre = explorer.mapToGlobal(explorer.width / 2, explorer.height / 2)
        explorer.recordChartWindowSequence = row.sequence
        const place = explorer.nextRecordChartWindowPosition(w, h)
        compare(explorer.recordChartWindowSequence, row.sequence + 1)
        if (row.clamped) {
            compare(place.x, 20)
            compare(place.y, 20)
            return
        }
        compare(place.x, Math.round(centre.x - w / 2) + row.offset)
        compare(place.y, Math.round(centre.y - h / 2) + row.offset)
    }

    // The kinds share one sequence: ten windows of changing kinds, each
    // centred plus 28 per step, the ninth back at the centre.
    function test_windows_share_the_cascade() {
        const centre = explorer.mapToGlobal(explorer.width / 2, explorer.height / 2)
        const kinds = ["json", "signal", "spectrum"]
        const sizes = { json: [980, 700], signal: [1050, 620], spectrum: [1180, 700] }
        for (let i = 0; i < 10; ++i) {
            const kind = kinds[i % 3]
            const w = openWindow(kind)
            compare([w.width, w.height], sizes[kind], kind + " size")
            const step = 28 * (i % 8)
            compare(w.x, Math.round(centre.x - w.width / 2) + step, "x of window " + (i + 1))
            compare(w.y, Math.round(centre.y - w.height / 2) + step, "y of window " + (i + 1))
        }
        compare(explorer.recordChartWindowSequence, 10)
    }

    function test_record_window_data() {
        return [
            { tag: "spectrum", kind: "spectrum", follows: true },
            { tag: "signal", kind: "signal", follows: true },
            { tag: "JSON", kind: "json", follows: false }
        ]
    }

    // Shown with the record, bound to the explorer's activity where the
    // window has it, and gone one turn after it is closed.
    function test_record_window(row) {
        const start = testTools.windowCount()
        const w = openWindow(row.kind)
        tryVerify(() => w.visible, 5000)
        compare(testTools.windowCount(), start + 1)
        verify(w.recordData, "the record is handed in")
        if (row.kind === "spectrum") {
            compare(w.recordData.spectrumPoints.length, 4, "the script's spectrum, not the record")
            verify(w.kvrdAdapter === explorer.sharedKvrdAdapter && w.resultAdapter === explorer.sharedResultAdapter)
        } else if (row.kind === "signal") {
            compare(w.recordData.key, "key-g")
            verify(w.kvrdAdapter === explorer.sharedKvrdAdapter && w.resultAdapter === explorer.sharedResultAdapter)
        }
        if (row.follows) {
            explorer.workspaceActive = false
            compare(w.workspaceActive, false)
            explorer.workspaceActive = true
            compare(w.workspaceActive, true)
        }
        w.close()
        tryVerify(() => !explorer.objectAlive(w), 5000, "freed after closing")
        compare(testTools.windowCount(), start)
    }

    // Opening and closing each kind many times leaves no window behind.
    function test_record_windows_freed() {
        const start = testTools.windowCount()
        for (const kind of ["spectrum", "signal", "json"]) {
            const opened = []
            for (let i = 0; i < 50; ++i) {
                const w = openWindow(kind)
                opened.push(w)
                w.close()
            }
            tryVerify(() => opened.every(w => !explorer.objectAlive(w)), 5000, kind + " windows freed")
            compare(testTools.windowCount(), start, "none of them on screen")
        }
        // The destroyed entries go with the next remembered window.
        const w = openWindow("json")
        compare(explorer.auxiliaryWindows.length, 1)
        w.close()
        tryVerify(() => !explorer.objectAlive(w), 5000)
        compare(testTools.windowCount(), start)
    }

    function test_record_windows_follow_the_activity() {
        const spectrum = openWindow("spectrum")
        const signal = openWindow("signal")
        const json = openWindow("json")
        tryVerify(() => spectrum.visible && signal.visible && json.visible, 5000)
        json.showMinimized()
        tryCompare(json, "visibility", Window.Minimized)
        explorer.workspaceActive = false
        verify(!spectrum.visible && !signal.visible && !json.visible)
        compare(explorer.suspendedAuxiliaryWindows.length, 3)
        explorer.workspaceActive = true
        tryVerify(() => spectrum.visible && signal.visible, 5000)
        tryCompare(json, "visibility", Window.Minimized)
    }

    function test_record_without_script_spectrum_data() {
        return [
            { tag: "no plots", plots: undefined },
            { tag: "a plot that is no spectrum", plots: [{ title: "Тренд", series: [{ data: [1, 2, 3] }] }] },
            { tag: "a spectrum with one point", plots: [{ title: "Спектр", series: [{ data: [1] }] }] }
        ]
    }

    function test_record_without_script_spectrum(row) {
        const start = testTools.windowCount()
        explorer.openRecordSpectrum(record("m", row.plots))
        compare(noticeSpy.count, 1)
        compare(lastNotice(), ["quick-spectrum-missing", "Спектр отсутствует",
                               "В выбранной записи нет спектра, сохранённого диагностическим скриптом", "error"])
        compare(explorer.auxiliaryWindows.length, 0)
        compare(explorer.recordChartWindowSequence, 0, "no place taken")
        compare(testTools.windowCount(), start)
    }

    function test_missing_record_opens_nothing() {
        const start = testTools.windowCount()
        explorer.openRecordSpectrum(null)
        explorer.openRecordSignal(undefined)
        explorer.openRecordJson(null)
        compare(noticeSpy.count, 0)
        compare(explorer.auxiliaryWindows.length, 0)
        compare(testTools.windowCount(), start)
    }

    // Channel options -------------------------------------------------------------

    function test_channel_options_data() {
        const three = [{ label: "Вход А", direction: "X", unit: "мм/с" },
                       { name: "Вход Б", units: "g" },
                       { axis: "Z", dimension: "м/с²" }]
        const fallback = [{ text: "Первый сигнал выбранной записи", value: 0 }]
        const expected = [{ text: "Вход А · X · мм/с", value: 0 }, { text: "Вход Б · g", value: 1 },
                          { text: "Сигнал 3 · Z · м/с²", value: 2 }]
        return [
            { tag: "options and list as JSON text",
              options: JSON.stringify({ signalsModel: JSON.stringify(three) }), expected: expected },
            { tag: "options as an object, signals as an array", options: { signals: three }, expected: expected },
            { tag: "signalsModel before signals",
              options: { signalsModel: [{ title: "Первый" }], signals: three },
              expected: [{ text: "Первый", value: 0 }] },
            { tag: "later names and directions, blanks skipped",
              options: { signals: [{ label: "  ", name: " ", title: "", signalName: "Ось", orientation: "Y",
                                     direction: " " },
                                   { channelName: "Канал 7", unit: "  " }] },
              expected: [{ text: "Ось · Y", value: 0 }, { text: "Канал 7", value: 1 }] },
            { tag: "entries that are not records", options: { signals: [null, 5] },
              expected: [{ text: "Сигнал 1", value: 0 }, { text: "Сигнал 2", value: 1 }] },
            { tag: "malformed options", options: "{\"signals\": [", expected: fallback },
            { tag: "malformed list", options: { signalsModel: "[{\"name\": " }, expected: fallback },
            { tag: "options not an object", options: "[1, 2]", expected: fallback },
            { tag: "list not a list", options: { signals: { count: 1000000000 } }, expected: fallback },
            { tag: "empty list", options: { signals: [] }, expected: fallback },
            { tag: "no options", options: undefined, expected: fallback }
        ]
    }

    function test_channel_options(row) {
        compare(selectedOptionsRecord(row.options), row.expected)
    }

    // A list model counts by `count` and reads by `get`; the options follow
    // the selected record and fall back without one.
    function test_channel_options_follow_the_record() {
        const model = createTemporaryObject(listModelComponent, testCase)
        model.append({ name: "Опора", direction: "Осевое", unit: "мм/с" })
        model.append({ name: "", direction: "", unit: "" })
        compare(selectedOptionsRecord({ signalsModel: model }),
                [{ text: "Опора · Осевое · мм/с", value: 0 }, { text: "Сигнал 2", value: 1 }])
        find("analysisController").setRecord(null)
        compare(explorer.diagnosticChannelOptions, [{ text: "Первый сигнал выбранной записи", value: 0 }])
        compare(explorer.parseDiagnosticOption("{bad"), null)
        const value = { a: 1 }
        verify(explorer.parseDiagnosticOption(value) === value, "not text: unchanged")
    }

    // Diagnostic batch refresh -----------------------------------------------------

    // The node reloads with the full limit and its selected tag filters, the
    // new tag becomes known and the route's states follow the tag that was
    // current before.
    function test_batch_refresh() {
        answerRecords()
        choosePoint(0)
        const records = find("recordsController")
        records.resultTag = "A"
        const routes = find("routeController")
        routes.stopScan()
        routes.allPointExceedancesTag = ""
        const loads = recordsRequests().length
        explorer.refreshDiagnosticResults("Новый")
        verify(records.availableTags.indexOf("Новый") >= 0, "the batch's tag is known")
        compare(routes.allPointExceedancesTag, "A", "the states recalculated for the tag that was current")
        tryVerify(() => recordsRequests().length > loads, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0])
        compare(request.args[2], records.loadLimit)
    }

    // A node waiting for its debounced load is the one refreshed, at once.
    function test_batch_refresh_takes_the_pending_node() {
        answerRecords()
        choosePoint(0)
        verify(find("routeController").activateNode(points[1], true, "tree"))
        verify(explorer.nodeRecordsTimerObject.running)
        const loads = recordsRequests().length
        explorer.refreshDiagnosticResults("A")
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        verify(recordsRequests()[loads].args[0] === points[1])
        compare(recordsRequests()[loads].args[2], find("recordsController").loadLimit)
        wait(100)
        compare(recordsRequests().length, loads + 1, "no second load from the debounce")
    }

    // Classifier results -------------------------------------------------------------

    function savedCheck() {
        return { result_id: 12, node_uuid: "n-1", node_name: "Насос", tag: "CL", sample_count: 3,
                 metrics: { deviation: [0.5, 1.5, 2.5] },
                 plots: [{ name: "Отклонение", series: [{ name: "dev", result_field: "metrics.deviation" }] }] }
    }

    function test_classifier_result_refused_data() {
        return [
            { tag: "no result", result: null },
            { tag: "no result_id", result: { plots: [] } },
            { tag: "empty result_id", result: { result_id: null } }
        ]
    }

    function test_classifier_result_refused(row) {
        explorer.openClassifierResultInMainWindow(row.result)
        compare(noticeSpy.count, 1, "at once")
        compare(lastNotice(), ["classifier-open-error", "Не удалось открыть результат",
                               "Не найден сохранённый расчёт CSV", "error"])
        compare(explorer.pendingClassifierResult, null)
        verify(!explorer.classifierResultOpenTimerObject.running)
    }

    // Runs the opener's step by hand, as its 48 ms timer would; true when
    // the step started the timer again (which is stopped here).
    function fireClassifierTimer() {
        const timer = explorer.classifierResultOpenTimerObject
        timer.stop()
        timer.triggered()
        const again = timer.running
        timer.stop()
        return again
    }

    function openedInGraphs() {
        const graphs = find("spectrumWorkspace")
        return !!graphs.externalPlotSource && explorer.workspacePanelOpen("spectrum")
    }

    function test_classifier_result_restores_a_maximised_panel() {
        explorer.togglePanelMaximized("markers")
        tryCompare(explorer, "maximizedPanel", "markers", 5000)
        settle()
        explorer.openClassifierResultInMainWindow(savedCheck())
        compare(explorer.classifierResultOpenTimerObject.interval, 48)
        verify(explorer.classifierResultOpenTimerObject.running)
        verify(fireClassifierTimer(), "the next run is due")
        tryCompare(explorer, "maximizedPanel", "", 5000)
        verify(explorer.pendingClassifierResult !== null, "the result waits for the next run")
        verify(!find("spectrumWorkspace").externalPlotSource)
        settle()
        verify(!fireClassifierTimer())
        compare(explorer.pendingClassifierResult, null)
        verify(openedInGraphs())
        compare(noticeSpy.count, 0)
    }

    function test_classifier_result_docks_the_graphs_back() {
        explorer.setPanelLocked("spectrum", false)
        tryVerify(() => explorer.panelDetached("spectrum"), 5000)
        settle()
        verify(explorer.dockingController.owner("spectrum"))
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(fireClassifierTimer(), "the next run is due")
        tryVerify(() => !explorer.panelDetached("spectrum"), 5000)
        verify(explorer.pendingClassifierResult !== null)
        verify(!find("spectrumWorkspace").externalPlotSource)
        settle()
        verify(!explorer.dockingController.owner("spectrum"))
        verify(!fireClassifierTimer())
        verify(openedInGraphs())
        verify(explorer.workspaceDockLayoutObject.collectPanels(explorer.workspaceDockTree).indexOf("spectrum") >= 0)
    }

    // In the plain layout it hides the scheme and the settings window and
    // opens the graphs panel.
    function test_classifier_result_opens_in_the_graphs() {
        explorer.showObject3DWorkspace(objectNode, true)
        tryVerify(() => explorer.workspacePanelOpen("mnemonic"), 5000)
        explorer.closeWorkspacePanel("spectrum")
        settle()
        const settings = find("trafficLightSettingsWindow")
        settings.openSettings()
        tryVerify(() => settings.visible, 5000)
        settle()
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(!fireClassifierTimer(), "opened in one run")
        verify(find("spectrumWorkspace").externalPlotSource, "the check is shown")
        tryVerify(() => explorer.workspacePanelOpen("spectrum"), 5000)
        verify(!settings.visible)
        verify(!explorer.object3DActive)
        tryVerify(() => !explorer.workspacePanelOpen("mnemonic"), 5000)
        compare(noticeSpy.count, 0)
    }

    function test_classifier_result_without_plots_data() {
        return [
            { tag: "the pane's reason", shutDown: false, message: "В сохранённой проверке отсутствуют данные графиков" },
            { tag: "no reason given", shutDown: true, message: "В расчёте нет графиков" }
        ]
    }

    function test_classifier_result_without_plots(row) {
        const graphs = find("spectrumWorkspace")
        const check = savedCheck()
        if (row.shutDown)
            graphs.shutdown()
        else
            check.plots = [{ name: "Пусто", series: [{ name: "dev", result_field: "metrics.missing" }] }]
        graphs.storageError = ""
        explorer.openClassifierResultInMainWindow(check)
        verify(!fireClassifierTimer())
        compare(explorer.pendingClassifierResult, null)
        compare(lastNotice(), ["classifier-open-error", "Не удалось открыть результат", row.message, "error"])
    }

    // Waits while records load, and does nothing while inactive until the
    // resume starts it again.
    function test_classifier_result_waits() {
        const records = find("recordsController")
        explorer.openClassifierResultInMainWindow(savedCheck())
        records.loading = true
        verify(fireClassifierTimer(), "put off while records load")
        verify(explorer.pendingClassifierResult !== null)
        records.loading = false
        explorer.classifierResultOpenTimerObject.restart()
        explorer.workspaceActive = false
        verify(!explorer.classifierResultOpenTimerObject.running, "stopped by the suspension")
        verify(!fireClassifierTimer())
        verify(explorer.pendingClassifierResult !== null, "inactive: kept")
        explorer.workspaceActive = true
        verify(explorer.classifierResultOpenTimerObject.running, "restarted by the resume")
        settle()
        verify(!fireClassifierTimer())
        verify(openedInGraphs())
    }

    // Archive ---------------------------------------------------------------------

    // Runs the archive step by hand; true when it started its timer again.
    function fireArchiveTimer() {
        const timer = explorer.archiveOpenTimerObject
        timer.stop()
        timer.triggered()
        const again = timer.running
        timer.stop()
        return again
    }

    // Makes the node the bridge's current one and lets its records load.
    function makeCurrent(node) {
        kvrd.node = node
        tryVerify(() => explorer.lastKvrdRefreshKey.indexOf(node ? plainUuid(node.uuid) : "") >= 0, 5000)
        tryVerify(() => !explorer.nodeRecordsTimerObject.running && !find("recordsController").loading, 5000)
    }

    function plainUuid(uuid) {
        return String(uuid).replace(/[{}]/g, "")
    }

    function test_archive_selection_data() {
        return [
            { tag: "braces and case ignored", uuid: "r-1", selected: "{R-1}" },
            { tag: "with braces, upper case", uuid: "{R-2}", selected: "{R-2}" },
            { tag: "not listed: the load's own selection", uuid: "{R-9}", selected: "{R-0}" }
        ]
    }

    // With a UUID the node's records load anew (no tag, no restored tag
    // filters, the initial count) in the records and signal panels; once
    // loaded, the named record is selected when listed.
    function test_archive_selection(row) {
        answerRecords()
        makeCurrent(points[0])
        const records = find("recordsController")
        records.setPreferredResultTag("A")
        explorer.closeWorkspacePanel("records")
        explorer.closeWorkspacePanel("signal")
        settle()
        const loads = recordsRequests().length
        explorer.openArchive(row.uuid)
        compare(explorer.archiveOpenTimerObject.interval, 50)
        verify(explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, row.uuid)
        verify(!fireArchiveTimer(), "opened in one run")
        verify(!explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, "")
        compare(records.preferredResultTag, "")
        verify(!explorer.nodeRecordsTimerObject.running)
        compare(explorer.pendingRecordsNode, null)
        tryVerify(() => explorer.workspacePanelOpen("records") && explorer.workspacePanelOpen("signal"), 5000)
        tryVerify(() => recordsRequests().length === loads + 1, 5000)
        const request = recordsRequests()[loads]
        verify(request.args[0] === points[0])
        compare(request.args[1], "")
        compare(request.args[2], records.initialLoadLimit)
        tryVerify(() => !records.loading && find("recordsModel").count === 3, 5000)
        const selection = find("selectionController")
        tryVerify(() => !!selection.selectedRecord, 5000)
        compare(selection.selectedRecord.recordUuid, row.selected)
        compare(find("recordsModel").get(records.selectedIndex).recordUuid, row.selected)
        compare(explorer.archiveSelectionUuid, "")
        // A later load of the node keeps its own selection.
        verify(records.select(0))
        records.reload()
        tryVerify(() => !records.loading, 5000)
        compare(records.selectedIndex, 0)
    }

    // Without a UUID the node's records are only scheduled.
    function test_archive_without_a_uuid() {
        answerRecords()
        makeCurrent(points[1])
        explorer.closeWorkspacePanel("records")
        explorer.closeWorkspacePanel("signal")
        settle()
        explorer.openArchive(undefined)
        compare(explorer.archiveRecordUuid, "")
        verify(!fireArchiveTimer())
        // Read at once: the 40 ms delay can pass while the panel opens.
        const pendingNode = explorer.pendingRecordsNode
        const scheduled = explorer.nodeRecordsTimerObject.running
        tryVerify(() => explorer.workspacePanelOpen("records"), 5000)
        verify(!explorer.workspacePanelOpen("signal"))
        verify(pendingNode === points[1])
        verify(scheduled)
        compare(explorer.archiveSelectionUuid, "")
    }

    // Without a current node the records panel opens and nothing loads.
    function test_archive_without_a_node() {
        makeCurrent(null)
        const loads = recordsRequests().length
        explorer.openArchive("{R-1}")
        verify(!fireArchiveTimer())
        verify(!explorer.archiveOpenPending)
        compare(explorer.archiveRecordUuid, "")
        compare(explorer.archiveSelectionUuid, "")
        verify(!explorer.nodeRecordsTimerObject.running)
        wait(100)
        compare(recordsRequests().length, loads)
    }

    // Suspended, the timer stops and the opening waits; the resume starts it
    // again; a transition puts it off.
    function test_archive_waits_for_the_workspace() {
        makeCurrent(points[0])
        explorer.openArchive("{R-1}")
        explorer.workspaceActive = false
        verify(!explorer.archiveOpenTimerObject.running, "stopped by the suspension")
        verify(!fireArchiveTimer())
        verify(explorer.archiveOpenPending, "inactive: kept")
        explorer.workspaceActive = true
        verify(explorer.archiveOpenTimerObject.running, "restarted by the resume")
        explorer.dockingController.transitioning = true
        verify(fireArchiveTimer(), "put off during a transition")
        verify(explorer.archiveOpenPending)
        explorer.dockingController.transitioning = false
        verify(!fireArchiveTimer())
        verify(!explorer.archiveOpenPending)
    }

    // Shutdown stops both deferred openers and drops the pending result; a
    // late firing does nothing.
    function test_shutdown_stops_the_openers() {
        makeCurrent(points[0])
        explorer.openArchive("{R-1}")
        explorer.openClassifierResultInMainWindow(savedCheck())
        verify(explorer.archiveOpenTimerObject.running && explorer.classifierResultOpenTimerObject.running)
        explorer.preparePanelShutdown()
        verify(!explorer.archiveOpenTimerObject.running)
        verify(!explorer.classifierResultOpenTimerObject.running)
        compare(explorer.pendingClassifierResult, null)
        const loads = recordsRequests().length
        verify(!fireArchiveTimer())
        verify(explorer.archiveOpenPending, "nothing opens after the shutdown")
        explorer.workspaceActive = false
        explorer.workspaceActive = true
        verify(!explorer.archiveOpenTimerObject.running, "no resume after the shutdown")
        wait(100)
        compare(recordsRequests().length, loads)
    }

    // Look ----------------------------------------------------------------------

    function test_look_record_spectrum_windows_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    // Any grabbed pixel of the item's area within 8 of the colour.
    function drawsColour(item, colour) {
        for (let y = 2; y < item.height - 2; y += 2) {
            for (let x = 2; x < item.width - 2; x += 2) {
                const p = item.mapToItem(null, x, y)
                if (distance(testTools.grabbedPixel(p.x, p.y), colour) <= 8)
                    return true
            }
        }
        return false
    }

    // Two script spectra opened from the explorer, the second 28 further
    // on; each draws its spectrum on the Theme's window fill.
    function test_look_record_spectrum_windows(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        try {
            const first = openWindow("spectrum")
            const second = openWindow("spectrum")
            compare([second.x - first.x, second.y - first.y], [28, 28])
            for (const [index, w] of [first, second].entries()) {
                tryCompare(w.spectrumChart, "renderReady", true, 5000)
                testTools.waitForFrame(w.contentItem, 5000)
                verify(w.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
                       "the look check needs OpenGL, not the software renderer")
                verify(testTools.grabWindow(w, "explorer-record-spectrum-" + (index + 1) + "-" + row.mode + ".png"))
                const fill = testTools.grabbedPixel(4, 4)
                verify(distance(fill, Theme.backgroundColor) <= 8, "window fill " + fill)
                verify(drawsColour(w.spectrumChart, w.localAnalysis.primarySpectrumColor), "the spectrum line")
            }
        } finally {
            Theme.setThemeMode("light")
        }
    }
}
