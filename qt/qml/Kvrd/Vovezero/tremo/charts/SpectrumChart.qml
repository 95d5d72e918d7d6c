import QtQuick
import QtQuick.Window
import Kvrd.Charts 1.0 // qmllint disable import
import "../analysis"
import "../style"
import "../utils/ChartUnits.js" as ChartUnits
import "../utils/ProfilerStage.js" as ProfilerStage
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
    readonly property string previewError: {
        if (!analysisController)
            return ""
        const error = previewKind === "signal" ? analysisController.signalError : analysisController.spectrumError
        return error === undefined || error === null ? "" : String(error)
    }
    readonly property bool previewRecordSelected: selectedRecord !== null && selectedRecord !== undefined
    property bool retainPlotWhileLoading: false
    property bool renderReady: false
    readonly property int pointCount: points ? points.length : 0
    readonly property bool previewPreparing: (previewLoading && (!retainPlotWhileLoading || !renderReady))
                                             || (pointCount > 1 && !renderReady)
    readonly property string previewPanelState: {
        if (!previewStateEnabled)
            return "hidden"
        if (previewPreparing)
            return "loading"
        if (pointCount > 1)
            return "hidden"
        if (previewError.length > 0)
            return "error"
        return "empty"
    }
    property string loadingMessage: previewKind === "signal" ? "Загрузка временного сигнала…" : "Загрузка графика…"
    property string emptyDataMessage: {
        if (!analysisController || !previewRecordSelected)
            return "Запись не выбрана"
        if (previewKind === "signal")
            return "В записи нет временного сигнала"
        return selectedRecord.diagnosticResultAvailable === false ? "Результат диагностики не загружен"
                                                                   : "В результате диагностики нет данных спектра"
    }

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
    readonly property real plotRight: {
        let room = 0
        const legend = spectrumLegend
        if (previewKind !== "signal" && spectrumLegendEnabled && legend && legend.visible !== false
                && Number(legend.seriesCount) > 0)
            room = Number(legend.width) + Theme.scaled(12)
        return Math.max(Theme.scaled(42), room)
    }
    readonly property real headerBottom: {
        if (!titleBarVisible)
            return 0
        if (lockButtonVisible)
            return titleBar ? titleBar.y + titleBar.height + Theme.scaled(3)
                            : applicationStyle.titleBarHeight + Theme.scaled(3)
        if (title.length > 0 || helpButtonVisible)
            return Math.max(30, (helpButton ? helpButton.height : 0) + 8)
        return 10
    }
    property bool displayScaleControlsVisible: previewKind === "spectrum" && previewStateEnabled
    readonly property real chartContentTop: headerBottom
        + (displayScaleControlsVisible ? (scaleToolbar ? scaleToolbar.height : 0) + Theme.scaled(4) : 0)
    readonly property real axisLabelTopInset: Math.ceil(applicationStyle.fontSizeCaption / 2) + Theme.scaled(2)
    readonly property real plotTop: chartContentTop + axisLabelTopInset
    readonly property real plotBottom: xAxisTitle.length > 0 ? Theme.scaled(38) : Theme.scaled(28)
    readonly property real plotWidth: Math.max(1, width - plotLeft - plotRight)
    readonly property real plotHeight: Math.max(1, height - plotTop - plotBottom)
    property real dataResolutionX: {
        const metadata = analysisController ? analysisController.spectrumMetadata : null
        const resolution = metadata ? Number(metadata.frequencyResolution) : NaN
        if (isFinite(resolution) && resolution > 0)
            return resolution
        const list = points
        if (!list || list.length < 2)
            return NaN
        const first = list[0], last = list[list.length - 1]
        const spacing = first && last ? Math.abs(Number(last.x) - Number(first.x)) / Math.max(1, list.length - 1)
                                      : NaN
        return isFinite(spacing) && spacing > 0 ? spacing : NaN
    }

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
    readonly property alias cachedChartLayer: cachedChartLayer
    readonly property alias cachedPrimaryPolyline: cachedPrimaryPolyline
    readonly property alias cachedPrimaryExceedanceMarker: cachedPrimaryExceedanceMarker
    readonly property alias comparisonPathRepeater: comparisonPathRepeater
    property bool geometryReady: false
    property bool geometryResizeActive: false
    property bool comparisonSpectraEnabled: true
    readonly property var sourceComparisonSpectra: {
        const controller = analysisController
        if (!comparisonSpectraEnabled || !controller || !controller.comparisonSpectra)
            return []
        const current = textOf(controller.currentRecordKey)
        return Array.prototype.filter.call(controller.comparisonSpectra, // qmllint disable type
                                           entry => entry && textOf(entry.key) !== current)
    }
    // In the chart's amplitude scale; converted again when the scale or the
    // decibel floor changes (the conversion cache is replaced then).
    readonly property var comparisonSpectra: {
        void amplitudeConversionCache
        return convertedComparisonSpectra(sourceComparisonSpectra)
    }
    readonly property int drawableSpectrumSeriesCount: {
        const controller = analysisController
        let count = primarySpectrumVisible && seriesLength(points) > 1 ? 1 : 0
        if (!controller || !controller.comparisonSpectra)
            return count
        const current = textOf(controller.currentRecordKey)
        const spectra = controller.comparisonSpectra
        for (let i = 0; i < seriesLength(spectra); ++i) {
            const entry = spectra[i]
            if (entry && entry.visible !== false && entry.detached !== true && textOf(entry.key) !== current
                    && seriesLength(entry.points) > 1)
                ++count
        }
        return count
    }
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
    readonly property alias amplitudeScalePicker: amplitudeScalePicker
    readonly property alias frequencyScalePicker: frequencyScalePicker
    readonly property alias comparisonModePicker: comparisonModePicker
    readonly property alias cascadeToolbar: cascadeToolbar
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
    readonly property bool activeMarkerSpectrumVisible: {
        const analysis = analysisController
        if (!analysis || markerController !== analysis || typeof analysis.visibleSpectrumSeries !== "function"
                || typeof analysis.activeMarkerRecordKey !== "function")
            return true
        const key = textOf(analysis.activeMarkerRecordKey())
        const list = analysis.visibleSpectrumSeries()
        return Array.isArray(list) && list.some(series => series && textOf(series.key) === key)
    }
    readonly property alias bandCreationArea: bandCreationArea
    readonly property alias bandPreview: bandPreview
    readonly property alias bandStartIndicator: bandStartIndicator
    readonly property alias bandPlacementShortcut: bandPlacementShortcut
    readonly property alias markerPlotClip: markerPlotClip
    readonly property alias ordinaryBandMarkers: ordinaryBandMarkers
    readonly property alias ordinaryHarmonicMarkers: ordinaryHarmonicMarkers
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
    readonly property alias updateBoxText: updateBoxText
    readonly property alias updateBoxRetryButton: updateBoxRetryButton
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

    // ---- amplitude scales ----

    // "rad" or "рад" (or "db", "дб") standing alone, not inside a word.
    function containsWord(text, word) {
        return new RegExp("(^|[^a-zа-я])" + word + "($|[^a-zа-я])").test(text)
    }

    function isPhaseSpectrum(record) {
        const r = record && typeof record === "object" ? record : ({})
        if (r.amplitudeScale === "phase")
            return true
        const text = [textOf(r.measurementType), textOf(r.plotTitle), textOf(r.plotYAxis)].join(" ").toLowerCase()
        const anywhere = ["phase", "фаз", "degree", "deg", "град"]
        for (let i = 0; i < anywhere.length; ++i) {
            if (text.indexOf(anywhere[i]) >= 0)
                return true
        }
        return containsWord(text, "rad") || containsWord(text, "рад")
    }

    function sourceUsesDecibels(record, sourcePoints) {
        const hasRecord = record !== undefined && record !== null
        if (!hasRecord && seriesLength(sourcePoints) === 0)
            return false
        const r = hasRecord && typeof record === "object" ? record : ({})
        const units = [r.plotYAxis, r.amplitudeUnit, r.unit].map(textOf).filter(text => text.length > 0)
        const unit = units.length > 0 ? units[0].toLowerCase() : ""
        const scale = textOf(r.amplitudeScale).toLowerCase()
        if (scale === "decibel" || scale === "db" || scale === "1")
            return true
        if (["linear", "unit", "units", "rms", "phase", "0", "2"].indexOf(scale) >= 0)
            return false
        if (isPhaseSpectrum(r))
            return false
        if (containsWord(unit, "db") || containsWord(unit, "дб"))
            return true
        return summaryOf(sourcePoints).negativeY
    }

    function referenceForRecord(record) {
        if (!record || typeof record !== "object")
            return 1
        const raw = record.rawResult && typeof record.rawResult === "object" ? record.rawResult.reference : undefined
        const candidates = [record.amplitudeReference, record.reference, record.measurementReference, raw]
        for (let i = 0; i < candidates.length; ++i) {
            const value = numberOf(candidates[i])
            if (isFinite(value) && value > 0)
                return value
        }
        return 1
    }

    function sameForm(sourceIsDecibel) {
        return Boolean(sourceIsDecibel) === (effectiveAmplitudeScale === "decibel")
    }

    // The conversion of one value from the given form into the shown one.
    function amplitudeConverter(sourceIsDecibel, reference) {
        if (sameForm(sourceIsDecibel))
            return value => value
        let r = numberOf(reference)
        if (!(isFinite(r) && r > 0))
            r = NaN
        const floor = decibelFloor
        if (effectiveAmplitudeScale === "decibel")
            return value => value > 0 ? Math.max(floor, 20 * Math.log10(value / r)) : floor
        return value => r * Math.pow(10, value / 20)
    }

    function convertedAmplitude(value, sourceIsDecibel, reference) {
        const v = numberOf(value)
        return isFinite(v) ? amplitudeConverter(sourceIsDecibel, reference)(v) : NaN
    }

    // The conversion cache of the shown scale and floor, replaced by an empty
    // one when either changed.
    function currentConversionCache() {
        const cache = conversionState.cache
        if (cache && cache.scale === effectiveAmplitudeScale && cache.floor === decibelFloor)
            return cache
        conversionState.cache = {
            scale: effectiveAmplitudeScale,
            floor: decibelFloor,
            entries: new Map(),
            seriesEntries: new Map(),
            pointCount: 0
        }
        return conversionState.cache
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

    function cacheConverted(cache, source, sourceIsDecibel, reference, converted) {
        const stale = cache.entries.get(source)
        if (stale !== undefined) {
            cache.pointCount -= stale.points.length
            deleteEntry(cache.entries, source)
        }
        while (cache.entries.size > 0 && (cache.entries.size >= conversionState.entryLimit
                                          || cache.pointCount + converted.length > conversionState.pointLimit)) {
            const oldest = cache.entries.keys().next().value
            cache.pointCount -= cache.entries.get(oldest).points.length
            deleteEntry(cache.entries, oldest)
        }
        cache.entries.set(source, { length: source.length, sourceIsDecibel: Boolean(sourceIsDecibel),
                                    reference: reference, points: converted })
        cache.pointCount += converted.length
    }

    function convertedPoints(source, sourceIsDecibel, reference) {
        if (seriesLength(source) === 0)
            return emptySeries
        if (sameForm(sourceIsDecibel))
            return source
        const cache = currentConversionCache()
        const entry = cache.entries.get(source)
        if (entry !== undefined && entry.length === source.length
                && entry.sourceIsDecibel === Boolean(sourceIsDecibel) && entry.reference === reference)
            return entry.points
        const converted = SeriesTools.isPacked(source) // qmllint disable unqualified
            ? SeriesTools.convertedPoints(source, effectiveAmplitudeScale === "decibel", numberOf(reference), // qmllint disable unqualified
                                          decibelFloor)
            : convertedScriptPoints(source, amplitudeConverter(sourceIsDecibel, reference))
        if (converted.length <= conversionState.pointLimit)
            cacheConverted(cache, source, sourceIsDecibel, reference, converted)
        return converted
    }

    function convertedScriptPoints(source, convert) {
        const converted = []
        for (let i = 0; i < source.length; ++i) {
            const point = source[i]
            if (point === undefined || point === null)
                continue
            const value = typeof point.y === "number" ? point.y : numberOf(point.y)
            const x = typeof point.x === "number" ? point.x : numberOf(point.x)
            const y = isFinite(value) ? convert(value) : NaN
            if (!isFinite(x) || !isFinite(y))
                continue
            const copy = Object.assign({}, point)
            copy.y = y
            converted.push(copy)
        }
        return converted
    }

    // ---- comparison spectra ----

    function maximumPointInSeries(seriesPoints) {
        if (seriesLength(seriesPoints) === 0)
            return null
        const point = summaryOf(seriesPoints).maximumPoint
        return point === undefined ? null : point
    }

    // Copies in the chart's scale, reused while their source object stays
    // (at most 128 keys; the oldest goes first).
    function convertedComparisonSpectra(source) {
        if (seriesLength(source) === 0)
            return []
        return ProfilerStage.measure(profiler(), "chart.convert_comparisons", // qmllint disable type
                                     () => convertComparisons(source))
    }

    function convertComparisons(source) {
        const count = seriesLength(source)
        if (count === 0)
            return []
        const series = currentConversionCache().seriesEntries
        const result = []
        for (let i = 0; i < count; ++i) {
            const entry = source[i]
            if (entry === undefined || entry === null)
                continue
            const ownKey = textOf(entry.key)
            const key = ownKey.length > 0 ? ownKey : String(i)
            const cached = series.get(key)
            if (cached !== undefined && cached.source === entry) {
                result.push(cached.converted)
                continue
            }
            const decibel = sourceUsesDecibels(entry, entry.points)
            const reference = referenceForRecord(entry)
            const copy = Object.assign({}, entry)
            copy.points = isPhaseSpectrum(entry) ? entry.points : convertedPoints(entry.points, decibel, reference)
            copy.rmsValue = convertedAmplitude(entry.rmsValue, decibel, reference)
            copy.exceedanceThreshold = convertedAmplitude(entry.exceedanceThreshold, decibel, reference)
            if (cached === undefined && series.size >= 128)
                deleteEntry(series, series.keys().next().value)
            series.set(key, { source: entry, converted: copy })
            result.push(copy)
        }
        return result
    }

    function comparisonExceedanceStatuses() {
        const list = comparisonSpectra
        const statuses = []
        for (let i = 0; i < seriesLength(list); ++i) {
            const entry = list[i]
            if (!entry || entry.visible === false || entry.hasExceedance !== true)
                continue
            const label = textOf(entry.label)
            const colour = textOf(entry.exceedanceColor)
            statuses.push({
                label: label.length > 0 ? label : "Спектр",
                rmsValue: Number(entry.rmsValue),
                threshold: Number(entry.exceedanceThreshold),
                color: colour.length > 0 ? colour : String(applicationStyle.chartExceedanceColor),
                statePriority: Number(entry.statePriority)
            })
        }
        return statuses
    }

    // ---- dropped records ----

    function acceptComparisonRecords(records) {
        if (typeof comparisonDropHandler !== "function")
            return false
        return comparisonDropHandler(records)
    }

    // Takes the records of the drag under way; never reads a drop's data,
    // which another application may have supplied.
    function acceptPendingComparisonDrop() {
        const controller = comparisonDropController
        if (!controller)
            return false
        if (typeof comparisonDropHandler !== "function")
            return typeof controller.addPendingComparisonResult === "function"
                   && controller.addPendingComparisonResult() === true
        const pending = controller.pendingComparisonResults
        const records = seriesLength(pending) > 0 ? Array.prototype.slice.call(pending) // qmllint disable type
            : [{ rawResult: controller.pendingComparisonResult, pointName: controller.pendingComparisonPointName }]
        if (typeof controller.cancelComparisonDrag === "function")
            controller.cancelComparisonDrag()
        return acceptComparisonRecords(records) === true
    }

    function acceptsGlobalComparisonDrop(globalX, globalY) {
        const win = chart.Window.window
        if (!comparisonSpectraEnabled || !visible || width <= 0 || height <= 0 || !win || !win.visible
                || win.visibility === Window.Minimized)
            return false
        const local = mapFromGlobal(Number(globalX), Number(globalY))
        return local.x >= plotLeft && local.x <= plotLeft + plotWidth && local.y >= plotTop
               && local.y <= plotTop + plotHeight
    }

    function paintComparisonOverlay(context) {
        if (!comparisonCanvas.visible || layoutTransitionActive)
            return
        context.reset()
        context.clearRect(0, 0, comparisonCanvas.width, comparisonCanvas.height)
        context.save()
        context.beginPath()
        context.rect(plotLeft, plotTop, plotWidth, plotHeight)
        context.clip()
        context.lineWidth = applicationStyle.chartPrimaryLineWidth
        context.lineJoin = "bevel"
        context.lineCap = "butt"
        const peaks = []
        const list = comparisonSpectra
        for (let s = 0; s < seriesLength(list); ++s) {
            const spectrum = list[s]
            if (!spectrum || spectrum.visible === false || seriesLength(spectrum.points) < 2)
                continue
            const points = spectrum.points
            const indices = visiblePointIndices(points, minimumX, maximumX, renderPointBudget())
            const exceeding = showExceedanceIndicators && spectrum.hasExceedance === true
            const peak = exceeding ? maximumPointInSeries(points) : null
            const sorted = pointSeriesSortedByX(points)
            context.beginPath()
            let drawn = false, lastX = NaN, lastY = NaN
            for (let k = 0; k < indices.length; ++k) {
                const point = points[indices[k]]
                const x = point ? Number(point.x) : NaN, y = point ? Number(point.y) : NaN
                if (!isFinite(x) || !isFinite(y) || (sorted && (x < minimumX || x > maximumX)))
                    continue
                const px = mapX(x, plotLeft, plotWidth), py = mapY(y, plotTop, plotHeight)
                if (!isFinite(px) || !isFinite(py))
                    continue
                if (!drawn) {
                    if (sorted && x > minimumX) {
                        context.moveTo(plotLeft, py)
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
            if (sorted && lastX < maximumX)
                context.lineTo(plotLeft + plotWidth, lastY)
            const colour = textOf(spectrum.color)
            context.strokeStyle = colour.length > 0 ? colour : String(applicationStyle.chartPrimaryColor)
            context.stroke()
            if (peak && isFinite(Number(peak.x)) && isFinite(Number(peak.y)) && Number(peak.x) >= minimumX
                    && Number(peak.x) <= maximumX && Number(peak.y) >= minimumY && Number(peak.y) <= maximumY) {
                const peakColour = textOf(spectrum.exceedanceColor)
                peaks.push({ x: mapX(Number(peak.x), plotLeft, plotWidth), y: mapY(Number(peak.y), plotTop, plotHeight),
                             color: peakColour.length > 0 ? peakColour : String(applicationStyle.chartExceedanceColor) })
            }
        }
        for (let p = 0; p < peaks.length; ++p) {
            context.beginPath()
            context.arc(peaks[p].x, peaks[p].y, 5, 0, 2 * Math.PI)
            context.fillStyle = peaks[p].color
            context.fill()
            context.lineWidth = applicationStyle.chartMarkerBorderWidth
            context.strokeStyle = String(applicationStyle.inverseTextColor)
            context.stroke()
        }
        context.restore()
    }

    function requestSpectrumSeriesWindow(index) {
        spectrumSeriesWindowRequested(Number(index))
    }

    // ---- comparison sessions ----

    function comparisonSessionsApply() {
        return comparisonSpectraEnabled && previewKind === "spectrum"
    }

    function saveComparisonViewState() {
        const controller = analysisController
        if (!controller || !comparisonSessionsApply())
            return
        controller.comparisonViewState = {
            mode: comparisonMode,
            cascade: cascadeMode,
            depth: cascadeDepthFactor,
            dimOthers: cascadeDimOthers,
            cursor: cascadeCursorEnabled,
            viewport: cascadeViewport,
            legendExpanded: !!(spectrumLegend && spectrumLegend.expanded === true)
        }
    }

    function restoreComparisonViewState() {
        const controller = analysisController
        if (!controller || !comparisonSessionsApply())
            return
        const state = controller.comparisonViewState && typeof controller.comparisonViewState === "object"
                      ? controller.comparisonViewState : null
        comparisonMode = state && state.mode !== undefined && state.mode !== null ? String(state.mode)
                       : state && state.cascade === true ? "isometry" : "overlay"
        cascadeDepthFactor = state && isFinite(Number(state.depth)) && state.depth !== null ? Number(state.depth) : 1
        cascadeDimOthers = state ? state.dimOthers === true : false
        const markers = controller.cascadeMarkersByRecord
        const key = textOf(controller.currentRecordKey)
        const marker = markers && typeof markers === "object" && Object.prototype.hasOwnProperty.call(markers, key)
                       ? markers[key] : undefined
        cascadeCursorEnabled = marker !== undefined && marker !== null ? marker.enabled === true
                             : state ? state.cursor === true : false
        cascadeViewport = state && state.viewport !== undefined ? state.viewport : null
        if (spectrumLegend && spectrumLegend.expanded !== undefined)
            spectrumLegend.expanded = state ? state.legendExpanded === true : false
    }

    // A change of the shown display hides the cursor and ends a band placement.
    function comparisonDisplayChanged(boundsNow) {
        cursorVisible = false
        cancelBandPlacement()
        if (boundsNow)
            updateBounds()
        schedulePaint()
    }


    function syncDropTargetRegistration() {
        const previous = registeredDropController
        if (previous && typeof previous.unregisterSpectrumDropTarget === "function")
            previous.unregisterSpectrumDropTarget(chart)
        const next = comparisonSpectraEnabled && comparisonDropController ? comparisonDropController : null
        registeredDropController = next
        if (next && typeof next.registerSpectrumDropTarget === "function")
            next.registerSpectrumDropTarget(chart)
    }

    function visibleComparisonSpectra() {
        const list = comparisonSpectra || []
        return Array.prototype.filter.call(list, entry => entry && entry.visible !== false) // qmllint disable type
    }

    function firstPositiveFrequency() {
        let first = summaryOf(chartPoints).positiveX
        const others = visibleComparisonSpectra()
        for (let i = 0; i < others.length; ++i)
            first = Math.min(first, summaryOf(others[i].points).positiveX)
        return first
    }

    function scheduleScaleChange() {
        viewportModified = false
        updateBounds()
        schedulePaint()
        scheduleOverlayPaint()
    }

    function setAmplitudeScale(value) {
        const scale = value === "decibel" ? "decibel" : "linear"
        if (phaseSpectrum)
            return
        amplitudeScale = scale
        scheduleScaleChange()
    }

    function setFrequencyScale(value) {
        let scale = value === "logarithmic" ? "logarithmic" : "linear"
        if (scale === "logarithmic" && !isFinite(firstPositiveFrequency()))
            scale = "linear"
        frequencyScale = scale
        scheduleScaleChange()
    }

    // ---- configured ranges and bounds ----

    function hasConfiguredDataRange() {
        return isFinite(configuredDataMinimumX) && isFinite(configuredDataMaximumX)
               && configuredDataMaximumX > configuredDataMinimumX
    }

    function effectiveConfiguredMinimumX() {
        return hasConfiguredDataRange() ? configuredDataMinimumX : configuredMinimumX
    }

    function effectiveConfiguredMaximumX() {
        return hasConfiguredDataRange() ? configuredDataMaximumX : configuredMaximumX
    }

    function hasConfiguredFrequencyRange() {
        const lo = effectiveConfiguredMinimumX()
        const hi = effectiveConfiguredMaximumX()
        return isFinite(lo) && isFinite(hi) && hi > lo
    }

    function applyPaddedYBounds(dataMinimum, dataMaximum) {
        const lo = numberOf(dataMinimum)
        const hi = numberOf(dataMaximum)
        if (!isFinite(lo) || !isFinite(hi)) {
            minimumY = 0
            maximumY = 1
            return
        }
        let span = hi - lo
        if (!(span > 0))
            span = Math.max(1, Math.abs(hi) * 0.1)
        const padding = Math.max(1e-9, span * Math.max(0, verticalPaddingRatio))
        minimumY = lo - padding
        maximumY = hi + padding
    }

    // Notes the update while the chart cannot be seen; otherwise computes the
    // bounds, timed as "chart.bounds" when profiling is on.
    function updateBounds() {
        if (!visible || layoutTransitionActive || cascadeVisible) {
            boundsUpdatePending = true
            return
        }
        boundsUpdatePending = false
        ProfilerStage.measure(profiler(), "chart.bounds", computeBounds) // qmllint disable type
    }

    function computeBounds() {
        const preserve = preserveViewportOnPointsChanged && viewportModified
        const saved = [minimumX, maximumX, minimumY, maximumY]
        if (seriesLength(chartPoints) === 0) {
            const configured = hasConfiguredFrequencyRange()
            minimumX = configured ? effectiveConfiguredMinimumX() : 0
            maximumX = configured ? effectiveConfiguredMaximumX() : 1
            minimumY = 0
            maximumY = 1
            commitFullBounds()
            return
        }
        setDataWindow()
        if (!preserve) {
            commitFullBounds()
            return
        }
        fullMinimumX = minimumX
        fullMaximumX = maximumX
        minimumX = saved[0]
        maximumX = saved[1]
        minimumY = saved[2]
        maximumY = saved[3]
        navigationPreviewActive = false
        cursorVisible = false
        schedulePaint()
    }

    // The window of the data: primary and visible comparison extremes, the
    // configured frequency range, the logarithmic start and the Y padding.
    function setDataWindow() {
        const primary = summaryOf(chartPoints)
        let lowX = primary.minimumX, highX = primary.maximumX
        let lowY = primary.minimumY, highY = primary.maximumY
        pointsSorted = primary.sorted
        const others = visibleComparisonSpectra()
        for (let i = 0; i < others.length; ++i) {
            if (seriesLength(others[i].points) === 0)
                continue
            const summary = summaryOf(others[i].points)
            lowX = Math.min(lowX, summary.minimumX)
            highX = Math.max(highX, summary.maximumX)
            lowY = Math.min(lowY, summary.minimumY)
            highY = Math.max(highY, summary.maximumY)
        }
        if (!isFinite(lowX) || !isFinite(highX) || !isFinite(lowY) || !isFinite(highY)) {
            minimumX = 0
            maximumX = 1
            minimumY = 0
            maximumY = 1
            return
        }
        const configured = hasConfiguredFrequencyRange()
        let lo = configured ? Math.min(effectiveConfiguredMinimumX(), lowX) : lowX
        let hi = configured ? Math.max(effectiveConfiguredMaximumX(), highX) : (highX > lowX ? highX : lowX + 1)
        if (logarithmicXAxis) {
            const first = firstPositiveFrequency()
            lo = isFinite(first) ? first : 1
            if (!(hi > lo))
                hi = 10 * lo
        }
        minimumX = lo
        maximumX = hi
        const linear = effectiveAmplitudeScale === "linear"
        applyPaddedYBounds(isFinite(configuredDataMinimumY) && linear ? configuredDataMinimumY : lowY,
                           isFinite(configuredDataMaximumY) && linear ? configuredDataMaximumY : highY)
    }

    function commitFullBounds() {
        navigationPreviewActive = false
        fullMinimumX = minimumX
        fullMaximumX = maximumX
        fullMinimumY = minimumY
        fullMaximumY = maximumY
        viewportModified = false
        cursorVisible = false
        schedulePaint()
    }

    // ---- coordinate maps (SpectrumViewport) ----

    function mapX(value, left, width) {
        return viewport.mapX(value, left, width)
    }
    function mapY(value, top, height) {
        return viewport.mapY(value, top, height)
    }
    function frequencyToPixel(value) {
        return viewport.frequencyToPixel(value)
    }
    function pixelToFrequency(value) {
        return viewport.pixelToFrequency(value)
    }
    function pixelToY(value) {
        return viewport.pixelToY(value)
    }
    function selectionMode(startX, startY, endX, endY) {
        return viewport.selectionMode(startX, startY, endX, endY)
    }
    function boundedWindow(minimum, maximum, fullMinimum, fullMaximum) {
        return viewport.boundedWindow(minimum, maximum, fullMinimum, fullMaximum)
    }
    function minimumAllowedXSpan() {
        return viewport.minimumAllowedXSpan()
    }
    function minimumAllowedYSpan() {
        return viewport.minimumAllowedYSpan()
    }
    function constrainedZoomWindow(minimum, maximum, fullMinimum, fullMaximum, minimumSpan) {
        return viewport.constrainedWindow(minimum, maximum, fullMinimum, fullMaximum, minimumSpan)
    }
    function anchoredZoomWindow(anchor, anchorRatio, minimum, maximum, fullMinimum, fullMaximum, minimumSpan,
                                scaleFactor) {
        return viewport.anchoredWindow(anchor, anchorRatio, minimum, maximum, fullMinimum, fullMaximum,
                                       minimumSpan, scaleFactor)
    }

    // ---- navigation ----

    // The span factor of a wheel delta: 120 per notch, at most 8 notches,
    // and a tiny touchpad delta still one step.
    function wheelScale(wheelDelta) {
        let steps = clamp(wheelDelta / 120, -8, 8)
        if (Math.abs(steps) < 0.01)
            steps = wheelDelta > 0 ? 1 : -1
        return Math.pow(wheelZoomFactor, steps)
    }

    function insidePlot(x, y) {
        return x >= plotLeft && x <= plotLeft + plotWidth && y >= plotTop && y <= plotTop + plotHeight
    }

    function clearPendingCursorStep() {
        callCursor("clearPendingStep")
    }

    function setXWindow(window) {
        minimumX = window[0]
        maximumX = window[1]
    }

    function setYWindow(window) {
        minimumY = window[0]
        maximumY = window[1]
    }

    // The X part of a wheel zoom about mouseX; answers false when refused.
    function applyWheelXZoom(mouseX, scale) {
        const ratioX = (mouseX - plotLeft) / plotWidth
        const anchorX = pixelToFrequency(mouseX)
        const newSpan = (maximumX - minimumX) * scale
        if (typeof expandTimeWindow === "function" && newSpan > fullMaximumX - fullMinimumX) {
            const expanded = Number(expandTimeWindow(newSpan))
            if (isFinite(expanded) && expanded > fullMinimumX)
                fullMaximumX = expanded
        }
        setXWindow(viewport.anchoredXWindow(anchorX, ratioX, minimumX, maximumX, fullMinimumX, fullMaximumX, scale))
    }

    function enterWheelPreview() {
        cursorVisible = false
        updateViewportState()
        scheduleNavigationPaint()
        scheduleCachedPathRefresh()
        wheelZoomCommitTimer.restart()
    }

    function zoomAt(mouseX, mouseY, wheelDelta) {
        const x = Number(mouseX), y = Number(mouseY), delta = Number(wheelDelta)
        if (!navigationEnabled || !isFinite(x) || !isFinite(y) || !isFinite(delta) || delta === 0
                || !insidePlot(x, y))
            return false
        clearPendingCursorStep()
        const scale = wheelScale(delta)
        applyWheelXZoom(x, scale)
        if (wheelZoomYAxisEnabled) {
            const ratioY = 1 - (y - plotTop) / plotHeight
            const anchorY = pixelToY(y)
            setYWindow(anchoredZoomWindow(anchorY, ratioY, minimumY, maximumY, navigationMinimumY,
                                          navigationMaximumY, minimumAllowedYSpan(), scale))
        }
        enterWheelPreview()
        return true
    }

    function zoomXAxisAt(mouseX, wheelDelta) {
        const x = Number(mouseX), delta = Number(wheelDelta)
        // A non-finite delta would turn the window into NaN: refused too.
        if (!navigationEnabled || !isFinite(delta) || delta === 0 || !(x >= plotLeft && x <= plotLeft + plotWidth))
            return false
        clearPendingCursorStep()
        const scale = wheelScale(delta)
        setXWindow(viewport.anchoredXWindow(pixelToFrequency(x), (x - plotLeft) / plotWidth, minimumX, maximumX,
                                            fullMinimumX, fullMaximumX, scale))
        enterWheelPreview()
        return true
    }

    function commitSelectionZoom() {
        cursorVisible = false
        updateViewportState()
        scheduleNavigationPaint()
        finalizeNavigationPreview()
        return true
    }

    function zoomToSelection(startX, startY, endX, endY) {
        const values = [Number(startX), Number(startY), Number(endX), Number(endY)]
        if (!navigationEnabled || !isFinite(values[0]) || !isFinite(values[1]) || !isFinite(values[2])
                || !isFinite(values[3]))
            return false
        const mode = selectionMode(values[0], values[1], values[2], values[3])
        if (mode === "none")
            return false
        clearPendingCursorStep()
        if (mode === "x" || mode === "both")
            setXWindow(constrainedZoomWindow(pixelToFrequency(Math.min(values[0], values[2])),
                                             pixelToFrequency(Math.max(values[0], values[2])),
                                             fullMinimumX, fullMaximumX, minimumAllowedXSpan()))
        if (mode === "y" || mode === "both") {
            const top = Math.min(values[1], values[3]), bottom = Math.max(values[1], values[3])
            setYWindow(constrainedZoomWindow(pixelToY(bottom), pixelToY(top), navigationMinimumY,
                                             navigationMaximumY, minimumAllowedYSpan()))
        }
        return commitSelectionZoom()
    }

    function zoomXAxisToSelection(startX, endX) {
        if (!navigationEnabled)
            return false
        const left = Math.max(plotLeft, Math.min(Number(startX), Number(endX)))
        const right = Math.min(plotLeft + plotWidth, Math.max(Number(startX), Number(endX)))
        if (!(right - left >= 6))
            return false
        clearPendingCursorStep()
        setXWindow(constrainedZoomWindow(pixelToFrequency(left), pixelToFrequency(right), fullMinimumX, fullMaximumX,
                                         minimumAllowedXSpan()))
        return commitSelectionZoom()
    }

    // Drag panning; an unzoomed chart does not pan. The caller commits.
    function panByPixels(deltaX, deltaY) {
        if (!navigationEnabled || !viewportModified)
            return
        clearPendingCursorStep()
        setXWindow(viewport.panXWindow(minimumX, maximumX, fullMinimumX, fullMaximumX, Number(deltaX) || 0))
        const d = (maximumY - minimumY) * (Number(deltaY) || 0) / plotHeight
        setYWindow(boundedWindow(minimumY + d, maximumY + d, navigationMinimumY, navigationMaximumY))
        cursorVisible = false
        scheduleNavigationPaint()
        scheduleCachedPathRefresh()
    }

    function panXAxisByPixels(deltaX) {
        if (!navigationEnabled || !xViewportModified())
            return false
        setXWindow(viewport.panXWindow(minimumX, maximumX, fullMinimumX, fullMaximumX, Number(deltaX) || 0))
        cursorVisible = false
        updateViewportState()
        scheduleNavigationPaint()
        return true
    }

    // Scrolls a zoomed window so that the keyboard cursor's point stays a
    // quarter span inside; a scroll commits at once.
    function followCursorPoint(pointX, pointY, direction, beyondLoadedData) {
        if (!navigationEnabled || !viewportModified)
            return false
        const spanX = maximumX - minimumX, spanY = maximumY - minimumY
        let lowX = minimumX, lowY = minimumY
        const x = Number(pointX), y = Number(pointY)
        if (beyondLoadedData) {
            lowX += (Number(direction) < 0 ? -1 : 1) * spanX / 4
        } else {
            if (x < minimumX)
                lowX = x - spanX / 4
            else if (x > maximumX)
                lowX = x - 3 * spanX / 4
            if (y < minimumY)
                lowY = y - spanY / 4
            else if (y > maximumY)
                lowY = y - 3 * spanY / 4
        }
        const windowX = boundedWindow(lowX, lowX + spanX, fullMinimumX, fullMaximumX)
        const windowY = boundedWindow(lowY, lowY + spanY, navigationMinimumY, navigationMaximumY)
        if (!isFinite(windowX[0] + windowX[1] + windowY[0] + windowY[1]))
            return false
        if (windowX[0] === minimumX && windowX[1] === maximumX && windowY[0] === minimumY && windowY[1] === maximumY)
            return false
        setXWindow(windowX)
        setYWindow(windowY)
        updateViewportState()
        scheduleNavigationPaint()
        scheduleCachedPathRefresh()
        finalizeNavigationPreview()
        return true
    }

    function resetZoom() {
        clearPendingCursorStep()
        minimumX = fullMinimumX
        maximumX = fullMaximumX
        minimumY = fullMinimumY
        maximumY = fullMaximumY
        viewportModified = false
        cursorVisible = false
        scheduleNavigationPaint()
        finalizeNavigationPreview()
    }

    function resetXZoom() {
        clearPendingCursorStep()
        minimumX = fullMinimumX
        maximumX = fullMaximumX
        cursorVisible = false
        updateViewportState()
        scheduleNavigationPaint()
        finalizeNavigationPreview()
    }

    function xDiffers() {
        const eps = Math.max(1e-9, (fullMaximumX - fullMinimumX) * 1e-6)
        return Math.abs(minimumX - fullMinimumX) > eps || Math.abs(maximumX - fullMaximumX) > eps
    }

    function xViewportModified() {
        return xDiffers()
    }

    function updateViewportState() {
        const eps = Math.max(1e-9, (fullMaximumY - fullMinimumY) * 1e-6)
        viewportModified = xDiffers() || Math.abs(minimumY - fullMinimumY) > eps
                           || Math.abs(maximumY - fullMaximumY) > eps
    }

    // Preview: announce the window and redraw cheaply.
    function scheduleNavigationPaint() {
        cursorUpdateTimer.stop()
        if (layoutTransitionActive)
            return
        navigationUpdated(minimumX, maximumX)
        if (!cachedNavigationEnabled) {
            schedulePaint()
            return
        }
        navigationPreviewActive = true
        if (paintAllowed())
            startOnce(axesPaintTimer)
        // Without the cached layer the canvas is the only drawing.
        if (!cachedPathLayerActive)
            schedulePaint()
    }

    // Commit: refine the drawing, announce the window and reload its range.
    function finalizeNavigationPreview() {
        wheelZoomCommitTimer.stop()
        navigationPreviewActive = false
        if (cachedNavigationEnabled) {
            if (cachedPathNeedsRefresh() || !cachedResolutionMatchesViewport())
                rebuildCachedPath()
            // The layer's paths stay when the cache still holds: a pan inside
            // the margins prepares nothing.
            requestAxesPaintNow()
            if (paintAllowed())
                spectrumRenderer.requestSpectrumPaint()
            scheduleComparisonPaint()
        } else {
            schedulePaint()
        }
        lastNavigationRangeRequestIssued = false
        navigationCommitted(minimumX, maximumX)
        const controller = analysisController
        if (spectrumRangeReloadEnabled && controller && typeof controller.requestSpectrumRange === "function")
            lastNavigationRangeRequestIssued = controller.requestSpectrumRange(minimumX, maximumX,
                                                                               renderPointBudget()) === true
    }

    // ---- chrome ----

    function legendShown() {
        const legend = spectrumLegend
        return legend !== null && legend !== undefined && legend.visible === true
    }

    function legendRoom(extra) {
        return legendShown() ? Number(spectrumLegend.width) + extra : 0
    }

    function buttonRightInset() {
        return lockButtonVisible ? Theme.scaled(5) : Theme.scaled(8)
    }

    function buttonY(button) {
        return lockButtonVisible ? panelHeader.y + (panelHeader.height - button.height) / 2 : Theme.scaled(4)
    }

    readonly property string comparisonHelpParagraph: "Добавляйте спектры перетаскиванием записей на график. "
        + "Флажки в списке показывают и скрывают спектры. Выбор спектра делает его активным для работы с маркерами. "
        + "Цветная кнопка меняет цвет, кнопка удаления убирает спектр из сравнения. "
        + "Спектры в списке можно перетаскивать для изменения порядка."

    // The help of the chart's controls, from fixed lines: options are
    // cascade, cascadeMinimum, cascadeMaximum, wheelY, comparisons, markers
    // and multiAxis.
    function composeHelpText(options) {
        const o = options || ({})
        const plain = value => {
            const number = Number(value)
            return isFinite(number) ? String(number) : "0"
        }
        let lines
        if (o.cascade) {
            lines = ["Изометрия", "",
                     "ЛКМ с перетаскиванием – выбрать спектр и переместить маркер.",
                     "← / → – переместить маркер на соседний отсчёт.",
                     "X маркера + Enter – установить точную координату в диапазоне " + plain(o.cascadeMinimum)
                     + " … " + plain(o.cascadeMaximum) + ".",
                     "Shift + ЛКМ с перетаскиванием – выделить область масштаба по X/Y.",
                     "Колесо мыши над любой плоскостью – изменить масштаб по X.",
                     "ПКМ или Ctrl + ЛКМ с перетаскиванием – сдвинуть увеличенный график.",
                     "Двойной щелчок ЛКМ – сбросить масштаб.", "",
                     "Расстояние – изменить глубину между спектрами.",
                     "Приглушать остальные – выделить выбранный спектр.", "",
                     comparisonHelpParagraph]
            return lines.join("\n")
        }
        lines = ["Наведение мыши – показать координаты.",
                 "← / → – переместить курсор на соседний отсчёт.",
                 "ЛКМ с перетаскиванием – выделить область масштаба по X/Y.",
                 "Колесо мыши – изменить масштаб" + (o.wheelY ? "." : " по X."),
                 "ПКМ или Ctrl + ЛКМ с перетаскиванием – сдвинуть увеличенный график.",
                 "Двойной щелчок ЛКМ – сбросить масштаб."]
        if (o.comparisons)
            lines.push("", comparisonHelpParagraph)
        if (o.markers)
            lines.push("", "ПКМ по графику – открыть меню маркеров.",
                       "Полосовой маркер: выберите первый край через меню, затем щёлкните ЛКМ по второму краю. "
                       + "Esc – отменить.")
        if (o.multiAxis)
            lines.push("", "Двойной щелчок ЛКМ или ПКМ по заголовку спектра – открыть его в отдельном окне.")
        return lines.join("\n")
    }

    // The cascade display's range while it is loaded, else 0 … 1.
    function cascadeRange() {
        const display = cascadeDisplay
        const lo = display ? Number(display.minimumFrequency) : NaN
        const hi = display ? Number(display.maximumFrequency) : NaN
        return display && display.loaded !== false && isFinite(lo) && isFinite(hi) ? [lo, hi] : [0, 1]
    }

    function defaultHelpText() {
        const range = cascadeVisible ? cascadeRange() : [0, 1]
        return composeHelpText({ cascade: cascadeVisible, cascadeMinimum: range[0], cascadeMaximum: range[1],
                                 wheelY: wheelZoomYAxisEnabled, comparisons: comparisonSpectraEnabled,
                                 markers: markersEnabled, multiAxis: multiAxisVisible })
    }

    // ---- cursor and marker menu, forwarded to their controllers ----

    function cursorCall(name, args) {
        const cursor = spectrumCursorController
        if (cursor && typeof cursor[name] === "function")
            return cursor[name].apply(cursor, args)
        return undefined
    }

    // Hides the cursor unless another item holds it: leaving one item does
    // not hide a cursor that the next item has already taken.
    function hideCursor(hoverOwner) {
        if (hoverOwner !== undefined && hoverOwner !== null && cursorHoverOwner !== null
                && cursorHoverOwner !== hoverOwner)
            return
        cursorHoverOwner = null
        cursorUpdateTimer.stop()
        cursorCall("hideCursor", [hoverOwner])
        if (!cursorPinnedForMenu)
            cursorVisible = false
    }

    function updateCursor(mouseX, mouseY, hoverOwner) {
        if (!cursorPinnedForMenu)
            cursorHoverOwner = hoverOwner === undefined ? null : hoverOwner
        cursorUpdateTimer.stop()
        cursorCall("updateCursor", [mouseX, mouseY, hoverOwner])
    }

    // The hover position, applied at most once per 16 ms.
    function queueCursorUpdate(mouseX, mouseY, hoverOwner) {
        if (!paintAllowed() || !cursorEnabled || cursorPinnedForMenu)
            return
        cursorHoverOwner = hoverOwner === undefined ? null : hoverOwner
        pendingCursorX = Number(mouseX)
        pendingCursorY = Number(mouseY)
        startOnce(cursorUpdateTimer)
    }

    function stepCursor(direction) {
        cursorUpdateTimer.stop()
        cursorCall("stepCursor", [direction])
    }

    function focusCursorNavigation() {
        spectrumInteraction.forceActiveFocus()
    }

    // The primary series when it is shown, then every comparison spectrum
    // that is shown and has points.
    function cursorSeries() {
        const list = []
        const analysis = analysisController
        if (primarySpectrumVisible && seriesLength(chartPoints) > 0)
            list.push({
                key: analysis ? textOf(analysis.currentRecordKey) : "primary",
                label: analysis && typeof analysis.recordDisplayLabel === "function"
                       ? textOf(analysis.recordDisplayLabel(analysis.selectedRecord)) : title,
                points: chartPoints,
                color: String(lineColor),
                primary: true
            })
        const spectra = comparisonSpectra
        for (let i = 0; i < seriesLength(spectra); ++i) {
            const spectrum = spectra[i]
            if (spectrum && spectrum.visible !== false && spectrum.detached !== true
                    && seriesLength(spectrum.points) > 0)
                list.push(spectrum)
        }
        return list
    }

    function finitePoint(point) {
        return point !== null && typeof point === "object" && isFinite(numberOf(point.x))
               && isFinite(numberOf(point.y))
    }

    function nearestPointInSeries(seriesPoints, requestedX) {
        const x = Number(requestedX)
        const count = seriesLength(seriesPoints)
        if (count === 0 || !isFinite(x))
            return null
        if (pointSeriesSortedByX(seriesPoints)) {
            const first = seriesPoints[0] ? Number(seriesPoints[0].x) : NaN
            const last = seriesPoints[count - 1] ? Number(seriesPoints[count - 1].x) : NaN
            if (!isFinite(first) || !isFinite(last) || x < Math.min(first, last) || x > Math.max(first, last))
                return null
        }
        const analysis = analysisController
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

    // Over every cursor series; at the same X distance the larger absolute
    // amplitude wins.
    function nearestVisiblePoint(requestedX) {
        const x = Number(requestedX)
        const list = cursorSeries()
        let best = null, bestDx = Infinity, bestDy = -Infinity
        for (let s = 0; s < list.length; ++s) {
            const point = nearestPointInSeries(list[s].points, x)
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
        let changed = cursorReadingsModel.count !== list.length
        for (let i = 0; i < list.length; ++i) {
            if (i >= cursorReadingsModel.count) {
                cursorReadingsModel.append({ reading: list[i] })
                changed = true
            } else if (readingChanged(cursorReadingsModel.get(i).reading, list[i])) {
                cursorReadingsModel.setProperty(i, "reading", list[i])
                changed = true
            }
        }
        if (cursorReadingsModel.count > list.length)
            cursorReadingsModel.remove(list.length, cursorReadingsModel.count - list.length)
        if (changed)
            cursorSeriesReadings = list
    }

    function refreshCursorSeriesReadings() {
        if (!cursorVisible) {
            clearCursorSeriesReadings()
            return
        }
        const list = cursorSeries()
        const readings = []
        for (let i = 0; i < list.length; ++i) {
            const series = list[i]
            const point = nearestPointInSeries(series.points, cursorX)
            if (!finitePoint(point))
                continue
            const key = textOf(series.key)
            const label = textOf(series.label)
            const colour = textOf(series.color)
            readings.push({
                key: key.length > 0 ? key : String(i),
                label: label.length > 0 ? label : "График " + (i + 1),
                color: colour.length > 0 ? colour : String(lineColor),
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
        const text = textOf(value).trim()
        return text.length > 0 ? " " + text : ""
    }

    function unitFromText(value) {
        return ChartUnits.unitFromText(value) // qmllint disable type
    }

    function resolveMeasurementUnit(values, record) {
        return ChartUnits.resolveMeasurementUnit(values, record) // qmllint disable type
    }

    // ---- marker menu and band placement ----

    function setMarkerStatus(text) {
        if (analysisController)
            analysisController.statusMessage = text
    }

    // A cursor stand-in that records the menu request takes it; the chart's
    // own controller has no such function.
    function openMarkerMenuAt(chartX, chartY) {
        const cursor = spectrumCursorController
        if (cursor !== cursorControllerObject && cursor && typeof cursor.openMarkerMenuAt === "function") {
            cursor.openMarkerMenuAt(chartX, chartY)
            return
        }
        const left = plotLeft, top = plotTop
        const x = clamp(Number(chartX), left, left + plotWidth)
        const requestedY = Number(chartY)
        const handler = contextMenuHandler
        if (typeof handler === "function") {
            handler(pixelToFrequency(x), x, isFinite(requestedY) ? requestedY : top + plotHeight / 2)
            return
        }
        if (!markersEnabled || !markerController || pointCount < 2)
            return
        const y = clamp(isFinite(requestedY) ? requestedY : top + plotHeight / 2, top, top + plotHeight)
        markerMenuPositionX = pixelToFrequency(x)
        cursorPinnedForMenu = false
        updateCursor(x, y)
        markerMenuFrequency = cursorVisible ? cursorX : pixelToFrequency(x)
        clearPendingCursorStep()
        cursorPinnedForMenu = true
        if (markerCreationMenu)
            markerCreationMenu.popup(chart, x, y)
    }

    function beginBandPlacement(frequency) {
        const controller = markerController
        if (!controller || pointCount < 2)
            return
        controller.markerCreationMode = "band"
        bandPlacementStartFrequency = clamp(Number(frequency), minimumX, maximumX)
        bandPlacementActive = true
        const start = clamp(frequencyToPixel(bandPlacementStartFrequency) - plotLeft, 0, bandCreationArea.width)
        bandCreationArea.startX = start
        bandCreationArea.currentX = start
        setMarkerStatus("Первый край полосы: " + bandPlacementStartFrequency.toFixed(3) + unitSuffix(cursorXUnit))
    }

    function completeBandPlacement(frequency) {
        const controller = markerController
        if (!bandPlacementActive || !controller)
            return false
        const start = bandPlacementStartFrequency
        const end = clamp(Number(frequency), minimumX, maximumX)
        const minimumWidth = Math.max(1e-6, Math.abs(maximumX - minimumX) * 0.001)
        if (!(Math.abs(end - start) >= minimumWidth)) {
            setMarkerStatus("Второй край полосы слишком близко к первому")
            return false
        }
        const index = Number(controller.addBandRange(start, end))
        if (!(index >= 0)) {
            setMarkerStatus("Не удалось установить полосовой маркер")
            return false
        }
        bandPlacementActive = false
        bandPlacementStartFrequency = NaN
        setMarkerStatus("Полосовой маркер установлен")
        return true
    }

    function openMarkerContextMenu(markerType, markerIndex, harmonicOrder, sceneX, sceneY) {
        const menu = markerContextMenu
        if (!menu)
            return
        menu.markerType = markerType
        menu.markerIndex = markerIndex
        menu.harmonicOrder = harmonicOrder
        menu.openAt(sceneX, sceneY)
    }

    // One dashed vertical line (8 on, 2 off) from top to bottom.
    function paintDashedEdge(context, edgeX, height) {
        context.strokeStyle = applicationStyle.chartPrimaryColor
        context.lineWidth = applicationStyle.chartGridMajorWidth
        context.setLineDash([8, 2])
        context.beginPath()
        context.moveTo(edgeX, 0)
        context.lineTo(edgeX, height)
        context.stroke()
    }

    function cancelBandPlacement() {
        if (!bandPlacementActive)
            return
        bandPlacementActive = false
        bandPlacementStartFrequency = NaN
        setMarkerStatus("Установка полосового маркера отменена")
    }

    // ---- cached path layer ----

    function xAxisCoordinate(value) {
        return viewport.xCoordinate(value)
    }

    function rebuildCachedPath() {
        if (!visible || layoutTransitionActive || cascadeVisible)
            return
        ProfilerStage.measure(profiler(), "chart.prepare_paths", computeCachedPaths) // qmllint disable type
    }

    function clearCachedPaths() {
        cachedPrimaryPath = null
        cachedViewportSpanX = 0
        cachedViewportSpanY = 0
        preparedPathCache = new Map()
        pathCache.retainSources([])
        comparisonLineModel.sync([]) // qmllint disable type
    }

    function computeCachedPaths() {
        if (!cachedNavigationEnabled || seriesLength(chartPoints) < 2) {
            clearCachedPaths()
            return
        }
        const minC = xAxisCoordinate(minimumX), maxC = xAxisCoordinate(maximumX)
        const fullMinC = xAxisCoordinate(fullMinimumX), fullMaxC = xAxisCoordinate(fullMaximumX)
        const spanX = Math.max(1e-9, maxC - minC)
        const spanY = Math.max(1e-9, maximumY - minimumY)
        const overscan = Math.max(0, cachedOverscanRatio)
        const cachedMinC = Math.max(fullMinC, minC - spanX * overscan)
        const cachedMaxC = Math.min(fullMaxC, maxC + spanX * overscan)
        cachedMinimumX = cachedMinC === fullMinC ? fullMinimumX : viewport.frequencyFromCoordinate(cachedMinC)
        cachedMaximumX = cachedMaxC === fullMaxC ? fullMaximumX : viewport.frequencyFromCoordinate(cachedMaxC)
        cachedMinimumY = Math.max(fullMinimumY, minimumY - spanY * overscan)
        cachedMaximumY = Math.min(fullMaximumY, maximumY + spanY * overscan)
        const cachedSpanX = Math.max(1e-9, cachedMaxC - cachedMinC)
        const cachedSpanY = Math.max(1e-9, cachedMaximumY - cachedMinimumY)
        retainPreparedPathSources()
        const primary = prepareSpectrumPath(chartPoints)
        if (primary !== cachedPrimaryPath)
            cachedPrimaryPath = primary
        rebuildCachedComparisonPaths(cachedSpanX, cachedSpanY)
        cachedViewportSpanX = spanX
        cachedViewportSpanY = spanY
        cachedViewportLogarithmicX = logarithmicXAxis
    }

    // Keeps the memo and the native cache to the primary and comparison series.
    function retainPreparedPathSources() {
        const kept = [chartPoints]
        const spectra = comparisonSpectra || []
        for (let i = 0; i < spectra.length; ++i) {
            const list = spectra[i] ? spectra[i].points : null
            if (seriesLength(list) > 0 && kept.indexOf(list) < 0)
                kept.push(list)
        }
        const memo = preparedPathCache
        const stale = []
        memo.forEach((entry, source) => {
            if (kept.indexOf(source) < 0)
                stale.push(source)
        })
        stale.forEach(source => deleteEntry(memo, source))
        pathCache.retainSources(kept)
    }

    // Two points per pixel column of the cached window as it is drawn: its
    // width over the view's in plot pixels, so that a window cut short by the
    // data's ends gets no denser path; at most maximumRenderedPoints.
    function cachedPathBudget() {
        const view = Math.max(1e-9, xAxisCoordinate(maximumX) - xAxisCoordinate(minimumX))
        const cached = Math.max(1e-9, xAxisCoordinate(cachedMaximumX) - xAxisCoordinate(cachedMinimumX))
        const widths = Math.min(cached / view, 1 + 2 * Math.max(0, cachedOverscanRatio))
        return clamp(Math.ceil(plotWidth * maximumPointsPerPixel * widths), 512, maximumRenderedPoints)
    }

    function prepareSpectrumPath(source) {
        const memo = preparedPathCache
        const entry = memo.get(source)
        const budget = cachedPathBudget()
        const length = seriesLength(source)
        if (entry !== undefined && entry.count === length && entry.minimumX === cachedMinimumX
                && entry.maximumX === cachedMaximumX && entry.minimumY === cachedMinimumY
                && entry.maximumY === cachedMaximumY && entry.budget === budget
                && entry.logarithmic === logarithmicXAxis)
            return entry.result
        const result = pathCache.prepare(source, Qt.rect(cachedMinimumX, cachedMinimumY, cachedMaximumX - cachedMinimumX,
                                                         cachedMaximumY - cachedMinimumY),
                                         budget, logarithmicXAxis)
        memo.set(source, { count: length, minimumX: cachedMinimumX, maximumX: cachedMaximumX,
                           minimumY: cachedMinimumY, maximumY: cachedMaximumY, budget: budget,
                           logarithmic: logarithmicXAxis, result: result })
        return result
    }

    function rebuildCachedComparisonPaths(spanX, spanY) {
        const rows = []
        const spectra = comparisonSpectra || []
        const style = applicationStyle
        for (let i = 0; i < spectra.length; ++i) {
            const spectrum = spectra[i]
            if (!spectrum || seriesLength(spectrum.points) < 2)
                continue
            const shown = spectrum.visible !== false
            let prepared = null
            if (shown) {
                prepared = prepareSpectrumPath(spectrum.points)
            } else {
                const last = preparedPathCache.get(spectrum.points)
                prepared = last !== undefined ? last.result : null
            }
            const peak = summaryOf(spectrum.points).maximumPoint
            const peakX = peak ? numberOf(peak.x) : NaN, peakY = peak ? numberOf(peak.y) : NaN
            const peakVisible = shown && showExceedanceIndicators && spectrum.hasExceedance === true
                && isFinite(peakX) && isFinite(peakY) && peakX >= cachedMinimumX && peakX <= cachedMaximumX
                && peakY >= cachedMinimumY && peakY <= cachedMaximumY
            rows.push({
                key: spectrum.key !== undefined && spectrum.key !== null ? String(spectrum.key) : "index:" + i,
                lineVisible: shown && prepared !== null && Number(prepared.count) >= 2,
                prepared: prepared,
                color: String(spectrum.color ? spectrum.color : style.chartPrimaryColor),
                peakVisible: peakVisible,
                peakX: peakVisible ? (xAxisCoordinate(peakX) - xAxisCoordinate(cachedMinimumX)) / spanX : 0,
                peakY: peakVisible ? 1 - (peakY - cachedMinimumY) / spanY : 0,
                peakColor: String(spectrum.exceedanceColor ? spectrum.exceedanceColor : style.chartExceedanceColor)
            })
        }
        comparisonLineModel.sync(rows) // qmllint disable type
    }

    function cachedPathNeedsRefresh() {
        const path = cachedPrimaryPath
        if (!cachedNavigationEnabled || !path || Number(path.count) < 2
                || cachedViewportLogarithmicX !== logarithmicXAxis)
            return true
        const minC = xAxisCoordinate(minimumX), maxC = xAxisCoordinate(maximumX)
        const spanX = Math.max(1e-9, maxC - minC), spanY = Math.max(1e-9, maximumY - minimumY)
        const margin = Math.max(0, cachedRefreshMarginRatio)
        const marginX = spanX * margin, marginY = spanY * margin
        const epsX = 1e-9 * spanX, epsY = 1e-9 * spanY
        const cachedMinC = xAxisCoordinate(cachedMinimumX), cachedMaxC = xAxisCoordinate(cachedMaximumX)
        const left = cachedMinC > xAxisCoordinate(fullMinimumX) + epsX && minC < cachedMinC + marginX
        const right = cachedMaxC < xAxisCoordinate(fullMaximumX) - epsX && maxC > cachedMaxC - marginX
        const top = cachedMaximumY < fullMaximumY - epsY && maximumY > cachedMaximumY - marginY
        const bottom = cachedMinimumY > fullMinimumY + epsY && minimumY < cachedMinimumY + marginY
        return left || right || top || bottom
    }

    function cachedResolutionMatchesViewport() {
        if (cachedViewportLogarithmicX !== logarithmicXAxis)
            return false
        const spanX = Math.max(1e-9, xAxisCoordinate(maximumX) - xAxisCoordinate(minimumX))
        const spanY = Math.max(1e-9, maximumY - minimumY)
        return Math.abs(spanX - cachedViewportSpanX) <= 1e-9 * spanX
               && Math.abs(spanY - cachedViewportSpanY) <= 1e-9 * spanY
    }

    function scheduleCachedPathRefresh() {
        if (layoutTransitionActive)
            return
        if (cachedNavigationEnabled && cachedPathNeedsRefresh())
            startOnce(cachedPathRefreshTimer)
    }

    function finishGeometryResize() {
        if (!geometryResizeActive || layoutTransitionActive)
            return
        rebuildCachedPath()
        geometryResizeActive = false
        spectrumRenderer.requestAxesPaint()
        spectrumRenderer.requestSpectrumPaint()
        if (comparisonOverlay && comparisonOverlay.visible && typeof comparisonOverlay.requestPaint === "function")
            comparisonOverlay.requestPaint()
    }

    function requestAxesPaintNow() {
        if (paintAllowed())
            spectrumRenderer.requestAxesPaint()
    }

    // ---- label formats (SpectrumGrid) ----

    function formatAxis(value, step) {
        return grid.formatAxis(value, step)
    }
    function formatFrequency(value, step) {
        return grid.formatFrequency(value, step)
    }
    function paintGrid(context, left, top, plotWidth, plotHeight, canvasHeight) {
        grid.paint(context, left, top, plotWidth, plotHeight, canvasHeight)
    }

    // ---- budgets and decimation ----

    function renderPointBudget() {
        if (fixedRenderedPointBudget > 1)
            return clamp(fixedRenderedPointBudget, 2, 4096)
        return clamp(Math.ceil(plotWidth * maximumPointsPerPixel), 512, previewKind === "signal" ? 4096 : 8192)
    }

    function xOf(series, index) {
        const point = series[index]
        return point === undefined || point === null ? NaN : numberOf(point.x)
    }

    function yOf(series, index) {
        const point = series[index]
        return point === undefined || point === null ? NaN : numberOf(point.y)
    }

    // The first index whose x is not below (strict false) or is above (strict
    // true) the value; the length when there is none.
    function searchIndex(series, value, strict) {
        const target = numberOf(value)
        let lo = 0, hi = seriesLength(series)
        while (lo < hi) {
            const middle = (lo + hi) >>> 1
            const x = xOf(series, middle)
            if (strict ? x <= target : x < target)
                lo = middle + 1
            else
                hi = middle
        }
        return lo
    }

    function lowerPointIndex(value) {
        return searchIndex(chartPoints, value, false)
    }

    function upperPointIndex(value) {
        return searchIndex(chartPoints, value, true)
    }

    function pointSeriesSortedByX(sourcePoints) {
        if (sourcePoints === chartPoints)
            return pointsSorted
        const controller = analysisController
        if (controller && controller.spectrumPointCache)
            return controller.spectrumPointCache.metadata(sourcePoints).allXSorted
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.finiteXSorted(sourcePoints) // qmllint disable unqualified
        let last = -Infinity
        const length = seriesLength(sourcePoints)
        for (let i = 0; i < length; ++i) {
            const point = sourcePoints[i]
            const x = point === undefined || point === null ? NaN
                    : typeof point.x === "number" ? point.x : numberOf(point.x)
            if (!isFinite(x))
                continue
            if (x < last)
                return false
            last = x
        }
        return true
    }

    // The range's indices with one point beyond each edge; over the budget,
    // the smallest and largest finite y of each of budget / 2 buckets.
    function visiblePointIndices(sourcePoints, fromX, toX, pointBudget) {
        const length = seriesLength(sourcePoints)
        if (length === 0)
            return []
        if (!pointSeriesSortedByX(sourcePoints))
            return trajectoryPointIndices(sourcePoints, pointBudget)
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.visiblePointIndices(sourcePoints, numberOf(fromX), numberOf(toX), // qmllint disable unqualified
                                                   Math.max(2, Math.floor(numberOf(pointBudget)) || 0))
        const start = Math.max(0, searchIndex(sourcePoints, fromX, false) - 1)
        const end = Math.min(length, searchIndex(sourcePoints, toX, true) + 1)
        const count = Math.max(0, end - start)
        const budget = Math.max(2, Math.floor(numberOf(pointBudget)) || 0)
        const indices = []
        if (count <= budget) {
            for (let i = start; i < end; ++i)
                indices.push(i)
            return indices
        }
        const buckets = Math.max(1, Math.floor(budget / 2))
        for (let b = 0; b < buckets; ++b) {
            const from = start + Math.floor(count * b / buckets)
            const to = Math.min(end, Math.max(from + 1, start + Math.floor(count * (b + 1) / buckets)))
            let lowest = -1, highest = -1, lowY = Infinity, highY = -Infinity
            for (let i = from; i < to; ++i) {
                const point = sourcePoints[i]
                const y = point === undefined || point === null ? NaN
                        : typeof point.y === "number" ? point.y : numberOf(point.y)
                if (!isFinite(y))
                    continue
                if (y < lowY) {
                    lowY = y
                    lowest = i
                }
                if (y > highY) {
                    highY = y
                    highest = i
                }
            }
            if (lowest < 0)
                continue
            if (lowest === highest) {
                indices.push(lowest)
            } else {
                indices.push(Math.min(lowest, highest))
                indices.push(Math.max(lowest, highest))
            }
        }
        return indices
    }

    // For series whose x is not monotonic: the first and last point and the
    // x and y extremes of (budget − 2) / 4 buckets, in index order.
    function trajectoryPointIndices(sourcePoints, pointBudget) {
        const n = seriesLength(sourcePoints)
        const budget = Math.max(6, Math.floor(numberOf(pointBudget)) || 0)
        if (SeriesTools.isPacked(sourcePoints)) // qmllint disable unqualified
            return SeriesTools.trajectoryPointIndices(sourcePoints, budget) // qmllint disable unqualified
        const indices = []
        if (n <= budget) {
            for (let i = 0; i < n; ++i)
                indices.push(i)
            return indices
        }
        indices.push(0)
        const buckets = Math.max(1, Math.floor((budget - 2) / 4))
        for (let b = 0; b < buckets; ++b) {
            const extremes = bucketExtremes(sourcePoints, Math.floor(n * b / buckets), Math.floor(n * (b + 1) / buckets))
            for (let e = 0; e < extremes.length; ++e) {
                if (extremes[e] > indices[indices.length - 1])
                    indices.push(extremes[e])
            }
        }
        if (indices[indices.length - 1] !== n - 1)
            indices.push(n - 1)
        return indices
    }

    // Indices of the smallest and largest x and y among the finite points of
    // a range, ascending; absent extremes are left out.
    function bucketExtremes(series, from, to) {
        let lowX = -1, highX = -1, lowY = -1, highY = -1
        let minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity
        for (let i = from; i < to; ++i) {
            const point = series[i]
            if (point === undefined || point === null)
                continue
            const x = typeof point.x === "number" ? point.x : numberOf(point.x)
            const y = typeof point.y === "number" ? point.y : numberOf(point.y)
            if (!isFinite(x) || !isFinite(y))
                continue
            if (x < minX) {
                minX = x
                lowX = i
            }
            if (x > maxX) {
                maxX = x
                highX = i
            }
            if (y < minY) {
                minY = y
                lowY = i
            }
            if (y > maxY) {
                maxY = y
                highY = i
            }
        }
        return [lowX, highX, lowY, highY].filter(index => index >= 0).sort((a, b) => a - b)
    }

    // ---- paint scheduling ----

    function paintAllowed() {
        return visible && !layoutTransitionActive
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
        if (paintAllowed() && comparisonOverlay && comparisonOverlay.visible)
            startOnce(comparisonPaintTimer)
    }

    function scheduleOverlayPaint() {
        scheduleMarkerPaint()
        scheduleComparisonPaint()
    }

    // A resize of a cached spectrum stretches the layer and re-prepares the
    // paths once it settles; anything else repaints.
    function scheduleGeometryResize() {
        if (!visible || layoutTransitionActive)
            return
        if (!geometryReady || !cachedNavigationEnabled || !cachedPrimaryPath || Number(cachedPrimaryPath.count) < 2) {
            schedulePaint()
            scheduleOverlayPaint()
            return
        }
        geometryResizeActive = true
        geometryResizeSettleTimer.restart()
        startOnce(geometryAxesPaintTimer)
    }

    function requestChartPaint() {
        if (!visible || layoutTransitionActive || cascadeVisible)
            return
        if (cachedPathLayerActive) {
            rebuildCachedPath()
            // A memo hit leaves the path as it was: the frame still reports.
            if (chart.primarySpectrumVisible && cachedPrimaryPath)
                cachedPrimaryPolyline.requestFrame() // qmllint disable type
        }
        spectrumRenderer.requestSpectrumPaint()
    }

    function markRenderReady() {
        if (!previewLoading && pointCount > 1)
            renderReady = true
    }

    function overlayPaintAllowed(overlay) {
        return paintAllowed() && overlay && overlay.visible && typeof overlay.requestPaint === "function"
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
        syncDropTargetRegistration()
    }
    Component.onDestruction: {
        const registered = registeredDropController
        registeredDropController = null
        if (registered && typeof registered.unregisterSpectrumDropTarget === "function")
            registered.unregisterSpectrumDropTarget(chart)
    }
    onAnalysisControllerChanged: syncDropTargetRegistration()
    onCascadeVisibleChanged: comparisonDisplayChanged(!cascadeVisible && !multiAxisVisible)
    onMultiAxisVisibleChanged: comparisonDisplayChanged(!cascadeVisible)

    Connections {
        target: chart.analysisController
        ignoreUnknownSignals: true

        function onComparisonSessionSaving() {
            chart.saveComparisonViewState()
        }
        function onComparisonSessionRestored() {
            chart.restoreComparisonViewState()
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
    onComparisonDropControllerChanged: syncDropTargetRegistration()
    onComparisonSpectraEnabledChanged: syncDropTargetRegistration()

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
    // transform follows the visible window; the counter-scaled items keep
    // their pixel sizes.
    Item {
        id: cachedPlotClip

        objectName: "cachedPlotClip"
        x: chart.plotLeft
        y: chart.plotTop
        width: chart.plotWidth
        height: chart.plotHeight
        clip: true
        visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cachedPathLayerActive
                 && (chart.primarySpectrumVisible || comparisonLineModel.count > 0)

        Item {
            id: cachedChartLayer

            objectName: "cachedChartLayer"
            x: chart.cachedOffsetX
            y: chart.cachedOffsetY
            width: cachedPlotClip.width
            height: cachedPlotClip.height
            transform: Scale {
                xScale: chart.cachedScaleX
                yScale: chart.cachedScaleY
            }

            Repeater {
                id: comparisonPathRepeater

                model: comparisonLineModel
                delegate: SignalPolyline {
                    required property var lineData
                    width: cachedChartLayer.width * chart.cachedScaleX
                    height: cachedChartLayer.height * chart.cachedScaleY
                    transform: Scale {
                        xScale: 1 / chart.cachedScaleX
                        yScale: 1 / chart.cachedScaleY
                    }
                    visible: lineData.lineVisible === true
                    preparedPath: lineData.prepared ? lineData.prepared.path : null
                    lineColor: lineData.color
                    lineWidth: chart.applicationStyle.chartPrimaryLineWidth
                    onFramePrepared: chart.markRenderReady()
                }
            }

            SignalPolyline {
                id: cachedPrimaryPolyline

                objectName: "cachedPrimaryPolyline"
                width: cachedChartLayer.width * chart.cachedScaleX
                height: cachedChartLayer.height * chart.cachedScaleY
                transform: Scale {
                    xScale: 1 / chart.cachedScaleX
                    yScale: 1 / chart.cachedScaleY
                }
                visible: chart.primarySpectrumVisible
                preparedPath: chart.cachedPrimaryPath ? chart.cachedPrimaryPath.path : null
                lineColor: chart.lineColor
                lineWidth: chart.applicationStyle.chartPrimaryLineWidth
                onFramePrepared: chart.markRenderReady()
            }

            Repeater {
                model: comparisonLineModel
                delegate: Rectangle {
                    required property var lineData
                    x: lineData.peakX * cachedChartLayer.width - width / (2 * chart.cachedScaleX)
                    y: lineData.peakY * cachedChartLayer.height - height / (2 * chart.cachedScaleY)
                    width: 10
                    height: 10
                    radius: width / 2
                    transform: Scale {
                        xScale: 1 / chart.cachedScaleX
                        yScale: 1 / chart.cachedScaleY
                    }
                    visible: lineData.peakVisible === true
                    color: lineData.peakColor
                    border.width: chart.applicationStyle.chartMarkerBorderWidth
                    border.color: chart.applicationStyle.inverseTextColor
                }
            }

            Rectangle {
                id: cachedPrimaryExceedanceMarker

                readonly property var peak: chart.cachedPrimaryPeakPoint

                objectName: "cachedPrimaryExceedanceMarker"
                x: peak ? peak.x * cachedChartLayer.width - width / (2 * chart.cachedScaleX) : 0
                y: peak ? peak.y * cachedChartLayer.height - height / (2 * chart.cachedScaleY) : 0
                width: 9
                height: 9
                radius: width / 2
                transform: Scale {
                    xScale: 1 / chart.cachedScaleX
                    yScale: 1 / chart.cachedScaleY
                }
                visible: chart.showExceedanceIndicators && chart.pointHasExceedance && peak !== null
                color: chart.spectrumExceedanceColor
                border.width: chart.applicationStyle.chartMarkerBorderWidth
                border.color: chart.applicationStyle.inverseTextColor
            }
        }
    }
    // qmllint enable type property unqualified import

    // ---- markers ----

    // Right presses of an unzoomed chart and left presses during a band
    // placement come through the interaction layer above.
    MouseArea {
        id: bandCreationArea

        property real startX: 0
        property real currentX: 0

        function boundedX(value) {
            return Math.min(Math.max(Number(value), 0), width)
        }

        objectName: "bandCreationArea"
        // Above the interaction layer while a placement waits, so that the
        // preview follows the hovering pointer.
        z: chart.bandPlacementActive ? 1 : 0
        x: chart.plotLeft
        y: chart.plotTop
        width: chart.plotWidth
        height: chart.plotHeight
        acceptedButtons: chart.markersEnabled ? Qt.LeftButton | Qt.RightButton : Qt.NoButton
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.ArrowCursor

        onPressed: mouse => {
            if ((!chart.markerController && typeof chart.contextMenuHandler !== "function") || chart.pointCount < 2)
                return
            // The menu opens on the release, so that the release does not
            // act on the menu that has just opened under the pointer.
            if (mouse.button === Qt.RightButton)
                return
            if (!chart.bandPlacementActive) {
                mouse.accepted = false
                return
            }
            currentX = boundedX(mouse.x)
            chart.cursorVisible = false
            chart.completeBandPlacement(chart.pixelToFrequency(chart.plotLeft + currentX))
        }
        onReleased: mouse => {
            if (mouse.button === Qt.RightButton)
                chart.openMarkerMenuAt(chart.plotLeft + boundedX(mouse.x), chart.plotTop + mouse.y)
        }
        onPositionChanged: mouse => {
            if (chart.bandPlacementActive)
                currentX = boundedX(mouse.x)
        }
        onEntered: {
            if (chart.bandPlacementActive)
                currentX = boundedX(mouseX)
        }
        onExited: {
            if (chart.bandPlacementActive)
                currentX = startX
        }
    }

    // The band being placed, between its first edge and the pointer.
    Rectangle {
        id: bandPreview

        objectName: "bandPlacementPreview"
        x: chart.plotLeft + Math.min(bandCreationArea.startX, bandCreationArea.currentX)
        y: chart.plotTop
        z: 150
        width: Math.abs(bandCreationArea.currentX - bandCreationArea.startX)
        height: chart.plotHeight
        visible: !chart.cascadeVisible && chart.markersEnabled && chart.bandPlacementActive
        color: chart.applicationStyle.chartPrimarySelectionColor

        Canvas {
            id: bandPreviewEdge

            readonly property bool leftward: bandCreationArea.currentX < bandCreationArea.startX

            anchors.fill: parent
            onLeftwardChanged: requestPaint()
            onPaint: {
                const context = getContext("2d")
                context.reset()
                const edgeX = bandCreationArea.currentX < bandCreationArea.startX ? 0.5 : Math.max(0.5, width - 0.5)
                chart.paintDashedEdge(context, edgeX, height)
            }
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
        }
    }

    Canvas {
        id: bandStartIndicator

        objectName: "bandStartIndicator"
        x: chart.plotLeft + bandCreationArea.startX - 1
        y: chart.plotTop
        z: 151
        width: 2
        height: chart.plotHeight
        visible: !chart.cascadeVisible && chart.bandPlacementActive
        onPaint: {
            const context = getContext("2d")
            context.reset()
            chart.paintDashedEdge(context, width / 2, height)
        }
        onHeightChanged: requestPaint()
    }

    Connections {
        target: Theme

        function onDarkChanged() {
            bandPreviewEdge.requestPaint()
            bandStartIndicator.requestPaint()
        }
    }

    Shortcut {
        id: bandPlacementShortcut

        sequence: "Esc"
        context: Qt.WindowShortcut
        enabled: chart.markersEnabled && chart.bandPlacementActive
        onActivated: chart.cancelBandPlacement()
    }

    // The marker layers, in chart coordinates but clipped to the plot.
    Item {
        id: markerPlotClip

        objectName: "markerPlotClip"
        x: chart.plotLeft
        y: chart.plotTop
        z: 130
        width: chart.plotWidth
        height: chart.plotHeight
        clip: true
        visible: !chart.cascadeVisible && chart.activeMarkerSpectrumVisible

        Item {
            id: markerChartSpace

            x: -chart.plotLeft
            y: -chart.plotTop
            width: chart.width
            height: chart.height

            Repeater {
                id: ordinaryBandMarkers

                objectName: "ordinaryBandMarkers"
                model: chart.markersEnabled ? chart.bandModel : null

                delegate: Item {
                    id: bandRow

                    required property int index
                    required property var model
                    // The chart, read where the marker's own `chart` does
                    // not hide it.
                    readonly property var hostChart: chart // qmllint disable unqualified
                    readonly property alias marker: bandMarker

                    width: parent ? parent.width : 0
                    height: parent ? parent.height : 0
                    z: 130

                    BandMarkerChartItem {
                        id: bandMarker

                        chart: bandRow.hostChart
                        analysisController: bandRow.hostChart.markerController
                        markerIndex: bandRow.index
                        markerName: bandRow.model.markerName === undefined || bandRow.model.markerName === null
                                    ? "B" + (bandRow.index + 1) : String(bandRow.model.markerName)
                        leftFrequency: Number(bandRow.model.leftFrequency)
                        rightFrequency: Number(bandRow.model.rightFrequency)
                        markerColor: bandRow.model.colorValue ? bandRow.model.colorValue
                                                              : Theme.defaultMarkerColor
                        labelVisible: bandRow.model.labelVisible !== false
                        interactive: !bandRow.hostChart.cascadeVisible
                        visible: bandRow.model.markerVisible !== false
                        selected: !!bandRow.hostChart.markerController
                                  && Number(bandRow.hostChart.markerController.selectedBandIndex) === bandRow.index
                        onContextRequested: (sceneX, sceneY) => bandRow.hostChart.openMarkerContextMenu(
                                                "band", bandRow.index, 1, sceneX, sceneY)
                    }
                }
            }

            HarmonicMarkerLayer {
                id: ordinaryHarmonicMarkers

                objectName: "ordinaryHarmonicMarkers"
                chart: chart
                analysisController: chart.markerController
                harmonicModel: chart.harmonicModel
                visible: chart.markersEnabled && chart.harmonicMarkersEnabled && chart.activeMarkerSpectrumVisible
                onContextRequested: (markerIndex, harmonicOrder, sceneX, sceneY) => chart.openMarkerContextMenu(
                                        "harmonic", markerIndex, harmonicOrder, sceneX, sceneY)
            }
        }
    }

    Loader {
        id: markerCreationMenuLoader

        active: chart.markersEnabled && !!chart.markerController
        sourceComponent: SpectrumMarkerMenu {
            // The loader's parent: `chart` here is the menu's own member.
            chart: markerCreationMenuLoader.parent // qmllint disable unqualified
            onClosed: {
                chart.cursorPinnedForMenu = false
                chart.hideCursor()
            }
        }
    }

    Loader {
        id: markerContextMenuLoader

        active: !!chart.markerController
        sourceComponent: AnalysisMarkerContextMenu {
            objectName: "spectrumMarkerContextMenu"
            analysisController: chart.markerController // qmllint disable unqualified
        }
    }

    Loader {
        id: spectrumToolsLoader

        anchors.fill: parent
        z: 120
        active: chart.previewKind === "spectrum"
        sourceComponent: SpectrumToolsLayer {
            objectName: "spectrumToolsOverlay"
            chart: spectrumToolsLoader.parent // qmllint disable unqualified
            visible: !chart.cascadeVisible && !chart.multiAxisVisible
        }
    }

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
    Item {
        id: comparisonToolbar

        readonly property real controlHeight: Theme.metric("smallControlHeight", "compact")

        objectName: "spectrumComparisonToolbar"
        x: 8
        y: chart.headerBottom
        z: 1001
        width: Math.max(0, chart.width - 16 - (chart.legendShown() ? chart.spectrumLegend.width + 8 : 0))
        height: toolbarRow.implicitHeight
        visible: chart.displayScaleControlsVisible

        Flow {
            id: toolbarRow

            width: parent.width
            spacing: Theme.scaled(12)

            AppComboBox {
                id: amplitudeScalePicker

                objectName: "spectrumAmplitudeScale"
                Accessible.name: "Единицы оси Y"
                densityMode: "compact"
                font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                width: Math.min(implicitWidth, toolbarRow.width)
                height: comparisonToolbar.controlHeight
                model: chart.phaseSpectrum ? ["Y: фаза"] : ["Y: линейные", "Y: дБ"]
                currentIndex: !chart.phaseSpectrum && chart.effectiveAmplitudeScale === "decibel" ? 1 : 0
                enabled: !chart.phaseSpectrum
                onActivated: index => {
                    chart.setAmplitudeScale(index === 1 ? "decibel" : "linear")
                    currentIndex = Qt.binding(() => !chart.phaseSpectrum
                                                    && chart.effectiveAmplitudeScale === "decibel" ? 1 : 0)
                }
            }
            AppComboBox {
                id: frequencyScalePicker

                objectName: "spectrumFrequencyScale"
                Accessible.name: "Масштаб оси X"
                densityMode: "compact"
                font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                width: Math.min(implicitWidth, toolbarRow.width)
                height: comparisonToolbar.controlHeight
                model: ["X: линейная", "X: логарифмическая"]
                currentIndex: chart.logarithmicXAxis ? 1 : 0
                enabled: currentIndex === 1 || isFinite(chart.firstPositiveFrequency())
                onActivated: index => {
                    chart.setFrequencyScale(index === 1 ? "logarithmic" : "linear")
                    currentIndex = Qt.binding(() => chart.logarithmicXAxis ? 1 : 0)
                }
            }
            AppComboBox {
                id: comparisonModePicker

                objectName: "spectrumComparisonMode"
                Accessible.name: "Режим сравнения спектров"
                densityMode: "compact"
                font.pixelSize: Theme.metric("fontSizeControl", Theme.densityMode)
                width: Math.min(implicitWidth, toolbarRow.width)
                height: comparisonToolbar.controlHeight
                visible: chart.comparisonModeAvailable
                model: ["Наложение", "Изометрия", "Мультиось"]
                currentIndex: chart.comparisonMode === "isometry" ? 1 : chart.comparisonMode === "multiAxis" ? 2 : 0
                onActivated: index => {
                    chart.comparisonMode = index === 1 ? "isometry" : index === 2 ? "multiAxis" : "overlay"
                    currentIndex = Qt.binding(() => chart.comparisonMode === "isometry" ? 1
                                                    : chart.comparisonMode === "multiAxis" ? 2 : 0)
                }
            }
            Loader {
                id: cascadeToolbar

                readonly property real remainingWidth: toolbarRow.width - amplitudeScalePicker.width
                    - frequencyScalePicker.width - (comparisonModePicker.visible ? comparisonModePicker.width : 0)
                    - toolbarRow.spacing * (comparisonModePicker.visible ? 3 : 2)

                objectName: "cascadeToolbar"
                sourceComponent: cascadeLoader.item && cascadeLoader.item.toolbar // qmllint disable type
                                 ? cascadeLoader.item.toolbar : null // qmllint disable type
                visible: item !== null
                width: remainingWidth >= Theme.scaled(300) ? remainingWidth : toolbarRow.width
                height: item ? item.implicitHeight : 0 // qmllint disable type
            }
        }
    }

    // The cascade display while the mode is "isometry" and there is
    // something to compare.
    Loader {
        id: cascadeLoader

        objectName: "cascadeLoader"
        anchors.fill: parent
        anchors.margins: 1
        anchors.topMargin: chart.plotTop
        z: 150
        active: chart.cascadeVisible
        visible: active
        Component.onCompleted: setSource(chart.cascadeSource, { chart: chart })
        Connections {
            target: chart

            function onCascadeSourceChanged() {
                cascadeLoader.setSource(chart.cascadeSource, { chart: chart })
            }
        }
    }

    Binding {
        target: cascadeLoader.item
        property: "legendInset"
        when: cascadeLoader.item !== null && cascadeLoader.item.legendInset !== undefined // qmllint disable type
        value: chart.spectrumLegendEnabled && chart.spectrumLegend && chart.spectrumLegend.expanded === true
               ? chart.spectrumLegend.width + 8 : 0
    }

    // The multi-axis display while the mode is "multiAxis".
    Loader {
        id: multiAxisLoader

        objectName: "multiAxisLoader"
        anchors.fill: parent
        anchors.margins: 1
        z: 120
        active: chart.multiAxisVisible
        visible: active
        Component.onCompleted: setSource(chart.multiAxisSource, { chart: chart })
        Connections {
            target: chart

            function onMultiAxisSourceChanged() {
                multiAxisLoader.setSource(chart.multiAxisSource, { chart: chart })
            }
        }
    }

    // qmllint disable unqualified
    // Records dragged in this program end here with a drop; the drop's own
    // data is never read (see acceptPendingComparisonDrop).
    DropArea {
        id: spectrumDropArea

        objectName: "spectrumDropArea"
        x: chart.plotLeft
        y: chart.plotTop
        width: chart.plotWidth
        height: chart.plotHeight
        z: 190
        keys: ["tremo-spectrum-record"]
        enabled: chart.spectrumLegendEnabled && chart.comparisonSpectraEnabled
        onDropped: drop => {
            if (chart.analysisController && chart.acceptPendingComparisonDrop())
                drop.acceptProposedAction()
        }
    }

    // Comparison lines of a chart without cached navigation, with their
    // exceedance peaks drawn over all lines.
    Canvas {
        id: comparisonCanvas

        objectName: "comparisonOverlay"
        anchors.fill: parent
        z: 2
        renderStrategy: Canvas.Immediate
        visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.comparisonSpectra.length > 0
                 && !chart.cachedNavigationEnabled
        onPaint: ProfilerStage.measure(chart.profiler(), "overlay.paint_commands", // qmllint disable type
                                       () => chart.paintComparisonOverlay(getContext("2d")))
    }

    // The comparison spectra above their thresholds.
    Column {
        id: comparisonStatusColumn

        readonly property var statuses: chart.comparisonExceedanceStatuses()

        objectName: "comparisonStatusColumn"
        z: 121
        anchors.right: parent.right
        anchors.rightMargin: chart.plotRight + 6
        y: chart.plotTop + (cursorTextLabel.pointRmsMode ? 36 : 6)
        spacing: 3
        visible: !chart.cascadeVisible && chart.showExceedanceIndicators && !chart.cursorVisible
                 && statuses.length > 0

        Repeater {
            model: comparisonStatusColumn.statuses

            delegate: Rectangle {
                id: statusBox

                required property var modelData

                objectName: "comparisonStatus"
                anchors.right: parent ? parent.right : undefined
                width: statusText.width + 10
                height: statusText.implicitHeight + 4
                radius: chart.applicationStyle.controlRadius
                color: statusBox.modelData.statePriority >= 2 ? chart.applicationStyle.errorSurfaceColor
                                                              : chart.applicationStyle.warningSurfaceColor

                Text {
                    id: statusText

                    objectName: "comparisonStatusText"
                    x: 5
                    y: 2
                    width: Math.min(implicitWidth, 0.55 * chart.plotWidth)
                    renderType: Text.NativeRendering
                    textFormat: Text.PlainText
                    text: statusBox.modelData.label + " · СКЗ "
                          + (isFinite(statusBox.modelData.rmsValue) ? statusBox.modelData.rmsValue.toFixed(3) : "-")
                          + " > " + chart.formatAxis(statusBox.modelData.threshold)
                    color: statusBox.modelData.color
                    font.bold: true
                    font.pixelSize: chart.applicationStyle.fontSizeTiny
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideLeft
                }
            }
        }
    }

    // ---- cursor overlays ----
    // The delegates read the chart by its id.

    // The cursor line and a dot on every series at the cursor.
    Item {
        id: cursorClip

        readonly property real cursorPixelX: chart.clamp(chart.frequencyToPixel(chart.cursorX) - chart.plotLeft, 0,
                                                         Math.max(0, width - 1))

        objectName: "cursorClip"
        z: 131
        x: chart.plotLeft
        y: chart.plotTop
        width: chart.plotWidth
        height: chart.plotHeight
        clip: true
        visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cursorVisible

        Rectangle {
            objectName: "cursorLine"
            x: cursorClip.cursorPixelX
            width: 1
            height: parent.height
            color: chart.applicationStyle.secondaryTextColor
            opacity: 0.8
        }

        Repeater {
            model: cursorReadingsModel

            delegate: Item {
                id: readingItem

                required property var reading
                readonly property real valueY: readingItem.reading ? Number(readingItem.reading.y) : NaN

                objectName: "cursorReading"
                width: cursorClip.width
                height: cursorClip.height
                visible: isFinite(readingItem.valueY) && readingItem.valueY >= chart.minimumY
                         && readingItem.valueY <= chart.maximumY

                readonly property real pixelY: chart.clamp(chart.mapY(readingItem.valueY, chart.plotTop,
                                                                      chart.plotHeight)
                                                           - chart.plotTop, 0, Math.max(0, height - 1))

                Rectangle {
                    y: readingItem.pixelY
                    width: parent.width
                    height: 1
                    color: chart.applicationStyle.secondaryTextColor
                    opacity: 0.65
                }
                Rectangle {
                    objectName: "cursorReadingDot"
                    x: cursorClip.cursorPixelX - 4
                    y: readingItem.pixelY - 4
                    width: 8
                    height: 8
                    radius: 4
                    color: readingItem.reading ? readingItem.reading.color : "transparent"
                    border.width: chart.applicationStyle.chartMarkerBorderWidth
                    border.color: chart.applicationStyle.inverseTextColor
                }
            }
        }
    }

    // The readings of every series at the cursor.
    Item {
        id: cursorSeriesOverlay

        objectName: "cursorSeriesOverlay"
        z: 151
        x: chart.plotLeft
        y: chart.plotTop
        width: chart.plotWidth
        height: chart.plotHeight
        clip: true
        visible: !chart.cascadeVisible && !chart.multiAxisVisible && chart.cursorVisible
                 && chart.cursorSeriesReadings.length > 0

        Column {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            width: Math.min(440, Math.max(180, 0.48 * chart.plotWidth))
            spacing: 2

            Text {
                objectName: "cursorReadingsHeader"
                width: parent.width
                text: chart.cursorXLabel + ": " + chart.formatFrequency(chart.cursorX)
                textFormat: Text.PlainText
                color: chart.applicationStyle.textColor
                font.pixelSize: chart.applicationStyle.fontSizeTiny
                font.bold: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideLeft
            }

            Repeater {
                model: cursorReadingsModel

                delegate: Item {
                    id: readingRow

                    required property var reading

                    width: parent ? parent.width : 0
                    height: Math.max(8, readingLabel.implicitHeight)

                    Text {
                        id: readingLabel

                        objectName: "cursorReadingLabel"
                        anchors.right: parent.right
                        width: Math.min(implicitWidth, Math.max(1, readingRow.width - 8 - 5))
                        text: readingRow.reading ? readingRow.reading.label + " · " + chart.cursorYLabel + ": "
                                                   + chart.formatAxis(readingRow.reading.y) : ""
                        textFormat: Text.PlainText
                        color: readingRow.reading ? readingRow.reading.color : chart.applicationStyle.textColor
                        font.pixelSize: chart.applicationStyle.fontSizeTiny
                        font.bold: true
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideLeft
                    }
                    Rectangle {
                        anchors.right: readingLabel.left
                        anchors.rightMargin: 5
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: readingRow.reading ? readingRow.reading.color : "transparent"
                    }
                }
            }
        }
    }

    // qmllint enable unqualified

    // The text line of the cursor, or the point RMS against its threshold
    // while the cursor is hidden.
    Rectangle {
        id: cursorTextLabel

        readonly property bool pointRmsMode: !chart.cursorVisible && chart.showExceedanceIndicators
                                             && chart.primarySpectrumVisible && isFinite(chart.pointRmsValue)
                                             && isFinite(chart.spectrumExceedanceThreshold)
        readonly property bool exceeded: pointRmsMode && chart.pointRmsValue > chart.spectrumExceedanceThreshold

        objectName: "cursorTextLabel"
        z: 150
        anchors.right: parent.right
        anchors.rightMargin: chart.plotRight + 6
        y: chart.plotTop + 6
        width: cursorLabelText.implicitWidth + 8
        height: cursorLabelText.implicitHeight + 8
        radius: chart.applicationStyle.controlRadius
        visible: !chart.cascadeVisible && ((chart.cursorVisible && chart.cursorSeriesReadings.length === 0)
                                           || pointRmsMode)
        color: !pointRmsMode ? chart.applicationStyle.selectionSurfaceColor
            : !exceeded ? chart.applicationStyle.controlColor
            : chart.pointStatePriority >= 2 ? chart.applicationStyle.errorSurfaceColor
            : chart.applicationStyle.warningSurfaceColor

        Text {
            id: cursorLabelText

            objectName: "cursorLabelText"
            x: 4
            y: 4
            renderType: Text.NativeRendering
            textFormat: Text.PlainText
            text: !cursorTextLabel.pointRmsMode ? chart.cursorText
                : "СКЗ " + chart.pointRmsValue.toFixed(3) + (cursorTextLabel.exceeded ? " > " : " ≤ ")
                  + chart.formatAxis(chart.spectrumExceedanceThreshold)
            font.bold: cursorTextLabel.pointRmsMode
            color: !cursorTextLabel.pointRmsMode ? chart.applicationStyle.textColor
                : cursorTextLabel.exceeded ? chart.spectrumExceedanceColor : chart.applicationStyle.mutedTextColor
        }
    }

    // The series legend over the top right corner: collapsed a tool-button
    // square, expanded a column beside the plot down to the chart's bottom.
    SpectrumLegendOverlay {
        id: spectrumLegendPanel

        objectName: "spectrumLegendPanel"
        z: 180
        x: chart.width - width - Theme.scaled(5) - (chart.closeButtonVisible ? closeButton.width + Theme.scaled(4) : 0)
        y: chart.lockButtonVisible ? panelHeader.y + (panelHeader.height - chart.applicationStyle.toolButtonSize) / 2
                                   : Theme.scaled(4)
        width: expanded ? Math.min(Theme.scaled(310), Math.max(Theme.scaled(220), 0.28 * chart.width))
                        : chart.applicationStyle.toolButtonSize
        height: expanded ? Math.max(0, chart.height - y - Theme.scaled(5)) : chart.applicationStyle.toolButtonSize
        visible: chart.spectrumLegendEnabled && seriesCount > 0
        analysisController: chart.analysisController
        primaryRemovalEnabled: chart.primarySpectrumRemovalEnabled
        onPrimaryRemovalRequested: chart.primarySpectrumRemovalRequested()
        onComparisonDetachRequested: sourceIndex => chart.comparisonSpectrumDetachRequested(sourceIndex)
    }

    PanelTitleBar {
        id: panelHeader

        objectName: "chartPanelHeader"
        x: Theme.scaled(5)
        y: Theme.scaled(5)
        z: 1001
        width: {
            const gap = Theme.scaled(4)
            if (chart.helpButtonVisible)
                return Math.max(0, helpButton.x - x - gap)
            if (chart.closeButtonVisible)
                return Math.max(0, closeButton.x - x - gap)
            return Math.max(0, chart.width - 2 * x)
        }
        height: implicitHeight
        visible: chart.titleBarVisible && chart.lockButtonVisible
        densityMode: chart.densityMode
        title: chart.title
        locked: chart.locked
        dragToDetachEnabled: chart.dragToDetachEnabled
        moveWindow: chart.moveWindow
        lockButtonVisible: true
        onLockToggled: locked => chart.lockToggled(locked)
        onDetachRequested: (globalX, globalY, pressOffsetX, pressOffsetY) => chart.detachRequested(
                               globalX, globalY, pressOffsetX, pressOffsetY)
        onMaximizeRequested: chart.maximizeRequested()
    }

    AppLabel {
        id: titleLine

        objectName: "chartTitleLine"
        x: 10
        y: 4
        height: 24
        width: Math.max(0, chart.width - 10 - (chart.legendShown() ? chart.spectrumLegend.width + 12 : 10)
                        - (chart.helpButtonVisible ? helpButton.width + 8 : 0)
                        - (chart.closeButtonVisible ? closeButton.width + 4 : 0))
        visible: chart.titleBarVisible && !chart.lockButtonVisible && chart.title.length > 0
        text: chart.title
        color: chart.headingColor
        font.pixelSize: chart.applicationStyle.fontSizeTitle
        font.bold: true
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        renderType: Text.NativeRendering
    }

    PanelCloseButton {
        id: closeButton

        objectName: "chartCloseButton"
        x: Math.max(5, chart.width - width - chart.buttonRightInset())
        y: chart.buttonY(closeButton)
        z: 1001
        visible: chart.titleBarVisible && chart.closeButtonVisible
        densityMode: chart.densityMode
        onClicked: chart.closeRequested()
    }

    AppHelpButton {
        id: helpButton

        objectName: "chartHelpButton"
        x: Math.max(5, chart.width - width - chart.buttonRightInset() - chart.legendRoom(8)
                       - (chart.closeButtonVisible ? closeButton.width + 4 : 0))
        y: chart.buttonY(helpButton)
        z: 1001
        visible: chart.titleBarVisible && chart.helpButtonVisible
        densityMode: chart.densityMode
        helpTitle: "Управление графиком"
        helpText: chart.defaultHelpText()
    }

    PanelStateOverlay {
        id: previewStateOverlay

        objectName: "chartPreviewStateOverlay"
        anchors.fill: parent
        anchors.margins: chart.border.width
        anchors.topMargin: chart.headerBottom
        z: 1000
        radius: Math.max(0, chart.radius - chart.border.width)
        color: "transparent"
        densityMode: chart.densityMode
        state: chart.cascadeVisible ? "hidden" : chart.previewPanelState
        loadingKind: chart.previewKind
        message: state === "loading" ? chart.loadingMessage : state === "error" ? chart.previewError
                                                                                 : chart.emptyDataMessage
        retryAvailable: state === "error" && chart.previewRecordSelected
        onRetryRequested: chart.retryRequested()
    }

    // Newer data loading, or failed, over a plot that stays shown.
    Rectangle {
        id: updateBox

        readonly property int spacing: chart.applicationStyle.controlSpacing

        objectName: "chartUpdateBox"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: spacing
        z: 1001
        width: Math.max(0, Math.min(chart.width - 2 * spacing, chart.previewLoading ? 260 : 520))
        height: updateRow.implicitHeight + 2 * spacing
        visible: chart.previewPanelState === "hidden" && chart.previewStateEnabled && chart.pointCount > 1
                 && (chart.previewLoading || chart.previewError.length > 0)
        color: Theme.panelColor
        border.color: Theme.borderColor
        radius: chart.applicationStyle.controlRadius

        Row {
            id: updateRow

            anchors.fill: parent
            anchors.margins: updateBox.spacing
            spacing: updateBox.spacing

            ChartLoadingIndicator {
                width: 36
                height: 26
                kind: chart.previewKind
                visible: chart.previewLoading
            }
            AppLabel {
                id: updateBoxText

                objectName: "chartUpdateBoxText"
                width: Math.max(0, updateRow.width - (chart.previewLoading ? 36 + updateRow.spacing : 0)
                                - (updateBoxRetryButton.visible ? updateBoxRetryButton.width + updateRow.spacing
                                                                : 0))
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.WordWrap
                font.family: Theme.fontFamily
                font.pixelSize: chart.applicationStyle.fontSizeBody
                text: chart.previewLoading ? "Обновление графика…"
                                           : chart.previewError + " Показаны ранее загруженные данные."
                color: chart.previewLoading ? Theme.secondaryTextColor : Theme.errorColor
            }
            AppButton {
                id: updateBoxRetryButton

                objectName: "chartUpdateBoxRetryButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: !chart.previewLoading
                densityMode: chart.densityMode
                text: "Повторить"
                onClicked: chart.retryRequested()
            }
        }
    }

    PanelBorder {
        border.width: chart.border.width
        border.color: chart.border.color
        radius: chart.radius
    }
}
