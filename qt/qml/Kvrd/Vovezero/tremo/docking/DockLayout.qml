import QtQuick
// The style folder's Theme and controls; the linter of Qt 6.4 calls this
// import unused, but this folder needs it at run time.
import "../style"
import "DockTree.js" as DockTree
import "DockPlacement.js" as DockPlacement

// A docking area: shows `layoutTree` as nested splits, tab groups and single
// panels, built of DockNode items. It does not own the panels: a host binds
// each panel item's parent to slotForPanel(name), and the items only move
// between slots, so their inner state survives every rebuild. Panels that the
// tree does not show sit in `parkingArea`; one panel may be shown over the
// whole area (`maximizedPanel`).
//
// A rebuild builds the new tree invisibly in the second loader and publishes
// it 32 ms later in one step: the registry of slots is swapped and the panels
// move once. All tree assignments of one event-loop turn build one tree.
//
// The tree operations are pure functions over their arguments and this
// layout's settings (DockTree.js); hosts compute new trees with them and
// assign the result. Only rememberRatio, rememberTabSelection and
// swapVisiblePanels change the current tree in place.
Item {
    id: layout

    property var layoutTree: null
    property var customPanelTitles: ({})
    property var panelActionProvider: null
    property bool collapsiblePanels: false
    property real collapseThreshold: Theme.scaled(28)
    property var panelMinimumWidths: ({})
    // Panel name → least height in pixels, its header (or the tab bar of its
    // tab group) included.
    property var panelMinimumHeights: ({})
    property bool tabDraggingEnabled: false
    property real minimumSplitRatio: 0.18
    property var slotItems: Object.create(null)
    property int slotRevision: 0
    property int activeResizeCount: 0
    property bool rebuilding: false
    property var currentNode: null
    property var pendingNode: null
    property var pendingSlots: null
    property var lockedPanels: ({})
    property string maximizedPanel: ""
    // The panels of the published tree, and those of them that came into it
    // after the first tree, most recent last. Panels the host gives back after
    // they gave way for lack of room (`returningPanels`, until the next
    // publication) do not count as come in.
    property var shownPanels: []
    property var recentPanels: []
    property var returningPanels: []
    property string pendingHighlightPanel: ""
    property string highlightedPanel: ""
    property int highlightAttempts: 0

    readonly property alias parkingArea: parking
    readonly property alias maximizedArea: maximized
    readonly property alias rootNode: firstLoader
    readonly property alias nextNode: secondLoader
    readonly property alias returnHighlight: highlightFrame
    readonly property alias returnHighlightAnimation: highlightAnimation
    readonly property alias minimumWidthTimer: widthTimer
    readonly property alias highlightStartTimer: highlightTimer
    readonly property alias publishLayoutTimer: publishTimer
    readonly property alias rebuildTimer: buildTimer

    // Ticks of highlightStartTimer after which a highlight that found no
    // shown slot is given up.
    readonly property int highlightTickLimit: 32

    readonly property url dockNodeUrl: Qt.resolvedUrl("DockNode.qml")

    readonly property var defaultPanelTitles: ({
        route: "Маршрут",
        records: "Записи точки",
        spectrum: "Графики",
        trends: "Мастер-значения",
        signal: "Временной сигнал",
        oscilloscope: "Осциллограф",
        markers: "Маркеры",
        liveSpectrum: "Спектроанализатор",
        mnemonic: "Мнемосхема",
        pointTable: "Таблица показателей",
        object3d: "3D-модель",
        messages: "Сообщения"
    })

    signal panelDragStarted(string panel, real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal panelDragUpdated(real globalX, real globalY)
    signal panelDragFinished(string panel, real globalX, real globalY)
    signal panelDragCanceled()
    // `fit` is true when the least-size check asks (the panels lack room),
    // false for a divider the user dragged to the edge.
    signal collapseRequested(var panels, int edge, bool fit)
    // A least-size check found every shown panel at its least size.
    signal leastSizesHeld()
    signal layoutEdited()

    // Tree operations ---------------------------------------------------------

    function treeConfig() {
        return {
            minimumSplitRatio: minimumSplitRatio,
            collapsiblePanels: collapsiblePanels,
            panelMinimumWidths: panelMinimumWidths,
            panelMinimumHeights: panelMinimumHeights,
            lockedPanels: lockedPanels
        }
    }

    function removePanel(node, panelName) {
        return DockTree.removePanel(treeConfig(), node, panelName)
    }

    function containsPanel(node, panelName) {
        return DockTree.containsPanel(node, panelName)
    }

    function containsAllPanels(node, panelNames) {
        return DockTree.containsAllPanels(node, panelNames)
    }

    function collectPanels(node) {
        return DockTree.collectPanels(node)
    }

    // Without `sourceTree` the current tree; an explicit null is an empty tree.
    function panelPlacements(panelName, sourceTree) {
        return DockTree.panelPlacements(treeConfig(), arguments.length < 2 ? layoutTree : sourceTree, panelName)
    }

    function insertBesidePanelGroup(node, panelName, placement, anchors) {
        return DockTree.insertBesidePanelGroup(treeConfig(), node, panelName, placement, anchors)
    }

    function insertIntoTabs(node, panelName, anchors) {
        return DockTree.insertIntoTabs(treeConfig(), node, panelName, anchors)
    }

    function treeWithPanelAtSavedPlacement(panelName, placements) {
        return DockTree.treeWithPanelAtSavedPlacement(treeConfig(), layoutTree, panelName, placements)
    }

    function insertAtTarget(node, panelName, targetPanel, orientation, before, ratio, asTab) {
        return DockTree.insertAtTarget(treeConfig(), node, panelName, targetPanel, orientation, before, ratio, asTab)
    }

    function treeWithoutPanel(panelName) {
        return removePanel(layoutTree, panelName)
    }

    function treeWithPanel(panelName, targetPanel, orientation, before, ratio, asTab) {
        return insertAtTarget(removePanel(layoutTree, panelName), panelName, targetPanel, orientation, before,
                              boundedRatio(ratio), !!asTab)
    }

    function boundedRatio(value) {
        return DockTree.boundedRatio(treeConfig(), value)
    }

    // Writes a dragged divider's share into the split record in place.
    function rememberRatio(node, value) {
        const split = DockTree.nodeOf(node)
        if (!split)
            return
        const bounded = boundedRatio(value)
        if (Math.abs(bounded - DockTree.numberOf(split.ratio)) < 0.0001)
            return
        split.ratio = bounded
        layoutEdited()
    }

    function rememberTabSelection(panelName) {
        DockTree.markTabSelection(layoutTree, DockTree.textOf(panelName), 0)
        if (!rebuilding)
            layoutEdited()
    }

    function nodeContainsLockedPanel(node) {
        return DockTree.nodeContainsLockedPanel(treeConfig(), node)
    }

    function minimumNodeWidth(node) {
        return DockTree.minimumNodeWidth(treeConfig(), node)
    }

    function minimumNodeHeight(node) {
        return DockTree.minimumNodeHeight(treeConfig(), node)
    }

    // Rebuild and publication --------------------------------------------------

    function rebuild() {
        rebuilding = true
        buildTimer.restart()
    }

    function clearLoader(loader) {
        loader.active = false
        loader.source = ""
    }

    function buildPendingTree() {
        publishTimer.stop()
        const target = currentNode === firstLoader ? secondLoader : firstLoader
        clearLoader(target)
        pendingSlots = Object.create(null)
        pendingNode = target
        if (!DockTree.nodeOf(layoutTree)) {
            // Every panel is parked at once, before the shown tree goes.
            slotItems = Object.create(null)
            slotRevision += 1
            const shown = currentNode
            currentNode = null
            pendingNode = null
            pendingSlots = null
            if (shown)
                clearLoader(shown)
            rebuilding = false
            return
        }
        target.active = true
        target.setSource(dockNodeUrl, { manager: layout, nodeData: layoutTree })
        // A layout created inside an asynchronous incubation (an asynchronous
        // Loader further up) loads its nodes asynchronously too; the build
        // then goes on when the node tree is ready.
        if (target.status !== Loader.Loading)
            finishPendingBuild(target)
    }

    function finishPendingBuild(target) {
        if (target !== pendingNode)
            return
        if (target.status !== Loader.Ready || !target.item) {
            clearLoader(target)
            pendingNode = null
            pendingSlots = null
            rebuilding = false
            return
        }
        publishTimer.restart()
    }

    // A panel that comes into the tree is remembered as the most recent one;
    // those of the first tree and those given back are not.
    function noteShownPanels() {
        const now = collectPanels(layoutTree)
        if (currentNode !== null) {
            const added = now.filter(name => shownPanels.indexOf(name) < 0 && returningPanels.indexOf(name) < 0)
            recentPanels = recentPanels.filter(name => now.indexOf(name) >= 0 && added.indexOf(name) < 0).concat(added)
        }
        shownPanels = now
        returningPanels = []
    }

    // The host is about to show these panels again in the places they left
    // for lack of room.
    function noteReturningPanels(names) {
        returningPanels = returningPanels.concat(DockTree.namesOf(names))
    }

    function publishPendingTree() {
        if (!pendingNode)
            return
        noteShownPanels()
        const previous = currentNode
        currentNode = pendingNode
        slotItems = pendingSlots
        slotRevision += 1
        pendingSlots = null
        pendingNode = null
        rebuilding = false
        const root = currentNode.item
        if (root && typeof root.activateLayout === "function")
            root.activateLayout()
        if (previous && previous !== currentNode)
            clearLoader(previous)
    }

    // Slot registry ----------------------------------------------------------

    function copySlots() {
        const copy = Object.create(null)
        for (const name in slotItems)
            copy[name] = slotItems[name]
        return copy
    }

    function registerSlot(panelName, item) {
        const name = DockTree.textOf(panelName)
        if (pendingSlots !== null) {
            pendingSlots[name] = item
            return
        }
        if (slotItems[name] === item)
            return
        const copy = copySlots()
        copy[name] = item
        slotItems = copy
        slotRevision += 1
    }

    function unregisterSlot(panelName, item) {
        const name = DockTree.textOf(panelName)
        if (pendingSlots !== null && pendingSlots[name] === item) {
            delete pendingSlots[name]
            return
        }
        if (slotItems[name] !== item)
            return
        const copy = copySlots()
        delete copy[name]
        slotItems = copy
        slotRevision += 1
    }

    function registeredSlot(panelName) {
        const slot = slotItems[DockTree.textOf(panelName)]
        return slot ? slot : null
    }

    function slotForPanel(panelName) {
        const name = DockTree.textOf(panelName)
        if (maximizedPanel !== "" && name === maximizedPanel)
            return maximized
        const slot = registeredSlot(name)
        return slot ? slot : parking
    }

    function panelGeometry(panelName) {
        const name = DockTree.textOf(panelName)
        if (maximizedPanel !== "" && name === maximizedPanel)
            return { width: maximized.width, height: maximized.height }
        const slot = registeredSlot(name)
        return slot ? { width: slot.width, height: slot.height } : null
    }

    function panelIsDocked(panelName) {
        return containsPanel(layoutTree, panelName)
    }

    // A custom title wins when the map holds the name with any value but
    // undefined; names are looked up as own keys only.
    function panelTitle(panelName) {
        const name = DockTree.textOf(panelName)
        const custom = DockTree.nodeOf(customPanelTitles)
        if (custom && DockTree.hasOwn(custom, name) && custom[name] !== undefined)
            return DockTree.textOf(custom[name])
        if (DockTree.hasOwn(defaultPanelTitles, name))
            return defaultPanelTitles[name]
        return name
    }

    function panelLocked(panelName) {
        return DockTree.panelLocked(treeConfig(), panelName)
    }

    // Exchanges two panels shown as single-panel leaves, without a rebuild.
    // The caller saves: layoutEdited is not emitted.
    function swapVisiblePanels(firstName, secondName) {
        const a = DockTree.textOf(firstName)
        const b = DockTree.textOf(secondName)
        const slotA = registeredSlot(a)
        const slotB = registeredSlot(b)
        if (!slotA || !slotB || a === b || maximizedPanel !== "")
            return false
        const leafA = DockTree.findLeaf(layoutTree, a, 0)
        const leafB = DockTree.findLeaf(layoutTree, b, 0)
        if (!leafA || !leafB)
            return false
        leafA.panel = b
        leafB.panel = a
        slotA.panelName = b
        slotB.panelName = a
        const copy = copySlots()
        copy[a] = slotB
        copy[b] = slotA
        slotItems = copy
        slotRevision += 1
        return true
    }

    // Return highlight ---------------------------------------------------------

    function highlightPanel(panelName) {
        pendingHighlightPanel = DockTree.textOf(panelName)
        highlightAttempts = 0
        highlightTimer.restart()
    }

    function highlightTick() {
        const slot = slotForPanel(pendingHighlightPanel)
        if (slot !== parking && slot.visible && slot.width > 4 && slot.height > 4) {
            highlightedPanel = pendingHighlightPanel
            pendingHighlightPanel = ""
            highlightTimer.stop()
            highlightAnimation.restart()
            return
        }
        highlightAttempts += 1
        if (highlightAttempts >= highlightTickLimit) {
            pendingHighlightPanel = ""
            highlightTimer.stop()
        }
    }

    // Minimum size check --------------------------------------------------------

    function scheduleMinimumWidthCheck() {
        if (collapsiblePanels)
            widthTimer.restart()
    }

    // The panel names of the least sizes: those of panelMinimumWidths in key
    // order, then those only panelMinimumHeights names; the panels that came
    // into the tree last go to the end, most recent last, and those larger
    // than the whole layout to the front. The order is the order in which
    // panels that do not fit give way, so a panel just opened stays and
    // others make room for it, unless it has no room even alone.
    function minimumSizeNames() {
        const names = []
        for (const map of [DockTree.nodeOf(panelMinimumWidths), DockTree.nodeOf(panelMinimumHeights)]) {
            for (const name of map ? Object.keys(map) : []) {
                if (names.indexOf(name) < 0)
                    names.push(name)
            }
        }
        const larger = names.filter(name => DockTree.configuredSize(panelMinimumWidths, name) > width + 1
                                            || DockTree.configuredSize(panelMinimumHeights, name) > height + 1)
        const recent = recentPanels.filter(name => names.indexOf(name) >= 0 && larger.indexOf(name) < 0)
        return larger.concat(names.filter(name => larger.indexOf(name) < 0 && recent.indexOf(name) < 0), recent)
    }

    // Whether a shown panel lacks its least size: its slot is narrower than
    // its least width, its area (its tab group's for a tab) lower than its
    // least height, or a split above it shorter than its children's least
    // sizes, where the panel's own least size counts in them (not where it
    // stands beside a longer column or row).
    function panelSqueezed(name, slot) {
        const minimumWidth = DockTree.configuredSize(panelMinimumWidths, name)
        const minimumHeight = DockTree.configuredSize(panelMinimumHeights, name)
        const area = slot.tabGroup ? slot.tabGroup : slot
        if ((minimumWidth > 0 && slot.width + 1 < minimumWidth)
                || (minimumHeight > 0 && area.height + 1 < minimumHeight))
            return true
        for (let item = slot.parent; item && item !== layout; item = item.parent) {
            if (typeof item.holdsLeastSizes === "function" && !item.holdsLeastSizes()
                    && DockTree.panelCountsInLeastSize(treeConfig(), item.nodeData, name, item.horizontal))
                return true
        }
        return false
    }

    // Asks the host to collapse the first panel (in the order above) that
    // lacks its least size, towards the nearer side. One panel per check: the
    // host's collapse rebuilds the tree, and the publication schedules the
    // next check. A check that finds every panel held says so, so that the
    // host may give back panels that gave way. Nothing happens before the
    // layout has a size.
    function checkMinimumWidths() {
        if (!collapsiblePanels || rebuilding || activeResizeCount > 0 || !(width > 0) || !(height > 0))
            return
        for (const name of minimumSizeNames()) {
            const slot = slotForPanel(name)
            if (slot === parking || !slot.visible || !panelSqueezed(name, slot))
                continue
            const middle = slot.mapToItem(layout, slot.width / 2, 0)
            collapseRequested([name], middle.x < width / 2 ? 2 : 4, true)
            return
        }
        leastSizesHeld()
    }

    // Drop placement ---------------------------------------------------------

    function dockPlacement(panelName, globalX, globalY) {
        const p = mapFromGlobal(Number(globalX), Number(globalY))
        const areas = []
        for (const name in slotItems) {
            const slot = slotItems[name]
            if (!slot || !slot.visible || !(slot.width > 0) || !(slot.height > 0))
                continue
            const group = slot.tabGroup ? slot.tabGroup : null
            const area = group ? group : slot
            const origin = area.mapToItem(layout, 0, 0)
            areas.push({
                panel: name, x: origin.x, y: origin.y, width: area.width, height: area.height,
                inTabs: group !== null, slotTop: slot.mapToItem(layout, 0, 0).y
            })
        }
        return DockPlacement.placementAt(p.x, p.y, width, height, DockTree.nodeOf(layoutTree) !== null, areas)
    }

    onLayoutTreeChanged: rebuild()
    onMaximizedPanelChanged: slotRevision += 1
    onPanelMinimumWidthsChanged: scheduleMinimumWidthCheck()
    onPanelMinimumHeightsChanged: scheduleMinimumWidthCheck()
    onSlotRevisionChanged: scheduleMinimumWidthCheck()
    onActiveResizeCountChanged: {
        if (activeResizeCount === 0)
            scheduleMinimumWidthCheck()
    }
    onRebuildingChanged: {
        if (!rebuilding)
            scheduleMinimumWidthCheck()
    }
    Component.onCompleted: rebuild()

    Timer {
        id: buildTimer
        objectName: "rebuildTimer"
        interval: 0
        onTriggered: layout.buildPendingTree()
    }

    Timer {
        id: publishTimer
        objectName: "publishLayoutTimer"
        interval: 32
        onTriggered: layout.publishPendingTree()
    }

    Timer {
        id: widthTimer
        objectName: "minimumWidthTimer"
        interval: 50
        onTriggered: layout.checkMinimumWidths()
    }

    Timer {
        id: highlightTimer
        objectName: "highlightStartTimer"
        interval: 16
        repeat: true
        onTriggered: layout.highlightTick()
    }

    Item {
        id: parking
        objectName: "parkingArea"
        width: 1
        height: 1
        visible: false
    }

    Loader {
        id: firstLoader
        objectName: "rootNode"
        anchors.fill: parent
        active: false
        asynchronous: false
        visible: layout.maximizedPanel === ""
        opacity: layout.currentNode === firstLoader ? 1 : 0
        enabled: layout.currentNode === firstLoader
        onStatusChanged: {
            if (status !== Loader.Loading && status !== Loader.Null && layout.pendingNode === firstLoader)
                layout.finishPendingBuild(firstLoader)
        }
    }

    Loader {
        id: secondLoader
        objectName: "nextNode"
        anchors.fill: parent
        active: false
        asynchronous: false
        visible: layout.maximizedPanel === ""
        opacity: layout.currentNode === secondLoader ? 1 : 0
        enabled: layout.currentNode === secondLoader
        onStatusChanged: {
            if (status !== Loader.Loading && status !== Loader.Null && layout.pendingNode === secondLoader)
                layout.finishPendingBuild(secondLoader)
        }
    }

    Item {
        id: maximized
        objectName: "maximizedArea"
        anchors.fill: parent
        z: 100
        visible: layout.maximizedPanel !== ""
    }

    PanelBorder {
        id: highlightFrame
        objectName: "returnHighlight"
        parent: layout.slotForPanel(layout.highlightedPanel)
        anchors.margins: 1
        border.width: 2
        border.color: Theme.accentColor
        radius: Theme.forDensity(Theme.densityMode).panelRadius
        opacity: 0
        visible: opacity > 0
    }

    SequentialAnimation {
        id: highlightAnimation
        NumberAnimation {
            target: highlightFrame
            property: "opacity"
            from: 0
            to: 1
            duration: 100
        }
        PauseAnimation {
            duration: 250
        }
        NumberAnimation {
            target: highlightFrame
            property: "opacity"
            to: 0
            duration: Theme.panelHighlightDuration
            easing.type: Easing.OutCubic
        }
    }
}
