import QtQuick
// Qt 6.4 calls this import unused, but this folder needs it at run time.
import "../style"
import "../utils/MeasurementFormat.js" as MeasurementFormat

// The shown live series over its window: value grid with labels, time grid
// with clock times, and the line of the samples, broken where a point starts
// a new segment (each segment's first point marked with a small square). A
// message stands in for the plot while there is an error or no point.
Item {
    id: trend

    required property var controller

    readonly property var points: controller && controller.points ? controller.points : []
    readonly property real endTime: controller ? controller.now : 0
    readonly property int minutes: controller ? controller.periodMinutes : 1
    property color ink: Theme.secondaryTextColor
    property color grid: Theme.chartGridMajorColor
    property color minorGrid: Theme.chartGridMinorColor
    property color line: Theme.accentColor

    readonly property alias canvas: canvas
    readonly property string errorText: controller && controller.error ? String(controller.error) : ""
    readonly property string messageText: {
        if (errorText !== "")
            return errorText
        const current = controller ? controller.current : null
        return current && current.recording ? "Ожидание данных канала" : "Нет значений за выбранный период"
    }

    clip: true

    onPointsChanged: canvas.requestPaint()
    onEndTimeChanged: canvas.requestPaint()
    onMinutesChanged: canvas.requestPaint()
    onInkChanged: canvas.requestPaint()
    onGridChanged: canvas.requestPaint()
    onMinorGridChanged: canvas.requestPaint()
    onLineChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()

    function bounded(value, low, high) {
        return Math.max(low, Math.min(high, value))
    }

    function plotArea() {
        return { left: Theme.scaled(78), right: width - Theme.scaled(28), top: Theme.scaled(12),
                 bottom: height - Theme.scaled(25) }
    }

    // The padded value range of the points.
    function valueRange(list) {
        let low = Infinity, high = -Infinity
        for (let i = 0; i < list.length; ++i) {
            low = Math.min(low, list[i].y)
            high = Math.max(high, list[i].y)
        }
        let pad = 0.08 * (high - low)
        if (high === low)
            pad = high !== 0 ? 0.08 * Math.abs(high) : 0.08
        return { low: low - pad, high: high + pad }
    }

    function gridCounts(area) {
        const ticks = bounded(Math.floor((area.bottom - area.top) / Theme.scaled(35)), 1, 4)
        const times = bounded(Math.floor((area.right - area.left) / Theme.scaled(100)), 1, 5)
        return {
            ticks: ticks,
            times: times,
            minorY: bounded(Math.floor((area.bottom - area.top) / ticks / Theme.scaled(8)), 1, 5),
            minorX: bounded(Math.floor((area.right - area.left) / times / Theme.scaled(12)), 1, 5)
        }
    }

    function valueLabel(value, step) {
        return MeasurementFormat.tick(value, step).replace(".", Qt.locale().decimalPoint) // qmllint disable type
    }

    // The whole drawing on a 2D context; answers whether it drew a plot.
    function draw(context) {
        context.reset()
        const list = points
        const area = plotArea()
        const left = area.left, right = area.right, top = area.top, bottom = area.bottom
        if (list.length === 0 || right <= left || bottom <= top)
            return false
        const span = minutes * 60000
        const start = endTime - span
        const range = valueRange(list)
        const low = range.low, high = range.high
        context.font = Theme.scaled(12) + "px sans-serif"
        context.fillStyle = String(ink)
        const counts = gridCounts(area)

        context.strokeStyle = String(minorGrid)
        context.beginPath()
        const rows = counts.ticks * counts.minorY
        for (let i = 1; i < rows; ++i) {
            if (i % counts.minorY === 0)
                continue
            const y = bottom - (bottom - top) * i / rows
            context.moveTo(left, y)
            context.lineTo(right, y)
        }
        const columns = counts.times * counts.minorX
        for (let i = 1; i < columns; ++i) {
            if (i % counts.minorX === 0)
                continue
            const x = left + (right - left) * i / columns
            context.moveTo(x, top)
            context.lineTo(x, bottom)
        }
        context.stroke()

        context.strokeStyle = String(grid)
        context.beginPath()
        context.textAlign = "right"
        const step = (high - low) / counts.ticks
        for (let i = 0; i <= counts.ticks; ++i) {
            const y = bottom - (bottom - top) * i / counts.ticks
            context.moveTo(left, y)
            context.lineTo(right, y)
            context.fillText(valueLabel(low + (high - low) * i / counts.ticks, step), left - 5, y + 4)
        }
        context.textAlign = "center"
        for (let i = 0; i <= counts.times; ++i) {
            const x = left + (right - left) * i / counts.times
            context.moveTo(x, top)
            context.lineTo(x, bottom)
            const time = new Date(start + (endTime - start) * i / counts.times)
            context.fillText(Qt.formatDateTime(time, "HH:mm:ss"), x, bottom + Theme.scaled(18))
        }
        context.stroke()

        context.strokeStyle = String(line)
        context.fillStyle = String(line)
        context.lineWidth = 1.5
        context.beginPath()
        for (let i = 0; i < list.length; ++i) {
            const point = list[i]
            const x = left + (point.x - start) / span * (right - left)
            const y = bottom - (point.y - low) / (high - low) * (bottom - top)
            if (i === 0 || point.newSegment) {
                context.moveTo(x, y)
                context.fillRect(x - 1.5, y - 1.5, 3, 3)
            } else {
                context.lineTo(x, y)
            }
        }
        context.stroke()
        return true
    }

    Canvas {
        id: canvas
        objectName: "liveTrendCanvas"
        anchors.fill: parent
        onPaint: trend.draw(getContext("2d"))
    }

    Text {
        objectName: "liveTrendMessage"
        anchors.centerIn: parent
        width: parent.width
        visible: trend.errorText !== "" || trend.points.length === 0
        text: trend.messageText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: trend.errorText !== "" ? Theme.dangerTextColor : Theme.secondaryTextColor
    }
}
