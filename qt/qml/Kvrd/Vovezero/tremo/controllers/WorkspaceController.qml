import QtQuick
import Qt.labs.settings

// Governs the explorer's eleven panels across the main workspace and the
// detached workspace windows: which panels are shown, hidden, collapsed to an
// edge strip, maximised, and which workspace hosts each. It keeps the full
// saved tree of the main workspace (every panel, hidden and detached ones
// included), derives the shown tree from it, records ratios and tab
// selections, and stores all of it as one JSON document in the settings.
//
// Every tree is computed with the main DockLayout's pure tree operations.
// Map properties are never changed in place: a change assigns a new copy so
// that bindings see it. Maps built from stored data are prototype-free.
QtObject {
    id: controller

    required property var view

    property bool restoringState: false
    property bool stateLoaded: false
    property bool transitioning: false
    property var pendingPanelVisibility: Object.create(null)
    // Closures waiting for a later turn (see later()).
    property var laterCalls: []
    property bool shutdownSaved: false
    property bool suspended: false
    property var suspendedWindows: []
    property var hiddenPanels: Object.create(null)
    property var collapsedEdges: Object.create(null)
    // The panels that the main layout moved to an edge strip for lack of
    // room, in the order they left, most recent last: {panel, edge, width,
    // height, shown}, with the layout's size and the number of panels it
    // showed when the panel left or last found no room. They are not the
    // user's: they count as open, are never stored, and come back as soon as
    // the layout has room for them.
    property var fittedPanels: []
    property var splitRatios: Object.create(null)
    property var savedLayoutTree: null
    property var panelOwners: Object.create(null)
    property var windowOrder: defaultWindowOrder()
    property string embeddedDragPanel: ""
    property string pendingDropPanel: ""
    property real pendingDropX: 0
    property real pendingDropY: 0

    readonly property var panelNames: ["route", "records", "signal", "oscilloscope", "spectrum", "trends", "markers",
        "mnemonic", "messages", "pointTable", "liveSpectrum"]
    readonly property bool ready: stateLoaded && !!view && !!view.workspaceReady
    readonly property bool interactive: ready && !transitioning && !suspended && !shutdownSaved


    // The document's format and the deepest accepted tree node.
    readonly property int stateVersion: 9
    readonly property int maximumTreeDepth: 16
    readonly property var defaultHiddenPanels: ["mnemonic", "messages", "oscilloscope", "pointTable", "liveSpectrum"]

    // The view's window property and detached flag of each panel.
    readonly property var windowProperties: ({
        route: "routeWindowObject",
        records: "recordsWindowObject",
        spectrum: "spectrumWindowObject",
        trends: "trendWindowObject",
        signal: "signalWindowObject",
        oscilloscope: "oscilloscopeWindowObject",
        pointTable: "pointTableWindowObject",
        liveSpectrum: "liveSpectrumWindowObject",
        markers: "markersPanelWindowObject",
        messages: "messagesWindowObject",
        mnemonic: "mnemonicWindowObject"
    })
    readonly property var detachedProperties: ({
        route: "routeDetached",
        records: "recordsDetached",
        spectrum: "spectrumDetached",
        trends: "trendsDetached",
        signal: "signalDetached",
        oscilloscope: "oscilloscopeDetached",
        pointTable: "pointTableDetached",
        liveSpectrum: "liveSpectrumDetached",
        markers: "markersPanelDetached",
        messages: "messagesDetached",
        mnemonic: "mnemonicDetached"
    })

    signal stateRestored()
    // A stored layout could not be used and the default one was taken.
    signal layoutStateRejected(string reason)

    // Helpers -----------------------------------------------------------------

    function clone(value) {
        if (value === undefined)
            return undefined
        return JSON.parse(JSON.stringify(value))
    }

    function plainObject(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value)
    }

    // A prototype-free copy of a map's own entries.
    function copyMap(map) {
        const out = Object.create(null)
        if (plainObject(map)) {
            for (const key of Object.keys(map))
                out[key] = map[key]
        }
        return out
    }

    function withEntry(map, key, value) {
        const out = copyMap(map)
        out[key] = value
        return out
    }

    function withoutEntry(map, key) {
        const out = copyMap(map)
        delete out[key]
        return out
    }

    // Runs `f` on a later turn of the event loop, unless the controller is
    // gone by then: the engine drops a later call of a function declared here
    // once its object is destroyed, but runs a closure regardless, so closures
    // wait in a list that such a function runs.
    function later(f) {
        laterCalls.push(f)
        Qt.callLater(controller.runLaterCalls) // qmllint disable type
    }

    function runLaterCalls() {
        const calls = laterCalls
        laterCalls = []
        for (const f of calls)
            f()
    }

    // The main workspace, then the windows in panel order.
    function defaultWindowOrder() {
        const order = [""]
        for (const name of panelNames)
            order.push(name)
        return order
    }

    function knownPanel(name) {
        return typeof name === "string" && panelNames.indexOf(name) >= 0
    }

    function mainLayout() {
        return view ? view.workspaceDockLayoutObject : null
    }

    function mainRebuilding() {
        const layout = mainLayout()
        return !!layout && !!layout.rebuilding
    }

    function titleFor(name) {
        const layout = mainLayout()
        return layout ? layout.panelTitle(name) : String(name)
    }

    function tabActionsForPanel(panel) {
        return view ? view.tabActionsForPanel(panel) : null
    }

    function owner(name) {
        const value = panelOwners[name]
        return typeof value === "string" ? value : ""
    }

    function workspaceWindow(panelName) {
        if (!view || !knownPanel(panelName))
            return null
        return view[windowProperties[panelName]] || null
    }

    function allWindows() {
        return panelNames.map(workspaceWindow)
    }

    function dockWindow(name) {
        return owner(name) !== "" ? workspaceWindow(owner(name)) : workspaceWindow(name)
    }

    function layoutFor(workspaceId) {
        if (workspaceId === "" || workspaceId === undefined || workspaceId === null)
            return mainLayout()
        const w = workspaceWindow(String(workspaceId))
        return w ? w.layoutObject : null
    }

    function panelHost(name) {
        const layout = layoutFor(owner(name))
        return layout ? layout.slotForPanel(name) : null
    }

    function setPanelDetached(panelName, detached) {
        if (view && knownPanel(panelName))
            view[detachedProperties[panelName]] = !!detached
    }

    function panelDetached(panelName) {
        return !!view && knownPanel(panelName) && !!view[detachedProperties[panelName]]
    }

    // A panel that moves to a detached window leaves the fitted ones.
    function setOwners(owners) {
        panelOwners = copyMap(owners)
        for (const name of panelNames)
            setPanelDetached(name, Boolean(panelOwners[name]))
        unfit(panelNames.filter(name => Boolean(panelOwners[name])))
    }

    function groupKey(node) {
        if (node === null || node === undefined || typeof node !== "object")
            return ""
        if (node.type === "split")
            return groupKey(node.first) + "|" + groupKey(node.second)
        if (node.type === "tabs") {
            const names = Array.isArray(node.panels) ? node.panels.map(entry => String(entry)) : []
            names.sort()
            return names.join(",")
        }
        return String(node.panel)
    }

    function activatePanel(tree, panelName) {
        if (tree === null || tree === undefined || typeof tree !== "object")
            return false
        if (tree.type === "split")
            return activatePanel(tree.first, panelName) || activatePanel(tree.second, panelName)
        if (tree.type === "tabs") {
            const names = Array.isArray(tree.panels) ? tree.panels.map(entry => String(entry)) : []
            if (names.indexOf(panelName) < 0)
                return false
            tree.activePanel = panelName
            return true
        }
        return tree.panel === panelName
    }

    function validNode(node, depth, seen) {
        if (node === null || typeof node !== "object" || depth > maximumTreeDepth)
            return false
        if (node.type === "panel") {
            const name = typeof node.panel === "string" ? node.panel : ""
            if (!knownPanel(name) || seen.indexOf(name) >= 0)
                return false
            seen.push(name)
            return true
        }
        if (node.type === "tabs") {
            if (!Array.isArray(node.panels) || node.panels.length < 2)
                return false
            const names = []
            for (const entry of node.panels) {
                const name = String(entry)
                if (!knownPanel(name) || seen.indexOf(name) >= 0)
                    return false
                seen.push(name)
                names.push(name)
            }
            return names.indexOf(String(node.activePanel)) >= 0
        }
        if (node.type === "split") {
            if (node.orientation !== Qt.Horizontal && node.orientation !== Qt.Vertical)
                return false
            if (!isFinite(Number(node.ratio)))
                return false
            return validNode(node.first, depth + 1, seen) && validNode(node.second, depth + 1, seen)
        }
        return false
    }

    function validLayout(tree, requireAll) {
        const seen = []
        try {
            if (!validNode(tree, 0, seen))
                return false
        } catch (e) {
            return false
        }
        return requireAll === false || seen.length === panelNames.length
    }

    function noteWorkspaceActive(workspaceId) {
        const id = String(workspaceId)
        windowOrder = [id].concat(windowOrder.filter(entry => entry !== id))
    }

    function safeGeometry(targetWindow, stored) {
        if (targetWindow && stored && targetWindow.windowGeometry)
            targetWindow.windowGeometry.restore(stored)
    }

    function showWorkspaceWindow(window) {
        if (!window)
            return
        if (suspended) {
            if (!suspendedWindows.some(entry => entry.window === window))
                suspendedWindows = suspendedWindows.concat([{ window: window, visibility: Window.Windowed }])
            return
        }
        window.openPanelAtCurrentPosition()
    }

    function bringForward(w, detached) {
        if (!w)
            return
        if (detached && !w.visible) {
            w.openPanelAtCurrentPosition()
            return
        }
        if (w.visibility === Window.Minimized)
            w.showNormal()
        w.raise()
        w.requestActivate()
    }

    // Trees -------------------------------------------------------------------

    function baseTree() {
        return clone(savedLayoutTree !== null && savedLayoutTree !== undefined ? savedLayoutTree
                                                                               : view.defaultWorkspaceDockTree)
    }

    function markRatioKeys(node, depth) {
        if (node === null || typeof node !== "object" || depth > maximumTreeDepth + 1 || node.type !== "split")
            return
        node.ratioKey = groupKey(node)
        markRatioKeys(node.first, depth + 1)
        markRatioKeys(node.second, depth + 1)
    }

    // The main workspace's tree without the hidden, detached and fitted
    // panels; `returning` names a fitted panel that counts as back.
    function visibleLayoutTree(returning) {
        let tree = baseTree()
        markRatioKeys(tree, 0)
        const layout = mainLayout()
        for (const name of panelNames) {
            if (hiddenPanels[name] === true || panelDetached(name) || (name !== returning && fitted(name)))
                tree = layout.removePanel(tree, name)
        }
        return tree === undefined ? null : tree
    }

    function applyRatios(node, keyOf, depth) {
        if (node === null || typeof node !== "object" || depth > maximumTreeDepth + 1 || node.type !== "split")
            return
        const key = keyOf(node)
        if (splitRatios[key] !== undefined)
            node.ratio = mainLayout().boundedRatio(splitRatios[key])
        applyRatios(node.first, keyOf, depth + 1)
        applyRatios(node.second, keyOf, depth + 1)
    }

    function analysisTree(returning) {
        const tree = visibleLayoutTree(returning)
        applyRatios(tree, node => node.ratioKey, 0)
        return tree
    }

    function primaryTreeWithRatios() {
        const tree = baseTree()
        applyRatios(tree, node => groupKey(node), 0)
        return tree
    }

    function rebuildLayout() {
        const tree = analysisTree()
        if (JSON.stringify(tree) === JSON.stringify(view.workspaceDockTree))
            return
        view.workspaceDockTree = tree
    }

    function recordShown(node, ratios, depth) {
        if (node === null || typeof node !== "object" || depth > maximumTreeDepth + 1)
            return
        if (node.type === "split") {
            const key = typeof node.ratioKey === "string" && node.ratioKey !== "" ? node.ratioKey : groupKey(node)
            ratios[key] = node.ratio
            recordShown(node.first, ratios, depth + 1)
            recordShown(node.second, ratios, depth + 1)
        } else if (node.type === "tabs") {
            activatePanel(savedLayoutTree, String(node.activePanel))
        }
    }

    function captureLayout() {
        if (restoringState || transitioning || mainRebuilding() || !view)
            return
        const ratios = copyMap(splitRatios)
        recordShown(view.workspaceDockTree, ratios, 0)
        splitRatios = ratios
        scheduleSave()
    }

    // Panel commands ------------------------------------------------------------

    // A panel in an edge strip, the user's or the fit's, is not open.
    function workspacePanelOpen(name) {
        return knownPanel(name) && hiddenPanels[name] !== true && !fitted(name)
    }

    function openWorkspacePanel(name) {
        if (!knownPanel(name) || shutdownSaved)
            return
        if (transitioning || mainRebuilding()) {
            queuePanelVisibility(name, true)
            return
        }
        if (name === "pointTable" && !settings.pointTableOpened && owner(name) === "") {
            createWorkspace(name)
            if (owner(name) !== "")
                settings.pointTableOpened = true
            return
        }
        const reveal = name === "trends" || name === "liveSpectrum"
        if (reveal && owner(name) !== "") {
            applyDockPlacement(name, { workspaceId: "", returnToSaved: true, activateReturnedPanel: true })
            return
        }
        captureLayout()
        hiddenPanels = withEntry(hiddenPanels, name, false)
        collapsedEdges = withoutEntry(collapsedEdges, name)
        unfit([name])
        const workspaceId = owner(name)
        if (workspaceId !== "") {
            const w = workspaceWindow(workspaceId)
            if (w) {
                const layout = w.layoutObject
                if (layout && layout.maximizedPanel !== "" && layout.maximizedPanel !== name)
                    layout.maximizedPanel = ""
                const tree = clone(w.workspaceTree)
                if (activatePanel(tree, name) && JSON.stringify(tree) !== JSON.stringify(w.workspaceTree))
                    w.workspaceTree = tree
                bringForward(w, true)
            }
        } else {
            if (view.maximizedPanel !== "" && view.maximizedPanel !== name)
                view.maximizedPanel = ""
            activatePanel(savedLayoutTree, name)
            transitioning = true
            rebuildLayout()
            finishTransition("", "", reveal)
        }
        scheduleSave()
    }

    function hideWorkspacePanel(name) {
        if (!knownPanel(name) || shutdownSaved)
            return
        if (transitioning || mainRebuilding()) {
            queuePanelVisibility(name, false)
            return
        }
        if (owner(name) !== "") {
            restoreDockPanel(name)
            // Hide once the dock-back's transition runs; a refused dock-back
            // leaves the panel shown in its window.
            if (transitioning)
                later(() => hideWorkspacePanel(name))
            return
        }
        captureLayout()
        transitioning = true
        hiddenPanels = withEntry(hiddenPanels, name, true)
        collapsedEdges = withoutEntry(collapsedEdges, name)
        unfit([name])
        if (view.maximizedPanel === name)
            view.maximizedPanel = ""
        rebuildLayout()
        finishTransition("", "", false)
        scheduleSave()
    }

    function closeWorkspacePanel(name) {
        hideWorkspacePanel(name)
    }

    function toggleWorkspacePanel(name) {
        const queued = pendingPanelVisibility[name]
        const open = typeof queued === "boolean" ? queued : workspacePanelOpen(name)
        if (open)
            closeWorkspacePanel(name)
        else
            openWorkspacePanel(name)
    }

    function queuePanelVisibility(name, show) {
        // A later request for a panel replaces its earlier one in place.
        pendingPanelVisibility = withEntry(pendingPanelVisibility, name, !!show)
        queueTimer.restart()
    }

    function servePendingPanel() {
        if (shutdownSaved)
            return
        if (transitioning || mainRebuilding()) {
            queueTimer.restart()
            return
        }
        const keys = Object.keys(pendingPanelVisibility)
        if (keys.length === 0)
            return
        const name = keys[0]
        const show = pendingPanelVisibility[name]
        pendingPanelVisibility = withoutEntry(pendingPanelVisibility, name)
        if (show)
            openWorkspacePanel(name)
        else
            hideWorkspacePanel(name)
        if (Object.keys(pendingPanelVisibility).length > 0)
            queueTimer.restart()
    }

    // The step runs on a later turn through the controller object held here:
    // once the controller (with the explorer that owns it) is gone, its
    // members read as undefined and the step does nothing.
    function finishTransition(workspaceId, panelName, activate) {
        const self = controller
        later(() => {
            if (self && typeof self.completeTransition === "function")
                self.completeTransition(workspaceId, panelName, activate)
        })
    }

    // Nothing is left to finish once the view is gone.
    function completeTransition(workspaceId, panelName, activate) {
        if (shutdownSaved || !view)
            return
        for (const w of allWindows()) {
            if (w && (w.workspaceTree === null || w.workspaceTree === undefined))
                w.hide()
        }
        if (panelName !== "") {
            const layout = layoutFor(workspaceId)
            if (layout)
                layout.highlightPanel(panelName)
        }
        if (activate) {
            if (suspended && workspaceId !== "")
                showWorkspaceWindow(workspaceWindow(workspaceId))
            else if (!suspended)
                bringForward(workspaceId === "" ? view.mainWorkspaceWindow : workspaceWindow(workspaceId),
                             workspaceId !== "")
        }
        settleTimer.restart()
    }

    function settleTransition() {
        if (shutdownSaved)
            return
        const busy = mainRebuilding() || allWindows().some(w => !!w && !!w.layoutObject && !!w.layoutObject.rebuilding)
        if (busy) {
            settleTimer.restart()
            return
        }
        transitioning = false
        captureLayout()
        scheduleSave()
        // Panels that gave way for lack of room may have it now; the layout's
        // check gives them back (returnFittedPanel).
        if (fittedPanels.length > 0)
            mainLayout().scheduleMinimumWidthCheck()
    }

    // The user's collapsed panels and the fitted ones at that edge.
    function panelsAtEdge(edge) {
        return panelNames.filter(name => {
            if (hiddenPanels[name] === true)
                return collapsedEdges[name] !== undefined && Number(collapsedEdges[name]) === Number(edge)
            const entry = fitted(name)
            return entry !== null && Number(entry.edge) === Number(edge)
        })
    }

    function showPanel(name, show) {
        if (show)
            view.openWorkspacePanel(name)
        else
            view.closeWorkspacePanel(name)
    }

    function collapsePanels(names, edge) {
        if (shutdownSaved)
            return
        captureLayout()
        const hidden = copyMap(hiddenPanels)
        const edges = copyMap(collapsedEdges)
        const list = Array.isArray(names) ? names : []
        for (const entry of list) {
            const name = String(entry)
            if (!knownPanel(name) || owner(name) !== "")
                continue
            hidden[name] = true
            edges[name] = edge
            if (view.maximizedPanel === name)
                view.maximizedPanel = ""
        }
        hiddenPanels = hidden
        collapsedEdges = edges
        unfit(list.map(entry => String(entry)))
        rebuildLayout()
        scheduleSave()
    }

    // Fitted panels -------------------------------------------------------------

    function fitted(name) {
        for (const entry of fittedPanels) {
            if (entry.panel === name)
                return entry
        }
        return null
    }

    function unfit(names) {
        if (fittedPanels.some(entry => names.indexOf(entry.panel) >= 0))
            fittedPanels = fittedPanels.filter(entry => names.indexOf(entry.panel) < 0)
    }

    // The panels the main layout shows, but `except`, in name order.
    function shownPanelNames(except) {
        return mainLayout().collectPanels(view.workspaceDockTree).filter(name => name !== except).sort()
    }

    // The main layout has no room for these panels: each goes to the strip of
    // `edge` as the most recent fitted panel. The user's state, and so the
    // stored layout, stays as it is.
    function fitPanels(names, edge) {
        if (shutdownSaved || !view)
            return
        captureLayout()
        const layout = mainLayout()
        const list = Array.isArray(names) ? names.map(entry => String(entry)) : []
        let entries = fittedPanels
        for (const name of list) {
            if (!knownPanel(name) || owner(name) !== "" || hiddenPanels[name] === true)
                continue
            entries = entries.filter(entry => entry.panel !== name)
            entries = entries.concat([{ panel: name, edge: Number(edge), width: layout.width, height: layout.height,
                                        shown: shownPanelNames(name) }])
            if (view.maximizedPanel === name)
                view.maximizedPanel = ""
        }
        fittedPanels = entries
        rebuildLayout()
    }

    // Gives back the most recently fitted panel once the main layout has
    // room for it: the layout grew since the panel left (or last found no
    // room), or shows other panels (a panel that took the room may have been
    // closed while one that needs less came back from its strip), and holds
    // every panel at its least size with this one back. Called whenever the layout found every shown panel
    // at its least size; each return leads to another such check.
    function returnFittedPanel() {
        if (shutdownSaved || !view || !stateLoaded || restoringState || transitioning || mainRebuilding()
                || fittedPanels.length === 0)
            return false
        const layout = mainLayout()
        if (layout.activeResizeCount > 0)
            return false
        const entry = fittedPanels[fittedPanels.length - 1]
        const name = entry.panel
        if (owner(name) !== "" || hiddenPanels[name] === true) {
            unfit([name])
            return false
        }
        const shown = shownPanelNames("")
        if (!(layout.width > entry.width + 0.5 || layout.height > entry.height + 0.5
              || JSON.stringify(shown) !== JSON.stringify(entry.shown)))
            return false
        const tree = analysisTree(name)
        if (layout.minimumNodeWidth(tree) > layout.width || layout.minimumNodeHeight(tree) > layout.height) {
            fittedPanels = fittedPanels.slice(0, -1).concat([{ panel: name, edge: entry.edge, width: layout.width,
                                                               height: layout.height, shown: shown }])
            return false
        }
        fittedPanels = fittedPanels.slice(0, -1)
        layout.noteReturningPanels([name])
        rebuildLayout()
        return true
    }

    function togglePanelMaximized(name) {
        if (transitioning || !knownPanel(name))
            return
        const workspaceId = owner(name)
        const target = workspaceId !== "" ? layoutFor(workspaceId) : view
        if (target)
            target.maximizedPanel = target.maximizedPanel === name ? "" : name
    }

    function restoreActiveWorkspacePanel() {
        for (const w of allWindows()) {
            if (w && w.active && w.layoutObject && w.layoutObject.maximizedPanel !== "") {
                w.layoutObject.maximizedPanel = ""
                return true
            }
        }
        return false
    }

    function defaultHiddenMap() {
        const hidden = Object.create(null)
        for (const name of defaultHiddenPanels)
            hidden[name] = true
        return hidden
    }

    function restoreDefaultLayout() {
        if (transitioning || shutdownSaved)
            return
        transitioning = true
        cancelEmbeddedDrag()
        view.maximizedPanel = ""
        setOwners({})
        for (const w of allWindows()) {
            if (!w)
                continue
            w.hide()
            if (w.layoutObject)
                w.layoutObject.maximizedPanel = ""
            w.workspaceTree = null
        }
        hiddenPanels = defaultHiddenMap()
        settings.pointTableOpened = false
        collapsedEdges = Object.create(null)
        fittedPanels = []
        savedLayoutTree = clone(view.defaultWorkspaceDockTree)
        splitRatios = Object.create(null)
        rebuildLayout()
        finishTransition("", "", false)
    }

    // Moves between workspaces ------------------------------------------------

    // Both coordinates of a pointer position are given.
    function hasPoint(globalX, globalY) {
        return globalX !== undefined && globalX !== null && globalY !== undefined && globalY !== null
                && isFinite(Number(globalX)) && isFinite(Number(globalY))
    }

    function emptyTree(tree) {
        return tree === null || tree === undefined
    }

    // Starts an embedded drag of the panel at a pointer position, or detaches
    // it at once without one. The press offsets are not used.
    function detachPanel(name, globalX, globalY, pressOffsetX, pressOffsetY) {
        if (!knownPanel(name) || transitioning || shutdownSaved)
            return
        if (hasPoint(globalX, globalY)) {
            captureLayout()
            embeddedDragPanel = name
            updateEmbeddedDrag(globalX, globalY)
            return
        }
        createWorkspace(name)
    }

    // Moves the panel into a detached window of its own: the window it is
    // already alone in, else the first empty window in panel order. With a
    // pointer position (a drop outside every window) the window is placed
    // with the pointer 20 px below its top edge.
    function createWorkspace(name, globalX, globalY) {
        if (!knownPanel(name) || transitioning || shutdownSaved)
            return
        const current = owner(name)
        let chosen = ""
        if (current !== "") {
            const w = workspaceWindow(current)
            if (w && mainLayout().collectPanels(w.workspaceTree).length === 1)
                chosen = current
        }
        if (chosen === "")
            chosen = panelNames.find(id => {
                const w = workspaceWindow(id)
                return !!w && emptyTree(w.workspaceTree)
            }) || ""
        if (chosen === "")
            return
        const w = workspaceWindow(chosen)
        if (!w.geometryRestored) {
            const width = Math.max(w.minimumWidth, 1000)
            const height = Math.max(w.minimumHeight, 700)
            const centre = view.mapToGlobal(view.width / 2, view.height / 2)
            w.width = width
            w.height = height
            w.x = Math.round(centre.x - width / 2)
            w.y = Math.round(centre.y - height / 2)
            w.geometryRestored = true
        }
        if (hasPoint(globalX, globalY)) {
            w.x = Math.round(Number(globalX) - Math.min(w.width / 2, 160))
            w.y = Math.round(Number(globalY) - 20)
        }
        if (chosen === current) {
            w.openPanelAtCurrentPosition()
            scheduleSave()
            return
        }
        applyDockPlacement(name, { workspaceId: chosen, targetPanel: "", swap: false, orientation: Qt.Vertical,
                               before: false })
    }

    function restoreDockPanel(name) {
        if (!knownPanel(name) || owner(name) === "" || shutdownSaved)
            return
        if (transitioning) {
            later(() => restoreDockPanel(name))
            return
        }
        applyDockPlacement(name, { workspaceId: "", returnToSaved: true })
    }

    function toggleDetached(name) {
        if (transitioning)
            return
        if (owner(name) !== "")
            restoreDockPanel(name)
        else
            createWorkspace(name)
    }

    // Returns every panel of a detached window to its saved place in the main
    // workspace and hides the window. Windows closed at shutdown keep their
    // panels in the saved layout.
    function closeWorkspace(workspaceId) {
        const id = typeof workspaceId === "string" ? workspaceId : ""
        if (!knownPanel(id) || shutdownSaved || !view || view.suppressDockWindowRestore)
            return
        if (transitioning) {
            later(() => closeWorkspace(id))
            return
        }
        const w = workspaceWindow(id)
        if (!w)
            return
        if (emptyTree(w.workspaceTree)) {
            w.hide()
            return
        }
        captureLayout()
        cancelEmbeddedDrag()
        transitioning = true
        const owners = copyMap(panelOwners)
        let first = ""
        for (const name of panelNames) {
            if (owners[name] !== id)
                continue
            delete owners[name]
            if (first === "")
                first = name
        }
        setOwners(owners)
        if (w.layoutObject)
            w.layoutObject.maximizedPanel = ""
        w.workspaceTree = null
        w.hide()
        view.maximizedPanel = ""
        rebuildLayout()
        finishTransition("", first, true)
    }

    function handleDockWindowClosed(workspaceId) {
        closeWorkspace(workspaceId)
    }

    function swapNode(node, first, second, depth) {
        if (node === null || typeof node !== "object" || depth > maximumTreeDepth + 1)
            return
        const other = value => {
            const text = String(value)
            return text === first ? second : (text === second ? first : value)
        }
        if (node.type === "split") {
            swapNode(node.first, first, second, depth + 1)
            swapNode(node.second, first, second, depth + 1)
        } else if (node.type === "tabs") {
            if (Array.isArray(node.panels))
                node.panels = node.panels.map(other)
            if (node.activePanel !== undefined)
                node.activePanel = other(node.activePanel)
        } else if (node.panel === first || node.panel === second) {
            node.panel = other(node.panel)
        }
    }

    // Exchanges two panel names throughout a tree, in place.
    function swapNames(tree, first, second) {
        if (tree === null || tree === undefined)
            return null
        swapNode(tree, String(first), String(second), 0)
        return tree
    }

    // One move of a panel: within a workspace, across workspaces, a swap, or
    // back to its saved place. Every tree is computed on copies and the whole
    // multi-window layout is verified before anything is published: the main
    // tree holds all panels, every window tree is valid and holds only its own
    // panels, and every owned panel stands in exactly one window tree. A move
    // that fails changes nothing.
    function applyDockPlacement(name, placement) {
        if (!knownPanel(name) || transitioning || shutdownSaved || !plainObject(placement))
            return
        const source = owner(name)
        const target = placement.workspaceId ? String(placement.workspaceId) : ""
        const targetPanel = placement.targetPanel ? String(placement.targetPanel) : ""
        const swap = Boolean(placement.swap)
        const asTab = Boolean(placement.asTab)
        if (target !== "" && !knownPanel(target))
            return
        if (placement.returnToSaved && target === source)
            return
        const foreignTarget = !knownPanel(targetPanel) || owner(targetPanel) !== target || targetPanel === name
        if ((swap || asTab) && foreignTarget)
            return
        const sourceWindow = source !== "" ? workspaceWindow(source) : null
        const targetWindow = target !== "" ? workspaceWindow(target) : null
        if ((source !== "" && !sourceWindow) || (target !== "" && !targetWindow))
            return
        const layout = mainLayout()
        const orientation = placement.orientation === Qt.Horizontal ? Qt.Horizontal : Qt.Vertical
        const before = Boolean(placement.before)

        captureLayout()
        let primary = primaryTreeWithRatios()
        const trees = Object.create(null)
        const owners = copyMap(panelOwners)
        if (target === source) {
            let tree = sourceWindow ? clone(sourceWindow.workspaceTree) : primary
            if (swap) {
                tree = swapNames(tree, name, targetPanel)
            } else {
                tree = layout.removePanel(tree, name)
                tree = layout.insertAtTarget(tree, name, targetPanel, orientation, before, 0.5, asTab)
            }
            if (sourceWindow)
                trees[source] = tree
            else
                primary = tree
        } else if (swap) {
            // The two panels also exchange their saved places in the main tree.
            swapNames(primary, name, targetPanel)
            if (sourceWindow)
                trees[source] = swapNames(clone(sourceWindow.workspaceTree), name, targetPanel)
            if (targetWindow)
                trees[target] = swapNames(clone(targetWindow.workspaceTree), name, targetPanel)
            owners[name] = target
            owners[targetPanel] = source
        } else {
            if (sourceWindow)
                trees[source] = layout.removePanel(clone(sourceWindow.workspaceTree), name)
            if (targetWindow)
                trees[target] = layout.insertAtTarget(clone(targetWindow.workspaceTree), name, targetPanel,
                                                      orientation, before, 0.5, asTab)
            else if (!placement.returnToSaved)
                primary = layout.insertAtTarget(layout.removePanel(primary, name), name, targetPanel, orientation,
                                                before, 0.5, asTab)
            owners[name] = target
        }
        for (const panel of panelNames) {
            if (owners[panel] === "")
                delete owners[panel]
        }

        if (!validLayout(primary))
            return
        const seen = []
        for (const id of panelNames) {
            const w = workspaceWindow(id)
            const tree = id in trees ? trees[id] : (w ? w.workspaceTree : null)
            if (emptyTree(tree))
                continue
            if (!validLayout(tree, false))
                return
            for (const panel of layout.collectPanels(tree)) {
                if (seen.indexOf(panel) >= 0 || owners[panel] !== id)
                    return
                seen.push(panel)
            }
        }
        for (const panel of panelNames) {
            if (Boolean(owners[panel]) !== (seen.indexOf(panel) >= 0))
                return
        }

        transitioning = true
        // The placement is the panel's newest request: one for the panel still
        // queued from before it would be served after it and undo it.
        if (name in pendingPanelVisibility)
            pendingPanelVisibility = withoutEntry(pendingPanelVisibility, name)
        clearDockDrop()
        for (const w of [sourceWindow, targetWindow]) {
            if (w && w.layoutObject)
                w.layoutObject.maximizedPanel = ""
        }
        const touchesMain = source === "" || target === ""
        if (touchesMain)
            view.maximizedPanel = ""
        const hidden = withEntry(hiddenPanels, name, false)
        if (swap)
            hidden[targetPanel] = false
        hiddenPanels = hidden
        if (placement.activateReturnedPanel)
            activatePanel(primary, name)
        savedLayoutTree = primary
        if (touchesMain)
            splitRatios = Object.create(null)
        setOwners(owners)
        let swappedInPlace = false
        if (target === source && swap) {
            const own = layoutFor(source)
            swappedInPlace = !!own && typeof own.swapVisiblePanels === "function"
                    && own.swapVisiblePanels(name, targetPanel) === true
        }
        for (const id of Object.keys(trees)) {
            if (swappedInPlace && id === source)
                continue
            const w = workspaceWindow(id)
            if (w)
                w.workspaceTree = trees[id]
        }
        if (touchesMain && !swappedInPlace)
            rebuildLayout()
        finishTransition(target, name, true)
    }

    // Drags -------------------------------------------------------------------

    function updateEmbeddedDrag(globalX, globalY) {
        if (embeddedDragPanel !== "")
            updateDockDrop(embeddedDragPanel, globalX, globalY)
    }

    // Drops the dragged panel at the release position: into the placement
    // under the pointer, or into a new window when no workspace window is
    // there. The move runs one turn later.
    function finishEmbeddedDrag(globalX, globalY) {
        if (embeddedDragPanel === "")
            return
        const name = embeddedDragPanel
        const placement = dropPlacement(name, globalX, globalY)
        const hit = workspaceAt(globalX, globalY)
        cancelEmbeddedDrag()
        later(() => {
            if (shutdownSaved || transitioning)
                return
            if (placement)
                applyDockPlacement(name, placement)
            else if (!hit)
                createWorkspace(name, globalX, globalY)
        })
    }

    function cancelEmbeddedDrag() {
        embeddedDragPanel = ""
        clearDockDrop()
    }

    // The workspace window under a global point that was active most
    // recently, as {id, layout}; null when none is there.
    function workspaceAt(globalX, globalY) {
        if (!view)
            return null
        for (const id of windowOrder) {
            const w = id === "" ? view.mainWorkspaceWindow : workspaceWindow(id)
            if (!w || !w.visible || w.visibility === Window.Minimized || !w.contentItem)
                continue
            const p = w.contentItem.mapFromGlobal(Number(globalX), Number(globalY))
            if (p.x >= 0 && p.x <= w.width && p.y >= 0 && p.y <= w.height)
                return { id: id, layout: layoutFor(id) }
        }
        return null
    }

    // Where the panel would land at a global point, with the workspace's id
    // added; null for a name that is not a panel, over no window, over a
    // maximised layout and over the panel itself.
    function dropPlacement(name, globalX, globalY) {
        if (!knownPanel(name) || shutdownSaved || transitioning)
            return null
        const hit = workspaceAt(globalX, globalY)
        if (!hit || !hit.layout || hit.layout.maximizedPanel !== "")
            return null
        const placement = hit.layout.dockPlacement(name, globalX, globalY)
        if (!placement || placement.targetPanel === name)
            return null
        placement.workspaceId = hit.id
        return placement
    }

    // Keeps the newest pointer position; one paint per timer interval.
    function updateDockDrop(name, globalX, globalY) {
        pendingDropPanel = String(name)
        pendingDropX = Number(globalX)
        pendingDropY = Number(globalY)
        if (!previewTimer.running)
            previewTimer.start()
    }

    function dropCaption(placement) {
        if (placement.asTab)
            return "Добавить как вкладку"
        if (placement.swap)
            return "Поменять панели местами"
        return "Закрепить здесь"
    }

    // Shows the preview of the placement at a point in its one workspace and
    // removes it everywhere else.
    function paintDockDrop(name, globalX, globalY) {
        if (!view)
            return
        const placement = dropPlacement(name, globalX, globalY)
        const inMain = !!placement && placement.workspaceId === ""
        view.dockDropPreviewVisible = inMain
        for (const id of panelNames) {
            const w = workspaceWindow(id)
            const preview = placement && placement.workspaceId === id ? placement : null
            if (w && (preview !== null || w.dropPreview !== null))
                w.dropPreview = preview
        }
        if (!inMain)
            return
        const p = mainLayout().mapToItem(view, placement.x, placement.y)
        view.dockDropX = p.x
        view.dockDropY = p.y
        view.dockDropWidth = placement.width
        view.dockDropHeight = placement.height
        view.dockDropCaption = dropCaption(placement)
    }

    function clearDockDrop() {
        previewTimer.stop()
        pendingDropPanel = ""
        if (!view)
            return
        view.dockDropPreviewVisible = false
        for (const w of allWindows()) {
            if (w && w.dropPreview !== null)
                w.dropPreview = null
        }
    }

    // The drop of a window that the window system dragged: only into a
    // placement; outside every workspace nothing happens.
    function finishDockDrop(name, globalX, globalY) {
        const placement = dropPlacement(name, globalX, globalY)
        clearDockDrop()
        if (placement)
            applyDockPlacement(name, placement)
    }

    function cancelDockDrag() {
        cancelEmbeddedDrag()
    }

    // Persistence ---------------------------------------------------------------

    function scheduleSave() {
        if (restoringState || shutdownSaved)
            return
        storeTimer.restart()
    }

    function saveBlocked() {
        if (transitioning || embeddedDragPanel !== "")
            return true
        const layout = mainLayout()
        if (layout && layout.activeResizeCount > 0)
            return true
        return allWindows().some(w => !!w && (!!w.dockDragActive
                                              || (!!w.layoutObject && w.layoutObject.activeResizeCount > 0)))
    }

    function stateDocument() {
        const workspaces = {}
        for (const id of panelNames) {
            const w = workspaceWindow(id)
            workspaces[id] = {
                tree: w && w.workspaceTree !== undefined ? w.workspaceTree : null,
                geometry: w && w.windowGeometry ? w.windowGeometry.capture() : null
            }
        }
        return JSON.stringify({
            version: stateVersion,
            workspaces: workspaces,
            ratios: splitRatios,
            ratioKeys: "full-tree",
            tree: savedLayoutTree !== null && savedLayoutTree !== undefined ? savedLayoutTree
                                                                            : view.defaultWorkspaceDockTree,
            hidden: hiddenPanels,
            edges: collapsedEdges
        })
    }

    function saveState(forceSync) {
        // Before the stored state is restored there is nothing of the user's
        // to keep: a save then (the timer's or the shutdown's, while a slow
        // start still builds the view) would replace the stored layout with
        // the empty one.
        if (restoringState || !view || !stateLoaded)
            return
        if (!forceSync && saveBlocked()) {
            scheduleSave()
            return
        }
        const text = stateDocument()
        if (text !== settings.stateJson)
            settings.stateJson = text
        if (forceSync) {
            settings.setValue("stateJson", text)
            settings.sync()
        }
    }

    // A map of panel names taken from a stored document, prototype-free.
    function storedPanelMap(value, accept) {
        const out = Object.create(null)
        if (!plainObject(value))
            return out
        for (const key of Object.keys(value)) {
            if (knownPanel(key) && accept(value[key]))
                out[key] = value[key]
        }
        return out
    }

    function storedRatios(value) {
        const out = Object.create(null)
        if (!plainObject(value))
            return out
        for (const key of Object.keys(value)) {
            const ratio = Number(value[key])
            if (typeof value[key] === "number" && isFinite(ratio))
                out[key] = ratio
        }
        return out
    }

    // The node that holds `name`, found by descending through splits.
    function holderOf(tree, name) {
        const layout = mainLayout()
        let node = tree
        for (let depth = 0; node && node.type === "split" && depth <= maximumTreeDepth; ++depth)
            node = layout.containsPanel(node.first, name) ? node.first : node.second
        return node
    }

    function repairedTree(tree, added) {
        const layout = mainLayout()
        if (!layout.containsPanel(tree, "mnemonic")) {
            tree = layout.insertAtTarget(tree, "mnemonic", "route", Qt.Horizontal, false, 0.5, false)
            added.push("mnemonic")
        }
        if (!layout.containsPanel(tree, "messages")) {
            tree = { type: "split", orientation: Qt.Vertical, ratio: 0.72, first: tree,
                     second: { type: "panel", panel: "messages" } }
            added.push("messages")
        }
        if (!layout.containsPanel(tree, "oscilloscope")) {
            const holder = holderOf(tree, "signal")
            const selected = holder && holder.activePanel ? String(holder.activePanel) : "signal"
            tree = layout.insertAtTarget(tree, "oscilloscope", "signal", Qt.Horizontal, false, 0.5, true)
            activatePanel(tree, selected)
            added.push("oscilloscope")
        }
        if (!layout.containsPanel(tree, "pointTable")) {
            tree = layout.insertAtTarget(tree, "pointTable", "mnemonic", Qt.Vertical, false, 0.35, false)
            added.push("pointTable")
        }
        if (!layout.containsPanel(tree, "liveSpectrum")) {
            const holder = holderOf(tree, "spectrum")
            const selected = holder && holder.activePanel ? String(holder.activePanel) : "spectrum"
            tree = layout.insertIntoTabs(tree, "liveSpectrum", ["spectrum"])
            activatePanel(tree, selected)
            added.push("liveSpectrum")
        }
        return tree
    }

    function migrateVisibleRatios() {
        const ratios = copyMap(splitRatios)
        const visit = (node, depth) => {
            if (node === null || typeof node !== "object" || node.type !== "split" || depth > maximumTreeDepth + 1)
                return
            const visibleKey = groupKey(node)
            if (splitRatios[visibleKey] !== undefined)
                ratios[node.ratioKey] = splitRatios[visibleKey]
            visit(node.first, depth + 1)
            visit(node.second, depth + 1)
        }
        visit(visibleLayoutTree(), 0)
        splitRatios = ratios
    }

    // Reads the stored document into the state. Throws on a document that
    // cannot be used at all; `result.rejected` names a document that was
    // replaced by the default layout.
    function restoreFromDocument(result) {
        const layout = mainLayout()
        const text = settings.stateJson
        let doc = null
        if (typeof text === "string" && text !== "") {
            try {
                doc = JSON.parse(text)
            } catch (e) {
                doc = null
                result.rejected = "unreadable"
            }
            if (doc !== null && !plainObject(doc)) {
                doc = null
                result.rejected = "not a layout document"
            }
        }
        const version = doc ? doc.version : undefined
        const usable = typeof version === "number" && version >= 6 && version <= 9 && Math.floor(version) === version
        const hasWorkspaces = usable && version >= 7 && plainObject(doc.workspaces)
        if (usable && doc.tree !== undefined) {
            doc.tree = layout.removePanel(doc.tree, "classifier")
            if (hasWorkspaces) {
                delete doc.workspaces.classifier
                for (const id of Object.keys(doc.workspaces)) {
                    const entry = doc.workspaces[id]
                    if (plainObject(entry) && entry.tree !== undefined)
                        entry.tree = layout.removePanel(entry.tree, "classifier")
                }
            }
            if (plainObject(doc.hidden))
                delete doc.hidden.classifier
        }
        let tree = usable && validLayout(doc.tree, false) ? clone(doc.tree) : null
        const added = []
        if (tree !== null)
            tree = repairedTree(tree, added)
        const treeValid = tree !== null && validLayout(tree)
        if (doc && !treeValid && version !== 5 && result.rejected === "")
            result.rejected = "invalid layout"

        savedLayoutTree = treeValid ? clone(tree) : clone(view.defaultWorkspaceDockTree)
        splitRatios = doc && (treeValid || version === 5) ? storedRatios(doc.ratios) : Object.create(null)
        const hidden = treeValid ? storedPanelMap(doc.hidden, value => typeof value === "boolean")
                                 : defaultHiddenMap()
        for (const name of added)
            hidden[name] = true
        collapsedEdges = treeValid ? storedPanelMap(doc.edges, value => [1, 2, 4, 8].indexOf(Number(value)) >= 0)
                                   : Object.create(null)

        const owners = Object.create(null)
        const detached = treeValid && version === 6 && plainObject(doc.detached) ? doc.detached : null
        const geometries = doc && plainObject(doc.geometries) ? doc.geometries : null
        for (const id of panelNames) {
            const w = workspaceWindow(id)
            const entry = treeValid && hasWorkspaces && plainObject(doc.workspaces[id]) ? doc.workspaces[id] : null
            let wsTree = entry && entry.tree !== undefined ? entry.tree : null
            let geometry = entry ? entry.geometry : (geometries ? geometries[id] : undefined)
            if (detached && detached[id] === true)
                wsTree = { type: "panel", panel: id }
            if (w && wsTree !== null && validLayout(wsTree, false)) {
                const panels = layout.collectPanels(wsTree)
                if (!panels.some(panel => owners[panel] !== undefined)) {
                    for (const panel of panels) {
                        owners[panel] = id
                        hidden[panel] = false
                    }
                    w.workspaceTree = clone(wsTree)
                }
            }
            if (w && plainObject(geometry)) {
                safeGeometry(w, geometry)
                w.geometryRestored = true
            }
        }
        hiddenPanels = hidden
        setOwners(owners)
        if (doc && doc.ratioKeys !== "full-tree")
            migrateVisibleRatios()
        view.workspaceDockTree = analysisTree()
    }

    // The state of a fresh profile: the default tree and hidden set, no
    // ratios, edge strips or detached windows.
    function applyDefaultState() {
        savedLayoutTree = clone(view.defaultWorkspaceDockTree)
        splitRatios = Object.create(null)
        hiddenPanels = defaultHiddenMap()
        collapsedEdges = Object.create(null)
        for (const w of allWindows()) {
            if (w)
                w.workspaceTree = null
        }
        setOwners({})
        view.workspaceDockTree = analysisTree()
    }

    function restoreState() {
        if (shutdownSaved || !view)
            return
        restoringState = true
        const result = { rejected: "" }
        try {
            restoreFromDocument(result)
        } catch (e) {
            result.rejected = "unusable layout"
            try {
                applyDefaultState()
            } catch (inner) {
                console.error("workspace layout: the default layout failed:", inner)
            }
        }
        restoringState = false
        stateLoaded = true
        stateRestored()
        if (result.rejected !== "")
            layoutStateRejected(result.rejected)
        later(() => {
            if (shutdownSaved)
                return
            for (const w of allWindows()) {
                if (w && w.workspaceTree !== null && w.workspaceTree !== undefined)
                    showWorkspaceWindow(w)
            }
        })
    }

    function prepareForShutdown() {
        if (shutdownSaved)
            return
        clearDockDrop()
        storeTimer.stop()
        saveState(true)
        shutdownSaved = true
        if (!view)
            return
        view.suppressDockWindowRestore = true
        for (const w of allWindows()) {
            if (w)
                w.hide()
        }
    }

    onSuspendedChanged: {
        if (!view || !view.workspaceReady)
            return
        if (suspended) {
            cancelEmbeddedDrag()
            const remembered = []
            for (const w of allWindows()) {
                if (w && w.visible) {
                    remembered.push({ window: w, visibility: w.visibility })
                    w.hide()
                }
            }
            suspendedWindows = remembered
            return
        }
        if (shutdownSaved)
            return
        const remembered = suspendedWindows
        suspendedWindows = []
        for (const entry of remembered) {
            if (entry.window && entry.window.workspaceTree !== null && entry.window.workspaceTree !== undefined)
                entry.window.visibility = entry.visibility
        }
    }

    Component.onCompleted: later(() => restoreState())
    Component.onDestruction: {
        if (!shutdownSaved) {
            try {
                saveState(true)
            } catch (e) {
                // The view may already be gone at teardown.
            }
        }
    }

    readonly property Timer pendingPanelTimer: Timer {
        id: queueTimer
        interval: 16
        onTriggered: controller.servePendingPanel()
    }

    readonly property Timer transitionSettleTimer: Timer {
        id: settleTimer
        interval: 48
        onTriggered: controller.settleTransition()
    }

    readonly property Timer dropPreviewTimer: Timer {
        id: previewTimer
        interval: 16
        onTriggered: controller.paintDockDrop(controller.pendingDropPanel, controller.pendingDropX,
                                              controller.pendingDropY)
    }

    readonly property Timer saveTimer: Timer {
        id: storeTimer
        interval: 700
        onTriggered: {
            if (!controller.shutdownSaved)
                controller.saveState(false)
        }
    }

    readonly property Settings layoutSettings: Settings {
        id: settings
        category: "PanelLayout"
        property string stateJson: ""
        property bool pointTableOpened: false
    }

    readonly property Connections applicationConnections: Connections {
        target: Qt.application
        function onAboutToQuit() {
            controller.prepareForShutdown()
        }
    }
}
