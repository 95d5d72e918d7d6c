import QtQuick
import QtTest
import Kvrd.Vovezero

// Range requests of the analysis controller after zoom and pan, and its cache
// of recent signal previews.
TestCase {
    name: "AnalysisRangeRequests"

    Component {
        id: controllerComponent
        AnalysisController {}
    }

    SignalSpy {
        id: spectrumSpy
        signalName: "spectrumRangeRequested"
    }
    SignalSpy {
        id: signalSpy
        signalName: "signalRangeRequested"
    }
    SignalSpy {
        id: cancelSpy
        signalName: "signalRangeRequestCancellationRequested"
    }
    SignalSpy {
        id: updatedSpy
        signalName: "analysisUpdated"
    }

    property var controller: null

    function init() {
        failOnWarning(/.*/)
        controller = createTemporaryObject(controllerComponent, this)
        for (const spy of [spectrumSpy, signalSpy, cancelSpy, updatedSpy]) {
            spy.clear()
            spy.target = controller
        }
    }

    function series(count, start) {
        const result = []
        for (let i = 0; i < count; ++i)
            result.push({ x: (start || 0) + i, y: Math.sin(i) })
        return result
    }

    function selectSpectrum(recordFields, metadata) {
        const record = { key: "r" }
        for (const name of Object.keys(recordFields))
            record[name] = recordFields[name]
        controller.setRecord(record)
        controller.applySpectrumPreview(series(10, 100), metadata)
        spectrumSpy.clear()
    }

    // Full band 0 to 1000 Hz from the record unless a row says otherwise.
    function test_spectrum_range_data() {
        const band = { spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 1000 }
        return [
            { tag: "margins of half the width", record: band, metadata: {}, from: 100, to: 200, limit: 1000,
              request: [50, 250, 2000] },
            { tag: "clamped to the full band", record: band, metadata: {}, from: -50, to: 10, limit: 1000,
              request: [0, 15, 1500] },
            { tag: "widened around the resolution", record: band, metadata: { frequencyResolution: 0.5 },
              from: 100, to: 100.2, limit: 0, request: [99.05, 101.15, 8192] },
            { tag: "widened at the lower edge", record: band, metadata: { frequencyResolution: 0.5 },
              from: 0, to: 0.2, limit: 4096, request: [0, 1.55, 6349] },
            { tag: "resolution margin wins", record: band, metadata: { frequencyResolution: 10 },
              from: 500, to: 521, limit: 1000, request: [489, 532, 2048] },
            { tag: "budget floor", record: band, metadata: {}, from: 400, to: 500, limit: 100,
              request: [350, 550, 512] },
            { tag: "budget ceiling", record: band, metadata: {}, from: 400, to: 500, limit: 1e6,
              request: [350, 550, 8192] },
            { tag: "limit not a number", record: band, metadata: {}, from: 400, to: 500, limit: "many",
              request: [350, 550, 8192] },
            { tag: "band from the metadata", record: {},
              metadata: { fullMinimumFrequency: 10, fullMaximumFrequency: 500 }, from: 0, to: 20, limit: 1000,
              request: [10, 25, 1500] },
            { tag: "full maximum from the metadata", record: { spectrumMinimumFrequency: 100 },
              metadata: { fullMaximumFrequency: 300 }, from: 200, to: 300, limit: 1000,
              request: [150, 300, 1500] },
            { tag: "shown band does not cover", record: band, metadata: { minimumFrequency: 60, maximumFrequency: 1000 },
              from: 100, to: 200, limit: 1000, request: [50, 250, 2000] },
            { tag: "shown band covers", record: band, metadata: { minimumFrequency: 50, maximumFrequency: 250 },
              from: 100, to: 200, limit: 1000, request: null },
            { tag: "covered within the tolerance", record: band,
              metadata: { minimumFrequency: 50.0000005, maximumFrequency: 249.9999995 },
              from: 100, to: 200, limit: 1000, request: null },
            { tag: "exact spectrum", record: band, metadata: { exact: true }, from: 100, to: 200, limit: 1000,
              request: null },
            { tag: "embedded spectrum", record: band, metadata: { source: "result-plots" }, from: 100, to: 200,
              limit: 1000, request: null },
            { tag: "no full band", record: {}, metadata: {}, from: 100, to: 200, limit: 1000, request: null },
            { tag: "inverted window", record: band, metadata: {}, from: 200, to: 100, limit: 1000, request: null },
            { tag: "window outside the band", record: band, metadata: {}, from: 2000, to: 3000, limit: 1000,
              request: null },
            { tag: "window not a number", record: band, metadata: {}, from: "a", to: 100, limit: 1000,
              request: null }
        ]
    }

    function test_spectrum_range(data) {
        selectSpectrum(data.record, data.metadata)
        const emitted = controller.requestSpectrumRange(data.from, data.to, data.limit)
        compare(emitted, data.request !== null)
        if (data.request === null) {
            compare(spectrumSpy.count, 0)
            compare(controller.spectrumLoading, false)
            return
        }
        compare(spectrumSpy.count, 1)
        const args = spectrumSpy.signalArguments[0]
        fuzzyCompare(args[0], data.request[0], 1e-9)
        fuzzyCompare(args[1], data.request[1], 1e-9)
        compare(args[2], data.request[2])
        compare(controller.spectrumLoading, true)
        compare(controller.statusMessage, "Загрузка спектра…")
    }

    function test_spectrum_range_refusals_without_record_or_after_embedded() {
        compare(controller.requestSpectrumRange(1, 2, 0), false)
        controller.setRecord({ key: "r", spectrumMinimumFrequency: 0, spectrumMaximumFrequency: 1000 })
        controller.useEmbeddedSpectrum(series(10, 100))
        compare(controller.requestSpectrumRange(100, 200, 0), false)
        compare(spectrumSpy.count, 0)
    }

    function selectSignal(metadata) {
        controller.setRecord({ key: "s" })
        controller.applySignalPreview(series(100), metadata)
    }

    function wholeMetadata(fields) {
        const metadata = { startSample: 0, sampleCount: 100000, totalSamples: 100000, sampleRate: 1000,
                           mode: "decimated" }
        for (const name of Object.keys(fields || {}))
            metadata[name] = fields[name]
        return metadata
    }

    function test_signal_sample_range_data() {
        return [
            { tag: "widened to four samples", metadata: wholeMetadata(), from: 1.0001, to: 1.0002,
              range: { start: 998, end: 1002, count: 4 } },
            { tag: "plain window", metadata: wholeMetadata(), from: 1, to: 2.0005,
              range: { start: 1000, end: 2001, count: 1001 } },
            { tag: "negative start", metadata: wholeMetadata(), from: -1, to: 0.5, range: { start: 0, end: 500, count: 500 } },
            { tag: "beyond the end", metadata: wholeMetadata(), from: 200, to: 300,
              range: { start: 99996, end: 100000, count: 4 } },
            { tag: "three samples", metadata: wholeMetadata({ totalSamples: 3, sampleCount: 3 }), from: 0, to: 0.001,
              range: { start: 0, end: 3, count: 3 } },
            { tag: "one sample", metadata: wholeMetadata({ totalSamples: 1, sampleCount: 1 }), from: 0.5, to: 9,
              range: { start: 0, end: 1, count: 1 } },
            { tag: "empty window", metadata: wholeMetadata(), from: 2, to: 2, range: null },
            { tag: "inverted window", metadata: wholeMetadata(), from: 3, to: 2, range: null },
            { tag: "not a number", metadata: wholeMetadata(), from: NaN, to: 2, range: null },
            { tag: "infinite end", metadata: wholeMetadata(), from: 1, to: Infinity, range: null },
            { tag: "no sample rate", metadata: wholeMetadata({ sampleRate: 0 }), from: 1, to: 2, range: null },
            { tag: "no total", metadata: wholeMetadata({ totalSamples: "many" }), from: 1, to: 2, range: null }
        ]
    }

    function test_signal_sample_range(data) {
        selectSignal(data.metadata)
        compare(controller.signalSampleRange(data.from, data.to), data.range)
    }

    function test_signal_sample_range_without_record_or_metadata() {
        compare(controller.signalSampleRange(0, 1), null)
        controller.setRecord({ key: "s" })
        compare(controller.signalSampleRange(0, 1), null)
    }

    function entry(start, count, points, fields) {
        const metadata = { startSample: start, sampleCount: count, totalSamples: 100000, sampleRate: 1000 }
        for (const name of Object.keys(fields || {}))
            metadata[name] = fields[name]
        return { points: points || series(10), metadata: metadata }
    }

    function test_cache_keeps_the_whole_signal_overview() {
        controller.setRecord({ key: "s" })
        controller.cacheSignalRange(series(10), wholeMetadata())
        for (let i = 1; i <= 8; ++i)
            controller.cacheSignalRange(series(10), entry(i * 100, 50).metadata)
        compare(controller.signalRangeCache.map(e => e.startSample), [0, 200, 300, 400, 500, 600, 700, 800])
        controller.cacheSignalRange(series(10), entry(900, 50).metadata)
        compare(controller.signalRangeCache.map(e => e.startSample), [0, 300, 400, 500, 600, 700, 800, 900])
    }

    function test_cache_evicts_the_oldest() {
        controller.setRecord({ key: "s" })
        for (let i = 1; i <= 9; ++i)
            controller.cacheSignalRange(series(10), entry(i * 100, 50).metadata)
        compare(controller.signalRangeCache.map(e => e.startSample), [200, 300, 400, 500, 600, 700, 800, 900])
        // A range cached again moves to the end instead of appearing twice.
        controller.cacheSignalRange(series(10), entry(400, 50).metadata)
        compare(controller.signalRangeCache.map(e => e.startSample), [200, 300, 500, 600, 700, 800, 900, 400])
        controller.maximumSignalRangeCacheEntries = 1
        controller.cacheSignalRange(series(10), entry(1000, 50).metadata)
        compare(controller.signalRangeCache.map(e => e.startSample), [400, 1000])
    }

    function test_cache_refuses_data() {
        return [
            { tag: "one point", points: series(1), metadata: entry(0, 10).metadata },
            { tag: "no metadata", points: series(10), metadata: null },
            { tag: "no start", points: series(10), metadata: { sampleCount: 10 } },
            { tag: "zero count", points: series(10), metadata: entry(0, 0).metadata },
            { tag: "count not a number", points: series(10), metadata: entry(0, "x").metadata }
        ]
    }

    function test_cache_refuses(data) {
        controller.setRecord({ key: "s" })
        controller.cacheSignalRange(data.points, data.metadata)
        compare(controller.signalRangeCache, [])
    }

    function test_record_change_empties_the_cache() {
        selectSignal(wholeMetadata())
        compare(controller.signalRangeCache.length, 1)
        controller.setRecord({ key: "t" })
        compare(controller.signalRangeCache, [])
    }

    // The whole signal (2048 points) and a range of 1000 samples with 100 points.
    function loadWholeAndRange(rangeFields, rangeFirst) {
        controller.setRecord({ key: "s" })
        const whole = series(2048)
        const range = series(100, 1000)
        const rangeMetadata = entry(1000, 1000, range, rangeFields).metadata
        if (rangeFirst) {
            controller.applySignalPreview(range, rangeMetadata)
            controller.applySignalPreview(whole, wholeMetadata())
        } else {
            controller.applySignalPreview(whole, wholeMetadata())
            controller.applySignalPreview(range, rangeMetadata)
        }
        updatedSpy.clear()
        return { whole: whole, range: range }
    }

    function test_restore_uses_an_exact_range_even_when_coarse() {
        const lists = loadWholeAndRange({}, true)
        verify(controller.signalPoints === lists.whole)
        controller.signalLoading = true
        verify(controller.restoreCachedSignalRange(1.0, 2.0, 0))
        verify(controller.signalPoints === lists.range)
        compare(controller.signalMetadata.startSample, 1000)
        compare(controller.signalLoading, false)
        compare(cancelSpy.count, 1)
        compare(updatedSpy.count, 0)
    }

    function test_restore_refuses_a_sparse_covering_range_data() {
        return [
            { tag: "decimated range", fields: {}, restored: false },
            { tag: "raw range", fields: { mode: "raw" }, restored: true }
        ]
    }

    function test_restore_refuses_a_sparse_covering_range(data) {
        const lists = loadWholeAndRange(data.fields, true)
        compare(controller.restoreCachedSignalRange(1.2, 1.5, 0), data.restored)
        verify(controller.signalPoints === (data.restored ? lists.range : lists.whole))
        compare(cancelSpy.count, data.restored ? 1 : 0)
    }

    function test_restore_needs_a_window() {
        loadWholeAndRange({}, false)
        compare(controller.restoreCachedSignalRange(2, 1, 0), false)
        compare(cancelSpy.count, 0)
    }

    function test_request_shows_an_exact_cached_range() {
        const lists = loadWholeAndRange({}, true)
        compare(controller.requestSignalRange(1.0, 2.0, 0), false)
        verify(controller.signalPoints === lists.range)
        compare(signalSpy.count, 0)
        compare(cancelSpy.count, 1)
    }

    function test_request_shows_a_coarser_fallback_while_asking() {
        const lists = loadWholeAndRange({}, false)
        verify(controller.signalPoints === lists.range)
        verify(controller.requestSignalRange(50, 60, 0))
        verify(controller.signalPoints === lists.whole)
        compare(controller.signalMetadata.sampleCount, 100000)
        compare(signalSpy.count, 1)
        compare(Array.from(signalSpy.signalArguments[0]), [50000, 10000, 2048])
        compare(controller.signalLoading, true)
        compare(controller.statusMessage, "Загрузка временного сигнала…")
        compare(cancelSpy.count, 0)
    }

    function test_request_refusals_data() {
        return [
            // The shown raw overview covers every window.
            { tag: "raw shown range covers", whole: { mode: "raw" }, from: 50, to: 60, limit: 0 },
            // 2048 points over 100000 samples: 1024 in a window of 50000, against a budget of 512.
            { tag: "dense enough", whole: {}, from: 0, to: 50, limit: 100 },
            { tag: "no window", whole: {}, from: 5, to: 5, limit: 0 }
        ]
    }

    function test_request_refusals(data) {
        controller.setRecord({ key: "s" })
        controller.applySignalPreview(series(2048), wholeMetadata(data.whole))
        const range = controller.signalSampleRange(data.from, data.to)
        compare(controller.requestSignalRange(data.from, data.to, data.limit), false)
        compare(signalSpy.count, 0)
        compare(cancelSpy.count, range === null ? 0 : 1)
    }

    function test_request_of_the_range_shown() {
        controller.setRecord({ key: "s" })
        controller.applySignalPreview(series(100, 1000), entry(1000, 1000).metadata)
        controller.signalRangeCache = []
        compare(controller.requestSignalRange(1.0, 2.0, 0), false)
        compare(signalSpy.count, 0)
        compare(cancelSpy.count, 1)
    }

    function test_request_budget_data() {
        return [
            { tag: "default", limit: 0, budget: 2048 },
            { tag: "floor", limit: 10, budget: 512 },
            { tag: "ceiling", limit: 99999, budget: 4096 },
            { tag: "rounded", limit: 1000.4, budget: 1000 }
        ]
    }

    function test_request_budget(data) {
        controller.setRecord({ key: "s" })
        controller.applySignalPreview(series(100), wholeMetadata())
        verify(controller.requestSignalRange(10, 20, data.limit))
        compare(Array.from(signalSpy.signalArguments[0]), [10000, 10000, data.budget])
    }
}
