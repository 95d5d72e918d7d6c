import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The standalone trend, spectrum and signal windows, the route, records and
// markers panel windows and the period window over a small graph of the real
// controllers and models: titles and counters, sizes, the view bindings that a
// hidden window drops and an opened one restores, the lock button, the
// re-emitted view signals, the cleared transient parent, and the period
// window's close and move reports; the look of the trend, spectrum, period and
// records windows.
TestCase {
    id: testCase
    name: "StandaloneWindows"
    when: windowShown
    visible: true
    width: 300
    height: 200

    // The objects an explorer would hand its windows.
    Component {
        id: graphComponent

        Item {
            property alias kvrdAdapter: adapter
            property alias routeModel: treeModel
            property alias routeController: route
            property alias recordsModel: records
            property alias recordsController: recordsControl
            property alias analysisController: analysis
            property alias trendController: trends
            property alias bandModel: bands
            property alias harmonicModel: harmonics
            property alias node: pointNode

            FakeTreeNode {
                id: pointNode
                name: "Точка 1"
                uuid: "{p1}"
            }
            KvrdAdapter {
                id: adapter
            }
            MasterValuesAdapter {
                id: masterValues
            }
            ResultAdapter {
                id: results
                masterValuesAdapter: masterValues
            }
            RouteAdapter {
                id: routeAdapter
            }
            SelectionController {
                id: selection
            }
            RouteTreeModel {
                id: treeModel
            }
            RouteController {
                id: route
                kvrdAdapter: adapter
                routeAdapter: routeAdapter
                masterValuesAdapter: masterValues
                selectionController: selection
                model: treeModel
            }
            RecordsModel {
                id: records
            }
            RecordsController {
                id: recordsControl
                kvrdAdapter: adapter
                resultAdapter: results
                model: records
                selectionController: selection
            }
            BandMarkersModel {
                id: bands
            }
            HarmonicMarkersModel {
                id: harmonics
            }
            AnalysisController {
                id: analysis
                resultAdapter: results
                bandModel: bands
                harmonicModel: harmonics
            }
            TrendController {
                id: trends
                recordsModel: records
                recordsController: recordsControl
                resultAdapter: results
            }
        }
    }

    // A trend controller of a selected point whose trend the test sets.
    Component {
        id: trendDoubleComponent
        QtObject {
            property var metrics: []
            property var points: []
            property string statusMessage: ""
            property string selectedMetricKey: ""
            property string selectedMetricName: ""
            property string selectedTag: ""
            property string selectedRecordKey: ""
            property bool pointNodeSelected: true

            function selectMetric(index) {
                return false
            }
            function metricIndexByKey(key) {
                return metrics.findIndex(metric => metric.key === key)
            }
            function activatePoint(point) {
                return false
            }
        }
    }

    Component {
        id: trendWindowComponent
        TrendWindow {}
    }
    Component {
        id: spectrumWindowComponent
        SpectrumWindow {}
    }
    Component {
        id: signalWindowComponent
        SignalWindow {}
    }
    Component {
        id: routeWindowComponent
        RouteWindow {}
    }
    Component {
        id: recordsWindowComponent
        RecordsWindow {}
    }
    Component {
        id: markersWindowComponent
        MarkersPanelWindow {}
    }
    Component {
        id: periodWindowComponent
        PeriodResultsWindow {}
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    property var graph: null

    readonly property var components: ({
        trend: trendWindowComponent,
        spectrum: spectrumWindowComponent,
        signal: signalWindowComponent,
        route: routeWindowComponent,
        records: recordsWindowComponent,
        markers: markersWindowComponent,
        period: periodWindowComponent
    })

    function init() {
        // The offscreen platform can neither raise a window nor pass its size
        // hints on; its render loop notes stopping an animation driver it never
        // started when a chart window goes right after it showed.
        failOnWarning(/^(?!This plugin does not support (raise\(\)|propagateSizeHints\(\))$|QUnifiedTimer::stopAnimationDriver: driver is not running$)/)
        projectSession.reset() // qmllint disable unqualified
        graph = createTemporaryObject(graphComponent, testCase)
        verify(graph)
    }

    function cleanup() {
        graph = null
        Theme.uiScale = 1
        Theme.setThemeMode("system")
    }

    function makeWindow(kind, properties, parent) {
        const w = createTemporaryObject(components[kind], parent === undefined ? null : parent, properties || {})
        verify(w, kind)
        return w
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    function opened(w) {
        w.openPanel()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        return w
    }

    // The view each window carries.
    function viewOf(kind, w) {
        switch (kind) {
        case "trend": return w.trendsView
        case "spectrum": return w.spectrumChart
        case "signal": return w.signalsView
        case "route": return w.routeView
        case "records": return w.recordsView
        case "markers": return w.markersView
        }
        return null
    }

    // ---- titles and counters ----

    function test_titles_data() {
        const metrics = [{ key: "rms", name: "СКЗ", sourcePoints: [{ x: 1, y: 2 }] },
                         { key: "peak", name: "Пик", sourcePoints: [] }]
        const record = { key: "r1", recordFileName: "насос_<b>1</b>.wav" }
        return [
            { tag: "trend without controller", kind: "trend", controller: false,
              title: "Мастер-значения – Tremoscope", counter: "Мастер-значения недоступны" },
            { tag: "trend shared selection", kind: "trend", controller: true, metrics: metrics,
              metricKey: "rms", status: "Точек: 1",
              title: "Мастер-значения – Tremoscope", counter: "Точек: 1" },
            { tag: "trend own metric", kind: "trend", controller: true, independent: true, metrics: metrics,
              metricKey: "peak", status: "Точек: 0",
              title: "Пик – Мастер-значения – Tremoscope", counter: "Точек: 0" },
            { tag: "trend own metric without a name", kind: "trend", controller: true, independent: true,
              metrics: [{ key: "x", name: "", sourcePoints: [] }], metricKey: "x", status: "",
              title: "Мастер-значения – Tremoscope", counter: "" },
            { tag: "spectrum without controller", kind: "spectrum", controller: false,
              title: "Спектр", counter: "Запись не выбрана" },
            { tag: "spectrum without record", kind: "spectrum", controller: true, status: "Загрузка графика…",
              title: "Спектр", counter: "Загрузка графика…" },
            { tag: "spectrum with record", kind: "spectrum", controller: true, record: record, status: "Готово",
              title: "Спектр – насос_<b>1</b>.wav", counter: "Готово" },
            { tag: "signal without controller", kind: "signal", controller: false,
              title: "Сигнал – Tremoscope", counter: "Запись не выбрана" },
            { tag: "signal without record", kind: "signal", controller: true, status: "Запись не выбрана",
              title: "Сигнал – Tremoscope", counter: "Запись не выбрана" },
            { tag: "signal with record", kind: "signal", controller: true, record: record, status: "Готово",
              title: "Сигнал – насос_<b>1</b>.wav", counter: "Готово" }
        ]
    }

    // Read from the open window, whose view follows the controller.
    function test_titles(row) {
        const properties = {}
        if (row.kind === "trend") {
            if (row.controller) {
                graph.trendController.metrics = row.metrics
                graph.trendController.statusMessage = row.status
                properties.trendController = graph.trendController
            }
            properties.independentMetricSelection = row.independent === true
        } else if (row.controller) {
            graph.analysisController.selectedRecord = row.record || null
            graph.analysisController.statusMessage = row.status
            properties.analysisController = graph.analysisController
        }
        const w = makeWindow(row.kind, properties)
        if (row.kind === "trend" && row.controller) {
            if (row.independent)
                w.localSelectedMetricKey = row.metricKey
            else
                graph.trendController.selectedMetricKey = row.metricKey
        }
        opened(w)
        tryCompare(w, "title", row.title)
        compare(w.panelCounterText, row.counter)
        // The embedded title bar shows the counter as plain text.
        w.systemWindowMode = false
        const counter = findChild(w.titleBar, "titleBarCounter")
        compare(counter.text, row.counter)
        compare(counter.textFormat, Text.PlainText)
    }

    // ---- sizes ----

    function test_sizes_data() {
        return [
            { tag: "trend", kind: "trend", width: 1050, height: 620, minimumWidth: Theme.scaled(360),
              minimumHeight: Theme.scaled(220), panelTitle: "Мастер-значения" },
            { tag: "spectrum", kind: "spectrum", width: 1180, height: 700, minimumWidth: Theme.scaled(360),
              minimumHeight: Theme.scaled(220), panelTitle: "Спектр" },
            { tag: "signal", kind: "signal", width: 1050, height: 620, minimumWidth: Theme.scaled(360),
              minimumHeight: Theme.scaled(220), panelTitle: "Временной сигнал" },
            { tag: "route", kind: "route", width: 420, height: 720, minimumWidth: Theme.scaled(280),
              minimumHeight: Theme.scaled(380), panelTitle: "Дерево маршрута", title: "Маршрут – Tremoscope",
              margins: true },
            { tag: "records", kind: "records", width: 840, height: 760, minimumWidth: Theme.scaled(480),
              minimumHeight: Theme.scaled(420), panelTitle: "Записи точки", title: "Записи – Tremoscope",
              margins: true },
            { tag: "markers", kind: "markers", width: -1, height: 760, minimumWidth: -1,
              minimumHeight: Theme.scaled(420), panelTitle: "Маркеры", title: "Маркеры – Tremoscope",
              margins: true }
        ]
    }

    // As created and once opened on a screen that holds them; the markers
    // window is as wide as the markers view allows plus two margins of 8.
    function test_sizes(row) {
        const w = makeWindow(row.kind)
        verify(!w.visible)
        const minimumWidth = row.minimumWidth >= 0 ? row.minimumWidth : viewOf("markers", w).minimumPanelWidth + 16
        verify(minimumWidth > 16)
        const width = row.width >= 0 ? row.width : minimumWidth
        const check = () => {
            compare(w.width, width)
            compare(w.height, row.height)
            compare(w.minimumWidth, minimumWidth)
            compare(w.minimumHeight, row.minimumHeight)
        }
        check()
        compare(w.panelTitle, row.panelTitle)
        if (row.title !== undefined)
            compare(w.title, row.title)
        if (row.margins) {
            compare(w.contentMargins, 8)
            compare(w.contentSpacing, 6)
            compare(w.dragOffset, 8)
        }
        // Opened, the size is fitted to the screen; the minimum stays and the
        // markers window stays at it.
        opened(w)
        compare(w.minimumWidth, minimumWidth)
        compare(w.minimumHeight, row.minimumHeight)
        if (row.width < 0)
            compare(w.width, minimumWidth)
        verify(w.nativeFrame)
        const view = viewOf(row.kind, w)
        compare(view.parent, w.panelColumn)
        compare(view.width, w.panelColumn.width)
        compare(view.height, w.panelColumn.height)
    }

    // The markers view's minimum grows with the interface scale; the window's
    // minimum follows it and the window opens at it.
    function test_markers_window_follows_view_minimum() {
        const w = makeWindow("markers")
        const view = viewOf("markers", w)
        const before = w.minimumWidth
        Theme.uiScale = 1.5
        verify(view.minimumPanelWidth + 16 > before)
        compare(w.minimumWidth, view.minimumPanelWidth + 16)
        opened(w)
        compare(w.minimumWidth, view.minimumPanelWidth + 16)
        compare(w.width, w.minimumWidth)
        w.hide()
        tryCompare(w, "visible", false)
        Theme.uiScale = 1
        compare(w.minimumWidth, view.minimumPanelWidth + 16)
        opened(w)
        compare(w.width, w.minimumWidth)
    }

    // ---- hidden windows hold nothing ----

    // Window property, the view's property bound to it, and the view's value
    // while hidden; `source` names the graph's object handed in, `through`
    // the controller member the view shows instead of the object itself.
    function test_hidden_bindings_data() {
        return [
            { tag: "trend", kind: "trend", bindings: [["trendController", "trendController", null]] },
            { tag: "spectrum", kind: "spectrum", points: "spectrumPoints",
              bindings: [["analysisController", "analysisController", null]] },
            { tag: "signal", kind: "signal", points: "signalPoints",
              bindings: [["analysisController", "analysisController", null]], always: ["kvrdAdapter"] },
            { tag: "route", kind: "route", bindings: [["routeModel", "routeModel", null],
                                                      ["routeController", "routeController", null],
                                                      ["selectedNode", "selectedNode", null],
                                                      ["pointPlacementEnabled", "pointPlacementEnabled", false]] },
            { tag: "records", kind: "records", bindings: [["recordsController", "recordsController", null],
                                                          ["recordsModel", "recordsModel", null],
                                                          ["analysisController", "analysisController", null],
                                                          ["masterValues", "masterValues", []]] },
            { tag: "markers", kind: "markers", bindings: [["analysisController", "analysisController", null],
                                                          ["bandModel", "bandModel", null],
                                                          ["harmonicModel", "harmonicModel", null],
                                                          ["signalBandModel", "signalBandModel", null]] }
        ]
    }

    function valueFor(name) {
        switch (name) {
        case "selectedNode": return graph.node
        case "pointPlacementEnabled": return true
        case "masterValues": return [{ key: "rms", value: 1.5 }]
        case "signalBandModel": return graph.bandModel
        }
        return graph[name]
    }

    // Hidden, open, hidden again and open again: the view follows the
    // window's objects only while it shows.
    function test_hidden_bindings(row) {
        const properties = {}
        for (const binding of row.bindings)
            properties[binding[0]] = valueFor(binding[0])
        for (const name of row.always || [])
            properties[name] = valueFor(name)
        if (row.points) {
            const points = [{ x: 1, y: 2 }, { x: 2, y: 3 }, { x: 3, y: 1 }]
            graph.analysisController[row.points] = points
        }
        const w = makeWindow(row.kind, properties)
        const view = viewOf(row.kind, w)
        // The window reports a change of its visibility on a later turn.
        const expectHidden = () => {
            for (const binding of row.bindings)
                tryCompare(view, binding[1], binding[2], 5000, "hidden " + binding[1])
            if (row.points)
                tryVerify(() => view.points.length === 0, 5000, "hidden points")
            for (const name of row.always || [])
                compare(view[name], properties[name], "always " + name)
        }
        const expectShown = () => {
            for (const binding of row.bindings)
                tryCompare(view, binding[1], properties[binding[0]], 5000, "shown " + binding[1])
            if (row.points)
                tryCompare(view, "points", graph.analysisController[row.points], 5000, "shown points")
        }
        expectHidden()
        opened(w)
        expectShown()
        w.hide()
        tryCompare(w, "visible", false)
        expectHidden()
        opened(w)
        expectShown()
    }

    // Without a controller an open window shows no points.
    function test_points_without_controller_data() {
        return [{ tag: "spectrum", kind: "spectrum" }, { tag: "signal", kind: "signal" }]
    }

    function test_points_without_controller(row) {
        const w = opened(makeWindow(row.kind))
        const view = viewOf(row.kind, w)
        compare(view.analysisController, null)
        compare(view.points.length, 0)
    }

    // The records browser always carries its period toolbar; no carried
    // view can be torn off its own window.
    function test_fixed_view_settings_data() {
        return [{ tag: "route", kind: "route" }, { tag: "records", kind: "records" },
                { tag: "markers", kind: "markers" }]
    }

    function test_fixed_view_settings(row) {
        const w = makeWindow(row.kind)
        const view = viewOf(row.kind, w)
        compare(view.dragToDetachEnabled, false)
        if (row.kind === "records")
            compare(view.showPeriodToolbar, true)
    }

    // The spectrum chart's cursor asks the window's controller.
    function test_spectrum_cursor_metrics() {
        const w = makeWindow("spectrum")
        compare(w.spectrumChart.cursorMetricsProvider(100), null)
        let asked = []
        const controller = Qt.createQmlObject("import QtQuick; QtObject { property var calls: []; "
                                              + "property string statusMessage: ''; property var selectedRecord: null; "
                                              + "property var spectrumPoints: []; "
                                              + "function spectrumCursorMetrics(f) { calls = calls.concat([f]); "
                                              + "return { rms: 2 } } }", testCase)
        w.analysisController = controller
        compare(w.spectrumChart.cursorMetricsProvider(125.5), { rms: 2 })
        compare(controller.calls, [125.5])
        controller.destroy()
    }

    // ---- lock ----

    function test_lock_button_data() {
        const rows = []
        for (const kind of ["trend", "spectrum", "signal", "route", "records", "markers"]) {
            rows.push({ tag: kind + " system window", kind: kind, system: true, panelLock: true, expected: true })
            rows.push({ tag: kind + " frameless", kind: kind, system: false, panelLock: true, expected: false })
        }
        rows.push({ tag: "trend system window without its lock", kind: "trend", system: true, panelLock: false,
                    expected: false })
        return rows
    }

    // In system-window mode the view offers the lock; otherwise the embedded
    // title bar does. The window's lock reaches the view only when its owner
    // sets it.
    function test_lock_button(row) {
        const w = opened(makeWindow(row.kind, row.kind === "trend" ? { panelLockButtonVisible: row.panelLock } : {}))
        w.systemWindowMode = row.system
        const view = viewOf(row.kind, w)
        compare(view.lockButtonVisible, row.expected)
        compare(w.titleBar.visible, !row.system)
        const spy = spyOn(w, "lockToggled")
        view.lockToggled(true)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], true)
        compare(w.locked, false)
        compare(view.locked, false)
        w.locked = true
        compare(view.locked, true)
    }

    // ---- re-emitted signals ----

    function test_reemitted_data() {
        const record = { key: "r7" }
        return [
            { tag: "trend additional window", kind: "trend", view: "additionalWindowRequested",
              window: "additionalWindowRequested", args: ["peak"] },
            { tag: "spectrum detach", kind: "spectrum", view: "comparisonSpectrumDetachRequested",
              window: "comparisonSpectrumDetachRequested", args: [2] },
            { tag: "spectrum retry", kind: "spectrum", view: "retryRequested", window: "retryRequested", args: [] },
            { tag: "signal retry", kind: "signal", view: "retryRequested", window: "retryRequested", args: [] },
            { tag: "route scheme", kind: "route", view: "object3DRequested", window: "object3DRequested", args: [] },
            { tag: "route normal workspace", kind: "route", view: "normalWorkspaceRequested",
              window: "normalWorkspaceRequested", args: [] },
            { tag: "records spectrum", kind: "records", view: "recordSpectrumRequested",
              window: "recordSpectrumRequested", args: [record] },
            { tag: "records signal", kind: "records", view: "recordSignalRequested",
              window: "recordSignalRequested", args: [record] },
            { tag: "markers settings", kind: "markers", view: "settingsRequested", window: "openSettingsRequested",
              args: [] }
        ]
    }

    function test_reemitted(row) {
        const w = makeWindow(row.kind)
        const spy = spyOn(w, row.window)
        const view = viewOf(row.kind, w)
        view[row.view](...row.args)
        compare(spy.count, 1)
        compare(spy.signalArguments[0].length, row.args.length)
        for (let i = 0; i < row.args.length; ++i)
            compare(spy.signalArguments[0][i], row.args[i])
    }

    // ---- opening ----

    function test_open_functions_data() {
        return [
            { tag: "trend", kind: "trend", open: "openTrends", drag: "openTrendsForDrag" },
            { tag: "spectrum", kind: "spectrum", open: "openSpectrum", drag: "openSpectrumForDrag" },
            { tag: "signal", kind: "signal", open: "openSignal", drag: "openSignalForDrag" }
        ]
    }

    // Each opening turns system-window mode on; the drag form puts the
    // grabbed point under the pointer (the window system refuses the move
    // offscreen).
    function test_open_functions(row) {
        const w = makeWindow(row.kind)
        w.systemWindowMode = false
        w[row.open]()
        tryCompare(w, "visible", true)
        verify(w.systemWindowMode)
        w.hide()
        tryCompare(w, "visible", false)
        w.systemWindowMode = false
        compare(typeof w[row.drag](500, 300, 40, 10), "boolean")
        tryCompare(w, "visible", true)
        verify(w.systemWindowMode)
        compare(w.x, 500 - 40 - w.dragOffset)
        compare(w.y, 300 - 10 - w.dragOffset)
    }

    // Shown where its owner put it.
    function test_trend_opens_at_current_position() {
        const w = makeWindow("trend")
        w.systemWindowMode = false
        w.x = 140
        w.y = 90
        w.openTrendsAtCurrentPosition()
        tryCompare(w, "visible", true)
        verify(w.systemWindowMode)
        compare(w.x, 140)
        compare(w.y, 90)
    }

    // ---- transient parent ----

    function test_no_transient_parent_data() {
        return ["trend", "spectrum", "signal", "route", "records", "markers"].map(kind => ({ tag: kind, kind: kind }))
    }

    // Declared under an item of a shown window, the window still stands on
    // its own once shown.
    function test_no_transient_parent(row) {
        const w = makeWindow(row.kind, {}, testCase)
        wait(0)
        opened(w)
        compare(w.transientParent, null)
    }

    // ---- closing ----

    function test_close_hides_and_asks_to_dock_data() {
        return test_no_transient_parent_data()
    }

    // A panel host closes hidden and asks once to be docked back; it stays.
    function test_close_hides_and_asks_to_dock(row) {
        const w = opened(makeWindow(row.kind))
        const spy = spyOn(w, "dockRequested")
        w.close()
        tryCompare(w, "visible", false)
        compare(spy.count, 1)
        verify(w.title.length > 0, "the window still exists")
    }

    // ---- period window ----

    function test_period_window_settings() {
        const w = makeWindow("period", { recordsController: graph.recordsController })
        verify(!w.visible)
        compare(w.title, "Период и результаты – Tremoscope")
        compare(w.width, 820)
        compare(w.height, 210)
        compare(w.minimumWidth, Theme.scaled(560))
        compare(w.minimumHeight, Theme.scaled(180))
        compare(w.flags, Qt.Window | Qt.FramelessWindowHint)
        compare(w.color, Theme.backgroundColor)
        compare(w.titleBar.title, "Период и результаты")
        compare(w.titleBar.moveWindow, w)
        verify(w.titleBar.closeButtonVisible)
        compare(w.titleBar.closeButtonToolTipText, "Вернуть панель в рабочую область")
        compare(w.titleBar.closeButtonDescription, "Вернуть панель в рабочую область")
        compare(w.periodToolbar.recordsController, graph.recordsController)
        compare(w.frameBorder.z, 900)
        compare(w.frameBorder.border.width, 1)
        compare(w.frameBorder.border.color, Theme.neutralStatusColor)
        compare(w.resizeHandles.z, 1000)
        compare(w.resizeHandles.targetWindow, w)
        compare(w.moveTracker.targetWindow, w)
        w.openPanel()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        compare(w.minimumWidth, Theme.scaled(560))
        compare(w.minimumHeight, Theme.scaled(180))
        verify(w.periodToolbar.width > 0 && w.periodToolbar.height > 0)
    }

    function test_period_window_close_data() {
        return [{ tag: "close button", button: true }, { tag: "window manager", button: false }]
    }

    // Either way the close is accepted and asks once to be docked back.
    function test_period_window_close(row) {
        const w = makeWindow("period")
        w.openPanel()
        tryCompare(w, "visible", true)
        testTools.waitForFrame(w.contentItem)
        const spy = spyOn(w, "dockRequested")
        if (row.button) {
            const button = findChild(w.titleBar, "workspacePanelCloseButton")
            verify(button && button.visible)
            mouseClick(button)
        } else {
            w.close()
        }
        tryCompare(w, "visible", false)
        compare(spy.count, 1)
    }

    // The title bar's move reports reach the owner through the tracker as
    // pointer positions: the start at once, later ones throttled, the end on
    // release.
    function test_period_window_move_reports() {
        const w = makeWindow("period")
        w.openPanel()
        tryCompare(w, "visible", true)
        // The placement's own position notices come first.
        testTools.waitForFrame(w.contentItem)
        wait(20)
        const updates = spyOn(w, "windowDragUpdated")
        const finishes = spyOn(w, "windowDragFinished")
        w.titleBar.windowMoveStarted(w.x + 30, w.y + 12)
        compare(updates.count, 1)
        compare([updates.signalArguments[0][0], updates.signalArguments[0][1]], [w.x + 30, w.y + 12])
        w.titleBar.windowMoveUpdated(w.x + 130, w.y + 52)
        tryCompare(updates, "count", 2)
        compare([updates.signalArguments[1][0], updates.signalArguments[1][1]], [w.x + 130, w.y + 52])
        w.titleBar.windowMoveFinished(w.x + 150, w.y + 60)
        compare(finishes.count, 1)
        compare([finishes.signalArguments[0][0], finishes.signalArguments[0][1]], [w.x + 150, w.y + 60])
    }

    // ---- look ----

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_windows_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // A trend window with a trend, a spectrum window with a spectrum, the
    // period window and the records window, with their fills and the period
    // window's border against the Theme.
    function test_look_windows(row) {
        if (!testTools.lookCheck) // qmllint disable unqualified
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const trendPoints = []
        for (let i = 0; i < 12; ++i)
            trendPoints.push({ x: Date.UTC(2026, 0, 1 + i), y: 2 + Math.sin(i / 2), tag: "A", hasExceedance: i === 7,
                               stateColor: i === 7 ? String(Theme.dangerColor) : "", statePriority: i === 7 ? 3 : 0,
                               recordIndex: i, recordKey: "r" + i, recordTime: "" })
        const trends = createTemporaryObject(trendDoubleComponent, testCase, {
            metrics: [{ key: "rms", name: "СКЗ", sourcePoints: trendPoints },
                      { key: "peak", name: "Пик", sourcePoints: trendPoints }],
            points: trendPoints, selectedMetricKey: "rms", selectedMetricName: "СКЗ", statusMessage: "Точек: 12"
        })
        const trend = opened(makeWindow("trend", { trendController: trends }))
        tryCompare(trend.trendsView, "trendController", trends)
        // The chart repaints its canvas a short while after it was sized.
        wait(150)
        testTools.waitForFrame(trend.contentItem, 5000)
        verify(trend.contentItem.GraphicsInfo.api !== GraphicsInfo.Software,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(trend, "standalone-trend-window-" + row.mode + ".png")) // qmllint disable unqualified
        verify(distance(testTools.grabbedPixel(2, 2), Theme.backgroundColor) <= 8, "trend window fill") // qmllint disable unqualified

        const spectrum = []
        for (let i = 0; i < 200; ++i)
            spectrum.push({ x: 5 + i * 2, y: 0.2 + Math.abs(Math.sin(i / 9)) * (i % 25 === 0 ? 4 : 1) })
        graph.analysisController.selectedRecord = { key: "r1", recordFileName: "насос_1.wav", pointName: "Насос" }
        graph.analysisController.spectrumPoints = spectrum
        graph.analysisController.statusMessage = "Точек спектра: 200"
        const chartWindow = opened(makeWindow("spectrum", { analysisController: graph.analysisController }))
        tryCompare(chartWindow.spectrumChart, "renderReady", true)
        testTools.waitForFrame(chartWindow.contentItem, 5000)
        verify(testTools.grabWindow(chartWindow, "standalone-spectrum-window-" + row.mode + ".png")) // qmllint disable unqualified
        verify(distance(testTools.grabbedPixel(2, 2), Theme.backgroundColor) <= 8, "spectrum window fill") // qmllint disable unqualified

        const period = makeWindow("period", { recordsController: graph.recordsController })
        period.openPanel()
        tryCompare(period, "visible", true)
        testTools.waitForFrame(period.contentItem, 5000)
        verify(testTools.grabWindow(period, "period-results-window-" + row.mode + ".png")) // qmllint disable unqualified
        verify(distance(testTools.grabbedPixel(0, period.height / 2), Theme.neutralStatusColor) <= 8, "period border") // qmllint disable unqualified
        verify(distance(testTools.grabbedPixel(3, period.height - 4), Theme.backgroundColor) <= 8, "period fill") // qmllint disable unqualified
        const bar = period.titleBar
        const barPoint = bar.mapToItem(period.contentItem, bar.width / 2, 2)
        verify(distance(testTools.grabbedPixel(barPoint.x, barPoint.y), Theme.forDensity(Theme.densityMode).panelColor) // qmllint disable unqualified
               <= 8, "period title bar")

        const records = makeWindow("records", { recordsController: graph.recordsController,
                                                recordsModel: graph.recordsModel,
                                                analysisController: graph.analysisController })
        records.openPanel()
        records.systemWindowMode = false
        tryCompare(records, "visible", true)
        testTools.waitForFrame(records.contentItem, 5000)
        verify(testTools.grabWindow(records, "records-panel-window-" + row.mode + ".png")) // qmllint disable unqualified
        verify(distance(testTools.grabbedPixel(3, records.height - 4), records.applicationStyle.backgroundColor) <= 8, // qmllint disable unqualified
               "records window fill")
    }
}
