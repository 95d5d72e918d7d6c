import QtQuick
import QtTest
import Kvrd.Vovezero

// The live trend chart at scale 1 over a plain stand-in of the live trend
// controller; its drawing runs on a context double that records the calls.
TestCase {
    id: testCase
    name: "LiveMetricTrend"
    width: 700
    height: 400
    visible: true
    when: windowShown

    Component {
        id: controllerComponent

        QtObject {
            property var points: []
            property real now: 1700000060000
            property int periodMinutes: 1
            property string error: ""
            property var current: null
        }
    }
    Component {
        id: trendComponent

        LiveMetricTrend {
            width: 600
            height: 300
        }
    }

    property var controller: null
    property var trend: null

    function init() {
        failOnWarning(/.?/)
        controller = createTemporaryObject(controllerComponent, testCase)
        trend = createTemporaryObject(trendComponent, testCase, { controller: controller })
    }

    // A context that records every call as [name, args...].
    function spyContext() {
        const calls = []
        const context = { calls: calls }
        for (const name of ["reset", "beginPath", "moveTo", "lineTo", "stroke", "fillText", "fillRect"])
            context[name] = function () { calls.push([name].concat(Array.prototype.slice.call(arguments))) }
        return context
    }

    function pointsOf(values) {
        return values.map((v, i) => ({ x: controller.now - 50000 + i * 10000, y: v[0], newSegment: v[1] === true }))
    }

    function test_value_range_data() {
        return [
            { tag: "spread", values: [1, 3, 2], low: 0.84, high: 3.16 },
            { tag: "all equal", values: [2, 2], low: 1.84, high: 2.16 },
            { tag: "all negative equal", values: [-5], low: -5.4, high: -4.6 },
            { tag: "all zero", values: [0, 0, 0], low: -0.08, high: 0.08 }
        ]
    }

    function test_value_range(data) {
        const range = trend.valueRange(data.values.map(y => ({ x: 0, y: y })))
        fuzzyCompare(range.low, data.low, 1e-12)
        fuzzyCompare(range.high, data.high, 1e-12)
    }

    function test_grid_counts_data() {
        return [
            { tag: "600 x 300", width: 600, height: 300, counts: [4, 4, 5, 5] },
            { tag: "200 x 100", width: 200, height: 100, counts: [1, 1, 5, 5] },
            { tag: "160 x 60", width: 160, height: 60, counts: [1, 1, 2, 4] },
            { tag: "1400 x 150", width: 1400, height: 150, counts: [3, 5, 4, 5] }
        ]
    }

    function test_grid_counts(data) {
        trend.width = data.width
        trend.height = data.height
        const counts = trend.gridCounts(trend.plotArea())
        compare([counts.ticks, counts.times, counts.minorY, counts.minorX], data.counts)
    }

    function test_too_small_to_draw_data() {
        return [
            { tag: "106 px wide", width: 106, height: 300, drawn: false },
            { tag: "107 px wide", width: 107, height: 300, drawn: true },
            { tag: "37 px high", width: 600, height: 37, drawn: false },
            { tag: "38 px high", width: 600, height: 38, drawn: true }
        ]
    }

    function test_too_small_to_draw(data) {
        controller.points = pointsOf([[1, true], [2]])
        trend.width = data.width
        trend.height = data.height
        const context = spyContext()
        compare(trend.draw(context), data.drawn)
        compare(context.calls.length > 1, data.drawn)
        // Drawn or not, the message stays hidden while there are points.
        verify(!findChild(trend, "liveTrendMessage").visible)
    }

    // Every first point of a segment starts a subpath there and gets a square.
    function test_segments_start_subpaths() {
        controller.points = pointsOf([[1, true], [2], [3], [2, true], [1]])
        const context = spyContext()
        verify(trend.draw(context))
        const calls = context.calls
        const series = calls.slice(calls.map(call => call[0]).lastIndexOf("beginPath") + 1)
        compare(series.map(call => call[0]),
                ["moveTo", "fillRect", "lineTo", "lineTo", "moveTo", "fillRect", "lineTo", "stroke"])
        const area = trend.plotArea()
        // The window's first 10 s are empty: the first point sits a sixth in.
        fuzzyCompare(series[0][1], area.left + (area.right - area.left) / 6, 1e-9)
        compare(series[1].slice(3), [3, 3])
        fuzzyCompare(series[1][1], series[0][1] - 1.5, 1e-9)
        compare(context.lineWidth, 1.5)
        compare(context.strokeStyle, String(Theme.accentColor))
        // Labels: values from the bottom up, times from the window's start.
        const labels = calls.filter(call => call[0] === "fillText").map(call => call[1])
        compare(labels.length, 5 + 5)
        compare(labels[5], Qt.formatDateTime(new Date(controller.now - 60000), "HH:mm:ss"))
        compare(labels[9], Qt.formatDateTime(new Date(controller.now), "HH:mm:ss"))
    }

    function test_message_data() {
        return [
            { tag: "error", error: "База трендов недоступна", recording: true, points: true,
              text: "База трендов недоступна", danger: true },
            { tag: "waiting", error: "", recording: true, points: false, text: "Ожидание данных канала" },
            { tag: "not recording", error: "", recording: false, points: false,
              text: "Нет значений за выбранный период" },
            { tag: "no series", error: "", recording: null, points: false, text: "Нет значений за выбранный период" },
            { tag: "points", error: "", recording: true, points: true, hidden: true }
        ]
    }

    function test_message(data) {
        controller.error = data.error
        controller.current = data.recording === null ? null : { recording: data.recording }
        controller.points = data.points ? pointsOf([[1, true]]) : []
        const message = findChild(trend, "liveTrendMessage")
        compare(message.visible, data.hidden !== true)
        if (data.hidden)
            return
        compare(message.text, data.text)
        compare(message.textFormat, Text.PlainText)
        verify(Qt.colorEqual(message.color, data.danger ? Theme.dangerTextColor : Theme.secondaryTextColor))
    }

    function test_repaints_on_changes() {
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"painted\" }", testCase)
        spy.target = trend.canvas
        controller.points = pointsOf([[1, true], [2]])
        tryVerify(() => spy.count > 0, 5000)
        spy.clear()
        controller.now += 1000
        tryVerify(() => spy.count > 0, 5000)
        spy.clear()
        trend.line = "#ff0000"
        tryVerify(() => spy.count > 0, 5000)
    }
}
