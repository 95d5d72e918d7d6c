import QtQuick
import QtQuick.Window
import QtTest
import Kvrd.Charts 1.0
import "support/recording_context.js" as RecordingContext
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/windows/ClassifierChartPainter.js" as ClassifierChartPainter

// The classifier line chart with a SampleLine item over its canvas: the canvas
// keeps the grid and the labels of a paint without the item, the item takes
// the marks (and is cleared without values); under Xvfb both roads draw the
// same picture.
TestCase {
    id: testCase
    name: "ClassifierChartMarks"
    when: windowShown
    visible: true
    width: 500
    height: 260

    readonly property var colors: ({ secondary: "#111111", grid: "#222222", error: "#ff0000", warning: "#ffaa00" })

    SampleLine {
        id: marks
        width: 468
        height: 234
    }

    function init() {
        failOnWarning(/.?/)
        marks.clear()
    }

    function paint(context, data, line) {
        ClassifierChartPainter.paintLine(context, 468, 234, data.series, data.threshold, data.signals,
                                         !!data.includeZero, colors, data.selected, line)
    }

    function test_marks_on_the_item_data() {
        return [
            { tag: "two series, threshold, dots, selection",
              series: [{ values: [1, 2, NaN, 4, 5], color: "#0000ff" }, { values: [2, 2, 2], color: "#00ff00" }],
              threshold: 3, signals: [1, 0, 1, 1, 0], selected: 1, drawn: true },
            { tag: "no threshold, no flags", series: [{ values: [3, 1, 2], color: "#0000ff", width: 3 }],
              threshold: undefined, signals: undefined, selected: NaN, drawn: true },
            { tag: "only gaps", series: [{ values: [NaN, null], color: "#0000ff" }], threshold: 1,
              signals: [1, 1], selected: 0, drawn: false },
            { tag: "no series", series: [], threshold: undefined, signals: [], selected: NaN, drawn: false }
        ]
    }

    // The canvas gets the ops of a paint without the item, less the series'
    // lines, the threshold, the dots and the selected sample.
    function test_marks_on_the_item(data) {
        marks.show({ left: 0, top: 0, width: 10, height: 10, minimum: 0, maximum: 1, count: 2 })
        const context = RecordingContext.create()
        paint(context, data, marks)
        const reference = RecordingContext.create()
        paint(reference, data, undefined)
        compare(marks.empty, !data.drawn)
        const marksOnly = [colors.error, colors.warning].concat(data.series.map(entry => entry.color))
        const background = reference.ops.filter(entry => {
            const path = entry.op === "stroke" || entry.op === "fill"
            return !(path && marksOnly.indexOf(entry.op === "fill" ? entry.fillStyle : entry.strokeStyle) >= 0)
        })
        // Each op with the state it draws in.
        const kept = ops => JSON.stringify(ops.filter(entry => ["fillText", "clearRect", "stroke", "fill"]
                                                      .indexOf(entry.op) >= 0).map(entry => [
            entry.op, entry.args, entry.op === "fillText" ? [entry.fillStyle, entry.font, entry.textAlign,
                                                             entry.textBaseline]
                                                          : [entry.strokeStyle, entry.lineWidth]]))
        compare(kept(context.ops), kept(background))
        compare(context.opsOf("arc").length, 0, "no dots on the canvas")
        compare(context.paths.filter(path => path.strokeStyle !== colors.grid).length, 0, "only the grid stroked")
    }

    Component {
        id: lookComponent

        Window {
            id: lookWindow

            readonly property int graphicsApi: canvasOnly.GraphicsInfo.api
            property alias canvasOnly: canvasOnly
            property alias withMarks: withMarks
            property alias marks: windowMarks
            property var series: []
            property int paints: 0

            width: 520
            height: 520
            visible: true
            color: "#ffffff"

            Canvas {
                id: canvasOnly
                x: 10
                y: 10
                width: 468
                height: 234
                onPaint: {
                    testCase.paint(getContext("2d"), testCase.lookPlot, undefined)
                    ++lookWindow.paints
                }
            }

            Canvas {
                id: withMarks
                x: 10
                y: 270
                width: 468
                height: 234
                onPaint: {
                    testCase.paint(getContext("2d"), testCase.lookPlot, windowMarks)
                    ++lookWindow.paints
                }

                SampleLine {
                    id: windowMarks
                    anchors.fill: parent
                }
            }
        }
    }

    property var lookPlot: null

    // `count` samples with a gap, a second series, a threshold, flagged
    // samples and a selected sample; `noisy` adds a jitter of two units.
    function lookFixture(count, noisy) {
        const values = new Array(count)
        const reference = new Array(count)
        const signals = new Array(count).fill(0)
        for (let i = 0; i < count; ++i) {
            const t = i / count
            values[i] = t >= 0.35 && t < 0.365 ? NaN
                                               : Math.sin(t * 26) * 4 + (noisy ? (i * 7919 % 101) / 50 : 1)
            reference[i] = Math.cos(t * 8) * 2
            if (i % Math.round(count / 10) === 3)
                signals[i] = 1
        }
        return { series: [{ values: values, color: "#1565c0", width: 1.5 },
                          { values: reference, color: "#2e7d32", width: 1.5 }],
                 threshold: 3.5, signals: signals, includeZero: true, selected: Math.round(count * 0.6) }
    }

    function differs(a, b) {
        return Math.round(255 * Math.max(Math.abs(a.r - b.r), Math.abs(a.g - b.g), Math.abs(a.b - b.b)))
    }

    function test_look_same_picture_data() {
        return [
            { tag: "every sample", count: 120, noisy: false, strict: true },
            { tag: "thinned noisy samples", count: 20000, noisy: true, strict: false }
        ]
    }

    // Pixel by pixel over the plot, the canvas alone (top) against the canvas
    // with the item (bottom). Lines of a few samples draw the same pixels up
    // to their antialiased rims. A dense jagged line differs at its sharp
    // turns: the canvas's miter joins reach up to 7.5 px past the samples'
    // extremes, the item's bevel joins end there; the item never draws where
    // the canvas leaves the plot blank.
    function test_look_same_picture(data) {
        if (!testTools.lookCheck)
            skip("look check: runs under Xvfb only")
        lookPlot = lookFixture(data.count, data.noisy)
        const window = createTemporaryObject(lookComponent, testCase)
        tryVerify(() => window.paints >= 2)
        testTools.waitForFrame(window.contentItem, 5000)
        verify(window.graphicsApi !== GraphicsInfo.Software && window.graphicsApi !== GraphicsInfo.Unknown,
               "the look check needs OpenGL, not the software renderer")
        verify(!window.marks.empty)
        verify(testTools.grabWindow(window, "classifier-chart-marks-" + data.count + ".png"))
        const white = Qt.color("#ffffff")
        let strong = 0, extra = 0, covered = 0
        for (let y = 0; y < 234; ++y) {
            for (let x = 0; x < 468; ++x) {
                const a = testTools.grabbedPixel(10 + x, 10 + y)
                const b = testTools.grabbedPixel(10 + x, 270 + y)
                if (differs(a, white) > 8)
                    ++covered
                if (differs(a, b) > 128)
                    ++strong
                if (differs(b, white) > 128 && differs(a, white) <= 8)
                    ++extra
            }
        }
        verify(covered > 3000, "the canvas drew the plot: " + covered)
        verify(extra <= covered / 200, "drawn where the canvas is blank: " + extra + " of " + covered)
        if (data.strict)
            verify(strong <= covered / 100, "strong differences " + strong + " of " + covered)
    }
}
