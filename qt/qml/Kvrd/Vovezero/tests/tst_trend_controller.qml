import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The trend controller over a real records list, a records controller double
// that answers raw results by row key and a result adapter double that hands
// out each raw result's `values` and counts its extractions. Times are local
// (the file runs in a zone with a daylight-saving change).
TestCase {
    name: "TrendController"

    Component {
        id: recordsControllerComponent

        FakeRecordsController {
            property var currentNode: null
            property int selectedIndex: -1
            property bool selectAnswer: true
            property var rawResults: Object.create(null)

            function isPointNode(node) {
                return node !== null && node !== undefined && node.point === true
            }

            function rawResultForSummary(summary) {
                const raw = rawResults[String(summary.key)]
                return raw === undefined ? null : raw
            }

            function select(index) {
                log("select", [index])
                if (selectAnswer)
                    selectedIndex = index
                return selectAnswer
            }
        }
    }
    Component {
        id: adapterComponent

        QtObject {
            property int extractions: 0

            function extractScalarValues(raw) {
                ++extractions
                return raw.values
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

    SignalSpy {
        id: updatedSpy
        signalName: "trendUpdated"
    }
    SignalSpy {
        id: requestedSpy
        signalName: "sourceRecordRequested"
    }

    property var records: null
    property var model: null
    property var adapter: null
    property var trend: null

    function init() {
        failOnWarning(/.?/)
        records = createTemporaryObject(recordsControllerComponent, this, { currentNode: { point: true } })
        model = createTemporaryObject(modelComponent, this)
        adapter = createTemporaryObject(adapterComponent, this)
        trend = createTemporaryObject(trendComponent, this, { recordsModel: model, recordsController: records,
                                                              resultAdapter: adapter })
        updatedSpy.clear()
        updatedSpy.target = trend
        requestedSpy.clear()
        requestedSpy.target = trend
    }

    // A records row of `key` at local time `time` (a Date, or a text when the
    // row's time is not parsed yet) whose raw result carries `values`.
    function row(key, time, values, extra) {
        const parsed = time instanceof Date
        const summary = {
            key: key,
            tag: "",
            recordTimeValid: parsed,
            recordTimestamp: parsed ? time.getTime() : 0,
            recordTime: parsed ? Qt.formatDateTime(time, "dd.MM.yyyy HH:mm:ss") : time,
            hasExceedance: false,
            stateColor: "",
            statePriority: 0
        }
        for (const name in extra)
            summary[name] = extra[name]
        records.rawResults[key] = { values: values }
        return summary
    }

    function day(d, hour) {
        return new Date(2024, 2, d, hour, 0, 0)
    }

    function value(key, v, name, unit) {
        return { key: key, name: name === undefined ? key : name, value: v, unit: unit === undefined ? "" : unit }
    }

    function fill(rows) {
        model.replace(rows)
    }

    function keys() {
        return trend.metrics.map(metric => metric.key)
    }

    function indexes(list) {
        return list.map(point => point.recordIndex)
    }

    function test_metrics_in_first_seen_order() {
        fill([row("r0", day(5, 10), [value("rms", 1, "СКЗ", "мм/с"), value("", 2, "")]),
              row("r1", day(4, 10), [value("peak", "3", ""), value("rms", 4, "СКЗ", "мм/с"), value("", 5, "")]),
              row("r2", day(3, 10), [value("crest", null)])])
        trend.rebuild()
        compare(keys(), ["rms", "Значение", "peak"])
        compare(trend.metricOptions, ["СКЗ (мм/с)", "Значение", "peak"])
        compare(trend.metrics.map(metric => metric.unit), ["мм/с", "", ""])
        compare(trend.metrics.map(metric => metric.pointCount), [2, 2, 1])
        // The first value of the newest record is selected; its points ascend.
        compare(trend.selectedMetricKey, "rms")
        compare(trend.selectedMetricName, "СКЗ (мм/с)")
        compare(trend.points, trend.metrics[0].sourcePoints)
        compare(trend.points.map(point => point.y), [4, 1])
        compare(trend.statusMessage, "Точек: 2")
        compare(updatedSpy.count, 1)
        compare(updatedSpy.signalArguments[0][0], 2)
        const point = trend.points[1]
        compare(point.x, day(5, 10).getTime())
        compare(point.recordIndex, 0)
        compare(point.recordKey, "r0")
        compare(point.recordTime, "05.03.2024 10:00:00")
    }

    function test_point_order_data() {
        // Hours of the rows in list order, and the row indexes of the points.
        return [
            { tag: "newest first", hours: [12, 11, 10], order: [2, 1, 0] },
            { tag: "newest first, equal times keep the reverse row order", hours: [12, 11, 11, 10],
              order: [3, 2, 1, 0] },
            { tag: "oldest first", hours: [10, 11, 12], order: [0, 1, 2] },
            { tag: "mixed", hours: [11, 12, 10, 13], order: [2, 0, 1, 3] }
        ]
    }

    function test_point_order(data) {
        fill(data.hours.map((hour, i) => row("r" + i, day(10, hour), [value("rms", hour)])))
        trend.rebuild()
        compare(indexes(trend.points), data.order)
        for (let i = 1; i < trend.points.length; ++i)
            verify(trend.points[i - 1].x <= trend.points[i].x)
    }

    function test_equal_times_share_x() {
        fill([row("a", day(10, 9), [value("rms", 1)]), row("b", day(10, 9), [value("rms", 2)])])
        trend.rebuild()
        compare(trend.points.length, 2)
        compare(trend.points[0].x, trend.points[1].x)
    }

    function test_numeric_data() {
        return [
            { tag: "number", value: 2.5, expected: 2.5 },
            { tag: "negative zero", value: -0, expected: 0 },
            { tag: "comma with blanks", value: "  1,5 ", expected: 1.5 },
            { tag: "exponent", value: "-2e3", expected: -2000 },
            { tag: "leading point", value: ".5", expected: 0.5 },
            { tag: "second comma", value: "1,5,6", expected: NaN },
            { tag: "comma and point", value: "1,5.6", expected: NaN },
            { tag: "true", value: true, expected: NaN },
            { tag: "false", value: false, expected: NaN },
            { tag: "empty text", value: "", expected: NaN },
            { tag: "blank text", value: "   ", expected: NaN },
            { tag: "hexadecimal", value: "0x10", expected: NaN },
            { tag: "trailing word", value: "12 мм", expected: NaN },
            { tag: "infinity text", value: "Infinity", expected: NaN },
            { tag: "infinity", value: Infinity, expected: NaN },
            { tag: "not a number", value: NaN, expected: NaN },
            { tag: "null", value: null, expected: NaN },
            { tag: "absent", value: undefined, expected: NaN },
            { tag: "object", value: { value: 3 }, expected: NaN },
            { tag: "array", value: [4], expected: NaN }
        ]
    }

    // The conversion, and its effect on the trend: a value that is no number
    // adds no point, so its record is missing from the metric.
    function test_numeric(data) {
        const y = trend.numeric(data.value)
        if (isNaN(data.expected))
            verify(isNaN(y), String(y))
        else
            compare(y, data.expected)
        fill([row("r0", day(10, 12), [value("rms", data.value), value("other", 1)])])
        trend.rebuild()
        compare(trend.metricIndexByKey("rms") >= 0, !isNaN(data.expected))
    }

    function test_selected_metric_across_rebuilds() {
        fill([row("r0", day(10, 12), [value("a", 1), value("b", 2)])])
        trend.rebuild()
        verify(trend.selectMetric(1))
        compare(trend.selectedMetricKey, "b")
        trend.rebuild()
        compare(trend.selectedMetricKey, "b")
        compare(trend.points, trend.metrics[1].sourcePoints)

        // "b" is gone: the first metric takes over.
        fill([row("r1", day(11, 12), [value("c", 3), value("a", 4)])])
        trend.rebuild()
        compare(trend.selectedMetricKey, "c")
        compare(trend.metricIndexByKey("a"), 1)
        compare(trend.metricIndexByKey(""), -1)

        // No metric at all.
        fill([row("r2", day(12, 12), [value("c", "нет")])])
        updatedSpy.clear()
        trend.rebuild()
        compare(trend.metrics, [])
        compare(trend.points, [])
        compare(trend.selectedMetricKey, "")
        compare(trend.selectedMetricName, "")
        compare(trend.statusMessage, "Мастер-значения не найдены")
        compare(updatedSpy.count, 1)
        compare(updatedSpy.signalArguments[0][0], 0)
    }

    function test_select_metric_out_of_range_data() {
        return [{ tag: "negative", index: -1 }, { tag: "past the end", index: 1 }]
    }

    function test_select_metric_out_of_range(data) {
        fill([row("r0", day(10, 12), [value("a", 1)])])
        trend.rebuild()
        updatedSpy.clear()
        verify(!trend.selectMetric(data.index))
        compare(trend.selectedMetricKey, "")
        compare(trend.points, [])
        compare(trend.statusMessage, "Мастер-значения не найдены")
        compare(updatedSpy.signalArguments.map(args => args[0]), [0])
        // The metrics stay; selecting one again shows it.
        verify(trend.selectMetric(0))
        compare(trend.statusMessage, "Точек: 1")
    }

    // Keys are paths of result documents: names of Object's own members are
    // metrics like any other, in the accumulators and in the cache.
    function test_metric_keys_that_name_object_members() {
        fill([row("__proto__", day(10, 12), [value("__proto__", 1), value("constructor", 2),
                                              value("hasOwnProperty", 3), value("toString", 4)]),
              row("constructor", day(9, 12), [value("__proto__", 5)])])
        trend.rebuild()
        compare(keys(), ["__proto__", "constructor", "hasOwnProperty", "toString"])
        compare(trend.points.map(point => point.y), [5, 1])
        const extracted = adapter.extractions
        trend.rebuild()
        compare(adapter.extractions, extracted)
    }

    function test_record_time_from_text() {
        fill([row("r0", "10.03.2024 12:00:00", [value("rms", 1)]), row("r1", "nicht lesbar", [value("rms", 2)]),
              row("r2", day(9, 12), [value("rms", 3)])])
        trend.rebuild()
        compare(trend.points.map(point => point.y), [3, 1])
        compare(trend.points[1].x, day(10, 12).getTime())
    }

    function test_tag_filter_follows_the_records_controller() {
        fill([row("r0", day(10, 12), [value("rms", 1)], { tag: "A" }),
              row("r1", day(9, 12), [value("rms", 2)], { tag: "B" }),
              row("r2", day(8, 12), [value("rms", 3)])])
        records.resultTag = " A "
        compare(trend.selectedTag, "A")
        trend.rebuild()
        compare(trend.points.map(point => point.y), [1])
        compare(trend.points[0].tag, "A")
        records.resultTag = ""
        trend.rebuild()
        compare(trend.points.map(point => point.tag), ["", "B", "A"])
    }

    function test_point_fields() {
        fill([row("r0", day(10, 12), [value("rms", 1)],
                  { tag: "T", hasExceedance: true, stateColor: "#ff0000", statePriority: 3 })])
        trend.rebuild()
        const point = trend.points[0]
        compare(point.tag, "T")
        compare(point.hasExceedance, true)
        compare(point.stateColor, "#ff0000")
        compare(point.statePriority, 3)
    }

    function test_scalar_value_cache() {
        const rows = [row("r0", day(10, 12), [value("rms", 1)]), row("r1", day(9, 12), [value("rms", 2)])]
        fill(rows)
        trend.rebuild()
        compare(adapter.extractions, 2)
        trend.rebuild()
        compare(adapter.extractions, 2)
        compare(trend.scalarValuesDatasetSignature, "2|r0|r1")

        // The same key offering another raw result object is extracted again.
        records.rawResults["r0"] = { values: [value("rms", 7)] }
        trend.rebuild()
        compare(adapter.extractions, 3)
        compare(trend.points.map(point => point.y), [2, 7])

        // A changed list empties the whole cache.
        fill(rows.concat([row("r2", day(8, 12), [value("rms", 3)])]))
        trend.rebuild()
        compare(trend.scalarValuesDatasetSignature, "3|r0|r2")
        compare(adapter.extractions, 6)
        compare(Object.keys(trend.scalarValuesCache).sort(), ["r0", "r1", "r2"])

        // A summary without a key is extracted every time and not stored.
        const values = trend.scalarValuesForRecord({ key: "", rawResult: null })
        compare(values, [])
    }

    function test_available_tags_deduplicated() {
        records.availableTags = [" A", "A", "", null, "B ", "B"]
        compare(trend.availableTags, ["A", "B"])
        compare(trend.tagOptions, ["A", "B"])
    }

    function test_select_tag_data() {
        return [
            { tag: "empty", input: "", answer: false, loads: 0 },
            { tag: "absent", input: undefined, answer: false, loads: 0 },
            { tag: "not offered", input: "Z", answer: false, loads: 0 },
            { tag: "offered, trimmed", input: " B ", answer: true, loads: 1 },
            { tag: "load refused", input: "B", answer: false, loads: 1, refuse: true }
        ]
    }

    function test_select_tag(data) {
        records.availableTags = ["A", "B"]
        records.dateFrom = "01.03.2024"
        records.dateTo = "31.03.2024"
        records.loadLimit = 300
        records.loadAnswer = data.refuse !== true
        records.holdLoads = true
        compare(trend.selectTag(data.input), data.answer)
        const loads = records.callsOf("load")
        compare(loads.length, data.loads)
        if (data.loads > 0) {
            compare(records.callsOf("setPreferredResultTag")[0].args, ["B"])
            compare(loads[0].args.slice(0, 6), [records.currentNode, "01.03.2024", "31.03.2024", "B", 300, true])
            compare(trend.selectedTag, "B")
        }
    }

    function test_select_tag_without_records_controller() {
        trend.recordsController = null
        trend.availableTags = ["A"]
        verify(trend.selectTag("A"))
        // The rebuild re-reads the tags from no controller.
        compare(trend.availableTags, [])
        compare(trend.selectedTag, "")
        compare(trend.statusMessage, "Мастер-значения доступны только для точек")
    }

    function test_activate_point() {
        fill([row("r0", day(10, 12), [value("rms", 1)]), row("r1", day(9, 12), [value("rms", 2)])])
        trend.rebuild()
        verify(!trend.activatePoint(null))
        verify(!trend.activatePoint({ x: 1, y: 2 }))
        verify(!trend.activatePoint({ recordIndex: "x" }))
        compare(requestedSpy.count, 0)
        compare(records.callsOf("select"), [])

        verify(trend.activatePoint(trend.points[0]))
        compare(requestedSpy.signalArguments.map(args => args[0]), [1])
        compare(records.callsOf("select")[0].args, [1])
        compare(trend.selectedRecordKey, "r1")

        records.selectAnswer = false
        verify(!trend.activatePoint(trend.points[1]))
        compare(requestedSpy.count, 2)

        trend.recordsController = null
        verify(!trend.activatePoint(trend.points[1]))
        compare(requestedSpy.count, 3)
    }

    function test_selected_record_key() {
        compare(trend.selectedRecordKey, "")
        fill([row("r0", day(10, 12), [value("rms", 1)])])
        records.selectedIndex = 0
        compare(trend.selectedRecordKey, "r0")
        records.selectedIndex = 1
        compare(trend.selectedRecordKey, "")
        trend.recordsModel = null
        records.selectedIndex = 0
        compare(trend.selectedRecordKey, "")
    }

    function test_cleared_states_data() {
        return [
            { tag: "no records controller", drop: "recordsController", text: "Мастер-значения доступны только для точек" },
            { tag: "not a point", node: { point: false }, text: "Мастер-значения доступны только для точек" },
            { tag: "no records list", drop: "recordsModel", text: "Источник записей не подключён" },
            { tag: "no result adapter", drop: "resultAdapter", text: "Источник записей не подключён" }
        ]
    }

    function test_cleared_states(data) {
        compare(trend.statusMessage, "Мастер-значения ещё не построены")
        fill([row("r0", day(10, 12), [value("rms", 1)])])
        trend.rebuild()
        compare(trend.points.length, 1)
        if (data.drop !== undefined)
            trend[data.drop] = null
        if (data.node !== undefined)
            records.currentNode = data.node
        updatedSpy.clear()
        trend.rebuild()
        compare(trend.statusMessage, data.text)
        compare(trend.metrics, [])
        compare(trend.metricOptions, [])
        compare(trend.points, [])
        compare(trend.selectedMetricKey, "")
        compare(updatedSpy.signalArguments.map(args => args[0]), [0])
    }
}
