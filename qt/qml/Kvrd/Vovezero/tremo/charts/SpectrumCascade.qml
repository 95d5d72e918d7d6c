import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Kvrd.Charts 1.0 // qmllint disable import
import "../analysis"
import "../style"
import "../utils"
import "../utils/MeasurementFormat.js" as MeasurementFormat
import "../utils/ProfilerStage.js" as ProfilerStage
import "../utils/StateMaps.js" as StateMaps

// The "isometry" comparison display of a spectrum chart: every spectrum the
// chart shows is one plane of an oblique stack, the front plane first, each
// further plane shifted right and up. The display keeps its own zoom window in
// the chart's `cascadeViewport` and draws decimated points (min/max buckets per
// plot pixel) as scene-graph polylines, one per plane over the frames and grid
// of an immediate-mode canvas. One cursor marker, a frequency
// shared by all planes, reads every spectrum's nearest sample; its state is
// kept per recording through the analysis controller.
Rectangle {
    id: cascade

    required property var chart
    property real legendInset: 0

    readonly property var controller: chart ? chart.analysisController : null
    readonly property var sourceSeries: buildSourceSeries()
    property var series: []
    property var drawingSeries: []
    // Per plane the runs of its line (prepared paths), made at each paint.
    property var planeRuns: []
    property var statisticsCache: []
    readonly property string selectedKey: computeSelectedKey()
    readonly property int selectedSeriesIndex: indexOfKey(series, selectedKey)

    property real minimumFrequency: 0
    property real maximumFrequency: 1
    property real minimumAmplitude: 0
    property real maximumAmplitude: 1
    readonly property var storedViewport: chart ? chart.cascadeViewport : null
    readonly property bool hasViewport: storedViewport !== null && storedViewport !== undefined
    readonly property real viewMinimumFrequency: hasViewport ? Number(storedViewport.x0) : minimumFrequency
    readonly property real viewMaximumFrequency: hasViewport ? Number(storedViewport.x1) : maximumFrequency
    readonly property real viewMinimumAmplitude: hasViewport ? Number(storedViewport.y0) : minimumAmplitude
    readonly property real viewMaximumAmplitude: hasViewport ? Number(storedViewport.y1) : maximumAmplitude
    property real sampleResolutionX: Infinity

    property int dataRebuildCount: 0
    property int viewportBuildCount: 0
    property int basePaintCount: 0
    property int cursorPaintCount: 0

    // The cursor marker. `cursorFixed` is false only while it is dragged, and
    // the panel then follows the readings at most every 80 ms.
    readonly property bool cursorEnabled: true
    property bool cursorPlaced: false
    property bool cursorFixed: false
    property real cursorFrequency: 0
    property real pendingCursorFrequency: 0
    property var cursorReadings: []
    property var displayedCursorReadings: []
    property real displayedCursorFrequency: 0
    property bool restoringMarkerState: false
    property color cursorMarkerColor: Theme.navigationColor
    readonly property color cursorMarkerBorderColor: Theme.panelColor
    readonly property Component toolbar: toolbarComponent
    // The least height at which the planes stay legible (their tick labels
    // apart, the amplitude title beside them) with the marker's readings
    // under them, their first 40 px in view; the host keeps at least this.
    readonly property real leastHeight: canvas.leastHeight + (readingsPanel.visible
        ? readingsHeader.height + readingsPanel.spacing + Math.min(readingsFlick.contentHeight, 40)
          + readingsPanel.anchors.bottomMargin : 0)

    readonly property alias canvas: canvas
    readonly property alias refreshTimer: refresh
    readonly property alias viewportPaintTimer: viewportPaintTimer
    readonly property alias cursorTimer: cursorTimer
    readonly property alias readingsTimer: readingsTimer
    readonly property alias markerSaveTimer: markerSaveTimer
    readonly property alias cascadeViewportRules: cascadeViewportRules
    readonly property alias dateTimeUtils: dateTimeUtils
    readonly property alias labelLayer: labelLayer
    readonly property alias emptyLabel: emptyLabel
    readonly property alias cursorOverlay: cursorOverlay
    readonly property alias readingsPanel: readingsPanel
    readonly property alias navigation: navigation
    readonly property alias zoomSelection: zoomSelection
    readonly property alias inputGuard: inputGuard

    objectName: "spectrumCascade"
    color: Theme.panelColor
    clip: true

    FontMetrics {
        id: captionMetrics

        font.family: cascade.chart ? cascade.chart.applicationStyle.fontFamily : Theme.fontFamily
        font.pixelSize: cascade.chart ? cascade.chart.applicationStyle.fontSizeCaption : 11
    }

    DateTimeUtils {
        id: dateTimeUtils
    }

    SpectrumViewport {
        id: cascadeViewportRules

        logarithmicX: cascade.chart ? cascade.chart.logarithmicXAxis === true : false
        minimumX: cascade.viewMinimumFrequency
        maximumX: cascade.viewMaximumFrequency
        plotWidth: canvas.graphWidth
        fullMinimumX: cascade.minimumFrequency
        fullMaximumX: cascade.maximumFrequency
        fullMinimumY: cascade.minimumAmplitude
        fullMaximumY: cascade.maximumAmplitude
        dataResolutionX: cascade.sampleResolutionX
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function keyTail(key) {
        const text = textOf(key)
        const colon = text.indexOf(":")
        return colon >= 0 ? text.slice(colon + 1) : text
    }

    function indexOfKey(list, key) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i].key === key)
                return i
        }
        return -1
    }

    function computeSelectedKey() {
        const c = controller
        if (!c)
            return ""
        const active = textOf(c.activeMarkerRecordKey())
        return active === textOf(c.currentRecordKey) ? "primary:" + active : "comparison:" + active
    }

    function lengthOf(points) {
        return points && points.length !== undefined ? Number(points.length) : 0
    }

    function buildSourceSeries() {
        const c = controller
        if (!visible || !chart || !c)
            return []
        const list = []
        const primary = chart.chartPoints
        if (chart.primarySpectrumVisible && lengthOf(primary) > 1) {
            const record = c.selectedRecord
            const time = record && record.recordTime !== undefined && record.recordTime !== null
                       ? String(record.recordTime) : ""
            list.push({ key: "primary:" + textOf(c.currentRecordKey), label: textOf(c.recordDisplayLabel(record)),
                        time: time, color: String(chart.lineColor), points: primary })
        }
        const spectra = chart.comparisonSpectra || []
        for (let i = 0; i < spectra.length; ++i) {
            const s = spectra[i]
            if (!s || s.visible === false || s.detached === true || lengthOf(s.points) <= 1)
                continue
            const label = textOf(s.label)
            list.push({ key: "comparison:" + textOf(s.key), label: label.length > 0 ? label : "Спектр",
                        time: textOf(s.recordTime), color: String(s.color), points: s.points })
        }
        return list
    }

    // Coordinates of one point; an absent or non-object element has none.
    function xOf(point) {
        return point !== null && typeof point === "object" ? Number(point.x) : NaN
    }

    function yOf(point) {
        return point !== null && typeof point === "object" ? Number(point.y) : NaN
    }

    function sourceStatistics(points) {
        const cache = statisticsCache
        for (let i = 0; i < cache.length; ++i) {
            if (cache[i].points === points)
                return cache[i]
        }
        if (SeriesTools.isPacked(points)) // qmllint disable unqualified
            return Object.assign({ points: points }, SeriesTools.cascadeStatistics(points)) // qmllint disable unqualified
        let minX = Infinity, minPositiveX = Infinity, maxX = -Infinity, minY = 0, maxY = 0
        let resolution = Infinity, previous = NaN, count = 0
        const n = lengthOf(points)
        for (let i = 0; i < n; ++i) {
            const x = xOf(points[i])
            const y = yOf(points[i])
            if (!isFinite(x) || !isFinite(y))
                continue
            if (x < minX)
                minX = x
            if (x > 0 && x < minPositiveX)
                minPositiveX = x
            if (x > maxX)
                maxX = x
            if (y < minY)
                minY = y
            if (y > maxY)
                maxY = y
            if (isFinite(previous) && x > previous && x - previous < resolution)
                resolution = x - previous
            previous = x
            ++count
        }
        return { points: points, minX: minX, minPositiveX: minPositiveX, maxX: maxX, minY: minY, maxY: maxY,
                 resolution: resolution, count: count }
    }

    function rebuild() {
        ProfilerStage.measure(profiler(), "cascade.prepare", rebuildMeasured) // qmllint disable type
    }

    function rebuildMeasured() {
        if (!visible)
            return
        cursorTimer.stop()
        ++dataRebuildCount
        const logarithmic = cascadeViewportRules.logarithmicX
        let minX = Infinity, maxX = -Infinity, minY = 0, maxY = 0, resolution = Infinity
        const stats = [], list = []
        const sources = sourceSeries
        for (let i = 0; i < sources.length; ++i) {
            const entry = sources[i]
            const s = sourceStatistics(entry.points)
            stats.push(s)
            minX = Math.min(minX, logarithmic ? s.minPositiveX : s.minX)
            maxX = Math.max(maxX, s.maxX)
            minY = Math.min(minY, s.minY)
            maxY = Math.max(maxY, s.maxY)
            resolution = Math.min(resolution, s.resolution)
            if (s.count > 1)
                list.push({ key: entry.key, label: entry.label, time: entry.time, color: entry.color,
                            rawPoints: entry.points, order: i })
        }
        const c = controller
        const ranks = {}
        for (const entry of list)
            ranks[entry.key] = Number(c.comparisonOrderRank(keyTail(entry.key)))
        list.sort((a, b) => (ranks[a.key] - ranks[b.key])
                            || dateTimeUtils.compareNewestFirst(a.time, b.time) || (a.order - b.order))
        statisticsCache = stats
        if (!isFinite(minX))
            minX = logarithmic ? 1 : 0
        if (!(maxX > minX))
            maxX = logarithmic ? minX * 10 : minX + 1
        if (!(maxY > minY))
            maxY = minY + 1
        const span = maxY - minY
        minimumFrequency = minX
        maximumFrequency = maxX
        minimumAmplitude = minY - 0.03 * span
        maximumAmplitude = maxY + 0.05 * span
        sampleResolutionX = resolution
        for (let p = 0; p < list.length; ++p)
            list[p].label = String(p + 1) + " · " + list[p].label
        series = list
        if (!cursorPlaced && list.length > 0) {
            pendingCursorFrequency = cursorFrequency = frequencyAtRatio(0.5)
            cursorPlaced = true
            cursorFixed = true
        }
        const v = chart.cascadeViewport
        if (v !== null && v !== undefined) {
            if (v.x1 <= minimumFrequency || v.x0 >= maximumFrequency
                    || v.y1 <= minimumAmplitude || v.y0 >= maximumAmplitude)
                chart.cascadeViewport = null
            else
                setViewport(v.x0, v.x1, v.y0, v.y1)
        }
        viewportPaintTimer.restart()
        updateCursorReadings()
        canvas.requestPaint()
    }

    function frequencyAtRatio(ratio) {
        return cascadeViewportRules.pixelToFrequency(ratio * canvas.graphWidth)
    }

    function setViewport(x0, x1, y0, y1) {
        const values = [Number(x0), Number(x1), Number(y0), Number(y1)]
        if (!isFinite(values[0]) || !isFinite(values[1]) || !isFinite(values[2]) || !isFinite(values[3])
                || !(values[1] > values[0]) || !(values[3] > values[2]) || series.length === 0)
            return
        let xs
        if (!cascadeViewportRules.logarithmicX) {
            xs = cascadeViewportRules.constrainedWindow(values[0], values[1], minimumFrequency, maximumFrequency,
                                                        cascadeViewportRules.minimumAllowedXSpan())
        } else {
            const lo = Math.log10(minimumFrequency)
            const hi = Math.log10(maximumFrequency)
            const c = cascadeViewportRules.constrainedWindow(Math.log10(Math.max(minimumFrequency, values[0])),
                                                             Math.log10(Math.max(minimumFrequency, values[1])),
                                                             lo, hi, (hi - lo) * 1e-9)
            xs = [Math.pow(10, c[0]), Math.pow(10, c[1])]
        }
        const ys = cascadeViewportRules.constrainedWindow(values[2], values[3], minimumAmplitude, maximumAmplitude,
                                                          cascadeViewportRules.minimumAllowedYSpan())
        chart.cascadeViewport = { x0: xs[0], x1: xs[1], y0: ys[0], y1: ys[1] }
    }

    function resetViewport() {
        cursorTimer.stop()
        chart.cascadeViewport = null
    }

    function zoomAt(pixelX, pixelY, wheelDelta, planeIndex) {
        if (series.length === 0 || canvas.graphWidth <= 1 || canvas.graphHeight <= 1)
            return
        cursorTimer.stop()
        const plane = planeIndex === undefined ? Math.max(0, selectedSeriesIndex) : planeIndex
        const base = canvas.position(viewMinimumFrequency, viewMinimumAmplitude, plane)
        const ratio = Math.max(0, Math.min(1, (pixelX - base.x) / canvas.graphWidth))
        let steps = Math.max(-8, Math.min(8, wheelDelta / 120))
        if (Math.abs(steps) < 0.01)
            steps = wheelDelta > 0 ? 1 : -1
        const factor = Math.pow(chart.wheelZoomFactor, steps)
        const window = cascadeViewportRules.anchoredXWindow(frequencyAtRatio(ratio), ratio, viewMinimumFrequency,
                                                            viewMaximumFrequency, minimumFrequency,
                                                            maximumFrequency, factor)
        setViewport(window[0], window[1], viewMinimumAmplitude, viewMaximumAmplitude)
    }

    function rangePoints(points) {
        const n = lengthOf(points)
        const low = viewMinimumFrequency
        const high = viewMaximumFrequency
        if (SeriesTools.isPacked(points)) // qmllint disable unqualified
            return SeriesTools.cascadeRangePoints(points, low, high, cascadeViewportRules.logarithmicX, // qmllint disable unqualified
                                                  canvas.graphWidth)
        let lo = 0, hi = n
        while (lo < hi) {
            const mid = Math.floor((lo + hi) / 2)
            if (xOf(points[mid]) < low)
                lo = mid + 1
            else
                hi = mid
        }
        const first = Math.max(0, lo - 1)
        hi = n
        while (lo < hi) {
            const mid = Math.floor((lo + hi) / 2)
            if (xOf(points[mid]) <= high)
                lo = mid + 1
            else
                hi = mid
        }
        const last = Math.min(n, lo + 1)
        const logarithmic = cascadeViewportRules.logarithmicX
        const step = Math.max(1, Math.ceil((last - first) / Math.max(64, Math.ceil(canvas.graphWidth))))
        const result = []
        if (step === 1) {
            for (let i = first; i < last; ++i) {
                if (!logarithmic || xOf(points[i]) > 0)
                    result.push(points[i])
            }
            return result
        }
        for (let start = first; start < last; start += step) {
            const end = Math.min(last, start + step)
            let firstIndex = -1, lastIndex = -1, minIndex = -1, maxIndex = -1
            let minY = Infinity, maxY = -Infinity
            for (let i = start; i < end; ++i) {
                // Inline rather than through xOf()/yOf(): this loop visits every sample of the view.
                const point = points[i]
                if (point === null || typeof point !== "object")
                    continue
                const x = Number(point.x)
                const y = Number(point.y)
                if (!isFinite(x) || !isFinite(y) || (logarithmic && x <= 0))
                    continue
                if (firstIndex < 0)
                    firstIndex = i
                lastIndex = i
                if (y < minY) {
                    minY = y
                    minIndex = i
                }
                if (y > maxY) {
                    maxY = y
                    maxIndex = i
                }
            }
            if (firstIndex < 0)
                continue
            const a = Math.min(minIndex, maxIndex)
            const b = Math.max(minIndex, maxIndex)
            result.push(points[firstIndex])
            if (a !== firstIndex)
                result.push(points[a])
            if (b !== a && b !== firstIndex)
                result.push(points[b])
            if (lastIndex !== b && lastIndex !== firstIndex)
                result.push(points[lastIndex])
        }
        return result
    }

    function buildDrawingSeries() {
        if (!visible)
            return
        ++viewportBuildCount
        drawingSeries = series.map(entry => rangePoints(entry.rawPoints))
        canvas.requestPaint()
    }

    // ---- the cursor marker ----

    // A stored number: null, blank text and other non-numbers give NaN.
    function storedNumber(value) {
        if (typeof value === "number")
            return value
        return typeof value === "string" && value.trim().length > 0 ? Number(value) : NaN
    }

    // A stored colour text, or null when it names no colour.
    function storedColor(value) {
        if (typeof value !== "string" || value.trim().length === 0)
            return null
        try {
            const colour = Qt.color(value.trim())
            return colour === undefined || colour === null || !colour.valid ? null : colour
        } catch (error) {
            return null
        }
    }

    // Places the marker at a typed or given frequency; false, and nothing
    // changed, for a value that is not a number of the full range.
    function placeCursorAtFrequency(text) {
        const trimmed = textOf(text).trim().replace(",", ".")
        const f = Number(trimmed)
        if (trimmed.length === 0 || !isFinite(f) || series.length === 0 || f < minimumFrequency
                || f > maximumFrequency)
            return false
        cursorTimer.stop()
        cursorFixed = true
        chart.cascadeCursorEnabled = true
        pendingCursorFrequency = cursorFrequency = f
        cursorPlaced = true
        if (f < viewMinimumFrequency || f > viewMaximumFrequency) {
            const window = cascadeViewportRules.anchoredXWindow(f, 0.5, viewMinimumFrequency, viewMaximumFrequency,
                                                                minimumFrequency, maximumFrequency, 1)
            setViewport(window[0], window[1], viewMinimumAmplitude, viewMaximumAmplitude)
        }
        updateCursorReadings()
        saveMarkerState()
        return true
    }

    // The sample nearest to the frequency ({x, y}, a tie taking the lower
    // one), or null outside the samples or for a non-finite reading.
    function nearestSample(points, frequency) {
        const n = lengthOf(points)
        const f = Number(frequency)
        if (n === 0 || !isFinite(f) || f < xOf(points[0]) || f > xOf(points[n - 1]))
            return null
        let lo = 0, hi = n - 1
        while (lo < hi) {
            const mid = Math.floor((lo + hi) / 2)
            if (xOf(points[mid]) < f)
                lo = mid + 1
            else
                hi = mid
        }
        if (lo > 0 && Math.abs(f - xOf(points[lo - 1])) <= Math.abs(f - xOf(points[lo])))
            --lo
        const x = xOf(points[lo])
        const y = yOf(points[lo])
        return isFinite(x) && isFinite(y) ? { x: x, y: y } : null
    }

    function updateCursorReadings() {
        const frequency = cursorFrequency
        cursorReadings = cursorPlaced ? series.map(entry => nearestSample(entry.rawPoints, frequency)) : []
        if (cursorFixed || displayedCursorReadings.length === 0)
            publishCursorReadings()
        else if (!readingsTimer.running)
            readingsTimer.start()
    }

    function publishCursorReadings() {
        readingsTimer.stop()
        displayedCursorReadings = cursorReadings
        displayedCursorFrequency = cursorFrequency
    }

    // The frequency under a canvas x on the active plane, within the view.
    function queueCursor(pixelX) {
        if (series.length === 0)
            return
        const base = canvas.position(viewMinimumFrequency, viewMinimumAmplitude, Math.max(0, selectedSeriesIndex))
        const f = frequencyAtRatio((pixelX - base.x) / canvas.graphWidth)
        pendingCursorFrequency = Math.max(viewMinimumFrequency, Math.min(viewMaximumFrequency, f))
        if (!cursorTimer.running)
            cursorTimer.start()
    }

    function commitCursor() {
        cursorTimer.stop()
        if (cursorPlaced && cursorFrequency === pendingCursorFrequency)
            return
        cursorFrequency = pendingCursorFrequency
        cursorPlaced = true
        updateCursorReadings()
        markerSaveTimer.restart()
    }

    // To the next sample of the active spectrum strictly above (+1) or the
    // last one strictly below (−1) the marker; nothing at either end.
    function stepMarker(direction) {
        if (series.length === 0)
            return
        const entry = series[Math.max(0, selectedSeriesIndex)]
        const points = entry ? entry.rawPoints : null
        const n = lengthOf(points)
        if (n === 0)
            return
        const f = cursorFrequency
        let lo = 0, hi = n
        while (lo < hi) {
            const mid = Math.floor((lo + hi) / 2)
            const x = xOf(points[mid])
            if (direction > 0 ? x <= f : x < f)
                lo = mid + 1
            else
                hi = mid
        }
        const index = direction > 0 ? lo : lo - 1
        if (index >= 0 && index < n)
            placeCursorAtFrequency(String(xOf(points[index])))
    }

    function saveMarkerState() {
        const c = controller
        if (restoringMarkerState || !c || textOf(c.currentRecordKey).length === 0)
            return
        restoringMarkerState = true
        try {
            c.setCascadeMarkerState(textOf(c.currentRecordKey), {
                enabled: cursorEnabled, placed: cursorPlaced, frequency: cursorFrequency, fixed: cursorFixed,
                color: String(cursorMarkerColor)
            })
        } finally {
            restoringMarkerState = false
        }
    }

    function restoreMarkerState() {
        const c = controller
        if (!c)
            return
        const state = StateMaps.objectAt(c.cascadeMarkersByRecord, textOf(c.currentRecordKey)) // qmllint disable type
        restoringMarkerState = true
        try {
            cursorTimer.stop()
            readingsTimer.stop()
            markerSaveTimer.stop()
            if (chart)
                chart.cascadeCursorEnabled = true
            const f = state ? storedNumber(state.frequency) : NaN
            cursorPlaced = state !== null && state.placed === true && isFinite(f)
            cursorFixed = true
            pendingCursorFrequency = cursorFrequency = isFinite(f) ? f : 0
            const colour = state ? storedColor(state.color) : null
            cursorMarkerColor = colour !== null ? colour : Theme.navigationColor
            updateCursorReadings()
            publishCursorReadings()
        } finally {
            restoringMarkerState = false
        }
    }

    Timer {
        id: refresh

        interval: 0
        onTriggered: cascade.rebuild()
    }

    Timer {
        id: viewportPaintTimer

        interval: 16
        onTriggered: cascade.buildDrawingSeries()
    }

    Timer {
        id: cursorTimer

        interval: 16
        onTriggered: cascade.commitCursor()
    }

    Timer {
        id: readingsTimer

        interval: 80
        onTriggered: cascade.publishCursorReadings()
    }

    Timer {
        id: markerSaveTimer

        interval: 200
        onTriggered: cascade.saveMarkerState()
    }

    onSourceSeriesChanged: refresh.restart()
    onVisibleChanged: {
        if (visible) {
            refresh.restart()
        } else {
            cursorTimer.stop()
            readingsTimer.stop()
            viewportPaintTimer.stop()
        }
    }
    onSelectedKeyChanged: {
        cursorTimer.stop()
        canvas.requestPaint()
    }
    onSelectedSeriesIndexChanged: {
        if (selectedSeriesIndex < 0)
            cursorTimer.stop()
    }
    Component.onCompleted: {
        restoreMarkerState()
        refresh.restart()
        navigation.forceActiveFocus()
    }
    // Leaving the mode destroys the display: a pointer commit not yet saved
    // is saved now rather than lost with its timer.
    Component.onDestruction: {
        if (markerSaveTimer.running) {
            markerSaveTimer.stop()
            saveMarkerState()
        }
    }

    Connections {
        target: cascade.controller
        ignoreUnknownSignals: true

        function onComparisonOrderChanged() {
            refresh.restart()
        }
        function onComparisonSessionRestored() {
            cascade.restoreMarkerState()
        }
        function onCascadeMarkersByRecordChanged() {
            if (!cascade.restoringMarkerState)
                cascade.restoreMarkerState()
        }
    }

    // Pointer and wheel input over the display outside the plot stops here,
    // so it never reaches the chart underneath.
    MouseArea {
        id: inputGuard

        objectName: "cascadeInputGuard"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Connections {
        target: cascade.chart

        function onLogarithmicXAxisChanged() {
            cascade.resetViewport()
            cascade.rebuild()
        }
        function onCascadeViewportChanged() {
            if (!viewportPaintTimer.running)
                viewportPaintTimer.start()
        }
        function onCascadeDepthFactorChanged() {
            canvas.requestPaint()
        }
        function onCascadeDimOthersChanged() {
            canvas.requestPaint()
        }
    }

    Connections {
        target: Theme

        function onDarkChanged() {
            canvas.requestPaint()
        }
    }

    Canvas {
        id: canvas

        readonly property int planeCount: cascade.series.length
        // The front plane's left edge: 70 px (a fifth of a narrow canvas), or
        // more where the widest amplitude tick label and the amplitude title
        // beside it need it, so that neither is cut at the canvas's edge;
        // never more than 45 % of the width.
        readonly property real labelRoom: Math.ceil(labelLayer.widestAmplitudeTick + 7 + 4 + yTitle.height)
        readonly property real plotLeft: Math.min(Math.max(Math.min(70, 0.2 * width), labelRoom), 0.45 * width)
        readonly property real plotBaseline: height - 48
        readonly property real depthX: planeCount > 1 ? 0.18 * width * cascade.chart.cascadeDepthFactor : 0
        readonly property real depthY: planeCount > 1 ? 0.24 * height * cascade.chart.cascadeDepthFactor : 0
        readonly property real labelWidth: width >= 620 ? 130 : 42
        readonly property real graphWidth: Math.max(1, width - plotLeft - depthX - labelWidth)
        readonly property real graphHeight: Math.max(1, plotBaseline - depthY - 30)
        readonly property int activePlane: Math.max(0, cascade.selectedSeriesIndex)
        readonly property point activeBase: position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude,
                                                     activePlane)
        readonly property bool drawable: planeCount > 0 && width >= 120 && height >= 100
        // The least height at which the planes hold five amplitude tick
        // labels with room between them and the amplitude title: the plane
        // height plus the 48 px under the front plane, the 30 px over the
        // rear plane and the depth shift, which takes its share of the height.
        readonly property real leastPlaneHeight: Math.max(90, 4 * (captionMetrics.height + 6))
        readonly property real leastHeight: Math.ceil((leastPlaneHeight + 78)
                                                      / (1 - (planeCount > 1 ? 0.24 * cascade.chart.cascadeDepthFactor : 0)))

        objectName: "cascadeCanvas"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: cascade.legendInset
        anchors.bottom: readingsPanel.top
        clip: true
        renderStrategy: Canvas.Immediate

        function position(x, y, index) {
            const t = index / Math.max(1, planeCount - 1)
            const px = cascadeViewportRules.mapX(x, plotLeft + depthX * t, graphWidth)
            const py = plotBaseline - depthY * t - (y - cascade.viewMinimumAmplitude)
                     / (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude) * graphHeight
            return Qt.point(px, py)
        }

        function line(ctx, a, b) {
            ctx.beginPath()
            ctx.moveTo(a.x, a.y)
            ctx.lineTo(b.x, b.y)
            ctx.stroke()
        }

        function paintMeasuredContents() {
            ++cascade.basePaintCount
            const ctx = getContext("2d")
            ctx.reset()
            ctx.clearRect(0, 0, width, height)
            if (planeCount === 0 || width < 120 || height < 100) {
                cascade.planeRuns = []
                return
            }
            const fMin = cascade.viewMinimumFrequency, fMax = cascade.viewMaximumFrequency
            const aMin = cascade.viewMinimumAmplitude, aMax = cascade.viewMaximumAmplitude
            const last = planeCount - 1
            const active = activePlane
            const grid = String(Theme.chartGridMajorColor)
            ctx.lineWidth = 1
            ctx.strokeStyle = grid
            for (let i = last; i >= 0; --i) {
                ctx.globalAlpha = i === active ? 0.9 : 0.45
                const bottomLeft = position(fMin, aMin, i)
                const topLeft = position(fMin, aMax, i)
                const bottomRight = position(fMax, aMin, i)
                const topRight = position(fMax, aMax, i)
                line(ctx, bottomLeft, topLeft)
                line(ctx, topLeft, topRight)
                line(ctx, topRight, bottomRight)
            }
            ctx.globalAlpha = 1
            for (let k = 0; k <= 4; ++k) {
                const f = cascade.frequencyAtRatio(k / 4)
                line(ctx, position(f, aMin, 0), position(f, aMin, last))
                const v = aMin + (aMax - aMin) * k / 4
                line(ctx, position(fMin, v, active), position(fMax, v, active))
            }
            // The base lines here, each plane's line as polylines of planeLines:
            // the front plane's over the others and over the base lines behind
            // it, as when the canvas drew plane by plane (a plane's line never
            // reaches the base lines in front of it).
            const drawing = cascade.drawingSeries
            const logarithmic = cascadeViewportRules.logarithmicX
            const runs = []
            ctx.strokeStyle = grid
            ctx.lineWidth = 1
            for (let i = last; i >= 0; --i)
                line(ctx, position(fMin, aMin, i), position(fMax, aMin, i))
            for (let i = 0; i <= last; ++i)
                runs.push(SeriesTools.cascadePlaneRuns(drawing[i] || [], fMin, fMax, aMin, aMax, logarithmic)) // qmllint disable unqualified
            cascade.planeRuns = runs
        }

        onPaint: ProfilerStage.measure(cascade.profiler(), "cascade.paint_commands", // qmllint disable type
                                       paintMeasuredContents)
        onWidthChanged: viewportPaintTimer.restart()
        onHeightChanged: requestPaint()

        // One item per plane at its plot rectangle, with a polyline per run of
        // the plane's line; the front plane on top. The linter of 6.4 resolves
        // neither the chart module nor the document's ids in these delegates.
        // qmllint disable type property unqualified import
        Item {
            id: planeLines

            objectName: "cascadePlaneLines"
            anchors.fill: parent
            visible: canvas.drawable

            Repeater {
                model: canvas.planeCount

                delegate: Item {
                    id: plane

                    required property int index
                    readonly property point base: canvas.position(cascade.viewMinimumFrequency,
                                                                  cascade.viewMinimumAmplitude, index)
                    readonly property bool active: index === canvas.activePlane
                    readonly property var runs: cascade.planeRuns[index] || []

                    objectName: "cascadePlane"
                    x: base.x
                    y: base.y - canvas.graphHeight
                    width: canvas.graphWidth
                    height: canvas.graphHeight
                    z: canvas.planeCount - index
                    opacity: active || !cascade.chart.cascadeDimOthers ? 1 : 0.38

                    Repeater {
                        model: plane.runs.length

                        delegate: SignalPolyline {
                            required property int index

                            objectName: "cascadePlaneLine"
                            anchors.fill: parent
                            preparedPath: plane.runs[index]
                            lineColor: (cascade.series[plane.index] || { color: "transparent" }).color
                            lineWidth: plane.active ? 2.2 : 1
                        }
                    }
                }
            }
        }
        // qmllint enable type property unqualified import

        Item {
            id: labelLayer

            objectName: "cascadeLabelLayer"
            anchors.fill: parent
            visible: canvas.drawable

            // The tick labels' texts, and the width of the widest amplitude
            // label, which the amplitude title keeps clear of, and of the
            // widest frequency label; measured from the texts, so that they
            // follow the values and not the labels made and dropped.
            readonly property var frequencyTickTexts: tickTexts(k => cascade.chart.formatFrequency(
                                                                    cascade.frequencyAtRatio(k / 4)))
            readonly property var amplitudeTickTexts: tickTexts(k => cascade.chart.formatAxis(
                cascade.viewMinimumAmplitude + (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude) * k / 4))
            readonly property real widestAmplitudeTick: widestOf(amplitudeTickTexts)
            readonly property real widestFrequencyTick: widestOf(frequencyTickTexts)
            // The left edge of the frequency labels at the widest.
            readonly property real frequencyLabelsLeft: canvas.plotLeft - widestFrequencyTick / 2
            // Every tick label is shown while its neighbours leave room for
            // it; where they do not, every second one (the ends and the
            // middle), and where even those touch, the two ends. The shown
            // ones keep their values and places.
            readonly property int frequencyTickStep: tickStep(widestFrequencyTick + 8, canvas.graphWidth / 4)
            readonly property int amplitudeTickStep: tickStep(captionMetrics.height + 2, canvas.graphHeight / 4)

            function tickTexts(textAt) {
                const texts = []
                for (let k = 0; k < 5; ++k)
                    texts.push(textAt(k))
                return texts
            }

            // A label is its text's advance rounded up to whole pixels.
            function widestOf(texts) {
                let widest = 0
                for (const text of texts)
                    widest = Math.max(widest, Math.ceil(captionMetrics.advanceWidth(text)))
                return widest
            }

            function tickStep(extent, spacing) {
                return extent <= spacing ? 1 : extent <= 2 * spacing ? 2 : 4
            }

            // The linter of 6.4 does not resolve the document's ids in these
            // delegates; they are resolved at run time. A label's place is its
            // point on the plane, kept apart from its own size: the size
            // changes once more as the chart goes at teardown, after the ids
            // read null, and the point is not asked again then.
            // qmllint disable unqualified
            Repeater {
                model: labelLayer.visible ? 5 : 0

                delegate: CascadeChartText {
                    required property int index
                    readonly property real value: cascade.frequencyAtRatio(index / 4)
                    readonly property real centreX: canvas.position(value, cascade.viewMinimumAmplitude, 0).x

                    chart: cascade.chart
                    objectName: "cascadeFrequencyTick" + index
                    visible: index % labelLayer.frequencyTickStep === 0
                    text: labelLayer.frequencyTickTexts[index] || ""
                    x: Math.round(centreX - width / 2)
                    y: Math.round(canvas.plotBaseline + 5)
                }
            }

            Repeater {
                id: amplitudeTicks

                model: labelLayer.visible ? 5 : 0

                delegate: CascadeChartText {
                    required property int index
                    readonly property real value: cascade.viewMinimumAmplitude
                        + (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude) * index / 4
                    readonly property real rightX: canvas.activeBase.x - 7
                    readonly property real centreY: canvas.position(cascade.viewMinimumFrequency, value,
                                                                    canvas.activePlane).y

                    chart: cascade.chart
                    objectName: "cascadeAmplitudeTick" + index
                    visible: index % labelLayer.amplitudeTickStep === 0
                    text: labelLayer.amplitudeTickTexts[index] || ""
                    x: Math.round(rightX - width)
                    y: Math.round(centreY - height / 2)
                }
            }

            // qmllint enable unqualified
            CascadeChartText {
                chart: cascade.chart
                objectName: "cascadeXTitle"
                text: cascade.chart.xAxisTitle
                x: Math.round(canvas.plotLeft + (canvas.graphWidth - width) / 2)
                y: Math.round(canvas.plotBaseline + 21)
            }

            CascadeChartText {
                id: yTitle

                chart: cascade.chart
                objectName: "cascadeYTitle"
                // The vertical line the title is centred on: 52 pixels left
                // of the active plane, further left when the widest tick label
                // would reach it (4 pixels apart), never out of the canvas.
                readonly property real line: Math.max(height / 2, Math.min(Math.max(14, canvas.activeBase.x - 52),
                    canvas.activeBase.x - 7 - labelLayer.widestAmplitudeTick - 4 - height / 2))
                // The middle of the active plane's height, and the length the
                // title may take about it: up to 2 px from the canvas's top,
                // and down to its bottom where the title passes left of the
                // frequency labels, else to 3 px below the front plane's
                // baseline, above them. A longer title is elided.
                readonly property real middle: canvas.activeBase.y - canvas.graphHeight / 2
                readonly property real lowest: line + height / 2 + 2 <= labelLayer.frequencyLabelsLeft
                                               ? canvas.height - 2 : canvas.plotBaseline + 3
                readonly property real room: Math.max(0, 2 * Math.min(middle - 2, lowest - middle))

                text: cascade.chart.displayYAxisTitle + " · спектр " + (canvas.activePlane + 1)
                width: Math.min(Math.ceil(implicitWidth), Math.floor(room))
                elide: Text.ElideRight
                transformOrigin: Item.TopLeft
                rotation: -90
                x: Math.round(line - height / 2)
                y: Math.round(middle + width / 2)
            }

            // qmllint disable unqualified
            Repeater {
                model: labelLayer.visible ? cascade.series.length : 0

                delegate: CascadeChartText {
                    required property int index
                    readonly property var entry: cascade.series[index] || ({ time: "" })
                    readonly property point anchor: canvas.position(cascade.viewMaximumFrequency,
                                                                    cascade.viewMinimumAmplitude, index)
                    readonly property string time: String(entry.time)

                    chart: cascade.chart
                    objectName: "cascadePlaneLabel" + index
                    text: String(index + 1) + (canvas.width >= 620 && time.length > 0
                                               ? " · " + time.replace("T", " ").slice(5, 16) : "")
                    color: index === canvas.activePlane ? cascade.chart.textColor : Theme.mutedTextColor
                    elide: Text.ElideRight
                    x: Math.round(anchor.x + 6)
                    y: Math.round(anchor.y - height / 2)
                    width: Math.max(0, canvas.width - x - Theme.scaled(4))
                }
            }
            // qmllint enable unqualified
        }

        // The marker: a dashed depth line along the floor, a dashed vertical
        // on the active plane, a mark per plane on the spectrum's sampled
        // amplitude and joints between the marks of neighbouring planes.
        Item {
            id: cursorOverlay

            readonly property bool shown: cascade.cursorPlaced
                                          && cascade.cursorFrequency >= cascade.viewMinimumFrequency
                                          && cascade.cursorFrequency <= cascade.viewMaximumFrequency
            readonly property var projectedPoints: projectReadings()
            readonly property point front: canvas.position(cascade.cursorFrequency, cascade.viewMinimumAmplitude, 0)
            readonly property point back: canvas.position(cascade.cursorFrequency, cascade.viewMinimumAmplitude,
                                                          Math.max(0, canvas.planeCount - 1))

            objectName: "cascadeCursorOverlay"
            anchors.fill: parent
            visible: shown

            function projectReadings() {
                if (!shown)
                    return []
                const readings = cascade.cursorReadings
                const result = []
                for (let i = 0; i < readings.length; ++i) {
                    const r = readings[i]
                    const inside = r !== null && r !== undefined
                        && r.x >= cascade.viewMinimumFrequency && r.x <= cascade.viewMaximumFrequency
                        && r.y >= cascade.viewMinimumAmplitude && r.y <= cascade.viewMaximumAmplitude
                    result.push(inside ? canvas.position(cascade.cursorFrequency, r.y, i) : null)
                }
                return result
            }

            onProjectedPointsChanged: ++cascade.cursorPaintCount

            Shape {
                id: depthLine

                objectName: "cascadeCursorDepthLine"
                anchors.fill: parent
                visible: canvas.planeCount > 1

                ShapePath {
                    strokeColor: cascade.cursorMarkerColor
                    strokeWidth: 2
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [6, 1]
                    fillColor: "transparent"
                    startX: cursorOverlay.front.x
                    startY: cursorOverlay.front.y

                    PathLine {
                        x: cursorOverlay.back.x
                        y: cursorOverlay.back.y
                    }
                }
            }

            // The linter of 6.4 does not resolve the document's ids in these
            // delegates; they are resolved at run time.
            // qmllint disable unqualified
            Repeater {
                id: markerSegments

                model: cursorOverlay.shown ? canvas.planeCount : 0

                delegate: Item {
                    id: markerSegment

                    required property int index
                    readonly property point topPoint: canvas.position(cascade.cursorFrequency,
                                                                      cascade.viewMaximumAmplitude, index)
                    readonly property var point: cursorOverlay.projectedPoints[index] || null
                    readonly property var previous: index > 0 ? cursorOverlay.projectedPoints[index - 1] || null : null
                    readonly property real dx: point && previous ? point.x - previous.x : 0
                    readonly property real dy: point && previous ? point.y - previous.y : 0

                    objectName: "cascadeMarkerSegment" + index
                    anchors.fill: parent

                    Shape {
                        objectName: "cascadeMarkerLine"
                        x: markerSegment.topPoint.x
                        y: markerSegment.topPoint.y
                        width: 2
                        height: canvas.graphHeight
                        opacity: 0.9
                        visible: markerSegment.index === canvas.activePlane

                        ShapePath {
                            strokeColor: cascade.cursorMarkerColor
                            strokeWidth: 2
                            strokeStyle: ShapePath.DashLine
                            dashPattern: [6, 1]
                            fillColor: "transparent"
                            startX: 0
                            startY: 0

                            PathLine {
                                x: 0
                                y: canvas.graphHeight
                            }
                        }
                    }

                    Rectangle {
                        objectName: "cascadeMarkerJoint"
                        visible: markerSegment.point !== null && markerSegment.previous !== null
                        x: markerSegment.previous ? markerSegment.previous.x : 0
                        y: markerSegment.previous ? markerSegment.previous.y : 0
                        width: Math.sqrt(markerSegment.dx * markerSegment.dx + markerSegment.dy * markerSegment.dy)
                        height: 2.5
                        transformOrigin: Item.TopLeft
                        rotation: Math.atan2(markerSegment.dy, markerSegment.dx) * 180 / Math.PI
                        color: cascade.cursorMarkerColor
                        antialiasing: true
                    }
                }
            }

            Repeater {
                id: markerDots

                model: cursorOverlay.shown ? canvas.planeCount : 0

                delegate: Rectangle {
                    required property int index
                    readonly property var point: cursorOverlay.projectedPoints[index] || null

                    objectName: "cascadeMarkerDot" + index
                    visible: point !== null
                    x: point ? point.x - 5 : 0
                    y: point ? point.y - 5 : 0
                    width: 10
                    height: 10
                    radius: 5
                    color: cascade.cursorMarkerColor
                    border.width: 2
                    border.color: cascade.cursorMarkerBorderColor
                    antialiasing: true
                }
            }
            // qmllint enable unqualified
        }

        // The pointer area over the plot: marker drag, spectrum selection,
        // rectangle zoom, pan, wheel zoom and the arrow keys.
        MouseArea {
            id: navigation

            property bool selecting: false
            property bool draggingMarker: false
            property bool panning: false
            property real startX: 0
            property real startY: 0
            property real currentX: 0
            property real currentY: 0
            property real previousX: 0
            property real previousY: 0
            readonly property point planeBase: canvas.position(cascade.viewMinimumFrequency,
                                                               cascade.viewMinimumAmplitude,
                                                               Math.max(0, cascade.selectedSeriesIndex))
            // The chart's rule (its viewport's), taken from the display's own viewport.
            readonly property string selectionMode: cascadeViewportRules.selectionMode(startX, startY, currentX,
                                                                                       currentY)

            objectName: "cascadeNavigation"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true
            preventStealing: true
            cursorShape: Qt.ArrowCursor

            function insidePlane(x, y, index) {
                const base = canvas.position(cascade.viewMinimumFrequency, cascade.viewMinimumAmplitude, index)
                return base.x <= x && x <= base.x + canvas.graphWidth && base.y - canvas.graphHeight <= y
                       && y <= base.y
            }

            function insidePlot(x, y) {
                return insidePlane(x, y, Math.max(0, cascade.selectedSeriesIndex))
            }

            function boundedX(x) {
                return Math.max(planeBase.x, Math.min(planeBase.x + canvas.graphWidth, x))
            }

            function boundedY(y) {
                return Math.max(planeBase.y - canvas.graphHeight, Math.min(planeBase.y, y))
            }

            // The series entry whose drawn curve passes within 12 pixels, or −1.
            // It runs on every pointer move, so the projection of
            // canvas.position() is unrolled per plane here.
            function spectrumAt(pixelX, pixelY) {
                const logarithmic = cascadeViewportRules.logarithmicX
                const coordinate = x => logarithmic ? (x > 0 ? Math.log(x) / Math.LN10 : NaN) : x
                const lo = coordinate(cascade.viewMinimumFrequency)
                const hi = coordinate(cascade.viewMaximumFrequency)
                if (!isFinite(lo) || !isFinite(hi) || !(hi > lo))
                    return -1
                const w = canvas.graphWidth, h = canvas.graphHeight
                const aMin = cascade.viewMinimumAmplitude
                const xScale = w / (hi - lo)
                const yScale = h / (cascade.viewMaximumAmplitude - aMin)
                const count = canvas.planeCount
                const drawing = cascade.drawingSeries
                let best = -1
                let bestDistance = Infinity
                for (let i = 0; i < count; ++i) {
                    const t = i / Math.max(1, count - 1)
                    const left = canvas.plotLeft + canvas.depthX * t
                    const base = canvas.plotBaseline - canvas.depthY * t
                    if (!(left <= pixelX && pixelX <= left + w && base - h <= pixelY && pixelY <= base))
                        continue
                    const points = drawing[i] || []
                    const f0 = cascade.frequencyAtRatio((pixelX - left - 12) / w)
                    const f1 = cascade.frequencyAtRatio((pixelX - left + 12) / w)
                    if (SeriesTools.isPacked(points)) { // qmllint disable unqualified
                        const d = SeriesTools.cascadeHitDistance(points, f0, f1, pixelX, pixelY, left, base, lo, // qmllint disable unqualified
                                                                 xScale, aMin, yScale, logarithmic)
                        if (d < bestDistance) {
                            bestDistance = d
                            best = i
                        }
                        continue
                    }
                    const n = points.length
                    let a = 0, b = n
                    while (a < b) {
                        const mid = Math.floor((a + b) / 2)
                        if (cascade.xOf(points[mid]) < f0)
                            a = mid + 1
                        else
                            b = mid
                    }
                    let previous = points[Math.max(1, a) - 1]
                    let px = NaN, py = NaN
                    if (previous !== null && typeof previous === "object") {
                        px = left + (coordinate(Number(previous.x)) - lo) * xScale
                        py = base - (Number(previous.y) - aMin) * yScale
                    }
                    for (let j = Math.max(1, a); j < n; ++j) {
                        if (previous !== null && typeof previous === "object" && Number(previous.x) > f1)
                            break
                        const point = points[j]
                        let qx = NaN, qy = NaN
                        if (point !== null && typeof point === "object") {
                            qx = left + (coordinate(Number(point.x)) - lo) * xScale
                            qy = base - (Number(point.y) - aMin) * yScale
                        }
                        const d = segmentDistance(pixelX, pixelY, px, py, qx, qy)
                        if (d < bestDistance) {
                            bestDistance = d
                            best = i
                        }
                        previous = point
                        px = qx
                        py = qy
                    }
                }
                return best !== -1 && bestDistance <= 144 ? best : -1
            }

            // Squared distance from (x, y) to the segment (ax, ay)–(bx, by);
            // NaN, never the nearest, for an end without a projection.
            function segmentDistance(x, y, ax, ay, bx, by) {
                const ex = bx - ax, ey = by - ay
                const length = ex * ex + ey * ey
                let t = length > 0 ? ((x - ax) * ex + (y - ay) * ey) / length : 0
                t = Math.max(0, Math.min(1, t))
                const cx = ax + t * ex - x, cy = ay + t * ey - y
                return cx * cx + cy * cy
            }

            function wheelPlaneAt(x, y) {
                const hit = spectrumAt(x, y)
                if (hit >= 0)
                    return hit
                if (insidePlot(x, y))
                    return Math.max(0, cascade.selectedSeriesIndex)
                for (let i = canvas.planeCount - 1; i >= 0; --i) {
                    if (insidePlane(x, y, i))
                        return i
                }
                return -1
            }

            function selectSpectrumAt(mouse) {
                const i = spectrumAt(mouse.x, mouse.y)
                const c = cascade.controller
                if (i >= 0 && c)
                    c.activateMarkerSpectrum(cascade.keyTail(cascade.series[i].key))
            }

            function zoomToSelection() {
                const base = planeBase
                let x0 = cascade.viewMinimumFrequency, x1 = cascade.viewMaximumFrequency
                let y0 = cascade.viewMinimumAmplitude, y1 = cascade.viewMaximumAmplitude
                const span = y1 - y0
                if (selectionMode !== "y") {
                    x0 = cascade.frequencyAtRatio((Math.min(startX, currentX) - base.x) / canvas.graphWidth)
                    x1 = cascade.frequencyAtRatio((Math.max(startX, currentX) - base.x) / canvas.graphWidth)
                }
                if (selectionMode !== "x") {
                    const low = cascade.viewMinimumAmplitude + (base.y - Math.max(startY, currentY))
                              / canvas.graphHeight * span
                    const high = cascade.viewMinimumAmplitude + (base.y - Math.min(startY, currentY))
                               / canvas.graphHeight * span
                    y0 = low
                    y1 = high
                }
                cascade.setViewport(x0, x1, y0, y1)
            }

            function pan(mouse) {
                const dx = mouse.x - previousX
                const dy = mouse.y - previousY
                const xs = cascadeViewportRules.panXWindow(cascade.viewMinimumFrequency, cascade.viewMaximumFrequency,
                                                           cascade.minimumFrequency, cascade.maximumFrequency, dx)
                const shift = dy / canvas.graphHeight * (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude)
                cascade.setViewport(xs[0], xs[1], cascade.viewMinimumAmplitude + shift,
                                    cascade.viewMaximumAmplitude + shift)
                previousX = mouse.x
                previousY = mouse.y
            }

            onPressed: mouse => {
                forceActiveFocus()
                cursorTimer.stop()
                const control = (mouse.modifiers & Qt.ControlModifier) !== 0
                const shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
                if (mouse.button === Qt.LeftButton && !control && !shift)
                    selectSpectrumAt(mouse)
                if (!insidePlot(mouse.x, mouse.y))
                    return
                if (mouse.button === Qt.RightButton || control) {
                    if (cascade.chart.cascadeViewport !== null && cascade.chart.cascadeViewport !== undefined) {
                        panning = true
                        previousX = mouse.x
                        previousY = mouse.y
                    }
                    return
                }
                if (!shift) {
                    draggingMarker = true
                    cascade.cursorFixed = false
                    cascade.queueCursor(mouse.x)
                    cascade.commitCursor()
                    return
                }
                selecting = true
                startX = currentX = boundedX(mouse.x)
                startY = currentY = boundedY(mouse.y)
            }
            onPositionChanged: mouse => {
                if (draggingMarker) {
                    cascade.queueCursor(boundedX(mouse.x))
                    cascade.commitCursor()
                } else if (panning) {
                    pan(mouse)
                } else if (selecting) {
                    currentX = boundedX(mouse.x)
                    currentY = boundedY(mouse.y)
                }
            }
            onReleased: mouse => {
                if (draggingMarker && mouse.button === Qt.LeftButton) {
                    cascade.queueCursor(boundedX(mouse.x))
                    cascade.commitCursor()
                    draggingMarker = false
                    cascade.cursorFixed = true
                    cascade.publishCursorReadings()
                    cascade.saveMarkerState()
                    return
                }
                if (panning) {
                    panning = false
                    return
                }
                if (!selecting || mouse.button !== Qt.LeftButton)
                    return
                currentX = boundedX(mouse.x)
                currentY = boundedY(mouse.y)
                if (selectionMode !== "none") {
                    zoomToSelection()
                } else if (cascade.selectedSeriesIndex >= 0) {
                    cascade.cursorFixed = true
                    cascade.queueCursor(mouse.x)
                    cascade.commitCursor()
                    markerSaveTimer.stop()
                    cascade.saveMarkerState()
                }
                selecting = false
            }
            onCanceled: {
                draggingMarker = false
                cascade.cursorFixed = true
                cascade.publishCursorReadings()
                selecting = false
                panning = false
                cursorTimer.stop()
            }
            onDoubleClicked: mouse => {
                if (mouse.button !== Qt.LeftButton || !insidePlot(mouse.x, mouse.y))
                    return
                selecting = false
                panning = false
                draggingMarker = false
                cascade.cursorFixed = true
                cascade.resetViewport()
            }
            onWheel: wheel => {
                let delta = wheel.angleDelta.y
                if (delta === 0 || isNaN(delta))
                    delta = wheel.pixelDelta.y
                const plane = wheelPlaneAt(wheel.x, wheel.y)
                if (delta !== 0 && isFinite(delta) && plane >= 0)
                    cascade.zoomAt(wheel.x, wheel.y, delta, plane)
                wheel.accepted = true
            }
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Left) {
                    cascade.stepMarker(-1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Right) {
                    cascade.stepMarker(1)
                    event.accepted = true
                }
            }
        }

        ChartZoomSelection {
            id: zoomSelection

            objectName: "cascadeZoomSelection"
            anchors.fill: parent
            z: 100
            densityMode: cascade.chart && cascade.chart.densityMode !== undefined ? cascade.chart.densityMode
                                                                                  : Theme.densityMode
            selecting: navigation.selecting
            selectionMode: navigation.selectionMode
            startX: navigation.startX
            startY: navigation.startY
            currentX: navigation.currentX
            currentY: navigation.currentY
        }
    }

    // The readings panel under the plot; it has no height while hidden.
    Column {
        id: readingsPanel

        objectName: "cascadeReadingsPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.leftMargin: 8
        anchors.rightMargin: cascade.legendInset + 8
        spacing: 4
        visible: cascade.cursorPlaced
        height: visible ? implicitHeight : 0

        Text {
            id: readingsHeader

            objectName: "cascadeReadingsHeader"
            width: parent.width
            text: "Маркер · X: " + cascade.chart.formatFrequency(cascade.displayedCursorFrequency)
                  + " · Ближайшие отсчёты загруженных спектров"
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            color: Theme.textColor
            font.family: cascade.chart.applicationStyle.fontFamily
            font.pixelSize: cascade.chart.applicationStyle.fontSizeCaption
            elide: Text.ElideRight
        }

        Flickable {
            id: readingsFlick

            objectName: "cascadeReadingsFlick"
            width: parent.width
            height: Math.min(contentHeight, Math.max(40, 0.18 * cascade.height))
            contentWidth: width
            contentHeight: valuesColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: AppScrollBar {}

            Column {
                id: valuesColumn

                width: readingsFlick.width
                spacing: 4

                // qmllint disable unqualified
                // By index: a series entry as model data would be converted
                // with all its points for every label.
                Repeater {
                    model: cascade.series.length

                    delegate: Text {
                        required property int index
                        readonly property var entry: cascade.series[index] || ({ label: "", color: "" })
                        readonly property var sample: cascade.displayedCursorReadings[index] || null

                        objectName: "cascadeReading" + index
                        width: Math.max(0, valuesColumn.width - 16)
                        text: (sample ? "Y: " + MeasurementFormat.decimal(sample.y, 6) : "вне диапазона")
                              + " · " + String(entry.label)
                        textFormat: Text.PlainText
                        renderType: Text.NativeRendering
                        color: String(entry.color)
                        font.family: cascade.chart.applicationStyle.fontFamily
                        font.pixelSize: cascade.chart.applicationStyle.fontSizeCaption
                        elide: Text.ElideRight
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Text {
        id: emptyLabel

        objectName: "cascadeEmptyLabel"
        text: "Нет видимых спектров"
        textFormat: Text.PlainText
        renderType: Text.NativeRendering
        visible: cascade.series.length === 0
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, cascade.width - cascade.legendInset - 16)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.mutedTextColor
        font.family: cascade.chart ? cascade.chart.applicationStyle.fontFamily : Theme.fontFamily
        font.pixelSize: cascade.chart ? cascade.chart.applicationStyle.fontSizeCaption : Theme.scaled(11)
    }

    // The marker controls that the chart shows in its toolbar row. The
    // linter of 6.4 does not resolve the document's ids inside a Component;
    // they are resolved at run time.
    // qmllint disable unqualified
    Component {
        id: toolbarComponent

        Flow {
            id: markerToolbar

            readonly property real controlHeight: Theme.metric("smallControlHeight", "compact")
            readonly property real controlFontSize: Theme.metric("fontSizeControl", Theme.densityMode)

            objectName: "cascadeMarkerToolbar"
            spacing: Theme.scaled(4)

            Row {
                id: frequencyRow

                objectName: "cascadeFrequencyRow"
                width: Math.min(Math.max(Theme.scaled(170), frequencyLabel.implicitWidth + Theme.scaled(108)),
                                markerToolbar.width)
                height: markerToolbar.controlHeight
                spacing: Theme.scaled(8)

                Text {
                    id: frequencyLabel

                    objectName: "cascadeFrequencyLabel"
                    text: "X маркера:"
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, 0.45 * frequencyRow.width)
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.textColor
                    font: frequencyInput.font
                    renderType: Text.NativeRendering
                    elide: Text.ElideRight
                }

                AppTextField {
                    id: frequencyInput

                    objectName: "cascadeFrequencyInput"
                    densityMode: "compact"
                    font.pixelSize: markerToolbar.controlFontSize
                    width: Math.max(0, frequencyRow.width - frequencyLabel.width - frequencyRow.spacing)
                    height: markerToolbar.controlHeight
                    topPadding: Theme.scaled(3)
                    bottomPadding: Theme.scaled(3)
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: "Значение"
                    enabled: cascade.series.length > 0
                    numericInput: true
                    // Empty until typed into, without the error border.
                    numericOptional: true
                    numericMinimum: cascade.minimumFrequency
                    numericMaximum: cascade.maximumFrequency
                    Accessible.name: "Координата X маркера"
                    onTextEdited: invalidInput = false
                    onAccepted: invalidInput = !cascade.placeCursorAtFrequency(text)
                }
            }

            AnalysisMarkerColorSelector {
                id: markerColorSelector

                objectName: "cascadeMarkerColorSelector"
                densityMode: "compact"
                font.pixelSize: markerToolbar.controlFontSize
                width: markerToolbar.controlHeight
                height: markerToolbar.controlHeight
                selectedColor: cascade.cursorMarkerColor
                enabled: cascade.series.length > 0
                Accessible.name: "Цвет маркера изометрии"
                onColorSelected: value => {
                    cascade.cursorMarkerColor = value
                    cascade.saveMarkerState()
                }

                background: Rectangle {
                    objectName: "cascadeMarkerColorSwatch"
                    radius: Theme.metric("controlRadius", "compact")
                    color: markerColorSelector.down ? Qt.darker(markerColorSelector.selectedColor, 1.25)
                         : markerColorSelector.hovered ? Qt.darker(markerColorSelector.selectedColor, 1.12)
                         : markerColorSelector.selectedColor
                    border.width: markerColorSelector.activeFocus ? 2 : 1
                    border.color: markerColorSelector.activeFocus ? Theme.focusColor : Theme.controlBorderColor
                }
            }

            AppComboBox {
                id: depthPicker

                objectName: "cascadeDepthPicker"
                densityMode: "compact"
                font.pixelSize: markerToolbar.controlFontSize
                width: Math.min(implicitWidth, markerToolbar.width)
                height: markerToolbar.controlHeight
                popupScrollBarVisible: false
                model: ["Расстояние: компактное", "Расстояние: стандартное"]
                currentIndex: cascade.chart.cascadeDepthFactor < 1 ? 0 : 1
                Accessible.name: "Расстояние между спектрами"
                onActivated: index => {
                    cascade.chart.cascadeDepthFactor = index === 0 ? 0.55 : 1
                    currentIndex = Qt.binding(() => cascade.chart.cascadeDepthFactor < 1 ? 0 : 1)
                }
            }

            AppCheckBox {
                id: dimBox

                objectName: "cascadeDimOthers"
                densityMode: "compact"
                font.family: Theme.fontFamily
                font.pixelSize: markerToolbar.controlFontSize
                height: markerToolbar.controlHeight
                width: Math.min(implicitWidth, markerToolbar.width)
                text: "Приглушать остальные"
                checked: cascade.chart.cascadeDimOthers
                onClicked: {
                    cascade.chart.cascadeDimOthers = checked
                    checked = Qt.binding(() => cascade.chart.cascadeDimOthers)
                }
            }
        }
    }
    // qmllint enable unqualified
}
