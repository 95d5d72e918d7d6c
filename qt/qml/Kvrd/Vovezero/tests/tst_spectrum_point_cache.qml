import QtQuick
import QtTest
import Kvrd.Vovezero
import "data/spectrum_peaks_reference.js" as PeakReference

// The point cache (metadata, nearest points, peaks) and the summary cache of
// spectrum arrays.
TestCase {
    name: "SpectrumPointCache"

    function init() {
        failOnWarning(/.*/)
    }

    // Points from pairs; a null or undefined pair stays an absent element.
    function points(pairs) {
        var result = []
        for (var i = 0; i < pairs.length; ++i) {
            var pair = pairs[i]
            result.push(pair === null || pair === undefined ? pair : { x: pair[0], y: pair[1] })
        }
        return result
    }

    function spectrum(ys) {
        var result = []
        for (var i = 0; i < ys.length; ++i)
            result.push({ x: i, y: ys[i] })
        return result
    }

    // A small linear congruential generator, so a failure can be replayed.
    function random(seed) {
        var state = seed >>> 0
        var next = function () {
            state = (Math.imul(state, 1664525) + 1013904223) >>> 0
            return state / 4294967296
        }
        return {
            next: next,
            pick: function (values) {
                return values[Math.floor(next() * values.length)]
            }
        }
    }

    function test_nearest_data() {
        var nan = NaN
        return [
            { tag: "sorted: between two", pairs: [[10, 1], [20, 1]], frequency: 15, expected: 0 },
            { tag: "sorted: nearer upper", pairs: [[10, 1], [20, 1]], frequency: 16, expected: 1 },
            { tag: "sorted: first of equal x", pairs: [[10, 1], [10, 2], [30, 1]], frequency: 12, expected: 0 },
            { tag: "sorted: first of equal x on the right", pairs: [[0, 1], [10, 1], [10, 2]], frequency: 9, expected: 1 },
            { tag: "sorted: below all", pairs: [[10, 1], [20, 1]], frequency: -5, expected: 0 },
            { tag: "sorted: above all", pairs: [[10, 1], [20, 1], [20, 3]], frequency: 99, expected: 1 },
            { tag: "sorted: exact hit", pairs: [[10, 1], [20, 1], [30, 1]], frequency: 20, expected: 1 },
            { tag: "sorted: text frequency", pairs: [[10, 1], [20, 1]], frequency: "19", expected: 1 },
            { tag: "sorted: text coordinates", pairs: [["10", "1"], ["20", "1"]], frequency: 18, expected: 1 },
            { tag: "NaN y is never the answer", pairs: [[10, nan], [20, 1]], frequency: 10, expected: 1 },
            { tag: "absent elements skipped", pairs: [null, [10, 1], null, [20, 1]], frequency: 19, expected: 3 },
            { tag: "unordered: earlier on a tie", pairs: [[30, 1], [10, 1], [20, 1]], frequency: 25, expected: 0 },
            { tag: "unordered: earlier of equal x", pairs: [[30, 1], [10, 1], [30, 1]], frequency: 29, expected: 0 },
            { tag: "unordered: nearest", pairs: [[30, 1], [10, 1], [20, 1]], frequency: 12, expected: 1 },
            { tag: "no usable point", pairs: [[10, nan], [nan, 1], null], frequency: 10, expected: -1 },
            { tag: "empty", pairs: [], frequency: 10, expected: -1 }
        ]
    }

    function test_nearest(row) {
        var cache = SpectrumPointCache.createCache(4)
        var array = points(row.pairs)
        compare(cache.nearest(array, row.frequency), row.expected)
        // The answer comes again from the memo.
        compare(cache.nearest(array, row.frequency), row.expected)
    }

    function test_nearest_without_an_answer_data() {
        return [
            { tag: "NaN", frequency: NaN },
            { tag: "Infinity", frequency: Infinity },
            { tag: "undefined", frequency: undefined },
            { tag: "text", frequency: "ten" }
        ]
    }

    function test_nearest_without_an_answer(row) {
        var cache = SpectrumPointCache.createCache(4)
        var array = points([[10, 1], [20, 1]])
        compare(cache.nearest(array, row.frequency), -1)
        compare(cache.metadata(array).nearest.size, 0)
        compare(cache.nearest(null, 10), -1)
        compare(cache.nearest(undefined, 10), -1)
    }

    function test_memo_drops_its_oldest_frequency() {
        var cache = SpectrumPointCache.createCache(4)
        var array = points([[0, 1], [5000, 1]])
        for (var f = 0; f < 2048; ++f)
            cache.nearest(array, f)
        var memo = cache.metadata(array).nearest
        compare(memo.size, 2048)
        cache.nearest(array, 7) // a hit adds nothing
        compare(memo.size, 2048)
        cache.nearest(array, 4000)
        compare(memo.size, 2048)
        verify(!memo.has(0))
        verify(memo.has(1))
        compare(memo.get(4000), 1)
        compare(memo.keys().next().value, 1)
        for (var k = 1; k < 2048; ++k)
            compare(memo.get(k), 0, "frequency " + k)
    }

    // Many frequencies through a full memo: the last 2048 asked are found with
    // their answers, every older one is gone, and 0 and -0 are one key.
    function test_memo_under_churn() {
        var cache = SpectrumPointCache.createCache(4)
        var array = points([[0, 1], [1, 1], [1e6, 1]])
        var generator = random(5)
        var kept = [] // the memo's expected keys, oldest first
        var everAsked = []
        for (var i = 0; i < 6000; ++i) {
            var f = generator.pick([generator.next() * 4, Math.floor(generator.next() * 300) / 8, -generator.next(),
                                    generator.next() * 1e7, 1e-300 * generator.next()])
            if (kept.indexOf(f) < 0) {
                kept.push(f)
                if (kept.length > 2048)
                    kept.shift()
            }
            if (everAsked.indexOf(f) < 0)
                everAsked.push(f)
            cache.nearest(array, f)
        }
        var memo = cache.metadata(array).nearest
        compare(memo.size, 2048)
        compare(Array.from(memo.keys()), kept)
        for (var k = 0; k < everAsked.length; ++k) {
            var f2 = everAsked[k]
            var expected = kept.indexOf(f2) >= 0 ? (f2 >= 5e5 ? 2 : (f2 > 0.5 ? 1 : 0)) : undefined
            compare(memo.get(f2), expected, "frequency " + f2)
        }
        cache.nearest(array, -0)
        var size = memo.size
        cache.nearest(array, 0)
        compare(memo.size, size)
    }

    function test_eviction_by_insertion_order() {
        var cache = SpectrumPointCache.createCache(3)
        var a = points([[1, 1]])
        var b = points([[2, 1]])
        var c = points([[3, 1]])
        var d = points([[4, 1]])
        var entryA = cache.metadata(a)
        var entryB = cache.metadata(b)
        var entryC = cache.metadata(c)
        verify(cache.metadata(a) === entryA) // a hit does not refresh a
        cache.metadata(d) // the fourth array evicts the first stored
        verify(cache.metadata(b) === entryB)
        verify(cache.metadata(c) === entryC)
        verify(cache.metadata(a) !== entryA) // recomputed, now evicting b
        verify(cache.metadata(b) !== entryB)
    }

    function test_recomputed_entry_keeps_its_place() {
        var cache = SpectrumPointCache.createCache(3)
        var a = points([[1, 1]])
        var b = points([[2, 1]])
        var c = points([[3, 1]])
        cache.metadata(a)
        var entryB = cache.metadata(b)
        var entryC = cache.metadata(c)
        a.push({ x: 5, y: 1 })
        var grown = cache.metadata(a)
        compare(grown.length, 2)
        cache.metadata(points([[4, 1]])) // still evicts a, the first stored
        verify(cache.metadata(b) === entryB)
        verify(cache.metadata(c) === entryC)
        verify(cache.metadata(a) !== grown)
    }

    function test_cache_without_limit_keeps_everything() {
        var cache = SpectrumPointCache.createCache()
        var arrays = []
        var entries = []
        for (var i = 0; i < 300; ++i) {
            arrays.push(points([[i, 1]]))
            entries.push(cache.metadata(arrays[i]))
        }
        for (var k = 0; k < 300; ++k)
            verify(cache.metadata(arrays[k]) === entries[k], "array " + k)
    }

    function test_caches_are_separate() {
        var first = SpectrumPointCache.createCache(2)
        var second = SpectrumPointCache.createCache(2)
        var array = points([[1, 1]])
        verify(first.metadata(array) !== second.metadata(array))
    }

    function test_length_change_and_edit_in_place() {
        var cache = SpectrumPointCache.createCache(4)
        var array = points([[10, 1], [20, 5], [30, 2]])
        compare(cache.nearest(array, 28), 2)
        compare(cache.metadata(array).maximumPoint.x, 20)
        array.pop()
        compare(cache.nearest(array, 28), 1) // shrunk: recomputed
        array.push({ x: 29, y: 9 }, { x: 40, y: 1 })
        compare(cache.nearest(array, 28), 2) // grown: recomputed
        compare(cache.metadata(array).maximumPoint.y, 9)
        compare(cache.peaks(array)[0].index, 2)
        array[2] = { x: 10.5, y: 1 } // edited in place: not noticed
        compare(cache.nearest(array, 28), 2)
        compare(cache.metadata(array).maximumPoint.y, 9)
        compare(cache.peaks(array)[0].index, 2)
        compare(cache.clear(), undefined)
        compare(cache.nearest(array, 28), 1) // now unordered: scanned
        compare(cache.metadata(array).sorted, false)
        compare(cache.metadata(array).maximumPoint.y, 5)
        compare(cache.peaks(array)[0].index, 1)
    }

    function test_metadata_data() {
        var nan = NaN
        return [
            { tag: "NaN y counts for the x range only", pairs: [[5, 1], [1, nan], [7, 2], [9, nan]],
              indices: [0, 2], maximumPoint: { x: 7, y: 2 }, sorted: true, allXSorted: false, minimum: 1, maximum: 9 },
            { tag: "NaN x breaks allXSorted", pairs: [[1, 1], [nan, 1], [2, 1]],
              indices: [0, 2], maximumPoint: { x: 1, y: 1 }, sorted: true, allXSorted: false, minimum: 1, maximum: 2 },
            { tag: "absent element breaks allXSorted", pairs: [[1, 1], null, [2, 3], undefined],
              indices: [0, 2], maximumPoint: { x: 2, y: 3 }, sorted: true, allXSorted: false, minimum: 1, maximum: 2 },
            { tag: "unsorted usable", pairs: [[3, 1], [2, 4], [4, 4]],
              indices: [0, 1, 2], maximumPoint: { x: 2, y: 4 }, sorted: false, allXSorted: false, minimum: 2, maximum: 4 },
            { tag: "sorted with equal x", pairs: [[1, -3], [1, -2], [2, -9]],
              indices: [0, 1, 2], maximumPoint: { x: 1, y: -2 }, sorted: true, allXSorted: true, minimum: 1, maximum: 2 },
            { tag: "texts converted", pairs: [["1", "2"], ["", "3"], ["x", 1]],
              indices: [0, 1], maximumPoint: { x: 0, y: 3 }, sorted: false, allXSorted: false, minimum: 0, maximum: 1 },
            { tag: "infinite y", pairs: [[1, Infinity], [2, -Infinity]],
              indices: [], maximumPoint: null, sorted: true, allXSorted: true, minimum: 1, maximum: 2 },
            { tag: "no finite x", pairs: [[nan, 1], null],
              indices: [], maximumPoint: null, sorted: true, allXSorted: false, minimum: NaN, maximum: NaN },
            { tag: "empty", pairs: [],
              indices: [], maximumPoint: null, sorted: true, allXSorted: true, minimum: NaN, maximum: NaN }
        ]
    }

    function test_metadata(row) {
        var cache = SpectrumPointCache.createCache(4)
        var array = points(row.pairs)
        var entry = cache.metadata(array)
        compare(entry.length, row.pairs.length)
        compare(entry.indices, row.indices)
        compare(JSON.stringify(entry.maximumPoint), JSON.stringify(row.maximumPoint))
        if (row.maximumPoint !== null)
            verify(entry.maximumPoint !== array[row.indices[0]] && entry.maximumPoint !== array[1])
        compare(entry.sorted, row.sorted)
        compare(entry.allXSorted, row.allXSorted)
        compare(entry.minimum, row.minimum)
        compare(entry.maximum, row.maximum)
        verify(cache.metadata(array) === entry)
    }

    function test_metadata_of_a_missing_array() {
        var cache = SpectrumPointCache.createCache(4)
        var entry = cache.metadata(null)
        compare(entry.length, 0)
        compare(entry.maximumPoint, null)
        compare(cache.peaks(undefined).length, 0)
    }

    function test_key_order() {
        var cache = SpectrumPointCache.createCache(4)
        var array = spectrum([0, 2, 0])
        compare(Object.keys(cache.metadata(array)),
                ["length", "indices", "maximumPoint", "sorted", "allXSorted", "minimum", "maximum", "nearest", "peaks"])
        compare(cache.metadata(array).peaks, null)
        compare(Object.keys(cache.metadata(array).maximumPoint), ["x", "y"])
        var peaks = cache.peaks(array)
        compare(Object.keys(peaks[0]), ["frequency", "amplitude", "index", "significant"])
        verify(cache.metadata(array).peaks === peaks)
        var summary = SpectrumPointCache.createSummaryCache(4).get(array)
        compare(Object.keys(summary), ["length", "minimumX", "maximumX", "minimumY", "maximumY", "positiveX",
                                       "negativeY", "sorted", "maximumPoint"])
    }

    function test_peaks_data() {
        var nan = NaN
        return [
            { tag: "no points", ys: [], expected: [] },
            { tag: "one point", ys: [5], expected: [] },
            { tag: "two points", ys: [1, 5], expected: [] },
            { tag: "three points", ys: [0, 5, 0], expected: [[1, 5, true]] },
            { tag: "flat above 0", ys: [2, 2, 2, 2, 2], expected: [[1, 2, false], [2, 2, false], [3, 2, false]] },
            { tag: "all zero", ys: [0, 0, 0, 0], expected: [[1, 0, true], [2, 0, true]] },
            { tag: "edges are never peaks", ys: [9, 1, 9], expected: [] },
            { tag: "negative values as absolute", ys: [0, -4, 1, 0], expected: [[1, 4, true]] },
            { tag: "NaN neighbours do not disqualify", ys: [nan, 3, nan, 1, 0, 0, 0],
              expected: [[1, 3, true], [3, 1, true], [5, 0, false]] },
            { tag: "absent neighbours do not disqualify", ys: [null, 3, null, 0, 0], expected: [[1, 3, true], [3, 0, false]] },
            { tag: "non-finite point is no peak", ys: [0, nan, 0, Infinity, 0], expected: [] },
            { tag: "infinite neighbour is higher", ys: [0, 1, -Infinity, 1, 0], expected: [] }
        ]
    }

    function test_peaks(row) {
        var cache = SpectrumPointCache.createCache(4)
        var array = []
        for (var i = 0; i < row.ys.length; ++i)
            array.push(row.ys[i] === null ? null : { x: i * 10, y: row.ys[i] })
        var peaks = cache.peaks(array)
        compare(peaks.length, row.expected.length, JSON.stringify(peaks))
        for (var k = 0; k < peaks.length; ++k) {
            compare(peaks[k].index, row.expected[k][0])
            compare(peaks[k].frequency, row.expected[k][0] * 10)
            compare(peaks[k].amplitude, row.expected[k][1])
            compare(peaks[k].significant, row.expected[k][2], "peak " + k)
        }
        verify(cache.peaks(array) === peaks)
    }

    function test_peak_with_non_finite_x_is_skipped() {
        var cache = SpectrumPointCache.createCache(4)
        compare(cache.peaks(points([[0, 0], [NaN, 5], [2, 0], [3, 4], [4, 0]])).length, 1)
    }

    // Peaks and significance against the numpy reference of data/.
    function test_peaks_against_reference_data() {
        var rows = []
        for (var i = 0; i < PeakReference.cases.length; ++i)
            rows.push({ tag: PeakReference.cases[i].tag, reference: PeakReference.cases[i] })
        return rows
    }

    function test_peaks_against_reference(row) {
        var ys = row.reference.y.map(function (v) { return Number(v) })
        var peaks = SpectrumPointCache.createCache(1).peaks(spectrum(ys))
        var expected = row.reference.peaks
        compare(peaks.length, expected.length)
        var significant = 0
        for (var k = 0; k < expected.length; ++k) {
            compare(peaks[k].index, expected[k].index)
            compare(peaks[k].amplitude, expected[k].amplitude)
            compare(peaks[k].significant, expected[k].significant, "peak at " + expected[k].index)
            if (expected[k].significant)
                ++significant
        }
        verify(significant > 0 && significant < expected.length)
    }

    function test_summary_data() {
        var nan = NaN
        return [
            { tag: "empty", pairs: [], expected: { minimumX: Infinity, maximumX: -Infinity, minimumY: Infinity,
                  maximumY: -Infinity, positiveX: Infinity, negativeY: false, sorted: true }, maximumAt: -1 },
            { tag: "no positive frequency", pairs: [[-2, 1], [0, 3]], expected: { minimumX: -2, maximumX: 0,
                  minimumY: 1, maximumY: 3, positiveX: Infinity, negativeY: false, sorted: true }, maximumAt: 1 },
            { tag: "mixed non-finite", pairs: [[nan, -1], [0.5, nan], [3, 2], null, [2, 2], [Infinity, -5], [1, 7]],
              expected: { minimumX: 1, maximumX: 3, minimumY: 2, maximumY: 7, positiveX: 0.5, negativeY: true,
                  sorted: false }, maximumAt: 6 },
            { tag: "first of equal maxima", pairs: [[1, 4], [2, 4], [3, -1]], expected: { minimumX: 1, maximumX: 3,
                  minimumY: -1, maximumY: 4, positiveX: 1, negativeY: true, sorted: true }, maximumAt: 0 }
        ]
    }

    function test_summary(row) {
        var array = points(row.pairs)
        var cache = SpectrumPointCache.createSummaryCache(256)
        var entry = cache.get(array)
        compare(entry.length, row.pairs.length)
        for (var key in row.expected)
            compare(entry[key], row.expected[key], key)
        if (row.maximumAt < 0)
            compare(entry.maximumPoint, null)
        else
            verify(entry.maximumPoint === array[row.maximumAt], "not the array's own point")
        verify(cache.get(array) === entry)
    }

    function test_summary_limit_and_length() {
        var cache = SpectrumPointCache.createSummaryCache(256)
        var arrays = []
        var entries = []
        for (var i = 0; i < 257; ++i) {
            arrays.push(points([[i + 1, 1]]))
            entries.push(cache.get(arrays[i]))
        }
        for (var k = 1; k < 257; ++k)
            verify(cache.get(arrays[k]) === entries[k], "array " + k)
        verify(cache.get(arrays[0]) !== entries[0])
        arrays[5].push({ x: 0.25, y: -1 })
        var grown = cache.get(arrays[5])
        compare(grown.positiveX, 0.25)
        compare(grown.negativeY, true)
        cache.clear()
        verify(cache.get(arrays[6]) !== entries[6])
    }

    // Brute-force references: argmin with the tie rules, and one plain pass.
    function referenceNearest(array, frequency) {
        var usable = []
        for (var i = 0; i < array.length; ++i) {
            var p = array[i]
            if (p && isFinite(Number(p.x)) && isFinite(Number(p.y)))
                usable.push({ index: i, x: Number(p.x) })
        }
        var ordered = usable.every(function (u, k) { return k === 0 || u.x >= usable[k - 1].x })
        var best = null
        usable.forEach(function (u) {
            var d = Math.abs(u.x - frequency)
            if (best === null || d < best.d || (ordered && d === best.d && u.x < best.x))
                best = { index: u.index, x: u.x, d: d }
        })
        return best === null ? -1 : best.index
    }

    function referenceMetadata(array) {
        var finiteXs = []
        var usable = []
        for (var i = 0; i < array.length; ++i) {
            var p = array[i]
            var x = p ? Number(p.x) : NaN
            var y = p ? Number(p.y) : NaN
            if (isFinite(x))
                finiteXs.push(x)
            if (isFinite(x) && isFinite(y))
                usable.push({ index: i, x: x, y: y })
        }
        var top = null
        usable.forEach(function (u) { if (top === null || u.y > top.y) top = u })
        var nondecreasing = function (xs) { return xs.every(function (x, k) { return k === 0 || x >= xs[k - 1] }) }
        return {
            indices: usable.map(function (u) { return u.index }),
            maximumPoint: top === null ? null : { x: top.x, y: top.y },
            sorted: nondecreasing(usable.map(function (u) { return u.x })),
            allXSorted: finiteXs.length === array.length && nondecreasing(finiteXs),
            minimum: finiteXs.length ? Math.min.apply(null, finiteXs) : NaN,
            maximum: finiteXs.length ? Math.max.apply(null, finiteXs) : NaN
        }
    }

    function randomArray(generator, sorted) {
        var length = Math.floor(generator.next() * 40)
        var values = [NaN, Infinity, -Infinity, 0, 1, 2, 2.5, 3, 5, 8, -1]
        var array = []
        var x = 0
        for (var i = 0; i < length; ++i) {
            var roll = generator.next()
            if (roll < 0.08) {
                array.push(generator.next() < 0.5 ? null : undefined)
                continue
            }
            if (sorted)
                x += generator.pick([0, 0, 1, 2, 0.5])
            else
                x = generator.pick(values)
            var px = sorted && roll < 0.15 ? generator.pick([NaN, Infinity]) : x
            array.push({ x: px, y: generator.pick(values) })
        }
        return array
    }

    function test_random_arrays_against_references_data() {
        return [
            { tag: "sorted", sorted: true, seed: 11 },
            { tag: "unordered", sorted: false, seed: 12 }
        ]
    }

    function test_random_arrays_against_references(row) {
        var generator = random(row.seed)
        var cache = SpectrumPointCache.createCache(8)
        for (var round = 0; round < 300; ++round) {
            var array = randomArray(generator, row.sorted)
            var entry = cache.metadata(array)
            var expected = referenceMetadata(array)
            var context = "round " + round + ": " + JSON.stringify(array)
            compare(entry.indices, expected.indices, context)
            compare(JSON.stringify(entry.maximumPoint), JSON.stringify(expected.maximumPoint), context)
            compare(entry.sorted, expected.sorted, context)
            compare(entry.allXSorted, expected.allXSorted, context)
            compare(entry.minimum, expected.minimum, context)
            compare(entry.maximum, expected.maximum, context)
            for (var q = 0; q < 12; ++q) {
                var frequency = generator.pick([-3, 0, 0.25, 1, 1.5, 2, 2.75, 4, 6.5, 9, 30]) + generator.pick([0, 0.5])
                compare(cache.nearest(array, frequency), referenceNearest(array, frequency),
                        context + " at " + frequency)
            }
            cache.peaks(array) // absent and non-finite elements never throw
        }
    }
}
