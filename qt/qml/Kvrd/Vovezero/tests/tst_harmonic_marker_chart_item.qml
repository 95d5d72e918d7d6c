import QtQuick
import QtTest
import Kvrd.Vovezero

// The self-contained harmonic marker item over a spectrum chart: orders
// beyond the visible spectra hidden (real analysis state), shared
// modulations drawing ±1 and ±2 sidebands per order with their labels, one
// stored write per drag and the cancel path, sideband drags, and no lines
// or buttons without an analysis controller.
TestCase {
    id: testCase

    name: "HarmonicMarkerChartItem"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
            previewStateEnabled: false
        }
    }

    Component {
        id: itemComponent
        HarmonicMarkerChartItem {}
    }

    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
            bandModel: BandMarkersModel {}
            harmonicModel: HarmonicMarkersModel {}

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                return false
            }
        }
    }

    // The controller functions the item calls, recorded.
    Component {
        id: recorderComponent
        QtObject {
            property var calls: []

            function harmonicPeakFrequency(base, order) {
                return order * base
            }
            function selectMarker(type, index) {
                calls.push(["selectMarker", type, index])
            }
            function updateHarmonicFrequency(index, frequency, snap, persist) {
                calls.push(["updateHarmonicFrequency", index, frequency, snap, persist])
                return true
            }
            function updateHarmonicModulation(index, modulationIndex, name, value) {
                calls.push(["updateHarmonicModulation", index, modulationIndex, name, value])
                return true
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function line(to) {
        const points = []
        for (let x = 0; x <= to; ++x)
            points.push({ x: x, y: 1 })
        return points
    }

    function makeChart(to) {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.points = line(to)
        tryVerify(() => chart.maximumX >= to * 0.9)
        chart.minimumX = 0
        chart.maximumX = to
        return chart
    }

    function makeItem(chart, controller, properties) {
        return createTemporaryObject(itemComponent, chart, Object.assign({
            chart: chart, analysisController: controller, markerIndex: 0, baseFrequency: 50,
            markerColor: "#aa3300"
        }, properties || {}))
    }

    function orderLine(item, order) {
        const repeater = item.orderLines
        for (let i = 0; i < repeater.count; ++i) {
            if (repeater.itemAt(i).harmonicOrder === order)
                return repeater.itemAt(i)
        }
        return null
    }

    function sidebandsOf(line) {
        const result = []
        const groups = line.sidebands
        for (let g = 0; g < groups.count; ++g) {
            const group = groups.itemAt(g)
            const visit = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.objectName === "harmonicSidebandLine")
                        result.push(child)
                    else
                        visit(child)
                }
            }
            visit(group)
        }
        return result
    }

    function labelOf(strip, name) {
        for (let i = 0; i < strip.children.length; ++i) {
            if (strip.children[i].objectName === name)
                return strip.children[i]
        }
        return null
    }

    function test_orders_beyond_the_visible_spectra_data() {
        return [
            { tag: "spectra up to 120 Hz", to: 120, third: false },
            { tag: "spectra up to 500 Hz", to: 500, third: true }
        ]
    }

    function test_orders_beyond_the_visible_spectra(data) {
        const chart = makeChart(data.to)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord({ key: "r", spectrumPoints: line(data.to) })
        analysis.spectrumPoints = line(data.to)
        const item = makeItem(chart, analysis, { harmonicOrders: [{ order: 1 }, { order: 3 }] })
        compare(item.orders, [1, 3])
        tryVerify(() => item.orderLines.count === 2)
        verify(orderLine(item, 1).strip.visible)
        compare(orderLine(item, 1).frequency, 50)
        compare(orderLine(item, 3).strip.visible, data.third)
        if (data.third)
            compare(orderLine(item, 3).frequency, 150)
        else
            verify(isNaN(orderLine(item, 3).frequency))
        // The order-1 label carries the bare name; other orders only when selected.
        compare(labelOf(orderLine(item, 1).strip, "harmonicOrderLabel").text, "H1")
        verify(labelOf(orderLine(item, 1).strip, "harmonicOrderLabel").visible)
        if (data.third) {
            verify(!labelOf(orderLine(item, 3).strip, "harmonicOrderLabel").visible)
            item.selected = true
            verify(labelOf(orderLine(item, 3).strip, "harmonicOrderLabel").visible)
            compare(labelOf(orderLine(item, 3).strip, "harmonicOrderLabel").text, "H1 ×3")
        }
    }

    function test_shared_modulation_sidebands() {
        const chart = makeChart(500)
        const recorder = createTemporaryObject(recorderComponent, testCase)
        const item = makeItem(chart, recorder, {
            harmonicOrders: [1, 2], markerLineWidth: 2,
            modulations: [{ harmonicOrder: 0, frequency: 5, count: 2, colorValue: "#00ff00", lineWidth: 1 },
                          { harmonicOrder: 1, frequency: 0, count: 3 }]
        })
        tryVerify(() => item.orderLines.count === 2)
        for (const order of [1, 2]) {
            const lineItem = orderLine(item, order)
            const bands = sidebandsOf(lineItem)
            compare(bands.length, 4, "order " + order)
            compare(bands.map(band => band.frequency), [order * 50 + 5, order * 50 - 5, order * 50 + 10,
                                                        order * 50 - 10])
            verify(bands.every(band => band.visible))
        }
        const second = sidebandsOf(orderLine(item, 2))[3]
        const label = labelOf(second, "harmonicSidebandLabel")
        compare(label.text, "H1 ×2-М1×2")
        verify(Qt.colorEqual(label.color, "#aa3300"))
        verify(label.font.bold)
        compare(label.textFormat, Text.PlainText)
    }

    function test_drag_stores_once_and_cancel() {
        const chart = makeChart(500)
        const recorder = createTemporaryObject(recorderComponent, testCase)
        const item = makeItem(chart, recorder, { harmonicOrders: [1, 3] })
        tryVerify(() => item.orderLines.count === 2)
        const y = chart.plotTop + chart.plotHeight / 2
        const x = chart.frequencyToPixel(150)
        mousePress(chart, x, y)
        compare(recorder.calls[0], ["selectMarker", "harmonic", 0])
        mouseMove(chart, chart.frequencyToPixel(165), y, -1, Qt.LeftButton)
        mouseMove(chart, chart.frequencyToPixel(180), y, -1, Qt.LeftButton)
        const moves = recorder.calls.filter(call => call[0] === "updateHarmonicFrequency")
        verify(moves.length >= 1)
        // 30 Hz at the third order: the base follows by 10 Hz, snapped to a point.
        compare(moves[moves.length - 1], ["updateHarmonicFrequency", 0, 60, false, false])
        verify(moves.every(call => call[4] === false))
        mouseRelease(chart, chart.frequencyToPixel(180), y)
        const stored = recorder.calls.filter(call => call[0] === "updateHarmonicFrequency" && call[4] === true)
        compare(stored, [["updateHarmonicFrequency", 0, 50, true, true]])

        // A grab cancelled by hiding the line restores the remembered base.
        recorder.calls = []
        mousePress(chart, x, y)
        mouseMove(chart, chart.frequencyToPixel(170), y, -1, Qt.LeftButton)
        orderLine(item, 3).strip.visible = false
        const restored = recorder.calls.filter(call => call[4] === true)
        compare(restored, [["updateHarmonicFrequency", 0, 50, false, true]])
        mouseRelease(chart, chart.frequencyToPixel(170), y)
        compare(recorder.calls.filter(call => call[4] === true).length, 1)
    }

    function test_sideband_drag() {
        const chart = makeChart(500)
        const recorder = createTemporaryObject(recorderComponent, testCase)
        const item = makeItem(chart, recorder, {
            harmonicOrders: [1], modulations: [{ harmonicOrder: 1, frequency: 20, count: 1 }]
        })
        tryVerify(() => sidebandsOf(orderLine(item, 1)).length === 2)
        const y = chart.plotTop + chart.plotHeight / 2
        mousePress(chart, chart.frequencyToPixel(70), y)
        compare(item.draggingModulationIndex, 0)
        mouseMove(chart, chart.frequencyToPixel(75), y, -1, Qt.LeftButton)
        mouseMove(chart, chart.frequencyToPixel(80), y, -1, Qt.LeftButton)
        const spacing = item.draggingModulationFrequency
        verify(Math.abs(spacing - 30) < 1, String(spacing))
        // Both sidebands follow the dragged spacing.
        verify(Math.abs(sidebandsOf(orderLine(item, 1))[1].frequency - (50 - spacing)) < 1e-9)
        mouseRelease(chart, chart.frequencyToPixel(80), y)
        compare(item.draggingModulationIndex, -1)
        const stored = recorder.calls.filter(call => call[0] === "updateHarmonicModulation")
        compare(stored, [["updateHarmonicModulation", 0, 0, "frequency", spacing]])
    }

    function test_without_analysis_controller() {
        const chart = makeChart(500)
        const item = makeItem(chart, null, { harmonicOrders: [1, 2] })
        tryVerify(() => item.orderLines.count === 2)
        for (const order of [1, 2]) {
            const lineItem = orderLine(item, order)
            verify(isNaN(lineItem.frequency))
            verify(!lineItem.strip.visible)
            compare(lineItem.lineArea.acceptedButtons, Qt.NoButton)
        }
    }
}
