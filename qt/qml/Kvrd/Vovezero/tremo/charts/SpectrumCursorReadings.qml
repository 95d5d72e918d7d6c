import QtQml
import Kvrd.Charts 1.0 // qmllint disable import
import "../utils/ChartUnits.js" as ChartUnits

// The chart's side of its cursor: hover and key presses handed to the cursor
// controller (the hover at most once per 16 ms on the chart's cursor timer),
// the series under the cursor (the shown primary series and comparison
// spectra) with the nearest finite point of each to a requested X, and the
// readings at the cursor published row by row into the chart's readings
// model; with the units of the cursor's text line.
QtObject {
    id: cursorReadings

    // The chart (SpectrumChart) and its cursor timer.
    required property var chart
    required property Timer updateTimer

    // The rows last written into the chart's readings model, in its order,
    // so that a step compares against them without reading the model back.
    property var publishedRows: []
    // The point lists and sort checks of the series list of the running
    // cursor step (`inputsSeries`), which asks twice about one list; the
    // step's end forgets them.
    property var inputsSeries: null
    property var seriesInputs: null

    function cursorCall(name, args) {
        const cursor = chart.spectrumCursorController
        if (cursor && typeof cursor[name] === "function")
            return cursor[name].apply(cursor, args)
        return undefined
    }

    // Hides the cursor unless another item holds it: leaving one item does
    // not hide a cursor that the next item has already taken.
    function hideCursor(hoverOwner) {
        if (hoverOwner !== undefined && hoverOwner !== null && chart.cursorHoverOwner !== null
                && chart.cursorHoverOwner !== hoverOwner)
            return
        chart.cursorHoverOwner = null
        updateTimer.stop()
        cursorCall("hideCursor", [hoverOwner])
        if (!chart.cursorPinnedForMenu)
            chart.cursorVisible = false
    }

    function updateCursor(mouseX, mouseY, hoverOwner) {
        if (!chart.cursorPinnedForMenu)
            chart.cursorHoverOwner = hoverOwner === undefined ? null : hoverOwner
        updateTimer.stop()
        cursorCall("updateCursor", [mouseX, mouseY, hoverOwner])
    }

    // The hover position, applied at most once per 16 ms.
    function queueCursorUpdate(mouseX, mouseY, hoverOwner) {
        if (!chart.paintAllowed() || !chart.cursorEnabled || chart.cursorPinnedForMenu)
            return
        chart.cursorHoverOwner = hoverOwner === undefined ? null : hoverOwner
        chart.pendingCursorX = Number(mouseX)
        chart.pendingCursorY = Number(mouseY)
        chart.startOnce(updateTimer)
    }

    function stepCursor(direction) {
        updateTimer.stop()
        cursorCall("stepCursor", [direction])
    }

    function focusCursorNavigation() {
        chart.spectrumInteraction.forceActiveFocus()
    }

    // The primary series when it is shown, then every comparison spectrum
    // that is shown and has points.
    function cursorSeries() {
        const list = []
        const analysis = chart.analysisController
        if (chart.primarySpectrumVisible && chart.seriesLength(chart.chartPoints) > 0)
            list.push({
                key: analysis ? chart.textOf(analysis.currentRecordKey) : "primary",
                label: analysis && typeof analysis.recordDisplayLabel === "function"
                       ? chart.textOf(analysis.recordDisplayLabel(analysis.selectedRecord)) : chart.title,
                points: chart.chartPoints,
                color: String(chart.lineColor),
                primary: true
            })
        const spectra = chart.comparisonSpectra
        for (let i = 0; i < chart.seriesLength(spectra); ++i) {
            const spectrum = spectra[i]
            if (spectrum && spectrum.visible !== false && spectrum.detached !== true
                    && chart.seriesLength(spectrum.points) > 0)
                list.push(spectrum)
        }
        return list
    }

    function finitePoint(point) {
        return point !== null && typeof point === "object" && isFinite(chart.numberOf(point.x))
               && isFinite(chart.numberOf(point.y))
    }

    function nearestPointInSeries(seriesPoints, requestedX) {
        const x = Number(requestedX)
        const count = chart.seriesLength(seriesPoints)
        if (count === 0 || !isFinite(x))
            return null
        if (chart.pointSeriesSortedByX(seriesPoints)) {
            const first = seriesPoints[0] ? Number(seriesPoints[0].x) : NaN
            const last = seriesPoints[count - 1] ? Number(seriesPoints[count - 1].x) : NaN
            if (!isFinite(first) || !isFinite(last) || x < Math.min(first, last) || x > Math.max(first, last))
                return null
        }
        const analysis = chart.analysisController
        let index = analysis && typeof analysis.nearestIndexInPoints === "function"
            ? Number(analysis.nearestIndexInPoints(seriesPoints, x)) : -1
        if (!(index >= 0 && index < count)) {
            index = -1
            let bestDistance = Infinity
            for (let i = 0; i < count; ++i) {
                if (!finitePoint(seriesPoints[i]))
                    continue
                const distance = Math.abs(Number(seriesPoints[i].x) - x)
                if (distance < bestDistance) {
                    index = i
                    bestDistance = distance
                }
            }
        }
        return index >= 0 ? seriesPoints[index] : null
    }

    function inputsOf(list) {
        if (list !== inputsSeries || seriesInputs === null) {
            const lists = list.map(series => series.points)
            seriesInputs = {
                lists: lists,
                checked: lists.map(points => chart.seriesLength(points) > 0
                                             && chart.pointSeriesSortedByX(points) === true)
            }
            inputsSeries = list
        }
        return seriesInputs
    }

    function forgetInputs() {
        inputsSeries = null
        seriesInputs = null
    }

    // nearestPointInSeries of each series of a list, in one C++ call when
    // every series is packed.
    function nearestPointsInSeries(list, requestedX) {
        const inputs = inputsOf(list)
        const found = SeriesTools.nearestPoints(inputs.lists, inputs.checked, Number(requestedX)) // qmllint disable unqualified
        if (found !== null)
            return found
        return inputs.lists.map(points => nearestPointInSeries(points, requestedX))
    }

    // Over every cursor series (or the given list of them, as cursorSeries()
    // returned it in the same step); at the same X distance the larger
    // absolute amplitude wins.
    function nearestVisiblePoint(requestedX, series) {
        const x = Number(requestedX)
        const given = series !== undefined && series !== null
        const list = given ? series : cursorSeries()
        const points = nearestPointsInSeries(list, x)
        if (!given)
            forgetInputs()
        let best = null, bestDx = Infinity, bestDy = -Infinity
        for (let s = 0; s < list.length; ++s) {
            const point = points[s]
            if (!finitePoint(point))
                continue
            const dx = Math.abs(Number(point.x) - x)
            const dy = Math.abs(Number(point.y))
            if (best === null || dx < bestDx || (Math.abs(dx - bestDx) < 1e-6 && dy > bestDy)) {
                best = point
                bestDx = dx
                bestDy = dy
            }
        }
        return best
    }

    function nearestPoint(requestedX) {
        const point = nearestVisiblePoint(requestedX)
        if (point !== null)
            return point
        const found = cursorCall("nearestPoint", [requestedX])
        return found === undefined ? null : found
    }

    function readingChanged(stored, reading) {
        return !stored || stored.key !== reading.key || stored.label !== reading.label
               || stored.color !== reading.color || stored.x !== reading.x || stored.y !== reading.y
               || stored.primary !== reading.primary
    }

    // Writes only the rows that changed; the list itself is replaced only
    // on a change, so bindings on it re-evaluate only then.
    function publishCursorReadings(readings) {
        const list = readings && typeof readings.length === "number" ? readings : []
        const model = chart.cursorReadingsModel
        // The mirror stands for the rows only while it has their count.
        const rows = publishedRows.length === model.count ? publishedRows : null
        let changed = model.count !== list.length
        for (let i = 0; i < list.length; ++i) {
            if (i >= model.count) {
                model.append({ reading: list[i] })
                changed = true
            } else if (readingChanged(rows !== null ? rows[i] : model.get(i).reading, list[i])) {
                model.setProperty(i, "reading", list[i])
                changed = true
            }
        }
        if (model.count > list.length)
            model.remove(list.length, model.count - list.length)
        publishedRows = list.slice()
        if (changed)
            chart.cursorSeriesReadings = list
    }

    // The readings at the cursor of every cursor series (or of the given
    // list, as cursorSeries() returned it in the same step).
    function refreshCursorSeriesReadings(seriesList) {
        if (!chart.cursorVisible) {
            forgetInputs()
            clearCursorSeriesReadings()
            return
        }
        const list = seriesList !== undefined && seriesList !== null ? seriesList : cursorSeries()
        const points = nearestPointsInSeries(list, chart.cursorX)
        forgetInputs()
        const readings = []
        for (let i = 0; i < list.length; ++i) {
            const series = list[i]
            const point = points[i]
            if (!finitePoint(point))
                continue
            const key = chart.textOf(series.key)
            const label = chart.textOf(series.label)
            const colour = chart.textOf(series.color)
            readings.push({
                key: key.length > 0 ? key : String(i),
                label: label.length > 0 ? label : "График " + (i + 1),
                color: colour.length > 0 ? colour : String(chart.lineColor),
                x: Number(point.x),
                y: Number(point.y),
                primary: series.primary === true
            })
        }
        publishCursorReadings(readings)
    }

    function clearCursorSeriesReadings() {
        publishCursorReadings([])
    }

    function unitSuffix(value) {
        const text = chart.textOf(value).trim()
        return text.length > 0 ? " " + text : ""
    }

    function unitFromText(value) {
        return ChartUnits.unitFromText(value) // qmllint disable type
    }

    function resolveMeasurementUnit(values, record) {
        return ChartUnits.resolveMeasurementUnit(values, record) // qmllint disable type
    }
}
