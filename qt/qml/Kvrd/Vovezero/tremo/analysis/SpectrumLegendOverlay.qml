import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
// The style folder's controls and Theme and the utils folder's DateTimeUtils;
// the linter of Qt 6.4 calls these imports unused, but this file needs them at
// run time.
import "../style" // qmllint disable unused-imports
import "../utils" // qmllint disable unused-imports
import "../utils/ProfilerStage.js" as ProfilerStage
import "../utils/StateMaps.js" as StateMaps

// The collapsible legend over the spectrum chart: one card per listed series
// (the primary spectrum and the comparison spectra) with visibility, colour,
// the active-for-markers mark, exceedance colours, removal, select-all and
// clear. It keeps no series data: everything is read from the analysis
// controller and every change goes back through it. The cards are pooled
// delegates near the visible part of the list; the series model and the card
// slots are updated in place, and dragging a card's label block writes a new
// `comparisonOrder`.
Rectangle {
    id: legend

    property var analysisController: null
    property bool expanded: false
    property bool primaryRemovalEnabled: false
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(Theme.densityMode)
    readonly property int treeRowHeight: Math.max(Theme.scaled(26), applicationStyle.smallControlHeight)
    readonly property int seriesCount: countSeries()
    readonly property var pendingSeriesItems: visible ? seriesItems() : noSeries
    readonly property var noSeries: Object.freeze([])
    readonly property int checkedSeriesCount: pendingSeriesItems.filter(item => item.visible).length
    // Open card branches by branch key (a series key, key + ":tools", key +
    // ":harmonics"); series keys come from project data, so the map is
    // prototype-free and read by own keys only.
    property var expandedBranches: StateMaps.create() // qmllint disable type
    readonly property DateTimeUtils dateTimeUtils: DateTimeUtils {}

    // List state: the synchronised series, the geometry in force, the card
    // slots and the reorder drag.
    readonly property alias seriesModel: seriesModel
    readonly property alias seriesCards: seriesCards
    readonly property alias seriesList: seriesList
    readonly property var requestedSeriesGeometry: buildSeriesGeometry()
    property var seriesGeometry: ({ rows: [], byKey: StateMaps.create(), height: 0 }) // qmllint disable type
    property int seriesGeometryRevision: 0
    readonly property var focusedItem: Window.activeFocusItem
    property string draggedKey: ""
    property int insertionIndex: -1
    property real insertionY: 0
    property real dragViewportY: 0
    // Card delegates created so far (slots are never removed, so this grows
    // only when the pool does).
    property int createdCardCount: 0
    // Harmonic snapshots of the cards' details: raised on every marker
    // update; the cache maps a key's text to {source, revision, count,
    // snapshot}, at most `markerSnapshotLimit` keys in insertion order.
    property int markerRevision: 0
    property var markerSnapshots: new Map()
    readonly property int markerSnapshotLimit: 256
    readonly property var emptySnapshot: Object.freeze({ rows: Object.freeze([]), checkedCount: 0 })
    readonly property string markerStoreProjectPath: analysisController
                                                     && analysisController.markerStoreProjectPath !== undefined
                                                     ? text(analysisController.markerStoreProjectPath) : ""

    readonly property int headerHeight: Theme.scaled(44)
    readonly property int exceedanceHeaderHeight: Theme.scaled(58)
    readonly property int cardGap: 2
    readonly property int autoScrollEdge: 24
    readonly property int autoScrollStepSize: 12

    signal primaryRemovalRequested
    signal comparisonDetachRequested(int sourceIndex)

    implicitWidth: expanded ? Theme.scaled(310) : applicationStyle.toolButtonSize
    implicitHeight: expanded ? Theme.scaled(250) : applicationStyle.toolButtonSize
    visible: seriesCount > 0
    color: applicationStyle.panelColor
    border.width: 1
    border.color: applicationStyle.borderColor
    radius: applicationStyle.panelRadius
    clip: true
    layer.enabled: expanded
    layer.smooth: false

    onExpandedChanged: {
        const profiler = currentProfiler()
        if (profiler !== null && profiler.enabled === true)
            profiler.mark(expanded ? "legend.open" : "legend.close")
        cancelReorder()
        scheduleSeriesCards()
    }
    onVisibleChanged: {
        cancelReorder()
        scheduleSeriesCards()
    }
    onPendingSeriesItemsChanged: seriesRefreshTimer.restart()
    onRequestedSeriesGeometryChanged: seriesGeometryTimer.restart()
    onFocusedItemChanged: scheduleSeriesCards()
    onAnalysisControllerChanged: markerSnapshots = new Map()
    onMarkerStoreProjectPathChanged: markerSnapshots = new Map()

    Connections {
        target: legend.analysisController
        ignoreUnknownSignals: true
        function onMarkersUpdated() {
            legend.markerRevision += 1
        }
    }

    // ---- helpers

    function currentProfiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function measure(stage, work, markAction) {
        return ProfilerStage.measure(currentProfiler(), stage, work, markAction) // qmllint disable type
    }

    // A card delegate's creation-to-completion span: a token while
    // profiling, else null.
    function profileBegin() {
        const profiler = currentProfiler()
        return profiler !== null && profiler.enabled === true ? profiler.begin() : null
    }

    function profileEnd(stage, started) {
        const profiler = currentProfiler()
        if (started !== null && started !== undefined && profiler !== null)
            profiler.end(stage, started)
    }

    // A model update: `work` answers [inserted, removed, moved, changed, rows];
    // the counts are recorded also when it throws.
    function measureModel(stage, work) {
        const profiler = currentProfiler()
        if (profiler === null || profiler.enabled !== true)
            return work([0, 0, 0, 0, 0])
        const counts = [0, 0, 0, 0, 0]
        const started = profiler.begin()
        try {
            return work(counts)
        } finally {
            profiler.recordModel(stage, started, counts[0], counts[1], counts[2], counts[3], counts[4])
        }
    }

    function text(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function number(value) {
        return value === undefined || value === null ? NaN : Number(value)
    }

    function arrayOf(value) {
        return Array.isArray(value) ? value : []
    }

    function listedEntry(entry, currentKey) {
        return entry !== null && typeof entry === "object" && !entry.detached
                && text(entry.key) !== currentKey
    }

    // ---- series

    function primaryLabel() {
        const controller = analysisController
        if (!controller)
            return "Основной спектр"
        return text(controller.recordDisplayLabel(controller.selectedRecord))
    }

    function countSeries() {
        const controller = analysisController
        if (!controller)
            return 0
        const currentKey = text(controller.currentRecordKey)
        let count = controller.selectedRecord ? 1 : 0
        const entries = arrayOf(controller.comparisonSpectra)
        for (let i = 0; i < entries.length; ++i) {
            if (listedEntry(entries[i], currentKey))
                ++count
        }
        return count
    }

    function primaryItem(controller) {
        const record = controller.selectedRecord
        return {
            primary: true,
            recordTime: record.recordTime,
            sourceIndex: -1,
            key: text(controller.currentRecordKey),
            label: primaryLabel(),
            fileName: text(record.recordFileName),
            color: text(controller.primarySpectrumColor),
            visible: !!controller.primarySpectrumVisible,
            hasExceedance: !!controller.pointHasExceedance,
            exceedanceColor: text(controller.spectrumExceedanceColor),
            statePriority: number(controller.pointStatePriority),
            rmsValue: number(controller.pointRmsValue),
            threshold: number(controller.spectrumExceedanceThreshold)
        }
    }

    function comparisonItem(entry, index) {
        const label = text(entry.label)
        const color = text(entry.color)
        const exceedanceColor = text(entry.exceedanceColor)
        return {
            primary: false,
            recordTime: entry.recordTime,
            sourceIndex: index,
            key: text(entry.key),
            label: label.length > 0 ? label : "Спектр",
            fileName: text(entry.fileName),
            color: color.length > 0 ? color : String(applicationStyle.chartPrimaryColor),
            visible: !!entry.visible,
            hasExceedance: !!entry.hasExceedance,
            exceedanceColor: exceedanceColor.length > 0 ? exceedanceColor : String(applicationStyle.chartExceedanceColor),
            statePriority: number(entry.statePriority),
            rmsValue: number(entry.rmsValue),
            threshold: number(entry.exceedanceThreshold)
        }
    }

    // The listed series in display order: rank in `comparisonOrder`, then
    // record time newest first (unparsable times last), then source index.
    function seriesItems() {
        return measure("models.legend.series_snapshot", () => {
            const controller = analysisController
            if (!controller)
                return []
            const items = []
            if (controller.selectedRecord)
                items.push(primaryItem(controller))
            const currentKey = text(controller.currentRecordKey)
            const entries = arrayOf(controller.comparisonSpectra)
            for (let i = 0; i < entries.length; ++i) {
                if (listedEntry(entries[i], currentKey))
                    items.push(comparisonItem(entries[i], i))
            }
            const order = arrayOf(controller.comparisonOrder).map(key => text(key))
            const decorated = items.map(item => {
                const rank = order.indexOf(item.key)
                return { item: item, rank: rank < 0 ? order.length : rank,
                         time: Number(dateTimeUtils.timestamp(item.recordTime)) }
            })
            decorated.sort((a, b) => {
                if (a.rank !== b.rank)
                    return a.rank - b.rank
                const aTimed = isFinite(a.time), bTimed = isFinite(b.time)
                if (aTimed && bTimed && a.time !== b.time)
                    return b.time - a.time
                if (aTimed !== bTimed)
                    return aTimed ? -1 : 1
                return a.item.sourceIndex - b.item.sourceIndex
            })
            return decorated.map(entry => entry.item)
        })
    }

    function harmonicCount(key) {
        const controller = analysisController
        if (!controller)
            return 0
        if (text(key) === text(controller.activeMarkerRecordKey()) && controller.harmonicModel)
            return Number(controller.harmonicModel.count)
        return arrayOf(controller.spectrumHarmonicsForKey(key)).length
    }

    function toolsHeight(key) {
        if (!branchExpanded(key, false))
            return 0
        let rows = 1
        if (branchExpanded(text(key) + ":tools", true)) {
            rows += 3
            if (branchExpanded(text(key) + ":harmonics", true)) {
                rows += harmonicCount(key)
                const controller = analysisController
                const options = controller ? controller.spectrumToolOptions(key) : null
                if (options && options.canRestore === true)
                    rows += 1
            }
        }
        return treeRowHeight * rows + 4
    }

    // ---- series details

    // The harmonic markers of a spectrum as {rows: [{markerName,
    // markerVisible}], checkedCount}: from the live model while the spectrum
    // is the active marker spectrum, else from its stored array; the cached
    // snapshot object while source, revision and count are unchanged.
    function markerSnapshot(key) {
        return measure("models.legend.marker_snapshot", () => {
            const controller = analysisController
            if (!controller)
                return emptySnapshot
            const name = text(key)
            const live = name === text(controller.activeMarkerRecordKey()) && !!controller.harmonicModel
            const source = live ? controller.harmonicModel : arrayOf(controller.spectrumHarmonicsForKey(key))
            const count = live ? Number(source.count) : source.length
            const revision = live ? markerRevision : -1
            const cache = markerSnapshots
            const cached = cache.get(name)
            if (cached !== undefined && cached.source === source && cached.revision === revision
                    && cached.count === count)
                return cached.snapshot
            const rows = []
            let checked = 0
            for (let i = 0; i < count; ++i) {
                const marker = live ? source.get(i) : source[i]
                const markerName = marker ? text(marker.markerName) : ""
                const shown = !marker || marker.markerVisible !== false
                rows.push({ markerName: markerName.length > 0 ? markerName : "H" + (i + 1), markerVisible: shown })
                if (shown)
                    ++checked
            }
            const snapshot = { rows: rows, checkedCount: checked }
            if (!cache.has(name) && cache.size >= markerSnapshotLimit)
                dropOldestSnapshot(cache)
            cache.set(name, { source: source, revision: revision, count: count, snapshot: snapshot })
            return snapshot
        })
    }

    // Drops the key stored first. The engine's Map.prototype.delete reads past
    // the end of a full table, so the map is refilled in place instead.
    function dropOldestSnapshot(cache) {
        const kept = Array.from(cache).slice(1)
        cache.clear()
        for (const pair of kept)
            cache.set(pair[0], pair[1])
    }

    // What the details block shows of a spectrum's base line, peaks and
    // calculated harmonics.
    function toolSummary(key) {
        const options = analysisController ? analysisController.spectrumToolOptions(key) : null
        const value = options !== null && typeof options === "object" ? options : {}
        return {
            baseCount: arrayOf(value.basePoints).length,
            peakCount: arrayOf(value.peakPoints).length,
            baseVisible: value.baseVisible === true,
            peaksVisible: value.peaksVisible === true,
            canRestore: value.canRestore === true
        }
    }

    function cardHeaderHeight(item) {
        return item && item.hasExceedance ? exceedanceHeaderHeight : headerHeight
    }

    function seriesHeight(item) {
        return cardHeaderHeight(item) + toolsHeight(item ? item.key : "")
    }

    function branchExpanded(key, fallback) {
        const name = text(key)
        return StateMaps.has(expandedBranches, name) ? expandedBranches[name] === true : fallback // qmllint disable type
    }

    function setBranchExpanded(key, open) {
        measure("legend.expand_branch", () => {
            expandedBranches = StateMaps.withEntry(expandedBranches, text(key), open === true) // qmllint disable type
            cancelReorder()
        }, true)
        Qt.callLater(legend.forceSeriesLayout) // qmllint disable type
    }

    function rmsLine(item) {
        const format = value => isFinite(value) ? Number(value).toFixed(3) : "-"
        return "СКЗ " + format(item.rmsValue) + " > " + format(item.threshold)
    }

    function isActiveForMarkers(key) {
        const controller = analysisController
        return !!controller && text(key) === text(controller.activeMarkerRecordKey())
    }

    function activate(key) {
        if (analysisController)
            analysisController.activateMarkerSpectrum(key)
    }

    function setSeriesVisible(item, shown) {
        const controller = analysisController
        if (!controller)
            return
        if (item.primary)
            controller.setPrimarySpectrumVisible(shown)
        else
            controller.setComparisonSpectrumVisible(item.sourceIndex, shown)
    }

    function setSeriesColor(item, value) {
        const controller = analysisController
        if (!controller)
            return
        if (item.primary)
            controller.primarySpectrumColor = String(value)
        else
            controller.setComparisonSpectrumColor(item.sourceIndex, String(value))
    }

    function removeSeries(item) {
        if (item.primary) {
            primaryRemovalRequested()
            return
        }
        if (analysisController)
            analysisController.removeComparisonSpectrum(item.sourceIndex)
    }

    function toggleAllSeries() {
        if (analysisController)
            analysisController.setAllSpectraVisible(checkedSeriesCount === 0)
    }

    // ---- list: model sync

    function modelKey(index) {
        const item = seriesModel.get(index).seriesItem
        return item ? text(item.key) : ""
    }

    function sameValue(a, b) {
        if (a === b)
            return true
        if (typeof a === "number" && typeof b === "number")
            return a !== a && b !== b
        if (a instanceof Date && b instanceof Date)
            return a.getTime() === b.getTime() || (a.getTime() !== a.getTime() && b.getTime() !== b.getTime())
        return false
    }

    function sameItem(stored, item) {
        if (!stored)
            return false
        for (const name in item) {
            if (!sameValue(stored[name], item[name]))
                return false
        }
        return true
    }

    function refreshSeriesItems() {
        if (!visible)
            return
        measure("legend.refresh", () => {
            const items = pendingSeriesItems
            const keys = items.map(item => item.key)
            const keySet = StateMaps.create() // qmllint disable type
            for (const key of keys)
                keySet[key] = true
            let anchorKey = null
            let anchorOffset = 0
            measureModel("models.legend.rows", counts => {
                let orderChanged = seriesModel.count !== items.length
                for (let i = 0; !orderChanged && i < items.length; ++i)
                    orderChanged = modelKey(i) !== keys[i]
                const contentY = seriesList.contentY
                const anchorIndex = seriesIndexAt(contentY)
                if (orderChanged && anchorIndex >= 0) {
                    anchorOffset = seriesGeometry.rows[anchorIndex].rowY - contentY
                    for (let j = anchorIndex; j < seriesModel.count && anchorKey === null; ++j) {
                        if (StateMaps.has(keySet, modelKey(j))) // qmllint disable type
                            anchorKey = modelKey(j)
                    }
                    for (let j = Math.min(anchorIndex, seriesModel.count) - 1; j >= 0 && anchorKey === null; --j) {
                        if (StateMaps.has(keySet, modelKey(j))) // qmllint disable type
                            anchorKey = modelKey(j)
                    }
                }
                for (let row = seriesModel.count - 1; row >= 0; --row) {
                    if (!StateMaps.has(keySet, modelKey(row))) { // qmllint disable type
                        seriesModel.remove(row)
                        ++counts[1]
                    }
                }
                for (let i = 0; i < items.length; ++i) {
                    let found = -1
                    for (let j = i; j < seriesModel.count && found < 0; ++j) {
                        if (modelKey(j) === keys[i])
                            found = j
                    }
                    if (found < 0) {
                        seriesModel.insert(i, { seriesItem: items[i] })
                        ++counts[0]
                        continue
                    }
                    if (found !== i) {
                        seriesModel.move(found, i, 1)
                        ++counts[2]
                    }
                    if (!sameItem(seriesModel.get(i).seriesItem, items[i])) {
                        seriesModel.setProperty(i, "seriesItem", items[i])
                        ++counts[3]
                    }
                }
                if (seriesModel.count > items.length) {
                    counts[1] += seriesModel.count - items.length
                    seriesModel.remove(items.length, seriesModel.count - items.length)
                }
                counts[4] = seriesModel.count
            })
            forceSeriesLayout(true)
            if (anchorKey !== null && StateMaps.has(seriesGeometry.byKey, anchorKey)) { // qmllint disable type
                const top = seriesGeometry.byKey[anchorKey].rowY - anchorOffset
                seriesList.contentY = Math.max(0, Math.min(maximumContentY(), top))
            }
        })
    }

    // ---- list: geometry

    function buildSeriesGeometry() {
        // A legend with nothing listed (hidden, or without series) has
        // nothing to lay out or to time.
        if (pendingSeriesItems.length === 0)
            return { rows: [], byKey: StateMaps.create(), height: 0 } // qmllint disable type
        return measure("models.legend.geometry", () => {
            const rows = []
            const byKey = StateMaps.create() // qmllint disable type
            let y = 0
            const items = pendingSeriesItems
            for (let i = 0; i < items.length; ++i) {
                const row = { key: items[i].key, rowY: y, rowHeight: seriesHeight(items[i]), seriesItem: items[i] }
                rows.push(row)
                byKey[row.key] = row
                y += row.rowHeight + cardGap
            }
            return { rows: rows, byKey: byKey, height: Math.max(0, y - cardGap) }
        })
    }

    function seriesIndexAt(y) {
        const rows = seriesGeometry.rows
        let low = 0, high = rows.length
        while (low < high) {
            const middle = (low + high) >> 1
            if (rows[middle].rowY + rows[middle].rowHeight + cardGap > y)
                high = middle
            else
                low = middle + 1
        }
        return low < rows.length ? low : -1
    }

    function maximumContentY() {
        return Math.max(0, seriesGeometry.height - seriesList.height)
    }

    function forceSeriesLayout(metadataReady) {
        measure("legend.force_layout", () => applySeriesGeometry(metadataReady))
    }

    function applySeriesGeometry(metadataReady) {
        if (metadataReady !== true && seriesRefreshTimer.running) {
            seriesGeometryTimer.restart()
            return
        }
        seriesGeometryTimer.stop()
        const requested = requestedSeriesGeometry
        if (seriesGeometry !== requested) {
            seriesGeometry = requested
            ++seriesGeometryRevision
        }
        seriesList.contentY = Math.max(0, Math.min(maximumContentY(), seriesList.contentY))
        refreshSeriesCards()
    }

    // ---- list: card slots

    function scheduleSeriesCards() {
        if (!seriesCardsTimer.running)
            seriesCardsTimer.start()
    }

    function slotKey(index) {
        const row = seriesCards.get(index).rowData
        return row ? text(row.key) : ""
    }

    // The key of the active card holding the window's focus item, else "".
    function focusedCardKey() {
        for (let item = focusedItem; item; item = item.parent) {
            if (item.legendCardOf === legend)
                return item.slotActive ? item.seriesKey : ""
        }
        return ""
    }

    function refreshSeriesCards() {
        measureModel("models.legend.cards", counts => {
            const geometry = seriesGeometry
            const wanted = []
            const wantedKeys = StateMaps.create() // qmllint disable type
            const contentY = seriesList.contentY
            const height = seriesList.height
            if (visible && expanded && height > 0) {
                const overscan = Math.max(128, 2 * treeRowHeight)
                const start = seriesIndexAt(Math.max(0, contentY - overscan))
                for (let i = Math.max(0, start); start >= 0 && i < geometry.rows.length
                     && geometry.rows[i].rowY <= contentY + height + overscan; ++i) {
                    wanted.push(geometry.rows[i])
                    wantedKeys[geometry.rows[i].key] = true
                }
            }
            const keep = key => {
                if (key.length > 0 && StateMaps.has(geometry.byKey, key) && !StateMaps.has(wantedKeys, key)) { // qmllint disable type
                    wanted.push(geometry.byKey[key])
                    wantedKeys[key] = true
                }
            }
            // The dragged card and the focused one stay alive while cards are
            // shown at all; a collapsed or hidden legend keeps none (a hidden
            // item may keep the active focus).
            if (wanted.length > 0) {
                keep(draggedKey)
                keep(focusedCardKey())
            }
            wanted.sort((a, b) => a.rowY - b.rowY)
            const revision = seriesGeometryRevision
            const profiler = currentProfiler()
            for (let i = 0; i < wanted.length; ++i) {
                const row = wanted[i]
                let slot = -1
                for (let j = i; j < seriesCards.count && slot < 0; ++j) {
                    if (slotKey(j) === row.key)
                        slot = j
                }
                if (slot < 0) {
                    for (let j = i; j < seriesCards.count && slot < 0; ++j) {
                        if (!StateMaps.has(wantedKeys, slotKey(j))) // qmllint disable type
                            slot = j
                    }
                    if (slot < 0) {
                        seriesCards.append({ rowData: row, slotActive: true, geometryRevision: revision })
                        ++counts[0]
                        slot = seriesCards.count - 1
                    } else {
                        seriesCards.setProperty(slot, "slotActive", false)
                        seriesCards.setProperty(slot, "rowData", row)
                        seriesCards.setProperty(slot, "geometryRevision", revision)
                        ++counts[3]
                    }
                } else if (seriesCards.get(slot).geometryRevision !== revision) {
                    seriesCards.setProperty(slot, "rowData", row)
                    seriesCards.setProperty(slot, "geometryRevision", revision)
                    ++counts[3]
                }
                if (!seriesCards.get(slot).slotActive) {
                    seriesCards.setProperty(slot, "slotActive", true)
                    if (profiler !== null && profiler.enabled === true)
                        profiler.record("legend.series_delegate.reused", 0)
                }
                if (slot !== i) {
                    seriesCards.move(slot, i, 1)
                    ++counts[2]
                }
            }
            for (let j = wanted.length; j < seriesCards.count; ++j) {
                if (seriesCards.get(j).slotActive)
                    seriesCards.setProperty(j, "slotActive", false)
            }
            counts[4] = seriesCards.count
        })
    }

    // ---- reorder

    function updateInsertion(y) {
        dragViewportY = y
        const position = y + seriesList.contentY
        const rows = seriesGeometry.rows
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].rowY + rows[i].rowHeight / 2 > position) {
                insertionIndex = i
                insertionY = rows[i].rowY
                return
            }
        }
        insertionIndex = rows.length
        insertionY = seriesGeometry.height
    }

    function cancelReorder() {
        draggedKey = ""
        insertionIndex = -1
    }

    function autoScrollStep() {
        const step = dragViewportY < autoScrollEdge ? -autoScrollStepSize
                   : dragViewportY > seriesList.height - autoScrollEdge ? autoScrollStepSize : 0
        if (step === 0)
            return
        seriesList.contentY = Math.max(0, Math.min(Math.max(0, seriesList.contentHeight - seriesList.height),
                                                   seriesList.contentY + step))
        updateInsertion(dragViewportY)
    }

    function finishReorder() {
        const controller = analysisController
        if (draggedKey.length === 0 || insertionIndex < 0 || !controller) {
            cancelReorder()
            return
        }
        const keys = []
        for (let i = 0; i < seriesModel.count; ++i)
            keys.push(modelKey(i))
        const from = keys.indexOf(draggedKey)
        if (from >= 0) {
            keys.splice(from, 1)
            const target = insertionIndex > from ? insertionIndex - 1 : insertionIndex
            if (target !== from) {
                keys.splice(target, 0, draggedKey)
                const current = arrayOf(controller.comparisonOrder)
                for (let i = 0; i < current.length; ++i) {
                    const key = text(current[i])
                    if (keys.indexOf(key) < 0 && Number(controller.comparisonIndexByKey(key)) >= 0)
                        keys.push(key)
                }
                controller.comparisonOrder = keys
            }
        }
        cancelReorder()
    }

    // Dynamic roles: the rows hold whole objects, written again in place.
    ListModel {
        id: seriesModel
        dynamicRoles: true
    }

    ListModel {
        id: seriesCards
        dynamicRoles: true
    }

    Timer {
        id: seriesRefreshTimer
        objectName: "seriesRefreshTimer"
        interval: 0
        onTriggered: {
            legend.cancelReorder()
            legend.refreshSeriesItems()
        }
    }

    Timer {
        id: seriesGeometryTimer
        objectName: "seriesGeometryTimer"
        interval: 0
        onTriggered: legend.forceSeriesLayout()
    }

    Timer {
        id: seriesCardsTimer
        objectName: "seriesCardsTimer"
        interval: 0
        onTriggered: legend.refreshSeriesCards()
    }

    Timer {
        interval: 40
        repeat: true
        running: legend.draggedKey.length > 0
        onTriggered: legend.autoScrollStep()
    }

    ColumnLayout {
        objectName: "spectrumLegendColumn"
        anchors.fill: parent
        anchors.margins: legend.expanded ? 4 : 0
        spacing: legend.expanded ? 4 : 0

        AppToolButton {
            id: headerButton
            objectName: "spectrumLegendToggle"
            Layout.fillWidth: true
            Layout.preferredHeight: legend.applicationStyle.toolButtonSize
            Layout.minimumHeight: legend.applicationStyle.toolButtonSize
            hoverEnabled: true
            onClicked: legend.expanded = !legend.expanded

            contentItem: Item {
                Text {
                    anchors.centerIn: parent
                    visible: !legend.expanded
                    text: "«"
                    textFormat: Text.PlainText
                    renderType: Text.QtRendering
                    font.bold: true
                    font.pixelSize: legend.applicationStyle.fontSizeSubtitle
                    color: legend.applicationStyle.controlTextColor
                }

                RowLayout {
                    anchors.fill: parent
                    visible: legend.expanded
                    spacing: 5

                    Item {
                        Layout.preferredWidth: Theme.scaled(14)
                        Layout.fillHeight: true

                        Text {
                            anchors.centerIn: parent
                            text: "»"
                            textFormat: Text.PlainText
                            renderType: Text.QtRendering
                            font.bold: true
                            font.pixelSize: legend.applicationStyle.fontSizeSubtitle
                            color: legend.applicationStyle.controlTextColor
                        }
                    }

                    Text {
                        objectName: "spectrumLegendTitle"
                        Layout.fillWidth: true
                        text: "Графики (" + legend.seriesCount + ")"
                        textFormat: Text.PlainText
                        renderType: Text.QtRendering
                        elide: Text.ElideRight
                        font.bold: true
                        font.pixelSize: legend.applicationStyle.fontSizeCaption
                        color: legend.applicationStyle.textColor
                    }
                }
            }

            background: Rectangle {
                radius: legend.expanded ? 6 : legend.radius
                color: headerButton.down ? legend.applicationStyle.controlPressedColor
                     : headerButton.hovered ? legend.applicationStyle.controlHoverColor
                     : legend.applicationStyle.panelAlternativeColor
                border.width: legend.expanded ? 1 : 0
                border.color: legend.applicationStyle.subtleBorderColor
            }

            // The focus ring, inside the button: the legend clips around it.
            Rectangle {
                objectName: "focusRing"
                anchors.fill: parent
                anchors.margins: 1
                radius: legend.expanded ? 6 : legend.radius
                color: "transparent"
                border.width: legend.applicationStyle.focusBorderWidth
                border.color: legend.applicationStyle.focusColor
                visible: headerButton.visualFocus
            }
        }

        AppCheckBox {
            id: selectAllBox
            objectName: "spectrumLegendSelectAll"
            Layout.leftMargin: 6
            visible: legend.expanded
            enabled: legend.pendingSeriesItems.length > 0
            text: "Все графики"
            textRenderType: Text.QtRendering
            checked: legend.checkedSeriesCount > 0 && legend.checkedSeriesCount === legend.pendingSeriesItems.length
            partiallyChecked: legend.checkedSeriesCount > 0
                              && legend.checkedSeriesCount < legend.pendingSeriesItems.length
            readonly property string toolTipText: legend.checkedSeriesCount > 0
                                                  ? "Снять выделение: скрыть все графики"
                                                  : "Выделить все: показать все графики"
            Accessible.description: "Показать или скрыть все графики текущей вкладки"

            AppToolTip {
                objectName: "spectrumLegendSelectAllToolTip"
                text: selectAllBox.toolTipText
            }
            onToggled: {
                legend.toggleAllSeries()
                checked = Qt.binding(() => legend.checkedSeriesCount > 0
                                     && legend.checkedSeriesCount === legend.pendingSeriesItems.length)
            }
        }

        Flickable {
            id: seriesList
            objectName: "spectrumLegendList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            visible: legend.expanded
            clip: true
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: legend.seriesGeometry.height
            interactive: legend.draggedKey.length === 0
            onContentYChanged: legend.scheduleSeriesCards()
            onHeightChanged: legend.scheduleSeriesCards()

            readonly property real cardWidth: Math.max(0, width - (seriesScrollBar.visible ? seriesScrollBar.width : 0) - 4)

            ScrollBar.vertical: AppScrollBar {
                id: seriesScrollBar
                objectName: "spectrumLegendScrollBar"
                policy: seriesList.contentHeight > seriesList.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Repeater {
                id: seriesCardControls
                objectName: "seriesCardControls"
                model: seriesCards
                delegate: seriesDelegate
            }

            Rectangle {
                objectName: "spectrumLegendInsertionLine"
                parent: seriesList
                z: 10
                x: 0
                width: seriesList.cardWidth
                height: 3
                y: Math.max(0, Math.min(seriesList.height - 3, legend.insertionY - seriesList.contentY))
                color: legend.applicationStyle.accentColor
                visible: legend.draggedKey.length > 0 && legend.insertionIndex >= 0
            }
        }

        AppButton {
            objectName: "spectrumLegendClear"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            visible: legend.expanded && !!legend.analysisController
                     && legend.analysisController.comparisonRemovalEnabled === true
                     && legend.arrayOf(legend.analysisController.comparisonSpectra).length > 0
            text: "Очистить сравнение"
            font.pixelSize: legend.applicationStyle.fontSizeTiny
            onClicked: legend.analysisController.clearComparisonSpectra(true)
        }
    }

    // The cards read the legend and the list by id; the linter of Qt 6.4
    // counts that as unqualified.
    // qmllint disable unqualified
    Component {
        id: seriesDelegate

        // One card: the header (branch toggle, visibility box, active dot,
        // colour selector, label block, remove button) and below it the
        // details block of `toolsHeight`. The label block activates the
        // series on a click and reorders the series when dragged.
        Rectangle {
            id: card

            required property var rowData
            required property bool slotActive
            required property int index
            // Marks the card for the legend's walk from the focus item.
            readonly property var legendCardOf: legend
            width: seriesList.cardWidth
            readonly property var modelData: rowData ? rowData.seriesItem : null
            readonly property bool pooled: !slotActive
            readonly property string seriesKey: modelData ? String(modelData.key) : ""
            readonly property string seriesLabel: modelData ? String(modelData.label) : ""
            readonly property bool hasExceedance: !!modelData && modelData.hasExceedance === true
            readonly property var controller: legend ? legend.analysisController : null
            readonly property bool activeForMarkers: !!controller && slotActive
                                                     && seriesKey === String(controller.activeMarkerRecordKey())
            readonly property var applicationStyle: legend.applicationStyle
            readonly property color exceedanceColor: modelData && String(modelData.exceedanceColor).length > 0
                                                     ? modelData.exceedanceColor : applicationStyle.chartExceedanceColor
            property var profileStarted: legend.profileBegin()
            // The details block: requested while it shows, created the first
            // time it is requested and kept from then on; the snapshot and
            // the tool summary keep their last values while it is closed.
            readonly property bool detailsRequested: legend.visible && legend.expanded && slotActive
                                                     && legend.branchExpanded(seriesKey, false)
            property bool detailsPrepared: false
            readonly property var requestedHarmonicSnapshot: detailsRequested ? legend.markerSnapshot(seriesKey) : null
            property var harmonicSnapshot: legend.emptySnapshot
            readonly property var harmonicRows: harmonicSnapshot.rows
            readonly property int checkedHarmonics: harmonicSnapshot.checkedCount
            readonly property var requestedTools: detailsRequested && controller ? legend.toolSummary(seriesKey) : null
            property var tools: ({ baseCount: 0, peakCount: 0, baseVisible: false, peaksVisible: false,
                                   canRestore: false })
            readonly property int availableTools: (tools.baseCount > 0 ? 1 : 0) + (tools.peakCount > 0 ? 1 : 0)
                                                  + harmonicRows.length
            readonly property int checkedTools: (tools.baseCount > 0 && tools.baseVisible ? 1 : 0)
                                                + (tools.peakCount > 0 && tools.peaksVisible ? 1 : 0) + checkedHarmonics
            readonly property alias detailsLoader: detailsLoader
            readonly property alias header: seriesHeader

            onRequestedHarmonicSnapshotChanged: {
                if (requestedHarmonicSnapshot !== null)
                    harmonicSnapshot = requestedHarmonicSnapshot
            }
            onRequestedToolsChanged: {
                if (requestedTools !== null)
                    tools = requestedTools
            }
            onDetailsRequestedChanged: {
                if (!detailsRequested)
                    return
                if (detailsPrepared && detailsLoader.status === Loader.Ready) {
                    const profiler = legend.currentProfiler()
                    if (profiler !== null && profiler.enabled === true)
                        profiler.record("legend.details.reused", 0)
                }
                detailsPrepared = true
            }

            visible: slotActive
            y: rowData ? rowData.rowY : 0
            height: rowData ? rowData.rowHeight : 0
            radius: Theme.scaled(6)
            opacity: legend.draggedKey.length > 0 && legend.draggedKey === seriesKey ? 0.55 : 1
            color: hasExceedance ? (Number(modelData.statePriority) >= 2 ? applicationStyle.errorSurfaceColor
                                                                         : applicationStyle.warningSurfaceColor)
                                 : applicationStyle.panelAlternativeColor
            border.width: activeForMarkers ? applicationStyle.focusBorderWidth : 1
            border.color: activeForMarkers ? applicationStyle.accentColor
                        : hasExceedance ? exceedanceColor : applicationStyle.subtleBorderColor

            Component.onCompleted: {
                if (requestedHarmonicSnapshot !== null)
                    harmonicSnapshot = requestedHarmonicSnapshot
                if (requestedTools !== null)
                    tools = requestedTools
                if (detailsRequested)
                    detailsPrepared = true
                legend.profileEnd("legend.series_delegate.init_to_complete", profileStarted)
                legend.createdCardCount += 1
            }

            Item {
                id: seriesHeader
                objectName: "seriesHeader"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 3
                anchors.rightMargin: 3
                height: legend.cardHeaderHeight(card.modelData)

                function within(item, point) {
                    const local = seriesHeader.mapToItem(item, point.x, point.y)
                    return item.visible && local.x >= 0 && local.y >= 0 && local.x <= item.width && local.y <= item.height
                }

                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    gesturePolicy: TapHandler.DragThreshold
                    onTapped: eventPoint => {
                        const point = eventPoint.position
                        // The toggle and the box have their own actions; the label
                        // block activates through its own click.
                        if (seriesHeader.within(seriesBranchToggle, point) || seriesHeader.within(seriesVisibilityToggle, point)
                                || seriesHeader.within(labelBlock, point))
                            return
                        legend.activate(card.seriesKey)
                    }
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: legend.comparisonDetachRequested(card.modelData ? Number(card.modelData.sourceIndex) : -1)
                }

                RowLayout {
                    anchors.fill: parent
                    spacing: 3

                    AppTreeToggleButton {
                        id: seriesBranchToggle
                        objectName: "seriesBranchToggle"
                        expanded: legend.branchExpanded(card.seriesKey, false)
                        Accessible.name: "Настройки спектра " + card.seriesLabel
                        onClicked: legend.setBranchExpanded(card.seriesKey, !expanded)
                    }

                    AppCheckBox {
                        id: seriesVisibilityToggle
                        objectName: "seriesVisibilityToggle"
                        textRenderType: Text.QtRendering
                        checked: !!card.modelData && card.modelData.visible === true
                        Accessible.description: "Показать спектр"
                        onToggled: {
                            const shown = checked
                            checked = Qt.binding(() => !!card.modelData && card.modelData.visible === true)
                            if (card.modelData)
                                legend.setSeriesVisible(card.modelData, shown)
                        }
                    }

                    Rectangle {
                        objectName: "seriesActiveDot"
                        Layout.preferredWidth: 7
                        Layout.preferredHeight: 7
                        radius: 4
                        color: card.applicationStyle.accentColor
                        visible: card.activeForMarkers
                        Accessible.description: "Активный спектр: показаны его маркеры"
                    }

                    AnalysisMarkerColorSelector {
                        objectName: "seriesColorSelector"
                        selectedColor: card.modelData ? card.modelData.color : card.applicationStyle.chartPrimaryColor
                        toolTipText: "Выбрать цвет спектра"
                        onColorSelected: value => {
                            if (card.modelData)
                                legend.setSeriesColor(card.modelData, value)
                        }
                    }

                    Item {
                        id: labelBlock
                        objectName: "seriesLabelBlock"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 0

                        ColumnLayout {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 0

                            Text {
                                objectName: "seriesLabel"
                                Layout.fillWidth: true
                                text: card.seriesLabel
                                textFormat: Text.PlainText
                                renderType: Text.QtRendering
                                elide: Text.ElideRight
                                font.bold: true
                                font.pixelSize: card.applicationStyle.fontSizeTiny
                                color: card.applicationStyle.textColor
                            }

                            Text {
                                objectName: "seriesFileName"
                                Layout.fillWidth: true
                                text: card.modelData ? String(card.modelData.fileName) : ""
                                textFormat: Text.PlainText
                                renderType: Text.QtRendering
                                elide: Text.ElideMiddle
                                font.pixelSize: card.applicationStyle.fontSizeTiny
                                color: card.applicationStyle.secondaryTextColor
                            }

                            Text {
                                objectName: "seriesRmsLine"
                                Layout.fillWidth: true
                                visible: card.hasExceedance
                                text: card.modelData ? legend.rmsLine(card.modelData) : ""
                                textFormat: Text.PlainText
                                renderType: Text.QtRendering
                                elide: Text.ElideRight
                                font.bold: true
                                font.pixelSize: card.applicationStyle.fontSizeTiny
                                color: card.exceedanceColor
                            }
                        }

                        MouseArea {
                            id: dragArea
                            objectName: "seriesDragArea"
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton
                            preventStealing: true
                            cursorShape: legend.draggedKey.length > 0 ? Qt.ClosedHandCursor : Qt.OpenHandCursor

                            property real pressY: 0
                            property bool dragging: false

                            function listPoint(mouse) {
                                return dragArea.mapToItem(legend.seriesList, mouse.x, mouse.y)
                            }

                            onPressed: mouse => {
                                pressY = mouse.y
                                dragging = false
                            }
                            onPositionChanged: mouse => {
                                if (!dragging) {
                                    if (Math.abs(mouse.y - pressY) < Qt.styleHints.startDragDistance)
                                        return
                                    dragging = true
                                    legend.draggedKey = card.seriesKey
                                }
                                // A drag cancelled by a series change, a branch toggle
                                // or the legend collapsing stays cancelled until release.
                                if (legend.draggedKey === card.seriesKey)
                                    legend.updateInsertion(listPoint(mouse).y)
                            }
                            onReleased: mouse => {
                                if (!dragging) {
                                    legend.activate(card.seriesKey)
                                    return
                                }
                                dragging = false
                                const point = listPoint(mouse)
                                const list = legend.seriesList
                                if (legend.draggedKey === card.seriesKey && point.x >= 0 && point.x <= list.width
                                        && point.y >= 0 && point.y <= list.height)
                                    legend.finishReorder()
                                else
                                    legend.cancelReorder()
                            }
                            onCanceled: {
                                if (dragging)
                                    legend.cancelReorder()
                                dragging = false
                            }
                        }
                    }

                    AppToolButton {
                        objectName: "seriesRemoveButton"
                        Layout.preferredWidth: card.applicationStyle.toolButtonSize
                        Layout.minimumWidth: card.applicationStyle.toolButtonSize
                        Layout.maximumWidth: card.applicationStyle.toolButtonSize
                        text: "×"
                        font.pixelSize: card.applicationStyle.fontSizeTitle
                        Accessible.description: "Убрать спектр"
                        visible: !!card.modelData && (card.modelData.primary === true ? legend.primaryRemovalEnabled
                                                      : !!card.controller && card.controller.comparisonRemovalEnabled === true)
                        onClicked: legend.removeSeries(card.modelData)
                    }
                }
            }

            // The details block: the spectrum's tools and harmonic markers, laid out
            // to exactly `toolsHeight`; greyed out while the series is hidden.
            Loader {
                id: detailsLoader

                property var waitStarted: null

                objectName: "seriesDetails"
                anchors.top: seriesHeader.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 8
                anchors.rightMargin: 4
                height: legend.toolsHeight(card.seriesKey)
                asynchronous: true
                active: card.detailsPrepared
                visible: card.detailsRequested
                enabled: !!card.modelData && card.modelData.visible === true
                sourceComponent: detailsComponent

                onStatusChanged: {
                    if (status === Loader.Loading) {
                        waitStarted = legend.profileBegin()
                        return
                    }
                    if (status === Loader.Ready)
                        legend.profileEnd("legend.details_loader.wait", waitStarted)
                    waitStarted = null
                }
            }

            Component {
                id: detailsComponent

                // The tools tree: "Спектры" over the base line, the peaks and
                // the harmonics group with its rows and the restore button; the
                // rows take exactly their height from the top of the block. Rows
                // of fixed height stacked by columns: Qt 6.4's nested layouts can
                // miss rows that appear while the block is built asynchronously
                // with pauses (a loaded machine) and lay them over the ones below.
                Item {
                    Column {
                        id: details

                        readonly property string key: card.seriesKey
                        readonly property var controller: card.controller
                        readonly property int rowHeight: legend.treeRowHeight
                        readonly property bool toolsOpen: legend.branchExpanded(key + ":tools", true)
                        readonly property bool harmonicsOpen: legend.branchExpanded(key + ":harmonics", true)
                        property var profileStarted: legend.profileBegin()

                        objectName: "seriesDetailsContent"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        spacing: 0

                        Component.onCompleted: legend.profileEnd("legend.details.init_to_complete", profileStarted)

                        RowLayout {
                            objectName: "spectrumToolsRow"
                            width: parent.width
                            height: details.rowHeight
                            spacing: 3

                            AppTreeToggleButton {
                                objectName: "spectrumToolsToggle"
                                expanded: details.toolsOpen
                                Accessible.name: "Инструменты спектра " + card.seriesLabel
                                onClicked: legend.setBranchExpanded(details.key + ":tools", !expanded)
                            }

                            AppCheckBox {
                                id: toolsGroupBox
                                objectName: "spectrumToolsGroup"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                text: "Спектры"
                                textRenderType: Text.QtRendering
                                // Its own condition, not the effective one: a greyed block still
                                // shows what is on.
                                readonly property bool usable: card.availableTools > 0
                                enabled: usable
                                checked: usable && card.checkedTools === card.availableTools
                                partiallyChecked: usable && card.checkedTools > 0 && !checked
                                onToggled: {
                                    checked = Qt.binding(() => toolsGroupBox.usable
                                                         && card.checkedTools === card.availableTools)
                                    if (details.controller)
                                        details.controller.setSpectrumToolGroupVisible(details.key, card.checkedTools === 0,
                                                                                       true)
                                }
                            }
                        }

                        Column {
                            id: toolsBranch

                            objectName: "spectrumToolsBranch"
                            width: parent.width
                            leftPadding: Theme.scaled(20)
                            visible: details.toolsOpen
                            spacing: 0

                            Repeater {
                                model: [
                                    { tool: "base", name: "spectrumBaseVisibility", text: "Базовая линия",
                                      missing: "В результате нет базовой линии" },
                                    { tool: "peaks", name: "spectrumPeaksVisibility", text: "Пики",
                                      missing: "В результате нет сохранённых пиков" }
                                ]

                                // A disabled box is not hovered itself, so the row
                                // around it carries the hover and the tool tip.
                                Item {
                                    id: toolRow

                                    required property var modelData
                                    readonly property alias box: toolBox
                                    readonly property bool hovered: toolHover.hovered
                                    readonly property alias toolTip: toolTip

                                    objectName: modelData.name + "Row"
                                    width: toolsBranch.width - toolsBranch.leftPadding
                                    height: details.rowHeight

                                    HoverHandler {
                                        id: toolHover
                                    }

                                    AppCheckBox {
                                        id: toolBox
                                        objectName: toolRow.modelData.name
                                        anchors.fill: parent
                                        text: toolRow.modelData.text
                                        textRenderType: Text.QtRendering
                                        readonly property bool usable: toolRow.modelData.tool === "base" ? card.tools.baseCount > 0
                                                                                       : card.tools.peakCount > 0
                                        enabled: usable
                                        checked: usable && (toolRow.modelData.tool === "base" ? card.tools.baseVisible
                                                                                               : card.tools.peaksVisible)
                                        onToggled: {
                                            const shown = checked
                                            checked = Qt.binding(() => toolBox.usable
                                                                 && (toolRow.modelData.tool === "base" ? card.tools.baseVisible
                                                                                                       : card.tools.peaksVisible))
                                            if (details.controller)
                                                details.controller.setSpectrumToolVisible(details.key, toolRow.modelData.tool,
                                                                                          shown)
                                        }
                                    }

                                    AppToolTip {
                                        id: toolTip
                                        objectName: toolRow.modelData.name + "ToolTip"
                                        target: toolRow
                                        active: toolHover.hovered && !toolBox.usable
                                        text: toolRow.modelData.missing
                                    }
                                }
                            }

                            RowLayout {
                                objectName: "spectrumHarmonicsRow"
                                width: parent.width - parent.leftPadding
                                height: details.rowHeight
                                spacing: 3

                                AppTreeToggleButton {
                                    objectName: "spectrumHarmonicsToggle"
                                    expanded: details.harmonicsOpen
                                    Accessible.name: "Гармоники спектра " + card.seriesLabel
                                    onClicked: legend.setBranchExpanded(details.key + ":harmonics", !expanded)
                                }

                                AppCheckBox {
                                    id: harmonicsGroupBox
                                    objectName: "spectrumHarmonicsGroup"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    text: "Гармоники"
                                    textRenderType: Text.QtRendering
                                    readonly property bool usable: card.harmonicRows.length > 0
                                    enabled: usable
                                    checked: usable && card.checkedHarmonics === card.harmonicRows.length
                                    partiallyChecked: usable && card.checkedHarmonics > 0 && !checked
                                    onToggled: {
                                        checked = Qt.binding(() => harmonicsGroupBox.usable
                                                             && card.checkedHarmonics === card.harmonicRows.length)
                                        if (details.controller)
                                            details.controller.setSpectrumToolGroupVisible(details.key,
                                                                                           card.checkedHarmonics === 0, false)
                                    }
                                }
                            }

                            Column {
                                objectName: "spectrumHarmonicsBranch"
                                width: parent.width - parent.leftPadding
                                leftPadding: Theme.scaled(20)
                                visible: details.harmonicsOpen
                                spacing: 0

                                SpectrumHarmonicList {
                                    objectName: "spectrumHarmonicList"
                                    width: parent.width - parent.leftPadding
                                    height: implicitHeight
                                    viewport: legend.seriesList
                                    contentTop: card.y + seriesHeader.height + 4 * details.rowHeight
                                    rowHeight: details.rowHeight
                                    spectrumKey: details.key
                                    rowsActive: card.detailsRequested && details.toolsOpen && details.harmonicsOpen
                                    markers: card.harmonicRows
                                    onVisibilityToggled: (markerIndex, checked) => {
                                        if (details.controller)
                                            details.controller.setSpectrumHarmonicVisible(details.key, markerIndex, checked)
                                    }
                                }

                                AppButton {
                                    objectName: "spectrumRestoreHarmonics"
                                    width: parent.width - parent.leftPadding
                                    height: details.rowHeight
                                    visible: card.tools.canRestore === true
                                    text: "Восстановить расчётные"
                                    font.pixelSize: legend.applicationStyle.fontSizeTiny
                                    onClicked: {
                                        if (details.controller)
                                            details.controller.restoreSpectrumCalculatedHarmonics(details.key)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
