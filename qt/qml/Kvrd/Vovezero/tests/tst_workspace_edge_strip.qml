import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// WorkspaceEdgeStrip over a small workspace object with the strip contract:
// tabs per edge in the workspace's order, sizes, rotated side strips that
// scroll and stop at their ends, disabled tabs while the workspace is not
// ready or not interactive, the tool tip text, and a click returning the
// panel; then the strips over a real WorkspaceController. The look check
// draws the four strips with a tab each, light and dark.
TestCase {
    id: testCase
    name: "WorkspaceEdgeStrip"
    when: windowShown
    visible: true
    width: 600
    height: 400

    // A workspace that answers the strip's questions from `edges`
    // (key → edge, in display order) and logs `showPanel`.
    Component {
        id: workspaceComponent
        QtObject {
            property bool ready: true
            property bool interactive: true
            property var edges: []
            property var shown: []
            // Titles are the keys themselves.
            property bool plainTitles: false
            function panelsAtEdge(edge) {
                return edges.filter(entry => entry[1] === edge).map(entry => entry[0])
            }
            function titleFor(key) {
                return plainTitles ? key : "Панель <b>" + key + "</b>"
            }
            function showPanel(key, show) {
                shown = shown.concat([[key, show]])
                edges = edges.filter(entry => entry[0] !== key)
            }
        }
    }

    Component {
        id: stripComponent
        WorkspaceEdgeStrip {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function makeStrip(workspace, edge, props) {
        const p = props || {}
        p.workspace = workspace
        p.edge = edge
        const strip = createTemporaryObject(stripComponent, testCase, p)
        verify(strip)
        return strip
    }

    function tabsOf(strip) {
        const row = strip.tabRow
        const out = []
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i].panelKey !== undefined)
                out.push(row.children[i])
        }
        return out
    }

    function test_sizes_and_order_data() {
        return [
            { tag: "top", edge: 1, vertical: false },
            { tag: "left", edge: 2, vertical: true },
            { tag: "right", edge: 4, vertical: true },
            { tag: "bottom", edge: 8, vertical: false }
        ]
    }

    function test_sizes_and_order(row) {
        const ws = createTemporaryObject(workspaceComponent, testCase)
        const strip = makeStrip(ws, row.edge)
        compare(strip.vertical, row.vertical)
        verify(!strip.visible)
        compare(strip.implicitWidth, 0)
        compare(strip.implicitHeight, 0)
        ws.edges = [["trends", row.edge], ["other", 15 - row.edge], ["route", row.edge]]
        verify(strip.visible)
        compare(strip.thickness, Theme.metric("smallControlHeight", "compact"))
        compare(strip.implicitWidth, row.vertical ? strip.thickness : 0)
        compare(strip.implicitHeight, row.vertical ? 0 : strip.thickness)
        compare(tabsOf(strip).map(tab => tab.panelKey), ["trends", "route"])
        const tab = tabsOf(strip)[0]
        compare(tab.text, "Панель <b>trends</b>")
        compare(tab.contentItem.textFormat, Text.PlainText)
        compare(tab.toolTipText, "Вернуть панель «Панель <b>trends</b>» в рабочую область")
        compare(tab.Accessible.name, tab.toolTipText)
        compare(tab.height, strip.thickness)
        verify(!tab.checkable)
        compare(strip.tabRow.rotation, row.vertical ? 90 : 0)
    }

    function test_enabled_follows_workspace_data() {
        return [
            { tag: "ready and interactive", ready: true, interactive: true, enabled: true },
            { tag: "not ready", ready: false, interactive: true, enabled: false },
            { tag: "not interactive", ready: true, interactive: false, enabled: false }
        ]
    }

    function test_enabled_follows_workspace(row) {
        const ws = createTemporaryObject(workspaceComponent, testCase, { edges: [["route", 8]] })
        const strip = makeStrip(ws, 8)
        ws.ready = row.ready
        ws.interactive = row.interactive
        const tab = tabsOf(strip)[0]
        verify(tab.visible)
        compare(tab.enabled, row.enabled)
    }

    function test_click_returns_panel() {
        const ws = createTemporaryObject(workspaceComponent, testCase, { edges: [["route", 2], ["records", 2]] })
        const strip = makeStrip(ws, 2, { height: 300, width: 26 })
        const tab = tabsOf(strip)[1]
        testTools.waitForFrame(strip)
        mouseClick(tab)
        compare(ws.shown, [["records", true]])
        compare(tabsOf(strip).map(t => t.panelKey), ["route"])
    }

    function test_side_strip_scrolls_and_stops() {
        const names = ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers"]
        const ws = createTemporaryObject(workspaceComponent, testCase, { edges: names.map(n => [n, 4]) })
        const strip = makeStrip(ws, 4, { height: 120 })
        strip.width = strip.implicitWidth
        const flick = strip.flickable
        compare(flick.flickableDirection, Flickable.VerticalFlick)
        compare(flick.boundsBehavior, Flickable.StopAtBounds)
        compare(flick.contentWidth, strip.width)
        compare(flick.contentHeight, strip.tabRow.implicitWidth)
        verify(flick.contentHeight > strip.height)
        // Turned about its top-left corner at the strip's right end, the row
        // runs downwards inside the strip.
        compare(strip.tabRow.x, strip.width)
        const first = tabsOf(strip)[0]
        const last = tabsOf(strip)[names.length - 1]
        const a = first.mapToItem(strip, 0, 0)
        const b = last.mapToItem(strip, 0, 0)
        verify(b.y > a.y)
        fuzzyCompare(a.x, strip.width, 0.5)
        flick.contentY = 10000
        flick.returnToBounds()
        tryVerify(() => flick.contentY <= flick.contentHeight - flick.height + 1)
        flick.flick(0, 4000)
        tryVerify(() => !flick.moving)
        compare(flick.contentY, 0)
        flick.flick(0, -4000)
        tryVerify(() => !flick.moving)
        fuzzyCompare(flick.contentY, flick.contentHeight - flick.height, 1)
    }

    // The strips over the real controller: a collapse shows a tab, a click
    // puts the panel back.
    Component {
        id: viewComponent
        FakeWorkspaceView {}
    }
    Component {
        id: controllerComponent
        WorkspaceController {}
    }

    function test_with_controller() {
        testTools.removeSetting("PanelLayout/stateJson")
        const view = createTemporaryObject(viewComponent, testCase)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view })
        view.dockingController = controller
        const strip = makeStrip(controller, 4)
        verify(!strip.visible)
        tryVerify(() => controller.ready)
        controller.collapsePanels(["markers", "route"], 4)
        compare(tabsOf(strip).map(tab => tab.panelKey), ["route", "markers"])
        compare(tabsOf(strip)[0].text, "Маршрут")
        tryVerify(() => controller.interactive && tabsOf(strip)[0].enabled)
        strip.height = 300
        testTools.waitForFrame(strip)
        mouseClick(tabsOf(strip)[1])
        // A click while the layout still rebuilds after the collapse is
        // queued and served from a timer; the transition ends from another.
        tryVerify(() => !controller.transitioning && !view.workspaceDockLayoutObject.rebuilding
                  && !controller.pendingPanelTimer.running && !controller.transitionSettleTimer.running)
        compare(controller.panelsAtEdge(4), ["route"])
        compare(controller.hiddenPanels["markers"], false)
        compare(tabsOf(strip).map(tab => tab.panelKey), ["route"])
    }

    // Look -------------------------------------------------------------------

    Component {
        id: lookComponent
        Window {
            id: lookWindow
            property var workspace: null
            width: 520
            height: 360
            color: Theme.backgroundColor
            readonly property var strips: [top, left, right, bottom]
            WorkspaceEdgeStrip {
                id: top
                objectName: "topStrip"
                workspace: lookWindow.workspace
                edge: Qt.TopEdge
                x: left.implicitWidth
                width: parent.width - left.implicitWidth - right.implicitWidth
                height: implicitHeight
            }
            WorkspaceEdgeStrip {
                id: left
                workspace: lookWindow.workspace
                edge: Qt.LeftEdge
                y: top.implicitHeight
                width: implicitWidth
                height: parent.height - top.implicitHeight - bottom.implicitHeight
            }
            WorkspaceEdgeStrip {
                id: right
                workspace: lookWindow.workspace
                edge: Qt.RightEdge
                x: parent.width - implicitWidth
                y: top.implicitHeight
                width: implicitWidth
                height: parent.height - top.implicitHeight - bottom.implicitHeight
            }
            WorkspaceEdgeStrip {
                id: bottom
                workspace: lookWindow.workspace
                edge: Qt.BottomEdge
                x: left.implicitWidth
                y: parent.height - implicitHeight
                width: parent.width - left.implicitWidth - right.implicitWidth
                height: implicitHeight
            }
        }
    }

    function test_look_strips_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function test_look_strips(row) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(row.mode)
        const ws = createTemporaryObject(workspaceComponent, testCase, {
            edges: [["Маркеры", 1], ["Маршрут", 2], ["Тренды", 4], ["Сообщения", 8]],
            plainTitles: true
        })
        const win = createTemporaryObject(lookComponent, null, { workspace: ws })
        verify(win)
        win.show()
        win.requestActivate()
        tryCompare(win, "active", true)
        verify(win.graphicsApi !== GraphicsInfo.Software && win.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        wait(300)
        testTools.waitForFrame(win.contentItem, 5000)
        verify(testTools.grabWindow(win, "workspace-edge-strips-" + row.mode + ".png"))
        for (const strip of win.strips) {
            compare(strip.thickness, Theme.scaled(26))
            compare(strip.vertical ? strip.width : strip.height, strip.thickness)
            // Past the last tab the strip shows the window's background.
            const p = strip.mapToItem(win.contentItem, strip.width - 3, strip.height - 3)
            const c = testTools.grabbedPixel(p.x, p.y)
            verify(distance(c, Theme.backgroundColor) <= 3, "strip background " + c)
            // The tab's caption is drawn: some pixel of the tab differs from the background.
            const tab = tabsOf(strip)[0]
            let differs = false
            for (let i = 4; i < 40 && !differs; i += 2) {
                const q = strip.vertical ? tab.mapToItem(win.contentItem, i, strip.thickness / 2)
                                         : tab.mapToItem(win.contentItem, i, strip.thickness / 2)
                differs = distance(testTools.grabbedPixel(q.x, q.y), Theme.backgroundColor) > 40
            }
            verify(differs, "caption drawn on the " + strip.edge + " strip")
        }
    }
}
