import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/ChartUnits.js" as ChartUnits

// The decisions of a chart's cursor: placing it on the nearest point of the
// shown series, its text line with units and the RMS at the point, keyboard
// steps from point to point that move a zoomed viewport and carry one key
// press across a data reload, and hiding with shared hover ownership. The
// chart (`spectrum`) holds the cursor state, the readings and the overlays.
// GUI thread only; points with a non-finite x or y are never cursor points.
QtObject {
    id: controller

    // The chart.
    required property var spectrum

    // Index in the chart's points of the cursor's point; -1 when unknown or
    // while the steps move across several series.
    property int cursorPointIndex: -1
    property bool pendingStepActive: false
    property real pendingCursorX: NaN
    property int pendingStepDirection: 0
    property real pendingStepStartedAt: 0
    // The time in milliseconds since the epoch; a test puts its own clock here.
    property var clock: () => Date.now()
    readonly property real pendingStepBlockMs: 2000

    function isObject(value) {
        return value !== null && typeof value === "object"
    }

    function finitePoint(point) {
        return isObject(point) && isFinite(Number(point.x)) && isFinite(Number(point.y))
    }

    function pointsOf(value) {
        return value && typeof value.length === "number" ? value : []
    }

    function series() {
        return pointsOf(spectrum.cursorSeries())
    }

    // ---- units ----

    function unitSuffix(value) {
        const text = value === undefined || value === null ? "" : String(value).trim()
        return text.length > 0 ? " " + text : ""
    }

    function unitFromText(value) {
        return ChartUnits.unitFromText(value) // qmllint disable type
    }

    function resolveMeasurementUnit(values, record) {
        return ChartUnits.resolveMeasurementUnit(values, record) // qmllint disable type
    }

    // ---- nearest points ----

    // Steps by X value across every shown series unless the primary series
    // is the only one.
    function usesComparisonNavigation() {
        const list = series()
        return !(list.length === 1 && list[0] && list[0].primary === true)
    }

    function nearestPointIndex(requestedX) {
        const points = pointsOf(spectrum.chartPoints)
        const x = Number(requestedX)
        if (points.length === 0 || !isFinite(x))
            return -1
        if (spectrum.pointsSorted === true) {
            // Packed points: the same search in C++, without a point object
            // per probe.
            let lo = 0, hi = points.length
            if (SeriesTools.isPacked(points)) { // qmllint disable unqualified
                lo = SeriesTools.searchIndex(points, x, false) // qmllint disable unqualified
                hi = lo
            }
            while (lo < hi) {
                const mid = (lo + hi) >> 1
                if (Number(points[mid].x) < x)
                    lo = mid + 1
                else
                    hi = mid
            }
            if (lo === 0)
                return 0
            if (lo >= points.length)
                return points.length - 1
            return Math.abs(x - Number(points[lo - 1].x)) <= Math.abs(x - Number(points[lo].x)) ? lo - 1 : lo
        }
        let best = -1, bestDistance = Infinity
        for (let i = 0; i < points.length; ++i) {
            if (!finitePoint(points[i]))
                continue
            const distance = Math.abs(Number(points[i].x) - x)
            if (distance < bestDistance) {
                best = i
                bestDistance = distance
            }
        }
        return best
    }

    function nearestPoint(requestedX) {
        if (usesComparisonNavigation())
            return spectrum.nearestVisiblePoint(requestedX)
        const index = nearestPointIndex(requestedX)
        const points = pointsOf(spectrum.chartPoints)
        return index >= 0 && index < points.length ? points[index] : null
    }

    // The first index of a sorted list whose x is greater than target
    // (direction > 0), or the last whose x is below it (direction < 0).
    function sortedStart(points, target, direction) {
        let lo = 0, hi = points.length
        while (lo < hi) {
            const mid = (lo + hi) >> 1
            const x = Number(points[mid].x)
            if (direction > 0 ? x <= target : x < target)
                lo = mid + 1
            else
                hi = mid
        }
        return direction > 0 ? lo : lo - 1
    }

    function nextVisiblePoint(anchorX, direction) {
        const anchor = Number(anchorX)
        const step = direction > 0 ? 1 : -1
        const epsilon = Math.max(1e-12, Math.abs(anchor) * 1e-12)
        let best = null, bestDistance = Infinity
        const list = series()
        for (let s = 0; s < list.length; ++s) {
            const points = pointsOf(list[s] ? list[s].points : null)
            if (points.length === 0)
                continue
            const sorted = spectrum.pointSeriesSortedByX(points) === true
            let i = sorted ? sortedStart(points, anchor + epsilon * step, step) : (step > 0 ? 0 : points.length - 1)
            for (; i >= 0 && i < points.length; i += step) {
                const point = points[i]
                if (!finitePoint(point))
                    continue
                const distance = (Number(point.x) - anchor) * step
                if (!(distance > epsilon))
                    continue
                if (best === null || distance < bestDistance
                        || (distance === bestDistance && Math.abs(Number(point.y)) > Math.abs(Number(best.y)))) {
                    best = point
                    bestDistance = distance
                }
                if (sorted)
                    break
            }
        }
        return best
    }

    // ---- state ----

    function resetCursor() {
        cursorPointIndex = -1
        spectrum.cursorVisible = false
        spectrum.clearCursorSeriesReadings()
    }

    function clearPendingStep() {
        pendingStepActive = false
        pendingCursorX = NaN
        pendingStepDirection = 0
        pendingStepStartedAt = 0
    }

    function queuePendingStep(anchorX, direction) {
        pendingCursorX = Number(anchorX)
        pendingStepDirection = direction > 0 ? 1 : direction < 0 ? -1 : 0
        pendingStepActive = true
        pendingStepStartedAt = Number(clock())
    }

    function insidePlot(x, y) {
        return x >= spectrum.plotLeft && x <= spectrum.plotLeft + spectrum.plotWidth && y >= spectrum.plotTop
               && y <= spectrum.plotTop + spectrum.plotHeight
    }

    function updateCursor(mouseX, mouseY) {
        if (spectrum.cursorPinnedForMenu)
            return
        clearPendingStep()
        const x = Number(mouseX), y = Number(mouseY)
        const list = spectrum.cursorEnabled ? series() : []
        if (list.length === 0 || !insidePlot(x, y)) {
            spectrum.cursorVisible = false
            spectrum.clearCursorSeriesReadings()
            return
        }
        spectrum.cursorVisible = true
        const frequency = spectrum.pixelToFrequency(x)
        cursorPointIndex = nearestPointIndex(frequency)
        const point = spectrum.nearestVisiblePoint(frequency, list)
        if (spectrum.snapCursorToSeries && point) {
            spectrum.cursorX = Number(point.x)
            spectrum.cursorY = Number(point.y)
        } else {
            spectrum.cursorX = frequency
            spectrum.cursorY = spectrum.pixelToY(y)
        }
        updateCursorText(list)
    }

    // The text line and the readings; `list` is the cursor series of this
    // step when the caller has them.
    function updateCursorText(list) {
        const chart = spectrum
        chart.cursorRms = NaN
        if (typeof chart.cursorMetricsProvider === "function") {
            try {
                const metrics = chart.cursorMetricsProvider(chart.cursorX)
                if (isObject(metrics)) {
                    const frequency = Number(metrics.frequency)
                    const amplitude = Number(metrics.amplitude)
                    const rms = Number(metrics.rms)
                    if (metrics.frequency !== null && isFinite(frequency))
                        chart.cursorX = frequency
                    if (metrics.amplitude !== null && isFinite(amplitude))
                        chart.cursorY = chart.convertedAmplitude(amplitude, chart.sourceAmplitudeIsDecibel,
                                                                 chart.amplitudeReference)
                    if (metrics.rms !== null && isFinite(rms))
                        chart.cursorRms = chart.convertedAmplitude(rms, chart.sourceAmplitudeIsDecibel,
                                                                   chart.amplitudeReference)
                }
            } catch (error) {
                chart.cursorRms = NaN
            }
        }
        const analysis = chart.analysisController
        const record = analysis && isObject(analysis.selectedRecord) ? analysis.selectedRecord : null
        const xUnit = record !== null && record.plotXAxis !== undefined ? "" : unitSuffix(chart.cursorXUnit)
        const yUnit = chart.effectiveAmplitudeScale === "decibel" ? " дБ"
            : record !== null && record.plotYAxis !== undefined ? "" : unitSuffix(chart.cursorYUnit)
        let text = chart.cursorXLabel + ": " + chart.formatFrequency(chart.cursorX) + xUnit + "   "
            + chart.cursorYLabel + ": " + chart.formatAxis(chart.cursorY) + yUnit
        if (chart.showCursorRms && isFinite(chart.cursorRms))
            text += "   СКЗ V в точке: " + chart.formatAxis(chart.cursorRms) + unitSuffix(chart.cursorYUnit)
        chart.cursorText = text
        chart.refreshCursorSeriesReadings(list)
    }

    // ---- steps ----

    function outsideViewport(x, y) {
        return x < spectrum.minimumX || x > spectrum.maximumX || y < spectrum.minimumY || y > spectrum.maximumY
    }

    function placeOn(point, index) {
        cursorPointIndex = index
        spectrum.cursorX = Number(point.x)
        spectrum.cursorY = Number(point.y)
        spectrum.cursorVisible = true
        updateCursorText()
    }

    function stepCursor(direction) {
        const chart = spectrum
        const step = Number(direction) > 0 ? 1 : Number(direction) < 0 ? -1 : 0
        if (chart.cursorPinnedForMenu || !chart.cursorEnabled || series().length === 0 || step === 0)
            return
        if (pendingStepActive) {
            if (Number(clock()) - pendingStepStartedAt < pendingStepBlockMs)
                return
            clearPendingStep()
        }
        const remembered = {
            index: cursorPointIndex, x: chart.cursorX, y: chart.cursorY, visible: chart.cursorVisible,
            text: chart.cursorText, rms: chart.cursorRms
        }
        let point = null
        let index = -1
        if (usesComparisonNavigation()) {
            point = nextVisiblePoint(chart.cursorX, step)
        } else {
            const points = pointsOf(chart.chartPoints)
            index = cursorPointIndex >= 0 && cursorPointIndex < points.length ? cursorPointIndex
                                                                               : nearestPointIndex(chart.cursorX)
            index += step
            while (index >= 0 && index < points.length && !finitePoint(points[index]))
                index += step
            point = index >= 0 && index < points.length ? points[index] : null
        }
        if (point !== null) {
            placeOn(point, index)
            const x = Number(point.x), y = Number(point.y)
            if (!outsideViewport(x, y))
                return
            queuePendingStep(x, 0)
            const followed = chart.followCursorPoint(x, y, step, false)
            if (!followed) {
                cursorPointIndex = remembered.index
                chart.cursorX = remembered.x
                chart.cursorY = remembered.y
                chart.cursorVisible = remembered.visible
                chart.cursorText = remembered.text
                chart.cursorRms = remembered.rms
            }
            if (!followed || !chart.lastNavigationRangeRequestIssued)
                clearPendingStep()
            return
        }
        if (!chart.viewportModified)
            return
        queuePendingStep(chart.cursorX, step)
        if (!chart.followCursorPoint(chart.cursorX, chart.cursorY, step, true) || !chart.lastNavigationRangeRequestIssued)
            clearPendingStep()
    }

    function resumePendingStep() {
        if (!pendingStepActive)
            return
        const anchor = pendingCursorX
        const direction = pendingStepDirection
        clearPendingStep()
        if (series().length === 0)
            return
        const eps = Math.max(1e-12, Math.abs(anchor) * 1e-12)
        let point = null
        let index = -1
        if (!usesComparisonNavigation()) {
            const points = pointsOf(spectrum.chartPoints)
            if (direction > 0) {
                for (let i = 0; i < points.length && index < 0; ++i) {
                    if (isObject(points[i]) && Number(points[i].x) > anchor + eps)
                        index = i
                }
            } else if (direction < 0) {
                for (let i = points.length - 1; i >= 0 && index < 0; --i) {
                    if (isObject(points[i]) && Number(points[i].x) < anchor - eps)
                        index = i
                }
            }
            if (index < 0)
                index = nearestPointIndex(anchor)
            point = index >= 0 && index < points.length ? points[index] : null
        } else {
            if (direction !== 0)
                point = nextVisiblePoint(anchor, direction)
            if (point === null)
                point = spectrum.nearestVisiblePoint(anchor)
        }
        if (!finitePoint(point))
            return
        placeOn(point, index)
        const x = spectrum.cursorX, y = spectrum.cursorY
        if (!outsideViewport(x, y))
            return
        queuePendingStep(x, 0)
        if (!spectrum.followCursorPoint(x, y, direction, false) || !spectrum.lastNavigationRangeRequestIssued)
            clearPendingStep()
    }
}
