import QtQml

// The coordinate arithmetic of a chart: value-to-pixel maps over the visible
// window and plot rectangle, and the windows that zoom and pan produce within
// the full data bounds. On a logarithmic X axis values are mapped and
// interpolated through their decimal logarithm (the axis coordinate); Y is
// always linear. Pure functions over the properties; arguments are taken as
// numbers (a non-numeric one becomes NaN) and nothing throws.
QtObject {
    id: viewport

    property real minimumX: 0
    property real maximumX: 1
    property real minimumY: 0
    property real maximumY: 1
    property real fullMinimumX: 0
    property real fullMaximumX: 1
    property real fullMinimumY: 0
    property real fullMaximumY: 1
    // Spacing of the data on X; used only when finite and positive.
    property real dataResolutionX: NaN
    property real plotLeft: 0
    property real plotTop: 0
    property real plotWidth: 1
    property real plotHeight: 1
    property bool logarithmicX: false

    // A number, or a numeric text as its number; everything else is NaN.
    function numberOf(value) {
        if (typeof value === "number")
            return value
        if (typeof value === "string" && value.trim().length > 0)
            return Number(value)
        return NaN
    }

    function xCoordinate(value) {
        const v = numberOf(value)
        if (!logarithmicX)
            return v
        return v > 0 ? Math.log(v) / Math.LN10 : NaN
    }

    function frequencyFromCoordinate(value) {
        const v = numberOf(value)
        return logarithmicX ? Math.pow(10, v) : v
    }

    function mapX(value, left, width) {
        const c = xCoordinate(value)
        const lo = xCoordinate(minimumX)
        const hi = xCoordinate(maximumX)
        if (!isFinite(c) || !isFinite(lo) || !isFinite(hi) || !(hi > lo))
            return NaN
        return numberOf(left) + numberOf(width) * (c - lo) / (hi - lo)
    }

    function mapY(value, top, height) {
        const h = numberOf(height)
        return numberOf(top) + h - h * (numberOf(value) - minimumY) / (maximumY - minimumY)
    }

    function frequencyToPixel(value) {
        return mapX(value, plotLeft, plotWidth)
    }

    function pixelToFrequency(value) {
        const r = (numberOf(value) - plotLeft) / plotWidth
        const lo = xCoordinate(minimumX)
        const hi = xCoordinate(maximumX)
        return frequencyFromCoordinate(lo + r * (hi - lo))
    }

    function pixelToY(value) {
        return maximumY - (numberOf(value) - plotTop) / plotHeight * (maximumY - minimumY)
    }

    function selectionMode(startX, startY, endX, endY) {
        const dx = Math.abs(numberOf(endX) - numberOf(startX))
        const dy = Math.abs(numberOf(endY) - numberOf(startY))
        const wide = dx >= 10
        const tall = dy >= 10
        if (wide && tall)
            return "both"
        if (wide)
            return "x"
        return tall ? "y" : "none"
    }

    // The window moved into the allowed range with its span kept; the lower
    // edge is checked first, so a too wide window ends on the upper bound.
    function boundedWindow(minimum, maximum, allowedMinimum, allowedMaximum) {
        let lo = numberOf(minimum)
        let hi = numberOf(maximum)
        const lower = numberOf(allowedMinimum)
        const upper = numberOf(allowedMaximum)
        const span = hi - lo
        if (lo < lower) {
            lo = lower
            hi = lo + span
        }
        if (hi > upper) {
            hi = upper
            lo = hi - span
        }
        return [lo, hi]
    }

    // Two data intervals, never more than the full span.
    function minimumAllowedXSpan() {
        const full = Math.max(0, fullMaximumX - fullMinimumX)
        const resolution = isFinite(dataResolutionX) && dataResolutionX > 0 ? 2 * dataResolutionX : 0
        return Math.min(full, Math.max(resolution, full * 1e-9, 1e-9))
    }

    function minimumAllowedYSpan() {
        const full = Math.max(0, fullMaximumY - fullMinimumY)
        const magnitude = Math.max(1, Math.abs(fullMinimumY), Math.abs(fullMaximumY))
        return Math.min(full, Math.max(full * 1e-5, magnitude * 1e-12, 1e-12))
    }

    function constrainedWindow(minimum, maximum, allowedMinimum, allowedMaximum, minimumSpan) {
        const lower = numberOf(allowedMinimum)
        const upper = numberOf(allowedMaximum)
        const allowed = Math.max(0, upper - lower)
        if (!(allowed > 0))
            return [lower, upper]
        const lo = numberOf(minimum)
        const hi = numberOf(maximum)
        const centre = (lo + hi) / 2
        const span = Math.min(allowed, Math.max(Math.abs(hi - lo), numberOf(minimumSpan)))
        return boundedWindow(centre - span / 2, centre + span / 2, lower, upper)
    }

    function clampedRatio(ratio) {
        return Math.max(0, Math.min(1, numberOf(ratio)))
    }

    function anchoredWindow(anchor, anchorRatio, minimum, maximum, allowedMinimum, allowedMaximum,
                            minimumSpan, scaleFactor) {
        const lower = numberOf(allowedMinimum)
        const upper = numberOf(allowedMaximum)
        const allowed = Math.max(0, upper - lower)
        if (!(allowed > 0))
            return [lower, upper]
        const least = numberOf(minimumSpan)
        const current = Math.max(least, Math.abs(numberOf(maximum) - numberOf(minimum)))
        const newSpan = Math.min(allowed, Math.max(least, current * numberOf(scaleFactor)))
        const newMinimum = numberOf(anchor) - clampedRatio(anchorRatio) * newSpan
        return boundedWindow(newMinimum, newMinimum + newSpan, lower, upper)
    }

    function anchoredXWindow(anchor, anchorRatio, minimum, maximum, allowedMinimum, allowedMaximum, scaleFactor) {
        if (!logarithmicX)
            return anchoredWindow(anchor, anchorRatio, minimum, maximum, allowedMinimum, allowedMaximum,
                                  minimumAllowedXSpan(), scaleFactor)
        const lower = xCoordinate(allowedMinimum)
        const upper = xCoordinate(allowedMaximum)
        const allowedSpan = upper - lower
        const span = xCoordinate(maximum) - xCoordinate(minimum)
        const newSpan = Math.min(allowedSpan, Math.max(allowedSpan * 1e-9, span * numberOf(scaleFactor)))
        const newMinimum = xCoordinate(anchor) - clampedRatio(anchorRatio) * newSpan
        const bounded = boundedWindow(newMinimum, newMinimum + newSpan, lower, upper)
        return [frequencyFromCoordinate(bounded[0]), frequencyFromCoordinate(bounded[1])]
    }

    // Dragging the content right by pixelDelta shows smaller values.
    function panXWindow(minimum, maximum, allowedMinimum, allowedMaximum, pixelDelta) {
        if (!logarithmicX) {
            const lo = numberOf(minimum)
            const hi = numberOf(maximum)
            const d = (hi - lo) * numberOf(pixelDelta) / plotWidth
            return boundedWindow(lo - d, hi - d, allowedMinimum, allowedMaximum)
        }
        const lo = xCoordinate(minimum)
        const hi = xCoordinate(maximum)
        const d = (hi - lo) * numberOf(pixelDelta) / plotWidth
        const bounded = boundedWindow(lo - d, hi - d, xCoordinate(allowedMinimum), xCoordinate(allowedMaximum))
        return [frequencyFromCoordinate(bounded[0]), frequencyFromCoordinate(bounded[1])]
    }
}
