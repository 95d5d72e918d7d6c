import QtQuick
import QtQuick.Layouts
import "../style"
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The bulk marker window. This part holds its selection model: a snapshot of
// the route rows with lookup caches, three point selections ("harmonic",
// "harmonicBand", "band") with the tri-state check of every row, the
// frequency ranges of the two range kinds (inherited by the rows below the
// row that carries them) with their validation, and per tab the expansion of
// every row and the list model of the rows its tree shows. Every map keyed by
// a row key is prototype-free and replaced as a whole on every change.
ResponsiveWindow {
    id: root

    property var routeModel: null
    property var kvrdAdapter: null
    property var resultAdapter: null
    property string operationFeedback: ""
    property bool operationFeedbackError: false
    property bool applyInProgress: false

    property var routeRowsByKey: Object.create(null)
    property var rowTotalPointCounts: Object.create(null)
    property var rowPointKeysByKey: Object.create(null)
    property var pointAncestorKeysByKey: Object.create(null)
    // Route rows in route order, as last read.
    property var routeRows: []

    property var selectedPointKeys: Object.create(null)
    property var harmonicBandSelectedPointKeys: Object.create(null)
    property var bandSelectedPointKeys: Object.create(null)
    property int selectedPointCount: 0
    property int harmonicBandSelectedPointCount: 0
    property int bandSelectedPointCount: 0
    readonly property int selectedOperationPointCount: selectedPointCount + harmonicBandSelectedPointCount
                                                       + bandSelectedPointCount
    property var rowSelectionStates: Object.create(null)
    property var harmonicBandRowSelectionStates: Object.create(null)
    property var bandRowSelectionStates: Object.create(null)
    property var selectionSnapshot: Object.create(null)
    property var harmonicBandSelectionSnapshot: Object.create(null)
    property var bandSelectionSnapshot: Object.create(null)

    property var harmonicBandRangesByRowKey: Object.create(null)
    property var bandRangesByRowKey: Object.create(null)
    // Recomputed on every change of the properties the validation reads.
    readonly property var harmonicBandRangeValidation: calculateRangeValidation("harmonicBand")
    readonly property var bandRangeValidation: calculateRangeValidation("band")

    property var harmonicExpandedByKey: Object.create(null)
    property var harmonicBandExpandedByKey: Object.create(null)
    property var bandExpandedByKey: Object.create(null)

    readonly property ListModel harmonicRouteViewModel: ListModel {}
    readonly property ListModel harmonicBandRouteViewModel: ListModel {}
    readonly property ListModel bandRouteViewModel: ListModel {}

    title: "Настройка маркеров по умолчанию – Tremoscope"
    color: Theme.backgroundColor

    // The three trees in a plain row; the window's layout comes with the
    // bulk run.
    RowLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Repeater {
            model: [
                { kind: "harmonic", title: "Гармонические", range: false, width: 260 },
                { kind: "harmonicBand", title: "Гармонические в полосе", range: true, width: 300 },
                { kind: "band", title: "Полосовые", range: true, width: 300 }
            ]
            // qmllint disable unqualified
            delegate: MarkerSelectionTree {
                required property var modelData

                objectName: modelData.kind + "Tree"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: modelData.width
                markerWindow: root
                routeViewModel: root.routeViewModelFor(modelData.kind)
                selectionKind: modelData.kind
                title: modelData.title
                selectedCount: modelData.kind === "band" ? root.bandSelectedPointCount
                                                         : modelData.kind === "harmonicBand"
                                                           ? root.harmonicBandSelectedPointCount
                                                           : root.selectedPointCount
                rangeEnabled: modelData.range
            }
            // qmllint enable unqualified
        }
    }

    function has(map, key) {
        return !!map && Object.prototype.hasOwnProperty.call(map, key) // qmllint disable type
    }

    function kindOf(selectionKind) {
        return selectionKind === "harmonicBand" || selectionKind === "band" ? selectionKind : "harmonic"
    }

    function rangeKindOf(selectionKind) {
        return selectionKind === "harmonicBand" ? "harmonicBand" : "band"
    }

    function invalidateApplicationPreview() {
        operationFeedback = ""
        operationFeedbackError = false
    }

    function isPointRow(row) {
        return !!row && !!row.sourceNode && !!kvrdAdapter && typeof kvrdAdapter.nodeIsPoint === "function"
               && kvrdAdapter.nodeIsPoint(row.sourceNode) === true
    }

    function selectionFor(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? bandSelectedPointKeys
                               : kind === "harmonicBand" ? harmonicBandSelectedPointKeys : selectedPointKeys
    }

    function statesFor(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? bandRowSelectionStates
                               : kind === "harmonicBand" ? harmonicBandRowSelectionStates : rowSelectionStates
    }

    function pointSelected(key, selectionKind) {
        const selection = selectionFor(selectionKind)
        return has(selection, String(key)) && selection[String(key)] === true
    }

    function pointKeysInside(rowKey) {
        const key = String(rowKey)
        return has(rowPointKeysByKey, key) ? rowPointKeysByKey[key] : []
    }

    function selectedPointRows(selectionKind) {
        return routeRows.filter(row => isPointRow(row) && pointSelected(row.key, selectionKind))
    }

    function selectedOperationRows() {
        return routeRows.filter(row => isPointRow(row) && (pointSelected(row.key, "harmonic")
                                                           || pointSelected(row.key, "harmonicBand")
                                                           || pointSelected(row.key, "band")))
    }

    function rowCheckState(rowKey, selectionKind) {
        const states = statesFor(selectionKind)
        const key = String(rowKey)
        const state = has(states, key) ? states[key] : Qt.Unchecked
        return state === Qt.Checked || state === Qt.PartiallyChecked ? state : Qt.Unchecked
    }

    function copySelection(source) {
        const out = Object.create(null)
        if (source) {
            for (const key of Object.keys(source)) {
                if (source[key] === true)
                    out[key] = true
            }
        }
        return out
    }

    function copyBooleanMap(source) {
        const out = Object.create(null)
        if (source) {
            for (const key of Object.keys(source))
                out[key] = source[key] === true
        }
        return out
    }

    function copyMap(source) {
        const out = Object.create(null)
        if (source) {
            for (const key of Object.keys(source))
                out[key] = source[key]
        }
        return out
    }

    function setRowSelected(rowKey, selected, selectionKind) {
        const keys = pointKeysInside(rowKey)
        if (keys.length === 0)
            return
        const updated = copySelection(selectionFor(selectionKind))
        for (const key of keys) {
            if (selected)
                updated[key] = true
            else
                delete updated[key]
        }
        commitPointSelection(updated, selectionKind)
    }

    function publishSelection(kind, keys, count, states) {
        if (kind === "band") {
            bandSelectedPointKeys = keys
            bandSelectedPointCount = count
            bandRowSelectionStates = states
        } else if (kind === "harmonicBand") {
            harmonicBandSelectedPointKeys = keys
            harmonicBandSelectedPointCount = count
            harmonicBandRowSelectionStates = states
        } else {
            selectedPointKeys = keys
            selectedPointCount = count
            rowSelectionStates = states
        }
    }

    function commitPointSelection(updated, selectionKind) {
        // One publication: the kept keys, the count and the states together.
        rebuildSelectionStateCacheFor(selectionKind, updated || Object.create(null))
        invalidateApplicationPreview()
    }

    // `source` (optional) replaces the kind's selection before the rebuild.
    function rebuildSelectionStateCacheFor(selectionKind, source) {
        const kind = kindOf(selectionKind)
        const selection = source === undefined ? selectionFor(kind) : source
        const kept = Object.create(null)
        const ticked = Object.create(null)
        let count = 0
        for (const key of Object.keys(selection || {})) {
            if (selection[key] !== true || !has(routeRowsByKey, key) || !isPointRow(routeRowsByKey[key]))
                continue
            kept[key] = true
            ++count
            const ancestors = has(pointAncestorKeysByKey, key) ? pointAncestorKeysByKey[key] : [key]
            for (const ancestor of ancestors)
                ticked[ancestor] = (has(ticked, ancestor) ? ticked[ancestor] : 0) + 1
        }
        const states = Object.create(null)
        for (const key of Object.keys(rowTotalPointCounts)) {
            const total = rowTotalPointCounts[key]
            const marked = has(ticked, key) ? ticked[key] : 0
            states[key] = total <= 0 || marked <= 0 ? Qt.Unchecked : marked >= total ? Qt.Checked
                                                                                      : Qt.PartiallyChecked
        }
        publishSelection(kind, kept, count, states)
    }

    function rebuildSelectionStateCache() {
        rebuildSelectionStateCacheFor("harmonic")
        rebuildSelectionStateCacheFor("harmonicBand")
        rebuildSelectionStateCacheFor("band")
    }

    function rebuildRouteSelectionCache() {
        const source = routeModel && routeModel.allRows ? routeModel.allRows : []
        const rows = []
        for (let i = 0; i < source.length; ++i)
            rows.push(source[i])
        const byKey = Object.create(null)
        const totals = Object.create(null)
        const pointKeys = Object.create(null)
        const ancestors = Object.create(null)
        for (const row of rows) {
            const key = String(row.key)
            byKey[key] = row
            totals[key] = 0
            pointKeys[key] = []
        }
        for (const row of rows) {
            if (!isPointRow(row))
                continue
            const pointKey = String(row.key)
            const line = []
            let current = row
            const seen = Object.create(null)
            while (current) {
                const key = String(current.key)
                if (seen[key])
                    break
                seen[key] = true
                totals[key] += 1
                pointKeys[key].push(pointKey)
                line.push(key)
                const parentKey = current.parentKey === undefined || current.parentKey === null
                                  ? "" : String(current.parentKey)
                current = parentKey !== "" && has(byKey, parentKey) ? byKey[parentKey] : null
            }
            ancestors[pointKey] = line
        }
        routeRows = rows
        routeRowsByKey = byKey
        rowTotalPointCounts = totals
        rowPointKeysByKey = pointKeys
        pointAncestorKeysByKey = ancestors
        rebuildSelectionStateCache()
        rebuildRouteViewModels(false)
    }

    // ---- ranges ----

    function rangesFor(selectionKind) {
        return rangeKindOf(selectionKind) === "harmonicBand" ? harmonicBandRangesByRowKey : bandRangesByRowKey
    }

    function setRangesFor(selectionKind, ranges) {
        const next = copyMap(ranges)
        if (rangeKindOf(selectionKind) === "harmonicBand")
            harmonicBandRangesByRowKey = next
        else
            bandRangesByRowKey = next
    }

    function configuredRange(rowKey, selectionKind) {
        const ranges = rangesFor(selectionKind)
        const key = String(rowKey)
        return has(ranges, key) && ranges[key] ? ranges[key] : null
    }

    function effectiveRange(rowKey, selectionKind) {
        const seen = Object.create(null)
        let key = String(rowKey)
        while (key !== "" && !seen[key]) {
            seen[key] = true
            const own = configuredRange(key, selectionKind)
            if (own)
                return own
            const row = has(routeRowsByKey, key) ? routeRowsByKey[key] : null
            key = row && row.parentKey !== undefined && row.parentKey !== null ? String(row.parentKey) : ""
        }
        return null
    }

    function rangeBoundaryText(rowKey, boundary, selectionKind) {
        if (rowCheckState(rowKey, selectionKind) === Qt.Unchecked)
            return ""
        const range = effectiveRange(rowKey, selectionKind)
        const value = range ? Number(range[boundary === "to" ? "to" : "from"]) : NaN
        return isFinite(value) ? MeasurementFormat.decimal(value) : ""
    }

    function boundaryNumber(range, name) {
        return range && range[name] !== undefined && range[name] !== null ? Number(range[name]) : NaN
    }

    function storeRange(rowKey, range, selectionKind) {
        const next = copyMap(rangesFor(selectionKind))
        next[String(rowKey)] = range
        setRangesFor(selectionKind, next)
    }

    function setRangeBoundary(rowKey, boundary, value, selectionKind) {
        const text = String(value).replace(",", ".").trim()
        const v = text === "" ? NaN : Number(text)
        if (!isFinite(v) || v < 0)
            return false
        const base = configuredRange(rowKey, selectionKind) || effectiveRange(rowKey, selectionKind)
        storeRange(rowKey, { from: boundary === "from" ? v : boundaryNumber(base, "from"),
                             to: boundary === "to" ? v : boundaryNumber(base, "to") }, selectionKind)
        invalidateApplicationPreview()
        return true
    }

    function setRangeBoundaryDraft(rowKey, boundary, value, selectionKind) {
        const text = String(value).trim()
        if (text === "") {
            clearRange(rowKey, selectionKind)
            return
        }
        if (setRangeBoundary(rowKey, boundary, text, selectionKind))
            return
        const own = configuredRange(rowKey, selectionKind)
        storeRange(rowKey, { from: boundary === "from" ? NaN : boundaryNumber(own, "from"),
                             to: boundary === "to" ? NaN : boundaryNumber(own, "to") }, selectionKind)
    }

    function clearRange(rowKey, selectionKind) {
        const next = copyMap(rangesFor(selectionKind))
        delete next[String(rowKey)]
        setRangesFor(selectionKind, next)
        invalidateApplicationPreview()
    }

    function calculateRangeValidation(selectionKind) {
        // The published selection holds only existing points: its keys are
        // the ticked point rows (the order does not matter for counting).
        const selection = selectionFor(rangeKindOf(selectionKind))
        const rows = Object.keys(selection).filter(key => selection[key] === true && has(routeRowsByKey, key)
                                                   && isPointRow(routeRowsByKey[key]))
        let missing = 0, invalid = 0
        for (const key of rows) {
            const range = effectiveRange(key, selectionKind)
            const from = boundaryNumber(range, "from"), to = boundaryNumber(range, "to")
            if (!range || !isFinite(from) || !isFinite(to))
                ++missing
            else if (from < 0 || to <= from)
                ++invalid
        }
        return { valid: rows.length === 0 || (missing === 0 && invalid === 0), missingCount: missing,
                 invalidCount: invalid }
    }

    function selectedRangesValid() {
        return harmonicBandRangeValidation.valid && bandRangeValidation.valid
    }

    function selectedRangesMissingCount() {
        return harmonicBandRangeValidation.missingCount + bandRangeValidation.missingCount
    }

    function selectedRangesInvalidCount() {
        return harmonicBandRangeValidation.invalidCount + bandRangeValidation.invalidCount
    }

    // ---- view models ----

    function routeExpansionFor(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? bandExpandedByKey : kind === "harmonicBand" ? harmonicBandExpandedByKey
                                                                             : harmonicExpandedByKey
    }

    function setRouteExpansionFor(kind, map) {
        if (kind === "band")
            bandExpandedByKey = map
        else if (kind === "harmonicBand")
            harmonicBandExpandedByKey = map
        else
            harmonicExpandedByKey = map
    }

    function routeViewModelFor(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? bandRouteViewModel : kind === "harmonicBand" ? harmonicBandRouteViewModel
                                                                              : harmonicRouteViewModel
    }

    function rebuildRouteViewModel(selectionKind) {
        const kind = kindOf(selectionKind)
        const model = routeViewModelFor(kind)
        const expansion = routeExpansionFor(kind)
        model.clear()
        const shown = Object.create(null)
        const elements = []
        for (const row of routeRows) {
            const key = String(row.key)
            const parentKey = row.parentKey === undefined || row.parentKey === null ? "" : String(row.parentKey)
            if (parentKey !== "" && !(shown[parentKey] === true && expansion[parentKey] === true))
                continue
            shown[key] = true
            // A null member makes no role (and a warning); the tree reads
            // `sourceNode` from routeRowsByKey anyway.
            const element = {}
            for (const name of Object.keys(row)) {
                if (row[name] !== null && row[name] !== undefined)
                    element[name] = row[name]
            }
            element.expanded = has(expansion, key) && expansion[key] === true
            elements.push(element)
        }
        if (elements.length > 0)
            model.append(elements)
    }

    function rebuildRouteViewModels(resetMissingStates) {
        for (const kind of ["harmonic", "harmonicBand", "band"]) {
            const map = copyBooleanMap(routeExpansionFor(kind))
            for (const row of routeRows) {
                const key = String(row.key)
                if (resetMissingStates || !has(map, key))
                    map[key] = row.expanded === true
            }
            setRouteExpansionFor(kind, map)
        }
        rebuildRouteViewModel("harmonic")
        rebuildRouteViewModel("harmonicBand")
        rebuildRouteViewModel("band")
    }

    function toggleRouteViewExpanded(selectionKind, visibleIndex) {
        const kind = kindOf(selectionKind)
        const model = routeViewModelFor(kind)
        if (visibleIndex < 0 || visibleIndex >= model.count)
            return
        const key = String(model.get(visibleIndex).key || "")
        if (key === "")
            return
        const map = copyBooleanMap(routeExpansionFor(kind))
        map[key] = !(has(map, key) && map[key] === true)
        setRouteExpansionFor(kind, map)
        rebuildRouteViewModel(kind)
    }
}
