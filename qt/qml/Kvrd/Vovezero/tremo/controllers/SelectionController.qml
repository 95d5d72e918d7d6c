import QtQml

// The workspace's one current selection: route → node → point → record and
// trend point. Selecting a level clears the levels below it; the level's own
// signal comes last, after the clearing below (so a selected record announces
// recordSelected(null, -1) before the new node or route is announced).
//
// Routes and points compare by entity key (two objects with one uuid are the
// same route), nodes by identity only. The controller holds references only;
// it never copies or owns the selected objects. Signals are synchronous: a
// handler that selects again re-enters and sees the state already stored.
//
// recordKey() is the key the workspace saves in its context and finds the
// record by after a restart: keep its rule stable.
QtObject {
    id: controller

    property var selectedRoute: null
    property var selectedNode: null
    property var selectedPoint: null
    property var selectedRecord: null
    property var selectedTrendPoint: null
    property int selectedRecordIndex: -1
    property string selectedRecordKey: ""

    readonly property bool hasRoute: selectedRoute !== null && selectedRoute !== undefined
    readonly property bool hasNode: selectedNode !== null && selectedNode !== undefined
    readonly property bool hasPoint: selectedPoint !== null && selectedPoint !== undefined
    readonly property bool hasRecord: selectedRecord !== null && selectedRecord !== undefined

    signal routeSelected(var route)
    signal nodeSelected(var node)
    signal pointSelected(var point)
    signal recordSelected(var record, int index)
    signal trendPointSelected(var trendPoint)
    signal selectionCleared()

    readonly property var entityKeyFields: ["key", "id", "uuid", "nodeId", "pointId", "routeId", "resultId", "_id"]
    readonly property var recordIdentityFields: ["key", "id", "uuid", "resultId", "_id"]
    readonly property var recordPointFields: ["pointId", "pointName", "nodeName"]
    readonly property var recordTimeFields: ["recordTime", "recordDate", "time", "timestamp"]
    readonly property var recordFileFields: ["recordFileName", "fileName", "filename"]

    function orNull(value) {
        return value === undefined || value === null ? null : value
    }

    // The value of the first field that is neither null nor absent; an empty
    // text counts as present and ends the search.
    function firstDefined(object, keys) {
        if (object === null || object === undefined || !keys)
            return undefined
        for (let i = 0; i < keys.length; ++i) {
            const value = object[keys[i]]
            if (value !== undefined && value !== null)
                return value
        }
        return undefined
    }

    function safePart(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function normalizedIndex(index) {
        const number = Number(index)
        if (index === null || index === undefined || !isFinite(number))
            return -1
        return Math.floor(number)
    }

    function entityKey(entity) {
        if (entity === null || entity === undefined)
            return ""
        return safePart(firstDefined(entity, entityKeyFields))
    }

    function sameEntity(left, right) {
        if (left === null || left === undefined || right === null || right === undefined)
            return false
        if (left === right)
            return true
        const leftKey = entityKey(left)
        return leftKey !== "" && leftKey === entityKey(right)
    }

    function recordKey(record) {
        if (record === null || record === undefined)
            return ""
        const identity = safePart(firstDefined(record, recordIdentityFields))
        if (identity !== "")
            return identity
        const raw = record.rawResult
        if (raw !== null && raw !== undefined && typeof raw === "object" && raw !== record) {
            const rawKey = recordKey(raw)
            if (rawKey !== "")
                return rawKey
        }
        return safePart(firstDefined(record, recordPointFields)) + "|"
            + safePart(firstDefined(record, recordTimeFields)) + "|"
            + safePart(firstDefined(record, recordFileFields))
    }

    function selectRoute(route) {
        if (sameEntity(selectedRoute, route))
            return false
        selectedRoute = orNull(route)
        clearNode()
        routeSelected(selectedRoute)
        return true
    }

    function selectNode(node) {
        const value = orNull(node)
        if (value === selectedNode)
            return false
        selectedNode = value
        clearPoint()
        nodeSelected(selectedNode)
        return true
    }

    function selectPoint(point) {
        if (sameEntity(selectedPoint, point))
            return false
        selectedPoint = orNull(point)
        selectedTrendPoint = null
        clearRecord()
        pointSelected(selectedPoint)
        return true
    }

    function selectRecord(record, index) {
        const value = orNull(record)
        const key = recordKey(value)
        const normalized = normalizedIndex(index)
        if (key === selectedRecordKey && normalized === selectedRecordIndex && value === selectedRecord)
            return false
        selectedRecord = value
        selectedRecordIndex = value === null ? -1 : normalized
        selectedRecordKey = value === null ? "" : key
        recordSelected(selectedRecord, selectedRecordIndex)
        return true
    }

    function selectRecordByKey(records, key) {
        if (!records || key === null || key === undefined)
            return false
        const wanted = String(key)
        for (let i = 0; i < records.length; ++i) {
            if (recordKey(records[i]) === wanted)
                return selectRecord(records[i], i)
        }
        return false
    }

    function selectTrendPoint(trendPoint, records) {
        const point = orNull(trendPoint)
        if (selectedTrendPoint !== point)
            selectedTrendPoint = point
        trendPointSelected(selectedTrendPoint)
        if (point === null)
            return false
        const source = firstDefined(point, ["record", "sourceRecord", "result"])
        if (source)
            return selectRecord(source, -1)
        return selectRecordByKey(records, firstDefined(point, ["resultKey", "recordKey", "key"]))
    }

    function clearRoute() {
        selectedRoute = null
        clearNode()
    }

    function clearNode() {
        selectedNode = null
        clearPoint()
    }

    function clearPoint() {
        selectedPoint = null
        selectedTrendPoint = null
        clearRecord()
    }

    function clearRecord() {
        const hadRecord = hasRecord || selectedRecordIndex >= 0 || selectedRecordKey !== ""
        selectedRecord = null
        selectedRecordIndex = -1
        selectedRecordKey = ""
        if (hadRecord)
            recordSelected(null, -1)
    }

    function clearAll() {
        selectedRoute = null
        selectedNode = null
        selectedPoint = null
        selectedTrendPoint = null
        clearRecord()
        selectionCleared()
    }
}
