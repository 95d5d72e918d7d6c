import QtQuick
import QtQml.Models
import Qt.labs.settings
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "DockTree.js" as DockTree

// The dock area of a tool window: the host declares its panels as children
// and names them in `panelTitles`; the workspace lays them out by
// `initialWeights` in one DockLayout, collapses them into four edge strips,
// opens them in their own windows (one WorkspacePanel frame per panel),
// maximises one, and keeps the arrangement in the settings category
// "CustomWorkspace/" + settingsKey. Panel i is known as "panel" + i.
//
// The state maps and `savedTree` are values: every change copies, edits and
// assigns them (only captureLayout marks the tab selection in place). The
// dock shows `savedTree` without the panels that are unavailable, collapsed or
// floating; remembered ratios are keyed by orientation and the sorted panels
// of a split, so each set of shown panels keeps its own.
Item {
    id: root

    default property alias panels: panelStore.data

    property string settingsKey: ""
    property var panelTitles: []
    // Closures waiting for the next turn (see later()).
    property var laterCalls: []
    property var initialWeights: []
    property var panelAvailability: []
    property var panelMinimumWidths: []
    property var panelMinimumHeights: []
    property var panelOwnsScrolling: []
    property var panelCounters: []
    property var panelIcons: []
    property var panelHelpTexts: []
    property var panelHeaderTools: []
    property int orientation: Qt.Horizontal
    property bool interactive: true

    property var contentPanels: []
    property var savedTree: null
    property var hiddenPanels: ({})
    property var collapsedEdges: ({})
    property var floatingPanels: ({})
    property var splitRatios: ({})
    property var savedGeometries: ({})
    property bool ready: false
    property bool shuttingDown: false
    property string draggingPanel: ""
    property var dropPreview: null
    property string contextPanel: ""

    readonly property var ownerWindow: Window.window
    readonly property alias layoutObject: dock
    readonly property alias panelFrames: frames
    readonly property alias contextMenu: panelMenu
    readonly property alias saveTimer: saveDelay
    readonly property alias dropPreviewItem: previewFrame
    readonly property alias hintLabel: hint

    readonly property int maximumTreeDepth: 20
    readonly property string settingsPrefix: "CustomWorkspace/"

    // A stored document was dropped for the default layout; once per
    // initialisation.
    signal storedLayoutRejected(string settingsKey)

    implicitWidth: Theme.scaled(600)
    implicitHeight: Theme.scaled(360)

    // Queries --------------------------------------------------------------------

    function clone(value) {
        if (value === undefined)
            return undefined
        return JSON.parse(JSON.stringify(value))
    }

    function keyAt(index) {
        return "panel" + index
    }

    // The length of a host array (a JavaScript array or a list from C++); 0
    // for anything else.
    function listLength(list) {
        return list !== null && typeof list === "object" && typeof list.length === "number" ? list.length : 0
    }

    function panelCount() {
        return listLength(panelTitles)
    }

    function panelIndex(key) {
        const count = panelCount()
        for (let i = 0; i < count; ++i) {
            if (keyAt(i) === key)
                return i
        }
        return -1
    }

    // Entry i of a host array; undefined when the array or the entry is missing.
    function entryOf(list, index) {
        return index >= 0 && index < listLength(list) ? list[index] : undefined
    }

    function titleFor(key) {
        const title = entryOf(panelTitles, panelIndex(key))
        const text = DockTree.textOf(title)
        return text !== "" ? text : DockTree.textOf(key)
    }

    function frameFor(key) {
        const index = panelIndex(key)
        if (index < 0 || index >= frames.count)
            return null
        const frame = frames.objectAt(index)
        return frame ? frame : null
    }

    function flagOf(map, key) {
        const m = DockTree.nodeOf(map)
        return !!m && DockTree.hasOwn(m, DockTree.textOf(key)) && !!m[DockTree.textOf(key)]
    }

    function isFloating(key) {
        return flagOf(floatingPanels, key)
    }

    function isHidden(key) {
        return flagOf(hiddenPanels, key)
    }

    function isAvailable(key) {
        return entryOf(panelAvailability, panelIndex(key)) !== false
    }

    function defaultEdge(key) {
        const vertical = orientation === Qt.Vertical
        if (key === keyAt(0))
            return vertical ? Qt.TopEdge : Qt.LeftEdge
        return vertical ? Qt.BottomEdge : Qt.RightEdge
    }

    function edgeOf(key) {
        const edges = DockTree.nodeOf(collapsedEdges)
        const stored = edges && DockTree.hasOwn(edges, key) ? edges[key] : undefined
        const edge = DockTree.numberOf(stored)
        return stored === undefined || stored === null || edge === 0 ? defaultEdge(key) : edge
    }

    function panelsAtEdge(edge) {
        const out = []
        if (!ready)
            return out
        const count = panelCount()
        for (let i = 0; i < count; ++i) {
            const key = keyAt(i)
            if (isAvailable(key) && isHidden(key) && edgeOf(key) === edge)
                out.push(key)
        }
        return out
    }

    function ratioKey(node) {
        const panels = dock.collectPanels(node).map(DockTree.textOf).sort()
        return String(DockTree.numberOf(node.orientation)) + ":" + panels.join(",")
    }

    // Calls `visit` for every split (kind "split") or tab group ("tabs") of a
    // tree, to the depth the tree operations look.
    function forEachNode(node, kind, visit, depth) {
        const n = DockTree.nodeOf(node)
        if (!n || depth > DockTree.maximumDepth)
            return
        const k = DockTree.kindOf(n)
        if (k === kind)
            visit(n)
        if (k === "split") {
            forEachNode(n.first, kind, visit, depth + 1)
            forEachNode(n.second, kind, visit, depth + 1)
        }
    }

    function weightAt(index) {
        const w = Number(entryOf(initialWeights, index))
        return isFinite(w) && w !== 0 ? w : 1
    }

    function defaultTree() {
        const count = panelCount()
        if (count === 0)
            return null
        let node = { type: "panel", panel: keyAt(count - 1) }
        let rest = Math.max(1, weightAt(count - 1))
        for (let i = count - 2; i >= 0; --i) {
            rest += Math.max(1, weightAt(i))
            node = {
                type: "split",
                orientation: orientation,
                ratio: dock.boundedRatio(weightAt(i) / rest),
                first: { type: "panel", panel: keyAt(i) },
                second: node
            }
        }
        return node
    }

    function validNode(node, depth, seen) {
        const n = DockTree.nodeOf(node)
        if (!n || depth > maximumTreeDepth)
            return false
        if (n.type === "split") {
            const orientation = Number(n.orientation)
            return (orientation === Qt.Horizontal || orientation === Qt.Vertical) && isFinite(Number(n.ratio))
                    && validNode(n.first, depth + 1, seen) && validNode(n.second, depth + 1, seen)
        }
        if (n.type !== "tabs" && n.type !== "panel")
            return false
        const list = n.type === "tabs" ? n.panels : [n.panel]
        if (!Array.isArray(list) || list.length === 0)
            return false
        if (n.type === "tabs" && list.indexOf(n.activePanel) < 0)
            return false
        for (const key of list) {
            if (panelIndex(key) < 0 || seen.indexOf(key) >= 0)
                return false
            seen.push(key)
        }
        return true
    }

    function validTree(tree) {
        const seen = []
        return validNode(tree, 0, seen) && seen.length === panelCount()
    }

    // A stored map as it is when it is a plain object, else empty.
    function storedMap(value) {
        return value !== null && typeof value === "object" && !Array.isArray(value) ? clone(value) : ({})
    }

    // Rebuild, capture and saving ---------------------------------------------------

    function rebuild() {
        if (!ready)
            return
        dock.maximizedPanel = ""
        let tree = clone(savedTree)
        const count = panelCount()
        for (let i = 0; i < count; ++i) {
            const key = keyAt(i)
            if (!isAvailable(key) || isHidden(key) || isFloating(key))
                tree = dock.removePanel(tree, key)
        }
        const ratios = DockTree.nodeOf(splitRatios)
        forEachNode(tree, "split", split => {
            const key = ratioKey(split)
            if (ratios && DockTree.hasOwn(ratios, key))
                split.ratio = dock.boundedRatio(ratios[key])
        }, 0)
        dock.layoutTree = DockTree.nodeOf(tree)
        scheduleSave()
    }

    function captureLayout() {
        if (!ready || dock.rebuilding)
            return
        const ratios = storedMap(splitRatios)
        forEachNode(dock.layoutTree, "split", split => {
            ratios[ratioKey(split)] = DockTree.numberOf(split.ratio)
        }, 0)
        forEachNode(dock.layoutTree, "tabs", group => {
            DockTree.markTabSelection(savedTree, DockTree.textOf(group.activePanel), 0)
        }, 0)
        splitRatios = ratios
        scheduleSave()
    }

    function scheduleSave() {
        if (ready && !shuttingDown)
            saveDelay.restart()
    }

    function save(forceSync) {
        if (!ready || settingsKey === "" || shuttingDown)
            return
        if (!forceSync && (draggingPanel !== "" || dock.activeResizeCount > 0 || dock.rebuilding)) {
            scheduleSave()
            return
        }
        const geometries = storedMap(savedGeometries)
        const count = panelCount()
        for (let i = 0; i < count; ++i) {
            const key = keyAt(i)
            const frame = frameFor(key)
            if (frame && isFloating(key) && frame.floatingWindow.visible)
                geometries[key] = frame.floatingWindow.windowGeometry.capture()
        }
        savedGeometries = geometries
        const text = JSON.stringify({
            version: 2,
            tree: savedTree,
            hidden: hiddenPanels,
            edges: collapsedEdges,
            floating: floatingPanels,
            ratios: splitRatios,
            geometries: geometries
        })
        workspaceSettings.category = settingsPrefix + settingsKey
        workspaceSettings.setValue("stateJson", text)
        if (forceSync)
            workspaceSettings.sync()
    }

    // Runs `f` on the next turn of the event loop, unless the workspace is
    // gone by then: the engine drops a later call of a function declared here
    // once its object is destroyed, but runs a closure regardless (which then
    // finds its ids null), so closures wait in a list that such a function runs.
    function later(f) {
        laterCalls.push(f)
        Qt.callLater(root.runLaterCalls) // qmllint disable type
    }

    function runLaterCalls() {
        const calls = laterCalls
        laterCalls = []
        for (const f of calls)
            f()
    }

    // Initialisation ---------------------------------------------------------------

    function resetState() {
        savedTree = defaultTree()
        hiddenPanels = {}
        collapsedEdges = {}
        floatingPanels = {}
        splitRatios = {}
        savedGeometries = {}
    }

    // Takes a stored document; false when it cannot be used (the state is then
    // the default one).
    function applyDocument(text) {
        try {
            let doc = null
            try {
                doc = text !== "" ? JSON.parse(text) : null
            } catch (e) {
                doc = null
            }
            const usable = DockTree.nodeOf(doc) !== null && (doc.version === 1 || doc.version === 2)
                           && validTree(doc.tree)
            if (!usable) {
                resetState()
                return false
            }
            savedTree = clone(doc.tree)
            hiddenPanels = storedMap(doc.hidden)
            collapsedEdges = storedMap(doc.edges)
            floatingPanels = storedMap(doc.floating)
            splitRatios = storedMap(doc.ratios)
            savedGeometries = storedMap(doc.geometries)
            return true
        } catch (e) {
            resetState()
            return false
        }
    }

    function storedText() {
        try {
            workspaceSettings.category = settingsPrefix + settingsKey
            const value = workspaceSettings.value("stateJson", "")
            return value === undefined || value === null ? "" : String(value)
        } catch (e) {
            return ""
        }
    }

    function tellRejected() {
        storedLayoutRejected(settingsKey)
        const log = typeof applicationLog === "undefined" ? null : applicationLog // qmllint disable unqualified
        if (log && typeof log.writeEvent === "function")
            log.writeEvent("warning", "workspace", "Сохранённая раскладка панелей «" + settingsKey
                           + "» не прочитана: восстановлена стандартная раскладка.")
    }

    function initialize() {
        if (shuttingDown || ready)
            return
        const items = []
        for (let i = 0; i < panelStore.children.length; ++i)
            items.push(panelStore.children[i])
        if (items.length !== panelCount()) {
            console.warn("Workspace panel count mismatch:", settingsKey)
            return
        }
        const text = storedText()
        let used = applyDocument(text)
        contentPanels = items
        ready = true
        try {
            rebuild()
        } catch (e) {
            // Stored maps that break the layout are dropped like an invalid
            // document.
            used = false
            resetState()
            rebuild()
        }
        if (!used && text !== "")
            tellRejected()
        later(() => root.restoreGeometries())
    }

    function restoreGeometries() {
        if (shuttingDown)
            return
        const geometries = DockTree.nodeOf(savedGeometries)
        const count = panelCount()
        for (let i = 0; i < count; ++i) {
            const key = keyAt(i)
            const frame = frameFor(key)
            if (!frame || !geometries || !DockTree.hasOwn(geometries, key) || !geometries[key])
                continue
            try {
                frame.floatingWindow.windowGeometry.restore(geometries[key])
            } catch (e) {
                console.warn("Workspace panel geometry not restored:", settingsKey, key)
            }
        }
    }

    // Panel state operations ---------------------------------------------------------

    function rememberGeometry(key) {
        const frame = frameFor(key)
        if (!frame || !isFloating(key))
            return
        const geometries = storedMap(savedGeometries)
        geometries[key] = frame.floatingWindow.windowGeometry.capture()
        savedGeometries = geometries
    }

    function collapsePanels(names, edge) {
        if (!interactive || shuttingDown)
            return
        captureLayout()
        const hidden = storedMap(hiddenPanels)
        const edges = storedMap(collapsedEdges)
        const floating = storedMap(floatingPanels)
        const list = names ? names : []
        for (let i = 0; i < list.length; ++i) {
            const name = DockTree.textOf(list[i])
            if (panelIndex(name) < 0)
                continue
            rememberGeometry(name)
            hidden[name] = true
            edges[name] = edge
            floating[name] = false
        }
        hiddenPanels = hidden
        collapsedEdges = edges
        floatingPanels = floating
        rebuild()
    }

    function showPanel(key, show) {
        const name = DockTree.textOf(key)
        captureLayout()
        rememberGeometry(name)
        const hidden = storedMap(hiddenPanels)
        hidden[name] = !show
        hiddenPanels = hidden
        if (!show) {
            const floating = storedMap(floatingPanels)
            floating[name] = false
            floatingPanels = floating
        }
        rebuild()
    }

    function detachPanel(key, globalX, globalY) {
        const name = DockTree.textOf(key)
        if (!interactive || panelIndex(name) < 0)
            return
        captureLayout()
        const frame = frameFor(name)
        if (!frame)
            return
        const win = frame.floatingWindow
        const geometries = DockTree.nodeOf(savedGeometries)
        if (!geometries || !DockTree.hasOwn(geometries, name) || !geometries[name]) {
            win.width = Math.max(Theme.scaled(360), frame.width)
            win.height = Math.max(Theme.scaled(280), frame.height)
        }
        const x = Number(globalX)
        const y = Number(globalY)
        if (typeof globalX === "number" && typeof globalY === "number" && isFinite(x) && isFinite(y)) {
            win.x = Math.round(x - Theme.scaled(80))
            win.y = Math.round(y - Theme.scaled(12))
            // The window opens where it was put (kept inside the screen), not
            // where its geometry object would first place it.
            win.windowGeometry.initialized = true
        }
        const hidden = storedMap(hiddenPanels)
        const floating = storedMap(floatingPanels)
        hidden[name] = false
        floating[name] = true
        hiddenPanels = hidden
        floatingPanels = floating
        rebuild()
        win.raise()
    }

    function returnPanel(key) {
        if (shuttingDown)
            return
        const name = DockTree.textOf(key)
        captureLayout()
        rememberGeometry(name)
        const hidden = storedMap(hiddenPanels)
        const floating = storedMap(floatingPanels)
        hidden[name] = false
        floating[name] = false
        hiddenPanels = hidden
        floatingPanels = floating
        rebuild()
    }

    function returnAllPanels() {
        captureLayout()
        const count = panelCount()
        for (let i = 0; i < count; ++i)
            rememberGeometry(keyAt(i))
        hiddenPanels = {}
        floatingPanels = {}
        collapsedEdges = {}
        rebuild()
    }

    function resetLayout() {
        hiddenPanels = {}
        floatingPanels = {}
        splitRatios = {}
        collapsedEdges = {}
        savedGeometries = {}
        savedTree = defaultTree()
        rebuild()
    }

    // Drag, drop and menu ------------------------------------------------------------

    function edgeAt(globalX, globalY) {
        const p = root.mapFromGlobal(Number(globalX), Number(globalY))
        if (!(p.x >= 0) || !(p.y >= 0) || p.x > width || p.y > height)
            return 0
        const zone = Theme.scaled(12)
        const distances = [
            [Qt.LeftEdge, p.x <= Math.max(zone, leftStrip.width) ? p.x : Infinity],
            [Qt.RightEdge, width - p.x <= Math.max(zone, rightStrip.width) ? width - p.x : Infinity],
            [Qt.TopEdge, p.y <= Math.max(zone, topStrip.height) ? p.y : Infinity],
            [Qt.BottomEdge, height - p.y <= Math.max(zone, bottomStrip.height) ? height - p.y : Infinity]
        ]
        let best = 0
        let bestDistance = Infinity
        for (const entry of distances) {
            if (entry[1] < bestDistance) {
                best = entry[0]
                bestDistance = entry[1]
            }
        }
        return best
    }

    function edgePreview(edge) {
        const s = Theme.scaled(26)
        if (edge === Qt.LeftEdge || edge === Qt.RightEdge)
            return { collapse: true, x: edge === Qt.LeftEdge ? 0 : Math.max(0, dock.width - s), y: 0, width: s,
                     height: dock.height }
        return { collapse: true, x: 0, y: edge === Qt.TopEdge ? 0 : Math.max(0, dock.height - s), width: dock.width,
                 height: s }
    }

    function placementAt(key, globalX, globalY) {
        if (dock.maximizedPanel !== "")
            return null
        const p = DockTree.nodeOf(dock.dockPlacement(key, globalX, globalY))
        if (!p || p.targetPanel === DockTree.textOf(key))
            return null
        if (p.swap) {
            p.swap = false
            p.asTab = true
        }
        return p
    }

    function updateDrag(key, globalX, globalY) {
        if (!interactive)
            return
        draggingPanel = DockTree.textOf(key)
        const edge = edgeAt(globalX, globalY)
        dropPreview = edge !== 0 ? edgePreview(edge) : placementAt(key, globalX, globalY)
    }

    function cancelDrag() {
        draggingPanel = ""
        dropPreview = null
    }

    function finishDrag(key, globalX, globalY) {
        const name = DockTree.textOf(key)
        const edge = edgeAt(globalX, globalY)
        const placement = placementAt(name, globalX, globalY)
        const p = root.mapFromGlobal(Number(globalX), Number(globalY))
        const outside = !(p.x >= 0 && p.y >= 0 && p.x <= width && p.y <= height)
        cancelDrag()
        later(() => root.applyDrop(name, edge, placement, outside, globalX, globalY))
    }

    function applyDrop(name, edge, placement, outside, globalX, globalY) {
        if (shuttingDown || !interactive)
            return
        if (edge !== 0) {
            collapsePanels([name], edge)
        } else if (placement) {
            captureLayout()
            const tree = dock.insertAtTarget(dock.removePanel(savedTree, name), name, placement.targetPanel,
                                             placement.orientation, placement.before, 0.5, placement.asTab)
            // A tree that would lose or double a panel is refused.
            if (!validTree(tree))
                return
            savedTree = tree
            const floating = storedMap(floatingPanels)
            floating[name] = false
            floatingPanels = floating
            rebuild()
        } else if (outside && !isFloating(name)) {
            detachPanel(name, globalX, globalY)
        }
    }

    function openPanelMenu(key, item, x, y) {
        if (!interactive)
            return
        contextPanel = DockTree.textOf(key)
        panelMenu.parent = item
        panelMenu.popup(item, x, y)
    }

    function titleMap() {
        const out = {}
        const count = panelCount()
        for (let i = 0; i < count; ++i)
            out[keyAt(i)] = panelTitles[i]
        return out
    }

    function lockMap() {
        const out = {}
        if (interactive)
            return out
        const count = panelCount()
        for (let i = 0; i < count; ++i)
            out[keyAt(i)] = true
        return out
    }

    onPanelAvailabilityChanged: {
        if (ready)
            rebuild()
    }
    Component.onCompleted: later(() => root.initialize())
    Component.onDestruction: {
        save(true)
        shuttingDown = true
    }

    data: Item {
        id: internals
        anchors.fill: parent

        Item {
            id: panelStore
            objectName: "panelStore"
            width: 1
            height: 1
            visible: false
        }

        Settings {
            id: workspaceSettings
        }

        Timer {
            id: saveDelay
            objectName: "saveTimer"
            interval: 500
            onTriggered: root.save(false)
        }

        Connections {
            target: root.ownerWindow
            ignoreUnknownSignals: true
            function onClosing() {
                root.captureLayout()
                root.save(true)
            }
        }

        WorkspaceEdgeStrip {
            id: leftStrip
            objectName: "leftStrip"
            workspace: root
            edge: Qt.LeftEdge
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: implicitWidth
        }

        WorkspaceEdgeStrip {
            id: rightStrip
            objectName: "rightStrip"
            workspace: root
            edge: Qt.RightEdge
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: implicitWidth
        }

        WorkspaceEdgeStrip {
            id: topStrip
            objectName: "topStrip"
            workspace: root
            edge: Qt.TopEdge
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: leftStrip.width
            anchors.rightMargin: rightStrip.width
            height: implicitHeight
        }

        WorkspaceEdgeStrip {
            id: bottomStrip
            objectName: "bottomStrip"
            workspace: root
            edge: Qt.BottomEdge
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: leftStrip.width
            anchors.rightMargin: rightStrip.width
            height: implicitHeight
        }

        AppMenu {
            id: panelMenu
            objectName: "panelMenu"

            readonly property bool panelChosen: root.panelIndex(root.contextPanel) >= 0

            AppMenuItem {
                objectName: "collapseLeftItem"
                text: "Свернуть к левому краю"
                enabled: panelMenu.panelChosen
                onTriggered: root.collapsePanels([root.contextPanel], Qt.LeftEdge)
            }
            AppMenuItem {
                objectName: "collapseRightItem"
                text: "Свернуть к правому краю"
                enabled: panelMenu.panelChosen
                onTriggered: root.collapsePanels([root.contextPanel], Qt.RightEdge)
            }
            AppMenuItem {
                objectName: "collapseTopItem"
                text: "Свернуть к верхнему краю"
                enabled: panelMenu.panelChosen
                onTriggered: root.collapsePanels([root.contextPanel], Qt.TopEdge)
            }
            AppMenuItem {
                objectName: "collapseBottomItem"
                text: "Свернуть к нижнему краю"
                enabled: panelMenu.panelChosen
                onTriggered: root.collapsePanels([root.contextPanel], Qt.BottomEdge)
            }
            AppMenuItem {
                objectName: "windowItem"
                text: root.isFloating(root.contextPanel) ? "Вернуть в рабочую область" : "Открыть отдельным окном"
                enabled: panelMenu.panelChosen
                onTriggered: {
                    if (root.isFloating(root.contextPanel))
                        root.returnPanel(root.contextPanel)
                    else
                        root.detachPanel(root.contextPanel, NaN, NaN)
                }
            }
            AppMenuSeparator {}
            AppMenuItem {
                objectName: "returnAllItem"
                text: "Вернуть все панели в окно"
                onTriggered: root.returnAllPanels()
            }
            AppMenuItem {
                objectName: "resetItem"
                text: "Восстановить стандартную раскладку    Ctrl+0"
                onTriggered: root.resetLayout()
            }
        }

        DockLayout {
            id: dock
            objectName: "workspaceDock"
            anchors.fill: parent
            anchors.leftMargin: leftStrip.width
            anchors.rightMargin: rightStrip.width
            anchors.topMargin: topStrip.height
            anchors.bottomMargin: bottomStrip.height
            collapsiblePanels: true
            minimumSplitRatio: 0.02
            tabDraggingEnabled: root.interactive
            customPanelTitles: root.titleMap()
            lockedPanels: root.lockMap()

            onPanelDragStarted: (panel, globalX, globalY) => root.updateDrag(panel, globalX, globalY)
            onPanelDragUpdated: (globalX, globalY) => {
                // A drag that Escape ended stays ended.
                if (root.draggingPanel !== "")
                    root.updateDrag(root.draggingPanel, globalX, globalY)
            }
            onPanelDragFinished: (panel, globalX, globalY) => {
                if (root.draggingPanel === panel)
                    root.finishDrag(panel, globalX, globalY)
            }
            onPanelDragCanceled: root.cancelDrag()
            onLayoutEdited: root.captureLayout()
            onCollapseRequested: (panels, edge) => {
                const names = []
                for (let i = 0; i < panels.length; ++i)
                    names.push(DockTree.textOf(panels[i]))
                root.later(() => {
                    if (!root.shuttingDown)
                        root.collapsePanels(names, edge)
                })
            }

            Rectangle {
                id: previewFrame
                objectName: "dropPreview"
                readonly property var record: DockTree.nodeOf(root.dropPreview)
                readonly property bool shown: record !== null
                z: 10000
                visible: shown
                x: shown ? record.x : 0
                y: shown ? record.y : 0
                width: shown ? record.width : 0
                height: shown ? record.height : 0
                color: Qt.rgba(Theme.selectionSurfaceColor.r, Theme.selectionSurfaceColor.g,
                               Theme.selectionSurfaceColor.b, 0.8)
                border.width: Theme.focusBorderWidth
                border.color: Theme.accentColor

                Text {
                    objectName: "dropPreviewLabel"
                    anchors.centerIn: parent
                    width: Math.max(0, previewFrame.width - Theme.scaled(12))
                    visible: previewFrame.shown && !previewFrame.record.collapse
                    text: previewFrame.shown && previewFrame.record.asTab ? "Добавить как вкладку"
                                                                            : "Разместить рядом"
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textColor
                    font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                }
            }
        }

        Text {
            id: hint
            objectName: "emptyHint"
            anchors.centerIn: dock
            width: Math.max(0, dock.width - Theme.scaled(24))
            visible: root.ready && dock.layoutTree === null
            text: "Верните панель щелчком по вкладке у края. Ctrl+0 восстанавливает стандартную раскладку."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.secondaryTextColor
            font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
        }

        // The linter of Qt 6.4 does not see the workspace's id from inside the
        // delegate (hence the marks).
        // qmllint disable unqualified
        Instantiator {
            id: frames
            model: root.contentPanels

            WorkspacePanel {
                required property int index
                required property var modelData
                workspace: root
                panelKey: root.keyAt(index)
                content: modelData
            }
        }
        // qmllint enable unqualified

        Shortcut {
            objectName: "resetShortcut"
            sequence: "Ctrl+0"
            context: Qt.WindowShortcut
            enabled: root.visible && root.interactive
            onActivated: root.resetLayout()
        }

        Shortcut {
            objectName: "escapeShortcut"
            sequence: "Escape"
            context: Qt.WindowShortcut
            enabled: root.visible && (dock.maximizedPanel !== "" || root.draggingPanel !== "")
            onActivated: {
                root.cancelDrag()
                dock.maximizedPanel = ""
            }
        }
    }
}
