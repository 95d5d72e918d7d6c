import QtQml
import Kvrd.Charts 1.0 // qmllint disable import

// The point selection of a chart's drawing: the point budget of a paint,
// binary searches over series sorted by X, and the decimation of a visible
// range to the smallest and largest values of pixel-wide buckets (or, for a
// series whose X is not monotonic, its trajectory's extremes). Packed series
// are scanned in C++ by SeriesTools with the same answers.
QtObject {
    id: decimation

    // The chart (SpectrumChart).
    required property var chart

    function renderPointBudget() {
        if (chart.fixedRenderedPointBudget > 1)
            return chart.clamp(chart.fixedRenderedPointBudget, 2, 4096)
        return chart.clamp(Math.ceil(chart.plotWidth * chart.maximumPointsPerPixel), 512,
                           chart.previewKind === "signal" ? 4096 : 8192)
    }

    function xOf(series, index) {
        const point = series[index]
        return point === undefined || point === null ? NaN : chart.numberOf(point.x)
    }

    function yOf(series, index) {
        const point = series[index]
        return point === undefined || point === null ? NaN : chart.numberOf(point.y)
    }

    // The first index whose x is not below (strict false) or is above (strict
    // true) the value; the length when there is none.
    function searchIndex(series, value, strict) {
        const target = chart.numberOf(value)
        let lo = 0, hi = chart.seriesLength(series)
        while (lo < hi) {
            const middle = (lo + hi) >>> 1
            const x = xOf(series, middle)
            if (strict ? x <= target : x < target)
                lo = middle + 1
            else
                hi = middle
        }
        return lo
    }

    function lowerPointIndex(value) {
        return searchIndex(chart.chartPoints, value, false)
    }

    function upperPointIndex(value) {
        return searchIndex(chart.chartPoints, value, true)
    }

    function pointSeriesSortedByX(sourcePoints) {
        if (sourcePoints === chart.chartPoints)
            return chart.pointsSorted
        const controller = chart.analysisController
        if (controller && controller.spectrumPointCache)
            return controller.spectrumPointCache.metadata(sourcePoints).allXSorted
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.finiteXSorted(sourcePoints) // qmllint disable unqualified
        let last = -Infinity
        const length = chart.seriesLength(sourcePoints)
        for (let i = 0; i < length; ++i) {
            const point = sourcePoints[i]
            const x = point === undefined || point === null ? NaN
                    : typeof point.x === "number" ? point.x : chart.numberOf(point.x)
            if (!isFinite(x))
                continue
            if (x < last)
                return false
            last = x
        }
        return true
    }

    // The range's indices with one point beyond each edge; over the budget,
    // the smallest and largest finite y of each of budget / 2 buckets.
    function visiblePointIndices(sourcePoints, fromX, toX, pointBudget) {
        const length = chart.seriesLength(sourcePoints)
        if (length === 0)
            return []
        if (!pointSeriesSortedByX(sourcePoints))
            return trajectoryPointIndices(sourcePoints, pointBudget)
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.visiblePointIndices(sourcePoints, chart.numberOf(fromX), chart.numberOf(toX), // qmllint disable unqualified
                                                   Math.max(2, Math.floor(chart.numberOf(pointBudget)) || 0))
        const start = Math.max(0, searchIndex(sourcePoints, fromX, false) - 1)
        const end = Math.min(length, searchIndex(sourcePoints, toX, true) + 1)
        const count = Math.max(0, end - start)
        const budget = Math.max(2, Math.floor(chart.numberOf(pointBudget)) || 0)
        const indices = []
        if (count <= budget) {
            for (let i = start; i < end; ++i)
                indices.push(i)
            return indices
        }
        const buckets = Math.max(1, Math.floor(budget / 2))
        for (let b = 0; b < buckets; ++b) {
            const from = start + Math.floor(count * b / buckets)
            const to = Math.min(end, Math.max(from + 1, start + Math.floor(count * (b + 1) / buckets)))
            let lowest = -1, highest = -1, lowY = Infinity, highY = -Infinity
            for (let i = from; i < to; ++i) {
                const point = sourcePoints[i]
                const y = point === undefined || point === null ? NaN
                        : typeof point.y === "number" ? point.y : chart.numberOf(point.y)
                if (!isFinite(y))
                    continue
                if (y < lowY) {
                    lowY = y
                    lowest = i
                }
                if (y > highY) {
                    highY = y
                    highest = i
                }
            }
            if (lowest < 0)
                continue
            if (lowest === highest) {
                indices.push(lowest)
            } else {
                indices.push(Math.min(lowest, highest))
                indices.push(Math.max(lowest, highest))
            }
        }
        return indices
    }

    // For series whose x is not monotonic: the first and last point and the
    // x and y extremes of (budget − 2) / 4 buckets, in index order.
    function trajectoryPointIndices(sourcePoints, pointBudget) {
        const n = chart.seriesLength(sourcePoints)
        const budget = Math.max(6, Math.floor(chart.numberOf(pointBudget)) || 0)
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.trajectoryPointIndices(sourcePoints, budget) // qmllint disable unqualified
        const indices = []
        if (n <= budget) {
            for (let i = 0; i < n; ++i)
                indices.push(i)
            return indices
        }
        indices.push(0)
        const buckets = Math.max(1, Math.floor((budget - 2) / 4))
        for (let b = 0; b < buckets; ++b) {
            const extremes = bucketExtremes(sourcePoints, Math.floor(n * b / buckets), Math.floor(n * (b + 1) / buckets))
            for (let e = 0; e < extremes.length; ++e) {
                if (extremes[e] > indices[indices.length - 1])
                    indices.push(extremes[e])
            }
        }
        if (indices[indices.length - 1] !== n - 1)
            indices.push(n - 1)
        return indices
    }

    // Indices of the smallest and largest x and y among the finite points of
    // a range, ascending; absent extremes are left out.
    function bucketExtremes(series, from, to) {
        let lowX = -1, highX = -1, lowY = -1, highY = -1
        let minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity
        for (let i = from; i < to; ++i) {
            const point = series[i]
            if (point === undefined || point === null)
                continue
            const x = typeof point.x === "number" ? point.x : chart.numberOf(point.x)
            const y = typeof point.y === "number" ? point.y : chart.numberOf(point.y)
            if (!isFinite(x) || !isFinite(y))
                continue
            if (x < minX) {
                minX = x
                lowX = i
            }
            if (x > maxX) {
                maxX = x
                highX = i
            }
            if (y < minY) {
                minY = y
                lowY = i
            }
            if (y > maxY) {
                maxY = y
                highY = i
            }
        }
        return [lowX, highX, lowY, highY].filter(index => index >= 0).sort((a, b) => a - b)
    }
}
