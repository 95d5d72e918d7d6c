import QtQml

// The paint scheduling of a chart. Paint requests are coalesced by the
// chart's single-shot timers, started only when not running; nothing is
// painted while the chart is hidden or the host runs a layout transition. A
// resize of a cached spectrum stretches the layer and re-prepares the paths
// once it settles. The timers stay the chart's own (a test finds them among
// its resources); this part is handed them.
QtObject {
    id: painting

    // The chart (SpectrumChart) and its paint timers.
    required property var chart
    required property Timer chartPaintTimer
    required property Timer axesPaintTimer
    required property Timer geometryAxesPaintTimer
    required property Timer geometryResizeSettleTimer
    required property Timer cachedPathRefreshTimer
    required property Timer comparisonPaintTimer
    required property Timer markerPaintTimer
    required property Timer cursorUpdateTimer

    function paintAllowed() {
        return chart.visible && !chart.layoutTransitionActive
    }

    function startOnce(timer) {
        if (!timer.running)
            timer.start()
    }

    function schedulePaint() {
        if (paintAllowed())
            startOnce(chartPaintTimer)
    }

    function scheduleMarkerPaint() {
        if (paintAllowed())
            startOnce(markerPaintTimer)
    }

    function scheduleComparisonPaint() {
        if (paintAllowed() && chart.comparisonOverlay && chart.comparisonOverlay.visible)
            startOnce(comparisonPaintTimer)
    }

    function scheduleOverlayPaint() {
        scheduleMarkerPaint()
        scheduleComparisonPaint()
    }

    // A resize of a cached spectrum stretches the layer and re-prepares the
    // paths once it settles; anything else repaints.
    function scheduleGeometryResize() {
        if (!chart.visible || chart.layoutTransitionActive)
            return
        if (!chart.geometryReady || !chart.cachedNavigationEnabled || !chart.cachedPrimaryPath
                || Number(chart.cachedPrimaryPath.count) < 2) {
            schedulePaint()
            scheduleOverlayPaint()
            return
        }
        chart.geometryResizeActive = true
        geometryResizeSettleTimer.restart()
        startOnce(geometryAxesPaintTimer)
    }

    function requestChartPaint() {
        if (!chart.visible || chart.layoutTransitionActive || chart.cascadeVisible)
            return
        if (chart.cachedPathLayerActive) {
            chart.rebuildCachedPath()
            // A memo hit leaves the path as it was: the frame still reports.
            if (chart.primarySpectrumVisible && chart.cachedPrimaryPath)
                chart.cachedPrimaryPolyline.requestFrame() // qmllint disable type
        }
        chart.renderer.requestSpectrumPaint()
    }

    function markRenderReady() {
        if (!chart.previewLoading && chart.pointCount > 1)
            chart.renderReady = true
    }

    function overlayPaintAllowed(overlay) {
        return paintAllowed() && overlay && overlay.visible && typeof overlay.requestPaint === "function"
    }

    function scheduleCachedPathRefresh() {
        if (chart.layoutTransitionActive)
            return
        if (chart.cachedNavigationEnabled && chart.cachedPathNeedsRefresh())
            startOnce(cachedPathRefreshTimer)
    }

    function finishGeometryResize() {
        if (!chart.geometryResizeActive || chart.layoutTransitionActive)
            return
        chart.rebuildCachedPath()
        chart.geometryResizeActive = false
        chart.renderer.requestAxesPaint()
        chart.renderer.requestSpectrumPaint()
        const overlay = chart.comparisonOverlay
        if (overlay && overlay.visible && typeof overlay.requestPaint === "function")
            overlay.requestPaint()
    }

    function requestAxesPaintNow() {
        if (paintAllowed())
            chart.renderer.requestAxesPaint()
    }
    // Preview: announce the window and redraw cheaply.
    function scheduleNavigationPaint() {
        cursorUpdateTimer.stop()
        if (chart.layoutTransitionActive)
            return
        chart.navigationUpdated(chart.minimumX, chart.maximumX)
        if (!chart.cachedNavigationEnabled) {
            schedulePaint()
            return
        }
        chart.navigationPreviewActive = true
        if (paintAllowed())
            startOnce(axesPaintTimer)
        // Without the cached layer the canvas is the only drawing.
        if (!chart.cachedPathLayerActive)
            schedulePaint()
    }
}
