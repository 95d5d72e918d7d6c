import QtQuick
import QtQuick.Window
import Kvrd.Charts 1.0 // qmllint disable import
import "../style"
import "../utils/SpectrumPointCache.js" as PointCache

// The chart of spectra and time signals: the primary series of the analysis
// state's record, shown in linear units or decibels on a linear or decimal
// logarithmic frequency axis, with its data bounds, the loading, error and
// empty states, the grid and the drawing routes of SpectrumRenderer.
//
// Series are lists of {x, y} objects identified by the list itself: every
// cache here is keyed by list identity and a list is never changed in place,
// so a caller that changes data hands over a new list. Every function takes
// missing points, strings and NaN without throwing.
//
// Paint requests are coalesced by single-shot 16 ms timers started only when
// not running; nothing is painted while the chart is hidden or the host runs
// a layout transition, and the next paint afterwards catches up.
//
// The chart holds the state and the reactions to its changes; the parts
// beside it do the work of each concern, each a member object or a layer of
// the chart: amplitude scales, data bounds, navigation (over
// SpectrumViewport), point decimation, paint scheduling, the cached path
// layer, the comparison series, canvas, statuses and drops, the cursor's
// readings and overlays, band placement and the marker layers and menus,
// and the panel chrome. The chart's functions of a concern forward to its
// part, so that callers keep calling the chart.
Rectangle {
    id: chart

    // ---- data and scales ----
    property var points: []
    property string previewKind: "spectrum"
    property var analysisController: null
    property string amplitudeScale: "source"
    property string frequencyScale: "linear"
    property real decibelFloor: -200

    readonly property var selectedRecord: analysisController ? analysisController.selectedRecord : null
    readonly property bool phaseSpectrum: isPhaseSpectrum(selectedRecord)
    readonly property bool sourceAmplitudeIsDecibel: sourceUsesDecibels(selectedRecord, points)
    readonly property string effectiveAmplitudeScale: phaseSpectrum ? "linear"
        : amplitudeScale === "source" ? (sourceAmplitudeIsDecibel ? "decibel" : "linear")
        : amplitudeScale
    readonly property real amplitudeReference: referenceForRecord(selectedRecord)
    readonly property bool logarithmicXAxis: previewKind === "spectrum" && frequencyScale === "logarithmic"
    readonly property var chartPoints: previewKind === "spectrum" && !phaseSpectrum
        ? convertedPoints(points, sourceAmplitudeIsDecibel, amplitudeReference) : points
    // The `points` that `chartPoints` was last derived from, and whether a
    // pending cursor step waits for the shown series of new points (its
    // binding may run after onPointsChanged).
    property var chartPointsSource: null
    property bool cursorStepAwaitsChartPoints: false
    property var spectrumSummaryCache: PointCache.createSummaryCache(256) // qmllint disable type
    readonly property var amplitudeConversionCache: {
        void effectiveAmplitudeScale
        void decibelFloor
        return currentConversionCache()
    }

    readonly property real spectrumExceedanceThreshold: analysisController
        ? convertedAmplitude(analysisController.spectrumExceedanceThreshold, sourceAmplitudeIsDecibel,
                             amplitudeReference) : NaN
    readonly property real pointRmsValue: analysisController
        ? convertedAmplitude(analysisController.pointRmsValue, sourceAmplitudeIsDecibel, amplitudeReference) : NaN
    readonly property bool pointHasExceedance: analysisController ? Boolean(analysisController.pointHasExceedance)
                                                                  : false
    readonly property real pointStatePriority: analysisController ? Number(analysisController.pointStatePriority)
                                                                  : NaN
    readonly property string markerCreationMode: analysisController && analysisController.markerCreationMode
                                                 ? String(analysisController.markerCreationMode) : "harmonic"

    // Mirrors of the analysis state's spectrum tools; their changes repaint
    // the tools layer.
    readonly property var spectrumBasePoints: analysisController
        ? convertedPoints(analysisController.spectrumBasePoints, sourceAmplitudeIsDecibel, amplitudeReference) : []
    readonly property var spectrumExceedancePoints: analysisController
        ? convertedPoints(analysisController.spectrumExceedancePoints, sourceAmplitudeIsDecibel, amplitudeReference)
        : []
    readonly property bool spectrumBaseVisible: analysisController ? analysisController.spectrumBaseVisible === true
                                                                   : false
    readonly property bool spectrumExceedancesVisible: analysisController
        ? analysisController.spectrumExceedancesVisible === true : false
    readonly property color spectrumBaseColor: analysisController ? analysisController.spectrumBaseColor
                                                                  : applicationStyle.chartExceedanceColor

    // ---- bounds ----
    property real minimumX: 0
    property real maximumX: 1
    property real minimumY: 0
    property real maximumY: 1
    property real fullMinimumX: 0
    property real fullMaximumX: 1
    property real fullMinimumY: 0
    property real fullMaximumY: 1
    property bool pointsSorted: true
    property bool boundsUpdatePending: false
    property bool preserveViewportOnPointsChanged: true
    property real verticalPaddingRatio: 0.06
    readonly property real configuredMinimumX: analysisController
        ? Number(analysisController.spectrumMinimumFrequency) : NaN
    readonly property real configuredMaximumX: analysisController
        ? Number(analysisController.spectrumMaximumFrequency) : NaN
    property real configuredDataMinimumX: NaN
    property real configuredDataMaximumX: NaN
    property real configuredDataMinimumY: NaN
    property real configuredDataMaximumY: NaN

    // ---- data states ----
    property bool previewStateEnabled: true
    readonly property bool previewLoading: analysisController
        ? Boolean(previewKind === "signal" ? analysisController.signalLoading : analysisController.spectrumLoading)
        : false
    readonly property string previewError: previewStateOverlay.errorText()
    readonly property bool previewRecordSelected: selectedRecord !== null && selectedRecord !== undefined
    property bool retainPlotWhileLoading: false
    property bool renderReady: false
    readonly property int pointCount: points ? points.length : 0
    readonly property bool previewPreparing: (previewLoading && (!retainPlotWhileLoading || !renderReady))
                                             || (pointCount > 1 && !renderReady)
    readonly property string previewPanelState: previewStateOverlay.panelState()
    property string loadingMessage: previewKind === "signal" ? "Загрузка временного сигнала…" : "Загрузка графика…"
    property string emptyDataMessage: previewStateOverlay.emptyMessage()

    // ---- titles and colours ----
    property string title: "Спектр"
    property string xAxisTitle: "Частота, Гц"
    property string yAxisTitle: cursorYUnit.length > 0 ? "Амплитуда, " + cursorYUnit : "Амплитуда"
    readonly property string displayYAxisTitle: previewKind !== "spectrum" ? yAxisTitle
        : effectiveAmplitudeScale === "decibel" ? "Уровень, дБ"
        : sourceAmplitudeIsDecibel ? "Амплитуда" : yAxisTitle
    property bool liveFrequencyAxis: false
    readonly property real frequencyTickDivisor: liveFrequencyAxis && maximumX - minimumX >= 10000 ? 1000 : 1
    property color lineColor: analysisController ? analysisController.primarySpectrumColor
                                                 : applicationStyle.chartPrimaryColor
    property color gridColor: applicationStyle.chartGridMajorColor
    property color minorGridColor: applicationStyle.chartGridMinorColor
    property color headingColor: applicationStyle.textColor
    property color textColor: applicationStyle.chartTextColor
    property string densityMode: Theme.densityMode
    readonly property var applicationStyle: Theme.forDensity(densityMode)

    // ---- plot rectangle and resolution ----
    readonly property real plotLeft: Math.max(Theme.scaled(56), renderer ? renderer.axisLeftMargin : 0)
    readonly property real plotRight: spectrumLegendPanel.plotRightRoom()
    readonly property real headerBottom: panelHeader.headerBottom()
    property bool displayScaleControlsVisible: previewKind === "spectrum" && previewStateEnabled
    readonly property real chartContentTop: headerBottom
        + (displayScaleControlsVisible ? (scaleToolbar ? scaleToolbar.height : 0) + Theme.scaled(4) : 0)
    readonly property real axisLabelTopInset: Math.ceil(applicationStyle.fontSizeCaption / 2) + Theme.scaled(2)
    readonly property real plotTop: chartContentTop + axisLabelTopInset
    readonly property real plotBottom: xAxisTitle.length > 0 ? Theme.scaled(38) : Theme.scaled(28)
    readonly property real plotWidth: Math.max(1, width - plotLeft - plotRight)
    readonly property real plotHeight: Math.max(1, height - plotTop - plotBottom)
    // The least height at which the chart stays legible: its header rows
    // with a plot of at least `leastPlotHeight`, or, with the cascade shown,
    // the cascade's own least height under them.
    property real leastPlotHeight: Theme.scaled(120)
    readonly property real leastHeight: Math.ceil(cascadeVisible && cascadeLoader.item
                                                  && cascadeLoader.item.leastHeight > 0 // qmllint disable type
                                                  ? plotTop + 2 + cascadeLoader.item.leastHeight // qmllint disable type
                                                  : plotTop + plotBottom + leastPlotHeight)
    property real dataResolutionX: bounds.dataResolution()

    // ---- budgets and painting ----
    property real maximumPointsPerPixel: 2
    property int fixedRenderedPointBudget: 0
    readonly property int maximumRenderedPoints: clamp(
        Math.ceil(plotWidth * maximumPointsPerPixel * (1 + 2 * Math.max(0, cachedOverscanRatio))), 512, 8192)
    property bool layoutTransitionActive: false
    readonly property var primarySpectrumPeakPoint: showExceedanceIndicators && pointHasExceedance
                                                    ? summaryOf(chartPoints).maximumPoint : null

    // ---- members of the navigation, cached path, comparison, cursor, marker
    // and chrome parts that the rules above read ----
    property bool viewportModified: false
    property bool navigationPreviewActive: false
    // ---- navigation ----
    property bool navigationEnabled: true
    property real wheelZoomFactor: 0.8
    property bool wheelZoomYAxisEnabled: true
    // Optional function(span) → new fullMaximumX for a zoom-out wider than
    // the full bounds (a live scope's growing time window).
    property var expandTimeWindow: null
    property real verticalZoomOutFactor: 1
    readonly property real extraYRange: (fullMaximumY - fullMinimumY) * (verticalZoomOutFactor - 1) / 2
    readonly property real navigationMinimumY: fullMinimumY - extraYRange
    readonly property real navigationMaximumY: fullMaximumY + extraYRange
    property bool spectrumRangeReloadEnabled: true
    property bool lastNavigationRangeRequestIssued: false
    readonly property alias wheelZoomCommitTimer: wheelZoomCommitTimer
    property bool cachedNavigationEnabled: true
    property real cachedOverscanRatio: 0.75
    // ---- cached path layer ----
    property real cachedRefreshMarginRatio: 0.2
    property real cachedMinimumX: 0
    property real cachedMaximumX: 1
    property real cachedMinimumY: 0
    property real cachedMaximumY: 1
    property real cachedViewportSpanX: 0
    property real cachedViewportSpanY: 0
    property bool cachedViewportLogarithmicX: false
    property var cachedPrimaryPath: null
    // Series list → {count, minimumX, maximumX, minimumY, maximumY, budget,
    // logarithmic, result}.
    property var preparedPathCache: new Map()
    // The path preparer: the native cache, or a wrapper of it.
    property var pathCache: nativePathCache
    readonly property real cachedVisibleSpanX: Math.max(1e-9, viewport.xCoordinate(maximumX)
                                                               - viewport.xCoordinate(minimumX))
    readonly property real cachedVisibleSpanY: Math.max(1e-9, maximumY - minimumY)
    readonly property real cachedScaleX: !cachedNavigationEnabled ? 1
        : Math.max(1e-9, viewport.xCoordinate(cachedMaximumX) - viewport.xCoordinate(cachedMinimumX))
          / cachedVisibleSpanX
    readonly property real cachedScaleY: !cachedNavigationEnabled ? 1
        : Math.max(1e-9, cachedMaximumY - cachedMinimumY) / cachedVisibleSpanY
    readonly property real cachedOffsetX: !cachedNavigationEnabled ? 0
        : (viewport.xCoordinate(cachedMinimumX) - viewport.xCoordinate(minimumX)) / cachedVisibleSpanX * plotWidth
    readonly property real cachedOffsetY: !cachedNavigationEnabled ? 0
        : (maximumY - cachedMaximumY) / cachedVisibleSpanY * plotHeight
    readonly property var cachedPrimaryPeakPoint: showExceedanceIndicators && pointHasExceedance
                                                  && cachedPrimaryPath && cachedPrimaryPath.count > 0
                                                  ? cachedPrimaryPath.peak : null
    // Spectra are drawn from prepared paths in the cached layer; time
    // signals and charts without cached navigation take the renderer.
    readonly property bool cachedPathLayerActive: cachedNavigationEnabled && previewKind !== "signal"
    readonly property alias nativePathCache: nativePathCache
    readonly property alias comparisonLineModel: comparisonLineModel
    readonly property alias cachedPlotClip: cachedPlotClip
    readonly property alias cachedChartLayer: cachedPlotClip.chartLayer
    readonly property alias cachedPrimaryPolyline: cachedPlotClip.primaryPolyline
    readonly property alias cachedPrimaryExceedanceMarker: cachedPlotClip.primaryExceedanceMarker
    readonly property alias comparisonPathRepeater: cachedPlotClip.pathRepeater
    property bool geometryReady: false
    property bool geometryResizeActive: false
    property bool comparisonSpectraEnabled: true
    readonly property var sourceComparisonSpectra: comparisons.sourceSpectra()
    // In the chart's amplitude scale; converted again when the scale or the
    // decibel floor changes (the conversion cache is replaced then).
    readonly property var comparisonSpectra: {
        void amplitudeConversionCache
        return convertedComparisonSpectra(sourceComparisonSpectra)
    }
    readonly property int drawableSpectrumSeriesCount: comparisons.drawableSeriesCount()
    readonly property bool comparisonModeAvailable: previewKind === "spectrum" && comparisonSpectraEnabled
                                                    && drawableSpectrumSeriesCount > 1
    // Where dragged records are handed: the analysis state unless a host
    // binds another; a host's function(records) → bool takes them instead.
    property var comparisonDropController: analysisController
    property var comparisonDropHandler: null
    property var registeredDropController: null
    property bool primarySpectrumRemovalEnabled: false
    readonly property alias spectrumDropArea: spectrumDropArea
    readonly property alias comparisonStatusColumn: comparisonStatusColumn
    readonly property bool primarySpectrumVisible: analysisController
        ? analysisController.primarySpectrumVisible !== false : true
    readonly property color spectrumExceedanceColor: analysisController
        ? analysisController.spectrumExceedanceColor : applicationStyle.chartExceedanceColor
    property bool showExceedanceIndicators: true
    property bool spectrumLegendEnabled: true
    // ---- comparison modes ----
    // "overlay", "isometry" (the cascade display) or "multiAxis".
    property string comparisonMode: "overlay"
    // Written by the cascade display; kept here so that a new display and a
    // comparison session start from them.
    property real cascadeDepthFactor: 1
    property bool cascadeDimOthers: false
    property bool cascadeCursorEnabled: false
    property var cascadeViewport: null
    readonly property bool cascadeMode: comparisonMode === "isometry"
    readonly property bool cascadeVisible: cascadeMode && comparisonModeAvailable
    readonly property bool multiAxisVisible: comparisonMode === "multiAxis" && comparisonModeAvailable
    // The hosted displays, loaded by URL while their mode shows.
    property url cascadeSource: Qt.resolvedUrl("SpectrumCascade.qml")
    property url multiAxisSource: Qt.resolvedUrl("SpectrumMultiAxis.qml")
    readonly property alias comparisonToolbar: comparisonToolbar
    readonly property alias amplitudeScalePicker: comparisonToolbar.amplitudeScalePicker
    readonly property alias frequencyScalePicker: comparisonToolbar.frequencyScalePicker
    readonly property alias comparisonModePicker: comparisonToolbar.comparisonModePicker
    readonly property alias cascadeToolbar: comparisonToolbar.cascadeToolbar
    readonly property alias cascadeLoader: cascadeLoader
    readonly property alias multiAxisLoader: multiAxisLoader
    // ---- cursor ----
    property bool cursorEnabled: true
    property bool snapCursorToSeries: true
    property bool showCursorRms: true
    // A host function(frequency) → {frequency, amplitude, rms} in source units.
    property var cursorMetricsProvider: null
    property string cursorXLabel: xAxisTitle.trim().length > 0 ? xAxisTitle.trim() : "X"
    property string cursorYLabel: displayYAxisTitle.trim().length > 0 ? displayYAxisTitle.trim() : "Y"
    property string cursorXUnit: "Гц"
    readonly property string cursorYUnit: previewKind === "spectrum" && sourceAmplitudeIsDecibel
                                          && effectiveAmplitudeScale === "linear" ? ""
        : resolveMeasurementUnit(analysisController && analysisController.scalarValues
                                 ? analysisController.scalarValues : [], selectedRecord ? selectedRecord : null)
    property var cursorHoverOwner: null
    property real cursorX: 0
    property real cursorY: 0
    property real cursorRms: NaN
    property string cursorText: ""
    property var cursorSeriesReadings: []
    readonly property alias cursorReadingsModel: cursorReadingsModel
    readonly property alias cursorClip: cursorClip
    readonly property alias cursorSeriesOverlay: cursorSeriesOverlay
    readonly property alias cursorTextLabel: cursorTextLabel
    property bool harmonicMarkersEnabled: true
    // ---- markers ----
    // Where markers are created and edited: the analysis state, or on a
    // signal chart its signal band controller.
    property var markerController: analysisController
    property var bandModel: null
    property var harmonicModel: null
    // A host function(xValue, chartX, chartY) that replaces the marker menu.
    property var contextMenuHandler: null
    // The diagnostic range editor of a time-signal chart.
    property var signalRangeEditor: null
    // The X value at which the menu creates markers (the snapped cursor) and
    // the one under the pointer when it opened.
    property real markerMenuFrequency: NaN
    property real markerMenuPositionX: NaN
    // Markers belong to the active marker spectrum: their layers hide while
    // it is hidden, detached or removed. Signal charts always show theirs.
    readonly property bool activeMarkerSpectrumVisible: markerPlotClip.activeSpectrumVisible()
    readonly property alias bandCreationArea: bandCreationArea
    readonly property alias bandPreview: bandPreview
    readonly property alias bandStartIndicator: bandStartIndicator
    readonly property alias bandPlacementShortcut: bandPlacementShortcut
    readonly property alias markerPlotClip: markerPlotClip
    readonly property alias ordinaryBandMarkers: markerPlotClip.bandMarkers
    readonly property alias ordinaryHarmonicMarkers: markerPlotClip.harmonicMarkers
    // The menus exist while there is a marker controller, the tools layer
    // while the chart shows spectra: charts without markers (live scope
    // plots among them) build none of them.
    readonly property var markerCreationMenu: markerCreationMenuLoader.item
    readonly property var markerContextMenu: markerContextMenuLoader.item
    readonly property var spectrumToolsOverlay: spectrumToolsLoader.item
    property bool cursorVisible: false
    property bool cursorPinnedForMenu: false
    property real pendingCursorX: 0
    property real pendingCursorY: 0
    property bool bandPlacementActive: false
    property bool markersEnabled: true
    // Panel chrome of a chart that is a panel of its own.
    property bool dragToDetachEnabled: false
    // A window that holds one fixed panel is moved by the title bar.
    property var moveWindow: {
        const w = chart.Window.window
        return w && w.fixedPanelHost === true ? w : null
    }
    property bool locked: false
    property real bandPlacementStartFrequency: NaN
    // ---- panel chrome ----
    property bool titleBarVisible: true
    property bool lockButtonVisible: false
    property bool helpButtonVisible: true
    property bool closeButtonVisible: false
    property alias helpText: helpButton.helpText
    // The paragraph of the help text on comparisons.
    readonly property string comparisonHelpParagraph: "Добавляйте спектры перетаскиванием записей на график. "
        + "Флажки в списке показывают и скрывают спектры. Выбор спектра делает его активным для работы с маркерами. "
        + "Цветная кнопка меняет цвет, кнопка удаления убирает спектр из сравнения. "
        + "Спектры в списке можно перетаскивать для изменения порядка."
    // The cascade display of the comparison views; its frequency range goes
    // into the help text while it is shown.
    property var cascadeDisplay: cascadeLoader.item
    // Items of the later layers, null until they exist: the cursor
    // controller, the legend, the title bar, the help button, the scale
    // toolbar, the comparison overlay and the tools overlay.
    readonly property SpectrumCursorController cursorControllerObject: SpectrumCursorController {
        spectrum: chart
    }
    // The cursor's decisions; a test may put a recording stand-in here.
    property var spectrumCursorController: cursorControllerObject
    property var spectrumLegend: spectrumLegendPanel
    readonly property var titleBar: panelHeader
    readonly property alias panelHeader: panelHeader
    readonly property alias titleLine: titleLine
    readonly property alias closeButton: closeButton
    readonly property alias helpButton: helpButton
    readonly property alias previewStateOverlay: previewStateOverlay
    readonly property alias updateBox: updateBox
    readonly property alias updateBoxText: updateBox.text
    readonly property alias updateBoxRetryButton: updateBox.retryButton
    property var scaleToolbar: comparisonToolbar
    property var comparisonOverlay: comparisonCanvas
    property var toolsOverlay: spectrumToolsOverlay

    readonly property alias spectrumInteraction: spectrumInteraction
    readonly property alias spectrumViewport: viewport
    readonly property alias spectrumGrid: grid
    readonly property alias renderer: spectrumRenderer
    readonly property var emptySeries: Object.freeze([])

    implicitWidth: 0
    implicitHeight: 0
    clip: true
    color: applicationStyle.chartBackgroundColor
    radius: applicationStyle.panelRadius
    border.width: 0
    border.color: applicationStyle.chartAxisColor

    // ---- helpers ----

    // A number, or a numeric text as its number; everything else is NaN.
    function numberOf(value) {
        if (typeof value === "number")
            return value
        if (typeof value === "string" && value.trim().length > 0)
            return Number(value)
        return NaN
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function clamp(value, lowest, highest) {
        return Math.max(lowest, Math.min(highest, value))
    }

    function seriesLength(series) {
        return series && typeof series.length === "number" ? series.length : 0
    }

    function summaryOf(series) {
        return spectrumSummaryCache.get(seriesLength(series) > 0 ? series : emptySeries)
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function callCursor(name) {
        const cursor = spectrumCursorController
        if (cursor && typeof cursor[name] === "function")
            cursor[name]()
    }

    // Map#delete of Qt 6.4 reads past a full entry array (a size that is a
    // power of two from 8 on): a placeholder key makes the array grow first.
    function deleteEntry(map, key) {
        const size = map.size
        if (size >= 8 && (size & (size - 1)) === 0) {
            map.set(conversionState, null)
            map.delete(key)
            map.delete(conversionState)
        } else {
            map.delete(key)
        }
    }

    // ---- amplitude scales (SpectrumAmplitudeScales) ----

    function isPhaseSpectrum(record) { return scales.isPhaseSpectrum(record) }
    function sourceUsesDecibels(record, sourcePoints) { return scales.sourceUsesDecibels(record, sourcePoints) }
    function referenceForRecord(record) { return scales.referenceForRecord(record) }
    function convertedAmplitude(value, sourceIsDecibel, reference) {
        return scales.convertedAmplitude(value, sourceIsDecibel, reference)
    }
    function currentConversionCache() { return scales.currentConversionCache() }
    function convertedPoints(source, sourceIsDecibel, reference) {
        return scales.convertedPoints(source, sourceIsDecibel, reference)
    }

    // ---- comparison spectra (SpectrumComparisonSeries, SpectrumComparisonCanvas) ----

    function convertedComparisonSpectra(source) { return comparisons.convertedComparisonSpectra(source) }
    function comparisonExceedanceStatuses() { return comparisons.comparisonExceedanceStatuses() }
    function visibleComparisonSpectra() { return comparisons.visibleComparisonSpectra() }
    function acceptPendingComparisonDrop() { return spectrumDropArea.acceptPendingComparisonDrop() }
    function acceptsGlobalComparisonDrop(globalX, globalY) {
        return spectrumDropArea.acceptsGlobalComparisonDrop(globalX, globalY)
    }
    function paintComparisonOverlay(context) { comparisonCanvas.paintComparisonOverlay(context) }
    function requestSpectrumSeriesWindow(index) { spectrumSeriesWindowRequested(Number(index)) }

    // ---- configured ranges, bounds and scales (SpectrumDataBounds) ----

    function effectiveConfiguredMinimumX() { return bounds.effectiveConfiguredMinimumX() }
    function effectiveConfiguredMaximumX() { return bounds.effectiveConfiguredMaximumX() }
    function hasConfiguredFrequencyRange() { return bounds.hasConfiguredFrequencyRange() }
    function updateBounds() { bounds.updateBounds() }
    function firstPositiveFrequency() { return bounds.firstPositiveFrequency() }
    function setAmplitudeScale(value) { bounds.setAmplitudeScale(value) }
    function setFrequencyScale(value) { bounds.setFrequencyScale(value) }

    // ---- coordinate maps (SpectrumViewport) ----

    function mapX(value, left, width) { return viewport.mapX(value, left, width) }
    function mapY(value, top, height) { return viewport.mapY(value, top, height) }
    function frequencyToPixel(value) { return viewport.frequencyToPixel(value) }
    function pixelToFrequency(value) { return viewport.pixelToFrequency(value) }
    function pixelToY(value) { return viewport.pixelToY(value) }
    function selectionMode(startX, startY, endX, endY) { return viewport.selectionMode(startX, startY, endX, endY) }
    function boundedWindow(minimum, maximum, fullMinimum, fullMaximum) {
        return viewport.boundedWindow(minimum, maximum, fullMinimum, fullMaximum)
    }
    function minimumAllowedXSpan() { return viewport.minimumAllowedXSpan() }
    function minimumAllowedYSpan() { return viewport.minimumAllowedYSpan() }
    function constrainedZoomWindow(minimum, maximum, fullMinimum, fullMaximum, minimumSpan) {
        return viewport.constrainedWindow(minimum, maximum, fullMinimum, fullMaximum, minimumSpan)
    }
    function anchoredZoomWindow(anchor, anchorRatio, minimum, maximum, fullMinimum, fullMaximum, minimumSpan,
                                scaleFactor) {
        return viewport.anchoredWindow(anchor, anchorRatio, minimum, maximum, fullMinimum, fullMaximum,
                                       minimumSpan, scaleFactor)
    }

    // ---- navigation (SpectrumNavigation) ----

    function insidePlot(x, y) { return navigation.insidePlot(x, y) }
    function zoomAt(mouseX, mouseY, wheelDelta) { return navigation.zoomAt(mouseX, mouseY, wheelDelta) }
    function zoomXAxisAt(mouseX, wheelDelta) { return navigation.zoomXAxisAt(mouseX, wheelDelta) }
    function zoomToSelection(startX, startY, endX, endY) {
        return navigation.zoomToSelection(startX, startY, endX, endY)
    }
    function zoomXAxisToSelection(startX, endX) { return navigation.zoomXAxisToSelection(startX, endX) }
    function panByPixels(deltaX, deltaY) { navigation.panByPixels(deltaX, deltaY) }
    function panXAxisByPixels(deltaX) { return navigation.panXAxisByPixels(deltaX) }
    function followCursorPoint(pointX, pointY, direction, beyondLoadedData) {
        return navigation.followCursorPoint(pointX, pointY, direction, beyondLoadedData)
    }
    function resetZoom() { navigation.resetZoom() }
    function resetXZoom() { navigation.resetXZoom() }
    function xViewportModified() { return navigation.xViewportModified() }
    function updateViewportState() { navigation.updateViewportState() }
    function finalizeNavigationPreview() { navigation.finalizeNavigationPreview() }

    // ---- chrome (SpectrumLegendPanel, SpectrumPanelHeader, SpectrumHelpButton) ----

    function legendShown() { return spectrumLegendPanel.legendShown() }
    function legendRoom(extra) { return spectrumLegendPanel.legendRoom(extra) }
    function buttonRightInset() { return panelHeader.buttonRightInset() }
    function buttonY(button) { return panelHeader.buttonY(button) }
    function composeHelpText(options) { return helpButton.composeHelpText(options) }
    function cascadeRange() { return helpButton.cascadeRange() }
    function defaultHelpText() { return helpButton.defaultHelpText() }

    // ---- cursor (SpectrumCursorReadings) ----

    function cursorCall(name, args) { return cursorReadings.cursorCall(name, args) }
    function hideCursor(hoverOwner) { cursorReadings.hideCursor(hoverOwner) }
    function updateCursor(mouseX, mouseY, hoverOwner) { cursorReadings.updateCursor(mouseX, mouseY, hoverOwner) }
    function queueCursorUpdate(mouseX, mouseY, hoverOwner) {
        cursorReadings.queueCursorUpdate(mouseX, mouseY, hoverOwner)
    }
    function stepCursor(direction) { cursorReadings.stepCursor(direction) }
    function focusCursorNavigation() { cursorReadings.focusCursorNavigation() }
    function clearPendingCursorStep() { callCursor("clearPendingStep") }

    function cursorSeries() { return cursorReadings.cursorSeries() }
    function finitePoint(point) { return cursorReadings.finitePoint(point) }
    function nearestPointInSeries(seriesPoints, requestedX) {
        return cursorReadings.nearestPointInSeries(seriesPoints, requestedX)
    }
    function nearestVisiblePoint(requestedX, series) { return cursorReadings.nearestVisiblePoint(requestedX, series) }
    function nearestPoint(requestedX) { return cursorReadings.nearestPoint(requestedX) }
    function publishCursorReadings(list) { cursorReadings.publishCursorReadings(list) }
    function refreshCursorSeriesReadings(series) { cursorReadings.refreshCursorSeriesReadings(series) }
    function clearCursorSeriesReadings() { cursorReadings.clearCursorSeriesReadings() }
    function unitSuffix(value) { return cursorReadings.unitSuffix(value) }
    function unitFromText(value) { return cursorReadings.unitFromText(value) }
    function resolveMeasurementUnit(values, record) { return cursorReadings.resolveMeasurementUnit(values, record) }

    // ---- marker menu and band placement (SpectrumBandPlacement) ----

    function openMarkerMenuAt(chartX, chartY) { bandCreationArea.openMarkerMenuAt(chartX, chartY) }
    function beginBandPlacement(frequency) { bandCreationArea.beginBandPlacement(frequency) }
    function completeBandPlacement(frequency) { return bandCreationArea.completeBandPlacement(frequency) }
    function cancelBandPlacement() { bandCreationArea.cancelBandPlacement() }
    function openMarkerContextMenu(markerType, markerIndex, harmonicOrder, sceneX, sceneY) {
        bandCreationArea.openMarkerContextMenu(markerType, markerIndex, harmonicOrder, sceneX, sceneY)
    }
    function paintDashedEdge(context, edgeX, height) { bandCreationArea.paintDashedEdge(context, edgeX, height) }

    // ---- paint scheduling (SpectrumPaintScheduling) ----

    function paintAllowed() { return painting.paintAllowed() }
    function startOnce(timer) { painting.startOnce(timer) }
    function schedulePaint() { painting.schedulePaint() }
    function scheduleMarkerPaint() { painting.scheduleMarkerPaint() }
    function scheduleComparisonPaint() { painting.scheduleComparisonPaint() }
    function scheduleOverlayPaint() { painting.scheduleOverlayPaint() }
    function scheduleGeometryResize() { painting.scheduleGeometryResize() }
    function requestChartPaint() { painting.requestChartPaint() }
    function markRenderReady() { painting.markRenderReady() }
    function overlayPaintAllowed(overlay) { return painting.overlayPaintAllowed(overlay) }
    function scheduleNavigationPaint() { painting.scheduleNavigationPaint() }
    function scheduleCachedPathRefresh() { painting.scheduleCachedPathRefresh() }
    function finishGeometryResize() { painting.finishGeometryResize() }
    function requestAxesPaintNow() { painting.requestAxesPaintNow() }

    // ---- cached path layer (SpectrumCachedPathLayer) ----

    function rebuildCachedPath() { cachedPlotClip.rebuildCachedPath() }
    function cachedPathNeedsRefresh() { return cachedPlotClip.cachedPathNeedsRefresh() }
    function cachedResolutionMatchesViewport() { return cachedPlotClip.cachedResolutionMatchesViewport() }

    // ---- label formats (SpectrumGrid) ----

    function formatAxis(value, step) { return grid.formatAxis(value, step) }
    function formatFrequency(value, step) { return grid.formatFrequency(value, step) }
    function paintGrid(context, left, top, plotWidth, plotHeight, canvasHeight) {
        grid.paint(context, left, top, plotWidth, plotHeight, canvasHeight)
    }

    // ---- budgets and decimation (SpectrumPointDecimation) ----

    function renderPointBudget() { return decimation.renderPointBudget() }
    function xOf(series, index) { return decimation.xOf(series, index) }
    function yOf(series, index) { return decimation.yOf(series, index) }
    function searchIndex(series, value, strict) { return decimation.searchIndex(series, value, strict) }
    function lowerPointIndex(value) { return decimation.lowerPointIndex(value) }
    function upperPointIndex(value) { return decimation.upperPointIndex(value) }
    function pointSeriesSortedByX(sourcePoints) { return decimation.pointSeriesSortedByX(sourcePoints) }
    function visiblePointIndices(sourcePoints, fromX, toX, pointBudget) {
        return decimation.visiblePointIndices(sourcePoints, fromX, toX, pointBudget)
    }
    function trajectoryPointIndices(sourcePoints, pointBudget) {
        return decimation.trajectoryPointIndices(sourcePoints, pointBudget)
    }

    // ---- reactions ----

    // New data. The bounds follow the shown series, whose binding may be
    // evaluated after this handler: they are recomputed when it changes, and
    // a pending cursor step resumes after them on the new shown series, so
    // that neither the old series nor the bounds update decides the step.
    onPointsChanged: {
        if (!(retainPlotWhileLoading && seriesLength(points) >= 2))
            renderReady = false
        callCursor("resetCursor")
        bandPlacementActive = false
        bandPlacementStartFrequency = NaN
        const bothEmpty = seriesLength(points) === 0 && seriesLength(chartPoints) === 0
        if (bothEmpty)
            updateBounds()
        cursorStepAwaitsChartPoints = !bothEmpty && chartPointsSource !== points
        if (!cursorStepAwaitsChartPoints)
            callCursor("resumePendingStep")
    }
    onChartPointsChanged: {
        chartPointsSource = points
        if (logarithmicXAxis && !isFinite(firstPositiveFrequency()))
            frequencyScale = "linear"
        updateBounds()
        if (cursorStepAwaitsChartPoints) {
            cursorStepAwaitsChartPoints = false
            callCursor("resumePendingStep")
        }
    }
    onComparisonSpectraChanged: {
        updateBounds()
        scheduleOverlayPaint()
        if (cursorVisible)
            refreshCursorSeriesReadings()
    }
    onCursorVisibleChanged: {
        if (!cursorVisible)
            cursorUpdateTimer.stop()
    }
    onConfiguredMinimumXChanged: updateBounds()
    onConfiguredMaximumXChanged: updateBounds()
    onVisibleChanged: {
        if (!visible) {
            cursorUpdateTimer.stop()
            return
        }
        if (layoutTransitionActive)
            return
        if (boundsUpdatePending)
            updateBounds()
        schedulePaint()
        scheduleOverlayPaint()
    }
    onLayoutTransitionActiveChanged: {
        if (layoutTransitionActive) {
            const paused = [chartPaintTimer, axesPaintTimer, geometryAxesPaintTimer, geometryResizeSettleTimer,
                            cachedPathRefreshTimer, comparisonPaintTimer, markerPaintTimer, cursorUpdateTimer]
            paused.forEach(timer => timer.stop())
            return
        }
        geometryResizeActive = false
        if (boundsUpdatePending)
            updateBounds()
        schedulePaint()
        scheduleOverlayPaint()
    }
    onLineColorChanged: schedulePaint()
    onXAxisTitleChanged: schedulePaint()
    onYAxisTitleChanged: schedulePaint()
    onPlotWidthChanged: scheduleGeometryResize()
    onPlotHeightChanged: scheduleGeometryResize()
    onPlotLeftChanged: scheduleGeometryResize()
    onPlotTopChanged: scheduleGeometryResize()
    onSpectrumBasePointsChanged: scheduleMarkerPaint()
    onSpectrumExceedancePointsChanged: scheduleMarkerPaint()
    onSpectrumBaseVisibleChanged: scheduleMarkerPaint()
    onSpectrumExceedancesVisibleChanged: scheduleMarkerPaint()
    onPrimarySpectrumVisibleChanged: {
        schedulePaint()
        scheduleOverlayPaint()
        if (cursorVisible)
            refreshCursorSeriesReadings()
    }
    onPointHasExceedanceChanged: {
        schedulePaint()
        scheduleOverlayPaint()
    }
    onSpectrumExceedanceColorChanged: {
        schedulePaint()
        scheduleOverlayPaint()
    }
    onMinimumXChanged: scheduleComparisonPaint()
    onMaximumXChanged: scheduleComparisonPaint()
    onMinimumYChanged: scheduleComparisonPaint()
    onMaximumYChanged: scheduleComparisonPaint()
    onPreviewLoadingChanged: {
        if (previewLoading && !retainPlotWhileLoading)
            renderReady = false
        else if (pointCount > 1)
            schedulePaint()
    }
    onCursorEnabledChanged: {
        if (cursorEnabled)
            return
        clearPendingCursorStep()
        cursorVisible = false
    }

    signal spectrumSeriesWindowRequested(int index)
    signal primarySpectrumRemovalRequested()
    signal comparisonSpectrumDetachRequested(int index)
    signal detachRequested(real globalX, real globalY, real pressOffsetX, real pressOffsetY)
    signal lockToggled(bool locked)
    signal maximizeRequested()
    signal closeRequested()
    signal retryRequested()
    signal navigationUpdated(real minimumX, real maximumX)
    signal navigationCommitted(real minimumX, real maximumX)

    Component.onCompleted: {
        geometryReady = true
        updateBounds()
        spectrumDropArea.syncDropTargetRegistration()
    }
    Component.onDestruction: {
        const registered = registeredDropController
        registeredDropController = null
        if (registered && typeof registered.unregisterSpectrumDropTarget === "function")
            registered.unregisterSpectrumDropTarget(chart)
    }
    onAnalysisControllerChanged: spectrumDropArea.syncDropTargetRegistration()
    onCascadeVisibleChanged: comparisons.comparisonDisplayChanged(!cascadeVisible && !multiAxisVisible)
    onMultiAxisVisibleChanged: comparisons.comparisonDisplayChanged(!cascadeVisible)

    Connections {
        target: chart.analysisController
        ignoreUnknownSignals: true

        function onComparisonSessionSaving() {
            comparisons.saveComparisonViewState()
        }
        function onComparisonSessionRestored() {
            comparisons.restoreComparisonViewState()
        }
        // Another record: only the amplitude scale and the viewport flags
        // return to their defaults.
        function onSelectedRecordChanged() {
            chart.clearPendingCursorStep()
            chart.viewportModified = false
            chart.navigationPreviewActive = false
            chart.amplitudeScale = "source"
        }
    }
    onComparisonDropControllerChanged: spectrumDropArea.syncDropTargetRegistration()
    onComparisonSpectraEnabledChanged: spectrumDropArea.syncDropTargetRegistration()

    Connections {
        target: Theme

        function onDarkChanged() {
            chart.schedulePaint()
            chart.scheduleOverlayPaint()
        }
    }

    // The conversion cache (see convertedPoints) and its limits. A plain
    // object: bindings that convert replace the cache without depending on it.
    readonly property var conversionState: ({ cache: null, entryLimit: 128, pointLimit: 2000000 })

    // The parts that do the work of the chart's concerns.
    SpectrumAmplitudeScales { id: scales; chart: chart }
    SpectrumDataBounds { id: bounds; chart: chart }
    SpectrumNavigation { id: navigation; chart: chart }
    SpectrumPointDecimation { id: decimation; chart: chart }
    SpectrumComparisonSeries { id: comparisons; chart: chart }
    SpectrumCursorReadings { id: cursorReadings; chart: chart; updateTimer: cursorUpdateTimer }
    SpectrumPaintScheduling {
        id: painting

        chart: chart
        chartPaintTimer: chartPaintTimer
        axesPaintTimer: axesPaintTimer
        geometryAxesPaintTimer: geometryAxesPaintTimer
        geometryResizeSettleTimer: geometryResizeSettleTimer
        cachedPathRefreshTimer: cachedPathRefreshTimer
        comparisonPaintTimer: comparisonPaintTimer
        markerPaintTimer: markerPaintTimer
        cursorUpdateTimer: cursorUpdateTimer
    }

    SpectrumViewport {
        id: viewport

        minimumX: chart.minimumX
        maximumX: chart.maximumX
        minimumY: chart.minimumY
        maximumY: chart.maximumY
        fullMinimumX: chart.fullMinimumX
        fullMaximumX: chart.fullMaximumX
        fullMinimumY: chart.fullMinimumY
        fullMaximumY: chart.fullMaximumY
        dataResolutionX: chart.dataResolutionX
        plotLeft: chart.plotLeft
        plotTop: chart.plotTop
        plotWidth: chart.plotWidth
        plotHeight: chart.plotHeight
        logarithmicX: chart.logarithmicXAxis
    }

    SpectrumGrid {
        id: grid

        densityMode: chart.densityMode
        minimumX: chart.minimumX
        maximumX: chart.maximumX
        minimumY: chart.minimumY
        maximumY: chart.maximumY
        gridColor: chart.gridColor
        textColor: chart.textColor
        xAxisTitle: chart.xAxisTitle
        yAxisTitle: chart.displayYAxisTitle
        logarithmicX: chart.logarithmicXAxis
    }

    Timer {
        id: chartPaintTimer
        objectName: "chartPaintTimer"
        interval: 16
        onTriggered: chart.requestChartPaint()
    }
    Timer {
        id: axesPaintTimer
        objectName: "axesPaintTimer"
        interval: 16
        onTriggered: spectrumRenderer.requestAxesPaint()
    }
    Timer {
        id: geometryAxesPaintTimer
        objectName: "geometryAxesPaintTimer"
        interval: 33
        onTriggered: {
            if (chart.geometryResizeActive)
                spectrumRenderer.requestAxesPaint()
        }
    }
    Timer {
        id: cachedPathRefreshTimer
        objectName: "cachedPathRefreshTimer"
        interval: 16
        onTriggered: {
            if (chart.cachedPathNeedsRefresh()) {
                chart.rebuildCachedPath()
                spectrumRenderer.requestAxesPaint()
            }
        }
    }
    Timer {
        id: comparisonPaintTimer
        objectName: "comparisonPaintTimer"
        interval: 16
        onTriggered: {
            if (chart.overlayPaintAllowed(chart.comparisonOverlay))
                chart.comparisonOverlay.requestPaint()
        }
    }
    Timer {
        id: markerPaintTimer
        objectName: "markerPaintTimer"
        interval: 16
        onTriggered: {
            if (chart.overlayPaintAllowed(chart.toolsOverlay))
                chart.toolsOverlay.requestPaint()
        }
    }
    Timer {
        id: cursorUpdateTimer
        objectName: "cursorUpdateTimer"
        interval: 16
        onTriggered: {
            const cursor = chart.spectrumCursorController
            if (chart.paintAllowed() && chart.cursorEnabled && !chart.cursorPinnedForMenu && cursor
                    && typeof cursor.updateCursor === "function")
                cursor.updateCursor(chart.pendingCursorX, chart.pendingCursorY)
        }
    }
    Timer {
        id: wheelZoomCommitTimer
        objectName: "wheelZoomCommitTimer"
        interval: 140
        onTriggered: chart.finalizeNavigationPreview()
    }
    Timer {
        id: geometryResizeSettleTimer
        objectName: "geometryResizeSettleTimer"
        interval: 90
        onTriggered: chart.finishGeometryResize()
    }

    SpectrumRenderer {
        id: spectrumRenderer

        anchors.fill: parent
        spectrum: chart
        densityMode: chart.densityMode
        visible: !chart.cascadeVisible && !chart.multiAxisVisible
    }

    // The chart items are registered by the program at run time: the linter
    // knows none of their members.
    // qmllint disable type property unqualified import
    SpectrumPathCache {
        id: nativePathCache
    }

    ListModel {
        id: cursorReadingsModel

        dynamicRoles: true
    }
    SpectrumLineModel {
        id: comparisonLineModel
        profileStage: "models.comparison_lines.sync"
    }

    // Prepared paths normalised to the cached window, drawn in a layer whose
    // transform follows the visible window.
    SpectrumCachedPathLayer { id: cachedPlotClip; chart: chart }
    // qmllint enable type property unqualified import

    // ---- markers ----

    // Right presses of an unzoomed chart and left presses during a band
    // placement come through the interaction layer above.
    SpectrumBandPlacement { id: bandCreationArea; chart: chart }
    SpectrumBandPreview { id: bandPreview; chart: chart }

    SpectrumBandStartIndicator { id: bandStartIndicator; chart: chart }

    Shortcut {
        id: bandPlacementShortcut

        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: chart.markersEnabled && chart.bandPlacementActive
        onActivated: chart.cancelBandPlacement()
    }

    // The marker layers, in chart coordinates but clipped to the plot.
    SpectrumMarkerLayers { id: markerPlotClip; chart: chart }

    SpectrumMarkerMenuLoader { id: markerCreationMenuLoader; chart: chart }

    SpectrumMarkerContextMenuLoader { id: markerContextMenuLoader; chart: chart }

    SpectrumToolsLoader { id: spectrumToolsLoader; chart: chart }

    SpectrumInteraction {
        id: spectrumInteraction

        anchors.fill: parent
        chart: chart
        densityMode: chart.densityMode
        locked: chart.locked
        lockButtonVisible: false
        dragToDetachEnabled: chart.lockButtonVisible ? false : chart.dragToDetachEnabled
        moveWindow: chart.lockButtonVisible ? null : chart.moveWindow
        onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => chart.detachRequested(
                               globalX, globalY, pressOffsetX, pressOffsetY)
        onLockToggled: locked => chart.lockToggled(locked)
        onMaximizeRequested: chart.maximizeRequested()
    }

    // The scale pickers, the comparison mode and the cascade's own controls.
    SpectrumScaleToolbar { id: comparisonToolbar; chart: chart }

    // The cascade display while the mode is "isometry" and there is
    // something to compare.
    SpectrumCascadeLoader { id: cascadeLoader; chart: chart }

    // The multi-axis display while the mode is "multiAxis".
    SpectrumMultiAxisLoader { id: multiAxisLoader; chart: chart }

    // Records dragged in this program end here with a drop.
    SpectrumComparisonDropArea { id: spectrumDropArea; chart: chart }

    // Comparison lines of a chart without cached navigation, with their
    // exceedance peaks drawn over all lines.
    SpectrumComparisonCanvas { id: comparisonCanvas; chart: chart }

    // The comparison spectra above their thresholds.
    SpectrumComparisonStatus { id: comparisonStatusColumn; chart: chart }

    // ---- cursor overlays ----

    // The cursor line and a dot on every series at the cursor.
    SpectrumCursorLine { id: cursorClip; chart: chart }
    // The readings of every series at the cursor.
    SpectrumCursorReadingsOverlay { id: cursorSeriesOverlay; chart: chart }
    // The text line of the cursor, or the point RMS against its threshold
    // while the cursor is hidden.
    SpectrumCursorLabel { id: cursorTextLabel; chart: chart }

    // ---- panel chrome ----

    SpectrumLegendPanel { id: spectrumLegendPanel; chart: chart }
    SpectrumPanelHeader { id: panelHeader; chart: chart }
    SpectrumTitleLine { id: titleLine; chart: chart }
    SpectrumCloseButton { id: closeButton; chart: chart }
    SpectrumHelpButton { id: helpButton; chart: chart }
    SpectrumStateOverlay { id: previewStateOverlay; chart: chart }
    // Newer data loading, or failed, over a plot that stays shown.
    SpectrumUpdateBox { id: updateBox; chart: chart }

    PanelBorder {
        border.width: chart.border.width
        border.color: chart.border.color
        radius: chart.radius
    }
}
