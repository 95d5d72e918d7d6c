// The workspace context of the open project: stored, and restored in two
// stages (node, then record once the records loaded).
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

// Calls a member that a later pane brings, when the target has it.
function callMember(target, name, args) {
    if (target && typeof target[name] === "function")
        target[name].apply(target, args)
}

// A UUID as text without braces, in lower case ("" for a missing value).
function normalizedUuid(value) {
    return isMissing(value) ? "" : String(value).replace(/[{}]/g, "").toLowerCase()
}

function isRecord(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value)
}

// A member of a stored context that is text, else "".
function contextText(context, name) {
    return isRecord(context) && typeof context[name] === "string" ? context[name] : ""
}

function openProjectPath() {
    return session && !isMissing(session.filePath) ? String(session.filePath) : ""
}

function projectLoaded() {
    return !!session && session.loaded === true
}

function storedContext() {
    let stored = null
    try {
        stored = session && typeof session.workspaceContext === "function" ? session.workspaceContext() : null
    } catch (error) {
        stored = null
    }
    return isRecord(stored) ? stored : {}
}

function storedContextNamesNode() {
    return contextText(storedContext(), "nodeUuid") !== ""
}

// The records count of a restoring load: 250..50000, 250 when absent.
function contextLimit(value) {
    const count = typeof value === "number" && isFinite(value) ? Math.floor(value) : 0
    return count <= 0 ? 250 : Math.min(50000, Math.max(250, count))
}

// The stored tag filters that are objects with a text tag, the first 50.
function contextTags(value) {
    if (!Array.isArray(value))
        return []
    return value.filter(entry => isRecord(entry) && typeof entry.tag === "string").slice(0, 50)
}

function buildContext(node) {
    const row = mnemonicNavigation.currentRow
    const plots = Array.isArray(spectrumWorkspace.scriptPlots) ? spectrumWorkspace.scriptPlots : []
    const plot = spectrumWorkspace.activeId === "script" ? plots[spectrumWorkspace.activeScriptIndex] : null
    const raw = recordsController.rawResults
    const tags = Array.isArray(recordsController.selectedTagFilters) ? recordsController.selectedTagFilters : []
    const text = value => isMissing(value) ? "" : String(value)
    return {
        version: 1,
        nodeUuid: normalizedUuid(kvrdAdapter.nodeUuid(node)),
        nodeKey: text(mnemonicNavigation.keyForNode(node)),
        recordKey: text(selectionController.selectedRecordKey),
        dateFrom: text(recordsController.dateFrom),
        dateTo: text(recordsController.dateTo),
        tag: text(recordsController.resultTag),
        tags: tags.map(entry => ({ tag: text(entry.tag), fromText: text(entry.fromText),
                                   toText: text(entry.toText) })),
        limit: Math.max(Number(recordsController.initialLoadLimit) || 0, raw ? raw.length : 0),
        mnemonicKey: text(mnemonicNavigation.currentKey),
        mnemonicUuid: row ? normalizedUuid(row.nodeId) : "",
        mnemonicActive: object3DActive,
        metric: text(trendController.selectedMetricKey),
        scriptTitle: plot && !isMissing(plot.title) ? String(plot.title) : "",
        expanded: routeTreeModel.allRows.filter(entry => entry.expanded === true).slice(0, 1500)
                      .map(entry => ({ key: text(entry.key), uuid: normalizedUuid(entry.nodeId) }))
    }
}

// Stores the context when it may be taken and changed; a failed store
// leaves the last text, so the next tick tries again.
function rememberContext() {
    if (!workspaceReady || restoringWorkspaceContext || pendingRecordContext || workspaceController.shutdownSaved)
        return false
    if (contextProject !== openProjectPath() || !projectLoaded())
        return false
    if (recordsController.loading || recordsController.detailsLoading)
        return false
    const node = selectionController.selectedNode
    if (!node)
        return false
    const context = buildContext(node)
    const text = JSON.stringify(context)
    if (text === lastSavedContext)
        return false
    let saved = false
    try {
        saved = session.saveWorkspaceContext(context) === true
    } catch (error) {
        saved = false
    }
    if (saved)
        lastSavedContext = text
    return saved
}

function beginContextRestore() {
    contextProject = openProjectPath()
    liveSpectrumView.restore(contextProject)
    callMember(liveTrends, "restore", [contextProject])
    pendingWorkspaceContext = storedContext()
    restoringWorkspaceContext = contextText(pendingWorkspaceContext, "nodeUuid") !== ""
    if (restoringWorkspaceContext)
        contextRestoreTimer.restart()
}

// The route row of the context's node: its key when that row still has
// the UUID, else the first row with the UUID.
function contextRow(context, uuid) {
    const rows = routeTreeModel.allRows
    const byKey = routeTreeModel.rowByKey(contextText(context, "nodeKey"))
    if (byKey && normalizedUuid(byKey.nodeId) === uuid)
        return byKey
    for (let i = 0; i < rows.length; ++i) {
        if (normalizedUuid(rows[i].nodeId) === uuid)
            return rows[i]
    }
    return null
}

// First stage: node, period, tags, tree expansion and scheme; the
// records load with the stored count.
function restoreContextNode() {
    if (!workspaceActive)
        return
    if (!workspaceReady || !workspaceController.stateLoaded) {
        contextRestoreTimer.restart()
        return
    }
    const context = pendingWorkspaceContext
    const uuid = normalizedUuid(contextText(context, "nodeUuid"))
    if (uuid === "" || !projectLoaded() || routeTreeModel.allRows.length === 0) {
        restoringWorkspaceContext = false
        return
    }
    const row = contextRow(context, uuid)
    if (!row) {
        restoringWorkspaceContext = false
        operationNotice("context-unavailable", "Рабочий контекст изменился",
                        "Ранее выбранный элемент удалён. Выберите другой элемент маршрута.", "info")
        return
    }
    restoringDiagnosticContext = true
    try {
        const node = row.sourceNode
        recordsController.dateFrom = contextText(context, "dateFrom")
        recordsController.dateTo = contextText(context, "dateTo")
        recordsController.setPreferredResultTag(contextText(context, "tag"))
        recordsController.selectedTagFilters = contextTags(context.tags)
        recordsController.resultTag = contextText(context, "tag")
        pendingRecordContext = recordsController.isPointNode(node) === true ? context : null
        nodeRecordsTimer.stop()
        routeController.activateNode(node, true, "tree")
        lastKvrdRefreshKey = kvrdRefreshKey()
        restoreExpansion(context.expanded)
        routeTreeModel.revealNode(node, row.nodeId)
        restoreMnemonic(context, row)
        nodeRecordsTimer.stop()
        pendingRecordsNode = null
        recordsController.loadSelectedTags(node, contextLimit(context.limit))
    } catch (error) {
        // A failing step ends the restore like a finished one.
    } finally {
        restoringDiagnosticContext = false
        restoringWorkspaceContext = false
    }
}

// Expands exactly the rows whose key and UUID the stored list names.
function restoreExpansion(stored) {
    const wanted = Object.create(null)
    const list = Array.isArray(stored) ? stored.slice(0, 1500) : []
    for (const entry of list) {
        if (isRecord(entry) && typeof entry.key === "string")
            wanted[entry.key + "|" + normalizedUuid(typeof entry.uuid === "string" ? entry.uuid : "")] = true
    }
    for (const row of routeTreeModel.allRows)
        row.expanded = wanted[String(row.key) + "|" + normalizedUuid(row.nodeId)] === true
    routeTreeModel.rebuild()
}

// The scheme visits the stored key only while its row keeps the UUID.
function restoreMnemonic(context, selectedRow) {
    const key = contextText(context, "mnemonicKey")
    const row = key !== "" ? routeTreeModel.rowByKey(key) : null
    if (!row || normalizedUuid(row.nodeId) !== normalizedUuid(contextText(context, "mnemonicUuid")))
        return
    mnemonicNavigation.visitKey(key)
    mnemonicNavigation.preservedSelectionKey = String(selectedRow.key)
    object3DInitialized = context.mnemonicActive === true
    object3DActive = context.mnemonicActive === true
}

// Second stage, once the records loaded: record, metric and script plot.
function restorePendingRecordContext() {
    const context = pendingRecordContext
    pendingRecordContext = null
    const key = contextText(context, "recordKey")
    const index = key !== "" ? recordsModel.indexByKey(key) : -1
    if (index >= 0)
        recordsController.select(index)
    else if (key !== "")
        operationNotice("record-context-unavailable", "Выбор записи обновлён",
                        "Прежняя запись недоступна с сохранёнными фильтрами.", "info")
    const metric = contextText(context, "metric")
    const metricIndex = metric !== "" ? trendController.metricIndexByKey(metric) : -1
    if (metricIndex >= 0)
        trendController.selectMetric(metricIndex)
    restoreChartTimer.title = contextText(context, "scriptTitle")
    restoreChartTimer.attempts = 0
    if (restoreChartTimer.title !== "")
        restoreChartTimer.restart()
}

// Selects the script plot of the stored title, sought at most 100 times.
function reselectScriptPlot() {
    const plots = Array.isArray(spectrumWorkspace.scriptPlots) ? spectrumWorkspace.scriptPlots : []
    for (let i = 0; i < plots.length; ++i) {
        if (plots[i] && String(plots[i].title) === restoreChartTimer.title) {
            spectrumWorkspace.selectScript(i)
            restoreChartTimer.title = ""
            return
        }
    }
    restoreChartTimer.attempts += 1
    if (restoreChartTimer.attempts < 100)
        restoreChartTimer.restart()
    else
        restoreChartTimer.title = ""
}
