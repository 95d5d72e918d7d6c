import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Vovezero

// The trend chart at scale 1: plot from x 56, 600 px wide in a 698 px chart.
// The expected layouts were worked out apart from the chart, from the weights
// and the fit. Times are local; the file runs in a zone whose clocks go
// forward on 31.03.2024, inside the layout example's empty days.
TestCase {
    id: testCase
    name: "TrendChart"
    width: 800
    height: 420
    when: windowShown
    visible: true

    Component {
        id: chartComponent
        TrendChart {
            width: 698
            height: 300
        }
    }

    Component {
        id: lookComponent

        Window {
            property alias content: lookContent
            readonly property int graphicsApi: lookContent.GraphicsInfo.api

            width: 720
            height: 320
            visible: true
            color: Theme.backgroundColor
            title: "Trend chart"

            Item {
                id: lookContent
                anchors.fill: parent
            }
        }
    }

    SignalSpy {
        id: activatedSpy
        signalName: "pointActivated"
    }
    SignalSpy {
        id: paintSpy
        signalName: "painted"
    }

    property var chart: null

    function cleanup() {
        Theme.uiScale = 1
    }

    function init() {
        failOnWarning(/.?/)
        Theme.setThemeMode("light")
        activatedSpy.clear()
        paintSpy.clear()
    }

    // A trend point at day `d` of March 2024 (past 31 into April), `hour`.
    function point(d, hour, y, extra) {
        const time = new Date(2024, 2, d, Math.floor(hour), Math.round((hour % 1) * 60), 0)
        const made = { x: time.getTime(), y: y === undefined ? 1 : y, tag: "", hasExceedance: false, stateColor: "",
                       statePriority: 0, recordIndex: 0, recordKey: "k" + d + "-" + hour, recordTime: "" }
        for (const name in extra)
            made[name] = extra[name]
        return made
    }

    // The layout example: 29.03 at 10:00 and 14:00, 30.03 at 09:00, 03.04 at 12:00.
    function examplePoints(extra) {
        const tags = extra || [{}, {}, {}, {}]
        return [point(29, 10, 1.5, tags[0]), point(29, 14, 2.5, tags[1]), point(30, 9, 2, tags[2]),
                point(34, 12, 3, tags[3])]
    }

    function makeChart(points, properties) {
        const values = { points: points }
        for (const name in properties)
            values[name] = properties[name]
        chart = createTemporaryObject(chartComponent, testCase, values)
        verify(chart)
        return chart
    }

    function near(actual, expected, what) {
        verify(Math.abs(actual - expected) <= 0.01, what + ": " + actual + " instead of " + expected)
    }

    function positions() {
        return chart.points.map((p, i) => chart.pointX(p, i))
    }

    function nearList(actual, expected, what) {
        compare(actual.length, expected.length, what)
        for (let i = 0; i < expected.length; ++i)
            near(actual[i], expected[i], what + " " + i)
    }

    function midnight(d) {
        return new Date(2024, 2, d).getTime()
    }

    function test_layout_example() {
        makeChart(examplePoints())
        compare(chart.plotLeft, 56)
        compare(chart.plotWidth, 600)
        nearList(positions(), [61.5, 81.6038, 369.6109, 650.5], "x")
        const days = chart.dateLayout
        compare(days.length, 3)
        compare(days.map(day => day.dayStart), [midnight(29), midnight(30), midnight(34)])
        compare(days.map(day => day.count), [2, 1, 1])
        const expected = [[61.5, 238.5677, 71.5519], [253.9845, 485.2372, 369.6109], [534.8737, 650.5, 650.5]]
        for (let i = 0; i < 3; ++i)
            nearList([days[i].startX, days[i].endX, days[i].centreX], expected[i], "day " + i)
        compare(chart.dateGapLayout.length, 1)
        compare(chart.dateGapLayout[0].emptyDays, 3)
        near(chart.dateGapLayout[0].centreX, 510.0554, "gap")
        compare(chart.seriesSegments()[0].segments.map(segment => segment.dashed), [false, false, true])
        compare(chart.skippedCalendarDays(chart.points[2], chart.points[3]), 3)
        compare(chart.skippedCalendarDays(chart.points[3], chart.points[2]), 3)
        compare(chart.skippedCalendarDays(chart.points[0], null), 0)

        compare(chart.minimumX, chart.points[0].x)
        compare(chart.maximumX, chart.points[3].x)
        near(chart.minimumY, 1.5 - 0.12, "minimum y")
        near(chart.maximumY, 3 + 0.12, "maximum y")
        near(chart.pointY(chart.points[3]), 10 + 262 - (3 - 1.38) / 1.74 * 262, "y")

        const dayLines = findChild(chart, "dayLines")
        compare(dayLines.count, 3)
        compare(dayLines.itemAt(1).x, 370)
        compare(findChild(dayLines.itemAt(2), "trendDateLabel").text, "03.04")
    }

    function test_layouts_data() {
        // Days as [day of March, hour]; x positions, day entries [startX, endX,
        // centreX] and gap centres expected.
        const hours = (d, n) => Array.from({ length: n }, (v, i) => [d, 8 + i * 0.5])
        return [
            { tag: "consecutive days", days: [[10, 12], [11, 12]], x: [61.5, 650.5],
              entries: [[61.5, 337.5937, 61.5], [374.4063, 650.5, 650.5]], gaps: [] },
            { tag: "124 empty days", days: [[1, 12], [126, 12]], x: [61.5, 650.5],
              entries: [[61.5, 265.4319, 61.5], [446.5681, 650.5, 650.5]], gaps: [356], emptyDays: 124 },
            { tag: "125 empty days: capped", days: [[1, 12], [127, 12]], x: [61.5, 650.5],
              entries: [[61.5, 265.3846, 61.5], [446.6154, 650.5, 650.5]], gaps: [356], emptyDays: 125 },
            { tag: "300 empty days: capped", days: [[1, 12], [302, 12]], x: [61.5, 650.5],
              entries: [[61.5, 265.3846, 61.5], [446.6154, 650.5, 650.5]], gaps: [356], emptyDays: 300 },
            { tag: "two records of one instant", days: [[10, 12], [10, 12]], x: [61.5, 650.5],
              entries: [[61.5, 650.5, 356]], gaps: [] },
            { tag: "three records of one instant", days: [[10, 12], [10, 12], [10, 12]], x: [61.5, 356, 650.5],
              entries: [[61.5, 650.5, 356]], gaps: [] },
            { tag: "ten records spread over 112 px", days: hours(10, 10).concat([[11, 12]]),
              x: [61.5, 81.9003, 102.3007, 122.701, 143.1014, 163.5017, 183.9021, 204.3024, 224.7028, 245.1031, 650.5],
              entries: [[61.5, 558.6264, 153.3016], [569.4350, 650.5, 650.5]], gaps: [] },
            { tag: "twelve records", days: hours(10, 12).concat([[11, 12]]),
              x: [61.5, 78.2108, 94.9216, 111.6324, 128.3432, 145.0539, 161.7647, 178.4755, 195.1863, 211.8971,
                  228.6079, 245.3187, 650.5],
              entries: [[61.5, 570.2733, 153.4093], [579.7118, 650.5, 650.5]], gaps: [] },
            { tag: "thirteen records weigh like twelve", days: hours(10, 13).concat([[11, 12]]),
              x: [61.5, 76.8182, 92.1364, 107.4547, 122.7729, 138.0911, 153.4093, 168.7276, 184.0458, 199.364,
                  214.6822, 230.0005, 245.3187, 650.5],
              entries: [[61.5, 570.2733, 153.4093], [579.7118, 650.5, 650.5]], gaps: [] }
        ]
    }

    function test_layouts(data) {
        makeChart(data.days.map((day, i) => point(day[0], day[1], i)))
        nearList(positions(), data.x, "x")
        compare(chart.dateLayout.length, data.entries.length)
        for (let i = 0; i < data.entries.length; ++i) {
            const day = chart.dateLayout[i]
            nearList([day.startX, day.endX, day.centreX], data.entries[i], "day " + i)
        }
        nearList(chart.dateGapLayout.map(gap => gap.centreX), data.gaps, "gaps")
        if (data.emptyDays !== undefined)
            compare(chart.dateGapLayout[0].emptyDays, data.emptyDays)
    }

    function test_single_record() {
        makeChart([point(10, 12, 4)])
        compare(chart.pointX(chart.points[0], 0), 356)
        compare(chart.dateLayout.length, 1)
        compare([chart.dateLayout[0].startX, chart.dateLayout[0].endX, chart.dateLayout[0].centreX], [56, 656, 356])
        compare(chart.maximumX - chart.minimumX, 86400000)
        compare([chart.minimumY, chart.maximumY], [3, 5])
        compare(chart.pointY(chart.points[0]), 10 + 262 / 2)
    }

    function test_value_labels_fit_data() {
        return [
            { tag: "narrow range", low: 2.5893589, high: 2.5893733, scale: 1, first: "2.5893" },
            { tag: "narrow range, 150 %", low: 2.5893589, high: 2.5893733, scale: 1.5, first: "2.5893" },
            { tag: "large negative values", low: -123456.78, high: -123455.9, scale: 1, first: "-12345" }
        ]
    }

    // Every value label stands whole inside the chart, which clips its
    // children: the plot moves right of scaled 56 px as far as the widest
    // label needs ("2.5893733" read "5893733"), and the points follow it.
    function test_value_labels_fit(data) {
        Theme.uiScale = data.scale
        makeChart([point(29, 10, data.low), point(30, 9, data.high)])
        const lines = findChild(chart, "majorYLines")
        compare(lines.count, chart.majorYGridDivisions + 1)
        for (let k = 0; k < lines.count; ++k) {
            const label = findChild(chart, "trendValueLabel" + k)
            verify(label.text.indexOf(data.first) === 0, label.text)
            const left = label.mapToItem(chart, 0, 0).x
            verify(left >= 0, label.text + " starts at " + left)
            verify(label.mapToItem(chart, label.width, 0).x <= chart.plotLeft, label.text + " reaches into the plot")
        }
        verify(chart.plotLeft > Theme.scaled(56), "plot left " + chart.plotLeft)
        near(chart.pointX(chart.points[0], 0), chart.plotLeft + 5.5, "first point")
        near(chart.pointX(chart.points[1], 1), chart.plotLeft + chart.plotWidth - 5.5, "last point")
        Theme.uiScale = 1
    }

    function test_narrow_plot_data() {
        return [{ tag: "10 px", width: 108, middle: 61 }, { tag: "1 px", width: 40, middle: 56.5 }]
    }

    function test_narrow_plot(data) {
        makeChart(examplePoints(), { width: data.width })
        compare(positions(), [data.middle, data.middle, data.middle, data.middle])
    }

    function test_width_change_lays_out_again() {
        makeChart(examplePoints())
        chart.width = 398
        nearList(positions().slice(0, 1).concat(positions().slice(3)), [61.5, 350.5], "x")
        verify(chart.resizePaintTimer.running)
    }

    function test_date_ticks_data() {
        return [
            { tag: "five of seven", width: 698, indexes: [0, 2, 3, 5, 6] },
            { tag: "three of seven on a 200 px plot", width: 298, indexes: [0, 3, 6] },
            { tag: "one on a narrow plot", width: 150, indexes: [0] }
        ]
    }

    function test_date_ticks(data) {
        makeChart([10, 11, 12, 14, 15, 20, 21].map(d => point(d, 12)), { width: data.width })
        const dayLines = findChild(chart, "dayLines")
        compare(dayLines.count, data.indexes.length)
        const starts = data.indexes.map(i => chart.dateLayout[i].dayStart)
        compare(chart.dateTickGroups(chart.dateTickCount).map(day => day.dayStart), starts)
        compare(chart.dateTickGroups(10).length, 7)
    }

    function test_grid_counts_data() {
        return [
            { tag: "698 x 300", width: 698, height: 300, major: 3, minorX: 20 },
            { tag: "1600 x 600", width: 1600, height: 600, major: 7, minorX: 40 },
            { tag: "1000 x 428", width: 1000, height: 428, major: 5, minorX: 25 }
        ]
    }

    function test_grid_counts(data) {
        makeChart(examplePoints(), { width: data.width, height: data.height })
        compare(chart.majorYGridDivisions, data.major)
        compare(chart.minorYGridDivisions, 5 * data.major)
        compare(chart.minorXGridDivisions, data.minorX)
        compare(findChild(chart, "majorYLines").count, data.major + 1)
        compare(findChild(chart, "minorXLines").count, data.minorX + 1)
    }

    function test_nearest_point() {
        makeChart(examplePoints())
        const p = chart.points[2]
        const x = chart.pointX(p, 2), y = chart.pointY(p)
        compare(chart.nearestPoint(x + 20, y), p)
        compare(chart.hoveredIndex, 2)
        compare(chart.nearestPoint(x + 12, y - 16), p)
        compare(chart.nearestPoint(x + 20.1, y), null)
        compare(chart.hoveredIndex, -1)

        // Equally far from two points: the earlier is caught.
        chart.points = [point(10, 12, 1), point(10, 13, 1)]
        chart.hoverSelectionRadius = 400
        compare(chart.nearestPoint(356, chart.pointY(chart.points[0])), chart.points[0])
        compare(chart.hoveredIndex, 0)

        chart.points = []
        compare(chart.nearestPoint(356, 100), null)
        compare(chart.hoveredIndex, -1)
    }

    function test_hover_and_click_data() {
        return [{ tag: "activation on", enabled: true }, { tag: "activation off", enabled: false }]
    }

    function test_hover_and_click(data) {
        makeChart(examplePoints([{ tag: "A" }, {}, {}, {}]), { pointActivationEnabled: data.enabled })
        activatedSpy.target = chart
        const area = findChild(chart, "trendMouseArea")
        const readout = findChild(chart, "trendHoverReadout")
        const mark = findChild(chart, "trendHoverMark")
        compare(area.acceptedButtons, data.enabled ? Qt.LeftButton : Qt.NoButton)
        const p = chart.points[0]
        const x = chart.pointX(p, 0), y = chart.pointY(p)
        mouseMove(chart, x + 3, y - 3)
        tryCompare(chart, "hoveredPoint", p)
        verify(readout.visible)
        compare(findChild(chart, "trendHoverText").text, "29.03.2024 10:00:00 · A · 1.5")
        verify(mark.visible)
        compare(mark.x + mark.width / 2, x)
        compare(mark.y + mark.height / 2, y)
        compare(area.cursorShape, data.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor)

        mouseClick(chart, x + 3, y - 3)
        compare(activatedSpy.count, data.enabled ? 1 : 0)
        if (data.enabled)
            compare(activatedSpy.signalArguments[0][0], p)

        // Away from every point: no readout, arrow cursor, no activation.
        mouseMove(chart, 400, 20)
        tryCompare(chart, "hoveredPoint", null)
        verify(!readout.visible)
        verify(!mark.visible)
        compare(area.cursorShape, Qt.ArrowCursor)
        mouseClick(chart, 400, 20)
        compare(activatedSpy.count, data.enabled ? 1 : 0)
    }

    // Hover feedback moves its own items; the canvas repaints for the primary
    // tag, and after a resize only when the timer fires.
    function test_repaints() {
        makeChart(examplePoints())
        paintSpy.target = chart.canvas
        // The paints of the creation: at once, and when the resize timer that
        // the first width started fires.
        tryVerify(() => paintSpy.count > 0 && !chart.resizePaintTimer.running, 5000)
        testTools.waitForFrame(chart, 5000)
        paintSpy.clear()
        mouseMove(chart, chart.pointX(chart.points[1], 1), chart.pointY(chart.points[1]))
        tryCompare(chart, "hoveredIndex", 1)
        testTools.waitForFrame(chart, 5000)
        mouseMove(chart, 400, 20)
        tryCompare(chart, "hoveredIndex", -1)
        testTools.waitForFrame(chart, 5000)
        compare(paintSpy.count, 0)

        chart.primaryTag = "A"
        tryCompare(paintSpy, "count", 1)
        paintSpy.clear()
        chart.resizePaintTimer.interval = 60000
        chart.height = 280
        chart.width = 650
        verify(chart.resizePaintTimer.running)
        testTools.waitForFrame(chart, 5000)
        compare(paintSpy.count, 0)
        chart.resizePaintTimer.interval = 0
        chart.resizePaintTimer.restart()
        tryCompare(paintSpy, "count", 1)
    }

    // What a paint draws: each series' segments (dashed across empty days)
    // and dots, and the count of empty days above each break mark; an empty
    // trend draws nothing.
    function test_paint_draws_series_and_break_labels() {
        makeChart(examplePoints([{ tag: "A" }, { tag: "B" }, {}, { tag: "A" }]))
        paintSpy.target = chart.canvas
        tryVerify(() => paintSpy.count > 0 && !chart.resizePaintTimer.running, 5000)
        testTools.waitForFrame(chart, 5000)
        // Series A holds the first and the last point, four days apart.
        compare([chart.canvas.paintedSegments, chart.canvas.paintedDashedSegments, chart.canvas.paintedDots],
                [1, 1, 4])
        const labels = findChild(chart, "trendGapLabels")
        compare(labels.count, 1)
        compare(labels.itemAt(0).text, "3 дн.")
        near(labels.itemAt(0).x + labels.itemAt(0).width / 2, chart.dateGapLayout[0].centreX, "gap label")

        paintSpy.clear()
        chart.points = examplePoints()
        tryCompare(paintSpy, "count", 1)
        compare([chart.canvas.paintedSegments, chart.canvas.paintedDashedSegments, chart.canvas.paintedDots],
                [3, 1, 4])

        paintSpy.clear()
        chart.points = []
        tryCompare(paintSpy, "count", 1)
        compare([chart.canvas.paintedSegments, chart.canvas.paintedDashedSegments, chart.canvas.paintedDots],
                [0, 0, 0])
        compare(labels.count, 0)
    }

    function test_readout_without_tag() {
        makeChart([point(10, 12, 0.000123456789)])
        chart.hoveredPoint = chart.points[0]
        compare(findChild(chart, "trendHoverText").text, "10.03.2024 12:00:00 · 0.000123457")
        compare(chart.formatValue(NaN), "-")
        compare(chart.formatValue(undefined), "-")
    }

    function test_tag_colors() {
        makeChart(examplePoints([{ tag: "A" }, { tag: "B" }, {}, { tag: "A", hasExceedance: true }]))
        const palette = Theme.chartSeriesColors
        compare(chart.stableTagHash(""), 2166136261)
        compare(chart.stableTagHash("A"), 3289118412)
        compare(chart.stableTagHash("Плановый"), 2377183392)
        compare(chart.tagColor("A"), String(palette[3289118412 % palette.length]))
        compare(chart.tagColor("B"), String(palette[3339451269 % palette.length]))
        const line = String(Theme.chartTrendColor)
        compare(chart.pointSeries().map(series => series.tag), ["A", "B", ""])
        compare(chart.pointSeries()[0].indexes, [0, 3])
        compare(chart.seriesColor(0, 3, ""), line)
        compare(chart.colorForPoint(chart.points[2]), line)
        compare(chart.colorForPoint(chart.points[1]), chart.tagColor("B"))
        compare(chart.colorForPoint(null), line)
        compare(chart.colorForPoint(chart.points[3]), String(Theme.chartExceedanceColor))
        compare(chart.colorForPoint(point(10, 1, 1, { hasExceedance: true, stateColor: "#123456" })), "#123456")

        // Another set of tags leaves a tag's colour as it was.
        const colourOfA = chart.colorForPoint(chart.points[0])
        chart.points = [point(10, 12, 1, { tag: "C" }), point(11, 12, 1, { tag: "A" })]
        compare(chart.colorForPoint(chart.points[1]), colourOfA)
        chart.primaryTag = "A"
        compare(chart.colorForPoint(chart.points[1]), line)
        compare(chart.seriesSegments().map(series => series.color), [chart.tagColor("C"), line])

        chart.seriesColors = []
        compare(chart.tagColor("C"), line)
    }

    function test_selected_record_ring() {
        makeChart(examplePoints())
        const ring = findChild(chart, "selectedTrendRecordMarker")
        verify(!ring.visible)
        chart.selectedRecordKey = chart.points[2].recordKey
        compare(chart.selectedPointIndex, 2)
        verify(ring.visible)
        compare(ring.x + ring.width / 2, chart.pointX(chart.points[2], 2))
        compare(ring.y + ring.height / 2, chart.pointY(chart.points[2]))
        chart.selectedRecordKey = "missing"
        compare(chart.selectedPointIndex, -1)
        compare(chart.selectedPoint, null)
        verify(!ring.visible)
    }

    function test_empty_points_clear_the_layout() {
        makeChart(examplePoints())
        const empty = findChild(chart, "trendEmptyText")
        verify(!empty.visible)
        compare(findChild(chart, "dayLines").count, 3)
        chart.points = []
        compare(chart.pointXOffsets, [])
        compare(chart.dateLayout, [])
        compare(chart.dateGapLayout, [])
        compare([chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY], [0, 1, 0, 1])
        compare(findChild(chart, "dayLines").count, 0)
        compare(findChild(chart, "minorXLines").count, chart.minorXGridDivisions + 1)
        compare(findChild(chart, "majorYLines").count, chart.majorYGridDivisions + 1)
        verify(empty.visible)
        compare(empty.text, "Нет данных для мастер-значения")
    }

    function distance(a, b) {
        const x = Qt.color(a), y = Qt.color(b)
        return Math.round(255 * Math.max(Math.abs(x.r - y.r), Math.abs(x.g - y.g), Math.abs(x.b - y.b)))
    }

    function pixelAt(window, item, x, y) {
        const p = item.mapToItem(window.contentItem, x, y)
        return testTools.grabbedPixel(p.x, p.y)
    }

    function test_look_trend_chart_data() {
        return [{ tag: "light", mode: "light" }, { tag: "dark", mode: "dark" }]
    }

    // The layout example with two tags, one exceedance, the selected record
    // ringed and the first point hovered (the readout in the top right corner
    // clear of the points).
    function test_look_trend_chart(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        Theme.setThemeMode(data.mode)
        const window = createTemporaryObject(lookComponent, testCase)
        const alarm = String(Theme.dataAlarmColor)
        chart = createTemporaryObject(chartComponent, window.content, {
            x: 11, y: 10, primaryTag: "A", selectedRecordKey: "k30-9",
            points: examplePoints([{ tag: "A" }, { tag: "B" }, { tag: "A", y: 3 },
                                   { tag: "A", y: 2, hasExceedance: true, stateColor: alarm }]) })
        const p = chart.points
        mouseMove(chart, chart.pointX(p[0], 0), chart.pointY(p[0]) + 2)
        tryCompare(chart, "hoveredPoint", p[0])
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(testTools.grabWindow(window, "trend-chart-" + data.mode + ".png"))

        const background = Theme.chartBackgroundColor
        const line = Theme.chartTrendColor
        // The exceedance fill at the last point's centre, the ring on the selected record.
        const last = pixelAt(window, chart, chart.pointX(p[3], 3), chart.pointY(p[3]))
        verify(distance(last, alarm) <= 24, "exceedance " + last)
        const ringX = chart.pointX(p[2], 2), ringY = chart.pointY(p[2])
        // The nearest of a few samples on the ring's border, which sits at a
        // fractional position.
        let ring = 255
        for (const r of [9.5, 10, 10.5]) {
            for (const [dx, dy] of [[r, 0], [-r, 0], [0, -r]])
                ring = Math.min(ring, distance(pixelAt(window, chart, ringX + dx, ringY + dy), Theme.focusColor))
        }
        verify(ring <= 24, "ring off by " + ring)

        // Along the solid segment every sample is inked; along the dashed one
        // some samples show the background.
        function inked(from, to) {
            const x0 = chart.pointX(p[from], from), y0 = chart.pointY(p[from])
            const x1 = chart.pointX(p[to], to), y1 = chart.pointY(p[to])
            const samples = []
            for (let t = 0.2; t <= 0.8; t += 0.01) {
                let ink = 0
                for (let dy = -1; dy <= 1; ++dy)
                    ink = Math.max(ink, distance(pixelAt(window, chart, x0 + t * (x1 - x0), y0 + t * (y1 - y0) + dy),
                                                 background))
                samples.push(ink > 40)
            }
            return samples
        }
        const solid = inked(0, 2)
        verify(solid.every(v => v), "solid segment has gaps: " + solid)
        const dashed = inked(2, 3)
        verify(dashed.some(v => v) && dashed.some(v => !v), "dashed segment: " + dashed)
        let lineOff = 255
        for (let dy = -1.5; dy <= 1.5; dy += 0.5) {
            const sample = pixelAt(window, chart, (chart.pointX(p[0], 0) + chart.pointX(p[2], 2)) / 2,
                                   (chart.pointY(p[0]) + chart.pointY(p[2])) / 2 + dy)
            lineOff = Math.min(lineOff, distance(sample, line))
        }
        verify(lineOff <= 40, "line off by " + lineOff)

        // The break mark on the x axis and its label above it.
        const gap = chart.dateGapLayout[0]
        const axisY = chart.plotTop + chart.plotHeight
        const stroke = pixelAt(window, chart, gap.centreX - 4, axisY + 1)
        verify(distance(stroke, Theme.chartAxisColor) <= 60, "break mark " + stroke)
        let labelInk = 0
        for (let dx = -10; dx <= 10; ++dx) {
            for (let dy = -12; dy <= -3; ++dy) {
                if (distance(pixelAt(window, chart, gap.centreX + dx, axisY + dy), background) > 30)
                    ++labelInk
            }
        }
        verify(labelInk > 5, "gap label drew " + labelInk + " samples")
        verify(findChild(chart, "trendHoverReadout").visible)
    }
}
