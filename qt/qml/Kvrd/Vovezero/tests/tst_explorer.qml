import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer as the main window loads it over a fake session: the panel
// registry and its action records, the default trees and the fresh layout at
// 1600 × 1000, the header's rows and button sizes, the notice of an
// unreadable stored layout and the explorer's look.
TestCase {
    id: testCase
    name: "Explorer"
    when: windowShown

    Component {
        id: sessionComponent
        FakeMainSession {}
    }

    property var main: null
    property var session: null

    readonly property var allPanels: ["route", "records", "spectrum", "trends", "signal", "oscilloscope", "markers",
        "mnemonic", "pointTable", "liveSpectrum", "messages"]

    function init() {
        // Any warning fails, but the offscreen platform's notes that it can
        // neither raise a window nor pass its size hints on.
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise|propagateSizeHints)\(\)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
        Theme.densityMode = "normal"
    }

    function cleanup() {
        if (main)
            main.destroy()
        wait(0)
        main = null
        session = null
        Theme.setThemeMode("light")
        Theme.densityMode = "normal"
        Theme.uiScale = 1
    }

    function createMain(width, height) {
        session = createTemporaryObject(sessionComponent, testCase)
        const component = Qt.createComponent("qrc:/qt/qml/Kvrd/Vovezero/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        main = createTemporaryObject(component, null, {
                                         session: session,
                                         visibility: Window.Windowed,
                                         width: width === undefined ? 1600 : width,
                                         height: height === undefined ? 1000 : height
                                     })
        verify(main)
        // The first size follows the screen; the test's size comes after it.
        // A drawn frame has the platform's first geometry behind it.
        verify(testTools.waitForFrame(main.contentItem, 10000), "the window is shown")
        main.width = width === undefined ? 1600 : width
        main.height = height === undefined ? 1000 : height
        tryCompare(main, "width", width === undefined ? 1600 : width)
        tryCompare(main, "height", height === undefined ? 1000 : height)
        return main
    }

    // The explorer of a fresh project with its layout loaded and settled.
    function openExplorer(width, height) {
        createMain(width, height)
        session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
        tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
        const explorer = main.explorer
        settle(explorer)
        return explorer
    }

    // The layout loaded and every panel of the shown tree in its slot.
    function settle(explorer) {
        const c = explorer.dockingController
        const layout = explorer.workspaceDockLayoutObject
        const placed = () => layout.collectPanels(layout.layoutTree).every(name => layout.registeredSlot(name) !== null)
        tryVerify(() => c.stateLoaded && !c.transitioning && !layout.rebuilding && placed(), 5000)
        wait(0)
    }

    // The splits of the shown tree, outermost first.
    function splitsOf(item, found) {
        const list = found || []
        if (item.objectName === "dockSplit")
            list.push(item)
        for (let i = 0; i < item.children.length; ++i)
            splitsOf(item.children[i], list)
        return list
    }

    // As settle, and with no least-size check pending and every split laid
    // out: the geometry the shown tree settles at.
    function settleGeometry(explorer) {
        settle(explorer)
        const layout = explorer.workspaceDockLayoutObject
        tryVerify(() => !layout.minimumWidthTimer.running && !layout.rebuilding, 5000, "no least-size check pending")
        for (const split of splitsOf(layout.currentNode))
            waitForItemPolished(split, 5000)
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, "child " + name)
        return found
    }

    function notices() {
        const controller = child(main, "shellController")
        const list = []
        for (let i = 0; i < controller.notifications.count; ++i)
            list.push(controller.notifications.get(i))
        return list
    }

    function pane(name, tree) {
        return { type: "panel", panel: name }
    }

    // Registry ------------------------------------------------------------------

    readonly property var actionRows: [
        { tag: "route", title: "Маршрут", help: "Выберите группу, объект или точку в дереве маршрута." },
        { tag: "records", title: "Записи точки", help: "Выберите запись для просмотра временного сигнала" },
        { tag: "spectrum", title: "Графики", helpTitle: "pane", help: "pane" },
        { tag: "trends", title: "Мастер-значения", help: "Выберите мастер-значение во внутренней строке" },
        { tag: "signal", title: "Временной сигнал", help: "Каждый канал записи показан отдельным графиком" },
        { tag: "oscilloscope", title: "Осциллограф", help: "Выберите точку прибора." },
        { tag: "markers", title: "Маркеры", helpTitle: "pane", help: "pane" },
        { tag: "mnemonic", title: "Мнемосхема", help: "Нажмите на объект или метку" },
        { tag: "pointTable", title: "Таблица показателей", help: "Таблица показывает выбранные показатели" },
        { tag: "liveSpectrum", title: "Спектроанализатор", help: "Переключайте точки вкладками" },
        { tag: "messages", title: "Сообщения", help: "«События» показывает сообщения текущего сеанса" }
    ]

    // Titles and help (the graphs and markers panes' own); the settings
    // action only for the markers; the trends pane's mode buttons as the only
    // header action while the live panes do not exist. One explorer for all
    // rows.
    function test_action_records() {
        const explorer = openExplorer()
        for (const row of actionRows)
            checkActionRecord(explorer, row)
        // With a live series the trends tab shows the pane's mode buttons.
        findChild(explorer, "liveTrends").series = [{ device: "d", port: 0, metrics: ["rms"] }]
        const trends = explorer.tabActionsForPanel("trends")
        verify(trends.headerAction !== null && trends.headerAction === explorer.panes.trends.modeButtons)
        // The markers' settings open the bulk marker window.
        const markersWindow = createTemporaryQmlObject("import QtQml; QtObject { property int opened: 0; "
                                                       + "function openMarkers() { opened += 1 } }", testCase)
        explorer.markersWindowObject = markersWindow
        explorer.tabActionsForPanel("markers").settings()
        compare(markersWindow.opened, 1)
        explorer.markersWindowObject = null
    }

    function checkActionRecord(explorer, row) {
        const record = explorer.tabActionsForPanel(row.tag)
        verify(record, row.tag)
        compare(record.title, row.title, row.tag)
        const pane = explorer.panes[row.tag]
        if (row.helpTitle === "pane")
            compare(record.helpTitle, pane.panelHelpTitle, row.tag)
        else
            compare(record.helpTitle, row.helpTitle === undefined ? row.title : row.helpTitle, row.tag)
        if (row.help === "pane") {
            verify(pane.panelHelpText !== "", row.tag)
            compare(record.helpText, pane.panelHelpText, row.tag)
        } else if (row.help === "") {
            compare(record.helpText, "", "no help text yet")
        } else {
            verify(record.helpText.indexOf(row.help) === 0, record.helpText)
        }
        compare(record.locked, true)
        compare(record.headerAction, row.tag === "trends" ? pane.modeButtons : null)
        compare(typeof record.toggleLock, "function")
        compare(typeof record.maximize, "function")
        compare(typeof record.close, "function")
        compare(typeof record.settings, row.tag === "markers" ? "function" : "object")
        if (row.tag !== "markers")
            compare(record.settings, null)
        verify(explorer.tabActionsForPanel(row.tag) !== record, "a new record each time")
    }

    function test_unknown_names_have_no_record() {
        const explorer = openExplorer()
        for (const name of ["object3d", "", "classifier", "__proto__", "toString", "Route"])
            compare(explorer.tabActionsForPanel(name), null, name)
        compare(explorer.tabActionsForPanel(undefined), null)
    }

    // toggleLock detaches a docked panel and docks a detached one back,
    // whatever its argument; the records' functions do nothing once the
    // explorer is gone.
    function test_toggle_lock() {
        const explorer = openExplorer()
        const c = explorer.dockingController
        const docked = explorer.tabActionsForPanel("records")
        verify(explorer.panelLocked("records"))
        docked.toggleLock(true)
        tryVerify(() => explorer.panelDetached("records"))
        settle(explorer)
        compare(explorer.panelLocked("records"), false)
        const detached = explorer.tabActionsForPanel("records")
        compare(detached.locked, false)
        const w = explorer.dockWindow("records")
        verify(w)
        tryVerify(() => w.visible)
        detached.toggleLock(false)
        tryVerify(() => !explorer.panelDetached("records"))
        settle(explorer)
        verify(explorer.panelLocked("records"))
        tryVerify(() => !w.visible)

        detached.maximize()
        compare(explorer.maximizedPanel, "records")
        detached.maximize()
        compare(explorer.maximizedPanel, "")
        session.closeProject()
        compare(main.explorer, null)
        docked.toggleLock(false)
        docked.maximize()
        docked.close()
        // The explorer is gone; nothing above threw or warned.
    }

    // Default trees -------------------------------------------------------------

    function test_default_trees() {
        const explorer = openExplorer()
        const analysis = {
            type: "split", orientation: Qt.Horizontal, ratio: 0.58,
            first: {
                type: "split", orientation: Qt.Vertical, ratio: 0.333333,
                first: { type: "tabs", panels: ["signal", "oscilloscope"], activePanel: "signal" },
                second: {
                    type: "split", orientation: Qt.Vertical, ratio: 0.5,
                    first: { type: "tabs", panels: ["spectrum", "liveSpectrum"], activePanel: "spectrum" },
                    second: pane("trends")
                }
            },
            second: {
                type: "split", orientation: Qt.Horizontal, ratio: 0.45,
                first: pane("markers"),
                second: {
                    type: "split", orientation: Qt.Vertical, ratio: 0.5,
                    first: {
                        type: "split", orientation: Qt.Horizontal, ratio: 0.5,
                        first: pane("route"),
                        second: { type: "split", orientation: Qt.Vertical, ratio: 0.65, first: pane("mnemonic"),
                                  second: pane("pointTable") }
                    },
                    second: pane("records")
                }
            }
        }
        compare(JSON.stringify(explorer.defaultAnalysisDockTree), JSON.stringify(analysis))
        compare(JSON.stringify(explorer.defaultWorkspaceDockTree), JSON.stringify({
            type: "split", orientation: Qt.Vertical, ratio: 0.72, first: analysis, second: pane("messages")
        }))
        const layout = explorer.workspaceDockLayoutObject
        const shown = layout.collectPanels(explorer.workspaceDockTree).slice().sort()
        compare(shown, ["markers", "records", "route", "signal", "spectrum", "trends"])
        for (const name of ["mnemonic", "messages", "oscilloscope", "pointTable", "liveSpectrum"])
            verify(!explorer.workspacePanelOpen(name), name + " starts hidden")
    }

    // A fresh profile at 1600 × 1000: signal over spectrum over trends on the
    // left 58 % (as far as the markers and the route on the right keep their
    // least widths), markers beside route over records on the right. The shares
    // come back after the window was narrower, while the explorer loaded or
    // once it had, and after the least widths grew and shrank again (a larger
    // interface scale and back).
    function test_fresh_layout_geometry_data() {
        return [
            { tag: "fresh" },
            { tag: "narrower while loading", loadingWidth: 1150 },
            { tag: "narrower once loaded", laterWidth: 1150 },
            { tag: "least widths grow and shrink", uiScale: 1.3 }
        ]
    }

    function test_fresh_layout_geometry(row) {
        let explorer = null
        if (row.loadingWidth !== undefined) {
            createMain(1600, 1000)
            session.openFakeProject("Насосная", "/data/pump/pump.kvrd")
            main.width = row.loadingWidth
            tryVerify(() => main.explorer !== null, 60000, "the explorer loads")
            explorer = main.explorer
            settleGeometry(explorer)
        } else {
            explorer = openExplorer(1600, 1000)
        }
        if (row.laterWidth !== undefined) {
            main.width = row.laterWidth
            tryCompare(main, "width", row.laterWidth)
            settleGeometry(explorer)
        }
        if (row.uiScale !== undefined) {
            const least = explorer.markerPanelMinimumWidth
            Theme.uiScale = row.uiScale
            settleGeometry(explorer)
            verify(explorer.markerPanelMinimumWidth > least, "the markers' least width grew")
            Theme.uiScale = 1
        }
        main.width = 1600
        tryCompare(main, "width", 1600)
        settleGeometry(explorer)
        const layout = explorer.workspaceDockLayoutObject
        compare(explorer.leftStrip.width, 0)
        compare(explorer.bottomStrip.height, 0)
        const area = layout.parent
        compare(layout.width, area.width)
        compare(layout.height, area.height)
        const W = layout.width
        const H = layout.height
        const rect = name => {
            const slot = layout.slotForPanel(name)
            verify(slot !== layout.parkingArea, name + " is shown")
            const p = slot.mapToItem(layout, 0, 0)
            return { x: p.x / W, y: p.y / H, w: slot.width / W, h: slot.height / H }
        }
        const near = (actual, expected, label) => verify(Math.abs(actual - expected) < 0.02,
                                                         label + ": " + actual.toFixed(3) + " for " + expected)
        const signal = rect("signal"), spectrum = rect("spectrum"), trends = rect("trends")
        const markers = rect("markers"), route = rect("route"), records = rect("records")
        // The left column's 58 % yields as far as the right side needs for
        // the markers' and the route's least widths.
        const markersLeast = explorer.markerPanelMinimumWidth
        const routeLeast = explorer.panelMinimumWidths.route
        verify(routeLeast >= Theme.scaled(180), "the route's least width " + routeLeast)
        const left = Math.min(0.58, (W - markersLeast - routeLeast - 2 * 9) / W)
        near(signal.x, 0, "signal x")
        near(signal.w, left, "left column width")
        near(signal.h, 1 / 3, "signal height")
        near(spectrum.y, 1 / 3, "spectrum top")
        near(spectrum.h, 1 / 3, "spectrum height")
        near(trends.y, 2 / 3, "trends top")
        near(trends.h, 1 / 3, "trends height")
        // The markers panel keeps at least its pane's least width, the
        // route its own.
        const markersShare = Math.max((1 - left) * 0.45, markersLeast / W)
        verify(markersLeast > 0)
        near(markers.x, left, "markers x")
        near(markers.w, markersShare, "markers width")
        near(markers.h, 1, "markers height")
        near(route.x, left + markersShare, "route x")
        near(route.w, 1 - left - markersShare, "route width")
        verify(route.w * W >= routeLeast - 1, "the route at its least width or more")
        near(route.h, 0.5, "route height")
        near(records.y, 0.5, "records top")
        near(records.w, 1 - left - markersShare, "records width")
    }

    // Header --------------------------------------------------------------------

    function test_header_rows() {
        const explorer = openExplorer(1600, 1000)
        const row = explorer.controlsRow
        const toolbar = explorer.periodToolbar
        const bar = explorer.toggleBar
        const header = explorer.mainHeader
        compare(row.columns, 2)
        compare(bar.buttonSize, toolbar.singleRowHeight)
        compare(header.height, row.implicitHeight + 2 * Theme.scaled(5))
        const wideHeight = header.height
        compare(toolbar.layoutWidth, Math.max(0, row.width - bar.widthForButtonSize(toolbar.singleRowHeight)
                                                 - row.columnSpacing))

        // Narrower than the bar, the toolbar's inline width and the spacing
        // (both follow the width): the toolbar wraps below and the header
        // grows to the two rows.
        const needed = () => bar.implicitWidth + toolbar.minimumInlineWidth + row.columnSpacing
        for (const w of [1200, 900, 640]) {
            main.width = w
            tryCompare(main, "width", w)
            tryVerify(() => row.columns === (row.width < needed() ? 1 : 2), 5000, "at " + w)
        }
        Theme.densityMode = "touch"
        tryVerify(() => row.width < needed(), 5000, "touch buttons do not fit beside the toolbar")
        tryCompare(row, "columns", 1)
        tryVerify(() => toolbar.mapToItem(header, 0, 0).y >= bar.mapToItem(header, 0, bar.height).y, 5000,
                  "the toolbar is below")
        tryVerify(() => header.height === row.implicitHeight + 2 * Theme.scaled(5) && header.height > wideHeight)
        verify(row.implicitHeight >= bar.height + row.rowSpacing + toolbar.height, "two rows")
        compare(toolbar.mapToItem(header, 0, 0).x, bar.mapToItem(header, 0, 0).x)
        main.width = 1600
        tryCompare(row, "columns", 2)
        tryCompare(header, "height", row.implicitHeight + 2 * Theme.scaled(5))
    }

    function test_header_without_toolbar_data() {
        return [
            { tag: "normal", density: "normal" },
            { tag: "touch", density: "touch" }
        ]
    }

    function test_header_without_toolbar(row) {
        const explorer = openExplorer(900, 800)
        explorer.periodDetached = true
        explorer.densityMode = row.density
        compare(explorer.controlsRow.columns, 2)
        verify(!explorer.periodToolbar.visible)
        verify(child(explorer, "panelControlsSpacer").visible)
        // The main window's viewport scale applies.
        compare(explorer.toggleBar.buttonSize, row.density === "touch" ? Theme.metric("smallControlHeight", "touch")
                                                                       : Math.max(36, Theme.scaled(36)))
        compare(explorer.toggleBar.mapToItem(explorer.mainHeader, 0, 0).x, Theme.scaled(5))
    }

    // Layout notice ---------------------------------------------------------------

    // An unreadable stored layout gives the default one and one notice.
    function test_layout_reset_notice() {
        testTools.setSetting("PanelLayout/stateJson", "{\"version\": 9, \"tree\": ")
        const explorer = openExplorer()
        const layout = explorer.workspaceDockLayoutObject
        compare(layout.collectPanels(explorer.workspaceDockTree).slice().sort(),
                ["markers", "records", "route", "signal", "spectrum", "trends"])
        const found = notices().filter(entry => entry.eventKey.indexOf("layout-reset") >= 0)
        compare(found.length, 1)
        compare(found[0].eventKey, "/data/pump/pump.kvrd:layout-reset")
        compare(found[0].title, "Раскладка панелей сброшена")
        compare(found[0].message, "Сохранённую раскладку панелей не удалось прочитать; открыта стандартная.")
        compare(found[0].level, "warning")
        explorer.dockingController.layoutStateRejected("again")
        compare(notices().filter(entry => entry.eventKey.indexOf("layout-reset") >= 0).length, 1, "once")
    }

    function test_fresh_profile_tells_nothing() {
        openExplorer()
        compare(notices().filter(entry => entry.eventKey.indexOf("layout-reset") >= 0).length, 0)
    }

    // Look ----------------------------------------------------------------------

    function test_look_explorer_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function expectAt(item, x, y, colour, label) {
        const p = item.mapToItem(main.contentItem, Math.floor(x), Math.floor(y))
        const q = main.contentItem.mapToItem(null, p.x, p.y)
        const actual = testTools.grabbedPixel(q.x, q.y)
        verify(distance(actual, colour) <= 3, label + ": " + actual + " drawn, " + Qt.color(colour) + " expected")
    }

    function grab(name) {
        wait(300)
        testTools.waitForFrame(main.contentItem, 5000)
        verify(testTools.grabWindow(main, name))
    }

    // The default layout at 1600 × 1000, then a narrow stacked header.
    function test_look_explorer(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const explorer = openExplorer(1600, 1000)
        main.requestActivate()
        tryCompare(main, "active", true)
        verify(main.graphicsApi !== GraphicsInfo.Software && main.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        grab("explorer-" + row.mode + "-default.png")
        const bar = explorer.toggleBar
        const route = child(bar, "panelToggle_route")
        const mnemonic = child(bar, "panelToggle_mnemonic")
        expectAt(route, 3, route.height / 2, Theme.selectedColor, "checked toggle")
        expectAt(mnemonic, 3, mnemonic.height / 2, Theme.controlColor, "unchecked toggle")
        expectAt(explorer.mainHeader, explorer.mainHeader.width / 2, 1, explorer.applicationStyle.panelColor,
                 "header fill")
        const layout = explorer.workspaceDockLayoutObject
        const signal = layout.slotForPanel("signal")
        const spectrum = layout.slotForPanel("spectrum")
        // Between the signal and spectrum panes lies the idle divider.
        const gapTop = signal.mapToItem(layout, 0, signal.height).y
        const gapBottom = spectrum.mapToItem(layout, 0, 0).y
        verify(gapBottom > gapTop, "a divider between the panes")
        expectAt(layout, signal.width / 2, (gapTop + gapBottom) / 2, Theme.controlBorderColor, "divider line")

        // Touch buttons at the least window width do not fit beside the toolbar.
        Theme.densityMode = "touch"
        main.width = main.minimumWidth
        tryCompare(explorer.controlsRow, "columns", 1)
        settle(explorer)
        const toolbar = explorer.periodToolbar
        tryVerify(() => toolbar.mapToItem(explorer.mainHeader, 0, 0).y >= bar.height)
        grab("explorer-" + row.mode + "-narrow.png")
    }
}
