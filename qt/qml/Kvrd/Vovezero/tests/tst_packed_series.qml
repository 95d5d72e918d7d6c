import QtQuick
import QtTest
import Kvrd.Charts 1.0
import Kvrd.Vovezero

// The packed road of every function that walks a series: the same points as
// a script array and packed, as a producer hands them over, give the same
// answer, number for number (Object.is: NaN equals NaN, -0 differs from 0).
TestCase {
    id: testCase
    name: "PackedSeries"
    width: 400
    height: 300

    AnalysisController {
        id: analysis
        markerStore: null
    }

    SpectrumChart {
        id: chart
        width: 400
        height: 300
    }

    SpectrumChart {
        id: controlledChart
        width: 400
        height: 300
        analysisController: analysis
    }

    SpectrumPathCache {
        id: pathCache
    }

    MarkerCalculationService {
        id: markerMath
        analysis: analysis
    }

    SpectrumMultiAxis {
        id: multiAxis
        chart: controlledChart
        visible: false
    }

    function init() {
        failOnWarning(/.?/)
    }

    readonly property var nan: NaN

    // Script points from pairs.
    function pointsOf(pairs) {
        return pairs.map(pair => ({ x: pair[0], y: pair[1] }))
    }

    function flat(list) {
        const values = []
        for (let i = 0; i < list.length; ++i) {
            const item = list[i]
            if (typeof item === "number")
                values.push(item)
            else
                values.push(item.x, item.y)
        }
        return values
    }

    function exactly(actual, expected, what) {
        compare(actual.length, expected.length, what + ": length")
        for (let i = 0; i < expected.length; ++i)
            verify(Object.is(actual[i], expected[i]), what + " [" + i + "]: " + actual[i] + " for " + expected[i])
    }

    function exactlyFields(actual, expected, names, what) {
        for (const name of names) {
            const a = actual[name], e = expected[name]
            if (e !== null && typeof e === "object") {
                verify(a !== null && typeof a === "object", what + "." + name + " missing")
                exactly([a.x, a.y], [e.x, e.y], what + "." + name)
            } else {
                verify(Object.is(a, e), what + "." + name + ": " + a + " for " + e)
            }
        }
    }

    // Series shared by the tables: sorted with peaks, with holes, unsorted.
    function sortedPairs(n) {
        const pairs = []
        for (let i = 0; i < n; ++i)
            pairs.push([i * 0.5, 1e-3 + Math.abs(Math.sin(i * 0.37)) * (1 + (i % 5))])
        return pairs
    }

    function seriesPairs(kind) {
        switch (kind) {
        case "empty": return []
        case "one": return [[3, 2]]
        case "sorted": return sortedPairs(400)
        case "negative": return [[0, -3], [1, 0], [2, -0], [3, 4], [4, 1e-300], [5, 1e300]]
        case "holes": return [[0, 1], [1, nan], [nan, 2], [3, Infinity], [4, 5], [5, -Infinity], [6, 0.5], [7, 8]]
        case "unsorted": return sortedPairs(300).map((pair, i) => [Math.cos(i * 0.1) * i, pair[1]])
        case "ties": return [[0, 2], [1, 2], [1, 2], [2, 1], [3, 2], [3, 2], [4, 0]]
        }
        return []
    }

    readonly property var kinds: ["empty", "one", "sorted", "negative", "holes", "unsorted", "ties"]

    function test_amplitude_conversion_data() {
        const rows = []
        for (const kind of kinds) {
            rows.push({ tag: kind + ": into decibels", kind: kind, scale: "decibel", decibel: false, reference: 1 })
            rows.push({ tag: kind + ": out of decibels", kind: kind, scale: "linear", decibel: true, reference: 2 })
        }
        rows.push({ tag: "reference 1e-6 into decibels", kind: "sorted", scale: "decibel", decibel: false,
                    reference: 1e-6 })
        rows.push({ tag: "zero reference", kind: "sorted", scale: "decibel", decibel: false, reference: 0 })
        rows.push({ tag: "NaN reference, out of decibels", kind: "sorted", scale: "linear", decibel: true,
                    reference: NaN })
        rows.push({ tag: "text reference", kind: "negative", scale: "decibel", decibel: false, reference: "10" })
        rows.push({ tag: "floor 0", kind: "negative", scale: "decibel", decibel: false, reference: 1, floor: 0 })
        return rows
    }

    function test_amplitude_conversion(row) {
        chart.amplitudeScale = row.scale
        chart.decibelFloor = row.floor === undefined ? -200 : row.floor
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        verify(SeriesTools.isPacked(packed))
        const expected = chart.convertedPoints(script, row.decibel, row.reference)
        const actual = chart.convertedPoints(packed, row.decibel, row.reference)
        exactly(flat(actual), flat(expected), "converted")
        if (expected.length > 0)
            verify(SeriesTools.isPacked(actual), "the converted series stays packed")
        // A second call answers from the cache.
        compare(chart.convertedPoints(packed, row.decibel, row.reference), actual)
        chart.decibelFloor = -200
    }

    function test_visible_point_indices_data() {
        const rows = []
        for (const kind of kinds) {
            for (const budget of [2, 7, 40, 10000]) {
                rows.push({ tag: kind + ", budget " + budget, kind: kind, from: -1e9, to: 1e9, budget: budget })
                rows.push({ tag: kind + ", window, budget " + budget, kind: kind, from: 20.2, to: 60.7, budget: budget })
            }
        }
        rows.push({ tag: "window beyond the data", kind: "sorted", from: 5000, to: 6000, budget: 40 })
        rows.push({ tag: "window before the data", kind: "sorted", from: -60, to: -50, budget: 40 })
        rows.push({ tag: "text limits and budget", kind: "sorted", from: "10", to: "90", budget: "33.7" })
        rows.push({ tag: "NaN budget", kind: "sorted", from: 0, to: 100, budget: NaN })
        rows.push({ tag: "NaN limits", kind: "sorted", from: NaN, to: NaN, budget: 40 })
        return rows
    }

    // Without a controller the order comes from a scan, with one from the
    // point cache's metadata; an unsorted series takes the trajectory.
    function test_visible_point_indices(row) {
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        for (const target of [chart, controlledChart]) {
            const expected = target.visiblePointIndices(script, row.from, row.to, row.budget)
            const actual = target.visiblePointIndices(packed, row.from, row.to, row.budget)
            exactly(flat(actual), flat(expected), target === chart ? "scanned" : "from metadata")
            compare(target.pointSeriesSortedByX(packed), target.pointSeriesSortedByX(script))
            exactly(flat(target.trajectoryPointIndices(packed, row.budget)),
                    flat(target.trajectoryPointIndices(script, row.budget)), "trajectory")
        }
    }

    function test_band_filter_data() {
        const rows = []
        for (const kind of kinds)
            rows.push({ tag: kind, kind: kind, minimum: 1, maximum: 60 })
        rows.push({ tag: "no band keeps the series", kind: "holes", minimum: NaN, maximum: 60 })
        rows.push({ tag: "inverted band keeps the series", kind: "sorted", minimum: 60, maximum: 1 })
        rows.push({ tag: "band outside", kind: "sorted", minimum: 1e6, maximum: 2e6 })
        return rows
    }

    function test_band_filter(row) {
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        const record = { spectrumMinimumFrequency: row.minimum, spectrumMaximumFrequency: row.maximum }
        const expected = analysis.filterSpectrumPointsForRecord(script, record)
        const actual = analysis.filterSpectrumPointsForRecord(packed, record)
        exactly(flat(actual), flat(expected), "kept")
        compare(analysis.safeArray(packed).length, script.length)
    }

    function test_point_caches_data() {
        return kinds.map(kind => ({ tag: kind, kind: kind }))
    }

    // Metadata, summary, nearest points and peaks of the point caches.
    function test_point_caches(row) {
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        const cache = SpectrumPointCache.createCache(4)
        const fields = ["length", "sorted", "allXSorted", "minimum", "maximum", "maximumPoint"]
        exactlyFields(cache.metadata(packed), cache.metadata(script), fields, "metadata")
        const summaries = SpectrumPointCache.createSummaryCache(4)
        exactlyFields(summaries.get(packed), summaries.get(script),
                      ["length", "minimumX", "maximumX", "minimumY", "maximumY", "positiveX", "negativeY", "sorted",
                       "maximumPoint"], "summary")
        for (const f of [-10, 0, 0.74, 1, 2.5, 3, 20.25, 199.5, 1e9]) {
            compare(cache.nearest(packed, f), cache.nearest(script, f), "nearest to " + f)
            for (const significant of [false, true]) {
                const expected = analysis.nearestPeakInPoints(script, f, 30, significant)
                const actual = analysis.nearestPeakInPoints(packed, f, 30, significant)
                if (expected === null)
                    compare(actual, null, "no peak near " + f)
                else
                    exactlyFields(actual, expected, ["frequency", "amplitude", "distance", "index"], "peak near " + f)
            }
        }
    }

    function test_cursor_nearest_points_data() {
        return kinds.map(kind => ({ tag: kind, kind: kind }))
    }

    // The cursor's nearest point over a primary and two comparisons (one of
    // its own span, with holes, so that an X outside one series' span still
    // finds the others), with and without a controller: the packed series
    // answer as the script arrays do.
    function test_cursor_nearest_points(row) {
        const primary = seriesPairs(row.kind)
        const doubled = primary.map(pair => [pair[0], 2 * pair[1]])
        const holes = seriesPairs("holes").map(pair => [pair[0] + 10, pair[1]])
        const frequencies = [-10, 0, 0.74, 1, 2.5, 3, 11.5, 13.9, 17, 20.25, 199.5, 1e9, NaN]
        const answers = packed => {
            const lists = [primary, doubled, holes].map(pairs => packed ? testTools.packedPoints(pointsOf(pairs)) // qmllint disable unqualified
                                                                        : pointsOf(pairs))
            analysis.comparisonSpectra = [{ key: "d", label: "D", color: "#00aa00", points: lists[1] },
                                          { key: "h", label: "H", color: "#0000aa", points: lists[2] }]
            controlledChart.points = lists[0]
            chart.points = lists[0]
            const found = []
            for (const target of [chart, controlledChart]) {
                target.cursorVisible = true
                for (const f of frequencies) {
                    const point = target.nearestVisiblePoint(f)
                    found.push(point === null ? "none" : point.x, point === null ? "none" : point.y)
                    target.cursorX = f
                    target.refreshCursorSeriesReadings()
                    for (const reading of target.cursorSeriesReadings)
                        found.push(reading.key, reading.x, reading.y)
                    found.push("|")
                }
                target.cursorVisible = false
            }
            analysis.comparisonSpectra = []
            return found
        }
        const expected = answers(false)
        exactly(answers(true), expected, "nearest points")
        verify(expected.indexOf("d") >= 0 || primary.length === 0, "the comparisons have readings")
    }

    function test_prepared_paths_data() {
        return [
            { tag: "linear", kind: "sorted", logarithmic: false, x0: 10, width: 100 },
            { tag: "logarithmic", kind: "sorted", logarithmic: true, x0: 0.5, width: 150 },
            { tag: "logarithmic with holes", kind: "holes", logarithmic: true, x0: 1, width: 6 },
            { tag: "unsorted", kind: "unsorted", logarithmic: false, x0: -100, width: 300 },
            { tag: "one point", kind: "one", logarithmic: false, x0: 0, width: 10 }
        ]
    }

    function test_prepared_paths(row) {
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        const bounds = Qt.rect(row.x0, 0, row.width, 10)
        const expected = pathCache.prepare(script, bounds, 64, row.logarithmic)
        const actual = pathCache.prepare(packed, bounds, 64, row.logarithmic)
        compare(actual.count, expected.count)
        exactly([actual.peak.x, actual.peak.y], [expected.peak.x, expected.peak.y], "peak")
    }

    function test_lane_bounds_data() {
        const rows = []
        for (const kind of kinds) {
            rows.push({ tag: kind + ": whole", kind: kind, from: -1e6, to: 1e6, scale: "linear" })
            rows.push({ tag: kind + ": crossing the edges", kind: kind, from: 2.3, to: 47.9, scale: "linear" })
            rows.push({ tag: kind + ": logarithmic", kind: kind, from: 0.7, to: 33.3, scale: "logarithmic" })
        }
        rows.push({ tag: "window between two points", kind: "sorted", from: 10.1, to: 10.2, scale: "linear" })
        return rows
    }

    function test_lane_bounds(row) {
        controlledChart.frequencyScale = row.scale
        controlledChart.minimumX = row.from
        controlledChart.maximumX = row.to
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        const expected = multiAxis.seriesBounds(script)
        const actual = multiAxis.seriesBounds(packed)
        exactlyFields(actual, expected, ["minimum", "maximum"], "bounds")
        exactly(flat(actual.renderIndices), flat(expected.renderIndices), "indices")
        controlledChart.frequencyScale = "linear"
    }

    function test_band_values_data() {
        const rows = []
        for (const kind of kinds) {
            rows.push({ tag: kind + ": wide band", kind: kind, left: -10, right: 300 })
            rows.push({ tag: kind + ": narrow band", kind: kind, left: 2.2, right: 7.7 })
        }
        rows.push({ tag: "reversed edges", kind: "sorted", left: 90, right: 20 })
        rows.push({ tag: "NaN edge", kind: "sorted", left: NaN, right: 20 })
        return rows
    }

    // The band RMS and band values of the marker arithmetic.
    function test_band_values(row) {
        const script = pointsOf(seriesPairs(row.kind))
        const packed = testTools.packedPoints(script) // qmllint disable unqualified
        verify(Object.is(markerMath.rmsForPoints(packed, row.left, row.right),
                         markerMath.rmsForPoints(script, row.left, row.right)), "rms")
        for (const kind of ["rms", "peak", "power density"]) {
            const expected = markerMath.bandValueForPoints(script, row.left, row.right, kind)
            const actual = markerMath.bandValueForPoints(packed, row.left, row.right, kind)
            verify(Object.is(actual, expected), kind + ": " + actual + " for " + expected)
        }
        const f = 0.5 * (Number(row.left) + Number(row.right))
        const index = markerMath.nearestIndexInPoints(packed, f)
        compare(index, markerMath.nearestIndexInPoints(script, f))
        verify(Object.is(markerMath.localCursorHalfWindowForPoints(packed, index),
                         markerMath.localCursorHalfWindowForPoints(script, index)), "half window")
    }
}
