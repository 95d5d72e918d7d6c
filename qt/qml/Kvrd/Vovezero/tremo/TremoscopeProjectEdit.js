// The route and selection held while the editor edits the open project,
// and their resumption.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

function handleProjectAboutToChange() {
    projectReplacing = true
    heldEditSelection = null
    liveSpectrumView.clearPoints()
    rememberContext()
    pendingRecordContext = null
    contextRestoreTimer.stop()
}

// An edit of the open project keeps its node objects, so the route rows
// are built again around the selected node for renames to reach them.
// An edit that left the bridge without a node ends here as a refresh.
function handleProjectChanged() {
    projectReplacing = false
    if (heldEditSelection !== null) {
        heldEditSelection = null
        routeController.heldRoute = null
        lastKvrdRefreshKey = ""
        handleKvrdRefreshed()
    }
    if (contextProject !== openProjectPath())
        beginContextRestore()
    else if (workspaceActive && !restoringWorkspaceContext && projectLoaded())
        routeController.rebuild(selectionController.selectedNode)
}

// The bridge lost its node while the same project stays open and no
// replacement was announced: the editor has detached it for an edit.
function bridgeDetachedForEdit() {
    return !projectReplacing && !restoringWorkspaceContext && isMissing(kvrdAdapter.node) && projectLoaded()
           && contextProject !== "" && contextProject === openProjectPath()
           && routeTreeModel.allRows.length > 0
}

// The edit may delete or replace any node: the selection and the level
// are kept by key and UUID, and the route rows let go of their nodes.
function holdRouteForEdit() {
    const node = selectionController.selectedNode
    const navigation = mnemonicNavigation
    const level = navigation.currentRow
    heldEditSelection = {
        uuid: node ? normalizedUuid(kvrdAdapter.nodeUuid(node)) : "",
        key: node ? String(navigation.keyForNode(node)) : "",
        mnemonicKey: String(navigation.currentKey),
        mnemonicUuid: level ? normalizedUuid(level.nodeId) : "",
        history: navigation.history.slice(),
        historyIndex: navigation.historyIndex,
        preservedSelectionKey: String(navigation.preservedSelectionKey)
    }
    lastKvrdRefreshKey = kvrdRefreshKey()
    routeController.release()
}

// The row of a kept key and UUID: the key while its row keeps the UUID,
// else the first row with the UUID.
function heldRow(key, uuid) {
    if (uuid === "")
        return null
    const byKey = key !== "" ? routeTreeModel.rowByKey(key) : null
    if (byKey && normalizedUuid(byKey.nodeId) === uuid)
        return byKey
    for (const row of routeTreeModel.allRows) {
        if (normalizedUuid(row.nodeId) === uuid)
            return row
    }
    return null
}

// The bridge has the project back (at its first root): the route is
// built again with the kept expansion, and the kept node, found by UUID,
// stays selected with its records; the bridge is pointed back at it and
// the mnemonic level comes back. A node the edit deleted falls back to
// the bridge's node, as after any refresh.
function resumeAfterEdit() {
    const held = heldEditSelection
    heldEditSelection = null
    const bridgeNode = kvrdAdapter.node
    routeController.rebuildHeld(bridgeNode)
    const row = heldRow(held.key, held.uuid)
    const node = row && row.sourceNode ? row.sourceNode : null
    if (!node) {
        lastKvrdRefreshKey = kvrdRefreshKey()
        routeController.select(routeController.currentRoot, bridgeNode, true)
        actOnBridgeNode(bridgeNode)
        return
    }
    const sameNode = selectionController.selectedNode === node
    restoringDiagnosticContext = true
    try {
        // The route is the node's own root; the node already selected keeps
        // its record.
        const branch = routeAdapter.parentBranch(node)
        routeController.select(branch.length > 0 ? branch[0] : node, node, true)
        if (kvrdAdapter.node !== node)
            kvrdAdapter.activateNode(node)
        const record = selectionController.selectedRecord
        kvrdAdapter.setCurrentResult(record && record.rawResult ? record.rawResult : null)
        lastKvrdRefreshKey = kvrdRefreshKey()
        restoreHeldMnemonic(held)
    } finally {
        restoringDiagnosticContext = false
    }
    // The same node keeps its records; a node the edit replaced by one
    // with the same UUID loads them anew.
    if (!sameNode)
        scheduleNodeRecords(node)
    routeController.prepareAllPointExceedances(resultAdapter, recordsController.resultTag)
    Qt.callLater(explorer.syncRouteSelection) // qmllint disable type
}

// The route panel's highlight follows the selected node's row, whose key
// an edit may have changed while the node stayed selected.
function syncRouteSelection() {
    routePane.syncSelectedNode()
}

// The kept level and its history while its row keeps key and UUID; the
// level alone when the row moved; nothing when it is gone.
function restoreHeldMnemonic(held) {
    const navigation = mnemonicNavigation
    const row = heldRow(held.mnemonicKey, held.mnemonicUuid)
    if (!row)
        return
    if (String(row.key) === held.mnemonicKey) {
        navigation.history = held.history
        navigation.historyIndex = held.historyIndex
        navigation.currentKey = held.mnemonicKey
    } else {
        navigation.visitKey(row.key)
    }
    const preserved = held.preservedSelectionKey
    navigation.preservedSelectionKey = preserved !== "" && routeTreeModel.rowByKey(preserved) ? preserved : ""
}
