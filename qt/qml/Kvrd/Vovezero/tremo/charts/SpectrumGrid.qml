import QtQuick
import "../style"
import "../utils/MeasurementFormat.js" as MeasurementFormat

// Axis arithmetic of the charts: grid steps of 1, 2, 2.5 or 5 times a power of
// ten, the label formats (plain decimals; frequencies with their thousands
// grouped by no-break spaces) and a painter of grid, labels and axis titles
// onto a 2D canvas context. gridStep, formatAxis and formatFrequency are pure;
// mapX, paint and paintAxisTitles read the properties.
QtObject {
    id: grid

    property string densityMode: Theme.densityMode
    property real minimumX: 0
    property real maximumX: 1
    property real minimumY: 0
    property real maximumY: 1
    property color gridColor: applicationStyle.chartGridMajorColor
    property color textColor: applicationStyle.chartTextColor
    property string xAxisTitle: ""
    property string yAxisTitle: ""
    property bool logarithmicX: false
    property var applicationStyle: Theme.forDensity(densityMode)

    // The canvas font: the style's family when it is installed, else the
    // generic sans-serif family (the canvas warns on every paint about a
    // family it cannot find).
    readonly property string canvasFontFamily: Qt.fontFamilies().indexOf(applicationStyle.fontFamily) >= 0
                                               ? "'" + applicationStyle.fontFamily + "'" : "sans-serif"

    // Most candidates of one axis: labelled major lines and minor lines.
    readonly property int majorLineLimit: 32
    readonly property int minorLineLimit: 180

    function gridStep(minimum, maximum, targetCount) {
        const span = Math.abs(Number(maximum) - Number(minimum))
        if (!(span > 0))
            return 1
        const raw = span / Math.max(1, Number(targetCount) || 0)
        const magnitude = Math.pow(10, Math.floor(Math.log10(raw)))
        const normalized = raw / magnitude
        let factor = 10
        if (normalized < 1.5)
            factor = 1
        else if (normalized < 2.25)
            factor = 2
        else if (normalized < 3.5)
            factor = 2.5
        else if (normalized < 7.5)
            factor = 5
        return magnitude * factor
    }

    function formatAxis(value, step) {
        return MeasurementFormat.tick(value, step) // qmllint disable type
    }

    // formatAxis with the integer digits grouped in threes by U+00A0.
    function formatFrequency(value, step) {
        let text = formatAxis(value, step)
        let sign = ""
        if (text.charAt(0) === "-") {
            sign = "-"
            text = text.slice(1)
        }
        const parts = text.split(".")
        const digits = parts[0]
        let grouped = ""
        for (let i = 0; i < digits.length; ++i) {
            if (i > 0 && (digits.length - i) % 3 === 0)
                grouped += "\u00a0"
            grouped += digits.charAt(i)
        }
        const fraction = parts.length > 1 ? parts[1] : ""
        return sign + grouped + (fraction.length > 0 ? "." + fraction : "")
    }

    function mapX(value, left, plotWidth) {
        const v = Number(value)
        if (!logarithmicX)
            return Number(left) + (v - minimumX) / (maximumX - minimumX) * Number(plotWidth)
        if (!(v > 0 && minimumX > 0 && maximumX > minimumX))
            return NaN
        const lo = Math.log10(minimumX)
        return Number(left) + (Math.log10(v) - lo) / (Math.log10(maximumX) - lo) * Number(plotWidth)
    }

    function yPixel(value, top, plotHeight) {
        return top + plotHeight - (value - minimumY) / (maximumY - minimumY) * plotHeight
    }

    // The first multiple of a step at or a hair below the minimum.
    function firstMultiple(minimum, step) {
        return Math.ceil((minimum - step * 1e-9) / step) * step
    }

    // Multiples of the step from the first one up to a hair above the maximum,
    // at most `limit` of them.
    function stepValues(minimum, maximum, step, limit) {
        const values = []
        const first = firstMultiple(minimum, step)
        for (let i = 0; i < limit; ++i) {
            const v = first + i * step
            if (v > maximum + step * 1e-9)
                break
            values.push(v)
        }
        return values
    }

    function captionFont() {
        return applicationStyle.fontSizeCaption + "px " + canvasFontFamily
    }

    function decadeMultipliers(major) {
        const span = Math.ceil(Math.log10(maximumX)) - Math.floor(Math.log10(minimumX))
        if (major)
            return span <= 2 ? [1, 2, 5] : [1]
        return [2, 3, 4, 5, 6, 7, 8, 9]
    }

    // X values of the minor vertical lines, candidates counted up to the limit.
    function minorXValues(decades, stepX) {
        const values = []
        let candidates = 0
        if (decades) {
            const multipliers = decadeMultipliers(false)
            const last = Math.ceil(Math.log10(maximumX))
            for (let d = Math.floor(Math.log10(minimumX)); d <= last; ++d) {
                for (let m = 0; m < multipliers.length && candidates < minorLineLimit; ++m, ++candidates) {
                    const v = Math.pow(10, d) * multipliers[m]
                    if (v >= minimumX && v <= maximumX)
                        values.push(v)
                }
            }
            return values
        }
        return stepValues(minimumX, maximumX, stepX / 5, minorLineLimit)
    }

    function paintMinorGrid(context, left, top, plotWidth, plotHeight, decades, stepX, stepY) {
        context.lineWidth = applicationStyle.chartGridMinorWidth
        context.strokeStyle = applicationStyle.chartGridMinorColor
        context.beginPath()
        const xs = minorXValues(decades, stepX)
        for (let i = 0; i < xs.length; ++i) {
            const x = Math.round(mapX(xs[i], left, plotWidth)) + 0.5
            context.moveTo(x, top)
            context.lineTo(x, top + plotHeight)
        }
        context.stroke()
        context.beginPath()
        const ys = stepValues(minimumY, maximumY, stepY / 5, minorLineLimit)
        for (let i = 0; i < ys.length; ++i) {
            const y = Math.round(yPixel(ys[i], top, plotHeight)) + 0.5
            context.moveTo(left, y)
            context.lineTo(left + plotWidth, y)
        }
        context.stroke()
    }

    function strokeLine(context, x0, y0, x1, y1) {
        context.beginPath()
        context.moveTo(x0, y0)
        context.lineTo(x1, y1)
        context.stroke()
    }

    // Major X values with their labels.
    function majorXLines(decades, stepX) {
        const lines = []
        if (decades) {
            const multipliers = decadeMultipliers(true)
            const last = Math.ceil(Math.log10(maximumX))
            for (let d = Math.floor(Math.log10(minimumX)); d <= last && lines.length < majorLineLimit; ++d) {
                for (let m = 0; m < multipliers.length && lines.length < majorLineLimit; ++m) {
                    const v = Math.pow(10, d) * multipliers[m]
                    if (v >= minimumX && v <= maximumX)
                        lines.push({ value: v, label: formatFrequency(v) })
                }
            }
            return lines
        }
        const values = stepValues(minimumX, maximumX, stepX, majorLineLimit)
        for (let i = 0; i < values.length; ++i) {
            const v = values[i]
            lines.push({ value: v, label: formatFrequency(Math.abs(v) < stepX * 1e-9 ? 0 : v, stepX) })
        }
        return lines
    }

    function paintMajorGrid(context, left, top, plotWidth, plotHeight, decades, stepX, stepY) {
        context.lineWidth = applicationStyle.chartGridMajorWidth
        context.strokeStyle = gridColor
        context.fillStyle = textColor
        context.font = captionFont()
        context.textAlign = "center"
        const xs = majorXLines(decades, stepX)
        for (let i = 0; i < xs.length; ++i) {
            const x = mapX(xs[i].value, left, plotWidth)
            strokeLine(context, x, top, x, top + plotHeight)
            context.fillText(xs[i].label, x, top + plotHeight + 15)
        }
        context.textAlign = "right"
        const ys = stepValues(minimumY, maximumY, stepY, majorLineLimit)
        for (let i = 0; i < ys.length; ++i) {
            const v = ys[i]
            const y = yPixel(v, top, plotHeight)
            strokeLine(context, left, y, left + plotWidth, y)
            context.fillText(formatAxis(Math.abs(v) < stepY * 1e-9 ? 0 : v, stepY), left - 5, y + 3)
        }
    }

    function paint(context, left, top, plotWidth, plotHeight, canvasHeight) {
        const rangeX = maximumX - minimumX
        const rangeY = maximumY - minimumY
        if (!context || !(isFinite(rangeX) && rangeX > 0) || !(isFinite(rangeY) && rangeY > 0))
            return
        const l = Number(left), t = Number(top), w = Number(plotWidth), h = Number(plotHeight)
        const targetX = Math.max(4, Math.min(8, Math.floor(w / 170)))
        const targetY = Math.max(3, Math.min(7, Math.floor(h / 70)))
        const decades = logarithmicX && maximumX / minimumX >= 10
        const stepX = gridStep(minimumX, maximumX, targetX)
        const stepY = gridStep(minimumY, maximumY, targetY)
        paintMinorGrid(context, l, t, w, h, decades, stepX, stepY)
        paintMajorGrid(context, l, t, w, h, decades, stepX, stepY)
        paintAxisTitles(context, l, t, w, h, canvasHeight)
    }

    function paintAxisTitles(context, left, top, plotWidth, plotHeight, canvasHeight) {
        if (!context)
            return
        context.fillStyle = textColor
        context.font = captionFont()
        context.textAlign = "center"
        context.fillText(xAxisTitle, Number(left) + Number(plotWidth) / 2, Number(canvasHeight) - 4)
        if (yAxisTitle.length === 0)
            return
        context.save()
        context.translate(12, Number(top) + Number(plotHeight) / 2)
        context.rotate(-Math.PI / 2)
        context.fillText(yAxisTitle, 0, 0)
        context.restore()
    }
}
