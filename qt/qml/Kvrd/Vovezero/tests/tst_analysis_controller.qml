import QtQuick
import QtTest
import Kvrd.Vovezero
import "support"

// The analysis controller's record, previews and status line, its filters,
// visible series and peaks, and its facade.
TestCase {
    name: "AnalysisController"

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    SignalSpy {
        id: updatedSpy
        signalName: "analysisUpdated"
    }

    property var controller: null

    function init() {
        failOnWarning(/.*/)
        controller = createTemporaryObject(controllerComponent, this)
        updatedSpy.clear()
        updatedSpy.target = controller
    }

    function points(xs) {
        return xs.map(x => ({ x: x, y: x / 10 }))
    }

    function record(fields) {
        const base = { key: "r1", pointName: "P0", recordTime: "12:00", recordFileName: "a.wav" }
        for (const name of Object.keys(fields || {}))
            base[name] = fields[name]
        return base
    }

    function test_no_record_resets_everything() {
        controller.setRecord(record({ spectrumPoints: points([1, 2, 3]), signalPoints: points([0, 1]),
                                      scalarValues: [{ name: "СКЗ", unit: "g" }], rmsValue: 2,
                                      hasExceedance: true, spectrumBaseVisible: true }))
        controller.beginPreviewLoading()
        controller.failPreview("signal", "x")
        controller.setRecord(null)
        compare(controller.selectedRecord, null)
        compare(controller.currentRecordKey, "")
        for (const name of ["spectrumPoints", "spectrumBasePoints", "spectrumExceedancePoints", "signalPoints",
                            "signalRangeCache", "scalarValues"])
            compare(controller[name], [], name)
        for (const name of ["spectrumBaseVisible", "spectrumExceedancesVisible", "pointHasExceedance",
                            "signalLoading", "spectrumLoading", "hasRecord", "hasSpectrum", "hasSignal"])
            compare(controller[name], false, name)
        for (const name of ["spectrumExceedanceThreshold", "pointRmsValue", "pointStatePriority",
                            "spectrumMinimumFrequency", "spectrumMaximumFrequency"])
            verify(isNaN(controller[name]), name)
        compare(controller.spectrumMetadata, null)
        compare(controller.signalMetadata, null)
        compare(controller.signalError, "")
        compare(controller.spectrumError, "")
        compare(controller.spectrumBaseColor, String(Theme.dataAlarmColor))
        compare(controller.statusMessage, "Запись не выбрана")
        compare(controller.amplitudeUnit, "")
        compare(updatedSpy.count, 2)
        compare(updatedSpy.signalArguments[1][0], null)
    }

    function test_record_fields() {
        const given = record({
            spectrumMinimumFrequency: "10", spectrumMaximumFrequency: 1000,
            spectrumPoints: points([5, 10, 500, 1000, 1001]),
            spectrumBasePoints: points([9, 20]), spectrumExceedancePoints: { length: 2, 0: { x: 30, y: 1 },
                                                                           1: { x: 2000, y: 1 } },
            spectrumBaseVisible: true, spectrumExceedancesVisible: "yes", hasExceedance: true,
            spectrumBaseColor: "#112233", spectrumExceedanceColor: "#445566", stateColor: "#778899",
            spectrumExceedanceThreshold: "4.5", rmsValue: 1.25, statePriority: 2,
            signalPoints: points([0, 1, 2]), scalarValues: [{ name: "Пик", unit: "g" }],
            measurementType: "Виброскорость (мм/с)"
        })
        controller.setRecord(given)
        compare(controller.selectedRecord, given)
        compare(controller.currentRecordKey, "key\u001fr1")
        compare(controller.spectrumMinimumFrequency, 10)
        compare(controller.spectrumMaximumFrequency, 1000)
        compare(controller.spectrumPoints.map(p => p.x), [10, 500, 1000])
        compare(controller.spectrumBasePoints.map(p => p.x), [20])
        compare(controller.spectrumExceedancePoints.map(p => p.x), [30])
        compare(controller.spectrumBaseVisible, true)
        compare(controller.spectrumExceedancesVisible, false)
        compare(controller.pointHasExceedance, true)
        compare(controller.spectrumBaseColor, "#112233")
        compare(controller.spectrumExceedanceColor, "#778899")
        compare(controller.spectrumExceedanceThreshold, 4.5)
        compare(controller.pointRmsValue, 1.25)
        compare(controller.pointStatePriority, 2)
        compare(controller.signalPoints.length, 3)
        compare(controller.scalarValues.length, 1)
        compare(controller.amplitudeUnit, "мм/с")
        compare(controller.statusMessage, "Спектр и временной сигнал загружены")
        compare(updatedSpy.count, 1)
        compare(updatedSpy.signalArguments[0][0], given)
    }

    function test_colour_fallbacks() {
        controller.setRecord(record({ spectrumExceedanceColor: "#445566" }))
        compare(controller.spectrumExceedanceColor, "#445566")
        compare(controller.spectrumBaseColor, String(Theme.dataAlarmColor))
        controller.setRecord(record({ key: "r2" }))
        compare(controller.spectrumExceedanceColor, String(Theme.dataAlarmColor))
    }

    function test_frequency_band_filter_data() {
        return [
            { tag: "band applies", minimum: 10, maximum: 1000, kept: [10, 500, 1000] },
            { tag: "non-finite bound", minimum: NaN, maximum: 1000, kept: [5, 10, 500, 1000, 1001, "x"] },
            { tag: "missing bound", minimum: undefined, maximum: 1000, kept: [5, 10, 500, 1000, 1001, "x"] },
            { tag: "maximum not above minimum", minimum: 1000, maximum: 1000, kept: [5, 10, 500, 1000, 1001, "x"] },
            { tag: "inverted", minimum: 1000, maximum: 10, kept: [5, 10, 500, 1000, 1001, "x"] }
        ]
    }

    function test_frequency_band_filter(data) {
        const given = [5, 10, 500, 1000, 1001, "x"].map(x => ({ x: x, y: 1 }))
        controller.setRecord(record({ spectrumMinimumFrequency: data.minimum, spectrumMaximumFrequency: data.maximum,
                                      spectrumPoints: given }))
        compare(controller.spectrumPoints.map(p => p.x), data.kept)
        compare(controller.filterSpectrumPointsForRecord(given, { spectrumMinimumFrequency: data.minimum,
                                                                  spectrumMaximumFrequency: data.maximum })
                .map(p => p.x), data.kept)
    }

    // Each rule of the status line, by the state that selects it.
    function test_status_text_data() {
        return [
            { tag: "both loading", setup: c => c.beginPreviewLoading(), text: "Загрузка временного сигнала и спектра…" },
            { tag: "signal loading", setup: c => c.beginSignalLoading(), text: "Загрузка временного сигнала…" },
            { tag: "signal-only host", setup: c => c.beginSignalPreviewLoading(), text: "Загрузка временного сигнала…" },
            { tag: "spectrum loading", setup: c => c.beginSpectrumLoading(), text: "Загрузка спектра…" },
            { tag: "both shown", setup: c => { c.applySpectrumPreview(points([1, 2]), {}); c.applySignalPreview(points([0, 1]), {}) },
              text: "Спектр и временной сигнал загружены" },
            { tag: "spectrum only", setup: c => c.applySpectrumPreview(points([1, 2]), {}), text: "Спектр загружен" },
            { tag: "spectrum, signal failed", setup: c => { c.applySpectrumPreview(points([1, 2]), {}); c.failPreview("signal", "нет файла") },
              text: "Спектр загружен; сигнал: нет файла" },
            { tag: "signal only", setup: c => c.applySignalPreview(points([0, 1]), {}), text: "Временной сигнал загружен" },
            { tag: "signal, spectrum failed", setup: c => { c.applySignalPreview(points([0, 1]), {}); c.failPreview("spectrum", "сбой") },
              text: "Сигнал загружен; спектр: сбой" },
            { tag: "both failed", setup: c => { c.failPreview("signal", "a"); c.failPreview("spectrum", "b") },
              text: "Сигнал: a; Спектр: b" },
            { tag: "spectrum failed alone", setup: c => c.failPreview("spectrum", "b"), text: "Спектр: b" },
            { tag: "another kind recomputes only", setup: c => { c.statusMessage = "x"; c.failPreview("cascade", "b") },
              text: "Вкладка графика не выбрана" },
            { tag: "nothing", setup: c => c.updatePreviewStatus(), text: "Вкладка графика не выбрана" },
            { tag: "markup stays text", setup: c => c.failPreview("signal", "<b>x</b>"), text: "Сигнал: <b>x</b>" }
        ]
    }

    function test_status_text(data) {
        controller.setRecord(record({}))
        data.setup(controller)
        compare(controller.statusMessage, data.text)
    }

    function test_loading_marks_without_record_are_ignored() {
        controller.beginPreviewLoading()
        controller.beginSignalLoading()
        controller.beginSpectrumLoading()
        controller.beginSignalPreviewLoading()
        compare(controller.signalLoading, false)
        compare(controller.spectrumLoading, false)
        compare(controller.statusMessage, "Запись не выбрана")
    }

    function test_loading_mark_clears_its_error() {
        controller.setRecord(record({}))
        controller.failPreview("signal", "a")
        controller.failPreview("spectrum", "b")
        controller.beginSignalLoading()
        compare(controller.signalError, "")
        compare(controller.spectrumError, "b")
        controller.beginPreviewLoading()
        compare(controller.spectrumError, "")
    }

    function test_short_preview_never_replaces_a_series_data() {
        return [
            { tag: "spectrum, 1 point", kind: "spectrum", answer: points([7]) },
            { tag: "spectrum, none", kind: "spectrum", answer: [] },
            { tag: "spectrum, outside the band", kind: "spectrum", answer: points([5000, 6000]) },
            { tag: "signal, 1 point", kind: "signal", answer: points([7]) },
            { tag: "signal, not a list", kind: "signal", answer: "text" }
        ]
    }

    function test_short_preview_never_replaces_a_series(data) {
        const spectrum = points([10, 20, 30, 40])
        const signal = points([0, 1, 2])
        controller.setRecord(record({ spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 100 }))
        controller.applySpectrumPreview(spectrum, { minimumFrequency: 0 })
        controller.applySignalPreview(signal, { startSample: 0, sampleCount: 3 })
        const spectrumMetadata = controller.spectrumMetadata
        const signalMetadata = controller.signalMetadata
        updatedSpy.clear()
        controller.beginPreviewLoading()
        if (data.kind === "spectrum")
            controller.applySpectrumPreview(data.answer, { minimumFrequency: 1 })
        else
            controller.applySignalPreview(data.answer, { startSample: 1 })
        compare(controller.spectrumPoints, spectrum)
        compare(controller.signalPoints, signal)
        compare(controller.spectrumMetadata, spectrumMetadata)
        compare(controller.signalMetadata, signalMetadata)
        compare(data.kind === "spectrum" ? controller.spectrumLoading : controller.signalLoading, false)
        compare(data.kind === "spectrum" ? controller.signalLoading : controller.spectrumLoading, true)
        compare(updatedSpy.count, 0)
    }

    function test_short_preview_replaces_an_empty_series() {
        controller.setRecord(record({}))
        controller.applySpectrumPreview(points([7]), { a: 1 })
        compare(controller.spectrumPoints.length, 1)
        compare(controller.spectrumMetadata.a, 1)
        compare(updatedSpy.count, 2)
    }

    function test_failure_keeps_the_series() {
        controller.setRecord(record({}))
        controller.applySpectrumPreview(points([1, 2, 3]), { minimumFrequency: 1 })
        controller.beginSpectrumLoading()
        controller.failPreview("spectrum", 42)
        compare(controller.spectrumPoints.length, 3)
        compare(controller.spectrumMetadata.minimumFrequency, 1)
        compare(controller.spectrumError, "42")
        compare(controller.spectrumLoading, false)
        compare(controller.signalError, "")
    }

    function test_embedded_spectrum_metadata() {
        controller.setRecord(record({ spectrumMinimumFrequency: 2, spectrumMaximumFrequency: 8 }))
        controller.useEmbeddedSpectrum(points([1, 2, 5, 8, 9]))
        compare(controller.spectrumMetadata, { source: "result-plots", exact: true, returnedPoints: 3,
                                               minimumFrequency: 2, maximumFrequency: 8 })
        controller.useEmbeddedSpectrum([])
        compare(controller.spectrumPoints, [])
        compare(controller.spectrumMetadata.returnedPoints, 0)
        verify(isNaN(controller.spectrumMetadata.minimumFrequency))
        verify(isNaN(controller.spectrumMetadata.maximumFrequency))
        compare(updatedSpy.count, 3)
    }

    function test_safe_array_data() {
        return [
            { tag: "missing", value: undefined, result: [] },
            { tag: "null", value: null, result: [] },
            { tag: "number", value: 5, result: [] },
            { tag: "text", value: "abc", result: [] },
            { tag: "object without length", value: { a: 1 }, result: [] },
            { tag: "negative length", value: { length: -1 }, result: [] },
            { tag: "length not a number", value: { length: "many" }, result: [] },
            { tag: "list-like", value: { length: 2, 0: "a", 1: "b" }, result: ["a", "b"] },
            { tag: "list", value: [1, null], result: [1, null] }
        ]
    }

    function test_safe_array(data) {
        compare(controller.safeArray(data.value), data.result)
    }

    function test_safe_array_keeps_a_list() {
        const list = [1]
        verify(controller.safeArray(list) === list)
    }

    // Points with NaN, text, nulls and missing fields pass without a warning.
    function test_bad_points() {
        const bad = [null, { x: NaN, y: 1 }, { x: "12", y: "3" }, "point", { y: 2 }, undefined, { x: 20, y: null },
                     { x: 30, y: 5 }]
        controller.setRecord(record({ spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 100, spectrumPoints: bad,
                                      signalPoints: bad, scalarValues: "none" }))
        compare(controller.spectrumPoints.map(p => Number(p.x)), [12, 20, 30])
        compare(controller.signalPoints.length, bad.length)
        compare(controller.scalarValues, [])
        compare(controller.nearestIndexInPoints(bad, 21), 6)
        const range = controller.spectrumRangeForPoints(bad)
        compare(range.minimum, 12)
        compare(range.maximum, 30)
        compare(controller.nearestPeakInPoints("points", 1, 1, false), null)
        controller.setRecord(record({ key: "r2", spectrumPoints: "text", signalPoints: { length: 2, 0: { x: 0, y: 0 }, 1: { x: 1, y: 1 } } }))
        compare(controller.spectrumPoints, [])
        compare(controller.signalPoints.map(p => p.x), [0, 1])
    }

    function test_metadata_missing_fields() {
        controller.setRecord(record({}))
        controller.applySpectrumPreview(points([1, 2, 3]), undefined)
        compare(controller.spectrumMetadata, null)
        controller.applySignalPreview(points([0, 1]), null)
        compare(controller.signalMetadata, null)
        compare(controller.signalRangeCache, [])
        compare(controller.requestSpectrumRange(1, 2, 0), false)
        compare(controller.requestSignalRange(0, 1, 0), false)
        compare(controller.signalSampleRange(0, 1), null)
    }

    function test_visible_series_and_range() {
        controller.setRecord(record({ spectrumPoints: points([10, 20, 30]) }))
        controller.comparisonSpectra = [
            { key: "c1", label: "C1", points: points([5, 15]), color: "#111111" },
            { key: "c2", label: "C2", points: points([1, 100]), color: "#222222", visible: false },
            { key: "c3", label: "C3", points: points([0, 200]), color: "#333333", detached: true },
            { key: controller.currentRecordKey, label: "self", points: points([0, 300]) },
            { key: "c4", label: "C4", points: [], color: "#444444" },
            { key: "c5", label: "C5", points: [{ x: NaN, y: 1 }, null], color: "#555555" }
        ]
        const series = controller.visibleSpectrumSeries()
        compare(series.map(s => s.key), [controller.currentRecordKey, "c1", "c5"])
        compare(series[0].label, "P0 · 12:00")
        compare(series[0].color, controller.primarySpectrumColor)
        compare(series[0].primary, true)
        compare(series[1].primary, false)
        compare(controller.visibleSpectrumRange(), { minimum: 5, maximum: 30 })
        controller.primarySpectrumVisible = false
        compare(controller.visibleSpectrumRange(), { minimum: 5, maximum: 15 })
        controller.comparisonSpectra = []
        const none = controller.visibleSpectrumRange()
        verify(isNaN(none.minimum) && isNaN(none.maximum))
    }

    function test_nearest_peak_data() {
        // Peaks at 2 (amplitude 5), 4 (amplitude 9), 6 (amplitude 9), 9 (amplitude 1, not significant).
        return [
            { tag: "nearest wins", target: 3.9, window: 5, significant: false, frequency: 4 },
            { tag: "equal distance, higher amplitude", target: 3, window: 5, significant: false, frequency: 4 },
            { tag: "equal distance, equal amplitude keeps the first", target: 5, window: 5, significant: false,
              frequency: 4 },
            { tag: "outside the window", target: 30, window: 2, significant: false, frequency: null },
            { tag: "insignificant peak", target: 9, window: 0.5, significant: false, frequency: 9 },
            { tag: "significance required", target: 9, window: 0.5, significant: true, frequency: null },
            { tag: "window not a number", target: 4, window: "wide", significant: false, frequency: null }
        ]
    }

    function test_nearest_peak(data) {
        const ys = [0.01, 0.01, 5, 0.01, 9, 0.01, 9, 0.01, 0.01, 0.02, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01]
        const spectrum = ys.map((y, i) => ({ x: i, y: y }))
        const peak = controller.nearestPeakInPoints(spectrum, data.target, data.window, data.significant)
        if (data.frequency === null) {
            compare(peak, null)
            return
        }
        compare(peak.frequency, data.frequency)
        compare(peak.index, data.frequency)
        compare(peak.amplitude, ys[data.frequency])
        compare(peak.distance, Math.abs(data.frequency - data.target))
    }

    function test_point_cache_is_emptied_with_the_spectrum() {
        const first = points([1, 2, 3])
        controller.setRecord(record({ spectrumPoints: first }))
        compare(controller.spectrumRangeForPoints(first).maximum, 3)
        verify(controller.spectrumPointCache.entries.map.has(first))
        controller.applySpectrumPreview(points([4, 5]), {})
        verify(!controller.spectrumPointCache.entries.map.has(first))
    }

    // Every forwarding function of the facade reaches the function of the
    // same name on its target with the same arguments, and returns its result.
    function test_facade_data() {
        const comparison = [
            ["recordDisplayLabel", 1, true], ["comparisonIndexByKey", 1, true],
            ["appendEmbeddedComparisonRecords", 1, true], ["addComparisonResult", 2, true],
            ["prepareComparisonDrag", 2, true], ["registerSpectrumDropTarget", 1, true],
            ["finishComparisonDragAt", 2, true], ["addPendingComparisonResult", 0, true],
            ["detachComparisonSpectrum", 1, true], ["restoreDetachedComparisonSpectrum", 1, true],
            ["clearComparisonSpectra", 1, false], ["applyComparisonSpectrumPreview", 2, false],
            ["failComparisonSpectrumPreview", 1, false], ["beginComparisonDrag", 0, false],
            ["cancelComparisonDrag", 0, false], ["unregisterSpectrumDropTarget", 1, false],
            ["setComparisonSpectrumVisible", 2, false], ["setAllSpectraVisible", 1, false],
            ["setComparisonSpectrumColor", 2, false], ["removeComparisonSpectrum", 1, false],
            ["comparisonColor", 1, true], ["appendComparisonRecord", 2, true]
        ]
        const markers = [
            ["nextMarkerColor", 0], ["addBand", 0], ["addBandRange", 2], ["addHarmonic", 2], ["addNextHarmonic", 1],
            ["removeHarmonicOrder", 2], ["setHarmonicCount", 2], ["hasHarmonicAtMaximum", 0],
            ["addHarmonicModulation", 2], ["updateHarmonicModulation", 4], ["removeHarmonicModulation", 2],
            ["updateHarmonicFrequency", 4], ["spectrumMaximumAmplitudeFrequency", 0], ["dominantSpectrumPeak", 0],
            ["nearestSpectrumPeak", 3], ["peakSearchTolerance", 1], ["harmonicPeakFrequency", 2], ["removeBand", 1],
            ["removeHarmonic", 1], ["rmsForPoints", 3], ["calculateBandRms", 2], ["spectrumCursorMetrics", 1],
            ["spectrumSeriesMetrics", 1], ["spectrumSeriesMetricsForFrequencies", 1], ["bandSeriesMetrics", 3],
            ["localCursorHalfWindowForPoints", 2], ["localCursorHalfWindow", 1], ["spectrumMinimumX", 0],
            ["spectrumMaximumX", 0], ["recordKey", 1], ["firstNonEmpty", 2], ["modelToArray", 1],
            ["copyMarkerArray", 1], ["markerFrequencyExists", 2], ["bandRangeExists", 3],
            ["applySingleHarmonicMarkersToExceedances", 2], ["maximumSpectrumPoint", 1],
            ["applySingleHarmonicMarkerToRecordMaximum", 1], ["applySingleHarmonicMarkerToRecordRange", 3],
            ["applySingleHarmonicMarkerToRecordExceedance", 1], ["applySingleBandMarkerToRecordRange", 3],
            ["clearMarkersForRecord", 1], ["applyMarkerToRecords", 5], ["cloneAnalysisStates", 1],
            ["markerWorkingStates", 0], ["beginMarkerBatch", 0], ["commitMarkerBatch", 0],
            ["undoLastMarkerApplication", 0], ["restoreCalculatedHarmonics", 0], ["markerStateForRecordKey", 1],
            ["replaceMarkerStateForRecordKey", 2]
        ].map(row => [row[0], row[1], true]).concat([
            ["updateBand", 3, false], ["selectMarker", 2, false], ["clearMarkers", 1, false],
            ["publishMarkerStates", 2, false], ["rollbackMarkerBatch", 0, false], ["saveCurrentMarkers", 0, false],
            ["restoreCurrentMarkers", 1, false]
        ])
        return comparison.map(row => ({ tag: "comparison " + row[0], target: "comparison", name: row[0],
                                         arity: row[1], returns: row[2] }))
            .concat(markers.map(row => ({ tag: "markers " + row[0], target: "markers", name: row[0],
                                          arity: row[1], returns: row[2] })))
    }

    function test_facade(data) {
        const target = { calls: [] }
        target[data.name] = function () {
            target.calls.push({ name: data.name, args: Array.prototype.slice.call(arguments) })
            return "answer:" + data.name
        }
        if (data.target === "comparison")
            controller.comparisonControllerObject = target
        else
            controller.markerControllerObject = target
        verify(typeof controller[data.name] === "function", data.name)
        const args = []
        for (let i = 0; i < data.arity; ++i)
            args.push({ argument: i })
        const result = controller[data.name].apply(controller, args)
        compare(target.calls.length, 1)
        compare(target.calls[0].name, data.name)
        compare(target.calls[0].args.length, data.arity)
        for (let i = 0; i < data.arity; ++i)
            verify(target.calls[0].args[i] === args[i], "argument " + i)
        compare(result, data.returns ? "answer:" + data.name : undefined)
    }

    // The markers of the record being left are saved before the switch (once
    // the store is ready) and those of the new record restored after it.
    function test_record_switch_marker_hooks_data() {
        return [
            // The store is loaded first, which fills the models without
            // importing calculated markers.
            { tag: "store not ready", ready: false, record: { key: "a" },
              calls: ["restoreCurrentMarkers(false)", "recordKey", "restoreCurrentMarkers(undefined)"] },
            { tag: "store ready", ready: true, record: { key: "a" },
              calls: ["saveCurrentMarkers", "recordKey", "restoreCurrentMarkers(undefined)"] },
            { tag: "no record", ready: true, record: null,
              calls: ["saveCurrentMarkers", "recordKey", "restoreCurrentMarkers(undefined)"] }
        ]
    }

    function test_record_switch_marker_hooks(data) {
        const calls = []
        const statuses = []
        controller.markerControllerObject = {
            recordKey: record => { calls.push("recordKey"); return record ? "k:" + record.key : "" },
            saveCurrentMarkers: () => calls.push("saveCurrentMarkers"),
            restoreCurrentMarkers: importCalculated => {
                calls.push("restoreCurrentMarkers(" + importCalculated + ")")
                if (importCalculated !== false)
                    statuses.push(controller.statusMessage)
            }
        }
        controller.markerStoreReady = data.ready
        controller.setRecord(data.record)
        compare(calls, data.calls)
        compare(controller.currentRecordKey, data.record ? "k:a" : "")
        // Restoring runs after the record's state is in place.
        compare(statuses, [data.record ? "Вкладка графика не выбрана" : "Запись не выбрана"])
    }

    // Without a marker side its calls answer nothing and the storage key
    // comes from the record's own fields.
    function test_without_marker_side() {
        controller.markerControllerObject = null
        compare(controller.addBand(), undefined)
        compare(controller.recordKey(null), "")
        compare(controller.recordKey({ markerStorageKey: "plot\u001fa" }), "plot\u001fa")
        compare(controller.recordKey({ key: "k" }), "key\u001fk")
        compare(controller.recordKey({}), "")
        compare(controller.activeMarkerRecordKey(), "")
        controller.setRecord(record({}))
        compare(controller.activeMarkerRecordKey(), "key\u001fr1")
    }
}
