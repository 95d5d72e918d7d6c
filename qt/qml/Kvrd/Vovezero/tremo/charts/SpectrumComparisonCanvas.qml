import QtQuick
import "../utils/ProfilerStage.js" as ProfilerStage

// The comparison lines of a chart without cached navigation, stroked from
// their decimated points on every paint, with their exceedance peaks drawn
// over all lines.
Canvas {
    id: comparisonCanvas

    // The chart (SpectrumChart).
    required property var chart

    objectName: "comparisonOverlay"
    anchors.fill: parent
    z: 2
    renderStrategy: Canvas.Immediate
    visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.comparisonSpectra.length > 0
             && !chart.cachedNavigationEnabled
    onPaint: ProfilerStage.measure(chart.profiler(), "overlay.paint_commands", // qmllint disable type
                                   () => comparisonCanvas.paintComparisonOverlay(getContext("2d")))

    function maximumPointInSeries(seriesPoints) {
        if (chart.seriesLength(seriesPoints) === 0)
            return null
        const point = chart.summaryOf(seriesPoints).maximumPoint
        return point === undefined ? null : point
    }

    function paintComparisonOverlay(context) {
        if (!comparisonCanvas.visible || chart.layoutTransitionActive)
            return
        context.reset()
        context.clearRect(0, 0, comparisonCanvas.width, comparisonCanvas.height)
        context.save()
        context.beginPath()
        context.rect(chart.plotLeft, chart.plotTop, chart.plotWidth, chart.plotHeight)
        context.clip()
        context.lineWidth = chart.applicationStyle.chartPrimaryLineWidth
        context.lineJoin = "bevel"
        context.lineCap = "butt"
        const peaks = []
        const list = chart.comparisonSpectra
        for (let s = 0; s < chart.seriesLength(list); ++s) {
            const spectrum = list[s]
            if (!spectrum || spectrum.visible === false || chart.seriesLength(spectrum.points) < 2)
                continue
            const points = spectrum.points
            const indices = chart.visiblePointIndices(points, chart.minimumX, chart.maximumX, chart.renderPointBudget())
            const exceeding = chart.showExceedanceIndicators && spectrum.hasExceedance === true
            const peak = exceeding ? maximumPointInSeries(points) : null
            const sorted = chart.pointSeriesSortedByX(points)
            context.beginPath()
            let drawn = false, lastX = NaN, lastY = NaN
            for (let k = 0; k < indices.length; ++k) {
                const point = points[indices[k]]
                const x = point ? Number(point.x) : NaN, y = point ? Number(point.y) : NaN
                if (!isFinite(x) || !isFinite(y) || (sorted && (x < chart.minimumX || x > chart.maximumX)))
                    continue
                const px = chart.mapX(x, chart.plotLeft, chart.plotWidth)
                const py = chart.mapY(y, chart.plotTop, chart.plotHeight)
                if (!isFinite(px) || !isFinite(py))
                    continue
                if (!drawn) {
                    if (sorted && x > chart.minimumX) {
                        context.moveTo(chart.plotLeft, py)
                        context.lineTo(px, py)
                    } else {
                        context.moveTo(px, py)
                    }
                    drawn = true
                } else {
                    context.lineTo(px, py)
                }
                lastX = x
                lastY = py
            }
            if (!drawn)
                continue
            if (sorted && lastX < chart.maximumX)
                context.lineTo(chart.plotLeft + chart.plotWidth, lastY)
            const colour = chart.textOf(spectrum.color)
            context.strokeStyle = colour.length > 0 ? colour : String(chart.applicationStyle.chartPrimaryColor)
            context.stroke()
            if (peak && isFinite(Number(peak.x)) && isFinite(Number(peak.y)) && Number(peak.x) >= chart.minimumX
                    && Number(peak.x) <= chart.maximumX && Number(peak.y) >= chart.minimumY
                    && Number(peak.y) <= chart.maximumY) {
                const peakColour = chart.textOf(spectrum.exceedanceColor)
                peaks.push({ x: chart.mapX(Number(peak.x), chart.plotLeft, chart.plotWidth),
                             y: chart.mapY(Number(peak.y), chart.plotTop, chart.plotHeight),
                             color: peakColour.length > 0 ? peakColour
                                                          : String(chart.applicationStyle.chartExceedanceColor) })
            }
        }
        for (let p = 0; p < peaks.length; ++p) {
            context.beginPath()
            context.arc(peaks[p].x, peaks[p].y, 5, 0, 2 * Math.PI)
            context.fillStyle = peaks[p].color
            context.fill()
            context.lineWidth = chart.applicationStyle.chartMarkerBorderWidth
            context.strokeStyle = String(chart.applicationStyle.inverseTextColor)
            context.stroke()
        }
        context.restore()
    }
}
