import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import Kvrd.Vovezero.Testing
import "data/diagnostic_schemes.js" as Schemes
import "support/explorer_layout.js" as ExplorerLayout

// The main window at work over the program's own session: a project made by
// the editor, recordings of a machine's tones written by the system's WAV
// writer and imported into its points, and a script of the builder's
// generator (an RMS value and an amplitude spectrum) run over them by the
// real runner. The spectrum stored with a record reaches the graphs panel
// with its peaks at the recording's tones; every stop of the window's Tab
// chain shows its focus; the look of the explorer with that point and record
// chosen, light theme, is the README's picture (tools/readme-screenshot.sh).
TestCase {
    id: testCase
    name: "MainWindowAtWork"
    when: windowShown

    RealProjectSession {
        id: realSession
    }

    SignalSpy {
        id: batchSpy
        signalName: "batchFinished"
    }

    property var main: null
    property int projects: 0

    // An item of the window that takes the focus away from a stop.
    Component {
        id: elsewhereComponent

        Item {}
    }

    // Every recording holds the running speed and its second harmonic; the
    // later ones add a bearing tone and then a higher one, so the RMS grows
    // from record to record.
    readonly property var takes: [[25, 50], [25, 50, 157], [25, 50, 157, 320]]
    readonly property string tag: "Обход"

    function init() {
        // Qt's animation timer now and then notes stopping an animation driver
        // that was no longer running when the main window goes right after its
        // charts drew; it changes nothing drawn. A chosen point connects the
        // project's stream device, whose address nobody runs here: the
        // recorder warns of it once, a few seconds after.
        failOnWarning(/^(?!This plugin does not support (raise|propagateSizeHints)\(\)$|QUnifiedTimer::stopAnimationDriver: driver is not running$|Устройство «Стойка» — Zevaziru 127\.0\.0\.1:7000, слот 0\. )/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        realSession.closeProject()
        Theme.setThemeMode("light")
    }

    function find(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    function applied(kind, values, parentKey) {
        const reply = realSession.editor.apply(kind, "", values, parentKey === undefined ? "" : parentKey)
        verify(reply.success, kind + ": " + reply.error)
        return reply
    }

    function script() {
        return DiagnosticScriptGenerator.generate("Вибрация опоры", [
            Schemes.input("in", 0, 1e-06, { title: "Вход" }),
            Schemes.level("r", "rms", "in", { time: 1, average: 1 }),
            Schemes.spectrum("s", "autoSpectrum", "in", { frequency: 500, resolution: 1, average: 1,
                                                          window: "hann" },
                             { title: "Спектр" }),
            Schemes.output("o", "СКЗ", "r", { title: "Вывод" })
        ], {}, "")
    }

    // The project as a user makes it: created by the editor without the
    // example, a stream device with two channels, a group with one machine
    // and its two bearing points; three recordings per point imported, the
    // generated script saved into the project and run over both points.
    function makeProject() {
        const folder = realSession.fixtureFolder + "/at-work-" + (++projects)
        verify(TestFiles.write(folder + "/.folder", ""))
        let reply = realSession.editor.createProject(TestFiles.url(folder), "Насосная станция", false)
        verify(reply.success, "createProject: " + reply.error)
        const device = realSession.editor.defaults("device")
        const channels = []
        for (const port of [0, 1]) {
            const channel = realSession.editor.defaults("channel")
            channel.portNumber = port
            channel.name = "Датчик " + (port + 1)
            channels.push(channel)
        }
        device.alias = "Стойка"
        device.deviceName = "Rivulet"
        device.deviceId = "127.0.0.1:7000::0"
        device.isMobile = false
        device.signalsModel = channels
        const deviceUuid = applied("device", device).uuid
        const group = applied("group", { name: "Насосная станция" }).key
        const pump = applied("object", { name: "Насос 1" }, group).key
        const points = []
        for (const label of ["Опора 1", "Опора 2"]) {
            points.push(applied("point", { label: label, isDeviceSelected: true, deviceUuid: deviceUuid,
                                           channelsToWrite: [0, 1] }, pump).uuid)
        }
        for (let i = 0; i < points.length; ++i) {
            const files = []
            for (let take = 0; take < takes.length; ++take) {
                const path = folder + "-recordings/point-" + i + "-" + (take + 1) + ".wav"
                verify(TestFiles.writeSineRecording(path, 2, 2000, 2, takes[take]), path)
                files.push(TestFiles.url(path))
            }
            reply = realSession.importRecordFiles(points[i], files, true, { useForDiagn: true })
            verify(reply.success && reply.count === takes.length, "import: " + JSON.stringify(reply))
        }
        reply = realSession.saveDiagnosticScript("bearing.js", script(), true)
        verify(reply.success, "script: " + JSON.stringify(reply))
        const runner = realSession.diagnosticRunner
        const scripts = {}
        for (const point of points)
            scripts[point] = "bearing.js"
        batchSpy.target = runner
        batchSpy.clear()
        verify(runner.startBatch(tag, scripts, points, false), runner.errorMessage)
        tryCompare(batchSpy, "count", 1, 60000)
        compare(batchSpy.signalArguments[0][1], points.length * takes.length, "results saved")
        verify(realSession.saveProject(), realSession.errorMessage)
    }

    // The main window over the session, its explorer laid out.
    function openMain(width, height) {
        const w = width === undefined ? 1600 : width, h = height === undefined ? 1000 : height
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: realSession,
                                         visibility: Window.Windowed,
                                         width: w,
                                         height: h
                                     })
        verify(main)
        wait(50)
        main.width = w
        main.height = h
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 10000)
        return explorer
    }

    // The point chosen in the route as a click does, then the record of the
    // last take: its stored spectrum in the graphs panel and its signal.
    function showLastTake(explorer) {
        const records = find(explorer, "recordsController")
        records.selectedTagFilters = [{ tag: tag, fromText: "", toText: "" }]
        const model = find(explorer, "routeTreeModel")
        let index = -1
        tryVerify(() => {
            for (let i = 0; i < model.count; ++i) {
                if (model.get(i).name === "Опора 1") {
                    index = i
                    return true
                }
            }
            return false
        }, 10000, "the route lists the point")
        verify(find(explorer, "routeController").activate(index, "tree"))
        tryVerify(() => explorer.pointSelected, 5000)
        const rows = find(explorer, "recordsModel")
        tryVerify(() => !records.loading && rows.count >= takes.length, 20000, "the point's records")
        const analysis = find(explorer, "analysisController")
        let found = false
        for (let i = 0; i < rows.count && !found; ++i) {
            verify(records.select(i))
            tryVerify(() => analysis.selectedRecord !== null && records.selectedIndex === i, 10000)
            const raw = analysis.selectedRecord.rawResult
            found = !!raw && raw.rawRecord !== true && JSON.stringify(raw).indexOf("point-0-3") >= 0
        }
        verify(found, "the stored result of the last take")
        tryVerify(() => analysis.hasSignal, 20000, "the signal preview arrives")
        const graphs = find(explorer, "spectrumWorkspace")
        tryVerify(() => graphs.graphPane !== null && graphs.graphPane.initialState.records.length > 0, 20000,
                  "the graphs panel shows the stored spectrum")
        return graphs.graphPane.initialState.records[0]
    }

    // Local maxima above half the largest value, by frequency.
    function peaks(points) {
        const top = Math.max(...points.map(point => point.y))
        const found = []
        for (let i = 1; i + 1 < points.length; ++i) {
            const y = points[i].y
            if (y > top / 2 && y >= points[i - 1].y && y > points[i + 1].y)
                found.push(Math.round(points[i].x))
        }
        return found
    }

    function test_stored_spectrum_peaks_at_the_tones() {
        makeProject()
        const shown = showLastTake(openMain())
        compare(shown.plotTitle, "Спектр")
        compare(peaks(shown.spectrumPoints), takes[takes.length - 1])
    }

    // A new project's first group, added in the editor, is the route's only
    // node and the one chosen; it has no children yet, as a point has none,
    // and still it is no point: the point panes stay covered and offer no
    // import of recordings into it.
    function test_first_group_of_a_new_project_is_no_point() {
        const folder = realSession.fixtureFolder + "/first-group-" + (++projects)
        verify(TestFiles.write(folder + "/.folder", ""))
        const reply = realSession.editor.createProject(TestFiles.url(folder), "Вентиляция", false)
        verify(reply.success, "createProject: " + reply.error)
        const explorer = openMain()
        applied("group", { name: "Цех 1" })
        const selection = find(explorer, "selectionController")
        const kvrdAdapter = find(explorer, "kvrdAdapter")
        tryVerify(() => selection.selectedNode !== null && kvrdAdapter.nodeName(selection.selectedNode) === "Цех 1",
                  10000, "the group is chosen")
        wait(200)
        verify(!explorer.pointSelected, "a point is chosen")
        const records = find(explorer, "recordsController")
        verify(!records.pointNodeSelected)
        verify(!find(explorer, "recordsImportFile").enabled)
        verify(!find(explorer, "recordsImportFolder").enabled)
    }

    function test_look_main_window_at_work() {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        makeProject()
        const explorer = openMain()
        main.requestActivate()
        tryCompare(main, "active", true)
        verify(main.graphicsApi !== GraphicsInfo.Software && main.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        // The markers panel closed, as a user does who reads the route and
        // the records: its room goes to them.
        explorer.closeWorkspacePanel("markers")
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        tryVerify(() => !explorer.panelToggleStates.markers && !c.transitioning && !layout.rebuilding, 10000)
        showLastTake(explorer)
        wait(300)
        testTools.waitForFrame(main.contentItem, 5000)
        verify(testTools.grabWindow(main, "main-window-at-work-light.png"))
    }

    // A stop of the Tab chain by its name, type and the names of its parents.
    function describe(item) {
        const names = []
        for (let p = item; p && names.length < 3; p = p.parent)
            names.push(p.objectName || String(p).replace(/(_QML(TYPE)?_\d+)?\(0x.*$/, ""))
        return names.join(" < ")
    }

    // The window's pixels over the item, as a key, in the next frame: over
    // its bounds in the window, which a turned item (a side strip's tab)
    // lies across.
    function regionKey(item) {
        verify(testTools.waitForFrame(main.contentItem, 5000))
        verify(testTools.grabWindow(main, ""))
        const a = item.mapToItem(null, 0, 0)
        const b = item.mapToItem(null, item.width, item.height)
        return testTools.grabbedRegionKey(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.abs(b.x - a.x),
                                          Math.abs(b.y - a.y))
    }

    function test_every_tab_stop_shows_its_focus_data() {
        return [
            { tag: "default layout", panels: [], legend: false },
            { tag: "spectrum legend open", panels: [], legend: true },
            { tag: "closed panels opened", panels: ["mnemonic", "oscilloscope", "liveSpectrum", "messages"],
              legend: false }
        ]
    }

    // Tab from the window's start round to it again, with a project open
    // and a record chosen: every stop on the way draws differently while it
    // holds the focus than with the focus away. Rows: the default layout,
    // with the spectrum legend closed and open; the panels the default
    // closes, opened as a user opens them (tabs over the signal and graphs
    // panels, the messages below).
    function test_every_tab_stop_shows_its_focus(data) {
        makeProject()
        const explorer = openMain()
        main.requestActivate()
        tryVerify(() => main.active, 5000)
        showLastTake(explorer)
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        for (const panel of data.panels) {
            explorer.openWorkspacePanel(panel)
            tryVerify(() => explorer.panelToggleStates[panel] && !c.transitioning && !layout.rebuilding, 10000, panel)
        }
        find(find(explorer, "spectrumWorkspace").graphPane, "spectrumLegendPanel").expanded = data.legend
        wait(300)
        const elsewhere = createTemporaryObject(elsewhereComponent, main.contentItem)
        main.contentItem.forceActiveFocus()
        const stops = []
        const unseen = []
        for (let i = 0; i < 300; ++i) {
            keyClick(Qt.Key_Tab)
            const item = main.activeFocusItem
            verify(item, "Tab " + i + " leaves the focus on an item")
            if (stops.indexOf(item) >= 0)
                break
            stops.push(item)
            const focused = regionKey(item)
            elsewhere.forceActiveFocus()
            verify(elsewhere.activeFocus)
            const away = regionKey(item)
            item.forceActiveFocus(Qt.TabFocusReason)
            if (focused === "" || focused === away)
                unseen.push(describe(item) + " " + Math.round(item.width) + "x" + Math.round(item.height))
        }
        verify(stops.length >= 50, stops.length + " stops")
        verify(stops.indexOf(main.activeFocusItem) === 0, "Tab comes round to the first stop")
        compare(unseen, [], "the stops that show no focus")
    }

    // ---- the graphs panel's room

    // The layout at rest with every panel placed.
    function settleLayout(explorer) {
        ExplorerLayout.settle(testCase, explorer)
    }

    // A panel opened or closed by its button in the toggle bar, as a user does.
    function togglePanel(explorer, name, open) {
        const button = find(main.contentItem, "panelToggle_" + name)
        mouseClick(button)
        tryVerify(() => explorer.panelToggleStates[name] === open, 10000, name + (open ? " opens" : " closes"))
        settleLayout(explorer)
    }

    // Another take's record dragged from the records panel onto the graphs
    // panel's chart: a comparison session of the two opens in the panel;
    // its chart.
    function compareAnotherTake(explorer, chart) {
        const list = find(explorer, "recordsList")
        const records = find(explorer, "recordsController")
        let row = null
        for (let i = 0; i < list.count && !row; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            list.forceLayout()
            const item = list.itemAtIndex(i)
            if (i !== records.selectedIndex && item && item.recordAvailable && item.diagnosticResultAvailable)
                row = item
        }
        verify(row, "a further record")
        const y = row.height / 2
        const step = Qt.styleHints.startDragDistance + 2
        mousePress(row, 60, y)
        mouseMove(row, 60 + step, y + step, -1, Qt.LeftButton)
        mouseMove(row, 60 + 2 * step, y + 2 * step, -1, Qt.LeftButton)
        const target = chart.mapToItem(row, chart.plotLeft + chart.plotWidth / 2, chart.plotTop + chart.plotHeight / 2)
        for (let i = 1; i <= 6; ++i)
            mouseMove(row, 60 + (target.x - 60) * i / 6, y + (target.y - y) * i / 6, -1, Qt.LeftButton)
        mouseRelease(row, target.x, target.y)
        const graphs = find(explorer, "spectrumWorkspace")
        tryVerify(() => graphs.activeId !== "script" && !!graphs.activePane
                  && graphs.activePane.chart.drawableSpectrumSeriesCount === 2, 10000, "the dropped record is compared")
        return graphs.activePane.chart
    }

    // A combo box's entry chosen by a click on its popup's row.
    function choose(combo, text) {
        mouseClick(combo)
        tryVerify(() => combo.popup.opened, 5000)
        const view = combo.popup.contentItem
        let row = null
        tryVerify(() => {
            for (let i = 0; i < view.count && !row; ++i) {
                const item = view.itemAtIndex(i)
                if (item && item.text === text && item.width > 0)
                    row = item
            }
            return row !== null
        }, 5000, text)
        mouseClick(row)
        tryVerify(() => !combo.popup.visible, 5000)
    }

    // What keeps the cascade from being read: planes not drawn or lower than
    // their least size, a label cut at the canvas's edge, tick labels over
    // one another or under the amplitude title.
    function cascadeFaults(cascade) {
        const faults = []
        const c = cascade.canvas
        if (!c.drawable)
            return ["the planes are not drawn: " + c.width + " × " + c.height]
        if (cascade.height + 1 < cascade.leastHeight)
            faults.push("the cascade is " + cascade.height + " high, at least " + cascade.leastHeight)
        const labels = []
        for (const prefix of ["cascadeFrequencyTick", "cascadeAmplitudeTick"]) {
            for (let k = 0; k < 5; ++k) {
                const tick = findChild(cascade, prefix + k)
                if (tick && tick.visible)
                    labels.push(tick)
            }
        }
        const title = findChild(cascade, "cascadeYTitle")
        const xTitle = findChild(cascade, "cascadeXTitle")
        // The rotated title's box: x to x + height, y − width to y.
        const boxes = labels.map(t => ({ name: t.objectName + " " + t.text, x: t.x, y: t.y, w: t.width, h: t.height }))
        boxes.push({ name: "Y title", x: title.x, y: title.y - title.width, w: title.height, h: title.width })
        boxes.push({ name: "X title", x: xTitle.x, y: xTitle.y, w: xTitle.width, h: xTitle.height })
        for (const b of boxes) {
            if (b.x < -0.5 || b.y < -0.5 || b.x + b.w > c.width + 0.5 || b.y + b.h > c.height + 0.5)
                faults.push(b.name + " cut at " + Math.round(b.x) + ", " + Math.round(b.y))
        }
        for (let i = 0; i < boxes.length; ++i) {
            for (let j = i + 1; j < boxes.length; ++j) {
                const a = boxes[i], b = boxes[j]
                if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                    faults.push(a.name + " over " + b.name)
            }
        }
        if (title.truncated)
            faults.push("the Y title is cut short")
        return faults
    }

    function test_look_cascade_in_the_graphs_panel_data() {
        return [
            { tag: "1100x720 light", width: 1100, height: 720, mode: "light" },
            { tag: "1100x720 dark", width: 1100, height: 720, mode: "dark" },
            { tag: "1920x1080 light", width: 1920, height: 1080, mode: "light" },
            { tag: "1920x1080 dark", width: 1920, height: 1080, mode: "dark" }
        ]
    }

    // With the messages open, the chart of the last take keeps a legible
    // plot; with them closed again and the take compared with another in
    // the cascade, the cascade keeps its least size with every label whole
    // and apart, and so it does when the trends open too (or its panel gives
    // way to a strip), at the sizes a new user meets. Offscreen the geometry is checked; under Xvfb
    // also the picture of each step, light and dark.
    function test_look_cascade_in_the_graphs_panel(data) {
        if (!testTools.lookCheck && data.mode === "dark")
            skip("the geometry is the light row's; the dark picture is taken under Xvfb")
        Theme.setThemeMode(data.mode)
        makeProject()
        const explorer = openMain(data.width, data.height)
        main.requestActivate()
        tryVerify(() => main.active, 5000)
        settleLayout(explorer)
        showLastTake(explorer)
        const graphs = find(explorer, "spectrumWorkspace")
        const chart = graphs.graphPane.chart
        const look = testTools.lookCheck
        if (look)
            verify(main.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
        const name = data.width + "x" + data.height + "-" + data.mode
        const shot = step => {
            if (!look)
                return
            wait(200)
            testTools.waitForFrame(main.contentItem, 5000)
            verify(testTools.grabWindow(main, "graphs-" + step + "-" + name + ".png"))
        }
        const layout = explorer.workspaceDockLayoutObject
        const graphsShown = () => layout.collectPanels(layout.layoutTree).indexOf("spectrum") >= 0

        const c = explorer.dockingController
        togglePanel(explorer, "messages", true)
        // The graphs panel stays beside the messages with a plot that holds a
        // few grid steps with their labels, or, where the messages' five rows
        // leave it no room (1100 × 720), gives way to a strip (the strip's
        // road is test_look_charts_with_the_messages').
        if (graphsShown())
            verify(chart.plotHeight + 1 >= Theme.scaled(120), "the plot is " + chart.plotHeight + " high")
        else
            verify(c.fitted("spectrum") !== null, "the graphs panel is neither shown nor fitted")
        shot("messages")
        togglePanel(explorer, "messages", false)
        // The panels that gave way come back, and the fit comes to rest.
        tryVerify(() => graphsShown() && !c.fitted("route") && !c.fitted("records"), 20000,
                  "the graphs, the route and the records back: " + JSON.stringify(c.fittedPanels))
        settleLayout(explorer)
        settleLayout(explorer)

        const compared = compareAnotherTake(explorer, chart)
        settleLayout(explorer)
        choose(compared.comparisonModePicker, "Изометрия")
        tryVerify(() => compared.cascadeVisible && compared.cascadeLoader.item, 10000, "the cascade shows")
        const cascade = compared.cascadeLoader.item
        tryVerify(() => cascade.series.length === 2 && cascade.drawingSeries.length === 2 && cascade.cursorPlaced, 10000)
        // The trends opened, and closed again: a graphs panel that gave way
        // comes back with its cascade.
        const trendsShown = explorer.panelToggleStates.trends
        for (const step of ["cascade", "trends", "trends-closed"]) {
            // The default layout of a large window shows the trends already.
            if (step === "trends" && !trendsShown)
                togglePanel(explorer, "trends", true)
            if (step === "trends-closed") {
                if (trendsShown)
                    break
                togglePanel(explorer, "trends", false)
                tryVerify(graphsShown, 10000, "the graphs panel comes back")
            }
            settleLayout(explorer)
            tryVerify(() => !cascade.viewportPaintTimer.running, 5000)
            // The graphs panel keeps the cascade's room, or gives way whole.
            if (graphsShown()) {
                const faults = cascadeFaults(cascade)
                compare(faults, [], step + ": " + faults.join("; "))
            }
            shot(step)
        }
    }

    // ---- the charts' panels with the messages

    // What keeps a chart panel's plot from being read where the layout shows
    // the panel: a plot lower than the least the chart asks for, or for the
    // time signal, a first channel that the list does not show whole.
    function chartFaults(explorer, name) {
        const least = Theme.scaled(120)
        if (name === "trends") {
            const chart = find(explorer, "masterValuesTrendChart")
            if (!chart.visible)
                return ["the trend is not shown"]
            return chart.plotHeight + 1 < least ? ["the trend's plot is " + chart.plotHeight + " high"] : []
        }
        if (name === "signal") {
            const view = find(explorer, "embeddedSignalChart")
            const row = view.channels.itemAtIndex(0)
            if (!row)
                return ["no channel is shown"]
            const faults = []
            const top = row.y - view.channels.contentY
            if (top < -0.5 || top + row.height > view.channels.height + 0.5)
                faults.push("the first channel (" + row.height + " high) in a list " + view.channels.height + " high")
            if (row.chart.plotHeight + 1 < least)
                faults.push("the first channel's plot is " + row.chart.plotHeight + " high")
            return faults
        }
        const chart = find(explorer, "spectrumWorkspace").graphPane.chart
        return chart.plotHeight + 1 < least ? ["the graphs' plot is " + chart.plotHeight + " high"] : []
    }

    function test_look_charts_with_the_messages_data() {
        return [
            { tag: "trends", panel: "trends" },
            { tag: "signal", panel: "signal" },
            { tag: "graphs beside the live spectrum", panel: "spectrum", tab: "liveSpectrum" }
        ]
    }

    // At 1100 × 720 and 1920 × 1080, the default layout with the messages
    // opened (and for the graphs panel, the live spectrum opened in its tab
    // group and the graphs' tab chosen again): the chart panel either shows
    // its plot legibly or sits in an edge strip, put there by the fit and
    // not stored as the user's collapse; from the strip its tab brings it back
    // legible while others give way. Offscreen the geometry is checked;
    // under Xvfb also the picture of each size, light and dark.
    function test_look_charts_with_the_messages(data) {
        const look = testTools.lookCheck
        for (const size of [[1100, 720], [1920, 1080]]) {
            const label = data.tag + " at " + size[0] + " × " + size[1]
            Theme.setThemeMode("light")
            makeProject()
            const explorer = openMain(size[0], size[1])
            main.requestActivate()
            tryVerify(() => main.active, 5000)
            if (look)
                verify(main.graphicsApi !== GraphicsInfo.Software, "the look check needs OpenGL")
            settleLayout(explorer)
            showLastTake(explorer)
            settleLayout(explorer)
            const c = explorer.dockingController
            const layout = explorer.workspaceDockLayoutObject
            const shown = () => layout.collectPanels(layout.layoutTree).indexOf(data.panel) >= 0
                                && layout.registeredSlot(data.panel).visible
            if (data.tab) {
                togglePanel(explorer, data.tab, true)
                if (layout.collectPanels(layout.layoutTree).indexOf(data.panel) >= 0) {
                    mouseClick(find(layout, "dockTab_" + data.panel))
                    tryVerify(shown, 5000, label + ": the graphs' tab is chosen")
                    settleLayout(explorer)
                }
            }
            togglePanel(explorer, "messages", true)
            if (!shown()) {
                // Put there by the fit, and not stored so.
                verify(c.fitted(data.panel) !== null, label + ": " + data.panel + " is neither shown nor fitted")
                c.saveState(true)
                const doc = JSON.parse(testTools.setting("PanelLayout/stateJson"))
                verify(doc.edges[data.panel] === undefined, label + ": the fit's strip stored")
                verify(doc.hidden[data.panel] !== true, label + ": stored as hidden")
                mouseClick(find(main.contentItem, "edgeStripTab_" + data.panel))
                tryVerify(() => explorer.panelToggleStates[data.panel] === true, 10000, label + ": back from the strip")
                settleLayout(explorer)
                verify(shown(), label + ": shown from the strip")
            }
            const faults = chartFaults(explorer, data.panel)
            compare(faults, [], label + ": " + faults.join("; "))
            for (const mode of ["light", "dark"]) {
                if (!look)
                    break
                Theme.setThemeMode(mode)
                wait(200)
                testTools.waitForFrame(main.contentItem, 5000)
                verify(testTools.grabWindow(main, "charts-" + data.panel + "-" + size[0] + "x" + size[1] + "-" + mode
                                                  + ".png"))
            }
            // The next size starts afresh, with the default layout.
            main.destroy()
            wait(0)
            main = null
            realSession.closeProject()
            testTools.removeSetting("PanelLayout/stateJson")
        }
    }
}
