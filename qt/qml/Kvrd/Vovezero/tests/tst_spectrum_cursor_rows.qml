import QtQuick
import QtTest
import Kvrd.Vovezero

// The readings overlay's rows at the cursor: a row that fits shows its
// label and value as two texts that together read and sit as the whole text
// would, with the dot left of them; a row wider than the overlay shows the
// whole text, elided on the left; a cursor step writes only the value. The
// header of the cursor's X the same. The index of the primary point nearest
// the cursor is the same over packed points as over a script array.
TestCase {
    id: testCase

    name: "SpectrumCursorRows"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
        }
    }

    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function line(from, to, step, y) {
        const points = []
        for (let x = from; x <= to + 1e-9; x += step)
            points.push({ x: x, y: y(x) })
        return points
    }

    function makeChart(comparisonLabel) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r" })
        chart.analysisController = analysis
        chart.points = line(0, 100, 1, x => 1 + (x % 7))
        analysis.comparisonSpectra = [{ key: "c", label: comparisonLabel, color: "#00aa00",
                                        points: line(0, 100, 1, x => 2 + Math.cos(x / 9)) }]
        return chart
    }

    function place(chart, x) {
        chart.updateCursor(chart.frequencyToPixel(x), chart.plotTop + chart.plotHeight / 2)
        compare(chart.cursorSeriesReadings.length, 2)
    }

    // Every descendant of `root` named `name`, in tree order.
    function named(root, name) {
        let found = []
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.objectName === name)
                found.push(child)
            found = found.concat(named(child, name))
        }
        return found
    }

    // The row of the comparison series: the whole text, its two parts and the dot.
    function comparisonRow(chart) {
        const wholes = named(chart.cursorSeriesOverlay, "cursorReadingLabel")
        compare(wholes.length, 2)
        const row = wholes[1].parent
        return {
            row: row,
            whole: wholes[1],
            label: named(row, "cursorReadingLabelPart")[0],
            value: named(row, "cursorReadingValue")[0],
            dot: named(row, "cursorReadingRowDot")[0]
        }
    }

    function wholeText(chart, reading) {
        return reading.label + " · " + chart.cursorYLabel + ": " + chart.formatAxis(reading.y)
    }

    function test_rows_data() {
        return [
            { tag: "fits", label: "C", split: true },
            { tag: "wider than the overlay", label: "Сравнение ".repeat(40), split: false }
        ]
    }

    function test_rows(data) {
        const chart = makeChart(data.label)
        place(chart, 40)
        verify(chart.cursorSeriesOverlay.visible)
        const parts = comparisonRow(chart)
        const expected = wholeText(chart, chart.cursorSeriesReadings[1])
        const rowWidth = parts.row.width
        compare(parts.label.visible, data.split)
        compare(parts.value.visible, data.split)
        compare(parts.whole.visible, !data.split)
        let textLeft
        if (data.split) {
            compare(parts.label.text + parts.value.text, expected)
            compare(parts.whole.text, "")
            // Both parts in the whole text's box, its right edge on the row's.
            compare(parts.value.x, parts.label.x)
            compare(parts.value.x + parts.value.width, rowWidth)
            compare(parts.label.implicitWidth + parts.value.contentWidth, parts.value.width)
            textLeft = parts.label.x
        } else {
            compare(parts.whole.text, expected)
            verify(parts.whole.truncated)
            compare(parts.whole.width, rowWidth - 13)
            compare(parts.whole.x + parts.whole.width, rowWidth)
            textLeft = parts.whole.x
        }
        fuzzyCompare(parts.dot.x + parts.dot.width + 5, textLeft, 1e-9)
        compare(String(parts.dot.color), "#00aa00")
    }

    function test_step_writes_only_the_value() {
        const chart = makeChart("C")
        place(chart, 40)
        const before = comparisonRow(chart)
        const labelText = before.label.text
        const valueText = before.value.text
        place(chart, 47)
        const after = comparisonRow(chart)
        verify(after.value.visible)
        verify(after.label === before.label)
        verify(after.value === before.value)
        compare(after.label.text, labelText)
        verify(after.value.text !== valueText)
        compare(after.label.text + after.value.text, wholeText(chart, chart.cursorSeriesReadings[1]))
        compare(after.value.x + after.value.width, after.row.width)
    }

    function test_nearest_index_packed() {
        const chart = makeChart("C")
        // Repeated x values and gaps, so that ties and both ends are probed.
        const pairs = [[0, 1], [1, 2], [1, 3], [2, 1], [4, 5], [4, 6], [4, 7], [7, 1], [7.5, 2], [10, 3]]
        const script = pairs.map(pair => ({ x: pair[0], y: pair[1] }))
        const frequencies = [-5, 0, 0.5, 1, 1.5, 2, 3, 3.5, 4, 5.5, 6, 7, 7.25, 7.5, 8.75, 10, 12, NaN, Infinity]
        const indices = points => {
            chart.points = points
            verify(chart.pointsSorted)
            return frequencies.map(f => chart.spectrumCursorController.nearestPointIndex(f))
        }
        const expected = indices(script)
        compare(expected.slice(0, 4), [0, 0, 0, 1])
        compare(indices(testTools.packedPoints(script)), expected) // qmllint disable unqualified
    }

    function test_header() {
        const chart = makeChart("C")
        const label = findChild(chart.cursorSeriesOverlay, "cursorReadingsHeaderLabel")
        const value = findChild(chart.cursorSeriesOverlay, "cursorReadingsHeaderValue")
        const whole = findChild(chart.cursorSeriesOverlay, "cursorReadingsHeader")
        for (const x of [40, 47]) {
            place(chart, x)
            compare(label.text + value.text, chart.cursorXLabel + ": " + chart.formatFrequency(chart.cursorX))
            verify(label.visible && value.visible && !whole.visible)
            compare(value.x, 0)
            compare(value.width, whole.width)
            // The label right aligned up to where the value's text starts.
            compare(label.x, 0)
            compare(label.width, Math.floor(whole.width * 64) / 64 - value.contentWidth)
            compare(label.horizontalAlignment, Text.AlignRight)
        }
        chart.cursorXLabel = "Частота ".repeat(40)
        compare(whole.text, chart.cursorXLabel + ": " + chart.formatFrequency(chart.cursorX))
        verify(whole.visible && whole.truncated && !label.visible && !value.visible)
    }
}
