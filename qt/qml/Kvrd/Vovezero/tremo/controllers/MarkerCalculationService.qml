import QtQml
import Kvrd.Charts 1.0 // qmllint disable import

// The arithmetic of markers and cursor readings over the spectra visible in a
// chart: the peak nearest to a frequency, the overall maximum, harmonic
// frequencies, band values, readings at frequencies, the cursor reading with
// a local RMS, and duplicate tests for markers. It only reads. Values are the
// spectra's own points (the nearest point, never an interpolated value); the
// costly parts come from the analysis controller's point cache.
QtObject {
    id: service

    // The owning analysis controller.
    required property var analysis

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function hasFunction(name) {
        return isObject(analysis) && typeof analysis[name] === "function"
    }

    // A list for any value: the array itself, the elements of a list-like
    // object, else [].
    function listOf(value) {
        if (Array.isArray(value) || SeriesTools.isPacked(value)) // qmllint disable unqualified
            return value
        if (!isObject(value))
            return []
        var length = Number(value.length)
        if (!isFinite(length) || length <= 0)
            return []
        var result = []
        for (var i = 0; i < Math.floor(length); ++i)
            result.push(value[i])
        return result
    }

    // ---- what the analysis controller shows ----

    function visibleSpectrumRange() {
        var range = null
        if (hasFunction("visibleSpectrumRange"))
            range = analysis.visibleSpectrumRange()
        else if (hasFunction("activeMarkerSpectrumRange"))
            range = analysis.activeMarkerSpectrumRange()
        return isObject(range) ? range : { minimum: NaN, maximum: NaN }
    }

    function visibleSpectrumSeries() {
        if (hasFunction("visibleSpectrumSeries"))
            return listOf(analysis.visibleSpectrumSeries())
        if (hasFunction("activeMarkerSpectrumSeries"))
            return listOf(analysis.activeMarkerSpectrumSeries())
        return []
    }

    function spectrumMinimumX() {
        return Number(visibleSpectrumRange().minimum)
    }

    function spectrumMaximumX() {
        return Number(visibleSpectrumRange().maximum)
    }

    function pointsOf(series) {
        return isObject(series) ? listOf(series.points) : []
    }

    // ---- passed on to the analysis controller ----

    function nearestPeakInPoints(points, target, window, requireSignificant) {
        return hasFunction("nearestPeakInPoints") ? analysis.nearestPeakInPoints(points, target, window,
                                                                                 requireSignificant)
                                                  : null
    }

    function nearestIndexInPoints(points, frequency) {
        return hasFunction("nearestIndexInPoints") ? Number(analysis.nearestIndexInPoints(points, frequency)) : -1
    }

    function spectrumRangeForPoints(points) {
        return hasFunction("spectrumRangeForPoints") ? analysis.spectrumRangeForPoints(points)
                                                     : { minimum: NaN, maximum: NaN }
    }

    function metadataOf(points) {
        var cache = isObject(analysis) ? analysis.spectrumPointCache : null
        return isObject(cache) && typeof cache.metadata === "function" ? cache.metadata(listOf(points)) : null
    }

    // ---- points ----

    function pointsSortedByX(points) {
        var metadata = metadataOf(points)
        return isObject(metadata) && metadata.allXSorted === true
    }

    function xOf(points, i) {
        return isObject(points[i]) ? Number(points[i].x) : NaN
    }

    function lowerPointIndex(points, frequency) {
        var list = listOf(points)
        var low = 0
        var high = list.length
        while (low < high) {
            var middle = (low + high) >>> 1
            if (xOf(list, middle) < frequency)
                low = middle + 1
            else
                high = middle
        }
        return low
    }

    function upperPointIndex(points, frequency) {
        var list = listOf(points)
        var low = 0
        var high = list.length
        while (low < high) {
            var middle = (low + high) >>> 1
            if (xOf(list, middle) <= frequency)
                low = middle + 1
            else
                high = middle
        }
        return low
    }

    function maximumSpectrumPoint(points) {
        var metadata = metadataOf(points)
        if (!isObject(metadata) || !isObject(metadata.maximumPoint))
            return null
        return { x: metadata.maximumPoint.x, y: metadata.maximumPoint.y }
    }

    // The candidate index range of a band: the points from left to right of
    // sorted points, else all of them.
    function bandIndexRange(points, left, right) {
        if (pointsSortedByX(points))
            return { first: lowerPointIndex(points, left), end: upperPointIndex(points, right) }
        return { first: 0, end: points.length }
    }

    // ---- peaks and maxima ----

    function spectrumMaximumAmplitudeFrequency() {
        var series = visibleSpectrumSeries()
        var best = null
        for (var i = 0; i < series.length; ++i) {
            var point = maximumSpectrumPoint(pointsOf(series[i]))
            if (point !== null && (best === null || Number(point.y) > Number(best.y)))
                best = point
        }
        return best === null ? NaN : Number(best.x)
    }

    function dominantSpectrumPeak() {
        return spectrumMaximumAmplitudeFrequency()
    }

    // Three point spacings of the densest visible spectrum, at least one
    // ten-thousandth of the visible span.
    function peakSearchTolerance(targetFrequency) {
        var range = visibleSpectrumRange()
        var minimum = Number(range.minimum)
        var maximum = Number(range.maximum)
        var span = isFinite(minimum) && isFinite(maximum) ? maximum - minimum : spectrumMaximumX() - spectrumMinimumX()
        span = span >= 1e-6 ? span : 1e-6
        var series = visibleSpectrumSeries()
        var densest = 2
        for (var i = 0; i < series.length; ++i)
            densest = Math.max(densest, pointsOf(series[i]).length)
        var step = span / Math.max(1, densest - 1)
        return Math.max(3 * step, 0.0001 * span)
    }

    // A candidate beats the best by a smaller distance, or by a larger
    // amplitude at a distance within 1e-6; earlier candidates win full ties.
    function better(candidate, best) {
        if (best === null)
            return true
        if (Math.abs(candidate.distance - best.distance) < 1e-6)
            return candidate.amplitude > best.amplitude
        return candidate.distance < best.distance
    }

    function nearestSpectrumPeak(targetFrequency, tolerance, requireSignificantPeak) {
        var target = typeof targetFrequency === "number" ? targetFrequency : Number(targetFrequency)
        if (targetFrequency === null || targetFrequency === undefined || targetFrequency === "" || !isFinite(target))
            return NaN
        var significant = requireSignificantPeak === undefined ? true : requireSignificantPeak === true
        var window = Number(tolerance)
        if (!(isFinite(window) && window > 0))
            window = peakSearchTolerance(target)
        var series = visibleSpectrumSeries()
        var best = null
        for (var i = 0; i < series.length; ++i) {
            var peak = nearestPeakInPoints(pointsOf(series[i]), target, window, significant)
            if (!isObject(peak))
                continue
            var candidate = { frequency: Number(peak.frequency), amplitude: Number(peak.amplitude),
                              distance: Number(peak.distance) }
            if (better(candidate, best))
                best = candidate
        }
        if (best !== null)
            return best.frequency
        if (significant)
            return NaN
        for (var s = 0; s < series.length; ++s) {
            var points = pointsOf(series[s])
            var index = nearestIndexInPoints(points, target)
            if (!(index >= 0 && index < points.length) || !isObject(points[index]))
                continue
            var x = Number(points[index].x)
            var point = { frequency: x, amplitude: Math.abs(Number(points[index].y)), distance: Math.abs(x - target) }
            if (isFinite(point.distance) && better(point, best))
                best = point
        }
        return best !== null ? best.frequency : NaN
    }

    function harmonicPeakFrequency(baseFrequency, order) {
        var n = Math.max(1, Number(order))
        var base = Number(baseFrequency)
        if (n === 1)
            return isFinite(base) ? base : NaN
        var frequency = n * base
        var range = visibleSpectrumRange()
        var minimum = Number(range.minimum)
        var maximum = Number(range.maximum)
        if (isFinite(frequency) && isFinite(minimum) && isFinite(maximum) && frequency >= minimum
                && frequency <= maximum)
            return frequency
        return NaN
    }

    // ---- band values ----

    // The root mean square of the amplitudes of the points in [left, right]:
    // a true mean over the points.
    function rmsForPoints(points, left, right) {
        var list = listOf(points)
        var lo = Number(left)
        var hi = Number(right)
        var span = bandIndexRange(list, lo, hi)
        if (SeriesTools.isPacked(list)) // qmllint disable unqualified
            return SeriesTools.bandRms(list, span.first, span.end, lo, hi) // qmllint disable unqualified
        var sum = 0
        var n = 0
        for (var i = span.first; i < span.end; ++i) {
            var point = list[i]
            if (!isObject(point))
                continue
            var x = Number(point.x)
            var y = Number(point.y)
            if (x >= lo && x <= hi && isFinite(y)) {
                sum += y * y
                ++n
            }
        }
        return n > 0 ? Math.sqrt(sum / n) : NaN
    }

    // One series' value over a band: "peak" the largest line, "power density"
    // the sum of y²/x (lines at 0 Hz left out), else the RMS of the lines as
    // peak amplitudes, √(Σy²/2). NaN with fewer than two lines.
    function bandValueForPoints(points, left, right, valueType) {
        var list = listOf(points)
        var a = Number(left)
        var b = Number(right)
        var lo = Math.min(a, b)
        var hi = Math.max(a, b)
        var span = bandIndexRange(list, lo, hi)
        var kind = textOf(valueType)
        if (SeriesTools.isPacked(list)) // qmllint disable unqualified
            return SeriesTools.bandValue(list, span.first, span.end, lo, hi, kind) // qmllint disable unqualified
        var n = 0
        var peak = -Infinity
        var density = 0
        var squares = 0
        for (var i = span.first; i < span.end; ++i) {
            var point = list[i]
            if (!isObject(point))
                continue
            var x = Number(point.x)
            var y = Number(point.y)
            if (!isFinite(x) || !isFinite(y) || x < lo || x > hi)
                continue
            ++n
            if (y > peak)
                peak = y
            if (x !== 0)
                density += y * y / x
            squares += y * y
        }
        if (n < 2)
            return NaN
        if (kind === "peak")
            return peak
        if (kind === "power density")
            return density
        return Math.sqrt(squares / 2)
    }

    function calculateBandRms(left, right) {
        var series = visibleSpectrumSeries()
        if (series.length === 0)
            return NaN
        return bandValueForPoints(pointsOf(series[0]), left, right, "rms")
    }

    function seriesIdentity(series, i) {
        var source = isObject(series) ? series : ({})
        var key = source.key !== undefined && source.key !== null ? source.key : i
        var label = textOf(source.label)
        var colour = textOf(source.color)
        if (colour === "")
            colour = isObject(analysis) ? textOf(analysis.primarySpectrumColor) : ""
        return {
            key: key,
            label: label !== "" ? label : "График " + (i + 1),
            color: colour !== "" ? colour : "#3b82f6",
            primary: source.primary === true
        }
    }

    function bandSeriesMetrics(left, right, valueType) {
        var a = Number(left)
        var b = Number(right)
        var lo = Math.min(a, b)
        var hi = Math.max(a, b)
        if (!isFinite(lo) || !isFinite(hi) || !(hi > lo))
            return []
        var series = visibleSpectrumSeries()
        var result = []
        for (var i = 0; i < series.length; ++i) {
            var reading = seriesIdentity(series[i], i)
            reading.y = bandValueForPoints(pointsOf(series[i]), lo, hi, valueType)
            result.push(reading)
        }
        return result
    }

    // ---- readings ----

    function spectrumSeriesMetricsForFrequencies(frequencies) {
        var wanted = listOf(frequencies)
        var series = visibleSpectrumSeries()
        var ranges = series.map(function (entry) {
            return spectrumRangeForPoints(pointsOf(entry))
        })
        var result = []
        for (var f = 0; f < wanted.length; ++f) {
            var frequency = Number(wanted[f])
            var readings = []
            for (var i = 0; i < series.length; ++i) {
                var reading = seriesIdentity(series[i], i)
                reading.x = frequency
                reading.y = NaN
                var minimum = Number(ranges[i].minimum)
                var maximum = Number(ranges[i].maximum)
                if (isFinite(frequency) && isFinite(minimum) && isFinite(maximum) && frequency >= minimum
                        && frequency <= maximum) {
                    var points = pointsOf(series[i])
                    var index = nearestIndexInPoints(points, frequency)
                    if (index >= 0 && index < points.length && isObject(points[index])) {
                        reading.x = Number(points[index].x)
                        reading.y = Number(points[index].y)
                    }
                }
                readings.push(reading)
            }
            result.push(readings)
        }
        return result
    }

    function spectrumSeriesMetrics(frequency) {
        var result = spectrumSeriesMetricsForFrequencies([frequency])
        return result.length > 0 ? result[0] : []
    }

    function localCursorHalfWindowForPoints(points, index) {
        var list = listOf(points)
        var i = Number(index)
        if (list.length < 2 || !(i >= 0 && i < list.length))
            return 1e-6
        var x = xOf(list, i)
        var previous = i > 0 ? Math.abs(x - xOf(list, i - 1)) : Infinity
        var next = i + 1 < list.length ? Math.abs(xOf(list, i + 1) - x) : Infinity
        var smaller = Math.min(previous, next)
        var step = isFinite(smaller) ? smaller : Math.max(previous, next)
        if (!isFinite(step) || !(step > 0)) {
            var range = spectrumRangeForPoints(list)
            step = (Number(range.maximum) - Number(range.minimum)) / Math.max(1, list.length - 1)
        }
        var half = 1.5 * step
        return half > 1e-6 ? half : 1e-6
    }

    function localCursorHalfWindow(index) {
        var series = visibleSpectrumSeries()
        if (series.length === 0)
            return 1e-6
        return localCursorHalfWindowForPoints(pointsOf(series[0]), index)
    }

    function activeMarkerRecord() {
        if (hasFunction("activeMarkerRecord"))
            return analysis.activeMarkerRecord()
        return isObject(analysis) && analysis.selectedRecord !== undefined ? analysis.selectedRecord : null
    }

    // The reading of the point nearest to the cursor over all visible series,
    // with the RMS of a window of about three point spacings around it (or
    // the analysis controller's point RMS for the primary spectrum).
    function spectrumCursorMetrics(frequency) {
        var reading = {
            frequency: Number(frequency),
            amplitude: NaN,
            rms: NaN,
            windowLeft: NaN,
            windowRight: NaN,
            seriesLabel: ""
        }
        var series = visibleSpectrumSeries()
        var target = reading.frequency
        var best = null
        for (var i = 0; i < series.length; ++i) {
            var points = pointsOf(series[i])
            var index = nearestIndexInPoints(points, target)
            if (!(index >= 0 && index < points.length) || !isObject(points[index]))
                continue
            var x = Number(points[index].x)
            var candidate = { distance: Math.abs(x - target), amplitude: Math.abs(Number(points[index].y)),
                              series: i, index: index }
            if (!isFinite(candidate.distance))
                continue
            if (better(candidate, best))
                best = candidate
        }
        if (best === null)
            return reading
        var chosen = series[best.series]
        var chosenPoints = pointsOf(chosen)
        var point = chosenPoints[best.index]
        reading.frequency = Number(point.x)
        reading.amplitude = Number(point.y)
        reading.seriesLabel = textOf(chosen.label)
        var provider = isObject(analysis) ? analysis.pointRmsProvider : undefined
        if (chosen.primary === true && typeof provider === "function") {
            try {
                var value = Number(provider(activeMarkerRecord(), reading.frequency))
                if (isFinite(value)) {
                    reading.rms = value
                    return reading
                }
            } catch (error) {
                // A failing provider leaves the local window to answer.
            }
        }
        var half = localCursorHalfWindowForPoints(chosenPoints, best.index)
        reading.windowLeft = reading.frequency - half
        reading.windowRight = reading.frequency + half
        reading.rms = rmsForPoints(chosenPoints, reading.windowLeft, reading.windowRight)
        return reading
    }

    // ---- duplicates ----

    function markerFrequencyExists(markers, frequency) {
        var list = listOf(markers)
        var f = Number(frequency)
        var tolerance = Math.max(1e-6, 1e-6 * Math.abs(f))
        for (var i = 0; i < list.length; ++i) {
            if (isObject(list[i]) && Math.abs(Number(list[i].frequency) - f) <= tolerance)
                return true
        }
        return false
    }

    function bandRangeExists(markers, left, right) {
        var list = listOf(markers)
        var l = Number(left)
        var r = Number(right)
        var tolerance = Math.max(1e-6, 1e-6 * Math.max(Math.abs(l), Math.abs(r)))
        for (var i = 0; i < list.length; ++i) {
            var entry = list[i]
            if (isObject(entry) && Math.abs(Number(entry.leftFrequency) - l) <= tolerance
                    && Math.abs(Number(entry.rightFrequency) - r) <= tolerance)
                return true
        }
        return false
    }
}
