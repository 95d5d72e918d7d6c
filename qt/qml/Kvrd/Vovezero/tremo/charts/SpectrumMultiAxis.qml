import QtQuick
import QtQuick.Controls
import Kvrd.Charts 1.0 // qmllint disable import
import "../style" // qmllint disable unused-imports
import "../utils/ProfilerStage.js" as ProfilerStage

// The "multiAxis" comparison display of a spectrum chart: every drawable
// series in a lane of its own, one below the other, each with its own Y
// window, all on the chart's X axis. X (range, zoom, pan, cursor position,
// marker menu, band placement, formatting) stays with the chart, which the
// display drives through its functions; Y is per lane and lives here. Lanes
// are rebuilt as new objects at most once per 16 ms and painted on
// immediate-mode canvases.
Item {
    id: display

    required property var chart
    property real minimumLaneHeight: 96
    property var lanes: []
    readonly property var sourceSeries: buildSourceSeries()
    readonly property real xGridStep: chart
        ? gridRules.gridStep(chart.minimumX, chart.maximumX,
                             Math.max(4, Math.min(8, Math.floor(chart.plotWidth / 170))))
        : 1
    readonly property real laneHeight: Math.max(Math.ceil(minimumLaneHeight),
                                                Math.floor(laneList.height / Math.max(1, lanes.length)))
    readonly property bool lanesOverflow: lanes.length * laneHeight > laneList.height
    readonly property var applicationStyle: chart ? chart.applicationStyle : Theme.forDensity(Theme.densityMode)
    readonly property string canvasFontFamily: Qt.fontFamilies().indexOf(applicationStyle.fontFamily) >= 0
                                               ? applicationStyle.fontFamily : "sans-serif"

    // Counters of the work done, read by tests and the benchmark.
    property int rebuildCount: 0
    property int lanePaintCount: 0
    property int axisPaintCount: 0
    // Points stroked by the last lane paints, per lane key.
    property var drawnPointCounts: ({})

    readonly property alias laneList: laneList
    readonly property alias plotArea: plotArea
    readonly property alias xAxisCanvas: xAxisCanvas
    readonly property alias rebuildTimer: rebuildTimer
    readonly property alias cursorLine: cursorLine
    readonly property alias zoomSelection: zoomSelection
    readonly property alias scrollBar: laneScrollBar

    objectName: "spectrumMultiAxis"

    SpectrumGrid {
        id: gridRules
    }

    function profiler() {
        return typeof kvrdProfiler !== "undefined" ? kvrdProfiler : null // qmllint disable unqualified
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function lengthOf(points) {
        return points && points.length !== undefined ? Number(points.length) : 0
    }

    function xOf(point) {
        return point !== null && typeof point === "object" ? Number(point.x) : NaN
    }

    function yOf(point) {
        return point !== null && typeof point === "object" ? Number(point.y) : NaN
    }

    // ---- source series ----

    function buildSourceSeries() {
        const c = chart
        const controller = c ? c.analysisController : null
        if (!visible || !c || !controller)
            return []
        const list = []
        const primary = c.chartPoints
        if (c.primarySpectrumVisible && lengthOf(primary) > 1) {
            list.push({ key: "primary:" + textOf(controller.currentRecordKey),
                        label: textOf(controller.recordDisplayLabel(controller.selectedRecord)),
                        color: String(c.lineColor), points: primary, sourceIndex: -1 })
        }
        const spectra = c.comparisonSpectra || []
        const ranked = []
        for (let i = 0; i < spectra.length; ++i) {
            const s = spectra[i]
            if (!s || s.visible === false || s.detached === true || lengthOf(s.points) <= 1)
                continue
            ranked.push({ entry: s, rank: Number(controller.comparisonOrderRank(textOf(s.key))), order: i })
        }
        // The engine's sort is not stable: equal ranks keep their given order.
        ranked.sort((a, b) => a.rank !== b.rank ? (a.rank < b.rank ? -1 : 1) : a.order - b.order)
        for (let k = 0; k < ranked.length; ++k) {
            const s = ranked[k].entry
            const label = textOf(s.label)
            const color = textOf(s.color)
            list.push({ key: "comparison:" + textOf(s.key), label: label.length > 0 ? label : "Спектр",
                        color: color.length > 0 ? color : String(applicationStyle.chartPrimaryColor),
                        points: s.points, sourceIndex: Number(controller.comparisonIndexByKey(textOf(s.key))) })
        }
        return list
    }

    // ---- ranges ----

    function usablePoint(x, y, logarithmic) {
        return isFinite(x) && isFinite(y) && !(logarithmic && !(x > 0))
    }

    // The padded Y range of the part of a series inside the X window, with
    // the values where the line crosses the window's edges (interpolated in
    // pixel space), and the indices of the points to draw.
    function seriesBounds(points) {
        const c = chart
        const minX = Number(c.minimumX), maxX = Number(c.maximumX)
        const logarithmic = c.logarithmicXAxis === true
        const indices = c.visiblePointIndices(points, minX, maxX, c.renderPointBudget())
        // A packed series in C++, on the chart's map of its window onto its plot.
        if (SeriesTools.isPacked(points)) { // qmllint disable unqualified
            const b = SeriesTools.laneBounds(points, indices, minX, maxX, logarithmic, Number(c.plotLeft), // qmllint disable unqualified
                                             Number(c.plotWidth), Number(c.verticalPaddingRatio) || 0)
            return { minimum: b.minimum, maximum: b.maximum, renderIndices: indices }
        }
        let lo = Infinity, hi = -Infinity
        let previous = false, x0 = 0, y0 = 0
        for (let k = 0; k < indices.length; ++k) {
            const point = points[indices[k]]
            const x = xOf(point), y = yOf(point)
            if (!usablePoint(x, y, logarithmic)) {
                previous = false
                continue
            }
            if (x >= minX && x <= maxX) {
                lo = Math.min(lo, y)
                hi = Math.max(hi, y)
            }
            // A segment with both ends inside adds nothing beyond its points.
            if (previous && x > x0 && x >= minX && x0 <= maxX && (x0 < minX || x > maxX)) {
                const p0 = c.frequencyToPixel(x0)
                const span = c.frequencyToPixel(x) - p0
                if (isFinite(span) && span !== 0) {
                    const ends = [Math.max(x0, minX), Math.min(x, maxX)]
                    for (let e = 0; e < 2; ++e) {
                        const v = y0 + (y - y0) * (c.frequencyToPixel(ends[e]) - p0) / span
                        if (isFinite(v)) {
                            lo = Math.min(lo, v)
                            hi = Math.max(hi, v)
                        }
                    }
                }
            }
            previous = true
            x0 = x
            y0 = y
        }
        if (!(lo <= hi)) {
            lo = 0
            hi = 1
        }
        let span = hi - lo
        if (!(span > 0))
            span = Math.max(1, 0.1 * Math.abs(hi))
        const pad = Math.max(1e-9, span * Math.max(0, Number(c.verticalPaddingRatio) || 0))
        return { minimum: lo - pad, maximum: hi + pad, renderIndices: indices }
    }

    // A Y window kept inside the full range with its span; a window at least
    // as wide as the full range becomes the full range.
    function constrainedYWindow(minimum, maximum, fullMinimum, fullMaximum) {
        let lo = Number(minimum), hi = Number(maximum)
        const fullLo = Number(fullMinimum), fullHi = Number(fullMaximum)
        const span = hi - lo
        if (!(span < Math.max(1e-9, fullHi - fullLo)))
            return [fullLo, fullHi]
        if (lo < fullLo) {
            lo = fullLo
            hi = lo + span
        }
        if (hi > fullHi) {
            hi = fullHi
            lo = hi - span
        }
        return [lo, hi]
    }

    function existingLane(key) {
        const list = lanes
        for (let i = 0; i < list.length; ++i) {
            if (list[i].key === key)
                return list[i]
        }
        return null
    }

    function indexOfLane(key) {
        const list = lanes
        for (let i = 0; i < list.length; ++i) {
            if (list[i].key === key)
                return i
        }
        return -1
    }

    function updateLaneY(key, minimum, maximum, modified) {
        const index = indexOfLane(key)
        if (index < 0)
            return false
        const lane = Object.assign({}, lanes[index])
        const window = constrainedYWindow(minimum, maximum, lane.fullMinimumY, lane.fullMaximumY)
        lane.minimumY = window[0]
        lane.maximumY = window[1]
        lane.yModified = modified === true && (window[0] !== lane.fullMinimumY || window[1] !== lane.fullMaximumY)
        const list = lanes.slice()
        list[index] = lane
        lanes = list
        return true
    }

    function resetLaneY(key) {
        const lane = existingLane(key)
        return lane ? updateLaneY(key, lane.fullMinimumY, lane.fullMaximumY, false) : false
    }

    function zoomLaneYToSelection(key, startY, endY, height) {
        const lane = existingLane(key)
        if (!lane)
            return false
        const top = 8, bottom = Math.max(9, Number(height) - 8)
        const bandTop = Math.max(top, Math.min(startY, endY))
        const bandBottom = Math.min(bottom, Math.max(startY, endY))
        if (!(bandBottom - bandTop >= 6))
            return false
        const span = lane.maximumY - lane.minimumY
        return updateLaneY(key, lane.maximumY - span * (bandBottom - top) / (bottom - top),
                           lane.maximumY - span * (bandTop - top) / (bottom - top), true)
    }

    function panLaneY(key, deltaY, height) {
        const lane = existingLane(key)
        if (!lane || lane.yModified !== true)
            return false
        const delta = Number(deltaY) / Math.max(1, Number(height) - 16) * (lane.maximumY - lane.minimumY)
        return updateLaneY(key, lane.minimumY + delta, lane.maximumY + delta, true)
    }

    // ---- ticks ----

    function gridTicks(minimum, maximum, step, limit) {
        const lo = Number(minimum), hi = Number(maximum), s = Number(step)
        const ticks = []
        if (!isFinite(lo) || !isFinite(hi) || !isFinite(s) || !(hi > lo) || !(s > 0))
            return ticks
        const first = Math.ceil((lo - 1e-9 * s) / s) * s
        for (let i = 0; i < limit; ++i) {
            const tick = first + i * s
            if (tick > hi + 1e-9 * s)
                break
            ticks.push(Math.abs(tick) < 1e-9 * s ? 0 : tick)
        }
        return ticks
    }

    function xTicks(minor) {
        const c = chart
        const lo = Number(c.minimumX), hi = Number(c.maximumX)
        if (c.logarithmicXAxis === true) {
            if (!(lo > 0) || !isFinite(hi) || !(hi > lo))
                return []
            if (hi / lo >= 10) {
                const ticks = []
                const last = Math.ceil(Math.log10(hi))
                for (let e = Math.floor(Math.log10(lo)); e <= last; ++e) {
                    const from = minor ? 2 : 1, to = minor ? 9 : 1
                    for (let m = from; m <= to; ++m) {
                        const v = m * Math.pow(10, e)
                        if (v >= lo && v <= hi)
                            ticks.push(v)
                    }
                }
                return ticks
            }
        }
        return gridTicks(lo, hi, xGridStep / (minor ? 5 : 1), minor ? 180 : 32)
    }

    function yGridStep(lane, height) {
        return gridRules.gridStep(lane.minimumY, lane.maximumY,
                                  Math.max(3, Math.min(7, Math.floor(Math.max(1, height - 16) / 70))))
    }

    function yTicks(lane, height, minor) {
        const step = yGridStep(lane, height)
        return gridTicks(lane.minimumY, lane.maximumY, minor ? step / 5 : step, minor ? 180 : 32)
    }

    // ---- lanes ----

    function laneY(lane, value, height) {
        const top = 8, bottom = Math.max(9, height - 8)
        return bottom - (value - lane.minimumY) / Math.max(1e-9, lane.maximumY - lane.minimumY) * (bottom - top)
    }

    function laneAtPosition(positionY) {
        const list = lanes
        if (list.length === 0)
            return null
        const index = Math.floor((Math.max(0, positionY) + laneList.contentY) / Math.max(1, laneHeight))
        return index >= 0 && index < list.length ? list[index] : null
    }

    function localYInLane(positionY) {
        return (Math.max(0, positionY) + laneList.contentY) % Math.max(1, laneHeight)
    }

    function scrollLimit() {
        return Math.max(0, lanes.length * laneHeight - laneList.height)
    }

    function scheduleRebuild() {
        if (!visible || rebuildTimer.running)
            return
        rebuildTimer.start()
    }

    function rebuild() {
        ProfilerStage.measure(profiler(), "multiaxis.prepare", rebuildMeasured) // qmllint disable type
    }

    function rebuildMeasured() {
        if (!visible || !chart || chart.layoutTransitionActive === true)
            return
        ++rebuildCount
        const source = sourceSeries
        const list = []
        for (let i = 0; i < source.length; ++i) {
            const s = source[i]
            const bounds = seriesBounds(s.points)
            const lane = { key: s.key, label: s.label, color: s.color, points: s.points, sourceIndex: s.sourceIndex,
                           renderIndices: bounds.renderIndices, fullMinimumY: bounds.minimum,
                           fullMaximumY: bounds.maximum, minimumY: bounds.minimum, maximumY: bounds.maximum,
                           yModified: false }
            const old = existingLane(s.key)
            if (old && old.yModified === true) {
                const window = constrainedYWindow(old.minimumY, old.maximumY, bounds.minimum, bounds.maximum)
                lane.minimumY = window[0]
                lane.maximumY = window[1]
                lane.yModified = window[0] !== bounds.minimum || window[1] !== bounds.maximum
            }
            list.push(lane)
        }
        lanes = list
        if (laneList.contentY > scrollLimit())
            laneList.contentY = scrollLimit()
        xAxisCanvas.requestPaint()
    }

    // ---- painting ----

    function captionFont() {
        return applicationStyle.fontSizeCaption + "px " + canvasFontFamily
    }

    function paintLane(context, lane, width, height) {
        ProfilerStage.measure(profiler(), "multiaxis.paint_commands", // qmllint disable type
                              () => paintLaneMeasured(context, lane, width, height))
    }

    function paintLaneMeasured(context, lane, width, height) {
        ++lanePaintCount
        context.reset()
        if (!lane || lengthOf(lane.points) < 2)
            return
        const c = chart
        const style = applicationStyle
        const left = c.plotLeft, right = c.plotLeft + c.plotWidth
        const top = 8, bottom = Math.max(9, height - 8)
        const majorX = xTicks(false), minorX = xTicks(true)
        const majorY = yTicks(lane, height, false), minorY = yTicks(lane, height, true)

        context.lineWidth = style.chartGridMinorWidth
        context.strokeStyle = style.chartGridMinorColor
        context.beginPath()
        for (let i = 0; i < minorX.length; ++i) {
            const x = Math.round(c.frequencyToPixel(minorX[i])) + 0.5
            context.moveTo(x, top)
            context.lineTo(x, bottom)
        }
        for (let i = 0; i < minorY.length; ++i) {
            const y = Math.round(laneY(lane, minorY[i], height)) + 0.5
            context.moveTo(left, y)
            context.lineTo(right, y)
        }
        context.stroke()

        context.lineWidth = style.chartGridMajorWidth
        context.strokeStyle = c.gridColor
        context.beginPath()
        for (let i = 0; i < majorX.length; ++i) {
            const x = c.frequencyToPixel(majorX[i])
            context.moveTo(x, top)
            context.lineTo(x, bottom)
        }
        for (let i = 0; i < majorY.length; ++i) {
            const y = laneY(lane, majorY[i], height)
            context.moveTo(left, y)
            context.lineTo(right, y)
        }
        context.stroke()

        context.lineWidth = 1
        context.strokeStyle = style.chartAxisColor
        context.beginPath()
        context.moveTo(left + 0.5, top)
        context.lineTo(left + 0.5, bottom)
        context.lineTo(right, bottom)
        context.stroke()

        context.save()
        context.beginPath()
        context.rect(left, top, right - left, bottom - top)
        context.clip()
        context.strokeStyle = lane.color
        context.lineWidth = style.chartPrimaryLineWidth
        context.lineJoin = "bevel"
        context.lineCap = "butt"
        context.beginPath()
        const logarithmic = c.logarithmicXAxis === true
        const indices = lane.renderIndices || []
        let open = false, drawn = 0
        for (let k = 0; k < indices.length; ++k) {
            const point = lane.points[indices[k]]
            const x = xOf(point), y = yOf(point)
            if (!usablePoint(x, y, logarithmic)) {
                open = false
                continue
            }
            const px = c.frequencyToPixel(x), py = laneY(lane, y, height)
            if (open) {
                context.lineTo(px, py)
            } else {
                context.moveTo(px, py)
                open = true
            }
            ++drawn
        }
        context.stroke()
        context.restore()
        drawnPointCounts[lane.key] = drawn

        context.lineWidth = 1
        context.strokeStyle = style.borderColor
        context.beginPath()
        context.moveTo(0, height - 0.5)
        context.lineTo(width, height - 0.5)
        context.stroke()
    }

    function paintXAxis(context, width) {
        ++axisPaintCount
        context.reset()
        const c = chart
        if (!c)
            return
        const style = applicationStyle
        const left = c.plotLeft, right = c.plotLeft + c.plotWidth
        context.lineWidth = 1
        context.strokeStyle = style.chartAxisColor
        context.beginPath()
        context.moveTo(left, 0.5)
        context.lineTo(right, 0.5)
        const ticks = xTicks(false)
        for (let i = 0; i < ticks.length; ++i) {
            const x = c.frequencyToPixel(ticks[i])
            context.moveTo(x, 0)
            context.lineTo(x, 5)
        }
        context.stroke()
        context.fillStyle = c.textColor
        context.font = captionFont()
        context.textAlign = "center"
        context.textBaseline = "top"
        const logarithmic = c.logarithmicXAxis === true
        for (let i = 0; i < ticks.length; ++i) {
            const label = logarithmic ? c.formatFrequency(ticks[i]) : c.formatFrequency(ticks[i], xGridStep)
            context.fillText(textOf(label), c.frequencyToPixel(ticks[i]), 7)
        }
        const title = textOf(c.xAxisTitle)
        if (title.length > 0) {
            context.font = style.fontSizeBody + "px " + canvasFontFamily
            context.textAlign = "right"
            context.fillText(title, right, 19)
        }
    }

    // ---- mouse ----

    function completeBandPlacement(frequency) {
        if (typeof chart.completeBandPlacement === "function")
            chart.completeBandPlacement(frequency)
    }

    // Ctrl+wheel zooms X at the mouse (angle delta, else the pixel delta);
    // the plain wheel scrolls the lanes by half the angle delta.
    function handleWheel(wheel) {
        const c = chart
        if (wheel.modifiers & Qt.ControlModifier) {
            let delta = Number(wheel.angleDelta.y)
            if (!(delta !== 0 && isFinite(delta)))
                delta = Number(wheel.pixelDelta.y)
            c.zoomXAxisAt(c.plotLeft + wheel.x, delta)
        } else {
            const next = laneList.contentY - 0.5 * Number(wheel.angleDelta.y)
            laneList.contentY = Math.max(0, Math.min(scrollLimit(), isFinite(next) ? next : laneList.contentY))
        }
        wheel.accepted = true
    }

    // ---- triggers ----

    Timer {
        id: rebuildTimer

        interval: 16
        repeat: false
        onTriggered: display.rebuild()
    }

    Component.onCompleted: scheduleRebuild()
    onVisibleChanged: {
        if (visible)
            scheduleRebuild()
    }
    onSourceSeriesChanged: scheduleRebuild()
    onWidthChanged: xAxisCanvas.requestPaint()

    Connections {
        target: display.chart
        ignoreUnknownSignals: true

        function onMinimumXChanged() { display.scheduleRebuild() }
        function onMaximumXChanged() { display.scheduleRebuild() }
        function onLogarithmicXAxisChanged() { display.scheduleRebuild() }
        function onPlotWidthChanged() { display.scheduleRebuild() }
        function onPlotHeightChanged() { display.scheduleRebuild() }
        function onLineColorChanged() { display.scheduleRebuild() }
        function onLayoutTransitionActiveChanged() {
            if (!display.chart.layoutTransitionActive)
                display.scheduleRebuild()
        }
    }

    Connections {
        target: Theme

        function onDensityModeChanged() { display.scheduleRebuild() }
        function onDarkChanged() { xAxisCanvas.requestPaint() }
    }

    // ---- items ----

    MouseArea {
        id: plotArea

        property bool selecting: false
        property bool panning: false
        property bool panMoved: false
        property int panButton: Qt.NoButton
        property real previousX: 0
        property real previousY: 0
        property real startX: 0
        property real startY: 0
        property real currentX: 0
        property real currentY: 0
        property real activeLaneTop: 0
        property string activeLaneKey: ""
        readonly property string activeSelectionMode: display.chart
            ? String(display.chart.selectionMode(startX, startY, currentX, currentY)) : "none"

        function boundedX(value) {
            return Math.max(0, Math.min(width, value))
        }

        function boundedLaneY(value) {
            return Math.max(activeLaneTop, Math.min(activeLaneTop + display.laneHeight, value))
        }

        function selectLane(positionY) {
            const lane = display.laneAtPosition(positionY)
            activeLaneKey = lane ? lane.key : ""
            activeLaneTop = positionY - display.localYInLane(positionY)
            return lane
        }

        function endInteraction() {
            selecting = false
            panning = false
            panMoved = false
            panButton = Qt.NoButton
        }

        objectName: "multiAxisPlotArea"
        x: display.chart ? display.chart.plotLeft : 0
        y: display.chart ? display.chart.plotTop : 0
        width: display.chart ? Math.max(0, display.chart.plotWidth) : 0
        height: display.chart ? Math.max(0, display.chart.plotHeight) : 0
        z: 1
        acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
        hoverEnabled: true
        preventStealing: true

        onPressed: mouse => {
            const c = display.chart
            previousX = mouse.x
            previousY = mouse.y
            const lane = selectLane(mouse.y)
            if (mouse.button === Qt.LeftButton && c.bandPlacementActive === true) {
                display.completeBandPlacement(c.pixelToFrequency(c.plotLeft + mouse.x))
                return
            }
            if (mouse.button === Qt.RightButton || mouse.button === Qt.MiddleButton
                    || (mouse.button === Qt.LeftButton && (mouse.modifiers & Qt.ControlModifier))) {
                panning = true
                panMoved = false
                panButton = mouse.button
                c.hideCursor()
                return
            }
            if (mouse.button === Qt.LeftButton && lane) {
                selecting = true
                startX = boundedX(mouse.x)
                startY = boundedLaneY(mouse.y)
                currentX = startX
                currentY = startY
                c.hideCursor()
            }
        }
        onPositionChanged: mouse => {
            const c = display.chart
            if (panning) {
                const dx = mouse.x - previousX, dy = mouse.y - previousY
                if (!panMoved && Math.abs(dx) + Math.abs(dy) >= 3)
                    panMoved = true
                if (panMoved) {
                    c.panXAxisByPixels(dx)
                    display.panLaneY(activeLaneKey, dy, display.laneHeight)
                }
                previousX = mouse.x
                previousY = mouse.y
                return
            }
            if (selecting) {
                currentX = boundedX(mouse.x)
                currentY = boundedLaneY(mouse.y)
                return
            }
            c.queueCursorUpdate(c.plotLeft + mouse.x, c.plotTop + mouse.y, plotArea)
        }
        onReleased: mouse => {
            const c = display.chart
            if (panning && mouse.button === panButton) {
                const moved = panMoved, button = panButton
                panning = false
                panMoved = false
                panButton = Qt.NoButton
                if (moved)
                    c.finalizeNavigationPreview()
                else if (button === Qt.RightButton)
                    c.openMarkerMenuAt(c.plotLeft + mouse.x, c.plotTop + mouse.y)
                return
            }
            if (!selecting || mouse.button !== Qt.LeftButton)
                return
            currentX = boundedX(mouse.x)
            currentY = boundedLaneY(mouse.y)
            const mode = activeSelectionMode
            let zoomed = false
            if (mode === "x" || mode === "both")
                zoomed = c.zoomXAxisToSelection(c.plotLeft + startX, c.plotLeft + currentX) === true
            if ((mode === "y" || mode === "both")
                    && display.zoomLaneYToSelection(activeLaneKey, startY - activeLaneTop,
                                                    currentY - activeLaneTop, display.laneHeight))
                zoomed = true
            selecting = false
            if (!zoomed)
                c.updateCursor(c.plotLeft + mouse.x, c.plotTop + mouse.y)
        }
        onCanceled: endInteraction()
        onDoubleClicked: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return
            const lane = selectLane(mouse.y)
            selecting = false
            display.chart.resetXZoom()
            if (lane)
                display.resetLaneY(lane.key)
        }
        onExited: {
            if (pressedButtons === Qt.NoButton)
                display.chart.hideCursor(plotArea)
        }
        onWheel: wheel => display.handleWheel(wheel)
    }

    ListView {
        id: laneList

        objectName: "multiAxisLanes"
        y: display.chart ? Math.round(display.chart.plotTop) : 0
        width: display.width
        height: display.chart ? Math.max(0, Math.round(display.chart.plotHeight)) : 0
        z: 2
        clip: true
        interactive: false
        spacing: 0
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        // A count, not the list: rows stay when a rebuild replaces the lanes
        // and pick up their new lane objects.
        model: display.lanes.length

        ScrollBar.vertical: AppScrollBar {
            id: laneScrollBar

            objectName: "multiAxisScrollBar"
            policy: display.lanesOverflow ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        delegate: laneDelegate
    }

    // One lane: its canvas, Y labels, title, header and cursor marks. The
    // rows read the display by its id.
    // qmllint disable unqualified
    Component {
        id: laneDelegate

    Item {
        id: row

        required property int index
        readonly property var lane: index >= 0 && index < display.lanes.length ? display.lanes[index] : null
        readonly property var chart: display.chart
        readonly property real plotLeft: chart ? chart.plotLeft : 0
        readonly property real plotWidth: chart ? chart.plotWidth : 0
        readonly property var yTickValues: lane ? display.yTicks(lane, height, false) : []
        readonly property real yStep: lane ? display.yGridStep(lane, height) : 1
        readonly property bool cursorInWindow: chart !== null && chart.cursorVisible === true
                                               && Number(chart.cursorX) >= chart.minimumX
                                               && Number(chart.cursorX) <= chart.maximumX
        readonly property var sample: cursorInWindow && lane
                                      ? chart.nearestPointInSeries(lane.points, chart.cursorX) : null
        readonly property real sampleX: sample ? Number(sample.x) : NaN
        readonly property real sampleY: sample ? Number(sample.y) : NaN
        readonly property bool sampleShown: cursorInWindow && isFinite(sampleX) && isFinite(sampleY)
                                            && sampleX >= chart.minimumX && sampleX <= chart.maximumX
                                            && sampleY >= lane.minimumY && sampleY <= lane.maximumY
        readonly property real sampleLaneY: sampleShown
            ? 8 + (lane.maximumY - sampleY) / Math.max(1e-9, lane.maximumY - lane.minimumY)
              * Math.max(1, height - 16)
            : 0
        readonly property alias canvas: laneCanvas
        readonly property alias header: header
        readonly property alias reading: reading
        readonly property alias dot: dot

        objectName: "multiAxisLane"
        width: ListView.view ? ListView.view.width : 0
        height: display.laneHeight

        onLaneChanged: laneCanvas.requestPaint()
        onWidthChanged: laneCanvas.requestPaint()
        onHeightChanged: laneCanvas.requestPaint()

        function openSeriesWindow() {
            if (lane)
                display.chart.requestSpectrumSeriesWindow(Number(lane.sourceIndex))
        }

        Connections {
            target: Theme

            function onDarkChanged() { laneCanvas.requestPaint() }
        }

        Canvas {
            id: laneCanvas

            anchors.fill: parent
            renderStrategy: Canvas.Immediate
            onPaint: display.paintLane(getContext("2d"), row.lane, width, height)
        }

        Repeater {
            model: row.yTickValues

            Text {
                required property var modelData

                x: 0
                width: Math.max(1, row.plotLeft - 7)
                y: display.laneY(row.lane, Number(modelData), row.height) - height / 2
                horizontalAlignment: Text.AlignRight
                text: row.chart ? display.textOf(row.chart.formatAxis(Number(modelData), row.yStep)) : ""
                textFormat: Text.PlainText
                renderType: Text.NativeRendering
                color: row.chart ? row.chart.textColor : "transparent"
                font.family: display.applicationStyle.fontFamily
                font.pixelSize: display.applicationStyle.fontSizeCaption
            }
        }

        Text {
            id: title

            objectName: "multiAxisLaneTitle"
            x: row.plotLeft + 7
            y: 11
            width: Math.max(1, row.plotWidth - 14)
            text: row.lane && display.textOf(row.lane.label).length > 0 ? row.lane.label : "Спектр"
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            elide: Text.ElideRight
            color: row.lane ? row.lane.color : "transparent"
            font.family: display.applicationStyle.fontFamily
            font.pixelSize: display.applicationStyle.fontSizeBody
        }

        Item {
            id: header

            readonly property string label: row.lane && display.textOf(row.lane.label).length > 0
                                            ? display.textOf(row.lane.label) : "График"

            objectName: "multiAxisLaneHeader"
            width: Math.max(1, row.plotLeft)
            height: 26
            z: 7
            Accessible.role: Accessible.Button
            Accessible.name: "Открыть график «" + label + "» в отдельном окне"

            // A right click or a left double click opens the window; a
            // left click goes on to the mouse areas underneath.
            MouseArea {
                objectName: "multiAxisLaneHeaderArea"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: Qt.PointingHandCursor
                propagateComposedEvents: true
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        row.openSeriesWindow()
                    else
                        mouse.accepted = false
                }
                onDoubleClicked: mouse => {
                    if (mouse.button === Qt.LeftButton)
                        row.openSeriesWindow()
                    else
                        mouse.accepted = false
                }
            }
        }

        Rectangle {
            id: sampleLine

            objectName: "multiAxisSampleLine"
            visible: row.sampleShown
            x: row.plotLeft
            y: Math.round(row.sampleLaneY)
            width: row.plotWidth
            height: 1
            z: 4
            color: display.applicationStyle.secondaryTextColor
            opacity: 0.65
        }

        Rectangle {
            id: dot

            objectName: "multiAxisCursorDot"
            visible: row.sampleShown
            width: 7
            height: 7
            radius: 3.5
            x: (row.sampleShown ? row.chart.frequencyToPixel(row.chart.cursorX) : 0) - width / 2
            y: row.sampleLaneY - height / 2
            z: 5
            color: row.lane ? row.lane.color : "transparent"
            border.width: 1
            border.color: display.applicationStyle.panelColor
        }

        Text {
            id: reading

            objectName: "multiAxisCursorReading"
            visible: row.sampleShown
            anchors.top: parent.top
            anchors.topMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: (row.chart ? row.chart.plotRight : 0) + 7
            width: Math.max(1, 0.48 * row.plotWidth)
            z: 5
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            font.bold: true
            font.family: display.applicationStyle.fontFamily
            font.pixelSize: display.applicationStyle.fontSizeTiny
            color: row.lane ? row.lane.color : "transparent"
            text: row.sampleShown
                  ? display.textOf(row.chart.cursorXLabel) + ": "
                    + display.textOf(row.chart.formatFrequency(row.sampleX)) + " · "
                    + display.textOf(row.chart.cursorYLabel) + ": "
                    + display.textOf(row.chart.formatAxis(row.sampleY))
                  : ""
        }
    }
    }

    // qmllint enable unqualified

    Rectangle {
        id: cursorLine

        readonly property bool shown: display.chart !== null && display.chart.cursorVisible === true
                                      && Number(display.chart.cursorX) >= display.chart.minimumX
                                      && Number(display.chart.cursorX) <= display.chart.maximumX

        objectName: "multiAxisCursorLine"
        visible: shown
        x: shown ? Math.round(display.chart.frequencyToPixel(display.chart.cursorX)) : 0
        y: display.chart ? display.chart.plotTop : 0
        width: 1
        height: display.chart ? display.chart.plotHeight : 0
        z: 3
        color: display.applicationStyle.secondaryTextColor
        opacity: 0.8
    }

    Canvas {
        id: xAxisCanvas

        objectName: "multiAxisXAxis"
        y: display.chart ? Math.round(display.chart.plotTop + display.chart.plotHeight) : 0
        width: display.width
        height: display.chart ? Math.max(1, display.chart.plotBottom) : 1
        renderStrategy: Canvas.Immediate
        onPaint: display.paintXAxis(getContext("2d"), width)
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    ChartZoomSelection {
        id: zoomSelection

        z: 100
        densityMode: display.chart ? display.chart.densityMode : Theme.densityMode
        selecting: plotArea.selecting
        selectionMode: plotArea.activeSelectionMode
        startX: plotArea.x + plotArea.startX
        startY: plotArea.y + plotArea.startY
        currentX: plotArea.x + plotArea.currentX
        currentY: plotArea.y + plotArea.currentY
    }
}
