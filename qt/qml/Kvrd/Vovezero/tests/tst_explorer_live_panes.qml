import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's live panes over a fake session: the oscilloscope's device,
// hint, separate ports and connection error; the point table's title bar,
// show-values switch and trend requests; the live spectrum pane's header;
// the live windows and the device at shutdown; and the look of the panes.
TestCase {
    id: testCase
    name: "ExplorerLivePanes"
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

    readonly property string fixedUuid: "{3f2a9d10-55aa-4b6e-9c01-7d8e9fa0b1c2}"
    readonly property string mobileUuid: "{a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d}"

    property var session: null
    property var explorer: null
    property var objectNode: null
    property var points: []

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise\(\)|propagateSizeHints\(\)|setting window opacity)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        testTools.removeSetting("MnemonicReadings/showValues")
        kvrd.reset()
        kvrd.answers.replies.activateNode = true
        session = createTemporaryObject(sessionComponent, testCase, { loaded: true, filePath: "/data/pump.kvrd" })
        session.editor.answers.replies.nodeAppearances = {
            [plain(fixedUuid)]: look("dev-a", false, [{ index: 0, port: 0, name: "X", unit: "мм/с" },
                                                      { index: 1, port: 1, name: "Y", unit: "мм/с" },
                                                      { index: 2, port: 3, name: "Z", unit: "мм/с" },
                                                      { index: 3, port: -1, name: "Без входа", unit: "" }]),
            [plain(mobileUuid)]: look("dev-m", true, [{ index: 0, port: 0, name: "M", unit: "мм/с" }])
        }
        objectNode = createTemporaryObject(nodeComponent, testCase, { name: "Насос", uuid: "{0b1f7c40}" })
        points = [
            createTemporaryObject(nodeComponent, testCase, { name: "Подшипник", uuid: fixedUuid, parent: objectNode }),
            createTemporaryObject(nodeComponent, testCase, { name: "Мобильная", uuid: mobileUuid, parent: objectNode })
        ]
        objectNode.children = points
        openExplorer()
    }

    function cleanup() {
        if (explorer)
            explorer.destroy()
        wait(0)
        explorer = null
        session = null
        Theme.setThemeMode("light")
    }

    function openExplorer() {
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/tremo/Tremoscope.qml")
        compare(component.status, Component.Ready, component.errorString())
        explorer = component.createObject(testCase, { session: session })
        verify(explorer)
        settle()
    }

    function plain(uuid) {
        return String(uuid).replace(/[{}]/g, "").toLowerCase()
    }

    function look(device, mobile, channels) {
        return { nodeType: 2, deviceUuid: device, deviceAlias: "", deviceName: "Прибор " + device,
                 deviceMobile: mobile, previewChannels: channels }
    }

    // Quiet: no transition, and no panel request queued behind one. A panel
    // opened during a transition waits in the controller's queue and is served
    // a tick after the transition ends, which starts a transition of its own.
    function settle() {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed()
                  && Object.keys(c.pendingPanelVisibility).length === 0, 5000)
        wait(0)
    }

    function find(name) {
        const found = findChild(explorer, name)
        verify(found, name)
        return found
    }

    function choose(index) {
        verify(find("routeController").activateNode(points[index], false, "external"))
        tryVerify(() => explorer.pointSelected, 5000)
    }

    function acceptConnections() {
        const recorder = session.recorder
        recorder.answers.replies.connectPointDevice = uuid => {
            recorder.connectionDeviceUuid = uuid
            recorder.errorMessage = ""
            return true
        }
    }

    function test_oscilloscope_follows_the_point_data() {
        return [
            { tag: "no point", point: -1, device: "", hint: true, hasChannels: false },
            { tag: "a mobile recorder's point", point: 1, device: "", hint: true, hasChannels: true },
            { tag: "a fixed device's point", point: 0, device: "dev-a", hint: false, hasChannels: true,
              caption: "Прибор dev-a", ports: [0, 1, 3, -1] }
        ]
    }

    function test_oscilloscope_follows_the_point(row) {
        if (row.point >= 0)
            choose(row.point)
        const view = find("scopeView")
        compare(view.deviceUuid, row.device)
        compare(view.selectPointHint, row.hint)
        compare(view.hasChannels, row.hasChannels)
        if (row.caption !== undefined) {
            compare(view.caption, row.caption)
            compare(view.assignedPorts, row.ports)
        }
        compare(explorer.livePlotSelection.requestedDevice, row.device, "only a fixed device is wanted")
    }

    function test_oscilloscope_leaves_out_separate_ports_and_other_errors() {
        acceptConnections()
        choose(0)
        explorer.addPointPlot(points[0], 1)
        explorer.addPointPlot(points[0], 2)
        explorer.addPointPlot(points[0], 3)
        const windows = explorer.livePlotSelection.windows
        compare(windows.map(w => w.port), [1, 3], "the channel without an input opens nothing")
        const view = find("scopeView")
        compare(view.separatePorts, [1, 3])
        compare(view.attemptError, "")
        const recorder = session.recorder
        recorder.answers.replies.connectPointDevice = uuid => {
            recorder.errorMessage = "Дождитесь завершения текущей операции."
            return false
        }
        explorer.livePlotSelection.connectDevice("dev-other")
        compare(view.attemptError, "", "another device's refusal is not shown here")
        explorer.livePlotSelection.connectDevice("dev-a")
        compare(view.attemptError, "Дождитесь завершения текущей операции.")
        compare(windows[0].attemptError, "Дождитесь завершения текущей операции.")
        acceptConnections()
        explorer.livePlotSelection.connectDevice("dev-a")
        compare(view.attemptError, "")
    }

    function test_point_table_title_bar() {
        const c = explorer.dockingController
        c.openWorkspacePanel("pointTable")
        settle()
        const bar = find("pointTableTitleBar")
        const pane = find("pointTablePane")
        compare(bar.title, "Таблица показателей")
        verify(bar.lockButtonVisible && bar.closeButtonVisible)
        if (explorer.pointTableDetached)
            c.restoreDockPanel("pointTable")
        settle()
        tryVerify(() => !explorer.pointTableDetached && pane.Window.window === testCase.Window.window, 5000)
        verify(bar.moveWindow === null, "docked in the main window")
        verify(bar.dragToDetachEnabled, "a drag starts a detach")
        c.toggleDetached("pointTable")
        settle()
        tryVerify(() => explorer.pointTableDetached && pane.Window.window !== testCase.Window.window, 5000)
        const window = pane.Window.window
        verify(window.panelOnlyWindow)
        compare(bar.moveWindow, window, "alone in its own window the title bar moves it")
        verify(!bar.dragToDetachEnabled)
    }

    function test_show_values_switch_persists() {
        const table = find("pointTable")
        compare(explorer.livePlotSelection.showPointValues, true)
        table.showValuesToggled(false)
        compare(explorer.livePlotSelection.showPointValues, false)
        compare(String(testTools.setting("MnemonicReadings", "showValues")), "false", "written at once")
        explorer.destroy()
        wait(0)
        openExplorer()
        compare(explorer.livePlotSelection.showPointValues, false, "the next run starts with it")
        find("pointTable").showValuesToggled(true)
        compare(String(testTools.setting("MnemonicReadings", "showValues")), "true")
    }

    function test_trend_request_selects_the_existing_series() {
        const table = find("pointTable")
        const row = { key: plain(fixedUuid), label: "Подшипник", channel: "X", unit: "мм/с", port: 0, device: "dev-a",
                      metrics: ["rms"] }
        explorer.closeWorkspacePanel("trends")
        settle()
        table.trendRequested(row, "rms", "мм/с", "СКЗ, мм/с")
        settle()
        verify(explorer.workspacePanelOpen("trends"))
        const trends = find("liveTrends")
        compare(trends.series.length, 1)
        table.trendRequested(Object.assign({}, row, { port: 1, channel: "Y" }), "rms", "мм/с", "СКЗ, мм/с")
        compare(trends.series.length, 2)
        table.trendRequested(row, "rms", "мм/с", "СКЗ, мм/с")
        compare(trends.series.length, 2, "no second series")
        compare(trends.currentIndex, 0, "the existing one selected")
        compare(explorer.livePlotSelection.requestedDevice, "dev-a", "a recording live trend wants its device")
    }

    function test_live_spectrum_header() {
        const header = find("liveSpectrumHeader")
        compare(header.title, "Спектроанализатор")
        compare(header.helpTitle, "Спектроанализатор")
        compare(header.helpText, explorer.fixedHelpTexts.liveSpectrum)
        verify(header.lockButtonVisible && header.closeButtonVisible && header.dragToDetachEnabled)
        compare(header.locked, explorer.panelLocked("liveSpectrum"))
        compare(explorer.panes.liveSpectrum, find("liveSpectrumPane"))
        compare(find("liveSpectrumView").measurements, explorer.livePlotSelection)
    }

    function test_open_live_spectrum_connects_its_device() {
        acceptConnections()
        explorer.openLiveSpectrum(points[0])
        settle()
        verify(explorer.workspacePanelOpen("liveSpectrum"))
        const view = find("liveSpectrumView")
        compare(view.pointKey, plain(fixedUuid))
        compare(view.deviceUuid, "dev-a")
        compare(session.recorder.answers.callsOf("connectPointDevice").map(call => call.args[0])[0], "dev-a")
    }

    function test_shutdown_closes_windows_and_releases() {
        acceptConnections()
        explorer.addPointPlot(points[0], 0)
        const win = explorer.livePlotSelection.windows[0]
        verify(win && win.visible)
        session.recorder.answers.calls = []
        explorer.preparePanelShutdown()
        compare(explorer.livePlotSelection.windows, [])
        verify(!win.visible)
        compare(session.recorder.answers.callsOf("releasePointDevice").length, 1)
        wait(20)
        compare(session.recorder.answers.callsOf("connectPointDevice").length, 0, "nothing reconnects")
    }

    // The route's point menu opens a channel's window, which the explorer's
    // suspension hides and its resumption brings back.
    function test_point_menu_opens_a_window_that_follows_the_activity() {
        acceptConnections()
        const route = find("routePane")
        explorer.showPointPlotMenu(points[0], route, 20, 20)
        const menu = explorer.pointPlotMenu
        tryVerify(() => menu.opened, 5000)
        compare(menu.count, 5, "four channels, then the live spectrum")
        verify(menu.itemAt(4).enabled)
        menu.itemAt(1).triggered()
        menu.close()
        tryVerify(() => !menu.visible, 5000)
        const windows = explorer.livePlotSelection.windows
        compare(windows.length, 1)
        const win = windows[0]
        compare([win.deviceUuid, win.port, win.channelName], ["dev-a", 1, "Y"])
        verify(win.visible)
        verify(explorer.auxiliaryWindows.indexOf(win) >= 0)
        explorer.showPointPlotMenu(points[1], route, 20, 20)
        verify(!menu.visible, "a mobile recorder's point has no menu")
        verify(menu.targetNode === points[0])

        explorer.workspaceActive = false
        verify(!win.visible, "hidden while the explorer is inactive")
        compare(explorer.livePlotSelection.requestedDevice, "")
        tryVerify(() => session.recorder.answers.callsOf("releasePointDevice").length > 0, 5000)
        explorer.workspaceActive = true
        tryVerify(() => win.visible, 5000)
        compare(explorer.livePlotSelection.requestedDevice, "dev-a")
        win.close()
        compare(explorer.livePlotSelection.windows, [])
        verify(explorer.auxiliaryWindows.indexOf(win) < 0, "forgotten as an auxiliary window too")
    }

    function test_look_live_panes_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function test_look_live_panes(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const c = explorer.dockingController
        c.openWorkspacePanel("pointTable")
        c.openWorkspacePanel("liveSpectrum")
        c.openWorkspacePanel("oscilloscope")
        settle()
        choose(0)
        wait(300)
        testTools.waitForFrame(explorer, 5000)
        verify(testTools.grabWindow(testCase.Window.window, "explorer-live-panes-" + row.mode + ".png"))
        // The pane's own background, inside its border and left of its view.
        const pane = find("liveSpectrumPane")
        verify(pane.visible)
        const at = pane.mapToItem(null, pane.border.width + 2, pane.height / 2)
        const drawn = Qt.color(testTools.grabbedPixel(at.x, at.y))
        const expected = Qt.color(Theme.chartBackgroundColor)
        const distance = Math.round(255 * Math.max(Math.abs(drawn.r - expected.r), Math.abs(drawn.g - expected.g),
                                                   Math.abs(drawn.b - expected.b)))
        verify(distance <= 3, drawn + " drawn, " + expected + " expected")

        // The live spectrum alone in its own window: its header with help
        // and the view's pause button while the device delivers.
        acceptConnections()
        explorer.openLiveSpectrum(points[0])
        session.recorder.connected = true
        session.recorder.receiving = true
        session.recorder.connectionState = "receiving"
        settle()
        c.toggleDetached("liveSpectrum")
        settle()
        const header = find("liveSpectrumHeader")
        tryVerify(() => header.visible && header.Window.window !== testCase.Window.window, 5000)
        const own = header.Window.window
        verify(find("liveSpectrumView").pauseButton !== null, "receiving: the pause button is offered")
        verify(findChild(header, "titleBarHelp").visible, "help shown")
        tryVerify(() => findChild(header, "titleBarHeaderAction").item !== null, 5000, "the pause button in the header")
        own.requestActivate()
        wait(300)
        testTools.waitForFrame(own.contentItem, 5000)
        verify(testTools.grabWindow(own, "explorer-live-spectrum-header-" + row.mode + ".png"))
        // The pane's background in the gap between the header and the view.
        const gap = header.mapToItem(null, header.width / 2, header.height + 2)
        const below = Qt.color(testTools.grabbedPixel(gap.x, gap.y))
        verify(Math.round(255 * Math.max(Math.abs(below.r - expected.r), Math.abs(below.g - expected.g),
                                         Math.abs(below.b - expected.b))) <= 3, below + " drawn below the header")
        c.restoreDockPanel("liveSpectrum")
        settle()
    }
}
