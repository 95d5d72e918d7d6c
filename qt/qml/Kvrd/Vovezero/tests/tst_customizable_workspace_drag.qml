import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Dragging the panels of a CustomizableWorkspace with real mouse events on the
// frames' headers and on tabs: edge zones and their ties, placement previews
// and their labels, a drop on the panel itself, edge previews only while a
// panel is maximised, a drop outside that opens the panel's window under the
// pointer, a panel window dragged by its header back into the workspace, and
// Escape.
TestCase {
    id: testCase
    name: "CustomizableWorkspaceDrag"
    when: windowShown
    visible: true
    width: 1100
    height: 640

    Component {
        id: hostComponent
        WorkspaceTestHost {
            x: 50
            y: 40
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Takes Escape while the workspace leaves it alone.
    Item {
        id: keyTaker
        property int escapes: 0
        Keys.onEscapePressed: ++escapes
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support raise\(\)$)/)
        testTools.removeSetting("CustomWorkspace")
    }

    function settle(ws) {
        tryCompare(ws, "ready", true)
        tryCompare(ws.layoutObject, "rebuilding", false)
        wait(0)
    }

    function makeHost(props) {
        const ws = createTemporaryObject(hostComponent, testCase, props || {})
        verify(ws)
        settle(ws)
        return ws
    }

    function activate() {
        const win = testCase.Window.window
        win.requestActivate()
        tryCompare(win, "active", true)
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second) {
        return { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
    }

    function shownPanels(ws) {
        return ws.layoutObject.collectPanels(ws.layoutObject.layoutTree)
    }

    function frame(ws, key) {
        const f = ws.frameFor(key)
        verify(f, key + " has a frame")
        return f
    }

    // A point of `item` (fractions of its size) in screen coordinates.
    function globalAt(item, fx, fy) {
        return item.mapToGlobal(item.width * fx, item.height * fy)
    }

    // Starts a header drag: press at the title area's left part, then a move
    // past the threshold.
    function pressHeader(f) {
        const area = f.dragArea
        mousePress(area, 20, area.height / 2)
        mouseMove(area, 40, area.height / 2)
    }

    function moveTo(area, g) {
        const p = area.mapFromGlobal(g.x, g.y)
        mouseMove(area, p.x, p.y)
    }

    function releaseAt(area, g) {
        const p = area.mapFromGlobal(g.x, g.y)
        mouseRelease(area, p.x, p.y)
    }

    // Edges -------------------------------------------------------------------------------------------

    function test_edge_at_data() {
        return [
            { tag: "left", x: 5, y: 250, edge: 2 },
            { tag: "right", x: 895, y: 250, edge: 4 },
            { tag: "top", x: 450, y: 11, edge: 1 },
            { tag: "bottom", x: 450, y: 490, edge: 8 },
            { tag: "left zone end", x: 12, y: 250, edge: 2 },
            { tag: "beyond the zone", x: 13, y: 250, edge: 0 },
            { tag: "middle", x: 450, y: 250, edge: 0 },
            { tag: "left wins over top", x: 5, y: 5, edge: 2 },
            { tag: "right wins over top", x: 895, y: 5, edge: 4 },
            { tag: "nearer top wins", x: 8, y: 3, edge: 1 },
            { tag: "left wins over bottom", x: 4, y: 496, edge: 2 },
            { tag: "outside", x: -3, y: 250, edge: 0 },
            { tag: "below", x: 450, y: 503, edge: 0 },
            // The left strip holds a panel and is thicker than the zone.
            { tag: "over the left strip", x: 20, y: 250, edge: 2, collapse: 2 },
            { tag: "beyond the left strip", x: 30, y: 250, edge: 0, collapse: 2 }
        ]
    }

    function test_edge_at(row) {
        const ws = makeHost()
        if (row.collapse) {
            ws.collapsePanels(["panel2"], row.collapse)
            settle(ws)
            verify(findChild(ws, "leftStrip").width > 12)
            compare(findChild(ws, "leftStrip").width, 26)
        }
        const g = ws.mapToGlobal(row.x, row.y)
        compare(ws.edgeAt(g.x, g.y), row.edge)
    }

    function test_edge_previews() {
        const ws = makeHost()
        const dock = ws.layoutObject
        compare(ws.edgePreview(2), { collapse: true, x: 0, y: 0, width: 26, height: dock.height })
        compare(ws.edgePreview(4), { collapse: true, x: dock.width - 26, y: 0, width: 26, height: dock.height })
        compare(ws.edgePreview(1), { collapse: true, x: 0, y: 0, width: dock.width, height: 26 })
        compare(ws.edgePreview(8), { collapse: true, x: 0, y: dock.height - 26, width: dock.width, height: 26 })
    }

    // Header drags ------------------------------------------------------------------------------------

    function test_header_drop_data() {
        return [
            { tag: "edge beats placement", panel: "panel2", target: "panel0", fx: 0, fy: 0.5, dx: 6, preview: "collapse",
              hidden: { panel2: true }, edges: { panel2: 2 }, shown: ["panel0", "panel1"] },
            { tag: "left and top tie", panel: "panel1", target: "panel0", fx: 0, fy: 0, dx: 5, dy: 5, preview: "collapse",
              hidden: { panel1: true }, edges: { panel1: 2 }, shown: ["panel0", "panel2"] },
            { tag: "tab", panel: "panel0", target: "panel2", fx: 0.5, fy: 0.5, preview: "Добавить как вкладку",
              tree: cut(1, 0.5, pane("panel1"), { type: "tabs", panels: ["panel2", "panel0"], activePanel: "panel0" }) },
            { tag: "beside", panel: "panel0", target: "panel2", fx: 0.9, fy: 0.5, preview: "Разместить рядом",
              tree: cut(1, 0.5, pane("panel1"), cut(1, 0.5, pane("panel2"), pane("panel0"))) },
            { tag: "over itself", panel: "panel1", target: "panel1", fx: 0.5, fy: 0.5, preview: "none",
              shown: ["panel0", "panel1", "panel2"] }
        ]
    }

    function test_header_drop(row) {
        const ws = makeHost()
        const before = JSON.stringify(ws.savedTree)
        const f = frame(ws, row.panel)
        const target = frame(ws, row.target)
        pressHeader(f)
        compare(ws.draggingPanel, row.panel)
        const g = globalAt(target, row.fx, row.fy)
        g.x += row.dx || 0
        g.y += row.dy || 0
        moveTo(f.dragArea, g)
        const preview = ws.dropPreviewItem
        if (row.preview === "none") {
            compare(ws.dropPreview, null)
            verify(!preview.visible)
        } else if (row.preview === "collapse") {
            verify(ws.dropPreview.collapse)
            verify(preview.visible)
            verify(!findChild(preview, "dropPreviewLabel").visible)
        } else {
            verify(preview.visible)
            const label = findChild(preview, "dropPreviewLabel")
            verify(label.visible)
            compare(label.text, row.preview)
            compare([preview.x, preview.y, preview.width, preview.height],
                    [ws.dropPreview.x, ws.dropPreview.y, ws.dropPreview.width, ws.dropPreview.height])
        }
        releaseAt(f.dragArea, g)
        compare(ws.draggingPanel, "")
        compare(ws.dropPreview, null)
        settle(ws)
        if (row.hidden) {
            compare(ws.hiddenPanels, row.hidden)
            compare(ws.collapsedEdges, row.edges)
        }
        if (row.tree) {
            compare(ws.savedTree, row.tree)
        }
        if (row.shown)
            compare(shownPanels(ws), row.shown)
        if (row.preview === "none")
            compare(JSON.stringify(ws.savedTree), before)
    }

    function test_small_move_starts_nothing() {
        const ws = makeHost()
        const area = frame(ws, "panel0").dragArea
        mousePress(area, 30, 10)
        mouseMove(area, 35, 12)
        compare(ws.draggingPanel, "")
        mouseRelease(area, 35, 12)
        settle(ws)
        compare(ws.draggingPanel, "")
        compare(ws.hiddenPanels, {})
        compare(ws.floatingPanels, {})
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
    }

    function test_maximised_edge_previews() {
        const ws = makeHost()
        const dock = ws.layoutObject
        const f = frame(ws, "panel1")
        mouseDoubleClickSequence(f.dragArea, 30, 10)
        compare(dock.maximizedPanel, "panel1")
        compare(f.parent, dock.maximizedArea)
        activate()
        keyClick(Qt.Key_Escape)
        compare(dock.maximizedPanel, "")
        mouseDoubleClickSequence(f.dragArea, 30, 10)
        compare(dock.maximizedPanel, "panel1")

        pressHeader(f)
        moveTo(f.dragArea, globalAt(dock, 0.8, 0.5))
        compare(ws.draggingPanel, "panel1")
        compare(ws.dropPreview, null)
        const edge = ws.mapToGlobal(ws.width - 4, ws.height / 2)
        moveTo(f.dragArea, edge)
        verify(ws.dropPreview && ws.dropPreview.collapse)
        // Escape ends both.
        keyClick(Qt.Key_Escape)
        compare(dock.maximizedPanel, "")
        compare(ws.draggingPanel, "")
        compare(ws.dropPreview, null)
    }

    // After Escape the rest of the press drags nothing.
    function test_escape_cancels_header_drag() {
        const ws = makeHost()
        const f = frame(ws, "panel1")
        activate()
        pressHeader(f)
        const edge = ws.mapToGlobal(ws.width - 4, ws.height / 2)
        moveTo(f.dragArea, edge)
        verify(ws.dropPreview && ws.dropPreview.collapse)
        keyClick(Qt.Key_Escape)
        compare(ws.draggingPanel, "")
        compare(ws.dropPreview, null)
        moveTo(f.dragArea, ws.mapToGlobal(ws.width - 3, ws.height / 2))
        compare(ws.dropPreview, null)
        releaseAt(f.dragArea, ws.mapToGlobal(ws.width - 3, ws.height / 2))
        settle(ws)
        compare(ws.hiddenPanels, {})
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
    }

    function test_escape_left_alone() {
        const ws = makeHost()
        activate()
        keyTaker.forceActiveFocus()
        keyTaker.escapes = 0
        verify(!findChild(ws, "escapeShortcut").enabled)
        keyClick(Qt.Key_Escape)
        compare(keyTaker.escapes, 1)
    }

    function test_release_outside_opens_window_data() {
        return [
            { tag: "wide panel", weights: [100, 800, 100], width: 0 },
            { tag: "narrow panel", weights: [400, 100, 400], width: 360 }
        ]
    }

    function test_release_outside_opens_window(row) {
        const ws = makeHost({ initialWeights: row.weights })
        const f = frame(ws, "panel1")
        const docked = [f.width, f.height]
        const win = f.floatingWindow
        pressHeader(f)
        const g = testCase.mapToGlobal(1000, 300)
        moveTo(f.dragArea, g)
        compare(ws.dropPreview, null)
        const asked = projectSession.callsOf("availableWindowGeometry").length
        releaseAt(f.dragArea, g)
        settle(ws)
        compare(ws.floatingPanels, { panel1: true })
        tryCompare(win, "visible", true)
        // Once shown, the window's geometry object has fitted it into the
        // screen; the place and size set by the drop are kept.
        tryVerify(() => projectSession.callsOf("availableWindowGeometry").length > asked)
        wait(0)
        compare(win.width, row.width > 0 ? row.width : docked[0])
        verify(docked[0] >= 360 || row.width === 360)
        compare(win.height, Math.max(280, docked[1]))
        compare(win.x, Math.round(g.x - 80))
        compare(win.y, Math.round(g.y - 12))
        compare(f.parent, f.windowHost)
        compare(win.transientParent, ws.ownerWindow)
    }

    function test_window_dragged_by_header_data() {
        return [
            { tag: "docks on a placement", target: true, docked: true },
            { tag: "stays outside", target: false, docked: false },
            { tag: "maximised window docks", target: true, docked: true, maximized: true }
        ]
    }

    function test_window_dragged_by_header(row) {
        const ws = makeHost()
        const start = testCase.mapToGlobal(400, 700)
        ws.detachPanel("panel2", start.x, start.y)
        settle(ws)
        const f = frame(ws, "panel2")
        const win = f.floatingWindow
        tryCompare(win, "visible", true)
        if (row.maximized) {
            win.showMaximized()
            tryCompare(win, "visibility", Window.Maximized)
        }
        testTools.waitForFrame(win.contentItem)
        const origin = [win.x, win.y]
        const area = f.dragArea
        mousePress(area, 20, area.height / 2)
        const pressed = area.mapToGlobal(20, area.height / 2)
        mouseMove(area, 40, area.height / 2)
        if (!row.maximized)
            tryCompare(win, "x", origin[0] + 20)
        const g = row.target ? globalAt(frame(ws, "panel0"), 0.5, 0.5) : testCase.mapToGlobal(1000, 300)
        moveTo(area, g)
        if (row.maximized) {
            compare([win.x, win.y], origin)
        } else {
            tryCompare(win, "x", Math.round(origin[0] + g.x - pressed.x))
            tryCompare(win, "y", Math.round(origin[1] + g.y - pressed.y))
        }
        compare(ws.draggingPanel, "panel2")
        if (row.target)
            compare(findChild(ws.dropPreviewItem, "dropPreviewLabel").text, "Добавить как вкладку")
        else
            compare(ws.dropPreview, null)
        releaseAt(area, g)
        settle(ws)
        compare(ws.floatingPanels.panel2, !row.docked)
        compare(win.visible, !row.docked)
        if (row.docked)
            compare(ws.savedTree.first, { type: "tabs", panels: ["panel0", "panel2"], activePanel: "panel2" })
    }

    // Tab drags -------------------------------------------------------------------------------------

    function tabbedHost() {
        testTools.setSetting("CustomWorkspace/Test/stateJson", JSON.stringify({
            version: 2,
            tree: cut(1, 0.5, { type: "tabs", panels: ["panel0", "panel1"], activePanel: "panel0" }, pane("panel2"))
        }))
        return makeHost()
    }

    function test_tab_drag_data() {
        return [
            { tag: "beside", fx: 0.9, fy: 0.5, label: "Разместить рядом",
              tree: cut(1, 0.5, pane("panel0"), cut(1, 0.5, pane("panel2"), pane("panel1"))) },
            { tag: "to the bottom edge", edge: true, hidden: { panel1: true }, edges: { panel1: 8 } },
            { tag: "escaped", fx: 0.9, fy: 0.5, escape: true }
        ]
    }

    function test_tab_drag(row) {
        const ws = tabbedHost()
        const before = JSON.stringify(ws.savedTree)
        const tab = findChild(ws, "dockTab_panel1")
        verify(tab)
        const area = findChild(tab, "dockTabDragArea")
        verify(area && area.enabled)
        mousePress(area, 10, 5)
        mouseMove(area, 30, 15)
        compare(ws.draggingPanel, "panel1")
        const g = row.edge ? ws.mapToGlobal(ws.width / 2, ws.height - 3) : globalAt(frame(ws, "panel2"), row.fx, row.fy)
        moveTo(area, g)
        if (row.label)
            compare(findChild(ws.dropPreviewItem, "dropPreviewLabel").text, row.label)
        if (row.edge)
            verify(ws.dropPreview.collapse)
        if (row.escape) {
            activate()
            keyClick(Qt.Key_Escape)
            compare(ws.draggingPanel, "")
            moveTo(area, g)
            compare(ws.dropPreview, null)
        }
        releaseAt(area, g)
        settle(ws)
        if (row.tree) {
            const tree = JSON.parse(JSON.stringify(ws.savedTree))
            tree.ratio = 0.5
            compare(tree, row.tree)
        }
        if (row.hidden) {
            compare(ws.hiddenPanels, row.hidden)
            compare(ws.collapsedEdges, row.edges)
        }
        if (row.escape)
            compare(JSON.stringify(ws.savedTree), before)
    }

    // A placement whose target is not in the tree would drop the panel from
    // it: the drop is refused and the layout stays.
    function test_drop_losing_a_panel_refused() {
        const ws = makeHost()
        const before = JSON.stringify(ws.savedTree)
        ws.applyDrop("panel0", 0, { targetPanel: "panel7", orientation: 1, before: true, asTab: false }, false, 0, 0)
        settle(ws)
        compare(JSON.stringify(ws.savedTree), before)
        compare(shownPanels(ws), ["panel0", "panel1", "panel2"])
        verify(!ws.validTree(ws.layoutObject.insertAtTarget(ws.layoutObject.removePanel(ws.savedTree, "panel0"), "panel0",
                                                             "panel7", 1, true, 0.5, false)))
    }
}
