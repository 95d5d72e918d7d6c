import QtQuick
import Kvrd.Charts 1.0 // qmllint disable import
// Qt 6.4 calls these imports unused, but this folder needs them at run time.
import "../style"
import "../delegates"
import "../utils/ChartUnits.js" as ChartUnits
import "../utils/MeasurementFormat.js" as MeasurementFormat

// One master-value trend over calendar days: every day with records gets a
// slot that grows with its records, runs of empty days shrink to break marks
// with their count, and records of one day are spread apart. Points form one
// series per result tag in colours that depend on the tag alone; segments
// across empty days are dashed, exceedances are larger points in their state
// colour, the selected record is ringed and the point under the mouse has a
// mark and a readout. A click reports the point.
//
// The day layout is computed once per change of points or width (in C++,
// TrendTools) and kept as per-point offsets from the linear time position,
// so drawing and hit tests only add an offset. Lines, dots and break marks
// are drawn in the scene graph by a TrendSeries item, which like a canvas
// draws only when asked: hover feedback lives in separate items, and size
// changes repaint at most once per timer firing.
Rectangle {
    id: chart

    property string densityMode: Theme.densityMode
    readonly property var applicationStyle: Theme.forDensity(densityMode)

    property var points: []
    property string selectedRecordKey: ""
    readonly property int selectedPointIndex: {
        const list = points
        const key = selectedRecordKey
        if (key === "" || !list)
            return -1
        for (let i = 0; i < list.length; ++i) {
            if (textOf(list[i].recordKey) === key)
                return i
        }
        return -1
    }
    readonly property var selectedPoint: selectedPointIndex >= 0 ? points[selectedPointIndex] : null
    property var pointXOffsets: []
    property var dateLayout: []
    property var dateGapLayout: []
    property var hoveredPoint: null
    property int hoveredIndex: -1

    property color lineColor: applicationStyle.chartTrendColor
    property color exceedanceColor: applicationStyle.chartExceedanceColor
    property string primaryTag: ""
    property var seriesColors: applicationStyle.chartSeriesColors

    property real overlappingPointSpacing: 14
    property real maximumOverlapSpread: 112
    property real dateBaseWeight: 1
    property real dateRecordWeight: 0.8
    property real adjacentDateGapWeight: 0.12
    property real maximumEmptyDateGapWeight: 0.8
    property real hoverSelectionRadius: 20
    property real minimumX: 0
    property real maximumX: 1
    property real minimumY: 0
    property real maximumY: 1
    property bool pointActivationEnabled: true

    // The plot starts scaled 56 px in, or further when the widest value label
    // would not fit left of it: the chart clips its children, and a label of a
    // narrow value range (2.5893733) lost its leading digits.
    readonly property real plotLeft: Math.max(Theme.scaled(56),
                                              Math.ceil(valueLabelWidth) + Theme.scaled(5) + Theme.scaled(4))
    // The tick text of each major line, from the top line down.
    readonly property var valueLabelTexts: {
        const step = (maximumY - minimumY) / majorYGridDivisions
        const texts = []
        for (let k = 0; k <= majorYGridDivisions; ++k)
            texts.push(MeasurementFormat.tick(maximumY - k * step, step))
        return texts
    }
    // Bound to the metrics' font too, so that a new font measures the labels again.
    readonly property real valueLabelWidth: {
        if (!(valueLabelMetrics.font.pixelSize > 0))
            return 0
        return Math.max(0, ...valueLabelTexts.map(text => valueLabelMetrics.advanceWidth(text)))
    }
    readonly property real plotRight: Theme.scaled(42)
    readonly property real plotTop: Theme.scaled(10)
    readonly property real plotBottom: Theme.scaled(28)
    readonly property real plotWidth: Math.max(1, width - plotLeft - plotRight)
    readonly property real plotHeight: Math.max(1, height - plotTop - plotBottom)

    readonly property int majorYGridDivisions: bounded(Math.floor(plotHeight / Theme.scaled(70)), 3, 7)
    readonly property int minorYGridDivisions: 5 * majorYGridDivisions
    readonly property int minorXGridDivisions: 5 * bounded(Math.floor(plotWidth / Theme.scaled(170)), 4, 8)
    readonly property real minorLineWidth: Math.max(1, applicationStyle.chartGridMinorWidth)
    readonly property int dateTickCount: bounded(Math.floor(plotWidth / Theme.scaled(64)), 1, 5)

    // The canvas font: the style's family when it is installed, else the
    // generic sans-serif family (the canvas warns on every paint about a
    // family it cannot find).
    readonly property string canvasFontFamily: Qt.fontFamilies().indexOf(applicationStyle.fontFamily) >= 0
                                               ? "'" + applicationStyle.fontFamily + "'" : "sans-serif"

    readonly property real millisecondsPerDay: 86400000
    // The points keep this far inside the plot's left and right edges.
    readonly property real edgeInset: 5.5

    readonly property alias canvas: canvas
    readonly property alias resizePaintTimer: resizePaintTimer

    signal pointActivated(var point)

    color: applicationStyle.chartBackgroundColor
    border.width: 0
    border.color: applicationStyle.chartAxisColor
    radius: applicationStyle.panelRadius
    clip: true

    onPointsChanged: updateBounds()
    onWidthChanged: {
        updatePointOffsets()
        scheduleResizePaint()
    }
    onHeightChanged: scheduleResizePaint()
    onPlotLeftChanged: {
        updatePointOffsets()
        scheduleResizePaint()
    }
    onPrimaryTagChanged: repaintCanvas()
    // The linter of Qt 6.4 cannot see the members of Kvrd.Charts' items, so
    // the bindings ask for a paint through an untyped reference to the item.
    readonly property var paintItem: canvas
    function repaintCanvas() {
        paintItem.requestPaint()
    }

    Component.onCompleted: {
        canvas.width = width
        canvas.height = height
        updateBounds()
    }

    Connections {
        target: Theme

        function onDarkChanged() { chart.repaintCanvas() }
        function onDensityModeChanged() { chart.repaintCanvas() }
    }

    Timer {
        id: resizePaintTimer
        interval: 33
        repeat: false
        onTriggered: chart.resizeCanvas()
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    function bounded(value, low, high) {
        return Math.max(low, Math.min(high, value))
    }

    function pointList() {
        return points ? points : []
    }

    function localMidnight(milliseconds) {
        const day = new Date(milliseconds)
        day.setHours(0, 0, 0, 0)
        return day.getTime()
    }

    function linearX(x) {
        const range = Math.max(1, maximumX - minimumX)
        return plotLeft + (Number(x) - minimumX) / range * plotWidth
    }

    // The canvas takes the chart's size only here: a Canvas repaints itself on
    // every size change, which would bypass the resize timer.
    function resizeCanvas() {
        canvas.width = width
        canvas.height = height
        canvas.requestPaint()
    }

    function scheduleResizePaint() {
        if (!resizePaintTimer.running)
            resizePaintTimer.start()
    }

    function updateBounds() {
        const list = pointList()
        if (list.length === 0) {
            pointXOffsets = []
            dateLayout = []
            dateGapLayout = []
            minimumX = 0
            maximumX = 1
            minimumY = 0
            maximumY = 1
            canvas.requestPaint()
            return
        }
        let lowX = Infinity, highX = -Infinity, lowY = Infinity, highY = -Infinity
        for (let i = 0; i < list.length; ++i) {
            const x = Number(list[i].x), y = Number(list[i].y)
            lowX = Math.min(lowX, x)
            highX = Math.max(highX, x)
            lowY = Math.min(lowY, y)
            highY = Math.max(highY, y)
        }
        minimumX = lowX
        maximumX = highX > lowX ? highX : lowX + millisecondsPerDay
        const padding = highY !== lowY ? 0.08 * (highY - lowY) : 1
        minimumY = lowY - padding
        maximumY = highY + padding
        updatePointOffsets()
        canvas.requestPaint()
    }

    // The points grouped by local calendar day, days ascending and each day's
    // entries by time, then index.
    function dayGroups(list) {
        const byDay = new Map()
        const groups = []
        for (let i = 0; i < list.length; ++i) {
            const x = Number(list[i].x)
            if (!isFinite(x))
                continue
            const dayStart = localMidnight(x)
            let group = byDay.get(dayStart)
            if (group === undefined) {
                group = { dayStart: dayStart, entries: [], order: groups.length }
                byDay.set(dayStart, group)
                groups.push(group)
            }
            group.entries.push({ index: i, time: x })
        }
        groups.sort((a, b) => a.dayStart - b.dayStart)
        for (const group of groups)
            group.entries.sort((a, b) => a.time - b.time || a.index - b.index)
        return groups
    }

    function updatePointOffsets() {
        const list = pointList()
        if (list.length === 0) {
            pointXOffsets = []
            dateLayout = []
            dateGapLayout = []
            return
        }
        const layout = TrendTools.dayLayout(list, { // qmllint disable unqualified
            plotLeft: plotLeft, plotWidth: plotWidth, minimumX: minimumX, maximumX: maximumX,
            dateBaseWeight: dateBaseWeight, dateRecordWeight: dateRecordWeight,
            adjacentDateGapWeight: adjacentDateGapWeight, maximumEmptyDateGapWeight: maximumEmptyDateGapWeight,
            overlappingPointSpacing: overlappingPointSpacing, maximumOverlapSpread: maximumOverlapSpread,
            edgeInset: edgeInset
        })
        pointXOffsets = layout.offsets
        dateLayout = layout.days
        dateGapLayout = layout.gaps
    }

    function dateTickGroups(maximumTicks) {
        const groups = dateLayout ? dateLayout : []
        if (groups.length <= maximumTicks)
            return groups
        const taken = []
        let last = -1
        for (let i = 0; i < maximumTicks; ++i) {
            const index = Math.round(i * (groups.length - 1) / Math.max(1, maximumTicks - 1))
            if (index !== last && taken.indexOf(groups[index]) < 0)
                taken.push(groups[index])
            last = index
        }
        return taken
    }

    function pointX(point, index) {
        const offsets = pointXOffsets
        const offset = index >= 0 && index < offsets.length ? Number(offsets[index]) : 0
        const x = linearX(point ? point.x : NaN) + offset
        const left = plotLeft + edgeInset
        const right = plotLeft + plotWidth - edgeInset
        if (right < left)
            return plotLeft + plotWidth / 2
        return bounded(x, left, right)
    }

    function pointY(point) {
        const y = point ? Number(point.y) : NaN
        return plotTop + plotHeight - (y - minimumY) / (maximumY - minimumY) * plotHeight
    }

    function nearestPoint(mouseX, mouseY) {
        const list = pointList()
        let best = -1
        let bestDistance = Infinity
        for (let i = 0; i < list.length; ++i) {
            const dx = pointX(list[i], i) - mouseX
            const dy = pointY(list[i]) - mouseY
            const distance = dx * dx + dy * dy
            if (distance < bestDistance) {
                best = i
                bestDistance = distance
            }
        }
        hoveredIndex = best
        if (best < 0 || bestDistance > hoverSelectionRadius * hoverSelectionRadius) {
            hoveredIndex = -1
            return null
        }
        return list[best]
    }

    function pointSeries() {
        const list = pointList()
        const byTag = new Map()
        const series = []
        for (let i = 0; i < list.length; ++i) {
            const tag = textOf(list[i].tag)
            let entry = byTag.get(tag)
            if (entry === undefined) {
                entry = { tag: tag, indexes: [] }
                byTag.set(tag, entry)
                series.push(entry)
            }
            entry.indexes.push(i)
        }
        return series
    }

    function stableTagHash(tag) {
        return ChartUnits.stableHash(textOf(tag)) // qmllint disable type
    }

    function tagColor(tag) {
        const palette = seriesColors
        if (!palette || palette.length === 0)
            return String(lineColor)
        return String(palette[stableTagHash(tag) % palette.length])
    }

    function seriesColor(index, count, tag) {
        const text = textOf(tag)
        if (text === "" || (primaryTag !== "" && primaryTag === text))
            return String(lineColor)
        return tagColor(text)
    }

    function colorForPoint(point) {
        if (!point)
            return String(lineColor)
        if (point.hasExceedance) {
            const state = textOf(point.stateColor)
            return state !== "" ? state : String(exceedanceColor)
        }
        const tag = textOf(point.tag)
        const series = pointSeries()
        for (let s = 0; s < series.length; ++s) {
            if (series[s].tag === tag)
                return seriesColor(s, series.length, tag)
        }
        return String(lineColor)
    }

    function skippedCalendarDays(leftPoint, rightPoint) {
        if (!leftPoint || !rightPoint)
            return 0
        const left = Number(leftPoint.x), right = Number(rightPoint.x)
        if (!isFinite(left) || !isFinite(right))
            return 0
        const days = Math.round(Math.abs(localMidnight(right) - localMidnight(left)) / millisecondsPerDay)
        return Math.max(0, days - 1)
    }

    function formatValue(value) {
        const number = Number(value)
        if (value === null || value === undefined || typeof value === "boolean" || !isFinite(number))
            return "-"
        return MeasurementFormat.decimal(number, 6)
    }

    function formatDate(milliseconds) {
        return Qt.formatDateTime(new Date(Number(milliseconds)), "dd.MM.yyyy HH:mm:ss")
    }

    // What the canvas strokes for each series: its colour and the segments
    // between consecutive points, dashed where they cross empty days.
    function seriesSegments() {
        const list = pointList()
        const series = pointSeries()
        const plan = []
        for (let s = 0; s < series.length; ++s) {
            const indexes = series[s].indexes
            const segments = []
            for (let k = 1; k < indexes.length; ++k) {
                const from = indexes[k - 1], to = indexes[k]
                segments.push({ from: from, to: to, dashed: skippedCalendarDays(list[from], list[to]) > 0 })
            }
            plan.push({ tag: series[s].tag, color: seriesColor(s, series.length, series[s].tag), indexes: indexes,
                        segments: segments })
        }
        return plan
    }

    function paintGapMarks(context) {
        const style = applicationStyle
        const axis = String(style.chartAxisColor)
        const b = plotTop + plotHeight
        for (const gap of dateGapLayout) {
            const cx = gap.centreX
            context.save()
            context.strokeStyle = axis
            context.lineWidth = style.chartSeriesWidth
            context.beginPath()
            context.moveTo(cx - 6, b + 5)
            context.lineTo(cx - 2, b - 3)
            context.moveTo(cx + 1, b + 5)
            context.lineTo(cx + 5, b - 3)
            context.stroke()
            context.fillStyle = axis
            context.font = style.fontSizeTiny + "px " + canvasFontFamily
            context.textAlign = "center"
            context.textBaseline = "middle"
            context.fillText(gap.emptyDays + " дн.", cx, b - 7)
            context.restore()
        }
    }

    function paintSeries(context) {
        const style = applicationStyle
        const list = pointList()
        // Positions once a paint: each point ends two segments and has a dot.
        const xs = new Array(list.length)
        const ys = new Array(list.length)
        for (let i = 0; i < list.length; ++i) {
            xs[i] = pointX(list[i], i)
            ys[i] = pointY(list[i])
        }
        context.save()
        context.beginPath()
        context.rect(plotLeft, plotTop, plotWidth, plotHeight)
        context.clip()
        const plan = seriesSegments()
        for (const series of plan) {
            context.strokeStyle = series.color
            context.lineWidth = style.chartSeriesWidth
            for (const segment of series.segments) {
                context.setLineDash(segment.dashed ? [6, 4] : [])
                context.beginPath()
                context.moveTo(xs[segment.from], ys[segment.from])
                context.lineTo(xs[segment.to], ys[segment.to])
                context.stroke()
            }
            context.setLineDash([])
            for (const index of series.indexes) {
                const point = list[index]
                const exceeded = Boolean(point.hasExceedance)
                const state = textOf(point.stateColor)
                context.beginPath()
                context.arc(xs[index], ys[index], exceeded ? 5 : 3.5, 0, 2 * Math.PI)
                context.fillStyle = exceeded ? (state !== "" ? state : String(exceedanceColor)) : series.color
                context.fill()
                if (exceeded) {
                    context.lineWidth = style.chartMarkerBorderWidth
                    context.strokeStyle = String(style.inverseTextColor)
                    context.stroke()
                    context.lineWidth = style.chartSeriesWidth
                    context.strokeStyle = series.color
                }
            }
        }
        context.restore()
    }

    // The delegates read the chart by id; the linter of Qt 6.4 counts that as
    // unqualified.
    // qmllint disable unqualified
    FontMetrics {
        id: valueLabelMetrics
        font.family: chart.applicationStyle.fontFamily
        font.pixelSize: chart.applicationStyle.fontSizeCaption
    }

    Item {
        id: grid
        objectName: "trendGrid"
        anchors.fill: parent

        Repeater {
            objectName: "minorXLines"
            model: chart.minorXGridDivisions + 1
            delegate: Rectangle {
                required property int index
                x: Math.round(chart.plotLeft + index * chart.plotWidth / chart.minorXGridDivisions)
                y: chart.plotTop
                width: chart.minorLineWidth
                height: chart.plotHeight
                color: chart.applicationStyle.chartGridMinorColor
            }
        }
        Repeater {
            objectName: "minorYLines"
            model: chart.minorYGridDivisions + 1
            delegate: Rectangle {
                required property int index
                x: chart.plotLeft
                y: Math.round(chart.plotTop + index * chart.plotHeight / chart.minorYGridDivisions)
                width: chart.plotWidth
                height: chart.minorLineWidth
                color: chart.applicationStyle.chartGridMinorColor
            }
        }
        Repeater {
            objectName: "majorYLines"
            model: chart.majorYGridDivisions + 1
            delegate: Rectangle {
                id: majorLine
                required property int index
                x: chart.plotLeft
                y: Math.round(chart.plotTop + index * chart.plotHeight / chart.majorYGridDivisions)
                width: chart.plotWidth
                height: chart.applicationStyle.chartGridMajorWidth
                color: chart.applicationStyle.chartGridMajorColor

                Text {
                    objectName: "trendValueLabel" + majorLine.index
                    x: -Theme.scaled(5) - width
                    y: majorLine.height / 2 - height / 2
                    text: chart.valueLabelTexts[majorLine.index] ?? ""
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: chart.applicationStyle.chartTextColor
                    font.family: chart.applicationStyle.fontFamily
                    font.pixelSize: chart.applicationStyle.fontSizeCaption
                }
            }
        }
        Repeater {
            id: dayLines
            objectName: "dayLines"
            model: chart.dateTickGroups(chart.dateTickCount)
            delegate: Rectangle {
                id: dayLine
                required property var modelData
                x: Math.round(modelData.centreX)
                y: chart.plotTop
                width: chart.applicationStyle.chartGridMajorWidth
                height: chart.plotHeight
                color: chart.applicationStyle.chartGridMajorColor

                Text {
                    objectName: "trendDateLabel"
                    x: dayLine.width / 2 - width / 2
                    y: chart.plotHeight + Theme.scaled(3)
                    text: Qt.formatDateTime(new Date(dayLine.modelData.dayStart), "dd.MM")
                    textFormat: Text.PlainText
                    renderType: Text.NativeRendering
                    color: chart.applicationStyle.chartTextColor
                    font.family: chart.applicationStyle.fontFamily
                    font.pixelSize: chart.applicationStyle.fontSizeCaption
                }
            }
        }
    }

    // qmllint enable unqualified

    // The linter of Qt 6.4 knows no type of Kvrd.Charts, registered in C++.
    // qmllint disable type property unqualified import
    TrendSeries {
        id: canvas
        objectName: "trendCanvas"
        points: chart.pointList()
        xOffsets: chart.pointXOffsets
        gaps: chart.dateGapLayout
        minimumX: chart.minimumX
        maximumX: chart.maximumX
        minimumY: chart.minimumY
        maximumY: chart.maximumY
        plotLeft: chart.plotLeft
        plotTop: chart.plotTop
        plotWidth: chart.plotWidth
        plotHeight: chart.plotHeight
        edgeInset: chart.edgeInset
        seriesWidth: chart.applicationStyle.chartSeriesWidth
        markerBorderWidth: chart.applicationStyle.chartMarkerBorderWidth
        lineColor: chart.lineColor
        exceedanceColor: chart.exceedanceColor
        markerBorderColor: chart.applicationStyle.inverseTextColor
        axisColor: chart.applicationStyle.chartAxisColor
        seriesColors: chart.seriesColors
        primaryTag: chart.primaryTag
    }
    // qmllint enable type property unqualified import

    // The counts of empty days above the break marks.
    // qmllint disable unqualified
    Repeater {
        objectName: "trendGapLabels"
        model: chart.dateGapLayout
        delegate: Text {
            required property var modelData
            x: modelData.centreX - width / 2
            y: chart.plotTop + chart.plotHeight - 7 - height / 2
            text: modelData.emptyDays + " дн."
            textFormat: Text.PlainText
            color: chart.applicationStyle.chartAxisColor
            font.family: chart.applicationStyle.fontFamily
            font.pixelSize: chart.applicationStyle.fontSizeTiny
        }
    }
    // qmllint enable unqualified

    Text {
        objectName: "trendEmptyText"
        anchors.centerIn: parent
        visible: chart.pointList().length === 0
        text: "Нет данных для мастер-значения"
        textFormat: Text.PlainText
        color: chart.applicationStyle.secondaryTextColor
        font.family: chart.applicationStyle.fontFamily
        font.pixelSize: chart.applicationStyle.fontSizeCaption
    }

    Rectangle {
        objectName: "selectedTrendRecordMarker"
        z: 20
        width: Theme.scaled(22)
        height: width
        radius: width / 2
        color: "transparent"
        border.width: Theme.scaled(2)
        border.color: chart.applicationStyle.focusColor
        visible: chart.selectedPoint !== null
        x: chart.selectedPoint !== null ? chart.pointX(chart.selectedPoint, chart.selectedPointIndex) - width / 2 : 0
        y: chart.selectedPoint !== null ? chart.pointY(chart.selectedPoint) - height / 2 : 0
    }

    TrendPointDelegate {
        objectName: "trendHoverMark"
        z: 21
        width: implicitWidth
        height: implicitHeight
        selected: true
        enabled: false
        pointColor: chart.colorForPoint(chart.hoveredPoint)
        visible: chart.hoveredPoint !== null
        x: chart.hoveredPoint !== null ? chart.pointX(chart.hoveredPoint, chart.hoveredIndex) - width / 2 : 0
        y: chart.hoveredPoint !== null ? chart.pointY(chart.hoveredPoint) - height / 2 : 0
    }

    Rectangle {
        objectName: "trendHoverReadout"
        z: 22
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 8
        anchors.rightMargin: 8
        width: readoutText.implicitWidth + 10
        height: readoutText.implicitHeight + 10
        radius: chart.applicationStyle.controlRadius
        color: chart.applicationStyle.selectionSurfaceColor
        visible: chart.hoveredPoint !== null

        Text {
            id: readoutText
            objectName: "trendHoverText"
            x: 5
            y: 5
            text: {
                const point = chart.hoveredPoint
                if (point === null)
                    return ""
                const tag = chart.textOf(point.tag)
                return chart.formatDate(point.x) + (tag !== "" ? " · " + tag : "") + " · " + chart.formatValue(point.y)
            }
            textFormat: Text.PlainText
            renderType: Text.NativeRendering
            color: chart.applicationStyle.textColor
            font.family: chart.applicationStyle.fontFamily
            font.pixelSize: chart.applicationStyle.fontSizeCaption
        }
    }

    MouseArea {
        id: mouseArea
        objectName: "trendMouseArea"
        anchors.fill: parent
        z: 30
        hoverEnabled: true
        acceptedButtons: chart.pointActivationEnabled ? Qt.LeftButton : Qt.NoButton
        cursorShape: chart.pointActivationEnabled && chart.hoveredPoint !== null ? Qt.PointingHandCursor
                                                                                 : Qt.ArrowCursor

        // A hover that enters the chart reports no move of its own.
        onEntered: chart.hoveredPoint = chart.nearestPoint(mouseX, mouseY)
        onPositionChanged: mouse => { chart.hoveredPoint = chart.nearestPoint(mouse.x, mouse.y) }
        onExited: {
            chart.hoveredPoint = null
            chart.hoveredIndex = -1
        }
        onClicked: mouse => {
            const point = chart.nearestPoint(mouse.x, mouse.y)
            chart.hoveredPoint = point
            if (chart.pointActivationEnabled && point !== null)
                chart.pointActivated(point)
        }
    }
}
