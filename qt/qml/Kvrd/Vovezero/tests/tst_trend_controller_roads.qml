import QtQuick
import QtTest
import Kvrd.Charts 1.0
import Kvrd.Vovezero
import "support"

// The trend controller's metrics and points, accumulated in C++ over rows
// read in C++ from the records list (and row by row in script from a list
// that is no list model), against the script accumulation they replace (kept
// below as the reference) on the same rows: keys, names, units, counts and
// every point's fields in order, for malformed values, duplicate and
// prototype-named keys, ties and filters;
// and the day layout of the points the controller made (read packed) against
// that of a copy of them (read point by point).
TestCase {
    name: "TrendControllerRoads"

    Component {
        id: recordsControllerComponent

        FakeRecordsController {
            property var currentNode: ({ point: true })
            property int selectedIndex: -1
            property var rawResults: Object.create(null)

            function isPointNode(node) {
                return node !== null && node !== undefined && node.point === true
            }

            function rawResultForSummary(summary) {
                const raw = rawResults[String(summary.key)]
                return raw === undefined ? null : raw
            }

            function select(index) {
                return false
            }
        }
    }
    Component {
        id: modelComponent
        RecordsModel {}
    }
    Component {
        id: trendComponent
        TrendController {}
    }

    ResultAdapter {
        id: realAdapter
    }

    QtObject {
        id: listAdapter

        function extractScalarValues(raw) {
            return raw.values
        }
    }

    property var records: null
    property var model: null
    property var trend: null

    function init() {
        failOnWarning(/.?/)
        records = createTemporaryObject(recordsControllerComponent, this)
        model = createTemporaryObject(modelComponent, this)
        trend = createTemporaryObject(trendComponent, this, { recordsModel: model, recordsController: records,
                                                              resultAdapter: listAdapter })
    }

    // ---- the script accumulation that TrendTools.accumulate replaces

    function scriptMetrics() {
        const accumulators = Object.create(null)
        const order = []
        const count = Number(model.count)
        for (let i = 0; i < count; ++i)
            scriptAccumulateRow(model.get(i), i, accumulators, order)
        const built = []
        for (const key of order) {
            const accumulator = accumulators[key]
            const list = accumulator.points
            if (accumulator.newestFirst)
                list.reverse()
            else
                list.sort((a, b) => a.x - b.x || a.recordIndex - b.recordIndex)
            if (list.length > 0)
                built.push({ key: accumulator.key, name: trend.displayName(accumulator.name, accumulator.unit),
                             unit: accumulator.unit, pointCount: list.length, sourcePoints: list })
        }
        return built
    }

    function scriptAccumulateRow(row, index, accumulators, order) {
        if (!trend.isSet(row))
            return
        if (trend.selectedTag !== "" && trend.textOf(row.tag) !== trend.selectedTag)
            return
        const x = row.recordTimeValid === true ? Number(row.recordTimestamp)
                                               : trend.dateTimeUtils.timestamp(row.recordTime)
        if (!isFinite(x))
            return
        const values = trend.scalarValuesForRecord(row)
        let point = null
        for (let v = 0; v < values.length; ++v) {
            const value = values[v]
            if (!trend.isSet(value))
                continue
            const y = trend.numeric(value.value)
            if (!isFinite(y))
                continue
            const key = trend.metricKey(value)
            let accumulator = accumulators[key]
            if (accumulator === undefined) {
                const name = trend.textOf(value.name)
                accumulator = { key: key, name: name !== "" ? name : key, unit: trend.textOf(value.unit), points: [],
                                newestFirst: true }
                accumulators[key] = accumulator
                order.push(key)
            }
            const list = accumulator.points
            if (list.length > 0 && list[list.length - 1].x < x)
                accumulator.newestFirst = false
            if (point === null)
                point = { tag: trend.textOf(row.tag), hasExceedance: Boolean(row.hasExceedance),
                          stateColor: trend.textOf(row.stateColor), statePriority: Number(row.statePriority),
                          recordIndex: index, recordKey: trend.textOf(row.key), recordTime: trend.textOf(row.recordTime) }
            list.push({ x: x, y: y, tag: point.tag, hasExceedance: point.hasExceedance, stateColor: point.stateColor,
                        statePriority: point.statePriority, recordIndex: index, recordKey: point.recordKey,
                        recordTime: point.recordTime })
        }
    }

    // ---- fixtures

    function hour(h) {
        return new Date(2024, 2, 10, 0, 0, 0).getTime() + h * 3600000
    }

    // Rows of [key, time in hours (or a text time), values, extra fields].
    function fill(specs) {
        const rows = []
        for (const spec of specs) {
            const time = spec[1]
            const summary = { key: spec[0], tag: "", recordTimeValid: typeof time === "number",
                              recordTimestamp: typeof time === "number" ? hour(time) : 0,
                              recordTime: typeof time === "number" ? "t" + time : time,
                              hasExceedance: false, stateColor: "", statePriority: 0 }
            const extra = spec[3] || {}
            for (const name in extra)
                summary[name] = extra[name]
            records.rawResults[spec[0]] = spec[2]
            rows.push(summary)
        }
        model.replace(rows)
    }

    function v(key, value, name, unit) {
        return { key: key, name: name === undefined ? key : name, value: value, unit: unit === undefined ? "" : unit }
    }

    function compareRoads() {
        const expected = scriptMetrics()
        trend.rebuild()
        compare(trend.metrics.length, expected.length)
        for (let m = 0; m < expected.length; ++m) {
            const metric = trend.metrics[m]
            for (const member of ["key", "name", "unit", "pointCount"])
                compare(metric[member], expected[m][member], member + " of " + expected[m].key)
            compare(Object.keys(metric), Object.keys(expected[m]))
            const points = metric.sourcePoints
            verify(points === metric.sourcePoints)
            compare(points.length, expected[m].sourcePoints.length)
            for (let p = 0; p < points.length; ++p) {
                compare(Object.keys(points[p]), Object.keys(expected[m].sourcePoints[p]))
                compare(points[p], expected[m].sourcePoints[p], expected[m].key + " point " + p)
            }
        }
        return expected
    }

    function test_roads_data() {
        const texts = ["1,5", " 2 ", "+.5e1", "1.", ".", "", "abc", "1e", "0x10", "Infinity", "1,5,6", "\u00a03\u2028",
                       "\u0661", "1_000", "-0", "1e400", "  ", "1,", ",5"]
        const kinds = [NaN, Infinity, -Infinity, -0, true, null, undefined, {}, [4], 7]
        return [
            { tag: "no rows", rows: [] },
            { tag: "records without values",
              rows: [["r0", 1, { values: [] }], ["r1", 2, { values: null }], ["r2", 3, {}]] },
            { tag: "texts", rows: [["r0", 1, { values: texts.map((t, i) => v("t" + i, t)) }],
                                   ["r1", 2, { values: texts.map((t, i) => v("t" + i, t)) }]] },
            { tag: "kinds and blanks",
              rows: [["r0", 3, { values: kinds.map((k, i) => v("k" + i, k)).concat([null, undefined, {}]) }]] },
            { tag: "key fallbacks",
              rows: [["r0", 1, { values: [v("", 1, ""), v("", 2, "n"), v(5, 3, "five"), v(null, 4, null),
                                          { value: 5 }, v("u", 6, "", null)] }],
                     ["r1", 2, { values: [v("", 7, "other", "g"), v("n", 8, "late name", "late unit")] }]] },
            { tag: "prototype names",
              rows: [["r0", 2, { values: [v("__proto__", 1), v("constructor", 2), v("toString", 3),
                                          v("hasOwnProperty", 4), v("valueOf", 5)] }],
                     ["r1", 1, { values: [v("__proto__", 6), v("constructor", 7)] }]] },
            { tag: "duplicate keys in a record",
              rows: [["r0", 1, { values: [v("a", 1), v("a", 2), v("b", 3)] }],
                     ["r1", 1, { values: [v("a", 4), v("b", 5), v("a", 6)] }],
                     ["r2", 0, { values: [v("a", 7)] }]] },
            { tag: "record keys: empty, prototype-named and repeated",
              rows: [["", 4, { values: [v("a", 1)] }], ["__proto__", 3, { values: [v("a", 2), v("b", 3)] }],
                     ["constructor", 2, { values: [v("b", 4)] }], ["d", 1, { values: [v("a", 5)] }],
                     ["d", 0, { values: [v("b", 6)] }]] },
            { tag: "newest first with ties",
              rows: [["r0", 5, { values: [v("a", 1)] }], ["r1", 5, { values: [v("a", 2)] }],
                     ["r2", 3, { values: [v("a", 3), v("b", 4)] }], ["r3", 3, { values: [v("b", 5)] }]] },
            { tag: "unsorted with ties",
              rows: [["r0", 2, { values: [v("a", 1)] }], ["r1", 5, { values: [v("a", 2)] }],
                     ["r2", 2, { values: [v("a", 3)] }], ["r3", 1, { values: [v("a", 4)] }],
                     ["r4", 5, { values: [v("a", 5)] }]] },
            { tag: "times that are no times",
              rows: [["r0", "не время", { values: [v("a", 1)] }], ["r1", "10.03.2024 12:00:00", { values: [v("a", 2)] }],
                     ["r2", 1, { values: [v("a", 3)] }, { recordTimestamp: NaN }],
                     ["r3", 1, { values: [v("a", 4)] }, { recordTimestamp: Infinity }]] },
            { tag: "point fields",
              rows: [["r0", 1, { values: [v("a", 1)] }, { tag: "T", hasExceedance: 1, stateColor: "#ff0000",
                                                           statePriority: 3 }],
                     ["r1", 2, { values: [v("a", 2)] }, { tag: "", hasExceedance: 0, stateColor: "",
                                                           statePriority: NaN }]] }
        ]
    }

    function test_roads(data) {
        fill(data.rows)
        compareRoads()
        // Warm: the same lists come again from the controller's cache.
        compareRoads()
        // A records list that is no list model is read row by row in script.
        trend.recordsModel = { count: model.count, get: index => model.get(index) }
        compareRoads()
        trend.scalarValuesDatasetSignature = ""
        compareRoads()
    }

    function test_tag_filter() {
        fill([["r0", 1, { values: [v("a", 1)] }, { tag: "A" }], ["r1", 2, { values: [v("a", 2)] }, { tag: "B" }],
              ["r2", 3, { values: [v("b", 3)] }, { tag: "A" }]])
        records.availableTags = ["A", "B"]
        records.resultTag = "A"
        compare(compareRoads().map(metric => metric.key), ["a", "b"])
        compare(trend.points.map(point => point.recordKey), ["r0"])
    }

    // A record whose raw result changes is read again; one whose list stays
    // keeps its values, and a changed list empties every record's values.
    function test_changed_results() {
        fill([["r0", 1, { values: [v("a", 1)] }], ["r1", 2, { values: [v("a", 2), v("b", 3)] }]])
        compareRoads()
        records.rawResults["r1"] = { values: [v("b", 9)] }
        compare(compareRoads().map(metric => metric.pointCount), [1, 1])
        fill([["r0", 1, { values: [v("c", 1)] }], ["r1", 2, { values: [v("a", 2)] }], ["r2", 3, { values: [] }]])
        compare(compareRoads().map(metric => metric.key), ["c", "a"])
    }

    // Points handed out earlier stay as they were after later rebuilds.
    function test_points_outlive_rebuilds() {
        fill([["r0", 1, { values: [v("a", 1)] }], ["r1", 2, { values: [v("a", 2)] }]])
        trend.rebuild()
        const before = trend.metrics
        fill([["r0", 1, { values: [v("a", 5)] }]])
        trend.rebuild()
        compare(before[0].sourcePoints.map(point => point.y), [1, 2])
        compare(trend.points.map(point => point.y), [5])
    }

    // The real adapter's scalar values of parsed texts and records.
    function test_real_adapter() {
        trend.resultAdapter = realAdapter
        fill([["r0", 1, { resultJSON: "{\"a\": {\"value\": \"1,5\", \"unit\": \"g\"}, \"b\": 2, \"a\": {\"value\": 3}}" }],
              ["r1", 2, { resultJSON: { b: { value: "4", name: "Бэ" }, c: [1], __proto__x: 5 } }],
              ["r2", 3, { resultJSON: "{\"__proto__\": {\"value\": 6}, \"b\": \"7\"}" }]])
        compare(compareRoads().map(metric => metric.key), ["a", "b", "__proto__x", "__proto__"])
    }

    function test_layout_of_packed_points() {
        const specs = []
        for (let i = 0; i < 40; ++i)
            specs.push(["r" + i, i < 20 ? 200 - i * 5 : 100 - i * 2, { values: [v("a", i), v("b", -i)] }])
        specs.push(["late", 500, { values: [v("b", 1)] }])
        fill(specs)
        trend.rebuild()
        const settings = { plotLeft: 40, plotWidth: 600, minimumX: hour(0), maximumX: hour(500), dateBaseWeight: 1,
                           dateRecordWeight: 0.8, adjacentDateGapWeight: 0.12, maximumEmptyDateGapWeight: 0.8,
                           overlappingPointSpacing: 14, maximumOverlapSpread: 112, edgeInset: 5.5 }
        for (const metric of trend.metrics) {
            const packed = TrendTools.dayLayout(metric.sourcePoints, settings)
            const copied = TrendTools.dayLayout(metric.sourcePoints.map(point => Object.assign({}, point)), settings)
            compare(packed.offsets, copied.offsets)
            compare(packed.days, copied.days)
            compare(packed.gaps, copied.gaps)
            verify(packed.offsets.length === metric.pointCount)
            // The lists carry their packed numbers' mark, which no reader of
            // their members sees.
            const mark = "__trendPackedList"
            verify(Object.getOwnPropertyDescriptor(metric.sourcePoints, mark) !== undefined)
            verify(Object.getOwnPropertyDescriptor(packed.offsets, mark) !== undefined)
            compare(Object.keys(metric.sourcePoints).length, metric.pointCount)
            compare(Object.keys(packed.offsets).length, metric.pointCount)
        }
    }
}
