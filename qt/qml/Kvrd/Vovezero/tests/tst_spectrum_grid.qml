import QtQuick
import QtTest
import Kvrd.Vovezero

// The axis arithmetic (SpectrumGrid: steps, label formats and its canvas
// painter) and the grid the charts show (SignalGrid: tick lists, labels,
// the left margin), the latter over a stand-in of the chart's members.
TestCase {
    id: testCase

    name: "SpectrumGrid"
    when: windowShown
    visible: true
    width: 900
    height: 700

    SpectrumGrid {
        id: grid
    }

    // The chart members that the grid reads.
    Component {
        id: chartStandIn
        QtObject {
            id: standIn
            property real minimumX: 0
            property real maximumX: 1000
            property real minimumY: 0
            property real maximumY: 10
            property real plotLeft: 60
            property real plotTop: 20
            property real plotWidth: 600
            property real plotHeight: 300
            property bool logarithmicXAxis: false
            property bool liveFrequencyAxis: false
            readonly property real frequencyTickDivisor: liveFrequencyAxis && maximumX - minimumX >= 10000 ? 1000 : 1
            property string previewKind: "spectrum"
            property color gridColor: "#ff0000"
            property color minorGridColor: "#00ff00"
            property color textColor: "#0000ff"
            property string xAxisTitle: "Частота, Гц"
            property string displayYAxisTitle: "Амплитуда"
            property string densityMode: "normal"
            readonly property SpectrumViewport viewport: SpectrumViewport {
                minimumX: standIn.minimumX
                maximumX: standIn.maximumX
                logarithmicX: standIn.logarithmicXAxis
            }
            function mapX(value, left, width) {
                return viewport.mapX(value, left, width)
            }
        }
    }

    Component {
        id: signalGridComponent
        SignalGrid {
            width: 800
            height: 400
        }
    }

    // A 2D context that records what is drawn.
    Component {
        id: recorderComponent
        QtObject {
            property real lineWidth: 0
            property var strokeStyle: null
            property var fillStyle: null
            property string font: ""
            property string textAlign: ""
            property var texts: []
            property var strokes: []
            property var segments: []
            function beginPath() {
                segments = []
            }
            function moveTo(x, y) {
                segments.push([x, y])
            }
            function lineTo(x, y) {
                segments.push([x, y])
            }
            function stroke() {
                strokes.push({ width: lineWidth, style: String(strokeStyle), segments: segments.length / 2,
                               first: segments[0] })
            }
            function fillText(text, x, y) {
                texts.push({ text: text, x: x, y: y, align: textAlign, font: font })
            }
            function save() {}
            function restore() {}
            function translate(x, y) {}
            function rotate(angle) {}
        }
    }

    Component {
        id: canvasComponent
        Canvas {
            property var painter: null
            width: 300
            height: 200
            renderStrategy: Canvas.Immediate
            onPaint: {
                const context = getContext("2d")
                context.fillStyle = "white"
                context.fillRect(0, 0, width, height)
                painter.paint(context, 40.5, 10, 240, 160, height)
            }
        }
    }

    Component {
        id: chartComponent
        SpectrumChart {
            width: 600
            height: 400
        }
    }

    function init() {
        failOnWarning(/.?/)
        grid.minimumX = 0
        grid.maximumX = 1
        grid.minimumY = 0
        grid.maximumY = 1
        grid.logarithmicX = false
        grid.xAxisTitle = ""
        grid.yAxisTitle = ""
    }

    function test_grid_step_data() {
        return [
            { tag: "below 1.5", range: [0, 149.99], target: 10, expected: 10 },
            { tag: "at 1.5", range: [0, 150], target: 10, expected: 20 },
            { tag: "below 2.25", range: [0, 2.2499], target: 1, expected: 2 },
            { tag: "at 2.25", range: [0, 2.25], target: 1, expected: 2.5 },
            { tag: "below 3.5", range: [0, 3.4999], target: 1, expected: 2.5 },
            { tag: "at 3.5", range: [0, 3.5], target: 1, expected: 5 },
            { tag: "below 7.5", range: [0, 0.74999], target: 1, expected: 0.5 },
            { tag: "at 7.5", range: [0, 7.5], target: 1, expected: 10 },
            { tag: "inverted range", range: [10, 0], target: 4, expected: 2.5 },
            { tag: "target below one", range: [0, 30], target: 0, expected: 25 },
            { tag: "empty range", range: [5, 5], target: 4, expected: 1 },
            { tag: "not a number", range: ["x", 5], target: 4, expected: 1 },
        ]
    }

    function test_grid_step(row) {
        const step = grid.gridStep(row.range[0], row.range[1], row.target)
        verify(Math.abs(step - row.expected) <= 1e-12 * row.expected, step + " instead of " + row.expected)
    }

    function test_formats_data() {
        return [
            { tag: "grouped with step", value: 12500, step: 2500, frequency: "12\u00a0500", axis: "12500" },
            { tag: "grouped without step", value: 1000, step: undefined, frequency: "1\u00a0000", axis: "1000" },
            { tag: "negative", value: -2500, step: 500, frequency: "-2\u00a0500", axis: "-2500" },
            { tag: "fraction", value: 0.5, step: 0.5, frequency: "0.5", axis: "0.5" },
            { tag: "millions with a fraction", value: 1234567.5, step: 0.5, frequency: "1\u00a0234\u00a0567.5",
              axis: "1234567.5" },
            { tag: "three digits", value: 250, step: 250, frequency: "250", axis: "250" },
            { tag: "not a number", value: NaN, step: 1, frequency: "\u2013", axis: "\u2013" },
        ]
    }

    function test_formats(row) {
        compare(grid.formatFrequency(row.value, row.step), row.frequency)
        compare(grid.formatAxis(row.value, row.step), row.axis)
    }

    function test_grid_map() {
        near(grid.mapX(0.25, 10, 400), 110)
        grid.logarithmicX = true
        grid.minimumX = 10
        grid.maximumX = 1000
        near(grid.mapX(100, 10, 400), 210)
        verify(isNaN(grid.mapX(0, 10, 400)))
        grid.minimumX = 0
        verify(isNaN(grid.mapX(100, 10, 400)))
    }

    function near(actual, expected) {
        verify(Math.abs(actual - expected) < 1e-9, actual + " instead of " + expected)
    }

    function recordPaint(properties) {
        for (const name in properties)
            grid[name] = properties[name]
        const context = createTemporaryObject(recorderComponent, testCase)
        grid.paint(context, 50, 20, 400, 200, 260)
        return context
    }

    function test_paint_linear_grid() {
        const context = recordPaint({ maximumX: 1000, maximumY: 10, xAxisTitle: "Частота, Гц", yAxisTitle: "Уровень" })
        const style = Theme.forDensity(grid.densityMode)
        // Two minor paths (21 vertical and 21 horizontal lines), then one path per major line.
        compare(context.strokes.length, 2 + 5 + 5)
        compare(context.strokes[0].segments, 21)
        compare(context.strokes[0].width, style.chartGridMinorWidth)
        compare(context.strokes[0].style, String(style.chartGridMinorColor))
        compare(context.strokes[0].first, [50.5, 20])
        compare(context.strokes[1].segments, 21)
        compare(context.strokes[2].width, style.chartGridMajorWidth)
        compare(context.strokes[2].style, String(grid.gridColor))
        compare(context.strokes[3].first, [150, 20])
        const texts = context.texts.map(entry => entry.text)
        compare(texts, ["0", "250", "500", "750", "1\u00a0000", "0", "2.5", "5", "7.5", "10", "Частота, Гц", "Уровень"])
        compare(context.texts[1].x, 150)
        compare(context.texts[1].y, 235)
        compare(context.texts[1].align, "center")
        compare(context.texts[6].x, 45)
        compare(context.texts[6].y, 20 + 200 - 50 + 3)
        compare(context.texts[6].align, "right")
        compare(context.texts[10].x, 250)
        compare(context.texts[10].y, 256)
        compare(context.texts[0].font, style.fontSizeCaption + "px " + grid.canvasFontFamily)
    }

    function test_paint_decades() {
        const context = recordPaint({ logarithmicX: true, minimumX: 10, maximumX: 1000, maximumY: 10 })
        const labels = context.texts.map(entry => entry.text).slice(0, 7)
        compare(labels, ["10", "20", "50", "100", "200", "500", "1\u00a0000"])
        // Minor decade lines 2 to 9 of the decades 10, 100 and 1000 inside the range.
        compare(context.strokes[0].segments, 16)
    }

    function test_paint_nothing_on_a_bad_range_data() {
        return [
            { tag: "empty X", set: { minimumX: 5, maximumX: 5 } },
            { tag: "inverted Y", set: { minimumY: 2, maximumY: 1 } },
            { tag: "infinite X", set: { maximumX: Infinity } },
        ]
    }

    function test_paint_nothing_on_a_bad_range(row) {
        const context = recordPaint(row.set)
        compare(context.strokes.length, 0)
        compare(context.texts.length, 0)
    }

    // The painter on a real canvas: a major line in the grid colour at its pixel.
    function test_paint_on_canvas() {
        grid.maximumX = 100
        grid.maximumY = 10
        grid.gridColor = "#ff0000"
        const canvas = createTemporaryObject(canvasComponent, testCase, { painter: grid })
        // stepX 25: the line of 50 covers the pixel column 160; between lines the canvas stays white.
        tryVerify(() => {
            const line = grabImage(canvas).pixel(160, 100)
            return line.r > 0.9 && line.g < 0.2 && line.b < 0.2
        }, 5000, "the major line in the grid colour")
        const between = grabImage(canvas).pixel(172, 103)
        verify(between.r > 0.9 && between.g > 0.9 && between.b > 0.9, "empty plot: " + between)
        grid.gridColor = Theme.forDensity(grid.densityMode).chartGridMajorColor
    }

    function test_linear_ticks_data() {
        return [
            { tag: "hair below a multiple", args: [1 - 1e-12, 3, 1, 32], expected: [1, 2, 3] },
            { tag: "hair below the maximum", args: [0, 3 - 1e-12, 1, 32], expected: [0, 1, 2, 3] },
            { tag: "limit", args: [0, 1000, 1, 4], expected: [0, 1, 2, 3] },
            { tag: "inverted", args: [5, 1, 1, 32], expected: [] },
            { tag: "empty", args: [1, 1, 1, 32], expected: [] },
            { tag: "zero step", args: [0, 1, 0, 32], expected: [] },
            { tag: "negative step", args: [0, 1, -1, 32], expected: [] },
            { tag: "infinite bound", args: [0, Infinity, 1, 32], expected: [] },
            { tag: "not a number", args: [NaN, 1, 1, 32], expected: [] },
        ]
    }

    function test_linear_ticks(row) {
        const signal = createTemporaryObject(signalGridComponent, testCase,
                                             { spectrum: createTemporaryObject(chartStandIn, testCase) })
        compare(signal.ticks(row.args[0], row.args[1], row.args[2], row.args[3]), row.expected)
    }

    function test_tick_near_zero_reads_zero() {
        const spectrum = createTemporaryObject(chartStandIn, testCase, { minimumY: -1e-12, maximumY: 1 })
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        const ticks = signal.ticks(-1e-12, 1, 0.25, 32)
        compare(ticks, [0, 0.25, 0.5, 0.75, 1])
        verify(1 / ticks[0] > 0, "the first tick is a positive 0")
        compare(signal.majorY[0], 0)
        compare(signal.yLabels[0], "0")
        compare(findChild(signal, "spectrumYTickLabel0").text, "0")
    }

    function test_decade_ticks_data() {
        return [
            { tag: "two decades majors", args: [10, 1000, true], expected: [10, 20, 50, 100, 200, 500, 1000] },
            { tag: "two decades minors", args: [10, 1000, false],
              expected: [30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900] },
            { tag: "inside one decade", args: [15, 60, true], expected: [20, 50] },
            { tag: "five decades majors", args: [1, 100000, true], expected: [1, 10, 100, 1000, 10000, 100000] },
            { tag: "from zero", args: [0, 1000, true], expected: [] },
            { tag: "empty", args: [5, 5, false], expected: [] },
            { tag: "infinite", args: [1, Infinity, true], expected: [] },
        ]
    }

    function test_decade_ticks(row) {
        const signal = createTemporaryObject(signalGridComponent, testCase,
                                             { spectrum: createTemporaryObject(chartStandIn, testCase) })
        compare(signal.logarithmicTicks(row.args[0], row.args[1], row.args[2]), row.expected)
    }

    function test_many_decades_minors() {
        const signal = createTemporaryObject(signalGridComponent, testCase,
                                             { spectrum: createTemporaryObject(chartStandIn, testCase) })
        const minors = signal.logarithmicTicks(1, 100000, false)
        compare(minors.length, 40)
        compare(minors.slice(0, 8), [2, 3, 4, 5, 6, 7, 8, 9])
        const majors = signal.logarithmicTicks(1, 100000, true)
        verify(minors.every(value => majors.indexOf(value) < 0))
    }

    function test_target_counts_data() {
        return [
            { tag: "narrow plot", width: 679, height: 209, stepX: 250, stepY: 2.5 },
            { tag: "X target 8", width: 1360, height: 490, stepX: 100, stepY: 1 },
            { tag: "huge plot", width: 5000, height: 5000, stepX: 100, stepY: 1 },
        ]
    }

    function test_target_counts(row) {
        const spectrum = createTemporaryObject(chartStandIn, testCase, { plotWidth: row.width, plotHeight: row.height })
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        compare(signal.stepX, row.stepX)
        compare(signal.stepY, row.stepY)
    }

    function texts(signal, prefix, count) {
        const result = []
        for (let i = 0; i < count; ++i) {
            const label = findChild(signal, prefix + i)
            result.push(label ? label.text : null)
        }
        return result
    }

    function test_labels_data() {
        return [
            { tag: "frequencies grouped", set: { maximumX: 2000 },
              x: ["0", "500", "1\u00a0000", "1\u00a0500", "2\u00a0000"] },
            { tag: "signal times never grouped", set: { maximumX: 2000, previewKind: "signal" },
              x: ["0", "500", "1000", "1500", "2000"] },
            { tag: "live axis in thousands with a comma", set: { maximumX: 20000, liveFrequencyAxis: true },
              x: ["0", "2,5", "5", "7,5", "10", "12,5", "15", "17,5", "20"] },
            { tag: "live axis below 10000", set: { maximumX: 5000, liveFrequencyAxis: true },
              x: ["0", "500", "1000", "1500", "2000", "2500", "3000", "3500", "4000", "4500", "5000"] },
            { tag: "decades", set: { minimumX: 10, maximumX: 1000, logarithmicXAxis: true },
              x: ["10", "20", "50", "100", "200", "500", "1\u00a0000"] },
        ]
    }

    function test_labels(row) {
        const spectrum = createTemporaryObject(chartStandIn, testCase, row.set)
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        compare(signal.xLabels, row.x)
        compare(texts(signal, "spectrumXTickLabel", row.x.length), row.x)
        compare(findChild(signal, "spectrumXTickLabel" + row.x.length), null)
    }

    function test_live_axis_y_labels_use_a_comma() {
        const spectrum = createTemporaryObject(chartStandIn, testCase, { maximumY: 1, liveFrequencyAxis: true })
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        compare(signal.yLabels, ["0", "0,25", "0,5", "0,75", "1"])
        spectrum.liveFrequencyAxis = false
        compare(signal.yLabels, ["0", "0.25", "0.5", "0.75", "1"])
        compare(texts(signal, "spectrumYTickLabel", 5), ["0", "0.25", "0.5", "0.75", "1"])
    }

    function test_log_axis_from_zero_has_no_vertical_lines() {
        const spectrum = createTemporaryObject(chartStandIn, testCase, { logarithmicXAxis: true })
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        verify(signal.useDecadeTicks)
        compare(signal.majorX, [])
        compare(signal.minorX, [])
        compare(findChild(signal, "spectrumXTickLabel0"), null)
        // A log axis narrower than a decade follows the linear step rule.
        spectrum.minimumX = 100
        spectrum.maximumX = 500
        verify(!signal.useDecadeTicks)
        compare(signal.majorX, [100, 200, 300, 400, 500])
    }

    function test_layout_of_lines_and_labels() {
        const spectrum = createTemporaryObject(chartStandIn, testCase)
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        // stepX 250 over 0..1000 on 600 px: the line of 500 at 60 + 300.
        compare(signal.majorX, [0, 250, 500, 750, 1000])
        const label = findChild(signal, "spectrumXTickLabel2")
        const line = label.parent
        compare(line.x, 360)
        compare(line.y, 20)
        compare(label.x, Math.round(-label.width / 2))
        compare(label.y, 303)
        compare(label.color, spectrum.textColor)
        compare(label.textFormat, Text.PlainText)
        const yLabel = findChild(signal, "spectrumYTickLabel1")
        compare(yLabel.parent.y, Math.round(signal.yPosition(signal.majorY[1])))
        compare(yLabel.x, Math.round(-yLabel.width - 5))
        const title = findChild(signal, "spectrumXAxisTitle")
        compare(title.text, "Частота, Гц")
        compare(title.y, Math.round(400 - title.height - 2))
        const yTitle = findChild(signal, "spectrumYAxisTitle")
        compare(yTitle.rotation, -90)
        compare(yTitle.text, "Амплитуда")
        compare(signal.minorLineWidth, 1)
        // A Y range below 1e-9 is mapped as 1e-9 wide.
        spectrum.minimumY = 2
        spectrum.maximumY = 2
        verify(Math.abs(signal.yPosition(2 + 0.5e-9) - (20 + 300 - 150)) < 1e-3)
    }

    function test_left_margin_follows_the_widest_y_label() {
        const spectrum = createTemporaryObject(chartStandIn, testCase, { maximumY: 1 })
        const signal = createTemporaryObject(signalGridComponent, testCase, { spectrum: spectrum })
        const narrow = signal.axisLeftMargin
        spectrum.maximumY = 1000000
        verify(signal.axisLeftMargin > narrow + 20, narrow + " then " + signal.axisLeftMargin)
        let widest = 0
        for (let i = 0; i < signal.majorY.length; ++i)
            widest = Math.max(widest, findChild(signal, "spectrumYTickLabel" + i).implicitWidth)
        verify(signal.axisLeftMargin >= widest + 22, signal.axisLeftMargin + " for a label of " + widest)

        // In the chart it widens the left plot margin.
        const chart = createTemporaryObject(chartComponent, testCase, { points: [{ x: 0, y: 0 }, { x: 10, y: 5000000 }] })
        tryVerify(() => chart.renderer.grid !== null)
        compare(chart.maximumY, 5000000 + 0.06 * 5000000)
        verify(chart.plotLeft > 56, String(chart.plotLeft))
        compare(chart.plotLeft, chart.renderer.axisLeftMargin)
    }
}
