import QtQuick
import QtTest
import Kvrd.Vovezero

// The chart's coordinate maps and zoom and pan windows, and the plot
// rectangle and data resolution of the spectrum chart that hosts them.
TestCase {
    id: testCase

    name: "SpectrumViewport"
    when: windowShown
    visible: true
    width: 800
    height: 600

    SpectrumViewport {
        id: viewport
    }

    Component {
        id: chartComponent
        SpectrumChart {
            width: 400
            height: 300
        }
    }

    Component {
        id: sizedComponent
        QtObject {
            property real y: 0
            property real height: 0
        }
    }

    Component {
        id: legendComponent
        QtObject {
            property real width: 120
            property bool visible: true
            property int seriesCount: 1
        }
    }

    function init() {
        failOnWarning(/.?/)
        viewport.minimumX = 0
        viewport.maximumX = 1
        viewport.minimumY = 0
        viewport.maximumY = 1
        viewport.fullMinimumX = 0
        viewport.fullMaximumX = 1
        viewport.fullMinimumY = 0
        viewport.fullMaximumY = 1
        viewport.dataResolutionX = NaN
        viewport.plotLeft = 0
        viewport.plotTop = 0
        viewport.plotWidth = 1
        viewport.plotHeight = 1
        viewport.logarithmicX = false
    }

    function near(actual, expected, label) {
        verify(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)),
               label + ": " + actual + " instead of " + expected)
    }

    function nearWindow(actual, expected, label) {
        compare(actual.length, 2, label)
        near(actual[0], expected[0], label + " minimum")
        near(actual[1], expected[1], label + " maximum")
    }

    function apply(properties) {
        for (const name in properties)
            viewport[name] = properties[name]
    }

    function test_maps_data() {
        return [
            { tag: "linear mapX", set: {}, call: v => v.mapX(0.25, 10, 200), expected: 60 },
            { tag: "values outside map outside", set: {}, call: v => v.mapX(2, 0, 100), expected: 200 },
            { tag: "numeric text", set: {}, call: v => v.mapX("0.5", 0, 100), expected: 50 },
            { tag: "non-numeric value", set: {}, call: v => v.mapX("abc", 0, 100), expected: NaN },
            { tag: "empty window", set: { maximumX: 0 }, call: v => v.mapX(0, 0, 100), expected: NaN },
            { tag: "log coordinate of 100", set: { logarithmicX: true }, call: v => v.xCoordinate(100), expected: 2 },
            { tag: "log mapX of 0", set: { logarithmicX: true, minimumX: 1, maximumX: 100 },
              call: v => v.mapX(0, 0, 100), expected: NaN },
            { tag: "log mapX of a negative", set: { logarithmicX: true, minimumX: 1, maximumX: 100 },
              call: v => v.mapX(-5, 0, 100), expected: NaN },
            { tag: "log mapX of 10", set: { logarithmicX: true, minimumX: 1, maximumX: 100 },
              call: v => v.mapX(10, 0, 100), expected: 50 },
            { tag: "log window from 0", set: { logarithmicX: true, minimumX: 0, maximumX: 100 },
              call: v => v.mapX(10, 0, 100), expected: NaN },
            { tag: "mapY top shows maximum", set: { minimumY: -1, maximumY: 3 },
              call: v => v.mapY(3, 20, 100), expected: 20 },
            { tag: "mapY bottom shows minimum", set: { minimumY: -1, maximumY: 3 },
              call: v => v.mapY(-1, 20, 100), expected: 120 },
            { tag: "frequencyToPixel", set: { plotLeft: 50, plotWidth: 300, maximumX: 600 },
              call: v => v.frequencyToPixel(200), expected: 150 },
            { tag: "pixelToFrequency", set: { plotLeft: 50, plotWidth: 300, maximumX: 600 },
              call: v => v.pixelToFrequency(200), expected: 300 },
            { tag: "pixelToFrequency extrapolates", set: { plotLeft: 50, plotWidth: 300, maximumX: 600 },
              call: v => v.pixelToFrequency(0), expected: -100 },
            { tag: "log pixelToFrequency", set: { logarithmicX: true, minimumX: 1, maximumX: 1000, plotWidth: 300 },
              call: v => v.pixelToFrequency(200), expected: 100 },
            { tag: "pixelToY", set: { plotTop: 10, plotHeight: 100, minimumY: 0, maximumY: 50 },
              call: v => v.pixelToY(35), expected: 37.5 },
            { tag: "frequencyFromCoordinate log", set: { logarithmicX: true },
              call: v => v.frequencyFromCoordinate(3), expected: 1000 },
        ]
    }

    function test_maps(row) {
        apply(row.set)
        const actual = row.call(viewport)
        if (isNaN(row.expected))
            verify(isNaN(actual), row.tag + ": " + actual)
        else
            near(actual, row.expected, row.tag)
    }

    function test_selection_mode_data() {
        return [
            { tag: "short drag", end: [9, 9], expected: "none" },
            { tag: "both at 10", end: [10, 10], expected: "both" },
            { tag: "tall", end: [9, 50], expected: "y" },
            { tag: "wide", end: [50, 9], expected: "x" },
            { tag: "leftwards", end: [-50, 3], expected: "x" },
        ]
    }

    function test_selection_mode(row) {
        compare(viewport.selectionMode(0, 0, row.end[0], row.end[1]), row.expected)
    }

    function test_windows_data() {
        return [
            { tag: "bounded below", call: v => v.boundedWindow(-5, 5, 0, 8), expected: [-2, 8] },
            { tag: "bounded inside", call: v => v.boundedWindow(2, 4, 0, 8), expected: [2, 4] },
            { tag: "bounded above", call: v => v.boundedWindow(6, 10, 0, 8), expected: [4, 8] },
            { tag: "constrained to an empty range", call: v => v.constrainedWindow(1, 9, 5, 5, 1), expected: [5, 5] },
            { tag: "constrained widened about the centre", call: v => v.constrainedWindow(50, 50.2, 0, 100, 2),
              expected: [49.1, 51.1] },
            { tag: "constrained bounded", call: v => v.constrainedWindow(0, 0.5, 0, 100, 2), expected: [0, 2] },
            { tag: "anchored zoom in", call: v => v.anchoredWindow(100, 0.25, 0, 400, 0, 1000, 1, 0.8),
              expected: [20, 340] },
            { tag: "anchored zoom out stays full", call: v => v.anchoredWindow(500, 0.5, 0, 1000, 0, 1000, 1, 1.25),
              expected: [0, 1000] },
            { tag: "anchored ratio clamped", call: v => v.anchoredWindow(100, 2, 0, 400, 0, 1000, 1, 0.5),
              expected: [0, 200] },
            { tag: "anchored empty range", call: v => v.anchoredWindow(1, 0.5, 0, 4, 3, 3, 1, 0.5), expected: [3, 3] },
        ]
    }

    function test_windows(row) {
        nearWindow(row.call(viewport), row.expected, row.tag)
    }

    function test_logarithmic_anchored_window() {
        viewport.logarithmicX = true
        const window = viewport.anchoredXWindow(100, 0.5, 10, 1000, 1, 10000, 0.8)
        nearWindow(window, [Math.pow(10, 1.2), Math.pow(10, 2.8)], "log zoom")
        verify(Math.abs(window[0] - 15.85) < 0.01 && Math.abs(window[1] - 630.96) < 0.01)
        viewport.logarithmicX = false
        viewport.fullMaximumX = 1000
        viewport.dataResolutionX = 0.5
        // Linear: the minimum X span (two data intervals) holds.
        nearWindow(viewport.anchoredXWindow(100, 0.5, 99.5, 100.5, 0, 1000, 0.1), [99.5, 100.5], "linear floor")
    }

    function test_pan_data() {
        return [
            { tag: "linear", log: false, window: [100, 200, 0, 1000], delta: 50, expected: [90, 190] },
            { tag: "at the lower bound", log: false, window: [0, 100, 0, 1000], delta: 50, expected: [0, 100] },
            { tag: "leftwards", log: false, window: [100, 200, 0, 1000], delta: -100, expected: [120, 220] },
            { tag: "logarithmic", log: true, window: [10, 100, 1, 10000], delta: 50, expected: [10 / Math.pow(10, 0.1),
                                                                                              100 / Math.pow(10, 0.1)] },
            { tag: "logarithmic bounded", log: true, window: [1, 100, 1, 10000], delta: 50, expected: [1, 100] },
        ]
    }

    function test_pan(row) {
        viewport.plotWidth = 500
        viewport.logarithmicX = row.log
        nearWindow(viewport.panXWindow(row.window[0], row.window[1], row.window[2], row.window[3], row.delta),
                   row.expected, row.tag)
    }

    function test_minimum_spans_data() {
        return [
            { tag: "resolution 0.5", full: [0, 1000], resolution: 0.5, expected: 1 },
            { tag: "unknown resolution", full: [0, 1000], resolution: NaN, expected: 1e-6 },
            { tag: "negative resolution", full: [0, 1000], resolution: -2, expected: 1e-6 },
            { tag: "empty full bounds", full: [5, 5], resolution: 0.5, expected: 0 },
            { tag: "resolution wider than the data", full: [0, 1], resolution: 4, expected: 1 },
            { tag: "tiny full span", full: [0, 1e-12], resolution: NaN, expected: 1e-12 },
        ]
    }

    function test_minimum_spans(row) {
        viewport.fullMinimumX = row.full[0]
        viewport.fullMaximumX = row.full[1]
        viewport.dataResolutionX = row.resolution
        near(viewport.minimumAllowedXSpan(), row.expected, "X span")
    }

    function test_minimum_y_span() {
        viewport.fullMinimumY = -50
        viewport.fullMaximumY = 50
        near(viewport.minimumAllowedYSpan(), 0.001, "-50..50")
        viewport.fullMinimumY = 0
        viewport.fullMaximumY = 1e-14
        near(viewport.minimumAllowedYSpan(), 1e-14, "never above the full span")
        viewport.fullMaximumY = 1e-9
        near(viewport.minimumAllowedYSpan(), 1e-12, "magnitude floor")
    }

    // Plot rectangle at interface scale 1: margins 56 and 42, the header of
    // the title and help button (24 px + 8), the scale toolbar row, the label
    // inset and the X title.
    function test_plot_rectangle() {
        const chart = createTemporaryObject(chartComponent, testCase)
        verify(chart)
        const inset = Math.ceil(Theme.forDensity(chart.densityMode).fontSizeCaption / 2) + 2
        compare(chart.axisLabelTopInset, inset)
        compare(chart.plotLeft, 56)
        compare(chart.plotRight, 42)
        compare(chart.plotWidth, 302)
        compare(chart.helpButton.height, 24)
        compare(chart.headerBottom, 32)
        // The chart's own scale toolbar sits between the header and the plot.
        const bar = chart.comparisonToolbar.height
        verify(bar > 0)
        verify(chart.scaleToolbar === chart.comparisonToolbar)
        compare(chart.chartContentTop, 36 + bar)
        compare(chart.plotTop, 36 + bar + inset)
        compare(chart.plotBottom, 38)
        compare(chart.plotHeight, 300 - 36 - bar - inset - 38)

        chart.xAxisTitle = ""
        compare(chart.plotBottom, 28)
        chart.displayScaleControlsVisible = false
        compare(chart.chartContentTop, 32)
        const toolbar = createTemporaryObject(sizedComponent, testCase, { height: 26 })
        chart.scaleToolbar = toolbar
        chart.displayScaleControlsVisible = true
        compare(chart.chartContentTop, 32 + 26 + 4)
        chart.title = ""
        chart.helpButtonVisible = false
        compare(chart.headerBottom, 10)
        chart.helpButtonVisible = true
        chart.helpButton.height = 28
        compare(chart.headerBottom, 36)
        chart.lockButtonVisible = true
        chart.titleBar.y = 2
        chart.titleBar.height = 32
        compare(chart.headerBottom, 37)
        chart.titleBarVisible = false
        compare(chart.headerBottom, 0)

        // A legend with series widens the right margin on spectrum charts only.
        const legend = createTemporaryObject(legendComponent, testCase)
        chart.spectrumLegend = legend
        compare(chart.plotRight, 132)
        compare(chart.plotWidth, 400 - 56 - 132)
        legend.seriesCount = 0
        compare(chart.plotRight, 42)
        legend.seriesCount = 2
        chart.spectrumLegendEnabled = false
        compare(chart.plotRight, 42)
        chart.spectrumLegendEnabled = true
        chart.previewKind = "signal"
        compare(chart.plotRight, 42)

        chart.width = 60
        chart.height = 40
        compare(chart.plotWidth, 1)
        compare(chart.plotHeight, 1)
    }

    function test_chart_forwards_to_its_viewport() {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.minimumX = 0
        chart.maximumX = 302
        compare(chart.spectrumViewport.plotLeft, chart.plotLeft)
        compare(chart.frequencyToPixel(151), 56 + 151)
        compare(chart.pixelToFrequency(56 + 30), 30)
        compare(chart.mapX(10, 0, 302), 10)
        compare(chart.selectionMode(0, 0, 50, 9), "x")
        compare(chart.boundedWindow(-5, 5, 0, 8), [-2, 8])
        compare(chart.constrainedZoomWindow(1, 9, 5, 5, 1), [5, 5])
        compare(chart.anchoredZoomWindow(100, 0.25, 0, 400, 0, 1000, 1, 0.8), [20, 340])
        chart.frequencyScale = "logarithmic"
        verify(chart.spectrumViewport.logarithmicX)
    }

    function test_data_resolution_data() {
        return [
            { tag: "no points", points: [], expected: NaN },
            { tag: "one point", points: [{ x: 1, y: 1 }], expected: NaN },
            { tag: "stored order", points: [{ x: 10, y: 1 }, { x: 11, y: 1 }, { x: 14, y: 1 }], expected: 2 },
            { tag: "descending", points: [{ x: 14, y: 1 }, { x: 10, y: 1 }], expected: 4 },
            { tag: "equal ends", points: [{ x: 3, y: 1 }, { x: 5, y: 1 }, { x: 3, y: 1 }], expected: NaN },
            { tag: "non-finite end", points: [{ x: 3, y: 1 }, { x: "a", y: 1 }], expected: NaN },
        ]
    }

    function test_data_resolution(row) {
        const chart = createTemporaryObject(chartComponent, testCase, { points: row.points })
        if (isNaN(row.expected))
            verify(isNaN(chart.dataResolutionX), String(chart.dataResolutionX))
        else
            compare(chart.dataResolutionX, row.expected)
        compare(chart.spectrumViewport.dataResolutionX, chart.dataResolutionX)
    }
}
