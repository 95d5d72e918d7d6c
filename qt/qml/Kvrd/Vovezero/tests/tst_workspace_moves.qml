import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The moves of WorkspaceController between the main workspace and the
// detached windows, over a FakeWorkspaceView (a real main DockLayout, one
// fake window per panel): the order in which the window pool is used, the
// first placement of a window and the placement at a drop point, the return
// to the saved place with the ratios of the moment, swaps across and within
// workspaces, refused placements that change nothing, closing a window of
// three panels, and closes during shut-down.
TestCase {
    id: testCase
    name: "WorkspaceMoves"

    readonly property var allPanels: ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers",
        "mnemonic", "messages", "pointTable", "liveSpectrum"]

    Component {
        id: viewComponent
        FakeWorkspaceView {
            mainWorkspaceWindow: FakeWorkspaceWindow {
                visible: true
                visibility: Window.Windowed
            }
        }
    }

    Component {
        id: controllerComponent
        WorkspaceController {}
    }

    Component {
        id: treeWatcherComponent
        Connections {
            property int changes: 0
            function onWorkspaceDockTreeChanged() {
                ++changes
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function makeController() {
        const view = createTemporaryObject(viewComponent, testCase)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view })
        view.dockingController = controller
        tryVerify(() => controller.stateLoaded)
        const c = { view: view, controller: controller, layout: view.workspaceDockLayoutObject }
        settle(c)
        return c
    }

    function settle(c) {
        tryVerify(() => !c.controller.transitioning && !c.layout.rebuilding
                  && Object.keys(c.controller.pendingPanelVisibility).length === 0, 10000)
        wait(0)
    }

    function win(c, id) {
        return c.controller.workspaceWindow(id)
    }

    function panelsOf(c, id) {
        return c.layout.collectPanels(win(c, id).workspaceTree)
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function place(c, name, placement) {
        c.controller.applyDockPlacement(name, placement)
        settle(c)
    }

    // Everything a refused move must leave as it was.
    function snapshot(c) {
        const ctl = c.controller
        return JSON.stringify({
            saved: ctl.savedLayoutTree, hidden: ctl.hiddenPanels, owners: ctl.panelOwners, ratios: ctl.splitRatios,
            edges: ctl.collapsedEdges, shown: c.view.workspaceDockTree, maximized: c.view.maximizedPanel,
            windows: allPanels.map(id => [win(c, id).workspaceTree, win(c, id).visible,
                                          win(c, id).layoutObject.maximizedPanel]),
            detached: allPanels.map(name => ctl.panelDetached(name)), transitioning: ctl.transitioning
        })
    }

    // Every panel stands once: in the shown main tree, hidden, or in the one
    // window that owns it.
    function verifyConsistent(c) {
        const ctl = c.controller
        verify(ctl.validLayout(ctl.savedLayoutTree))
        const shownNames = c.layout.collectPanels(c.view.workspaceDockTree)
        for (const name of allPanels) {
            const id = ctl.owner(name)
            const inWindows = allPanels.filter(w => panelsOf(c, w).indexOf(name) >= 0)
            compare(inWindows, id !== "" ? [id] : [], name + " in windows")
            compare(ctl.panelDetached(name), id !== "", name + " flag")
            const places = (ctl.hiddenPanels[name] === true ? 1 : 0) + (shownNames.indexOf(name) >= 0 ? 1 : 0)
                    + (id !== "" ? 1 : 0)
            compare(places, 1, name + " once")
        }
    }

    function test_pool_order() {
        const c = makeController()
        c.controller.createWorkspace("route")
        settle(c)
        compare(c.controller.owner("route"), "route")
        c.controller.createWorkspace("records")
        settle(c)
        compare(c.controller.owner("records"), "records")
        c.controller.closeWorkspace("route")
        settle(c)
        compare(win(c, "route").workspaceTree, null)
        verify(!win(c, "route").visible)
        c.controller.createWorkspace("signal")
        settle(c)
        compare(c.controller.owner("signal"), "route")
        compare(panelsOf(c, "route"), ["signal"])
        verifyConsistent(c)
    }

    function test_first_use_placement() {
        const c = makeController()
        const w = win(c, "route")
        w.minimumHeight = 760
        const centre = c.view.mapToGlobal(c.view.width / 2, c.view.height / 2)
        c.controller.createWorkspace("markers")
        settle(c)
        compare([w.width, w.height], [1000, 760])
        compare([w.x, w.y], [Math.round(centre.x - 500), Math.round(centre.y - 380)])
        verify(w.geometryRestored)
        verify(w.visible)
        compare(w.calls.filter(call => call === "openPanelAtCurrentPosition").length, 1)
        compare(w.layoutObject.highlighted, ["markers"])

        // A later detach into the same window keeps its last place.
        c.controller.restoreDockPanel("markers")
        settle(c)
        verify(!w.visible)
        w.x = 77
        w.y = 66
        c.controller.createWorkspace("trends")
        settle(c)
        compare(c.controller.owner("trends"), "route")
        compare([w.x, w.y, w.width, w.height], [77, 66, 1000, 760])
    }

    // The pointer 20 px below the top edge and min(width / 2, 160) right of
    // the left edge.
    function test_drop_point_placement_data() {
        return [
            { tag: "wide window", width: 1000, point: [2000, 300], expected: [1840, 280] },
            { tag: "narrow window", minimumWidth: 1000, point: [400, 50], expected: [240, 30] }
        ]
    }

    function test_drop_point_placement(row) {
        const c = makeController()
        const w = win(c, "route")
        if (row.minimumWidth)
            w.minimumWidth = row.minimumWidth
        c.controller.createWorkspace("route", row.point[0], row.point[1])
        settle(c)
        compare(c.controller.owner("route"), "route")
        compare([w.x, w.y], row.expected)
    }

    function test_alone_in_window_only_reshown() {
        const c = makeController()
        c.controller.createWorkspace("markers")
        settle(c)
        const w = win(c, "route")
        const tree = JSON.stringify(w.workspaceTree)
        w.hide()
        w.calls = []
        const saved = JSON.stringify(c.controller.savedLayoutTree)
        c.controller.createWorkspace("markers", 2000, 300)
        compare(w.calls, ["openPanelAtCurrentPosition"])
        compare([w.x, w.y], [1840, 280])
        compare(JSON.stringify(w.workspaceTree), tree)
        compare(JSON.stringify(c.controller.savedLayoutTree), saved)
        verify(!c.controller.transitioning, "no move took place")
        verify(c.controller.saveTimer.running)
    }

    // The return puts the panel where it stood, and the main tree keeps the
    // ratio the user had set at the moment of the move.
    function test_return_to_saved_place_with_ratios() {
        const c = makeController()
        const before = c.controller.holderOf(c.controller.savedLayoutTree, "records")
        c.controller.createWorkspace("records")
        settle(c)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("records") < 0)
        // A divider of the main workspace dragged to 0.6: the shown root,
        // the first part of the saved root while the messages are hidden.
        c.layout.rememberRatio(c.layout.layoutTree, 0.6)
        c.controller.restoreDockPanel("records")
        compare(Object.keys(c.controller.splitRatios).length, 0, "the ratios live in the saved tree now")
        settle(c)
        compare(c.controller.owner("records"), "")
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("records") >= 0)
        const expected = JSON.parse(JSON.stringify(c.view.defaultWorkspaceDockTree))
        expected.first.ratio = 0.6
        compare(JSON.stringify(c.controller.savedLayoutTree), JSON.stringify(expected))
        compare(JSON.stringify(c.controller.holderOf(c.controller.savedLayoutTree, "records")), JSON.stringify(before))
        compare(c.view.workspaceDockTree.ratio, 0.6)
        verifyConsistent(c)
    }

    function test_swap_across_workspaces() {
        const c = makeController()
        c.controller.createWorkspace("spectrum")
        settle(c)
        place(c, "route", { workspaceId: "route", targetPanel: "spectrum", swap: true })
        compare(c.controller.owner("route"), "route")
        compare(c.controller.owner("spectrum"), "")
        compare(JSON.stringify(win(c, "route").workspaceTree), JSON.stringify(pane("route")))
        // The saved places were exchanged as well.
        const group = c.controller.holderOf(c.controller.savedLayoutTree, "route")
        compare(group.type, "tabs")
        compare(group.panels, ["route", "liveSpectrum"])
        compare(c.controller.holderOf(c.controller.savedLayoutTree, "spectrum").type, "panel")
        verify(c.view.routeDetached && !c.view.spectrumDetached)
        verifyConsistent(c)
    }

    function test_swap_inside_main_workspace_data() {
        return [
            { tag: "two single panels: in place", first: "route", second: "records", rebuilt: false },
            { tag: "one in a shown tab group: rebuilt", open: "oscilloscope", first: "signal", second: "trends",
              rebuilt: true }
        ]
    }

    function test_swap_inside_main_workspace(row) {
        const c = makeController()
        if (row.open) {
            c.controller.openWorkspacePanel(row.open)
            settle(c)
        }
        const slotOfSecond = c.layout.slotForPanel(row.second)
        const watcher = createTemporaryObject(treeWatcherComponent, testCase, { target: c.view })
        place(c, row.first, { workspaceId: "", targetPanel: row.second, swap: true })
        compare(watcher.changes > 0, row.rebuilt)
        if (!row.rebuilt)
            compare(c.layout.slotForPanel(row.first), slotOfSecond, "the panels changed slots without a rebuild")
        const saved = c.controller.savedLayoutTree
        const defaults = c.view.defaultWorkspaceDockTree
        compare(JSON.stringify(c.controller.holderOf(saved, row.first)).replace(row.first, "X"),
                JSON.stringify(c.controller.holderOf(defaults, row.second)).replace(row.second, "X"))
        verifyConsistent(c)
    }

    function test_swap_inside_window() {
        const c = makeController()
        c.controller.createWorkspace("route")
        settle(c)
        place(c, "records", { workspaceId: "route", targetPanel: "route", orientation: Qt.Horizontal, before: false })
        compare(panelsOf(c, "route"), ["route", "records"])
        place(c, "records", { workspaceId: "route", targetPanel: "route", swap: true })
        compare(panelsOf(c, "route"), ["records", "route"])
        compare(c.controller.swapNames(null, "a", "b"), null)
        verifyConsistent(c)
    }

    function test_swap_names() {
        const c = makeController()
        const tree = { type: "split", orientation: 1, ratio: 0.5, first: pane("route"),
                       second: { type: "tabs", panels: ["records", "trends"], activePanel: "trends" } }
        const result = c.controller.swapNames(tree, "route", "trends")
        compare(result, tree, "in place")
        compare(tree.first.panel, "trends")
        compare(tree.second.panels, ["records", "route"])
        compare(tree.second.activePanel, "route")
    }

    // With route and records in the window of id "route", each placement
    // is refused before or by the verification; nothing at all changes.
    function test_refused_placements_data() {
        return [
            { tag: "tab into a panel of another workspace", name: "trends",
              placement: { workspaceId: "route", targetPanel: "signal", asTab: true } },
            { tag: "swap with a panel of another workspace", name: "trends",
              placement: { workspaceId: "route", targetPanel: "signal", swap: true } },
            { tag: "swap with itself", name: "records",
              placement: { workspaceId: "route", targetPanel: "records", swap: true } },
            { tag: "return while in the main workspace", name: "trends",
              placement: { workspaceId: "", returnToSaved: true } },
            { tag: "unknown workspace", name: "trends", placement: { workspaceId: "classifier" } },
            { tag: "unknown panel", name: "period", placement: { workspaceId: "route" } },
            { tag: "not a record", name: "trends", placement: "route" },
            { tag: "insert beside a panel missing from the target tree", name: "trends",
              placement: { workspaceId: "route", targetPanel: "signal", orientation: Qt.Horizontal } },
            { tag: "insert beside a missing panel within the window", name: "records",
              placement: { workspaceId: "route", targetPanel: "signal", orientation: Qt.Vertical } }
        ]
    }

    function test_refused_placements(row) {
        const c = makeController()
        c.controller.createWorkspace("route")
        settle(c)
        place(c, "records", { workspaceId: "route", targetPanel: "route", orientation: Qt.Horizontal })
        compare(panelsOf(c, "route"), ["route", "records"])
        const before = snapshot(c)
        c.controller.applyDockPlacement(row.name, row.placement)
        compare(snapshot(c), before)
        wait(50)
        compare(snapshot(c), before)
    }

    function test_close_window_of_three_panels() {
        const c = makeController()
        const savedBefore = JSON.stringify(c.controller.savedLayoutTree)
        c.controller.createWorkspace("trends")
        settle(c)
        place(c, "records", { workspaceId: "route", targetPanel: "trends", orientation: Qt.Vertical })
        place(c, "route", { workspaceId: "route", targetPanel: "records", asTab: true })
        compare(panelsOf(c, "route").sort(), ["records", "route", "trends"])
        const main = c.view.mainWorkspaceWindow
        main.calls = []
        const w = win(c, "route")
        w.layoutObject.maximizedPanel = "records"
        c.controller.closeWorkspace("route")
        settle(c)
        for (const name of ["route", "records", "trends"])
            compare(c.controller.owner(name), "", name)
        compare(w.workspaceTree, null)
        verify(!w.visible)
        compare(w.layoutObject.maximizedPanel, "")
        compare(JSON.stringify(c.controller.savedLayoutTree), savedBefore, "back at their saved places")
        // The first of them in panel order is highlighted; the main window comes forward.
        verify(c.layout.pendingHighlightPanel === "route" || c.layout.highlightedPanel === "route")
        compare(main.calls, ["raise", "requestActivate"])
        verifyConsistent(c)
    }

    function test_close_without_change_data() {
        return [
            { tag: "shut-down", setup: c => c.view.suppressDockWindowRestore = true },
            { tag: "after the final save", setup: c => c.controller.prepareForShutdown(), hidden: true },
            { tag: "unknown id", id: "classifier" }
        ]
    }

    function test_close_without_change(row) {
        const c = makeController()
        c.controller.createWorkspace("records")
        settle(c)
        row.setup && row.setup(c)
        const owners = JSON.stringify(c.controller.panelOwners)
        const tree = JSON.stringify(win(c, "route").workspaceTree)
        c.controller.closeWorkspace(row.id || "route")
        c.controller.handleDockWindowClosed(row.id || "route")
        wait(20)
        compare(JSON.stringify(c.controller.panelOwners), owners)
        compare(JSON.stringify(win(c, "route").workspaceTree), tree)
        compare(win(c, "route").visible, !row.hidden)
    }

    function test_close_empty_window_only_hides() {
        const c = makeController()
        const w = win(c, "records")
        w.openPanelAtCurrentPosition()
        const before = JSON.stringify(c.controller.savedLayoutTree)
        c.controller.handleDockWindowClosed("records")
        verify(!w.visible)
        verify(!c.controller.transitioning)
        compare(JSON.stringify(c.controller.savedLayoutTree), before)
    }

    // Returns and closes that meet a running transition are retried later;
    // other moves are ignored.
    function test_during_a_transition() {
        const c = makeController()
        c.controller.createWorkspace("records")
        c.controller.createWorkspace("trends")
        verify(c.controller.transitioning)
        c.controller.toggleDetached("markers")
        c.controller.detachPanel("spectrum")
        settle(c)
        compare(c.controller.owner("trends"), "")
        compare(c.controller.owner("markers"), "")
        compare(c.controller.owner("spectrum"), "")
        c.controller.createWorkspace("trends")
        c.controller.restoreDockPanel("records")
        c.controller.closeWorkspace("records")
        settle(c)
        wait(50)
        settle(c)
        compare(c.controller.owner("records"), "", "the return was retried")
        compare(c.controller.owner("trends"), "", "the close was retried")
        verify(!win(c, "records").visible)
        verifyConsistent(c)
    }

    function test_toggle_and_detach() {
        const c = makeController()
        c.controller.toggleDetached("markers")
        settle(c)
        compare(c.controller.owner("markers"), "route")
        c.controller.toggleDetached("markers")
        settle(c)
        compare(c.controller.owner("markers"), "")
        // The title bar's drag contract: without a drag, updates and drops
        // do nothing.
        const before = snapshot(c)
        c.controller.updateEmbeddedDrag(300, 200)
        c.controller.finishEmbeddedDrag(300, 200)
        verify(!c.controller.dropPreviewTimer.running)
        wait(20)
        compare(snapshot(c), before)
        // Without a position the panel is detached at once; with one a drag starts.
        c.controller.detachPanel("trends")
        settle(c)
        compare(c.controller.owner("trends"), "route")
        c.controller.detachPanel("signal", 300, 200, 4, 4)
        compare(c.controller.embeddedDragPanel, "signal")
        compare([c.controller.pendingDropPanel, c.controller.pendingDropX, c.controller.pendingDropY],
                ["signal", 300, 200])
        verify(c.controller.dropPreviewTimer.running)
        c.controller.cancelEmbeddedDrag()
        compare(c.controller.embeddedDragPanel, "")
        verify(!c.controller.dropPreviewTimer.running)
        c.controller.detachPanel("period", 300, 200)
        compare(c.controller.embeddedDragPanel, "")
        verifyConsistent(c)
    }

    // The drop runs one turn after the release, and only while no shut-down
    // or transition has come in between. Over no window at all it detaches
    // the panel at the drop point.
    function test_deferred_drop_data() {
        return [
            { tag: "outside every window", between: c => {}, owner: "route" },
            { tag: "shut-down in between", between: c => c.controller.prepareForShutdown(), owner: "" },
            { tag: "transition in between", between: c => c.controller.hideWorkspacePanel("markers"), owner: "" }
        ]
    }

    function test_deferred_drop(row) {
        const c = makeController()
        c.controller.detachPanel("trends", 5000, 3000)
        compare(c.controller.embeddedDragPanel, "trends")
        c.controller.finishEmbeddedDrag(5000, 3000)
        compare(c.controller.embeddedDragPanel, "")
        compare(c.controller.owner("trends"), "", "not yet")
        row.between(c)
        wait(20)
        if (!c.controller.shutdownSaved)
            settle(c)
        compare(c.controller.owner("trends"), row.owner)
        if (row.owner !== "")
            compare([win(c, "route").x, win(c, "route").y], [5000 - 160, 2980])
    }

    // A random sequence of moves keeps every panel in exactly one place.
    function test_random_moves() {
        const c = makeController()
        let seed = 107
        const random = () => {
            seed = (seed * 1103515245 + 12345) % 2147483648
            return seed / 2147483648
        }
        const pick = list => list[Math.floor(random() * list.length)]
        for (let step = 0; step < 40; ++step) {
            const name = pick(allPanels)
            const action = pick(["create", "restore", "toggle", "close", "place", "swap", "tab"])
            const id = pick(allPanels)
            const other = pick(allPanels)
            if (action === "create")
                c.controller.createWorkspace(name)
            else if (action === "restore")
                c.controller.restoreDockPanel(name)
            else if (action === "toggle")
                c.controller.toggleDetached(name)
            else if (action === "close")
                c.controller.closeWorkspace(id)
            else
                c.controller.applyDockPlacement(name, {
                    workspaceId: random() < 0.3 ? "" : c.controller.owner(other) || id,
                    targetPanel: other, orientation: pick([1, 2]), before: random() < 0.5,
                    swap: action === "swap", asTab: action === "tab"
                })
            settle(c)
            verifyConsistent(c)
        }
    }
}
