import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// WorkspaceController over a FakeWorkspaceView (a real main DockLayout, one
// fake window per panel): group keys and valid trees, the panel commands with
// their queue and transitions, edge collapse, maximising, the default layout,
// moves out of and back from windows, suspension and shutdown; the stored
// document's round trip through the isolated settings, the repair of older
// documents, malformed documents falling back to the default once, and when
// saves are written; a seeded random sequence of commands checked against the
// invariants after every settle.
TestCase {
    id: testCase
    name: "WorkspaceController"

    readonly property var allPanels: ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers",
        "mnemonic", "messages", "pointTable", "liveSpectrum"]

    Component {
        id: viewComponent
        FakeWorkspaceView {}
    }

    Component {
        id: controllerComponent
        WorkspaceController {}
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // An owner holding the view and the controller; its teardown starts a
    // transition, as a window closing during the explorer's destruction does.
    Component {
        id: ownerComponent
        Item {
            property alias view: ownedView
            property alias controller: ownedController
            FakeWorkspaceView {
                id: ownedView
                dockingController: ownedController
                Component.onDestruction: ownedController.finishTransition("", "route", true)
            }
            WorkspaceController {
                id: ownedController
                view: ownedView
            }
        }
    }

    // Calls `changed` on every assignment of the view's shown tree.
    Component {
        id: treeWatcherComponent
        Connections {
            property var changed: null
            function onWorkspaceDockTreeChanged() {
                changed()
            }
        }
    }

    // Calls `ended` once, in the turn in which the controller's transition ends.
    Component {
        id: transitionEndComponent
        Connections {
            property var ended: null
            function onTransitioningChanged() {
                if (target.transitioning || !ended)
                    return
                const f = ended
                ended = null
                f()
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        testTools.removeSetting("PanelLayout/stateJson")
        testTools.removeSetting("PanelLayout/pointTableOpened")
    }

    function spyOn(target, signalName) {
        return createTemporaryObject(spyComponent, testCase, { target: target, signalName: signalName })
    }

    // A view and a restored controller over it; `stored` is written as the
    // layout document first when given.
    function makeController(stored) {
        if (stored !== undefined)
            testTools.setSetting("PanelLayout/stateJson", typeof stored === "string" ? stored : JSON.stringify(stored))
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view })
        verify(controller)
        view.dockingController = controller
        const restored = spyOn(controller, "stateRestored")
        const rejected = spyOn(controller, "layoutStateRejected")
        tryVerify(() => controller.stateLoaded)
        compare(restored.count, 1)
        verify(!controller.restoringState)
        const made = { view: view, controller: controller, layout: view.workspaceDockLayoutObject, rejected: rejected }
        settle(made)
        return made
    }

    // Waits until no transition, queued request or rebuild is left.
    function settle(c) {
        tryVerify(() => !c.controller.transitioning && Object.keys(c.controller.pendingPanelVisibility).length === 0
                  && !c.layout.rebuilding && !c.controller.pendingPanelTimer.running, 10000)
    }

    function shown(c) {
        return c.layout.collectPanels(c.view.workspaceDockTree).slice().sort()
    }

    function hiddenNames(c) {
        return allPanels.filter(name => c.controller.hiddenPanels[name] === true).sort()
    }

    function pane(name) {
        return { type: "panel", panel: name }
    }

    function cut(orientation, ratio, first, second) {
        return { type: "split", orientation: orientation, ratio: ratio, first: first, second: second }
    }

    function tabs(panels, activePanel) {
        return { type: "tabs", panels: panels, activePanel: activePanel }
    }

    function deep(levels) {
        let node = pane("route")
        for (let i = 0; i < levels; ++i)
            node = cut(1, 0.5, node, pane("records"))
        return node
    }

    // The document a controller wrote, once it has reached the settings store.
    function storedDocument(c) {
        const text = c.controller.layoutSettings.stateJson
        verify(text !== "", "a stored document")
        tryVerify(() => testTools.setting("PanelLayout/stateJson") === text, 5000, "the document reaches the store")
        return JSON.parse(text)
    }

    // Group keys and valid trees ------------------------------------------------

    function test_group_key_data() {
        const signalGroup = tabs(["signal", "oscilloscope"], "signal")
        return [
            { tag: "null", node: null, key: "" },
            { tag: "leaf", node: pane("trends"), key: "trends" },
            { tag: "tabs sorted", node: signalGroup, key: "oscilloscope,signal" },
            { tag: "split", node: cut(2, 0.5, signalGroup, pane("trends")), key: "oscilloscope,signal|trends" },
            { tag: "nested split reads flat",
              node: cut(1, 0.5, pane("route"), cut(2, 0.5, pane("mnemonic"), pane("pointTable"))),
              key: "route|mnemonic|pointTable" }
        ]
    }

    function test_group_key(row) {
        const c = makeController()
        compare(c.controller.groupKey(row.node), row.key)
    }

    function test_default_root_key() {
        const c = makeController()
        compare(c.controller.groupKey(c.view.defaultWorkspaceDockTree),
                "oscilloscope,signal|liveSpectrum,spectrum|trends|markers|route|mnemonic|pointTable|records|messages")
    }

    function test_valid_layout_data() {
        const rest = ["records", "signal", "oscilloscope", "spectrum", "trends", "markers", "mnemonic", "messages",
                      "pointTable", "liveSpectrum"]
        let all = pane("route")
        for (const name of rest)
            all = cut(1, 0.5, all, pane(name))
        return [
            { tag: "all panels", tree: all, requireAll: undefined, valid: true },
            { tag: "one panel missing, all required", tree: all.first, requireAll: undefined, valid: false },
            { tag: "one panel missing, requireAll false", tree: all.first, requireAll: false, valid: true },
            { tag: "requireAll true", tree: all.first, requireAll: true, valid: false },
            { tag: "tab group of one", tree: tabs(["route"], "route"), requireAll: false, valid: false },
            { tag: "active panel not among tabs", tree: tabs(["route", "records"], "trends"), requireAll: false,
              valid: false },
            { tag: "orientation 3", tree: cut(3, 0.5, pane("route"), pane("records")), requireAll: false, valid: false },
            { tag: "ratio abc", tree: cut(1, "abc", pane("route"), pane("records")), requireAll: false, valid: false },
            { tag: "ratio as text", tree: cut(1, "0.4", pane("route"), pane("records")), requireAll: false,
              valid: true },
            { tag: "panel twice", tree: cut(1, 0.5, pane("route"), tabs(["records", "route"], "route")),
              requireAll: false, valid: false },
            { tag: "classifier", tree: cut(1, 0.5, pane("route"), pane("classifier")), requireAll: false,
              valid: false },
            { tag: "deepest chain of all panels", tree: all, requireAll: true, valid: true },
            { tag: "depth 17", tree: deep(17), requireAll: false, valid: false },
            { tag: "split without second", tree: { type: "split", orientation: 1, ratio: 0.5, first: pane("route") },
              requireAll: false, valid: false },
            { tag: "unknown type", tree: { type: "grid", panel: "route" }, requireAll: false, valid: false },
            { tag: "number node", tree: 7, requireAll: false, valid: false },
            { tag: "null", tree: null, requireAll: false, valid: false }
        ]
    }

    function test_valid_layout(row) {
        const c = makeController()
        if (row.requireAll === undefined)
            compare(c.controller.validLayout(row.tree), row.valid)
        else
            compare(c.controller.validLayout(row.tree, row.requireAll), row.valid)
    }

    // Eleven panels cannot fill 16 levels, so the depth bound is shown on the
    // visit itself: a leaf at depth 16 passes, at depth 17 it fails.
    function test_depth_bound() {
        const c = makeController()
        verify(c.controller.validNode(pane("route"), 16, []))
        verify(!c.controller.validNode(pane("route"), 17, []))
        verify(!c.controller.validNode(cut(1, 0.5, pane("route"), pane("records")), 16, []))
    }

    // The fakes offer every member the controller relies on, so that the
    // explorer and its windows can be held to the same lists.
    function test_fakes_offer_the_contract() {
        const c = makeController()
        const viewMembers = ["workspaceReady", "workspaceDockLayoutObject", "workspaceDockTree",
            "defaultWorkspaceDockTree", "maximizedPanel", "mainWorkspaceWindow", "suppressDockWindowRestore",
            "dockDropPreviewVisible", "dockDropX", "dockDropY", "dockDropWidth", "dockDropHeight", "dockDropCaption",
            "width", "height", "openWorkspacePanel", "closeWorkspacePanel", "tabActionsForPanel", "mapToGlobal"]
        for (const name of allPanels) {
            viewMembers.push(c.controller.windowProperties[name])
            viewMembers.push(c.controller.detachedProperties[name])
        }
        for (const member of viewMembers)
            verify(c.view[member] !== undefined, "view." + member)
        const windowMembers = ["workspaceTree", "layoutObject", "windowGeometry", "geometryRestored", "minimumWidth",
            "minimumHeight", "x", "y", "width", "height", "visible", "visibility", "active", "contentItem",
            "dockDragActive", "dropPreview", "openPanelAtCurrentPosition", "hide", "showNormal", "raise",
            "requestActivate"]
        const w = c.view.routeWindowObject
        for (const member of windowMembers)
            verify(w[member] !== undefined, "window." + member)
        verify(typeof w.windowGeometry.capture === "function" && typeof w.windowGeometry.restore === "function")
        compare(c.controller.tabActionsForPanel("route"), null)
        compare(c.controller.layoutFor(""), c.layout)
        compare(c.controller.layoutFor("route"), w.layoutObject)
        compare(c.controller.dockWindow("records"), c.view.recordsWindowObject)
    }

    function test_suspended_restore_remembers_windows() {
        testTools.setSetting("PanelLayout/stateJson", JSON.stringify({
            version: 9, ratioKeys: "full-tree",
            tree: createTemporaryObject(viewComponent, testCase).defaultWorkspaceDockTree,
            workspaces: { route: { tree: pane("records"), geometry: null } }
        }))
        const view = createTemporaryObject(viewComponent, testCase)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view, suspended: true })
        tryVerify(() => controller.stateLoaded)
        tryVerify(() => controller.suspendedWindows.length === 1)
        verify(!view.routeWindowObject.visible)
        controller.suspended = false
        verify(view.routeWindowObject.visible)
        compare(view.routeWindowObject.visibility, Window.Windowed)
    }

    // Fresh profile and panel commands --------------------------------------------

    function test_fresh_profile() {
        const c = makeController()
        compare(c.rejected.count, 0)
        compare(hiddenNames(c), ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"])
        compare(shown(c), ["markers", "records", "route", "signal", "spectrum", "trends"])
        verify(c.controller.validLayout(c.controller.savedLayoutTree))
        verify(c.controller.ready && c.controller.interactive)
        compare(c.controller.windowOrder, [""].concat(allPanels))
        c.controller.noteWorkspaceActive("spectrum")
        compare(c.controller.windowOrder.slice(0, 2), ["spectrum", ""])
    }

    function test_panel_commands_data() {
        return [
            { tag: "open hidden", steps: [["open", "messages"]], hidden: ["liveSpectrum", "mnemonic", "oscilloscope",
                                                                       "pointTable"] },
            { tag: "hide shown", steps: [["hide", "route"]], hidden: ["liveSpectrum", "messages", "mnemonic",
                                                                  "oscilloscope", "pointTable", "route"] },
            { tag: "close is hide", steps: [["close", "markers"]], hidden: ["liveSpectrum", "markers", "messages",
                                                                          "mnemonic", "oscilloscope", "pointTable"] },
            { tag: "toggle twice", steps: [["toggle", "trends"], ["toggle", "trends"]],
              hidden: ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"] },
            { tag: "open then hide", steps: [["open", "oscilloscope"], ["hide", "oscilloscope"]],
              hidden: ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"] },
            { tag: "unknown names ignored", steps: [["open", "classifier"], ["hide", "__proto__"], ["toggle", ""]],
              hidden: ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"] }
        ]
    }

    function test_panel_commands(row) {
        const c = makeController()
        const commands = {
            open: name => c.controller.openWorkspacePanel(name),
            hide: name => c.controller.hideWorkspacePanel(name),
            close: name => c.controller.closeWorkspacePanel(name),
            toggle: name => c.controller.toggleWorkspacePanel(name)
        }
        for (const step of row.steps) {
            commands[step[0]](step[1])
            settle(c)
        }
        compare(hiddenNames(c), row.hidden)
        const expectedShown = allPanels.filter(name => row.hidden.indexOf(name) < 0).sort()
        compare(shown(c), expectedShown)
        verify(c.controller.validLayout(c.controller.savedLayoutTree))
        compare(c.controller.workspacePanelOpen("classifier"), false)
    }

    function test_open_during_transition_then_toggle_stays_hidden() {
        const c = makeController()
        c.controller.hideWorkspacePanel("route")
        verify(c.controller.transitioning)
        c.controller.openWorkspacePanel("messages")
        compare(c.controller.pendingPanelVisibility["messages"], true)
        c.controller.openWorkspacePanel("mnemonic")
        c.controller.toggleWorkspacePanel("messages")
        compare(c.controller.pendingPanelVisibility["messages"], false)
        // The newer request keeps the panel's place in the queue.
        compare(Object.keys(c.controller.pendingPanelVisibility), ["messages", "mnemonic"])
        settle(c)
        compare(c.controller.hiddenPanels["messages"], true)
        compare(c.controller.hiddenPanels["route"], true)
        compare(c.controller.hiddenPanels["mnemonic"], false)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("messages") < 0)
    }

    function test_open_selects_tab_and_clears_other_maximised() {
        const c = makeController()
        c.view.maximizedPanel = "route"
        c.controller.openWorkspacePanel("oscilloscope")
        settle(c)
        compare(c.view.maximizedPanel, "")
        const holder = c.controller.holderOf(c.view.workspaceDockTree, "oscilloscope")
        compare(holder.activePanel, "oscilloscope")
    }

    function test_collapse_and_edge_strip_return() {
        const c = makeController()
        // Detach "signal" first: a collapse passes detached panels over.
        c.controller.createWorkspace("signal")
        settle(c)
        compare(c.controller.owner("signal"), "route")
        verify(c.view.signalDetached)
        c.controller.collapsePanels(["markers", "signal", "classifier"], 4)
        settle(c)
        compare(c.controller.panelsAtEdge(4), ["markers"])
        compare(c.controller.panelsAtEdge(2), [])
        verify(c.controller.hiddenPanels["signal"] !== true)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("markers") < 0)
        c.controller.showPanel("markers", true)
        compare(c.view.calls, ["open:markers"])
        settle(c)
        compare(c.controller.panelsAtEdge(4), [])
        compare(c.controller.collapsedEdges["markers"], undefined)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("markers") >= 0)
    }

    function test_maximise() {
        const c = makeController()
        c.controller.togglePanelMaximized("route")
        compare(c.view.maximizedPanel, "route")
        c.controller.togglePanelMaximized("route")
        compare(c.view.maximizedPanel, "")
        // The main window active with a panel maximised there: nothing to restore.
        c.controller.togglePanelMaximized("trends")
        compare(c.controller.restoreActiveWorkspacePanel(), false)
        compare(c.view.maximizedPanel, "trends")
        // A detached panel is maximised in its own window's layout only.
        c.controller.createWorkspace("spectrum")
        settle(c)
        const w = c.view.routeWindowObject
        c.controller.togglePanelMaximized("spectrum")
        compare(w.layoutObject.maximizedPanel, "spectrum")
        compare(c.view.maximizedPanel, "")
        w.active = true
        compare(c.controller.restoreActiveWorkspacePanel(), true)
        compare(w.layoutObject.maximizedPanel, "")
    }

    function test_point_table_first_opening() {
        const c = makeController()
        verify(!c.controller.layoutSettings.pointTableOpened)
        c.controller.openWorkspacePanel("pointTable")
        compare(c.controller.owner("pointTable"), "route")
        verify(c.controller.layoutSettings.pointTableOpened)
        settle(c)
        const w = c.view.routeWindowObject
        verify(w.visible)
        compare(w.width, 1000)
        compare(w.height, 700)
        // Docked back and hidden, the next opening uses the main workspace.
        c.controller.hideWorkspacePanel("pointTable")
        settle(c)
        compare(c.controller.owner("pointTable"), "")
        compare(c.controller.hiddenPanels["pointTable"], true)
        verify(!w.visible)
        c.controller.openWorkspacePanel("pointTable")
        settle(c)
        compare(c.controller.owner("pointTable"), "")
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("pointTable") >= 0)
    }

    function test_reveal_returns_trends_but_raises_spectrum_window() {
        const c = makeController()
        c.controller.createWorkspace("trends")
        settle(c)
        c.controller.createWorkspace("spectrum")
        settle(c)
        compare(c.controller.owner("trends"), "route")
        compare(c.controller.owner("spectrum"), "records")
        const spectrumWindow = c.view.recordsWindowObject
        spectrumWindow.calls = []
        c.controller.openWorkspacePanel("spectrum")
        settle(c)
        compare(c.controller.owner("spectrum"), "records")
        compare(spectrumWindow.calls, ["raise", "requestActivate"])
        c.controller.openWorkspacePanel("trends")
        settle(c)
        compare(c.controller.owner("trends"), "")
        verify(!c.view.trendsDetached)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf("trends") >= 0)
        verify(!c.view.routeWindowObject.visible, "the emptied window is hidden")
    }

    function test_detach_outranks_an_older_queued_request_data() {
        return [
            { tag: "queued opening of a revealed panel", panel: "trends", show: true },
            { tag: "queued hiding", panel: "markers", show: false }
        ]
    }

    // A request queued during a transition, then a detach of the same panel
    // in the turn the transition ends, before the queue is served: the panel
    // stays in its new window, shown.
    function test_detach_outranks_an_older_queued_request(row) {
        const c = makeController()
        c.controller.hideWorkspacePanel("route")
        verify(c.controller.transitioning)
        if (row.show)
            c.controller.openWorkspacePanel(row.panel)
        else
            c.controller.hideWorkspacePanel(row.panel)
        compare(c.controller.pendingPanelVisibility[row.panel], row.show)
        let detached = false
        createTemporaryObject(transitionEndComponent, testCase, {
            target: c.controller,
            ended: () => {
                c.controller.createWorkspace(row.panel)
                detached = c.controller.transitioning
            }
        })
        settle(c)
        verify(detached, "the detach started in the gap before the queue's tick")
        verify(c.controller.owner(row.panel) !== "", "the panel stays in a window of its own")
        verify(c.controller.hiddenPanels[row.panel] !== true)
        verify(c.layout.collectPanels(c.view.workspaceDockTree).indexOf(row.panel) < 0)
        compare(c.controller.hiddenPanels["route"], true)
    }

    function test_hide_detached_panel_docks_back_first() {
        const c = makeController()
        c.controller.createWorkspace("markers")
        settle(c)
        c.controller.hideWorkspacePanel("markers")
        settle(c)
        compare(c.controller.owner("markers"), "")
        compare(c.controller.hiddenPanels["markers"], true)
        compare(c.view.routeWindowObject.workspaceTree, null)
    }

    function test_hide_detached_panel_refused_dock_back_stops() {
        const c = makeController()
        c.controller.createWorkspace("markers")
        settle(c)
        // A saved tree that fails the check makes the dock-back refuse.
        c.controller.savedLayoutTree = pane("route")
        // Each attempt records the layout again; a re-call on every turn
        // would show as a stream of changes.
        const captures = spyOn(c.controller, "splitRatiosChanged")
        c.controller.hideWorkspacePanel("markers")
        verify(!c.controller.transitioning)
        wait(50)
        verify(captures.count <= 1, captures.count + " attempts")
        compare(Object.keys(c.controller.pendingPanelVisibility).length, 0)
        verify(!c.controller.pendingPanelTimer.running)
        compare(c.controller.owner("markers"), "route")
        verify(c.controller.hiddenPanels["markers"] !== true, "the panel stays shown in its window")
    }

    function test_restore_default_layout() {
        const c = makeController()
        c.controller.openWorkspacePanel("messages")
        settle(c)
        c.controller.createWorkspace("records")
        settle(c)
        c.controller.collapsePanels(["markers"], 2)
        c.controller.splitRatios = c.controller.withEntry(c.controller.splitRatios, "route|records", 0.3)
        c.controller.layoutSettings.pointTableOpened = true
        c.controller.restoreDefaultLayout()
        settle(c)
        compare(hiddenNames(c), ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"])
        compare(Object.keys(c.controller.panelOwners).length, 0)
        compare(Object.keys(c.controller.collapsedEdges).length, 0)
        verify(!c.controller.layoutSettings.pointTableOpened)
        verify(!c.view.recordsDetached)
        for (const name of allPanels)
            verify(!c.view[c.controller.windowProperties[name]].visible, name + " window hidden")
        compare(JSON.stringify(c.controller.savedLayoutTree), JSON.stringify(c.view.defaultWorkspaceDockTree))
    }

    function test_suspension_hides_and_returns_windows() {
        const c = makeController()
        c.controller.createWorkspace("records")
        settle(c)
        const w = c.view.routeWindowObject
        verify(w.visible)
        c.controller.suspended = true
        verify(!w.visible)
        compare(c.controller.suspendedWindows.length, 1)
        c.controller.suspended = false
        verify(w.visible)
        compare(c.controller.suspendedWindows.length, 0)
    }

    // A transition's deferred step finds its controller or its view gone.
    function test_transition_outlived_by_its_owner_data() {
        return [{ tag: "owner destroyed", owner: true }, { tag: "view destroyed", owner: false }]
    }

    function test_transition_outlived_by_its_owner(row) {
        const owner = createTemporaryObject(ownerComponent, testCase)
        verify(owner)
        const controller = owner.controller
        tryVerify(() => controller.stateLoaded)
        controller.finishTransition("", "route", true)
        if (row.owner)
            owner.destroy()
        else
            owner.view.destroy()
        wait(50)
        if (!row.owner)
            verify(owner.controller === controller, "the controller stays")
    }

    function test_shutdown_makes_commands_inert() {
        const c = makeController()
        c.controller.createWorkspace("records")
        settle(c)
        c.controller.prepareForShutdown()
        verify(c.controller.shutdownSaved)
        verify(c.view.suppressDockWindowRestore)
        verify(!c.view.routeWindowObject.visible)
        const before = JSON.stringify(c.view.workspaceDockTree)
        c.controller.openWorkspacePanel("messages")
        c.controller.collapsePanels(["route"], 1)
        c.controller.servePendingPanel()
        c.controller.settleTransition()
        compare(JSON.stringify(c.view.workspaceDockTree), before)
        verify(!c.controller.saveTimer.running)
        verify(!c.controller.interactive)
        c.controller.suspended = true
        c.controller.suspended = false
        verify(!c.view.routeWindowObject.visible)
        // The document on disk keeps the window that was open.
        compare(storedDocument(c).workspaces.route.tree.panel, "records")
    }

    // Persistence ---------------------------------------------------------------

    function test_round_trip() {
        const first = makeController()
        first.controller.openWorkspacePanel("messages")
        settle(first)
        first.controller.collapsePanels(["markers"], 8)
        first.controller.createWorkspace("spectrum")
        settle(first)
        first.controller.splitRatios = first.controller.withEntry(first.controller.splitRatios, "route|records", 0.3)
        first.controller.saveState(false)
        verify(storedDocument(first))
        const text = first.controller.layoutSettings.stateJson
        verify(text.indexOf("{\"version\":9,\"workspaces\":{\"route\":") === 0, text.slice(0, 60))
        const keys = Object.keys(JSON.parse(text))
        compare(keys, ["version", "workspaces", "ratios", "ratioKeys", "tree", "hidden", "edges"])
        compare(Object.keys(JSON.parse(text).workspaces), allPanels)

        const second = makeController()
        compare(second.rejected.count, 0)
        compare(JSON.stringify(second.controller.savedLayoutTree), JSON.stringify(first.controller.savedLayoutTree))
        compare(hiddenNames(second), hiddenNames(first))
        compare(second.controller.panelsAtEdge(8), ["markers"])
        compare(second.controller.owner("spectrum"), "route")
        verify(second.view.spectrumDetached)
        compare(second.controller.splitRatios["route|records"], 0.3)
        compare(JSON.stringify(second.view.workspaceDockTree), JSON.stringify(first.view.workspaceDockTree))
        tryVerify(() => second.view.routeWindowObject.visible)
        compare(second.view.routeWindowObject.windowGeometry.restored.length, 1)
    }

    // Stored documents of earlier versions, each checked by `check(c)`.
    function test_stored_documents_data() {
        const view = createTemporaryObject(viewComponent, testCase)
        const full = JSON.parse(JSON.stringify(view.defaultWorkspaceDockTree))
        const layout = view.workspaceDockLayoutObject
        const without = name => layout.removePanel(full, name)
        const spectrumGroupSelectsTrends = JSON.parse(JSON.stringify(without("liveSpectrum")))
        const signalLeaf = without("oscilloscope")
        return [
            { tag: "v9 without liveSpectrum",
              doc: { version: 9, tree: spectrumGroupSelectsTrends, hidden: {}, ratioKeys: "full-tree" },
              check: c => {
                  compare(c.controller.hiddenPanels["liveSpectrum"], true)
                  const holder = c.controller.holderOf(c.controller.savedLayoutTree, "spectrum")
                  compare(holder.panels.slice().sort(), ["liveSpectrum", "spectrum"])
                  compare(holder.activePanel, "spectrum")
              } },
            { tag: "v8 without oscilloscope",
              doc: { version: 8, tree: signalLeaf, hidden: { oscilloscope: false } },
              check: c => {
                  compare(c.controller.hiddenPanels["oscilloscope"], true)
                  const holder = c.controller.holderOf(c.controller.savedLayoutTree, "signal")
                  compare(holder.type, "tabs")
                  compare(holder.activePanel, "signal")
              } },
            { tag: "classifier",
              doc: { version: 9, tree: cut(1, 0.5, full, pane("classifier")), hidden: { classifier: true, route: true },
                     ratioKeys: "full-tree" },
              check: c => {
                  compare(c.controller.hiddenPanels["route"], true)
                  verify(!c.layout.containsPanel(c.controller.savedLayoutTree, "classifier"))
                  verify(!("classifier" in c.controller.hiddenPanels))
              } },
            { tag: "v6 detached with geometries",
              doc: { version: 6, tree: full, detached: { spectrum: true },
                     geometries: { spectrum: { x: 40, y: 50, width: 700, height: 500 } } },
              check: c => {
                  compare(c.controller.owner("spectrum"), "spectrum")
                  const w = c.view.spectrumWindowObject
                  compare(JSON.stringify(w.workspaceTree), JSON.stringify(pane("spectrum")))
                  verify(w.geometryRestored)
                  compare(w.x, 40)
                  tryVerify(() => w.visible)
              } },
            { tag: "claimed panel",
              doc: { version: 9, tree: full, ratioKeys: "full-tree",
                     workspaces: { route: { tree: pane("markers"), geometry: null },
                                   records: { tree: cut(1, 0.5, pane("markers"), pane("trends")), geometry: null } } },
              check: c => {
                  compare(c.controller.owner("markers"), "route")
                  compare(c.controller.owner("trends"), "")
                  compare(c.view.recordsWindowObject.workspaceTree, null)
              } },
            { tag: "v5 ratios re-keyed",
              doc: { version: 5, ratios: { "signal|spectrum|trends|markers|route|records": 0.4 } },
              check: c => {
                  compare(JSON.stringify(c.controller.savedLayoutTree), JSON.stringify(full))
                  const fullKey = c.controller.groupKey(full.first)
                  compare(c.controller.splitRatios[fullKey], 0.4)
                  compare(c.view.workspaceDockTree.ratio, 0.4)
              } },
            { tag: "__proto__ keys",
              text: "{\"version\":9,\"ratioKeys\":\"full-tree\",\"tree\":" + JSON.stringify(full)
                    + ",\"hidden\":{\"__proto__\":{\"route\":true},\"records\":true},"
                    + "\"edges\":{\"__proto__\":2,\"records\":2},\"ratios\":{\"__proto__\":0.3}}",
              check: c => {
                  compare(hiddenNames(c), ["records"])
                  compare(c.controller.panelsAtEdge(2), ["records"])
                  compare(Object.getPrototypeOf(c.controller.hiddenPanels), null)
                  compare(Object.keys(c.controller.hiddenPanels).sort(), ["records"])
                  compare(c.controller.hiddenPanels.route, undefined)
              } },
            { tag: "version as text",
              doc: { version: "9", tree: without("route"), hidden: {} },
              check: c => {
                  compare(JSON.stringify(c.controller.savedLayoutTree), JSON.stringify(full))
                  compare(c.controller.hiddenPanels["messages"], true)
              } }
        ]
    }

    function test_stored_documents(row) {
        const c = makeController(row.text !== undefined ? row.text : row.doc)
        compare(c.rejected.count, row.tag === "version as text" ? 1 : 0)
        row.check(c)
        verify(c.controller.validLayout(c.controller.savedLayoutTree))
    }

    function test_malformed_documents_data() {
        const nested = "[".repeat(5000) + "]".repeat(5000)
        let deepTree = "{\"type\":\"panel\",\"panel\":\"route\"}"
        for (let i = 0; i < 5000; ++i)
            deepTree = "{\"type\":\"split\",\"orientation\":1,\"ratio\":0.5,\"first\":" + deepTree
                    + ",\"second\":{\"type\":\"panel\",\"panel\":\"records\"}}"
        return [
            { tag: "not JSON", text: "{version: 9" },
            { tag: "a number", text: "42" },
            { tag: "a list", text: "[1,2]" },
            { tag: "node is a number", text: "{\"version\":9,\"tree\":7}" },
            { tag: "node is a text", text: "{\"version\":9,\"tree\":\"route\"}" },
            { tag: "panels not a list",
              text: "{\"version\":9,\"tree\":{\"type\":\"tabs\",\"panels\":\"route\",\"activePanel\":\"route\"}}" },
            { tag: "split without second",
              text: "{\"version\":9,\"tree\":{\"type\":\"split\",\"orientation\":1,\"ratio\":0.5,"
                    + "\"first\":{\"type\":\"panel\",\"panel\":\"route\"}}}" },
            { tag: "maps not objects", text: "{\"version\":9,\"tree\":null,\"hidden\":7,\"edges\":\"x\","
                                           + "\"ratios\":[1],\"workspaces\":3}" },
            { tag: "5000 deep lists", text: "{\"version\":9,\"tree\":" + nested + "}" },
            { tag: "5000 deep tree", text: "{\"version\":9,\"tree\":" + deepTree + "}" }
        ]
    }

    function test_malformed_documents(row) {
        const c = makeController(row.text)
        compare(c.rejected.count, 1)
        compare(JSON.stringify(c.controller.savedLayoutTree), JSON.stringify(c.view.defaultWorkspaceDockTree))
        compare(hiddenNames(c), ["liveSpectrum", "messages", "mnemonic", "oscilloscope", "pointTable"])
        verify(c.controller.stateLoaded && !c.controller.restoringState)
        // The next change saves a valid document over the bad one.
        c.controller.openWorkspacePanel("messages")
        settle(c)
        verify(c.controller.saveTimer.running)
        c.controller.saveTimer.stop()
        c.controller.saveState(false)
        const doc = storedDocument(c)
        compare(doc.version, 9)
        verify(c.controller.validLayout(doc.tree))
        compare(doc.hidden.messages, false)
    }

    function test_save_timing() {
        const c = makeController()
        compare(c.controller.saveTimer.interval, 700)
        const writes = spyOn(c.controller.layoutSettings, "stateJsonChanged")
        c.controller.collapsePanels(["route"], 1)
        c.controller.collapsePanels(["records"], 1)
        c.controller.captureLayout()
        verify(c.controller.saveTimer.running)
        compare(writes.count, 0)
        // A divider being dragged postpones the save.
        c.layout.activeResizeCount = 1
        c.controller.saveTimer.stop()
        c.controller.saveState(false)
        compare(writes.count, 0)
        verify(c.controller.saveTimer.running)
        c.layout.activeResizeCount = 0
        // So does an embedded drag.
        c.controller.embeddedDragPanel = "route"
        c.controller.saveTimer.stop()
        c.controller.saveState(false)
        compare(writes.count, 0)
        verify(c.controller.saveTimer.running)
        c.controller.cancelEmbeddedDrag()
        c.controller.saveTimer.stop()
        c.controller.saveState(false)
        compare(writes.count, 1)
        // Unchanged: no assignment.
        c.controller.saveState(false)
        compare(writes.count, 1)
        compare(storedDocument(c).edges.records, 1)
    }

    // The save timer running out before the stored layout is restored (a
    // slow start still building the view) writes nothing: the stored layout
    // is restored, not the empty state the controller starts with.
    function test_save_before_the_restore_keeps_the_stored_layout() {
        const first = makeController()
        first.controller.openWorkspacePanel("messages")
        settle(first)
        first.controller.collapsePanels(["markers"], 8)
        first.controller.saveState(false)
        const text = storedDocument(first) && first.controller.layoutSettings.stateJson

        const view = createTemporaryObject(viewComponent, testCase)
        const controller = createTemporaryObject(controllerComponent, testCase, { view: view })
        view.dockingController = controller
        verify(!controller.stateLoaded)
        controller.scheduleSave()
        controller.saveTimer.triggered()
        compare(controller.layoutSettings.stateJson, text)
        tryVerify(() => controller.stateLoaded)
        compare(hiddenNames({ controller: controller }), hiddenNames(first))
        compare(controller.panelsAtEdge(8), ["markers"])
        compare(JSON.stringify(controller.savedLayoutTree), JSON.stringify(first.controller.savedLayoutTree))
    }

    function test_forced_save_writes_at_once() {
        const c = makeController()
        c.controller.collapsePanels(["trends"], 2)
        c.controller.prepareForShutdown()
        // In the store at once, not half a second later.
        const text = testTools.setting("PanelLayout/stateJson")
        compare(text, c.controller.layoutSettings.stateJson)
        compare(JSON.parse(text).edges.trends, 2)
        const writes = spyOn(c.controller.layoutSettings, "stateJsonChanged")
        c.controller.prepareForShutdown()
        compare(writes.count, 0)
    }

    // Model-based sequence ------------------------------------------------------

    function test_random_sequence() {
        const c = makeController()
        let seed = 20261228
        const random = () => {
            seed = (seed * 1103515245 + 12345) % 2147483648
            return seed / 2147483648
        }
        const pick = list => list[Math.floor(random() * list.length)]
        let treeAssignments = 0
        let lastTree = JSON.stringify(c.view.workspaceDockTree)
        let repeated = 0
        createTemporaryObject(treeWatcherComponent, testCase, {
            target: c.view,
            changed: () => {
                const text = JSON.stringify(c.view.workspaceDockTree)
                if (text === lastTree)
                    repeated += 1
                lastTree = text
                treeAssignments += 1
            }
        })
        for (let step = 0; step < 60; ++step) {
            const name = pick(allPanels)
            const action = pick(["open", "hide", "close", "toggle", "collapse", "maximise", "default", "suspend"])
            const before = [c.controller.hiddenPanels, c.controller.collapsedEdges, c.controller.splitRatios,
                            c.controller.panelOwners]
            const beforeText = before.map(map => JSON.stringify(map))
            if (action === "open")
                c.controller.openWorkspacePanel(name)
            else if (action === "hide")
                c.controller.hideWorkspacePanel(name)
            else if (action === "close")
                c.controller.closeWorkspacePanel(name)
            else if (action === "toggle")
                c.controller.toggleWorkspacePanel(name)
            else if (action === "collapse")
                c.controller.collapsePanels([name, pick(allPanels)], pick([1, 2, 4, 8]))
            else if (action === "maximise")
                c.controller.togglePanelMaximized(name)
            else if (action === "default")
                c.controller.restoreDefaultLayout()
            else
                c.controller.suspended = !c.controller.suspended
            if (random() < 0.5)
                wait(0)
            settle(c)
            verify(c.controller.validLayout(c.controller.savedLayoutTree), "step " + step)
            const shownNames = c.layout.collectPanels(c.view.workspaceDockTree)
            for (const panel of allPanels) {
                const places = (c.controller.hiddenPanels[panel] === true ? 1 : 0)
                        + (shownNames.indexOf(panel) >= 0 ? 1 : 0) + (c.controller.owner(panel) !== "" ? 1 : 0)
                compare(places, 1, "step " + step + ": " + panel + " once shown, hidden or detached")
            }
            const after = [c.controller.hiddenPanels, c.controller.collapsedEdges, c.controller.splitRatios,
                           c.controller.panelOwners]
            for (let i = 0; i < after.length; ++i) {
                if (JSON.stringify(before[i]) !== beforeText[i])
                    fail("step " + step + ": a map was changed in place")
                if (JSON.stringify(after[i]) !== beforeText[i])
                    verify(after[i] !== before[i], "step " + step + ": the map was replaced")
            }
        }
        verify(treeAssignments > 0)
        compare(repeated, 0, "the shown tree is reassigned only when it changes")
    }
}
