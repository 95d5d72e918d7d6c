// The panel registry's look-ups and the panel commands of the explorer:
// showing, hiding, detaching, docking and maximising panels.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

// A number member of a pane; 0 without the pane or the member.
function paneNumber(pane, member) {
    const value = pane ? Number(pane[member]) : NaN
    return isFinite(value) ? value : 0
}

function paneText(pane, member, fallback) {
    const value = pane ? pane[member] : undefined
    return typeof value === "string" ? value : fallback
}

// Header rows of the panes, found once: the first item (breadth first, a few
// levels down) that answers `accept`. The panes are built with the explorer,
// so their headers never change.
const headerRowCache = Object.create(null)

function headerRow(pane, key, accept) {
    if (!pane)
        return null
    const cacheKey = pane.objectName + ":" + key
    if (cacheKey in headerRowCache)
        return headerRowCache[cacheKey]
    let level = [pane]
    let found = null
    for (let depth = 0; depth < 5 && found === null && level.length > 0; ++depth) {
        const next = []
        for (const item of level) {
            const children = item.children
            for (let i = 0; i < children.length && found === null; ++i) {
                if (accept(children[i]))
                    found = children[i]
                else
                    next.push(children[i])
            }
            if (found !== null)
                break
        }
        level = next
    }
    // Not found yet (a pane still being built) is looked for again.
    if (found !== null)
        headerRowCache[cacheKey] = found
    return found
}

// The width a row of the pane's header needs with the pane's margins, which
// lie alike on both sides of it: its left offset counted twice.
function rowWithMargins(pane, row, width) {
    if (!row)
        return 0
    let offset = 0
    for (let item = row; item && item !== pane; item = item.parent)
        offset += item.x
    return Math.ceil(width + 2 * Math.max(0, offset))
}

// The title bar of a pane: an item with the least width of a PanelTitleBar.
function isTitleBar(item) {
    return typeof item.leastWidth === "number" && typeof item.titleElided === "boolean"
}

// The least width of each panel's header: its title whole beside its
// controls, and for the route its filter buttons whole; 0 for a pane
// without such a header.
function headerLeastWidths() {
    const widths = Object.create(null)
    for (const name of Object.keys(panes)) {
        const pane = panes[name]
        const bar = headerRow(pane, "titleBar", isTitleBar)
        widths[name] = bar ? rowWithMargins(pane, bar, bar.leastWidth) : 0
    }
    const filters = headerRow(routePane, "filters", item => item.objectName === "routeFilterButtons")
    if (filters)
        widths.route = Math.max(widths.route, rowWithMargins(routePane, filters, filters.implicitWidth))
    return widths
}

// The header action of a panel's tab group; null without its pane.
function headerActionFor(name) {
    if (name === "oscilloscope")
        return paneComponent(scopePane, "pauseButton")
    if (name === "liveSpectrum")
        return paneComponent(liveSpectrumView, "pauseButton")
    if (name === "trends")
        return paneComponent(trendsPane, "modeButtons")
    return null
}

function tabActionsForPanel(panel) {
    const name = typeof panel === "string" ? panel : String(panel)
    if (Object.keys(panelTitles).indexOf(name) < 0)
        return null
    const title = panelTitles[name]
    let helpTitle = title
    let helpText = ""
    if (name === "spectrum" || name === "markers") {
        const pane = panes[name]
        helpTitle = paneText(pane, "panelHelpTitle", title)
        helpText = paneText(pane, "panelHelpText", "")
    } else if (name === "signal") {
        helpText = paneText(embeddedSignalChart, "helpText", "")
    } else {
        helpText = fixedHelpTexts[name]
    }
    const token = lifeToken
    const view = explorer
    return {
        title: title,
        locked: panelLocked(name),
        helpTitle: helpTitle,
        helpText: helpText,
        headerAction: headerActionFor(name),
        toggleLock: locked => {
            if (token.alive)
                view.setPanelLocked(name, locked)
        },
        maximize: () => {
            if (token.alive)
                view.togglePanelMaximized(name)
        },
        close: () => {
            if (token.alive)
                view.closeWorkspacePanel(name)
        },
        settings: name !== "markers" ? null : () => {
            if (token.alive)
                view.openMarkerSettings()
        }
    }
}

function panelHasSharedFrame(item) {
    return !!item && !!item.parent && item.parent.sharedPanelFrame === true
}

function panelLocked(name) {
    return !workspaceController.panelDetached(name)
}

// The requested state is not used: the lock button toggles docking.
function setPanelLocked(name, locked) {
    workspaceController.toggleDetached(name)
}

function detachRoute(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("route", x, y, offsetX, offsetY)
}

function detachRecords(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("records", x, y, offsetX, offsetY)
}

function detachSpectrum(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("spectrum", x, y, offsetX, offsetY)
}

function detachTrends(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("trends", x, y, offsetX, offsetY)
}

function detachSignal(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("signal", x, y, offsetX, offsetY)
}

function detachMarkersPanel(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("markers", x, y, offsetX, offsetY)
}

function detachMnemonic(x, y, offsetX, offsetY) {
    workspaceController.detachPanel("mnemonic", x, y, offsetX, offsetY)
}

function setPanelDetached(panelName, detached) {
    workspaceController.setPanelDetached(panelName, detached)
}

function panelDetached(panelName) {
    return workspaceController.panelDetached(panelName)
}

function workspacePanelOpen(panelName) {
    return workspaceController.workspacePanelOpen(panelName)
}

// Opens the messages panel once the controller is ready, retried on each
// later turn while it is in a transition or has not loaded its state.
function openMessages() {
    if (workspaceController.shutdownSaved || !workspaceActive)
        return
    if (workspaceController.transitioning || !workspaceController.stateLoaded) {
        later(() => explorer.openMessages())
        return
    }
    if (maximizedPanel !== "" && maximizedPanel !== "messages")
        maximizedPanel = ""
    workspaceController.openWorkspacePanel("messages")
}

function openWorkspacePanel(panelName) {
    if (panelName === "mnemonic")
        showObject3DWorkspace()
    else
        workspaceController.openWorkspacePanel(panelName)
}

function closeWorkspacePanel(panelName) {
    if (panelName === "mnemonic")
        hideObject3DWorkspace()
    else
        workspaceController.closeWorkspacePanel(panelName)
}

function toggleWorkspacePanel(panelName) {
    if (panelName === "mnemonic") {
        if (workspaceController.workspacePanelOpen("mnemonic"))
            closeWorkspacePanel("mnemonic")
        else
            showObject3DWorkspace()
        return
    }
    workspaceController.toggleWorkspacePanel(panelName)
}

// Shows the scheme switched to the node (else the selected, the scheme's
// or the bridge's node) and, unless told otherwise, opens its panel.
function showObject3DWorkspace(requestedNode, activatePanel) {
    let node = requestedNode ? requestedNode : selectionController.selectedNode
    if (!node)
        node = mnemonicNavigation.currentNode
    if (!node)
        node = kvrdAdapter.node
    if (node)
        mnemonicNavigation.visitNode(node)
    object3DInitialized = true
    object3DActive = true
    if (activatePanel !== false)
        workspaceController.openWorkspacePanel("mnemonic")
}

// Hides and releases the scheme; nothing when it is neither shown nor open.
function hideObject3DWorkspace() {
    if (!object3DActive && !workspaceController.workspacePanelOpen("mnemonic"))
        return
    const scheme = schemeItem()
    if (scheme && typeof scheme.cancelPreparation === "function")
        scheme.cancelPreparation()
    object3DInitialized = false
    object3DActive = false
    workspaceController.hideWorkspacePanel("mnemonic")
}

// Opens the live spectrum panel, showing a point node there, and
// connects the device it then shows.
function openLiveSpectrum(node) {
    if (node && recordsController.isPointNode(node) === true)
        liveSpectrumView.openPoint(normalizedUuid(node.uuid))
    workspaceController.openWorkspacePanel("liveSpectrum")
    if (String(liveSpectrumView.deviceUuid) !== "")
        livePlotSelection.connectDevice(liveSpectrumView.deviceUuid)
}

function handleDockWindowClosed(panelName) {
    workspaceController.handleDockWindowClosed(panelName)
}

function restoreDockPanel(panelName) {
    workspaceController.restoreDockPanel(panelName)
}

function dockWindow(panelName) {
    return workspaceController.dockWindow(panelName)
}

function updateDockDropPreview(name, globalX, globalY) {
    workspaceController.updateDockDrop(name, globalX, globalY)
}

function finishDockDrop(name, globalX, globalY) {
    workspaceController.finishDockDrop(name, globalX, globalY)
}

function restoreDefaultPanelLayout() {
    object3DInitialized = false
    object3DActive = false
    workspaceController.restoreDefaultLayout()
}

function togglePanelMaximized(panelName) {
    workspaceController.togglePanelMaximized(panelName)
}

// Cancels a running drag, else restores a maximised panel of the active
// detached window, else the main one; false when there was nothing to do.
function restoreExpandedPanel() {
    if (workspaceController.embeddedDragPanel !== "") {
        workspaceController.cancelEmbeddedDrag()
        return true
    }
    if (workspaceController.restoreActiveWorkspacePanel())
        return true
    if (maximizedPanel === "")
        return false
    maximizedPanel = ""
    later(() => explorer.forceActiveFocus())
    return true
}

// Steps to the previous (negative direction) or next record, wrapping.
function navigateRecord(direction) {
    const records = recordsController
    if (!records || records.hasRecords !== true)
        return false
    const moved = Number(direction) < 0 ? records.previous() : records.next()
    return moved === true
}

function openMarkerSettings() {
    const w = markersWindowObject
    if (w && typeof w.openMarkers === "function")
        w.openMarkers()
}

// The pane toggles: the live spectrum re-opens unless it is on screen,
// the messages panel opens through openMessages, three panels come
// forward while not on screen, the others toggle.
function handlePanelToggled(panel) {
    if (panel === "liveSpectrum") {
        if (workspaceController.workspacePanelOpen("liveSpectrum") && liveSpectrumView.panelShown)
            closeWorkspacePanel("liveSpectrum")
        else
            openLiveSpectrum(selectionController ? selectionController.selectedNode : null)
        return
    }
    if (panel === "messages" && !workspaceController.workspacePanelOpen("messages")) {
        openMessages()
        return
    }
    if ((panel === "pointTable" && !pointTablePane.visible) || (panel === "oscilloscope" && !scopePane.panelShown)
            || (panel === "signal" && !signalPane.visible)) {
        workspaceController.openWorkspacePanel(panel)
        return
    }
    toggleWorkspacePanel(panel)
}

function preparePanelShutdown() {
    livePlotSelection.closeAll()
    rememberContext()
    archiveOpenTimer.stop()
    classifierResultOpenTimer.stop()
    pendingClassifierResult = null
    const scheme = schemeItem()
    if (scheme && typeof scheme.cancelPreparation === "function")
        scheme.cancelPreparation()
    object3DInitialized = false
    object3DActive = false
    spectrumWorkspace.shutdown()
    workspaceController.cancelEmbeddedDrag()
    workspaceController.prepareForShutdown()
}
