import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero
import "support"

// Drags of panels across windows with a real WorkspaceController: the main
// window (a FakeWorkspaceView over a real DockLayout) at (100, 100) on the
// primary screen, workspace window A (id "route", holding the markers) at
// (600, 300) overlapping it, and workspace window B (id "records", holding
// the trends) at (2100, 100) on the secondary screen. Real mouse drags on
// tabs and on a panel title bar; the preview only in the most recently active
// window under the pointer; no preview over a maximised layout, over the
// dragged panel itself or for a name that is not a panel; a drop outside
// every window into a new window; Escape through the program's filter.
TestCase {
    id: testCase
    name: "WorkspaceDockDrag"
    when: windowShown

    Component {
        id: hostComponent
        Window {
            id: mainWindow
            property alias view: view
            property alias controller: workspace
            property alias first: firstWindow
            property alias second: secondWindow
            property alias spare: spareWindow
            property alias titleBar: routeTitleBar
            readonly property var workspaceDockController: workspace

            function restoreExpandedPanel() {
                return false
            }

            x: 100
            y: 100
            width: 900
            height: 600
            visible: true
            onActiveChanged: {
                if (active)
                    workspace.noteWorkspaceActive("")
            }

            FakeWorkspaceView {
                id: view
                anchors.fill: parent
                mainWorkspaceWindow: mainWindow
                dockingController: workspace
                tabDragging: true
                routeWindowObject: firstWindow
                recordsWindowObject: secondWindow
                signalWindowObject: spareWindow
            }

            // The title bar of a main-workspace panel, as the route panel shows it.
            PanelTitleBar {
                id: routeTitleBar
                x: 20
                y: 20
                z: 50
                width: 220
                title: "Маршрут"
                dragToDetachEnabled: true
                onDetachRequested: (globalX, globalY, offsetX, offsetY) => workspace.detachPanel("route", globalX,
                                                                                                  globalY, offsetX,
                                                                                                  offsetY)
            }

            WorkspaceController {
                id: workspace
                view: view
            }

            WorkspaceWindow {
                id: firstWindow
                dockController: workspace
                dockPanelName: "route"
                contentMargins: 0
                geometryRestored: true
                x: 600
                y: 300
                width: 700
                height: 500
            }

            WorkspaceWindow {
                id: secondWindow
                dockController: workspace
                dockPanelName: "records"
                contentMargins: 0
                geometryRestored: true
                x: 2100
                y: 100
                width: 700
                height: 500
            }

            WorkspaceWindow {
                id: spareWindow
                dockController: workspace
                dockPanelName: "signal"
                contentMargins: 0
                width: 1000
                height: 700
            }
        }
    }

    function init() {
        failOnWarning(/^(?!QUnifiedTimer::stopAnimationDriver: driver is not running$)(?!This plugin does not support (raise\(\)|propagateSizeHints\(\)|setting window opacity)$)/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function cleanup() {
        testTools.removeEscapeFilter()
    }

    function settle(h) {
        const c = h.controller
        tryVerify(() => !c.transitioning && !h.view.workspaceDockLayoutObject.rebuilding
                  && !h.first.layoutObject.rebuilding && !h.second.layoutObject.rebuilding
                  && Object.keys(c.pendingPanelVisibility).length === 0, 10000)
        wait(0)
    }

    // The host with the oscilloscope shown beside the signal (a tab group of
    // the main workspace), the markers in A and the trends in B, each window
    // at its place.
    // Under Xvfb (one screen) the windows' places are not checked.
    function makeHost() {
        const h = createTemporaryObject(hostComponent, null)
        verify(h)
        const c = h.controller
        tryVerify(() => c.stateLoaded)
        settle(h)
        c.openWorkspacePanel("oscilloscope")
        settle(h)
        c.createWorkspace("markers")
        settle(h)
        c.createWorkspace("trends")
        settle(h)
        compare(c.owner("markers"), "route")
        compare(c.owner("trends"), "records")
        for (const w of [h.first, h.second])
            tryVerify(() => w.visible)
        if (testTools.lookCheck)
            return h
        tryCompare(h.first, "x", 600)
        tryCompare(h.first, "y", 300)
        tryCompare(h.second, "x", 2100)
        tryCompare(h.second, "y", 100)
        tryCompare(h.second.screen, "name", "Secondary")
        testTools.waitForFrame(h.contentItem)
        testTools.waitForFrame(h.first.contentItem)
        return h
    }

    function snapshot(h) {
        const c = h.controller
        return JSON.stringify({ saved: c.savedLayoutTree, owners: c.panelOwners, hidden: c.hiddenPanels,
                                first: h.first.workspaceTree, second: h.second.workspaceTree,
                                spare: h.spare.workspaceTree })
    }

    function previews(h) {
        return { main: h.view.dockDropPreviewVisible, first: h.first.dropPreview !== null,
                 second: h.second.dropPreview !== null, spare: h.spare.dropPreview !== null }
    }

    function noPreview(h) {
        compare(previews(h), { main: false, first: false, second: false, spare: false })
    }

    // Moves a held pointer to a global point, in the coordinates of the item
    // that took the press.
    function moveTo(item, globalX, globalY) {
        const p = item.mapFromGlobal(globalX, globalY)
        mouseMove(item, p.x, p.y, -1, Qt.LeftButton)
    }

    function releaseAt(item, globalX, globalY) {
        const p = item.mapFromGlobal(globalX, globalY)
        mouseRelease(item, p.x, p.y, Qt.LeftButton)
    }

    function tab(h, name) {
        const found = findChild(h.view, "dockTab_" + name)
        verify(found, "tab " + name)
        return found
    }

    // Presses on a tab and moves past the drag threshold.
    function startTabDrag(h, name) {
        const t = tab(h, name)
        mousePress(t, t.width / 2, t.height / 2)
        mouseMove(t, t.width / 2 + 12, t.height / 2 + 6, -1, Qt.LeftButton)
        compare(h.controller.embeddedDragPanel, name)
        return t
    }

    function centreOf(w) {
        return { x: w.x + w.width / 2, y: w.y + w.height / 2 }
    }

    function test_tab_drag_into_a_detached_window() {
        const h = makeHost()
        const t = startTabDrag(h, "oscilloscope")
        // Over A's upper half where it does not overlap the main window.
        moveTo(t, 1150, 400)
        tryVerify(() => h.first.dropPreview !== null)
        compare(previews(h), { main: false, first: true, second: false, spare: false })
        compare(h.first.dropPreview.workspaceId, "route")
        compare(h.first.dropPreview.targetPanel, "markers")
        releaseAt(t, 1150, 400)
        compare(h.controller.embeddedDragPanel, "")
        noPreview(h)
        settle(h)
        compare(h.controller.owner("oscilloscope"), "route")
        compare(h.first.layoutObject.collectPanels(h.first.workspaceTree).sort(), ["markers", "oscilloscope"])
        verify(h.view.oscilloscopeDetached)
    }

    // Over the overlap of A and the main window the preview goes to the one
    // that was active last, never to both.
    function test_overlap_follows_the_last_active_window_data() {
        return [
            { tag: "main window last", active: "", main: true, first: false },
            { tag: "workspace window last", active: "route", main: false, first: true }
        ]
    }

    function test_overlap_follows_the_last_active_window(row) {
        const h = makeHost()
        const c = h.controller
        c.noteWorkspaceActive(row.active)
        c.detachPanel("signal", 800, 500)
        tryVerify(() => previews(h).main || previews(h).first)
        compare(previews(h), { main: row.main, first: row.first, second: false, spare: false })
        compare(c.workspaceAt(800, 500).id, row.active)
        if (row.main) {
            // The main preview in the explorer's coordinates, with its caption.
            const hit = c.dropPlacement("signal", 800, 500)
            const p = h.view.workspaceDockLayoutObject.mapToItem(h.view, hit.x, hit.y)
            compare([h.view.dockDropX, h.view.dockDropY, h.view.dockDropWidth, h.view.dockDropHeight],
                    [p.x, p.y, hit.width, hit.height])
            compare(h.view.dockDropCaption, c.dropCaption(hit))
        }
        c.cancelEmbeddedDrag()
        noPreview(h)
    }

    function test_main_captions_data() {
        return [
            { tag: "tab", placement: { asTab: true }, caption: "Добавить как вкладку" },
            { tag: "swap", placement: { swap: true }, caption: "Поменять панели местами" },
            { tag: "split", placement: { orientation: 1 }, caption: "Закрепить здесь" }
        ]
    }

    function test_main_captions(row) {
        const h = makeHost()
        compare(h.controller.dropCaption(row.placement), row.caption)
        if (row.tag !== "tab")
            return
        // Over the middle of the records panel of the main workspace: a tab.
        const slot = h.view.workspaceDockLayoutObject.slotForPanel("records")
        const g = slot.mapToGlobal(slot.width / 2, slot.height / 2)
        h.controller.noteWorkspaceActive("")
        h.controller.detachPanel("route", g.x, g.y)
        tryVerify(() => h.view.dockDropPreviewVisible)
        compare(h.view.dockDropCaption, "Добавить как вкладку")
        h.controller.cancelEmbeddedDrag()
    }

    // The title-bar drag of a main-workspace panel, dropped into B on the
    // other screen: the detach request, then the controller's embedded drag.
    function test_title_bar_drag_into_the_other_screen() {
        const h = makeHost()
        const area = findChild(h.titleBar, "titleBarDragArea")
        verify(area)
        const target = { x: 2450, y: 450 }
        mousePress(area, 20, 10)
        mouseMove(area, 34, 14, -1, Qt.LeftButton)
        compare(h.controller.embeddedDragPanel, "route")
        moveTo(area, target.x, target.y)
        tryVerify(() => h.second.dropPreview !== null)
        compare(previews(h), { main: false, first: false, second: true, spare: false })
        releaseAt(area, target.x, target.y)
        settle(h)
        compare(h.controller.owner("route"), "records")
        compare(h.second.layoutObject.collectPanels(h.second.workspaceTree).sort(), ["route", "trends"])
    }

    function test_no_preview_data() {
        return [
            { tag: "maximised layout", name: "signal", setup: h => h.first.layoutObject.maximizedPanel = "markers",
              at: h => centreOf(h.first) },
            { tag: "over the dragged panel itself", name: "markers", at: h => centreOf(h.first) },
            { tag: "not a panel name", name: "period", at: h => centreOf(h.first) }
        ]
    }

    function test_no_preview(row) {
        const h = makeHost()
        const c = h.controller
        if (row.setup)
            row.setup(h)
        c.noteWorkspaceActive("route")
        const p = row.at(h)
        const before = snapshot(h)
        if (row.name === "period") {
            c.updateDockDrop("period", p.x, p.y)
            tryVerify(() => !c.dropPreviewTimer.running)
            noPreview(h)
            c.finishDockDrop("period", p.x, p.y)
        } else {
            c.detachPanel(row.name, p.x, p.y)
            tryVerify(() => !c.dropPreviewTimer.running)
            noPreview(h)
            compare(c.dropPlacement(row.name, p.x, p.y), null)
            c.finishEmbeddedDrag(p.x, p.y)
        }
        wait(50)
        settle(h)
        compare(snapshot(h), before, "nothing changed")
        verify(!h.spare.visible)
    }

    // Released outside every window: a window of its own with the pointer
    // 20 px below its top edge and 160 px right of its left edge.
    function test_drop_outside_every_window() {
        const h = makeHost()
        const t = startTabDrag(h, "oscilloscope")
        moveTo(t, 1040, 200)
        tryVerify(() => !h.controller.dropPreviewTimer.running)
        noPreview(h)
        compare(h.controller.workspaceAt(1040, 200), null)
        releaseAt(t, 1040, 200)
        settle(h)
        compare(h.controller.owner("oscilloscope"), "signal")
        tryVerify(() => h.spare.visible)
        tryCompare(h.spare, "x", 880)
        tryCompare(h.spare, "y", 180)
    }

    function test_escape_cancels_through_the_filter() {
        const h = makeHost()
        verify(testTools.installEscapeFilter(h))
        const before = snapshot(h)
        const t = startTabDrag(h, "oscilloscope")
        moveTo(t, 1150, 400)
        tryVerify(() => h.first.dropPreview !== null)
        keyClick(Qt.Key_Escape)
        compare(h.controller.embeddedDragPanel, "")
        noPreview(h)
        // The release that follows drops nothing.
        releaseAt(t, 1150, 400)
        wait(50)
        settle(h)
        compare(snapshot(h), before)
    }

    // A native window drag reported through a panel window's hooks.
    function test_native_window_drop() {
        const h = makeHost()
        const c = h.controller
        c.noteWorkspaceActive("records")
        const p = centreOf(h.second)
        c.updateDockDrop("messages", p.x, p.y)
        tryVerify(() => h.second.dropPreview !== null)
        c.finishDockDrop("messages", p.x, p.y)
        noPreview(h)
        settle(h)
        compare(c.owner("messages"), "records")
        // Outside every window a native drop does nothing.
        const before = snapshot(h)
        c.finishDockDrop("signal", 1040, 200)
        c.cancelDockDrag()
        wait(20)
        compare(snapshot(h), before)
    }

    // Both bounds of a window count as inside it; hidden and minimised
    // windows are passed over.
    function test_workspace_at() {
        const h = makeHost()
        const c = h.controller
        c.noteWorkspaceActive("records")
        const b = h.second
        const corner = b.contentItem.mapToGlobal(0, 0)
        compare(c.workspaceAt(corner.x, corner.y).id, "records")
        compare(c.workspaceAt(corner.x, corner.y).layout, b.layoutObject)
        compare(c.workspaceAt(corner.x + b.width, corner.y + b.height).id, "records")
        compare(c.workspaceAt(corner.x + b.width + 1, corner.y), null)
        compare(c.workspaceAt(corner.x - 1, corner.y), null)
        b.showMinimized()
        tryCompare(b, "visibility", Window.Minimized)
        compare(c.workspaceAt(corner.x + 10, corner.y + 10), null)
        b.showNormal()
        tryCompare(b, "visibility", Window.Windowed)
        compare(c.workspaceAt(corner.x + 10, corner.y + 10).id, "records")
        b.hide()
        compare(c.workspaceAt(corner.x + 10, corner.y + 10), null)
        // The main window is found by its content item as well.
        const main = h.contentItem.mapToGlobal(10, 10)
        compare(c.workspaceAt(main.x, main.y).id, "")
        compare(c.workspaceAt(main.x, main.y).layout, h.view.workspaceDockLayoutObject)
    }

    // Under Xvfb, activating a window puts it first in the window order.
    function test_look_activation_order() {
        if (!testTools.lookCheck)
            skip("window activation: runs under Xvfb only")
        const h = makeHost()
        h.second.requestActivate()
        tryCompare(h.second, "active", true)
        tryVerify(() => h.controller.windowOrder[0] === "records")
        h.requestActivate()
        tryCompare(h, "active", true)
        tryVerify(() => h.controller.windowOrder[0] === "")
        h.first.requestActivate()
        tryCompare(h.first, "active", true)
        tryVerify(() => h.controller.windowOrder[0] === "route")
        compare(h.controller.windowOrder.slice(0, 3), ["route", "", "records"])
    }
}
