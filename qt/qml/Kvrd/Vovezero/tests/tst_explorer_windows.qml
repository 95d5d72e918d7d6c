import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// The explorer's detached windows and workspace area as the main window
// loads it over a fake session: the eleven pool windows, closing and
// restoring a detached window, collapse requests with the edge strips and the
// drop preview.
TestCase {
    id: testCase
    name: "ExplorerWindows"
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
        wait(50)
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

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, "child " + name)
        return found
    }

    // Closing a detached window does not close it: its panels come back.
    function test_close_detached_window() {
        const explorer = openExplorer()
        explorer.setPanelLocked("route", true)
        tryVerify(() => explorer.panelDetached("route"))
        settle(explorer)
        const w = explorer.dockWindow("route")
        tryVerify(() => w.visible)
        compare(w.transientParent, null)
        verify(explorer.workspaceDockLayoutObject.collectPanels(explorer.workspaceDockTree).indexOf("route") < 0)
        w.close()
        tryVerify(() => !explorer.panelDetached("route"))
        settle(explorer)
        tryVerify(() => !w.visible)
        verify(explorer.workspaceDockLayoutObject.collectPanels(explorer.workspaceDockTree).indexOf("route") >= 0)
        compare(explorer.panes.route.parent, explorer.dockingController.panelHost("route"))
    }

    function test_windows() {
        const explorer = openExplorer()
        const expected = {
            route: ["routeWindowObject", "Маршрут", 1000, 700],
            records: ["recordsWindowObject", "Записи точки", 1000, 700],
            spectrum: ["spectrumWindowObject", "Спектр", 1000, 700],
            trends: ["trendWindowObject", "Мастер-значения", 1000, 700],
            signal: ["signalWindowObject", "Временной сигнал", 1000, 700],
            oscilloscope: ["oscilloscopeWindowObject", "Осциллограф", 1000, 700],
            liveSpectrum: ["liveSpectrumWindowObject", "Спектроанализатор", 1000, 700],
            markers: ["markersPanelWindowObject", "Маркеры", 1000, 700],
            mnemonic: ["mnemonicWindowObject", "Мнемосхема", 1000, 700],
            messages: ["messagesWindowObject", "Сообщения", 1000, 550],
            pointTable: ["pointTableWindowObject", "Таблица показателей", 0, 0]
        }
        for (const name of allPanels) {
            const w = explorer[expected[name][0]]
            verify(w, name)
            compare(w.dockPanelName, name)
            compare(w.panelTitle, expected[name][1])
            if (expected[name][2] > 0) {
                compare(w.width, expected[name][2])
                compare(w.height, expected[name][3])
            }
            verify(w.fixedPanelHost)
            compare(w.dockController, explorer.dockingController)
            compare(w.contentMargins, 0)
            verify(!w.visible)
        }
        compare(explorer.messagesWindowObject.contentSpacing, 0)
    }

    // A detached window stored at shutdown comes back with the next explorer
    // and shows its panel, although its layout first builds while that
    // explorer is still being created.
    function test_detached_window_restored() {
        const first = openExplorer()
        first.setPanelLocked("records", false)
        tryVerify(() => first.panelDetached("records"))
        settle(first)
        first.preparePanelShutdown()
        session.openFakeProject("Компрессор", "/data/compressor/compressor.kvrd")
        tryVerify(() => main.explorer !== null && main.explorer !== first, 60000, "the next explorer loads")
        const explorer = main.explorer
        settle(explorer)
        tryVerify(() => explorer.panelDetached("records"))
        const w = explorer.dockWindow("records")
        tryVerify(() => w.visible)
        tryVerify(() => w.layoutObject.registeredSlot("records") !== null, 5000, "the window's layout is built")
        tryCompare(explorer.panes.records, "parent", w.layoutObject.registeredSlot("records"))
        compare(explorer.panes.records.Window.window, w)
    }

    // A collapse request takes the names given at that moment, one turn
    // later; the strips narrow the layout and the bottom one starts after the
    // left one; after the shutdown save a due request is dropped.
    function test_collapse_request() {
        const explorer = openExplorer()
        const layout = explorer.workspaceDockLayoutObject
        const names = ["records"]
        layout.collapseRequested(names, Qt.LeftEdge, false)
        names[0] = "route"
        verify(explorer.workspacePanelOpen("records"), "not before the next turn")
        tryVerify(() => !explorer.workspacePanelOpen("records"))
        verify(explorer.workspacePanelOpen("route"))
        settle(explorer)
        tryVerify(() => explorer.leftStrip.width > 0)
        compare(layout.x, explorer.leftStrip.width)
        compare(layout.width, layout.parent.width - explorer.leftStrip.width)
        layout.collapseRequested(["trends"], Qt.BottomEdge, false)
        tryVerify(() => explorer.bottomStrip.height > 0)
        settle(explorer)
        compare(explorer.bottomStrip.x, explorer.leftStrip.width)
        compare(explorer.bottomStrip.width, layout.parent.width - explorer.leftStrip.width)
        compare(layout.height, layout.parent.height - explorer.bottomStrip.height)
        layout.collapseRequested(["markers"], Qt.RightEdge, false)
        explorer.preparePanelShutdown()
        wait(50)
        verify(explorer.workspacePanelOpen("markers"))
        compare(explorer.rightStrip.width, 0)
    }

    // The caption keeps 8 pixels each side, a narrow preview gives it none,
    // and it is set in the body size of the interface scale.
    function test_drop_preview() {
        const explorer = openExplorer()
        const preview = explorer.dropPreview
        verify(!preview.visible)
        explorer.dockDropX = 40
        explorer.dockDropY = 60
        explorer.dockDropWidth = 200
        explorer.dockDropHeight = 120
        explorer.dockDropCaption = "Добавить как вкладку"
        explorer.dockDropPreviewVisible = true
        verify(preview.visible)
        compare(preview.z, 10000)
        compare(preview.parent, explorer)
        compare(Qt.point(preview.x, preview.y), Qt.point(40, 60))
        const caption = child(preview, "dockDropCaption")
        compare(caption.width, 184)
        compare(caption.textFormat, Text.PlainText)
        compare(caption.font.pixelSize, explorer.applicationStyle.fontSizeBody, "the body size of the scale")
        compare(String(preview.color), String(explorer.applicationStyle.dropTargetOverlayColor))
        explorer.dockDropWidth = 12
        compare(caption.width, 0)
    }
}
