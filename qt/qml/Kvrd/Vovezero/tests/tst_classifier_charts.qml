import QtQuick
import QtTest
import "support/recording_context.js" as RecordingContext
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/ClassifierChartPainter.js" as ClassifierChartPainter

// The per-parameter chart painters of the classifier page against a recording
// Context2D (scales, grids, labels, gaps, dots, bars, the selected sample),
// and one paint on a real offscreen Canvas.
TestCase {
    id: testCase
    name: "ClassifierCharts"
    when: windowShown
    visible: true

    readonly property var colors: ({ secondary: "#111111", grid: "#222222", error: "#ff0000", warning: "#ffaa00" })

    function init() {
        failOnWarning(/.?/)
    }

    function line(values, extra) {
        const o = extra || {}
        const context = RecordingContext.create(o.measure)
        ClassifierChartPainter.paintLine(context, o.width || 468, o.height || 234, [{ values: values, color: "#0000ff",
                                                                                    width: o.seriesWidth }],
                                         o.threshold, o.signals, !!o.includeZero, colors,
                                         o.selected === undefined ? NaN : o.selected)
        return context
    }

    // The value of each grid line from its label position: the plot maps the
    // top line (k = 0) to the maximum and the bottom one to the minimum.
    function gridLabels(context) {
        return context.opsOf("fillText").filter(entry => entry.textBaseline === "middle").map(entry => entry.args[0])
    }

    function test_line_scale_data() {
        return [
            { tag: "flat 5", values: [5, 5, 5], labels: ["6", "5.5", "5", "4.5", "4"] },
            { tag: "flat 20", values: [20, 20], labels: ["22", "21", "20", "19", "18"] },
            { tag: "flat 0", values: [0, 0, 0, 0], labels: ["1", "0.5", "0", "-0.5", "-1"] },
            { tag: "zero and threshold", values: [0, 0, 0], threshold: 2, includeZero: true,
              labels: ["2.12", "1.56", "1", "0.44", "-0.12"] },
            { tag: "zero included", values: [10, 20], includeZero: true,
              labels: ["21.2", "15.6", "10", "4.4", "-1.2"] },
            { tag: "threshold below", values: [10, 20], threshold: -10,
              labels: ["21.8", "13.4", "5", "-3.4", "-11.8"] },
            { tag: "non-finite threshold ignored", values: [10, 20], threshold: NaN,
              labels: ["20.6", "17.8", "15", "12.2", "9.4"] }
        ]
    }

    function test_line_scale(data) {
        const context = line(data.values, data)
        compare(gridLabels(context), data.labels)
        // Grid lines span the plot area from x = 58 to width - 10, the labels
        // right-aligned at x = 52, from y = 10 down to height - 24.
        const labels = context.opsOf("fillText").filter(entry => entry.textBaseline === "middle")
        compare(labels[0].args[1], 52)
        compare(labels[0].args[2], 10)
        compare(labels[4].args[2], 210)
        compare(labels[0].textAlign, "right")
        compare(labels[0].font, "12px sans-serif")
        const grid = context.paths.filter(path => path.strokeStyle === colors.grid)
        compare(grid.length, 5)
        compare(JSON.stringify(grid[0].subpaths), JSON.stringify([[[58, 10], [458, 10]]]))
        compare(grid[0].lineWidth, 1)
        const threshold = context.paths.filter(path => path.strokeStyle === colors.error && path.kind === "stroke")
        compare(threshold.length, isFinite(data.threshold) ? 1 : 0)
        if (threshold.length > 0) {
            compare(threshold[0].lineWidth, 2)
            const y = threshold[0].subpaths[0][0][1]
            compare(threshold[0].subpaths[0][1][1], y)
            verify(Math.abs(y - labelY(data.labels, data.threshold)) < 1e-6, "threshold at " + y)
        }
    }

    // Every value label is whole: while the widest fits left of x = 52 the
    // plot keeps its place; a wider one moves the labels' end and the plot
    // (6 px right of them) to the right, the plot still ending 10 px from the
    // right edge. The recording context measures 7.2 px a character.
    function test_line_labels_whole_data() {
        return [
            { tag: "short", values: [10, 20], labelsEnd: 52 },
            { tag: "eight characters", values: [0.325666, 0.325667], wide: true },
            { tag: "seven digits and a sign", values: [-1865561, -1399172], wide: true },
            { tag: "a wide threshold", values: [1, 2], threshold: 1234567.5, wide: true }
        ]
    }

    function test_line_labels_whole(data) {
        const context = line(data.values, data)
        const labels = context.opsOf("fillText").filter(entry => entry.textBaseline === "middle")
        compare(labels.length, 5)
        const end = labels[0].args[1]
        for (const label of labels) {
            compare(label.args[1], end, "one right edge")
            verify(end - 7.2 * label.args[0].length >= 2, label.args[0] + " starts inside the canvas")
        }
        if (data.wide) {
            verify(end > 52, JSON.stringify(labels.map(label => label.args[0])))
            compare(end, Math.ceil(7.2 * Math.max(...labels.map(label => label.args[0].length))) + 2)
        } else {
            compare(end, data.labelsEnd)
        }
        const grid = context.paths.filter(path => path.strokeStyle === colors.grid)
        compare(JSON.stringify(grid[0].subpaths), JSON.stringify([[[end + 6, 10], [458, 10]]]))
        const series = context.paths.filter(path => path.kind === "stroke" && path.strokeStyle === "#0000ff")[0]
        compare(series.subpaths[0][0][0], end + 6)
        compare(series.subpaths[0][series.subpaths[0].length - 1][0], 458)
        const xLabels = context.opsOf("fillText").filter(entry => entry.textBaseline === "top")
        compare(xLabels.map(entry => entry.args[1]), [end + 6, 458])
    }

    // The y of a value on the default 200 px plot, from the first and last labels.
    function labelY(labels, value) {
        const top = Number(labels[0])
        const bottom = Number(labels[4])
        return 10 + 200 * (top - value) / (top - bottom)
    }

    function test_line_gaps_and_dots() {
        const context = line([1, 2, NaN, 4, null, 6], { signals: [1, 0, 1, 1, 1, 0, 1] })
        const series = context.paths.filter(path => path.kind === "stroke" && path.strokeStyle === "#0000ff")
        compare(series.length, 1, "one path per series")
        compare(series[0].lineWidth, 1.5, "default width")
        const subpaths = series[0].subpaths
        compare(subpaths.length, 3, "gaps end lines")
        compare(subpaths.map(points => points.length), [2, 1, 1])
        compare(subpaths[0][0][0], 58)
        compare(subpaths[2][0][0], 458)
        // Dots at flagged samples with a value only: 0 and 3 (2 and 4 are gaps,
        // 6 is past the series).
        const dots = context.opsOf("arc")
        compare(dots.map(entry => entry.args[0]), [58, 58 + 400 * 3 / 5])
        compare(dots[0].args[2], 3)
        compare(dots[0].fillStyle, colors.error)
        compare(context.opsOf("fill").length, 2)
    }

    // A series of more samples than two per pixel column is drawn through
    // fewer points: every line of it starts and ends where the full series'
    // does, and each pixel column spans the same heights; the dots stay at
    // every flagged sample.
    function test_long_line_thinned() {
        const count = 20000
        const values = new Array(count)
        const signals = new Array(count).fill(0)
        for (let i = 0; i < count; ++i) {
            values[i] = i >= 7000 && i < 7300 ? NaN : Math.sin(i * 0.013) * 4 + (i * 7919 % 101) / 50
            if (i % 997 === 0)
                signals[i] = 1
        }
        // Labels that fit left of x = 52: the plot spans 58 to 458.
        const context = line(values, { signals: signals, measure: () => 40 })
        const subpaths = context.paths.filter(path => path.kind === "stroke" && path.strokeStyle === "#0000ff")[0]
                .subpaths
        const xOf = i => 58 + 400 * i / (count - 1)
        compare(subpaths.length, 2, "the gap ends the line")
        compare([subpaths[0][0][0], subpaths[0][subpaths[0].length - 1][0]], [xOf(0), xOf(6999)])
        compare([subpaths[1][0][0], subpaths[1][subpaths[1].length - 1][0]], [xOf(7300), xOf(count - 1)])
        verify(subpaths[0].length + subpaths[1].length <= 4 * 403, "at most four points a column")
        // The value span of each column over all samples against the drawn
        // heights, through the one affine map of the plot (fixed by the
        // global extremes, which both keep).
        const full = {}, drawn = {}
        const widen = (map, x, v) => {
            const column = Math.floor(x - 58)
            const span = map[column] || [Infinity, -Infinity]
            map[column] = [Math.min(span[0], v), Math.max(span[1], v)]
        }
        for (let i = 0; i < count; ++i) {
            if (isFinite(values[i]))
                widen(full, xOf(i), values[i])
        }
        for (const points of subpaths) {
            for (const point of points)
                widen(drawn, point[0], point[1])
        }
        const columns = Object.keys(full)
        compare(Object.keys(drawn), columns)
        const low = Math.min(...columns.map(c => full[c][0])), high = Math.max(...columns.map(c => full[c][1]))
        const top = Math.min(...columns.map(c => drawn[c][0])), bottom = Math.max(...columns.map(c => drawn[c][1]))
        const yOf = v => top + (bottom - top) * (high - v) / (high - low)
        for (const column of columns) {
            verify(Math.abs(drawn[column][0] - yOf(full[column][1])) < 1e-6, "column " + column + " top")
            verify(Math.abs(drawn[column][1] - yOf(full[column][0])) < 1e-6, "column " + column + " bottom")
        }
        const dots = context.opsOf("arc").map(entry => entry.args[0])
        const flagged = []
        for (let i = 0; i < count; i += 997) {
            if (isFinite(values[i]))
                flagged.push(xOf(i))
        }
        compare(dots, flagged)
    }

    // A repaint reuses the plan of the same arrays; a change of the width or
    // of the flags draws from the new input, never from the kept plan. The
    // series is long enough to be thinned, so its drawn samples depend on the
    // width.
    readonly property var keptValues: Array.from({ length: 1000 }, (_, i) => i % 97 === 5 ? NaN
                                                                                    : Math.sin(i * 0.37) * (i % 13))
    readonly property var keptSignals: Array.from({ length: 1000 }, (_, i) => i % 89 === 0 ? 1 : 0)

    function seriesPoints(context) {
        return context.paths.filter(path => path.kind === "stroke" && path.strokeStyle === "#0000ff")
                .map(path => path.subpaths)
    }

    function test_line_repaint_data() {
        return [
            { tag: "same arrays", signals: keptSignals, width: 468 },
            { tag: "other flags", signals: keptSignals.map((flag, i) => i % 41 === 0 ? 1 : 0), width: 468 },
            { tag: "no flags", signals: undefined, width: 468 },
            { tag: "other width", signals: keptSignals, width: 300 }
        ]
    }

    function test_line_repaint(data) {
        line(keptValues, { signals: keptSignals })
        const again = line(keptValues, { signals: data.signals, width: data.width })
        // The reference: the same paint through arrays no paint has seen.
        const fresh = line(keptValues.slice(), { signals: data.signals && data.signals.slice(), width: data.width })
        compare(seriesPoints(again), seriesPoints(fresh))
        compare(again.opsOf("arc").map(entry => entry.args[0]), fresh.opsOf("arc").map(entry => entry.args[0]))
        compare(again.opsOf("fillText").map(entry => entry.args[0]), fresh.opsOf("fillText").map(entry => entry.args[0]))
    }

    function test_line_series_width_and_order() {
        const context = RecordingContext.create()
        ClassifierChartPainter.paintLine(context, 300, 200, [{ values: [1, 2], color: "#0000ff", width: 3 },
                                                             { values: [2, 1, 0], color: "#00ff00", width: 0 }],
                                         undefined, undefined, false, colors, NaN)
        const strokes = context.paths.filter(path => path.strokeStyle === "#0000ff" || path.strokeStyle === "#00ff00")
        compare(strokes.map(path => path.strokeStyle), ["#0000ff", "#00ff00"])
        compare(strokes.map(path => path.lineWidth), [3, 1.5])
        // The count is the longest series: the right label reads 3.
        compare(context.texts().slice(-2), ["1", "3"])
        compare(context.opsOf("clearRect")[0].args, [0, 0, 300, 200])
        compare(context.ops[0].op, "clearRect", "clears first")
        compare(context.resets, 1, "with the state reset")
    }

    function test_line_one_sample() {
        const context = line([7])
        const series = context.paths.filter(path => path.strokeStyle === "#0000ff")
        compare(series[0].subpaths[0][0][0], 58, "at the left edge")
        const xLabels = context.opsOf("fillText").filter(entry => entry.textBaseline === "top")
        compare(xLabels.map(entry => entry.args[0]), ["1", "1"])
        compare(xLabels.map(entry => entry.textAlign), ["left", "right"])
        compare(xLabels[0].args.slice(1), [58, 215])
        compare(xLabels[1].args.slice(1), [458, 215])
    }

    function test_line_selected_sample_data() {
        return [
            { tag: "inside", selected: 2, drawn: true },
            { tag: "first", selected: 0, drawn: true },
            { tag: "past the end", selected: 5, drawn: false },
            { tag: "negative", selected: -1, drawn: false },
            { tag: "NaN", selected: NaN, drawn: false }
        ]
    }

    function test_line_selected_sample(data) {
        const context = line([1, 2, 3, 4, 5], { selected: data.selected })
        const marks = context.paths.filter(path => path.strokeStyle === colors.warning)
        compare(marks.length, data.drawn ? 1 : 0)
        if (data.drawn) {
            const x = 58 + 400 * data.selected / 4
            compare(JSON.stringify(marks[0].subpaths), JSON.stringify([[[x, 10], [x, 210]]]))
            compare(marks[0].lineWidth, 1)
        }
    }

    function test_without_values_data() {
        return [
            { tag: "no series", series: [] },
            { tag: "empty values", series: [{ values: [], color: "#0000ff" }] },
            { tag: "only gaps", series: [{ values: [NaN, null, "x"], color: "#0000ff" }], threshold: 3 }
        ]
    }

    function test_without_values(data) {
        const context = RecordingContext.create()
        ClassifierChartPainter.paintLine(context, 300, 200, data.series, data.threshold, [1], true, colors, 0)
        compare(context.ops.map(entry => entry.op), ["clearRect", "fillText"])
        const text = context.opsOf("fillText")[0]
        compare(text.args, ["Нет данных для графика", 12, 24])
        compare(text.fillStyle, colors.secondary)
        compare(text.font, "12px sans-serif")
    }

    function test_signals_bars() {
        const flags = []
        for (let i = 0; i < 500; ++i)
            flags.push(i % 100 === 0 ? 1 : 0)
        const context = RecordingContext.create()
        ClassifierChartPainter.paintSignals(context, 542, 130, flags, colors, 200)
        const bars = context.paths.filter(path => path.strokeStyle === colors.error)
        compare(bars.length, 5)
        compare(bars[0].lineWidth, 1, "max(1, 500 / 500)")
        compare(JSON.stringify(bars[1].subpaths), JSON.stringify([[[32 + 100 * 500 / 499, 108], [32 + 100 * 500 / 499, 8]]]))
        const grid = context.paths.filter(path => path.strokeStyle === colors.grid)
        compare(grid.map(path => path.subpaths[0][0][1]), [108, 8])
        const labels = context.opsOf("fillText")
        compare(labels.map(entry => entry.args[0]), ["0", "1", "1", "500"])
        compare(labels[0].args.slice(1), [26, 108])
        compare(labels[1].args.slice(1), [26, 8])
        compare(labels[3].args.slice(1), [532, 113])
        const marks = context.paths.filter(path => path.strokeStyle === colors.warning)
        compare(marks.length, 1)
        compare(marks[0].subpaths[0][0][0], 32 + 200 * 500 / 499)
    }

    function test_signals_width_and_one_sample() {
        const context = RecordingContext.create()
        ClassifierChartPainter.paintSignals(context, 242, 100, [0, 1, "1", null], colors, NaN)
        const bars = context.paths.filter(path => path.strokeStyle === colors.error)
        compare(bars.length, 2)
        compare(bars[0].lineWidth, 50)
        compare(context.paths.filter(path => path.strokeStyle === colors.warning).length, 0)
        const single = RecordingContext.create()
        ClassifierChartPainter.paintSignals(single, 242, 100, [1], colors, 0)
        compare(single.paths.filter(path => path.strokeStyle === colors.error)[0].subpaths[0][0][0], 32)
        compare(single.texts().slice(-2), ["1", "1"])
    }

    function test_signals_without_values_data() {
        return [{ tag: "absent", signals: undefined }, { tag: "empty", signals: [] }]
    }

    function test_signals_without_values(data) {
        const context = RecordingContext.create()
        ClassifierChartPainter.paintSignals(context, 200, 100, data.signals, colors, 0)
        compare(context.ops.map(entry => entry.op), ["clearRect", "fillText"])
        compare(context.texts(), ["Нет данных для графика"])
    }

    function test_number_text_data() {
        return [
            { tag: "six digits", value: 1234.56789, text: "1234.57" },
            { tag: "small", value: 0.000001234567, text: "0.00000123457" },
            { tag: "NaN", value: NaN, text: "\u2013" },
            { tag: "text", value: "5", text: "\u2013" },
            { tag: "infinite", value: Infinity, text: "\u2013" }
        ]
    }

    function test_number_text(data) {
        compare(ClassifierChartPainter.numberText(data.value), data.text)
    }

    Component {
        id: canvasComponent

        Canvas {
            width: 300
            height: 160
            property int paints: 0
            onPaint: {
                ClassifierChartPainter.paintLine(getContext("2d"), width, height,
                                                 [{ values: [0, 1, 0, 1], color: "#0000ff", width: 3 }], 0.5,
                                                 [0, 1, 0, 0], false,
                                                 { secondary: "#808080", grid: "#c0c0c0", error: "#ff0000",
                                                   warning: "#ffaa00" }, NaN)
                ++paints
            }
        }
    }

    Component {
        id: labelsCanvasComponent

        Canvas {
            width: 300
            height: 160
            property int paints: 0
            onPaint: {
                ClassifierChartPainter.paintLine(getContext("2d"), width, height,
                                                 [{ values: [0.325666, 0.3256661, 0.325667], color: "#0000ff" }],
                                                 undefined, undefined, false,
                                                 { secondary: "#808080", grid: "#c0c0c0", error: "#ff0000",
                                                   warning: "#ffaa00" }, NaN)
                ++paints
            }
        }
    }

    // On a real Context2D with the real font, labels of eight characters
    // draw whole: the canvas's first columns keep the background, the
    // labels' grey lies left of the plot.
    function test_real_canvas_labels_whole() {
        const canvas = createTemporaryObject(labelsCanvasComponent, testCase)
        tryVerify(() => canvas.paints > 0)
        let image = null
        let ink = 0
        tryVerify(() => {
            image = grabImage(canvas)
            ink = 0
            for (let x = 0; x < 60; ++x) {
                for (let y = 0; y < canvas.height - 24; ++y)
                    ink += image.red(x, y) < 200 ? 1 : 0
            }
            return ink > 20
        }, 5000, "the labels draw")
        for (let y = 0; y < canvas.height; ++y)
            compare(image.red(0, y) >= 200 && image.red(1, y) >= 200, true, "nothing cut at row " + y)
    }

    // The painter draws on a real Context2D: the threshold row holds red.
    function test_real_canvas() {
        const canvas = createTemporaryObject(canvasComponent, testCase)
        tryVerify(() => canvas.paints > 0)
        const plotHeight = 160 - 34
        const y = Math.round(10 + plotHeight * 0.5)
        let image = null
        tryVerify(() => {
            image = grabImage(canvas)
            return image.red(120, y) > 200 && image.green(120, y) < 60 && image.blue(120, y) < 60
        }, 5000, "the threshold line")
        verify(image.red(5, 5) < 200 || image.green(5, 5) > 100, "no red outside the plot")
    }
}
