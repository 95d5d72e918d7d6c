import QtQuick
import Kvrd.Vovezero

// Stand-in of the spectrum chart that hosts a comparison display: the members
// such a display reads and writes, plain formatting, and a wheel spy that
// counts the wheel events reaching the chart underneath the display. For the
// multi-axis display it also holds the plot geometry and X window with the
// real viewport maths, and logs the navigation, cursor and window calls in
// `hostCalls` as {name, args}.
Item {
    id: chart

    // The members that only tests use.
    readonly property var fakeOnly: ["wheelCount", "wheelSpy", "hostCalls", "hostCallsOf", "logHostCall",
                                     "pointBudget", "fakeViewport"]

    property var analysisController: null
    property bool primarySpectrumVisible: true
    property var chartPoints: []
    property color lineColor: Theme.chartPrimaryColor
    property var comparisonSpectra: []
    property bool logarithmicXAxis: false
    property real wheelZoomFactor: 0.8
    property var cascadeViewport: null
    property real cascadeDepthFactor: 1
    property bool cascadeDimOthers: false
    property bool cascadeCursorEnabled: false
    property color textColor: Theme.chartTextColor
    readonly property var applicationStyle: Theme.forDensity(Theme.densityMode)
    property string xAxisTitle: "Частота, Гц"
    property string displayYAxisTitle: "Амплитуда"
    property int wheelCount: 0

    property string densityMode: Theme.densityMode
    property color gridColor: applicationStyle.chartGridMajorColor
    property real minimumX: 0
    property real maximumX: 100
    property real fullMinimumX: 0
    property real fullMaximumX: 100
    property real plotLeft: 60
    property real plotTop: 36
    property real plotRight: 12
    property real plotBottom: 38
    property real plotWidth: Math.max(1, width - plotLeft - plotRight)
    property real plotHeight: Math.max(1, height - plotTop - plotBottom)
    property real verticalPaddingRatio: 0.06
    property bool layoutTransitionActive: false
    property bool cursorVisible: false
    property real cursorX: NaN
    property string cursorXLabel: "Частота, Гц"
    property string cursorYLabel: "Амплитуда"
    property bool bandPlacementActive: false
    property int pointBudget: 4096
    property var hostCalls: []
    readonly property alias fakeViewport: fakeViewport

    signal spectrumSeriesWindowRequested(int index)

    SpectrumViewport {
        id: fakeViewport

        logarithmicX: chart.logarithmicXAxis
        minimumX: chart.minimumX
        maximumX: chart.maximumX
        fullMinimumX: chart.fullMinimumX
        fullMaximumX: chart.fullMaximumX
        plotLeft: chart.plotLeft
        plotTop: chart.plotTop
        plotWidth: chart.plotWidth
        plotHeight: chart.plotHeight
    }

    function logHostCall(name, args) {
        hostCalls.push({ name: name, args: args })
    }

    function hostCallsOf(name) {
        return hostCalls.filter(call => call.name === name)
    }

    function frequencyToPixel(value) {
        return fakeViewport.frequencyToPixel(value)
    }

    function pixelToFrequency(value) {
        return fakeViewport.pixelToFrequency(value)
    }

    function selectionMode(startX, startY, endX, endY) {
        return fakeViewport.selectionMode(startX, startY, endX, endY)
    }

    function renderPointBudget() {
        return pointBudget
    }

    // The indices of sorted points within [fromX, toX] with one beyond each
    // edge; over the budget, the lowest and highest y of budget / 2 bins.
    function visiblePointIndices(points, fromX, toX, budget) {
        const n = points ? points.length : 0
        let start = 0
        while (start < n && !(Number(points[start].x) >= fromX))
            ++start
        let end = start
        while (end < n && Number(points[end].x) <= toX)
            ++end
        start = Math.max(0, start - 1)
        end = Math.min(n, end + 1)
        const count = end - start
        const limit = Math.max(2, Math.floor(budget))
        const indices = []
        if (count <= limit) {
            for (let i = start; i < end; ++i)
                indices.push(i)
            return indices
        }
        const bins = Math.floor(limit / 2)
        for (let b = 0; b < bins; ++b) {
            const from = start + Math.floor(count * b / bins)
            const to = Math.max(from + 1, start + Math.floor(count * (b + 1) / bins))
            let low = from, high = from
            for (let i = from; i < to; ++i) {
                if (Number(points[i].y) < Number(points[low].y))
                    low = i
                if (Number(points[i].y) > Number(points[high].y))
                    high = i
            }
            indices.push(Math.min(low, high))
            if (low !== high)
                indices.push(Math.max(low, high))
        }
        return indices
    }

    function nearestPointInSeries(points, x) {
        let best = null, distance = Infinity
        for (let i = 0; points && i < points.length; ++i) {
            const d = Math.abs(Number(points[i].x) - Number(x))
            if (d < distance) {
                distance = d
                best = points[i]
            }
        }
        return best
    }

    function zoomXAxisToSelection(startPx, endPx) {
        logHostCall("zoomXAxisToSelection", [startPx, endPx])
        const left = Math.min(startPx, endPx), right = Math.max(startPx, endPx)
        if (!(right - left >= 6))
            return false
        const lo = pixelToFrequency(left), hi = pixelToFrequency(right)
        minimumX = lo
        maximumX = hi
        return true
    }

    function zoomXAxisAt(px, wheelDelta) {
        logHostCall("zoomXAxisAt", [px, wheelDelta])
    }

    function panXAxisByPixels(dx) {
        logHostCall("panXAxisByPixels", [dx])
    }

    function finalizeNavigationPreview() {
        logHostCall("finalizeNavigationPreview", [])
    }

    function resetXZoom() {
        logHostCall("resetXZoom", [])
        minimumX = fullMinimumX
        maximumX = fullMaximumX
    }

    function updateCursor(x, y) {
        logHostCall("updateCursor", [x, y])
        cursorX = pixelToFrequency(x)
        cursorVisible = true
    }

    function queueCursorUpdate(x, y, owner) {
        logHostCall("queueCursorUpdate", [x, y, owner])
    }

    function hideCursor(owner) {
        logHostCall("hideCursor", [owner === undefined ? null : owner])
        cursorVisible = false
    }

    function openMarkerMenuAt(x, y) {
        logHostCall("openMarkerMenuAt", [x, y])
    }

    function completeBandPlacement(frequency) {
        logHostCall("completeBandPlacement", [frequency])
        bandPlacementActive = false
    }

    function requestSpectrumSeriesWindow(index) {
        logHostCall("requestSpectrumSeriesWindow", [index])
        spectrumSeriesWindowRequested(Number(index))
    }

    function formatFrequency(value, step) {
        return Number(value).toFixed(1)
    }

    function formatAxis(value, step) {
        return Number(value).toFixed(2)
    }

    WheelHandler {
        id: wheelSpy

        onWheel: ++chart.wheelCount
    }
}
