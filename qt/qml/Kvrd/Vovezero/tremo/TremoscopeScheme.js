// The live point plots, the scheme (3D and mnemonic) and its navigation, and
// the classifier result opened in the graphs pane.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

// Opens, or brings to the front, the oscilloscope window of one channel
// of a node; a channel without a live input opens nothing.
function addPointPlot(node, channelIndex) {
    livePlotSelection.openWindow(node, Number(channelIndex))
}

// The show-values switch of the point table, stored at once.
function setShowPointValues(enabled) {
    livePlotSelection.setShowPointValues(enabled)
}

// The scheme view follows the navigation's key once it is loaded.
function forwardNavigationKey() {
    const item = schemeItem()
    if (item && item.navigationKey !== undefined)
        item.navigationKey = mnemonicNavigation.currentKey
}

// A node's name as text; "" without a node or a name.
function schemeNodeName(node) {
    const name = node ? kvrdAdapter.nodeProperty(node, "name") : undefined
    return isMissing(name) ? "" : String(name)
}

// Loads the scheme view, the scheme workspace with the 3D module, else its
// fallback page, with its context as initial values: the workspace loads its
// model as soon as it is complete, before handSchemeContext runs, and on its
// defaults (the root context's session, the bridge's active node) it would
// load that node's model, or ask another session.
function loadSchemeView(loader) {
    const context = { selectedNode: object3DSelectedNode, routeModel: routeTreeModel }
    let view = "views/Object3DUnavailable.qml"
    if (session && session.quick3DAvailable === true) {
        view = "views/Object3DWorkspace.qml"
        context.session = session
        context.livePlotSelection = livePlotSelection
        context.navigationKey = mnemonicNavigation.currentKey
        context.workspaceActive = explorer.workspaceActive
    }
    loader.setSource(Qt.resolvedUrl(view), context)
    loader.active = true
}

// Hands a freshly loaded scheme view its context; members the view does
// not declare are left out.
function handSchemeContext(item) {
    if (!item)
        return
    if ("workspaceActive" in item)
        item.workspaceActive = Qt.binding(() => explorer.workspaceActive)
    // The explorer's own session (the host's), which the view's default
    // (the root context's) need not be.
    if ("session" in item && session)
        item.session = session
    if ("livePlotSelection" in item && livePlotSelection)
        item.livePlotSelection = livePlotSelection
    item.selectedNode = object3DSelectedNode
    item.routeModel = routeTreeModel
    if ("navigationKey" in item)
        item.navigationKey = mnemonicNavigation.currentKey
    // Made with its context, the view may be loading or showing its model
    // already: that state is reported here, its changes as they come.
    scheduleModelReport()
}

// The loaded view follows the scheme's node.
function followSchemeNode() {
    const item = schemeItem()
    if (!item)
        return
    item.selectedNode = object3DSelectedNode
    if ("navigationKey" in item)
        item.navigationKey = mnemonicNavigation.currentKey
}

// A node opened on the scheme: groups and objects are navigated into,
// points are not.
function openSchemeNode(node) {
    const key = mnemonicNavigation.keyForNode(node)
    const row = mnemonicNavigation.rowByKey(key)
    if (row && !mnemonicNavigation.isPoint(row))
        mnemonicNavigation.openKey(key)
}

// Notices of the shown model under "model:" + its source: "progress"
// while it loads, then "success" or "error", or the closed text when the
// view goes or turns to another model before its model opened.
function reportModelState() {
    const scheme = object3DActive ? schemeItem() : null
    const key = scheme && scheme.modelFileEntered === true ? "model:" + String(scheme.modelSource) : ""
    if (pendingModelNoticeKey !== "" && pendingModelNoticeKey !== key) {
        const closedKey = pendingModelNoticeKey
        pendingModelNoticeKey = ""
        operationNotice(closedKey, "Просмотр модели закрыт", pendingModelNoticeName, "info")
    }
    if (key === "")
        return
    const node = object3DSelectedNode
    const name = node ? schemeNodeName(node) : "Модель"
    if (scheme.modelUnavailable === true) {
        pendingModelNoticeKey = ""
        const message = isMissing(scheme.modelMessage) ? "" : String(scheme.modelMessage)
        operationNotice(key, "Не удалось открыть модель", name + " · " + message, "error")
    } else if (scheme.modelReady === true || (scheme.modelIs2D === true && scheme.modelSceneVisible === true)) {
        pendingModelNoticeKey = ""
        operationNotice(key, "Модель открыта", name, "success")
    } else if (scheme.modelLoading === true || scheme.loadingCoverVisible === true) {
        pendingModelNoticeKey = key
        pendingModelNoticeName = name
        operationNotice(key, "Загрузка модели", name, "progress")
    }
}

// One model report per event-loop turn however many changes ask for it.
function scheduleModelReport() {
    Qt.callLater(explorer.reportModelState) // qmllint disable type
}

// A node chosen on the scheme: the scheme stays where it is while the
// route controller activates the node; a point is also shown by an open
// live spectrum panel.
function activateMnemonicNode(node) {
    mnemonicNavigation.preservedSelectionKey = mnemonicNavigation.keyForNode(node)
    const before = mnemonicSelectionOnly
    mnemonicSelectionOnly = true
    try {
        routeController.activateNode(node, true, "mnemonic")
    } finally {
        mnemonicSelectionOnly = before
    }
    if (recordsController.isPointNode(node) === true && workspaceController.workspacePanelOpen("liveSpectrum"))
        callMember(liveSpectrumView, "openPoint", [normalizedUuid(kvrdAdapter.nodeUuid(node))])
}

// A classifier result opens in the graphs pane after a short delay.
function openClassifierResultInMainWindow(result) {
    if (!result || isMissing(result.result_id)) {
        operationNotice("classifier-open-error", "Не удалось открыть результат", "Не найден сохранённый расчёт CSV",
                        "error")
        return
    }
    pendingClassifierResult = result
    classifierResultOpenTimer.restart()
}

function openPendingClassifierResult() {
    if (!workspaceActive)
        return
    if (!pendingClassifierResult || workspaceController.shutdownSaved)
        return
    if (recordsController.loading || recordsController.detailsLoading || workspaceController.transitioning) {
        classifierResultOpenTimer.restart()
        return
    }
    if (maximizedPanel !== "" && maximizedPanel !== "spectrum") {
        workspaceController.togglePanelMaximized(maximizedPanel)
        classifierResultOpenTimer.restart()
        return
    }
    if (workspaceController.owner("spectrum")) {
        workspaceController.restoreDockPanel("spectrum")
        classifierResultOpenTimer.restart()
        return
    }
    const result = pendingClassifierResult
    pendingClassifierResult = null
    if (spectrumWorkspace.openClassifierResult(result) !== true) {
        const error = spectrumWorkspace.storageError ? String(spectrumWorkspace.storageError) : ""
        operationNotice("classifier-open-error", "Не удалось открыть результат",
                        error !== "" ? error : "В расчёте нет графиков", "error")
        return
    }
    hideObject3DWorkspace()
    workspaceController.openWorkspacePanel("spectrum")
    trafficLightSettingsWindow.hide()
    if (mainWorkspaceWindow) {
        mainWorkspaceWindow.raise()
        mainWorkspaceWindow.requestActivate()
    }
}

// Whether a group or object node names a scheme model.
function nodeHasModel(node) {
    const name = kvrdAdapter.nodeProperty(node, "model3DName")
    return kvrdAdapter.nodeProperty(node, "scheme3DActive") === true && !isMissing(name)
            && String(name).trim() !== ""
}

// The scheme after a node activation: a shown scheme follows the node; a
// group or object with a model opens it (not raising the panel when the
// choice came from the route tree).
function openPointWorkspace(node, activateMnemonicPanel) {
    if (restoringWorkspaceContext || !workspaceActive || !node || !automaticWorkspaceOpeningEnabled)
        return
    const preserved = String(mnemonicNavigation.preservedSelectionKey)
    if (mnemonicSelectionOnly || (preserved !== "" && preserved === String(mnemonicNavigation.keyForNode(node))))
        return
    mnemonicNavigation.preservedSelectionKey = ""
    const shown = object3DActive || workspaceController.workspacePanelOpen("mnemonic")
    if (recordsController.isPointNode(node) === true) {
        if (shown)
            showObject3DWorkspace(node, false)
        return
    }
    selectionController.clearRecord()
    const hasModel = nodeHasModel(node)
    if (hasModel || shown)
        showObject3DWorkspace(node, activateMnemonicPanel === false ? false : hasModel)
}

function connectRequestedPointDevice() {
    livePlotSelection.connectRequested()
}

function showPointPlotMenu(node, anchor, x, y) {
    pointPlotMenu.showFor(node, anchor, x, y)
}

// The loaded scheme view of the mnemonic pane, else null.
function schemeItem() {
    return object3DWorkspaceLoader.loadedView
}

function bindMarkersWindow() {
    const w = markersWindow
    const bindings = {
        analysisController: () => analysisController,
        bandModel: () => bandMarkersModel,
        harmonicModel: () => harmonicMarkersModel,
        signalBandModel: () => analysisController.signalBandControllerObject
                               ? analysisController.signalBandControllerObject.bandModel : null,
        routeController: () => routeController
    }
    for (const name in bindings) {
        if (name in w)
            w[name] = Qt.binding(bindings[name])
    }
}
