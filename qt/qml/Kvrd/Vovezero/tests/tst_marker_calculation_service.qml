import QtQuick
import QtTest
import Kvrd.Vovezero

// The marker calculations over the spectra that a real analysis controller
// shows: the peak search window, the nearest peak across series, harmonic
// frequencies, band values, readings, the cursor window and duplicates.
TestCase {
    name: "MarkerCalculationService"

    AnalysisController {
        id: controller
    }

    MarkerCalculationService {
        id: service
        analysis: controller
    }

    Component {
        id: serviceComponent
        MarkerCalculationService {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function cleanup() {
        controller.setRecord(null)
    }

    // Points x = first, first + step, … with amplitude `base`, and the given
    // spikes ({x, y}) on the grid.
    function grid(first, step, count, base, spikes) {
        const points = []
        for (let i = 0; i < count; ++i)
            points.push({ x: first + i * step, y: base })
        for (const spike of spikes || []) {
            const index = Math.round((spike.x - first) / step)
            points[index] = { x: points[index].x, y: spike.y }
        }
        return points
    }

    // The primary spectrum and comparison spectra as the controller shows them.
    function show(primary, comparisons) {
        controller.setRecord({ key: "primary", spectrumPoints: primary })
        controller.comparisonSpectra = (comparisons || []).map((points, i) => ({
            key: "comparison" + i, label: "Сравнение " + (i + 1), points: points, color: "#00aa00"
        }))
        compare(controller.visibleSpectrumSeries().length, (primary.length > 0 ? 1 : 0) + (comparisons || []).length)
    }

    function test_tolerance_follows_the_densest_series() {
        // Nothing visible: the smallest span.
        fuzzyCompare(service.peakSearchTolerance(10), 3e-6, 1e-12)
        show(grid(0, 1, 101, 0.1), [grid(0, 0.2, 1001, 0.1)])
        // Span 0..200 over 1001 points: three spacings of 0.2.
        fuzzyCompare(service.peakSearchTolerance(10), 0.6, 1e-9)
        // Two points over 0..1: at least a ten-thousandth of the span.
        show([{ x: 0, y: 1 }, { x: 1, y: 2 }])
        fuzzyCompare(service.peakSearchTolerance(0), 3, 1e-9)
    }

    function test_nearest_peak_across_series_data() {
        return [
            { tag: "larger amplitude at equal distance", a: { x: 49.6, y: 2 }, b: { x: 50.4, y: 3 }, expected: 50.4 },
            { tag: "earlier series on a full tie", a: { x: 49.6, y: 3 }, b: { x: 50.4, y: 3 }, expected: 49.6 },
            { tag: "nearer beats louder", a: { x: 49.8, y: 1 }, b: { x: 50.4, y: 5 }, expected: 49.8 },
            { tag: "outside the window", a: { x: 40, y: 3 }, b: { x: 60, y: 3 }, expected: NaN }
        ]
    }

    function test_nearest_peak_across_series(data) {
        show(grid(0, 0.2, 501, 0.1, [data.a]), [grid(0, 0.2, 501, 0.1, [data.b])])
        const found = service.nearestSpectrumPeak(50, 1, true)
        if (isNaN(data.expected))
            verify(isNaN(found), String(found))
        else
            fuzzyCompare(found, data.expected, 1e-9)
        // The default asks for significant peaks: the flat floor has none.
        if (isNaN(data.expected))
            verify(isNaN(service.nearestSpectrumPeak(50, 1)))
    }

    // A rising spectrum has no local maximum: without significance the
    // nearest line answers; with it nothing does.
    function test_nearest_peak_falls_back_to_points() {
        const rising = []
        for (let i = 0; i <= 100; ++i)
            rising.push({ x: i, y: i })
        show(rising)
        compare(service.nearestSpectrumPeak(42.3, 0, false), 42)
        verify(isNaN(service.nearestSpectrumPeak(42.3, 0, true)))
        verify(isNaN(service.nearestSpectrumPeak(NaN, 1, false)))
        verify(isNaN(service.nearestSpectrumPeak("", 1, false)))
        compare(service.nearestSpectrumPeak("42.3", 0, false), 42)
    }

    function test_maximum_and_harmonic_frequency() {
        verify(isNaN(service.spectrumMaximumAmplitudeFrequency()))
        show(grid(100, 1, 101, 0.1, [{ x: 120, y: 4 }]), [grid(100, 1, 101, 0.1, [{ x: 150, y: 4 }, { x: 170, y: 5 }])])
        compare(service.spectrumMaximumAmplitudeFrequency(), 170)
        compare(service.dominantSpectrumPeak(), 170)
        // Order 1 is the base frequency even outside the visible range.
        compare(service.harmonicPeakFrequency(50, 1), 50)
        compare(service.harmonicPeakFrequency(50, 0), 50)
        compare(service.harmonicPeakFrequency(50, 3), 150)
        compare(service.harmonicPeakFrequency(50, 4), 200)
        verify(isNaN(service.harmonicPeakFrequency(50, 5)))
        verify(isNaN(service.harmonicPeakFrequency(NaN, 1)))
    }

    // Lines at 0, 10, 20 and 30 Hz with amplitudes 1, 1, 2 and 3.
    function lines(sorted) {
        const points = [{ x: 0, y: 1 }, { x: 10, y: 1 }, { x: 20, y: 2 }, { x: 30, y: 3 }]
        return sorted ? points : [points[2], points[0], points[3], points[1]]
    }

    function test_band_values_data() {
        const rows = [
            { tag: "one line", left: 5, right: 15, rms: NaN, peak: NaN, density: NaN, mean: 1 },
            { tag: "no line", left: 11, right: 19, rms: NaN, peak: NaN, density: NaN, mean: NaN },
            { tag: "two lines with 0 Hz", left: 0, right: 10, rms: 1, peak: 1, density: 0.1, mean: 1 },
            { tag: "all lines", left: 0, right: 30, rms: Math.sqrt(7.5), peak: 3, density: 0.6, mean: Math.sqrt(15 / 4) },
            { tag: "edges included", left: 10, right: 20, rms: Math.sqrt(2.5), peak: 2, density: 0.3, mean: Math.sqrt(2.5) },
            { tag: "reversed edges", left: 30, right: 10, rms: Math.sqrt(7), peak: 3, density: 0.6, mean: NaN }
        ]
        const result = []
        for (const row of rows) {
            result.push(Object.assign({}, row, { tag: row.tag + " sorted", sorted: true }))
            result.push(Object.assign({}, row, { tag: row.tag + " unsorted", sorted: false }))
        }
        return result
    }

    function sameValue(actual, expected, what) {
        if (isNaN(expected))
            verify(isNaN(actual), what + ": " + actual)
        else
            fuzzyCompare(actual, expected, 1e-12)
    }

    function test_band_values(data) {
        const points = lines(data.sorted)
        compare(service.pointsSortedByX(points), data.sorted)
        sameValue(service.bandValueForPoints(points, data.left, data.right, "rms"), data.rms, "rms")
        sameValue(service.bandValueForPoints(points, data.left, data.right, "other"), data.rms, "other kind")
        sameValue(service.bandValueForPoints(points, data.left, data.right, "peak"), data.peak, "peak")
        sameValue(service.bandValueForPoints(points, data.left, data.right, "power density"), data.density, "density")
        if (data.left <= data.right)
            sameValue(service.rmsForPoints(points, data.left, data.right), data.mean, "mean")
    }

    // Bad points are skipped; text numbers count as numbers.
    function test_band_values_skip_bad_points() {
        const points = [{ x: 10, y: 1 }, null, { x: NaN, y: 5 }, { x: 12, y: NaN }, { x: "14", y: "1" }, { y: 9 }]
        verify(!service.pointsSortedByX(points))
        fuzzyCompare(service.bandValueForPoints(points, 0, 20, "rms"), 1, 1e-12)
        compare(service.bandValueForPoints(points, 0, 20, "peak"), 1)
        fuzzyCompare(service.rmsForPoints(points, 0, 20), 1, 1e-12)
    }

    function test_band_series_metrics() {
        show(lines(true), [[{ x: 0, y: 2 }, { x: 10, y: 2 }]])
        compare(service.bandSeriesMetrics(100, 100, "rms"), [])
        compare(service.bandSeriesMetrics(NaN, 100, "rms"), [])
        const readings = service.bandSeriesMetrics(10, 0, "peak")
        compare(readings.length, 2)
        compare([readings[0].key, readings[0].primary, readings[0].y], [controller.currentRecordKey, true, 1])
        compare([readings[1].key, readings[1].label, readings[1].color, readings[1].primary, readings[1].y],
                ["comparison0", "Сравнение 1", "#00aa00", false, 2])
        fuzzyCompare(service.calculateBandRms(0, 30), Math.sqrt(7.5), 1e-12)
    }

    function test_readings_at_frequencies() {
        show(lines(true), [[{ x: 20, y: 5 }, { x: 40, y: 6 }]])
        const readings = service.spectrumSeriesMetricsForFrequencies([9, 35, NaN])
        compare(readings.length, 3)
        compare([readings[0][0].x, readings[0][0].y], [10, 1])
        compare(readings[0][1].x, 9)
        verify(isNaN(readings[0][1].y))
        compare([readings[1][0].x, readings[1][1].x, readings[1][1].y], [35, 40, 6])
        verify(isNaN(readings[1][0].y))
        verify(isNaN(readings[2][0].y) && isNaN(readings[2][1].y))
        compare(service.spectrumSeriesMetrics(20).map(r => r.y), [2, 5])
        compare(service.spectrumSeriesMetricsForFrequencies(undefined), [])
    }

    function cursorPoints() {
        return [{ x: 0, y: 1 }, { x: 1, y: 2 }, { x: 1.5, y: 3 }, { x: 1.75, y: 4 }, { x: 3, y: 5 }]
    }

    // The window is 1.5 times the nearer neighbour's distance.
    function test_cursor_window() {
        const empty = service.spectrumCursorMetrics(1)
        compare(empty.frequency, 1)
        verify(isNaN(empty.amplitude) && isNaN(empty.rms))
        show(cursorPoints())
        fuzzyCompare(service.localCursorHalfWindowForPoints(cursorPoints(), 2), 0.375, 1e-12)
        fuzzyCompare(service.localCursorHalfWindowForPoints(cursorPoints(), 4), 1.875, 1e-12)
        compare(service.localCursorHalfWindowForPoints([{ x: 1, y: 1 }], 0), 1e-6)
        // Equal x: the mean spacing of the range.
        fuzzyCompare(service.localCursorHalfWindowForPoints([{ x: 1, y: 1 }, { x: 1, y: 1 }, { x: 3, y: 1 }], 0),
                     1.5, 1e-12)
        const reading = service.spectrumCursorMetrics(1.45)
        compare([reading.frequency, reading.amplitude], [1.5, 3])
        fuzzyCompare(reading.windowLeft, 1.125, 1e-12)
        fuzzyCompare(reading.windowRight, 1.875, 1e-12)
        fuzzyCompare(reading.rms, Math.sqrt((9 + 16) / 2), 1e-12)
    }

    // A stand-in analysis object with a point RMS provider over the real
    // controller's spectra.
    function analysisWithProvider(provider) {
        return {
            spectrumPointCache: controller.spectrumPointCache,
            pointRmsProvider: provider,
            visibleSpectrumSeries: () => controller.visibleSpectrumSeries(),
            visibleSpectrumRange: () => controller.visibleSpectrumRange(),
            nearestIndexInPoints: (points, f) => controller.nearestIndexInPoints(points, f),
            spectrumRangeForPoints: points => controller.spectrumRangeForPoints(points),
            activeMarkerRecord: () => ({ key: "primary" })
        }
    }

    function test_cursor_point_rms_provider_data() {
        return [
            { tag: "answers", provider: (record, f) => record.key === "primary" && f === 1.5 ? 7 : NaN, rms: 7,
              window: false },
            { tag: "throws", provider: () => { throw new Error("broken") }, rms: Math.sqrt(12.5), window: true },
            { tag: "not a number", provider: () => "x", rms: Math.sqrt(12.5), window: true }
        ]
    }

    function test_cursor_point_rms_provider(data) {
        show(cursorPoints())
        const stand = createTemporaryObject(serviceComponent, this, { analysis: analysisWithProvider(data.provider) })
        const reading = stand.spectrumCursorMetrics(1.5)
        fuzzyCompare(reading.rms, data.rms, 1e-12)
        compare(isFinite(reading.windowLeft), data.window)
    }

    function test_duplicates_data() {
        return [
            { tag: "same", f: 1000, duplicate: true },
            { tag: "0.0009 above", f: 1000.0009, duplicate: true },
            { tag: "0.0009 below", f: 999.9991, duplicate: true },
            { tag: "0.0011 above", f: 1000.0011, duplicate: false },
            { tag: "text number", f: "1000.0005", duplicate: true },
            { tag: "NaN", f: NaN, duplicate: false }
        ]
    }

    function test_duplicates(data) {
        const markers = [{ frequency: "abc" }, null, { frequency: 1000 }]
        compare(service.markerFrequencyExists(markers, data.f), data.duplicate)
        const bands = [{ leftFrequency: 1000, rightFrequency: 2000 }, {}]
        compare(service.bandRangeExists(bands, data.f, 2000), Math.abs(Number(data.f) - 1000) <= 0.002)
        verify(!service.bandRangeExists(bands, 1000, 2000.003))
        verify(!service.markerFrequencyExists(undefined, 1000))
    }
}
