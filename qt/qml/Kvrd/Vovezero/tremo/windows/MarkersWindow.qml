import QtQuick
import QtQuick.Layouts
// The style and docking folders; the linter of Qt 6.4 calls these imports
// unused, but this folder needs them at run time.
import "../style" // qmllint disable unused-imports
import "../docking" // qmllint disable unused-imports
import Kvrd.Charts 1.0 // qmllint disable import
// ScriptLists.
import Kvrd.Vovezero
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The bulk marker window: in three tabs of a dock area the user ticks points
// or groups per marker kind and types frequency ranges; "Применить" puts the
// tabs' default markers on every record of the ticked points for the
// workspace's results tag, "Очистить выбранные" removes their markers. The
// runs belong to a BulkMarkerController, which keeps its whole state in this
// window's operation properties, so the header, the progress bar and the
// buttons follow a run through their bindings.
//
// The selection model: a snapshot of the route rows with lookup caches, three
// point selections ("harmonic", "harmonicBand", "band") with the tri-state
// check of every row, the frequency ranges of the two range kinds (inherited
// by the rows below the row that carries them) with their validation, and per
// tab the expansion of every row and the list model of the rows its tree
// shows. Every map keyed by a row key is prototype-free and replaced as a
// whole on every change. The route caches, the selections with their check
// states, the expansion and the view models are kept by a C++
// MarkerRouteSelection: a tick or a rebuild over thousands of rows is one
// pass over its arrays, and each published map is made when first read.
// The linter of Qt 6.4 cannot see the types of Kvrd.Charts, which are registered
// from C++ at start-up, so it can check neither the selection's members nor the
// aliases to them.
// qmllint disable alias type property import
ResponsiveWindow {
    id: root

    property var analysisController: null
    property var routeModel: null
    property var kvrdAdapter: null
    property var resultAdapter: null
    // Set by the host; the window does not use them.
    property var bandModel: null
    property var harmonicModel: null
    property var signalBandModel: null
    property var routeController: null
    property string densityMode: Theme.densityMode
    readonly property ApplicationStyle applicationStyle: Theme.forDensity(densityMode)

    // Operation state, written by the controller (and reset on opening).
    property bool applyInProgress: false
    property string operationMode: "apply"
    property var pendingPointRows: []
    property int pendingPointIndex: 0
    property var pendingRecords: []
    property int pendingRecordIndex: 0
    property string pendingRecordPointName: ""
    property string pendingRecordRowKey: ""
    property string pendingResultTag: ""
    // The id of the point read being awaited (text); null when none.
    property var pendingPointRequestId: null
    property var pendingPreviewRequestId: null
    property var pendingPreviewRecord: null
    property string pendingPreviewRowKey: ""
    property var applyStatistics: ({})
    property int progressRevision: 0
    property string operationFeedback: ""
    property bool operationFeedbackError: false
    // A function answering the time in milliseconds for the step slices;
    // null: Date.now().
    property var sliceClock: null

    readonly property alias markerApplyTimerObject: markerApplyTimer
    readonly property alias previewTimeoutTimerObject: previewTimeoutTimer
    readonly property alias markerController: bulkController
    readonly property alias workspace: markerWorkspace
    readonly property alias statusLabel: headerStatus
    readonly property alias progressBar: headerProgress
    readonly property alias clearButton: clearSelectedButton
    readonly property alias cancelButton: cancelOperationButton
    readonly property alias applyButton: applySelectedButton

    signal applyRequested(var selectedPoints)

    // The route caches, the selections with their check states and the
    // expansion per tab live in C++; each map is made when first read.
    readonly property alias routeRowsByKey: routeSelection.routeRowsByKey
    readonly property alias rowTotalPointCounts: routeSelection.rowTotalPointCounts
    readonly property alias rowPointKeysByKey: routeSelection.rowPointKeysByKey
    readonly property alias pointAncestorKeysByKey: routeSelection.pointAncestorKeysByKey
    // Route rows in route order, as last read.
    property var routeRows: []

    readonly property alias selectedPointKeys: routeSelection.selectedPointKeys
    readonly property alias harmonicBandSelectedPointKeys: routeSelection.harmonicBandSelectedPointKeys
    readonly property alias bandSelectedPointKeys: routeSelection.bandSelectedPointKeys
    readonly property alias selectedPointCount: routeSelection.selectedPointCount
    readonly property alias harmonicBandSelectedPointCount: routeSelection.harmonicBandSelectedPointCount
    readonly property alias bandSelectedPointCount: routeSelection.bandSelectedPointCount
    readonly property int selectedOperationPointCount: selectedPointCount + harmonicBandSelectedPointCount
                                                       + bandSelectedPointCount
    readonly property alias rowSelectionStates: routeSelection.rowSelectionStates
    readonly property alias harmonicBandRowSelectionStates: routeSelection.harmonicBandRowSelectionStates
    readonly property alias bandRowSelectionStates: routeSelection.bandRowSelectionStates
    // Incremented after every change of the route rows or of a selection.
    readonly property alias selectionRevision: routeSelection.revision
    property var selectionSnapshot: Object.create(null)
    property var harmonicBandSelectionSnapshot: Object.create(null)
    property var bandSelectionSnapshot: Object.create(null)

    property var harmonicBandRangesByRowKey: Object.create(null)
    property var bandRangesByRowKey: Object.create(null)
    // Recomputed on every change of the properties the validation reads.
    readonly property var harmonicBandRangeValidation: calculateRangeValidation("harmonicBand")
    readonly property var bandRangeValidation: calculateRangeValidation("band")

    readonly property alias harmonicExpandedByKey: routeSelection.harmonicExpandedByKey
    readonly property alias harmonicBandExpandedByKey: routeSelection.harmonicBandExpandedByKey
    readonly property alias bandExpandedByKey: routeSelection.bandExpandedByKey

    readonly property var harmonicRouteViewModel: routeSelection.harmonicRouteViewModel
    readonly property var harmonicBandRouteViewModel: routeSelection.harmonicBandRouteViewModel
    readonly property var bandRouteViewModel: routeSelection.bandRouteViewModel

    title: "Настройка маркеров по умолчанию – Tremoscope"
    width: 1180
    height: 700
    minimumWidth: Theme.scaled(900)
    minimumHeight: Theme.scaled(420)
    visible: false
    color: applicationStyle.backgroundColor

    readonly property bool statusTitleState: !applyInProgress && operationFeedback === "" && selectedRangesValid()
    readonly property string statusText: {
        // The counters change in place: the revision refreshes the text.
        if (applyInProgress && progressRevision >= 0)
            return operationProgressText()
        if (operationFeedback !== "")
            return operationFeedback
        return selectedRangesValid() ? "Маркеры" : "Некорректные границы «От» и «До» у выбранных точек или групп."
    }
    readonly property bool statusError: !applyInProgress && (operationFeedback !== "" ? operationFeedbackError
                                                                                       : !selectedRangesValid())
    readonly property string progressCounter: pendingPointIndex + "/" + pendingPointRows.length

    onClosing: close => {
        if (applyInProgress) {
            close.accepted = false
            cancelMarkerOperation()
        }
    }

    Component.onCompleted: {
        if (visible)
            rebuildRouteSelectionCache()
    }
    // The route cache holds the adapter's point test of each row.
    onKvrdAdapterChanged: {
        if (visible)
            rebuildRouteSelectionCache()
    }

    MarkerRouteSelection {
        id: routeSelection
    }

    BulkMarkerController {
        id: bulkController

        view: root
    }

    Timer {
        id: markerApplyTimer

        interval: 1
        repeat: true
        onTriggered: root.processMarkerBatch()
    }

    Timer {
        id: previewTimeoutTimer

        interval: 15000
        repeat: false
        onTriggered: bulkController.handleWaitTimeout()
    }

    Connections {
        target: root.routeModel
        ignoreUnknownSignals: true

        function onAllRowsChanged() {
            if (root.applyInProgress) {
                root.cancelMarkerOperation()
                return
            }
            if (!root.visible)
                return
            root.invalidateApplicationPreview()
            root.rebuildRouteSelectionCache()
        }

        function onExceedancesOnlyChanged() {
            if (!root.visible)
                return
            root.rebuildRouteViewModel("harmonic")
            root.rebuildRouteViewModel("harmonicBand")
            root.rebuildRouteViewModel("band")
        }
    }

    Connections {
        target: root.analysisController
        ignoreUnknownSignals: true

        function onSelectedResultTagChanged() {
            if (root.applyInProgress)
                root.cancelMarkerOperation()
            else
                root.invalidateApplicationPreview()
        }
    }

    Connections {
        target: root.kvrdAdapter
        ignoreUnknownSignals: true

        function onPointResultsReady(requestId, response) {
            bulkController.handlePointResults(requestId, response)
        }

        function onSpectrumPreviewLoaded(requestId, sourceResult, points, metadata) {
            bulkController.handleSpectrumPreviewLoaded(requestId, sourceResult, points, metadata)
        }

        function onPreviewFailed(previewType, requestId, message) {
            bulkController.handlePreviewFailed(previewType, requestId, message)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: root.applicationStyle.outerMargin
        spacing: root.applicationStyle.panelSpacing

        Item {
            objectName: "markersHeader"
            Layout.fillWidth: true
            implicitHeight: headerColumn.implicitHeight

            ColumnLayout {
                id: headerColumn

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: Theme.scaled(4)
                anchors.rightMargin: Theme.scaled(4)
                spacing: Theme.scaled(4)

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.scaled(4)

                    AppLabel {
                        id: headerStatus

                        objectName: "markersStatus"
                        Layout.fillWidth: true
                        text: root.statusText
                        elide: Text.ElideRight
                        color: root.statusTitleState ? root.applicationStyle.textColor
                             : root.statusError ? root.applicationStyle.errorColor
                                                : root.applicationStyle.mutedTextColor
                        font.family: Theme.fontFamily
                        font.pixelSize: root.statusTitleState ? root.applicationStyle.fontSizeSubtitle
                                                              : root.applicationStyle.fontSizeCaption
                        font.weight: root.statusTitleState ? Font.DemiBold : Font.Normal
                    }

                    AppHelpButton {
                        objectName: "markersHelp"
                        helpTitle: "Массовое добавление маркеров"
                        helpText: "Отметьте точки или группы, выберите тег результатов и задайте диапазоны "
                                  + "«От» и «До». Диапазон группы наследуется вложенными точками.\n\n"
                                  + "Маркеры добавляются ко всем записям выбранных точек. Вкладки определяют "
                                  + "вид маркеров, который будет применён."
                    }
                }

                AppProgressBar {
                    id: headerProgress

                    objectName: "markersProgress"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.scaled(6)
                    implicitHeight: Theme.scaled(6)
                    visible: root.applyInProgress
                    from: 0
                    to: Math.max(1, root.pendingPointRows.length)
                    value: Math.min(root.pendingPointIndex, to)
                }
            }
        }

        CustomizableWorkspace {
            id: markerWorkspace

            objectName: "automaticMarkersWorkspace"
            settingsKey: "AutomaticMarkers"
            Layout.fillWidth: true
            Layout.fillHeight: true
            panelTitles: ["Гармонические", "Гармонические в полосе", "Полосовые"]
            panelCounters: ["Выбрано: " + root.selectedPointCount, "Выбрано: " + root.harmonicBandSelectedPointCount,
                            "Выбрано: " + root.bandSelectedPointCount]
            panelMinimumWidths: [260, 300, 300]
            panelOwnsScrolling: [true, true, true]
            initialWeights: [1, 1, 1]
            interactive: !root.applyInProgress

            MarkerSelectionTree {
                objectName: "harmonicTree"
                markerWindow: root
                densityMode: root.densityMode
                headerTitleVisible: false
                framed: false
                routeViewModel: root.harmonicRouteViewModel
                selectionKind: "harmonic"
                title: "Гармонические"
                selectedCount: root.selectedPointCount
                rangeEnabled: false
            }

            MarkerSelectionTree {
                objectName: "harmonicBandTree"
                markerWindow: root
                densityMode: root.densityMode
                headerTitleVisible: false
                framed: false
                routeViewModel: root.harmonicBandRouteViewModel
                selectionKind: "harmonicBand"
                title: "Гармонические в полосе"
                selectedCount: root.harmonicBandSelectedPointCount
                rangeEnabled: true
            }

            MarkerSelectionTree {
                objectName: "bandTree"
                markerWindow: root
                densityMode: root.densityMode
                headerTitleVisible: false
                framed: false
                routeViewModel: root.bandRouteViewModel
                selectionKind: "band"
                title: "Полосовые"
                selectedCount: root.bandSelectedPointCount
                rangeEnabled: true
            }
        }

        Rectangle {
            objectName: "markersFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            color: root.applicationStyle.panelColor
            border.width: root.applicationStyle.borderWidth
            border.color: root.applicationStyle.borderColor
            radius: root.applicationStyle.panelRadius

            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }

                AppButton {
                    id: clearSelectedButton

                    objectName: "clearSelectedButton"
                    densityMode: root.densityMode
                    // Wide enough for its label at every scale.
                    Layout.preferredWidth: Math.max(Theme.scaled(170), implicitWidth)
                    Layout.fillHeight: true
                    text: root.applyInProgress && root.operationMode === "clear" ? "Очистка " + root.progressCounter
                                                                                : "Очистить выбранные"
                    enabled: root.selectedOperationPointCount > 0 && !root.applyInProgress
                    onClicked: root.startMarkerClearing()
                }

                AppButton {
                    id: cancelOperationButton

                    objectName: "cancelOperationButton"
                    densityMode: root.densityMode
                    Layout.preferredWidth: Math.max(Theme.scaled(145), implicitWidth)
                    Layout.fillHeight: true
                    accentButton: true
                    accentColor: root.applyInProgress ? root.applicationStyle.dangerActionColor
                                                      : root.applicationStyle.secondaryAccentColor
                    text: root.applyInProgress ? "Отменить" : root.operationFeedback !== "" ? "Закрыть" : "Отмена"
                    onClicked: {
                        if (root.applyInProgress)
                            root.cancelMarkerOperation()
                        else
                            root.cancelChanges()
                    }
                }

                AppButton {
                    id: applySelectedButton

                    objectName: "applySelectedButton"
                    densityMode: root.densityMode
                    Layout.preferredWidth: Math.max(Theme.scaled(145), implicitWidth)
                    Layout.fillHeight: true
                    accentButton: true
                    accentColor: root.applicationStyle.positiveActionColor
                    text: root.applyInProgress ? "Применение " + root.progressCounter : "Применить"
                    enabled: root.selectedOperationPointCount > 0 && !root.applyInProgress
                             && root.harmonicBandRangeValidation.valid && root.bandRangeValidation.valid
                    onClicked: root.startMarkerApplication()
                }
            }
        }
    }

    // ---- opening and closing ----

    function sliceNow() {
        return typeof sliceClock === "function" ? Number(sliceClock()) : Date.now()
    }

    function openMarkers() {
        markerApplyTimer.stop()
        previewTimeoutTimer.stop()
        discardPendingPreview()
        bulkController.discardPendingPointRequest()
        try {
            if (analysisController && typeof analysisController.rollbackMarkerBatch === "function")
                analysisController.rollbackMarkerBatch()
        } catch (error) {
            // Nothing was open, or the controller refuses: the window opens all the same.
        }
        applyInProgress = false
        pendingPointRows = []
        pendingRecords = []
        pendingPointIndex = 0
        pendingRecordIndex = 0
        pendingRecordPointName = ""
        pendingRecordRowKey = ""
        pendingPreviewRowKey = ""
        pendingPreviewRequestId = null
        pendingPreviewRecord = null
        pendingPointRequestId = null
        progressRevision += 1
        invalidateApplicationPreview()
        rebuildRouteSelectionCache()
        commitPointSelection(Object.create(null), "harmonic")
        commitPointSelection(Object.create(null), "harmonicBand")
        commitPointSelection(Object.create(null), "band")
        selectionSnapshot = copySelection(selectedPointKeys)
        harmonicBandSelectionSnapshot = copySelection(harmonicBandSelectedPointKeys)
        bandSelectionSnapshot = copySelection(bandSelectedPointKeys)
        presentKeepingState()
    }

    function cancelChanges() {
        if (applyInProgress)
            return
        commitPointSelection(copySelection(selectionSnapshot), "harmonic")
        commitPointSelection(copySelection(harmonicBandSelectionSnapshot), "harmonicBand")
        commitPointSelection(copySelection(bandSelectionSnapshot), "band")
        close()
    }

    // ---- the controller's functions ----

    function operationProgressText() { return bulkController.operationProgressText() }
    function discardPendingPreview() { bulkController.discardPendingPreview() }
    function resetPendingOperationState() { bulkController.resetPendingOperationState() }
    function cancelMarkerOperation() { bulkController.cancelMarkerOperation() }
    function startMarkerApplication() { bulkController.startMarkerApplication() }
    function startMarkerClearing() { bulkController.startMarkerClearing() }
    function isMarkerPreviewRequest(requestId) { return bulkController.isMarkerPreviewRequest(requestId) }
    function addApplicationResult(applied) { bulkController.addApplicationResult(applied) }
    function applyMarkerForRecord(record, rowKey) { bulkController.applyMarkerForRecord(record, rowKey) }
    function displayedRecordWithLoadedSpectrum(record) {
        return bulkController.displayedRecordWithLoadedSpectrum(record)
    }
    function processRawRecord(rawResult, pointName, rowKey) {
        bulkController.processRawRecord(rawResult, pointName, rowKey)
    }
    function processNextPoint() { bulkController.processNextPoint() }
    function processMarkerBatch() { bulkController.processMarkerBatch() }
    function finishMarkerApplication() { bulkController.finishMarkerApplication() }

    function has(map, key) {
        return !!map && Object.prototype.hasOwnProperty.call(map, key)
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

    function kindIndex(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? 2 : kind === "harmonicBand" ? 1 : 0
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
        return routeSelection.pointSelected(String(key), kindIndex(selectionKind))
    }

    function pointKeysInside(rowKey) {
        return routeSelection.pointKeysInside(String(rowKey))
    }

    // The route row of a key (the last one of that key), or null.
    function routeRow(rowKey) {
        return routeSelection.routeRow(String(rowKey))
    }

    function rowsAt(indices) {
        const rows = []
        for (let i = 0; i < indices.length; ++i)
            rows.push(routeRows[indices[i]])
        return rows
    }

    function selectedPointRows(selectionKind) {
        return rowsAt(routeSelection.selectedRowIndices(kindIndex(selectionKind)))
    }

    function selectedOperationRows() {
        return rowsAt(routeSelection.selectedRowIndices(-1))
    }

    function rowCheckState(rowKey, selectionKind) {
        return routeSelection.rowCheckState(String(rowKey), kindIndex(selectionKind))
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
        if (routeSelection.setRowSelected(String(rowKey), !!selected, kindIndex(selectionKind)))
            invalidateApplicationPreview()
    }

    function commitPointSelection(updated, selectionKind) {
        // One publication: the kept keys, the count and the states together.
        rebuildSelectionStateCacheFor(selectionKind, updated || Object.create(null))
        invalidateApplicationPreview()
    }

    // `source` (optional) replaces the kind's selection before the rebuild.
    function rebuildSelectionStateCacheFor(selectionKind, source) {
        if (source === undefined)
            routeSelection.rebuildStates(kindIndex(selectionKind))
        else
            routeSelection.commitSelection(kindIndex(selectionKind), source)
    }

    function rebuildSelectionStateCache() {
        rebuildSelectionStateCacheFor("harmonic")
        rebuildSelectionStateCacheFor("harmonicBand")
        rebuildSelectionStateCacheFor("band")
    }

    // One pass over the rows in script (their keys, the adapter's point test
    // as isPointRow makes it, and their own expansion); the caches and the
    // three kinds' states are built from it in C++.
    function rebuildRouteSelectionCache() {
        const source = routeModel && routeModel.allRows ? routeModel.allRows : []
        const adapter = kvrdAdapter
        const pointTest = !!adapter && typeof adapter.nodeIsPoint === "function"
        // Lists made at once (ScriptLists): a list of thousands of rows grown
        // row by row is made again at every doubling, and each time the
        // engine walks its free memory.
        const n = source.length
        const rows = ScriptLists.newList(n), keys = ScriptLists.newList(n)
        const parentKeys = ScriptLists.newList(n), flags = ScriptLists.newList(n)
        for (let i = 0; i < n; ++i) {
            const row = source[i]
            const key = row.key, parentKey = row.parentKey
            const point = pointTest && !!row.sourceNode && adapter.nodeIsPoint(row.sourceNode) === true
            rows[i] = row
            keys[i] = String(key)
            parentKeys[i] = parentKey === undefined || parentKey === null ? "" : String(parentKey)
            flags[i] = (point ? 1 : 0) | (row.expanded === true ? 2 : 0) | (key ? 0 : 4)
        }
        routeRows = rows
        routeSelection.setRoute(rows, keys, parentKeys, flags)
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
            key = routeSelection.parentKeyOf(key)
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
        // Read for the bindings: a change of the route (a new adapter
        // rebuilds it) or of a selection validates again.
        void selectionRevision
        return routeSelection.rangeValidation(rangeKindOf(selectionKind) === "harmonicBand" ? 1 : 2,
                                              rangesFor(selectionKind))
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

    function routeViewModelFor(selectionKind) {
        const kind = kindOf(selectionKind)
        return kind === "band" ? bandRouteViewModel : kind === "harmonicBand" ? harmonicBandRouteViewModel
                                                                              : harmonicRouteViewModel
    }

    function rebuildRouteViewModel(selectionKind) {
        routeSelection.rebuildViewModel(kindIndex(selectionKind))
    }

    function rebuildRouteViewModels(resetMissingStates) {
        routeSelection.rebuildViewModels(!!resetMissingStates)
    }

    function toggleRouteViewExpanded(selectionKind, visibleIndex) {
        routeSelection.toggleExpanded(kindIndex(selectionKind), visibleIndex)
    }
}
