import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The spectrum chart's scale toolbar and comparison modes: picker items and
// enabling, the mode picker with two drawable series, the hosted displays
// loaded by URL (a missing one leaves its loader empty) with the cascade
// toolbar slot, mode switches, comparison sessions and the record change.
TestCase {
    id: testCase

    name: "SpectrumChartToolbar"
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

    function line(from, count, y) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: from + i, y: y })
        return points
    }

    function makeChart(record, points) {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        analysis.setRecord(Object.assign({ key: "r" }, record || {}))
        chart.analysisController = analysis
        chart.points = points || line(0, 20, 1)
        chart.cascadeSource = Qt.resolvedUrl("support/FakeSpectrumCascade.qml")
        return chart
    }

    function compareSpectrum(key) {
        return { key: key, label: key, points: line(0, 20, 2), color: "#00aa00" }
    }

    function test_pickers() {
        const chart = makeChart()
        verify(chart.comparisonToolbar.visible)
        compare(chart.amplitudeScalePicker.model, ["Y: линейные", "Y: дБ"])
        compare(chart.amplitudeScalePicker.currentIndex, 0)
        verify(chart.amplitudeScalePicker.enabled)
        chart.amplitudeScalePicker.activated(1)
        compare(chart.effectiveAmplitudeScale, "decibel")
        compare(chart.amplitudeScalePicker.currentIndex, 1)
        chart.frequencyScalePicker.activated(1)
        verify(chart.logarithmicXAxis)
        compare(chart.frequencyScalePicker.currentIndex, 1)
        verify(!chart.comparisonModePicker.visible)

        const phase = makeChart({ amplitudeScale: "phase" })
        compare(phase.amplitudeScalePicker.model, ["Y: фаза"])
        verify(!phase.amplitudeScalePicker.enabled)

        // Without a positive frequency the logarithmic axis is refused; a
        // logarithmic chart can always be switched back.
        const negative = makeChart({}, line(-30, 20, 1))
        verify(!negative.frequencyScalePicker.enabled)
        chart.points = line(-30, 20, 1)
        compare(chart.frequencyScale, "linear")
        verify(!chart.frequencyScalePicker.enabled)
    }

    function test_modes_and_displays() {
        const chart = makeChart()
        chart.comparisonMode = "isometry"
        verify(!chart.cascadeVisible, "nothing to compare yet")
        compare(chart.cascadeLoader.item, null)
        chart.updateCursor(chart.plotLeft + 10, chart.plotTop + 10)
        chart.bandPlacementActive = true
        chart.analysisController.comparisonSpectra = [compareSpectrum("a")]
        verify(chart.comparisonModePicker.visible)
        verify(chart.cascadeVisible)
        verify(!chart.cursorVisible)
        verify(!chart.bandPlacementActive)
        verify(chart.cascadeLoader.item !== null)
        verify(chart.cascadeLoader.item.chart === chart)
        compare(chart.cascadeLoader.item.legendInset, 0)
        verify(chart.cascadeToolbar.visible)
        compare(chart.cascadeToolbar.height, 24)
        compare(chart.comparisonModePicker.currentIndex, 1)

        // The slot takes the rest of the row, or a row of its own below 300.
        const rest = chart.cascadeToolbar.remainingWidth
        compare(chart.cascadeToolbar.width, rest >= Theme.scaled(300) ? rest : chart.comparisonToolbar.width)
        chart.width = 420
        verify(chart.cascadeToolbar.remainingWidth < Theme.scaled(300))
        compare(chart.cascadeToolbar.width, chart.comparisonToolbar.width)

        // The multi-axis display is loaded in its mode, hosted by the chart.
        chart.comparisonModePicker.activated(2)
        compare(chart.comparisonMode, "multiAxis")
        verify(chart.multiAxisVisible)
        verify(!chart.cascadeVisible)
        verify(chart.multiAxisLoader.item !== null)
        compare(chart.multiAxisLoader.item.objectName, "spectrumMultiAxis")
        verify(chart.multiAxisLoader.item.chart === chart)
        compare(chart.cascadeLoader.item, null)

        chart.comparisonModePicker.activated(0)
        verify(!chart.multiAxisVisible)
        compare(chart.multiAxisLoader.item, null)
        chart.analysisController.comparisonSpectra = []
        verify(!chart.comparisonModePicker.visible)
    }

    function test_sessions_data() {
        return [
            { tag: "no view state", state: null, marker: undefined,
              expected: ["overlay", 1, false, false, null] },
            { tag: "cascade flag without a mode", state: { cascade: true, depth: 0.55, dimOthers: true, cursor: true,
                                                           viewport: { x0: 1, x1: 2, y0: 0, y1: 1 } },
              marker: undefined, expected: ["isometry", 0.55, true, true, { x0: 1, x1: 2, y0: 0, y1: 1 }] },
            { tag: "stored mode", state: { mode: "multiAxis", cascade: true }, marker: undefined,
              expected: ["multiAxis", 1, false, false, null] },
            { tag: "cascade cursor of the record", state: { mode: "overlay", cursor: true }, marker: { enabled: false },
              expected: ["overlay", 1, false, false, null] },
            { tag: "cascade cursor without a state", state: null, marker: { enabled: true },
              expected: ["overlay", 1, false, true, null] }
        ]
    }

    function test_sessions(data) {
        const chart = makeChart()
        const analysis = chart.analysisController
        chart.comparisonMode = "isometry"
        chart.cascadeDepthFactor = 0.3
        if (data.marker !== undefined)
            analysis.setCascadeMarkerState(analysis.currentRecordKey, data.marker)
        analysis.comparisonViewState = data.state
        analysis.comparisonSessionRestored()
        compare([chart.comparisonMode, chart.cascadeDepthFactor, chart.cascadeDimOthers, chart.cascadeCursorEnabled,
                 chart.cascadeViewport], data.expected)
    }

    function test_session_saving() {
        const chart = makeChart()
        const analysis = chart.analysisController
        chart.comparisonMode = "isometry"
        chart.cascadeDepthFactor = 0.55
        chart.cascadeDimOthers = true
        chart.cascadeViewport = { x0: 0, x1: 5, y0: 0, y1: 1 }
        analysis.comparisonSessionSaving()
        compare(analysis.comparisonViewState, { mode: "isometry", cascade: true, depth: 0.55, dimOthers: true,
                                                cursor: false, viewport: { x0: 0, x1: 5, y0: 0, y1: 1 },
                                                legendExpanded: false })
        // Charts without comparisons leave the view state alone.
        analysis.comparisonViewState = null
        chart.comparisonSpectraEnabled = false
        analysis.comparisonSessionSaving()
        compare(analysis.comparisonViewState, null)
    }

    function test_record_change_resets_the_scale_only() {
        const chart = makeChart()
        chart.setAmplitudeScale("decibel")
        chart.setFrequencyScale("logarithmic")
        chart.comparisonMode = "isometry"
        chart.viewportModified = true
        chart.analysisController.selectedRecord = { key: "other" }
        compare(chart.amplitudeScale, "source")
        compare(chart.frequencyScale, "logarithmic")
        compare(chart.comparisonMode, "isometry")
        compare(chart.viewportModified, false)
        // A full record switch also restores that record's comparison
        // session, whose absence means the overlay mode.
        chart.analysisController.setRecord({ key: "third" })
        compare(chart.comparisonMode, "overlay")
        compare(chart.frequencyScale, "logarithmic")
    }
}
