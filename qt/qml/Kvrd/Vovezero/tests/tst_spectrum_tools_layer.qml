import QtQuick
import QtTest
import Kvrd.Vovezero

// The spectrum tools layer of a spectrum chart: base rows keyed by series or
// position, exceedance dots, the other spectra's harmonics (never those of
// the edited spectrum), base paths prepared again only for a new window,
// axis mode or budget, and the data rebuilt after scale and floor changes.
TestCase {
    id: testCase

    name: "SpectrumToolsLayer"
    when: windowShown
    visible: true
    width: 800
    height: 600

    property var toolSeries: []

    Component {
        id: chartComponent
        SpectrumChart {
            width: 598
            height: 400
            markersEnabled: true
            previewStateEnabled: false
        }
    }

    // The analysis state with its spectrum tools given by the test.
    Component {
        id: analysisComponent
        AnalysisController {
            markerStore: null
            bandModel: BandMarkersModel {}
            harmonicModel: HarmonicMarkersModel {}

            function requestSpectrumRange(minimumFrequency, maximumFrequency, pointLimit) {
                return false
            }
            function visibleSpectrumTools() {
                return testCase.toolSeries.slice()
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
        toolSeries = []
    }

    function line(from, to, step, level) {
        const points = []
        for (let x = from; x <= to + 1e-9; x += step)
            points.push({ x: x, y: level })
        return points
    }

    function marker(name, frequency, fields) {
        return Object.assign({ markerVisible: true, frequency: frequency, harmonicOrders: [{ order: 1 }],
                               harmonicCount: 1, colorValue: "#aa0000", lineWidth: 1, labelVisible: true,
                               markerName: name, modulations: [] }, fields || {})
    }

    function series(key, active, harmonics, tools) {
        return { key: key, record: { key: key }, points: line(0, 1000, 10, 1), active: active,
                 harmonics: harmonics || [],
                 tools: Object.assign({ baseVisible: true, basePoints: line(0, 1000, 10, 2), baseColor: "#00aa00",
                                        peaksVisible: false, peakPoints: [], peaksColor: "#0000aa" }, tools || {}) }
    }

    function makeChart() {
        const chart = createTemporaryObject(chartComponent, testCase)
        const analysis = createTemporaryObject(analysisComponent, testCase)
        const list = line(0, 1000, 1, 1)
        analysis.setRecord({ key: "r", spectrumPoints: list })
        analysis.spectrumPoints = list
        chart.analysisController = analysis
        chart.points = list
        tryVerify(() => chart.maximumX > 900)
        return chart
    }

    function labelTexts(layer) {
        const model = layer.tools.labels
        const texts = []
        for (let i = 0; i < model.rowCount(); ++i)
            texts.push(String(model.data(model.index(i, 0), 257).text))
        return texts.sort()
    }

    // A path cache that counts the preparations.
    function countingCache(chart) {
        const nativeCache = chart.nativePathCache
        const counter = { prepared: 0 }
        counter.prepare = (points, bounds, budget, logarithmic) => {
            ++counter.prepared
            return nativeCache.prepare(points, bounds, budget, logarithmic)
        }
        counter.retainSources = sources => nativeCache.retainSources(sources)
        return counter
    }

    function test_bases_peaks_and_harmonics() {
        const chart = makeChart()
        const layer = chart.spectrumToolsOverlay
        verify(chart.toolsOverlay === layer)
        verify(layer.visible)
        const keyless = series("", false, [marker("B", 100, { harmonicOrders: [{ order: 1 }, { order: 2 }] })])
        delete keyless.key
        toolSeries = [series("r", true, [marker("A", 50)]),
                      keyless,
                      series("c", false, [], { baseVisible: true, basePoints: [{ x: 1, y: 1 }],
                                               peaksVisible: true, peakPoints: [{ x: 300, y: 2 }] })]
        layer.requestPaint()
        verify(!layer.dataDirty)
        // The third series' base has one point only: no base row.
        compare(layer.bases.map(row => row.key), ["r", "index:1"])
        compare(layer.bases[0].color, "#00aa00")
        compare(layer.bases[0].points.length, 101)
        tryVerify(() => layer.baseModel.count === 2)
        // Only the spectrum that is not edited draws its harmonics here;
        // the order-2 line carries no label.
        tryVerify(() => labelTexts(layer).length === 1)
        compare(labelTexts(layer), ["B"])
    }

    function test_paths_prepared_only_for_a_new_view() {
        const chart = makeChart()
        const layer = chart.spectrumToolsOverlay
        const cache = countingCache(chart)
        layer.pathCache = cache
        toolSeries = [series("r", true), series("c", false)]
        layer.requestPaint()
        compare(cache.prepared, 2)
        verify(layer.previousBaseView !== null)
        layer.requestPaint()
        layer.requestPaint()
        compare(cache.prepared, 2)
        // A new cached window.
        chart.cachedMinimumX = 10
        chart.cachedMaximumX = 1000
        layer.requestPaint()
        compare(cache.prepared, 4)
        // The axis mode.
        chart.frequencyScale = "logarithmic"
        verify(layer.logarithmic)
        layer.requestPaint()
        compare(cache.prepared, 6)
        // A window that starts at 0 has no logarithmic paths.
        chart.cachedMinimumX = 0
        layer.requestPaint()
        compare(cache.prepared, 6)
        chart.cachedMinimumX = 10
        chart.frequencyScale = "linear"
        layer.requestPaint()
        compare(cache.prepared, 8)
        // The budget.
        chart.maximumPointsPerPixel = 3
        layer.requestPaint()
        compare(cache.prepared, 10)
        verify(layer.baseViewValid)
    }

    function test_invalidation_data() {
        return [
            { tag: "amplitude scale", change: chart => { chart.amplitudeScale = "decibel" }, dirty: true },
            { tag: "decibel floor", change: chart => { chart.decibelFloor = -120 }, dirty: true },
            { tag: "series", change: chart => { testCase.toolSeries = [series("r", true)] }, dirty: true },
            { tag: "markers updated", change: chart => chart.analysisController.markersUpdated(), dirty: true },
            { tag: "viewport", change: chart => { chart.minimumX = 100 }, dirty: false }
        ]
    }

    function test_invalidation(data) {
        const chart = makeChart()
        const layer = chart.spectrumToolsOverlay
        toolSeries = [series("r", true), series("c", false)]
        layer.requestPaint()
        verify(!layer.dataDirty)
        const view = layer.previousBaseView
        data.change(chart)
        compare(layer.dataDirty, data.dirty)
        if (data.dirty) {
            // The chart's marker paint timer rebuilds the data.
            tryVerify(() => !layer.dataDirty)
            verify(layer.previousBaseView !== view)
        }
    }

    function test_only_on_spectrum_charts() {
        const chart = makeChart()
        verify(chart.spectrumToolsOverlay !== null)
        chart.previewKind = "signal"
        compare(chart.spectrumToolsOverlay, null)
        compare(chart.toolsOverlay, null)
        // The marker paint timer runs without a tools layer.
        chart.scheduleMarkerPaint()
        wait(40)
        chart.previewKind = "spectrum"
        verify(chart.spectrumToolsOverlay.visible)
    }
}
