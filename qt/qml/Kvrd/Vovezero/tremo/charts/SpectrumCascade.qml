import QtQuick
import "../style"
import "../utils"
import "../utils/ProfilerStage.js" as ProfilerStage

// The "isometry" comparison display of a spectrum chart: every spectrum the
// chart shows is one plane of an oblique stack, the front plane first, each
// further plane shifted right and up. The display keeps its own zoom window in
// the chart's `cascadeViewport` and draws decimated points (min/max buckets per
// plot pixel) on an immediate-mode canvas.
Rectangle {
    id: cascade

    required property var chart
    property real legendInset: 0

    readonly property var controller: chart ? chart.analysisController : null
    readonly property var sourceSeries: buildSourceSeries()
    property var series: []
    property var drawingSeries: []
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

    // The cursor marker: placed in the middle of the view by the first rebuild
    // with series; the readings, overlay and toolbar build on these.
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
    readonly property Component toolbar: null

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

    objectName: "spectrumCascade"
    color: Theme.panelColor
    clip: true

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
    }

    Timer {
        id: readingsTimer

        interval: 80
    }

    Timer {
        id: markerSaveTimer

        interval: 200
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
    Component.onCompleted: refresh.restart()

    Connections {
        target: cascade.controller
        ignoreUnknownSignals: true

        function onComparisonOrderChanged() {
            refresh.restart()
        }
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
        readonly property real plotLeft: Math.min(70, 0.2 * width)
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
            if (planeCount === 0 || width < 120 || height < 100)
                return
            const fMin = cascade.viewMinimumFrequency, fMax = cascade.viewMaximumFrequency
            const aMin = cascade.viewMinimumAmplitude, aMax = cascade.viewMaximumAmplitude
            const last = planeCount - 1
            const s = graphHeight / (aMax - aMin)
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
            const drawing = cascade.drawingSeries
            const dim = cascade.chart.cascadeDimOthers
            for (let i = last; i >= 0; --i) {
                const entry = cascade.series[i]
                const base0 = position(fMin, aMin, i)
                const base1 = position(fMax, aMin, i)
                ctx.strokeStyle = grid
                ctx.lineWidth = 1
                line(ctx, base0, base1)
                ctx.globalAlpha = i === active || !dim ? 1 : 0.38
                ctx.strokeStyle = entry.color
                ctx.lineWidth = i === active ? 2.2 : 1
                ctx.save()
                const p = ctx.lineWidth / 2 + 1
                ctx.beginPath()
                ctx.rect(base0.x - p, base0.y - graphHeight - p, graphWidth + 2 * p, graphHeight + 2 * p)
                ctx.clip()
                const points = drawing[i] || []
                ctx.beginPath()
                let open = false
                for (let j = 0; j < points.length; ++j) {
                    const px = cascadeViewportRules.mapX(cascade.xOf(points[j]), base0.x, graphWidth)
                    const py = base0.y - (cascade.yOf(points[j]) - aMin) * s
                    if (!isFinite(px) || !isFinite(py)) {
                        open = false
                        continue
                    }
                    if (open) {
                        ctx.lineTo(px, py)
                    } else {
                        ctx.moveTo(px, py)
                        open = true
                    }
                }
                ctx.stroke()
                ctx.restore()
                ctx.globalAlpha = 1
            }
        }

        onPaint: ProfilerStage.measure(cascade.profiler(), "cascade.paint_commands", // qmllint disable type
                                       paintMeasuredContents)
        onWidthChanged: viewportPaintTimer.restart()
        onHeightChanged: requestPaint()

        Item {
            id: labelLayer

            objectName: "cascadeLabelLayer"
            anchors.fill: parent
            visible: canvas.drawable

            // The linter of 6.4 does not resolve the document's ids in these
            // delegates; they are resolved at run time.
            // qmllint disable unqualified
            Repeater {
                model: labelLayer.visible ? 5 : 0

                delegate: CascadeChartText {
                    required property int index
                    readonly property real value: cascade.frequencyAtRatio(index / 4)

                    chart: cascade.chart
                    objectName: "cascadeFrequencyTick" + index
                    text: cascade.chart.formatFrequency(value)
                    x: Math.round(canvas.position(value, cascade.viewMinimumAmplitude, 0).x - width / 2)
                    y: Math.round(canvas.plotBaseline + 5)
                }
            }

            Repeater {
                model: labelLayer.visible ? 5 : 0

                delegate: CascadeChartText {
                    required property int index
                    readonly property real value: cascade.viewMinimumAmplitude
                        + (cascade.viewMaximumAmplitude - cascade.viewMinimumAmplitude) * index / 4

                    chart: cascade.chart
                    objectName: "cascadeAmplitudeTick" + index
                    text: cascade.chart.formatAxis(value)
                    x: Math.round(canvas.activeBase.x - 7 - width)
                    y: Math.round(canvas.position(cascade.viewMinimumFrequency, value, canvas.activePlane).y
                                  - height / 2)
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
                chart: cascade.chart
                objectName: "cascadeYTitle"
                text: cascade.chart.displayYAxisTitle + " · спектр " + (canvas.activePlane + 1)
                transformOrigin: Item.TopLeft
                rotation: -90
                x: Math.round(Math.max(14, canvas.activeBase.x - 52) - height / 2)
                y: Math.round(canvas.activeBase.y - canvas.graphHeight / 2 + width / 2)
            }

            // qmllint disable unqualified
            Repeater {
                model: labelLayer.visible ? cascade.series : []

                delegate: CascadeChartText {
                    required property int index
                    required property var modelData
                    readonly property point anchor: canvas.position(cascade.viewMaximumFrequency,
                                                                    cascade.viewMinimumAmplitude, index)
                    readonly property string time: String(modelData.time)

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
    }

    // The readings panel under the plot; it has no height while hidden.
    Item {
        id: readingsPanel

        objectName: "cascadeReadingsPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 0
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
}
