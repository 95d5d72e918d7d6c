import QtQuick
import "../style"

// The chart configured for time signals: a time axis over the whole record
// from the analysis state's signal metadata, the signal band markers of that
// state, and the samples of the visible time range reloaded through it while
// the user zooms or pans, at most one request per 60 ms. Without an analysis
// state it shows the points it is given and requests nothing.
SpectrumChart {
    id: signalChart

    readonly property var signalMarkerController: {
        const controller = analysisController
        const bands = controller ? controller.signalBandControllerObject : null
        return bands === undefined ? null : bands
    }
    readonly property var previewMetadata: {
        const controller = analysisController
        const metadata = controller ? controller.signalMetadata : null
        return metadata === undefined ? null : metadata
    }
    readonly property real previewDuration: {
        const metadata = previewMetadata
        if (!metadata)
            return NaN
        const duration = Number(metadata.duration)
        if (isFinite(duration) && duration > 0)
            return duration
        const total = Number(metadata.totalSamples), rate = Number(metadata.sampleRate)
        return isFinite(total) && total > 0 && isFinite(rate) && rate > 0 ? total / rate : NaN
    }
    property bool rangeRefreshPending: false
    // The diagnostic range editor of the panel that hosts this chart, or null.
    property var signalRangeEditor: null
    readonly property alias rangeRefreshTimer: rangeRefreshTimer

    previewKind: "signal"
    title: "Временной сигнал"
    xAxisTitle: "Время"
    yAxisTitle: "Амплитуда"
    cursorXLabel: "Время"
    cursorYLabel: "Значение"
    cursorXUnit: "с"
    cursorEnabled: true
    showCursorRms: true
    wheelZoomYAxisEnabled: false
    cachedNavigationEnabled: false
    fixedRenderedPointBudget: 2048
    retainPlotWhileLoading: true
    spectrumRangeReloadEnabled: false
    spectrumLegendEnabled: false
    comparisonSpectraEnabled: false
    markersEnabled: true
    harmonicMarkersEnabled: false
    showExceedanceIndicators: false
    preserveViewportOnPointsChanged: true
    color: applicationStyle.panelColor
    border.width: applicationStyle.borderWidth
    border.color: applicationStyle.borderColor

    markerController: signalMarkerController
    bandModel: signalMarkerController && signalMarkerController.bandModel ? signalMarkerController.bandModel : null
    dataResolutionX: {
        const rate = previewMetadata ? Number(previewMetadata.sampleRate) : NaN
        return isFinite(rate) && rate > 0 ? 1 / rate : NaN
    }
    configuredDataMinimumX: isFinite(previewDuration) ? 0 : NaN
    configuredDataMaximumX: previewDuration

    // Asks the analysis state for the samples of the visible window; while it
    // loads, a cached range is shown at once and anything else stays owed.
    function refreshVisibleRange() {
        const controller = analysisController
        if (!visible || layoutTransitionActive || !controller || typeof controller.requestSignalRange !== "function")
            return
        if (controller.signalLoading) {
            const restored = typeof controller.restoreCachedSignalRange === "function"
                && controller.restoreCachedSignalRange(minimumX, maximumX, renderPointBudget()) === true
            rangeRefreshPending = !restored
            return
        }
        rangeRefreshPending = false
        lastNavigationRangeRequestIssued = controller.requestSignalRange(minimumX, maximumX,
                                                                         renderPointBudget()) === true
    }

    onNavigationUpdated: {
        rangeRefreshPending = true
        if (!rangeRefreshTimer.running)
            rangeRefreshTimer.start()
    }
    // A window wanted while hidden or during a layout transition is asked
    // for once the chart can show it again.
    onVisibleChanged: resumeRangeRefresh()
    onLayoutTransitionActiveChanged: resumeRangeRefresh()
    function resumeRangeRefresh() {
        if (rangeRefreshPending && visible && !layoutTransitionActive && !rangeRefreshTimer.running)
            rangeRefreshTimer.start()
    }
    onNavigationCommitted: {
        rangeRefreshTimer.stop()
        rangeRefreshPending = true
        refreshVisibleRange()
    }

    Connections {
        target: signalChart.analysisController
        ignoreUnknownSignals: true

        function onSignalLoadingChanged() {
            const controller = signalChart.analysisController
            if (controller && !controller.signalLoading && signalChart.rangeRefreshPending
                    && !rangeRefreshTimer.running)
                rangeRefreshTimer.start()
        }
        function onSelectedRecordChanged() {
            rangeRefreshTimer.stop()
            signalChart.rangeRefreshPending = false
        }
    }

    Timer {
        id: rangeRefreshTimer

        objectName: "rangeRefreshTimer"
        interval: 60
        onTriggered: signalChart.refreshVisibleRange()
    }
}
