// The diagnostic options: the selected record's channels and the refresh
// after a diagnostic batch.
//
// Imported by Tremoscope.qml without .pragma library or .import, so it runs
// in the explorer's scope: its ids, properties and functions are reached by
// name, and each explorer has its own copy.

// Text is read as JSON (null when it does not parse); anything else is
// taken as it is.
function parseDiagnosticOption(value) {
    if (typeof value !== "string")
        return value
    try {
        return JSON.parse(value)
    } catch (error) {
        return null
    }
}

// The selected record's signals: an array or a list model, else empty.
function diagnosticSignalList() {
    const record = analysisController.selectedRecord
    const raw = record ? record.rawResult : null
    if (!raw)
        return []
    const options = parseDiagnosticOption(raw.recordOptions)
    if (!isRecord(options))
        return []
    const list = parseDiagnosticOption(isMissing(options.signalsModel) ? options.signals : options.signalsModel)
    if (Array.isArray(list))
        return list
    return !!list && typeof list === "object" && typeof list.get === "function" && list.count !== undefined
            ? list : []
}

function diagnosticSignalAt(list, index) {
    if (!list)
        return null
    if (typeof list.get === "function" && list.count !== undefined)
        return list.get(index)
    return list[index]
}

function diagnosticSignalCount(list) {
    if (!list)
        return 0
    const count = list.count !== undefined ? Number(list.count) : list.length !== undefined ? Number(list.length) : 0
    return isFinite(count) && count > 0 ? Math.floor(count) : 0
}

// The first of the entry's fields that is not blank, trimmed; "" for none.
function diagnosticSignalText(entry, fields) {
    if (!entry || typeof entry !== "object")
        return ""
    for (const field of fields) {
        const value = entry[field]
        if (isMissing(value))
            continue
        const text = String(value).trim()
        if (text !== "")
            return text
    }
    return ""
}

// {text, value} per signal: its name (else "Сигнал N"), then its direction
// and unit where given; one stand-in option when the record names none.
function buildDiagnosticChannelOptions() {
    const list = diagnosticSignalList()
    const count = diagnosticSignalCount(list)
    const options = []
    for (let index = 0; index < count; ++index) {
        const entry = diagnosticSignalAt(list, index)
        const name = diagnosticSignalText(entry, ["label", "name", "title", "signalName", "channelName"])
        const details = [diagnosticSignalText(entry, ["direction", "axis", "orientation"]),
                         diagnosticSignalText(entry, ["unit", "units", "dimension"])].filter(text => text !== "")
        const text = (name !== "" ? name : "Сигнал " + (index + 1))
                + (details.length > 0 ? " · " + details.join(" · ") : "")
        options.push({ text: text, value: index })
    }
    return options.length > 0 ? options : [{ text: "Первый сигнал выбранной записи", value: 0 }]
}

// A diagnostic batch stored results for `tag`: the tag becomes known, the
// route's states follow the tag that was current and the node's records
// load again with the full limit.
function refreshDiagnosticResults(tag) {
    const currentTag = isMissing(recordsController.resultTag) ? "" : String(recordsController.resultTag)
    recordsController.mergeAvailableTags([tag])
    let node = pendingRecordsNode
    if (!node)
        node = selectionController.selectedNode
    if (!node)
        node = recordsController.currentNode
    if (!node)
        node = kvrdAdapter.currentNode()
    nodeRecordsTimer.stop()
    pendingRecordsNode = null
    routeController.recalculateAllPointExceedances(resultAdapter, currentTag)
    if (node)
        recordsController.loadSelectedTags(node, recordsController.loadLimit)
}
