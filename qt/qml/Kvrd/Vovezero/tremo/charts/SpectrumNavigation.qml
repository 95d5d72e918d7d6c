import QtQml

// The navigation of a chart: wheel zoom about the pointer, zoom to a dragged
// selection, panning, the keyboard cursor's scrolling of a zoomed window and
// the resets, all kept within the full data bounds. A wheel zoom or a pan is
// a preview drawn cheaply; its commit, on a timer or at once, refines the
// drawing, announces the window and asks the analysis state for its range.
QtObject {
    id: navigation

    // The chart (SpectrumChart).
    required property var chart

    // The span factor of a wheel delta: 120 per notch, at most 8 notches,
    // and a tiny touchpad delta still one step.
    function wheelScale(wheelDelta) {
        let steps = chart.clamp(wheelDelta / 120, -8, 8)
        if (Math.abs(steps) < 0.01)
            steps = wheelDelta > 0 ? 1 : -1
        return Math.pow(chart.wheelZoomFactor, steps)
    }

    function insidePlot(x, y) {
        return x >= chart.plotLeft && x <= chart.plotLeft + chart.plotWidth && y >= chart.plotTop
               && y <= chart.plotTop + chart.plotHeight
    }

    function setXWindow(window) {
        chart.minimumX = window[0]
        chart.maximumX = window[1]
    }

    function setYWindow(window) {
        chart.minimumY = window[0]
        chart.maximumY = window[1]
    }

    // The X part of a wheel zoom about mouseX; answers false when refused.
    function applyWheelXZoom(mouseX, scale) {
        const ratioX = (mouseX - chart.plotLeft) / chart.plotWidth
        const anchorX = chart.pixelToFrequency(mouseX)
        const newSpan = (chart.maximumX - chart.minimumX) * scale
        if (typeof chart.expandTimeWindow === "function" && newSpan > chart.fullMaximumX - chart.fullMinimumX) {
            const expanded = Number(chart.expandTimeWindow(newSpan))
            if (isFinite(expanded) && expanded > chart.fullMinimumX)
                chart.fullMaximumX = expanded
        }
        setXWindow(chart.spectrumViewport.anchoredXWindow(anchorX, ratioX, chart.minimumX, chart.maximumX,
                                                          chart.fullMinimumX, chart.fullMaximumX, scale))
    }

    function enterWheelPreview() {
        chart.cursorVisible = false
        updateViewportState()
        chart.scheduleNavigationPaint()
        chart.scheduleCachedPathRefresh()
        chart.wheelZoomCommitTimer.restart()
    }

    function zoomAt(mouseX, mouseY, wheelDelta) {
        const x = Number(mouseX), y = Number(mouseY), delta = Number(wheelDelta)
        if (!chart.navigationEnabled || !isFinite(x) || !isFinite(y) || !isFinite(delta) || delta === 0
                || !insidePlot(x, y))
            return false
        chart.clearPendingCursorStep()
        const scale = wheelScale(delta)
        applyWheelXZoom(x, scale)
        if (chart.wheelZoomYAxisEnabled) {
            const ratioY = 1 - (y - chart.plotTop) / chart.plotHeight
            const anchorY = chart.pixelToY(y)
            setYWindow(chart.anchoredZoomWindow(anchorY, ratioY, chart.minimumY, chart.maximumY,
                                                chart.navigationMinimumY, chart.navigationMaximumY,
                                                chart.minimumAllowedYSpan(), scale))
        }
        enterWheelPreview()
        return true
    }

    function zoomXAxisAt(mouseX, wheelDelta) {
        const x = Number(mouseX), delta = Number(wheelDelta)
        // A non-finite delta would turn the window into NaN: refused too.
        if (!chart.navigationEnabled || !isFinite(delta) || delta === 0
                || !(x >= chart.plotLeft && x <= chart.plotLeft + chart.plotWidth))
            return false
        chart.clearPendingCursorStep()
        const scale = wheelScale(delta)
        setXWindow(chart.spectrumViewport.anchoredXWindow(chart.pixelToFrequency(x), (x - chart.plotLeft) / chart.plotWidth,
                                                          chart.minimumX, chart.maximumX, chart.fullMinimumX,
                                                          chart.fullMaximumX, scale))
        enterWheelPreview()
        return true
    }

    function commitSelectionZoom() {
        chart.cursorVisible = false
        updateViewportState()
        chart.scheduleNavigationPaint()
        finalizeNavigationPreview()
        return true
    }

    function zoomToSelection(startX, startY, endX, endY) {
        const values = [Number(startX), Number(startY), Number(endX), Number(endY)]
        if (!chart.navigationEnabled || !isFinite(values[0]) || !isFinite(values[1]) || !isFinite(values[2])
                || !isFinite(values[3]))
            return false
        const mode = chart.selectionMode(values[0], values[1], values[2], values[3])
        if (mode === "none")
            return false
        chart.clearPendingCursorStep()
        if (mode === "x" || mode === "both")
            setXWindow(chart.constrainedZoomWindow(chart.pixelToFrequency(Math.min(values[0], values[2])),
                                                   chart.pixelToFrequency(Math.max(values[0], values[2])),
                                                   chart.fullMinimumX, chart.fullMaximumX, chart.minimumAllowedXSpan()))
        if (mode === "y" || mode === "both") {
            const top = Math.min(values[1], values[3]), bottom = Math.max(values[1], values[3])
            setYWindow(chart.constrainedZoomWindow(chart.pixelToY(bottom), chart.pixelToY(top), chart.navigationMinimumY,
                                                   chart.navigationMaximumY, chart.minimumAllowedYSpan()))
        }
        return commitSelectionZoom()
    }

    function zoomXAxisToSelection(startX, endX) {
        if (!chart.navigationEnabled)
            return false
        const left = Math.max(chart.plotLeft, Math.min(Number(startX), Number(endX)))
        const right = Math.min(chart.plotLeft + chart.plotWidth, Math.max(Number(startX), Number(endX)))
        if (!(right - left >= 6))
            return false
        chart.clearPendingCursorStep()
        setXWindow(chart.constrainedZoomWindow(chart.pixelToFrequency(left), chart.pixelToFrequency(right),
                                               chart.fullMinimumX, chart.fullMaximumX, chart.minimumAllowedXSpan()))
        return commitSelectionZoom()
    }

    // Drag panning; an unzoomed chart does not pan. The caller commits.
    function panByPixels(deltaX, deltaY) {
        if (!chart.navigationEnabled || !chart.viewportModified)
            return
        chart.clearPendingCursorStep()
        setXWindow(chart.spectrumViewport.panXWindow(chart.minimumX, chart.maximumX, chart.fullMinimumX, chart.fullMaximumX,
                                                     Number(deltaX) || 0))
        const d = (chart.maximumY - chart.minimumY) * (Number(deltaY) || 0) / chart.plotHeight
        setYWindow(chart.boundedWindow(chart.minimumY + d, chart.maximumY + d, chart.navigationMinimumY,
                                       chart.navigationMaximumY))
        chart.cursorVisible = false
        chart.scheduleNavigationPaint()
        chart.scheduleCachedPathRefresh()
    }

    function panXAxisByPixels(deltaX) {
        if (!chart.navigationEnabled || !xViewportModified())
            return false
        setXWindow(chart.spectrumViewport.panXWindow(chart.minimumX, chart.maximumX, chart.fullMinimumX, chart.fullMaximumX,
                                                     Number(deltaX) || 0))
        chart.cursorVisible = false
        updateViewportState()
        chart.scheduleNavigationPaint()
        return true
    }

    // Scrolls a zoomed window so that the keyboard cursor's point stays a
    // quarter span inside; a scroll commits at once.
    function followCursorPoint(pointX, pointY, direction, beyondLoadedData) {
        if (!chart.navigationEnabled || !chart.viewportModified)
            return false
        const spanX = chart.maximumX - chart.minimumX, spanY = chart.maximumY - chart.minimumY
        let lowX = chart.minimumX, lowY = chart.minimumY
        const x = Number(pointX), y = Number(pointY)
        if (beyondLoadedData) {
            lowX += (Number(direction) < 0 ? -1 : 1) * spanX / 4
        } else {
            if (x < chart.minimumX)
                lowX = x - spanX / 4
            else if (x > chart.maximumX)
                lowX = x - 3 * spanX / 4
            if (y < chart.minimumY)
                lowY = y - spanY / 4
            else if (y > chart.maximumY)
                lowY = y - 3 * spanY / 4
        }
        const windowX = chart.boundedWindow(lowX, lowX + spanX, chart.fullMinimumX, chart.fullMaximumX)
        const windowY = chart.boundedWindow(lowY, lowY + spanY, chart.navigationMinimumY, chart.navigationMaximumY)
        if (!isFinite(windowX[0] + windowX[1] + windowY[0] + windowY[1]))
            return false
        if (windowX[0] === chart.minimumX && windowX[1] === chart.maximumX && windowY[0] === chart.minimumY
                && windowY[1] === chart.maximumY)
            return false
        setXWindow(windowX)
        setYWindow(windowY)
        updateViewportState()
        chart.scheduleNavigationPaint()
        chart.scheduleCachedPathRefresh()
        finalizeNavigationPreview()
        return true
    }

    function resetZoom() {
        chart.clearPendingCursorStep()
        chart.minimumX = chart.fullMinimumX
        chart.maximumX = chart.fullMaximumX
        chart.minimumY = chart.fullMinimumY
        chart.maximumY = chart.fullMaximumY
        chart.viewportModified = false
        chart.cursorVisible = false
        chart.scheduleNavigationPaint()
        finalizeNavigationPreview()
    }

    function resetXZoom() {
        chart.clearPendingCursorStep()
        chart.minimumX = chart.fullMinimumX
        chart.maximumX = chart.fullMaximumX
        chart.cursorVisible = false
        updateViewportState()
        chart.scheduleNavigationPaint()
        finalizeNavigationPreview()
    }

    function xDiffers() {
        const eps = Math.max(1e-9, (chart.fullMaximumX - chart.fullMinimumX) * 1e-6)
        return Math.abs(chart.minimumX - chart.fullMinimumX) > eps
               || Math.abs(chart.maximumX - chart.fullMaximumX) > eps
    }

    function xViewportModified() {
        return xDiffers()
    }

    function updateViewportState() {
        const eps = Math.max(1e-9, (chart.fullMaximumY - chart.fullMinimumY) * 1e-6)
        chart.viewportModified = xDiffers() || Math.abs(chart.minimumY - chart.fullMinimumY) > eps
                           || Math.abs(chart.maximumY - chart.fullMaximumY) > eps
    }

    // Commit: refine the drawing, announce the window and reload its range.
    function finalizeNavigationPreview() {
        chart.wheelZoomCommitTimer.stop()
        chart.navigationPreviewActive = false
        if (chart.cachedNavigationEnabled) {
            if (chart.cachedPathNeedsRefresh() || !chart.cachedResolutionMatchesViewport())
                chart.rebuildCachedPath()
            // The layer's paths stay when the cache still holds: a pan inside
            // the margins prepares nothing.
            chart.requestAxesPaintNow()
            if (chart.paintAllowed())
                chart.renderer.requestSpectrumPaint()
            chart.scheduleComparisonPaint()
        } else {
            chart.schedulePaint()
        }
        chart.lastNavigationRangeRequestIssued = false
        chart.navigationCommitted(chart.minimumX, chart.maximumX)
        const controller = chart.analysisController
        if (chart.spectrumRangeReloadEnabled && controller && typeof controller.requestSpectrumRange === "function")
            chart.lastNavigationRangeRequestIssued = controller.requestSpectrumRange(chart.minimumX, chart.maximumX,
                                                                                     chart.renderPointBudget()) === true
    }
}
