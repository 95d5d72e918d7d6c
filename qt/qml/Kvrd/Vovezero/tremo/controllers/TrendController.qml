import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
// ScalarValueTools, ScriptLists.
import Kvrd.Vovezero
import "../utils" // qmllint disable unused-imports

// The master-value trends of the records loaded for the current point: one
// metric per scalar value found in the records' results, one trend point per
// record, ascending by record time, filtered by the records controller's
// result tag. Trends are recomputed only by rebuild(), which the workspace
// calls after every records load.
//
// Scalar values are extracted through the result adapter once per record and
// kept while the records list keeps its row count and first and last keys and
// the record offers the same raw result object. Metric keys are paths inside
// result documents, so every map keyed by them is prototype-free.
//
// The records' values are accumulated into metrics in C++ (TrendTools), and
// a metric's points are made when its `sourcePoints` is first read. Where
// the result adapter packs a record's values in C++ (packedScalarValues),
// the rebuild reads the pack, and the cache entry's `values` list is made
// when first read. Lists of the rows' count are made at once (ScriptLists).
//
// The controller holds references only; metric entries and points are new
// plain objects on every rebuild, never changed after they were handed out.
QtObject {
    id: controller

    readonly property DateTimeUtils dateTimeUtils: DateTimeUtils {}

    property var recordsModel: null
    property var recordsController: null
    property var resultAdapter: null

    property var availableTags: []
    property var tagOptions: []
    property var metrics: []
    property var metricOptions: []
    property var points: []
    property var scalarValuesCache: Object.create(null)
    property string scalarValuesDatasetSignature: ""
    property string selectedTag: ""
    property string selectedMetricKey: ""
    property string selectedMetricName: ""
    property string statusMessage: "Мастер-значения ещё не построены"

    readonly property string selectedRecordKey: {
        const records = recordsController
        const index = isSet(records) ? Number(records.selectedIndex) : -1
        const model = recordsModel
        if (!isSet(model) || !(index >= 0 && index < model.count))
            return ""
        return textOf(model.get(index).key)
    }
    readonly property bool pointNodeSelected: isPointNode(isSet(recordsController) ? recordsController.currentNode
                                                                                   : null)

    // The member of a cache entry that holds its values' pack: a symbol, so
    // that the entry's members stay rawResult and values.
    readonly property var packMember: Symbol("scalar values pack")

    // A complete decimal number: sign, digits with an optional point, exponent.
    readonly property var numberPattern: /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/

    signal trendUpdated(int pointCount)
    signal sourceRecordRequested(int recordIndex)

    readonly property Connections recordsControllerConnections: Connections {
        target: controller.recordsController
        ignoreUnknownSignals: true
        function onResultTagChanged() { controller.refreshAvailableTags() }
        function onAvailableTagsChanged() { controller.refreshAvailableTags() }
    }

    function isSet(value) {
        return value !== undefined && value !== null
    }

    function textOf(value) {
        return isSet(value) ? String(value) : ""
    }

    function rebuild() {
        refreshAvailableTags()
        if (!pointNodeSelected) {
            clearTrend("Мастер-значения доступны только для точек")
            return
        }
        if (!isSet(recordsModel) || !isSet(resultAdapter)) {
            clearTrend("Источник записей не подключён")
            return
        }
        refreshScalarValuesCacheScope()
        const batch = modelBatch()
        const accumulated = batch.accumulated
        const found = accumulated.metrics
        const built = []
        for (let m = 0; m < found.length; ++m)
            built.push(metricEntry(found[m], m, accumulated.table, batch))
        metrics = built
        metricOptions = built.map(entry => textOf(entry.name))
        let index = metricIndexByKey(selectedMetricKey)
        if (index < 0)
            index = built.length > 0 ? 0 : -1
        selectMetric(index)
    }

    // The records that take part, read from the records list in C++ where it
    // is a list model (TrendTools.recordRows: their times, keys and point
    // fields), each record's values taken here; else row by row in script.
    function modelBatch() {
        const rows = TrendTools.recordRows(recordsModel, selectedTag, // qmllint disable unqualified
                                           text => dateTimeUtils.timestamp(text))
        if (rows === null)
            return scriptBatch()
        const positions = rows.positions()
        const fields = rows.fields()
        const lists = ScriptLists.newList(positions.length) // qmllint disable unqualified
        const model = recordsModel
        const records = isSet(recordsController) ? recordsController : null
        const cache = scalarValuesCache
        let packs = undefined
        // recordValues(row, true) of each row, the row's key text taken from
        // the rows read (the same text as String(row.key)).
        for (let k = 0; k < positions.length; ++k) {
            const row = model.get(positions[k])
            const raw = records !== null ? records.rawResultForSummary(row) : row.rawResult
            if (raw === undefined || raw === null) {
                lists[k] = []
                continue
            }
            const key = fields[k * 6 + 4]
            let entry = key !== "" ? cache[key] : undefined
            if (entry === undefined || entry.rawResult !== raw) {
                if (packs === undefined)
                    packs = typeof resultAdapter.packedScalarValues === "function"
                entry = cacheEntry(raw, packs)
                if (key !== "")
                    cache[key] = entry
            }
            const pack = entry[packMember]
            lists[k] = pack !== undefined ? pack : entry.values
        }
        return { rows: rows, fields: fields, positions: positions,
                 accumulated: TrendTools.accumulateRows(rows, lists) } // qmllint disable unqualified
    }

    function scriptBatch() {
        const count = Number(recordsModel.count)
        const batch = { times: ScriptLists.newList(count), lists: ScriptLists.newList(count), // qmllint disable unqualified
                        keys: ScriptLists.newList(count), templates: ScriptLists.newList(count), // qmllint disable unqualified
                        size: 0, accumulated: null }
        for (let i = 0; i < count; ++i)
            accumulateRow(recordsModel.get(i), i, batch)
        batch.accumulated = TrendTools.accumulate(batch.times, batch.lists, batch.keys, // qmllint disable unqualified
                                                  batch.size)
        return batch
    }

    // Adds one records row, when it takes part, to the batch of records
    // whose values are accumulated: its time, scalar values, key and the
    // fields its points carry.
    function accumulateRow(row, index, batch) {
        if (!isSet(row))
            return
        if (selectedTag !== "" && textOf(row.tag) !== selectedTag)
            return
        const x = row.recordTimeValid === true ? Number(row.recordTimestamp) : dateTimeUtils.timestamp(row.recordTime)
        if (!isFinite(x))
            return
        const key = textOf(row.key)
        const at = batch.size++
        batch.times[at] = x
        batch.lists[at] = recordValues(row, true)
        batch.keys[at] = key
        batch.templates[at] = { tag: textOf(row.tag), hasExceedance: Boolean(row.hasExceedance),
                                stateColor: textOf(row.stateColor), statePriority: Number(row.statePriority),
                                recordIndex: index, recordKey: key, recordTime: textOf(row.recordTime) }
    }

    // A metric as the panels read it; its points are made on the first read
    // of `sourcePoints` and are the same list on every later one.
    function metricEntry(found, index, table, batch) {
        const entry = { key: found.key, name: displayName(found.name, found.unit), unit: found.unit,
                        pointCount: found.pointCount }
        let points = null
        Object.defineProperty(entry, "sourcePoints", {
            enumerable: true,
            get: () => {
                if (points === null)
                    points = metricPoints(table, index, batch)
                return points
            }
        })
        return entry
    }

    function metricPoints(table, index, batch) {
        const rows = table.rows(index)
        const ys = table.values(index)
        const list = ScriptLists.newList(rows.length) // qmllint disable unqualified
        if (batch.rows !== undefined) {
            // Six fields a record, made once for every metric's points, and
            // its position.
            if (batch.fields === null)
                batch.fields = batch.rows.fields()
            const fields = batch.fields
            const positions = batch.positions
            const xs = table.times(index)
            for (let k = 0; k < rows.length; ++k) {
                const r = rows[k]
                const f = r * 6
                list[k] = { x: xs[k], y: ys[k], tag: fields[f], hasExceedance: fields[f + 1],
                            stateColor: fields[f + 2], statePriority: fields[f + 3], recordIndex: positions[r],
                            recordKey: fields[f + 4], recordTime: fields[f + 5] }
            }
            TrendTools.markPoints(list, table, index) // qmllint disable unqualified
            return list
        }
        for (let k = 0; k < rows.length; ++k) {
            const r = rows[k]
            const point = batch.templates[r]
            list[k] = { x: batch.times[r], y: ys[k], tag: point.tag, hasExceedance: point.hasExceedance,
                        stateColor: point.stateColor, statePriority: point.statePriority,
                        recordIndex: point.recordIndex, recordKey: point.recordKey, recordTime: point.recordTime }
        }
        TrendTools.markPoints(list, table, index) // qmllint disable unqualified
        return list
    }

    function metricKey(value) {
        const key = textOf(value.key)
        if (key !== "")
            return key
        const name = textOf(value.name)
        return name !== "" ? name : "Значение"
    }

    function displayName(name, unit) {
        return unit !== "" ? name + " (" + unit + ")" : name
    }

    function refreshAvailableTags() {
        const source = isSet(recordsController) && isSet(recordsController.availableTags)
            ? recordsController.availableTags : []
        const taken = []
        for (let i = 0; i < source.length; ++i) {
            const tag = textOf(source[i]).trim()
            if (tag !== "" && taken.indexOf(tag) < 0)
                taken.push(tag)
        }
        availableTags = taken
        tagOptions = taken
        selectedTag = isSet(recordsController) ? textOf(recordsController.resultTag).trim() : ""
    }

    function selectTag(tag) {
        const t = textOf(tag).trim()
        if (availableTags.indexOf(t) < 0)
            return false
        selectedTag = t
        const records = recordsController
        if (!isSet(records)) {
            rebuild()
            return true
        }
        records.setPreferredResultTag(t)
        return records.load(records.currentNode, records.dateFrom, records.dateTo, t, records.loadLimit, true)
    }

    function isPointNode(node) {
        const records = recordsController
        if (!isSet(records) || typeof records.isPointNode !== "function")
            return false
        return Boolean(records.isPointNode(node))
    }

    function clearTrend(message) {
        metrics = []
        metricOptions = []
        points = []
        selectedMetricKey = ""
        selectedMetricName = ""
        statusMessage = textOf(message)
        trendUpdated(0)
    }

    function selectMetric(index) {
        const list = metrics
        if (!(index >= 0 && index < list.length)) {
            selectedMetricKey = ""
            selectedMetricName = ""
            points = []
            statusMessage = "Мастер-значения не найдены"
            trendUpdated(0)
            return false
        }
        const metric = list[index]
        selectedMetricKey = metric.key
        selectedMetricName = metric.name
        points = metric.sourcePoints
        statusMessage = "Точек: " + metric.sourcePoints.length
        trendUpdated(metric.sourcePoints.length)
        return true
    }

    function activatePoint(point) {
        if (!isSet(point) || !isSet(point.recordIndex))
            return false
        const n = Number(point.recordIndex)
        if (!isFinite(n))
            return false
        sourceRecordRequested(n)
        return isSet(recordsController) ? Boolean(recordsController.select(n)) : false
    }

    function metricIndexByKey(key) {
        const text = textOf(key)
        if (text === "")
            return -1
        const list = metrics
        for (let i = 0; i < list.length; ++i) {
            if (list[i].key === text)
                return i
        }
        return -1
    }

    // A finite number from a number or a complete decimal text (its first
    // comma read as the point), else NaN; a text that is blank is no number.
    // TrendTools.accumulate reads values the same way.
    function numeric(value) {
        if (typeof value === "number")
            return isFinite(value) ? value : NaN
        if (typeof value !== "string")
            return NaN
        const text = value.replace(",", ".").trim()
        if (!numberPattern.test(text))
            return NaN
        const number = Number(text)
        return isFinite(number) ? number : NaN
    }

    function scalarValuesForRecord(recordSummary) {
        return recordValues(recordSummary, false)
    }

    // The record's values through the cache; with `packed`, the entry's pack
    // where it has one, so that its list is not made for the rebuild.
    function recordValues(recordSummary, packed) {
        if (!isSet(recordSummary))
            return []
        const raw = isSet(recordsController) ? recordsController.rawResultForSummary(recordSummary)
                                             : recordSummary.rawResult
        if (!isSet(raw))
            return []
        const key = textOf(recordSummary.key)
        let entry = key !== "" ? scalarValuesCache[key] : undefined
        if (entry === undefined || entry.rawResult !== raw) {
            entry = cacheEntry(raw)
            if (key !== "")
                scalarValuesCache[key] = entry
        }
        const pack = packed ? entry[packMember] : undefined
        return pack !== undefined ? pack : entry.values
    }

    // A cache entry {rawResult, values}: the adapter's list, or, where the
    // adapter packs the values, a list made when `values` is first read, the
    // pack kept under `packMember`. `packs` tells whether the adapter packs
    // values (asked of the adapter when not given).
    function cacheEntry(raw, packs) {
        const adapter = resultAdapter
        const packing = packs !== undefined ? packs : typeof adapter.packedScalarValues === "function"
        const pack = packing ? adapter.packedScalarValues(raw) : undefined
        if (!isSet(pack)) {
            const extracted = adapter.extractScalarValues(raw)
            return { rawResult: raw, values: Array.isArray(extracted) ? extracted : [] }
        }
        const entry = { rawResult: raw }
        let values = null
        Object.defineProperty(entry, "values", {
            enumerable: true,
            get: () => {
                if (values === null) {
                    const made = ScalarValueTools.scalarValueEntries(pack) // qmllint disable unqualified
                    values = Array.isArray(made) ? made : []
                }
                return values
            }
        })
        Object.defineProperty(entry, packMember, { value: pack })
        return entry
    }

    function refreshScalarValuesCacheScope() {
        const model = recordsModel
        const n = isSet(model) ? Number(model.count) : 0
        const first = n > 0 ? textOf(model.get(0).key) : ""
        const last = n > 1 ? textOf(model.get(n - 1).key) : first
        const signature = n + "|" + first + "|" + last
        if (signature === scalarValuesDatasetSignature)
            return
        scalarValuesDatasetSignature = signature
        scalarValuesCache = Object.create(null)
    }
}
