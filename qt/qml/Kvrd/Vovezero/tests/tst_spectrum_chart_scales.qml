import QtQuick
import QtTest
import Kvrd.Vovezero

// The spectrum chart's amplitude and frequency scales, its conversion and
// summary caches, data bounds and data states, over the real analysis state.
TestCase {
    id: testCase

    name: "SpectrumChartScales"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: controllerComponent
        AnalysisController {}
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
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
    }

    function cleanup() {
        kvrdProfiler.enabled = false
        kvrdProfiler.reset()
    }

    function series(xs, ys) {
        return xs.map((x, i) => ({ x: x, y: ys[i] }))
    }

    // A chart over an analysis state whose selected record is `record`.
    function chartWith(record, properties) {
        const controller = createTemporaryObject(controllerComponent, testCase)
        controller.selectedRecord = record === undefined ? null : record
        const settings = Object.assign({ analysisController: controller }, properties || {})
        const chart = createTemporaryObject(chartComponent, testCase, settings)
        verify(chart)
        return chart
    }

    function near(actual, expected, label) {
        verify(Math.abs(actual - expected) <= 1e-9 * Math.max(1, Math.abs(expected)),
               (label || "") + " " + actual + " instead of " + expected)
    }

    function nearWindow(chart, x, y) {
        near(chart.minimumX, x[0], "minimumX")
        near(chart.maximumX, x[1], "maximumX")
        near(chart.minimumY, y[0], "minimumY")
        near(chart.maximumY, y[1], "maximumY")
    }

    readonly property var positive: [{ x: 1, y: 2 }, { x: 2, y: 3 }]
    readonly property var negative: [{ x: 1, y: -20 }, { x: 2, y: -30 }]

    function test_decibel_detection_data() {
        return [
            { tag: "no record, no points", record: null, points: [], expected: false },
            { tag: "no record, negative points", record: null, points: negative, expected: true },
            { tag: "no record, positive points", record: null, points: positive, expected: false },
            { tag: "scale 1 with positive points", record: { amplitudeScale: "1" }, points: positive, expected: true },
            { tag: "scale 1 as a number", record: { amplitudeScale: 1 }, points: positive, expected: true },
            { tag: "scale 2 with negative points", record: { amplitudeScale: "2" }, points: negative, expected: false },
            { tag: "scale decibel", record: { amplitudeScale: "decibel" }, points: positive, expected: true },
            { tag: "scale DB in capitals", record: { amplitudeScale: "DB" }, points: positive, expected: true },
            { tag: "scale linear", record: { amplitudeScale: "linear", plotYAxis: "дБ" }, points: negative,
              expected: false },
            { tag: "scale units", record: { amplitudeScale: "units" }, points: negative, expected: false },
            { tag: "scale rms", record: { amplitudeScale: "RMS" }, points: negative, expected: false },
            { tag: "scale 0", record: { amplitudeScale: "0" }, points: negative, expected: false },
            { tag: "Cyrillic unit word", record: { plotYAxis: "Уровень, дБ" }, points: positive, expected: true },
            { tag: "Latin unit word", record: { amplitudeUnit: "dB re 1 g" }, points: positive, expected: true },
            { tag: "unit field", record: { unit: "(dB)" }, points: positive, expected: true },
            { tag: "first non-empty unit decides", record: { plotYAxis: "мм/с", amplitudeUnit: "dB" },
              points: positive, expected: false },
            { tag: "dBm falls back to positive values", record: { plotYAxis: "dBm" }, points: positive,
              expected: false },
            { tag: "dBm falls back to negative values", record: { plotYAxis: "dBm" }, points: negative,
              expected: true },
            { tag: "Latin letter before db", record: { plotYAxis: "xdb" }, points: positive, expected: false },
            { tag: "Cyrillic letter after дБ", record: { plotYAxis: "дБА" }, points: positive, expected: false },
            { tag: "phase before the unit", record: { plotTitle: "Фазовый спектр", plotYAxis: "дБ" },
              points: negative, expected: false },
            { tag: "missing points and a record", record: {}, points: undefined, expected: false },
        ]
    }

    function test_decibel_detection(row) {
        const chart = chartWith(null)
        compare(chart.sourceUsesDecibels(row.record, row.points), row.expected)
    }

    function test_phase_detection_data() {
        return [
            { tag: "scale phase", record: { amplitudeScale: "phase" }, expected: true },
            { tag: "measurement type", record: { measurementType: "PHASE" }, expected: true },
            { tag: "title", record: { plotTitle: "Фазовый спектр" }, expected: true },
            { tag: "degrees in Russian", record: { plotYAxis: "Угол, град" }, expected: true },
            { tag: "deg", record: { plotYAxis: "Angle, deg" }, expected: true },
            { tag: "rad as a word", record: { plotYAxis: "Angle, rad" }, expected: true },
            { tag: "рад as a word", record: { plotYAxis: "Угол (рад)" }, expected: true },
            { tag: "rad inside a word", record: { plotYAxis: "radial" }, expected: false },
            { tag: "рад inside a word", record: { plotTitle: "радиус" }, expected: false },
            { tag: "amplitude", record: { plotTitle: "Спектр", plotYAxis: "Амплитуда" }, expected: false },
            { tag: "no record", record: null, expected: false },
        ]
    }

    function test_phase_detection(row) {
        const chart = chartWith(null)
        compare(chart.isPhaseSpectrum(row.record), row.expected)
    }

    function test_phase_spectrum_is_shown_as_stored() {
        const points = series([1, 2, 3], [-90, 0, 90])
        const chart = chartWith({ plotTitle: "Фазовый спектр", plotYAxis: "дБ" }, { points: points })
        verify(chart.phaseSpectrum)
        verify(!chart.sourceAmplitudeIsDecibel)
        compare(chart.effectiveAmplitudeScale, "linear")
        verify(chart.chartPoints === chart.points)
        chart.setAmplitudeScale("decibel")
        compare(chart.amplitudeScale, "source")
        compare(chart.effectiveAmplitudeScale, "linear")
    }

    function test_reference_data() {
        return [
            { tag: "no record", record: null, expected: 1 },
            { tag: "amplitude reference", record: { amplitudeReference: 1e-6, reference: 2 }, expected: 1e-6 },
            { tag: "skips non-positive and text", record: { amplitudeReference: "x", reference: 0,
                                                           measurementReference: "0.5" }, expected: 0.5 },
            { tag: "raw result", record: { reference: -1, rawResult: { reference: 2 } }, expected: 2 },
            { tag: "nothing usable", record: { amplitudeReference: Infinity, rawResult: null }, expected: 1 },
        ]
    }

    function test_reference(row) {
        const chart = chartWith(null)
        compare(chart.referenceForRecord(row.record), row.expected)
    }

    function test_amplitude_conversion_data() {
        return [
            { tag: "0.1 over 1e-6 in dB", scale: "decibel", value: 0.1, source: false, reference: 1e-6, expected: 100 },
            { tag: "zero to the floor", scale: "decibel", value: 0, source: false, reference: 1, expected: -200 },
            { tag: "negative to the floor", scale: "decibel", value: -3, source: false, reference: 1, expected: -200 },
            { tag: "below the floor", scale: "decibel", value: 1e-20, source: false, reference: 1, expected: -200 },
            { tag: "numeric text", scale: "decibel", value: "10", source: false, reference: 1, expected: 20 },
            { tag: "20 dB to linear", scale: "linear", value: 20, source: true, reference: 1, expected: 10 },
            { tag: "20 dB over 0.5", scale: "linear", value: 20, source: true, reference: 0.5, expected: 5 },
            { tag: "same form unchanged", scale: "linear", value: 7, source: false, reference: 0, expected: 7 },
            { tag: "decibels kept", scale: "decibel", value: -30, source: 1, reference: 5, expected: -30 },
            { tag: "not a number", scale: "decibel", value: "abc", source: false, reference: 1, expected: NaN },
            { tag: "missing value", scale: "linear", value: undefined, source: true, reference: 1, expected: NaN },
            { tag: "bad reference", scale: "linear", value: 20, source: true, reference: 0, expected: NaN },
        ]
    }

    function test_amplitude_conversion(row) {
        const chart = chartWith(null, { amplitudeScale: row.scale })
        const actual = chart.convertedAmplitude(row.value, row.source, row.reference)
        if (isNaN(row.expected))
            verify(isNaN(actual), String(actual))
        else
            near(actual, row.expected, row.tag)
    }

    function test_converted_points_keep_fields_and_identity() {
        const chart = chartWith({ amplitudeReference: 1e-6 }, { amplitudeScale: "decibel" })
        const source = [{ x: 1, y: 0.1, label: "a" }, null, { x: "b", y: 1 }, { x: 2, y: NaN }, { x: 3, y: 1e-6 }]
        const converted = chart.convertedPoints(source, false, 1e-6)
        compare(converted.length, 2)
        compare(converted[0].label, "a")
        near(converted[0].y, 100)
        near(converted[1].y, 0)
        compare(source[0].y, 0.1)
        verify(chart.convertedPoints(source, false, 1e-6) === converted, "a cache hit returns the same list")
        verify(chart.convertedPoints(source, false, 2e-6) !== converted, "another reference converts again")
        compare(chart.amplitudeConversionCache.entries.size, 1)
        compare(chart.amplitudeConversionCache.pointCount, 2)
        // A change of the shown scale empties the cache; switching back builds anew.
        const before = chart.amplitudeConversionCache
        chart.setAmplitudeScale("linear")
        verify(chart.amplitudeConversionCache !== before)
        compare(chart.amplitudeConversionCache.entries.size, 0)
        chart.setAmplitudeScale("decibel")
        const again = chart.convertedPoints(source, false, 1e-6)
        verify(again !== converted)
        compare(again.length, 2)
        chart.decibelFloor = -100
        compare(chart.amplitudeConversionCache.floor, -100)
        compare(chart.amplitudeConversionCache.entries.size, 0)
        // Same forms and empty series are returned without copying.
        verify(chart.convertedPoints(source, true, 1) === source)
        compare(chart.convertedPoints([], false, 1).length, 0)
        compare(chart.convertedPoints(undefined, false, 1).length, 0)
    }

    function test_chart_points_follow_the_shown_scale() {
        const points = series([10, 20], [1, 10])
        const chart = chartWith({ amplitudeReference: 1 }, { points: points })
        verify(chart.chartPoints === chart.points)
        chart.setAmplitudeScale("decibel")
        compare(chart.effectiveAmplitudeScale, "decibel")
        compare(chart.chartPoints.map(point => point.y), [0, 20])
        compare(chart.displayYAxisTitle, "Уровень, дБ")
        nearWindow(chart, [10, 20], [-1.2, 21.2])
        // A decibel source shown in linear units.
        const decibels = chartWith({ plotYAxis: "дБ" }, { points: series([1, 2], [0, 20]) })
        compare(decibels.effectiveAmplitudeScale, "decibel")
        decibels.setAmplitudeScale("linear")
        compare(decibels.chartPoints.map(point => point.y), [1, 10])
        compare(decibels.displayYAxisTitle, "Амплитуда")
        decibels.previewKind = "signal"
        compare(decibels.displayYAxisTitle, "Амплитуда")
        verify(decibels.chartPoints === decibels.points)
    }

    function test_cache_limits() {
        const chart = chartWith(null, { amplitudeScale: "decibel" })
        const lists = []
        for (let i = 0; i < 129; ++i) {
            lists.push([{ x: i, y: 1 }])
            chart.convertedPoints(lists[i], false, 1)
        }
        const cache = chart.amplitudeConversionCache
        compare(cache.entries.size, 128)
        verify(!cache.entries.has(lists[0]), "the oldest list is evicted")
        verify(cache.entries.has(lists[1]) && cache.entries.has(lists[128]))
        compare(cache.pointCount, 128)
        cache.entries.clear()
        cache.pointCount = 0

        // Points: a list over the limit is not kept; a list that would overflow
        // the held points evicts the older ones.
        const point = { x: 1, y: 2 }
        const huge = new Array(2000001).fill(point)
        compare(chart.convertedPoints(huge, false, 1).length, 2000001)
        compare(cache.entries.size, 0)
        compare(cache.pointCount, 0)
        const half = new Array(1000000).fill(point)
        chart.convertedPoints(half, false, 1)
        compare(cache.pointCount, 1000000)
        const more = new Array(1000001).fill(point)
        chart.convertedPoints(more, false, 1)
        verify(!cache.entries.has(half))
        compare(cache.entries.size, 1)
        compare(cache.pointCount, 1000001)
    }

    function test_bounds_data() {
        return [
            { tag: "10..1000 Hz, values 2..4", points: series([10, 500, 1000], [2, 4, 3]), x: [10, 1000],
              y: [1.88, 4.12] },
            { tag: "single point", points: [{ x: 5, y: 7 }], x: [5, 6], y: [6.94, 7.06] },
            { tag: "all zero", points: series([0, 10], [0, 0]), x: [0, 10], y: [-0.06, 0.06] },
            { tag: "no finite point", points: [{ x: NaN, y: 1 }, { x: 1, y: "a" }], x: [0, 1], y: [0, 1] },
            { tag: "empty", points: [], x: [0, 1], y: [0, 1] },
            { tag: "configured range around the data", points: series([10, 400], [1, 2]),
              set: { configuredDataMinimumX: 0, configuredDataMaximumX: 500 }, x: [0, 500], y: [0.94, 2.06] },
            { tag: "data beyond the configured range", points: series([10, 800], [1, 2]),
              set: { configuredDataMinimumX: 0, configuredDataMaximumX: 500 }, x: [0, 800], y: [0.94, 2.06] },
            { tag: "configured range without data", points: [],
              set: { configuredDataMinimumX: 0, configuredDataMaximumX: 500 }, x: [0, 500], y: [0, 1] },
            { tag: "inverted configured range ignored", points: series([10, 400], [1, 2]),
              set: { configuredDataMinimumX: 500, configuredDataMaximumX: 0 }, x: [10, 400], y: [0.94, 2.06] },
            { tag: "configured Y range", points: series([10, 400], [2, 4]),
              set: { configuredDataMinimumY: 0, configuredDataMaximumY: 10 }, x: [10, 400], y: [-0.6, 10.6] },
            { tag: "no padding", points: series([10, 400], [2, 4]), set: { verticalPaddingRatio: -1 },
              x: [10, 400], y: [2 - 1e-9, 4 + 1e-9] },
        ]
    }

    function test_bounds(row) {
        const chart = createTemporaryObject(chartComponent, testCase, row.set || {})
        chart.points = row.points
        nearWindow(chart, row.x, row.y)
        compare([chart.fullMinimumX, chart.fullMaximumX, chart.fullMinimumY, chart.fullMaximumY],
                [chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY])
        verify(!chart.viewportModified)
    }

    function test_configured_frequency_range_of_the_record() {
        const chart = chartWith({ spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 500 },
                                { points: series([10, 400], [1, 2]) })
        compare(chart.configuredMinimumX, 0)
        compare(chart.configuredMaximumX, 500)
        verify(chart.hasConfiguredFrequencyRange())
        nearWindow(chart, [0, 500], [0.94, 2.06])
        // The host's data range takes precedence.
        chart.configuredDataMinimumX = 100
        chart.configuredDataMaximumX = 200
        compare(chart.effectiveConfiguredMinimumX(), 100)
        chart.updateBounds()
        nearWindow(chart, [10, 400], [0.94, 2.06])
        // The record's band changing recomputes the bounds.
        chart.configuredDataMaximumX = NaN
        chart.analysisController.selectedRecord = { spectrumMinimumFrequency: 5, spectrumMaximumFrequency: 1000 }
        nearWindow(chart, [5, 1000], [0.94, 2.06])
        const none = createTemporaryObject(chartComponent, testCase)
        verify(isNaN(none.configuredMinimumX) && !none.hasConfiguredFrequencyRange())
    }

    function test_logarithmic_axis() {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.points = series([-5, 0, 10, 100], [1, 2, 3, 4])
        chart.setFrequencyScale("logarithmic")
        compare(chart.frequencyScale, "logarithmic")
        verify(chart.logarithmicXAxis)
        compare(chart.minimumX, 10)
        compare(chart.maximumX, 100)
        compare(chart.firstPositiveFrequency(), 10)
        // A positive point alone: its maximum is not above the minimum.
        chart.points = [{ x: 0, y: 1 }, { x: 5, y: 2 }, { x: 5, y: 3 }]
        compare(chart.minimumX, 5)
        compare(chart.maximumX, 50)
        // New data without a positive x abandon the logarithmic axis.
        chart.points = series([-2, 0], [1, 2])
        compare(chart.frequencyScale, "linear")
        compare(chart.minimumX, -2)
        compare(chart.maximumX, 0)
        // ... and it is refused for them.
        chart.setFrequencyScale("logarithmic")
        compare(chart.frequencyScale, "linear")
        chart.setFrequencyScale("bogus")
        compare(chart.frequencyScale, "linear")
        // A signal chart never has a logarithmic axis.
        chart.points = series([1, 10], [1, 2])
        chart.setFrequencyScale("logarithmic")
        chart.previewKind = "signal"
        verify(!chart.logarithmicXAxis)
    }

    function test_logarithmic_start_from_a_comparison_spectrum() {
        const chart = chartWith({ key: "a" }, { points: series([0, 0], [1, 2]) })
        const controller = chart.analysisController
        controller.currentRecordKey = "a"
        controller.comparisonSpectra = [{ key: "b", visible: true, points: series([0, 4, 40], [1, 5, 2]) },
                                        { key: "a", points: series([1, 2], [1, 2]) },
                                        { key: "c", visible: false, points: series([2, 3], [9, 9]) }]
        compare(chart.sourceComparisonSpectra.length, 2)
        compare(chart.firstPositiveFrequency(), 4)
        chart.setFrequencyScale("logarithmic")
        compare(chart.frequencyScale, "logarithmic")
        compare(chart.minimumX, 4)
        compare(chart.maximumX, 40)
        near(chart.maximumY, 5 + 0.06 * 4)
        // Without the comparison no positive x is left: the axis starts at 1.
        chart.comparisonSpectraEnabled = false
        compare(chart.sourceComparisonSpectra.length, 0)
        compare([chart.minimumX, chart.maximumX], [1, 10])
    }

    function test_preserved_window() {
        const chart = createTemporaryObject(chartComponent, testCase)
        chart.points = series([0, 1000], [0, 10])
        const fullY = [chart.fullMinimumY, chart.fullMaximumY]
        chart.minimumX = 200
        chart.maximumX = 300
        chart.minimumY = 1
        chart.maximumY = 2
        chart.viewportModified = true
        chart.cursorVisible = true
        chart.points = series([0, 2000], [0, 50])
        compare([chart.minimumX, chart.maximumX, chart.minimumY, chart.maximumY], [200, 300, 1, 2])
        compare([chart.fullMinimumX, chart.fullMaximumX], [0, 2000])
        compare([chart.fullMinimumY, chart.fullMaximumY], fullY)
        verify(chart.viewportModified)
        verify(!chart.cursorVisible)
        // A scale change resets the zoom.
        chart.setAmplitudeScale("linear")
        verify(!chart.viewportModified)
        compare([chart.minimumX, chart.maximumX], [0, 2000])
        // Without preservation new data show whole.
        chart.preserveViewportOnPointsChanged = false
        chart.minimumX = 5
        chart.viewportModified = true
        chart.points = series([0, 30], [0, 1])
        compare([chart.minimumX, chart.maximumX, chart.fullMaximumX], [0, 30, 30])
    }

    function test_bounds_deferred_while_hidden() {
        kvrdProfiler.enabled = true
        const chart = createTemporaryObject(chartComponent, testCase)
        kvrdProfiler.reset()
        chart.visible = false
        chart.points = series([0, 10], [1, 2])
        chart.points = series([0, 20], [1, 2])
        chart.points = series([0, 30], [1, 2])
        // The marker layers time stages of their own; only the bounds count.
        const boundsEnds = () => kvrdProfiler.callsOf("end").filter(call => call.args[0] === "chart.bounds")
        verify(chart.boundsUpdatePending)
        compare(chart.maximumX, 1)
        compare(boundsEnds().length, 0)
        chart.visible = true
        verify(!chart.boundsUpdatePending)
        compare(chart.maximumX, 30)
        compare(boundsEnds().length, 1)
        compare(kvrdProfiler.calls[boundsEnds()[0].args[1]].name, "begin")
    }

    // A failing bounds computation still ends its timing, and the error
    // reaches the caller.
    function test_bounds_timing_ends_on_failure() {
        kvrdProfiler.enabled = true
        const chart = chartWith({ key: "a" }, { points: series([1, 2], [1, 2]) })
        kvrdProfiler.reset()
        // The bounds read the point summaries, which break once armed (the
        // comparison spectra reach the bounds as converted copies, so a
        // broken spectrum object no longer does).
        let armed = false
        const summaries = chart.spectrumSummaryCache
        chart.spectrumSummaryCache = { get: list => {
            if (armed)
                throw new Error("broken spectrum")
            return summaries.get(list)
        } }
        chart.visible = false
        chart.analysisController.comparisonSpectra = [{ key: "b", points: series([1, 2], [1, 2]) }]
        armed = true
        let message = ""
        ignoreWarning(/broken spectrum/)
        chart.visible = true
        try {
            chart.updateBounds()
        } catch (error) {
            message = String(error)
        }
        verify(message.indexOf("broken spectrum") >= 0, message)
        // Every timing begun was ended (the comparison conversion is timed too).
        verify(kvrdProfiler.stages().indexOf("end:chart.bounds") >= 0)
        compare(kvrdProfiler.callsOf("end").length, kvrdProfiler.callsOf("begin").length)
        armed = false
        chart.analysisController.comparisonSpectra = []
        chart.spectrumSummaryCache = summaries
    }

    function test_data_states_data() {
        return [
            { tag: "no analysis state", controller: false, points: [], state: "empty", message: "Запись не выбрана" },
            { tag: "no record", record: null, points: [], state: "empty", message: "Запись не выбрана" },
            { tag: "loading", record: { key: "a" }, set: { spectrumLoading: true }, points: [], state: "loading" },
            { tag: "error", record: { key: "a" }, set: { spectrumError: "Не удалось построить спектр" }, points: [],
              state: "error", error: "Не удалось построить спектр" },
            { tag: "result not loaded", record: { key: "a", diagnosticResultAvailable: false }, points: [],
              state: "empty", message: "Результат диагностики не загружен" },
            { tag: "no spectrum in the result", record: { key: "a" }, points: [{ x: 1, y: 1 }], state: "empty",
              message: "В результате диагностики нет данных спектра" },
            { tag: "signal chart without signal", record: { key: "a" }, kind: "signal", points: [], state: "empty",
              message: "В записи нет временного сигнала" },
            { tag: "signal loading", record: { key: "a" }, kind: "signal", set: { signalLoading: true }, points: [],
              state: "loading", loading: "Загрузка временного сигнала…" },
            { tag: "spectrum loading ignored by a signal chart", record: { key: "a" }, kind: "signal",
              set: { spectrumLoading: true }, points: [], state: "empty" },
            { tag: "states off", record: { key: "a" }, set: { spectrumLoading: true }, points: [],
              chart: { previewStateEnabled: false }, state: "hidden" },
        ]
    }

    function test_data_states(row) {
        let chart
        if (row.controller === false) {
            chart = createTemporaryObject(chartComponent, testCase, { points: row.points })
        } else {
            chart = chartWith(row.record, Object.assign({ previewKind: row.kind || "spectrum", points: row.points },
                                                        row.chart || {}))
            for (const name in row.set || {})
                chart.analysisController[name] = row.set[name]
        }
        compare(chart.previewPanelState, row.state)
        if (row.message !== undefined)
            compare(chart.emptyDataMessage, row.message)
        if (row.error !== undefined)
            compare(chart.previewError, row.error)
        if (row.loading !== undefined)
            compare(chart.loadingMessage, row.loading)
        compare(chart.previewRecordSelected, row.controller !== false && row.record !== null)
    }

    function test_shown_data_and_retained_plot() {
        const chart = chartWith({ key: "a" }, { points: series([0, 10], [1, 2]) })
        compare(chart.previewPanelState, "loading", "data not drawn yet")
        tryCompare(chart, "renderReady", true)
        compare(chart.previewPanelState, "hidden")
        // Without retention a new load covers the plot.
        chart.analysisController.spectrumLoading = true
        verify(!chart.renderReady)
        compare(chart.previewPanelState, "loading")
        chart.analysisController.spectrumLoading = false
        tryCompare(chart, "renderReady", true)
        // With retention the last plot stays over a load and new data.
        chart.retainPlotWhileLoading = true
        chart.analysisController.spectrumLoading = true
        verify(chart.renderReady)
        verify(!chart.previewPreparing)
        compare(chart.previewPanelState, "hidden")
        chart.points = series([0, 20], [1, 2])
        verify(chart.renderReady)
        // An error with data still shows the data.
        chart.analysisController.spectrumLoading = false
        chart.analysisController.spectrumError = "Ошибка"
        compare(chart.previewPanelState, "hidden")
        chart.points = []
        verify(!chart.renderReady)
        compare(chart.previewPanelState, "error")
    }

    function test_record_mirrors() {
        const plain = createTemporaryObject(chartComponent, testCase)
        const style = Theme.forDensity(plain.densityMode)
        compare(plain.lineColor, style.chartPrimaryColor)
        compare(plain.spectrumExceedanceColor, style.chartExceedanceColor)
        verify(isNaN(plain.spectrumExceedanceThreshold) && isNaN(plain.pointRmsValue)
               && isNaN(plain.pointStatePriority))
        verify(!plain.pointHasExceedance && plain.primarySpectrumVisible)
        compare(plain.markerCreationMode, "harmonic")
        compare(plain.spectrumBasePoints.length, 0)

        const chart = chartWith({ key: "a", amplitudeReference: 1 }, { points: series([1, 2], [1, 2]),
                                                                      amplitudeScale: "decibel" })
        const controller = chart.analysisController
        controller.primarySpectrumColor = "#123456"
        controller.spectrumExceedanceThreshold = 10
        controller.pointRmsValue = 100
        controller.pointHasExceedance = true
        controller.pointStatePriority = 3
        controller.markerCreationMode = ""
        controller.spectrumBasePoints = series([1, 2], [1, 10])
        compare(chart.lineColor, Qt.color("#123456"))
        near(chart.spectrumExceedanceThreshold, 20)
        near(chart.pointRmsValue, 40)
        verify(chart.pointHasExceedance)
        compare(chart.pointStatePriority, 3)
        compare(chart.markerCreationMode, "harmonic")
        compare(chart.spectrumBasePoints.map(point => point.y), [0, 20])
        compare(chart.primarySpectrumPeakPoint, chart.chartPoints[1])
        chart.showExceedanceIndicators = false
        compare(chart.primarySpectrumPeakPoint, null)
    }

    function test_titles_and_divisor() {
        const chart = createTemporaryObject(chartComponent, testCase)
        compare(chart.title, "Спектр")
        compare(chart.xAxisTitle, "Частота, Гц")
        compare(chart.yAxisTitle, "Амплитуда")
        compare(chart.displayYAxisTitle, "Амплитуда")
        compare(chart.loadingMessage, "Загрузка графика…")
        chart.points = series([0, 20000], [1, 2])
        compare(chart.frequencyTickDivisor, 1)
        chart.liveFrequencyAxis = true
        compare(chart.frequencyTickDivisor, 1000)
        chart.maximumX = 9999
        compare(chart.frequencyTickDivisor, 1)
    }
}
